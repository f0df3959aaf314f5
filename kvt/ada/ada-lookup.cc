// Ada symbol lookup: every definition of an encoded name visible from a
// block (one name may denote overloaded subprograms, homonyms of nested
// packages and enumeration literals of several types), pruned of the
// useless ones; the menu that lets the user choose among them; completion
// in Ada form; and the compiler's renaming symbols.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/ada/ada-lang.h"
#include "kvt/ada/ada-types.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/defs.h"
#include "kvt/frame/stack.h"
#include "kvt/lang/language.h"
#include "kvt/source/symsearch.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"

namespace {

// Types count as the same when they are one object, or when both are records or both are
// enumerations with the same non-empty Ada name. Other kinds, such as two integer types of equal
// name, are only the same by identity, and a null type equals only another null.
bool equiv_types(type *t0, type *t1) {
  if (t0 == t1)
    return true;
  if (t0 == nullptr || t1 == nullptr)
    return false;
  if ((TYPE_CODE(t0) == TYPE_CODE_STRUCT && TYPE_CODE(t1) == TYPE_CODE_STRUCT) ||
      (TYPE_CODE(t0) == TYPE_CODE_ENUM && TYPE_CODE(t1) == TYPE_CODE_ENUM)) {
    const char *n0 = ada_type_name(t0), *n1 = ada_type_name(t1);
    return n0 != nullptr && n1 != nullptr && n0[0] != '\0' && strcmp(n0, n1) == 0;
  }
  return false;
}

// Whether S0 adds nothing to what S1 defines.
bool lesseq_defined_than(symbol *s0, symbol *s1) {
  if (s0 == s1)
    return true;
  // Symbols of different domains or storage classes are never comparable, so a type and a variable
  // of the same name both stay in the pool.
  if (SYMBOL_DOMAIN(s0) != SYMBOL_DOMAIN(s1) || SYMBOL_CLASS(s0) != SYMBOL_CLASS(s1))
    return false;
  switch (SYMBOL_CLASS(s0)) {
  // An undefined symbol adds nothing to another one of its domain and class.
  case LOC_UNDEF:
    return true;
  case LOC_TYPEDEF: {
    type *t0 = SYMBOL_TYPE(s0), *t1 = SYMBOL_TYPE(s1);
    if (t0 == nullptr || t1 == nullptr || TYPE_CODE(t0) != TYPE_CODE(t1))
      return false;
    if (equiv_types(t0, t1))
      return true;
    // A parallel "___XV" type describes the same type.
    const char *name0 = SYMBOL_LINKAGE_NAME(s0), *name1 = SYMBOL_LINKAGE_NAME(s1);
    size_t len0 = strlen(name0);
    // This holds in one direction only: "p__rec" is covered by "p__rec___XVE", but not the other
    // way round, so the parallel type is the one that survives in the pool.
    return strlen(name1) > len0 && strncmp(name0, name1, len0) == 0 &&
           strncmp(name1 + len0, "___XV", 5) == 0;
  }
  case LOC_CONST:
    // Enumeration literals are duplicates only when both value and type agree. A literal "red" of
    // two different enumeration types therefore stays in the pool twice, and can be offered as an
    // overload.
    return SYMBOL_VALUE(s0) == SYMBOL_VALUE(s1) && equiv_types(SYMBOL_TYPE(s0), SYMBOL_TYPE(s1));
  // Variables, subprograms and the rest are merged only when they are the very same symbol, which
  // was tested at the top.
  default:
    return false;
  }
}

// Appends {SYM, BLOCK} unless an equally good candidate is there; a better
// one replaces the candidate it improves on.
void add_defn_to_vec(std::vector<ada_symbol_info> &pool, symbol *sym, const struct block *block) {
  // The scan runs from the newest entry back and stops at the first one that settles the matter. A
  // replacement keeps the position of the entry it replaces, which matters because the first entry
  // is the one ada_lookup_encoded_symbol returns.
  for (size_t i = pool.size(); i-- > 0;) {
    if (lesseq_defined_than(sym, pool[i].sym))
      return;
    if (lesseq_defined_than(pool[i].sym, sym)) {
      pool[i].sym = sym;
      pool[i].block = block;
      return;
    }
  }
  pool.push_back({sym, block});
}

objfile *block_objfile(const struct block *block) {
  return block != nullptr ? lookup_objfile_from_block(block) : nullptr;
}

// With neither an object file nor a symbol table there is nothing to find a section from, so the
// symbol is passed back as it is.
symbol *fixed_up(symbol *sym, objfile *objfile) {
  if (objfile == nullptr && SYMBOL_SYMTAB(sym) == nullptr)
    return sym;
  return fixup_symbol_section(sym, objfile);
}

// Keeps SYM as a match of BLOCK: arguments only count when nothing else
// matched there.
struct block_collector {
  std::vector<ada_symbol_info> &pool;
  const struct block *block;
  objfile *objf;
  // Holds the last matching argument of the current block until finish() decides whether it is
  // needed.
  symbol *arg_sym = nullptr;
  bool found_sym = false;

