// Execution control until targets, inferiors and run control exist: there is
// no program, no live process and no thread, so the operations that act on
// them have nothing to do.
#include <fcntl.h>
#include <unistd.h>

#include "kvt/arch/kvtarch.h"
#include "kvt/defs.h"
#include "kvt/interim.h"

int readnow_symbol_files;
int write_files;
int epoch_interface;
int baud_rate = -1;
int remote_timeout = 2;

void initialize_targets(void) {}
void initialize_progspace(void) {}
void initialize_inferiors(void) {}
void initialize_stdin_serial(void) {}
void target_terminal_ours(void) {}
int target_has_terminal_ours(void) { return 0; }
void target_log_command(const char *) {}
int have_live_inferiors(void) { return 0; }
void kill_or_detach_inferiors(const char *, int) {}
void pop_all_targets(int) {}
void pop_all_targets_above_exec(void) {}
void clear_thread_stop_actions(void) {}
void bpstat_do_actions(void) {}
int return_child_result_value(void) { return -1; }
void set_inferior_args_vector(int, char **) {}
void set_inferior_io_terminal(const char *) {}
int non_stop_mode(void) { return 0; }
void target_dcache_invalidate(void) {}
void print_inferior_quit_actions(ui_file *) {}
void do_all_continuations(void) {}
void do_all_intermediate_continuations(void) {}
void discard_all_continuations(void) {}
void discard_all_intermediate_continuations(void) {}
void disconnect_tracing(int) {}

int kvt_has_a_terminal(void) { return isatty(0); }

oxl *exec_oxl;
oxl *core_oxl;

// The program becomes the executable and chooses the architecture (byte
// order, OS ABI); sections and symbols come with the executable target.
void exec_file_attach(char *filename, int) {
  if (exec_oxl != nullptr) {
    oxl_close(exec_oxl);
    exec_oxl = nullptr;
  }
  if (filename == nullptr)
    return;
  oxl *abfd = oxl_openr(filename, nullptr);
  if (abfd == nullptr)
    perror_with_name(filename);
  if (!oxl_check_format(abfd, oxl_object)) {
    const char *message = oxl_errmsg(oxl_get_error());
    oxl_close(abfd);
    error(_("\"%s\": not in executable format: %s"), filename, message);
  }
  exec_oxl = abfd;
  set_kvtarch_from_file(abfd);
}

void core_file_command(char *, int) { error(_("KVT can't read core files on this machine.")); }

void attach_command(char *, int) {
  error(_("Don't know how to attach.  Try \"help target\"."));
}
