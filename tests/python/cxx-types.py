# C++ types of the cxx fixture: base classes, static members, templates.
import kvt
sq = kvt.lookup_type("geo::Square")
print(sq, [(f.name, f.is_base_class, f.artificial) for f in sq.fields()])
shape = kvt.lookup_type("geo::Shape")
print([(f.name, hasattr(f, "bitpos")) for f in shape.fields()])
st = kvt.lookup_type("Stack<int, 4>")
print(st, st.sizeof, [f.name for f in st.fields()])
for n in range(3):
    try:
        print(n, st.template_argument(n))
    except RuntimeError as e:
        print(n, "RuntimeError", e)
print(kvt.lookup_type("Vec2").fields()[0].type, kvt.lookup_type("Vec2").reference())
