// The text side of line specifications: where the parts of a location end.
// These never look at symbols; the decoder (linespec.h) drives them.
#ifndef KVT_SOURCE_LINESPEC_SCAN_H
#define KVT_SOURCE_LINESPEC_SCAN_H

#include <string>

// The first C outside quotes and at bracket depth 0 ("(" and "<" open,
// ")" and ">" close), or null.
char *find_toplevel_char(char *s, char c);
// "+[" or "-[" with a "]" after it, possibly after a ":" (a file part).
int is_objc_method_format(const char *s);
// The end of a template argument list that starts at P ("<"), just past
// its ">", or null when it has none.
char *find_template_name_end(char *p);
// Past the ")" that closes the list opening at P ("("), or the end of the
// text when it is not closed.
char *find_method_overload_end(char *p);

// Where the first component of *ARGPTR ends (at ":", "::", ".", a blank or
// the end).  A leading quote is skipped (*ARGPTR moves past it);
// *IS_QUOTE_ENCLOSED tells whether it was a double quote.
char *locate_first_half(char **argptr, int *is_quote_enclosed);

// An optional sign and digits up to the end, a blank, a tab or a comma,
// with at least the sign or a digit: the text names a line.
int linespec_is_line_number(const char *p);

// The end of the name starting at START: a dollar name, a quoted word whose
// opening quote is at QUOTE_START (null when not quoted), an Objective-C
// method (the whole rest), or a word up to BREAK_CHARS; followed by its
// template arguments, parenthesised argument list and " const".
char *linespec_name_end(char *start, char *quote_start, int is_objc, const char *break_chars);
// The name from START to END with its enclosing quotes removed.
std::string linespec_name_copy(const char *start, const char *end, int is_quoted);

#endif
