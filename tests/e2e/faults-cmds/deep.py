# Expressions nested far deeper than the host's stack can follow: a chain
# of 100000 "+" (its tree is as deep as the chain is long), in C and in
# Ada, printed, typed, made a variable object, a watchpoint, a tracepoint's
# collection and a breakpoint's condition.  Each is refused with an error
# and the session goes on; chains of a thousand (a hundred in Ada, whose
# names are resolved in time of the square of the depth) still evaluate.
import os

import kvt

long_chain = "global_counter" + "+1" * 100000
short_chain = "global_counter" + "+1" * 1000
script = os.path.join(os.environ["HOME"], "deep.kvt")
with open(script, "w") as f:
    f.write("trace factorial\nactions\ncollect %s\nend\n" % long_chain)
for label, command in (
        ("print", "print " + long_chain), ("print a thousand", "print " + short_chain),
        ("ptype", "ptype " + long_chain),
        ("variable object", 'interpreter-exec mi "-var-create - * %s"' % long_chain),
        ("watch", "watch " + long_chain), ("collect", "source " + script),
        ("Ada", "set language ada"), ("Ada print", "print " + long_chain),
        ("Ada print a hundred", "print global_counter" + "+1" * 100), ("C", "set language auto"),
        ("condition", "break factorial if " + long_chain), ("run", "run"),
        ("delete", "delete"), ("call", "print factorial(3)")):
    try:
        out = kvt.execute(command, to_string=True).strip().replace("\n", " | ")
        print("%s: %s" % (label, out))
    except kvt.error as e:
        print("%s: kvt.error: %s" % (label, str(e).split("\n")[-1]))
