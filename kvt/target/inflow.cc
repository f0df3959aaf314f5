// Sharing the debugger's terminal with a program started on it: the
// serial line over standard input, saved terminal modes and process
// groups, and interrupts passed to the program.  The switching operations
// are installed by a target that starts programs on this terminal; the
// remote and simulator targets do their own terminal handling.
#define KVT_MODULE "kvt/inflow"

#include "kvt/target/inflow.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "kvt/cli/cli-cmds.h"
#include "kvt/remote/serial.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"

// Moves the terminal on descriptor 0 between debugger and program by swapping tty modes, file
// flags and the foreground process group. The debugger's settings live in our_terminal_info, each
// program's in a record attached to its inferior, and terminal_is_ours says whose are in force.
// For a program with its own terminal, new_tty_prefork notes the name, the child calls
// create_tty_session and then new_tty, and the parent calls new_tty_postfork.
serial *stdin_serial;

namespace {
struct terminal_info {
  // Null when the program shares the debugger's terminal, in which case modes have to be swapped.
  char *run_terminal;
  serial_ttystate ttystate;
  int process_group;
  int tflags;
};
} // namespace

static terminal_info our_terminal_info;
static const inferior_key *inflow_inferior_data;
// 0 yes, 1 no, 2 not yet checked.
static int kvt_has_a_terminal_flag = 2;
static int terminal_is_ours = 1;
// Set only between new_tty_prefork and new_tty_postfork.
static const char *inferior_thisrun_terminal;
// This and sigquit_ours hold the debugger's handlers while the program has the terminal, and are
// used only without job control.
static void (*sigint_ours)(int);
static void (*sigquit_ours)(int);
static void (*osig)(int);
static int osig_set;

// Must run before the first kvt_has_a_terminal call, which caches a "no" if this is still null.
void initialize_stdin_serial(void) { stdin_serial = serial_fdopen(0); }

static void free_terminal_info(terminal_info *info) {
  if (info == nullptr)
    return;
  xfree(info->run_terminal);
  xfree(info->ttystate);
  xfree(info);
}

// Creates a zeroed record on first use, so callers never get null.
static terminal_info *get_inflow_inferior_data(inferior *inf) {
  auto *info = static_cast<terminal_info *>(inferior_data(inf, inflow_inferior_data));
  if (info == nullptr) {
    info = static_cast<terminal_info *>(xzalloc(sizeof(terminal_info)));
    set_inferior_data(inf, inflow_inferior_data, info);
  }
  return info;
}

static void inflow_inferior_data_cleanup(inferior *, void *arg) {
  free_terminal_info(static_cast<terminal_info *>(arg));
}

// The inferior outlives its process, so the slot is cleared too: the next run starts with a fresh
// record and the later cleanup does not free this one again.
static void inflow_inferior_exit(inferior *inf) {
  free_terminal_info(static_cast<terminal_info *>(inferior_data(inf, inflow_inferior_data)));
  set_inferior_data(inf, inflow_inferior_data, nullptr);
}

// Returns the terminal's foreground group, not the group of the calling process.
static int kvt_getpgrp(void) { return tcgetpgrp(0); }

int kvt_has_a_terminal(void) {
  switch (kvt_has_a_terminal_flag) {
  case 0:
    return 1;
  case 1:
    return 0;
  default:
    our_terminal_info.tflags = fcntl(0, F_GETFL, 0);
    // Assumes no until the tty state has been read. The outcome is cached, so later calls return
    // without touching the terminal.
    kvt_has_a_terminal_flag = 1;
    if (stdin_serial != nullptr) {
      our_terminal_info.ttystate = serial_get_tty_state(stdin_serial);
      if (our_terminal_info.ttystate != nullptr) {
        kvt_has_a_terminal_flag = 0;
        our_terminal_info.process_group = kvt_getpgrp();
      }
    }
    return kvt_has_a_terminal_flag == 0;
  }
}

// Gives a new program the terminal's present modes as its starting ones. Setting terminal_is_ours
// lets the next terminal_inferior do the handover.
void terminal_init_inferior_with_pgrp(int pgrp) {
  if (kvt_has_a_terminal()) {
    terminal_info *tinfo = get_inflow_inferior_data(current_inferior());
    xfree(tinfo->ttystate);
    tinfo->ttystate = serial_get_tty_state(stdin_serial);
    tinfo->process_group = pgrp;
    terminal_is_ours = 1;
  }
}

// Using the pid as the group holds because a child that called kvt_setpgid leads a group numbered
// like itself.
void terminal_init_inferior(void) { terminal_init_inferior_with_pgrp(inferior_ptid.pid); }

