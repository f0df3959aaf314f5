/*
 * Checks the splay tree from outside. A long random run is compared step by step with a std::map,
 * and smaller cases pin down value replacement, the two integer comparisons, queries on an empty
 * tree, a traversal stopped early and a caller's allocator. The delete callbacks only bump two
 * counters shared by the tests, so a test that reads them resets them first and then compares them
 * with the entries it replaced, removed or left for splay_tree_delete. Traversal callbacks get
 * their state through the void pointer and return zero to go on.
 */
#include "libmerrow/splay-tree.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace {

int key_deletes = 0;
int value_deletes = 0;
void count_key(splay_tree_key) { ++key_deletes; }
void count_value(splay_tree_value) { ++value_deletes; }

int collect(splay_tree_node n, void *info) {
  static_cast<std::vector<std::pair<splay_tree_key, splay_tree_value>> *>(info)->emplace_back(
      n->key, n->value);
  return 0;
}

// Every left key below its node and every right key above it.
bool ordered(splay_tree_node n, const splay_tree_key *lo, const splay_tree_key *hi) {
  if (n == nullptr)
    return true;
  // Both limits are exclusive and come from the ancestors, null meaning no limit, so a node that
  // suits its parent but not a grandparent is caught, and so is a duplicate key.
  if ((lo != nullptr && n->key <= *lo) || (hi != nullptr && n->key >= *hi))
    return false;
  // This recurses as deep as the tree, which the 2000 possible keys of its one caller keep
  // bounded.
  return ordered(n->left, lo, &n->key) && ordered(n->right, &n->key, hi);
}

TEST(SplayTree, RandomisedAgainstMap) {
  // The fixed seed makes a failing step repeatable.
  std::mt19937 rng(99);
  key_deletes = value_deletes = 0;
  splay_tree sp = splay_tree_new(splay_tree_compare_pointers, count_key, count_value);
  std::map<splay_tree_key, splay_tree_value> model;
  int value_deletes_expected = 0;
  for (int step = 0; step < 40000; ++step) {
    // Drawing 40000 steps from only 2000 keys makes replacements, removals of present keys and
    // successful lookups frequent.
    splay_tree_key k = rng() % 2000;
    switch (rng() % 6) {
    case 0: case 1: {
      splay_tree_value v = rng();
      if (model.count(k))
        ++value_deletes_expected; // the old value is replaced
      splay_tree_node n = splay_tree_insert(sp, k, v);
      ASSERT_EQ(n->key, k);
      ASSERT_EQ(n->value, v);
      model[k] = v;
      break;
    }
    case 2:
      // Removing an absent key must call neither callback, so only a real erase raises the
      // expected count.
      if (model.erase(k))
        ++value_deletes_expected;
      splay_tree_remove(sp, k);
      break;
    case 3: {
      splay_tree_node n = splay_tree_lookup(sp, k);
      auto it = model.find(k);
      ASSERT_EQ(n != nullptr, it != model.end());
      if (n != nullptr) {
        ASSERT_EQ(n->value, it->second);
      }
      break;
    }
    case 4: {
      splay_tree_node n = splay_tree_predecessor(sp, k);
      // The entry before lower_bound is the largest key strictly below k. With keys 3 and 8, k = 8
      // gives 3, while k = 3 gives begin() and so no predecessor.
      auto it = model.lower_bound(k);
      if (it == model.begin()) {
        ASSERT_EQ(n, nullptr) << k;
      } else {
        --it;
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(n->key, it->first);
      }
      break;
    }
    default: {
      splay_tree_node n = splay_tree_successor(sp, k);
      // The successor is strict too: upper_bound skips k itself.
      auto it = model.upper_bound(k);
      if (it == model.end()) {
        ASSERT_EQ(n, nullptr);
      } else {
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(n->key, it->first);
      }
      break;
    }
    }
    // Neither replacing nor removing an entry calls the key callback in this run; the keys are
    // counted only when the whole tree is deleted.
    ASSERT_EQ(key_deletes, 0);
    ASSERT_EQ(value_deletes, value_deletes_expected);
    // The full comparison visits every node, so it runs on 80 of the 40000 steps.
    if (step % 500 == 0) {
      ASSERT_TRUE(ordered(sp->root, nullptr, nullptr));
      std::vector<std::pair<splay_tree_key, splay_tree_value>> seen;
      ASSERT_EQ(splay_tree_foreach(sp, collect, &seen), 0);
      std::vector<std::pair<splay_tree_key, splay_tree_value>> expected(model.begin(),
                                                                        model.end());
      // The map iterates in ascending key order, so this checks the order of the traversal as well
      // as its content.
      ASSERT_EQ(seen, expected);
      splay_tree_node mn = splay_tree_min(sp), mx = splay_tree_max(sp);
      if (model.empty()) {
        ASSERT_EQ(mn, nullptr);
        ASSERT_EQ(mx, nullptr);
      } else {
        ASSERT_EQ(mn->key, model.begin()->first);
        ASSERT_EQ(mx->key, model.rbegin()->first);
      }
    }
  }
  size_t left = model.size();
  splay_tree_delete(sp);
  // Deleting the tree calls each callback once for every entry still in it.
  EXPECT_EQ(key_deletes, static_cast<int>(left));
  EXPECT_EQ(value_deletes, value_deletes_expected + static_cast<int>(left));
}

