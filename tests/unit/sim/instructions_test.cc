// Instruction classes run from a known state; expected registers, flags and
// memory worked out by hand.
#include "tests/unit/sim/machine.h"

#include <gtest/gtest.h>

namespace {

// Keys beyond the sixteen registers.
enum Key { F = 16, CPSR, END, PC, T, Q, SPSR, NONE };

// One entry of a row's in or out list. The key is a register number from 0 to 15 or one of the Key
// values above, which start at 16 so the two ranges can't collide.
struct KV {
  int key;
  ARMword value;
};
// One word of memory, either written before the run or expected after it. Words are little-endian
// to byte accesses: swpb at D with 0x11223344 there reads 0x44 and leaves 0x112233AB.
struct MemKV {
  ARMword address;
  ARMword value;
};
// A place where the run has to end because control leaves the snippet. The thumb field picks the
// kind of stop to plant, so it must match the state the processor is in on arrival.
struct Stop {
  ARMword address;
  bool thumb;
};

// One row of the table: a starting state, the snippet to run and the results to check. The last
// two fields have defaults, so a row can leave them off; one that needs stops but expects no
// memory change writes {} for mem_out.
struct Case {
  // Becomes the test's name through CaseName, so two rows must not share a label.
  const char *label;
  const char *snippet;
  // Processor variant. The same snippet can have different results under another one: t_sxth
  // extends 0x8000 to 0xFFFF8000 on kV6 but ends the run with condition 3 on kV5TE.
  ARMword props;
  // Mode and flags at the start. No row sets the T bit here, not even those that run Thumb
  // snippets.
  ARMword cpsr;
  // Only registers and SPSR have an effect here; the Run test passes over other keys without an
  // error.
  std::vector<KV> in;
  std::vector<MemKV> mem_in;
  // Registers that are not listed are not checked. With an empty list, as for pld, the test still
  // checks how and where the run ended.
  std::vector<KV> out;
  std::vector<MemKV> mem_out = {};
  std::vector<Stop> stops = {};
};

// Mode bits for the cpsr field. Rows OR the flags into the top nibble, so SVC | 0x20000000 starts
// in SVC mode with only C set.
constexpr ARMword SVC = 0x13, USR = 0x10;
// All ones, used both as the largest unsigned word and as -1: umull treats it as 0xFFFFFFFF, smull
// as -1.
constexpr ARMword M1 = 0xFFFFFFFF;
constexpr ARMword D = kData;

// Flag values are written as N, Z, C, V from the left. In "adds overflow", 0x40000000 + 0x40000000
// gives 0x80000000: negative, not zero, no carry out, signed overflow, hence 0b1001. C after a
// subtraction means no borrow, so 5 - 5 gives 0b0110 and 1 - 2 gives 0b1000. An unaligned ldr
// rotates the aligned word: from D + 1, 0x11223344 is read as 0x44112233.
const Case cases[] = {
    // Data processing and the flag strategy.
    {"adds fast path", "adds", kV6, SVC, {{1, 0x3FFFFFFF}, {2, 0x3FFFFFFF}}, {}, {{0, 0x7FFFFFFE}, {F, 0b0000}}},
    {"adds overflow", "adds", kV6, SVC, {{1, 0x40000000}, {2, 0x40000000}}, {}, {{0, 0x80000000}, {F, 0b1001}}},
    {"adds carry to zero", "adds", kV6, SVC, {{1, M1}, {2, 1}}, {}, {{0, 0}, {F, 0b0110}}},
    {"adcs carry in", "adcs", kV6, SVC | 0x20000000, {{1, M1}, {2, 0}}, {}, {{0, 0}, {F, 0b0110}}},
    {"adcs small", "adcs", kV6, SVC | 0x20000000, {{1, 1}, {2, 1}}, {}, {{0, 3}, {F, 0b0000}}},
    {"subs borrow", "subs", kV6, SVC, {{1, 1}, {2, 2}}, {}, {{0, M1}, {F, 0b1000}}},
    {"subs equal", "subs", kV6, SVC, {{1, 5}, {2, 5}}, {}, {{0, 0}, {F, 0b0110}}},
    {"subs overflow", "subs", kV6, SVC, {{1, 0x80000000}, {2, 1}}, {}, {{0, 0x7FFFFFFF}, {F, 0b0011}}},
    {"sbcs borrow in", "sbcs", kV6, SVC, {{1, 5}, {2, 3}}, {}, {{0, 1}, {F, 0b0010}}},
    {"rsbs", "rsbs", kV6, SVC, {{1, 2}, {2, 5}}, {}, {{0, 3}, {F, 0b0010}}},
    {"cmp", "cmp", kV6, SVC, {{0, 9}, {1, 1}, {2, 2}}, {}, {{0, 9}, {F, 0b1000}}},
    {"cmn", "cmn", kV6, SVC, {{1, 1}, {2, M1}}, {}, {{F, 0b0110}}},
    {"movs keeps carry", "movs_reg", kV6, SVC | 0x20000000, {{1, 0x80000000}}, {}, {{0, 0x80000000}, {F, 0b1010}}},
    {"movs lsl 1", "movs_lsl1", kV6, SVC, {{1, 0x80000001}}, {}, {{0, 2}, {F, 0b0010}}},
    {"movs lsr 32", "movs_lsr32", kV6, SVC, {{1, 0x80000000}}, {}, {{0, 0}, {F, 0b0110}}},
    {"movs asr 32", "movs_asr32", kV6, SVC, {{1, 0x80000000}}, {}, {{0, M1}, {F, 0b1010}}},
    {"movs rrx", "movs_rrx", kV6, SVC | 0x20000000, {{1, 3}}, {}, {{0, 0x80000001}, {F, 0b1010}}},
    {"lsl by 32", "movs_lsl_reg", kV6, SVC, {{1, 1}, {2, 32}}, {}, {{0, 0}, {F, 0b0110}}},
    {"lsl by 33", "movs_lsl_reg", kV6, SVC, {{1, 1}, {2, 33}}, {}, {{0, 0}, {F, 0b0100}}},
    {"lsl by 0 keeps carry", "movs_lsl_reg", kV6, SVC | 0x20000000, {{1, 1}, {2, 0x100}}, {}, {{0, 1}, {F, 0b0010}}},
    {"lsr by 32", "movs_lsr_reg", kV6, SVC, {{1, 0x80000000}, {2, 32}}, {}, {{0, 0}, {F, 0b0110}}},
    {"asr by 40", "movs_asr_reg", kV6, SVC, {{1, 0x80000000}, {2, 40}}, {}, {{0, M1}, {F, 0b1010}}},
    {"ror by 32", "movs_ror_reg", kV6, SVC, {{1, 0x80000001}, {2, 32}}, {}, {{0, 0x80000001}, {F, 0b1010}}},
    {"ror by 4", "movs_ror_reg", kV6, SVC | 0x20000000, {{1, 0x80000001}, {2, 4}}, {}, {{0, 0x18000000}, {F, 0b0000}}},
    {"pc as shifted Rm", "add_pc_shift_reg", kV6, SVC, {{1, 0}, {2, 0}}, {}, {{0, kCode + 12}}},
    {"pc as operand", "mov_pc_shift_imm", kV6, SVC, {}, {}, {{0, kCode + 8}}},
    {"ands rotation 0 keeps carry", "ands_imm_rot0", kV6, SVC | 0x20000000, {{1, 0x1FF}}, {}, {{0, 0xFF}, {F, 0b0010}}},
    {"ands rotated immediate sets carry", "ands_imm_rot", kV6, SVC, {{1, M1}}, {}, {{0, 0x80000000}, {F, 0b1010}}},
    {"teq with Rd 15 copies the SPSR", "teq_pc", kV6, SVC, {{SPSR, 0xA0000013}}, {}, {{CPSR, 0xA0000013}}},
    {"mrs cpsr with Q", "mrs_cpsr", kV6, 0x280000D3, {}, {}, {{0, 0x280000D3}}},
    {"mrs spsr", "mrs_spsr", kV6, SVC, {{SPSR, 0x12345678}}, {}, {{0, 0x12345678}}},
    {"mrs spsr in user mode", "mrs_spsr", kV6, USR | 0x40000000, {}, {}, {{0, 0x40000010}}},
    {"msr cpsr_c ignores T", "msr_c_reg", kV6, SVC, {{0, 0xF3}}, {}, {{CPSR, 0xD3}, {T, 0}}},
    {"msr in user mode sets only flags", "msr_fsxc_reg", kV6, USR, {{0, 0xF00000D3}}, {}, {{CPSR, 0xF0000010}}},
    {"msr flags immediate", "msr_f_imm", kV6, SVC, {}, {}, {{F, 0b1111}}},
    {"msr spsr", "msr_spsr", kV6, SVC, {{0, 0x11223344}}, {}, {{SPSR, 0x11223344}}},
    {"subs pc in user mode", "subs_pc_lr", kV6, USR | 0xC0000000, {{14, 0x8100}}, {}, {{F, 0b1110}, {PC, 0x80FC}},
     {}, {{0x80FC, false}}},
    {"movs pc returns to Thumb", "movs_pc_lr", kV6, SVC, {{SPSR, 0x30}, {14, 0x8101}}, {},
     {{CPSR, 0x30}, {PC, 0x8100}}, {}, {{0x8100, true}}},

    // Multiplies.
    {"mul", "mul", kV6, SVC, {{1, 6}, {2, 7}}, {}, {{0, 42}}},
    {"muls zero", "muls_zero", kV6, SVC, {{1, 0}, {2, 5}}, {}, {{0, 0}, {F, 0b0100}}},
    {"mla", "mla", kV6, SVC, {{1, 3}, {2, 4}, {3, 5}}, {}, {{0, 17}}},
    {"umull", "umull", kV6, SVC, {{2, M1}, {3, 2}}, {}, {{0, 0xFFFFFFFE}, {1, 1}}},
    {"umlal carries", "umlal", kV6, SVC, {{0, 1}, {1, 0}, {2, M1}, {3, 1}}, {}, {{0, 0}, {1, 1}}},
    {"smull -1 by 1", "smull", kV6, SVC, {{2, M1}, {3, 1}}, {}, {{0, M1}, {1, M1}}},
    {"smlal", "smlal", kV6, SVC, {{0, 1}, {1, 0}, {2, 0xFFFFFFFE}, {3, 3}}, {}, {{0, 0xFFFFFFFB}, {1, M1}}},
    {"umulls with RdHi = RdLo", "umulls_bad", kV6, SVC | 0x80000000, {{0, 0x55}, {2, 3}, {3, 4}}, {},
     {{0, 0x55}, {F, 0b0100}}},
    {"smlabb", "smlabb", kV6, SVC, {{1, 0x00010002}, {2, 0x00030004}, {3, 10}}, {}, {{0, 18}, {Q, 0}}},
    {"smlabb overflow sets Q", "smlabb", kV6, SVC, {{1, 1}, {2, 1}, {3, 0x7FFFFFFF}}, {}, {{0, 0x80000000}, {Q, 1}}},
    {"smlatt", "smlatt", kV6, SVC, {{1, 0xFFFF0000}, {2, 0x00050000}, {3, 0}}, {}, {{0, 0xFFFFFFFB}}},
    {"smulwb", "smulwb", kV6, SVC, {{1, 0x00020000}, {2, 3}}, {}, {{0, 6}}},
    {"smlawb", "smlawb", kV6, SVC, {{1, 0x00010000}, {2, 0xFFFF}, {3, 5}}, {}, {{0, 4}}},
    {"smlalbb", "smlalbb", kV6, SVC, {{0, M1}, {1, 0}, {2, 2}, {3, 3}}, {}, {{0, 5}, {1, 1}}},
    {"qadd saturates", "qadd", kV6, SVC, {{1, 0x7FFFFFFF}, {2, 1}}, {}, {{0, 0x7FFFFFFF}, {Q, 1}}},
    {"qsub saturates", "qsub", kV6, SVC, {{1, 0x80000000}, {2, 1}}, {}, {{0, 0x80000000}, {Q, 1}}},
    {"qdadd doubling saturates", "qdadd", kV6, SVC, {{1, 0}, {2, 0x40000000}}, {}, {{0, 0x7FFFFFFF}, {Q, 1}}},
    {"qdsub", "qdsub", kV6, SVC, {{1, 0}, {2, 0x10}}, {}, {{0, 0xFFFFFFE0}, {Q, 0}}},
    {"clz 0", "clz", kV6, SVC, {{1, 0}}, {}, {{0, 32}}},
    {"clz 1", "clz", kV6, SVC, {{1, 1}}, {}, {{0, 31}}},
    {"clz top bit", "clz", kV6, SVC, {{1, 0x80000000}}, {}, {{0, 0}}},

    // Single transfers.
    {"ldr post-indexed into its base", "ldr_post_same", kV6, SVC, {{0, D}}, {{D, 0xAABBCCDD}}, {{0, 0xAABBCCDD}}},
    {"str post-indexed of its base", "str_post_same", kV6, SVC, {{0, D}}, {}, {{0, D + 4}}, {{D, D}}},
    {"ldr pre-indexed write-back", "ldr_pre_wb", kV6, SVC, {{1, D}}, {{D + 4, 0x1234}}, {{0, 0x1234}, {1, D + 4}}},
    {"ldr unaligned rotates", "ldr_pre_wb", kV6, SVC, {{1, D - 3}}, {{D, 0x11223344}}, {{0, 0x44112233}, {1, D + 1}}},
    {"ldr scaled register", "ldr_reg_scaled", kV6, SVC, {{1, D}, {2, 3}}, {{D + 12, 0x77}}, {{0, 0x77}}},
    {"ldrb", "ldrb", kV6, SVC, {{1, D}}, {{D, 0x11223344}}, {{0, 0x33}}},
    {"strb", "strb", kV6, SVC, {{0, 0xAB}, {1, D}}, {{D, 0x11223344}}, {}, {{D, 0xAB223344}}},
    {"ldr pc interworks", "ldr_pc_load", kV6, SVC, {{1, D}}, {{D, 0x8101}}, {{PC, 0x8100}, {T, 1}}, {},
     {{0x8100, true}}},
    {"ldrh pc stays in ARM state", "ldrh_pc", kV6, SVC, {{1, D}}, {{D, 0x8103}}, {{PC, 0x8100}, {T, 0}}, {},
     {{0x8100, false}}},
    {"str pc on ARMv4 and later", "str_pc", kV6, SVC, {{1, D}}, {}, {}, {{D, kCode + 8}}},
    {"str pc before ARMv4", "str_pc", PROP_LOCK, SVC, {{1, D}}, {}, {}, {{D, kCode + 12}}},
    {"ldrh", "ldrh", kV6, SVC, {{1, D}}, {{D, 0x80017FFF}}, {{0, 0x8001}}},
    {"ldrsb", "ldrsb", kV6, SVC, {{1, D}}, {{D, 0x80017FFF}}, {{0, 0xFFFFFF80}}},
    {"ldrsh", "ldrsh", kV6, SVC, {{1, D}}, {{D, 0x80017FFF}}, {{0, 0xFFFF8001}}},
    {"strh post-indexed", "strh_post", kV6, SVC, {{0, 0x12345678}, {1, D}}, {{D, 0}}, {{1, D + 2}}, {{D, 0x5678}}},
    {"ldrd", "ldrd", kV6, SVC, {{1, D}}, {{D + 8, 1}, {D + 12, 2}}, {{2, 1}, {3, 2}}},
    {"ldrd odd register is undefined", "ldrd_odd", kV6, SVC, {{2, D}}, {}, {{END, 3}}},
    {"ldrd odd register on XScale", "ldrd_odd", kXScale, SVC, {{2, D}}, {}, {{END, 3}}},
    {"ldrd misaligned is undefined", "ldrd_misaligned", kV6, SVC, {{1, D}}, {}, {{END, 3}}},
    {"ldrd into its base is undefined", "ldrd_post_same", kV6, SVC, {{0, D}}, {}, {{END, 3}}},
    {"ldrd into its base on XScale", "ldrd_post_same", kXScale, SVC, {{0, D}}, {{D, 5}, {D + 4, 6}},
     {{0, D + 8}, {1, 6}}},
    {"strd pre-indexed write-back", "strd", kV6, SVC, {{1, D + 16}, {2, 5}, {3, 6}}, {}, {{1, D + 8}},
     {{D + 8, 5}, {D + 12, 6}}},
    {"swp", "swp", kV6, SVC, {{1, 0x99}, {2, D}}, {{D, 0x55}}, {{0, 0x55}}, {{D, 0x99}}},
    {"swpb", "swpb", kV6, SVC, {{1, 0xAB}, {2, D}}, {{D, 0x11223344}}, {{0, 0x44}}, {{D, 0x112233AB}}},

    // Block transfers.
    {"stmia base first stores the old base", "stmia_wb_first", kV6, SVC, {{0, D}, {1, 7}}, {}, {{0, D + 8}},
     {{D, D}, {D + 4, 7}}},
    {"stmia base second stores the new base", "stmia_wb_second", kV6, SVC, {{0, 5}, {1, D}}, {}, {{1, D + 8}},
     {{D, 5}, {D + 4, D + 8}}},
    {"ldmia loaded base wins", "ldmia_wb_base", kV6, SVC, {{0, D}}, {{D, 0x11}, {D + 4, 0x22}},
     {{0, 0x11}, {1, 0x22}}},
    {"ldmdb with pc interworks", "ldmdb_pc", kV6, SVC, {{13, D + 16}}, {{D + 8, 0x44}, {D + 12, 0x8101}},
     {{4, 0x44}, {13, D + 8}, {PC, 0x8100}, {T, 1}}, {}, {{0x8100, true}}},
    {"ldmib", "ldmib", kV6, SVC, {{0, D}}, {{D + 4, 1}, {D + 8, 2}, {D + 12, 3}}, {{1, 1}, {2, 2}, {3, 3}, {0, D}}},
    {"stmda write-back", "stmda", kV6, SVC, {{0, D + 12}, {1, 1}, {2, 2}}, {}, {{0, D + 4}},
     {{D + 8, 1}, {D + 12, 2}}},
    {"ldm with pc and S restores the SPSR", "ldm_pc_spsr", kV6, SVC, {{13, D}, {SPSR, 0x33}}, {{D, 0x8101}},
     {{CPSR, 0x33}, {T, 1}, {PC, 0x8100}, {13, D + 4}}, {}, {{0x8100, true}}},
    {"push and pop", "push_pop", kV6, SVC, {{4, 1}, {5, 2}, {14, 3}, {13, D + 16}}, {},
     {{4, 1}, {5, 2}, {14, 3}, {13, D + 16}}, {{D + 4, 1}, {D + 8, 2}, {D + 12, 3}}},

    // Branches and interworking.
    {"b", "b_forward", kV6, SVC, {}, {}, {{0, 0}, {1, 2}}},
    {"bl", "bl", kV6, SVC, {}, {}, {{0, 0}, {1, 2}, {14, kCode + 4}}},
    {"bx to Thumb", "bx_thumb", kV6, SVC, {{0, 0x8101}}, {}, {{PC, 0x8100}, {T, 1}}, {}, {{0x8100, true}}},
    {"blx register", "blx_reg", kV6, SVC, {{1, 0x8101}}, {}, {{PC, 0x8100}, {14, kCode + 4}}, {},
     {{0x8100, true}}},
    {"blx lr uses the old lr", "blx_lr", kV6, SVC, {{14, 0x8101}}, {}, {{PC, 0x8100}, {14, kCode + 4}}, {},
     {{0x8100, true}}},
    {"blx immediate", "blx_imm", kV6, SVC, {}, {}, {{0, 7}, {14, kCode + 4}, {T, 1}, {PC, kCode + 14}}, {},
     {{kCode + 14, true}}},
    {"undefined instruction stops the run", "undef", kV6, SVC, {}, {}, {{END, 3}}},
    {"bkpt stops at the instruction", "bkpt", kV6, SVC, {}, {}, {{END, END_BREAKPOINT}, {PC, kCode}}},
    {"eq taken", "cond_skip", kV6, SVC | 0x40000000, {}, {}, {{0, 1}, {1, 0}}},
    {"ne taken", "cond_skip", kV6, SVC, {}, {}, {{0, 0}, {1, 2}}},
    {"lt", "cond_ge_lt", kV6, SVC | 0x80000000, {}, {}, {{0, 0}, {1, 2}}},
    {"ge with N and V", "cond_ge_lt", kV6, SVC | 0x90000000, {}, {}, {{0, 1}, {1, 0}}},
    {"hi", "cond_hi_ls", kV6, SVC | 0x20000000, {}, {}, {{0, 1}, {1, 0}}},
    {"ls with Z", "cond_hi_ls", kV6, SVC | 0x60000000, {}, {}, {{0, 0}, {1, 2}}},
    {"condition 1111 skipped before ARMv5", "nv_v4", PROP_V4, SVC, {}, {}, {{0, 0}}},
    {"condition 1111 undefined on ARMv5", "nv_v4", kV5TE, SVC, {}, {}, {{END, 3}}},
    {"pld does nothing", "pld", kV6, SVC, {{1, D}}, {}, {}},

    // ARMv6 extends.
    {"sxtb", "sxtb", kV6, SVC, {{1, 0x80}}, {}, {{0, 0xFFFFFF80}}},
    {"sxtb needs ARMv6", "sxtb", kV5TE, SVC, {{1, 0x80}}, {}, {{END, 3}}},
    {"uxtah rotated by 24", "uxtah_ror24", kV6, SVC, {{1, 0}, {2, 0x11223344}}, {}, {{0, 0x4411}}},
    {"sxtab adds", "sxtab", kV6, SVC, {{1, 1}, {2, 0xFF}}, {}, {{0, 0}}},

    // Thumb.
    {"thumb alu", "t_alu", kV6, SVC, {{1, 5}, {2, 3}}, {}, {{0, 8}, {3, 7}, {4, 56}, {5, 200}, {F, 0b0010}}},
    {"thumb alu 2", "t_alu2", kV6, SVC, {{0, 0xFF}, {1, 0xF0}, {2, 0x0F}, {4, 3}}, {},
     {{0, 0xF0}, {2, 0xFF}, {3, 0xFFFFFF10}, {4, 9}, {5, 0xFFFFFF0F}, {F, 0b1000}}},
    {"thumb high registers", "t_hireg", kV6, SVC, {{1, 5}}, {}, {{8, 5}, {9, 5}, {2, 5}, {F, 0b0110}}},
    {"thumb adr and pc-relative ldr", "t_adr_ldr", kV6, SVC, {}, {}, {{0, kCode + 8}, {1, 0x11223344}},
     {}, {{kCode + 12, true}}},
    {"thumb beq taken", "t_bcond", kV6, SVC, {{0, 0}}, {}, {{1, 0}, {2, 2}}},
    {"thumb beq not taken", "t_bcond", kV6, SVC, {{0, 1}}, {}, {{1, 1}, {2, 2}}},
    {"thumb b", "t_b", kV6, SVC, {}, {}, {{1, 0}, {2, 2}}},
    {"thumb bl pair", "t_bl", kV6, SVC, {}, {}, {{1, 0}, {2, 2}, {14, kCode + 5}}},
    {"thumb blx pair to ARM", "t_blx", kV5TE, SVC, {}, {}, {{0, 9}, {14, kCode + 5}, {T, 0}, {PC, kCode + 12}}, {},
     {{kCode + 12, false}}},
    {"thumb bx to ARM", "t_bx", kV6, SVC, {{1, 0x8100}}, {}, {{T, 0}, {PC, 0x8100}}, {}, {{0x8100, false}}},
    {"thumb push and pop pc", "t_push_pop", kV6, SVC, {{4, 1}, {14, 0x8101}, {13, D + 16}}, {},
     {{PC, 0x8100}, {13, D + 16}}, {{D + 8, 1}, {D + 12, 0x8101}}, {{0x8100, true}}},
    {"thumb loads and stores", "t_ldst", kV6, SVC, {{0, 0x12345678}, {1, D}, {6, 8}, {13, D + 32}},
     {{D + 32, 0x99}, {D + 8, 0}},
     {{2, 0x78}, {3, 0x5678}, {4, 0x99}}, {{D + 4, 0x12345678}, {D + 8, 0x5678}}},
    {"thumb ldmia stmia", "t_ldm_stm", kV6, SVC, {{0, D}, {1, 1}, {2, 2}, {3, D}}, {},
     {{0, D + 8}, {3, D + 8}, {4, 1}, {5, 2}}},
    {"thumb sp arithmetic", "t_sp", kV6, SVC, {{13, D + 16}}, {}, {{0, D + 8}, {13, D + 16}}},
    {"thumb swi 0x18 is the breakpoint", "t_swi_bkpt", kV6, SVC, {}, {}, {{END, END_BREAKPOINT}, {PC, kCode}}},
    {"thumb bkpt", "t_bkpt", kV5TE, SVC, {}, {}, {{END, END_BREAKPOINT}, {PC, kCode}}},
    {"thumb undefined", "t_undef", kV5TE, SVC, {}, {}, {{END, 3}}},
    {"thumb sxth on ARMv6", "t_sxth", kV6, SVC, {{1, 0x8000}}, {}, {{0, 0xFFFF8000}}},
    {"thumb sxth before ARMv6", "t_sxth", kV5TE, SVC, {{1, 0x8000}}, {}, {{END, 3}}},
};

// Holds no state of its own; the test body builds a new Machine for each row, so rows can't affect
// one another.
class Instructions : public ::testing::TestWithParam<Case> {};

// Sets up the state, runs the snippet to its end and compares. The end condition and final address
// are checked for every row, the rest only where the row lists it.
TEST_P(Instructions, Run) {
  const Case &c = GetParam();
  Machine m(c.props);
  // Must come before the in list is applied, because an SPSR entry there goes to the bank of
  // whatever mode the machine is in by then.
  Emcor_SetCPSR(m.s, c.cpsr);
  m.Load(c.snippet);
  // A run that reaches a planted stop is expected to end with END_BREAKPOINT, just like one that
  // reaches the snippet's own end, so rows with stops need no END entry.
  for (const Stop &st : c.stops) {
    if (st.thumb)
      m.StopThumb(st.address);
    else
      m.StopArm(st.address);
  }
  for (const KV &kv : c.in) {
    if (kv.key < 16)
      m.s->reg[kv.key] = kv.value;
    else if (kv.key == SPSR)
      Emcor_SetSPSR(m.s, m.s->mode, kv.value);
  }
  // Written after the snippet is loaded, so a row's data would win if the two overlapped.
  for (const MemKV &w : c.mem_in)
    m.Word(w.address, w.value);
  ARMword pc = m.Run();
  // Default for rows without an END entry. Rows for undefined instructions override it with 3.
  ARMword end = END_BREAKPOINT;
  bool pc_given = false;
  // A first pass picks out END and PC, which can stand anywhere in the list, because the checks
  // just below depend on them.
  for (const KV &kv : c.out) {
    if (kv.key == END)
      end = kv.value;
    if (kv.key == PC)
      pc_given = true;
  }
  EXPECT_EQ(m.s->end_condition, end);
  // A row that names no PC must finish exactly at the snippet's end, which catches a branch that
  // went astray even when the registers look right. Rows that expect another end condition skip
  // this.
  if (end == END_BREAKPOINT && !pc_given) {
    EXPECT_EQ(pc, m.end);
  }
  for (const KV &kv : c.out) {
    switch (kv.key) {
    // Worked example, "sbcs borrow in": C starts clear, so 5 - 3 - 1 = 1, and as nothing was
    // borrowed C ends up set, giving 0b0010.
    case F: EXPECT_EQ(m.Flags(), kv.value) << "flags"; break;
    // Compares the whole word, so mode, interrupt mask and flags must all match; F looks at the
    // flags alone.
    case CPSR: EXPECT_EQ(Emcor_GetCPSR(m.s), kv.value) << "cpsr"; break;
    // The address comes without the interworking bit: a branch to 0x8101 is expected as PC 0x8100,
    // with T checked separately.
    case PC: EXPECT_EQ(pc, kv.value) << "pc"; break;
    case T: EXPECT_EQ(m.s->t_flag, kv.value) << "T"; break;
    // The sticky overflow flag. smlabb computes 2 * 4 + 10 = 18 and leaves it clear; 1 * 1 +
    // 0x7FFFFFFF wraps to 0x80000000 and sets it, whereas qadd sets it and clamps at 0x7FFFFFFF.
    case Q: EXPECT_EQ(m.s->s_flag, kv.value) << "Q"; break;
    // Reads the bank of the mode in force after the run, which need not be the mode the row
    // started in.
    case SPSR: EXPECT_EQ(Emcor_GetSPSR(m.s, m.s->mode), kv.value) << "spsr"; break;
    case END: break;
    // Plain register numbers. For umull, 0xFFFFFFFF * 2 = 0x1FFFFFFFE, so r0 gets the low word
    // 0xFFFFFFFE and r1 the high word 1.
    default: EXPECT_EQ(m.s->reg[kv.key], kv.value) << "r" << kv.key; break;
    }
  }
  // The two stmia rows show why stored words matter as well as registers: with write-back, a base
  // that is first in the list is stored as D, but one that is second is stored as the updated D +
  // 8.
  for (const MemKV &w : c.mem_out)
    EXPECT_EQ(m.Word(w.address), w.value) << "memory at " << std::hex << w.address;
}

// googletest accepts only letters, digits and underscores in these names and requires them to be
// unique, so the free-text labels go through LabelName first.
std::string CaseName(const ::testing::TestParamInfo<Case> &info) {
  return LabelName(info.param.label);
}

INSTANTIATE_TEST_SUITE_P(Table, Instructions, ::testing::ValuesIn(cases), CaseName);

// A store-multiple with S in IRQ mode stores the user R13 and R14 and keeps
// the IRQ ones in place.
TEST(BlockTransfer, UserBankStore) {
  Machine m;
  // IRQ mode with both interrupt masks set.
  Emcor_SetCPSR(m.s, 0xD2);
  // Goes to the user bank, while m.s->reg holds the registers of the current mode. The four values
  // differ, so a mix-up of banks shows in the checks.
  Emcor_SetReg(m.s, USER32MODE, 13, 0xA);
  Emcor_SetReg(m.s, USER32MODE, 14, 0xB);
  m.Load("stm_user");
  m.s->reg[13] = 0x30;
  m.s->reg[14] = 0x31;
  m.s->reg[0] = kData;
  m.Run();
  // The lower-numbered register goes to the lower address, so the user R13 comes first.
  EXPECT_EQ(m.Word(kData), 0xAu);
  EXPECT_EQ(m.Word(kData + 4), 0xBu);
  EXPECT_EQ(m.s->reg[13], 0x30u);
  EXPECT_EQ(m.s->reg[14], 0x31u);
}

// Checks the internal cycles charged for a multiply, which depend on the multiplier's value: MUL
// takes 1 for 0 or 1, 9 for 0xFFFF and 16 for 0x80000000. UMLAL takes one more than UMULL for the
// same operand.
TEST(Multiply, CycleCounts) {
  struct Row {
    const char *snippet;
    ARMword multiplier;
    uint64_t cycles;
  } rows[] = {
      {"mul", 0, 1}, {"mul", 1, 1}, {"mul", 0xFFFF, 9}, {"mul", 0x80000000, 16},
      {"umull", 0x10000, 5}, {"umlal", 0x10000, 6}, {"smull", M1, 3},
  };
  for (const Row &r : rows) {
    // The comparison uses the absolute counter, so each row needs a machine that has not run
    // anything yet.
    Machine m;
    m.Load(r.snippet);
    // MUL takes its multiplier from Rs (r2); the long forms count Rm (r2).
    m.s->reg[2] = r.multiplier;
    // The other factor of the long multiplies; its value is not what the rows vary.
    m.s->reg[3] = 1;
    m.Step();
    EXPECT_EQ(m.s->num_i_cycles, r.cycles) << r.snippet << " " << std::hex << r.multiplier;
  }
}

// A single step stops right after exception entry, before anything at the vector runs, so the
// banked state can be examined. The return address is that of the next instruction, and the SPSR
// holds the old CPSR, 0x13.
TEST(Exceptions, UndefinedEntersUndefinedMode) {
  Machine m;
  m.Load("undef");
  m.Step();
  EXPECT_EQ(m.s->mode, static_cast<ARMword>(UNDEF32MODE));
  EXPECT_EQ(m.s->reg[14], kCode + 4);
  EXPECT_EQ(Emcor_GetSPSR(m.s, UNDEF32MODE), 0x13u);
  EXPECT_EQ(Emcor_GetCPSR(m.s) & 0xE0, 0x80u); // I set, F clear, ARM state
}

TEST(Exceptions, UnhandledThumbInstructionMessage) {
  Machine m(kV5TE);
  m.Load("t_undef");
  // Capture must start before the run, and fetching the text ends it. The halfword is printed
  // zero-extended to eight digits, and the address is kCode.
  testing::internal::CaptureStdout();
  m.Run();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "sim: exception: Unhandled Instruction '0x0000de00' at 0x00008000.  Stopping.\n");
  EXPECT_EQ(m.s->end_condition, 3u);
}

