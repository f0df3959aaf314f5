// Reverse execution commands (an execution command run once with the
// direction reversed) and bookmarks of points in the execution history.
#define KVT_MODULE "kvt/reverse"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/infrun/infrun.h"
#include "kvt/lang/expression.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/utils.h"

namespace {

// Builds each reverse command by flipping one shared flag, execution_direction, around an ordinary
// command run through execute_command; a cleanup puts the flag back, so the reversal lasts for one
// command. Bookmarks live on a singly linked chain in the order they were saved. Each holds a
// number for the user and an opaque block made by the target, which gets it back on a jump. The
// other bookmark commands walk that chain, and _initialize_reverse hooks everything into the
// command tables.
void exec_direction_default(void *) {
  // The command always ends going forward, whatever it was before.
  execution_direction = EXEC_FORWARD;
}

int target_can_execute_reverse(void) {
  return current_target.to_can_execute_reverse != nullptr &&
         current_target.to_can_execute_reverse();
}

// Refuses when the direction is already reversed, so the cleanup's fixed return to forward does
// not undo a mode the user had set. CMD and ARGS are joined into one line: "step" and "3" give
// "step 3", and null ARGS give "step " with nothing after the space.
void exec_reverse_once(const char *cmd, char *args, int from_tty) {
  if (execution_direction == EXEC_ERROR || !target_can_execute_reverse())
    error(_("Target %s does not support this command."), current_target.to_shortname);
  if (execution_direction == EXEC_REVERSE)
    error(_("Already in reverse mode.  Use '%s' or 'set exec-dir forward'."), cmd);

  std::string line = std::string(cmd) + " " + (args != nullptr ? args : "");
  char *reverse_command = xstrdup(line.c_str());
  // Registered before the direction changes, so an error thrown out of execute_command still finds
  // the reset on the cleanup chain.
  cleanup *old_chain = make_cleanup(exec_direction_default, nullptr);
  make_cleanup(xfree, reverse_command);
  execution_direction = EXEC_REVERSE;
  execute_command(reverse_command, from_tty);
  // old_chain marks the chain as it was before both registrations, so this frees the line and then
  // resets the direction, last in first out.
  do_cleanups(old_chain);
}

void reverse_step(char *args, int from_tty) { exec_reverse_once("step", args, from_tty); }
void reverse_stepi(char *args, int from_tty) { exec_reverse_once("stepi", args, from_tty); }
void reverse_next(char *args, int from_tty) { exec_reverse_once("next", args, from_tty); }
void reverse_nexti(char *args, int from_tty) { exec_reverse_once("nexti", args, from_tty); }
void reverse_continue(char *args, int from_tty) { exec_reverse_once("continue", args, from_tty); }
void reverse_finish(char *args, int from_tty) { exec_reverse_once("finish", args, from_tty); }

// ---- Bookmarks ----

struct bookmark {
  bookmark *next;
  int number;
  CORE_ADDR pc;
  symtab_and_line sal;
  // Comes from the target's to_get_bookmark and is owned by this bookmark; delete_one_bookmark
  // releases it with xfree.
  kvt_byte *opaque;
};

bookmark *bookmark_chain;
// Grows with each save and is not lowered by deletion, so numbers are not reused: after saving 1
// and 2 and deleting 2, the next bookmark is 3.
int bookmark_count;

// Matches B by address, then frees its target data and the node; a B that is not on the chain is
// left alone.
void delete_one_bookmark(bookmark *b) {
  bookmark *prev = nullptr;
  for (bookmark *p = bookmark_chain; p != nullptr; prev = p, p = p->next) {
    if (p != b)
      continue;
    if (prev != nullptr)
      prev->next = b->next;
    else
      bookmark_chain = b->next;
    xfree(b->opaque);
    delete b;
    return;
  }
}

void delete_all_bookmarks(void) {
  while (bookmark_chain != nullptr)
    delete_one_bookmark(bookmark_chain);
}

void save_bookmark_command(char *args, int from_tty) {
  kvt_byte *bookmark_id = current_target.to_get_bookmark(args, from_tty);
  // Keeps an empty input line from saving a second bookmark; it comes before the null check, so it
  // holds after a failure too.
  dont_repeat();
  if (bookmark_id == nullptr)
    error(_("target_get_bookmark failed."));

  regcache *cache = get_current_regcache();
  kvtarch *arch = get_regcache_arch(cache);
  bookmark *b = new bookmark{};
  b->number = ++bookmark_count;
  b->pc = regcache_read_pc(cache);
  b->sal = find_pc_line(b->pc, 0);
  b->sal.pspace = get_frame_program_space(get_current_frame());
  b->opaque = bookmark_id;
  // Appending at the tail keeps the chain, and so the listing, in rising number order. Following
  // the address of the link means an empty chain needs no special case.
  bookmark **tail = &bookmark_chain;
  while (*tail != nullptr)
    tail = &(*tail)->next;
  *tail = b;
  printf_filtered(_("Saved bookmark %d at %s\n"), b->number,
                  paddress(kvtarch_addr_bit(arch), b->sal.pc));
}

// The bookmark ARG names by its number (C's prefixes for the base), or
// null when ARG is no number or no bookmark has it.
bookmark *find_bookmark(const char *arg) {
  char *end;
  // strtoul sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  // Base 0 reads "12" as 12, "0x10" as 16 and "010" as 8.
  unsigned long num = strtoul(arg, &end, 0);
  if (end == arg || errno != 0)
    return nullptr;
  for (bookmark *b = bookmark_chain; b != nullptr; b = b->next)
    if (static_cast<unsigned long>(b->number) == num)
      return b;
  return nullptr;
}

void delete_bookmark_command(char *args, int from_tty) {
  // Checked before the argument, so with an empty chain even an unknown number gives just this
  // warning.
  if (bookmark_chain == nullptr) {
    warning(_("No bookmarks."));
    return;
  }
  if (args == nullptr || *args == '\0') {
    if (from_tty && !query(_("Delete all bookmarks? ")))
      return;
    delete_all_bookmarks();
    return;
  }
  if (bookmark *b = find_bookmark(args)) {
    delete_one_bookmark(b);
    return;
  }
  error(_("delete bookmark: no bookmark found for '%s'."), args);
}

void goto_bookmark_command(char *args, int from_tty) {
  if (args == nullptr || *args == '\0')
    error(_("Command requires an argument."));

  // These words and quoted strings go to the target as typed, for it to interpret, and need no
  // saved bookmark. The comparison looks at the prefix, so "beginning" counts as "begin".
  if (strncmp(args, "start", 5) == 0 || strncmp(args, "begin", 5) == 0 ||
      strncmp(args, "end", 3) == 0) {
    current_target.to_goto_bookmark(reinterpret_cast<kvt_byte *>(args), from_tty);
    return;
  }
  if (args[0] == '\'' || args[0] == '"') {
    size_t len = strlen(args);
    // A lone quote is its own first and last character, so the length test is what rejects it.
    if (len < 2 || args[len - 1] != args[0])
      error(_("Unbalanced quotes: %s"), args);
    current_target.to_goto_bookmark(reinterpret_cast<kvt_byte *>(args), from_tty);
    return;
  }
  if (bookmark *b = find_bookmark(args)) {
    current_target.to_goto_bookmark(b->opaque, from_tty);
    return;
  }
  error(_("goto-bookmark: no bookmark found for '%s'."), args);
}

void bookmarks_info(char *args, int) {
  // An argument is evaluated, and otherwise changes nothing.
  if (args != nullptr && *args != '\0')
    parse_and_eval_long(args);
  if (bookmark_chain == nullptr) {
    printf_filtered(_("No bookmarks.\n"));
    return;
  }
  kvtarch *arch = get_regcache_arch(get_current_regcache());
  printf_filtered(_("Bookmark    Address     Opaque\n"));
  printf_filtered(_("   ID                    Data\n"));
  for (bookmark *b = bookmark_chain; b != nullptr; b = b->next)
    printf_filtered("   %d       %s    '%s'\n", b->number, paddress(kvtarch_addr_bit(arch), b->pc),
                    reinterpret_cast<const char *>(b->opaque));
}

} // namespace

