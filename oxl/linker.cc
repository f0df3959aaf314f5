// The link hash table and the generic addition of symbols: one entry per
// global name, moved from state to state by a fixed table of actions
// indexed by the kind of the incoming symbol and the entry's present type;
// and the search of an archive's symbol map for the members a link needs.
#include <cstdlib>
#include <cstring>

#include "oxl/archive.h"
#include "oxl/internal.h"
#include "oxl/linker.h"

// ------------------------------------------------------------ the table

oxl_hash_entry *_oxl_link_hash_newfunc(oxl_hash_entry *entry, oxl_hash_table *table, const char *string) {
  auto init = [](oxl_link_hash_entry *h) {
    h->type = link_sym_new;
    // Zeroing the union leaves u.undef.next null, which the rest of the code reads as neither
    // queued on the undefs list nor marked as referenced.
    memset(&h->u, 0, sizeof h->u);
  };
  return oxl_extended_hash_newfunc<oxl_link_hash_entry>(entry, table, string, oxl_hash_newfunc, init);
}

oxl_hash_entry *_oxl_generic_link_hash_newfunc(oxl_hash_entry *entry, oxl_hash_table *table,
                                               const char *string) {
  auto init = [](oxl_generic_link_hash_entry *ret) {
    ret->written = false;
    // generic_link_add_symbol_list tests this for null to tell the first symbol seen for a name
    // from later ones, so it must start out null.
    ret->sym = nullptr;
  };
  return oxl_extended_hash_newfunc<oxl_generic_link_hash_entry>(entry, table, string, _oxl_link_hash_newfunc, init);
}

// The entry size must be that of the type newfunc builds, because code holding a plain link entry
// may cast it to the larger type. The undefs list starts with both ends null, the state
// oxl_link_add_undef takes for an empty list.
bool _oxl_link_hash_table_init(oxl_link_hash_table *table, oxl *, oxl_hash_newfunc_type newfunc,
                               unsigned int entsize) {
  table->undefs = nullptr;
  table->undefs_tail = nullptr;
  table->table_kind = oxl_link_generic_hash_table;
  return oxl_hash_table_init(&table->table, newfunc, entsize);
}

oxl_link_hash_table *_oxl_generic_link_hash_table_create(oxl *abfd) {
  oxl_link_hash_table *ret = static_cast<oxl_link_hash_table *>(oxl_malloc(sizeof(oxl_link_hash_table)));
  if (!ret) return nullptr;
  // On failure only the table structure itself is released here; the hash table inside it was not
  // set up.
  if (!_oxl_link_hash_table_init(ret, abfd, _oxl_generic_link_hash_newfunc,
                                 sizeof(oxl_generic_link_hash_entry))) {
    free(ret);
    return nullptr;
  }
  return ret;
}

void _oxl_generic_link_hash_table_free(oxl_link_hash_table *table) {
  if (!table) return;
  // The inner table goes first, since it lies inside the block freed next. Common records and
  // copied warning texts come from oxl_hash_allocate on this table, so nothing here frees them one
  // by one.
  oxl_hash_table_free(&table->table);
  free(table);
}

oxl_link_hash_table *oxl_link_hash_table_create(oxl *abfd) { return abfd->target->link_hash_table_create(abfd); }

void oxl_link_hash_table_free(oxl *abfd, oxl_link_hash_table *table) {
  if (table) abfd->target->link_hash_table_free(table);
}

// With follow, the walk ends at the first entry that is neither indirect nor a warning, and gives
// null if a target is null. If the step bound runs out, the result is still an indirect or warning
// entry, so a caller must look at the type. Without follow the entry for the name itself comes
// back, which the action table needs in order to see the indirection.
oxl_link_hash_entry *oxl_link_hash_lookup(oxl_link_hash_table *table, const char *string, bool create, bool copy,
                                          bool follow) {
  oxl_link_hash_entry *ret =
      reinterpret_cast<oxl_link_hash_entry *>(oxl_hash_lookup(&table->table, string, create, copy));
  // A chain of indirect entries ends at another type; a table built by
  // hand could loop, so the walk is bounded by the table's size.
  if (follow && ret) {
    for (uint32_t steps = table->table.count + 1;
         ret && (ret->type == link_sym_indirect || ret->type == link_sym_warning) && steps; steps--)
      ret = ret->u.i.target;
  }
  return ret;
}

