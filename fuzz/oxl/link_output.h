// What the final-link fuzz targets share: which inputs are small enough to
// link in memory, and how an output that failed is thrown away.
#ifndef FUZZ_OXL_LINK_OUTPUT_H
#define FUZZ_OXL_LINK_OUTPUT_H

#include <cstdint>

#include "oxl/internal.h"
#include "oxl/oxl.h"

namespace fuzz_link {

// Inputs whose output would pass a megabyte in memory are only read.
inline bool small_enough(oxl *abfd) {
  uint64_t total = 0;
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    if (s->alignment_power > 12) return false;
    total += s->size;
  }
  return total < (1u << 20) && abfd->section_count < 256;
}

// An output that was never finished is closed without being written.
inline void discard(oxl *obfd) {
  obfd->target->close_and_cleanup(obfd);
  if (obfd->iovec) obfd->iovec->bclose(obfd);
  _oxl_delete_oxl(obfd);
}

} // namespace fuzz_link

#endif
