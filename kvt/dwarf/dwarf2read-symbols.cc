// DWARF symbols: the symbol of every named variable, parameter, function,
// label, constant, type name and namespace DIE, its location (a fixed
// address or an expression left to the evaluator) and constant values, and
// the small static decoder of location expressions.
#include "kvt/dwarf/dwarf2read-semantic.h"

#include <cstring>

#include "kvt/complaints.h"
#include "kvt/cp/cp-namespace.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/dwarf/loc-describe.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/objalloc.h"

namespace {

// Gives zeroed memory that lasts as long as the pool. A size of 0 still takes one byte, and a
// failed allocation goes to xmalloc_failed, so the callers below use the result untested.
void *pool_zalloc(objalloc *pool, size_t size) {
  void *p = objalloc_alloc(pool, size > 0 ? size : 1);
  if (p == nullptr)
    xmalloc_failed(size);
  memset(p, 0, size);
  return p;
}

// Writes VALUE as SIZE bytes in the object file's byte order.
void store_target_bytes(kvt_byte *out, ULONGEST value, unsigned size, bool big_endian) {
  // The value 0x1234 in 2 bytes uses shifts 8 and 0 on a big-endian target, giving 12 34, and
  // shifts 0 and 8 on a little-endian one, giving 34 12.
  for (unsigned i = 0; i < size; i++) {
    unsigned shift = 8 * (big_endian ? size - 1 - i : i);
    // Shifting a 64-bit value by 64 or more is undefined in C++, so the bytes past the eighth are
    // written as zero instead.
    out[i] = shift < 64 ? kvt_byte(value >> shift) : 0;
  }
}

// Falls back to file_symbols when the unit has no list in scope. new_symbol_full compares the
// result with that same list to tell file level from an inner scope.
pending **unit_list(dwarf2_cu *cu) {
  pending **list = static_cast<pending **>(cu->list_in_scope);
  return list != nullptr ? list : &file_symbols;
}

// GOT is the length the attribute supplies and EXPECTED the length of the type. It only complains:
// the caller goes on with the value it has.
void const_value_length_mismatch(const char *name, int got, int expected) {
  complaint(&symfile_complaints, _("const value length mismatch for '%s', got %d, expected %d"), name, got,
            expected);
}

} // namespace

// ---------------------------------------------------------------- small queries

int dwarf2_flag_true_p(die_info *die, unsigned name, dwarf2_cu *cu) {
  // A missing attribute and an explicit 0 both read as false, so callers cannot tell them apart
  // here.
  attribute *attr = dwarf2_attr(die, name, cu);
  return attr != nullptr && attr->u.unsnd != 0;
}

int die_is_declaration(die_info *die, dwarf2_cu *cu) {
  // A DIE with DW_AT_specification completes an earlier declaration, so it counts as a definition
  // even if the declaration flag is found for it.
  return dwarf2_flag_true_p(die, DW_AT_declaration, cu) && dwarf2_attr(die, DW_AT_specification, cu) == nullptr;
}

// ---------------------------------------------------------------- the static decoder

