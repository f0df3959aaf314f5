// The ARM procedure-call rules as the debugger needs them: placing the
// arguments of a call into the program (APCS, base AAPCS and its VFP
// variant), finding and writing a function's return value, and following
// the linker's and compiler's call stubs.
#include <cstring>
#include <string>
#include <vector>

#include "kvt/arch/regcache.h"
#include "kvt/arm/arm-tdep.h"
#include "kvt/arm/insn-fields.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/user-regs.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/target/target.h"
#include "kvt/value/doublest.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "libmerrow/floatformat.h"

namespace {

// Moves values between the debugger's buffers and a program's registers and stack.
// arm_push_dummy_call and arm_return_value first ask arm_vfp_abi_for_function and
// arm_vfp_call_candidate whether a value belongs in VFP registers. Otherwise they use the core
// registers from ARM_A1_REGNUM up, with memory for what those may not hold. All register traffic
// of these two goes through the caller's regcache. arm_fetch_pointer_argument and arm_skip_stub
// stand apart: they only read a frame, memory and symbols.
constexpr int INT_REGISTER_SIZE = 4;

// VFP_CPRC_UNKNOWN means that no floating-point element has been met yet. It has no length and no
// register letter, so a base type may be passed to the two functions below only after a candidate
// count above zero.
enum arm_vfp_cprc_base_type {
  VFP_CPRC_UNKNOWN,
  VFP_CPRC_SINGLE,
  VFP_CPRC_DOUBLE,
  VFP_CPRC_VEC64,
  VFP_CPRC_VEC128
};

int arm_vfp_cprc_unit_length(enum arm_vfp_cprc_base_type b) {
  switch (b) {
  case VFP_CPRC_SINGLE: return 4;
  case VFP_CPRC_DOUBLE: return 8;
  case VFP_CPRC_VEC64: return 8;
  case VFP_CPRC_VEC128: return 16;
  default:
    internal_error(__FILE__, __LINE__, _("Invalid VFP CPRC type: %d."), (int)b);
  }
}

// vfp_regnum joins the letter to a number to form a register name, such as "d3".
char arm_vfp_cprc_reg_char(enum arm_vfp_cprc_base_type b) {
  switch (b) {
  case VFP_CPRC_SINGLE: return 's';
  case VFP_CPRC_DOUBLE: return 'd';
  case VFP_CPRC_VEC64: return 'd';
  case VFP_CPRC_VEC128: return 'q';
  default:
    internal_error(__FILE__, __LINE__, _("Invalid VFP CPRC type: %d."), (int)b);
  }
}

// A scalar aligns to its own size, an array or complex type to its element, and a structure or
// union to its strictest field. A structure of a char and a double gives 8, a char[12] gives 1,
// and a structure without fields gives 1.
int arm_type_align(type *t) {
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_PTR:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_INT:
  case TYPE_CODE_FLT:
  case TYPE_CODE_SET:
  case TYPE_CODE_RANGE:
  case TYPE_CODE_BITSTRING:
  case TYPE_CODE_REF:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_BOOL:
    return TYPE_LENGTH(t);
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_COMPLEX:
    return arm_type_align(TYPE_TARGET_TYPE(t));
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: {
    int align = 1;
    for (int n = 0; n < TYPE_NFIELDS(t); n++) {
      int falign = arm_type_align(TYPE_FIELD_TYPE(t, n));
      if (falign > align)
        align = falign;
    }
    return align;
  }
  default:
    // A void or otherwise sizeless argument is the user's to give.
    error(_("unknown type alignment"));
  }
}

