# road3's probe from Python: a structure's string and arrays, a two-level
# const table, a static local found through the function's block, a
# volatile global's qualifiers, a function called in the program through
# a Value, lazy strings and addresses, on the simulator.
import kvt

kvt.execute("break 45")
kvt.execute("run")
f = kvt.selected_frame()
c = f.read_var("c")
print(c.type, c.dereference().type, c["name"].string(), c["name"].string(length=2))
print(repr(c["name"].string(encoding="ascii")), c["name"].lazy_string().length,
      c["name"].lazy_string(length=3).value())
print([int(c["raw"][i]) for i in range(3)], int(c["gain"]), int(c["offset"]))
print(int(f.read_var("i")), int(f.read_var("v")), int(f.read_var("sum")))
smp = kvt.parse_and_eval("samples")
print(smp.type, smp.type.range(), smp[1].type, [[int(smp[r][k]) for k in range(3)] for r in range(3)])
print(int(smp[2][1] * smp[1][0] - 1), kvt.parse_and_eval("limits"), kvt.parse_and_eval("limits[1]").type)
st = kvt.parse_and_eval("status")
print(st.type, st.type.unqualified(), st.type == st.type.unqualified(), st.type.unqualified().volatile())
cfg = kvt.parse_and_eval("cfg")
print(cfg["scale"], cfg["scale"].dereference().type)
print(cfg["scale"].dereference()(7, 3), kvt.parse_and_eval("plain_scale")(kvt.Value(6), 4))
print(f.older().name(), f.older().read_var("round"), f.older().older().name())
chan = kvt.parse_and_eval("chan")
print(chan.address, chan.address == c, chan["raw"].address.cast(kvt.lookup_type("long")) - chan.address.cast(kvt.lookup_type("long")))
print(kvt.lookup_type("struct channel").sizeof, kvt.lookup_type("struct config").fields()[2].type)
kvt.execute("delete")
kvt.execute("break check")
kvt.execute("continue")
kvt.execute("finish")
kvt.execute("continue")
f = kvt.selected_frame()
polls = kvt.lookup_symbol("polls", f.block())[0]
print(polls.name, polls.is_variable, polls.addr_class == kvt.SYMBOL_LOC_STATIC)
print(kvt.parse_and_eval("polls"), int(f.read_var("avg")), kvt.parse_and_eval("cfg.limit"))
kvt.execute("finish")
print(kvt.parse_and_eval("$"), kvt.history(0), hex(int(kvt.parse_and_eval("status"))),
      int(kvt.parse_and_eval("alarms")))
kvt.execute("delete")
kvt.execute("break 70")
kvt.execute("continue")
f = kvt.selected_frame()
print(f.name(), f.read_var("crc"), f.read_var("n"), f.read_var("p").cast(kvt.lookup_type("short").pointer()).dereference())
kvt.execute("delete")
kvt.execute("continue")
