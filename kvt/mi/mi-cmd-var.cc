// The variable-object commands of the machine interface.
#include <cctype>
#include <cstdlib>
#include <string>

#include "kvt/exceptions.h"
#include "kvt/mi/mi-cmds.h"
#include "kvt/mi/mi-parse.h"
#include "kvt/mi/mi-getopt.h"
#include "kvt/mi/mi-main.h"
#include "kvt/mi/mi-out.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/varobj.h"

namespace {

// "0", "1", "2" or their long names, with the message of the -var
// commands for anything else.
enum print_values mi_parse_values_option(const char *arg) {
  if (strcmp(arg, "0") == 0 || strcmp(arg, mi_no_values) == 0)
    return PRINT_NO_VALUES;
  if (strcmp(arg, "1") == 0 || strcmp(arg, mi_all_values) == 0)
    return PRINT_ALL_VALUES;
  if (strcmp(arg, "2") == 0 || strcmp(arg, mi_simple_values) == 0)
    return PRINT_SIMPLE_VALUES;
  error(_("Unknown value for PRINT_VALUES\nMust be: 0 or \"%s\", 1 or \"%s\", 2 or \"%s\""),
        mi_no_values, mi_all_values, mi_simple_values);
}

bool mi_print_value_p(varobj *var, enum print_values values) {
  if (values == PRINT_NO_VALUES)
    return false;
  if (values == PRINT_ALL_VALUES)
    return true;
  if (varobj_pretty_printed_p(var))
    return true;
  type *t = varobj_get_kvt_type(var);
  if (t == nullptr)
    return true;
  return mi_simple_type_p(t);
}

void field_owned(const char *name, char *text) {
  ui_out_field_string(uiout, name, text != nullptr ? text : "");
  xfree(text);
}

// The fields of an object's description, all made before any is written:
// making them can run a printer, which can fail.
struct varobj_fields {
  std::string name;
  bool has_exp = false;
  std::string exp;
  int numchild = 0;
  bool has_value = false;
  std::string value;
  bool has_type = false;
  std::string type;
  int thread_id = -1;
  bool frozen = false;
  bool has_hint = false;
  std::string hint;
  bool dynamic = false;
};

// Takes TEXT, a new string or null, into *FIELD; whether there was one.
bool take_text(std::string *field, char *text) {
  if (text == nullptr)
    return false;
  *field = text;
  xfree(text);
  return true;
}

varobj_fields describe_varobj(varobj *var, enum print_values values, int print_expression) {
  varobj_fields f;
  f.name = varobj_get_objname(var);
  if (print_expression) {
    f.has_exp = true;
    take_text(&f.exp, varobj_get_expression(var));
  }
  f.numchild = varobj_get_num_children(var);
  if (mi_print_value_p(var, values)) {
    f.has_value = true;
    take_text(&f.value, varobj_get_value(var));
  }
  f.has_type = take_text(&f.type, varobj_get_type(var));
  f.thread_id = varobj_get_thread_id(var);
  f.frozen = varobj_get_frozen(var) != 0;
  f.has_hint = take_text(&f.hint, varobj_get_display_hint(var));
  f.dynamic = varobj_pretty_printed_p(var) != 0;
  return f;
}

void write_varobj(const varobj_fields &f) {
  ui_out_field_string(uiout, "name", f.name.c_str());
  if (f.has_exp)
    ui_out_field_string(uiout, "exp", f.exp.c_str());
  ui_out_field_int(uiout, "numchild", f.numchild);
  if (f.has_value)
    ui_out_field_string(uiout, "value", f.value.c_str());
  if (f.has_type)
    ui_out_field_string(uiout, "type", f.type.c_str());
  if (f.thread_id > 0)
    ui_out_field_int(uiout, "thread-id", f.thread_id);
  if (f.frozen)
    ui_out_field_int(uiout, "frozen", 1);
  if (f.has_hint)
    ui_out_field_string(uiout, "displayhint", f.hint.c_str());
  if (f.dynamic)
    ui_out_field_int(uiout, "dynamic", 1);
}

void print_varobj(varobj *var, enum print_values values, int print_expression) {
  write_varobj(describe_varobj(var, values, print_expression));
}

// The format whose name starts with ARG; an error for none.
enum varobj_display_format mi_parse_format(const char *arg) {
  if (arg != nullptr) {
    size_t len = strlen(arg);
    for (int f = FORMAT_NATURAL; f <= FORMAT_OCTAL; f++)
      if (strncmp(arg, varobj_format_string[f], len) == 0 && len <= strlen(varobj_format_string[f]))
        return static_cast<enum varobj_display_format>(f);
  }
  error(_("Must specify the format as: \"natural\", \"binary\", \"decimal\", \"hexadecimal\", or "
          "\"octal\""));
}

// "0x" and hexadecimal digits, or decimal digits.
CORE_ADDR parse_frame_address(const char *text) {
  CORE_ADDR addr = 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    for (const char *p = text + 2; *p != '\0'; p++) {
      if (!isxdigit(static_cast<unsigned char>(*p)))
        error(_("invalid hex \"%s\""), text);
      addr = addr * 16 + (isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (tolower(*p) - 'a' + 10));
    }
  } else {
    for (const char *p = text; *p != '\0'; p++) {
      if (!isdigit(static_cast<unsigned char>(*p)))
        error(_("invalid decimal \"%s\""), text);
      addr = addr * 10 + (*p - '0');
    }
  }
  return addr;
}

