// Searching the symbol tables by regular expression ("info functions",
// "info variables", "info types", "info sources", "rbreak"), completion of
// symbol and file names, the "multiple-symbols" setting and the C++ name
// helpers the location decoder uses.
#ifndef KVT_SOURCE_SYMSEARCH_H
#define KVT_SOURCE_SYMSEARCH_H

struct type;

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
