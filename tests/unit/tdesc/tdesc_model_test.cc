// The description model on the ARM family, which numbers r0-r15 and the
// status register itself: registers it does not number follow its own,
// description types become debugger types, group hints answer the group
// questions; and the search for the current description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvt/arch/reggroups.h"
#include "kvt/arm/arm-tdep.h"
#include "kvt/value/kvttypes.h"
#include "tests/unit/tdesc/tdesc_test_shell.h"

namespace tdesc_test {
namespace {

class TdescModel : public TdescShell {};

const char *const core_regs[] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7", "r8",
                                 "r9", "r10", "r11", "r12", "sp", "lr", "pc"};

// A little- or big-endian ARM description: the core feature with the given
// extra registers and types (as XML inside the feature).
std::string arm_core(const std::string &extra) {
  std::string s = "<target version=\"1.0\"><architecture>arm</architecture>"
                  "<feature name=\"org.zuk.kvt.arm.core\">";
  for (const char *r : core_regs)
    s += std::string("<reg name=\"") + r + "\" bitsize=\"32\"/>";
  s += "<reg name=\"cpsr\" bitsize=\"32\" regnum=\"25\"/>" + extra + "</feature></target>";
  return s;
}

kvtarch *arch_for(const target_desc *d, int byte_order = OXL_ENDIAN_LITTLE) {
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.oxl_arch_info = oxl_lookup_arch(oxl_arch_arm, 0);
  info.byte_order = byte_order;
  info.target_desc = d;
  return kvtarch_find_by_info(info);
}

int regnum_of(kvtarch *arch, const char *name) {
  for (int i = 0; i < kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch); i++)
    if (strcmp(kvtarch_register_name(arch, i), name) == 0)
      return i;
  return -1;
}

TEST_F(TdescModel, UnnumberedRegistersFollowTheArchitecturesOwn) {
  const target_desc *d = nullptr;
  read(arm_core("<reg name=\"fpscr\" bitsize=\"32\" group=\"float\"/>"
                "<reg name=\"extra\" bitsize=\"64\" save-restore=\"no\"/>"),
       &d);
  kvtarch *arch = arch_for(d);
  ASSERT_NE(arch, nullptr);
  EXPECT_EQ(kvtarch_num_regs(arch), ARM_NUM_REGS + 2);
  EXPECT_STREQ(kvtarch_register_name(arch, ARM_NUM_REGS), "fpscr");
  EXPECT_STREQ(kvtarch_register_name(arch, ARM_NUM_REGS + 1), "extra");
  // Numbers between the numbered ones and the architecture's count are
  // empty and take no room.
  EXPECT_STREQ(kvtarch_register_name(arch, 30), "");
  EXPECT_EQ(TYPE_LENGTH(kvtarch_register_type(arch, 30)), 0);
  // Remote numbers are the description's: 0-15 in order, 25, then 26 and 27.
  EXPECT_EQ(kvtarch_remote_register_number(arch, ARM_PC_REGNUM), 15);
  EXPECT_EQ(kvtarch_remote_register_number(arch, ARM_PS_REGNUM), 25);
  EXPECT_EQ(kvtarch_remote_register_number(arch, ARM_NUM_REGS + 1), 27);
  EXPECT_EQ(kvtarch_remote_register_number(arch, 30), -1);

  struct Group {
    int regno;
    reggroup *group;
    int member;
  } groups[] = {{ARM_NUM_REGS, float_reggroup, 1},    {ARM_NUM_REGS, general_reggroup, 0},
                {ARM_NUM_REGS, vector_reggroup, 0},   {ARM_NUM_REGS + 1, save_reggroup, 0},
                {ARM_NUM_REGS + 1, restore_reggroup, 0}, {ARM_NUM_REGS, save_reggroup, 1},
                // No hint: the default answer for a plain integer register.
                {ARM_NUM_REGS + 1, general_reggroup, 1}, {ARM_NUM_REGS + 1, float_reggroup, 0}};
  for (const Group &g : groups)
    EXPECT_EQ(kvtarch_register_reggroup_p(arch, g.regno, g.group), g.member)
        << g.regno << " " << reggroup_name(g.group);

  // The same description text gives the same record, hence the same
  // architecture.
  const target_desc *again = nullptr;
  read(arm_core("<reg name=\"fpscr\" bitsize=\"32\" group=\"float\"/>"
                "<reg name=\"extra\" bitsize=\"64\" save-restore=\"no\"/>"),
       &again);
  EXPECT_EQ(arch_for(again), arch);
}

