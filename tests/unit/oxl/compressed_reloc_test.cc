// Relocated contents of compressed debug sections: inflated in a buffer of
// the library's own, equal to those of the same object built uncompressed;
// a caller's buffer sized from the section header is refused, not overrun.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxl/dwarf2.h"
#include "oxl/oxl.h"
#include "oxl/relocate.h"

namespace {

struct opened {
  oxl *abfd = nullptr;
  std::vector<oxl_symbol *> syms;
  explicit opened(const char *path) {
    abfd = oxl_openr(path, nullptr);
    if (!abfd || !oxl_check_format(abfd, oxl_object)) return;
    long storage = oxl_get_symtab_upper_bound(abfd);
    syms.resize(size_t(storage > 0 ? storage : 0) / sizeof(oxl_symbol *) + 1);
    if (oxl_canonicalize_symtab(abfd, syms.data()) < 0) syms.clear();
  }
  ~opened() {
    if (abfd) oxl_close(abfd);
  }
};

TEST(CompressedRelocated, SameAsUncompressed) {
  opened plain("elf/sample-arm4t.o"), gz("elf/sample-gz.o");
  ASSERT_TRUE(plain.abfd && gz.abfd && !plain.syms.empty() && !gz.syms.empty());
  for (const char *name : {".debug_info", ".debug_line"}) {
    SCOPED_TRACE(name);
    oxl_section *ps = oxl_get_section_by_name(plain.abfd, name);
    oxl_section *gs = oxl_get_section_by_name(gz.abfd, name);
    ASSERT_TRUE(ps && gs && (gs->flags & SEC_RELOC));
    size_t psize = 0, gsize = 0;
    ASSERT_TRUE(_oxl_full_contents_size(plain.abfd, ps, &psize));
    ASSERT_TRUE(_oxl_full_contents_size(gz.abfd, gs, &gsize));
    ASSERT_EQ(psize, gsize);
    // The stored section is smaller than what it inflates to.
    EXPECT_LT(gs->size, gsize);
    uint8_t *p = oxl_simple_get_relocated_section_contents(plain.abfd, ps, nullptr, plain.syms.data());
    uint8_t *g = oxl_simple_get_relocated_section_contents(gz.abfd, gs, nullptr, gz.syms.data());
    ASSERT_TRUE(p && g);
    EXPECT_EQ(memcmp(p, g, psize), 0);
    free(p);
    free(g);
  }
}

TEST(CompressedRelocated, HeaderSizedBufferRefused) {
  opened gz("elf/sample-gz.o");
  ASSERT_TRUE(gz.abfd && !gz.syms.empty());
  oxl_section *sec = oxl_get_section_by_name(gz.abfd, ".debug_info");
  ASSERT_TRUE(sec);
  // Sized the way a reader that trusts the header would size it; the heap
  // buffer lets the sanitizer see any write past it.
  std::vector<uint8_t> buf(size_t(sec->size));
  EXPECT_EQ(oxl_simple_get_relocated_section_contents(gz.abfd, sec, buf.data(), gz.syms.data()), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
  // Without relocations (no symbol table given here means the file's own,
  // so use a section that has none).
  oxl_section *abbrev = oxl_get_section_by_name(gz.abfd, ".debug_abbrev");
  ASSERT_TRUE(abbrev && !(abbrev->flags & SEC_RELOC));
  std::vector<uint8_t> small(size_t(abbrev->size));
  EXPECT_EQ(oxl_simple_get_relocated_section_contents(gz.abfd, abbrev, small.data(), gz.syms.data()), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
}

} // namespace
