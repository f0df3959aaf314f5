// The ELF link table and the rules of ELF symbols in a link: the entry
// constructor, which symbols go into the dynamic symbol table and how they
// are numbered, hiding and indirection, visibility merging, and the merge
// decision taken for every global symbol before the generic action table
// sees it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "oxl/elf-eh-frame.h"
#include "oxl/elf-syms.h"
#include "oxl/elflink.h"
#include "oxl/internal.h"
#include "oxl/merge.h"
#include "oxl/stabs.h"

// Keeps an ELF link's symbol entries, decides which of them the dynamic linker will see, and
// settles clashes between an incoming symbol and the entry already held for its name. The state is
// shared through the hash table in the link info: the running dynamic symbol count, the dynamic
// string table and the list of recorded local symbols. An entry starts with dynamic_index -1,
// recording gives it a provisional index and a string reference, hiding takes both back, and
// renumbering replaces the provisional indices with final ones. Renumbering therefore belongs
// after recording and hiding. Two entries can swap roles as real symbol and alias, so code holding
// an entry may need elf_follow_link to reach the real one.
elf_link_hash_entry *elf_follow_link(elf_link_hash_entry *h) {
  // Bounded: a damaged chain must not hang the link.
  for (int guard = 0; h && guard < 100000 &&
                      (h->root.type == link_sym_indirect || h->root.type == link_sym_warning);
       guard++)
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.target);
  return h;
}

// ------------------------------------------------------------ the table

oxl_hash_entry *_oxl_elf_link_hash_newfunc(oxl_hash_entry *entry, oxl_hash_table *table, const char *string) {
  auto init = [table](elf_link_hash_entry *ret) {
    elf_link_hash_table *htab = reinterpret_cast<elf_link_hash_table *>(table);
    // Clears just the ELF part; the generic root in front is left as it is. The fields set below
    // are those whose starting value is not plain zero.
    memset(reinterpret_cast<char *>(ret) + sizeof(oxl_link_hash_entry), 0,
           sizeof(elf_link_hash_entry) - sizeof(oxl_link_hash_entry));
    ret->output_index = -1;
    // -1 means "not in the dynamic symbol table"; the recording, hiding and renumbering code all
    // test for it.
    ret->dynamic_index = -1;
    ret->got = htab->got_init_count;
    ret->plt = htab->plt_init_count;
    ret->non_elf = 1;
  };
  return oxl_extended_hash_newfunc<elf_link_hash_entry>(entry, table, string, _oxl_link_hash_newfunc, init);
}

bool _oxl_elf_link_hash_table_init(elf_link_hash_table *table, oxl *abfd, oxl_hash_newfunc_type newfunc,
                                   unsigned int entsize, elf_target_id target_id) {
  // Wipes the whole table, so nothing may be stored in it before this call, and pointers such as
  // dynamic_strings start out null.
  memset(table, 0, sizeof *table);
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  // Bit 17 of the back end's flags says whether references can be counted. With it set the
  // starting refcount is 1 - 1 = 0; without it, 0 - 1 = -1.
  int can_refcount = (bed->flags >> 17) & 1;
  table->got_init_count.refcount = can_refcount - 1;
  table->plt_init_count.refcount = can_refcount - 1;
  table->got_init_offset.offset = uint32_t(-1);
  table->plt_init_offset.offset = uint32_t(-1);
  // Starts at 1 because entry 0 of an ELF symbol table is the reserved null symbol; the first
  // symbol recorded gets index 1.
  table->dynamic_symbol_count = 1;
  bool ok = _oxl_link_hash_table_init(&table->root, abfd, newfunc, entsize);
  // Set after the generic initialiser, so this kind is the one that stands. is_elf_hash_table
  // tests it before code casts the table to the ELF type.
  table->root.table_kind = oxl_link_elf_hash_table;
  table->target_id = target_id;
  return ok;
}

