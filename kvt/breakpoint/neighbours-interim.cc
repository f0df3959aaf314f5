// INTERIM: what breakpoints ask of modules that are not built yet: shared
// libraries and overlays.  Each definition goes when its owner lands.
#include "kvt/breakpoint/bp-internal.h"
#include "kvt/symtab/symtab.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/ui-file.h"
#include "kvt/value/value.h"


namespace bpt_interim {
const char *solib_name_from_address(program_space *, CORE_ADDR) { return nullptr; }
} // namespace bpt_interim

int user_addressprint(void) { return 1; }

void print_address_symbolic_interim(kvtarch *, CORE_ADDR addr, ui_file *stream) {
  minimal_symbol *msym = kvtsym::lookup_minimal_symbol_by_pc(addr);
  if (msym == nullptr)
    return;
  CORE_ADDR offset = addr - SYMBOL_VALUE_ADDRESS(msym);
  if (offset != 0)
    fprintf_filtered(stream, "<%s+%s>", SYMBOL_LINKAGE_NAME(msym), pulongest(offset));
  else
    fprintf_filtered(stream, "<%s>", SYMBOL_LINKAGE_NAME(msym));
}
