# A printer of ints whose children print a call of descend, and a
# condition that counts the rounds of the breakpoint it guards: it takes
# the memory in use at round FIRST and at round LAST, says whether it grew,
# and then interrupts the session as a Ctrl-C would.
import os
import signal

import kvt

FIRST, LAST = 2000, 22000
GROWTH_KB = 16384


class Kids:
    def __init__(self, v):
        self.v = v

    def to_string(self):
        return "kids"

    def children(self):
        kvt.execute("print descend(1)")
        yield ("v", self.v)


def lookup(v):
    if v.type.strip_typedefs().code == kvt.TYPE_CODE_INT:
        return Kids(v)
    return None


def resident_kb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


class Rounds(kvt.Function):
    def __init__(self):
        super(Rounds, self).__init__("rounds")
        self.count = 0
        self.first = 0

    def invoke(self):
        self.count += 1
        if self.count == FIRST:
            self.first = resident_kb()
        elif self.count == LAST:
            grown = resident_kb() - self.first
            print("rounds %d to %d: %s" % (FIRST, LAST, "bounded" if grown < GROWTH_KB
                                           else "grew by %d kB" % grown))
            os.kill(os.getpid(), signal.SIGINT)
        return 0


Rounds()


def trap_at(number):
    """Writes an ARM trap instruction where breakpoint NUMBER is."""
    kvt.execute("info breakpoints %d" % number, to_string=True)
    kvt.execute("set var *(unsigned int *) $_ = 0xe7ffdefe")
