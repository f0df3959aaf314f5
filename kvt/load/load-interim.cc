// INTERIM: weak stand-ins (see load-interim.h).
#include "kvt/load/load-interim.h"

__attribute__((weak)) void reread_symbols(void) {}
__attribute__((weak)) void breakpoint_re_set(void) {}
__attribute__((weak)) void enable_overlay_breakpoints(void) {}
__attribute__((weak)) void disable_overlay_breakpoints(void) {}
