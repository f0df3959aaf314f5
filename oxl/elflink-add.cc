// ELF symbol addition: the global symbols of relocatable objects and shared
// objects enter the link table with their ELF types, sizes, visibilities,
// versions and reference flags; shared objects record what they need; and
// archives give the members that define what is still undefined.  Also the
// dynamic sections a link against shared objects needs.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "oxl/archive.h"
#include "oxl/elf-syms.h"
#include "oxl/elflink.h"
#include "oxl/internal.h"
#include "oxl/stabs.h"

namespace {

// Special section indexes in their 32-bit internal form. They sit at the top of the range, so a
// real section number such as 0xfff1 in a file with very many sections is not mistaken for
// shn_abs.
constexpr uint32_t shn_undef = 0;
constexpr uint32_t shn_abs = 0xfffffff1u;
constexpr uint32_t shn_common = 0xfffffff2u;
constexpr uint32_t shn_lo_reserved = 0xffffff00u;
// One separator marks a version that must be asked for by name, as in foo@V1; two mark the default
// version, as in foo@@V1, which also answers to plain foo.
constexpr char version_separator = '@';


bool is_shared(const oxl *f) { return f && (f->flags & DYNAMIC) != 0; }

bool common_definition(const elf_internal_sym *sym) { return sym->st_shndx == shn_common; }

// The back end's own test decides if there is one. Otherwise type 2, the ELF function type, is the
// only one that counts.
bool function_type(oxl *abfd, unsigned int type) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  return bed->is_function_type ? bed->is_function_type(type) : type == 2;
}

// The bytes of a section of an input file, read whole; a size the file
// cannot hold is refused before anything is allocated for it.
bool section_bytes(oxl *abfd, oxl_section *s, std::vector<uint8_t> &out) {
  out.clear();
  if (s->size == 0) return true;
  uint8_t *buf = nullptr;
  if (!oxl_get_full_section_contents(abfd, s, &buf)) {
    // The buffer comes from the C heap and is released on both paths. After a failure, and for an
    // empty section, out is left empty.
    free(buf);
    return false;
  }
  out.assign(buf, buf + s->size);
  free(buf);
  return true;
}

} // namespace

// ------------------------------------------------------------ dynamic sections

bool _oxl_elf_link_create_dynstrtab(oxl *abfd, oxl_link_info *info) {
  elf_link_hash_table *htab = elf_hash_table(info);
  // The first file to get here becomes the owner of the linker's dynamic sections. Later calls
  // keep it, so those sections gather in one file whatever input asks for them.
  if (!htab->dynamic_owner) htab->dynamic_owner = abfd;
  if (!htab->dynamic_strings) {
    htab->dynamic_strings = _oxl_elf_strtab_init();
    if (!htab->dynamic_strings) return false;
  }
  return true;
}

namespace {

// Returns the linker's section of this name or makes it. A section the input itself brought under
// that name does not count, which is why the creation call allows duplicates. A section found is
// returned with its old flags and alignment, so repeated calls are harmless.
oxl_section *make_linker_section(oxl *abfd, const char *name, uint32_t flags, unsigned int align) {
  oxl_section *s = oxl_get_section_by_name(abfd, name);
  if (s && (s->flags & SEC_LINKER_CREATED)) return s;
  s = oxl_make_section_anyway_with_flags(abfd, name, flags);
  if (!s) return nullptr;
  s->alignment_power = align;
  return s;
}

// Defines name at offset 0 of sec as a hidden data symbol that belongs to the link itself. Returns
// its entry, or null if the symbol could not be added.
elf_link_hash_entry *define_linkage_sym(oxl *abfd, oxl_link_info *info, oxl_section *sec, const char *name) {
  elf_link_hash_entry *h =
      reinterpret_cast<elf_link_hash_entry *>(oxl_link_hash_lookup(info->hash, name, false, false, false));
  // An entry may already exist, as a reference or as a definition from a shared object. Resetting
  // its type lets the linker's definition go in without a clash while pointers to the entry stay
  // valid.
  if (h) h->root.type = link_sym_new;
  oxl_link_hash_entry *bh = h ? &h->root : nullptr;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  if (!_oxl_generic_link_add_one_symbol(info, abfd, name, SYM_GLOBAL, sec, 0, nullptr, false,
                                        (bed->flags & ELF_BED_COLLECT) != 0, &bh))
    return nullptr;
  h = reinterpret_cast<elf_link_hash_entry *>(bh);
  h->regular_def = 1;
  h->non_elf = 0;
  h->type = 1;
  // The low two bits of other hold the visibility; the higher bits are kept.
  h->other = (h->other & ~3u) | STV_HIDDEN;
  _oxl_elf_link_hash_hide_symbol(info, h, true);
  return h;
}

} // namespace

// Makes the set of dynamic sections once per link. Repeated calls return at the flag, so callers
// need not know whether an earlier input has already led here. The sections start empty;
// _oxl_elf_add_dynamic_entry fills .dynamic one entry at a time.
bool _oxl_elf_link_create_dynamic_sections(oxl *abfd, oxl_link_info *info) {
  if (!is_elf_hash_table(info->hash)) return false;
  elf_link_hash_table *htab = elf_hash_table(info);
  if (htab->dynamic_sections_created) return true;
  if (!_oxl_elf_link_create_dynstrtab(abfd, info)) return false;
  // From here on the work is done on the owner, which can be a different file from the argument,
  // so the back end data must be fetched after this line.
  abfd = htab->dynamic_owner;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  uint32_t flags = bed->dynamic_sec_flags;
  unsigned int falign = bed->s->log_file_align;
  if (info->executable_output && !make_linker_section(abfd, ".interp", flags | SEC_READONLY, 0)) return false;
  if (!make_linker_section(abfd, ".zuk.version_d", flags | SEC_READONLY, falign)) return false;
  // The alignment is a power of two, so 1 means two bytes, the size of a version entry.
  if (!make_linker_section(abfd, ".zuk.version", flags | SEC_READONLY, 1)) return false;
  if (!make_linker_section(abfd, ".zuk.version_r", flags | SEC_READONLY, falign)) return false;
  if (!make_linker_section(abfd, ".dynsym", flags | SEC_READONLY, falign)) return false;
  if (!make_linker_section(abfd, ".dynstr", flags | SEC_READONLY, 0)) return false;
  if (info->emit_hash && !make_linker_section(abfd, ".hash", flags | SEC_READONLY, falign)) return false;
  if (info->emit_zuk_hash && !make_linker_section(abfd, ".zuk.hash", flags | SEC_READONLY, falign)) return false;
  // This section is made without SEC_READONLY, unlike those above, because a dynamic loader may
  // store into it at run time.
  oxl_section *dyn = make_linker_section(abfd, ".dynamic", flags, falign);
  if (!dyn) return false;
  if (!define_linkage_sym(abfd, info, dyn, "_DYNAMIC")) return false;
  // The back end's own dynamic sections: PLT, GOT, copies.
  if (bed->elf_backend_create_dynamic_sections && bed->target_id == htab->target_id &&
      !bed->elf_backend_create_dynamic_sections(abfd, info))
    return false;
  // Set last, so an attempt that failed halfway does not pass for a finished one.
  htab->dynamic_sections_created = true;
  return true;
}

