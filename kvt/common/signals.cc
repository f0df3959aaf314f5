// The signal table and the conversions to and from host numbers.
#include <csignal>

#include "kvt/common/signals.h"
#include "kvt/defs.h"

namespace {

// Converts between the debugger's signal numbers, their names and descriptions, and the host's own
// numbers. Names and descriptions come from a table indexed directly by signal value. Host numbers
// are looked up by linear search in a table of pairs, used in both directions, with arithmetic on
// the real-time ranges as the fallback. A signal that finds no match becomes TARGET_SIGNAL_UNKNOWN
// on the way in, and a cleared flag or a warning on the way out.
struct signal_row {
  const char *name;
  const char *string;
};

// The value column of signals.def is dropped here, so a row is found by position alone: entries
// must stand in value order without gaps, or names shift against the enum.
const signal_row signals[] = {
#define SET(symbol, value, name, description) {name, description},
#include "kvt/common/signals.def"
#undef SET
};

static_assert(sizeof(signals) / sizeof(signals[0]) == TARGET_SIGNAL_LAST + 1,
              "one row per signal value");

// Host signals by name; a name the host lacks is simply absent.
struct host_pair {
  int host;
  enum target_signal target;
};

// Searches take the first match, so a host number listed twice would hide its later row. That is
// why SIGPOLL gets a row only where it differs from SIGIO.
const host_pair host_signals[] = {
  {SIGHUP, TARGET_SIGNAL_HUP},       {SIGINT, TARGET_SIGNAL_INT},
  {SIGQUIT, TARGET_SIGNAL_QUIT},     {SIGILL, TARGET_SIGNAL_ILL},
  {SIGTRAP, TARGET_SIGNAL_TRAP},     {SIGABRT, TARGET_SIGNAL_ABRT},
#ifdef SIGEMT
  {SIGEMT, TARGET_SIGNAL_EMT},
#endif
  {SIGFPE, TARGET_SIGNAL_FPE},       {SIGKILL, TARGET_SIGNAL_KILL},
  {SIGBUS, TARGET_SIGNAL_BUS},       {SIGSEGV, TARGET_SIGNAL_SEGV},
  {SIGSYS, TARGET_SIGNAL_SYS},       {SIGPIPE, TARGET_SIGNAL_PIPE},
  {SIGALRM, TARGET_SIGNAL_ALRM},     {SIGTERM, TARGET_SIGNAL_TERM},
  {SIGURG, TARGET_SIGNAL_URG},       {SIGSTOP, TARGET_SIGNAL_STOP},
  {SIGTSTP, TARGET_SIGNAL_TSTP},     {SIGCONT, TARGET_SIGNAL_CONT},
  {SIGCHLD, TARGET_SIGNAL_CHLD},     {SIGTTIN, TARGET_SIGNAL_TTIN},
  {SIGTTOU, TARGET_SIGNAL_TTOU},     {SIGIO, TARGET_SIGNAL_IO},
  {SIGXCPU, TARGET_SIGNAL_XCPU},     {SIGXFSZ, TARGET_SIGNAL_XFSZ},
  {SIGVTALRM, TARGET_SIGNAL_VTALRM}, {SIGPROF, TARGET_SIGNAL_PROF},
  {SIGWINCH, TARGET_SIGNAL_WINCH},
#ifdef SIGLOST
  {SIGLOST, TARGET_SIGNAL_LOST},
#endif
  {SIGUSR1, TARGET_SIGNAL_USR1},     {SIGUSR2, TARGET_SIGNAL_USR2},
#ifdef SIGPWR
  {SIGPWR, TARGET_SIGNAL_PWR},
#endif
#if defined(SIGPOLL) && SIGPOLL != SIGIO
  {SIGPOLL, TARGET_SIGNAL_POLL},
#endif
#ifdef SIGINFO
  {SIGINFO, TARGET_SIGNAL_INFO},
#endif
};

// Real-time signal N of the host (32 and up) is the target's SIG<N>.
enum target_signal realtime_from_number(int n) {
  if (n == 32)
    return TARGET_SIGNAL_REALTIME_32;
  // The enum values need to be consecutive only within 33-63 and within 64-127. Host 40, for
  // instance, gives TARGET_SIGNAL_REALTIME_33 + 7.
  if (n >= 33 && n <= 63)
    return static_cast<enum target_signal>(TARGET_SIGNAL_REALTIME_33 + (n - 33));
  if (n >= 64 && n <= 127)
    return static_cast<enum target_signal>(TARGET_SIGNAL_REALTIME_64 + (n - 64));
  return TARGET_SIGNAL_UNKNOWN;
}

int realtime_to_number(enum target_signal sig) {
  if (sig == TARGET_SIGNAL_REALTIME_32)
    return 32;
  if (sig >= TARGET_SIGNAL_REALTIME_33 && sig <= TARGET_SIGNAL_REALTIME_63)
    return 33 + (sig - TARGET_SIGNAL_REALTIME_33);
  if (sig >= TARGET_SIGNAL_REALTIME_64 && sig <= TARGET_SIGNAL_REALTIME_127)
    return 64 + (sig - TARGET_SIGNAL_REALTIME_64);
  // Zero means "not a real-time signal"; the caller tests for it before using the number.
  return 0;
}

} // namespace

