// The image formats: S-records, Intel hex, Verilog hex and raw binary.
// Round trips of an ARM program, the record-level examples of each format
// and damaged records.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "oxl/oxl.h"
#include "oxl/simple.h"
#include "test_util.h"

using formats_test::read_file;
using formats_test::temp_file;

namespace {

// The formats of the error handler's messages, in order.
std::vector<std::string> messages;
// Only the format string is kept and the arguments are dropped, so tests compare the raw pattern
// with its %B and %d instead of a text that holds a random temporary path.
void capture(const char *format, ...) { messages.push_back(format); }

// Swaps the process-wide error handler for the life of the object and puts the former one back on
// scope exit, even when an ASSERT returns early. The message list is shared by the tests, so it is
// emptied on entry; its contents stay readable until the next capture starts.
struct handler_capture {
  oxl_error_handler_type old;
  handler_capture() : old(oxl_set_error_handler(capture)) { messages.clear(); }
  ~handler_capture() { oxl_set_error_handler(old); }
};

struct piece {
  oxl_vma lma;
  std::string bytes;
  // The default makes a piece loadable. Tests that leave out one of these flags do so to check
  // that the writer skips the piece.
  uint32_t flags = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS;
};

// Builds an output file in two passes: sections with their flags, address and size first, contents
// second. False means that some step failed, and the callers then print or check oxl_get_error().
bool write_image(const char *path, const char *target, const std::vector<piece> &pieces, oxl_vma start = 0) {
  oxl *o = oxl_openw(path, target);
  if (!o || !oxl_set_format(o, oxl_object)) return false;
  std::vector<oxl_section *> secs;
  for (size_t i = 0; i < pieces.size(); i++) {
    static const char *const names[] = {".s0", ".s1", ".s2", ".s3", ".s4", ".s5", ".s6", ".s7"};
    // The name table bounds the number of pieces at eight; a ninth makes the call fail instead of
    // reading past the table. The names follow the order of the pieces, not their addresses, and
    // the Tektronix test expects them in its records.
    if (i >= sizeof names / sizeof names[0]) return false;
    oxl_section *s = oxl_make_section_anyway_with_flags(o, names[i], pieces[i].flags);
    if (!s) return false;
    // Both addresses are set alike, so a test need not care which of the two a writer uses.
    s->vma = s->lma = pieces[i].lma;
    oxl_set_section_size(o, s, oxl_size_type(pieces[i].bytes.size()));
    secs.push_back(s);
  }
  // Contents go in only once the whole layout is known, since the record type or base address of
  // the output can depend on sections that come later in the list. An empty piece keeps its
  // section but gets no contents call.
  for (size_t i = 0; i < pieces.size(); i++)
    if (!pieces[i].bytes.empty() &&
        !oxl_set_section_contents(o, secs[i], pieces[i].bytes.data(), 0, oxl_size_type(pieces[i].bytes.size())))
      return false;
  o->start_address = start;
  // The result of the close is passed on, so a failure that shows up only while the file is being
  // finished still reaches the test.
  return oxl_close(o);
}

// The bytes of every loadable section by address; sections listed too.
struct image {
  // Stays false until the format is recognised, and turns false again if the contents of a
  // loadable section cannot be read.
  bool ok = false;
  std::map<oxl_vma, uint8_t> bytes;
  std::vector<std::pair<oxl_vma, oxl_size_type>> sections;
  oxl_vma start = 0;
  // Values are stored as the symbol table gives them, without the section's address added.
  std::vector<std::pair<std::string, oxl_vma>> symbols;
};

// A null target leaves the choice of format to recognition; a name forces one. On failure the
// result is returned with ok false, and callers look at oxl_get_error() for the reason.
image read_image(const char *path, const char *target = nullptr) {
  image im;
  oxl *abfd = oxl_openr(path, target);
  if (!abfd) return im;
  if (!oxl_check_format(abfd, oxl_object)) {
    oxl_close(abfd);
    return im;
  }
  im.ok = true;
  im.start = abfd->start_address;
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    // All three flags must be present together, hence the comparison with the full mask; testing
    // for a nonzero result would let in sections that have only one or two of them.
    if ((s->flags & (SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS)) != (SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS)) continue;
    im.sections.push_back({s->lma, s->size});
    std::string buf(s->size, '\0');
    if (s->size && !oxl_get_section_contents(abfd, s, buf.data(), 0, s->size)) im.ok = false;
    // Bytes are keyed by load address, so two images compare equal even when their sections are
    // split differently. Where sections overlap, the later one in the list wins.
    for (oxl_size_type i = 0; i < s->size; i++) im.bytes[s->lma + i] = uint8_t(buf[i]);
  }
  long bound = abfd->target->get_symtab_upper_bound(abfd);
  if (bound > 0) {
    // The bound is in bytes, so it is divided by the pointer size; the extra slot covers a
    // remainder and keeps the array from being empty.
    std::vector<oxl_symbol *> syms(size_t(bound) / sizeof(oxl_symbol *) + 1);
    long n = abfd->target->canonicalize_symtab(abfd, syms.data());
    // A negative count, like zero, skips the loop and leaves the symbol list empty.
    for (long i = 0; i < n; i++) im.symbols.push_back({syms[i]->name, syms[i]->value});
  }
  oxl_close(abfd);
  return im;
}