// Redirects references to wrapped names. With foo in wrapped_names, a lookup of foo gives the
// entry of __wrap_foo, and __real_foo gives foo. A leading character is set aside for the test and
// put back in front: with '_' as that character, _foo becomes ___wrap_foo. Other names take the
// plain lookup at the end.
oxl_link_hash_entry *oxl_wrapped_link_hash_lookup(oxl *abfd, oxl_link_info *info, const char *string,
                                                  bool create, bool copy, bool follow) {
  if (info->wrapped_names) {
    char prefix = 0;
    const char *l = string;
    // The test for a nonempty string comes first because a target without a leading character may
    // hold 0 there, which would match the terminator and step past the end.
    if (*l && (*l == abfd->target->symbol_leading_char || *l == info->wrap_char)) {
      prefix = *l;
      ++l;
    }
    const char *rest = nullptr;
    if (oxl_hash_lookup(info->wrapped_names, l, false, false)) rest = l;
    if (!rest && strncmp(l, "__real_", 7) == 0 && oxl_hash_lookup(info->wrapped_names, l + 7, false, false)) {
      // A reference to __real_SYM is a reference to SYM itself.
      size_t n = strlen(l + 7);
      // Room for the optional prefix, the n characters of the name and the terminator.
      char *buf = static_cast<char *>(oxl_malloc(n + 2));
      if (!buf) return nullptr;
      size_t at = 0;
      if (prefix) buf[at++] = prefix;
      memcpy(buf + at, l + 7, n + 1);
      // The name is copied into the table whatever the caller asked for, since buf is freed on the
      // next line.
      oxl_link_hash_entry *h = oxl_link_hash_lookup(info->hash, buf, create, true, follow);
      free(buf);
      return h;
    }
    if (rest) {
      size_t n = strlen(rest);
      // Nine more than the name: one for the prefix, seven for __wrap_ and one for the terminator.
      char *buf = static_cast<char *>(oxl_malloc(n + 9));
      if (!buf) return nullptr;
      size_t at = 0;
      if (prefix) buf[at++] = prefix;
      memcpy(buf + at, "__wrap_", 7);
      memcpy(buf + at + 7, rest, n + 1);
      oxl_link_hash_entry *h = oxl_link_hash_lookup(info->hash, buf, create, true, follow);
      free(buf);
      return h;
    }
  }
  return oxl_link_hash_lookup(info->hash, string, create, copy, follow);
}

namespace {

// Carries a typed callback and its argument through the single void pointer of oxl_hash_traverse.
// It lives on the stack of oxl_link_hash_traverse, so it is valid only while that call runs.
struct traverse_thunk {
  bool (*func)(oxl_link_hash_entry *, void *);
  void *data;
};

bool traverse_one(oxl_hash_entry *e, void *p) {
  traverse_thunk *t = static_cast<traverse_thunk *>(p);
  // The cast relies on the hash entry being the first member of the link entry.
  return t->func(reinterpret_cast<oxl_link_hash_entry *>(e), t->data);
}

} // namespace

void oxl_link_hash_traverse(oxl_link_hash_table *table, bool (*func)(oxl_link_hash_entry *, void *), void *data) {
  traverse_thunk t{func, data};
  oxl_hash_traverse(&table->table, traverse_one, &t);
}

// Appends at the tail, so a walk already under way, such as the archive search, still reaches
// entries added behind it. The entry must not be on the list yet. The assertion catches one in the
// middle, but the present tail also has a null next and would be linked to itself; the action
// table avoids this by giving act_none when an undefined entry is referenced again.
void oxl_link_add_undef(oxl_link_hash_table *table, oxl_link_hash_entry *h) {
  OXL_ASSERT(h->u.undef.next == nullptr);
  if (table->undefs_tail) table->undefs_tail->u.undef.next = h;
  else table->undefs = h;
  table->undefs_tail = h;
}

// Unlinks entries that went back to new or became weakly undefined, and clears their link so that
// they count as unreferenced and can be queued again. Entries of other types stay, defined ones
// too.
void oxl_link_repair_undef_list(oxl_link_hash_table *table) {
  oxl_link_hash_entry **pun = &table->undefs;
  oxl_link_hash_entry *prev = nullptr;
  while (*pun) {
    oxl_link_hash_entry *h = *pun;
    if (h->type == link_sym_new || h->type == link_sym_undefined_weak) {
      *pun = h->u.undef.next;
      h->u.undef.next = nullptr;
      // The tail has no successor, so the walk can stop once the tail moves back to the last entry
      // kept, or to null when none was kept.
      if (h == table->undefs_tail) {
        table->undefs_tail = prev;
        break;
      }
    } else {
      prev = h;
      pun = &h->u.undef.next;
    }
  }
}

bool oxl_link_hash_referenced(const oxl_link_hash_table *table, const oxl_link_hash_entry *h) {
  // Each list member but the last has a non-null next, and the last is known by undefs_tail. An
  // entry off the list counts as referenced when mark_referenced has linked it to itself.
  return h->u.undef.next != nullptr || table->undefs_tail == h;
}

// Finds the file behind an entry: the referencing file for an undefined one, the owner of the
// section for a defined or common one. Only warnings are followed; a new or indirect entry gives
// null, as does a definition without a section.
oxl *hash_entry_oxl(oxl_link_hash_entry *h) {
  for (int guard = 0; h && h->type == link_sym_warning && guard < 1000; guard++) h = h->u.i.target;
  if (!h) return nullptr;
  switch (h->type) {
  case link_sym_undefined:
  case link_sym_undefined_weak: return h->u.undef.owner_file;
  case link_sym_defined:
  case link_sym_defined_weak: return h->u.def.section ? h->u.def.section->owner : nullptr;
  case link_sym_common:
    return h->u.c.common_info && h->u.c.common_info->section ? h->u.c.common_info->section->owner : nullptr;
  default: return nullptr;
  }
}

// ------------------------------------------------------------ adding one symbol

