// The older compiler's C++ ABI ("zuk-v2"): its mangled names of
// constructors, destructors, virtual tables and operators.  It starts as
// the ABI that "auto" stands for.
#include "kvt/cp/cp-abi.h"

#include "kvt/cp/cp-interim.h"
#include "kvt/defs.h"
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
  if ((name[0] == '_' && cp_interim_is_cplus_marker(name[1]) && name[2] == '_') ||
      strncmp(name, "__dt__", 6) == 0)
    return complete_object_dtor;
  return static_cast<enum dtor_kinds>(0);
}

static int zukv2_is_vtable_name(const char *name) {
  return (name[0] == '_' &&
          ((name[1] == 'v' && name[2] == 't') || (name[1] == 'V' && name[2] == 'T')) &&
          cp_interim_is_cplus_marker(name[3])) ||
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
  if (name[0] == '_' && name[1] == 'v' && name[2] == 'b' && cp_interim_is_cplus_marker(name[3]))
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

void _initialize_zuk_v2_abi(void) {
  zuk_v2_abi_ops.shortname = "zuk-v2";
  zuk_v2_abi_ops.longname = "ZUK MORVIK Version 2 ABI";
  zuk_v2_abi_ops.doc = "MORVIK Version 2 ABI";
  zuk_v2_abi_ops.is_constructor_name = zukv2_is_constructor_name;
  zuk_v2_abi_ops.is_destructor_name = zukv2_is_destructor_name;
  zuk_v2_abi_ops.is_vtable_name = zukv2_is_vtable_name;
  zuk_v2_abi_ops.is_operator_name = zukv2_is_operator_name;
  zuk_v2_abi_ops.baseclass_offset = zukv2_baseclass_offset;
  register_cp_abi(&zuk_v2_abi_ops);
  set_cp_abi_as_auto_default(zuk_v2_abi_ops.shortname);
}