// Makes the GOT, its relocation section and, if the back end wants it, .got.plt, and records them
// in the link table. If the linker's .got is there already, nothing is repeated, which matters
// because the header size is added to the section.
bool _oxl_elf_create_got_section(oxl *abfd, oxl_link_info *info) {
  oxl_section *s = oxl_get_section_by_name(abfd, ".got");
  if (s && (s->flags & SEC_LINKER_CREATED)) return true;
  elf_link_hash_table *htab = elf_hash_table(info);
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  const uint32_t flags = bed->dynamic_sec_flags;
  const unsigned int falign = bed->s->log_file_align;
  const bool rela = (bed->flags & ELF_BED_RELA_PLTS_AND_COPIES) != 0;
  s = make_linker_section(abfd, rela ? ".rela.got" : ".rel.got", flags | SEC_READONLY, falign);
  if (!s) return false;
  htab->got_reloc_section = s;
  s = make_linker_section(abfd, ".got", flags, falign);
  if (!s) return false;
  htab->got_section = s;
  if (bed->flags & ELF_BED_WANT_GOT_PLT) {
    s = make_linker_section(abfd, ".got.plt", flags, falign);
    if (!s) return false;
    htab->gotplt_section = s;
  }
  // The header goes in the last section made.
  s->size += bed->got_header_size;
  // s is still the last section made, so _GLOBAL_OFFSET_TABLE_ marks the start of .got.plt when
  // there is one and of .got otherwise, the same place as the header.
  if (bed->flags & ELF_BED_WANT_GOT_SYM) {
    elf_link_hash_entry *h = define_linkage_sym(abfd, info, s, "_GLOBAL_OFFSET_TABLE_");
    htab->got_symbol = h;
    if (!h) return false;
  }
  return true;
}

// Makes the sections for procedure linkage, the GOT and copied data. Relocation section names
// follow the back end: .rela for records with addends and .rel for those without.
bool _oxl_elf_create_dynamic_sections(oxl *abfd, oxl_link_info *info) {
  elf_link_hash_table *htab = elf_hash_table(info);
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  const uint32_t flags = bed->dynamic_sec_flags;
  const unsigned int falign = bed->s->log_file_align;
  const bool rela = (bed->flags & ELF_BED_RELA_PLTS_AND_COPIES) != 0;
  // A PLT that is not loaded from the file loses its code, load and contents flags. In the usual
  // case it is allocated, loaded code.
  uint32_t pltflags = (bed->flags & ELF_BED_PLT_NOT_LOADED) ? flags & ~uint32_t(SEC_CODE | SEC_LOAD | SEC_HAS_CONTENTS)
                                                           : flags | SEC_ALLOC | SEC_LOAD | SEC_CODE;
  if (bed->flags & ELF_BED_PLT_READONLY) pltflags |= SEC_READONLY;
  // The PLT alignment is packed into four bits of the back end's flags as a power of two; a stored
  // 4 gives 16 bytes.
  oxl_section *s = make_linker_section(abfd, ".plt", pltflags, (bed->flags >> ELF_BED_PLT_ALIGNMENT_SHIFT) & 0xf);
  if (!s) return false;
  htab->plt_section = s;
  if (bed->flags & ELF_BED_WANT_PLT_SYM) {
    elf_link_hash_entry *h = define_linkage_sym(abfd, info, s, "_PROCEDURE_LINKAGE_TABLE_");
    htab->plt_symbol = h;
    if (!h) return false;
  }
  s = make_linker_section(abfd, rela ? ".rela.plt" : ".rel.plt", flags | SEC_READONLY, falign);
  if (!s) return false;
  htab->plt_reloc_section = s;
  if (!_oxl_elf_create_got_section(abfd, info)) return false;
  if (bed->flags & ELF_BED_WANT_DYNBSS) {
    // .dynbss is room for data that an executable copies out of shared objects. The matching copy
    // relocations are used by executables, so their section is left out of shared output.
    if (!make_linker_section(abfd, ".dynbss", SEC_ALLOC | SEC_LINKER_CREATED, 0)) return false;
    if (!info->shared_output &&
        !make_linker_section(abfd, rela ? ".rela.bss" : ".rel.bss", flags | SEC_READONLY, falign))
      return false;
  }
  return true;
}

// Finds or makes, in dynobj, the section for the dynamic relocations against sec, and caches it in
// the section's ELF data so later calls return at once. Returns null if sec has no ELF data or if
// its own relocation section does not carry the expected name.
oxl_section *_oxl_elf_make_dynamic_reloc_section(oxl_section *sec, oxl *dynobj, unsigned int alignment, oxl *abfd,
                                                bool is_rela) {
  elf_section_data *d = sec->format_data ? elf_section_data_of(sec) : nullptr;
  if (!d) return nullptr;
  if (d->sreloc) return d->sreloc;
  // The name of the section's own relocation section, which must be the
  // relocation prefix followed by the section's name.
  const elf_reloc_data &rd = is_rela ? d->rela : d->rel;
  const char *prefix = is_rela ? ".rela" : ".rel";
  const char *name = nullptr;
  if (rd.hdr) name = oxl_elf_string_from_elf_section(abfd, elf_elfheader(abfd)->e_shstrndx, rd.hdr->sh_name);
  if (!name || strncmp(name, prefix, strlen(prefix)) != 0 || strcmp(name + strlen(prefix), sec->name) != 0) {
    // The message appears for the first such section only, while later ones still return null, so
    // callers must not expect a report with each failure.
    static bool reported = false;
    if (!reported) {
      reported = true;
      (*_oxl_error_handler)(_("%B: bad relocation section name `%s'"), abfd, name ? name : "");
    }
    return nullptr;
  }
  // The lookup is by name, so the .data sections of several inputs share one .rel.data in dynobj.
  oxl_section *s = oxl_get_section_by_name(dynobj, name);
  if (!s) {
    uint32_t flags = SEC_HAS_CONTENTS | SEC_READONLY | SEC_IN_MEMORY | SEC_LINKER_CREATED;
    // Relocations against a section that is not in memory at run time need not be loaded either.
    if (sec->flags & SEC_ALLOC) flags |= SEC_ALLOC | SEC_LOAD;
    // The name lives as long as the dynamic owner.
    size_t n = strlen(name) + 1;
    char *copy = static_cast<char *>(oxl_alloc(dynobj, n));
    if (!copy) return nullptr;
    memcpy(copy, name, n);
    s = oxl_make_section_anyway_with_flags(dynobj, copy, flags);
    if (!s) return nullptr;
    s->alignment_power = alignment;
  }
  d->sreloc = s;
  return s;
}

// Appends one entry to the owner's .dynamic, which must exist already. Entries stay in the order
// of the calls.
bool _oxl_elf_add_dynamic_entry(oxl_link_info *info, int32_t tag, uint32_t val) {
  if (!is_elf_hash_table(info->hash)) return false;
  elf_link_hash_table *htab = elf_hash_table(info);
  oxl_section *s = htab->dynamic_owner ? oxl_get_section_by_name(htab->dynamic_owner, ".dynamic") : nullptr;
  OXL_ASSERT(s != nullptr);
  if (!s) return false;
  const elf_back_end_data *bed = get_elf_backend_data(htab->dynamic_owner);
  size_t entsize = bed->s->sizeof_dyn;
  // The contents are copied to a buffer one entry larger. With 8-byte entries and a size of 16,
  // the new entry goes to offset 16 and the size becomes 24. Pointers into the old contents no
  // longer see later changes.
  uint8_t *n = static_cast<uint8_t *>(oxl_alloc(htab->dynamic_owner, oxl_size_type(s->size + entsize)));
  if (!n) return false;
  if (s->size && s->contents) memcpy(n, s->contents, s->size);
  elf_internal_dyn d{tag, val};
  bed->s->swap_dyn_out(htab->dynamic_owner, &d, n + s->size);
  s->contents = n;
  s->size += oxl_size_type(entsize);
  s->flags |= SEC_IN_MEMORY;
  return true;
}