namespace {

// The values index the rows of link_action_table, so the order here and there must change
// together. The columns depend in the same way on the numeric order of oxl_link_hash_type.
enum link_row {
  row_undefined = 0,
  row_undefined_weak,
  row_defined,
  row_defined_weak,
  row_common,
  row_indirect,
  row_warning,
  row_set
};

// The numbers in link_action_table are these values, so a new action belongs at the end unless the
// table is renumbered. For example, a definition (row 2) meeting a common entry (column 5) finds
// 8, act_define_common.
enum link_action {
  act_fail = 0,
  act_undefined,
  act_undefined_weak,
  act_define,
  act_define_weak,
  act_common,
  act_mark_ref,
  act_common_after_def,
  act_define_common,
  act_none,
  act_bigger_common,
  act_multiple_def,
  act_multiple_indirect,
  act_indirect,
  act_common_to_indirect,
  act_set,
  act_make_warning,
  act_warn,
  act_warn_if_referenced,
  act_cycle,
  act_ref_cycle,
  act_warn_cycle
};

// Rows: the incoming kind; columns: new, undefined, undefined weak,
// defined, defined weak, common, indirect, warning.
const unsigned char link_action_table[8][8] = {
    {1, 9, 1, 6, 6, 9, 20, 21},        // undefined
    {2, 9, 9, 6, 6, 9, 20, 21},        // undefined weak
    {3, 3, 3, 11, 3, 8, 11, 19},       // defined
    {4, 4, 4, 9, 9, 9, 9, 19},         // defined weak
    {5, 5, 5, 7, 5, 10, 20, 21},       // common
    {13, 13, 13, 11, 13, 14, 12, 19},  // indirect
    {16, 17, 17, 18, 18, 17, 18, 9},   // warning
    {15, 15, 15, 15, 15, 15, 19, 19}}; // set

// The constructor relocation code handed to add_set_element.
constexpr int reloc_ctor_code = 455;

// The order of the tests decides where several apply: indirection beats the warning flag, that
// beats the constructor flag, and weakness is tested before common, so a weak symbol in a common
// section counts as a weak definition.
link_row symbol_row(uint32_t flags, oxl_section *section) {
  if (oxl_is_ind_section(section) || (flags & SYM_INDIRECT)) return row_indirect;
  if (flags & SYM_WARNING) return row_warning;
  if (flags & SYM_CONSTRUCTOR) return row_set;
  if (oxl_is_und_section(section)) return (flags & SYM_WEAK) ? row_undefined_weak : row_undefined;
  if (flags & SYM_WEAK) return row_defined_weak;
  if (oxl_is_com_section(section)) return row_common;
  return row_defined;
}

unsigned int common_alignment(oxl_size_type size) {
  unsigned int power = oxl_log2(size);
  // Caps the alignment at 2 to the 4th, 16 bytes: a size of 8 gives power 3, a size of 64 would
  // give 6 and is held to 4.
  return power > 4 ? 4 : power;
}

// The section a common symbol is to be allocated in, in the adding file.
oxl_section *common_section_for(oxl *abfd, oxl_section *section) {
  oxl_section *s;
  // The shared common section belongs to no single input, so a section named COMMON is made in the
  // adding file. A common section of another file gets a namesake here, and one that abfd owns is
  // returned with its flags untouched. The result is null when the section can't be made.
  if (section == oxl_com_section) s = oxl_make_section_old_way(abfd, "COMMON");
  else if (section->owner != abfd) s = oxl_make_section_old_way(abfd, section->name);
  else return section;
  if (s) s->flags = SEC_ALLOC;
  return s;
}

// A global constructor or destructor name: underscores, "GLOBAL_", a
// separator, 'I' or 'D', the same separator.  0 when it is neither.
char constructor_kind(const char *name) {
  if (*name != '_') return 0;
  while (*name == '_') ++name;
  if (strncmp(name, "GLOBAL_", 7) != 0) return 0;
  // In _GLOBAL_.I.foo the separator is '.', the kind 'I', and the second '.' must match the first.
  // Each character is checked before the next is read, so a short name never leads past its
  // terminator.
  char sep = name[7];
  if (sep == 0) return 0;
  char kind = name[8];
  if ((kind != 'I' && kind != 'D') || name[9] != sep) return 0;
  return kind;
}

bool mark_referenced(oxl_link_hash_table *table, oxl_link_hash_entry *h) {
  // Links the entry to itself, which makes next non-null without putting it on the undefs list.
  // Only an entry off the list gets here: a member before the tail has a next already, and the
  // tail is excluded because a self-link there would make the list endless.
  if (h->u.undef.next == nullptr && table->undefs_tail != h) h->u.undef.next = h;
  return true;
}

} // namespace

