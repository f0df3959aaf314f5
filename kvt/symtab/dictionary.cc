// Symbol dictionaries: four kinds behind one table of operations.
#include "kvt/symtab/dictionary.h"

#include "kvt/format.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/symtab.h"
#include "libmerrow/objalloc.h"

namespace {

// One value per dictionary kind; a kind's behaviour comes from the matching dict_vector instance
// further down.
enum dict_type { DICT_HASHED, DICT_HASHED_EXPANDABLE, DICT_LINEAR, DICT_LINEAR_EXPANDABLE };

// The dict_* functions at the end of the file dispatch through this table. The four instances
// below are initialized by position, so reordering or inserting a member means changing all four.
// The two "next" operations take no dictionary argument because the iterator carries it.
struct dict_vector {
  dict_type type;
  void (*free)(dictionary *dict);
  void (*add_symbol)(dictionary *dict, symbol *sym);
  symbol *(*iterator_first)(const dictionary *dict, dict_iterator *iterator);
  symbol *(*iterator_next)(dict_iterator *iterator);
  symbol *(*iter_match_first)(const dictionary *dict, const char *name, dict_compare_fn compare,
                              dict_iterator *iterator);
  symbol *(*iter_match_next)(const char *name, dict_compare_fn compare, dict_iterator *iterator);
  int (*size)(const dictionary *dict);
};

} // namespace

struct dictionary {
  const dict_vector *vector;
  // The vector decides which arm is live; reading the other one is invalid. The fixed and
  // expandable variants of a kind share an arm, which is what lets them share iterator functions.
  union {
    struct {
      int nbuckets;
      symbol **buckets;
      // Expandable kind only.
      int nsyms;
    } hashed;
    struct {
      int nsyms;
      symbol **syms;
      // Expandable kind only.
      int capacity;
    } linear;
  } data;
};

