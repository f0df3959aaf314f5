// Partial symbol tables and their quick-lookup table.
#include "kvt/symtab/psymtab.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <unistd.h>

#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-support.h"
#include "kvt/format.h"
#include "kvt/symtab/addrmap.h"
#include "kvt/symtab/bcache.h"
#include "kvt/symtab/block.h"
#include "kvt/load/overlay.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/source/source.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/progspace.h"
#include "kvt/ui-file.h"
#include "libmerrow/filenames.h"

// ------------------------------------------------------------ the cache

static unsigned long psymbol_hash(const void *addr, int) {
  // This must agree with psymbol_compare: two symbols equal there have the same address, language,
  // domain, class and name, so they hash alike here. A field hashed here but left out of the
  // comparison would let equal symbols land in different chains and be stored twice.
  const partial_symbol *psymbol = static_cast<const partial_symbol *>(addr);
  // The byte hash (x = x * P ^ byte) of the address's four bytes, of the
  // language, domain and class as four bytes each, and of the name.  The
  // last three are below 256, so each has three zero bytes, which only
  // multiply by P: they are folded into one multiplication by P cubed.
  constexpr uint32_t P = 16777619u;
  // Unsigned arithmetic wraps modulo 2 to the 32nd, so one multiplication by P3 gives exactly what
  // three steps with a zero byte would.
  constexpr uint32_t P3 = P * P * P;
  // The low 32 bits take part, lowest byte first: 0x401234 goes in as 0x34, 0x12, 0x40 and 0x00.
  // Addresses differing higher up collide here and are told apart by psymbol_compare, which looks
  // at the whole address.
  uint32_t value = static_cast<uint32_t>(psymbol->address);
  uint32_t x = value & 0xff;
  x = (x * P) ^ ((value >> 8) & 0xff);
  x = (x * P) ^ ((value >> 16) & 0xff);
  x = (x * P) ^ (value >> 24);
  static_assert(sizeof psymbol->language == 1, "the language is one byte");
  x = ((x * P) ^ uint32_t(psymbol->language)) * P3;
  x = ((x * P) ^ uint32_t(PSYMBOL_DOMAIN(psymbol))) * P3;
  x = ((x * P) ^ uint32_t(PSYMBOL_CLASS(psymbol))) * P3;
  for (const unsigned char *k = reinterpret_cast<const unsigned char *>(psymbol->name); *k != 0; k++)
    x = (x * P) ^ *k;
  return x;
}

// Nonzero means equal, unlike strcmp. Comparing name pointers is enough only while the symbols
// come through symbol_set_names, as in add_psymbol_to_list; a candidate whose name points at a
// private copy of the same text would hash alike yet never match.
static int psymbol_compare(const void *addr1, const void *addr2, int) {
  const partial_symbol *sym1 = static_cast<const partial_symbol *>(addr1);
  const partial_symbol *sym2 = static_cast<const partial_symbol *>(addr2);
  // Names were made one string each by the name hash.
  return sym1->address == sym2->address && sym1->language == sym2->language &&
         PSYMBOL_DOMAIN(sym1) == PSYMBOL_DOMAIN(sym2) &&
         PSYMBOL_CLASS(sym1) == PSYMBOL_CLASS(sym2) && sym1->name == sym2->name;
}

// The cache must be created here, with this hash and comparison. With a plain byte comparison,
// fields that psymbol_compare ignores, such as the section, would also decide whether two symbols
// are one.
struct bcache *psymbol_bcache_init(void) {
  return bcache_xmalloc(psymbol_hash, psymbol_compare);
}
void psymbol_bcache_free(struct bcache *cache) { bcache_xfree(cache); }
struct bcache *psymbol_bcache_get_bcache(struct bcache *cache) { return cache; }

// ------------------------------------------------------------ building

void init_psymbol_list(objfile *objfile, int total_symbols) {
  // The old arrays go first, so psymtabs whose slices lie in them must not be used afterwards. The
  // lists must be null or come from xmalloc, as the zero-filled record and the code below ensure.
  xfree(objfile->global_psymbols.list);
  xfree(objfile->static_psymbols.list);
  // A tenth of the symbol count is a first guess for each list, not a limit: 25 symbols give 2
  // slots, and 9 give none. An empty list stays null until the first append, when
  // extend_psymbol_list allocates it.
  objfile->global_psymbols.size = total_symbols / 10;
  objfile->static_psymbols.size = total_symbols / 10;
  if (objfile->global_psymbols.size > 0) {
    objfile->global_psymbols.next = objfile->global_psymbols.list = static_cast<partial_symbol **>(
        xmalloc(objfile->global_psymbols.size * sizeof(partial_symbol *)));
  } else {
    objfile->global_psymbols.next = objfile->global_psymbols.list = nullptr;
  }
  if (objfile->static_psymbols.size > 0) {
    objfile->static_psymbols.next = objfile->static_psymbols.list = static_cast<partial_symbol **>(
        xmalloc(objfile->static_psymbols.size * sizeof(partial_symbol *)));
  } else {
    objfile->static_psymbols.next = objfile->static_psymbols.list = nullptr;
  }
}

