// Minimal symbols: collection in fixed bunches, installation (sort, compact,
// hash), and lookup by name and by address.
#include "kvt/symtab/minsyms.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "kvt/cp/cp-abi.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "kvt/format.h"
#include "kvt/utils.h"
#include "oxl/oxl.h"


// Keeps each object file's minimal symbols as one array sorted by address, with hash tables by
// linkage name and by demangled name. Readers start a collection, record symbols into shared
// bunches, and have install_minimal_symbols merge them with the file's earlier ones into a new
// array and rebuild both tables. Name lookups walk one chain per object file and table, so names
// that compare equal must hash alike: msymbol_hash_iw skips white space and stops at '(' to suit
// strcmp_iw. Address lookups find the section of a pc, then search the sorted array by halves.
unsigned int msymbol_hash_iw(const char *string) {
  unsigned int hash = 0;
  while (*string && *string != '(') {
    while (isspace(static_cast<unsigned char>(*string)))
      ++string;
    if (*string && *string != '(') {
      hash = hash * 67 + static_cast<unsigned int>(static_cast<signed char>(*string)) - 113;
      ++string;
    }
  }
  return hash;
}

// Unsigned arithmetic wraps by design: "ab" goes from -16 to -1087, held as 4294966209. The signed
// char cast gives bytes above 127 one value on hosts of either char signedness. For a name without
// white space or '(' the result equals that of msymbol_hash_iw.
unsigned int msymbol_hash(const char *string) {
  unsigned int hash = 0;
  for (; *string; ++string)
    hash = hash * 67 + static_cast<unsigned int>(static_cast<signed char>(*string)) - 113;
  return hash;
}

// New entries go to the head of the chain. As the tables are built in address order, a chain runs
// from the highest address down, and a lookup that stops at its first match gets the highest one.
void add_minsym_to_hash_table(minimal_symbol *sym, minimal_symbol **table) {
  if (sym->hash_next == nullptr) {
    unsigned int hash = msymbol_hash(SYMBOL_LINKAGE_NAME(sym)) % MINIMAL_SYMBOL_HASH_SIZE;
    sym->hash_next = table[hash];
    table[hash] = sym;
  }
}

// Uses a link field of its own, so one symbol can be on a chain in each table at once.
static void add_minsym_to_demangled_hash_table(minimal_symbol *sym, minimal_symbol **table) {
  if (sym->demangled_hash_next == nullptr) {
    unsigned int hash = msymbol_hash_iw(symbol_search_name(sym)) % MINIMAL_SYMBOL_HASH_SIZE;
    sym->demangled_hash_next = table[hash];
    table[hash] = sym;
  }
}

// ------------------------------------------------------------ collecting

namespace {

constexpr int BUNCH_SIZE = 127;

// Bunches are never moved once made, because the vector holds pointers to them. A record returned
// to a reader can thus still be filled in while more symbols are recorded.
struct msym_bunch {
  minimal_symbol contents[BUNCH_SIZE];
};

// Newest bunch last; one reader records at a time.
std::vector<std::unique_ptr<msym_bunch>> msym_bunches;
// The next free slot of the newest bunch. BUNCH_SIZE means full or no bunch yet, and makes the
// next record open a new one.
int msym_bunch_index = BUNCH_SIZE;
int msym_count;

// The same reset as init_minimal_symbol_collection, in the form that make_cleanup calls.
void discard_minimal_symbols(void *) {
  msym_bunches.clear();
  msym_bunch_index = BUNCH_SIZE;
  msym_count = 0;
}

} // namespace

void init_minimal_symbol_collection(void) {
  msym_count = 0;
  msym_bunches.clear();
  msym_bunch_index = BUNCH_SIZE;
}

cleanup *make_cleanup_discard_minimal_symbols(void) {
  return make_cleanup(discard_minimal_symbols, nullptr);
}

// An object file with no file behind it borrows the prefix character of the program space's main
// symbol file; '\0' means names carry no prefix.
static char symbol_leading_char(objfile *objfile) {
  oxl *abfd = objfile->obfd;
  if (abfd == nullptr && current_program_space->symfile_object_file != nullptr)
    abfd = current_program_space->symfile_object_file->obfd;
  return abfd != nullptr ? abfd->target->symbol_leading_char : '\0';
}

