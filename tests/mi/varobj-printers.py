# Printers for variable objects on the pretty fixture, sourced after
# ../python/pretty.py (whose map printer they share): a list shown as an
# array of its items, a counted string (hint "string"), a ring shown by a
# bare text, and printers that misbehave, chosen by -var-set-visualizer;
# and one for the records of the variable-object fixture.
import kvt


class ListPrinter:  # not pretty.py's: a case sources this file alone
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return "list of %d" % int(self.val["size"])

    def children(self):
        item = self.val["head"]
        i = 0
        while item != 0:
            yield ("[%d]" % i, item.dereference()["value"])
            item = item.dereference()["next"]
            i += 1

    def display_hint(self):
        return "array"


class CountedPrinter:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return self.val["data"].string(length=int(self.val["len"]))

    def display_hint(self):
        return "string"


class LazyCountedPrinter:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return self.val["data"].lazy_string(length=int(self.val["len"]))


class RingPrinter:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return "ring %d" % int(self.val["id"])


# Children as a list, not an iterator.
class ListChildren:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return "listed"

    def children(self):
        return [("a", 1)]


# Items that are not (name, value) pairs.
class BadItems:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return "bad"

    def children(self):
        yield ("fine", 1)
        yield 42


# Names that repeat.
class SameNames:
    def __init__(self, val):
        self.val = val

    def children(self):
        yield ("x", 1)
        yield ("x", 2)


# Five numbered children whatever the value: more than any type has.
class Five:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return None

    def children(self):
        for i in range(5):
            yield ("c%d" % i, i * 10 if i != 3 else "text")


# The variable-object fixture's records: two members and the id of the
# next record, read through its pointer.
class RecPrinter:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return "rec"

    def children(self):
        yield ("id", self.val["id"])
        yield ("kind", self.val["kind"])
        yield ("next id", self.val["next"].dereference()["id"])


def Raises(val):
    raise RuntimeError("no printer today")


# One name twice among three children, from the holder's members.
class DupNames:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return "dup"

    def children(self):
        yield ("a", self.val["items"]["size"])
        yield ("a", self.val["name"]["len"])
        yield ("b", self.val["name"]["len"] * 10)


# Children that cannot be had while RAISE_CHILDREN is set: the call itself
# raises (not a generator, whose first item would).
RAISE_CHILDREN = True


class RaisingChildren:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        return "raising"

    def children(self):
        if RAISE_CHILDREN:
            raise RuntimeError("no children today")
        return iter([("len", self.val["len"])])


# The map printer comes from ../python/pretty.py when that was sourced.
def lookup(val):
    tag = val.type.strip_typedefs().tag
    printers = {"list": ListPrinter, "counted": CountedPrinter, "ring": RingPrinter,
                "rec": RecPrinter, "map": globals().get("MapPrinter")}
    return (printers.get(tag) or (lambda v: None))(val)


# Ahead of the fixture's own lookup.
kvt.pretty_printers.insert(0, lookup)
