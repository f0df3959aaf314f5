// ELF per-file data, sections made from section headers, section groups and
// the string lookup of section-header string tables.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "oxl/compress.h"
#include "oxl/cursor.h"
#include "oxl/elf-private.h"
#include "oxl/elf-strtab.h"
#include "oxl/internal.h"

// ------------------------------------------------------------ file data

bool oxl_elf_allocate_object(oxl *abfd, size_t object_size, elf_target_id object_id) {
  if (object_size < sizeof(elf_file_data)) oxl_assert(__FILE__, __LINE__);
  if (object_size < sizeof(elf_file_data)) object_size = sizeof(elf_file_data);
  elf_file_data *t = static_cast<elf_file_data *>(oxl_zalloc(abfd, oxl_size_type(object_size)));
  if (!t) return false;
  abfd->format_data = t;
  t->target_id = object_id;
  t->program_header_size = oxl_size_type(-1);
  return true;
}

bool oxl_elf_make_object(oxl *abfd) {
  return oxl_elf_allocate_object(abfd, sizeof(elf_file_data), get_elf_backend_data(abfd)->target_id);
}

bool oxl_elf_mkcorefile(oxl *abfd) { return abfd->target->set_format[oxl_object](abfd); }

// The DWARF lookup cache is released by its own module once it exists.
void (*_oxl_dwarf2_cleanup_hook)(oxl *) = nullptr;

bool _oxl_elf_close_and_cleanup(oxl *abfd) {
  // Core files written by the library have a section-name builder too.
  if ((abfd->format == oxl_object || abfd->format == oxl_core) && abfd->format_data) {
    elf_file_data *t = elf_tdata(abfd);
    if (t->section_name_strtab) {
      _oxl_elf_strtab_free(t->section_name_strtab);
      t->section_name_strtab = nullptr;
    }
    if (abfd->format == oxl_object && _oxl_dwarf2_cleanup_hook) _oxl_dwarf2_cleanup_hook(abfd);
  }
  return true;
}

oxl_symbol *_oxl_elf_make_empty_symbol(oxl *abfd) {
  elf_symbol *newsym = static_cast<elf_symbol *>(oxl_zalloc(abfd, sizeof(elf_symbol)));
  if (!newsym) return nullptr;
  newsym->symbol.owner = abfd;
  return &newsym->symbol;
}

bool _oxl_elf_is_local_label_name(oxl *, const char *name) {
  if (name[0] == '.' && name[1] == 'L') return true;
  if (name[0] == '.' && name[1] == '.') return true;
  return name[0] == '_' && name[1] == '.' && name[2] == 'L' && name[3] == '_';
}

bool _oxl_elf_is_function_type(unsigned int type) { return type == 2 || type == 10; }

bool _oxl_elf_set_arch_mach(oxl *abfd, int arch, unsigned long machine) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  if (arch != oxl_arch_unknown && bed->arch != oxl_arch_unknown && bed->arch != arch) return false;
  return oxl_default_set_arch_mach(abfd, arch, machine);
}


long oxl_get_elf_phdr_upper_bound(oxl *abfd) {
  if (abfd->target->flavour != oxl_target_elf_flavour || !abfd->format_data) {
    oxl_set_error(oxl_error_wrong_format);
    return -1;
  }
  return long(elf_elfheader(abfd)->e_phnum) * sizeof(elf_internal_phdr);
}

int oxl_get_elf_phdrs(oxl *abfd, void *phdrs) {
  if (abfd->target->flavour != oxl_target_elf_flavour || !abfd->format_data) {
    oxl_set_error(oxl_error_wrong_format);
    return -1;
  }
  int num_phdrs = int(elf_elfheader(abfd)->e_phnum);
  if (num_phdrs > 0) memcpy(phdrs, elf_tdata(abfd)->program_headers, num_phdrs * sizeof(elf_internal_phdr));
  return num_phdrs;
}

// "%A" of a group member names its group.
const char *_oxl_elf_group_name_of(oxl_section *sec) {
  oxl *abfd = sec->owner;
  if (!abfd || oxl_is_const_section(sec) || abfd->target->flavour != oxl_target_elf_flavour ||
      !sec->format_data || (sec->flags & SEC_GROUP))
    return nullptr;
  elf_section_data *d = elf_section_data_of(sec);
  if (d->next_in_group && d->group.name) return d->group.name;
  return nullptr;
}

// ------------------------------------------------------------ strings

char *oxl_elf_string_from_elf_section(oxl *abfd, unsigned int shindex, unsigned int strindex) {
  if (strindex == 0) return const_cast<char *>("");
  if (!elf_elfsections(abfd) || shindex >= elf_numsections(abfd)) return nullptr;
  elf_internal_shdr *hdr = elf_elfsections(abfd)[shindex];
  // A group section's contents hold its member list, never strings.
  if (hdr->sh_type == SHT_GROUP) return nullptr;
  if (!hdr->contents) {
    if (hdr->sh_size == 0 || hdr->sh_size == UINT32_MAX) return nullptr;
    // Refuse a table larger than the file before allocating for it.
    file_ptr filesize = oxl_get_size(abfd);
    bool fits = filesize <= 0 || (hdr->sh_offset >= 0 && hdr->sh_offset <= filesize &&
                                  file_ptr(hdr->sh_size) <= filesize - hdr->sh_offset);
    uint8_t *buf = nullptr;
    if (fits) buf = static_cast<uint8_t *>(oxl_alloc(abfd, hdr->sh_size + 1));
    if (!fits || !buf || oxl_seek(abfd, hdr->sh_offset, SEEK_SET) != 0 ||
        oxl_bread(buf, hdr->sh_size, abfd) != file_ptr(hdr->sh_size)) {
      if (oxl_get_error() != oxl_error_system_call && oxl_get_error() != oxl_error_no_memory)
        oxl_set_error(oxl_error_file_truncated);
      hdr->sh_size = 0;
      return nullptr;
    }
    buf[hdr->sh_size] = 0;
    hdr->contents = buf;
  }
  if (strindex >= hdr->sh_size) {
    unsigned int shstrndx = elf_elfheader(abfd)->e_shstrndx;
    const char *name;
    if (shindex == shstrndx && strindex == hdr->sh_name) name = ".shstrtab";
    else name = oxl_elf_string_from_elf_section(abfd, shstrndx, hdr->sh_name);
    (*_oxl_error_handler)(_("%B: invalid string offset %u >= %lu for section `%s'"), abfd, strindex,
                          static_cast<unsigned long>(hdr->sh_size), name ? name : "");
    return nullptr;
  }
  return reinterpret_cast<char *>(hdr->contents) + strindex;
}