TEST_F(TdescModel, NumberingMatchesNamesInAnyCase) {
  target_desc *d = allocate_target_description();
  tdesc_feature *f = tdesc_create_feature(d, "Feat");
  tdesc_create_reg(f, "pc", 15, 1, nullptr, 32, "code_ptr");
  EXPECT_EQ(tdesc_find_feature(d, "feat"), nullptr);
  ASSERT_EQ(tdesc_find_feature(d, "Feat"), f);
  tdesc_arch_data *data = tdesc_data_alloc();
  EXPECT_EQ(tdesc_numbered_register(f, data, 15, "PC"), 1);
  EXPECT_EQ(tdesc_numbered_register(f, data, 14, "lr"), 0);
  const char *const choices[] = {"r15", "Pc", nullptr};
  EXPECT_EQ(tdesc_numbered_register_choices(f, data, 15, choices), 1);
  EXPECT_EQ(tdesc_unnumbered_register(f, "PC"), 1);
  EXPECT_EQ(tdesc_register_size(f, "pc"), 32);
  tdesc_data_cleanup(data);
  free_target_description(d);
}

TEST_F(TdescModel, DescriptionTypesBecomeDebuggerTypes) {
  const target_desc *d = nullptr;
  read(arm_core("<vector id=\"v4\" type=\"uint32\" count=\"4\"/>"
                "<union id=\"vu\"><field name=\"w\" type=\"v4\"/><field name=\"q\" "
                "type=\"uint128\"/></union>"
                "<struct id=\"st\" size=\"4\"><field name=\"nib\" start=\"0\" end=\"3\"/>"
                "<field name=\"top\" start=\"31\" end=\"31\"/></struct>"
                "<struct id=\"pair\"><field name=\"a\" type=\"uint16\"/><field name=\"b\" "
                "type=\"int8\"/></struct>"
                "<flags id=\"fl\" size=\"4\"><field name=\"N\" start=\"31\" end=\"31\"/>"
                "<field name=\"\" start=\"0\" end=\"0\"/></flags>"
                "<reg name=\"va\" bitsize=\"128\" type=\"v4\"/>"
                "<reg name=\"vb\" bitsize=\"128\" type=\"v4\"/>"
                "<reg name=\"vu\" bitsize=\"128\" type=\"vu\"/>"
                "<reg name=\"bits\" bitsize=\"32\" type=\"st\"/>"
                "<reg name=\"pair\" bitsize=\"24\" type=\"pair\"/>"
                "<reg name=\"flags\" bitsize=\"32\" type=\"fl\"/>"
                "<reg name=\"dd\" bitsize=\"64\" type=\"ieee_double\"/>"
                "<reg name=\"ext\" bitsize=\"96\" type=\"arm_fpa_ext\"/>"
                "<reg name=\"i8\" bitsize=\"8\"/><reg name=\"i16\" bitsize=\"16\"/>"
                "<reg name=\"i64\" bitsize=\"64\"/><reg name=\"i24\" bitsize=\"24\"/>"
                "<reg name=\"f32\" bitsize=\"32\" type=\"float\"/>"
                "<reg name=\"f80\" bitsize=\"80\" type=\"float\"/>"
                "<reg name=\"cp\" bitsize=\"32\" type=\"code_ptr\"/>"),
       &d);
  for (int byte_order : {OXL_ENDIAN_LITTLE, OXL_ENDIAN_BIG}) {
    kvtarch *arch = arch_for(d, byte_order);
    ASSERT_NE(arch, nullptr);
    auto type_of = [&](const char *name) { return kvtarch_register_type(arch, regnum_of(arch, name)); };

    type *va = type_of("va");
    EXPECT_EQ(va, type_of("vb"));
    EXPECT_TRUE(TYPE_VECTOR(va));
    EXPECT_STREQ(TYPE_NAME(va), "v4");
    EXPECT_EQ(TYPE_LENGTH(va), 16);

    type *vu = type_of("vu");
    EXPECT_EQ(TYPE_CODE(vu), TYPE_CODE_UNION);
    EXPECT_TRUE(TYPE_VECTOR(vu));
    EXPECT_EQ(TYPE_FIELD_TYPE(vu, 0), va);
    EXPECT_EQ(TYPE_LENGTH(vu), 16);

    type *bits = type_of("bits");
    EXPECT_EQ(TYPE_CODE(bits), TYPE_CODE_STRUCT);
    EXPECT_STREQ(TYPE_TAG_NAME(bits), "st");
    EXPECT_EQ(TYPE_LENGTH(bits), 4);
    EXPECT_EQ(TYPE_FIELD_BITSIZE(bits, 0), 4);
    EXPECT_EQ(TYPE_FIELD_BITPOS(bits, 0), byte_order == OXL_ENDIAN_BIG ? 28 : 0);
    EXPECT_EQ(TYPE_FIELD_BITPOS(bits, 1), byte_order == OXL_ENDIAN_BIG ? 0 : 31);
    EXPECT_EQ(TYPE_LENGTH(TYPE_FIELD_TYPE(bits, 0)), 4);

    type *pair = type_of("pair");
    EXPECT_EQ(TYPE_LENGTH(pair), 3);
    EXPECT_EQ(TYPE_FIELD_BITPOS(pair, 1), 16);

    type *flags = type_of("flags");
    EXPECT_EQ(TYPE_CODE(flags), TYPE_CODE_FLAGS);
    EXPECT_STREQ(TYPE_FIELD_NAME(flags, 31), "N");
    EXPECT_EQ(TYPE_FIELD_BITPOS(flags, 0), -1);

    EXPECT_STREQ(TYPE_NAME(type_of("dd")), "builtin_type_ieee_double");
    EXPECT_EQ(TYPE_LENGTH(type_of("ext")), 12);
    EXPECT_EQ(type_of("i8"), builtin_type(arch)->builtin_char);
    EXPECT_EQ(type_of("i16"), builtin_type(arch)->builtin_short);
    EXPECT_EQ(type_of("i64"), builtin_type(arch)->builtin_long_long);
    EXPECT_EQ(type_of("r0"), builtin_type(arch)->builtin_long);
    EXPECT_EQ(type_of("f32"), builtin_type(arch)->builtin_float);
    EXPECT_EQ(type_of("cp"), builtin_type(arch)->builtin_func_ptr);
    take(kvt_stderr);
    EXPECT_EQ(type_of("i24"), builtin_type(arch)->builtin_long);
    EXPECT_EQ(type_of("f80"), builtin_type(arch)->builtin_double);
    EXPECT_EQ(warnings(),
              "warning: Register \"i24\" has an unsupported size (24 bits)\n"
              "warning: Register \"f80\" has an unsupported size (80 bits)\n");
    // Computed once.
    type_of("i24");
    EXPECT_EQ(warnings(), "");
  }
}

