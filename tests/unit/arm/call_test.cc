// Argument placement and return values by the ARM procedure-call rules,
// on a test program's registers and stack: APCS, the base AAPCS and its
// VFP variant, both byte orders.  The expected registers and stack words
// are worked out by hand from the rules.
#include "tests/unit/kvt/arm_test_shell.h"

#include <cstring>

#include "kvt/tdesc/target-descriptions.h"
#include "kvt/value/doublest.h"
#include "kvt/value/kvttypes.h"

namespace arm_test {
namespace {

constexpr CORE_ADDR stack_top = 0x30000, return_addr = 0x8100;

// An architecture with the selected ABI and float model; with VFP, a
// description of d0-d15 so that s and d registers exist.
kvtarch *arch_with(const char *abi, const char *fpu, int byte_order = OXL_ENDIAN_LITTLE) {
  run(std::string("set arm abi ") + abi);
  run(std::string("set arm fpu ") + fpu);
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.oxl_arch_info = oxl_lookup_arch(oxl_arch_arm, 0);
  info.byte_order = byte_order;
  if (std::strcmp(fpu, "vfp") == 0) {
    static target_desc *desc[2];
    target_desc *&d = desc[byte_order == OXL_ENDIAN_BIG];
    if (d == nullptr)
      d = arm_description(false, 16);
    info.target_desc = d;
  }
  kvtarch *arch = kvtarch_find_by_info(info);
  run("set arm abi auto");
  run("set arm fpu auto");
  return arch;
}

value *int_value(type *t, LONGEST v) {
  value *val = allocate_value(t);
  store_signed_integer(value_contents_raw(val), TYPE_LENGTH(t),
                       kvtarch_byte_order(get_type_arch(t)), v);
  return val;
}

value *float_value(type *t, DOUBLEST v) {
  value *val = allocate_value(t);
  store_typed_floating(value_contents_raw(val), t, v);
  return val;
}

value *bytes_value(type *t, const std::vector<unsigned char> &bytes) {
  value *val = allocate_value(t);
  std::memcpy(value_contents_raw(val), bytes.data(), bytes.size());
  return val;
}

type *struct_of(kvtarch *arch, std::initializer_list<type *> fields) {
  type *t = arch_composite_type(arch, "s", TYPE_CODE_STRUCT);
  const char *names[] = {"a", "b", "c", "d"};
  int i = 0;
  for (type *f : fields)
    append_composite_type_field(t, names[i++], f);
  return t;
}

// The test program's registers and stack after a call set up with ARGS.
struct Call {
  ArmTarget t;
  CORE_ADDR sp = 0;
  explicit Call(kvtarch *arch) : t(arch) {
    t.zero_fill(stack_top - 0x100, stack_top);
    for (int r = 0; r < 4; r++)
      t.set_reg(r, 0xdead0000 + r);
    t.install();
  }
  void call(type *ftype, std::vector<value *> args, int struct_return = 0,
            CORE_ADDR struct_addr = 0) {
    value *function = allocate_value(ftype);
    sp = arm_push_dummy_call(t.arch, function, get_current_regcache(), return_addr,
                             static_cast<int>(args.size()), args.data(), stack_top,
                             struct_return, struct_addr);
  }
  uint32_t stack_word(CORE_ADDR addr) {
    unsigned char b[4];
    for (int i = 0; i < 4; i++)
      b[i] = t.memory[addr + i];
    return static_cast<uint32_t>(extract_unsigned_integer(b, 4, t.byte_order()));
  }
  DOUBLEST vfp_double(int d) {
    return extract_typed_floating(t.regs[ARM_D0_REGNUM + d],
                                  builtin_type(t.arch)->builtin_double);
  }
  // Single register S: half of a double register, the low-numbered half
  // at the low-order end.
  DOUBLEST vfp_single(int s) {
    int order = t.byte_order();
    int offset = (s & 1) == (order == OXL_ENDIAN_BIG ? 0 : 1) ? 4 : 0;
    return extract_typed_floating(t.regs[ARM_D0_REGNUM + s / 2] + offset,
                                  builtin_type(t.arch)->builtin_float);
  }
};

TEST_F(ArmTest, CoreRegisterAndStackArguments) {
  kvtarch *aapcs = arch_with("AAPCS", "softvfp");
  kvtarch *apcs = arch_with("APCS", "softfpa");
  const struct builtin_type *bt = builtin_type(aapcs);
  type *fint = lookup_function_type(bt->builtin_int);
  LONGEST ll = 0x0000000200000003LL;

  {
    // An int, then a long long: r1 is skipped so that the pair is r2:r3.
    Call c(aapcs);
    c.call(fint, {int_value(bt->builtin_int, 1), int_value(bt->builtin_long_long, ll)});
    EXPECT_EQ(c.t.reg(0), 1u);
    EXPECT_EQ(c.t.reg(1), 0xdead0001u);
    EXPECT_EQ(c.t.reg(2), 3u);
    EXPECT_EQ(c.t.reg(3), 2u);
    EXPECT_EQ(c.sp, stack_top);
    EXPECT_EQ(c.t.reg(ARM_LR_REGNUM), return_addr);
    EXPECT_EQ(c.t.reg(ARM_SP_REGNUM), stack_top);
  }
  {
    // APCS aligns nothing beyond a word.
    Call c(apcs);
    c.call(fint, {int_value(builtin_type(apcs)->builtin_int, 1),
                  int_value(builtin_type(apcs)->builtin_long_long, ll)});
    EXPECT_EQ(c.t.reg(0), 1u);
    EXPECT_EQ(c.t.reg(1), 3u);
    EXPECT_EQ(c.t.reg(2), 2u);
    EXPECT_EQ(c.t.reg(3), 0xdead0003u);
  }
  {
    // Five ints: the fifth on the stack, whose area is kept a multiple of 8.
    Call c(aapcs);
    std::vector<value *> args;
    for (int i = 1; i <= 5; i++)
      args.push_back(int_value(bt->builtin_int, i));
    c.call(fint, args);
    for (int r = 0; r < 4; r++)
      EXPECT_EQ(c.t.reg(r), static_cast<uint32_t>(r + 1));
    EXPECT_EQ(c.sp, stack_top - 8);
    EXPECT_EQ(c.stack_word(stack_top - 8), 5u);
  }
  {
    // Three ints and a long long: r3 is skipped for the pair's alignment,
    // which goes to the stack.
    Call c(aapcs);
    c.call(fint, {int_value(bt->builtin_int, 1), int_value(bt->builtin_int, 2),
                  int_value(bt->builtin_int, 3), int_value(bt->builtin_long_long, ll)});
    EXPECT_EQ(c.t.reg(2), 3u);
    EXPECT_EQ(c.t.reg(3), 0xdead0003u);
    EXPECT_EQ(c.sp, stack_top - 8);
    EXPECT_EQ(c.stack_word(stack_top - 8), 3u);
    EXPECT_EQ(c.stack_word(stack_top - 4), 2u);
  }
  {
    // A structure return: its address in r0, the arguments from r1.
    Call c(aapcs);
    c.call(fint, {int_value(bt->builtin_int, 7)}, 1, 0x20000);
    EXPECT_EQ(c.t.reg(0), 0x20000u);
    EXPECT_EQ(c.t.reg(1), 7u);
  }
  {
    // A 12-byte structure: r0-r2 from its bytes in memory order.
    Call c(aapcs);
    type *s = struct_of(aapcs, {bt->builtin_int, bt->builtin_int, bt->builtin_int});
    c.call(fint, {bytes_value(s, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0})});
    EXPECT_EQ(c.t.reg(0), 1u);
    EXPECT_EQ(c.t.reg(1), 2u);
    EXPECT_EQ(c.t.reg(2), 3u);
  }
  {
    // Soft float: a float in r0, a double in the even pair r2:r3.
    Call c(aapcs);
    c.call(fint, {float_value(bt->builtin_float, 1.5), float_value(bt->builtin_double, 2.5)});
    EXPECT_EQ(c.t.reg(0), 0x3fc00000u);
    EXPECT_EQ(c.t.reg(2), 0x00000000u);
    EXPECT_EQ(c.t.reg(3), 0x40040000u);
  }
}

TEST_F(ArmTest, ArgumentsOnABigEndianTarget) {
  kvtarch *arch = arch_with("AAPCS", "softvfp", OXL_ENDIAN_BIG);
  const struct builtin_type *bt = builtin_type(arch);
  Call c(arch);
  // A two-byte structure sits at the top of its register.
  type *s = struct_of(arch, {bt->builtin_char, bt->builtin_char});
  c.call(lookup_function_type(bt->builtin_int),
         {bytes_value(s, {0x12, 0x34}), int_value(bt->builtin_long_long, 0x0000000200000003LL)});
  EXPECT_EQ(c.t.reg(0), 0x12340000u);
  // The pair's first word is its high half.
  EXPECT_EQ(c.t.reg(2), 2u);
  EXPECT_EQ(c.t.reg(3), 3u);
}

TEST_F(ArmTest, VfpArguments) {
  kvtarch *arch = arch_with("AAPCS", "vfp");
  ASSERT_EQ(kvtarch_tdep(arch)->fp_model, ARM_FLOAT_VFP);
  const struct builtin_type *bt = builtin_type(arch);
  type *fint = lookup_function_type(bt->builtin_int);
  {
    // float, double, float: s0, d1, and the second float fills s1.
    Call c(arch);
    c.call(fint, {float_value(bt->builtin_float, 1.5), float_value(bt->builtin_double, 2.5),
                  float_value(bt->builtin_float, 3.5), int_value(bt->builtin_int, 9)});
    EXPECT_EQ(c.vfp_single(0), 1.5);
    EXPECT_EQ(c.vfp_double(1), 2.5);
    EXPECT_EQ(c.vfp_single(1), 3.5);
    EXPECT_EQ(c.t.reg(0), 9u);
  }
  {
    // A structure of two floats is a candidate: s0 and s1.
    Call c(arch);
    type *s = struct_of(arch, {bt->builtin_float, bt->builtin_float});
    value *v = allocate_value(s);
    store_typed_floating(value_contents_raw(v), bt->builtin_float, 4.0);
    store_typed_floating(value_contents_raw(v) + 4, bt->builtin_float, 5.0);
    c.call(fint, {v});
    EXPECT_EQ(c.vfp_single(0), 4.0);
    EXPECT_EQ(c.vfp_single(1), 5.0);
    EXPECT_EQ(c.t.reg(0), 0xdead0000u);
  }
  {
    // Variadic: floats in core registers as in the base variant.
    Call c(arch);
    type *variadic = make_function_type(bt->builtin_int, nullptr);
    TYPE_VARARGS(variadic) = 1;
    c.call(variadic, {float_value(bt->builtin_float, 1.5), float_value(bt->builtin_double, 2.5)});
    EXPECT_EQ(c.t.reg(0), 0x3fc00000u);
    EXPECT_EQ(c.t.reg(3), 0x40040000u);
  }
  {
    // Nine doubles: d0-d7 take eight, the ninth goes to the stack and core
    // registers stay free for the int.
    Call c(arch);
    std::vector<value *> args;
    for (int i = 0; i < 9; i++)
      args.push_back(float_value(bt->builtin_double, i + 0.5));
    args.push_back(int_value(bt->builtin_int, 4));
    c.call(fint, args);
    EXPECT_EQ(c.vfp_double(7), 7.5);
    EXPECT_EQ(c.t.reg(0), 4u);
    EXPECT_EQ(c.sp, stack_top - 8);
    EXPECT_EQ(c.stack_word(stack_top - 4), 0x40210000u); // 8.5, high word
  }
}

// Returns and writes VAL of type T; the register convention's answer, and
// what the registers hold.
struct Return {
  ArmTarget t;
  explicit Return(kvtarch *arch) : t(arch) { t.install(); }
  enum return_value_convention conv(type *valtype, type *ftype = nullptr) {
    return arm_return_value(t.arch, ftype, valtype, get_current_regcache(), nullptr, nullptr);
  }
  void write(type *valtype, const unsigned char *buf) {
    arm_return_value(t.arch, nullptr, valtype, get_current_regcache(), nullptr, buf);
  }
  void read(type *valtype, unsigned char *buf) {
    arm_return_value(t.arch, nullptr, valtype, get_current_regcache(), buf, nullptr);
  }
};

TEST_F(ArmTest, ReturnValues) {
  kvtarch *aapcs = arch_with("AAPCS", "softvfp");
  kvtarch *apcs = arch_with("APCS", "softfpa");
  kvtarch *vfp = arch_with("AAPCS", "vfp");
  const struct builtin_type *bt = builtin_type(aapcs);

  struct Case {
    const char *what;
    kvtarch *arch;
    std::function<type *(kvtarch *)> make;
    enum return_value_convention conv;
  } cases[] = {
      {"int", aapcs, [](kvtarch *a) { return builtin_type(a)->builtin_int; },
       RETURN_VALUE_REGISTER_CONVENTION},
      {"AAPCS, two shorts", aapcs,
       [](kvtarch *a) {
         return struct_of(a, {builtin_type(a)->builtin_short, builtin_type(a)->builtin_short});
       },
       RETURN_VALUE_REGISTER_CONVENTION},
      {"AAPCS, two ints", aapcs,
       [](kvtarch *a) {
         return struct_of(a, {builtin_type(a)->builtin_int, builtin_type(a)->builtin_int});
       },
       RETURN_VALUE_STRUCT_CONVENTION},
      {"AAPCS, two floats", aapcs,
       [](kvtarch *a) {
         return struct_of(a, {builtin_type(a)->builtin_float, builtin_type(a)->builtin_float});
       },
       RETURN_VALUE_STRUCT_CONVENTION},
      {"VFP, two floats", vfp,
       [](kvtarch *a) {
         return struct_of(a, {builtin_type(a)->builtin_float, builtin_type(a)->builtin_float});
       },
       RETURN_VALUE_REGISTER_CONVENTION},
      {"APCS, one int", apcs, [](kvtarch *a) { return struct_of(a, {builtin_type(a)->builtin_int}); },
       RETURN_VALUE_REGISTER_CONVENTION},
      {"APCS, one float", apcs,
       [](kvtarch *a) { return struct_of(a, {builtin_type(a)->builtin_float}); },
       RETURN_VALUE_STRUCT_CONVENTION},
      {"APCS, two shorts", apcs,
       [](kvtarch *a) {
         return struct_of(a, {builtin_type(a)->builtin_short, builtin_type(a)->builtin_short});
       },
       RETURN_VALUE_STRUCT_CONVENTION},
      // Complex values are composites of their two parts, as the compilers
      // return them: in memory past a word, in two VFP registers with VFP.
      {"AAPCS, complex float", aapcs, [](kvtarch *a) { return builtin_type(a)->builtin_complex; },
       RETURN_VALUE_STRUCT_CONVENTION},
      {"AAPCS, complex double", aapcs,
       [](kvtarch *a) { return builtin_type(a)->builtin_double_complex; },
       RETURN_VALUE_STRUCT_CONVENTION},
      {"APCS, complex double", apcs,
       [](kvtarch *a) { return builtin_type(a)->builtin_double_complex; },
       RETURN_VALUE_STRUCT_CONVENTION},
      {"VFP, complex double", vfp,
       [](kvtarch *a) { return builtin_type(a)->builtin_double_complex; },
       RETURN_VALUE_REGISTER_CONVENTION},
  };
  for (const Case &c : cases) {
    Return r(c.arch);
    EXPECT_EQ(r.conv(c.make(c.arch)), c.conv) << c.what;
  }

  {
    // Integers widen to the register by their sign.
    Return r(aapcs);
    unsigned char b[8];
    store_signed_integer(b, 1, OXL_ENDIAN_LITTLE, -1);
    r.write(bt->builtin_signed_char, b);
    EXPECT_EQ(r.t.reg(0), 0xffffffffu);
    r.write(bt->builtin_unsigned_char, b);
    EXPECT_EQ(r.t.reg(0), 0xffu);
    store_signed_integer(b, 8, OXL_ENDIAN_LITTLE, 0x0000000200000003LL);
    r.write(bt->builtin_long_long, b);
    EXPECT_EQ(r.t.reg(0), 3u);
    EXPECT_EQ(r.t.reg(1), 2u);
    unsigned char back[8] = {};
    r.read(bt->builtin_long_long, back);
    EXPECT_EQ(extract_signed_integer(back, 8, OXL_ENDIAN_LITTLE), 0x0000000200000003LL);
    // A soft-float double in r0:r1, its low word first.
    store_typed_floating(b, bt->builtin_double, 2.5);
    r.write(bt->builtin_double, b);
    EXPECT_EQ(r.t.reg(0), 0u);
    EXPECT_EQ(r.t.reg(1), 0x40040000u);
    // A 3-byte structure in r0, the rest of the register zero.
    type *s3 = struct_of(aapcs, {bt->builtin_char, bt->builtin_char, bt->builtin_char});
    const unsigned char three[3] = {1, 2, 3};
    r.t.set_reg(0, 0xffffffff);
    r.write(s3, three);
    EXPECT_EQ(r.t.reg(0), 0x030201u);
  }
  {
    Return r(vfp);
    unsigned char b[8];
    store_typed_floating(b, builtin_type(vfp)->builtin_double, 6.25);
    r.write(builtin_type(vfp)->builtin_double, b);
    EXPECT_EQ(extract_typed_floating(r.t.regs[ARM_D0_REGNUM], builtin_type(vfp)->builtin_double),
              6.25);
    unsigned char back[8] = {};
    r.read(builtin_type(vfp)->builtin_double, back);
    EXPECT_EQ(extract_typed_floating(back, builtin_type(vfp)->builtin_double), 6.25);
    // A complex double: the real part in d0, the imaginary part in d1.
    type *dbl = builtin_type(vfp)->builtin_double;
    unsigned char z[16];
    store_typed_floating(z, dbl, 1.5);
    store_typed_floating(z + 8, dbl, -4.0);
    r.write(builtin_type(vfp)->builtin_double_complex, z);
    EXPECT_EQ(extract_typed_floating(r.t.regs[ARM_D0_REGNUM], dbl), 1.5);
    EXPECT_EQ(extract_typed_floating(r.t.regs[ARM_D0_REGNUM + 1], dbl), -4.0);
  }
  {
    // FPA: f0 holds the value in the extended format.
    kvtarch *fpa = arch_with("APCS", "fpa");
    Return r(fpa);
    unsigned char b[8], back[8] = {};
    store_typed_floating(b, builtin_type(fpa)->builtin_float, -0.75);
    r.write(builtin_type(fpa)->builtin_float, b);
    r.read(builtin_type(fpa)->builtin_float, back);
    EXPECT_EQ(extract_typed_floating(back, builtin_type(fpa)->builtin_float), -0.75);
    EXPECT_EQ(r.t.reg(0), 0u);
  }
}

} // namespace
} // namespace arm_test
