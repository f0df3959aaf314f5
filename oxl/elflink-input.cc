// One input file of an ELF final link: its local symbols, the signatures
// of its groups, complex relocations, references into discarded sections,
// the back end's relocation of every section, the relocations that go to
// the output, and the contents through the writer that fits each section.
// Also the global symbols' output and the evaluation of complex relocations.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "oxl/elf-eh-frame.h"
#include "oxl/elf-syms.h"
#include "oxl/elflink.h"
#include "oxl/internal.h"
#include "oxl/merge.h"
#include "oxl/relocate.h"
#include "oxl/stabs.h"

namespace {

// A missing header or a zero entry size gives 0, so callers can add up REL and RELA counts without
// testing either header and no division by zero can happen.
size_t entries_of(const elf_internal_shdr *h) { return h && h->sh_entsize ? h->sh_size / h->sh_entsize : 0; }

// The kind sits in the section's bit word from bit 7 up. The shift brings it down to the numbers
// of the enum below.
unsigned int edited_kind(const oxl_section *s) { return (s->bits & SEC_BIT_EDITED_MASK) >> 7; }
enum { edited_stabs = 1, edited_merge = 2, edited_eh_frame = 3, edited_just_syms = 4 };

// A section whose bytes the link left out (not the absolute section, and
// not one whose contents another editor owns).
bool discarded_section(const oxl_section *sec) {
  // A left-out section is recognised by an output_section that points at the absolute section. The
  // first test keeps the absolute section itself from matching. Merged and just_syms sections are
  // exempt, so relocations against them are neither reported nor redirected.
  return !oxl_is_abs_section(sec) && sec->output_section && oxl_is_abs_section(sec->output_section) &&
         edited_kind(sec) != edited_merge && edited_kind(sec) != edited_just_syms;
}

// Whether the output section left the output's section list.
// (the absolute section, where discarded sections go, is in no list).
bool removed_from_output(oxl *output, const oxl_section *osec) {
  // An output section that belongs to the output file counts as removed when it has no ELF section
  // data or still has index 0. A section owned by some other file is not judged by its index.
  return oxl_is_abs_section(osec) ||
         (osec->owner == output && (!osec->format_data || elf_section_data_of(osec)->this_idx == 0));
}

// Thread-local symbol values in a linked output are offsets from the start of the TLS section, so
// this address is subtracted from them. Without a TLS section the assertion fires and 0 is the
// fallback.
oxl_vma tls_base(oxl_link_info *info) {
  elf_link_hash_table *htab = elf_hash_table(info);
  OXL_ASSERT(htab->tls_section != nullptr);
  return htab->tls_section ? htab->tls_section->vma : 0;
}

const char *local_name(oxl *input, elf_internal_shdr *symtab_hdr, const elf_internal_sym *isym) {
  // The symbol table header's sh_link is the index of its string table, in which st_name is an
  // offset.
  return oxl_elf_string_from_elf_section(input, symtab_hdr->sh_link, isym->st_name);
}

// The output form of local symbol I of INPUT: its output section's index
// and its final value.  False when the section has no index.
bool local_output_sym(elf_final_link_info *flinfo, oxl_section *isec, const elf_internal_sym *isym,
                      elf_internal_sym *osym) {
  // A relocatable output wants a section offset, a linked output an address. With st_value 0x10,
  // output_offset 0x200 and an output section at 0x400000, the result is 0x210 in the first case
  // and 0x400210 in the second. A TLS symbol then loses the TLS base, giving 0x210 again if the
  // base is 0x400000.
  oxl *output = flinfo->output;
  oxl_link_info *info = flinfo->info;
  *osym = *isym;
  // The caller must have checked that isec has an output section, because it is used here and
  // dereferenced below without a test.
  osym->st_shndx = _oxl_elf_section_from_oxl_section(output, isec->output_section);
  if (osym->st_shndx == SHN_BAD) return false;
  osym->st_value += isec->output_offset;
  if (!info->relocatable) {
    osym->st_value += isec->output_section->vma;
    if (elf_st_type(osym->st_info) == STT_TLS) osym->st_value -= tls_base(info);
  }
  return true;
}

} // namespace

// The count comes from the header but is capped by what the file could hold, so a damaged sh_size
// cannot lead to a huge table. A 1000-byte file with 16-byte entries yields at most 62 symbols.
// Without an iovec the size is taken as 0 and no cap applies.
size_t elf_file_symbol_count(oxl *abfd) {
  const elf_internal_shdr *hdr = &elf_tdata(abfd)->symtab_header;
  size_t n = hdr->sh_entsize ? hdr->sh_size / hdr->sh_entsize : 0;
  file_ptr fsize = abfd->iovec ? oxl_get_size(abfd) : 0;
  if (fsize > 0 && hdr->sh_entsize && n > size_t(fsize) / hdr->sh_entsize) n = size_t(fsize) / hdr->sh_entsize;
  return n;
}

// In a well-formed table sh_info is the index of the first non-local symbol. With bad_symtab
// locals and globals are mixed, so the whole table is treated as the local range and each symbol's
// binding has to be looked at.
size_t elf_local_symbol_count(oxl *abfd) {
  size_t n = elf_file_symbol_count(abfd);
  return elf_tdata(abfd)->bad_symtab ? n : std::min<size_t>(elf_tdata(abfd)->symtab_header.sh_info, n);
}

// The result is a bit set that elf_link_input_oxl applies to references into discarded sections:
// bit 1 reports the reference, bit 2 redirects it to the kept copy. Debugging sections are
// redirected silently (2), the two named tables are left alone (0), and other sections get both
// (3).
unsigned int _oxl_elf_default_action_discarded(oxl_section *sec) {
  if (sec->flags & SEC_DEBUGGING) return 2;
  if (strcmp(sec->name, ".eh_frame") == 0 || strcmp(sec->name, ".xqr_except_table") == 0) return 0;
  return 3;
}

// Finds the section that stands in for a discarded one. If the recorded section is a group, the
// member whose symbols match is looked up first. The candidate is accepted only when both sizes
// agree, since offsets into one must be valid in the other.
oxl_section *_oxl_elf_check_kept_section(oxl_section *sec, oxl_link_info *info) {
  oxl_section *kept = sec->kept_section;
  if (!kept) return nullptr;
  if (kept->flags & SEC_GROUP) {
    oxl_section *first = elf_section_data_of(kept)->next_in_group;
    oxl_section *found = nullptr;
    // The members form a ring through next_in_group, so the walk ends on returning to the first
    // member, or on a null link.
    for (oxl_section *s = first; s;) {
      if (oxl_elf_match_symbols_in_sections(s, sec, info)) {
        found = s;
        break;
      }
      s = elf_section_data_of(s)->next_in_group;
      if (s == first) break;
    }
    kept = found;
  }
  if (kept) {
    // A nonzero stored_size takes precedence over size on both sides, so like is compared with
    // like. Sizes 0x40 and 0x48 do not match, and the result is then null.
    oxl_size_type ksize = kept->stored_size ? kept->stored_size : kept->size;
    oxl_size_type ssize = sec->stored_size ? sec->stored_size : sec->size;
    if (ksize != ssize) kept = nullptr;
  }
  // The answer is stored back, null included. A refused candidate is therefore not searched for
  // again, and the relocation output in elf_link_input_oxl, which reads kept_section directly,
  // sees the checked value.
  sec->kept_section = kept;
  return kept;
}

// ------------------------------------------------------------ one input file

