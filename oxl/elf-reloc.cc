// ELF relocation tables: reading a section's REL and RELA entries into
// canonical relocations, the relocation slots of the target vector, and the
// small generic relocation helpers of the ELF code.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "oxl/elf-syms.h"
#include "oxl/internal.h"

namespace {

// The bytes one entry takes when it is read: an odd entry size is only
// reported, and entries are never read past the bytes of the section.
size_t entry_step(oxl *abfd, const elf_internal_shdr *hdr) {
  const elf_size_info *s = get_elf_backend_data(abfd)->s;
  size_t step = hdr->sh_entsize == s->sizeof_rela ? s->sizeof_rela : s->sizeof_rel;
  return hdr->sh_entsize > step ? hdr->sh_entsize : step;
}

// The entries of a relocation section that can be read.
size_t readable_entries(oxl *abfd, const elf_internal_shdr *hdr) {
  return hdr && hdr->sh_entsize ? hdr->sh_size / entry_step(abfd, hdr) : 0;
}

bool read_reloc_section(oxl *abfd, oxl_section *asect, elf_internal_shdr *rel_hdr, size_t reloc_count,
                        oxl_reloc_entry *relents, oxl_symbol **symbols, bool dynamic) {
  const elf_back_end_data *ebd = get_elf_backend_data(abfd);
  std::unique_ptr<uint8_t[]> hold;
  const uint8_t *allocated = _oxl_elf_file_bytes(abfd, rel_hdr->sh_offset, rel_hdr->sh_size, hold);
  if (!allocated) return false;
  size_t entsize = rel_hdr->sh_entsize;
  if (entsize != ebd->s->sizeof_rel && entsize != ebd->s->sizeof_rela) oxl_assert(__FILE__, __LINE__);
  bool rela = entsize == ebd->s->sizeof_rela;
  size_t step = entry_step(abfd, rel_hdr);
  size_t symcount = dynamic ? abfd->dynamic_symbol_count : abfd->symbol_count;
  auto to_howto_rela = reinterpret_cast<elf_info_to_howto_fn>(ebd->elf_info_to_howto);
  auto to_howto_rel = reinterpret_cast<elf_info_to_howto_fn>(ebd->elf_info_to_howto_rel);
  const uint8_t *p = allocated;
  for (size_t i = 0; i < reloc_count; i++, p += step) {
    oxl_reloc_entry *relent = &relents[i];
    elf_internal_rela rela_in;
    if (rela) ebd->s->swap_reloca_in(abfd, p, &rela_in);
    else ebd->s->swap_reloc_in(abfd, p, &rela_in);
    if ((abfd->flags & (EXECUTABLE | DYNAMIC)) == 0 || dynamic) relent->address = rela_in.r_offset;
    else relent->address = rela_in.r_offset - asect->vma;
    unsigned long symndx = rela_in.r_info >> 8;
    if (symndx == 0) {
      relent->sym_ptr_ptr = oxl_abs_section->symbol_slot;
    } else if (symndx > symcount || !symbols) {
      (*_oxl_error_handler)(_("%s(%s): relocation %d has invalid symbol index %ld"), abfd->filename, asect->name,
                            int(i), long(symndx));
      relent->sym_ptr_ptr = oxl_abs_section->symbol_slot;
    } else {
      relent->sym_ptr_ptr = symbols + symndx - 1;
    }
    relent->addend = rela_in.r_addend;
    relent->howto = nullptr;
    if ((entsize == ebd->s->sizeof_rela && to_howto_rela) || !to_howto_rel) {
      if (to_howto_rela) to_howto_rela(abfd, relent, &rela_in);
    } else {
      to_howto_rel(abfd, relent, &rela_in);
    }
  }
  return true;
}

size_t entries_of(const elf_internal_shdr *hdr) { return hdr && hdr->sh_entsize ? hdr->sh_size / hdr->sh_entsize : 0; }

} // namespace

