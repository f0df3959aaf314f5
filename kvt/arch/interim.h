// INTERIM: the services of later subsystems that the architecture record,
// its defaults and the register cache call, until those subsystems are on
// main: the IEEE float-format pairs, default routines and the few
// questions asked of a register type (types and values); the displaced
// stepping switches of run control; the entry point (symbol files); the
// current target description.
// Each has the real interface's name and shape and the least behaviour.
// The definitions are weak, so the real ones replace them at link time;
// this file goes when those subsystems land.
#ifndef KVT_ARCH_INTERIM_H
#define KVT_ARCH_INTERIM_H

#include <sys/types.h>

#include "kvt/arch/kvtarch.h"

// ---- Types and values ----

extern const struct floatformat *floatformats_ieee_half[2];
extern const struct floatformat *floatformats_ieee_single[2];
extern const struct floatformat *floatformats_ieee_double[2];

void default_print_registers_info(kvtarch *arch, ui_file *file, frame_record *frame, int regnum,
                                  int all);
value *default_value_from_register(type *type, int regnum, frame_record *frame);
CORE_ADDR unsigned_pointer_to_address(kvtarch *arch, type *type, const unsigned char *buf);
void unsigned_address_to_pointer(kvtarch *arch, type *type, unsigned char *buf, CORE_ADDR addr);
const char *default_auto_charset(void);
LONGEST extract_signed_integer(const unsigned char *addr, int len, int byte_order);
ULONGEST extract_unsigned_integer(const unsigned char *addr, int len, int byte_order);
void store_signed_integer(unsigned char *addr, int len, int byte_order, LONGEST val);
void store_unsigned_integer(unsigned char *addr, int len, int byte_order, ULONGEST val);
const char *default_auto_wide_charset(void);

// A register type as the register cache and the groups see it: a name, a
// length in bytes, floating-point or not, vector or not.
enum { ARCH_TYPE_INT, ARCH_TYPE_FLT, ARCH_TYPE_VECTOR };
type *arch_interim_type(kvtarch *arch, const char *name, int length, int kind);
int arch_type_length(type *type);
const char *arch_type_name(type *type);
int arch_type_is_float(type *type);
int arch_type_is_vector(type *type);

// ---- Run control ----

extern int debug_displaced;
void displaced_step_dump_bytes(ui_file *file, const unsigned char *buf, size_t len);

// ---- Symbol files ----

CORE_ADDR entry_point_address(void);

// ---- Target descriptions ----

const struct target_desc *target_current_description(void);
const struct oxl_arch_info *tdesc_architecture(const struct target_desc *desc);
int tdesc_compatible_p(const struct target_desc *desc, const struct oxl_arch_info *arch);
enum kvt_osabi tdesc_osabi(const struct target_desc *desc);

#endif