bool elf_link_input_oxl(elf_final_link_info *flinfo, oxl *input) {
  // Works in a fixed order: local symbols first, because they fill the index and section arrays;
  // then, section by section, the group signature, the scan of relocations, the back end's
  // relocation, the relocations for the output, and last the contents. A false return ends the
  // link of this file, with part of its output possibly written.
  oxl *output = flinfo->output;
  oxl_link_info *info = flinfo->info;
  const elf_back_end_data *bed = get_elf_backend_data(output);
  // A shared library adds no sections or local symbols to the output, so there is nothing to do
  // for it.
  if (input->flags & DYNAMIC) return true;
  elf_file_data *t = elf_tdata(input);
  elf_internal_shdr *symtab_hdr = &t->symtab_header;
  size_t nsyms = elf_file_symbol_count(input);
  size_t locsymcount = elf_local_symbol_count(input);
  // sym_hashes starts at the first global symbol. With bad_symtab it covers the table from index
  // 0, hence no offset.
  size_t extsymoff = t->bad_symtab ? 0 : locsymcount;
  const bool emit_relocs = info->relocatable || info->emit_relocations;

  // A symbol table already held in memory is used as it is; otherwise the symbols are read into
  // the scratch buffers of flinfo. Either way the code below changes entries in place, for merged
  // sections and for symbols that stand for expressions.
  elf_internal_sym *isymbuf = reinterpret_cast<elf_internal_sym *>(symtab_hdr->contents);
  if (!isymbuf && locsymcount != 0) {
    isymbuf = oxl_elf_get_elf_syms(input, symtab_hdr, locsymcount, 0, flinfo->internal_syms, flinfo->external_syms,
                                   flinfo->locsym_shndx);
    if (!isymbuf) return false;
  }

  // The local symbols.
  long *pindex = flinfo->indices;
  // Both arrays are scratch space shared by all input files and indexed by local symbol number. An
  // index of -1 means not written to the output, and a null section means that no section is known
  // for the symbol. They must hold at least locsymcount entries.
  oxl_section **ppsection = flinfo->sections;
  for (size_t i = 0; i < locsymcount; i++) {
    elf_internal_sym *isym = &isymbuf[i];
    pindex[i] = -1;
    ppsection[i] = nullptr;
    // Leaving the section null is what later marks this entry as global for is_global_index.
    if (t->bad_symtab && elf_st_bind(isym->st_info) != STB_LOCAL) continue;
    oxl_section *isec;
    if (isym->st_shndx == SHN_UNDEF) isec = oxl_und_section;
    else if (isym->st_shndx == SHN_ABS) isec = oxl_abs_section;
    else if (isym->st_shndx == SHN_COMMON) isec = oxl_com_section;
    else {
      isec = oxl_section_from_elf_index(input, isym->st_shndx);
      if (!isec) continue;
      // The value is moved to where the merged data ended up, and isec may be replaced on the way.
      // Section symbols are left out because the place they refer to also depends on each
      // relocation's addend, which _oxl_elf_rela_local_sym deals with.
      if (edited_kind(isec) == edited_merge && elf_st_type(isym->st_info) != STT_SECTION)
        isym->st_value = _oxl_merged_section_offset(output, &isec, elf_section_data_of(isec)->sec_info, isym->st_value);
    }
    // This must come before the tests that skip writing the symbol, since relocations need the
    // section of a stripped or discarded symbol too.
    ppsection[i] = isec;
    // Entry 0 is the ELF null symbol. References to section symbols are later turned into
    // references to output sections, so the input's own section symbols are not copied.
    if (i == 0 || elf_st_type(isym->st_info) == STT_SECTION) continue;
    if (info->strip == strip_all || info->discard == discard_all) continue;
    if (!isec->output_section) continue;
    // The range test lets absolute and common symbols through. Without it an absolute symbol would
    // be dropped, because removed_from_output answers true for the absolute section.
    if (isym->st_shndx != SHN_UNDEF && isym->st_shndx < SHN_LORESERVE && removed_from_output(output, isec->output_section))
      continue;
    const char *name = local_name(input, symtab_hdr, isym);
    if (!name) return false;
    if (info->strip == strip_some && !(info->kept_names && oxl_hash_lookup(info->kept_names, name, false, false)))
      continue;
    // discard_l drops the names that the target regards as local labels. discard_sec_merge does so
    // only for symbols in mergeable sections, and not in a relocatable link.
    if ((info->discard == discard_l || (info->discard == discard_sec_merge && (isec->flags & SEC_MERGE) &&
                                        !info->relocatable)) &&
        input->target->is_local_label_name(input, name))
      continue;
    elf_internal_sym osym;
    if (!local_output_sym(flinfo, isec, isym, &osym)) return false;
    // The count is read before the call because it is the index the symbol will have if it is
    // written. A return of 0 is failure and 1 means written; after any other value the index stays
    // -1.
    long indx = long(output->symbol_count);
    int ret = elf_link_output_sym(flinfo, name, &osym, isec, nullptr);
    if (ret == 0) return false;
    if (ret == 1) pindex[i] = indx;
  }

  elf_link_hash_entry **sym_hashes = static_cast<elf_link_hash_entry **>(t->sym_hashes);
  size_t extsymcount = nsyms > extsymoff ? nsyms - extsymoff : 0;
  // An index outside the table gives null instead of a read past sym_hashes, and callers must
  // handle that null.
  auto global_of = [&](size_t r_symndx) -> elf_link_hash_entry * {
    if (!sym_hashes || r_symndx < extsymoff || r_symndx - extsymoff >= extsymcount) return nullptr;
    return sym_hashes[r_symndx - extsymoff];
  };
  // The order of the tests matters: ppsection may be indexed only once the number is known to be
  // below locsymcount.
  auto is_global_index = [&](size_t r_symndx) {
    return r_symndx >= locsymcount || (t->bad_symtab && ppsection[r_symndx] == nullptr);
  };
  // A local symbol a relocation or group needs, written when it was not.
  auto need_local = [&](size_t i) -> long {
    // Returns the output index, -1 on failure, or 0 when the symbol's section has no output. In
    // that last case pindex keeps its -1, and the caller has to fall back to the null symbol.
    if (pindex[i] != -1) return pindex[i];
    oxl_section *isec = ppsection[i];
    if (!isec || !isec->output_section) return 0;
    elf_internal_sym osym;
    if (!local_output_sym(flinfo, isec, &isymbuf[i], &osym)) return -1;
    const char *name = local_name(input, symtab_hdr, &isymbuf[i]);
    long indx = long(output->symbol_count);
    int ret = elf_link_output_sym(flinfo, name, &osym, isec, nullptr);
    if (ret == 0) return -1;
    // The symbol is needed by something already bound for the output, so an answer other than
    // written or failed cannot be carried on with.
    if (ret != 1) _oxl_abort(__FILE__, __LINE__, __func__);
    pindex[i] = indx;
    return indx;
  };

  for (oxl_section *o = input->sections; o; o = o->next) {
    if (!(o->bits & SEC_BIT_LINKER_MARK)) continue;
    elf_section_data *esdi = elf_section_data_of(o);

    // A group's signature symbol, in a relocatable link.
    if (info->relocatable && (o->flags & (SEC_LINKER_CREATED | SEC_GROUP)) == SEC_GROUP && o->output_section &&
        o->output_section->format_data) {
      // For a group section, sh_info of the input header is the symbol number of the signature. It
      // has to be replaced by a number that is valid in the output's symbol table.
      size_t symndx = esdi->this_hdr.sh_info;
      elf_internal_shdr *ohdr = &elf_section_data_of(o->output_section)->this_hdr;
      if (is_global_index(symndx)) {
        elf_link_hash_entry *h = global_of(symndx);
        if (h) {
          h = elf_follow_link(h);
          // The output index of a global is not known at this point. The value -2 makes
          // elf_link_output_extsym keep the symbol whatever the strip options say, and the same
          // mark in the header stands in for the index.
          h->output_index = -2;
          ohdr->sh_info = uint32_t(-2);
        }
      } else if (symndx < locsymcount) {
        elf_internal_sym *sym = &isymbuf[symndx];
        if (elf_st_type(sym->st_info) == STT_SECTION) {
          oxl_section *s = ppsection[symndx];
          // A section symbol as signature maps to the symbol index of its output section, because
          // input section symbols are not written themselves.
          if (s && s->output_section) ohdr->sh_info = uint32_t(s->output_section->format_index);
        } else {
          long indx = need_local(symndx);
          if (indx < 0) return false;
          ohdr->sh_info = uint32_t(indx);
        }
      }
    }

    // An empty section is still processed when it has relocations, since those may have to reach
    // the output.
    if (!(o->flags & SEC_HAS_CONTENTS) || (o->size == 0 && !(o->flags & SEC_RELOC))) continue;
    if (o->flags & SEC_LINKER_CREATED) continue;

    uint8_t *contents;
    // Frees the buffer on every way out of this iteration, but only if it was read here. Contents
    // that were in memory already belong to the section and are relocated in place.
    std::unique_ptr<uint8_t, decltype(&free)> own_contents(nullptr, free);
    if (o->contents && (o->flags & SEC_IN_MEMORY)) {
      contents = o->contents;
    } else {
      // The pointer starts out null so that the reader supplies the buffer, which own_contents
      // then takes over.
      contents = nullptr;
      if (!oxl_get_full_section_contents(input, o, &contents)) return false;
      own_contents.reset(contents);
    }

    if (o->flags & SEC_RELOC) {
      // One relocation in the file may expand to several internal ones. Counts and pointer steps
      // below are in internal entries, with the REL entries first and the RELA entries after them:
      // 3 REL and 2 RELA entries at one each give 5, and the RELA part starts at entry 3.
      unsigned int per = bed->s->int_rels_per_ext_rel ? bed->s->int_rels_per_ext_rel : 1;
      size_t nrel = entries_of(esdi->rel.hdr), nrela = entries_of(esdi->rela.hdr);
      size_t nint = (nrel + nrela) * per;
      // The shared buffer is used if the relocations fit into it. Otherwise null is passed and the
      // reader finds the storage.
      elf_internal_rela *buffer = nint <= flinfo->internal_relocs_capacity ? flinfo->internal_relocs : nullptr;
      elf_internal_rela *internal_relocs = _oxl_elf_link_read_relocs(input, o, nullptr, buffer, false);
      if (!internal_relocs && o->reloc_count > 0) return false;
      std::unique_ptr<elf_internal_rela, decltype(&free)> own_relocs(nullptr, free);
      // Only an array that is neither the shared buffer nor the one cached on the section is freed
      // here. Freeing either of those would leave a dangling pointer for later users.
      if (internal_relocs && internal_relocs != buffer && internal_relocs != esdi->relocs) own_relocs.reset(internal_relocs);
      elf_internal_rela *rel = internal_relocs, *relend = internal_relocs ? internal_relocs + nint : nullptr;

      // Edited stabs and eh_frame sections, and those the back end names, may refer to discarded
      // code; such references are neither reported nor redirected.
      bool ignore_discarded = edited_kind(o) == edited_stabs || edited_kind(o) == edited_eh_frame ||
                              (bed->elf_backend_ignore_discarded_relocs && bed->elf_backend_ignore_discarded_relocs(o));
      unsigned int action = ignore_discarded ? 0
                            : bed->action_discarded ? bed->action_discarded(o)
                                                    : _oxl_elf_default_action_discarded(o);

      for (; rel < relend; rel++) {
        // The symbol number is in the bits above the low 8 and the relocation type in the low 8.
        // Number 0 means that the relocation has no symbol.
        size_t r_symndx = rel->r_info >> 8;
        if (r_symndx == 0) continue;
        unsigned int s_type;
        // ps points at the place where the symbol's section is stored, not at a copy. Redirecting
        // through it changes ppsection for a local, but the shared hash entry for a global, which
        // input files handled later will see as well.
        oxl_section **ps = nullptr;
        const char *sym_name;
        elf_link_hash_entry *h = nullptr;
        if (is_global_index(r_symndx)) {
          h = global_of(r_symndx);
          if (!h) {
            char buf[16];
            snprintf(buf, sizeof buf, "%08lx", static_cast<unsigned long>(rel->r_info));
            (*_oxl_error_handler)(
                _("error: %B contains a reloc (0x%s) for section %A that references a non-existent global symbol"),
                input, o, buf);
            oxl_set_error(oxl_error_bad_value);
            return false;
          }
          h = elf_follow_link(h);
          s_type = h->type;
          if (h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak) ps = &h->root.u.def.section;
          sym_name = h->root.root.string;
        } else {
          elf_internal_sym *sym = &isymbuf[r_symndx];
          s_type = elf_st_type(sym->st_info);
          ps = &ppsection[r_symndx];
          sym_name = oxl_elf_sym_name(input, symtab_hdr, sym, *ps);
        }

        // For these types the symbol's name is itself an expression. It is evaluated only when
        // addresses are final, so a relocatable link leaves it alone.
        if ((s_type == STT_RELC || s_type == STT_SRELC) && !info->relocatable) {
          oxl_vma val;
          // The expression's "." is the output address of the relocated field: a section at
          // 0x1000, output_offset 0x40 and r_offset 8 give 0x1048.
          oxl_vma dot = o->output_section->vma + o->output_offset + rel->r_offset;
          const char *text = sym_name;
          if (!eval_symbol(&val, &text, input, flinfo, dot, isymbuf, locsymcount, s_type == STT_SRELC)) return false;
          if (!h) {
            // The result is stored in the symbol as an absolute value, so the back end's
            // relocation below sees an ordinary constant. A global gets the same treatment in its
            // hash entry.
            isymbuf[r_symndx].st_value = val;
            isymbuf[r_symndx].st_shndx = SHN_ABS;
            ppsection[r_symndx] = oxl_abs_section;
          } else {
            h->root.type = link_sym_defined;
            h->root.u.def.section = oxl_abs_section;
            h->root.u.def.value = val;
          }
          continue;
        }

        if (!ignore_discarded && ps && *ps && discarded_section(*ps)) {
          if (action & 1)
            info->callbacks->einfo(
                _("%X`%s' referenced in section `%A' of %B: defined in discarded section `%A' of %B\n"), sym_name, o,
                input, *ps, (*ps)->owner);
          if (action & 2) {
            // The replacement is made before the back end runs, so that it resolves the reference
            // against the kept copy. If no copy of equal size exists, the discarded section stays
            // in place.
            oxl_section *kept = _oxl_elf_check_kept_section(*ps, info);
            if (kept) *ps = kept;
          }
        }
      }

      if (!bed->elf_backend_relocate_section) {
        oxl_set_error(oxl_error_invalid_operation);
        return false;
      }
      // This has to run after the scan above, which settles sections and expression values, and
      // before the loop below, which overwrites offsets and symbol numbers that the back end still
      // needs in input form. It returns 0 for failure, and 2 forces the relocations out even if
      // the link did not ask for them.
      int ret = bed->elf_backend_relocate_section(output, info, input, o, contents, internal_relocs, isymbuf,
                                                  flinfo->sections);
      if (!ret) return false;

      if (ret == 2 || emit_relocs) {
        oxl_section *osec = o->output_section;
        elf_section_data *esdo = elf_section_data_of(osec);
        elf_internal_rela *irela = internal_relocs, *irelamid = internal_relocs + nrel * per;
        // The output section's hash lists are shared by its input sections, and count is the slot
        // at which this section's entries begin. The list start is kept apart because rel_hash
        // moves on while the output routine needs the beginning.
        oxl_link_hash_entry **rel_hash = esdo->rel.hashes ? esdo->rel.hashes + esdo->rel.count : nullptr;
        oxl_link_hash_entry **rel_hash_list = rel_hash, **rela_hash_list = nullptr;
        bool rela_normal = false;
        // A relocation that is dropped below takes the offset of the one before it, or the
        // section's start if it is the first, so offsets do not fall back to 0 in the middle of
        // the list.
        oxl_vma last_offset = o->output_offset;
        if (!info->relocatable) last_offset += osec->vma;
        unsigned int next_erel = 0;
        for (; irela < relend; irela++, next_erel++) {
          // There is one hash slot per file relocation, so the slot advances after each full set
          // of internal entries. This has to precede the switch to the RELA list below; the other
          // way round, the first RELA entry would use the second slot.
          if (next_erel == per) {
            if (rel_hash) rel_hash++;
            next_erel = 0;
          }
          if (irela == irelamid) {
            rel_hash = esdo->rela.hashes ? esdo->rela.hashes + esdo->rela.count : nullptr;
            rela_hash_list = rel_hash;
            rela_normal = (bed->flags & ELF_BED_RELA_NORMAL) != 0;
          }
          // The two highest values, -1 and -2, are markers for a place with no offset in the
          // output. Such a relocation is blanked but keeps its slot, so the number of entries
          // still fits the headers.
          oxl_vma off = _oxl_elf_section_offset(output, info, o, irela->r_offset);
          if (off >= oxl_vma(-2)) {
            irela->r_offset = last_offset;
            irela->r_info = 0;
            irela->r_addend = 0;
            continue;
          }
          // Offsets are relative to the section in a relocatable output and addresses otherwise.
          // An offset of 0x14 with output_offset 0x100 and a section at 0x8000 becomes 0x114 or
          // 0x8114.
          irela->r_offset = off + o->output_offset;
          if (!info->relocatable) irela->r_offset += osec->vma;
          last_offset = irela->r_offset;
          size_t r_symndx = irela->r_info >> 8;
          if (r_symndx == 0) continue;
          if (is_global_index(r_symndx)) {
            elf_link_hash_entry *rh = global_of(r_symndx);
            if (!rh) {
              oxl_set_error(oxl_error_bad_value);
              return false;
            }
            rh = elf_follow_link(rh);
            // A global must not have its output index yet. Its relocation keeps the input symbol
            // number for now, and the hash slot records which symbol's index belongs there; -2
            // makes sure that the symbol is written.
            OXL_ASSERT(rh->output_index < 0);
            rh->output_index = -2;
            if (rel_hash) *rel_hash = &rh->root;
            continue;
          }
          // A null slot marks a relocation whose symbol number is settled here.
          if (rel_hash) *rel_hash = nullptr;
          elf_internal_sym *sym = &isymbuf[r_symndx];
          oxl_section *sec = ppsection[r_symndx];
          // Section symbols become references to the output section's symbol. An absolute section,
          // or one with nothing in the output, maps to symbol 0.
          if (elf_st_type(sym->st_info) == STT_SECTION) {
            if (sec && oxl_is_abs_section(sec)) {
              r_symndx = 0;
            } else if (!sec || !sec->owner) {
              oxl_set_error(oxl_error_bad_value);
              return false;
            } else {
              oxl_section *out = sec->output_section;
              // The section was left out but has a kept copy, so the reference goes to the output
              // section that holds the copy.
              if (out && oxl_is_abs_section(out) && sec->kept_section && sec->kept_section->output_section) {
                out = sec->kept_section->output_section;
                irela->r_addend -= int32_t(out->vma);
              }
              if (out && !oxl_is_abs_section(out)) {
                r_symndx = size_t(out->format_index);
                // This output section has no symbol of its own, so another section's symbol is
                // borrowed and the distance goes into the addend. For a target at 0x5000 and an
                // index section at 0x4000 the addend grows by 0x1000. Writable sections prefer the
                // data index section if there is one.
                if (r_symndx == 0) {
                  elf_link_hash_table *htab = elf_hash_table(info);
                  oxl_section *index_sec = htab->text_index_section;
                  if (!(out->flags & SEC_READONLY) && htab->data_index_section) index_sec = htab->data_index_section;
                  OXL_ASSERT(index_sec != nullptr);
                  if (index_sec) {
                    irela->r_addend += int32_t(out->vma - index_sec->vma);
                    r_symndx = size_t(index_sec->format_index);
                  }
                  OXL_ASSERT(r_symndx != 0);
                }
              } else {
                // Nothing of the section reached the output.
                r_symndx = 0;
              }
            }
            // The symbol now stands for the start of the output section, so the input section's
            // place in it moves to the addend: 4 with output_offset 0x80 becomes 0x84. The flag is
            // set only from the first RELA entry on, so REL entries are not changed this way.
            if (rela_normal) irela->r_addend += int32_t(sec ? sec->output_offset : 0);
          } else {
            // The symbol was skipped earlier, for example as a discarded local label, but a
            // relocation that goes to the output needs it. It is written now, except under
            // strip_all, where that would contradict the request and the link fails.
            if (pindex[r_symndx] == -1) {
              if (info->strip == strip_all) {
                oxl_set_error(oxl_error_invalid_operation);
                return false;
              }
              if (need_local(r_symndx) < 0) return false;
            }
            // need_local can succeed without assigning an index when the section has no output.
            // The relocation then refers to symbol 0.
            r_symndx = size_t(pindex[r_symndx] < 0 ? 0 : pindex[r_symndx]);
          }
          // Puts the new symbol number above the unchanged 8-bit type.
          irela->r_info = uint32_t(r_symndx << 8) | (irela->r_info & 0xff);
        }
        // REL and RELA entries are emitted separately, each with its own header, its part of the
        // array and the saved start of its hash list.
        auto emit = bed->elf_backend_emit_relocs ? bed->elf_backend_emit_relocs : _oxl_elf_link_output_relocs;
        if (esdi->rel.hdr && nrel &&
            !emit(output, o, esdi->rel.hdr, internal_relocs, reinterpret_cast<elf_link_hash_entry **>(rel_hash_list)))
          return false;
        if (esdi->rela.hdr && nrela &&
            !emit(output, o, esdi->rela.hdr, internal_relocs + nrel * per,
                  reinterpret_cast<elf_link_hash_entry **>(rela_hash_list)))
          return false;
      }
    }

    // The contents, through the writer that fits the section.
    if (bed->elf_backend_write_section && bed->elf_backend_write_section(output, info, o, contents)) continue;
    // Reached when the back end has not written the section itself. The merge writer works from
    // sec_info and is not given the contents, while the other writers take the relocated bytes.
    bool ok = true;
    switch (edited_kind(o)) {
    case edited_merge: ok = _oxl_write_merged_section(output, o, esdi->sec_info); break;
    case edited_eh_frame: ok = _oxl_elf_write_section_eh_frame(output, info, o, contents); break;
    case edited_stabs:
      ok = _oxl_write_section_stabs(output, static_cast<stab_info *>(elf_hash_table(info)->stab_state), o,
                                    &esdi->sec_info, contents);
      break;
    default:
      // Excluded sections, and those without a real output section, have no place to be written
      // to; skipping them is not an error.
      if (!(o->flags & SEC_EXCLUDE) && o->output_section && !oxl_is_abs_section(o->output_section))
        ok = oxl_set_section_contents(output, o->output_section, contents, file_ptr(o->output_offset), o->size);
      break;
    }
    if (!ok) return false;
  }
  return true;
}

