# kvt.Value arithmetic on numbers far outside what they count: pointers
# moved by counts whose byte offsets pass 64 bits or that have no
# negation, differences the 32-bit long cannot hold, subscripts of a
# literal's elements at 2^62 (whose byte offset wraps to 0), history
# numbers at the ends of int, unsigned 64-bit numbers made into ints, and
# array types whose bytes the 32-bit length cannot count.
import kvt

p = kvt.parse_and_eval("&table[1]")
lit = kvt.parse_and_eval("{1, 2, 3}")
least = kvt.Value(-2**63)
table = lambda: kvt.parse_and_eval("table")
cases = [
    ("p + 1", lambda: (p + 1).dereference()),
    ("p - 1", lambda: (p - 1).dereference()),
    ("p - least", lambda: p - least),
    ("p + least", lambda: p + least),
    ("p + 2**62", lambda: p + 2**62),
    ("2**62 + p", lambda: 2**62 + p),
    ("p - (2**63 - 1)", lambda: p - (2**63 - 1)),
    ("p - table", lambda: p - kvt.parse_and_eval("&table[0]")),
    ("char pointers 4294967295 apart",
     lambda: kvt.parse_and_eval("(char *) 0") - kvt.parse_and_eval("(char *) 0xffffffff")),
    ("lit[2]", lambda: lit[2]),
    ("lit[3]", lambda: lit[3]),
    ("lit[2**62]", lambda: lit[2**62]),
    ("lit[-2**63]", lambda: lit[-2**63]),
    ("p[2**62]", lambda: p[2**62]),
    ("table[7]", lambda: table()[7]),
    ("table[2**62]", lambda: table()[2**62]),
    ("-least", lambda: -least),
    ("least / -1", lambda: least / -1),
    ("least % -1", lambda: least % -1),
    ("int(2**64 - 1)", lambda: int(kvt.Value(2**64 - 1))),
    ("int(2**63)", lambda: int(kvt.Value(2**63))),
    ("int(least)", lambda: int(least)),
    ("history(-2**31)", lambda: kvt.history(-2**31)),
    ("history(2**31 - 1)", lambda: kvt.history(2**31 - 1)),
    ("history(-2**31 + 1)", lambda: kvt.history(-2**31 + 1)),
    ("print 5", lambda: kvt.execute("print 5", to_string=True).strip()),
    ("history(0)", lambda: kvt.history(0)),
    ("history(-1)", lambda: kvt.history(-1)),
    ("history(-2**31) with one", lambda: kvt.history(-2**31)),
    ("history(2)", lambda: kvt.history(2)),
    ("int array of 2**32 elements", lambda: kvt.lookup_type("int").array(-2**31, 2**31 - 1)),
    ("int array of 2**30 + 1 elements", lambda: kvt.lookup_type("int").array(2**30)),
    ("char array of 2**31 + 1 elements",
     lambda: kvt.lookup_type("char").array(-2**31, 0).sizeof),
    ("int array of 2**28 + 1 elements", lambda: kvt.lookup_type("int").array(2**28).sizeof),
]
for label, thunk in cases:
    try:
        result = thunk()
    except kvt.error as e:
        result = "kvt.error: %s" % e
    except OverflowError as e:
        result = "OverflowError: %s" % e
    print("%s: %s" % (label, result))
print("end")