// A text that is refused: the error and the one message (null: none).
struct refused_case {
  const char *what;
  std::string text;
  const char *message;
  oxl_error_type error;
};

// Recognition fails with the error and the one message (or none).
void expect_refused(const refused_case &r) {
  SCOPED_TRACE(r.what);
  temp_file f(r.text);
  // Installed before the file is opened, so that messages from both opening and recognition are
  // counted.
  handler_capture h;
  oxl *abfd = oxl_openr(f.path(), nullptr);
  ASSERT_NE(abfd, nullptr);
  EXPECT_FALSE(oxl_check_format(abfd, oxl_object));
  EXPECT_EQ(oxl_get_error(), r.error) << oxl_errmsg(oxl_get_error());
  if (r.message) {
    // This has to be an ASSERT: with no message captured, the next line would index an empty
    // vector.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], r.message);
  } else {
    // The streamed messages[0] is evaluated only when the expectation fails, which is when the
    // list has an element to show.
    EXPECT_TRUE(messages.empty()) << messages[0];
  }
  oxl_close(abfd);
}

// A text that reads: the sections (address and size) and the start it gives.
struct read_case {
  const char *what;
  std::string text;
  std::vector<std::pair<oxl_vma, oxl_size_type>> sections;
  oxl_vma start;
};

// Compares the section list in file order along with the start address. Contents are not compared,
// so a test that cares about the bytes has to call read_image itself.
void expect_read(const read_case &r) {
  SCOPED_TRACE(r.what);
  temp_file f(r.text);
  image im = read_image(f.path());
  ASSERT_TRUE(im.ok) << oxl_errmsg(oxl_get_error());
  EXPECT_EQ(im.sections, r.sections);
  EXPECT_EQ(im.start, r.start);
}

// ------------------------------------------------------------ round trips

TEST(ImageRoundTrip, ArmProgramThroughEveryFormat) {
  // This read supplies the expected byte map. The file is then opened a second time because
  // write_image needs the contents section by section, which the map no longer shows.
  image elf = read_image("elf/hello-arm4t.elf");
  ASSERT_TRUE(elf.ok);
  ASSERT_FALSE(elf.bytes.empty());
  std::vector<piece> pieces;
  oxl *abfd = oxl_openr("elf/hello-arm4t.elf", nullptr);
  ASSERT_TRUE(oxl_check_format(abfd, oxl_object));
  // Starts at the highest address so that the first section found replaces it.
  oxl_vma low = ~oxl_vma(0);
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    // Empty sections are passed over as well: they add no bytes, yet could pull the lowest address
    // down and shift the offsets checked for the binary format.
    if ((s->flags & (SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS)) != (SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS) || !s->size)
      continue;
    std::string buf(s->size, '\0');
    ASSERT_TRUE(oxl_get_section_contents(abfd, s, buf.data(), 0, s->size));
    pieces.push_back({s->lma, buf});
    low = std::min(low, s->lma);
  }
  oxl_vma entry = abfd->start_address;
  oxl_close(abfd);

  for (const char *target : {"srec", "symbolsrec", "ihex", "tekhex", "binary"}) {
    SCOPED_TRACE(target);
    temp_file f;
    ASSERT_TRUE(write_image(f.path(), target, pieces, entry)) << oxl_errmsg(oxl_get_error());
    // Raw binary has nothing in its contents to recognise it by, so it is the one format here that
    // must be named when read back.
    bool named = strcmp(target, "binary") == 0;
    image back = read_image(f.path(), named ? target : nullptr);
    ASSERT_TRUE(back.ok) << oxl_errmsg(oxl_get_error());
    if (named) {
      // One section from the lowest address: the pieces at their offsets.
      for (const auto &[addr, byte] : elf.bytes) ASSERT_EQ(back.bytes.at(addr - low), byte) << addr;
    } else {
      // Comparing the whole maps also catches surplus bytes. The binary branch cannot do this, as
      // gaps between pieces come back there as extra bytes.
      EXPECT_EQ(back.bytes, elf.bytes);
      // A Tektronix file's end record always gives address 0.
      if (strcmp(target, "tekhex") != 0) {
        // Raw binary does not reach this check, having no record to carry a start address.
        EXPECT_EQ(back.start, entry);
      }
    }
  }
}

