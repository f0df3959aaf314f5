// Symbol names, sections of symbols, and the mapping from code addresses
// to symtabs and source lines.
#include "kvt/symtab/symtab.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/symtab/block.h"
#include "kvt/load/overlay.h"
#include "kvt/symtab/interim.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/progspace.h"
#include "libmerrow/demangle.h"
#include "libmerrow/hashtab.h"
#include "oxl/oxl.h"

// ------------------------------------------------------------ names

namespace {

// One stored linkage name: the pointer to it, then its demangled form (a
// lone NUL when it has none), then possibly the name's own copy.
struct demangled_name_entry {
  const char *mangled;
  char demangled[1];
};

hashval_t hash_demangled_name_entry(const void *data) {
  const demangled_name_entry *e = static_cast<const demangled_name_entry *>(data);
  return htab_hash_string(e->mangled);
}

int eq_demangled_name_entry(const void *a, const void *b) {
  const demangled_name_entry *da = static_cast<const demangled_name_entry *>(a);
  const demangled_name_entry *db = static_cast<const demangled_name_entry *>(b);
  return strcmp(da->mangled, db->mangled) == 0;
}

void create_demangled_names_hash(objfile *objfile) {
  objfile->demangled_names_hash = htab_create_alloc(
      256, hash_demangled_name_entry, eq_demangled_name_entry, nullptr, xcalloc, xfree);
}

constexpr char JAVA_PREFIX[] = "##JAVA$$";
constexpr int JAVA_PREFIX_LEN = 8;

} // namespace

char *symbol_find_demangled_name(symbol_base *gsymbol, const char *mangled) {
  char *demangled = nullptr;
  if (gsymbol->language == language_unknown)
    gsymbol->language = language_auto;
  if (gsymbol->language == language_cplus || gsymbol->language == language_auto) {
    demangled = cplus_demangle(mangled, DMGL_PARAMS | DMGL_ANSI | DMGL_VERBOSE);
    if (demangled != nullptr) {
      gsymbol->language = language_cplus;
      return demangled;
    }
  }
  if (gsymbol->language == language_java) {
    demangled = cplus_demangle(mangled, DMGL_PARAMS | DMGL_ANSI | DMGL_JAVA);
    if (demangled != nullptr)
      return demangled;
  }
  return nullptr;
}

void symbol_set_language(symbol_base *gsymbol, enum language language) {
  gsymbol->language = static_cast<unsigned char>(language);
  gsymbol->demangled_name = nullptr;
}

void symbol_set_demangled_name(symbol_base *gsymbol, const char *name, objfile *) {
  gsymbol->demangled_name = name;
}

const char *symbol_get_demangled_name(const symbol_base *gsymbol) {
  return gsymbol->demangled_name;
}

