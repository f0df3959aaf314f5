// Command files and the hooks around commands.  User-defined commands and
// the control commands join here with the command-script module.
#include "kvt/cli/cli-script.h"

#include "kvt/cli/cli-cmds.h"
#include "kvt/exceptions.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/value/value.h"
#include "kvt/lang/expression.h"
#include "kvt/python/python.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <pthread.h>
#include <string>

static int command_nest_depth = 1;
static int suppress_next_print_command_trace;
int source_verbose;

void reset_command_nest_depth(void) {
  command_nest_depth = 1;
  suppress_next_print_command_trace = 0;
}

void print_command_trace(const char *cmd) {
  if (suppress_next_print_command_trace) {
    suppress_next_print_command_trace = 0;
    return;
  }
  if (!source_verbose && !trace_commands)
    return;
  for (int i = 0; i < command_nest_depth; i++)
    printf_filtered("+");
  printf_filtered("%s\n", cmd);
}

int in_user_command;

// ---- The command tree ----

static command_line *build_command_line(enum command_control_type type, const char *args) {
  if (args == nullptr || *args == '\0') {
    if (type == if_control)
      error(_("if/while commands require arguments."));
    else if (type == while_control)
      error(_("if/while commands require arguments."));
  }
  kvt_assert(args != NULL);
  command_line *cmd = static_cast<command_line *>(xmalloc(sizeof(command_line)));
  cmd->next = nullptr;
  cmd->control_type = type;
  cmd->body_count = 1;
  cmd->body_list = static_cast<command_line **>(xzalloc(sizeof(command_line *)));
  cmd->line = xstrdup(args);
  return cmd;
}

void free_command_lines(command_line **lptr) {
  command_line *l = *lptr;
  while (l) {
    for (int i = 0; i < l->body_count; i++)
      free_command_lines(&l->body_list[i]);
    command_line *next = l->next;
    xfree(l->body_list);
    xfree(l->line);
    xfree(l);
    l = next;
  }
  *lptr = nullptr;
}

static void do_free_command_lines_cleanup(void *arg) {
  free_command_lines(static_cast<command_line **>(arg));
}

cleanup *make_cleanup_free_command_lines(command_line **arg) {
  return make_cleanup(do_free_command_lines_cleanup, arg);
}

command_line *copy_command_lines(command_line *cmds) {
  command_line *result = nullptr;
  command_line **tail = &result;
  for (; cmds; cmds = cmds->next) {
    command_line *c = static_cast<command_line *>(xmalloc(sizeof(command_line)));
    c->next = nullptr;
    c->line = cmds->line ? xstrdup(cmds->line) : nullptr;
    c->control_type = cmds->control_type;
    c->body_count = cmds->body_count;
    c->body_list = nullptr;
    if (cmds->body_count > 0) {
      c->body_list = static_cast<command_line **>(xmalloc(sizeof(command_line *) * cmds->body_count));
      for (int i = 0; i < cmds->body_count; i++)
        c->body_list[i] = copy_command_lines(cmds->body_list[i]);
    }
    *tail = c;
    tail = &c->next;
  }
  return result;
}

// ---- User-command arguments ----

namespace {
constexpr int MAXUSERARGS = 10;
struct user_args {
  user_args *next;
  char *command;
  struct {
    char *arg;
    int len;
  } a[MAXUSERARGS];
  int count;
};
user_args *user_args_stack;
} // namespace

static void arg_cleanup(void *) {
  user_args *oargs = user_args_stack;
  if (!user_args_stack)
    internal_error(__FILE__, __LINE__, _("arg_cleanup called with no user args.\n"));
  user_args_stack = user_args_stack->next;
  xfree(oargs->command);
  xfree(oargs);
}

