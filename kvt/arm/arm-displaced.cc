// The target of a longjmp, from the jump buffer r0 points at.  Offered for
// targets whose jump-buffer layout is known; none of this system's is.
#include "kvt/arm/arm-tdep.h"
#include "kvt/frame/frame.h"
#include "kvt/target/target.h"
#include "kvt/value/value.h"

int arm_get_longjmp_target(frame_record *frame, CORE_ADDR *pc) {
  kvtarch *arch = get_frame_arch(frame);
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  unsigned char buf[4];
  CORE_ADDR jb_addr = get_frame_register_unsigned(frame, ARM_A1_REGNUM);
  if (target_read_memory(jb_addr + tdep->jb_pc * tdep->jb_elt_size, buf, 4) != 0)
    return 0;
  *pc = extract_unsigned_integer(buf, 4, kvtarch_byte_order(arch));
  return 1;
}