// The number of VFP registers of one base type the type fills, or -1.
int arm_vfp_cprc_sub_candidate(type *t, enum arm_vfp_cprc_base_type *base_type) {
  // BASE_TYPE is shared by the whole recursion: the first floating-point leaf sets it and each
  // later leaf must agree. A structure of a float and a double therefore ends in -1.
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_FLT:
    switch (TYPE_LENGTH(t)) {
    case 4:
      if (*base_type == VFP_CPRC_UNKNOWN)
        *base_type = VFP_CPRC_SINGLE;
      else if (*base_type != VFP_CPRC_SINGLE)
        return -1;
      return 1;
    case 8:
      if (*base_type == VFP_CPRC_UNKNOWN)
        *base_type = VFP_CPRC_DOUBLE;
      else if (*base_type != VFP_CPRC_DOUBLE)
        return -1;
      return 1;
    // A floating type of another length, such as 16 bytes, has no base type here and rules out the
    // whole aggregate.
    default:
      return -1;
    }
  case TYPE_CODE_COMPLEX: {
    // A complex float or double is laid out as a structure of its real and
    // imaginary parts.
    enum arm_vfp_cprc_base_type part;
    switch (TYPE_LENGTH(t)) {
    case 8: part = VFP_CPRC_SINGLE; break;
    case 16: part = VFP_CPRC_DOUBLE; break;
    default: return -1;
    }
    if (*base_type == VFP_CPRC_UNKNOWN)
      *base_type = part;
    else if (*base_type != part)
      return -1;
    return 2;
  }
  case TYPE_CODE_ARRAY: {
    int count = arm_vfp_cprc_sub_candidate(TYPE_TARGET_TYPE(t), base_type);
    if (count == -1)
      return -1;
    if (TYPE_LENGTH(t) == 0) {
      kvt_assert(count == 0);
      return 0;
    }
    if (count == 0)
      return -1;
    unsigned unitlen = arm_vfp_cprc_unit_length(*base_type);
    kvt_assert((TYPE_LENGTH(t) % unitlen) == 0);
    // The count follows from the length, not from the element's count alone: an array of two
    // structures of two floats is 16 bytes, and 16 / 4 gives 4 registers.
    return TYPE_LENGTH(t) / unitlen;
  }
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: {
    int count = 0;
    for (int i = 0; i < TYPE_NFIELDS(t); i++) {
      int sub_count = arm_vfp_cprc_sub_candidate(TYPE_FIELD_TYPE(t, i), base_type);
      if (sub_count == -1)
        return -1;
      // Structure fields lie one after another and add up, while union members overlap, so the
      // largest counts. A union of a float and a float[3] needs 3 registers.
      if (TYPE_CODE(t) == TYPE_CODE_STRUCT)
        count += sub_count;
      else if (sub_count > count)
        count = sub_count;
    }
    if (TYPE_LENGTH(t) == 0) {
      kvt_assert(count == 0);
      return 0;
    }
    if (count == 0)
      return -1;
    unsigned unitlen = arm_vfp_cprc_unit_length(*base_type);
    // This rejects padding. Three floats padded out to 16 bytes count 3 units, but 4 * 3 is 12, so
    // the structure does not map onto registers one to one.
    if (TYPE_LENGTH(t) != unitlen * count)
      return -1;
    return count;
  }
  default:
    return -1;
  }
}

// Accepts one to four units of a single base type, so a structure of five floats is refused, as is
// an empty one. BASE_TYPE and COUNT are written only on success, and callers must not read them
// after a 0.
int arm_vfp_call_candidate(type *t, enum arm_vfp_cprc_base_type *base_type, int *count) {
  enum arm_vfp_cprc_base_type b = VFP_CPRC_UNKNOWN;
  int c = arm_vfp_cprc_sub_candidate(t, &b);
  if (c <= 0 || c > 4)
    return 0;
  *base_type = b;
  *count = c;
  return 1;
}

// A variadic function uses the base rules even on a VFP target. A null type counts as not
// variadic. Only a function type is examined, so a pointer to a function has to be followed first,
// as arm_push_dummy_call does.
int arm_vfp_abi_for_function(kvtarch *arch, type *func_type) {
  if (func_type != nullptr) {
    func_type = check_typedef(func_type);
    if (TYPE_CODE(func_type) == TYPE_CODE_FUNC && TYPE_VARARGS(func_type))
      return 0;
  }
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  return tdep->arm_abi == ARM_ABI_AAPCS && tdep->fp_model == ARM_FLOAT_VFP;
}

