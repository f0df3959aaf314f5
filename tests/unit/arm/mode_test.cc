// The ARM-or-Thumb decision: mapping symbols kept sorted per section (also
// when they arrive out of order), each rule of the decision in its place,
// and what rests on it: breakpoint bytes and kinds, and the move of a
// breakpoint off an instruction inside an IT block when the architecture
// carries a 32-bit Thumb breakpoint.
#include "tests/unit/kvt/arm_test_shell.h"

#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "oxl/oxl.h"
#include "tests/unit/kvt/fake_symbols.h"

namespace arm_test {
namespace {

CORE_ADDR address_of(const char *name) {
  minimal_symbol *m = lookup_minimal_symbol(name, nullptr, nullptr);
  EXPECT_NE(m, nullptr) << name;
  return m != nullptr ? SYMBOL_VALUE_ADDRESS(m) : 0;
}

// Puts the mode settings back whatever a test left.
struct ModeSettings {
  ~ModeSettings() {
    run("set arm force-mode auto");
    run("set arm fallback-mode auto");
  }
};

TEST_F(ArmTest, MappingSymbolsGovernTheirCode) {
  ModeSettings restore;
  run("file elf/mixed-arm5te.elf");
  ASSERT_NE(symfile_objfile, nullptr);
  kvtarch *arch = symfile_objfile->arch;

  // The linker's own: $a at 0x8000, $d at 0x8004 (the start-up code's
  // literal), $a again at 0x8008; Thumb code from thumb_twice on.
  struct Case {
    CORE_ADDR addr;
    char type;
    CORE_ADDR start;
  } cases[] = {
      {0x8000, 'a', 0x8000}, {0x8004, 'd', 0x8004}, {0x8006, 'd', 0x8004},
      {0x8008, 'a', 0x8008}, {0x8b44, 't', 0x8b44}, {0x8b52, 't', 0x8b44},
  };
  for (const Case &c : cases) {
    CORE_ADDR start = 0;
    EXPECT_EQ(arm_find_mapping_symbol(c.addr, &start), c.type) << std::hex << c.addr;
    EXPECT_EQ(start, c.start) << std::hex << c.addr;
  }
  EXPECT_EQ(arm_pc_is_thumb(arch, 0x8004), 0) << "data counts as ARM";
  EXPECT_EQ(arm_pc_is_thumb(arch, address_of("thumb_twice")), 1);
  EXPECT_EQ(arm_pc_is_thumb(arch, address_of("arm_add_nine")), 0);
  // The object-file library marks odd function symbols, and so do we.
  EXPECT_EQ(MSYMBOL_TARGET_FLAG_1(lookup_minimal_symbol("thumb_twice", nullptr, nullptr)), 1);
  EXPECT_EQ(MSYMBOL_TARGET_FLAG_1(lookup_minimal_symbol("arm_add_nine", nullptr, nullptr)), 0);

  // Symbols recorded out of order into a section that had none: each
  // lands in sorted place; one whose value equals the last goes before it;
  // letters other than a, t and d are not mapping symbols.
  oxl_section *rodata = oxl_get_section_by_name(symfile_objfile->obfd, ".rodata");
  ASSERT_NE(rodata, nullptr);
  CORE_ADDR base = rodata->vma;
  struct Sym {
    const char *name;
    CORE_ADDR value;
  } recorded[] = {{"$t", 0x10}, {"$a.x", 0x4}, {"$x", 0x8}, {"$d.foo", 0x10}, {"$t.1", 0x20}};
  for (const Sym &s : recorded) {
    oxl_symbol sym{};
    sym.owner = symfile_objfile->obfd;
    sym.name = s.name;
    sym.value = s.value;
    sym.section = rodata;
    arm_record_special_symbol(arch, symfile_objfile, &sym);
  }
  Case governed[] = {
      {base + 0x0, 0, 0},          {base + 0x4, 'a', base + 0x4},  {base + 0x8, 'a', base + 0x4},
      {base + 0x10, 'd', base + 0x10}, {base + 0x14, 't', base + 0x10},
      {base + 0x20, 't', base + 0x20},
  };
  for (const Case &c : governed) {
    CORE_ADDR start = 0;
    EXPECT_EQ(arm_find_mapping_symbol(c.addr, &start), c.type) << std::hex << c.addr - base;
    if (c.type != 0) {
      EXPECT_EQ(start, c.start) << std::hex << c.addr - base;
    }
  }
  run("file");
  EXPECT_EQ(arm_find_mapping_symbol(0x8004, nullptr), 0);
}

// The search goes through a page index over each section's symbols:
// answers hold across page boundaries, in pages with no symbol of their
// own, past the last page, and after a symbol joins a map already indexed.
TEST_F(ArmTest, MappingSymbolsAcrossPages) {
  run("file elf/bench-thumb4t-O2.elf");
  ASSERT_NE(symfile_objfile, nullptr);
  kvtarch *arch = symfile_objfile->arch;
  // A large section with no mapping symbols of its own.
  oxl_section *bss = oxl_get_section_by_name(symfile_objfile->obfd, ".bss");
  ASSERT_NE(bss, nullptr);
  ASSERT_GT(bss->size, 0x10000u);
  CORE_ADDR base = bss->vma;
  auto record = [&](const char *name, CORE_ADDR value) {
    oxl_symbol sym{};
    sym.owner = symfile_objfile->obfd;
    sym.name = name;
    sym.value = value;
    sym.section = bss;
    arm_record_special_symbol(arch, symfile_objfile, &sym);
  };
  for (auto [name, value] : {std::pair{"$a", 0x10}, {"$t", 0x1ffc}, {"$d", 0x2000},
                             {"$a", 0x5004}, {"$t", 0x5004}, {"$d", 0x9000}})
    record(name, value);
  struct Case {
    CORE_ADDR offset;
    char type;
    CORE_ADDR start;
  } cases[] = {
      {0x0, 0, 0},           {0x10, 'a', 0x10},     {0x1000, 'a', 0x10},   {0x1ffc, 't', 0x1ffc},
      {0x1fff, 't', 0x1ffc}, {0x2000, 'd', 0x2000}, {0x4fff, 'd', 0x2000},
      // Two at one address: the later one went first; past the address
      // the last of them holds.
      {0x5004, 't', 0x5004}, {0x5008, 'a', 0x5004}, {0x8fff, 'a', 0x5004},
      {0x9000, 'd', 0x9000}, {0x10000, 'd', 0x9000}, {bss->size - 1, 'd', 0x9000},
  };
  auto check = [&](const Case &c) {
    CORE_ADDR start = 0;
    EXPECT_EQ(arm_find_mapping_symbol(base + c.offset, &start), c.type) << std::hex << c.offset;
    if (c.type != 0) {
      EXPECT_EQ(start, base + c.start) << std::hex << c.offset;
    }
  };
  for (const Case &c : cases)
    check(c);
  record("$t", 0x3000);
  for (const Case &c : {Case{0x2004, 'd', 0x2000}, Case{0x3004, 't', 0x3000},
                        Case{0x4fff, 't', 0x3000}, Case{0x5008, 'a', 0x5004}})
    check(c);
  run("file");
}

TEST_F(ArmTest, RulesOfTheModeDecisionInOrder) {
  ModeSettings restore;
  run("file elf/mixed-arm5te.elf");
  ASSERT_NE(symfile_objfile, nullptr);
  kvtarch *arch = symfile_objfile->arch;
  CORE_ADDR thumb = address_of("thumb_twice"), arm = address_of("arm_add_nine");

  // 1 and 2: bit 0 before the forced mode, the forced mode before symbols.
  run("set arm force-mode arm");
  EXPECT_EQ(arm_pc_is_thumb(arch, thumb | 1), 1);
  EXPECT_EQ(arm_pc_is_thumb(arch, thumb), 0);
  run("set arm force-mode thumb");
  EXPECT_EQ(arm_pc_is_thumb(arch, arm), 1);
  run("set arm force-mode auto");
  // 4 before 6: the mapping symbols before the fallback mode.
  run("set arm fallback-mode thumb");
  EXPECT_EQ(arm_pc_is_thumb(arch, arm), 0);
  run("set arm fallback-mode auto");
  run("file");

  // 5: minimal symbols and their Thumb mark when no mapping symbol covers
  // the code; 6: the fallback mode for code no symbol covers.
  fake_section text[2] = {{0x1000, 0x1100}, {0, 0}};
  fake_msymbol msyms[3] = {{"arm_code", 0x1000, 0x40, &text[0], language_c},
                           {"thumb_code", 0x1040, 0x40, &text[0], language_c}, {}};
  interim_symbols syms;
  syms.sections = text;
  syms.msymbols = msyms;
  interim_set_symbols(&syms, arch);
  MSYMBOL_TARGET_FLAG_1(lookup_minimal_symbol("thumb_code", nullptr, nullptr)) = 1;
  run("set arm fallback-mode thumb");
  EXPECT_EQ(arm_pc_is_thumb(arch, 0x1004), 0);
  EXPECT_EQ(arm_pc_is_thumb(arch, 0x1044), 1);
  EXPECT_EQ(arm_pc_is_thumb(arch, 0x5000), 1);
  run("set arm fallback-mode arm");
  EXPECT_EQ(arm_pc_is_thumb(arch, 0x5000), 0);
  run("set arm fallback-mode auto");
  interim_set_symbols(nullptr);
  // 8: nothing at all is ARM.
  EXPECT_EQ(arm_pc_is_thumb(arch, 0x5000), 0);

  // 3: an M-profile architecture runs Thumb code only, unless forced.
  kvtarch *march = arm_arch_for(arm_description(true));
  ASSERT_NE(march, nullptr);
  EXPECT_EQ(arm_pc_is_thumb(march, 0x5000), 1);
  EXPECT_EQ(arm_psr_thumb_bit(march), 0x01000000u);
  run("set arm force-mode arm");
  EXPECT_EQ(arm_pc_is_thumb(march, 0x5000), 0);
}

// 7: with a running program and no symbols, the current instruction's
// state and where it goes next.
TEST_F(ArmTest, UnclassifiedCodeFollowsTheCurrentInstruction) {
  kvtarch *arch = arm_arch();
  ArmTarget target(arch);
  target.install();
  struct Case {
    const char *what;
    bool thumb_state;
    uint32_t insn, r3;
    CORE_ADDR asked;
    int answer;
  } cases[] = {
      {"the current pc in ARM state", false, 0xe12fff13, 0x9001, 0x8000, 0},
      {"the Thumb code bx r3 switches to", false, 0xe12fff13, 0x9001, 0x9000, 1},
      {"other code: the frame's state", false, 0xe12fff13, 0x9001, 0xa000, 0},
      {"the current pc in Thumb state", true, 0x4718, 0x9000, 0x8000, 1},
      {"the ARM code bx r3 switches to", true, 0x4718, 0x9000, 0x9000, 0},
      {"other code in Thumb state", true, 0x4718, 0x9000, 0xa000, 1},
      // A next pc that cannot be worked out leaves the frame's state and
      // ends nothing.
      {"a multiply into the pc", false, 0xe000f091, 0, 0xa000, 0},
  };
  for (const Case &c : cases) {
    if (c.thumb_state)
      target.put_thumb(0x8000, {static_cast<uint16_t>(c.insn)});
    else
      target.put_insns(0x8000, {c.insn});
    target.set_reg(ARM_PC_REGNUM, 0x8000);
    target.set_reg(ARM_PS_REGNUM, c.thumb_state ? 0x30 : 0x10);
    target.set_reg(3, c.r3);
    int answer = -1;
    EXPECT_EQ(error_of([&] { answer = arm_pc_is_thumb(arch, c.asked); }), "") << c.what;
    EXPECT_EQ(answer, c.answer) << c.what;
  }
  // Code that cannot be read at the pc.
  target.set_reg(ARM_PC_REGNUM, 0x6000);
  target.set_reg(ARM_PS_REGNUM, 0x30);
  EXPECT_EQ(arm_pc_is_thumb(arch, 0xa000), 1);
}

// A test architecture that carries a 32-bit Thumb breakpoint, taken off
// again when the test ends.
struct Thumb2Breakpoint {
  struct kvtarch_tdep *tdep;
  static constexpr unsigned char bytes[4] = {0xf0, 0xf7, 0x00, 0xa0};
  explicit Thumb2Breakpoint(kvtarch *arch) : tdep(kvtarch_tdep(arch)) {
    tdep->thumb2_breakpoint = bytes;
    tdep->thumb2_breakpoint_size = 4;
  }
  ~Thumb2Breakpoint() {
    tdep->thumb2_breakpoint = nullptr;
    tdep->thumb2_breakpoint_size = 0;
  }
};

TEST_F(ArmTest, BreakpointsInsideItBlocksMoveToTheirItInstruction) {
  run("file elf/hello-thumb5te.elf");
  ASSERT_NE(symfile_objfile, nullptr);
  kvtarch *arch = symfile_objfile->arch;
  // A Thumb function long enough for the code below; our code replaces
  // its own in the test program's memory.
  CORE_ADDR f = address_of("rt_putkv") & ~CORE_ADDR(1);
  CORE_ADDR start = 0;
  ASSERT_EQ(arm_find_mapping_symbol(f + 0x36, &start), 't');
  ASSERT_LE(start, f);
  ArmTarget target(arch);
  target.install();
  std::vector<uint16_t> code = {
      0x2000,         // f+0:  movs r0, #0
      0xbf08,         // f+2:  it eq (one instruction)
      0x3001,         // f+4:  addeq r0, #1
      0xbf00,         // f+6:  nop: 0xbf with mask 0 is no IT
      0xbf1c,         // f+8:  itt ne (two)
      0xf8d3, 0x0000, // f+10: ldrne.w r0, [r3]
      0x3001,         // f+14: addne r0, #1
      0x3002,         // f+16: adds r0, #2, after the block
  };
  while (code.size() < 0x30 / 2)
    code.push_back(0x46c0); // mov r8, r8
  code.push_back(0xbf08);   // f+0x30: it eq
  code.push_back(0x3001);   // f+0x32: addeq r0, #1, more than 32 bytes in
  code.push_back(0x3001);   // f+0x34
  target.put_thumb(f, code);

  struct Case {
    CORE_ADDR offset, placed;
  } cases[] = {
      {0x0, 0x0},   {0x2, 0x2},  {0x4, 0x2},  {0x6, 0x6},   {0x8, 0x8},  {0xa, 0x8},
      {0xe, 0x8},   {0x10, 0x10}, {0x32, 0x30}, {0x34, 0x34},
  };
  {
    // Without a 32-bit Thumb breakpoint nothing moves.
    EXPECT_EQ(kvtarch_adjust_breakpoint_address(arch, f + 4), f + 4);
    Thumb2Breakpoint with_thumb2(arch);
    for (const Case &c : cases)
      EXPECT_EQ(kvtarch_adjust_breakpoint_address(arch, f + c.offset), f + c.placed)
          << std::hex << c.offset;
    // ARM code is left alone.
    EXPECT_EQ(kvtarch_adjust_breakpoint_address(arch, 0x8008), 0x8008u);

    // The 32-bit instruction takes the 32-bit breakpoint, kind 3 for a
    // stub; the 16-bit ones the 2-byte breakpoint, kind 2.
    struct Bp {
      CORE_ADDR addr;
      int len, kind;
    } bps[] = {{f + 10, 4, 3}, {(f + 14) | 1, 2, 2}, {0x8008, 4, 4}};
    for (const Bp &b : bps) {
      CORE_ADDR addr = b.addr;
      int len = 0, kind = 0;
      const unsigned char *bytes = kvtarch_breakpoint_from_pc(arch, &addr, &len);
      EXPECT_EQ(len, b.len) << std::hex << b.addr;
      EXPECT_EQ(addr, b.addr & ~CORE_ADDR(1));
      if (len == 4 && b.kind == 3) {
        EXPECT_EQ(bytes, Thumb2Breakpoint::bytes);
      }
      addr = b.addr;
      kvtarch_remote_breakpoint_from_pc(arch, &addr, &kind);
      EXPECT_EQ(kind, b.kind) << std::hex << b.addr;
    }
  }
  run("file");
}

} // namespace
} // namespace arm_test
