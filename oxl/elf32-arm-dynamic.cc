// Dynamic linking of ARM outputs: the counts the relocations of each input
// make (GOT entries, PLT entries with their Thumb halfwords, dynamic
// relocations), the sizing of ".plt", ".got", ".got.plt", ".dynbss" and the
// dynamic relocation sections from them, and the PLT entries, GOT words,
// dynamic relocations and ".dynamic" values written at the end of the link.
#include <cstdlib>
#include <cstring>
#include <string>

#include "oxl/elf-syms.h"
#include "oxl/elf32-arm-link.h"
#include "oxl/internal.h"

namespace {

// Carries dynamic linking through three stages that must run in order: count, size, write.
// Scanning relocations raises reference counts on global symbols and in per-file tables for local
// ones, and garbage collection lowers them again for dropped sections. Sizing turns counts above
// zero into offsets in the PLT and GOT, with -1 for no entry, and reserves room for each dynamic
// relocation. The final stage fills that room, so its conditions have to match those used in
// sizing. The link hash table holds the sections and settings the stages share.
arm_link_entry *arm_entry(elf_link_hash_entry *h) { return reinterpret_cast<arm_link_entry *>(h); }

// The order of the tests matters: the ELF data may be read only once the file is known to have
// format data and to be ELF. A null file is simply not ARM.
bool is_arm_elf(const oxl *f) {
  return f && f->format_data && f->target->flavour == oxl_target_elf_flavour && elf_tdata(f)->target_id == ARM_ELF_DATA;
}

// No other module can supply such a symbol, so its address is settled as zero at link time. Sizing
// gives it no PLT entry and counts no GOT relocation for it.
bool undefweak_hidden(const elf_link_hash_entry *h) {
  return h->root.type == link_sym_undefined_weak && elf_visibility(h->other) != STV_DEFAULT;
}

bool calls_local(oxl_link_info *info, elf_link_hash_entry *h) { return _oxl_elf_symbol_refs_local_p(h, info, true); }
bool references_local(oxl_link_info *info, elf_link_hash_entry *h) {
  return _oxl_elf_symbol_refs_local_p(h, info, false);
}

// Whether the final link will offer H to the back end's symbol finishing.
bool will_finish(bool dyn, bool shared, const elf_link_hash_entry *h) {
  // In an executable a symbol forced local is not finished, while in a shared output it is, even
  // without a dynamic index. Sizing asks this before it reserves space, because an entry reserved
  // for a symbol that is never finished would stay unwritten.
  return dyn && (shared || !h->forced_local) && (h->dynamic_index != -1 || h->forced_local);
}

bool shared_like(oxl_link_info *info, const elf32_arm_link_hash_table *htab) {
  return info->shared_output || htab->root.relocatable_executable;
}

// A section dropped from the link is assigned to the absolute output section without being
// absolute itself. One with no output section at all does not count as discarded here.
bool discarded(const oxl_section *s) {
  return s->output_section && oxl_is_abs_section(s->output_section) && !oxl_is_abs_section(s);
}

// Reads the output section without a test, so it may be called only for a section that has been
// placed.
oxl_vma out_addr(const oxl_section *s) { return s->output_section->vma + s->output_offset; }

// PLT code is stored so that it reads as instructions in the output's code
// byte order: little-endian in a BE8 image.
void put_arm_insn(elf32_arm_link_hash_table *htab, oxl *output, uint32_t insn, uint8_t *p) {
  // With a big-endian output and swapped code bytes (BE8) the two sides differ, so the order is
  // little-endian and 0xe28fc600 is stored as 00 c6 8f e2. Without the swap the code follows the
  // output's own byte order.
  bool big = (output->target->byteorder == OXL_ENDIAN_LITTLE) == htab->swap_code_bytes;
  for (int k = 0; k < 4; k++) p[big ? k : 3 - k] = uint8_t(insn >> (24 - 8 * k));
}
void put_thumb_insn(elf32_arm_link_hash_table *htab, oxl *output, uint32_t insn, uint8_t *p) {
  bool big = (output->target->byteorder == OXL_ENDIAN_LITTLE) == htab->swap_code_bytes;
  p[big ? 0 : 1] = uint8_t(insn >> 8);
  p[big ? 1 : 0] = uint8_t(insn);
}

// References must be counted on the entry that ends up with the definition, so chains of indirect
// and warning entries are walked to the end.
elf_link_hash_entry *followed(elf_link_hash_entry *h) {
  while (h && (h->root.type == link_sym_indirect || h->root.type == link_sym_warning))
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.target);
  return h;
}

// The global a relocation's symbol index names, followed to its real entry,
// in *H (null for a local symbol); false when a global has no entry.
bool reloc_symbol(elf_link_hash_entry **sym_hashes, size_t extsymoff, size_t r_symndx,
                  elf_link_hash_entry **h) {
  *h = nullptr;
  // Indexes below extsymoff are local symbols. For a file with a bad symbol table the callers pass
  // 0, so each index is looked up among the hashes instead. Callers skip the relocation on false.
  if (r_symndx < extsymoff) return true;
  *h = sym_hashes ? followed(sym_hashes[r_symndx - extsymoff]) : nullptr;
  return *h != nullptr;
}

size_t section_reloc_count(oxl_section *sec) {
  elf_section_data *d = elf_section_data_of(sec);
  size_t n = 0;
  // A section may have both a REL and a RELA header, and the count covers the two together. A
  // header with entry size 0 is left out, as it would divide by zero.
  for (const elf_internal_shdr *hdr : {d->rel.hdr, d->rela.hdr})
    if (hdr && hdr->sh_entsize) n += hdr->sh_size / hdr->sh_entsize;
  return n;
}

// The section a local symbol is defined in (null when it cannot be read).
oxl_section *local_symbol_section(oxl *abfd, size_t index) {
  elf_internal_sym sym{};
  elf_internal_shdr *hdr = &elf_tdata(abfd)->symtab_header;
  if (!oxl_elf_get_elf_syms(abfd, hdr, 1, index, &sym, nullptr, nullptr)) return nullptr;
  return oxl_section_from_elf_index(abfd, sym.st_shndx);
}

// Makes one zeroed block for two arrays: n reference counts and, right behind them, n bytes for
// the TLS kinds. With 10 local symbols the kinds begin at counts + 10. Calling it again is
// harmless, since an existing block is kept. The arrays belong to the input file and are indexed
// by local symbol number.
bool allocate_local_got(oxl *abfd) {
  if (elf_tdata(abfd)->local_got) return true;
  size_t n = elf_local_symbol_count(abfd);
  // Keeps the allocation from being empty for a file without local symbols.
  if (n == 0) n = 1;
  auto *counts = static_cast<elf_gotplt_value *>(oxl_zalloc(abfd, n * (sizeof(elf_gotplt_value) + 1)));
  if (!counts) return false;
  elf_tdata(abfd)->local_got = counts;
  reinterpret_cast<arm_elf_file_data *>(elf_tdata(abfd))->local_tls_kinds = reinterpret_cast<uint8_t *>(counts + n);
  return true;
}

