// Settings registered from tables of rows, and the set/show prefix pairs
// the printing and checking settings hang under.
#ifndef KVT_LANG_SETTING_ROWS_H
#define KVT_LANG_SETTING_ROWS_H

#include <initializer_list>
#include <span>

#include "kvt/cli/cli-decode.h"

// One "set NAME"/"show NAME" pair. SHOW_TEXT is the show command's
// printf format, with the value as its one %s.
struct setting_row {
  const char *name;
  enum command_class theclass;
  enum var_types kind;
  void *var;
  const char *set_doc;
  const char *show_doc;
  const char *help_doc;
  const char *show_text;
  cmd_sfunc_ftype *set_func;
  cmd_list_element **set_list;
  cmd_list_element **show_list;
};

void add_setting_rows(std::span<const setting_row> rows);

// "set NAME" and "show NAME" as prefixes of SET_PREFIX_LIST and
// SHOW_PREFIX_LIST, each with ALIASES.
void add_setshow_prefix_pair(const char *name, cmd_cfunc_ftype *set_func, const char *set_doc,
                             cmd_list_element **set_prefix_list, const char *set_prefix_name,
                             cmd_cfunc_ftype *show_func, const char *show_doc,
                             cmd_list_element **show_prefix_list, const char *show_prefix_name,
                             std::initializer_list<const char *> aliases);

#endif
