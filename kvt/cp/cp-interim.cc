// INTERIM stand-ins; see cp-interim.h.
#include "kvt/cp/cp-interim.h"

#include "kvt/cp/cp-support.h"
#include "kvt/defs.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/demangle.h"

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

void cp_interim_type_print(type *t, ui_file *stream) {
  if (TYPE_NAME(t) != nullptr)
    fputs_filtered(TYPE_NAME(t), stream);
}

void cp_interim_print_address_demangle(kvtarch *, unsigned long long addr, ui_file *stream,
                                       int) {
  fprintf_filtered(stream, "0x%llx", addr);
}
