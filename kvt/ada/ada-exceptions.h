// Ada exception and assertion catchpoints: breakpoints at the start of the
// Ada run time's hooks for a raised exception, an unhandled one and a
// failed assertion, with their own texts when made, listed, reported and
// saved.  The catch commands (kvt/breakpoint) decode their arguments here.
#ifndef KVT_ADA_ADA_EXCEPTIONS_H
#define KVT_ADA_ADA_EXCEPTIONS_H

#include "kvt/symtab/symtab.h"

struct breakpoint;
struct breakpoint_ops;
struct expression;
struct frame_record;

// "catch exception [NAME | unhandled]": the hook's start, the location
// text, the exception name, the condition text and parsed condition (all
// owned by the caller from then on) and the catchpoint's operations.
symtab_and_line ada_decode_exception_location(char *args, char **addr_string,
                                              char **excep_string, char **cond_string,
                                              expression **cond, breakpoint_ops **ops);
// "catch assert": the assertion hook's start, the location text and the
// operations.
symtab_and_line ada_decode_assert_location(char *args, char **addr_string, breakpoint_ops **ops);
// Whether B is an Ada exception or assertion catchpoint.
int ada_exception_catchpoint_p(breakpoint *b);

// Selects the first frame from FRAME outward that is user code rather
// than a run-time unit or a compiler-made clean-up routine; leaves the
// selection when every frame is such a routine.
void ada_find_printable_frame(frame_record *frame);

#endif