oxl_section *oxl_section_from_elf_index(oxl *abfd, unsigned int index) {
  if (index >= elf_numsections(abfd)) return nullptr;
  return elf_elfsections(abfd)[index]->section;
}

// ------------------------------------------------------------ special sections

namespace {

#define SS(name, plen, slen, type, attr) {name, plen, slen, type, attr}
constexpr uint32_t AW = SHF_ALLOC | SHF_WRITE, AX = SHF_ALLOC | SHF_EXECINSTR, A = SHF_ALLOC,
                   AWT = SHF_ALLOC | SHF_WRITE | SHF_TLS;

const elf_special_section special_sections_b[] = {SS(".bss", 4, -2, SHT_NOBITS, AW), SS(nullptr, 0, 0, 0, 0)};
const elf_special_section special_sections_c[] = {SS(".comment", 8, 0, SHT_PROGBITS, 0),
                                                  SS(nullptr, 0, 0, 0, 0)};
const elf_special_section special_sections_d[] = {
    SS(".data", 5, -2, SHT_PROGBITS, AW),          SS(".data1", 6, 0, SHT_PROGBITS, AW),
    SS(".debug", 6, 0, SHT_PROGBITS, 0),           SS(".debug_line", 11, 0, SHT_PROGBITS, 0),
    SS(".debug_info", 11, 0, SHT_PROGBITS, 0),     SS(".debug_abbrev", 13, 0, SHT_PROGBITS, 0),
    SS(".debug_aranges", 14, 0, SHT_PROGBITS, 0),  SS(".dynamic", 8, 0, SHT_DYNAMIC, A),
    SS(".dynstr", 7, 0, SHT_STRTAB, A),            SS(".dynsym", 7, 0, SHT_DYNSYM, A),
    SS(nullptr, 0, 0, 0, 0)};
const elf_special_section special_sections_f[] = {SS(".fini", 5, 0, SHT_PROGBITS, AX),
                                                  SS(".fini_array", 11, 0, SHT_FINI_ARRAY, AW),
                                                  SS(nullptr, 0, 0, 0, 0)};
const elf_special_section special_sections_g[] = {SS(".got", 4, 0, SHT_PROGBITS, AW), SS(nullptr, 0, 0, 0, 0)};
const elf_special_section special_sections_h[] = {SS(".hash", 5, 0, SHT_HASH, A), SS(nullptr, 0, 0, 0, 0)};
const elf_special_section special_sections_i[] = {SS(".init", 5, 0, SHT_PROGBITS, AX),
                                                  SS(".init_array", 11, 0, SHT_INIT_ARRAY, AW),
                                                  SS(".interp", 7, 0, SHT_PROGBITS, 0), SS(nullptr, 0, 0, 0, 0)};
const elf_special_section special_sections_l[] = {SS(".line", 5, 0, SHT_PROGBITS, 0), SS(nullptr, 0, 0, 0, 0)};
const elf_special_section special_sections_n[] = {SS(".note.ZUK-stack", 15, 0, SHT_PROGBITS, 0),
                                                  SS(".note", 5, -1, SHT_NOTE, 0), SS(nullptr, 0, 0, 0, 0)};
const elf_special_section special_sections_p[] = {SS(".preinit_array", 14, 0, SHT_PREINIT_ARRAY, AW),
                                                  SS(".plt", 4, 0, SHT_PROGBITS, AX), SS(nullptr, 0, 0, 0, 0)};
const elf_special_section special_sections_r[] = {
    SS(".rodata", 7, -2, SHT_PROGBITS, A), SS(".rodata1", 8, 0, SHT_PROGBITS, A), SS(".rela", 5, -1, SHT_RELA, 0),
    SS(".rel", 4, -1, SHT_REL, 0), SS(nullptr, 0, 0, 0, 0)};
const elf_special_section special_sections_s[] = {
    SS(".shstrtab", 9, 0, SHT_STRTAB, 0), SS(".strtab", 7, 0, SHT_STRTAB, 0), SS(".symtab", 7, 0, SHT_SYMTAB, 0),
    SS(".stabstr", 5, 3, SHT_STRTAB, 0), SS(nullptr, 0, 0, 0, 0)};
const elf_special_section special_sections_t[] = {SS(".text", 5, -2, SHT_PROGBITS, AX),
                                                  SS(".tbss", 5, -2, SHT_NOBITS, AWT),
                                                  SS(".tdata", 6, -2, SHT_PROGBITS, AWT), SS(nullptr, 0, 0, 0, 0)};
const elf_special_section special_sections_z[] = {
    SS(".zuk.linkonce.b", 15, -2, SHT_NOBITS, AW),    SS(".zuk.version", 12, 0, SHT_ZUK_versym, 0),
    SS(".zuk.version_d", 14, 0, SHT_ZUK_verdef, 0),   SS(".zuk.version_r", 14, 0, SHT_ZUK_verneed, 0),
    SS(".zuk.liblist", 12, 0, SHT_ZUK_LIBLIST, A),    SS(".zuk.conflict", 13, 0, SHT_RELA, A),
    SS(".zuk.hash", 9, 0, SHT_ZUK_HASH, A),           SS(".zdebug_line", 12, 0, SHT_PROGBITS, 0),
    SS(".zdebug_info", 12, 0, SHT_PROGBITS, 0),       SS(".zdebug_abbrev", 14, 0, SHT_PROGBITS, 0),
    SS(".zdebug_aranges", 15, 0, SHT_PROGBITS, 0),    SS(nullptr, 0, 0, 0, 0)};

// By the second character of the name, 'b' to 'z'.
const elf_special_section *const special_sections[] = {
    special_sections_b, special_sections_c, special_sections_d, nullptr,            // b c d e
    special_sections_f, special_sections_g, special_sections_h, special_sections_i, // f g h i
    nullptr,            nullptr,            special_sections_l, nullptr,            // j k l m
    special_sections_n, nullptr,            special_sections_p, nullptr,            // n o p q
    special_sections_r, special_sections_s, special_sections_t, nullptr,            // r s t u
    nullptr,            nullptr,            nullptr,            nullptr,            // v w x y
    special_sections_z,                                                             // z
};
#undef SS

} // namespace

