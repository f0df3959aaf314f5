// Execution control until targets, inferiors and run control exist: there is
// no program, no live process and no thread, so the operations that act on
// them have nothing to do.
#include "kvt/arch/kvtarch.h"
#include "kvt/defs.h"
#include "kvt/interim.h"

int epoch_interface;
int baud_rate = -1;
int remote_timeout = 2;

void clear_thread_stop_actions(void) {}
int return_child_result_value(void) { return -1; }
int non_stop_mode(void) { return 0; }
void do_all_continuations(void) {}
void do_all_intermediate_continuations(void) {}
void discard_all_continuations(void) {}
void discard_all_intermediate_continuations(void) {}
void disconnect_tracing(int) {}

void attach_command(char *, int) {
  error(_("Don't know how to attach.  Try \"help target\"."));
}
