/*
 * Keeps key and value pairs in a binary search tree that reshapes itself as it is used. Insert,
 * remove, lookup, predecessor and successor first call splay, which leaves the key's node, or a
 * neighbour of the key in sort order, at the root, and then they work from there. Even a lookup
 * therefore writes to the tree, so concurrent readers need a lock, while max, min and foreach
 * change no links themselves. Nodes come from the allocate callback stored in the tree and go back
 * through deallocate.
 */
#include "libmerrow/splay-tree.h"

#include "libmerrow/libmerrow.h"

#include <cstdlib>
#include <vector>

namespace {

// Brings the node with the key, or the last node on its search path, to the
// root by zig, zig-zig and zig-zag steps.
void splay(splay_tree sp, splay_tree_key key) {
  if (sp->root == nullptr)
    return;
  for (;;) {
    splay_tree_node n = sp->root;
    int c1 = sp->comp(key, n->key);
    if (c1 == 0)
      return;
    splay_tree_node c = c1 < 0 ? n->left : n->right;
    if (c == nullptr)
      return;
    int c2 = sp->comp(key, c->key);
    splay_tree_node g = c2 < 0 ? c->left : c->right;
    // The path ends one level down, at a match or a missing child. One rotation lifts c above n,
    // and c's inner subtree, whose keys lie between the two, moves over to n.
    if (c2 == 0 || g == nullptr) {
      if (c1 < 0) {
        n->left = c->right;
        c->right = n;
      } else {
        n->right = c->left;
        c->left = n;
      }
      sp->root = c;
      return;
    }
    // Both steps go left. With 30 over 20 over 10 and key 10, node 10 becomes the root, 30 its
    // right child and 20 the left child of 30. The old right subtree of g must be saved under c
    // before g->right is overwritten.
    if (c1 < 0 && c2 < 0) {
      c->left = g->right;
      g->right = n;
      n->left = c;
    } else if (c1 > 0 && c2 > 0) {
      c->right = g->left;
      g->left = n;
      n->right = c;
    } else if (c1 < 0) {
      // Left, then right: with 30 over 10 over 20 and key 20, node 20 ends up above both. Its two
      // subtrees are split between 10 and 30, which keeps the order.
      c->right = g->left;
      g->left = c;
      n->left = g->right;
      g->right = n;
    } else {
      c->left = g->right;
      g->right = c;
      n->right = g->left;
      g->left = n;
    }
    sp->root = g;
  }
}

// The last and the first node of the subtree at N, or null for none.
splay_tree_node rightmost(splay_tree_node n) {
  if (n != nullptr)
    while (n->right != nullptr)
      n = n->right;
  return n;
}

splay_tree_node leftmost(splay_tree_node n) {
  if (n != nullptr)
    while (n->left != nullptr)
      n = n->left;
  return n;
}

} // namespace

