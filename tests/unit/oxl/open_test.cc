// Opening ARM ELF files, recognising them and reading their sections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oxl/elf.h"
#include "oxl/oxl.h"

namespace {

// Tests run in tests/fixtures.
oxl *open_object(const char *name, const char *target = nullptr) {
  // On success the caller owns the handle and must close it. When the file opens but is not
  // recognised, it is closed here and null is returned.
  oxl *abfd = oxl_openr(name, target);
  if (!abfd) return nullptr;
  if (!oxl_check_format(abfd, oxl_object)) {
    oxl_close(abfd);
    return nullptr;
  }
  return abfd;
}

TEST(Open, LittleEndianExecutable) {
  oxl *abfd = open_object("elf/hello-arm4t.elf");
  ASSERT_NE(abfd, nullptr) << oxl_errmsg(oxl_get_error());
  EXPECT_STREQ(abfd->target->name, "elf32-littlearm");
  EXPECT_EQ(abfd->format, oxl_object);
  EXPECT_EQ(oxl_get_arch(abfd), oxl_arch_arm);
  // The machine note says armv4t.
  EXPECT_EQ(oxl_get_mach(abfd), unsigned(oxl_mach_arm_4T));
  EXPECT_EQ(abfd->start_address, 0x8000u);
  EXPECT_TRUE(abfd->flags & EXECUTABLE);
  oxl_section *text = oxl_get_section_by_name(abfd, ".text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->vma, 0x8000u);
  EXPECT_EQ(text->flags & (SEC_ALLOC | SEC_LOAD | SEC_CODE | SEC_HAS_CONTENTS),
            SEC_ALLOC | SEC_LOAD | SEC_CODE | SEC_HAS_CONTENTS);
  // The run-time's signature word at 0x8004.
  uint8_t word[4];
  // Offsets count from the start of the section, so 4 is address 0x8004 in a section at 0x8000.
  ASSERT_TRUE(oxl_get_section_contents(abfd, text, word, 4, 4));
  EXPECT_EQ(oxl_getl32(word), 0x4b565446u);
  // The zero-copy view shows the same bytes.
  const uint8_t *view;
  oxl_size_type view_size;
  ASSERT_TRUE(oxl_section_view(abfd, text, &view, &view_size));
  EXPECT_EQ(view_size, text->size);
  EXPECT_EQ(oxl_getl32(view + 4), 0x4b565446u);
  EXPECT_TRUE(oxl_close(abfd));
}

TEST(Open, BigEndianObjectIsBigArm) {
  oxl *abfd = open_object("oxl/bigend.o");
  ASSERT_NE(abfd, nullptr) << oxl_errmsg(oxl_get_error());
  EXPECT_STREQ(abfd->target->name, "elf32-bigarm");
  EXPECT_TRUE(abfd->flags & HAS_RELOCS);
  EXPECT_EQ(oxl_get_arch(abfd), oxl_arch_arm);
  // The machine note, read in the file's byte order.
  EXPECT_EQ(oxl_get_mach(abfd), unsigned(oxl_mach_arm_5TE));
  oxl_section *data = oxl_get_section_by_name(abfd, ".data");
  ASSERT_NE(data, nullptr);
  uint8_t word[4];
  ASSERT_TRUE(oxl_get_section_contents(abfd, data, word, 0, 4));
  // The bytes are stored as 11 22 33 44; read as little-endian they would give 0x44332211.
  EXPECT_EQ(oxl_getb32(word), 0x11223344u);
  oxl_close(abfd);
}

TEST(Open, TextFileIsNotRecognized) {
  // Opening does not look at the contents, so a text file gets a handle and is turned down by the
  // format check. A missing file, in the next test, already fails here.
  oxl *abfd = oxl_openr("README", nullptr);
  ASSERT_NE(abfd, nullptr);
  EXPECT_FALSE(oxl_check_format(abfd, oxl_object));
  EXPECT_EQ(oxl_get_error(), oxl_error_file_not_recognized);
  EXPECT_STREQ(oxl_errmsg(oxl_get_error()), "File format not recognized");
  oxl_close(abfd);
}

TEST(Open, MissingFileIsSystemCallError) {
  EXPECT_EQ(oxl_openr("no-such-file.o", nullptr), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_system_call);
}

TEST(Open, SectionsInListOrderMatchCount) {
  oxl *abfd = open_object("oxl/comdat.o");
  ASSERT_NE(abfd, nullptr);
  unsigned int n = 0;
  for (oxl_section *s = abfd->sections; s; s = s->next) EXPECT_EQ(s->index, n++);
  EXPECT_EQ(n, abfd->section_count);
  // Reading past a section's end is refused.
  oxl_section *text = oxl_get_section_by_name(abfd, ".text");
  ASSERT_NE(text, nullptr);
  // The extra byte keeps the buffer large enough even if the read that should be refused went
  // ahead.
  std::vector<uint8_t> buf(text->size + 1);
  EXPECT_FALSE(oxl_get_section_contents(abfd, text, buf.data(), 0, text->size + 1));
  EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
  EXPECT_TRUE(oxl_get_section_contents(abfd, text, buf.data(), 0, text->size));
  oxl_close(abfd);
}

} // namespace

namespace {

TEST(Open, TableSizesAndRefusedSlots) {
  oxl *abfd = open_object("oxl/comdat.o");
  ASSERT_NE(abfd, nullptr);
  long bound = oxl_get_symtab_upper_bound(abfd);
  EXPECT_GT(bound, 0);
  EXPECT_EQ(bound % long(sizeof(void *)), 0);
  oxl_section *text = oxl_get_section_by_name(abfd, ".text");
  // The bound leaves room for a null pointer after the relocations: 3 of them need 4 pointers, or
  // 32 bytes where a pointer takes 8.
  EXPECT_EQ(oxl_get_reloc_upper_bound(abfd, text), long(text->reloc_count + 1) * long(sizeof(void *)));
  EXPECT_EQ(oxl_get_dynamic_symtab_upper_bound(abfd), -1);
  EXPECT_EQ(oxl_get_error(), oxl_error_invalid_operation);
  // Operations of later parts refuse instead of crashing.
  EXPECT_EQ(oxl_reloc_type_lookup(abfd, 1), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_invalid_operation);
  EXPECT_EQ(oxl_core_file_pid(abfd), 0);
  oxl_close(abfd);
}

} // namespace

#include "elf_builder.h"

namespace {

// Serves as both the file's contents and the record of which ranges the library fetched. Counts
// are the bytes delivered, not the bytes asked for.
struct logged_file {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<file_ptr, file_ptr>> reads;  // offset, count
};

// The argument given to oxl_openr_iovec is returned as the stream, which is how the other
// callbacks get back to the logged_file.
void *open_logged(oxl *, void *arg) { return arg; }
file_ptr read_logged(oxl *, void *stream, void *buf, file_ptr n, file_ptr off) {
  logged_file *f = static_cast<logged_file *>(stream);
  if (off < 0 || size_t(off) >= f->bytes.size()) return 0;
  // Shortens a read that crosses the end: 20 bytes wanted at offset 90 of a 100-byte file give 10.
  // Reads starting at or past the end return 0 and are not logged.
  size_t got = std::min(size_t(n), f->bytes.size() - size_t(off));
  memcpy(buf, f->bytes.data() + off, got);
  f->reads.push_back({off, file_ptr(got)});
  return file_ptr(got);
}
int stat_logged(oxl *, void *stream, struct stat *sb) {
  sb->st_size = off_t(static_cast<logged_file *>(stream)->bytes.size());
  return 0;
}

TEST(Open, DebugSectionsAreNotReadAtOpen) {
  test_elf e;
  test_section text;
  text.name = ".text";
  text.flags = 6;
  text.data.assign(16, 0);
  test_section info = text;
  info.name = ".debug_info";
  info.flags = 0;
  // At 4096 bytes the debug sections dwarf the rest of the file, and the fill value is what the
  // read at the end of the test looks for.
  info.data.assign(4096, 0xdb);
  test_section line = info;
  line.name = ".debug_line";
  e.sections = {text, info, line};
  // Must outlive abfd, which reads through a pointer to it. There is no close callback, so nothing
  // else frees it.
  logged_file f{e.bytes(), {}};
  oxl *abfd = oxl_openr_iovec("logged", nullptr, open_logged, &f, read_logged, nullptr, stat_logged);
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(oxl_check_format(abfd, oxl_object));
  for (const char *name : {".debug_info", ".debug_line"}) {
    oxl_section *s = oxl_get_section_by_name(abfd, name);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->flags & SEC_DEBUGGING);
    // Two ranges are apart when one ends before or where the other starts. For a section at 200, a
    // read of 50 bytes at 150 passes and one of 2 bytes at 199 fails.
    for (auto [off, n] : f.reads)
      EXPECT_TRUE(off + n <= s->file_position || off >= s->file_position + file_ptr(s->size))
          << name << " read at " << off << "+" << n;
  }
  // Reading on demand works through the callbacks.
  uint8_t b;
  // Comes after the loop because this read is logged too and would fail the check for .debug_line.
  EXPECT_TRUE(oxl_get_section_contents(abfd, oxl_get_section_by_name(abfd, ".debug_line"), &b, 100, 1));
  EXPECT_EQ(b, 0xdb);
  oxl_close(abfd);
}

} // namespace
