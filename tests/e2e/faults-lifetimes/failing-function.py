# $fails(...) raises in its invoke: each call is an error in Python's
# words, in a print, a condition and a display, and the session goes on.
import kvt


class Fails(kvt.Function):
    def __init__(self):
        super(Fails, self).__init__("fails")

    def invoke(self, *args):
        raise RuntimeError("invoke failed with %d arguments" % len(args))


Fails()
