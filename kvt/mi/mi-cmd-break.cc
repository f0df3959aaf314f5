// The breakpoint commands of the machine interface that have handlers of
// their own: insertion, watchpoints, pass counts and command lists.  The
// breakpoint made is reported as a "bkpt" tuple of the result.
#include <cerrno>
#include <cstdlib>

#include "kvt/arch/kvtarch.h"
#include "kvt/breakpoint/bp-internal.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/cli/cli-script.h"
#include "kvt/exceptions.h"
#include "kvt/mi/mi-cmds.h"
#include "kvt/mi/mi-parse.h"
#include "kvt/mi/mi-getopt.h"
#include "kvt/mi/mi-main.h"
#include "kvt/observer.h"
#include "kvt/ui-out.h"

namespace {

bool mi_breakpoint_observers_installed;
int mi_can_breakpoint_notify;

void breakpoint_notify(int b) {
  if (!mi_can_breakpoint_notify)
    return;
  // The result of the command is the breakpoint; a failure to describe it
  // leaves the record without it rather than failing the creation.
  char *message = nullptr;
  kvt_breakpoint_query(uiout, b, &message);
  xfree(message);
}

void restore_notify(void *saved) { mi_can_breakpoint_notify = static_cast<int>(reinterpret_cast<intptr_t>(saved)); }

char **mi_command_line_array;
int mi_command_line_array_cnt;
int mi_command_line_array_ptr;

char *mi_read_next_line(void) {
  if (mi_command_line_array_ptr == mi_command_line_array_cnt)
    return nullptr;
  return mi_command_line_array[mi_command_line_array_ptr++];
}

void breakpoint_commands_validator(char *, void *) {}

} // namespace

void mi_cmd_break_insert(const char *, char **argv, int argc) {
  char *condition = nullptr;
  int temp_p = 0, hardware = 0, ignore_count = 0, thread = -1, pending = 0, enabled = 1,
      tracepoint = 0;
  enum opt { HARDWARE_OPT, TEMP_OPT, CONDITION_OPT, IGNORE_COUNT_OPT, THREAD_OPT, PENDING_OPT,
             DISABLE_OPT, TRACEPOINT_OPT };
  static const mi_opt opts[] = {{"h", HARDWARE_OPT, 0}, {"t", TEMP_OPT, 0},
                                {"c", CONDITION_OPT, 1}, {"i", IGNORE_COUNT_OPT, 1},
                                {"p", THREAD_OPT, 1},    {"f", PENDING_OPT, 0},
                                {"d", DISABLE_OPT, 0},   {"a", TRACEPOINT_OPT, 0},
                                {nullptr, 0, 0}};
  int optind = 0;
  char *optarg;
  for (;;) {
    int opt = mi_getopt("mi_cmd_break_insert", argc, argv, opts, &optind, &optarg);
    if (opt < 0)
      break;
    switch (opt) {
    case TEMP_OPT:
      temp_p = 1;
      break;
    case HARDWARE_OPT:
      hardware = 1;
      break;
    case CONDITION_OPT:
      condition = optarg;
      break;
    case IGNORE_COUNT_OPT:
      ignore_count = mi_atoi(optarg);
      break;
    case THREAD_OPT:
      thread = mi_atoi(optarg);
      break;
    case PENDING_OPT:
      pending = 1;
      break;
    case DISABLE_OPT:
      enabled = 0;
      break;
    case TRACEPOINT_OPT:
      tracepoint = 1;
      break;
    }
  }
  if (optind >= argc)
    error(_("mi_cmd_break_insert: Missing <location>"));
  if (optind < argc - 1)
    error(_("mi_cmd_break_insert: Garbage following <location>"));
  char *address = argv[optind];

  if (!mi_breakpoint_observers_installed) {
    observer_attach_breakpoint_created(breakpoint_notify);
    observer_attach_breakpoint_modified(breakpoint_notify);
    observer_attach_breakpoint_deleted(breakpoint_notify);
    mi_breakpoint_observers_installed = true;
  }
  cleanup *back = make_cleanup(restore_notify, reinterpret_cast<void *>(static_cast<intptr_t>(mi_can_breakpoint_notify)));
  mi_can_breakpoint_notify = 1;
  enum bptype kind = tracepoint ? (hardware ? bp_fast_tracepoint : bp_tracepoint)
                                : (hardware ? bp_hardware_breakpoint : bp_breakpoint);
  create_breakpoint(get_current_arch(), address, condition, thread, 0, temp_p, kind, ignore_count,
                    pending ? AUTO_BOOLEAN_TRUE : AUTO_BOOLEAN_FALSE, nullptr, 0, enabled, 0);
  do_cleanups(back);
}

void mi_cmd_break_watch(const char *, char **argv, int argc) {
  enum { REG_WP, READ_WP, ACCESS_WP } type = REG_WP;
  enum opt { READ_OPT, ACCESS_OPT };
  static const mi_opt opts[] = {{"r", READ_OPT, 0}, {"a", ACCESS_OPT, 0}, {nullptr, 0, 0}};
  int optind = 0;
  char *optarg;
  for (;;) {
    int opt = mi_getopt("mi_cmd_break_watch", argc, argv, opts, &optind, &optarg);
    if (opt < 0)
      break;
    type = opt == READ_OPT ? READ_WP : ACCESS_WP;
  }
  if (optind >= argc)
    error(_("mi_cmd_break_watch: Missing <expression>"));
  if (optind < argc - 1)
    error(_("mi_cmd_break_watch: Garbage following <expression>"));
  char *expr = argv[optind];
  switch (type) {
  case REG_WP:
    watch_command_wrapper(expr, 0, 0);
    break;
  case READ_WP:
    rwatch_command_wrapper(expr, 0, 0);
    break;
  case ACCESS_WP:
    awatch_command_wrapper(expr, 0, 0);
    break;
  }
}

void mi_cmd_break_passcount(const char *, char **argv, int argc) {
  if (argc != 2)
    error(_("Usage: tracepoint-number passcount"));
  int n = mi_atoi(argv[0]);
  int p = mi_atoi(argv[1]);
  breakpoint *t = get_breakpoint(n);
  if (t == nullptr || !is_tracepoint(t))
    error(_("Cound not find tracepoint %d"), n);
  t->pass_count = p;
  observer_notify_tracepoint_modified(n);
}

void mi_cmd_break_commands(const char *command, char **argv, int argc) {
  if (argc < 1)
    error(_("USAGE: %s <BKPT> [<COMMAND> [<COMMAND>...]]"), command);
  char *end;
  errno = 0;
  long bnum = strtol(argv[0], &end, 0);
  if (end == argv[0])
    error(_("breakpoint number argument \"%s\" is not a number."), argv[0]);
  if (*end != '\0')
    error(_("junk at the end of breakpoint number argument \"%s\"."), argv[0]);
  breakpoint *b = bnum >= INT32_MIN && bnum <= INT32_MAX ? get_breakpoint(static_cast<int>(bnum)) : nullptr;
  if (b == nullptr)
    error(_("breakpoint %d not found."), static_cast<int>(bnum));

  mi_command_line_array = argv;
  mi_command_line_array_ptr = 1;
  mi_command_line_array_cnt = argc;
  command_line *lines = read_command_lines_1(mi_read_next_line, 1, breakpoint_commands_validator, b);
  // The breakpoint owns the lines from here on, also when they are refused.
  breakpoint_set_commands(b, lines);
}