const elf_special_section *_oxl_elf_get_special_section(const char *name, const elf_special_section *spec,
                                                        bool rela) {
  size_t len = strlen(name);
  for (int i = 0; spec[i].prefix; i++) {
    int prefix_len = spec[i].prefix_length;
    if (len < size_t(prefix_len)) continue;
    if (memcmp(name, spec[i].prefix, prefix_len) != 0) continue;
    int suffix_len = spec[i].suffix_length;
    if (suffix_len <= 0) {
      if (name[prefix_len] != 0) {
        if (suffix_len == 0) continue;
        if (name[prefix_len] != '.' && (suffix_len == -2 || (rela && spec[i].type == SHT_REL))) continue;
      }
    } else {
      if (len < size_t(prefix_len + suffix_len)) continue;
      if (memcmp(name + len - suffix_len, spec[i].prefix + prefix_len, suffix_len) != 0) continue;
    }
    return &spec[i];
  }
  return nullptr;
}

const elf_special_section *_oxl_elf_get_sec_type_attr(oxl *abfd, oxl_section *sec) {
  if (!sec->name) return nullptr;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  bool rela = (sec->bits & SEC_BIT_USE_RELA) != 0;
  if (bed->special_sections) {
    const elf_special_section *ssect = _oxl_elf_get_special_section(sec->name, bed->special_sections, rela);
    if (ssect) return ssect;
  }
  if (sec->name[0] != '.') return nullptr;
  int i = sec->name[1] - 'b';
  if (i < 0 || i > 'z' - 'b') return nullptr;
  const elf_special_section *spec = special_sections[i];
  if (!spec) return nullptr;
  return _oxl_elf_get_special_section(sec->name, spec, rela);
}

bool _oxl_elf_new_section_hook(oxl *abfd, oxl_section *sec) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  if (!sec->format_data) {
    sec->format_data = oxl_zalloc(abfd, sizeof(elf_section_data));
    if (!sec->format_data) return false;
  }
  elf_section_data *sdata = elf_section_data_of(sec);
  if (bed->flags & ELF_BED_DEFAULT_RELA) sec->bits |= SEC_BIT_USE_RELA;
  else sec->bits &= ~SEC_BIT_USE_RELA;
  // Output sections and those the linker makes take their type and flags
  // from the special-section table.
  if ((sec->flags & SEC_LINKER_CREATED) || (abfd->direction != read_direction && sec->flags == 0)) {
    const elf_special_section *ssect = bed->get_sec_type_attr ? bed->get_sec_type_attr(abfd, sec) : nullptr;
    if (ssect) {
      sdata->this_hdr.sh_type = ssect->type;
      sdata->this_hdr.sh_flags = ssect->attr;
    }
  }
  return _oxl_generic_new_section_hook(abfd, sec);
}

bool oxl_elf_is_group_section(oxl *, const oxl_section *sec) {
  return sec->format_data && elf_section_data_of(sec)->next_in_group != nullptr;
}

// ------------------------------------------------------------ load helpers