oxl_link_hash_table *_oxl_elf_link_hash_table_create(oxl *abfd) {
  // Only an ELF output has the back end the table is made for.
  if (!abfd || abfd->target->flavour != oxl_target_elf_flavour || !abfd->target->backend_data) {
    oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  elf_link_hash_table *ret = static_cast<elf_link_hash_table *>(oxl_malloc(sizeof(elf_link_hash_table)));
  if (!ret) return nullptr;
  // A failed initialisation is undone with plain free, as the block came straight from oxl_malloc
  // and the caller receives only null.
  if (!_oxl_elf_link_hash_table_init(ret, abfd, _oxl_elf_link_hash_newfunc, sizeof(elf_link_hash_entry),
                                     GENERIC_ELF_DATA)) {
    free(ret);
    return nullptr;
  }
  return &ret->root;
}

void _oxl_elf_link_hash_table_free(oxl_link_hash_table *table) {
  if (!table) return;
  elf_link_hash_table *htab = reinterpret_cast<elf_link_hash_table *>(table);
  // The parts hanging off the ELF table go first, while the table can still be read; the generic
  // free comes last.
  if (is_elf_hash_table(table) && htab->dynamic_strings) _oxl_elf_strtab_free(htab->dynamic_strings);
  if (is_elf_hash_table(table) && htab->merge_state) _oxl_merge_free(htab->merge_state);
  if (is_elf_hash_table(table)) {
    _oxl_elf_eh_frame_hdr_info_free(htab);
    _oxl_stab_info_free(static_cast<stab_info *>(htab->stab_state));
    htab->stab_state = nullptr;
  }
  _oxl_generic_link_hash_table_free(table);
}

// ------------------------------------------------------------ dynamic symbols

void oxl_elf_link_mark_dynamic_symbol(oxl_link_info *info, elf_link_hash_entry *h, const elf_internal_sym *sym) {
  if (h->dynamic || info->relocatable) return;
  // Type 1 marks a data object. The incoming symbol is looked at as well as the entry, because a
  // new entry still has type 0.
  if (info->export_data_symbols && (h->type == 1 || (sym && (sym->st_info & 0xf) == 1))) {
    h->dynamic = 1;
    return;
  }
  version_node *d = info->dynamic_symbol_list;
  // The list is consulted only while the entry is still new, so callers have to mark a symbol
  // before its type changes.
  if (d && h->root.type == link_sym_new && d->match && d->match(d->globals, nullptr, h->root.root.string))
    h->dynamic = 1;
}

// Gives a symbol a provisional dynamic index and a name in the dynamic strings; a symbol that
// already has an index is left alone and reported as success. False means the string table could
// not be made or extended.
bool oxl_elf_link_record_dynamic_symbol(oxl_link_info *info, elf_link_hash_entry *h) {
  if (h->dynamic_index != -1) return true;
  elf_link_hash_table *htab = elf_hash_table(info);
  unsigned int vis = elf_visibility(h->other);
  // A hidden or internal symbol that is not undefined is forced local and normally gets no index,
  // yet the answer is still true. Callers must not take true to mean that dynamic_index is set. A
  // relocatable executable goes on and indexes it anyway.
  if ((vis == STV_INTERNAL || vis == STV_HIDDEN) && h->root.type != link_sym_undefined &&
      h->root.type != link_sym_undefined_weak) {
    h->forced_local = 1;
    if (!htab->relocatable_executable) return true;
  }
  h->dynamic_index = int32_t(htab->dynamic_symbol_count);
  ++htab->dynamic_symbol_count;
  if (!htab->dynamic_strings) {
    htab->dynamic_strings = _oxl_elf_strtab_init();
    if (!htab->dynamic_strings) return false;
  }
  // Only the part before the version goes into the string table.
  const char *name = h->root.root.string;
  // For "foo@@V1" only "foo" is added. The cut copy dies with its block, so that call passes true,
  // while the entry's own name passes false.
  const char *at = strchr(name, '@');
  size_t index;
  if (at) {
    std::string cut(name, at);
    index = _oxl_elf_strtab_add(htab->dynamic_strings, cut.c_str(), true);
  } else {
    index = _oxl_elf_strtab_add(htab->dynamic_strings, name, false);
  }
  if (index == elf_strtab_bad_index) return false;
  h->dynamic_string_index = uint32_t(index);
  return true;
}

// Records a local symbol of one input for the dynamic table. Returns 1 when it is recorded, now or
// earlier, 0 on failure, and 2 when its section is missing or was discarded, which is a reason to
// leave it out and not an error.
int oxl_elf_link_record_local_dynamic_symbol(oxl_link_info *info, oxl *input, long input_indx) {
  if (!is_elf_hash_table(info->hash)) return 0;
  elf_link_hash_table *htab = elf_hash_table(info);
  // A file and index pair is listed once, so repeated requests neither add a second entry nor
  // raise the count.
  for (elf_local_dynamic_symbol *e = htab->local_dynamic_symbols; e; e = e->next)
    if (e->input_file == input && e->input_index == input_indx) return 1;
  elf_local_dynamic_symbol *entry =
      static_cast<elf_local_dynamic_symbol *>(oxl_alloc(input, sizeof(elf_local_dynamic_symbol)));
  if (!entry) return 0;
  elf_internal_shdr *symtab = &elf_tdata(input)->symtab_header;
  if (!oxl_elf_get_elf_syms(input, symtab, 1, size_t(input_indx), &entry->sym, nullptr, nullptr)) {
    oxl_release(input, entry);
    return 0;
  }
  // Index 0 (undefined) and the reserved indices from 0xffffff00 up name no real section, so only
  // the values between are checked for a discarded one.
  if (entry->sym.st_shndx != 0 && entry->sym.st_shndx < 0xffffff00u) {
    oxl_section *s = oxl_section_from_elf_index(input, entry->sym.st_shndx);
    if (!s || s->output_section == oxl_abs_section) {
      oxl_release(input, entry);
      return 2;
    }
  }
  // The name has to be fetched while st_name is still an offset into the input's string table;
  // further down it is overwritten with the index in the dynamic strings.
  const char *name = oxl_elf_string_from_elf_section(input, symtab->sh_link, entry->sym.st_name);
  if (!htab->dynamic_strings) {
    htab->dynamic_strings = _oxl_elf_strtab_init();
    if (!htab->dynamic_strings) return 0;
  }
  size_t dynstr_index = name ? _oxl_elf_strtab_add(htab->dynamic_strings, name, false) : elf_strtab_bad_index;
  if (dynstr_index == elf_strtab_bad_index) return 0;
  entry->sym.st_name = uint32_t(dynstr_index);
  entry->next = htab->local_dynamic_symbols;
  entry->input_file = input;
  entry->input_index = input_indx;
  // Stays 0 until _oxl_elf_link_renumber_dynsyms hands out the real index.
  entry->dynamic_index = 0;
  htab->local_dynamic_symbols = entry;
  ++htab->dynamic_symbol_count;
  // Clears the binding to 0, which is local, and keeps the type in the low four bits: 0x12 becomes
  // 0x02.
  entry->sym.st_info = uint8_t((0 << 4) | (entry->sym.st_info & 0xf));
  return 1;
}

// Returns -1 for a symbol that was not recorded. Before renumbering, a recorded one answers 0, so
// the result is a usable index only afterwards.
long _oxl_elf_link_lookup_local_dynindx(oxl_link_info *info, oxl *input, long input_indx) {
  if (!is_elf_hash_table(info->hash)) return -1;
  for (elf_local_dynamic_symbol *e = elf_hash_table(info)->local_dynamic_symbols; e; e = e->next)
    if (e->input_file == input && e->input_index == input_indx) return e->dynamic_index;
  return -1;
}

// Prepares the entry for a name that a linker assignment defines. With PROVIDE the name is looked
// up without being created, so a name nobody mentioned is quietly left out; without it, a missing
// entry means the lookup failed and the result is false.
bool oxl_elf_record_link_assignment(oxl *output, oxl_link_info *info, const char *name, bool provide,
                                    bool hidden) {
  if (!is_elf_hash_table(info->hash)) return true;
  elf_link_hash_table *htab = elf_hash_table(info);
  elf_link_hash_entry *h =
      reinterpret_cast<elf_link_hash_entry *>(oxl_link_hash_lookup(info->hash, name, !provide, true, false));
  if (!h) return provide;
  switch (h->root.type) {
  case link_sym_new:
    oxl_elf_link_mark_dynamic_symbol(info, h, nullptr);
    h->non_elf = 0;
    break;
  case link_sym_undefined:
  case link_sym_undefined_weak:
    // The entry goes back to new because the assignment is about to define it. If it sits on the
    // undefined list, that list has to be repaired to match.
    h->root.type = link_sym_new;
    if (h->root.u.undef.next || htab->root.undefs_tail == &h->root) oxl_link_repair_undef_list(&htab->root);
    break;
  case link_sym_warning:
  case link_sym_indirect: {
    // An assignment to a name that stands for another defines the name
    // itself; a warning entry is followed to its target.
    elf_link_hash_entry *hv = h;
    if (h->root.type == link_sym_warning) {
      h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.target);
      if (!h) return true;
      if (h->root.type != link_sym_indirect) break;
      hv = h;
    }
    // Walks to the last entry of the chain; the comparison with h stops a chain that leads back to
    // its start.
    do
      hv = reinterpret_cast<elf_link_hash_entry *>(hv->root.u.i.target);
    while (hv && (hv->root.type == link_sym_indirect || hv->root.type == link_sym_warning) && hv != h);
    if (!hv || hv == h) break;
    // Turns the link round: if A stood for B, A becomes the undefined real entry and B now points
    // to A. B must already be indirect when the copy runs, since _oxl_elf_link_hash_copy_indirect
    // does nothing otherwise.
    h->root.type = link_sym_undefined;
    hv->root.type = link_sym_indirect;
    hv->root.u.i.target = &h->root;
    _oxl_elf_link_hash_copy_indirect(info, h, hv);
    break;
  }
  default: break;
  }
  // A definition that comes only from a shared library gives way. A provided name becomes
  // undefined, and a plain assignment drops the library's version. Both tests need regular_def as
  // it was before the line that sets it.
  if (provide && h->shared_def && !h->regular_def) h->root.type = link_sym_undefined;
  if (!provide && h->shared_def && !h->regular_def) h->verinfo.version_definition = nullptr;
  h->regular_def = 1;
  if (provide && hidden) {
    h->other = (h->other & ~3u) | STV_HIDDEN;
    _oxl_elf_link_hash_hide_symbol(info, h, true);
  }
  // A symbol recorded earlier keeps its index here and is only forced local, which moves it into
  // the local part when the table is renumbered.
  if (!info->relocatable && h->dynamic_index != -1 &&
      (elf_visibility(h->other) == STV_HIDDEN || elf_visibility(h->other) == STV_INTERNAL))
    h->forced_local = 1;
  if ((h->shared_def || h->shared_ref || info->shared_output ||
       (info->executable_output && htab->relocatable_executable)) &&
      h->dynamic_index == -1) {
    if (!oxl_elf_link_record_dynamic_symbol(info, h)) return false;
    // The entry linked through weak_definition has to be in the dynamic table too, so it is
    // recorded alongside its partner.
    elf_link_hash_entry *w = h->u.weak_definition;
    if (w && w->dynamic_index == -1 && !oxl_elf_link_record_dynamic_symbol(info, w)) return false;
  }
  (void)output;
  return true;
}

