// Installing values in variable objects and the walk of an update, over a
// fake process layer in front of the types program: its data are served
// from a copy the test changes between updates, every read of that copy
// is counted by address, and a range of it can be made unreadable.  The
// counts show what an update fetched and what it left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/target/target.h"
#include "kvt/value/value.h"
#include "kvt/varobj.h"
#include "tests/unit/mi/mi_shell.h"

namespace {

struct data_layer {
  target_ops ops{};
  CORE_ADDR base = 0;
  std::vector<kvt_byte> mem;
  std::vector<int> reads; // per byte
  CORE_ADDR hole_from = 0, hole_to = 0;

  static data_layer *&current() {
    static data_layer *d;
    return d;
  }
  static LONGEST xfer(target_ops *ops, enum target_object object, const char *annex,
                      kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset, LONGEST len) {
    data_layer *d = current();
    if (object != TARGET_OBJECT_MEMORY || offset < d->base || offset >= d->base + d->mem.size())
      return ops->beneath->to_xfer_partial(ops->beneath, object, annex, readbuf, writebuf, offset,
                                           len);
    LONGEST n = std::min<LONGEST>(len, d->base + d->mem.size() - offset);
    if (offset < d->hole_to && offset + n > d->hole_from)
      return -1;
    size_t at = offset - d->base;
    if (readbuf != nullptr) {
      memcpy(readbuf, &d->mem[at], n);
      for (LONGEST i = 0; i < n; i++)
        d->reads[at + i]++;
    } else
      memcpy(&d->mem[at], writebuf, n);
    return n;
  }

  static int one(target_ops *) { return 1; }

  // Serves [FROM, TO) from a copy of what the program file holds there.
  void start(CORE_ADDR from, CORE_ADDR to) {
    current() = this;
    base = from;
    mem.assign(to - from, 0);
    reads.assign(to - from, 0);
    target_read_memory(from, mem.data(), static_cast<int>(mem.size()));
    ops.to_shortname = "datafake";
    ops.to_longname = "datafake";
    ops.to_doc = "";
    ops.to_stratum = process_stratum;
    ops.to_xfer_partial = xfer;
    // What fails here fails: the file beneath is not asked instead.
    ops.to_has_all_memory = one;
    ops.to_has_memory = one;
    ops.to_has_stack = return_zero_ops;
    ops.to_has_registers = return_zero_ops;
    ops.to_has_execution = return_zero_ops;
    ops.to_magic = OPS_MAGIC;
    push_target(&ops);
  }
  void stop() {
    if (target_is_pushed(&ops))
      unpush_target(&ops);
    current() = nullptr;
  }
  int reads_of(CORE_ADDR addr, int len) const {
    int n = 0;
    for (int i = 0; i < len; i++)
      n += reads[addr - base + i];
    return n;
  }
  void clear_reads() { std::fill(reads.begin(), reads.end(), 0); }
  template <typename T> void put(CORE_ADDR addr, T v) { memcpy(&mem[addr - base], &v, sizeof v); }
};

class VarobjWalk : public MiShell {
protected:
  data_layer d;
  std::vector<varobj *> roots;

