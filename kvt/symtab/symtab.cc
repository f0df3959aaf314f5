// Symbol names, sections of symbols, and the mapping from code addresses
// to symtabs and source lines.
#include "kvt/symtab/symtab.h"

#include <algorithm>
#include <vector>
#include <cstddef>
#include <cstring>

#include <unistd.h>

#include "kvt/ada/ada-lang.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/load/solib.h"
#include "kvt/source/source.h"
#include "kvt/symtab/block.h"
#include "kvt/load/overlay.h"
#include "kvt/cp/cp-namespace.h"
#include "kvt/lang/d-lang.h"
#include "kvt/lang/objc-lang.h"
#include "kvt/lang/p-lang.h"
#include "kvt/cp/cp-support.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/progspace.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/demangle.h"
#include "libmerrow/filenames.h"
#include "oxl/oxl.h"

// ------------------------------------------------------------ names

namespace {

// One stored linkage name: the pointer to it, then its demangled form (a
// lone NUL when it has none), then possibly the name's own copy.
struct demangled_name_entry {
  // Points either at the caller's own string, when that lives as long as the object file, or at
  // the copy behind the demangled form. For Java it includes the table's prefix, which
  // symbol_set_names skips again.
  const char *mangled;
  // The first byte of a longer string: symbol_set_names allocates the entry from offsetof plus the
  // real length, so sizeof says nothing about an entry's size.
  char demangled[1];
};

// The hash of the names table: a word at a time, the length folded in, the
// bits mixed at the end so that names alike in their first bytes spread.
uint64_t name_hash(const char *name, size_t len) {
  constexpr uint64_t mul = 0x9e3779b97f4a7c15ull;
  // The copy through memcpy lets the four bytes start at any address, which a plain read of a
  // uint32_t would not allow.
  auto load32 = [](const char *p) {
    uint32_t w;
    memcpy(&w, p, 4);
    return uint64_t(w);
  };
  // The length starts the hash, so strings whose words and tail bits happen to agree still differ
  // when their lengths do.
  uint64_t h = len * mul;
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t w;
    memcpy(&w, name + i, 8);
    h = (h ^ w) * mul;
    h ^= h >> 29;
  }
  // At most 7 bytes are left. From 4 up, two loads that may overlap cover them: with 5 left, bytes
  // 0-3 and 1-4. Below 4, the first, middle and last byte do: with 2 left that is bytes 0, 1 and
  // 1, with 1 left the same byte three times. No read goes past the end of the name.
  size_t rest = len - i;
  const char *p = name + i;
  uint64_t tail;
  if (rest >= 4)
    tail = load32(p) | load32(p + rest - 4) << 32;
  else if (rest > 0)
    tail = uint64_t(static_cast<unsigned char>(p[0])) | uint64_t(static_cast<unsigned char>(p[rest / 2])) << 8 |
           uint64_t(static_cast<unsigned char>(p[rest - 1])) << 16;
  else
    tail = 0;
  h ^= tail;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

} // namespace

// Open addressing over a power-of-two array; each slot keeps its name's
// hash beside the entry (in the same cache line) so that a probe seldom
// reads the name itself and costs one line.
namespace {
struct name_slot {
  // Null marks an empty slot; the hash beside it means nothing until this is set.
  demangled_name_entry *entry;
  // The low 32 bits of name_hash, enough to place the entry again when the table grows.
  uint32_t hash;
};

// The hashes of the names prefetched lately, by the names' addresses: room
// for many more than the callers prefetch ahead, so that few are lost.  They
// are kept only within scopes of prefetches (prefetched_names_scope), where
// the strings stay as they are, and apart from any object file, which an
// error may free before its scope ends.
struct prefetched_name {
  // Compared as a pointer and not as text; null marks an entry that is unused or already consumed.
  const char *name;
  size_t len;
  uint32_t hash;
};
// Tied to the shift in prefetched_index: a 64-bit product shifted right by 58 leaves 6 bits, the
// indexes 0 to 63. The two must change together.
constexpr size_t PREFETCHED_NAMES = 64;
prefetched_name prefetched[PREFETCHED_NAMES];
// The number of live prefetched_names_scope objects. Remembered hashes are neither stored nor used
// while it is 0.
int prefetch_scopes;
} // namespace

struct symbol_name_table {
  name_slot *slots;
  // The number of slots less one. As the number of slots is a power of two, "hash & mask" picks
  // the first slot to try and also wraps the probe at the end.
  size_t mask;
  // Filled slots. symbol_set_names raises it when it fills the slot that find_name_slot returned.
  size_t count;
};

namespace {
size_t prefetched_index(const char *name) {
  // Names a few bytes apart (of a string table) spread over the entries.
  return size_t((uint64_t(reinterpret_cast<uintptr_t>(name)) * 0x9e3779b97f4a7c15ull) >> 58);
}

// NAME's length and hash, from the prefetch of the same string when there
// was one (each prefetch serves one lookup).
uint32_t hash_of_name(const char *name, size_t *len) {
  // The same address is taken to mean the same text, which holds only while the strings stay
  // unchanged, hence the test for a live scope. Two names that fall on one entry overwrite each
  // other; the loser is simply hashed again below.
  prefetched_name &p = prefetched[prefetched_index(name)];
  if (p.name == name && prefetch_scopes > 0) {
    // Cleared at once, so that a later string at the same address cannot pick up this hash.
    p.name = nullptr;
    *len = p.len;
    return p.hash;
  }
  *len = strlen(name);
  return uint32_t(name_hash(name, *len));
}

// Sets slots and mask alone, and leaves the count and the old array to the caller, as
// grow_names_table needs. N must be a power of two. The zeroed memory makes each slot empty.
void alloc_name_slots(symbol_name_table *t, size_t n) {
  t->slots = static_cast<name_slot *>(xcalloc(n, sizeof(name_slot)));
  t->mask = n - 1;
}

void create_demangled_names_hash(objfile *objfile, size_t expected = 0) {
  // Room for what is expected without growing.
  size_t want = std::max<size_t>(256, expected + expected / 2);
  // Rounds up to a power of two with room for half as many names again. An expected 1000 asks for
  // 1500 and gets 2048 slots, so the 1000 names stay below the three quarters at which
  // find_name_slot grows the table. Without an expectation it is 256.
  size_t n = 256;
  while (n < want)
    n *= 2;
  auto *t = static_cast<symbol_name_table *>(xmalloc(sizeof(symbol_name_table)));
  alloc_name_slots(t, n);
  t->count = 0;
  objfile->demangled_names_hash = t;
}

// Doubles the array and places each entry again by its stored hash, without reading a name. The
// entries themselves stay where they are, so symbols that point into them are unaffected, but a
// slot address taken earlier is stale.
void grow_names_table(symbol_name_table *t) {
  symbol_name_table old = *t;
  alloc_name_slots(t, (old.mask + 1) * 2);
  for (size_t i = 0; i <= old.mask; i++) {
    if (old.slots[i].entry == nullptr)
      continue;
    // The entries are known to differ from each other, so the first empty slot will do and no
    // names are compared.
    size_t j = old.slots[i].hash & t->mask;
    while (t->slots[j].entry != nullptr)
      j = (j + 1) & t->mask;
    t->slots[j] = old.slots[i];
  }
  xfree(old.slots);
}

// The slot of the string NAME: its entry, or an empty slot to fill.
demangled_name_entry **find_name_slot(symbol_name_table *t, const char *name) {
  // Growing comes before the search, so the returned slot stays good until the next call. It also
  // keeps at least a quarter of the slots empty, without which the probe for an absent name would
  // not end. With 256 slots, 192 names fit, and the next call doubles the table.
  if ((t->count + 1) * 4 > (t->mask + 1) * 3)
    grow_names_table(t);
  size_t len;
  uint32_t h = hash_of_name(name, &len);
  for (size_t i = h & t->mask;; i = (i + 1) & t->mask) {
    name_slot &slot = t->slots[i];
    if (slot.entry == nullptr) {
      // The hash is written here and the entry by the caller. A slot that is not filled after all
      // still counts as empty, since the entry pointer decides.
      slot.hash = h;
      return &slot.entry;
    }
    // The stored hash is compared first, so the name is read almost only when it is the one
    // sought.
    if (slot.hash == h && strcmp(slot.entry->mangled, name) == 0)
      return &slot.entry;
  }
}

// Put ahead of Java names in the table, since the same linkage name demangles differently for Java
// and for C++ and one entry holds one demangled form.
constexpr char JAVA_PREFIX[] = "##JAVA$$";
// Must equal the length of the string above without its NUL.
constexpr int JAVA_PREFIX_LEN = 8;

} // namespace

