# kvt.Type and kvt.Field on the types fixture.
import kvt
outer = kvt.lookup_type("struct outer")
print(outer, outer.code == kvt.TYPE_CODE_STRUCT, outer.tag, outer.sizeof)
for f in outer.fields():
    print(f.name, f.type, f.bitpos, f.bitsize, f.artificial, f.is_base_class)
word = kvt.lookup_type("word_t")
print(word, word.code, word.sizeof, word.strip_typedefs().code, word.target())
intt = kvt.lookup_type("int")
print(intt.const(), intt.volatile(), intt.volatile().const(), intt.const().volatile().unqualified())
print(intt.pointer(), intt.pointer().target(), intt.array(3), intt.array(3).sizeof, intt.array(2, 5).range())
print(kvt.lookup_type("outer_t").target() == outer, kvt.lookup_type("struct node") == kvt.parse_and_eval("g_list").type)
print(kvt.lookup_type("struct node") == kvt.lookup_type("struct outer"), kvt.lookup_type("struct node") != outer)
print(kvt.parse_and_eval("g_grid").type.range(), kvt.parse_and_eval("g_grid").type.target().range())
print(kvt.lookup_type("enum shade"), [(f.name, f.bitpos) for f in kvt.lookup_type("enum shade").fields()])
print(kvt.lookup_type("union number").fields()[1].type, kvt.parse_and_eval("g_char").type.code == kvt.TYPE_CODE_INT)
tests = [
    lambda: intt.range(),
    lambda: intt.target(),
    lambda: intt.array(2, 1),
    lambda: intt.array(1, "x"),
    lambda: intt.template_argument(0),
    lambda: outer.template_argument(0),
    lambda: kvt.lookup_type("struct nosuch"),
    lambda: kvt.lookup_type("nosuch_t"),
    lambda: kvt.lookup_type("int", block=3),
    lambda: {outer: 1},
    lambda: kvt.Type(),
    lambda: outer < outer,
]
for t in tests:
    try:
        print("no error", t())
    except Exception as e:
        print(type(e).__name__, e)
f = outer.fields()[0]
print(sorted(k for k in dir(f) if not k.startswith("_")))
