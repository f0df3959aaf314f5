# Values of the types fixture read from the file before the program runs.
outer = kvt.parse_and_eval("g_outer")
print(outer["id"], outer["in"]["tag"], outer["in"]["a"], outer.type, outer.type.strip_typedefs())
print(outer["flag"], outer["level"], outer["delta"], outer["next"]["id"])
p = kvt.parse_and_eval("&g_list")
print(p.type, (p + 1) - p, (p + 1) - p == 1, (p - 1) + 1 == p, p.dereference()["value"])
print(p["next"]["next"]["value"], p["next"]["next"]["next"] == 0)
five = kvt.Value(5)
print(five + 1, 1 + five, (five + 1).type, five * 3, five - 7, -five, abs(-five), ~five)
print(five / 2, five % 3, five ** 2, five << 2, five >> 1, five & 4, five | 2, five ^ 1)
for obj in (True, 5, -1, 2**40, 2**64 - 1, 1.5, "ab", b"cd"):
    v = kvt.Value(obj)
    print(repr(obj), v.type, v)
for obj, exc in ((-2**64, OverflowError), (object, TypeError), ([], TypeError)):
    try:
        kvt.Value(obj)
    except exc as e:
        print(exc.__name__, e)
try:
    kvt.Value(1, 2)
except TypeError as e:
    print("TypeError", e)
print(outer == None, outer != None, outer < None, outer > None, bool(outer))
# Two values alive at once hash apart (a value's hash is its identity).
three, other_three = kvt.Value(3), kvt.Value(3)
print(three == 3, three < 4, three >= 4, hash(three) == hash(other_three))
print(int(kvt.parse_and_eval("g_uint")), int(kvt.parse_and_eval("g_char")),
      int(kvt.parse_and_eval("g_shade")), int(kvt.parse_and_eval("g_string")) != 0,
      float(kvt.parse_and_eval("g_double")), float(kvt.parse_and_eval("g_float")))
for expr, conv in (("g_outer", int), ("g_int", float), ("g_double", int)):
    try:
        conv(kvt.parse_and_eval(expr))
    except RuntimeError as e:
        print("RuntimeError", e)
for bad in (lambda: outer[0], lambda: kvt.parse_and_eval("g_int")[1]):
    try:
        bad()
    except kvt.error as e:
        print("kvt.error", e)
try:
    outer["nosuch"]
except kvt.error as e:
    print("kvt.error", e)
for op in (lambda: len(outer), lambda: pow(five, 2, 3)):
    try:
        op()
    except NotImplementedError as e:
        print("NotImplementedError", e)
try:
    outer["id"] = 3
except NotImplementedError as e:
    print("NotImplementedError", e)
try:
    outer // 2
except TypeError as e:
    print("TypeError", e)
grid = kvt.parse_and_eval("g_grid")
print(grid[0][4], grid[0], grid.type)
print(kvt.parse_and_eval("g_string").string(), kvt.parse_and_eval("g_string").string(length=3),
      outer["in"]["tag"].string(), kvt.parse_and_eval("g_char").cast(kvt.lookup_type("char")))
print(kvt.parse_and_eval("g_int").cast(kvt.lookup_type("unsigned char")),
      kvt.parse_and_eval("g_shade").cast(kvt.lookup_type("int")),
      kvt.parse_and_eval("g_list").address.reinterpret_cast(kvt.lookup_type("long")) != 0)
try:
    outer.cast(3)
except RuntimeError as e:
    print("RuntimeError", e)
addr = kvt.parse_and_eval("g_int").address
print(addr.type, addr.dereference(), kvt.Value(3).address, kvt.parse_and_eval("$pc_not_set").address)
print(outer.is_optimized_out, outer.dynamic_type, outer.type is outer.type,
      outer.dynamic_type is outer.type)
fn = outer["fn"].dereference()
print(fn.type)
try:
    outer()
except RuntimeError as e:
    print("RuntimeError", e)
try:
    kvt.parse_and_eval("*(int *) 0x7ffffff0") + 1
except kvt.MemoryError as e:
    print("kvt.MemoryError", e)
try:
    str(kvt.parse_and_eval("*(struct outer *) 0x7ffffff0"))
except kvt.MemoryError as e:
    print("kvt.MemoryError", e)
