// The ARM symbol conventions: Thumb function symbols (an odd STT_FUNC value
// in the file), the 16-bit data type, mapping symbols and the per-section
// maps built from them, and the ARM address-to-line query.
#include <cstdlib>
#include <cstring>

#include "oxl/dwarf2.h"
#include "oxl/elf-syms.h"
#include "oxl/internal.h"

bool elf32_arm_swap_symbol_in(oxl *abfd, const void *psrc, const void *pshn, elf_internal_sym *dst) {
  if (!oxl_elf32_swap_symbol_in(abfd, psrc, pshn, dst)) return false;
  if (elf_st_type(dst->st_info) == STT_FUNC && (dst->st_value & 1)) {
    dst->st_info = elf_st_info(elf_st_bind(dst->st_info), STT_ARM_TFUNC);
    dst->st_value &= ~oxl_vma(1);
  }
  return true;
}

void elf32_arm_swap_symbol_out(oxl *abfd, const elf_internal_sym *src, void *cdst, void *shndx) {
  if (elf_st_type(src->st_info) == STT_ARM_TFUNC) {
    elf_internal_sym newsym = *src;
    newsym.st_info = elf_st_info(elf_st_bind(src->st_info), STT_FUNC);
    if (newsym.st_shndx != SHN_UNDEF) newsym.st_value |= 1;
    oxl_elf32_swap_symbol_out(abfd, &newsym, cdst, shndx);
    return;
  }
  oxl_elf32_swap_symbol_out(abfd, src, cdst, shndx);
}

void elf32_arm_symbol_processing(oxl *, oxl_symbol *sym) {
  elf_symbol *elfsym = reinterpret_cast<elf_symbol *>(sym);
  if (elf_st_type(elfsym->internal_elf_sym.st_info) == STT_ARM_TFUNC) sym->flags |= SYM_FUNCTION;
}

int elf32_arm_get_symbol_type(const elf_internal_sym *elf_sym, int type) {
  switch (elf_st_type(elf_sym->st_info)) {
  case STT_ARM_TFUNC: return int(STT_ARM_TFUNC);
  case STT_ARM_16BIT:
    if (type != int(STT_OBJECT) && type != int(STT_TLS)) return int(STT_ARM_16BIT);
    return type;
  default: return type;
  }
}

bool elf32_arm_is_function_type(unsigned int type) { return type == STT_FUNC || type == STT_ARM_TFUNC; }

// ------------------------------------------------------------ mapping symbols

// The maps live in the owning file's pool (grown by doubling into a new
// block), so closing the file frees them.
void elf32_arm_section_map_add(oxl_section *sec, char type, oxl_vma vma) {
  arm_elf_section_data *d = get_arm_elf_section_data(sec);
  if (!d) return;
  if (!d->map_entries) {
    d->map_entries = static_cast<arm_map_entry *>(oxl_alloc(sec->owner, sizeof(arm_map_entry)));
    d->map_capacity = 1;
    d->map_count = 0;
    if (!d->map_entries) {
      d->map_capacity = 0;
      return;
    }
  }
  unsigned int newidx = d->map_count++;
  if (d->map_count > d->map_capacity) {
    d->map_capacity *= 2;
    arm_map_entry *grown =
        static_cast<arm_map_entry *>(oxl_alloc2(sec->owner, d->map_capacity, sizeof(arm_map_entry)));
    if (grown) memcpy(grown, d->map_entries, newidx * sizeof(arm_map_entry));
    d->map_entries = grown;
    if (!grown) {
      d->map_count = 0;
      d->map_capacity = 0;
      return;
    }
  }
  d->map_entries[newidx].address = vma;
  d->map_entries[newidx].kind = type;
}