  static void SetUpTestSuite() {
    MiShell::SetUpTestSuite();
    exec(std::string("-file-exec-and-symbols ") + KVT_FIXTURES + "/elf/types-arm4t.elf");
  }
  void SetUp() override {
    MiShell::SetUp();
    CORE_ADDR lo = ~CORE_ADDR{0}, hi = 0;
    for (const char *g : {"g_outer", "g_second", "g_int", "g_grid", "g_list", "g_short"}) {
      CORE_ADDR a = addr(g);
      lo = std::min(lo, a);
      hi = std::max(hi, a + static_cast<CORE_ADDR>(size(g)));
    }
    d.start(lo, hi);
  }
  void TearDown() override {
    for (varobj *v : roots)
      varobj_delete(v, nullptr, 0);
    d.stop();
  }
  static CORE_ADDR addr(const std::string &e) {
    return value_as_address(parse_and_eval(("&" + e).c_str()));
  }
  static int size(const std::string &e) {
    return static_cast<int>(value_as_long(parse_and_eval(("sizeof " + e).c_str())));
  }
  varobj *root(const std::string &name, const std::string &expression) {
    varobj *v = varobj_create(name.c_str(), expression.c_str(), 0, USE_CURRENT_FRAME);
    EXPECT_NE(v, nullptr) << expression;
    if (v != nullptr)
      roots.push_back(v);
    return v;
  }
  static void expand(varobj *v) {
    int from = -1, to = -1;
    varobj_list_children(v, &from, &to);
  }
  static std::string value(varobj *v) {
    char *s = varobj_get_value(v);
    std::string r = s != nullptr ? s : "<none>";
    xfree(s);
    return r;
  }
  // The names an update of V reports, in order, with "!" after one whose
  // value changed and "?" after one out of scope.
  static std::string update(varobj *v, int explicit_p = 0) {
    std::string r;
    for (const varobj_update_result &u : varobj_update(&v, explicit_p)) {
      r += r.empty() ? "" : " ";
      r += varobj_get_objname(u.var);
      r += u.changed ? "!" : "";
      r += u.status == VAROBJ_NOT_IN_SCOPE ? "?" : "";
    }
    return r;
  }
};

TEST_F(VarobjWalk, InitialInstallFetchesOnlyValuesShown) {
  struct {
    const char *expression;
    const char *value;
    int fetched; // bytes of the object read
  } cases[] = {
      {"g_int", "-123456", 4},
      {"g_outer", "{...}", 0},    // an aggregate shows no value
      {"g_grid", "[3]", 0},
      {"g_outer.num", "{...}", 4}, // a union is read all the same
      {"g_outer.next", "", 4},     // a pointer's text starts with its address
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.expression);
    d.clear_reads();
    varobj *v = root("w", c.expression);
    ASSERT_NE(v, nullptr);
    // As the creating command does: the count before the value.
    varobj_get_num_children(v);
    EXPECT_EQ(value(v).substr(0, strlen(c.value)), c.value);
    EXPECT_EQ(d.reads_of(addr(c.expression), size(c.expression)) > 0, c.fetched > 0);
    // The first update of an unchanged object reports nothing.
    EXPECT_EQ(update(v), "");
    varobj_delete(v, nullptr, 0);
    roots.pop_back();
  }
}

TEST_F(VarobjWalk, ReportsParentFirstAndChildrenByIndex) {
  varobj *o = root("o", "g_outer");
  expand(o);
  varobj *in = varobj_get_handle("o.in");
  expand(in);
  EXPECT_EQ(update(o), "");
  d.put<int>(addr("g_outer.id"), 41);
  d.put<short>(addr("g_outer.in.a"), 7);
  d.put<char>(addr("g_outer.in.tag[1]"), 'q');
  // A union is not compared: its members are.
  d.put<int>(addr("g_outer.num"), 5);
  d.put<uint32_t>(addr("g_outer.next"), 0);
  EXPECT_EQ(update(o), "o.id! o.in.a! o.next!");
  // The tag's characters were never listed: nothing to report.
  expand(varobj_get_handle("o.in.tag"));
  d.put<char>(addr("g_outer.in.tag[2]"), 'r');
  d.put<int>(addr("g_outer.id"), 42);
  EXPECT_EQ(update(o), "o.id! o.in.tag.2!");
  EXPECT_EQ(value(varobj_get_handle("o.in.tag.2")), "114 'r'");
}

TEST_F(VarobjWalk, FrozenSubtreesWaitUntilNamed) {
  varobj *g = root("g", "g_grid");
  expand(g);
  varobj *row = varobj_get_handle("g.1");
  expand(varobj_get_handle("g.0"));
  expand(row);
  varobj_set_frozen(row, 1);
  d.clear_reads();
  d.put<int>(addr("g_grid[1][2]"), 9);
  d.put<int>(addr("g_grid[0][4]"), 6);
  EXPECT_EQ(update(g), "g.0.4!");
  EXPECT_EQ(d.reads_of(addr("g_grid[1]"), size("g_grid[1]")), 0);
  EXPECT_EQ(value(varobj_get_handle("g.1.2")), "0");
  // Named, the frozen object and what lies below it are brought up to date.
  EXPECT_EQ(update(row, 1), "g.1.2!");
  EXPECT_EQ(value(varobj_get_handle("g.1.2")), "9");
  // A frozen root is skipped by a walk over all roots.
  varobj_set_frozen(row, 0);
  varobj_set_frozen(g, 1);
  d.put<int>(addr("g_grid[2][0]"), 4);
  EXPECT_EQ(update(g), "");
  EXPECT_EQ(update(g, 1), "");
  // Children listed under the frozen root wait to be read, and count as
  // changed when they are.
  expand(varobj_get_handle("g.2"));
  EXPECT_EQ(update(g, 1), "g.2.0! g.2.1! g.2.2! g.2.3! g.2.4!");
  EXPECT_EQ(value(varobj_get_handle("g.2.0")), "4");
  EXPECT_EQ(update(g, 1), "");
  d.put<int>(addr("g_grid[2][0]"), 5);
  EXPECT_EQ(update(g, 1), "g.2.0!");
}

