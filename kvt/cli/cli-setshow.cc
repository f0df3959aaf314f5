// Set/show settings: registration, parsing and checking of values, showing.
#include <cctype>
#include <climits>
#include <cstring>
#include <readline/tilde.h>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/lang/expression.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// Each setting is registered as two command entries, one for set and one for show, that share a
// var_type and a pointer to one variable. do_setshow_command serves both: for set it parses the
// argument according to var_type and stores the result through the pointer, for show it renders
// the variable as text and hands that to MI or to a show function. It ends by calling the entry's
// func, so a set function runs with the new value already in place. The pointer is untyped, so
// var_type has to agree with the variable's real type. cmd_show_list walks a list of show entries
// through the same path.
static const char *const boolean_enums[] = {"on", "off", nullptr};
static const char *const auto_boolean_enums[] = {"on", "off", "auto", nullptr};

// Builds one half of a pair. The empty function is installed at once because do_setshow_command
// ends by calling c->func without a null check.
static cmd_list_element *add_set_or_show_cmd(const char *name, enum cmd_types type,
                                             enum command_class theclass, var_types var_type,
                                             void *var, const char *doc,
                                             cmd_list_element **list) {
  cmd_list_element *c = add_cmd(name, theclass, nullptr, doc, list);
  kvt_assert(type == set_cmd || type == show_cmd);
  c->type = type;
  c->var_type = var_type;
  c->var = var;
  set_cmd_sfunc(c, empty_sfunc);
  return c;
}

// FIRST and SECOND on lines of their own, in a new string: every setting
// makes two such at start-up, where formatting them cost more than all
// the rest of the setting's making.
static char *join_doc(const char *first, const char *second) {
  const size_t n = strlen(first), m = strlen(second);
  // The two extra bytes are the newline and the terminator: texts of 6 and 4 characters need 12
  // bytes.
  auto *doc = static_cast<char *>(xmalloc(n + m + 2));
  memcpy(doc, first, n);
  doc[n] = '\n';
  // Copying m + 1 bytes brings the terminator of SECOND along.
  memcpy(doc + n + 1, second, m + 1);
  return doc;
}

// Makes both entries over the same VAR. The texts passed in are copied, so the caller keeps
// ownership of its own.
void add_setshow_cmd_full(const char *name, enum command_class theclass, var_types var_type,
                          void *var, const char *set_doc, const char *show_doc,
                          const char *help_doc, cmd_sfunc_ftype *set_func,
                          show_value_ftype *show_func, cmd_list_element **set_list,
                          cmd_list_element **show_list, cmd_list_element **set_result,
                          cmd_list_element **show_result) {
  char *full_set_doc, *full_show_doc;
  if (help_doc != nullptr) {
    full_set_doc = join_doc(set_doc, help_doc);
    full_show_doc = join_doc(show_doc, help_doc);
  } else {
    // Copied even without help text, because both entries are flagged MALLOCED_DOC below whichever
    // branch ran, and a string literal must not reach a free.
    full_set_doc = xstrdup(set_doc);
    full_show_doc = xstrdup(show_doc);
  }
  cmd_list_element *set =
      add_set_or_show_cmd(name, set_cmd, theclass, var_type, var, full_set_doc, set_list);
  // Without a set function the entry keeps the empty one from add_set_or_show_cmd.
  if (set_func != nullptr)
    set_cmd_sfunc(set, set_func);
  cmd_list_element *show =
      add_set_or_show_cmd(name, show_cmd, theclass, var_type, var, full_show_doc, show_list);
  // Kept in a field of its own and not as the entry's func: it needs the rendered value as an
  // argument, which only do_setshow_command has.
  show->show_value_func = show_func;
  // Both own their texts: a setting made again under the name (a Python
  // parameter) frees them.
  set->flags |= MALLOCED_DOC;
  show->flags |= MALLOCED_DOC;
  if (set_result != nullptr)
    *set_result = set;
  if (show_result != nullptr)
    *show_result = show;
}