void oxl_elf32_arm_init_maps(oxl *abfd) {
  if (abfd->target->flavour != oxl_target_elf_flavour || !abfd->format_data) return;
  if (elf_tdata(abfd)->target_id != ARM_ELF_DATA || (abfd->flags & DYNAMIC)) return;
  elf_internal_shdr *hdr = &elf_tdata(abfd)->symtab_header;
  size_t localsyms = hdr->sh_info;
  if (hdr->sh_size / 16 < localsyms) localsyms = hdr->sh_size / 16;
  elf_internal_sym *isymbuf = oxl_elf_get_elf_syms(abfd, hdr, localsyms, 0, nullptr, nullptr, nullptr);
  if (!isymbuf) return;
  for (size_t i = 0; i < localsyms; i++) {
    elf_internal_sym *isym = &isymbuf[i];
    oxl_section *sec = oxl_section_from_elf_index(abfd, isym->st_shndx);
    if (!sec || elf_st_bind(isym->st_info) != STB_LOCAL) continue;
    const char *name = oxl_elf_string_from_elf_section(abfd, hdr->sh_link, isym->st_name);
    if (oxl_is_arm_special_symbol_name(name, OXL_ARM_SPECIAL_SYM_TYPE_MAP))
      elf32_arm_section_map_add(sec, name[1], isym->st_value);
  }
  free(isymbuf);
}

int elf32_arm_compare_mapping(const void *a, const void *b) {
  const arm_map_entry *x = static_cast<const arm_map_entry *>(a);
  const arm_map_entry *y = static_cast<const arm_map_entry *>(b);
  if (x->address < y->address) return -1;
  if (x->address > y->address) return 1;
  return int(static_cast<unsigned char>(x->kind)) - int(static_cast<unsigned char>(y->kind));
}

// ------------------------------------------------------------ line lookup

bool arm_elf_find_function(oxl *, oxl_section *section, oxl_symbol **symbols, oxl_vma offset,
                           const char **filename_ptr, const char **functionname_ptr) {
  const char *filename = nullptr;
  oxl_symbol *func = nullptr;
  oxl_vma low_func = 0;
  for (oxl_symbol **p = symbols; *p; p++) {
    elf_symbol *q = reinterpret_cast<elf_symbol *>(*p);
    switch (elf_st_type(q->internal_elf_sym.st_info)) {
    case STT_FILE: filename = q->symbol.name; break;
    case STT_FUNC:
    case STT_ARM_TFUNC:
    case STT_NOTYPE:
      if ((q->symbol.flags & SYM_LOCAL) &&
          oxl_is_arm_special_symbol_name(q->symbol.name, OXL_ARM_SPECIAL_SYM_TYPE_ANY))
        continue;
      if (q->symbol.section == section && q->symbol.value >= low_func && q->symbol.value <= offset) {
        func = &q->symbol;
        low_func = q->symbol.value;
      }
      break;
    default: break;
    }
  }
  if (!func) return false;
  if (filename_ptr) *filename_ptr = filename;
  if (functionname_ptr) *functionname_ptr = func->name;
  return true;
}

namespace {
void **dwarf2_slot(oxl *abfd) { return &elf_tdata(abfd)->dwarf2_line_info; }
} // namespace

bool elf32_arm_find_nearest_line(oxl *abfd, oxl_section *section, oxl_symbol **symbols, oxl_vma offset,
                                 const char **filename_ptr, const char **functionname_ptr, unsigned int *line_ptr) {
  if (_oxl_dwarf2_find_nearest_line(abfd, section, symbols, offset, filename_ptr, functionname_ptr, line_ptr, 0,
                                    dwarf2_slot(abfd))) {
    if (!*functionname_ptr && symbols)
      arm_elf_find_function(abfd, section, symbols, offset, *filename_ptr ? nullptr : filename_ptr,
                            functionname_ptr);
    return true;
  }
  bool found = false;
  if (!_oxl_stab_section_find_nearest_line(abfd, symbols, section, offset, &found, filename_ptr, functionname_ptr,
                                           line_ptr, &elf_tdata(abfd)->stab_line_info))
    return false;
  if (found && (*functionname_ptr || *line_ptr)) return true;
  if (!symbols) return false;
  if (!arm_elf_find_function(abfd, section, symbols, offset, filename_ptr, functionname_ptr)) return false;
  *line_ptr = 0;
  return true;
}

bool elf32_arm_find_inliner_info(oxl *abfd, const char **filename_ptr, const char **functionname_ptr,
                                 unsigned int *line_ptr) {
  return _oxl_dwarf2_find_inliner_info(abfd, filename_ptr, functionname_ptr, line_ptr, dwarf2_slot(abfd));
}
