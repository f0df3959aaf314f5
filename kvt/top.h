// The top level: initialisation, command execution, synchronous input,
// history, quitting and the version banner.
#ifndef KVT_TOP_H
#define KVT_TOP_H

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "kvt/cli/cli-decode.h"

#define ISATTY(FP) (isatty(fileno(FP)))

// Whether the line LINE..END is "server " and a command: one that leaves
// the history and the line to repeat as they are.
#define SERVER_COMMAND_LENGTH 7
inline bool is_server_command(const char *line, const char *end) {
  return end - line > SERVER_COMMAND_LENGTH && strncmp(line, "server ", SERVER_COMMAND_LENGTH) == 0;
}

extern char *line;
extern int linesize;
extern FILE *instream;
extern const char *source_file_name;
extern int source_line_number;
extern int history_expansion_p;
extern int write_history_p;
extern int history_size;
extern char *history_filename;
extern int command_editing_p;
extern char *new_async_prompt;
extern const char *async_annotation_suffix;
extern enum auto_boolean interactive_mode;
extern int exec_done_display_p;
extern const char kvtinit[];

void kvt_init(char *argv0);
void execute_command(char *p, int from_tty);
// While positive (a pretty-printer's code runs in the middle of a
// printout, whose frames, blocks and types are in use), execute_command
// refuses commands that run, end or replace the program or read or drop
// its files.
extern int printers_running;
// The same while the scripts of an object file run as it is read (the
// file and the program's other files are being set up around them).
extern int objfile_scripts_running;
// Calls of the program and commands that a pretty-printer's code made,
// under way: what they print (a stop, a frame) is printed without
// printers, which would call or run the command again, without end.
extern int printer_callouts;
struct printer_callout {
  bool counted = printers_running > 0;
  printer_callout() {
    if (counted)
      printer_callouts++;
  }
  ~printer_callout() {
    if (counted)
      printer_callouts--;
  }
  printer_callout(const printer_callout &) = delete;
  printer_callout &operator=(const printer_callout &) = delete;
};
// While one lives, a command runs.  An error that ends the outermost
// command (the one the user, a script line or a front end gave) drops the
// breakpoint commands still due from the stop it left; an error caught
// inside it (an argument of the stop's frame line that cannot be read, a
// nested command's error that a script handles) does not.
class command_scope {
public:
  command_scope();
  ~command_scope();
  command_scope(const command_scope &) = delete;
  command_scope &operator=(const command_scope &) = delete;

private:
  int uncaught_;
};
// What every command does first: values of the last one are freed.
void prepare_execute_command(void);
char *execute_command_to_string(char *p, int from_tty);
// Whether a command's output is being captured by execute_command_to_string.
int command_output_captured(void);
// Expands the history references of the input line in *BUFFER (a block of
// *LENGTH bytes whose text ends at *END), showing the result; the block may
// move.  Returns 0 when the expansion failed.
int expand_input_history(char **buffer, unsigned *length, char **end);
char *command_line_input(const char *prompt_arg, int repeat, const char *annotation_suffix);
void command_loop(void);
void read_command_file(FILE *stream);
char *kvt_readline(const char *prompt_arg);
// One line of STREAM without its newline (and a carriage return before it),
// or none at end of file.
char *read_plain_line(FILE *stream);
// A line of standard input, through STDIN_LINE_READER when an interpreter
// reads standard input itself (the machine interface's, which holds the
// lines that have arrived), else read_plain_line.
extern char *(*stdin_line_reader)(void);
char *read_stdin_line(void);
char *kvt_readline_wrapper(const char *prompt);
void dont_repeat(void);
int quit_confirm(void);
[[noreturn]] void quit_force(char *args, int from_tty);
int input_from_terminal_p(void);
void print_kvt_version(ui_file *stream);
void init_history(void);
char *get_prompt(void);
void set_prompt(const char *s);
void set_verbose(char *args, int from_tty, cmd_list_element *c);
void set_history(char *args, int from_tty);
void show_history(char *args, int from_tty);
void show_commands(char *args, int from_tty);

// How many lines a user-defined command is running; set by the command
// scripts.
extern int user_call_depth;

#endif
