// What the next run of the current inferior is given (argument string or
// vector, environment, terminal) and the sharing of the debugger's
// terminal with a program started on it.
#ifndef KVT_TARGET_INFLOW_H
#define KVT_TARGET_INFLOW_H

struct serial;

extern serial *stdin_serial;
void initialize_stdin_serial(void);

// Arguments of the current inferior.
void set_inferior_args(const char *newargs);
void set_inferior_args_vector(int argc, char **argv);
char *get_inferior_args(void);
// The arguments quoted for a POSIX shell and joined by spaces; the caller
// frees the result.
char *construct_inferior_arguments(int argc, char **argv);

void set_inferior_io_terminal(const char *terminal_name);
const char *get_inferior_io_terminal(void);

// 1 when the debugger's standard input is a terminal.
int kvt_has_a_terminal(void);
void terminal_init_inferior(void);
void terminal_init_inferior_with_pgrp(int pgrp);
void terminal_inferior(void);
void terminal_ours(void);
void terminal_ours_for_output(void);
void terminal_save_ours(void);
void child_terminal_info(char *args, int from_tty);
int inferior_process_group(void);

void new_tty_prefork(const char *ttyname);
void new_tty(void);
void new_tty_postfork(void);
void create_tty_session(void);
int kvt_setpgid(void);

void set_sigint_trap(void);
void clear_sigint_trap(void);

#endif