namespace {

// Tells whether references inside the output bind to its own definition: under symbolic binding,
// or when a dynamic list exists and does not name the symbol. A unique global is exempt from both.
bool symbolic_bind(const elf_link_hash_entry *h, const oxl_link_info *info) {
  return !h->unique_global && (info->bind_symbolic || (info->dynamic_list && !h->dynamic));
}

bool is_function_type_of(oxl *abfd, unsigned int type) {
  const elf_back_end_data *bed = abfd && abfd->target->flavour == oxl_target_elf_flavour
                                     ? get_elf_backend_data(abfd)
                                     : nullptr;
  // Without an ELF back end that has its own test, type 2 alone counts as a function.
  return bed && bed->is_function_type ? bed->is_function_type(type) : type == 2;
}

} // namespace

// Tells whether references to the symbol must be left to the dynamic linker. A symbol without a
// dynamic index, forced local, or hidden or internal is settled at link time, as is a null entry.
bool _oxl_elf_dynamic_symbol_p(elf_link_hash_entry *h, oxl_link_info *info, bool ignore_protected) {
  if (!h) return false;
  h = elf_follow_link(h);
  if (!h || h->dynamic_index == -1 || h->forced_local) return false;
  bool binding_stays_local_p = info->executable_output || symbolic_bind(h, info);
  switch (elf_visibility(h->other)) {
  case STV_INTERNAL:
  case STV_HIDDEN: return false;
  case STV_PROTECTED:
    if (!is_elf_hash_table(info->hash)) return false;
    // A protected symbol binds locally, except that a caller passing ignore_protected lets a
    // protected function be judged by the output kind and symbolic binding alone.
    if (!ignore_protected || !is_function_type_of(info->output_oxl, h->type)) binding_stays_local_p = true;
    break;
  default: break;
  }
  // A defined entry with neither regular_def nor shared_def is a common symbol the linker gave
  // space to, and it counts as defined here. Undefined symbols and those defined only by a shared
  // library answer true, even in an executable.
  if (!h->regular_def && !(h->root.type == link_sym_defined && !h->regular_def && !h->shared_def)) return true;
  return !binding_stays_local_p;
}