// Together with is_call_reloc this decides which relocations count toward a symbol's PLT
// references. Both the check and the sweep use the two lists, so a type added here is counted up
// and down alike.
bool is_data_reloc(unsigned int r_type) {
  switch (r_type) {
  case R_ARM_ABS32:
  case R_ARM_ABS32_NOI:
  case R_ARM_REL32:
  case R_ARM_REL32_NOI:
  case R_ARM_MOVW_ABS_NC:
  case R_ARM_MOVT_ABS:
  case R_ARM_THM_MOVW_ABS_NC:
  case R_ARM_THM_MOVT_ABS:
  case R_ARM_MOVW_PREL_NC:
  case R_ARM_MOVT_PREL:
  case R_ARM_THM_MOVW_PREL_NC:
  case R_ARM_THM_MOVT_PREL: return true;
  default: return false;
  }
}

// A global symbol reached by one of these types is marked as needing a PLT entry, even when its
// symbol type does not say that it is a function.
bool is_call_reloc(unsigned int r_type) {
  switch (r_type) {
  case R_ARM_PC24:
  case R_ARM_THM_CALL:
  case R_ARM_PLT32:
  case R_ARM_CALL:
  case R_ARM_JUMP24:
  case R_ARM_THM_JUMP24:
  case R_ARM_PREL31:
  case R_ARM_THM_JUMP19: return true;
  default: return false;
  }
}

bool create_got_section(oxl *dynobj, oxl_link_info *info) {
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  if (!htab) return false;
  // Symbian outputs get no GOT from here, so the section pointers stay unset and later code has to
  // test them.
  if (htab->is_symbian) return true;
  if (!_oxl_elf_create_got_section(dynobj, info)) return false;
  htab->got_sec = oxl_get_section_by_name(dynobj, ".got");
  htab->gotplt_sec = oxl_get_section_by_name(dynobj, ".got.plt");
  if (!htab->got_sec || !htab->gotplt_sec) {
    oxl_assert(__FILE__, __LINE__);
    return false;
  }
  htab->relgot_sec = oxl_get_section_by_name(dynobj, htab->rel_only ? ".rel.got" : ".rela.got");
  return htab->relgot_sec != nullptr;
}

// The first dynamic file of the link: INPUT when there is none yet.
oxl *dynamic_file(elf32_arm_link_hash_table *htab, oxl *input) {
  // The file chosen first stays the owner for the whole link, because the created sections hang on
  // it and are looked up there by name.
  if (!htab->root.dynamic_owner) htab->root.dynamic_owner = input;
  return htab->root.dynamic_owner;
}

} // namespace

// A REL record is an offset and an info word, 8 bytes; RELA adds a 4-byte addend. Sizing and
// writing both use this number, so the reserved and the used space agree.
unsigned int elf32_arm_reloc_size(const elf32_arm_link_hash_table *htab) { return htab->rel_only ? 8 : 12; }

void elf32_arm_add_dynreloc(oxl *output, elf32_arm_link_hash_table *htab, oxl_section *sreloc,
                            elf_internal_rela *rel) {
  const elf_back_end_data *bed = get_elf_backend_data(output);
  const unsigned int size = elf32_arm_reloc_size(htab);
  // A record past the sized section is a counting fault; it is dropped
  // rather than written past the contents.
  if (!sreloc->contents || oxl_size_type(sreloc->reloc_count + 1) * size > sreloc->size) {
    oxl_assert(__FILE__, __LINE__);
    return;
  }
  // The count doubles as the index of the next free record, which is why sizing resets it to 0.
  // With 24 bytes of REL records, three calls land at offsets 0, 8 and 16, and a fourth is refused
  // above.
  uint8_t *loc = sreloc->contents + size_t(sreloc->reloc_count++) * size;
  if (htab->rel_only) bed->s->swap_reloc_out(output, rel, loc);
  else bed->s->swap_reloca_out(output, rel, loc);
}

// Null until a GOT relocation against one of the file's local symbols has made the array, so
// callers test it.
elf_gotplt_value *elf32_arm_local_got(oxl *abfd) { return static_cast<elf_gotplt_value *>(elf_tdata(abfd)->local_got); }
uint8_t *elf32_arm_local_tls_kinds(oxl *abfd) {
  return reinterpret_cast<arm_elf_file_data *>(elf_tdata(abfd))->local_tls_kinds;
}

