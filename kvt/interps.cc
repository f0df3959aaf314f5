// The interpreter registry, switching and "interpreter-exec".
#include "kvt/interps.h"

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/event-top.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/ui-out.h"

// Keeps a linked list of interpreters and tracks which one is current and which one is top level.
// interp_new builds an entry, interp_add lists it, and interp_set makes it current by suspending
// the old one, swapping uiout, initialising on first use and resuming. The behaviour itself sits
// in the interp_procs table, where a null entry means a default or nothing to do.
// interpreter_exec_cmd borrows an interpreter for a few commands and then switches back.
struct interp {
  char *name;
  interp *next;
  void *data;
  int inited;
  ui_out *interpreter_out;
  const interp_procs *procs;
  int quiet_p;
};

void (*deprecated_command_loop_hook)(void);

static interp *interp_list;
static interp *current_interpreter;
static interp *top_level_interpreter_ptr;

// xmalloc does not clear memory, so every field is set by hand. The name is copied; data, u and
// procs are kept as plain pointers and must stay valid as long as the entry is used.
interp *interp_new(const char *name, void *data, ui_out *u, const interp_procs *procs) {
  interp *n = static_cast<interp *>(xmalloc(sizeof(interp)));
  n->name = xstrdup(name);
  n->data = data;
  n->interpreter_out = u;
  n->quiet_p = 0;
  n->procs = procs;
  n->inited = 0;
  n->next = nullptr;
  return n;
}

// Names must be unique, as interp_lookup stops at the first match. New entries go to the front.
void interp_add(interp *interp) {
  kvt_assert(interp_lookup(interp->name) == NULL);
  interp->next = interp_list;
  interp_list = interp;
}

// Returns 1 when INTERP is running, or 0 when it would not resume and the old one was put back. A
// top-level switch is allowed once, before any interpreter is current.
int interp_set(interp *interp, int top_level) {
  struct interp *old_interp = current_interpreter;
  int first_time = 0;
  char buffer[64];

  kvt_assert(!top_level || !current_interpreter);
  kvt_assert(!top_level || !top_level_interpreter_ptr);

  if (current_interpreter != nullptr) {
    do_all_continuations();
    ui_out_flush(uiout);
    if (current_interpreter->procs->suspend_proc &&
        !current_interpreter->procs->suspend_proc(current_interpreter->data))
      error(_("Could not suspend interpreter \"%s\"."), current_interpreter->name);
  } else
    first_time = 1;

  current_interpreter = interp;
  if (top_level)
    top_level_interpreter_ptr = interp;

  // interpreter_p must point to heap memory, because it is freed here; a null one stays null.
  if (interpreter_p != nullptr && strcmp(current_interpreter->name, interpreter_p) != 0) {
    xfree(interpreter_p);
    interpreter_p = xstrdup(current_interpreter->name);
  }

  uiout = interp->interpreter_out;

  if (!interp->inited) {
    if (interp->procs->init_proc != nullptr)
      interp->data = interp->procs->init_proc(top_level);
    interp->inited = 1;
  }

  // Drops hooks left by the previous interpreter. This comes after init_proc and before
  // resume_proc, so hooks meant to last have to be set in resume_proc.
  clear_interpreter_hooks();

  if (interp->procs->resume_proc != nullptr && !interp->procs->resume_proc(interp->data)) {
    // The failed interpreter is already current, so this nested call suspends it before resuming
    // the old one.
    if (old_interp == nullptr || !interp_set(old_interp, 0))
      internal_error(__FILE__, __LINE__, _("Failed to initialize new interp \"%s\" %s"),
                     interp->name, "and could not restore old interp!\n");
    return 0;
  }

  if (!first_time && !interp_quiet_p(interp)) {
    // The name is cut to 24 characters: 26 before it, 24 and 3 after make 53, which with the null
    // fits the 64-byte buffer.
    snprintf(buffer, sizeof buffer, "Switching to interpreter \"%.24s\".\n", interp->name);
    ui_out_text(uiout, buffer);
    display_kvt_prompt(nullptr);
  }
  return 1;
}

interp *interp_lookup(const char *name) {
  if (name == nullptr || strlen(name) == 0)
    return nullptr;
  for (interp *i = interp_list; i != nullptr; i = i->next)
    if (strcmp(i->name, name) == 0)
      return i;
  return nullptr;
}

ui_out *interp_ui_out(interp *interp) {
  if (interp != nullptr)
    return interp->interpreter_out;
  return current_interpreter->interpreter_out;
}

const char *interp_name(interp *interp) { return interp->name; }

int current_interp_named_p(const char *interp_name) {
  if (current_interpreter)
    return strcmp(current_interpreter->name, interp_name) == 0;
  return 0;
}

int current_interp_display_prompt_p(void) {
  if (current_interpreter == nullptr || current_interpreter->procs->prompt_proc_p == nullptr)
    return 0;
  return current_interpreter->procs->prompt_proc_p(current_interpreter->data);
}

