// Copying the ELF data of one open file into another: the header flags and
// attributes, each section's ELF type, flags, group and link-order
// relations, the section index of absolute symbols that stand for the
// symbol and string tables, and the program headers, which are copied as
// a segment plan when the sections kept their places and rebuilt from the
// sections' new addresses otherwise.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxl/elf-syms.h"
#include "oxl/elf-write.h"
#include "oxl/internal.h"

namespace {

bool is_elf(const oxl *abfd) {
  return abfd->target->flavour == oxl_target_elf_flavour && abfd->format_data != nullptr;
}

elf_internal_shdr *hdr_of(oxl_section *s) { return &elf_section_data_of(s)->this_hdr; }

elf_segment_map *new_map(oxl *obfd, unsigned int count) {
  size_t amt = sizeof(elf_segment_map) + (count > 1 ? count - 1 : 0) * sizeof(oxl_section *);
  return static_cast<elf_segment_map *>(oxl_zalloc(obfd, oxl_size_type(amt)));
}

bool includes_phdrs_of(const elf_internal_phdr *segment, const elf_internal_ehdr *iehdr) {
  return segment->p_offset <= iehdr->e_phoff &&
         uint64_t(segment->p_offset) + segment->p_filesz >=
             uint64_t(iehdr->e_phoff) + uint64_t(iehdr->e_phnum) * iehdr->e_phentsize;
}

bool copy_elf_program_header(oxl *ibfd, oxl *obfd) {
  const elf_internal_ehdr *iehdr = elf_elfheader(ibfd);
  const elf_internal_phdr *phdrs = elf_tdata(ibfd)->program_headers;
  unsigned int num_segments = iehdr->e_phnum;
  bool p_paddr_valid = false;
  for (unsigned int i = 0; i < num_segments; i++)
    if (phdrs[i].p_paddr != 0) {
      p_paddr_valid = true;
      break;
    }
  elf_segment_map *map_first = nullptr, **pointer_to_map = &map_first;
  bool phdr_included = false;
  for (unsigned int i = 0; i < num_segments; i++) {
    const elf_internal_phdr *segment = &phdrs[i];
    unsigned int section_count = 0;
    oxl_section *first_section = nullptr;
    for (oxl_section *s = ibfd->sections; s; s = s->next)
      if (elf_section_in_segment(hdr_of(s), segment, true)) {
        if (!first_section) first_section = s;
        section_count++;
      }
    elf_segment_map *map = new_map(obfd, section_count);
    if (!map) return false;
    map->p_type = segment->p_type;
    map->p_flags = segment->p_flags;
    map->p_flags_valid = 1;
    map->p_paddr = segment->p_paddr;
    map->p_paddr_valid = p_paddr_valid;
    map->p_align = segment->p_align;
    map->p_align_valid = 1;
    map->p_vaddr_offset = 0;
    if (map->p_type == PT_ZUK_RELRO) {
      map->p_size = segment->p_memsz;
      map->p_size_valid = 1;
    }
    map->includes_filehdr = segment->p_offset == 0 && segment->p_filesz >= iehdr->e_ehsize;
    map->includes_phdrs = 0;
    if (!phdr_included || segment->p_type != PT_LOAD) {
      map->includes_phdrs = includes_phdrs_of(segment, iehdr);
      if (segment->p_type == PT_LOAD && map->includes_phdrs) phdr_included = true;
    }
    oxl_section *lowest_section = first_section;
    unsigned int isec = 0;
    for (oxl_section *s = first_section; s && isec < section_count; s = s->next) {
      elf_internal_shdr *this_hdr = hdr_of(s);
      if (!elf_section_in_segment(this_hdr, segment, true)) continue;
      map->sections[isec++] = s->output_section;
      // An empty section where two segments meet belongs to both, and its
      // load address to either: it decides neither the lowest section nor
      // whether p_paddr holds.
      if (s->size == 0) continue;
      if (lowest_section->size == 0 || s->lma < lowest_section->lma) lowest_section = s;
      if (s->flags & SEC_ALLOC) {
        // Load addresses came from this header's p_paddr when the file was
        // read; one that disagrees makes p_paddr unreliable.
        oxl_vma seg_off = (s->flags & SEC_LOAD) ? oxl_vma(this_hdr->sh_offset - segment->p_offset)
                                                : oxl_vma(this_hdr->sh_addr - segment->p_vaddr);
        if (oxl_vma(s->lma - segment->p_paddr) != seg_off) map->p_paddr_valid = 0;
      }
    }
    if (map->includes_filehdr && lowest_section) map->header_size = lowest_section->vma - segment->p_vaddr;
    if (!map->includes_phdrs && !map->includes_filehdr && map->p_paddr_valid)
      map->p_vaddr_offset = (lowest_section ? lowest_section->lma : 0) - segment->p_paddr;
    map->count = section_count;
    *pointer_to_map = map;
    pointer_to_map = &map->next;
  }
  elf_tdata(obfd)->segment_map = map_first;
  return true;
}

// ------------------------------------------------------------ rebuilding the plan

uint64_t segment_end(const elf_internal_phdr *seg, uint64_t start) {
  return start + (seg->p_memsz > seg->p_filesz ? seg->p_memsz : seg->p_filesz);
}

uint64_t section_size_for(const oxl_section *s, const elf_internal_phdr *seg) {
  return ((s->flags & (SEC_HAS_CONTENTS | SEC_THREAD_LOCAL)) != SEC_THREAD_LOCAL || seg->p_type == PT_TLS) ? s->size
                                                                                                           : 0;
}

bool contained_by_vma(const oxl_section *s, const elf_internal_phdr *seg) {
  return s->vma >= seg->p_vaddr && s->vma + section_size_for(s, seg) <= segment_end(seg, seg->p_vaddr);
}

bool contained_by_lma(const oxl_section *s, const elf_internal_phdr *seg, uint64_t base) {
  return s->lma >= base && s->lma + section_size_for(s, seg) <= segment_end(seg, base);
}

bool is_note(const elf_internal_phdr *p, oxl_section *s) {
  return p->p_type == PT_NOTE && hdr_of(s)->sh_type == SHT_NOTE && s->file_position >= file_ptr(p->p_offset) &&
         uint64_t(s->file_position) + s->size <= uint64_t(p->p_offset) + p->p_filesz;
}

bool is_corefile_note(oxl *ibfd, const elf_internal_phdr *p, oxl_section *s) {
  return is_note(p, s) && ibfd->format == oxl_core && s->vma == 0 && s->lma == 0;
}

bool section_in_input_segment(oxl *ibfd, oxl_section *s, const elf_internal_phdr *seg) {
  if (s->bits & SEC_BIT_SEGMENT_MARK) return false;
  bool inside = ((seg->p_paddr ? contained_by_lma(s, seg, seg->p_paddr) : contained_by_vma(s, seg)) &&
                 (s->flags & SEC_ALLOC)) ||
                is_note(seg, s);
  if (!inside || seg->p_type == PT_ZUK_STACK) return false;
  if (seg->p_type == PT_TLS && !(s->flags & SEC_THREAD_LOCAL)) return false;
  if (seg->p_type != PT_LOAD && seg->p_type != PT_TLS && (s->flags & SEC_THREAD_LOCAL)) return false;
  if (seg->p_type == PT_DYNAMIC && section_size_for(s, seg) == 0 &&
      (seg->p_paddr ? seg->p_paddr == s->lma : seg->p_vaddr == s->vma) && strcmp(s->name, ".dynamic") == 0)
    return false;
  (void)ibfd;
  return true;
}

uint64_t page_align(uint64_t v, uint64_t page) { return page > 1 ? (v + page - 1) & ~(page - 1) : v; }

bool rewrite_elf_program_header(oxl *ibfd, oxl *obfd) {
  const elf_internal_ehdr *iehdr = elf_elfheader(ibfd);
  const elf_back_end_data *bed = get_elf_backend_data(ibfd);
  const bool paddr_zero = (bed->flags & ELF_BED_WANT_P_PADDR_SET_TO_ZERO) != 0;
  unsigned int num_segments = iehdr->e_phnum;
  uint64_t maxpagesize = get_elf_backend_data(obfd)->maxpagesize;
  const uint32_t headers_size = iehdr->e_phnum * iehdr->e_phentsize;
  // The input's headers are adjusted on a copy: the input file stays as
  // it was read.
  std::vector<elf_internal_phdr> phdrs(elf_tdata(ibfd)->program_headers,
                                       elf_tdata(ibfd)->program_headers + num_segments);

  for (oxl_section *s = ibfd->sections; s; s = s->next) s->bits &= ~SEC_BIT_SEGMENT_MARK;
  bool p_paddr_valid = false;
  for (const elf_internal_phdr &seg : phdrs)
    if (seg.p_paddr != 0) {
      p_paddr_valid = true;
      break;
    }

  for (unsigned int i = 0; i < num_segments; i++) {
    elf_internal_phdr *segment = &phdrs[i];
    if (segment->p_type == PT_INTERP && segment->p_vaddr == 0 && segment->p_paddr == 0 && segment->p_memsz == 0 &&
        segment->p_filesz > 0) {
      for (oxl_section *s = ibfd->sections; s; s = s->next)
        if ((s->flags & SEC_HAS_CONTENTS) && s->size > 0 && s->file_position >= file_ptr(segment->p_offset) &&
            uint64_t(s->file_position) + s->size <= uint64_t(segment->p_offset) + segment->p_filesz) {
          segment->p_vaddr = s->vma;
          break;
        }
    }
    if (segment->p_type != PT_LOAD) {
      if (segment->p_type == PT_ZUK_RELRO) segment->p_type = PT_NULL;
      continue;
    }
    // Overlapping loads (left by moving sections) are merged into one.
    for (unsigned int j = 0; j < i; j++) {
      elf_internal_phdr *segment2 = &phdrs[j];
      if (segment2->p_type != PT_LOAD) continue;
      auto after = [](const elf_internal_phdr *a, const elf_internal_phdr *b, bool paddr) {
        return paddr ? a->p_paddr >= segment_end(b, b->p_paddr) : a->p_vaddr >= segment_end(b, b->p_vaddr);
      };
      bool overlaps = !(after(segment, segment2, false) || after(segment2, segment, false)) &&
                      !(after(segment, segment2, true) || after(segment2, segment, true));
      if (!overlaps) continue;
      if (segment2->p_vaddr < segment->p_vaddr) {
        int64_t extra = int64_t(segment_end(segment, segment->p_vaddr)) - int64_t(segment_end(segment2, segment2->p_vaddr));
        if (extra > 0) {
          segment2->p_memsz += uint32_t(extra);
          segment2->p_filesz += uint32_t(extra);
        }
        segment->p_type = PT_NULL;
        i = 0;
        break;
      }
      int64_t extra = int64_t(segment_end(segment2, segment2->p_vaddr)) - int64_t(segment_end(segment, segment->p_vaddr));
      if (extra > 0) {
        segment->p_memsz += uint32_t(extra);
        segment->p_filesz += uint32_t(extra);
      }
      segment2->p_type = PT_NULL;
    }
  }

  elf_segment_map *map_first = nullptr, **pointer_to_map = &map_first;
  elf_segment_map *phdr_adjust_seg = nullptr;
  unsigned int phdr_adjust_num = 0;
  bool phdr_included = false;
  std::vector<oxl_section *> sections;
  for (unsigned int i = 0; i < num_segments; i++) {
    elf_internal_phdr *segment = &phdrs[i];
    if (segment->p_type == PT_NULL) continue;
    oxl_section *first_section = nullptr;
    unsigned int section_count = 0;
    for (oxl_section *s = ibfd->sections; s; s = s->next)
      if (section_in_input_segment(ibfd, s, segment)) {
        if (!first_section) first_section = s;
        if (s->output_section) section_count++;
      }
    elf_segment_map *map = new_map(obfd, section_count);
    if (!map) return false;
    map->p_type = segment->p_type;
    map->p_flags = segment->p_flags;
    map->p_flags_valid = 1;
    if (!first_section || first_section->output_section) {
      map->p_paddr = segment->p_paddr;
      map->p_paddr_valid = p_paddr_valid;
    }
    map->includes_filehdr = segment->p_offset == 0 && segment->p_filesz >= iehdr->e_ehsize;
    map->includes_phdrs = 0;
    if (!phdr_included || segment->p_type != PT_LOAD) {
      map->includes_phdrs = includes_phdrs_of(segment, iehdr);
      if (segment->p_type == PT_LOAD && map->includes_phdrs) phdr_included = true;
    }
    if (section_count == 0) {
      if (segment->p_type == PT_LOAD)
        (*_oxl_error_handler)(_("%B: warning: Empty loadable segment detected, is this intentional ?\n"), ibfd);
      map->count = 0;
      *pointer_to_map = map;
      pointer_to_map = &map->next;
      continue;
    }

    // Step one: the output sections that still lie in the segment as the
    // input placed it.
    sections.clear();
    unsigned int isec = 0;
    oxl_vma matching_lma = 0, suggested_lma = 0;
    bool first_matching_lma = true, first_suggested_lma = true;
    for (oxl_section *s = ibfd->sections; s && sections.size() < section_count; s = s->next) {
      if (!section_in_input_segment(ibfd, s, segment) || !s->output_section) continue;
      oxl_section *output_section = s->output_section;
      sections.push_back(s);
      if (segment->p_paddr == 0 && segment->p_vaddr != 0 && !paddr_zero && isec == 0 && output_section->lma != 0 &&
          output_section->vma == segment->p_vaddr + (map->includes_filehdr ? iehdr->e_ehsize : 0) +
                                     (map->includes_phdrs ? headers_size : 0))
        map->p_paddr = segment->p_vaddr;
      if (contained_by_lma(output_section, segment, map->p_paddr) || is_corefile_note(ibfd, segment, s) ||
          (paddr_zero && contained_by_vma(output_section, segment))) {
        if (first_matching_lma || output_section->lma < matching_lma) {
          matching_lma = output_section->lma;
          first_matching_lma = false;
        }
        map->sections[isec++] = output_section;
      } else if (first_suggested_lma) {
        suggested_lma = output_section->lma;
        first_suggested_lma = false;
      }
    }

    // Step two: all fit, or the segment moves to the sections.
    if (isec == section_count) {
      map->count = section_count;
      *pointer_to_map = map;
      pointer_to_map = &map->next;
      if (p_paddr_valid && !paddr_zero && matching_lma != map->p_paddr && !map->includes_filehdr &&
          !map->includes_phdrs)
        map->p_vaddr_offset = matching_lma - map->p_paddr;
      continue;
    }
    map->p_paddr = !first_matching_lma ? matching_lma : suggested_lma;
    if (map->includes_filehdr) {
      if (map->p_paddr >= iehdr->e_ehsize) {
        map->p_paddr -= iehdr->e_ehsize;
      } else {
        map->includes_filehdr = 0;
        map->includes_phdrs = 0;
      }
    }
    if (map->includes_phdrs) {
      if (map->p_paddr >= headers_size) {
        map->p_paddr -= headers_size;
        phdr_adjust_num = iehdr->e_phnum;
        phdr_adjust_seg = map;
      } else {
        map->includes_phdrs = 0;
      }
    }

    // Step three: fill maps with the sections that fit, without large
    // gaps, until every section has a place.
    isec = 0;
    for (;;) {
      map->count = 0;
      suggested_lma = 0;
      first_suggested_lma = true;
      for (size_t j = 0; j < sections.size(); j++) {
        oxl_section *s = sections[j];
        if (!s) continue;
        oxl_section *output_section = s->output_section;
        if (contained_by_lma(output_section, segment, map->p_paddr) || is_corefile_note(ibfd, segment, s)) {
          if (map->count == 0) {
            oxl_vma start = map->p_paddr + (map->includes_filehdr ? iehdr->e_ehsize : 0) +
                            (map->includes_phdrs ? headers_size : 0);
            // The plan cannot put the first section where the segment
            // starts: the copy cannot keep this segment.
            if (output_section->lma != start) {
              (*_oxl_error_handler)(_("%B: section `%A' can't be allocated in segment %d"), obfd, output_section,
                                    int(i));
              oxl_set_error(oxl_error_bad_value);
              return false;
            }
          } else {
            oxl_section *prev_sec = map->sections[map->count - 1];
            uint64_t prev_end = uint64_t(prev_sec->lma) + prev_sec->size;
            if (page_align(prev_end, maxpagesize) < page_align(output_section->lma, maxpagesize) ||
                prev_end > output_section->lma) {
              if (first_suggested_lma) {
                suggested_lma = output_section->lma;
                first_suggested_lma = false;
              }
              continue;
            }
          }
          map->sections[map->count++] = output_section;
          ++isec;
          sections[j] = nullptr;
          s->bits |= SEC_BIT_SEGMENT_MARK;
        } else if (first_suggested_lma) {
          suggested_lma = output_section->lma;
          first_suggested_lma = false;
        }
      }
      if (map->count == 0) {
        oxl_set_error(oxl_error_bad_value);
        return false;
      }
      *pointer_to_map = map;
      pointer_to_map = &map->next;
      if (isec >= section_count) break;
      map = new_map(obfd, section_count);
      if (!map) return false;
      map->p_type = segment->p_type;
      map->p_flags = segment->p_flags;
      map->p_flags_valid = 1;
      map->p_paddr = suggested_lma;
      map->p_paddr_valid = p_paddr_valid;
    }
  }
  elf_tdata(obfd)->segment_map = map_first;
  if (phdr_adjust_seg) {
    unsigned int count = 0;
    for (elf_segment_map *m = map_first; m; m = m->next) count++;
    if (count > phdr_adjust_num) phdr_adjust_seg->p_paddr -= (count - phdr_adjust_num) * iehdr->e_phentsize;
  }
  return true;
}

bool copy_private_oxl_plan(oxl *ibfd, oxl *obfd) {
  if (ibfd->target == obfd->target && !(get_elf_backend_data(ibfd)->flags & ELF_BED_WANT_P_PADDR_SET_TO_ZERO)) {
    const elf_internal_phdr *phdrs = elf_tdata(ibfd)->program_headers;
    unsigned int num_segments = elf_elfheader(ibfd)->e_phnum;
    bool same = true;
    for (oxl_section *s = obfd->sections; s; s = s->next) s->bits &= ~SEC_BIT_SEGMENT_MARK;
    for (oxl_section *s = ibfd->sections; s; s = s->next)
      if (s->output_section && s->output_section->owner == obfd) s->output_section->bits |= SEC_BIT_SEGMENT_MARK;
    for (unsigned int i = 0; same && i < num_segments; i++) {
      const elf_internal_phdr *segment = &phdrs[i];
      if (segment->p_paddr == 0 && segment->p_memsz == 0 &&
          (segment->p_type == PT_INTERP || segment->p_type == PT_DYNAMIC)) {
        same = false;
        break;
      }
      for (oxl_section *s = ibfd->sections; same && s; s = s->next) {
        if (!elf_section_in_segment(hdr_of(s), segment, true)) continue;
        oxl_section *o = s->output_section;
        if (!o || s->flags != o->flags || s->lma != o->lma || s->vma != o->vma || s->size != o->size ||
            s->stored_size != o->stored_size || s->alignment_power != o->alignment_power)
          same = false;
      }
    }
    for (oxl_section *s = obfd->sections; s; s = s->next) {
      if (!(s->bits & SEC_BIT_SEGMENT_MARK)) same = false;
      s->bits &= ~SEC_BIT_SEGMENT_MARK;
    }
    if (same) return copy_elf_program_header(ibfd, obfd);
  }
  return rewrite_elf_program_header(ibfd, obfd);
}

} // namespace

