# A printer of ints, pointers and structures that runs ACTION (set by the
# session), then prints the value it was made for (a structure by its
# first member), or the first line of the action's error: a write of the
# pc or the sp, or a call of the program that stops at a breakpoint, under
# a backtrace.
import kvt

ACTION = None


class Runs:
    def __init__(self, v):
        self.v = v

    def to_string(self):
        if ACTION is not None:
            try:
                kvt.execute(ACTION)
            except kvt.error as e:
                return "not run: %s" % str(e).splitlines()[0]
        v = self.v
        if v.type.strip_typedefs().code == kvt.TYPE_CODE_STRUCT:
            v = v[v.type.strip_typedefs().fields()[0].name]
        return "printed %d" % int(v)


def lookup(v):
    if v.type.strip_typedefs().code in (kvt.TYPE_CODE_INT, kvt.TYPE_CODE_PTR,
                                        kvt.TYPE_CODE_STRUCT):
        return Runs(v)
    return None


kvt.pretty_printers.append(lookup)
