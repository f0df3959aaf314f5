// The generic relocation routines: overflow checks by mode, fields patched
// through the file's byte order with the in-place addend, and relocations
// outside their section refused.
#include <gtest/gtest.h>

#include "crafted_dwarf.h"
#include "oxl/relocate.h"

namespace {

// The rows sit on both sides of each mode's limits for an 8-bit field. A signed field holds -128
// to 127, so 0xffffff80 (-128) fits and 0xffffff7f (-129) does not. A bitfield accepts a value
// whose bits above the field are all clear or all set: 0xffffff00 passes, 0xfffffe00 has bit 8
// clear and fails.
TEST(Reloc, OverflowModes) {
  struct row {
    complain_overflow how;
    unsigned int bits;
    uint32_t value;
    oxl_reloc_status_type want;
  } rows[] = {
      {complain_overflow_dont, 8, 0xffffffffu, oxl_reloc_ok},
      {complain_overflow_bitfield, 8, 0xff, oxl_reloc_ok},
      {complain_overflow_bitfield, 8, 0x100, oxl_reloc_overflow},
      {complain_overflow_bitfield, 8, 0xffffff00u, oxl_reloc_ok},
      {complain_overflow_bitfield, 8, 0xfffffe00u, oxl_reloc_overflow},
      {complain_overflow_signed, 8, 0x7f, oxl_reloc_ok},
      {complain_overflow_signed, 8, 0x80, oxl_reloc_overflow},
      {complain_overflow_signed, 8, 0xffffff80u, oxl_reloc_ok},
      {complain_overflow_signed, 8, 0xffffff7fu, oxl_reloc_overflow},
      {complain_overflow_unsigned, 8, 0xff, oxl_reloc_ok},
      {complain_overflow_unsigned, 8, 0x100, oxl_reloc_overflow},
      {complain_overflow_bitfield, 32, 0xffffffffu, oxl_reloc_ok},
  };
  for (const row &r : rows)
    EXPECT_EQ(oxl_check_overflow(r.how, r.bits, 0, 32, r.value), r.want) << r.how << " " << r.bits << " " << r.value;
}

// Patches single fields directly, then runs whole relocation entries against a section, once for
// each byte order.
TEST(Reloc, FieldsInBothByteOrders) {
  // The third number is a size code, not a byte count: 2 goes with the 32-bit field and 1 with the
  // 16-bit one. The source mask covers the whole field, so what the field already holds is added
  // in.
  const reloc_howto abs32 = {2, 0, 2, 32, false, 0, complain_overflow_bitfield, nullptr, "ABS32", false,
                             0xffffffff, 0xffffffff, false};
  const reloc_howto abs16 = {5, 0, 1, 16, false, 0, complain_overflow_unsigned, nullptr, "ABS16", false,
                             0xffff, 0xffff, false};
  for (bool big : {false, true}) {
    test_elf e;
    e.big = big;
    test_section text;
    text.name = ".text";
    text.flags = 6;
    // The sixteen bytes set the bound that the out-of-range entry below must cross.
    text.data.assign(16, 0);
    e.sections.push_back(text);
    temp_file tmp(e.bytes());
    oxl *abfd = oxl_openr(tmp.path.c_str(), nullptr);
    ASSERT_TRUE(abfd && oxl_check_format(abfd, oxl_object));
    uint8_t field[4] = {0, 0, 0, 0};
    // The lowest byte comes last in a big-endian field, so the addend reads as 4 in both orders
    // and the sum is 0x1000 + 4.
    field[big ? 3 : 0] = 4;  // in-place addend 4
    EXPECT_EQ(_oxl_relocate_contents(&abs32, abfd, 0x1000, field), oxl_reloc_ok);
    EXPECT_EQ(big ? oxl_getb32(field) : oxl_getl32(field), 0x1004u);
    uint8_t half[2] = {0, 0};
    // 0x10000 needs 17 bits. The overflow is reported, yet the low 16 bits, all zero, are still
    // stored.
    EXPECT_EQ(_oxl_relocate_contents(&abs16, abfd, 0x10000, half), oxl_reloc_overflow);
    EXPECT_EQ(half[0] | half[1], 0);  // written as far as the field allows

    // One relocation against the section symbol of .text at its address.
    oxl_section *sec = oxl_get_section_by_name(abfd, ".text");
    ASSERT_NE(sec, nullptr);
    // The section serves as its own output section, so the symbol stands at 0x8000; the entry's
    // addend 0x10 makes 0x8010.
    sec->vma = 0x8000;
    sec->output_section = sec;
    oxl_symbol *sym = sec->symbol;
    oxl_reloc_entry entry{&sym, 4, 0x10, &abs32};
    uint8_t data[16] = {};
    char *message = nullptr;
    EXPECT_EQ(oxl_perform_relocation(abfd, &entry, data, sec, nullptr, &message), oxl_reloc_ok);
    EXPECT_EQ(big ? oxl_getb32(data + 4) : oxl_getl32(data + 4), 0x8010u);
    // A four-byte field at offset 14 would end at 18, past the section's 16 bytes, although its
    // first byte lies inside.
    oxl_reloc_entry outside{&sym, 14, 0, &abs32};
    EXPECT_EQ(oxl_perform_relocation(abfd, &outside, data, sec, nullptr, &message), oxl_reloc_outofrange);
    sec->vma = 0;
    sec->output_section = nullptr;
    oxl_close(abfd);
  }
}

} // namespace
