// The "sim" target: the program runs on the ARM simulator linked into the
// debugger.  The simulator runs only inside kvtsim_wait; every other
// operation reads or changes its state in place.
#define KVT_MODULE "kvt/remote-sim"

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <string>

#include <readline/tilde.h>

#include "kvt/arch/arch-utils.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/event-loop.h"
#include "kvt/event-top.h"
#include "kvt/infrun/infrun-internal.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inflow.h"
#include "kvt/remote/remote.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/value/value.h"
#include "kvt/utils.h"
#include "oxl/oxl.h"
#include "libmerrow/libmerrow.h"
#include "sim/common/callback.h"
#include "sim/common/sim_iface.h"

namespace {

target_ops kvtsim_ops;

struct sim_inferior_data {
  int program_loaded;
  SIM_DESC kvtsim_desc;
  ptid_t remote_sim_ptid;
  enum target_signal resume_siggnal;
  int resume_step;
  // A range step: steps go on while the pc stays in [range_start,
  // range_end) and off range_stops; range_prev_pc gets the pc the last one
  // began at.
  CORE_ADDR range_start;
  CORE_ADDR range_end;
  const std::vector<CORE_ADDR> *range_stops;
  CORE_ADDR *range_prev_pc;
  kvtarch *range_arch;
};

const inferior_key *sim_inferior_data_key;
int next_pid;
char **sim_argv;
host_callback kvt_callback;
int callbacks_initialized;
int kvtsim_is_open;
struct sigaction prev_sigint;
struct sigaction prev_sigterm;
struct sigaction prev_sighup;
// A stop the simulator refused while it ran; raised once it returns.
volatile sig_atomic_t stop_refused;
// A termination request (SIGTERM or a hangup) that arrived while the
// simulator ran: the session ends once the simulator has stopped.
volatile sig_atomic_t term_pending;
// An interrupt while the simulator was asked to run: one that came before
// the simulator began (which clears its own stop request) still stops.
volatile sig_atomic_t interrupted;

constexpr int INITIAL_PID = 42000;
constexpr int MAX_REGISTER_SIZE = 64;

void dump_mem(const unsigned char *buf, int len) {
  if (len > 8)
    return;
  fputs_unfiltered("\t", kvt_stdlog);
  // Words are taken from the buffer as 32-bit values: never a host word
  // that would read past an 8-byte buffer.
  if (len == 8 || len == 4) {
    uint32_t w[2] = {0, 0};
    std::memcpy(w, buf, static_cast<size_t>(len));
    fprintf_unfiltered(kvt_stdlog, "0x%08x", w[0]);
    if (len == 8)
      fprintf_unfiltered(kvt_stdlog, " 0x%08x", w[1]);
  } else {
    for (int i = 0; i < len; i++)
      fprintf_unfiltered(kvt_stdlog, "0x%x ", buf[i]);
  }
  fputs_unfiltered("\n", kvt_stdlog);
}

SIM_DESC open_instance(void) {
  return sim_open(SIM_OPEN_DEBUG, &kvt_callback, exec_oxl, sim_argv);
}

void check_for_duplicate_sim_descriptor(inferior *inf, SIM_DESC desc) {
  for (inferior *other = inferior_list; other != nullptr; other = other->next) {
    if (other == inf)
      continue;
    auto *d = static_cast<sim_inferior_data *>(inferior_data(other, sim_inferior_data_key));
    if (d != nullptr && d->kvtsim_desc == desc)
      error(_("Inferior %d and inferior %d would have identical simulator state.\n"
              "(This simulator does not support the running of more than one inferior.)"),
            inf->num, other->num);
  }
}

sim_inferior_data *get_sim_inferior_data(inferior *inf, int sim_instance_needed) {
  auto *d = static_cast<sim_inferior_data *>(inferior_data(inf, sim_inferior_data_key));
  SIM_DESC desc = nullptr;
  if (sim_instance_needed && (d == nullptr || d->kvtsim_desc == nullptr)) {
    desc = open_instance();
    if (desc == nullptr)
      error(_("Unable to create simulator instance for inferior %d."), inf->num);
    check_for_duplicate_sim_descriptor(inf, desc);
  }
  if (d == nullptr) {
    d = new sim_inferior_data();
    set_inferior_data(inf, sim_inferior_data_key, d);
    d->remote_sim_ptid = ptid_build(next_pid, 0, next_pid);
    next_pid++;
    d->program_loaded = 0;
    d->kvtsim_desc = desc;
    d->resume_siggnal = TARGET_SIGNAL_0;
    d->resume_step = 0;
    d->range_start = d->range_end = 0;
    d->range_stops = nullptr;
    d->range_prev_pc = nullptr;
    d->range_arch = nullptr;
  } else if (desc != nullptr) {
    d->kvtsim_desc = desc;
  }
  return d;
}

sim_inferior_data *get_sim_inferior_data_by_ptid(ptid_t ptid, int sim_instance_needed) {
  int pid = ptid_get_pid(ptid);
  if (pid <= 0)
    return nullptr;
  inferior *inf = find_inferior_pid(pid);
  return inf != nullptr ? get_sim_inferior_data(inf, sim_instance_needed) : nullptr;
}

void sim_inferior_data_cleanup(inferior *, void *data) {
  auto *d = static_cast<sim_inferior_data *>(data);
  if (d == nullptr)
    return;
  if (d->kvtsim_desc != nullptr)
    sim_close(d->kvtsim_desc, 0);
  delete d;
}

// ---- Host callbacks ----

int kvt_os_write_stdout(host_callback *, const char *buf, int len) {
  ui_file_write(kvt_stdtarg, buf, len);
  return len;
}

void kvt_os_flush_stdout(host_callback *) { kvt_flush(kvt_stdtarg); }

int kvt_os_write_stderr(host_callback *, const char *buf, int len) {
  for (int i = 0; i < len; i++) {
    char b[2] = {buf[i], 0};
    fputs_unfiltered(b, kvt_stdtargerr);
  }
  return len;
}

void kvt_os_flush_stderr(host_callback *) { kvt_flush(kvt_stdtargerr); }

void kvt_os_printf_filtered(host_callback *, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf_filtered(kvt_stdout, format, args);
  va_end(args);
}

void kvt_os_vprintf_filtered(host_callback *, const char *format, va_list ap) {
  vfprintf_filtered(kvt_stdout, format, ap);
}

void kvt_os_evprintf_filtered(host_callback *, const char *format, va_list ap) {
  vfprintf_filtered(kvt_stderr, format, ap);
}

[[noreturn]] void kvt_os_error(host_callback *, const char *format, ...) {
  va_list args;
  va_start(args, format);
  verror(format, args);
}

int kvt_os_poll_quit(host_callback *) {
  if (deprecated_ui_loop_hook != nullptr)
    deprecated_ui_loop_hook(0);
  if (quit_flag) {
    quit_flag = 0;
    return 1;
  }
  return immediate_quit != 0;
}

// The callbacks read stdin through the host's descriptor 0, which is the
// debugger's standard input.
void init_callbacks(void) {
  if (callbacks_initialized)
    return;
  kvt_callback = default_callback;
  kvt_callback.init(&kvt_callback);
  kvt_callback.write_stdout = kvt_os_write_stdout;
  kvt_callback.flush_stdout = kvt_os_flush_stdout;
  kvt_callback.write_stderr = kvt_os_write_stderr;
  kvt_callback.flush_stderr = kvt_os_flush_stderr;
  kvt_callback.printf_filtered = kvt_os_printf_filtered;
  kvt_callback.vprintf_filtered = kvt_os_vprintf_filtered;
  kvt_callback.evprintf_filtered = kvt_os_evprintf_filtered;
  kvt_callback.error = kvt_os_error;
  kvt_callback.poll_quit = kvt_os_poll_quit;
  kvt_callback.check_word = HOST_CALLBACK_MAGIC;
  callbacks_initialized = 1;
}

void end_callbacks(void) {
  if (callbacks_initialized) {
    kvt_callback.shutdown(&kvt_callback);
    callbacks_initialized = 0;
  }
}

// ---- Opening and closing ----

void kvtsim_open(char *args, int from_tty) {
  if (remote_debug)
    fprintf_unfiltered(kvt_stdlog, "kvtsim_open: args \"%s\"\n", args ? args : "(null)");
  if (kvtsim_is_open)
    unpush_target(&kvtsim_ops);

  std::string arg_buf = "kvtsim";
  if (selected_byte_order() != OXL_ENDIAN_UNKNOWN)
    arg_buf += selected_byte_order() == OXL_ENDIAN_BIG ? " -E big" : " -E little";
  if (const char *arch = selected_architecture_name())
    arg_buf += std::string(" --architecture=") + arch;
  if (args != nullptr) {
    arg_buf += " ";
    arg_buf += args;
  }
  char **argv = kvt_buildargv(arg_buf.c_str());

  init_callbacks();
  freeargv(sim_argv);
  sim_argv = argv;
  SIM_DESC desc = open_instance();
  if (desc == nullptr) {
    freeargv(sim_argv);
    sim_argv = nullptr;
    error(_("unable to create simulator instance"));
  }

  next_pid = INITIAL_PID;
  sim_inferior_data *d = get_sim_inferior_data(current_inferior(), 0);
  d->kvtsim_desc = desc;
  push_target(&kvtsim_ops);
  // Open before saying so: the message may be cut short by a quit.
  inferior_ptid = null_ptid;
  kvtsim_is_open = 1;
  printf_filtered("Connected to the simulator.\n");
  (void)from_tty;
}

void kvtsim_close_inferior(inferior *inf) {
  auto *d = static_cast<sim_inferior_data *>(inferior_data(inf, sim_inferior_data_key));
  if (d == nullptr)
    return;
  ptid_t ptid = d->remote_sim_ptid;
  sim_inferior_data_cleanup(inf, d);
  set_inferior_data(inf, sim_inferior_data_key, nullptr);
  if (ptid_get_pid(ptid) > 0 && find_inferior_pid(ptid_get_pid(ptid)) != nullptr &&
      in_thread_list(ptid)) {
    switch_to_thread(ptid);
    generic_mourn_inferior();
  }
}

void kvtsim_close(int quitting) {
  if (remote_debug)
    fprintf_unfiltered(kvt_stdlog, "kvtsim_close: quitting %d\n", quitting);
  for (inferior *inf = inferior_list; inf != nullptr;) {
    inferior *next = inf->next;
    kvtsim_close_inferior(inf);
    inf = next;
  }
  freeargv(sim_argv);
  sim_argv = nullptr;
  end_callbacks();
  kvtsim_is_open = 0;
}

void kvtsim_detach(target_ops *ops, char *args, int from_tty) {
  if (remote_debug)
    fprintf_unfiltered(kvt_stdlog, "kvtsim_detach: args \"%s\"\n", args ? args : "(null)");
  unpush_target(ops);
  if (from_tty)
    printf_filtered("Ending simulator %s debugging\n", current_target.to_shortname);
}

// ---- Loading and starting ----

void kvtsim_load(char *args, int from_tty) {
  sim_inferior_data *d = get_sim_inferior_data(current_inferior(), 1);
  if (args == nullptr)
    error_no_arg(_("program to load"));
  char **argv = kvt_buildargv(args);
  cleanup *old = make_cleanup_freeargv(argv);
  char *prog = tilde_expand(argv[0]);
  make_cleanup(xfree, prog);
  if (argv[1] != nullptr)
    error(_("KVT sim does not yet support a load offset."));
  if (remote_debug)
    fprintf_unfiltered(kvt_stdlog, "kvtsim_load: prog \"%s\"\n", prog);
  if (sim_load(d->kvtsim_desc, prog, nullptr, from_tty) == SIM_RC_FAIL)
    error(_("unable to load program"));
  d->program_loaded = 1;
  do_cleanups(old);
}

void kvtsim_kill(target_ops *);

void kvtsim_create_inferior(target_ops *, char *exec_file, char *args, char **env, int) {
  sim_inferior_data *d = get_sim_inferior_data(current_inferior(), 1);
  if (exec_file == nullptr || exec_oxl == nullptr)
    warning(_("No executable file specified."));
  if (!d->program_loaded)
    warning(_("No program loaded."));
  if (remote_debug)
    fprintf_unfiltered(kvt_stdlog, "kvtsim_create_inferior: exec_file \"%s\", args \"%s\"\n",
                       exec_file ? exec_file : "(NULL)", args ? args : "");

  if (ptid_equal(inferior_ptid, d->remote_sim_ptid))
    kvtsim_kill(&kvtsim_ops);
  remove_breakpoints();
  init_wait_for_inferior();

  char **argv = nullptr;
  if (exec_file != nullptr) {
    std::string line = std::string(exec_file) + " " + (args ? args : "");
    argv = kvt_buildargv(line.c_str());
  }
  cleanup *old = make_cleanup_freeargv(argv);
  sim_create_inferior(d->kvtsim_desc, exec_oxl, argv, env);
  do_cleanups(old);

  inferior_ptid = d->remote_sim_ptid;
  inferior_appeared(current_inferior(), ptid_get_pid(inferior_ptid));
  add_thread_silent(inferior_ptid);
  insert_breakpoints();
  clear_proceed_status();
}

// ---- Running ----

void kvtsim_resume(target_ops *, ptid_t ptid, int step, enum target_signal siggnal) {
  auto resume_one = [&](inferior *inf) {
    auto *d = static_cast<sim_inferior_data *>(inferior_data(inf, sim_inferior_data_key));
    if (d == nullptr)
      return false;
    d->resume_siggnal = siggnal;
    d->resume_step = step;
    if (remote_debug)
      fprintf_unfiltered(kvt_stdlog, "kvtsim_resume: pid %d, step %d, signal %d\n", inf->pid,
                         step, static_cast<int>(siggnal));
    return true;
  };
  if (ptid_equal(ptid, minus_one_ptid)) {
    for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
      resume_one(inf);
    return;
  }
  inferior *inf = ptid_get_pid(ptid) > 0 ? find_inferior_pid(ptid_get_pid(ptid)) : nullptr;
  if (inf == nullptr || !resume_one(inf))
    error(_("The program is not being run."));
}

void kvtsim_resume_range(target_ops *ops, ptid_t ptid, CORE_ADDR start, CORE_ADDR end,
                         const std::vector<CORE_ADDR> *stops, CORE_ADDR *prev_pc) {
  kvtsim_resume(ops, ptid, 1, TARGET_SIGNAL_0);
  // The log shows each step on its own.
  if (remote_debug)
    return;
  // The one thread there is steps; the wait takes it as the current one.
  sim_inferior_data *d = get_sim_inferior_data(current_inferior(), 0);
  d->range_start = start;
  d->range_end = end;
  d->range_stops = stops;
  d->range_prev_pc = prev_pc;
  d->range_arch = get_regcache_arch(get_thread_regcache(inferior_ptid));
}

// The simulator's R15 of a 26-bit mode holds the status beside the pc,
// and not always the current status (a branch writes the pc alone, a
// store of the status register folds it in): the pc register is the pc
// only, however and whenever it is read, and the status is the status
// register's.
constexpr ULONGEST pc26_bits = 0x03fffffc;

bool sim_in_26bit_mode(SIM_DESC desc, kvtarch *arch) {
  unsigned char buf[4] = {};
  sim_fetch_register(desc, SIM_REG_CPSR, buf, sizeof buf);
  return (extract_unsigned_integer(buf, sizeof buf, kvtarch_byte_order(arch)) & 0x1f) < 4;
}

// Register REGNUM (the debugger's number) as the simulator holds it, into
// BUF of its SIZE; the simulator's answer.
int fetch_sim_register(SIM_DESC desc, kvtarch *arch, int regno, unsigned char *buf, int size) {
  int sim_regno = kvtarch_register_sim_regno(arch, regno);
  int nr_bytes = sim_fetch_register(desc, sim_regno, buf, size);
  if (sim_regno == 15 && sim_in_26bit_mode(desc, arch)) {
    int order = kvtarch_byte_order(arch);
    store_unsigned_integer(buf, size, order, extract_unsigned_integer(buf, size, order) & pc26_bits);
  }
  return nr_bytes;
}

// The pc as run control reads it from the register cache.
CORE_ADDR sim_pc(SIM_DESC desc, kvtarch *arch) {
  int regno = kvtarch_pc_regnum(arch);
  int size = register_size(arch, regno);
  unsigned char buf[MAX_REGISTER_SIZE] = {};
  fetch_sim_register(desc, arch, regno, buf, size);
  return kvtarch_addr_bits_remove(arch, extract_unsigned_integer(buf, size, kvtarch_byte_order(arch)));
}

// A range step is single steps, each one as the simulator does it for a
// plain step, with no return to run control in between: it ends at the
// first step that stops the program in any other way (an exit, a signal,
// the program's own breakpoint, an interrupt), or leaves the range.
void run_range(sim_inferior_data *d) {
  kvtarch *arch = d->range_arch;
  CORE_ADDR pc = sim_pc(d->kvtsim_desc, arch);
  for (;;) {
    *d->range_prev_pc = pc;
    sim_resume(d->kvtsim_desc, 1, static_cast<int>(TARGET_SIGNAL_0));
    if (interrupted || stop_refused || term_pending ||
        sim_stopped_at_program_breakpoint(d->kvtsim_desc))
      return;
    enum sim_stop reason = sim_running;
    int sigrc = 0;
    sim_stop_reason(d->kvtsim_desc, &reason, &sigrc);
    if (reason != sim_stopped || sigrc != TARGET_SIGNAL_TRAP)
      return;
    pc = sim_pc(d->kvtsim_desc, arch);
    if (pc < d->range_start || pc >= d->range_end ||
        std::find(d->range_stops->begin(), d->range_stops->end(), pc) != d->range_stops->end())
      return;
  }
}

// The instance that runs inside kvtsim_wait, for the signal handlers.
SIM_DESC volatile running_desc;

// The handlers below are installed by a wait and, while run control holds
// them (wait_handlers_hold), stay from one wait to the next.  A signal
// that comes in between, outside the wait, belongs to the debugger: its
// handler sets the quit flag at once, as the debugger's own does, and the
// rest of what the debugger's handler does (waking its event loop) is
// left for when the handlers are put back (the end that SIGTERM or a
// hangup asks for is asked for and the loop woken at once, so that
// nothing redelivers it later).
volatile sig_atomic_t in_wait;
bool handlers_installed;
bool hup_caught;
volatile sig_atomic_t int_between;

// Only asks (sim_stop stores two words); the refusal, which raises, is
// handled after the simulator has returned.
void kvtsim_cntrl_c(int) {
  if (!in_wait) {
    quit_flag = 1;
    int_between = 1;
    return;
  }
  interrupted = 1;
  if (!sim_stop(running_desc))
    stop_refused = 1;
}

// The session's end is asked for at once, as the debugger's own handler
// asks for it; inside the run the simulator is stopped first, and the end
// comes when it has returned.
void kvtsim_cntrl_term(int) {
  terminate_requested = 1;
  quit_flag = 1;
  if (!in_wait) {
    kvt_wake_event_loop();
    return;
  }
  term_pending = 1;
  kvtsim_cntrl_c(SIGINT);
}

// The terminal went away while the program runs: the session ends as for
// SIGTERM, with the program killed (or detached) without a question.
// Without this a program that never stops kept the debugger running,
// alone, for ever.
void kvtsim_cntrl_hup(int) {
  hangup_requested = 1;
  kvtsim_cntrl_term(SIGHUP);
}

void install_handlers(void) {
  if (handlers_installed)
    return;
  stop_refused = 0;
  term_pending = 0;
  interrupted = 0;
  int_between = 0;
  install_signal_handler(SIGINT, kvtsim_cntrl_c, &prev_sigint);
  install_signal_handler(SIGTERM, kvtsim_cntrl_term, &prev_sigterm);
  hup_caught = install_hangup_handler(kvtsim_cntrl_hup, &prev_sighup);
  handlers_installed = true;
}

// A signal that came between two waits goes to the debugger's own handler
// now; the quit flag stays as the debugger has left it since (a quit taken
// in between must not come twice).
void redeliver(volatile sig_atomic_t &between, int sig) {
  if (!between)
    return;
  between = 0;
  sig_atomic_t quit = quit_flag;
  raise(sig);
  quit_flag = quit;
}

// Whether run control's waits come here first.  A layer above (process
// record) waits through this one with a SIGINT handler of its own around
// each call, so the handlers here cannot stay in between.
bool waits_first(void) {
  for (target_ops *t = current_target.beneath; t != nullptr; t = t->beneath)
    if (t->to_wait != nullptr)
      return t == &kvtsim_ops;
  return false;
}

void restore_handlers(void) {
  if (!handlers_installed)
    return;
  handlers_installed = false;
  if (hup_caught)
    sigaction(SIGHUP, &prev_sighup, nullptr);
  sigaction(SIGTERM, &prev_sigterm, nullptr);
  sigaction(SIGINT, &prev_sigint, nullptr);
  redeliver(int_between, SIGINT);
}

void kvtsim_stop_inferior(inferior *inf) {
  sim_inferior_data *d = get_sim_inferior_data(inf, 1);
  if (!sim_stop(d->kvtsim_desc))
    quit();
}

void kvtsim_stop(ptid_t ptid) {
  if (ptid_equal(ptid, minus_one_ptid)) {
    for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
      if (inferior_data(inf, sim_inferior_data_key) != nullptr)
        kvtsim_stop_inferior(inf);
    return;
  }
  // No process (pid 0) has no inferior to stop either.
  inferior *inf = ptid_get_pid(ptid) > 0 ? find_inferior_pid(ptid_get_pid(ptid)) : nullptr;
  if (inf == nullptr)
    error(_("Can't stop pid %d.  No inferior found."), ptid_get_pid(ptid));
  kvtsim_stop_inferior(inf);
}

ptid_t kvtsim_wait(target_ops *, ptid_t ptid, target_waitstatus *status, int) {
  sim_inferior_data *d;
  if (ptid_equal(ptid, minus_one_ptid)) {
    d = get_sim_inferior_data(current_inferior(), 1);
  } else {
    d = get_sim_inferior_data_by_ptid(ptid, 1);
    if (d == nullptr)
      error(_("Unable to wait for pid %d.  Inferior not found."), ptid_get_pid(ptid));
    inferior_ptid = ptid;
  }
  if (remote_debug)
    fprintf_unfiltered(kvt_stdlog, "kvtsim_wait\n");

  install_handlers();
  running_desc = d->kvtsim_desc;
  {
    // Also when the simulator's error callback throws out of the run.
    struct in_wait_scope {
      in_wait_scope() { in_wait = 1; }
      ~in_wait_scope() { in_wait = 0; }
    } scope;
    if (d->range_end > d->range_start)
      run_range(d);
    else
      sim_resume(d->kvtsim_desc, d->resume_step, static_cast<int>(d->resume_siggnal));
  }
  d->range_start = d->range_end = 0;
  stopped_at_program_breakpoint = d->resume_step && sim_stopped_at_program_breakpoint(d->kvtsim_desc);
  if (!wait_handlers_held() || !waits_first() || term_pending || stop_refused)
    restore_handlers();
  d->resume_step = 0;
  // Ended as the debugger's own handler ends it when idle: a command that
  // runs the program again and again (a step that never leaves its line,
  // a script) would otherwise never come back to the event loop that
  // handler waits for.
  if (term_pending) {
    term_pending = 0;
    leave_if_terminated();
  }
  if (stop_refused) {
    stop_refused = 0;
    quit();
  }

  enum sim_stop reason = sim_running;
  int sigrc = 0;
  sim_stop_reason(d->kvtsim_desc, &reason, &sigrc);
  if (interrupted) {
    interrupted = 0;
    reason = sim_stopped;
    sigrc = TARGET_SIGNAL_INT;
  }
  switch (reason) {
  case sim_exited:
    status->kind = TARGET_WAITKIND_EXITED;
    status->value.integer = sigrc;
    break;
  // The simulator reports the debugger's own signal numbers, not the
  // host's: its bus error (10) is no host SIGUSR1.
  case sim_stopped:
    if (sigrc == TARGET_SIGNAL_ABRT)
      quit();
    status->kind = TARGET_WAITKIND_STOPPED;
    status->value.sig = static_cast<enum target_signal>(sigrc);
    break;
  case sim_signalled:
    status->kind = TARGET_WAITKIND_SIGNALLED;
    status->value.sig = static_cast<enum target_signal>(sigrc);
    break;
  case sim_running:
  case sim_polling:
    // Nothing to report: run control resumes the program.
    status->kind = TARGET_WAITKIND_SPURIOUS;
    break;
  }
  return inferior_ptid;
}

// ---- Registers and memory ----

void kvtsim_fetch_register(target_ops *ops, regcache *regs, int regno) {
  kvtarch *arch = get_regcache_arch(regs);
  if (regno == -1) {
    for (regno = 0; regno < kvtarch_num_regs(arch); regno++)
      kvtsim_fetch_register(ops, regs, regno);
    return;
  }
  sim_inferior_data *d = get_sim_inferior_data(current_inferior(), 1);
  int sim_regno = kvtarch_register_sim_regno(arch, regno);
  if (sim_regno == -2)
    return;
  unsigned char buf[MAX_REGISTER_SIZE] = {};
  if (sim_regno == -1) {
    regcache_raw_supply(regs, regno, buf);
    return;
  }
  int size = register_size(arch, regno);
  if (size > MAX_REGISTER_SIZE)
    internal_error(KVT_MODULE, __LINE__, _("Register %d is larger than %d bytes"), regno,
                   MAX_REGISTER_SIZE);
  int nr_bytes = fetch_sim_register(d->kvtsim_desc, arch, regno, buf, size);
  if (nr_bytes > 0 && nr_bytes != size) {
    static int warn_user = 1;
    if (warn_user) {
      fprintf_unfiltered(kvt_stderr,
                         "Size of register %s (%d/%d) incorrect (%d instead of %d))",
                         kvtarch_register_name(arch, regno), regno, sim_regno, nr_bytes, size);
      warn_user = 0;
    }
  }
  regcache_raw_supply(regs, regno, buf);
  if (remote_debug) {
    fprintf_unfiltered(kvt_stdlog, "kvtsim_fetch_register: %d", regno);
    dump_mem(buf, size);
  }
}

void kvtsim_store_register(target_ops *ops, regcache *regs, int regno) {
  kvtarch *arch = get_regcache_arch(regs);
  if (regno == -1) {
    for (regno = 0; regno < kvtarch_num_regs(arch); regno++)
      kvtsim_store_register(ops, regs, regno);
    return;
  }
  if (kvtarch_register_sim_regno(arch, regno) < 0)
    return;
  sim_inferior_data *d = get_sim_inferior_data(current_inferior(), 1);
  int size = register_size(arch, regno);
  if (size > MAX_REGISTER_SIZE)
    internal_error(KVT_MODULE, __LINE__, _("Register %d is larger than %d bytes"), regno,
                   MAX_REGISTER_SIZE);
  unsigned char tmp[MAX_REGISTER_SIZE] = {};
  regcache_cooked_read(regs, regno, tmp);
  int nr_bytes =
      sim_store_register(d->kvtsim_desc, kvtarch_register_sim_regno(arch, regno), tmp, size);
  if (nr_bytes > 0 && nr_bytes != size)
    internal_error(KVT_MODULE, __LINE__, _("Register size different to expected"));
  if (remote_debug) {
    fprintf_unfiltered(kvt_stdlog, "kvtsim_store_register: %d", regno);
    dump_mem(tmp, size);
  }
  // The cache holds what the simulator took of the value, not bits it
  // keeps none of (a 26-bit pc's status, the FPA registers).
  kvtsim_fetch_register(ops, regs, regno);
}

void kvtsim_prepare_to_store(regcache *) {}

int kvtsim_has_memory(target_ops *) {
  auto *d = static_cast<sim_inferior_data *>(
      inferior_data(current_inferior(), sim_inferior_data_key));
  return d != nullptr && d->program_loaded;
}

int kvtsim_has_all_memory(target_ops *ops) { return kvtsim_has_memory(ops); }

int kvtsim_xfer_inferior_memory(CORE_ADDR memaddr, kvt_byte *myaddr, int len, int write,
                                mem_attrib *, target_ops *target) {
  if (!target->to_has_memory(target))
    return 0;
  sim_inferior_data *d = get_sim_inferior_data(current_inferior(), 0);
  if (!d->program_loaded)
    error(_("No program loaded."));
  if (d->kvtsim_desc == nullptr)
    internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "sim_data->kvtsim_desc != NULL");
  if (remote_debug) {
    fprintf_unfiltered(kvt_stdlog, "kvtsim_xfer_inferior_memory: myaddr 0x");
    kvt_print_host_address(myaddr, kvt_stdlog);
    fprintf_unfiltered(kvt_stdlog, ", memaddr %s, len %d, write %d\n",
                       core_addr_to_string_nz(memaddr), len, write);
    if (write)
      dump_mem(myaddr, len);
  }
  if (write)
    return sim_write(d->kvtsim_desc, static_cast<uint32_t>(memaddr), myaddr, len);
  len = sim_read(d->kvtsim_desc, static_cast<uint32_t>(memaddr), myaddr, len);
  if (remote_debug && len > 0)
    dump_mem(myaddr, len);
  return len;
}