// ------------------------------------------------------------ S-records

TEST(Srec, RecordsBecomeSections) {
  // Count 0x13 is 19: two address bytes, 16 data bytes and the checksum. The sum 0x13 + 0x10 +
  // 0x00 + 0x78 is 0x9B, whose complement is the final 64.
  const std::string s1a = "S1131000000102030405060708090A0B0C0D0E0F64\r\n";
  const std::string s1b = "S1131010101112131415161718191A1B1C1D1E1F54\r\n";
  const std::string s1c = "S1132000000102030405060708090A0B0C0D0E0F54\r\n";
  // The first record covers 0x1000 to 0x100F and the second starts at 0x1010, so they join into 32
  // bytes unless another line comes between them; the third starts at 0x2000 and needs its own
  // section.
  const read_case rows[] = {
      {"contiguous records, then a gap", s1a + s1b + s1c + "S9030000FC\r\n", {{0x1000, 32}, {0x2000, 16}}, 0},
      {"a $ line splits a run", s1a + "$$ x\r\n" + s1b, {{0x1000, 16}, {0x1010, 16}}, 0},
      {"a header splits a run", s1a + "S0030000FC\r\n" + s1b, {{0x1000, 16}, {0x1010, 16}}, 0},
      {"nothing after a good terminator is read", s1a + "S9031234B6\r\ngarbage ~~", {{0x1000, 16}}, 0x1234},
      {"S2 and S8", "S2050100003ABF\r\nS804010000FA\r\n", {{0x10000, 1}}, 0x10000},
      {"S3 and S7", "S30601000000AA4E\r\nS70501000000F9\r\n", {{0x1000000, 1}}, 0x1000000},
      {"S5 and S4 are skipped", s1a + "S5030001FB\r\n" + "S4030000FC\r\n", {{0x1000, 16}}, 0},
  };
  for (const read_case &r : rows)
    expect_read(r);
}

// The $$ line separates two records whose addresses are adjacent, so a reader that went by
// addresses alone would run on from 0x100F into 0x1010.
TEST(Srec, SectionReaderStopsAtItsOwnSize) {
  // Two runs that touch: the first section must not take the second's data.
  temp_file f("S1131000000102030405060708090A0B0C0D0E0F64\r\n$$\r\n"
              "S1131010101112131415161718191A1B1C1D1E1F54\r\n");
  image im = read_image(f.path());
  ASSERT_TRUE(im.ok);
  ASSERT_EQ(im.sections.size(), 2u);
  // The two bytes on either side of the border: the last of the first section and the first of the
  // second.
  EXPECT_EQ(im.bytes.at(0x100f), 0x0f);
  EXPECT_EQ(im.bytes.at(0x1010), 0x10);
}

TEST(Srec, SymbolLines) {
  // Differs from the good text below only in the tab before gamma, so the tab alone accounts for
  // the refusal.
  temp_file f("$$ prog\r\n  alpha $1000\r\n  beta $\r\n\tgamma 12 delta $ff\r\n$$ \r\n"
              "S1131000000102030405060708090A0B0C0D0E0F64\r\n");
  {
    // The inner block ends the capture before the good file is read, so later messages go to the
    // usual handler again.
    handler_capture h;
    image bad = read_image(f.path(), "symbolsrec");
    EXPECT_FALSE(bad.ok);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "%B:%d: Unexpected character `%s' in S-record file\n");
  }
  temp_file g("$$ prog\r\n  alpha $1000\r\n  beta $\r\n  gamma 12 delta $ff\r\n$$ \r\n"
              "S1131000000102030405060708090A0B0C0D0E0F64\r\n");
  image im = read_image(g.path());
  ASSERT_TRUE(im.ok) << oxl_errmsg(oxl_get_error());
  // Values are hexadecimal with or without the $, so "12" gives 0x12, and a $ without digits gives
  // 0. One line may hold several symbols, as gamma and delta show.
  std::vector<std::pair<std::string, oxl_vma>> want = {{"alpha", 0x1000}, {"beta", 0}, {"gamma", 0x12}, {"delta", 0xff}};
  EXPECT_EQ(im.symbols, want);
}

