# Files larger than memory, made in the session's home without taking room
# on disk: large.bin, 4 GB and 4 bytes ("WXYZ", then a hole); claims.elf,
# an ARM executable whose one loadable section (.big at 0x10000, "ABCD" in
# the file) claims 0xf0000000 bytes.
import os
import struct

home = os.environ["HOME"]
with open(os.path.join(home, "large.bin"), "wb") as f:
    f.write(b"WXYZ")
    f.truncate(2**32 + 4)

names = b"\0.big\0.shstrtab\0"
contents = b"ABCD"
headers = 52 + len(contents) + len(names)
headers += -headers % 4
elf = b"\x7fELF" + bytes([1, 1, 1]) + bytes(9)
elf += struct.pack("<HHIIIIIHHHHHH", 2, 40, 1, 0x10000, 0, headers, 0x5000000, 52, 32, 0, 40, 3, 2)
elf += contents + names
elf += bytes(headers - len(elf))
elf += bytes(40)
elf += struct.pack("<10I", 1, 1, 6, 0x10000, 52, 0xf0000000, 0, 0, 4, 0)
elf += struct.pack("<10I", 6, 3, 0, 0, 52 + len(contents), len(names), 0, 0, 1, 0)
with open(os.path.join(home, "claims.elf"), "wb") as f:
    f.write(elf)
