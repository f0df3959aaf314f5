// The last steps of a dynamic ELF link: the dynamic relocations sorted
// with the relative ones first, the ".dynamic" values that sizing left at 0
// filled from the final layout, the text-relocation warning, and the
// linker-made dynamic sections written.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxl/elf-eh-frame.h"
#include "oxl/elf-syms.h"
#include "oxl/elflink.h"
#include "oxl/internal.h"
#include "oxl/stabs.h"

namespace {

oxl_size_type indirect_size_sum(oxl_section *o) {
  oxl_size_type sum = 0;
  for (oxl_link_order *lo = o->link_orders_head; lo; lo = lo->next)
    if (lo->type == oxl_indirect_link_order) sum += lo->u.indirect.section->size;
  return sum;
}

} // namespace

size_t elf_sort_dynamic_relocs(oxl *abfd, oxl_link_info *info, oxl_section **psec) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  oxl_section *rela_dyn = oxl_get_section_by_name(abfd, ".rela.dyn");
  oxl_section *rel_dyn = oxl_get_section_by_name(abfd, ".rel.dyn");
  const size_t rela_size = bed->s->sizeof_rela, rel_size = bed->s->sizeof_rel;
  oxl_section *dynamic_relocs;
  bool use_rela;
  if (rela_dyn && rela_dyn->size > 0 && rel_dyn && rel_dyn->size > 0) {
    bool use_rela_initialised = false;
    use_rela = true;
    for (oxl_section *o : {rela_dyn, rel_dyn})
      for (oxl_link_order *lo = o->link_orders_head; lo; lo = lo->next) {
        if (lo->type != oxl_indirect_link_order) continue;
        oxl_size_type size = lo->u.indirect.section->size;
        bool by_rela = size % rela_size == 0, by_rel = size % rel_size == 0;
        if (by_rela && by_rel) continue;
        if (!by_rela && !by_rel) {
          (*_oxl_error_handler)(_("%B: Unable to sort relocs - they are of an unknown size"), abfd);
          oxl_set_error(oxl_error_invalid_operation);
          return 0;
        }
        if (use_rela_initialised && use_rela != by_rela) {
          (*_oxl_error_handler)(_("%B: Unable to sort relocs - they are in more than one size"), abfd);
          oxl_set_error(oxl_error_invalid_operation);
          return 0;
        }
        use_rela = by_rela;
        use_rela_initialised = true;
      }
  } else if (rela_dyn && rela_dyn->size > 0) {
    use_rela = true;
  } else if (rel_dyn && rel_dyn->size > 0) {
    use_rela = false;
  } else {
    return 0;
  }
  dynamic_relocs = use_rela ? rela_dyn : rel_dyn;
  const size_t ext_size = use_rela ? rela_size : rel_size;
  void (*swap_in)(oxl *, const uint8_t *, elf_internal_rela *) = use_rela ? bed->s->swap_reloca_in : bed->s->swap_reloc_in;
  void (*swap_out)(oxl *, const elf_internal_rela *, uint8_t *) =
      use_rela ? bed->s->swap_reloca_out : bed->s->swap_reloc_out;
  if (indirect_size_sum(dynamic_relocs) != dynamic_relocs->size) return 0;
  size_t count = dynamic_relocs->size / ext_size;
  if (count == 0) return 0;
  unsigned int per = bed->s->int_rels_per_ext_rel ? bed->s->int_rels_per_ext_rel : 1;
  std::vector<elf_link_sort_rela> sort;
  try {
    sort.assign(count, elf_link_sort_rela{});
  } catch (const std::bad_alloc &) {
    info->callbacks->warning(info, _("Not enough memory to sort relocations"), nullptr, abfd, nullptr, 0);
    return 0;
  }
  const oxl_vma r_sym_mask = ~oxl_vma(0xff);
  auto type_class = bed->elf_backend_reloc_type_class ? bed->elf_backend_reloc_type_class : _oxl_elf_reloc_type_class;
  for (oxl_link_order *lo = dynamic_relocs->link_orders_head; lo; lo = lo->next) {
    if (lo->type != oxl_indirect_link_order) continue;
    oxl_section *o = lo->u.indirect.section;
    if (o->size && !o->contents) return 0;
    size_t first = size_t(o->output_offset / ext_size);
    for (size_t at = 0; at + ext_size <= o->size && first < count; at += ext_size, first++) {
      elf_link_sort_rela *s = &sort[first];
      swap_in(abfd, o->contents + at, s->rela);
      for (unsigned int i = 1; i < per && i < 3; i++) s->rela[i] = s->rela[0];
      s->type = type_class(s->rela);
      s->sym_mask = r_sym_mask;
    }
  }
  qsort(sort.data(), count, sizeof(elf_link_sort_rela), elf_link_sort_cmp1);
  size_t ret = 0;
  while (ret < count && sort[ret].type == 1) ret++;
  for (size_t i = ret; i < count;) {
    size_t j = i;
    uint32_t key = sort[i].rela[0].r_info & uint32_t(r_sym_mask);
    oxl_vma offset = sort[i].rela[0].r_offset;
    while (j < count && (sort[j].rela[0].r_info & uint32_t(r_sym_mask)) == key) sort[j++].sym_mask = offset;
    i = j;
  }
  qsort(sort.data() + ret, count - ret, sizeof(elf_link_sort_rela), elf_link_sort_cmp2);
  for (oxl_link_order *lo = dynamic_relocs->link_orders_head; lo; lo = lo->next) {
    if (lo->type != oxl_indirect_link_order) continue;
    oxl_section *o = lo->u.indirect.section;
    size_t first = size_t(o->output_offset / ext_size);
    for (size_t at = 0; at + ext_size <= o->size && first < count; at += ext_size, first++)
      swap_out(abfd, sort[first].rela, o->contents + at);
  }
  *psec = dynamic_relocs;
  return ret;
}