static cleanup *setup_user_args(char *p) {
  user_args *args = static_cast<user_args *>(xzalloc(sizeof(user_args)));
  args->next = user_args_stack;
  user_args_stack = args;
  cleanup *old_chain = make_cleanup(arg_cleanup, nullptr);
  if (p == nullptr)
    return old_chain;
  args->command = p = xstrdup(p);
  int arg_count = 0;
  while (*p) {
    char *start_arg;
    int squote = 0, dquote = 0, bsquote = 0;
    if (arg_count >= MAXUSERARGS)
      error(_("user defined function may only have %d arguments."), MAXUSERARGS);
    while (*p == ' ' || *p == '\t')
      p++;
    if (*p == '\0')
      break;
    start_arg = p;
    while (*p) {
      if (((*p == ' ' || *p == '\t')) && !squote && !dquote && !bsquote)
        break;
      if (bsquote)
        bsquote = 0;
      else if (*p == '\\')
        bsquote = 1;
      else if (squote) {
        if (*p == '\'')
          squote = 0;
      } else if (dquote) {
        if (*p == '"')
          dquote = 0;
      } else if (*p == '\'')
        squote = 1;
      else if (*p == '"')
        dquote = 1;
      p++;
    }
    args->a[arg_count].arg = start_arg;
    args->a[arg_count].len = p - start_arg;
    arg_count++;
    args->count++;
  }
  return old_chain;
}

// Replaces "$argc" and "$argN" by the arguments of the innermost user
// command.
static char *insert_args(const char *line) {
  if (user_args_stack == nullptr)
    return xstrdup(line);
  std::string out;
  const char *p = line;
  while (*p) {
    if (strncmp(p, "$arg", 4) == 0 && (isdigit((unsigned char)p[4]) || p[4] == 'c')) {
      if (p[4] == 'c') {
        out += std::to_string(user_args_stack->count);
      } else {
        int i = p[4] - '0';
        if (i >= user_args_stack->count)
          error(_("Missing argument %d in user function."), i);
        out.append(user_args_stack->a[i].arg, user_args_stack->a[i].len);
      }
      p += 5;
    } else
      out += *p++;
  }
  return xstrdup(out.c_str());
}

// ---- Execution ----

static void do_restore_user_call_depth(void *call_depth) {
  int *depth = static_cast<int *>(call_depth);
  (*depth)--;
  if (*depth == 0)
    in_user_command = 0;
}

static void do_restore_instream_cleanup(void *stream) { instream = static_cast<FILE *>(stream); }

void execute_user_command(cmd_list_element *c, char *args) {
  command_line *cmdlines;
  cleanup *old_chain;
  enum command_control_type ret;

  old_chain = setup_user_args(args);

  cmdlines = c->user_commands;
  if (cmdlines == nullptr) {
    do_cleanups(old_chain);
    return;
  }

  // Whatever the setting, a recursion ends before the host stack does.
  if ((max_user_call_depth != INT_MAX && user_call_depth + 1 > max_user_call_depth) ||
      host_stack_nearly_exhausted())
    error(_("Max user call depth exceeded -- command aborted."));
  // The body may redefine the command it belongs to.
  cmd_hold hold(c);
  ++user_call_depth;
  make_cleanup(do_restore_user_call_depth, &user_call_depth);

  make_cleanup(do_restore_instream_cleanup, instream);
  instream = nullptr;
  in_user_command = 1;

  command_nest_depth++;
  while (cmdlines) {
    ret = execute_control_command(cmdlines);
    if (ret != simple_control && ret != break_control) {
      warning(_("Error executing canned sequence of commands."));
      break;
    }
    cmdlines = cmdlines->next;
  }
  command_nest_depth--;
  do_cleanups(old_chain);
}

// Traces a control line and returns its text with the arguments put in
// (released by the cleanups).
static char *trace_and_substitute(const char *keyword, command_line *cmd) {
  std::string traced = std::string(keyword) + " " + cmd->line;
  print_command_trace(traced.c_str());
  char *new_line = insert_args(cmd->line);
  make_cleanup(xfree, new_line);
  return new_line;
}

enum command_control_type execute_control_command(command_line *cmd) {
  enum command_control_type ret = invalid_control;
  cleanup *old_chain = make_cleanup(null_cleanup, nullptr);

