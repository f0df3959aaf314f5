// The architecture services the target stack uses: the architecture record
// and the register cache, and, until the frame chain and target
// descriptions land, their reset entry points (INTERIM declarations: the
// frame cache reset is defined by the architecture module's stand-in, the
// description reset in neighbours-interim.cc).
#ifndef KVT_TARGET_ARCH_INTERIM_H
#define KVT_TARGET_ARCH_INTERIM_H

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"

void reinit_frame_cache(void);
void target_clear_description(void);

inline const char *kvtarch_printable_name(kvtarch *arch) {
  return kvtarch_oxl_arch_info(arch)->printable_name;
}

#endif