namespace {

// Lazily built indexes that keep section-header processing linear: for each
// header index, the headers whose sh_link names it; and the symbol tables.
elf_load_index *load_index(oxl *abfd) {
  elf_private *p = elf_private_of(abfd);
  if (!p) return nullptr;
  if (p->index) return p->index;
  unsigned int n = elf_numsections(abfd);
  elf_load_index *ix = static_cast<elf_load_index *>(oxl_zalloc(abfd, sizeof(elf_load_index)));
  if (!ix) return nullptr;
  ix->link_first = static_cast<unsigned int *>(oxl_alloc2(abfd, n, sizeof(unsigned int)));
  ix->link_next = static_cast<unsigned int *>(oxl_alloc2(abfd, n, sizeof(unsigned int)));
  ix->in_progress = static_cast<uint8_t *>(oxl_zalloc(abfd, n));
  if (!ix->link_first || !ix->link_next || !ix->in_progress) return nullptr;
  for (unsigned int i = 0; i < n; i++) ix->link_first[i] = ix->link_next[i] = 0;
  // Build the chains in ascending order of the linking index.
  std::vector<unsigned int> tail(n, 0);
  ix->first_dynsym = 0;
  for (unsigned int i = 1; i < n; i++) {
    elf_internal_shdr *h = elf_elfsections(abfd)[i];
    if (h->sh_type == SHT_SYMTAB || h->sh_type == SHT_DYNSYM) {
      ix->symtab_like_count++;
      ix->only_symtab_like = i;
    }
    if (h->sh_type == SHT_DYNSYM && !ix->first_dynsym) ix->first_dynsym = i;
    unsigned int l = h->sh_link;
    if (l >= n) continue;
    if (!ix->link_first[l]) ix->link_first[l] = i;
    else ix->link_next[tail[l]] = i;
    tail[l] = i;
  }
  p->index = ix;
  return ix;
}

// Group set-up: read every valid SHT_GROUP header once; remember for each
// member index the first group that lists it.
bool read_groups(oxl *abfd) {
  elf_file_data *t = elf_tdata(abfd);
  elf_private *p = elf_private_of(abfd);
  if (!p) return false;
  unsigned int shnum = elf_numsections(abfd);
  auto valid_group = [](const elf_internal_shdr *h) {
    return h->sh_type == SHT_GROUP && h->sh_size >= 8 && h->sh_size % 4 == 0 && h->sh_entsize == 4;
  };
  if (t->group_count == 0) {
    unsigned int num_group = 0;
    for (unsigned int i = 0; i < shnum; i++)
      if (valid_group(elf_elfsections(abfd)[i])) num_group++;
    if (num_group == 0) {
      t->group_count = -1;
      return true;
    }
    t->group_count = int(num_group);
    t->group_headers = static_cast<elf_internal_shdr **>(oxl_zalloc2(abfd, num_group, sizeof(elf_internal_shdr *)));
    p->member_group = static_cast<int *>(oxl_alloc2(abfd, shnum, sizeof(int)));
    p->group_pos = static_cast<unsigned int *>(oxl_alloc2(abfd, shnum, sizeof(unsigned int)));
    p->group_first_made = static_cast<unsigned int *>(oxl_zalloc2(abfd, num_group, sizeof(unsigned int)));
    if (!t->group_headers || !p->member_group || !p->group_pos || !p->group_first_made) return false;
    for (unsigned int i = 0; i < shnum; i++) p->member_group[i] = -1;
    file_ptr filesize = oxl_get_size(abfd);
    num_group = 0;
    for (unsigned int i = 0; i < shnum; i++) {
      elf_internal_shdr *shdr = elf_elfsections(abfd)[i];
      if (!valid_group(shdr)) continue;
      t->group_headers[num_group] = shdr;
      unsigned int n_elt = shdr->sh_size / 4;
      bool fits = filesize <= 0 || (shdr->sh_offset >= 0 && shdr->sh_offset <= filesize &&
                                    file_ptr(shdr->sh_size) <= filesize - shdr->sh_offset);
      uint8_t *raw = fits ? static_cast<uint8_t *>(oxl_malloc(shdr->sh_size)) : nullptr;
      shdr->contents = fits ? static_cast<uint8_t *>(oxl_zalloc2(abfd, n_elt, sizeof(void *))) : nullptr;
      if (!shdr->contents || !raw) {
        free(raw);
        // A zeroed member list would read as null member headers later.
        shdr->contents = nullptr;
        (*_oxl_error_handler)(_("%B: Corrupt size field in group section header: 0x%lx"), abfd,
                              static_cast<unsigned long>(shdr->sh_size));
        oxl_set_error(oxl_error_bad_value);
        return false;
      }
      if (!_oxl_read_at(abfd, shdr->sh_offset, raw, shdr->sh_size)) {
        free(raw);
        shdr->contents = nullptr;
        return false;
      }
      oxl_cursor c(raw, shdr->sh_size, abfd->target->byteorder == OXL_ENDIAN_BIG);
      // Entry 0 is the flag word; the others point at member headers.
      uintptr_t *words = reinterpret_cast<uintptr_t *>(shdr->contents);
      words[0] = c.u32();
      for (unsigned int k = 1; k < n_elt; k++) {
        unsigned int idx = c.u32();
        if (idx >= shnum) {
          (*_oxl_error_handler)(_("%B: invalid SHT_GROUP entry"), abfd);
          idx = 0;
        }
        words[k] = reinterpret_cast<uintptr_t>(elf_elfsections(abfd)[idx]);
        if (p->member_group[idx] < 0) {
          p->member_group[idx] = int(num_group);
          p->group_pos[idx] = k;
        }
      }
      free(raw);
      if (shdr->section && (words[0] & GRP_COMDAT)) shdr->section->flags |= SEC_LINK_ONCE;
      num_group++;
    }
  }
  return true;
}

elf_internal_shdr *group_member(const elf_internal_shdr *group, unsigned int k) {
  return reinterpret_cast<elf_internal_shdr *>(reinterpret_cast<uintptr_t *>(group->contents)[k]);
}

bool setup_group(oxl *abfd, unsigned int idx, oxl_section *newsect) {
  elf_file_data *t = elf_tdata(abfd);
  if (!read_groups(abfd)) return false;
  elf_private *p = elf_private_of(abfd);
  if (t->group_count == -1) return true;
  int g = idx < elf_numsections(abfd) ? p->member_group[idx] : -1;
  if (g >= 0) {
    elf_internal_shdr *shdr = t->group_headers[g];
    unsigned int pos = p->group_pos[idx];
    // The first member in group order whose section is already made.
    unsigned int first = p->group_first_made[g];
    if (first && first != pos) {
      oxl_section *s = group_member(shdr, first)->section;
      elf_section_data *sd = elf_section_data_of(s);
      elf_section_data_of(newsect)->group.name = sd->group.name;
      elf_section_data_of(newsect)->next_in_group = sd->next_in_group;
      sd->next_in_group = newsect;
    } else {
      // The group's name is its signature symbol, in the symbol table that
      // the group header links to.
      const char *gname = nullptr;
      if (shdr->sh_link < elf_numsections(abfd) &&
          elf_elfsections(abfd)[shdr->sh_link]->sh_type == SHT_SYMTAB) {
        gname = _oxl_elf_group_signature(abfd, shdr);
      }
      if (!gname) return false;
      elf_section_data_of(newsect)->group.name = gname;
      elf_section_data_of(newsect)->next_in_group = newsect;
    }
    if (!first || pos < first) p->group_first_made[g] = pos;
    if (shdr->section) elf_section_data_of(shdr->section)->next_in_group = newsect;
  }
  if (!elf_section_data_of(newsect)->group.name)
    (*_oxl_error_handler)(_("%B: no group info for section %A"), abfd, newsect);
  return true;
}

// Notes of objects: only the build id counts.
void parse_object_notes(oxl *abfd, const uint8_t *buf, size_t size) {
  if (abfd->format != oxl_object) return;
  oxl_cursor c(buf, size, abfd->target->byteorder == OXL_ENDIAN_BIG);
  while (c.remaining() > 0) {
    if (c.remaining() < 12) return;
    uint32_t namesz = c.u32(), descsz = c.u32(), type = c.u32();
    uint64_t namesz_r = (uint64_t(namesz) + 3) & ~uint64_t(3);
    uint64_t descsz_r = (uint64_t(descsz) + 3) & ~uint64_t(3);
    if (namesz_r > c.remaining()) return;
    oxl_cursor name = c.sub(size_t(namesz_r));
    if (descsz && descsz > c.remaining()) return;
    std::span<const uint8_t> desc = c.bytes(descsz);
    if (descsz_r > descsz) c.skip(size_t(descsz_r - descsz));
    if (namesz == 4 && type == 3 && memcmp(name.data(), "ZUK", 4) == 0) {
      elf_file_data *t = elf_tdata(abfd);
      uint8_t *copy = static_cast<uint8_t *>(oxl_alloc(abfd, descsz));
      if (!copy) return;
      if (descsz) memcpy(copy, desc.data(), descsz);
      t->build_id = copy;
      t->build_id_size = descsz;
    }
    if (c.failed()) return;
  }
}

} // namespace

const char *_oxl_elf_group_signature(oxl *abfd, elf_internal_shdr *ghdr) {
  // The group header's sh_info names the signature symbol of the symbol
  // table its sh_link names; read that one symbol.
  if (!oxl_section_from_shdr(abfd, ghdr->sh_link)) return nullptr;
  elf_internal_shdr *symhdr = elf_elfsections(abfd)[ghdr->sh_link];
  const elf_size_info *s = get_elf_backend_data(abfd)->s;
  uint64_t pos = uint64_t(ghdr->sh_info) * s->sizeof_sym;
  if (pos + s->sizeof_sym > symhdr->sh_size) return nullptr;
  // Every group needs one symbol; read the table once rather than seeking
  // for each group.
  elf_private *p = elf_private_of(abfd);
  if (!p) return nullptr;
  if (!p->group_symbols || p->group_symbols_index != ghdr->sh_link) {
    file_ptr filesize = oxl_get_size(abfd);
    if (filesize > 0 && (symhdr->sh_offset > filesize || file_ptr(symhdr->sh_size) > filesize - symhdr->sh_offset))
      return nullptr;
    uint8_t *table = static_cast<uint8_t *>(oxl_alloc(abfd, symhdr->sh_size));
    if (!table || !_oxl_read_at(abfd, symhdr->sh_offset, table, symhdr->sh_size)) return nullptr;
    p->group_symbols = table;
    p->group_symbols_size = symhdr->sh_size;
    p->group_symbols_index = ghdr->sh_link;
  }
  const uint8_t *esym = p->group_symbols + pos;
  oxl_cursor c(esym, s->sizeof_sym, abfd->target->byteorder == OXL_ENDIAN_BIG);
  uint32_t st_name = c.u32();
  c.skip(8);
  uint8_t st_info = c.u8();
  c.skip(1);
  uint32_t st_shndx = c.u16();
  // A section symbol without a name stands for its section's name.
  if (st_name == 0 && (st_info & 0xf) == 3 && st_shndx < elf_numsections(abfd))
    return oxl_elf_string_from_elf_section(abfd, elf_elfheader(abfd)->e_shstrndx,
                                           elf_elfsections(abfd)[st_shndx]->sh_name);
  return oxl_elf_string_from_elf_section(abfd, symhdr->sh_link, st_name);
}