// Enters one symbol. The symbol's kind picks a row, the entry's type a column, and the action
// found there changes the entry, calls back, or moves on to another entry and looks again. A false
// result means an error or a callback that refused. For a common symbol, value is its size; string
// is the target name for an indirect symbol and the text for a warning.
bool _oxl_generic_link_add_one_symbol(oxl_link_info *info, oxl *abfd, const char *name, uint32_t flags,
                                      oxl_section *section, oxl_vma value, const char *string, bool copy,
                                      bool collect, oxl_link_hash_entry **hashp) {
  link_row row = symbol_row(flags, section);
  oxl_link_hash_entry *h;
  // A caller that already holds the entry passes it in, which skips both the lookup and the
  // wrapping of names.
  if (hashp && *hashp) {
    h = *hashp;
  } else {
    // Only references are redirected by wrapping; a definition keeps its own name. With foo
    // wrapped, a call to foo lands on __wrap_foo while a definition of foo still fills the entry
    // foo. Follow is false because the table has columns for indirect and warning entries.
    if (row == row_undefined || row == row_undefined_weak)
      h = oxl_wrapped_link_hash_lookup(abfd, info, name, true, copy, false);
    else
      h = oxl_link_hash_lookup(info->hash, name, true, copy, false);
    if (!h) {
      if (hashp) *hashp = nullptr;
      return false;
    }
  }

  if (info->notice_every_symbol ||
      (info->noticed_names && oxl_hash_lookup(info->noticed_names, name, false, false))) {
    if (!info->callbacks->notice_symbol(info, h->root.string, abfd, section, value)) return false;
  }
  // Set before the loop, so the caller gets the entry for the name itself even if the loop moves
  // on to a target. Only act_make_warning changes it later.
  if (hashp) *hashp = h;

  oxl_link_hash_table *table = info->hash;
  // Indirect and warning chains made from hostile files could cycle; no
  // honest chain is longer than the table.
  uint64_t passes = uint64_t(table->table.count) + 2;
  bool cycle;
  do {
    if (passes-- == 0) {
      (*_oxl_error_handler)(_("%B: indirect symbol `%s' to `%s' is a loop"), abfd, name, string ? string : name);
      oxl_set_error(oxl_error_invalid_operation);
      return false;
    }
    // Looked up afresh on each pass, since h may have moved to a target and act_indirect may have
    // changed row.
    link_action action = link_action(link_action_table[row][h->type]);
    cycle = false;
    switch (action) {
    // No cell of the table holds 0, so coming here means that the table and the enums no longer
    // agree.
    case act_fail: _oxl_abort(__FILE__, __LINE__, nullptr);

    case act_none: break;

    case act_undefined:
      h->type = link_sym_undefined;
      h->u.undef.owner_file = abfd;
      oxl_link_add_undef(table, h);
      break;

    // A weak reference is not queued on undefs, so by itself it does not make the archive search
    // look for a member. A later strong reference turns the entry undefined and queues it then.
    case act_undefined_weak:
      h->type = link_sym_undefined_weak;
      h->u.undef.owner_file = abfd;
      h->u.undef.weak_file = abfd;
      break;

    case act_define_common:
    case act_define:
    case act_define_weak: {
      // Saved because the type is overwritten below, and the constructor check needs to know
      // whether a weak definition stood here.
      oxl_link_hash_type oldtype = h->type;
      if (action == act_define_common) {
        OXL_ASSERT(h->type == link_sym_common);
        oxl_section *cs = h->u.c.common_info ? h->u.c.common_info->section : nullptr;
        // The conflict is reported before the entry changes: the common size and section share a
        // union with the definition's section and value.
        if (!info->callbacks->common_conflict(info, h->root.string, cs ? cs->owner : nullptr, link_sym_common,
                                              h->u.c.size, abfd, link_sym_defined, 0))
          return false;
        action = act_define;
      }
      // An entry that was undefined stays on the undefs list after it is defined. The link is left
      // alone, so the entry still counts as referenced, and the archive search drops it later.
      h->type = action == act_define ? link_sym_defined : link_sym_defined_weak;
      h->u.def.section = section;
      h->u.def.value = value;
      if (collect) {
        char kind = constructor_kind(h->root.string);
        if (kind) {
          if (oldtype == link_sym_defined_weak) {
            (*_oxl_error_handler)(_("%B: global constructor `%s' redefines a weak definition"), abfd,
                                  h->root.string);
            oxl_set_error(oxl_error_bad_value);
            return false;
          }
          if (!info->callbacks->record_constructor(info, kind == 'I', h->root.string, abfd, section, value))
            return false;
        }
      }
      break;
    }

    case act_common:
    case act_bigger_common: {
      if (action == act_bigger_common) {
        OXL_ASSERT(h->type == link_sym_common);
        oxl_section *cs = h->u.c.common_info ? h->u.c.common_info->section : nullptr;
        // Called whenever two commons meet, even when the new one is no larger and nothing else
        // happens.
        if (!info->callbacks->common_conflict(info, h->root.string, cs ? cs->owner : nullptr, link_sym_common,
                                              h->u.c.size, abfd, link_sym_common, value))
          return false;
        // The largest size wins. An entry of 8 meeting 16 becomes 16 with alignment power 4 and
        // moves to a section of the new file; a later 4 leaves all of that as it is.
        if (value <= h->u.c.size) break;
        h->u.c.size = value;
        h->u.c.common_info->alignment_power = common_alignment(value);
        oxl_section *s = common_section_for(abfd, section);
        if (!s) return false;
        h->u.c.common_info->section = s;
        break;
      }
      // A common symbol is queued like an undefined one, because the archive search also looks at
      // common entries and may find a real definition. An entry that was undefined is on the list
      // already and must not be added twice.
      if (h->type == link_sym_new) oxl_link_add_undef(table, h);
      h->type = link_sym_common;
      h->u.c.common_info = static_cast<oxl_link_hash_common_entry *>(
          oxl_hash_allocate(&table->table, sizeof(oxl_link_hash_common_entry)));
      if (!h->u.c.common_info) return false;
      h->u.c.size = value;
      h->u.c.common_info->alignment_power = common_alignment(value);
      h->u.c.common_info->section = common_section_for(abfd, section);
      if (!h->u.c.common_info->section) return false;
      break;
    }

    case act_mark_ref: mark_referenced(table, h); break;

    case act_common_after_def: {
      oxl *obfd = nullptr;
      if ((h->type == link_sym_defined || h->type == link_sym_defined_weak) && h->u.def.section)
        obfd = h->u.def.section->owner;
      // The definition stands and the common symbol is only reported. Its size travels in value,
      // while the existing definition is passed with size 0.
      if (!info->callbacks->common_conflict(info, h->root.string, obfd, h->type, 0, abfd, link_sym_common, value))
        return false;
      break;
    }

    case act_multiple_indirect:
    // Two indirections of one name to the same target agree and are no conflict.
    case act_multiple_def: {
      if (action == act_multiple_indirect && h->u.i.target && string &&
          strcmp(h->u.i.target->root.string, string) == 0)
        break;
      if (info->allow_multiple_definitions) break;
      oxl_section *msec;
      oxl_vma mval;
      if (h->type == link_sym_defined) {
        msec = h->u.def.section;
        mval = h->u.def.value;
      } else if (h->type == link_sym_indirect) {
        msec = oxl_ind_section;
        mval = 0;
      } else {
        _oxl_abort(__FILE__, __LINE__, nullptr);
      }
      // Equal absolute definitions are one definition.
      if (oxl_is_abs_section(msec) && oxl_is_abs_section(section) && value == mval) break;
      // The entry is not touched, so the first definition stays in force; the callback's answer
      // decides whether the link goes on.
      return info->callbacks->multiple_definition(info, h->root.string, msec ? msec->owner : nullptr, msec, mval,
                                                  abfd, section, value);
    }

    case act_common_to_indirect:
    case act_indirect: {
      if (action == act_common_to_indirect) {
        OXL_ASSERT(h->type == link_sym_common);
        oxl_section *cs = h->u.c.common_info ? h->u.c.common_info->section : nullptr;
        if (!info->callbacks->common_conflict(info, h->root.string, cs ? cs->owner : nullptr, link_sym_common,
                                              h->u.c.size, abfd, link_sym_indirect, 0))
          return false;
      }
      if (!string) {
        oxl_set_error(oxl_error_bad_value);
        return false;
      }
      // The target name counts as a reference, so it goes through wrapping as well.
      oxl_link_hash_entry *inh = oxl_wrapped_link_hash_lookup(abfd, info, string, true, copy, false);
      if (!inh) return false;
      // Catches a name pointing at itself and a pair pointing at each other. Longer loops are left
      // to the pass counter at the top of the loop.
      if ((inh->type == link_sym_indirect && inh->u.i.target == h) || inh == h) {
        (*_oxl_error_handler)(_("%B: indirect symbol `%s' to `%s' is a loop"), abfd, name, string);
        oxl_set_error(oxl_error_invalid_operation);
        return false;
      }
      // A target not seen before becomes an undefined reference from this file, and being queued
      // it can be found in an archive.
      if (inh->type == link_sym_new) {
        inh->type = link_sym_undefined;
        inh->u.undef.owner_file = abfd;
        oxl_link_add_undef(table, inh);
      }
      bool was_new = h->type == link_sym_new;
      h->type = link_sym_indirect;
      h->u.i.target = inh;
      h->u.i.warning_text = nullptr;
      if (!was_new) {
        // Push the reference this name already had down to the target.
        row = row_undefined;
        // On the next pass the entry is indirect, so the undefined row gives act_ref_cycle: the
        // entry is marked as referenced and h moves on to the target.
        cycle = true;
      }
      break;
    }

    case act_set:
      // The entry's type is not changed here; the callback gets the entry and may act on it.
      return info->callbacks->add_set_element(info, h, reloc_ctor_code, abfd, section, value);

    case act_warn_if_referenced:
    case act_warn:
    case act_make_warning: {
      // If the name has been referenced, the warning is due now and no entry is made for it. An
      // undefined, weakly undefined or common entry gives act_warn outright, while a defined or
      // indirect one is first checked for a reference.
      if (action == act_warn || (action == act_warn_if_referenced && oxl_link_hash_referenced(table, h)))
        return info->callbacks->warning(info, string, h->root.string, hash_entry_oxl(h), nullptr, 0);
      // The warning waits for the first reference: a new entry stands for
      // the name and keeps the old one as its target.
      oxl_link_hash_entry *sub =
          reinterpret_cast<oxl_link_hash_entry *>(table->table.newfunc(nullptr, &table->table, h->root.string));
      // The table's own constructor was used, so the new entry has the full size and fields of
      // whatever entry type the table holds.
      if (!sub) return false;
      sub->root = h->root;
      sub->type = h->type;
      sub->u = h->u;
      sub->type = link_sym_warning;
      sub->u.i.target = h;
      if (!copy || !string) {
        // Without a copy the entry keeps the caller's pointer, so the text must live as long as
        // the table.
        sub->u.i.warning_text = string;
      } else {
        size_t len = strlen(string) + 1;
        char *w = static_cast<char *>(oxl_hash_allocate(&table->table, unsigned(len)));
        if (!w) return false;
        memcpy(w, string, len);
        sub->u.i.warning_text = w;
      }
      // From here a lookup of the name finds the warning, and h is reached only through its
      // target. The caller's pointer has to follow, or it would go on using the entry that was
      // replaced.
      oxl_hash_replace(&table->table, &h->root, &sub->root);
      if (hashp) *hashp = sub;
      break;
    }

    case act_ref_cycle:
    case act_cycle:
    case act_warn_cycle:
      // The symbol goes on to the indirection's target, after its mark or
      // its warning.
      if (action == act_ref_cycle) mark_referenced(table, h);
      if (action == act_warn_cycle && h->u.i.warning_text) {
        if (!info->callbacks->warning(info, h->u.i.warning_text, h->root.string, abfd, nullptr, 0)) return false;
        // Cleared once issued, so that later references pass through without repeating the
        // warning.
        h->u.i.warning_text = nullptr;
      }
      h = h->u.i.target;
      if (!h) {
        oxl_set_error(oxl_error_bad_value);
        return false;
      }
      cycle = true;
      break;
    }
  } while (cycle);
  return true;
}