TEST_F(TdescModel, BuilderMisuseIsInternal) {
  target_desc *d = allocate_target_description();
  set_tdesc_property(d, "k", "v");
  EXPECT_STREQ(tdesc_property(d, "k"), "v");
  EXPECT_EQ(tdesc_property(d, "K"), nullptr);
  const oxl_arch_info *arm = oxl_lookup_arch(oxl_arch_arm, 0);
  tdesc_add_compatible(d, nullptr);
  tdesc_add_compatible(d, arm);
  EXPECT_EQ(tdesc_compatible_p(d, arm), 1);
  EXPECT_EQ(tdesc_has_registers(d), 0);
  EXPECT_EQ(tdesc_has_registers(nullptr), 0);
  // Internal errors end the command with an error after asking.
  EXPECT_NE(error_of([&] { tdesc_add_compatible(d, arm); }), "");
  EXPECT_NE(error_of([&] { set_tdesc_property(d, "k", "w"); }), "");
  tdesc_feature *f = tdesc_create_feature(d, "f");
  tdesc_type *u = tdesc_create_union(f, "u");
  EXPECT_NE(error_of([&] { tdesc_set_struct_size(u, 4); }), "");
  EXPECT_NE(error_of([&] { tdesc_add_flag(u, 0, "x"); }), "");
  EXPECT_NE(error_of([&] { tdesc_add_bitfield(u, "x", 0, 1); }), "");
  take(kvt_stderr);
  free_target_description(d);
}