// ------------------------------------------------------------ global symbols

bool elf_link_output_extsym(oxl_link_hash_entry *bh, void *data) {
  // Called for one hash table entry at a time. Besides returning false, each failure sets
  // eoinfo->failed, so that the caller can tell it from a finished walk. The static symbol, the
  // dynamic symbol, its hash chain and its version are all produced here from one
  // elf_internal_sym.
  elf_outext_info *eoinfo = static_cast<elf_outext_info *>(data);
  elf_final_link_info *flinfo = eoinfo->flinfo;
  oxl_link_info *info = flinfo->info;
  oxl *output = flinfo->output;
  const elf_back_end_data *bed = get_elf_backend_data(output);
  elf_link_hash_table *htab = elf_hash_table(info);
  elf_link_hash_entry *h = reinterpret_cast<elf_link_hash_entry *>(bh);

  // A warning entry only wraps the real symbol, so work continues on its target. A target that was
  // never seen otherwise is skipped.
  if (h->root.type == link_sym_warning) {
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.target);
    if (!h || h->root.type == link_sym_new) return true;
  }
  // One walk handles either the forced-local symbols or the others, as localsyms says. Both walks
  // are needed to cover the table, and the split lets local symbols be kept together, as ELF
  // requires.
  if (eoinfo->localsyms != bool(h->forced_local)) return true;

  const bool undefined = h->root.type == link_sym_undefined || h->root.type == link_sym_undefined_weak;
  // Reports a symbol that a shared library refers to and nothing defines. One that regular objects
  // refer to as well is reported here only under garbage collection. The file blamed is the
  // recorded owner if there is no regular reference.
  if (h->root.type == link_sym_undefined &&
      !(bed->elf_backend_ignore_undef_symbol && bed->elf_backend_ignore_undef_symbol(h)) && h->shared_ref &&
      (!h->regular_ref || info->collect_garbage) && !elf_link_check_versioned_symbol(info, bed, h) &&
      info->unresolved_in_shared_libs != 1) {
    if (!info->callbacks->undefined_symbol(info, h->root.root.string, h->regular_ref ? nullptr : h->root.u.undef.owner_file,
                                           nullptr, 0, info->unresolved_in_shared_libs == 3)) {
      eoinfo->failed = true;
      return false;
    }
  }

  // In an executable, a symbol forced local is not visible to shared libraries, so a library that
  // refers to it could not be bound to it at run time. This is an error unless a library supplies
  // a definition or the reference is weak.
  if (!info->relocatable && !info->shared_output && h->forced_local && h->shared_ref && !h->shared_definition &&
      !h->shared_weak && !elf_link_check_versioned_symbol(info, bed, h)) {
    // The message names the file that defines the symbol, or the output if no owning file can be
    // found.
    oxl *def = output;
    if ((h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak) && h->root.u.def.section &&
        !oxl_is_abs_section(h->root.u.def.section) && h->root.u.def.section->owner)
      def = h->root.u.def.section->owner;
    unsigned int vis = elf_visibility(h->other);
    // The files of "%B" come first, before the other arguments.
    (*_oxl_error_handler)(_("%B: %s symbol `%s' in %B is referenced by DSO"), output, def,
                          vis == STV_INTERNAL ? "internal" : vis == STV_HIDDEN ? "hidden" : "local",
                          h->root.root.string);
    // The link reports this failure, not an error left from before.
    oxl_set_error(oxl_error_bad_value);
    eoinfo->failed = true;
    return false;
  }

  bool strip;
  // This test must come first: -2 means that a relocation or a group in the output already counts
  // on the symbol, and that overrides every strip rule below.
  if (h->output_index == -2) {
    strip = false;
  } else if (((h->shared_def || h->shared_ref) || h->root.type == link_sym_new) && !h->regular_def &&
             !h->regular_ref) {
    strip = true;
  } else if (info->strip == strip_all) {
    strip = true;
  } else if (info->strip == strip_some &&
             !(info->kept_names && oxl_hash_lookup(info->kept_names, h->root.root.string, false, false))) {
    strip = true;
  } else if (info->strip_discarded && (h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak) &&
             h->root.u.def.section && discarded_section(h->root.u.def.section)) {
    strip = true;
  } else {
    strip = false;
  }
  // A stripped symbol is not finished if it may still need dynamic linking work. It goes on to the
  // dynamic tables below and is held back from the static table near the end.
  if (strip && h->dynamic_index == -1 && h->type != STT_ZUK_IFUNC && !h->forced_local) return true;

  elf_internal_sym sym{};
  sym.st_size = uint32_t(h->size);
  sym.st_other = uint8_t(h->other);
  unsigned int type = h->type;
  // A forced-local symbol gets local binding whatever its hash type, and its visibility bits are
  // cleared because visibility means nothing for a local.
  if (h->forced_local) {
    sym.st_info = elf_st_info(STB_LOCAL, type);
    sym.st_other &= ~3u;
  } else if (h->unique_global) {
    sym.st_info = elf_st_info(STB_ZUK_UNIQUE, type);
  } else if (h->root.type == link_sym_undefined_weak || h->root.type == link_sym_defined_weak) {
    sym.st_info = elf_st_info(STB_WEAK, type);
  } else {
    sym.st_info = elf_st_info(STB_GLOBAL, type);
  }

  oxl_section *input_sec = nullptr;
  switch (h->root.type) {
  case link_sym_new:
  case link_sym_warning: _oxl_abort(__FILE__, __LINE__, __func__);
  case link_sym_undefined:
  case link_sym_undefined_weak:
    input_sec = oxl_und_section;
    sym.st_shndx = SHN_UNDEF;
    break;
  case link_sym_defined:
  case link_sym_defined_weak: {
    input_sec = h->root.u.def.section;
    if (input_sec && input_sec->output_section) {
      oxl_section *osec = input_sec->output_section;
      sym.st_shndx = _oxl_elf_section_from_oxl_section(output, osec);
      if (sym.st_shndx == SHN_BAD) {
        (*_oxl_error_handler)(_("%B: could not find output section %A for input section %A"), output, osec,
                              input_sec);
        oxl_set_error(oxl_error_nonrepresentable_section);
        eoinfo->failed = true;
        return false;
      }
      // As for local symbols, the value is a section offset in a relocatable output and an address
      // otherwise, and a TLS symbol is counted from the TLS section. That section may be absent
      // only if garbage collection removed the defining section.
      sym.st_value = h->root.u.def.value + input_sec->output_offset;
      if (!info->relocatable) {
        sym.st_value += osec->vma;
        if (h->type == STT_TLS) {
          if (htab->tls_section) sym.st_value -= htab->tls_section->vma;
          else OXL_ASSERT(info->collect_garbage && !(input_sec->bits & SEC_BIT_GC_MARK));
        }
      }
    } else {
      // A definition whose section has no output comes from a shared library, or has no owner. The
      // output then holds it as an undefined symbol.
      OXL_ASSERT(!input_sec || !input_sec->owner || (input_sec->owner->flags & DYNAMIC));
      sym.st_shndx = SHN_UNDEF;
      input_sec = oxl_und_section;
    }
    break;
  }
  case link_sym_common:
    input_sec = h->root.u.c.common_info ? h->root.u.c.common_info->section : oxl_com_section;
    sym.st_shndx = bed->common_section_index ? bed->common_section_index(input_sec) : SHN_COMMON;
    // ELF keeps the alignment of a common symbol in its value, so a power of 3 is written as 8.
    // Without common_info the power is 0 and the value 1.
    sym.st_value = oxl_vma(1) << (h->root.u.c.common_info ? h->root.u.c.common_info->alignment_power : 0);
    break;
  case link_sym_indirect: return true;
  }

  // The back end receives sym by address and may change it, so this must happen before the symbol
  // is copied to either table. A forced-local symbol takes this way only in a shared output, and
  // not if it is undefined weak with non-default visibility, unless the IFUNC test already lets it
  // in.
  if ((h->type == STT_ZUK_IFUNC && h->regular_def && !info->relocatable) ||
      ((h->dynamic_index != -1 || h->forced_local) && htab->dynamic_sections_created &&
       (!h->forced_local || (info->shared_output && !(h->root.type == link_sym_undefined_weak &&
                                                       elf_visibility(h->other) != STV_DEFAULT))))) {
    if (bed->elf_backend_finish_dynamic_symbol &&
        !bed->elf_backend_finish_dynamic_symbol(output, info, h, &sym)) {
      eoinfo->failed = true;
      return false;
    }
  }

  // The binding of an undefined symbol follows the references in regular objects: one strong
  // reference makes it global, otherwise it is weak. An IFUNC becomes a plain function, because
  // being an IFUNC is a property of the definition.
  if (sym.st_shndx == SHN_UNDEF && h->regular_ref &&
      (elf_st_bind(sym.st_info) == STB_GLOBAL || elf_st_bind(sym.st_info) == STB_WEAK)) {
    unsigned int stype = elf_st_type(sym.st_info);
    if (stype == STT_ZUK_IFUNC) stype = STT_FUNC;
    sym.st_info = elf_st_info(h->regular_ref_strong ? STB_GLOBAL : STB_WEAK, stype);
  }
  // The size belongs to the definition in the shared library, not to this reference.
  if (sym.st_shndx == SHN_UNDEF && h->shared_def && !h->regular_def) sym.st_size = 0;

  // Hidden, internal and protected symbols must be defined within the output, so an undefined one
  // cannot be resolved later. The test uses the binding settled above, so weak references pass.
  if (!info->relocatable && h->root.type == link_sym_undefined && !h->regular_def &&
      elf_visibility(sym.st_other) != STV_DEFAULT && elf_st_bind(sym.st_info) != STB_WEAK) {
    unsigned int vis = elf_visibility(sym.st_other);
    (*_oxl_error_handler)(_("%B: %s symbol `%s' isn't defined"), output,
                          vis == STV_PROTECTED ? "protected" : vis == STV_INTERNAL ? "internal" : "hidden",
                          h->root.root.string);
    // The link reports this failure, not an error left from before.
    oxl_set_error(oxl_error_bad_value);
    eoinfo->failed = true;
    return false;
  }

  // The dynamic index gives the fixed slot in the dynamic symbol table, so the order of the walk
  // does not matter here. st_name refers to the dynamic string table at this point.
  if (h->dynamic_index != -1 && htab->dynamic_sections_created && flinfo->dynsym_sec &&
      flinfo->dynsym_sec->contents) {
    sym.st_name = h->dynamic_string_index;
    if (!check_dynsym(output, &sym)) {
      eoinfo->failed = true;
      return false;
    }
    size_t at = size_t(h->dynamic_index) * bed->s->sizeof_sym;
    if (at + bed->s->sizeof_sym <= flinfo->dynsym_sec->size)
      bed->s->swap_symbol_out(output, &sym, flinfo->dynsym_sec->contents + at, nullptr);
    // The table holds two header words, then the buckets, then one chain word per dynamic symbol.
    // With 3 buckets, hash value 10 selects bucket 1, which is word 3; dynamic index 5 has its
    // chain at word 3 + 2 + 5 = 10.
    if (flinfo->hash_sec && flinfo->hash_sec->contents && htab->hash_bucket_count) {
      size_t hash_entry_size = elf_section_data_of(flinfo->hash_sec)->this_hdr.sh_entsize;
      if (hash_entry_size == 0) hash_entry_size = bed->s->sizeof_hash_entry;
      size_t bucketcount = htab->hash_bucket_count;
      size_t bucket = h->u.hash_value % bucketcount;
      uint8_t *bucketpos = flinfo->hash_sec->contents + (bucket + 2) * hash_entry_size;
      uint8_t *chainpos = flinfo->hash_sec->contents + (bucketcount + 2 + size_t(h->dynamic_index)) * hash_entry_size;
      // Checking the chain word is enough, because the bucket word lies before it.
      if (chainpos + hash_entry_size <= flinfo->hash_sec->contents + flinfo->hash_sec->size) {
        const oxl_target *tv = output->target;
        switch (hash_entry_size) {
        case 4: {
          // The symbol is put at the head of its chain: the old head is read first, then the
          // bucket is overwritten, then the old head goes into the symbol's chain word.
          // Overwriting the bucket before the read would lose the rest of the chain.
          uint32_t chain = tv->getx32(bucketpos);
          tv->putx32(uint32_t(h->dynamic_index), bucketpos);
          tv->putx32(chain, chainpos);
          break;
        }
        case 2: {
          uint32_t chain = tv->getx16(bucketpos);
          tv->putx16(uint32_t(h->dynamic_index), bucketpos);
          tv->putx16(chain, chainpos);
          break;
        }
        case 1: {
          uint8_t chain = *bucketpos;
          *bucketpos = uint8_t(h->dynamic_index);
          *chainpos = chain;
          break;
        }
        default: _oxl_abort(__FILE__, __LINE__, __func__);
        }
      }
    }
    if (flinfo->symver_sec && flinfo->symver_sec->contents) {
      elf_internal_versym iversym;
      // A symbol without a regular definition takes its number from the library's version
      // definition, or 0 if it has none. A regular definition takes its node's number plus one, or
      // 1 without a node, and one more if a default version is made: vernum 1 gives 2, or 3 in
      // that case.
      if (!h->regular_def) {
        auto *vd = static_cast<elf_internal_verdef *>(h->verinfo.version_definition);
        iversym.vs_vers = vd ? uint16_t(vd->vd_exp_refno + 1) : 0;
      } else {
        auto *node = static_cast<version_node *>(h->verinfo.assigned_version);
        iversym.vs_vers = node ? uint16_t(node->vernum + 1) : 1;
        if (node && info->make_default_version) iversym.vs_vers++;
      }
      // The top bit marks a version that is not the default for its name, so 3 becomes 0x8003.
      if (h->hidden) iversym.vs_vers |= 0x8000;
      size_t vat = size_t(h->dynamic_index) * 2;
      if (vat + 2 <= flinfo->symver_sec->size)
        _oxl_elf_swap_versym_out(output, &iversym, flinfo->symver_sec->contents + vat);
    }
  }

  // Symbols kept only for dynamic linking end here, before the static symbol table.
  if (strip || (input_sec && (input_sec->flags & SEC_EXCLUDE))) return true;
  long indx = long(output->symbol_count);
  int ret = elf_link_output_sym(flinfo, h->root.root.string, &sym, input_sec, h);
  if (ret == 0) {
    eoinfo->failed = true;
    return false;
  }
  // From now on the index is real, so relocations that recorded this symbol can be completed. If a
  // symbol marked -2 was not written, those relocations would have no target, hence the abort.
  if (ret == 1) h->output_index = int32_t(indx);
  else if (h->output_index == -2) _oxl_abort(__FILE__, __LINE__, __func__);
  (void)undefined;
  return true;
}

