// Sizing the dynamic sections of an ELF link: symbol flags fixed, symbols
// exported, versioned and adjusted, the ".dynamic" entries known before
// layout appended in their fixed order, the version definition and need
// sections built; then, once the output is laid out far enough, the
// dynamic symbols numbered and ".dynsym", ".zuk.version", ".hash" and
// ".zuk.hash" sized and filled, the dynamic strings finalised and every
// offset into them rewritten.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oxl/elf-eh-frame.h"
#include "oxl/elf-syms.h"
#include "oxl/elflink.h"
#include "oxl/internal.h"

namespace {

constexpr char version_separator = '@';

// False for a null file and for an ELF target whose format data is not set, so a true result means
// elf_tdata has something to read.
bool is_elf_file(const oxl *f) { return f && f->target->flavour == oxl_target_elf_flavour && f->format_data; }

// The cast relies on root being the first member of the ELF entry, as callers also pass
// &entry->root back in. A null stays null, which the lookups further down depend on.
elf_link_hash_entry *entry_of(oxl_link_hash_entry *h) { return reinterpret_cast<elf_link_hash_entry *>(h); }

// A target's own hook replaces the generic routine here, so the symbol passes in this file hide
// through this helper and don't call the generic one directly.
void hide(oxl_link_info *info, elf_link_hash_entry *h, bool force_local) {
  const elf_back_end_data *bed = get_elf_backend_data(info->output_oxl);
  if (bed->elf_backend_hide_symbol) bed->elf_backend_hide_symbol(info, h, force_local);
  else _oxl_elf_link_hash_hide_symbol(info, h, force_local);
}

// The index names a string inside the table and is not yet its offset in ".dynstr". Whoever stores
// it must have it translated by elf_fix_dynamic_string_offsets once the table is final.
bool add_string(elf_link_hash_table *htab, const char *s, size_t *index) {
  *index = _oxl_elf_strtab_add(htab->dynamic_strings, s, false);
  return *index != elf_strtab_bad_index;
}

const char *base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// A global symbol for a version name, defined in the absolute section of
// the dynamic owner and made dynamic.
elf_link_hash_entry *define_version_symbol(oxl_link_info *info, const char *name) {
  elf_link_hash_table *htab = elf_hash_table(info);
  oxl *dynobj = htab->dynamic_owner;
  const elf_back_end_data *bed = get_elf_backend_data(dynobj);
  oxl_link_hash_entry *bh = nullptr;
  if (!_oxl_generic_link_add_one_symbol(info, dynobj, name, SYM_GLOBAL, oxl_abs_section, 0, nullptr, false,
                                        (bed->flags & ELF_BED_COLLECT) != 0, &bh))
    return nullptr;
  elf_link_hash_entry *h = entry_of(bh);
  h->non_elf = 0;
  h->regular_def = 1;
  h->type = STT_OBJECT;
  // The version starts empty; the loop over the version nodes sets it after this returns, while
  // the symbol for the default version keeps none.
  h->verinfo.assigned_version = nullptr;
  // Recording the symbol also puts its name in the dynamic strings. The version definition later
  // reuses that dynamic_string_index as the name of its first auxiliary record.
  if (!oxl_elf_link_record_dynamic_symbol(info, h)) return nullptr;
  return h;
}

} // namespace

// ------------------------------------------------------------ symbol flags

bool _oxl_elf_fix_symbol_flags(elf_link_hash_entry *h, elf_info_failed *eif) {
  // Brings the regular reference and definition flags in line with where the symbol really ended
  // up. It runs from version assignment and again from the adjust pass, so a second run on the
  // same symbol must do no harm.
  oxl_link_info *info = eif->info;
  const elf_back_end_data *bed = get_elf_backend_data(info->output_oxl);
  if (h->non_elf) {
    while (h->root.type == link_sym_indirect) h = entry_of(h->root.u.i.target);
    // A symbol first seen outside ELF counts as a reference when it is still undefined or common,
    // or when an ELF file supplies the definition. If the defining section has no owner or a
    // non-ELF one, it counts as a regular definition.
    if ((h->root.type != link_sym_defined && h->root.type != link_sym_defined_weak) ||
        (h->root.u.def.section->owner && is_elf_file(h->root.u.def.section->owner))) {
      h->regular_ref = 1;
      h->regular_ref_strong = 1;
    } else {
      h->regular_def = 1;
    }
    // An index of -1 means the symbol is not in the dynamic table yet. It goes in only when some
    // shared object defines or refers to it.
    if (h->dynamic_index == -1 && (h->shared_def || h->shared_ref) &&
        !oxl_elf_link_record_dynamic_symbol(info, h)) {
      eif->failed = true;
      return false;
    }
  } else if ((h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak) && !h->regular_def) {
    // Here the symbol is defined, yet no regular definition was noted. The definition is credited
    // to the link if it lies in a non-ELF file, or is absolute and not from a shared object.
    oxl_section *sec = h->root.u.def.section;
    if ((sec->owner && !is_elf_file(sec->owner)) || (!sec->owner && oxl_is_abs_section(sec) && !h->shared_def))
      h->regular_def = 1;
  }
  // Covers a symbol that no one was recorded as defining although its section belongs to a file
  // that isn't a shared object. A common symbol that has been given space in such a section ends
  // up here.
  if (h->root.type == link_sym_defined && h->regular_ref && !h->regular_def && !h->shared_def &&
      h->root.u.def.section->owner && !(h->root.u.def.section->owner->flags & DYNAMIC))
    h->regular_def = 1;
  // In a shared output, calls to a symbol that binds inside the module need no procedure linkage
  // entry. Internal and hidden symbols are forced local as well; protected ones, and default ones
  // under bind_symbolic, are hidden without being forced local.
  if (h->needs_plt && info->shared_output && is_elf_hash_table(info->hash) && h->regular_def &&
      (info->bind_symbolic || elf_visibility(h->other) != STV_DEFAULT)) {
    unsigned int vis = elf_visibility(h->other);
    hide(info, h, vis == STV_INTERNAL || vis == STV_HIDDEN);
  }
  // No other module may supply a definition for a symbol of non-default visibility, so an
  // undefined weak one is made local.
  if (h->root.type == link_sym_undefined_weak && elf_visibility(h->other) != STV_DEFAULT) hide(info, h, true);
  // The weak symbol and its real definition come from the same place only while a shared object
  // supplies the real one. Once a regular file defines it the tie is cut; otherwise the weak
  // symbol's reference flags are carried over to it.
  if (h->u.weak_definition && h->root.type != link_sym_undefined && h->root.type != link_sym_undefined_weak) {
    elf_link_hash_entry *weakdef = h->u.weak_definition;
    if (h->root.type == link_sym_indirect) h = entry_of(h->root.u.i.target);
    if (weakdef->regular_def) h->u.weak_definition = nullptr;
    else _oxl_elf_link_hash_copy_indirect(info, weakdef, h);
  }
  (void)bed;
  return true;
}

