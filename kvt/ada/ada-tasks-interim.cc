// INTERIM: see ada-tasks-interim.h.
#include "kvt/ada/ada-tasks-interim.h"

#include <cstring>

#include "kvt/exceptions.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

namespace ada_rt_interim {

// Resolves names by C lookup rules and finds record fields by scanning them in order, while the
// array and record conversions hand their argument straight back.
symbol *standard_lookup(const char *name, const block *block, domain_enum domain) {
  return lookup_symbol_in_language(name, block, domain, language_c, nullptr);
}

// A field name matches NAME exactly or with an encoding suffix ("___...").
static bool field_name_match(const char *field_name, const char *name) {
  size_t len = strlen(name);
  // The null test must precede strncmp. "task_image" does not match "task_image_len", since the
  // tail "_len" does not start with "___".
  return field_name != nullptr && strncmp(field_name, name, len) == 0 &&
         (field_name[len] == '\0' || strncmp(field_name + len, "___", 3) == 0);
}

int ada_get_field_index(type *t, const char *name, int maybe_missing) {
  type *struct_type = check_typedef(t);
  // The first match wins, and nested records are not searched.
  for (int i = 0; i < TYPE_NFIELDS(struct_type); i++)
    if (field_name_match(TYPE_FIELD_NAME(struct_type, i), name))
      return i;
  // error() does not return, so -1 reaches only callers that passed nonzero maybe_missing.
  if (!maybe_missing)
    error(_("Unable to find field %s in struct %s.  Aborting"), name,
          TYPE_NAME(struct_type) != nullptr ? TYPE_NAME(struct_type) : "<unnamed>");
  return -1;
}

value *ada_coerce_to_simple_array_ptr(value *val) { return val; }

// Ignores everything but the type, so get_tcb_types_info can pass a null buffer and address 0.
type *ada_template_to_fixed_record_type_1(type *t, const unsigned char *, CORE_ADDR, value *,
                                          int) {
  return t;
}

} // namespace ada_rt_interim
