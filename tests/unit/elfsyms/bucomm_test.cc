// The shared helpers of the object-file utilities.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "hexkit/bucomm.h"
#include "oxl/oxl.h"

namespace {

// The set-id and sticky bits take the place of an execute letter: small when execute is set too,
// capital when it is not. So 04755 gives "rws" and 04644 gives "rwS"; 01777 ends in "t" and 01600
// in "T".
TEST(Bucomm, ModeStrings) {
  struct {
    unsigned long mode;
    const char *text;
  } cases[] = {
      {S_IFDIR | 01777, "drwxrwxrwt"}, {S_IFREG | 04644, "-rwSr--r--"}, {S_IFREG | 04755, "-rwsr-xr-x"},
      {S_IFREG | 02750, "-rwxr-s---"}, {S_IFLNK | 0777, "lrwxrwxrwx"},  {S_IFIFO | 01600, "prw------T"},
      {S_IFCHR | 0620, "crw--w----"},  {S_IFBLK | 0660, "brw-rw----"},  {S_IFSOCK | 0755, "srwxr-xr-x"},
  };
  for (auto &c : cases) {
    // Ten characters and a terminator; the zeroed buffer supplies the terminator whether or not
    // mode_string writes one.
    char buf[11] = {};
    mode_string(c.mode, buf);
    EXPECT_STREQ(buf, c.text);
  }
}

// The names are made beside the given path, of which only the directory part is kept. The caller
// frees the returned strings.
TEST(Bucomm, TemporaryNames) {
  char *t = template_in_dir("out/prog");
  EXPECT_STREQ(t, "out/stXXXXXX");
  free(t);
  t = template_in_dir("prog");
  EXPECT_STREQ(t, "stXXXXXX");
  free(t);
  char *made = make_tempname("/tmp/anything");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(strncmp(made, "/tmp/st", 7), 0);
  // The file or directory already exists on return, so the test has to remove it as well as free
  // its name.
  struct stat st;
  EXPECT_EQ(stat(made, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  unlink(made);
  free(made);
  char *dir = make_tempdir("/tmp/anything");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(stat(dir, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  rmdir(dir);
  free(dir);
  EXPECT_EQ(make_tempname("/nonexistent-dir/x"), nullptr);
}

TEST(Bucomm, FileSizes) {
  // Diagnostics begin with program_name, so it is set before calls that may report an error.
  program_name = "test";
  // An empty file has the valid size 0, which callers must tell apart from -1, the answer for a
  // directory or a missing file.
  EXPECT_EQ(get_file_size("elfsyms/empty"), 0);
  EXPECT_EQ(get_file_size("elfsyms/sizes.o"), 496);
  EXPECT_EQ(get_file_size("elf"), -1);
  EXPECT_EQ(get_file_size("no-such-file"), -1);
}

TEST(Bucomm, ArchiveMemberNamesAndEndianness) {
  oxl *ar = oxl_openr("elf/libsample-arm4t.a", nullptr);
  ASSERT_TRUE(ar && oxl_check_format(ar, oxl_archive));
  EXPECT_STREQ(oxl_get_archive_filename(ar), "elf/libsample-arm4t.a");
  oxl *member = oxl_openr_next_archived_file(ar, nullptr);
  ASSERT_NE(member, nullptr);
  EXPECT_STREQ(oxl_get_archive_filename(member), "elf/libsample-arm4t.a(sample.o)");
  // The member was opened through the archive, so it is closed first.
  oxl_close(member);
  oxl_close(ar);
  EXPECT_STREQ(endian_string(0), "big endian");
  EXPECT_STREQ(endian_string(1), "little endian");
  EXPECT_STREQ(endian_string(7), "endianness unknown");
  // The base follows the C prefixes: 0x for 16, a leading 0 for 8, otherwise 10.
  EXPECT_EQ(parse_vma("0x10", "-x"), 16u);
  EXPECT_EQ(parse_vma("010", "-x"), 8u);
  EXPECT_EQ(parse_vma("10", "-x"), 10u);
  EXPECT_EQ(parse_vma("0xffffffff", "-x"), 0xffffffffu);
}

// A number an address cannot hold is a bad number, not its low 32 bits.
TEST(Bucomm, NumbersPastAnAddress) {
  // Cut to 32 bits, 0x100000010 and 4294967312 would both pass as 16 and -1 as 0xffffffff; the
  // last number does not fit in 64 bits either. parse_vma ends the process, hence the exit test,
  // which runs it in a child and matches its error output.
  program_name = "test";
  for (const char *text : {"0x100000010", "4294967312", "-1", "99999999999999999999999"})
    EXPECT_EXIT(parse_vma(text, "-x"), testing::ExitedWithCode(1), std::string("test: -x: bad number: ") + text)
        << text;
}

} // namespace