// The last byte decides, not the end address: 16 bytes at 0xFFF0 end at 0xFFFF and fit a two-byte
// address, while a 17th lies at 0x10000 and needs three. The terminator changes along with the
// data records.
TEST(Srec, RecordTypeFollowsHighestAddress) {
  struct row {
    oxl_vma lma;
    size_t size;
    const char *data_type;
    const char *end_type;
  };
  const row rows[] = {
      {0xfff0, 16, "S1", "S9"},
      {0xfff0, 17, "S2", "S8"},
      {0xfffff0, 16, "S2", "S8"},
      {0xfffff0, 17, "S3", "S7"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.lma + r.size);
    temp_file f;
    ASSERT_TRUE(write_image(f.path(), "srec", {{r.lma, std::string(r.size, 'x')}}));
    std::string text = read_file(f.path());
    // The first line is the S0 header, so the first data record starts after the first line end.
    size_t second = text.find("\r\n") + 2;
    EXPECT_EQ(text.substr(second, 2), r.data_type);
    // The file's closing line end starts at size - 2. Searching back from size - 3 steps over it
    // and finds the end of the line before, after which the terminator starts.
    size_t last = text.rfind("\r\n", text.size() - 3) + 2;
    EXPECT_EQ(text.substr(last, 2), r.end_type);
  }
}

// Forty bytes split into records of 16, 16 and 8; the last has count 0x0B, that is 2 + 8 + 1. The
// piece at 0x2000 lacks SEC_LOAD and must leave no record, which the count of five lines confirms.
TEST(Srec, WrittenRecords) {
  temp_file f;
  std::string forty(40, '\0');
  for (int i = 0; i < 40; i++) forty[i] = char(i);
  ASSERT_TRUE(write_image(f.path(), "srec",
                          {{0x2000, "\x01\x02", SEC_ALLOC | SEC_HAS_CONTENTS}, {0x1000, forty}}, 0x1000));
  std::string text = read_file(f.path());
  std::vector<std::string> lines;
  for (size_t p = 0, e; (e = text.find("\r\n", p)) != std::string::npos; p = e + 2) lines.push_back(text.substr(p, e - p));
  ASSERT_EQ(lines.size(), 5u);
  // The rest of the header is left unchecked because it spells the temporary file's name, which
  // changes from run to run.
  EXPECT_EQ(lines[0].substr(0, 2), "S0");
  EXPECT_EQ(lines[1], "S1131000000102030405060708090A0B0C0D0E0F64");
  EXPECT_EQ(lines[2], "S1131010101112131415161718191A1B1C1D1E1F54");
  EXPECT_EQ(lines[3], "S10B10202021222324252627A8");
  EXPECT_EQ(lines[4], "S9031000EC");
}

TEST(Srec, HeaderNameIsCutToForty) {
  temp_file f("", "formats-test-with-a-name-well-beyond-forty-characters-");
  ASSERT_TRUE(write_image(f.path(), "srec", {{0, "a"}}));
  std::string text = read_file(f.path());
  std::string first = text.substr(0, text.find("\r\n"));
  // Count 0x2B: two address bytes, 40 name bytes and the checksum.
  EXPECT_EQ(first.substr(0, 8), "S02B0000");
  // Four characters for type and count, four for the address, two for each of the 40 name bytes
  // and two for the checksum make 90.
  EXPECT_EQ(first.size(), 4 + 4 + 2 * 40 + 2);
  std::string name;
  // The name's hex digits run from index 8 up to 87, just before the checksum.
  for (size_t i = 8; i < 88; i += 2) name += char(std::stoi(first.substr(i, 2), nullptr, 16));
  EXPECT_EQ(name, std::string(f.path()).substr(0, 40));
}

// Several rows put a good record first so that the damage sits on a later line. The row past the
// address space has a valid checksum: its first byte lands on 0xFFFFFFFF and only the second has
// no address left.
TEST(Srec, DamagedRecords) {
  const refused_case rows[] = {
      {"bad checksum", "S1131000000102030405060708090A0B0C0D0E0F65\r\n", "%B:%d: Bad checksum in S-record file\n",
       oxl_error_bad_value},
      {"count digit not hex", "S1041000AA41\r\nS1G4\r\n", "%B:%d: Unexpected character `%s' in S-record file\n",
       oxl_error_bad_value},
      {"short line", "S1131000000102\r\n", nullptr, oxl_error_file_truncated},
      {"stray character on a later line", "S1041000AA41\r\nX\r\n",
       "%B:%d: Unexpected character `%s' in S-record file\n", oxl_error_bad_value},
      {"count too small for the address", "S1011000\r\n", "%B:%d: Unexpected character `%s' in S-record file\n",
       oxl_error_bad_value},
      {"data past the end of the address space", "S307FFFFFFFFAABB97\r\n", nullptr, oxl_error_bad_value},
      {"$ line without an end", "S1041000AA41\r\n$$ name", nullptr, oxl_error_file_truncated},
  };
  for (const refused_case &r : rows)
    expect_refused(r);
}