  switch (cmd->control_type) {
  case simple_control: {
    char *new_line = insert_args(cmd->line);
    make_cleanup(xfree, new_line);
    execute_command(new_line, 0);
    ret = cmd->control_type;
    break;
  }
  case continue_control:
    print_command_trace("loop_continue");
    ret = cmd->control_type;
    break;
  case break_control:
    print_command_trace("loop_break");
    ret = cmd->control_type;
    break;
  case while_control: {
    char *new_line = trace_and_substitute("while", cmd);
    ret = simple_control;
    int loop = 1;
    while (loop == 1) {
      QUIT;
      // The condition is evaluated afresh on every pass.
      long cond_result = parse_and_eval_long(new_line);
      free_all_values();
      if (!cond_result)
        break;
      command_line *current = *cmd->body_list;
      while (current) {
        command_nest_depth++;
        ret = execute_control_command(current);
        command_nest_depth--;
        if (ret == invalid_control || ret == break_control) {
          loop = 0;
          break;
        }
        if (ret == continue_control)
          break;
        current = current->next;
      }
    }
    if (ret == break_control)
      ret = simple_control;
    break;
  }
  case if_control: {
    char *new_line = trace_and_substitute("if", cmd);
    ret = simple_control;
    long cond = parse_and_eval_long(new_line);
    free_all_values();
    command_line *current = nullptr;
    if (cond)
      current = *cmd->body_list;
    else if (cmd->body_count == 2)
      current = *(cmd->body_list + 1);
    while (current) {
      command_nest_depth++;
      ret = execute_control_command(current);
      command_nest_depth--;
      if (ret != simple_control)
        break;
      current = current->next;
    }
    break;
  }
  case commands_control: {
    // A breakpoint's command list: recorded, not run.
    char *new_line = insert_args(cmd->line);
    if (new_line == nullptr)
      break;
    make_cleanup(xfree, new_line);
    ret = commands_from_control_command(new_line, cmd);
    break;
  }
  case python_control:
    eval_python_from_control_command(cmd);
    ret = simple_control;
    break;
  default:
    warning(_("Invalid control type in canned commands structure."));
    break;
  }
  do_cleanups(old_chain);
  return ret;
}

enum command_control_type execute_control_command_untraced(command_line *cmd) {
  suppress_next_print_command_trace = 1;
  return execute_control_command(cmd);
}

// ---- Reading ----

static int control_level;

static char *read_next_line(void) {
  char control_prompt[256];
  int i = 0;
  const char *prompt_ptr;
  if (control_level >= 254)
    error(_("Control nesting too deep!"));
  if (instream == stdin) {
    for (i = 0; i < control_level; i++)
      control_prompt[i] = ' ';
    control_prompt[i] = '>';
    control_prompt[i + 1] = '\0';
    prompt_ptr = control_prompt;
  } else
    prompt_ptr = nullptr;
  return command_line_input(prompt_ptr, instream == stdin, "commands");
}

static command_line *new_bodyless_node(enum command_control_type type, char *line) {
  command_line *c = static_cast<command_line *>(xmalloc(sizeof(command_line)));
  c->next = nullptr;
  c->line = line;
  c->control_type = type;
  c->body_count = 0;
  c->body_list = nullptr;
  return c;
}

static enum misc_command_type process_next_line(char *p, command_line **command,
                                                int parse_commands,
                                                void (*validator)(char *, void *),
                                                void *closure) {
  char *p_end, *p_start;
  if (p == nullptr)
    return end_command;
  p_end = p + strlen(p);
  while (p_end > p && (p_end[-1] == ' ' || p_end[-1] == '\t'))
    p_end--;
  p_start = p;
  while (p_start < p_end && (*p_start == ' ' || *p_start == '\t'))
    p_start++;
  if (p_end - p_start == 3 && !strncmp(p_start, "end", 3))
    return end_command;

  if (parse_commands) {
    p = p_start;
    if (p_end == p || p[0] == '#')
      return nop_command;
    if (p_end - p == 4 && !strncmp(p, "else", 4))
      return else_command;
    std::string t(p, p_end - p);
    size_t n = t.size();
    if ((n >= 14 && t.compare(0, 14, "while-stepping") == 0) ||
        (n >= 8 && t.compare(0, 8, "stepping") == 0) || (n >= 2 && t.compare(0, 2, "ws") == 0)) {
      *command = build_command_line(while_stepping_control, t.c_str());
    } else if (n >= 6 && t.compare(0, 5, "while") == 0) {
      const char *q = t.c_str() + 5;
      while (*q == ' ' || *q == '\t')
        q++;
      *command = build_command_line(while_control, q);
    } else if (n >= 3 && t.compare(0, 2, "if") == 0) {
      const char *q = t.c_str() + 2;
      while (*q == ' ' || *q == '\t')
        q++;
      *command = build_command_line(if_control, q);
    } else if (n >= 8 && t.compare(0, 8, "commands") == 0) {
      const char *q = t.c_str() + 8;
      while (*q == ' ' || *q == '\t')
        q++;
      *command = build_command_line(commands_control, q);
    } else if (t == "python") {
      *command = build_command_line(python_control, "");
    } else if (t == "loop_break" || t == "loop_continue") {
      *command = new_bodyless_node(t == "loop_break" ? break_control : continue_control, nullptr);
    } else {
      *command = new_bodyless_node(simple_control, xstrdup(t.c_str()));
    }
  } else {
    *command = new_bodyless_node(simple_control, savestring(p, p_end - p));
  }

  if (validator) {
    command_line *made = *command;
    kvt_exception e = kvt_catch(uiout, mask_all, [&] { validator(made->line, closure); });
    if (e.reason < 0) {
      free_command_lines(command);
      throw_exception(e);
    }
  }
  return ok_command;
}

