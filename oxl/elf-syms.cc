// ELF symbol tables: the ELF32 symbol conversions, raw symbol reading with
// extended section indices, symbol names, the local-symbol cache, the
// mapping between library sections or symbols and ELF indices, and the
// canonical symbol tables behind the symbol slots of the target vector.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "oxl/cursor.h"
#include "oxl/elf-syms.h"
#include "oxl/internal.h"

namespace {

constexpr unsigned int SYM_SIZE = 16;

bool data_big(const oxl *abfd) { return abfd->target->byteorder == OXL_ENDIAN_BIG; }

} // namespace

const uint8_t *_oxl_elf_file_bytes(oxl *abfd, file_ptr pos, size_t count, std::unique_ptr<uint8_t[]> &hold) {
  bool viewed;
  const uint8_t *at = _oxl_view_bytes(abfd, pos, count, &viewed);
  if (viewed) return at;
  file_ptr fsize = oxl_get_size(abfd);
  if (pos < 0 || (fsize > 0 && (pos > fsize || file_ptr(count) > fsize - pos))) {
    oxl_set_error(oxl_error_file_truncated);
    return nullptr;
  }
  hold.reset(new (std::nothrow) uint8_t[count ? count : 1]);
  if (!hold) {
    oxl_set_error(oxl_error_no_memory);
    return nullptr;
  }
  if (!_oxl_read_at(abfd, pos, hold.get(), count)) {
    if (oxl_get_error() != oxl_error_system_call) oxl_set_error(oxl_error_file_truncated);
    return nullptr;
  }
  return hold.get();
}

// ------------------------------------------------------------ conversions

bool oxl_elf32_swap_symbol_in(oxl *abfd, const void *psrc, const void *pshn, elf_internal_sym *dst) {
  oxl_cursor c(psrc, SYM_SIZE, data_big(abfd));
  dst->st_name = c.u32();
  // Addresses are 32 bits wide, so sign extension changes nothing.
  dst->st_value = c.u32();
  dst->st_size = c.u32();
  dst->st_info = c.u8();
  dst->st_other = c.u8();
  uint32_t shndx = c.u16();
  if (shndx == 0xffff) {
    if (!pshn) return false;
    oxl_cursor x(pshn, 4, data_big(abfd));
    shndx = x.u32();
  } else if (shndx >= 0xff00) {
    shndx = uint32_t(int32_t(shndx) - 0x10000);
  }
  dst->st_shndx = shndx;
  return true;
}

void oxl_elf32_swap_symbol_out(oxl *abfd, const elf_internal_sym *src, void *cdst, void *shndx) {
  uint8_t *dst = static_cast<uint8_t *>(cdst);
  const oxl_target *t = abfd->target;
  t->putx32(src->st_name, dst);
  t->putx32(src->st_value, dst + 4);
  t->putx32(src->st_size, dst + 8);
  dst[12] = src->st_info;
  dst[13] = src->st_other;
  uint32_t tmp = src->st_shndx;
  if (int32_t(tmp) >= 0 && tmp >= 0xff00) {
    if (!shndx) _oxl_abort(__FILE__, __LINE__, "oxl_elf32_swap_symbol_out");
    t->putx32(tmp, shndx);
    tmp = 0xffff;
  }
  t->putx16(tmp & 0xffff, dst + 14);
}

// ------------------------------------------------------------ raw symbols

