// The generic COFF operations that run without a COFF back end.
#include <gtest/gtest.h>

#include "oxl/coff.h"
#include "oxl/oxl.h"

namespace {

TEST(CoffGeneric, NoComdatForElfSections) {
  oxl *abfd = oxl_openr("elf/comdat_a-arm4t.o", nullptr);
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(oxl_check_format(abfd, oxl_object));
  int n = 0;
  for (oxl_section *s = abfd->sections; s; s = s->next, n++) EXPECT_EQ(oxl_coff_get_comdat_section(abfd, s), nullptr);
  EXPECT_GT(n, 0);
  // Section numbers: -1 and -2 absolute, 0 and unknown numbers undefined.
  EXPECT_EQ(coff_section_from_oxl_index(abfd, -1), oxl_abs_section);
  EXPECT_EQ(coff_section_from_oxl_index(abfd, -2), oxl_abs_section);
  EXPECT_EQ(coff_section_from_oxl_index(abfd, 0), oxl_und_section);
  EXPECT_EQ(coff_section_from_oxl_index(abfd, 30000), oxl_und_section);
  EXPECT_EQ(coff_section_from_oxl_index(abfd, int(abfd->sections->index) + 1), abfd->sections);
  // An inline name of exactly 8 characters has no terminator.
  const char raw[10] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'X', 'Y'};
  EXPECT_STREQ(copy_name(abfd, raw, 8), "abcdefgh");
  EXPECT_STREQ(copy_name(abfd, "ab\0cdefg", 8), "ab");
  EXPECT_TRUE(_oxl_coff_is_local_label_name(abfd, ".L12"));
  EXPECT_FALSE(_oxl_coff_is_local_label_name(abfd, "L12"));
  oxl_close(abfd);
}

} // namespace