// ------------------------------------------------------------ sections from headers

bool _oxl_elf_make_section_from_shdr(oxl *abfd, elf_internal_shdr *hdr, const char *name, int shindex) {
  if (hdr->section) return true;
  oxl_section *newsect = oxl_make_section_anyway(abfd, name);
  if (!newsect) return false;
  hdr->section = newsect;
  elf_section_data *sd = elf_section_data_of(newsect);
  sd->this_hdr = *hdr;
  sd->this_idx = shindex;
  newsect->format_index = shindex;

  newsect->vma = hdr->sh_addr;
  newsect->lma = hdr->sh_addr;
  newsect->bits |= SEC_BIT_USER_SET_VMA;
  newsect->file_position = hdr->sh_offset;
  newsect->size = hdr->sh_size;
  newsect->alignment_power = oxl_log2(hdr->sh_addralign);

  uint32_t flags = SEC_NO_FLAGS;
  if (hdr->sh_type != SHT_NOBITS) flags |= SEC_HAS_CONTENTS;
  if (hdr->sh_type == SHT_GROUP) flags |= SEC_GROUP | SEC_EXCLUDE;
  if (hdr->sh_flags & SHF_ALLOC) {
    flags |= SEC_ALLOC;
    if (hdr->sh_type != SHT_NOBITS) flags |= SEC_LOAD;
  }
  if (!(hdr->sh_flags & SHF_WRITE)) flags |= SEC_READONLY;
  if (hdr->sh_flags & SHF_EXECINSTR) flags |= SEC_CODE;
  else if (flags & SEC_LOAD) flags |= SEC_DATA;
  if (hdr->sh_flags & SHF_MERGE) {
    flags |= SEC_MERGE;
    newsect->entry_size = hdr->sh_entsize;
    if (hdr->sh_flags & SHF_STRINGS) flags |= SEC_STRINGS;
  }
  if (hdr->sh_flags & SHF_GROUP)
    if (!setup_group(abfd, unsigned(shindex), newsect)) return false;
  if (hdr->sh_flags & SHF_TLS) flags |= SEC_THREAD_LOCAL;
  if (hdr->sh_flags & SHF_EXCLUDE) flags |= SEC_EXCLUDE;

  if (!(flags & SEC_ALLOC) && name[0] == '.') {
    bool debug = false;
    switch (name[1]) {
    case 'd': debug = strncmp(name + 1, "debug", 5) == 0; break;
    case 'l': debug = strncmp(name + 1, "line", 4) == 0; break;
    case 's': debug = strncmp(name + 1, "stab", 4) == 0; break;
    case 'z':
      debug = strncmp(name + 1, "zdebug", 6) == 0 || strncmp(name + 1, "zuk.linkonce.wi.", 16) == 0;
      break;
    }
    if (debug) flags |= SEC_DEBUGGING;
  }
  if (strncmp(name, ".zuk.linkonce", 13) == 0 && !elf_section_data_of(newsect)->group.name)
    flags |= SEC_LINK_ONCE;

  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  if (bed->elf_backend_section_flags && !bed->elf_backend_section_flags(&flags, hdr)) return false;
  newsect->flags = flags | (newsect->flags & SEC_LINK_ONCE);

  if (hdr->sh_type == SHT_NOTE) {
    const uint8_t *view;
    oxl_size_type size;
    if (oxl_section_view(abfd, newsect, &view, &size)) {
      parse_object_notes(abfd, view, size);
    } else {
      uint8_t *contents = nullptr;
      if (!oxl_malloc_and_get_section(abfd, newsect, &contents)) return false;
      parse_object_notes(abfd, contents, hdr->sh_size);
      free(contents);
    }
  }

  if (flags & SEC_ALLOC) {
    elf_internal_phdr *phdr = elf_tdata(abfd)->program_headers;
    unsigned int phnum = elf_elfheader(abfd)->e_phnum;
    // Whether segments give load addresses is the same for every section;
    // decide it once.  A crafted file with thousands of program headers
    // keeps load addresses equal to run addresses rather than spend
    // quadratic time.
    elf_private *p = elf_private_of(abfd);
    if (!p) return false;
    if (!p->lma_decided) {
      unsigned int nload = 0;
      bool all_paddr_zero = true;
      for (unsigned int i = 0; i < phnum; i++) {
        if (phdr[i].p_paddr != 0) all_paddr_zero = false;
        if (phdr[i].p_type == PT_LOAD && phdr[i].p_memsz != 0) nload++;
      }
      p->lma_from_segments = !(all_paddr_zero && nload > 1) && phnum <= 4096;
      p->lma_decided = true;
    }
    if (p->lma_from_segments) {
      for (unsigned int i = 0; i < phnum; i++) {
        const elf_internal_phdr &ph = phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        bool in_file = hdr->sh_type == SHT_NOBITS ||
                       (hdr->sh_offset >= file_ptr(ph.p_offset) &&
                        hdr->sh_offset + file_ptr(hdr->sh_size) - file_ptr(ph.p_offset) <= file_ptr(ph.p_filesz));
        uint64_t size = ((hdr->sh_flags & SHF_TLS) && hdr->sh_type == SHT_NOBITS) ? 0 : hdr->sh_size;
        bool in_mem = !(hdr->sh_flags & SHF_ALLOC) ||
                      (hdr->sh_addr >= ph.p_vaddr &&
                       uint64_t(hdr->sh_addr) - ph.p_vaddr + size <= uint64_t(ph.p_memsz));
        if (!in_file || !in_mem) continue;
        if (!(newsect->flags & SEC_LOAD))
          newsect->lma = ph.p_paddr + hdr->sh_addr - ph.p_vaddr;
        else
          newsect->lma = oxl_vma(ph.p_paddr + hdr->sh_offset - ph.p_offset);
        if (hdr->sh_addr >= ph.p_vaddr && uint64_t(hdr->sh_addr) + hdr->sh_size <= uint64_t(ph.p_vaddr) + ph.p_memsz)
          break;
      }
    }
  }

  // Compressed debug sections: their names are switched to match the
  // requested form; the contents are handled by the compression support.
  // Only a file that asks for (de)compression has its debug sections
  // looked at here; others are not read at open.
  if ((newsect->flags & SEC_DEBUGGING) && (abfd->flags & (COMPRESS | DECOMPRESS)) &&
      ((name[1] == 'd' && name[6] == '_') || (name[1] == 'z' && strncmp(name + 1, "zdebug", 6) == 0 && name[7] == '_'))) {
    constexpr uint32_t shf_compressed = 0x800;  // the ELF compression header leads the contents
    bool compressed = (hdr->sh_flags & shf_compressed) || oxl_is_section_compressed(abfd, newsect);
    if (compressed && (abfd->flags & DECOMPRESS)) {
      if (!oxl_init_section_decompress_status(abfd, newsect)) {
        (*_oxl_error_handler)(_("%B: unable to initialize decommpress status for section %s"), abfd, name);
        return false;
      }
      if (name[1] == 'z') {
        size_t len = strlen(name);
        char *new_name = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(len)));
        if (!new_name) return false;
        new_name[0] = '.';
        memcpy(new_name + 1, name + 2, len - 1);
        oxl_rename_section(abfd, newsect, new_name);
      }
    } else if (!compressed && (abfd->flags & COMPRESS)) {
      if (!oxl_init_section_compress_status(abfd, newsect)) {
        (*_oxl_error_handler)(_("%B: unable to initialize commpress status for section %s"), abfd, name);
        return false;
      }
      if (name[1] != 'z') {
        size_t len = strlen(name);
        char *new_name = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(len + 2)));
        if (!new_name) return false;
        new_name[0] = '.';
        new_name[1] = 'z';
        memcpy(new_name + 2, name + 1, len);
        oxl_rename_section(abfd, newsect, new_name);
      }
    }
  }
  return true;
}

