/*
 * Builds a target vector for link tests by copying the little-endian ARM vector and its back-end
 * record, then putting the generic ELF link operations and two hooks from here into the copies.
 * link_test_vector makes the pair on first use, and link_test_adopt points an already opened file
 * at it, so that a link of that file reaches link_test_relocate_section. That hook walks the
 * relocations of one input section, turns each symbol into an output address and patches the
 * contents through the howto. It returns 0 as soon as a relocation cannot be handled or a callback
 * asks to stop.
 */
#include "tests/unit/oxl/link_testvec.h"

#include <algorithm>
#include <cstring>

#include "oxl/elf-syms.h"
#include "oxl/internal.h"
#include "oxl/relocate.h"

namespace {

enum : unsigned int {
  R_ARM_NONE = 0,
  R_ARM_PC24 = 1,
  R_ARM_ABS32 = 2,
  R_ARM_REL32 = 3,
  R_ARM_CALL = 28,
  R_ARM_JUMP24 = 29,
  R_ARM_TARGET1 = 38,
  R_ARM_V4BX = 40,
  R_ARM_PREL31 = 42,
};

// A Thumb destination is refused for these types, while for the other types it sets bit 0 of the
// value.
bool is_branch(unsigned int type) { return type == R_ARM_PC24 || type == R_ARM_CALL || type == R_ARM_JUMP24; }


elf_back_end_data make_bed() {
  elf_back_end_data b = *static_cast<const elf_back_end_data *>(oxl_elf32_littlearm_vec.backend_data);
  b.elf_backend_relocate_section = link_test_relocate_section;
  b.elf_backend_reloc_type_class = link_test_reloc_type_class;
  // The ARM back end's own hooks need its link table.
  b.elf_backend_output_arch_local_syms = nullptr;
  b.elf_backend_write_section = nullptr;
  b.elf_backend_size_dynamic_sections = nullptr;
  return b;
}

// Stores the address of bed, not a copy, so the record must live as long as the vector does.
oxl_target make_vec(const elf_back_end_data *bed) {
  oxl_target t = oxl_elf32_littlearm_vec;
  t.backend_data = bed;
  t.link_hash_table_create = _oxl_elf_link_hash_table_create;
  t.link_hash_table_free = _oxl_elf_link_hash_table_free;
  t.link_add_symbols = oxl_elf_link_add_symbols;
  t.final_link = oxl_elf_final_link;
  t.merge_private_oxl_data = oxl_elf32_little_generic_vec.merge_private_oxl_data;
  return t;
}

// A section dropped from the link has the absolute section as its output. The last test keeps the
// absolute section itself from matching, or fields that refer to absolute symbols would be
// cleared.
bool discarded(const oxl_section *s) { return s && s->output_section && oxl_is_abs_section(s->output_section) && !oxl_is_abs_section(s); }

} // namespace

int link_test_reloc_type_class(const elf_internal_rela *rela) {
  switch (rela->r_info & 0xff) {
  case 23: return 1;  // R_ARM_RELATIVE
  case 22: return 2;  // R_ARM_JUMP_SLOT
  case 20: return 3;  // R_ARM_COPY
  default: return 0;
  }
}

// The order of the two statics matters, since vec keeps a pointer to bed. Each is built once, so
// every call returns the same address and targets can be compared by pointer.
const oxl_target *link_test_vector() {
  static const elf_back_end_data bed = make_bed();
  static const oxl_target vec = make_vec(&bed);
  return &vec;
}

// Null and files on other vectors are left alone. A second call does nothing, because the target
// no longer equals the ARM vector.
void link_test_adopt(oxl *f) {
  if (f && f->target == &oxl_elf32_littlearm_vec) f->target = link_test_vector();
}