TEST_F(VarobjWalk, FetchIsDeferredUnderAFrozenParent) {
  varobj *l = root("l", "g_list");
  varobj_set_frozen(l, 1);
  d.clear_reads();
  expand(l);
  // The children were made under the frozen root without reading them.
  EXPECT_EQ(d.reads_of(addr("g_list"), size("g_list")), 0);
  EXPECT_EQ(update(l), "");
  varobj_set_frozen(l, 0);
  d.put<int>(addr("g_list.value"), 8);
  // What was never fetched counts as changed once it is.
  EXPECT_EQ(update(l), "l.value! l.next!");
  EXPECT_EQ(value(varobj_get_handle("l.value")), "8");
  EXPECT_EQ(update(l), "");
}

TEST_F(VarobjWalk, ValueGoesToNoneAndBack) {
  varobj *v = root("v", "g_int");
  CORE_ADDR a = addr("g_int");
  d.hole_from = a;
  d.hole_to = a + 4;
  EXPECT_EQ(update(v), "v!");
  EXPECT_EQ(value(v), "<none>");
  EXPECT_EQ(update(v), "");
  d.hole_from = d.hole_to = 0;
  EXPECT_EQ(update(v), "v!");
  EXPECT_EQ(value(v), "-123456");
  // Created over a hole: no value at first, one when it can be read.
  d.hole_from = addr("g_short");
  d.hole_to = d.hole_from + 2;
  varobj *s = root("s", "g_short");
  EXPECT_EQ(value(s), "<none>");
  d.hole_from = d.hole_to = 0;
  EXPECT_EQ(update(s), "s!");
  EXPECT_EQ(value(s), "-1234");
}

TEST_F(VarobjWalk, AnAssignmentIsReportedEvenWhenItRestoresTheText) {
  varobj *v = root("v", "g_int");
  ASSERT_TRUE(varobj_set_value(v, "333"));
  EXPECT_EQ(value(v), "333");
  ASSERT_TRUE(varobj_set_value(v, "-123456"));
  EXPECT_EQ(update(v), "v!");
  EXPECT_EQ(update(v), "");
  // A change made behind its back and undone before the update is not.
  d.put<int>(addr("g_int"), 1);
  d.put<int>(addr("g_int"), -123456);
  EXPECT_EQ(update(v), "");
}

// An unchanged number keeps its text without being printed again, but
// only while the settings it was printed with hold.
TEST_F(VarobjWalk, HeldTextsFollowThePrintSettings) {
  varobj *v = root("v", "g_int");
  varobj *e = root("e", "g_shade");
  EXPECT_EQ(update(v), "");
  exec("-interpreter-exec console \"set output-radix 16\"");
  EXPECT_EQ(update(v), "v!");
  EXPECT_EQ(value(v), "0xfffe1dc0");
  EXPECT_EQ(update(v), "");
  exec("-interpreter-exec console \"set output-radix 10\"");
  EXPECT_EQ(update(v), "v!");
  EXPECT_EQ(value(v), "-123456");
  d.put<int>(addr("g_shade"), -1);
  EXPECT_EQ(update(e), "e!");
  EXPECT_EQ(value(e), "SHADE_DARK");
  // A character's text goes through the character sets as well.
  varobj *c = root("c", "g_char");
  EXPECT_EQ(value(c), "65 'A'");
  exec("-interpreter-exec console \"set target-charset EBCDIC-US\"");
  EXPECT_EQ(update(c), "c!");
  EXPECT_NE(value(c), "65 'A'");
  exec("-interpreter-exec console \"set target-charset auto\"");
  EXPECT_EQ(update(c), "c!");
  EXPECT_EQ(value(c), "65 'A'");
  EXPECT_EQ(update(c), "");
}

TEST_F(VarobjWalk, NothingBelowARootOutOfScopeIsVisited) {
  exec("-interpreter-exec console \"set $p = &g_outer\"");
  varobj *o = root("o", "*$p");
  expand(o);
  expand(varobj_get_handle("o.in"));
  EXPECT_EQ(update(o), "");
  // The root's expression no longer evaluates.
  exec("-interpreter-exec console \"set $p = $nothing\"");
  d.clear_reads();
  d.put<int>(addr("g_outer.id"), 77);
  EXPECT_EQ(update(o), "o!?");
  EXPECT_EQ(update(o), "");
  EXPECT_EQ(d.reads_of(addr("g_outer"), size("g_outer")), 0);
  exec("-interpreter-exec console \"set $p = &g_outer\"");
  EXPECT_EQ(update(o), "o! o.id!");
}

} // namespace