namespace {

// The object file's record of SECTION, or null.  The records follow the
// file's section list, whose sections the object-file library only ever
// appends, with rising indexes: a binary search by index finds it, where
// an object of tens of thousands of sections has as many symbols.
obj_section *find_objfile_section(objfile *objfile, oxl_section *section) {
  obj_section *lo = objfile->sections, *hi = objfile->sections_end;
  while (lo < hi) {
    obj_section *mid = lo + (hi - lo) / 2;
    if (mid->the_oxl_section->index < section->index)
      lo = mid + 1;
    else
      hi = mid;
  }
  // An equal index is not enough, since a section of another file can have the same one; the
  // pointer itself must match.
  return lo < objfile->sections_end && lo->the_oxl_section == section ? lo : nullptr;
}

} // namespace

// Returns null for a name that is dropped. Otherwise the record lives in a bunch until
// install_minimal_symbols copies it, so the caller must set further fields, such as size and file
// name, before then.
minimal_symbol *prim_record_minimal_symbol_full(const char *name, int name_len, int copy_name,
                                                CORE_ADDR address, minimal_symbol_type ms_type,
                                                int section, oxl_section *oxl_section,
                                                objfile *objfile) {
  if (ms_type == mst_file_text) {
    // The compiler's own markers say nothing about the program.
    if (strcmp(name, "xqr_compiled.") == 0 || strcmp(name, "xqr2_compiled.") == 0)
      return nullptr;
  }
  char leading = symbol_leading_char(objfile);
  // With '_' as the leading character, "_main" of length 5 is recorded as "main" of length 4. The
  // marker test above sees the name before this step, the one below after it.
  if (leading != '\0' && name[0] == leading) {
    name++;
    name_len--;
  }
  if (ms_type == mst_file_text && strncmp(name, "__zuk_compiled", 14) == 0)
    return nullptr;

  if (msym_bunch_index == BUNCH_SIZE) {
    // Each record is cleared as it is taken: the bunch itself need not be.
    msym_bunches.push_back(std::unique_ptr<msym_bunch>(new msym_bunch));
    msym_bunch_index = 0;
  }
  minimal_symbol *msymbol = &msym_bunches.back()->contents[msym_bunch_index];
  // Clearing gives the fields not set here, such as the size, the file name and the hash links,
  // their zero values; the memory of a new bunch has no defined contents.
  memset(msymbol, 0, sizeof *msymbol);
  msymbol->language = language_auto;
  symbol_set_names(msymbol, name, name_len, copy_name, objfile);
  msymbol->address = address;
  msymbol->section = static_cast<short>(section);
  msymbol->obj_sect = nullptr;
  // Stays null when the caller gives no section; search_by_pc then does not filter the symbol by
  // section.
  if (oxl_section != nullptr)
    msymbol->obj_sect = find_objfile_section(objfile, oxl_section);
  msymbol->type = static_cast<unsigned char>(ms_type);
  msym_bunch_index++;
  msym_count++;
  OBJSTAT(objfile, n_minsyms++);
  return msymbol;
}

minimal_symbol *prim_record_minimal_symbol_and_info(const char *name, CORE_ADDR address,
                                                    minimal_symbol_type ms_type, int section,
                                                    oxl_section *oxl_section, objfile *objfile) {
  return prim_record_minimal_symbol_full(name, static_cast<int>(strlen(name)), 1, address, ms_type,
                                         section, oxl_section, objfile);
}

void prim_record_minimal_symbol(const char *name, CORE_ADDR address, minimal_symbol_type ms_type,
                                objfile *objfile) {
  int section;
  // Works out the section index from the type alone. A missing text or data section is an internal
  // error, while a missing bss section just passes its index through, and other types get -1.
  switch (ms_type) {
  case mst_text:
  case mst_file_text:
  case mst_solib_trampoline:
    if (objfile->sect_index_text == -1)
      internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
    section = objfile->sect_index_text;
    break;
  case mst_data:
  case mst_file_data:
    if (objfile->sect_index_data == -1)
      internal_error(__FILE__, __LINE__, _("sect_index_data not initialized"));
    section = objfile->sect_index_data;
    break;
  case mst_bss:
  case mst_file_bss:
    section = objfile->sect_index_bss;
    break;
  default:
    section = -1;
  }
  prim_record_minimal_symbol_and_info(name, address, ms_type, section, nullptr, objfile);
}

