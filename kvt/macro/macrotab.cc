// Macro tables: definitions sorted by name and then by position, in a
// splay tree whose nodes come from the table's pool (or the heap).
#include "kvt/macro/macrotab.h"

#include <cstring>
#include <vector>

#include "libmerrow/objalloc.h"
#include "libmerrow/splay-tree.h"
#include "kvt/complaints.h"
#include "kvt/defs.h"
#include "kvt/symtab/bcache.h"

// Records where macros are defined and undefined, and tells which definition is in force at a
// given position. Source files form a tree of inclusions; compare_locations turns that tree into
// one order of positions, and the splay tree sorts its keys by name and then by that order.
// Lookups, redefinition checks and #undef go through find_definition, which takes the nearest
// definition at or before the position and tests whether it has ended. Tables need macro_set_main
// before macro_main may be called.
struct macro_table {
  // When null, objects are allocated and freed one by one on the heap; otherwise they go with the
  // pool.
  objalloc *obstack;
  struct bcache *cache;
  macro_source_file *main_source;
  int redef_ok;
  splay_tree definitions;
};

namespace {

// One definition and the range it covers, from the start up to but not including the end. A null
// end_file means that no #undef was recorded, so it holds to the end of the unit. The start orders
// the tree and must not change while the key is in it; the end plays no part in the order.
struct macro_key {
  // The tree's delete function receives nothing but the key, so the key has to lead to its table.
  macro_table *table;
  const char *name;
  macro_source_file *start_file;
  int start_line;
  macro_source_file *end_file;
  int end_line;
};

void *macro_alloc(int size, macro_table *t) {
  if (t->obstack != nullptr) {
    void *p = objalloc_alloc(t->obstack, size_t(size));
    if (p == nullptr)
      xmalloc_failed(size_t(size));
    return p;
  }
  return xmalloc(size_t(size));
}

// Does nothing for a pool table, whose objects cannot be given back singly.
void macro_free(void *object, macro_table *t) {
  if (t->obstack == nullptr)
    xfree(object);
}

// Names and texts: shared through the byte cache when the table has one,
// else heap copies that go with the table.
const char *macro_bcache_str(macro_table *t, const char *s) {
  size_t len = strlen(s) + 1;
  if (t->cache != nullptr)
    return static_cast<const char *>(bcache(s, int(len), t->cache));
  return xstrdup(s);
}

const void *macro_bcache(macro_table *t, const void *addr, size_t len) {
  if (t->cache != nullptr)
    return bcache(addr, int(len), t->cache);
  void *copy = xmalloc(len);
  memcpy(copy, addr, len);
  return copy;
}

// A cached copy may be shared with other entries, so it is left to the cache.
void macro_bcache_free(macro_table *t, void *obj) {
  if (t->cache == nullptr)
    xfree(obj);
}

// Number of #include steps up to the main file, which itself has depth 0.
int inclusion_depth(macro_source_file *file) {
  int depth = 0;
  for (; file->included_by != nullptr; file = file->included_by)
    depth++;
  return depth;
}

// Negative when FILE1:LINE1 is earlier than FILE2:LINE2; no file is the
// end of the unit.
int compare_locations(macro_source_file *file1, int line1, macro_source_file *file2, int line2) {
  if (file1 == nullptr)
    return file2 == nullptr ? 0 : 1;
  if (file2 == nullptr)
    return -1;
  bool included1 = false, included2 = false;
  if (file1 != file2) {
    // Positions in different files are compared where their inclusion chains meet. The deeper one
    // climbs first, each step replacing a position by the line of the #include that led to it;
    // then both climb together until they are in one file.
    int depth1 = inclusion_depth(file1), depth2 = inclusion_depth(file2);
    while (depth1 > depth2) {
      line1 = file1->included_at_line;
      file1 = file1->included_by;
      included1 = true;
      depth1--;
    }
    while (depth2 > depth1) {
      line2 = file2->included_at_line;
      file2 = file2->included_by;
      included2 = true;
      depth2--;
    }
    while (file1 != file2) {
      line1 = file1->included_at_line;
      file1 = file1->included_by;
      line2 = file2->included_at_line;
      file2 = file2->included_by;
      included1 = included2 = true;
      // Running out of parents means that the files belong to different trees, which have no
      // common order.
      kvt_assert(file1 && file2);
    }
  }
  if (line1 != line2)
    return line1 < line2 ? -1 : 1;
  // If both sides climbed, they reached this file through different #includes, and macro_include
  // gives those different lines.
  kvt_assert(!(included1 && included2));
  // Included text comes after its #include line but before the next one: with a.h included at
  // main.c:5, a.h:100 is later than main.c:5 and earlier than main.c:6.
  if (included1)
    return 1;
  if (included2)
    return -1;
  return 0;
}

// Name first, then start position, so the definitions of one name lie side by side in source
// order. find_definition depends on this when it steps to the predecessor.
int key_compare(macro_key *key, const char *name, macro_source_file *file, int line) {
  int names = strcmp(key->name, name);
  if (names != 0)
    return names;
  return compare_locations(key->start_file, key->start_line, file, line);
}

int macro_tree_compare(splay_tree_key untyped_key1, splay_tree_key untyped_key2) {
  macro_key *key1 = reinterpret_cast<macro_key *>(untyped_key1);
  macro_key *key2 = reinterpret_cast<macro_key *>(untyped_key2);
  return key_compare(key1, key2->name, key2->start_file, key2->start_line);
}

macro_key *new_macro_key(macro_table *t, const char *name, macro_source_file *file, int line) {
  macro_key *k = static_cast<macro_key *>(macro_alloc(sizeof(macro_key), t));
  // Zeroing leaves end_file null: a new definition is open-ended until macro_undef closes it.
  memset(k, 0, sizeof *k);
  k->table = t;
  k->name = macro_bcache_str(t, name);
  k->start_file = file;
  k->start_line = line;
  return k;
}

void macro_tree_delete_key(splay_tree_key untyped_key) {
  macro_key *key = reinterpret_cast<macro_key *>(untyped_key);
  macro_bcache_free(key->table, const_cast<char *>(key->name));
  macro_free(key, key->table);
}

// Frees in the reverse of new_macro_definition: the parameter names before the array that holds
// them, and the definition last, since its fields are read until then. Object-like macros have no
// array to free.
void macro_tree_delete_value(splay_tree_value untyped_definition) {
  macro_definition *d = reinterpret_cast<macro_definition *>(untyped_definition);
  macro_table *t = d->table;
  if (d->kind == macro_function_like) {
    for (unsigned i = 0; i < d->argc; i++)
      macro_bcache_free(t, const_cast<char *>(d->argv[i]));
    macro_bcache_free(t, const_cast<char **>(d->argv));
  }
  macro_bcache_free(t, const_cast<char *>(d->replacement));
  macro_free(d, t);
}

void *macro_splay_alloc(int size, void *t) { return macro_alloc(size, static_cast<macro_table *>(t)); }
void macro_splay_free(void *obj, void *t) { macro_free(obj, static_cast<macro_table *>(t)); }

macro_source_file *new_source_file(macro_table *t, const char *filename) {
  macro_source_file *f = static_cast<macro_source_file *>(macro_alloc(sizeof(macro_source_file), t));
  memset(f, 0, sizeof *f);
  f->table = t;
  f->filename = macro_bcache_str(t, filename);
  return f;
}

void free_macro_source_file(macro_source_file *root) {
  // Without recursion: the tree is as deep as the unit says.
  std::vector<macro_source_file *> todo{root};
  while (!todo.empty()) {
    macro_source_file *src = todo.back();
    todo.pop_back();
    // The children are queued before their parent is freed, because the list hangs from the
    // parent. It runs on through siblings that are all still alive at this point.
    for (macro_source_file *child = src->includes; child != nullptr; child = child->next_included)
      todo.push_back(child);
    macro_bcache_free(src->table, const_cast<char *>(src->filename));
    macro_free(src, src->table);
  }
}

// Finds the definition of NAME in force at FILE:LINE, or null. The query key lives on the stack
// and serves only for comparing; it never enters the tree.
splay_tree_node find_definition(const char *name, macro_source_file *file, int line) {
  macro_table *t = file->table;
  macro_key query{};
  query.name = name;
  query.start_file = file;
  query.start_line = line;
  splay_tree_node n = splay_tree_lookup(t->definitions, splay_tree_key(&query));
  if (n == nullptr) {
    n = splay_tree_predecessor(t->definitions, splay_tree_key(&query));
    if (n != nullptr && strcmp(reinterpret_cast<macro_key *>(n->key)->name, name) != 0)
      n = nullptr;
  }
  if (n != nullptr) {
    macro_key *found = reinterpret_cast<macro_key *>(n->key);
    if (found->end_file != nullptr && compare_locations(file, line, found->end_file, found->end_line) >= 0)
      return nullptr;
  }
  return n;
}

macro_definition *new_macro_definition(macro_table *t, macro_kind kind, int argc, const char *const *argv,
                                       const char *replacement) {
  macro_definition *d = static_cast<macro_definition *>(macro_alloc(sizeof(macro_definition), t));
  memset(d, 0, sizeof *d);
  d->table = t;
  d->kind = kind;
  d->replacement = macro_bcache_str(t, replacement);
  if (kind == macro_function_like) {
    // At least one slot, so that a function-like macro without parameters still has an array. The
    // names are cached before the array is, so equal parameter lists hold equal pointers and can
    // share one copy.
    std::vector<const char *> cached(size_t(argc > 0 ? argc : 1), nullptr);
    for (int i = 0; i < argc; i++)
      cached[size_t(i)] = macro_bcache_str(t, argv[i]);
    d->argc = unsigned(argc);
    d->argv = static_cast<const char *const *>(macro_bcache(t, cached.data(), sizeof(char *) * cached.size()));
  }
  return d;
}

const char *macro_source_name(macro_source_file *f) { return f != nullptr ? f->filename : "<end>"; }

// Compares the replacement texts byte by byte, so a difference in spacing alone counts as a
// redefinition.
bool same_definition(const macro_definition *d, macro_kind kind, int argc, const char *const *argv,
                     const char *replacement) {
  if (d->kind != unsigned(kind) || strcmp(d->replacement, replacement) != 0)
    return false;
  if (kind == macro_function_like) {
    if (d->argc != unsigned(argc))
      return false;
    for (int i = 0; i < argc; i++)
      if (strcmp(d->argv[i], argv[i]) != 0)
        return false;
  }
  return true;
}

void macro_define(macro_source_file *source, int line, const char *name, macro_kind kind, int argc,
                  const char *const *argv, const char *replacement) {
  macro_table *t = source->table;
  // A table without redefinitions complains when a different definition is still in force here,
  // yet goes on to store the new one at its own position. The older one keeps serving the
  // positions before it.
  if (!t->redef_ok) {
    splay_tree_node n = find_definition(name, source, line);
    if (n != nullptr) {
      macro_key *found = reinterpret_cast<macro_key *>(n->key);
      const macro_definition *d = reinterpret_cast<macro_definition *>(n->value);
      if (!same_definition(d, kind, argc, argv, replacement))
        complaint(&symfile_complaints, _("macro `%s' redefined at %s:%d; original definition at %s:%d"), name,
                  source->filename, line, found->start_file->filename, found->start_line);
      // The first definition at one position stays.
      if (found->start_file == source && found->start_line == line)
        return;
    }
  }
  // Key and definition are complete copies before the insert, which may free an older definition
  // under an equal key.
  macro_key *k = new_macro_key(t, name, source, line);
  macro_definition *d = new_macro_definition(t, kind, argc, argv, replacement);
  // An equal key (a user redefinition) keeps the tree's key and takes the
  // new definition; the new key is not needed then.
  splay_tree_node n = splay_tree_insert(t->definitions, splay_tree_key(k), splay_tree_value(d));
  if (n->key != splay_tree_key(k))
    macro_tree_delete_key(splay_tree_key(k));
}

// FILE and LINE are read only by foreach_macro_in_scope; a walk over the whole table leaves them
// empty.
struct for_each_data {
  macro_callback_fn fn;
  void *data;
  macro_source_file *file;
  int line;
};

int foreach_macro(splay_tree_node node, void *arg) {
  for_each_data *d = static_cast<for_each_data *>(arg);
  macro_key *key = reinterpret_cast<macro_key *>(node->key);
  d->fn(key->name, reinterpret_cast<macro_definition *>(node->value), d->data);
  // A nonzero result would stop splay_tree_foreach.
  return 0;
}

int foreach_macro_in_scope(splay_tree_node node, void *arg) {
  for_each_data *d = static_cast<for_each_data *>(arg);
  macro_key *key = reinterpret_cast<macro_key *>(node->key);
  if (compare_locations(key->start_file, key->start_line, d->file, d->line) < 0 &&
      (key->end_file == nullptr || compare_locations(key->end_file, key->end_line, d->file, d->line) >= 0))
    d->fn(key->name, reinterpret_cast<macro_definition *>(node->value), d->data);
  return 0;
}

} // namespace