void current_interp_command_loop(void) {
  if (deprecated_command_loop_hook != nullptr)
    deprecated_command_loop_hook();
  else if (current_interpreter != nullptr &&
           current_interpreter->procs->command_loop_proc != nullptr)
    current_interpreter->procs->command_loop_proc(current_interpreter->data);
  else
    cli_command_loop();
}

int interp_quiet_p(interp *interp) {
  if (interp != nullptr)
    return interp->quiet_p;
  return current_interpreter->quiet_p;
}

int interp_set_quiet(interp *interp, int quiet) {
  int old_val = interp->quiet_p;
  interp->quiet_p = quiet;
  return old_val;
}

int interp_exec_p(interp *interp) { return interp->procs->exec_proc != nullptr; }

// Without an exec_proc nothing runs and the result is the same as for success; interp_exec_p tells
// the cases apart.
kvt_exception interp_exec(interp *interp, const char *command_str) {
  if (interp->procs->exec_proc != nullptr)
    return interp->procs->exec_proc(interp->data, command_str);
  return exception_none;
}

void clear_interpreter_hooks(void) {
  deprecated_command_loop_hook = nullptr;
  deprecated_query_hook = nullptr;
}

interp *top_level_interpreter(void) { return top_level_interpreter_ptr; }

void *top_level_interpreter_data(void) {
  kvt_assert(top_level_interpreter_ptr);
  return top_level_interpreter_ptr->data;
}

static void interpreter_exec_cmd(char *args, int) {
  interp *old_interp, *interp_to_use;
  char **prules = nullptr;
  char **trule = nullptr;
  unsigned int nrules;
  unsigned int i;
  int old_quiet, use_quiet;

  if (args == nullptr)
    error_no_arg(_("interpreter-exec command"));

  prules = kvt_buildargv(args);
  make_cleanup_freeargv(prules);

  nrules = 0;
  for (trule = prules; *trule != nullptr; trule++)
    nrules++;

  if (nrules < 2)
    error(_("usage: interpreter-exec <interpreter> [ <command> ... ]"));

  old_interp = current_interpreter;

  interp_to_use = interp_lookup(prules[0]);
  if (interp_to_use == nullptr)
    error(_("Could not find interpreter \"%s\"."), prules[0]);

  // Both are quieted so neither switch prints a notice. If they are the same interpreter with
  // quiet at 0, old_quiet is 0 and use_quiet is 1, so use_quiet must be restored first and
  // old_quiet last to end at 0.
  old_quiet = interp_set_quiet(old_interp, 1);
  use_quiet = interp_set_quiet(interp_to_use, 1);

  if (!interp_set(interp_to_use, 0)) {
    interp_set_quiet(interp_to_use, use_quiet);
    interp_set_quiet(old_interp, old_quiet);
    error(_("Could not switch to interpreter \"%s\"."), prules[0]);
  }

  for (i = 1; i < nrules; i++) {
    kvt_exception e = interp_exec(interp_to_use, prules[i]);
    if (e.reason < 0) {
      // The switch back and the flags come before error, which does not return; commands after the
      // failing one are not run.
      interp_set(old_interp, 0);
      logging_resume_streams();
      interp_set_quiet(interp_to_use, use_quiet);
      interp_set_quiet(old_interp, old_quiet);
      error(_("error in command: \"%s\"."), prules[i]);
    }
  }

  interp_set(old_interp, 0);
  logging_resume_streams();
  interp_set_quiet(interp_to_use, use_quiet);
  interp_set_quiet(old_interp, old_quiet);
}

static char **interpreter_completer(cmd_list_element *, char *text, char *word) {
  int alloced = 0;
  for (interp *i = interp_list; i != nullptr; i = i->next)
    ++alloced;
  // One extra zeroed slot ends the array with a null.
  char **matches = static_cast<char **>(xcalloc(alloced + 1, sizeof(char *)));
  int num_matches = 0;
  size_t textlen = strlen(text);
  for (interp *i = interp_list; i != nullptr; i = i->next)
    if (strncmp(i->name, text, textlen) == 0) {
      char *r;
      // Matches are returned from WORD on, not from TEXT. For "console" with text "con", a word
      // starting at the "n" gives "nsole"; a word starting two characters before text gets those
      // two put in front of the name.
      if (word == text)
        r = xstrdup(i->name);
      else if (word > text)
        r = xstrdup(i->name + (word - text));
      else {
        r = static_cast<char *>(xmalloc(strlen(i->name) + (text - word) + 1));
        memcpy(r, word, text - word);
        strcpy(r + (text - word), i->name);
      }
      matches[num_matches++] = r;
    }
  if (num_matches == 0) {
    xfree(matches);
    return nullptr;
  }
  return matches;
}

void _initialize_interpreter(void) {
  cmd_list_element *c = add_cmd(
      "interpreter-exec", class_support, interpreter_exec_cmd,
      _("Execute a command in an interpreter.  It takes two arguments:\nThe first argument is "
        "the name of the interpreter to use.\nThe second argument is the command to execute.\n"),
      &cmdlist);
  set_cmd_completer(c, interpreter_completer);
}