// Tells whether a reference is certain to reach the output's own definition. It reads the entry as
// passed and does not follow indirect links, unlike _oxl_elf_dynamic_symbol_p.
bool _oxl_elf_symbol_refs_local_p(elf_link_hash_entry *h, oxl_link_info *info, bool local_protected) {
  if (!h) return true;
  unsigned int vis = elf_visibility(h->other);
  if (vis == STV_HIDDEN || vis == STV_INTERNAL) return true;
  bool common_def = h->root.type == link_sym_defined && !h->regular_def && !h->shared_def;
  if (!h->regular_def && !common_def) return false;
  if (h->forced_local) return true;
  if (h->dynamic_index == -1) return true;
  if (info->executable_output || symbolic_bind(h, info)) return true;
  // From here the output is not an executable and the symbol is exported. Default visibility can
  // be overridden at run time, so only protected symbols reach the tests below.
  if (vis == STV_DEFAULT) return false;
  if (!is_elf_hash_table(info->hash)) return true;
  if (!is_function_type_of(info->output_oxl, h->type)) return true;
  // For a protected function the caller decides, through local_protected.
  return local_protected;
}

// Tells whether a dynamic symbol belongs in the hash table. Forced-local and undefined symbols
// satisfy no lookup, and a symbol whose section has no output section has no place in the output.
bool _oxl_elf_hash_symbol(elf_link_hash_entry *h) {
  if (h->forced_local) return false;
  if (h->root.type == link_sym_undefined || h->root.type == link_sym_undefined_weak) return false;
  if ((h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak) && h->root.u.def.section &&
      !h->root.u.def.section->output_section)
    return false;
  return true;
}

namespace {

// Carries the last index given out from one traversal to the next, and which of the two groups,
// forced local or not, the traversal numbers.
struct renumber_state {
  uint32_t count;
  bool forced;
};

bool renumber_one(oxl_link_hash_entry *e, void *data) {
  renumber_state *st = static_cast<renumber_state *>(data);
  elf_link_hash_entry *h = reinterpret_cast<elf_link_hash_entry *>(e);
  if (h->root.type == link_sym_warning) h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.target);
  if (!h) return true;
  // Increments before storing, so numbering begins at count + 1 and index 0 stays with the null
  // symbol. Entries at -1 are passed over and remain outside the table.
  if (bool(h->forced_local) == st->forced && h->dynamic_index != -1) h->dynamic_index = int32_t(++st->count);
  return true;
}

} // namespace

bool _oxl_elf_link_omit_section_dynsym(oxl *output, oxl_link_info *info, oxl_section *p) {
  elf_link_hash_table *htab = elf_hash_table(info);
  // Output sections get their ELF types at layout; until then the type
  // their name gives stands for it.
  uint32_t type = elf_section_data_of(p)->this_hdr.sh_type;
  if (type == SHT_NULL)
    if (const elf_special_section *ss = _oxl_elf_get_sec_type_attr(output, p)) type = ss->type;
  // Only sections of program data, zero-filled sections and those still without a type can need a
  // section symbol.
  if (type != SHT_NULL && type != SHT_PROGBITS && type != SHT_NOBITS) return true;
  if (p == htab->tls_section) return false;
  // Once index sections have been chosen, those two (and the TLS section, handled above) are the
  // only ones to keep a symbol.
  if (htab->text_index_section) return p != htab->text_index_section && p != htab->data_index_section;
  // Without index sections, the output sections holding the linker's own GOT and PLT are left out.
  // The check on output_section makes sure p really received the linker-made section and does not
  // merely share its name.
  if (htab->dynamic_owner)
    for (const char *name : {".got", ".got.plt", ".plt"}) {
      if (strcmp(p->name, name) != 0) continue;
      oxl_section *ip = oxl_get_section_by_name(htab->dynamic_owner, name);
      if (ip && (ip->flags & SEC_LINKER_CREATED) && ip->output_section == p) return true;
    }
  return false;
}