// ------------------------------------------------------------ complex relocations

namespace {

// Limits the length of a whole expression, the length of a name within it and the depth of nested
// operators.
constexpr size_t complex_name_max = 4096;

// Exact names are tried over the whole list before the ".end" form, so a section really called
// ".text.end" wins. Otherwise that name, 9 characters long, matches ".text" with 5 + 4 and yields
// its address plus its size.
bool resolve_section(const char *name, oxl_section *sections, oxl_vma *result) {
  for (oxl_section *s = sections; s; s = s->next)
    if (strcmp(s->name, name) == 0) {
      *result = s->vma;
      return true;
    }
  // NAME.end: the end of a section whose name is a prefix of NAME.
  size_t len = strlen(name);
  for (oxl_section *s = sections; s; s = s->next) {
    size_t n = strlen(s->name);
    if (n + 4 == len && strncmp(s->name, name, n) == 0 && strcmp(name + n, ".end") == 0) {
      *result = s->vma + s->size;
      return true;
    }
  }
  return false;
}

// Local symbols of the input come before globals of the same name. A local's address needs
// flinfo->sections, so elf_link_input_oxl must have filled that array for this same input. Among
// globals only defined ones count.
bool resolve_symbol(const char *name, oxl *input, elf_final_link_info *flinfo, oxl_vma *result,
                    elf_internal_sym *isymbuf, size_t locsymcount) {
  elf_internal_shdr *symtab_hdr = &elf_tdata(input)->symtab_header;
  for (size_t i = 0; i < locsymcount; i++) {
    elf_internal_sym *sym = &isymbuf[i];
    if (elf_st_bind(sym->st_info) != STB_LOCAL) continue;
    const char *candidate = oxl_elf_string_from_elf_section(input, symtab_hdr->sh_link, sym->st_name);
    if (!candidate || strcmp(name, candidate) != 0) continue;
    oxl_section *sec = flinfo->sections ? flinfo->sections[i] : nullptr;
    *result = sym->st_value;
    if (sec) {
      *result += sec->output_offset;
      if (sec->output_section) *result += sec->output_section->vma;
    }
    return true;
  }
  oxl_link_hash_entry *h = oxl_link_hash_lookup(flinfo->info->hash, name, false, false, true);
  if (h && (h->type == link_sym_defined || h->type == link_sym_defined_weak)) {
    *result = h->u.def.value + h->u.def.section->output_offset +
              (h->u.def.section->output_section ? h->u.def.section->output_section->vma : 0);
    return true;
  }
  return false;
}

void undefined_reference(const char *kind, const char *name) {
  (*_oxl_error_handler)(_("undefined %s reference in complex symbol: %s"), kind, name);
}

// Sets the error code and returns false, so callers can leave with a single return. The message is
// optional, and c fills its one character argument.
bool invalid(const char *message = nullptr, int c = 0) {
  if (message) (*_oxl_error_handler)(message, c);
  oxl_set_error(oxl_error_invalid_operation);
  return false;
}

// The operators, two-character ones before their one-character prefixes.
enum op_kind { op_unary, op_binary };
struct complex_op {
  const char *text;
  op_kind kind;
};
// The first match wins, so "<<" and "<=" have to stay ahead of "<". Negation is spelled "0-",
// while a bare "-" is subtraction. An operator added here also needs its own branch in eval, whose
// last else subtracts.
const complex_op complex_ops[] = {
    {"0-", op_unary},  {"<<", op_binary}, {">>", op_binary}, {"==", op_binary}, {"!=", op_binary},
    {"<=", op_binary}, {">=", op_binary}, {"&&", op_binary}, {"||", op_binary}, {"~", op_unary},
    {"!", op_unary},   {"*", op_binary},  {"/", op_binary},  {"%", op_binary},  {"^", op_binary},
    {"|", op_binary},  {"&", op_binary},  {"+", op_binary},  {"-", op_binary},  {"<", op_binary},
    {">", op_binary},
};

// Evaluates one expression in prefix form and moves *symp past what it used. For "+:#4:#3" it
// matches "+", skips the colon, reads 4, skips one separator, reads 3 and returns 7.
bool eval(oxl_vma *result, const char **symp, const char *end, oxl *input, elf_final_link_info *flinfo, oxl_vma dot,
          elf_internal_sym *isymbuf, size_t locsymcount, bool signed_p, unsigned int depth) {
  const char *sym = *symp;
  // Checked on every entry, so a missing operand is an error and not a read beyond the end, and
  // deep nesting stops.
  if (sym >= end || depth > complex_name_max) return invalid();
  if (*sym == '.') {
    *result = dot;
    *symp = sym + 1;
    return true;
  }
  if (*sym == '#') {
    ++sym;
    // Hexadecimal digits run up to the first other character, so "#1f" is 31. Longer numbers wrap
    // to 32 bits.
    uint32_t v = 0;
    while (sym < end && isxdigit(static_cast<unsigned char>(*sym))) {
      int d = isdigit(static_cast<unsigned char>(*sym)) ? *sym - '0' : (tolower(static_cast<unsigned char>(*sym)) - 'a' + 10);
      v = v * 16 + uint32_t(d);
      ++sym;
    }
    *result = v;
    *symp = sym;
    return true;
  }
  // A name is written as its decimal length, one separator and the characters, as in "s3:foo", so
  // it may contain operator characters. A small s looks among symbols first and a capital S among
  // sections first; each falls back to the other.
  if (*sym == 's' || *sym == 'S') {
    bool symbol_first = *sym == 's';
    ++sym;
    size_t len = 0;
    while (sym < end && isdigit(static_cast<unsigned char>(*sym))) {
      len = len * 10 + size_t(*sym - '0');
      // Testing inside the loop keeps len from overflowing on a long row of digits.
      if (len > complex_name_max) return invalid();
      ++sym;
    }
    if (sym >= end) return invalid();
    ++sym;  // the separator
    // The name must leave room for the terminating zero and must not reach past the end of the
    // expression.
    if (len + 1 > complex_name_max || len > size_t(end - sym)) return invalid();
    char symbuf[complex_name_max];
    memcpy(symbuf, sym, len);
    symbuf[len] = 0;
    *symp = sym + len;
    bool found = symbol_first ? (resolve_symbol(symbuf, input, flinfo, result, isymbuf, locsymcount) ||
                                 resolve_section(symbuf, flinfo->output->sections, result))
                              : (resolve_section(symbuf, flinfo->output->sections, result) ||
                                 resolve_symbol(symbuf, input, flinfo, result, isymbuf, locsymcount));
    if (!found) {
      undefined_reference(symbol_first ? "symbol" : "section", symbuf);
      return false;
    }
    return true;
  }
  for (const complex_op &op : complex_ops) {
    size_t n = strlen(op.text);
    if (size_t(end - sym) < n || strncmp(sym, op.text, n) != 0) continue;
    sym += n;
    // The colon after an operator is optional. Between two operands, by contrast, exactly one
    // character is skipped, whatever it is.
    if (sym < end && *sym == ':') ++sym;
    *symp = sym;
    oxl_vma a, b = 0;
    if (!eval(&a, symp, end, input, flinfo, dot, isymbuf, locsymcount, signed_p, depth + 1)) return false;
    if (op.kind == op_binary) {
      if (*symp >= end) return invalid();
      ++*symp;
      if (!eval(&b, symp, end, input, flinfo, dot, isymbuf, locsymcount, signed_p, depth + 1)) return false;
    }
    // All arithmetic is on 32 bits. Both operands have been evaluated by now, so "&&" and "||" do
    // not short-circuit, and an error on the right fails the expression even if the left decides
    // it.
    uint32_t ua = uint32_t(a), ub = uint32_t(b);
    int32_t sa = int32_t(ua), sb = int32_t(ub);
    std::string o = op.text;
    uint32_t r;
    if (o == "0-") r = uint32_t(0) - ua;
    else if (o == "~") r = ~ua;
    else if (o == "!") r = ua == 0;
    else if (o == "<<") r = ub >= 32 ? 0 : ua << ub;
    else if (o == ">>") {
      // Shifting a 32-bit value by 32 or more is undefined in C++, so those counts are answered
      // directly: 0, or all ones for a negative signed value shifted right.
      if (signed_p) r = uint32_t(ub >= 32 ? (sa < 0 ? -1 : 0) : sa >> ub);
      else r = ub >= 32 ? 0 : ua >> ub;
    } else if (o == "==") r = ua == ub;
    else if (o == "!=") r = ua != ub;
    else if (o == "<=") r = signed_p ? sa <= sb : ua <= ub;
    else if (o == ">=") r = signed_p ? sa >= sb : ua >= ub;
    else if (o == "<") r = signed_p ? sa < sb : ua < ub;
    else if (o == ">") r = signed_p ? sa > sb : ua > ub;
    else if (o == "&&") r = ua && ub;
    else if (o == "||") r = ua || ub;
    else if (o == "*") r = ua * ub;
    else if (o == "/" || o == "%") {
      if (ub == 0) {
        (*_oxl_error_handler)(_("division by zero in complex symbol (operator '%s')"), op.text);
        return invalid();
      }
      if (signed_p) {
        // INT_MIN / -1 wraps rather than trapping.
        if (sa == INT32_MIN && sb == -1) r = o == "/" ? uint32_t(INT32_MIN) : 0;
        else r = uint32_t(o == "/" ? sa / sb : sa % sb);
      } else {
        r = o == "/" ? ua / ub : ua % ub;
      }
    } else if (o == "^") r = ua ^ ub;
    else if (o == "|") r = ua | ub;
    else if (o == "&") r = ua & ub;
    else if (o == "+") r = ua + ub;
    else r = ua - ub;
    *result = r;
    return true;
  }
  return invalid(_("unknown operator '%c' in complex symbol"), static_cast<unsigned char>(*sym));
}

} // namespace

