# Lengths given to the string methods of kvt.Value: a value held by the
# debugger (a literal, a convenience variable) gives no more characters
# than it has, whatever length is asked for; a length out of range is an
# error.
import kvt

def show(label, thunk):
    try:
        print("%s: %r" % (label, thunk()))
    except Exception as e:
        print("%s: %s: %s" % (label, type(e).__name__, e))

hi = kvt.parse_and_eval('"hi"')
kvt.execute('set $s = "abc"')
s = kvt.parse_and_eval("$s")
for n in (0, 1, 2, 3, 0x8000, 0x7fffffff):
    show("literal length %#x" % n, lambda: hi.string(length=n))
for n in (2, 4, 0x8000):
    show("variable length %#x" % n, lambda: s.string(length=n))
for n in (-2, 0x80000000, 0x100000002, -0x8000000000000000):
    show("bad length %#x" % n, lambda: hi.string(length=n))
    show("bad lazy length %#x" % n, lambda: s.lazy_string(length=n))
show("default", lambda: hi.string())
show("lazy", lambda: s.lazy_string(length=2).length)