int vfp_regnum(kvtarch *arch, char reg_char, int regno) {
  char name_buf[16];
  snprintf(name_buf, sizeof name_buf, "%c%d", reg_char, regno);
  int regnum = user_reg_map_name_to_regnum(arch, name_buf, -1);
  // The floating-point model is the user's to set, whatever the target has.
  if (regnum < 0)
    error(_("The target has no VFP register %s for the VFP calling convention."), name_buf);
  return regnum;
}

// A stack argument piece, in push order.
struct stack_item {
  // Each item is one whole 4-byte word, either argument bytes or padding, so nstack in
  // arm_push_dummy_call is four times the number of items.
  std::vector<unsigned char> data;
};

// The FPA's extended format as this target's byte order lays it out in F0.
static const floatformat *arm_fpa_ext_format(int byte_order) {
  return byte_order == OXL_ENDIAN_BIG ? &floatformat_arm_ext_big
                                      : &floatformat_arm_ext_littlebyte_bigword;
}

// Scalars that travel in the core registers as integers, whatever their width.
static bool arm_integer_like_scalar(type *t) {
  // The code is read without resolving typedefs, which the caller must have done. Types not
  // listed, such as sets and ranges, take the bytewise path of the aggregates.
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_BOOL:
  case TYPE_CODE_PTR:
  case TYPE_CODE_REF:
  case TYPE_CODE_ENUM:
    return true;
  default:
    return false;
  }
}

// Serves values that arm_return_value has found to be neither in VFP registers nor in memory.
// VALBUF must have room for the type's full length.
void arm_extract_return_value(type *t, regcache *regs, unsigned char *valbuf) {
  kvtarch *arch = get_regcache_arch(regs);
  int byte_order = kvtarch_byte_order(arch);

  if (TYPE_CODE_FLT == TYPE_CODE(t)) {
    switch (kvtarch_tdep(arch)->fp_model) {
    case ARM_FLOAT_FPA: {
      unsigned char tmpbuf[MAX_REGISTER_SIZE];
      regcache_cooked_read(regs, ARM_F0_REGNUM, tmpbuf);
      DOUBLEST d;
      // F0 holds the extended format whatever the type's width, so the value is converted through
      // DOUBLEST and then narrowed or widened to T.
      floatformat_to_doublest(arm_fpa_ext_format(byte_order), tmpbuf, &d);
      store_typed_floating(valbuf, t, d);
      break;
    }
    // The VFP model also gets here when the VFP convention does not apply, for example for a
    // variadic function.
    case ARM_FLOAT_SOFT_FPA:
    case ARM_FLOAT_SOFT_VFP:
    case ARM_FLOAT_VFP:
      // Floats come back in the core registers, as integers do.
      regcache_cooked_read(regs, ARM_A1_REGNUM, valbuf);
      if (TYPE_LENGTH(t) > 4)
        regcache_cooked_read(regs, ARM_A1_REGNUM + 1, valbuf + INT_REGISTER_SIZE);
      break;
    default:
      internal_error(__FILE__, __LINE__,
                     _("arm_extract_return_value: Floating point model not supported"));
    }
  } else if (arm_integer_like_scalar(t)) {
    int len = TYPE_LENGTH(t);
    int regno = ARM_A1_REGNUM;
    while (len > 0) {
      ULONGEST tmp;
      // Read as a number and stored at the value's own width, which picks the low-order bytes in
      // either byte order. On a big-endian target a char 0x41 sits in the last byte of the
      // register, so copying from the register's start would yield 0.
      regcache_cooked_read_unsigned(regs, regno++, &tmp);
      store_unsigned_integer(valbuf, len > INT_REGISTER_SIZE ? INT_REGISTER_SIZE : len,
                             byte_order, tmp);
      len -= INT_REGISTER_SIZE;
      valbuf += INT_REGISTER_SIZE;
    }
  } else {
    // Aggregates: each register's bytes from its start.
    int len = TYPE_LENGTH(t);
    int regno = ARM_A1_REGNUM;
    unsigned char tmpbuf[INT_REGISTER_SIZE];
    while (len > 0) {
      // A register read delivers four bytes even when fewer are left, hence the detour through
      // tmpbuf. A 6-byte structure takes four bytes from the first register and two from the
      // second.
      regcache_cooked_read(regs, regno++, tmpbuf);
      memcpy(valbuf, tmpbuf, len > INT_REGISTER_SIZE ? INT_REGISTER_SIZE : len);
      len -= INT_REGISTER_SIZE;
      valbuf += INT_REGISTER_SIZE;
    }
  }
}

