// Ordering of strings by their tails, shared by the string-table builder and
// section merging: strings are compared from their last bytes backwards, the
// first differing byte (unsigned) decides, and a string that ends another
// sorts before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct oxl_tail_item {
  const uint8_t *end; // one past the string's last byte
  size_t len;         // bytes of the string (zero bytes inside are allowed)
  size_t index;       // the caller's, kept with the string
  // Scratch of the sort: up to eight bytes read backwards from the current
  // depth, and how many of them belong to the string.
  uint64_t chunk;
  unsigned int chunk_len;
};

// Sorts ITEMS by their strings read backwards; equal strings keep their
// order.  False, with the items in some order, when memory runs out.
bool _oxl_tail_sort(std::vector<oxl_tail_item> &items);
