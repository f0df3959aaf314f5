// ELF segments.  On input every program header of a core file becomes one
// or two sections named after its type and index, so that memory images
// are read like sections; note segments are parsed for the process data.
// On output the sections are grouped into the segment plan from which the
// file is laid out.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxl/elf-syms.h"
#include "oxl/internal.h"

namespace {

struct segment_name {
  uint32_t type;
  const char *name;
  const char *display;
};

const segment_name segment_names[] = {
    {PT_NULL, "null", "NULL"},           {PT_LOAD, "load", "LOAD"},   {PT_DYNAMIC, "dynamic", "DYNAMIC"},
    {PT_INTERP, "interp", "INTERP"},     {PT_NOTE, "note", "NOTE"},   {PT_SHLIB, "shlib", "SHLIB"},
    {PT_PHDR, "phdr", "PHDR"},           {PT_TLS, nullptr, "TLS"},    {PT_ZUK_EH_FRAME, "eh_frame_hdr", "EH_FRAME"},
    {PT_ZUK_STACK, "stack", "STACK"},    {PT_ZUK_RELRO, "relro", "RELRO"},
};

const char *pool_name(oxl *abfd, const char *type_name, int index, const char *split) {
  char namebuf[64];
  snprintf(namebuf, sizeof namebuf, "%s%d%s", type_name, index, split);
  size_t len = strlen(namebuf) + 1;
  char *name = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(len)));
  if (name) memcpy(name, namebuf, len);
  return name;
}

} // namespace

const char *get_segment_type(unsigned int p_type) {
  for (const segment_name &s : segment_names)
    if (s.type == p_type) return s.display;
  return nullptr;
}

bool _oxl_elf_make_section_from_phdr(oxl *abfd, elf_internal_phdr *hdr, int hdr_index, const char *type_name) {
  if (hdr->p_memsz == 0 && hdr->p_filesz == 0) return true;
  bool split = hdr->p_memsz > 0 && hdr->p_filesz > 0 && hdr->p_memsz > hdr->p_filesz;
  if (hdr->p_filesz > 0) {
    const char *name = pool_name(abfd, type_name, hdr_index, split ? "a" : "");
    if (!name) return false;
    oxl_section *newsect = oxl_make_section_anyway(abfd, name);
    if (!newsect) return false;
    newsect->vma = hdr->p_vaddr;
    newsect->lma = hdr->p_paddr;
    newsect->size = hdr->p_filesz;
    newsect->file_position = hdr->p_offset;
    newsect->flags |= SEC_HAS_CONTENTS;
    newsect->alignment_power = oxl_log2(hdr->p_align);
    if (hdr->p_type == PT_LOAD) {
      newsect->flags |= SEC_ALLOC | SEC_LOAD;
      if (hdr->p_flags & PF_X) newsect->flags |= SEC_CODE;
    }
    if (!(hdr->p_flags & PF_W)) newsect->flags |= SEC_READONLY;
  }
  if (hdr->p_memsz > hdr->p_filesz) {
    const char *name = pool_name(abfd, type_name, hdr_index, split ? "b" : "");
    if (!name) return false;
    oxl_section *newsect = oxl_make_section_anyway(abfd, name);
    if (!newsect) return false;
    newsect->vma = hdr->p_vaddr + hdr->p_filesz;
    newsect->lma = hdr->p_paddr + hdr->p_filesz;
    newsect->size = hdr->p_memsz - hdr->p_filesz;
    newsect->file_position = hdr->p_offset + hdr->p_filesz;
    // The alignment the address allows, no more than the segment's.
    oxl_vma align = newsect->vma & -newsect->vma;
    if (align == 0 || align > hdr->p_align) align = hdr->p_align;
    newsect->alignment_power = oxl_log2(align);
    if (hdr->p_type == PT_LOAD) {
      // Memory that a core file did not write has no contents.
      if (abfd->format == oxl_core) newsect->size = 0;
      newsect->flags |= SEC_ALLOC;
      if (hdr->p_flags & PF_X) newsect->flags |= SEC_CODE;
    }
    if (!(hdr->p_flags & PF_W)) newsect->flags |= SEC_READONLY;
  }
  return true;
}

