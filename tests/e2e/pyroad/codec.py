# road3's codec from Python: a convenience function folding deltas as the
# program's inline helper does, the encoded block read, searched and
# decoded again through the inferior's memory, the 64-bit checksum worked
# out in Python, a structure passed by value, and memory written back.
import kvt


class Zigzag(kvt.Function):
    """Fold a signed delta onto the unsigned numbers, as the encoder does."""

    def __init__(self):
        super(Zigzag, self).__init__("zz")

    def invoke(self, v):
        v = int(v)
        return ((v << 1) ^ (v >> 31)) & 0xffffffff


Zigzag()
kvt.execute("break widest")
kvt.execute("run")
f = kvt.selected_frame()
inf = kvt.inferiors()[0]
print(inf.num, len(inf.threads()), inf.threads()[0].num, inf.threads()[0].is_stopped())
blk = kvt.parse_and_eval("blk")
n = int(blk["len"])
addr = int(blk["data"][0].address)
data = bytes(inf.read_memory(addr, n))
print(n, int(blk["runs"]), list(data))
print(inf.search_memory(addr, n, b"\xff") - addr, inf.search_memory(addr + 4, n - 4, b"\xff") - addr,
      inf.search_memory(addr, n, b"\x13\x02") - addr)

# The block decoded in Python matches what the program decoded into back.
out, value, i = [], 0, 0
while i < n:
    c = data[i]
    i += 1
    if c == 0xff:
        out += [value] * data[i]
        i += 1
        continue
    value += (c >> 1) ^ -(c & 1)
    out.append(value)
back = kvt.parse_and_eval("back")
print(out == [int(back[k]) for k in range(len(out))], out)
main = f.older()
print(main.name(), int(main.read_var("got")), int(kvt.parse_and_eval("mismatches")))

h = 0xcbf29ce4
for b in data:
    h = ((h << 5) + (h >> 27) + b) & 0xffffffffffffffff
s = main.read_var("sum")
print(s.type, s.type.sizeof, hex(int(s)), int(s) == h, hex(int(s >> 32)), hex(int(s & 0xffffffff)))
print(kvt.parse_and_eval("$zz(-4)"), kvt.parse_and_eval("$zz(input[7] - input[6])"),
      kvt.parse_and_eval("$zz(input[0]) == blk.data[0]"))

sp = f.read_var("s")
print(sp.type, sp.type.sizeof, [(x.name, x.bitpos, str(x.type)) for x in sp.type.fields()])
print(int(sp["first"]), int(sp["count"]), int(sp["step"]), int(sp["count"] * sp["step"]),
      int(f.read_var("limit")))
kvt.execute("finish")
print(kvt.history(0))

# Memory written from Python is what the program reads back.
b0 = int(back[0].address)
inf.write_memory(b0, b"\x2a\x00")
inf.write_memory(b0 + 2, b"\xf9\xff\x00\x00", 2)
print(kvt.parse_and_eval("back[0]"), kvt.parse_and_eval("back[1]"), kvt.parse_and_eval("back[2]"))
try:
    inf.read_memory(0xfffffff0, 64)
except kvt.MemoryError as e:
    print("kvt.MemoryError:", e)
kvt.execute("delete")
kvt.execute("continue")
