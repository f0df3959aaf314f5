// The archive reader over arbitrary bytes: recognition, the symbol map, the
// member walk (members checked as objects and read) and member status.
// Thin archives name other files, so their members are not opened here.
#include <cstdlib>

#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_formats::input in{data, size};
  oxl *abfd = fuzz_formats::open_bytes(&in, "elf32-littlearm");
  if (!abfd) return 0;
  if (oxl_check_format(abfd, oxl_archive) && !(abfd->bits & OXL_THIN_ARCHIVE)) {
    armap_entry *e;
    long i = -1;
    int n = 0;
    while ((i = oxl_get_next_mapent(abfd, i, &e)) != -1 && n++ < 64) abfd->target->get_elt_at_index(abfd, i);
    oxl *last = nullptr;
    for (int k = 0; k < 256; k++) {
      oxl *m = oxl_openr_next_archived_file(abfd, last);
      if (!m) break;
      struct stat st;
      abfd->target->stat_arch_elt(m, &st);
      if (oxl_check_format(m, oxl_object)) fuzz_formats::walk_object(m);
      if (last) oxl_close(last);
      last = m;
    }
    if (last) oxl_close(last);
  }
  oxl_close(abfd);
  return 0;
}
