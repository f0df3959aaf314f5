// INTERIM: see interim-symtab.h.  Lookups over the tables a test installs;
// with none installed there are no symbols, sections or lines at all.
#include "kvt/frame/interim-symtab.h"

#include <cctype>

#include "kvt/frame/interim-core.h"
#include "kvt/interim.h"
#include "kvt/ui-file.h"

// Weak: a real definition, when its subsystem lands, takes the place.
#define KVT_INTERIM __attribute__((weak))


KVT_INTERIM void print_source_lines(symtab *s, int line, int, int) {
  printf_filtered("%d\tin %s\n", line, s != nullptr ? s->filename : "??");
}
KVT_INTERIM int get_lines_to_list(void) { return 10; }
KVT_INTERIM const char *symtab_to_fullname(symtab *s) {
  return s->fullname != nullptr ? s->fullname : s->filename;
}
KVT_INTERIM void set_current_source_symtab_and_line(const symtab_and_line *) {}
KVT_INTERIM void set_default_breakpoint(int, program_space *, CORE_ADDR, symtab *, int) {}

KVT_INTERIM void fprintf_symbol_filtered(ui_file *stream, const char *name, enum language, int) {
  fputs_filtered(name, stream);
}

KVT_INTERIM symtabs_and_lines decode_line_spec(const char *string, int) {
  minimal_symbol *m = lookup_minimal_symbol(string, nullptr, nullptr);
  if (m == nullptr)
    error(_("Function \"%s\" not defined."), string);
  symtabs_and_lines sals;
  sals.sals = static_cast<symtab_and_line *>(xmalloc(sizeof(symtab_and_line)));
  sals.nelts = 1;
  sals.sals[0] = find_pc_line(m->address, 0);
  sals.sals[0].pc = m->address;
  return sals;
}