bool elf32_arm_create_dynamic_sections(oxl *dynobj, oxl_link_info *info) {
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  if (!htab) return false;
  // The relocation check may have made the GOT already, when it met a GOT relocation before the
  // dynamic sections were asked for; it must not be made twice.
  if (!htab->got_sec && !create_got_section(dynobj, info)) return false;
  if (!_oxl_elf_create_dynamic_sections(dynobj, info)) return false;
  htab->plt_sec = oxl_get_section_by_name(dynobj, ".plt");
  htab->relplt_sec = oxl_get_section_by_name(dynobj, htab->rel_only ? ".rel.plt" : ".rela.plt");
  htab->dynbss_sec = oxl_get_section_by_name(dynobj, ".dynbss");
  // Copy relocations exist only in executables, so a shared output has no such section and its
  // absence is not an error.
  if (!info->shared_output) htab->relbss_sec = oxl_get_section_by_name(dynobj, htab->rel_only ? ".rel.bss" : ".rela.bss");
  if (!htab->plt_sec || !htab->relplt_sec || !htab->dynbss_sec || (!info->shared_output && !htab->relbss_sec)) {
    (*_oxl_error_handler)(_("%B: the dynamic sections of the link could not be made"), dynobj);
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  return true;
}

// ------------------------------------------------------------ counting

bool elf32_arm_check_relocs(oxl *abfd, oxl_link_info *info, oxl_section *sec, const elf_internal_rela *relocs) {
  // A relocatable link passes its relocations on to a later link, so no GOT, PLT or dynamic
  // relocation is counted yet.
  if (info->relocatable) return true;
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  if (!htab) return false;
  // A relocatable executable needs dynamic relocations even if no shared library takes part, so
  // the first file checked brings the dynamic sections into being.
  if (!htab->root.dynamic_owner && htab->root.relocatable_executable) {
    htab->root.dynamic_owner = abfd;
    if (!_oxl_elf_link_create_dynamic_sections(abfd, info)) return false;
  }
  elf_file_data *t = elf_tdata(abfd);
  const size_t nsyms = elf_file_symbol_count(abfd);
  const size_t locsymcount = elf_local_symbol_count(abfd);
  const size_t extsymoff = t->bad_symtab ? 0 : locsymcount;
  auto **sym_hashes = static_cast<elf_link_hash_entry **>(t->sym_hashes);
  const size_t count = section_reloc_count(sec);

  for (size_t i = 0; i < count; i++) {
    const elf_internal_rela *rel = &relocs[i];
    const size_t r_symndx = rel->r_info >> 8;
    const unsigned int r_type = arm_real_reloc_type(htab, rel->r_info & 0xff);
    // Index 0 is the null symbol and is accepted even from a file with no symbols at all.
    if (r_symndx >= nsyms && (nsyms != 0 || r_symndx != 0)) {
      (*_oxl_error_handler)(_("%B: bad symbol index: %d"), abfd, int(r_symndx));
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
    elf_link_hash_entry *h;
    if (!reloc_symbol(sym_hashes, extsymoff, r_symndx, &h)) continue;
    arm_link_entry *eh = h ? arm_entry(h) : nullptr;

    switch (r_type) {
    case R_ARM_GOT32:
    case R_ARM_GOT_PREL:
    case R_ARM_TLS_GD32:
    case R_ARM_TLS_IE32:
    case R_ARM_TLS_LDM32:
    case R_ARM_GOTOFF32:
    case R_ARM_GOTPC: {
      // The three types left out here need the GOT section to exist but have no entry of their own
      // for the symbol.
      if (r_type != R_ARM_TLS_LDM32 && r_type != R_ARM_GOTOFF32 && r_type != R_ARM_GOTPC) {
        uint8_t kind = r_type == R_ARM_TLS_GD32 ? GOT_TLS_GD : r_type == R_ARM_TLS_IE32 ? GOT_TLS_IE : GOT_NORMAL;
        uint8_t old;
        if (h) {
          h->got.refcount += 1;
          old = eh->tls_kind;
        } else {
          if (r_symndx >= locsymcount || !allocate_local_got(abfd)) {
            oxl_set_error(oxl_error_bad_value);
            return false;
          }
          // The count array may have been made just above, so it is fetched afresh here.
          elf32_arm_local_got(abfd)[r_symndx].refcount += 1;
          old = elf32_arm_local_tls_kinds(abfd)[r_symndx];
        }
        // No relaxation: every TLS kind asked for gets its entries.
        if (old != GOT_UNKNOWN && old != GOT_NORMAL && kind != GOT_NORMAL) kind |= old;
        // A symbol reached both by general dynamic and by initial exec code ends up with both kind
        // bits set, and sizing then gives it 8 + 4 = 12 bytes.
        if (old != kind) {
          if (h) eh->tls_kind = kind;
          else elf32_arm_local_tls_kinds(abfd)[r_symndx] = kind;
        }
      }
      // Local dynamic code needs only the module's own ID, so one slot pair serves the whole link
      // and its count is kept in the hash table, not on a symbol.
      if (r_type == R_ARM_TLS_LDM32) htab->tls_module_slot.refcount += 1;
      if (!htab->got_sec && !create_got_section(dynamic_file(htab, abfd), info)) return false;
      break;
    }

    case R_ARM_ABS12:
      if (!htab->is_vxworks) break;
      goto counted;

    case R_ARM_MOVW_ABS_NC:
    case R_ARM_MOVT_ABS:
    case R_ARM_THM_MOVW_ABS_NC:
    case R_ARM_THM_MOVT_ABS:
      // These instructions carry half of an address each, and a shared object's address is not
      // known until it is loaded, so the absolute forms are refused there.
      if (info->shared_output) {
        const reloc_howto *howto = elf32_arm_howto_from_type(r_type);
        (*_oxl_error_handler)(
            _("%B: relocation %s against `%s' can not be used when making a shared object; recompile with -fPIC"),
            abfd, howto && howto->name ? howto->name : "", h ? h->root.root.string : "a local symbol");
        oxl_set_error(oxl_error_bad_value);
        return false;
      }
      goto counted;

    case R_ARM_ZUK_VTINHERIT:
      if (!oxl_elf_gc_record_vtinherit(abfd, sec, h, rel->r_offset)) return false;
      break;
    case R_ARM_ZUK_VTENTRY:
      // The slot used is the relocation's addend.  A REL record has none of
      // its own and this type takes no bits from the place (its source mask
      // is 0: the place is code at the use, not an offset), so only the
      // RELA form of VxWorks can name a slot other than the first.
      if (h && !oxl_elf_gc_record_vtentry(abfd, sec, h, oxl_vma(rel->r_addend))) return false;
      break;

    default:
      if (!is_data_reloc(r_type) && !is_call_reloc(r_type)) break;
    counted:
      if (h) {
        // A direct reference from an executable may require a copy of the variable in the
        // executable itself; the symbol adjustment looks at this flag to decide.
        if (!info->shared_output) h->non_got_ref = 1;
        if (is_call_reloc(r_type) || (r_type == R_ARM_ABS12 && htab->is_vxworks)) h->needs_plt = 1;
        // A PLT entry, when the symbol gets one, serves every reference.
        h->plt.refcount += 1;
        // A Thumb BL can be turned into BLX and then reach ARM code directly, so whether it needs
        // the Thumb halfwords before the PLT entry is settled in sizing. The Thumb jumps cannot
        // change state and need them in any case.
        if (r_type == R_ARM_THM_CALL) eh->maybe_thumb_plt_refs += 1;
        if (r_type == R_ARM_THM_JUMP24 || r_type == R_ARM_THM_JUMP19) eh->thumb_plt_refs += 1;
      }
      // An absolute word needs fixing at load time even for a local symbol. The other types need a
      // dynamic relocation only if the symbol is global, not served by a PLT entry, and may be
      // bound to a definition elsewhere; a distance within the module does not change when it is
      // loaded.
      if (shared_like(info, htab) && (sec->flags & SEC_ALLOC) &&
          (r_type == R_ARM_ABS32 || r_type == R_ARM_ABS32_NOI ||
           (h && !h->needs_plt && (!info->bind_symbolic || !h->regular_def)))) {
        oxl *dynobj = htab->root.dynamic_owner;
        oxl_section *sreloc =
            dynobj ? _oxl_elf_make_dynamic_reloc_section(sec, dynobj, 2, abfd, !htab->rel_only) : nullptr;
        if (!sreloc) return false;
        if (htab->is_symbian) sreloc->flags &= ~uint32_t(SEC_LOAD | SEC_ALLOC);
        arm_dyn_reloc_count **head;
        if (h) {
          head = &eh->dynreloc_counts;
        } else {
          // Counts for a local symbol are hung on the section that defines it, not on the one
          // holding the relocation, so the sweep can drop them with the defining section. When
          // that section cannot be found, or has no ELF data, the relocation's own section takes
          // them.
          oxl_section *s = local_symbol_section(abfd, r_symndx);
          if (!s || !s->format_data) s = sec;
          head = reinterpret_cast<arm_dyn_reloc_count **>(&elf_section_data_of(s)->local_dynrel);
        }
        arm_dyn_reloc_count *p = *head;
        // Relocations are checked one section at a time, so a record for this section can only be
        // at the head of the list. Three references from one section and then two from another
        // give two records, with counts 3 and 2.
        if (!p || p->section != sec) {
          p = static_cast<arm_dyn_reloc_count *>(oxl_zalloc(htab->root.dynamic_owner, sizeof *p));
          if (!p) return false;
          p->next = *head;
          *head = p;
          p->section = sec;
        }
        // The PC-relative count is a part of the total, not an addition to it. Sizing subtracts it
        // when the symbol turns out to bind locally.
        if (r_type == R_ARM_REL32 || r_type == R_ARM_REL32_NOI) p->pc_count += 1;
        p->count += 1;
      }
      break;
    }
  }
  return true;
}

// The mirror of the relocation check: what that counts up for a section
// kept, this counts down for one dropped; a bad symbol index is skipped
// here, having been reported there.
bool elf32_arm_gc_sweep_hook(oxl *abfd, oxl_link_info *info, oxl_section *sec, const elf_internal_rela *relocs) {
  if (info->relocatable) return true;
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  if (!htab) return false;
  // This list belongs to the local symbols defined in the dropped section. Cleared here, it no
  // longer adds to the relocation sections when they are sized.
  if (sec->format_data) elf_section_data_of(sec)->local_dynrel = nullptr;
  check_use_blx(htab);
  elf_file_data *t = elf_tdata(abfd);
  const size_t nsyms = elf_file_symbol_count(abfd);
  const size_t locsymcount = elf_local_symbol_count(abfd);
  const size_t extsymoff = t->bad_symtab ? 0 : locsymcount;
  auto **sym_hashes = static_cast<elf_link_hash_entry **>(t->sym_hashes);
  elf_gotplt_value *local_got = elf32_arm_local_got(abfd);
  const size_t count = section_reloc_count(sec);
  for (size_t i = 0; i < count; i++) {
    const size_t r_symndx = relocs[i].r_info >> 8;
    const unsigned int r_type = arm_real_reloc_type(htab, relocs[i].r_info & 0xff);
    if (r_symndx >= nsyms && (nsyms != 0 || r_symndx != 0)) continue;
    elf_link_hash_entry *h;
    // The symbol is resolved by the same rule as in the check, so the counts are taken from the
    // entry they were added to.
    if (!reloc_symbol(sym_hashes, extsymoff, r_symndx, &h)) continue;
    arm_link_entry *eh = h ? arm_entry(h) : nullptr;
    switch (r_type) {
    case R_ARM_GOT32:
    case R_ARM_GOT_PREL:
    case R_ARM_TLS_GD32:
    case R_ARM_TLS_IE32:
      if (h) {
        // The counts stop at zero, since a value below it would swallow a later reference.
        if (h->got.refcount > 0) h->got.refcount -= 1;
      } else if (local_got && r_symndx < locsymcount && local_got[r_symndx].refcount > 0) {
        local_got[r_symndx].refcount -= 1;
      }
      break;
    case R_ARM_TLS_LDM32:
      if (htab->tls_module_slot.refcount > 0) htab->tls_module_slot.refcount -= 1;
      break;
    default:
      if (!h || (!is_data_reloc(r_type) && !is_call_reloc(r_type))) break;
      if (h->plt.refcount > 0) {
        h->plt.refcount -= 1;
        if (r_type == R_ARM_THM_CALL && eh->maybe_thumb_plt_refs > 0) eh->maybe_thumb_plt_refs -= 1;
        if ((r_type == R_ARM_THM_JUMP24 || r_type == R_ARM_THM_JUMP19) && eh->thumb_plt_refs > 0)
          eh->thumb_plt_refs -= 1;
      }
      if (r_type == R_ARM_ABS32 || r_type == R_ARM_REL32 || r_type == R_ARM_ABS32_NOI ||
          r_type == R_ARM_REL32_NOI) {
        // A record that reaches zero is unlinked through the pointer that leads to it, which works
        // for the head and the middle of the list alike. The search ends at the first match
        // because a section has one record per symbol. The memory came from the dynamic file's
        // pool and is not released here.
        for (arm_dyn_reloc_count **pp = &eh->dynreloc_counts; *pp; pp = &(*pp)->next) {
          arm_dyn_reloc_count *p = *pp;
          if (p->section != sec) continue;
          if (r_type == R_ARM_REL32 || r_type == R_ARM_REL32_NOI) p->pc_count -= 1;
          p->count -= 1;
          if (p->count == 0) *pp = p->next;
          break;
        }
      }
      break;
    }
  }
  return true;
}

// ------------------------------------------------------------ sizing

bool elf32_arm_adjust_dynamic_symbol(oxl_link_info *info, elf_link_hash_entry *h) {
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  if (!htab) return true;
  arm_link_entry *eh = arm_entry(h);
  // Runs once the symbols are resolved, so the type is now known; the relocation check had counted
  // PLT references on data symbols as well. Functions keep their entry only if something refers to
  // them and the call can leave the module.
  if (h->type == STT_FUNC || h->type == STT_ARM_TFUNC || h->needs_plt) {
    if (h->plt.refcount <= 0 || calls_local(info, h) || undefweak_hidden(h)) {
      // Resolved at link time: no PLT entry.
      h->plt.offset = uint32_t(-1);
      eh->thumb_plt_refs = 0;
      eh->maybe_thumb_plt_refs = 0;
      h->needs_plt = 0;
    }
    return true;
  }
  // Data never goes through the PLT, so the references counted on it are turned into "no entry",
  // together with the Thumb counts that would reserve halfwords.
  h->plt.offset = uint32_t(-1);
  eh->thumb_plt_refs = 0;
  eh->maybe_thumb_plt_refs = 0;

  const bool defined = h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak;
  // A weak alias of a variable in a shared library has to follow the real definition. If that one
  // has been moved to the copy in the executable, both names must still mean the same storage.
  elf_link_hash_entry *weakdef = defined ? h->u.weak_definition : nullptr;
  if (weakdef && (weakdef->root.type == link_sym_defined || weakdef->root.type == link_sym_defined_weak)) {
    h->root.u.def.section = weakdef->root.u.def.section;
    h->root.u.def.value = weakdef->root.u.def.value;
    return true;
  }
  // A copy is needed only where a fixed-position executable refers to a library's variable
  // directly. References that go through the GOT find the variable where it is.
  if (shared_like(info, htab) || !h->non_got_ref || !defined) return true;
  if (h->size == 0) {
    (*_oxl_error_handler)(_("dynamic variable `%s' is zero size"), h->root.root.string);
    return true;
  }
  oxl_section *s = htab->dynbss_sec;
  if (!s) return false;
  // Room for one copy relocation is reserved and the symbol is marked; the mark makes the symbol
  // finishing write exactly that record later. A definition in an unallocated section has no
  // initial value to copy at load time.
  if (h->root.u.def.section->flags & SEC_ALLOC) {
    if (!htab->relbss_sec) return false;
    htab->relbss_sec->size += elf32_arm_reloc_size(htab);
    h->needs_copy = 1;
  }
  return _oxl_elf_adjust_dynamic_copy(h, s);
}

namespace {

// True does not promise a dynamic index: a symbol forced local passes without one, so callers that
// need the index still have to test it.
bool record_dynamic(oxl_link_info *info, elf_link_hash_entry *h) {
  return h->dynamic_index != -1 || h->forced_local || oxl_elf_link_record_dynamic_symbol(info, h);
}

// The callback returns false to stop the walk, but the result of the walk is not looked at, so the
// flag is what tells the caller that something went wrong.
struct alloc_state {
  oxl_link_info *info;
  bool failed;
};

// Called once for each global symbol, it turns the counts into positions. Sections only grow here,
// and a symbol's place is the section's size before its own share is added, so no two entries
// overlap. The order of the walk fixes the layout.
bool allocate_dynrelocs(oxl_link_hash_entry *gen, void *data) {
  auto *st = static_cast<alloc_state *>(data);
  oxl_link_info *info = st->info;
  auto *h = reinterpret_cast<elf_link_hash_entry *>(gen);
  // The entry an indirect symbol points to is visited on its own, and following it would reserve
  // its space twice.
  if (h->root.type == link_sym_indirect) return true;
  if (h->root.type == link_sym_warning) {
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.target);
    if (!h) return true;
  }
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  arm_link_entry *eh = arm_entry(h);
  const unsigned int relsize = elf32_arm_reloc_size(htab);
  const bool dyn = htab->root.dynamic_sections_created;

  if (dyn && h->plt.refcount > 0 && htab->plt_sec) {
    if (!record_dynamic(info, h)) {
      st->failed = true;
      return false;
    }
    if (info->shared_output || will_finish(true, false, h)) {
      oxl_section *s = htab->plt_sec;
      // The first entry is reserved only when some symbol needs the PLT. If that entry is 20 bytes
      // and a slot 12, a first symbol with Thumb callers has its halfwords at 20 and its ARM code
      // at 24, and the next symbol starts at 36.
      if (s->size == 0) s->size += htab->plt_first_bytes;
      h->plt.offset = uint32_t(s->size);
      // Without BLX a Thumb BL cannot reach ARM code, so the doubtful references become certain
      // ones. This has to happen before the test below reserves the halfwords.
      if (!htab->blx_allowed) {
        eh->thumb_plt_refs += eh->maybe_thumb_plt_refs;
        eh->maybe_thumb_plt_refs = 0;
      }
      if (eh->thumb_plt_refs > 0) {
        h->plt.offset += 4;
        s->size += 4;
      }
      // An executable's calls to a shared function reach its PLT entry, the
      // address the function has for the whole program.
      if (!info->shared_output && !h->regular_def) {
        h->root.u.def.section = s;
        h->root.u.def.value = h->plt.offset;
        // The symbol now stands for the PLT entry, which is ARM code, so the Thumb function type
        // would make callers enter it in the wrong state.
        if (h->type == STT_ARM_TFUNC) h->type = STT_FUNC;
      }
      s->size += htab->plt_slot_bytes;
      if (!htab->is_symbian) {
        // The GOT slot and the PLT relocation are reserved in one step, so the slot's position
        // also gives the number of its relocation. The writing stage depends on that.
        eh->gotplt_slot = htab->gotplt_sec->size;
        htab->gotplt_sec->size += 4;
      }
      htab->relplt_sec->size += relsize;
    } else {
      h->plt.offset = uint32_t(-1);
      h->needs_plt = 0;
    }
  } else {
    h->plt.offset = uint32_t(-1);
    h->needs_plt = 0;
  }

  if (h->got.refcount > 0 && htab->got_sec) {
    if (!record_dynamic(info, h)) {
      st->failed = true;
      return false;
    }
    if (!htab->is_symbian) {
      oxl_section *s = htab->got_sec;
      const uint8_t kind = eh->tls_kind;
      // The offset marks the start of the symbol's entries. With both TLS kinds the general
      // dynamic pair comes first, at +0 and +4, and the initial exec word follows at +8.
      h->got.offset = uint32_t(s->size);
      if (kind == GOT_UNKNOWN) {
        (*_oxl_error_handler)(_("%B: GOT entry of `%s' of no known kind"), info->output_oxl, h->root.root.string);
        oxl_set_error(oxl_error_bad_value);
        st->failed = true;
        return false;
      }
      if (kind == GOT_NORMAL) s->size += 4;
      else {
        if (kind & GOT_TLS_GD) s->size += 8;
        if (kind & GOT_TLS_IE) s->size += 4;
      }
      long indx = 0;
      // Index 0 stands for a symbol whose value is known at link time. The real index is used only
      // if the symbol will be finished and, in a shared output, may be bound to another module.
      if (will_finish(dyn, info->shared_output, h) && (!info->shared_output || !references_local(info, h)))
        indx = h->dynamic_index;
      // Initial exec takes one relocation. General dynamic takes one for the module ID, and
      // another for the offset if the symbol is looked up by name. In a shared output with both
      // kinds, that makes 3 records, or 24 bytes as REL, for a symbol that may be bound elsewhere,
      // and 2 records for one bound locally.
      if (kind != GOT_NORMAL && (info->shared_output || indx != 0) && !undefweak_hidden(h)) {
        if (kind & GOT_TLS_IE) htab->relgot_sec->size += relsize;
        if (kind & GOT_TLS_GD) htab->relgot_sec->size += relsize;
        if ((kind & GOT_TLS_GD) && indx != 0) htab->relgot_sec->size += relsize;
      } else if (kind == GOT_NORMAL && !undefweak_hidden(h) &&
                 (info->shared_output || will_finish(dyn, false, h))) {
        htab->relgot_sec->size += relsize;
      }
    }
  } else {
    h->got.offset = uint32_t(-1);
  }

  // An exported Thumb function is entered from ARM code through glue when
  // the core cannot BLX.
  if (!htab->blx_allowed && h->dynamic_index != -1 && h->regular_def && h->type == STT_ARM_TFUNC &&
      elf_visibility(h->other) == STV_DEFAULT && htab->glue_file &&
      (h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak)) {
    // The function's real address is kept under a new local name before the exported symbol is
    // moved to the glue; afterwards the exported symbol no longer tells where the Thumb code is.
    // The glue is recorded while the symbol still has its old value.
    oxl_section *s = h->root.u.def.section;
    std::string name = std::string("__real_") + h->root.root.string;
    oxl_link_hash_entry *bh = nullptr;
    if (!_oxl_generic_link_add_one_symbol(info, s->owner, name.c_str(), SYM_GLOBAL, s, h->root.u.def.value, nullptr,
                                          true, false, &bh)) {
      st->failed = true;
      return false;
    }
    auto *myh = reinterpret_cast<elf_link_hash_entry *>(bh);
    myh->type = STT_ARM_TFUNC;
    myh->forced_local = 1;
    eh->export_stub_marker = myh;
    elf_link_hash_entry *th = record_arm_to_thumb_glue(info, h);
    if (!th) {
      st->failed = true;
      return false;
    }
    h->type = STT_FUNC;
    h->root.u.def.section = th->root.u.def.section;
    // The glue is ARM code, so bit 0, which would mark a Thumb address, is cleared.
    h->root.u.def.value = th->root.u.def.value & ~oxl_vma(1);
  }

  if (!eh->dynreloc_counts) return true;
  if (shared_like(info, htab)) {
    // A call or distance within the module is fixed at link time, so the PC-relative part goes
    // away. A record with count 5 of which 2 are PC-relative keeps 3; one with 2 of 2 is removed.
    if (calls_local(info, h)) {
      for (arm_dyn_reloc_count **pp = &eh->dynreloc_counts; *pp;) {
        arm_dyn_reloc_count *p = *pp;
        p->count -= p->pc_count;
        p->pc_count = 0;
        if (p->count == 0) *pp = p->next;
        else pp = &p->next;
      }
    }
    if (htab->is_vxworks)
      for (arm_dyn_reloc_count **pp = &eh->dynreloc_counts; *pp;) {
        if ((*pp)->section->output_section && strcmp((*pp)->section->output_section->name, ".tls_vars") == 0)
          *pp = (*pp)->next;
        else pp = &(*pp)->next;
      }
    if (eh->dynreloc_counts && h->root.type == link_sym_undefined_weak) {
      // A hidden weak undefined symbol is zero for good and needs no relocation. One with default
      // visibility may still be found at load time, so it has to be in the dynamic symbol table.
      if (elf_visibility(h->other) != STV_DEFAULT) eh->dynreloc_counts = nullptr;
      else if (!record_dynamic(info, h)) {
        st->failed = true;
        return false;
      }
    } else if (htab->root.relocatable_executable && h->dynamic_index == -1 && h->root.type == link_sym_new) {
      h->forced_local = 0;
      if (!record_dynamic(info, h)) {
        st->failed = true;
        return false;
      }
    }
  } else {
    // Only references that the dynamic linker must resolve keep their records.
    bool keep = false;
    if (!h->non_got_ref && ((h->shared_def && !h->regular_def) ||
                            (dyn && (h->root.type == link_sym_undefined_weak || h->root.type == link_sym_undefined)))) {
      if (!record_dynamic(info, h)) {
        st->failed = true;
        return false;
      }
      keep = h->dynamic_index != -1;
    }
    if (!keep) eh->dynreloc_counts = nullptr;
  }
  // What is left on the list is final, and each record is charged to the relocation section that
  // belongs to the input section it came from.
  for (arm_dyn_reloc_count *p = eh->dynreloc_counts; p; p = p->next) {
    oxl_section *sreloc = elf_section_data_of(p->section)->sreloc;
    if (sreloc) sreloc->size += p->count * relsize;
  }
  return true;
}

// Sets DF_TEXTREL at the first symbol with a dynamic relocation of a
// read-only section.
bool readonly_dynrelocs(oxl_link_hash_entry *gen, void *data) {
  auto *info = static_cast<oxl_link_info *>(data);
  auto *h = reinterpret_cast<elf_link_hash_entry *>(gen);
  if (h->root.type == link_sym_warning) h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.target);
  if (!h || h->root.type == link_sym_indirect) return true;
  for (arm_dyn_reloc_count *p = arm_entry(h)->dynreloc_counts; p; p = p->next) {
    oxl_section *s = p->section->output_section;
    if (s && (s->flags & SEC_READONLY)) {
      info->dt_flags |= DF_TEXTREL;
      // Returning false only ends the walk, as one such symbol is enough; it is not an error.
      return false;
    }
  }
  return true;
}

bool has_prefix(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

} // namespace

bool elf32_arm_size_dynamic_sections(oxl *output, oxl_link_info *info) {
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  if (!htab) return false;
  oxl *dynobj = htab->root.dynamic_owner;
  // Without a dynamic file there is nothing dynamic to size, but the other preparation before
  // allocation still has to run.
  if (!dynobj) return elf32_arm_before_allocation(output, info);
  check_use_blx(htab);
  const unsigned int relsize = elf32_arm_reloc_size(htab);

  if (htab->root.dynamic_sections_created && info->executable_output) {
    oxl_section *s = oxl_get_section_by_name(dynobj, ".interp");
    if (s) {
      static const char interp[] = "/usr/lib/ld.so.1";
      // The size is 17 bytes: the 16 characters of the path and the closing zero that the file
      // format wants. The contents point at static storage, so they must be neither written nor
      // freed.
      s->size = sizeof interp;
      s->contents = reinterpret_cast<uint8_t *>(const_cast<char *>(interp));
      s->flags |= SEC_IN_MEMORY;
    }
  }

  for (oxl *ibfd = info->input_oxls; ibfd; ibfd = ibfd->link_next) {
    // A shared library is already linked, so its relocations and local symbols add nothing to this
    // output.
    if (!is_arm_elf(ibfd) || (ibfd->flags & DYNAMIC)) continue;
    for (oxl_section *s = ibfd->sections; s; s = s->next) {
      if (!s->format_data) continue;
      for (auto *p = static_cast<arm_dyn_reloc_count *>(elf_section_data_of(s)->local_dynrel); p; p = p->next) {
        // The counts hang on the symbol's section, but what matters is whether the section holding
        // the relocations is kept; a dropped one writes no dynamic relocations.
        if (discarded(p->section)) continue;
        if (htab->is_vxworks && p->section->output_section &&
            strcmp(p->section->output_section->name, ".tls_vars") == 0)
          continue;
        if (p->count == 0) continue;
        oxl_section *srel = elf_section_data_of(p->section)->sreloc;
        if (srel) srel->size += p->count * relsize;
        if (p->section->output_section && (p->section->output_section->flags & SEC_READONLY))
          info->dt_flags |= DF_TEXTREL;
      }
    }
    elf_gotplt_value *local_got = elf32_arm_local_got(ibfd);
    if (!local_got || !htab->got_sec) continue;
    const uint8_t *kinds = elf32_arm_local_tls_kinds(ibfd);
    const size_t n = elf_local_symbol_count(ibfd);
    for (size_t j = 0; j < n; j++) {
      if (local_got[j].refcount > 0) {
        oxl_section *s = htab->got_sec;
        // Local entries are placed before the walk over the global symbols, so they come first in
        // the GOT. An unused symbol gets -1, which later stages read as no entry.
        local_got[j].offset = uint32_t(s->size);
        if (kinds[j] & GOT_TLS_GD) s->size += 8;
        if (kinds[j] & GOT_TLS_IE) s->size += 4;
        if (kinds[j] == GOT_NORMAL || kinds[j] == GOT_UNKNOWN) s->size += 4;
        if (info->shared_output || kinds[j] == GOT_TLS_GD) htab->relgot_sec->size += relsize;
      } else {
        local_got[j].offset = uint32_t(-1);
      }
    }
  }
  // The pair for local dynamic code takes 8 bytes however many references there are. Only the
  // module ID needs a relocation, and in an executable it is known at link time.
  if (htab->tls_module_slot.refcount > 0 && htab->got_sec) {
    htab->tls_module_slot.offset = htab->got_sec->size;
    htab->got_sec->size += 8;
    if (info->shared_output) htab->relgot_sec->size += relsize;
  } else {
    htab->tls_module_slot.offset = oxl_vma(-1);
  }

  alloc_state st{info, false};
  // This walk adds the global symbols' share. It must come before the contents are allocated
  // below, since the sizes are still growing here.
  oxl_link_hash_traverse(info->hash, allocate_dynrelocs, &st);
  if (st.failed) return false;

  if (!elf32_arm_before_allocation(output, info)) return false;

  bool plt = false, relocs = false;
  for (oxl_section *s = dynobj->sections; s; s = s->next) {
    if (!(s->flags & SEC_LINKER_CREATED)) continue;
    if (s == htab->plt_sec) {
      plt = s->size != 0;
    } else if (has_prefix(s->name, ".rel")) {
      if (s->size != 0) {
        // The PLT relocations are described by tags of their own, so they do not by themselves
        // call for the general relocation tags.
        if (s != htab->relplt_sec && s != htab->relplt2_sec) relocs = true;
        // The count becomes the write position in the last stage and has to start from zero.
        s->reloc_count = 0;
      }
    } else if (!has_prefix(s->name, ".got") && s != htab->dynbss_sec) {
      continue;
    }
    // A section that turned out empty is left out of the output; its contents stay null, which the
    // writing code tests for.
    if (s->size == 0) {
      s->flags |= SEC_EXCLUDE;
      continue;
    }
    if (!(s->flags & SEC_HAS_CONTENTS)) continue;
    // Zeroed memory matters: a relocation reserved but not written then reads as R_ARM_NONE and is
    // ignored by the dynamic linker.
    s->contents = static_cast<uint8_t *>(oxl_zalloc(dynobj, s->size));
    if (!s->contents) return false;
    s->flags |= SEC_IN_MEMORY;
  }

  // The entries are added now because ".dynamic" must have its final size before layout. Addresses
  // and sizes are not known yet, so those values are 0 and are filled in at the end of the link.
  if (htab->root.dynamic_sections_created) {
    if (info->executable_output && !_oxl_elf_add_dynamic_entry(info, DT_DEBUG, 0)) return false;
    if (plt && (!_oxl_elf_add_dynamic_entry(info, DT_PLTGOT, 0) || !_oxl_elf_add_dynamic_entry(info, DT_PLTRELSZ, 0) ||
                !_oxl_elf_add_dynamic_entry(info, DT_PLTREL, htab->rel_only ? DT_REL : DT_RELA) ||
                !_oxl_elf_add_dynamic_entry(info, DT_JMPREL, 0)))
      return false;
    if (relocs) {
      if (htab->rel_only) {
        if (!_oxl_elf_add_dynamic_entry(info, DT_REL, 0) || !_oxl_elf_add_dynamic_entry(info, DT_RELSZ, 0) ||
            !_oxl_elf_add_dynamic_entry(info, DT_RELENT, relsize))
          return false;
      } else if (!_oxl_elf_add_dynamic_entry(info, DT_RELA, 0) || !_oxl_elf_add_dynamic_entry(info, DT_RELASZ, 0) ||
                 !_oxl_elf_add_dynamic_entry(info, DT_RELAENT, relsize)) {
        return false;
      }
      // The walk over the local symbols may have set the flag already; the global symbols are
      // searched only if it has not.
      if (!(info->dt_flags & DF_TEXTREL)) oxl_link_hash_traverse(info->hash, readonly_dynrelocs, info);
      if ((info->dt_flags & DF_TEXTREL) && !_oxl_elf_add_dynamic_entry(info, DT_TEXTREL, 0)) return false;
    }
  }
  return true;
}

// ------------------------------------------------------------ writing

bool elf32_arm_finish_dynamic_symbol(oxl *output, oxl_link_info *info, elf_link_hash_entry *h, elf_internal_sym *sym) {
  // Another back end's link table has none of the ARM sections.
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  if (!htab) return true;
  arm_link_entry *eh = arm_entry(h);
  const unsigned int relsize = elf32_arm_reloc_size(htab);

  if (h->plt.offset != uint32_t(-1) && htab->plt_sec && htab->plt_sec->contents) {
    oxl_section *splt = htab->plt_sec, *sgot = htab->gotplt_sec, *srel = htab->relplt_sec;
    // Everything that the writes below rely on is tested first: a dynamic index to name in the
    // relocation, and offsets within their sections. A slot below 12 would fall in the GOT's three
    // header words.
    if (h->dynamic_index == -1 || !sgot || !sgot->contents || !srel->contents ||
        h->plt.offset + htab->plt_slot_bytes > splt->size || eh->gotplt_slot + 4 > sgot->size ||
        eh->gotplt_slot < 12) {
      (*_oxl_error_handler)(_("%B: PLT entry of `%s' out of its section"), output, h->root.root.string);
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
    // Slots of 4 bytes follow the 12-byte header, so slot 12 has index 0 and slot 20 index 2,
    // whose REL record is at byte 16.
    const oxl_vma plt_index = (eh->gotplt_slot - 12) / 4;
    const oxl_vma got_address = out_addr(sgot) + eh->gotplt_slot;
    const oxl_vma plt_address = out_addr(splt) + h->plt.offset;
    uint8_t *ptr = splt->contents + h->plt.offset;
    // Thumb callers enter 4 bytes before the ARM code. In Thumb state the PC reads as the
    // instruction's address plus 4, so "bx pc" jumps to the ARM entry and changes state; the nop
    // only fills the gap.
    if (eh->thumb_plt_refs > 0 && h->plt.offset >= 4) {
      put_thumb_insn(htab, output, 0x4778, ptr - 4);  // bx pc
      put_thumb_insn(htab, output, 0x46c0, ptr - 2);  // nop
    }
    // In ARM state the PC reads 8 bytes ahead. The distance is split over three instructions as 8,
    // 8 and 12 bits, 28 in all: 0x12345 becomes an add of 0, an add of 0x12000 and a load at
    // 0x345. The value is unsigned, so a GOT placed below the PLT also fails the test.
    const oxl_vma d = got_address - (plt_address + 8);
    if (d > 0x0fffffff) {
      (*_oxl_error_handler)(_("%B: PLT entry of `%s' too far from its GOT slot"), output, h->root.root.string);
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
    put_arm_insn(htab, output, 0xe28fc600u | uint32_t((d & 0x0ff00000) >> 20), ptr);     // add ip, pc, #...
    put_arm_insn(htab, output, 0xe28cca00u | uint32_t((d & 0x000ff000) >> 12), ptr + 4); // add ip, ip, #...
    put_arm_insn(htab, output, 0xe5bcf000u | uint32_t(d & 0xfff), ptr + 8);              // ldr pc, [ip, #...]!
    // Until the symbol is resolved its slot leads back to the start of the PLT, so the first call
    // goes through the first entry to the dynamic linker's resolver.
    output->target->putx32(out_addr(splt), sgot->contents + eh->gotplt_slot);
    elf_internal_rela rel{};
    rel.r_offset = got_address;
    rel.r_info = (uint32_t(h->dynamic_index) << 8) | R_ARM_JUMP_SLOT;
    const elf_back_end_data *bed = get_elf_backend_data(output);
    // The record is placed by index rather than appended, because the symbols may be finished in
    // another order than they were sized and the resolver matches record and slot by number.
    if ((plt_index + 1) * relsize <= srel->size) {
      uint8_t *loc = srel->contents + plt_index * relsize;
      if (htab->rel_only) bed->s->swap_reloc_out(output, &rel, loc);
      else bed->s->swap_reloca_out(output, &rel, loc);
    }
    // The symbol stays undefined in the dynamic table. A value left there offers the PLT entry as
    // the function's address for the whole program; with weak references only, it is cleared, or a
    // missing function would no longer compare equal to null.
    if (!h->regular_def) {
      sym->st_shndx = SHN_UNDEF;
      if (!h->regular_ref_strong) sym->st_value = 0;
    }
  }

  if (h->got.offset != uint32_t(-1) && (eh->tls_kind & (GOT_TLS_GD | GOT_TLS_IE)) == 0 && htab->got_sec &&
      htab->got_sec->contents) {
    oxl_section *sgot = htab->got_sec;
    // Bit 0 is not part of the offset, since entries are 4 bytes apart, and is masked off before
    // use.
    const oxl_vma off = h->got.offset & ~oxl_vma(1);
    if (off + 4 > sgot->size) return false;
    elf_internal_rela rel{};
    rel.r_offset = out_addr(sgot) + off;
    // A symbol bound within a shared output needs only the load address added. In REL form the
    // value stays in the GOT word as the addend; in RELA form it moves into the record and the
    // word is cleared.
    if (info->shared_output && references_local(info, h)) {
      rel.r_info = R_ARM_RELATIVE;
      if (!htab->rel_only) {
        rel.r_addend = int32_t(output->target->getx32(sgot->contents + off));
        output->target->putx32(0, sgot->contents + off);
      }
    } else {
      output->target->putx32(0, sgot->contents + off);
      rel.r_info = (uint32_t(h->dynamic_index) << 8) | R_ARM_GLOB_DAT;
    }
    elf32_arm_add_dynreloc(output, htab, htab->relgot_sec, &rel);
  }

  // Matches the record reserved when the symbol was adjusted. The offset is the address the symbol
  // has in this output, where the dynamic linker puts the library's initial data.
  if (h->needs_copy && htab->relbss_sec &&
      (h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak) && h->dynamic_index != -1) {
    elf_internal_rela rel{};
    rel.r_offset = h->root.u.def.value + out_addr(h->root.u.def.section);
    rel.r_info = (uint32_t(h->dynamic_index) << 8) | R_ARM_COPY;
    elf32_arm_add_dynreloc(output, htab, htab->relbss_sec, &rel);
  }

  if (strcmp(h->root.root.string, "_DYNAMIC") == 0 || (!htab->is_vxworks && h == htab->root.got_symbol))
    sym->st_shndx = SHN_ABS;
  return true;
}

bool elf32_arm_finish_dynamic_sections(oxl *output, oxl_link_info *info) {
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  if (!htab) return true;
  oxl *dynobj = htab->root.dynamic_owner;
  if (!dynobj) return true;
  oxl_section *sgot = htab->is_symbian ? htab->got_sec : htab->gotplt_sec;
  oxl_section *sdyn = oxl_get_section_by_name(dynobj, ".dynamic");
  const elf_back_end_data *bed = get_elf_backend_data(dynobj);

  if (htab->root.dynamic_sections_created && sdyn && sdyn->contents) {
    oxl_section *splt = htab->plt_sec;
    // Entries are read, changed and written back in place. A "continue" skips the write, so tags
    // that are not handled, or whose section is absent, keep their value.
    for (size_t at = 0; at + bed->s->sizeof_dyn <= sdyn->size; at += bed->s->sizeof_dyn) {
      elf_internal_dyn dyn;
      bed->s->swap_dyn_in(dynobj, sdyn->contents + at, &dyn);
      switch (dyn.d_tag) {
      case DT_PLTGOT:
        // The GOT header the PLT's first entry reaches.
        if (!sgot || !sgot->output_section) continue;
        dyn.d_val = uint32_t(out_addr(sgot));
        break;
      case DT_JMPREL:
        if (!htab->relplt_sec || !htab->relplt_sec->output_section) continue;
        dyn.d_val = uint32_t(out_addr(htab->relplt_sec));
        break;
      case DT_PLTRELSZ:
        if (!htab->relplt_sec) continue;
        dyn.d_val = uint32_t(htab->relplt_sec->size);
        break;
      case DT_RELSZ:
      case DT_RELASZ:
        // The total is taken to include the PLT relocations, which the dynamic linker handles
        // separately through DT_JMPREL. A total of 80 with 24 bytes of PLT relocations becomes 56.
        // The size test keeps the subtraction from wrapping.
        if (htab->relplt_sec && htab->relplt_sec->output_section &&
            !oxl_is_abs_section(htab->relplt_sec->output_section) && dyn.d_val >= htab->relplt_sec->size)
          dyn.d_val -= uint32_t(htab->relplt_sec->size);
        break;
      case DT_INIT:
      case DT_FINI: {
        const char *fn = dyn.d_tag == DT_INIT ? info->init_function : info->fini_function;
        if (dyn.d_val == 0 || !fn) continue;
        auto *h = reinterpret_cast<elf_link_hash_entry *>(oxl_link_hash_lookup(info->hash, fn, false, false, true));
        if (!h || h->type != STT_ARM_TFUNC) continue;
        // The dynamic linker calls this address directly, and bit 0 tells the processor to enter
        // the function in Thumb state.
        dyn.d_val |= 1;
        break;
      }
      default: continue;
      }
      bed->s->swap_dyn_out(dynobj, &dyn, sdyn->contents + at);
    }
    if (splt && splt->size > 0 && splt->contents && htab->plt_first_bytes && sgot && sgot->output_section) {
      // The add at offset 8 sees the PC as PLT + 16, hence the 16. With the PLT at 0x8000 and the
      // GOT at 0x10000 the word is 0x7ff0, and 0x8010 + 0x7ff0 gives the GOT again. The last load
      // then jumps through the GOT's third word and leaves its address in lr for the resolver.
      const uint32_t got_displacement = uint32_t(out_addr(sgot) - out_addr(splt) - 16);
      put_arm_insn(htab, output, 0xe52de004u, splt->contents);       // str lr, [sp, #-4]!
      put_arm_insn(htab, output, 0xe59fe004u, splt->contents + 4);   // ldr lr, [pc, #4]
      put_arm_insn(htab, output, 0xe08fe00eu, splt->contents + 8);   // add lr, pc, lr
      put_arm_insn(htab, output, 0xe5bef008u, splt->contents + 12);  // ldr pc, [lr, #8]!
      // This word is data that the entry loads, so it is stored in the output's data byte order
      // and not in the order of the instructions before it.
      output->target->putx32(got_displacement, splt->contents + 16);
    }
    if (splt && splt->output_section && !oxl_is_abs_section(splt->output_section) &&
        elf_section_data_of(splt->output_section))
      elf_section_data_of(splt->output_section)->this_hdr.sh_entsize = 4;
  }
  if (sgot && sgot->size >= 12 && sgot->contents && !htab->is_symbian) {
    // The first GOT word holds the address of the dynamic section, or 0 if there is none. The next
    // two are left zero for the dynamic linker to fill with its own data and its resolver.
    oxl_vma dynamic = sdyn && sdyn->output_section && !oxl_is_abs_section(sdyn->output_section) ? out_addr(sdyn) : 0;
    output->target->putx32(dynamic, sgot->contents);
    output->target->putx32(0, sgot->contents + 4);
    output->target->putx32(0, sgot->contents + 8);
    if (sgot->output_section && !oxl_is_abs_section(sgot->output_section) && elf_section_data_of(sgot->output_section))
      elf_section_data_of(sgot->output_section)->this_hdr.sh_entsize = 4;
  }
  return true;
}

// The PLT's mapping symbols of one symbol's entry: "$t" at its Thumb
// halfwords, "$a" where ARM code follows them or the first entry starts.
bool elf32_arm_plt_map_marks(const elf32_arm_link_hash_table *htab, const elf_link_hash_entry *h, oxl_vma *thumb_at,
                             oxl_vma *arm_at) {
  *thumb_at = *arm_at = oxl_vma(-1);
  if (h->plt.offset == uint32_t(-1)) return false;
  const auto *eh = reinterpret_cast<const arm_link_entry *>(h);
  if (eh->thumb_plt_refs > 0) *thumb_at = h->plt.offset - 4;
  // A mark holds until the next one, so an ARM entry right after another needs none. The PLT's
  // first entry ends in a data word, so the slot behind it must switch back to ARM. With a 20-byte
  // first entry, a slot at 20 gets "$a"; with Thumb halfwords "$t" is at 20 and "$a" at 24.
  if (eh->thumb_plt_refs > 0 || h->plt.offset == htab->plt_first_bytes) *arm_at = h->plt.offset;
  return true;
}
