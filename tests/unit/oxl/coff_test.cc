// The generic COFF layer, driven through the test-only COFF back end:
// recognition, string tables and names, normalisation, the symbol
// operations, nearest-line lookup, printing and a write/read round trip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "oxl/coff.h"
#include "oxl/internal.h"
#include "tests/unit/oxl/coff_testvec.h"

namespace {

// What the library's own error handler prints while the scope lives.
class stderr_scope {
public:
  // The old handler is kept in old_ before the capture starts. googletest allows one stderr
  // capture at a time, so two of these scopes cannot be alive together.
  stderr_scope() : old_(oxl_set_error_handler(_oxl_default_error_handler)) { testing::internal::CaptureStderr(); }
  // Calling text() here ends the capture even when the test never asked for the output. Without it
  // the capture would stay open and the next scope would fail.
  ~stderr_scope() {
    text();
    oxl_set_error_handler(old_);
  }
  // googletest hands out a capture once and then stops capturing, so the first call stores the
  // text and later calls return the stored copy. Anything printed after the first call is not part
  // of the result.
  const std::string &text() {
    if (!taken_) out_ = testing::internal::GetCapturedStderr();
    taken_ = true;
    return out_;
  }

private:
  // The handler that was active before the scope; the destructor puts it back.
  oxl_error_handler_type old_;
  // True once the capture has been collected into out_, which makes text() repeatable.
  bool taken_ = false;
  std::string out_;
};

// The bytes count up from seed and wrap at 256: bytes_of(8, 0x80) is 0x80 to 0x87, and
// bytes_of(0x300, 0) runs through 0 to 255 three times. Calling it again with the same arguments
// gives the expected contents for a comparison.
std::vector<uint8_t> bytes_of(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = uint8_t(seed + i);
  return v;
}

coff_image two_sections() {
  coff_image img;
  coff_image_section text;
  text.name = ".text";
  text.vaddr = 0x1000;
  text.data = bytes_of(0x40, 1);
  coff_image_section data;
  data.name = ".data";
  data.vaddr = 0x2000;
  data.data = bytes_of(8, 0x80);
  data.flags = STYP_DATA;
  img.sections = {text, data};
  return img;
}

// Reading the symbols also makes the library build its normalised table, and some tests call this
// for that effect alone. A failure and an empty table both come back as an empty vector, so
// callers assert the size they expect.
std::vector<oxl_symbol *> symbols_of(oxl *abfd) {
  long bound = oxl_get_symtab_upper_bound(abfd);
  if (bound <= 0) return {};
  // The bound is in bytes and has room for a closing null pointer, so the vector is one slot
  // longer than the symbol list. The null is checked and then cut off by the resize.
  std::vector<oxl_symbol *> syms(size_t(bound) / sizeof(oxl_symbol *));
  long n = oxl_canonicalize_symtab(abfd, syms.data());
  if (n < 0) return {};
  EXPECT_EQ(syms[size_t(n)], nullptr);
  syms.resize(size_t(n));
  return syms;
}

// Returns the first symbol with this exact name, or null when there is none. The names must not be
// null, since they go straight to strcmp.
oxl_symbol *find_symbol(const std::vector<oxl_symbol *> &syms, const char *name) {
  for (oxl_symbol *s : syms)
    if (strcmp(s->name, name) == 0) return s;
  return nullptr;
}

// Prints into a memory stream and returns the text. buf and len are reliable after the fclose, so
// the string is built after it, and the buffer then belongs to this function, which frees it.
std::string print(oxl *abfd, oxl_symbol *sym, int how) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  coff_print_symbol(abfd, f, sym, how);
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

// ------------------------------------------------------------ recognition

TEST(Coff, RecognitionSetsFlagsSectionsAndStart) {
  // The F_RELFLG, F_LNNO and F_LSYMS bits say that something was stripped, so a header of 0 yields
  // HAS_RELOCS, HAS_LINENO and HAS_LOCALS, and setting the three bits removes them. HAS_SYMBOLS
  // follows the symbol count instead of a header bit, and F_EXEC gives both EXECUTABLE and
  // DEMAND_PAGED.
  struct flag_case {
    uint16_t header;
    bool syms;
    uint32_t want;
  } cases[] = {
      {0, false, HAS_RELOCS | HAS_LINENO | HAS_LOCALS},
      {0, true, HAS_RELOCS | HAS_LINENO | HAS_LOCALS | HAS_SYMBOLS},
      {F_RELFLG | F_LNNO | F_LSYMS, false, 0},
      {F_RELFLG | F_EXEC | F_LNNO | F_LSYMS, true, EXECUTABLE | DEMAND_PAGED | HAS_SYMBOLS},
  };
  // The comparison is limited to the flags that recognition derives here, so other bits in
  // abfd->flags do not disturb it.
  const uint32_t mask = HAS_RELOCS | EXECUTABLE | HAS_LINENO | HAS_SYMBOLS | HAS_LOCALS | DEMAND_PAGED;
  for (const flag_case &c : cases) {
    SCOPED_TRACE(c.header);
    coff_image img = two_sections();
    img.flags = c.header;
    if (c.syms) img.sym("x", 0, 1, 0, C_EXT, 0);
    oxl *abfd = coff_test_open_object(img.build());
    ASSERT_NE(abfd, nullptr);
    EXPECT_EQ(abfd->flags & mask, c.want);
    // These images have no optional header, so there is no entry point to take and the start
    // address stays 0.
    EXPECT_EQ(abfd->start_address, 0u);
    oxl_close(abfd);
  }

  // The second half uses an image with an optional header, which is where the entry address 0x1234
  // comes from.
  coff_image img = two_sections();
  img.opthdr = true;
  img.entry = 0x1234;
  oxl *abfd = coff_test_open_object(img.build());
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(abfd->start_address, 0x1234u);
  ASSERT_EQ(abfd->section_count, 2u);
  oxl_section *text = abfd->sections, *data = text->next;
  EXPECT_STREQ(text->name, ".text");
  EXPECT_EQ(text->vma, 0x1000u);
  EXPECT_EQ(text->size, 0x40u);
  EXPECT_EQ(text->flags & (SEC_CODE | SEC_HAS_CONTENTS), SEC_CODE | SEC_HAS_CONTENTS);
  EXPECT_STREQ(data->name, ".data");
  EXPECT_TRUE(data->flags & SEC_DATA);
  // COFF section numbers start at 1, so 2 is .data. A number past the last section, here 3, maps
  // to the undefined section, and -2, the number of debugging symbols, maps to the absolute one.
  EXPECT_EQ(coff_section_from_oxl_index(abfd, 2), data);
  EXPECT_EQ(coff_section_target_index(data), 2);
  EXPECT_EQ(coff_section_from_oxl_index(abfd, 3), oxl_und_section);
  EXPECT_EQ(coff_section_from_oxl_index(abfd, -2), oxl_abs_section);
  std::vector<uint8_t> got(8);
  ASSERT_TRUE(oxl_get_section_contents(abfd, data, got.data(), 0, 8));
  EXPECT_EQ(got, bytes_of(8, 0x80));
  EXPECT_EQ(oxl_get_arch(abfd), oxl_arch_arm);
  // The header size is the file header, the optional header and one section header for each of the
  // two sections.
  EXPECT_EQ(coff_sizeof_headers(abfd, nullptr), int(TEST_FILHSZ + TEST_AOUTSZ + 2 * TEST_SCNHSZ));
  oxl_close(abfd);
}

// Recognition is tried on files that fail at different stages. Whatever the stage, the file object
// must come back as it was, because other formats may be tried on it next.
TEST(Coff, RefusedFileKeepsItsState) {
  struct refuse_case {
    const char *what;
    std::vector<uint8_t> bytes;
    oxl_error_type error;
  };
  coff_image wrong_magic = two_sections();
  wrong_magic.magic = 0x1234;
  coff_image big_opthdr = two_sections();
  big_opthdr.opthdr = true;
  big_opthdr.opthdr_size = TEST_AOUTSZ + 2;
  std::vector<uint8_t> short_sections = two_sections().build();
  // The cut leaves the file header, one whole section header and 3 bytes of the second, so the
  // failure comes after one section could already have been read.
  short_sections.resize(TEST_FILHSZ + TEST_SCNHSZ + 3);
  coff_image long_name = two_sections();
  // "/4" asks for the name at string table offset 4. With no symbol table there is no string table
  // to look in, and the error is the missing symbols rather than a bad format.
  long_name.sections[0].name = "/4";
  long_name.no_symtab = true;
  refuse_case cases[] = {
      {"wrong magic", wrong_magic.build(), oxl_error_wrong_format},
      {"optional header too big", big_opthdr.build(), oxl_error_wrong_format},
      {"shorter than a file header", std::vector<uint8_t>(10, 0), oxl_error_wrong_format},
      {"section headers cut", short_sections, oxl_error_file_truncated},
      {"long name without string table", long_name.build(), oxl_error_no_symbols},
  };
  for (const refuse_case &c : cases) {
    SCOPED_TRACE(c.what);
    oxl *abfd = coff_test_open(c.bytes);
    ASSERT_NE(abfd, nullptr);
    // Recognisable values are planted before the attempt: a refused file must still show HAS_DEBUG
    // and 0x77, and must have no format data and no sections left over.
    abfd->flags |= HAS_DEBUG;
    abfd->start_address = 0x77;
    oxl_set_error(oxl_error_no_error);
    EXPECT_EQ(coff_object_p(abfd), nullptr);
    EXPECT_EQ(oxl_get_error(), c.error) << oxl_errmsg(oxl_get_error());
    EXPECT_EQ(abfd->flags, HAS_DEBUG);
    EXPECT_EQ(abfd->start_address, 0x77u);
    EXPECT_EQ(abfd->format_data, nullptr);
    EXPECT_EQ(abfd->sections, nullptr);
    EXPECT_EQ(abfd->section_count, 0u);
    oxl_close(abfd);
  }
}

TEST(Coff, SectionNamesInlineAndInTheStringTable) {
  // A section name field holds up to eight characters, so "abcdefgh" fills it without a
  // terminator. A slash and a decimal number refer to the string table. A number past the table
  // ("/999") or something that is no number ("/x1") leaves the raw text as the name.
  coff_image img;
  const char *raw[] = {".text", "abcdefgh", "/4", "/123", "/999", "/x1"};
  for (const char *n : raw) {
    coff_image_section s;
    s.name = n;
    img.sections.push_back(s);
  }
  // The table begins with its 4-byte size field, so the first string is at 4. It takes 19
  // characters and a terminator and ends at 24; the filler is 98 characters and a terminator, and
  // 24 + 99 = 123.
  EXPECT_EQ(img.add_string("a.long.section.name"), 4u);
  // Filler so that the next text starts at offset 123.
  img.add_string(std::string(123 - 4 - 20 - 1, 'f'));
  EXPECT_EQ(img.add_string(".at.offset.123"), 123u);
  // The string table lies directly behind the symbol table, so the image gets one symbol.
  img.sym("x", 0, 1, 0, C_EXT, 0);
  oxl *abfd = coff_test_open_object(img.build());
  ASSERT_NE(abfd, nullptr);
  const char *want[] = {".text", "abcdefgh", "a.long.section.name", ".at.offset.123", "/999", "/x1"};
  oxl_section *s = abfd->sections;
  for (const char *w : want) {
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, w);
    s = s->next;
  }
  // Recognition does not keep the string table.
  EXPECT_EQ(coff_data(abfd)->strings, nullptr);
  oxl_close(abfd);
}

