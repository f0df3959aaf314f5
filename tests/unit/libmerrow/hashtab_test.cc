/*
 * Checks the pointer hash table against a standard set, at the sizes where it grows and shrinks,
 * and with allocators that fail or count. Elements are integers disguised as pointers, so they
 * need no storage and nothing has to be freed for them. Inserting takes two steps: htab_find_slot
 * with INSERT returns a slot, and the test then stores the element through it. The deletion and
 * allocation counters are globals, which the tests using them set first.
 */
#include "libmerrow/hashtab.h"

#include "libmerrow/libmerrow.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// These are the sizes a table can take. The set iterates in ascending order, which lets a test
// stop at the first size that is too large.
const std::set<size_t> kPrimes = {7,         13,        31,        61,         127,       251,
                                  509,       1021,      2039,      4093,       8191,      16381,
                                  32749,     65521,     131071,    262139,     524287,    1048573,
                                  2097143,   4194301,   8388593,   16777213,   33554393,  67108859,
                                  134217689, 268435399, 536870909, 1073741789, 2147483647, 4294967291u};

// Elements are small integers carried in the pointer itself, offset past
// the two slot markers.
void *elt(uint32_t k) { return reinterpret_cast<void *>(static_cast<uintptr_t>(k) + 2); }
// Undoes elt: key 0 is stored as pointer value 2 and comes back as 0. It is meant for live
// elements only, since the empty marker would wrap to 4294967294.
uint32_t key_of(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) - 2); }

// Few distinct hash values, so probe sequences are long and cross deleted
// slots often.
hashval_t clustered_hash(const void *p) { return key_of(p) % 61 * 2654435761u; }
// The hash is the key itself, so the first slot tried can be worked out as key modulo table size.
hashval_t identity_hash(const void *p) { return key_of(p); }
// Equal keys give equal pointers, so comparing addresses is enough.
int eq(const void *a, const void *b) { return a == b; }

int deletions = 0;
void count_delete(void *) { ++deletions; }

// Returning nonzero keeps the traversal going. The saved slot addresses hold only until the table
// is next resized.
int collect(void **slot, void *info) {
  static_cast<std::vector<void **> *>(info)->push_back(slot);
  return 1;
}

void expect_consistent(htab_t h, const std::unordered_set<uint32_t> &model) {
  ASSERT_EQ(htab_elements(h), model.size());
  ASSERT_TRUE(kPrimes.count(htab_size(h)));
  // n_elements counts deleted markers as well as live elements. At least one slot must stay truly
  // empty, because that is what ends the search for an absent key.
  ASSERT_LT(h->n_elements, htab_size(h));
  std::vector<void **> slots;
  // The variant without resizing is used so that the check leaves the table as it found it.
  htab_traverse_noresize(h, collect, &slots);
  ASSERT_EQ(slots.size(), model.size());
  ASSERT_TRUE(std::is_sorted(slots.begin(), slots.end())) << "traversal follows slot order";
  for (void **s : slots)
    ASSERT_TRUE(model.count(key_of(*s)));
}

