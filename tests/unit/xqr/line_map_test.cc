/*
 * Checks how line maps pack file, line and column into one location number and how that number is
 * turned back into its parts. A file is entered with linemap_add, lines are started in order, and
 * locations are then looked up or expanded. The later tests cover growable vectors: how their room
 * grows on the heap, how one that starts in stack memory moves to the heap, and how bad indexes or
 * sizes end the process.
 */
#include "libpqz/line-map.h"
#include "libpqz/vec.h"

#include <gtest/gtest.h>

#include <cstdlib>

class LineMaps : public ::testing::Test {
protected:
  void SetUp() override { linemap_init(&set); }
  void TearDown() override {
    std::free(set.maps);
    // The global may point at the fixture's own set, which is about to be destroyed.
    line_table = nullptr;
  }
  line_maps set;
};

TEST_F(LineMaps, ColumnBitsFollowTheLineWidth) {
  linemap_add(&set, LC_ENTER, 0, "a.c", 1);
  source_location l1 = linemap_line_start(&set, 1, 200);
  EXPECT_EQ(set.maps[set.used - 1].column_bits, 8u);
  source_location l2 = linemap_line_start(&set, 2, 200);
  EXPECT_EQ(l2, l1 + 256);
  EXPECT_EQ(set.used, 1u);
  // A narrow line in a map of 10 or more bits starts a new map.
  linemap_line_start(&set, 3, 1000);
  linemap_line_start(&set, 4, 1000);
  unsigned before = set.used;
  EXPECT_GE(set.maps[set.used - 1].column_bits, 10u);
  // The current map spends at least 10 bits on columns. Carrying on with it would waste numbers on
  // a 60-column line, so a new map with 7 bits is opened.
  linemap_line_start(&set, 5, 60);
  EXPECT_EQ(set.used, before + 1);
  EXPECT_EQ(set.maps[set.used - 1].column_bits, 7u);
}

TEST_F(LineMaps, LookupAndExpansion) {
  // expand_location takes no set and reads this global, so it has to be set first.
  line_table = &set;
  linemap_add(&set, LC_ENTER, 0, "main.c", 10);
  source_location first = linemap_line_start(&set, 10, 60);
  const line_map *map = linemap_lookup(&set, first);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->column_bits, 7u);
  source_location second = linemap_line_start(&set, 11, 60);
  EXPECT_EQ(second, map->start_location + 128);
  // The column applies to the line started last, here 11.
  source_location col = linemap_position_for_column(&set, 5);
  expanded_location x = expand_location(col);
  EXPECT_STREQ(x.file, "main.c");
  EXPECT_EQ(x.line, 11);
  EXPECT_EQ(x.column, 5);

  linemap_add(&set, LC_ENTER, 1, "sys.h", 1);
  source_location inner = linemap_line_start(&set, 3, 60);
  x = expand_location(inner);
  EXPECT_STREQ(x.file, "sys.h");
  EXPECT_EQ(x.line, 3);
  EXPECT_TRUE(x.sysp);
  // The expansion before this one ended in the sys.h map, so the lookup has to go back to an
  // earlier map.
  EXPECT_STREQ(expand_location(second).file, "main.c"); // before the cache

  EXPECT_EQ(expand_location(UNKNOWN_LOCATION).file, nullptr);
  EXPECT_STREQ(expand_location(BUILTINS_LOCATION).file, "<built-in>");
  EXPECT_EQ(expand_location(BUILTINS_LOCATION).line, 0);
}

TEST_F(LineMaps, EnterAndLeave) {
  EXPECT_EQ(linemap_lookup(&set, 5), nullptr);
  const line_map *main_map = linemap_add(&set, LC_ENTER, 0, "", 1);
  EXPECT_STREQ(main_map->to_file, "<stdin>");
  linemap_line_start(&set, 4, 60);
  linemap_add(&set, LC_ENTER, 0, "inc.h", 1);
  EXPECT_EQ(set.depth, 2u);
  testing::internal::CaptureStderr();
  // A wrong name on leaving is reported, but the set still returns to the including file. That is
  // the main file, so its included_from is -1.
  const line_map *back = linemap_add(&set, LC_LEAVE, 0, "other.c", 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "line-map: file \"other.c\" left but not entered\n");
  EXPECT_STREQ(back->to_file, "<stdin>");
  EXPECT_EQ(back->included_from, -1);
  EXPECT_EQ(set.depth, 1u);
  // Leaving the main file with no name only lowers the depth.
  EXPECT_EQ(linemap_add(&set, LC_LEAVE, 0, nullptr, 0), nullptr);
  EXPECT_EQ(set.depth, 0u);
}