void terminal_inferior(void) {
  if (!terminal_is_ours || !kvt_has_a_terminal())
    return;
  inferior *inf = current_inferior();
  terminal_info *tinfo = get_inflow_inferior_data(inf);
  // A program on its own terminal needs no swap, yet terminal_is_ours is still cleared below.
  if (tinfo->ttystate != nullptr && tinfo->run_terminal == nullptr) {
    int result = fcntl(0, F_SETFL, tinfo->tflags);
    result = fcntl(0, F_SETFL, tinfo->tflags);
    if (result < 0)
      fprintf_unfiltered(kvt_stderr, "[%s failed in terminal_inferior: %s]\n", "fcntl F_SETFL",
                         safe_strerror(errno));
    result = serial_set_tty_state(stdin_serial, tinfo->ttystate);
    if (result < 0)
      fprintf_unfiltered(kvt_stderr, "[%s failed in terminal_inferior: %s]\n",
                         "setting tty state", safe_strerror(errno));
    // Without job control both share the foreground group, so the debugger ignores keyboard
    // interrupts meant for the program.
    if (!job_control) {
      sigint_ours = signal(SIGINT, SIG_IGN);
      sigquit_ours = signal(SIGQUIT, SIG_IGN);
    } else {
      result = tcsetpgrp(0, tinfo->process_group);
      if (!inf->attached && result < 0)
        fprintf_unfiltered(kvt_stderr, "[%s failed in terminal_inferior: %s]\n", "tcsetpgrp",
                           safe_strerror(errno));
    }
  }
  terminal_is_ours = 0;
}

static void terminal_ours_1(void) {
  if (terminal_is_ours)
    return;
  terminal_is_ours = 1;
  inferior *inf = current_inferior();
  terminal_info *tinfo = get_inflow_inferior_data(inf);
  if (tinfo->run_terminal != nullptr || !kvt_has_a_terminal())
    return;
  void (*osigttou)(int) = SIG_DFL;
  // The debugger is in a background group at this point, and changing the terminal from there
  // would stop it with SIGTTOU.
  if (job_control)
    osigttou = signal(SIGTTOU, SIG_IGN);
  xfree(tinfo->ttystate);
  tinfo->ttystate = serial_get_tty_state(stdin_serial);
  // The program may have put another group in the foreground, as a shell does; remembering it lets
  // terminal_inferior give the terminal back to that group.
  if (!inf->attached)
    tinfo->process_group = tcgetpgrp(0);
  serial_noflush_set_tty_state(stdin_serial, our_terminal_info.ttystate, tinfo->ttystate);
  if (job_control) {
    // Has to come before SIGTTOU is restored, as the debugger is still in the background until
    // this call.
    tcsetpgrp(0, our_terminal_info.process_group);
    signal(SIGTTOU, osigttou);
  } else {
    signal(SIGINT, sigint_ours);
    signal(SIGQUIT, sigquit_ours);
  }
  // File status flags belong to the open file, which both sides share, so a program setting
  // O_NONBLOCK would affect the debugger too.
  tinfo->tflags = fcntl(0, F_GETFL, 0);
  fcntl(0, F_SETFL, our_terminal_info.tflags);
  fcntl(0, F_SETFL, our_terminal_info.tflags);
}

void terminal_ours(void) { terminal_ours_1(); }
void terminal_ours_for_output(void) { terminal_ours_1(); }

// Call it while the debugger holds the terminal, or the program's modes are recorded as the
// debugger's.
void terminal_save_ours(void) {
  if (kvt_has_a_terminal()) {
    xfree(our_terminal_info.ttystate);
    our_terminal_info.ttystate = serial_get_tty_state(stdin_serial);
  }
}

void child_terminal_info(char *, int) {
  if (!kvt_has_a_terminal()) {
    printf_filtered(_("This KVT does not control a terminal.\n"));
    return;
  }
  if (ptid_equal(inferior_ptid, null_ptid))
    return;
  terminal_info *tinfo = get_inflow_inferior_data(current_inferior());
  printf_filtered(_("Inferior's terminal status (currently saved by KVT):\n"));
  int flags = tinfo->tflags;
  printf_filtered("File descriptor flags = ");
  switch (flags & O_ACCMODE) {
  case O_RDONLY:
    printf_filtered("O_RDONLY");
    break;
  case O_WRONLY:
    printf_filtered("O_WRONLY");
    break;
  case O_RDWR:
    printf_filtered("O_RDWR");
    break;
  }
  // Each flag is cleared once printed, so whatever remains is shown in hex. Read-write with
  // O_APPEND gives "O_RDWR | O_APPEND".
  flags &= ~O_ACCMODE;
  if (flags & O_NONBLOCK)
    printf_filtered(" | O_NONBLOCK");
  flags &= ~O_NONBLOCK;
  if (flags & O_APPEND)
    printf_filtered(" | O_APPEND");
  flags &= ~O_APPEND;
  if (flags)
    printf_filtered(" | 0x%x", flags);
  printf_filtered("\n");
  printf_filtered("Process group = %d\n", tinfo->process_group);
  serial_print_tty_state(stdin_serial, tinfo->ttystate, kvt_stdout);
}

