# road3's filt from Python: the shadowed levels of ring_level read
# through the blocks that hold them, the two static clamps told apart by
# their files' blocks, a const 2-D table, float and double settings and
# the 64-bit energy.
import kvt

kvt.execute("break filt_ring.c:48")
kvt.execute("run")
f = kvt.selected_frame()
b = f.block()
seen = []
while b is not None:
    for s in b:
        if s.name == "level":
            seen.append("%s@%s" % (int(f.read_var(s)), "fn" if b.function else
                                   ("static" if b.superblock and b.superblock.superblock is None else
                                    ("global" if b.superblock is None else "inner"))))
    b = b.superblock
print(seen, int(f.read_var("total")), int(f.read_var("level")))
print(int(kvt.parse_and_eval("ring.count")), kvt.parse_and_eval("ring"))
clamps = []
for spec in ("filt.c:clamp", "filt_ring.c:clamp"):
    sal = kvt.decode_line(spec)[1][0]
    blk = kvt.block_for_pc(sal.pc)
    while blk.function is None:
        blk = blk.superblock
    clamps.append("%s:%d %s" % (sal.symtab.filename, sal.line, [s.name for s in blk]))
print(clamps)
coef = kvt.parse_and_eval("coef")
print(coef.type, [[int(coef[r][k]) for k in range(4)] for r in range(2)], int(coef[1][1] >> 12))
g, ref = kvt.parse_and_eval("gain"), kvt.parse_and_eval("ref_level")
print(g.type, float(g), ref.type, float(ref), float(g * ref), float(ref * 4 + g), g > ref)
e = kvt.parse_and_eval("energy")
print(e.type, hex(int(e)), hex(int(e >> 32)), hex(int(e) & 0xffffffff))
print(int(kvt.parse_and_eval("ticks")), int(kvt.parse_and_eval("state")), kvt.parse_and_eval("state"),
      kvt.parse_and_eval("(enum mode) 2"), [(x.name, x.bitpos) for x in kvt.lookup_type("enum mode").fields()])
print([int(kvt.parse_and_eval("out")[i]) for i in range(8)])
kvt.execute("delete")
kvt.execute("continue")
