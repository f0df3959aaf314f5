// INTERIM: services of the expression evaluator that the location decoder
// and "disassemble" use, in the shape of their real interfaces, until those
// land; and the Objective-C method search, which no module of this system
// provides.
#ifndef KVT_SOURCE_SOURCE_INTERIM_H
#define KVT_SOURCE_SOURCE_INTERIM_H

#include "kvt/defs.h"
#include "kvt/format.h"

struct kvtarch;
struct ui_out;
struct symtab;
struct block;
struct symbol;

namespace source_interim {
// An address expression at *EXPP: a number or a minimal symbol's name,
// with an optional "+ N"; it ends at the end of the text, at a comma when
// TO_COMMA, or before an "if" clause.  *EXPP moves past it.
CORE_ADDR parse_address(char **expp, int to_comma);

// The Objective-C methods and selectors METHOD names: none, as no
// Objective-C support is built.  With SYMS, fills it and returns the text
// after the specification.
char *find_imps(struct symtab *symtab, struct block *block, char *method, struct symbol **syms,
                unsigned int *nsym, unsigned int *ndebug);
} // namespace source_interim

// The expression evaluator's address parsers, the symbolic address printer,
// the "x" command's default address, the type printers and language names
// (weak: the expression module's replace them).
struct value;
struct type;
struct symbol;
struct ui_file;
CORE_ADDR parse_and_eval_address_1(const char **expptr);
value *parse_to_comma_and_eval(const char **expp);
void print_address(kvtarch *arch, CORE_ADDR addr, ui_file *stream);
void set_next_address(kvtarch *arch, CORE_ADDR addr);
void type_print(type *t, const char *varstring, ui_file *stream, int show);
void typedef_print(type *t, symbol *newobj, ui_file *stream);
const char *language_str(enum language lang);

// The breakpoint module's decoding relative to the default breakpoint
// location (weak: the breakpoint module's replaces it); here relative to
// the current source position.
struct symtabs_and_lines decode_line_spec_1(char *string, int funfirstline);

// The breakpoint commands "rbreak" sets its breakpoints with (weak: the
// breakpoint module's replace them).
void start_rbreak_breakpoints(void);
void end_rbreak_breakpoints(void);
void break_command(char *arg, int from_tty);

#endif
