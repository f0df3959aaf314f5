// Helpers of the shell shared by several modules.
#ifndef KVT_UTILS_H
#define KVT_UTILS_H

#include "kvt/defs.h"

// Escapes of strings typed by the user (backslash already consumed):
// returns the character, 0 for the end of the text, -1 for an escaped
// newline.
struct kvtarch;
// The character a backslash escape names, in the target character set of
// ARCH; -2 for a line continuation.
int parse_escape(kvtarch *arch, char **string_ptr);
// Prints a text with non-printing characters and QUOTER escaped.
void fputstr_filtered(const char *str, int quoter, ui_file *stream);

extern int display_time;
extern int display_space;

struct internal_problem;
extern internal_problem internal_error_problem;
extern internal_problem internal_warning_problem;

void set_screen_size(void);
void set_width(void);

// True when the current thread has used most of its stack: a recursion
// that follows what the user wrote (user commands, nested expressions)
// ends in an error before the host's stack does.
bool host_stack_nearly_exhausted(void);

#endif