TEST(Hashtab, RandomisedAgainstUnorderedSet) {
  for (htab_hash hash : {clustered_hash, identity_hash}) {
    std::mt19937 rng(1234);
    deletions = 0;
    htab_t h = htab_create(0, hash, eq, count_delete);
    std::unordered_set<uint32_t> model;
    int removed = 0;
    for (int step = 0; step < 60000; ++step) {
      uint32_t k = rng() % 3000;
      // Of eight equal chances three insert, two remove, one clears through a slot and two only
      // look up, so the table fills while markers keep appearing.
      switch (rng() % 8) {
      case 0: case 1: case 2: { // insert
        void **slot = htab_find_slot(h, elt(k), INSERT);
        ASSERT_NE(slot, nullptr);
        bool present = model.count(k) != 0;
        // An empty entry tells the caller that the key is new. A reused deleted slot is handed
        // back as empty too, so this one test covers both cases.
        ASSERT_EQ(*slot == HTAB_EMPTY_ENTRY, !present);
        if (!present)
          *slot = elt(k);
        model.insert(k);
        break;
      }
      case 3: case 4: // remove
        // The model decides whether a removal counts. Removing an absent key must not run the
        // delete callback, or the totals compared below would part.
        if (model.erase(k))
          ++removed;
        htab_remove_elt(h, elt(k));
        break;
      case 5: { // clear through the slot
        void **slot = htab_find_slot(h, elt(k), NO_INSERT);
        ASSERT_EQ(slot != nullptr, model.count(k) != 0);
        if (slot != nullptr) {
          htab_clear_slot(h, slot);
          model.erase(k);
          ++removed;
        }
        break;
      }
      default:
        ASSERT_EQ(htab_find(h, elt(k)), model.count(k) ? elt(k) : nullptr);
        break;
      }
      ASSERT_EQ(deletions, removed);
      if (step % 997 == 0) {
        expect_consistent(h, model);
        if (step % 3 == 0) {
          size_t before = htab_elements(h);
          std::vector<void **> slots;
          htab_traverse(h, collect, &slots); // may shrink a sparse table
          ASSERT_EQ(slots.size(), before);
          expect_consistent(h, model);
        }
      }
    }
    expect_consistent(h, model);
    // Emptying runs the callback for each element still present, which adds the model's size to
    // the removals so far.
    htab_empty(h);
    EXPECT_EQ(deletions, removed + static_cast<int>(model.size()));
    EXPECT_EQ(htab_elements(h), 0u);
    htab_delete(h);
  }
}

// Growth is decided during an inserting lookup, from the count before the new element. Size 7
// holds with 5 present and grows with 6, and size 13 holds with 9 and grows with 10. A plain
// traversal may shrink the table.
TEST(Hashtab, GrowthPointsAndShrinking) {
  htab_t h = htab_create(0, identity_hash, eq, nullptr);
  EXPECT_EQ(htab_size(h), 7u);
  uint32_t k = 0;
  auto insert_next = [&] {
    uint32_t x = k++;
    *htab_find_slot(h, elt(x), INSERT) = elt(x);
  };
  for (int i = 0; i < 6; ++i)
    insert_next();
  EXPECT_EQ(htab_size(h), 7u);
  insert_next(); // the lookup made with 6 present grows the table
  EXPECT_EQ(htab_size(h), 13u);
  while (k < 10)
    insert_next();
  EXPECT_EQ(htab_size(h), 13u);
  insert_next();
  EXPECT_EQ(htab_size(h), 31u);
  htab_delete(h);

  h = htab_create(61, identity_hash, eq, nullptr);
  EXPECT_EQ(htab_size(h), 61u);
  // Seven elements in 61 slots are sparse enough for the traversal to move them to 31.
  for (k = 0; k < 7; ++k)
    *htab_find_slot(h, elt(k), INSERT) = elt(k);
  std::vector<void **> slots;
  htab_traverse(h, collect, &slots);
  EXPECT_EQ(htab_size(h), 31u);
  EXPECT_EQ(slots.size(), 7u);
  htab_delete(h);

  // 31 slots is too small to shrink, however empty.
  h = htab_create(31, identity_hash, eq, nullptr);
  *htab_find_slot(h, elt(1), INSERT) = elt(1);
  htab_traverse(h, collect, &slots);
  EXPECT_EQ(htab_size(h), 31u);
  htab_delete(h);
}

