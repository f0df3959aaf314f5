// Copies arbitrary bytes, when they open as an object file, to an in-memory
// ELF output through the library's copy operations, reads the output back
// and compares it, and prints the private data and symbols of both.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compare.h"
#include "copy.h"
#include "fuzz/formats/input.h"
#include "oxl/elf.h"
#include "oxl/oxl.h"

namespace {

void print_all(oxl *abfd, FILE *sink) {
  oxl_print_private_oxl_data(abfd, sink);
  long size = oxl_get_symtab_upper_bound(abfd);
  if (size <= 0) return;
  std::vector<oxl_symbol *> syms(size_t(size) / sizeof(oxl_symbol *) + 1);
  long n = oxl_canonicalize_symtab(abfd, syms.data());
  for (long i = 0; i < n && i < 64; i++)
    for (int how = 0; how < 3; how++) abfd->target->print_symbol(abfd, sink, syms[size_t(i)], how);
}

// A copy keeps sizes, alignments and the gaps between a segment's sections;
// inputs that would make an output of more than a megabyte in memory
// are only read (the smoke run keeps to its memory limit).
bool small_enough(oxl *abfd) {
  constexpr uint64_t limit = 1 << 20;
  uint64_t total = 0, low = UINT64_MAX, high = 0;
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    if (s->alignment_power > 16) return false;
    total += s->size;
    if (!(s->flags & SEC_ALLOC)) continue;
    for (uint64_t a : {uint64_t(s->vma), uint64_t(s->lma)}) {
      low = std::min(low, a);
      high = std::max(high, a + s->size);
    }
  }
  // Segments keep their alignment, which places their contents.
  const elf_internal_phdr *p = elf_tdata(abfd)->program_headers;
  for (unsigned int i = 0; p && i < elf_elfheader(abfd)->e_phnum; i++)
    if (p[i].p_align > (1u << 16)) return false;
  return total <= limit && (high <= low || high - low <= limit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static FILE *sink = fopen("/dev/null", "w");
  fuzz_formats::input in{data, size};
  oxl *ibfd = fuzz_formats::open_bytes(&in, nullptr);
  if (!ibfd) return 0;
  if (!oxl_check_format(ibfd, oxl_object) || ibfd->target->flavour != oxl_target_elf_flavour) {
    oxl_close(ibfd);
    return 0;
  }
  print_all(ibfd, sink);
  if (!small_enough(ibfd)) {
    oxl_close(ibfd);
    return 0;
  }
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
