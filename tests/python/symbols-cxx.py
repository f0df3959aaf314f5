# C++ symbols: a data member seen from a member function is a field of
# this, and print names follow the demangle setting.
import kvt
kvt.execute("target sim")
kvt.execute("load")
kvt.execute("break geo::Rect::area")
kvt.execute("run")
print(kvt.lookup_symbol("w_"))
f = kvt.selected_frame().function()
print(f.name, f.linkage_name, f.print_name, str(f))
kvt.execute("set print demangle off")
print(f.name, f.print_name, str(f))
kvt.execute("set print demangle on")
print(kvt.lookup_symbol("this")[0].is_argument)
# Types looked up in a block.
blk = kvt.selected_frame().block()
print(kvt.lookup_type("geo::Shape", blk), kvt.lookup_type("int", block=blk))
for bad in (5, kvt.Block()):
    try:
        kvt.lookup_type("int", bad)
    except RuntimeError as e:
        print("RuntimeError:", e)
stack = kvt.lookup_type("Stack<int, 4>")
print(stack.template_argument(0, blk), stack.template_argument(1, blk))
try:
    stack.template_argument(0, 5)
except RuntimeError as e:
    print("RuntimeError:", e)