// On kV6 the same snippet counts as undefined, as the table shows; on XScale it raises a data
// abort instead, whose return address is the faulting instruction plus 8.
TEST(Exceptions, DataAbortOnMisalignedXScaleDoubleword) {
  Machine m(kXScale);
  m.Load("ldrd_misaligned");
  m.s->reg[1] = kData;
  m.Step();
  EXPECT_EQ(m.s->mode, static_cast<ARMword>(ABORT32MODE));
  EXPECT_EQ(m.s->reg[14], kCode + 8);
}

TEST(Exceptions, UnknownSwiEntersTheVector) {
  Machine m;
  // Starting in user mode makes the switch to SVC visible, both in the mode and in the saved 0x10.
  Emcor_SetCPSR(m.s, USR);
  m.Load("swi_unknown");
  testing::internal::CaptureStdout();
  ARMword pc = m.Step();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "sim: unknown SWI encountered - 55 - ignoring\n");
  EXPECT_EQ(m.s->mode, static_cast<ARMword>(SVC32MODE));
  EXPECT_EQ(m.s->reg[14], kCode + 4);
  EXPECT_EQ(Emcor_GetSPSR(m.s, SVC32MODE), 0x10u);
  // Control is at the SWI vector, address 8, with nothing there executed yet.
  EXPECT_EQ(pc, 8u);
}

