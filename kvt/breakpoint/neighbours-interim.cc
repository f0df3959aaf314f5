// INTERIM: what breakpoints ask of modules that are not built yet: the Ada
// task list and exception catchpoints, shared libraries and overlays.  Each definition goes when its owner lands.
#include "kvt/breakpoint/bp-internal.h"
#include "kvt/symtab/symtab.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/ui-file.h"
#include "kvt/value/value.h"

int ada_get_task_number(ptid_t) { return 0; }
int valid_task_id(int) { return 0; }

symtab_and_line ada_decode_exception_location(char *, char **, char **, char **, expression **,
                                              breakpoint_ops **) {
  error(_("Unable to insert catchpoint.  Is this an Ada main program?"));
}

symtab_and_line ada_decode_assert_location(char *, char **, breakpoint_ops **) {
  error(_("Unable to insert catchpoint.  Is this an Ada main program?"));
}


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

int ada_exception_catchpoint_p(breakpoint *) { return 0; }