// Called when the list is full, that is when next equals list plus size. Capacity goes 0, 255,
// 510, 1020 and so on. The array may move, so pointers to its slots do not survive an append,
// while offsets from its start do.
static void extend_psymbol_list(psymbol_allocation_list *listp) {
  int new_size;
  if (listp->size == 0) {
    new_size = 255;
    listp->list = static_cast<partial_symbol **>(xmalloc(new_size * sizeof(partial_symbol *)));
  } else {
    new_size = listp->size * 2;
    listp->list = static_cast<partial_symbol **>(
        xrealloc(listp->list, new_size * sizeof(partial_symbol *)));
  }
  // The next free slot survives the move.
  listp->next = listp->list + listp->size;
  // The size is raised last because the line above still needs the old one: after growing from 255
  // to 510, next must be slot 255.
  listp->size = new_size;
}

// The new table goes to the head of the objfile's list, so walks over that list meet the newest
// unit first. The table and its file name come from the pool, so neither is freed on its own.
partial_symtab *allocate_psymtab(const char *filename, objfile *objfile) {
  partial_symtab *psymtab;
  if (objfile->free_psymtabs != nullptr) {
    psymtab = objfile->free_psymtabs;
    // The link to the rest of the free list is read before the memset below wipes it.
    objfile->free_psymtabs = psymtab->next;
  } else {
    psymtab = static_cast<partial_symtab *>(objfile_pool_alloc(objfile, sizeof(partial_symtab)));
  }
  // Neither a recycled table nor fresh pool space can be taken as zero. Clearing makes readin,
  // symtab and fullname start out empty, which psymtab_to_symtab and the cached path rely on.
  memset(psymtab, 0, sizeof(partial_symtab));
  size_t n = strlen(filename) + 1;
  // The copy lets the caller's string go away as soon as this returns.
  char *copy = static_cast<char *>(objfile_pool_alloc(objfile, n));
  memcpy(copy, filename, n);
  psymtab->filename = copy;
  psymtab->objfile = objfile;
  psymtab->next = objfile->psymtabs;
  objfile->psymtabs = psymtab;
  return psymtab;
}

// The two symbol pointers are the slots where this unit's names will begin, normally the lists'
// current next. The symbol counts stay zero here, so the reader has to fill them in before lookups
// can find anything.
partial_symtab *start_psymtab_common(objfile *objfile, CORE_ADDR *section_offsets,
                                     const char *filename, CORE_ADDR textlow,
                                     partial_symbol **global_syms,
                                     partial_symbol **static_syms) {
  partial_symtab *psymtab = allocate_psymtab(filename, objfile);
  psymtab->section_offsets = section_offsets;
  psymtab->textlow = textlow;
  // The range starts empty: with texthigh equal to textlow, no pc passes the test pc >= textlow
  // and pc < texthigh until the reader raises the upper end.
  psymtab->texthigh = textlow;
  // Offsets are kept in place of pointers because the lists can move while they grow. A unit
  // starting at list + 40 stores 40, and psymtab_globals adds that to whatever the list's address
  // is later.
  psymtab->globals_offset = static_cast<int>(global_syms - objfile->global_psymbols.list);
  psymtab->statics_offset = static_cast<int>(static_syms - objfile->static_psymbols.list);
  return psymtab;
}

// Returns the objfile's shared copy, not the local one built here. The name goes through
// symbol_set_names before the cache lookup, since psymbol_compare tells names apart by pointer.
const partial_symbol *add_psymbol_to_list(const char *name, int namelength, int copy_name,
                                          domain_enum domain, enum address_class aclass,
                                          psymbol_allocation_list *list, long val,
                                          CORE_ADDR coreaddr, enum language language,
                                          objfile *objfile) {
  partial_symbol psymbol;
  // Clearing the whole structure, padding included, keeps stray stack bytes out of the copy that
  // the cache stores.
  memset(&psymbol, 0, sizeof psymbol);
  // A nonzero val takes precedence and coreaddr is then ignored; a constant of zero therefore goes
  // through the address branch.
  if (val != 0)
    psymbol.ivalue = val;
  else
    psymbol.address = coreaddr;
  psymbol.section = 0;
  psymbol.obj_sect = nullptr;
  symbol_set_language(&psymbol, language);
  PSYMBOL_DOMAIN(&psymbol) = domain;
  PSYMBOL_CLASS(&psymbol) = aclass;
  symbol_set_names(&psymbol, name, namelength, copy_name, objfile);

  int added;
  // The cache either finds an equal symbol, leaving added at 0, or stores this one and sets it.
  // The count n_psyms below grows with list entries, so a global that is dropped as already listed
  // does not raise it.
  const partial_symbol *psym = static_cast<const partial_symbol *>(
      bcache_full(&psymbol, sizeof psymbol, objfile->psymbol_cache, &added));

  // A global name stored already is listed already.
  if (!added && list == &objfile->global_psymbols)
    return psym;

  // Growth happens just before the store, so next may point one past the end between calls. The
  // size test covers the list that is still null.
  if (list->size == 0 || list->next >= list->list + list->size)
    extend_psymbol_list(list);
  *list->next++ = const_cast<partial_symbol *>(psym);
  // The macro pastes its argument after the stats member, so this raises n_psyms by one.
  OBJSTAT(objfile, n_psyms++);
  return psym;
}