  void take(symbol *sym) {
    // An unresolved symbol gives no location of its own, so it neither enters the pool nor counts
    // as a find that would suppress an argument.
    if (SYMBOL_CLASS(sym) == LOC_UNRESOLVED)
      return;
    if (SYMBOL_IS_ARGUMENT(sym)) {
      arg_sym = sym;
      return;
    }
    found_sym = true;
    add_defn_to_vec(pool, fixed_up(sym, objf), block);
  }
  void finish() {
    if (!found_sym && arg_sym != nullptr)
      add_defn_to_vec(pool, fixed_up(arg_sym, objf), block);
    // Clearing the state lets one collector serve several blocks in turn. Otherwise an argument,
    // or a find, of one block would influence the next.
    arg_sym = nullptr;
    found_sym = false;
  }
};

// The test is made by the rules of the symbol's own language, since symbols of other languages can
// turn up in the same search.
bool domain_matches(symbol *sym, domain_enum domain) {
  return symbol_matches_domain(static_cast<enum language>(SYMBOL_LANGUAGE(sym)),
                               static_cast<domain_enum>(SYMBOL_DOMAIN(sym)), domain) != 0;
}

// Adds the matches of one block only; walking outward is left to the caller. With WILD, a name may
// match without its enclosing packages being given; otherwise the full encoded name has to match.
// Both comparison functions return 0 for a match.
void ada_add_block_symbols(std::vector<ada_symbol_info> &pool, const struct block *block,
                           const char *name, domain_enum domain, int wild) {
  block_collector c{pool, block, block_objfile(block)};
  dict_compare_fn compare = wild ? wild_match : full_match;
  dict_iterator iter;
  for (symbol *sym = dict_iter_match_first(BLOCK_DICT(block), name, compare, &iter);
       sym != nullptr; sym = dict_iter_match_next(name, compare, &iter)) {
    if (domain_matches(sym, domain) && compare(SYMBOL_LINKAGE_NAME(sym), name) == 0)
      c.take(sym);
  }
  c.finish();

  // This second pass looks at every symbol of the block, because a name that begins with "_ada_"
  // is not found under the plain name. For "main" it accepts "_ada_main", and also "_ada_main"
  // followed by anything is_name_suffix allows. The equal prefix ensures that the suffix pointer
  // stays inside the string.
  if (!wild) {
    // The main subprogram's symbols carry "_ada_" before the name.
    size_t name_len = strlen(name);
    symbol *sym;
    ALL_BLOCK_SYMBOLS(block, iter, sym) {
      const char *linkage = SYMBOL_LINKAGE_NAME(sym);
      if (domain_matches(sym, domain) && strncmp(linkage, "_ada_", 5) == 0 &&
          strncmp(linkage + 5, name, name_len) == 0 && is_name_suffix(linkage + 5 + name_len))
        c.take(sym);
    }
    c.finish();
  }
}

// Carries the collector through the untyped data pointer of the symbol reader's callback.
struct nonlocal_data {
  block_collector collector;
};

// Called once for each match with its symbol, and with a null symbol when the matches of a block
// are complete. That closing call is what lets an argument into the pool, so the two kinds of call
// must not be mixed up.
int aux_add_nonlocal_symbols(struct block *block, symbol *sym, void *data0) {
  block_collector &c = static_cast<nonlocal_data *>(data0)->collector;
  // The block is set before take() or finish() runs, as both record it next to the symbol.
  c.block = block;
  if (sym != nullptr)
    c.take(sym);
  else
    c.finish();
  return 0;
}

// Asks the symbol reader of each object file for matches outside the block chain, in global scope
// when GLOBAL is nonzero and in file scope otherwise. Object files whose reader cannot map
// matching symbols are passed over.
void add_nonlocal_symbols(std::vector<ada_symbol_info> &pool, const char *name,
                          domain_enum domain, int global, int wild) {
  auto search = [&](const char *looked_for) {
    objfile *objfile;
    ALL_OBJFILES(objfile) {
      if (objfile->sf == nullptr || objfile->sf->qf == nullptr ||
          objfile->sf->qf->map_matching_symbols == nullptr)
        continue;
      // A fresh collector for each object file, so that symbols are fixed up against the file they
      // came from.
      nonlocal_data data{block_collector{pool, nullptr, objfile}};
      objfile->sf->qf->map_matching_symbols(looked_for, domain, objfile, global,
                                            aux_add_nonlocal_symbols, &data,
                                            wild ? wild_match : full_match,
                                            wild ? nullptr : compare_names);
    }
  };
  search(name);
  // The main subprogram is tried only when the plain name gave nothing. It is a library-level
  // entity, so the retry is limited to the global search, and a wild search does not use it.
  if (pool.empty() && global && !wild) {
    std::string ada_name = std::string("_ada_") + name;
    search(ada_name.c_str());
  }
}

bool is_stub_type(symbol *sym) { return SYMBOL_TYPE(sym) != nullptr && TYPE_STUB(SYMBOL_TYPE(sym)); }

// Drops stubs with a complete homonym, and duplicates of a variable known
// only from the minimal symbols.
void remove_extra_symbols(std::vector<ada_symbol_info> &syms) {
  // The index moves on only when nothing was erased, because erasing brings the next entry into
  // the current place.
  size_t i = 0;
  while (i < syms.size()) {
    symbol *sym = syms[i].sym;
    const char *linkage = SYMBOL_LINKAGE_NAME(sym);
    bool remove = false;
    if (linkage != nullptr && is_stub_type(sym)) {
      // Only a complete type can displace a stub; two stubs of one name both stay.
      for (size_t j = 0; j < syms.size() && !remove; j++)
        remove = j != i && !is_stub_type(syms[j].sym) &&
                 SYMBOL_LINKAGE_NAME(syms[j].sym) != nullptr &&
                 strcmp(linkage, SYMBOL_LINKAGE_NAME(syms[j].sym)) == 0;
    } else if (linkage != nullptr && SYMBOL_CLASS(sym) == LOC_STATIC) {
      // The type name marks a variable made from a minimal symbol. It goes when another static
      // symbol has the same name and address. Of two such entries the earlier is erased first,
      // after which the later has no partner and stays, so one is left in any case.
      const char *tname = ada_type_name(SYMBOL_TYPE(sym));
      if (tname != nullptr && strcmp(tname, "<variable, no debug info>") == 0)
        for (size_t j = 0; j < syms.size() && !remove; j++)
          remove = j != i && SYMBOL_CLASS(syms[j].sym) == LOC_STATIC &&
                   SYMBOL_LINKAGE_NAME(syms[j].sym) != nullptr &&
                   strcmp(linkage, SYMBOL_LINKAGE_NAME(syms[j].sym)) == 0 &&
                   SYMBOL_VALUE_ADDRESS(sym) == SYMBOL_VALUE_ADDRESS(syms[j].sym);
    }
    if (remove)
      syms.erase(syms.begin() + static_cast<long>(i));
    else
      i++;
  }
}

// The scope of an old-style renaming: its type's name before the last
// "__" that leaves the renaming at least one character of its own.
std::string renaming_scope(type *renaming_type) {
  const char *name = type_name_no_tag(renaming_type);
  const char *suffix = name != nullptr ? strstr(name, "___XR") : nullptr;
  if (suffix == nullptr)
    return std::string();
  long last = -1;
  // In "pack__proc__x___XR" the suffix starts at 13, so the last place tried is 10, which holds
  // the "__" before "x". The result is "pack__proc". A name without such a separator gives an
  // empty scope.
  for (long p = 0; p + 3 <= suffix - name; p++)
    if (name[p] == '_' && name[p + 1] == '_')
      last = p;
  return last < 0 ? std::string() : std::string(name, static_cast<size_t>(last));
}

// A scope is a library package when nothing else answers to its name.
bool is_package_name(const std::string &name) {
  // A scope with "__" in it is nested in something else and so is not a library package.
  if (name.find("__") != std::string::npos)
    return false;
  if (standard_lookup(name.c_str(), nullptr, VAR_DOMAIN) != nullptr)
    return false;
  // A library subprogram that serves as main program is known only with the "_ada_" prefix, so
  // both spellings have to be absent.
  std::string fun_name = "_ada_" + name;
  return standard_lookup(fun_name.c_str(), nullptr, VAR_DOMAIN) == nullptr;
}

// An old-style renaming declared in a subprogram is visible only where the current function's name
// starts with that scope. With the scope "pack__proc", a stop in "pack__proc__inner" sees it and
// one in "pack__other" does not. Renamings of library packages are visible everywhere.
bool old_renaming_is_invisible(symbol *sym, const char *function_name) {
  if (SYMBOL_CLASS(sym) != LOC_TYPEDEF)
    return false;
  std::string scope = renaming_scope(SYMBOL_TYPE(sym));
  if (is_package_name(scope))
    return false;
  if (strncmp(function_name, "_ada_", 5) == 0)
    function_name += 5;
  return strncmp(function_name, scope.c_str(), scope.size()) != 0;
}

void remove_irrelevant_renamings(std::vector<ada_symbol_info> &syms, const struct block *block0) {
  // A new-style renaming hides what its own name is a prefix of in its
  // block (the renamed object's stand-in among them).
  bool new_style = false;
  for (size_t i = 0; i < syms.size(); i++) {
    symbol *sym = syms[i].sym;
    // Entries hidden by an earlier renaming are already null here, and type symbols belong to the
    // old style handled further down.
    if (sym == nullptr || SYMBOL_CLASS(sym) == LOC_TYPEDEF)
      continue;
    const char *name = SYMBOL_LINKAGE_NAME(sym);
    const char *suffix = strstr(name, "___XR");
    if (suffix == nullptr)
      continue;
    new_style = true;
    // For "r___XR_x___XE" the length is 1, so the entry "r" of the same block is hidden. Entries
    // are only marked null here, which keeps the indices of both loops valid.
    size_t name_len = static_cast<size_t>(suffix - name);
    for (size_t j = 0; j < syms.size(); j++)
      if (j != i && syms[j].sym != nullptr && syms[j].block == syms[i].block &&
          strncmp(name, SYMBOL_LINKAGE_NAME(syms[j].sym), name_len) == 0)
        syms[j].sym = nullptr;
  }
  // The survivors are closed up in their old order. Once a new-style renaming was present, the
  // old-style visibility test is not applied.
  if (new_style) {
    size_t k = 0;
    for (size_t i = 0; i < syms.size(); i++)
      if (syms[i].sym != nullptr)
        syms[k++] = syms[i];
    syms.resize(k);
    return;
  }

  // Visibility of old-style renamings is judged from the enclosing function, so without a block or
  // a named function nothing more is removed.
  if (block0 == nullptr)
    return;
  symbol *function = block_linkage_function(block0);
  if (function == nullptr || SYMBOL_LINKAGE_NAME(function) == nullptr)
    return;
  const char *function_name = SYMBOL_LINKAGE_NAME(function);
  size_t i = 0;
  while (i < syms.size()) {
    if (ada_parse_renaming(syms[i].sym, nullptr, nullptr, nullptr) == ADA_OBJECT_RENAMING &&
        old_renaming_is_invisible(syms[i].sym, function_name))
      syms.erase(syms.begin() + static_cast<long>(i));
    else
      i++;
  }
}

// Ordering of the menu: names that differ only in a trailing homonym
// number go by that number ("p__f__2" before "p__f__10").
size_t trailing_number_start(const char *n) {
  // Gives the index of the last character that is not a digit, or 0. For "p__f__2" that is 5, the
  // underscore before the 2. A name without trailing digits gives its last character, so the
  // caller has to check that something follows the index.
  size_t k = strlen(n);
  if (k == 0)
    return 0;
  k--;
  while (k > 0 && isdigit(static_cast<unsigned char>(n[k])))
    k--;
  return k;
}

// Compares by length after dropping leading zeros, then digit by digit, so that numbers of any
// length work without overflow: "007" comes before "10" because one digit is left against two.
int compare_digit_strings(const char *a, const char *b) {
  while (*a == '0')
    a++;
  while (*b == '0')
    b++;
  size_t la = strspn(a, "0123456789"), lb = strspn(b, "0123456789");
  if (la != lb)
    return la < lb ? -1 : 1;
  return strncmp(a, b, la);
}

// A strict order, so equal names are not before each other. An entry without a name sorts ahead of
// the named ones.
bool encoded_ordered_before(const char *n0, const char *n1) {
  if (n1 == nullptr)
    return false;
  if (n0 == nullptr)
    return true;
  size_t k0 = trailing_number_start(n0), k1 = trailing_number_start(n1);
  if ((n0[k0] == '_' || n0[k0] == '$') && n0[k0 + 1] != '\0' &&
      (n1[k1] == '_' || n1[k1] == '$') && n1[k1 + 1] != '\0') {
    // Steps back over the whole run of underscores so that only the names proper are compared. For
    // "p__f__2" and "p__f__10" both ends are 4, the prefix "p__f" agrees, and 2 against 10
    // decides; plain strcmp would put the 10 first.
    size_t e0 = k0, e1 = k1;
    while (n0[e0] == '_' && e0 > 0 && n0[e0 - 1] == '_')
      e0--;
    while (n1[e1] == '_' && e1 > 0 && n1[e1 - 1] == '_')
      e1--;
    if (e0 == e1 && strncmp(n0, n1, e0) == 0)
      return compare_digit_strings(n0 + k0 + 1, n1 + k1 + 1) < 0;
  }
  return strcmp(n0, n1) < 0;
}

const char *linkage_or_null(const ada_symbol_info &info) {
  return info.sym != nullptr ? SYMBOL_LINKAGE_NAME(info.sym) : nullptr;
}

// Insertion sort: ties come out in the reverse of their order.
void sort_choices(ada_symbol_info *syms, int nsyms) {
  for (int i = 1; i < nsyms; i++) {
    ada_symbol_info sym = syms[i];
    int j;
    for (j = i - 1; j >= 0; j--) {
      if (encoded_ordered_before(linkage_or_null(syms[j]), linkage_or_null(sym)))
        break;
      syms[j + 1] = syms[j];
    }
    syms[j + 1] = sym;
  }
}

bool is_enumeral(symbol *sym) {
  return SYMBOL_CLASS(sym) == LOC_CONST && SYMBOL_TYPE(sym) != nullptr &&
         TYPE_CODE(SYMBOL_TYPE(sym)) == TYPE_CODE_ENUM;
}

// Prints one menu line with the best location known: the start line of a subprogram, the
// declaration line, the type of a literal, the source file alone, or just "?".
void print_choice(int k, symbol *sym) {
  if (SYMBOL_CLASS(sym) == LOC_BLOCK) {
    symtab_and_line sal = find_function_start_sal(sym, 1);
    if (sal.symtab == nullptr)
      printf_unfiltered(_("[%d] %s at <no source file available>:%d\n"), k,
                        SYMBOL_PRINT_NAME(sym), sal.line);
    else
      printf_unfiltered(_("[%d] %s at %s:%d\n"), k, SYMBOL_PRINT_NAME(sym),
                        sal.symtab->filename, sal.line);
    return;
  }
  bool enumeral = is_enumeral(sym);
  symtab *symtab = SYMBOL_SYMTAB(sym);
  if (SYMBOL_LINE(sym) != 0 && symtab != nullptr) {
    printf_unfiltered(_("[%d] %s at %s:%d\n"), k, SYMBOL_PRINT_NAME(sym), symtab->filename,
                      SYMBOL_LINE(sym));
  } else if (enumeral && TYPE_NAME(SYMBOL_TYPE(sym)) != nullptr) {
    // A literal without a line is shown qualified by its type, as in "color'(red)", because the
    // literal's name alone would not tell the choices apart.
    printf_unfiltered(("[%d] "), k);
    language_def(language_ada)->la_print_type(SYMBOL_TYPE(sym), "", kvt_stdout, -1, 0);
    printf_unfiltered(_("'(%s) (enumeral)\n"), SYMBOL_PRINT_NAME(sym));
  } else if (symtab != nullptr) {
    printf_unfiltered(enumeral ? _("[%d] %s in %s (enumeral)\n") : _("[%d] %s at %s:?\n"), k,
                      SYMBOL_PRINT_NAME(sym), symtab->filename);
  } else {
    printf_unfiltered(enumeral ? _("[%d] %s (enumeral)\n") : _("[%d] %s at ?\n"), k,
                      SYMBOL_PRINT_NAME(sym));
  }
}

} // namespace