TEST(Exceptions, SwiWithoutVectorStops) {
  Machine m;
  // With a zero word at the SWI vector the run ends with condition 3 instead of carrying on from
  // there.
  m.Word(8, 0);
  m.Load("swi_unknown");
  testing::internal::CaptureStdout();
  m.Run();
  // The text itself is not checked, but the capture has to be closed, since googletest allows only
  // one at a time.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(m.s->end_condition, 3u);
  EXPECT_EQ(m.s->mode, static_cast<ARMword>(SVC32MODE));
}

// Calls the exception entry directly, without running code. In Thumb state r15 reads as the
// instruction's address plus 4, so the faulting instruction is at kCode and the return address
// must be kCode + 8. Exceptions are entered in ARM state, so T must be cleared.
TEST(Exceptions, ThumbDataAbortReturnAddress) {
  Machine m;
  m.s->t_flag = 1;
  m.s->reg[15] = kCode + 4;
  Emcor_Abort(m.s, 16);
  EXPECT_EQ(m.s->reg[14], kCode + 8);
  EXPECT_EQ(m.s->t_flag, 0u);
}

// An MRC whose destination is r15 changes the flags and does not branch. The top nibble of
// 0xA0000000 is 1010, so N and C are set.
TEST(Coprocessor, MrcToPcSetsFlags) {
  Machine m(kV5TE);
  // Only the MRC handler is supplied. The lambda captures nothing, so it converts to a plain
  // function pointer.
  Emcor_CoProAttach(m.s, 7, nullptr, nullptr, nullptr, nullptr,
                    [](Emcor_State *, unsigned, ARMword, ARMword *value) -> unsigned {
                      *value = 0xA0000000;
                      return CP_DONE;
                    },
                    nullptr, nullptr, nullptr, nullptr);
  m.Load("mrc_flags");
  m.Run();
  EXPECT_EQ(m.Flags(), 0b1010u);
}

