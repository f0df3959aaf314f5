// Symbol dictionaries: the symbols defined directly in a block.  Fixed
// hashed ones serve global, file-static and lexical blocks, fixed linear ones
// function bodies (whose parameters keep their order); the expandable kinds
// grow one symbol at a time on the heap.
#ifndef KVT_SYMTAB_DICTIONARY_H
#define KVT_SYMTAB_DICTIONARY_H

struct dictionary;
struct symbol;
struct objalloc;
struct pending;

// Owned by the caller.
struct dict_iterator {
  const struct dictionary *dict;
  int index;
  struct symbol *current;
};

typedef int (*dict_compare_fn)(const char *symbol_search_name, const char *name);

struct dictionary *dict_create_hashed(struct objalloc *obstack, const struct pending *symbol_list);
struct dictionary *dict_create_hashed_expandable(void);
struct dictionary *dict_create_linear(struct objalloc *obstack, const struct pending *symbol_list);
struct dictionary *dict_create_linear_expandable(void);

void dict_free(struct dictionary *dict);
void dict_add_symbol(struct dictionary *dict, struct symbol *sym);
int dict_empty(struct dictionary *dict);
// The bucket count of a fixed hashed dictionary, else the symbol count.
int dict_size(const struct dictionary *dict);

struct symbol *dict_iterator_first(const struct dictionary *dict, struct dict_iterator *iterator);
struct symbol *dict_iterator_next(struct dict_iterator *iterator);
struct symbol *dict_iter_name_first(const struct dictionary *dict, const char *name,
                                    struct dict_iterator *iterator);
struct symbol *dict_iter_name_next(const char *name, struct dict_iterator *iterator);
struct symbol *dict_iter_match_first(const struct dictionary *dict, const char *name,
                                     dict_compare_fn compare, struct dict_iterator *iterator);
struct symbol *dict_iter_match_next(const char *name, dict_compare_fn compare,
                                    struct dict_iterator *iterator);

// The name hash: Ada-encoded qualified names hash like their last component.
unsigned int dict_hash(const char *string);

#define ALL_DICT_SYMBOLS(dict, iter, sym)                                      \
  for ((sym) = dict_iterator_first((dict), &(iter)); (sym) != nullptr;         \
       (sym) = dict_iterator_next(&(iter)))

#endif
