// Target integers and addresses: byte images of any length in either byte
// order, and the default pointer conversions of the architecture record.
#include <cstring>

#include "kvt/arch/regcache.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/user-regs.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/load/overlay.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/value/value.h"

// The extractors collect bytes in one LONGEST, and a longer integer would silently lose its high
// bytes. Raises an error instead.
static void check_integer_length(int len) {
  if (len > static_cast<int>(sizeof(LONGEST)))
    error(_("That operation is not available on integers of more than %d bytes."),
          static_cast<int>(sizeof(LONGEST)));
}

LONGEST extract_signed_integer(const unsigned char *addr, int len, int byte_order) {
  check_integer_length(len);
  // Without this, an empty integer would still have its sign byte read, from addr[0] or addr[len -
  // 1].
  if (len <= 0)
    return 0;
  ULONGEST retval;
  if (byte_order == OXL_ENDIAN_BIG) {
    // The most significant byte goes through signed char, which spreads its sign over the whole
    // word; the other bytes are then shifted in below. Big-endian ff fe starts as all ones and
    // ends as -2. The shifting is done unsigned, so that no negative number is shifted left.
    retval = static_cast<ULONGEST>(static_cast<LONGEST>(static_cast<signed char>(addr[0])));
    for (int i = 1; i < len; i++)
      retval = (retval << 8) | addr[i];
  } else {
    retval = static_cast<ULONGEST>(static_cast<LONGEST>(static_cast<signed char>(addr[len - 1])));
    for (int i = len - 2; i >= 0; i--)
      retval = (retval << 8) | addr[i];
  }
  return static_cast<LONGEST>(retval);
}

// Starts at the most significant byte in either order, so the loops differ just in direction. A
// length of 0 gives 0.
ULONGEST extract_unsigned_integer(const unsigned char *addr, int len, int byte_order) {
  check_integer_length(len);
  ULONGEST retval = 0;
  if (byte_order == OXL_ENDIAN_BIG) {
    for (int i = 0; i < len; i++)
      retval = (retval << 8) | addr[i];
  } else {
    for (int i = len - 1; i >= 0; i--)
      retval = (retval << 8) | addr[i];
  }
  return retval;
}

// Reads an integer that may be longer than a LONGEST, provided its excess high bytes are zero.
// Returns 1 and sets *PVAL on success, or returns 0 and leaves *PVAL alone. A 16-byte image of 5
// is trimmed to its low 8 bytes and gives 5.
int extract_long_unsigned_integer(const unsigned char *addr, int orig_len, int byte_order,
                                  LONGEST *pval) {
  const unsigned char *first_addr = addr;
  int len = orig_len;
  // The high bytes are at the front in big-endian order, so the start moves; in little-endian
  // order they are at the end, and shortening the length is enough. Trimming stops once the rest
  // fits.
  if (byte_order == OXL_ENDIAN_BIG) {
    while (len > static_cast<int>(sizeof(LONGEST)) && *first_addr == 0) {
      first_addr++;
      len--;
    }
  } else {
    while (len > static_cast<int>(sizeof(LONGEST)) && first_addr[len - 1] == 0)
      len--;
  }
  if (len <= static_cast<int>(sizeof(LONGEST))) {
    *pval = static_cast<LONGEST>(extract_unsigned_integer(first_addr, len, byte_order));
    return 1;
  }
  return 0;
}

// Writes the low bytes of VAL. A LEN shorter than a ULONGEST cuts off the high bytes without an
// error; a longer one is padded with the sign. Storing -2 in 10 little-endian bytes gives fe, then
// seven ff from VAL and two more from the fill.
static void store_integer(unsigned char *addr, int len, int byte_order, ULONGEST val,
                          bool negative) {
  unsigned char fill = negative ? 0xff : 0;
  if (byte_order == OXL_ENDIAN_BIG) {
    for (int i = len - 1; i >= 0; i--) {
      // After sizeof(ULONGEST) shifts VAL is used up and would supply zeros, which is wrong for a
      // negative number; from there on the fill byte takes over.
      if (len - 1 - i < static_cast<int>(sizeof(ULONGEST))) {
        addr[i] = static_cast<unsigned char>(val & 0xff);
        val >>= 8;
      } else {
        addr[i] = fill;
      }
    }
  } else {
    for (int i = 0; i < len; i++) {
      if (i < static_cast<int>(sizeof(ULONGEST))) {
        addr[i] = static_cast<unsigned char>(val & 0xff);
        val >>= 8;
      } else {
        addr[i] = fill;
      }
    }
  }
}

void store_signed_integer(unsigned char *addr, int len, int byte_order, LONGEST val) {
  // The sign is taken before the cast's result is used, since the unsigned copy no longer shows
  // it.
  store_integer(addr, len, byte_order, static_cast<ULONGEST>(val), val < 0);
}