bool oxl_section_from_phdr(oxl *abfd, elf_internal_phdr *hdr, int hdr_index) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  const char *type_name = nullptr;
  for (const segment_name &s : segment_names)
    if (s.type == hdr->p_type) type_name = s.name;
  if (!type_name) {
    auto hook = reinterpret_cast<elf_section_from_phdr_fn>(bed->elf_backend_section_from_phdr);
    return hook ? hook(abfd, hdr, hdr_index, "proc") : _oxl_elf_make_section_from_phdr(abfd, hdr, hdr_index, "proc");
  }
  if (!_oxl_elf_make_section_from_phdr(abfd, hdr, hdr_index, type_name)) return false;
  if (hdr->p_type != PT_NOTE || hdr->p_filesz == 0) return true;
  std::unique_ptr<uint8_t[]> hold;
  const uint8_t *buf = _oxl_elf_file_bytes(abfd, hdr->p_offset, hdr->p_filesz, hold);
  if (!buf) return false;
  return elf_parse_notes(abfd, reinterpret_cast<const char *>(buf), hdr->p_filesz, hdr->p_offset);
}

// ------------------------------------------------------------ the segment plan of output files

namespace {

constexpr uint64_t addr_mask = 0xffffffffu;

bool is_note_name(const oxl_section *s) { return strncmp(s->name, ".note", 5) == 0; }

elf_segment_map *new_map(oxl *abfd, unsigned int count) {
  size_t amt = sizeof(elf_segment_map) + (count > 1 ? count - 1 : 0) * sizeof(oxl_section *);
  return static_cast<elf_segment_map *>(oxl_zalloc(abfd, oxl_size_type(amt)));
}

oxl_size_type effective_size(const oxl_section *s) {
  return (s->flags & SEC_THREAD_LOCAL) && !(s->flags & SEC_LOAD) ? 0 : s->size;
}

// The sections from FROM (a note section) that one PT_NOTE segment takes:
// a run of loaded note sections aligned to 4, each starting where the one
// before ends (rounded up to 4) when CONTIGUOUS is asked.
unsigned int note_run(const oxl_section *s, bool contiguous) {
  unsigned int count = 1;
  if (s->alignment_power != 2) return count;
  for (const oxl_section *p = s, *n = s->next; n; p = n, n = n->next) {
    if (!(n->flags & SEC_LOAD) || n->alignment_power != 2 || !is_note_name(n)) break;
    if (contiguous && n->vma != ((uint64_t(p->vma) + p->size + 3) & ~uint64_t(3))) break;
    count++;
  }
  return count;
}

} // namespace

int elf_sort_sections(const void *arg1, const void *arg2) {
  const oxl_section *a = *static_cast<oxl_section *const *>(arg1);
  const oxl_section *b = *static_cast<oxl_section *const *>(arg2);
  if (a->lma != b->lma) return a->lma < b->lma ? -1 : 1;
  if (a->vma != b->vma) return a->vma < b->vma ? -1 : 1;
  auto to_end = [](const oxl_section *s) { return (s->flags & (SEC_LOAD | SEC_THREAD_LOCAL)) == 0; };
  if (to_end(a)) {
    if (!to_end(b)) return 1;
    if (a->index != b->index) return a->index < b->index ? -1 : 1;
  } else if (to_end(b)) {
    return -1;
  }
  oxl_size_type size_a = (a->flags & SEC_LOAD) ? a->size : 0;
  oxl_size_type size_b = (b->flags & SEC_LOAD) ? b->size : 0;
  if (size_a != size_b) return size_a < size_b ? -1 : 1;
  return a->index < b->index ? -1 : a->index > b->index ? 1 : 0;
}

elf_segment_map *make_mapping(oxl *abfd, oxl_section **sections, unsigned int from, unsigned int to, bool phdr) {
  elf_segment_map *m = new_map(abfd, to - from);
  if (!m) return nullptr;
  m->p_type = PT_LOAD;
  for (unsigned int i = from; i < to; i++) m->sections[i - from] = sections[i];
  m->count = to - from;
  if (from == 0 && phdr) {
    m->includes_filehdr = 1;
    m->includes_phdrs = 1;
  }
  return m;
}

elf_segment_map *_oxl_elf_make_dynamic_segment(oxl *abfd, oxl_section *dynsec) {
  elf_segment_map *m = new_map(abfd, 1);
  if (!m) return nullptr;
  m->p_type = PT_DYNAMIC;
  m->count = 1;
  m->sections[0] = dynsec;
  return m;
}

oxl_size_type get_program_header_size(oxl *abfd, oxl_link_info *info) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  elf_file_data *t = elf_tdata(abfd);
  long segs = 2;
  oxl_section *s = oxl_get_section_by_name(abfd, ".interp");
  if (s && (s->flags & SEC_LOAD)) segs += 2;
  if (oxl_get_section_by_name(abfd, ".dynamic")) segs++;
  if (t->eh_frame_hdr_section) segs++;
  if (t->stack_flags) segs++;
  for (s = abfd->sections; s; s = s->next) {
    if ((s->flags & SEC_LOAD) && is_note_name(s)) {
      unsigned int run = note_run(s, false);
      segs++;
      for (unsigned int k = 1; k < run; k++) s = s->next;
    }
  }
  for (s = abfd->sections; s; s = s->next)
    if (s->flags & SEC_THREAD_LOCAL) {
      segs++;
      break;
    }
  if (bed->elf_backend_additional_program_headers) {
    int a = bed->elf_backend_additional_program_headers(abfd, info);
    if (a == -1) _oxl_abort(__FILE__, __LINE__, "get_program_header_size");
    segs += a;
  }
  return oxl_size_type(segs * bed->s->sizeof_phdr);
}

