// The symbol store's containers and builder: byte caches, address maps,
// dictionaries, units built through the table builder, their blocks and
// lines, and partial symbol tables that expand through the builder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/complaints.h"
#include "kvt/defs.h"
#include "kvt/symtab/addrmap.h"
#include "kvt/symtab/bcache.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"
#include "libmerrow/objalloc.h"
#include "libmerrow/demangle.h"
#include "oxl/oxl.h"

namespace {

// Gives each test a new object file and a reset builder. Symbols from sym() and blocks from
// function() are made in objf, so their pointers hold until TearDown and no longer. The builder
// works through globals (current_subfile, local_symbols, file_symbols, global_symbols), so a test
// opens a unit with start_symtab, fills it, and closes it with end_symtab before it looks at
// blocks or lines.
class SymStore : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The suite set-up can run more than once in a process, for example when gtest repeats the
    // tests; the flag keeps the shell from being started a second time.
    static bool done;
    if (!done) {
      done = true;
      start_batch_shell();
    }
  }
  void SetUp() override {
    // Both streams outlive a test. Rewinding them here means that out() returns text printed by
    // the current test and not by the one before.
    ui_file_rewind(kvt_stdout);
    ui_file_rewind(kvt_stderr);
    objf = allocate_objfile(nullptr, 0);
    buildsym_init();
  }
  void TearDown() override {
    // The pending lists point at symbols made in the object file's pool, so they are dropped
    // before the file itself goes.
    really_free_pendings(nullptr);
    free_all_objfiles();
  }
  static std::string out() { return take_bytes(kvt_stdout); }

  // Makes a zeroed symbol in objf's pool, so flags such as is_argument and is_inlined start at 0
  // and the caller sets them afterwards. The name may come from a temporary string: tests pass
  // c_str() of one and read the name back after it is gone.
  symbol *sym(const char *name, address_class aclass = LOC_STATIC, CORE_ADDR value = 0,
              domain_enum domain = VAR_DOMAIN, enum language lang = language_c) {
    symbol *s = static_cast<symbol *>(objfile_pool_alloc(objf, sizeof(symbol)));
    memset(s, 0, sizeof *s);
    // The language has to be in place before the names are set, because it decides whether and how
    // the name is demangled; symbol_set_names may also change it, as it does from language_unknown
    // to language_cplus.
    s->language = static_cast<unsigned char>(lang);
    symbol_set_names(s, name, static_cast<int>(strlen(name)), 1, objf);
    SYMBOL_CLASS(s) = aclass;
    SYMBOL_DOMAIN(s) = domain;
    s->address = value;
    return s;
  }

  // A function scope [start, end) holding LOCALS, recorded through the
  // builder as a reader does.
  block *function(const char *name, CORE_ADDR start, CORE_ADDR end,
                  const std::vector<symbol *> &locals = {}, bool global = true) {
    symbol *f = sym(name, LOC_BLOCK);
    // The function's own symbol goes on the global or file list, not among the locals, so it is
    // found from outside its body. Only what is added after push_context belongs to the new scope.
    add_symbol_to_list(f, global ? &global_symbols : &file_symbols);
    struct context_stack *ctx = push_context(0, start);
    ctx->name = f;
    for (symbol *l : locals)
      add_symbol_to_list(l, &local_symbols);
    // The popped entry still holds what the enclosing scope had. old_blocks tells finish_block
    // which pending blocks were there before this scope opened, so that only later ones become its
    // children.
    ctx = pop_context();
    block *b = finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr, end, objf);
    // finish_block has used up the list of the inner scope; putting the saved one back lets the
    // enclosing scope go on collecting its own locals. Without it, symbols added later would land
    // in the wrong block.
    local_symbols = ctx->locals;
    return b;
  }

  objfile *objf = nullptr;
};

// ------------------------------------------------------------ byte cache

TEST_F(SymStore, ByteCacheStoresOnceAndGrowsByItsTable) {
  struct bcache *c = bcache_xmalloc(nullptr, nullptr);
  int added = -1;
  // The last argument reports whether the bytes were new: 1 for the first request, 0 for the
  // second, which returns the pointer of the first. The table of 1021 buckets is already there
  // after one entry.
  const void *a = bcache_full("abc", 3, c, &added);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(bcache_get_counts(c).buckets, 1021u);
  const void *b = bcache_full("abc", 3, c, &added);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(a, b);
  print_bcache_statistics(c, "test");
  std::string stats = out();
  // Two requests for one stored entry give (2 - 1) / 2, hence the 50% of duplicates.
  EXPECT_NE(stats.find("  Cached 'test' statistics:\n    Total object count:  2\n"
                       "    Unique object count: 1\n"
                       "    Percentage of duplicates, by count:  50%\n"),
            std::string::npos)
      << stats;
  bcache_xfree(c);

  // 5105 distinct entries fill 1021 buckets five deep: the next request,
  // new or not, grows the table to 2053.
  c = bcache_xmalloc(nullptr, nullptr);
  // The loop stores the bytes of each int, so the 5105 values are 5105 different entries. 5105 is
  // 1021 * 5, the exact limit, and the table has not grown yet.
  for (int i = 0; i < 5105; i++)
    bcache(&i, sizeof i, c);
  EXPECT_EQ(bcache_get_counts(c).buckets, 1021u);
  int zero = 0;
  // Zero was stored by the first round of the loop. The size check comes before the search, so
  // even this duplicate makes the table grow, while the unique count stays at 5105.
  bcache(&zero, sizeof zero, c);
  EXPECT_EQ(bcache_get_counts(c).buckets, 2053u);
  EXPECT_EQ(bcache_get_counts(c).unique_count, 5105u);
  bcache_xfree(c);
}

TEST_F(SymStore, ByteCacheKeepsLongEntriesAndCountsHalfHashMisses) {
  // Entries of 64 KiB and more are found again, not stored anew.
  std::vector<char> big(70000, 'x');
  struct bcache *c = bcache_xmalloc(nullptr, nullptr);
  const void *p = bcache(big.data(), static_cast<int>(big.size()), c);
  EXPECT_EQ(bcache(big.data(), static_cast<int>(big.size()), c), p);
  EXPECT_EQ(bcache_get_counts(c).unique_count, 1u);
  bcache_xfree(c);

  // A hash that agrees in its upper half for every input.
  c = bcache_xmalloc([](const void *, int) -> unsigned long { return 0x12340000; }, nullptr);
  bcache("a", 1, c);
  bcache("b", 1, c);
  EXPECT_EQ(bcache_get_counts(c).half_hash_miss_count, 1u);
  bcache_xfree(c);
}

