# Types and values kept across "file" loading another program: they keep
# copies of the old file's types; the old file's object is detached.
import kvt
t = kvt.lookup_type("struct outer")
v = kvt.parse_and_eval("g_outer")
before = str(v)
f = t.fields()
o = kvt.objfiles()[0]
kvt.execute("file elf/cxx-arm4t.elf")
print(t, v.type, v.type.strip_typedefs() == t, f[1].type, f[1].type.fields()[1].type)
print(before)
print(v["id"], v["in"], v["next"].type)
print(o.filename, o.pretty_printers, kvt.objfiles()[0].filename.endswith("cxx-arm4t.elf"))
