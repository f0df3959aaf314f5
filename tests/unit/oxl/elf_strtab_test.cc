// The ELF string-table builder: indexes and references, tail sharing and
// the offsets it gives, the bytes written, and misuse reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "oxl/elf-strtab.h"
#include "oxl/internal.h"

namespace {

// Counts the library's assertion reports while alive.
int reports;
// The message and its arguments are dropped: the tests compare only how many reports came.
void count_report(const char *, ...) { reports++; }

// Puts the previous handler back at the end of the scope, also when an ASSERT leaves the test
// early. The tests declare it after the builder, so it is destroyed first and reports made while
// the table is freed would not be counted.
struct report_scope {
  report_scope() : old_(oxl_set_error_handler(count_report)) { reports = 0; }
  ~report_scope() { oxl_set_error_handler(old_); }
  oxl_error_handler_type old_;
};

// Owns the table, so it is freed however the test ends. A copy would free it twice.
struct builder {
  builder() : tab(_oxl_elf_strtab_init()) {}
  ~builder() { _oxl_elf_strtab_free(tab); }
  elf_strtab_hash *tab;
};

// The bytes the builder writes to a fresh in-memory file.
std::string emitted(elf_strtab_hash *tab, bool *ok = nullptr) {
  oxl *abfd = _oxl_new_oxl();
  oxl_find_target(nullptr, abfd);
  EXPECT_TRUE(oxl_make_writable(abfd));
  bool result = _oxl_elf_strtab_emit(abfd, tab);
  if (ok) *ok = result;
  auto *bim = static_cast<oxl_in_memory *>(abfd->stream);
  // Built with an explicit length, since a string table is full of zero bytes that would end a
  // plain C string. The copy is taken before the stream is closed.
  std::string bytes(reinterpret_cast<const char *>(bim->buffer), bim->size);
  abfd->iovec->bclose(abfd);
  _oxl_delete_oxl(abfd);
  return bytes;
}

TEST(ElfStrtab, EmptyBuilderIsOneZeroByte) {
  builder b;
  ASSERT_NE(b.tab, nullptr);
  report_scope rs;
  EXPECT_EQ(_oxl_elf_strtab_size(b.tab), 1u);
  // The empty string is index 0 and never counted; 0 and the bad index
  // are ignored by the reference calls.
  EXPECT_EQ(_oxl_elf_strtab_add(b.tab, "", true), 0u);
  _oxl_elf_strtab_addref(b.tab, 0);
  _oxl_elf_strtab_delref(b.tab, elf_strtab_bad_index);
  EXPECT_EQ(_oxl_elf_strtab_size(b.tab), 1u);
  _oxl_elf_strtab_finalize(b.tab);
  EXPECT_EQ(_oxl_elf_strtab_size(b.tab), 1u);
  EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, 0), 0u);
  // Starts false, so the check below passes only if emitted() stored a true result.
  bool ok = false;
  EXPECT_EQ(emitted(b.tab, &ok), std::string(1, '\0'));
  EXPECT_TRUE(ok);
  EXPECT_EQ(reports, 0);
}

// strings[i] belongs with offsets[i]. The bytes are written as std::string literals with the s
// suffix, which keep their embedded zeros: the one for "abcd" has 6 characters, the leading zero
// and the terminator included.
struct layout_case {
  const char *what;
  std::vector<const char *> strings; // added in this order, once each
  std::vector<size_t> offsets;       // of each string
  std::string bytes;                 // the whole table
};