// One chain holds every entry: it outgrows its array several times, each
// entry is found again where it was stored, and each lookup counts a half
// hash miss for every newer entry it passes.
TEST_F(SymStore, ByteCacheChainOutgrowsItsArray) {
  // The constant hash puts all 40 entries in one bucket. With the default hash they would spread
  // over the table and the chain would stay short.
  struct bcache *c = bcache_xmalloc([](const void *, int) -> unsigned long { return 0x12340000; }, nullptr);
  std::vector<const void *> stored;
  for (int i = 0; i < 40; i++)
    stored.push_back(bcache(&i, sizeof i, c));
  // The i-th new entry passed the i older ones.
  EXPECT_EQ(bcache_get_counts(c).half_hash_miss_count, 780u);
  // The search runs from the newest entry to the oldest, so finding entry i passes 39 - i others:
  // 39 for the first, none for the last. The sum is again 780, which doubles the counter, and
  // nothing new is stored.
  for (int i = 0; i < 40; i++)
    ASSERT_EQ(bcache(&i, sizeof i, c), stored[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(bcache_get_counts(c).half_hash_miss_count, 780u + 780u);
  EXPECT_EQ(bcache_get_counts(c).unique_count, 40u);
  print_bcache_statistics(c, "chain");
  std::string stats = out();
  EXPECT_NE(stats.find("    Maximum hash chain length:  40\n"), std::string::npos) << stats;
  bcache_xfree(c);

  // Entries stored before the table grows are found again after it.
  c = bcache_xmalloc(nullptr, nullptr);
  stored.clear();
  // 6000 entries pass the limit of 5105 once, and the next limit, 2053 * 5 = 10265, is not
  // reached, so exactly one growth lies between the early pointers and the check below. Growth
  // must rehash the entries without moving them, since callers keep the pointers.
  for (int i = 0; i < 6000; i++)
    stored.push_back(bcache(&i, sizeof i, c));
  EXPECT_EQ(bcache_get_counts(c).buckets, 2053u);
  for (int i = 0; i < 6000; i++)
    ASSERT_EQ(bcache(&i, sizeof i, c), stored[static_cast<size_t>(i)]) << i;
  bcache_xfree(c);
}

TEST_F(SymStore, EmptyByteCacheStatistics) {
  struct bcache *c = bcache_xmalloc(nullptr, nullptr);
  // With no request made, each average would divide by zero, so the report prints a fixed text
  // instead. The memory used is 0 as well, because the table is made by the first request and not
  // by bcache_xmalloc.
  print_bcache_statistics(c, "empty");
  std::string stats = out();
  EXPECT_NE(stats.find("    Percentage of duplicates, by count: (not applicable)\n"),
            std::string::npos);
  EXPECT_NE(stats.find("    Average entry size: (not applicable)\n"), std::string::npos);
  EXPECT_NE(stats.find("    Average hash chain length: (not applicable)\n"), std::string::npos);
  EXPECT_EQ(bcache_memory_used(c), 0);
  bcache_xfree(c);
}

// ------------------------------------------------------------ address maps

int collect(void *data, CORE_ADDR addr, void *obj) {
  // Appends each transition in the order of the walk, so a test can compare the whole map with a
  // list. Returning 0 lets addrmap_foreach go on to the next one.
  static_cast<std::vector<std::pair<CORE_ADDR, void *>> *>(data)->push_back({addr, obj});
  return 0;
}

TEST_F(SymStore, AddressMapKeepsFirstOwnerAndFixesTransitions) {
  // The mutable maps and the fixed ones made from them share this pool, so the single
  // objalloc_free at the end releases them together and none may be used after it.
  objalloc *pool = objalloc_create();
  int A, B;
  addrmap *m = addrmap_create_mutable(pool);
  addrmap_set_empty(m, 0x100, 0x1ff, &A);
  // Both ends of a range are inclusive. This one overlaps the first in 0x180..0x1ff, and set_empty
  // fills only addresses without an owner, so B gets 0x200..0x27f and A keeps its whole range.
  addrmap_set_empty(m, 0x180, 0x27f, &B);
  addrmap *f = addrmap_create_fixed(m, pool);
  std::vector<std::pair<CORE_ADDR, void *>> t;
  addrmap_foreach(f, collect, &t);
  // In a fixed map an entry holds from its address up to the next entry's. The closing entry is
  // one past the inclusive end: 0x27f + 1 = 0x280, where the value goes back to null.
  std::vector<std::pair<CORE_ADDR, void *>> want = {
      {0, nullptr}, {0x100, &A}, {0x200, &B}, {0x280, nullptr}};
  EXPECT_EQ(t, want);
  EXPECT_EQ(addrmap_find(f, 0xff), nullptr);
  EXPECT_EQ(addrmap_find(f, 0x100), &A);
  EXPECT_EQ(addrmap_find(f, 0x1ff), &A);
  EXPECT_EQ(addrmap_find(f, 0x200), &B);
  EXPECT_EQ(addrmap_find(f, 0x27f), &B);
  EXPECT_EQ(addrmap_find(f, 0x280), nullptr);

  // Relocation moves the leading {0, null} too.
  addrmap_relocate(f, 0x1000);
  EXPECT_EQ(addrmap_find(f, 0x10ff), nullptr);
  EXPECT_EQ(addrmap_find(f, 0x1100), &A);
  // After the move the first transition is at 0x1000, so 0x500 lies below the whole map. The
  // lookup must answer null there and not read an entry before the first.
  EXPECT_EQ(addrmap_find(f, 0x500), nullptr);

  // A range to the top of the address space needs no closing transition;
  // one at 0 gives a fixed map with two transitions at 0.
  addrmap *m2 = addrmap_create_mutable(pool);
  addrmap_set_empty(m2, 0, 0xf, &A);
  // One past this end would wrap round to 0, so no closing transition can be written; B simply
  // holds to the last address.
  addrmap_set_empty(m2, 0x10, ~CORE_ADDR(0), &B);
  addrmap *f2 = addrmap_create_fixed(m2, pool);
  t.clear();
  addrmap_foreach(f2, collect, &t);
  want = {{0, nullptr}, {0, &A}, {0x10, &B}};
  EXPECT_EQ(t, want);
  // Of the two entries at address 0 the later one counts, so the lookup gives A and not the
  // leading null.
  EXPECT_EQ(addrmap_find(f2, 0), &A);
  EXPECT_EQ(addrmap_find(f2, ~CORE_ADDR(0)), &B);
  objalloc_free(pool);
}

// ------------------------------------------------------------ dictionaries

TEST_F(SymStore, DictionarySizesAndOrder) {
  // The fixed hashed dictionary gets n / 5 + 1 buckets: 4 symbols give 1, 5 give 2 and 12 give 3.
  // The added 1 keeps a bucket in the empty dictionary too.
  for (auto [n, buckets] : std::vector<std::pair<int, int>>{{0, 1}, {4, 1}, {5, 2}, {12, 3}}) {
    pending *list = nullptr;
    std::vector<symbol *> syms;
    for (int i = 0; i < n; i++) {
      syms.push_back(sym(("s" + std::to_string(i)).c_str()));
      add_symbol_to_list(syms.back(), &list);
    }
    dictionary *h = dict_create_hashed(objf->objfile_obstack, list);
    dictionary *l = dict_create_linear(objf->objfile_obstack, list);
    // dict_size means different things here: the number of buckets for a fixed hashed dictionary,
    // the number of symbols for a linear one.
    EXPECT_EQ(dict_size(h), buckets) << n;
    EXPECT_EQ(dict_size(l), n);
    EXPECT_EQ(dict_empty(h), n == 0);
    // The linear one keeps the order of addition; the hashed one holds
    // each symbol once.
    dict_iterator it;
    symbol *s;
    std::vector<symbol *> seen;
    ALL_DICT_SYMBOLS(l, it, s) seen.push_back(s);
    EXPECT_EQ(seen, syms);
    int count = 0;
    ALL_DICT_SYMBOLS(h, it, s) count++;
    EXPECT_EQ(count, n);
    // The dictionaries have their own record of the symbols by now, so the list's nodes can be
    // handed back for reuse. For n = 0 the list is still null, which is accepted.
    add_free_pendings(list);
  }
}

TEST_F(SymStore, ExpandableDictionariesGrow) {
  // The expandable kinds take no obstack, so they do not go away with the object file and need the
  // dict_free calls at the end.
  dictionary *h = dict_create_hashed_expandable();
  dictionary *l = dict_create_linear_expandable();
  for (int i = 1; i <= 105; i++) {
    symbol *s = sym(("v" + std::to_string(i)).c_str());
    dict_add_symbol(h, s);
    dict_add_symbol(l, s);
  }
  // For an expandable hashed dictionary the size is the number of symbols, unlike the fixed hashed
  // one, which reports its buckets.
  EXPECT_EQ(dict_size(h), 105);
  EXPECT_EQ(dict_size(l), 105);
  dict_iterator it;
  symbol *s;
  int i = 1;
  ALL_DICT_SYMBOLS(l, it, s) {
    EXPECT_STREQ(SYMBOL_LINKAGE_NAME(s), ("v" + std::to_string(i)).c_str());
    i++;
  }
  // Looking up each name after the last addition shows that growth put the earlier symbols in the
  // buckets where a search by name now looks.
  for (int k = 1; k <= 105; k++) {
    std::string name = "v" + std::to_string(k);
    symbol *found = dict_iter_name_first(h, name.c_str(), &it);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_STREQ(SYMBOL_LINKAGE_NAME(found), name.c_str());
  }
  dict_free(h);
  dict_free(l);
}

TEST_F(SymStore, DictionaryNameMatching) {
  pending *list = nullptr;
  symbol *fn = sym("foo(int)", LOC_BLOCK);
  add_symbol_to_list(fn, &list);
  dictionary *h = dict_create_hashed(objf->objfile_obstack, list);
  dict_iterator it;
  // A stored name with a parameter list answers a search without one. This needs both the loose
  // name comparison and a hash that ignores the parameters, or the search would look in another
  // bucket.
  EXPECT_EQ(dict_iter_name_first(h, "foo", &it), fn);
  add_free_pendings(list);
  list = nullptr;
  add_symbol_to_list(sym("foo"), &list);
  dictionary *h2 = dict_create_hashed(objf->objfile_obstack, list);
  // The match works one way only: a search that names parameters is not satisfied by a stored name
  // that has none. Both names have the same hash, so it is the comparison that refuses.
  EXPECT_EQ(dict_iter_name_first(h2, "foo(int)", &it), nullptr);
  add_free_pendings(list);
}

TEST_F(SymStore, DictHashOfAdaAndOtherNames) {
  // Names that count as equal in a search must share a hash, or the search would miss the right
  // bucket. For Ada the "_ada_" prefix, the package part before "__" and the suffixes starting
  // with X or ___X are therefore left out.
  EXPECT_EQ(dict_hash("_ada_main"), dict_hash("main"));
  EXPECT_EQ(dict_hash("pkg__proc"), dict_hash("proc"));
  EXPECT_EQ(dict_hash("proc___XVE"), dict_hash("proc"));
  EXPECT_EQ(dict_hash("procX1"), dict_hash("proc"));
  // A leading underscore that does not begin "_ada_", or a space in the name, makes the function
  // fall back on the hash used for minimal symbols.
  EXPECT_EQ(dict_hash("_start"), msymbol_hash_iw("_start"));
  EXPECT_EQ(dict_hash("foo (int)"), msymbol_hash_iw("foo (int)"));
  EXPECT_EQ(dict_hash("foo(int)"), dict_hash("foo"));
  // Bytes above 127 count as signed characters.
  EXPECT_EQ(dict_hash("\xe9"), static_cast<unsigned int>(-23 - 113));
}

// ------------------------------------------------------------ names

TEST_F(SymStore, NamesAreStoredOnceAndDemangledByLanguage) {
  // An unknown language is settled by trying the demanglers: success turns it into C++. The second
  // symbol states C++ from the start and must end up with the same result.
  symbol *a = sym("_Z3fooi", LOC_BLOCK, 0, VAR_DOMAIN, language_unknown);
  symbol *b = sym("_Z3fooi", LOC_BLOCK, 0, VAR_DOMAIN, language_cplus);
  EXPECT_EQ(SYMBOL_LANGUAGE(a), language_cplus);
  EXPECT_STREQ(SYMBOL_NATURAL_NAME(a), "foo(int)");
  EXPECT_STREQ(SYMBOL_SEARCH_NAME(a), "foo(int)");
  // This compares pointers, not text: both symbols share the one copy in the object file's table
  // of names.
  EXPECT_EQ(SYMBOL_LINKAGE_NAME(a), SYMBOL_LINKAGE_NAME(b));
  symbol *c = sym("_Z3bari", LOC_BLOCK, 0, VAR_DOMAIN, language_c);
  EXPECT_EQ(SYMBOL_LANGUAGE(c), language_c);
  // For a C symbol the demanglers are not tried, so the mangled text stays as its natural name
  // even though it would demangle.
  EXPECT_EQ(SYMBOL_DEMANGLED_NAME(c), nullptr);
  EXPECT_STREQ(SYMBOL_NATURAL_NAME(c), "_Z3bari");
  symbol *j = sym("_Z3fooi", LOC_BLOCK, 0, VAR_DOMAIN, language_java);
  EXPECT_STREQ(SYMBOL_LINKAGE_NAME(j), "_Z3fooi");
  // The same bytes under Java get a separate entry, because the stored entry carries the demangled
  // form along with the name. The linkage name still reads the same, without any mark of the
  // language.
  EXPECT_NE(SYMBOL_LINKAGE_NAME(j), SYMBOL_LINKAGE_NAME(a));
  symbol *ada = sym("pkg__proc", LOC_BLOCK, 0, VAR_DOMAIN, language_ada);
  EXPECT_STREQ(SYMBOL_SEARCH_NAME(ada), "pkg__proc");

  // In C++ a struct tag is also usable as a plain type name, so a tag answers a search in the
  // variable domain; in C it needs the struct keyword and does not.
  EXPECT_TRUE(symbol_matches_domain(language_cplus, STRUCT_DOMAIN, VAR_DOMAIN));
  EXPECT_FALSE(symbol_matches_domain(language_c, STRUCT_DOMAIN, VAR_DOMAIN));
}

// Thousands of names grow the table several times; each name stays one
// copy, found again from a longer buffer cut to it, and from the bytes up
// to a NUL inside the length given.
TEST_F(SymStore, NamesTableGrowsAndFindsEachNameAgain) {
  std::vector<std::string> names;
  // 100003 is prime and i stays far below it, so the products leave 5000 different remainders and
  // no name repeats. Where i is a multiple of 3 the digits follow "n" directly; the first name is
  // therefore "n0", which is used again at the end.
  for (int i = 0; i < 5000; i++)
    names.push_back((i % 3 ? "name_" : "n") + std::to_string(i * 7919 % 100003));
  std::vector<const char *> first;
  for (const std::string &n : names)
    first.push_back(SYMBOL_LINKAGE_NAME(sym(n.c_str())));
  for (size_t i = 0; i < names.size(); i++) {
    ASSERT_STREQ(first[i], names[i].c_str());
    // Comparing pointers proves that the entry was found. An equal but newly stored copy, left by
    // an entry lost in a growth, would fail here.
    ASSERT_EQ(SYMBOL_LINKAGE_NAME(sym(names[i].c_str())), first[i]);
  }
  symbol *cut = static_cast<symbol *>(objfile_pool_alloc(objf, sizeof(symbol)));
  memset(cut, 0, sizeof *cut);
  cut->language = language_c;
  std::string longer = names[17] + "tail";
  // Only the given length counts: names[17] is "name_34620", so 10 bytes of "name_34620tail" are
  // used. The lookup must neither read on to the NUL nor take the tail into the hash.
  symbol_set_names(cut, longer.c_str(), int(names[17].size()), 1, objf);
  EXPECT_EQ(SYMBOL_LINKAGE_NAME(cut), first[17]);
  static const char inner[] = "n0\0rest";
  // The length is 7, but a NUL stands after two bytes, so the name is "n0". The array is static,
  // so its bytes outlive the symbol whichever copy the symbol refers to.
  symbol_set_names(cut, inner, int(sizeof inner - 1), 0, objf);
  EXPECT_STREQ(SYMBOL_LINKAGE_NAME(cut), "n0");
  EXPECT_EQ(SYMBOL_LINKAGE_NAME(cut), SYMBOL_LINKAGE_NAME(sym("n0")));
}

// Names prefetched some places ahead, as the readers do, are found as
// without the prefetch: with prefetches never used, with lookups of other
// strings between, across the table's growth, and once a scope of
// prefetches has ended and its strings are gone.
TEST_F(SymStore, PrefetchedNamesAreFoundAsOthers) {
  std::vector<std::string> names;
  for (int i = 0; i < 3000; i++)
    names.push_back("pf_" + std::to_string(i));
  std::vector<const char *> stored;
  {
    prefetched_names_scope scope;
    for (size_t i = 0; i < names.size(); i++) {
      // The prefetch is keyed to the string that will be looked up 8 rounds later. The first 8
      // names are never announced, which covers a lookup without a prefetch inside a scope.
      if (i + 8 < names.size())
        prefetch_symbol_name(objf, names[i + 8].c_str());
      // Every fifth name was announced but is never looked up, so its prefetch stays behind and
      // must not be taken for a later name.
      if (i % 5 == 0)
        continue;
      std::string copy = names[i];
      // For multiples of 7 the same text comes from another address than the one announced. The
      // result must depend on the text alone.
      stored.push_back(SYMBOL_LINKAGE_NAME(sym(i % 7 == 0 ? copy.c_str() : names[i].c_str())));
      ASSERT_STREQ(stored.back(), names[i].c_str());
    }
  }
  size_t k = 0;
  for (size_t i = 0; i < names.size(); i++) {
    if (i % 5 == 0)
      continue;
    // stored has no entry for the skipped multiples of 5, so it needs its own index k. Its first
    // entry belongs to names[1], which the last check of this test relies on.
    ASSERT_EQ(SYMBOL_LINKAGE_NAME(sym(names[i].c_str())), stored[k++]);
  }
  // One buffer keeps one address while its text changes. If a prefetch survived the end of its
  // scope and were matched by address, the lookup of "pf_1" below would use what was worked out
  // for "pf_gone".
  std::vector<char> reused(16);
  {
    prefetched_names_scope scope;
    memcpy(reused.data(), "pf_gone", 8);
    prefetch_symbol_name(objf, reused.data());
  }
  prefetched_names_scope next;
  memcpy(reused.data(), names[1].c_str(), names[1].size() + 1);
  // stored[0] is the copy of names[1], because names[0] was skipped.
  EXPECT_EQ(SYMBOL_LINKAGE_NAME(sym(reused.data())), stored[0]);
}

// A plain name is passed over by the demanglers under the automatic style
// only: the older C++ grammar still takes one holding "__", and with
// demangling off every name is its own demangled form.
TEST_F(SymStore, PlainNamesAndTheDemanglingStyle) {
  symbol *plain = sym("plain_name", LOC_BLOCK, 0, VAR_DOMAIN, language_auto);
  EXPECT_EQ(SYMBOL_DEMANGLED_NAME(plain), nullptr);
  EXPECT_EQ(SYMBOL_LANGUAGE(plain), language_auto);
  // In the older mangling "foo__Fi" is the function foo taking an int. The "__" is what tells it
  // from a plain name, so the quick way out for plain names has to look for it.
  symbol *older = sym("foo__Fi", LOC_BLOCK, 0, VAR_DOMAIN, language_auto);
  EXPECT_STREQ(SYMBOL_DEMANGLED_NAME(older), "foo(int)");
  EXPECT_EQ(SYMBOL_LANGUAGE(older), language_cplus);
  // objf already holds "plain_name" with the result of the automatic style, and a lookup there
  // would just return it. A second object file has its own table, so the name goes through the
  // demangler again. TearDown frees this file with the others.
  objfile *other = allocate_objfile(nullptr, 0);
  symbol s;
  memset(&s, 0, sizeof s);
  s.language = language_auto;
  cplus_demangle_set_style(no_demangling);
  symbol_set_names(&s, "plain_name", 10, 1, other);
  // The style is global to the process; it is put back at once so that the symbols made by later
  // tests are demangled as usual.
  cplus_demangle_set_style(auto_demangling);
  EXPECT_STREQ(SYMBOL_DEMANGLED_NAME(&s), "plain_name");
  EXPECT_EQ(SYMBOL_LANGUAGE(&s), language_cplus);
}

// The search for "__" looks past single underscores anywhere in the name.
TEST_F(SymStore, DoubleUnderscoreAfterSingleOnes) {
  // Each name with its demangled form, or null for none.
  const std::pair<const char *, const char *> cases[] = {{"my_foo__Fi", "my_foo(int)"},
                                                         {"a_b_c_foo__Fi", "a_b_c_foo(int)"},
                                                         {"a_b_c", nullptr}, {"trailing_", nullptr}, {"x_y_", nullptr}};
  for (const auto &[name, demangled] : cases) {
    const char *got = SYMBOL_DEMANGLED_NAME(sym(name, LOC_BLOCK, 0, VAR_DOMAIN, language_auto));
    // Two null pointers compare equal here, so the cases without a demangled form need no branch
    // of their own.
    EXPECT_STREQ(got, demangled) << name;
  }
}

// ------------------------------------------------------------ the builder

TEST_F(SymStore, RecordLineDropsLinesEndedWithoutCode) {
  start_symtab("a.c", "/src", 0x100);
  record_line(current_subfile, 10, 0x100);
  record_line(current_subfile, 11, 0x104);
  record_line(current_subfile, 0, 0x104);
  // 0xffff is a dummy line number and is not recorded, which is why two items remain and not
  // three.
  record_line(current_subfile, 0xffff, 0x108);
  symtab *s = end_symtab(0x108, objf, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(LINETABLE(s), nullptr);
  ASSERT_EQ(LINETABLE(s)->nitems, 2);
  EXPECT_EQ(LINETABLE(s)->item[0].line, 10);
  EXPECT_EQ(LINETABLE(s)->item[0].pc, 0x100u);
  EXPECT_EQ(LINETABLE(s)->item[1].line, 0);
  EXPECT_EQ(LINETABLE(s)->item[1].pc, 0x104u);
  EXPECT_TRUE(s->primary);
  EXPECT_STREQ(s->filename, "a.c");
  EXPECT_STREQ(s->dirname, "/src");
  EXPECT_EQ(s->language, language_c);
}

TEST_F(SymStore, EmptyUnitHasNoSymtab) {
  start_symtab("empty.c", nullptr, 0);
  // A reader may make a symtab for a file before it knows it is empty.
  current_subfile->symtab = allocate_symtab("empty.c", objf);
  EXPECT_EQ(objf->symtabs, current_subfile->symtab);
  // A name starting with '#' is silently left out of the lists, so the unit still counts as empty.
  add_symbol_to_list(sym("#hidden"), &file_symbols);
  EXPECT_EQ(file_symbols, nullptr);
  EXPECT_EQ(end_symtab(0x10, objf, 0), nullptr);
  EXPECT_EQ(objf->symtabs, nullptr);
}

TEST_F(SymStore, BlocksNestAndAreClipped) {
  start_symtab("main.c", nullptr, 0x100);
  symbol *f = sym("f", LOC_BLOCK);
  add_symbol_to_list(f, &global_symbols);
  struct context_stack *outer = push_context(0, 0x100);
  outer->name = f;
  symbol *x = sym("x", LOC_LOCAL);
  add_symbol_to_list(x, &local_symbols);
  // A lexical block reaching below its function.
  struct context_stack *inner = push_context(1, 0x90);
  add_symbol_to_list(sym("y", LOC_LOCAL), &local_symbols);
  inner = pop_context();
  block *lex = finish_block(nullptr, &local_symbols, inner->old_blocks, 0x90, 0x110, objf);
  local_symbols = inner->locals;
  // An inlined function placed outside its caller stays as it is.
  struct context_stack *inl = push_context(1, 0x300);
  symbol *g = sym("g", LOC_BLOCK);
  // The flag must be set before the enclosing block is finished: it exempts the block from the
  // trimming that the lexical block above gets, and its range stays 0x300..0x310.
  g->is_inlined = 1;
  inl->name = g;
  inl = pop_context();
  block *inlined = finish_block(g, &local_symbols, inl->old_blocks, 0x300, 0x310, objf);
  local_symbols = inl->locals;
  outer = pop_context();
  block *fb = finish_block(f, &local_symbols, outer->old_blocks, 0x100, 0x200, objf);
  local_symbols = outer->locals;
  // An inverted scope is patched to an empty one.
  block *inv = function("h", 0x250, 0x240);
  record_line(current_subfile, 1, 0x100);
  symtab *s = end_symtab(0x400, objf, 0);
  ASSERT_NE(s, nullptr);

  EXPECT_EQ(BLOCK_START(lex), 0x100u);
  EXPECT_EQ(BLOCK_END(lex), 0x110u);
  EXPECT_EQ(BLOCK_SUPERBLOCK(lex), fb);
  EXPECT_EQ(BLOCK_START(inlined), 0x300u);
  EXPECT_EQ(BLOCK_SUPERBLOCK(inlined), fb);
  EXPECT_EQ(BLOCK_START(inv), 0x250u);
  EXPECT_EQ(BLOCK_END(inv), 0x250u);
  EXPECT_EQ(SYMBOL_BLOCK_VALUE(f), fb);
  EXPECT_EQ(BLOCK_FUNCTION(fb), f);
  // Symbols get their symtab in end_symtab, not when they are added to a list, and this reaches
  // the locals in nested blocks as well as the globals.
  EXPECT_EQ(SYMBOL_SYMTAB(f), s);
  EXPECT_EQ(SYMBOL_SYMTAB(x), s);

  blockvector *bv = BLOCKVECTOR(s);
  block *gb = BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK);
  block *sb = BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK);
  EXPECT_EQ(BLOCK_SUPERBLOCK(gb), nullptr);
  EXPECT_EQ(BLOCK_SUPERBLOCK(sb), gb);
  EXPECT_EQ(BLOCK_SUPERBLOCK(fb), sb);
  // Six blocks: global, static, f, the lexical block, the inlined g, and h. There is no address
  // map, since no block was given separate ranges.
  EXPECT_EQ(BLOCKVECTOR_NBLOCKS(bv), 6);
  EXPECT_EQ(BLOCKVECTOR_MAP(bv), nullptr);

  EXPECT_EQ(block_static_block(lex), sb);
  EXPECT_EQ(block_static_block(sb), sb);
  EXPECT_EQ(block_static_block(gb), nullptr);
  EXPECT_EQ(block_global_block(lex), gb);
  EXPECT_STREQ(block_scope(lex), "");
  EXPECT_TRUE(block_inlined_p(inlined));
  // The search for a linkage function walks outwards past the inlined g, which has no code of its
  // own name to call, to the real function f.
  EXPECT_EQ(block_linkage_function(inlined), f);
  EXPECT_TRUE(contained_in(fb, fb));
  // Containment follows the nesting and not the addresses: g's code lies outside f's range and
  // still counts as inside it. The walk outwards ends at a real function, which is why fb is not
  // contained in the static block.
  EXPECT_TRUE(contained_in(inlined, fb));
  EXPECT_TRUE(contained_in(lex, fb));
  EXPECT_FALSE(contained_in(fb, sb));
  EXPECT_FALSE(contained_in(nullptr, fb));

  // The innermost block by address.
  block *b = nullptr;
  // 0x104 is in both f and the lexical block, and the inner one wins. 0x150 is past the inner
  // block's end at 0x110, so f answers. 0x220 lies between f and h and falls to the static block.
  // 0x400 is the exclusive end of the unit and has no answer.
  EXPECT_EQ(blockvector_for_pc_sect(0x104, nullptr, &b, s), bv);
  EXPECT_EQ(b, lex);
  EXPECT_EQ(blockvector_for_pc_sect(0x150, nullptr, &b, s), bv);
  EXPECT_EQ(b, fb);
  EXPECT_EQ(blockvector_for_pc_sect(0x220, nullptr, &b, s), bv);
  EXPECT_EQ(b, sb);
  EXPECT_EQ(blockvector_for_pc_sect(0x400, nullptr, &b, s), nullptr);

  // Function bodies list their symbols in order.
  dict_iterator it;
  EXPECT_EQ(dict_iterator_first(BLOCK_DICT(fb), &it), x);
}

TEST_F(SymStore, NoncontiguousBlocksUseTheAddressMap) {
  start_symtab("map.c", nullptr, 0x100);
  symbol *f = sym("f", LOC_BLOCK);
  add_symbol_to_list(f, &global_symbols);
  struct context_stack *ctx = push_context(0, 0x100);
  ctx->name = f;
  ctx = pop_context();
  block *fb = finish_block(f, &local_symbols, ctx->old_blocks, 0x100, 0x300, objf);
  local_symbols = ctx->locals;
  // The ends given here are inclusive, unlike those of finish_block. The two pieces leave
  // 0x180..0x27f open within 0x100..0x300, and recording such a split is what makes end_symtab
  // build the map. By its bounds alone fb would wrongly claim 0x200.
  record_block_range(fb, 0x100, 0x17f);
  record_block_range(fb, 0x280, 0x2ff);
  symtab *s = end_symtab(0x300, objf, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(BLOCKVECTOR_MAP(BLOCKVECTOR(s)), nullptr);
  block *b = nullptr;
  EXPECT_NE(blockvector_for_pc_sect(0x100, nullptr, &b, s), nullptr);
  EXPECT_EQ(b, fb);
  // Inside the unit's range but in no block's range: no fall-back search.
  EXPECT_EQ(blockvector_for_pc_sect(0x200, nullptr, &b, s), nullptr);
}

TEST_F(SymStore, MainFileTakesTheLinesOfItsAlias) {
  start_symtab("main.c", "/build", 0x100);
  // The two spellings differ as text, so this starts a second subfile. end_symtab finds the main
  // file without lines, sees that the other has the same base name, and gives the main file its
  // line table.
  start_subfile("/build/./main.c", nullptr);
  record_line(current_subfile, 3, 0x100);
  record_line(current_subfile, 0, 0x108);
  start_subfile("inc.h", "/build");
  record_line(current_subfile, 7, 0x200);
  symtab *s = end_symtab(0x300, objf, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->filename, "main.c");
  ASSERT_NE(LINETABLE(s), nullptr);
  EXPECT_EQ(LINETABLE(s)->item[0].line, 3);
  int n = 0;
  for (symtab *t = objf->symtabs; t != nullptr; t = t->next) {
    n++;
    EXPECT_EQ(BLOCKVECTOR(t), BLOCKVECTOR(s));
    EXPECT_EQ(t->primary, t == s);
  }
  // Three subfiles were started, but the alias was merged away, leaving main.c and inc.h. They
  // share one blockvector, and only the main file's symtab is marked primary.
  EXPECT_EQ(n, 2);
}

TEST_F(SymStore, CxxFileMakesTheUnitsCFilesCxx) {
  start_symtab("a.c", nullptr, 0);
  subfile *c = current_subfile;
  start_subfile("b.h", nullptr);
  subfile *h = current_subfile;
  EXPECT_EQ(h->language, language_c);
  // The .cc suffix shows that the unit is C++, so the subfiles already taken for C are changed in
  // place. Files started later are set the same way.
  start_subfile("x.cc", nullptr);
  EXPECT_EQ(c->language, language_cplus);
  EXPECT_EQ(h->language, language_cplus);
  start_subfile("later.h", nullptr);
  EXPECT_EQ(current_subfile->language, language_cplus);
  start_subfile("a.c", nullptr);
  // Starting a known name again makes the old subfile current and adds no second one, so lines
  // recorded after an include go on in the same table.
  EXPECT_EQ(current_subfile, c);
  EXPECT_EQ(end_symtab(0, objf, 0), nullptr);
}

TEST_F(SymStore, ComplaintsOfTheBuilder) {
  start_symtab("c.c", nullptr, 0x100);
  push_context(0, 0x100);
  push_context(1, 0x110);
  // Two scopes are still open when the unit ends. The recorded line keeps the unit from being
  // empty, so a symtab is made, and end_symtab clears the scope stack so that the next unit begins
  // at depth 0.
  record_line(current_subfile, 1, 0x100);
  EXPECT_NE(end_symtab(0x200, objf, 0), nullptr);
  EXPECT_EQ(context_stack_depth, 0);
}

// ------------------------------------------------------------ lines

TEST_F(SymStore, FindPcLineOverAUnitOfTwoFiles) {
  start_symtab("m.c", nullptr, 0x1000);
  subfile *m = current_subfile;
  function("f", 0x1000, 0x1040);
  function("g", 0x1080, 0x10c0);
  record_line(m, 5, 0x1000);
  record_line(m, 6, 0x1010);
  record_line(m, 0, 0x1040); // gap between the two functions
  record_line(m, 20, 0x1080);
  record_line(m, 0, 0x10c0);
  start_subfile("h.h", nullptr);
  // The header's code sits inside f, between two stretches of m.c. A lookup must weigh the tables
  // of all files in the unit and not stop at the first that has an entry below the address.
  record_line(current_subfile, 2, 0x1020);
  record_line(current_subfile, 0, 0x1030);
  symtab *s = end_symtab(0x10c0, objf, 0);
  ASSERT_NE(s, nullptr);

  struct want {
    CORE_ADDR pc;
    int notcurrent;
    const char *file;
    int line;
    CORE_ADDR start, end;
  };
  for (const want &w : std::vector<want>{
           {0x1000, 0, "m.c", 5, 0x1000, 0x1010},
           {0x1014, 0, "m.c", 6, 0x1010, 0x1020},
           {0x1024, 0, "h.h", 2, 0x1020, 0x1030},
           {0x1034, 0, "m.c", 6, 0x1010, 0x1040},
           {0x1050, 0, nullptr, 0, 0x1050, 0},
           {0x1084, 0, "m.c", 20, 0x1080, 0x10c0},
           {0x1011, 1, "m.c", 6, 0x1010, 0x1020},
           {0x1010, 1, "m.c", 5, 0x1000, 0x1010},
           {0x0ff0, 0, nullptr, 0, 0x0ff0, 0},
       }) {
    symtab_and_line sal = find_pc_sect_line(w.pc, nullptr, w.notcurrent);
    SCOPED_TRACE(w.pc);
    if (w.file == nullptr) {
      EXPECT_EQ(sal.symtab, nullptr);
      EXPECT_EQ(sal.line, 0);
    } else {
      ASSERT_NE(sal.symtab, nullptr);
      EXPECT_STREQ(sal.symtab->filename, w.file);
      EXPECT_EQ(sal.line, w.line);
    }
    EXPECT_EQ(sal.pc, w.start);
    EXPECT_EQ(sal.end, w.end);
  }
}

// ------------------------------------------------------------ partial symtabs

struct expansion {
  // Raised once by each run of read_test_psymtab. It is shared by the tests, so a test that checks
  // it sets it back to 0 first.
  int count = 0;
};
expansion expanded;

// A unit expands through the builder like a reader's: one function per
// global partial symbol, one line each.
void read_test_psymtab(partial_symtab *pst) {
  expanded.count++;
  // Marks the unit as expanded, which takes it out of the quick lookups; a second search must not
  // build the unit again.
  pst->readin = 1;
  objfile *o = pst->objfile;
  buildsym_init();
  start_symtab(pst->filename, nullptr, pst->textlow);
  // The object file keeps one list for the globals of its units. A unit owns n_global_syms entries
  // starting at globals_offset.
  partial_symbol **g = o->global_psymbols.list + pst->globals_offset;
  int line = 1;
  for (int i = 0; i < pst->n_global_syms; i++) {
    partial_symbol *p = g[i];
    symbol *f = static_cast<symbol *>(objfile_pool_alloc(o, sizeof(symbol)));
    memset(f, 0, sizeof *f);
    // The full symbol shares the partial symbol's name pointer, so nothing is copied or demangled
    // a second time.
    f->name = p->name;
    f->language = p->language;
    SYMBOL_DOMAIN(f) = PSYMBOL_DOMAIN(p);
    SYMBOL_CLASS(f) = PSYMBOL_CLASS(p);
    if (PSYMBOL_CLASS(p) == LOC_BLOCK) {
      add_symbol_to_list(f, &global_symbols);
      struct context_stack *ctx = push_context(0, p->address);
      ctx->name = f;
      ctx = pop_context();
      // Each function is given 0x10 bytes, so the addresses chosen for the partial symbols must be
      // at least that far apart for the blocks not to overlap.
      finish_block(f, &local_symbols, ctx->old_blocks, p->address, p->address + 0x10, o);
      local_symbols = ctx->locals;
      record_line(current_subfile, line++, p->address);
    } else {
      f->address = p->address;
      add_symbol_to_list(f, &global_symbols);
    }
  }
  pst->symtab = end_symtab(pst->texthigh, o, 0);
  really_free_pendings(nullptr);
}

TEST_F(SymStore, PartialSymtabsDeduplicateSearchAndExpandOnce) {
  init_psymbol_list(objf, 100);
  // The current ends of the two lists are passed in and become the unit's offsets, so its symbols
  // must all be added before another unit is started.
  partial_symtab *a = start_psymtab_common(objf, objf->section_offsets, "a.c", 0x100,
                                           objf->global_psymbols.next,
                                           objf->static_psymbols.next);
  // The first letter sets the address: alpha is at 0x100, mid at 0x100 + 0x10 * 12 = 0x1c0 and
  // zeta at 0x100 + 0x10 * 25 = 0x290. These lie below the upper limit of 0x400 set further down.
  for (const char *n : {"zeta", "alpha", "mid", "alpha"})
    add_psymbol_to_list(n, static_cast<int>(strlen(n)), 1, VAR_DOMAIN, LOC_BLOCK,
                        &objf->global_psymbols, 0, 0x100 + 0x10 * (n[0] - 'a'), language_c,
                        objf);
  add_psymbol_to_list("s", 1, 1, VAR_DOMAIN, LOC_STATIC, &objf->static_psymbols, 0, 0x900,
                      language_c, objf);
  add_psymbol_to_list("s", 1, 1, VAR_DOMAIN, LOC_STATIC, &objf->static_psymbols, 0, 0x900,
                      language_c, objf);
  // The count is the distance from the unit's offset to the end of the list, so it is right only
  // after the last symbol is added. Sorting comes later still, because it works on that many
  // entries and then lowers the count for duplicates.
  a->n_global_syms = static_cast<int>(objf->global_psymbols.next - objf->global_psymbols.list) -
                     a->globals_offset;
  a->n_static_syms = static_cast<int>(objf->static_psymbols.next - objf->static_psymbols.list) -
                     a->statics_offset;
  a->texthigh = 0x400;
  a->read_symtab = read_test_psymtab;
  sort_pst_symbols(a);
  EXPECT_EQ(a->n_global_syms, 3); // "alpha" twice is listed once
  EXPECT_EQ(a->n_static_syms, 2); // statics are listed each time
  // The two list entries are one pointer: equal partial symbols are stored once even where the
  // list repeats them.
  EXPECT_EQ(objf->static_psymbols.list[0], objf->static_psymbols.list[1]);

  partial_symtab *empty = start_psymtab_common(objf, objf->section_offsets, "b.c", 0x500,
                                               objf->global_psymbols.next,
                                               objf->static_psymbols.next);
  empty->texthigh = 0x600;
  empty->read_symtab = read_test_psymtab;

  // The right side is a std::string so that the texts are compared and not the pointers.
  EXPECT_EQ(lookup_partial_symbol(a, "mid", 1, VAR_DOMAIN)->name, std::string("mid"));
  EXPECT_EQ(lookup_partial_symbol(a, "nothere", 1, VAR_DOMAIN), nullptr);
  EXPECT_EQ(lookup_partial_symbol(a, "mid", 1, STRUCT_DOMAIN), nullptr);
  EXPECT_NE(lookup_partial_symbol(a, "s", 0, VAR_DOMAIN), nullptr);
  // The symbols of the first unit are in the same list, just before this unit's offset. Its own
  // count is 0, so the search must not reach them.
  EXPECT_EQ(lookup_partial_symbol(empty, "mid", 1, VAR_DOMAIN), nullptr);
  // The nearest function at or below 0x1d4 is mid at 0x1c0; zeta starts only at 0x290.
  partial_symbol *best = find_pc_sect_psymbol(a, 0x1d4, nullptr);
  ASSERT_NE(best, nullptr);
  EXPECT_STREQ(best->name, "mid");

  expanded.count = 0;
  // A name that no partial table holds must be refused from the tables alone, without the cost of
  // expanding a unit; the count of 0 shows this.
  EXPECT_EQ(psym_functions.lookup_symbol(objf, GLOBAL_BLOCK, "nothere", VAR_DOMAIN), nullptr);
  EXPECT_EQ(expanded.count, 0);
  symtab *s = psym_functions.lookup_symbol(objf, GLOBAL_BLOCK, "zeta", VAR_DOMAIN);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(expanded.count, 1);
  EXPECT_STREQ(s->filename, "a.c");
  // Expanded units no longer answer through the quick table.
  EXPECT_EQ(psym_functions.lookup_symbol(objf, GLOBAL_BLOCK, "zeta", VAR_DOMAIN), nullptr);
  EXPECT_EQ(expanded.count, 1);

  // The expanded unit answers addresses through the full symtabs.
  symtab_and_line sal = find_pc_sect_line(0x104, nullptr, 0);
  ASSERT_NE(sal.symtab, nullptr);
  EXPECT_STREQ(sal.symtab->filename, "a.c");
  EXPECT_EQ(sal.pc, 0x100u);

  psym_functions.print_stats(objf);
  EXPECT_EQ(out(), "  Number of psym tables (not yet expanded): 1\n");
  discard_psymtab(empty);
  // New partial symtabs go to the front of the list, so the empty one was its head. Discarding it
  // leaves the first unit there, and its memory serves the next allocation.
  EXPECT_EQ(objf->psymtabs, a);
  EXPECT_EQ(allocate_psymtab("c.c", objf), empty); // reused from the free list
}

} // namespace

namespace {

// ------------------------------------------------------------ lookup

TEST_F(SymStore, LookupThroughBlocksThenFilesThenTheQuickTable) {
  start_symtab("look.c", nullptr, 0x100);
  symbol *gx = sym("x", LOC_STATIC, 0x9000);
  add_symbol_to_list(gx, &global_symbols);
  symbol *only_global = sym("g", LOC_STATIC, 0x9004);
  add_symbol_to_list(only_global, &global_symbols);
  symbol *file_static = sym("s", LOC_STATIC, 0x9008);
  add_symbol_to_list(file_static, &file_symbols);
  symbol *param = sym("p", LOC_ARG);
  param->is_argument = 1;
  symbol *local_p = sym("p", LOC_LOCAL);
  symbol *lx = sym("x", LOC_LOCAL);
  // The function has an argument and a local both named "p", with the argument first. A search
  // that stopped at the first match would return the argument, while the result expected below is
  // the local.
  block *fb = function("f", 0x100, 0x200, {param, lx, local_p});
  symbol *tag = sym("x", LOC_TYPEDEF, 0, STRUCT_DOMAIN);
  add_symbol_to_list(tag, &file_symbols);
  record_line(current_subfile, 1, 0x100);
  symtab *s = end_symtab(0x200, objf, 0);
  ASSERT_NE(s, nullptr);
  block *sb = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), STATIC_BLOCK);

  EXPECT_EQ(lookup_symbol("x", fb, VAR_DOMAIN, nullptr), lx);
  // block_found is a global set by the last successful lookup, so it has to be read before the
  // next one.
  EXPECT_EQ(block_found, fb);
  // Starting at the static block leaves f's locals out, so the global "x" is found. The tag "x" in
  // the same block is passed over because it is in the struct domain.
  EXPECT_EQ(lookup_symbol("x", sb, VAR_DOMAIN, nullptr), gx);
  EXPECT_EQ(lookup_symbol("x", nullptr, VAR_DOMAIN, nullptr), gx);
  EXPECT_EQ(lookup_symbol("p", fb, VAR_DOMAIN, nullptr), local_p);
  EXPECT_EQ(lookup_symbol("s", nullptr, VAR_DOMAIN, nullptr), file_static);
  EXPECT_EQ(lookup_symbol("s", fb, VAR_DOMAIN, nullptr), file_static);
  EXPECT_EQ(lookup_symbol("x", fb, STRUCT_DOMAIN, nullptr), tag);
  EXPECT_EQ(lookup_symbol("nothere", fb, VAR_DOMAIN, nullptr), nullptr);
  int field = -1;
  EXPECT_EQ(lookup_symbol("g", fb, VAR_DOMAIN, &field), only_global);
  // The flag starts at -1 to show that the lookup writes it, even when the name is no field.
  EXPECT_EQ(field, 0);
  EXPECT_EQ(lookup_objfile_from_block(fb), objf);
  EXPECT_EQ(lookup_symtab("look.c"), s);
  // A search with a directory must match the directory too; the symtab's name has none, so the
  // base name alone is not enough.
  EXPECT_EQ(lookup_symtab("dir/look.c"), nullptr);
}

