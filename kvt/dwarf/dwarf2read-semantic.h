// What the DWARF reader's type, structure, name and symbol modules
// (dwarf2read-types.cc, -structs.cc, -names.cc, -symbols.cc) share among
// themselves beyond what dwarf2read-internal.h declares for the whole
// reader.
#ifndef KVT_DWARF_DWARF2READ_SEMANTIC_H
#define KVT_DWARF_DWARF2READ_SEMANTIC_H

#include "kvt/dwarf/dwarf2read-internal.h"
#include "kvt/format.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"

struct objalloc;
struct dwarf2_locexpr_baton;
struct pending;

// ---- Among the four modules ----

// The language record of a unit's language (the current one when the
// language has none).
const struct language_defn *dwarf2_cu_language_defn(const dwarf2_cu *cu);

// Zeroed space and strings on the object file's pool.
void *dwarf2_objfile_zalloc(objfile *objfile, size_t size);
char *dwarf2_objfile_strdup(objfile *objfile, const char *s);
char *dwarf2_objfile_strndup(objfile *objfile, const char *s, size_t len);

// Types.
type *get_die_type_at_offset(unsigned int offset, dwarf2_per_cu_data *per_cu);
type *lookup_die_type(die_info *die, attribute *attr, dwarf2_cu *cu);
void set_descriptive_type(type *type, die_info *die, dwarf2_cu *cu);
type *read_structure_type(die_info *die, dwarf2_cu *cu);
// For a DIE with DW_AT_signature of its own: the type unit's type, cached
// for the DIE too; else null.
type *read_signatured_die_type(die_info *die, dwarf2_cu *cu);
// The namespace's type; *IS_ANONYMOUS tells an unnamed one.
const char *namespace_name(die_info *die, int *is_anonymous, dwarf2_cu *cu);

// Symbols and constants.
// Exactly one of *VALUE, *BYTES and *BATON is the constant (or none, and
// *VALUE is 0); what is made lives on OBSTACK.
void dwarf2_const_value_attr(attribute *attr, type *type, const char *name, objalloc *obstack,
                             dwarf2_cu *cu, long *value, const kvt_byte **bytes,
                             dwarf2_locexpr_baton **baton);
LONGEST dwarf2_get_attr_constant_value(attribute *attr, LONGEST default_value);
// The byte offset a DW_AT_data_member_location gives (constant or block).
LONGEST dwarf2_member_location(attribute *attr, dwarf2_cu *cu);
void dwarf2_complex_location_expr_complaint(void);

#endif