// Sorts this unit's slice of the global list, which the binary searches in lookup_partial_symbol
// and match_partial_symbol depend on. It has to run after the unit's last global was added and
// n_global_syms was set. The static slice is left in reading order, because it is searched
// linearly.
void sort_pst_symbols(partial_symtab *pst) {
  partial_symbol **begin = pst->objfile->global_psymbols.list + pst->globals_offset;
  // Each search name is worked out once, not at every comparison, and so
  // is whether it is plain: of printable bytes other than blanks and "(".
  // Two plain names compare under strcmp_iw_ordered as under strcmp.
  struct named {
    const char *name;
    partial_symbol *psym;
    bool plain;
  };
  // The subtraction is unsigned, so one comparison tests both ends: 0x21 to 0x7e become 0 to 0x5d
  // and pass, while a blank, 0x20, wraps to a huge value and fails, as does 0x7f at 0x5e. An empty
  // name counts as plain.
  auto is_plain = [](const char *p) {
    for (; *p != '\0'; p++)
      if (static_cast<unsigned char>(*p) - 0x21u >= 0x5eu || *p == '(')
        return false;
    return true;
  };
  // A negative count is taken as zero, since it would otherwise turn into an enormous vector size.
  std::vector<named> v(size_t(std::max(pst->n_global_syms, 0)));
  for (size_t i = 0; i < v.size(); i++) {
    const char *name = symbol_search_name(begin[i]);
    v[i] = {name, begin[i], is_plain(name)};
  }
  auto before = [](const named &a, const named &b) {
    if (a.plain && b.plain)
      return strcmp(a.name, b.name) < 0;
    return strcmp_iw_ordered(a.name, b.name) < 0;
  };
  // Units often define their names in order already.
  if (std::is_sorted(v.begin(), v.end(), before))
    return;
  // Stability keeps names that compare equal in the order they were read, and so fixes which of
  // several namesakes a lookup returns first.
  std::stable_sort(v.begin(), v.end(), before);
  for (size_t i = 0; i < v.size(); i++)
    begin[i] = v[i].psym;
}

// Prints text such as " and foo.c..." as part of a message already begun, with places where the
// line may wrap. The flush makes it appear before the reading that follows.
void announce_psymtab_dependency(const partial_symtab *dep) {
  if (!info_verbose)
    return;
  fputs_filtered(" ", kvt_stdout);
  wrap_here("");
  fputs_filtered("and ", kvt_stdout);
  wrap_here("");
  printf_filtered("%s...", dep->filename);
  wrap_here("");
  kvt_flush(kvt_stdout);
}

// The walk has no test for the end of the list, so pst must still be on its objfile's list;
// discarding a table twice breaks that. The table moves to free_psymtabs for allocate_psymtab to
// reuse, and its next field changes meaning with it.
void discard_psymtab(partial_symtab *pst) {
  partial_symtab **prev_pst = &pst->objfile->psymtabs;
  while (*prev_pst != pst)
    prev_pst = &(*prev_pst)->next;
  *prev_pst = pst->next;
  pst->next = pst->objfile->free_psymtabs;
  pst->objfile->free_psymtabs = pst;
}

// ------------------------------------------------------------ using

symtab *psymtab_to_symtab(partial_symtab *pst) {
  // Repeated calls are cheap: a unit is read at most until its reader marks it readin. A unit that
  // was read but gave no symtab returns null, so callers have to be ready for that.
  if (pst->symtab != nullptr)
    return pst->symtab;
  if (!pst->readin) {
    // The cleanup ends the reading state that this call begins, so the reader has to run between
    // the two.
    cleanup *back_to = increment_reading_symtab();
    pst->read_symtab(pst);
    do_cleanups(back_to);
  }
  return pst->symtab;
}

// Worked out at each use from the list's present address, so it stays right after the list has
// moved. The slice's length is n_global_syms; it has no end marker.
static partial_symbol **psymtab_globals(partial_symtab *pst) {
  return pst->objfile->global_psymbols.list + pst->globals_offset;
}
static partial_symbol **psymtab_statics(partial_symtab *pst) {
  return pst->objfile->static_psymbols.list + pst->statics_offset;
}