// The ctype parameter gives back the type check that void * loses: the variable must have the type
// to which do_setshow_command casts it for that var_type. Callers get neither entry back.
#define SETSHOW_SIMPLE(fn, vt, ctype)                                                      \
  void fn(const char *name, enum command_class theclass, ctype *var, const char *set_doc,  \
          const char *show_doc, const char *help_doc, cmd_sfunc_ftype *set_func,           \
          show_value_ftype *show_func, cmd_list_element **set_list,                        \
          cmd_list_element **show_list) {                                                  \
    add_setshow_cmd_full(name, theclass, vt, var, set_doc, show_doc, help_doc, set_func,   \
                         show_func, set_list, show_list, nullptr, nullptr);                \
  }

// The uinteger and integer kinds take 0 to mean unlimited and store the largest value instead; the
// two z kinds keep 0 as an ordinary number.
SETSHOW_SIMPLE(add_setshow_uinteger_cmd, var_uinteger, unsigned int)
SETSHOW_SIMPLE(add_setshow_integer_cmd, var_integer, int)
SETSHOW_SIMPLE(add_setshow_zinteger_cmd, var_zinteger, int)
SETSHOW_SIMPLE(add_setshow_zuinteger_cmd, var_zuinteger, unsigned int)
SETSHOW_SIMPLE(add_setshow_string_cmd, var_string, char *)
SETSHOW_SIMPLE(add_setshow_string_noescape_cmd, var_string_noescape, char *)

void add_setshow_boolean_cmd(const char *name, enum command_class theclass, int *var,
                             const char *set_doc, const char *show_doc, const char *help_doc,
                             cmd_sfunc_ftype *set_func, show_value_ftype *show_func,
                             cmd_list_element **set_list, cmd_list_element **show_list) {
  cmd_list_element *c;
  add_setshow_cmd_full(name, theclass, var_boolean, var, set_doc, show_doc, help_doc, set_func,
                       show_func, set_list, show_list, &c, nullptr);
  // Only the set entry gets the word list, since show parses no value. parse_binary_operation does
  // not consult it and accepts more, such as "yes" or "0".
  c->enums = boolean_enums;
}

void add_setshow_auto_boolean_cmd(const char *name, enum command_class theclass,
                                  enum auto_boolean *var, const char *set_doc,
                                  const char *show_doc, const char *help_doc,
                                  cmd_sfunc_ftype *set_func, show_value_ftype *show_func,
                                  cmd_list_element **set_list, cmd_list_element **show_list) {
  cmd_list_element *c;
  add_setshow_cmd_full(name, theclass, var_auto_boolean, var, set_doc, show_doc, help_doc,
                       set_func, show_func, set_list, show_list, &c, nullptr);
  c->enums = auto_boolean_enums;
}

// Returns the set entry. The enumlist pointer is kept and the variable ends up pointing at one of
// its strings, so the list must outlive the setting, and the variable's string must not be freed.
cmd_list_element *add_setshow_enum_cmd(const char *name, enum command_class theclass,
                                       const char *const *enumlist, const char **var,
                                       const char *set_doc, const char *show_doc,
                                       const char *help_doc, cmd_sfunc_ftype *set_func,
                                       show_value_ftype *show_func, cmd_list_element **set_list,
                                       cmd_list_element **show_list) {
  cmd_list_element *c;
  add_setshow_cmd_full(name, theclass, var_enum, var, set_doc, show_doc, help_doc, set_func,
                       show_func, set_list, show_list, &c, nullptr);
  c->enums = enumlist;
  return c;
}

void add_setshow_filename_cmd(const char *name, enum command_class theclass, char **var,
                              const char *set_doc, const char *show_doc, const char *help_doc,
                              cmd_sfunc_ftype *set_func, show_value_ftype *show_func,
                              cmd_list_element **set_list, cmd_list_element **show_list) {
  cmd_list_element *c;
  add_setshow_cmd_full(name, theclass, var_filename, var, set_doc, show_doc, help_doc, set_func,
                       show_func, set_list, show_list, &c, nullptr);
  set_cmd_completer(c, filename_completer);
}