TEST_F(SymStore, InlinedBodiesHideTheirCallersLocals) {
  start_symtab("inl.c", nullptr, 0x100);
  symbol *f = sym("f", LOC_BLOCK);
  add_symbol_to_list(f, &global_symbols);
  struct context_stack *outer = push_context(0, 0x100);
  outer->name = f;
  symbol *caller_local = sym("v", LOC_LOCAL);
  add_symbol_to_list(caller_local, &local_symbols);
  struct context_stack *inl = push_context(1, 0x120);
  symbol *g = sym("g", LOC_BLOCK);
  g->is_inlined = 1;
  inl->name = g;
  inl = pop_context();
  block *ib = finish_block(g, &local_symbols, inl->old_blocks, 0x120, 0x140, objf);
  local_symbols = inl->locals;
  outer = pop_context();
  block *fb = finish_block(f, &local_symbols, outer->old_blocks, 0x100, 0x200, objf);
  local_symbols = outer->locals;
  symbol *gv = sym("v", LOC_STATIC, 0x9000);
  add_symbol_to_list(gv, &global_symbols);
  ASSERT_NE(end_symtab(0x200, objf, 0), nullptr);
  EXPECT_EQ(lookup_symbol("v", fb, VAR_DOMAIN, nullptr), caller_local);
  // The inlined body lies inside f, but its source was written elsewhere, so the names of f's
  // locals mean nothing there. The search stops going outwards at the inlined function and
  // continues with the file's statics and the globals.
  EXPECT_EQ(lookup_symbol("v", ib, VAR_DOMAIN, nullptr), gv);
}

