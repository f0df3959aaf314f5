# The labels of the start-up code (crt0.S, assembled with debugging
# information) live in the block of its code: Frame.read_var of each gives
# the label's address, in the object file's address-sized integer type.
import kvt

frame = kvt.selected_frame()
block = kvt.block_for_pc(int(kvt.parse_and_eval("(int) &_start")))
for sym in block:
    try:
        v = frame.read_var(sym)
        print("%s (label %s): %#x, type %s" % (sym.name, sym.addr_class == kvt.SYMBOL_LOC_LABEL,
                                               int(v), v.type))
    except kvt.error as e:
        print("%s: kvt.error: %s" % (sym.name, e))
print("end")
