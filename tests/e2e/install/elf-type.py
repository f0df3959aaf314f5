"""elf-type.py PROGRAM...: names each program whose ELF type is not ET_DYN
(a position-independent program) and exits 1 if there is one."""
import struct
import sys

ET_DYN = 3
bad = []
for path in sys.argv[1:]:
    with open(path, 'rb') as f:
        head = f.read(18)
    if head[:4] != b'\x7fELF' or struct.unpack_from('<H', head, 16)[0] != ET_DYN:
        bad.append(path)
for path in bad:
    print(f"{path}: not position-independent")
sys.exit(1 if bad else 0)