// Whether NAME holds "__" (searched by its underscores: most names have few
// or none).
static bool has_double_underscore(const char *name) {
  // Reading p[1] stays inside the string, since p is at an underscore and at worst the NUL
  // follows. In "a_b__c" the first underscore is followed by "b" and the second by another one,
  // which gives true.
  for (const char *p = strchr(name, '_'); p != nullptr; p = strchr(p + 1, '_'))
    if (p[1] == '_')
      return true;
  return false;
}

// Returns a heap string that the caller frees, or null when there is no demangled form. It also
// settles the symbol's language: one that starts as unknown or automatic becomes the language of
// the first demangler that accepts the name, and stays automatic if none does.
char *symbol_find_demangled_name(symbol_base *gsymbol, const char *mangled) {
  char *demangled = nullptr;
  if (gsymbol->language == language_unknown)
    gsymbol->language = language_auto;
  // Under the automatic style every demangler wants a leading "_" or, for
  // the older C++ grammar, a "__" somewhere: a plain C name is passed over
  // without asking each of them.
  if (gsymbol->language == language_auto && mangled[0] != '_' &&
      current_demangling_style == auto_demangling && !has_double_underscore(mangled))
    return nullptr;
  // The order of attempts matters for the automatic language, as the first success wins:
  // Objective-C, then C++, then D.
  if (gsymbol->language == language_objc || gsymbol->language == language_auto) {
    demangled = objc_demangle(mangled, 0);
    if (demangled != nullptr) {
      gsymbol->language = language_objc;
      return demangled;
    }
  }
  if (gsymbol->language == language_cplus || gsymbol->language == language_auto) {
    demangled = cplus_demangle(mangled, DMGL_PARAMS | DMGL_ANSI | DMGL_VERBOSE);
    if (demangled != nullptr) {
      gsymbol->language = language_cplus;
      return demangled;
    }
  }
  // Tried only for a symbol already known to be Java. Its names use the C++ demangler, so under
  // the automatic language they are taken for C++ above.
  if (gsymbol->language == language_java) {
    demangled = cplus_demangle(mangled, DMGL_PARAMS | DMGL_ANSI | DMGL_JAVA);
    if (demangled != nullptr)
      return demangled;
  }
  if (gsymbol->language == language_d || gsymbol->language == language_auto) {
    demangled = d_demangle(mangled, 0);
    if (demangled != nullptr) {
      gsymbol->language = language_d;
      return demangled;
    }
  }
  return nullptr;
}

// Clears the demangled name, which belonged to the old language. Set the language before
// symbol_set_names, since a call afterwards loses what that stored.
void symbol_set_language(symbol_base *gsymbol, enum language language) {
  gsymbol->language = static_cast<unsigned char>(language);
  gsymbol->demangled_name = nullptr;
}

void symbol_set_demangled_name(symbol_base *gsymbol, const char *name, objfile *) {
  // Keeps the pointer and makes no copy, so the string must live as long as the symbol.
  // symbol_set_names passes text inside a table entry, which sits on the object file's pool.
  gsymbol->demangled_name = name;
}

const char *symbol_get_demangled_name(const symbol_base *gsymbol) {
  return gsymbol->demangled_name;
}

// Frees the slots and the table. The entries belong to the object file's pool and are left alone,
// so symbols can go on using their names.
void free_symbol_name_table(symbol_name_table *table) {
  if (table == nullptr)
    return;
  xfree(table->slots);
  xfree(table);
}

void expect_symbol_names(objfile *objfile, size_t count) {
  // A hint that counts only before the first name: once the table exists it grows by itself and
  // COUNT is ignored.
  if (objfile->demangled_names_hash == nullptr)
    create_demangled_names_hash(objfile, count);
}

// Starts loading the slot that a coming symbol_set_names will look at, so that a caller which
// knows its next names does not wait for memory on each. It changes nothing in the table.
void prefetch_symbol_name(objfile *objfile, const char *name) {
  symbol_name_table *t = objfile->demangled_names_hash;
  if (t == nullptr)
    return;
  size_t len = strlen(name);
  uint32_t h = uint32_t(name_hash(name, len));
  // The hash is kept only inside a scope, where the string is promised not to change before it is
  // looked up.
  if (prefetch_scopes > 0)
    prefetched[prefetched_index(name)] = prefetched_name{name, len, h};
  // Merely a hint to the processor. If the table grows before the lookup, the wrong line was
  // loaded and the result stays the same.
  __builtin_prefetch(&t->slots[h & t->mask]);
}

prefetched_names_scope::prefetched_names_scope() { prefetch_scopes++; }

prefetched_names_scope::~prefetched_names_scope() {
  // Every scope's end forgets them all: an outer loop only prefetches anew.
  prefetch_scopes--;
  // A hash that outlived its scope could meet a new string at an old address, so nothing is
  // carried over.
  for (prefetched_name &p : prefetched)
    p.name = nullptr;
}

// Gives a symbol its linkage and demangled names through the object file's table, so that equal
// names are stored and demangled once. LEN is the length of LINKAGE_NAME, which need not end
// there, though the byte at LEN must be readable except for Ada and Java. With COPY_NAME zero, a
// terminated string may be kept by pointer and must then live as long as the object file.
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
  // Three ways to get a terminated key: a Java name is copied behind its prefix, a name that runs
  // on past LEN is copied and cut, and a name that ends at LEN is used as it is. The first two
  // leave a heap copy in alloc_name, freed once the entry is filled.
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

  // Names are compared as strings: up to the first NUL.
  symbol_name_table *table = objfile->demangled_names_hash;
  demangled_name_entry **slot = find_name_slot(table, lookup_name);

  // A new name. For one already in the table neither the demangler nor the copying below runs, and
  // the symbol shares the existing entry.
  if (*slot == nullptr) {
    // The demangler gets the name without the Java prefix: lookup_len - len is 8 for Java and 0
    // otherwise.
    char *demangled = symbol_find_demangled_name(gsymbol, lookup_name + (lookup_len - len));
    size_t demangled_len = demangled != nullptr ? strlen(demangled) : 0;
    // The caller's own string when it lives as long as the object file.
    int keep_callers = !copy_name && lookup_name == linkage_name;
    // One allocation holds the pointer, the demangled text with its NUL and, when needed, the name
    // with its NUL. For "_Z1fv" and "f()" with 8-byte pointers that is 8 + 4 bytes, and 6 more for
    // a copy, 18 in all.
    size_t size = offsetof(demangled_name_entry, demangled) + demangled_len + 1;
    if (!keep_callers)
      size += lookup_len + 1;
    demangled_name_entry *e = static_cast<demangled_name_entry *>(objfile_pool_alloc(objfile, size));
    if (keep_callers)
      e->mangled = lookup_name;
    else {
      // Right behind the NUL of the demangled text. The copied length includes the NUL that the
      // key is sure to have.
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
    // Raised only for a new entry, and after the slot is filled, so that the growth test of the
    // next lookup sees the true load.
    table->count++;
  }
  // No entry points into this buffer: keep_callers is false whenever it was made, so the entry
  // holds its own copy.
  xfree(alloc_name);

  // Skips the prefix again, so a Java symbol points 8 characters into the stored key and shows the
  // plain name.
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

// The name to show to the user, which falls back to the linkage name when there is no demangled
// one or the language does not show it. symbol_demangled_name gives null in that case instead.
const char *symbol_natural_name(const symbol_base *gsymbol) {
  if (gsymbol->language == language_ada)
    return ada_decode_symbol(gsymbol);
  if (shows_demangled_name(gsymbol->language) && gsymbol->demangled_name != nullptr)
    return gsymbol->demangled_name;
  return gsymbol->name;
}

const char *symbol_demangled_name(const symbol_base *gsymbol) {
  if (gsymbol->language == language_ada)
    return ada_decode_symbol(gsymbol);
  return shows_demangled_name(gsymbol->language) ? gsymbol->demangled_name : nullptr;
}

const char *symbol_search_name(const symbol_base *gsymbol) {
  // Ada symbols are searched by their encoded name, while the natural name would be the decoded
  // one.
  if (gsymbol->language == language_ada)
    return gsymbol->name;
  return symbol_natural_name(gsymbol);
}

// Says whether a symbol of SYMBOL_DOMAIN answers a request for DOMAIN. For C++ a class Foo, stored
// in the struct domain, is also found when a plain name is sought; for C it takes a request for
// the struct domain. A variable does not answer a request for a tag.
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


void init_sal(symtab_and_line *sal) { memset(sal, 0, sizeof *sal); }


// ------------------------------------------------------------ sections

void fixup_section(symbol_base *ginfo, CORE_ADDR addr, objfile *objfile) {
  // The minimal symbol must fit both the name and the address, so a namesake elsewhere does not
  // lend its section.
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
    // The section's bounds have the offset taken off, since ADDR is compared without it. A section
    // at 0x401000 - 0x402000 with offset 0x400000 holds addresses from 0x1000 up to, but not
    // including, 0x2000. If no section fits, the symbol is left as it was.
    if (obj_section_addr(s) - offset <= addr && addr < obj_section_endaddr(s) - offset) {
      ginfo->obj_sect = s;
      ginfo->section = static_cast<short>(idx);
      return;
    }
  }
}


