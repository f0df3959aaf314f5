// ELF link relocations, section garbage collection and duplicate sections:
// an input section's relocations read into one host-order array and walked
// with a cookie that knows the file's symbols; sections marked from the
// roots through their relocations (a work list, so long chains cannot
// exhaust the stack) and the rest excluded; virtual-table entry pruning;
// and the first copy of each link-once section and section group kept.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "oxl/elf-eh-frame.h"
#include "oxl/elf-syms.h"
#include "oxl/stabs.h"
#include "oxl/elflink.h"
#include "oxl/internal.h"
#include "oxl/merge.h"

namespace {

// Section indices from this value up are reserved in the internal symbol form and name no entry of
// the file's section table, so the code tests against it before turning st_shndx into a section.
constexpr uint32_t shn_lo_reserved = 0xffffff00u;

// A null file gives false, so a section's owner can be passed unchecked. The code tests this
// before it uses elf_tdata on a file that may not be ELF.
bool is_elf(const oxl *f) { return f && f->target->flavour == oxl_target_elf_flavour && f->format == oxl_object; }

// A missing header or a zero entry size counts as no entries, which lets callers add the REL and
// RELA counts without testing either. A partial last entry is dropped: 50 bytes of 24-byte entries
// give 2.
size_t entries_of(const elf_internal_shdr *hdr) {
  return hdr && hdr->sh_entsize ? size_t(hdr->sh_size / hdr->sh_entsize) : 0;
}

// Converts the entries of one relocation header to host order. The caller must provide room for
// entries_of(hdr) times the back end's int_rels_per_ext_rel; nothing here checks the size of the
// array.
bool elf_link_read_relocs_from_section(oxl *abfd, oxl_section *sec, elf_internal_shdr *hdr,
                                       elf_internal_rela *internal) {
  // Declared at function scope so that bytes the helper stores in it stay valid until the last
  // entry is swapped in.
  std::unique_ptr<uint8_t[]> hold;
  const uint8_t *ext = _oxl_elf_file_bytes(abfd, hdr->sh_offset, hdr->sh_size, hold);
  if (!ext) return false;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  void (*swap_in)(oxl *, const uint8_t *, elf_internal_rela *);
  // The entry size decides between the REL and RELA forms. Any other size is refused, because the
  // loop steps through the bytes by sh_entsize while the swap routine reads one of these two
  // layouts.
  if (hdr->sh_entsize == bed->s->sizeof_rel) swap_in = bed->s->swap_reloc_in;
  else if (hdr->sh_entsize == bed->s->sizeof_rela) swap_in = bed->s->swap_reloca_in;
  else {
    oxl_set_error(oxl_error_wrong_format);
    return false;
  }
  elf_file_data *t = elf_tdata(abfd);
  // A symbol table without an entry size counts as empty, which also avoids dividing by zero.
  size_t nsyms = t->symtab_header.sh_entsize ? t->symtab_header.sh_size / t->symtab_header.sh_entsize : 0;
  unsigned int per = bed->s->int_rels_per_ext_rel ? bed->s->int_rels_per_ext_rel : 1;
  size_t n = entries_of(hdr);
  for (size_t i = 0; i < n; i++) {
    // One external relocation may expand to several internal ones, so entries are spaced by per.
    // With per 3, external entry 2 starts at internal[6].
    elf_internal_rela *irela = internal + i * per;
    swap_in(abfd, ext + i * hdr->sh_entsize, irela);
    // The symbol index sits above the low 8 bits of r_info: 0x503 refers to symbol 5. It must
    // agree with the r_sym_shift that init_reloc_cookie sets.
    unsigned long r_symndx = irela->r_info >> 8;
    // Every index is checked while reading because the cookie functions below look up sym_hashes
    // with no upper bound of their own. Without a symbol table, index 0, meaning no symbol, is the
    // one value accepted.
    if (nsyms == 0) {
      if (r_symndx != 0) {
        (*_oxl_error_handler)(_("%B: non-zero symbol index (0x%lx) for offset 0x%lx in section `%A' when the "
                                "object file has no symbol table"),
                              abfd, sec, r_symndx, (unsigned long)irela->r_offset);
        oxl_set_error(oxl_error_bad_value);
        return false;
      }
    } else if (r_symndx >= nsyms) {
      (*_oxl_error_handler)(_("%B: bad reloc symbol index (0x%lx >= 0x%lx) for offset 0x%lx in section `%A'"), abfd,
                            sec, r_symndx, (unsigned long)nsyms, (unsigned long)irela->r_offset);
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
  }
  return true;
}

} // namespace

// Reads the REL entries, then the RELA entries, into one array, or returns the array already
// cached on the section. Null means either no relocations or a failure; a caller that must tell
// them apart asks reloc_entries. When the result is not the cached esdo->relocs, the caller owns
// it and frees it.
elf_internal_rela *_oxl_elf_link_read_relocs(oxl *abfd, oxl_section *o, void *, elf_internal_rela *internal,
                                             bool keep_memory) {
  elf_section_data *esdo = elf_section_data_of(o);
  if (!esdo) return nullptr;
  // The cached array is shared, so a change made through it, such as the zeroing of unused
  // virtual-table slots, is seen by each later reader.
  if (esdo->relocs) return static_cast<elf_internal_rela *>(esdo->relocs);
  size_t nrel = entries_of(esdo->rel.hdr), nrela = entries_of(esdo->rela.hdr);
  if (nrel + nrela == 0) return nullptr;
  // Counts whose bytes the file does not hold are refused before room is
  // made for them.
  file_ptr filesize = abfd->iovec ? oxl_get_size(abfd) : 0;
  // The offset is checked first so that filesize - sh_offset cannot go negative, and comparing by
  // subtraction avoids overflow in offset plus size. A file size of zero, as when there is no
  // iovec, turns the check off.
  for (const elf_internal_shdr *h : {esdo->rel.hdr, esdo->rela.hdr})
    if (h && filesize > 0 && (h->sh_offset < 0 || h->sh_offset > filesize || h->sh_size > filesize - h->sh_offset)) {
      oxl_set_error(oxl_error_file_truncated);
      return nullptr;
    }
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  unsigned int per = bed->s->int_rels_per_ext_rel ? bed->s->int_rels_per_ext_rel : 1;
  elf_internal_rela *alloc1 = nullptr;
  bool pooled = false;
  if (!internal) {
    size_t size = (nrel + nrela) * per * sizeof(elf_internal_rela);
    // An array that will be cached comes from the file's pool and lives with the file; a temporary
    // one comes from malloc so the caller can free it early.
    if (keep_memory) {
      internal = alloc1 = static_cast<elf_internal_rela *>(oxl_alloc(abfd, oxl_size_type(size)));
      pooled = true;
    } else {
      internal = alloc1 = static_cast<elf_internal_rela *>(oxl_malloc(size));
    }
    if (!internal) return nullptr;
  }
  // RELA entries are placed straight after the REL ones: with 2 REL entries and per 1 they start
  // at internal[2]. The walk over the combined array relies on there being no gap.
  if ((esdo->rel.hdr && !elf_link_read_relocs_from_section(abfd, o, esdo->rel.hdr, internal)) ||
      (esdo->rela.hdr && !elf_link_read_relocs_from_section(abfd, o, esdo->rela.hdr, internal + nrel * per))) {
    // alloc1 stays null when the caller supplied the buffer, so a caller's memory is not released
    // on failure. The release must match the allocator used above.
    if (alloc1) {
      if (pooled) oxl_release(abfd, alloc1);
      else free(alloc1);
    }
    return nullptr;
  }
  // With keep_memory a buffer supplied by the caller is cached as well, so it has to live as long
  // as the section's data.
  if (keep_memory) esdo->relocs = internal;
  return internal;
}

namespace {

// The number of internal relocations of a section.
size_t reloc_entries(oxl *abfd, oxl_section *sec) {
  elf_section_data *d = elf_section_data_of(sec);
  if (!d) return 0;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  unsigned int per = bed->s->int_rels_per_ext_rel ? bed->s->int_rels_per_ext_rel : 1;
  // Counts from the same headers and with the same multiplier as the reader, so adding this to the
  // array's start gives its exact end.
  return (entries_of(d->rel.hdr) + entries_of(d->rela.hdr)) * per;
}

} // namespace

// Sets up the symbol half of a cookie; init_reloc_cookie_rels sets up the relocation half.
// Splitting them lets one set of symbols serve several sections of a file. After success,
// fini_reloc_cookie must be called.
bool init_reloc_cookie(elf_reloc_cookie *cookie, oxl_link_info *info, oxl *abfd) {
  elf_file_data *t = elf_tdata(abfd);
  elf_internal_shdr *symtab_hdr = &t->symtab_header;
  cookie->abfd = abfd;
  cookie->sym_hashes = static_cast<elf_link_hash_entry **>(t->sym_hashes);
  cookie->bad_symtab = t->bad_symtab;
  size_t nsyms = symtab_hdr->sh_entsize ? symtab_hdr->sh_size / symtab_hdr->sh_entsize : 0;
  // In a bad symbol table locals and globals are mixed, so sh_info cannot divide them. Every
  // symbol is then covered by the local array, its binding tells which kind it is, and sym_hashes
  // is indexed by the plain symbol number.
  if (cookie->bad_symtab) {
    cookie->locsymcount = nsyms;
    cookie->extsymoff = 0;
  } else {
    // sh_info is the index of the first non-local symbol, capped at the real count. With sh_info
    // 12 in a table of 40, symbols 0 to 11 are local and symbol 15 is found at sym_hashes[3].
    cookie->locsymcount = std::min<size_t>(symtab_hdr->sh_info, nsyms);
    cookie->extsymoff = cookie->locsymcount;
  }
  cookie->r_sym_shift = 8;
  // The header of an input file's symbol table holds its symbols once read
  // when the link keeps memory.
  cookie->locsyms = reinterpret_cast<elf_internal_sym *>(symtab_hdr->contents);
  if (!cookie->locsyms && cookie->locsymcount != 0) {
    elf_internal_sym *buf = nullptr;
    // A kept symbol array goes in the file's pool. Otherwise buf stays null, the reader allocates
    // the array, and fini_reloc_cookie frees it.
    if (info->keep_memory) {
      buf = static_cast<elf_internal_sym *>(oxl_alloc2(abfd, oxl_size_type(cookie->locsymcount),
                                                       sizeof(elf_internal_sym)));
      if (!buf) return false;
    }
    cookie->locsyms = oxl_elf_get_elf_syms(abfd, symtab_hdr, cookie->locsymcount, 0, buf, nullptr, nullptr);
    if (!cookie->locsyms) {
      if (info->callbacks && info->callbacks->einfo) info->callbacks->einfo(_("%P%X: can not read symbols: %E\n"));
      return false;
    }
    // Caching the array spares later cookies the read, and it is also what tells fini_reloc_cookie
    // not to free it.
    if (info->keep_memory) symtab_hdr->contents = reinterpret_cast<uint8_t *>(cookie->locsyms);
  }
  return true;
}

void fini_reloc_cookie(elf_reloc_cookie *cookie, oxl *abfd) {
  // Symbols that are the same pointer as the header's contents belong to the file; any others were
  // allocated for this cookie.
  if (cookie->locsyms && reinterpret_cast<uint8_t *>(cookie->locsyms) != elf_tdata(abfd)->symtab_header.contents)
    free(cookie->locsyms);
  cookie->locsyms = nullptr;
}

// Gives the cookie the relocations of one section and puts its cursor, rel, at the first. A
// section with none succeeds with an empty range, so loops from rel to relend do not run.
bool init_reloc_cookie_rels(elf_reloc_cookie *cookie, oxl_link_info *info, oxl *abfd, oxl_section *sec) {
  if (sec->reloc_count == 0 && reloc_entries(abfd, sec) == 0) {
    cookie->rels = cookie->relend = cookie->rel = nullptr;
    return true;
  }
  cookie->rels = _oxl_elf_link_read_relocs(abfd, sec, nullptr, nullptr, info->keep_memory);
  // Sections without relocations have already returned, so a null array here counts as a failure.
  if (!cookie->rels) return false;
  cookie->rel = cookie->rels;
  cookie->relend = cookie->rels + reloc_entries(abfd, sec);
  return true;
}

void fini_reloc_cookie_rels(elf_reloc_cookie *cookie, oxl_section *sec) {
  // An array cached on the section belongs to it and stays; a temporary one is freed here.
  if (cookie->rels && elf_section_data_of(sec)->relocs != cookie->rels) free(cookie->rels);
  cookie->rels = nullptr;
}

// On failure nothing is left to release: the symbols are given back if the relocations could not
// be read. A caller calls the matching fini only after success.
bool init_reloc_cookie_for_section(elf_reloc_cookie *cookie, oxl_link_info *info, oxl_section *sec) {
  if (!init_reloc_cookie(cookie, info, sec->owner)) return false;
  if (!init_reloc_cookie_rels(cookie, info, sec->owner, sec)) {
    fini_reloc_cookie(cookie, sec->owner);
    return false;
  }
  return true;
}

void fini_reloc_cookie_for_section(elf_reloc_cookie *cookie, oxl_section *sec) {
  fini_reloc_cookie_rels(cookie, sec);
  fini_reloc_cookie(cookie, sec->owner);
}

// Tells whether the relocation at offset refers to something in a discarded section. The cursor
// stays where it stopped between calls, so callers ask in rising order of offset and one pass over
// the relocations serves a whole section.
bool oxl_elf_reloc_symbol_deleted_p(oxl_vma offset, elf_reloc_cookie *rcookie) {
  // With a bad symbol table each query searches again from the first relocation instead of going
  // on from the last position.
  if (rcookie->bad_symtab) rcookie->rel = rcookie->rels;
  for (; rcookie->rel < rcookie->relend; rcookie->rel++) {
    if (rcookie->rel->r_offset != offset) {
      // Nothing applies at this offset. The cursor is left on the later relocation: with entries
      // at 8 and 24, asking for 16 stops at 24, and a following query for 24 matches at once.
      if (rcookie->rel->r_offset > offset) return false;
      continue;
    }
    unsigned long r_symndx = rcookie->rel->r_info >> rcookie->r_sym_shift;
    // A relocation without a symbol counts as deleted.
    if (r_symndx == 0) return true;
    oxl_section *isec = nullptr;
    // The top four bits of st_info are the binding, and zero means local. The binding matters when
    // the symbol table is bad, since globals then also lie below locsymcount.
    if (r_symndx >= rcookie->locsymcount ||
        (rcookie->locsyms && (rcookie->locsyms[r_symndx].st_info >> 4) != 0)) {
      if (!rcookie->sym_hashes || r_symndx < rcookie->extsymoff) return false;
      elf_link_hash_entry *h = elf_follow_link(rcookie->sym_hashes[r_symndx - rcookie->extsymoff]);
      // An undefined or common symbol has no defining section that could have been discarded.
      if (!h || (h->root.type != link_sym_defined && h->root.type != link_sym_defined_weak)) return false;
      isec = h->root.u.def.section;
    } else {
      if (!rcookie->locsyms) return false;
      uint32_t shndx = rcookie->locsyms[r_symndx].st_shndx;
      if (shndx == 0 || shndx >= shn_lo_reserved) return false;
      isec = oxl_section_from_elf_index(rcookie->abfd, shndx);
    }
    // Discarded: not absolute itself, placed nowhere, and neither merged
    // nor linked for its symbols only.
    unsigned int kind = isec ? (isec->bits & SEC_BIT_EDITED_MASK) >> 7 : 0;
    // A discarded section has the absolute section as its output section. Kinds 2 and 4 are the
    // values that _oxl_elf_merge_sections and _oxl_elf_link_just_syms store; without excluding
    // them, symbols still in use would be reported as deleted.
    return isec && !oxl_is_abs_section(isec) && oxl_is_abs_section(isec->output_section) && kind != 2 &&
           kind != 4;
  }
  return false;
}

// ------------------------------------------------------------ garbage collection

namespace {

bool gc_marked(const oxl_section *s) { return (s->bits & SEC_BIT_GC_MARK) != 0; }
void set_gc_mark(oxl_section *s) { s->bits |= SEC_BIT_GC_MARK; }

// The work list of the marking under way: marking reached from inside it
// (through exception frames) joins the list instead of recursing.
std::vector<oxl_section *> *active_work;

} // namespace

// The entry a relocation's symbol stands for, or the local symbol.
oxl_section *_oxl_elf_gc_mark_rsec(oxl_link_info *info, oxl_section *sec, elf_gc_mark_hook_fn hook,
                                   elf_reloc_cookie *c) {
  // Works on the relocation under the cookie's cursor and finds its symbol; the hook then decides
  // which section that symbol keeps. Null means the relocation keeps nothing.
  unsigned long r_symndx = c->rel->r_info >> c->r_sym_shift;
  if (r_symndx == 0) return nullptr;
  if (r_symndx >= c->locsymcount || (c->locsyms && (c->locsyms[r_symndx].st_info >> 4) != 0)) {
    // This may wrap for an index below extsymoff, but k is not used until the next line has ruled
    // that out.
    size_t k = r_symndx - c->extsymoff;
    if (!c->sym_hashes || r_symndx < c->extsymoff) return nullptr;
    elf_link_hash_entry *h = c->sym_hashes[k];
    h = elf_follow_link(h);
    if (!h) return nullptr;
    // Set before the hook runs, so the symbol is noted as referenced even when it leads to no
    // section.
    h->gc_mark = 1;
    return hook(sec, info, c->rel, h, nullptr);
  }
  return hook(sec, info, c->rel, nullptr, c->locsyms ? &c->locsyms[r_symndx] : nullptr);
}

bool _oxl_elf_gc_mark_reloc(oxl_link_info *info, oxl_section *sec, elf_gc_mark_hook_fn hook, elf_reloc_cookie *c) {
  oxl_section *rsec = _oxl_elf_gc_mark_rsec(info, sec, hook, c);
  // Stopping at marked sections is what ends reference cycles.
  if (!rsec || gc_marked(rsec)) return true;
  // An ELF section goes through the full marking so that its own relocations are followed too.
  // Other sections just get the mark, as their relocations cannot be read here.
  if (is_elf(rsec->owner) && rsec->format_data) return _oxl_elf_gc_mark(info, rsec, hook);
  set_gc_mark(rsec);
  return true;
}

// The default hook, used when the back end supplies none. It gets either a hash entry or a local
// symbol; with neither, it returns null.
oxl_section *_oxl_elf_gc_mark_hook(oxl_section *sec, oxl_link_info *info, elf_internal_rela *,
                                   elf_link_hash_entry *h, elf_internal_sym *sym) {
  if (!h) {
    if (!sym) return nullptr;
    uint32_t shndx = sym->st_shndx;
    if (shndx == 0 || shndx >= shn_lo_reserved) return nullptr;
    return oxl_section_from_elf_index(sec->owner, shndx);
  }
  switch (h->root.type) {
  case link_sym_defined:
  case link_sym_defined_weak: return h->root.u.def.section;
  // A common symbol has no defining section yet, so the section recorded for its allocation stands
  // in for it.
  case link_sym_common: return h->root.u.c.common_info ? h->root.u.c.common_info->section : nullptr;
  case link_sym_undefined:
  case link_sym_undefined_weak: {
    // A reference to __start_NAME or __stop_NAME keeps every section NAME.
    const char *n = h->root.root.string;
    const char *rest = nullptr;
    // The prefix is skipped to leave the section name: __start_foo gives foo. The test on *rest
    // below ignores a symbol that is the bare prefix.
    if (strncmp(n, "__start_", 8) == 0) rest = n + 8;
    else if (strncmp(n, "__stop_", 7) == 0) rest = n + 7;
    if (rest && *rest)
      for (oxl *f = info->input_oxls; f; f = f->link_next) {
        oxl_section *s = oxl_get_section_by_name(f, rest);
        if (s) s->flags |= SEC_KEEP;
      }
    return nullptr;
  }
  default: return nullptr;
  }
}

bool _oxl_elf_gc_mark(oxl_link_info *info, oxl_section *sec, elf_gc_mark_hook_fn hook) {
  // Every section on the work list is marked already; marking before
  // pushing keeps each section on the list once.
  set_gc_mark(sec);
  // A nested call only queues the section and reports success. Its relocations are read later by
  // the outermost call, which is also the one that returns any failure from them.
  if (active_work) {
    active_work->push_back(sec);
    return true;
  }
  std::vector<oxl_section *> work;
  work.push_back(sec);
  active_work = &work;
  bool ok = true;
  while (ok && !work.empty()) {
    oxl_section *s = work.back();
    work.pop_back();
    elf_section_data *d = elf_section_data_of(s);
    oxl_section *group_next = d ? d->next_in_group : nullptr;
    // Group members form a ring and each one processed marks the next, so keeping one keeps them
    // all. From A in the ring A, B, C the list takes B, then C, and stops at A because it is
    // marked.
    if (group_next && !gc_marked(group_next)) {
      set_gc_mark(group_next);
      work.push_back(group_next);
    }
    oxl *owner = s->owner;
    oxl_section *eh_frame = is_elf(owner) ? elf_tdata(owner)->gc_eh_frame_section : nullptr;
    // The file's exception frames are left out here: following all their relocations would keep
    // every function they describe. The frames of each kept section are handled separately below.
    if ((s->flags & SEC_RELOC) && s->reloc_count != 0 && s != eh_frame) {
      elf_reloc_cookie cookie;
      if (!init_reloc_cookie_for_section(&cookie, info, s)) {
        ok = false;
        break;
      }
      for (; cookie.rel < cookie.relend; cookie.rel++)
        if (!_oxl_elf_gc_mark_reloc(info, s, hook, &cookie)) {
          // Leaves only the inner loop, so the cookie is still released before the outer loop sees
          // that ok is false.
          ok = false;
          break;
        }
      fini_reloc_cookie_for_section(&cookie, s);
    }
    // The frames of kept code keep what they refer to.
    if (ok && eh_frame && d && d->fde_list) {
      elf_reloc_cookie cookie;
      if (!init_reloc_cookie_for_section(&cookie, info, eh_frame)) {
        ok = false;
        break;
      }
      ok = _oxl_elf_gc_mark_fdes(info, s, eh_frame, hook, &cookie);
      fini_reloc_cookie_for_section(&cookie, eh_frame);
    }
  }
  // The list is a local variable, so the shared pointer has to be cleared before returning. For
  // that reason failures above break out of the loop instead of returning directly.
  active_work = nullptr;
  return ok;
}

namespace {

// Makes roots of the sections that define the symbols the link was asked to keep. A name that is
// unknown, undefined or absolute has no section to flag and is passed over.
void gc_keep(oxl_link_info *info) {
  for (oxl_link_info::gc_kept_symbol *k = info->gc_kept_symbols; k; k = k->next) {
    oxl_link_hash_entry *h = oxl_link_hash_lookup(info->hash, k->name, false, false, false);
    if (h && (h->type == link_sym_defined || h->type == link_sym_defined_weak) && h->u.def.section &&
        !oxl_is_abs_section(h->u.def.section))
      h->u.def.section->flags |= SEC_KEEP;
  }
}

// Makes roots of sections that can be reached from outside the output: their symbol is referenced
// by a shared library, or the output is not an executable and a regular, non-hidden definition may
// be used from elsewhere. It sets SEC_KEEP and not the mark, so it has to run before the roots are
// collected.
bool gc_mark_dynamic_ref_symbol(oxl_link_hash_entry *e, void *data) {
  oxl_link_info *info = static_cast<oxl_link_info *>(data);
  elf_link_hash_entry *h = reinterpret_cast<elf_link_hash_entry *>(e);
  // A warning entry wraps the real symbol, whose type and section are the ones that count.
  if (h->root.type == link_sym_warning) h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.target);
  if (!h) return true;
  unsigned int vis = elf_visibility(h->other);
  if ((h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak) &&
      (h->shared_ref || (!info->executable_output && h->regular_def && vis != STV_INTERNAL && vis != STV_HIDDEN)))
    h->root.u.def.section->flags |= SEC_KEEP;
  return true;
}

struct sweep_state {
  oxl_link_info *info;
};

// Hides symbols defined in sections the marking did not reach, so they drop out of the dynamic
// symbols. Definitions from shared libraries, and sections without an owner such as the absolute
// one, are left alone.
bool gc_sweep_symbol(oxl_link_hash_entry *e, void *data) {
  sweep_state *st = static_cast<sweep_state *>(data);
  elf_link_hash_entry *h = reinterpret_cast<elf_link_hash_entry *>(e);
  if (h->root.type == link_sym_warning) h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.target);
  if (!h) return true;
  if ((h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak) && h->root.u.def.section &&
      !gc_marked(h->root.u.def.section) && h->root.u.def.section->owner &&
      !(h->root.u.def.section->owner->flags & DYNAMIC))
    _oxl_elf_link_hash_hide_symbol(st->info, h, true);
  return true;
}