// Unlike the plain filename kind, this one accepts a missing argument, stored as an empty string,
// and keeps the text as typed, with no trimming and no tilde expansion.
void add_setshow_optional_filename_cmd(const char *name, enum command_class theclass,
                                       char **var, const char *set_doc, const char *show_doc,
                                       const char *help_doc, cmd_sfunc_ftype *set_func,
                                       show_value_ftype *show_func,
                                       cmd_list_element **set_list,
                                       cmd_list_element **show_list) {
  cmd_list_element *c;
  add_setshow_cmd_full(name, theclass, var_optional_filename, var, set_doc, show_doc, help_doc,
                       set_func, show_func, set_list, show_list, &c, nullptr);
  set_cmd_completer(c, filename_completer);
}

// Compares the argument, over its length, with the start of each word; the
// first table entry that matches wins.
static int match_word_prefix(const char *arg, size_t length, const char *word) {
  // The length is that of the argument, so "of" matches "off", while "onx" fails against "on" at
  // the terminator.
  return strncmp(arg, word, length) == 0;
}

// A setting named with no value is switched on, so null and empty arguments give 1.
static int parse_binary_operation(const char *arg) {
  if (!arg || !*arg)
    return 1;
  size_t length = strlen(arg);
  // Trailing blanks would otherwise count in the comparison: "off " has to be compared over 3
  // characters, not 4.
  while (length > 0 && (arg[length - 1] == ' ' || arg[length - 1] == '\t'))
    length--;
  // The order matters for short input: "o" fits both "on" and "off", and gives 1 because "on"
  // comes first.
  static const struct {
    const char *word;
    int value;
  } words[] = {{"on", 1},  {"1", 1},  {"yes", 1}, {"enable", 1},
               {"off", 0}, {"0", 0},  {"no", 0},  {"disable", 0}};
  for (const auto &w : words)
    if (match_word_prefix(arg, length, w.word))
      return w.value;
  error(_("\"on\" or \"off\" expected."));
}

// Works like parse_binary_operation with a third state, but a null or empty argument is an error
// here and does not mean on.
static enum auto_boolean parse_auto_binary_operation(const char *arg) {
  if (arg != nullptr && *arg != '\0') {
    size_t length = strlen(arg);
    while (length > 0 && isspace(static_cast<unsigned char>(arg[length - 1])))
      length--;
    static const struct {
      const char *word;
      auto_boolean value;
    } words[] = {{"on", AUTO_BOOLEAN_TRUE},      {"1", AUTO_BOOLEAN_TRUE},
                 {"yes", AUTO_BOOLEAN_TRUE},     {"enable", AUTO_BOOLEAN_TRUE},
                 {"off", AUTO_BOOLEAN_FALSE},    {"0", AUTO_BOOLEAN_FALSE},
                 {"no", AUTO_BOOLEAN_FALSE},     {"disable", AUTO_BOOLEAN_FALSE},
                 {"auto", AUTO_BOOLEAN_AUTO}};
    for (const auto &w : words)
      if (match_word_prefix(arg, length, w.word))
        return w.value;
    // The minimum length keeps a lone "-" from passing as a prefix of "-1". A longer text such as
    // "-10" fails, because its third character is compared with the terminator.
    if (length >= 2 && strncmp(arg, "-1", length) == 0)
      return AUTO_BOOLEAN_AUTO;
  }
  error(_("\"on\", \"off\" or \"auto\" expected."));
}

// Stores a new heap string with backslash escapes resolved. *VAR must be null or a heap string,
// since it is freed here.
static void set_string_with_escapes(char *arg, char **var) {
  if (arg == nullptr)
    arg = const_cast<char *>("");
  // The result never outgrows the argument, as an escape of two or more characters yields at most
  // one.
  char *newobj = static_cast<char *>(xmalloc(strlen(arg) + 2));
  char *p = arg;
  char *q = newobj;
  int ch;
  while ((ch = *p++) != '\000') {
    if (ch == '\\') {
      // A backslash at the very end has nothing to escape; it is dropped and the string ends
      // there.
      if (*p == '\000')
        break;
      // parse_escape moves p past the escape. A result of 0 ends the string early, and a negative
      // one adds no character.
      ch = parse_escape(get_current_arch(), &p);
      if (ch == 0)
        break;
      else if (ch > 0)
        *q++ = ch;
    } else
      *q++ = ch;
  }
  *q++ = '\0';
  newobj = static_cast<char *>(xrealloc(newobj, q - newobj));
  // The old value goes only after the new one is complete, so an argument that points into it can
  // still be read.
  xfree(*var);
  *var = newobj;
}

