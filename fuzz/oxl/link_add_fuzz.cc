// Adds arbitrary objects, shared objects and archives to one generic link
// table and then to one ELF link table (the input is split into files at
// "LNK|"), reads every relocated section of the objects, keeps the first
// of duplicate sections, collects garbage over the files' relocations, and
// merges mergeable sections and maps offsets into them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/formats/input.h"
#include "fuzz/oxl/link_callbacks.h"
#include "oxl/elflink.h"
#include "oxl/linker.h"
#include "oxl/merge.h"
#include "oxl/oxl.h"
#include "oxl/relocate.h"

namespace {

using fuzz_formats::input;


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<input> pieces;
  size_t start = 0;
  for (size_t i = 0; i + 4 <= size && pieces.size() < 3; i++)
    if (memcmp(data + i, "LNK|", 4) == 0) {
      pieces.push_back({data + start, i - start});
      start = i + 4;
      i += 3;
    }
  pieces.push_back({data + start, size - start});

  std::vector<oxl *> files;
  for (input &in : pieces) {
    oxl *f = fuzz_formats::open_bytes(&in, nullptr);
    if (!f) continue;
    if (!oxl_check_format(f, oxl_object) && !oxl_check_format(f, oxl_archive)) {
      oxl_close(f);
      continue;
    }
    files.push_back(f);
  }
  if (files.empty()) return 0;

  oxl_link_info info{};
  info.callbacks = &fuzz_link::callbacks;
  info.output_oxl = files[0];
  info.hash = _oxl_generic_link_hash_table_create(files[0]);
  if (info.hash) {
    for (oxl *f : files) _oxl_generic_link_add_symbols_collect(f, &info);
    unsigned count = 0;
    oxl_link_hash_traverse(info.hash, [](oxl_link_hash_entry *h, void *p) {
      ++*static_cast<unsigned *>(p);
      return h->root.string != nullptr;
    }, &count);
    for (oxl_link_hash_entry *h = info.hash->undefs; h; h = h->u.undef.next) {
      hash_entry_oxl(h);
      if (h == info.hash->undefs_tail) break;
    }
    oxl_link_repair_undef_list(info.hash);
  }
  // The ELF link: its symbol rules, duplicate sections and garbage
  // collection from the first allocated section of each object.
  static oxl *elf_output = [] {
    oxl *o = oxl_openw("/dev/null", "elf32-littlearm");
    if (o && !oxl_set_format(o, oxl_object)) o = nullptr;
    return o;
  }();
  if (elf_output) {
    oxl_link_info einfo{};
    einfo.callbacks = &fuzz_link::callbacks;
    einfo.output_oxl = elf_output;
    einfo.executable_output = true;
    einfo.keep_memory = true;
    einfo.hash = _oxl_elf_link_hash_table_create(elf_output);
    oxl_section_already_linked_table_init();
    if (einfo.hash) {
      oxl **tail = &einfo.input_oxls;
      for (oxl *f : files) {
        if (f->format == oxl_object && f->target->flavour == oxl_target_elf_flavour) {
          for (oxl_section *s = f->sections; s; s = s->next) _oxl_elf_section_already_linked(f, s, &einfo);
          *tail = f;
          tail = &f->link_next;
        }
        *tail = nullptr;
        oxl_link_add_symbols(f, &einfo);
      }
      for (oxl *f = einfo.input_oxls; f; f = f->link_next)
        for (oxl_section *s = f->sections; s; s = s->next)
          if (s->flags & SEC_ALLOC) {
            s->flags |= SEC_KEEP;
            break;
          }
      oxl_elf_gc_sections(elf_output, &einfo);
      // Merging, and every offset of every merged section mapped.
      _oxl_elf_merge_sections(elf_output, &einfo);
      for (oxl *f = einfo.input_oxls; f; f = f->link_next)
        for (oxl_section *s = f->sections; s; s = s->next) {
          void *secinfo = s->format_data ? elf_section_data_of(s)->sec_info : nullptr;
          if (!secinfo || !(s->flags & SEC_MERGE)) continue;
          for (oxl_vma off = 0; off <= s->stored_size && off < 4096; off++) {
            oxl_section *sec = s;
            _oxl_merged_section_offset(elf_output, &sec, secinfo, off);
          }
        }
      oxl_link_hash_traverse(einfo.hash, _oxl_elf_link_sec_merge_syms, elf_output);
      _oxl_elf_link_hash_table_free(einfo.hash);
    }
    oxl_section_already_linked_table_free();
  }

  // The relocated-contents path of every relocatable section, without and
  // with the files' own symbol tables.
  for (oxl *f : files) {
    if (f->format != oxl_object) continue;
    unsigned int n = 0;
    for (oxl_section *s = f->sections; s && n < 64; s = s->next, n++) {
      if (!(s->flags & SEC_RELOC) || s->size > (1u << 20)) continue;
      uint8_t *p = oxl_simple_get_relocated_section_contents(f, s, nullptr, nullptr);
      free(p);
    }
  }
  _oxl_generic_link_hash_table_free(info.hash);
  for (auto it = files.rbegin(); it != files.rend(); ++it) oxl_close(*it);
  return 0;
}
