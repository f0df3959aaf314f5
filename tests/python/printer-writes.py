# A printer whose to_string writes what the frames are worked out from
# (WRITE, set before this script runs), for a Python command that
# registers it, prints a backtrace and calls the program: the frames
# fixture stopped in leaf, its breakpoint gone so that the call returns.
import kvt
kvt.execute("target sim")
kvt.execute("load")
kvt.execute("break leaf")
kvt.execute("run")
kvt.execute("delete")


class Writes:
    def __init__(self, v):
        self.v = v

    def to_string(self):
        WRITE()
        return "written"


def writes_printer(v):
    if v.type.strip_typedefs().code == kvt.TYPE_CODE_INT:
        return Writes(v)
    return None