TEST(Hashtab, SlotCountsOnInsertRemoveAndReuse) {
  htab_t h = htab_create(0, clustered_hash, eq, nullptr);
  EXPECT_EQ(htab_collisions(h), 0.0);
  // Each of these keys is 0 modulo 61, so all hash to 0, and so does 183 further down.
  for (uint32_t k : {0u, 61u, 122u}) // one hash value: one probe chain
    *htab_find_slot(h, elt(k), INSERT) = elt(k);
  // Three elements do not make a table of 7 grow, so this address is still valid when it is
  // compared with the reused slot.
  void **slot0 = htab_find_slot(h, elt(0), NO_INSERT);
  size_t elements = h->n_elements;
  void **again = htab_find_slot(h, elt(61), INSERT);
  EXPECT_EQ(*again, elt(61));
  EXPECT_EQ(h->n_elements, elements);
  EXPECT_EQ(h->n_deleted, 0u);

  htab_remove_elt(h, elt(999)); // absent: nothing changes
  EXPECT_EQ(h->n_deleted, 0u);
  EXPECT_EQ(htab_elements(h), 3u);

  // Removal leaves a marker behind: n_elements stays 3, n_deleted becomes 1, and the live count is
  // 3 - 1 = 2. The marker keeps the chain to key 122 connected.
  htab_remove_elt(h, elt(0));
  EXPECT_EQ(h->n_deleted, 1u);
  EXPECT_EQ(h->n_elements, elements);
  EXPECT_EQ(htab_elements(h), 2u);
  EXPECT_EQ(htab_find(h, elt(122)), elt(122)); // found past the deleted marker
  // The search passes the marker left by key 0, finds that 183 is absent, and returns that earlier
  // slot instead of the empty one at the end. The marker is used up, so n_deleted drops to 0 and
  // n_elements does not rise.
  void **reused = htab_find_slot(h, elt(183), INSERT);
  EXPECT_EQ(*reused, HTAB_EMPTY_ENTRY);
  EXPECT_EQ(reused, slot0);
  EXPECT_EQ(h->n_deleted, 0u);
  EXPECT_EQ(h->n_elements, elements);
  *reused = elt(183);
  EXPECT_GT(htab_collisions(h), 0.0);
  htab_delete(h);
}

TEST(Hashtab, FirstProbeIsTheExactRemainder) {
  // The reciprocal multiplication must agree with the remainder for every
  // table size a test can afford.
  std::mt19937 rng(7);
  for (size_t p : kPrimes) {
    if (p > 1048573)
      break;
    for (int i = 0; i < 200; ++i) {
      // The first four hashes are the edges: zero, one, the size itself with remainder 0, and the
      // largest 32-bit value. The others are random.
      uint32_t k = i < 4 ? std::vector<uint32_t>{0, 1, static_cast<uint32_t>(p), 0xFFFFFFFFu}[i]
                         : static_cast<uint32_t>(rng());
      // Each hash gets a new empty table, so no collision can move it away from its first slot.
      htab_t h = htab_create(p, identity_hash, eq, nullptr);
      ASSERT_EQ(htab_size(h), p);
      // The hash is passed in directly, so elt(0) is only a placeholder for the element.
      void **slot = htab_find_slot_with_hash(h, elt(0), k, INSERT);
      ASSERT_EQ(static_cast<size_t>(slot - h->entries), k % p) << "hash " << k << " size " << p;
      htab_delete(h);
      // Sizes above 10000 stop after 22 hashes, because a whole table is allocated for each one.
      if (p > 10000 && i > 20)
        break;
    }
  }
}

// Up to 262139 slots the array is kept and cleared. Asking for 262140 rounds up to 524287, and
// emptying that table replaces the array with one of 509 slots.
TEST(Hashtab, EmptyKeepsOrReplacesTheArray) {
  deletions = 0;
  htab_t h = htab_create(262139, identity_hash, eq, count_delete);
  *htab_find_slot(h, elt(5), INSERT) = elt(5);
  htab_empty(h);
  EXPECT_EQ(htab_size(h), 262139u);
  EXPECT_EQ(deletions, 1);
  htab_delete(h);

  h = htab_create(262140, identity_hash, eq, nullptr);
  EXPECT_EQ(htab_size(h), 524287u);
  *htab_find_slot(h, elt(5), INSERT) = elt(5);
  htab_empty(h);
  EXPECT_EQ(htab_size(h), 509u);
  EXPECT_EQ(htab_elements(h), 0u);
  EXPECT_EQ(htab_find(h, elt(5)), nullptr);
  *htab_find_slot(h, elt(5), INSERT) = elt(5);
  EXPECT_EQ(htab_find(h, elt(5)), elt(5));
  htab_delete(h);
}