// Fixes the end of the text once for the whole recursion and refuses an empty or overlong
// expression. On success *symp stands behind the parsed part.
bool eval_symbol(oxl_vma *result, const char **symp, oxl *input, elf_final_link_info *flinfo, oxl_vma dot,
                 elf_internal_sym *isymbuf, size_t locsymcount, bool signed_p) {
  size_t len = *symp ? strlen(*symp) : 0;
  if (len == 0 || len > complex_name_max) return invalid();
  return eval(result, symp, *symp + len, input, flinfo, dot, isymbuf, locsymcount, signed_p, 0);
}

oxl_reloc_status_type oxl_elf_perform_complex_relocation(oxl *input, oxl_section *sec, uint8_t *contents,
                                                         const elf_internal_rela *rel, oxl_vma relocation) {
  // The addend holds no number to add but the description of the field, packed into bit groups:
  // where it starts, how many bits it has, the size in bytes of the word and its chunks, and flags
  // for bit numbering, sign and overflow checking.
  uint32_t addend = uint32_t(rel->r_addend);
  unsigned int start = addend & 0x3f;
  unsigned int len = (addend >> 6) & 0x3f;
  unsigned int wordsz = (addend >> 18) & 0xf;
  unsigned int chunksz = (addend >> 22) & 0xf;
  bool lsb0_p = (addend >> 27) & 1;
  bool signed_p = (addend >> 28) & 1;
  bool trunc_p = (addend >> 29) & 1;
  // A field that is not whole chunks inside the section is refused before
  // anything is read or written.
  oxl_size_type limit = sec->stored_size ? sec->stored_size : sec->size;
  // The order of the tests matters: the chunk size is known to be nonzero before the remainder is
  // taken, and r_offset is known not to exceed limit before it is subtracted.
  if (wordsz != 0 && ((chunksz != 1 && chunksz != 2 && chunksz != 4) || wordsz % chunksz != 0 || wordsz > 4 ||
                      rel->r_offset > limit || wordsz > limit - rel->r_offset)) {
    (*_oxl_error_handler)(_("%B(%A): complex relocation field of %u bytes in %u-byte chunks refused"), input, sec,
                          wordsz, chunksz);
    oxl_set_error(oxl_error_invalid_operation);
    return oxl_reloc_notsupported;
  }
  // A length of 32 or more is handled apart, because shifting by the full width is undefined.
  uint32_t mask = len >= 32 ? 0xffffffffu : (uint32_t(1) << len) - 1;
  // With lsb0_p, start is the field's top bit counted from the low end: start 15 and len 8 give
  // shift 8. Otherwise it counts from the high end: a 4-byte word with start 8 and len 8 gives 32
  // - 8 - 8 = 16.
  unsigned int shift = (lsb0_p ? start + 1 - len : 8 * wordsz - start - len) & 31;
  const oxl_target *tv = input->target;
  auto get_chunk = [&](const uint8_t *p) -> uint32_t {
    return chunksz == 1 ? *p : chunksz == 2 ? tv->getx16(p) : tv->getx32(p);
  };
  auto put_chunk = [&](uint32_t v, uint8_t *p) {
    if (chunksz == 1) *p = uint8_t(v);
    else if (chunksz == 2) tv->putx16(v, p);
    else tv->putx32(v, p);
  };
  uint8_t *loc = contents + rel->r_offset;
  uint32_t x = 0;
  if (wordsz) {
    // The first chunk in memory is the most significant, while the byte order within a chunk is
    // the target's. A 4-byte chunk is the whole word, so the old value is dropped instead of being
    // shifted by 32.
    for (unsigned int i = 0; i < wordsz; i += chunksz) x = (chunksz == 4 ? 0 : x << (8 * chunksz)) | get_chunk(loc + i);
    // Clears just the field, so that the other bits of the word survive the write.
    x &= ~(mask << shift);
  }
  oxl_reloc_status_type r = oxl_reloc_ok;
  // Overflow affects only the returned status. The truncated value is still written below, and the
  // caller decides what to make of it.
  if (!trunc_p)
    r = oxl_check_overflow(signed_p ? complain_overflow_signed : complain_overflow_unsigned, len, 0, 8 * wordsz,
                           relocation);
  if (wordsz) {
    x |= (uint32_t(relocation) & mask) << shift;
    // Chunks are written from the last to the first, since the low bits of x belong to the last
    // one. The counter is signed because it has to fall below 0 to end the loop.
    for (int i = int(wordsz) - int(chunksz); i >= 0; i -= int(chunksz)) {
      put_chunk(x, loc + i);
      x = chunksz == 4 ? 0 : x >> (8 * chunksz);
    }
  }
  return r;
}

