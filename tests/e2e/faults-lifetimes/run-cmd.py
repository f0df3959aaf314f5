# $run_cmd("COMMAND") runs a debugger command from inside an expression (a
# breakpoint's condition) and is true; an error of the command is shown
# and the function is still true.
import kvt


class RunCmd(kvt.Function):
    def __init__(self):
        super(RunCmd, self).__init__("run_cmd")

    def invoke(self, cmd):
        try:
            kvt.execute(cmd.string())
        except kvt.error as e:
            print("run_cmd: %s" % e)
        return 1


RunCmd()
