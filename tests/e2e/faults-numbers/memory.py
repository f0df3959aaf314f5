# The memory functions of kvt.Inferior given a kvt.Value for an address or
# a length: a string Value needs a running program to have an address,
# and that error reaches the script's except clause as kvt.error; an
# address that is a Value of a number reads as that number; a Value past
# the target's 32-bit addresses (a length of 2**63, an address of -1 or
# 2**32) is refused as a Python int of that number is, where the length
# became a buffer no host could allocate ("MemoryError" without a word).
import kvt

inf = kvt.inferiors()[0]
text = kvt.Value("abc")
calls = (("read_memory address", lambda a: inf.read_memory(a, 4)),
         ("read_memory length", lambda a: inf.read_memory(0x8e84, a)),
         ("write_memory address", lambda a: inf.write_memory(a, b"ab")),
         ("write_memory length", lambda a: inf.write_memory(0x8e84, b"ab", a)),
         ("search_memory address", lambda a: inf.search_memory(a, 16, b"ab")),
         ("search_memory length", lambda a: inf.search_memory(0x8e84, a, b"ab")))
for name, call in calls:
    try:
        call(text)
        print("%s: no error" % name)
    except kvt.error as e:
        print("%s: kvt.error: %s" % (name, e))
    print("%s: the script goes on" % name)
words = inf.read_memory(kvt.parse_and_eval("&table[2]"), 8)
print("table[2], table[3]:", list(bytes(words)))
for label, call in (("length 2**63", lambda: inf.read_memory(0x8e84, kvt.Value(2**63))),
                    ("address -1", lambda: inf.read_memory(kvt.Value(-1), 4)),
                    ("address 2**32", lambda: inf.write_memory(kvt.Value(2**32), b"ab")),
                    ("search length 2**40", lambda: inf.search_memory(0x8e84, kvt.Value(2**40), b"ab")),
                    ("int length 2**63", lambda: inf.read_memory(0x8e84, 2**63))):
    try:
        call()
        print("%s: no error" % label)
    except (OverflowError, ValueError, MemoryError, kvt.error) as e:
        print("%s: %s: %s" % (label, type(e).__name__, e))
print("end")