bool _oxl_elf_adjust_dynamic_symbol(oxl_link_hash_entry *bh, void *data) {
  // Decides which symbols the target backend has to deal with, such as those needing a linkage
  // entry or a copy in the output. The rest get their plt field reset and are left alone. The
  // caller learns of a backend failure from eif->failed.
  elf_info_failed *eif = static_cast<elf_info_failed *>(data);
  oxl_link_info *info = eif->info;
  if (!is_elf_hash_table(info->hash)) return false;
  elf_link_hash_table *htab = elf_hash_table(info);
  elf_link_hash_entry *h = entry_of(bh);
  if (h->root.type == link_sym_warning) {
    h->got = htab->got_init_offset;
    h->plt = htab->plt_init_offset;
    h = entry_of(h->root.u.i.target);
    if (!h) return true;
  }
  // The target of an indirect entry has its own place in the table and is visited there.
  if (h->root.type == link_sym_indirect) return true;
  if (!_oxl_elf_fix_symbol_flags(h, eif)) return false;
  elf_link_hash_entry *weakdef = (h->root.type == link_sym_undefined || h->root.type == link_sym_undefined_weak)
                                     ? nullptr
                                     : h->u.weak_definition;
  // The backend is skipped unless the symbol needs a linkage entry, is an indirect function, or is
  // defined only by a shared object and used by a regular file. A weak alias also goes on, even
  // without a regular reference, when its real definition is dynamic.
  if (!h->needs_plt && h->type != STT_ZUK_IFUNC &&
      (h->regular_def || !h->shared_def || (!h->regular_ref && !(weakdef && weakdef->dynamic_index != -1)))) {
    h->plt = htab->plt_init_offset;
    return true;
  }
  if (h->dynamic_adjusted) return true;
  // Set before the recursion below, so a symbol reached both through its weak alias and by the
  // traversal goes to the backend once.
  h->dynamic_adjusted = 1;
  if (weakdef) {
    // The real definition is handled before its alias, so that the backend finds it settled.
    // Marking it as referenced keeps the test above from dropping it when only the alias is used
    // by regular code.
    weakdef->regular_ref = 1;
    if (!_oxl_elf_adjust_dynamic_symbol(&weakdef->root, eif)) return false;
  }
  // This is a warning only; the symbol still goes on to the backend.
  if (h->size == 0 && h->type == STT_NOTYPE && !h->needs_plt)
    (*_oxl_error_handler)(_("warning: type and size of dynamic symbol `%s' are not defined"), h->root.root.string);
  const elf_back_end_data *bed = get_elf_backend_data(info->output_oxl);
  if (bed->elf_backend_adjust_dynamic_symbol &&
      !bed->elf_backend_adjust_dynamic_symbol(info, h)) {
    eif->failed = true;
    return false;
  }
  return true;
}

oxl_section *_oxl_elf_tls_setup(oxl *output, oxl_link_info *info) {
  // The thread-local sections are expected to follow one another, since the scan ends at the first
  // section of another kind. The first takes the strictest alignment of the run: powers 3, 5 and 4
  // leave it with 5. With no such section, tls_section and the result are null.
  elf_link_hash_table *htab = elf_hash_table(info);
  oxl_section *sec = output->sections;
  while (sec && !(sec->flags & SEC_THREAD_LOCAL)) sec = sec->next;
  htab->tls_section = sec;
  if (sec) {
    unsigned int power = sec->alignment_power;
    for (oxl_section *s = sec->next; s && (s->flags & SEC_THREAD_LOCAL); s = s->next)
      if (s->alignment_power > power) power = s->alignment_power;
    sec->alignment_power = power;
  }
  return sec;
}

bool _oxl_elf_adjust_dynamic_copy(elf_link_hash_entry *h, oxl_section *dynbss) {
  oxl_section *sec = h->root.u.def.section;
  unsigned int power = sec ? sec->alignment_power : 0;
  // Section and value are read before the symbol is moved, because both are overwritten below. The
  // alignment is lowered until the old address offset fits it: power 4 with value 0x1008 drops to
  // 3, as 0x1008 is a multiple of 8 but not of 16.
  const oxl_vma value = h->root.u.def.value;
  while (power > 0 && (value & ((oxl_vma(1) << power) - 1)) != 0) --power;
  if (power > dynbss->alignment_power) dynbss->alignment_power = power;
  oxl_vma align = oxl_vma(1) << power;
  oxl_vma size = dynbss->size;
  // Rounds the end of dynbss up to the alignment. With size 20, alignment 8 and a symbol of 16
  // bytes, the symbol lands at 24 and the section grows to 40.
  oxl_vma rounded = (size + align - 1) & ~(align - 1);
  if (rounded < size) rounded = oxl_vma(-1);
  h->root.u.def.section = dynbss;
  h->root.u.def.value = rounded;
  dynbss->size = rounded + h->size;
  return true;
}

bool _oxl_elf_export_symbol(oxl_link_hash_entry *bh, void *data) {
  // Returning true means carry on with the next symbol, also for those that aren't exported; false
  // is kept for a failure to record one.
  elf_info_failed *eif = static_cast<elf_info_failed *>(data);
  elf_link_hash_entry *h = entry_of(bh);
  if (!eif->info->export_all && !h->dynamic) return true;
  if (h->root.type == link_sym_indirect) return true;
  if (h->root.type == link_sym_warning) {
    h = entry_of(h->root.u.i.target);
    if (!h) return true;
  }
  if (h->dynamic_index == -1 && (h->regular_def || h->regular_ref)) {
    // With version nodes given, a name that matches no node, or only a local pattern, stays out of
    // the dynamic table.
    if (eif->verdefs) {
      bool hidden = false;
      version_node *t = oxl_find_version_for_sym(eif->verdefs, h->root.root.string, &hidden);
      if (!t || hidden) return true;
    }
    if (!oxl_elf_link_record_dynamic_symbol(eif->info, h)) {
      eif->failed = true;
      return false;
    }
  }
  return true;
}

// ------------------------------------------------------------ versions

bool _oxl_elf_link_assign_sym_version(oxl_link_hash_entry *bh, void *data) {
  // A version comes either from the suffix of the symbol's name or, failing that, from the
  // patterns of the version nodes. An executable may gain nodes on the way, so the caller has to
  // read the list head back from sinfo afterwards.
  elf_info_failed *sinfo = static_cast<elf_info_failed *>(data);
  oxl_link_info *info = sinfo->info;
  elf_link_hash_entry *h = entry_of(bh);
  if (h->root.type == link_sym_warning) {
    h = entry_of(h->root.u.i.target);
    if (!h) return true;
  }
  if (!_oxl_elf_fix_symbol_flags(h, sinfo)) return false;
  // Versions are assigned to what this link defines; a symbol supplied by a shared object is dealt
  // with later, when the version needs are collected.
  if (!h->regular_def) return true;
  const elf_back_end_data *bed = get_elf_backend_data(info->output_oxl);
  const char *p = strchr(h->root.root.string, version_separator);
  if (p && !h->verinfo.assigned_version) {
    // One separator, as in "foo@V1", makes a hidden version; two, as in "foo@@V1", make the
    // default one.
    bool hidden = true;
    ++p;
    if (*p == version_separator) {
      hidden = false;
      ++p;
    }
    // With nothing after the separator there is no node to look up: "foo@" is just marked hidden
    // and "foo@@" is left as it is.
    if (*p == 0) {
      if (hidden) h->hidden = 1;
      return true;
    }
    version_node *t = sinfo->verdefs;
    for (; t; t = t->next) {
      if (strcmp(t->name, p) != 0) continue;
      h->verinfo.assigned_version = t;
      t->used = true;
      // Patterns are written without versions, so "foo@V1" is matched as "foo". A global match
      // wins over a local one, and a local match hides the symbol only if it is already dynamic
      // and not everything is exported.
      std::string bare(h->root.root.string, strchr(h->root.root.string, version_separator));
      bool matched = false;
      if (t->globals && t->match && t->match(t->globals, nullptr, bare.c_str())) matched = true;
      if (!matched && t->locals && t->match && t->match(t->locals, nullptr, bare.c_str()) &&
          h->dynamic_index != -1 && !info->export_all)
        hide(info, h, true);
      break;
    }
    if (!t) {
      // An executable may define a version that no script mentions, so a node is made for it. For
      // other outputs a missing node is an error.
      if (info->executable_output) {
        if (h->dynamic_index == -1) return true;
        version_node *n = static_cast<version_node *>(oxl_zalloc(info->output_oxl, sizeof(version_node)));
        if (!n) {
          sinfo->failed = true;
          return false;
        }
        unsigned int count = 0;
        version_node **pp = &sinfo->verdefs;
        for (version_node *q = sinfo->verdefs; q; q = q->next) {
          ++count;
          pp = &q->next;
        }
        // A leading anonymous node has number 0 and takes no number from the others. A list
        // holding just that node gives the new one number 1; nodes 1 and 2 give it number 3.
        if (sinfo->verdefs && sinfo->verdefs->vernum == 0) --count;
        char *name = static_cast<char *>(oxl_alloc(info->output_oxl, strlen(p) + 1));
        if (!name) {
          sinfo->failed = true;
          return false;
        }
        strcpy(name, p);
        n->name = name;
        n->name_indx = -1;
        // Marks the node as wanted even though it has no patterns; without this its definition
        // would be written with the flag value 2.
        n->used = true;
        n->vernum = count + 1;
        *pp = n;
        h->verinfo.assigned_version = n;
      } else {
        (*_oxl_error_handler)(_("%B: version node not found for symbol %s"), info->output_oxl, h->root.root.string);
        oxl_set_error(oxl_error_bad_value);
        sinfo->failed = true;
        return false;
      }
    }
    if (hidden) h->hidden = 1;
  }
  // Reached by names without a suffix. The node found is kept even when the match also says the
  // symbol must be hidden.
  if (!h->verinfo.assigned_version && sinfo->verdefs) {
    bool hide_it = false;
    version_node *t = oxl_find_version_for_sym(sinfo->verdefs, h->root.root.string, &hide_it);
    if (t) h->verinfo.assigned_version = t;
    if (hide_it) hide(info, h, true);
  }
  (void)bed;
  return true;
}

