# A printer for the ring of road4's ring program: the live items from
# the head, as many as the count says, limited by "set ring-limit".
import re
import kvt


class RingLimit(kvt.Parameter):
    """How many items of a ring the printer shows (0 for all)."""
    set_doc = "Set how many items of a ring are shown."
    show_doc = "Show how many items of a ring are shown."

    def __init__(self):
        super(RingLimit, self).__init__("ring-limit", kvt.COMMAND_DATA, kvt.PARAM_UINTEGER)
        self.value = 0


limit = RingLimit()


class RingPrinter:
    def __init__(self, val):
        self.val = val
        self.n = val.type.strip_typedefs().template_argument(1)

    def to_string(self):
        return "ring of %d/%d, dropped %d" % (int(self.val["count_"]), self.n,
                                              int(self.val["dropped_"]))

    def children(self):
        head = int(self.val["head_"])
        count = int(self.val["count_"])
        if limit.value:
            count = min(count, limit.value)
        for i in range(count):
            yield "[%d]" % i, self.val["slots_"][(head + i) % self.n]

    def display_hint(self):
        return "array"


def lookup(val):
    t = val.type.strip_typedefs()
    if t.code == kvt.TYPE_CODE_STRUCT and t.tag and re.match(r"^ds::Ring<(int|short), \d+>$", t.tag):
        return RingPrinter(val)
    return None


kvt.pretty_printers.append(lookup)


class RingSum(kvt.Command):
    """Sum the live items of a ring: ring-sum EXPRESSION."""

    def __init__(self):
        super(RingSum, self).__init__("ring-sum", kvt.COMMAND_DATA, kvt.COMPLETE_SYMBOL)

    def invoke(self, arg, from_tty):
        if not arg:
            raise kvt.KvtError("ring-sum takes an expression")
        v = kvt.parse_and_eval(arg)
        if v.type.code == kvt.TYPE_CODE_PTR:
            v = v.dereference()
        p = RingPrinter(v)
        print("%s: %d" % (arg, sum(int(x) for _, x in p.children())))


RingSum()