bool _oxl_elf_map_sections_to_segments(oxl *abfd, oxl_link_info *info) {
  elf_file_data *t = elf_tdata(abfd);
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  bool built = false;
  if (!t->segment_map && abfd->section_count != 0) {
    built = true;
    std::vector<oxl_section *> sections;
    for (oxl_section *s = abfd->sections; s; s = s->next)
      if (s->flags & SEC_ALLOC) sections.push_back(s);
    std::sort(sections.begin(), sections.end(),
              [](oxl_section *a, oxl_section *b) { return elf_sort_sections(&a, &b) < 0; });
    const unsigned int count = unsigned(sections.size());
    uint64_t wrap_to = 0;
    for (oxl_section *s : sections) {
      uint64_t start = s->lma & addr_mask, end = (uint64_t(s->lma) + s->size) & addr_mask;
      if (end < start) wrap_to = end;
    }
    elf_segment_map *mfirst = nullptr, **pm = &mfirst;
    auto append = [&](elf_segment_map *m) {
      if (!m) return false;
      *pm = m;
      pm = &m->next;
      return true;
    };
    oxl_section *interp = oxl_get_section_by_name(abfd, ".interp");
    if (interp && (interp->flags & SEC_LOAD)) {
      elf_segment_map *m = new_map(abfd, 0);
      if (!append(m)) return false;
      m->p_type = PT_PHDR;
      m->p_flags = PF_R | PF_X;
      m->p_flags_valid = 1;
      m->includes_phdrs = 1;
      m = new_map(abfd, 1);
      if (!append(m)) return false;
      m->p_type = PT_INTERP;
      m->count = 1;
      m->sections[0] = interp;
    }
    const uint64_t maxpage = bed->maxpagesize ? bed->maxpagesize : 1;
    uint64_t phdr_size = t->program_header_size;
    if (t->program_header_size == oxl_size_type(-1)) phdr_size = get_program_header_size(abfd, info);
    bool phdr_in_segment = true;
    if (count == 0 || !(abfd->flags & DEMAND_PAGED)) phdr_in_segment = false;
    else {
      uint64_t first = sections[0]->lma & addr_mask;
      if (first < phdr_size || first % maxpage < phdr_size % maxpage || (first & ~(maxpage - 1)) < wrap_to)
        phdr_in_segment = false;
    }
    oxl_section *last_hdr = nullptr;
    oxl_size_type last_size = 0;
    unsigned int phdr_index = 0;
    bool writable = false;
    for (unsigned int i = 0; i < count; i++) {
      oxl_section *hdr = sections[i];
      bool new_segment = false;
      if (last_hdr) {
        uint64_t last_end = uint64_t(last_hdr->lma) + last_size;
        uint64_t rounded = (last_end + maxpage - 1) & ~(maxpage - 1);
        if (rounded > addr_mask) rounded = addr_mask;
        uint64_t a = (rounded + maxpage) & addr_mask;
        if (oxl_vma(last_hdr->lma - last_hdr->vma) != oxl_vma(hdr->lma - hdr->vma)) new_segment = true;
        else if (hdr->lma < last_end || last_end > addr_mask) new_segment = true;
        else if (a > last_hdr->lma && a <= hdr->lma) new_segment = true;
        else if (!(last_hdr->flags & (SEC_LOAD | SEC_THREAD_LOCAL)) && (hdr->flags & (SEC_LOAD | SEC_THREAD_LOCAL)))
          new_segment = true;
        else if ((abfd->flags & DEMAND_PAGED) && !writable && !(hdr->flags & SEC_READONLY) &&
                 ((last_end - 1) & ~(maxpage - 1)) != (hdr->lma & ~(maxpage - 1)))
          new_segment = true;
      }
      if (new_segment) {
        if (!append(make_mapping(abfd, sections.data(), phdr_index, i, phdr_in_segment))) return false;
        phdr_index = i;
        phdr_in_segment = false;
        writable = !(hdr->flags & SEC_READONLY);
      } else if (!(hdr->flags & SEC_READONLY)) {
        writable = true;
      }
      last_hdr = hdr;
      last_size = effective_size(hdr);
    }
    if (count > 0 && !append(make_mapping(abfd, sections.data(), phdr_index, count, phdr_in_segment))) return false;
    oxl_section *dynsec = oxl_get_section_by_name(abfd, ".dynamic");
    if (dynsec && (dynsec->flags & SEC_LOAD) && !append(_oxl_elf_make_dynamic_segment(abfd, dynsec))) return false;
    for (oxl_section *s = abfd->sections; s; s = s->next) {
      if (!(s->flags & SEC_LOAD) || !is_note_name(s)) continue;
      unsigned int run = note_run(s, true);
      elf_segment_map *m = new_map(abfd, run);
      if (!append(m)) return false;
      m->p_type = PT_NOTE;
      m->count = run;
      for (unsigned int k = 0; k < run; k++, s = k < run ? s->next : s) {
        if (s->flags & SEC_THREAD_LOCAL) oxl_assert(__FILE__, __LINE__);
        m->sections[k] = s;
      }
    }
    unsigned int tls_count = 0;
    oxl_section *first_tls = nullptr;
    for (oxl_section *s = abfd->sections; s; s = s->next)
      if (s->flags & SEC_THREAD_LOCAL) {
        if (!first_tls) first_tls = s;
        tls_count++;
      }
    if (tls_count > 0) {
      elf_segment_map *m = new_map(abfd, tls_count);
      if (!append(m)) return false;
      m->p_type = PT_TLS;
      m->count = tls_count;
      m->p_flags = PF_R;
      m->p_flags_valid = 1;
      oxl_section *s = first_tls;
      for (unsigned int k = 0; k < tls_count && s; k++, s = s->next) {
        if (!(s->flags & SEC_THREAD_LOCAL)) oxl_assert(__FILE__, __LINE__);
        m->sections[k] = s;
      }
    }
    oxl_section *eh = t->eh_frame_hdr_section;
    if (eh && eh->output_section && (eh->output_section->flags & SEC_LOAD)) {
      elf_segment_map *m = new_map(abfd, 1);
      if (!append(m)) return false;
      m->p_type = PT_ZUK_EH_FRAME;
      m->count = 1;
      m->sections[0] = eh->output_section;
    }
    if (t->stack_flags) {
      elf_segment_map *m = new_map(abfd, 0);
      if (!append(m)) return false;
      m->p_type = PT_ZUK_STACK;
      m->p_flags = t->stack_flags;
      m->p_flags_valid = 1;
    }
    t->segment_map = mfirst;
  }
  // Sections a segment cannot hold leave every plan, a given one too.
  for (elf_segment_map **mp = &t->segment_map; *mp;) {
    elf_segment_map *m = *mp;
    unsigned int kept = 0;
    for (unsigned int i = 0; i < m->count; i++) {
      oxl_section *s = m->sections[i];
      if ((s->flags & SEC_EXCLUDE) || (m->p_type == PT_LOAD && !(s->flags & SEC_ALLOC))) continue;
      m->sections[kept++] = s;
    }
    m->count = kept;
    if (built && m->p_type == PT_LOAD && m->count == 0) *mp = m->next;
    else mp = &m->next;
  }
  if (bed->elf_backend_modify_segment_map && !bed->elf_backend_modify_segment_map(abfd, info)) return false;
  unsigned int n = 0;
  for (elf_segment_map *m = t->segment_map; m; m = m->next) n++;
  t->program_header_size = oxl_size_type(n * bed->s->sizeof_phdr);
  return true;
}

int _oxl_elf_sizeof_headers(oxl *abfd, oxl_link_info *info) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  elf_file_data *t = elf_tdata(abfd);
  // Relocatable links are not told apart here: the link support decides.
  oxl_size_type phdr_size = t->program_header_size;
  if (phdr_size == oxl_size_type(-1)) {
    unsigned int n = 0;
    for (elf_segment_map *m = t->segment_map; m; m = m->next) n++;
    phdr_size = n ? oxl_size_type(n * bed->s->sizeof_phdr) : get_program_header_size(abfd, info);
  }
  t->program_header_size = phdr_size;
  return int(bed->s->sizeof_ehdr + phdr_size);
}

elf_internal_phdr *_oxl_elf_find_segment_containing_section(oxl *abfd, oxl_section *section) {
  elf_file_data *t = elf_tdata(abfd);
  unsigned int i = 0;
  for (elf_segment_map *m = t->segment_map; m; m = m->next, i++) {
    for (unsigned int k = 0; k < m->count; k++)
      if (m->sections[k] == section) return t->program_headers ? &t->program_headers[i] : nullptr;
  }
  return nullptr;
}
