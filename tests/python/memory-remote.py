# Memory through qemu-arm's stub: read, write and search a global, and an
# address the stub has not mapped.
import kvt
kvt.execute("break main")
kvt.execute("continue")
inf = kvt.inferiors()[0]
addr = int(kvt.parse_and_eval("&global"))
m = inf.read_memory(addr, 4)
print(int.from_bytes(m, "little") == int(kvt.parse_and_eval("global")), len(m))
inf.write_memory(addr, (1234).to_bytes(4, "little"))
kvt.execute("print global")
print(inf.search_memory(addr - 16, 64, (1234).to_bytes(4, "little")) == addr)
print(kvt.selected_thread().num, kvt.selected_thread().ptid[0] == inf.pid)
for probe in (lambda: inf.read_memory(0x10, 4), lambda: inf.write_memory(0x10, b"x")):
    try:
        probe()
    except kvt.MemoryError as e:
        print("kvt.MemoryError:", e)
kvt.execute("kill")