void store_unsigned_integer(unsigned char *addr, int len, int byte_order, ULONGEST val) {
  store_integer(addr, len, byte_order, val, false);
}

// The architecture decides how pointer bytes map to an address, for instance through the signed or
// unsigned conversions below. Any type but a pointer or reference is an internal error, so callers
// with an integer type need another route.
CORE_ADDR extract_typed_address(const unsigned char *buf, type *t) {
  if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF)
    internal_error(__FILE__, __LINE__,
                   _("extract_typed_address: type is not a pointer or reference"));
  return kvtarch_pointer_to_address(get_type_arch(t), t, buf);
}

void store_typed_address(unsigned char *buf, type *t, CORE_ADDR addr) {
  if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF)
    internal_error(__FILE__, __LINE__, _("store_typed_address: type is not a pointer or reference"));
  kvtarch_address_to_pointer(get_type_arch(t), t, buf, addr);
}

// Zero-extends: the 4-byte pointer 0x80000000 stays 0x80000000 as an address.
CORE_ADDR unsigned_pointer_to_address(kvtarch *arch, type *t, const unsigned char *buf) {
  return static_cast<CORE_ADDR>(
      extract_unsigned_integer(buf, TYPE_LENGTH(t), kvtarch_byte_order(arch)));
}

void unsigned_address_to_pointer(kvtarch *arch, type *t, unsigned char *buf, CORE_ADDR addr) {
  store_unsigned_integer(buf, TYPE_LENGTH(t), kvtarch_byte_order(arch), addr);
}

// Sign-extends: the 4-byte pointer 0x80000000 becomes 0xffffffff80000000 in a 64-bit CORE_ADDR. An
// architecture should pair this with address_to_signed_pointer, so that pointers wider than a
// LONGEST are padded with the sign as well.
CORE_ADDR signed_pointer_to_address(kvtarch *arch, type *t, const unsigned char *buf) {
  return static_cast<CORE_ADDR>(
      extract_signed_integer(buf, TYPE_LENGTH(t), kvtarch_byte_order(arch)));
}

void address_to_signed_pointer(kvtarch *arch, type *t, unsigned char *buf, CORE_ADDR addr) {
  store_signed_integer(buf, TYPE_LENGTH(t), kvtarch_byte_order(arch), static_cast<LONGEST>(addr));
}

// ---- Registers ----

value *value_of_register(int regnum, frame_record *frame) {
  kvtarch *arch = get_frame_arch(frame);
  // Numbers past the raw and pseudo registers belong to user registers, which have their own
  // lookup and no entry in the frame's register set.
  if (regnum >= kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch))
    return value_of_user_reg(regnum, frame);
  int optim, unavail_lval, realnum;
  CORE_ADDR addr;
  unsigned char raw_buffer[MAX_REGISTER_SIZE];
  // Whatever its name suggests, unavail_lval receives the kind of place the register was found in;
  // it becomes the value's lval below.
  frame_register(frame, regnum, &optim, &unavail_lval, &addr, &realnum, raw_buffer);
  value *reg_val = allocate_value(register_type(arch, regnum));
  memcpy(value_contents_raw(reg_val), raw_buffer, register_size(arch, regnum));
  VALUE_LVAL(reg_val) = static_cast<enum lval_type>(unavail_lval);
  // An address is recorded for these two kinds of place and no other.
  if (unavail_lval == lval_memory || unavail_lval == lval_register)
    set_value_address(reg_val, addr);
  VALUE_REGNUM(reg_val) = static_cast<short>(regnum);
  set_value_optimized_out(reg_val, optim);
  VALUE_FRAME_ID(reg_val) = get_frame_id(frame);
  // Whether the contents are unavailable is asked of the unwound value, and that is settled by
  // reading it, so a lazy one is fetched first. A register that was optimized out has nothing to
  // read.
  if (!optim) {
    value *unwound = get_frame_register_value(frame, regnum);
    if (value_lazy(unwound))
      value_fetch_lazy(unwound);
    set_value_unavailable(reg_val, value_unavailable(unwound));
  }
  return reg_val;
}

// Makes a value that names the register and reads nothing yet. It keeps the frame's ID and not the
// frame pointer, which is why the ID has to be valid. Unlike value_of_register it does not accept
// user register numbers.
value *value_of_register_lazy(frame_record *frame, int regnum) {
  kvtarch *arch = get_frame_arch(frame);
  kvt_assert(regnum < kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch));
  kvt_assert(frame_id_p(get_frame_id(frame)));
  value *reg_val = allocate_value_lazy(register_type(arch, regnum));
  VALUE_LVAL(reg_val) = lval_register;
  VALUE_REGNUM(reg_val) = static_cast<short>(regnum);
  VALUE_FRAME_ID(reg_val) = get_frame_id(frame);
  return reg_val;
}

