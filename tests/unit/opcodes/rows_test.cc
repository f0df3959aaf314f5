// The opcode tables: sizes, sentinels and the rows whose exact contents are
// fixed.
#include <gtest/gtest.h>

#include <string>

#include "opcodes/arm-opc.h"
#include "opcodes/dis-asm.h"
#include "tests/unit/opcodes/testutil.h"

namespace {

// Pins down the opcode tables that drive the disassembler: their lengths, the marker rows inside
// the coprocessor table, and the exact contents of chosen rows. It then prints the value of each
// non-marker row through print_one to exercise its format string, and checks that one iWMMXt word
// is decoded by its own row only when such a machine is selected. The tables are walked up to a
// null assembler pointer. Chosen rows are addressed by index, so inserting or removing a row means
// updating the lengths and the later indexes together.
template <typename T>
int count(const T *t) {
  int n = 0;
  while (t[n].assembler) n++;
  // The terminator is not counted, so the last usable index is one less: 274 ARM rows put the
  // final catch-all at 273.
  return n;
}

// Shared by several expected rows. The comparison is by characters, so the tables need not point
// at this array.
const char UND[] = "\t\t; <UNDEFINED> instruction: %0-31x";

TEST(OpcodeRows, TableSizes) {
  EXPECT_EQ(count(arm_opcodes), 274);
  EXPECT_EQ(count(thumb_opcodes), 82);
  EXPECT_EQ(count(thumb32_opcodes), 194);
  EXPECT_EQ(count(coprocessor_opcodes), 336);
  EXPECT_EQ(count(neon_opcodes), 226);
}

// Rows with a zero arch are markers, not instructions. With a zero mask and a nonzero value, a
// masked compare can never match them, as word & 0 is 0.
TEST(OpcodeRows, CoprocessorSentinels) {
  int sentinels = 0;
  for (int i = 0; coprocessor_opcodes[i].assembler; i++) {
    const arm_opcode32 &r = coprocessor_opcodes[i];
    if (r.arch != 0) continue;
    sentinels++;
    EXPECT_EQ(r.mask, 0u);
    // The value is checked only at the three known positions. The check after this chain rejects a
    // marker anywhere else, and the final count catches a missing one.
    if (i == 5) {
      EXPECT_EQ(r.value, 1u);
    } else if (i == 81) {
      EXPECT_EQ(r.value, 2u);
    } else if (i == 320) {
      EXPECT_EQ(r.value, 3u);
    }
    EXPECT_TRUE(i == 5 || i == 81 || i == 320) << i;
  }
  EXPECT_EQ(sentinels, 3);
}

struct Row {
  // Selects the table by name; a string other than arm, thumb, thumb32 or copro ends up at the
  // NEON table.
  const char *table;
  int index;
  uint32_t feature;  // ~0u: not fixed
  uint32_t value, mask;
  // When false, value and mask are not compared. A separate flag is needed because zero is a real
  // expectation for the catch-all rows, such as arm 273.
  bool value_fixed;
  const char *format;
};

constexpr uint32_t ANY = ~0u;

// Neighbouring entries also pin the order of overlapping rows. Thumb 78 covers 0xDE00 to 0xDFFF,
// since its mask 0xFE00 ignores the low nine bits, and it has to stay ahead of the conditional
// branch at 79, whose condition field would otherwise take 14 and 15.
const Row rows[] = {
    {"arm", 0, 0x1, 0xE1A00000, 0xFFFFFFFF, true, "nop\t\t\t; (mov r0, r0)"},
    {"arm", 21, ANY, 0x00300090, 0x0F3000F0, true, UND},
    {"arm", 22, ANY, 0, 0, false, "ldr%6's%5?hbt%c\t%12-15R, %S"},
    {"arm", 190, ANY, 0x052D0004, 0x0FFF0FFF, true, "push%c\t{%12-15r}\t\t; (str%c %12-15r, %a)"},
    {"arm", 201, ANY, 0x00500090, 0x0E5000F0, true, UND},
    {"arm", 202, ANY, 0, 0, false, "ldr%6's%5?hb%c\t%12-15R, %s"},
    {"arm", 203, ANY, 0x00100090, 0x0E500FF0, true, UND},
    {"arm", 204, ANY, 0, 0, false, "ldr%6's%5?hb%c\t%12-15R, %s"},
    {"arm", 260, ANY, 0x06000010, 0x0E000010, true, UND},
    {"arm", 261, ANY, 0, 0, false, "pop%c\t{%12-15r}\t\t; (ldr%c %12-15r, %a)"},
    {"arm", 265, ANY, 0, 0, false, "push%c\t%m"},
    {"arm", 266, ANY, 0, 0, false, "stm%c\t%16-19R%21'!, %m%22'^"},
    {"arm", 267, ANY, 0, 0, false, "stm%23?id%24?ba%c\t%16-19R%21'!, %m%22'^"},
    {"arm", 268, ANY, 0, 0, false, "pop%c\t%m"},
    {"arm", 269, ANY, 0, 0, false, "ldm%c\t%16-19R%21'!, %m%22'^"},
    {"arm", 270, ANY, 0, 0, false, "ldm%23?id%24?ba%c\t%16-19R%21'!, %m%22'^"},
    {"arm", 271, ANY, 0, 0, false, "b%24'l%c\t%b"},
    {"arm", 272, ANY, 0, 0, false, "svc%c\t%0-23x"},
    {"arm", 273, 0x1, 0, 0, true, UND},
    {"thumb", 0, 0x2000, 0xBF00, 0xFFFF, true, "nop%c"},
    {"thumb", 78, ANY, 0xDE00, 0xFE00, true, UND},
    {"thumb", 79, ANY, 0, 0, false, "b%8-11c.n\t%0-7B%X"},
    {"thumb", 80, ANY, 0, 0, false, "b%c.n\t%0-10B%x"},
    {"thumb", 81, 0x1, 0x0000, 0x0000, true, UND},
    {"thumb32", 0, 0x80000, 0xF910F000, 0xFF70F000, true, "pli%c\t%a"},
    {"thumb32", 187, ANY, 0xF3C08000, 0xFBC0D000, true, "undefined (bcc, cond=0xF)"},
    {"thumb32", 188, ANY, 0xF3808000, 0xFBC0D000, true, "undefined (bcc, cond=0xE)"},
    {"thumb32", 189, ANY, 0, 0, false, "b%22-25c.w\t%b%X"},
    {"thumb32", 190, ANY, 0, 0, false, "b%c.w\t%B%x"},
    {"thumb32", 191, ANY, 0, 0, false, "blx%c\t%B%x"},
    {"thumb32", 192, ANY, 0, 0, false, "bl%c\t%B%x"},
    {"thumb32", 193, 0x1, 0, 0, true, UND},
    {"copro", 0, 0x1, 0x0E200010, 0x0FFF0FF0, true, "mia%c\tacc0, %0-3r, %12-15r"},
    {"copro", 335, 0x80, 0xFE100010, 0xFF100010, true, "mrc2%c\t%8-11d, %21-23d, %12-15r, cr%16-19d, cr%0-3d, {%5-7d}"},
    {"neon", 0, 0x400000, 0xF2B00840, 0xFFB00850, true, "vext%c.8\t%12-15,22R, %16-19,7R, %0-3,5R, #%8-11d"},
    {"neon", 225, 0x400000, 0xF4800300, 0xFF900300, true, "v%21?ls%21?dt4%c.%10-11S2\t%B"},
};

TEST(OpcodeRows, QuotedRowsAreExact) {
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.table) + "[" + std::to_string(r.index) + "]");
    uint32_t f, v, m;
    const char *fmt;
    std::string t = r.table;
    // The 16-bit table has its own row type, so it is read separately and its fields are widened
    // into the same locals.
    if (t == "thumb") {
      const arm_opcode16 &o = thumb_opcodes[r.index];
      f = o.arch, v = o.value, m = o.mask, fmt = o.assembler;
    } else {
      const arm_opcode32 &o = (t == "arm"       ? arm_opcodes
                               : t == "thumb32" ? thumb32_opcodes
                               : t == "copro"   ? coprocessor_opcodes
                                                : neon_opcodes)[r.index];
      f = o.arch, v = o.value, m = o.mask, fmt = o.assembler;
    }
    // An index that lands on the terminator gives a null format. The assertion then leaves the
    // test before the string compare, and later entries go unchecked. An index must never go
    // beyond the terminator.
    ASSERT_NE(fmt, nullptr);
    EXPECT_STREQ(fmt, r.format);
    if (r.feature != ANY) {
      EXPECT_EQ(f, r.feature);
    }
    if (r.value_fixed) {
      EXPECT_EQ(v, r.value);
      EXPECT_EQ(m, r.mask);
    }
  }
}