// ------------------------------------------------------------ installing

static bool compare_minimal_symbols(const minimal_symbol &a, const minimal_symbol &b) {
  // Address first, then name, with unnamed records after named ones. sort_minimal_symbols has to
  // yield this same order, since compaction relies on equal names being neighbours and
  // msymbols_sort sorts by this function.
  if (a.address != b.address)
    return a.address < b.address;
  const char *na = a.name, *nb = b.name;
  if (na != nullptr && nb != nullptr)
    return strcmp(na, nb) < 0;
  return na != nullptr && nb == nullptr;
}

// The records of RECS in the stable order of compare_minimal_symbols: the
// addresses are sorted by their digits (which keeps the records' order among
// equal ones), then each run of one address by name, ties broken by
// position.  Records are large: only pointers move.
static void sort_minimal_symbols(std::vector<minimal_symbol *> &recs) {
  // The address is kept beside the pointer, so the digit passes need not touch the large records.
  struct key {
    CORE_ADDR address;
    minimal_symbol *rec;
  };
  size_t n = recs.size();
  std::vector<key> keys(n), spare(n);
  // The OR of all addresses shows the highest bit in use, which ends the passes early: addresses
  // below 0x400000 fit in 22 bits and need two passes of 11, while 0x401000 needs a third.
  CORE_ADDR all = 0;
  for (size_t i = 0; i < n; i++) {
    keys[i] = {recs[i]->address, recs[i]};
    all |= recs[i]->address;
  }
  constexpr unsigned digit_bits = 11;
  constexpr size_t radix = size_t(1) << digit_bits;
  std::vector<size_t> count(radix);
  for (unsigned shift = 0; shift < 64 && (all >> shift) != 0; shift += digit_bits) {
    std::fill(count.begin(), count.end(), 0);
    for (const key &k : keys)
      count[(k.address >> shift) & (radix - 1)]++;
    // Turns the counts into each digit's first position: 2, 0, 3 become 0, 2, 2.
    size_t at = 0;
    for (size_t &c : count) {
      size_t here = c;
      c = at;
      at += here;
    }
    // Going through the keys in order keeps equal digits in their former order. Each pass depends
    // on this to preserve what the passes on lower digits achieved.
    for (const key &k : keys)
      spare[count[(k.address >> shift) & (radix - 1)]++] = k;
    // After the swap keys holds the latest order, whatever the number of passes.
    keys.swap(spare);
  }
  // Two null names, or one shared string, count as equal, as stable_sort needs; a null name sorts
  // after any real one.
  auto by_name = [](const key &a, const key &b) {
    const char *na = a.rec->name, *nb = b.rec->name;
    if (na == nb)
      return false;
    if (na != nullptr && nb != nullptr)
      return strcmp(na, nb) < 0;
    return na != nullptr;
  };
  // The keys from i up to j share one address. A run of one needs no sort by name, which spares
  // most string comparisons when addresses are distinct.
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && keys[j].address == keys[i].address)
      j++;
    if (j - i > 1)
      std::stable_sort(keys.begin() + i, keys.begin() + j, by_name);
    i = j;
  }
  for (size_t i = 0; i < n; i++)
    recs[i] = keys[i].rec;
}

// Of neighbours with one address and one name only the last stays; it
// takes over a known kind when its own is unknown.
static void compact_minimal_symbols(std::vector<minimal_symbol *> &recs) {
  // The last record is taken without a test below, so an empty list has to leave here.
  if (recs.empty())
    return;
  size_t to = 0;
  for (size_t from = 0; from + 1 < recs.size(); from++) {
    minimal_symbol *m = recs[from], *next = recs[from + 1];
    if (m->address == next->address && strcmp(SYMBOL_LINKAGE_NAME(m), SYMBOL_LINKAGE_NAME(next)) == 0) {
      // The kind travels along a longer run: if only the first of three is known, the second takes
      // it and then passes it to the third, the one that stays.
      if (MSYMBOL_TYPE(next) == mst_unknown)
        MSYMBOL_TYPE(next) = MSYMBOL_TYPE(m);
    } else
      recs[to++] = m;
  }
  // The last record has no successor to yield to, so it is always kept. TO never passes the
  // reading position, which makes the work in place possible.
  recs[to++] = recs.back();
  recs.resize(to);
}

