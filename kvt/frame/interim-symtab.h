// INTERIM: the services of languages, source listing, expressions and value
// printing that the frame chain and the stack commands use, until those
// subsystems exist, in the shape of their real interfaces.  The symbol
// store's records and lookups are the real ones.  This file goes when the
// printing modules land.
#ifndef KVT_FRAME_INTERIM_SYMTAB_H
#define KVT_FRAME_INTERIM_SYMTAB_H

#include "kvt/cp/cp-support.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/interim-core.h"

// The value subsystem keeps stand-ins of its own for symbol lookup and
// print options; these names keep the two apart until the real ones land.
// The source listing is real now; the frame code's stand-in records go
// under their own names until they are gone.
#define print_source_lines interim_frame_print_source_lines
#define symtab_to_fullname interim_frame_symtab_to_fullname
#define set_current_source_symtab_and_line interim_frame_set_current_source_symtab_and_line

struct objfile;
struct ui_file;

#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"

#include "kvt/load/overlay.h"
#include "kvt/load/solib.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/symtab/dictionary.h"

// Source listing and breakpoint defaults, until their modules land.
void print_source_lines(symtab *s, int line, int stopline, int flags);
int get_lines_to_list(void);
const char *symtab_to_fullname(symtab *s);
void set_current_source_symtab_and_line(const symtab_and_line *sal);
void set_default_breakpoint(int valid, program_space *pspace, CORE_ADDR addr, symtab *s,
                            int line);

void fprintf_symbol_filtered(ui_file *stream, const char *name, enum language lang,
                             int arg_mode);
// Function names only: the location of each minimal symbol of that name.
symtabs_and_lines decode_line_spec(const char *string, int funfirstline);

// Expressions and printing.
value *parse_and_eval(const char *exp);
void print_variable_and_value(const char *name, symbol *var, frame_record *frame,
                              ui_file *stream, int indent);

#endif