// Whether a command of this kind has a body of lines, ended by "end".
static bool opens_block(enum command_control_type t) {
  return t == while_control || t == while_stepping_control || t == if_control ||
         t == python_control || t == commands_control;
}

static enum command_control_type recurse_read_control_structure(
    char *(*read_next_line_func)(void), command_line *current_cmd,
    void (*validator)(char *, void *), void *closure);

// Reads the body of CMD, one level deeper, when its kind has one; a command
// without a body reads as simple_control.
static enum command_control_type read_block_body(char *(*read_next_line_func)(void),
                                                 command_line *cmd,
                                                 void (*validator)(char *, void *),
                                                 void *closure) {
  if (!opens_block(cmd->control_type))
    return simple_control;
  control_level++;
  enum command_control_type ret =
      recurse_read_control_structure(read_next_line_func, cmd, validator, closure);
  control_level--;
  return ret;
}

static enum command_control_type recurse_read_control_structure(
    char *(*read_next_line_func)(void), command_line *current_cmd,
    void (*validator)(char *, void *), void *closure) {
  int current_body, i;
  enum misc_command_type val;
  enum command_control_type ret;
  command_line **body_ptr, *child_tail, *next;

  child_tail = nullptr;
  current_body = 1;

  if (current_cmd->control_type == simple_control)
    error(_("Recursed on a simple control type."));
  if (current_body > current_cmd->body_count)
    error(_("Allocated body is smaller than this command type needs."));

  while (1) {
    dont_repeat();
    next = nullptr;
    val = process_next_line(read_next_line_func(), &next,
                            current_cmd->control_type != python_control, validator, closure);
    if (val == end_command) {
      if (opens_block(current_cmd->control_type)) {
        ret = simple_control;
        break;
      }
      ret = invalid_control;
      break;
    }
    if (val == else_command) {
      if (current_cmd->control_type == if_control && current_body == 1) {
        current_cmd->body_count = 2;
        current_cmd->body_list = static_cast<command_line **>(
            xrealloc(current_cmd->body_list, sizeof(command_line *) * 2));
        current_cmd->body_list[1] = nullptr;
        current_body++;
        child_tail = nullptr;
        continue;
      }
      ret = invalid_control;
      break;
    }
    if (val == nop_command)
      continue;
    if (child_tail)
      child_tail->next = next;
    else {
      body_ptr = current_cmd->body_list;
      for (i = 1; i < current_body; i++)
        body_ptr++;
      *body_ptr = next;
    }
    child_tail = next;
    ret = read_block_body(read_next_line_func, next, validator, closure);
    if (ret != simple_control)
      break;
  }
  dont_repeat();
  return ret;
}

command_line *read_command_lines_1(char *(*read_next_line_func)(void), int parse_commands,
                                   void (*validator)(char *, void *), void *closure) {
  command_line *head, *tail, *next;
  cleanup *old_chain = nullptr;
  enum command_control_type ret;
  enum misc_command_type val;

  control_level = 0;
  head = tail = nullptr;

  while (1) {
    dont_repeat();
    next = nullptr;
    val = process_next_line(read_next_line_func(), &next, parse_commands, validator, closure);
    if (val == end_command)
      break;
    if (val == nop_command)
      continue;
    if (val == else_command) {
      ret = invalid_control;
      break;
    }
    // Appended before its body is read, so that an error or a quit while
    // reading the body frees it with the rest.
    if (tail)
      tail->next = next;
    else {
      head = next;
      old_chain = make_cleanup_free_command_lines(&head);
    }
    tail = next;
    if (read_block_body(read_next_line_func, next, validator, closure) == invalid_control) {
      ret = invalid_control;
      break;
    }
    ret = simple_control;
  }

  dont_repeat();
  if (head) {
    if (val == end_command && ret != invalid_control)
      discard_cleanups(old_chain);
    else
      do_cleanups(old_chain);
  }
  return head;
}

