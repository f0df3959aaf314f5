// The architecture services the target stack uses: the architecture record,
// the register cache and the frame chain; and, until target descriptions
// land, the INTERIM reset of the description (neighbours-interim.cc).
#ifndef KVT_TARGET_ARCH_INTERIM_H
#define KVT_TARGET_ARCH_INTERIM_H

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/frame/frame.h"

void target_clear_description(void);

inline const char *kvtarch_printable_name(kvtarch *arch) {
  return kvtarch_oxl_arch_info(arch)->printable_name;
}

#endif
