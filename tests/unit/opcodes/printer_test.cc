// One instruction word in, one line of text out: the escapes of the format
// language and the edge cases of the printers.
#include <gtest/gtest.h>

#include "opcodes/dis-asm.h"
#include "tests/unit/opcodes/testutil.h"

namespace {

// Feeds single ARM and Thumb instruction words to the disassembler and compares the printed line
// and the reported length with a fixed expectation. A table holds one word per entry with its
// state and address; one loop passes them to print_one, which lays the word out in little-endian
// bytes, forces the state through an option and returns the collected text. A second test switches
// the register name set between prints. That set outlives a call, so the second test has to finish
// on the standard names, which the table's expectations use.
struct Case {
  bool thumb;
  // For Thumb, a value up to 0xffff is one halfword. A larger one carries its first halfword in
  // the top half, so 0xF000E802 is stored as F000 and then E802.
  uint32_t word;
  // Serves as both the buffer's base and the instruction's own address, so PC-relative targets
  // depend on it. The Thumb cases at 0x1002 show the alignment rule: 0x4801 reads pc as 0x1002 + 4
  // = 0x1006, rounds it down to 0x1004 and adds 4, giving 0x1008. A bl from the same address does
  // not round: 0x1006 + 4 = 0x100a.
  dis_vma addr;
  // The entire output, tabs and trailing comment included. Signedness is part of it: the NEON
  // immediate 0xf0000000 is expected as -268435456, while the Thumb cmp.w of 0xffffffff is
  // expected as 4294967295.
  const char *text;
};

// Entries are independent of each other, since print_one sets the state for each word. ARM branch
// targets count from the address plus 8: 0xEBFFFFFE holds an offset of -2 words, so 0x1008 - 8 =
// 0x1000. In 0xFB000000 the offset is zero and the H bit adds 2, giving 0x100a.
const Case cases[] = {
    // The exact nop row wins over the general move.
    {false, 0xE1A00000, 0x1000, "nop\t\t\t; (mov r0, r0)"},
    // Immediates above 32 get a hex comment, 32 and below none.
    {false, 0xE3A01064, 0x1000, "mov\tr1, #100\t; 0x64"},
    {false, 0xE3A01020, 0x1000, "mov\tr1, #32"},
    {false, 0xE3E0000F, 0x1000, "mvn\tr0, #15"},
    // PC-relative load: the target goes through the address callback.
    {false, 0xE59F0008, 0x1000, "ldr\tr0, [pc, #8]\t; 0x00001010"},
    {false, 0xE51F0008, 0x1000, "ldr\tr0, [pc, #-8]\t; 0x00001000"},
    {false, 0xE1DF00B4, 0x1000, "ldrh\tr0, [pc, #4]\t; 0x0000100c"},
    // An empty register list is unpredictable.
    {false, 0xE8900000, 0x1000, "ldm\tr0, {}\t; <UNPREDICTABLE>"},
    {false, 0xE8BD0000, 0x1000, "pop\t{}\t; <UNPREDICTABLE>"},
    {false, 0xE1A0F00F, 0x1000, "mov\tpc, pc"},
    {false, 0xE0000F9F, 0x1000, "mul\tr0, pc, pc\t; <UNPREDICTABLE>"},
    {false, 0xE1000090, 0x1000, "swp\tr0, r0, [r0]\t; <UNPREDICTABLE>"},
    // Branches: word offsets, and BLX immediate with the H bit.
    {false, 0xEA000000, 0x1000, "b\t0x00001008"},
    {false, 0xEBFFFFFE, 0x1000, "bl\t0x00001000"},
    {false, 0xFB000000, 0x1000, "blx\t0x0000100a"},
    {false, 0xFAFFFFFF, 0x1000, "blx\t0x00001004"},
    // Special SWI numbers.
    {false, 0xEFF00000, 0x1000, "svc\t0x00f00000\t; IMB"},
    {false, 0xEFF00001, 0x1000, "svc\t0x00f00001\t; IMBRange"},
    {false, 0xE1212374, 0x1000, "bkpt\t0x1234"},
    // Status registers, banked registers.
    {false, 0xE10F0000, 0x1000, "mrs\tr0, CPSR"},
    {false, 0xE14F1000, 0x1000, "mrs\tr1, SPSR"},
    {false, 0xE1000200, 0x1000, "mrs\tr0, R8_usr"},
    {false, 0xE1070200, 0x1000, "mrs\tr0, (UNDEF: 39)"},
    {false, 0xE129F000, 0x1000, "msr\tCPSR_fc, r0"},
    {false, 0xE124F200, 0x1000, "msr\tR12_usr, r0"},
    {false, 0xE12CF200, 0x1000, "msr\tR12_fiq, r0"},
    // Bit-field insert and clear.
    {false, 0xE7C0001F, 0x1000, "bfc\tr0, #0, #1"},
    {false, 0xE7C00F9F, 0x1000, "bfc\tr0, (invalid: 31:0)"},
    // Shifter operands.
    {false, 0xE1A00061, 0x1000, "rrx\tr0, r1"},
    {false, 0xE0810092, 0x1000, "umull\tr0, r1, r2, r0"},
    {false, 0xE6000010, 0x1000, "\t\t; <UNDEFINED> instruction: 0xe6000010"},
    {false, 0xE7F000F0, 0x1000, "\t\t; <UNDEFINED> instruction: 0xe7f000f0"},
    // Barriers.
    {false, 0xF57FF05B, 0x1000, "dmb\tish"},
    {false, 0xF57FF061, 0x1000, "isb\t#1"},
    {false, 0xF57FF049, 0x1000, "dsb\t#9"},
    // Co-processor: the condition suffix only where the format has %c.
    {false, 0xEE070F15, 0x1000, "mcr\t15, 0, r0, cr7, cr5, {0}"},
    {false, 0x1E070F15, 0x1000, "mcrne\t15, 0, r0, cr7, cr5, {0}"},
    {false, 0xFE070F15, 0x1000, "mcr2\t15, 0, r0, cr7, cr5, {0}"},
    {false, 0xED9F0B02, 0x1000, "vldr\td0, [pc, #8]\t; 0x00001010"},
    {false, 0xECFD0B22, 0x1000, "vpop\t{d16-<overflow reg d32>}"},
    {false, 0xEE000108, 0x1000, "adfs\tf0, f0, #0.0"},
    {false, 0xEE0801E8, 0x1000, "adf<illegal precision>z\tf0, f0, #0.0"},
    {false, 0xEEB80AC0, 0x1000, "vcvt.f32.s32\ts0, s0"},
    {false, 0xEEFA0A60, 0x1000, "vcvt.f32.s16\ts1, s1, #15"},
    // NEON: Q registers, immediates, widths, scalars, structures.
    {false, 0xF2210151, 0x1000, "vorr\tq0, <illegal reg q0.5>, <illegal reg q0.5>"},
    {false, 0xF2870F50, 0x1000, "vmov.f32\tq0, #1\t; 0x3f800000"},
    {false, 0xF3800E31, 0x1000, "vmov.i64\td0, #0xff000000000000ff"},
    {false, 0xF3870A5F, 0x1000, "vmov.i16\tq0, #65280\t; 0xff00"},
    {false, 0xF3870D5F, 0x1000, "vmov.i32\tq0, #16777215\t; 0x00ffffff"},
    {false, 0xF387003F, 0x1000, "vmvn.i32\td0, #255\t; 0x000000ff"},
    {false, 0xF3870010, 0x1000, "vmov.i32\td0, #240\t; 0x000000f0"},
    {false, 0xF3870610, 0x1000, "vmov.i32\td0, #-268435456\t; 0xf0000000"},
    {false, 0xF2300840, 0x1000, "vadd.i64\tq0, q0, q0"},
    {false, 0xF2300B40, 0x1000, "vqdmulh.s<illegal width 64>\tq0, q0, q0"},
    {false, 0xF2A10842, 0x1000, "vmul.i32\td0, d1, d2[0]"},
    {false, 0xF3B00801, 0x1000, "vtbl.8\td0, {d0}, d1"},
    {false, 0xF3BF0B81, 0x1000, "vtbl.8\td0, {d31-<overflow reg d34}, d1"},
    // A single-lane load with an invalid alignment is not NEON's: it falls
    // through to the ARM table.
    {false, 0xF4A0000F, 0x1000, "vld1.8\t{d0[0]}, [r0]"},
    {false, 0xF4A0001F, 0x1000, "\t\t; <UNDEFINED> instruction: 0xf4a0001f"},
    {false, 0xF4A0081F, 0x1000, "\t\t; <UNDEFINED> instruction: 0xf4a0081f"},
    {false, 0xF4A0083F, 0x1000, "vld1.32\t{d0[0]}, [r0 :32]"},
    {false, 0xF4A00C2F, 0x1000, "vld1.8\t{d0[]-d1[]}, [r0]"},
    {false, 0xF4A00D2F, 0x1000, "vld2.8\t{d0[],d2[]}, [r0]"},
    {false, 0xF4A00E1F, 0x1000, "vld3.8\t{d0[]-d2[]}, [r0 :<bad align 24>]"},
    // Thumb: IT, undefined space, branches, lists.
    {true, 0xBF18, 0x1000, "it\tne"},
    {true, 0xBF0C, 0x1000, "ite\teq"},
    {true, 0xBF1E, 0x1000, "ittt\tne"},
    {true, 0xBF1F, 0x1000, "itttt\tne"},
    {true, 0xBF06, 0x1000, "itte\teq"},
    {true, 0xDE00, 0x1000, "\t\t; <UNDEFINED> instruction: 0xde00"},
    {true, 0xE7FE, 0x1000, "b.n\t0x00001000"},
    {true, 0xD0FE, 0x1000, "beq.n\t0x00001000"},
    {true, 0xB108, 0x1000, "cbz\tr0, 0x00001006"},
    {true, 0x4801, 0x1002, "ldr\tr0, [pc, #4]\t; (0x00001008)"},
    {true, 0xA001, 0x1002, "add\tr0, pc, #4\t; (adr r0, 0x00001008)"},
    {true, 0xB530, 0x1000, "push\t{r4, r5, lr}"},
    {true, 0xBD30, 0x1000, "pop\t{r4, r5, pc}"},
    {true, 0xC803, 0x1000, "ldmia\tr0, {r0, r1}"},
    {true, 0xC806, 0x1000, "ldmia\tr0!, {r1, r2}"},
    {true, 0x0801, 0x1000, "lsrs\tr1, r0, #32"},
    {true, 0xBEAB, 0x1000, "bkpt\t0x00ab"},
    {true, 0x4687, 0x1000, "mov\tpc, r0"},
    // Thumb-2: BLX targets are word aligned, branch ranges, special registers.
    {true, 0xF000E802, 0x1002, "blx\t0x00001008"},
    {true, 0xF000F802, 0x1002, "bl\t0x0000100a"},
    {true, 0xF3C08000, 0x1000, "undefined (bcc, cond=0xF)"},
    {true, 0xF43FAFFE, 0x1000, "beq.w\t0x00001000"},
    {true, 0xF3EF8009, 0x1000, "mrs\tr0, PSP"},
    {true, 0xF3EF8000, 0x1000, "mrs\tr0, CPSR"},
    {true, 0xF3808808, 0x1000, "msr\tMSP, r0"},
    {true, 0xF3808800, 0x1000, "msr\tCPSR_f, r0"},
    {true, 0xF3818120, 0x1000, "msr\tR9_usr, r1"},
    {true, 0xF04F4180, 0x1000, "mov.w\tr1, #1073741824\t; 0x40000000"},
    {true, 0xF1B23FFF, 0x1000, "cmp.w\tr2, #4294967295"},
    {true, 0xF8DF0008, 0x1002, "ldr.w\tr0, [pc, #8]\t; 0x0000100c"},
    {true, 0xF85F0008, 0x1002, "ldr.w\tr0, [pc, #-8]\t; 0x00000ffc"},
    {true, 0xF8510C04, 0x1000, "ldr.w\tr0, [r1, #-4]"},
    {true, 0xF8510A04, 0x1000, "ldr.w\tr0, [r1, <undefined>]"},
    {true, 0xE9D20100, 0x1000, "ldrd\tr0, r1, [r2]"},
    {true, 0xE8F20104, 0x1000, "ldrd\tr0, r1, [r2], #+16"},
    {true, 0xE8720104, 0x1000, "ldrd\tr0, r1, [r2], #-16"},
    {true, 0xE8D0F001, 0x1000, "tbb\t[r0, r1]"},
    {true, 0xFA91F0A1, 0x1000, "rbit\tr0, r1"},
    {true, 0xEA4F0130, 0x1000, "mov.w\tr1, r0, rrx"},
    {true, 0xF36F0107, 0x1000, "bfc\tr1, #0, #8"},
    // Co-processor and NEON in Thumb state.
    {true, 0xEE070F15, 0x1000, "mcr\t15, 0, r0, cr7, cr5, {0}"},
    {true, 0xEF220844, 0x1000, "vadd.i32\tq0, q1, q2"},
    {true, 0xF920070F, 0x1000, "vld1.8\t{d0}, [r0]"},
    {true, 0xF9A0001F, 0x1000, "\t\t; <UNDEFINED> instruction: 0xf9a0001f"},
};

// The expected texts use names such as lr and pc, so this test relies on the standard register
// names being selected when it runs.
TEST(Printer, Cases) {
  for (const Case &c : cases) {
    // Left unset here because print_one stores the disassembler's return value through any
    // non-null pointer.
    int size;
    std::string got = opctest::print_one(c.word, c.thumb, c.addr, &size);
    // Got is a std::string, so this compares characters and not pointers. The loop sets no trace,
    // which makes the state and the hex word in the message the way to find the failing entry. A
    // mismatch does not stop the loop.
    EXPECT_EQ(got, c.text) << (c.thumb ? "thumb " : "arm ") << std::hex << c.word;
    // The condition groups as (thumb and word <= 0xffff), then 2 or 4, the same split le_bytes
    // uses. Thumb 0xBF18 must report 2 and 0xF000E802 must report 4; an ARM word is 4 whatever its
    // value. Undefined words must report their full length too.
    EXPECT_EQ(size, c.thumb && c.word <= 0xffff ? 2 : 4) << std::hex << c.word;
  }
}

// The APCS names replace the default ones for every register escape.
TEST(Printer, RegisterNameSets) {
  // The choice stays in force across the print_one calls below, because print_one passes only the
  // Thumb forcing options. Each expectation therefore depends on the last name set selected above
  // it.
  parse_arm_disassembler_option("reg-names-apcs");
  // Bits 12-15 hold 11, printed as fp, and bits 0-3 hold 0, printed as a1.
  EXPECT_EQ(opctest::print_one(0xE1A0B000, false), "mov\tfp, a1");
  // The Thumb high-register move splits its destination: bit 7 supplies the 8 and bits 0-2 supply
  // 0, so r8 prints as v5. This covers a register number joined from two fields.
  EXPECT_EQ(opctest::print_one(0x4680, true), "mov\tv5, a1");
  parse_arm_disassembler_option("reg-names-special-atpcs");
  // Destination 7 and source 9 take the special names, and their upper case must survive into the
  // text.
  EXPECT_EQ(opctest::print_one(0xE1A07009, false), "mov\tWR, SB");
  parse_arm_disassembler_option("reg-names-raw");
  // Bit 14 is the only one set in the list, so this checks that register lists follow the name set
  // as well as single operands.
  EXPECT_EQ(opctest::print_one(0xE92D4000, false), "push\t{r14}");
  // Besides checking the lr spelling, this puts back the names that other tests in the same
  // process expect.
  parse_arm_disassembler_option("reg-names-std");
  EXPECT_EQ(opctest::print_one(0xE92D4000, false), "push\t{lr}");
}

}  // namespace