// The mirror of arm_extract_return_value: its cases write where those read, and a
// short integer is widened by its sign rather than cut to its bytes.
void arm_store_return_value(type *t, regcache *regs, const unsigned char *valbuf) {
  kvtarch *arch = get_regcache_arch(regs);
  int byte_order = kvtarch_byte_order(arch);

  if (TYPE_CODE(t) == TYPE_CODE_FLT) {
    unsigned char buf[MAX_REGISTER_SIZE];
    switch (kvtarch_tdep(arch)->fp_model) {
    case ARM_FLOAT_FPA: {
      DOUBLEST d = extract_typed_floating(valbuf, t);
      floatformat_from_doublest(arm_fpa_ext_format(byte_order), &d, buf);
      regcache_cooked_write(regs, ARM_F0_REGNUM, buf);
      break;
    }
    case ARM_FLOAT_SOFT_FPA:
    case ARM_FLOAT_SOFT_VFP:
    case ARM_FLOAT_VFP:
      regcache_cooked_write(regs, ARM_A1_REGNUM, valbuf);
      if (TYPE_LENGTH(t) > 4)
        regcache_cooked_write(regs, ARM_A1_REGNUM + 1, valbuf + INT_REGISTER_SIZE);
      break;
    default:
      internal_error(__FILE__, __LINE__,
                     _("arm_store_return_value: Floating point model not supported"));
    }
  } else if (arm_integer_like_scalar(t)) {
    if (TYPE_LENGTH(t) <= 4) {
      // Widened to a whole register as the type's sign says.
      unsigned char buf[INT_REGISTER_SIZE];
      // unpack_long applies the type's sign. A signed char of -1 fills the register with
      // 0xffffffff, while an unsigned char of 0xff gives 0x000000ff.
      LONGEST val = unpack_long(t, valbuf);
      store_signed_integer(buf, INT_REGISTER_SIZE, byte_order, val);
      regcache_cooked_write(regs, ARM_A1_REGNUM, buf);
    } else {
      int len = TYPE_LENGTH(t);
      int regno = ARM_A1_REGNUM;
      // Each write takes a full word from VALBUF in memory order, so an 8-byte integer fills two
      // consecutive registers with its first word in the lower one.
      while (len > 0) {
        regcache_cooked_write(regs, regno++, valbuf);
        len -= INT_REGISTER_SIZE;
        valbuf += INT_REGISTER_SIZE;
      }
    }
  } else {
    int len = TYPE_LENGTH(t);
    int regno = ARM_A1_REGNUM;
    unsigned char tmpbuf[INT_REGISTER_SIZE];
    while (len > 0) {
      // The bytes past the value in the last register are zero.
      memset(tmpbuf, 0, sizeof tmpbuf);
      // Only the bytes that remain are copied, so a value whose length is no multiple of four is
      // not read past its end.
      memcpy(tmpbuf, valbuf, len > INT_REGISTER_SIZE ? INT_REGISTER_SIZE : len);
      regcache_cooked_write(regs, regno++, tmpbuf);
      len -= INT_REGISTER_SIZE;
      valbuf += INT_REGISTER_SIZE;
    }
  }
}