void symbol_set_names(symbol_base *gsymbol, const char *linkage_name, int len, int copy_name,
                      objfile *objfile) {
  if (gsymbol->language == language_ada) {
    // Ada names are kept encoded; lookups decode them as needed.
    if (!copy_name)
      gsymbol->name = linkage_name;
    else {
      char *name = static_cast<char *>(objfile_pool_alloc(objfile, len + 1));
      memcpy(name, linkage_name, len);
      name[len] = '\0';
      gsymbol->name = name;
    }
    gsymbol->demangled_name = nullptr;
    return;
  }

  if (objfile->demangled_names_hash == nullptr)
    create_demangled_names_hash(objfile);

  const char *lookup_name;
  int lookup_len;
  char *alloc_name = nullptr;
  if (gsymbol->language == language_java) {
    lookup_len = len + JAVA_PREFIX_LEN;
    alloc_name = static_cast<char *>(xmalloc(lookup_len + 1));
    memcpy(alloc_name, JAVA_PREFIX, JAVA_PREFIX_LEN);
    memcpy(alloc_name + JAVA_PREFIX_LEN, linkage_name, len);
    alloc_name[lookup_len] = '\0';
    lookup_name = alloc_name;
  } else if (linkage_name[len] != '\0') {
    lookup_len = len;
    alloc_name = static_cast<char *>(xmalloc(lookup_len + 1));
    memcpy(alloc_name, linkage_name, len);
    alloc_name[lookup_len] = '\0';
    lookup_name = alloc_name;
  } else {
    lookup_len = len;
    lookup_name = linkage_name;
  }

  // A key shaped like an entry: only its name pointer is read.
  demangled_name_entry key;
  key.mangled = lookup_name;
  demangled_name_entry **slot = reinterpret_cast<demangled_name_entry **>(
      htab_find_slot(objfile->demangled_names_hash, &key, INSERT));

  if (*slot == nullptr) {
    char *demangled = symbol_find_demangled_name(gsymbol, lookup_name + (lookup_len - len));
    size_t demangled_len = demangled != nullptr ? strlen(demangled) : 0;
    // The caller's own string when it lives as long as the object file.
    int keep_callers = !copy_name && lookup_name == linkage_name;
    size_t size = offsetof(demangled_name_entry, demangled) + demangled_len + 1;
    if (!keep_callers)
      size += lookup_len + 1;
    demangled_name_entry *e = static_cast<demangled_name_entry *>(objfile_pool_alloc(objfile, size));
    if (keep_callers)
      e->mangled = lookup_name;
    else {
      char *copy = e->demangled + demangled_len + 1;
      memcpy(copy, lookup_name, lookup_len + 1);
      e->mangled = copy;
    }
    if (demangled != nullptr)
      memcpy(e->demangled, demangled, demangled_len + 1);
    else
      e->demangled[0] = '\0';
    xfree(demangled);
    *slot = e;
  }
  xfree(alloc_name);

  gsymbol->name = (*slot)->mangled + (lookup_len - len);
  if ((*slot)->demangled[0] != '\0')
    symbol_set_demangled_name(gsymbol, (*slot)->demangled, objfile);
  else
    gsymbol->demangled_name = nullptr;
}

// Languages whose symbols show their demangled names.
static bool shows_demangled_name(unsigned char language) {
  switch (language) {
  case language_cplus:
  case language_d:
  case language_objc:
  case language_java:
  case language_fortran:
  case language_ada:
    return true;
  default:
    return false;
  }
}

const char *symbol_natural_name(const symbol_base *gsymbol) {
  if (shows_demangled_name(gsymbol->language) && gsymbol->demangled_name != nullptr)
    return gsymbol->demangled_name;
  return gsymbol->name;
}

const char *symbol_demangled_name(const symbol_base *gsymbol) {
  return shows_demangled_name(gsymbol->language) ? gsymbol->demangled_name : nullptr;
}

const char *symbol_search_name(const symbol_base *gsymbol) {
  if (gsymbol->language == language_ada)
    return gsymbol->name;
  return symbol_natural_name(gsymbol);
}

int symbol_matches_domain(enum language symbol_language, domain_enum symbol_domain,
                          domain_enum domain) {
  // Tags of these languages name their types without a keyword.
  if (symbol_language == language_cplus || symbol_language == language_d ||
      symbol_language == language_java || symbol_language == language_ada) {
    if ((domain == VAR_DOMAIN || domain == STRUCT_DOMAIN) && symbol_domain == STRUCT_DOMAIN)
      return 1;
  }
  return symbol_domain == domain;
}

namespace kvtsym {

void init_sal(symtab_and_line *sal) { memset(sal, 0, sizeof *sal); }

} // namespace kvtsym

// ------------------------------------------------------------ sections