// Returns 1 when at least one entry can't be overloaded, meaning it is neither a function nor an
// enumeration literal. A symbol without a type counts as such; an empty list gives 0.
int is_nonfunction(const ada_symbol_info *syms, int n) {
  for (int i = 0; i < n; i++) {
    type *t = SYMBOL_TYPE(syms[i].sym);
    if ((t == nullptr || TYPE_CODE(t) != TYPE_CODE_FUNC) && !is_enumeral(syms[i].sym))
      return 1;
  }
  return 0;
}

// Expects an encoded name and replaces *RESULTS with the matches, innermost block first, returning
// their number. A name without "__" is matched wildly, so "item" can find "pack__item"; a
// qualified one has to match in full.
int ada_lookup_symbol_list(const char *name0, const struct block *block0, domain_enum domain,
                           std::vector<ada_symbol_info> *results) {
  std::vector<ada_symbol_info> pool;
  int wild = strstr(name0, "__") == nullptr;
  const char *name = name0;
  const struct block *block = block0;
  // "standard__" names only the library level.
  if (strncmp(name0, "standard__", 10) == 0) {
    name = name0 + 10;
    wild = 0;
    block = nullptr;
  }

  bool local_done = false;
  // Functions and literals overload across scopes, so the walk outward goes on as long as only
  // those were found.
  for (; block != nullptr; block = BLOCK_SUPERBLOCK(block)) {
    ada_add_block_symbols(pool, block, name, domain, wild);
    // A local object hides every homonym further out.
    if (is_nonfunction(pool.data(), static_cast<int>(pool.size()))) {
      local_done = true;
      break;
    }
  }
  // The object files are searched only if the whole block chain gave nothing, first for global
  // symbols and then, if there are still none, for file-level ones.
  if (!local_done && pool.empty()) {
    add_nonlocal_symbols(pool, name, domain, 1, wild);
    if (pool.empty())
      add_nonlocal_symbols(pool, name, domain, 0, wild);
  }

  remove_extra_symbols(pool);
  // The original block is passed because the walk has moved its own pointer outward, and
  // visibility depends on where the lookup started.
  remove_irrelevant_renamings(pool, block0);
  *results = std::move(pool);
  return static_cast<int>(results->size());
}

