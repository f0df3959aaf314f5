// The ARM architecture record for a bare key, as fuzz targets and tests ask
// for it.
#ifndef FUZZ_KVT_ARM_ARCH_H
#define FUZZ_KVT_ARM_ARCH_H

#include "kvt/arch/kvtarch.h"
#include "oxl/oxl.h"

// The ARM record for a bare key of one byte order.
inline kvtarch *arm_arch(int byte_order = OXL_ENDIAN_LITTLE) {
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.oxl_arch_info = oxl_lookup_arch(oxl_arch_arm, 0);
  info.byte_order = byte_order;
  return kvtarch_find_by_info(info);
}

#endif
