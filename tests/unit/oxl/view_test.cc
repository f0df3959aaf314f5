// A file's bytes read in place (section views, names) come from the
// library's own copy: a file cut short or rewritten under an open record
// neither faults nor lends its new bytes as the old ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "elf_builder.h"
#include "oxl/oxl.h"

namespace {

constexpr uint32_t text_size = 300 * 1024;  // five pieces of the view

uint8_t pattern(uint32_t at, uint8_t seed) { return uint8_t(at * 7 + seed); }

// An object whose .text of text_size bytes holds pattern(offset, SEED).
std::vector<uint8_t> object_bytes(uint8_t seed) {
  test_elf e;
  test_section text;
  text.name = ".text";
  text.flags = 6;
  for (uint32_t i = 0; i < text_size; i++) text.data.push_back(pattern(i, seed));
  e.sections.push_back(text);
  return e.bytes();
}

struct held_file {
  std::string name;
  oxl *abfd = nullptr;
  oxl_section *text = nullptr;

  explicit held_file(const char *tag) {
    name = std::string("/tmp/oxl-view-") + tag + "-" + std::to_string(getpid());
    EXPECT_TRUE(write_bytes(name, object_bytes(1)));
    abfd = oxl_openr(name.c_str(), nullptr);
    EXPECT_NE(abfd, nullptr);
    EXPECT_TRUE(oxl_check_format(abfd, oxl_object));
    text = oxl_get_section_by_name(abfd, ".text");
    EXPECT_NE(text, nullptr);
  }
  ~held_file() {
    if (abfd) oxl_close(abfd);
    unlink(name.c_str());
  }
  // The byte at AT of .text; -1 when it cannot be read.
  int byte_at(uint32_t at) {
    uint8_t b;
    return oxl_get_section_contents(abfd, text, &b, at, 1) ? b : -1;
  }
  // Rewrites the file in place with other bytes of the same size, its
  // time moved by a nanosecond only.
  void rewrite_in_place() {
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    std::vector<uint8_t> bytes = object_bytes(2);
    int fd = open(name.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
  }
};

TEST(View, FileCutShortKeepsWhatWasRead) {
  held_file f("cut");
  ASSERT_NE(f.abfd, nullptr);
  ASSERT_EQ(f.byte_at(10), pattern(10, 1));
  ASSERT_EQ(truncate(f.name.c_str(), 4096), 0);
  // What was read stays; what was not is refused, without a fault.
  EXPECT_EQ(f.byte_at(11), pattern(11, 1));
  EXPECT_EQ(f.byte_at(200000), -1);
  EXPECT_EQ(oxl_get_error(), oxl_error_file_truncated);
  const uint8_t *view;
  oxl_size_type size;
  EXPECT_FALSE(oxl_section_view(f.abfd, f.text, &view, &size));
  EXPECT_EQ(f.byte_at(12), pattern(12, 1));
}

TEST(View, FileRewrittenInPlaceIsNotReadAsTheOld) {
  held_file f("rewrite");
  ASSERT_NE(f.abfd, nullptr);
  ASSERT_EQ(f.byte_at(10), pattern(10, 1));
  f.rewrite_in_place();
  EXPECT_EQ(f.byte_at(200000), -1);
  EXPECT_EQ(oxl_get_error(), oxl_error_file_truncated);
  EXPECT_EQ(f.byte_at(10), pattern(10, 1));
  // Plain reads of the stream are refused the same way.
  uint8_t b[4];
  ASSERT_EQ(oxl_seek(f.abfd, 0, SEEK_SET), 0);
  EXPECT_NE(oxl_bread(b, 4, f.abfd), 4);
}

TEST(View, FileReplacedWhileItsDescriptorWasClosed) {
  held_file f("replace");
  ASSERT_NE(f.abfd, nullptr);
  ASSERT_EQ(f.byte_at(10), pattern(10, 1));
  oxl_cache_close_all();
  std::string other = f.name + ".new";
  ASSERT_TRUE(write_bytes(other, object_bytes(3)));
  ASSERT_EQ(rename(other.c_str(), f.name.c_str()), 0);
  // Opened again by its name, the new file is not taken for the old one.
  EXPECT_NE(f.byte_at(200000), pattern(200000, 3));
  EXPECT_EQ(f.byte_at(10), pattern(10, 1));
  uint8_t b[4];
  EXPECT_TRUE(oxl_seek(f.abfd, 0, SEEK_SET) != 0 || oxl_bread(b, 4, f.abfd) != 4);
}

TEST(View, UnchangedToTheNanosecond) {
  held_file f("time");
  ASSERT_NE(f.abfd, nullptr);
  struct stat st;
  ASSERT_EQ(stat(f.name.c_str(), &st), 0);
  EXPECT_TRUE(oxl_file_unchanged(f.abfd, &st));
  f.rewrite_in_place();
  ASSERT_EQ(stat(f.name.c_str(), &st), 0);
  EXPECT_FALSE(oxl_file_unchanged(f.abfd, &st));
}

}  // namespace