// Returns -1 on failure, 1 if a DT_NEEDED entry for soname is there already, and 0 otherwise. With
// do_it false a result of 0 means the entry is absent and was not added, so a caller can test
// first and add it later.
int elf_add_dt_needed_tag(oxl *abfd, oxl_link_info *info, const char *soname, bool do_it) {
  if (!_oxl_elf_link_create_dynstrtab(abfd, info)) return -1;
  elf_link_hash_table *htab = elf_hash_table(info);
  size_t before = _oxl_elf_strtab_size(htab->dynamic_strings);
  size_t strindex = _oxl_elf_strtab_add(htab->dynamic_strings, soname, false);
  if (strindex == elf_strtab_bad_index) return -1;
  // If the string table did not grow, the name was in it before and an entry may refer to it. A
  // name that is new to the table cannot have one, so the scan is skipped.
  if (_oxl_elf_strtab_size(htab->dynamic_strings) == before) {
    oxl_section *sdyn = oxl_get_section_by_name(htab->dynamic_owner, ".dynamic");
    if (sdyn && sdyn->contents) {
      const elf_back_end_data *bed = get_elf_backend_data(htab->dynamic_owner);
      for (size_t at = 0; at + bed->s->sizeof_dyn <= sdyn->size; at += bed->s->sizeof_dyn) {
        elf_internal_dyn dyn;
        bed->s->swap_dyn_in(htab->dynamic_owner, sdyn->contents + at, &dyn);
        if (dyn.d_tag == DT_NEEDED && dyn.d_val == strindex) {
          // Adding the string took a reference. It is given back when no new entry will use it,
          // here and in the else branch below, so the counts match the entries that exist.
          _oxl_elf_strtab_delref(htab->dynamic_strings, strindex);
          return 1;
        }
      }
    }
  }
  if (do_it) {
    if (!_oxl_elf_link_create_dynamic_sections(htab->dynamic_owner, info)) return -1;
    if (!_oxl_elf_add_dynamic_entry(info, DT_NEEDED, uint32_t(strindex))) return -1;
  } else {
    _oxl_elf_strtab_delref(htab->dynamic_strings, strindex);
  }
  return 0;
}

// ------------------------------------------------------------ one object

namespace {

struct version_alias {
  elf_link_hash_entry *h;
};

// Enters alias_name as an indirect symbol that leads to h, unless the merge finds that another
// definition should win. The dynsym flag can be raised here but is not lowered.
bool add_indirect_alias(oxl *abfd, oxl_link_info *info, elf_link_hash_entry *h, const char *alias_name,
                        const elf_internal_sym *sym, oxl_section *sec, oxl_vma value, bool *dynsym, bool override) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  // Callers pass the buffer of a temporary string. The hash table gets a copy in its own memory,
  // since the name has to outlive the call.
  char *shortname = static_cast<char *>(oxl_hash_allocate(&info->hash->table, unsigned(strlen(alias_name) + 1)));
  if (!shortname) return false;
  strcpy(shortname, alias_name);
  // The merge may rewrite the symbol, section and value it is given, so it works on copies and the
  // caller's values stay as they were for h.
  elf_internal_sym isym = *sym;
  oxl_section *tmp_sec = sec;
  oxl_vma tmp_value = value;
  bool skip, ovr, type_change_ok = false, size_change_ok = false;
  elf_link_hash_entry *hi;
  if (!_oxl_elf_merge_symbol(abfd, info, shortname, &isym, &tmp_sec, &tmp_value, nullptr, &hi, &skip, &ovr,
                             &type_change_ok, &size_change_ok))
    return false;
  if (skip) return true;
  if (!ovr && !override) {
    oxl_link_hash_entry *bh = hi ? &hi->root : nullptr;
    if (!_oxl_generic_link_add_one_symbol(info, abfd, shortname, SYM_INDIRECT, oxl_ind_section, 0,
                                          h->root.root.string, false, (bed->flags & ELF_BED_COLLECT) != 0, &bh))
      return false;
    hi = reinterpret_cast<elf_link_hash_entry *>(bh);
  } else if (ovr) {
    // A regular definition of the short name wins: this name stands for it.
    elf_link_hash_entry *real = elf_follow_link(hi);
    // If the short name already leads to h there is nothing to turn round, and linking h to itself
    // would make a loop.
    if (!real || real == h) return true;
    h->root.type = link_sym_indirect;
    h->root.u.i.target = &real->root;
    // The shared object's definition no longer counts as one, so it becomes a reference to the
    // winner. If regular objects use or define the winner, it must be in the dynamic symbol table
    // for the shared object to bind to it.
    if (h->shared_def) {
      h->shared_def = 0;
      real->shared_ref = 1;
      if (real->regular_ref || real->regular_def)
        if (!oxl_elf_link_record_dynamic_symbol(info, real)) return false;
    }
    return true;
  }
  if (hi->root.type == link_sym_warning) hi = reinterpret_cast<elf_link_hash_entry *>(hi->root.u.i.target);
  if (hi && hi->root.type == link_sym_indirect) {
    // References made so far under the alias are carried over to h, which may then need to be
    // dynamic: for a regular object when the output is not an executable or a shared object
    // referred to the alias, for a shared object when a regular one did.
    _oxl_elf_link_hash_copy_indirect(info, h, hi);
    if (!*dynsym) {
      if (!is_shared(abfd)) {
        if (!info->executable_output || hi->shared_ref) *dynsym = true;
      } else if (hi->regular_ref) {
        *dynsym = true;
      }
    }
  }
  return true;
}

// Makes the bare name and the single-separator name of a default-version
// definition stand for it.
bool elf_add_default_version_alias(oxl *abfd, oxl_link_info *info, elf_link_hash_entry *h, const char *name,
                                   const elf_internal_sym *sym, oxl_section *sec, oxl_vma value, bool *dynsym,
                                   bool override) {
  // Names without a separator, and names such as foo@V1 with a single one, have no default version
  // and need no alias.
  const char *p = strchr(name, version_separator);
  if (!p || p[1] != version_separator) return true;
  if (override) {
    elf_link_hash_entry *hn =
        reinterpret_cast<elf_link_hash_entry *>(oxl_link_hash_lookup(info->hash, name, true, false, false));
    OXL_ASSERT(hn != nullptr);
    if (!hn || hn == h || elf_follow_link(hn) == h) return true;
  }
  // From foo@@V1 the two aliases are foo and foo@V1. The first is the text before the separator;
  // the second keeps one separator and skips the other.
  std::string bare(name, p);
  if (!add_indirect_alias(abfd, info, h, bare.c_str(), sym, sec, value, dynsym, override)) return false;
  std::string single = std::string(name, p + 1) + (p + 2);
  elf_link_hash_entry *hs =
      reinterpret_cast<elf_link_hash_entry *>(oxl_link_hash_lookup(info->hash, single.c_str(), false, false, false));
  if (override && hs && hs->root.type != link_sym_defined && hs->root.type != link_sym_defined_weak) {
    (*_oxl_error_handler)(_("%B: unexpected redefinition of indirect versioned symbol `%s'"), abfd, single.c_str());
    return true;
  }
  return add_indirect_alias(abfd, info, h, single.c_str(), sym, sec, value, dynsym, override);
}

bool needed_name_listed(const elf_link_hash_table *htab, const char *soname) {
  // Names are compared as text because the entries come from different files, each with its own
  // copy. Entries without a name are passed over.
  for (needed_list_entry *n = htab->needed_list; n; n = n->next)
    if (n->name && strcmp(n->name, soname) == 0) return true;
  return false;
}

