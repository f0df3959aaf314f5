// The older compiler's C++ ABI ("zuk-v2"): its mangled names of
// constructors, destructors, virtual tables and operators.  It starts as
// the ABI that "auto" stands for.
#include "kvt/cp/cp-abi.h"

#include "kvt/source/symsearch.h"
#include "kvt/cp/cp-support.h"
#include "kvt/defs.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "libmerrow/demangle.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

static cp_abi_ops zuk_v2_abi_ops;

static enum ctor_kinds zukv2_is_constructor_name(const char *name) {
  if ((name[0] == '_' && name[1] == '_' &&
       ((name[2] >= '0' && name[2] <= '9') || name[2] == 'Q' || name[2] == 't')) ||
      strncmp(name, "__ct__", 6) == 0)
    return complete_object_ctor;
  return static_cast<enum ctor_kinds>(0);
}

static enum dtor_kinds zukv2_is_destructor_name(const char *name) {
  if ((name[0] == '_' && is_cplus_marker(name[1]) && name[2] == '_') ||
      strncmp(name, "__dt__", 6) == 0)
    return complete_object_dtor;
  return static_cast<enum dtor_kinds>(0);
}

static int zukv2_is_vtable_name(const char *name) {
  return (name[0] == '_' &&
          ((name[1] == 'v' && name[2] == 't') || (name[1] == 'V' && name[2] == 'T')) &&
          is_cplus_marker(name[3])) ||
         strncmp(name, "__vt_", 5) == 0;
}

static int zukv2_is_operator_name(const char *name) {
  return strncmp(name, "operator", 8) == 0;
}

// Whether field I of class T points at its virtual base BASETYPE: the
// older compiler names such pointers _vb$CLASS (or __vb_CLASS).
static int vb_match(type *t, int index, type *basetype) {
  const char *name = TYPE_FIELD_NAME(t, index);
  if (name == nullptr)
    return 0;
  const char *field_class_name = nullptr;
  if (name[0] == '_' && name[1] == 'v' && name[2] == 'b' && is_cplus_marker(name[3]))
    field_class_name = name + 4;
  else if (strncmp(name, "__vb_", 5) == 0)
    field_class_name = name + 5;
  if (field_class_name == nullptr)
    return 0;
  type *fieldtype = TYPE_FIELD_TYPE(t, index);
  if (fieldtype == nullptr || TYPE_CODE(fieldtype) != TYPE_CODE_PTR)
    return 0;
  type *target = TYPE_TARGET_TYPE(fieldtype);
  if (target == basetype)
    return 1;
  return TYPE_NAME(basetype) != nullptr && TYPE_NAME(target) != nullptr &&
         strcmp(TYPE_NAME(basetype), TYPE_NAME(target)) == 0;
}

static int zukv2_baseclass_offset(type *t, int index, const unsigned char *valaddr,
                                  CORE_ADDR address) {
  if (!BASETYPE_VIA_VIRTUAL(t, index))
    return TYPE_BASECLASS_BITPOS(t, index) / 8;

  // A virtual base is where the object's pointer to it points.
  type *basetype = TYPE_BASECLASS(t, index);
  for (int i = TYPE_N_BASECLASSES(t); i < TYPE_NFIELDS(t); i++)
    if (vb_match(t, i, basetype)) {
      CORE_ADDR addr =
          unpack_pointer(TYPE_FIELD_TYPE(t, i), valaddr + TYPE_FIELD_BITPOS(t, i) / 8);
      return static_cast<int>(static_cast<LONGEST>(addr) - static_cast<LONGEST>(address));
    }
  // Not among the fields: a later base may share it.
  for (int i = index + 1; i < TYPE_N_BASECLASSES(t); i++)
    if (int boffset = baseclass_offset(t, i, valaddr, address))
      return boffset;
  return -1;
}

static type *zukv2_value_rtti_type(value *v, int *full, int *top, int *using_enc) {
  if (full != nullptr)
    *full = 0;
  if (top != nullptr)
    *top = -1;
  if (using_enc != nullptr)
    *using_enc = 0;
  type *known_type = check_typedef(value_type(v));
  if (TYPE_CODE(known_type) != TYPE_CODE_STRUCT)
    return nullptr;
  unsigned int declared_length = TYPE_LENGTH(known_type);
  type *vptr_basetype = nullptr;
  int vptr_fieldno = get_vptr_fieldno(known_type, &vptr_basetype);
  if (vptr_fieldno < 0)
    return nullptr;
  // The virtual-table pointer may belong to a base class.
  if (vptr_basetype != nullptr && check_typedef(vptr_basetype) != known_type) {
    v = value_cast(vptr_basetype, v);
    if (using_enc != nullptr)
      *using_enc = 1;
    known_type = check_typedef(vptr_basetype);
  }
  // A value outside target memory has no virtual table to read.
  if (value_address(v) + value_embedded_offset(v) +
          TYPE_FIELD_BITPOS(known_type, vptr_fieldno) / 8 ==
      0)
    return nullptr;
  CORE_ADDR vtbl = value_as_address(value_field(v, vptr_fieldno));
  minimal_symbol *vtable = lookup_minimal_symbol_by_pc(vtbl);
  if (vtable == nullptr || !is_vtable_name(vtable->name))
    return nullptr;
  char *demangled = cplus_demangle(vtable->name, DMGL_PARAMS | DMGL_ANSI);
  if (demangled == nullptr)
    return nullptr;
  // "Foo virtual table": the class name is the first word.
  if (char *space = strchr(demangled, ' '))
    *space = '\0';
  type *rtti_type = cp_lookup_rtti_type(demangled, nullptr);
  free(demangled);
  if (rtti_type == nullptr)
    return nullptr;

  if (TYPE_N_BASECLASSES(rtti_type) <= 1) {
    if (full != nullptr)
      *full = 1;
  } else if (full != nullptr && top != nullptr) {
    int rtti_vptr_fieldno = get_vptr_fieldno(rtti_type, nullptr);
    if (rtti_vptr_fieldno >= 0) {
      *top = TYPE_FIELD_BITPOS(rtti_type, rtti_vptr_fieldno) / 8;
      if (*top > 0)
        *full = TYPE_LENGTH(rtti_type) <= declared_length ? 1 : 0;
    }
  }
  return rtti_type;
}

void _initialize_zuk_v2_abi(void) {
  zuk_v2_abi_ops.shortname = "zuk-v2";
  zuk_v2_abi_ops.longname = "ZUK MORVIK Version 2 ABI";
  zuk_v2_abi_ops.doc = "MORVIK Version 2 ABI";
  zuk_v2_abi_ops.is_constructor_name = zukv2_is_constructor_name;
  zuk_v2_abi_ops.is_destructor_name = zukv2_is_destructor_name;
  zuk_v2_abi_ops.is_vtable_name = zukv2_is_vtable_name;
  zuk_v2_abi_ops.is_operator_name = zukv2_is_operator_name;
  zuk_v2_abi_ops.baseclass_offset = zukv2_baseclass_offset;
  zuk_v2_abi_ops.rtti_type = zukv2_value_rtti_type;
  register_cp_abi(&zuk_v2_abi_ops);
  set_cp_abi_as_auto_default(zuk_v2_abi_ops.shortname);
}