macro_table *new_macro_table(objalloc *pool, struct bcache *b) {
  macro_table *t;
  if (pool != nullptr) {
    t = static_cast<macro_table *>(objalloc_alloc(pool, sizeof(macro_table)));
    if (t == nullptr)
      xmalloc_failed(sizeof(macro_table));
  } else
    t = static_cast<macro_table *>(xmalloc(sizeof(macro_table)));
  memset(t, 0, sizeof *t);
  // Must be set before the tree is created, since the tree takes its own memory through
  // macro_alloc and that looks at the pool.
  t->obstack = pool;
  t->cache = b;
  t->definitions = splay_tree_new_with_allocator(macro_tree_compare, macro_tree_delete_key,
                                                 macro_tree_delete_value, macro_splay_alloc, macro_splay_free, t);
  return t;
}

// The files can go before the tree because the delete functions read a key's table and name, not
// its files. The table itself goes last: each free still asks it whether there is a pool.
void free_macro_table(macro_table *table) {
  if (table->main_source != nullptr)
    free_macro_source_file(table->main_source);
  table->main_source = nullptr;
  splay_tree_delete(table->definitions);
  table->definitions = nullptr;
  if (table->obstack == nullptr)
    xfree(table);
}

macro_source_file *macro_set_main(macro_table *t, const char *filename) {
  // A table has one main file for its whole life; the inclusions hang below it.
  kvt_assert(!t->main_source);
  t->main_source = new_source_file(t, filename);
  return t->main_source;
}

