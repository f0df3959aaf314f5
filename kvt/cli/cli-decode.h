// The command registry, set/show settings and help.
#ifndef KVT_CLI_CLI_DECODE_H
#define KVT_CLI_CLI_DECODE_H

#include "kvt/defs.h"

#include <initializer_list>

struct command_line;
#include <regex.h>

enum command_class {
  all_classes = -2,
  all_commands = -1,
  no_class = -1,
  class_run = 0,
  class_vars,
  class_stack,
  class_files,
  class_support,
  class_info,
  class_breakpoint,
  class_trace,
  class_alias,
  class_bookmark,
  class_obscure,
  class_maintenance,
  class_pseudo,
  class_tui,
  class_user,
  class_xdb,
  no_set_class
};

enum cmd_types { not_set_cmd, set_cmd, show_cmd };

enum var_types {
  var_boolean,
  var_auto_boolean,
  var_uinteger,
  var_integer,
  var_string,
  var_string_noescape,
  var_optional_filename,
  var_filename,
  var_zinteger,
  var_zuinteger,
  var_enum
};

enum auto_boolean { AUTO_BOOLEAN_TRUE, AUTO_BOOLEAN_FALSE, AUTO_BOOLEAN_AUTO };

typedef void cmd_cfunc_ftype(char *args, int from_tty);
typedef void cmd_sfunc_ftype(char *args, int from_tty, cmd_list_element *c);
typedef void show_value_ftype(ui_file *file, int from_tty, cmd_list_element *cmd,
                              const char *value);
typedef char **completer_ftype(cmd_list_element *, char *, char *);

#define DEPRECATED_CMD 0x1
#define DEPRECATED_WARN_USER 0x2
#define MALLOCED_REPLACEMENT 0x4
#define MALLOCED_NAME 0x8
#define MALLOCED_DOC 0x10

struct cmd_list_element {
  cmd_list_element *next;
  const char *name;
  enum command_class theclass;
  void (*func)(cmd_list_element *c, char *args, int from_tty);
  union {
    cmd_cfunc_ftype *cfunc;
    cmd_sfunc_ftype *sfunc;
  } function;
  void *context;
  const char *doc;
  show_value_ftype *show_value_func;
  unsigned flags;
  char *replacement;
  void (*pre_show_hook)(cmd_list_element *c);
  cmd_list_element *hook_pre;
  cmd_list_element *hook_post;
  int hook_in;
  cmd_list_element **prefixlist;
  const char *prefixname;
  signed char allow_unknown;
  char abbrev_flag;
  completer_ftype *completer;
  void (*destroyer)(cmd_list_element *self, void *context);
  enum cmd_types type;
  void *var;
  enum var_types var_type;
  const char *const *enums;
  // Makes the list on first use, for a list that is costly to make.
  const char *const *(*enums_fill)(void);
  command_line *user_commands;
  cmd_list_element *hookee_pre;
  cmd_list_element *hookee_post;
  cmd_list_element *cmd_pointer;
  cmd_list_element *aliases;
  cmd_list_element *alias_chain;
  // Runs of this element still on the call path; a replaced element stays
  // allocated (retired) until the last of them ends.
  int running;
  char retired;
};

// The ambiguity marker of lookup_cmd_1.
#define CMD_LIST_AMBIGUOUS ((cmd_list_element *)-1)

cmd_list_element *add_cmd(const char *name, enum command_class theclass, cmd_cfunc_ftype *fun,
                          const char *doc, cmd_list_element **list);
cmd_list_element *add_com(const char *name, enum command_class theclass, cmd_cfunc_ftype *fun,
                          const char *doc);
cmd_list_element *add_info(const char *name, cmd_cfunc_ftype *fun, const char *doc);
cmd_list_element *add_prefix_cmd(const char *name, enum command_class theclass,
                                 cmd_cfunc_ftype *fun, const char *doc,
                                 cmd_list_element **prefixlist, const char *prefixname,
                                 int allow_unknown, cmd_list_element **list);
