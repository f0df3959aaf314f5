// Command scripts: sourced files, hooks and user-defined commands.
#ifndef KVT_CLI_CLI_SCRIPT_H
#define KVT_CLI_CLI_SCRIPT_H

#include <cstdio>

#include "kvt/cli/cli-decode.h"

void script_from_file(FILE *stream, const char *file);
void execute_user_command(cmd_list_element *c, char *args);
void execute_cmd_pre_hook(cmd_list_element *cmd);
void execute_cmd_post_hook(cmd_list_element *cmd);
void print_command_trace(const char *cmd);
void reset_command_nest_depth(void);

#endif