// Takes the first candidate without asking about ambiguity. *BLOCK_FOUND is written only when
// there is one, so a caller must test the result before using it.
symbol *ada_lookup_encoded_symbol(const char *name, const struct block *block,
                                  domain_enum domain, const struct block **block_found) {
  std::vector<ada_symbol_info> candidates;
  if (ada_lookup_symbol_list(name, block, domain, &candidates) == 0)
    return nullptr;
  if (block_found != nullptr)
    *block_found = candidates[0].block;
  return fixed_up(candidates[0].sym, block_objfile(candidates[0].block));
}

symbol *ada_lookup_symbol(const char *name, const struct block *block0, domain_enum domain,
                          int *is_a_field_of_this) {
  if (is_a_field_of_this != nullptr)
    *is_a_field_of_this = 0;
  // Here the name is in source form. It is folded and encoded before the search, while
  // ada_lookup_encoded_symbol takes it as it stands.
  std::string encoded = ada_encode(ada_fold_name(name));
  return ada_lookup_encoded_symbol(encoded.c_str(), block0, domain, nullptr);
}

// Starting at the static block leaves out the locals of the block and of the functions around it.
symbol *ada_lookup_symbol_nonlocal(const char *name, const struct block *block, int domain) {
  return ada_lookup_symbol(name, block_static_block(block), static_cast<domain_enum>(domain),
                           nullptr);
}