TEST_F(SymStore, CxxTagsAnswerVariableLookups) {
  start_symtab("t.cc", nullptr, 0);
  symbol *tag = sym("S", LOC_TYPEDEF, 0, STRUCT_DOMAIN, language_cplus);
  add_symbol_to_list(tag, &file_symbols);
  symbol *ctag = sym("T", LOC_TYPEDEF, 0, STRUCT_DOMAIN, language_c);
  add_symbol_to_list(ctag, &file_symbols);
  ASSERT_NE(end_symtab(0x10, objf, 0), nullptr);
  EXPECT_EQ(lookup_symbol("S", nullptr, VAR_DOMAIN, nullptr), tag);
  // The language of the symbol decides, not that of the unit: T is marked as C and stays hidden
  // from the variable domain although its file is C++.
  EXPECT_EQ(lookup_symbol("T", nullptr, VAR_DOMAIN, nullptr), nullptr);
}

TEST_F(SymStore, MainName) {
  set_main_name(nullptr);
  EXPECT_STREQ(main_name(), "main");
  set_main_name("start_here");
  EXPECT_STREQ(main_name(), "start_here");
  // The name is global to the process. Setting it to null restores the default for later tests and
  // also resets the recorded language.
  set_main_name(nullptr);
  EXPECT_EQ(language_of_main, language_unknown);
}