TEST(SplayTree, ReplacingAValueKeepsTheFirstKey) {
  key_deletes = value_deletes = 0;
  splay_tree sp = splay_tree_new(splay_tree_compare_ints, count_key, count_value);
  splay_tree_insert(sp, 5, 50);
  splay_tree_node n = splay_tree_insert(sp, 5, 51);
  EXPECT_EQ(n->value, 51u);
  EXPECT_EQ(value_deletes, 1);
  EXPECT_EQ(key_deletes, 0);
  splay_tree_remove(sp, 6); // absent
  EXPECT_NE(splay_tree_lookup(sp, 5), nullptr);
  // The only key is 5 itself, which is neither its own predecessor nor its own successor.
  EXPECT_EQ(splay_tree_predecessor(sp, 5), nullptr);
  EXPECT_EQ(splay_tree_successor(sp, 5), nullptr);
  splay_tree_delete(sp);
  EXPECT_EQ(key_deletes, 1);
  EXPECT_EQ(value_deletes, 2);
}

TEST(SplayTree, CompareFunctionsAndEmptyQueries) {
  // All ones is -1 as a signed int but the largest value as an unsigned pointer, so the two
  // functions put it on opposite sides of 0.
  splay_tree_key all_ones = static_cast<splay_tree_key>(-1);
  EXPECT_EQ(splay_tree_compare_ints(all_ones, 0), -1);
  EXPECT_EQ(splay_tree_compare_pointers(all_ones, 0), 1);
  EXPECT_EQ(splay_tree_compare_ints(3, 3), 0);

  splay_tree sp = splay_tree_new(splay_tree_compare_ints, nullptr, nullptr);
  EXPECT_EQ(splay_tree_predecessor(sp, 1), nullptr);
  EXPECT_EQ(splay_tree_successor(sp, 1), nullptr);
  EXPECT_EQ(splay_tree_min(sp), nullptr);
  int calls = 0;
  auto count = [](splay_tree_node, void *c) {
    ++*static_cast<int *>(c);
    return 0;
  };
  EXPECT_EQ(splay_tree_foreach(sp, count, &calls), 0);
  EXPECT_EQ(calls, 0);
  for (splay_tree_key k : {3, 1, 2})
    splay_tree_insert(sp, k, k * 10);
  calls = 0;
  auto stop_second = [](splay_tree_node, void *c) { return ++*static_cast<int *>(c) == 2 ? 7 : 0; };
  // The second call returns 7, which ends the walk with one node unvisited and becomes the result
  // of splay_tree_foreach.
  EXPECT_EQ(splay_tree_foreach(sp, stop_second, &calls), 7);
  EXPECT_EQ(calls, 2);
  splay_tree_delete(sp);
}

// Nodes from a caller's allocator, as the symbol tables put them on a pool.
struct pool {
  int allocs = 0, frees = 0;
};
void *pool_alloc(int size, void *data) {
  static_cast<pool *>(data)->allocs++;
  return std::malloc(static_cast<size_t>(size));
}
void pool_free(void *p, void *data) {
  static_cast<pool *>(data)->frees++;
  std::free(p);
}

TEST(SplayTree, LongChainsWithACallerAllocator) {
  // Inserting keys in order leaves a chain as deep as the tree is large:
  // traversal and deletion must not recurse along it.
  pool p;
  splay_tree sp = splay_tree_new_with_allocator(splay_tree_compare_pointers, nullptr, nullptr,
                                                pool_alloc, pool_free, &p);
  const splay_tree_key n = 200000;
  for (splay_tree_key k = 0; k < n; ++k)
    splay_tree_insert(sp, k, k);
  // The callback stops at the first key out of sequence, so expect reaches n only if all keys were
  // visited in order.
  splay_tree_key expect = 0;
  auto check = [](splay_tree_node node, void *e) {
    return node->key == (*static_cast<splay_tree_key *>(e))++ ? 0 : 1;
  };
  EXPECT_EQ(splay_tree_foreach(sp, check, &expect), 0);
  EXPECT_EQ(expect, n);
  EXPECT_EQ(splay_tree_min(sp)->key, 0u);
  splay_tree_delete(sp);
  // One allocation per node and one for the tree itself make 200001, and each must come back
  // through pool_free.
  EXPECT_EQ(p.allocs, static_cast<int>(n) + 1);
  EXPECT_EQ(p.frees, p.allocs);
}

} // namespace