CORE_ADDR decode_locdesc(dwarf_block *blk, dwarf2_cu *cu) {
  constexpr int stack_size = 64;
  // Slots are 32 bits wide and unsigned, so arithmetic wraps modulo 2^32 and a negative offset is
  // held in two's complement.
  uint32_t stack[stack_size];
  int stacki = 0;
  // Slot 0 is a standing 0 that plays the object's address. It makes an empty expression decode to
  // 0 and gives the first operator something to work on.
  stack[0] = 0;
  oxl_cursor c(blk->data, blk->size, abfd_big_endian(cu->objfile->obfd));
  auto push = [&](uint32_t v) {
    // The initial 0 takes one of the 64 slots, so 63 pushed values fit. A refused push returns
    // false, which makes the main loop give up with 0.
    if (stacki + 1 >= stack_size) {
      complaint(&symfile_complaints, _("location expression too complex"));
      return false;
    }
    stack[++stacki] = v;
    return true;
  };
  while (!c.at_end()) {
    unsigned op = c.u8();
    bool ok = true;
    if (op >= DW_OP_lit0 && op <= DW_OP_lit31) {
      ok = push(op - DW_OP_lit0);
    } else if ((op >= DW_OP_reg0 && op <= DW_OP_reg31) || op == DW_OP_regx) {
      // What goes on the stack is the register's number, not its contents: DW_OP_reg5 yields 5.
      // The caller has to know that the expression names a register.
      uint64_t reg = op == DW_OP_regx ? c.uleb() : op - DW_OP_reg0;
      ok = push(uint32_t(reg));
      if (ok && !c.at_end())
        complaint(&symfile_complaints, _("location expression too complex"));
    } else {
      switch (op) {
      case DW_OP_addr: ok = push(uint32_t(read_address(c, cu))); break;
      case DW_OP_const1u: ok = push(c.u8()); break;
      // The casts through the signed type spread the sign bit: the byte 0xfc becomes -4, stored as
      // 0xfffffffc, and adding it to 8 wraps round to 4.
      case DW_OP_const1s: ok = push(uint32_t(int32_t(int8_t(c.u8())))); break;
      case DW_OP_const2u: ok = push(c.u16()); break;
      case DW_OP_const2s: ok = push(uint32_t(int32_t(int16_t(c.u16())))); break;
      case DW_OP_const4u: ok = push(c.u32()); break;
      // The operand already fills a slot, so the signed and unsigned forms store the same bits and
      // no sign extension is needed.
      case DW_OP_const4s: ok = push(c.u32()); break;
      case DW_OP_constu: ok = push(uint32_t(c.uleb())); break;
      case DW_OP_consts: ok = push(uint32_t(c.sleb())); break;
      case DW_OP_dup: ok = push(stack[stacki]); break;
      case DW_OP_plus:
      case DW_OP_minus:
        // Two entries, the initial 0 among them (a virtual base's offset
        // ends by adding to the object's address, that 0).
        if (stacki < 1) {
          complaint(&symfile_complaints, _("location expression too complex"));
          return 0;
        }
        // For dup, deref, constu 24, minus, plus the stack goes 0; 0 0; 0 0; 0 0 24; 0 -24; -24.
        // The last is held as 0xffffffe8, which dwarf2_member_location turns back into -24.
        stack[stacki - 1] = op == DW_OP_plus ? stack[stacki - 1] + stack[stacki] : stack[stacki - 1] - stack[stacki];
        stacki--;
        break;
      // Changes the top slot in place: a member at offset 8 written as DW_OP_plus_uconst 8 turns
      // the initial 0 into 8 without a push.
      case DW_OP_plus_uconst: stack[stacki] += uint32_t(c.uleb()); break;
      case DW_OP_deref:
      case DW_OP_ZUK_push_tls_address:
        // No target memory is read here: the top slot stays as it is. If more operations follow,
        // the complaint is issued and decoding still goes on with that slot.
        if (!c.at_end())
          complaint(&symfile_complaints, _("location expression too complex"));
        break;
      case DW_OP_ZUK_uninit: break;
      default: {
        const char *name = dwarf_stack_op_name(op, 1);
        complaint(&symfile_complaints, _("unsupported stack op: '%s'"), name);
        // The operand length of an unsupported operation is not known, so the rest cannot be
        // skipped over; the value reached so far is the answer.
        return stack[stacki];
      }
      }
    }
    if (!ok)
      return 0;
    // An operand cut off by the end of the block shows up in the cursor's state after the read, so
    // whatever was just pushed is dropped and the result is 0.
    if (!c.ok()) {
      complaint(&symfile_complaints, _("location expression too complex"));
      return 0;
    }
  }
  return stack[stacki];
}

// Constant forms are taken directly and blocks go through decode_locdesc. Anything else yields 0
// with a complaint, which the return value alone does not distinguish from a real offset of 0.
LONGEST dwarf2_member_location(attribute *attr, dwarf2_cu *cu) {
  // A data4 or data8 offset is a constant here, whatever the version.
  if (attr->form == DW_FORM_sec_offset) {
    dwarf2_complex_location_expr_complaint();
    return 0;
  }
  if (attr_form_is_constant(attr))
    return dwarf2_get_attr_constant_value(attr, 0);
  // The expression's value is a 32-bit target number: a virtual base's
  // offset (DW_OP_dup, DW_OP_deref, DW_OP_constu N, DW_OP_minus, ...) comes
  // out negative, as the C++ ABI's vbase-offset lookup expects.
  if (attr_form_is_block(attr))
    return LONGEST(int32_t(decode_locdesc(attr->u.blk, cu)));
  dwarf2_complex_location_expr_complaint();
  return 0;
}