// ------------------------------------------------------------ adding files

bool oxl_generic_link_read_symbols(oxl *abfd) {
  // Symbols are read once per file and kept, so both the archive check and the later adding can
  // call this freely. They are stored only after the reading has succeeded.
  if (abfd->symbols) return true;
  long symsize = oxl_get_symtab_upper_bound(abfd);
  if (symsize < 0) return false;
  oxl_symbol **syms = static_cast<oxl_symbol **>(oxl_alloc(abfd, oxl_size_type(symsize)));
  // A null result is a failure only when some size was asked for; an empty request leaves the file
  // with no symbols.
  if (!syms && symsize != 0) return false;
  long count = syms ? oxl_canonicalize_symtab(abfd, syms) : 0;
  if (count < 0) return false;
  abfd->symbols = syms;
  abfd->symbol_count = unsigned(count);
  return true;
}

namespace {

constexpr uint32_t taken_flags = SYM_INDIRECT | SYM_WARNING | SYM_GLOBAL | SYM_CONSTRUCTOR | SYM_WEAK;

bool generic_link_add_symbol_list(oxl *abfd, oxl_link_info *info, size_t count, oxl_symbol **symbols,
                                  bool collect) {
  // The entries may be treated as generic ones only when input and output share a target;
  // otherwise the sym field is left alone.
  const bool same_vector = info->output_oxl && info->output_oxl->target == abfd->target;
  for (size_t i = 0; i < count; i++) {
    oxl_symbol *p = symbols[i];
    if (!p) continue;
    if (!((p->flags & taken_flags) || oxl_is_und_section(p->section) || oxl_is_com_section(p->section) ||
          oxl_is_ind_section(p->section)))
      continue;
    const char *name = p->name;
    const char *string = p->name;
    // An indirect symbol is followed by one whose name is its target. Both are used up in one
    // step, so the second is not added on its own.
    if (((p->flags & SYM_INDIRECT) || oxl_is_ind_section(p->section)) && i + 1 < count && symbols[i + 1]) {
      ++i;
      string = symbols[i]->name;
    } else if ((p->flags & SYM_WARNING) && i + 1 < count && symbols[i + 1]) {
      // A warning symbol's own name is the text; the next symbol names it.
      ++i;
      name = symbols[i]->name;
    }
    if (!name || !p->section) continue;
    oxl_link_hash_entry *h = nullptr;
    if (!_oxl_generic_link_add_one_symbol(info, abfd, name, p->flags, p->section, p->value, string, false, collect,
                                          &h))
      return false;
    // A constructor symbol whose entry is still new has not become a real global, so it is not
    // tied to that entry.
    if ((p->flags & SYM_CONSTRUCTOR) && (!h || h->type == link_sym_new)) {
      p->udata.p = nullptr;
      continue;
    }
    if (same_vector && h) {
      oxl_generic_link_hash_entry *gh = reinterpret_cast<oxl_generic_link_hash_entry *>(h);
      // Keeps the most telling symbol for the name. The first is taken whatever it is, an
      // undefined one never replaces another, and a common one replaces only an undefined one. The
      // sequence undefined, common, defined, common ends with the defined symbol.
      if (!gh->sym || (!oxl_is_und_section(p->section) &&
                       (!oxl_is_com_section(p->section) || oxl_is_und_section(gh->sym->section)))) {
        gh->sym = p;
        if (oxl_is_com_section(p->section)) p->flags |= SYM_OLD_COMMON;
      }
    }
    p->udata.p = h;
  }
  return true;
}

// Decides whether an archive member is needed. The first definition of a name that is undefined or
// common in the table pulls the member in and adds all its symbols; a weakly undefined name does
// not. Common symbols in the member usually just turn the entry common or enlarge it, and the scan
// goes on.
bool generic_link_check_archive_element(oxl *abfd, oxl_link_info *info, bool *pneeded, bool collect) {
  *pneeded = false;
  if (!oxl_generic_link_read_symbols(abfd)) return false;
  for (unsigned int i = 0; i < abfd->symbol_count; i++) {
    oxl_symbol *p = abfd->symbols[i];
    if (!p || !p->name || !p->section) continue;
    if (!oxl_is_com_section(p->section) && !(p->flags & (SYM_GLOBAL | SYM_INDIRECT | SYM_WEAK))) continue;
    // Nothing is created here, so testing a member that is not taken leaves no new names in the
    // table. Following the chain lets a definition satisfy the target of an indirect name.
    oxl_link_hash_entry *h = oxl_link_hash_lookup(info->hash, p->name, false, false, true);
    if (!h || (h->type != link_sym_undefined && h->type != link_sym_common)) continue;

    if (!oxl_is_com_section(p->section)) {
      oxl *member = abfd;
      if (!info->callbacks->add_archive_member(info, abfd, p->name, &member)) return false;
      // The callback may put another file in the member's place; then that file's symbols are the
      // ones to add.
      if (member != abfd) {
        abfd = member;
        if (!oxl_generic_link_read_symbols(abfd)) return false;
      }
      *pneeded = true;
      return generic_link_add_symbol_list(abfd, info, abfd->symbol_count, abfd->symbols, collect);
    }

    oxl_size_type size = p->value + p->section->vma;
    if (h->type == link_sym_undefined) {
      oxl *owner = h->u.undef.owner_file;
      if (!owner) {
        // Made undefined from outside any file: only the member can say.
        oxl *member = abfd;
        if (!info->callbacks->add_archive_member(info, abfd, p->name, &member)) return false;
        *pneeded = true;
        return true;
      }
      // A common definition satisfies the reference without pulling the
      // member in.
      h->type = link_sym_common;
      h->u.c.common_info = static_cast<oxl_link_hash_common_entry *>(
          oxl_hash_allocate(&info->hash->table, sizeof(oxl_link_hash_common_entry)));
      if (!h->u.c.common_info) return false;
      h->u.c.size = size;
      h->u.c.common_info->alignment_power = common_alignment(size);
      // The section is made in the file that holds the reference, because the member itself is not
      // being linked. The entry stays on the undefs list, so a real definition in another member
      // can still replace the common one.
      oxl_section *s =
          oxl_make_section_old_way(owner, p->section == oxl_com_section ? "COMMON" : p->section->name);
      if (!s) return false;
      s->flags = SEC_ALLOC;
      h->u.c.common_info->section = s;
    } else if (size > h->u.c.size) {
      h->u.c.size = size;
    }
  }
  return true;
}

// The check callback has no parameter for collect, so each setting gets a function of its own.
bool generic_link_check_archive_element_collect(oxl *abfd, oxl_link_info *info, bool *pneeded) {
  return generic_link_check_archive_element(abfd, info, pneeded, true);
}

bool generic_link_check_archive_element_no_collect(oxl *abfd, oxl_link_info *info, bool *pneeded) {
  return generic_link_check_archive_element(abfd, info, pneeded, false);
}

bool generic_link_add_symbols(oxl *abfd, oxl_link_info *info, bool collect) {
  // The format must have been recognised before this call; a file that is neither object nor
  // archive is refused.
  switch (abfd->format) {
  case oxl_object:
    if (!oxl_generic_link_read_symbols(abfd)) return false;
    return generic_link_add_symbol_list(abfd, info, abfd->symbol_count, abfd->symbols, collect);
  case oxl_archive:
    return _oxl_generic_link_add_archive_symbols(abfd, info,
                                                 collect ? generic_link_check_archive_element_collect
                                                         : generic_link_check_archive_element_no_collect);
  default: oxl_set_error(oxl_error_wrong_format); return false;
  }
}

} // namespace