// Decides for aggregates only, and T must have its typedefs resolved. The pcc convention sends
// them all to memory. Otherwise anything longer than a word goes there, and the APCS adds further
// limits for the short ones.
int arm_return_in_memory(kvtarch *arch, type *t) {
  if (kvtarch_tdep(arch)->struct_return == pcc_struct_return)
    return 1;
  enum type_code code = TYPE_CODE(t);
  if (TYPE_LENGTH(t) > INT_REGISTER_SIZE)
    return 1;
  if (kvtarch_tdep(arch)->arm_abi != ARM_ABI_APCS)
    return 0; // AAPCS: every aggregate of up to a word comes back in r0
  if (code == TYPE_CODE_ARRAY)
    return 1;
  // APCS: only "integer like" aggregates come back in a register: no float
  // field, and no addressable field but the first.
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    type *field_type = check_typedef(TYPE_FIELD_TYPE(t, i));
    if (TYPE_CODE(field_type) == TYPE_CODE_FLT)
      return 1;
    // A bit size of 0 marks an ordinary, addressable field. A structure of two shorts has its
    // second at bit 16 and so goes to memory under the APCS, while a 16-bit bit-field at the same
    // place does not force that. Union members all start at bit 0 and pass this test.
    if (TYPE_FIELD_BITPOS(t, i) != 0 && TYPE_FIELD_BITSIZE(t, i) == 0)
      return 1;
  }
  return 0;
}

} // namespace

