// INTERIM: services of the expression evaluator and of the ARM disassembly
// driver that the location decoder and "disassemble" use, in the shape of
// their real interfaces, until those land; and the Objective-C method
// search, which no module of this system provides.
#ifndef KVT_SOURCE_SOURCE_INTERIM_H
#define KVT_SOURCE_SOURCE_INTERIM_H

#include "kvt/defs.h"
#include "kvt/format.h"

struct kvtarch;
struct ui_out;

namespace source_interim {
// An address expression at *EXPP: a number or a minimal symbol's name,
// with an optional "+ N"; it ends at the end of the text, at a comma when
// TO_COMMA, or before an "if" clause.  *EXPP moves past it.
CORE_ADDR parse_address(char **expp, int to_comma);
} // namespace source_interim

// The disassembly driver (weak: the ARM support's own replaces it): the
// instructions of [LOW, HIGH) to UIOUT, at most HOW_MANY (negative: all).
void kvt_disassembly(kvtarch *arch, ui_out *uiout, char *file_string, int flags, int how_many,
                     CORE_ADDR low, CORE_ADDR high);

#endif