bool _oxl_generic_link_add_symbols(oxl *abfd, oxl_link_info *info) { return generic_link_add_symbols(abfd, info, false); }

bool _oxl_generic_link_add_symbols_collect(oxl *abfd, oxl_link_info *info) {
  return generic_link_add_symbols(abfd, info, true);
}

bool oxl_link_add_symbols(oxl *abfd, oxl_link_info *info) { return abfd->target->link_add_symbols(abfd, info); }

// ------------------------------------------------------------ archives

namespace {

// One occurrence of a name in the archive's map. The index is the position in symdefs, which
// get_elt_at_index turns into the member.
struct archive_def {
  archive_def *next;
  long index;
};

struct archive_hash_entry {
  oxl_hash_entry root;
  archive_def *defs;
  archive_def *defs_tail;
};

oxl_hash_entry *archive_hash_newfunc(oxl_hash_entry *entry, oxl_hash_table *table, const char *string) {
  auto init = [](archive_hash_entry *ret) {
    ret->defs = nullptr;
    ret->defs_tail = nullptr;
  };
  return oxl_extended_hash_newfunc<archive_hash_entry>(entry, table, string, oxl_hash_newfunc, init);
}

struct archive_table {
  oxl_hash_table table;
  bool made = false;
  // Frees the table on each way out of the search, and only if its initialisation succeeded, which
  // made records.
  ~archive_table() {
    if (made) oxl_hash_table_free(&table);
  }
};

} // namespace