namespace {

bool section_from_shdr_1(oxl *abfd, unsigned int shindex, elf_load_index *ix);

bool report_unknown(oxl *abfd, const char *fmt, const char *name, uint32_t type) {
  (*_oxl_error_handler)(fmt, abfd, name, type);
  return false;
}

bool section_from_shdr_1(oxl *abfd, unsigned int shindex, elf_load_index *ix) {
  elf_file_data *t = elf_tdata(abfd);
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  unsigned int numsections = elf_numsections(abfd);
  elf_internal_shdr *hdr = elf_elfsections(abfd)[shindex];
  const char *name = oxl_elf_string_from_elf_section(abfd, elf_elfheader(abfd)->e_shstrndx, hdr->sh_name);
  if (!name) return false;

  switch (hdr->sh_type) {
  case SHT_NULL:
  case SHT_SHLIB: return true;

  case SHT_PROGBITS:
  case SHT_NOBITS:
  case SHT_HASH:
  case SHT_NOTE:
  case SHT_INIT_ARRAY:
  case SHT_FINI_ARRAY:
  case SHT_PREINIT_ARRAY:
  case SHT_ZUK_LIBLIST:
  case SHT_ZUK_HASH: return _oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex));

  case SHT_DYNAMIC: {
    if (!_oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex))) return false;
    if (hdr->sh_link >= numsections) {
      // Two processor families (not built here) use reserved link values.
      if (!((oxl_get_arch(abfd) == 6 || oxl_get_arch(abfd) == 9) &&
            (hdr->sh_link == 0xff00 || hdr->sh_link == 0xff01)))
        return false;
    } else {
      elf_internal_shdr *lhdr = elf_elfsections(abfd)[hdr->sh_link];
      if (lhdr->sh_type == SHT_NULL && hdr->sh_link == 0) return false;
      if (lhdr->sh_type != SHT_STRTAB) {
        unsigned int dynsym = t->dynsymtab_index ? t->dynsymtab_index : ix->first_dynsym;
        if (dynsym) {
          hdr->sh_link = elf_elfsections(abfd)[dynsym]->sh_link;
          if (hdr->section) elf_section_data_of(hdr->section)->this_hdr.sh_link = hdr->sh_link;
        }
      }
    }
    return true;
  }

  case SHT_SYMTAB: {
    if (t->symtab_index == shindex) return true;
    if (hdr->sh_entsize != bed->s->sizeof_sym) return false;
    if (uint64_t(hdr->sh_info) * hdr->sh_entsize > hdr->sh_size) return false;
    if (t->symtab_index != 0) oxl_assert(__FILE__, __LINE__);
    t->symtab_index = shindex;
    t->symtab_header = *hdr;
    elf_elfsections(abfd)[shindex] = hdr = &t->symtab_header;
    abfd->flags |= HAS_SYMBOLS;
    if ((hdr->sh_flags & SHF_ALLOC) && (abfd->flags & DYNAMIC) &&
        !_oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex)))
      return false;
    if (t->symtab_shndx_index != 0 && t->symtab_shndx_index < numsections &&
        elf_elfsections(abfd)[t->symtab_shndx_index]->sh_link == shindex)
      return true;
    for (unsigned int i = ix->link_first[shindex]; i; i = ix->link_next[i])
      if (elf_elfsections(abfd)[i]->sh_type == SHT_SYMTAB_SHNDX) return oxl_section_from_shdr(abfd, i);
    return true;
  }

  case SHT_DYNSYM: {
    if (t->dynsymtab_index == shindex) return true;
    if (hdr->sh_entsize != bed->s->sizeof_sym) return false;
    if (t->dynsymtab_index != 0) oxl_assert(__FILE__, __LINE__);
    t->dynsymtab_index = shindex;
    t->dynsymtab_header = *hdr;
    elf_elfsections(abfd)[shindex] = hdr = &t->dynsymtab_header;
    abfd->flags |= HAS_SYMBOLS;
    return _oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex));
  }

  case SHT_SYMTAB_SHNDX:
    if (t->symtab_shndx_index == shindex) return true;
    if (t->symtab_shndx_index != 0) oxl_assert(__FILE__, __LINE__);
    t->symtab_shndx_index = shindex;
    t->symtab_shndx_header = *hdr;
    elf_elfsections(abfd)[shindex] = &t->symtab_shndx_header;
    return true;

  case SHT_STRTAB: {
    if (hdr->section) return true;
    if (elf_elfheader(abfd)->e_shstrndx == shindex) {
      t->shstrtab_header = *hdr;
      elf_elfsections(abfd)[shindex] = &t->shstrtab_header;
      return true;
    }
    auto symtab_strtab = [&]() {
      t->strtab_index = shindex;
      t->strtab_header = *hdr;
      elf_elfsections(abfd)[shindex] = &t->strtab_header;
      return true;
    };
    auto dynsymtab_strtab = [&]() {
      t->dynstrtab_header = *hdr;
      elf_elfsections(abfd)[shindex] = &t->dynstrtab_header;
      return _oxl_elf_make_section_from_shdr(abfd, &t->dynstrtab_header, name, int(shindex));
    };
    if (t->symtab_index && elf_elfsections(abfd)[t->symtab_index]->sh_link == shindex) return symtab_strtab();
    if (t->dynsymtab_index && elf_elfsections(abfd)[t->dynsymtab_index]->sh_link == shindex)
      return dynsymtab_strtab();
    if ((!t->symtab_index || !t->dynsymtab_index) && numsections > 1) {
      for (unsigned int i = ix->link_first[shindex]; i; i = ix->link_next[i]) {
        if (i == shindex) return false;
        if (elf_elfsections(abfd)[i]->sh_link != shindex) continue;
        if (!oxl_section_from_shdr(abfd, i)) return false;
        if (t->symtab_index == i) return symtab_strtab();
        if (t->dynsymtab_index == i) return dynsymtab_strtab();
      }
    }
    return _oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex));
  }

  case SHT_REL:
  case SHT_RELA: {
    if (hdr->sh_entsize != (hdr->sh_type == SHT_REL ? bed->s->sizeof_rel : bed->s->sizeof_rela)) return false;
    if (hdr->sh_link >= numsections) {
      (*_oxl_error_handler)(_("%B: invalid link %lu for reloc section %s (index %u)"), abfd,
                            static_cast<unsigned long>(hdr->sh_link), name, shindex);
      return _oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex));
    }
    if (!(abfd->flags & (EXECUTABLE | DYNAMIC))) {
      uint32_t lt = elf_elfsections(abfd)[hdr->sh_link]->sh_type;
      if (lt != SHT_SYMTAB && lt != SHT_DYNSYM && ix->symtab_like_count == 1) hdr->sh_link = ix->only_symtab_like;
    }
    {
      uint32_t lt = elf_elfsections(abfd)[hdr->sh_link]->sh_type;
      if ((lt == SHT_SYMTAB || lt == SHT_DYNSYM) && !oxl_section_from_shdr(abfd, hdr->sh_link)) return false;
    }
    if (hdr->sh_link != t->symtab_index || hdr->sh_link == 0 || hdr->sh_info == 0 || hdr->sh_info >= numsections ||
        elf_elfsections(abfd)[hdr->sh_info]->sh_type == SHT_REL ||
        elf_elfsections(abfd)[hdr->sh_info]->sh_type == SHT_RELA)
      return _oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex));
    if (!oxl_section_from_shdr(abfd, hdr->sh_info)) return false;
    oxl_section *target_sect = oxl_section_from_elf_index(abfd, hdr->sh_info);
    if (!target_sect) return false;
    elf_section_data *esdt = elf_section_data_of(target_sect);
    elf_internal_shdr **hdr2 = hdr->sh_type == SHT_REL ? &esdt->rel.hdr : &esdt->rela.hdr;
    if (*hdr2) {
      // A second relocation section for one target: its entries are not
      // counted, or the count would outgrow the one header kept.
      oxl_assert(__FILE__, __LINE__);
      return _oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex));
    }
    *hdr2 = static_cast<elf_internal_shdr *>(oxl_alloc(abfd, sizeof(elf_internal_shdr)));
    if (!*hdr2) return false;
    **hdr2 = *hdr;
    elf_elfsections(abfd)[shindex] = *hdr2;
    target_sect->reloc_count += hdr->sh_entsize ? hdr->sh_size / hdr->sh_entsize : 0;
    target_sect->flags |= SEC_RELOC;
    target_sect->relocs = nullptr;
    target_sect->reloc_position = hdr->sh_offset;
    if (hdr->sh_type == SHT_RELA && hdr->sh_size != 0) target_sect->bits |= SEC_BIT_USE_RELA;
    abfd->flags |= HAS_RELOCS;
    return true;
  }

  case SHT_ZUK_verdef:
    t->dynverdef_index = shindex;
    t->dynverdef_header = *hdr;
    return _oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex));

  case SHT_ZUK_versym:
    if (hdr->sh_entsize != 2) return false;
    t->dynversym_index = shindex;
    t->dynversym_header = *hdr;
    return _oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex));

  case SHT_ZUK_verneed:
    t->dynverref_index = shindex;
    t->dynverref_header = *hdr;
    return _oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex));

  case SHT_GROUP: {
    if (hdr->sh_size < 8 || hdr->sh_size % 4 != 0 || hdr->sh_entsize != 4) return false;
    if (!_oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex))) return false;
    if (hdr->contents) {
      uintptr_t *words = reinterpret_cast<uintptr_t *>(hdr->contents);
      if (words[0] & GRP_COMDAT) hdr->section->flags |= SEC_LINK_ONCE;
      for (unsigned int n_elt = hdr->sh_size / 4; --n_elt != 0;) {
        elf_internal_shdr *member = group_member(hdr, n_elt);
        oxl_section *s = member != nullptr ? member->section : nullptr;
        if (s && elf_section_data_of(s)->next_in_group) {
          elf_section_data_of(hdr->section)->next_in_group = s;
          break;
        }
      }
    }
    return true;
  }

  default:
    if (hdr->sh_type == SHT_ZUK_ATTRIBUTES || hdr->sh_type == bed->obj_attrs_section_type) {
      if (!_oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex))) return false;
      _oxl_elf_parse_attributes(abfd, hdr);
      return true;
    }
    if (bed->elf_backend_section_from_shdr && bed->elf_backend_section_from_shdr(abfd, hdr, name, int(shindex)))
      return true;
    if (hdr->sh_type >= SHT_LOUSER) {
      if (!(hdr->sh_flags & SHF_ALLOC)) return _oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex));
      return report_unknown(
          abfd, _("%B: don't know how to handle allocated, application specific section `%s' [0x%8x]"), name,
          hdr->sh_type);
    }
    if (hdr->sh_type >= SHT_LOPROC && hdr->sh_type <= SHT_HIPROC)
      return report_unknown(abfd, _("%B: don't know how to handle processor specific section `%s' [0x%8x]"),
                            name, hdr->sh_type);
    if (hdr->sh_type >= SHT_LOOS && hdr->sh_type <= SHT_HIOS) {
      if (!(hdr->sh_flags & SHF_OS_NONCONFORMING))
        return _oxl_elf_make_section_from_shdr(abfd, hdr, name, int(shindex));
      return report_unknown(abfd, _("%B: don't know how to handle OS specific section `%s' [0x%8x]"), name,
                            hdr->sh_type);
    }
    return report_unknown(abfd, _("%B: don't know how to handle section `%s' [0x%8x]"), name, hdr->sh_type);
  }
}

} // namespace