cmd_list_element *add_abbrev_prefix_cmd(const char *name, enum command_class theclass,
                                        cmd_cfunc_ftype *fun, const char *doc,
                                        cmd_list_element **prefixlist, const char *prefixname,
                                        int allow_unknown, cmd_list_element **list);
// "set NAME" and "show NAME" as prefixes of their own lists, each with
// ALIASES in the same list.
void add_setshow_prefix_cmds(const char *name, enum command_class theclass,
                             cmd_cfunc_ftype *set_func, const char *set_doc,
                             cmd_list_element **set_sublist, const char *set_prefix,
                             cmd_cfunc_ftype *show_func, const char *show_doc,
                             cmd_list_element **show_sublist, const char *show_prefix,
                             std::initializer_list<const char *> aliases = {});
cmd_list_element *add_alias_cmd(const char *name, const char *oldname,
                                enum command_class theclass, int abbrev_flag,
                                cmd_list_element **list);
cmd_list_element *add_com_alias(const char *name, const char *oldname,
                                enum command_class theclass, int abbrev_flag);
cmd_list_element *add_info_alias(const char *name, const char *oldname, int abbrev_flag);
cmd_list_element *deprecate_cmd(cmd_list_element *c, const char *replacement);
void set_cmd_cfunc(cmd_list_element *cmd, cmd_cfunc_ftype *cfunc);
void set_cmd_sfunc(cmd_list_element *cmd, cmd_sfunc_ftype *sfunc);
int cmd_cfunc_eq(cmd_list_element *cmd, cmd_cfunc_ftype *cfunc);
void set_cmd_context(cmd_list_element *cmd, void *context);
void *get_cmd_context(cmd_list_element *cmd);
void set_cmd_completer(cmd_list_element *cmd, completer_ftype *completer);
enum cmd_types cmd_type(cmd_list_element *cmd);
int cmd_func_p(cmd_list_element *cmd);
void cmd_func(cmd_list_element *cmd, char *args, int from_tty);
void not_just_help_class_command(char *args, int from_tty);
void empty_sfunc(char *args, int from_tty, cmd_list_element *c);

// Keeps an element allocated while it runs, even if it is replaced
// meanwhile (a command that redefines itself, "define define").
void release_cmd(cmd_list_element *c);
struct cmd_hold {
  cmd_list_element *c;
  explicit cmd_hold(cmd_list_element *held) : c(held) { c->running++; }
  ~cmd_hold() { release_cmd(c); }
  cmd_hold(const cmd_hold &) = delete;
  cmd_hold &operator=(const cmd_hold &) = delete;
};

cmd_list_element *lookup_cmd_1(char **text, cmd_list_element *clist,
                               cmd_list_element **result_list, int ignore_help_classes);
cmd_list_element *lookup_cmd(char **line, cmd_list_element *list, const char *cmdtype,
                             int allow_unknown, int ignore_help_classes);
int lookup_cmd_composition(const char *text, cmd_list_element **alias,
                           cmd_list_element **prefix_cmd, cmd_list_element **cmd);
void deprecated_cmd_warning(char **text);

char **complete_on_cmdlist(cmd_list_element *list, char *text, char *word);
char **complete_on_enum(const char *const *enumlist, char *text, char *word);

// Help.
void help_cmd(char *command, ui_file *stream);
void help_list(cmd_list_element *list, const char *cmdtype, enum command_class theclass,
               ui_file *stream);
void help_cmd_list(cmd_list_element *list, enum command_class theclass, const char *prefix,
                   int recurse, ui_file *stream);
void print_doc_line(ui_file *stream, const char *str);
void apropos_cmd(ui_file *stream, cmd_list_element *commandlist, regex_t *regex,
                 const char *prefix);
void apropos_command(char *searchstr, int from_tty);

// Settings.
void add_setshow_boolean_cmd(const char *name, enum command_class theclass, int *var,
                             const char *set_doc, const char *show_doc, const char *help_doc,
                             cmd_sfunc_ftype *set_func, show_value_ftype *show_func,
                             cmd_list_element **set_list, cmd_list_element **show_list);
