# A printer for pointers that does ACT (set before this script runs) each
# time it prints one, for the report of the stop at bottom by a watchpoint
# on $pc, where bottom has a breakpoint too.
import kvt

kvt.execute("target sim")
kvt.execute("load")
kvt.execute("break bottom")
kvt.execute("run")


class Acts:
    def __init__(self, v):
        self.v = v

    def to_string(self):
        try:
            done = ACT()
        except kvt.error as e:
            done = str(e).splitlines()[0]
        return "%#x [%s]" % (int(self.v), done)


def acts_printer(v):
    if v.type.strip_typedefs().code == kvt.TYPE_CODE_PTR:
        return Acts(v)
    return None


kvt.pretty_printers.append(acts_printer)
kvt.Breakpoint("$pc", kvt.BP_WATCHPOINT)
