// Executing machine-interface lines: result records, the prompt, the
// common options, timings.
#ifndef KVT_MI_MI_MAIN_H
#define KVT_MI_MI_MAIN_H

#include <sys/time.h>

#include "kvt/defs.h"

struct mi_parsed_command;

struct mi_command_times {
  struct timeval wallclock;
  struct timeval utime;
  struct timeval stime;
};

// The stream of every record.
extern ui_file *raw_stdout;
// The token of the command being executed; null outside a command.
extern char *current_token;
extern mi_parsed_command *current_context;
extern int running_result_record_printed;
extern int mi_proceeded;
extern int do_timings;
extern mi_command_times *current_command_ts;

void mi_execute_command_wrapper(char *cmd);
void mi_execute_command(const char *cmd, int from_tty);
void mi_execute_cli_command(const char *cmd, int args_p, const char *args);
// Runs a CLI command line whose confirmation nobody can answer: it is
// taken as given.
void mi_execute_cli_command_confirmed(const char *cmd);
// Appends ",time={...}" to the record being written when timings are on.
void mi_print_timing_maybe(void);
void mi_load_progress(const char *section_name, unsigned long sent_so_far,
                      unsigned long total_section, unsigned long total_sent,
                      unsigned long grand_total);
// The clock of the progress records' pacing; tests set their own.
extern void (*mi_load_progress_clock)(struct timeval *now);

#endif
