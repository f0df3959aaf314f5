# The task list of road3's tasks walked from Python: a breakpoint
# made in Python whose callee's arguments are read at each hit, the
# list and its bit-fields through Value, the frames of a
# recursion ten calls deep, and the message with its flexible array.
# The target is chosen on the command line: the simulator or a stub.
import kvt


try:
    class Done(kvt.Breakpoint):
        pass
except TypeError as e:
    print("TypeError:", e)
d = kvt.Breakpoint("on_done")
print(d.number, d.location, d.type == kvt.BP_BREAKPOINT, d.hit_count)
kvt.execute("break tasks.c:159")
# Through a remote stub the program is already running: it continues.
kvt.execute("continue" if kvt.inferiors()[0].pid else "run")
f = kvt.selected_frame()
print(f.name(), f.older(), f.newer(), f.pc() == int(kvt.parse_and_eval("$pc")))

# The list as new_task built it: last made first.
names = []
t = kvt.parse_and_eval("tasks")
while int(t) != 0:
    names.append("%s:%d:%d:%d" % (t["name"].string(), int(t["prio"]), int(t["ready"]),
                                  int(t["credit"])))
    t = t["next"]
print(" ".join(names))
ty = kvt.lookup_type("struct task")
print(ty.sizeof, [(fl.name, fl.bitpos, fl.bitsize) for fl in ty.fields()])
print(kvt.parse_and_eval("tasks").dereference().type, kvt.parse_and_eval("tasks").type.target())
order = f.read_var("order")
print(order.type, order.type.range(), int(f.read_var("n")))
vals = f.read_var("vals")
print([int(vals[i]) for i in range(6)], int(vals[2] * 3 - vals[1]))

kvt.execute("next")
print([order[i]["name"].string() for i in range(4)])
print(kvt.execute("print order[1]->run", to_string=True), end="")

# Four calls of on_done, the task and its result read in each.
done = []
for i in range(4):
    kvt.execute("continue")
    f = kvt.selected_frame()
    t = f.read_var("self")
    done.append("%s=%d" % (t["name"].string(), int(f.read_var("result"))))
print(done, d.hit_count)
d.enabled = False
kvt.execute("break tasks.c:145")
kvt.execute("continue")
f = kvt.selected_frame()
chain = []
while f is not None and f.name() == "depth":
    chain.append(int(f.read_var("n")))
    f = f.older()
print(chain, f.name(), int(kvt.selected_frame().read_var("acc")))
print(kvt.execute("frame 10", to_string=True).splitlines()[0])
print(kvt.selected_frame().read_var("acc"), kvt.selected_frame().function())
kvt.execute("frame 0")

m = kvt.parse_and_eval("last_msg")
h = m["hdr"]
print(hex(int(h["kind"])), int(h["len"]), hex(int(h["id"])), int(m["n"]))
print([int(m["data"][k]) for k in range(int(m["n"]))])
print(kvt.lookup_type("struct msg_hdr").sizeof, kvt.lookup_type("struct msg").sizeof)
w = kvt.parse_and_eval("word")
print(hex(int(w["u"])), hex(int(w["b"][0])), hex(int(w["h"][1])))
print(int(kvt.parse_and_eval("grade")), int(kvt.parse_and_eval("bias")),
      int(kvt.parse_and_eval("raw")))
print(kvt.parse_and_eval("(*dispatch)[2]"))
print(int(kvt.parse_and_eval("results_sum")), int(kvt.parse_and_eval("finished")))
kvt.execute("delete")
kvt.execute("continue")
print(d.is_valid())
