// The signal disposition tables and the handle and info signals commands.
#define KVT_MODULE "kvt/infrun"

#include "kvt/target/signal-table.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "kvt/cli/cli-cmds.h"
#include "kvt/common/signals.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/lang/expression.h"
#include "kvt/value/value.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"

// Signals 0 to 150; the sentinel has no row.
enum { NSIGS = TARGET_SIGNAL_LAST };

// One row per signal, each entry 0 or 1. Run control reads and changes these tables through the
// accessors below, which send an out-of-range number to the row of the unknown signal; the handle
// command edits the same rows and info signals prints them.
static unsigned char signal_stop[NSIGS];
static unsigned char signal_print[NSIGS];
static unsigned char signal_program[NSIGS];

// Anything outside the tables (the sentinel, a stub's stray number) is the
// unknown signal.
static int signal_index(int signo) {
  return signo >= 0 && signo < NSIGS ? signo : TARGET_SIGNAL_UNKNOWN;
}

int signal_stop_state(int signo) { return signal_stop[signal_index(signo)]; }
int signal_print_state(int signo) { return signal_print[signal_index(signo)]; }
int signal_pass_state(int signo) { return signal_program[signal_index(signo)]; }

// Hands back the previous setting, so a caller can change a disposition for a while and restore it
// with a second call.
static int update(unsigned char *table, int signo, int state) {
  int i = signal_index(signo);
  int ret = table[i];
  // Reduces the state to 0 or 1 before narrowing: 256 is stored as 1, where a bare cast to a byte
  // would give 0.
  table[i] = static_cast<unsigned char>(state != 0);
  return ret;
}

int signal_stop_update(int signo, int state) { return update(signal_stop, signo, state); }
int signal_print_update(int signo, int state) { return update(signal_print, signo, state); }
int signal_pass_update(int signo, int state) { return update(signal_program, signo, state); }

static void sig_print_header(void) {
  printf_filtered(_("Signal        Stop\tPrint\tPass to program\tDescription\n"));
}

static void sig_print_info(int sig) {
  enum target_signal oursig = static_cast<enum target_signal>(signal_index(sig));
  const char *name = target_signal_to_name(oursig);
  // Pads the name to 13 columns: SIGINT has 6 characters and gets 7 blanks, plus the one in the
  // format. A longer name must be held at 0, because printf takes a negative width as left-justify
  // and ignores a negative precision, which would print the whole blank string.
  int name_padding = 13 - static_cast<int>(strlen(name));
  if (name_padding <= 0)
    name_padding = 0;
  printf_filtered("%s", name);
  printf_filtered("%*.*s ", name_padding, name_padding, "                 ");
  printf_filtered("%s\t", signal_stop[oursig] ? "Yes" : "No");
  printf_filtered("%s\t", signal_print[oursig] ? "Yes" : "No");
  printf_filtered("%s\t\t", signal_program[oursig] ? "Yes" : "No");
  printf_filtered("%s\n", target_signal_to_string(oursig));
}

// True when WORD is a prefix, at least MIN characters long, of NAME.
static int signal_number(const char *digits) {
  // strtoll stops at the first character that is not part of the number, so "3-7" gives 3; the
  // caller parses the part after the dash separately.
  return longest_to_int_saturated(strtoll(digits, nullptr, 10));
}

// Comparing over the length of the typed word accepts abbreviations, and MIN keeps apart names
// that start alike: "p" is neither print nor pass, while "pr" and "pa" are told apart. A word
// longer than NAME fails at NAME's terminator.
static bool word_is(const char *word, size_t wordlen, const char *name, size_t min) {
  return wordlen >= min && strncmp(word, name, wordlen) == 0;
}