static void build_minimal_symbol_hash_tables(objfile *objfile) {
  std::fill(std::begin(objfile->msymbol_hash), std::end(objfile->msymbol_hash), nullptr);
  std::fill(std::begin(objfile->msymbol_demangled_hash), std::end(objfile->msymbol_demangled_hash),
            nullptr);
  // The links must be cleared in a separate pass first: the add functions take a non-null link to
  // mean already entered, and records copied from an earlier array still carry links into it.
  for (int i = objfile->minimal_symbol_count; i--;) {
    minimal_symbol *msym = &objfile->msymbols[i];
    msym->hash_next = nullptr;
    msym->demangled_hash_next = nullptr;
  }
  for (int i = 0; i < objfile->minimal_symbol_count; i++) {
    minimal_symbol *msym = &objfile->msymbols[i];
    add_minsym_to_hash_table(msym, objfile->msymbol_hash);
    const char *search = symbol_search_name(msym);
    // Only a symbol whose search name differs from its linkage name goes into the second table;
    // the first already serves the others. The pointer comparison saves the strcmp when both are
    // one string.
    if (search != SYMBOL_LINKAGE_NAME(msym) && strcmp(search, SYMBOL_LINKAGE_NAME(msym)) != 0)
      add_minsym_to_demangled_hash_table(msym, objfile->msymbol_demangled_hash);
  }
}

// Puts a zeroed record after the last one as an end mark. An array that already exists must have a
// spare slot for it, as the one from install_minimal_symbols does.
void terminate_minimal_symbol_table(objfile *objfile) {
  if (objfile->msymbols == nullptr)
    objfile->msymbols = static_cast<minimal_symbol *>(
        objfile_pool_alloc(objfile, sizeof(minimal_symbol)));
  minimal_symbol *m = &objfile->msymbols[objfile->minimal_symbol_count];
  memset(m, 0, sizeof *m);
}

void install_minimal_symbols(objfile *objfile) {
  // With nothing collected, the file's existing array and hash tables stay as they are.
  if (msym_count <= 0)
    return;
  // The records are sorted and compacted through pointers and copied once,
  // into the object file's own array: a big symbol table's records fill
  // megabytes.
  std::vector<minimal_symbol *> recs;
  recs.reserve(static_cast<size_t>(msym_count + objfile->minimal_symbol_count));
  // The existing records go in first. Compaction keeps the last of equal ones, so a newly read
  // record replaces an old one with the same address and name.
  for (int i = 0; i < objfile->minimal_symbol_count; i++)
    recs.push_back(&objfile->msymbols[i]);
  for (size_t b = msym_bunches.size(); b-- > 0;) {
    // Only the newest bunch can be partly filled: 300 symbols make bunches of 127, 127 and 46.
    int n = b + 1 == msym_bunches.size() ? msym_bunch_index : BUNCH_SIZE;
    for (int i = 0; i < n; i++)
      recs.push_back(&msym_bunches[b]->contents[i]);
  }
  // The next record will open a new bunch, but the present ones must stay until the copy below,
  // because recs points into them.
  msym_bunch_index = BUNCH_SIZE;
  sort_minimal_symbols(recs);
  compact_minimal_symbols(recs);
  int mcount = static_cast<int>(recs.size());
  // A new array is made at each installation, with one slot more for the end mark. A pointer into
  // the former array is no longer on any chain, so msymbol_objfile would not find it.
  minimal_symbol *msymbols = static_cast<minimal_symbol *>(
      objfile_pool_alloc(objfile, sizeof(minimal_symbol) * (mcount + 1)));
  for (int i = 0; i < mcount; i++)
    msymbols[i] = *recs[i];
  memset(&msymbols[mcount], 0, sizeof(minimal_symbol));
  objfile->minimal_symbol_count = mcount;
  objfile->msymbols = msymbols;
  // One demangled name with the "_Z" prefix settles the choice, so the search stops there.
  for (int i = 0; i < mcount; i++)
    if (strncmp(msymbols[i].name, "_Z", 2) == 0 && msymbols[i].demangled_name != nullptr) {
      set_cp_abi_as_auto_default("zuk-v3");
      break;
    }
  build_minimal_symbol_hash_tables(objfile);
}