// ------------------------------------------------------------ string table and names

TEST(Coff, StringTableSizes) {
  // Each case changes the image through edit and states the expected result. len counts the size
  // field too: "long_symbol_name" is 16 characters and a terminator, which gives 4 + 17. A size of
  // 4, or no size field at all, is a valid empty table.
  struct strtab_case {
    const char *what;
    void (*edit)(coff_image &);
    bool ok;
    size_t len;
    oxl_error_type error;
    const char *message;
  } cases[] = {
      {"normal", [](coff_image &i) { i.add_string("long_symbol_name"); }, true, 4 + 17, oxl_error_no_error, nullptr},
      {"size field 4", [](coff_image &i) { i.strtab_size = 4; }, true, 4, oxl_error_no_error, nullptr},
      {"file ends after the symbols", [](coff_image &i) { i.no_strtab = true; }, true, 4, oxl_error_no_error,
       nullptr},
      {"size below 4", [](coff_image &i) { i.strtab_size = 2; }, false, 0, oxl_error_bad_value,
       "test.o: bad string table size 2"},
      {"size past the file", [](coff_image &i) { i.strtab_size = 0x7fffffff; }, false, 0, oxl_error_file_truncated,
       nullptr},
      {"no symbol table", [](coff_image &i) { i.no_symtab = true; }, false, 0, oxl_error_no_symbols, nullptr},
  };
  for (const strtab_case &c : cases) {
    SCOPED_TRACE(c.what);
    // The scope starts before the file is opened, so the message about the bad size lands in err.
    // Its text is taken once the table has been read.
    stderr_scope err;
    coff_image img = two_sections();
    img.sym("x", 0, 1, 0, C_EXT, 0);
    c.edit(img);
    oxl *abfd = coff_test_open_object(img.build());
    ASSERT_NE(abfd, nullptr);
    // Clearing the error first makes the code checked below come from the string table read and
    // not from an earlier call.
    oxl_set_error(oxl_error_no_error);
    const char *strings = _oxl_coff_read_string_table(abfd);
    EXPECT_EQ(strings != nullptr, c.ok);
    if (c.ok) {
      EXPECT_EQ(coff_data(abfd)->strings_len, c.len);
      // The byte just past the table is zero, so a last string without its own terminator still
      // ends inside the buffer.
      EXPECT_EQ(strings[c.len], 0);
      // Read once.
      EXPECT_EQ(_oxl_coff_read_string_table(abfd), strings);
    } else {
      EXPECT_EQ(oxl_get_error(), c.error) << oxl_errmsg(oxl_get_error());
    }
    if (c.message) {
      EXPECT_NE(err.text().find(c.message), std::string::npos) << err.text();
    }
    oxl_close(abfd);
  }
}

// The six symbols cover a name that fills the field, one in the string table at offset 4, an empty
// one, and three bad or zero offsets. An offset inside the size field (2), past the table (1000)
// or of 0 yields an empty name, and the table is still built.
TEST(Coff, SymbolNames) {
  coff_image img = two_sections();
  img.sym("abcdefgh", 0, 1, 0, C_EXT, 0);
  img.sym("a_longer_name", 0, 1, 0, C_EXT, 0);
  img.sym("", 0, 1, 0, C_EXT, 0);
  img.sym_at_offset(2, 0, 1, C_EXT);
  img.sym_at_offset(1000, 0, 1, C_EXT);
  img.sym_at_offset(0, 0, 1, C_EXT);
  oxl *abfd = coff_test_open_object(img.build());
  ASSERT_NE(abfd, nullptr);
  stderr_scope err;
  coff_entry *table = coff_get_normalized_symtab(abfd);
  ASSERT_NE(table, nullptr);
  const char *want[] = {"abcdefgh", "a_longer_name", "", "", "", ""};
  // None of these symbols has auxiliary entries, so entry i is also symbol i.
  for (int i = 0; i < 6; i++) EXPECT_STREQ(table[i].syment.n_ptr, want[i]) << i;
  // An offset on the size field is an inconsistency, reported once.
  EXPECT_NE(err.text().find("assertion fail"), std::string::npos) << err.text();
  // The normalised table is built once; a second call returns the same pointer. The raw external
  // symbols it was built from are dropped by then.
  EXPECT_EQ(coff_get_normalized_symtab(abfd), table);
  EXPECT_EQ(coff_data(abfd)->external_syms, nullptr);

  // The raw form: eight characters with no terminator.
  coff_internal_syment raw{};
  memcpy(raw.n_name, "abcdefgh", 8);
  // A nonzero n_zeroes marks a name stored in the entry itself; zero means that n_offset is to be
  // used, as in the second lookup below.
  raw.n_zeroes = 1;
  char buf[SYMNMLEN + 1];
  // The buffer has one byte more than a name field. Filling it with 'z' shows that the lookup
  // writes the terminator itself and does not rely on a zeroed buffer.
  memset(buf, 'z', sizeof buf);
  EXPECT_STREQ(_oxl_coff_internal_syment_name(abfd, &raw, buf), "abcdefgh");
  coff_internal_syment off{};
  off.n_offset = 4;
  EXPECT_STREQ(_oxl_coff_internal_syment_name(abfd, &off, buf), "a_longer_name");
  oxl_close(abfd);
}

// ------------------------------------------------------------ normalisation

coff_image fix_image() {
  // The number behind each line is its entry index. Auxiliary entries take an index as well, so
  // the 7 symbols fill entries 0 to 13. Tag and end references in this image, and the expectations
  // of three tests, use these indexes, so inserting an entry means renumbering both.
  coff_image img = two_sections();
  img.sym(".file", 0, N_DEBUG, 0, C_FILE, 1); // 0
  img.aux_file("a.c");                        // 1
  img.sym("fn", 0x1000, 1, TEST_T_FCN, C_EXT, 1); // 2
  // The arguments are tag index, size, line number pointer and end index: this function refers to
  // the tag at entry 6 and ends at entry 7.
  img.aux_fcn(6, 0x20, 0, 7);                 // 3
  img.sym(".text", 0x1000, 1, 0, C_STAT, 1);  // 4
  img.aux_scn(0x40, 1, 2);                    // 5
  img.sym("tag", 0, N_DEBUG, 0, C_STRTAG, 1); // 6
  img.aux_lnsz(0, 0, 8, 8);                   // 7
  img.sym("big", 0x1010, 1, TEST_T_FCN, C_EXT, 1); // 8
  // The indexes 99 and 1000 lie past the 14 entries and show what happens to references that lead
  // nowhere.
  img.aux_fcn(99, 0, 0, 1000);                // 9
  img.sym("blk", 0x1004, 1, 0, C_BLOCK, 1);   // 10
  // The arguments are tag index, line, size and end index. The end index 2 points backwards, to
  // "fn".
  img.aux_lnsz(0, 5, 0, 2);                   // 11
  img.sym(".data", 0x2000, 2, 0, C_STAT, 1);  // 12
  // The later arguments are the checksum, the associated section and the comdat selection, in the
  // order in which the printing test shows them.
  img.aux_scn(8, 0, 0, 0xabc, 2, 1);          // 13
  return img;
}