// Works through the words from left to right. Signal words add to a set, and an action word
// applies at once to the set gathered so far. In "SIGUSR1 nostop SIGUSR2 noprint", nostop reaches
// SIGUSR1 alone and noprint reaches both.
static void handle_command(char *args, int from_tty) {
  if (args == nullptr)
    error_no_arg(_("signal to handle"));
  // Starts empty, so an action word that comes before the first signal changes nothing.
  unsigned char sigs[NSIGS] = {};
  char **argv = kvt_buildargv(args);
  cleanup *old_chain = make_cleanup_freeargv(argv);

  for (char **word = argv; *word != nullptr; word++) {
    const char *arg = *word;
    size_t wordlen = strlen(arg);
    size_t digits = 0;
    while (digits < wordlen && isdigit(static_cast<unsigned char>(arg[digits])))
      digits++;
    int allsigs = 0;
    // An action word leaves these at -1, which makes the selection loop below end before its first
    // pass.
    int sigfirst = -1, siglast = -1;
    if (word_is(arg, wordlen, "all", 1)) {
      allsigs = 1;
      sigfirst = 0;
      siglast = NSIGS - 1;
    } else if (word_is(arg, wordlen, "stop", 1)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s]) {
          // Stop brings print with it, and noprint below takes stop away, so this command does not
          // leave a signal that stops without being announced.
          signal_stop_update(s, 1);
          signal_print_update(s, 1);
        }
    } else if (word_is(arg, wordlen, "ignore", 1)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s])
          signal_pass_update(s, 0);
    } else if (word_is(arg, wordlen, "print", 2)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s])
          signal_print_update(s, 1);
    } else if (word_is(arg, wordlen, "pass", 2)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s])
          signal_pass_update(s, 1);
    } else if (word_is(arg, wordlen, "nostop", 3)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s])
          signal_stop_update(s, 0);
    } else if (word_is(arg, wordlen, "noignore", 3)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s])
          signal_pass_update(s, 1);
    } else if (word_is(arg, wordlen, "noprint", 4)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s]) {
          signal_print_update(s, 0);
          signal_stop_update(s, 0);
        }
    } else if (word_is(arg, wordlen, "nopass", 4)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s])
          signal_pass_update(s, 0);
    } else if (digits > 0) {
      // A number past an int is no signal; cut to an int it could be one.
      sigfirst = siglast = target_signal_from_command(signal_number(arg));
      // Here arg[digits] is the first character after the leading number, so a dash there
      // introduces the upper end of a range.
      if (arg[digits] == '-')
        siglast = target_signal_from_command(signal_number(arg + digits + 1));
      // A range may be typed backwards: 9-5 selects the same signals as 5-9.
      if (sigfirst > siglast)
        std::swap(sigfirst, siglast);
    } else {
      enum target_signal oursig = target_signal_from_name(arg);
      if (oursig == TARGET_SIGNAL_UNKNOWN)
        error(_("Unrecognized or ambiguous flag word: \"%s\"."), arg);
      sigfirst = siglast = oursig;
    }

    for (int signum = sigfirst; signum >= 0 && signum <= siglast; signum++) {
      switch (signum) {
      case TARGET_SIGNAL_TRAP:
      case TARGET_SIGNAL_INT:
        // "all" passes over these two silently. Named directly or covered by a numeric range, each
        // needs a confirmation, which is not asked again once the signal is in the set.
        if (!allsigs && !sigs[signum]) {
          if (query(_("%s is used by the debugger.\nAre you sure you want to change it? "),
                    target_signal_to_name(static_cast<enum target_signal>(signum))))
            sigs[signum] = 1;
          else {
            printf_unfiltered(_("Not confirmed, unchanged.\n"));
            kvt_flush(kvt_stdout);
          }
        }
        break;
      // These rows are not selected even when a range covers them, so the command leaves alone the
      // unknown row that out-of-range numbers share.
      case TARGET_SIGNAL_0:
      case TARGET_SIGNAL_DEFAULT:
      case TARGET_SIGNAL_UNKNOWN:
        break;
      default:
        sigs[signum] = 1;
        break;
      }
    }
  }

  // Finds the first selected signal, notifies the target once for the whole command, and lets the
  // inner loop carry the same index on to print the remaining rows. Naming a signal without an
  // action therefore just shows its current row.
  for (int signum = 0; signum < NSIGS; signum++)
    if (sigs[signum]) {
      current_target.to_notice_signals(inferior_ptid);
      if (from_tty) {
        sig_print_header();
        for (; signum < NSIGS; signum++)
          if (sigs[signum])
            sig_print_info(signum);
      }
      break;
    }
  do_cleanups(old_chain);
}

// Turns "SIGNAL FLAG" into a handle command line. The lower-case flags are toggles, so the action
// is the opposite of the current setting: "s" on a signal that now stops becomes "nostop". With
// fewer than two words nothing happens.
static void xdb_handle_command(char *args, int from_tty) {
  if (args == nullptr)
    error_no_arg(_("xdb command"));
  char **argv = kvt_buildargv(args);
  cleanup *old_chain = make_cleanup_freeargv(argv);
  if (argv[0] != nullptr && argv[1] != nullptr) {
    int oursig = target_signal_from_name(argv[0]);
    const char *action = nullptr;
    if (strcmp(argv[1], "Q") == 0)
      action = "noprint";
    else if (strcmp(argv[1], "s") == 0)
      action = signal_stop_state(oursig) ? "nostop" : "stop";
    else if (strcmp(argv[1], "i") == 0)
      action = signal_pass_state(oursig) ? "nopass" : "pass";
    else if (strcmp(argv[1], "r") == 0)
      action = signal_print_state(oursig) ? "noprint" : "print";
    else
      printf_filtered(_("Invalid signal handling flag.\n"));
    if (action != nullptr) {
      std::string line = std::string(argv[0]) + " " + action;
      handle_command(const_cast<char *>(line.c_str()), from_tty);
    }
  }
  do_cleanups(old_chain);
}

