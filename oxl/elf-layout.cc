// Output ELF files: file positions for every section header, the program
// headers of executables and core files built from the segment plan, the
// section header table, and the writing of contents, relocations, names
// and headers.
#include <algorithm>
#include <cstring>

#include "oxl/elf-strtab.h"
#include "oxl/elf-syms.h"
#include "oxl/elf-write.h"
#include "oxl/internal.h"

namespace {

// Turns an output file's sections into file offsets, then writes the headers and in-memory
// contents at them. An offset cursor runs through the passes and is handed on in next_file_pos:
// loadable segments first, then the remaining sections, then relocation sections, and last the
// section header table. A relocatable object has no segments and takes a shorter path that places
// sections one after another. Headers whose place must wait carry sh_offset -1 until a later step
// fills it in. Layout runs on the first content write, or at the final write if nothing was
// written before, and is not repeated once output has begun.
constexpr file_ptr max_file_pos = file_ptr(0xffffffffu);

// ELF32 offsets: a rounding past 32 bits gives all ones, which the layout
// check then refuses.
file_ptr align_file_pos(file_ptr off, uint64_t align) {
  if (align <= 1) return off;
  // The mask needs a power of two: 0x1235 with alignment 16 gives 0x1240. Computing in 64 bits
  // lets the overflow show: 0xfffffff5 with alignment 16 reaches 0x100000000 and so becomes
  // max_file_pos.
  uint64_t r = (uint64_t(off) + align - 1) & ~(align - 1);
  return r > 0xffffffffu ? max_file_pos : file_ptr(r);
}

// A thread-local NOBITS section is a template for per-thread memory and takes no room in the
// ordinary image, so its size counts as 0 unless the segment is PT_TLS.
uint64_t section_size_in(const elf_internal_shdr *h, const elf_internal_phdr *p) {
  return ((h->sh_flags & SHF_TLS) == 0 || h->sh_type != SHT_NOBITS || p->p_type == PT_TLS) ? h->sh_size : 0;
}

// Writes in blocks of at most 4096 bytes, so 10000 bytes go out as 4096, 4096 and 1808. It moves
// the file position, so a caller must seek again before writing elsewhere.
bool write_zeros(oxl *abfd, file_ptr pos, uint64_t len) {
  static const uint8_t zeros[4096] = {};
  if (oxl_seek(abfd, pos, SEEK_SET) != 0) return false;
  while (len > 0) {
    file_ptr n = file_ptr(std::min<uint64_t>(len, sizeof zeros));
    if (oxl_bwrite(zeros, n, abfd) != n) return false;
    len -= uint64_t(n);
  }
  return true;
}

// Diagnostic output for a segment that fails the fit check. Types without a known name are shown
// as an offset into the processor or OS range, or as plain hex.
void print_segment_map(const elf_segment_map *m) {
  const char *pt = get_segment_type(m->p_type);
  char buf[32];
  if (!pt) {
    if (m->p_type >= 0x70000000u && m->p_type <= 0x7fffffffu)
      snprintf(buf, sizeof buf, "LOPROC+%7.7x", unsigned(m->p_type - 0x70000000u));
    else if (m->p_type >= 0x60000000u && m->p_type <= 0x6fffffffu)
      snprintf(buf, sizeof buf, "LOOS+%7.7x", unsigned(m->p_type - 0x60000000u));
    else snprintf(buf, sizeof buf, "%8.8x", unsigned(m->p_type));
    pt = buf;
  }
  // Flushing stdout first keeps this text in order with earlier output when both streams go to the
  // same place.
  fflush(stdout);
  fprintf(stderr, "%s:", pt);
  for (unsigned int j = 0; j < m->count; j++) fprintf(stderr, " %s", m->sections[j]->name);
  putc('\n', stderr);
  fflush(stderr);
}

elf_internal_shdr *hdr_of(oxl_section *s) { return &elf_section_data_of(s)->this_hdr; }

// Walks the segment map in step with the program header array, so entry n of one describes entry n
// of the other. During a link the map must already exist; otherwise it is made here. Loads advance
// the file cursor, while other segment types mostly gather sizes and flags and get their offsets
// in the non-load pass.
bool assign_file_positions_for_load_sections(oxl *abfd, oxl_link_info *link_info) {
  elf_file_data *t = elf_tdata(abfd);
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  if (!link_info && !_oxl_elf_map_sections_to_segments(abfd, link_info)) return false;

  unsigned int alloc = 0;
  uint64_t header_pad = 0;
  for (elf_segment_map *m = t->segment_map; m; m = m->next) {
    alloc++;
    if (m->header_size) header_pad = m->header_size;
  }
  elf_internal_ehdr *h = &t->elf_header;
  h->e_phoff = bed->s->sizeof_ehdr;
  h->e_phentsize = bed->s->sizeof_phdr;
  h->e_phnum = alloc;
  // All ones means the header space has not been sized yet. A size fixed earlier may be larger
  // than needed but not smaller, because section positions are counted from its end.
  if (t->program_header_size == oxl_size_type(-1)) t->program_header_size = oxl_size_type(alloc * bed->s->sizeof_phdr);
  else if (t->program_header_size < alloc * bed->s->sizeof_phdr) oxl_assert(__FILE__, __LINE__);
  if (alloc == 0) {
    t->next_file_pos = bed->s->sizeof_ehdr;
    return true;
  }
  if (t->program_header_size % bed->s->sizeof_phdr != 0) oxl_assert(__FILE__, __LINE__);
  // Spare slots are kept in the file: with 7 segments and room for 10, the cursor starts at 52 +
  // 10 * 32 = 372, while e_phnum stays 7.
  unsigned int phdr_count = std::max<unsigned int>(t->program_header_size / bed->s->sizeof_phdr, alloc);
  elf_internal_phdr *phdrs =
      static_cast<elf_internal_phdr *>(oxl_zalloc2(abfd, phdr_count, sizeof(elf_internal_phdr)));
  if (!phdrs) return false;
  t->program_headers = phdrs;

  // An alignment of 1 turns page congruence off for output that is not demand paged.
  uint64_t maxpagesize = (abfd->flags & DEMAND_PAGED) ? bed->maxpagesize : 1;
  if (maxpagesize == 0) maxpagesize = 1;
  file_ptr off = bed->s->sizeof_ehdr + file_ptr(phdr_count) * bed->s->sizeof_phdr;
  // header_size is the total room wanted for headers, so what they already use is taken off. A
  // total of 512 with 372 used leaves a pad of 140, and the first section can start at 512.
  header_pad = header_pad < uint64_t(off) ? 0 : header_pad - uint64_t(off);
  off += file_ptr(header_pad);
  const bool core = abfd->format == oxl_core;

  unsigned int j = 0;
  elf_internal_phdr *p = phdrs;
  for (elf_segment_map *m = t->segment_map; m; m = m->next, p++, j++) {
    // The passes below rely on address order, since the first section gives the segment address
    // and gaps are measured forward. Core notes keep their given order because their first section
    // stands for the whole segment.
    if (m->count > 1 && !(h->e_type == ET_CORE && m->p_type == PT_NOTE))
      std::sort(m->sections, m->sections + m->count,
                [](oxl_section *a, oxl_section *b) { return elf_sort_sections(&a, &b) < 0; });
    p->p_type = m->p_type;
    p->p_flags = m->p_flags;
    p->p_vaddr = m->count == 0 ? 0 : m->sections[0]->vma - m->p_vaddr_offset;
    if (m->p_paddr_valid) p->p_paddr = m->p_paddr;
    else p->p_paddr = m->count == 0 ? 0 : m->sections[0]->lma - m->p_vaddr_offset;

    if (p->p_type == PT_LOAD && (abfd->flags & DEMAND_PAGED)) {
      // An explicit alignment of 0 is treated as 1, which avoids a zero divisor. The value also
      // replaces maxpagesize for the loads that follow.
      if (m->p_align_valid) maxpagesize = m->p_align ? m->p_align : 1;
      p->p_align = uint32_t(maxpagesize);
    } else if (m->p_align_valid) {
      p->p_align = m->p_align;
    } else if (m->count == 0) {
      p->p_align = uint32_t(1) << bed->s->log_file_align;
    } else {
      // Starts at 0 and is raised to the largest section alignment in the loop below.
      p->p_align = 0;
    }

    bool no_contents = false;
    uint64_t off_adjust = 0;
    if (p->p_type == PT_LOAD && m->count > 0) {
      uint64_t align;
      if (m->p_align_valid) {
        align = p->p_align;
      } else {
        unsigned int align_power = 0;
        for (unsigned int i = 0; i < m->count; i++)
          align_power = std::max(align_power, m->sections[i]->alignment_power);
        align = align_power < 32 ? uint64_t(1) << align_power : uint64_t(1) << 31;
        if (align < maxpagesize) align = maxpagesize;
      }
      for (unsigned int i = 0; i < m->count; i++)
        if (!(m->sections[i]->flags & (SEC_LOAD | SEC_HAS_CONTENTS))) hdr_of(m->sections[i])->sh_type = SHT_NOBITS;
      // Holds if the load has nothing to store in the file, which decides whether the alignment
      // advance is kept and whether p_filesz covers the header gap.
      no_contents = true;
      for (unsigned int i = 0; i < m->count; i++)
        if (hdr_of(m->sections[i])->sh_type != SHT_NOBITS) {
          no_contents = false;
          break;
        }
      // The file offset must equal the address modulo the alignment for the segment to be
      // mappable. With vma 0x8049f10, offset 0x1234 and page 0x1000 the bias is 0xcdc, which moves
      // the offset to 0x1f10.
      off_adjust = vma_page_aligned_bias(m->sections[0]->vma, uint64_t(off), align);
      off += file_ptr(off_adjust);
      // A segment of NOBITS sections gets an aligned offset but no file
      // space: the advance is taken back after it.
      if (!no_contents) off_adjust = 0;
    } else if (p->p_type == PT_DYNAMIC && m->count > 1 && strcmp(m->sections[0]->name, ".dynamic") != 0) {
      (*_oxl_error_handler)(_("%B: The first section in the PT_DYNAMIC segment is not the .dynamic section"), abfd);
      oxl_set_error(oxl_error_bad_value);
      return false;
    } else if (p->p_type == PT_NOTE) {
      // Sections in a note segment get the note type whatever type they had before.
      for (unsigned int i = 0; i < m->count; i++) hdr_of(m->sections[i])->sh_type = SHT_NOTE;
    }

    p->p_offset = 0;
    p->p_filesz = 0;
    p->p_memsz = 0;
    if (m->includes_filehdr) {
      if (!m->p_flags_valid) p->p_flags |= PF_R;
      p->p_filesz = bed->s->sizeof_ehdr;
      p->p_memsz = bed->s->sizeof_ehdr;
      if (m->count > 0) {
        if (p->p_type != PT_LOAD) oxl_assert(__FILE__, __LINE__);
        // The address is about to be lowered by the cursor; a smaller one would wrap below zero.
        if (uint64_t(p->p_vaddr) < uint64_t(off)) {
          (*_oxl_error_handler)(_("%B: Not enough room for program headers, try linking with -N"), abfd);
          oxl_set_error(oxl_error_bad_value);
          return false;
        }
        // Moves the start back over the headers so that the segment begins at file offset 0. A
        // first section at 0x8048174 with the cursor at 0x174 gives p_vaddr 0x8048000.
        p->p_vaddr -= oxl_vma(off);
        if (!m->p_paddr_valid) p->p_paddr -= oxl_vma(off);
      }
    }
    if (m->includes_phdrs) {
      if (!m->p_flags_valid) p->p_flags |= PF_R;
      if (!m->includes_filehdr) {
        // Without the file header the segment starts right after it, so the address is lowered by
        // the cursor less that offset.
        p->p_offset = bed->s->sizeof_ehdr;
        if (m->count > 0) {
          if (p->p_type != PT_LOAD) oxl_assert(__FILE__, __LINE__);
          p->p_vaddr -= oxl_vma(off - p->p_offset);
          if (!m->p_paddr_valid) p->p_paddr -= oxl_vma(off - p->p_offset);
        }
      }
      p->p_filesz += alloc * bed->s->sizeof_phdr;
      p->p_memsz += alloc * bed->s->sizeof_phdr;
      // The pad lies between the headers and the first section, so a segment without sections,
      // such as one for the program headers alone, does not cover it.
      if (m->count) {
        p->p_filesz += uint32_t(header_pad);
        p->p_memsz += uint32_t(header_pad);
      }
    }

    if (p->p_type == PT_LOAD || (p->p_type == PT_NOTE && core)) {
      if (!m->includes_filehdr && !m->includes_phdrs) {
        p->p_offset = uint32_t(off);
      } else {
        // The distance from the end of the counted headers to the first section: spare header
        // slots and alignment bias. With 7 headers used of 10, the headers end at 52 + 224 = 276
        // and the cursor is at 372, so 96 bytes are added.
        uint32_t adjust = uint32_t(off - (file_ptr(p->p_offset) + p->p_filesz));
        if (!no_contents) p->p_filesz += adjust;
        p->p_memsz += adjust;
      }
    }

    for (unsigned int i = 0; i < m->count; i++) {
      oxl_section *sec = m->sections[i];
      elf_internal_shdr *this_hdr = hdr_of(sec);
      // Powers of 32 and above are held at 2^31, which still fits the 32-bit p_align.
      uint64_t align = sec->alignment_power < 32 ? uint64_t(1) << sec->alignment_power : uint64_t(1) << 31;

      // An empty section whose load address lies before the segment's end
      // (it may come from the segment before) is left where it is: moving
      // it would change nothing but its load address.
      if ((p->p_type == PT_LOAD || p->p_type == PT_TLS) &&
          (this_hdr->sh_size != 0 || sec->lma >= oxl_vma(p->p_paddr + p->p_memsz)) &&
          (this_hdr->sh_type != SHT_NOBITS ||
           ((this_hdr->sh_flags & SHF_ALLOC) && (!(this_hdr->sh_flags & SHF_TLS) || p->p_type == PT_TLS)))) {
        // Gaps are measured in load addresses, from the end of what the segment holds so far. With
        // p_paddr 0x1000, p_memsz 0x234 and a section at 0x1240, adjust is 0xc.
        oxl_vma p_start = p->p_paddr;
        oxl_vma p_end = p_start + p->p_memsz;
        oxl_vma s_start = sec->lma;
        oxl_vma adjust = s_start - p_end;
        // Either the section starts inside what is already placed or the segment's end wrapped
        // around the address space. The section is then put directly at the end, with its load
        // address changed to match.
        if (adjust != 0 && (s_start < p_end || p_end < p_start)) {
          (*_oxl_error_handler)(_("%B: section %A lma %#lx adjusted to %#lx"), abfd, sec,
                                static_cast<unsigned long>(s_start), static_cast<unsigned long>(p_end));
          adjust = 0;
          sec->lma = p_end;
        }
        p->p_memsz += adjust;
        // A gap before a NOBITS section grows memory alone; its file share is made up if a section
        // with contents follows.
        if (this_hdr->sh_type != SHT_NOBITS) {
          if (uint64_t(p->p_filesz) + adjust < p->p_memsz) {
            // Contents after NOBITS sections: the NOBITS part is written
            // as zeros.
            adjust = p->p_memsz - p->p_filesz;
            // The zeros go to the file during layout, at the cursor before it moves. With p_filesz
            // 0x100, p_memsz 0x300 and a further gap of 0x10, p_memsz becomes 0x310 and 0x210
            // zeros are written, after which both sizes agree.
            if (!write_zeros(abfd, off, adjust)) return false;
          }
          off += adjust;
          p->p_filesz += adjust;
        }
      }

      if (p->p_type == PT_NOTE && core) {
        // The first section holds the whole segment; the others are the
        // pseudo-sections made from its notes, which are not written.
        if (i == 0) {
          this_hdr->sh_offset = sec->file_position = off;
          off += this_hdr->sh_size;
          p->p_filesz = this_hdr->sh_size;
          // A core note segment takes file space but no memory.
          p->p_memsz = 0;
          p->p_align = 1;
        } else {
          sec->file_position = 0;
          sec->size = 0;
          sec->flags = 0;
          // Skips the size and flag updates, which the first section has already supplied for the
          // segment.
          continue;
        }
      } else {
        // Sections of other segment types normally lie in a load too and get their offset there.
        // Moving the cursor for them as well would reserve the space twice.
        if (p->p_type == PT_LOAD) {
          this_hdr->sh_offset = sec->file_position = off;
          if (this_hdr->sh_type != SHT_NOBITS) off += this_hdr->sh_size;
        }
        if (this_hdr->sh_type != SHT_NOBITS) {
          p->p_filesz += this_hdr->sh_size;
          // Sections that are not allocated take file space in a segment but no memory.
          if (this_hdr->sh_flags & SHF_ALLOC) p->p_memsz += this_hdr->sh_size;
        } else if (this_hdr->sh_flags & SHF_ALLOC) {
          // Thread-local NOBITS data adds memory to PT_TLS alone, so a load's next section may
          // share its addresses.
          if (p->p_type == PT_TLS || !(this_hdr->sh_flags & SHF_TLS)) p->p_memsz += this_hdr->sh_size;
        }
        // Paged loads keep the page alignment chosen earlier, even when a section asks for more.
        if (align > p->p_align && !m->p_align_valid && (p->p_type != PT_LOAD || !(abfd->flags & DEMAND_PAGED)))
          p->p_align = uint32_t(align);
      }
      if (!m->p_flags_valid) {
        // Permissions are the union over the sections, so one writable section makes the whole
        // segment writable.
        p->p_flags |= PF_R;
        if (this_hdr->sh_flags & SHF_EXECINSTR) p->p_flags |= PF_X;
        if (this_hdr->sh_flags & SHF_WRITE) p->p_flags |= PF_W;
      }
    }
    off -= file_ptr(off_adjust);

    if (p->p_type == PT_LOAD && !core) {
      // Overlays share an address, so the running sizes need not match their addresses. Two
      // neighbours of nonzero size at the same vma are enough to drop the address test, leaving
      // the file range test.
      bool check_vma = true;
      for (unsigned int i = 1; i < m->count; i++)
        if (m->sections[i]->vma == m->sections[i - 1]->vma && section_size_in(hdr_of(m->sections[i]), p) != 0 &&
            section_size_in(hdr_of(m->sections[i - 1]), p) != 0) {
          check_vma = false;  // overlays packed into the segment
          break;
        }
      for (unsigned int i = 0; i < m->count; i++)
        if (!elf_section_in_segment(hdr_of(m->sections[i]), p, check_vma)) {
          (*_oxl_error_handler)(_("%B: section `%A' can't be allocated in segment %d"), abfd, m->sections[i], int(j));
          // A section that does not fit is reported with its segment, but the layout goes on and
          // the function still succeeds.
          print_segment_map(m);
        }
    }
  }
  t->next_file_pos = off;
  return true;
}

// Places what the load pass left over, then completes the segments that depend on finished loads.
// It must run second, because a nonzero file_position is how it recognises a placed section.
bool assign_file_positions_for_non_load_sections(oxl *abfd, oxl_link_info *link_info) {
  elf_file_data *t = elf_tdata(abfd);
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  elf_internal_shdr **i_shdrpp = t->section_headers;
  unsigned int num_sec = t->section_header_count;
  file_ptr off = t->next_file_pos;
  for (unsigned int i = 1; i < num_sec; i++) {
    elf_internal_shdr *hdr = i_shdrpp[i];
    // A slot that shares the null header of slot 0 has nothing to place.
    if (hdr == i_shdrpp[0]) continue;
    if (hdr->section && (hdr->section->file_position != 0 || (hdr->sh_type == SHT_NOBITS && !hdr->contents))) {
      if (hdr->section->file_position != 0 && hdr->sh_offset != hdr->section->file_position)
        oxl_assert(__FILE__, __LINE__);
    } else if (hdr->sh_flags & SHF_ALLOC) {
      (*_oxl_error_handler)(_("%B: warning: allocated section `%s' not in segment"), abfd,
                            hdr->section ? hdr->section->name : "*unknown*");
      uint64_t align = ((abfd->flags & DEMAND_PAGED) && hdr->sh_size != 0) ? bed->maxpagesize : hdr->sh_addralign;
      // The section is still placed, at an offset congruent to its address. The alignment argument
      // below is false because a second rounding could undo that congruence.
      off += file_ptr(vma_page_aligned_bias(hdr->sh_addr, uint64_t(off), align));
      off = _oxl_elf_assign_file_position_for_section(hdr, off, false);
    } else if (((hdr->sh_type == SHT_REL || hdr->sh_type == SHT_RELA) && !hdr->section) ||
               (t->symtab_index && i == t->symtab_index) || (t->symtab_shndx_index && i == t->symtab_shndx_index) ||
               (t->strtab_index && i == t->strtab_index)) {
      // Marks a header as not placed yet. The relocation pass looks for this value, and
      // layout_fits passes over it.
      hdr->sh_offset = -1;
    } else {
      off = _oxl_elf_assign_file_position_for_section(hdr, off, true);
    }
  }

  // Segments without sections of their own take the addresses of the file
  // header and the program headers from the loads that hold them.
  unsigned int count = 0;
  oxl_vma filehdr_vaddr = 0, filehdr_paddr = 0;
  // The address used for the program headers if no load contains them: one page plus the file
  // header size, so 0x1034 for a page of 0x1000.
  oxl_vma phdrs_vaddr = oxl_vma(bed->maxpagesize + bed->s->sizeof_ehdr), phdrs_paddr = 0;
  elf_internal_phdr *phdrs = t->program_headers;
  elf_internal_phdr *p = phdrs;
  for (elf_segment_map *m = t->segment_map; m && p; m = m->next, p++) {
    count++;
    if (p->p_type != PT_LOAD) continue;
    if (m->includes_filehdr) {
      filehdr_vaddr = p->p_vaddr;
      filehdr_paddr = p->p_paddr;
    }
    if (m->includes_phdrs) {
      phdrs_vaddr = p->p_vaddr;
      phdrs_paddr = p->p_paddr;
      if (m->includes_filehdr) {
        // Program headers follow the 52-byte file header, so a load at 0x8048000 puts them at
        // 0x8048034.
        phdrs_vaddr += bed->s->sizeof_ehdr;
        phdrs_paddr += bed->s->sizeof_ehdr;
      }
    }
  }
  // A second walk is needed because a segment for the program headers can come before the load
  // that supplies its address.
  p = phdrs;
  for (elf_segment_map *m = t->segment_map; m && p; m = m->next, p++) {
    if (p->p_type == PT_ZUK_RELRO) {
      if (m->includes_filehdr || m->includes_phdrs) oxl_assert(__FILE__, __LINE__);
      // The link passes the read-only range once the link support is
      // there; a copy finds the load with the same load address.
      const elf_internal_phdr *lp = phdrs;
      if (!link_info)
        for (; lp < phdrs + count; ++lp)
          if (lp->p_type == PT_LOAD && lp->p_paddr == p->p_paddr) break;
      if (!link_info && lp < phdrs + count) {
        // The size of the read-only range cannot be worked out from sections here, so it must come
        // with the map.
        if (!m->p_size_valid) {
          oxl_set_error(oxl_error_bad_value);
          return false;
        }
        p->p_vaddr = lp->p_vaddr;
        p->p_paddr = lp->p_paddr;
        p->p_offset = lp->p_offset;
        // Its file part cannot pass the file part of the load it covers
        // (a page-rounded size is only a memory size).
        p->p_memsz = m->p_size;
        // With a size of 0x1000 and a load holding 0xf00 file bytes, p_memsz is 0x1000 and
        // p_filesz 0xf00.
        p->p_filesz = std::min<uint32_t>(m->p_size, lp->p_filesz);
        p->p_align = 1;
        p->p_flags = lp->p_flags & ~PF_W;
      } else {
        *p = elf_internal_phdr{};
        // The slot is kept as a null entry because e_phnum already counts it and the map and array
        // must stay in step.
        p->p_type = PT_NULL;
      }
    } else if (m->count != 0) {
      if (p->p_type != PT_LOAD && (p->p_type != PT_NOTE || abfd->format != oxl_core)) {
        if (m->includes_filehdr || m->includes_phdrs) oxl_assert(__FILE__, __LINE__);
        oxl_section *sect = m->sections[m->count - 1];
        elf_internal_shdr *hdr = hdr_of(sect);
        // Replaces the sum from the first pass with the real span, so gaps between sections are
        // included. A first section at 0x2000 and a last at 0x2040 of size 0x20 give 0x60; a
        // NOBITS last section adds nothing.
        p->p_filesz = uint32_t(sect->file_position - m->sections[0]->file_position);
        if (hdr->sh_type != SHT_NOBITS) p->p_filesz += hdr->sh_size;
        p->p_offset = uint32_t(m->sections[0]->file_position);
      }
    } else if (m->includes_filehdr) {
      // No sections here, so the address comes from the load found above unless the map fixed the
      // physical one.
      p->p_vaddr = filehdr_vaddr;
      if (!m->p_paddr_valid) p->p_paddr = filehdr_paddr;
    } else if (m->includes_phdrs) {
      p->p_vaddr = phdrs_vaddr;
      if (!m->p_paddr_valid) p->p_paddr = phdrs_paddr;
    }
  }
  t->next_file_pos = off;
  return true;
}

bool layout_fits(oxl *abfd);

// The section header table, after everything else.
bool place_section_header_table(oxl *abfd) {
  // Runs once relocation sections are placed. The table's end goes into next_file_pos before the
  // final check, so a table that crosses the 32-bit limit is refused too.
  elf_file_data *t = elf_tdata(abfd);
  elf_internal_ehdr *i_ehdrp = &t->elf_header;
  file_ptr off = align_file_pos(t->next_file_pos, uint64_t(1) << get_elf_backend_data(abfd)->s->log_file_align);
  // Catches the all-ones value that align_file_pos returns for an overflow.
  if (off >= max_file_pos) {
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  i_ehdrp->e_shoff = uint32_t(off);
  t->next_file_pos = off + file_ptr(i_ehdrp->e_shnum) * i_ehdrp->e_shentsize;
  return layout_fits(abfd);
}

// Offsets past 4 GiB cannot be written in an ELF32 file.
bool layout_fits(oxl *abfd) {
  // Used after the main layout and again after the section header table is placed. Failure sets
  // the bad-value error for the caller.
  elf_file_data *t = elf_tdata(abfd);
  bool fits = t->next_file_pos >= 0 && t->next_file_pos <= max_file_pos;
  for (unsigned int i = 1; fits && i < t->section_header_count; i++) {
    const elf_internal_shdr *h = t->section_headers[i];
    if (h->sh_offset == -1) continue;
    // The end is computed in 64 bits so that a large offset plus size cannot wrap and appear to
    // fit. NOBITS sections take no file bytes and count by offset alone.
    uint64_t end = uint64_t(h->sh_offset) + (h->sh_type == SHT_NOBITS ? 0 : h->sh_size);
    if (h->sh_offset < 0 || end > uint64_t(max_file_pos)) fits = false;
  }
  if (!fits) oxl_set_error(oxl_error_bad_value);
  return fits;
}

} // namespace

// Returns the cursor after the section, unchanged for NOBITS. The header and its section receive
// the same offset, which the non-load pass asserts. Pass align as false if the offset already has
// the required congruence.
file_ptr _oxl_elf_assign_file_position_for_section(elf_internal_shdr *i_shdrp, file_ptr offset, bool align) {
  if (align && i_shdrp->sh_addralign > 1) offset = align_file_pos(offset, i_shdrp->sh_addralign);
  i_shdrp->sh_offset = offset;
  if (i_shdrp->section) i_shdrp->section->file_position = offset;
  if (i_shdrp->sh_type != SHT_NOBITS) offset += i_shdrp->sh_size;
  return offset;
}

uint64_t vma_page_aligned_bias(uint64_t vma, uint64_t offset, uint64_t alignment) {
  if (alignment <= 1) return 0;
  // The subtraction may wrap when offset exceeds vma, yet the remainder stays right for a power of
  // two. With vma 0x1000, offset 0x1234 and alignment 0x1000 the result is 0xdcc, which leads to
  // offset 0x2000.
  return (vma - offset) % alignment;
}

bool elf_section_in_segment(const elf_internal_shdr *h, const elf_internal_phdr *p, bool check_vma) {
  bool tls = (h->sh_flags & SHF_TLS) != 0;
  // Thread-local sections belong in PT_TLS, in the read-only-after-relocation segment or in a
  // load; other sections may be in any type except PT_TLS and PT_PHDR.
  bool type_ok = tls ? (p->p_type == PT_TLS || p->p_type == PT_ZUK_RELRO || p->p_type == PT_LOAD)
                     : (p->p_type != PT_TLS && p->p_type != PT_PHDR);
  if (!type_ok) return false;
  uint64_t size = section_size_in(h, p);
  if (h->sh_type != SHT_NOBITS) {
    // Testing the start first keeps the unsigned subtraction on the next line from wrapping. An
    // empty section exactly at the segment's end counts as inside.
    if (h->sh_offset < file_ptr(p->p_offset)) return false;
    if (uint64_t(h->sh_offset) - p->p_offset + size > p->p_filesz) return false;
  }
  // Sections that are not allocated have no meaningful address, so their file range alone decides.
  if (check_vma && (h->sh_flags & SHF_ALLOC)) {
    if (h->sh_addr < p->p_vaddr) return false;
    if (uint64_t(h->sh_addr) - p->p_vaddr + size > p->p_memsz) return false;
  }
  return true;
}

bool assign_file_positions_except_relocs(oxl *abfd, oxl_link_info *link_info) {
  elf_file_data *t = elf_tdata(abfd);
  elf_internal_ehdr *i_ehdrp = &t->elf_header;
  file_ptr off;
  // Relocatable objects need no program headers: sections follow the ELF header in header order,
  // each rounded up to its own alignment.
  if (!(abfd->flags & (EXECUTABLE | DYNAMIC)) && abfd->format != oxl_core) {
    off = i_ehdrp->e_ehsize;
    for (unsigned int i = 1; i < t->section_header_count; i++) {
      elf_internal_shdr *hdr = t->section_headers[i];
      if (hdr == t->section_headers[0]) continue;
      if (((hdr->sh_type == SHT_REL || hdr->sh_type == SHT_RELA) && !hdr->section) ||
          (t->symtab_index && i == t->symtab_index) || (t->symtab_shndx_index && i == t->symtab_shndx_index) ||
          (t->strtab_index && i == t->strtab_index))
        hdr->sh_offset = -1;
      else off = _oxl_elf_assign_file_position_for_section(hdr, off, true);
    }
  } else {
    const elf_back_end_data *bed = get_elf_backend_data(abfd);
    // The order matters: the non-load pass starts from the loads' cursor and addresses, and the
    // back end may change the headers only once both passes have filled them.
    if (!assign_file_positions_for_load_sections(abfd, link_info)) return false;
    if (!assign_file_positions_for_non_load_sections(abfd, link_info)) return false;
    if (bed->elf_backend_modify_program_headers &&
        !reinterpret_cast<bool (*)(oxl *, oxl_link_info *)>(bed->elf_backend_modify_program_headers)(abfd,
                                                                                                 link_info))
      return false;
    // Counts the reserved slots, not just the segments in use. The headers are written now, so a
    // later change to the array would not reach the file.
    unsigned int count = t->program_headers ? t->program_header_size / bed->s->sizeof_phdr : 0;
    if (oxl_seek(abfd, bed->s->sizeof_ehdr, SEEK_SET) != 0 ||
        bed->s->write_out_phdrs(abfd, t->program_headers, count) != 0)
      return false;
    off = t->next_file_pos;
  }
  // The section header table goes last, once the symbol table and the
  // relocations have their places (place_section_header_table).
  t->next_file_pos = off;
  return layout_fits(abfd);
}

// Called after write_relocs and before the section header table is placed. It picks up relocation
// headers still marked -1, rounds each to its alignment and leaves the cursor after the last.
void _oxl_elf_assign_file_positions_for_relocs(oxl *abfd) {
  elf_file_data *t = elf_tdata(abfd);
  file_ptr off = t->next_file_pos;
  for (unsigned int i = 1; i < t->section_header_count; i++) {
    elf_internal_shdr *h = t->section_headers[i];
    if ((h->sh_type == SHT_REL || h->sh_type == SHT_RELA) && h->sh_offset == -1)
      off = _oxl_elf_assign_file_position_for_section(h, off, true);
  }
  t->next_file_pos = off;
}

bool _oxl_elf_set_section_contents(oxl *abfd, oxl_section *section, const void *location, file_ptr offset,
                                   oxl_size_type count) {
  // The first write fixes the layout. The test for an empty write comes after this, so even a
  // write of zero bytes starts output.
  if (!(abfd->bits & OXL_OUTPUT_HAS_BEGUN) && !_oxl_elf_compute_section_file_positions(abfd, nullptr)) return false;
  if (count == 0) return true;
  elf_internal_shdr *hdr = hdr_of(section);
  // The section has no place in the file yet, so there is nowhere to put the bytes.
  if (hdr->sh_offset < 0) {
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  file_ptr pos = hdr->sh_offset + offset;
  return oxl_seek(abfd, pos, SEEK_SET) == 0 && oxl_bwrite(location, file_ptr(count), abfd) == file_ptr(count);
}

// Finishes the file in dependent steps: relocations are produced and placed, then the section
// header table, then contents held in memory, the section names and finally the headers.
bool _oxl_elf_write_object_contents(oxl *abfd) {
  if (!(abfd->bits & OXL_OUTPUT_HAS_BEGUN) && !_oxl_elf_compute_section_file_positions(abfd, nullptr)) return false;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  elf_file_data *t = elf_tdata(abfd);
  // A file opened for update keeps the headers it was read with, and its
  // contents were written in place; the reader's own forms of some headers
  // (the member tables of groups) must not reach the file.
  if (!t->section_name_strtab) {
    if (bed->elf_backend_final_write_processing) bed->elf_backend_final_write_processing(abfd, t->made_by_linker);
    return true;
  }
  bool failed = false;
  oxl_map_over_sections(abfd, bed->s->write_relocs, &failed);
  // The map callback returns nothing, so write_relocs reports trouble through this flag.
  if (failed) return false;
  _oxl_elf_assign_file_positions_for_relocs(abfd);
  if (!place_section_header_table(abfd)) return false;

  elf_internal_shdr **i_shdrp = t->section_headers;
  for (unsigned int count = 1; count < t->section_header_count; count++) {
    // The back end sees a header before its contents are written and before the header table goes
    // out, so its changes reach both.
    if (bed->elf_backend_section_processing)
      reinterpret_cast<bool (*)(oxl *, elf_internal_shdr *)>(bed->elf_backend_section_processing)(abfd, i_shdrp[count]);
    elf_internal_shdr *h = i_shdrp[count];
    // Writes data held in the header itself; sections filled through _oxl_elf_set_section_contents
    // are already in the file.
    if (h->contents) {
      if (oxl_seek(abfd, h->sh_offset, SEEK_SET) != 0 || oxl_bwrite(h->contents, h->sh_size, abfd) != h->sh_size)
        return false;
    }
  }
  if (t->section_name_strtab &&
      (oxl_seek(abfd, t->shstrtab_header.sh_offset, SEEK_SET) != 0 ||
       !_oxl_elf_strtab_emit(abfd, t->section_name_strtab)))
    return false;
  // Runs before the headers are written so that changes the back end makes to them are stored.
  if (bed->elf_backend_final_write_processing) bed->elf_backend_final_write_processing(abfd, t->made_by_linker);
  return bed->s->write_shdrs_and_ehdr(abfd);
}

// Core files share the whole path; the layout tells them apart by the file's format.
bool _oxl_elf_write_corefile_contents(oxl *abfd) { return _oxl_elf_write_object_contents(abfd); }
