// INTERIM: the Ada services the task list and the exception catchpoints
// call that the Ada lookup module (the run time's names) and the Ada type
// module (record fields, arrays, dynamic records) provide.
// Each has the shape of the real routine and the least behaviour the run
// time's C-laid-out data needs; each goes when its owner lands.
#ifndef KVT_ADA_ADA_TASKS_INTERIM_H
#define KVT_ADA_ADA_TASKS_INTERIM_H

#include "kvt/symtab/symtab.h"

struct type;
struct value;

namespace ada_rt_interim {
// The plain lookup with C rules, for the run time's own names.
symbol *standard_lookup(const char *name, const block *block, domain_enum domain);
// The index of the field NAME of TYPE (typedefs stripped); -1 when there
// is none and MAYBE_MISSING, else an error.
int ada_get_field_index(type *type, const char *name, int maybe_missing);
// VAL as a simple array (or a pointer to one).
value *ada_coerce_to_simple_array_ptr(value *val);
// The fixed form of the record template TYPE, without contents.
type *ada_template_to_fixed_record_type_1(type *type, const unsigned char *valaddr,
                                          CORE_ADDR address, value *dval0,
                                          int keep_dynamic_fields);
} // namespace ada_rt_interim

#endif
