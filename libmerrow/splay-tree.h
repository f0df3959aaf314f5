// Self-adjusting search tree keyed by one machine word: every access rotates
// the node it reaches to the root, so recently used keys stay near the top.
#ifndef LIBMERROW_SPLAY_TREE_H
#define LIBMERROW_SPLAY_TREE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Wide enough for an integer or a pointer. The tree itself treats keys and values as plain words,
// and ownership of what they point to is settled by the delete callbacks.
typedef uintptr_t splay_tree_key;
typedef uintptr_t splay_tree_value;

typedef struct splay_tree_node_s *splay_tree_node;
typedef struct splay_tree_s *splay_tree;

// Returns negative, zero or positive as the first key sorts before, equal to or after the second.
// It is called with the arguments in either order, so its answers must be consistent, and the
// order must not change while keys are stored.
typedef int (*splay_tree_compare_fn)(splay_tree_key, splay_tree_key);
typedef void (*splay_tree_delete_key_fn)(splay_tree_key);
// Either delete callback may be null, in which case nothing is released for that word.
typedef void (*splay_tree_delete_value_fn)(splay_tree_value);
// A nonzero result stops the walk and becomes the result of splay_tree_foreach; a full walk gives
// 0.
typedef int (*splay_tree_foreach_fn)(splay_tree_node, void *);
// The second argument is the allocate_data given at creation, which must stay valid until
// splay_tree_delete returns.
typedef void *(*splay_tree_allocate_fn)(int, void *);
typedef void (*splay_tree_deallocate_fn)(void *, void *);

struct splay_tree_node_s {
  splay_tree_key key;
  splay_tree_value value;
  splay_tree_node left;
  splay_tree_node right;
};

struct splay_tree_s {
  splay_tree_node root;
  splay_tree_compare_fn comp;
  splay_tree_delete_key_fn delete_key;
  splay_tree_delete_value_fn delete_value;
  splay_tree_allocate_fn allocate;
  splay_tree_deallocate_fn deallocate;
  void *allocate_data;
};

splay_tree splay_tree_new(splay_tree_compare_fn, splay_tree_delete_key_fn,
                          splay_tree_delete_value_fn);
splay_tree splay_tree_new_with_allocator(splay_tree_compare_fn, splay_tree_delete_key_fn,
                                         splay_tree_delete_value_fn, splay_tree_allocate_fn,
                                         splay_tree_deallocate_fn, void *allocate_data);
splay_tree splay_tree_new_typed_alloc(splay_tree_compare_fn, splay_tree_delete_key_fn,
                                      splay_tree_delete_value_fn,
                                      splay_tree_allocate_fn tree_allocate,
                                      splay_tree_allocate_fn node_allocate,
                                      splay_tree_deallocate_fn, void *allocate_data);
void splay_tree_delete(splay_tree);
// Returns the node now holding the key, whether new or already there.
splay_tree_node splay_tree_insert(splay_tree, splay_tree_key, splay_tree_value);
void splay_tree_remove(splay_tree, splay_tree_key);
splay_tree_node splay_tree_lookup(splay_tree, splay_tree_key);
splay_tree_node splay_tree_predecessor(splay_tree, splay_tree_key);
splay_tree_node splay_tree_successor(splay_tree, splay_tree_key);
// Null for an empty tree, as with splay_tree_min.
splay_tree_node splay_tree_max(splay_tree);
splay_tree_node splay_tree_min(splay_tree);
int splay_tree_foreach(splay_tree, splay_tree_foreach_fn, void *);
int splay_tree_compare_ints(splay_tree_key, splay_tree_key);
int splay_tree_compare_pointers(splay_tree_key, splay_tree_key);
void *splay_tree_xmalloc_allocate(int size, void *data);
void splay_tree_xmalloc_deallocate(void *object, void *data);

#ifdef __cplusplus
}
#endif

#endif