// Finds a name in one unit without expanding it. The global slice must have been sorted by
// sort_pst_symbols; the static one need not be. Null means no entry has both the name and a
// matching domain.
partial_symbol *lookup_partial_symbol(partial_symtab *pst, const char *name, int global,
                                      domain_enum domain) {
  int length = global ? pst->n_global_syms : pst->n_static_syms;
  if (length == 0)
    return nullptr;
  partial_symbol **start = global ? psymtab_globals(pst) : psymtab_statics(pst);
  int do_linear_search = 1;

  if (global) {
    do_linear_search = 0;
    partial_symbol **bottom = start;
    partial_symbol **top = start + length - 1;
    partial_symbol **real_top = top;
    while (top > bottom) {
      // Rounding down keeps center below top, so either branch shrinks the range. The search ends
      // on the first entry not less than name: for a, f, f, g and name f, center 1 moves top to 1,
      // then center 0 moves bottom to 1, the first f.
      partial_symbol **center = bottom + (top - bottom) / 2;
      if (!(center < top))
        internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
      // Meeting a Java symbol on the way makes the linear pass below run as well if the binary
      // search finds nothing.
      if (!do_linear_search && (*center)->language == language_java)
        do_linear_search = 1;
      if (strcmp_iw_ordered(symbol_search_name(*center), name) < 0)
        bottom = center + 1;
      else
        top = center;
    }
    if (!(top == bottom))
      internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
    // If all entries sort before name, top rests on the last one and the comparison here rejects
    // it. Otherwise the run of equal names is walked, since the first namesake may be in another
    // domain.
    while (top <= real_top && strcmp_iw(symbol_search_name(*top), name) == 0) {
      if (symbol_matches_domain(static_cast<enum language>((*top)->language),
                                static_cast<domain_enum>(PSYMBOL_DOMAIN(*top)), domain))
        return *top;
      top++;
    }
  }

  if (do_linear_search) {
    for (partial_symbol **psym = start; psym < start + length; psym++)
      if (symbol_matches_domain(static_cast<enum language>((*psym)->language),
                                static_cast<domain_enum>(PSYMBOL_DOMAIN(*psym)), domain) &&
          strcmp_iw(symbol_search_name(*psym), name) == 0)
        return *psym;
  }
  return nullptr;
}

// Fills in the section for symbols whose value is an address in the program. Other classes are
// left alone, since their value says nothing about a section, and a symbol that already has one is
// not looked up again.
void fixup_psymbol_section(partial_symbol *psym, objfile *objfile) {
  if (psym == nullptr || psym->obj_sect != nullptr)
    return;
  kvt_assert(objfile);
  CORE_ADDR addr;
  switch (PSYMBOL_CLASS(psym)) {
  case LOC_STATIC:
  case LOC_LABEL:
  case LOC_BLOCK:
    addr = psym->address;
    break;
  default:
    return;
  }
  fixup_section(psym, addr, objfile);
}

// Finds the function with the highest address not above pc, or null. A null section turns the
// section check off. The comparison is strict, so of two functions at one address the first seen
// wins, and globals are seen before statics.
partial_symbol *find_pc_sect_psymbol(partial_symtab *psymtab, CORE_ADDR pc,
                                     obj_section *section) {
  kvt_assert(psymtab != nullptr);
  partial_symbol *best = nullptr;
  // Starting one below textlow lets a function at textlow itself win: with textlow 0x1000 the bar
  // is 0xfff, and for pc 0x1050 functions at 0x1000 and 0x1040 win in turn. At textlow 0 the
  // subtraction would wrap, so the test below admits address 0 separately.
  CORE_ADDR best_pc = psymtab->textlow != 0 ? psymtab->textlow - 1 : 0;
  auto consider = [&](partial_symbol **start, int count) {
    for (partial_symbol **pp = start; pp < start + count; pp++) {
      partial_symbol *p = *pp;
      if (PSYMBOL_DOMAIN(p) == VAR_DOMAIN && PSYMBOL_CLASS(p) == LOC_BLOCK &&
          pc >= p->address &&
          (p->address > best_pc || (psymtab->textlow == 0 && best_pc == 0 && p->address == 0))) {
        if (section != nullptr) {
          fixup_psymbol_section(p, psymtab->objfile);
          if (!matching_obj_sections(p->obj_sect, section))
            continue;
        }
        // The bar rises only after the section check, so a function in the wrong section cannot
        // hide a lower one in the right section.
        best_pc = p->address;
        best = p;
      }
    }
  };
  consider(psymtab_globals(psymtab), psymtab->n_global_syms);
  consider(psymtab_statics(psymtab), psymtab->n_static_syms);
  return best;
}

const char *psymtab_to_fullname(partial_symtab *ps) {
  if (ps == nullptr)
    return nullptr;
  // Looked up anew each time: the source path may have changed.
  int fd = find_and_open_source(ps->filename, ps->dirname, &ps->fullname);
  if (fd < 0)
    return nullptr;
  close(fd);
  return ps->fullname;
}

// Visits the globals and then the statics of the units not yet expanded. An expanded unit is
// skipped, so a caller wanting all names must get the rest from the full symbol tables.
void map_partial_symbols(objfile *objfile, void (*fun)(const partial_symbol *, void *),
                         void *data) {
  partial_symtab *ps;
  ALL_OBJFILE_PSYMTABS(objfile, ps) {
    if (ps->readin)
      continue;
    for (partial_symbol **psym = psymtab_globals(ps);
         psym < psymtab_globals(ps) + ps->n_global_syms; psym++) {
      QUIT;
      fun(*psym, data);
    }
    for (partial_symbol **psym = psymtab_statics(ps);
         psym < psymtab_statics(ps) + ps->n_static_syms; psym++) {
      QUIT;
      fun(*psym, data);
    }
  }
}