command_line *read_command_lines(char *prompt_arg, int from_tty, int parse_commands,
                                 void (*validator)(char *, void *), void *closure) {
  if (from_tty && input_from_terminal_p()) {
    printf_unfiltered("%s\n%s\n", prompt_arg, "End with a line saying just \"end\".");
    kvt_flush(kvt_stdout);
  }
  return read_command_lines_1(read_next_line, parse_commands, validator, closure);
}

command_line *get_command_line(enum command_control_type type, char *arg) {
  command_line *cmd = build_command_line(type, arg);
  cleanup *old_chain = make_cleanup_free_command_lines(&cmd);
  if (recurse_read_control_structure(read_next_line, cmd, nullptr, nullptr) == invalid_control) {
    warning(_("Error reading in canned sequence of commands."));
    do_cleanups(old_chain);
    return nullptr;
  }
  discard_cleanups(old_chain);
  return cmd;
}

// Reads the body of a "while" or "if" typed at the top level, then runs it.
static void read_and_execute_control(enum command_control_type type, char *arg) {
  control_level = 1;
  command_line *command = get_command_line(type, arg);
  if (command == nullptr)
    return;
  cleanup *old_chain = make_cleanup_free_command_lines(&command);
  execute_control_command_untraced(command);
  do_cleanups(old_chain);
}

void while_command(char *arg, int) { read_and_execute_control(while_control, arg); }

void if_command(char *arg, int) { read_and_execute_control(if_control, arg); }

// ---- Printing ----

// A line of a listing at DEPTH.
static void print_listing_line(ui_out *u, unsigned int depth, const char *text) {
  if (depth)
    ui_out_spaces(u, 2 * depth);
  ui_out_field_string(u, nullptr, text);
  ui_out_text(u, "\n");
}

void print_command_lines(ui_out *u, command_line *cmd, unsigned int depth) {
  for (command_line *list = cmd; list; list = list->next) {
    std::string head;
    switch (list->control_type) {
    case simple_control:
      print_listing_line(u, depth, list->line);
      continue;
    case continue_control:
      print_listing_line(u, depth, "loop_continue");
      continue;
    case break_control:
      print_listing_line(u, depth, "loop_break");
      continue;
    case while_control:
      head = std::string("while ") + list->line;
      break;
    case while_stepping_control:
      head = list->line;
      break;
    case if_control:
      head = std::string("if ") + list->line;
      break;
    case commands_control:
      head = *list->line ? std::string("commands ") + list->line : std::string("commands");
      break;
    case python_control:
      head = "python";
      break;
    default:
      continue;
    }
    print_listing_line(u, depth, head.c_str());
    // Python lines keep their own indentation.
    unsigned int body_depth = list->control_type == python_control ? 0 : depth + 1;
    print_command_lines(u, list->body_list[0], body_depth);
    if (list->control_type == if_control && list->body_count == 2) {
      print_listing_line(u, depth, "else");
      print_command_lines(u, list->body_list[1], body_depth);
    }
    print_listing_line(u, depth, "end");
  }
}

// ---- define, document, show user ----

static void validate_comname(char **comname, cmd_list_element ***list) {
  if (*comname == nullptr)
    error_no_arg(_("name of command to define"));
  *list = &cmdlist;
  char *last_word = *comname + strlen(*comname);
  while (last_word > *comname && isspace((unsigned char)last_word[-1]))
    --last_word;
  // The argument arrives without trailing blanks, so the last word ends at
  // the end.
  char *end = last_word;
  while (last_word > *comname && !isspace((unsigned char)last_word[-1]))
    --last_word;
  if (last_word != *comname) {
    std::string prefix(*comname, last_word - *comname);
    while (!prefix.empty() && isspace((unsigned char)prefix.back()))
      prefix.pop_back();
    char *tem = prefix.data();
    cmd_list_element *c = lookup_cmd(&tem, cmdlist, "", 0, 1);
    if (c->prefixlist == nullptr)
      error(_("\"%s\" is not a prefix command."), prefix.c_str());
    *list = c->prefixlist;
    *comname = last_word;
  }
  for (char *p = *comname; p < end; p++)
    if (!isalnum((unsigned char)*p) && *p != '-' && *p != '_')
      error(_("Junk in argument list: \"%s\""), p);
}