elf_internal_sym *oxl_elf_get_elf_syms(oxl *abfd, elf_internal_shdr *symtab_hdr, size_t symcount, size_t symoffset,
                                       elf_internal_sym *intsym_buf, void *extsym_buf, uint8_t *extshndx_buf) {
  if (abfd->target->flavour != oxl_target_elf_flavour) _oxl_abort(__FILE__, __LINE__, "oxl_elf_get_elf_syms");
  if (symcount == 0) return intsym_buf;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  const size_t extsym_size = bed->s->sizeof_sym;
  if (symcount > SIZE_MAX / extsym_size || symoffset > SIZE_MAX / extsym_size) {
    oxl_set_error(oxl_error_file_too_big);
    return nullptr;
  }
  std::unique_ptr<uint8_t[]> hold_sym, hold_shndx;
  file_ptr pos = symtab_hdr->sh_offset + file_ptr(symoffset * extsym_size);
  const uint8_t *ext = _oxl_elf_file_bytes(abfd, pos, symcount * extsym_size, hold_sym);
  if (!ext) return nullptr;
  if (extsym_buf) {
    memcpy(extsym_buf, ext, symcount * extsym_size);
    ext = static_cast<const uint8_t *>(extsym_buf);
  }
  elf_file_data *t = elf_tdata(abfd);
  const uint8_t *shndx = nullptr;
  if (symtab_hdr == &t->symtab_header && t->symtab_shndx_header.sh_size != 0) {
    file_ptr spos = t->symtab_shndx_header.sh_offset + file_ptr(symoffset * 4);
    shndx = _oxl_elf_file_bytes(abfd, spos, symcount * 4, hold_shndx);
    if (!shndx) return nullptr;
    if (extshndx_buf) {
      memcpy(extshndx_buf, shndx, symcount * 4);
      shndx = extshndx_buf;
    }
  }
  bool allocated = false;
  if (!intsym_buf) {
    intsym_buf = static_cast<elf_internal_sym *>(oxl_malloc2(symcount, sizeof(elf_internal_sym)));
    if (!intsym_buf) return nullptr;
    allocated = true;
  }
  const elf_size_info *s = bed->s;
  for (size_t i = 0; i < symcount; i++) {
    if (!s->swap_symbol_in(abfd, ext + i * extsym_size, shndx ? shndx + i * 4 : nullptr, &intsym_buf[i])) {
      (*_oxl_error_handler)(_("%B symbol number %lu references nonexistent SHT_SYMTAB_SHNDX section"), abfd,
                            static_cast<unsigned long>(symoffset + i));
      if (allocated) free(intsym_buf);
      oxl_set_error(oxl_error_bad_value);
      return nullptr;
    }
  }
  return intsym_buf;
}

const char *oxl_elf_sym_name(oxl *abfd, elf_internal_shdr *symtab_hdr, const elf_internal_sym *isym,
                             oxl_section *sym_sec) {
  unsigned int iname = isym->st_name;
  unsigned int shindex = symtab_hdr->sh_link;
  if (iname == 0 && elf_st_type(isym->st_info) == STT_SECTION && isym->st_shndx < elf_numsections(abfd)) {
    iname = elf_elfsections(abfd)[isym->st_shndx]->sh_name;
    shindex = elf_elfheader(abfd)->e_shstrndx;
  }
  const char *name = oxl_elf_string_from_elf_section(abfd, shindex, iname);
  if (!name) name = "(null)";
  else if (sym_sec && *name == '\0') name = sym_sec->name;
  return name;
}

elf_internal_sym *oxl_sym_from_r_symndx(sym_cache *cache, oxl *abfd, unsigned long r_symndx) {
  unsigned int ent = r_symndx % 32;
  if (cache->abfd != abfd || cache->indx[ent] != r_symndx) {
    if (cache->abfd != abfd) {
      memset(cache->indx, -1, sizeof(cache->indx));
      cache->abfd = abfd;
    }
    elf_internal_shdr *symtab_hdr = &elf_tdata(abfd)->symtab_header;
    uint8_t esym[SYM_SIZE];
    uint8_t eshndx[4];
    if (!oxl_elf_get_elf_syms(abfd, symtab_hdr, 1, r_symndx, &cache->sym[ent], esym, eshndx)) return nullptr;
    cache->indx[ent] = r_symndx;
  }
  return &cache->sym[ent];
}

// ------------------------------------------------------------ indices

typedef bool (*section_from_oxl_section_fn)(oxl *, oxl_section *, int *);

unsigned int _oxl_elf_section_from_oxl_section(oxl *abfd, oxl_section *asect) {
  if (asect->owner && asect->owner->target->flavour == oxl_target_elf_flavour && asect->format_data &&
      elf_section_data_of(asect)->this_idx != 0)
    return unsigned(elf_section_data_of(asect)->this_idx);
  unsigned int index;
  if (oxl_is_abs_section(asect)) index = SHN_ABS;
  else if (oxl_is_com_section(asect)) index = SHN_COMMON;
  else if (oxl_is_und_section(asect)) index = SHN_UNDEF;
  else index = SHN_BAD;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  if (bed->elf_backend_section_from_oxl_section) {
    int retval = int(index);
    if (reinterpret_cast<section_from_oxl_section_fn>(bed->elf_backend_section_from_oxl_section)(abfd, asect,
                                                                                                &retval))
      return unsigned(retval);
  }
  if (index == SHN_BAD) oxl_set_error(oxl_error_nonrepresentable_section);
  return index;
}

