// The ELF final link of one arbitrary relocatable object into an
// executable held in memory, through the test back end: symbol addition,
// dynamic sizing, every allocated input section placed in an output
// section of its own name, the output symbols, relocations and sections
// written.  Errors are fine; crashes, hangs and leaks are not.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/formats/input.h"
#include "fuzz/oxl/link_callbacks.h"
#include "fuzz/oxl/link_output.h"
#include "oxl/elf-syms.h"
#include "oxl/elflink.h"
#include "oxl/internal.h"
#include "oxl/oxl.h"
#include "tests/unit/oxl/link_testvec.h"

namespace {

using fuzz_formats::input;


using fuzz_link::add_only_input;
using fuzz_link::walk_or_discard;
using fuzz_link::small_enough;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  input in{data, size};
  oxl *ibfd = fuzz_formats::open_bytes(&in, "elf32-littlearm");
  if (!ibfd) return 0;
  if (!oxl_check_format(ibfd, oxl_object) || ibfd->target->flavour != oxl_target_elf_flavour ||
      (ibfd->flags & (EXECUTABLE | DYNAMIC)) || !small_enough(ibfd)) {
    oxl_close(ibfd);
    return 0;
  }
  link_test_adopt(ibfd);
  oxl *output = oxl_create("out", ibfd);
  if (!output || !oxl_make_writable(output)) {
    if (output) oxl_close(output);
    oxl_close(ibfd);
    return 0;
  }
  output->flags |= EXECUTABLE | DEMAND_PAGED;
  oxl_link_info info{};
  info.callbacks = &fuzz_link::callbacks;
  info.output_oxl = output;
  info.executable_output = true;
  info.keep_memory = (size & 1) != 0;
  info.emit_relocations = (size & 2) != 0;
  info.hash = _oxl_elf_link_hash_table_create(output);
  oxl_section_already_linked_table_init();
  bool ok = info.hash != nullptr && add_only_input(ibfd, info);
  oxl_section *sinterp = nullptr;
  if (ok)
    ok = oxl_elf_size_dynamic_sections(output, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &info, &sinterp,
                                       nullptr);
  std::vector<std::string> names;
  if (ok) {
    oxl_vma dot = 0x8000;
    for (oxl_section *s = ibfd->sections; s && ok; s = s->next) {
      oxl_section *osec = fuzz_link::place_input(output, s, ok);
      if (!osec) continue;
      // This link sizes each order and lays the sections out itself.
      osec->link_orders_tail->size = s->size;
      s->output_offset = 0;
      osec->alignment_power = s->alignment_power;
      oxl_vma align = oxl_vma(1) << s->alignment_power;
      dot = (dot + align - 1) & ~(align - 1);
      osec->vma = osec->lma = dot;
      oxl_set_section_size(output, osec, s->size);
      dot += s->size;
    }
  }
  if (ok) ok = oxl_elf_size_dynsym_hash_dynstr(output, &info);
  if (ok) ok = _oxl_elf_map_sections_to_segments(output, &info);
  if (ok) ok = oxl_elf_final_link(output, &info);
  walk_or_discard(output, ok);
  if (info.hash) _oxl_elf_link_hash_table_free(info.hash);
  oxl_section_already_linked_table_free();
  oxl_close(ibfd);
  return 0;
}