// The fix bits tell which form a reference has: with the bit set the pointer p counts, without it
// the number l does. References are converted for functions, tags and blocks. A tag index of 0
// means no tag and stays a number, while file and section entries are not touched.
TEST(Coff, NormalisationTurnsIndexesIntoPointers) {
  oxl *abfd = coff_test_open_object(fix_image().build());
  ASSERT_NE(abfd, nullptr);
  coff_entry *t = coff_get_normalized_symtab(abfd);
  ASSERT_NE(t, nullptr);
  struct fix_case {
    int entry;
    unsigned int fix;
    coff_entry *tag, *end;
  } cases[] = {
      {1, 0, nullptr, nullptr},                            // file: left alone
      {3, COFF_FIX_TAG | COFF_FIX_END, &t[6], &t[7]},      // function
      {5, 0, nullptr, nullptr},                            // section symbol
      {7, COFF_FIX_END, nullptr, &t[8]},                   // tag class, tag index 0
      {9, 0, nullptr, nullptr},                            // indexes past the table
      {11, COFF_FIX_END, nullptr, &t[2]},                  // block
  };
  for (const fix_case &c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_FALSE(t[c.entry].is_sym);
    EXPECT_EQ(t[c.entry].fix, c.fix);
    if (c.tag) {
      EXPECT_EQ(t[c.entry].auxent.x_sym.x_tagndx.p, c.tag);
    }
    if (c.end) {
      EXPECT_EQ(t[c.entry].auxent.x_sym.x_fcn.x_endndx.p, c.end);
    }
  }
  // References past the table keep their numbers and carry no fix bit, so later code does not
  // follow them as pointers.
  EXPECT_EQ(t[9].auxent.x_sym.x_tagndx.l, 99);
  EXPECT_EQ(t[9].auxent.x_sym.x_fcn.x_endndx.l, 1000);
  // A file symbol is stored under the name ".file"; normalisation replaces that with the file name
  // from its auxiliary entry.
  EXPECT_STREQ(t[0].syment.n_ptr, "a.c");
  EXPECT_TRUE(t[0].is_sym && t[2].is_sym && t[12].is_sym);
  oxl_close(abfd);
}

// The symbol claims 3 auxiliary entries but one follows, so it would reach to entry 3 of a table
// with 2 entries. The whole table is refused, and asking for the symbol bound then fails too
// because it needs that table.
TEST(Coff, AuxiliaryEntriesPastTheTableAreRefused) {
  coff_image img = two_sections();
  img.sym("fn", 0, 1, TEST_T_FCN, C_EXT, 3);
  img.aux_fcn(0, 0, 0, 0);
  oxl *abfd = coff_test_open_object(img.build());
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(coff_get_normalized_symtab(abfd), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
  EXPECT_EQ(oxl_get_symtab_upper_bound(abfd), -1);
  oxl_close(abfd);

  // A symbol count beyond the file is refused before anything is made.
  coff_image big = two_sections();
  big.sym("x", 0, 1, 0, C_EXT, 0);
  // nsyms overrides the count in the header while the file still holds one symbol. The error
  // differs from the case above because the count is checked against the file size before entries
  // are looked at.
  big.nsyms = 0x10000000;
  abfd = coff_test_open_object(big.build());
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(coff_get_normalized_symtab(abfd), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_file_truncated);
  oxl_close(abfd);
}

// ------------------------------------------------------------ symbol operations

TEST(Coff, SymentAndAuxentGiveIndexes) {
  // The getters return copies in file form: pointers made by normalisation become indexes again,
  // and values are addresses rather than section offsets.
  oxl *abfd = coff_test_open_object(fix_image().build());
  ASSERT_NE(abfd, nullptr);
  std::vector<oxl_symbol *> syms = symbols_of(abfd);
  ASSERT_EQ(syms.size(), 7u);
  oxl_symbol *fn = find_symbol(syms, "fn");
  ASSERT_NE(fn, nullptr);
  // The file stores 0x1000, which is also where .text starts, so the symbol's offset in its
  // section is 0. The raw value read below is still 0x1000.
  EXPECT_EQ(fn->value, 0u);
  EXPECT_EQ(fn->flags, SYM_GLOBAL | SYM_FUNCTION);
  // A coff_symbol begins with its generic symbol, so both share one address. This is what makes
  // the casts between the two types valid here and in new_symbol.
  EXPECT_EQ(coff_symbol_from(abfd, fn), reinterpret_cast<coff_symbol *>(fn));

  coff_internal_syment s;
  ASSERT_TRUE(oxl_coff_get_syment(abfd, fn, &s));
  EXPECT_EQ(s.n_value, 0x1000u);
  EXPECT_EQ(s.n_scnum, 1);
  EXPECT_EQ(s.n_sclass, C_EXT);
  EXPECT_EQ(s.n_numaux, 1);
  coff_internal_auxent a;
  ASSERT_TRUE(oxl_coff_get_auxent(abfd, fn, 0, &a));
  EXPECT_EQ(a.x_sym.x_tagndx.l, 6);
  EXPECT_EQ(a.x_sym.x_fcn.x_endndx.l, 7);
  // The copy has the index in l and null in p, so a caller is not given a pointer into the
  // library's table.
  EXPECT_EQ(a.x_sym.x_tagndx.p, nullptr);
  EXPECT_EQ(a.x_sym.x_fsize, 0x20u);

  // A value that refers to another entry comes back as its index.
  coff_entry *t = coff_data(abfd)->raw_syments;
  coff_symbol *big = coff_symbol_from(abfd, find_symbol(syms, "big"));
  // The test sets up by hand a value that refers to entry 4. Both the syment getter and the symbol
  // information must then report 4, not an address.
  big->native->fix |= COFF_FIX_VALUE;
  big->native->syment.n_value_ptr = &t[4];
  ASSERT_TRUE(oxl_coff_get_syment(abfd, &big->symbol, &s));
  EXPECT_EQ(s.n_value, 4u);
  oxl_syminfo info;
  coff_get_symbol_info(abfd, &big->symbol, &info);
  EXPECT_EQ(info.value, 4u);
  EXPECT_EQ(info.type, 'T');

  // A fresh symbol has no native entry. It serves for the refusals first and is given an entry
  // further down.
  oxl_symbol *plain = coff_make_empty_symbol(abfd);
  oxl_section *text = abfd->sections;
  plain->section = text;
  plain->value = 0x10;
  // "fn" has one auxiliary entry, so index 0 is the single valid one; 1 and -1 are outside. For
  // "plain" even index 0 fails since there is no entry to read from.
  struct refusal {
    const char *what;
    oxl_symbol *sym;
    int indx;
  } refusals[] = {{"index past the count", fn, 1}, {"negative index", fn, -1}, {"no entry", plain, 0}};
  for (const refusal &r : refusals) {
    SCOPED_TRACE(r.what);
    oxl_set_error(oxl_error_no_error);
    EXPECT_FALSE(oxl_coff_get_auxent(abfd, r.sym, r.indx, &a));
    EXPECT_EQ(oxl_get_error(), oxl_error_invalid_operation);
  }
  oxl_set_error(oxl_error_no_error);
  EXPECT_FALSE(oxl_coff_get_syment(abfd, plain, &s));
  EXPECT_EQ(oxl_get_error(), oxl_error_invalid_operation);

  // A symbol without an entry gets one from its section.
  ASSERT_TRUE(oxl_coff_set_symbol_class(abfd, plain, C_STAT));
  ASSERT_TRUE(oxl_coff_get_syment(abfd, plain, &s));
  EXPECT_EQ(s.n_sclass, C_STAT);
  EXPECT_EQ(s.n_scnum, 1);
  // The new entry holds an address: section start 0x1000 plus offset 0x10.
  EXPECT_EQ(s.n_value, 0x1010u);
  EXPECT_EQ(s.n_numaux, 0);
  // An undefined symbol gets section number 0, and its value 5 is taken over as it is.
  oxl_symbol *und = coff_make_empty_symbol(abfd);
  und->section = oxl_und_section;
  und->value = 5;
  ASSERT_TRUE(oxl_coff_set_symbol_class(abfd, und, C_EXT));
  ASSERT_TRUE(oxl_coff_get_syment(abfd, und, &s));
  EXPECT_EQ(s.n_scnum, 0);
  EXPECT_EQ(s.n_value, 5u);
  // This symbol has an entry already, so the call replaces the class stored there.
  ASSERT_TRUE(oxl_coff_set_symbol_class(abfd, fn, C_WEAKEXT));
  ASSERT_TRUE(oxl_coff_get_syment(abfd, fn, &s));
  EXPECT_EQ(s.n_sclass, C_WEAKEXT);

  // A debug symbol is made with its entry in place, so the getter works at once, without a class
  // being set first.
  oxl_symbol *dbg = coff_oxl_make_debug_symbol(abfd, nullptr, 0);
  ASSERT_NE(dbg, nullptr);
  EXPECT_EQ(dbg->section, oxl_abs_section);
  EXPECT_EQ(dbg->flags, SYM_DEBUGGING);
  ASSERT_TRUE(oxl_coff_get_syment(abfd, dbg, &s));
  EXPECT_EQ(s.n_numaux, 0);
  // The leading dot is part of the rule: ".L12" counts as a local label and "L12" does not.
  EXPECT_TRUE(_oxl_coff_is_local_label_name(abfd, ".L12"));
  EXPECT_FALSE(_oxl_coff_is_local_label_name(abfd, "L12"));
  oxl_close(abfd);
}

// The COFF calls accept symbols of any format and must recognise foreign ones. They report failure
// instead of treating the symbol as a coff_symbol, whose additional fields an ELF symbol does not
// have. The path is relative, so the working directory must contain "elf".
TEST(Coff, SymbolsOfOtherFormatsAreNoCoffSymbols) {
  oxl *elf = oxl_openr("elf/args-arm4t.elf", nullptr);
  ASSERT_NE(elf, nullptr);
  ASSERT_TRUE(oxl_check_format(elf, oxl_object));
  std::vector<oxl_symbol *> syms = symbols_of(elf);
  ASSERT_FALSE(syms.empty());
  coff_internal_syment s;
  oxl_set_error(oxl_error_no_error);
  EXPECT_EQ(coff_symbol_from(elf, syms[0]), nullptr);
  EXPECT_FALSE(oxl_coff_get_syment(elf, syms[0], &s));
  EXPECT_EQ(oxl_get_error(), oxl_error_invalid_operation);
  EXPECT_FALSE(oxl_coff_set_symbol_class(elf, syms[0], C_EXT));
  oxl_close(elf);
}

TEST(Coff, ComdatLookupIsNoneForElfSections) {
  // The counters guard against an empty pass: with no ELF files found or recognised the loop would
  // check nothing and still succeed.
  unsigned int files = 0, sections = 0;
  for (const auto &entry : std::filesystem::directory_iterator("elf")) {
    if (entry.path().extension() != ".elf") continue;
    oxl *abfd = oxl_openr(entry.path().c_str(), nullptr);
    ASSERT_NE(abfd, nullptr);
    // Files that are not recognised as objects are skipped without failing the test; they just do
    // not count.
    if (oxl_check_format(abfd, oxl_object)) {
      files++;
      for (oxl_section *s = abfd->sections; s; s = s->next, sections++)
        EXPECT_EQ(oxl_coff_get_comdat_section(abfd, s), nullptr) << entry.path() << " " << s->name;
    }
    oxl_close(abfd);
  }
  EXPECT_GT(files, 10u);
  EXPECT_GT(sections, 100u);
}

// ------------------------------------------------------------ relocations

TEST(Coff, RelocationsAreReadAndCached) {
  coff_image img = two_sections();
  // Each relocation is given as address, symbol index and type.
  img.sections[0].relocs = {{0x1004, 3, 6}, {0x1010, 1, 7}};
  img.sections[1].relocs = {{0, 0, 0}};
  // The header claims 5000 relocations while one is stored, so reading them would run past the end
  // of the file.
  img.sections[1].nreloc = 5000;
  oxl *abfd = coff_test_open_object(img.build());
  ASSERT_NE(abfd, nullptr);
  oxl_section *text = abfd->sections, *data = text->next;
  EXPECT_TRUE(text->flags & SEC_RELOC);
  // The bound covers the two relocations and a closing null pointer.
  EXPECT_EQ(coff_get_reloc_upper_bound(abfd, text), long(3 * sizeof(oxl_reloc_entry *)));
  // The third argument asks for the result to be cached with the section, which is why the same
  // call further down must return the same array.
  coff_internal_reloc *r = _oxl_coff_read_internal_relocs(abfd, text, true, nullptr, false, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].r_vaddr, 0x1004u);
  EXPECT_EQ(r[0].r_symndx, 3);
  EXPECT_EQ(r[1].r_type, 7);
  EXPECT_EQ(_oxl_coff_read_internal_relocs(abfd, text, true, nullptr, false, nullptr), r);
  coff_internal_reloc own[2];
  // With a caller's array and the fifth argument true, the result is placed in that array even
  // though a cached one exists.
  EXPECT_EQ(_oxl_coff_read_internal_relocs(abfd, text, false, nullptr, true, own), own);
  EXPECT_EQ(own[1].r_vaddr, 0x1010u);
  coff_internal_reloc *heap = _oxl_coff_read_internal_relocs(abfd, data, false, nullptr, false, nullptr);
  EXPECT_EQ(heap, nullptr);
  // A count that runs past the file.
  EXPECT_EQ(coff_get_reloc_upper_bound(abfd, data), -1);
  EXPECT_EQ(oxl_get_error(), oxl_error_file_truncated);
  oxl_close(abfd);

  // A file being written has no relocations to read, so asking for the bound is an invalid
  // operation and not a count of zero.
  oxl *out = coff_test_create();
  ASSERT_NE(out, nullptr);
  oxl_section *s = oxl_make_section(out, ".text");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(coff_get_reloc_upper_bound(out, s), -1);
  EXPECT_EQ(oxl_get_error(), oxl_error_invalid_operation);
  oxl_close(out);
}