bool oxl_elf32_slurp_reloc_table(oxl *abfd, oxl_section *asect, oxl_symbol **symbols, bool dynamic) {
  if (asect->relocs) return true;
  elf_internal_shdr *rel_hdr, *rel_hdr2;
  size_t reloc_count, reloc_count2;
  elf_section_data *d = elf_section_data_of(asect);
  if (!dynamic) {
    if (!(asect->flags & SEC_RELOC) || asect->reloc_count == 0) return true;
    rel_hdr = d->rel.hdr;
    reloc_count = entries_of(rel_hdr);
    rel_hdr2 = d->rela.hdr;
    reloc_count2 = entries_of(rel_hdr2);
    if (asect->reloc_count != reloc_count + reloc_count2) oxl_assert(__FILE__, __LINE__);
    if (!((rel_hdr && asect->reloc_position == rel_hdr->sh_offset) ||
          (rel_hdr2 && asect->reloc_position == rel_hdr2->sh_offset)))
      oxl_assert(__FILE__, __LINE__);
    // Only what the headers really hold is read; the count follows, so no
    // caller walks past the entries made.
    // Never more than the count callers sized their arrays by.
    reloc_count = std::min<size_t>(readable_entries(abfd, rel_hdr), asect->reloc_count);
    reloc_count2 = std::min<size_t>(readable_entries(abfd, rel_hdr2), asect->reloc_count - reloc_count);
    asect->reloc_count = unsigned(reloc_count + reloc_count2);
  } else {
    if (asect->size == 0) return true;
    rel_hdr = &d->this_hdr;
    reloc_count = readable_entries(abfd, rel_hdr);
    rel_hdr2 = nullptr;
    reloc_count2 = 0;
  }
  size_t total = reloc_count + reloc_count2;
  if (total == 0) return true;
  oxl_reloc_entry *relents =
      static_cast<oxl_reloc_entry *>(oxl_zalloc2(abfd, oxl_size_type(total), sizeof(oxl_reloc_entry)));
  if (!relents) return false;
  if (rel_hdr && !read_reloc_section(abfd, asect, rel_hdr, reloc_count, relents, symbols, dynamic)) return false;
  if (rel_hdr2 &&
      !read_reloc_section(abfd, asect, rel_hdr2, reloc_count2, relents + reloc_count, symbols, dynamic))
    return false;
  asect->relocs = relents;
  return true;
}

long _oxl_elf_canonicalize_reloc(oxl *abfd, oxl_section *section, oxl_reloc_entry **relptr, oxl_symbol **symbols) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  if (!bed->s->slurp_reloc_table(abfd, section, symbols, false)) return -1;
  oxl_reloc_entry *tblptr = section->relocs;
  unsigned int count = tblptr ? section->reloc_count : 0;
  for (unsigned int i = 0; i < count; i++) *relptr++ = tblptr++;
  *relptr = nullptr;
  return long(count);
}

long _oxl_elf_get_dynamic_reloc_upper_bound(oxl *abfd) {
  if (elf_tdata(abfd)->dynsymtab_index == 0) {
    oxl_set_error(oxl_error_invalid_operation);
    return -1;
  }
  long ret = sizeof(oxl_reloc_entry *);
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    elf_internal_shdr *h = &elf_section_data_of(s)->this_hdr;
    if (h->sh_link == elf_tdata(abfd)->dynsymtab_index && (h->sh_type == SHT_REL || h->sh_type == SHT_RELA))
      ret += long(entries_of(h)) * long(sizeof(oxl_reloc_entry *));
  }
  return ret;
}

long _oxl_elf_canonicalize_dynamic_reloc(oxl *abfd, oxl_reloc_entry **storage, oxl_symbol **syms) {
  if (elf_tdata(abfd)->dynsymtab_index == 0) {
    oxl_set_error(oxl_error_invalid_operation);
    return -1;
  }
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  long ret = 0;
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    elf_internal_shdr *h = &elf_section_data_of(s)->this_hdr;
    if (h->sh_link == elf_tdata(abfd)->dynsymtab_index && (h->sh_type == SHT_REL || h->sh_type == SHT_RELA)) {
      if (!bed->s->slurp_reloc_table(abfd, s, syms, true)) return -1;
      size_t count = readable_entries(abfd, h);
      oxl_reloc_entry *p = s->relocs;
      for (size_t i = 0; p && i < count; i++) *storage++ = p++;
      if (p) ret += long(count);
    }
  }
  *storage = nullptr;
  return ret;
}

oxl_reloc_status_type oxl_elf_generic_reloc(oxl *, oxl_reloc_entry *reloc_entry, oxl_symbol *symbol, void *,
                                            oxl_section *input_section, oxl *output_oxl, char **) {
  if (output_oxl && !(symbol->flags & SYM_SECTION_SYM) &&
      (!reloc_entry->howto->partial_inplace || reloc_entry->addend == 0)) {
    reloc_entry->address += input_section->output_offset;
    return oxl_reloc_ok;
  }
  return oxl_reloc_continue;
}

oxl_reloc_status_type _oxl_elf_rel_vtable_reloc_fn(oxl *, oxl_reloc_entry *, oxl_symbol *, void *, oxl_section *,
                                                   oxl *, char **) {
  return oxl_reloc_ok;
}

int _oxl_elf_reloc_type_class(const elf_internal_rela *) { return 0; }

elf_internal_shdr *_oxl_elf_single_rel_hdr(oxl_section *sec) {
  elf_section_data *d = elf_section_data_of(sec);
  if (d->rel.hdr) {
    if (d->rela.hdr) oxl_assert(__FILE__, __LINE__);
    return d->rel.hdr;
  }
  return d->rela.hdr;
}

long oxl_get_dynamic_reloc_upper_bound(oxl *abfd) { return abfd->target->get_dynamic_reloc_upper_bound(abfd); }
long oxl_canonicalize_dynamic_reloc(oxl *abfd, oxl_reloc_entry **storage, oxl_symbol **syms) {
  return abfd->target->canonicalize_dynamic_reloc(abfd, storage, syms);
}
const reloc_howto *oxl_reloc_name_lookup(oxl *abfd, const char *name) {
  return abfd->target->reloc_name_lookup(abfd, name);
}

