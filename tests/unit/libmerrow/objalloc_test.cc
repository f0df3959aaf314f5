#include "libmerrow/objalloc.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// The data area of a normal chunk, behind its two-pointer header.
constexpr size_t kData = OBJALLOC_CHUNK_SIZE - 2 * sizeof(void *);

TEST(Objalloc, ChunksFillAndOverflow) {
  objalloc *pool = objalloc_create();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->current_space, kData);
  char *first = static_cast<char *>(objalloc_alloc(pool, 1));
  void *chunk = pool->chunks;
  for (size_t i = 1; i < kData / OBJALLOC_ALIGN; ++i) {
    char *p = static_cast<char *>(objalloc_alloc(pool, 1));
    ASSERT_EQ(p, first + i * OBJALLOC_ALIGN);
  }
  EXPECT_EQ(pool->current_space, 0u);
  EXPECT_EQ(pool->chunks, chunk);
  objalloc_alloc(pool, 1); // opens a second chunk
  EXPECT_NE(pool->chunks, chunk);
  EXPECT_EQ(pool->current_space, kData - OBJALLOC_ALIGN);
  objalloc_free(pool);
}

TEST(Objalloc, ZeroSizeAndAlignment) {
  objalloc *pool = objalloc_create();
  void *a = objalloc_alloc(pool, 0);
  void *b = objalloc_alloc(pool, 0);
  EXPECT_NE(a, b);
  for (size_t n : {1, 3, 7, 9, 600, 5000}) {
    void *p = objalloc_alloc(pool, n);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % OBJALLOC_ALIGN, 0u) << n;
    std::memset(p, 0xAB, n);
  }
  EXPECT_EQ(_objalloc_alloc(pool, SIZE_MAX - 3), nullptr);
  objalloc_free(pool);
}

TEST(Objalloc, BigRequestsGetTheirOwnChunk) {
  objalloc *pool = objalloc_create();
  objalloc_alloc(pool, kData - 104);
  ASSERT_EQ(pool->current_space, 104u);
  char *cur = pool->current_ptr;
  void *big = objalloc_alloc(pool, 509); // rounded to 512: a chunk of its own
  EXPECT_NE(big, cur);
  EXPECT_EQ(pool->current_ptr, cur);
  EXPECT_EQ(pool->current_space, 104u);
  objalloc_alloc(pool, 500); // a new normal chunk; the 104 bytes are abandoned
  EXPECT_EQ(pool->current_space, kData - 504);
  objalloc_free(pool);

  pool = objalloc_create();
  objalloc_alloc(pool, 509);
  objalloc_alloc(pool, 500);
  EXPECT_EQ(pool->current_space, kData - 512 - 504); // both from the first chunk
  objalloc_free(pool);
}

TEST(Objalloc, CuttingBack) {
  objalloc *pool = objalloc_create();
  void *first = objalloc_alloc(pool, 16);
  for (int i = 0; i < 1000; ++i)
    objalloc_alloc(pool, i % 3 == 0 ? 700 : 40);
  objalloc_free_block(pool, first);
  EXPECT_EQ(pool->current_ptr, first);
  EXPECT_EQ(pool->current_space, kData);
  EXPECT_EQ(objalloc_alloc(pool, 16), first);

  // Back to a big object: allocation resumes where it stood before it.
  objalloc_alloc(pool, 100);
  char *cur = pool->current_ptr;
  size_t space = pool->current_space;
  void *big = objalloc_alloc(pool, 2000);
  for (int i = 0; i < 300; ++i)
    objalloc_alloc(pool, 90);
  objalloc_free_block(pool, big);
  EXPECT_EQ(pool->current_ptr, cur);
  EXPECT_EQ(pool->current_space, space);
  objalloc_free(pool);
}

TEST(Objalloc, RandomCutsKeepEarlierObjects) {
  // Fill every object with a pattern of its own; after cutting back to any
  // object, all earlier ones must still hold theirs (ASan reports frees of
  // live memory and leaks of dropped chunks).
  std::mt19937 rng(5);
  objalloc *pool = objalloc_create();
  struct obj {
    unsigned char *p;
    size_t n;
    unsigned char fill;
  };
  std::vector<obj> objs;
  for (int round = 0; round < 300; ++round) {
    int adds = 1 + rng() % 60;
    for (int i = 0; i < adds; ++i) {
      size_t n = rng() % 4 == 0 ? 400 + rng() % 3000 : rng() % 200;
      auto *p = static_cast<unsigned char *>(objalloc_alloc(pool, n));
      ASSERT_NE(p, nullptr);
      unsigned char fill = static_cast<unsigned char>(rng());
      std::memset(p, fill, n);
      objs.push_back({p, n, fill});
    }
    size_t cut = rng() % objs.size();
    objalloc_free_block(pool, objs[cut].p);
    objs.resize(cut);
    for (const obj &o : objs)
      for (size_t i = 0; i < o.n; ++i)
        ASSERT_EQ(o.p[i], o.fill);
  }
  objalloc_free(pool);
}

TEST(ObjallocDeathTest, ForeignBlockAborts) {
  objalloc *pool = objalloc_create();
  int local = 0;
  EXPECT_DEATH(objalloc_free_block(pool, &local), "");
  objalloc_free(pool);
}

} // namespace
