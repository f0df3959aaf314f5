# Inferiors, threads and memory buffers on the sample program: before the
# run, stopped on the simulator, and after the program exited.
import kvt
infs = kvt.inferiors()
print(len(infs), infs[0].num, infs[0].pid, infs[0].was_attached, infs[0].threads(), kvt.selected_thread())
print(kvt.inferiors()[0] is infs[0])
inf = infs[0]
# Before the run memory comes from the file's sections.
print(bytes(inf.read_memory(int(kvt.parse_and_eval("&global_counter")), 4)))
try:
    inf.read_memory(0x10, 4)
except kvt.MemoryError as e:
    print("kvt.MemoryError:", e)
kvt.execute("target sim")
kvt.execute("load")
kvt.execute("break sum_table")
kvt.execute("run")
t = kvt.selected_thread()
print(t.num, t.ptid[0] == inf.pid, t.is_stopped(), t.is_running(), t.is_exited(), inf.threads() == (t,))
addr = int(kvt.parse_and_eval("&global_counter"))
m = inf.read_memory(addr, 4)
print(type(m).__name__, len(m), m.tobytes(), int.from_bytes(m, "little") == int(kvt.parse_and_eval("global_counter")), m.readonly)
print(str(m.obj))
inf.write_memory(addr, b"\x07\x00\x00\x00")
kvt.execute("print global_counter")
inf.write_memory(addr, b"\x09\x01\x02\x03", 1)
kvt.execute("print global_counter")
try:
    inf.write_memory(addr, b"\x09", 2)
except ValueError as e:
    print("ValueError:", e)
tab = int(kvt.parse_and_eval("&table"))
print(inf.search_memory(tab, 32, b"\x0d\x00\x00\x00") - tab)
print(inf.search_memory(tab, 32, b"\xff\xee"))
for args in [(tab, 0, b"x"), (0xffffffff, 2, b"x"), (tab, 4, 5), (tab, 4, "str"), (-1, 4, b"x")]:
    try:
        print(inf.search_memory(*args))
    except (ValueError, RuntimeError, TypeError) as e:
        print(type(e).__name__ + ":", e)
# A match above the top bit, written there first.
inf.write_memory(0x80001000, b"needle")
print(hex(inf.search_memory(0x80000000, 0x2000, b"needle")))
print(hex(inf.search_memory(0x80000000, 0x2000, memoryview(b"eedl"))))
for args in [(-4, 4), ("x", 4)]:
    try:
        inf.read_memory(*args)
    except (kvt.MemoryError, ValueError, TypeError) as e:
        print(type(e).__name__ + ":", e)
kvt.execute("delete")
kvt.execute("continue")
print(inf.pid, inf.threads(), kvt.selected_thread())
try:
    t.num
except RuntimeError as e:
    print("RuntimeError:", e)
