// Synthetic PLT symbols: none for a relocatable object, none for a program
// without dynamic symbols or without the back end's PLT hook.
#include <gtest/gtest.h>

#include <cstdlib>

#include "crafted_dwarf.h"
#include "oxl/dwarf2.h"

namespace {

TEST(SyntheticSymbols, NoneWithoutPltOrDynamicSymbols) {
  for (const char *path : {"elf/sample-arm4t.o", "elf/sample-arm4t.elf", "elf/libutil-arm4t.so"}) {
    SCOPED_TRACE(path);
    oxl *abfd = oxl_openr(path, nullptr);
    ASSERT_TRUE(abfd && oxl_check_format(abfd, oxl_object));
    oxl_symbol *ret = reinterpret_cast<oxl_symbol *>(1);
    EXPECT_EQ(_oxl_elf_get_synthetic_symtab(abfd, 0, nullptr, 0, nullptr, &ret), 0);
    EXPECT_EQ(ret, nullptr);
    oxl_close(abfd);
  }
}

} // namespace
