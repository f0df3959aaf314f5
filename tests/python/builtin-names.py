# Parameters named after built-in settings replace them: the settings'
# texts are freed, and an alias of a replaced setting ("processor" of
# "architecture", "solib-absolute-prefix" of "sysroot") shows the help of
# the parameter that replaced it; a setting replaced twice, and one whose
# help the debugger rewrote ("verbose"), too.
import kvt


def make(name, doc):
    class P(kvt.Parameter):
        __doc__ = doc
        set_doc = "Set " + name + " from Python."
        show_doc = "Show " + name + " from Python."

        def __init__(self):
            super().__init__(name, kvt.COMMAND_DATA, kvt.PARAM_ZINTEGER)

    return P()


kept = [make("print elements", "Elements, from Python."),
        make("sysroot", "A root, from Python."),
        make("sysroot", "The root again."),
        make("architecture", "An architecture, from Python.")]
kvt.execute("set verbose on")
kept.append(make("verbose", "Verbosity, from Python."))
kvt.execute("set print elements 3")
print(kvt.parameter("print elements"))
for command in ["help set solib-absolute-prefix", "help show solib-absolute-prefix",
                "help set processor", "help set verbose", "show verbose",
                "apropos from Python"]:
    kvt.execute(command)