// Gives out the final indices: section symbols, forced-local globals, recorded locals, then the
// other globals. ELF wants local symbols ahead of global ones, so the order of the passes matters.
// With 2 sections, 1 forced local, 3 locals and 4 globals the indices are 1-2, 3, 4-6 and 7-10,
// and the result is 11.
uint32_t _oxl_elf_link_renumber_dynsyms(oxl *output, oxl_link_info *info, uint32_t *section_sym_count) {
  uint32_t dynsymcount = 0;
  elf_link_hash_table *htab = elf_hash_table(info);
  if (info->shared_output || htab->relocatable_executable) {
    for (oxl_section *p = output->sections; p; p = p->next) {
      elf_section_data *d = elf_section_data_of(p);
      if (!d) continue;
      if ((p->flags & SEC_EXCLUDE) == 0 && (p->flags & SEC_ALLOC) != 0 && !_oxl_elf_link_omit_section_dynsym(output, info, p))
        d->dynindx = int(++dynsymcount);
      else d->dynindx = 0;
    }
  }
  *section_sym_count = dynsymcount;
  renumber_state st{dynsymcount, true};
  oxl_link_hash_traverse(info->hash, renumber_one, &st);
  for (elf_local_dynamic_symbol *p = htab->local_dynamic_symbols; p; p = p->next) p->dynamic_index = ++st.count;
  st.forced = false;
  oxl_link_hash_traverse(info->hash, renumber_one, &st);
  dynsymcount = st.count;
  // Adds the null symbol to the total, but an empty table stays at 0 so that callers can tell
  // there is nothing to write.
  if (dynsymcount != 0) ++dynsymcount;
  htab->dynamic_symbol_count = dynsymcount;
  return dynsymcount;
}

// ------------------------------------------------------------ hiding, indirection, visibility

void _oxl_elf_link_hash_hide_symbol(oxl_link_info *info, elf_link_hash_entry *h, bool force_local) {
  elf_link_hash_table *htab = elf_hash_table(info);
  // Resets the PLT state to "no offset". Symbols of type 10 keep their PLT entry even when hidden.
  if (h->type != 10) {
    h->plt = htab->plt_init_offset;
    h->needs_plt = 0;
  }
  if (force_local) {
    h->forced_local = 1;
    if (h->dynamic_index != -1) {
      h->dynamic_index = -1;
      // Recording took a reference on the name in the dynamic strings; dropping the index has to
      // give it back, or the unused name would still be counted.
      if (htab->dynamic_strings) _oxl_elf_strtab_delref(htab->dynamic_strings, h->dynamic_string_index);
    }
  }
}

void _oxl_elf_link_hash_copy_indirect(oxl_link_info *info, elf_link_hash_entry *dir, elf_link_hash_entry *ind) {
  elf_link_hash_table *htab = elf_hash_table(info);
  // The references of the alias count for the real symbol.
  if (ind->root.type != link_sym_indirect) return;
  // Only reference and need flags are merged. The definition flags stay behind, because the
  // alias's definition is not the real symbol's.
  dir->regular_ref |= ind->regular_ref;
  dir->regular_ref_strong |= ind->regular_ref_strong;
  dir->shared_ref |= ind->shared_ref;
  dir->pointer_equality_needed |= ind->pointer_equality_needed;
  dir->needs_plt |= ind->needs_plt;
  dir->non_got_ref |= ind->non_got_ref;
  // The index and its string reference move together, and the alias is reset so that one entry
  // alone owns them. If the real symbol already has an index, both entries keep what they have.
  if (dir->dynamic_index == -1) {
    dir->dynamic_index = ind->dynamic_index;
    dir->dynamic_string_index = ind->dynamic_string_index;
    ind->dynamic_index = -1;
    ind->dynamic_string_index = 0;
  }
  (void)htab;
}

void _oxl_elf_copy_link_hash_symbol_type(oxl *, oxl_link_hash_entry *hdst, oxl_link_hash_entry *hsrc) {
  reinterpret_cast<elf_link_hash_entry *>(hdst)->type = reinterpret_cast<elf_link_hash_entry *>(hsrc)->type;
}

void elf_merge_st_other(oxl *abfd, elf_link_hash_entry *h, const elf_internal_sym *isym, bool definition,
                        bool dynamic) {
  (void)abfd;
  (void)definition;
  // Visibility in a shared library is that library's own affair and does not restrict this output.
  if (dynamic) return;
  unsigned int symvis = elf_visibility(isym->st_other);
  if (symvis == STV_DEFAULT) return;
  unsigned int hvis = elf_visibility(h->other);
  // Among the non-default values the smaller is the stricter (internal 1, hidden 2, protected 3),
  // so protected meeting hidden gives 2. Default is 0 and would win a plain minimum, hence its
  // separate handling. The other bits of h->other survive.
  unsigned int v = hvis == STV_DEFAULT ? symvis : (symvis < hvis ? symvis : hvis);
  h->other = (h->other & ~3u) | v;
}