// ------------------------------------------------------------ lines to addresses

TEST_F(SymStore, LinesToAddressesAndPrologueEnds) {
  start_symtab("p.c", nullptr, 0x1000);
  subfile *m = current_subfile;
  block *fb = function("f", 0x1000, 0x1040);
  block *one = function("one", 0x1040, 0x1048);
  function("twice", 0x1048, 0x1060);
  record_line(m, 10, 0x1000); // prologue
  record_line(m, 11, 0x1008); // body
  record_line(m, 13, 0x1010); // line 12 is a comment
  record_line(m, 11, 0x1020); // the loop's condition again
  record_line(m, 14, 0x1030);
  record_line(m, 20, 0x1040); // a function of one line
  record_line(m, 30, 0x1048); // two entries at the first address
  record_line(m, 31, 0x1048);
  record_line(m, 32, 0x1050);
  record_line(m, 0, 0x1060);
  symtab *s = end_symtab(0x1060, objf, 0);
  ASSERT_NE(s, nullptr);

  CORE_ADDR pc;
  EXPECT_EQ(find_line_pc(s, 11, &pc), 1);
  EXPECT_EQ(pc, 0x1008u);
  EXPECT_EQ(find_line_pc(s, 12, &pc), 1); // the next line with code
  EXPECT_EQ(pc, 0x1010u);
  EXPECT_EQ(find_line_pc(s, 99, &pc), 0);
  EXPECT_EQ(find_line_pc(nullptr, 1, &pc), 0);
  int exact;
  EXPECT_EQ(find_line_common(LINETABLE(s), 12, &exact), 2);
  EXPECT_EQ(exact, 0);

  symtab_and_line sal;
  init_sal(&sal);
  sal.symtab = s;
  sal.line = 13;
  CORE_ADDR start, end;
  EXPECT_EQ(find_line_pc_range(sal, &start, &end), 1);
  EXPECT_EQ(start, 0x1010u);
  EXPECT_EQ(end, 0x1020u);
  // Line 30 starts where line 31 does: an empty range.
  sal.line = 30;
  EXPECT_EQ(find_line_pc_range(sal, &start, &end), 1);
  EXPECT_EQ(start, end);

  // The prologue ends where the second line begins, at 0x1008. Function one has a single line that
  // fills it, so there is no such place and the answer is 0. In twice the second entry is already
  // at the first address, so the body starts at 0x1048 itself.
  EXPECT_EQ(skip_prologue_using_sal(target_kvtarch, 0x1000), 0x1008u);
  EXPECT_EQ(skip_prologue_using_sal(target_kvtarch, 0x1040), 0u);
  EXPECT_EQ(skip_prologue_using_sal(target_kvtarch, 0x1048), 0x1048u);

  // With 0 as the second argument the result stays at the function's first address instead of
  // moving past the prologue.
  symtab_and_line fsal = find_function_start_sal(BLOCK_FUNCTION(fb), 0);
  EXPECT_EQ(fsal.pc, 0x1000u);
  EXPECT_EQ(fsal.line, 10);
  EXPECT_EQ(fsal.symtab, s);
  EXPECT_EQ(find_function_start_sal(BLOCK_FUNCTION(one), 0).line, 20);

  // A line split by a loop is one location; a line without code moves to
  // the next one that has it.
  init_sal(&sal);
  sal.symtab = s;
  sal.line = 11;
  symtabs_and_lines sals = expand_line_sal(sal);
  ASSERT_EQ(sals.nelts, 1);
  EXPECT_EQ(sals.sals[0].pc, 0x1008u);
  xfree(sals.sals);
  sal.line = 12;
  sals = expand_line_sal(sal);
  ASSERT_EQ(sals.nelts, 1);
  EXPECT_EQ(sals.sals[0].line, 13);
  xfree(sals.sals);

  EXPECT_TRUE(producer_is_realview("ARM C/C++ Compiler, RVCT4.0 [Build 771]"));
  EXPECT_FALSE(producer_is_realview("clang version 15"));
  EXPECT_FALSE(producer_is_realview(nullptr));
}

} // namespace

