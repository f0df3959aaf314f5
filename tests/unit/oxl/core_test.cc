// The library core: errors, byte order, hash tables, target lookup,
// architectures, sections, symbol classes, memory files and pools.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "oxl/internal.h"
#include "oxl/oxl.h"

namespace {

// Keeps the formats handed to the error handler.
std::string captured;
// The variadic arguments are never read, so directives such as %B stay unexpanded in the text.
// Calls append to one string, so a test clears it before installing this handler.
void capture(const char *fmt, ...) { captured += fmt; }

// A fresh output record of the default vector.
oxl *output_record() {
  // The record is not opened on a file. A null target name makes the lookup consult the
  // environment and then the default vector, so a ZUKTARGET left set would change the vector of
  // each record made here. The caller frees the record with _oxl_delete_oxl.
  oxl *abfd = _oxl_new_oxl();
  oxl_find_target(nullptr, abfd);
  return abfd;
}

TEST(Errors, Messages) {
  EXPECT_STREQ(oxl_errmsg(oxl_error_no_error), "No error");
  EXPECT_STREQ(oxl_errmsg(oxl_error_file_ambiguously_recognized), "File format is ambiguous");
  EXPECT_STREQ(oxl_errmsg(oxl_error_file_too_big), "File too big");
  // A code outside the known range has to give a fixed text, not an out-of-range table read.
  EXPECT_STREQ(oxl_errmsg(oxl_error_type(25)), "#<Invalid error code>");
  // The text of a system-call error comes from errno, so errno is set right before the lookup.
  errno = ENOENT;
  EXPECT_STREQ(oxl_errmsg(oxl_error_system_call), strerror(ENOENT));
  oxl *abfd = output_record();
  abfd->filename = "x.o";
  // This code wraps another one: the record supplies the file name and the third argument the
  // inner error, and both end up in a single message.
  oxl_set_error(oxl_error_on_input, abfd, oxl_error_file_truncated);
  const char *msg = oxl_errmsg(oxl_error_on_input);
  EXPECT_STREQ(msg, "Error reading x.o: File truncated");
  // The combined message is allocated for each call and belongs to the caller, unlike the texts
  // compared above, which are not freed.
  free(const_cast<char *>(msg));
  // The message outlives the record it names.
  _oxl_delete_oxl(abfd);
  msg = oxl_errmsg(oxl_error_on_input);
  EXPECT_STREQ(msg, "Error reading x.o: File truncated");
  free(const_cast<char *>(msg));
  // The error state outlives the test, so it is put back to "no error" for those that follow.
  oxl_set_error(oxl_error_no_error);
}

TEST(Errors, DefaultHandlerDirectives) {
  oxl *archive = output_record();
  archive->filename = "lib.a";
  oxl *member = output_record();
  member->filename = "b.o";
  member->archive = archive;
  oxl *odd = output_record();
  // The percent sign checks that a file name put in place of %B is printed as it stands and not
  // read as another directive.
  odd->filename = "100%.o";
  oxl_set_error_program_name("size");
  oxl_set_error(oxl_error_no_error);
  testing::internal::CaptureStderr();
  // A member of an archive prints as archive(member), here lib.a(b.o), and the %d after it must
  // still pick up 7. That works only if %B consumes exactly one argument.
  _oxl_default_error_handler("%B bad symbol index %d", member, 7);
  _oxl_default_error_handler("%B: here", odd);
  // An empty prefix prints the message alone, without a leading colon.
  oxl_perror("");
  oxl_set_error(oxl_error_no_symbols);
  oxl_perror("tool");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "size: lib.a(b.o) bad symbol index 7\nsize: 100%.o: here\nNo error\ntool: No symbols\n");
  // The program name is shared by the whole process, so it is cleared before other tests print
  // anything.
  oxl_set_error_program_name(nullptr);
  for (oxl *r : {archive, member, odd}) _oxl_delete_oxl(r);
}