void kvtsim_files_info(target_ops *) {
  const char *file = exec_oxl != nullptr ? exec_oxl->filename : "nothing";
  if (remote_debug)
    fprintf_unfiltered(kvt_stdlog, "kvtsim_files_info: file \"%s\"\n", file);
  if (exec_oxl != nullptr) {
    printf_filtered("\tAttached to %s running program %s\n", current_target.to_shortname, file);
    sim_inferior_data *d = get_sim_inferior_data(current_inferior(), 0);
    if (d->kvtsim_desc != nullptr)
      sim_info(d->kvtsim_desc, 0);
  }
}

void kvtsim_kill(target_ops *) {
  if (remote_debug)
    fprintf_unfiltered(kvt_stdlog, "kvtsim_kill\n");
  target_mourn_inferior();
}

void kvtsim_mourn_inferior(target_ops *) {
  if (remote_debug)
    fprintf_unfiltered(kvt_stdlog, "kvtsim_mourn_inferior:\n");
  ptid_t ptid = inferior_ptid;
  remove_breakpoints();
  generic_mourn_inferior();
  delete_thread_silent(ptid);
}

int kvtsim_thread_alive(target_ops *, ptid_t ptid) {
  sim_inferior_data *d = get_sim_inferior_data_by_ptid(ptid, 0);
  return d != nullptr && ptid_equal(ptid, d->remote_sim_ptid);
}