#include <cctype>
#include <fstream>
#include <sstream>

#include "kvt/exceptions.h"
#include "kvt/top.h"

namespace {

// ------------------------------------------------------------ dumps

// Host addresses (nine hex digits or more) read @HOST@.
std::string masked(const std::string &text) {
  std::string r;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "0x") == 0) {
      size_t j = i + 2;
      while (j < text.size() && isxdigit(static_cast<unsigned char>(text[j])))
        j++;
      // Nine digits mean a value above 32 bits, which the tests' own addresses never reach: 0x2000
      // stays readable, while a pointer such as 0x7f0012345678 becomes @HOST@. This relies on host
      // pointers being that large.
      if (j - i - 2 >= 9) {
        r += "@HOST@";
        i = j;
        continue;
      }
    }
    r += text[i++];
  }
  return r;
}

std::string run_command(const char *command) {
  // execute_command takes a writable buffer, so it gets a copy and not the caller's literal.
  std::string copy = command;
  kvt_exception e = kvt_catch(nullptr, mask_all, [&] { execute_command(copy.data(), 0); });
  // A negative reason marks an error. Its message is returned as text, so an empty string means
  // the command succeeded.
  return e.reason < 0 ? std::string("error: ") + e.message : "";
}

TEST_F(SymStore, SymbolDumpShowsBlocksSymbolsAndLines) {
  start_symtab("d.c", "/src", 0x100);
  add_symbol_to_list(sym("counter", LOC_STATIC, 0x2000), &global_symbols);
  symbol *k = sym("k", LOC_CONST);
  k->ivalue = 42;
  add_symbol_to_list(k, &file_symbols);
  symbol *arg = sym("n", LOC_ARG);
  arg->ivalue = 8;
  arg->is_argument = 1;
  function("f", 0x100, 0x120, {arg, sym("t", LOC_OPTIMIZED_OUT)});
  record_line(current_subfile, 3, 0x100);
  record_line(current_subfile, 0, 0x120);
  start_subfile("d.h", "/src");
  record_line(current_subfile, 9, 0x110);
  ASSERT_NE(end_symtab(0x120, objf, 0), nullptr);

  std::string path = ::testing::TempDir() + "symstore-dump.txt";
  EXPECT_EQ(run_command(("maintenance print symbols " + path).c_str()), "");
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string dump = masked(ss.str());
  EXPECT_NE(dump.find("\nSymtab for file d.h\nCompilation directory is /src\n"
                      "Read from object file <<anonymous objfile>> (@HOST@)\nLanguage: c\n"
                      "\nLine table:\n\n line 9 at 0x110\n"
                      "\nBlockvector same as previous symtab\n\n"),
            std::string::npos)
      << dump;
  // The count in a block's heading is dict_size: the global block holds counter and f but shows 1,
  // its number of buckets (2 / 5 + 1), while the linear dictionary of f shows its 2 symbols.
  EXPECT_NE(dump.find("\nBlockvector:\n\n"
                      "block #000, object at @HOST@, 1 syms/buckets in 0x100..0x120\n"
                      " counter static at 0x2000\n"
                      " f block object @HOST@, 0x100..0x120\n"
                      "  block #001, object at @HOST@ under @HOST@, 1 syms/buckets in "
                      "0x100..0x120\n"
                      "   k const 42 (0x2a)\n"
                      "    block #002, object at @HOST@ under @HOST@, 2 syms/buckets in "
                      "0x100..0x120, function f\n"
                      "     n arg at offset 0x8\n"
                      "     t optimized out\n\n"),
            std::string::npos)
      << dump;
  EXPECT_EQ(run_command("maintenance print symbols"),
            "error: Arguments missing: an output file name and an optional symbol file name");
}