// Sets up a call and returns the new stack pointer. Register arguments are written as the loop
// meets them, but stack words are only collected in si, because their addresses depend on the
// total size. They are pushed once all arguments have been placed.
CORE_ADDR arm_push_dummy_call(kvtarch *arch, value *function, regcache *regcache,
                              CORE_ADDR bp_addr, int nargs, value **args, CORE_ADDR sp,
                              int struct_return, CORE_ADDR struct_addr) {
  int byte_order = kvtarch_byte_order(arch);
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  int argreg = ARM_A1_REGNUM;
  int nstack = 0;
  std::vector<stack_item> si;
  // Bit n stands for single register s<n>, so a double covers two bits and a quad four. The 16
  // bits are s0 to s15, the same storage as d0 to d7.
  unsigned vfp_regs_free = (1u << 16) - 1;

  type *ftype = check_typedef(value_type(function));
  if (TYPE_CODE(ftype) == TYPE_CODE_PTR)
    ftype = check_typedef(TYPE_TARGET_TYPE(ftype));
  int use_vfp_abi = arm_vfp_abi_for_function(arch, ftype);

  // The called function returns to the breakpoint, in its own mode.
  if (arm_pc_is_thumb(arch, bp_addr))
    bp_addr |= 1;
  regcache_cooked_write_unsigned(regcache, ARM_LR_REGNUM, bp_addr);

  if (struct_return) {
    if (arm_debug)
      fprintf_unfiltered(kvt_stdlog, "struct return in %s = %s\n",
                         kvtarch_register_name(arch, argreg),
                         paddress(kvtarch_addr_bit(arch), struct_addr));
    // The address of the result takes the first argument register, which moves the ordinary
    // arguments up by one.
    regcache_cooked_write_unsigned(regcache, argreg, struct_addr);
    argreg++;
  }

  for (int argnum = 0; argnum < nargs; argnum++) {
    type *arg_type = check_typedef(value_type(args[argnum]));
    int len = TYPE_LENGTH(arg_type);
    type *target_type = TYPE_TARGET_TYPE(arg_type);
    enum type_code typecode = TYPE_CODE(arg_type);
    // A copy, because the Thumb bit may be set in it below and the caller's value must stay as it
    // is.
    std::vector<unsigned char> contents(value_contents(args[argnum]),
                                        value_contents(args[argnum]) + len);
    int may_use_core_reg = 1;
    enum arm_vfp_cprc_base_type vfp_base_type;
    int vfp_base_count;

    int align = arm_type_align(arg_type);
    // Rounds up to whole words: 1 becomes 4 and 8 stays 8. The APCS then uses words throughout,
    // and the other ABIs cap the result at 8.
    align = (align + INT_REGISTER_SIZE - 1) & ~(INT_REGISTER_SIZE - 1);
    if (tdep->arm_abi == ARM_ABI_APCS)
      align = INT_REGISTER_SIZE;
    else if (align > 2 * INT_REGISTER_SIZE)
      align = 2 * INT_REGISTER_SIZE;

    if (use_vfp_abi && arm_vfp_call_candidate(arg_type, &vfp_base_type, &vfp_base_count)) {
      // The lowest run of free registers of the base type's size takes the
      // argument; later smaller ones may fill gaps it leaves.
      int unit_length = arm_vfp_cprc_unit_length(vfp_base_type);
      int shift = unit_length / 4;
      // Two doubles have a shift of 2 and a count of 2, which gives the mask 0xf. Bits above 15
      // are zero in vfp_regs_free, so a run that would pass s15 never matches.
      unsigned mask = (1u << (shift * vfp_base_count)) - 1;
      int regno;
      // Stepping by shift keeps registers aligned to their size. For the arguments float, double,
      // float, the first takes s0, the double fails at 0 and takes s2 and s3 as d1, and the last
      // fills the gap at s1.
      for (regno = 0; regno < 16; regno += shift)
        if (((vfp_regs_free >> regno) & mask) == mask)
          break;
      if (regno < 16) {
        char reg_char = arm_vfp_cprc_reg_char(vfp_base_type);
        vfp_regs_free &= ~(mask << regno);
        // Turns the index of a single register into one of the base type's size: regno 2 for a
        // double is d1.
        int reg_scaled = regno / shift;
        for (int i = 0; i < vfp_base_count; i++) {
          int regnum = vfp_regnum(arch, reg_char, reg_scaled + i);
          if (reg_char == 'q')
            arm_neon_quad_write(arch, regcache, reg_scaled + i,
                                contents.data() + i * unit_length);
          else
            regcache_cooked_write(regcache, regnum, contents.data() + i * unit_length);
        }
        // An argument in VFP registers uses up neither core registers nor stack.
        continue;
      }
      // No room: this and every later candidate goes on the stack.
      vfp_regs_free = 0;
      // A candidate that found no VFP registers must not fall back to the core registers, even
      // when some are free.
      may_use_core_reg = 0;
    }

    // Doubleword alignment on the stack.
    if (nstack & (align - 1)) {
      // With nstack at 4 and an alignment of 8, one zero word brings nstack to 8. For word
      // alignment the test never holds, since nstack grows by 4 at a time.
      si.push_back(stack_item{std::vector<unsigned char>(INT_REGISTER_SIZE, 0)});
      nstack += INT_REGISTER_SIZE;
    }
    // Doubleword values start in an even register.
    if (may_use_core_reg && argreg <= ARM_LAST_ARG_REGNUM && align > INT_REGISTER_SIZE &&
        (argreg & 1))
      argreg++;

    // A pointer to a Thumb function goes with the Thumb bit.
    if (typecode == TYPE_CODE_PTR && target_type != nullptr &&
        TYPE_CODE(check_typedef(target_type)) == TYPE_CODE_FUNC) {
      // The bit goes into the copied contents, so the loop below passes it on whether the pointer
      // lands in a register or on the stack.
      CORE_ADDR regval = extract_unsigned_integer(contents.data(), len, byte_order);
      if (arm_pc_is_thumb(arch, regval)) {
        regval |= 1;
        store_unsigned_integer(contents.data(), len, byte_order, regval);
      }
    }

    const unsigned char *val = contents.data();
    while (len > 0) {
      int partial_len = len < INT_REGISTER_SIZE ? len : INT_REGISTER_SIZE;
      // Tested for each word, so one argument can be split: a 12-byte structure with word
      // alignment that starts in r2 fills r2 and r3 and leaves its last word on the stack.
      if (may_use_core_reg && argreg <= ARM_LAST_ARG_REGNUM) {
        // On a big-endian target a short tail is shifted to the top of the register, where its
        // bytes would be if the word had been loaded from memory. The three bytes 11 22 33 read as
        // 0x112233 and become 0x11223300.
        CORE_ADDR regval = extract_unsigned_integer(val, partial_len, byte_order);
        if (byte_order == OXL_ENDIAN_BIG)
          regval <<= (INT_REGISTER_SIZE - partial_len) * 8;
        regval &= 0xffffffff;
        if (arm_debug)
          fprintf_unfiltered(kvt_stdlog, "arg %d in %s = 0x%s\n", argnum,
                             kvtarch_register_name(arch, argreg),
                             phex(regval, INT_REGISTER_SIZE));
        regcache_cooked_write_unsigned(regcache, argreg, regval);
        argreg++;
      } else {
        if (arm_debug)
          fprintf_unfiltered(kvt_stdlog, "arg %d @ sp + %d\n", argnum, nstack);
        // A short tail still occupies a whole word, and the bytes after it are zero.
        std::vector<unsigned char> piece(INT_REGISTER_SIZE, 0);
        memcpy(piece.data(), val, partial_len);
        si.push_back(stack_item{std::move(piece)});
        nstack += INT_REGISTER_SIZE;
      }
      len -= partial_len;
      val += partial_len;
    }
  }

  // The first stack argument sits on a doubleword boundary.
  if (nstack & 4)
    sp -= 4;
  // Pushed last to first, so the first piece ends at the final sp. With sp at 0x1000 and 12 bytes
  // collected, sp first drops to 0xffc and ends at 0xff0, still a multiple of 8. This relies on
  // the caller passing a doubleword-aligned sp.
  for (auto it = si.rbegin(); it != si.rend(); ++it) {
    sp -= it->data.size();
    write_memory(sp, it->data.data(), it->data.size());
  }
  regcache_cooked_write_unsigned(regcache, ARM_SP_REGNUM, sp);
  return sp;
}