// Declared ahead because the symbol test below uses it before the section on Tektronix hex defines
// it.
std::string tek(char type, const std::string &body);

// Writes one section ".s0" of 16 bytes at 0x2000 and the symbols.
struct out_symbol {
  const char *name;
  // For a symbol in .s0 this is an offset from the section, so 4 is written as address 0x2004; for
  // an absolute symbol it is the address itself.
  oxl_vma value;
  uint32_t flags;
  int section; // 0: absolute, 1: .s0, 2: undefined
};

// Takes at most seven symbols, since the table has eight slots and the last one used holds the
// closing null. There is no bounds check, so a longer list needs a larger table.
bool write_with_symbols(const char *path, const char *target, const std::vector<out_symbol> &syms) {
  oxl *o = oxl_openw(path, target);
  if (!o || !oxl_set_format(o, oxl_object)) return false;
  oxl_section *s = oxl_make_section_with_flags(o, ".s0", SEC_ALLOC | SEC_LOAD | SEC_DATA | SEC_HAS_CONTENTS);
  s->vma = s->lma = 0x2000;
  // No link step maps this section to another, so it serves as its own output section.
  s->output_section = s;
  oxl_set_section_size(o, s, 16);
  static oxl_symbol *table[8];
  size_t n = 0;
  for (const out_symbol &os : syms) {
    oxl_symbol *sym = oxl_make_empty_symbol(o);
    sym->name = os.name;
    sym->value = os.value;
    sym->flags = os.flags;
    sym->section = os.section == 0 ? oxl_abs_section : os.section == 1 ? s : oxl_und_section;
    table[n++] = sym;
  }
  table[n] = nullptr;
  oxl_set_symtab(o, table, unsigned(n));
  std::string data(16, '\x11');
  if (!oxl_set_section_contents(o, s, data.data(), 0, 16)) return false;
  return oxl_close(o);
}

// The same four symbols go through two writers with different rules: symbolsrec drops the local
// label .Lskip and keeps long names whole, while tekhex keeps the label and shortens the long
// name.
TEST(ImageSymbols, WrittenAndReadBack) {
  const std::vector<out_symbol> syms = {
      {"alpha", 0x1000, SYM_GLOBAL, 0}, {".Lskip", 1, SYM_LOCAL, 1}, {"beta", 4, SYM_GLOBAL, 1},
      {"a_name_of_twenty_chr", 2, SYM_LOCAL, 1}};
  {
    temp_file f;
    ASSERT_TRUE(write_with_symbols(f.path(), "symbolsrec", syms));
    std::string text = read_file(f.path());
    std::string head = std::string("$$ ") + f.path() + "\r\n  alpha $1000\r\n  beta $2004\r\n"
                       "  a_name_of_twenty_chr $2002\r\n$$ \r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    image im = read_image(f.path());
    ASSERT_TRUE(im.ok);
    std::vector<std::pair<std::string, oxl_vma>> want = {
        {"alpha", 0x1000}, {"beta", 0x2004}, {"a_name_of_twenty_chr", 0x2002}};
    EXPECT_EQ(im.symbols, want);
  }
  {
    temp_file f;
    ASSERT_TRUE(write_with_symbols(f.path(), "tekhex", syms));
    std::string text = read_file(f.path());
    // Absolute "A" is 2, data "D" 4 and "d" 8; names are cut to 16.
    EXPECT_NE(text.find(tek('3', "5*ABS*" "2" "5alpha" "41000")), std::string::npos) << text;
    // Each field carries its length as a leading digit: "3.s0" is a name of three characters and
    // "42004" the four digits 2004. In the next line, length digit 0 stands for 16.
    EXPECT_NE(text.find(tek('3', "3.s0" "4" "4beta" "42004")), std::string::npos) << text;
    EXPECT_NE(text.find(tek('3', "3.s0" "8" "0a_name_of_twenty" "42002")), std::string::npos) << text;
    image im = read_image(f.path());
    ASSERT_TRUE(im.ok);
    ASSERT_EQ(im.symbols.size(), 4u); // .Lskip too: the format keeps locals
    EXPECT_EQ(im.symbols[0], (std::pair<std::string, oxl_vma>("alpha", 0x1000)));
  }
  {
    // Undefined symbols cannot be written.
    temp_file f;
    EXPECT_FALSE(write_with_symbols(f.path(), "tekhex", {{"undef", 0, SYM_GLOBAL, 2}}));
    EXPECT_EQ(oxl_get_error(), oxl_error_wrong_format);
  }
}

// ------------------------------------------------------------ Intel hex

