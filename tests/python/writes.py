# Python's writes of what the frames are worked out from, with sample.c
# stopped in factorial(3): the return address frame 0 saved overwritten
# with main's return point through Inferior.write_memory, then put back;
# the pc written through an assignment; a frame further out selected
# across a write of memory.  The frames after each are the program's own.
import struct
import kvt
kvt.execute("target sim")
kvt.execute("load")
kvt.execute("break factorial if n == 3")
kvt.execute("run")
inf = kvt.inferiors()[0]


def chain():
    names, f = [], kvt.selected_frame()
    while f.newer() is not None:
        f = f.newer()
    while f is not None:
        names.append("%s@%#x" % (f.name(), f.pc()))
        f = f.older()
    return " ".join(names)


saved_lr = int(kvt.parse_and_eval("$r11")) + 4
print(chain())
old = inf.read_memory(saved_lr, 4)
inf.write_memory(saved_lr, struct.pack("<I", int(kvt.parse_and_eval("&main")) + 20))
print(chain())
kvt.execute("bt")
inf.write_memory(saved_lr, old)
print(chain())
kvt.parse_and_eval("$pc = 0x8c00")
# The frame that was selected is now frame 1, and stays selected.
print(chain(), kvt.selected_frame().name(), kvt.selected_frame().newer().name())
kvt.execute("frame 0")
kvt.parse_and_eval("$pc = 0x8b54")
print(chain())
kvt.selected_frame().older().older().select()
inf.write_memory(int(kvt.parse_and_eval("$sp")), b"\0\0\0\0")
print(kvt.selected_frame().name(), kvt.selected_frame().older().name())
kvt.execute("frame")
