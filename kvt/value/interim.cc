// INTERIM: object files, symbol lookup and language questions for types and
// values until their subsystems land (see interim.h).
#include <cerrno>
#include <cstring>

#include "kvt/value/interim.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/objalloc.h"


type *(*interim_lookup_transparent_type_hook)(const char *name);

type *lookup_transparent_type(const char *name) {
  return interim_lookup_transparent_type_hook != nullptr
             ? interim_lookup_transparent_type_hook(name)
             : nullptr;
}