// Finds the choice named by the first word of ARG, by exact name or unique prefix, and stores the
// table's own pointer without copying it.
static void set_enum(char *arg, cmd_list_element *c) {
  cmd_enums(c);
  if (arg == nullptr) {
    size_t msg_len = 0;
    // Two bytes more for each name cover the ", " separator; the terminator is added in the
    // allocation.
    for (int i = 0; c->enums[i]; i++)
      msg_len += strlen(c->enums[i]) + 2;
    char *msg = static_cast<char *>(xmalloc(msg_len + 1));
    *msg = '\0';
    // error does not return, so the message is left to the cleanup chain; it has to stay alive
    // while error formats it.
    make_cleanup(xfree, msg);
    for (int i = 0; c->enums[i]; i++) {
      if (i != 0)
        strcat(msg, ", ");
      strcat(msg, c->enums[i]);
    }
    error(_("Requires an argument. Valid arguments are %s."), msg);
  }
  // Whatever follows the first space is ignored in matching.
  const char *p = strchr(arg, ' ');
  size_t len = p ? static_cast<size_t>(p - arg) : strlen(arg);
  int nmatches = 0;
  const char *match = nullptr;
  for (int i = 0; c->enums[i]; i++)
    if (strncmp(arg, c->enums[i], len) == 0) {
      // An exact name beats any longer name that starts with it, so the count is set back to 1
      // even if prefixes matched earlier.
      if (c->enums[i][len] == '\0') {
        match = c->enums[i];
        nmatches = 1;
        break;
      } else {
        match = c->enums[i];
        nmatches++;
      }
    }
  if (nmatches <= 0)
    error(_("Undefined item: \"%s\"."), arg);
  // With the choices "on" and "off", "o" counts two matches and lands here, while "of" counts one.
  if (nmatches > 1)
    error(_("Ambiguous item \"%s\"."), arg);
  *static_cast<const char **>(c->var) = match;
}

// The number ARG gives an integer setting, as its low 32 bits.  A number
// that 32 bits cannot hold, signed or unsigned, is refused rather than
// cut to some other number.
static uint32_t setting_integer(char *arg) {
  if (arg == nullptr)
    error_no_arg(_("integer to set it to."));
  // The argument is a full expression in the language being debugged, not just digits.
  value *val = parse_and_eval(arg);
  LONGEST v = value_as_long(val);
  // An unsigned number past the signed 64-bit range reads as negative: it
  // is no small negative number.
  if (v < 0 && TYPE_UNSIGNED(check_typedef(value_type(val))))
    error(_("integer %s out of range"), pulongest(static_cast<ULONGEST>(v)));
  // The range joins the signed and unsigned 32-bit ones, from -2147483648 to 4294967295, as the
  // caller's kind is not known here.
  if (v < INT_MIN || v > UINT_MAX)
    error(_("integer %s out of range"), plongest(v));
  // -1 becomes 4294967295; the zinteger case casts that back to -1.
  return static_cast<uint32_t>(v);
}