TEST(ElfStrtab, TailsShareTheBytesOfLongerStrings) {
  using namespace std::string_literals;
  // An offset is where the string's own first byte lies, even inside a longer string. In "mixed",
  // "x" takes bytes 1 and 2, "abc" 3 to 6 and "zc" 7 to 9; "bc" starts one byte into "abc", at 4.
  const layout_case cases[] = {
      {"tails of tails", {"abcd", "bcd", "d"}, {1, 2, 4}, "\0abcd\0"s},
      {"shortest first", {"d", "bcd", "abcd"}, {4, 2, 1}, "\0abcd\0"s},
      {"a tail", {"ab", "b"}, {1, 2}, "\0ab\0"s},
      {"tail added first", {"b", "ab"}, {2, 1}, "\0ab\0"s},
      {"no common end", {"ab", "ba"}, {1, 4}, "\0ab\0ba\0"s},
      // Kept strings are laid out in index order; "bc" ends "abc".
      {"mixed", {"x", "abc", "bc", "zc"}, {1, 3, 4, 7}, "\0x\0abc\0zc\0"s},
      // Two kept strings end in "c"; the tail goes to the one next to it
      // in the backwards order.
      {"two candidates", {"c", "bc", "ac"}, {5, 1, 4}, "\0bc\0ac\0"s},
      // Bytes compare unsigned: "\xe9a" sorts after "ba", so "a" ends "ba".
      {"unsigned order", {"\xe9" "a", "a", "ba"}, {1, 5, 4}, "\0\xe9" "a\0ba\0"s},
  };
  for (const layout_case &c : cases) {
    SCOPED_TRACE(c.what);
    builder b;
    report_scope rs;
    std::vector<size_t> indexes;
    for (const char *s : c.strings) indexes.push_back(_oxl_elf_strtab_add(b.tab, s, false));
    for (size_t i = 0; i < indexes.size(); i++) EXPECT_EQ(indexes[i], i + 1);
    // The size has two meanings: before finalising it is the number of indexes, index 0 included,
    // and afterwards the bytes of the table. For "abcd", "bcd", "d" that is 4 and then 6.
    EXPECT_EQ(_oxl_elf_strtab_size(b.tab), c.strings.size() + 1);
    _oxl_elf_strtab_finalize(b.tab);
    EXPECT_EQ(_oxl_elf_strtab_size(b.tab), c.bytes.size());
    // Asking for an offset uses up one reference, and emitting reports an entry that still has
    // one. So each string, added once, has its offset read once, and this comes before emitted().
    for (size_t i = 0; i < indexes.size(); i++) EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, indexes[i]), c.offsets[i]) << i;
    EXPECT_EQ(emitted(b.tab), c.bytes);
    EXPECT_EQ(reports, 0);
  }
}

TEST(ElfStrtab, ReferencesCountAndDropStrings) {
  builder b;
  report_scope rs;
  size_t foo = _oxl_elf_strtab_add(b.tab, "foo", false);
  // Adding a string again returns its old index and takes another reference, so "foo" allows two
  // offset calls below.
  EXPECT_EQ(_oxl_elf_strtab_add(b.tab, "foo", false), foo);
  size_t abc = _oxl_elf_strtab_add(b.tab, "abc", false);
  size_t bc = _oxl_elf_strtab_add(b.tab, "bc", false);
  size_t gone = _oxl_elf_strtab_add(b.tab, "gone", false);
  _oxl_elf_strtab_addref(b.tab, gone);
  EXPECT_EQ(_oxl_elf_strtab_size(b.tab), 5u);
  // "abc" is dropped, so "bc" can no longer share its bytes; "gone" loses
  // both its references.
  _oxl_elf_strtab_delref(b.tab, abc);
  _oxl_elf_strtab_delref(b.tab, gone);
  _oxl_elf_strtab_delref(b.tab, gone);
  EXPECT_EQ(reports, 0);
  _oxl_elf_strtab_finalize(b.tab);
  // One leading zero, 4 bytes for "foo" and 3 for "bc", which therefore starts at 5.
  EXPECT_EQ(_oxl_elf_strtab_size(b.tab), 8u);
  EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, foo), 1u);
  EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, foo), 1u);
  EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, bc), 5u);
  EXPECT_EQ(emitted(b.tab), std::string("\0foo\0bc\0", 8));
  EXPECT_EQ(reports, 0);
}

TEST(ElfStrtab, ClearedReferencesLeaveOnlyTheLeadingZero) {
  builder b;
  report_scope rs;
  size_t a = _oxl_elf_strtab_add(b.tab, "alpha", false);
  _oxl_elf_strtab_add(b.tab, "beta", false);
  // Clearing takes away the counts but not the entries: the index a stays valid, and one addref
  // brings "alpha" back. "beta" gets no new reference and takes no bytes, leaving 1 + 6 = 7.
  _oxl_elf_strtab_clear_all_refs(b.tab);
  // A string kept after all is counted again.
  _oxl_elf_strtab_addref(b.tab, a);
  _oxl_elf_strtab_finalize(b.tab);
  EXPECT_EQ(_oxl_elf_strtab_size(b.tab), 7u);
  EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, a), 1u);
  EXPECT_EQ(emitted(b.tab), std::string("\0alpha\0", 7));
  EXPECT_EQ(reports, 0);
}

TEST(ElfStrtab, CopiedStringsOutliveTheirBuffer) {
  builder b;
  char name[] = "main";
  size_t copied = _oxl_elf_strtab_add(b.tab, name, true);
  // Changing the buffer must not change the stored string: "main" is still found at its old index,
  // while the buffer, now "pain", makes a new entry.
  name[0] = 'p';
  EXPECT_EQ(_oxl_elf_strtab_add(b.tab, "main", false), copied);
  EXPECT_NE(_oxl_elf_strtab_add(b.tab, name, true), copied);
  _oxl_elf_strtab_finalize(b.tab);
  EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, copied), 1u);
  EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, copied), 1u);
  EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, copied + 1), 6u);
  EXPECT_EQ(emitted(b.tab), std::string("\0main\0pain\0", 11));
}