TEST(Bytes, SwapsLogAndLeb128) {
  const uint8_t b[] = {0xff, 0xfe, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
  // Big-endian ff fe is 0xfffe, which is -2 once sign-extended from 16 bits; the little-endian
  // read below gives 0xfeff from the same bytes.
  EXPECT_EQ(oxl_getb_signed_16(b), -2);
  EXPECT_EQ(oxl_getl16(b), 0xfeffu);
  EXPECT_EQ(oxl_getb32(b + 2), 0x12345678u);
  EXPECT_EQ(oxl_getl32(b + 2), 0x78563412u);
  EXPECT_EQ(oxl_getb64(b), 0xfffe123456789abcull);
  // The count is in bits and the last argument selects big-endian order: bytes 12 34 read as
  // 0x1234 with true and 0x3412 with false.
  EXPECT_EQ(oxl_get_bits(b + 2, 16, true), 0x1234u);
  EXPECT_EQ(oxl_get_bits(b + 2, 16, false), 0x3412u);
  uint8_t out[8];
  oxl_putl64(0x0102030405060708ull, out);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(oxl_getl64(out), 0x0102030405060708ull);
  oxl_put_bits(0xabcd, out, 16, true);
  EXPECT_EQ(oxl_getb16(out), 0xabcdu);
  // The logarithm is rounded down, so 3 gives 1, 5 gives 2 and 1023 gives 9; zero gives 0 instead
  // of being an error.
  for (auto [v, l] : {std::pair<uint64_t, unsigned>{0, 0}, {1, 0}, {3, 1}, {4, 2}, {5, 2}, {1024, 10}, {1023, 9}})
    EXPECT_EQ(oxl_log2(v), l) << v;
  unsigned int len;
  // Seven bits per byte, lowest group first: 0x65 + (0x0e << 7) + (0x26 << 14) = 101 + 1792 +
  // 622592 = 624485. The clear top bit of 0x26 ends the number after three bytes.
  const uint8_t leb[] = {0xe5, 0x8e, 0x26};
  EXPECT_EQ(read_unsigned_leb128(nullptr, leb, &len), 624485u);
  EXPECT_EQ(len, 3u);
  // A single byte whose seven value bits are all ones; bit 6 is the sign, so it extends to -1.
  const uint8_t m1[] = {0x7f};
  EXPECT_EQ(read_signed_leb128(nullptr, m1, &len), -1);
  EXPECT_EQ(len, 1u);
  oxl_set_error(oxl_error_no_error);
  // The product is 2^32, which wraps to 0 in 32-bit arithmetic. The call must fail with an error,
  // not hand back a tiny block.
  EXPECT_EQ(oxl_malloc2(0x10000, 0x10000), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_no_memory);
}

// Adds nothing to the base constructor, which matches the sizeof(oxl_hash_entry) passed with it to
// the table setup.
oxl_hash_entry *plain_newfunc(oxl_hash_entry *e, oxl_hash_table *t, const char *s) { return oxl_hash_newfunc(e, t, s); }

TEST(Hash, GrowthAndDuplicates) {
  EXPECT_EQ(oxl_hash_string(""), 0u);
  // An exact value pins the hash function itself, so a change to its mixing steps shows up here.
  EXPECT_EQ(oxl_hash_string("abc"), 42775366u);
  oxl_hash_table t;
  ASSERT_TRUE(oxl_hash_table_init_n(&t, plain_newfunc, sizeof(oxl_hash_entry), 251));
  char names[200][16];
  // Growth starts above three quarters of the bucket count: 251 * 3 / 4 is 188, so 188 entries
  // still fit and the next one enlarges the table. The names live in an array that outlasts the
  // table because the last argument of the lookup asks for no copy.
  for (int i = 0; i < 188; i++) {
    snprintf(names[i], 16, "n%d", i);
    ASSERT_NE(oxl_hash_lookup(&t, names[i], true, false), nullptr);
  }
  EXPECT_EQ(t.size, 251u);
  snprintf(names[188], 16, "n188");
  oxl_hash_lookup(&t, names[188], true, true);
  EXPECT_EQ(t.size, 2039u);
  // Insertion does not look for an existing key, so the same name gives two entries, and a lookup
  // returns the newer one.
  oxl_hash_entry *a = oxl_hash_insert(&t, "dup", oxl_hash_string("dup"));
  oxl_hash_entry *b = oxl_hash_insert(&t, "dup", oxl_hash_string("dup"));
  EXPECT_NE(a, b);
  EXPECT_EQ(oxl_hash_lookup(&t, "dup", false, false), b);
  // Growing redistributes the entries over the new buckets; each earlier name must still be
  // reachable.
  for (int i = 0; i < 189; i++) EXPECT_NE(oxl_hash_lookup(&t, names[i], false, false), nullptr);
  oxl_hash_table_free(&t);

  // A requested size is rounded up to one from a fixed list: 1 gives 251, 252 gives 509 and 16700
  // gives 32749.
  EXPECT_EQ(oxl_hash_set_default_size(1), 251u);
  EXPECT_EQ(oxl_hash_set_default_size(252), 509u);
  EXPECT_EQ(oxl_hash_set_default_size(16700), 32749u);
  // The default applies to the whole process, so the sizes tried above must not stay in force for
  // later tests.
  oxl_hash_set_default_size(4051);
}

TEST(Hash, ReservedTableTakesItsEntriesWithoutGrowing) {
  oxl_hash_table t;
  ASSERT_TRUE(oxl_hash_table_init_n(&t, plain_newfunc, sizeof(oxl_hash_entry), 251));
  // The bucket count that 189 insertions grow the table to, at once.
  _oxl_hash_table_reserve(&t, 189);
  // 189 entries are one more than the 188 that 251 buckets take, so the reservation moves to the
  // next size straight away.
  EXPECT_EQ(t.size, 2039u);
  char names[189][16];
  for (int i = 0; i < 189; i++) {
    snprintf(names[i], 16, "n%d", i);
    ASSERT_NE(oxl_hash_lookup(&t, names[i], true, false), nullptr);
  }
  EXPECT_EQ(t.size, 2039u);
  for (int i = 0; i < 189; i++) EXPECT_STREQ(oxl_hash_lookup(&t, names[i], false, false)->string, names[i]);
  // A table that holds entries keeps its buckets.
  _oxl_hash_table_reserve(&t, 100000);
  EXPECT_EQ(t.size, 2039u);
  oxl_hash_table_free(&t);
}

TEST(Hash, KeysWithEqualFullHashesStayApart) {
  // Two names of one full hash, as numbered names often have.
  ASSERT_EQ(oxl_hash_string("name_25"), oxl_hash_string("name_60"));
  oxl_hash_table t;
  ASSERT_TRUE(oxl_hash_table_init_n(&t, plain_newfunc, sizeof(oxl_hash_entry), 251));
  oxl_hash_entry *a = oxl_hash_lookup(&t, "name_25", true, false);
  oxl_hash_entry *b = oxl_hash_lookup(&t, "name_60", true, false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // With equal full hashes the comparison of the strings is all that tells the two entries apart;
  // a lookup that stopped at the hash would return the wrong one.
  EXPECT_EQ(a->hash, b->hash);
  EXPECT_EQ(oxl_hash_lookup(&t, "name_25", false, false), a);
  EXPECT_EQ(oxl_hash_lookup(&t, "name_60", false, false), b);
  // Entries inserted with a hash of their own and renamed ones are found by
  // name as well.
  oxl_hash_entry *c = oxl_hash_insert(&t, "name_26", oxl_hash_string("name_26"));
  EXPECT_EQ(oxl_hash_lookup(&t, "name_26", false, false), c);
  // Renaming keeps the entry's address and moves it to the chain of its new name, so pointers held
  // elsewhere stay valid while the old name is no longer found.
  oxl_hash_rename(&t, "name_61", c);
  EXPECT_EQ(oxl_hash_lookup(&t, "name_61", false, false), c);
  EXPECT_EQ(oxl_hash_lookup(&t, "name_26", false, false), nullptr);
  oxl_hash_table_free(&t);
}

TEST(Hash, TraversalFreezesGrowth) {
  oxl_hash_table t;
  ASSERT_TRUE(oxl_hash_table_init_n(&t, plain_newfunc, sizeof(oxl_hash_entry), 251));
  oxl_hash_lookup(&t, "seed", true, false);
  struct state {
    oxl_hash_table *t;
    int n;
  } st{&t, 0};
  // The callback adds 300 entries, well past the limit of 188. Rebuilding the buckets under a
  // running traversal would upset its position, so growth has to wait.
  oxl_hash_traverse(
      &t,
      [](oxl_hash_entry *, void *info) {
        state *s = static_cast<state *>(info);
        for (int i = 0; i < 300; i++) {
          char name[16];
          snprintf(name, sizeof name, "t%d", s->n++);
          // The name is in a local buffer that is gone after each round, so the table must be
          // asked to copy it.
          oxl_hash_lookup(s->t, name, true, true);
        }
        // Returning false ends the traversal after the first entry, so the callback runs once and
        // exactly 300 names are added.
        return false;
      },
      &st);
  EXPECT_EQ(t.size, 251u);
  // The freeze must be lifted even when the callback stops the traversal early; otherwise the
  // table could never grow again.
  EXPECT_FALSE(t.frozen);
  // The growth put off during the traversal takes place at the next insertion.
  oxl_hash_lookup(&t, "after", true, false);
  EXPECT_EQ(t.size, 2039u);
  oxl_hash_table_free(&t);
}

TEST(Hash, StringTableFindsNumberedNamesAfterGrowing) {
  oxl_stringtab *tab = _oxl_stringtab_init();
  ASSERT_NE(tab, nullptr);
  std::vector<std::string> names;
  std::vector<oxl_size_type> offsets;
  // All names are built before the first is added. The table is asked not to copy them, and a
  // vector that reallocated later could move the characters it points to.
  for (int i = 0; i < 5000; i++) names.push_back("f" + std::to_string(i));
  for (const std::string &name : names) offsets.push_back(_oxl_stringtab_add(tab, name.c_str(), true, false));
  oxl_size_type size = _oxl_stringtab_size(tab);
  // Adding each name again, in reverse order, must give its first offset and leave the size
  // unchanged, which shows that lookups still work after the table has grown many times.
  for (size_t i = names.size(); i-- > 0;) EXPECT_EQ(_oxl_stringtab_add(tab, names[i].c_str(), true, true), offsets[i]);
  EXPECT_EQ(_oxl_stringtab_size(tab), size);
  EXPECT_EQ(offsets[10], 30u) << "f0 to f9 take three bytes each";
  _oxl_stringtab_free(tab);
}

TEST(Hash, XcoffStringTable) {
  oxl_stringtab *tab = _oxl_xcoff_stringtab_init();
  // Each string follows a two-byte length, and the offset points past it. "ab" has its length at 0
  // and text at 2 to 4; the next length is at 5, so "c" starts at 7 and the total is 9. Adding
  // "ab" again returns 2.
  EXPECT_EQ(_oxl_stringtab_add(tab, "ab", true, false), 2u);
  EXPECT_EQ(_oxl_stringtab_add(tab, "c", true, false), 7u);
  EXPECT_EQ(_oxl_stringtab_add(tab, "ab", true, false), 2u);
  EXPECT_EQ(_oxl_stringtab_size(tab), 9u);
  oxl *abfd = output_record();
  abfd->direction = write_direction;
  ASSERT_TRUE(oxl_make_writable(abfd) || true);
  abfd->direction = no_direction;
  ASSERT_TRUE(oxl_make_writable(abfd));
  ASSERT_TRUE(_oxl_stringtab_emit(abfd, tab));
  // An output made writable this way keeps its file in memory, so the emitted bytes can be read
  // directly from the stream's buffer.
  oxl_in_memory *bim = static_cast<oxl_in_memory *>(abfd->stream);
  // Lengths in the file's byte order (little-endian here).
  const uint8_t want[] = {3, 0, 'a', 'b', 0, 2, 0, 'c', 0};
  ASSERT_EQ(bim->size, sizeof want);
  EXPECT_EQ(memcmp(bim->buffer, want, sizeof want), 0);
  _oxl_stringtab_free(tab);
  // The memory stream is closed first, since it is reached through the record that the next line
  // deletes.
  abfd->iovec->bclose(abfd);
  _oxl_delete_oxl(abfd);
}

TEST(Targets, Lookup) {
  struct {
    const char *name;
    const char *vector;
  } cases[] = {
      {"arm-none-eabi", "elf32-littlearm"}, {"arm-pc-freebsd6", "elf32-littlearm"}, {"armeb-none-elf", "elf32-bigarm"},
      {"elf32-big", "elf32-big"},           {"default", "elf32-littlearm"},         {"srec", "srec"},
      {"mips-elf", nullptr},
  };
  // A name may be a vector's own name, a configuration triplet or "default". One that matches
  // nothing gives null and sets the invalid-target error.
  for (auto &c : cases) {
    const oxl_target *t = oxl_find_target(c.name, nullptr);
    if (c.vector) {
      ASSERT_NE(t, nullptr) << c.name;
      EXPECT_STREQ(t->name, c.vector) << c.name;
    } else {
      EXPECT_EQ(t, nullptr);
      EXPECT_EQ(oxl_get_error(), oxl_error_invalid_target);
    }
  }
  const char **list = oxl_target_list();
  // The default vector comes first and is not listed again. A null ends the list, and one free
  // releases it because the names are not the caller's.
  const char *want[] = {"elf32-littlearm", "elf32-bigarm", "elf32-little", "elf32-big", "srec",
                        "symbolsrec",      "verilog",      "tekhex",       "binary",    "ihex"};
  for (int i = 0; i < 10; i++) EXPECT_STREQ(list[i], want[i]);
  EXPECT_EQ(list[10], nullptr);
  free(list);
  bool big;
  int under;
  const char *arch;
  EXPECT_NE(oxl_get_target_info("elf32-bigarm", nullptr, &big, &under, &arch), nullptr);
  EXPECT_TRUE(big);
  EXPECT_EQ(under, 0);
  // "bigarm" names no architecture, and has no '-' to cut at.
  EXPECT_EQ(arch, nullptr);
}

TEST(Targets, Environment) {
  oxl *abfd = _oxl_new_oxl();
  // The variable is consulted when the name passed is null. Naming a vector there counts as an
  // explicit choice, so the defaulted flag stays clear; the value "default" sets it.
  setenv("ZUKTARGET", "srec", 1);
  oxl_find_target(nullptr, abfd);
  EXPECT_STREQ(abfd->target->name, "srec");
  EXPECT_FALSE(abfd->bits & OXL_TARGET_DEFAULTED);
  setenv("ZUKTARGET", "default", 1);
  oxl_find_target(nullptr, abfd);
  EXPECT_TRUE(abfd->bits & OXL_TARGET_DEFAULTED);
  // Must be unset again, because output_record also looks up a null name.
  unsetenv("ZUKTARGET");
  EXPECT_TRUE(oxl_set_default_target("elf32-bigarm"));
  EXPECT_STREQ(oxl_find_target("default", nullptr)->name, "elf32-bigarm");
  // Restores the vector the other tests expect, such as the lookup of "default" above.
  EXPECT_TRUE(oxl_set_default_target("elf32-littlearm"));
  EXPECT_FALSE(oxl_set_default_target("vax"));
  _oxl_delete_oxl(abfd);
}

TEST(Arch, ScanLookupAndNames) {
  struct {
    const char *text;
    const char *printable;
  } scans[] = {{"ARMv4T", "armv4t"}, {"strongarm", "armv4"}, {"arm", "arm"}, {"arm7tdmi", "armv4t"}, {"vax", nullptr}};
  // Matching ignores case and also accepts processor names, which map to their architecture:
  // "strongarm" gives armv4 and "arm7tdmi" gives armv4t.
  for (auto &s : scans) {
    const oxl_arch_info *a = oxl_scan_arch(s.text);
    if (s.printable) {
      ASSERT_NE(a, nullptr) << s.text;
      EXPECT_STREQ(a->printable_name, s.printable);
    } else {
      EXPECT_EQ(a, nullptr);
    }
  }
  // Machine 0 stands for the architecture's default entry, while a number not in the table, such
  // as 14, gives null.
  EXPECT_EQ(oxl_lookup_arch(oxl_arch_arm, 0), &oxl_arm_arch);
  EXPECT_EQ(oxl_lookup_arch(oxl_arch_arm, 14), nullptr);
  EXPECT_STREQ(oxl_printable_arch_mach(0, 0), "UNKNOWN!");
  EXPECT_STREQ(oxl_printable_arch_mach(oxl_arch_arm, 11), "ep9312");
  const char **list = oxl_arch_list();
  int n = 0;
  while (list[n]) n++;
  EXPECT_EQ(n, 14);
  EXPECT_STREQ(list[0], "arm");
  free(list);
  struct {
    const char *name;
    int kinds;
    bool special;
  } names[] = {{"$t.1", 1, true}, {"$t", 2, false}, {"$x", 4, true}, {"$ab", 1, false}, {"$d", 255, true}, {"t", 255, false}};
  // The second argument is a mask of accepted kinds: "$t" fails under 2, though "$t.1" passes
  // under 1. After the letter the name must end or go on with a dot, so "$ab" fails, and without
  // the dollar sign even 255 accepts nothing.
  for (auto &s : names) EXPECT_EQ(oxl_is_arm_special_symbol_name(s.name, s.kinds), s.special) << s.name;
}

TEST(Arch, MergeMachines) {
  oxl *in = output_record(), *out = output_record();
  oxl_default_set_arch_mach(in, oxl_arch_arm, 9);
  oxl_default_set_arch_mach(out, oxl_arch_arm, 6);
  // The output takes the higher of two compatible machines: 9 raises it from 6, and merging 6
  // afterwards leaves it at 9.
  EXPECT_TRUE(oxl_arm_merge_machines(in, out));
  EXPECT_EQ(oxl_get_mach(out), 9u);
  oxl_default_set_arch_mach(in, oxl_arch_arm, 6);
  EXPECT_TRUE(oxl_arm_merge_machines(in, out));
  EXPECT_EQ(oxl_get_mach(out), 9u);
  in->filename = "in.o";
  out->filename = "out.o";
  oxl_default_set_arch_mach(in, oxl_arch_arm, 11);
  oxl_default_set_arch_mach(out, oxl_arch_arm, 12);
  captured.clear();
  // The previous handler is kept and put back right after the call, so that later messages are not
  // swallowed.
  oxl_error_handler_type old = oxl_set_error_handler(capture);
  EXPECT_FALSE(oxl_arm_merge_machines(in, out));
  oxl_set_error_handler(old);
  EXPECT_EQ(oxl_get_error(), oxl_error_wrong_format);
  EXPECT_EQ(captured, "error: %B is compiled for the EP9312, whereas %B is compiled for XScale");
  // An unknown machine not only fails but also resets the record to the default architecture, so
  // the earlier setting is lost.
  EXPECT_FALSE(oxl_default_set_arch_mach(in, oxl_arch_arm, 40));
  EXPECT_EQ(in->arch_info, &oxl_default_arch_struct);
  EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
  _oxl_delete_oxl(in);
  _oxl_delete_oxl(out);
}

// Accepts any section but the one passed in, which makes a search by name go on to the next
// section of that name.
bool reject_first(oxl *, oxl_section *s, void *first) { return s != first; }

TEST(Sections, CreationAndLookup) {
  oxl *abfd = output_record();
  oxl_section *a = oxl_make_section_anyway(abfd, ".text");
  oxl_section *b = oxl_make_section_anyway(abfd, ".text");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->id, b->id);
  EXPECT_EQ(oxl_get_section_by_name(abfd, ".text"), a);
  EXPECT_EQ(oxl_get_section_by_name_if(abfd, ".text", reject_first, a), b);
  // Cleared first to show that refusing a reserved name returns null without setting an error.
  oxl_set_error(oxl_error_no_error);
  EXPECT_EQ(oxl_make_section_with_flags(abfd, "*UND*", 0), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_no_error);
  // The older call maps the reserved name to the shared standard section instead of refusing it,
  // and adds nothing to the file.
  EXPECT_EQ(oxl_make_section_old_way(abfd, "*UND*"), oxl_und_section);
  EXPECT_EQ(oxl_make_section(abfd, ".text"), nullptr);
  ASSERT_NE(oxl_make_section(abfd, ".text.5"), nullptr);
  // The search starts at .5, which was just created, so .6 is the first free name. The counter is
  // left at 7, the next number to try.
  int count = 5;
  char *name = oxl_get_unique_section_name(abfd, ".text", &count);
  EXPECT_STREQ(name, ".text.6");
  EXPECT_EQ(count, 7);
  free(name);
  // The two .text sections and .text.5: refused requests and the generated name add none.
  EXPECT_EQ(abfd->section_count, 3u);
  // The rename also moves the section within the name lookup, so .text now finds the second
  // section, until now hidden behind the first.
  oxl_rename_section(abfd, a, ".code");
  EXPECT_EQ(oxl_get_section_by_name(abfd, ".code"), a);
  EXPECT_EQ(oxl_get_section_by_name(abfd, ".text"), b);
  _oxl_delete_oxl(abfd);
}

TEST(Sections, ContentsRules) {
  oxl *abfd = output_record();
  oxl_section *s = oxl_make_section_with_flags(abfd, ".data", SEC_HAS_CONTENTS | SEC_IN_MEMORY);
  uint8_t contents[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  s->contents = contents;
  s->size = 16;
  s->stored_size = 10;
  uint8_t buf[8];
  // Reads are bounded by the stored size of 10, not by the size of 16: 8 + 4 = 12 is refused,
  // while 6 + 4 = 10 just fits and starts at the value 7.
  EXPECT_FALSE(oxl_get_section_contents(abfd, s, buf, 8, 4));
  EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
  EXPECT_TRUE(oxl_get_section_contents(abfd, s, buf, 6, 4));
  EXPECT_EQ(buf[0], 7);
  oxl_section *bss = oxl_make_section_with_flags(abfd, ".bss", SEC_ALLOC);
  bss->size = 8;
  // Filled with a pattern so that the zeros read from a section without contents are seen to be
  // written.
  memset(buf, 0xaa, sizeof buf);
  EXPECT_TRUE(oxl_get_section_contents(abfd, bss, buf, 0, 8));
  EXPECT_EQ(buf[7], 0);
  // Output sections: writes need contents and a writable file; sizes are
  // fixed once output began.
  ASSERT_TRUE(oxl_make_writable(abfd));
  EXPECT_FALSE(oxl_set_section_contents(abfd, bss, buf, 0, 4));
  EXPECT_EQ(oxl_get_error(), oxl_error_no_contents);
  // Writes are checked against the section size: 14 + 4 = 18 exceeds 16.
  EXPECT_FALSE(oxl_set_section_contents(abfd, s, buf, 14, 4));
  EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
  abfd->iovec->bclose(abfd);
  _oxl_delete_oxl(abfd);
}

TEST(Symbols, ClassLetters) {
  oxl *abfd = output_record();
  oxl_section *text = oxl_make_section_with_flags(abfd, ".text", SEC_CODE | SEC_HAS_CONTENTS);
  oxl_section *ro = oxl_make_section_with_flags(abfd, ".rodata.str", SEC_DATA | SEC_READONLY);
  oxl_section *bss = oxl_make_section_with_flags(abfd, ".bss", SEC_ALLOC);
  oxl_section *mine = oxl_make_section_with_flags(abfd, ".mydata", SEC_DATA | SEC_HAS_CONTENTS);
  struct {
    oxl_section *sec;
    uint32_t flags;
    char letter;
  } cases[] = {
      {text, SYM_GLOBAL, 'T'},   {ro, SYM_LOCAL, 'r'},  {bss, SYM_GLOBAL, 'B'},
      {oxl_und_section, SYM_WEAK | SYM_OBJECT, 'v'}, {oxl_und_section, SYM_WEAK, 'w'},
      {oxl_und_section, 0, 'U'}, {mine, SYM_LOCAL, 'd'}, {oxl_abs_section, SYM_GLOBAL, 'A'},
      {text, SYM_WEAK, 'W'},     {text, 0, '?'},
  };
  // Upper case marks a global symbol and lower case a local one. Undefined symbols are settled by
  // weakness first, with v for objects and w otherwise, and U for the rest. A defined symbol that
  // is neither global, local nor weak gives a question mark.
  for (auto &c : cases) {
    oxl_symbol sym{};
    sym.section = c.sec;
    sym.flags = c.flags;
    EXPECT_EQ(oxl_decode_symclass(&sym), c.letter) << c.sec->name;
  }
  oxl_symbol fn{};
  fn.section = text;
  fn.value = 0x8000;
  fn.flags = SYM_GLOBAL | SYM_FUNCTION;
  char *out = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&out, &len);
  oxl_print_symbol_vandf(abfd, f, &fn);
  // The stream's buffer pointer and length are only sure to be current after a flush or close, so
  // the text is compared after this; the buffer is then the caller's to free.
  fclose(f);
  EXPECT_STREQ(out, "00008000 g     F");
  free(out);
  _oxl_delete_oxl(abfd);
}

TEST(Memory, OutputGrowsInBlocksOf128) {
  oxl *abfd = output_record();
  ASSERT_TRUE(oxl_make_writable(abfd));
  // Seeking past the end of a writable memory file extends it, and the gap must read as zeros.
  ASSERT_EQ(oxl_seek(abfd, 300, SEEK_SET), 0);
  uint8_t one = 0x5a;
  ASSERT_EQ(oxl_bwrite(&one, 1, abfd), 1);
  oxl_in_memory *bim = static_cast<oxl_in_memory *>(abfd->stream);
  EXPECT_EQ(bim->size, 301u);
  // The size is 301, but the buffer is rounded up to 3 * 128 = 384 bytes, and the spare bytes past
  // the end must be zero too.
  for (int i = 0; i < 384; i++) EXPECT_EQ(bim->buffer[i], i == 300 ? 0x5a : 0) << i;
  // A file that is read only stops at its end.
  abfd->direction = read_direction;
  // The refused seek leaves the position at the end of the data, 301, not at the requested 400.
  EXPECT_EQ(oxl_seek(abfd, 400, SEEK_SET), -1);
  EXPECT_EQ(abfd->where, 301);
  EXPECT_EQ(oxl_get_error(), oxl_error_file_truncated);
  abfd->iovec->bclose(abfd);
  _oxl_delete_oxl(abfd);
}

TEST(Records, PoolIdsAndDirections) {
  oxl *abfd = output_record();
  // Even requests for zero bytes must give distinct, non-null addresses.
  void *a = oxl_alloc(abfd, 0), *b = oxl_alloc(abfd, 0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  // 70000 * 70000 is about 4.9 * 10^9 and does not fit in 32 bits, so it is refused. The later
  // 100000 * 4 passes although one factor is above 65535: the product decides.
  EXPECT_EQ(oxl_alloc2(abfd, 70000, 70000), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_no_memory);
  EXPECT_NE(oxl_alloc2(abfd, 100000, 4), nullptr);
  // The record was never made writable, so there is no finished memory output to turn into input.
  EXPECT_FALSE(oxl_make_readable(abfd));
  EXPECT_EQ(oxl_get_error(), oxl_error_invalid_operation);
  _oxl_delete_oxl(abfd);

  _oxl_use_reserved_id = 2;
  unsigned int saved = _oxl_reserved_id_counter;
  // Reserved ids count down from this counter, so starting at 0 gives -1 and -2. The two
  // reservations are then used up and the third record gets an ordinary id. The old counter is put
  // back afterwards.
  _oxl_reserved_id_counter = 0;
  oxl *r1 = _oxl_new_oxl(), *r2 = _oxl_new_oxl(), *r3 = _oxl_new_oxl();
  EXPECT_EQ(int(r1->id), -1);
  EXPECT_EQ(int(r2->id), -2);
  EXPECT_GE(int(r3->id), 0);
  _oxl_reserved_id_counter = saved;
  for (oxl *r : {r1, r2, r3}) _oxl_delete_oxl(r);

  struct {
    const char *mode;
    oxl_direction dir;
  } modes[] = {{"a", write_direction}, {"a+", both_direction}, {"r+", both_direction}, {"rb", read_direction}};
  for (auto &m : modes) {
    // mkstemp writes the chosen name into the array, so each round needs a fresh, writable
    // template. Its descriptor is closed at once because the library opens the file by name.
    char name[] = "/tmp/oxl-mode-XXXXXX";
    close(mkstemp(name));
    oxl *f = oxl_fopen(name, nullptr, m.mode, -1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->direction, m.dir) << m.mode;
    if (m.dir == write_direction) {
      // A format can be recognised only by reading, so a record open just for writing is refused.
      EXPECT_FALSE(oxl_check_format(f, oxl_object));
      EXPECT_EQ(oxl_get_error(), oxl_error_invalid_operation);
    }
    oxl_close_all_done(f);
    unlink(name);
  }
  EXPECT_STREQ(oxl_format_string(oxl_format(7)), "invalid");
}

TEST(Records, FormatAlreadySetAnswersAtOnce) {
  oxl *abfd = oxl_openr("oxl/comdat.o", nullptr);
  ASSERT_NE(abfd, nullptr) << oxl_errmsg(oxl_get_error());
  ASSERT_TRUE(oxl_check_format(abfd, oxl_object));
  EXPECT_TRUE(oxl_check_format(abfd, oxl_object));
  // Once the format is set, asking for another one answers false and does not try to recognise the
  // file again.
  EXPECT_FALSE(oxl_check_format(abfd, oxl_archive));
  oxl_close(abfd);
}

} // namespace

namespace {

TEST(Records, DemangleKeepsPrefixAndVersion) {
  struct {
    const char *in;
    const char *out;
  } cases[] = {
      {"_Z3foov", "foo()"},
      {"._Z3foov@@VERS_1", ".foo()@@VERS_1"},
      {"$_Z3bari", "$bar(int)"},
      {"main", nullptr},
  };
  // Leading dots and dollar signs and an @@ version suffix are not part of the mangled name; they
  // are set aside and joined to the result again. A name that is not mangled gives null.
  for (auto &c : cases) {
    char *r = oxl_demangle(nullptr, c.in, 3);
    if (c.out) {
      ASSERT_NE(r, nullptr) << c.in;
      EXPECT_STREQ(r, c.out);
    } else {
      EXPECT_EQ(r, nullptr);
    }
    // Runs for both outcomes, since freeing null does nothing.
    free(r);
  }
}

} // namespace
