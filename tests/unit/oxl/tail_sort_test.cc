// Ordering of strings by their tails: the order both the ELF string-table
// builder and section merging rely on to find strings that end others.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "oxl/tail-sort.h"

namespace {

// The strings' indices in sorted order.
std::vector<size_t> tail_order(const std::vector<std::string> &strings) {
  std::vector<oxl_tail_item> items(strings.size());
  for (size_t i = 0; i < strings.size(); i++) {
    items[i].len = strings[i].size();
    items[i].end = reinterpret_cast<const uint8_t *>(strings[i].data()) + strings[i].size();
    items[i].index = i;
  }
  EXPECT_TRUE(_oxl_tail_sort(items));
  std::vector<size_t> order;
  for (const oxl_tail_item &it : items) order.push_back(it.index);
  return order;
}

// Straight from the rule: compare from the last bytes back, unsigned; a
// string that ends the other sorts first.
bool backwards_less(const std::string &a, const std::string &b) {
  return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend(),
                                      [](char x, char y) { return uint8_t(x) < uint8_t(y); });
}

TEST(TailSort, OrdersByTheLastBytesFirst) {
  using namespace std::string_literals;
  struct {
    std::vector<std::string> in;
    std::vector<size_t> want;
  } cases[] = {
      {{"abcd", "bcd", "d"}, {2, 1, 0}},
      {{"d", "abcd", "bcd"}, {0, 2, 1}},
      {{"ab", "ba", "b"}, {1, 2, 0}},          // "ba" ends in 'a'
      {{"x\xff", "x\x01"}, {1, 0}},            // bytes compare unsigned
      {{"same", "other", "same"}, {0, 2, 1}},  // equal strings keep their order
      // Tails that agree past one word of eight bytes, and a string that is
      // exactly one word long against its longer extension.
      {{"0123456789_tail", "9123456789_tail", "23456789", "123456789_tail"}, {2, 3, 0, 1}},
      {{"a_12345678", "12345678", "_12345678"}, {1, 2, 0}},
      // Zero bytes inside (wide characters): a string that ended sorts
      // before one that goes on with a zero.
      {{"\0A"s, "A"s, "\0\0A"s}, {1, 0, 2}},
      {{"\0"s, ""s, "\0\0\0\0\0\0\0\0\0"s}, {1, 0, 2}},
  };
  for (const auto &c : cases) EXPECT_EQ(tail_order(c.in), c.want) << c.in[0];
  EXPECT_TRUE(tail_order({}).empty());
}

TEST(TailSort, AgreesWithTheRuleOnManyStrings) {
  // Few distinct bytes and lengths across several words, so that long
  // shared tails, zero bytes and duplicates all occur.
  std::mt19937 rng(7);
  std::vector<std::string> strings;
  for (int i = 0; i < 3000; i++) {
    std::string s(rng() % 26, 'a');
    for (char &ch : s) ch = "\0ab\xf0"[rng() % 4];
    strings.push_back(s);
  }
  std::vector<size_t> want(strings.size());
  for (size_t i = 0; i < want.size(); i++) want[i] = i;
  std::stable_sort(want.begin(), want.end(),
                   [&](size_t a, size_t b) { return backwards_less(strings[a], strings[b]); });
  EXPECT_EQ(tail_order(strings), want);
}

} // namespace
