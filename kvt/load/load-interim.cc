// INTERIM: weak stand-ins (see load-interim.h).
#include "kvt/load/load-interim.h"

#include "kvt/defs.h"

__attribute__((weak)) void reread_symbols(void) {}
__attribute__((weak)) void breakpoint_re_set(void) {}
__attribute__((weak)) void enable_overlay_breakpoints(void) {}
__attribute__((weak)) void disable_overlay_breakpoints(void) {}
__attribute__((weak)) void disable_breakpoints_in_shlibs(void) {}
__attribute__((weak)) void remove_solib_event_breakpoints(void) {}
__attribute__((weak)) oxl *remote_oxl_open(const char *) {
  error(_("Remote files need the remote target."));
}
// Without address lists a library's symbols are read at their link
// addresses.
__attribute__((weak)) section_addr_info *
build_section_addr_info_from_section_table(const target_section *, const target_section *) {
  return nullptr;
}
__attribute__((weak)) void free_section_addr_info(section_addr_info *) {}
