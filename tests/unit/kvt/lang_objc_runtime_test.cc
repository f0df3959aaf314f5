// The run-time records a message send is resolved through, laid out in
// the test memory: a class's method lists, its superclasses, and the
// damage a program's memory may hold (a superclass chain that loops, a
// table of lists without its end, a method count past any real list,
// records that cannot be read).
#include <gtest/gtest.h>

#include <vector>

#include "kvt/lang/objc-lang.h"
#include "tests/unit/kvt/value_test_shell.h"

namespace value_test {
namespace {

class ObjcRuntime : public ValueTest {
protected:
  static void word(CORE_ADDR addr, uint32_t w) {
    put_bytes(addr, {static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                     static_cast<unsigned char>(w >> 16), static_cast<unsigned char>(w >> 24)});
  }
  // A class at CLS with superclass SUPER and a table at TABLE of LISTS.
  static void klass(CORE_ADDR cls, CORE_ADDR super, CORE_ADDR table,
                    const std::vector<CORE_ADDR> &lists) {
    for (CORE_ADDR a = cls; a < cls + 32; a += 4)
      word(a, 0);
    word(cls + 4, static_cast<uint32_t>(super));
    word(cls + 28, static_cast<uint32_t>(table));
    CORE_ADDR a = table;
    for (CORE_ADDR l : lists) {
      word(a, static_cast<uint32_t>(l));
      a += 4;
    }
    word(a, 0);
  }
  // A method list at LIST of (selector, implementation) pairs, claiming
  // COUNT methods (the pairs' number when negative).
  static void methods(CORE_ADDR list, const std::vector<std::pair<uint32_t, uint32_t>> &m,
                      long count = -1) {
    word(list, 0);
    word(list + 4, static_cast<uint32_t>(count < 0 ? static_cast<long>(m.size()) : count));
    CORE_ADDR a = list + 8;
    for (auto [sel, imp] : m) {
      word(a, sel);
      word(a + 4, 0);
      word(a + 8, imp);
      a += 12;
    }
  }
};

TEST_F(ObjcRuntime, MethodsFromTheClassAndItsSuperclasses) {
  // Bar (0x1000) : Foo (0x2000); Foo has two lists, the second a category's.
  methods(0x1100, {{0x51, 0x9000}});
  klass(0x1000, 0x2000, 0x1200, {0x1100});
  methods(0x2100, {{0x51, 0x8000}, {0x52, 0x8100}});
  methods(0x2300, {{0x53, 0x8200}});
  klass(0x2000, 0, 0x2200, {0x2100, 0x2300});
  const struct {
    CORE_ADDR cls, sel, imp;
  } cases[] = {
      {0x1000, 0x51, 0x9000}, // the class's own method first
      {0x1000, 0x52, 0x8100}, // inherited
      {0x1000, 0x53, 0x8200}, // inherited, from the second list
      {0x2000, 0x51, 0x8000},
      {0x1000, 0x54, 0},      // nowhere
      {0, 0x51, 0},           // no class
  };
  for (const auto &c : cases)
    EXPECT_EQ(find_implementation_from_class(le(), c.cls, c.sel), c.imp)
        << std::hex << c.cls << " " << c.sel;
}

TEST_F(ObjcRuntime, DamagedRecordsEndTheSearch) {
  // A superclass chain that comes back to its start: the walk stops.
  methods(0x1100, {{0x51, 0x9000}});
  klass(0x1000, 0x2000, 0x1200, {0x1100});
  klass(0x2000, 0x1000, 0x2200, {});
  EXPECT_EQ(find_implementation_from_class(le(), 0x1000, 0x51), 0x9000u);
  EXPECT_EQ(find_implementation_from_class(le(), 0x2000, 0x77), 0u);

  // A table of 1100 lists with no end before the last, which alone has
  // the method: only the first 1024 are read.
  methods(0x3100, {});
  methods(0x3200, {{0x61, 0x7000}});
  std::vector<CORE_ADDR> lists(1100, 0x3100);
  lists.back() = 0x3200;
  klass(0x3000, 0, 0x4000, lists);
  EXPECT_EQ(find_implementation_from_class(le(), 0x3000, 0x61), 0u);
  lists.resize(1024);
  lists.back() = 0x3200;
  klass(0x3000, 0, 0x4000, lists);
  EXPECT_EQ(find_implementation_from_class(le(), 0x3000, 0x61), 0x7000u);

  // A count past 65535 is damage, even with the method in the first slot;
  // 65535 itself is read as far as the method.
  methods(0x5100, {{0x71, 0x6000}}, 65536);
  klass(0x5000, 0, 0x5200, {0x5100});
  EXPECT_EQ(find_implementation_from_class(le(), 0x5000, 0x71), 0u);
  methods(0x5100, {{0x71, 0x6000}}, 65535);
  EXPECT_EQ(find_implementation_from_class(le(), 0x5000, 0x71), 0x6000u);

  // Records that cannot be read: the memory error.
  klass(0x6000, 0, 0x6100, {0xdead0000});
  EXPECT_NE(error_of([] { find_implementation_from_class(le(), 0x6000, 0x71); }), "");
  EXPECT_NE(error_of([] { find_implementation_from_class(le(), 0xbad000, 0x71); }), "");
}

} // namespace
} // namespace value_test