// An allocator that fails on demand and counts what it hands out.
int allocs_left = 0;
int live_blocks = 0;
void *failing_calloc(size_t n, size_t s) {
  // With allocs_left at 1 the first call succeeds and the second returns null. Failed calls lower
  // the counter too, so it must be set again before each new scenario.
  if (allocs_left-- <= 0)
    return nullptr;
  ++live_blocks;
  return std::calloc(n, s);
}
// Each call must match one successful allocation, and then live_blocks is back at zero once
// everything has been returned.
void counting_free(void *p) {
  --live_blocks;
  std::free(p);
}

TEST(Hashtab, AllocationFailuresLeaveNoTrace) {
  live_blocks = 0;
  allocs_left = 1; // the record, but not the slots
  EXPECT_EQ(htab_create_alloc(10, identity_hash, eq, nullptr, failing_calloc, counting_free),
            nullptr);
  EXPECT_EQ(live_blocks, 0);

  // Two allocations pay for the record and the 7 slots, which leaves none for growing.
  allocs_left = 2;
  htab_t h = htab_create_alloc(0, identity_hash, eq, nullptr, failing_calloc, counting_free);
  ASSERT_NE(h, nullptr);
  for (uint32_t k = 0; k < 6; ++k)
    *htab_find_slot(h, elt(k), INSERT) = elt(k);
  // The seventh insertion needs a larger array and gets null. Callers must check for that before
  // storing through the slot, and the six earlier elements stay reachable.
  EXPECT_EQ(htab_find_slot(h, elt(6), INSERT), nullptr); // cannot grow
  EXPECT_EQ(htab_size(h), 7u);
  EXPECT_EQ(htab_elements(h), 6u);
  for (uint32_t k = 0; k < 6; ++k)
    EXPECT_EQ(htab_find(h, elt(k)), elt(k));
  htab_delete(h);
  EXPECT_EQ(live_blocks, 0);

  // Emptying a very large table whose smaller array cannot be had keeps
  // the large one, cleared.
  allocs_left = 2;
  h = htab_create_alloc(262140, identity_hash, eq, nullptr, failing_calloc, counting_free);
  ASSERT_NE(h, nullptr);
  *htab_find_slot(h, elt(1), INSERT) = elt(1);
  htab_empty(h);
  EXPECT_EQ(htab_size(h), 524287u);
  EXPECT_EQ(htab_elements(h), 0u);
  EXPECT_EQ(htab_find(h, elt(1)), nullptr);
  *htab_find_slot(h, elt(2), INSERT) = elt(2);
  EXPECT_EQ(htab_find(h, elt(2)), elt(2));
  htab_delete(h);
  EXPECT_EQ(live_blocks, 0);
}

// Allocation through a caller's argument, as the debugger does with its pools.
struct arena {
  int allocs = 0, frees = 0;
};
// The table passes its stored argument first, which is how the counts end up in the right arena.
void *arena_alloc(void *a, size_t n, size_t s) {
  static_cast<arena *>(a)->allocs++;
  return std::calloc(n, s);
}
void arena_free(void *a, void *p) {
  static_cast<arena *>(a)->frees++;
  std::free(p);
}

TEST(Hashtab, AllocatorWithArgument) {
  arena a;
  htab_t h = htab_create_alloc_ex(0, identity_hash, eq, nullptr, &a, arena_alloc, arena_free);
  ASSERT_NE(h, nullptr);
  // The allocator pair without an argument stays null when the other pair is supplied.
  EXPECT_EQ(h->alloc_f, nullptr);
  EXPECT_EQ(h->free_f, nullptr);
  for (uint32_t k = 0; k < 100; ++k)
    *htab_find_slot(h, elt(k), INSERT) = elt(k);
  htab_delete(h);
  // The record and the first slot array make two allocations, so a higher count proves that the
  // table grew. Equal counts then show that the outgrown arrays were released as well.
  EXPECT_GT(a.allocs, 2);
  EXPECT_EQ(a.allocs, a.frees);
}

