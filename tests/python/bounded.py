# Printers whose values never end, for the pretty fixture: three children
# that are each the value itself, a summary that is the value itself,
# children that go on for ever (as names and texts, each PAUSE seconds
# apart, and as a map), children that are new values at every level, and
# a child whose type the session chooses with SHAPE (a number, an array or
# a structure with a printer of its own).
import time

import kvt

pause = 0
shape = "number"


class Tri:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return "tri"

    def children(self):
        for name in ("a", "b", "c"):
            yield (name, self.val)


class Itself:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return self.val


class Forever:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return "forever"

    def children(self):
        i = 0
        while True:
            if pause:
                time.sleep(pause)
            yield ("[%d]" % i, "x%d" % i)
            i += 1


class ForeverMap:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return "map"

    def children(self):
        i = 0
        while True:
            yield ("k", "k%d" % i)
            yield ("v", self.val["pairs"][i % 3]["key"])
            i += 1

    def display_hint(self):
        return "map"


# Python's own numbers: each has three children, new numbers.
class Grow:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return "n%d" % int(self.val)

    def children(self):
        n = int(self.val)
        for k in range(3):
            yield ("c%d" % k, kvt.Value(n * 3 + k + 1))


class Shifty:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return "shifty"

    def children(self):
        if shape == "number":
            yield ("x", self.val["len"])
        elif shape == "array":
            yield ("x", kvt.parse_and_eval("g_map.pairs"))
        else:
            yield ("x", kvt.parse_and_eval("g_ring"))


def lookup(val):
    name = str(val.type.strip_typedefs())
    if name == "struct ring":
        return Tri(val)
    if name == "struct holder":
        return Itself(val)
    if name == "struct list":
        return Forever(val)
    if name == "struct map":
        return ForeverMap(val)
    if name == "struct counted":
        return Shifty(val)
    if name == "long" and val.address is None:
        return Grow(val)
    return None


kvt.pretty_printers.append(lookup)
