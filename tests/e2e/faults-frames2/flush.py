# "same-after-flush CMD|CMD...": runs the commands, then again once the
# register cache is flushed (which gives up every frame), and prints the
# first output, then whether the second was the same (or what it was).
import kvt


class SameAfterFlush(kvt.Command):
    def __init__(self):
        super(SameAfterFlush, self).__init__("same-after-flush", kvt.COMMAND_DATA)

    def invoke(self, arg, from_tty):
        commands = [c.strip() for c in arg.split("|")]

        def run():
            out = ""
            for c in commands:
                try:
                    out += kvt.execute(c, to_string=True)
                except kvt.error as e:
                    out += "error: %s\n" % e
            return out

        cached = run()
        kvt.execute("flushregs", to_string=True)
        fresh = run()
        print(cached, end="")
        if fresh == cached:
            print("(the same after flushregs)")
        else:
            print("after flushregs:\n" + fresh, end="")


SameAfterFlush()
