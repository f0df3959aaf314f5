// Macro scopes: where the macros of an expression are looked up.
#include "kvt/macro/macroscope.h"

#include "kvt/complaints.h"
#include "kvt/defs.h"
#include "kvt/frame/frame.h"
#include "kvt/source/source.h"
#include "kvt/symtab/symtab.h"

// Chooses the source position at which an expression's macro names are resolved, and looks names
// up there. A scope made from a source line, the selected frame or the user's table alone is
// passed as the baton of standard_macro_lookup, which fits the lookup function the expander takes.
// _initialize_macroscope must run first, since each lookup goes through this table.
macro_table *macro_user_macros;

namespace {

macro_scope *new_scope(macro_source_file *file, int line) {
  macro_scope *ms = static_cast<macro_scope *>(xmalloc(sizeof(macro_scope)));
  ms->file = file;
  ms->line = line;
  return ms;
}

} // namespace

macro_scope *sal_macro_scope(symtab_and_line sal) {
  if (sal.symtab == nullptr || sal.symtab->macro_table == nullptr)
    return nullptr;
  macro_source_file *main_file = macro_main(sal.symtab->macro_table);
  macro_source_file *inclusion = macro_lookup_inclusion(main_file, sal.symtab->filename);
  if (inclusion != nullptr)
    return new_scope(inclusion, sal.line);
  // The line program named a file the macro information never entered:
  // the unit's own macros still apply, as at its start.
  complaint(&symfile_complaints,
            _("symtab found for `%s', but that file\nis not covered in the compilation unit's macro information"),
            sal.symtab->filename);
  return new_scope(main_file, -1);
}

macro_scope *default_macro_scope(void) {
  symtab_and_line sal{};
  if (frame_record *frame = deprecated_safe_get_selected_frame(); frame != nullptr)
    sal = find_pc_line(get_frame_pc(frame), 0);
  else {
    symtab_and_line cursal = get_current_source_symtab_and_line();
    sal.symtab = cursal.symtab;
    sal.line = cursal.line;
  }
  macro_scope *ms = sal_macro_scope(sal);
  // Code without macro information gives no scope; the user's macros then stand in, so the result
  // is never null.
  return ms != nullptr ? ms : user_macro_scope();
}

macro_scope *user_macro_scope(void) { return new_scope(macro_main(macro_user_macros), -1); }

macro_definition *standard_macro_lookup(const char *name, void *baton) {
  macro_scope *ms = static_cast<macro_scope *>(baton);
  macro_definition *result = macro_lookup_definition(macro_main(macro_user_macros), -1, name);
  if (result == nullptr && ms != nullptr && ms->file != nullptr)
    result = macro_lookup_definition(ms->file, ms->line, name);
  return result;
}

void _initialize_macroscope(void) {
  // No pool and no cache: macro_allow_redefinitions insists on a heap table.
  macro_user_macros = new_macro_table(nullptr, nullptr);
  macro_set_main(macro_user_macros, "<user-defined>");
  macro_allow_redefinitions(macro_user_macros);
}
