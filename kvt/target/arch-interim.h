// The architecture services the target stack uses: the architecture record,
// the register cache, the frame chain and the target description.
#ifndef KVT_TARGET_ARCH_INTERIM_H
#define KVT_TARGET_ARCH_INTERIM_H

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/frame/frame.h"
#include "kvt/tdesc/target-descriptions.h"

inline const char *kvtarch_printable_name(kvtarch *arch) {
  return kvtarch_oxl_arch_info(arch)->printable_name;
}

#endif