// Sorts the records in place, so a pointer held from before may now show another symbol. The
// chains link records by address in the array and must be rebuilt for the same reason.
void msymbols_sort(objfile *objfile) {
  std::stable_sort(objfile->msymbols, objfile->msymbols + objfile->minimal_symbol_count,
                   compare_minimal_symbols);
  build_minimal_symbol_hash_tables(objfile);
}

// ------------------------------------------------------------ by name

static bool objfile_passes(objfile *objfile, struct objfile *objf) {
  // Null lets every file through. Asking for one file also admits the separate debug file that
  // points back to it.
  return objf == nullptr || objfile == objf || objf == objfile->separate_debug_objfile_backlink;
}

// An external symbol ends the search at once. File-local matches and trampolines are only
// remembered while the remaining files are searched, and are returned, in that order of
// preference, if no external symbol turns up.
minimal_symbol *lookup_minimal_symbol(const char *name, const char *sfile, objfile *objf) {
  minimal_symbol *found_symbol = nullptr;
  minimal_symbol *found_file_symbol = nullptr;
  minimal_symbol *trampoline_symbol = nullptr;
  unsigned int hash = msymbol_hash(name) % MINIMAL_SYMBOL_HASH_SIZE;
  unsigned int dem_hash = msymbol_hash_iw(name) % MINIMAL_SYMBOL_HASH_SIZE;
  // File-local symbols are compared by base name: "/src/lib/a.c" is looked up as "a.c".
  if (sfile != nullptr) {
    const char *p = strrchr(sfile, '/');
    if (p != nullptr)
      sfile = p + 1;
  }
  objfile *objfile;
  for (objfile = current_program_space->objfiles; objfile != nullptr && found_symbol == nullptr;
       objfile = objfile->next) {
    if (!objfile_passes(objfile, objf))
      continue;
    // The linkage names are tried first, then the demangled ones, whose table holds just the
    // symbols where the two differ. The second pass compares with strcmp_iw and so needs the other
    // hash.
    for (int pass = 1; pass <= 2 && found_symbol == nullptr; pass++) {
      minimal_symbol *msymbol =
          pass == 1 ? objfile->msymbol_hash[hash] : objfile->msymbol_demangled_hash[dem_hash];
      while (msymbol != nullptr && found_symbol == nullptr) {
        int match = pass == 1 ? strcmp(SYMBOL_LINKAGE_NAME(msymbol), name) == 0
                              : strcmp_iw(symbol_search_name(msymbol), name) == 0;
        if (match) {
          switch (MSYMBOL_TYPE(msymbol)) {
          case mst_file_text:
          case mst_file_data:
          case mst_file_bss:
            // A later file-local match replaces an earlier one, whereas the first trampoline met
            // is the one that stays.
            if (sfile == nullptr ||
                (msymbol->filename != nullptr && strcmp(msymbol->filename, sfile) == 0))
              found_file_symbol = msymbol;
            break;
          case mst_solib_trampoline:
            if (trampoline_symbol == nullptr)
              trampoline_symbol = msymbol;
            break;
          default:
            found_symbol = msymbol;
            break;
          }
        }
        msymbol = pass == 1 ? msymbol->hash_next : msymbol->demangled_hash_next;
      }
    }
  }
  if (found_symbol != nullptr)
    return found_symbol;
  if (found_file_symbol != nullptr)
    return found_file_symbol;
  return trampoline_symbol;
}

// Goes by linkage name alone and passes over data symbols and trampolines. An external function
// ends the search; a file-local one is the fallback.
minimal_symbol *lookup_minimal_symbol_text(const char *name, objfile *objf) {
  minimal_symbol *found_symbol = nullptr, *found_file_symbol = nullptr;
  unsigned int hash = msymbol_hash(name) % MINIMAL_SYMBOL_HASH_SIZE;
  for (objfile *objfile = current_program_space->objfiles;
       objfile != nullptr && found_symbol == nullptr; objfile = objfile->next) {
    if (!objfile_passes(objfile, objf))
      continue;
    for (minimal_symbol *m = objfile->msymbol_hash[hash]; m != nullptr && found_symbol == nullptr;
         m = m->hash_next)
      if (strcmp(SYMBOL_LINKAGE_NAME(m), name) == 0 &&
          (MSYMBOL_TYPE(m) == mst_text || MSYMBOL_TYPE(m) == mst_file_text)) {
        if (MSYMBOL_TYPE(m) == mst_file_text)
          found_file_symbol = m;
        else
          found_symbol = m;
      }
  }
  return found_symbol != nullptr ? found_symbol : found_file_symbol;
}

