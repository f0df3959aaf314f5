# A printer of struct point that calls the program (factorial(3), which
# starts the frame cache again) and runs the command in `printer_cmd`,
# set from the session.
import kvt

printer_cmd = None


class PointPrinter:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        if printer_cmd is not None:
            kvt.execute(printer_cmd)
        return "point %s" % kvt.parse_and_eval("factorial(3)")


# With `ints` set, ints are printed by it too: then a stop in factorial,
# whose argument the printer prints, stops again in the printer's call.
ints = False


def lookup(val):
    t = val.type.strip_typedefs()
    if (t.code == kvt.TYPE_CODE_STRUCT and t.tag == "point") or (ints and t.code == kvt.TYPE_CODE_INT):
        return PointPrinter(val)
    return None


kvt.pretty_printers.append(lookup)
