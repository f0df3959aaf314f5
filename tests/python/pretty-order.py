# Lookup order: object file lists before the program space's before the
# module's; a disabled lookup is never called; a tuple module list is ignored.
import kvt

def named(text):
    class P:
        def __init__(self, val):
            pass
        def to_string(self):
            return text
    return lambda val: P(val) if val.type.strip_typedefs().tag == "counted" else None

def show():
    print(kvt.execute("print g_name", to_string=True), end="")

kvt.pretty_printers.append(named("module"))
show()
kvt.current_progspace().pretty_printers.append(named("progspace"))
show()
objf = kvt.objfiles()[0]
print(objf.filename.endswith("pretty-arm4t.elf"), objf is kvt.objfiles()[0],
      kvt.current_objfile(), kvt.current_progspace() is kvt.progspaces()[0])
objf.pretty_printers.append(named("objfile"))
show()

class Off:
    enabled = False
    def __call__(self, val):
        raise AssertionError("a disabled lookup was called")
objf.pretty_printers.insert(0, Off())
show()
objf.pretty_printers = []
kvt.current_progspace().pretty_printers = []
kvt.pretty_printers = tuple(kvt.pretty_printers)
show()
kvt.pretty_printers = []

for target, value, exc in ((objf, (), TypeError), (kvt.current_progspace(), 3, TypeError)):
    try:
        target.pretty_printers = value
    except exc as e:
        print(type(e).__name__, e)
for target in (objf, kvt.current_progspace()):
    try:
        del target.pretty_printers
    except TypeError as e:
        print("TypeError", e)
made = kvt.Objfile()
print(made.filename, made.pretty_printers)

def raising(val):
    raise ValueError("lookup failed")
kvt.pretty_printers.append(raising)
show()
kvt.pretty_printers = [named("after the error")]

class BadString:
    def __init__(self, val):
        self.val = val
    def to_string(self):
        return self.val["data"].dereference() + 0
kvt.pretty_printers = [lambda val: BadString(val) if val.type.strip_typedefs().tag == "counted" else None]
print(kvt.execute("print g_bad", to_string=True), end="")

class BadChildren:
    def __init__(self, val):
        pass
    def to_string(self):
        return "bad"
    def children(self):
        yield ("fine", 1)
        yield "not a tuple"
        yield ("after", 2)
        raise KeyError("in children")
kvt.pretty_printers = [lambda val: BadChildren(val) if val.type.strip_typedefs().tag == "counted" else None]
show()
kvt.pretty_printers = []
