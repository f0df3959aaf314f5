// What types and values ask of the symbol tables through the current
// language: the complete type for an opaque one (see interim.h).
#include "kvt/value/interim.h"
#include "kvt/lang/language.h"
#include "kvt/value/kvttypes.h"

type *(*lookup_transparent_type_hook)(const char *name);

type *lookup_transparent_type(const char *name) {
  if (lookup_transparent_type_hook != nullptr)
    return lookup_transparent_type_hook(name);
  return current_language->la_lookup_transparent_type(name);
}