// Runs a set or show entry. Rejected input leaves through error, so c->func is not reached and a
// set function sees only values that were accepted.
void do_setshow_command(char *arg, int from_tty, cmd_list_element *c) {
  if (c->type == set_cmd) {
    switch (c->var_type) {
    case var_string:
      set_string_with_escapes(arg, static_cast<char **>(c->var));
      break;
    // A missing argument clears these kinds to an empty string, which keeps the variable non-null
    // after a set.
    case var_string_noescape:
    case var_optional_filename:
      xfree(*static_cast<char **>(c->var));
      *static_cast<char **>(c->var) = xstrdup(arg != nullptr ? arg : "");
      break;
    case var_filename: {
      // Tested before the old name is freed, so a missing argument leaves the setting as it was.
      if (arg == nullptr)
        error_no_arg(_("filename to set it to."));
      char **var = static_cast<char **>(c->var);
      xfree(*var);
      // Trims trailing blanks: for "a.c" followed by two spaces, ptr stops at index 2 and 3
      // characters are copied.
      char *ptr = arg + strlen(arg) - 1;
      while (ptr >= arg && (*ptr == ' ' || *ptr == '\t'))
        ptr--;
      char *copy = savestring(arg, ptr - arg + 1);
      *var = tilde_expand(copy);
      // tilde_expand returns a new string, which the variable now owns, so the trimmed copy is no
      // longer needed.
      xfree(copy);
      break;
    }
    case var_boolean:
      *static_cast<int *>(c->var) = parse_binary_operation(arg);
      break;
    case var_auto_boolean:
      *static_cast<enum auto_boolean *>(c->var) = parse_auto_binary_operation(arg);
      break;
    case var_uinteger: {
      unsigned int v = setting_integer(arg);
      // 0 asks for no limit and is stored as UINT_MAX, the value that the show branch prints as
      // "unlimited".
      if (v == 0)
        v = UINT_MAX;
      *static_cast<unsigned int *>(c->var) = v;
      break;
    }
    case var_integer: {
      // Held unsigned so that one test refuses both large and negative input: -1 arrives as
      // 4294967295. INT_MAX itself is refused too, being the mark for unlimited, so 2147483646 is
      // the largest number accepted.
      unsigned int val = setting_integer(arg);
      if (val == 0)
        *static_cast<int *>(c->var) = INT_MAX;
      else if (val >= INT_MAX)
        error(_("integer %u out of range"), val);
      else
        *static_cast<int *>(c->var) = static_cast<int>(val);
      break;
    }
    case var_zinteger:
      *static_cast<int *>(c->var) = static_cast<int>(setting_integer(arg));
      break;
    case var_zuinteger:
      *static_cast<unsigned int *>(c->var) = setting_integer(arg);
      break;
    case var_enum:
      set_enum(arg, c);
      break;
    default:
      error(_("kvt internal error: bad var_type in do_setshow_command"));
    }
  } else if (c->type == show_cmd) {
    // The value is rendered into a stream first, so that the MI field and the CLI sentence are
    // made from the same text.
    ui_out_stream *stb = ui_out_stream_new(uiout);
    cleanup *old_chain = make_cleanup_ui_out_stream_delete(stb);
    // Called before the variable is read, so a hook that refreshes it affects what is shown.
    if (c->pre_show_hook)
      (c->pre_show_hook)(c);
    switch (c->var_type) {
    case var_string:
      // A null string writes nothing and is shown as empty text.
      if (*static_cast<char **>(c->var))
        fputstr_filtered(*static_cast<char **>(c->var), '"', stb->stream);
      break;
    case var_string_noescape:
    case var_optional_filename:
    case var_filename:
    case var_enum:
      if (*static_cast<char **>(c->var))
        fputs_filtered(*static_cast<char **>(c->var), stb->stream);
      break;
    case var_boolean:
      fputs_filtered(*static_cast<int *>(c->var) ? "on" : "off", stb->stream);
      break;
    case var_auto_boolean:
      switch (*static_cast<enum auto_boolean *>(c->var)) {
      case AUTO_BOOLEAN_TRUE:
        fputs_filtered("on", stb->stream);
        break;
      case AUTO_BOOLEAN_FALSE:
        fputs_filtered("off", stb->stream);
        break;
      case AUTO_BOOLEAN_AUTO:
        fputs_filtered("auto", stb->stream);
        break;
      // Reached only if the variable holds none of the three states, which
      // parse_auto_binary_operation cannot produce.
      default:
        internal_error(__FILE__, __LINE__,
                       _("do_setshow_command: invalid var_auto_boolean"));
      }
      break;
    case var_uinteger:
      if (*static_cast<unsigned int *>(c->var) == UINT_MAX)
        fputs_filtered("unlimited", stb->stream);
      else
        fprintf_filtered(stb->stream, "%u", *static_cast<unsigned int *>(c->var));
      break;
    case var_integer:
      if (*static_cast<int *>(c->var) == INT_MAX)
        fputs_filtered("unlimited", stb->stream);
      else
        fprintf_filtered(stb->stream, "%d", *static_cast<int *>(c->var));
      break;
    case var_zinteger:
      fprintf_filtered(stb->stream, "%d", *static_cast<int *>(c->var));
      break;
    case var_zuinteger:
      fprintf_filtered(stb->stream, "%u", *static_cast<unsigned int *>(c->var));
      break;
    default:
      error(_("kvt internal error: bad var_type in do_setshow_command"));
    }

    if (ui_out_is_mi_like_p(uiout))
      ui_out_field_stream(uiout, "value", stb);
    else {
      // This cleanup is pushed after old_chain was taken, so the do_cleanups below frees the text
      // along with the stream. A show function that wants to keep the value must copy it.
      char *value = ui_file_xstrdup(stb->stream, nullptr);
      make_cleanup(xfree, value);
      if (c->show_value_func != nullptr)
        c->show_value_func(kvt_stdout, from_tty, c, value);
      else
        deprecated_show_value_hack(kvt_stdout, from_tty, c, value);
    }
    do_cleanups(old_chain);
  } else
    error(_("kvt internal error: bad cmd_type in do_setshow_command"));
  // Shared by both branches, always with a null argument: the function reads the new value from
  // the variable. Show entries made here have the empty function.
  c->func(c, nullptr, from_tty);
}