// The fields of one change, made before any is written.
struct change_fields {
  std::string name;
  enum varobj_scope_status status = VAROBJ_IN_SCOPE;
  bool has_value = false;
  std::string value;
  bool type_changed = false;
  std::string new_type;
  bool has_num_children = false;
  int new_num_children = 0;
  bool has_hint = false;
  std::string hint;
  bool dynamic = false;
  int has_more = 0;
  std::vector<varobj_fields> new_children;
};

change_fields describe_change(const varobj_update_result &r, enum print_values values) {
  change_fields f;
  f.name = varobj_get_objname(r.var);
  f.status = r.status;
  if (r.status == VAROBJ_IN_SCOPE && mi_print_value_p(r.var, values)) {
    f.has_value = true;
    take_text(&f.value, varobj_get_value(r.var));
  }
  f.type_changed = r.type_changed != 0;
  if (r.type_changed)
    take_text(&f.new_type, varobj_get_type(r.var));
  if (r.type_changed || r.children_changed) {
    f.has_num_children = true;
    f.new_num_children = varobj_get_num_children(r.var);
  }
  f.has_hint = take_text(&f.hint, varobj_get_display_hint(r.var));
  f.dynamic = varobj_pretty_printed_p(r.var) != 0;
  int from, to;
  varobj_get_child_range(r.var, &from, &to);
  f.has_more = varobj_has_more(r.var, to);
  for (varobj *child : r.new_children)
    f.new_children.push_back(describe_varobj(child, values, 1));
  return f;
}

void write_change(const change_fields &f, bool mi1) {
  cleanup *tuple = nullptr;
  if (!mi1)
    tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
  ui_out_field_string(uiout, "name", f.name.c_str());
  switch (f.status) {
  case VAROBJ_IN_SCOPE:
    if (f.has_value)
      ui_out_field_string(uiout, "value", f.value.c_str());
    ui_out_field_string(uiout, "in_scope", "true");
    break;
  case VAROBJ_NOT_IN_SCOPE:
    ui_out_field_string(uiout, "in_scope", "false");
    break;
  case VAROBJ_INVALID:
    ui_out_field_string(uiout, "in_scope", "invalid");
    break;
  }
  if (f.status != VAROBJ_INVALID)
    ui_out_field_string(uiout, "type_changed", f.type_changed ? "true" : "false");
  if (f.type_changed)
    ui_out_field_string(uiout, "new_type", f.new_type.c_str());
  if (f.has_num_children)
    ui_out_field_int(uiout, "new_num_children", f.new_num_children);
  if (f.has_hint)
    ui_out_field_string(uiout, "displayhint", f.hint.c_str());
  if (f.dynamic)
    ui_out_field_int(uiout, "dynamic", 1);
  ui_out_field_int(uiout, "has_more", f.has_more);
  if (!f.new_children.empty()) {
    cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "new_children");
    for (const varobj_fields &child : f.new_children) {
      cleanup *t = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
      write_varobj(child);
      do_cleanups(t);
    }
    do_cleanups(list);
  }
  if (tuple != nullptr)
    do_cleanups(tuple);
}