macro_source_file *macro_main(macro_table *t) {
  kvt_assert(t->main_source);
  return t->main_source;
}

void macro_allow_redefinitions(macro_table *t) {
  // Replaced definitions have to be freed one by one, which a pool cannot do, so it would grow
  // with each redefinition.
  kvt_assert(!t->obstack);
  t->redef_ok = 1;
}

// Adds a file to SOURCE's list, which is kept sorted by line. The new file may end up at a later
// line than LINE, so a caller that needs the position has to read included_at_line.
macro_source_file *macro_include(macro_source_file *source, int line, const char *included) {
  macro_source_file **link = &source->includes;
  while (*link != nullptr && line > (*link)->included_at_line)
    link = &(*link)->next_included;
  // Inclusion lines of one file are unique: a second file reported at a
  // taken line moves past it.
  while (*link != nullptr && line == (*link)->included_at_line) {
    complaint(&symfile_complaints, _("both `%s' and `%s' allegedly #included at %s:%d"), included,
              (*link)->filename, source->filename, line);
    line++;
    link = &(*link)->next_included;
  }
  macro_source_file *f = new_source_file(source->table, included);
  f->included_by = source;
  f->included_at_line = line;
  f->next_included = *link;
  *link = f;
  return f;
}

// Searches SOURCE and the files below it for NAME and returns the match with the fewest #include
// steps, or null. A file that matches is returned at once, without looking at what it includes.
macro_source_file *macro_lookup_inclusion(macro_source_file *source, const char *name) {
  if (strcmp(name, source->filename) == 0)
    return source;
  size_t src_name_len = strlen(source->filename), name_len = strlen(name);
  // A tail of the path matches too, but only from a slash on: "a.h" fits "lib/a.h" and not
  // "lib/ba.h". The length test keeps the index from going below zero.
  if (name_len < src_name_len && source->filename[src_name_len - name_len - 1] == '/' &&
      strcmp(name, source->filename + src_name_len - name_len) == 0)
    return source;
  macro_source_file *best = nullptr;
  int best_depth = 0;
  for (macro_source_file *child = source->includes; child != nullptr; child = child->next_included) {
    macro_source_file *result = macro_lookup_inclusion(child, name);
    if (result != nullptr) {
      int result_depth = inclusion_depth(result);
      // Strictly less, so of two matches at the same depth the one included first is kept.
      if (best == nullptr || result_depth < best_depth) {
        best = result;
        best_depth = result_depth;
      }
    }
  }
  return best;
}