void fixup_section(symbol_base *ginfo, CORE_ADDR addr, objfile *objfile) {
  minimal_symbol *msym = lookup_minimal_symbol_by_pc_name(addr, ginfo->name, objfile);
  if (msym != nullptr) {
    ginfo->obj_sect = SYMBOL_OBJ_SECTION(msym);
    ginfo->section = SYMBOL_SECTION(msym);
    return;
  }
  // Static symbols may have no minimal symbol (stripped or local labels):
  // the section that holds the address, taken without the file's offsets.
  obj_section *s;
  ALL_OBJFILE_OSECTIONS(objfile, s) {
    int idx = s->the_oxl_section->index;
    CORE_ADDR offset = objfile->section_offsets[idx];
    if (obj_section_addr(s) - offset <= addr && addr < obj_section_endaddr(s) - offset) {
      ginfo->obj_sect = s;
      ginfo->section = static_cast<short>(idx);
      return;
    }
  }
}

namespace kvtsym {

symbol *fixup_symbol_section(symbol *sym, objfile *objfile) {
  if (sym == nullptr || SYMBOL_OBJ_SECTION(sym) != nullptr)
    return sym;
  kvt_assert(objfile || SYMBOL_SYMTAB(sym));
  if (objfile == nullptr)
    objfile = SYMBOL_SYMTAB(sym)->objfile;
  kvt_assert(objfile);
  CORE_ADDR addr;
  switch (SYMBOL_CLASS(sym)) {
  case LOC_STATIC:
  case LOC_LABEL:
    addr = SYMBOL_VALUE_ADDRESS(sym);
    break;
  case LOC_BLOCK:
    if (SYMBOL_BLOCK_VALUE(sym) == nullptr)
      return sym;
    addr = BLOCK_START(SYMBOL_BLOCK_VALUE(sym));
    break;
  default:
    return sym;
  }
  fixup_section(sym, addr, objfile);
  return sym;
}

} // namespace kvtsym

// ------------------------------------------------------------ addresses to symtabs

// A minimal symbol of data kind before pc says pc is not code.
static int pc_is_data(minimal_symbol *msymbol) {
  if (msymbol == nullptr)
    return 0;
  switch (MSYMBOL_TYPE(msymbol)) {
  case mst_data:
  case mst_bss:
  case mst_abs:
  case mst_file_data:
  case mst_file_bss:
    return 1;
  default:
    return 0;
  }
}

namespace kvtsym {

symtab *find_pc_sect_symtab(CORE_ADDR pc, obj_section *section) {
  minimal_symbol *msymbol = lookup_minimal_symbol_by_pc_section(pc, section);
  if (pc_is_data(msymbol))
    return nullptr;

  symtab *best_s = nullptr;
  CORE_ADDR distance = 0;
  objfile *objfile;
  ALL_OBJFILES(objfile) {
    symtab *s;
    ALL_OBJFILE_SYMTABS(objfile, s) {
      if (!s->primary)
        continue;
      block *b = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), GLOBAL_BLOCK);
      if (BLOCK_START(b) <= pc && BLOCK_END(b) > pc &&
          (distance == 0 || BLOCK_END(b) - BLOCK_START(b) < distance)) {
        // Reordered functions can put one unit's code inside another's
        // range: the quick table knows exactly.
        if ((objfile->flags & OBJF_REORDERED) && objfile->sf != nullptr) {
          symtab *result =
              objfile->sf->qf->find_pc_sect_symtab(objfile, msymbol, pc, section, 0);
          if (result != nullptr)
            return result;
        }
        if (section != nullptr) {
          dict_iterator iter;
          symbol *sym = nullptr;
          ALL_BLOCK_SYMBOLS(b, iter, sym) {
            fixup_symbol_section(sym, objfile);
            if (matching_obj_sections(SYMBOL_OBJ_SECTION(sym), section))
              break;
          }
          if (sym == nullptr)
            continue;
        }
        distance = BLOCK_END(b) - BLOCK_START(b);
        best_s = s;
      }
    }
  }
  if (best_s != nullptr)
    return best_s;

  ALL_OBJFILES(objfile) {
    if (objfile->sf == nullptr)
      continue;
    symtab *result = objfile->sf->qf->find_pc_sect_symtab(objfile, msymbol, pc, section, 1);
    if (result != nullptr)
      return result;
  }
  return nullptr;
}

symtab *find_pc_symtab(CORE_ADDR pc) { return find_pc_sect_symtab(pc, find_pc_mapped_section(pc)); }

