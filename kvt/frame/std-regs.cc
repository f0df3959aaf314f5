// The built-in user registers $fp, $pc, $sp and $ps.
#include "kvt/frame/interim-core.h"
#include "kvt/value/kvttypes.h"
#include "kvt/frame/user-regs.h"

static value *value_of_builtin_frame_fp_reg(frame_record *frame, const void *) {
  kvtarch *arch = frame != nullptr ? get_frame_arch(frame) : get_current_arch();
  if (kvtarch_deprecated_fp_regnum(arch) >= 0)
    return value_of_register(kvtarch_deprecated_fp_regnum(arch), frame);
  // Without a frame-pointer register, the frame's base as a data pointer.
  type *data_ptr_type = builtin_type(arch)->builtin_data_ptr;
  value *val = allocate_value(data_ptr_type);
  unsigned char *buf = value_contents_raw(val);
  if (frame == nullptr)
    memset(buf, 0, TYPE_LENGTH(value_type(val)));
  else
    kvtarch_address_to_pointer(arch, data_ptr_type, buf, get_frame_base_address(frame));
  return val;
}

static value *value_of_builtin_frame_pc_reg(frame_record *frame, const void *) {
  kvtarch *arch = frame != nullptr ? get_frame_arch(frame) : get_current_arch();
  if (kvtarch_pc_regnum(arch) >= 0)
    return value_of_register(kvtarch_pc_regnum(arch), frame);
  type *func_ptr_type = builtin_type(arch)->builtin_func_ptr;
  value *val = allocate_value(func_ptr_type);
  unsigned char *buf = value_contents_raw(val);
  if (frame == nullptr)
    memset(buf, 0, TYPE_LENGTH(value_type(val)));
  else
    kvtarch_address_to_pointer(arch, func_ptr_type, buf, get_frame_pc(frame));
  return val;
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