void dwarf2_complex_location_expr_complaint(void) {
  complaint(&symfile_complaints, _("location expression too complex"));
}

// ---------------------------------------------------------------- locations

void dwarf2_symbol_mark_computed(attribute *attr, symbol *sym, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  // The section has to be read in before its size is compared below. An offset at or past the end
  // fails that test and ends up as an empty expression further down.
  if (attr_form_is_section_offset(attr)) {
    dwarf2_read_section(objfile, &dwarf2_per_objfile->loc);
  }
  if (attr_form_is_section_offset(attr) && attr->u.unsnd < dwarf2_per_objfile->loc.size) {
    // The baton comes from the objfile's pool, as the symbol pointing to it does when
    // new_symbol_full allocates it.
    auto *baton = static_cast<dwarf2_loclist_baton *>(dwarf2_objfile_zalloc(objfile, sizeof(dwarf2_loclist_baton)));
    kvt_assert(cu->per_cu != nullptr);
    baton->per_cu = cu->per_cu;
    baton->base_address = cu->base_address;
    baton->data = dwarf2_per_objfile->loc.buffer + attr->u.unsnd;
    // The length of the list itself is not known here, so the baton covers everything from its
    // start to the end of the section.
    baton->size = dwarf2_per_objfile->loc.size - attr->u.unsnd;
    if (!cu->base_known)
      complaint(&symfile_complaints, _("Location list used without specifying the CU base address."));
    SYMBOL_COMPUTED_OPS(sym) = &dwarf2_loclist_funcs;
    SYMBOL_LOCATION_BATON(sym) = baton;
    return;
  }
  auto *baton = static_cast<dwarf2_locexpr_baton *>(dwarf2_objfile_zalloc(objfile, sizeof(dwarf2_locexpr_baton)));
  kvt_assert(cu->per_cu != nullptr);
  baton->per_cu = cu->per_cu;
  if (attr_form_is_block(attr)) {
    // The baton points at the block's own bytes rather than at a copy, so they must stay in place
    // for as long as the symbol is used.
    baton->size = attr->u.blk->size;
    baton->data = attr->u.blk->data;
  } else {
    dwarf2_invalid_attrib_class_complaint("location description", SYMBOL_NATURAL_NAME(sym));
    baton->size = 0;
    baton->data = nullptr;
  }
  SYMBOL_COMPUTED_OPS(sym) = &dwarf2_locexpr_funcs;
  SYMBOL_LOCATION_BATON(sym) = baton;
}

static void var_decode_location(attribute *attr, symbol *sym, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  // An empty location expression is how DWARF says that the object exists in the source but has no
  // location.
  if (attr_form_is_block(attr) && attr->u.blk->size == 0) {
    SYMBOL_CLASS(sym) = LOC_OPTIMIZED_OUT;
    return;
  }
  // Matches a block that is exactly one DW_OP_addr and its operand: 5 bytes when addresses take 4.
  // Such a variable gets a fixed address and needs no evaluator; with even one more operation it
  // is left to the evaluator.
  if (attr_form_is_block(attr) && attr->u.blk->size == 1u + cu->header.addr_size &&
      attr->u.blk->data[0] == DW_OP_addr) {
    oxl_cursor c(attr->u.blk->data + 1, cu->header.addr_size, abfd_big_endian(objfile->obfd));
    SYMBOL_VALUE_ADDRESS(sym) = read_address(c, cu);
    SYMBOL_CLASS(sym) = LOC_STATIC;
    // This comes before the relocation below because the section index found here selects which
    // offset is added to the address.
    fixup_symbol_section(sym, objfile);
    if (objfile->section_offsets != nullptr && SYMBOL_SECTION(sym) >= 0 &&
        SYMBOL_SECTION(sym) < objfile->num_sections)
      SYMBOL_VALUE_ADDRESS(sym) += ANOFFSET(objfile->section_offsets, SYMBOL_SECTION(sym));
    return;
  }
  dwarf2_symbol_mark_computed(attr, sym, cu);
  SYMBOL_CLASS(sym) = LOC_COMPUTED;
}