// Fallback for settings without a show function: it builds a sentence from the entry's doc and the
// value, and writes to kvt_stdout whatever stream it is given.
void deprecated_show_value_hack(ui_file *ignore_file, int, cmd_list_element *c,
                                const char *value) {
  if (c == nullptr || value == nullptr)
    return;
  // Skips the 5 characters of "Show ", so the doc has to begin with that word or one of equal
  // length.
  print_doc_line(kvt_stdout, c->doc + 5);
  // Text kinds are quoted, which makes an empty value visible; numbers and on/off words are not.
  switch (c->var_type) {
  case var_string:
  case var_string_noescape:
  case var_optional_filename:
  case var_filename:
  case var_enum:
    printf_filtered((" is \"%s\".\n"), value);
    break;
  default:
    printf_filtered((" is %s.\n"), value);
    break;
  }
  (void)ignore_file;
}

// Shows each entry of LIST and descends into prefix commands. PREFIX is printed before the names,
// so that nested settings appear with their full path.
void cmd_show_list(cmd_list_element *list, int from_tty, const char *prefix) {
  cleanup *showlist_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "showlist");
  for (; list != nullptr; list = list->next) {
    if (list->prefixlist && !list->abbrev_flag) {
      cleanup *optionlist_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "optionlist");
      // Drops everything up to and including "show ": "show print " becomes "print ". The
      // prefixname has to contain that word.
      const char *new_prefix = strstr(list->prefixname, "show ") + 5;
      if (ui_out_is_mi_like_p(uiout))
        ui_out_field_string(uiout, "prefix", new_prefix);
      cmd_show_list(*list->prefixlist, from_tty, new_prefix);
      // Closes this tuple before the next entry opens its own, so that siblings are not nested.
      do_cleanups(optionlist_chain);
    } else {
      cleanup *option_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "option");
      ui_out_text(uiout, prefix);
      ui_out_field_string(uiout, "name", list->name);
      ui_out_text(uiout, ":  ");
      // An alias shows the value of the setting it names.
      cmd_list_element *shown = list->cmd_pointer != nullptr ? list->cmd_pointer : list;
      // Entries that are not settings, such as plain info-like commands in the list, are run with
      // no argument and print for themselves.
      if (shown->type == show_cmd)
        do_setshow_command(nullptr, from_tty, shown);
      else
        cmd_func(shown, nullptr, from_tty);
      do_cleanups(option_chain);
    }
  }
  do_cleanups(showlist_chain);
}
