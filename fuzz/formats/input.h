// The fuzz input as a file of the callback I/O vector.
#ifndef FUZZ_FORMATS_INPUT_H
#define FUZZ_FORMATS_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "oxl/oxl.h"

namespace fuzz_formats {

// Borrows the bytes without copying them. The struct's own address serves as the open stream, so
// both it and the buffer must stay alive until the oxl is closed.
struct input {
  const uint8_t *data;
  size_t size;
};

inline void *open_input(oxl *, void *arg) { return arg; }

// Clips a read to the bytes left: with size 10, offset 8 and nbytes 4, it copies 2 and returns 2.
// An offset at or past the end returns 0.
inline file_ptr read_input(oxl *, void *stream, void *buf, file_ptr nbytes, file_ptr offset) {
  input *in = static_cast<input *>(stream);
  if (offset < 0 || size_t(offset) >= in->size) return 0;
  size_t n = in->size - size_t(offset);
  if (size_t(nbytes) < n) n = size_t(nbytes);
  memcpy(buf, in->data + offset, n);
  return file_ptr(n);
}

inline int stat_input(oxl *, void *stream, struct stat *sb) {
  memset(sb, 0, sizeof *sb);
  sb->st_size = off_t(static_cast<input *>(stream)->size);
  return 0;
}

inline void quiet(const char *, ...) {}

inline oxl *open_bytes(input *in, const char *target) {
  oxl_set_error_handler(quiet);
  // The null argument is the close callback: the stream is the caller's struct, so there is
  // nothing to release.
  return oxl_openr_iovec("fuzz", target, open_input, in, read_input, nullptr, stat_input);
}

// Reads every section (at most 64 KiB of each) and the symbols.
inline void walk_object(oxl *abfd) {
  static uint8_t buf[65536];
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    oxl_size_type len = s->size < sizeof buf ? s->size : oxl_size_type(sizeof buf);
    oxl_get_section_contents(abfd, s, buf, 0, len);
  }
  long bound = abfd->target->get_symtab_upper_bound(abfd);
  // The bound is a byte count, passed straight to malloc; staying below 16 MiB keeps a damaged
  // symbol count from forcing a huge allocation.
  if (bound > 0 && bound < (1 << 24)) {
    oxl_symbol **syms = static_cast<oxl_symbol **>(malloc(size_t(bound)));
    if (syms) {
      abfd->target->canonicalize_symtab(abfd, syms);
      free(syms);
    }
  }
}

} // namespace fuzz_formats

#endif