TEST(ElfStrtab, ManyStringsGrowTheEntryArray) {
  builder b;
  report_scope rs;
  const size_t count = 1000;
  std::vector<std::string> names;
  for (size_t i = 0; i < count; i++) {
    char buf[16];
    snprintf(buf, sizeof buf, "s%04zu", i);
    names.push_back(buf);
    // buf is overwritten on each turn, so the builder must copy it.
    EXPECT_EQ(_oxl_elf_strtab_add(b.tab, buf, true), i + 1);
  }
  EXPECT_EQ(_oxl_elf_strtab_size(b.tab), count + 1);
  _oxl_elf_strtab_finalize(b.tab);
  // Equal lengths, so nothing is a tail: 6 bytes each in index order.
  EXPECT_EQ(_oxl_elf_strtab_size(b.tab), 1 + 6 * count);
  for (size_t i = 0; i < count; i++) EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, i + 1), 1 + 6 * i);
  std::string bytes = emitted(b.tab);
  ASSERT_EQ(bytes.size(), 1 + 6 * count);
  EXPECT_EQ(bytes.substr(1 + 6 * 777, 6), std::string("s0777\0", 6));
  EXPECT_EQ(reports, 0);
}

TEST(ElfStrtab, StringsAddedAgainFindTheirEntriesAfterGrowth) {
  builder b;
  const size_t count = 5000;
  std::vector<std::string> names;
  // 10007 is prime and larger than count, so the products leave 5000 different remainders in a
  // scattered order: name_0, name_7919, name_5831 and so on.
  for (size_t i = 0; i < count; i++) names.push_back("name_" + std::to_string(i * 7919 % 10007));
  for (size_t i = 0; i < count; i++) ASSERT_EQ(_oxl_elf_strtab_add(b.tab, names[i].c_str(), true), i + 1);
  for (size_t i = count; i-- > 0;) ASSERT_EQ(_oxl_elf_strtab_add(b.tab, names[i].c_str(), false), i + 1);
  EXPECT_EQ(_oxl_elf_strtab_size(b.tab), count + 1);
}

// The count of reports is cumulative, so the steps depend on their order: each check expects the
// earlier reports plus its own.
TEST(ElfStrtab, MisusesAreReportedAndSurvived) {
  builder b;
  report_scope rs;
  size_t x = _oxl_elf_strtab_add(b.tab, "x", false);
  size_t y = _oxl_elf_strtab_add(b.tab, "y", false);
  _oxl_elf_strtab_delref(b.tab, y);
  // Before finalising.
  _oxl_elf_strtab_delref(b.tab, y);
  EXPECT_EQ(reports, 1) << "dropping a reference of an entry with none";
  // The table has indexes 0 to 2, so 3 is the first one past its end.
  _oxl_elf_strtab_addref(b.tab, 3);
  _oxl_elf_strtab_delref(b.tab, 99);
  EXPECT_EQ(reports, 3) << "indexes beyond the table";
  EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, x), elf_strtab_bad_index);
  EXPECT_EQ(reports, 4) << "an offset before finalising";

  _oxl_elf_strtab_finalize(b.tab);
  EXPECT_EQ(_oxl_elf_strtab_size(b.tab), 3u);
  bool ok = false;
  // x's offset has not been given out yet, so its reference is still there. That is reported, yet
  // the bytes are written and the result is true.
  EXPECT_EQ(emitted(b.tab, &ok), std::string("\0x\0", 3));
  EXPECT_TRUE(ok);
  EXPECT_EQ(reports, 5) << "emitting an entry that still has a reference";
  EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, x), 1u);
  // The call above used the last reference; the offset is still returned along with the report.
  EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, x), 1u);
  EXPECT_EQ(reports, 6) << "an offset whose references are used up";
  EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, y), elf_strtab_bad_index);
  EXPECT_EQ(reports, 7) << "an offset of a string dropped before finalising";
  EXPECT_EQ(_oxl_elf_strtab_offset(b.tab, 3), elf_strtab_bad_index);
  EXPECT_EQ(reports, 8) << "an offset beyond the table";
  _oxl_elf_strtab_addref(b.tab, x);
  _oxl_elf_strtab_delref(b.tab, x);
  EXPECT_EQ(reports, 10) << "references changed after finalising";
  // A second finalising keeps the layout given out.
  _oxl_elf_strtab_finalize(b.tab);
  EXPECT_EQ(_oxl_elf_strtab_size(b.tab), 3u);
  EXPECT_EQ(_oxl_elf_strtab_add(b.tab, "x", false), x);
  EXPECT_EQ(reports, 11) << "adding after finalising";
}

} // namespace
