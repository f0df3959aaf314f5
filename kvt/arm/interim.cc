// INTERIM: see interim.h.
#include "kvt/arm/interim.h"

#include "kvt/frame/blockframe.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"

// Finds the function around a code address, asking the frame chain's lookup first and the minimal
// symbols when that fails. A symbol without a size is taken to run to the next differently
// addressed symbol of its section, or to the section's end.
int arm_find_pc_partial_function(CORE_ADDR pc, const char **name, CORE_ADDR *address,
                                 CORE_ADDR *endaddr) {
  if (find_pc_partial_function(pc, name, address, endaddr))
    return 1;
  obj_section *section = kvtsym::find_pc_section(pc);
  minimal_symbol *msym = section != nullptr ? kvtsym::lookup_minimal_symbol_by_pc(pc) : nullptr;
  if (msym == nullptr)
    return 0;
  CORE_ADDR start = SYMBOL_VALUE_ADDRESS(msym);
  CORE_ADDR end = obj_section_endaddr(section);
  if (MSYMBOL_SIZE(msym) != 0) {
    end = start + MSYMBOL_SIZE(msym);
  } else {
    // Up to the next symbol at another address of the section.
    for (minimal_symbol *m = msym + 1; SYMBOL_LINKAGE_NAME(m) != nullptr; m++)
      if (SYMBOL_VALUE_ADDRESS(m) != start && SYMBOL_OBJ_SECTION(m) == section) {
        if (SYMBOL_VALUE_ADDRESS(m) < end)
          end = SYMBOL_VALUE_ADDRESS(m);
        break;
      }
  }
  // A sized symbol may end before PC: size 8 at 0x100 covers up to 0x107, so 0x10a fails.
  if (pc >= end)
    return 0;
  if (name != nullptr)
    *name = SYMBOL_LINKAGE_NAME(msym);
  if (address != nullptr)
    *address = start;
  if (endaddr != nullptr)
    *endaddr = end;
  return 1;
}
