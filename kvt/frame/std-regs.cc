// The built-in user registers $fp, $pc, $sp and $ps.
#include "kvt/arch/arch-utils.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/value/value.h"
#include "kvt/frame/user-regs.h"
#include "kvt/value/kvttypes.h"

// Register REGNUM of FRAME when the architecture has one; else a pointer
// of type T holding the address ADDRESS_OF gives for the frame (zero bytes
// without a frame).
static value *register_or_address(frame_record *frame, kvtarch *arch, int regnum, type *t,
                                  CORE_ADDR (*address_of)(frame_record *)) {
  if (regnum >= 0)
    return value_of_register(regnum, frame);
  value *val = allocate_value(t);
  unsigned char *buf = value_contents_raw(val);
  if (frame == nullptr)
    memset(buf, 0, TYPE_LENGTH(value_type(val)));
  else
    kvtarch_address_to_pointer(arch, t, buf, address_of(frame));
  return val;
}

static value *value_of_builtin_frame_fp_reg(frame_record *frame, const void *) {
  kvtarch *arch = frame != nullptr ? get_frame_arch(frame) : get_current_arch();
  // Without a frame-pointer register, the frame's base as a data pointer.
  return register_or_address(frame, arch, kvtarch_deprecated_fp_regnum(arch),
                             builtin_type(arch)->builtin_data_ptr, get_frame_base_address);
}

static value *value_of_builtin_frame_pc_reg(frame_record *frame, const void *) {
  kvtarch *arch = frame != nullptr ? get_frame_arch(frame) : get_current_arch();
  return register_or_address(frame, arch, kvtarch_pc_regnum(arch),
                             builtin_type(arch)->builtin_func_ptr, get_frame_pc);
}

static value *value_of_builtin_frame_sp_reg(frame_record *frame, const void *) {
  kvtarch *arch = get_frame_arch(frame);
  if (kvtarch_sp_regnum(arch) >= 0)
    return value_of_register(kvtarch_sp_regnum(arch), frame);
  error(_("Standard register ``$sp'' is not available for this target"));
}

static value *value_of_builtin_frame_ps_reg(frame_record *frame, const void *) {
  kvtarch *arch = get_frame_arch(frame);
  if (kvtarch_ps_regnum(arch) >= 0)
    return value_of_register(kvtarch_ps_regnum(arch), frame);
  error(_("Standard register ``$ps'' is not available for this target"));
}

void _initialize_frame_reg(void) {
  // The order fixes their numbers.
  user_reg_add_builtin("fp", value_of_builtin_frame_fp_reg, nullptr);
  user_reg_add_builtin("pc", value_of_builtin_frame_pc_reg, nullptr);
  user_reg_add_builtin("sp", value_of_builtin_frame_sp_reg, nullptr);
  user_reg_add_builtin("ps", value_of_builtin_frame_ps_reg, nullptr);
}