TEST(Ihex, WrittenRecords) {
  // Rows pair the pieces with the exact lines expected, and the file is then read back to check
  // that the base records lead to the same addresses.
  struct row {
    const char *what;
    std::vector<piece> pieces;
    oxl_vma start;
    std::vector<std::string> lines;
  };
  std::string b32(32, '\0');
  for (int i = 0; i < 32; i++) b32[i] = char(i);
  // A type 2 base counts in units of 16, so 1000 means 0x10000 and address 0x12340 becomes offset
  // 2340. A type 4 base gives the upper 16 bits, so 0010 means 0x100000. When the writer goes from
  // the first kind to the second, it sets the segment base back to 0 beforehand, or both would
  // apply.
  const row rows[] = {
      {"a record never crosses 64 KiB",
       {{0x0fff0, b32}},
       0,
       {":10FFF000000102030405060708090A0B0C0D0E0F89", ":020000021000EC",
        ":10000000101112131415161718191A1B1C1D1E1F78", ":00000001FF"}},
      {"segment base", {{0x12340, "\xAA"}}, 0, {":020000021000EC", ":01234000AAF2", ":00000001FF"}},
      {"linear base", {{0x00100000, "\xAA"}}, 0, {":020000040010EA", ":01000000AA55", ":00000001FF"}},
      {"segment then linear",
       {{0x12340, "\xAA"}, {0x00100000, "\xBB"}},
       0,
       {":020000021000EC", ":01234000AAF2", ":020000020000FC", ":020000040010EA", ":01000000BB44", ":00000001FF"}},
      {"start address at most 0xFFFFF", {{0, "\x01"}}, 0x8000, {":0100000001FE", ":040000030000800079", ":00000001FF"}},
      {"larger start address", {{0, "\x01"}}, 0x00100000, {":0100000001FE", ":0400000500100000E7", ":00000001FF"}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    temp_file f;
    ASSERT_TRUE(write_image(f.path(), "ihex", r.pieces, r.start));
    std::string text = read_file(f.path());
    std::vector<std::string> lines;
    for (size_t p = 0, e; (e = text.find("\r\n", p)) != std::string::npos; p = e + 2)
      lines.push_back(text.substr(p, e - p));
    EXPECT_EQ(lines, r.lines);
    image back = read_image(f.path());
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.start, r.start);
    // The expected map is built from the pieces themselves, independently of the order or the
    // records in which they were written.
    std::map<oxl_vma, uint8_t> bytes;
    for (const piece &p : r.pieces)
      for (size_t i = 0; i < p.bytes.size(); i++) bytes[p.lma + oxl_vma(i)] = uint8_t(p.bytes[i]);
    EXPECT_EQ(back.bytes, bytes);
  }
}

TEST(Ihex, RecordsRead) {
  // In the last row the two bytes 0010 are taken as the upper half of the start address, giving
  // 0x100000. In the row before it, the bytes at 0 and 1 still join into one section across the
  // empty record.
  const read_case rows[] = {
      {"no end record", ":0100000001FE\r\n", {{0, 1}}, 0},
      {"text after the end record", ":0100000001FE\r\n:00000001FF\r\nnot hex at all", {{0, 1}}, 0},
      {"end record's address as start", ":0100000001FE\r\n:00123401B9\r\n", {{0, 1}}, 0x1234},
      {"start record wins over the end record", ":0400000300008000" "79\r\n:00123401B9\r\n", {}, 0x8000},
      {"empty data record neither makes nor ends a section",
       ":0100000001FE\r\n:00000000" "00\r\n:0100010002FC\r\n",
       {{0, 2}},
       0},
      {"two-byte linear start", ":020000050010E9\r\n", {}, 0x100000},
  };
  for (const read_case &r : rows)
    expect_read(r);
}

