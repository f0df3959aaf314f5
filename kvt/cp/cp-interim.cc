// INTERIM stand-ins; see cp-interim.h.
#include "kvt/cp/cp-interim.h"

#include "kvt/cp/cp-support.h"
#include "kvt/defs.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/demangle.h"

// Takes a text for a type when it demangles and the tree's root is not a typed name, a local name
// or a code from DEMANGLE_COMPONENT_VTABLE to DEMANGLE_COMPONENT_REFTEMP.
int cp_interim_text_has_type(const char *text) {
  demangle_component *tree = cp_demangled_name_to_comp(text, nullptr);
  if (tree == nullptr)
    return 0;
  switch (tree->type) {
  case DEMANGLE_COMPONENT_TYPED_NAME:
  case DEMANGLE_COMPONENT_LOCAL_NAME:
    return 0;
  default:
    return tree->type < DEMANGLE_COMPONENT_VTABLE || tree->type > DEMANGLE_COMPONENT_REFTEMP;
  }
}

int cp_interim_is_cplus_marker(int c) {
  return c == '$' || c == '.';
}
