// Searching the symbol tables by regular expression ("info functions",
// "info variables", "info types", "info sources", "rbreak"), completion of
// symbol and file names, the "multiple-symbols" setting and the C++ name
// helpers the location decoder uses.
#ifndef KVT_SOURCE_SYMSEARCH_H
#define KVT_SOURCE_SYMSEARCH_H

#include <vector>

#include "kvt/symtab/symtab.h"

struct type;
struct cmd_list_element;

// One match of a search: a symbol of a symtab's global (0) or static (1)
// block, or a minimal symbol.
struct symbol_search {
  int block;
  struct symtab *symtab;
  struct symbol *symbol;
  struct minimal_symbol *msymbol;
};

// The symbols of class KIND (VARIABLES_DOMAIN, FUNCTIONS_DOMAIN or
// TYPES_DOMAIN) whose names match REGEXP (null: all), in files whose base
// names are among FILES (none: all), sorted by name within each block; then
// minimal symbols that have no debug information.
void search_symbols(const char *regexp, domain_enum kind, int nfiles, char *files[],
                    std::vector<symbol_search> *matches);
// One listed symbol, under a "File" heading when its file differs from LAST.
void print_symbol_info(domain_enum kind, struct symtab *s, struct symbol *sym, int block,
                       const char *last);
void rbreak_command_wrapper(char *regexp, int from_tty);

// Completion candidates: null-ended heap arrays of heap strings.
char **default_make_symbol_completion_list_break_on(char *text, char *word,
                                                    const char *break_on);
char **default_make_symbol_completion_list(char *text, char *word);
char **make_symbol_completion_list(char *text, char *word);
char **make_symbol_completion_list_fn(cmd_list_element *ignore, char *text, char *word);
char **make_file_symbol_completion_list(char *text, char *word, char *srcfile);
char **make_source_files_completion_list(char *text, char *word);

// The values of "multiple-symbols".
extern const char multiple_symbols_ask[];
extern const char multiple_symbols_all[];
extern const char multiple_symbols_cancel[];
const char *multiple_symbols_select_mode(void);

// The operator text after "operator" at the start of P (its end in *END),
// or an empty string when P does not name an operator.
char *operator_chars(char *p, char **end);
// The old-style mangled name of method SIGNATURE_ID of overload set
// METHOD_ID of TYPE: a heap string.
char *kvt_mangle_name(type *t, int method_id, int signature_id);
// "$" and ".", which some compilers put into generated names.
int is_cplus_marker(int c);
// Makes STYLE the current demangling style, as the setting does.
void set_demangling_style(const char *style);

#endif