// Both address and name must agree, which picks one out of several symbols of the same name, or of
// several names at one address.
minimal_symbol *lookup_minimal_symbol_by_pc_name(CORE_ADDR pc, const char *name, objfile *objf) {
  unsigned int hash = msymbol_hash(name) % MINIMAL_SYMBOL_HASH_SIZE;
  for (objfile *objfile = current_program_space->objfiles; objfile != nullptr;
       objfile = objfile->next) {
    if (!objfile_passes(objfile, objf))
      continue;
    for (minimal_symbol *m = objfile->msymbol_hash[hash]; m != nullptr; m = m->hash_next)
      if (SYMBOL_VALUE_ADDRESS(m) == pc && strcmp(SYMBOL_LINKAGE_NAME(m), name) == 0)
        return m;
  }
  return nullptr;
}

minimal_symbol *lookup_minimal_symbol_solib_trampoline(const char *name, objfile *objf) {
  unsigned int hash = msymbol_hash(name) % MINIMAL_SYMBOL_HASH_SIZE;
  for (objfile *objfile = current_program_space->objfiles; objfile != nullptr;
       objfile = objfile->next) {
    if (!objfile_passes(objfile, objf))
      continue;
    for (minimal_symbol *m = objfile->msymbol_hash[hash]; m != nullptr; m = m->hash_next)
      if (strcmp(SYMBOL_LINKAGE_NAME(m), name) == 0 && MSYMBOL_TYPE(m) == mst_solib_trampoline)
        return m;
  }
  return nullptr;
}

// Takes the first match of any type, in the order of the object file list. *OBJFILE_P is written
// only on success.
minimal_symbol *lookup_minimal_symbol_and_objfile(const char *name, objfile **objfile_p) {
  unsigned int hash = msymbol_hash(name) % MINIMAL_SYMBOL_HASH_SIZE;
  for (objfile *objfile = current_program_space->objfiles; objfile != nullptr;
       objfile = objfile->next)
    for (minimal_symbol *m = objfile->msymbol_hash[hash]; m != nullptr; m = m->hash_next)
      if (strcmp(SYMBOL_LINKAGE_NAME(m), name) == 0) {
        *objfile_p = objfile;
        return m;
      }
  return nullptr;
}

// Compares pointers, not names, over all program spaces. SYM must therefore be a record of an
// installed array; one still in a bunch ends in the internal error.
objfile *msymbol_objfile(minimal_symbol *sym) {
  unsigned int hash = msymbol_hash(SYMBOL_LINKAGE_NAME(sym)) % MINIMAL_SYMBOL_HASH_SIZE;
  program_space *pspace;
  ALL_PSPACES(pspace)
  for (objfile *objf = pspace->objfiles; objf != nullptr; objf = objf->next)
    for (minimal_symbol *tsym = objf->msymbol_hash[hash]; tsym != nullptr; tsym = tsym->hash_next)
      if (tsym == sym)
        return objf;
  internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
}

// ------------------------------------------------------------ by address

static int preferred_type(int want_trampoline) {
  return want_trampoline ? mst_solib_trampoline : mst_text;
}

namespace {

// The addresses that compare with every bound a search looked at as its
// address did: [*low, *high), narrowed at each comparison when asked for.
struct pc_sides {
  // LOW and HIGH are either both set or both null, as only LOW is tested before both are used.
  CORE_ADDR pc;
  CORE_ADDR *low;
  CORE_ADDR *high;

