// Execution control until targets, inferiors and run control exist: there is
// no program, no live process and no thread, so the operations that act on
// them have nothing to do.
#include <fcntl.h>
#include <unistd.h>

#include "kvt/arch/kvtarch.h"
#include "kvt/defs.h"
#include "kvt/interim.h"

int readnow_symbol_files;
int epoch_interface;
int baud_rate = -1;
int remote_timeout = 2;

void initialize_stdin_serial(void) {}
void clear_thread_stop_actions(void) {}
void bpstat_do_actions(void) {}
int return_child_result_value(void) { return -1; }
void set_inferior_args_vector(int, char **) {}
void set_inferior_io_terminal(const char *) {}
int non_stop_mode(void) { return 0; }
void do_all_continuations(void) {}
void do_all_intermediate_continuations(void) {}
void discard_all_continuations(void) {}
void discard_all_intermediate_continuations(void) {}
void disconnect_tracing(int) {}

int kvt_has_a_terminal(void) { return isatty(0); }

void attach_command(char *, int) {
  error(_("Don't know how to attach.  Try \"help target\"."));
}