bool oxl_section_from_shdr(oxl *abfd, unsigned int shindex) {
  if (shindex >= elf_numsections(abfd)) return false;
  elf_load_index *ix = load_index(abfd);
  if (!ix) return false;
  // Headers link to one another; a header met again while it is still being
  // made, or a chain of links deeper than any real file has, is damage.
  if (ix->in_progress[shindex] || ix->depth >= 64) {
    oxl_set_error(oxl_error_wrong_format);
    return false;
  }
  ix->in_progress[shindex] = 1;
  ix->depth++;
  bool ret = section_from_shdr_1(abfd, shindex, ix);
  ix->depth--;
  ix->in_progress[shindex] = 0;
  return ret;
}

bool _oxl_elf_setup_sections(oxl *abfd) {
  bool result = true;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  unsigned int numsections = elf_numsections(abfd);
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    elf_internal_shdr &this_hdr = elf_section_data_of(s)->this_hdr;
    if (!(this_hdr.sh_flags & SHF_LINK_ORDER)) continue;
    unsigned int elfsec = this_hdr.sh_link;
    if (elfsec == 0) {
      oxl_error_handler_type h = bed->link_order_error_handler ? bed->link_order_error_handler : _oxl_error_handler;
      (*h)(_("%B: warning: sh_link not set for section `%A'"), abfd, s);
      continue;
    }
    oxl_section *linksec = elfsec < numsections ? elf_elfsections(abfd)[elfsec]->section : nullptr;
    if (!linksec) {
      (*_oxl_error_handler)(_("%B: sh_link [%d] in section `%A' is incorrect"), s->owner, s, elfsec);
      result = false;
    }
    elf_section_data_of(s)->linked_to = linksec;
  }
  elf_file_data *t = elf_tdata(abfd);
  if (t->group_count != -1) {
    for (int i = 0; i < t->group_count; i++) {
      elf_internal_shdr *shdr = t->group_headers[i];
      if (!shdr || !shdr->contents) continue;
      unsigned int n_elt = shdr->sh_size / 4;
      for (unsigned int k = 1; k < n_elt; k++) {
        elf_internal_shdr *member = group_member(shdr, k);
        if (member == nullptr) continue;
        if (member->section) {
          elf_section_data_of(member->section)->sec_group = shdr->section;
        } else if (member->sh_type == SHT_REL || member->sh_type == SHT_RELA) {
          if (shdr->section) shdr->section->size -= 4;
        } else {
          const char *mname =
              oxl_elf_string_from_elf_section(abfd, elf_elfheader(abfd)->e_shstrndx, member->sh_name);
          (*_oxl_error_handler)(_("%B: unknown [%d] section `%s' in group [%s]"), abfd, int(member->sh_type),
                                mname ? mname : "", shdr->section ? shdr->section->name : "");
          result = false;
        }
      }
    }
  }
  return result;
}