bool _oxl_elf_copy_private_oxl_data(oxl *ibfd, oxl *obfd) {
  if (!is_elf(ibfd) || !is_elf(obfd)) return true;
  elf_file_data *out = elf_tdata(obfd);
  if (out->flags_initialised && out->elf_header.e_flags != elf_elfheader(ibfd)->e_flags)
    oxl_assert(__FILE__, __LINE__);
  out->gp = elf_tdata(ibfd)->gp;
  out->elf_header.e_flags = elf_elfheader(ibfd)->e_flags;
  out->flags_initialised = true;
  // A vector without a machine of its own writes the input's.
  if (get_elf_backend_data(obfd)->elf_machine_code == EM_NONE) out->elf_header.e_machine = elf_elfheader(ibfd)->e_machine;
  _oxl_elf_copy_obj_attributes(ibfd, obfd);
  return true;
}

bool _oxl_elf_init_private_section_data(oxl *ibfd, oxl_section *isec, oxl *obfd, oxl_section *osec,
                                        oxl_link_info *link_info) {
  if (!is_elf(ibfd) || !is_elf(obfd) || !isec->format_data || !osec->format_data) return true;
  // The link support will tell relocatable links apart; any link is
  // taken as a final one until then.
  const bool final_link = link_info != nullptr;
  elf_section_data *id = elf_section_data_of(isec);
  elf_section_data *od = elf_section_data_of(osec);
  constexpr uint32_t link_bits = SEC_LINK_ONCE | SEC_LINK_DUPLICATES | SEC_RELOC;
  if (od->this_hdr.sh_type == SHT_NULL &&
      (osec->flags == isec->flags || (final_link && ((osec->flags ^ isec->flags) & ~link_bits) == 0)))
    od->this_hdr.sh_type = id->this_hdr.sh_type;
  // Compressed contents are copied as they are, so they stay marked so.
  constexpr uint32_t shf_compressed = 0x800;
  od->this_hdr.sh_flags |= id->this_hdr.sh_flags & (0xfff00000u | shf_compressed);
  if (!final_link) {
    if (!id->sec_group || !(id->sec_group->flags & SEC_LINKER_CREATED)) {
      if (id->this_hdr.sh_flags & SHF_GROUP) od->this_hdr.sh_flags |= SHF_GROUP;
      od->next_in_group = id->next_in_group;
      od->group = id->group;
    }
  }
  if (id->this_hdr.sh_flags & SHF_LINK_ORDER) {
    od->this_hdr.sh_flags |= SHF_LINK_ORDER;
    od->linked_to = id->linked_to;
  }
  osec->bits = (osec->bits & ~SEC_BIT_USE_RELA) | (isec->bits & SEC_BIT_USE_RELA);
  return true;
}