// Either buffer may be null, and with both null the call only reports the convention. When the
// answer is RETURN_VALUE_STRUCT_CONVENTION neither buffer nor register has been touched, so the
// caller must find the value in memory.
enum return_value_convention arm_return_value(kvtarch *arch, type *func_type, type *valtype,
                                              regcache *regcache, unsigned char *readbuf,
                                              const unsigned char *writebuf) {
  enum arm_vfp_cprc_base_type vfp_base_type;
  int vfp_base_count;

  if (arm_vfp_abi_for_function(arch, func_type) &&
      arm_vfp_call_candidate(valtype, &vfp_base_type, &vfp_base_count)) {
    int unit_length = arm_vfp_cprc_unit_length(vfp_base_type);
    char reg_char = arm_vfp_cprc_reg_char(vfp_base_type);
    // A result starts at register 0 of its kind, so a structure of two doubles occupies d0 and d1.
    for (int i = 0; i < vfp_base_count; i++) {
      // Quads go through the NEON helpers, while s and d registers are looked up by name and
      // accessed as cooked registers.
      if (reg_char == 'q') {
        if (writebuf != nullptr)
          arm_neon_quad_write(arch, regcache, i, writebuf + i * unit_length);
        if (readbuf != nullptr)
          arm_neon_quad_read(arch, regcache, i, readbuf + i * unit_length);
      } else {
        int regnum = vfp_regnum(arch, reg_char, i);
        if (writebuf != nullptr)
          regcache_cooked_write(regcache, regnum, writebuf + i * unit_length);
        if (readbuf != nullptr)
          regcache_cooked_read(regcache, regnum, readbuf + i * unit_length);
      }
    }
    return RETURN_VALUE_REGISTER_CONVENTION;
  }

  valtype = check_typedef(valtype);
  // A complex value is a composite of its two parts: one longer than a
  // word comes back in memory, as a structure does.
  if (TYPE_CODE(valtype) == TYPE_CODE_STRUCT || TYPE_CODE(valtype) == TYPE_CODE_UNION ||
      TYPE_CODE(valtype) == TYPE_CODE_ARRAY || TYPE_CODE(valtype) == TYPE_CODE_COMPLEX) {
    // The size test matters for complex types too: under the base rules a complex float is 8 bytes
    // and comes back in memory, although the VFP rules above put it in s0 and s1.
    if (arm_return_in_memory(arch, valtype))
      return RETURN_VALUE_STRUCT_CONVENTION;
  }
  if (writebuf != nullptr)
    arm_store_return_value(valtype, regcache, writebuf);
  if (readbuf != nullptr)
    arm_extract_return_value(valtype, regcache, readbuf);
  return RETURN_VALUE_REGISTER_CONVENTION;
}