symtab *find_pc_sect_symtab_via_partial(CORE_ADDR pc, obj_section *section) {
  minimal_symbol *msymbol = lookup_minimal_symbol_by_pc_section(pc, section);
  if (pc_is_data(msymbol))
    return nullptr;
  objfile *objfile;
  ALL_OBJFILES(objfile) {
    if (objfile->sf == nullptr)
      continue;
    symtab *result = objfile->sf->qf->find_pc_sect_symtab(objfile, msymbol, pc, section, 0);
    if (result != nullptr)
      return result;
  }
  return nullptr;
}

// ------------------------------------------------------------ addresses to lines

symtab_and_line find_pc_sect_line(CORE_ADDR pc, obj_section *section, int notcurrent) {
  symtab_and_line val;
  init_sal(&val);
  val.pspace = current_program_space;

  // The pc after a call belongs to the call's line.
  if (notcurrent)
    pc -= 1;

  // A trampoline's line is its target's.
  minimal_symbol *msymbol = lookup_minimal_symbol_by_pc(pc);
  if (msymbol != nullptr && MSYMBOL_TYPE(msymbol) == mst_solib_trampoline) {
    minimal_symbol *mfunsym = lookup_minimal_symbol_text(SYMBOL_LINKAGE_NAME(msymbol), nullptr);
    if (mfunsym != nullptr && SYMBOL_VALUE_ADDRESS(mfunsym) != SYMBOL_VALUE_ADDRESS(msymbol))
      return find_pc_line(SYMBOL_VALUE_ADDRESS(mfunsym), 0);
  }

  symtab *s = find_pc_sect_symtab(pc, section);
  if (s == nullptr) {
    if (notcurrent)
      pc++;
    val.pc = pc;
    return val;
  }

  blockvector *bv = BLOCKVECTOR(s);
  const linetable_entry *best = nullptr;
  CORE_ADDR best_end = 0;
  symtab *best_symtab = nullptr;
  const linetable_entry *alt = nullptr;

  // The files of one unit follow its primary symtab and share its blocks.
  for (; s != nullptr && BLOCKVECTOR(s) == bv; s = s->next) {
    linetable *l = LINETABLE(s);
    if (l == nullptr)
      continue;
    int len = l->nitems;
    if (len <= 0)
      continue;
    const linetable_entry *first = l->item;
    const linetable_entry *last = l->item + len;
    if (first->pc > pc && (alt == nullptr || first->pc < alt->pc))
      alt = first;

    // The last entry at or below pc: entries are sorted by pc.
    const linetable_entry *item =
        std::upper_bound(first, last, pc,
                         [](CORE_ADDR p, const linetable_entry &e) { return p < e.pc; });
    const linetable_entry *prev = item != first ? item - 1 : nullptr;

    if (prev != nullptr && prev->line != 0 && (best == nullptr || prev->pc > best->pc)) {
      best = prev;
      best_symtab = s;
      if (best_end <= best->pc)
        best_end = 0;
    }
    if (best != nullptr && item != last && item->pc > best->pc &&
        (best_end == 0 || best_end > item->pc))
      best_end = item->pc;
  }

  if (best_symtab == nullptr || best->line == 0) {
    val.pc = pc;
    val.section = section;
    return val;
  }
  val.symtab = best_symtab;
  val.line = best->line;
  val.pc = best->pc;
  if (best_end != 0 && (alt == nullptr || best_end < alt->pc))
    val.end = best_end;
  else if (alt != nullptr)
    val.end = alt->pc;
  else
    val.end = BLOCK_END(BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK));
  val.section = section;
  return val;
}

symtab_and_line find_pc_line(CORE_ADDR pc, int notcurrent) {
  obj_section *section = find_pc_overlay(pc);
  if (pc_in_unmapped_range(pc, section))
    pc = overlay_mapped_address(pc, section);
  return find_pc_sect_line(pc, section, notcurrent);
}

} // namespace kvtsym