// Fills in a missing section on demand and returns SYM itself, so lookups can wrap their result in
// it. A null symbol passes through, and one that has a section is not looked at again. OBJFILE may
// be null when the symbol has a symtab to take it from.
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
  // The remaining classes, such as registers, constants and typedefs, have no address to find a
  // section by.
  default:
    return sym;
  }
  fixup_section(sym, addr, objfile);
  return sym;
}


// ------------------------------------------------------------ addresses to symtabs

// A minimal symbol of data kind before pc says pc is not code.
static int pc_is_data(minimal_symbol *msymbol) {
  // No minimal symbol is no evidence of data, so the search for code goes on.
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


symtab *find_pc_sect_symtab(CORE_ADDR pc, obj_section *section) {
  return find_pc_sect_symtab_given_msymbol(pc, section,
                                           lookup_minimal_symbol_by_pc_section(pc, section));
}

symtab *find_pc_sect_symtab_given_msymbol(CORE_ADDR pc, obj_section *section,
                                          minimal_symbol *msymbol) {
  if (pc_is_data(msymbol))
    return nullptr;

  // First the symtabs already read in: of the global blocks that hold pc, the smallest wins. With
  // units at 0x1000 - 0x9000 and 0x2000 - 0x3000, pc 0x2500 belongs to the second. Only if none
  // fits are the quick tables asked.
  symtab *best_s = nullptr;
  CORE_ADDR distance = 0;
  objfile *objfile;
  ALL_OBJFILES(objfile) {
    symtab *s;
    ALL_OBJFILE_SYMTABS(objfile, s) {
      // The other symtabs of a unit share the primary's blockvector and would only repeat the same
      // test.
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
        // Sections can share addresses, as overlays do, so the unit must also own a symbol in the
        // wanted section. The loop leaves sym null when it runs to the end without a match, and
        // the unit is then passed over.
        if (section != nullptr) {
          dict_iterator iter;
          symbol *sym = nullptr;
          ALL_BLOCK_SYMBOLS(b, iter, sym) {
            // Symbols get their section lazily, so it has to be filled in before it can be
            // compared.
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

// Asks the quick tables alone and does not weigh the symtabs already read in, unlike
// find_pc_sect_symtab. The result is the first that any object file offers.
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
  // Finds the line whose code holds PC, with its range in pc and end. The files of the unit are
  // searched together, since code of a header can lie between that of the main file, and the
  // nearest entry at or below PC wins. Without a line, symtab is null and line and end are 0.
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
    // The address must differ, or looking up the target would come back here for the same
    // trampoline without end.
    if (mfunsym != nullptr && SYMBOL_VALUE_ADDRESS(mfunsym) != SYMBOL_VALUE_ADDRESS(msymbol))
      return find_pc_line(SYMBOL_VALUE_ADDRESS(mfunsym), 0);
  }

  symtab *s = find_pc_sect_symtab(pc, section);
  if (s == nullptr) {
    // Gives back the address the caller passed, as there is no line to attribute the call to.
    if (notcurrent)
      pc++;
    val.pc = pc;
    return val;
  }

  blockvector *bv = BLOCKVECTOR(s);
  // Three running values over the unit's files: best, the highest entry at or below pc that has a
  // line; best_end, the lowest entry seen after it; and alt, the lowest first entry of a file that
  // lies wholly above pc.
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
    // Among entries of equal pc this is the last one. With pcs 0x10, 0x20, 0x20, 0x30 and pc 0x20,
    // item is the entry at 0x30 and prev the second one at 0x20. It is null when the file starts
    // above pc.
    const linetable_entry *prev = item != first ? item - 1 : nullptr;

    if (prev != nullptr && prev->line != 0 && (best == nullptr || prev->pc > best->pc)) {
      best = prev;
      best_symtab = s;
      // An end found for an earlier best may lie at or before the new one, which would give an
      // empty range, so it is dropped.
      if (best_end <= best->pc)
        best_end = 0;
    }
    // If the main file has entries at 0x100 and 0x120 and a header at 0x108 and 0x110, pc 0x10a
    // first gets 0x100 - 0x120 and then, from the header, 0x108 - 0x110.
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
  // The end is the nearest known start of other code: best_end, or alt if that comes first. With
  // neither, the line runs to the end of the unit's global block.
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
  // An address in an overlay's load area is turned into the one where the overlay runs, since line
  // tables are searched by the latter.
  if (pc_in_unmapped_range(pc, section))
    pc = overlay_mapped_address(pc, section);
  return find_pc_sect_line(pc, section, notcurrent);
}


// ------------------------------------------------------------ sections of two files

int matching_obj_sections(obj_section *obj_first, obj_section *obj_second) {
  if (obj_first == obj_second)
    return 1;
  if (obj_first == nullptr || obj_second == nullptr)
    return 0;
  oxl_section *first = obj_first->the_oxl_section;
  oxl_section *second = obj_second->the_oxl_section;
  if (first == second)
    return 1;
  // Absolute symbols have sections without a file.
  if (first->owner == nullptr || second->owner == nullptr)
    return 0;
  // Two different sections of one file cannot stand for each other; past this point only sections
  // of two files are left.
  if (first->owner == second->owner)
    return 0;
  if (first->size != second->size)
    return 0;
  // The same section of a file and of its separate debug file sits at the
  // same place relative to the file's start.
  if (first->vma - first->owner->start_address !=
      second->vma - second->owner->start_address)
    return 0;
  if (first->name == nullptr || second->name == nullptr || strcmp(first->name, second->name) != 0)
    return 0;
  objfile *obj;
  objfile *found = nullptr;
  ALL_OBJFILES(obj) {
    if (obj->obfd == first->owner) {
      found = obj;
      break;
    }
  }
  kvt_assert(found != nullptr);
  // Equal size, place and name are not proof enough: the two files must also be known as a program
  // and its separate debug file. The link is tried in both directions, as either may have been
  // passed first.
  if (found->separate_debug_objfile != nullptr &&
      found->separate_debug_objfile->obfd == second->owner)
    return 1;
  if (found->separate_debug_objfile_backlink != nullptr &&
      found->separate_debug_objfile_backlink->obfd == second->owner)
    return 1;
  return 0;
}

// ------------------------------------------------------------ lookup

const struct block *block_found;

// A heap copy owned here; null until main_name works it out or set_main_name stores it.
static char *name_of_main;
// Goes back to unknown on each set_main_name, so a caller that knows the language must set it
// after the name.
enum language language_of_main = language_unknown;

// The located full name of a symtab, cached in it.
static const char *located_fullname(symtab *s) {
  // The source module keeps the cache, on the object file's pool.
  if (s->fullname == nullptr)
    symtab_to_fullname(s);
  return s->fullname;
}

// NAME must be in its search form, as symbol_search_name gives it. Outside functions the first
// symbol of a fitting domain is taken.
symbol *lookup_block_symbol(const block *block, const char *name, const domain_enum domain) {
  dict_iterator iter;
  symbol *sym;
  if (BLOCK_FUNCTION(block) == nullptr) {
    for (sym = dict_iter_name_first(BLOCK_DICT(block), name, &iter); sym != nullptr;
         sym = dict_iter_name_next(name, &iter))
      if (symbol_matches_domain(static_cast<enum language>(SYMBOL_LANGUAGE(sym)),
                                static_cast<domain_enum>(SYMBOL_DOMAIN(sym)), domain))
        return sym;
    return nullptr;
  }
  // In a function a local shadows a parameter of the same name.
  symbol *sym_found = nullptr;
  for (sym = dict_iter_name_first(BLOCK_DICT(block), name, &iter); sym != nullptr;
       sym = dict_iter_name_next(name, &iter)) {
    if (symbol_matches_domain(static_cast<enum language>(SYMBOL_LANGUAGE(sym)),
                              static_cast<domain_enum>(SYMBOL_DOMAIN(sym)), domain)) {
      sym_found = sym;
      // A local ends the search at once, while a parameter is kept and the search goes on. With a
      // parameter x and a local x the local is returned in either order.
      if (!SYMBOL_IS_ARGUMENT(sym))
        break;
    }
  }
  return sym_found;
}

// Finds the owner of BLOCK by comparing its outermost block with the global block of each primary
// symtab. For a separate debug file it returns the program's own object file, the one other
// modules work with.
objfile *lookup_objfile_from_block(const block *block) {
  if (block == nullptr)
    return nullptr;
  block = block_global_block(block);
  objfile *obj;
  symtab *s;
  ALL_PRIMARY_SYMTABS(obj, s)
  if (block == BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), GLOBAL_BLOCK)) {
    if (obj->separate_debug_objfile_backlink != nullptr)
      obj = obj->separate_debug_objfile_backlink;
    // OBJ is the loop's own variable and may just have been changed, so the loops must be left at
    // once.
    return obj;
  }
  return nullptr;
}

namespace {

// The full symtabs' global (or static) blocks of one object file.
symbol *lookup_symbol_aux_objfile(objfile *objfile, int block_index, const char *name,
                                  const domain_enum domain) {
  symtab *s;
  ALL_OBJFILE_SYMTABS(objfile, s) {
    if (!s->primary)
      continue;
    const block *block = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), block_index);
    symbol *sym = lookup_block_symbol(block, name, domain);
    if (sym != nullptr) {
      // Tells callers which block the symbol came from, next to the return value.
      block_found = block;
      return fixup_symbol_section(sym, objfile);
    }
  }
  return nullptr;
}

symbol *lookup_symbol_aux_symtabs(int block_index, const char *name, const domain_enum domain) {
  objfile *objfile;
  ALL_OBJFILES(objfile) {
    // Comes before the scan, because it may read in symtabs that the scan should then see.
    if (objfile->sf != nullptr)
      objfile->sf->qf->pre_expand_symtabs_matching(objfile, block_index, name, domain);
    symbol *sym = lookup_symbol_aux_objfile(objfile, block_index, name, domain);
    if (sym != nullptr)
      return sym;
  }
  return nullptr;
}

// Asks the quick table which symtab defines NAME, reads that in and takes the symbol from it. KIND
// is GLOBAL_BLOCK or STATIC_BLOCK; null means that the table does not know the name.
symbol *lookup_symbol_aux_quick(objfile *objfile, int kind, const char *name,
                                const domain_enum domain) {
  if (objfile->sf == nullptr)
    return nullptr;
  symtab *symtab = objfile->sf->qf->lookup_symbol(objfile, kind, name, domain);
  if (symtab == nullptr)
    return nullptr;
  blockvector *bv = BLOCKVECTOR(symtab);
  const block *block = BLOCKVECTOR_BLOCK(bv, kind);
  symbol *sym = lookup_block_symbol(block, name, domain);
  if (sym == nullptr) {
    // The summary said it was here: it is in the other block or the
    // reader lost it.
    block = BLOCKVECTOR_BLOCK(bv, kind == GLOBAL_BLOCK ? STATIC_BLOCK : GLOBAL_BLOCK);
    sym = lookup_block_symbol(block, name, domain);
    if (sym == nullptr)
      error(_("Internal: %s symbol `%s' found in %s psymtab but not in symtab.\n"
              "%s may be an inlined function, or may be a template function\n"
              "(if a template, try specifying an instantiation: %s<type>)."),
            kind == GLOBAL_BLOCK ? "global" : "static", name, symtab->filename, name, name);
  }
  return fixup_symbol_section(sym, objfile);
}

// The searched form of NAME for LANGUAGE: a heap string, or null for the
// name itself.
char *searched_name(const char *name, enum language language) {
  // The caller frees the result. For C++ a mangled "_Z1fv" becomes "f()", and other names are put
  // into canonical form, so that spellings which differ in spacing or order meet the stored one.
  if (language == language_cplus) {
    if (name[0] == '_' && name[1] == 'Z')
      return cplus_demangle(name, DMGL_ANSI | DMGL_PARAMS);
    // Symbols hold canonical names: "f(const T &)" finds "f(T const&)".
    return cp_canonicalize_string(name);
  }
  if (language == language_java)
    return cplus_demangle(name, DMGL_ANSI | DMGL_PARAMS | DMGL_JAVA);
  if (language == language_d)
    return d_demangle(name, 0);
  return nullptr;
}

} // namespace


