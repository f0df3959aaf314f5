// The ARM architecture records for a bare key, and a big-endian twin of a
// record, as fuzz targets and tests ask for them.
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

// The record of ARCH's machine with its data and code big-endian.
inline kvtarch *big_endian_arch(kvtarch *arch) {
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.oxl_arch_info = kvtarch_oxl_arch_info(arch);
  info.byte_order = OXL_ENDIAN_BIG;
  info.byte_order_for_code = OXL_ENDIAN_BIG;
  return kvtarch_find_by_info(info);
}

#endif
