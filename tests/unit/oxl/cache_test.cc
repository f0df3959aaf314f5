// The descriptor cache: many open files, few descriptors.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "elf_builder.h"
#include "oxl/oxl.h"

namespace {

// Counts the process's descriptors through /proc. Callers compare two counts, so whatever the test
// runner holds open cancels out.
int open_descriptors() {
  int n = 0;
  DIR *d = opendir("/proc/self/fd");
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') n++;
  closedir(d);
  return n - 1;  // the directory stream itself
}

TEST(Cache, TwelveFilesAtMostTenDescriptors) {
  // Twelve small objects whose code starts with their own number and the
  // word 0x4b565446.
  std::vector<std::string> names;
  for (int i = 0; i < 12; i++) {
    test_elf e;
    test_section text;
    text.name = ".text";
    text.flags = 6;
    // Little-endian, so the last four bytes read back as the word 0x4b565446 at offset 4.
    text.data = {uint8_t(i), 0, 0, 0, 0x46, 0x54, 0x56, 0x4b};
    e.sections.push_back(text);
    char name[] = "/tmp/oxl-cache-XXXXXX";
    int fd = mkstemp(name);
    auto bytes = e.bytes();
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    names.push_back(name);
  }
  // Taken once the temporary files are closed, so any rise comes from the library.
  int before = open_descriptors();
  std::vector<oxl *> files;
  for (const std::string &n : names) {
    const char *name = n.c_str();
    oxl *abfd = oxl_openr(name, nullptr);
    ASSERT_NE(abfd, nullptr) << name;
    ASSERT_TRUE(oxl_check_format(abfd, oxl_object)) << name;
    files.push_back(abfd);
    // Checked after each open, since the limit must hold throughout and not only at the end.
    EXPECT_LE(open_descriptors() - before, OXL_CACHE_MAX);
  }
  EXPECT_EQ(oxl_cache_open_count(), OXL_CACHE_MAX);
  // The first file lost its descriptor.  Section contents come from the
  // file's mapping without one; plain reads reopen it where it was.
  oxl *first = files[0];
  // A null stream marks a file whose descriptor was closed. The file opened first is the one least
  // recently used.
  EXPECT_EQ(first->stream, nullptr);
  oxl_section *text = oxl_get_section_by_name(first, ".text");
  uint8_t word[4];
  ASSERT_TRUE(oxl_get_section_contents(first, text, word, 4, 4));
  EXPECT_EQ(oxl_getl32(word), 0x4b565446u);
  ASSERT_EQ(oxl_seek(first, text->file_position + 4, SEEK_SET), 0);
  ASSERT_EQ(oxl_bread(word, 4, first), 4);
  EXPECT_EQ(oxl_getl32(word), 0x4b565446u);
  EXPECT_NE(first->stream, nullptr);
  EXPECT_LE(open_descriptors() - before, OXL_CACHE_MAX);
  // Positions survive a close of every descriptor.
  ASSERT_EQ(oxl_seek(first, 8, SEEK_SET), 0);
  // Closes the descriptors but leaves the handles usable: the read below opens the file again and
  // carries on at offset 8.
  ASSERT_TRUE(oxl_cache_close_all());
  EXPECT_EQ(open_descriptors(), before);
  uint8_t ident[4];
  ASSERT_EQ(oxl_bread(ident, 4, first), 4);
  ASSERT_EQ(oxl_seek(first, 0, SEEK_SET), 0);
  ASSERT_EQ(oxl_bread(ident, 4, first), 4);
  EXPECT_EQ(ident[1], 'E');
  // Closing must succeed for files with and without a descriptor at this moment.
  for (oxl *f : files) EXPECT_TRUE(oxl_close(f));
  for (const std::string &n : names) unlink(n.c_str());
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(oxl_cache_open_count(), 0);
}

} // namespace

namespace {

// Writes one small object and returns its path; the caller unlinks it.
std::string temp_object() {
  test_elf e;
  test_section text;
  text.name = ".text";
  text.flags = 6;
  text.data = {1, 2, 3, 4};
  e.sections.push_back(text);
  char name[] = "/tmp/oxl-cache2-XXXXXX";
  int fd = mkstemp(name);
  auto bytes = e.bytes();
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
  return name;
}

TEST(Cache, StreamsAndDescriptorsAreNeverVictims) {
  std::string path = temp_object();
  std::vector<oxl *> pinned;
  // Five descriptors and five streams handed over by the caller, ten pinned files in all. The
  // library could not reopen them by name in the same state, so none may be closed to make room.
  for (int i = 0; i < 5; i++) {
    pinned.push_back(oxl_fdopenr(path.c_str(), nullptr, open(path.c_str(), O_RDONLY)));
    pinned.push_back(oxl_openstreamr(path.c_str(), nullptr, fopen(path.c_str(), "r")));
  }
  for (oxl *p : pinned) {
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->bits & OXL_CACHEABLE);
  }
  // Nothing was said about the direction, so it has to come from the descriptor's own read-only
  // mode.
  EXPECT_EQ(pinned[0]->direction, read_direction);
  oxl *a = oxl_openr(path.c_str(), nullptr);
  oxl *b = oxl_openr(path.c_str(), nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Only a file opened by name may lose its descriptor.
  EXPECT_EQ(a->stream, nullptr);
  for (oxl *p : pinned) EXPECT_NE(p->stream, nullptr);
  // The file that lost its descriptor still works, being reopened on demand.
  ASSERT_TRUE(oxl_check_format(a, oxl_object));
  for (oxl *p : pinned) oxl_close(p);
  oxl_close(a);
  oxl_close(b);
  EXPECT_EQ(oxl_cache_open_count(), 0);
  unlink(path.c_str());
}

TEST(Cache, WrittenExecutableGetsExecuteBits) {
  char name[] = "/tmp/oxl-exec-XXXXXX";
  // mkstemp is used only to find an unused name. Its file would have mode 0600, so it is removed
  // before the library creates its own.
  close(mkstemp(name));
  unlink(name);  // created afresh: 0644 under the mask 022
  mode_t old = umask(022);
  oxl *abfd = oxl_openw(name, nullptr);
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(abfd->direction, write_direction);
  // The flag is looked at on closing: a new file has 0666 less the mask, 0644, and the execute
  // bits 0111 pass the mask 022 whole, which gives 0755.
  abfd->flags |= EXECUTABLE;
  EXPECT_TRUE(oxl_close_all_done(abfd));
  // The mask belongs to the whole process. It is restored only after the close, because the
  // execute bits depend on it too.
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(name, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  unlink(name);
}

} // namespace