bool _oxl_elf_copy_private_section_data(oxl *ibfd, oxl_section *isec, oxl *obfd, oxl_section *osec) {
  if (!is_elf(ibfd) || !is_elf(obfd) || !isec->format_data || !osec->format_data) return true;
  elf_internal_shdr *ihdr = hdr_of(isec), *ohdr = hdr_of(osec);
  ohdr->sh_entsize = ihdr->sh_entsize;
  if (ihdr->sh_type == SHT_SYMTAB || ihdr->sh_type == SHT_DYNSYM || ihdr->sh_type == SHT_ZUK_verneed ||
      ihdr->sh_type == SHT_ZUK_verdef)
    ohdr->sh_info = ihdr->sh_info;
  return _oxl_elf_init_private_section_data(ibfd, isec, obfd, osec, nullptr);
}

bool _oxl_elf_copy_private_symbol_data(oxl *ibfd, oxl_symbol *isymarg, oxl *obfd, oxl_symbol *osymarg) {
  if (!is_elf(ibfd) || !is_elf(obfd)) return true;
  auto elf_symbol_of = [](oxl_symbol *s) -> elf_symbol * {
    return s && s->owner && is_elf(s->owner) ? reinterpret_cast<elf_symbol *>(s) : nullptr;
  };
  elf_symbol *isym = elf_symbol_of(isymarg), *osym = elf_symbol_of(osymarg);
  if (!isym || !osym || isym->internal_elf_sym.st_shndx == 0 || !oxl_is_abs_section(isym->symbol.section)) return true;
  const elf_file_data *t = elf_tdata(ibfd);
  uint32_t shndx = isym->internal_elf_sym.st_shndx;
  if (shndx == t->symtab_index) shndx = SHN_MARK_SYMTAB;
  else if (shndx == t->dynsymtab_index) shndx = SHN_MARK_DYNSYM;
  else if (shndx == t->strtab_index) shndx = SHN_MARK_STRTAB;
  else if (shndx == t->shstrtab_index) shndx = SHN_MARK_SHSTRTAB;
  else if (shndx == t->symtab_shndx_index) shndx = SHN_MARK_SHNDX;
  osym->internal_elf_sym.st_shndx = shndx;
  return true;
}

