// Settings registered from tables of rows.

#include "kvt/lang/setting-rows.h"

#include "kvt/cli/cli-cmds.h"
#include "kvt/defs.h"
#include "kvt/ui-file.h"

// The row's format rides on the show command, so one function shows them all.
static void show_setting_row(ui_file *file, int, cmd_list_element *c, const char *value) {
  fprintf_filtered(file, static_cast<const char *>(get_cmd_context(c)), value);
}

void add_setting_rows(std::span<const setting_row> rows) {
  for (const setting_row &row : rows) {
    cmd_list_element *show = nullptr;
    add_setshow_cmd_full(row.name, row.theclass, row.kind, row.var, row.set_doc, row.show_doc,
                         row.help_doc, row.set_func, show_setting_row, row.set_list,
                         row.show_list, nullptr, &show);
    set_cmd_context(show, const_cast<char *>(row.show_text));
  }
}

void add_setshow_prefix_pair(const char *name, cmd_cfunc_ftype *set_func, const char *set_doc,
                             cmd_list_element **set_prefix_list, const char *set_prefix_name,
                             cmd_cfunc_ftype *show_func, const char *show_doc,
                             cmd_list_element **show_prefix_list, const char *show_prefix_name,
                             std::initializer_list<const char *> aliases) {
  add_prefix_cmd(name, no_class, set_func, set_doc, set_prefix_list, set_prefix_name, 0,
                 &setlist);
  for (const char *alias : aliases)
    add_alias_cmd(alias, name, no_class, 1, &setlist);
  add_prefix_cmd(name, no_class, show_func, show_doc, show_prefix_list, show_prefix_name, 0,
                 &showlist);
  for (const char *alias : aliases)
    add_alias_cmd(alias, name, no_class, 1, &showlist);
}
