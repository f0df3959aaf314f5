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