const char *target_signal_to_name(enum target_signal sig) {
  // The range test must come before the indexing, and rows may have a null name.
  if (sig >= TARGET_SIGNAL_0 && sig <= TARGET_SIGNAL_LAST && signals[sig].name != nullptr)
    return signals[sig].name;
  return "?";
}

const char *target_signal_to_string(enum target_signal sig) {
  if (sig >= TARGET_SIGNAL_0 && sig <= TARGET_SIGNAL_LAST)
    return signals[sig].string;
  return signals[TARGET_SIGNAL_UNKNOWN].string;
}

enum target_signal target_signal_from_name(const char *name) {
  // Starting at TARGET_SIGNAL_HUP and stopping before TARGET_SIGNAL_LAST keeps signal 0 and the
  // closing sentinel row from being found by name.
  for (int sig = TARGET_SIGNAL_HUP; sig < TARGET_SIGNAL_LAST; sig++)
    if (signals[sig].name != nullptr && strcmp(name, signals[sig].name) == 0)
      return static_cast<enum target_signal>(sig);
  return TARGET_SIGNAL_UNKNOWN;
}

enum target_signal target_signal_from_command(int num) {
  // The number is taken as the debugger's own numbering, not the host's, so no table lookup
  // happens. The function relies on error() not returning, as no value follows it.
  if (num >= 1 && num <= 15)
    return static_cast<enum target_signal>(num);
  error(_("Only signals 1-15 are valid as numeric signals.\n"
          "Use \"info signals\" for a list of symbolic signals."));
}

enum target_signal target_signal_from_host(int hostsig) {
  if (hostsig == 0)
    return TARGET_SIGNAL_0;
  for (const host_pair &p : host_signals)
    if (p.host == hostsig)
      return p.target;
#ifdef SIGRTMIN
  // Reached after the table, so a named host signal of 32 or above keeps its name. The lower bound
  // is 32 rather than SIGRTMIN, which a C library may set higher.
  if (hostsig >= 32 && hostsig <= SIGRTMAX)
    return realtime_from_number(hostsig);
#endif
  return TARGET_SIGNAL_UNKNOWN;
}

// The result 0 is ambiguous by itself: TARGET_SIGNAL_0 gives 0 with *oursig_ok set to 1, a signal
// the host lacks gives 0 with it set to 0.
static int do_target_signal_to_host(enum target_signal sig, int *oursig_ok) {
  *oursig_ok = 1;
  if (sig == TARGET_SIGNAL_0)
    return 0;
  for (const host_pair &p : host_signals)
    if (p.target == sig)
      return p.host;
#ifdef SIGRTMIN
  int n = realtime_to_number(sig);
  // Real-time numbers run up to 127, but the host may stop earlier: with a SIGRTMAX of 64, number
  // 100 is reported as missing.
  if (n != 0 && n <= SIGRTMAX)
    return n;
#endif
  *oursig_ok = 0;
  return 0;
}

// Asks the same question as target_signal_to_host but without its warning, so callers can test
// first.
int target_signal_to_host_p(enum target_signal sig) {
  int ok;
  do_target_signal_to_host(sig, &ok);
  return ok;
}

int target_signal_to_host(enum target_signal sig) {
  int ok;
  int host = do_target_signal_to_host(sig, &ok);
  if (!ok) {
    warning(_("Signal %s does not exist on this system.\n"), target_signal_to_name(sig));
    return 0;
  }
  return host;
}

int default_target_signal_from_host(kvtarch *, int hostsig) { return target_signal_from_host(hostsig); }

int default_target_signal_to_host(kvtarch *, int sig) {
  return target_signal_to_host(static_cast<enum target_signal>(sig));
}

// Together with the static_assert on the row count, this checks that the last row is the sentinel;
// it does not check the order of the rows between.
void _initialize_signals(void) {
  if (strcmp(signals[TARGET_SIGNAL_LAST].string, "TARGET_SIGNAL_MAGIC") != 0)
    internal_error("kvt/common/signals", __LINE__, _("failed internal consistency check"));
}