symbol *lookup_symbol_aux_block(const char *name, const block *block, const domain_enum domain) {
  symbol *sym = lookup_block_symbol(block, name, domain);
  if (sym != nullptr) {
    block_found = block;
    // No object file is at hand here; a null one makes the fixup take it from the symbol's own
    // symtab.
    return fixup_symbol_section(sym, nullptr);
  }
  return nullptr;
}

symbol *lookup_symbol_static(const char *name, const block *block, const domain_enum domain) {
  const struct block *static_block = block_static_block(block);
  if (static_block != nullptr)
    return lookup_symbol_aux_block(name, static_block, domain);
  return nullptr;
}

// Goes from the specific to the general: the shared library rules for the object file that BLOCK
// belongs to, the symtabs already read in, and last the quick tables, which may have to read more.
symbol *lookup_symbol_global(const char *name, const block *block, const domain_enum domain) {
  objfile *objfile = lookup_objfile_from_block(block);
  if (objfile != nullptr) {
    symbol *sym = solib_global_lookup(objfile, name, domain);
    if (sym != nullptr)
      return sym;
  }
  symbol *sym = lookup_symbol_aux_symtabs(GLOBAL_BLOCK, name, domain);
  if (sym != nullptr)
    return sym;
  ALL_OBJFILES(objfile) {
    sym = lookup_symbol_aux_quick(objfile, GLOBAL_BLOCK, name, domain);
    if (sym != nullptr)
      return sym;
  }
  return nullptr;
}

// Finds a static of any file, whichever comes first, so it suits only as the last resort after the
// scoped lookups.
symbol *lookup_static_symbol_aux(const char *name, const domain_enum domain) {
  symbol *sym = lookup_symbol_aux_symtabs(STATIC_BLOCK, name, domain);
  if (sym != nullptr)
    return sym;
  objfile *objfile;
  ALL_OBJFILES(objfile) {
    sym = lookup_symbol_aux_quick(objfile, STATIC_BLOCK, name, domain);
    if (sym != nullptr)
      return sym;
  }
  return nullptr;
}

