// The C++ ABI of programs whose symbols are mangled with "_Z" ("zuk-v3"):
// the Itanium C++ ABI with the ARM variant of member-function pointers.
#include "kvt/cp/cp-abi.h"

#include "kvt/defs.h"
#include "libmerrow/demangle.h"

static cp_abi_ops zuk_v3_abi_ops;

static enum ctor_kinds zukv3_is_constructor_name(const char *name) {
  return static_cast<enum ctor_kinds>(is_zuk_v3_mangled_ctor(name));
}

static enum dtor_kinds zukv3_is_destructor_name(const char *name) {
  return static_cast<enum dtor_kinds>(is_zuk_v3_mangled_dtor(name));
}

static int zukv3_is_vtable_name(const char *name) {
  return strncmp(name, "_ZTV", 4) == 0;
}

static int zukv3_is_operator_name(const char *name) {
  return strncmp(name, "operator", 8) == 0;
}

void _initialize_zuk_v3_abi(void) {
  zuk_v3_abi_ops.shortname = "zuk-v3";
  zuk_v3_abi_ops.longname = "ZUK MORVIK Version 3 ABI";
  zuk_v3_abi_ops.doc = "MORVIK Version 3 ABI";
  zuk_v3_abi_ops.is_constructor_name = zukv3_is_constructor_name;
  zuk_v3_abi_ops.is_destructor_name = zukv3_is_destructor_name;
  zuk_v3_abi_ops.is_vtable_name = zukv3_is_vtable_name;
  zuk_v3_abi_ops.is_operator_name = zukv3_is_operator_name;
  register_cp_abi(&zuk_v3_abi_ops);
}
