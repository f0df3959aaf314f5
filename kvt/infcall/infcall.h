// Calls of the program's functions from expressions: a dummy frame pushed
// through the architecture, a momentary breakpoint at the return address,
// the program run until it comes back, the returned value read from the
// registers at the stop, and the run-control state restored as if nothing
// had run.  A call that does not come back fails with what state the
// program was left in.
#ifndef KVT_INFCALL_INFCALL_H
#define KVT_INFCALL_INFCALL_H

#include <string>

#include "kvt/format.h"

struct value;
struct type;

value *call_function_by_hand(value *function, int nargs, value **args);
// The code address to call for FUNCTION and, when asked, its return type
// (null when unknown).
CORE_ADDR find_function_addr(value *function, type **retval_type);
// The print name of the function at FUNADDR, else of the minimal symbol
// there, else "at 0x" and the address.
std::string get_function_name(CORE_ADDR funaddr);
// The error of a call (of the program's function or the debugger's own,
// NAME) during which the object files' symbols were freed: what the
// expression holds of them is gone, so its evaluation ends.
[[noreturn]] void symbols_changed_in_call(const char *name);

extern int coerce_float_to_double_p;
extern int unwind_on_signal_p;
extern int unwind_on_terminating_exception_p;

#endif