// Virtual tables: the slots a class or any of its bases uses.
unsigned int file_align(oxl *abfd) { return 1u << get_elf_backend_data(abfd)->s->log_file_align; }

struct vtable_state {
  bool ok;
  unsigned int align;
};

// A call through a base class may land in a derived class's table, so a slot used in a parent must
// count as used in the child. The chain is climbed first and merged from its far end, so what a
// grandparent uses reaches the child through the parent.
void propagate_vtable(elf_link_hash_entry *h, unsigned int align) {
  // The parent chain is followed with a list of its own; a chain that comes
  // back to a class already on it is cut there.
  std::vector<elf_link_hash_entry *> chain;
  for (elf_link_hash_entry *p = h; p;) {
    if (p->root.type == link_sym_warning) p = reinterpret_cast<elf_link_hash_entry *>(p->root.u.i.target);
    // The climb ends at a symbol with no inheritance record or at a root class. A root has nothing
    // to inherit, so it is not put on the chain.
    if (!p || !p->vtable_info || !p->vtable_info->parent || p->vtable_info->parent == elf_vtable_no_parent) break;
    // used[-1] marks a class as already merged. It lies in the extra element that
    // oxl_elf_gc_record_vtentry allocates in front of the slots.
    if (p->vtable_info->used && p->vtable_info->used[-1]) break;
    if (std::find(chain.begin(), chain.end(), p) != chain.end()) break;
    chain.push_back(p);
    p = p->vtable_info->parent;
  }
  // Parents first.
  for (size_t k = chain.size(); k-- > 0;) {
    elf_link_hash_entry *child = chain[k];
    elf_vtable_info *cv = child->vtable_info;
    elf_link_hash_entry *parent = cv->parent;
    if (parent->root.type == link_sym_warning)
      parent = reinterpret_cast<elf_link_hash_entry *>(parent->root.u.i.target);
    elf_vtable_info *pv = parent ? parent->vtable_info : nullptr;
    if (!pv) continue;
    // A class with no recorded use of its own shares the parent's array instead of copying it. The
    // size must go with the pointer, because it bounds later lookups.
    if (!cv->used) {
      cv->used = pv->used;
      cv->size = pv->size;
      continue;
    }
    // The two share one array, so there is nothing to merge.
    if (cv->used == pv->used) continue;
    // Set before the parent's array is looked at, so a class whose parent records no use is also
    // finished and is not climbed again.
    cv->used[-1] = true;
    if (!pv->used) continue;
    // The two tables can differ in length, and only slots present in both are merged: sizes 32 and
    // 24 with 8-byte slots give 3.
    size_t n = std::min(pv->size, cv->size) / align;
    for (size_t i = 0; i < n; i++)
      if (pv->used[i]) cv->used[i] = true;
  }
}

