// The driver: ARM, Thumb or data for each address, IT state between calls,
// options, default callbacks and the debugger's entry.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "opcodes/dis-asm.h"
#include "tests/unit/opcodes/testutil.h"

namespace {

using opctest::out;

// Prints consecutive instructions from BYTES (at BASE) starting at START.
std::vector<std::string> print_run(disassemble_info &info, dis_vma start, int count) {
  std::vector<std::string> lines;
  dis_vma pc = start;
  for (int i = 0; i < count; i++) {
    out().clear();
    int n = print_insn_little_arm(pc, &info);
    lines.push_back(out());
    if (n <= 0) break;
    pc += n;
  }
  return lines;
}

bool always_thumb(void *, dis_vma) { return true; }
bool never_thumb(void *, dis_vma) { return false; }

TEST(Driver, SameBytesAsArmAndAsThumb) {
  std::vector<unsigned char> bytes = {0x00, 0xbf, 0x00, 0xbf};  // two Thumb nops
  disassemble_info info;
  opctest::setup(info, bytes, 0x1000);
  out().clear();
  arm_set_pc_is_thumb_hook(never_thumb);
  EXPECT_EQ(kvt_print_insn_arm(0x1000, &info), 4);
  EXPECT_EQ(out(), "svclt\t0x0000bf00");
  out().clear();
  arm_set_pc_is_thumb_hook(always_thumb);
  opctest::setup(info, bytes, 0x1000);
  EXPECT_EQ(kvt_print_insn_arm(0x1001, &info), 2) << "bit 0 of the address is cleared";
  EXPECT_EQ(out(), "nop");
  arm_set_pc_is_thumb_hook(nullptr);
}

TEST(Driver, ForceThumbOverridesArm) {
  std::vector<unsigned char> bytes = {0x70, 0x47, 0x00, 0xbf};
  disassemble_info info;
  opctest::setup(info, bytes, 0x1000);
  arm_set_pc_is_thumb_hook(never_thumb);
  info.disassembler_options = "force-thumb";
  out().clear();
  EXPECT_EQ(kvt_print_insn_arm(0x1000, &info), 2);
  EXPECT_EQ(out(), "bx\tlr");
  parse_arm_disassembler_option("no-force-thumb");
  arm_set_pc_is_thumb_hook(nullptr);
}

TEST(Driver, ItBlockInSequenceAndFromTheMiddle) {
  // it ne; movne r0, #1; moveq... as "ite ne": movne r0, #1; moveq r0, #0; movs r1, #2
  std::vector<unsigned char> bytes = {0x14, 0xbf, 0x01, 0x20, 0x00, 0x20, 0x02, 0x21};
  disassemble_info info;
  opctest::setup(info, bytes, 0x1000);
  info.disassembler_options = "force-thumb";
  EXPECT_EQ(print_run(info, 0x1000, 4),
            (std::vector<std::string>{"ite\tne", "movne\tr0, #1", "moveq\tr0, #0", "movs\tr1, #2"}));
  // Starting inside the block: the default symbol-at-address callback says a
  // symbol is everywhere, so no IT instruction is found behind the address.
  opctest::setup(info, bytes, 0x1000);
  EXPECT_EQ(print_run(info, 0x1002, 1), (std::vector<std::string>{"movs\tr0, #1"}));
  // Without symbols in between, the backward search finds the block.
  // (A new address: the state of the run above does not carry over.)
  opctest::setup(info, bytes, 0x3000);
  info.symbol_at_address_func = [](dis_vma a, disassemble_info *) { return a == 0x3000 ? 1 : 0; };
  EXPECT_EQ(print_run(info, 0x3004, 1), (std::vector<std::string>{"moveq\tr0, #0"}));
  // A branch inside a block is marked.
  std::vector<unsigned char> br = {0x18, 0xbf, 0x70, 0x47};  // it ne; bxne lr
  opctest::setup(info, br, 0x2000);
  EXPECT_EQ(print_run(info, 0x2000, 2),
            (std::vector<std::string>{"it\tne", "bxne\tlr"}))
      << "the last instruction of a block may branch";
  std::vector<unsigned char> mid = {0x1c, 0xbf, 0x70, 0x47, 0x01, 0x20};  // itt ne; bxne lr; movne r0, #1
  opctest::setup(info, mid, 0x4000);
  EXPECT_EQ(print_run(info, 0x4000, 3),
            (std::vector<std::string>{"itt\tne", "bxne\tlr\t; unpredictable branch in IT block\n", "movne\tr0, #1"}));
  parse_arm_disassembler_option("no-force-thumb");
}

TEST(Driver, MappingSymbolsChooseArmThumbAndData) {
  std::vector<unsigned char> bytes = {
      0x1e, 0xff, 0x2f, 0xe1,  // 0x1000 $a: bx lr
      0x70, 0x47, 0x00, 0xbf,  // 0x1004 $t: bx lr; nop
      0x78, 0x56, 0x34, 0x12,  // 0x1008 $d: .word
      0xaa, 0xbb, 0xcc, 0xdd,  // 0x100c $d: 3 bytes, then $d at 0x100f
      0x11, 0x22, 0x33, 0x44,  // 0x1010
  };
  int sec = 0;
  std::vector<dis_symbol> syms = {
      {"$a", 0x1000, &sec, dis_flavour_elf, 0, 0},    {"$t", 0x1004, &sec, dis_flavour_elf, 0, 0},
      {"$d", 0x1008, &sec, dis_flavour_elf, 0, 0},    {"$d.x", 0x100f, &sec, dis_flavour_elf, 0, 0},
      {"other", 0x1011, nullptr, dis_flavour_elf, 0, 0},
  };
  disassemble_info info;
  opctest::setup(info, bytes, 0x1000);
  info.section = &sec;
  info.symtab = syms.data();
  info.symtab_size = static_cast<int>(syms.size());
  info.symtab_pos = -1;
  EXPECT_EQ(print_run(info, 0x1000, 8),
            (std::vector<std::string>{"bx\tlr", "bx\tlr", "nop", ".word\t0x12345678", ".short\t0xbbaa",
                                      ".byte\t0xcc", ".byte\t0xdd", ".word\t0x44332211"}))
      << "a symbol of another section does not cut a data item";
  // A 3-byte item at an odd address is one .byte, at an even one a .short.
  std::vector<dis_symbol> d3 = {{"$d", 0x1000, &sec, dis_flavour_elf, 0, 0}, {"$a", 0x1003, &sec, dis_flavour_elf, 0, 0},
                                {"$d", 0x1004, &sec, dis_flavour_elf, 0, 0}, {"$a", 0x1008, &sec, dis_flavour_elf, 0, 0}};
  for (auto [addr, size, text] : {std::tuple{0x1000u, 2, ".short\t0xff1e"}, std::tuple{0x1005u, 1, ".byte\t0x47"}}) {
    opctest::setup(info, bytes, 0x1000);
    info.section = &sec;
    info.symtab = d3.data();
    info.symtab_size = static_cast<int>(d3.size());
    info.symtab_pos = -1;
    out().clear();
    EXPECT_EQ(print_insn_little_arm(addr, &info), size);
    EXPECT_EQ(out(), text);
  }
  // Flag 0x40000000: data is disassembled as instructions.
  opctest::setup(info, bytes, 0x1000);
  info.section = &sec;
  info.symtab = syms.data();
  info.symtab_size = static_cast<int>(syms.size());
  info.flags = DISASSEMBLE_DATA;
  out().clear();
  EXPECT_EQ(print_insn_little_arm(0x1008, &info), 4);
  EXPECT_EQ(out(), "eorsne\tr5, r4, #125829120\t; 0x7800000");
}

TEST(Driver, FunctionSymbolsWithoutMappingSymbols) {
  std::vector<unsigned char> bytes = {0x70, 0x47, 0x00, 0xbf, 0x1e, 0xff, 0x2f, 0xe1};
  int sec = 0;
  std::vector<dis_symbol> syms = {{"thumbfn", 0x1000, &sec, dis_flavour_elf, 0, DIS_STT_ARM_TFUNC},
                                  {"armfn", 0x1004, &sec, dis_flavour_elf, 0, DIS_STT_FUNC}};
  disassemble_info info;
  opctest::setup(info, bytes, 0x1000);
  info.section = &sec;
  info.symtab = syms.data();
  info.symtab_size = 2;
  info.symtab_pos = -1;
  EXPECT_EQ(print_run(info, 0x1000, 3), (std::vector<std::string>{"bx\tlr", "nop", "bx\tlr"}));
}

TEST(Driver, BigEndianAndBe8) {
  std::vector<unsigned char> be = {0xe1, 0x2f, 0xff, 0x1e};
  disassemble_info info;
  opctest::setup(info, be, 0);
  out().clear();
  EXPECT_EQ(print_insn_big_arm(0, &info), 4);
  EXPECT_EQ(out(), "bx\tlr");
  std::vector<unsigned char> le = {0x1e, 0xff, 0x2f, 0xe1};
  opctest::setup(info, le, 0);
  info.flavour = dis_flavour_elf;
  info.elf_header_flags = 0x00800000;
  out().clear();
  EXPECT_EQ(print_insn_big_arm(0, &info), 4);
  EXPECT_EQ(out(), "bx\tlr");
  EXPECT_EQ(info.display_endian, DIS_ENDIAN_LITTLE);
}

TEST(Driver, RelocatedInstructionPrintsRelativeTarget) {
  std::vector<unsigned char> bytes = {0x00, 0x00, 0x00, 0xeb};
  disassemble_info info;
  opctest::setup(info, bytes, 0x1000);
  info.flags = INSN_HAS_RELOC;
  out().clear();
  print_insn_little_arm(0x1000, &info);
  EXPECT_EQ(out(), "bl\t0x00000008");
}

TEST(Driver, DefaultReaderAndErrorReporter) {
  std::vector<unsigned char> bytes = {1, 2, 3, 4};
  disassemble_info info;
  opctest::setup(info, bytes, 0x1000);
  unsigned char b[4];
  EXPECT_EQ(buffer_read_memory(0x0fff, b, 1, &info), EIO);
  EXPECT_EQ(buffer_read_memory(0x1001, b, 4, &info), EIO);
  EXPECT_EQ(buffer_read_memory(0x1004, b, 0, &info), 0);
  EXPECT_EQ(buffer_read_memory(0x1000, b, 4, &info), 0);
  EXPECT_EQ(b[3], 4);
  out().clear();
  EXPECT_EQ(print_insn_little_arm(0x0fff, &info), -1);
  EXPECT_EQ(out(), "Address 0x00000fff is out of bounds.\n");
  out().clear();
  perror_memory(7, 0x10, &info);
  EXPECT_EQ(out(), "Unknown error 7\n");
  // A Thumb-2 instruction cut at the end of the buffer.
  std::vector<unsigned char> half = {0x00, 0xf0};
  opctest::setup(info, half, 0x2000);
  info.disassembler_options = "force-thumb";
  out().clear();
  EXPECT_EQ(print_insn_little_arm(0x2000, &info), -1);
  EXPECT_EQ(out(), "Address 0x00002000 is out of bounds.\n");
  parse_arm_disassembler_option("no-force-thumb");
  out().clear();
  generic_print_address(0xabc, &info);
  EXPECT_EQ(out(), "0x00000abc");
}

TEST(Driver, Options) {
  // The sets are tried from the last: "special-atpcs" is not "atpcs".
  parse_arm_disassembler_option("reg-names-special-atpcs");
  EXPECT_EQ(set_arm_regname_option(2), 5);
  parse_arm_disassembler_option("reg-names-atpcs");
  EXPECT_EQ(set_arm_regname_option(2), 4);
  testing::internal::CaptureStderr();
  parse_arm_disassembler_option("reg-names-bogus");
  parse_arm_disassembler_option("frobnicate");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unrecognised register name set: bogus\nUnrecognised disassembler option: frobnicate\n");
  EXPECT_EQ(set_arm_regname_option(2), 2);
  // Several options at once, separated by commas and blanks, applied once.
  std::vector<unsigned char> bytes = {0x00, 0x00, 0xa0, 0xe1};
  disassemble_info info;
  opctest::setup(info, bytes, 0);
  info.disassembler_options = " reg-names-apcs,no-force-thumb ";
  out().clear();
  print_insn_little_arm(0, &info);
  EXPECT_EQ(info.disassembler_options, nullptr);
  EXPECT_EQ(set_arm_regname_option(2), 3);

  EXPECT_EQ(get_arm_regname_num_options(), 6);
  const char *name, *desc;
  const char *const *regs;
  EXPECT_EQ(get_arm_regnames(3, &name, &desc, &regs), 16);
  EXPECT_STREQ(name, "apcs");
  EXPECT_STREQ(desc, "Select register names used in the APCS");
  EXPECT_STREQ(regs[11], "fp");
}

TEST(Driver, OptionHelp) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  print_arm_disassembler_options(f);
  std::rewind(f);
  std::string got;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) got.append(buf, n);
  std::fclose(f);
  EXPECT_EQ(got,
            "\nThe following ARM specific disassembler options are supported for use with\n"
            "the -M switch:\n"
            "  reg-names-special-atpcs  Select special register names used in the ATPCS\n"
            "  reg-names-atpcs          Select register names used in the ATPCS\n"
            "  reg-names-apcs           Select register names used in the APCS\n"
            "  reg-names-std            Select register names used in ARM's ISA documentation\n"
            "  reg-names-xqr            Select register names used by XQR\n"
            "  reg-names-raw            Select raw register names\n"
            "  force-thumb              Assume all insns are Thumb insns\n"
            "  no-force-thumb           Examine preceeding label to determine an insn's type\n\n");
}

TEST(Driver, InitAndTargetHooks) {
  disassemble_info info;
  init_disassemble_info(&info, nullptr, opctest::collect);
  EXPECT_EQ(info.endian, DIS_ENDIAN_UNKNOWN);
  EXPECT_EQ(info.octets_per_byte, 1u);
  EXPECT_EQ(info.read_memory_func, buffer_read_memory);
  info.arch = dis_arch_arm;
  disassemble_init_for_target(&info);
  dis_symbol mapping = {"$a", 0, nullptr, dis_flavour_elf, 0, 0}, fn = {"main", 0, nullptr, dis_flavour_elf, 0, 2};
  EXPECT_FALSE(info.symbol_is_valid(&mapping, &info));
  EXPECT_TRUE(info.symbol_is_valid(&fn, &info));
  EXPECT_TRUE(info.disassembler_needs_relocs);
  EXPECT_EQ(disassembler(dis_arch_arm, true), print_insn_big_arm);
  EXPECT_EQ(disassembler(dis_arch_arm, false), print_insn_little_arm);
  EXPECT_EQ(disassembler(2, false), nullptr);
}

}  // namespace