bool _oxl_elf_link_find_version_dependencies(oxl_link_hash_entry *bh, void *data) {
  // Builds a list with one record per shared object, each holding one auxiliary record per version
  // used from it. Nothing is written to the section here, as sizes and string indexes come later.
  elf_find_verdep_info *rinfo = static_cast<elf_find_verdep_info *>(data);
  elf_link_hash_entry *h = entry_of(bh);
  if (h->root.type == link_sym_warning) {
    h = entry_of(h->root.u.i.target);
    if (!h) return true;
  }
  // A need arises only for a dynamic symbol that a shared object defines with a version and no
  // regular file overrides.
  if (!h->shared_def || h->regular_def || h->dynamic_index == -1 || !h->verinfo.version_definition) return true;
  auto *vd = static_cast<elf_internal_verdef *>(h->verinfo.version_definition);
  oxl *output = rinfo->info->output_oxl;
  elf_internal_verneed *t;
  for (t = static_cast<elf_internal_verneed *>(elf_tdata(output)->verrefs); t; t = t->vn_nextref) {
    if (t->vn_oxl != vd->vd_oxl) continue;
    // Names are compared by pointer, so a repeat is recognised when both symbols lead to the same
    // name string of the definition.
    for (elf_internal_vernaux *a = t->vn_auxptr; a; a = a->vna_nextptr)
      if (a->vna_nodename == vd->vd_nodename) return true;
    // Leaving the loop here keeps t on this object's record, so just an auxiliary record is added.
    // Running off the end leaves t null and a new record is made.
    break;
  }
  if (!t) {
    t = static_cast<elf_internal_verneed *>(oxl_zalloc(output, sizeof(elf_internal_verneed)));
    if (!t) {
      rinfo->failed = true;
      return false;
    }
    t->vn_oxl = vd->vd_oxl;
    t->vn_nextref = static_cast<elf_internal_verneed *>(elf_tdata(output)->verrefs);
    elf_tdata(output)->verrefs = t;
  }
  auto *a = static_cast<elf_internal_vernaux *>(oxl_zalloc(output, sizeof(elf_internal_vernaux)));
  if (!a) {
    rinfo->failed = true;
    return false;
  }
  a->vna_nodename = vd->vd_nodename;
  a->vna_flags = vd->vd_flags;
  a->vna_nextptr = t->vn_auxptr;
  vd->vd_exp_refno = rinfo->vers;
  ++rinfo->vers;
  // Need indexes continue after the output's own definitions. With three definitions, vers starts
  // at 3 and the first need gets 4; with none it starts at 1 and the first need gets 2.
  a->vna_other = uint16_t(vd->vd_exp_refno + 1);
  t->vn_auxptr = a;
  return true;
}

// ------------------------------------------------------------ sizing before layout