int _oxl_elf_symbol_from_oxl_symbol(oxl *abfd, oxl_symbol **asym_ptr_ptr) {
  oxl_symbol *asym_ptr = *asym_ptr_ptr;
  long idx = long(asym_ptr->udata.i);
  uint32_t flags = asym_ptr->flags;
  if (idx == 0 && (flags & SYM_SECTION_SYM) && asym_ptr->section) {
    oxl_section *sec = asym_ptr->section;
    if (sec->owner != abfd && sec->output_section) sec = sec->output_section;
    if (sec->owner == abfd && sec->format_data) {
      int i = elf_section_data_of(sec)->this_idx;
      elf_file_data *t = elf_tdata(abfd);
      if (i >= 0 && i < t->section_symbol_count && t->section_symbols && t->section_symbols[i]) {
        idx = long(t->section_symbols[i]->udata.i);
        asym_ptr->udata.i = uint64_t(idx);
      }
    }
  }
  if (idx == 0) {
    (*_oxl_error_handler)(_("%B: symbol `%s' required but not present"), abfd, asym_ptr->name);
    oxl_set_error(oxl_error_no_symbols);
    return -1;
  }
  return int(idx);
}

// ------------------------------------------------------------ symbol tables

long oxl_elf32_slurp_symbol_table(oxl *abfd, oxl_symbol **symptrs, bool dynamic) {
  elf_file_data *t = elf_tdata(abfd);
  elf_internal_shdr *hdr;
  elf_internal_shdr *verhdr = nullptr;
  if (!dynamic) {
    hdr = &t->symtab_header;
  } else {
    hdr = &t->dynsymtab_header;
    if (t->dynversym_index != 0) verhdr = &t->dynversym_header;
    if ((t->dynverdef_index != 0 && !t->verdefs) || (t->dynverref_index != 0 && !t->verrefs)) {
      if (!_oxl_elf_slurp_version_tables(abfd, false)) return -1;
    }
  }
  const elf_back_end_data *ebd = get_elf_backend_data(abfd);
  size_t symcount = hdr->sh_size / SYM_SIZE;
  elf_symbol *symbase = nullptr;
  elf_internal_sym *isymbuf = nullptr;
  size_t made = 0;
  if (symcount > 0) {
    isymbuf = oxl_elf_get_elf_syms(abfd, hdr, symcount, 0, nullptr, nullptr, nullptr);
    if (!isymbuf) return -1;
    // Not cleared as a whole: the loop below sets every member of the
    // records it makes, and the one past them is cleared alone.
    symbase = static_cast<elf_symbol *>(oxl_alloc2(abfd, oxl_size_type(symcount), sizeof(elf_symbol)));
    if (!symbase) {
      free(isymbuf);
      return -1;
    }
    // Version entries, one 16-bit index per symbol.
    const uint8_t *xver = nullptr;
    std::unique_ptr<uint8_t[]> hold_ver;
    if (verhdr) {
      if (verhdr->sh_size / 2 != symcount) {
        (*_oxl_error_handler)(_("%s: version count (%ld) does not match symbol count (%ld)"), abfd->filename,
                              long(verhdr->sh_size / 2), long(symcount));
      } else {
        xver = _oxl_elf_file_bytes(abfd, verhdr->sh_offset, verhdr->sh_size, hold_ver);
        if (!xver) {
          free(isymbuf);
          return -1;
        }
      }
    }
    const bool exec = (abfd->flags & (EXECUTABLE | DYNAMIC)) != 0;
    const bool big = data_big(abfd);
    auto processing = reinterpret_cast<elf_symbol_processing_fn>(ebd->elf_backend_symbol_processing);
    elf_symbol *sym = symbase;
    memset(static_cast<void *>(&symbase[symcount - 1]), 0, sizeof(elf_symbol));
    for (size_t i = 1; i < symcount; i++, sym++) {
      const elf_internal_sym *isym = &isymbuf[i];
      sym->internal_elf_sym = *isym;
      sym->tc_data = nullptr;
      sym->version = 0;
      sym->symbol.udata.i = 0;
      sym->symbol.owner = abfd;
      sym->symbol.name = oxl_elf_sym_name(abfd, hdr, isym, nullptr);
      sym->symbol.value = isym->st_value;
      uint32_t shndx = isym->st_shndx;
      if (shndx == SHN_UNDEF) {
        sym->symbol.section = oxl_und_section;
      } else if (shndx == SHN_ABS) {
        sym->symbol.section = oxl_abs_section;
      } else if (shndx == SHN_COMMON) {
        sym->symbol.section = oxl_com_section;
        sym->symbol.value = isym->st_size;
      } else {
        sym->symbol.section = oxl_section_from_elf_index(abfd, shndx);
        if (!sym->symbol.section) sym->symbol.section = oxl_abs_section;
      }
      if (exec) sym->symbol.value -= sym->symbol.section->vma;
      uint32_t flags = 0;
      switch (elf_st_bind(isym->st_info)) {
      case STB_LOCAL: flags |= SYM_LOCAL; break;
      case STB_GLOBAL:
        if (shndx != SHN_UNDEF && shndx != SHN_COMMON) flags |= SYM_GLOBAL;
        break;
      case STB_WEAK: flags |= SYM_WEAK; break;
      case STB_ZUK_UNIQUE: flags |= SYM_UNIQUE; break;
      default: break;
      }
      switch (elf_st_type(isym->st_info)) {
      case STT_OBJECT:
      case STT_COMMON: flags |= SYM_OBJECT; break;
      case STT_FUNC: flags |= SYM_FUNCTION; break;
      case STT_SECTION: flags |= SYM_SECTION_SYM | SYM_DEBUGGING; break;
      case STT_FILE: flags |= SYM_FILE | SYM_DEBUGGING; break;
      case STT_TLS: flags |= SYM_THREAD_LOCAL; break;
      case STT_RELC: flags |= SYM_RELC; break;
      case STT_SRELC: flags |= SYM_SRELC; break;
      case STT_ZUK_IFUNC: flags |= SYM_INDIRECT_FUNCTION; break;
      default: break;
      }
      if (dynamic) flags |= SYM_DYNAMIC;
      sym->symbol.flags = flags;
      if (xver) {
        const uint8_t *v = xver + i * 2;
        sym->version = big ? uint16_t(v[0] << 8 | v[1]) : uint16_t(v[1] << 8 | v[0]);
      }
      if (processing) processing(abfd, &sym->symbol);
      made++;
    }
  }
  if (ebd->elf_backend_symbol_table_processing && symbase)
    reinterpret_cast<elf_symbol_table_processing_fn>(ebd->elf_backend_symbol_table_processing)(abfd, symbase,
                                                                                              unsigned(made));
  if (symptrs) {
    for (size_t i = 0; i < made; i++) *symptrs++ = &symbase[i].symbol;
    *symptrs = nullptr;
  }
  free(isymbuf);
  return long(made);
}

