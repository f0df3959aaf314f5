# Frames, blocks and symbol-table locations of the frames fixture stopped in
# leaf on the simulator, and what becomes of them once leaf returns.
import kvt
try:
    kvt.selected_frame()
except kvt.error as e:
    print("error:", e)
print(kvt.Frame().is_valid(), str(kvt.Frame()))
kvt.execute("target sim")
kvt.execute("load")
kvt.execute("break leaf")
kvt.execute("run")
f = kvt.selected_frame()
print(f.name(), hex(f.pc()), f.type(), f.unwind_stop_reason(), f.is_valid())
print(f.find_sal())
print(f.find_sal().symtab.filename, f.find_sal().symtab.fullname() is not None, f.find_sal().line)
print(f.function(), f.function().is_function, f.function().addr_class == kvt.SYMBOL_LOC_BLOCK)
b = f.block()
print(hex(b.start), hex(b.end), b.function)
for s in b:
    print(" sym", s.name, s.is_argument, s.is_variable, s.addr_class)
while b.superblock is not None:
    b = b.superblock
    print(" super", b.function, hex(b.start) )
print(f.read_var("n"), f.read_var("bias"))
g = f
names = []
while g is not None:
    names.append(g.name())
    o = g.older()
    if o is not None:
        assert o.newer() == g, g.name()
    g = o
print(names)
print(f.newer())
try:
    f.read_var("nosuch")
except ValueError as e:
    print("ValueError:", e)
try:
    f.read_var(5)
except TypeError as e:
    print("TypeError:", e)
try:
    f.read_var("n", 5)
except RuntimeError as e:
    print("RuntimeError:", e)
for r in range(-1, 10):
    try:
        print(r, kvt.frame_stop_reason_string(r))
    except ValueError as e:
        print(r, "ValueError:", e)
sym, fot = kvt.lookup_symbol("leaf")
print(sym, fot, sym.is_function, sym.addr_class == kvt.SYMBOL_LOC_BLOCK)
s, fot = kvt.lookup_symbol("n")
print(s, fot, s.is_argument, s.symtab)
print(f.read_var(s))
def show_decoded(text):
    rest, sals = kvt.decode_line(*text)
    print("decode", text, repr(rest), None if sals is None else [(str(s), hex(s.pc)) for s in sals])
show_decoded(())
show_decoded(("frames.c:20 if x > 1",))
show_decoded(("level2",))
show_decoded(("*0x8000",))
try:
    kvt.decode_line("nosuchfunction")
except kvt.error as e:
    print("kvt.error:", e)
up = f.older()
kvt.execute("finish")
print(f.is_valid(), up.is_valid())
try:
    f.pc()
except kvt.error as e:
    print("kvt.error:", e)
print(f == f, f != up, f == 1)