namespace {

// The callers write through the result without a null test, so an allocation failure has to be
// caught here.
void *pool_alloc(objalloc *pool, size_t size) {
  void *p = objalloc_alloc(pool, size);
  if (p == nullptr)
    xmalloc_failed(size);
  return p;
}

// ---- shared pieces ----

void free_obstack(dictionary *) {}

// Fixed dictionaries get their symbols at creation only; a later add is an internal error.
void add_symbol_nonexpandable(dictionary *, symbol *) {
  internal_error(__FILE__, __LINE__, _("dict_add_symbol: non-expandable dictionary"));
}

// Pushes the symbol on the front of its chain, so within a bucket the last one inserted is found
// first. The link lives in the symbol itself, so a symbol can be in only one hashed dictionary at
// a time. No duplicate check is made.
void insert_symbol_hashed(dictionary *dict, symbol *sym) {
  unsigned int hash_index = dict_hash(SYMBOL_SEARCH_NAME(sym)) %
                            static_cast<unsigned int>(dict->data.hashed.nbuckets);
  symbol **buckets = dict->data.hashed.buckets;
  sym->hash_next = buckets[hash_index];
  buckets[hash_index] = sym;
}

// ---- hashed ----

symbol *iterator_hashed_advance(dict_iterator *iterator) {
  // Looks for the next non-empty bucket after iterator->index and returns the head of its chain.
  // With nothing left, the iterator stays unchanged.
  const dictionary *dict = iterator->dict;
  int nbuckets = dict->data.hashed.nbuckets;
  for (int i = iterator->index + 1; i < nbuckets; ++i) {
    symbol *sym = dict->data.hashed.buckets[i];
    if (sym != nullptr) {
      iterator->index = i;
      iterator->current = sym;
      return sym;
    }
  }
  return nullptr;
}

symbol *iterator_first_hashed(const dictionary *dict, dict_iterator *iterator) {
  iterator->dict = dict;
  // The advance starts at index + 1, so -1 makes it begin with bucket 0.
  iterator->index = -1;
  iterator->current = nullptr;
  return iterator_hashed_advance(iterator);
}

// Finishes the current chain before moving to a later bucket. It dereferences iterator->current,
// so call it only after a step that returned a symbol.
symbol *iterator_next_hashed(dict_iterator *iterator) {
  symbol *next = iterator->current->hash_next;
  if (next == nullptr)
    return iterator_hashed_advance(iterator);
  iterator->current = next;
  return next;
}

symbol *iter_match_first_hashed(const dictionary *dict, const char *name, dict_compare_fn compare,
                                dict_iterator *iterator) {
  // Only this one bucket is searched, so compare may equate two names only if dict_hash gives both
  // the same value; a match in another bucket would be missed. The iterator's index is not set
  // here, so continue with the match operation and not with the plain next.
  unsigned int hash_index = dict_hash(name) % static_cast<unsigned int>(dict->data.hashed.nbuckets);
  iterator->dict = dict;
  symbol *sym;
  for (sym = dict->data.hashed.buckets[hash_index]; sym != nullptr; sym = sym->hash_next)
    if (compare(SYMBOL_SEARCH_NAME(sym), name) == 0)
      break;
  iterator->current = sym;
  return sym;
}

symbol *iter_match_next_hashed(const char *name, dict_compare_fn compare,
                               dict_iterator *iterator) {
  // Equal names share a bucket, so the rest of the current chain is enough. The previous call must
  // have returned a symbol, since current is dereferenced.
  symbol *next;
  for (next = iterator->current->hash_next; next != nullptr; next = next->hash_next)
    if (compare(SYMBOL_SEARCH_NAME(next), name) == 0)
      break;
  iterator->current = next;
  return next;
}

int size_hashed(const dictionary *dict) { return dict->data.hashed.nbuckets; }

// ---- hashed expandable ----

void free_hashed_expandable(dictionary *dict) {
  xfree(dict->data.hashed.buckets);
  xfree(dict);
}

// Rehashes everything into 2n + 1 buckets, for example 10 to 21 and then 43. Symbols that shared
// an old chain and still share a new one come out in reverse order, and an iteration in progress
// may skip or repeat symbols, because its index refers to the old table.
void expand_hashtable(dictionary *dict) {
  int old_nbuckets = dict->data.hashed.nbuckets;
  symbol **old_buckets = dict->data.hashed.buckets;
  int new_nbuckets = 2 * old_nbuckets + 1;
  // The new count and array must be in place before the loop, because insert_symbol_hashed reads
  // both from the dictionary.
  dict->data.hashed.nbuckets = new_nbuckets;
  dict->data.hashed.buckets = static_cast<symbol **>(xcalloc(new_nbuckets, sizeof(symbol *)));
  for (int i = 0; i < old_nbuckets; ++i) {
    symbol *sym, *next_sym;
    for (sym = old_buckets[i]; sym != nullptr; sym = next_sym) {
      // Saved first, as the insertion overwrites hash_next.
      next_sym = sym->hash_next;
      insert_symbol_hashed(dict, sym);
    }
  }
  xfree(old_buckets);
}

void add_symbol_hashed_expandable(dictionary *dict, symbol *sym) {
  int nsyms = ++dict->data.hashed.nsyms;
  // Grows once the average reaches about five symbols a bucket: with 10 buckets the 50th symbol
  // gives 50 / 5 + 1 = 11 and triggers it. Growing before the insertion means the new symbol is
  // hashed only once.
  if (nsyms / 5 + 1 > dict->data.hashed.nbuckets)
    expand_hashtable(dict);
  insert_symbol_hashed(dict, sym);
}

int size_hashed_expandable(const dictionary *dict) { return dict->data.hashed.nsyms; }

// ---- linear ----

symbol *iterator_first_linear(const dictionary *dict, dict_iterator *iterator) {
  iterator->dict = dict;
  // Index 0 is the symbol being returned; the next call increments before it reads.
  iterator->index = 0;
  iterator->current = nullptr;
  return dict->data.linear.nsyms > 0 ? dict->data.linear.syms[0] : nullptr;
}

symbol *iterator_next_linear(dict_iterator *iterator) {
  const dictionary *dict = iterator->dict;
  if (++iterator->index >= dict->data.linear.nsyms)
    return nullptr;
  return dict->data.linear.syms[iterator->index];
}

symbol *iter_match_next_linear(const char *name, dict_compare_fn compare,
                               dict_iterator *iterator) {
  const dictionary *dict = iterator->dict;
  int nsyms = dict->data.linear.nsyms;
  for (int i = iterator->index + 1; i < nsyms; ++i) {
    symbol *sym = dict->data.linear.syms[i];
    if (compare(SYMBOL_SEARCH_NAME(sym), name) == 0) {
      iterator->index = i;
      return sym;
    }
  }
  // Parks the index at the end, so a repeated call finds nothing as well.
  iterator->index = nsyms;
  return nullptr;
}

symbol *iter_match_first_linear(const dictionary *dict, const char *name, dict_compare_fn compare,
                                dict_iterator *iterator) {
  iterator->dict = dict;
  // The shared search begins at index + 1, so -1 includes the first symbol.
  iterator->index = -1;
  return iter_match_next_linear(name, compare, iterator);
}

int size_linear(const dictionary *dict) { return dict->data.linear.nsyms; }

// ---- linear expandable ----

void free_linear_expandable(dictionary *dict) {
  xfree(dict->data.linear.syms);
  xfree(dict);
}

void add_symbol_linear_expandable(dictionary *dict, symbol *sym) {
  int nsyms = ++dict->data.linear.nsyms;
  if (nsyms > dict->data.linear.capacity) {
    // Doubling relies on a nonzero starting capacity; from 10, the 11th symbol grows the array to
    // 20. The array may move, but iterators hold an index and reread syms through the dictionary.
    dict->data.linear.capacity *= 2;
    dict->data.linear.syms = static_cast<symbol **>(
        xrealloc(dict->data.linear.syms, dict->data.linear.capacity * sizeof(symbol *)));
  }
  dict->data.linear.syms[nsyms - 1] = sym;
}

const dict_vector dict_hashed_vector = {
    DICT_HASHED,          free_obstack,         add_symbol_nonexpandable,
    iterator_first_hashed, iterator_next_hashed, iter_match_first_hashed,
    iter_match_next_hashed, size_hashed};

const dict_vector dict_hashed_expandable_vector = {
    DICT_HASHED_EXPANDABLE, free_hashed_expandable, add_symbol_hashed_expandable,
    iterator_first_hashed,  iterator_next_hashed,   iter_match_first_hashed,
    iter_match_next_hashed, size_hashed_expandable};

const dict_vector dict_linear_vector = {
    DICT_LINEAR,           free_obstack,          add_symbol_nonexpandable,
    iterator_first_linear, iterator_next_linear,  iter_match_first_linear,
    iter_match_next_linear, size_linear};

const dict_vector dict_linear_expandable_vector = {
    DICT_LINEAR_EXPANDABLE, free_linear_expandable, add_symbol_linear_expandable,
    iterator_first_linear,  iterator_next_linear,   iter_match_first_linear,
    iter_match_next_linear, size_linear};

int count_pending(const pending *list) {
  int n = 0;
  for (const pending *p = list; p != nullptr; p = p->next)
    n += p->nsyms;
  return n;
}

} // namespace