bool propagate_vtable_step(oxl_link_hash_entry *e, void *data) {
  vtable_state *st = static_cast<vtable_state *>(data);
  propagate_vtable(reinterpret_cast<elf_link_hash_entry *>(e), st->align);
  return true;
}

struct smash_state {
  oxl_link_info *info;
  bool ok;
};

// Blanks the relocations of table slots that are never used, so the marking does not keep the
// functions they point to. It needs the merged slot flags, so propagation over all symbols must be
// finished, and it has to run before marking starts.
bool smash_unused_vtentry_relocs(oxl_link_hash_entry *e, void *data) {
  smash_state *st = static_cast<smash_state *>(data);
  elf_link_hash_entry *h = reinterpret_cast<elf_link_hash_entry *>(e);
  if (h->root.type == link_sym_warning) h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.target);
  // A recorded parent, which for a root class is the no-parent value, is what identifies the
  // symbol as a virtual table. Without it the relocations are left as they are.
  if (!h || !h->vtable_info || !h->vtable_info->parent) return true;
  OXL_ASSERT(h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak);
  if (h->root.type != link_sym_defined && h->root.type != link_sym_defined_weak) return true;
  oxl_section *sec = h->root.u.def.section;
  if (!sec || !is_elf(sec->owner)) return true;
  // The array is read with keep_memory set whatever the link's own setting, because the blanked
  // entries must still be there when the marking reads this section again.
  elf_internal_rela *relstart = _oxl_elf_link_read_relocs(sec->owner, sec, nullptr, nullptr, true);
  if (!relstart) {
    // The reader returns null for an empty section too; only null with entries present is an
    // error, and it stops the traversal.
    if (reloc_entries(sec->owner, sec) == 0) return true;
    st->ok = false;
    return false;
  }
  unsigned int align = file_align(sec->owner);
  elf_internal_rela *relend = relstart + reloc_entries(sec->owner, sec);
  // The whole table, as large as its symbol: slots past the recorded size
  // were never used.
  oxl_vma lo = h->root.u.def.value, hi = lo + h->size;
  for (elf_internal_rela *rel = relstart; rel < relend; rel++)
    if (rel->r_offset >= lo && rel->r_offset < hi) {
      // The slot number is the distance into the table divided by the slot size: a table at 0x40
      // with a relocation at 0x58 and 8-byte slots gives slot 3.
      oxl_vma entry = (rel->r_offset - lo) / align;
      // The size is compared before the array is indexed, since the symbol can be larger than the
      // range that was recorded.
      bool used = h->vtable_info->used && rel->r_offset - lo < h->vtable_info->size && h->vtable_info->used[entry];
      // With r_info zero the relocation names symbol 0, for which _oxl_elf_gc_mark_rsec returns no
      // section.
      if (!used) rel->r_offset = rel->r_info = rel->r_addend = 0;
    }
  return true;
}

} // namespace

