// The "demangle-style" setting: which C++ demangling style names are
// decoded with.
#include <cstring>

#include "kvt/cli/cli-cmds.h"
#include "kvt/defs.h"
#include "kvt/source/symsearch.h"
#include "libmerrow/demangle.h"

namespace {

char *current_demangling_style_string;

void show_demangling_style_names(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("The current C++ demangling style is \"%s\".\n"), value);
}

const char *style_name(enum demangling_styles style) {
  for (const demangler_engine *dem = libmerrow_demanglers; dem->demangling_style_name != nullptr;
       dem++)
    if (dem->demangling_style == style)
      return dem->demangling_style_name;
  return "auto";
}

// Runs after the setting stored its new text: an unknown name lists the
// styles and keeps the one in force.
void set_demangling_command(char *, int, cmd_list_element *) {
  const char *wanted = current_demangling_style_string != nullptr ? current_demangling_style_string : "";
  for (const demangler_engine *dem = libmerrow_demanglers; dem->demangling_style_name != nullptr;
       dem++)
    if (strcmp(wanted, dem->demangling_style_name) == 0) {
      current_demangling_style = dem->demangling_style;
      return;
    }
  if (*wanted != '\0')
    printf_unfiltered(_("Unknown demangling style `%s'.\n"), wanted);
  printf_unfiltered(_("The currently understood settings are:\n\n"));
  for (const demangler_engine *dem = libmerrow_demanglers; dem->demangling_style_name != nullptr;
       dem++)
    printf_unfiltered("%-10s %s\n", dem->demangling_style_name, dem->demangling_style_doc);
  xfree(current_demangling_style_string);
  current_demangling_style_string = xstrdup(style_name(current_demangling_style));
}

} // namespace

void set_demangling_style(const char *style) {
  xfree(current_demangling_style_string);
  current_demangling_style_string = xstrdup(style);
  set_demangling_command(nullptr, 0, nullptr);
}

void _initialize_demangler(void) {
  add_setshow_string_noescape_cmd(
      "demangle-style", class_support, &current_demangling_style_string,
      _("Set the current C++ demangling style."), _("Show the current C++ demangling style."),
      _("Use `set demangle-style' without arguments for a list of demangling styles."),
      set_demangling_command, show_demangling_style_names, &setlist, &showlist);
  set_demangling_style("auto");
}