// ------------------------------------------------------------ writing

bool _oxl_elf_validate_reloc(oxl *abfd, oxl_reloc_entry *areloc) {
  oxl_symbol *sym = *areloc->sym_ptr_ptr;
  if (sym->owner && sym->owner->target == abfd->target) return true;
  const reloc_howto *old = areloc->howto;
  const reloc_howto *howto = nullptr;
  int code = OXL_RELOC_UNUSED;
  if (old) {
    if (old->pc_relative) {
      switch (old->bitsize) {
      case 8: code = OXL_RELOC_8_PCREL; break;
      case 12: code = OXL_RELOC_12_PCREL; break;
      case 16: code = OXL_RELOC_16_PCREL; break;
      case 24: code = OXL_RELOC_24_PCREL; break;
      case 32: code = OXL_RELOC_32_PCREL; break;
      case 64: code = OXL_RELOC_64_PCREL; break;
      default: break;
      }
    } else {
      switch (old->bitsize) {
      case 8: code = OXL_RELOC_8; break;
      case 14: code = OXL_RELOC_14; break;
      case 16: code = OXL_RELOC_16; break;
      case 26: code = OXL_RELOC_26; break;
      case 32: code = OXL_RELOC_32; break;
      case 64: code = OXL_RELOC_64; break;
      default: break;
      }
    }
    if (code != OXL_RELOC_UNUSED) howto = oxl_reloc_type_lookup(abfd, code);
  }
  if (!howto) {
    (*_oxl_error_handler)(_("%B: unsupported relocation type %s"), abfd, old && old->name ? old->name : "");
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  if (old->pc_relative && howto->pcrel_offset != old->pcrel_offset) {
    if (howto->pcrel_offset) areloc->addend += areloc->address;
    else areloc->addend -= areloc->address;
  }
  areloc->howto = howto;
  return true;
}

void oxl_elf32_write_relocs(oxl *abfd, oxl_section *sec, void *data) {
  bool *failedp = static_cast<bool *>(data);
  if (*failedp) return;
  if (!(sec->flags & SEC_RELOC) || sec->reloc_count == 0 || !sec->output_relocs) return;
  elf_section_data *d = elf_section_data_of(sec);
  elf_internal_shdr *rela_hdr = d->rela.hdr ? d->rela.hdr : d->rel.hdr;
  if (!rela_hdr) {
    *failedp = true;
    return;
  }
  const elf_size_info *s = get_elf_backend_data(abfd)->s;
  bool use_rela;
  if (rela_hdr->sh_type == SHT_RELA) use_rela = true;
  else if (rela_hdr->sh_type == SHT_REL) use_rela = false;
  else _oxl_abort(__FILE__, __LINE__, "oxl_elf32_write_relocs");
  size_t extsize = use_rela ? s->sizeof_rela : s->sizeof_rel;
  if (sec->reloc_count > UINT32_MAX / extsize) {
    oxl_set_error(oxl_error_file_too_big);
    *failedp = true;
    return;
  }
  rela_hdr->sh_size = uint32_t(extsize * sec->reloc_count);
  rela_hdr->contents = static_cast<uint8_t *>(oxl_alloc(abfd, rela_hdr->sh_size));
  if (!rela_hdr->contents) {
    *failedp = true;
    return;
  }
  oxl_vma addr_offset = (abfd->flags & (EXECUTABLE | DYNAMIC)) ? sec->vma : 0;
  oxl_symbol *last_sym = nullptr;
  int last_sym_idx = 0;
  uint8_t *dst = rela_hdr->contents;
  for (unsigned int idx = 0; idx < sec->reloc_count; idx++, dst += extsize) {
    oxl_reloc_entry *ptr = sec->output_relocs[idx];
    oxl_symbol *sym = *ptr->sym_ptr_ptr;
    int n;
    if (sym == last_sym) n = last_sym_idx;
    else if (oxl_is_abs_section(sym->section) && sym->value == 0) n = 0;
    else {
      n = _oxl_elf_symbol_from_oxl_symbol(abfd, ptr->sym_ptr_ptr);
      if (n < 0) {
        *failedp = true;
        return;
      }
    }
    last_sym = sym;
    last_sym_idx = n;
    if (sym->owner && sym->owner->target != abfd->target && !_oxl_elf_validate_reloc(abfd, ptr)) {
      *failedp = true;
      return;
    }
    if (!ptr->howto) {
      oxl_set_error(oxl_error_bad_value);
      *failedp = true;
      return;
    }
    elf_internal_rela rel;
    rel.r_offset = ptr->address + addr_offset;
    rel.r_info = (uint32_t(n) << 8) + (ptr->howto->type & 0xff);
    rel.r_addend = int32_t(ptr->addend);
    if (use_rela) s->swap_reloca_out(abfd, &rel, dst);
    else s->swap_reloc_out(abfd, &rel, dst);
  }
}
