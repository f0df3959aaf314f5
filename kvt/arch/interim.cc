// INTERIM definitions of interim.h: weak, so that the real subsystems'
// definitions take their place when they land.  Each does the least the
// architecture record and the register cache need.
#include "kvt/arch/interim.h"

#include <cstring>

#include "kvt/ui-file.h"
#include "kvt/value/doublest.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/doublest.h"
#include "kvt/value/kvttypes.h"

#define KVT_INTERIM __attribute__((weak))

// ---- Values and printing ----

KVT_INTERIM void default_print_registers_info(kvtarch *, ui_file *, frame_record *, int, int) {
  error(_("The program has no registers now."));
}
KVT_INTERIM const char *default_auto_charset(void) { return "ISO-8859-1"; }
KVT_INTERIM const char *default_auto_wide_charset(void) { return "UTF-32"; }

type *arch_interim_type(kvtarch *arch, const char *name, int length, int kind) {
  switch (kind) {
  case ARCH_TYPE_FLT:
    return arch_float_type(arch, length * 8, name,
                           length == 12 ? floatformats_arm_ext
                           : length == 4 ? floatformats_ieee_single
                                         : floatformats_ieee_double);
  case ARCH_TYPE_VECTOR:
    return init_vector_type(arch_integer_type(arch, 8, 0, "int8_t"), length);
  default:
    return arch_integer_type(arch, length * 8, 0, name);
  }
}

// ---- Run control ----

KVT_INTERIM int debug_displaced = 0;
KVT_INTERIM void displaced_step_dump_bytes(ui_file *file, const unsigned char *buf, size_t len) {
  for (size_t i = 0; i < len; i++)
    fprintf_unfiltered(file, "%02x ", buf[i]);
  fputs_unfiltered("\n", file);
}

// ---- Symbol files ----

KVT_INTERIM CORE_ADDR entry_point_address(void) { error(_("Entry point address is not known.")); }
