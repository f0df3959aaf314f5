// Unit tests of the ARM architecture record: the ABI and floating-point
// model chosen from executables (fixtures and patched copies), reuse of
// records, registers and their number maps, descriptions' features,
// breakpoint bytes and kinds, and pc writes.
#include "tests/unit/kvt/arm_test_shell.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

#include "kvt/tdesc/target-descriptions.h"
#include "kvt/frame/user-regs.h"

namespace arm_test {
namespace {

std::vector<char> read_file(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// A copy of an ELF fixture with its OS ABI byte and flags word replaced.
std::string patched_copy(const std::string &fixture, int osabi, int64_t e_flags,
                         const std::string &tag) {
  std::vector<char> bytes = read_file(fixture);
  // The test fails here, with the reason, rather than reading past the bytes.
  if (bytes.size() <= 52)
    throw std::runtime_error(fixture + ": missing, or too short for an ELF header");
  bool big = bytes[5] == 2;
  if (osabi >= 0)
    bytes[7] = static_cast<char>(osabi);
  if (e_flags >= 0)
    for (int i = 0; i < 4; i++)
      bytes[36 + i] = static_cast<char>(big ? (e_flags >> (24 - 8 * i)) : (e_flags >> (8 * i)));
  std::string name = ::testing::TempDir() + "arm-" + tag + "-" + std::to_string(getpid()) + ".elf";
  std::ofstream(name, std::ios::binary).write(bytes.data(), bytes.size());
  return name;
}

std::string abi_and_fpu(const std::string &file) {
  std::string load = run("file " + file);
  return run("show arm abi") + run("show arm fpu");
}

TEST_F(ArmTest, AbiAndFloatModelFromTheExecutable) {
  // The fixtures: EABI 5 without the VFP-argument attribute.
  EXPECT_EQ(abi_and_fpu("elf/sample-arm4t.elf"),
            "The current ARM ABI is \"auto\" (currently \"AAPCS\").\n"
            "The current ARM floating point model is \"auto\" (currently \"softvfp\").\n");
  EXPECT_EQ(kvtarch_double_format(target_kvtarch), floatformats_ieee_double);

  struct Case {
    int osabi;
    int64_t e_flags;
    const char *abi, *fpu;
    bool mixed_endian_double;
  } cases[] = {
      {0, 0x000, "APCS", "softfpa", true},
      // Without evidence of a model any earlier record of the ABI will do.
      {97, 0x05000000, "APCS", "softfpa", true},
      {0, 0x200, "APCS", "softfpa", true},
      {0, 0x600, "APCS", "softvfp", false},
      {0, 0x400, "APCS", "vfp", false},
      {0, 0x05000400, "AAPCS", "softvfp", false}, // the attribute says soft
  };
  for (const Case &c : cases) {
    std::string copy = patched_copy("elf/sample-arm4t.elf", c.osabi, c.e_flags, "abi");
    EXPECT_EQ(abi_and_fpu(copy),
              std::string("The current ARM ABI is \"auto\" (currently \"") + c.abi +
                  "\").\nThe current ARM floating point model is \"auto\" (currently \"" + c.fpu +
                  "\").\n")
        << c.osabi << " " << std::hex << c.e_flags;
    EXPECT_EQ(kvtarch_double_format(target_kvtarch) ==
                  floatformats_ieee_double_littlebyte_bigword,
              c.mixed_endian_double);
    unlink(copy.c_str());
  }

  // An unknown EABI version warns and falls back to APCS.
  std::string copy = patched_copy("elf/sample-arm4t.elf", 0, 0x03000000, "eabi3");
  EXPECT_NE(run("file " + copy).find("warning: unknown ARM EABI version 0x3000000\n"),
            std::string::npos);
  unlink(copy.c_str());

  // The settings take over at once and stay until set back.
  run("file elf/sample-arm4t.elf");
  kvtarch *aapcs = target_kvtarch;
  EXPECT_EQ(run("set arm fpu fpa"), "");
  EXPECT_NE(target_kvtarch, aapcs);
  EXPECT_EQ(run("show arm fpu"), "The current ARM floating point model is \"fpa\".\n");
  EXPECT_EQ(run("set arm abi APCS"), "");
  EXPECT_EQ(run("show arm abi"), "The current ARM ABI is \"APCS\".\n");
  EXPECT_EQ(kvtarch_tdep(target_kvtarch)->arm_abi, ARM_ABI_APCS);
  run("set arm abi auto");
  run("set arm fpu auto");
  EXPECT_EQ(target_kvtarch, aapcs); // the earlier record is found again
  run("file");
}

TEST_F(ArmTest, MProfileAndCodeByteOrder) {
  run("file elf/sample-v7m.o");
  EXPECT_TRUE(kvtarch_tdep(target_kvtarch)->is_m);
  EXPECT_STREQ(kvtarch_register_name(target_kvtarch, ARM_PS_REGNUM), "xpsr");
  EXPECT_EQ(arm_psr_thumb_bit(target_kvtarch), XPSR_T);
  // Every address of an M-profile target is Thumb.
  EXPECT_EQ(arm_pc_is_thumb(target_kvtarch, 0x100), 1);

  // A BE8 image after a plain big-endian one gets little-endian code
  // breakpoints, not the first record's.
  run("file elf/sample-armeb.o");
  kvtarch *be = target_kvtarch;
  std::string be8 = patched_copy("elf/sample-armeb.o", -1, 0x05800000, "be8");
  run("file " + be8);
  EXPECT_NE(target_kvtarch, be);
  EXPECT_EQ(kvtarch_byte_order(target_kvtarch), OXL_ENDIAN_BIG);
  EXPECT_EQ(kvtarch_byte_order_for_code(target_kvtarch), OXL_ENDIAN_LITTLE);
  CORE_ADDR addr = 0x1000;
  int len;
  run("set arm force-mode arm");
  const unsigned char *bp = kvtarch_breakpoint_from_pc(target_kvtarch, &addr, &len);
  EXPECT_EQ(std::vector<unsigned char>(bp, bp + len),
            (std::vector<unsigned char>{0xfe, 0xde, 0xff, 0xe7}));
  bp = kvtarch_breakpoint_from_pc(be, &addr, &len);
  EXPECT_EQ(std::vector<unsigned char>(bp, bp + len),
            (std::vector<unsigned char>{0xe7, 0xff, 0xde, 0xfe}));
  // With the ABI set by hand the BE8 flag is not looked at.
  run("set arm abi AAPCS");
  run("file " + be8);
  EXPECT_EQ(kvtarch_byte_order_for_code(target_kvtarch), OXL_ENDIAN_BIG);
  run("set arm abi auto");
  run("set arm force-mode auto");
  unlink(be8.c_str());
  run("file");
}

TEST_F(ArmTest, RegistersAndNumberMaps) {
  kvtarch *arch = arm_arch();
  EXPECT_EQ(kvtarch_num_regs(arch), 91);
  EXPECT_STREQ(kvtarch_register_name(arch, 13), "sp");
  EXPECT_STREQ(kvtarch_register_name(arch, 25), "cpsr");
  EXPECT_STREQ(kvtarch_register_name(arch, 26), "");
  struct Sim {
    int regnum, sim;
  } sims[] = {{0, 0}, {25, 25}, {26, 43}, {41, 58}, {42, 59}, {49, 66}, {50, 67}, {57, 74},
               // Past the iWMMXt block the simulator has no register.
               {58, -1}, {90, -1}};
  for (const Sim &s : sims)
    EXPECT_EQ(kvtarch_register_sim_regno(arch, s.regnum), s.sim);

  struct Dwarf {
    int dwarf, regnum;
  } dwarfs[] = {{0, 0}, {15, 15}, {16, 16}, {23, 23}, {24, -1}, {96, 16}, {103, 23},
                {104, 50}, {112, 26}, {127, 41}, {192, 42}, {199, 49}, {200, -1},
                {70, -1}, {257, -1}};
  for (const Dwarf &d : dwarfs)
    EXPECT_EQ(kvtarch_dwarf2_reg_to_regnum(arch, d.dwarf), d.regnum) << d.dwarf;
}

// A description with the core feature and what ADD puts in.
target_desc *description(const std::function<void(target_desc *)> &add, bool m_profile = false,
                         bool sp_only = false) {
  static const char *const core[] = {"r0", "r1", "r2", "r3", "r4", "r5",  "r6",
                                     "r7", "r8", "r9", "r10", "r11", "r12"};
  // Descriptions live as long as the architectures made from them.
  static auto *kept = new std::vector<target_desc *>;
  target_desc *d = allocate_target_description();
  kept->push_back(d);
  tdesc_feature *f =
      tdesc_create_feature(d, m_profile ? "org.zuk.kvt.arm.m-profile" : "org.zuk.kvt.arm.core");
  for (int i = 0; i < 13; i++)
    tdesc_create_reg(f, core[i], i, 1, nullptr, 32, "int");
  if (!sp_only)
    tdesc_create_reg(f, "r13", 13, 1, nullptr, 32, "data_ptr");
  tdesc_create_reg(f, "sp", 13, 1, nullptr, 32, "data_ptr");
  tdesc_create_reg(f, "lr", 14, 1, nullptr, 32, "int");
  tdesc_create_reg(f, "pc", 15, 1, nullptr, 32, "code_ptr");
  tdesc_create_reg(f, m_profile ? "xpsr" : "cpsr", 25, 1, nullptr, 32, "int");
  add(d);
  return d;
}

void vfp(target_desc *d, int count, bool with_s0 = false) {
  tdesc_feature *f = tdesc_create_feature(d, "org.zuk.kvt.arm.vfp");
  for (int i = 0; i < count; i++)
    tdesc_create_reg(f, ("d" + std::to_string(i)).c_str(), 0, 1, nullptr, 64, "ieee_double");
  if (with_s0)
    tdesc_create_reg(f, "s0", 0, 1, nullptr, 32, "ieee_single");
}

void iwmmxt(target_desc *d, const char *leave_out) {
  tdesc_feature *f = tdesc_create_feature(d, "org.zuk.kvt.xscale.iwmmxt");
  std::vector<std::string> names;
  for (int i = 0; i < 16; i++)
    names.push_back("wR" + std::to_string(i));
  for (const char *n : {"wCID", "wCon", "wCSSF", "wCASF", "wCGR0", "wCGR1", "wCGR2", "wCGR3"})
    names.push_back(n);
  for (const std::string &n : names)
    if (n != leave_out)
      tdesc_create_reg(f, n.c_str(), 0, 1, nullptr, 32, "int");
}

TEST_F(ArmTest, DescriptionFeatures) {
  struct Case {
    const char *what;
    target_desc *desc;
    bool usable;
    int vfp_pseudos, neon, neon_pseudos, is_m;
  } cases[] = {
      {"core", description([](target_desc *) {}), true, 0, 0, 0, 0},
      {"sp without r13", description([](target_desc *) {}, false, true), true, 0, 0, 0, 0},
      {"m-profile", description([](target_desc *) {}, true), true, 0, 0, 0, 1},
      {"vfp d0-d15", description([](target_desc *d) { vfp(d, 16); }), true, 1, 0, 0, 0},
      {"vfp d0-d19", description([](target_desc *d) { vfp(d, 20); }), false, 0, 0, 0, 0},
      {"vfp d0-d15 with neon",
       description([](target_desc *d) {
         vfp(d, 16);
         tdesc_create_feature(d, "org.zuk.kvt.arm.neon");
       }),
       false, 0, 0, 0, 0},
      {"neon",
       description([](target_desc *d) {
         vfp(d, 32);
         tdesc_create_feature(d, "org.zuk.kvt.arm.neon");
       }),
       true, 1, 1, 1, 0},
      {"vfp with s0, neon",
       description([](target_desc *d) {
         vfp(d, 32, true);
         tdesc_create_feature(d, "org.zuk.kvt.arm.neon");
       }),
       true, 0, 1, 0, 0},
      {"iwmmxt without wCID", description([](target_desc *d) { iwmmxt(d, "wCID"); }), true, 0, 0,
       0, 0},
      {"iwmmxt without wCGR2", description([](target_desc *d) { iwmmxt(d, "wCGR2"); }), false, 0,
       0, 0, 0},
      {"fpa without fps",
       description([](target_desc *d) {
         tdesc_feature *f = tdesc_create_feature(d, "org.zuk.kvt.arm.fpa");
         for (int i = 0; i < 8; i++)
           tdesc_create_reg(f, ("f" + std::to_string(i)).c_str(), 0, 1, nullptr, 96, "arm_fpa_ext");
       }),
       false, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    struct kvtarch_tdep tdep {};
    tdesc_arch_data *data = nullptr;
    EXPECT_EQ(arm_validate_tdesc(c.desc, &tdep, &data) != 0, c.usable) << c.what;
    if (!c.usable)
      continue;
    EXPECT_EQ(tdep.have_vfp_pseudos, c.vfp_pseudos) << c.what;
    EXPECT_EQ(tdep.have_neon, c.neon) << c.what;
    EXPECT_EQ(tdep.have_neon_pseudos, c.neon_pseudos) << c.what;
    EXPECT_EQ(tdep.is_m, c.is_m) << c.what;
    tdesc_data_cleanup(data);
  }

  // An architecture with VFP and NEON views: s and q pseudo registers, and
  // the DWARF numbers of single and double registers found by name.
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.oxl_arch_info = oxl_lookup_arch(oxl_arch_arm, 0);
  info.byte_order = OXL_ENDIAN_LITTLE;
  info.target_desc = cases[6].desc;
  kvtarch *arch = kvtarch_find_by_info(info);
  ASSERT_NE(arch, nullptr);
  // "sp" beside "r13" is not numbered by the family: it follows the ARM
  // registers.
  int n = kvtarch_num_regs(arch);
  EXPECT_EQ(n, ARM_NUM_REGS + 1);
  EXPECT_STREQ(kvtarch_register_name(arch, ARM_NUM_REGS), "sp");
  EXPECT_EQ(kvtarch_num_pseudo_regs(arch), 48);
  EXPECT_STREQ(kvtarch_register_name(arch, n + 6), "s6");
  EXPECT_STREQ(kvtarch_register_name(arch, n + 33), "q1");
  EXPECT_STREQ(kvtarch_register_name(arch, ARM_D0_REGNUM + 1), "d1");
  EXPECT_EQ(kvtarch_dwarf2_reg_to_regnum(arch, 70), n + 6);
  EXPECT_EQ(kvtarch_dwarf2_reg_to_regnum(arch, 257), ARM_D0_REGNUM + 1);
  EXPECT_STREQ(TYPE_NAME(kvtarch_register_type(arch, ARM_D0_REGNUM)), "neon_d");
  EXPECT_STREQ(TYPE_NAME(kvtarch_register_type(arch, n + 33)), "neon_q");

  // s1 is the upper half of d0 on a little-endian target; q1 is d2 then d3.
  ArmTarget target(arch);
  target.install();
  regcache *cache = get_current_regcache();
  unsigned char d0[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  regcache_raw_write(cache, ARM_D0_REGNUM, d0);
  unsigned char s1[4] = {0xa, 0xb, 0xc, 0xd};
  regcache_cooked_write(cache, n + 1, s1);
  unsigned char out[16];
  regcache_raw_read(cache, ARM_D0_REGNUM, out);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 8),
            (std::vector<unsigned char>{1, 2, 3, 4, 0xa, 0xb, 0xc, 0xd}));
  unsigned char d2[8] = {0x22}, d3[8] = {0x33};
  regcache_raw_write(cache, ARM_D0_REGNUM + 2, d2);
  regcache_raw_write(cache, ARM_D0_REGNUM + 3, d3);
  regcache_cooked_read(cache, n + 33, out);
  EXPECT_EQ(out[0], 0x22);
  EXPECT_EQ(out[8], 0x33);
}

TEST_F(ArmTest, BreakpointsKindsAndPcWrites) {
  kvtarch *arch = arm_arch();
  ArmTarget target(arch);
  target.install();
  struct Case {
    CORE_ADDR addr;
    std::vector<unsigned char> bytes;
    CORE_ADDR placed;
    int kind;
  } cases[] = {
      {0x8000, {0xfe, 0xde, 0xff, 0xe7}, 0x8000, 4},
      {0x8001, {0xbe, 0xbe}, 0x8000, 2},
  };
  for (const Case &c : cases) {
    CORE_ADDR addr = c.addr;
    int len;
    const unsigned char *bp = kvtarch_breakpoint_from_pc(arch, &addr, &len);
    EXPECT_EQ(std::vector<unsigned char>(bp, bp + len), c.bytes);
    EXPECT_EQ(addr, c.placed);
    addr = c.addr;
    int kind;
    kvtarch_remote_breakpoint_from_pc(arch, &addr, &kind);
    EXPECT_EQ(kind, c.kind);
  }
  // The aliases are user registers valued as the registers they name.
  struct Alias {
    const char *name;
    int regnum;
  } aliases[] = {{"a1", 0}, {"a4", 3}, {"v1", 4}, {"v8", 11}, {"sb", 9}, {"tr", 9},
                 {"ip", 12}, {"sl", 10}, {"fp", 11}, {"wr", 7}, {"r15", 15}};
  for (int r = 0; r < 16; r++)
    target.set_reg(r, 0x100 + r);
  for (const Alias &a : aliases) {
    int regnum = user_reg_map_name_to_regnum(arch, a.name, -1);
    ASSERT_GE(regnum, 0) << a.name;
    EXPECT_EQ(value_as_long(value_of_user_reg(regnum, get_current_frame())), 0x100 + a.regnum)
        << a.name;
  }

  // Big-endian ARM code.
  CORE_ADDR addr = 0x8000;
  int len;
  const unsigned char *bp = kvtarch_breakpoint_from_pc(arm_arch(OXL_ENDIAN_BIG), &addr, &len);
  EXPECT_EQ(std::vector<unsigned char>(bp, bp + len),
            (std::vector<unsigned char>{0xe7, 0xff, 0xde, 0xfe}));

  // The T bit follows the pc written, unless in 26-bit mode.  Without
  // symbols the fallback mode decides what the addresses are.
  run("set arm fallback-mode arm");
  target.set_reg(ARM_PS_REGNUM, 0x10);
  regcache *cache = get_current_regcache();
  regcache_write_pc(cache, 0x8001);
  ULONGEST cpsr;
  regcache_cooked_read_unsigned(cache, ARM_PS_REGNUM, &cpsr);
  EXPECT_EQ(cpsr, 0x30u);
  regcache_write_pc(cache, 0x8000);
  regcache_cooked_read_unsigned(cache, ARM_PS_REGNUM, &cpsr);
  EXPECT_EQ(cpsr, 0x10u);
  run("set arm apcs32 off");
  regcache_write_pc(cache, 0x8001);
  regcache_cooked_read_unsigned(cache, ARM_PS_REGNUM, &cpsr);
  EXPECT_EQ(cpsr, 0x10u);
  EXPECT_EQ(kvtarch_addr_bits_remove(arch, 0xfc008003), 0x00008000u);
  run("set arm apcs32 on");
  run("set arm fallback-mode auto");
  EXPECT_EQ(kvtarch_addr_bits_remove(arch, 0xfc008003), 0xfc008002u);
}

} // namespace
} // namespace arm_test