dictionary *dict_create_hashed(objalloc *obstack, const pending *symbol_list) {
  int nsyms = count_pending(symbol_list);
  // The + 1 keeps the count above zero for an empty list, so the modulo in the hash lookup is
  // valid. Twelve symbols get 12 / 5 + 1 = 3 buckets.
  int nbuckets = nsyms / 5 + 1;
  dictionary *retval = static_cast<dictionary *>(pool_alloc(obstack, sizeof(dictionary)));
  retval->vector = &dict_hashed_vector;
  retval->data.hashed.nbuckets = nbuckets;
  retval->data.hashed.nsyms = nsyms;
  symbol **buckets = static_cast<symbol **>(pool_alloc(obstack, nbuckets * sizeof(symbol *)));
  memset(buckets, 0, nbuckets * sizeof(symbol *));
  retval->data.hashed.buckets = buckets;
  // Newest node first and each node backwards: every chain ends up oldest
  // first.
  for (const pending *p = symbol_list; p != nullptr; p = p->next)
    for (int i = p->nsyms - 1; i >= 0; --i)
      insert_symbol_hashed(retval, p->symbol[i]);
  return retval;
}

dictionary *dict_create_hashed_expandable(void) {
  dictionary *retval = static_cast<dictionary *>(xcalloc(1, sizeof(dictionary)));
  retval->vector = &dict_hashed_expandable_vector;
  retval->data.hashed.nbuckets = 10;
  // The zeroed array gives every bucket an empty chain.
  retval->data.hashed.buckets = static_cast<symbol **>(xcalloc(10, sizeof(symbol *)));
  retval->data.hashed.nsyms = 0;
  return retval;
}

