// The shared command lists and the commands of the command language.
#ifndef KVT_CLI_CLI_CMDS_H
#define KVT_CLI_CLI_CMDS_H

#include "kvt/cli/cli-decode.h"

extern cmd_list_element *cmdlist;
extern cmd_list_element *infolist;
extern cmd_list_element *enablelist;
extern cmd_list_element *disablelist;
extern cmd_list_element *togglelist;
extern cmd_list_element *stoplist;
extern cmd_list_element *deletelist;
extern cmd_list_element *detachlist;
extern cmd_list_element *enablebreaklist;
extern cmd_list_element *setlist;
extern cmd_list_element *unsetlist;
extern cmd_list_element *showlist;
extern cmd_list_element *sethistlist;
extern cmd_list_element *showhistlist;
extern cmd_list_element *unsethistlist;
extern cmd_list_element *maintenancelist;
extern cmd_list_element *maintenanceinfolist;
extern cmd_list_element *maintenanceprintlist;
extern cmd_list_element *maintenance_set_cmdlist;
extern cmd_list_element *maintenance_show_cmdlist;
extern cmd_list_element *setprintlist;
extern cmd_list_element *showprintlist;
extern cmd_list_element *setdebuglist;
extern cmd_list_element *showdebuglist;
extern cmd_list_element *setchecklist;
extern cmd_list_element *showchecklist;

extern int max_user_call_depth;
extern int trace_commands;

void init_cmd_lists(void);
void init_cli_cmds(void);
[[noreturn]] void error_no_arg(const char *why);
int is_complete_command(cmd_list_element *c);
void source_script(char *file, int from_tty);
// Opens SCRIPT_FILE (tilde expanded; from the current directory, then with
// SEARCH_PATH along the source path); 0 with errno set when it cannot.
int find_and_open_script(const char *script_file, int search_path, FILE **streamp,
                         char **full_pathp);
void quit_command(char *args, int from_tty);
void cd_command(char *dir, int from_tty);
// Runs ARG through the user's shell (an interactive shell without one).
void shell_escape(char *arg, int from_tty);
void info_command(char *arg, int from_tty);
void show_command(char *arg, int from_tty);
// While logging, points the five output streams at logging's stream again
// (a switch back to the console made them the standard streams).
void logging_resume_streams(void);

// The serial line's speed ("set remotebaud", -1 for the line's own) and
// the remote protocol's time limit in seconds ("set remotetimeout").
extern int baud_rate;
extern int remote_timeout;

#include "kvt/completer.h"

#endif
