# Read twice in one session, as a script sourced again: the parameter, the
# function and the command it defines replace their earlier selves, which
# are freed (their texts, names and records), except a function that a
# copy in another variable may still call.
import kvt

try:
    generation = kvt.parameter("pyredef-generation") + 1
except RuntimeError:
    generation = 1


class Generation(kvt.Parameter):
    """The times the script was read."""
    set_doc = "Set the generation."
    show_doc = "Show the generation."

    def __init__(self):
        super().__init__("pyredef-generation", kvt.COMMAND_DATA, kvt.PARAM_ZINTEGER)


class Which(kvt.Function):
    """The generation that made this function."""

    def __init__(self, made):
        super().__init__("pyredef_which")
        self.made = made

    def invoke(self):
        return self.made


class Say(kvt.Command):
    """Prints the generation that made this command."""

    def __init__(self, made):
        super().__init__("pyredef-say", kvt.COMMAND_DATA)
        self.made = made

    def invoke(self, arg, from_tty):
        print("command of generation %d" % self.made)


Generation().value = generation
Which(generation)
Say(generation)