long _oxl_elf_canonicalize_symtab(oxl *abfd, oxl_symbol **allocation) {
  long symcount = get_elf_backend_data(abfd)->s->slurp_symbol_table(abfd, allocation, false);
  if (symcount >= 0) abfd->symbol_count = unsigned(symcount);
  return symcount;
}

long _oxl_elf_canonicalize_dynamic_symtab(oxl *abfd, oxl_symbol **allocation) {
  if (elf_tdata(abfd)->dynsymtab_index == 0) {
    oxl_set_error(oxl_error_invalid_operation);
    return -1;
  }
  long symcount = get_elf_backend_data(abfd)->s->slurp_symbol_table(abfd, allocation, true);
  if (symcount >= 0) abfd->dynamic_symbol_count = unsigned(symcount);
  return symcount;
}

void _oxl_elf_get_symbol_info(oxl *, oxl_symbol *symbol, oxl_syminfo *ret) { oxl_symbol_info(symbol, ret); }

void *_oxl_elf_get_lineno(oxl *, oxl_symbol *) { _oxl_abort(__FILE__, __LINE__, "_oxl_elf_get_lineno"); }

unsigned long oxl_elf_hash(const char *namearg) {
  const unsigned char *name = reinterpret_cast<const unsigned char *>(namearg);
  uint32_t h = 0;
  unsigned char ch;
  while ((ch = *name++) != '\0') {
    h = (h << 4) + ch;
    uint32_t g = h & 0xf0000000u;
    if (g != 0) {
      h ^= g >> 24;
      h ^= g;
    }
  }
  return h;
}

unsigned long oxl_elf_zuk_hash(const char *namearg) {
  const unsigned char *name = reinterpret_cast<const unsigned char *>(namearg);
  uint32_t h = 5381;
  unsigned char ch;
  while ((ch = *name++) != '\0') h = h * 33 + ch;
  return h;
}
