// The ELF final link: counts the relocations of every output section, lays
// the file out, writes the symbol table through a buffer as it goes (null
// symbol, section symbols, each input's locals, globals made local, then
// the globals), has every input file relocated and written, renumbers the
// output relocations, and finishes the dynamic, group, stabs, exception
// frame header and attribute sections.  Also the output relocation helpers
// and the order of link-ordered sections.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "oxl/elf-eh-frame.h"
#include "oxl/elf-syms.h"
#include "oxl/elf-write.h"
#include "oxl/elflink.h"
#include "oxl/internal.h"
#include "oxl/relocate.h"
#include "oxl/stabs.h"

namespace {

// The null test comes first, so a section without an owner can be passed in. Callers rely on a
// true result before they use elf_tdata or elf_section_data_of on that file.
bool is_elf_file(const oxl *f) { return f && f->target->flavour == oxl_target_elf_flavour && f->format_data; }

// Counts whole entries only, so 100 bytes of 12-byte entries give 8. A missing header or a zero
// entry size gives 0 instead of a division by zero.
size_t entries_of(const elf_internal_shdr *h) { return h && h->sh_entsize ? h->sh_size / h->sh_entsize : 0; }

// Frees what the final link's state holds, on every way out.
struct final_link_cleanup {
  elf_final_link_info *f;
  oxl *output;
  // Runs on each return once the string table exists, so the early failure returns in the final
  // link need no freeing of their own. Buffers that were not allocated yet are null, which free
  // accepts.
  ~final_link_cleanup() {
    if (f->symstrtab) _oxl_stringtab_free(f->symstrtab);
    free(f->contents);
    free(f->external_relocs);
    free(f->internal_relocs);
    free(f->external_syms);
    free(f->locsym_shndx);
    free(f->internal_syms);
    free(f->indices);
    free(f->sections);
    free(f->symbuf);
    free(f->symshndxbuf);
    // The hash arrays hang off the output sections, not off the link state, so they need their own
    // walk. Clearing both pointers keeps the sections from holding freed memory after the link.
    for (oxl_section *o = output->sections; o; o = o->next) {
      elf_section_data *esdo = elf_section_data_of(o);
      if (!esdo) continue;
      free(esdo->rel.hashes);
      free(esdo->rela.hashes);
      esdo->rel.hashes = esdo->rela.hashes = nullptr;
    }
    *f = elf_final_link_info{};
  }
};

// Gives elf_link_output_sym the untyped signature that the back end's symbol hooks are handed. The
// first argument must be the elf_final_link_info of the running link, since it is cast back
// without a check.
int output_sym_thunk(void *flinfo, const char *name, elf_internal_sym *sym, oxl_section *sec,
                     elf_link_hash_entry *h) {
  return elf_link_output_sym(static_cast<elf_final_link_info *>(flinfo), name, sym, sec, h);
}

// One relocation that a section-relocation or symbol-relocation link order
// asks for.
bool elf_reloc_link_order(oxl *output, oxl_link_info *info, oxl_section *osec, oxl_link_order *lo) {
  const reloc_howto *howto = output->target->reloc_type_lookup(output, lo->u.reloc.p->reloc);
  if (!howto) {
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  // Works on a copy, so the base added below for a defined symbol does not change the link order
  // itself.
  oxl_vma addend = lo->u.reloc.p->addend;
  elf_section_data *esdo = elf_section_data_of(osec);
  elf_reloc_data *reldata = esdo->rel.hdr ? &esdo->rel : esdo->rela.hdr ? &esdo->rela : nullptr;
  OXL_ASSERT(reldata != nullptr);
  if (!reldata) return false;
  // The current count is both the number of entries written and the index of the next one. The
  // hash slot and the external entry written further down must use the same index, so the count
  // moves only at the very end.
  oxl_link_hash_entry **rel_hash_ptr = reldata->hashes + reldata->count;
  long indx;
  if (lo->type == oxl_section_reloc_link_order) {
    // For an output section this holds the number of its section symbol, which the final link
    // stores while it writes those symbols. They must therefore be out before this runs, and 0
    // would mean the null symbol.
    indx = lo->u.reloc.p->u.section->format_index;
    OXL_ASSERT(indx != 0);
    *rel_hash_ptr = nullptr;
  } else {
    oxl_link_hash_entry *h =
        oxl_wrapped_link_hash_lookup(output, info, lo->u.reloc.p->u.name, false, false, true);
    // A defined symbol is replaced by the section symbol of its output section, whose index is
    // already final, so no hash entry is recorded. The addend takes up the place of the input
    // section: with the output section at 0x8000 and an output offset of 0x20 it grows by 0x8020.
    if (h && (h->type == link_sym_defined || h->type == link_sym_defined_weak)) {
      oxl_section *section = h->u.def.section;
      indx = section->output_section->format_index;
      *rel_hash_ptr = nullptr;
      addend += section->output_section->vma + section->output_offset;
    } else if (h) {
      // The global has no index yet, because globals are written after the input pass. Index 0
      // goes out for now, and the recorded hash entry lets elf_link_adjust_relocs put in the real
      // index, which it expects to be non-negative by then.
      reinterpret_cast<elf_link_hash_entry *>(h)->output_index = -2;
      *rel_hash_ptr = h;
      indx = 0;
    } else {
      // A name the hash table does not know is reported. If the callback lets the link go on, the
      // relocation refers to symbol 0, and its hash slot stays null from the zeroed allocation, so
      // it is not adjusted later.
      if (!info->callbacks->unattached_reloc(info, lo->u.reloc.p->u.name, nullptr, nullptr, 0)) return false;
      indx = 0;
    }
  }
  // This relocation type keeps its addend in the section contents, so the addend is encoded into a
  // zeroed field and written at the target offset. A zero addend writes nothing.
  if (howto->partial_inplace && addend != 0) {
    unsigned int size = oxl_get_reloc_size(howto);
    std::vector<uint8_t> buf(size ? size : 1, 0);
    oxl_reloc_status_type rstat = _oxl_relocate_contents(howto, output, addend, buf.data());
    switch (rstat) {
    case oxl_reloc_ok: break;
    // Overflow does not end the link by itself. The callback decides, and if it returns true the
    // contents are written anyway. The name reported is the section's or the symbol's, depending
    // on the kind of link order.
    case oxl_reloc_overflow: {
      const char *name = lo->type == oxl_section_reloc_link_order ? lo->u.reloc.p->u.section->name
                                                                   : lo->u.reloc.p->u.name;
      if (!info->callbacks->reloc_overflow(info, nullptr, name, howto->name, addend, nullptr, nullptr, 0))
        return false;
      break;
    }
    default: _oxl_abort(__FILE__, __LINE__, __func__);
    }
    if (!oxl_set_section_contents(output, osec, buf.data(), file_ptr(lo->offset), size)) return false;
  }
  // Relocatable output wants an offset within the section, other output wants an address. Offset
  // 0x10 in a section at 0x8000 is written as 0x10 in the first case and 0x8010 in the second.
  oxl_vma offset = lo->offset;
  if (!info->relocatable) offset += osec->vma;
  const elf_back_end_data *bed = get_elf_backend_data(output);
  unsigned int per = bed->s->int_rels_per_ext_rel ? bed->s->int_rels_per_ext_rel : 1;
  elf_internal_rela irel[3]{};
  // A back end may spread one external relocation over several internal ones. All of them get the
  // offset, while the symbol, type and addend go in the first.
  for (unsigned int i = 0; i < per; i++) irel[i].r_offset = offset;
  // The symbol index sits above an 8-bit type, so index 5 with type 2 gives 0x502.
  // elf_link_adjust_relocs later replaces the upper part and keeps the low byte.
  irel[0].r_info = uint32_t(indx) << 8 | (howto->type & 0xff);
  uint8_t *erel = reldata->hdr->contents;
  // A REL entry has no addend field, so nothing is set for it here; the addend can only live in
  // the section contents. A RELA entry carries it directly.
  if (reldata->hdr->sh_type == SHT_REL) {
    erel += reldata->count * bed->s->sizeof_rel;
    bed->s->swap_reloc_out(output, irel, erel);
  } else {
    irel[0].r_addend = int32_t(addend);
    erel += reldata->count * bed->s->sizeof_rela;
    bed->s->swap_reloca_out(output, irel, erel);
  }
  ++reldata->count;
  return true;
}

} // namespace

// ------------------------------------------------------------ the symbol buffer

int elf_link_output_sym(elf_final_link_info *flinfo, const char *name, elf_internal_sym *elfsym,
                        oxl_section *input_sec, elf_link_hash_entry *h) {
  // Symbols collect in symbuf and reach the file when it fills up or at the final flush. The
  // symbol gets the number held in symbol_count on entry, which callers read beforehand when they
  // need to know it.
  oxl *output = flinfo->output;
  const elf_back_end_data *bed = get_elf_backend_data(output);
  if (bed->elf_backend_link_output_symbol_hook) {
    // The hook sees the symbol before its name goes into the string table, so a symbol it turns
    // away leaves no string behind. Its result is handed on unless it is 1, and callers that
    // insist on 1 treat anything else as failure.
    int ret = bed->elf_backend_link_output_symbol_hook(flinfo->info, name, elfsym, input_sec, h);
    if (ret != 1) return ret;
  }
  // Unnamed symbols and symbols of excluded sections get name offset 0, the empty string at the
  // start of an ELF string table, and add nothing to that table.
  if (!name || !*name || (input_sec && (input_sec->flags & SEC_EXCLUDE))) {
    elfsym->st_name = 0;
  } else {
    oxl_size_type idx = _oxl_stringtab_add(flinfo->symstrtab, name, true, false);
    if (idx == oxl_size_type(-1)) return 0;
    elfsym->st_name = uint32_t(idx);
  }
  // The flush happens before the slot is computed, because it sets symbuf_count back to zero and
  // the slot address depends on that count.
  if (flinfo->symbuf_count >= flinfo->symbuf_size && !elf_link_flush_output_syms(flinfo, bed)) return 0;
  uint8_t *dest = flinfo->symbuf + flinfo->symbuf_count * bed->s->sizeof_sym;
  uint8_t *destshndx = flinfo->symshndxbuf;
  if (destshndx) {
    // The extended index buffer is not flushed like symbuf. It holds one 4-byte entry for each
    // symbol written so far and goes out whole at the end, so it is indexed by the total symbol
    // count and has to grow. One doubling is enough, as the count rises by one per call.
    if (output->symbol_count >= flinfo->shndxbuf_size) {
      size_t amt = flinfo->shndxbuf_size * 4;
      uint8_t *grown = static_cast<uint8_t *>(realloc(destshndx, amt * 2));
      if (!grown) {
        oxl_set_error(oxl_error_no_memory);
        return 0;
      }
      flinfo->symshndxbuf = destshndx = grown;
      // Only the new half is cleared: growing from 1000 to 2000 entries zeroes bytes 4000 to 7999.
      memset(destshndx + amt, 0, amt);
      flinfo->shndxbuf_size *= 2;
    }
    destshndx += size_t(output->symbol_count) * 4;
  }
  bed->s->swap_symbol_out(output, elfsym, dest, destshndx);
  flinfo->symbuf_count += 1;
  output->symbol_count += 1;
  return 1;
}

bool elf_link_flush_output_syms(elf_final_link_info *flinfo, const elf_back_end_data *bed) {
  // An empty buffer counts as success and leaves the file position alone.
  if (flinfo->symbuf_count == 0) return true;
  elf_internal_shdr *hdr = &elf_tdata(flinfo->output)->symtab_header;
  // The section size doubles as the write cursor. It starts at zero and grows by each flushed
  // batch, so 20 symbols of 16 bytes put the next batch 320 bytes after the start of the table.
  // Nothing else may change sh_size until the last flush.
  file_ptr pos = hdr->sh_offset + file_ptr(hdr->sh_size);
  size_t amt = flinfo->symbuf_count * bed->s->sizeof_sym;
  if (oxl_seek(flinfo->output, pos, SEEK_SET) != 0 ||
      oxl_bwrite(flinfo->symbuf, file_ptr(amt), flinfo->output) != file_ptr(amt))
    return false;
  // Size and count change only after a complete write, so a failed one leaves the batch in the
  // buffer and the recorded size unchanged.
  hdr->sh_size += uint32_t(amt);
  flinfo->symbuf_count = 0;
  return true;
}

// ------------------------------------------------------------ output relocations

bool _oxl_elf_link_size_reloc_section(oxl *output, elf_reloc_data *reldata) {
  elf_internal_shdr *rel_hdr = reldata->hdr;
  // The count must still be the total from the counting pass. The final link resets it afterwards
  // and uses it as a write position, while sh_size keeps the capacity.
  rel_hdr->sh_size = rel_hdr->sh_entsize * reldata->count;
  rel_hdr->contents = static_cast<uint8_t *>(oxl_zalloc(output, rel_hdr->sh_size ? rel_hdr->sh_size : 1));
  if (!rel_hdr->contents && rel_hdr->sh_size != 0) return false;
  // A section with no relocations ends up with null contents, and the one-byte request above only
  // avoids asking for zero bytes. That is why a failed allocation is an error only when the size
  // is non-zero.
  if (rel_hdr->sh_size == 0) rel_hdr->contents = nullptr;
  if (!reldata->hashes && reldata->count) {
    // There is one slot per relocation, zeroed, because null means that the entry needs no later
    // change of symbol index. final_link_cleanup frees the array.
    reldata->hashes = static_cast<oxl_link_hash_entry **>(oxl_zmalloc2(reldata->count, sizeof(oxl_link_hash_entry *)));
    if (!reldata->hashes) return false;
  }
  return true;
}

void elf_link_adjust_relocs(oxl *output, elf_reloc_data *reldata) {
  elf_internal_shdr *rel_hdr = reldata->hdr;
  const elf_back_end_data *bed = get_elf_backend_data(output);
  void (*swap_in)(oxl *, const uint8_t *, elf_internal_rela *);
  void (*swap_out)(oxl *, const elf_internal_rela *, uint8_t *);
  // The entry size alone tells REL from RELA, and any other size is an internal error. The match
  // matters because entries are read and written back in place.
  if (rel_hdr->sh_entsize == bed->s->sizeof_rel) {
    swap_in = bed->s->swap_reloc_in;
    swap_out = bed->s->swap_reloc_out;
  } else if (rel_hdr->sh_entsize == bed->s->sizeof_rela) {
    swap_in = bed->s->swap_reloca_in;
    swap_out = bed->s->swap_reloca_out;
  } else {
    _oxl_abort(__FILE__, __LINE__, __func__);
  }
  unsigned int per = bed->s->int_rels_per_ext_rel ? bed->s->int_rels_per_ext_rel : 1;
  // The local array below holds three internal relocations, so a back end that needs more must
  // stop here before anything is written past its end.
  if (per > 3) _oxl_abort(__FILE__, __LINE__, __func__);
  uint8_t *erela = rel_hdr->contents;
  for (unsigned int i = 0; i < reldata->count; i++, erela += rel_hdr->sh_entsize) {
    // Only relocations against globals have a hash entry. The others were written with their final
    // symbol index and are skipped.
    oxl_link_hash_entry *h = reldata->hashes ? reldata->hashes[i] : nullptr;
    if (!h) continue;
    elf_link_hash_entry *eh = reinterpret_cast<elf_link_hash_entry *>(h);
    OXL_ASSERT(eh->output_index >= 0);
    elf_internal_rela irela[3];
    swap_in(output, erela, irela);
    // Replaces the symbol index in each internal part and keeps its type byte. An entry written as
    // 0x002 for a global that became symbol 37 turns into 0x2502.
    for (unsigned int j = 0; j < per; j++)
      irela[j].r_info = uint32_t(eh->output_index) << 8 | (irela[j].r_info & 0xff);
    swap_out(output, irela, erela);
  }
}

bool _oxl_elf_link_output_relocs(oxl *output, oxl_section *input_section, elf_internal_shdr *input_rel_hdr,
                                 elf_internal_rela *internal_relocs, elf_link_hash_entry **) {
  oxl_section *osec = input_section->output_section;
  elf_section_data *esdo = elf_section_data_of(osec);
  const elf_back_end_data *bed = get_elf_backend_data(output);
  elf_reloc_data *output_reldata;
  void (*swap_out)(oxl *, const elf_internal_rela *, uint8_t *);
  // Chooses the output table whose entry size equals that of the input, so REL entries go to REL
  // and RELA to RELA. There is no conversion between the two, and an input with no matching table
  // is an error.
  if (esdo->rel.hdr && esdo->rel.hdr->sh_entsize == input_rel_hdr->sh_entsize) {
    output_reldata = &esdo->rel;
    swap_out = bed->s->swap_reloc_out;
  } else if (esdo->rela.hdr && esdo->rela.hdr->sh_entsize == input_rel_hdr->sh_entsize) {
    output_reldata = &esdo->rela;
    swap_out = bed->s->swap_reloca_out;
  } else {
    (*_oxl_error_handler)(_("%B: relocation size mismatch in %B section %A"), output, input_section->owner,
                          input_section);
    oxl_set_error(oxl_error_wrong_format);
    return false;
  }
  unsigned int per = bed->s->int_rels_per_ext_rel ? bed->s->int_rels_per_ext_rel : 1;
  size_t n = entries_of(input_rel_hdr);
  // The count is what earlier inputs have written and sh_size is the room reserved. With room for
  // 10 entries and 8 written, an input with 3 is refused before any byte is stored.
  if (size_t(output_reldata->count) + n > size_t(output_reldata->hdr->sh_size / output_reldata->hdr->sh_entsize)) {
    // More relocations than the counting pass made room for.
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  uint8_t *erel = output_reldata->hdr->contents + output_reldata->count * input_rel_hdr->sh_entsize;
  elf_internal_rela *irela = internal_relocs;
  // The internal pointer moves by the number of parts per external entry while the output moves by
  // one entry, so internal_relocs must hold n times that many elements.
  for (size_t i = 0; i < n; i++, irela += per, erel += input_rel_hdr->sh_entsize) swap_out(output, irela, erel);
  output_reldata->count += unsigned(n);
  return true;
}

// ------------------------------------------------------------ sort orders

int elf_link_sort_cmp1(const void *A, const void *B) {
  const elf_link_sort_rela *a = static_cast<const elf_link_sort_rela *>(A);
  const elf_link_sort_rela *b = static_cast<const elf_link_sort_rela *>(B);
  // Entries of type 1 come first as one block, whatever their symbols are. The rest are grouped by
  // symbol, with the mask cutting the type bits off r_info, and then go by offset.
  bool relativea = a->type == 1, relativeb = b->type == 1;
  if (relativea != relativeb) return relativea ? -1 : 1;
  uint32_t sa = a->rela[0].r_info & a->sym_mask, sb = b->rela[0].r_info & b->sym_mask;
  if (sa != sb) return sa < sb ? -1 : 1;
  if (a->rela[0].r_offset != b->rela[0].r_offset) return a->rela[0].r_offset < b->rela[0].r_offset ? -1 : 1;
  return 0;
}

int elf_link_sort_cmp2(const void *A, const void *B) {
  const elf_link_sort_rela *a = static_cast<const elf_link_sort_rela *>(A);
  const elf_link_sort_rela *b = static_cast<const elf_link_sort_rela *>(B);
  // Here sym_mask is compared as a plain number, the leading sort key, and not applied as a mask
  // as in elf_link_sort_cmp1. It must hold the wanted group order by the time this comparison is
  // used.
  if (a->sym_mask != b->sym_mask) return a->sym_mask < b->sym_mask ? -1 : 1;
  // Types 2 and 3 sort to the end of a group in that order, and every other type shares rank 0 and
  // is ordered by offset alone.
  auto rank = [](int type) { return type == 2 ? 1 : type == 3 ? 2 : 0; };
  int ca = rank(a->type), cb = rank(b->type);
  if (ca != cb) return ca < cb ? -1 : 1;
  if (a->rela[0].r_offset != b->rela[0].r_offset) return a->rela[0].r_offset < b->rela[0].r_offset ? -1 : 1;
  return 0;
}

// Gives the output address of the section that an input's sh_link names. It checks neither the
// section index nor sh_link against the table size; elf_order_linked_sections does both before it
// sorts.
oxl_vma elf_get_linked_section_vma(oxl_link_order *p) {
  oxl_section *s = p->u.indirect.section;
  elf_internal_shdr **elf_shdrp = elf_elfsections(s->owner);
  int elfsec = s->format_index;
  elf_internal_shdr *hdr = elf_shdrp[elfsec];
  // Index 0 names no section. The back end may warn, and the result 0 sorts the input ahead of
  // those with a real address.
  if (hdr->sh_link == 0) {
    const elf_back_end_data *bed = get_elf_backend_data(s->owner);
    oxl_error_handler_type report = bed->link_order_error_handler;
    if (report) (*report)(_("%B: warning: sh_link not set for section `%A'"), s->owner, s);
    return 0;
  }
  oxl_section *linked = elf_shdrp[hdr->sh_link]->section;
  // A linked section that has no place in the output also gives 0, so the sort goes on without an
  // error.
  if (!linked || !linked->output_section) return 0;
  return linked->output_section->vma + linked->output_offset;
}

// Compares instead of subtracting, since the difference of two unsigned addresses may not fit the
// int result. Equal addresses return 0, and qsort promises no order among those.
int compare_link_order(const void *a, const void *b) {
  oxl_vma apos = elf_get_linked_section_vma(*static_cast<oxl_link_order *const *>(a));
  oxl_vma bpos = elf_get_linked_section_vma(*static_cast<oxl_link_order *const *>(b));
  return apos < bpos ? -1 : apos > bpos ? 1 : 0;
}

bool elf_order_linked_sections(oxl *output, oxl_section *o) {
  unsigned int seen_linkorder = 0, seen_other = 0, n = 0;
  oxl_section *linkorder_sec = nullptr, *other_sec = nullptr;
  for (oxl_link_order *p = o->link_orders_head; p; p = p->next) {
    bool ordered = false;
    oxl_section *s = nullptr;
    if (p->type == oxl_indirect_link_order) {
      s = p->u.indirect.section;
      oxl *sub = s->owner;
      // Section headers are read only from ELF inputs of the output's class. Everything else,
      // including link orders that are not input sections, counts as unordered.
      if (is_elf_file(sub) && elf_tdata(sub)->elf_header.e_ident[EI_CLASS] ==
                                  elf_tdata(output)->elf_header.e_ident[EI_CLASS]) {
        int elfsec = s->format_index;
        // These range checks are what let elf_get_linked_section_vma index the header table
        // freely. A sh_link of 0 passes and is dealt with there.
        if (elfsec > 0 && unsigned(elfsec) < elf_numsections(sub)) {
          const elf_internal_shdr *h = elf_elfsections(sub)[elfsec];
          ordered = (h->sh_flags & SHF_LINK_ORDER) && h->sh_link < elf_numsections(sub);
        }
      }
    }
    if (ordered) {
      seen_linkorder++;
      linkorder_sec = s;
    } else {
      seen_other++;
      if (s) other_sec = s;
    }
    // Ordered and unordered pieces cannot share an output section, as nothing would say where the
    // unordered ones belong. The check runs on each piece, so the link fails at the first one that
    // makes a mix.
    if (seen_other && seen_linkorder) {
      if (other_sec && linkorder_sec)
        (*_oxl_error_handler)(_("%A has both ordered [`%A' in %B] and unordered [`%A' in %B] sections"), o,
                              linkorder_sec, linkorder_sec->owner, other_sec, other_sec->owner);
      else (*_oxl_error_handler)(_("%A has both ordered and unordered sections"), o);
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
    n++;
  }
  // With no ordered input the offsets from the layout stand. Past this point every piece is an
  // ordered input section, so using u.indirect below is valid.
  if (!seen_linkorder) return true;
  std::vector<oxl_link_order *> sections;
  sections.reserve(n);
  for (oxl_link_order *p = o->link_orders_head; p; p = p->next) sections.push_back(p);
  qsort(sections.data(), sections.size(), sizeof(oxl_link_order *), compare_link_order);
  oxl_vma offset = 0;
  for (oxl_link_order *p : sections) {
    oxl_section *s = p->u.indirect.section;
    // Rounds up to the section's alignment, with the power capped at 31 to keep the shift in
    // range. For pieces of 6 and 8 bytes aligned to 4, the first goes to 0 and the second to (6 +
    // 3) & ~3 = 8.
    oxl_vma mask = ~(~oxl_vma(0) << (s->alignment_power < 31 ? s->alignment_power : 31));
    offset = (offset + mask) & ~mask;
    // The section and its link order must agree on the new offset. The list itself keeps its old
    // sequence, so later walks over it do not run in address order.
    s->output_offset = offset;
    p->offset = offset;
    offset += p->size;
  }
  return true;
}

// ------------------------------------------------------------ the final link

bool oxl_elf_final_link(oxl *abfd, oxl_link_info *info) {
  if (!is_elf_hash_table(info->hash)) return false;
  elf_link_hash_table *htab = elf_hash_table(info);
  if (info->shared_output) abfd->flags |= DYNAMIC;
  const bool dynamic = htab->dynamic_sections_created;
  oxl *dynobj = htab->dynamic_owner;
  const bool emit_relocs = info->relocatable || info->emit_relocations;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  elf_file_data *t = elf_tdata(abfd);

  elf_final_link_info flinfo{};
  flinfo.info = info;
  flinfo.output = abfd;
  flinfo.symstrtab = _oxl_elf_stringtab_init();
  if (!flinfo.symstrtab) return false;
  // Must come after the string table is created and before any other buffer is allocated, so that
  // every later return frees what has been set up.
  final_link_cleanup cleanup{&flinfo, abfd};
  if (dynamic) {
    flinfo.dynsym_sec = oxl_get_section_by_name(dynobj, ".dynsym");
    flinfo.hash_sec = oxl_get_section_by_name(dynobj, ".hash");
    flinfo.symver_sec = oxl_get_section_by_name(dynobj, ".zuk.version");
    OXL_ASSERT(flinfo.dynsym_sec != nullptr);
  }

  // The attribute sections are rebuilt from the merged attributes.
  oxl_section *attr_section = nullptr;
  oxl_size_type attr_size = 0;
  const char *std_attrs_section = bed->obj_attrs_section;
  for (oxl_section *o = abfd->sections; o; o = o->next) {
    if (!((std_attrs_section && strcmp(o->name, std_attrs_section) == 0) || strcmp(o->name, ".zuk.attributes") == 0))
      continue;
    // Without this flag the input attribute sections no longer count as having contents to copy.
    // The merged attributes are written in their place at the end of the link.
    for (oxl_link_order *p = o->link_orders_head; p; p = p->next)
      if (p->type == oxl_indirect_link_order) p->u.indirect.section->flags &= ~SEC_HAS_CONTENTS;
    attr_size = oxl_elf_obj_attr_size(abfd);
    if (attr_size) {
      oxl_set_section_size(abfd, o, attr_size);
      attr_section = o;
      // Dropping the link orders keeps the counting and input passes away from this section. Its
      // size has to be set now because the layout below depends on it.
      o->link_orders_head = o->link_orders_tail = nullptr;
    } else {
      o->flags |= SEC_EXCLUDE;
    }
  }

  // The counting pass.
  size_t max_contents_size = 0, max_external_reloc_size = 0, max_internal_reloc_count = 0, max_sym_count = 0,
         max_sym_shndx_count = 0;
  bool merged = false;
  for (oxl_section *o = abfd->sections; o; o = o->next) {
    elf_section_data *esdo = elf_section_data_of(o);
    o->reloc_count = 0;
    esdo->rel.count = esdo->rela.count = 0;
    for (oxl_link_order *p = o->link_orders_head; p; p = p->next) {
      unsigned int reloc_count = 0;
      elf_section_data *esdi = nullptr;
      if (p->type == oxl_section_reloc_link_order || p->type == oxl_symbol_reloc_link_order) {
        reloc_count = 1;
      } else if (p->type == oxl_indirect_link_order) {
        oxl_section *sec = p->u.indirect.section;
        esdi = is_elf_file(sec->owner) ? elf_section_data_of(sec) : nullptr;
        // Marks the input section as one that takes part in the output, for code that looks at it
        // later in the link.
        sec->bits |= SEC_BIT_LINKER_MARK;
        if (sec->flags & SEC_MERGE) merged = true;
        // When relocations are kept, each input relocation produces an output one. Otherwise only
        // the back end knows how many a section will need, and with no such hook the count stays
        // 0.
        if (emit_relocs) reloc_count = sec->reloc_count;
        else if (bed->elf_backend_count_relocs) reloc_count = bed->elf_backend_count_relocs(info, sec);
        max_contents_size = std::max<size_t>(max_contents_size, std::max(sec->stored_size, sec->size));
        oxl *sub = sec->owner;
        if (is_elf_file(sub) && !(sub->flags & DYNAMIC)) {
          elf_file_data *st = elf_tdata(sub);
          // Counts the file cannot hold are cut to what it can, before any
          // buffer is sized by them (the input pass cuts them the same way).
          file_ptr fsize = sub->iovec ? oxl_get_size(sub) : 0;
          size_t sym_count = elf_local_symbol_count(sub);
          max_sym_count = std::max(max_sym_count, sym_count);
          // The extended index buffer is needed only for inputs that have such a table, so it
          // follows the largest of those and not the largest input overall.
          if (sym_count > max_sym_shndx_count && st->symtab_shndx_index != 0) max_sym_shndx_count = sym_count;
          if ((sec->flags & SEC_RELOC) && esdi) {
            size_t ext_size = (esdi->rel.hdr ? esdi->rel.hdr->sh_size : 0) + (esdi->rela.hdr ? esdi->rela.hdr->sh_size : 0);
            max_external_reloc_size = std::max(max_external_reloc_size, ext_size);
            size_t count = sec->reloc_count;
            // The smallest 32-bit ELF relocation takes 8 bytes, so a 4000-byte file cannot hold
            // more than 500. A larger count in a damaged header would otherwise lead to a huge
            // allocation.
            if (fsize > 0 && count > size_t(fsize) / 8) count = size_t(fsize) / 8;
            max_internal_reloc_count = std::max(max_internal_reloc_count, count);
          }
        }
      }
      if (reloc_count == 0) continue;
      o->reloc_count += reloc_count;
      // Copied relocations keep their kind, and an input may have both tables, so each is counted
      // from its own header. Relocations made by the linker all go to the one kind the output
      // section uses.
      if (p->type == oxl_indirect_link_order && emit_relocs && esdi) {
        if (esdi->rel.hdr) esdo->rel.count += unsigned(entries_of(esdi->rel.hdr));
        if (esdi->rela.hdr) esdo->rela.count += unsigned(entries_of(esdi->rela.hdr));
      } else if (o->bits & SEC_BIT_USE_RELA) {
        esdo->rela.count += reloc_count;
      } else {
        esdo->rel.count += reloc_count;
      }
    }
    // The later loops that size and adjust relocations go by this flag, so it must match the count
    // exactly, including being cleared when nothing is left.
    if (o->reloc_count > 0) o->flags |= SEC_RELOC;
    else o->flags &= ~SEC_RELOC;
    // A section that is not loaded has no address unless the user gave one. This comes before the
    // layout and the section symbols, which take their values from vma.
    if (!(o->flags & SEC_ALLOC) && !(o->bits & SEC_BIT_USER_SET_VMA)) o->vma = 0;
  }

  if (!info->relocatable && merged)
    oxl_link_hash_traverse(info->hash, _oxl_elf_link_sec_merge_syms, abfd);

  // An output section of link-ordered inputs links to the output section
  // of its first input's linked section.
  for (oxl_section *o = abfd->sections; o; o = o->next) {
    elf_section_data *od = elf_section_data_of(o);
    if (!od || od->linked_to) continue;
    for (oxl_link_order *p = o->link_orders_head; p; p = p->next) {
      if (p->type != oxl_indirect_link_order) continue;
      oxl_section *s = p->u.indirect.section;
      elf_section_data *sd = is_elf_file(s->owner) && s->format_data ? elf_section_data_of(s) : nullptr;
      if (sd && (sd->this_hdr.sh_flags & SHF_LINK_ORDER) && sd->linked_to && sd->linked_to->output_section &&
          !oxl_is_abs_section(sd->linked_to->output_section)) {
        od->linked_to = sd->linked_to->output_section;
        od->this_hdr.sh_flags |= SHF_LINK_ORDER;
      }
      // Only the first input section decides. If it is not link-ordered, the output section gets
      // no link, whatever follows it.
      break;
    }
  }

  // The layout; a symbol count of one gives the symbol table its number.
  abfd->symbol_count = info->strip == strip_all ? 0 : 1;
  OXL_ASSERT(!(abfd->bits & OXL_OUTPUT_HAS_BEGUN));
  if (!_oxl_elf_compute_section_file_positions(abfd, info)) return false;

  for (oxl_section *o = abfd->sections; o; o = o->next) {
    if (!(o->flags & SEC_RELOC)) continue;
    elf_section_data *esdo = elf_section_data_of(o);
    // Sizes come before file positions, since the relocation sections cannot be placed until their
    // lengths are known.
    if (esdo->rel.hdr && !_oxl_elf_link_size_reloc_section(abfd, &esdo->rel)) return false;
    if (esdo->rela.hdr && !_oxl_elf_link_size_reloc_section(abfd, &esdo->rela)) return false;
    // From here on the counts are write positions. The input pass and the relocation link orders
    // fill each table from the start.
    esdo->rel.count = esdo->rela.count = 0;
  }
  _oxl_elf_assign_file_positions_for_relocs(abfd);

  // The symbol table starts at the next file position.
  abfd->symbol_count = 0;
  elf_internal_shdr *symtab_hdr = &t->symtab_header;
  symtab_hdr->sh_type = SHT_SYMTAB;
  symtab_hdr->sh_entsize = bed->s->sizeof_sym;
  symtab_hdr->sh_addralign = uint32_t(1) << bed->s->log_file_align;
  symtab_hdr->sh_size = 0;
  file_ptr off = t->next_file_pos;
  // The table is placed while its size is still 0, so off does not yet cover it. The real size is
  // added after the last flush, and until then nothing else may be given a position from off.
  off = _oxl_elf_assign_file_position_for_section(symtab_hdr, off, true);

  // At least 20 symbols are buffered. Raising this only saves writes, because a full buffer is
  // flushed at any size.
  flinfo.symbuf_size = info->keep_memory && max_sym_count >= 20 ? max_sym_count : 20;
  flinfo.symbuf = static_cast<uint8_t *>(oxl_malloc2(flinfo.symbuf_size, bed->s->sizeof_sym));
  if (!flinfo.symbuf) return false;
  // Section numbers from 0xff00 up are reserved in the 16-bit st_shndx field, so an output with
  // that many sections needs the separate 32-bit index table.
  if (elf_numsections(abfd) > 0xff00) {
    flinfo.shndxbuf_size = 2 * max_sym_count + elf_numsections(abfd) + 1000;
    flinfo.symshndxbuf = static_cast<uint8_t *>(oxl_zmalloc2(flinfo.shndxbuf_size, 4));
    if (!flinfo.symshndxbuf) return false;
  }

  if (info->strip != strip_all || emit_relocs) {
    elf_internal_sym elfsym{};
    elfsym.st_shndx = SHN_UNDEF;
    if (elf_link_output_sym(&flinfo, nullptr, &elfsym, oxl_und_section, nullptr) != 1) return false;
    for (unsigned int i = 1; i < elf_numsections(abfd); i++) {
      oxl_section *o = elf_elfsections(abfd)[i]->section;
      // Headers such as the symbol or string tables have no section behind them and get no section
      // symbol.
      if (!o || o->owner != abfd) continue;
      // Records the number this symbol is about to get, which relocations against the section use.
      // With the null symbol at 0, the first section symbol is 1. The assignment must come before
      // the call, which raises the count.
      o->format_index = int(abfd->symbol_count);
      elfsym = elf_internal_sym{};
      elfsym.st_info = elf_st_info(STB_LOCAL, STT_SECTION);
      elfsym.st_shndx = i;
      if (!info->relocatable) elfsym.st_value = o->vma;
      if (elf_link_output_sym(&flinfo, nullptr, &elfsym, o, nullptr) != 1) return false;
    }
  }

  // Buffers for the largest input.
  auto alloc = [](size_t count, size_t size) { return count != 0 && size != 0 ? oxl_malloc2(count, size) : nullptr; };
  unsigned int per = bed->s->int_rels_per_ext_rel ? bed->s->int_rels_per_ext_rel : 1;
  // Section contents and external relocations are read per section (the
  // readers allocate what each needs), so only their sizes were noted.
  (void)max_contents_size;
  (void)max_external_reloc_size;
  // Sized in internal relocations, so the count is multiplied by the parts per external entry. All
  // these buffers are shared by the inputs and are big enough for the largest one.
  flinfo.internal_relocs = static_cast<elf_internal_rela *>(alloc(max_internal_reloc_count * per, sizeof(elf_internal_rela)));
  flinfo.internal_relocs_capacity = max_internal_reloc_count * per;
  flinfo.external_syms = static_cast<uint8_t *>(alloc(max_sym_count, bed->s->sizeof_sym));
  flinfo.internal_syms = static_cast<elf_internal_sym *>(alloc(max_sym_count, sizeof(elf_internal_sym)));
  flinfo.indices = static_cast<long *>(alloc(max_sym_count, sizeof(long)));
  flinfo.sections = static_cast<oxl_section **>(alloc(max_sym_count, sizeof(oxl_section *)));
  flinfo.locsym_shndx = static_cast<uint8_t *>(alloc(max_sym_shndx_count, 4));
  if ((max_internal_reloc_count && !flinfo.internal_relocs) ||
      (max_sym_count && (!flinfo.external_syms || !flinfo.internal_syms || !flinfo.indices || !flinfo.sections)) ||
      (max_sym_shndx_count && !flinfo.locsym_shndx))
    return false;

  // The size of the thread-local segment.
  if (htab->tls_section) {
    oxl_vma end = 0;
    for (oxl_section *sec = htab->tls_section; sec && (sec->flags & SEC_THREAD_LOCAL); sec = sec->next) {
      oxl_size_type size = sec->size;
      // A section without contents, such as zero-initialised thread data, may still show size 0.
      // Its extent is then the end of its last link order.
      if (size == 0 && !(sec->flags & SEC_HAS_CONTENTS) && sec->link_orders_tail)
        size = sec->link_orders_tail->offset + sec->link_orders_tail->size;
      end = sec->vma + size;
    }
    // Rounds the end up to the alignment of the first thread-local section. With a start of
    // 0x1000, an end of 0x1034 and a power of 4, the end becomes 0x1040 and the segment size 0x40.
    if (bed->static_tls_alignment == 1) {
      oxl_vma align = oxl_vma(1) << htab->tls_section->alignment_power;
      end = (end + align - 1) & ~(align - 1);
    }
    htab->tls_segment_size = end - htab->tls_section->vma;
  }

  // Comes before the input pass because it changes output offsets, and contents and relocations
  // are written using those.
  for (oxl_section *o = abfd->sections; o; o = o->next)
    if (!elf_order_linked_sections(abfd, o)) return false;

  // The input pass: each input file once, when its first section is met.
  for (oxl *sub = info->input_oxls; sub; sub = sub->link_next) sub->bits &= ~OXL_OUTPUT_HAS_BEGUN;
  for (oxl_section *o = abfd->sections; o; o = o->next) {
    for (oxl_link_order *p = o->link_orders_head; p; p = p->next) {
      // Inputs that are not ELF or are of another class cannot go through the ELF path, so they
      // are copied by the default handler one link order at a time.
      if (p->type == oxl_indirect_link_order && is_elf_file(p->u.indirect.section->owner) &&
          elf_tdata(p->u.indirect.section->owner)->elf_header.e_ident[EI_CLASS] == t->elf_header.e_ident[EI_CLASS]) {
        oxl *sub = p->u.indirect.section->owner;
        if (!(sub->bits & OXL_OUTPUT_HAS_BEGUN)) {
          // Handles the whole file, not just this section, which is why later link orders from the
          // same file find the bit set and do nothing.
          if (!elf_link_input_oxl(&flinfo, sub)) return false;
          sub->bits |= OXL_OUTPUT_HAS_BEGUN;
        }
      } else if (p->type == oxl_section_reloc_link_order || p->type == oxl_symbol_reloc_link_order) {
        if (!elf_reloc_link_order(abfd, info, o, p)) return false;
      } else {
        if (!_oxl_default_link_order(abfd, info, o, p)) return false;
      }
    }
  }

  if (!info->save_memory)
    for (oxl *sub = info->input_oxls; sub; sub = sub->link_next)
      if (is_elf_file(sub) && elf_tdata(sub)->symbol_buffer) {
        free(elf_tdata(sub)->symbol_buffer);
        elf_tdata(sub)->symbol_buffer = nullptr;
      }

  // Globals that became local.
  elf_outext_info eoinfo{false, true, &flinfo};
  oxl_link_hash_traverse(info->hash, elf_link_output_extsym, &eoinfo);
  if (eoinfo.failed) return false;
  if (bed->elf_backend_output_arch_local_syms &&
      !bed->elf_backend_output_arch_local_syms(abfd, info, &flinfo, output_sym_thunk))
    return false;

  // For a symbol table sh_info is the index of the first global. The count is right only at this
  // point, after the last local and before the first global.
  symtab_hdr->sh_info = abfd->symbol_count;

  // The dynamic section symbols and the local dynamic symbols.
  if (dynamic && flinfo.dynsym_sec && flinfo.dynsym_sec->output_section != oxl_abs_section) {
    long last_local = 0;
    uint8_t *dyncontents = flinfo.dynsym_sec->contents;
    if ((info->shared_output || htab->relocatable_executable) && dyncontents) {
      for (oxl_section *s = abfd->sections; s; s = s->next) {
        int dynindx = elf_section_data_of(s)->dynindx;
        // Only sections that were given a place in the dynamic symbol table have a positive index;
        // entry 0 is the null symbol.
        if (dynindx <= 0) continue;
        elf_internal_sym sym{};
        sym.st_info = elf_st_info(STB_LOCAL, STT_SECTION);
        sym.st_shndx = unsigned(elf_section_data_of(s)->this_idx);
        OXL_ASSERT(sym.st_shndx > 0);
        if (!check_dynsym(abfd, &sym)) return false;
        sym.st_value = s->vma;
        bed->s->swap_symbol_out(abfd, &sym, dyncontents + size_t(dynindx) * bed->s->sizeof_sym, nullptr);
        last_local = std::max<long>(last_local, dynindx);
      }
    }
    for (elf_local_dynamic_symbol *e = htab->local_dynamic_symbols; e && dyncontents; e = e->next) {
      elf_internal_sym sym = e->sym;
      // Clears the two visibility bits, on a copy, so the recorded symbol stays as it was read.
      sym.st_other &= ~3u;
      oxl_section *s = oxl_section_from_elf_index(e->input_file, e->sym.st_shndx);
      if (s && s->output_section) {
        sym.st_shndx = unsigned(elf_section_data_of(s->output_section)->this_idx);
        if (!check_dynsym(abfd, &sym)) return false;
        // Moves the value from the input section to its final address: output section at 0x8000,
        // input placed at 0x40 and symbol at 4 give 0x8044. A symbol whose section is not in the
        // output keeps its recorded index and value.
        sym.st_value = s->output_section->vma + s->output_offset + e->sym.st_value;
      }
      last_local = std::max(last_local, e->dynamic_index);
      bed->s->swap_symbol_out(abfd, &sym, dyncontents + size_t(e->dynamic_index) * bed->s->sizeof_sym, nullptr);
    }
    if (flinfo.dynsym_sec->output_section && elf_section_data_of(flinfo.dynsym_sec->output_section))
      elf_section_data_of(flinfo.dynsym_sec->output_section)->this_hdr.sh_info = uint32_t(last_local + 1);
  }

  // The globals, and with them the dynamic symbols.
  eoinfo.failed = false;
  eoinfo.localsyms = false;
  oxl_link_hash_traverse(info->hash, elf_link_output_extsym, &eoinfo);
  if (eoinfo.failed) return false;
  if (bed->elf_backend_output_arch_syms && !bed->elf_backend_output_arch_syms(abfd, info, &flinfo, output_sym_thunk))
    return false;
  // Writes the symbols still in the buffer. Only after this is sh_size the full size of the table,
  // which the next position depends on.
  if (!elf_link_flush_output_syms(&flinfo, bed)) return false;

  off += file_ptr(symtab_hdr->sh_size);
  elf_internal_shdr *shndx_hdr = &t->symtab_shndx_header;
  if (t->symtab_shndx_index != 0 && shndx_hdr->sh_name != 0) {
    shndx_hdr->sh_type = SHT_SYMTAB_SHNDX;
    shndx_hdr->sh_entsize = 4;
    shndx_hdr->sh_addralign = 4;
    // One 4-byte entry for each symbol, in the same order as the symbol table.
    shndx_hdr->sh_size = 4 * abfd->symbol_count;
    off = _oxl_elf_assign_file_position_for_section(shndx_hdr, off, true);
    size_t amt = size_t(abfd->symbol_count) * 4;
    std::vector<uint8_t> zeros;
    const uint8_t *from = flinfo.symshndxbuf;
    // If the table exists but no index buffer was needed, zeros are written, meaning that no
    // symbol uses an extended index.
    if (!from) {
      zeros.assign(amt, 0);
      from = zeros.data();
    }
    if (oxl_seek(abfd, shndx_hdr->sh_offset, SEEK_SET) != 0 || oxl_bwrite(from, file_ptr(amt), abfd) != file_ptr(amt))
      return false;
  }

  elf_internal_shdr *strtab_hdr = &t->strtab_header;
  strtab_hdr->sh_type = SHT_STRTAB;
  strtab_hdr->sh_flags = 0;
  strtab_hdr->sh_addr = 0;
  // The string table can be measured only now, as each symbol written may have added a name.
  strtab_hdr->sh_size = uint32_t(_oxl_stringtab_size(flinfo.symstrtab));
  strtab_hdr->sh_entsize = 0;
  strtab_hdr->sh_link = 0;
  strtab_hdr->sh_info = 0;
  strtab_hdr->sh_addralign = 1;
  off = _oxl_elf_assign_file_position_for_section(strtab_hdr, off, true);
  t->next_file_pos = off;
  // With everything stripped and no relocations kept, no symbols may have been written, and then
  // the strings are left out too.
  if (abfd->symbol_count > 0 &&
      (oxl_seek(abfd, strtab_hdr->sh_offset, SEEK_SET) != 0 || !_oxl_stringtab_emit(abfd, flinfo.symstrtab)))
    return false;

  // The output relocations get their final symbol indices.
  for (oxl_section *o = abfd->sections; o; o = o->next) {
    if (!(o->flags & SEC_RELOC)) continue;
    elf_section_data *esdo = elf_section_data_of(o);
    // Has to wait until both walks over the globals are done, since that is when the hash entries
    // have their output indices. The tables are still in memory, so they are patched there.
    if (esdo->rel.hdr) elf_link_adjust_relocs(abfd, &esdo->rel);
    if (esdo->rela.hdr) elf_link_adjust_relocs(abfd, &esdo->rela);
    o->reloc_count = 0;
  }

  size_t relativecount = 0;
  oxl_section *reldyn = nullptr;
  // Sorting also reports the section it sorted and the number of relative relocations, and both
  // are passed on to the step that fills in the dynamic entries. Without combining they stay null
  // and 0.
  if (dynamic && info->combine_relocs && dynobj) relativecount = elf_sort_dynamic_relocs(abfd, info, &reldyn);

  if (dynamic && !oxl_elf_finish_dynamic_entries(abfd, info, reldyn, relativecount)) return false;

  if (dynobj) {
    if (bed->elf_backend_finish_dynamic_sections && !bed->elf_backend_finish_dynamic_sections(abfd, info))
      return false;
    if (!oxl_elf_write_dynamic_sections(abfd, info)) return false;
  }

  if (info->relocatable) {
    bool failed = false;
    // The section walk returns no result, so the callback reports failure through this flag, which
    // is checked once the walk is over.
    oxl_map_over_sections(abfd, oxl_elf_set_group_contents, &failed);
    if (failed) return false;
  }

  stab_info *stabs = static_cast<stab_info *>(htab->stab_state);
  if (stabs && stabs->stabstr && !_oxl_write_stab_strings(abfd, stabs)) return false;
  if (info->make_eh_frame_header && !_oxl_elf_write_section_eh_frame_hdr(abfd, info)) return false;

  t->made_by_linker = true;

  if (attr_section) {
    // The size is the one measured before the layout, so the rebuilt attributes fit the space set
    // aside for them. The section lost its link orders earlier, so the input pass wrote nothing
    // here.
    std::vector<uint8_t> contents(attr_size);
    oxl_elf_set_obj_attr_contents(abfd, contents.data(), attr_size);
    if (!oxl_set_section_contents(abfd, attr_section, contents.data(), 0, attr_size)) return false;
  }
  return true;
}