static void signals_info(char *signum_exp, int) {
  sig_print_header();
  if (signum_exp != nullptr) {
    // The argument is tried as a signal name first, and if that fails it is evaluated as an
    // expression, so a number or a computed value works too.
    int oursig = target_signal_from_name(signum_exp);
    if (oursig == TARGET_SIGNAL_UNKNOWN)
      oursig = target_signal_from_command(longest_to_int_saturated(parse_and_eval_long(signum_exp)));
    sig_print_info(oursig);
    return;
  }
  printf_filtered("\n");
  // Starting at SIGHUP leaves signal 0 out of the listing, and QUIT lets the user break off the
  // long table.
  for (int oursig = TARGET_SIGNAL_HUP; oursig < NSIGS; oursig++) {
    QUIT;
    if (oursig != TARGET_SIGNAL_UNKNOWN && oursig != TARGET_SIGNAL_DEFAULT)
      sig_print_info(oursig);
  }
  printf_filtered(_("\nUse the \"handle\" command to change these tables.\n"));
}

// The help of handle and of z is built from these two halves with a different action list between
// them. The pieces are joined as adjacent string literals, so both macros must remain plain
// literals.
#define HANDLE_HELP_HEAD                                                                   \
  "Specify how to handle a signal.\n"                                                      \
  "Args are signals and actions to apply to those signals.\n"                              \
  "Symbolic signals (e.g. SIGSEGV) are recommended but numeric signals\n"                  \
  "from 1-15 are allowed for compatibility with old versions of KVT.\n"                    \
  "Numeric ranges may be specified with the form LOW-HIGH (e.g. 1-5).\n"                   \
  "The special arg \"all\" is recognized to mean all signals except those\n"              \
  "used by the debugger, typically SIGTRAP and SIGINT.\n"
#define HANDLE_HELP_TAIL                                                                   \
  "Stop means reenter debugger if this signal happens (implies print).\n"                  \
  "Print means print a message if this signal happens.\n"                                  \
  "Pass means let program see this signal; otherwise program doesn't know.\n"              \
  "Ignore is a synonym for nopass and noignore is a synonym for pass.\n"                   \
  "Pass and Stop may be combined."

// Turns everything on first and then clears the exceptions, so the loop has to stay ahead of the
// individual settings. SIGTRAP and SIGINT keep stop and print and lose only pass.
void _initialize_signal_table(void) {
  for (int i = 0; i < NSIGS; i++) {
    signal_stop[i] = 1;
    signal_print[i] = 1;
    signal_program[i] = 1;
  }
  // The debugger's own signals are not passed.
  signal_program[TARGET_SIGNAL_TRAP] = 0;
  signal_program[TARGET_SIGNAL_INT] = 0;
  // Signals a healthy program receives as part of its normal operation.
  for (enum target_signal s :
       {TARGET_SIGNAL_ALRM, TARGET_SIGNAL_URG, TARGET_SIGNAL_CHLD, TARGET_SIGNAL_IO,
        TARGET_SIGNAL_VTALRM, TARGET_SIGNAL_PROF, TARGET_SIGNAL_WINCH, TARGET_SIGNAL_POLL,
        TARGET_SIGNAL_WAITING, TARGET_SIGNAL_LWP, TARGET_SIGNAL_CANCEL}) {
    // Pass stays on, so the program still receives these signals while the user sees nothing of
    // them.
    signal_stop[s] = 0;
    signal_print[s] = 0;
  }

  add_info("signals", signals_info,
           _("What debugger does when program gets various signals.\n"
             "Specify a signal as argument to print info on that signal only."));
  add_info_alias("handle", "signals", 0);
  add_com("handle", class_run, handle_command,
          _(HANDLE_HELP_HEAD
            "Recognized actions include \"stop\", \"nostop\", \"print\", \"noprint\",\n"
            "\"pass\", \"nopass\", \"ignore\", or \"noignore\".\n" HANDLE_HELP_TAIL));
  // The flag is read once, here: the lz and z commands exist only if it was set before this
  // function ran.
  if (xdb_commands) {
    add_com("lz", class_info, signals_info,
            _("What debugger does when program gets various signals.\n"
              "Specify a signal as argument to print info on that signal only."));
    add_com("z", class_run, xdb_handle_command,
            _(HANDLE_HELP_HEAD
              "Recognized actions include \"s\" (toggles between stop and nostop),\n"
              "\"r\" (toggles between print and noprint), \"i\" (toggles between pass and nopass), \"Q\" (noprint)\n"
              HANDLE_HELP_TAIL));
  }
}
