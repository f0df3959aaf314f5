// The ARM final link of one arbitrary relocatable object into an executable
// held in memory: attribute merging, interworking glue, long-branch stub
// sizing and building (code sections placed far apart when the input asks
// for it, so that branches need stubs), unwind-table edits and the ARM
// relocation processing; with some lengths a shared object (PLT, GOT and
// dynamic relocations) or the Cortex-A8 veneers.  The input's length picks
// the link options.
// Errors are fine; crashes, hangs and leaks are not.  Every run starts from
// a fresh link state.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/formats/input.h"
#include "fuzz/oxl/link_callbacks.h"
#include "fuzz/oxl/link_output.h"
#include "oxl/elf-syms.h"
#include "oxl/elf32-arm-link.h"
#include "oxl/elflink.h"
#include "oxl/internal.h"
#include "oxl/oxl.h"

namespace {

using fuzz_formats::input;

using fuzz_link::add_only_input;
using fuzz_link::walk_or_discard;
using fuzz_link::small_enough;

// One run's layout: an output section per allocated input section (code
// ones a gap apart when asked), the stub file for the stub sections.
struct run_state {
  oxl *output = nullptr;
  oxl *stub_file = nullptr;
  oxl_vma gap = 0;
} state;

// Offsets within each output section from its link orders; addresses in
// section order.
void relayout() {
  oxl_vma dot = 0x8000;
  for (oxl_section *osec = state.output->sections; osec; osec = osec->next) {
    oxl_vma size = 0;
    for (oxl_link_order *o = osec->link_orders_head; o; o = o->next) {
      oxl_section *s = o->u.indirect.section;
      oxl_vma align = oxl_vma(1) << s->alignment_power;
      size = (size + align - 1) & ~(align - 1);
      s->output_offset = size;
      o->offset = size;
      o->size = s->size;
      size += s->size;
    }
    oxl_set_section_size(state.output, osec, size);
    if (osec->flags & SEC_CODE) dot += state.gap;
    oxl_vma align = oxl_vma(1) << osec->alignment_power;
    dot = (dot + align - 1) & ~(align - 1);
    osec->vma = osec->lma = dot;
    dot += size;
  }
}

oxl_section *make_stub_section(const char *name, oxl_section *after) {
  oxl_section *osec = after->output_section;
  if (!osec || oxl_is_abs_section(osec)) return nullptr;
  oxl_section *s = oxl_make_section_anyway_with_flags(state.stub_file, name, 0x10411b);
  oxl_link_order *o = s ? static_cast<oxl_link_order *>(oxl_zalloc(state.output, sizeof(oxl_link_order))) : nullptr;
  if (!o) return nullptr;
  s->alignment_power = 3;
  s->output_section = osec;
  o->type = oxl_indirect_link_order;
  o->u.indirect.section = s;
  for (oxl_link_order *l = osec->link_orders_head; l; l = l->next)
    if (l->u.indirect.section == after) {
      o->next = l->next;
      l->next = o;
      if (osec->link_orders_tail == l) osec->link_orders_tail = o;
      break;
    }
  return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  state = run_state{};
  input in{data, size};
  oxl *ibfd = fuzz_formats::open_bytes(&in, "elf32-littlearm");
  if (!ibfd) return 0;
  if (!oxl_check_format(ibfd, oxl_object) || ibfd->target->flavour != oxl_target_elf_flavour ||
      elf_tdata(ibfd)->target_id != ARM_ELF_DATA || (ibfd->flags & (EXECUTABLE | DYNAMIC)) || !small_enough(ibfd)) {
    oxl_close(ibfd);
    return 0;
  }
  oxl *output = oxl_create("out", ibfd);
  if (!output || !oxl_make_writable(output)) {
    if (output) oxl_close(output);
    oxl_close(ibfd);
    return 0;
  }
  const bool shared = (size & 1024) != 0;
  output->flags |= (shared ? DYNAMIC : EXECUTABLE) | DEMAND_PAGED;
  oxl_set_arch_mach(output, oxl_arch_arm, 0);
  oxl_link_info info{};
  info.callbacks = &fuzz_link::callbacks;
  info.output_oxl = output;
  info.executable_output = !shared;
  info.shared_output = shared;
  info.unresolved_in_shared_libs = shared ? 1 : 0;
  info.emit_hash = true;
  info.keep_memory = (size & 1) != 0;
  info.hash = elf32_arm_link_hash_table_create(output);
  oxl_section_already_linked_table_init();
  state.output = output;
  state.stub_file = ibfd;
  state.gap = (size & 2) ? 0x2000000 : 0;
  bool ok = info.hash != nullptr && add_only_input(ibfd, info);
  if (ok) ok = output->target->merge_private_oxl_data(ibfd, output);
  if (ok) {
    oxl_elf32_arm_set_target_relocs(output, &info, (size & 4) != 0, (size & 8) ? "abs" : "rel", int((size >> 4) % 3),
                                    (size & 64) != 0, VFP11_NONE, 0, 0, (size & 128) != 0, (size & 2048) ? 1 : 0);
    ok = oxl_elf32_arm_get_oxl_for_interworking(ibfd, &info) && oxl_elf32_arm_add_glue_sections_to_oxl(ibfd, &info);
  }
  oxl_section *sinterp = nullptr;
  if (ok)
    ok = oxl_elf_size_dynamic_sections(output, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &info, &sinterp,
                                       nullptr);
  if (ok && !elf_hash_table(&info)->dynamic_owner) ok = elf32_arm_before_allocation(output, &info);
  std::vector<oxl_section *> code;
  for (oxl_section *s = ibfd->sections; s && ok; s = s->next) {
    oxl_section *osec = fuzz_link::place_input(output, s, ok);
    if (!osec) continue;
    osec->alignment_power = std::max(osec->alignment_power, std::max(s->alignment_power, 3u));
    if (s->flags & SEC_CODE) code.push_back(s);
  }
  auto place = [&]() { relayout(); };
  if (ok) {
    place();
    int lists = elf32_arm_setup_section_lists(output, &info);
    ok = lists >= 0;
    if (lists > 0) {
      for (oxl_section *s : code) elf32_arm_next_input_section(&info, s);
      ok = elf32_arm_size_stubs(output, ibfd, &info, (size & 256) ? -1 : 1, make_stub_section, relayout);
    }
  }
  if (ok) {
    place();
    ok = elf32_arm_fix_exidx_coverage(code.data(), unsigned(code.size()), &info, (size & 512) != 0);
  }
  if (ok) {
    place();
    ok = oxl_elf_size_dynsym_hash_dynstr(output, &info);
  }
  if (ok) ok = elf32_arm_build_stubs(&info);
  if (ok) ok = _oxl_elf_map_sections_to_segments(output, &info);
  if (ok) ok = output->target->final_link(output, &info);
  walk_or_discard(output, ok);
  if (info.hash) elf32_arm_hash_table_free(info.hash);
  oxl_section_already_linked_table_free();
  oxl_close(ibfd);
  state = run_state{};
  return 0;
}