bool oxl_elf_finish_dynamic_entries(oxl *abfd, oxl_link_info *info, oxl_section *reldyn, size_t relativecount) {
  elf_link_hash_table *htab = elf_hash_table(info);
  oxl *dynobj = htab->dynamic_owner;
  oxl_section *o = dynobj ? oxl_get_section_by_name(dynobj, ".dynamic") : nullptr;
  OXL_ASSERT(o != nullptr);
  if (!o || !o->contents) return o != nullptr;
  const elf_back_end_data *bed = get_elf_backend_data(dynobj);
  const size_t dynsize = bed->s->sizeof_dyn;
  uint8_t *dyncon = o->contents, *dynconend = o->contents + o->size;
  for (; dyncon + dynsize <= dynconend; dyncon += dynsize) {
    elf_internal_dyn dyn;
    bed->s->swap_dyn_in(dynobj, dyncon, &dyn);
    const char *name = nullptr;
    bool size_of = false;
    switch (dyn.d_tag) {
    case DT_NULL:
      if (relativecount > 0 && dyncon + dynsize < dynconend && reldyn) {
        uint32_t type = elf_section_data_of(reldyn)->this_hdr.sh_type;
        if (type == SHT_REL) dyn.d_tag = DT_RELCOUNT;
        else if (type == SHT_RELA) dyn.d_tag = DT_RELACOUNT;
        else continue;
        dyn.d_val = uint32_t(relativecount);
        relativecount = 0;
        break;
      }
      continue;
    case DT_INIT:
    case DT_FINI: {
      const char *fn = dyn.d_tag == DT_INIT ? info->init_function : info->fini_function;
      oxl_link_hash_entry *h = fn ? oxl_link_hash_lookup(info->hash, fn, false, false, true) : nullptr;
      if (!h || (h->type != link_sym_defined && h->type != link_sym_defined_weak)) continue;
      oxl_section *s = h->u.def.section;
      dyn.d_val = s->output_section ? uint32_t(h->u.def.value + s->output_section->vma + s->output_offset) : 0;
      break;
    }
    case DT_PREINIT_ARRAYSZ: name = ".preinit_array"; size_of = true; break;
    case DT_INIT_ARRAYSZ: name = ".init_array"; size_of = true; break;
    case DT_FINI_ARRAYSZ: name = ".fini_array"; size_of = true; break;
    case DT_PREINIT_ARRAY: name = ".preinit_array"; break;
    case DT_INIT_ARRAY: name = ".init_array"; break;
    case DT_FINI_ARRAY: name = ".fini_array"; break;
    case DT_HASH: name = ".hash"; break;
    case DT_ZUK_HASH: name = ".zuk.hash"; break;
    case DT_STRTAB: name = ".dynstr"; break;
    case DT_SYMTAB: name = ".dynsym"; break;
    case DT_VERDEF: name = ".zuk.version_d"; break;
    case DT_VERNEED: name = ".zuk.version_r"; break;
    case DT_VERSYM: name = ".zuk.version"; break;
    case DT_REL:
    case DT_RELSZ:
    case DT_RELA:
    case DT_RELASZ: {
      uint32_t type = dyn.d_tag == DT_REL || dyn.d_tag == DT_RELSZ ? SHT_REL : SHT_RELA;
      bool sz = dyn.d_tag == DT_RELSZ || dyn.d_tag == DT_RELASZ;
      dyn.d_val = 0;
      for (unsigned int i = 1; i < elf_numsections(abfd); i++) {
        elf_internal_shdr *hdr = elf_elfsections(abfd)[i];
        if (hdr->sh_type != type || !(hdr->sh_flags & SHF_ALLOC)) continue;
        if (sz) dyn.d_val += hdr->sh_size;
        else if (dyn.d_val == 0 || hdr->sh_addr < dyn.d_val) dyn.d_val = uint32_t(hdr->sh_addr);
      }
      break;
    }
    default: continue;
    }
    if (name) {
      oxl_section *s = oxl_get_section_by_name(abfd, name);
      if (!s) {
        (*_oxl_error_handler)(_("%B: could not find output section %s"), abfd, name);
        oxl_set_error(oxl_error_bad_value);
        return false;
      }
      if (size_of) {
        if (s->size == 0) (*_oxl_error_handler)(_("warning: %s section has zero size"), name);
        dyn.d_val = uint32_t(s->size);
      } else {
        dyn.d_val = uint32_t(s->vma);
      }
    }
    bed->s->swap_dyn_out(dynobj, &dyn, dyncon);
  }
  return true;
}