int inferior_process_group(void) { return get_inflow_inferior_data(current_inferior())->process_group; }

// Keeps the pointer, so the string must stay valid until new_tty_postfork has copied it.
void new_tty_prefork(const char *ttyname) { inferior_thisrun_terminal = ttyname; }

// In the new process: the chosen terminal becomes its controlling one and
// its standard streams.
void new_tty(void) {
  if (inferior_thisrun_terminal == nullptr)
    return;
  int tty = open("/dev/tty", O_RDWR);
  if (tty > 0) {
    void (*osigttou)(int) = signal(SIGTTOU, SIG_IGN);
    ioctl(tty, TIOCNOTTY, 0);
    close(tty);
    signal(SIGTTOU, osigttou);
  }
  // O_NOCTTY keeps the open from acquiring a controlling terminal; TIOCSCTTY does that explicitly
  // below.
  tty = open(inferior_thisrun_terminal, O_RDWR | O_NOCTTY);
  if (tty == -1) {
    print_sys_errmsg(inferior_thisrun_terminal, errno);
    // Leaves with _exit so the child does not run the debugger's exit handlers or flush its copied
    // buffers.
    _exit(1);
  }
  if (tty != 0) {
    // dup returns the lowest free descriptor, so closing 0 just before makes the copy land there.
    // With tty 5, the three steps fill 0, 1 and 2 in turn, and 5 is closed at the end.
    close(0);
    if (dup(tty) < 0) {
      print_sys_errmsg("dup'ing tty into fd 0", errno);
      _exit(1);
    }
  }
  if (tty != 1) {
    close(1);
    if (dup(tty) < 0) {
      print_sys_errmsg("dup'ing tty into fd 1", errno);
      _exit(1);
    }
  }
  if (tty != 2) {
    close(2);
    if (dup(tty) < 0) {
      print_sys_errmsg("dup'ing tty into fd 2", errno);
      _exit(1);
    }
  }
  if (ioctl(0, TIOCSCTTY, 0) == -1)
    warning(_("KVT: Failed to set controlling terminal: %s"), safe_strerror(errno));
  if (tty > 2)
    close(tty);
}

// Runs in the debugger. Clearing the pending name makes the next run share the debugger's terminal
// unless a new one is chosen.
void new_tty_postfork(void) {
  terminal_info *tinfo = get_inflow_inferior_data(current_inferior());
  xfree(tinfo->run_terminal);
  tinfo->run_terminal = inferior_thisrun_terminal != nullptr ? xstrdup(inferior_thisrun_terminal) : nullptr;
  inferior_thisrun_terminal = nullptr;
}

// setsid fails for a process that already leads a group, so kvt_setpgid must not have run first in
// the child.
void create_tty_session(void) {
  if (!job_control || inferior_thisrun_terminal == nullptr)
    return;
  if (setsid() == -1)
    warning(_("Failed to create new terminal session: setsid: %s"), safe_strerror(errno));
}

int kvt_setpgid(void) {
  if (!job_control)
    return 0;
  return setpgid(0, 0);
}

static void pass_signal(int) { kill(inferior_ptid.pid, SIGINT); }

// Only a process the debugger started on this host may be sent the
// interrupt: the simulator's and stubs' process numbers are not host
// processes.  Such a process comes from the kind that can run programs on
// the host; without one, nothing is trapped.
void set_sigint_trap(void) {
  if (find_run_target() == nullptr || ptid_equal(inferior_ptid, null_ptid))
    return;
  inferior *inf = current_inferior();
  terminal_info *tinfo = get_inflow_inferior_data(inf);
  // An interrupt typed at the debugger's terminal does not reach an attached program or one on
  // another terminal, so the debugger passes it on. For example, a program started on the shared
  // terminal gets no trap.
  if (inf->attached || tinfo->run_terminal != nullptr) {
    osig = signal(SIGINT, pass_signal);
    osig_set = 1;
  } else
    osig_set = 0;
}

// Without a trap in place this does nothing, so it can be called after every wait and a stale
// handler is never reinstalled.
void clear_sigint_trap(void) {
  if (osig_set) {
    signal(SIGINT, osig);
    osig_set = 0;
  }
}

static void term_info(char *arg, int from_tty) { current_target.to_terminal_info(arg, from_tty); }

void _initialize_inflow(void) {
  add_info("terminal", term_info, _("Print inferior's saved terminal status."));
  // Must happen before the first inferior is created, or that inferior has no slot for this key.
  inflow_inferior_data = register_inferior_data_with_cleanup(inflow_inferior_data_cleanup);
  observer_attach_inferior_exit(inflow_inferior_exit);
}
