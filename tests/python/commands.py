# Commands written in Python: plain, prefix, "info" and "!" names, errors,
# completion through the complete command, redefinition and help.
import kvt
class Hello(kvt.Command):
    """Greet the whole world.
Usage: hello [NAME]"""
    def __init__(self):
        super(Hello, self).__init__("hello", kvt.COMMAND_SUPPORT)
    def invoke(self, arg, from_tty):
        print("Hello,", repr(arg), from_tty)
        self.dont_repeat()
h = Hello()
kvt.execute("hello world  ")
kvt.execute("hello", from_tty=True)
class Pfx(kvt.Command):
    def __init__(self):
        super(Pfx, self).__init__("pfx", kvt.COMMAND_DATA, kvt.COMPLETE_NONE, True)
Pfx()
class Sub(kvt.Command):
    """Sub command."""
    def __init__(self):
        super(Sub, self).__init__("pfx sub", kvt.COMMAND_DATA)
    def invoke(self, arg, from_tty):
        print("sub", arg)
Sub()
kvt.execute("pfx sub 1 2")
kvt.execute("pfx")
class Info(kvt.Command):
    def __init__(self):
        super(Info, self).__init__("info kvtthing", kvt.COMMAND_STATUS)
    def invoke(self, arg, from_tty):
        print("info thing")
Info()
kvt.execute("info kvtthing")
class Bang(kvt.Command):
    def __init__(self, n):
        super(Bang, self).__init__(n, kvt.COMMAND_OBSCURE)
    def invoke(self, arg, from_tty):
        raise kvt.KvtError("bang says no")
Bang("bang!")
try:
    kvt.execute("bang!")
except kvt.error as e:
    print("kvt.error:", e)
class Other(kvt.Command):
    def __init__(self):
        super(Other, self).__init__("other", kvt.COMMAND_OBSCURE)
    def invoke(self, arg, from_tty):
        raise ValueError("bad " + arg)
Other()
try:
    kvt.execute("other x")
except kvt.error as e:
    print("kvt.error:", e)
class NoInvoke(kvt.Command):
    def __init__(self):
        super(NoInvoke, self).__init__("noinvoke", kvt.COMMAND_OBSCURE)
NoInvoke()
try:
    kvt.execute("noinvoke")
except kvt.error as e:
    print("kvt.error:", e)
for args in [("   ", 1), ("nosuchpfx foo", 1), ("print foo", 1), ("x8", 8), ("x9", 9), ("xc", 1, 5), ("xc", 1, -2)]:
    try:
        kvt.Command(*args)
    except RuntimeError as e:
        print("RuntimeError:", e)
try:
    h.__init__()
except RuntimeError as e:
    print("RuntimeError:", e)
class Comp(kvt.Command):
    def __init__(self, name, answer):
        self.answer = answer
        super(Comp, self).__init__(name, kvt.COMMAND_OBSCURE)
    def invoke(self, arg, from_tty):
        pass
    def complete(self, text, word):
        if isinstance(self.answer, Exception):
            raise self.answer
        return self.answer
Comp("compa", ["alpha", 3, "beta"])
Comp("compb", "xy")
Comp("compc", 7)
Comp("compd", RuntimeError("no"))
Comp("compe", None)
for c in ["compa ", "compb ", "compc ", "compd ", "compe "]:
    print(repr(kvt.execute("complete " + c, to_string=True)))
print(kvt.string_to_argv(""), kvt.string_to_argv("1 '2 3' \"4 5\" a\\ b"))
# Redefinition detaches the first object.
Other()
class Other2(kvt.Command):
    def __init__(self):
        super(Other2, self).__init__("hello", kvt.COMMAND_OBSCURE)
    def invoke(self, arg, from_tty):
        print("new hello")
Other2()
kvt.execute("hello")
h.__init__()
kvt.execute("hello again")
print(kvt.execute("help hello", to_string=True))
print(kvt.execute("help noinvoke", to_string=True))