bool oxl_elf_size_dynamic_sections(oxl *output, const char *soname, const char *rpath, const char *filter_shlib,
                                   const char *audit, const char *depaudit, const char *const *auxiliary_filters,
                                   oxl_link_info *info, oxl_section **sinterpptr, version_node *verdefs) {
  *sinterpptr = nullptr;
  // Runs before layout, so addresses and final sizes are not known: entries such as DT_HASH are
  // added with value 0 to claim their place in ".dynamic". The passes over the symbols depend on
  // each other's results and must keep their order.
  if (!is_elf_hash_table(info->hash)) return true;
  elf_link_hash_table *htab = elf_hash_table(info);
  const elf_back_end_data *bed = get_elf_backend_data(output);
  elf_file_data *ot = elf_tdata(output);

  // The stack's permissions.
  if (info->execstack == 1) {
    ot->stack_flags = PF_R | PF_W | PF_X;
  } else if (info->execstack == 2) {
    ot->stack_flags = PF_R | PF_W;
  } else {
    oxl_section *notesec = nullptr;
    bool exec = false;
    for (oxl *inp = info->input_oxls; inp; inp = inp->link_next) {
      // Just the ordinary input objects have a say in whether the stack is executable.
      if (inp->flags & (DYNAMIC | EXECUTABLE | LINKER_CREATED_FILE)) continue;
      oxl_section *s = oxl_get_section_by_name(inp, ".note.ZUK-stack");
      if (s) {
        if (s->flags & SEC_CODE) exec = true;
        notesec = s;
      } else if (bed->flags & (1u << 21)) {
        exec = true;
      }
    }
    // With no stack note in any input, stack_flags is left untouched. One note marked as code is
    // enough to make the stack executable.
    if (notesec) {
      ot->stack_flags = PF_R | PF_W | (exec ? uint32_t(PF_X) : 0u);
      // For relocatable output the demand is passed on through the note section itself, where a
      // later link finds it as SEC_CODE.
      if (exec && info->relocatable && notesec->output_section && !oxl_is_abs_section(notesec->output_section))
        notesec->output_section->flags |= SEC_CODE;
    }
  }

  // Sizing works with offsets, not reference counts. After this, an entry initialised from the
  // count fields starts from the same value as one initialised from the offset fields.
  htab->got_init_count = htab->got_init_offset;
  htab->plt_init_count = htab->plt_init_offset;

  // These two steps also apply to links without a dynamic owner, so they come before the test that
  // returns early.
  if (bed->elf_backend_always_size_sections && !bed->elf_backend_always_size_sections(output, info)) return false;
  if (!_oxl_elf_maybe_strip_eh_frame_hdr(info)) return false;

  oxl *dynobj = htab->dynamic_owner;
  if (!dynobj) return true;

  // Kept outside the block because the base version definition reuses the string index of the
  // shared object's name.
  size_t soname_indx = size_t(-1);
  elf_info_failed eif{info, verdefs, false};
  if (htab->dynamic_sections_created) {
    *sinterpptr = oxl_get_section_by_name(dynobj, ".interp");
    OXL_ASSERT(*sinterpptr != nullptr || !info->executable_output);
    if (soname) {
      if (!add_string(htab, soname, &soname_indx) || !_oxl_elf_add_dynamic_entry(info, DT_SONAME, uint32_t(soname_indx)))
        return false;
    }
    if (info->bind_symbolic) {
      if (!_oxl_elf_add_dynamic_entry(info, DT_SYMBOLIC, 0)) return false;
      info->dt_flags |= DF_SYMBOLIC;
    }
    if (rpath) {
      size_t indx;
      if (!add_string(htab, rpath, &indx) || !_oxl_elf_add_dynamic_entry(info, DT_RPATH, uint32_t(indx))) return false;
      if (info->new_dynamic_tags) {
        // DT_RPATH and DT_RUNPATH share one string, so the second entry needs a reference of its
        // own.
        _oxl_elf_strtab_addref(htab->dynamic_strings, indx);
        if (!_oxl_elf_add_dynamic_entry(info, DT_RUNPATH, uint32_t(indx))) return false;
      }
    }
    if (filter_shlib) {
      size_t indx;
      if (!add_string(htab, filter_shlib, &indx) || !_oxl_elf_add_dynamic_entry(info, DT_FILTER, uint32_t(indx)))
        return false;
    }
    // The list may be null, and otherwise ends with a null pointer. Each name gets its own entry,
    // in the order given.
    for (const char *const *p = auxiliary_filters; p && *p; ++p) {
      size_t indx;
      if (!add_string(htab, *p, &indx) || !_oxl_elf_add_dynamic_entry(info, DT_AUXILIARY, uint32_t(indx)))
        return false;
    }
    if (audit) {
      size_t indx;
      if (!add_string(htab, audit, &indx) || !_oxl_elf_add_dynamic_entry(info, DT_AUDIT, uint32_t(indx))) return false;
    }
    if (depaudit) {
      size_t indx;
      if (!add_string(htab, depaudit, &indx) || !_oxl_elf_add_dynamic_entry(info, DT_DEPAUDIT, uint32_t(indx)))
        return false;
    }

    // Exporting comes before version assignment, which looks at dynamic_index to decide whether a
    // local pattern hides a symbol and whether an executable needs a new node.
    if (info->export_all || (info->executable_output && info->dynamic_list)) {
      oxl_link_hash_traverse(info->hash, _oxl_elf_export_symbol, &eif);
      if (eif.failed) return false;
    }

    // Literal patterns defined with their version count as defined.
    for (version_node *t = verdefs; t; t = t->next)
      for (version_pattern *d = t->globals; d; d = d->next) {
        if (!(d->flags & version_pattern_literal) || (d->flags & version_pattern_defined)) continue;
        std::string name = std::string(d->pattern) + "@" + t->name;
        auto *h = entry_of(oxl_link_hash_lookup(info->hash, name.c_str(), false, false, false));
        // The hidden spelling "foo@V1" is tried first, then the default "foo@@V1". A definition
        // that a shared object also supplies does not count.
        if (!h || (h->root.type != link_sym_defined && h->root.type != link_sym_defined_weak)) {
          name = std::string(d->pattern) + "@@" + t->name;
          h = entry_of(oxl_link_hash_lookup(info->hash, name.c_str(), false, false, false));
        }
        if (h && (h->root.type == link_sym_defined || h->root.type == link_sym_defined_weak) && !h->shared_def)
          d->flags |= version_pattern_defined;
      }

    oxl_link_hash_traverse(info->hash, _oxl_elf_link_assign_sym_version, &eif);
    if (eif.failed) return false;
    // Version assignment may have appended nodes, or started the list when there was none, so the
    // local pointer has to be refreshed.
    verdefs = eif.verdefs;

    if (!info->accept_undefined_versions) {
      // Each missing symbol is reported before the link fails, so one run shows them all.
      bool all_defined = true;
      for (version_node *t = verdefs; t; t = t->next)
        for (version_pattern *d = t->globals; d; d = d->next)
          if ((d->flags & version_pattern_literal) && !(d->flags & (version_pattern_defined | version_pattern_from_script))) {
            (*_oxl_error_handler)(_("%s: undefined version: %s"), d->pattern, t->name);
            all_defined = false;
          }
      if (!all_defined) {
        oxl_set_error(oxl_error_bad_value);
        return false;
      }
    }

    // By now versions and hiding are settled, so the backend sees whether a symbol is still
    // dynamic before it reserves room for it.
    oxl_link_hash_traverse(info->hash, _oxl_elf_adjust_dynamic_symbol, &eif);
    if (eif.failed) return false;

    for (const char *fn : {info->init_function, info->fini_function}) {
      if (!fn) continue;
      auto *h = entry_of(oxl_link_hash_lookup(info->hash, fn, false, false, false));
      // The entry is added only when a regular file refers to or defines the function; a name
      // known from shared objects alone adds nothing.
      if (h && (h->regular_ref || h->regular_def) &&
          !_oxl_elf_add_dynamic_entry(info, fn == info->init_function ? DT_INIT : DT_FINI, 0))
        return false;
    }

    oxl_section *s = oxl_get_section_by_name(output, ".preinit_array");
    if (s && (s->bits & SEC_BIT_LINKER_HAS_INPUT)) {
      // A shared object can't have this section. The loop names each ELF input that brings one,
      // once per file, and the link fails whether or not one was found.
      if (!info->executable_output) {
        for (oxl *sub = info->input_oxls; sub; sub = sub->link_next) {
          if (!is_elf_file(sub)) continue;
          for (oxl_section *o = sub->sections; o; o = o->next)
            if (elf_section_data_of(o)->this_hdr.sh_type == SHT_PREINIT_ARRAY) {
              (*_oxl_error_handler)(_("%B: .preinit_array section is not allowed in DSO"), sub);
              break;
            }
        }
        oxl_set_error(oxl_error_nonrepresentable_section);
        return false;
      }
      if (!_oxl_elf_add_dynamic_entry(info, DT_PREINIT_ARRAY, 0) || !_oxl_elf_add_dynamic_entry(info, DT_PREINIT_ARRAYSZ, 0))
        return false;
    }
    s = oxl_get_section_by_name(output, ".init_array");
    if (s && (s->bits & SEC_BIT_LINKER_HAS_INPUT) &&
        (!_oxl_elf_add_dynamic_entry(info, DT_INIT_ARRAY, 0) || !_oxl_elf_add_dynamic_entry(info, DT_INIT_ARRAYSZ, 0)))
      return false;
    s = oxl_get_section_by_name(output, ".fini_array");
    if (s && (s->bits & SEC_BIT_LINKER_HAS_INPUT) &&
        (!_oxl_elf_add_dynamic_entry(info, DT_FINI_ARRAY, 0) || !_oxl_elf_add_dynamic_entry(info, DT_FINI_ARRAYSZ, 0)))
      return false;

    oxl_section *dynstr = oxl_get_section_by_name(dynobj, ".dynstr");
    // When ".dynstr" has been sent to the absolute section it is being discarded, so no table
    // entries are added. The DT_STRSZ value is provisional and is replaced once the strings are
    // final.
    if (dynstr && !(dynstr->output_section && oxl_is_abs_section(dynstr->output_section))) {
      if ((info->emit_hash && !_oxl_elf_add_dynamic_entry(info, DT_HASH, 0)) ||
          (info->emit_zuk_hash && !_oxl_elf_add_dynamic_entry(info, DT_ZUK_HASH, 0)) ||
          !_oxl_elf_add_dynamic_entry(info, DT_STRTAB, 0) || !_oxl_elf_add_dynamic_entry(info, DT_SYMTAB, 0) ||
          !_oxl_elf_add_dynamic_entry(info, DT_STRSZ, uint32_t(_oxl_elf_strtab_size(htab->dynamic_strings))) ||
          !_oxl_elf_add_dynamic_entry(info, DT_SYMENT, bed->s->sizeof_sym))
        return false;
    }
  }

  // The backend hook runs after the adjust pass, which is where the demands on its sections are
  // gathered, and runs even when no dynamic sections were created.
  if (bed->elf_backend_size_dynamic_sections && !bed->elf_backend_size_dynamic_sections(output, info)) return false;

  if (!htab->dynamic_sections_created) return true;

  // The version definitions.
  oxl_section *s = oxl_get_section_by_name(dynobj, ".zuk.version_d");
  OXL_ASSERT(s != nullptr);
  if (!s) return false;
  // An anonymous node carries number 0 and gets no definition, so a list with nothing else counts
  // as empty from here on.
  if (verdefs && verdefs->vernum == 0) verdefs = verdefs->next;
  unsigned int cdefs = 0;
  if (!verdefs && !info->make_default_version) {
    s->flags |= SEC_EXCLUDE;
  } else {
    // A definition takes 20 bytes and each auxiliary record 8. The base definition needs 28, a
    // default version 20 more, and each node 28 plus 8 per dependency: one node with one
    // dependency makes 28 + 28 + 8 = 64. The writing below must use exactly this many bytes.
    size_t size = 28;
    if (info->make_default_version) size += 20;
    for (version_node *t = verdefs; t; t = t->next) {
      if (t->vernum == 0) continue;
      size += 28;
      for (version_dependency *n = t->deps; n; n = n->next) size += 8;
    }
    uint8_t *p = static_cast<uint8_t *>(oxl_zalloc(output, size));
    if (!p) return false;
    s->contents = p;
    s->size = size;
    s->flags |= SEC_IN_MEMORY;
    const char *name;
    size_t indx;
    if (soname) {
      indx = soname_indx;
      // The name already serves DT_SONAME, so this second use takes its own reference. Without a
      // soname the output's file name without directories stands in.
      _oxl_elf_strtab_addref(htab->dynamic_strings, indx);
      name = soname;
    } else {
      name = base_name(output->filename ? output->filename : "");
      if (!add_string(htab, name, &indx)) return false;
    }
    unsigned long basehash = oxl_elf_hash(name);
    elf_internal_verdef def{};
    def.vd_version = 1;
    def.vd_flags = 1;
    def.vd_ndx = 1;
    def.vd_cnt = 1;
    def.vd_hash = uint32_t(basehash);
    // With a default version, two definitions share one auxiliary record: the base starts at 0 and
    // points 40 ahead, the default starts at 20 and points 20 ahead, and both reach byte 40.
    if (info->make_default_version) {
      def.vd_aux = 40;
      def.vd_next = 20;
    } else {
      def.vd_aux = 20;
      def.vd_next = verdefs ? 28 : 0;
    }
    _oxl_elf_swap_verdef_out(output, &def, p);
    p += 20;
    if (info->make_default_version) {
      if (!define_version_symbol(info, name)) return false;
      def.vd_flags = 0;
      def.vd_ndx = 2;
      def.vd_aux = 20;
      def.vd_next = verdefs ? 28 : 0;
      _oxl_elf_swap_verdef_out(output, &def, p);
      p += 20;
    }
    elf_internal_verdaux defaux{};
    defaux.vda_name = uint32_t(indx);
    defaux.vda_next = 0;
    _oxl_elf_swap_verdaux_out(output, &defaux, p);
    p += 8;
    cdefs = info->make_default_version ? 2 : 1;
    for (version_node *t = verdefs; t; t = t->next) {
      if (t->vernum == 0) {
        OXL_ASSERT(t->next == nullptr);
        continue;
      }
      unsigned int cdeps = 0;
      for (version_dependency *n = t->deps; n; n = n->next) ++cdeps;
      elf_link_hash_entry *h = define_version_symbol(info, t->name);
      if (!h) return false;
      h->verinfo.assigned_version = t;
      def.vd_version = 1;
      def.vd_flags = (!t->globals && !t->locals && !t->used) ? 2 : 0;
      // Index 1 belongs to the base and, if made, 2 to the default version. Node number 1
      // therefore becomes index 2, or 3 with a default version.
      def.vd_ndx = uint16_t(t->vernum + (info->make_default_version ? 2 : 1));
      def.vd_cnt = uint16_t(cdeps + 1);
      def.vd_hash = uint32_t(oxl_elf_hash(t->name));
      def.vd_aux = 20;
      bool more = false;
      // A trailing anonymous node is not written, so the chain must end at the last numbered node.
      // Otherwise the step covers the definition and its auxiliary records: with one dependency,
      // 20 + 16 = 36.
      for (version_node *q = t->next; q; q = q->next)
        if (q->vernum != 0) more = true;
      def.vd_next = more ? 20 + 8 * (cdeps + 1) : 0;
      _oxl_elf_swap_verdef_out(output, &def, p);
      p += 20;
      defaux.vda_name = h->dynamic_string_index;
      _oxl_elf_strtab_addref(htab->dynamic_strings, h->dynamic_string_index);
      defaux.vda_next = t->deps ? 8 : 0;
      // Saved for nodes that depend on this one. A dependency reads the name_indx of the node it
      // needs, so that node must come earlier in the list.
      t->name_indx = long(defaux.vda_name);
      _oxl_elf_swap_verdaux_out(output, &defaux, p);
      p += 8;
      for (version_dependency *n = t->deps; n; n = n->next) {
        if (!n->version_needed) {
          // A dependency that was never tied to a node gets name 0.
          defaux.vda_name = 0;
        } else {
          defaux.vda_name = uint32_t(n->version_needed->name_indx);
          _oxl_elf_strtab_addref(htab->dynamic_strings, defaux.vda_name);
        }
        defaux.vda_next = n->next ? 8 : 0;
        _oxl_elf_swap_verdaux_out(output, &defaux, p);
        p += 8;
      }
      ++cdefs;
    }
    if (!_oxl_elf_add_dynamic_entry(info, DT_VERDEF, 0) || !_oxl_elf_add_dynamic_entry(info, DT_VERDEFNUM, cdefs))
      return false;
    // Later steps read this count: the needs take their numbers after it, and the string rewrite
    // uses it to bound its walk.
    ot->verdef_count = cdefs;
  }

  // With new tags any flags go out as DT_FLAGS. Without them that entry is used only when static
  // thread storage is flagged; otherwise immediate binding is expressed through the older
  // DT_BIND_NOW.
  if (info->new_dynamic_tags) {
    if (info->dt_flags && !_oxl_elf_add_dynamic_entry(info, DT_FLAGS, info->dt_flags)) return false;
  } else if (info->dt_flags & DF_STATIC_TLS) {
    if (!_oxl_elf_add_dynamic_entry(info, DT_FLAGS, info->dt_flags)) return false;
  } else if ((info->dt_flags & DF_BIND_NOW) && !_oxl_elf_add_dynamic_entry(info, DT_BIND_NOW, 0)) {
    return false;
  }
  if (info->dt_flags_1) {
    if (info->executable_output) info->dt_flags_1 &= ~0x68u;
    if (!_oxl_elf_add_dynamic_entry(info, DT_FLAGS_1, info->dt_flags_1)) return false;
  }

  // The version needs.
  s = oxl_get_section_by_name(dynobj, ".zuk.version_r");
  OXL_ASSERT(s != nullptr);
  if (!s) return false;
  // Must follow the definitions, because the first need number depends on verdef_count.
  elf_find_verdep_info sinfo{info, ot->verdef_count ? ot->verdef_count : 1, false};
  oxl_link_hash_traverse(info->hash, _oxl_elf_link_find_version_dependencies, &sinfo);
  if (sinfo.failed) return false;
  auto *needs = static_cast<elf_internal_verneed *>(ot->verrefs);
  if (!needs) {
    s->flags |= SEC_EXCLUDE;
  } else {
    // Need records and their auxiliary records take 16 bytes each, so one shared object with two
    // versions takes 48.
    size_t size = 0;
    unsigned int crefs = 0;
    for (elf_internal_verneed *t = needs; t; t = t->vn_nextref) {
      size += 16;
      for (elf_internal_vernaux *a = t->vn_auxptr; a; a = a->vna_nextptr) size += 16;
    }
    uint8_t *p = static_cast<uint8_t *>(oxl_zalloc(output, size));
    if (!p) return false;
    s->contents = p;
    s->size = size;
    s->flags |= SEC_IN_MEMORY;
    for (elf_internal_verneed *t = needs; t; t = t->vn_nextref) {
      unsigned int caux = 0;
      for (elf_internal_vernaux *a = t->vn_auxptr; a; a = a->vna_nextptr) ++caux;
      t->vn_version = 1;
      t->vn_cnt = uint16_t(caux);
      // The name must be the one the loader knows the object by, so the recorded dt_name goes
      // first and the file name without directories is used when it is null or empty.
      const char *fname = elf_tdata(t->vn_oxl)->dt_name;
      if (!fname || !*fname) fname = base_name(t->vn_oxl->filename);
      size_t indx;
      if (!add_string(htab, fname, &indx)) return false;
      t->vn_file = uint32_t(indx);
      t->vn_aux = 16;
      // The auxiliary records directly follow their need record, so with two of them the next need
      // is 48 bytes on; 0 ends the chain.
      t->vn_next = t->vn_nextref ? 16 * (caux + 1) : 0;
      _oxl_elf_swap_verneed_out(output, t, p);
      p += 16;
      for (elf_internal_vernaux *a = t->vn_auxptr; a; a = a->vna_nextptr) {
        a->vna_hash = uint32_t(oxl_elf_hash(a->vna_nodename));
        if (!add_string(htab, a->vna_nodename, &indx)) return false;
        a->vna_name = uint32_t(indx);
        a->vna_next = a->vna_nextptr ? 16 : 0;
        _oxl_elf_swap_vernaux_out(output, a, p);
        p += 16;
      }
      ++crefs;
    }
    if (!_oxl_elf_add_dynamic_entry(info, DT_VERNEED, 0) || !_oxl_elf_add_dynamic_entry(info, DT_VERNEEDNUM, crefs))
      return false;
    ot->verref_count = crefs;
  }

  uint32_t section_sym_count;
  // Without any versions the numbering isn't even tried. Otherwise it runs just to learn whether
  // there are dynamic symbols at all; the later sizing step numbers them again and honours the
  // exclusion set here.
  if ((ot->verdef_count == 0 && ot->verref_count == 0) ||
      _oxl_elf_link_renumber_dynsyms(output, info, &section_sym_count) == 0) {
    oxl_section *sv = oxl_get_section_by_name(dynobj, ".zuk.version");
    if (sv) sv->flags |= SEC_EXCLUDE;
  }
  return true;
}

