// Command scripts: sourced files, hooks, user-defined commands and the
// control commands.
#ifndef KVT_CLI_CLI_SCRIPT_H
#define KVT_CLI_CLI_SCRIPT_H

#include <cstdio>

#include "kvt/cli/cli-decode.h"

// Holds a command script as linked command_line nodes and declares the calls that read, copy,
// print, run and free it. Nodes carry a command_control_type, and the two execute calls answer
// with that same enum, so a caller learns from the result which kind of control applies and not
// just whether the command worked.
enum command_control_type {
  simple_control,
  break_control,
  continue_control,
  while_control,
  if_control,
  commands_control,
  python_control,
  while_stepping_control,
  invalid_control
};

// Commands in sequence are chained through next, while body_list holds body_count separate list
// heads for nested bodies. A walk over a whole script must therefore recurse as well as follow
// next.
struct command_line {
  command_line *next;
  char *line;
  enum command_control_type control_type;
  int body_count;
  command_line **body_list;
};

enum misc_command_type { ok_command, end_command, else_command, nop_command };

command_line *read_command_lines(char *prompt_arg, int from_tty, int parse_commands,
                                 void (*validator)(char *, void *), void *closure);
// Pulls its lines from a callback, so it needs neither a prompt nor from_tty.
command_line *read_command_lines_1(char *(*read_next_line_func)(void), int parse_commands,
                                   void (*validator)(char *, void *), void *closure);
command_line *copy_command_lines(command_line *cmds);
// Takes the address of the head, so the caller's own pointer can be changed.
void free_command_lines(command_line **lptr);
cleanup *make_cleanup_free_command_lines(command_line **arg);
enum command_control_type execute_control_command(command_line *cmd);
enum command_control_type execute_control_command_untraced(command_line *cmd);
// Reads the body of a control command of TYPE from the input.
command_line *get_command_line(enum command_control_type type, char *arg);
void print_command_lines(ui_out *uiout, command_line *cmd, unsigned int depth);

void script_from_file(FILE *stream, const char *file);
void execute_user_command(cmd_list_element *c, char *args);
void execute_cmd_pre_hook(cmd_list_element *cmd);
void execute_cmd_post_hook(cmd_list_element *cmd);
void print_command_trace(const char *cmd);
void reset_command_nest_depth(void);

void if_command(char *arg, int from_tty);
void while_command(char *arg, int from_tty);
void define_command(char *comname, int from_tty);
void document_command(char *comname, int from_tty);
void show_user(char *args, int from_tty);

extern int source_verbose;
extern int in_user_command;

#endif