TEST(Ihex, DamagedRecords) {
  // The length rows each carry one data byte under a correct checksum, so the length is what gets
  // refused. In the last row, base FFFF and offset FFFF put the first byte at 0xFFFFFFFF and leave
  // none for the second.
  const refused_case rows[] = {
      {"bad checksum", ":0100000001FF\r\n", "%B:%u: bad checksum in Intel Hex file (expected %u, found %u)",
       oxl_error_bad_value},
      {"odd digit count", ":0100000001F\r\n", "%B:%d: unexpected character `%s' in Intel Hex file",
       oxl_error_bad_value},
      {"short line", ":01000000", nullptr, oxl_error_file_truncated},
      {"unknown type", ":0100000001FE\r\n:00000006FA\r\n", "%B:%u: unrecognized ihex type %u in Intel Hex file",
       oxl_error_bad_value},
      {"type 2 length", ":0100000001FE\r\n:0100000200FD\r\n",
       "%B:%u: bad extended address record length in Intel Hex file", oxl_error_bad_value},
      {"type 3 length", ":0100000001FE\r\n:0100000300FC\r\n",
       "%B:%u: bad extended start address length in Intel Hex file", oxl_error_bad_value},
      {"type 4 length", ":0100000001FE\r\n:0100000400FB\r\n",
       "%B:%u: bad extended linear address record length in Intel Hex file", oxl_error_bad_value},
      {"type 5 length", ":0100000001FE\r\n:0100000500FA\r\n",
       "%B:%u: bad extended linear start address length in Intel Hex file", oxl_error_bad_value},
      {"stray character", ":0100000001FE\r\nx", "%B:%d: unexpected character `%s' in Intel Hex file",
       oxl_error_bad_value},
      {"data past the end of the address space", ":02000004FFFFFC\r\n:02FFFF00AABB9B\r\n", nullptr,
       oxl_error_bad_value},
  };
  for (const refused_case &r : rows)
    expect_refused(r);
}

// ------------------------------------------------------------ Tektronix hex

// One record with its length and checksum worked out.
std::string tek(char type, const std::string &body) {
  // Gives the value a character adds to the checksum: digits 0 to 9, capitals 10 to 35, four
  // punctuation marks 36 to 39 and small letters 40 to 65. Other characters count as 0, so bodies
  // should keep to this set.
  auto value = [](char c) -> unsigned {
    if (c >= '0' && c <= '9') return unsigned(c - '0');
    if (c >= 'A' && c <= 'Z') return unsigned(c - 'A' + 10);
    if (c >= 'a' && c <= 'z') return unsigned(c - 'a' + 40);
    return c == '$' ? 36 : c == '%' ? 37 : c == '.' ? 38 : c == '_' ? 39 : 0;
  };
  char len[3];
  // The length covers the two length digits, the type, the two checksum digits and the body, but
  // not the percent sign or the newline. Two hex digits hold at most 255, which limits the body to
  // 250 characters.
  snprintf(len, sizeof len, "%02X", unsigned(body.size() + 5));
  // The checksum digits themselves stay out of the sum. For type 8 and body "10" the length is 07
  // and the sum 0 + 7 + 8 + 1 + 0 = 16, which gives "%0781010".
  unsigned sum = value(len[0]) + value(len[1]) + value(type);
  for (char c : body) sum += value(c);
  char chk[3];
  snprintf(chk, sizeof chk, "%02X", sum & 0xff);
  return std::string("%") + len + type + chk + body + "\n";
}

TEST(Tekhex, RecordsRead) {
  // Data 01 02 at 0x1000; ".text" from 0x1000 to 0x1004 (two bytes never
  // written read as 0); a global and a local symbol; carriage returns
  // between records are skipped.
  std::string text = tek('6', "41000" "0102") + "\r" + tek('3', "5.text" "1" "41000" "41004" "2" "5start" "41000" "7" "5local" "41003") +
                     tek('8', "10");
  temp_file f(text);
  image im = read_image(f.path());
  ASSERT_TRUE(im.ok) << oxl_errmsg(oxl_get_error());
  ASSERT_EQ(im.sections.size(), 1u);
  EXPECT_EQ(im.sections[0], (std::pair<oxl_vma, oxl_size_type>(0x1000, 4)));
  std::map<oxl_vma, uint8_t> want = {{0x1000, 1}, {0x1001, 2}, {0x1002, 0}, {0x1003, 0}};
  EXPECT_EQ(im.bytes, want);
  // Values come back relative to the section: 0x1000 and 0x1003 less the base 0x1000.
  std::vector<std::pair<std::string, oxl_vma>> syms = {{"start", 0}, {"local", 3}};
  EXPECT_EQ(im.symbols, syms);
}

// Data goes out in blocks of 32 bytes. The 40 bytes fill one block and 8 bytes of the next, whose
// other 24 appear as 48 zero digits. The piece at 0x3000 is all zero and gets no data record, only
// a section record with its start and its end, which is one past the last byte.
TEST(Tekhex, WrittenRecords) {
  temp_file f;
  std::string forty(40, '\0');
  for (int i = 0; i < 40; i++) forty[i] = char(i + 1);
  ASSERT_TRUE(write_image(f.path(), "tekhex", {{0x2000, forty}, {0x3000, std::string(32, '\0')}}));
  std::string text = read_file(f.path());
  std::string rest;
  for (int i = 32; i < 40; i++) put_hex2(rest, unsigned(i + 1));
  std::string first;
  for (int i = 0; i < 32; i++) put_hex2(first, unsigned(i + 1));
  std::string want = tek('6', "42000" + first) + tek('6', "42020" + rest + std::string(48, '0')) +
                     tek('3', "3.s014200042028") + tek('3', "3.s114300043020") + "%0781010\n";
  EXPECT_EQ(text, want);
}

