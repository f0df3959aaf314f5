# Parameters of each kind set by "set" and read in Python and the reverse,
# their refusals, and convenience functions written in Python.
import kvt
kinds = ["PARAM_BOOLEAN", "PARAM_AUTO_BOOLEAN", "PARAM_UINTEGER", "PARAM_INTEGER", "PARAM_STRING",
         "PARAM_STRING_NOESCAPE", "PARAM_OPTIONAL_FILENAME", "PARAM_FILENAME", "PARAM_ZINTEGER"]
class P(kvt.Parameter):
    """Help for the test parameter."""
    set_doc = "Set the test parameter."
    show_doc = "Show the test parameter."
    def __init__(self, name, kind, *rest):
        super(P, self).__init__(name, kvt.COMMAND_DATA, kind, *rest)
ps = {}
for k in kinds:
    name = "p-" + k.lower()[6:].replace("_", "-")
    ps[k] = P(name, getattr(kvt, k))
    print(k, repr(ps[k].value))
e = P("p-enum", kvt.PARAM_ENUM, ["red", "green", "blue"])
print("enum", e.value)
for k, text, back in [("PARAM_BOOLEAN", "on", None), ("PARAM_AUTO_BOOLEAN", "auto", None), ("PARAM_UINTEGER", "0", None),
                      ("PARAM_UINTEGER", "7", None), ("PARAM_INTEGER", "0", None), ("PARAM_STRING", "hello there", None),
                      ("PARAM_FILENAME", "/tmp/x", None), ("PARAM_ZINTEGER", "-3", None)]:
    name = "p-" + k.lower()[6:].replace("_", "-")
    kvt.execute("set %s %s" % (name, text))
    print(k, repr(ps[k].value), repr(kvt.parameter(name)))
kvt.execute("set p-enum green"); print(e.value)
for k, v in [("PARAM_BOOLEAN", False), ("PARAM_AUTO_BOOLEAN", None), ("PARAM_UINTEGER", 0), ("PARAM_INTEGER", 0),
             ("PARAM_INTEGER", 12), ("PARAM_STRING", None), ("PARAM_OPTIONAL_FILENAME", None), ("PARAM_ZINTEGER", -9)]:
    ps[k].value = v
    print(k, repr(ps[k].value))
kvt.execute("show p-integer")
kvt.execute("show p-string-noescape")
e.value = "blue"; kvt.execute("show p-enum")
for k, v in [("PARAM_BOOLEAN", 1), ("PARAM_AUTO_BOOLEAN", 3), ("PARAM_UINTEGER", -1), ("PARAM_UINTEGER", 2**40),
             ("PARAM_INTEGER", "x"), ("PARAM_ZINTEGER", 1.5), ("PARAM_STRING", 5), ("PARAM_FILENAME", None)]:
    try:
        ps[k].value = v
    except RuntimeError as err:
        print(k, "RuntimeError:", err, repr(ps[k].value))
for v in [5, "purple"]:
    try:
        e.value = v
    except RuntimeError as err:
        print("enum RuntimeError:", err, e.value)
try:
    del e.value
except RuntimeError as err:
    print("RuntimeError:", err)
for args in [("q1", 1, 9), ("q2", 1, -1), ("q3", 1, 11), ("q4", 1, kvt.PARAM_BOOLEAN, ["a"]), ("q5", 1, kvt.PARAM_ENUM),
             ("q6", 1, kvt.PARAM_ENUM, []), ("q7", 1, kvt.PARAM_ENUM, ["a", 2]), ("q8", 1, kvt.PARAM_ENUM, 5),
             ("q9", 8, kvt.PARAM_BOOLEAN), ("print nosuch q", 1, kvt.PARAM_BOOLEAN), ("nosuchprefix q", 1, kvt.PARAM_BOOLEAN),
             ("auto-load q", 1, kvt.PARAM_BOOLEAN)]:
    try:
        kvt.Parameter(*args)
    except RuntimeError as err:
        print("RuntimeError:", err)
class Bare(kvt.Parameter):
    def __init__(self):
        super(Bare, self).__init__("print bare-thing", kvt.COMMAND_DATA, kvt.PARAM_BOOLEAN)
b = Bare()
kvt.execute("set print bare-thing on")
print(b.value, kvt.parameter("print bare-thing"))
print(kvt.execute("help set print bare-thing", to_string=True))
print(kvt.execute("help show p-boolean", to_string=True))
b.other = 3; print(b.other)

class Add(kvt.Function):
    """Add the arguments."""
    def __init__(self):
        super(Add, self).__init__("add")
    def invoke(self, *args):
        print("args", len(args), [int(a) for a in args])
        return sum(int(a) for a in args)
Add()
kvt.execute("print $add()")
kvt.execute("print $add(1, 2, 3) * 2")
class Bad(kvt.Function):
    def __init__(self, n):
        super(Bad, self).__init__(n)
    def invoke(self, *args):
        return None
Bad("bad")
class NoInv(kvt.Function):
    def __init__(self):
        super(NoInv, self).__init__("noinv")
NoInv()
class Raises(kvt.Function):
    def __init__(self):
        super(Raises, self).__init__("raises")
    def invoke(self):
        raise ValueError("oops")
Raises()
for f in ["$bad(1)", "$noinv()", "$raises()"]:
    try:
        kvt.execute("print " + f)
    except kvt.error as err:
        print("kvt.error:", err)
print(kvt.execute("help function add", to_string=True))
print(kvt.execute("help function bad", to_string=True))