// ------------------------------------------------------------ sizing after layout

namespace {

// The loader looks a symbol up by its bare name, so "foo@@V1" must be hashed as "foo" in both hash
// tables.
std::string cut_at_version(const char *name) {
  const char *at = strchr(name, version_separator);
  return at ? std::string(name, at) : std::string(name);
}

struct collect_state {
  std::vector<unsigned long> *codes;
};

bool elf_collect_hash_codes(oxl_link_hash_entry *bh, void *data) {
  auto *st = static_cast<collect_state *>(data);
  elf_link_hash_entry *h = entry_of(bh);
  if (h->root.type == link_sym_warning) h = entry_of(h->root.u.i.target);
  if (!h || h->dynamic_index == -1) return true;
  unsigned long ha = oxl_elf_hash(cut_at_version(h->root.root.string).c_str());
  st->codes->push_back(ha);
  // Keeps the hash with the symbol for later use. u also held weak_definition, which the adjust
  // pass must have finished with by now.
  h->u.hash_value = uint32_t(ha);
  return true;
}

// State shared by the two traversals for ".zuk.hash". The first fills hashcodes, hashval and
// min_dynindx; the bucket data are then worked out from them; the second uses counts and indx up
// while it renumbers the symbols.
struct zuk_hash_state {
  oxl *output;
  const elf_back_end_data *bed;
  std::vector<unsigned long> hashcodes;
  std::vector<unsigned long> hashval;  // by dynamic index
  long min_dynindx = -1;
  unsigned long symindx = 0, local_indx = 0;
  unsigned int shift1 = 5, shift2 = 0;
  unsigned long mask = 0, maskbits = 0, maskwords = 0, bucketcount = 0;
  std::vector<uint32_t> bitmask;
  std::vector<unsigned long> counts, indx;
  uint8_t *contents = nullptr;
};

bool hashed(const elf_back_end_data *bed, elf_link_hash_entry *h) {
  return bed->elf_hash_symbol ? bed->elf_hash_symbol(h) : _oxl_elf_hash_symbol(h);
}

bool elf_collect_zuk_hash_codes(oxl_link_hash_entry *bh, void *data) {
  auto *s = static_cast<zuk_hash_state *>(data);
  elf_link_hash_entry *h = entry_of(bh);
  if (h->root.type == link_sym_warning) h = entry_of(h->root.u.i.target);
  if (!h || h->dynamic_index == -1 || !hashed(s->bed, h)) return true;
  unsigned long ha = oxl_elf_zuk_hash(cut_at_version(h->root.root.string).c_str()) & 0xffffffffu;
  s->hashcodes.push_back(ha);
  // Stored under the symbol's present index, so this stays valid only until the second traversal
  // gives the symbol a new one.
  if (size_t(h->dynamic_index) < s->hashval.size()) s->hashval[size_t(h->dynamic_index)] = ha;
  if (s->min_dynindx < 0 || h->dynamic_index < s->min_dynindx) s->min_dynindx = h->dynamic_index;
  return true;
}

// The table can describe only a run at the end of ".dynsym" grouped by bucket, so hashed symbols
// move there and the others close up in front. With hashed 3 and 5, unhashed 4 and six symbols in
// all, 4 becomes 3 and the hashed ones take 4 and 5.
bool elf_renumber_zuk_hash_syms(oxl_link_hash_entry *bh, void *data) {
  auto *s = static_cast<zuk_hash_state *>(data);
  elf_link_hash_entry *h = entry_of(bh);
  if (h->root.type == link_sym_warning) h = entry_of(h->root.u.i.target);
  if (!h || h->dynamic_index == -1) return true;
  if (!hashed(s->bed, h)) {
    // Unhashed symbols below the lowest hashed one already lie in front and keep their index.
    if (h->dynamic_index >= s->min_dynindx) h->dynamic_index = int32_t(s->local_indx++);
    return true;
  }
  if (size_t(h->dynamic_index) >= s->hashval.size()) return true;
  unsigned long hv = s->hashval[size_t(h->dynamic_index)];
  unsigned long bucket = hv % s->bucketcount;
  // Both bits of a symbol go into one word. With shift1 5, two words and shift2 6, hash 0x2b picks
  // word 1 and sets bits 11 and 0.
  unsigned long val = (hv >> s->shift1) & ((s->maskwords - 1) & 0xffffffffu);
  s->bitmask[val] |= uint32_t(1) << (hv & s->mask);
  s->bitmask[val] |= uint32_t(1) << ((hv >> s->shift2) & s->mask);
  // The lowest bit of a chain word marks the end of its bucket, so the hash gives that bit up. The
  // count reaches 1 at the last symbol of the bucket, which gets the mark.
  uint32_t chain = uint32_t(hv & ~1ul);
  if (s->counts[bucket] == 1) chain |= 1;
  const oxl_target *tv = s->output->target;
  tv->putx32(chain, s->contents + (s->indx[bucket] - s->symindx) * 4);
  --s->counts[bucket];
  // The new index replaces the old one last, after hashval has been read with it, and moves the
  // bucket's next free place on.
  h->dynamic_index = int32_t(s->indx[bucket]++);
  return true;
}

// Turns a string index into its offset. A second run would take the offset for an index, so it may
// run once per link, after the table is finalised.
bool adjust_dynstr_one(oxl_link_hash_entry *bh, void *data) {
  elf_strtab_hash *dynstr = static_cast<elf_strtab_hash *>(data);
  elf_link_hash_entry *h = entry_of(bh);
  if (h->dynamic_index != -1) h->dynamic_string_index = uint32_t(_oxl_elf_strtab_offset(dynstr, h->dynamic_string_index));
  return true;
}

void put_entry(oxl *output, unsigned int width, uint8_t *p, uint64_t v) {
  switch (width) {
  case 1: *p = uint8_t(v); break;
  case 2: output->target->putx16(uint32_t(v), p); break;
  case 4: output->target->putx32(uint32_t(v), p); break;
  case 8:
    // An 8-byte value goes out as two 4-byte halves. On a big-endian target the low half comes
    // second, so 5 is stored at p + 4 and the zero high half at p.
    output->target->putx32(uint32_t(v), p + (output->target->byteorder == OXL_ENDIAN_BIG ? 4 : 0));
    output->target->putx32(uint32_t(v >> 32), p + (output->target->byteorder == OXL_ENDIAN_BIG ? 0 : 4));
    break;
  default: _oxl_abort(__FILE__, __LINE__, __func__);
  }
}

// Replaces each stored string index by its offset, in ".dynamic", the symbols and both version
// sections. It must run after the last string has been added, and once only, since an index and an
// offset can't be told apart.
bool elf_fix_dynamic_string_offsets(oxl *output, oxl_link_info *info) {
  elf_link_hash_table *htab = elf_hash_table(info);
  oxl *dynobj = htab->dynamic_owner;
  oxl_section *dynstr = oxl_get_section_by_name(dynobj, ".dynstr");
  oxl_section *sdyn = oxl_get_section_by_name(dynobj, ".dynamic");
  OXL_ASSERT(dynstr != nullptr && sdyn != nullptr);
  if (!dynstr || !sdyn) return false;
  elf_strtab_hash *strs = htab->dynamic_strings;
  _oxl_elf_strtab_finalize(strs);
  size_t size = _oxl_elf_strtab_size(strs);
  const elf_back_end_data *bed = get_elf_backend_data(dynobj);
  for (size_t at = 0; sdyn->contents && at + bed->s->sizeof_dyn <= sdyn->size; at += bed->s->sizeof_dyn) {
    elf_internal_dyn dyn;
    bed->s->swap_dyn_in(dynobj, sdyn->contents + at, &dyn);
    switch (dyn.d_tag) {
    case DT_STRSZ: dyn.d_val = uint32_t(size); break;
    case DT_NEEDED:
    case DT_SONAME:
    case DT_RPATH:
    case DT_RUNPATH:
    case DT_AUDIT:
    case DT_DEPAUDIT:
    case DT_AUXILIARY:
    case DT_FILTER: dyn.d_val = uint32_t(_oxl_elf_strtab_offset(strs, dyn.d_val)); break;
    // Entries without a string are skipped and not written back.
    default: continue;
    }
    bed->s->swap_dyn_out(dynobj, &dyn, sdyn->contents + at);
  }
  for (elf_local_dynamic_symbol *e = htab->local_dynamic_symbols; e; e = e->next)
    e->sym.st_name = uint32_t(_oxl_elf_strtab_offset(strs, e->sym.st_name));
  oxl_link_hash_traverse(info->hash, adjust_dynstr_one, strs);

  elf_file_data *ot = elf_tdata(output);
  if (ot->verdef_count) {
    oxl_section *s = oxl_get_section_by_name(dynobj, ".zuk.version_d");
    uint8_t *p = s ? s->contents : nullptr;
    for (size_t guard = 0; p && guard < ot->verdef_count + 1; guard++) {
      elf_internal_verdef def;
      _oxl_elf_swap_verdef_in(output, p, &def);
      // The base definition of a default version points 40 ahead to a record it shares. That
      // record is rewritten through the next definition, whose vd_aux is 20; doing it for both
      // would translate the name twice.
      if (def.vd_aux == 20) {
        uint8_t *a = p + 20;
        for (unsigned int i = 0; i < def.vd_cnt && a + 8 <= s->contents + s->size; i++, a += 8) {
          elf_internal_verdaux aux;
          _oxl_elf_swap_verdaux_in(output, a, &aux);
          aux.vda_name = uint32_t(_oxl_elf_strtab_offset(strs, aux.vda_name));
          _oxl_elf_swap_verdaux_out(output, &aux, a);
        }
      }
      // The walk ends at a zero step or where the next definition would run past the section, and
      // guard bounds it by the recorded count.
      if (def.vd_next == 0 || p + def.vd_next + 20 > s->contents + s->size) break;
      p += def.vd_next;
    }
  }
  if (ot->verref_count) {
    oxl_section *s = oxl_get_section_by_name(dynobj, ".zuk.version_r");
    uint8_t *p = s ? s->contents : nullptr;
    for (size_t guard = 0; p && guard < ot->verref_count + 1; guard++) {
      elf_internal_verneed need;
      _oxl_elf_swap_verneed_in(output, p, &need);
      need.vn_file = uint32_t(_oxl_elf_strtab_offset(strs, need.vn_file));
      _oxl_elf_swap_verneed_out(output, &need, p);
      uint8_t *a = p + need.vn_aux;
      for (unsigned int i = 0; i < need.vn_cnt && a + 16 <= s->contents + s->size; i++) {
        elf_internal_vernaux aux;
        _oxl_elf_swap_vernaux_in(output, a, &aux);
        aux.vna_name = uint32_t(_oxl_elf_strtab_offset(strs, aux.vna_name));
        _oxl_elf_swap_vernaux_out(output, &aux, a);
        if (aux.vna_next == 0) break;
        a += aux.vna_next;
      }
      if (need.vn_next == 0 || p + need.vn_next + 16 > s->contents + s->size) break;
      p += need.vn_next;
    }
  }
  // Set at the end because the size is known only after finalising; it matches the DT_STRSZ value
  // written above.
  dynstr->size = size;
  return true;
}

} // namespace

