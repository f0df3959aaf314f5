// The C preprocessor's macro expansion, applied to text: every entry point
// takes the function that finds a name's definition in force.
#ifndef KVT_MACRO_MACROEXP_H
#define KVT_MACRO_MACROEXP_H

struct macro_definition;

typedef macro_definition *(macro_lookup_ftype)(const char *name, void *baton);

// The whole text with every macro invocation expanded (a heap string).
char *macro_expand(const char *source, macro_lookup_ftype *lookup_func, void *lookup_baton);
// Always an error: not provided.
char *macro_expand_once(const char *source, macro_lookup_ftype *lookup_func, void *lookup_baton);
// The expansion of the invocation at the start of *LEXPTR, which moves past
// it; null (and *LEXPTR unchanged) when the text does not start with one.
char *macro_expand_next(const char **lexptr, macro_lookup_ftype *lookup_func, void *lookup_baton);

// Character classes of the expander.
int macro_is_whitespace(int c);
int macro_is_identifier_nondigit(int c);
int macro_is_digit(int c);

#endif