// ---------------------------------------------------------------- constants

static const kvt_byte *dwarf2_const_value_data(attribute *attr, objalloc *obstack, dwarf2_cu *cu, long *value,
                                               int bits) {
  // Small values come back through VALUE with a null result. A 64-bit one comes back as bytes, so
  // the caller must look at the pointer first.
  ULONGEST l = attr->u.unsnd;
  // The width of the host's long decides the path for 32 bits: a 64-bit long takes this branch, a
  // 32-bit long the next one. The mask is not built for 64 bits, where the shift would be
  // undefined.
  if (bits < int(sizeof(*value) * 8) && bits < 64) {
    // Only the form's own bits: a DW_FORM_data1 of 0xff is 255.
    *value = long(l & ((ULONGEST(1) << bits) - 1));
    return nullptr;
  }
  if (bits == 32) {
    *value = long(uint32_t(l));
    return nullptr;
  }
  // Laid out in target byte order, so the constant can be read like a value in the target's
  // memory.
  kvt_byte *bytes = static_cast<kvt_byte *>(pool_zalloc(obstack, bits / 8));
  store_target_bytes(bytes, l, unsigned(bits / 8), abfd_big_endian(cu->objfile->obfd));
  return bytes;
}

// The result comes through one of three outputs, to be tested in the order baton, bytes, value.
// BYTES may point into the attribute's own block or string, so that data has to live as long as
// whatever keeps the pointer.
void dwarf2_const_value_attr(attribute *attr, type *type, const char *name, objalloc *obstack, dwarf2_cu *cu,
                             long *value, const kvt_byte **bytes, dwarf2_locexpr_baton **baton) {
  objfile *objfile = cu->objfile;
  bool big_endian = abfd_big_endian(objfile->obfd);
  *value = 0;
  *bytes = nullptr;
  *baton = nullptr;
  // The bytes a block or string gives; a value of the type reads its whole
  // length, so a shorter one is padded with zeros.
  size_t available = 0;
  // The typedefs are resolved first, since a typedef such as the one read_typedef builds has a
  // length of 0 of its own.
  unsigned type_length = TYPE_LENGTH(check_typedef(type));
  switch (attr->form) {
  case DW_FORM_addr: {
    unsigned addr_size = cu->header.addr_size;
    if (type_length != addr_size)
      const_value_length_mismatch(name, int(addr_size), int(type_length));
    // The constant is the address itself, not what is stored there, so it is wrapped as
    // DW_OP_addr, the address, DW_OP_stack_value. With 4-byte addresses that is 6 bytes: the
    // opcode at 0, the address at 1 to 4 and the closing operation at 5.
    auto *b = static_cast<dwarf2_locexpr_baton *>(pool_zalloc(obstack, sizeof(dwarf2_locexpr_baton)));
    kvt_assert(cu->per_cu != nullptr);
    b->per_cu = cu->per_cu;
    b->size = addr_size + 2;
    kvt_byte *data = static_cast<kvt_byte *>(pool_zalloc(obstack, b->size));
    data[0] = DW_OP_addr;
    store_target_bytes(data + 1, attr->u.addr, addr_size, big_endian);
    data[addr_size + 1] = DW_OP_stack_value;
    b->data = data;
    *baton = b;
    break;
  }
  case DW_FORM_block1: case DW_FORM_block2: case DW_FORM_block4: case DW_FORM_block: case DW_FORM_exprloc:
    if (type_length != attr->u.blk->size)
      const_value_length_mismatch(name, int(attr->u.blk->size), int(type_length));
    *bytes = attr->u.blk->data;
    available = attr->u.blk->size;
    break;
  case DW_FORM_string:
  case DW_FORM_strp: {
    const char *str = attr->u.str != nullptr ? attr->u.str : "";
    *bytes = reinterpret_cast<const kvt_byte *>(str);
    // The terminating zero counts as part of the value: "ab" makes 3 bytes available.
    available = strlen(str) + 1;
    break;
  }
  case DW_FORM_data1: *bytes = dwarf2_const_value_data(attr, obstack, cu, value, 8); break;
  case DW_FORM_data2: *bytes = dwarf2_const_value_data(attr, obstack, cu, value, 16); break;
  case DW_FORM_data4: *bytes = dwarf2_const_value_data(attr, obstack, cu, value, 32); break;
  case DW_FORM_data8: *bytes = dwarf2_const_value_data(attr, obstack, cu, value, 64); break;
  case DW_FORM_sdata: *value = long(attr->u.snd); break;
  case DW_FORM_udata: *value = long(attr->u.unsnd); break;
  default:
    complaint(&symfile_complaints, _("unsupported const value attribute form: '%s'"), dwarf_form_name(attr->form));
    *value = 0;
    break;
  }
  // Three bytes for an 8-byte type are copied into a zeroed buffer, leaving five zeros behind
  // them. Data longer than the type is passed on uncut, and the data8 bytes do not come here
  // because AVAILABLE stays 0 for them.
  if (available > 0 && available < type_length) {
    kvt_byte *padded = static_cast<kvt_byte *>(pool_zalloc(obstack, type_length));
    memcpy(padded, *bytes, available);
    *bytes = padded;
  }
}

