// Register types of ARM targets, the s0-s31 and q0-q15 pseudo registers
// over the VFP double registers, and the FPA status report of "info float".
#include <cstdio>
#include <cstring>

#include "kvt/arch/regcache.h"
#include "kvt/arm/arm-tdep.h"
#include "kvt/tdesc/target-descriptions.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/user-regs.h"
#include "kvt/value/doublest.h"
#include "kvt/value/kvttypes.h"

namespace {

// Built on the first call and kept in the architecture's tdep, so later calls hand back the same
// type object.
type *arm_ext_type(kvtarch *arch) {
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  if (tdep->arm_ext_type == nullptr)
    tdep->arm_ext_type = arch_float_type(arch, -1, "builtin_type_arm_ext", floatformats_arm_ext);
  return tdep->arm_ext_type;
}

// A union of views over the same 8 bytes: eight u8, four u16, two u32 or f32, one u64 or f64. The
// tdep field is set only once the union is complete, so a call that fails half-way leaves nothing
// partial to be reused.
type *arm_neon_double_type(kvtarch *arch) {
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  if (tdep->neon_double_type == nullptr) {
    const struct builtin_type *bt = builtin_type(arch);
    type *t = arch_composite_type(arch, "__kvt_builtin_type_neon_d", TYPE_CODE_UNION);
    append_composite_type_field(t, "u8", init_vector_type(bt->builtin_uint8, 8));
    append_composite_type_field(t, "u16", init_vector_type(bt->builtin_uint16, 4));
    append_composite_type_field(t, "u32", init_vector_type(bt->builtin_uint32, 2));
    append_composite_type_field(t, "u64", bt->builtin_uint64);
    append_composite_type_field(t, "f32", init_vector_type(bt->builtin_float, 2));
    append_composite_type_field(t, "f64", bt->builtin_double);
    TYPE_VECTOR(t) = 1;
    TYPE_NAME(t) = "neon_d";
    tdep->neon_double_type = t;
  }
  return tdep->neon_double_type;
}

// The 16-byte counterpart of arm_neon_double_type, cached the same way. Here u64 and f64 are
// two-element vectors, as each fills only half the register.
type *arm_neon_quad_type(kvtarch *arch) {
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  if (tdep->neon_quad_type == nullptr) {
    const struct builtin_type *bt = builtin_type(arch);
    type *t = arch_composite_type(arch, "__kvt_builtin_type_neon_q", TYPE_CODE_UNION);
    append_composite_type_field(t, "u8", init_vector_type(bt->builtin_uint8, 16));
    append_composite_type_field(t, "u16", init_vector_type(bt->builtin_uint16, 8));
    append_composite_type_field(t, "u32", init_vector_type(bt->builtin_uint32, 4));
    append_composite_type_field(t, "u64", init_vector_type(bt->builtin_uint64, 2));
    append_composite_type_field(t, "f32", init_vector_type(bt->builtin_float, 4));
    append_composite_type_field(t, "f64", init_vector_type(bt->builtin_double, 2));
    TYPE_VECTOR(t) = 1;
    TYPE_NAME(t) = "neon_q";
    tdep->neon_quad_type = t;
  }
  return tdep->neon_quad_type;
}

// The register number is found by name, so callers need not assume where the architecture places
// the d registers. A name the architecture does not know fails the assertion, so callers can use
// the result unchecked.
int double_regnum(kvtarch *arch, int index) {
  char name[16];
  snprintf(name, sizeof name, "d%d", index);
  int regnum = user_reg_map_name_to_regnum(arch, name, -1);
  kvt_assert(regnum >= 0);
  return regnum;
}

// Only bits 0 to 4 are looked at, so the caller may pass a word with other bits set above them.
// Flags of 5 print "IVO OFL "; with none set the line is still ended.
void print_fpu_flags(ui_file *file, int flags) {
  static const char *const names[] = {"IVO ", "DVZ ", "OFL ", "UFL ", "INX "};
  for (int i = 0; i < 5; i++)
    if (flags & (1 << i))
      fputs_filtered(names[i], file);
  fputc_filtered('\n', file);
}

} // namespace

// The order of the checks matters: pseudo registers, numbered from num_regs up, are settled first,
// then a target description decides for everything else, and the fixed numbering below applies
// only without one.
type *arm_register_type(kvtarch *arch, int regnum) {
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  int num_regs = kvtarch_num_regs(arch);

  if (tdep->have_vfp_pseudos && regnum >= num_regs && regnum < num_regs + 32)
    return builtin_type(arch)->builtin_float;
  if (tdep->have_neon_pseudos && regnum >= num_regs + 32 && regnum < num_regs + 48)
    return arm_neon_quad_type(arch);

  if (tdesc_has_registers(kvtarch_target_desc(arch))) {
    type *t = tdesc_register_type(arch, regnum);
    // The described float double registers show their NEON views too.
    if (regnum >= ARM_D0_REGNUM && regnum < ARM_D0_REGNUM + 32 &&
        TYPE_CODE(t) == TYPE_CODE_FLT && tdep->have_neon)
      return arm_neon_double_type(arch);
    return t;
  }

  if (regnum >= ARM_F0_REGNUM && regnum < ARM_F0_REGNUM + 8)
    return tdep->have_fpa_registers ? arm_ext_type(arch) : builtin_type(arch)->builtin_void;
  if (regnum == ARM_SP_REGNUM)
    return builtin_type(arch)->builtin_data_ptr;
  if (regnum == ARM_PC_REGNUM)
    return builtin_type(arch)->builtin_func_ptr;
  // f0-f7, sp and pc have been dealt with above, which leaves r0-r12, lr, fps and the status
  // register.
  if (regnum >= 0 && regnum <= ARM_PS_REGNUM)
    return builtin_type(arch)->builtin_uint32;
  return builtin_type(arch)->builtin_int0;
}