minimal_symbol *ada_lookup_simple_minsym(const char *name) {
  int wild = strstr(name, "__") == nullptr;
  if (strncmp(name, "standard__", 10) == 0) {
    name += 10;
    wild = 0;
  }
  objfile *objfile;
  minimal_symbol *msymbol;
  // The first match in object file order wins. Trampolines are skipped because they are only jump
  // stubs to a function of a shared library, not the function.
  ALL_MSYMBOLS(objfile, msymbol) {
    if (match_name(SYMBOL_LINKAGE_NAME(msymbol), name, wild) &&
        MSYMBOL_TYPE(msymbol) != mst_solib_trampoline)
      return msymbol;
  }
  return nullptr;
}

// Going through the C rules takes the name literally, so encoded names with suffixes such as
// "___XR" can be looked up without Ada matching or pruning.
symbol *standard_lookup(const char *name, const struct block *block, domain_enum domain) {
  return lookup_symbol_in_language(name, block, domain, language_c, nullptr);
}

symbol *ada_find_any_symbol(const char *name) {
  // A type name visible from the selected frame comes first. Anything else found under that name,
  // such as a variable, is ignored in favour of the structure domain.
  symbol *sym = standard_lookup(name, get_selected_block(nullptr), VAR_DOMAIN);
  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPEDEF)
    return sym;
  return standard_lookup(name, nullptr, STRUCT_DOMAIN);
}

type *ada_find_any_type(const char *name) {
  symbol *sym = ada_find_any_symbol(name);
  return sym != nullptr ? SYMBOL_TYPE(sym) : nullptr;
}

// ---- Renamings ----

