# road4's meter from Python: an enum class and a nested enum through
# Type.fields() and casts, bit-fields and a union, a floating global, a
# member pointer, symbols looked up in a method's block and in the
# anonymous namespace, and the frames of a constructor called inside a
# constructor.
import kvt

kvt.execute("break hw::Probe::Probe")
kvt.execute("run")
fr = kvt.selected_frame()
print([(x.name(), x.older() is not None) for x in (fr, fr.older())])
print(fr.read_var("pin"), fr.older().read_var("base"), fr.older().read_var("t"))
sal = fr.find_sal()
print(sal.symtab.filename, sal.line, sal.pc == fr.pc() or hex(sal.pc))
blk = fr.block()
print(blk.function, [s.name for s in blk], blk.superblock.function)
top = blk
while top.superblock is not None:
    top = top.superblock
print(top.start <= fr.pc() < top.end, blk.start <= fr.pc() < blk.end, top.function)
kvt.execute("continue")
fr = kvt.selected_frame()
print(fr.name(), fr.older().name(), int(fr.read_var("pin")))
kvt.execute("delete")
kvt.execute("break 133")
kvt.execute("continue")
f = kvt.selected_frame()
g = f.read_var("g")
tone = kvt.lookup_type("hw::Tone")
print(tone, tone.code == kvt.TYPE_CODE_ENUM, tone.sizeof, [(x.name, x.bitpos) for x in tone.fields()])
mode = kvt.lookup_type("hw::Probe::Mode")
print(mode, [(x.name, x.bitpos) for x in mode.fields()])
t = f.read_var("t")
print(t, int(t), t.cast(kvt.lookup_type("int")), kvt.Value(4).cast(tone), kvt.Value(3).cast(tone))
bits = g["bits_"]
print([(x.name, x.bitpos, x.bitsize) for x in bits.type.fields()])
print(int(bits["on"]), int(bits["gain"]), int(bits["spare"]), hex(int(bits["u"]["word"])),
      [int(bits["u"]["half"][i]) for i in range(2)])
u = bits["u"]
print(u.type.code == kvt.TYPE_CODE_UNION, u.type.sizeof, [x.name for x in u.type.fields()])
print(g["base_"], g["probe_"]["pin_"], g["probe_"]["mode_"], g["tone_"], g["hits_"])
neg = kvt.parse_and_eval("last_neg")
print(neg.type, float(neg), float(neg * 2 + 1), neg < 0, -neg)
print(kvt.parse_and_eval("g.*base_ptr * 3 - 1"), kvt.parse_and_eval("hw::Probe::live"),
      kvt.parse_and_eval("hw::Probe::made"))
q = kvt.lookup_symbol("quiet")[0]
print(q.name, q.linkage_name, q.is_variable, q.addr_class == kvt.SYMBOL_LOC_STATIC, q.symtab.filename)
print(int(kvt.parse_and_eval("quiet")), int(f.read_var("a")), int(f.read_var("b")), int(f.read_var("r")))
print(kvt.parse_and_eval("(hw::Tone) 2 == hw::kDefault"), kvt.parse_and_eval("sizeof(hw::Gauge)"))
kvt.execute("delete")
kvt.execute("continue")
