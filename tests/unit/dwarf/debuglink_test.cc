// Separate debug files: the CRC, and a program without debug information
// whose ".zuk_debuglink" names a file next to it, accepted only with the
// recorded CRC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "crafted_dwarf.h"
#include "oxl/dwarf2.h"

namespace {

// Checks the checksum on a known input, whole and in two pieces, then uses it to tie a stripped
// program to its debug file. Both files go into a fresh directory, and the program is rebuilt for
// each recorded CRC, so the link decides whether a lookup finds anything.
TEST(DebugLink, Crc) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(oxl_calc_zuk_debuglink_crc32(0, abc, 3), 0x352441c2u);
  // Continued across calls.
  EXPECT_EQ(oxl_calc_zuk_debuglink_crc32(oxl_calc_zuk_debuglink_crc32(0, abc, 1), abc + 1, 2), 0x352441c2u);
}

// The CRC must start at a multiple of four: "prog.debug" with its terminator is 11 bytes, padded
// to 12, and the CRC follows at offset 12.
test_section link_section(const std::string &base, uint32_t crc) {
  test_section s;
  s.name = ".zuk_debuglink";
  dw_bytes b;
  b.str(base);
  while (b.size() % 4) b.u8(0);
  b.u32(crc);
  s.data = b.v;
  return s;
}

TEST(DebugLink, FollowsOnlyAMatchingCrc) {
  char dir_tmpl[] = "/tmp/dwarf-link-XXXXXX";
  ASSERT_NE(mkdtemp(dir_tmpl), nullptr);
  std::string dir = dir_tmpl;
  std::vector<uint8_t> debug = make_elf(make_dwarf(options{}));
  uint32_t crc = oxl_calc_zuk_debuglink_crc32(0, debug.data(), debug.size());
  temp_file debug_file(debug, dir + "/prog.debug");
  struct row {
    uint32_t crc;
    // One flipped bit is enough for the unchanged debug file to be refused.
    bool found;
  } rows[] = {{crc, true}, {crc ^ 1, false}};
  for (const row &r : rows) {
    temp_file prog(make_elf(crafted{}, false, false, {link_section("prog.debug", r.crc)}), dir + "/prog");
    oxl *abfd = oxl_openr(prog.path.c_str(), nullptr);
    ASSERT_NE(abfd, nullptr);
    ASSERT_TRUE(oxl_check_format(abfd, oxl_object));
    char *name = oxl_follow_zuk_debuglink(abfd, "/nonexistent");
    EXPECT_EQ(name != nullptr, r.found);
    if (name) {
      EXPECT_EQ(std::string(name), dir + "/prog.debug");
    }
    free(name);
    oxl_section *text = oxl_get_section_by_name(abfd, ".text");
    const char *file, *function;
    unsigned int line;
    EXPECT_EQ(oxl_find_nearest_line(abfd, text, nullptr, 0x10, &file, &function, &line), r.found);
    if (r.found) {
      EXPECT_STREQ(function, "f");
      EXPECT_EQ(line, 4u);
    }
    oxl_close(abfd);
  }
  rmdir(dir.c_str());
}

} // namespace
