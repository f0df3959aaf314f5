# Blocks and symbols of the types fixture's nested blocks, stopped in the
# innermost one on the simulator; then what the objects say once "file"
# has read the program again.
import kvt

try:
    kvt.lookup_symbol("g_list")
except kvt.error as e:
    print("kvt.error:", e)
sym, fot = kvt.lookup_symbol("blocks", kvt.block_for_pc(int(kvt.parse_and_eval("&main"))))
print(sym.name, sym.linkage_name, sym.print_name, fot, sym.is_function, sym.is_variable,
      sym.symtab.filename, str(sym.symtab) == sym.symtab.filename)
try:
    kvt.block_for_pc(0x10)
except RuntimeError as e:
    print("RuntimeError:", e)
try:
    kvt.lookup_symbol("n", 5)
except TypeError as e:
    print("TypeError")

kvt.execute("target sim")
kvt.execute("load")
kvt.execute("break types.c:86")
kvt.execute("run")

pc = kvt.selected_frame().pc()
b = kvt.block_for_pc(pc)
print(b.start <= pc < b.end, b.function)
level = 0
while b is not None:
    names = sorted((s.name, s.is_argument, s.is_variable, s.addr_class) for s in b)
    print("level", level, b.function, names[:6])
    b = b.superblock
    level += 1

n, fot = kvt.lookup_symbol("n")
print("inner n", n.is_argument, n.is_variable, kvt.selected_frame().read_var(n))
calls, fot = kvt.lookup_symbol("calls")
print("calls", calls.is_variable, calls.addr_class == kvt.SYMBOL_LOC_STATIC)
print("missing", kvt.lookup_symbol("no_such_name"))
print("type domain", kvt.lookup_symbol("node", domain=kvt.SYMBOL_STRUCT_DOMAIN)[0])

it = iter(kvt.selected_frame().block())
print(iter(it) is it, [s.name for s in it])
for i in range(2):
    try:
        next(it)
    except StopIteration as e:
        print("StopIteration:", e)
for made in (kvt.Block(), kvt.BlockIterator()):
    try:
        made.start if isinstance(made, kvt.Block) else next(made)
    except RuntimeError as e:
        print("RuntimeError:", e)
for made in (kvt.Symtab(), kvt.Symtab_and_line()):
    try:
        made.filename if isinstance(made, kvt.Symtab) else made.line
    except RuntimeError as e:
        print("RuntimeError:", e)

sal = kvt.selected_frame().find_sal()
st = sal.symtab
blk = kvt.selected_frame().block()
it = iter(blk)
obj = st.objfile
print(obj is kvt.objfiles()[0], obj.filename == kvt.objfiles()[0].filename)

kvt.execute("file elf/types-arm4t.elf")
for name, probe in [("block", lambda: blk.start), ("iterator", lambda: next(it)),
                    ("symbol", lambda: n.name), ("symtab", lambda: st.filename),
                    ("sal", lambda: sal.line), ("read_var", lambda: kvt.selected_frame().read_var(n))]:
    try:
        probe()
    except RuntimeError as e:
        print(name, "RuntimeError:", e)
print("objfile", obj.filename, kvt.objfiles()[0] is obj)
del blk, it, n, st, sal
print("released")
