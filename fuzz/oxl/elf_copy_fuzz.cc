// Copies arbitrary bytes, when they open as an object file, to an in-memory
// ELF output through the library's copy operations, reads the output back
// and compares it, and prints the private data and symbols of both.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compare.h"
#include "copy.h"
#include "oxl/elf.h"
#include "oxl/oxl.h"

namespace {

struct input {
  const uint8_t *data;
  size_t size;
};

void *open_input(oxl *, void *arg) { return arg; }

file_ptr read_input(oxl *, void *stream, void *buf, file_ptr nbytes, file_ptr offset) {
  input *in = static_cast<input *>(stream);
  if (offset < 0 || size_t(offset) >= in->size) return 0;
  size_t n = in->size - size_t(offset);
  if (size_t(nbytes) < n) n = size_t(nbytes);
  memcpy(buf, in->data + offset, n);
  return file_ptr(n);
}

int stat_input(oxl *, void *stream, struct stat *sb) {
  sb->st_size = static_cast<input *>(stream)->size;
  return 0;
}

void quiet(const char *, ...) {}

void print_all(oxl *abfd, FILE *sink) {
  oxl_print_private_oxl_data(abfd, sink);
  long size = oxl_get_symtab_upper_bound(abfd);
  if (size <= 0) return;
  std::vector<oxl_symbol *> syms(size_t(size) / sizeof(oxl_symbol *) + 1);
  long n = oxl_canonicalize_symtab(abfd, syms.data());
  for (long i = 0; i < n && i < 64; i++)
    for (int how = 0; how < 3; how++) abfd->target->print_symbol(abfd, sink, syms[size_t(i)], how);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  oxl_set_error_handler(quiet);
  static FILE *sink = fopen("/dev/null", "w");
  input in{data, size};
  oxl *ibfd = oxl_openr_iovec("fuzz", nullptr, open_input, &in, read_input, nullptr, stat_input);
  if (!ibfd) return 0;
  if (!oxl_check_format(ibfd, oxl_object) || ibfd->target->flavour != oxl_target_elf_flavour) {
    oxl_close(ibfd);
    return 0;
  }
  print_all(ibfd, sink);
  oxl *obfd = oxl_create("copy", ibfd);
  if (obfd && oxl_make_writable(obfd)) {
    std::string error;
    copy_options options;
    // Dropping a section exercises the rebuilt plans and group shrinking.
    if (size > 0 && (data[size - 1] & 1) && ibfd->sections) options.remove.push_back(ibfd->sections->name);
    if (copy_file(ibfd, obfd, options, &error) && oxl_make_readable(obfd)) {
      if (oxl_check_format(obfd, oxl_object)) {
        std::vector<std::string> out;
        compare_files(ibfd, obfd, &out);
        print_all(obfd, sink);
      }
      oxl_close(obfd);
    } else {
      discard_output(obfd);
    }
  } else if (obfd) {
    oxl_close(obfd);
  }
  oxl_close(ibfd);
  return 0;
}