// Relies on oxl_elf_size_dynamic_sections having run. The symbols are numbered first because most
// sizes depend on their count; the ".zuk.hash" step reorders them without changing it; strings are
// translated after all that, and the closing DT_NULL entries come last.
bool oxl_elf_size_dynsym_hash_dynstr(oxl *output, oxl_link_info *info) {
  if (!is_elf_hash_table(info->hash)) return true;
  const elf_back_end_data *bed = get_elf_backend_data(output);
  if (bed->elf_backend_init_index_section) bed->elf_backend_init_index_section(output, info);
  elf_link_hash_table *htab = elf_hash_table(info);
  if (!htab->dynamic_sections_created) return true;
  oxl *dynobj = htab->dynamic_owner;

  uint32_t section_sym_count = 0;
  size_t dynsymcount = _oxl_elf_link_renumber_dynsyms(output, info, &section_sym_count);

  oxl_section *s = oxl_get_section_by_name(dynobj, ".zuk.version");
  OXL_ASSERT(s != nullptr);
  // One 2-byte version word per dynamic symbol, zeroed for now. The section is skipped when the
  // earlier step excluded it for want of versions or symbols.
  if (s && dynsymcount != 0 && !(s->flags & SEC_EXCLUDE)) {
    s->size = dynsymcount * 2;
    s->contents = static_cast<uint8_t *>(oxl_zalloc(output, s->size));
    if (!s->contents) return false;
    s->flags |= SEC_IN_MEMORY;
    if (!_oxl_elf_add_dynamic_entry(info, DT_VERSYM, 0)) return false;
  }

  s = oxl_get_section_by_name(dynobj, ".dynsym");
  OXL_ASSERT(s != nullptr);
  if (!s) return false;
  s->size = dynsymcount * bed->s->sizeof_sym;
  s->contents = nullptr;
  if (dynsymcount != 0) {
    s->contents = static_cast<uint8_t *>(oxl_alloc(output, s->size));
    if (!s->contents) return false;
    // Clears just the null symbol and the section symbols. The rest of the buffer is
    // uninitialised, so whoever writes the table must fill each of those entries.
    memset(s->contents, 0, size_t(section_sym_count + 1) * bed->s->sizeof_sym);
    s->flags |= SEC_IN_MEMORY;
  }

  htab->hash_bucket_count = 0;
  if (info->emit_hash) {
    std::vector<unsigned long> codes;
    codes.reserve(dynsymcount);
    collect_state st{&codes};
    oxl_link_hash_traverse(info->hash, elf_collect_hash_codes, &st);
    unsigned long bucketcount = compute_bucket_count(info, codes.data(), codes.size(), 0);
    if (bucketcount == 0) return false;
    htab->hash_bucket_count = uint32_t(bucketcount);
    oxl_section *hs = oxl_get_section_by_name(dynobj, ".hash");
    OXL_ASSERT(hs != nullptr);
    if (!hs) return false;
    // An entry size set on the section itself comes before the target's usual one.
    unsigned int width = elf_section_data_of(hs)->this_hdr.sh_entsize ? elf_section_data_of(hs)->this_hdr.sh_entsize
                                                                      : bed->s->sizeof_hash_entry;
    // Two leading words, the buckets, and one chain word per dynamic symbol: 3 buckets and 10
    // symbols at 4 bytes make 60. Only the two leading words are filled here, the rest stay zero.
    hs->size = (2 + bucketcount + dynsymcount) * width;
    hs->contents = static_cast<uint8_t *>(oxl_zalloc(output, hs->size));
    if (!hs->contents) return false;
    hs->flags |= SEC_IN_MEMORY;
    put_entry(output, width, hs->contents, bucketcount);
    put_entry(output, width, hs->contents + width, dynsymcount);
  }

  if (info->emit_zuk_hash) {
    zuk_hash_state cinfo;
    cinfo.output = output;
    cinfo.bed = bed;
    cinfo.hashval.assign(dynsymcount ? dynsymcount : 1, 0);
    cinfo.hashcodes.reserve(dynsymcount);
    oxl_link_hash_traverse(info->hash, elf_collect_zuk_hash_codes, &cinfo);
    unsigned long nsyms = cinfo.hashcodes.size();
    unsigned long bucketcount = compute_bucket_count(info, cinfo.hashcodes.data(), nsyms, 1);
    if (bucketcount == 0) return false;
    oxl_section *hs = oxl_get_section_by_name(dynobj, ".zuk.hash");
    OXL_ASSERT(hs != nullptr);
    if (!hs) return false;
    const oxl_target *tv = output->target;
    if (nsyms == 0) {
      OXL_ASSERT(cinfo.min_dynindx == -1);
      // With nothing to hash the table still has four header words, one mask word and one bucket,
      // 24 bytes on a 32-bit target. The zero mask and bucket make every lookup miss.
      hs->size = 5 * 4 + bed->s->arch_size / 8;
      hs->contents = static_cast<uint8_t *>(oxl_zalloc(output, hs->size));
      if (!hs->contents) return false;
      hs->flags |= SEC_IN_MEMORY;
      tv->putx32(1, hs->contents);
      tv->putx32(1, hs->contents + 4);
      tv->putx32(1, hs->contents + 8);
    } else {
      OXL_ASSERT(cinfo.min_dynindx != -1);
      // Sizes the bitmask as a power of two from the symbol count. On a 32-bit target 3 symbols
      // take the minimum of 32 bits, 8 take 64 and 12 take 128.
      unsigned long maskbitslog2 = 1;
      for (unsigned long x = nsyms; x >>= 1;) ++maskbitslog2;
      if (maskbitslog2 < 3) maskbitslog2 = 5;
      else if ((1ul << (maskbitslog2 - 2)) & nsyms) maskbitslog2 += 3;
      else maskbitslog2 += 2;
      if (bed->s->arch_size == 64) {
        if (maskbitslog2 == 5) maskbitslog2 = 6;
        cinfo.shift1 = 6;
      } else {
        cinfo.shift1 = 5;
      }
      cinfo.mask = (1ul << cinfo.shift1) - 1;
      cinfo.shift2 = unsigned(maskbitslog2);
      cinfo.maskbits = 1ul << maskbitslog2;
      cinfo.maskwords = 1ul << (maskbitslog2 - cinfo.shift1);
      cinfo.bucketcount = bucketcount;
      cinfo.bitmask.assign(cinfo.maskwords, 0);
      cinfo.counts.assign(bucketcount, 0);
      cinfo.indx.assign(bucketcount, 0);
      // The hashed symbols fill the end of the table, so the first of them follows all the others.
      cinfo.symindx = dynsymcount - nsyms;
      for (unsigned long code : cinfo.hashcodes) ++cinfo.counts[code % bucketcount];
      unsigned long cnt = cinfo.symindx;
      for (unsigned long i = 0; i < bucketcount; i++)
        if (cinfo.counts[i] != 0) {
          // Gives each bucket its first symbol index. Counts of 2, 0 and 1 with symindx 4 give 4
          // for the first bucket and 6 for the third, and cnt ends at 7, the number of dynamic
          // symbols.
          cinfo.indx[i] = cnt;
          cnt += cinfo.counts[i];
        }
      OXL_ASSERT(cnt == dynsymcount);
      cinfo.local_indx = unsigned(cinfo.min_dynindx);
      // Four header words, the buckets, one chain word per hashed symbol and the bitmask: 3
      // buckets, 8 symbols and 64 mask bits make 60 + 8 = 68 bytes.
      hs->size = (4 + bucketcount + nsyms) * 4 + cinfo.maskbits / 8;
      hs->contents = static_cast<uint8_t *>(oxl_zalloc(output, hs->size));
      if (!hs->contents) return false;
      hs->flags |= SEC_IN_MEMORY;
      tv->putx32(uint32_t(bucketcount), hs->contents);
      tv->putx32(uint32_t(cinfo.symindx), hs->contents + 4);
      tv->putx32(uint32_t(cinfo.maskwords), hs->contents + 8);
      tv->putx32(cinfo.shift2, hs->contents + 12);
      uint8_t *contents = hs->contents + 16 + cinfo.maskbits / 8;
      // Buckets are written before the traversal because it advances indx past the first symbol of
      // each. An empty bucket holds 0.
      for (unsigned long i = 0; i < bucketcount; i++, contents += 4)
        tv->putx32(cinfo.counts[i] ? uint32_t(cinfo.indx[i]) : 0, contents);
      // The pointer now stands just after the buckets, where the chain words begin.
      cinfo.contents = contents;
      oxl_link_hash_traverse(info->hash, elf_renumber_zuk_hash_syms, &cinfo);
      // The bitmask lies before the buckets but is written last, as the traversal has only now set
      // its bits.
      uint8_t *bloom = hs->contents + 16;
      for (unsigned long i = 0; i < cinfo.maskwords; i++) {
        switch (bed->s->arch_size) {
        case 32: tv->putx32(cinfo.bitmask[i], bloom + i * 4); break;
        default: _oxl_abort(__FILE__, __LINE__, __func__);
        }
      }
    }
  }

  if (!elf_fix_dynamic_string_offsets(output, info)) return false;
  // The loop runs once more than spare_dynamic_tags, so ".dynamic" gets its terminator even with
  // no spares; 5 spares make 6 entries.
  for (unsigned int i = 0; i <= info->spare_dynamic_tags; i++)
    if (!_oxl_elf_add_dynamic_entry(info, DT_NULL, 0)) return false;
  return true;
}