// ------------------------------------------------------------ local symbols of edited sections

oxl_vma _oxl_elf_rel_local_sym(oxl *output, elf_internal_sym *sym, oxl_section **psec, oxl_vma addend) {
  // For a merged section, value plus addend is looked up as one sum, because it picks out the
  // piece of data meant, and *psec may change to the section that holds it. In other cases the
  // plain sum is returned. The result does not include the output address.
  oxl_section *sec = *psec;
  if (edited_kind(sec) != edited_merge || !sec->format_data) return sym->st_value + addend;
  return _oxl_merged_section_offset(output, psec, elf_section_data_of(sec)->sec_info, sym->st_value + addend);
}

oxl_vma _oxl_elf_rela_local_sym(oxl *output, elf_internal_sym *sym, oxl_section **psec, elf_internal_rela *rel) {
  oxl_section *sec = *psec;
  // The returned value is based on the section's original place even if the data was merged
  // elsewhere; the addend absorbs the difference.
  oxl_vma relocation = sec->output_section->vma + sec->output_offset + sym->st_value;
  if ((sec->flags & SEC_MERGE) && elf_st_type(sym->st_info) == STT_SECTION && edited_kind(sec) == edited_merge &&
      sec->format_data) {
    rel->r_addend = int32_t(
        _oxl_merged_section_offset(output, psec, elf_section_data_of(sec)->sec_info, sym->st_value + oxl_vma(rel->r_addend)));
    // An excluded section remembers where its data went, so later code that follows kept_section
    // can find an output section for it.
    if (sec != *psec) {
      if (sec->flags & SEC_EXCLUDE) sec->kept_section = *psec;
      sec = *psec;
    }
    // Chosen so that relocation plus addend gives the merged address. If relocation is 0x1020 and
    // the data is now at offset 8 of a section placed at 0x1000, the addend becomes 8 - 0x1020 +
    // 0x1000 = -0x18, and the sum is 0x1008.
    rel->r_addend -= int32_t(relocation);
    rel->r_addend += int32_t(sec->output_section->vma + sec->output_offset);
  }
  return relocation;
}