dictionary *dict_create_linear(objalloc *obstack, const pending *symbol_list) {
  int nsyms = count_pending(symbol_list);
  dictionary *retval = static_cast<dictionary *>(pool_alloc(obstack, sizeof(dictionary)));
  retval->vector = &dict_linear_vector;
  retval->data.linear.nsyms = nsyms;
  retval->data.linear.capacity = nsyms;
  symbol **syms = nullptr;
  if (nsyms > 0) {
    syms = static_cast<symbol **>(pool_alloc(obstack, nsyms * sizeof(symbol *)));
    // Fills from the back, since the list is newest node first. With 101 symbols, the newest node
    // holds one, which goes to slot 100; the full older node then fills 99 down to 0, restoring
    // the order of addition.
    int j = nsyms - 1;
    for (const pending *p = symbol_list; p != nullptr; p = p->next)
      for (int i = p->nsyms - 1; i >= 0; --i)
        syms[j--] = p->symbol[i];
  }
  // Null for an empty list; the linear operations test nsyms before touching the array.
  retval->data.linear.syms = syms;
  return retval;
}

dictionary *dict_create_linear_expandable(void) {
  dictionary *retval = static_cast<dictionary *>(xcalloc(1, sizeof(dictionary)));
  retval->vector = &dict_linear_expandable_vector;
  retval->data.linear.nsyms = 0;
  retval->data.linear.capacity = 10;
  retval->data.linear.syms = static_cast<symbol **>(xmalloc(10 * sizeof(symbol *)));
  return retval;
}

// For the fixed kinds this does nothing, as their storage belongs to the pool. The expandable
// kinds release their array and header, but not the symbols.
void dict_free(dictionary *dict) { dict->vector->free(dict); }

void dict_add_symbol(dictionary *dict, symbol *sym) { dict->vector->add_symbol(dict, sym); }

symbol *dict_iterator_first(const dictionary *dict, dict_iterator *iterator) {
  return dict->vector->iterator_first(dict, iterator);
}

// The vector is reached through iterator->dict, so a first call must have filled the iterator.
symbol *dict_iterator_next(dict_iterator *iterator) {
  return iterator->dict->vector->iterator_next(iterator);
}

symbol *dict_iter_name_first(const dictionary *dict, const char *name, dict_iterator *iterator) {
  // The first and next variants must pass the same comparison, or one walk would mix two sets of
  // matches.
  return dict_iter_match_first(dict, name, strcmp_iw, iterator);
}

symbol *dict_iter_name_next(const char *name, dict_iterator *iterator) {
  return dict_iter_match_next(name, strcmp_iw, iterator);
}

symbol *dict_iter_match_first(const dictionary *dict, const char *name, dict_compare_fn compare,
                              dict_iterator *iterator) {
  return dict->vector->iter_match_first(dict, name, compare, iterator);
}

symbol *dict_iter_match_next(const char *name, dict_compare_fn compare, dict_iterator *iterator) {
  return iterator->dict->vector->iter_match_next(name, compare, iterator);
}

int dict_size(const dictionary *dict) { return dict->vector->size(dict); }

int dict_empty(dictionary *dict) {
  dict_iterator iter;
  // Asks for a first symbol instead of using dict_size, which for a fixed hashed dictionary is the
  // bucket count and thus at least 1 even without symbols.
  return dict_iterator_first(dict, &iter) == nullptr;
}

unsigned int dict_hash(const char *string0) {
  const char *string = string0;
  // A leading "_ada_" is skipped, so "_ada_foo" hashes like "foo". Any other name starting with an
  // underscore is hashed whole by msymbol_hash_iw.
  if (*string == '_') {
    if (strncmp(string, "_ada_", 5) == 0)
      string += 5;
    else
      return msymbol_hash_iw(string0);
  }
  unsigned int hash = 0;
  while (*string) {
    switch (*string) {
    case '$':
    case '.':
    case 'X':
      // Past the first character these end the hashed part: "foo.1" and "foo$2" both hash like
      // "foo".
      if (string0 == string)
        return msymbol_hash_iw(string0);
      return hash;
    case ' ':
    case '(':
      // Drops the partial hash and starts over on the whole name.
      return msymbol_hash_iw(string0);
    case '_':
      // A double underscore before a lowercase letter or 'O' restarts the hash, so "pck__foo"
      // hashes like "foo". Before anything else it ends the hashed part, so "foo__2" also hashes
      // like "foo".
      if (string[1] == '_' && string != string0) {
        int c = string[2];
        if ((c < 'a' || c > 'z') && c != 'O')
          return hash;
        hash = 0;
        string += 2;
        break;
      }
      [[fallthrough]];
    default:
      // The signed char cast gives the same value whether plain char is signed or not. The
      // arithmetic is unsigned and wraps: a first 'a' gives 97 - 113, that is, -16 modulo the
      // range of unsigned int.
      hash = hash * 67 + static_cast<unsigned int>(static_cast<signed char>(*string)) - 113;
      string += 1;
      break;
    }
  }
  return hash;
}
