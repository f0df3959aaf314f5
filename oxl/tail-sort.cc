// Strings sorted by their tails, eight bytes at a time: every level packs the
// next eight bytes from the end of each string into one word, sorts the piece
// on that word, and goes one level deeper only for runs whose words are equal
// and whose strings go on.  Each string's bytes are fetched once per level
// instead of once per comparison.
#include "oxl/tail-sort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

void load_chunk(oxl_tail_item &it, size_t depth) {
  uint64_t chunk = 0;
  unsigned int n = 0;
  if (depth < it.len) {
    size_t left = it.len - depth;
    n = left < 8 ? unsigned(left) : 8;
    const uint8_t *p = it.end - depth;
    if (n == 8) {
      // The last byte read backwards is the top one: the eight bytes as a
      // little-endian word.
      uint64_t w;
      memcpy(&w, p - 8, 8);
      if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
      chunk = w;
    } else {
      for (unsigned int k = 0; k < n; k++) chunk |= uint64_t(*--p) << (56 - 8 * k);
    }
  }
  it.chunk = chunk;
  it.chunk_len = n;
}

// Equal words with fewer bytes mean a string that ended: it sorts first.
struct chunk_less {
  bool operator()(const oxl_tail_item &a, const oxl_tail_item &b) const {
    if (a.chunk != b.chunk) return a.chunk < b.chunk;
    if (a.chunk_len != b.chunk_len) return a.chunk_len < b.chunk_len;
    return a.index < b.index;
  }
};

} // namespace

bool _oxl_tail_sort(std::vector<oxl_tail_item> &items) {
  struct piece {
    size_t begin, count, depth;
  };
  try {
    // Pieces wait on a list of their own, so long strings cannot deepen the
    // call stack.
    std::vector<piece> todo;
    if (items.size() > 1) todo.push_back({0, items.size(), 0});
    while (!todo.empty()) {
      piece p = todo.back();
      todo.pop_back();
      oxl_tail_item *a = items.data() + p.begin;
      for (size_t i = 0; i < p.count; i++) load_chunk(a[i], p.depth);
      std::sort(a, a + p.count, chunk_less());
      for (size_t i = 0; i < p.count;) {
        size_t j = i + 1;
        while (j < p.count && a[j].chunk == a[i].chunk && a[j].chunk_len == a[i].chunk_len) j++;
        // Only full words can belong to strings that go on.
        if (j - i > 1 && a[i].chunk_len == 8) todo.push_back({p.begin + i, j - i, p.depth + 8});
        i = j;
      }
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}