void map_partial_symbol_names(symbol_name_ftype fun, void *data) {
  objfile *objfile;
  ALL_OBJFILES(objfile) {
    // An objfile without a reader has no quick table to call.
    if (objfile->sf != nullptr)
      objfile->sf->qf->map_symbol_names(objfile, fun, data);
  }
}

void map_partial_symbol_filenames(symbol_filename_ftype fun, void *data) {
  objfile *objfile;
  ALL_OBJFILES(objfile) {
    if (objfile->sf != nullptr)
      objfile->sf->qf->map_symbol_filenames(objfile, fun, data);
  }
}

// ------------------------------------------------------------ the quick table

namespace {

int objfile_has_psyms(objfile *objfile) { return objfile->psymtabs != nullptr; }

// The last match in list order wins, and new tables go in at the head, so this picks the earliest
// one made: after a.c and then b.c, the list is b.c, a.c and the result is a.c. Headers and the
// namespace table are passed over.
symtab *find_last_source_symtab_from_partial(objfile *ofp) {
  partial_symtab *cs_pst = nullptr;
  partial_symtab *ps;
  ALL_OBJFILE_PSYMTABS(ofp, ps) {
    const char *name = ps->filename;
    size_t len = strlen(name);
    if (!(len > 2 && (strcmp(&name[len - 2], ".h") == 0 ||
                      strcmp(name, "<<C++-namespaces>>") == 0)))
      cs_pst = ps;
  }
  if (cs_pst == nullptr)
    return nullptr;
  // The caller is expected to come here when the objfile has no full symtabs, so a unit already
  // read means the two views disagree.
  if (cs_pst->readin)
    internal_error(__FILE__, __LINE__, _("select_source_symtab: readin pst found and no symtabs."));
  return psymtab_to_symtab(cs_pst);
}

void forget_cached_source_info_partial(objfile *objfile) {
  partial_symtab *pst;
  ALL_OBJFILE_PSYMTABS(objfile, pst) {
    xfree(pst->fullname);
    pst->fullname = nullptr;
  }
}

// Returns 1 when a unit matched, and then *result is what expansion gave, which can be null. On 0,
// *result is untouched. The caller must have searched the full symtabs first, since a match on a
// unit already read is reported as an error.
int lookup_symtab_via_partial_symtab(objfile *objfile, const char *name, const char *full_path,
                                     const char *real_path, symtab **result) {
  partial_symtab *pst;
  partial_symtab *found = nullptr;
  ALL_OBJFILE_PSYMTABS(objfile, pst) {
    if (filename_cmp(name, pst->filename) == 0) {
      found = pst;
      break;
    }
    if (full_path != nullptr) {
      psymtab_to_fullname(pst);
      if (pst->fullname != nullptr && filename_cmp(full_path, pst->fullname) == 0) {
        found = pst;
        break;
      }
    }
    if (real_path != nullptr) {
      psymtab_to_fullname(pst);
      if (pst->fullname != nullptr) {
        char *rp = kvt_realpath(pst->fullname);
        int same = filename_cmp(real_path, rp) == 0;
        xfree(rp);
        if (same) {
          found = pst;
          break;
        }
      }
    }
  }
  // Base names are tried after all fuller matches have failed, and just for a name without a
  // directory: foo.c can find src/foo.c, but lib/foo.c cannot.
  if (found == nullptr && lbasename(name) == name) {
    ALL_OBJFILE_PSYMTABS(objfile, pst)
    if (filename_cmp(lbasename(pst->filename), name) == 0) {
      found = pst;
      break;
    }
  }
  if (found == nullptr)
    return 0;
  if (found->readin)
    error(_("Internal: readin %s pst for `%s' found when no symtab found."), found->filename,
          name);
  *result = psymtab_to_symtab(found);
  return 1;
}

// A unit expanded along the way stays expanded even if it turns out to lack the wanted overload;
// the search then goes on to the next one. Without a parameter list, the first unit with the name
// settles the answer.
symtab *lookup_symbol_aux_psymtabs(objfile *objfile, int block_index, const char *name,
                                   domain_enum domain) {
  partial_symtab *ps;
  const int psymtab_index = (block_index == GLOBAL_BLOCK ? 1 : 0);
  // Partial symbols carry no parameter lists: "f(int)" is found as "f",
  // and the expanded symbols then tell the overloads apart.
  // An overload that the unit does not have is not found there.
  char *bare = strchr(name, '(') != nullptr ? cp_remove_params(name) : nullptr;
  symtab *result = nullptr;
  ALL_OBJFILE_PSYMTABS(objfile, ps) {
    if (ps->readin ||
        lookup_partial_symbol(ps, bare != nullptr ? bare : name, psymtab_index, domain) == nullptr)
      continue;
    symtab *s = psymtab_to_symtab(ps);
    // Both blocks are checked whatever block_index says, so a unit is passed over when neither
    // holds the full name.
    if (bare != nullptr && s != nullptr &&
        lookup_block_symbol(BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), GLOBAL_BLOCK), name, domain) ==
            nullptr &&
        lookup_block_symbol(BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), STATIC_BLOCK), name, domain) ==
            nullptr)
      continue;
    result = s;
    break;
  }
  xfree(bare);
  return result;
}