int link_test_relocate_section(oxl *output, oxl_link_info *info, oxl *input, oxl_section *sec, uint8_t *contents,
                               elf_internal_rela *relocs, elf_internal_sym *local_syms,
                               oxl_section **local_sections) {
  elf_file_data *t = elf_tdata(input);
  elf_internal_shdr *symtab_hdr = &t->symtab_header;
  size_t nsyms = elf_file_symbol_count(input);
  size_t locsymcount = elf_local_symbol_count(input);
  // sym_hashes normally starts at the first global symbol: with 4 locals, symbol 6 is
  // sym_hashes[2]. With a bad symbol table it is indexed from symbol 0.
  size_t extsymoff = t->bad_symtab ? 0 : locsymcount;
  auto **sym_hashes = static_cast<elf_link_hash_entry **>(t->sym_hashes);
  elf_section_data *d = elf_section_data_of(sec);
  size_t count = 0;
  for (const elf_internal_shdr *h : {d->rel.hdr, d->rela.hdr})
    if (h && h->sh_entsize) count += h->sh_size / h->sh_entsize;
  // REL entries come first in relocs and RELA entries follow, so this is the boundary between
  // them. A REL section of 24 bytes with 8-byte entries gives 3: indices 0 to 2 are REL, and 3
  // onwards RELA.
  const size_t rel_count = d->rel.hdr && d->rel.hdr->sh_entsize ? d->rel.hdr->sh_size / d->rel.hdr->sh_entsize : 0;
  oxl_size_type limit = sec->stored_size ? sec->stored_size : sec->size;
  oxl_vma base = sec->output_section->vma + sec->output_offset;

  for (size_t i = 0; i < count; i++) {
    elf_internal_rela *rel = &relocs[i];
    // ELF32 keeps the type in the low 8 bits and the symbol index above: 0x51c is type 28
    // (R_ARM_CALL) against symbol 5.
    unsigned int type = rel->r_info & 0xff;
    size_t r_symndx = rel->r_info >> 8;
    if (type == R_ARM_NONE || type == R_ARM_V4BX) continue;
    const reloc_howto *howto = elf32_arm_howto_from_type(type);
    if (!howto || !(type == R_ARM_PC24 || type == R_ARM_ABS32 || type == R_ARM_REL32 || type == R_ARM_CALL ||
                    type == R_ARM_JUMP24 || type == R_ARM_TARGET1 || type == R_ARM_PREL31)) {
      (*_oxl_error_handler)(_("%B(%A+0x%lx): relocation type %u is not handled by the test back end"), input, sec,
                            static_cast<unsigned long>(rel->r_offset), type);
      oxl_set_error(oxl_error_bad_value);
      return 0;
    }
    // Subtracting avoids the wrap that r_offset + 4 could cause, and the first test keeps the
    // subtraction from going below zero. With a limit of 16, offset 12 leaves 4 and passes, while
    // 13 leaves 3 and is refused.
    if (rel->r_offset > limit || limit - rel->r_offset < 4) {
      (*_oxl_error_handler)(_("%B(%A+0x%lx): relocation outside the section"), input, sec,
                            static_cast<unsigned long>(rel->r_offset));
      oxl_set_error(oxl_error_bad_value);
      return 0;
    }
    uint8_t *loc = contents + rel->r_offset;
    if (info->relocatable) {
      // The relocation stays; an addend in place that counts from the
      // start of a section counts from where that section went.
      if (i < rel_count && r_symndx < locsymcount && elf_st_type(local_syms[r_symndx].st_info) == STT_SECTION &&
          local_sections[r_symndx] && local_sections[r_symndx]->output_offset != 0) {
        // The copy drops the pc-relative and overflow handling, since all that is wanted is to add
        // the section's displacement: an ABS32 field of 8 against a section placed at 0x20 becomes
        // 0x28.
        reloc_howto plain = *howto;
        plain.pc_relative = false;
        plain.complain_on_overflow = complain_overflow_dont;
        _oxl_relocate_contents(&plain, input, local_sections[r_symndx]->output_offset, loc);
      }
      continue;
    }
    // A REL addend stays in the field, where _oxl_relocate_contents adds to it. Taking it here as
    // well would count it twice.
    oxl_vma addend = i >= rel_count ? oxl_vma(rel->r_addend) : 0;
    oxl_vma value = 0;
    const char *name = nullptr;
    elf_link_hash_entry *h = nullptr;
    bool thumb_target = false;
    bool undefined = false;
    if (r_symndx < locsymcount && !(t->bad_symtab && !local_sections[r_symndx])) {
      elf_internal_sym *sym = &local_syms[r_symndx];
      oxl_section *ssec = local_sections[r_symndx];
      name = oxl_elf_sym_name(input, symtab_hdr, sym, ssec);
      thumb_target = elf_st_type(sym->st_info) == STT_ARM_TFUNC;
      if (!ssec || discarded(ssec)) {
        _oxl_clear_contents(howto, input, sec, loc);
        continue;
      }
      if (oxl_is_abs_section(ssec)) {
        value = sym->st_value;
      } else if (elf_st_type(sym->st_info) == STT_SECTION && (ssec->flags & SEC_MERGE)) {
        // The addend in place names a byte of the merged contents.
        uint32_t field = input->target->getx32(loc);
        oxl_section *msec = ssec;
        oxl_vma off = _oxl_elf_rel_local_sym(output, sym, &msec, oxl_vma(field));
        // off already includes the old field, so the field must be zero before
        // _oxl_relocate_contents adds the new value to it.
        input->target->putx32(0, loc);
        value = msec->output_section->vma + msec->output_offset + off;
      } else if (ssec->output_section) {
        value = ssec->output_section->vma + ssec->output_offset + sym->st_value;
      }
    } else {
      // The lower bound is tested first so that the subtraction cannot wrap. An index outside the
      // table, or a missing table, gives null and fails the link.
      h = r_symndx >= extsymoff && sym_hashes && r_symndx - extsymoff < nsyms - extsymoff
              ? sym_hashes[r_symndx - extsymoff]
              : nullptr;
      if (!h) {
        oxl_set_error(oxl_error_bad_value);
        return 0;
      }
      h = elf_follow_link(h);
      name = h->root.root.string;
      thumb_target = h->type == STT_ARM_TFUNC;
      if (h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak) {
        oxl_section *ssec = h->root.u.def.section;
        if (discarded(ssec)) {
          _oxl_clear_contents(howto, input, sec, loc);
          continue;
        }
        value = h->root.u.def.value + ssec->output_offset + (ssec->output_section ? ssec->output_section->vma : 0);
      } else if (h->root.type == link_sym_undefined_weak) {
        value = 0;
      } else if (h->root.type == link_sym_common) {
        undefined = true;
      } else {
        undefined = true;
      }
    }
    // The callback decides what happens: zero stops the link, anything else leaves the field as it
    // is and goes on.
    if (undefined) {
      if (!info->relocatable &&
          !info->callbacks->undefined_symbol(info, name, input, sec, rel->r_offset, true))
        return 0;
      continue;
    }
    if (is_branch(type) && thumb_target) {
      (*_oxl_error_handler)(_("%B(%A+0x%lx): branch to Thumb code `%s' needs interworking"), input, sec,
                            static_cast<unsigned long>(rel->r_offset), name);
      oxl_set_error(oxl_error_bad_value);
      return 0;
    }
    // Data that names a Thumb function carries the Thumb bit.
    if (thumb_target && !is_branch(type)) value |= 1;
    oxl_vma place = base + rel->r_offset;
    // A branch at 0x8000 to 0x8100 gives 0x100 here. The usual ARM addend of -8, held in the field
    // for REL, then makes the encoded distance 0xf8.
    oxl_vma relocation = value + addend - (howto->pc_relative ? place : 0);
    oxl_reloc_status_type r = _oxl_relocate_contents(howto, input, relocation, loc);
    if (r == oxl_reloc_overflow &&
        !info->callbacks->reloc_overflow(info, h ? &h->root : nullptr, name, howto->name, addend, input, sec,
                                         rel->r_offset))
      return 0;
  }
  return 1;
}