bool _oxl_elf_fixup_group_sections(oxl *ibfd, oxl_section *discarded) {
  for (oxl_section *isec = ibfd->sections; isec; isec = isec->next) {
    if (!isec->format_data || hdr_of(isec)->sh_type != SHT_GROUP) continue;
    oxl_section *first = elf_section_data_of(isec)->next_in_group, *s = first;
    uint32_t removed = 0;
    for (unsigned int steps = 0; s && steps <= ibfd->section_count; steps++) {
      if (s->output_section == discarded && isec->output_section != discarded) {
        removed += 4;
      } else if (isec->output_section == discarded && s->output_section != discarded && s->output_section &&
                 s->output_section->format_data) {
        hdr_of(s->output_section)->sh_flags &= ~SHF_GROUP;
        elf_section_data_of(s->output_section)->group.name = nullptr;
      }
      s = s->format_data ? elf_section_data_of(s)->next_in_group : nullptr;
      if (s == first) break;
    }
    if (removed == 0) continue;
    if (discarded) {
      if (isec->stored_size == 0) isec->stored_size = isec->size;
      isec->size = isec->stored_size - removed;
    } else if (isec->output_section && isec->output_section->size >= removed) {
      isec->output_section->size -= removed;
    }
  }
  return true;
}

bool _oxl_elf_copy_private_header_data(oxl *ibfd, oxl *obfd) {
  if (!is_elf(ibfd) || !is_elf(obfd)) return true;
  if (!elf_tdata(obfd)->segment_map && elf_tdata(ibfd)->program_headers && elf_elfheader(ibfd)->e_phnum &&
      !copy_private_oxl_plan(ibfd, obfd))
    return false;
  return _oxl_elf_fixup_group_sections(ibfd, nullptr);
}
