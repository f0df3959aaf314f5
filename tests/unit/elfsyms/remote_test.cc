// ELF images read out of a target's memory through a callback.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>
#include <stdexcept>

#include "elf_builder.h"
#include "oxl/elf-syms.h"
#include "oxl/oxl.h"

namespace {

constexpr oxl_vma image_at = 0x10000;
std::vector<uint8_t> memory;
int reads_failing_at = -1;
int reads;

int read_memory(oxl_vma addr, uint8_t *buf, int len) {
  if (reads++ == reads_failing_at) return EIO;
  for (int i = 0; i < len; i++) {
    uint64_t off = uint64_t(addr) + uint64_t(i) - image_at;
    buf[i] = off < memory.size() ? memory[size_t(off)] : 0;
  }
  return 0;
}

// An executable whose one loadable segment, at 0x8000, holds the whole
// file (headers, .text and the section table) when LOAD_ALL, else only
// the first 0x80 bytes: then the section table, past the first page, is
// not part of the image.
std::vector<uint8_t> image(bool load_all) {
  test_elf e;
  e.type = 2;
  e.header_pad = 32;
  e.phnum = 1;
  e.phoff = 52;
  test_section text;
  text.name = ".text";
  text.flags = 6;
  text.addr = 0x8054;
  text.data.assign(0x1100, 0);
  text.data[0] = 0x1e, text.data[1] = 0xff, text.data[2] = 0x2f, text.data[3] = 0xe1;
  e.sections.push_back(text);
  std::vector<uint8_t> bytes = e.bytes();
  uint32_t filesz = load_all ? uint32_t(bytes.size()) : 0x80;
  uint32_t ph[8] = {1, 0, 0x8000, 0x8000, filesz, filesz, 5, 0x1000};
  memcpy(bytes.data() + 52, ph, sizeof ph);  // the host is little-endian like the image
  return bytes;
}

struct template_file {
  oxl *abfd = oxl_openr("elf/hello-arm4t.elf", nullptr);
  template_file() {
    // The test fails here, with the reason, rather than on a null record.
    if (abfd == nullptr)
      throw std::runtime_error(std::string("elf/hello-arm4t.elf: ") + oxl_errmsg(oxl_get_error()));
    EXPECT_TRUE(oxl_check_format(abfd, oxl_object));
  }
  ~template_file() { oxl_close(abfd); }
};

TEST(RemoteMemory, WholeImageWithSections) {
  template_file t;
  memory = image(true);
  reads = 0;
  reads_failing_at = -1;
  oxl_vma base = 0;
  oxl *nbfd = _oxl_elf32_oxl_from_remote_memory(t.abfd, image_at, &base, read_memory);
  ASSERT_NE(nbfd, nullptr) << oxl_errmsg(oxl_get_error());
  EXPECT_EQ(base, 0x8000u);
  EXPECT_STREQ(nbfd->filename, "<in-memory>");
  EXPECT_TRUE(nbfd->flags & IN_MEMORY);
  ASSERT_TRUE(oxl_check_format(nbfd, oxl_object)) << oxl_errmsg(oxl_get_error());
  oxl_section *text = oxl_get_section_by_name(nbfd, ".text");
  ASSERT_NE(text, nullptr);
  uint8_t insn[4];
  ASSERT_TRUE(oxl_get_section_contents(nbfd, text, insn, 0, 4));
  EXPECT_EQ(insn[3], 0xe1);
  oxl_close(nbfd);
}

TEST(RemoteMemory, SectionTableOutsideTheSegments) {
  template_file t;
  memory = image(false);
  reads = 0;
  reads_failing_at = -1;
  oxl *nbfd = _oxl_elf32_oxl_from_remote_memory(t.abfd, image_at, nullptr, read_memory);
  ASSERT_NE(nbfd, nullptr);
  ASSERT_TRUE(oxl_check_format(nbfd, oxl_object)) << oxl_errmsg(oxl_get_error());
  EXPECT_EQ(elf_elfheader(nbfd)->e_shoff, 0u);
  EXPECT_EQ(elf_elfheader(nbfd)->e_shnum, 0u);
  EXPECT_EQ(nbfd->section_count, 0u);
  oxl_close(nbfd);
}

TEST(RemoteMemory, Failures) {
  template_file t;
  memory = image(true);
  for (int failing = 0; failing < 3; failing++) {
    reads = 0;
    reads_failing_at = failing;
    errno = 0;
    EXPECT_EQ(_oxl_elf32_oxl_from_remote_memory(t.abfd, image_at, nullptr, read_memory), nullptr);
    EXPECT_EQ(oxl_get_error(), oxl_error_system_call);
    EXPECT_EQ(errno, EIO);
  }
  reads_failing_at = -1;
  memory[1] = 'X';
  EXPECT_EQ(_oxl_elf32_oxl_from_remote_memory(t.abfd, image_at, nullptr, read_memory), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_wrong_format);
  memory = image(true);
  memory[44] = 0;  // no program headers
  EXPECT_EQ(_oxl_elf32_oxl_from_remote_memory(t.abfd, image_at, nullptr, read_memory), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_wrong_format);
}

} // namespace