// ------------------------------------------------------------ table sizes

// A symbol table must lie within the file: its claimed size sizes the
// caller's allocation.
static bool symtab_fits_file(oxl *abfd, const elf_internal_shdr &hdr) {
  file_ptr filesize = oxl_get_size(abfd);
  if (filesize <= 0 || hdr.sh_size == 0)
    return true;
  if (hdr.sh_offset >= 0 && hdr.sh_offset <= filesize &&
      file_ptr(hdr.sh_size) <= filesize - hdr.sh_offset)
    return true;
  oxl_set_error(oxl_error_file_truncated);
  return false;
}

long _oxl_elf_get_symtab_upper_bound(oxl *abfd) {
  const elf_internal_shdr &hdr = elf_tdata(abfd)->symtab_header;
  if (!symtab_fits_file(abfd, hdr))
    return -1;
  long symcount = long(hdr.sh_size / get_elf_backend_data(abfd)->s->sizeof_sym);
  return symcount > 0 ? symcount * long(sizeof(oxl_symbol *)) : long(sizeof(oxl_symbol *));
}

long _oxl_elf_get_dynamic_symtab_upper_bound(oxl *abfd) {
  if (elf_tdata(abfd)->dynsymtab_index == 0) {
    oxl_set_error(oxl_error_invalid_operation);
    return -1;
  }
  const elf_internal_shdr &hdr = elf_tdata(abfd)->dynsymtab_header;
  if (!symtab_fits_file(abfd, hdr))
    return -1;
  long symcount = long(hdr.sh_size / get_elf_backend_data(abfd)->s->sizeof_sym);
  return symcount > 0 ? symcount * long(sizeof(oxl_symbol *)) : long(sizeof(oxl_symbol *));
}

long _oxl_elf_get_reloc_upper_bound(oxl *abfd, oxl_section *asect) {
  // The count comes from section headers: relocations whose bytes are not
  // in the file are refused before anyone allocates room for them.
  const elf_section_data *d = elf_section_data_of(asect);
  file_ptr size = d ? oxl_get_size(abfd) : 0;
  uint64_t entries = 0;
  for (const elf_internal_shdr *h : {d ? d->rel.hdr : nullptr, d ? d->rela.hdr : nullptr}) {
    if (h && size > 0 && (file_ptr(h->sh_offset) > size || file_ptr(h->sh_size) > size - file_ptr(h->sh_offset))) {
      oxl_set_error(oxl_error_file_truncated);
      return -1;
    }
    if (h && h->sh_entsize) entries += h->sh_size / h->sh_entsize;
  }
  // A count the headers cannot hold is damage, not a request for room.
  if (d && size > 0 && asect->reloc_count > entries) {
    oxl_set_error(oxl_error_file_truncated);
    return -1;
  }
  return (long(asect->reloc_count) + 1) * long(sizeof(oxl_reloc_entry *));
}