// Collects what a shared object says about itself: its own name, its audit string, the libraries
// it needs and its search paths. A file without .dynamic succeeds and leaves both outputs as the
// caller set them. The scan ends at DT_NULL or when no whole entry remains.
bool read_dynamic_section(oxl *abfd, oxl_link_info *info, const char **soname_out, const char **audit_out) {
  oxl_section *s = oxl_get_section_by_name(abfd, ".dynamic");
  if (!s) return true;
  std::vector<uint8_t> dynbuf;
  if (!section_bytes(abfd, s, dynbuf)) return false;
  unsigned int shlink = elf_section_data_of(s)->this_hdr.sh_link;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  size_t entsize = bed->s->sizeof_dyn;
  elf_link_hash_table *htab = elf_hash_table(info);
  // Each list keeps a pointer to its last link, so entries are appended in file order, which is
  // the order in which search paths and needed libraries apply.
  needed_list_entry *needed = nullptr, **ntail = &needed;
  needed_list_entry *runpath = nullptr, **rtail = &runpath;
  needed_list_entry *rpath = nullptr, **ptail = &rpath;
  bool seen_runpath = false;
  for (size_t at = 0; at + entsize <= dynbuf.size(); at += entsize) {
    elf_internal_dyn dyn;
    bed->s->swap_dyn_in(abfd, dynbuf.data() + at, &dyn);
    if (dyn.d_tag == DT_NULL) break;
    if (dyn.d_tag != DT_SONAME && dyn.d_tag != DT_NEEDED && dyn.d_tag != DT_RUNPATH && dyn.d_tag != DT_RPATH &&
        dyn.d_tag != DT_AUDIT)
      continue;
    const char *str = oxl_elf_string_from_elf_section(abfd, shlink, dyn.d_val);
    if (!str) return false;
    if (dyn.d_tag == DT_SONAME) {
      *soname_out = str;
      continue;
    }
    if (dyn.d_tag == DT_AUDIT) {
      *audit_out = str;
      continue;
    }
    // A run path overrides older-style rpath entries on either side of it: with rpath a, run path
    // b, rpath c, just b remains. The branch below drops a; this line drops c.
    if (dyn.d_tag == DT_RPATH && seen_runpath) continue;
    needed_list_entry *n = static_cast<needed_list_entry *>(oxl_alloc(abfd, sizeof(needed_list_entry)));
    if (!n) return false;
    size_t len = strlen(str) + 1;
    char *copy = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(len)));
    if (!copy) return false;
    memcpy(copy, str, len);
    n->next = nullptr;
    n->by = abfd;
    n->name = copy;
    if (dyn.d_tag == DT_NEEDED) {
      *ntail = n;
      ntail = &n->next;
    } else if (dyn.d_tag == DT_RUNPATH) {
      if (!seen_runpath) {
        // A run path replaces the rpath entries seen before it.
        rpath = nullptr;
        ptail = &rpath;
      }
      seen_runpath = true;
      *rtail = n;
      rtail = &n->next;
    } else {
      *ptail = n;
      ptail = &n->next;
    }
  }
  // The link's lists are extended after the whole section has been read, so a failure halfway
  // leaves them unchanged.
  needed_list_entry **pn = &htab->needed_list;
  while (*pn) pn = &(*pn)->next;
  *pn = needed;
  needed_list_entry **pr = &htab->runpath_list;
  while (*pr) pr = &(*pr)->next;
  *pr = runpath ? runpath : rpath;
  return true;
}