symbol *basic_lookup_symbol_nonlocal(const char *name, const block *block,
                                     const domain_enum domain) {
  symbol *sym = lookup_symbol_static(name, block, domain);
  if (sym != nullptr)
    return sym;
  return lookup_symbol_global(name, block, domain);
}

symbol *lookup_global_symbol_from_objfile(const objfile *main_objfile, const char *name,
                                          const domain_enum domain) {
  // Takes the object file itself first and then its separate debug files, trying read-in symtabs
  // before quick tables in each.
  for (objfile *objfile = const_cast<struct objfile *>(main_objfile); objfile != nullptr;
       objfile = objfile_separate_debug_iterate(main_objfile, objfile)) {
    symbol *sym = lookup_symbol_aux_objfile(objfile, GLOBAL_BLOCK, name, domain);
    if (sym != nullptr)
      return sym;
    sym = lookup_symbol_aux_quick(objfile, GLOBAL_BLOCK, name, domain);
    if (sym != nullptr)
      return sym;
  }
  return nullptr;
}

// Whether NAME is a field of the "this" object of the function around
// BLOCK, for languages that have one.
static bool name_is_field_of_this(const char *name, const struct block *block,
                                  const language_defn *langdef) {
  if (langdef == nullptr || langdef->la_name_of_this == nullptr)
    return false;
  // Climbs from an inner block to the nearest one that belongs to a function, since "this" is
  // looked up there as a parameter.
  const struct block *b = block;
  while (b != nullptr && BLOCK_FUNCTION(b) == nullptr)
    b = BLOCK_SUPERBLOCK(b);
  if (b == nullptr || dict_empty(BLOCK_DICT(b)))
    return false;
  symbol *this_sym = lookup_block_symbol(b, langdef->la_name_of_this, VAR_DOMAIN);
  if (this_sym == nullptr)
    return false;
  // "this" is usually a pointer; typedefs, pointers and references are peeled off in turn until
  // the aggregate itself is left.
  type *t = check_typedef(SYMBOL_TYPE(this_sym));
  while (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF)
    t = check_typedef(TYPE_TARGET_TYPE(t));
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error(_("Internal error: `%s' is not an aggregate"), langdef->la_name_of_this);
  if (!check_field(t, name))
    return false;
  // The member is read through "this": the expression needs the
  // function's frame, as for a local (a watchpoint on it ends with it).
  block_found = b;
  return true;
}

// The main lookup, from the innermost scope outwards: local blocks, fields of "this", the
// language's own file and global rules, and finally statics of other files. A null result with
// *IS_A_FIELD_OF_THIS set to 1 means the name is a member, so callers that pass the pointer must
// look at it before they report an unknown name.
symbol *lookup_symbol_in_language(const char *name, const block *block, const domain_enum domain,
                                  enum language lang, int *is_a_field_of_this) {
  char *modified = searched_name(name, lang);
  const char *search = modified != nullptr ? modified : name;
  // Cleared first, so the flag is valid on each return and not just when it is set.
  if (is_a_field_of_this != nullptr)
    *is_a_field_of_this = 0;
  const language_defn *langdef = language_def(lang);
  const bool cplus_like = lang == language_cplus || lang == language_fortran;

  symbol *sym = nullptr;
  // Local scopes, out to the file-static block, and no further than the
  // body of an inlined function; C++ and Fortran also see the names their
  // using directives import there.
  const struct block *static_block = block_static_block(block);
  if (static_block != nullptr) {
    const char *scope = block_scope(block);
    // Stops short of the file-static block, which belongs to the nonlocal lookup below.
    for (const struct block *b = block; b != static_block; b = BLOCK_SUPERBLOCK(b)) {
      sym = lookup_symbol_aux_block(search, b, domain);
      if (sym == nullptr && cplus_like)
        sym = cp_lookup_symbol_imports_or_template(scope, search, const_cast<struct block *>(b),
                                                   domain);
      if (sym != nullptr)
        break;
      if (BLOCK_FUNCTION(b) != nullptr && block_inlined_p(b))
        break;
    }
  }
  // Placed between locals and file scope because a member hides a global of the same name but is
  // itself hidden by a local. It is tried only for callers that can receive the answer.
  if (sym == nullptr && is_a_field_of_this != nullptr &&
      name_is_field_of_this(search, block, langdef)) {
    *is_a_field_of_this = 1;
    xfree(modified);
    return nullptr;
  }
  // A language may bring its own rules for file and global scope, such as namespaces; the others
  // use static block first, then global.
  if (sym == nullptr) {
    if (langdef != nullptr && langdef->la_lookup_symbol_nonlocal != nullptr)
      sym = langdef->la_lookup_symbol_nonlocal(search, block, domain);
    else
      sym = basic_lookup_symbol_nonlocal(search, block, domain);
  }
  if (sym == nullptr)
    sym = lookup_static_symbol_aux(search, domain);
  xfree(modified);
  return sym;
}

// Uses the current language, or C while none is set.
symbol *lookup_symbol(const char *name, const block *block, domain_enum domain,
                      int *is_a_field_of_this) {
  return lookup_symbol_in_language(name, block, domain,
                                   current_language != nullptr ? current_language->la_language
                                                               : language_c,
                                   is_a_field_of_this);
}

// Finds a full definition of a type known so far only by its declaration. Opaque matches are
// passed over and the search goes on to other files, where an ordinary lookup would stop at the
// first. Globals of all object files are tried before any static.
type *basic_lookup_transparent_type(const char *name) {
  for (int kind : {GLOBAL_BLOCK, STATIC_BLOCK}) {
    objfile *objfile;
    ALL_OBJFILES(objfile) {
      if (objfile->sf != nullptr)
        objfile->sf->qf->pre_expand_symtabs_matching(objfile, kind, name, STRUCT_DOMAIN);
      symtab *s;
      ALL_OBJFILE_SYMTABS(objfile, s) {
        if (!s->primary)
          continue;
        const block *block = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), kind);
        symbol *sym = lookup_block_symbol(block, name, STRUCT_DOMAIN);
        if (sym != nullptr && SYMBOL_TYPE(sym) != nullptr && !TYPE_IS_OPAQUE(SYMBOL_TYPE(sym)))
          return SYMBOL_TYPE(sym);
      }
    }
    ALL_OBJFILES(objfile) {
      if (objfile->sf == nullptr)
        continue;
      symtab *s = objfile->sf->qf->lookup_symbol(objfile, kind, name, STRUCT_DOMAIN);
      if (s == nullptr)
        continue;
      blockvector *bv = BLOCKVECTOR(s);
      symbol *sym = lookup_block_symbol(BLOCKVECTOR_BLOCK(bv, kind), name, STRUCT_DOMAIN);
      // As in lookup_symbol_aux_quick, the symbol may sit in the other of the two blocks; if it is
      // in neither, the tables contradict each other and an error is raised.
      if (sym == nullptr) {
        sym = lookup_block_symbol(
            BLOCKVECTOR_BLOCK(bv, kind == GLOBAL_BLOCK ? STATIC_BLOCK : GLOBAL_BLOCK), name,
            STRUCT_DOMAIN);
        if (sym == nullptr)
          error(_("Internal: global symbol `%s' found in %s psymtab but not in symtab.\n"
                  "%s may be an inlined function, or may be a template function\n"
                  "(if a template, try specifying an instantiation: %s<type>)."),
                name, s->filename, name, name);
      }
      if (SYMBOL_TYPE(sym) != nullptr && !TYPE_IS_OPAQUE(SYMBOL_TYPE(sym)))
        return SYMBOL_TYPE(sym);
    }
  }
  return nullptr;
}

// A null NAME just forgets the old one. The old string is freed before the new one is copied, so
// NAME must not be a pointer that main_name returned.
void set_main_name(const char *name) {
  xfree(name_of_main);
  name_of_main = nullptr;
  language_of_main = language_unknown;
  if (name != nullptr)
    name_of_main = xstrdup(name);
}

