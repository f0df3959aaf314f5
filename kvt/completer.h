// Command-line completion.
#ifndef KVT_COMPLETER_H
#define KVT_COMPLETER_H

#include <cstddef>

struct cmd_list_element;

char **complete_line(const char *text, char *line_buffer, int point);
char *readline_line_completion_function(const char *text, int matches);
char *kvt_completion_word_break_characters(void);
char **noop_completer(cmd_list_element *, char *, char *);
char **filename_completer(cmd_list_element *, char *, char *);
char **location_completer(cmd_list_element *, char *, char *);
char **expression_completer(cmd_list_element *, char *, char *);
char **command_completer(cmd_list_element *, char *, char *);
const char *get_kvt_completer_quote_characters(void);
char *skip_quoted_chars(char *str, const char *quotechars, const char *breakchars);
char *skip_quoted(char *str);
// Sorts the N completions of LIST in byte order and frees the repeated
// ones; the distinct ones are moved to the front and their number
// returned.
size_t sort_unique_completions(char **list, size_t n);

#endif
