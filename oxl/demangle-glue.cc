// The library's one call into the symbol demangler.  Interim: the utility
// library's demangler is not complete yet, so no name demangles; the call
// becomes cplus_demangle (libmerrow/demangle.h) once that links.
#include "oxl/internal.h"

char *_oxl_call_demangler(const char *name, int options) {
  (void)name;
  (void)options;
  return nullptr;
}