// Sets up the place and the offset but does not read the register; value_from_register fills in
// the contents afterwards, using the offset chosen here.
value *default_value_from_register(type *t, int regnum, frame_record *frame) {
  kvtarch *arch = get_frame_arch(frame);
  int len = TYPE_LENGTH(t);
  value *val = allocate_value(t);
  VALUE_LVAL(val) = lval_register;
  VALUE_FRAME_ID(val) = get_frame_id(frame);
  VALUE_REGNUM(val) = static_cast<short>(regnum);
  // A value shorter than its register sits at the register's low end,
  // which on a big-endian target is its last bytes.
  if (kvtarch_byte_order(arch) == OXL_ENDIAN_BIG && len < register_size(arch, regnum))
    set_value_offset(val, register_size(arch, regnum) - len);
  return val;
}

value *value_from_register(type *t, int regnum, frame_record *frame) {
  kvtarch *arch = get_frame_arch(frame);
  type *t1 = check_typedef(t);
  value *v;
  // Some registers hold a type in a form other than its memory form, and then the architecture
  // converts. The hooks get the type without typedefs, while the value keeps T as given.
  if (kvtarch_convert_register_p(arch, regnum, t1)) {
    v = allocate_value(t);
    VALUE_LVAL(v) = lval_register;
    VALUE_FRAME_ID(v) = get_frame_id(frame);
    VALUE_REGNUM(v) = static_cast<short>(regnum);
    kvtarch_register_to_value(arch, frame, regnum, t1, value_contents_raw(v));
  } else {
    int len = TYPE_LENGTH(t);
    // The architecture may place the value at an offset inside the register, so the read starts at
    // value_offset(v) and not at 0. If the bytes cannot be had, the caller still gets a value,
    // marked optimized out.
    v = kvtarch_value_from_register(arch, t, regnum, frame);
    if (!get_frame_register_bytes(frame, regnum, value_offset(v), len, value_contents_raw(v)))
      set_value_optimized_out(v, 1);
  }
  return v;
}

CORE_ADDR address_from_register(type *t, int regnum, frame_record *frame) {
  value *v = value_from_register(t, regnum, frame);
  // The address is taken out while the value still exists; it is then released and freed, in that
  // order, so that no temporary is left behind.
  CORE_ADDR result = value_as_address(v);
  release_value(v);
  value_free(v);
  return result;
}

// ---- Variables ----

int symbol_read_needs_frame(symbol *sym) {
  switch (SYMBOL_CLASS(sym)) {
  case LOC_COMPUTED:
    // A computed symbol knows its own location rules, so its ops decide.
    return SYMBOL_COMPUTED_OPS(sym)->read_needs_frame(sym);
  case LOC_REGISTER:
  case LOC_ARG:
  case LOC_REF_ARG:
  case LOC_REGPARM_ADDR:
  case LOC_LOCAL:
    return 1;
  case LOC_UNDEF:
  case LOC_CONST:
  case LOC_STATIC:
  case LOC_TYPEDEF:
  case LOC_LABEL:
  case LOC_BLOCK:
  case LOC_CONST_BYTES:
  case LOC_UNRESOLVED:
  case LOC_OPTIMIZED_OUT:
    return 0;
  }
  // A class not listed above is treated as needing a frame.
  return 1;
}

static CORE_ADDR overlay_mapped(CORE_ADDR addr, symbol *var) {
  if (overlay_debugging)
    return symbol_overlayed_address(addr, SYMBOL_OBJ_SECTION(var));
  return addr;
}