static void user_defined_command(char *, int) {}

void define_command(char *comname, int from_tty) {
  enum cmd_hook_type { CMD_NO_HOOK = 0, CMD_PRE_HOOK, CMD_POST_HOOK };
  command_line *cmds;
  cmd_list_element *c, *newc, *hookc = nullptr, **list;
  char *tem, *comfull;
  int hook_type = CMD_NO_HOOK;
  int hook_name_size = 0;
#define HOOK_STRING "hook-"
#define HOOK_LEN 5
#define HOOK_POST_STRING "hookpost-"
#define HOOK_POST_LEN 9

  comfull = comname;
  validate_comname(&comname, &list);

  tem = comname;
  c = lookup_cmd(&tem, *list, "", -1, 1);
  if (c && strcmp(comname, c->name) != 0)
    c = nullptr;

  if (c) {
    int q;
    if (c->theclass == class_user || c->theclass == class_alias)
      q = query(_("Redefine command \"%s\"? "), c->name);
    else
      q = query(_("Really redefine built-in command \"%s\"? "), c->name);
    if (!q)
      error(_("Command \"%s\" not redefined."), c->name);
  }

  if (!strncmp(comname, HOOK_STRING, HOOK_LEN)) {
    hook_type = CMD_PRE_HOOK;
    hook_name_size = HOOK_LEN;
  } else if (!strncmp(comname, HOOK_POST_STRING, HOOK_POST_LEN)) {
    hook_type = CMD_POST_HOOK;
    hook_name_size = HOOK_POST_LEN;
  }

  if (hook_type != CMD_NO_HOOK) {
    tem = comname + hook_name_size;
    hookc = lookup_cmd(&tem, *list, "", -1, 0);
    if (hookc && strcmp(comname + hook_name_size, hookc->name) != 0)
      hookc = nullptr;
    if (!hookc) {
      warning(_("Your new `%s' command does not hook any existing command."), comfull);
      if (!query(_("Proceed? ")))
        error(_("Not confirmed."));
    }
  }

  comname = xstrdup(comname);
  cleanup *name_cleanup = make_cleanup(xfree, comname);
  for (tem = comname; *tem; tem++)
    if (isupper((unsigned char)*tem))
      *tem = tolower((unsigned char)*tem);

  std::string prompt = std::string("Type commands for definition of \"") + comfull + "\".";
  cmds = read_command_lines(prompt.data(), from_tty, 1, nullptr, nullptr);
  discard_cleanups(name_cleanup);

  // Replacing C frees its old body and texts, or keeps them for the run
  // still using them.
  newc = add_cmd(comname, class_user, user_defined_command,
                 xstrdup((c && c->theclass == class_user) ? c->doc : "User-defined."), list);
  newc->user_commands = cmds;
  newc->flags |= MALLOCED_NAME | MALLOCED_DOC;

  if (hookc) {
    switch (hook_type) {
    case CMD_PRE_HOOK:
      hookc->hook_pre = newc;
      newc->hookee_pre = hookc;
      break;
    case CMD_POST_HOOK:
      hookc->hook_post = newc;
      newc->hookee_post = hookc;
      break;
    default:
      internal_error(__FILE__, __LINE__, _("bad switch"));
    }
  }
}

void document_command(char *comname, int from_tty) {
  command_line *doclines;
  cmd_list_element *c, **list;
  char *tem, *comfull;

  comfull = comname;
  validate_comname(&comname, &list);
  tem = comname;
  c = lookup_cmd(&tem, *list, "", 0, 1);
  if (c->theclass != class_user)
    error(_("Command \"%s\" is built-in."), comfull);

  std::string prompt = std::string("Type documentation for \"") + comfull + "\".";
  doclines = read_command_lines(prompt.data(), from_tty, 0, nullptr, nullptr);

  std::string doc;
  for (command_line *cl1 = doclines; cl1; cl1 = cl1->next) {
    doc += cl1->line;
    if (cl1->next)
      doc += "\n";
  }
  if (c->flags & MALLOCED_DOC)
    xfree(const_cast<char *>(c->doc));
  c->doc = xstrdup(doc.c_str());
  c->flags |= MALLOCED_DOC;
  free_command_lines(&doclines);
}