// Records that the table at offset in sec derives from h. The child is identified by position
// alone, so the file's non-local symbols are searched for one defined exactly there.
bool oxl_elf_gc_record_vtinherit(oxl *abfd, oxl_section *sec, elf_link_hash_entry *h, oxl_vma offset) {
  elf_file_data *t = elf_tdata(abfd);
  elf_link_hash_entry **sym_hashes = static_cast<elf_link_hash_entry **>(t->sym_hashes);
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  size_t nsyms = t->symtab_header.sh_size / bed->s->sizeof_sym;
  // sym_hashes leaves out the local symbols unless the table is bad. The cap at nsyms keeps nsyms
  // - ext in the loop from wrapping.
  size_t ext = t->bad_symtab ? 0 : std::min<size_t>(t->symtab_header.sh_info, nsyms);
  elf_link_hash_entry *child = nullptr;
  for (size_t i = 0; sym_hashes && i < nsyms - ext; i++) {
    elf_link_hash_entry *c = sym_hashes[i];
    if (c && (c->root.type == link_sym_defined || c->root.type == link_sym_defined_weak) &&
        c->root.u.def.section == sec && c->root.u.def.value == offset) {
      child = c;
      break;
    }
  }
  if (!child) {
    (*_oxl_error_handler)("%B: %A+%lu: No symbol found for INHERIT", abfd, sec, (unsigned long)offset);
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  if (!child->vtable_info) {
    // Zeroed memory gives the right starting state: no parent, no slot array and a size of 0.
    child->vtable_info = static_cast<elf_vtable_info *>(oxl_zalloc(abfd, sizeof(elf_vtable_info)));
    if (!child->vtable_info) return false;
  }
  // A null h means a root class. It is stored as a separate value because a null parent already
  // means that no inheritance was recorded.
  child->vtable_info->parent = h ? h : elf_vtable_no_parent;
  return true;
}

// Notes that the slot at byte addend of table h is used, enlarging the flag array when the slot
// lies past its end.
bool oxl_elf_gc_record_vtentry(oxl *abfd, oxl_section *, elf_link_hash_entry *h, oxl_vma addend) {
  unsigned int align = file_align(abfd);
  if (!h->vtable_info) {
    h->vtable_info = static_cast<elf_vtable_info *>(oxl_zalloc(abfd, sizeof(elf_vtable_info)));
    if (!h->vtable_info) return false;
  }
  elf_vtable_info *v = h->vtable_info;
  if (addend >= v->size) {
    uint64_t size;
    // An undefined table has no known size, so the array grows just past this slot. Otherwise the
    // symbol's size is used, which usually avoids growing again, unless the addend lies beyond it.
    if (h->root.type == link_sym_undefined) size = uint64_t(addend) + align;
    else size = addend >= h->size ? uint64_t(addend) + align : h->size;
    // Rounded up to a whole slot: 20 bytes with 8-byte slots become 24.
    size = (size + align - 1) & ~uint64_t(align - 1);
    if (size > (1u << 24)) {
      // No table is that large: the addend is not a slot.
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
    // The extra element holds the merged mark at used[-1]: 24 bytes of 8-byte slots need 4 flags,
    // and slot 0 is at mem + 1.
    size_t slots = size_t(size / align) + 1;
    bool *mem = static_cast<bool *>(oxl_zalloc(abfd, oxl_size_type(slots * sizeof(bool))));
    if (!mem) return false;
    size_t old_slots = v->used ? size_t(v->size / align) + 1 : 0;
    // The arrays live in the file's pool; the old one goes with it.
    if (v->used) memcpy(mem, v->used - 1, old_slots * sizeof(bool));
    v->used = mem + 1;
    v->size = oxl_size_type(size);
  }
  // An addend inside a slot counts for that slot: 20 with 8-byte slots sets slot 2.
  v->used[addend / align] = true;
  return true;
}

// Runs in a fixed order: choose the roots, parse exception frames, prune virtual tables, mark,
// exclude what is unmarked, then hide the symbols that went with it. Each step uses what the
// earlier ones left on sections and symbols.
bool oxl_elf_gc_sections(oxl *output, oxl_link_info *info) {
  const elf_back_end_data *bed = output->target->flavour == oxl_target_elf_flavour ? get_elf_backend_data(output)
                                                                                    : nullptr;
  // The back end has to declare support through this flag bit. When it does not, the request is
  // dropped with a warning and true is returned, so the link goes on with all its sections.
  if (!bed || !((bed->flags >> 16) & 1) || !is_elf_hash_table(info->hash)) {
    (*_oxl_error_handler)(_("Warning: gc-sections option ignored"));
    return true;
  }
  gc_keep(info);

  // Exception frames are parsed first, so that kept code keeps its frames'
  // references.
  _oxl_elf_begin_eh_frame_parsing(info);
  for (oxl *sub = info->input_oxls; sub; sub = sub->link_next) {
    if (!is_elf(sub)) continue;
    oxl_section *sec = oxl_get_section_by_name(sub, ".eh_frame");
    if (!sec || !sec->format_data) continue;
    elf_reloc_cookie cookie;
    if (!init_reloc_cookie_for_section(&cookie, info, sec)) return false;
    _oxl_elf_parse_eh_frame(sub, info, sec, &cookie);
    fini_reloc_cookie_for_section(&cookie, sec);
    // Only a frame section that the parser took on, shown by its sec_info and edited kind 3, is
    // recorded. The marking then follows its frames one by one and skips its relocation list as a
    // whole.
    if (elf_section_data_of(sec)->sec_info && ((sec->bits & SEC_BIT_EDITED_MASK) >> 7) == 3)
      elf_tdata(sub)->gc_eh_frame_section = sec;
  }
  _oxl_elf_end_eh_frame_parsing(info);

  vtable_state vst{true, 1u << bed->s->log_file_align};
  // Two separate traversals, because the order of symbols in the table is not the order of
  // inheritance: all slot flags must be merged before any relocation is blanked.
  oxl_link_hash_traverse(info->hash, propagate_vtable_step, &vst);
  smash_state sst{info, true};
  oxl_link_hash_traverse(info->hash, smash_unused_vtentry_relocs, &sst);
  if (!vst.ok || !sst.ok) return false;

  if (elf_hash_table(info)->dynamic_sections_created)
    oxl_link_hash_traverse(info->hash, gc_mark_dynamic_ref_symbol, info);

  elf_gc_mark_hook_fn mark_hook = bed->gc_mark_hook ? bed->gc_mark_hook : _oxl_elf_gc_mark_hook;
  for (oxl *sub = info->input_oxls; sub; sub = sub->link_next) {
    if (!is_elf(sub)) continue;
    // The roots are sections flagged to be kept and not already excluded. One reached from an
    // earlier root is marked and needs no second walk.
    for (oxl_section *o = sub->sections; o; o = o->next)
      if ((o->flags & (SEC_KEEP | SEC_EXCLUDE)) == SEC_KEEP && !gc_marked(o))
        if (!_oxl_elf_gc_mark(info, o, mark_hook)) return false;
  }
  if (bed->gc_mark_extra_sections && !bed->gc_mark_extra_sections(info, mark_hook)) return false;

  for (oxl *sub = info->input_oxls; sub; sub = sub->link_next) {
    if (!is_elf(sub)) continue;
    for (oxl_section *o = sub->sections; o; o = o->next) {
      elf_section_data *d = elf_section_data_of(o);
      // The section describing a group is not reached through relocations, so it takes its state
      // from the first member. One member is enough, since marking spreads around the whole ring.
      if ((o->flags & SEC_GROUP) && d && d->next_in_group && gc_marked(d->next_in_group)) set_gc_mark(o);
      // These sections stay even if nothing refers to them. Only their mark is set, without a walk
      // through their relocations, so debugging data does not keep the code it describes.
      if ((o->flags & (SEC_DEBUGGING | SEC_LINKER_CREATED)) || !(o->flags & (SEC_ALLOC | SEC_LOAD | SEC_RELOC)) ||
          (d && d->this_hdr.sh_type == 7))
        set_gc_mark(o);
      if (gc_marked(o) || (o->flags & SEC_EXCLUDE)) continue;
      o->flags |= SEC_EXCLUDE;
      if (info->report_removed_sections && o->size != 0)
        (*_oxl_error_handler)(_("Removing unused section '%s' in file '%B'"), sub, o->name);
      // The back end forgets what the removed relocations counted.
      if (bed->gc_sweep_hook && (o->flags & SEC_RELOC) && o->reloc_count &&
          !(o->output_section && oxl_is_abs_section(o->output_section))) {
        elf_internal_rela *relocs = _oxl_elf_link_read_relocs(sub, o, nullptr, nullptr, info->keep_memory);
        if (!relocs) return false;
        bool ok = bed->gc_sweep_hook(sub, info, o, relocs);
        // Freed only if the reader did not cache it on the section.
        if (elf_section_data_of(o)->relocs != relocs) free(relocs);
        if (!ok) return false;
      }
    }
  }

  sweep_state sw{info};
  // Has to come after all marking, as the mark is what decides which symbols are hidden, and
  // before renumbering, so that hidden symbols get no dynamic index.
  oxl_link_hash_traverse(info->hash, gc_sweep_symbol, &sw);
  uint32_t section_sym_count;
  _oxl_elf_link_renumber_dynsyms(output, info, &section_sym_count);
  return true;
}

// ------------------------------------------------------------ duplicate sections

namespace {

constexpr const char linkonce_prefix[] = ".zuk.linkonce.";
constexpr size_t linkonce_len = sizeof linkonce_prefix - 1;

// Members are kept or dropped together with the section that describes their group, so they are
// not judged one by one.
bool group_member(const oxl_section *s) {
  const elf_section_data *d = elf_section_data_of(s);
  return !(s->flags & SEC_GROUP) && d && d->next_in_group;
}

// The name under which copies are compared: for a group the signature, which is stored on its
// first member, otherwise the section's own name.
const char *section_signature(oxl_section *sec) {
  elf_section_data *d = elf_section_data_of(sec);
  if ((sec->flags & SEC_GROUP) && d && d->next_in_group) {
    const char *g = elf_section_data_of(d->next_in_group)->group.name;
    if (g) return g;
  }
  return sec->name;
}

const char *section_key(const char *sig) {
  if (strncmp(sig, linkonce_prefix, linkonce_len) == 0) {
    const char *dot = strchr(sig + linkonce_len, '.');
    if (dot) return dot + 1;
  }
  return sig;
}

struct named_sym {
  const char *name;
  uint8_t info, other;
};

// The global and local symbols a file defines in one of its sections,
// sorted by name; false when they cannot be read.
bool section_symbols(oxl_section *sec, std::vector<named_sym> &out) {
  oxl *abfd = sec->owner;
  if (!is_elf(abfd) || !sec->format_data) return false;
  elf_file_data *t = elf_tdata(abfd);
  elf_internal_shdr *hdr = &t->symtab_header;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  size_t count = bed->s->sizeof_sym ? hdr->sh_size / bed->s->sizeof_sym : 0;
  if (count == 0) return false;
  // No buffer is passed, so the array is allocated by the reader and has to be given back with
  // free.
  std::unique_ptr<elf_internal_sym[], decltype(&free)> syms(
      oxl_elf_get_elf_syms(abfd, hdr, count, 0, nullptr, nullptr, nullptr), free);
  if (!syms) return false;
  uint32_t shndx = uint32_t(elf_section_data_of(sec)->this_idx);
  for (size_t i = 0; i < count; i++)
    if (syms[i].st_shndx == shndx) {
      const char *name = oxl_elf_string_from_elf_section(abfd, hdr->sh_link, syms[i].st_name);
      if (!name) return false;
      // Stores the pointer to the name, not a copy of its text.
      out.push_back({name, syms[i].st_info, syms[i].st_other});
    }
  // Sorting lets two files that list the same symbols in different orders be compared position by
  // position.
  std::sort(out.begin(), out.end(), [](const named_sym &a, const named_sym &b) { return strcmp(a.name, b.name) < 0; });
  return true;
}

} // namespace

// Decides whether two sections stand for the same thing by their type and the symbols defined in
// them: name, binding, type and visibility must agree. Values, sizes and contents are not
// compared.
bool oxl_elf_match_symbols_in_sections(oxl_section *s1, oxl_section *s2, oxl_link_info *) {
  if (!is_elf(s1->owner) || !is_elf(s2->owner) || !s1->format_data || !s2->format_data) return false;
  if (elf_section_data_of(s1)->this_hdr.sh_type != elf_section_data_of(s2)->this_hdr.sh_type) return false;
  std::vector<named_sym> a, b;
  if (!section_symbols(s1, a) || !section_symbols(s2, b)) return false;
  // Two sections without symbols give no evidence of being the same, so they do not match.
  if (a.empty() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].info != b[i].info || a[i].other != b[i].other || strcmp(a[i].name, b[i].name) != 0) return false;
  return true;
}

// Called for each input section in turn, it keeps the first copy of each name and discards later
// ones. A discarded section gets the absolute section as its output and, where a counterpart is
// known, a pointer to it in kept_section.
void _oxl_elf_section_already_linked(oxl *abfd, oxl_section *sec, oxl_link_info *info) {
  if (sec->output_section == oxl_abs_section || !(sec->flags & SEC_LINK_ONCE) || group_member(sec)) return;
  const char *name = section_signature(sec);
  const char *key = section_key(name);
  already_linked_entry *already_linked_list = oxl_section_already_linked_table_lookup(key);
  if (!already_linked_list) {
    if (info->callbacks && info->callbacks->einfo) info->callbacks->einfo(_("%F%P: already_linked_table: %E\n"));
    return;
  }
  for (already_linked_section *l = already_linked_list->entry; l; l = l->next) {
    // The list is shared by all names with the same key, so the full name is compared as well, and
    // a group matches only another group here.
    if (((sec->flags ^ l->section->flags) & SEC_GROUP) || strcmp(name, section_signature(l->section)) != 0)
      continue;
    // The duplicate policy decides only what is reported. Whichever case applies, the copy is
    // discarded afterwards.
    switch (sec->flags & SEC_LINK_DUPLICATES) {
    case SEC_LINK_DUPLICATES_DISCARD: break;
    case SEC_LINK_DUPLICATES_ONE_ONLY: (*_oxl_error_handler)(_("%B: ignoring duplicate section `%A'"), abfd, sec); break;
    case SEC_LINK_DUPLICATES_SAME_SIZE:
      if (sec->size != l->section->size)
        (*_oxl_error_handler)(_("%B: duplicate section `%A' has different size"), abfd, sec);
      break;
    case SEC_LINK_DUPLICATES_SAME_CONTENTS:
      if (sec->size != l->section->size) {
        (*_oxl_error_handler)(_("%B: duplicate section `%A' has different size"), abfd, sec);
      } else if (sec->size != 0) {
        // Reached only when the sizes agree and are not zero, so one size serves for both reads.
        std::vector<uint8_t> c1(sec->size), c2(sec->size);
        if (!oxl_get_section_contents(abfd, sec, c1.data(), 0, sec->size))
          (*_oxl_error_handler)(_("%B: warning: could not read contents of section `%A'"), abfd, sec);
        else if (!oxl_get_section_contents(l->section->owner, l->section, c2.data(), 0, sec->size))
          (*_oxl_error_handler)(_("%B: warning: could not read contents of section `%A'"), l->section->owner,
                                l->section);
        else if (c1 != c2)
          (*_oxl_error_handler)(_("%B: warning: duplicate section `%A' has different contents"), abfd, sec);
      }
      break;
    default: _oxl_abort(__FILE__, __LINE__, nullptr);
    }
    sec->output_section = oxl_abs_section;
    sec->kept_section = l->section;
    if (sec->flags & SEC_GROUP) {
      oxl_section *first = elf_section_data_of(sec)->next_in_group;
      oxl_section *s = first;
      // The members form a ring, which normally ends the walk on returning to the first. The guard
      // ends it after at most section_count + 1 steps if the ring never closes.
      for (unsigned int guard = 0; s && guard <= abfd->section_count; guard++) {
        s->output_section = oxl_abs_section;
        s->kept_section = l->section;
        s = elf_section_data_of(s)->next_in_group;
        if (s == first) break;
      }
    }
    // The copy is not added to the list, because the earlier entry of that name already stands for
    // it.
    return;
  }

  if (sec->flags & SEC_GROUP) {
    oxl_section *first = elf_section_data_of(sec)->next_in_group;
    // A member that is its own successor is alone in its group. Such a group can stand for the
    // same code as a plain link-once section from another file, so the two are compared by their
    // symbols.
    if (first && elf_section_data_of(first)->next_in_group == first) {
      for (already_linked_section *l = already_linked_list->entry; l; l = l->next)
        if (!(l->section->flags & SEC_GROUP) && oxl_elf_match_symbols_in_sections(l->section, first, info)) {
          first->output_section = oxl_abs_section;
          first->kept_section = l->section;
          // The section describing the group goes too, since its one member is gone.
          sec->output_section = oxl_abs_section;
          break;
        }
    }
  } else {
    // The reverse case: a plain link-once section arriving after a group with a single member. The
    // member is recorded as the kept copy, not the section that describes the group.
    for (already_linked_section *l = already_linked_list->entry; l; l = l->next)
      if (l->section->flags & SEC_GROUP) {
        oxl_section *first = elf_section_data_of(l->section)->next_in_group;
        if (first && elf_section_data_of(first)->next_in_group == first &&
            oxl_elf_match_symbols_in_sections(first, sec, info)) {
          sec->output_section = oxl_abs_section;
          sec->kept_section = first;
          break;
        }
      }
  }

  // An r section belongs with the t section of the same key. If the t section listed came from
  // another file, this file's r section is dropped; if it came from the same file, it stays.
  if (!(sec->flags & SEC_GROUP) && strncmp(name, ".zuk.linkonce.r.", 16) == 0) {
    for (already_linked_section *l = already_linked_list->entry; l; l = l->next)
      if (!(l->section->flags & SEC_GROUP) && strncmp(l->section->name, ".zuk.linkonce.t.", 16) == 0) {
        if (abfd != l->section->owner) sec->output_section = oxl_abs_section;
        break;
      }
  }

  // Sections discarded by the symbol and r checks above are added as well, so a later copy with
  // the same name is caught by the loop at the top.
  if (!oxl_section_already_linked_table_insert(already_linked_list, sec) && info->callbacks &&
      info->callbacks->einfo)
    info->callbacks->einfo(_("%F%P: already_linked_table: %E\n"));
}

// ------------------------------------------------------------ merging

namespace {

// Which special treatment a section gets, held from bit 7 up: 1 for stabs, 2 for merged, 3 for
// exception frames, 4 for symbols only, 0 for none. Kind 2 is stored as 0x100.
unsigned int edited_kind(const oxl_section *s) { return (s->bits & SEC_BIT_EDITED_MASK) >> 7; }
void set_edited_kind(oxl_section *s, unsigned int kind) { s->bits = (s->bits & ~SEC_BIT_EDITED_MASK) | (kind << 7); }

// Passed to the merger so that a section it removes goes back to kind 0; its symbols and offsets
// are then treated as those of an ordinary section.
void merge_sections_remove_hook(oxl *, oxl_section *sec) {
  OXL_ASSERT(edited_kind(sec) == 2);
  set_edited_kind(sec, 0);
}

} // namespace

// Collects the mergeable sections of all files first and merges them in one go at the end, since
// equal pieces can come from any of them.
bool _oxl_elf_merge_sections(oxl *output, oxl_link_info *info) {
  if (!is_elf_hash_table(info->hash)) return false;
  elf_link_hash_table *htab = elf_hash_table(info);
  for (oxl *ibfd = info->input_oxls; ibfd; ibfd = ibfd->link_next) {
    if ((ibfd->flags & DYNAMIC) || !is_elf(ibfd)) continue;
    for (oxl_section *sec = ibfd->sections; sec; sec = sec->next) {
      if (!(sec->flags & SEC_MERGE) || sec->output_section == oxl_abs_section) continue;
      elf_section_data *d = elf_section_data_of(sec);
      if (!d) continue;
      if (!_oxl_add_merge_section(ibfd, &htab->merge_state, sec, &d->sec_info)) return false;
      // A section without sec_info was not taken on for merging and keeps its old kind.
      if (d->sec_info) set_edited_kind(sec, 2);
    }
  }
  if (htab->merge_state) _oxl_merge_sections(output, info, htab->merge_state, merge_sections_remove_hook);
  return true;
}

// Moves a symbol defined in a merged section to where its data ended up. It relies on offsets that
// are known only after _oxl_elf_merge_sections has run.
bool _oxl_elf_link_sec_merge_syms(oxl_link_hash_entry *e, void *data) {
  oxl *output = static_cast<oxl *>(data);
  if (e->type == link_sym_warning) e = e->u.i.target;
  if (!e || (e->type != link_sym_defined && e->type != link_sym_defined_weak)) return true;
  oxl_section *sec = e->u.def.section;
  if (sec && (sec->flags & SEC_MERGE) && edited_kind(sec) == 2 && sec->format_data) {
    // The section is passed by address so that the symbol can be moved to another section along
    // with its new value.
    e->u.def.value =
        _oxl_merged_section_offset(output, &e->u.def.section, elf_section_data_of(sec)->sec_info, e->u.def.value);
  }
  return true;
}

void _oxl_elf_link_just_syms(oxl_section *sec, oxl_link_info *info) {
  // Kind 4 keeps oxl_elf_reloc_symbol_deleted_p from treating symbols of this section as
  // discarded.
  if (is_elf_hash_table(info->hash)) sec->bits = (sec->bits & ~SEC_BIT_EDITED_MASK) | (4u << 7);
  _oxl_generic_link_just_syms(sec, info);
}

void _oxl_target_set_elf_link_ops(oxl_target *t) {
  t->link_add_symbols = oxl_elf_link_add_symbols;
  t->copy_link_hash_symbol_type = _oxl_elf_copy_link_hash_symbol_type;
  t->link_just_syms = _oxl_elf_link_just_syms;
  t->gc_sections = oxl_elf_gc_sections;
  t->section_already_linked = _oxl_elf_section_already_linked;
  t->merge_sections = _oxl_elf_merge_sections;
}

// ------------------------------------------------------------ discarding and offsets

bool oxl_elf_discard_info(oxl *output, oxl_link_info *info) {
  if (info->traditional_output || !is_elf_hash_table(info->hash)) return false;
  bool changed = false;
  _oxl_elf_begin_eh_frame_parsing(info);
  for (oxl *abfd = info->input_oxls; abfd; abfd = abfd->link_next) {
    if ((abfd->flags & DYNAMIC) || !is_elf(abfd)) continue;
    oxl_section *eh = nullptr;
    // A relocatable link leaves exception frames as they are, so they are looked up only for a
    // final link.
    if (!info->relocatable) {
      eh = oxl_get_section_by_name(abfd, ".eh_frame");
      if (eh && (eh->size == 0 || oxl_is_abs_section(eh->output_section) || !eh->format_data)) eh = nullptr;
    }
    oxl_section *stab = oxl_get_section_by_name(abfd, ".stab");
    // Only stabs already processed, which carry kind 1, have the sec_info that the discard step
    // needs.
    if (stab && (stab->size == 0 || oxl_is_abs_section(stab->output_section) || edited_kind(stab) != 1 ||
                 !stab->format_data))
      stab = nullptr;
    if (!eh && !stab) continue;
    elf_reloc_cookie cookie;
    // The symbols are loaded once per file; the stabs and the frames then take turns with the
    // relocation half of the same cookie.
    if (!init_reloc_cookie(&cookie, info, abfd)) return false;
    if (stab && stab->reloc_count != 0) {
      if (!init_reloc_cookie_rels(&cookie, info, abfd, stab)) {
        fini_reloc_cookie(&cookie, abfd);
        return false;
      }
      // The discard code calls back with the offsets it wants to drop, and the cookie's cursor
      // moves on with each call.
      if (_oxl_discard_section_stabs(abfd, stab, elf_section_data_of(stab)->sec_info, oxl_elf_reloc_symbol_deleted_p,
                                     &cookie))
        changed = true;
      fini_reloc_cookie_rels(&cookie, stab);
    }
    if (eh) {
      if (!init_reloc_cookie_rels(&cookie, info, abfd, eh)) {
        fini_reloc_cookie(&cookie, abfd);
        return false;
      }
      _oxl_elf_parse_eh_frame(abfd, info, eh, &cookie);
      if (_oxl_elf_discard_section_eh_frame(abfd, info, eh, oxl_elf_reloc_symbol_deleted_p, &cookie)) changed = true;
      fini_reloc_cookie_rels(&cookie, eh);
    }
    fini_reloc_cookie(&cookie, abfd);
  }
  _oxl_elf_end_eh_frame_parsing(info);
  // Comes after all files, because the header describes the frames that are left.
  if (info->make_eh_frame_header && !info->relocatable && _oxl_elf_discard_section_eh_frame_hdr(output, info))
    changed = true;
  return changed;
}

// Maps an offset in an input section to its place after entries were removed. Merged sections,
// kind 2, take the default branch and get the offset back unchanged.
oxl_vma _oxl_elf_section_offset(oxl *abfd, oxl_link_info *info, oxl_section *sec, oxl_vma offset) {
  switch (edited_kind(sec)) {
  case 1: return _oxl_stab_section_offset(sec, elf_section_data_of(sec)->sec_info, offset);
  case 3: return _oxl_elf_eh_frame_section_offset(abfd, info, sec, offset);
  default: return offset;
  }
}
