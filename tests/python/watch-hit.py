# A watchpoint that triggers is announced again; it keeps its one object.
import kvt
kvt.execute("target sim")
kvt.execute("load")
kvt.execute("break main")
kvt.execute("run")
w = kvt.Breakpoint("global_counter", kvt.BP_WATCHPOINT, kvt.WP_WRITE)
kvt.execute("continue")
print(kvt.breakpoints()[1] is w, w.hit_count, w.is_valid(), len(kvt.breakpoints()))
kvt.execute("delete %d" % w.number)
print(w.is_valid(), len(kvt.breakpoints()))