bool oxl_elf_write_dynamic_sections(oxl *abfd, oxl_link_info *info) {
  elf_link_hash_table *htab = elf_hash_table(info);
  oxl *dynobj = htab->dynamic_owner;
  if (!dynobj) return true;
  const elf_back_end_data *bed = get_elf_backend_data(dynobj);
  if (info->warn_shared_textrel && info->shared_output) {
    oxl_section *o = oxl_get_section_by_name(dynobj, ".dynamic");
    if (o && o->contents)
      for (size_t at = 0; at + bed->s->sizeof_dyn <= o->size; at += bed->s->sizeof_dyn) {
        elf_internal_dyn dyn;
        bed->s->swap_dyn_in(dynobj, o->contents + at, &dyn);
        if (dyn.d_tag == DT_TEXTREL) {
          info->callbacks->einfo(_("%P: warning: creating a DT_TEXTREL in a shared object.\n"));
          break;
        }
      }
  }
  stab_info *stabs = static_cast<stab_info *>(htab->stab_state);
  eh_frame_hdr_info *hdr_info = static_cast<eh_frame_hdr_info *>(htab->eh_frame_header_state);
  for (oxl_section *o = dynobj->sections; o; o = o->next) {
    if (!(o->flags & SEC_HAS_CONTENTS) || o->size == 0 || !o->output_section ||
        oxl_is_abs_section(o->output_section) || !(o->flags & SEC_LINKER_CREATED))
      continue;
    if ((stabs && o == stabs->stabstr) || (hdr_info && o == hdr_info->hdr_sec)) continue;
    if (strcmp(o->name, ".dynstr") == 0 && elf_section_data_of(o->output_section)->this_hdr.sh_type == SHT_STRTAB) {
      file_ptr off = elf_section_data_of(o->output_section)->this_hdr.sh_offset;
      if (oxl_seek(abfd, off, SEEK_SET) != 0 || !_oxl_elf_strtab_emit(abfd, htab->dynamic_strings)) return false;
      continue;
    }
    if (!o->contents) continue;
    if (!oxl_set_section_contents(abfd, o->output_section, o->contents, file_ptr(o->output_offset), o->size))
      return false;
  }
  return true;
}