  // pc >= BOUND.
  bool at_or_above(CORE_ADDR bound) const {
    // With the range [0x1000, 0x2000) and pc 0x1800, a bound of 0x1400 raises low to 0x1400 and
    // one of 0x1900 lowers high to 0x1900.
    bool above = pc >= bound;
    if (low != nullptr) {
      if (above)
        *low = std::max(*low, bound);
      else
        *high = std::min(*high, bound);
    }
    return above;
  }
  // Every address of [START, END) is answered as pc is.
  void within(CORE_ADDR start, CORE_ADDR end) const {
    if (low != nullptr) {
      *low = std::max(*low, start);
      *high = std::min(*high, end);
    }
  }
};

// Searches SECTION's object file and its separate debug files, and returns the candidate with the
// highest address. In each file it starts at the last symbol at or below pc and walks down past
// unsuitable ones. A comparison of pc that sways the answer must go through AT, or the range
// reported to the caller would come out too wide.
minimal_symbol *search_by_pc(const pc_sides &at, obj_section *section, int want_trampoline) {
  const CORE_ADDR pc = at.pc;
  int want_type = preferred_type(want_trampoline);
  int other_type = want_trampoline ? mst_text : mst_solib_trampoline;
  minimal_symbol *best_symbol = nullptr;
  for (objfile *objfile = section->objfile; objfile != nullptr;
       objfile = objfile_separate_debug_iterate(section->objfile, objfile)) {
    minimal_symbol *msymbol = objfile->msymbols;
    // If even the lowest symbol lies above pc, the file has no candidate. This also guarantees
    // that the search below ends, since symbol 0 is at or below pc.
    if (objfile->minimal_symbol_count <= 0 || !at.at_or_above(SYMBOL_VALUE_ADDRESS(&msymbol[0])))
      continue;
    int lo = 0, hi = objfile->minimal_symbol_count - 1;
    // The last symbol at or below pc.
    while (SYMBOL_VALUE_ADDRESS(&msymbol[hi]) > pc) {
      int mid = (lo + hi) / 2;
      // The test lo == mid ends the search when two neighbours are left. For 0x10, 0x20, 0x30 and
      // pc 0x28, lo moves to 1, then mid is 1 again and hi becomes 1, the symbol at 0x20.
      if (SYMBOL_VALUE_ADDRESS(&msymbol[mid]) >= pc || lo == mid)
        hi = mid;
      else
        lo = mid;
    }
    // Moves to the last of the symbols sharing this address, so the walk down sees all of them.
    while (hi < objfile->minimal_symbol_count - 1 &&
           SYMBOL_VALUE_ADDRESS(&msymbol[hi]) == SYMBOL_VALUE_ADDRESS(&msymbol[hi + 1]))
      hi++;
    // The table is sorted: every address from that symbol's to the next
    // one's starts from it.
    at.within(SYMBOL_VALUE_ADDRESS(&msymbol[hi]),
              hi + 1 < objfile->minimal_symbol_count ? SYMBOL_VALUE_ADDRESS(&msymbol[hi + 1])
                                                      : ~static_cast<CORE_ADDR>(0));
    // The first sizeless symbol met, which is the nearest to pc, kept in case no sized symbol
    // covers it.
    int best_zero_sized = -1;
    while (hi >= 0) {
      if (MSYMBOL_TYPE(&msymbol[hi]) == mst_abs) {
        hi--;
        continue;
      }
      // Overlapping sections can put symbols of different sections at one address. A symbol with
      // no recorded section is let through.
      if (SYMBOL_OBJ_SECTION(&msymbol[hi]) != nullptr &&
          !matching_obj_sections(SYMBOL_OBJ_SECTION(&msymbol[hi]), section)) {
        hi--;
        continue;
      }
      // Where a text symbol and a trampoline describe the same place, steps down to the wanted
      // kind. For a PLT entry "puts" sorts before "puts@plt", so a search for trampolines starts
      // at the text symbol and moves to "puts".
      if (hi > 0 && MSYMBOL_TYPE(&msymbol[hi]) == other_type &&
          MSYMBOL_TYPE(&msymbol[hi - 1]) == want_type &&
          MSYMBOL_SIZE(&msymbol[hi]) == MSYMBOL_SIZE(&msymbol[hi - 1]) &&
          SYMBOL_VALUE_ADDRESS(&msymbol[hi]) == SYMBOL_VALUE_ADDRESS(&msymbol[hi - 1]) &&
          SYMBOL_OBJ_SECTION(&msymbol[hi]) == SYMBOL_OBJ_SECTION(&msymbol[hi - 1])) {
        hi--;
        continue;
      }
      if (MSYMBOL_SIZE(&msymbol[hi]) == 0) {
        if (best_zero_sized == -1)
          best_zero_sized = hi;
        hi--;
        continue;
      }
      // Steps out of a nested symbol that ends before pc if the one below still covers it. With
      // 0x1000 of size 0x100, 0x1040 of size 0x10 and pc 0x1080, the answer is the one at 0x1000.
      if (hi > 0 && MSYMBOL_SIZE(&msymbol[hi]) != 0 &&
          at.at_or_above(SYMBOL_VALUE_ADDRESS(&msymbol[hi]) + MSYMBOL_SIZE(&msymbol[hi])) &&
          !at.at_or_above(SYMBOL_VALUE_ADDRESS(&msymbol[hi - 1]) + MSYMBOL_SIZE(&msymbol[hi - 1]))) {
        hi--;
        continue;
      }
      break;
    }
    // The walk ran off the start without finding a sized symbol, so the sizeless one is the best
    // there is.
    if (best_zero_sized != -1 && (hi < 0 || MSYMBOL_SIZE(&msymbol[hi]) == 0))
      hi = best_zero_sized;
    // Here pc lies past the end of the sized symbol. A sizeless symbol met on the way is
    // preferred, as its extent is unknown; without one, this file gives no answer.
    if (hi >= 0 && MSYMBOL_SIZE(&msymbol[hi]) != 0 &&
        at.at_or_above(SYMBOL_VALUE_ADDRESS(&msymbol[hi]) + MSYMBOL_SIZE(&msymbol[hi]))) {
      if (best_zero_sized != -1)
        hi = best_zero_sized;
      else
        continue;
    }
    // The strict comparison means that at equal addresses the file searched earlier keeps its
    // symbol.
    if (hi >= 0 && (best_symbol == nullptr ||
                    SYMBOL_VALUE_ADDRESS(best_symbol) < SYMBOL_VALUE_ADDRESS(&msymbol[hi])))
      best_symbol = &msymbol[hi];
  }
  return best_symbol;
}

} // namespace