void pre_expand_symtabs_matching_psymtabs(objfile *, int, const char *, domain_enum) {}

void print_psymtab_stats_for_objfile(objfile *objfile) {
  int i = 0;
  partial_symtab *ps;
  ALL_OBJFILE_PSYMTABS(objfile, ps) {
    if (!ps->readin)
      i++;
  }
  printf_filtered(_("  Number of psym tables (not yet expanded): %d\n"), i);
}

void dump_psymtabs_for_objfile(objfile *objfile) {
  if (objfile->psymtabs == nullptr)
    return;
  printf_filtered("Psymtabs:\n");
  for (partial_symtab *psymtab = objfile->psymtabs; psymtab != nullptr; psymtab = psymtab->next) {
    printf_filtered("%s at ", psymtab->filename);
    fputs_filtered(host_address_to_string(psymtab), kvt_stdout);
    printf_filtered(", ");
    if (psymtab->objfile != objfile)
      printf_filtered("NOT ON CHAIN!  ");
    wrap_here("  ");
  }
  printf_filtered("\n\n");
}

// Here delta holds the change for each section, not the new offset: a text delta of 0x1000 takes
// textlow 0x400 to 0x1400. The text section's index must be known, as -1 would read before the
// array.
void relocate_psymtabs(objfile *objfile, CORE_ADDR *, CORE_ADDR *delta) {
  if (objfile->sect_index_text == -1)
    internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
  partial_symtab *p;
  ALL_OBJFILE_PSYMTABS(objfile, p) {
    p->textlow += delta[objfile->sect_index_text];
    p->texthigh += delta[objfile->sect_index_text];
  }
  for (psymbol_allocation_list *list : {&objfile->global_psymbols, &objfile->static_psymbols})
    for (partial_symbol **psym = list->list; psym < list->next; psym++) {
      // The section is looked up from the address as it stands before the move, and its index then
      // picks the delta, so this has to precede the addition.
      fixup_psymbol_section(*psym, objfile);
      if ((*psym)->section >= 0)
        (*psym)->address += delta[(*psym)->section];
    }
}

// Expands all units that define the name, global or static, and does not stop at the first. Static
// functions of one name may well live in several units.
void read_symtabs_for_function(objfile *objfile, const char *func_name) {
  partial_symtab *ps;
  ALL_OBJFILE_PSYMTABS(objfile, ps) {
    if (ps->readin)
      continue;
    if (lookup_partial_symbol(ps, func_name, 1, VAR_DOMAIN) != nullptr ||
        lookup_partial_symbol(ps, func_name, 0, VAR_DOMAIN) != nullptr)
      psymtab_to_symtab(ps);
  }
}

void expand_partial_symbol_tables(objfile *objfile) {
  partial_symtab *psymtab;
  ALL_OBJFILE_PSYMTABS(objfile, psymtab) { psymtab_to_symtab(psymtab); }
}

// The comparison is an exact strcmp against the recorded name, and the walk goes on after a hit,
// because several units may carry one file name.
void read_psymtabs_with_filename(objfile *objfile, const char *filename) {
  partial_symtab *p;
  ALL_OBJFILE_PSYMTABS(objfile, p) {
    if (strcmp(filename, p->filename) == 0)
      psymtab_to_symtab(p);
  }
}

// Looks at global names alone and expands nothing. The returned string belongs to the psymtab's
// objfile and lasts no longer than its pool.
const char *find_symbol_file_from_partial(objfile *objfile, const char *name) {
  partial_symtab *pst;
  ALL_OBJFILE_PSYMTABS(objfile, pst) {
    if (lookup_partial_symbol(pst, name, 1, VAR_DOMAIN) != nullptr)
      return pst->filename;
  }
  return nullptr;
}

// lookup_partial_symbol with the caller's comparisons.
int match_partial_symbol(partial_symtab *pst, int global, const char *name, domain_enum domain,
                         symbol_compare_ftype match, symbol_compare_ftype ordered_compare) {
  int length = global ? pst->n_global_syms : pst->n_static_syms;
  if (length == 0)
    return 0;
  partial_symbol **start = global ? psymtab_globals(pst) : psymtab_statics(pst);
  // Binary search needs an ordered_compare that agrees with the order sort_pst_symbols left; a
  // null one selects the linear pass even for globals. The names that match accepts must also be
  // adjacent in that order, since the scan stops at the first refusal.
  if (global && ordered_compare != nullptr) {
    partial_symbol **top = start + length - 1;
    partial_symbol **bottom = start;
    partial_symbol **real_top = top;
    while (top > bottom) {
      partial_symbol **center = bottom + (top - bottom) / 2;
      kvt_assert(center < top);
      if (ordered_compare(symbol_search_name(*center), name) < 0)
        bottom = center + 1;
      else
        top = center;
    }
    kvt_assert(top == bottom);
    while (top <= real_top && match(symbol_search_name(*top), name) == 0) {
      if (symbol_matches_domain(static_cast<enum language>((*top)->language),
                                static_cast<domain_enum>(PSYMBOL_DOMAIN(*top)), domain))
        return 1;
      top++;
    }
  } else {
    for (partial_symbol **psym = start; psym < start + length; psym++)
      if (symbol_matches_domain(static_cast<enum language>((*psym)->language),
                                static_cast<domain_enum>(PSYMBOL_DOMAIN(*psym)), domain) &&
          match(symbol_search_name(*psym), name) == 0)
        return 1;
  }
  return 0;
}