void add_setshow_auto_boolean_cmd(const char *name, enum command_class theclass,
                                  enum auto_boolean *var, const char *set_doc,
                                  const char *show_doc, const char *help_doc,
                                  cmd_sfunc_ftype *set_func, show_value_ftype *show_func,
                                  cmd_list_element **set_list, cmd_list_element **show_list);
void add_setshow_uinteger_cmd(const char *name, enum command_class theclass, unsigned int *var,
                              const char *set_doc, const char *show_doc, const char *help_doc,
                              cmd_sfunc_ftype *set_func, show_value_ftype *show_func,
                              cmd_list_element **set_list, cmd_list_element **show_list);
void add_setshow_integer_cmd(const char *name, enum command_class theclass, int *var,
                             const char *set_doc, const char *show_doc, const char *help_doc,
                             cmd_sfunc_ftype *set_func, show_value_ftype *show_func,
                             cmd_list_element **set_list, cmd_list_element **show_list);
void add_setshow_zinteger_cmd(const char *name, enum command_class theclass, int *var,
                              const char *set_doc, const char *show_doc, const char *help_doc,
                              cmd_sfunc_ftype *set_func, show_value_ftype *show_func,
                              cmd_list_element **set_list, cmd_list_element **show_list);
void add_setshow_zuinteger_cmd(const char *name, enum command_class theclass,
                               unsigned int *var, const char *set_doc, const char *show_doc,
                               const char *help_doc, cmd_sfunc_ftype *set_func,
                               show_value_ftype *show_func, cmd_list_element **set_list,
                               cmd_list_element **show_list);
void add_setshow_string_cmd(const char *name, enum command_class theclass, char **var,
                            const char *set_doc, const char *show_doc, const char *help_doc,
                            cmd_sfunc_ftype *set_func, show_value_ftype *show_func,
                            cmd_list_element **set_list, cmd_list_element **show_list);
void add_setshow_string_noescape_cmd(const char *name, enum command_class theclass, char **var,
                                     const char *set_doc, const char *show_doc,
                                     const char *help_doc, cmd_sfunc_ftype *set_func,
                                     show_value_ftype *show_func, cmd_list_element **set_list,
                                     cmd_list_element **show_list);
void add_setshow_filename_cmd(const char *name, enum command_class theclass, char **var,
                              const char *set_doc, const char *show_doc, const char *help_doc,
                              cmd_sfunc_ftype *set_func, show_value_ftype *show_func,
                              cmd_list_element **set_list, cmd_list_element **show_list);
void add_setshow_optional_filename_cmd(const char *name, enum command_class theclass,
                                       char **var, const char *set_doc, const char *show_doc,
                                       const char *help_doc, cmd_sfunc_ftype *set_func,
                                       show_value_ftype *show_func,
                                       cmd_list_element **set_list,
                                       cmd_list_element **show_list);
cmd_list_element *add_setshow_enum_cmd(const char *name, enum command_class theclass,
                                       const char *const *enumlist, const char **var,
                                       const char *set_doc, const char *show_doc,
                                       const char *help_doc, cmd_sfunc_ftype *set_func,
                                       show_value_ftype *show_func, cmd_list_element **set_list,
                                       cmd_list_element **show_list);
// The values of an enum setting (null for other commands), made now if the
// setting makes them on first use.
inline const char *const *cmd_enums(cmd_list_element *c) {
  if (c->enums == nullptr && c->enums_fill != nullptr)
    c->enums = c->enums_fill();
  return c->enums;
}
void add_setshow_cmd_full(const char *name, enum command_class theclass, var_types var_type,
                          void *var, const char *set_doc, const char *show_doc,
                          const char *help_doc, cmd_sfunc_ftype *set_func,
                          show_value_ftype *show_func, cmd_list_element **set_list,
                          cmd_list_element **show_list, cmd_list_element **set_result,
                          cmd_list_element **show_result);

void do_setshow_command(char *arg, int from_tty, cmd_list_element *c);
void deprecated_show_value_hack(ui_file *ignore_file, int ignore_from_tty,
                                cmd_list_element *c, const char *value);
void cmd_show_list(cmd_list_element *list, int from_tty, const char *prefix);

#endif