const char *main_name(void) {
  // Worked out on first use and then kept: the Ada main program, else the Pascal one, else "main".
  // The pointer stays good until the next set_main_name.
  if (name_of_main == nullptr) {
    const char *name = ada_main_name();
    if (name == nullptr)
      name = pascal_main_name();
    set_main_name(name != nullptr ? name : "main");
  }
  return name_of_main;
}

const char *find_main_filename(void) {
  objfile *objfile;
  ALL_OBJFILES(objfile) {
    if (objfile->sf == nullptr)
      continue;
    const char *name = objfile->sf->qf->find_symbol_file(objfile, main_name());
    if (name != nullptr)
      return name;
  }
  return nullptr;
}

symtab *lookup_symtab(const char *name) {
  char *real_path = nullptr;
  char *full_path = nullptr;
  // Only absolute names are compared by full and by resolved path. A relative one could fit many
  // directories and is left to the plain and base name tests.
  if (name[0] == '/') {
    full_path = xfullpath(name);
    real_path = kvt_realpath(name);
  }
  symtab *result = nullptr;
  // Each round tries the read-in symtabs from strict to loose and then the quick tables. A table
  // that has read something in without naming a symtab causes another round, which can now find
  // it.
  for (;;) {
    objfile *objfile;
    symtab *s;
    ALL_SYMTABS(objfile, s) {
      if (filename_cmp(name, s->filename) == 0) {
        result = s;
        goto done;
      }
      if (full_path != nullptr) {
        // Working out a full name can be costly, so it comes after the plain comparison and its
        // result is cached in the symtab.
        const char *fp = located_fullname(s);
        if (fp != nullptr && filename_cmp(full_path, fp) == 0) {
          result = s;
          goto done;
        }
      }
      if (real_path != nullptr) {
        const char *fp = located_fullname(s);
        if (fp != nullptr) {
          char *rp = kvt_realpath(fp);
          int same = filename_cmp(real_path, rp) == 0;
          xfree(rp);
          if (same) {
            result = s;
            goto done;
          }
        }
      }
    }
    // True only when NAME has no directory part: "foo.c" then finds "src/foo.c", while "lib/foo.c"
    // does not.
    if (lbasename(name) == name) {
      ALL_SYMTABS(objfile, s) {
        if (filename_cmp(lbasename(s->filename), name) == 0) {
          result = s;
          goto done;
        }
      }
    }
    int expanded = 0;
    ALL_OBJFILES(objfile) {
      if (objfile->sf == nullptr)
        continue;
      symtab *found = nullptr;
      if (objfile->sf->qf->lookup_symtab(objfile, name, full_path, real_path, &found)) {
        if (found != nullptr) {
          result = found;
          goto done;
        }
        // Handled but no symtab given: leave the object files and scan the symtabs again.
        expanded = 1;
        break;
      }
    }
    // Nothing new was read in, so another round could not end differently; the result stays null.
    if (!expanded)
      break;
  }
done:
  xfree(real_path);
  xfree(full_path);
  return result;
}


// A new executable may have another main program, so the cached name is dropped and main_name
// works it out again when next asked.
static void symtab_observer_executable_changed(void) { set_main_name(nullptr); }

void _initialize_symtab(void) { observer_attach_executable_changed(symtab_observer_executable_changed); }

// ------------------------------------------------------------ lines to addresses


int find_pc_line_pc_range(CORE_ADDR pc, CORE_ADDR *startptr, CORE_ADDR *endptr) {
  // Both bounds are written even when 0 is returned; without a line the end is 0 and the start is
  // merely the address looked up.
  symtab_and_line sal = find_pc_line(pc, 0);
  *startptr = sal.pc;
  *endptr = sal.end;
  return sal.symtab != nullptr;
}


int find_line_common(linetable *l, int lineno, int *exact_match) {
  *exact_match = 0;
  if (lineno <= 0 || l == nullptr)
    return -1;
  int best_index = -1;
  int best = 0;
  for (int i = 0; i < l->nitems; i++) {
    const linetable_entry *item = &l->item[i];
    if (item->line == lineno) {
      *exact_match = 1;
      return i;
    }
    if (item->line > lineno && (best == 0 || item->line < best)) {
      best = item->line;
      best_index = i;
    }
  }
  return best_index;
}

// Finds the symtab and entry for LINE, which may lie in another symtab of the same file than the
// one passed in. An exact match anywhere beats the nearest later line, and among those the lowest
// line wins. INDEX and EXACT_MATCH may be null, and they are left alone when null is returned.
symtab *find_line_symtab(symtab *symtab, int line, int *index, int *exact_match) {
  int exact = 0;
  int best_index = find_line_common(LINETABLE(symtab), line, &exact);
  struct symtab *best_symtab = symtab;
  if (best_index < 0 || !exact) {
    // Other units may have the same file with this line (headers, copies
    // of inline functions).
    int best = best_index >= 0 ? LINETABLE(symtab)->item[best_index].line : 0;
    if (best_index < 0)
      best_symtab = nullptr;
    objfile *objfile;
    ALL_OBJFILES(objfile) {
      // Reads in the units that mention this file first, as the loop over symtabs sees only those
      // already present.
      if (objfile->sf != nullptr)
        objfile->sf->qf->expand_symtabs_with_filename(objfile, symtab->filename);
    }
    const char *fullname = located_fullname(symtab);
    struct symtab *s;
    ALL_SYMTABS(objfile, s) {
      if (filename_cmp(symtab->filename, s->filename) != 0)
        continue;
      // Equal names can belong to different files, say two "util.h". If both full names are known
      // they must agree; if one is missing, the plain name has to do.
      if (fullname != nullptr) {
        const char *other = located_fullname(s);
        if (other != nullptr && filename_cmp(fullname, other) != 0)
          continue;
      }
      linetable *l = LINETABLE(s);
      int ind = find_line_common(l, line, &exact);
      if (ind >= 0) {
        // exact is written by each call of find_line_common, but a 1 leaves the loops at once, so
        // after a complete loop it is 0.
        if (exact) {
          best_index = ind;
          best_symtab = s;
          goto done;
        }
        if (best == 0 || l->item[ind].line < best) {
          best = l->item[ind].line;
          best_index = ind;
          best_symtab = s;
        }
      }
    }
  }
done:
  if (best_index < 0)
    return nullptr;
  if (index != nullptr)
    *index = best_index;
  if (exact_match != nullptr)
    *exact_match = exact;
  return best_symtab;
}

// Gives the start of LINE or, when that has no code, of the next line that has. On failure *PC is
// 0.
int find_line_pc(symtab *symtab, int line, CORE_ADDR *pc) {
  *pc = 0;
  if (symtab == nullptr)
    return 0;
  int ind;
  symtab = find_line_symtab(symtab, line, &ind, nullptr);
  if (symtab == nullptr)
    return 0;
  *pc = LINETABLE(symtab)->item[ind].pc;
  return 1;
}

int find_line_pc_range(symtab_and_line sal, CORE_ADDR *startptr, CORE_ADDR *endptr) {
  CORE_ADDR startaddr = sal.pc;
  // A pc that is already set is trusted over the line; 0 means it still has to be found from the
  // line.
  if (startaddr == 0 && !find_line_pc(sal.symtab, sal.line, &startaddr))
    return 0;
  symtab_and_line found_sal = find_pc_sect_line(startaddr, sal.section, 0);
  *startptr = found_sal.pc;
  // A line whose code starts where another's does has no range of its own.
  *endptr = found_sal.line != sal.line ? found_sal.pc : found_sal.end;
  return 1;
}

// ------------------------------------------------------------ prologues

