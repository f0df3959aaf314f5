// Damaged ELF headers: each gives a clear library error, never a crash.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

#include "elf_builder.h"
#include "oxl_message.h"
#include "oxl/elf.h"
#include "oxl/oxl.h"

namespace {

// mkstemp writes the unique name into the array, so it has to be writable. The file stays on disk
// until the caller unlinks the returned path.
std::string write_temp(const std::vector<uint8_t> &bytes) {
  char name[] = "/tmp/oxl-malformed-XXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
  return name;
}

// The handler takes no user argument, so the text gathers in this shared string. Tests clear it
// before each probe, or a message from one case could satisfy the next.
std::string messages;
void capture(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  messages += oxl_message_text(fmt, ap);
  va_end(ap);
  messages += '\n';
}

struct outcome {
  bool recognised;
  oxl_error_type error;
};

// The braced initialisers run left to right, so the error is read straight after the check that
// set it and before oxl_close can change it. The error means something only when recognised is
// false.
outcome probe(const std::vector<uint8_t> &bytes, const char *target = nullptr) {
  std::string path = write_temp(bytes);
  oxl *abfd = oxl_openr(path.c_str(), target);
  EXPECT_NE(abfd, nullptr);
  outcome o{oxl_check_format(abfd, oxl_object), oxl_get_error()};
  oxl_close(abfd);
  unlink(path.c_str());
  return o;
}

// make builds a fresh image when its row is reached, so no change carries over from one row to
// another.
struct malformed_case {
  const char *what;
  std::function<std::vector<uint8_t>()> make;
  bool recognised;
  oxl_error_type error;  // when not recognised
  const char *message;   // expected in the handler's output, or null
};

// Each row damages a small good object in one respect, and the first row shows that the undamaged
// object passes. Some damage must be tolerated when the file is opened, so recognised is true for
// several of the damaged rows.
TEST(Malformed, TableOfDamagedHeaders) {
  const malformed_case cases[] = {
      {"valid", [] { return one_insn_object().bytes(); }, true, oxl_error_no_error, nullptr},
      {"truncated identification", [] {
         auto b = one_insn_object().bytes();
         // The ELF identification alone takes 16 bytes, so 10 cannot hold it.
         b.resize(10);
         return b;
       }, false, oxl_error_file_not_recognized, nullptr},
      {"class 2", [] {
         auto e = one_insn_object();
         e.elf_class = 2;
         return e.bytes();
       }, false, oxl_error_file_not_recognized, nullptr},
      {"version 0", [] {
         auto e = one_insn_object();
         e.version = 0;
         return e.bytes();
       }, false, oxl_error_file_not_recognized, nullptr},
      {"data encoding 3", [] {
         auto e = one_insn_object();
         // ELF defines encoding 1 as little-endian and 2 as big-endian; 3 is neither.
         e.data_encoding = 3;
         return e.bytes();
       }, false, oxl_error_file_not_recognized, nullptr},
      {"section table past the end", [] {
         auto e = one_insn_object();
         e.shoff = 0x100000;
         return e.bytes();
       }, false, oxl_error_file_truncated, nullptr},
      {"section table cut short", [] {
         auto b = one_insn_object().bytes();
         // A 32-bit section header takes 40 bytes, so losing 20 leaves the last one half there.
         b.resize(b.size() - 20);
         return b;
       }, false, oxl_error_file_truncated, nullptr},
      {"huge section count", [] {
         auto e = one_insn_object();
         // 65279 headers of 40 bytes would need 2611160 bytes, far more than the file has.
         e.shnum = 0xfeff;
         return e.bytes();
       }, false, oxl_error_file_truncated, nullptr},
      {"section entry size 32", [] {
         auto e = one_insn_object();
         e.shentsize = 32;
         return e.bytes();
       }, false, oxl_error_file_not_recognized, nullptr},
      {"relocatable without section table", [] {
         auto e = one_insn_object();
         e.shoff = 0;
         return e.bytes();
       }, false, oxl_error_file_not_recognized, nullptr},
      {"string table index out of range", [] {
         auto e = one_insn_object();
         // Only the section names depend on this index, so it is reported and ignored rather than
         // failing the file.
         e.shstrndx = 9;
         return e.bytes();
       }, true, oxl_error_no_error, "has a corrupt string table index - ignoring"},
      {"link past the table", [] {
         auto e = one_insn_object();
         // The headers are the null one, .text and .shstrtab, numbered 0 to 2, so 3 is the first
         // index past the table.
         e.sections[0].link = 3;
         return e.bytes();
       }, false, oxl_error_file_not_recognized, nullptr},
      {"name offset past the string table", [] {
         auto e = one_insn_object();
         // 0x1000 is the 4096 of the expected message. The 17 is the size of the name table: one
         // leading zero byte, 6 bytes for ".text" and 10 for ".shstrtab", each with its
         // terminator.
         e.sections[0].name_offset = 0x1000;
         return e.bytes();
       }, false, oxl_error_file_not_recognized, "invalid string offset 4096 >= 17 for section `.shstrtab'"},
      {"huge string table", [] {
         auto e = one_insn_object();
         test_section s;
         s.name = ".strtab";
         s.type = 3;
         // Section names come from .shstrtab and not from this table, so its impossible size must
         // not stop the file from opening.
         s.size = 0x7fffffff;
         e.sections.push_back(s);
         return e.bytes();
       }, true, oxl_error_no_error, nullptr},
      {"section larger than the file", [] {
         auto e = one_insn_object();
         e.sections[0].size = 0x7ffffff0;
         return e.bytes();
       }, true, oxl_error_no_error, nullptr},
      {"overlapping sections", [] {
         auto e = one_insn_object();
         test_section d;
         d.name = ".data";
         d.flags = 3;
         d.data = {1, 2, 3, 4};
         d.offset = 52;
         // The section claims 200 bytes from the end of the 52-byte ELF header, though it brings 4
         // bytes of data, so its range runs over what else is stored there.
         d.size = 200;
         e.sections.push_back(d);
         return e.bytes();
       }, true, oxl_error_no_error, nullptr},
      {"group with a bad member", [] {
         auto e = one_insn_object();
         e.sections[0].flags |= 0x200;
         test_section g;
         g.name = ".group";
         g.type = 17;
         g.entsize = 4;
         // The first word holds the group's flags and the second names a member. 0x50 is header
         // 80, while the file has four headers.
         g.data = {1, 0, 0, 0, 0x50, 0, 0, 0};
         e.sections.push_back(g);
         return e.bytes();
       }, false, oxl_error_file_not_recognized, "invalid SHT_GROUP entry"},
      {"group of odd size", [] {
         auto e = one_insn_object();
         test_section g;
         g.name = ".group";
         g.type = 17;
         g.entsize = 4;
         // Six bytes make one whole 4-byte entry and half of another.
         g.data = {1, 0, 0, 0, 1, 0};
         e.sections.push_back(g);
         return e.bytes();
       }, false, oxl_error_file_not_recognized, nullptr},
      {"strings that link to each other", [] {
         auto e = one_insn_object();
         test_section a, b;
         a.name = ".s1";
         a.type = 3;
         a.data = {0, 'x', 0};
         // The two sections become headers 2 and 3 and each links to the other. A reader that
         // loads the linked section first would go round without end unless it notices the loop.
         a.link = 3;
         b = a;
         b.name = ".s2";
         b.link = 2;
         e.sections.push_back(a);
         e.sections.push_back(b);
         return e.bytes();
       }, false, oxl_error_file_not_recognized, nullptr},
      {"processor specific section", [] {
         auto e = one_insn_object();
         test_section x;
         x.name = ".proc";
         x.type = 0x70000010;
         e.sections.push_back(x);
         return e.bytes();
       }, false, oxl_error_file_not_recognized, "don't know how to handle processor specific section `.proc'"},
      {"machine 4 is not ARM", [] {
         auto e = one_insn_object();
         // The file is still recognised because a generic ELF vector takes it, as
         // GenericVectorTakesOtherMachines checks for the big-endian case.
         e.machine = 4;
         return e.bytes();
       }, true, oxl_error_no_error, nullptr},
      {"core file", [] {
         auto e = one_insn_object();
         e.type = 4;
         return e.bytes();
       }, false, oxl_error_file_not_recognized, nullptr},
      {"program headers past the end", [] {
         auto e = one_insn_object();
         e.phnum = 600;
         // 600 program headers of 32 bytes starting at 52 would end at byte 19252.
         e.phoff = 52;
         return e.bytes();
       }, false, oxl_error_file_truncated, nullptr},
  };
  oxl_error_handler_type old = oxl_set_error_handler(capture);
  for (const malformed_case &c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    outcome o = probe(c.make());
    EXPECT_EQ(o.recognised, c.recognised);
    if (!c.recognised) {
      EXPECT_EQ(o.error, c.error) << oxl_errmsg(o.error);
    }
    if (c.message) {
      EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
  }
  // The EXPECT macros do not return from the test, so this line is reached after a mismatch too.
  // An ASSERT in the loop could leave capture installed for later tests.
  oxl_set_error_handler(old);
}

// A section ordered by another names it in sh_link: without one the back
// end's link-order handler (the library's default, on standard error)
// warns and the file still reads; one naming a header that is no section
// is an error, and one past the sections does not read.
TEST(Malformed, LinkOrderedSectionWithoutItsSection) {
  struct row {
    uint32_t link;
    bool recognised;
    const char *on_stderr, *to_handler;
  };
  // .idx becomes header 2 and .shstrtab moves to 3. Link 1 is therefore .text, 3 the name table,
  // and 9 lies past the four headers.
  const row rows[] = {
      {0, true, "warning: sh_link not set for section `.idx'", nullptr},
      {3, false, nullptr, "sh_link [3] in section `.idx' is incorrect"},  // the names
      {9, false, nullptr, nullptr},
      {1, true, nullptr, nullptr},
  };
  oxl_error_handler_type old = oxl_set_error_handler(capture);
  for (const row &r : rows) {
    SCOPED_TRACE(r.link);
    test_elf e = one_insn_object();
    test_section idx;
    idx.name = ".idx";
    idx.flags = 0x82;  // allocated, ordered by its linked section
    idx.link = r.link;
    idx.data = {1, 2, 3, 4};
    e.sections.push_back(idx);
    messages.clear();
    // The capture covers the probe alone, and its text is fetched before the checks. The two
    // channels are tested apart, and a null in the row means that channel must stay empty.
    testing::internal::CaptureStderr();
    outcome o = probe(e.bytes());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.recognised, r.recognised);
    if (r.on_stderr) {
      EXPECT_NE(err.find(r.on_stderr), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    if (r.to_handler) {
      EXPECT_NE(messages.find(r.to_handler), std::string::npos) << messages;
    } else {
      EXPECT_EQ(messages, "");
    }
  }
  oxl_set_error_handler(old);
}

// Recognition accepts the oversized section, so the failure has to come from each way of reading
// its contents.
TEST(Malformed, SectionLargerThanTheFileFailsToRead) {
  auto e = one_insn_object();
  e.sections[0].size = 0x7ffffff0;
  std::string path = write_temp(e.bytes());
  oxl *abfd = oxl_openr(path.c_str(), nullptr);
  ASSERT_TRUE(oxl_check_format(abfd, oxl_object));
  oxl_section *text = oxl_get_section_by_name(abfd, ".text");
  ASSERT_NE(text, nullptr);
  uint8_t *buf = nullptr;
  EXPECT_FALSE(oxl_malloc_and_get_section(abfd, text, &buf));
  // A failed read must not hand back a buffer, since the caller would not know to free it.
  EXPECT_EQ(buf, nullptr);
  const uint8_t *view;
  oxl_size_type size;
  EXPECT_FALSE(oxl_section_view(abfd, text, &view, &size));
  EXPECT_EQ(oxl_get_error(), oxl_error_file_truncated);
  uint8_t word[4];
  // Offset 0x1000 is inside the claimed size but past the end of the file, so a check against the
  // section size alone would let it through.
  EXPECT_FALSE(oxl_get_section_contents(abfd, text, word, 0x1000, 4));
  oxl_close(abfd);
  unlink(path.c_str());
}

TEST(Malformed, GenericVectorTakesOtherMachines) {
  auto e = one_insn_object();
  e.machine = 4;
  e.big = true;
  std::string path = write_temp(e.bytes());
  oxl *abfd = oxl_openr(path.c_str(), nullptr);
  ASSERT_TRUE(oxl_check_format(abfd, oxl_object));
  EXPECT_STREQ(abfd->target->name, "elf32-big");
  EXPECT_EQ(abfd->arch_info, &oxl_default_arch_struct);
  oxl_close(abfd);
  unlink(path.c_str());
}

// A failed check must leave the handle as it was before any section was read, with no sections,
// format data or architecture left over from the attempt.
TEST(Malformed, FailedProbeLeavesRecordUnchanged) {
  auto e = one_insn_object();
  e.sections[0].link = 3;
  std::string path = write_temp(e.bytes());
  oxl *abfd = oxl_openr(path.c_str(), nullptr);
  EXPECT_FALSE(oxl_check_format(abfd, oxl_object));
  EXPECT_EQ(abfd->format, oxl_unknown);
  EXPECT_EQ(abfd->section_count, 0u);
  EXPECT_EQ(abfd->sections, nullptr);
  EXPECT_EQ(abfd->format_data, nullptr);
  EXPECT_EQ(abfd->arch_info, &oxl_default_arch_struct);
  oxl_close(abfd);
  unlink(path.c_str());
}

} // namespace

namespace {

// Two relocation sections naming one target: the count of relocations must
// stay what the header kept can hold, whatever the other one says.
TEST(Malformed, SecondRelocationSectionForOneTargetIsNotCounted) {
  auto e = one_insn_object();
  test_section symtab;
  symtab.name = ".symtab";
  symtab.type = 2;
  symtab.entsize = 16;
  // These indices rely on the order of the push_back calls below: .text is 1, .symtab 2, .strtab
  // 3, .rel.more 4 and .rel.text 5.
  symtab.link = 3;
  symtab.info = 1;
  symtab.data.assign(16, 0);
  test_section strtab;
  strtab.name = ".strtab";
  strtab.type = 3;
  strtab.data = {0};
  test_section rel;
  rel.name = ".rel.text";
  rel.type = 9;
  rel.link = 2;
  rel.info = 1;
  rel.entsize = 8;
  rel.data.assign(8, 0);
  // Copied after link and info are set, so both relocation sections apply to .text. It is pushed
  // first, so its header comes before that of the honest one.
  test_section huge = rel;
  huge.name = ".rel.more";
  huge.size = 0x7ffffff0;  // far past the file's end
  e.sections.push_back(symtab);
  e.sections.push_back(strtab);
  e.sections.push_back(huge);
  e.sections.push_back(rel);
  std::string path = write_temp(e.bytes());
  oxl *abfd = oxl_openr(path.c_str(), nullptr);
  ASSERT_TRUE(oxl_check_format(abfd, oxl_object));
  oxl_section *text = oxl_get_section_by_name(abfd, ".text");
  ASSERT_NE(text, nullptr);
  long bound = oxl_get_reloc_upper_bound(abfd, text);
  // The bound is the size in bytes of a pointer array. Counting the huge section would add
  // 268435454 entries of 8 bytes each, and so over a thousand million bytes even with 4-byte
  // pointers.
  EXPECT_LT(bound, 1024);
  oxl_close(abfd);
  unlink(path.c_str());
}

} // namespace