// ------------------------------------------------------------ nearest line

coff_image lines_image() {
  coff_image img;
  coff_image_section text;
  text.name = ".text";
  text.vaddr = 0;
  text.data = bytes_of(0x300, 0);
  // f1 at 0 (symbol 2), lines 2 and 3; f2 at 0x100 (symbol 8), lines 2 and 5.
  text.lines = {{2, 0}, {4, 2}, {8, 3}, {8, 0}, {0x104, 2}, {0x110, 5}};
  img.sections = {text};
  // The value of a file symbol is the entry index of the next file symbol, here 6. The second file
  // has 0 and ends the chain.
  img.sym(".file", 6, N_DEBUG, 0, C_FILE, 1);      // 0, next file at 6
  img.aux_file("one.c");                           // 1
  img.sym("f1", 0, 1, TEST_T_FCN, C_EXT, 1);       // 2
  img.aux_fcn(0, 0x20, 0, 0);                      // 3
  img.sym(".bf", 0, 1, 0, C_FCN, 1);               // 4
  img.aux_lnsz(0, 10, 0, 0);                       // 5
  img.sym(".file", 0, N_DEBUG, 0, C_FILE, 1);      // 6
  img.aux_file("two.c");                           // 7
  img.sym("f2", 0x100, 1, TEST_T_FCN, C_EXT, 1);   // 8
  img.aux_fcn(0, 0x20, 0, 0);                      // 9
  img.sym(".bf", 0x100, 1, 0, C_FCN, 1);           // 10
  img.aux_lnsz(0, 20, 0, 0);                       // 11
  return img;
}

struct line_case {
  oxl_vma offset;
  const char *file, *function;
  unsigned int line;
};

const line_case line_cases[] = {
    {0x0, "one.c", "f1", 10},   {0x4, "one.c", "f1", 11},   {0xa, "one.c", "f1", 12},
    {0xff, "one.c", "f1", 12},  {0x100, "two.c", "f2", 20}, {0x108, "two.c", "f2", 21},
    {0x120, "two.c", "f2", 24}, {0x200, "two.c", "f2", 24}, {0x201, "two.c", nullptr, 0},
    {0x2f0, "two.c", nullptr, 0},
};

// A failed ASSERT leaves this helper and not the calling test, so the remaining offsets are still
// checked.
void check_line(oxl *abfd, const line_case &c) {
  SCOPED_TRACE(c.offset);
  // The outputs start with values that no case expects, which shows that the lookup overwrites
  // them even when it finds no function.
  const char *file = "x", *function = "x";
  unsigned int line = 99;
  ASSERT_TRUE(oxl_find_nearest_line(abfd, abfd->sections, nullptr, c.offset, &file, &function, &line));
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file, c.file);
  if (c.function) {
    ASSERT_NE(function, nullptr);
    EXPECT_STREQ(function, c.function);
  } else {
    EXPECT_EQ(function, nullptr);
  }
  EXPECT_EQ(line, c.line);
}

TEST(Coff, NearestLineFollowsFileSymbolsAndLineEntries) {
  oxl *abfd = coff_test_open_object(lines_image().build());
  ASSERT_NE(abfd, nullptr);
  // Without the normalised table there is nothing to go by.
  const char *file, *function;
  unsigned int line;
  EXPECT_FALSE(oxl_find_nearest_line(abfd, abfd->sections, nullptr, 0, &file, &function, &line));
  // Reading the symbols builds the normalised table. The lookups below depend on this call, as the
  // refusal above shows.
  ASSERT_EQ(symbols_of(abfd).size(), 6u);
  // Forwards, backwards and forwards again: the per-section cache must not
  // change any answer.
  for (const line_case &c : line_cases) check_line(abfd, c);
  // The counter is unsigned, so it is tested before it is decremented; this visits index 9 down to
  // 0 without wrapping.
  for (size_t i = std::size(line_cases); i-- > 0;) check_line(abfd, line_cases[i]);
  for (const line_case &c : line_cases) check_line(abfd, c);
  oxl_close(abfd);
}

TEST(Coff, NearestLineSurvivesBadChainsAndLineSymbols) {
  // Index 6 is the entry of "two.c". Byte 8 of a raw entry is the lowest byte of its value, just
  // after the 8-byte name, so writing 6 there makes the symbol point at itself. Line entry 3 is
  // the one that starts f2.
  coff_image img = lines_image();
  // The second file names itself as the next: the walk must end.
  img.syms[6].bytes[8] = 6;
  // A function entry with a symbol index past the table.
  img.sections[0].lines[3].first = 5000;
  oxl *abfd = coff_test_open_object(img.build());
  ASSERT_NE(abfd, nullptr);
  ASSERT_EQ(symbols_of(abfd).size(), 6u);
  const char *file, *function;
  unsigned int line;
  ASSERT_TRUE(oxl_find_nearest_line(abfd, abfd->sections, nullptr, 0x108, &file, &function, &line));
  EXPECT_STREQ(file, "two.c");
  // The entry that starts f2 has an unusable symbol index and is passed over, so the last valid
  // function, f1, remains the answer. The file comes from the file symbols and is still "two.c".
  EXPECT_STREQ(function, "f1");
  oxl_close(abfd);
}

