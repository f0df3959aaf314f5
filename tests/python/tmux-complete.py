# A Python command whose completer offers the words that start with the
# word being completed.
import kvt
class PyComp(kvt.Command):
    """Completion from Python."""
    def __init__(self):
        super(PyComp, self).__init__("pycomp", kvt.COMMAND_OBSCURE)
    def invoke(self, arg, from_tty):
        print("pycomp got", arg)
    def complete(self, text, word):
        return [w for w in ("alpha", "alphabet", "beta") if w.startswith(word)]
PyComp()