static void dwarf2_const_value(attribute *attr, symbol *sym, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  long value;
  const kvt_byte *bytes;
  dwarf2_locexpr_baton *baton;
  dwarf2_const_value_attr(attr, SYMBOL_TYPE(sym), SYMBOL_PRINT_NAME(sym), objfile->objfile_obstack, cu, &value,
                          &bytes, &baton);
  // The order matters: VALUE is 0 both for a real zero and when one of the other outputs was
  // filled, so it is used last.
  if (baton != nullptr) {
    SYMBOL_COMPUTED_OPS(sym) = &dwarf2_locexpr_funcs;
    SYMBOL_LOCATION_BATON(sym) = baton;
    SYMBOL_CLASS(sym) = LOC_COMPUTED;
  } else if (bytes != nullptr) {
    SYMBOL_VALUE_BYTES(sym) = bytes;
    SYMBOL_CLASS(sym) = LOC_CONST_BYTES;
  } else {
    SYMBOL_VALUE(sym) = value;
    SYMBOL_CLASS(sym) = LOC_CONST;
  }
}

// ---------------------------------------------------------------- symbols

symbol *new_symbol(die_info *die, type *type, dwarf2_cu *cu) { return new_symbol_full(die, type, cu, nullptr); }

// SPACE lets the caller supply the symbol's storage; otherwise it is allocated here. A DIE without
// a name returns null before anything is allocated, so callers must expect that.
symbol *new_symbol_full(die_info *die, type *type, dwarf2_cu *cu, symbol *space) {
  objfile *objfile = cu->objfile;
  CORE_ADDR baseaddr = objfile_text_offset(objfile);
  const char *name = dwarf2_name(die, cu);
  if (name == nullptr)
    return nullptr;
  enum language lang = dwarf2_cu_language(cu);
  bool suppress_add = false;

  symbol *sym = space;
  if (sym == nullptr)
    sym = static_cast<symbol *>(dwarf2_objfile_zalloc(objfile, sizeof(symbol)));
  OBJSTAT(objfile, n_syms++);

  SYMBOL_LANGUAGE(sym) = lang;
  const char *linkagename = dwarf2_physname(name, die, cu);
  SYMBOL_SET_NAMES(sym, linkagename, int(strlen(linkagename)), 0, objfile);
  if (lang == language_fortran && symbol_get_demangled_name(sym) == nullptr)
    symbol_set_demangled_name(sym, dwarf2_full_name(name, die, cu), objfile);

  SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
  // This class stands unless a case below replaces it, so a parameter with neither location nor
  // constant value shows as optimized out.
  SYMBOL_CLASS(sym) = LOC_OPTIMIZED_OUT;
  SYMBOL_TYPE(sym) = type != nullptr ? type : die_type(die, cu);

  bool inlined = die->tag == DW_TAG_inlined_subroutine;
  // For an inlined call the interesting line is that of the call, not of the function's
  // declaration; the file below follows the same rule.
  attribute *attr = dwarf2_attr(die, inlined ? DW_AT_call_line : DW_AT_decl_line, cu);
  if (attr != nullptr)
    SYMBOL_LINE(sym) = unsigned(attr->u.unsnd);
  attr = dwarf2_attr(die, inlined ? DW_AT_call_file : DW_AT_decl_file, cu);
  if (attr != nullptr) {
    ULONGEST file_index = attr->u.unsnd;
    line_header *lh = cu->line_header;
    // File numbers count from 1: index 1 is file_names[0], and the last valid index equals the
    // size. Index 0 means no file and leaves the symtab unset without a complaint.
    if (lh == nullptr || file_index > lh->file_names.size())
      complaint(&symfile_complaints, _("file index out of range"));
    else if (file_index > 0)
      SYMBOL_SYMTAB(sym) = lh->file_names[file_index - 1].symtab;
  }

  // A list left null means that the symbol is built and returned but entered nowhere, as for an
  // inlined subroutine.
  pending **list_to_add = nullptr;
  pending **list_in_scope = unit_list(cu);
  bool at_file_level = list_in_scope == &file_symbols;
  bool cplus_or_java = lang == language_cplus || lang == language_java;

  switch (die->tag) {
  case DW_TAG_label:
    attr = dwarf2_attr(die, DW_AT_low_pc, cu);
    if (attr != nullptr)
      SYMBOL_VALUE_ADDRESS(sym) = attr->u.addr + baseaddr;
    SYMBOL_TYPE(sym) = objfile_type(objfile)->builtin_core_addr;
    SYMBOL_DOMAIN(sym) = LABEL_DOMAIN;
    SYMBOL_CLASS(sym) = LOC_LABEL;
    list_to_add = list_in_scope;
    break;
  case DW_TAG_subprogram:
    SYMBOL_CLASS(sym) = LOC_BLOCK;
    if (dwarf2_flag_true_p(die, DW_AT_external, cu) || lang == language_ada)
      list_to_add = &global_symbols;
    else
      list_to_add = list_in_scope;
    break;
  case DW_TAG_inlined_subroutine:
    SYMBOL_CLASS(sym) = LOC_BLOCK;
    SYMBOL_INLINED(sym) = 1;
    break;
  case DW_TAG_template_value_param:
    suppress_add = true;
    [[fallthrough]];
  case DW_TAG_constant:
  case DW_TAG_variable:
  case DW_TAG_member: {
    // A variable of type void has no usable type, so it is treated like data without debug
    // information.
    if (TYPE_CODE(SYMBOL_TYPE(sym)) == TYPE_CODE_VOID)
      SYMBOL_TYPE(sym) = objfile_type(objfile)->nodebug_data_symbol;
    bool external = dwarf2_flag_true_p(die, DW_AT_external, cu);
    attr = dwarf2_attr(die, DW_AT_const_value, cu);
    // A constant value takes precedence: the break below keeps any DW_AT_location from being
    // looked at.
    if (attr != nullptr) {
      dwarf2_const_value(attr, sym, cu);
      if (!suppress_add)
        list_to_add = external ? &global_symbols : list_in_scope;
      break;
    }
    attr = dwarf2_attr(die, DW_AT_location, cu);
    if (attr != nullptr) {
      var_decode_location(attr, sym, cu);
      if (SYMBOL_CLASS(sym) == LOC_STATIC && SYMBOL_VALUE_ADDRESS(sym) == 0 &&
          !dwarf2_per_objfile->has_section_at_zero) {
        // An address of 0 where nothing lives: a discarded definition.
      } else if (external) {
        if (lang == language_fortran && die->parent != nullptr && die->parent->tag == DW_TAG_module &&
            cu->producer != nullptr && strncmp(cu->producer, "ZUK Fortran ", 12) == 0)
          SYMBOL_CLASS(sym) = LOC_UNRESOLVED;
        list_to_add = at_file_level ? &global_symbols : list_in_scope;
      } else {
        list_to_add = list_in_scope;
      }
      if (suppress_add)
        list_to_add = nullptr;
      break;
    }
    // An external variable with a type but no location is defined elsewhere; its address remains
    // to be resolved when it is used.
    if (external && dwarf2_attr(die, DW_AT_type, cu) != nullptr) {
      SYMBOL_CLASS(sym) = LOC_UNRESOLVED;
      list_to_add = at_file_level ? &global_symbols : list_in_scope;
    } else if (!die_is_declaration(die, cu)) {
      // A non-external definition without a location is still listed, with the class set at the
      // top, so that its name can be found and reported as optimized out.
      list_to_add = list_in_scope;
    }
    if (suppress_add)
      list_to_add = nullptr;
    break;
  }
  case DW_TAG_formal_parameter:
    // Only parameters met while the innermost open context has a name are marked as its arguments.
    if (context_stack_depth > 0 && context_stack[context_stack_depth - 1].name != nullptr)
      SYMBOL_IS_ARGUMENT(sym) = 1;
    attr = dwarf2_attr(die, DW_AT_location, cu);
    if (attr != nullptr)
      var_decode_location(attr, sym, cu);
    // Read after the location, so when a parameter has both attributes the constant value decides
    // its class.
    attr = dwarf2_attr(die, DW_AT_const_value, cu);
    if (attr != nullptr)
      dwarf2_const_value(attr, sym, cu);
    if (dwarf2_flag_true_p(die, DW_AT_variable_parameter, cu))
      SYMBOL_TYPE(sym) = lookup_reference_type(SYMBOL_TYPE(sym));
    list_to_add = list_in_scope;
    break;
  case DW_TAG_unspecified_parameters:
    break;
  case DW_TAG_template_type_param:
    suppress_add = true;
    SYMBOL_DOMAIN(sym) = STRUCT_DOMAIN;
    SYMBOL_CLASS(sym) = LOC_TYPEDEF;
    break;
  case DW_TAG_class_type: case DW_TAG_interface_type: case DW_TAG_structure_type: case DW_TAG_union_type:
  case DW_TAG_set_type: case DW_TAG_enumeration_type:
    SYMBOL_CLASS(sym) = LOC_TYPEDEF;
    SYMBOL_DOMAIN(sym) = STRUCT_DOMAIN;
    // An unnamed type takes over the symbol's search name, so the type and its symbol go by the
    // same string.
    if ((cplus_or_java || lang == language_ada) && TYPE_NAME(SYMBOL_TYPE(sym)) == nullptr)
      TYPE_NAME(SYMBOL_TYPE(sym)) = SYMBOL_SEARCH_NAME(sym);
    list_to_add = cplus_or_java && at_file_level ? &global_symbols : list_in_scope;
    break;
  case DW_TAG_typedef: case DW_TAG_base_type: case DW_TAG_subrange_type:
    SYMBOL_CLASS(sym) = LOC_TYPEDEF;
    SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
    list_to_add = list_in_scope;
    break;
  case DW_TAG_enumerator:
    attr = dwarf2_attr(die, DW_AT_const_value, cu);
    if (attr != nullptr)
      dwarf2_const_value(attr, sym, cu);
    list_to_add = cplus_or_java && at_file_level ? &global_symbols : list_in_scope;
    break;
  case DW_TAG_namespace:
    SYMBOL_CLASS(sym) = LOC_TYPEDEF;
    list_to_add = &global_symbols;
    break;
  default:
    complaint(&symfile_complaints, _("unsupported tag: '%s'"), dwarf_tag_name(die->tag));
    break;
  }

  // Template parameters are found through their function or class only.
  if (!suppress_add && list_to_add != nullptr)
    add_symbol_to_list(sym, list_to_add);

  // Without namespace information in the debug data, the symbol itself is examined for signs of an
  // anonymous namespace.
  if (lang == language_cplus && !processing_has_namespace_info)
    cp_scan_for_anonymous_namespaces(sym);
  return sym;
}
