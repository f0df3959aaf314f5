// The older compiler's C++ ABI ("zuk-v2"): its mangled names of
// constructors, destructors, virtual tables and operators.  It starts as
// the ABI that "auto" stands for.
#include "kvt/cp/cp-abi.h"

#include "kvt/cp/cp-interim.h"
#include "kvt/defs.h"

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

void _initialize_zuk_v2_abi(void) {
  zuk_v2_abi_ops.shortname = "zuk-v2";
  zuk_v2_abi_ops.longname = "ZUK MORVIK Version 2 ABI";
  zuk_v2_abi_ops.doc = "MORVIK Version 2 ABI";
  zuk_v2_abi_ops.is_constructor_name = zukv2_is_constructor_name;
  zuk_v2_abi_ops.is_destructor_name = zukv2_is_destructor_name;
  zuk_v2_abi_ops.is_vtable_name = zukv2_is_vtable_name;
  zuk_v2_abi_ops.is_operator_name = zukv2_is_operator_name;
  register_cp_abi(&zuk_v2_abi_ops);
  set_cp_abi_as_auto_default(zuk_v2_abi_ops.shortname);
}