void varobj_update_one(varobj *var, enum print_values values, int explicit_p) {
  bool mi1 = mi_version(uiout) <= 1;
  std::vector<varobj_update_result> changes = varobj_update(&var, explicit_p);
  for (const varobj_update_result &r : changes) {
    // A change that cannot be described (its printer fails) is shown with
    // its error, out of scope; the others are written still.  The object
    // the front end named fails the command.
    change_fields f;
    kvt_exception e = kvt_catch(uiout, mask_error, [&] { f = describe_change(r, values); });
    if (e.reason < 0 && explicit_p && r.var == var)
      throw_exception(e);
    if (e.reason < 0) {
      exception_print(kvt_stderr, e);
      f = change_fields();
      f.name = varobj_get_objname(r.var);
      f.status = VAROBJ_NOT_IN_SCOPE;
      f.dynamic = varobj_pretty_printed_p(r.var) != 0;
      int from, to;
      varobj_get_child_range(r.var, &from, &to);
      f.has_more = varobj_has_more(r.var, to);
    }
    write_change(f, mi1);
  }
}

struct update_all {
  enum print_values values;
  bool only_floating;
};

void update_root(varobj *var, void *data) {
  auto *all = static_cast<update_all *>(data);
  if (all->only_floating && !varobj_floating_p(var))
    return;
  int thread_id = varobj_get_thread_id(var);
  if (thread_id > 0) {
    thread_info *tp = find_thread_id(thread_id);
    if (tp != nullptr && !is_stopped(tp->ptid))
      return;
  }
  // Each root is evaluated in its own frame and thread; the next one
  // starts again from the user's, which the evaluation left a cleanup to
  // restore.
  cleanup *back = make_cleanup(null_cleanup, nullptr);
  varobj_update_one(var, all->values, 0);
  do_cleanups(back);
}

} // namespace

void mi_cmd_var_create(const char *, char **argv, int argc) {
  if (argc != 3)
    error(_("mi_cmd_var_create: Usage: NAME FRAME EXPRESSION."));
  char *name = xstrdup(argv[0]);
  cleanup *old = make_cleanup(free_current_contents, &name);
  char *frame = xstrdup(argv[1]);
  make_cleanup(xfree, frame);
  char *expr = xstrdup(argv[2]);
  make_cleanup(xfree, expr);
  if (strcmp(name, "-") == 0) {
    xfree(name);
    name = varobj_gen_name();
  } else if (!isalpha(static_cast<unsigned char>(*name)))
    error(_("mi_cmd_var_create: name of object must begin with a letter"));

  CORE_ADDR frameaddr = 0;
  enum varobj_type var_type;
  if (strcmp(frame, "*") == 0)
    var_type = USE_CURRENT_FRAME;
  else if (strcmp(frame, "@") == 0)
    var_type = USE_SELECTED_FRAME;
  else {
    var_type = USE_SPECIFIED_FRAME;
    frameaddr = parse_frame_address(frame);
  }
  if (varobjdebug)
    fprintf_unfiltered(kvt_stdlog, "Name=\"%s\", Frame=\"%s\" (%s), Expression=\"%s\"\n", name,
                       frame, hex_string(frameaddr), expr);
  varobj *var = varobj_create(name, expr, frameaddr, var_type);
  if (var == nullptr)
    error(_("mi_cmd_var_create: unable to create variable object"));
  print_varobj(var, PRINT_ALL_VALUES, 0);
  ui_out_field_int(uiout, "has_more", varobj_has_more(var, 0));
  do_cleanups(old);
}

