// Parsing one machine-interface input line: token, command or CLI line,
// the common options and the argument vector.
#ifndef KVT_MI_MI_PARSE_H
#define KVT_MI_MI_PARSE_H

#include <string>

#include "kvt/defs.h"

struct mi_cmd;
struct mi_command_times;

enum mi_command_type { MI_COMMAND, CLI_COMMAND };

struct mi_parsed_command {
  enum mi_command_type op = MI_COMMAND;
  char *command = nullptr;
  std::string token;
  const mi_cmd *cmd = nullptr;
  mi_command_times *cmd_start = nullptr;
  char *args = nullptr;
  char **argv = nullptr;
  int argc = 0;
  int all = 0;
  int thread_group = -1;
  int thread = -1;
  int frame = -1;
};

// Parses LINE.  Returns nothing when the line was rejected and its error
// record already written to the record stream (an unknown command,
// arguments that cannot be split).  An error in the common options is
// thrown; *TOKEN (when given) holds the line's token by then.
mi_parsed_command *mi_parse(const char *line, std::string *token = nullptr);
void mi_parse_free(mi_parsed_command *cmd);

// The value of one escape sequence, the cursor just after the backslash:
// 0 at the end of the text (cursor not moved), -2 for an escaped newline.
int mi_parse_escape(const char **string_ptr);

// Splits TEXT into arguments: blank-separated words and double-quoted
// strings with C escapes.  Returns false when a quoted argument is broken.
bool mi_split_args(const char *text, char ***argv, int *argc);
void mi_free_argv(char **argv);

// A number argument read as atoi reads it, but one past an int stands at
// the nearer end of the int range instead of wrapping round to some other
// number (4294967297 is not 1): a count then means as many as there are,
// a number names nothing.
int mi_atoi(const char *text);

#endif