// Enters one object's global symbols. A shared object first records its name and needs; then the
// main loop merges and adds the symbols one by one and fills sym_hashes. Work that needs the whole
// table, such as pairing versioned and weak aliases, waits until after the loop, followed by the
// relocation count and the stabs.
bool elf_link_add_object_symbols(oxl *abfd, oxl_link_info *info) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  const bool dynamic = is_shared(abfd);
  elf_link_hash_table *htab = elf_hash_table(info);
  const bool elf_table = is_elf_hash_table(info->hash);

  // A shared object cannot go into relocatable output, and it needs an ELF link table and an
  // output of the same vector.
  if (dynamic) {
    if (info->relocatable) {
      oxl_set_error(oxl_error_invalid_operation);
      return false;
    }
    if (!elf_table || !info->output_oxl || info->output_oxl->target != abfd->target) {
      oxl_set_error(oxl_error_wrong_format);
      return false;
    }
  }

  if (info->warn_alternate_machine && int(elf_elfheader(abfd)->e_machine) != bed->elf_machine_code &&
      ((bed->elf_machine_alt1 != 0 && int(elf_elfheader(abfd)->e_machine) == bed->elf_machine_alt1) ||
       (bed->elf_machine_alt2 != 0 && int(elf_elfheader(abfd)->e_machine) == bed->elf_machine_alt2)))
    info->callbacks->einfo(_("%P: alternate ELF machine code found (%d) in %B, expecting %d\n"),
                           int(elf_elfheader(abfd)->e_machine), abfd, bed->elf_machine_code);

  // Warning sections name the symbol their contents warn about.
  if (info->executable_output) {
    for (oxl_section *s = abfd->sections; s; s = s->next) {
      if (strncmp(s->name, ".zuk.warning.", 13) != 0) continue;
      // The symbol name is what follows the 13-character prefix: .zuk.warning.gets warns about
      // gets.
      const char *name = s->name + 13;
      if (dynamic) {
        oxl_link_hash_entry *h = oxl_link_hash_lookup(info->hash, name, false, false, true);
        // If the symbol is defined already, the shared object's copy will not be the one used, so
        // its warning is dropped.
        if (h && (h->type == link_sym_defined || h->type == link_sym_defined_weak)) {
          s->size = 0;
          continue;
        }
      }
      // The section's text need not end in a zero byte, so one more byte is allocated and set.
      char *msg = static_cast<char *>(oxl_alloc(abfd, s->size + 1));
      if (!msg || !oxl_get_section_contents(abfd, s, msg, 0, s->size)) return false;
      msg[s->size] = 0;
      oxl_link_hash_entry *h = nullptr;
      if (!_oxl_generic_link_add_one_symbol(info, abfd, name, SYM_WARNING, s, 0, msg, false,
                                            (bed->flags & ELF_BED_COLLECT) != 0, &h))
        return false;
      if (!info->relocatable) {
        // The text now lives in msg. The section is emptied and excluded so that it does not
        // appear in the output as well.
        s->size = 0;
        s->flags |= SEC_EXCLUDE;
      }
    }
  }

  bool add_needed = true;
  if (!dynamic) {
    // For shared output the first regular object sets up the dynamic sections, before its symbols
    // can ask for places in the dynamic symbol table.
    if (info->shared_output && elf_table && info->output_oxl->target == abfd->target &&
        !htab->dynamic_sections_created && !_oxl_elf_link_create_dynamic_sections(abfd, info))
      return false;
  } else {
    if (abfd->sections && ((abfd->sections->bits & SEC_BIT_EDITED_MASK) >> 7) == 4) {
      // A shared object linked only for its symbols has nothing to give.
      (*_oxl_error_handler)(_("%B: a shared object cannot be linked for its symbols only"), abfd);
      oxl_set_error(oxl_error_invalid_operation);
      return false;
    }
    const char *soname = nullptr, *audit = nullptr;
    if (!read_dynamic_section(abfd, info, &soname, &audit)) return false;
    // The shared object's sections must not become input to the output file. Clearing comes after
    // the warning loop and read_dynamic_section, since both still find sections through the file.
    oxl_section_list_clear(abfd);
    // The recorded name is the DT_SONAME string, else a name stored on the file earlier, else the
    // file name.
    if (!soname || !*soname) soname = elf_tdata(abfd)->dt_name;
    if (!soname || !*soname) soname = abfd->filename;
    elf_tdata(abfd)->dt_name = soname;
    // If one of bits 1, 2 and 8 is set, the DT_NEEDED entry is held back at first. The symbol loop
    // can still add it when the link turns out to use a definition from this file.
    add_needed = (elf_tdata(abfd)->dynamic_library_class & (1 | 2 | 8)) == 0;
    int ret = elf_add_dt_needed_tag(abfd, info, soname, add_needed);
    if (ret < 0) return false;
    // An entry for the same name exists, so this library counts as loaded and its symbols are not
    // entered a second time.
    if (ret > 0) return true;
    elf_tdata(abfd)->dt_audit = audit;
  }

  elf_file_data *t = elf_tdata(abfd);
  elf_internal_shdr *hdr = dynamic && t->dynsymtab_header.sh_size ? &t->dynsymtab_header : &t->symtab_header;
  size_t symcount = bed->s->sizeof_sym ? hdr->sh_size / bed->s->sizeof_sym : 0;
  // sh_info gives the number of local symbols, which come first. With 10 symbols and sh_info 4,
  // six are read from index 4. A table marked bad mixes locals and globals, so it is read from the
  // start; the minimum keeps the subtraction below from wrapping.
  size_t extsymoff = t->bad_symtab ? 0 : std::min<size_t>(hdr->sh_info, symcount);
  size_t extsymcount = symcount - extsymoff;

  std::unique_ptr<elf_internal_sym[], decltype(&free)> isymbuf(nullptr, free);
  std::vector<uint8_t> versyms;
  if (extsymcount) {
    isymbuf.reset(oxl_elf_get_elf_syms(abfd, hdr, extsymcount, extsymoff, nullptr, nullptr, nullptr));
    if (!isymbuf) return false;
    // One slot per symbol read, so slot i stands for symbol extsymoff + i. The array belongs to
    // the file and outlives this function, unlike the symbols themselves.
    elf_link_hash_entry **hashes =
        static_cast<elf_link_hash_entry **>(oxl_zalloc2(abfd, oxl_size_type(extsymcount), sizeof(void *)));
    if (!hashes) return false;
    t->sym_hashes = hashes;
  }
  if (dynamic) {
    if (!_oxl_elf_slurp_version_tables(abfd, info->default_imported_version)) return false;
    if (t->dynversym_header.sh_size) {
      std::unique_ptr<uint8_t[]> hold;
      const uint8_t *p = _oxl_elf_file_bytes(abfd, t->dynversym_header.sh_offset, t->dynversym_header.sh_size, hold);
      if (!p) return false;
      // Copied because the buffer behind p may belong to hold, which ends with this block.
      versyms.assign(p, p + t->dynversym_header.sh_size);
    }
  }

  std::vector<elf_link_hash_entry *> weaks;
  std::vector<elf_link_hash_entry *> nondeflt;
  elf_link_hash_entry **sym_hash = static_cast<elf_link_hash_entry **>(t->sym_hashes);
  for (size_t i = 0; i < extsymcount; i++) {
    elf_internal_sym *isym = &isymbuf[i];
    if (sym_hash) sym_hash[i] = nullptr;
    unsigned int bind = isym->st_info >> 4;
    unsigned int stype = isym->st_info & 0xf;
    uint32_t flags;
    // Local symbols can turn up here in a table marked bad; they do not enter the link table and
    // their slots stay null.
    if (bind == 0) continue;
    // Undefined and common symbols get no flag, because the section passed along with them already
    // tells the link what they are.
    if (bind == 1) flags = (isym->st_shndx != shn_undef && !common_definition(isym)) ? SYM_GLOBAL : 0;
    else if (bind == 2) flags = SYM_WEAK;
    else if (bind == 10) flags = SYM_UNIQUE;
    else flags = 0;

    oxl_vma value = isym->st_value;
    oxl_section *sec;
    if (isym->st_shndx == shn_undef) sec = oxl_und_section;
    else if (isym->st_shndx == shn_abs) sec = oxl_abs_section;
    else if (isym->st_shndx == shn_common) {
      sec = oxl_com_section;
      // For a common symbol the link table takes the size as the value. st_value holds the
      // alignment instead and is used further down.
      value = isym->st_size;
    } else {
      sec = oxl_section_from_elf_index(abfd, isym->st_shndx);
      if (!sec) sec = oxl_abs_section;
      else if (sec->kept_section) {
        // The section was dropped in favour of another copy. Its symbols become references, so
        // they resolve to the copy that was kept instead of defining the name twice.
        sec = oxl_und_section;
        isym->st_shndx = shn_undef;
      } else if (abfd->flags & (EXECUTABLE | DYNAMIC)) {
        // Linked files store addresses, while the link table wants offsets in the section: 0x1234
        // in a section at 0x1000 becomes 0x234.
        value -= sec->vma;
      }
    }
    const char *name = oxl_elf_string_from_elf_section(abfd, hdr->sh_link, isym->st_name);
    if (!name) return false;
    if (isym->st_shndx == shn_common && stype == 6 && !info->relocatable) {
      // Thread-local commons get a common section of their own, made on first use, so they are not
      // allocated together with ordinary ones.
      oxl_section *tcomm = oxl_get_section_by_name(abfd, ".tcommon");
      if (!tcomm) {
        tcomm = oxl_make_section_with_flags(abfd, ".tcommon",
                                            SEC_ALLOC | SEC_THREAD_LOCAL | SEC_IS_COMMON | SEC_LINKER_CREATED);
        if (!tcomm) return false;
      }
      sec = tcomm;
    }
    if (!sec) {
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
    bool definition = !oxl_is_und_section(sec) && !oxl_is_com_section(sec);
    bool size_change_ok = false;
    bool type_change_ok = (bed->flags & ELF_BED_TYPE_CHANGE_OK) != 0;
    unsigned int old_alignment = 0;
    oxl *old_oxl = nullptr;
    oxl *undef_oxl = nullptr;
    // Kept because the merge may put another section in sec, while the common alignment below
    // depends on the one the file gave.
    oxl_section *own_sec = sec;
    elf_link_hash_entry *h = nullptr;
    bool override = false;
    unsigned int iver_vers = 0;
    bool hidden_version = false;

    if (elf_table) {
      if (definition) {
        // Remembers which file was waiting for this symbol. It must be read before the symbol is
        // added, since the entry stops being undefined then; the message about a library missing
        // from the command line needs it.
        oxl_link_hash_entry *uh = oxl_link_hash_lookup(info->hash, name, false, false, false);
        if (uh && uh->type == link_sym_undefined) undef_oxl = uh->u.undef.owner_file;
      }
      if (dynamic && !versyms.empty() && (extsymoff + i) * 2 + 2 <= versyms.size()) {
        // Version entries run parallel to the full symbol table, two bytes each, so the skipped
        // locals are counted in: with extsymoff 1 and i 2 the entry is at byte 6.
        const uint8_t *v = versyms.data() + (extsymoff + i) * 2;
        iver_vers = abfd->target->getx16(v);
      } else if (dynamic && versyms.empty()) {
        iver_vers = info->default_imported_version ? t->verdef_count : 0;
      }
      // The top bit marks a hidden version and the low 15 bits hold its number: 0x8002 is version
      // 2, hidden.
      hidden_version = (iver_vers & 0x8000) != 0;
      unsigned int vernum = iver_vers & 0x7fff;
      // Numbers 0 and 1 stand for no particular version, so such names stay bare unless hidden.
      // Absolute symbols that are not functions also stay bare unless hidden.
      if (dynamic && (hidden_version || (vernum > 1 && !(oxl_is_abs_section(sec) && !function_type(abfd, stype))))) {
        const char *verstr = nullptr;
        if (!definition) {
          // A reference finds its version among those the file needs from other libraries, by
          // number. A definition takes it from the file's own definitions, where number n is at
          // index n - 1; hence the range check before that access.
          for (elf_internal_verneed *vn = static_cast<elf_internal_verneed *>(t->verrefs); vn && !verstr;
               vn = vn->vn_nextref)
            for (elf_internal_vernaux *a = vn->vn_auxptr; a; a = a->vna_nextptr)
              if ((a->vna_other & 0x7fff) == vernum) {
                verstr = a->vna_nodename;
                break;
              }
          if (!verstr) {
            (*_oxl_error_handler)(_("%B: %s: invalid needed version %d"), abfd, name, int(vernum));
            oxl_set_error(oxl_error_bad_value);
            return false;
          }
        } else {
          if (vernum > t->verdef_count) {
            (*_oxl_error_handler)(_("%B: %s: invalid version %u (max %d)"), abfd, name, vernum,
                                  int(t->verdef_count));
            oxl_set_error(oxl_error_bad_value);
            return false;
          }
          if (vernum < 2) verstr = "";
          else {
            verstr = static_cast<elf_internal_verdef *>(t->verdefs)[vernum - 1].vd_nodename;
            if (!verstr) {
              (*_oxl_error_handler)(_("%B: %s: invalid version %u (max %d)"), abfd, name, vernum,
                                    int(t->verdef_count));
              oxl_set_error(oxl_error_bad_value);
              return false;
            }
          }
        }
        // For foo in version V1 a visible definition becomes foo@@V1, while a hidden definition or
        // a reference becomes foo@V1.
        std::string full = std::string(name) + version_separator;
        if (!hidden_version && !oxl_is_und_section(sec)) full += version_separator;
        full += verstr;
        char *n = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(full.size() + 1)));
        if (!n) return false;
        memcpy(n, full.c_str(), full.size() + 1);
        name = n;
      }
      // The first lookup used the bare name. A file may instead have been waiting for the
      // versioned one.
      if (!undef_oxl && definition) {
        oxl_link_hash_entry *uh = oxl_link_hash_lookup(info->hash, name, false, false, false);
        if (uh && uh->type == link_sym_undefined) undef_oxl = uh->u.undef.owner_file;
      }

      bool skip = false;
      // Settles this symbol against what the table already holds. It can redirect sec and value,
      // ask for the symbol to be skipped, or report that the existing definition stays.
      if (!_oxl_elf_merge_symbol(abfd, info, name, isym, &sec, &value, &old_alignment, &h, &skip, &override,
                                 &type_change_ok, &size_change_ok))
        return false;
      if (skip) continue;
      // The file's definition has lost, so from here on the symbol is treated as a reference to
      // the one that stays.
      if (override) definition = false;
      // The previous owner and alignment are read now because adding the symbol can overwrite the
      // entry.
      elf_link_hash_entry *hr = elf_follow_link(h);
      if (hr) {
        switch (hr->root.type) {
        case link_sym_defined:
        case link_sym_defined_weak:
          old_oxl = hr->root.u.def.section ? hr->root.u.def.section->owner : nullptr;
          break;
        case link_sym_common:
          old_oxl = hr->root.u.c.common_info->section->owner;
          old_alignment = hr->root.u.c.common_info->alignment_power;
          break;
        default: break;
        }
      }
      if (dynamic && definition && !override && (iver_vers & 0x7fff) > 1 && t->verdefs && hr)
        hr->verinfo.version_definition = &static_cast<elf_internal_verdef *>(t->verdefs)[(iver_vers & 0x7fff) - 1];
    }

    oxl_link_hash_entry *bh = h ? &h->root : nullptr;
    if (!_oxl_generic_link_add_one_symbol(info, abfd, name, flags, sec, value, nullptr, false,
                                          (bed->flags & ELF_BED_COLLECT) != 0, &bh))
      return false;
    h = reinterpret_cast<elf_link_hash_entry *>(bh);
    elf_link_hash_entry *hi = h;
    // The slot gets the entry at the end of the chain of indirect and warning symbols, so the
    // flags below land on the real symbol.
    h = elf_follow_link(h);
    if (!h) continue;
    if (sym_hash) sym_hash[i] = h;
    if (!elf_table) continue;
    h->unique_global = (flags & SYM_UNIQUE) != 0;

    bool new_weak = false;
    // A weak data symbol in a shared object is often a second name for a strong one. Which one is
    // known only after the loop, so it is put aside. Functions are left out, since it is data that
    // may be copied into the executable.
    if (dynamic && definition && bind == 2 && !function_type(abfd, stype) && !h->u.weak_definition) {
      // Chained through weak_definition until the file's aliases are known.
      weaks.push_back(h);
      new_weak = true;
    }

    // Common alignment.
    if (oxl_is_com_section(own_sec) || (isym->st_shndx == shn_common)) {
      if (h->root.type == link_sym_common) {
        // For a common symbol st_value is the alignment in bytes, so 16 gives a power of 4. The
        // larger of the old and new alignment is kept, so that every object's demand is met.
        unsigned int align = isym->st_shndx == shn_common ? oxl_log2(isym->st_value) : own_sec->alignment_power;
        if (align > old_alignment || (old_alignment == 0 && isym->st_value == 1)) {
          h->root.u.c.common_info->alignment_power = align > 4 && isym->st_shndx != shn_common ? align : align;
        } else {
          h->root.u.c.common_info->alignment_power = old_alignment;
        }
      }
    }

    // Size and type.
    if (isym->st_size != 0 && !oxl_is_und_section(sec) && (definition || h->size == 0)) {
      if (h->size != 0 && h->size != isym->st_size && !size_change_ok)
        (*_oxl_error_handler)(_("Warning: size of symbol `%s' changed from %lu in %B to %lu in %B"), old_oxl,
                              abfd, name, (unsigned long)h->size, (unsigned long)isym->st_size);
      // A definition sets the size; a reference fills it in only while it is still unknown.
      h->size = isym->st_size;
    }
    if (h->root.type == link_sym_common) h->size = h->root.u.c.size;
    if (stype != 0 && (definition || h->type == 0)) {
      unsigned int type = stype;
      // A symbol of type 10 from a shared object is recorded as an ordinary function, type 2. In a
      // regular object it keeps its type.
      if (type == 10 && dynamic) type = 2;
      if (h->type != 0 && h->type != type && !type_change_ok)
        (*_oxl_error_handler)(_("Warning: type of symbol `%s' changed from %d to %d in %B"), abfd, name,
                              int(h->type), int(type));
      h->type = type;
    }
    elf_merge_st_other(abfd, h, isym, definition, dynamic);

    // Reference flags and whether the symbol is dynamic.
    bool dynsym = false;
    if (!dynamic) {
      if (!definition) {
        h->regular_ref = 1;
        if (bind != 2) h->regular_ref_strong = 1;
      } else {
        h->regular_def = 1;
        // A regular definition takes over from a shared one. The shared object still counts as a
        // user of the symbol, so its flag turns from definition into reference, and
        // shared_definition records that there was one.
        if (h->shared_def) {
          h->shared_def = 0;
          h->shared_ref = 1;
          h->shared_definition = 1;
        }
      }
      // A regular object's symbol must be dynamic if the output is not an executable, or if a
      // shared object defines or refers to it.
      if (!info->executable_output || h->shared_def || h->shared_ref) dynsym = true;
    } else {
      if (!definition) h->shared_ref = 1;
      else h->shared_def = 1;
      // Symbols of a shared object that nothing regular touches stay out of the dynamic table. The
      // second case covers a weak symbol whose strong alias is dynamic already.
      if (h->regular_def || h->regular_ref ||
          (h->u.weak_definition && !new_weak && h->u.weak_definition->dynamic_index != -1))
        dynsym = true;
    }
    if (definition && (sec->flags & SEC_DEBUGGING) && !info->relocatable) dynsym = false;

    // Comes after the flags and before dynsym is acted on, because references made through an
    // alias can still make the symbol dynamic.
    if (definition || h->root.type == link_sym_common)
      if (!elf_add_default_version_alias(abfd, info, h, name, isym, sec, value, &dynsym, override)) return false;
    if (definition && !dynamic) {
      const char *p = strchr(name, version_separator);
      // The unversioned symbol at the same address may come later in the table, so the pairing
      // waits until the loop is done.
      if (p && p[1] != version_separator) nondeflt.push_back(h);
    }

    // A dynamic index of -1 means the symbol has no place in the dynamic table yet. A known strong
    // alias is recorded along with it, so that both names reach the loader.
    if (dynsym && h->dynamic_index == -1) {
      if (!oxl_elf_link_record_dynamic_symbol(info, h)) return false;
      if (h->u.weak_definition && !new_weak && h->u.weak_definition->dynamic_index == -1 &&
          !oxl_elf_link_record_dynamic_symbol(info, h->u.weak_definition))
        return false;
    } else if (dynsym && h->dynamic_index != -1) {
      // The symbol was made dynamic earlier, but this file may have narrowed its visibility.
      // Hidden and internal symbols must not be visible outside the output.
      unsigned int vis = elf_visibility(h->other);
      if (vis == STV_INTERNAL || vis == STV_HIDDEN) _oxl_elf_link_hash_hide_symbol(info, h, true);
    }

    // The library was held back until needed. A definition that a regular object refers to now
    // calls for it; so does one another shared object refers to, if bit 1 is set and no loaded
    // library lists this one as needed.
    if (!add_needed && definition && dynamic &&
        ((dynsym && h->regular_ref) ||
         (h->shared_ref && (t->dynamic_library_class & 1) && !needed_name_listed(htab, t->dt_name)))) {
      if (undef_oxl && (t->dynamic_library_class & 8)) {
        (*_oxl_error_handler)(_("%B: undefined reference to symbol '%s'"), undef_oxl, name);
        (*_oxl_error_handler)(_("note: '%s' is defined in DSO %B so try adding it to the linker command line"),
                              abfd, name);
        oxl_set_error(oxl_error_invalid_operation);
        return false;
      }
      t->dynamic_library_class &= ~1;
      // Ends the checks for the remaining symbols and lets the file into the list of loaded files
      // at the end.
      add_needed = true;
      int ret = elf_add_dt_needed_tag(abfd, info, t->dt_name, true);
      OXL_ASSERT(ret == 0);
      if (ret < 0) return false;
    }
    (void)hi;
  }

  // Non-default versions of regular definitions: an unversioned symbol of
  // the same value stands for the versioned one.
  for (elf_link_hash_entry *h : nondeflt) {
    if (h->root.type != link_sym_defined && h->root.type != link_sym_defined_weak) continue;
    const char *p = strchr(h->root.root.string, version_separator);
    if (!p) continue;
    std::string bare(h->root.root.string, p);
    elf_link_hash_entry *hi =
        reinterpret_cast<elf_link_hash_entry *>(oxl_link_hash_lookup(info->hash, bare.c_str(), false, false, false));
    // Both names must have the same kind, value and section. If foo and foo@V1 are both at .text +
    // 0x40, foo becomes an indirect symbol leading to foo@V1.
    if (!hi || hi == h || hi->root.type != h->root.type || hi->root.u.def.value != h->root.u.def.value ||
        hi->root.u.def.section != h->root.u.def.section)
      continue;
    _oxl_elf_link_hash_hide_symbol(info, hi, true);
    hi->root.type = link_sym_indirect;
    hi->root.u.i.target = &h->root;
    _oxl_elf_link_hash_copy_indirect(info, h, hi);
    for (size_t k = 0; sym_hash && k < extsymcount; k++)
      if (sym_hash[k] == hi) {
        // Relocations find symbols through these slots, so the slot of the bare name is pointed at
        // the versioned entry.
        sym_hash[k] = h;
        break;
      }
  }

  // Weak data definitions of a shared object find their strong aliases.
  if (!weaks.empty() && sym_hash) {
    std::vector<elf_link_hash_entry *> sorted;
    for (size_t k = 0; k < extsymcount; k++) {
      elf_link_hash_entry *h = sym_hash[k];
      if (h && h->root.type == link_sym_defined && !function_type(abfd, h->type)) sorted.push_back(h);
    }
    // Orders by value and then by section id, so two entries compare equal exactly when they name
    // the same place.
    auto key_less = [](const elf_link_hash_entry *a, const elf_link_hash_entry *b) {
      if (a->root.u.def.value != b->root.u.def.value) return a->root.u.def.value < b->root.u.def.value;
      return a->root.u.def.section->id < b->root.u.def.section->id;
    };
    // The stable sort keeps table order among names for one place, so the alias chosen does not
    // vary from run to run.
    std::stable_sort(sorted.begin(), sorted.end(), key_less);
    for (elf_link_hash_entry *h : weaks) {
      if (h->root.type != link_sym_defined && h->root.type != link_sym_defined_weak) continue;
      // Starts at the first strong definition at the weak symbol's place and stops when the place
      // changes. In a C library, weak environ finds strong __environ this way.
      auto it = std::lower_bound(sorted.begin(), sorted.end(), h, key_less);
      for (; it != sorted.end() && !key_less(h, *it); ++it) {
        if (*it == h) continue;
        h->u.weak_definition = *it;
        // If one of the pair is dynamic the other must be too; otherwise a copy of the data in the
        // executable could be seen under one name but not the other.
        if (h->dynamic_index != -1 && (*it)->dynamic_index == -1 &&
            !oxl_elf_link_record_dynamic_symbol(info, *it))
          return false;
        if ((*it)->dynamic_index != -1 && h->dynamic_index == -1 && !oxl_elf_link_record_dynamic_symbol(info, h))
          return false;
        break;
      }
    }
  }

  // The back end counts what the relocations need of the GOT, the PLT and
  // the dynamic relocations.
  if (!dynamic && elf_table && bed->check_relocs && t->target_id == htab->target_id &&
      abfd->target->backend_data == info->output_oxl->target->backend_data) {
    for (oxl_section *o = abfd->sections; o; o = o->next) {
      // Sections whose relocations will not be applied are passed over: those without any,
      // debugging sections that are to be stripped, and discarded sections, whose output section
      // is the absolute one.
      if (!(o->flags & SEC_RELOC) || o->reloc_count == 0 ||
          ((info->strip == strip_all || info->strip == strip_debugger) && (o->flags & SEC_DEBUGGING)) ||
          (o->output_section && oxl_is_abs_section(o->output_section)))
        continue;
      elf_internal_rela *relocs = _oxl_elf_link_read_relocs(abfd, o, nullptr, nullptr, info->keep_memory);
      if (!relocs) return false;
      bool ok = bed->check_relocs(abfd, info, o, relocs);
      // The relocations may be cached in the section's data, in which case they still belong to it
      // and must not be freed here.
      if (elf_section_data_of(o)->relocs != relocs) free(relocs);
      if (!ok) return false;
    }
  }

  // Stabs of regular objects join the link's merged stabs.
  if (!dynamic && elf_table && !info->traditional_output && info->strip != strip_all &&
      info->strip != strip_debugger) {
    oxl_section *stabstr = oxl_get_section_by_name(abfd, ".stabstr");
    stab_info *sinfo = stabstr ? _oxl_elf_stab_info(info) : nullptr;
    // Carried from one stab section to the next, because they share a single string section.
    oxl_size_type string_offset = 0;
    for (oxl_section *stab = sinfo ? abfd->sections : nullptr; stab; stab = stab->next) {
      // Accepts .stab and names such as .stab.3, where a digit follows the dot. .stabstr has the
      // same first five characters but holds the strings, so it must not match.
      if (strncmp(stab->name, ".stab", 5) != 0 ||
          (stab->name[5] && (stab->name[5] != '.' || !isdigit((unsigned char)stab->name[6]))) ||
          (stab->flags & SEC_MERGE) || oxl_is_abs_section(stab->output_section) || !stab->format_data)
        continue;
      elf_section_data *d = elf_section_data_of(stab);
      if (!_oxl_link_section_stabs(abfd, sinfo, stab, stabstr, &d->sec_info, &string_offset)) return false;
      if (d->sec_info) stab->bits = (stab->bits & ~SEC_BIT_EDITED_MASK) | (1u << 7);
    }
  }

  // Regular objects and the shared objects that are really needed join the list, newest first. A
  // library still held back stays off it.
  if (elf_table && add_needed) {
    loaded_list_entry *n = static_cast<loaded_list_entry *>(oxl_alloc(abfd, sizeof(loaded_list_entry)));
    if (!n) return false;
    n->file = abfd;
    n->next = htab->loaded_files;
    htab->loaded_files = n;
  }
  return true;
}

} // namespace