char *kvtsim_pid_to_str(target_ops *, ptid_t ptid) { return normal_pid_to_str(ptid); }

int default_child_has_stack(target_ops *) { return !ptid_equal(inferior_ptid, null_ptid); }

// The simulator runs only inside the wait.  Saying so here spares run
// control, which asks several times a step, the search of the default
// target's layers for the same answer.
int kvtsim_can_async_p(void) { return 0; }

void simulator_command(char *args, int) {
  auto *d = static_cast<sim_inferior_data *>(
      inferior_data(current_inferior(), sim_inferior_data_key));
  if (d == nullptr || d->kvtsim_desc == nullptr)
    error(_("Not connected to the simulator target"));
  sim_do_command(d->kvtsim_desc, args != nullptr ? args : "");
  // The command may have changed any register.
  registers_changed();
}

} // namespace

// An identity mapping, for an architecture whose raw registers are the
// simulator's own numbers.
int one2one_register_sim_regno(kvtarch *arch, int regnum) {
  if (regnum < 0 || regnum >= kvtarch_num_regs(arch))
    internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "regnum >= 0 && regnum < kvtarch_num_regs (kvtarch)");
  return regnum;
}

void _initialize_remote_sim(void) {
  kvtsim_ops.to_shortname = "sim";
  kvtsim_ops.to_longname = "simulator";
  kvtsim_ops.to_doc = "Use the compiled-in simulator.";
  kvtsim_ops.to_open = kvtsim_open;
  kvtsim_ops.to_close = kvtsim_close;
  kvtsim_ops.to_detach = kvtsim_detach;
  kvtsim_ops.to_resume = kvtsim_resume;
  kvtsim_ops.to_resume_range = kvtsim_resume_range;
  kvtsim_ops.to_wait = kvtsim_wait;
  kvtsim_ops.to_fetch_registers = kvtsim_fetch_register;
  kvtsim_ops.to_store_registers = kvtsim_store_register;
  kvtsim_ops.to_prepare_to_store = kvtsim_prepare_to_store;
  kvtsim_ops.deprecated_xfer_memory = kvtsim_xfer_inferior_memory;
  kvtsim_ops.to_files_info = kvtsim_files_info;
  kvtsim_ops.to_insert_breakpoint = memory_insert_breakpoint;
  kvtsim_ops.to_remove_breakpoint = memory_remove_breakpoint;
  kvtsim_ops.to_kill = kvtsim_kill;
  kvtsim_ops.to_load = kvtsim_load;
  kvtsim_ops.to_create_inferior = kvtsim_create_inferior;
  kvtsim_ops.to_mourn_inferior = kvtsim_mourn_inferior;
  kvtsim_ops.to_stop = kvtsim_stop;
  kvtsim_ops.to_thread_alive = kvtsim_thread_alive;
  kvtsim_ops.to_pid_to_str = kvtsim_pid_to_str;
  kvtsim_ops.to_stratum = process_stratum;
  kvtsim_ops.to_has_all_memory = kvtsim_has_all_memory;
  kvtsim_ops.to_has_memory = kvtsim_has_memory;
  kvtsim_ops.to_has_stack = default_child_has_stack;
  kvtsim_ops.to_has_registers = default_child_has_stack;
  kvtsim_ops.to_has_execution = default_child_has_stack;
  kvtsim_ops.to_can_async_p = kvtsim_can_async_p;
  kvtsim_ops.to_is_async_p = kvtsim_can_async_p;
  kvtsim_ops.to_magic = OPS_MAGIC;
  add_target(&kvtsim_ops);
  wait_handlers_release = restore_handlers;

  sim_inferior_data_key = register_inferior_data_with_cleanup(sim_inferior_data_cleanup);
  add_com("sim", class_obscure, simulator_command, _("Send a command to the simulator."));
}