minimal_symbol *lookup_minimal_symbol_by_pc_section_1(CORE_ADDR pc, obj_section *section,
                                                      int want_trampoline) {
  kvt_assert(section != NULL);
  return search_by_pc({pc, nullptr, nullptr}, section, want_trampoline);
}

// *LOW and *HIGH must hold a range on entry, because they are only narrowed. On return, any
// address in [*low, *high) would get the same answer as pc, so the result can serve for the whole
// stretch while the tables stay as they are.
minimal_symbol *lookup_minimal_symbol_by_pc_range(CORE_ADDR pc, CORE_ADDR *low, CORE_ADDR *high) {
  obj_section *section = find_pc_section(pc);
  if (section == nullptr) {
    // Nothing to narrow to: an empty stretch.
    *low = *high = pc;
    return nullptr;
  }
  *low = std::max(*low, obj_section_addr(section));
  *high = std::min(*high, obj_section_endaddr(section));
  return search_by_pc({pc, low, high}, section, 0);
}

minimal_symbol *lookup_minimal_symbol_by_pc_section(CORE_ADDR pc, obj_section *section) {
  // A null SECTION means look it up from pc; an address in no known section has no symbol.
  if (section == nullptr) {
    section = find_pc_section(pc);
    if (section == nullptr)
      return nullptr;
  }
  return lookup_minimal_symbol_by_pc_section_1(pc, section, 0);
}

minimal_symbol *lookup_minimal_symbol_by_pc(CORE_ADDR pc) {
  return lookup_minimal_symbol_by_pc_section(pc, nullptr);
}

minimal_symbol *lookup_solib_trampoline_symbol_by_pc(CORE_ADDR pc) {
  obj_section *section = find_pc_section(pc);
  if (section == nullptr)
    return nullptr;
  minimal_symbol *msymbol = lookup_minimal_symbol_by_pc_section_1(pc, section, 1);
  // The search merely prefers trampolines and may return an ordinary function, so the type has to
  // be checked again.
  if (msymbol != nullptr && MSYMBOL_TYPE(msymbol) == mst_solib_trampoline)
    return msymbol;
  return nullptr;
}