// ---- The current description ----

TEST_F(TdescModel, SearchTriesFileThenTargetXmlThenTheTargetsOwn) {
  push_target(&fake_target());
  // Kept, as every description the debugger uses is: the architecture
  // records made for it stay and are found by its address.
  target_desc *own = keep(allocate_target_description());
  tdesc_create_feature(own, "own");
  own_description = own;

  // Neither a file nor XML: the target's own description.
  target_clear_description();
  target_find_description();
  EXPECT_EQ(target_current_description(), own);

  // The target's XML wins over its own.
  documents["target.xml"] = "<target version=\"1.0\"><feature name=\"xml\"/></target>";
  target_clear_description();
  target_find_description();
  EXPECT_EQ(summary(target_current_description()), "feature xml\n");

  // A file that cannot be read falls back at once.
  EXPECT_EQ(run("set tdesc filename /nonexistent/t.xml"), "");
  EXPECT_EQ(warnings(), "warning: Could not open \"/nonexistent/t.xml\"\n");
  EXPECT_EQ(summary(target_current_description()), "feature xml\n");
  EXPECT_EQ(run("maintenance print c-tdesc"),
            "error: The current target description did not come from an XML file.");
  EXPECT_EQ(run("show tdesc filename"),
            "The target description will be read from \"/nonexistent/t.xml\".\n");
  EXPECT_EQ(run("unset tdesc filename"), "");
  EXPECT_EQ(run("show tdesc filename"), "The target description will be read from the target.\n");

  // A search made is not made again until the description is cleared.
  documents["target.xml"] = "<target version=\"1.0\"><feature name=\"other\"/></target>";
  target_find_description();
  EXPECT_EQ(summary(target_current_description()), "feature xml\n");
  pop_all_targets(0);
}

TEST_F(TdescModel, RefusedDescriptionStaysOutOfLaterSearches) {
  push_target(&fake_target());
  kvtarch *before = target_kvtarch;
  // Stub-shaped: features named the stub's way, none the ARM family knows.
  documents["target.xml"] =
      "<target version=\"1.0\"><architecture>arm</architecture><feature "
      "name=\"org.stub.arm.core\"><reg name=\"r0\" bitsize=\"32\"/></feature></target>";
  target_clear_description();
  take(kvt_stderr);
  target_find_description();
  EXPECT_EQ(warnings(), "warning: Architecture rejected target-supplied description\n");
  EXPECT_EQ(target_kvtarch, before);
  EXPECT_EQ(target_current_description(), nullptr);
  // Later selections work as before and do not fetch again.
  documents.clear();
  EXPECT_EQ(run("set endian big"), "The target is assumed to be big endian\n");
  EXPECT_EQ(run("set endian auto"), "The target endianness is set automatically (currently little endian)\n");
  EXPECT_EQ(warnings(), "");
  pop_all_targets(0);
}