void map_matching_symbols_psymtab(const char *name, domain_enum domain, objfile *objfile,
                                  int global, map_symbol_callback callback, void *data,
                                  symbol_compare_ftype match,
                                  symbol_compare_ftype ordered_compare) {
  const int block_kind = global ? GLOBAL_BLOCK : STATIC_BLOCK;
  partial_symtab *ps;
  ALL_OBJFILE_PSYMTABS(objfile, ps) {
    QUIT;
    // Unlike the other walks, this one includes units already read, because it reports full
    // symbols. For the rest, the partial names decide whether expansion is worthwhile.
    if (ps->readin || match_partial_symbol(ps, global, name, domain, match, ordered_compare)) {
      symtab *s = psymtab_to_symtab(ps);
      if (s == nullptr || !s->primary)
        continue;
      block *blk = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), block_kind);
      dict_iterator iter;
      for (symbol *sym = dict_iter_match_first(BLOCK_DICT(blk), name, match, &iter);
           sym != nullptr; sym = dict_iter_match_next(name, match, &iter)) {
        if (symbol_matches_domain(static_cast<enum language>(SYMBOL_LANGUAGE(sym)),
                                  static_cast<domain_enum>(SYMBOL_DOMAIN(sym)), domain) &&
            callback(blk, sym, data))
          return;
      }
      // A null symbol tells the callback that this block is finished, and it is sent even when no
      // symbol matched. A nonzero return, here or for a symbol, ends the whole walk.
      if (callback(blk, nullptr, data))
        return;
    }
  }
}

// Variables are whatever is neither a type nor a function, so LOC_STATIC passes for
// VARIABLES_DOMAIN while LOC_BLOCK passes for FUNCTIONS_DOMAIN alone. Any other kind accepts
// nothing.
int kind_accepts(domain_enum kind, int aclass) {
  return (kind == VARIABLES_DOMAIN && aclass != LOC_TYPEDEF && aclass != LOC_BLOCK) ||
         (kind == FUNCTIONS_DOMAIN && aclass == LOC_BLOCK) ||
         (kind == TYPES_DOMAIN && aclass == LOC_TYPEDEF);
}

// A null file_matcher lets all files through, but name_matcher must be given. One match is enough
// to expand a unit, after which its remaining names are not tested.
void expand_symtabs_matching_via_partial(objfile *objfile, expand_file_matcher file_matcher,
                                         expand_name_matcher name_matcher, domain_enum kind,
                                         void *data) {
  partial_symtab *ps;
  ALL_OBJFILE_PSYMTABS(objfile, ps) {
    if (ps->readin)
      continue;
    if (file_matcher != nullptr && !file_matcher(ps->filename, data))
      continue;
    partial_symbol **gbound = psymtab_globals(ps) + ps->n_global_syms;
    partial_symbol **sbound = psymtab_statics(ps) + ps->n_static_syms;
    partial_symbol **bound = gbound;
    partial_symbol **psym = psymtab_globals(ps);
    int keep_going = 1;
    // One cursor serves both slices: with 2 globals and 3 statics it reaches gbound after two
    // steps, jumps to the statics, and stops at sbound after three more. Empty slices fall through
    // the same test without being read.
    while (keep_going) {
      if (psym >= bound) {
        if (bound == gbound && ps->n_static_syms != 0) {
          psym = psymtab_statics(ps);
          bound = sbound;
        } else
          keep_going = 0;
        continue;
      }
      QUIT;
      if (name_matcher(symbol_natural_name(*psym), data) &&
          kind_accepts(kind, PSYMBOL_CLASS(*psym))) {
        psymtab_to_symtab(ps);
        keep_going = 0;
      }
      psym++;
    }
  }
}

symtab *find_pc_sect_symtab_from_partial(objfile *objfile, minimal_symbol *msymbol,
                                         CORE_ADDR pc, obj_section *section, int warn_if_readin);

void map_symbol_names_psymtab(objfile *objfile, symbol_name_ftype fun, void *data) {
  struct names {
    symbol_name_ftype fun;
    void *data;
  } n{fun, data};
  // The lambda captures nothing, so it can pass as a plain function pointer; the real callback and
  // its data travel in n, which lives on this stack frame until the walk is over.
  map_partial_symbols(
      objfile,
      [](const partial_symbol *psym, void *d) {
        auto *n = static_cast<names *>(d);
        n->fun(symbol_natural_name(psym), n->data);
      },
      &n);
}