// True means there is a map to search, and done is then left unset. Otherwise done is the result
// for the caller to return: an empty archive is a success with nothing to add, and one with
// members but no map is an error.
bool _oxl_link_archive_has_map(oxl *abfd, bool *done) {
  if ((abfd->bits & OXL_HAS_ARMAP) && oxl_ardata(abfd)) return true;
  if (!oxl_openr_next_archived_file(abfd, nullptr)) {
    // Clears whatever error the failed attempt to open a first member left behind.
    oxl_set_error(oxl_error_no_error);
    *done = true;
  } else {
    oxl_set_error(oxl_error_no_armap);
    *done = false;
  }
  return false;
}

// Indexes the map by name, then walks the undefs list and offers check the members that define
// each name. Members taken in append their own undefined names to the same list, so one walk also
// covers what they need in turn.
bool _oxl_generic_link_add_archive_symbols(oxl *abfd, oxl_link_info *info, oxl_archive_check_fn check) {
  bool done;
  if (!_oxl_link_archive_has_map(abfd, &done)) return done;
  archive_data *ad = oxl_ardata(abfd);

  archive_table arh;
  if (!oxl_hash_table_init(&arh.table, archive_hash_newfunc, sizeof(archive_hash_entry))) return false;
  arh.made = true;
  for (uint32_t i = 0; i < ad->symdef_count; i++) {
    const char *name = ad->symdefs[i].name;
    if (!name) continue;
    archive_hash_entry *arh_e =
        reinterpret_cast<archive_hash_entry *>(oxl_hash_lookup(&arh.table, name, true, false));
    if (!arh_e) return false;
    archive_def *d = static_cast<archive_def *>(oxl_hash_allocate(&arh.table, sizeof(archive_def)));
    if (!d) return false;
    d->next = nullptr;
    d->index = long(i);
    // Appending keeps the occurrences of a name in map order, so the earliest member in the map is
    // tried first.
    if (arh_e->defs_tail) arh_e->defs_tail->next = d;
    else arh_e->defs = d;
    arh_e->defs_tail = d;
  }

  // Members checked and not taken are stamped with this number, and -1 marks those finished with
  // for good. Starting one above the last stored value opens the unstamped and earlier-stamped
  // members to a new search.
  int pass = abfd->archive_pass + 1;
  oxl_link_hash_table *table = info->hash;
  // A pointer to the link rather than to the entry, so that an entry can be cut out without
  // keeping track of the one before it.
  oxl_link_hash_entry **pundef = &table->undefs;
  while (*pundef) {
    oxl_link_hash_entry *h = *pundef;
    if (h->type != link_sym_undefined && h->type != link_sym_common) {
      // Drop it, except the tail, which later additions and the reference
      // mark rely on.
      if (h == table->undefs_tail) pundef = &h->u.undef.next;
      else *pundef = h->u.undef.next;
      continue;
    }
    archive_hash_entry *arh_e =
        reinterpret_cast<archive_hash_entry *>(oxl_hash_lookup(&arh.table, h->root.string, false, false));
    // With auto_import, an undefined foo that the map lacks is looked for again as __imp_foo.
    if (!arh_e && info->auto_import) {
      size_t n = strlen(h->root.string);
      char *buf = static_cast<char *>(oxl_malloc(n + 10));
      if (!buf) return false;
      memcpy(buf, "__imp_", 6);
      memcpy(buf + 6, h->root.string, n + 1);
      arh_e = reinterpret_cast<archive_hash_entry *>(oxl_hash_lookup(&arh.table, buf, false, false));
      free(buf);
    }
    if (arh_e) {
      for (archive_def *d = arh_e->defs; d; d = d->next) {
        // Once a member has supplied the definition, the others offering the same name are left
        // alone. A common entry keeps looking.
        if (h->type != link_sym_undefined && h->type != link_sym_common) break;
        oxl *element = abfd->target->get_elt_at_index(abfd, d->index);
        if (!element) return false;
        if (element->archive_pass == -1 || element->archive_pass == pass) continue;
        if (!oxl_check_format(element, oxl_object)) {
          // A member that is not an object file will not become one, so it is never tried again.
          element->archive_pass = -1;
          continue;
        }
        bool needed;
        if (!check(element, info, &needed)) return false;
        if (needed) {
          element->archive_pass = -1;
          // Taking a member in can create new undefined names, so members rejected earlier deserve
          // another look. One stamped 1 no longer matches once pass is 2, and it is checked again
          // if a name leads to it.
          ++pass;
        } else {
          element->archive_pass = pass;
        }
      }
    }
    // The next link is read only now, after the checks, so entries they appended are seen even
    // when h was the tail.
    pundef = &(*pundef)->u.undef.next;
  }
  // Stored so that a later search of this archive starts with a number no member is stamped with.
  abfd->archive_pass = pass;
  return true;
}