// ------------------------------------------------------------ archives

oxl_link_hash_entry *const elf_archive_lookup_error = reinterpret_cast<oxl_link_hash_entry *>(uintptr_t(-1));

// An archive map can list a default version such as foo@@V1, while the link may be waiting for
// foo@V1 or foo. The full name is tried first, then the single-separator name, then the bare one.
// Null means that nothing in the link mentions the symbol.
oxl_link_hash_entry *_oxl_elf_archive_symbol_lookup(oxl *, oxl_link_info *info, const char *name) {
  oxl_link_hash_entry *h = oxl_link_hash_lookup(info->hash, name, false, false, false);
  if (h) return h;
  const char *p = strchr(name, version_separator);
  if (!p || p[1] != version_separator) return nullptr;
  std::string single = std::string(name, p + 1) + (p + 2);
  h = oxl_link_hash_lookup(info->hash, single.c_str(), false, false, false);
  if (h) return h;
  std::string bare(name, p);
  return oxl_link_hash_lookup(info->hash, bare.c_str(), false, false, false);
}

namespace {

// Tells whether a member gives a real data definition for a symbol that the link has so far only
// as common. Failures to open the member or to read its symbols count as no, so such a member is
// not pulled in for the common symbol.
bool elf_archive_member_defines_symbol(oxl *archive, file_ptr filepos, const char *name) {
  oxl *member = _oxl_get_elt_at_filepos(archive, filepos);
  if (!member || member->archive_pass == -1 || !oxl_check_format(member, oxl_object) ||
      member->target->flavour != oxl_target_elf_flavour)
    return false;
  elf_file_data *t = elf_tdata(member);
  const elf_back_end_data *bed = get_elf_backend_data(member);
  elf_internal_shdr *hdr = is_shared(member) && t->dynsymtab_header.sh_size ? &t->dynsymtab_header
                                                                             : &t->symtab_header;
  size_t symcount = hdr->sh_size / bed->s->sizeof_sym;
  size_t extsymoff = t->bad_symtab ? 0 : std::min<size_t>(hdr->sh_info, symcount);
  // There are no global symbols to look at, and the reader is not asked for zero of them.
  if (symcount == extsymoff) return false;
  std::unique_ptr<elf_internal_sym[], decltype(&free)> syms(
      oxl_elf_get_elf_syms(member, hdr, symcount - extsymoff, extsymoff, nullptr, nullptr, nullptr), free);
  if (!syms) return false;
  for (size_t i = 0; i < symcount - extsymoff; i++) {
    const elf_internal_sym *sym = &syms[i];
    const char *n = oxl_elf_string_from_elf_section(member, hdr->sh_link, sym->st_name);
    if (!n) return false;
    if (strcmp(n, name) != 0) continue;
    unsigned int bind = sym->st_info >> 4;
    // The first symbol of that name decides. It must bind globally, not weakly, must not be a
    // function, and must be defined in a real section or as absolute; undefined, common and the
    // other reserved indexes do not count.
    return (bind == 1 || bind >= 10) && !function_type(member, sym->st_info & 0xf) && sym->st_shndx != shn_undef &&
           !common_definition(sym) && !(sym->st_shndx >= shn_lo_reserved && sym->st_shndx < shn_abs);
  }
  return false;
}

// Takes the members that define symbols the link still lacks. If the archive map check fails, its
// own verdict in done is returned, and an empty map is a success with nothing to do.
bool elf_link_archive_pass(oxl *abfd, oxl_link_info *info) {
  bool done;
  if (!_oxl_link_archive_has_map(abfd, &done)) return done;
  archive_data *ad = oxl_ardata(abfd);
  size_t c = ad->symdef_count;
  if (c == 0) return true;
  // defined marks map entries whose symbol needs no member any more; included marks entries whose
  // member has been taken. Either one spares the entry in later rounds.
  std::vector<char> defined(c, 0), included(c, 0);
  const armap_entry *symdefs = ad->symdefs;
  bool loop;
  // A member taken late in the map can need one listed earlier, so the map is gone through again
  // as long as a round has added undefined symbols.
  do {
    oxl_link_hash_entry *old_tail = info->hash->undefs_tail;
    file_ptr last = -1;
    loop = false;
    for (size_t i = 0; i < c; i++) {
      if (defined[i] || included[i]) continue;
      if (symdefs[i].file_offset == last) {
        included[i] = 1;
        continue;
      }
      if (!symdefs[i].name) continue;
      oxl_link_hash_entry *h = _oxl_elf_archive_symbol_lookup(abfd, info, symdefs[i].name);
      if (h == elf_archive_lookup_error) return false;
      if (!h) continue;
      if (h->type == link_sym_common) {
        // A common symbol is already satisfied, so a member is taken just when it brings a real
        // definition to replace it.
        if (!elf_archive_member_defines_symbol(abfd, symdefs[i].file_offset, symdefs[i].name)) continue;
      } else if (h->type != link_sym_undefined) {
        // A weak reference does not pull a member in, but its entry stays open: a member taken
        // later may refer to the symbol strongly.
        if (h->type != link_sym_undefined_weak) defined[i] = 1;
        continue;
      }
      oxl *element = _oxl_get_elt_at_filepos(abfd, symdefs[i].file_offset);
      if (!element || !oxl_check_format(element, oxl_object)) return false;
      if (element->archive_pass == -1) {
        // Its symbols are in the link already and still leave this one
        // undefined: the map is wrong.
        oxl_set_error(oxl_error_bad_value);
        return false;
      }
      // Marked before its symbols are added, so the test above can recognise a member that is
      // already in the link.
      element->archive_pass = -1;
      // The callback can put another file in place of the member, and it is that file whose
      // symbols are added.
      oxl *subst = element;
      if (!info->callbacks->add_archive_member(info, element, symdefs[i].name, &subst)) return false;
      if (!subst->target->link_add_symbols(subst, info)) return false;
      // The tail of the undefined list has moved since the round began, so entries already passed
      // may now be wanted.
      if (old_tail != info->hash->undefs_tail) loop = true;
      // Marks this entry and those just before it that belong to the same member. If entries 4 to
      // 6 share an offset and 6 led to the member, 6, 5 and 4 are marked here; entries that follow
      // are caught by the comparison with last.
      for (size_t mark = i + 1; mark-- > 0 && symdefs[mark].file_offset == symdefs[i].file_offset;)
        included[mark] = 1;
      last = symdefs[i].file_offset;
    }
  } while (loop);
  return true;
}

} // namespace

// The entry point for a file of either kind. An archive comes back here for its members when their
// vector's link_add_symbols is this function.
bool oxl_elf_link_add_symbols(oxl *abfd, oxl_link_info *info) {
  switch (abfd->format) {
  case oxl_object: return elf_link_add_object_symbols(abfd, info);
  case oxl_archive: return elf_link_archive_pass(abfd, info);
  default: oxl_set_error(oxl_error_wrong_format); return false;
  }
}