// ------------------------------------------------------------ merging

namespace {

constexpr uint32_t shn_undef = 0;

bool is_shared(const oxl *f) { return f && (f->flags & DYNAMIC) != 0; }

// A defining side adds a section (%A) to the message and a referring side does not, so the
// arguments at the call must follow the same four cases.
const char *tls_side_text(bool tdef, bool ntdef) {
  if (tdef && ntdef) return N_("%s: TLS definition in %B section %A mismatches non-TLS definition in %B section %A");
  if (tdef) return N_("%s: TLS definition in %B section %A mismatches non-TLS reference in %B");
  if (ntdef) return N_("%s: TLS reference in %B mismatches non-TLS definition in %B section %A");
  return N_("%s: TLS reference in %B mismatches non-TLS reference in %B");
}

} // namespace

// Compares an incoming symbol with the entry for its name and adjusts both, so that the generic
// code then makes the right choice. skip asks the caller to drop the symbol; override says it no
// longer counts as the definition it came as, and *psec and *pvalue may be rewritten to match. The
// two change_ok flags are only ever raised here, so the caller sets their starting values. False
// means an error.
bool _oxl_elf_merge_symbol(oxl *abfd, oxl_link_info *info, const char *name, elf_internal_sym *sym,
                           oxl_section **psec, oxl_vma *pvalue, unsigned int *pold_alignment,
                           elf_link_hash_entry **sym_hash, bool *skip, bool *override, bool *type_change_ok,
                           bool *size_change_ok) {
  *skip = false;
  *override = false;
  oxl_section *sec = *psec;
  unsigned int bind = sym->st_info >> 4;
  unsigned int stype = sym->st_info & 0xf;
  unsigned int edited = (sec->bits & SEC_BIT_EDITED_MASK) >> 7;
  // Tested before the lookup, so a symbol dropped here creates no table entry and *sym_hash is not
  // written.
  if (stype == 6 && edited == 4) {
    *skip = true;
    return true;
  }
  elf_link_hash_entry *h;
  // References go through the wrapping lookup, which may redirect the name; definitions are
  // entered under the name as given.
  if (oxl_is_und_section(sec))
    h = reinterpret_cast<elf_link_hash_entry *>(oxl_wrapped_link_hash_lookup(abfd, info, name, true, false, false));
  else
    h = reinterpret_cast<elf_link_hash_entry *>(oxl_link_hash_lookup(info->hash, name, true, false, false));
  if (!h) return false;
  *sym_hash = h;
  // When the input's back end differs from a non-generic output's, the entry is handed back
  // without ELF merging.
  if (info->output_oxl && info->output_oxl->target->flavour == oxl_target_elf_flavour &&
      get_elf_backend_data(abfd)->target_id != get_elf_backend_data(info->output_oxl)->target_id &&
      get_elf_backend_data(info->output_oxl)->target_id != GENERIC_ELF_DATA)
    return true;

  elf_link_hash_entry *flip = nullptr;
  // hi remembers the entry the name itself led to, while h moves on to the real symbol. When they
  // differ, hi may be a versioned alias that has to change places with h.
  elf_link_hash_entry *hi = h;
  h = elf_follow_link(h);
  if (!h) return false;
  // Must come before the test for a new entry below, as the dynamic list is matched only against
  // new entries.
  oxl_elf_link_mark_dynamic_symbol(info, h, sym);
  if (h->root.type == link_sym_new) {
    h->non_elf = 0;
    return true;
  }

  oxl *oldbfd = nullptr;
  oxl_section *oldsec = nullptr;
  switch (h->root.type) {
  case link_sym_undefined:
  case link_sym_undefined_weak: oldbfd = h->root.u.undef.owner_file; break;
  case link_sym_defined:
  case link_sym_defined_weak:
    oldsec = h->root.u.def.section;
    oldbfd = oldsec ? oldsec->owner : nullptr;
    break;
  case link_sym_common:
    oldsec = h->root.u.c.common_info ? h->root.u.c.common_info->section : nullptr;
    oldbfd = oldsec ? oldsec->owner : nullptr;
    break;
  default: break;
  }

  bool newweak = bind == 2;
  bool oldweak = h->root.type == link_sym_defined_weak || h->root.type == link_sym_undefined_weak;
  // One file may mention a name twice, once weakly; there is nothing to arbitrate then. A shared
  // file still goes on if a regular file has defined the name.
  if (oldbfd == abfd && (newweak || oldweak) && (!is_shared(abfd) || !h->regular_def)) return true;

  bool newdyn = is_shared(abfd);
  // With no owning file to ask, the section symbol's own flag tells whether the old definition is
  // dynamic.
  bool olddyn = oldbfd ? is_shared(oldbfd) : (oldsec && oldsec->symbol && (oldsec->symbol->flags & SYM_DYNAMIC));
  // A common symbol counts as neither defined nor undefined in these flags, so newdef and olddef
  // are both false for it.
  bool newdef = !oxl_is_und_section(sec) && !oxl_is_com_section(sec);
  bool olddef = h->root.type != link_sym_undefined && h->root.type != link_sym_undefined_weak &&
                h->root.type != link_sym_common;
  bool newfunc = stype != 0 && is_function_type_of(abfd, stype);
  bool oldfunc = h->type != 0 && is_function_type_of(abfd, h->type);

  // The program's own symbol and a library's definition of another type, say a function and a data
  // object, are taken as unrelated when no shared file has referred to the name. The library's one
  // is dropped instead of being merged.
  if (!pold_alignment && !info->shared_output && !info->export_all && !h->shared_ref && newdyn && newdef &&
      !olddyn && (h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak ||
                  h->root.type == link_sym_common) &&
      stype != 0 && h->type != 0 && stype != h->type && !(newfunc && oldfunc)) {
    *skip = true;
    return true;
  }

  if ((stype == 6 || h->type == 6) && stype != h->type && oldbfd) {
    bool tdef, ntdef;
    oxl *tbfd, *ntbfd;
    oxl_section *tsec, *ntsec;
    // Sorts the two symbols into a thread-local and an ordinary side, so the message reads the
    // same whichever came first.
    if (h->type == 6) {
      tbfd = oldbfd, tsec = oldsec, tdef = olddef;
      ntbfd = abfd, ntsec = sec, ntdef = newdef;
    } else {
      tbfd = abfd, tsec = sec, tdef = newdef;
      ntbfd = oldbfd, ntsec = oldsec, ntdef = olddef;
    }
    const char *text = _(tls_side_text(tdef, ntdef));
    if (tdef && ntdef) (*_oxl_error_handler)(text, tbfd, tsec, ntbfd, ntsec, h->root.root.string);
    else if (tdef) (*_oxl_error_handler)(text, tbfd, tsec, ntbfd, h->root.root.string);
    else if (ntdef) (*_oxl_error_handler)(text, tbfd, ntbfd, ntsec, h->root.root.string);
    else (*_oxl_error_handler)(text, tbfd, ntbfd, h->root.root.string);
    oxl_set_error(oxl_error_bad_value);
    return false;
  }

  // shared_weak holds only while the references from shared files are weak: the first one sets it
  // if weak, and a later strong one clears it. It relies on shared_ref still showing the state
  // before this symbol.
  if (newdyn && !h->shared_definition) {
    if (!oxl_is_und_section(sec)) {
      h->shared_definition = 1;
    } else if (!h->shared_ref) {
      if (newweak) h->shared_weak = 1;
    } else if (!newweak) {
      h->shared_weak = 0;
    }
  }

  unsigned int symvis = elf_visibility(sym->st_other);
  // A symbol with restricted visibility cannot be satisfied from a shared library, so the
  // library's definition counts as a mere reference. A protected symbol remains visible outside,
  // so it is recorded for the dynamic table.
  if (newdyn && elf_visibility(h->other) != STV_DEFAULT && !oxl_is_und_section(sec)) {
    *skip = true;
    h->shared_ref = 1;
    if (elf_visibility(h->other) == STV_PROTECTED) return oxl_elf_link_record_dynamic_symbol(info, h);
    return true;
  }
  // The reverse case: a regular file restricts a name known so far from a shared library. That
  // definition can no longer serve, so the entry is put back to a state in which a regular one can
  // arrive.
  if (!newdyn && symvis != STV_DEFAULT && h->shared_def) {
    if (hi != h && hi->root.type == link_sym_indirect) {
      if (h->regular_ref) {
        hi->root.type = h->root.type;
        // h is made indirect first because the copy of flags works only from an indirect entry.
        // For protected visibility the swap stays; otherwise h gets its type back and hi is
        // hidden.
        h->root.type = link_sym_indirect;
        _oxl_elf_link_hash_copy_indirect(info, hi, h);
        if (symvis == STV_PROTECTED) {
          h->root.u.i.target = &hi->root;
          hi->shared_definition = 1;
          hi->shared_ref = 1;
        } else {
          h->root.type = hi->root.type;
          hi->shared_ref = 0;
          _oxl_elf_link_hash_hide_symbol(info, hi, true);
        }
      }
      h = hi;
    }
    elf_link_hash_table *htab = elf_hash_table(info);
    // A next pointer, or being the tail, shows that the entry is on the undefined list. It may
    // then stay undefined for another reference; otherwise it starts afresh as new.
    if ((h->root.u.undef.next || htab->root.undefs_tail == &h->root) && oxl_is_und_section(sec)) {
      h->root.type = link_sym_undefined;
      h->root.u.undef.owner_file = abfd;
    } else {
      h->root.type = link_sym_new;
      h->root.u.undef.owner_file = nullptr;
    }
    if (h->shared_def) {
      h->shared_def = 0;
      h->shared_ref = 1;
      h->shared_definition = 1;
    }
    // Size and type came from the library's definition; left in place, they would be compared with
    // the regular symbol's.
    h->size = 0;
    h->type = 0;
    return true;
  }

  if (bind == 10) h->unique_global = 1;
  // A regular definition beats a shared one even when weak, so its weakness is ignored here.
  // Likewise an existing definition is not treated as weak against a shared newcomer.
  if (newdef && !newdyn && olddyn) newweak = false;
  if (olddef && newdyn) oldweak = false;

  if (newfunc && oldfunc) *type_change_ok = true;
  if (oldweak || newweak || (newdef && h->root.type == link_sym_undefined)) {
    *type_change_ok = true;
    *size_change_ok = true;
  } else if (*type_change_ok || h->root.type == link_sym_undefined) {
    *size_change_ok = true;
  }

  // A strong, sized, non-function symbol in a section that is allocated but not loaded looks like
  // a common symbol the library's own link gave space to, such as an uninitialised array. It is
  // then treated as a common symbol by size.
  bool newdyncommon = newdyn && newdef && !newweak && (sec->flags & (SEC_ALLOC | SEC_LOAD)) == SEC_ALLOC &&
                      sym->st_size != 0 && !newfunc;
  bool olddyncommon = olddyn && olddef && h->root.type == link_sym_defined && h->shared_def && oldsec &&
                      (oldsec->flags & (SEC_ALLOC | SEC_LOAD)) == SEC_ALLOC && h->size != 0 && !oldfunc;

  if (olddyncommon && newdyncommon && sym->st_size != h->size) {
    if (!info->callbacks->common_conflict(info, h->root.root.string, oldbfd, link_sym_common, h->size, abfd,
                                          link_sym_common, sym->st_size))
      return false;
    // The larger size wins: 400 held and 800 arriving leaves 800.
    if (sym->st_size > h->size) h->size = sym->st_size;
    *size_change_ok = true;
  }

  // The first definition stands against a shared one, and a common symbol stands against a weak or
  // function definition. The newcomer is turned into an undefined reference.
  if (newdyn && newdef &&
      (olddef || (h->root.type == link_sym_common && (newweak || newfunc)))) {
    *override = true;
    newdef = false;
    newdyncommon = false;
    *psec = sec = oxl_und_section;
    *size_change_ok = true;
    if (h->root.type == link_sym_common) *type_change_ok = true;
  }

  // Two common-like symbols are left to the generic merging of commons: the library's symbol is
  // presented as a common one, whose value is its size.
  if (newdyncommon && h->root.type == link_sym_common) {
    *override = true;
    newdef = false;
    newdyncommon = false;
    *pvalue = sym->st_size;
    *psec = sec = oxl_com_section;
    *size_change_ok = true;
  }

  // Only regular files get here, since a shared definition meeting an old one had newdef cleared
  // above. The weak definition is dropped, but its visibility still counts and may hide a symbol
  // already in the dynamic table.
  if (newdef && olddef && newweak) {
    *skip = true;
    elf_merge_st_other(abfd, h, sym, newdef, newdyn);
    if (h->dynamic_index != -1 &&
        (elf_visibility(h->other) == STV_INTERNAL || elf_visibility(h->other) == STV_HIDDEN))
      _oxl_elf_link_hash_hide_symbol(info, h, true);
  }

  // What follows replaces a shared definition with a regular one, which a shared newcomer cannot
  // do.
  if (newdyn) return true;

  if ((newdef || (oxl_is_com_section(sec) && (oldweak || oldfunc))) && olddyn && olddef && h->shared_def) {
    // Marking the old symbol undefined lets the regular definition in without a
    // multiple-definition clash.
    h->root.type = link_sym_undefined;
    h->root.u.undef.owner_file = oldsec ? oldsec->owner : nullptr;
    *size_change_ok = true;
    olddef = false;
    olddyncommon = false;
    if (oxl_is_com_section(sec)) {
      if (oldfunc) {
        h->shared_def = 0;
        h->type = 0;
      }
      *type_change_ok = true;
    }
    // An indirect hi is only noted here; the swap waits until both replacement cases have run.
    // Otherwise the version goes, as it belonged to the library's definition.
    if (hi->root.type == link_sym_indirect) flip = hi;
    else h->verinfo.version_definition = nullptr;
  }

  if (oxl_is_com_section(sec) && olddyncommon) {
    if (!info->callbacks->common_conflict(info, h->root.root.string, oldbfd, link_sym_common, h->size, abfd,
                                          link_sym_common, sym->st_size))
      return false;
    // The common block must be large enough for both: 40 bytes here and 80 in the library gives
    // 80. The library section's alignment is passed back for the same reason.
    if (h->size > *pvalue) *pvalue = h->size;
    if (pold_alignment) *pold_alignment = oldsec ? oldsec->alignment_power : 0;
    else OXL_ASSERT(pold_alignment != nullptr);
    olddef = false;
    olddyncommon = false;
    h->root.type = link_sym_undefined;
    h->root.u.undef.owner_file = oldsec ? oldsec->owner : nullptr;
    *size_change_ok = true;
    *type_change_ok = true;
    if (hi->root.type == link_sym_indirect) flip = hi;
    else h->verinfo.version_definition = nullptr;
  }

  // Reverses the link so that the plain name becomes the real entry and the old one points to it.
  // Type and owner are copied before h is overwritten, and h must be indirect before its flags are
  // carried over.
  if (flip) {
    flip->root.type = h->root.type;
    flip->root.u.undef.owner_file = h->root.u.undef.owner_file;
    h->root.type = link_sym_indirect;
    h->root.u.i.target = &flip->root;
    _oxl_elf_link_hash_copy_indirect(info, flip, h);
    // The library's definition has lost, so on the surviving entry it remains only as a reference
    // from a shared file.
    if (h->shared_def) {
      h->shared_def = 0;
      flip->shared_ref = 1;
    }
  }
  (void)shn_undef;
  return true;
}