// Each row's own value is a word the row describes: printing it must stay
// within the format language (a bad escape would abort) and print text.
TEST(OpcodeRows, EveryRowValuePrints) {
  for (int i = 0; arm_opcodes[i].assembler; i++) {
    // A row whose mask leaves the top four bits free gets the always condition: 0x052D0004 becomes
    // 0xE52D0004. A row that fixes those bits, like the nop, is printed unchanged. An earlier
    // overlapping row may be the one that matches; only non-empty text is required.
    std::string s = opctest::print_one(arm_opcodes[i].value | (arm_opcodes[i].mask & 0xF0000000 ? 0 : 0xE0000000), false);
    EXPECT_FALSE(s.empty()) << "arm row " << i;
  }
  for (int i = 0; thumb_opcodes[i].assembler; i++)
    EXPECT_FALSE(opctest::print_one(thumb_opcodes[i].value, true).empty()) << "thumb row " << i;
  for (int i = 0; thumb32_opcodes[i].assembler; i++) {
    uint32_t w = thumb32_opcodes[i].value;
    // Without this, a value of 0 would be taken by print_one for a 16-bit instruction and never
    // reach the 32-bit table.
    if (w < 0xE8000000) w |= 0xE8000000;  // the catch-all
    EXPECT_FALSE(opctest::print_one(w, true).empty()) << "thumb32 row " << i;
  }
  for (int i = 0; coprocessor_opcodes[i].assembler; i++) {
    if (coprocessor_opcodes[i].arch == 0) continue;
    uint32_t w = coprocessor_opcodes[i].value;
    if ((coprocessor_opcodes[i].mask & 0xF0000000) == 0) w |= 0xE0000000;
    EXPECT_FALSE(opctest::print_one(w, false).empty()) << "coprocessor row " << i;
    // Thumb has no condition field here, so the bits are always set: 0x0E200010 becomes
    // 0xEE200010, while 0xFE100010 already contains them and stays the same.
    EXPECT_FALSE(opctest::print_one(w | 0xE0000000, true).empty()) << "coprocessor row " << i;
  }
  for (int i = 0; neon_opcodes[i].assembler; i++)
    EXPECT_FALSE(opctest::print_one(neon_opcodes[i].value, false).empty()) << "neon row " << i;
}

// The iWMMXt rows are consulted only for the XScale and iWMMXt machines.
TEST(OpcodeRows, IwmmxtRowsOnlyForTheirMachines) {
  std::vector<unsigned char> bytes = opctest::le_bytes(0xEE100000, false);  // wxor wr0, wr0, wr0
  for (unsigned long mach : {0ul, 12ul}) {
    disassemble_info info;
    // The description is initialised afresh on each pass, so the machine chosen in one does not
    // carry over. Print_one is bypassed because it offers no way to set the machine.
    opctest::setup(info, bytes, 0);
    info.mach = mach;
    info.flags = mach ? static_cast<unsigned long>(USER_SPECIFIED_MACHINE_TYPE) : 0ul;
    // The collector appends to one shared string, so text from the previous pass must be dropped
    // first.
    opctest::out().clear();
    print_insn_little_arm(0, &info);
    if (mach) {
      EXPECT_EQ(opctest::out(), "wxor\twr0, wr0, wr0");
    } else {
      // Searching backwards from position 0 tests the prefix only. What is printed instead is left
      // open.
      EXPECT_EQ(opctest::out().rfind("wxor", 0), std::string::npos) << opctest::out();
    }
  }
}

}  // namespace
