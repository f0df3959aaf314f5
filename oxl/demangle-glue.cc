// The library's one call into the symbol demangler of the utility library.
#include "libmerrow/demangle.h"
#include "oxl/internal.h"

char *_oxl_call_demangler(const char *name, int options) { return cplus_demangle(name, options); }