static void show_user_1(cmd_list_element *c, const char *prefix, const char *name,
                        ui_file *stream) {
  if (c->prefixlist != nullptr) {
    const char *prefixname = c->prefixname;
    for (c = *c->prefixlist; c != nullptr; c = c->next)
      if (c->theclass == class_user || c->prefixlist != nullptr)
        show_user_1(c, prefixname, c->name, stream);
    return;
  }
  command_line *cmdlines = c->user_commands;
  if (!cmdlines)
    return;
  fprintf_filtered(stream, "User command \"%s%s\":\n", prefix, name);
  print_command_lines(uiout, cmdlines, 1);
  fputs_filtered("\n", stream);
}

void show_user(char *args, int) {
  cmd_list_element *c;
  if (args) {
    char *comname = args;
    c = lookup_cmd(&comname, cmdlist, "", 0, 1);
    if (c->theclass != class_user)
      error(_("Not a user command."));
    show_user_1(c, "", args, kvt_stdout);
  } else {
    for (c = cmdlist; c; c = c->next)
      if (c->theclass == class_user || c->prefixlist != nullptr)
        show_user_1(c, "", c->name, kvt_stdout);
  }
}

static void clear_hook_in_cleanup(void *data) {
  static_cast<cmd_list_element *>(data)->hook_in = 0;
}

void execute_cmd_pre_hook(cmd_list_element *c) {
  if ((c->hook_pre) && (!c->hook_in)) {
    cleanup *cleanups = make_cleanup(clear_hook_in_cleanup, c);
    c->hook_in = 1;
    execute_user_command(c->hook_pre, nullptr);
    do_cleanups(cleanups);
  }
}

void execute_cmd_post_hook(cmd_list_element *c) {
  if ((c->hook_post) && (!c->hook_in)) {
    cleanup *cleanups = make_cleanup(clear_hook_in_cleanup, c);
    c->hook_in = 1;
    execute_user_command(c->hook_post, nullptr);
    do_cleanups(cleanups);
  }
}

namespace {
struct source_cleanup_lines_args {
  int old_line;
  const char *old_file;
};
} // namespace

static void source_cleanup_lines(void *args) {
  auto *p = static_cast<source_cleanup_lines_args *>(args);
  source_line_number = p->old_line;
  source_file_name = p->old_file;
}

static void do_fclose_cleanup(void *stream) { fclose(static_cast<FILE *>(stream)); }

// Command files being read, the outermost first at 1.  A file that sources
// itself stops here, each outer file then adding its own line to the error.
static int script_nest_depth;
constexpr int max_script_nest_depth = 32;

static void do_leave_script_cleanup(void *) { script_nest_depth--; }

void script_from_file(FILE *stream, const char *file) {
  if (stream == nullptr)
    internal_error(__FILE__, __LINE__, _("called with NULL file pointer!"));

  cleanup *old_cleanups = make_cleanup(do_fclose_cleanup, stream);
  if (script_nest_depth >= max_script_nest_depth)
    error(_("%s: command files nested more than %d deep."), file, max_script_nest_depth);
  script_nest_depth++;
  make_cleanup(do_leave_script_cleanup, nullptr);
  source_cleanup_lines_args old_lines;
  old_lines.old_line = source_line_number;
  old_lines.old_file = source_file_name;
  make_cleanup(source_cleanup_lines, &old_lines);
  source_line_number = 0;
  source_file_name = file;
  make_cleanup_restore_integer(&source_verbose);
  error_pre_print = "";

  kvt_exception e = kvt_catch(uiout, mask_error, [&] { read_command_file(stream); });
  switch (e.reason) {
  case 0:
    break;
  case reason_error:
    // Name the file and the line that failed; the message is copied
    // because the next throw replaces the stored one.
    {
      char *msg = xstrdup(e.message != nullptr ? e.message : "");
      make_cleanup(xfree, msg);
      throw_error(e.code, _("%s:%d: Error in sourced command file:\n%s"), source_file_name,
                  source_line_number, msg);
    }
  default:
    internal_error(__FILE__, __LINE__, _("bad reason"));
  }
  do_cleanups(old_cleanups);
}