TEST_F(LineMaps, FilesStillEntered) {
  linemap_add(&set, LC_ENTER, 0, "a.c", 1);
  linemap_add(&set, LC_ENTER, 0, "b.h", 1);
  testing::internal::CaptureStderr();
  linemap_check_files_exited(&set);
  // Only the included file is reported; the main file a.c may still be open.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "line-map: file \"b.h\" entered but not left\n");
}

TEST(Vectors, HeapGrowth) {
  VEC<int> *v = nullptr;
  std::vector<unsigned> allocs;
  for (int i = 0; i < 20; i++) {
    VEC_safe_push_heap(v, i, "VEC(int,heap)");
    if (allocs.empty() || allocs.back() != v->alloc)
      allocs.push_back(v->alloc);
  }
  // Room starts at 4 and doubles up to 16, then grows by half: 16 + 8 = 24, which is enough for 20
  // elements.
  EXPECT_EQ(allocs, (std::vector<unsigned>{4, 8, 16, 24}));
  EXPECT_EQ(VEC_index(v, 19, "VEC(int,heap)"), 19);
  VEC_free_heap(v);

  EXPECT_EQ(vec_heap_p_reserve(nullptr, 0), nullptr);
  vec_prefix *p = static_cast<vec_prefix *>(vec_heap_p_reserve_exact(nullptr, 3));
  EXPECT_EQ(p->alloc, 3u);
  EXPECT_EQ(p->num, 0u);
  p = static_cast<vec_prefix *>(vec_heap_p_reserve_exact(p, 5));
  // Reserving changes the room but not the count, so the count is set by hand. With 5 in use,
  // asking for exactly 3 more gives 8.
  p->num = 5;
  p = static_cast<vec_prefix *>(vec_heap_p_reserve_exact(p, 3));
  EXPECT_EQ(p->alloc, 8u);
  std::free(p);
}

TEST(Vectors, StackVectorMovesToTheHeap) {
  // Space for the vector header and 4 pointers, aligned so that pointers can be stored in it.
  alignas(void *) char space[offsetof(vec_prefix, vec) + 4 * sizeof(void *)];
  for (bool exact : {false, true}) {
    vec_prefix *v = static_cast<vec_prefix *>(vec_stack_p_reserve_exact_1(4, space));
    for (long i = 0; i < 4; i++)
      v->vec[v->num++] = reinterpret_cast<void *>(i + 1);
    vec_prefix *h = static_cast<vec_prefix *>(exact ? vec_stack_p_reserve_exact(v, 1) : vec_stack_p_reserve(v, 1));
    ASSERT_NE(static_cast<void *>(h), static_cast<void *>(space));
    // Both ways of growing give 5 slots here, the 4 in use plus the 1 asked for, and the old
    // elements are copied over.
    EXPECT_EQ(h->alloc, 5u);
    EXPECT_EQ(h->num, 4u);
    EXPECT_EQ(h->vec[3], reinterpret_cast<void *>(4));
    // No longer registered: further growth is plain heap growth.
    h->vec[h->num++] = nullptr;
    h = static_cast<vec_prefix *>(vec_stack_p_reserve(h, 1));
    // Now on the heap with all 5 slots used, the vector doubles to 10.
    EXPECT_EQ(h->alloc, 10u);
    vec_stack_free(h);
  }
}

TEST(Vectors, DomainErrors) {
  VEC<int> *v = nullptr;
  // A null vector counts as empty, so even index 0 is out of range.
  EXPECT_EXIT(VEC_index(v, 0, "VEC(int,heap)"), testing::ExitedWithCode(4),
              "vector VEC\\(int,heap\\) index domain error, in .* at .*line_map_test.cc:");
  EXPECT_EXIT(vec_heap_p_reserve(nullptr, -1), testing::ExitedWithCode(4), "in calculate_allocation");
}
