// Settings registered from tables of rows.
#ifndef KVT_LANG_SETTING_ROWS_H
#define KVT_LANG_SETTING_ROWS_H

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

#endif