extern "C" {

void *splay_tree_xmalloc_allocate(int size, void *) { return xmalloc(static_cast<size_t>(size)); }

void splay_tree_xmalloc_deallocate(void *object, void *) { std::free(object); }

// Only the tree header comes from tree_allocate_fn, which is not stored. Header and nodes are both
// released through deallocate_fn, so it must accept blocks from either allocator.
splay_tree splay_tree_new_typed_alloc(splay_tree_compare_fn compare_fn,
                                      splay_tree_delete_key_fn delete_key_fn,
                                      splay_tree_delete_value_fn delete_value_fn,
                                      splay_tree_allocate_fn tree_allocate_fn,
                                      splay_tree_allocate_fn node_allocate_fn,
                                      splay_tree_deallocate_fn deallocate_fn,
                                      void *allocate_data) {
  splay_tree sp = static_cast<splay_tree>(
      tree_allocate_fn(static_cast<int>(sizeof(splay_tree_s)), allocate_data));
  sp->root = nullptr;
  sp->comp = compare_fn;
  sp->delete_key = delete_key_fn;
  sp->delete_value = delete_value_fn;
  sp->allocate = node_allocate_fn;
  sp->deallocate = deallocate_fn;
  sp->allocate_data = allocate_data;
  return sp;
}

splay_tree splay_tree_new_with_allocator(splay_tree_compare_fn compare_fn,
                                         splay_tree_delete_key_fn delete_key_fn,
                                         splay_tree_delete_value_fn delete_value_fn,
                                         splay_tree_allocate_fn allocate_fn,
                                         splay_tree_deallocate_fn deallocate_fn,
                                         void *allocate_data) {
  return splay_tree_new_typed_alloc(compare_fn, delete_key_fn, delete_value_fn, allocate_fn,
                                    allocate_fn, deallocate_fn, allocate_data);
}

splay_tree splay_tree_new(splay_tree_compare_fn compare_fn, splay_tree_delete_key_fn delete_key_fn,
                          splay_tree_delete_value_fn delete_value_fn) {
  return splay_tree_new_typed_alloc(compare_fn, delete_key_fn, delete_value_fn,
                                    splay_tree_xmalloc_allocate, splay_tree_xmalloc_allocate,
                                    splay_tree_xmalloc_deallocate, nullptr);
}

void splay_tree_delete(splay_tree sp) {
  // Iterative, so a degenerate tree (a long chain) cannot exhaust the stack.
  std::vector<splay_tree_node> pending;
  if (sp->root != nullptr)
    pending.push_back(sp->root);
  while (!pending.empty()) {
    splay_tree_node n = pending.back();
    pending.pop_back();
    // The children are queued before the node is released, because its links cannot be read
    // afterwards.
    if (n->left != nullptr)
      pending.push_back(n->left);
    if (n->right != nullptr)
      pending.push_back(n->right);
    if (sp->delete_key != nullptr)
      sp->delete_key(n->key);
    if (sp->delete_value != nullptr)
      sp->delete_value(n->value);
    sp->deallocate(n, sp->allocate_data);
  }
  // The header goes last: the loop still reads the callbacks and allocate_data from it.
  sp->deallocate(sp, sp->allocate_data);
}

splay_tree_node splay_tree_insert(splay_tree sp, splay_tree_key key, splay_tree_value value) {
  splay(sp, key);
  // Stays 0 for an empty tree too, so the root is tested again before 0 is taken to mean a
  // duplicate.
  int comparison = 0;
  if (sp->root != nullptr)
    comparison = sp->comp(sp->root->key, key);
  if (sp->root != nullptr && comparison == 0) {
    // On a duplicate the node and its stored key stay, and only the value changes. The old value
    // is released first, so with a freeing delete_value the caller must not pass the stored value
    // again.
    if (sp->delete_value != nullptr)
      sp->delete_value(sp->root->value);
    sp->root->value = value;
    return sp->root;
  }
  splay_tree_node node = static_cast<splay_tree_node>(
      sp->allocate(static_cast<int>(sizeof(splay_tree_node_s)), sp->allocate_data));
  node->key = key;
  node->value = value;
  // The root is next to the new key in order, so the tree can be split there. Inserting 15 with 20
  // at the root and 10 on its left gives 15 the right child 20 and the left child 10, and clears
  // the left link of 20.
  if (sp->root == nullptr) {
    node->left = node->right = nullptr;
  } else if (comparison < 0) {
    node->left = sp->root;
    node->right = node->left->right;
    node->left->right = nullptr;
  } else {
    node->right = sp->root;
    node->left = node->right->left;
    node->right->left = nullptr;
  }
  sp->root = node;
  return node;
}

void splay_tree_remove(splay_tree sp, splay_tree_key key) {
  splay(sp, key);
  if (sp->root == nullptr || sp->comp(sp->root->key, key) != 0)
    return;
  splay_tree_node left = sp->root->left;
  splay_tree_node right = sp->root->right;
  if (sp->delete_value != nullptr)
    sp->delete_value(sp->root->value);
  sp->deallocate(sp->root, sp->allocate_data);
  // Every key on the left is smaller than every key on the right, so the right subtree can hang
  // from the largest left node, whose right link is null. Without a left subtree the right one,
  // possibly null, is the whole tree.
  if (left != nullptr) {
    sp->root = left;
    rightmost(left)->right = right;
  } else {
    sp->root = right;
  }
}

splay_tree_node splay_tree_lookup(splay_tree sp, splay_tree_key key) {
  splay(sp, key);
  if (sp->root != nullptr && sp->comp(sp->root->key, key) == 0)
    return sp->root;
  return nullptr;
}

splay_tree_node splay_tree_max(splay_tree sp) { return rightmost(sp->root); }

splay_tree_node splay_tree_min(splay_tree sp) { return leftmost(sp->root); }

// Finds the largest key strictly below the given one, which need not be in the tree. If the
// splayed root is not below the key, the answer is the last node of its left subtree, or null.
splay_tree_node splay_tree_predecessor(splay_tree sp, splay_tree_key key) {
  if (sp->root == nullptr)
    return nullptr;
  splay(sp, key);
  if (sp->comp(sp->root->key, key) < 0)
    return sp->root;
  return rightmost(sp->root->left);
}

splay_tree_node splay_tree_successor(splay_tree sp, splay_tree_key key) {
  if (sp->root == nullptr)
    return nullptr;
  splay(sp, key);
  if (sp->comp(sp->root->key, key) > 0)
    return sp->root;
  return leftmost(sp->root->right);
}

int splay_tree_foreach(splay_tree sp, splay_tree_foreach_fn fn, void *data) {
  // In order with an explicit stack: splaying in key order leaves long
  // left chains, which a recursive walk would follow one frame per node.
  std::vector<splay_tree_node> stack;
  splay_tree_node n = sp->root;
  for (;;) {
    while (n != nullptr) {
      stack.push_back(n);
      n = n->left;
    }
    if (stack.empty())
      return 0;
    n = stack.back();
    stack.pop_back();
    int val = fn(n, data);
    if (val != 0)
      return val;
    // The right link is read after the callback returns, so the callback must neither free this
    // node nor reshape the tree.
    n = n->right;
  }
}

// Compares as signed values, so a key made from -1 sorts before 0; splay_tree_compare_pointers
// would put it last. Comparing instead of subtracting avoids overflow.
int splay_tree_compare_ints(splay_tree_key k1, splay_tree_key k2) {
  intptr_t a = static_cast<intptr_t>(k1), b = static_cast<intptr_t>(k2);
  return a < b ? -1 : a > b ? 1 : 0;
}

int splay_tree_compare_pointers(splay_tree_key k1, splay_tree_key k2) {
  return k1 < k2 ? -1 : k1 > k2 ? 1 : 0;
}

} // extern "C"