// ------------------------------------------------------------ printing

TEST(Coff, PrintSymbolFormats) {
  oxl *abfd = coff_test_open_object(fix_image().build());
  ASSERT_NE(abfd, nullptr);
  std::vector<oxl_symbol *> syms = symbols_of(abfd);
  // how selects the amount of text: 0 is the name alone, 1 a short form, and 2 the whole entry
  // with its auxiliary data. In the short form "n" stands for a symbol with a native entry, "g"
  // for one without, and "l" for one with line numbers.
  struct print_case {
    const char *name;
    int how;
    const char *want;
  } cases[] = {
      {"fn", 0, "fn"},
      {"fn", 1, "coff n  "},
      {"fn", 2, "[  2](sec  1)(fl 0x00)(ty  24)(scl   2) (nx 1) 0x00001000 fn\n"
                "AUX tagndx 6 ttlsiz 0x20 lnnos 0 next 7"},
      {"a.c", 2, "[  0](sec -2)(fl 0x00)(ty   0)(scl 103) (nx 1) 0x00000000 a.c\nFile "},
      {".text", 2, "[  4](sec  1)(fl 0x00)(ty   0)(scl   3) (nx 1) 0x00001000 .text\n"
                   "AUX scnlen 0x40 nreloc 1 nlnno 2"},
      {".data", 2, "[ 12](sec  2)(fl 0x00)(ty   0)(scl   3) (nx 1) 0x00002000 .data\n"
                   "AUX scnlen 0x8 nreloc 0 nlnno 0 checksum 0xabc assoc 2 comdat 1"},
      {"tag", 2, "[  6](sec -2)(fl 0x00)(ty   0)(scl  10) (nx 1) 0x00000000 tag\n"
                 "AUX lnno 0 size 0x8 tagndx 0 endndx 8"},
      {"big", 2, "[  8](sec  1)(fl 0x00)(ty  24)(scl   2) (nx 1) 0x00001010 big\n"
                 "AUX tagndx 99 ttlsiz 0x0 lnnos 0 next 1000"},
      {"blk", 2, "[ 10](sec  1)(fl 0x00)(ty   0)(scl 100) (nx 1) 0x00001004 blk\n"
                 "AUX lnno 5 size 0x0 tagndx 0 endndx 2"},
  };
  // The indexes in the expected texts are those of fix_image(). References that were turned into
  // pointers must print as indexes again, and unresolved ones such as 99 and 1000 print as stored.
  for (const print_case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.how));
    oxl_symbol *s = find_symbol(syms, c.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(print(abfd, s, c.how), c.want);
  }

  // A symbol without a native entry has no COFF fields to show, so the full form falls back to
  // address, flags, section and name. The address is 0x1000 + 0x10.
  oxl_symbol *alien = coff_make_empty_symbol(abfd);
  alien->name = "alien";
  alien->section = abfd->sections;
  alien->value = 0x10;
  alien->flags = SYM_GLOBAL;
  EXPECT_EQ(print(abfd, alien, 1), "coff g  ");
  EXPECT_EQ(print(abfd, alien, 2), "00001010 g" + std::string(6, ' ') + " .text g   alien");
  oxl_close(abfd);

  // Line numbers follow the entry.
  abfd = coff_test_open_object(lines_image().build());
  ASSERT_NE(abfd, nullptr);
  syms = symbols_of(abfd);
  oxl_symbol *f1 = find_symbol(syms, "f1");
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(print(abfd, f1, 1), "coff n l");
  EXPECT_EQ(print(abfd, f1, 2), "[  2](sec  1)(fl 0x00)(ty  24)(scl   2) (nx 1) 0x00000000 f1\n"
                                "AUX tagndx 0 ttlsiz 0x20 lnnos 0 next 0\n"
                                "f1 :\n   2 : 00000004\n   3 : 00000008");
  oxl_close(abfd);
}

// ------------------------------------------------------------ writing

coff_symbol *new_symbol(oxl *abfd, const char *name, oxl_section *sec, oxl_vma value, uint32_t flags) {
  // The symbol has no native entry, so a test that needs a certain class, type or auxiliary
  // entries must attach one. The name is stored as a pointer, so the string has to live as long as
  // the symbol is used.
  coff_symbol *s = reinterpret_cast<coff_symbol *>(coff_make_empty_symbol(abfd));
  s->symbol.name = name;
  s->symbol.section = sec;
  s->symbol.value = value;
  s->symbol.flags = flags;
  return s;
}

coff_entry *new_native(oxl *abfd, uint8_t sclass, uint16_t type, uint8_t numaux) {
  // A symbol and its auxiliary entries must be adjacent, since they are reached as native[1],
  // native[2] and so on. The zeroed memory leaves is_sym false and fix 0 in the auxiliary ones.
  coff_entry *n = static_cast<coff_entry *>(oxl_zalloc(abfd, sizeof(coff_entry) * (1 + numaux)));
  n->is_sym = true;
  n->syment.n_sclass = sclass;
  n->syment.n_type = type;
  n->syment.n_numaux = numaux;
  return n;
}