void _initialize_reverse(void) {
  static const run_control_command commands[] = {
      {"reverse-step", reverse_step,
       N_("Step program backward until it reaches the beginning of another source line.\n"
          STEP_COUNT_HELP),
       "rs", class_alias, 1},
      {"reverse-next", reverse_next,
       N_("Step program backward, proceeding through subroutine calls.\n"
          NEXT_OVER_CALLS_HELP("reverse-step") STEP_COUNT_HELP),
       "rn", class_alias, 1},
      {"reverse-stepi", reverse_stepi, N_("Step backward exactly one instruction.\n" STEP_COUNT_HELP),
       "rsi", class_alias, 0},
      {"reverse-nexti", reverse_nexti,
       N_("Step backward one instruction, but proceed through called subroutines.\n"
          STEP_COUNT_HELP),
       "rni", class_alias, 0},
      {"reverse-continue", reverse_continue,
       N_("Continue program being debugged but run it in reverse.\n" IGNORE_COUNT_HELP), "rc",
       class_alias, 0},
      {"reverse-finish", reverse_finish,
       N_("Execute backward until just before selected stack frame is called."), nullptr,
       class_alias, 0},
  };
  add_run_commands(commands);

  add_com("bookmark", class_bookmark, save_bookmark_command,
          _("Set a bookmark in the program's execution history.\n"
            "A bookmark represents a point in the execution history \n"
            "that can be returned to at a later point in the debug session."));
  // Same word as the command above but on deletelist, so it is reached as "delete bookmark".
  add_cmd("bookmark", class_bookmark, delete_bookmark_command,
          _("Delete a bookmark from the bookmark list.\n"
            "Argument is a bookmark number, or no argument to delete all bookmarks.\n"),
          &deletelist);
  add_com("goto-bookmark", class_bookmark, goto_bookmark_command,
          _("Go to an earlier-bookmarked point in the program's execution history.\n"
            "Argument is the bookmark number of a bookmark saved earlier by using \n"
            "the 'bookmark' command, or the special arguments:\n"
            "  start (beginning of recording)\n"
            "  end   (end of recording)\n"));
  add_info("bookmarks", bookmarks_info,
           _("Status of user-settable bookmarks.\n"
             "Bookmarks are user-settable markers representing a point in the \n"
             "execution history that can be returned to later in the same debug \n"
             "session."));
}