// REGNUM is the quad's index, 0 to 15, not a register number, and BUF takes 16 bytes. Only the
// lower double is looked up by name; the upper one is taken to have the next number. For q3 these
// are d6 and d7.
void arm_neon_quad_read(kvtarch *arch, regcache *regcache, int regnum, unsigned char *buf) {
  int double_regno = double_regnum(arch, regnum << 1);
  // The less significant half comes first in little-endian order.
  int offset = kvtarch_byte_order(arch) == OXL_ENDIAN_BIG ? 8 : 0;
  regcache_raw_read(regcache, double_regno, buf + offset);
  regcache_raw_read(regcache, double_regno + 1, buf + 8 - offset);
}

void arm_neon_quad_write(kvtarch *arch, regcache *regcache, int regnum,
                         const unsigned char *buf) {
  int double_regno = double_regnum(arch, regnum << 1);
  int offset = kvtarch_byte_order(arch) == OXL_ENDIAN_BIG ? 8 : 0;
  // Both doubles are replaced whole, so unlike a single-precision write this needs no read first.
  regcache_raw_write(regcache, double_regno, buf + offset);
  regcache_raw_write(regcache, double_regno + 1, buf + 8 - offset);
}

// Past the raw registers, indexes 0 to 31 are s0-s31 and 32 to 47 are q0-q15. Without NEON pseudos
// an index of 32 or more fails the second assertion.
void arm_pseudo_read(kvtarch *arch, regcache *regcache, int regnum, unsigned char *buf) {
  kvt_assert(regnum >= kvtarch_num_regs(arch));
  regnum -= kvtarch_num_regs(arch);
  if (kvtarch_tdep(arch)->have_neon_pseudos && regnum >= 32 && regnum < 48) {
    arm_neon_quad_read(arch, regcache, regnum - 32, buf);
    return;
  }
  kvt_assert(regnum < 32);
  // Two singles share a double: s5 lies in d2 (5 >> 1), at byte 4 in little-endian order and at
  // byte 0 in big-endian order.
  int offset = (regnum & 1) ? 4 : 0;
  if (kvtarch_byte_order(arch) == OXL_ENDIAN_BIG)
    offset = 4 - offset;
  unsigned char reg_buf[8];
  regcache_raw_read(regcache, double_regnum(arch, regnum >> 1), reg_buf);
  memcpy(buf, reg_buf + offset, 4);
}

void arm_pseudo_write(kvtarch *arch, regcache *regcache, int regnum, const unsigned char *buf) {
  kvt_assert(regnum >= kvtarch_num_regs(arch));
  regnum -= kvtarch_num_regs(arch);
  if (kvtarch_tdep(arch)->have_neon_pseudos && regnum >= 32 && regnum < 48) {
    arm_neon_quad_write(arch, regcache, regnum - 32, buf);
    return;
  }
  kvt_assert(regnum < 32);
  int offset = (regnum & 1) ? 4 : 0;
  if (kvtarch_byte_order(arch) == OXL_ENDIAN_BIG)
    offset = 4 - offset;
  int double_regno = double_regnum(arch, regnum >> 1);
  unsigned char reg_buf[8];
  // The double is read first because only half of it changes: writing s5 must leave s4, the other
  // half of d2, as it was.
  regcache_raw_read(regcache, double_regno, reg_buf);
  memcpy(reg_buf + offset, buf, 4);
  regcache_raw_write(regcache, double_regno, reg_buf);
}

void arm_print_float_info(kvtarch *, ui_file *file, frame_record *frame, const char *) {
  unsigned long status = get_frame_register_unsigned(frame, ARM_FPS_REGNUM);
  // Bits 24 to 30 hold the type and bit 31 tells hardware from software, so a status of 0x81020001
  // reports hardware type 1.
  int type = (status >> 24) & 127;
  // To the stream given, so that logging and front ends see it too.
  if (status & (1UL << 31))
    fprintf_filtered(file, _("Hardware FPU type %d\n"), type);
  else
    fprintf_filtered(file, _("Software FPU type %d\n"), type);
  fputs_filtered(_("mask: "), file);
  // The mask bits sit 16 above the flag bits in the same order: 0x81020001 gives "DVZ" as the mask
  // and "IVO" as the flags.
  print_fpu_flags(file, status >> 16);
  fputs_filtered(_("flags: "), file);
  print_fpu_flags(file, status);
}