enum ada_renaming_category ada_parse_renaming(symbol *sym, const char **renamed_entity,
                                              int *len, const char **renaming_expr) {
  // Recognises both encodings of a renaming. The output arguments may be null and are written only
  // on success. They point into the symbol's own strings, and the entity is not terminated at
  // *LEN, so callers have to respect the length.
  if (sym == nullptr)
    return ADA_NOT_RENAMING;
  enum ada_renaming_category kind;
  const char *info;
  switch (SYMBOL_CLASS(sym)) {
  default:
    return ADA_NOT_RENAMING;
  case LOC_TYPEDEF: {
    // The old form: a one-literal enumeration type whose literal names the
    // renamed entity.
    type *t = SYMBOL_TYPE(sym);
    if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_ENUM || TYPE_NFIELDS(t) != 1)
      return ADA_NOT_RENAMING;
    const char *name = type_name_no_tag(t);
    const char *suffix = name != nullptr ? strstr(name, "___XR") : nullptr;
    if (suffix == nullptr)
      return ADA_NOT_RENAMING;
    // The character after "___XR" tells the kind: none or "_" for an object, a letter for the
    // others.
    switch (suffix[5]) {
    case '\0':
    case '_':
      kind = ADA_OBJECT_RENAMING;
      break;
    case 'E':
      kind = ADA_EXCEPTION_RENAMING;
      break;
    case 'P':
      kind = ADA_PACKAGE_RENAMING;
      break;
    case 'S':
      kind = ADA_SUBPROGRAM_RENAMING;
      break;
    default:
      return ADA_NOT_RENAMING;
    }
    info = TYPE_FIELD_NAME(t, 0);
    if (info == nullptr)
      return ADA_NOT_RENAMING;
    break;
  }
  case LOC_STATIC:
  case LOC_LOCAL:
  case LOC_OPTIMIZED_OUT:
  case LOC_COMPUTED: {
    // The new form keeps everything in the variable's name. In "r___XR_x___XEXS1" the text after
    // "___XR_" is "x___XEXS1", which gives the entity "x", a length of 1 and the expression "XS1".
    info = strstr(SYMBOL_LINKAGE_NAME(sym), "___XR");
    if (info == nullptr)
      return ADA_NOT_RENAMING;
    switch (info[5]) {
    case '_':
      kind = ADA_OBJECT_RENAMING;
      info += 6;
      break;
    case 'E':
    case 'P':
    case 'S':
      kind = info[5] == 'E'   ? ADA_EXCEPTION_RENAMING
             : info[5] == 'P' ? ADA_PACKAGE_RENAMING
                              : ADA_SUBPROGRAM_RENAMING;
      // A kind letter must have something after it. This check also keeps the step of 7, which
      // skips the letter and one more character, from running past the terminator.
      if (info[6] == '\0')
        return ADA_NOT_RENAMING;
      info += 7;
      break;
    default:
      return ADA_NOT_RENAMING;
    }
    break;
  }
  }
  // "___XE" ends the entity in both forms; without it, or with nothing before it, the symbol is no
  // renaming.
  const char *suffix = strstr(info, "___XE");
  if (suffix == nullptr || suffix == info)
    return ADA_NOT_RENAMING;
  if (len != nullptr)
    *len = static_cast<int>(suffix - info);
  if (renamed_entity != nullptr)
    *renamed_entity = info;
  if (renaming_expr != nullptr)
    *renaming_expr = suffix + 5;
  return kind;
}

symbol *ada_find_renaming_symbol(const char *name, const struct block *block) {
  std::string rename;
  symbol *function = block != nullptr ? block_linkage_function(block) : nullptr;
  if (function != nullptr && SYMBOL_LINKAGE_NAME(function) != nullptr) {
    // The old form is named after the enclosing subprogram.
    const char *function_name = SYMBOL_LINKAGE_NAME(function);
    // The function's name is cut down to its plain form in steps, all working on LEN because the
    // string itself must not change.
    const char *triple = strstr(function_name, "___");
    int len = triple != nullptr ? static_cast<int>(triple - function_name)
                                : static_cast<int>(strlen(function_name));
    ada_remove_trailing_digits(function_name, &len);
    ada_remove_po_subprogram_suffix(function_name, &len);
    // Drops a nesting mark made of "X" and a run of "b" and "n": "p__fXb" becomes "p__f". The "X"
    // must be there, so a name that merely ends in "b", such as "club", is left whole.
    int i = len - 1;
    while (i > 0 && (function_name[i] == 'b' || function_name[i] == 'n'))
      i--;
    if (i > 0 && function_name[i] == 'X' && isalnum(static_cast<unsigned char>(function_name[i - 1])))
      len = i;
    // For "r" inside "_ada_main" the name looked up is "main__r___XR".
    if (len > 5 && strncmp(function_name, "_ada_", 5) == 0) {
      function_name += 5;
      len -= 5;
    }
    rename.assign(function_name, static_cast<size_t>(len));
    rename += "__";
  }
  rename += name;
  rename += "___XR";
  symbol *sym = ada_find_any_symbol(rename.c_str());
  if (sym != nullptr)
    return sym;
  // The new form is found under the plain name, and counts only if its linkage name carries the
  // renaming mark.
  sym = ada_find_any_symbol(name);
  if (sym != nullptr && strstr(SYMBOL_LINKAGE_NAME(sym), "___XR") != nullptr)
    return sym;
  return nullptr;
}

// ---- The overload menu ----

int get_selections(int *choices, int n_choices, int max_results, int is_all_choice,
                   const char *annotation_suffix) {
  // Reads choice numbers and stores them as zero-based indices in CHOICES, which needs room for
  // N_CHOICES entries. The result is ascending and free of duplicates, and user_select_syms
  // depends on both.
  const char *prompt = getenv("PS2");
  if (prompt == nullptr)
    prompt = "> ";
  char *args = command_line_input(prompt, 0, annotation_suffix);
  if (args == nullptr)
    error_no_arg(_("one or more choice numbers"));

  // With an "all" entry the menu starts at 2, so for three choices 2 to 4 are valid; without it 1
  // to 3 are.
  int first_choice = is_all_choice ? 2 : 1;
  int n_chosen = 0;
  for (;;) {
    while (isspace(static_cast<unsigned char>(*args)))
      args++;
    if (*args == '\0') {
      if (n_chosen == 0)
        error_no_arg(_("one or more choice numbers"));
      break;
    }
    char *end;
    long choice = strtol(args, &end, 10);
    if (args == end || choice < 0 || choice > n_choices + first_choice - 1)
      error(_("Argument must be choice number"));
    args = end;
    // A 0 anywhere in the line cancels, even after valid numbers, unless "all" has already ended
    // the reading.
    if (choice == 0)
      error(_("cancelled"));
    // Only the 1 of "all" gets here. It selects everything and the rest of the line is not read.
    if (choice < first_choice) {
      n_chosen = n_choices;
      for (int j = 0; j < n_choices; j++)
        choices[j] = j;
      break;
    }
    int entry = static_cast<int>(choice) - first_choice;
    // Finds the place from the top and inserts there. With 0 and 2 chosen, entry 1 stops at index
    // 0, the 2 moves up and 1 goes between them. An entry already present is dropped, so the array
    // can't overflow.
    int j = n_chosen - 1;
    while (j >= 0 && entry < choices[j])
      j--;
    if (j < 0 || entry != choices[j]) {
      for (int k = n_chosen - 1; k > j; k--)
        choices[k + 1] = choices[k];
      choices[j + 1] = entry;
      n_chosen++;
    }
  }
  // The limit is tested at the end, so it applies to "all" as well.
  if (n_chosen > max_results)
    error(_("Select no more than %d of the above"), max_results);
  return n_chosen;
}