namespace {

symbol *function_at(CORE_ADDR pc, obj_section *section) {
  block *b = block_for_pc_sect(pc, section);
  return b != nullptr ? block_linkage_function(b) : nullptr;
}

// The function holding PC and its range, from the symbols or, without
// them, from the minimal symbols.
int function_range(CORE_ADDR pc, CORE_ADDR *start, CORE_ADDR *end) {
  obj_section *section = find_pc_mapped_section(pc);
  symbol *f = function_at(pc, section);
  if (f != nullptr) {
    *start = BLOCK_START(SYMBOL_BLOCK_VALUE(f));
    *end = BLOCK_END(SYMBOL_BLOCK_VALUE(f));
    return 1;
  }
  minimal_symbol *msym = lookup_minimal_symbol_by_pc_section(pc, section);
  if (msym == nullptr)
    return 0;
  *start = SYMBOL_VALUE_ADDRESS(msym);
  // A recorded size gives the end directly. Otherwise the next symbol's address does: with symbols
  // at 0x100, 0x100 and 0x140 the function is 0x100 - 0x140. The last symbol has no successor and
  // gets a range of one byte.
  if (MSYMBOL_SIZE(msym) != 0) {
    *end = *start + MSYMBOL_SIZE(msym);
    return 1;
  }
  // Up to the next symbol of another address.
  objfile *objfile = msymbol_objfile(msym);
  minimal_symbol *next = msym + 1;
  while (objfile != nullptr && next < objfile->msymbols + objfile->minimal_symbol_count &&
         SYMBOL_VALUE_ADDRESS(next) == *start)
    next++;
  if (objfile != nullptr && next < objfile->msymbols + objfile->minimal_symbol_count)
    *end = SYMBOL_VALUE_ADDRESS(next);
  else
    *end = *start + 1;
  return 1;
}

} // namespace

// Takes the first entry with a real line at or after FUNC_ADDR and still inside the function as
// the place where its body can be shown. Without a table, a known function or such an entry the
// address comes back unchanged.
CORE_ADDR skip_prologue_using_lineinfo(CORE_ADDR func_addr, symtab *symtab) {
  linetable *l = LINETABLE(symtab);
  CORE_ADDR start, end;
  if (l == nullptr || !function_range(func_addr, &start, &end))
    return func_addr;
  for (int i = 0; i < l->nitems; i++) {
    const linetable_entry *item = &l->item[i];
    if (item->line > 0 && func_addr <= item->pc && item->pc < end)
      return item->pc;
  }
  return func_addr;
}

// Moves SAL from a function's start to the first address past its prologue, and its line along
// with it. The machine's own analysis comes first and line tables then round the result to a line
// boundary. An explicit pc, or one in no known function, is left as it is.
void skip_prologue_sal(symtab_and_line *sal) {
  if (sal->explicit_pc)
    return;
  cleanup *old_chain = save_current_program_space();
  if (sal->pspace != nullptr)
    set_current_program_space(sal->pspace);

  symbol *function = function_at(sal->pc, sal->section);
  CORE_ADDR pc;
  obj_section *section;
  const char *name;
  objfile *objfile;
  if (function != nullptr) {
    fixup_symbol_section(function, nullptr);
    pc = BLOCK_START(SYMBOL_BLOCK_VALUE(function));
    section = SYMBOL_OBJ_SECTION(function);
    name = SYMBOL_LINKAGE_NAME(function);
    objfile = SYMBOL_SYMTAB(function) != nullptr ? SYMBOL_SYMTAB(function)->objfile : nullptr;
  } else {
    minimal_symbol *msymbol = lookup_minimal_symbol_by_pc_section(sal->pc, sal->section);
    if (msymbol == nullptr) {
      do_cleanups(old_chain);
      // Nothing in SAL has been changed so far; only the program space has to be put back.
      return;
    }
    objfile = msymbol_objfile(msymbol);
    pc = SYMBOL_VALUE_ADDRESS(msymbol);
    section = SYMBOL_OBJ_SECTION(msymbol);
    name = SYMBOL_LINKAGE_NAME(msymbol);
  }
  kvtarch *arch = objfile != nullptr && get_objfile_arch(objfile) != nullptr
                      ? get_objfile_arch(objfile)
                      : target_kvtarch;

  // The prologue is analysed where the code can be read now, so the address of an overlay that is
  // not mapped is moved to its load area, and the result is moved back afterwards.
  if (section_is_overlay(section) && !section_is_mapped(section))
    pc = overlay_unmapped_address(pc, section);
  pc += kvtarch_deprecated_function_start_offset(arch);
  pc = kvtarch_skip_prologue(arch, pc);
  pc = overlay_mapped_address(pc, section);

  symtab_and_line start_sal = find_pc_sect_line(pc, section, 0);
  // A prologue that ends mid-line: go on to the end of that line, while it
  // stays in the function.
  if (start_sal.pc != pc) {
    // If the analysis stops at 0x1006 in a line that covers 0x1004 - 0x100c, the stop goes to
    // 0x100c. The next line must still belong to the same function, judged by the block's range
    // or, without one, by the minimal symbol found at both addresses.
    int inside;
    if (function != nullptr)
      inside = BLOCK_START(SYMBOL_BLOCK_VALUE(function)) <= start_sal.end &&
               start_sal.end < BLOCK_END(SYMBOL_BLOCK_VALUE(function));
    else
      inside = lookup_minimal_symbol_by_pc_section(start_sal.end, section) ==
               lookup_minimal_symbol_by_pc_section(pc, section);
    if (inside) {
      pc = start_sal.end;
      start_sal = find_pc_sect_line(pc, section, 0);
    }
  }
  // Some targets put extra setup code at the start of main, which is skipped as well; the line has
  // to be looked up again afterwards.
  if (kvtarch_skip_main_prologue_p(arch) && name != nullptr && strcmp(name, "main") == 0) {
    pc = kvtarch_skip_main_prologue(arch, pc);
    start_sal = find_pc_sect_line(pc, section, 0);
  }
  if (function != nullptr && start_sal.symtab == nullptr &&
      SYMBOL_SYMTAB(function) != nullptr) {
    pc = skip_prologue_using_lineinfo(pc, SYMBOL_SYMTAB(function));
    start_sal = find_pc_sect_line(pc, section, 0);
  }

  do_cleanups(old_chain);

  // The address moves forward only: one already past the prologue stays where it is.
  if (sal->pc >= pc)
    return;
  sal->pc = pc;
  sal->section = section;
  // The user asked for this line, so the address moves but the line shown does not.
  if (sal->explicit_line)
    return;
  sal->symtab = start_sal.symtab;
  sal->line = start_sal.line;
  sal->end = start_sal.end;

  // At the site of an inlined call the caller's line is the one to show.
  block *b = block_for_pc_sect(sal->pc, sal->section);
  symbol *inlined = nullptr;
  // Climbs as far as the real function and overwrites the variable at each inlined block, so the
  // outermost inlined function remains.
  for (; b != nullptr; b = BLOCK_SUPERBLOCK(b)) {
    if (block_inlined_p(b))
      inlined = BLOCK_FUNCTION(b);
    else if (BLOCK_FUNCTION(b) != nullptr)
      break;
  }
  if (inlined != nullptr && SYMBOL_LINE(inlined) != 0) {
    sal->line = static_cast<int>(SYMBOL_LINE(inlined));
    sal->symtab = SYMBOL_SYMTAB(inlined);
  }
}

symtab_and_line find_function_start_sal(symbol *sym, int funfirstline) {
  fixup_symbol_section(sym, nullptr);
  CORE_ADDR start = BLOCK_START(SYMBOL_BLOCK_VALUE(sym));
  symtab_and_line sal = find_pc_sect_line(start, SYMBOL_OBJ_SECTION(sym), 0);
  // The line found starts before the function, so it belongs to other code. The bare start address
  // without a line is returned instead.
  if (sal.pc < start) {
    init_sal(&sal);
    sal.pspace = current_program_space;
    sal.pc = start;
    sal.section = SYMBOL_OBJ_SECTION(sym);
  }
  if (funfirstline)
    skip_prologue_sal(&sal);
  return sal;
}

