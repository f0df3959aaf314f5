// Core files, segments and notes: the hand-made ARM core file of
// tests/fixtures/elfsyms (mkcore.py says what it holds) and notes built in
// memory.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <stdexcept>

#include "oxl/elf-syms.h"
#include "oxl/oxl.h"

namespace {

// The error handler gets no context argument, so the text it gathers lives here; a test clears it
// before use.
std::string messages;
// Keeps the format string and ignores its arguments, so a test can search only for the fixed words
// of a message.
void capture(const char *fmt, ...) {
  messages += fmt;
  messages += '\n';
}

// Opens a core file for the length of a test. The object check comes first and must fail without
// spoiling the record for the core check that follows. When the constructor throws, the destructor
// does not run, so it never closes a null record.
struct core {
  oxl *abfd;
  explicit core(const char *path) {
    abfd = oxl_openr(path, nullptr);
    // The test fails here, with the reason, rather than on a null record.
    if (abfd == nullptr)
      throw std::runtime_error(std::string(path) + ": " + oxl_errmsg(oxl_get_error()));
    EXPECT_FALSE(oxl_check_format(abfd, oxl_object));
    EXPECT_TRUE(oxl_check_format(abfd, oxl_core)) << oxl_errmsg(oxl_get_error());
  }
  ~core() { oxl_close(abfd); }
  oxl_section *sec(const char *name) { return oxl_get_section_by_name(abfd, name); }
};

TEST(CoreFiles, SectionsAndProcessData) {
  core c("elfsyms/core.elf");
  EXPECT_EQ(oxl_core_file_failing_signal(c.abfd), 11);
  EXPECT_STREQ(oxl_core_file_failing_command(c.abfd), "prog arg");
  EXPECT_STREQ(elf_tdata(c.abfd)->core_program, "prog");
  EXPECT_EQ(elf_tdata(c.abfd)->core_lwpid, 43);
  // The registers appear twice: under the thread's own name, with its id 43, and under the plain
  // name.
  ASSERT_NE(c.sec(".reg/43"), nullptr);
  ASSERT_NE(c.sec(".reg"), nullptr);
  EXPECT_EQ(c.sec(".reg")->size, 72u);
  uint8_t regs[72];
  ASSERT_TRUE(oxl_get_section_contents(c.abfd, c.sec(".reg"), regs, 0, 72));
  EXPECT_EQ(regs[0], 0x00);
  EXPECT_EQ(regs[1], 0x01);  // r0 = 0x100
  // Registers are four bytes each, so number 15 starts at byte 60; its low byte is tested here.
  EXPECT_EQ(regs[4 * 15], 0x0f);
  ASSERT_NE(c.sec(".auxv"), nullptr);
  EXPECT_EQ(c.sec(".auxv")->size, 16u);
  // A segment with more memory than file bytes becomes two sections: "a" for the part in the file,
  // "b" for the rest. Here "a" covers 0x8000 to 0x8100, and "b" starts where it ends.
  oxl_section *a = c.sec("load1a"), *b = c.sec("load1b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->vma, 0x8000u);
  EXPECT_EQ(a->size, 0x100u);
  EXPECT_EQ(a->flags & (SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD | SEC_CODE | SEC_READONLY),
            SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD | SEC_CODE | SEC_READONLY);
  EXPECT_EQ(b->vma, 0x8100u);
  EXPECT_EQ(b->size, 0u);  // not written to the core file
  EXPECT_EQ(b->flags & SEC_HAS_CONTENTS, 0u);
  EXPECT_EQ(b->alignment_power, 8u);  // 0x8100's lowest set bit
  ASSERT_NE(c.sec("load2"), nullptr);
  EXPECT_EQ(c.sec("load2")->flags & SEC_READONLY, 0u);
  ASSERT_NE(c.sec("note0"), nullptr);
}

// The core names its program "prog", and only the last part of the executable's path is compared
// with it. "/tmp/prog2" shows that a common beginning is not enough.
TEST(CoreFiles, MatchingExecutables) {
  core c("elfsyms/core.elf");
  struct {
    const char *name;
    bool match;
  } cases[] = {{"/tmp/prog", true}, {"/tmp/prog2", false}, {"prog", true}};
  oxl *exec = oxl_openr("elf/hello-arm4t.elf", nullptr);
  ASSERT_TRUE(exec && oxl_check_format(exec, oxl_object));
  // The record's name is borrowed for the cases and put back before the close, so that the library
  // never sees a literal of this test as its own string.
  const char *real = exec->filename;
  for (auto &k : cases) {
    exec->filename = k.name;
    EXPECT_EQ(oxl_elf32_core_file_matches_executable_p(c.abfd, exec), k.match) << k.name;
  }
  exec->filename = real;
  oxl_close(exec);
}

TEST(CoreFiles, TruncatedCoreIsAcceptedWithAWarning) {
  messages.clear();
  // The handler goes in before the file is opened, because the warning comes while the format is
  // being checked. The inner scope closes the core before the old handler returns.
  oxl_error_handler_type old = oxl_set_error_handler(capture);
  {
    core c("elfsyms/core-truncated.elf");
  }
  oxl_set_error_handler(old);
  EXPECT_NE(messages.find("is truncated: expected core file size"), std::string::npos) << messages;
}

TEST(CoreFiles, ObjectsAreNotCores) {
  oxl *abfd = oxl_openr("elf/sample-arm4t.o", nullptr);
  ASSERT_NE(abfd, nullptr);
  EXPECT_FALSE(oxl_check_format(abfd, oxl_core));
  EXPECT_EQ(oxl_get_error(), oxl_error_file_not_recognized);
  oxl_close(abfd);
}

// Builds one little-endian note: three words for name size, descriptor size and type, then the
// name with its terminator and the descriptor, each padded to four bytes. The sizes leave the
// padding out: "XYZ" with two bytes stores 4 and 2 and takes 12 + 4 + 4 = 20 bytes. A null name
// stores size 0.
std::vector<char> note(const char *name, uint32_t type, const std::vector<uint8_t> &desc) {
  std::vector<char> out;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(char(v >> (8 * i)));
  };
  size_t n = name ? strlen(name) + 1 : 0;
  put(uint32_t(n));
  put(uint32_t(desc.size()));
  put(type);
  for (size_t i = 0; i < n; i++) out.push_back(name[i]);
  while (out.size() % 4) out.push_back(0);
  out.insert(out.end(), desc.begin(), desc.end());
  while (out.size() % 4) out.push_back(0);
  return out;
}

TEST(Notes, ParseBoundsAndBuildIds) {
  oxl *abfd = oxl_openr("elf/sample-arm4t.o", nullptr);
  ASSERT_TRUE(abfd && oxl_check_format(abfd, oxl_object));
  EXPECT_TRUE(elf_parse_notes(abfd, "", 0, -1));
  // Eleven bytes cannot hold the twelve-byte header, while an empty buffer is simply no notes.
  EXPECT_FALSE(elf_parse_notes(abfd, "12345678901", 11, -1));
  std::vector<char> other = note("XYZ", 3, {1, 2});
  // Cleared so that a build id left by the format check cannot be taken for one from the notes
  // below. The first note has the build id's type but another owner, and must leave the field
  // null.
  elf_tdata(abfd)->build_id = nullptr;
  EXPECT_TRUE(elf_parse_notes(abfd, other.data(), other.size(), -1));
  EXPECT_EQ(elf_tdata(abfd)->build_id, nullptr);
  std::vector<char> id = note("ZUK", 3, {0xde, 0xad, 0xbe, 0xef, 0x01});
  EXPECT_TRUE(elf_parse_notes(abfd, id.data(), id.size(), -1));
  // The size is the descriptor's own five bytes, without the three of padding.
  ASSERT_EQ(elf_tdata(abfd)->build_id_size, 5u);
  EXPECT_EQ(elf_tdata(abfd)->build_id[4], 0x01);
  // A descriptor that runs past the buffer fails.
  std::vector<char> bad = id;
  // Byte 4 is the low byte of the descriptor size, so the note now claims 100 bytes in a buffer of
  // 24.
  bad[4] = 100;
  EXPECT_FALSE(elf_parse_notes(abfd, bad.data(), bad.size(), -1));
  std::vector<char> huge = id;
  // Rounding a name size of 0xffffffff up to a multiple of four in 32 bits would wrap to 0 and
  // look harmless, so the bound has to hold before any such sum.
  huge[0] = huge[1] = huge[2] = huge[3] = char(0xff);
  EXPECT_FALSE(elf_parse_notes(abfd, huge.data(), huge.size(), -1));
  oxl_close(abfd);
}

TEST(Notes, PseudoSectionsPerThread) {
  core c("elfsyms/core.elf");
  elf_file_data *t = elf_tdata(c.abfd);
  // With no thread id the process id 42 names the section; once a thread id is set, it is used
  // instead.
  t->core_lwpid = 0;
  t->core_pid = 42;
  ASSERT_TRUE(_oxl_elfcore_make_pseudosection(c.abfd, ".reg-x", 8, 100));
  EXPECT_NE(c.sec(".reg-x/42"), nullptr);
  ASSERT_NE(c.sec(".reg-x"), nullptr);
  EXPECT_EQ(c.sec(".reg-x")->file_position, 100);
  t->core_lwpid = 43;
  ASSERT_TRUE(_oxl_elfcore_make_pseudosection(c.abfd, ".reg-x", 8, 200));
  EXPECT_NE(c.sec(".reg-x/43"), nullptr);
  EXPECT_EQ(c.sec(".reg-x")->file_position, 100);  // the first thread keeps the plain name
}

TEST(Notes, ArmStatusAndInformation) {
  core c("elfsyms/core.elf");
  // A status descriptor of this length is not accepted as an ARM one, whatever it holds.
  std::vector<char> desc(144, 0);
  elf_internal_note n{5, 144, 1, "CORE", desc.data(), 0};
  EXPECT_FALSE(elf32_arm_nabi_grok_prstatus(c.abfd, &n));
  struct {
    const char *command;
    const char *expect;
  } cases[] = {{"run it ", "run it"}, {"two  ", "two "}, {"", ""}};
  // One trailing space is dropped and no more, so "two  " keeps its first. The empty command
  // checks that nothing before the string's start is looked at.
  for (auto &k : cases) {
    std::vector<char> info(124, 0);
    // The command starts at byte 44 of the descriptor; the zeros around it end the string.
    memcpy(info.data() + 44, k.command, strlen(k.command));
    elf_internal_note p{5, 124, 3, "CORE", info.data(), 0};
    ASSERT_TRUE(elf32_arm_nabi_grok_psinfo(c.abfd, &p));
    EXPECT_STREQ(elf_tdata(c.abfd)->core_command, k.expect);
  }
}

TEST(Notes, Writing) {
  oxl *abfd = oxl_openr("elf/sample-arm4t.o", nullptr);
  ASSERT_TRUE(abfd && oxl_check_format(abfd, oxl_object));
  int size = 0;
  // Starting from a null buffer and size 0, each call appends a note, updates the size and returns
  // the buffer to use from then on.
  char *buf = elfcore_write_note(abfd, nullptr, &size, nullptr, 7, "abcde", 5);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(size, 12 + 8);
  EXPECT_EQ(buf[0], 0);  // namesz 0, no name bytes
  EXPECT_EQ(buf[12], 'a');
  buf = elfcore_write_register_note(abfd, buf, &size, ".reg2", "xy", 2);
  ASSERT_NE(buf, nullptr);
  // The first note takes 20 bytes. The second adds its header, "CORE" with its terminator padded
  // to 8, and two bytes padded to 4, so its name lies at 20 + 12 = 32.
  EXPECT_EQ(size, 20 + 12 + 8 + 4);
  EXPECT_EQ(memcmp(buf + 32, "CORE", 5), 0);
  // A section name without a register note gives null but leaves the buffer alone; it is still
  // parsed and freed below.
  EXPECT_EQ(elfcore_write_register_note(abfd, buf, &size, ".reg", "xy", 2), nullptr);
  EXPECT_TRUE(elf_parse_notes(abfd, buf, size_t(size), -1));
  free(buf);
  oxl_close(abfd);
}

// Feeds headers of several kinds to a core already open. The load segment has 0x100 bytes in the
// file and 0x300 in memory, so it makes two sections; the one with both sizes zero makes none. The
// 7 in the names is the index passed in.
TEST(Segments, SectionsFromProgramHeaders) {
  core c("elfsyms/core.elf");
  struct {
    elf_internal_phdr h;
    const char *a;
    oxl_size_type asize;
    const char *b;
  } cases[] = {
      {{PT_LOAD, PF_R | PF_W, 0, 0x1000, 0x1000, 0x100, 0x300, 0x1000}, "load7a", 0x100, "load7b"},
      {{PT_LOAD, PF_R, 0, 0x1000, 0x1000, 0, 0, 0x1000}, nullptr, 0, nullptr},
      {{PT_DYNAMIC, PF_R, 0, 0x1000, 0x1000, 0x10, 0x10, 4}, "dynamic7", 0x10, nullptr},
      {{PT_TLS, PF_R, 0, 0x1000, 0x1000, 0x10, 0x10, 4}, "proc7", 0x10, nullptr},
  };
  for (auto &k : cases) {
    // The core has sections of its own and the cases add to them, so the difference is counted.
    unsigned int before = c.abfd->section_count;
    ASSERT_TRUE(oxl_section_from_phdr(c.abfd, &k.h, 7));
    unsigned int made = c.abfd->section_count - before;
    EXPECT_EQ(made, (k.a ? 1u : 0u) + (k.b ? 1u : 0u));
    if (k.a) {
      oxl_section *s = c.abfd->section_last;
      // The "b" section is appended after "a", which leaves "a" one before the last.
      if (k.b) s = s->prev;
      EXPECT_STREQ(s->name, k.a);
      EXPECT_EQ(s->size, k.asize);
    }
    if (k.b) {
      EXPECT_STREQ(c.abfd->section_last->name, k.b);
    }
  }
  EXPECT_STREQ(get_segment_type(PT_ZUK_EH_FRAME), "EH_FRAME");
  // An unknown type gives null, so a caller has to supply its own text for it.
  EXPECT_EQ(get_segment_type(0x12345), nullptr);
}

} // namespace