TEST_F(SymStore, PsymtabListingTurnsReadinYesOnExpansion) {
  init_psymbol_list(objf, 10);
  partial_symtab *p = start_psymtab_common(objf, objf->section_offsets, "q.c", 0x100,
                                           objf->global_psymbols.next,
                                           objf->static_psymbols.next);
  add_psymbol_to_list("qf", 2, 1, VAR_DOMAIN, LOC_BLOCK, &objf->global_psymbols, 0, 0x100,
                      language_c, objf);
  p->n_global_syms = 1;
  p->texthigh = 0x110;
  p->read_symtab = read_test_psymtab;
  // Taking the output here empties the stream, so that the listing compared below holds the text
  // of the one command.
  std::string before = masked(out());
  EXPECT_EQ(run_command("maintenance info psymtabs"), "");
  std::string listing = masked(out());
  EXPECT_EQ(listing, "{ objfile <<anonymous objfile>> ((struct objfile *) @HOST@)\n"
                     "  { psymtab q.c ((struct partial_symtab *) @HOST@)\n"
                     "    readin no\n"
                     "    fullname (null)\n"
                     "    text addresses 0x100 -- 0x110\n"
                     "    globals (* (struct partial_symbol **) @HOST@ @ 1)\n"
                     "    statics (none)\n"
                     "    dependencies (none)\n"
                     "  }\n"
                     "}\n");
  EXPECT_EQ(run_command("maintenance info psymtabs nomatch"), "");
  EXPECT_EQ(out(), "");
  // The consistency check expands every unit and finds its names.
  EXPECT_EQ(run_command("maintenance check-symtabs"), "");
  EXPECT_EQ(out(), "");
  EXPECT_EQ(run_command("maintenance info psymtabs q"), "");
  EXPECT_NE(out().find("    readin yes\n"), std::string::npos);
  // A bad range is reported as such.
  partial_symtab *bad = start_psymtab_common(objf, objf->section_offsets, "bad.c", 0x300,
                                             objf->global_psymbols.next,
                                             objf->static_psymbols.next);
  add_psymbol_to_list("bq", 2, 1, VAR_DOMAIN, LOC_BLOCK, &objf->global_psymbols, 0, 0x300,
                      language_c, objf);
  bad->n_global_syms = 1;
  // The upper limit is below the start of 0x300, so the range is inverted. The first unit is
  // consistent and prints nothing, which leaves this message as the whole output.
  bad->texthigh = 0x200;
  bad->read_symtab = read_test_psymtab;
  EXPECT_EQ(run_command("maintenance check-symtabs"), "");
  EXPECT_EQ(out(), "Psymtab bad.c covers bad range 0x300 - 0x200\n");
}

} // namespace