int user_select_syms(ada_symbol_info *syms, int nsyms, int max_results) {
  if (max_results < 1)
    error(_("Request to select 0 symbols!"));
  // A single candidate, or none, needs no question.
  if (nsyms <= 1)
    return nsyms;
  const char *select_mode = multiple_symbols_select_mode();
  if (select_mode == multiple_symbols_cancel)
    error(_("canceled because the command is ambiguous\n"
            "See set/show multiple-symbol."));
  // "All" can only be honoured where the caller takes several results; otherwise the menu is
  // shown.
  if (select_mode == multiple_symbols_all && max_results > 1)
    return nsyms;

  printf_unfiltered(_("[0] cancel\n"));
  if (max_results > 1)
    printf_unfiltered(_("[1] all\n"));
  int first_choice = max_results > 1 ? 2 : 1;
  // Sorting in place before printing makes the menu numbers agree with the indices used after the
  // answer.
  sort_choices(syms, nsyms);
  // An entry without a symbol is left out, but its number is not reused, so the others still map
  // to their index.
  for (int i = 0; i < nsyms; i++)
    if (syms[i].sym != nullptr)
      print_choice(i + first_choice, syms[i].sym);

  std::vector<int> chosen(static_cast<size_t>(nsyms));
  int n_chosen = get_selections(chosen.data(), nsyms, max_results, max_results > 1,
                                "overload-choice");
  // Moving entries down in place works because the indices ascend without duplicates, so chosen[i]
  // is never below i. For 1 and 3, slot 0 takes entry 1 and slot 1 takes entry 3, neither
  // overwritten before it is read.
  for (int i = 0; i < n_chosen; i++)
    syms[i] = syms[chosen[i]];
  return n_chosen;
}

// ---- Completion ----

namespace {

// Shared by all the symbol sources of one completion request. It owns neither the typed text nor
// the string MATCH points to, so both must outlive it.
struct completion_state {
  std::vector<char *> &out;
  const char *text;  // as typed
  const char *match; // what names are compared with
  size_t len;
  // VERBATIM is set by a leading "<", ENCODED by that or by "__" in the text, and WILD when the
  // text has neither these nor a dot.
  bool verbatim, encoded, wild;
  const char *orig_text;
  const char *word;
  bool plain_text = false; // the text holds only lower-case letters, digits and '_'
  std::string buf;
  std::string natural; // a partial symbol's name decoded here
};

// Whether NAME's decoded form, or the last component of that, may start
// with the text S matches.  The letters, digits and underscores of a
// decoded name stand in the encoded one as they are, in the same runs, but
// where an entry suffix ("_E" and digits) or a protected subprogram's 'N'
// before "__" is taken out from between them; so a name that holds neither
// the text nor one of those need not be decoded.  Only a text of the
// characters of plain names is sure to show that way.
bool wild_match_possible(const char *name, const completion_state &s) {
  if (!s.plain_text || strstr(name, s.match) != nullptr || strstr(name, "N__") != nullptr)
    return true;
  // The letters alone are not enough: "_E" has to be followed by a digit, and each occurrence is
  // tried until one is.
  for (const char *e = strstr(name, "_E"); e != nullptr; e = strstr(e + 2, "_E"))
    if (e[2] >= '0' && e[2] <= '9')
      return true;
  return false;
}

// The completion of NAME, or null; a result that is not NAME itself is
// in the decoder's buffer.  KNOWN is NAME's decoded form when the caller
// has it, or null.
const char *symbol_completion_match(const char *name, const completion_state &s,
                                    std::string &buf, const char *known = nullptr) {
  if (name == nullptr)
    return nullptr;
  const char *decoded = known;
  bool match = strncmp(name, s.match, s.len) == 0;
  if (match && !s.encoded) {
    if (decoded == nullptr)
      decoded = ada_decode(name);
    // A decoded form that starts with "<" is a name with no proper Ada form, so it is offered only
    // to a verbatim request.
    match = (decoded[0] == '<') == s.verbatim;
  }
  // Ada names are encoded in lower case and capitals mark generated names and suffixes, so a name
  // that contains one is not taken by its encoded form unless asked for verbatim.
  if (match && !s.verbatim)
    for (const char *p = name; *p != '\0' && match; p++)
      if (*p >= 'A' && *p <= 'Z')
        match = false;
  if (!match) {
    // A caller that knows the decoded form has tested the encoded name.
    if (!s.wild || (known == nullptr && !wild_match_possible(name, s)))
      return nullptr;
    if (decoded == nullptr)
      decoded = ada_decode(name);
    // The text may also start the last component: "it" matches "pack.sub.item" and the completion
    // is just "item".
    const char *last = strrchr(decoded, '.');
    last = last != nullptr ? last + 1 : decoded;
    return strncmp(last, s.match, s.len) == 0 ? last : nullptr;
  }
  if (s.verbatim) {
    buf = std::string("<") + name + ">";
    return buf.c_str();
  }
  if (!s.encoded)
    return decoded;
  return name;
}

void add_completion(const char *name, completion_state &s, const char *decoded = nullptr) {
  const char *result = symbol_completion_match(name, s, s.buf, decoded);
  if (result == nullptr)
    return;
  char *completion;
  // The completion has to replace the text from WORD on. If WORD starts later, the part before it
  // is cut: for "pack.it" with the word at "it", "pack.item" loses 5 characters and gives "item".
  // If WORD starts earlier, the characters between the two are put in front.
  if (s.word == s.orig_text) {
    completion = xstrdup(result);
  } else if (s.word > s.orig_text) {
    size_t skip = static_cast<size_t>(s.word - s.orig_text);
    completion = xstrdup(skip < strlen(result) ? result + skip : "");
  } else {
    size_t before = static_cast<size_t>(s.orig_text - s.word), len = strlen(result);
    completion = static_cast<char *>(xmalloc(before + len + 1));
    memcpy(completion, s.word, before);
    memcpy(completion + before, result, len + 1);
  }
  s.out.push_back(completion);
}

void add_completion_name(const char *name, void *data) {
  add_completion(name, *static_cast<completion_state *>(data));
}

// A partial symbol's name: an Ada name not decoded yet is decoded only
// when the text may match it, and not kept.
void add_partial_completion(const partial_symbol *psym, void *data) {
  auto &s = *static_cast<completion_state *>(data);
  // Other languages, and Ada symbols decoded before, already have a natural name, so there is no
  // decoding to save.
  if (psym->language != language_ada || psym->demangled_name != nullptr) {
    add_completion(symbol_natural_name(psym), s);
    return;
  }
  // Most names of a large program fail this text search, which spares them the much dearer
  // decoding.
  if (!wild_match_possible(psym->name, s))
    return;
  bool fixed;
  const char *natural = ada_decode_fixed(psym->name, &fixed);
  // When the decoded form would not change by decoding it again, it serves as both the name and
  // its known decoded form, and the matcher skips that step.
  if (fixed) {
    add_completion(natural, s, natural);
    return;
  }
  // The matcher decodes again, into the decoder's buffer.
  s.natural.assign(natural);
  add_completion(s.natural.c_str(), s);
}

void add_block_completions(const struct block *b, completion_state &s) {
  dict_iterator iter;
  symbol *sym;
  ALL_BLOCK_SYMBOLS(b, iter, sym) { add_completion(SYMBOL_LINKAGE_NAME(sym), s); }
}

} // namespace