void map_symbol_filenames_psymtab(objfile *objfile, symbol_filename_ftype fun, void *data) {
  partial_symtab *ps;
  ALL_OBJFILE_PSYMTABS(objfile, ps) {
    if (ps->readin)
      continue;
    // This tries to open the source file of each unit it visits, and fun receives null as the full
    // name when that fails.
    const char *fullname = psymtab_to_fullname(ps);
    fun(ps->filename, fullname, data);
  }
}

// Of the units whose range holds pc, the one whose function at or below pc
// comes closest (the reordered and overlay cases).
partial_symtab *find_pc_sect_psymtab_closer(CORE_ADDR pc, obj_section *section,
                                            partial_symtab *pst, minimal_symbol *msymbol) {
  partial_symtab *best_pst = pst;
  CORE_ADDR best_addr = pst->textlow;
  partial_symbol *p = find_pc_sect_psymbol(pst, pc, section);
  // A function starting exactly at the minimal symbol's address settles the question at once, here
  // and for the later units. Hence msymbol must not be null.
  if (p != nullptr && p->address == SYMBOL_VALUE_ADDRESS(msymbol))
    return pst;
  if (p != nullptr)
    best_addr = p->address;
  // The caller passes the first unit whose range holds pc, so the search can start after it. If it
  // offers a function at 0x1000 and a later unit one at 0x1040, pc 0x1050 goes to the later; a tie
  // keeps the earlier.
  for (partial_symtab *tpst = pst->next; tpst != nullptr; tpst = tpst->next) {
    if (pc >= tpst->textlow && pc < tpst->texthigh) {
      CORE_ADDR this_addr;
      p = find_pc_sect_psymbol(tpst, pc, section);
      if (p != nullptr && p->address == SYMBOL_VALUE_ADDRESS(msymbol))
        return tpst;
      this_addr = p != nullptr ? p->address : tpst->textlow;
      if (this_addr > best_addr) {
        best_addr = this_addr;
        best_pst = tpst;
      }
    }
  }
  return best_pst;
}

partial_symtab *find_pc_sect_psymtab(objfile *objfile, CORE_ADDR pc, obj_section *section,
                                     minimal_symbol *msymbol) {
  if (objfile->psymtabs_addrmap != nullptr) {
    partial_symtab *pst =
        static_cast<partial_symtab *>(addrmap_find(objfile->psymtabs_addrmap, pc));
    if (pst != nullptr) {
      // The map's answer stands unless overlays are in use, when one address can belong to several
      // sections. Then it must also have a function at the minimal symbol's address, or the list
      // walk below decides.
      if (!(overlay_debugging != ovly_off && msymbol != nullptr && section != nullptr)) {
        return pst;
      }
      partial_symbol *p = find_pc_sect_psymbol(pst, pc, section);
      if (p != nullptr && p->address == SYMBOL_VALUE_ADDRESS(msymbol))
        return pst;
    }
  }
  partial_symtab *pst;
  ALL_OBJFILE_PSYMTABS(objfile, pst) {
    if (pc >= pst->textlow && pc < pst->texthigh) {
      if (((objfile->flags & OBJF_REORDERED) || section != nullptr) && msymbol != nullptr)
        return find_pc_sect_psymtab_closer(pc, section, pst, msymbol);
      return pst;
    }
  }
  return nullptr;
}

symtab *find_pc_sect_symtab_from_partial(objfile *objfile, minimal_symbol *msymbol,
                                         CORE_ADDR pc, obj_section *section,
                                         int warn_if_readin) {
  partial_symtab *ps = find_pc_sect_psymtab(objfile, pc, section, msymbol);
  if (ps == nullptr)
    return nullptr;
  // The caller should have found an expanded unit through its symtab already, so this signals that
  // the two disagree. The unit's symtab is still returned.
  if (warn_if_readin && ps->readin)
    warning(_("(Internal error: pc %s in read in psymtab, but not in symtab.)\n"),
            paddress(kvtarch_addr_bit(get_objfile_arch(objfile)), pc));
  return psymtab_to_symtab(ps);
}

} // namespace

// The entries are matched to the table's members by position. Several share a signature, such as
// the statistics and dump functions, so swapping two of those would compile and call the wrong
// one.
const quick_symbol_functions psym_functions = {
    objfile_has_psyms,
    find_last_source_symtab_from_partial,
    forget_cached_source_info_partial,
    lookup_symtab_via_partial_symtab,
    lookup_symbol_aux_psymtabs,
    pre_expand_symtabs_matching_psymtabs,
    print_psymtab_stats_for_objfile,
    dump_psymtabs_for_objfile,
    relocate_psymtabs,
    read_symtabs_for_function,
    expand_partial_symbol_tables,
    read_psymtabs_with_filename,
    find_symbol_file_from_partial,
    map_matching_symbols_psymtab,
    expand_symtabs_matching_via_partial,
    find_pc_sect_symtab_from_partial,
    map_symbol_names_psymtab,
    map_symbol_filenames_psymtab,
};