// Each class either returns a finished value or works out addr and leaves the switch, where one
// common ending makes a lazy memory value. A null result means that the argument base is 0 or that
// an unresolved name has no minimal symbol; callers must allow for it.
value *read_var_value(symbol *var, frame_record *frame) {
  type *t = SYMBOL_TYPE(var);
  // The length must be known; the value keeps the typedef.
  check_typedef(t);
  enum address_class aclass = static_cast<enum address_class>(SYMBOL_CLASS(var));
  value *v = nullptr;
  // Lazy from the start: most classes end as a lazy value at an address,
  // and the contents (a whole array, say) are only allocated when read.
  // The classes that return a value made here take it out of lazy mode.
  if (aclass != LOC_COMPUTED && aclass != LOC_REGISTER) {
    v = allocate_value_lazy(t);
    VALUE_LVAL(v) = lval_memory;
  }
  if (symbol_read_needs_frame(var) && frame == nullptr)
    internal_error(__FILE__, __LINE__, _("read_var_value: frame is needed but none given"));

  CORE_ADDR addr;
  int len = TYPE_LENGTH(t);
  switch (aclass) {
  case LOC_CONST:
    set_value_lazy(v, 0);
    store_signed_integer(value_contents_raw(v), len, kvtarch_byte_order(get_type_arch(t)),
                         static_cast<LONGEST>(SYMBOL_VALUE(var)));
    // The value was set up as lval_memory, but a constant has no address to write back to.
    VALUE_LVAL(v) = not_lval;
    return v;
  case LOC_LABEL:
    set_value_lazy(v, 0);
    // The readers give a label the object file's address-sized integer
    // type (or a pointer type): its address goes in as that integer or
    // pointer; a type of any other kind is an error, not a wrong image.
    pack_unsigned_long(value_contents_raw(v), t, overlay_mapped(SYMBOL_VALUE_ADDRESS(var), var));
    VALUE_LVAL(v) = not_lval;
    return v;
  case LOC_CONST_BYTES:
    set_value_lazy(v, 0);
    memcpy(value_contents_raw(v), SYMBOL_VALUE_BYTES(var), len);
    VALUE_LVAL(v) = not_lval;
    return v;
  case LOC_STATIC:
    addr = overlay_mapped(SYMBOL_VALUE_ADDRESS(var), var);
    break;
  case LOC_ARG:
    addr = get_frame_args_address(frame);
    // A base of 0 means the frame has no known argument area. Adding the symbol's offset to it
    // would give a plausible but meaningless address.
    if (addr == 0)
      return nullptr;
    addr += SYMBOL_VALUE(var);
    break;
  case LOC_REF_ARG: {
    addr = get_frame_args_address(frame);
    if (addr == 0)
      return nullptr;
    addr += SYMBOL_VALUE(var);
    // The slot holds a pointer to the object, so one read from the target happens here; the object
    // itself stays lazy.
    value *ref = value_at(lookup_pointer_type(t), addr);
    addr = value_as_address(ref);
    break;
  }
  case LOC_LOCAL:
    addr = get_frame_locals_address(frame) + SYMBOL_VALUE(var);
    break;
  case LOC_TYPEDEF:
    error(_("Cannot look up value of a typedef"));
  case LOC_BLOCK:
    // For a function the address of its block is what matters. Out of lazy mode, no code bytes are
    // fetched for it later.
    set_value_lazy(v, 0);
    set_value_address(v, overlay_mapped(BLOCK_START(SYMBOL_BLOCK_VALUE(var)), var));
    return v;
  case LOC_REGISTER:
  case LOC_REGPARM_ADDR: {
    int regno = static_cast<int>(SYMBOL_VALUE(var));
    if (aclass == LOC_REGPARM_ADDR) {
      // Here the register holds the variable's address, so it is read as a pointer to T; in the
      // other branch the register holds the variable itself.
      value *regval = value_from_register(lookup_pointer_type(t), regno, frame);
      if (regval == nullptr)
        error(_("Value of register variable not available."));
      addr = value_as_address(regval);
      VALUE_LVAL(v) = lval_memory;
    } else {
      value *regval = value_from_register(t, regno, frame);
      if (regval == nullptr)
        error(_("Value of register variable not available."));
      return regval;
    }
    break;
  }
  case LOC_COMPUTED:
    return SYMBOL_COMPUTED_OPS(var)->read_variable(var, frame);
  case LOC_UNRESOLVED: {
    minimal_symbol *msym = lookup_minimal_symbol(SYMBOL_LINKAGE_NAME(var), nullptr, nullptr);
    if (msym == nullptr)
      return nullptr;
    addr = overlay_mapped(SYMBOL_VALUE_ADDRESS(msym), var);
    obj_section *sect = SYMBOL_OBJ_SECTION(msym);
    // In a thread-local section the symbol's address is not yet one in memory; it has to be
    // translated through the object file that owns the section. A symbol without a section skips
    // this.
    if (sect != nullptr && (sect->the_oxl_section->flags & SEC_THREAD_LOCAL) != 0)
      addr = target_translate_tls_address(sect->objfile, addr);
    break;
  }
  case LOC_OPTIMIZED_OUT:
    // No contents will be read, so the value leaves lazy mode and carries the optimized-out mark
    // instead.
    set_value_lazy(v, 0);
    VALUE_LVAL(v) = not_lval;
    set_value_optimized_out(v, 1);
    return v;
  default:
    error(_("Cannot look up value of a botched symbol."));
  }
  // Reached just by the classes that set addr. Memory is read when the contents are first wanted,
  // so a bad address shows up there and not here.
  set_value_address(v, addr);
  set_value_lazy(v, 1);
  return v;
}