void mi_cmd_var_delete(const char *, char **argv, int argc) {
  if (argc < 1 || argc > 2)
    error(_("mi_cmd_var_delete: Usage: [-c] EXPRESSION."));
  const char *name = argv[0];
  int children_only = 0;
  if (argc == 1) {
    if (strcmp(name, "-c") == 0)
      error(_("mi_cmd_var_delete: Missing required argument after '-c': variable object name"));
    if (*name == '-')
      error(_("mi_cmd_var_delete: Illegal variable object name"));
  } else {
    if (strcmp(name, "-c") != 0)
      error(_("mi_cmd_var_delete: Invalid option."));
    children_only = 1;
    name = argv[1];
  }
  varobj *var = varobj_get_handle(name);
  int numdel = varobj_delete(var, nullptr, children_only);
  ui_out_field_int(uiout, "ndeleted", numdel);
}

void mi_cmd_var_set_format(const char *, char **argv, int argc) {
  if (argc != 2)
    error(_("mi_cmd_var_set_format: Usage: NAME FORMAT."));
  varobj *var = varobj_get_handle(argv[0]);
  enum varobj_display_format format = mi_parse_format(argv[1]);
  format = varobj_set_display_format(var, format);
  ui_out_field_string(uiout, "format", varobj_format_string[static_cast<int>(format)]);
  field_owned("value", varobj_get_value(var));
}

void mi_cmd_var_show_format(const char *, char **argv, int argc) {
  if (argc != 1)
    error(_("mi_cmd_var_show_format: Usage: NAME."));
  varobj *var = varobj_get_handle(argv[0]);
  ui_out_field_string(uiout, "format", varobj_format_string[static_cast<int>(varobj_get_display_format(var))]);
}

void mi_cmd_var_set_frozen(const char *, char **argv, int argc) {
  if (argc != 2)
    error(_("-var-set-frozen: Usage: NAME FROZEN_FLAG."));
  varobj *var = varobj_get_handle(argv[0]);
  int frozen;
  if (strcmp(argv[1], "0") == 0)
    frozen = 0;
  else if (strcmp(argv[1], "1") == 0)
    frozen = 1;
  else
    error(_("Invalid flag value"));
  varobj_set_frozen(var, frozen);
}

void mi_cmd_var_set_update_range(const char *, char **argv, int argc) {
  if (argc != 3)
    error(_("mi_cmd_var_set_update_range: Usage: VAROBJ FROM TO"));
  varobj *var = varobj_get_handle(argv[0]);
  varobj_set_child_range(var, mi_atoi(argv[1]), mi_atoi(argv[2]));
}

void mi_cmd_var_set_visualizer(const char *, char **argv, int argc) {
  if (argc != 2)
    error("Usage: NAME VISUALIZER_FUNCTION.");
  varobj *var = varobj_get_handle(argv[0]);
  varobj_set_visualizer(var, argv[1]);
}

void mi_cmd_var_info_num_children(const char *, char **argv, int argc) {
  if (argc != 1)
    error(_("mi_cmd_var_info_num_children: Usage: NAME."));
  varobj *var = varobj_get_handle(argv[0]);
  ui_out_field_int(uiout, "numchild", varobj_get_num_children(var));
}

void mi_cmd_var_info_type(const char *, char **argv, int argc) {
  if (argc != 1)
    error(_("mi_cmd_var_info_type: Usage: NAME."));
  varobj *var = varobj_get_handle(argv[0]);
  field_owned("type", varobj_get_type(var));
}

void mi_cmd_var_info_expression(const char *, char **argv, int argc) {
  if (argc != 1)
    error(_("mi_cmd_var_info_expression: Usage: NAME."));
  varobj *var = varobj_get_handle(argv[0]);
  ui_out_field_string(uiout, "lang", varobj_language_string[static_cast<int>(varobj_get_language(var))]);
  field_owned("exp", varobj_get_expression(var));
}

void mi_cmd_var_info_path_expression(const char *, char **argv, int argc) {
  if (argc != 1)
    error(_("Usage: NAME."));
  varobj *var = varobj_get_handle(argv[0]);
  ui_out_field_string(uiout, "path_expr", varobj_get_path_expr(var));
}

void mi_cmd_var_show_attributes(const char *, char **argv, int argc) {
  if (argc != 1)
    error(_("mi_cmd_var_show_attributes: Usage: NAME."));
  varobj *var = varobj_get_handle(argv[0]);
  ui_out_field_string(uiout, "attr", varobj_get_attributes(var) & 1 ? "editable" : "noneditable");
}

