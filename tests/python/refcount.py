# Each API repeated 10,000 times: the reference counts of what the script
# holds stay as they were and traced memory stays flat.
import sys
import tracemalloc
import kvt

class NodePrinter:
    def __init__(self, val):
        self.val = val
    def to_string(self):
        return kvt.parse_and_eval("g_string").lazy_string(length=2)
    def children(self):
        yield ("value", self.val["value"])
        yield ("text", "x")

kvt.pretty_printers.append(
    lambda v: NodePrinter(v) if v.type.strip_typedefs().tag == "node" else None)
outer = kvt.parse_and_eval("g_outer")
node_t = kvt.lookup_type("struct node")
held = [outer, node_t, kvt.pretty_printers, kvt.current_progspace()]

def work():
    v = kvt.Value(5)
    (v + 1, 1 + v, v - 2, v * 3, v / 2, -v, abs(v), v == 5, v < 3, bool(v), int(v), str(v))
    (outer["id"], outer["in"]["tag"].string(), outer.address, outer.type, outer.dynamic_type)
    p = kvt.parse_and_eval("&g_list")
    (p + 1, p["next"].dereference()["value"], p.cast(node_t.pointer()))
    (kvt.Value(2**40), kvt.Value(1.5), kvt.Value("ab"), kvt.Value(True))
    ls = kvt.parse_and_eval("g_string").lazy_string()
    (ls.address, ls.length, ls.type, ls.encoding, ls.value())
    (node_t.fields(), [f.name for f in node_t.fields()], node_t.pointer(), str(node_t),
     node_t == kvt.parse_and_eval("g_list").type)
    kvt.execute("output g_list", to_string=True)
    kvt.default_visualizer(kvt.parse_and_eval("g_list"))
    try:
        outer[0]
    except kvt.error:
        pass

for _ in range(100):
    work()
before = [sys.getrefcount(o) for o in held]
tracemalloc.start()
work()
first = tracemalloc.get_traced_memory()[0]
for _ in range(10000):
    work()
grown = tracemalloc.get_traced_memory()[0] - first
# Tracing stays on until the debugger exits: stopping it leaves a few of
# the interpreter's own blocks unreachable, which the leak checker reports.
after = [sys.getrefcount(o) for o in held]
print("reference counts unchanged:", before == after)
print("traced memory flat:", grown < 64 * 1024)