TEST(Coff, WrittenSymbolTableReadsBack) {
  oxl *out = coff_test_create();
  ASSERT_NE(out, nullptr);
  oxl_section *text = oxl_make_section_with_flags(out, ".text", SEC_CODE | SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
  oxl_section *data =
      oxl_make_section_with_flags(out, ".data.long.name", SEC_DATA | SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
  ASSERT_TRUE(text && data);
  text->vma = text->lma = 0x100;
  text->size = 0x40;
  data->vma = data->lma = 0x200;
  data->size = 8;
  std::vector<uint8_t> text_bytes = bytes_of(0x40, 3), data_bytes = bytes_of(8, 0x90);
  // The sections point into these vectors, which therefore have to stay alive until the file has
  // been written.
  text->contents = text_bytes.data();
  data->contents = data_bytes.data();

  coff_symbol *file1 = new_symbol(out, "first-file-name-long.c", oxl_abs_section, 0, SYM_DEBUGGING | SYM_FILE);
  file1->native = new_native(out, C_FILE, 0, 1);
  coff_symbol *main_sym = new_symbol(out, "main", text, 0x10, SYM_GLOBAL | SYM_FUNCTION);
  main_sym->native = new_native(out, C_EXT, TEST_T_FCN, 1);
  main_sym->native[1].auxent.x_sym.x_fsize = 0x20;
  coff_alent *lines = static_cast<coff_alent *>(oxl_zalloc(out, 4 * sizeof(coff_alent)));
  lines[0] = {0, &main_sym->symbol, 0};
  lines[1] = {5, nullptr, 0x14};
  lines[2] = {6, nullptr, 0x18};
  main_sym->lineno = lines;
  coff_symbol *file2 = new_symbol(out, "b.c", oxl_abs_section, 0, SYM_DEBUGGING | SYM_FILE);
  file2->native = new_native(out, C_FILE, 0, 1);
  // This symbol and the four data and undefined ones below have no native entry, so the writer
  // must derive class and section number from the flags and the section.
  coff_symbol *helper = new_symbol(out, "helper_function", text, 0x20, SYM_LOCAL | SYM_FUNCTION);
  coff_symbol *gdata = new_symbol(out, "global_data_item", data, 0, SYM_GLOBAL);
  coff_symbol *loc = new_symbol(out, "loc", data, 4, SYM_LOCAL);
  coff_symbol *weak = new_symbol(out, "weak_sym", data, 2, SYM_WEAK);
  coff_symbol *und = new_symbol(out, "undefined_thing", oxl_und_section, 0, 0);
  // The symbols are passed in mixed order, with the undefined one first, so that the sorting done
  // by the writer shows in the result.
  std::vector<oxl_symbol *> in = {&und->symbol,    &file1->symbol, &gdata->symbol, &main_sym->symbol,
                                  &file2->symbol,  &weak->symbol,  &helper->symbol, &loc->symbol};
  ASSERT_TRUE(oxl_set_symtab(out, in.data(), unsigned(in.size())));
  std::vector<uint8_t> bytes = coff_test_write(out);
  ASSERT_FALSE(bytes.empty());
  oxl_close(out);

  oxl *abfd = coff_test_open_object(bytes);
  ASSERT_NE(abfd, nullptr);
  ASSERT_EQ(abfd->section_count, 2u);
  EXPECT_STREQ(abfd->sections->name, ".text");
  EXPECT_STREQ(abfd->sections->next->name, ".data.long.name");
  std::vector<uint8_t> got(8);
  ASSERT_TRUE(oxl_get_section_contents(abfd, abfd->sections->next, got.data(), 0, 8));
  EXPECT_EQ(got, data_bytes);
  // The two files and "main" take two entries each and the other five symbols one each: 3 * 2 + 5
  // = 11.
  EXPECT_EQ(coff_data(abfd)->raw_syment_count, 11u);

  // Functions and locals first, then other defined symbols, then undefined
  // ones; file symbols chained.
  struct want_symbol {
    // For a file symbol the expected value is the entry index of the next one: the first file
    // takes entries 0 and 1 and "main" 2 and 3, so "b.c" is at 4. "b.c" is the last file and has
    // 0. "helper_function" loses its function flag because it was written without a native type.
    const char *name;
    const char *section;
    oxl_vma value;
    uint32_t flags;
    unsigned int sclass;
  } want[] = {
      {"first-file-name-long.c", "*ABS*", 4, SYM_DEBUGGING | SYM_FILE, C_FILE},
      {"main", ".text", 0x10, SYM_GLOBAL | SYM_FUNCTION, C_EXT},
      {"b.c", "*ABS*", 0, SYM_DEBUGGING | SYM_FILE, C_FILE},
      {"helper_function", ".text", 0x20, SYM_LOCAL, C_STAT},
      {"loc", ".data.long.name", 4, SYM_LOCAL, C_STAT},
      {"global_data_item", ".data.long.name", 0, SYM_GLOBAL, C_EXT},
      {"weak_sym", ".data.long.name", 2, SYM_WEAK, C_WEAKEXT},
      {"undefined_thing", "*UND*", 0, 0, C_EXT},
  };
  std::vector<oxl_symbol *> syms = symbols_of(abfd);
  ASSERT_EQ(syms.size(), std::size(want));
  for (size_t i = 0; i < syms.size(); i++) {
    SCOPED_TRACE(want[i].name);
    EXPECT_STREQ(syms[i]->name, want[i].name);
    EXPECT_STREQ(syms[i]->section->name, want[i].section);
    EXPECT_EQ(syms[i]->flags, want[i].flags);
    coff_internal_syment s;
    ASSERT_TRUE(oxl_coff_get_syment(abfd, syms[i], &s));
    EXPECT_EQ(s.n_sclass, want[i].sclass);
    // The chain index of a file symbol is in the raw entry, so that is what gets compared; for the
    // others the offset in the section is checked.
    if (s.n_sclass == C_FILE) {
      EXPECT_EQ(s.n_value, want[i].value);
    } else {
      EXPECT_EQ(syms[i]->value, want[i].value);
    }
  }
  // main's line numbers, relocated on the way out and back on the way in.
  coff_alent *l = static_cast<coff_alent *>(coff_get_lineno(abfd, syms[1]));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l[0].line_number, 0u);
  // The opening entry must name the symbol object that was just read, not merely a symbol index.
  EXPECT_EQ(l[0].sym, syms[1]);
  EXPECT_EQ(l[1].line_number, 5u);
  EXPECT_EQ(l[1].offset, 0x14u);
  EXPECT_EQ(l[2].line_number, 6u);
  EXPECT_EQ(l[2].offset, 0x18u);
  EXPECT_EQ(l[3].line_number, 0u);
  // The count includes the entry that opens the function but not the closing zero entry.
  EXPECT_EQ(abfd->sections->lineno_count, 3u);
  coff_internal_auxent a;
  ASSERT_TRUE(oxl_coff_get_auxent(abfd, syms[1], 0, &a));
  EXPECT_EQ(a.x_sym.x_fsize, 0x20u);
  // The auxiliary entry holds the file position of the function's first line entry. "main" is the
  // first function in the section, so this equals the start of the section's line numbers.
  EXPECT_EQ(a.x_sym.x_fcn.x_lnnoptr, uint32_t(abfd->sections->lineno_position));
  const char *file, *function;
  unsigned int line;
  ASSERT_TRUE(oxl_find_nearest_line(abfd, abfd->sections, nullptr, 0x18, &file, &function, &line));
  EXPECT_STREQ(file, "first-file-name-long.c");
  EXPECT_STREQ(function, "main");
  oxl_close(abfd);
}

// Renumbering must come before mangling: the first sorts the symbols and gives each entry its
// index, and the second replaces pointers by those indexes. The test calls both steps by hand to
// see the state between them.
TEST(Coff, RenumberAndMangleTurnPointersIntoOffsets) {
  oxl *out = coff_test_create();
  ASSERT_NE(out, nullptr);
  oxl_section *text = oxl_make_section_with_flags(out, ".text", SEC_CODE | SEC_HAS_CONTENTS);
  // The position is set by hand, because the value of "c" will be computed from it.
  text->lineno_position = 0x80;
  coff_symbol *a = new_symbol(out, "a", text, 0, SYM_GLOBAL | SYM_FUNCTION);
  a->native = new_native(out, C_EXT, TEST_T_FCN, 2);
  coff_symbol *b = new_symbol(out, "b", oxl_abs_section, 0, SYM_DEBUGGING);
  b->native = new_native(out, C_STRTAG, 0, 1);
  coff_symbol *c = new_symbol(out, "c", text, 0, SYM_DEBUGGING);
  c->native = new_native(out, C_FCN, 0, 0);
  coff_symbol *u = new_symbol(out, nullptr, oxl_und_section, 0, SYM_GLOBAL);
  // a's first auxiliary entry refers to b and to c, b's value to a.
  a->native[1].fix = COFF_FIX_TAG | COFF_FIX_END;
  a->native[1].auxent.x_sym.x_tagndx.p = b->native;
  a->native[1].auxent.x_sym.x_fcn.x_endndx.p = c->native;
  b->native[0].fix = COFF_FIX_VALUE;
  b->native[0].syment.n_value_ptr = a->native;
  // c's value is the second line entry of its section.
  c->native[0].fix = COFF_FIX_LINE;
  c->symbol.value = 1;
  std::vector<oxl_symbol *> in = {&u->symbol, &a->symbol, &b->symbol, &c->symbol};
  ASSERT_TRUE(oxl_set_symtab(out, in.data(), 4));
  int first_undef = -1;
  ASSERT_TRUE(coff_renumber_symbols(out, &first_undef));
  // This is the position in the sorted symbol array, which differs from the entry index: the
  // undefined symbol is fourth in the array but its entry is number 6.
  EXPECT_EQ(first_undef, 3);
  ASSERT_EQ(out->symbols[3], &u->symbol);
  // The entries follow the sorted order: "a" takes 0 to 2, "b" 3 and 4, and "c" 5. The symbol
  // without an entry still reserves one, which makes 7.
  EXPECT_EQ(a->native[0].offset, 0);
  EXPECT_EQ(a->native[2].offset, 2);
  EXPECT_EQ(b->native[0].offset, 3);
  EXPECT_EQ(c->native[0].offset, 5);
  EXPECT_EQ(coff_data(out)->conv_table_size, 7u);
  EXPECT_EQ(u->symbol.udata.i, 3u);
  coff_mangle_symbols(out);
  // A converted reference loses its fix bit; with the bit left set, the index would later be taken
  // for a pointer.
  EXPECT_EQ(a->native[1].fix, 0u);
  EXPECT_EQ(a->native[1].auxent.x_sym.x_tagndx.l, 3);
  EXPECT_EQ(a->native[1].auxent.x_sym.x_fcn.x_endndx.l, 5);
  EXPECT_EQ(b->native[0].fix, 0u);
  // The value of "b" referred to "a", whose entry index is 0.
  EXPECT_EQ(b->native[0].syment.n_value, 0u);
  // The value 1 is an index into the line entries, so the result is the file position 0x80 plus
  // the size of one line entry. That is no address, and the symbol moves to the absolute section
  // along with it.
  EXPECT_EQ(c->native[0].syment.n_value, 0x80u + TEST_LINESZ);
  EXPECT_EQ(c->native[0].fix, 0u);
  EXPECT_EQ(c->symbol.section, oxl_abs_section);

  // Written: the nameless symbol is called "strange", each symbol records
  // its index.
  std::vector<uint8_t> bytes = coff_test_write(out, false);
  ASSERT_FALSE(bytes.empty());
  EXPECT_STREQ(u->symbol.name, "strange");
  // Writing changes the number from the array position 3 to the final entry index 6.
  EXPECT_EQ(u->symbol.udata.i, 6u);
  EXPECT_EQ(c->symbol.udata.i, 5u);
  oxl_close(out);
  oxl *abfd = coff_test_open_object(bytes);
  ASSERT_NE(abfd, nullptr);
  std::vector<oxl_symbol *> syms = symbols_of(abfd);
  ASSERT_EQ(syms.size(), 4u);
  EXPECT_STREQ(syms[3]->name, "strange");
  coff_internal_syment s;
  ASSERT_TRUE(oxl_coff_get_syment(abfd, syms[2], &s));
  // The debugging symbol that was moved to the absolute section is read back with the debug
  // section number, and its file position is unchanged.
  EXPECT_EQ(s.n_scnum, N_DEBUG);
  EXPECT_EQ(s.n_value, 0x80u + TEST_LINESZ);
  coff_internal_auxent aux;
  ASSERT_TRUE(oxl_coff_get_auxent(abfd, syms[0], 0, &aux));
  EXPECT_EQ(aux.x_sym.x_tagndx.l, 3);
  EXPECT_EQ(aux.x_sym.x_fcn.x_endndx.l, 5);
  oxl_close(abfd);
}

TEST(Coff, WritingCorrectsClassesFromSymbolFlags) {
  oxl *out = coff_test_create();
  ASSERT_NE(out, nullptr);
  oxl_section *data = oxl_make_section_with_flags(out, ".data", SEC_DATA | SEC_HAS_CONTENTS);
  // A native entry may carry a class that no longer fits the symbol's flags. The flags win: an
  // external entry flagged as local is written as C_STAT, and a weak one flagged as global as
  // C_EXT. A fitting class is kept.
  struct class_case {
    const char *name;
    uint8_t sclass;
    uint32_t flags;
    unsigned int want;
  } cases[] = {
      {"to_local", C_EXT, SYM_LOCAL, C_STAT},     {"to_global", C_STAT, SYM_GLOBAL, C_EXT},
      {"to_weak", C_EXT, SYM_WEAK, C_WEAKEXT},    {"weak_global", C_WEAKEXT, SYM_GLOBAL, C_EXT},
      {"kept", C_STAT, SYM_LOCAL, C_STAT},
  };
  std::vector<oxl_symbol *> in;
  for (const class_case &c : cases) {
    coff_symbol *s = new_symbol(out, c.name, data, 0, c.flags);
    s->native = new_native(out, c.sclass, 0, 0);
    in.push_back(&s->symbol);
  }
  ASSERT_TRUE(oxl_set_symtab(out, in.data(), unsigned(in.size())));
  std::vector<uint8_t> bytes = coff_test_write(out);
  oxl_close(out);
  oxl *abfd = coff_test_open_object(bytes);
  ASSERT_NE(abfd, nullptr);
  std::vector<oxl_symbol *> syms = symbols_of(abfd);
  for (const class_case &c : cases) {
    SCOPED_TRACE(c.name);
    oxl_symbol *sym = find_symbol(syms, c.name);
    ASSERT_NE(sym, nullptr);
    coff_internal_syment e;
    ASSERT_TRUE(oxl_coff_get_syment(abfd, sym, &e));
    EXPECT_EQ(e.n_sclass, c.want);
  }
  oxl_close(abfd);
}

TEST(Coff, EmptySymbolTableWritesSizeFieldOnly) {
  oxl *out = coff_test_create();
  ASSERT_NE(out, nullptr);
  // The name has five characters and fits into the entry, so it adds nothing to the string table.
  coff_symbol *s = new_symbol(out, "short", oxl_abs_section, 7, SYM_GLOBAL);
  std::vector<oxl_symbol *> in = {&s->symbol};
  ASSERT_TRUE(oxl_set_symtab(out, in.data(), 1));
  std::vector<uint8_t> bytes = coff_test_write(out);
  oxl_close(out);
  // Header, one symbol, the 4-byte size field holding 4.
  ASSERT_EQ(bytes.size(), TEST_FILHSZ + TEST_SYMESZ + 4u);
  // The size field counts itself and is stored with its lowest byte first.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{4, 0, 0, 0}));
  oxl *abfd = coff_test_open_object(bytes);
  ASSERT_NE(abfd, nullptr);
  std::vector<oxl_symbol *> syms = symbols_of(abfd);
  ASSERT_EQ(syms.size(), 1u);
  EXPECT_STREQ(syms[0]->name, "short");
  coff_internal_syment e;
  ASSERT_TRUE(oxl_coff_get_syment(abfd, syms[0], &e));
  EXPECT_EQ(e.n_scnum, N_ABS);
  EXPECT_EQ(e.n_value, 7u);
  oxl_close(abfd);
}

TEST(Coff, LineNumberCountWithoutSymbolsIsTheSections) {
  oxl *out = coff_test_create();
  ASSERT_NE(out, nullptr);
  oxl_section *a = oxl_make_section(out, ".a"), *b = oxl_make_section(out, ".b");
  // No symbols are set, so there is nothing to count line entries from; the stored section counts
  // are added up, 3 + 4.
  a->lineno_count = 3;
  b->lineno_count = 4;
  EXPECT_EQ(coff_count_linenumbers(out), 7);
  oxl_close(out);
}

// ------------------------------------------------------------ the PE-form variant

void raw_name_entries(coff_image &img, const std::string &name, unsigned int entries) {
  // Spreads a name over consecutive raw entries, with zero bytes filling the rest of the last one.
  // The caller must pass enough entries, because a longer name is cut at their total size, and the
  // symbol in front has to announce the same number of auxiliary entries.
  std::string padded = name;
  padded.resize(size_t(entries) * TEST_SYMESZ, '\0');
  for (unsigned int i = 0; i < entries; i++) {
    coff_raw_entry e;
    memcpy(e.bytes, padded.data() + i * TEST_SYMESZ, TEST_SYMESZ);
    img.syms.push_back(e);
  }
}

TEST(CoffVariant, NamesFromDebugSectionAndLongPeFileNames) {
  coff_image img;
  coff_image_section text, debug, slash;
  text.name = ".text";
  text.data = bytes_of(16, 0);
  debug.name = ".debug";
  debug.flags = 0;
  coff_bytes d;
  // A name in the debug section is preceded by a two-byte length. "debug_name" with its terminator
  // is 11 bytes and starts at offset 2, which is the offset used by the symbol below.
  d.u16(11).field("debug_name", 11);
  debug.data = d.b;
  slash.name = "/4";
  slash.flags = STYP_DATA;
  img.sections = {text, debug, slash};
  const std::string long_file = "a-file-name-spanning-two-entries.c";
  img.sym(".file", 0, N_DEBUG, 0, C_FILE, 2);
  raw_name_entries(img, long_file, 2);
  img.sym_at_offset(2, 0, N_DEBUG, TEST_C_DEBUGNAME);
  img.sym("forced_in_table", 0, 1, 0, C_EXT, 0);
  oxl *abfd = coff_test_open_object(img.build(), "variant.o", &coff_test_variant_vec);
  ASSERT_NE(abfd, nullptr);
  // Without long section names "/4" is just a name.
  EXPECT_STREQ(abfd->sections->next->next->name, "/4");
  std::vector<oxl_symbol *> syms = symbols_of(abfd);
  ASSERT_EQ(syms.size(), 3u);
  // The 34 characters do not fit into one entry, so the name has to be joined from both.
  EXPECT_EQ(syms[0]->name, long_file);
  EXPECT_STREQ(syms[1]->name, "debug_name");
  EXPECT_STREQ(syms[2]->name, "forced_in_table");
  // Flavour 4 files have COFF symbols, but no comdat records.
  EXPECT_NE(coff_symbol_from(abfd, syms[2]), nullptr);
  EXPECT_EQ(oxl_coff_get_comdat_section(abfd, abfd->sections), nullptr);
  oxl_close(abfd);

  // A debug-section name in a file without ".debug".
  coff_image none = two_sections();
  none.sym_at_offset(2, 0, N_DEBUG, TEST_C_DEBUGNAME);
  abfd = coff_test_open_object(none.build(), "variant.o", &coff_test_variant_vec);
  ASSERT_NE(abfd, nullptr);
  // The offset cannot be resolved without the section, and the whole table is refused rather than
  // the symbol getting an empty name, as happens with a bad string table offset.
  EXPECT_EQ(coff_get_normalized_symtab(abfd), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_no_debug_section);
  EXPECT_STREQ(oxl_errmsg(oxl_get_error()), "Symbol needs debug section which does not exist");
  oxl_close(abfd);
}

TEST(CoffVariant, ComdatRecordOfACoffSection) {
  oxl *abfd = coff_test_open_object(two_sections().build());
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(oxl_coff_get_comdat_section(abfd, abfd->sections), nullptr);
  // The record is a local variable hooked into the section data, so it must outlive the lookups
  // below.
  coff_comdat_info info = {"group", 3};
  static_cast<coff_section_tdata *>(abfd->sections->format_data)->comdat = &info;
  EXPECT_EQ(oxl_coff_get_comdat_section(abfd, abfd->sections), &info);
  // The absolute section belongs to no particular file and has no COFF section data to look in.
  EXPECT_EQ(oxl_coff_get_comdat_section(abfd, oxl_abs_section), nullptr);
  oxl_close(abfd);
}

TEST(CoffVariant, WritingInThePeForm) {
  stderr_scope err;
  oxl *out = coff_test_create("pe.o", &coff_test_variant_vec);
  ASSERT_NE(out, nullptr);
  oxl_section *text = oxl_make_section_with_flags(out, ".text", SEC_CODE | SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
  oxl_section *debug = oxl_make_section_with_flags(out, ".debug", SEC_HAS_CONTENTS | SEC_DEBUGGING);
  text->vma = 0x100;
  text->size = 0x10;
  std::vector<uint8_t> text_bytes = bytes_of(0x10, 7);
  text->contents = text_bytes.data();
  const char *debug_name = "a_debug_symbol_name";
  // The size must be known before writing: two bytes of length, 19 characters and a terminator
  // make 22. No contents are set, because the writer places the name there itself.
  debug->size = oxl_size_type(2 + strlen(debug_name) + 1);

  const char *long_file = "a-rather-long-file-name.c";
  coff_symbol *file = new_symbol(out, long_file, oxl_abs_section, 0, SYM_DEBUGGING | SYM_FILE);
  // One auxiliary entry leaves room for 14 characters of the file name in this form, so it reads
  // back as "a-rather-long-".
  file->native = new_native(out, C_FILE, 0, 1);
  coff_symbol *main_sym = new_symbol(out, "main", text, 4, SYM_GLOBAL | SYM_FUNCTION);
  main_sym->native = new_native(out, C_EXT, TEST_T_FCN, 1);
  coff_symbol *dbg = new_symbol(out, debug_name, oxl_abs_section, 0x55, SYM_DEBUGGING);
  dbg->native = new_native(out, TEST_C_DEBUGNAME, 0, 0);
  coff_symbol *weak = new_symbol(out, "w", text, 8, SYM_WEAK);
  std::vector<oxl_symbol *> in = {&file->symbol, &main_sym->symbol, &dbg->symbol, &weak->symbol};
  ASSERT_TRUE(oxl_set_symtab(out, in.data(), unsigned(in.size())));
  std::vector<uint8_t> bytes = coff_test_write(out);
  ASSERT_FALSE(bytes.empty());
  // The symbol keeps its full name; only the entry is cut.
  EXPECT_STREQ(file->symbol.name, long_file);
  oxl_close(out);
  EXPECT_EQ(err.text(), "");

  oxl *abfd = coff_test_open_object(bytes, "pe.o", &coff_test_variant_vec);
  ASSERT_NE(abfd, nullptr);
  std::vector<oxl_symbol *> syms = symbols_of(abfd);
  ASSERT_EQ(syms.size(), 4u);
  EXPECT_STREQ(syms[0]->name, "a-rather-long-");
  EXPECT_STREQ(syms[1]->name, "main");
  EXPECT_STREQ(syms[2]->name, debug_name);
  EXPECT_STREQ(syms[3]->name, "w");
  // Values in this form are relative to the section: "main" at offset 4 is written as 4, although
  // .text starts at 0x100. The weak symbol gets C_NT_WEAK instead of C_WEAKEXT.
  struct want_entry {
    int scnum;
    oxl_vma value;
    unsigned int sclass;
  } want[] = {{N_DEBUG, 0, C_FILE}, {1, 4, C_EXT}, {N_DEBUG, 0x55, TEST_C_DEBUGNAME}, {1, 8, C_NT_WEAK}};
  for (size_t i = 0; i < syms.size(); i++) {
    SCOPED_TRACE(syms[i]->name);
    coff_internal_syment s;
    ASSERT_TRUE(oxl_coff_get_syment(abfd, syms[i], &s));
    EXPECT_EQ(s.n_scnum, want[i].scnum);
    EXPECT_EQ(s.n_value, want[i].value);
    EXPECT_EQ(s.n_sclass, want[i].sclass);
    // Every name is in the string table or the debug section.
    EXPECT_EQ(s.n_zeroes, 0u);
  }
  const char *strings = _oxl_coff_read_string_table(abfd);
  ASSERT_NE(strings, nullptr);
  // The strings are ".file", "main" and "w" with their terminators, 6 + 5 + 2 = 13 bytes, after
  // the size field. Even short names are stored here, while the debug name is kept in its own
  // section.
  ASSERT_EQ(coff_data(abfd)->strings_len, 4u + 13u);
  EXPECT_EQ(std::string(strings + 4, 13), std::string(".file\0main\0w\0", 13));
  oxl_close(abfd);

  // A name for the debug section with no such section.
  out = coff_test_create("pe.o", &coff_test_variant_vec);
  // The same kind of symbol without a .debug section makes the whole write fail, and the result is
  // empty.
  ASSERT_NE(out, nullptr);
  dbg = new_symbol(out, debug_name, oxl_abs_section, 0, SYM_DEBUGGING);
  dbg->native = new_native(out, TEST_C_DEBUGNAME, 0, 0);
  in = {&dbg->symbol};
  ASSERT_TRUE(oxl_set_symtab(out, in.data(), 1));
  EXPECT_TRUE(coff_test_write(out).empty());
  EXPECT_EQ(oxl_get_error(), oxl_error_no_debug_section);
  oxl_close(out);
}

// A small DWARF 2 unit for ".text" of a COFF file: "a.c", address 0 at
// line 1, address 4 at line 3, up to address 16.
coff_image dwarf_image() {
  coff_image img;
  // The relocations are marked as stripped, so the addresses in the debug sections are final as
  // they stand.
  img.flags = F_RELFLG;
  coff_image_section text, info, abbrev, line;
  text.name = ".text";
  text.data = bytes_of(16, 0);
  coff_bytes ab;
  ab.u8(1).u8(0x11).u8(0);                                        // compile unit, no children
  ab.u8(0x03).u8(0x08).u8(0x10).u8(0x06).u8(0x11).u8(0x01).u8(0x12).u8(0x01).u8(0).u8(0);
  ab.u8(0);
  // The values of the unit must follow the order and forms of the attributes in the abbreviation
  // above; changing one side requires changing the other.
  coff_bytes die;
  die.u16(2).u32(0).u8(4).u8(1).field("a.c", 4).u32(0).u32(0).u32(16);
  coff_bytes in;
  // Each length field counts the bytes behind it. The body is therefore built first and its size
  // written in front, here and for the line header and the line table below.
  in.u32(uint32_t(die.size())).raw(die.b.data(), die.size());
  coff_bytes hdr;
  hdr.u8(1).u8(1).u8(uint8_t(-5)).u8(14).u8(13);
  for (uint8_t n : {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1}) hdr.u8(n);
  hdr.u8(0).field("a.c", 4).u8(0).u8(0).u8(0).u8(0);
  coff_bytes prog;
  prog.u8(0).u8(5).u8(2).u32(0).u8(1).u8(76).u8(2).u8(12).u8(0).u8(1).u8(1);
  coff_bytes lp;
  lp.u16(2).u32(uint32_t(hdr.size())).raw(hdr.b.data(), hdr.size()).raw(prog.b.data(), prog.size());
  coff_bytes ln;
  ln.u32(uint32_t(lp.size())).raw(lp.b.data(), lp.size());
  // The debug names are longer than eight characters and go through the string table. The offsets
  // depend on the order of the calls: 4, then 4 + 12 = 16, then 16 + 14 = 30.
  info.name = "/" + std::to_string(img.add_string(".debug_info"));
  info.data = in.b;
  info.flags = 0;
  abbrev.name = "/" + std::to_string(img.add_string(".debug_abbrev"));
  abbrev.data = ab.b;
  abbrev.flags = 0;
  line.name = "/" + std::to_string(img.add_string(".debug_line"));
  line.data = ln.b;
  line.flags = 0;
  img.sections = {text, info, abbrev, line};
  img.sym("x", 0, 1, 0, C_EXT, 0);
  return img;
}

TEST(Coff, NearestLineFromDwarf) {
  oxl *abfd = coff_test_open_object(dwarf_image().build());
  ASSERT_NE(abfd, nullptr);
  ASSERT_EQ(symbols_of(abfd).size(), 1u);
  struct dwarf_case {
    oxl_vma offset;
    unsigned int line;
  } cases[] = {{0, 1}, {3, 1}, {4, 3}, {15, 3}};
  for (const dwarf_case &c : cases) {
    SCOPED_TRACE(c.offset);
    const char *file = nullptr, *function = nullptr;
    unsigned int line = 0;
    ASSERT_TRUE(oxl_find_nearest_line(abfd, abfd->sections, nullptr, c.offset, &file, &function, &line));
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file, "a.c");
    EXPECT_EQ(line, c.line);
  }
  const char *file, *function;
  unsigned int line;
  // The unit has no inlined functions, so there is no caller to report after a successful lookup.
  EXPECT_FALSE(oxl_find_inliner_info(abfd, &file, &function, &line));
  oxl_close(abfd);
}

TEST(Coff, NearestLineFromStabs) {
  coff_image img;
  img.flags = F_RELFLG;
  coff_image_section text, stab, stabstr;
  text.name = ".text";
  text.data = bytes_of(16, 0);
  // The length is passed because the text contains zero bytes, and a plain C string would end at
  // the first one. "a.c" starts at offset 1 and "main:F1" at 5, which are the offsets used in the
  // entries below.
  const std::string strings("\0a.c\0main:F1\0", 13);
  coff_bytes st;
  st.u32(0).u8(0).u8(0).u16(4).u32(uint32_t(strings.size())); // header
  st.u32(1).u8(0x64).u8(0).u16(0).u32(0);                     // N_SO a.c
  st.u32(5).u8(0x24).u8(0).u16(1).u32(0);                     // N_FUN main at 0
  st.u32(0).u8(0x44).u8(0).u16(7).u32(4);                     // line 7 at +4
  st.u32(0).u8(0x44).u8(0).u16(9).u32(8);                     // line 9 at +8
  stab.name = ".stab";
  stab.data = st.b;
  stab.flags = 0;
  stabstr.name = ".stabstr";
  stabstr.data.assign(strings.begin(), strings.end());
  stabstr.flags = 0;
  img.sections = {text, stab, stabstr};
  img.sym("x", 0, 1, 0, C_EXT, 0);
  oxl *abfd = coff_test_open_object(img.build());
  ASSERT_NE(abfd, nullptr);
  const char *file = nullptr, *function = nullptr;
  unsigned int line = 0;
  ASSERT_TRUE(oxl_find_nearest_line(abfd, abfd->sections, nullptr, 6, &file, &function, &line));
  EXPECT_STREQ(file, "a.c");
  ASSERT_NE(function, nullptr);
  // The part of the entry from the colon on describes the type and is not included in the function
  // name.
  EXPECT_STREQ(function, "main");
  EXPECT_EQ(line, 7u);
  oxl_close(abfd);
}

// The lookups that work on an image in memory are repeated on a real file, so the answers must not
// depend on where the bytes come from.
TEST(Coff, DiskFileIsReadThroughItsMapping) {
  std::vector<uint8_t> bytes = lines_image().build();
  std::string path = testing::TempDir() + "coff-mapped.o";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  oxl *abfd = oxl_openr(path.c_str(), nullptr);
  ASSERT_NE(abfd, nullptr);
  // The test target is put in by hand, and the bit is cleared to mark it as chosen rather than as
  // a default. Both must happen before the format check, which uses them.
  abfd->target = &coff_test_vec;
  abfd->bits &= ~OXL_TARGET_DEFAULTED;
  ASSERT_TRUE(oxl_check_format(abfd, oxl_object));
  ASSERT_EQ(symbols_of(abfd).size(), 6u);
  for (const line_case &c : line_cases) check_line(abfd, c);
  // The file is closed before it is removed, so the library is finished with its contents by then.
  oxl_close(abfd);
  remove(path.c_str());
}

} // namespace
