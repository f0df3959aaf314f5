// Objective-C: method symbols and specifications, the method search for
// locations, the listings of classes and selectors, and the calls into the
// debugged program's run time.
#ifndef KVT_LANG_OBJC_LANG_H
#define KVT_LANG_OBJC_LANG_H

#include "kvt/format.h"
#include "kvt/lang/language.h"

struct block;
struct frame_record;
struct kvtarch;
struct symbol;
struct symtab;
struct ui_file;
struct type;
struct value;
struct value_print_options;

// The expression parser and its error routine (objc-exp.y).
int objc_parse(void);
void objc_error(const char *msg);

// "-[Class selector]" or "+[Class(Category) selector]" for the symbol NAME
// ("_i_Class__sel_", "_c_Class_Cat_sel"), newly allocated; null when NAME
// is no Objective-C method symbol.
char *objc_demangle(const char *name, int options);

// Parse a method name (such as -[Class sel:]) or a bare selector in place
// (the text is changed); the position after it, or null when the text has no such form.
// KIND is '+', '-' or 0.
char *parse_method(char *method, char *kind, char **klass, char **category, char **selector);
char *parse_selector(char *method, char **selector);

// Compares A and B up to the first NUL, blank or ']' in either.
int specialcmp(const char *a, const char *b);

// The methods (and the symbol of a bare selector) that METHOD names, for
// the location parser: the counts, and with SYMS (of *NSYM + 1 entries) the
// symbols, debuggable ones first.  Returns the text after the
// method name, METHOD itself when nothing matched, or null when METHOD
// is neither a method name nor a selector.
char *find_imps(symtab *file_symtab, block *blk, char *method, symbol **syms,
                unsigned int *nsym, unsigned int *ndebug);

// What the running program's run time answers: a class's address, a
// selector's value (0 without a running program or a way to ask), and a
// new string object holding LEN bytes (null without a running program).
CORE_ADDR lookup_objc_class(kvtarch *arch, const char *classname);
CORE_ADDR lookup_child_selector(kvtarch *arch, const char *selname);
value *value_nsstring(kvtarch *arch, const char *ptr, int len);

// The struct type NAME in the struct domain; null with NOERR, else an
// error, when there is none.
symbol *lookup_struct_typedef(const char *name, const block *blk, int noerr);

// The implementation of the selector SEL found from the class at CLS up
// through its superclasses in the program's run-time records, 0 when
// there is none.  The walk ends at a class seen before, a class's table
// is read to 1024 method lists, and a list of more than 65535 methods is
// damage that ends the search with none; unreadable records raise the
// memory error.
CORE_ADDR find_implementation_from_class(kvtarch *arch, CORE_ADDR cls, CORE_ADDR sel);

// Whether PC lies in one of the run time's message-send functions and
// where the method it sends to starts (*NEW_PC, 0 when unknown): 0 when
// PC is in none, in one that sends nowhere, or the method was found; 1
// when finding it failed.
int find_objc_msgcall(CORE_ADDR pc, CORE_ADDR *new_pc);
// Where stepping into a call at STOP_PC should go on: past the run time's
// send to the method, or past the architecture's trampolines; 0 for
// neither.
CORE_ADDR objc_skip_trampoline(frame_record *frame, CORE_ADDR stop_pc);

void objc_printchar(int c, type *t, ui_file *stream);
la_printstr_ftype objc_printstr;

#endif