namespace {

// ------------------------------------------------------------ section address lists

TEST_F(SymStore, AddressListsBecomeOffsetsOfTheFilesSections) {
  std::string path = "elf/hello-nodebug-arm4t.elf";
  // Referenced like an objfile's handle, so that the last reference frees
  // its name.
  oxl *abfd = kvt_oxl_ref(symfile_oxl_open(path.c_str()));
  ASSERT_NE(abfd, nullptr);
  oxl_section *text = oxl_get_section_by_name(abfd, ".text");
  oxl_section *bss = oxl_get_section_by_name(abfd, ".bss");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(bss, nullptr);
  // The names put in the entries come from xstrdup, because free_section_addr_info frees them
  // along with the list.
  section_addr_info *addrs = alloc_section_addr_info(4);
  // The address is absolute at first. addr_info_make_relative subtracts the section's own address,
  // leaving 0x1000, and fills in the section index, which starts at 0 here.
  addrs->other[0] = {static_cast<CORE_ADDR>(text->vma) + 0x1000, xstrdup(".text"), 0};
  // A section without an address moves with the last one that had one;
  // ".dynbss" stands for ".bss".
  addrs->other[1] = {0, xstrdup(".dynbss"), 0};
  addrs->other[2] = {0, xstrdup(".bss"), 0};
  // The file has no such section, so its address ends up as 0 and must not shift anything.
  addrs->other[3] = {0x77, xstrdup(".nosuch"), 0};
  addr_info_make_relative(addrs, abfd);
  EXPECT_EQ(addrs->other[0].addr, 0x1000u);
  EXPECT_EQ(addrs->other[0].sectindex, static_cast<int>(text->index));
  EXPECT_EQ(addrs->other[1].addr, 0x1000u);
  EXPECT_EQ(addrs->other[1].sectindex, static_cast<int>(bss->index));
  EXPECT_EQ(addrs->other[2].addr, 0u); // the file's .bss went to .dynbss
  EXPECT_EQ(addrs->other[3].addr, 0u);
  std::string warnings = out();
  EXPECT_EQ(warnings.find("section .bss not found"), std::string::npos);

  // The value 99 shows that each offset is written: sections not in the list must come out as 0
  // and not keep what was there.
  std::vector<CORE_ADDR> offsets(abfd->section_count, 99);
  relative_addr_info_to_section_offsets(offsets.data(), static_cast<int>(offsets.size()), addrs);
  EXPECT_EQ(offsets[text->index], 0x1000u);
  // This offset comes from the ".dynbss" entry, which took the section's index. The later ".bss"
  // entry with its 0 must not overwrite it.
  EXPECT_EQ(offsets[bss->index], 0x1000u);
  for (size_t i = 0; i < offsets.size(); i++) {
    if (i != text->index && i != bss->index) {
      EXPECT_EQ(offsets[i], 0u);
    }
  }
  free_section_addr_info(addrs);
  kvt_oxl_unref(abfd);
}

} // namespace
