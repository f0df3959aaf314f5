# Breakpoint objects on the sample program: made by "break" and by Python,
# each watchpoint class, the setters and their refusals, and deletion.
import kvt
print(kvt.breakpoints())
kvt.execute("target sim")
kvt.execute("load")
kvt.execute("break main")
bs = kvt.breakpoints()
print(len(bs), bs[0].number, bs[0].location, bs[0].type == kvt.BP_BREAKPOINT, bs[0].enabled, bs[0].visible)
b2 = kvt.Breakpoint("sum_table")
print(b2.number, b2.location, b2.hit_count, b2.is_valid(), b2.expression)
kvt.execute("run")
kvt.execute("continue")
print(b2.hit_count)
b2.hit_count = 0
print(b2.hit_count)
try:
    b2.hit_count = 3
except AttributeError as e:
    print("AttributeError:", e)
try:
    kvt.Breakpoint("global_counter", kvt.BP_WATCHPOINT, kvt.WP_READ)
except RuntimeError as e:
    print("RuntimeError:", e)
w = kvt.Breakpoint("global_counter", kvt.BP_WATCHPOINT, kvt.WP_WRITE)
print(w.type, w.expression, w.location)
for args in [("global_counter", kvt.BP_WATCHPOINT, 3), ("main", 2)]:
    try:
        kvt.Breakpoint(*args)
    except RuntimeError as e:
        print("RuntimeError:", e)
kvt.execute("break factorial")
print([b.number for b in kvt.breakpoints()])
ib = kvt.Breakpoint("sum_table", internal=True)
print(ib.number < 0, ib.visible)
b2.ignore_count = -5; print(b2.ignore_count)
b2.ignore_count = 2; print(b2.ignore_count)
b2.thread = None; print(b2.thread)
try:
    b2.task = 3
except RuntimeError as e:
    print("RuntimeError:", e)
b2.condition = "t != 0"; print(b2.condition)
b2.condition = None; print(b2.condition)
try:
    b2.condition = "1 +"
except kvt.error as e:
    print("kvt.error:", e)
b2.enabled = False; print(b2.enabled)
b2.silent = True; print(b2.silent)
for attr, val in [("enabled", 1), ("silent", None), ("thread", "x"), ("task", 1.5), ("ignore_count", 2**40), ("thread", 2**40), ("thread", 7)]:
    try:
        setattr(b2, attr, val)
    except (TypeError, RuntimeError) as e:
        print(type(e).__name__ + ":", e)
for attr in ["enabled", "silent", "thread", "task", "ignore_count", "hit_count", "condition"]:
    try:
        delattr(b2, attr)
    except TypeError as e:
        print("TypeError:", e)
print(b2.commands)
kvt.execute("source ../python/breakpoint-commands.kvt")
print(repr(b2.commands))
n = b2.number
kvt.execute("delete %d" % n)
print(b2.is_valid())
try:
    b2.enabled
except RuntimeError as e:
    print("RuntimeError:", e)
kvt.execute("delete")
# Only the internal one is left.
print([b.visible for b in kvt.breakpoints()], ib.is_valid())