// Runs the same snippet as the test above with nothing attached to the slot; the MRC then ends the
// run like an undefined instruction.
TEST(Coprocessor, EmptySlotRefuses) {
  Machine m(kV5TE);
  m.Load("mrc_flags");
  m.Run();
  EXPECT_EQ(m.s->end_condition, 3u);
}

// A branch to itself runs until the host stops it; the hook comes every
// 204802 instructions.
TEST(MainLoop, HostHookAndStop) {
  Machine m;
  // An ARM branch with an offset of -2 words: the PC reads as kCode + 8, and 8 bytes back is the
  // branch itself.
  m.Word(kCode, 0xEAFFFFFE);
  // Load is not used here, so the start address and next_instr are set by hand. The 8 is the same
  // bit that SingleStepAdvances finds set after a step.
  m.s->reg[15] = kCode;
  m.s->next_instr = 8;
  // The hook is a plain function pointer and can't capture locals, so it reaches its data through
  // statics. They are assigned anew below because statics keep their values if the test is
  // repeated in one process.
  static int calls;
  static Emcor_State *state;
  calls = 0;
  state = m.s;
  ui_loop_hook_counter = 204800;
  deprecated_ui_loop_hook = [](int) {
    // Stopping on the second call, not the first, also shows that the countdown starts again after
    // the hook has run.
    if (++calls == 2) {
      state->emulate = EMU_STOP;
      stop_simulator = 1;
    }
    return 0;
  };
  ARMword pc = Emcor_DoProg(m.s);
  // The hook and the stop flag are globals shared with the other tests in the process, so both are
  // put back before the checks.
  deprecated_ui_loop_hook = nullptr;
  stop_simulator = 0;
  EXPECT_EQ(pc, kCode);
  // Two full periods, 409604 instructions. The count is exact, so it changes if the countdown is
  // off by even one.
  EXPECT_EQ(m.s->num_instrs, 2u * 204802u);
}

// One step moves the address by the size of the instruction: 4 bytes in ARM state, 2 in Thumb. The
// second machine keeps the Thumb case apart from the first one's counters.
TEST(MainLoop, SingleStepAdvances) {
  Machine m;
  m.Load("mul");
  EXPECT_EQ(m.Step(), kCode + 4);
  EXPECT_EQ(m.s->next_instr & 8, 8u);
  EXPECT_EQ(m.s->num_instrs, 1u);
  Machine t;
  t.Load("t_sxth");
  EXPECT_EQ(t.Step(), kCode + 2);
}

TEST(MainLoop, ResumeCountsNoRefillCycles) {
  Machine m;
  m.Load("mul");
  m.Step();
  // Adds both kinds of memory cycle, so it doesn't matter which kind the fetch was; the multiply's
  // own internal cycles are in num_i_cycles and don't disturb the sum.
  EXPECT_EQ(m.s->num_n_cycles + m.s->num_s_cycles, 1u); // only the one pipeline fetch
}

} // namespace