void mi_cmd_var_list_children(const char *, char **argv, int argc) {
  if (argc < 1 || argc > 4)
    error(_("mi_cmd_var_list_children: Usage: [PRINT_VALUES] NAME [FROM TO]"));
  varobj *var = varobj_get_handle(argc == 1 || argc == 3 ? argv[0] : argv[1]);
  int from = -1, to = -1;
  if (argc > 2) {
    from = mi_atoi(argv[argc - 2]);
    to = mi_atoi(argv[argc - 1]);
  }
  const std::vector<varobj *> &children = varobj_list_children(var, &from, &to);
  ui_out_field_int(uiout, "numchild", to - from);
  enum print_values values =
      argc == 2 || argc == 4 ? mi_parse_values_option(argv[0]) : PRINT_NO_VALUES;
  char *hint = varobj_get_display_hint(var);
  if (hint != nullptr)
    field_owned("displayhint", hint);
  if (from < to) {
    cleanup *list = mi_version(uiout) == 1 ? make_cleanup_ui_out_tuple_begin_end(uiout, "children")
                                           : make_cleanup_ui_out_list_begin_end(uiout, "children");
    for (int i = from; i < to; i++) {
      cleanup *child = make_cleanup_ui_out_tuple_begin_end(uiout, "child");
      print_varobj(children[i], values, 1);
      do_cleanups(child);
    }
    do_cleanups(list);
  }
  ui_out_field_int(uiout, "has_more", varobj_has_more(var, to));
}

void mi_cmd_var_evaluate_expression(const char *, char **argv, int argc) {
  static const mi_opt opts[] = {{"f", 0, 1}, {nullptr, 0, 0}};
  enum varobj_display_format format = FORMAT_NATURAL;
  bool formatFound = false;
  int optind = 0;
  char *optarg;
  while (mi_getopt("-var-evaluate-expression", argc, argv, opts, &optind, &optarg) >= 0) {
    if (formatFound)
      error(_("Cannot specify format more than once"));
    format = mi_parse_format(optarg);
    formatFound = true;
  }
  if (optind >= argc)
    error(_("Usage: [-f FORMAT] NAME"));
  if (optind < argc - 1)
    error(_("Garbage at end of command"));
  varobj *var = varobj_get_handle(argv[optind]);
  if (formatFound)
    field_owned("value", varobj_get_formatted_value(var, format));
  else
    field_owned("value", varobj_get_value(var));
}

void mi_cmd_var_assign(const char *, char **argv, int argc) {
  if (argc != 2)
    error(_("mi_cmd_var_assign: Usage: NAME EXPRESSION."));
  varobj *var = varobj_get_handle(argv[0]);
  if (!varobj_editable_p(var))
    error(_("mi_cmd_var_assign: Variable object is not editable"));
  if (!varobj_set_value(var, argv[1]))
    error(_("mi_cmd_var_assign: Could not assign expression to variable object"));
  field_owned("value", varobj_get_value(var));
}

void mi_cmd_var_update(const char *, char **argv, int argc) {
  if (argc != 1 && argc != 2)
    error(_("mi_cmd_var_update: Usage: [PRINT_VALUES] NAME."));
  const char *name = argc == 1 ? argv[0] : argv[1];
  enum print_values values = argc == 2 ? mi_parse_values_option(argv[0]) : PRINT_NO_VALUES;
  cleanup *list = mi_version(uiout) <= 1 ? make_cleanup_ui_out_tuple_begin_end(uiout, "changelist")
                                         : make_cleanup_ui_out_list_begin_end(uiout, "changelist");
  if ((*name == '*' || *name == '@') && name[1] == '\0') {
    update_all all = {values, *name == '@'};
    all_root_varobjs(update_root, &all);
  } else
    varobj_update_one(varobj_get_handle(name), values, 1);
  do_cleanups(list);
}

void mi_cmd_enable_pretty_printing(const char *, char **, int argc) {
  if (argc != 0)
    error(_("mi_cmd_enable_pretty_printing: no arguments allowed"));
  varobj_enable_pretty_printing();
}
