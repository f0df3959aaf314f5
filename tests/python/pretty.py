# Printers for the pretty fixture: a counted string (hint "string"), a list
# (children), a map (hint "map"), an array layout, and a structure whose
# only child is itself.
import kvt

class CountedPrinter:
    def __init__(self, val):
        self.val = val
    def to_string(self):
        if int(self.val["len"]) == 0:
            return None
        return self.val["data"].string(length=int(self.val["len"]))
    def display_hint(self):
        return "string"

class ListPrinter:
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

class MapPrinter:
    def __init__(self, val):
        self.val = val
    def to_string(self):
        return "map"
    def children(self):
        for i in range(int(self.val["count"])):
            pair = self.val["pairs"][i]
            yield ("k%d" % i, pair["key"])
            yield ("v%d" % i, pair["value"])
    def display_hint(self):
        return "map"

class RingPrinter:
    def __init__(self, val):
        self.val = val
    def to_string(self):
        return None
    def children(self):
        yield ("self", self.val["self"].dereference())

def lookup(val):
    tag = val.type.strip_typedefs().tag
    return {"counted": CountedPrinter, "list": ListPrinter, "map": MapPrinter,
            "ring": RingPrinter}.get(tag, lambda v: None)(val)

kvt.pretty_printers.append(lookup)
