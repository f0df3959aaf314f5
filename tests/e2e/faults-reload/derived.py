# Types and values made on the fly from the program's types, kept across
# the end of the program's symbols (the command is in `cmd`).
import kvt


def show(*fns):
    out = []
    for f in fns:
        try:
            out.append(str(f()))
        except Exception as e:
            out.append("%s: %s" % (type(e).__name__, e))
    print(" | ".join(out))


i = kvt.lookup_type("int")
c = kvt.lookup_type("char")
sp = kvt.lookup_type("struct point")
types = [i.array(3), i.array(1, 2), c.array(5).pointer(), i.pointer().const(),
         sp.volatile().array(2), sp.const().volatile().unqualified(),
         kvt.lookup_type("enum colour").array(1), i.array(2).array(1),
         sp.pointer().pointer(), kvt.lookup_type("size_t").array(1).strip_typedefs()]
fields = sp.fields() + i.array(3).fields()
vals = [kvt.parse_and_eval("&table").cast(i.array(2).pointer()).dereference(),
        kvt.parse_and_eval("&greeting").cast(c.array(6).pointer()).dereference(),
        kvt.parse_and_eval("&origin").cast(sp.const().pointer()),
        kvt.parse_and_eval("origin").cast(sp.volatile()),
        kvt.parse_and_eval("table[1]").cast(c.array(3))]
kvt.execute(cmd)
for t in types:
    show(lambda: t, lambda: t.sizeof, lambda: t.target(), lambda: t.strip_typedefs(),
         lambda: t.unqualified(), lambda: t.range(), lambda: t.pointer().target().array(1))
show(*[lambda f=f: "%s %s %s" % (f.name, f.type, f.type.sizeof) for f in fields])
for v in vals:
    show(lambda: v.type, lambda: v.dynamic_type, lambda: v.type.target(), lambda: v)
show(lambda: vals[0][1], lambda: vals[1].string(), lambda: vals[1].string(length=3),
     lambda: vals[2].dereference()['y'], lambda: vals[3]['x'], lambda: vals[4][0],
     lambda: vals[0][1].cast(c.array(3)), lambda: kvt.Value(5).cast(types[3]),
     lambda: vals[4].cast(types[0].target()))