// Correct only at the function's first instruction, before the prologue moves sp or the body
// reuses the argument registers. ARGI counts argument words from 0, so each earlier argument has
// to fill exactly one word.
CORE_ADDR arm_fetch_pointer_argument(frame_record *frame, int argi, type *) {
  if (argi < 4)
    return get_frame_register_unsigned(frame, ARM_A1_REGNUM + argi);
  // Past the four argument registers, the words the caller left at sp.
  kvtarch *arch = get_frame_arch(frame);
  CORE_ADDR sp = get_frame_register_unsigned(frame, ARM_SP_REGNUM);
  // Argument 4 is at sp itself and argument 5 at sp + 4.
  return read_memory_unsigned_integer(sp + 4 * static_cast<CORE_ADDR>(argi - 4), 4,
                                      kvtarch_byte_order(arch));
}

// Returns the address a stub at PC leads to, or 0 when PC is in no stub known here. The register
// cases read the frame's current value, so they hold only while the stub has not yet changed that
// register.
CORE_ADDR arm_skip_stub(frame_record *frame, CORE_ADDR pc) {
  const char *name;
  CORE_ADDR start_addr;

  if (find_pc_partial_function(pc, &name, &start_addr, nullptr) == 0 || name == nullptr) {
    // clang's call through a register on ARMv4T Thumb, which has no blx:
    // a bl to an unnamed "bx rN" after the function.
    kvtarch *arch = get_frame_arch(frame);
    unsigned char buf[2];
    if (arm_pc_is_thumb(arch, pc) && target_read_memory(pc, buf, 2) == 0) {
      unsigned insn = extract_unsigned_integer(buf, 2, kvtarch_byte_order_for_code(arch));
      // The mask leaves out bits 3 to 6, which hold the register number: 0x4718 matches and names
      // r3. The Thumb bit in the register is removed, since the result is an address and not a
      // branch target.
      if ((insn & 0xff87) == 0x4700 && arm_insn_fields::bits(insn, 3, 6) != ARM_PC_REGNUM)
        return kvtarch_addr_bits_remove(
            arch, get_frame_register_unsigned(frame, arm_insn_fields::bits(insn, 3, 6)));
    }
    return 0;
  }

  // Call-through-register thunks: the register named by the name's end.
  if (strncmp(name, "_call_via_", 10) == 0 || strncmp(name, "__ARM_call_via_", 15) == 0) {
    // The index is the register number, and every entry has two characters, so comparing the last
    // two of the name is enough. "_call_via_sl" matches entry 10 and reads r10.
    static const char *const table[] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7",
                                        "r8", "r9", "sl", "fp", "ip", "sp", "lr"};
    size_t len = strlen(name);
    for (int regno = 0; regno <= 14; regno++)
      if (strcmp(&name[len - 2], table[regno]) == 0)
        return get_frame_register_unsigned(frame, regno);
  }

  // Linker interworking stubs, "__" NAME "_from_thumb" or "_from_arm".
  size_t namelen = strlen(name);
  // The lengths must exceed prefix plus suffix, so there is at least one character of NAME between
  // them.
  if (name[0] == '_' && name[1] == '_' &&
      ((namelen > 2 + strlen("_from_thumb") &&
        strncmp(name + namelen - strlen("_from_thumb"), "_from_thumb", strlen("_from_thumb")) == 0) ||
       (namelen > 2 + strlen("_from_arm") &&
        strncmp(name + namelen - strlen("_from_arm"), "_from_arm", strlen("_from_arm")) == 0))) {
    // The final letter tells the suffixes apart, as only "_from_thumb" ends in b.
    // "__foo_from_thumb" has 16 characters: 14 remain after the prefix and 3 after the suffix,
    // which leaves "foo".
    size_t target_len = namelen - 2;
    if (name[namelen - 1] == 'b')
      target_len -= strlen("_from_thumb");
    else
      target_len -= strlen("_from_arm");
    std::string target_name(name + 2, target_len);
    // The stub's own object file is handed to the lookup, as another one may define a function of
    // the same name. It stays null when PC lies in no known section.
    obj_section *sec = find_pc_section(pc);
    objfile *objfile = sec != nullptr ? sec->objfile : nullptr;
    minimal_symbol *minsym = lookup_minimal_symbol(target_name.c_str(), nullptr, objfile);
    if (minsym != nullptr)
      return SYMBOL_VALUE_ADDRESS(minsym);
    return 0;
  }
  return 0;
}
