// INTERIM definitions of interim.h: weak, so that the real subsystems'
// definitions take their place when they land.  Each does the least the
// architecture record and the register cache need.
#include "kvt/arch/interim.h"

#include <cstring>

#include "kvt/ui-file.h"
#include "kvt/value/doublest.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/floatformat.h"

#define KVT_INTERIM __attribute__((weak))

// ---- Types and values ----

KVT_INTERIM const struct floatformat *floatformats_ieee_half[2] = {&floatformat_ieee_half_big,
                                                                   &floatformat_ieee_half_little};
KVT_INTERIM const struct floatformat *floatformats_ieee_single[2] = {
    &floatformat_ieee_single_big, &floatformat_ieee_single_little};
KVT_INTERIM const struct floatformat *floatformats_ieee_double[2] = {
    &floatformat_ieee_double_big, &floatformat_ieee_double_little};

KVT_INTERIM void default_print_registers_info(kvtarch *, ui_file *, frame_record *, int, int) {
  error(_("The program has no registers now."));
}
KVT_INTERIM value *default_value_from_register(type *, int, frame_record *) {
  error(_("No registers."));
}
KVT_INTERIM LONGEST extract_signed_integer(const unsigned char *addr, int len, int byte_order) {
  ULONGEST v = extract_unsigned_integer(addr, len, byte_order);
  if (len > 0 && len < 8 && (v >> (len * 8 - 1)) & 1)
    v |= ~ULONGEST(0) << (len * 8);
  return static_cast<LONGEST>(v);
}
KVT_INTERIM ULONGEST extract_unsigned_integer(const unsigned char *addr, int len,
                                              int byte_order) {
  if (len > 8)
    error(_("That operation is not available on integers of more than %d bytes."), 8);
  ULONGEST v = 0;
  for (int i = 0; i < len; i++)
    v = (v << 8) | addr[byte_order == OXL_ENDIAN_BIG ? i : len - 1 - i];
  return v;
}
KVT_INTERIM void store_unsigned_integer(unsigned char *addr, int len, int byte_order,
                                        ULONGEST val) {
  for (int i = 0; i < len; i++) {
    addr[byte_order == OXL_ENDIAN_BIG ? len - 1 - i : i] = val & 0xff;
    val >>= 8;
  }
}
KVT_INTERIM void store_signed_integer(unsigned char *addr, int len, int byte_order,
                                      LONGEST val) {
  store_unsigned_integer(addr, len, byte_order, static_cast<ULONGEST>(val));
}
KVT_INTERIM CORE_ADDR unsigned_pointer_to_address(kvtarch *arch, type *type,
                                                  const unsigned char *buf) {
  return extract_unsigned_integer(buf, arch_type_length(type), kvtarch_byte_order(arch));
}
KVT_INTERIM void unsigned_address_to_pointer(kvtarch *arch, type *type, unsigned char *buf,
                                             CORE_ADDR addr) {
  store_unsigned_integer(buf, arch_type_length(type), kvtarch_byte_order(arch), addr);
}
KVT_INTERIM const char *default_auto_charset(void) { return "ISO-8859-1"; }
KVT_INTERIM const char *default_auto_wide_charset(void) { return "UTF-32"; }

// Register types are real type records now; these few questions remain
// for the callers that ask them.
type *arch_interim_type(kvtarch *arch, const char *name, int length, int kind) {
  switch (kind) {
  case ARCH_TYPE_FLT:
    return arch_float_type(arch, length * 8, name,
                           length == 12 ? floatformats_arm_ext
                           : length == 4 ? floatformats_ieee_single
                                         : floatformats_ieee_double);
  case ARCH_TYPE_VECTOR:
    return init_vector_type(builtin_type(arch)->builtin_int8, length);
  default:
    return arch_integer_type(arch, length * 8, 0, name);
  }
}
int arch_type_length(type *t) { return TYPE_LENGTH(t); }
const char *arch_type_name(type *t) { return TYPE_NAME(t); }
int arch_type_is_float(type *t) { return TYPE_CODE(check_typedef(t)) == TYPE_CODE_FLT; }
int arch_type_is_vector(type *t) { return TYPE_VECTOR(check_typedef(t)); }

// ---- Run control ----

KVT_INTERIM int debug_displaced = 0;
KVT_INTERIM void displaced_step_dump_bytes(ui_file *file, const unsigned char *buf, size_t len) {
  for (size_t i = 0; i < len; i++)
    fprintf_unfiltered(file, "%02x ", buf[i]);
  fputs_unfiltered("\n", file);
}

// ---- Symbol files ----

KVT_INTERIM CORE_ADDR entry_point_address(void) { error(_("Entry point address is not known.")); }

// ---- Target descriptions ----

KVT_INTERIM const struct target_desc *target_current_description(void) { return nullptr; }
KVT_INTERIM const struct oxl_arch_info *tdesc_architecture(const struct target_desc *) {
  return nullptr;
}
KVT_INTERIM int tdesc_compatible_p(const struct target_desc *, const struct oxl_arch_info *) {
  return 0;
}
KVT_INTERIM enum kvt_osabi tdesc_osabi(const struct target_desc *) { return KVT_OSABI_UNKNOWN; }