TEST(Hashtab, HashFunctions) {
  EXPECT_EQ(htab_hash_string(""), 0u);
  // Each step is hash * 67 + byte - 113, so "abc" goes -16, -1087, -72843, and the last wraps to
  // 4294894453 in 32 bits.
  EXPECT_EQ(htab_hash_string("abc"), 4294894453u);
  std::mt19937 rng(8);
  for (int len = 0; len < 40; ++len) {
    std::string text;
    hashval_t expected = 0;
    for (int i = 0; i < len; ++i) {
      // Zero is left out because it would end the C string early. Bytes above 127 are included and
      // must count as unsigned.
      unsigned char c = static_cast<unsigned char>(1 + rng() % 255);
      text += static_cast<char>(c);
      expected = expected * 67 + c - 113;
    }
    EXPECT_EQ(htab_hash_string(text.c_str()), expected) << len;
  }
  EXPECT_EQ(htab_hash_pointer, &hash_pointer);
  // The address is shifted right by three, 0x1238 / 8 = 0x247, which drops bits that are zero in
  // pointers aligned to eight.
  EXPECT_EQ(hash_pointer(reinterpret_cast<void *>(0x1238)), 0x247u);
  EXPECT_EQ(eq_pointer(&kPrimes, &kPrimes), 1);
  EXPECT_EQ(htab_eq_pointer(&kPrimes, nullptr), 0);
  EXPECT_TRUE(streq("ab", "ab"));
  EXPECT_FALSE(streq("ab", "abc"));

  // The mixing step is written out again here so that the expected values do not come from the
  // function being tested. It works through references, and c ends up as the hash.
  auto mix = [](hashval_t &a, hashval_t &b, hashval_t &c) {
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
  };
  // Zero bytes: a single mix of the golden ratio twice and the initial value.
  hashval_t a = 0x9e3779b9, b = 0x9e3779b9, c = 42;
  mix(a, b, c);
  EXPECT_EQ(iterative_hash("", 0, 42), c);
  // One full block, then the whole length and a tail of three bytes, all
  // assembled little-endian.
  const unsigned char data[15] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0x10, 0x20, 0x30};
  // The first twelve bytes form the words 1, 2 and 3, which are added to the two constants and to
  // the initial value 7.
  a = 0x9e3779b9 + 1, b = 0x9e3779b9 + 2, c = 7 + 3;
  mix(a, b, c);
  // The full length of 15 is added, not the 3 bytes that remain.
  c += 15;
  // The tail bytes 0x10, 0x20 and 0x30 make 0x302010.
  a += 0x10 | 0x20 << 8 | 0x30 << 16;
  mix(a, b, c);
  EXPECT_EQ(iterative_hash(data, sizeof data, 7), c);
  // Alignment does not matter.
  unsigned char shifted[16];
  std::memcpy(shifted + 1, data, sizeof data);
  EXPECT_EQ(iterative_hash(shifted + 1, sizeof data, 7), c);
}

TEST(HashtabDeathTest, TooLargeAndForeignSlots) {
  EXPECT_EQ(kPrimes.count(7), 1u);
  // The largest size has index 29, the last of thirty, so a request for one more slot has no prime
  // to go to and ends the program.
  EXPECT_EQ(higher_prime_index(4294967291ul), 29u);
  EXPECT_DEATH(higher_prime_index(4294967292ul), "Cannot find prime bigger than 4294967292\n");
  htab_t h = htab_create(0, identity_hash, eq, nullptr);
  void *outside = nullptr;
  // The address lies outside the slot array. Each death check runs in a child process, so the
  // table here is still whole and can be deleted at the end.
  EXPECT_DEATH(htab_clear_slot(h, &outside), "");
  EXPECT_DEATH(htab_clear_slot(h, h->entries), ""); // an empty slot
  htab_delete(h);
}

} // namespace
