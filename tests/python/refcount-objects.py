# Each kind of object made and dropped 10,000 times stopped in a frame on
# the simulator: the reference counts of what the script holds stay as
# they were and traced memory stays flat.
import sys
import tracemalloc
import kvt

kvt.execute("target sim")
kvt.execute("load")
kvt.execute("break sum_table")
kvt.execute("run")
frame = kvt.selected_frame()
inf = kvt.inferiors()[0]
addr = int(kvt.parse_and_eval("&table"))
held = [frame, inf, kvt.selected_thread(), kvt.objfiles()[0]]

class Cmd(kvt.Command):
    def __init__(self):
        super(Cmd, self).__init__("refcount-cmd", kvt.COMMAND_OBSCURE)
    def invoke(self, arg, from_tty):
        return arg
    def complete(self, text, word):
        return ["one", "two"]
Cmd()
class Fn(kvt.Function):
    def __init__(self):
        super(Fn, self).__init__("refcount_fn")
    def invoke(self, a):
        return a + 1
Fn()
class Par(kvt.Parameter):
    def __init__(self):
        super(Par, self).__init__("refcount-par", kvt.COMMAND_DATA, kvt.PARAM_STRING)
par = Par()
held.append(par)

held_bp = kvt.Breakpoint("factorial")
held.append(held_bp)

# Breakpoint objects made and deleted, through the command so that their
# announcements are captured.
made = []
def make_and_delete():
    kvt.execute("python made.append(kvt.Breakpoint('factorial'))", to_string=True)
    bp = made.pop()
    kvt.execute("delete %d" % bp.number)
    return bp.is_valid()

def work():
    f = kvt.selected_frame()
    (f.name(), f.pc(), f.older(), f.newer(), f.function(), f == frame, f.is_valid(), str(f))
    sal = f.find_sal()
    (sal.symtab, sal.line, sal.pc, str(sal), sal.symtab.filename, sal.symtab.objfile)
    b = f.block()
    ([s.name for s in b], b.superblock, b.start, b.function)
    (f.read_var("n"), f.read_var(kvt.lookup_symbol("t")[0]))
    kvt.block_for_pc(f.pc())
    kvt.decode_line("sum_table")
    m = inf.read_memory(addr, 8)
    (bytes(m), str(m.obj), inf.search_memory(addr, 32, b"\x08\x00"), inf.threads(), inf.num)
    inf.write_memory(addr, m)
    t = kvt.selected_thread()
    (t.num, t.ptid, t.is_stopped())
    (held_bp.number, held_bp.location, held_bp.enabled, held_bp.hit_count, kvt.breakpoints())
    held_bp.condition = "n > 1"
    held_bp.condition = None
    held_bp.enabled = True
    kvt.execute("refcount-cmd x")
    kvt.execute("complete refcount-cmd ", to_string=True)
    kvt.parse_and_eval("$refcount_fn(3)")
    par.value = "text"
    (par.value, kvt.parameter("refcount-par"))
    kvt.string_to_argv("a 'b c'")

# The measure of refcount.py, repeated here: each script runs alone under -x.
for _ in range(100):
    work()
before = [sys.getrefcount(o) for o in held]
print("made and deleted:", not any(make_and_delete() for _ in range(10000)))
tracemalloc.start()
work()
first = tracemalloc.get_traced_memory()[0]
for _ in range(10000):
    work()
grown = tracemalloc.get_traced_memory()[0] - first
after = [sys.getrefcount(o) for o in held]
print("reference counts unchanged:", before == after)
print("traced memory flat:", grown < 64 * 1024)