// Returns an allocated array ended by a null pointer. The array and its strings belong to the
// caller. A name known to several of the sources below can appear more than once, as nothing here
// makes the list unique.
char **ada_make_symbol_completion_list(char *text0, char *word) {
  std::vector<char *> out;
  out.reserve(128);
  std::string typed;
  completion_state s{out, text0, nullptr, 0, false, false, false, text0, word, false, {}, {}};
  if (text0[0] == '<') {
    s.verbatim = true;
    s.encoded = true;
    s.match = text0 + 1;
    s.len = strlen(text0) - 1;
  } else {
    // Encoding turns "pack.it" into "pack__it", which can be compared directly with linkage names.
    // MATCH points into this string, so it must not change after the lower-casing.
    typed = ada_encode(text0);
    for (char &c : typed)
      c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    s.match = typed.c_str();
    s.len = typed.size();
    s.encoded = strstr(text0, "__") != nullptr;
    s.wild = strchr(text0, '.') == nullptr && strstr(text0, "__") == nullptr;
    s.plain_text = s.len != 0 && strspn(s.match, "abcdefghijklmnopqrstuvwxyz0123456789_") == s.len;
  }

  objfile *objfile;
  ALL_OBJFILES(objfile) {
    // Partial symbols are handed over whole so that their names can be decoded on demand; other
    // readers supply only the names.
    if (objfile->sf != nullptr && objfile->sf->qf == &psym_functions)
      map_partial_symbols(objfile, add_partial_completion, &s);
    else if (objfile->sf != nullptr && objfile->sf->qf != nullptr)
      objfile->sf->qf->map_symbol_names(objfile, add_completion_name, &s);
  }
  minimal_symbol *msymbol;
  ALL_MSYMBOLS(objfile, msymbol) {
    // A scan over all symbols can be long, so each round lets the user interrupt it.
    QUIT;
    add_completion(SYMBOL_LINKAGE_NAME(msymbol), s);
  }
  // Covers the locals visible from the selected frame, from the innermost block outward.
  for (const struct block *b = get_selected_block(nullptr); b != nullptr;
       b = BLOCK_SUPERBLOCK(b)) {
    QUIT;
    add_block_completions(b, s);
  }
  symtab *st;
  // Symbol tables already read in are searched for their global symbols first, then in a second
  // round for the file-level ones.
  ALL_PRIMARY_SYMTABS(objfile, st) {
    QUIT;
    add_block_completions(BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), GLOBAL_BLOCK), s);
  }
  ALL_PRIMARY_SYMTABS(objfile, st) {
    QUIT;
    add_block_completions(BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), STATIC_BLOCK), s);
  }

  char **result = static_cast<char **>(xmalloc((out.size() + 1) * sizeof(char *)));
  for (size_t i = 0; i < out.size(); i++)
    result[i] = out[i];
  result[out.size()] = nullptr;
  return result;
}
