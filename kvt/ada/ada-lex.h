// The Ada expression scanner: turns the text at `lexptr` into the tokens
// of the Ada grammar (kvt/ada/ada-exp.y).  At each point every active rule
// is tried, the longest match wins and the earlier rule wins a tie; the
// scanner is case-insensitive.  `lexptr` moves past each token, and the
// rules that end an expression early (a comma or ")" that belongs to the
// caller, the words "if" and "task") leave it where the caller's text
// goes on.
#ifndef KVT_ADA_ADA_LEX_H
#define KVT_ADA_ADA_LEX_H

#include <cstddef>

// Starts a parse: the initial start state, nothing read ahead.
void ada_lexer_init(void);
// The next token kind, its value in ada_exp_lval; 0 at the end.
int ada_exp_lex(void);
// A syntax error of the Ada parser, reported with the unread text.
[[noreturn]] void ada_error(const char *msg);

// The parser's work pool: names, strings and unresolved symbols live in it
// from their parse until the start of the next Ada parse.
void *ada_parse_alloc(size_t size);
char *ada_parse_strdup(const char *text, size_t length);
void ada_reset_parse_space(void);

#endif