TEST(Tekhex, DamagedRecordsAreNotRecognised) {
  // The first two rows are spelled out because tek() would supply a correct length. The others
  // have a valid length and checksum, so the fault lies in the body, such as a name said to have
  // nine characters when five follow.
  const std::string rows[] = {
      "%0X6", "%1060041000", tek('3', "5.text5x"), tek('3', "5.text1"), tek('3', "9.text"),
      tek('6', "9FFFFFFFFF01"), tek('3', "5.text142000410"),
  };
  for (const std::string &r : rows) {
    SCOPED_TRACE(r);
    temp_file f(r);
    oxl *abfd = oxl_openr(f.path(), "tekhex");
    ASSERT_NE(abfd, nullptr);
    // Calls this format's own check directly, so the outcome does not depend on how
    // oxl_check_format goes through other formats.
    EXPECT_FALSE(abfd->target->check_format[oxl_object](abfd));
    oxl_close(abfd);
  }
}

// ------------------------------------------------------------ Verilog hex

TEST(Verilog, WrittenLines) {
  struct row {
    const char *what;
    std::vector<piece> pieces;
    std::string text;
  };
  std::string twenty(20, '\0');
  for (int i = 0; i < 20; i++) twenty[i] = char(0xA0 + i);
  // In the second row the pieces are given in descending order and must come out ascending, each
  // with its own address line even though 0x1010 follows straight on 0x100F. In the third, each
  // piece lacks either SEC_LOAD or SEC_ALLOC, so the file stays empty.
  const row rows[] = {
      {"address line and lines of 16",
       {{0x8000, twenty}},
       "@00008000\r\nA0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF \r\nB0 B1 B2 B3 \r\n"},
      {"touching pieces are not merged",
       {{0x1010, std::string(1, '\x02')}, {0x1000, std::string(16, '\x01')}},
       "@00001000\r\n01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 \r\n@00001010\r\n02 \r\n"},
      {"not loadable", {{0x1000, "\xAB", SEC_ALLOC | SEC_HAS_CONTENTS}, {0x2000, "\xCD", SEC_LOAD | SEC_HAS_CONTENTS}}, ""},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    temp_file f;
    ASSERT_TRUE(write_image(f.path(), "verilog", r.pieces));
    EXPECT_EQ(read_file(f.path()), r.text);
  }
}

// ------------------------------------------------------------ raw binary

TEST(Binary, ReadAsOneSectionWithSymbols) {
  temp_file f(std::string(1000, 'z'));
  image im = read_image(f.path(), "binary");
  ASSERT_TRUE(im.ok);
  ASSERT_EQ(im.sections.size(), 1u);
  EXPECT_EQ(im.sections[0], (std::pair<oxl_vma, oxl_size_type>(0, 1000)));
  std::string base = std::string("_binary_") + f.path();
  // Each character of the path that is not a letter or digit turns into an underscore, so
  // "/tmp/a-b" gives "_binary__tmp_a_b". The cast is needed because isalnum is undefined for
  // negative char values.
  for (char &c : base)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  std::vector<std::pair<std::string, oxl_vma>> want = {{base + "_start", 0}, {base + "_end", 1000}, {base + "_size", 1000}};
  EXPECT_EQ(im.symbols, want);
  // Without the target name the vector is never chosen.
  EXPECT_FALSE(read_image(f.path()).ok);
}

TEST(Binary, WrittenAtLoadAddressLessLowest) {
  temp_file f;
  // The lowest address is 0x8000, so the 'b' piece lands at offset 0x100. The piece at 0x4000 is
  // not loadable and the one at 0x100 is empty; were either counted, the base would drop and the
  // file would grow.
  ASSERT_TRUE(write_image(f.path(), "binary",
                          {{0x8100, std::string(16, 'b')},
                           {0x8000, std::string(16, 'a')},
                           {0x4000, std::string(4, 'n'), SEC_HAS_CONTENTS},
                           {0x100, "", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS}}));
  std::string text = read_file(f.path());
  // Offset 0x100 plus 16 bytes; the 0xF0 bytes between the two pieces are filled with zeros.
  ASSERT_EQ(text.size(), 0x110u);
  EXPECT_EQ(text.substr(0, 16), std::string(16, 'a'));
  EXPECT_EQ(text.substr(16, 0xf0), std::string(0xf0, '\0'));
  EXPECT_EQ(text.substr(0x100), std::string(16, 'b'));
}

} // namespace