TEST_F(TdescModel, AnArmDescriptionGivesItsRegisters) {
  push_target(&fake_target());
  documents["target.xml"] = arm_core("<reg name=\"extra\" bitsize=\"32\"/>");
  target_clear_description();
  target_find_description();
  EXPECT_EQ(warnings(), "");
  ASSERT_NE(target_current_description(), nullptr);
  EXPECT_EQ(kvtarch_target_desc(target_kvtarch), target_current_description());
  EXPECT_EQ(regnum_of(target_kvtarch, "extra"), ARM_NUM_REGS);
  // Going away drops it.
  target_clear_description();
  EXPECT_EQ(kvtarch_target_desc(target_kvtarch), nullptr);
  EXPECT_EQ(regnum_of(target_kvtarch, "extra"), -1);
  pop_all_targets(0);
}

} // namespace
} // namespace tdesc_test

namespace tdesc_test {
namespace {

// The fixture descriptions of the ARM feature sets, as the family numbers
// them: its own numbers for what it knows, the rest after its 91.
TEST_F(TdescModel, ArmFeatureSetsFromFiles) {
  struct Reg {
    const char *name;
    int regno, remote;
  };
  struct Case {
    const char *file;
    int num_regs, num_pseudo;
    std::vector<Reg> regs;
  } cases[] = {
      {"tdesc/arm-with-fpa.xml", ARM_NUM_REGS, 0,
       {{"r0", 0, 0}, {"pc", 15, 15}, {"f0", 16, 16}, {"f7", 23, 23}, {"fps", 24, 24},
        {"cpsr", 25, 25}}},
      {"tdesc/arm-with-vfpv2.xml", ARM_NUM_REGS + 1, 32,
       {{"d0", ARM_D0_REGNUM, 26}, {"d15", ARM_D0_REGNUM + 15, 41},
        {"fpscr", ARM_NUM_REGS, 42}, {"s31", ARM_NUM_REGS + 1 + 31, -1}}},
      {"tdesc/arm-with-neon.xml", ARM_NUM_REGS + 1, 48,
       {{"d31", ARM_D0_REGNUM + 31, 57}, {"fpscr", ARM_NUM_REGS, 58},
        {"s0", ARM_NUM_REGS + 1, -1}, {"q15", ARM_NUM_REGS + 1 + 47, -1}}},
      {"tdesc/arm-with-iwmmxt.xml", ARM_NUM_REGS, 0,
       {{"wR0", ARM_WR0_REGNUM, 26}, {"wR15", ARM_WR15_REGNUM, 41},
        {"wCSSF", ARM_WC0_REGNUM + 2, 42}, {"wCGR3", ARM_WCGR0_REGNUM + 3, 47}}},
  };
  for (const Case &c : cases) {
    const target_desc *d = nullptr;
    EXPECT_EQ(error_of([&] { d = file_read_description_xml(c.file); }), "") << c.file;
    EXPECT_EQ(warnings(), "") << c.file;
    kvtarch *arch = arch_for(d);
    ASSERT_NE(arch, nullptr) << c.file;
    EXPECT_EQ(kvtarch_num_regs(arch), c.num_regs) << c.file;
    EXPECT_EQ(kvtarch_num_pseudo_regs(arch), c.num_pseudo) << c.file;
    for (const Reg &r : c.regs) {
      EXPECT_EQ(regnum_of(arch, r.name), r.regno) << c.file << " " << r.name;
      EXPECT_EQ(kvtarch_remote_register_number(arch, r.regno), r.remote)
          << c.file << " " << r.name;
    }
    // A control register the description leaves out has no name.
    if (strstr(c.file, "iwmmxt") != nullptr) {
      EXPECT_STREQ(kvtarch_register_name(arch, ARM_WC0_REGNUM), "");
    }
  }
}

} // namespace
} // namespace tdesc_test