// Estimates the prologue's end from line entries: the first line is taken as the prologue and the
// second as the start of the body. Returns 0 when that cannot be told, also when there is no line
// information, as end is 0 then.
CORE_ADDR skip_prologue_using_sal(kvtarch *arch, CORE_ADDR func_addr) {
  CORE_ADDR start_pc, end_pc;
  if (!function_range(func_addr, &start_pc, &end_pc))
    return 0;
  start_pc += kvtarch_deprecated_function_start_offset(arch);
  symtab_and_line prologue_sal = find_pc_line(start_pc, 0);
  if (prologue_sal.line != 0) {
    // Two entries at the function's first address: the compiler marks the
    // body's start there, and there is no prologue.
    if (prologue_sal.symtab->language != language_asm) {
      linetable *linetable = LINETABLE(prologue_sal.symtab);
      int idx = 0;
      while (idx < linetable->nitems &&
             !(linetable->item[idx].pc == prologue_sal.pc && linetable->item[idx].line != 0))
        idx++;
      if (idx + 1 < linetable->nitems && linetable->item[idx + 1].line != 0 &&
          linetable->item[idx + 1].pc == start_pc)
        return start_pc;
    }
    if (prologue_sal.end >= end_pc)
      return 0;
    while (prologue_sal.end < end_pc) {
      symtab_and_line sal = find_pc_line(prologue_sal.end, 0);
      if (sal.line == 0)
        break;
      if (sal.line >= prologue_sal.line)
        break;
      // The start of an inlined function's body ends the prologue.
      int inlined = 0;
      for (block *bl = block_for_pc(prologue_sal.end); bl != nullptr;
           bl = BLOCK_SUPERBLOCK(bl)) {
        if (block_inlined_p(bl)) {
          inlined = 1;
          break;
        }
        if (BLOCK_FUNCTION(bl) != nullptr)
          break;
      }
      if (inlined)
        break;
      prologue_sal = sal;
      if (prologue_sal.end >= end_pc)
        return prologue_sal.pc;
    }
  }
  if (prologue_sal.end < end_pc)
    return prologue_sal.end;
  return prologue_sal.pc;
}

// Says whether PC lies in its function's prologue. The function's first line is used when it ends
// inside the function; otherwise the machine's analysis decides.
int in_prologue(kvtarch *arch, CORE_ADDR pc, CORE_ADDR func_start) {
  CORE_ADDR func_addr, func_end;
  if (!function_range(pc, &func_addr, &func_end)) {
    // Nothing is known about the function, not even its start, so the answer is the cautious one:
    // yes.
    if (func_start == 0)
      return 1;
    CORE_ADDR prologue_end = kvtarch_skip_prologue(arch, func_start);
    return func_start <= pc && pc < prologue_end;
  }
  symtab_and_line sal = find_pc_line(func_addr, 0);
  if (sal.line != 0 && func_addr < sal.end && sal.end < func_end)
    return func_addr <= pc && pc < sal.end;
  CORE_ADDR prologue_end = kvtarch_skip_prologue(arch, func_addr);
  return func_addr <= pc && pc < prologue_end;
}

int producer_is_realview(const char *producer) {
  static const char *const arm_idents[] = {
      "ARM C Compiler, ADS",         "Thumb C Compiler, ADS",
      "ARM C++ Compiler, ADS",       "Thumb C++ Compiler, ADS",
      "ARM/Thumb C/C++ Compiler, RVCT", "ARM C/C++ Compiler, RVCT"};
  if (producer == nullptr)
    return 0;
  // Compared as prefixes, because more text, such as a version, may follow in the producer string.
  for (const char *ident : arm_idents)
    if (strncmp(producer, ident, strlen(ident)) == 0)
      return 1;
  return 0;
}

// ------------------------------------------------------------ lines to locations

namespace {

// Grows the array by one; a null array with a count of 0 is a valid start. The array is on the
// heap and belongs to whoever holds SALS.
void append_sal(symtabs_and_lines *sals, const symtab_and_line &sal) {
  sals->sals = static_cast<symtab_and_line *>(
      xrealloc(sals->sals, (sals->nelts + 1) * sizeof(symtab_and_line)));
  sals->sals[sals->nelts++] = sal;
}

} // namespace

// Appends a location for each entry of LINENO in the symtabs of this file, in each program space.
// When there is none, *BEST_ITEM and *BEST_SYMTAB name the entry with the nearest later line, for
// a second call. Symtabs not yet read in are not seen, so the caller expands them first.
int append_exact_match_to_sals(const char *filename, const char *fullname, int lineno,
                               symtabs_and_lines *ret, linetable_entry **best_item,
                               symtab **best_symtab) {
  int exact = 0;
  *best_item = nullptr;
  *best_symtab = nullptr;
  program_space *pspace;
  cleanup *old_chain = save_current_program_space();
  ALL_PSPACES(pspace) {
    set_current_program_space(pspace);
    objfile *objfile;
    symtab *symtab;
    ALL_SYMTABS(objfile, symtab) {
      if (filename_cmp(filename, symtab->filename) != 0)
        continue;
      if (fullname != nullptr) {
        const char *other = located_fullname(symtab);
        if (other != nullptr && filename_cmp(fullname, other) != 0)
          continue;
      }
      linetable *l = LINETABLE(symtab);
      if (l == nullptr)
        continue;
      for (int i = 0; i < l->nitems; i++) {
        linetable_entry *item = &l->item[i];
        if (item->line == lineno) {
          exact = 1;
          symtab_and_line sal;
          init_sal(&sal);
          sal.pspace = objfile->pspace;
          sal.symtab = symtab;
          sal.line = lineno;
          sal.pc = item->pc;
          append_sal(ret, sal);
        } else if (!exact && item->line > lineno &&
                   (*best_item == nullptr || item->line < (*best_item)->line)) {
          *best_item = item;
          *best_symtab = symtab;
        }
      }
    }
  }
  do_cleanups(old_chain);
  return exact;
}

symtabs_and_lines expand_line_sal(symtab_and_line sal) {
  symtabs_and_lines ret;
  ret.sals = nullptr;
  ret.nelts = 0;
  // Nothing to spread out: without a symtab or line there is nothing to search for, and a known pc
  // is already one place.
  if (sal.symtab == nullptr || sal.line == 0 || sal.pc != 0) {
    append_sal(&ret, sal);
    return ret;
  }

  cleanup *old_chain = save_current_program_space();
  program_space *pspace;
  // The units that mention the file are read in for all program spaces before any search, so that
  // no copy of the line is missed.
  ALL_PSPACES(pspace) {
    set_current_program_space(pspace);
    objfile *objfile;
    ALL_OBJFILES(objfile) {
      if (objfile->sf != nullptr)
        objfile->sf->qf->expand_symtabs_with_filename(objfile, sal.symtab->filename);
    }
  }
  do_cleanups(old_chain);

  const char *fullname = located_fullname(sal.symtab);
  linetable_entry *best_item;
  symtab *best_symtab;
  int exact = append_exact_match_to_sals(sal.symtab->filename, fullname, sal.line, &ret,
                                         &best_item, &best_symtab);
  if (!exact && best_item != nullptr)
    append_exact_match_to_sals(best_symtab->filename, located_fullname(best_symtab),
                               best_item->line, &ret, &best_item, &best_symtab);

  // One location per block: a line whose code is split (a loop) is one
  // place, a line copied into several functions is one place in each.
  std::vector<block *> blocks(ret.nelts);
  old_chain = save_current_program_space();
  for (int i = 0; i < ret.nelts; i++) {
    // Blocks are looked up in the current program space, so each location needs its own to be
    // current.
    set_current_program_space(ret.sals[i].pspace);
    blocks[i] = block_for_pc_sect(ret.sals[i].pc, ret.sals[i].section);
  }
  do_cleanups(old_chain);

  symtabs_and_lines kept;
  kept.sals = nullptr;
  kept.nelts = 0;
  for (int i = 0; i < ret.nelts; i++) {
    int dup = 0;
    // Locations without a block cannot be compared and are kept. For blocks A, A, B the first and
    // the third remain, in the order in which they were found.
    if (blocks[i] != nullptr)
      for (int j = 0; j < i; j++)
        if (blocks[j] == blocks[i]) {
          dup = 1;
          break;
        }
    if (!dup)
      append_sal(&kept, ret.sals[i]);
  }
  // The kept locations were copied by value, so the first array can go. The caller frees the
  // returned one.
  xfree(ret.sals);
  return kept;
}
