// The generic final link's link orders: data fills, relocation orders of a
// relocatable link, and the relocated contents of an input section.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "elf_builder.h"
#include "oxl/linker.h"
#include "oxl/oxl.h"
#include "oxl/relocate.h"

namespace {

// mkstemp creates the file as well as choosing the name, so the name is already taken when a test
// opens it for writing. The descriptor is closed at once and the caller must unlink the path.
std::string temp_path() {
  char name[] = "/tmp/oxl-link-final-XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  return name;
}

// A file that cannot be opened gives an empty vector, which then fails the comparison. The
// character is held in an int so that a 0xff byte is not taken for EOF.
std::vector<uint8_t> file_bytes(const std::string &path) {
  std::vector<uint8_t> out;
  FILE *f = fopen(path.c_str(), "rb");
  int c;
  while (f && (c = fgetc(f)) != EOF) out.push_back(uint8_t(c));
  if (f) fclose(f);
  return out;
}

// A five-byte order is filled by repeating the pattern from its start and cutting the last copy
// short: {1, 2} gives 1 2 1 2 1.
TEST(LinkOrders, DataFills) {
  const struct {
    std::vector<uint8_t> fill;
    std::vector<uint8_t> expect;
  } cases[] = {
      {{0xab}, {0xab, 0xab, 0xab, 0xab, 0xab}},
      {{1, 2}, {1, 2, 1, 2, 1}},
      {{1, 2, 3}, {1, 2, 3, 1, 2}},
      {{9, 8, 7, 6, 5}, {9, 8, 7, 6, 5}},
  };
  for (auto &c : cases) {
    std::string path = temp_path();
    oxl *out = oxl_openw(path.c_str(), "binary");
    ASSERT_TRUE(out && oxl_set_format(out, oxl_object));
    oxl_section *sec = oxl_make_section_with_flags(out, ".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
    ASSERT_TRUE(sec && oxl_set_section_size(out, sec, 5));
    oxl_link_info info{};
    oxl_link_order *o = oxl_new_link_order(out, sec);
    ASSERT_TRUE(o);
    EXPECT_EQ(sec->link_orders_head, o);
    o->type = oxl_data_link_order;
    o->offset = 0;
    o->size = 5;
    // The table is const, so the order gets a pointer into a writable copy. The copy must live
    // until the link order has been carried out.
    std::vector<uint8_t> fill = c.fill;
    o->u.data.size = unsigned(fill.size());
    o->u.data.contents = fill.data();
    EXPECT_TRUE(_oxl_default_link_order(out, &info, sec, o));
    // The bytes are read back only after the close has succeeded, so the comparison sees the
    // finished file.
    EXPECT_TRUE(oxl_close(out));
    EXPECT_EQ(file_bytes(path), c.expect);
    unlink(path.c_str());
  }
}

// The callback is a plain function, so it reports through this variable. Each call overwrites it,
// and only the expected name leaves it true.
bool unattached_called;
bool note_unattached(oxl_link_info *, const char *name, oxl *, oxl_section *, oxl_vma) {
  unattached_called = strcmp(name, "never_written") == 0;
  return true;
}

TEST(LinkOrders, SymbolRelocationToAnUnwrittenSymbol) {
  std::string path = temp_path();
  oxl *out = oxl_openw(path.c_str(), "elf32-littlearm");
  ASSERT_TRUE(out && oxl_set_format(out, oxl_object));
  oxl_section *sec = oxl_make_section_with_flags(out, ".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
  ASSERT_TRUE(sec && oxl_set_section_size(out, sec, 4));
  oxl_link_callbacks cb{};
  cb.unattached_reloc = note_unattached;
  oxl_link_info info{};
  info.relocatable = true;
  info.callbacks = &cb;
  info.output_oxl = out;
  info.hash = oxl_link_hash_table_create(out);
  ASSERT_TRUE(info.hash);
  // There is room for one relocation, matching the count of 1 that the section's order list must
  // give below.
  oxl_reloc_entry *slot[1];
  sec->output_relocs = slot;
  oxl_link_order *o = oxl_new_link_order(out, sec);
  oxl_link_order_reloc r{};
  r.reloc = OXL_RELOC_32;
  r.u.name = "never_written";
  o->type = oxl_symbol_reloc_link_order;
  o->size = 4;
  o->u.reloc.p = &r;
  EXPECT_EQ(_oxl_count_link_order_relocs(sec->link_orders_head), 1u);
  unattached_called = false;
  // The error is cleared first, so that the bad_value seen afterwards can only come from this
  // call.
  oxl_set_error(oxl_error_no_error);
  EXPECT_FALSE(_oxl_generic_reloc_link_order(out, &info, sec, o));
  EXPECT_TRUE(unattached_called);
  EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
  // The failed order has not used up the slot in output_relocs.
  EXPECT_EQ(sec->reloc_count, 0u);
  // The slot array is a local of this test, so the section lets go of it and of its orders before
  // the file is closed.
  sec->output_relocs = nullptr;
  sec->link_orders_head = sec->link_orders_tail = nullptr;
  // The table was created from this output file, so it is released through the file's target while
  // the file is still open.
  out->target->link_hash_table_free(info.hash);
  oxl_close(out);
  unlink(path.c_str());
}

// The debugger's reader: the relocated .debug_info of an object equals what
// the generic relocated-contents operation gives through a one-file link,
// with and without the file's own symbol table, and the sections' output
// fields come back unchanged.
TEST(RelocatedContents, ThroughTheLinkTable) {
  oxl *abfd = oxl_openr("elf/sample-arm4t.o", nullptr);
  ASSERT_TRUE(abfd && oxl_check_format(abfd, oxl_object));
  oxl_section *info_sec = oxl_get_section_by_name(abfd, ".debug_info");
  oxl_section *text = oxl_get_section_by_name(abfd, ".text");
  ASSERT_TRUE(info_sec && text);
  // The section is placed in itself at offset 0x100. This gives the relocations a visible effect
  // and gives the test known values to find again after both reads.
  text->output_section = text;
  text->output_offset = 0x100;
  long storage = oxl_get_symtab_upper_bound(abfd);
  // The upper bound is in bytes, so it is divided by the pointer size. The extra slot keeps the
  // array from being empty.
  std::vector<oxl_symbol *> syms(size_t(storage) / sizeof(oxl_symbol *) + 1);
  ASSERT_GE(oxl_canonicalize_symtab(abfd, syms.data()), 0);
  uint8_t *with = oxl_simple_get_relocated_section_contents(abfd, info_sec, nullptr, syms.data());
  uint8_t *without = oxl_simple_get_relocated_section_contents(abfd, info_sec, nullptr, nullptr);
  ASSERT_TRUE(with && without);
  EXPECT_EQ(memcmp(with, without, info_sec->size), 0);
  // The raw contents differ where relocations applied the .text offset.
  std::vector<uint8_t> raw(info_sec->size);
  ASSERT_TRUE(oxl_get_section_contents(abfd, info_sec, raw.data(), 0, info_sec->size));
  EXPECT_NE(memcmp(raw.data(), with, info_sec->size), 0);
  EXPECT_EQ(text->output_section, text);
  EXPECT_EQ(text->output_offset, 0x100u);
  // Both buffers belong to the caller and are released with free.
  free(with);
  free(without);
  text->output_section = nullptr;
  text->output_offset = 0;
  oxl_close(abfd);
}

// A relocation section whose header claims more bytes than the file has is
// refused before room is made for its relocations.
TEST(RelocatedContents, RelocationsBeyondTheFile) {
  test_elf e = text_with_relocations(std::vector<uint8_t>(16, 0), std::vector<uint8_t>(8, 0));
  // This claims 256 MiB, while the image written below is tiny. Only the header changes, so the
  // file still opens and the section still has SEC_RELOC. The refusal comes when the relocations
  // are asked for.
  e.sections[3].size = 0x10000000;
  char name[] = "/tmp/oxl-link-rel-XXXXXX";
  int fd = mkstemp(name);
  auto bytes = e.bytes();
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
  oxl *abfd = oxl_openr(name, nullptr);
  ASSERT_TRUE(abfd && oxl_check_format(abfd, oxl_object));
  oxl_section *sec = oxl_get_section_by_name(abfd, ".text");
  ASSERT_TRUE(sec && (sec->flags & SEC_RELOC));
  EXPECT_EQ(oxl_get_reloc_upper_bound(abfd, sec), -1);
  EXPECT_EQ(oxl_get_error(), oxl_error_file_truncated);
  // The reader passes the same failure on as a null result, so there is no buffer to free.
  EXPECT_EQ(oxl_simple_get_relocated_section_contents(abfd, sec, nullptr, nullptr), nullptr);
  oxl_close(abfd);
  unlink(name);
}

} // namespace