void macro_define_object(macro_source_file *source, int line, const char *name, const char *replacement) {
  macro_define(source, line, name, macro_object_like, 0, nullptr, replacement);
}

void macro_define_function(macro_source_file *source, int line, const char *name, int argc, const char *const *argv,
                           const char *replacement) {
  macro_define(source, line, name, macro_function_like, argc, argv, replacement);
}

// Ends the definition in force at this position. If none is, nothing happens and nothing is
// reported.
void macro_undef(macro_source_file *source, int line, const char *name) {
  splay_tree_node n = find_definition(name, source, line);
  if (n == nullptr)
    return;
  macro_key *key = reinterpret_cast<macro_key *>(n->key);
  // Defined and undefined at one position, the range would be empty, so the entry is removed
  // altogether.
  if (key->start_file == source && key->start_line == line) {
    // The tree frees the definition; its key is ours to free.
    splay_tree_remove(source->table->definitions, n->key);
    macro_tree_delete_key(splay_tree_key(key));
    return;
  }
  if (key->end_file != nullptr)
    complaint(&symfile_complaints, _("macro '%s' is #undefined twice, at %s:%d and %s:%d"), name,
              source->filename, line, macro_source_name(key->end_file), key->end_line);
  // Changed inside the tree without a new insert, which works because key_compare looks only at
  // the start.
  key->end_file = source;
  key->end_line = line;
}

// The result still belongs to the table. In a table that allows redefinitions, a later definition
// or #undef at the same position frees it.
macro_definition *macro_lookup_definition(macro_source_file *source, int line, const char *name) {
  splay_tree_node n = find_definition(name, source, line);
  return n != nullptr ? reinterpret_cast<macro_definition *>(n->value) : nullptr;
}

macro_source_file *macro_definition_location(macro_source_file *source, int line, const char *name,
                                             int *definition_line) {
  splay_tree_node n = find_definition(name, source, line);
  // On this path *DEFINITION_LINE is not written, so the caller has to test the result before
  // using it.
  if (n == nullptr)
    return nullptr;
  macro_key *key = reinterpret_cast<macro_key *>(n->key);
  *definition_line = key->start_line;
  return key->start_file;
}

void macro_for_each(macro_table *table, macro_callback_fn fn, void *data) {
  for_each_data d{fn, data, nullptr, 0};
  splay_tree_foreach(table->definitions, foreach_macro, &d);
}

void macro_for_each_in_scope(macro_source_file *file, int line, macro_callback_fn fn, void *data) {
  for_each_data d{fn, data, file, line};
  splay_tree_foreach(file->table->definitions, foreach_macro_in_scope, &d);
}
