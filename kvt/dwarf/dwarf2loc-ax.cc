// Compiling DWARF location expressions to agent bytecode, so that a
// tracepoint collects a variable without the debugger: operations map one
// by one onto agent operations, what the agent cannot express is refused,
// and the agent value says whether the result is an address, a register or
// a plain value.
#include "kvt/dwarf/dwarf2loc-ax.h"

#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/dwarf/dwarf2expr.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/dwarf/loc-describe.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/symtab.h"
#include "kvt/tracepoint/ax-kvt.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "oxl/cursor.h"

namespace {

// Frame bases and DW_OP_call blocks nest; a unit whose blocks call each
// other must not recurse for ever.
constexpr int max_nesting = 256;
// Kept outside compile_dwarf_to_ax because that function calls itself for frame bases and called
// blocks, and the depth has to span those calls.
int nesting;

// Holds one level of nesting for the length of a compile_dwarf_to_ax call, whichever way the call
// ends through its scope.
struct nesting_guard {
  nesting_guard() {
    if (++nesting > max_nesting) {
      int depth = nesting;
      // The destructor does not run for an object whose constructor never finished, so the level
      // is given back by hand. Without this, each refused call would leave the count one too high
      // for later expressions.
      nesting--;
      error(_("DWARF-2 expression error: Loop detected (%d)."), depth);
    }
  }
  ~nesting_guard() { nesting--; }
};

// The operands of one expression, bounds-checked: an operand that runs
// past the end is corrupt, as in the evaluator.
struct op_reader {
  oxl_cursor c;
  const kvt_byte *start;
  int byte_order;

  [[noreturn]] static void corrupt() {
    error(_("compile_dwarf_to_ax: Corrupted DWARF expression."));
  }
  size_t pos() const { return c.pos(); }
  size_t size() const { return c.size(); }
  bool at_end() const { return c.at_end(); }
  const kvt_byte *ptr() const { return start + c.pos(); }
  const kvt_byte *end() const { return start + c.size(); }
  // Gives a pointer into the expression and does not return when fewer than n bytes are left.
  const kvt_byte *take(size_t n) {
    std::span<const uint8_t> b = c.bytes(n);
    if (c.failed())
      corrupt();
    return b.data();
  }
  unsigned u8() { return *take(1); }
  // A zero width gets no special treatment here; DW_OP_implicit_value deals with an empty block
  // before it calls.
  ULONGEST fixed_u(size_t n) {
    return extract_unsigned_integer(take(n), static_cast<int>(n), byte_order);
  }
  LONGEST fixed_s(size_t n) {
    return extract_signed_integer(take(n), static_cast<int>(n), byte_order);
  }
  ULONGEST uleb() {
    ULONGEST v;
    // The reader returns the position after the number, and the distance from the start becomes
    // the new cursor position.
    c.seek(read_uleb128(ptr(), end(), &v) - start);
    return v;
  }
  LONGEST sleb() {
    LONGEST v;
    c.seek(read_sleb128(ptr(), end(), &v) - start);
    return v;
  }
};

int translate_register(kvtarch *arch, ULONGEST dwarf_reg) {
  // Tested before the cast: 0x100000005 cut to an int would pass for register 5.
  int reg = dwarf_reg > static_cast<ULONGEST>(INT_MAX)
                ? -1
                : kvtarch_dwarf2_reg_to_regnum(arch, static_cast<int>(dwarf_reg));
  if (reg == -1)
    error(_("Unable to access DWARF register number %d"),
          dwarf_reg > static_cast<ULONGEST>(INT_MAX) ? -1 : static_cast<int>(dwarf_reg));
  return reg;
}

// As this never returns, the cases that end in it need no break.
[[noreturn]] void unimplemented(unsigned op) {
  error(_("DWARF operator %s cannot be translated to an agent expression"),
        dwarf_stack_op_name(op, 1));
}

// The two operands of a DWARF comparison or division are signed values of
// the address width; the agent's are full-width.
void ext_both(agent_expr *expr, int addr_size_bits) {
  // Extends the top, swaps, and extends the other, so the operands end up exchanged: a b becomes b
  // a, with a on top. Callers that depend on the order either swap back or make use of the
  // exchange. With 4-byte addresses 0xffffffff becomes -1 on the way.
  ax_ext(expr, addr_size_bits);
  ax_simple(expr, aop_swap);
  ax_ext(expr, addr_size_bits);
}

} // namespace

// Walks the expression once, appending bytecode to EXPR for each operation and recording in LOC
// what the result is. Frame bases and called blocks are compiled in place by a recursive call that
// appends to the same EXPR and overwrites the same LOC. Jumps are emitted with an open target and
// filled in after the walk, when the bytecode position of each operation is known. Nothing is
// evaluated here: register contents and memory are fetched when the agent runs the bytecode.
void compile_dwarf_to_ax(agent_expr *expr, axs_value *loc, kvtarch *arch, unsigned int addr_size,
                         const kvt_byte *op_ptr, const kvt_byte *op_end,
                         dwarf2_per_cu_data *per_cu) {
  nesting_guard guard;
  const size_t len = op_end > op_ptr ? static_cast<size_t>(op_end - op_ptr) : 0;
  const int byte_order = kvtarch_byte_order(arch);
  const int addr_size_bits = 8 * static_cast<int>(addr_size);
  const int bits_big_endian = kvtarch_bits_big_endian(arch);

  // The bytecode length at which each DWARF operation begins, to patch the
  // jumps to it.
  std::vector<int> offsets(len, -1);
  std::vector<size_t> dw_labels;
  // Runs in step with dw_labels: the jump at patches[i] goes to the DWARF operation at offset
  // dw_labels[i].
  std::vector<int> patches;
  // Bits merged so far by the pieces of this expression; a nested call starts a count of its own.
  ULONGEST bits_collected = 0;
  // Where the last piece operation ended. Starting at 0 makes a piece at the very beginning look
  // like one that follows another with nothing between.
  size_t previous_piece = 0;

  op_reader r{oxl_cursor(op_ptr, len, byte_order == OXL_ENDIAN_BIG), op_ptr, byte_order};
  // An expression that names no other kind yields an address. Nested calls set this as well, so
  // after one of them LOC describes the nested block.
  loc->kind = axs_lvalue_memory;

  while (!r.at_end()) {
    const size_t op_start = r.pos();
    // Recorded before the operation emits anything, so a jump to it runs all of its bytecode.
    // Entries for operand bytes stay at -1, which marks them as no place to jump to.
    offsets[op_start] = expr->code_len;
    const unsigned op = r.u8();
    switch (op) {
    case DW_OP_lit0 ... DW_OP_lit31:
      ax_const_l(expr, op - DW_OP_lit0);
      break;

    case DW_OP_addr: {
      ULONGEST uoffset = r.c.address(addr_size);
      if (r.c.failed())
        op_reader::corrupt();
      // A thread-local address is an offset in the module's block.
      if (r.at_end() || op_ptr[r.pos()] != DW_OP_ZUK_push_tls_address)
        uoffset += dwarf2_per_cu_text_offset(per_cu);
      ax_const_l(expr, static_cast<LONGEST>(uoffset));
      break;
    }

    case DW_OP_const1u:
      ax_const_l(expr, static_cast<LONGEST>(r.fixed_u(1)));
      break;
    case DW_OP_const1s:
      ax_const_l(expr, r.fixed_s(1));
      break;
    case DW_OP_const2u:
      ax_const_l(expr, static_cast<LONGEST>(r.fixed_u(2)));
      break;
    case DW_OP_const2s:
      ax_const_l(expr, r.fixed_s(2));
      break;
    case DW_OP_const4u:
      ax_const_l(expr, static_cast<LONGEST>(r.fixed_u(4)));
      break;
    case DW_OP_const4s:
      ax_const_l(expr, r.fixed_s(4));
      break;
    case DW_OP_const8u:
      ax_const_l(expr, static_cast<LONGEST>(r.fixed_u(8)));
      break;
    case DW_OP_const8s:
      ax_const_l(expr, r.fixed_s(8));
      break;
    case DW_OP_constu:
      ax_const_l(expr, static_cast<LONGEST>(r.uleb()));
      break;
    case DW_OP_consts:
      ax_const_l(expr, r.sleb());
      break;

    case DW_OP_reg0 ... DW_OP_reg31:
      // Checked under one name for all of them.
      dwarf_expr_require_composition(r.ptr(), op_end, "DW_OP_regx");
      // No bytecode is emitted for a bare register: its number goes into LOC, and a piece or a
      // frame base that needs the contents loads them later.
      loc->reg = translate_register(arch, op - DW_OP_reg0);
      loc->kind = axs_lvalue_register;
      break;
    case DW_OP_regx: {
      ULONGEST reg = r.uleb();
      dwarf_expr_require_composition(r.ptr(), op_end, "DW_OP_regx");
      loc->reg = translate_register(arch, reg);
      loc->kind = axs_lvalue_register;
      break;
    }

    case DW_OP_implicit_value: {
      // The length is checked against the bytes left and then against one 8-byte constant, the
      // most a single agent value can carry here.
      ULONGEST n = r.uleb();
      if (n > static_cast<ULONGEST>(op_end - r.ptr()))
        error(_("DW_OP_implicit_value: too few bytes available."));
      if (n > 8)
        error(_("Cannot translate DW_OP_implicit_value of %d bytes"),
              n > static_cast<ULONGEST>(INT_MAX) ? INT_MAX : static_cast<int>(n));
      // An empty block becomes the constant 0 without reading any byte.
      ULONGEST v = n == 0 ? 0 : r.fixed_u(static_cast<size_t>(n));
      ax_const_l(expr, static_cast<LONGEST>(v));
      dwarf_expr_require_composition(r.ptr(), op_end, "DW_OP_implicit_value");
      // The bytes were turned into a constant on the agent's stack, so the result is the value
      // itself, not an address.
      loc->kind = axs_rvalue;
      break;
    }

    case DW_OP_stack_value:
      dwarf_expr_require_composition(r.ptr(), op_end, "DW_OP_stack_value");
      loc->kind = axs_rvalue;
      break;

    case DW_OP_breg0 ... DW_OP_breg31: {
      LONGEST offset = r.sleb();
      ax_reg(expr, translate_register(arch, op - DW_OP_breg0));
      // A zero offset adds nothing, so both instructions are left out.
      if (offset != 0) {
        ax_const_l(expr, offset);
        ax_simple(expr, aop_add);
      }
      break;
    }
    case DW_OP_bregx: {
      ULONGEST reg = r.uleb();
      LONGEST offset = r.sleb();
      ax_reg(expr, translate_register(arch, reg));
      if (offset != 0) {
        ax_const_l(expr, offset);
        ax_simple(expr, aop_add);
      }
      break;
    }

    case DW_OP_fbreg: {
      // The operand is read before the frame base is compiled, but its addition has to come after,
      // on top of the base's bytecode.
      LONGEST offset = r.sleb();
      // EXPR's scope is the code address the bytecode is meant for. It selects the function and
      // its frame base, so the result holds for that address and not for the function in general.
      const block *b = block_for_pc(expr->scope);
      if (b == nullptr)
        error(_("No block found for address"));
      symbol *framefunc = block_linkage_function(b);
      if (framefunc == nullptr)
        error(_("No function found for block"));
      const kvt_byte *base_data;
      size_t base_size;
      dwarf_expr_frame_base_1(framefunc, expr->scope, &base_data, &base_size);
      compile_dwarf_to_ax(expr, loc, arch, addr_size, base_data, base_data + base_size, per_cu);
      // A frame base that is just a register has emitted nothing yet, so its contents are loaded
      // here to give the addition something to work on.
      if (loc->kind == axs_lvalue_register)
        ax_reg(expr, loc->reg);
      if (offset != 0) {
        ax_const_l(expr, offset);
        ax_simple(expr, aop_add);
      }
      // The base may have been a register, but base plus offset is an address.
      loc->kind = axs_lvalue_memory;
      break;
    }

    case DW_OP_dup:
      ax_simple(expr, aop_dup);
      break;
    case DW_OP_drop:
      ax_simple(expr, aop_pop);
      break;
    case DW_OP_swap:
      ax_simple(expr, aop_swap);
      break;

    case DW_OP_over: {
      // Only as the signed remainder that compilers write:
      // over, over, div, mul, minus.
      static const kvt_byte rem_pattern[] = {DW_OP_over, DW_OP_div, DW_OP_mul, DW_OP_minus};
      // With a b on the stack, the five operations compute a - b * (a / b): for 17 5 that is 17 -
      // 5 * 3 = 2, the same as one signed remainder. The length is tested first so that the
      // comparison stays inside the expression.
      if (op_end - r.ptr() >= 4 && memcmp(r.ptr(), rem_pattern, 4) == 0) {
        ext_both(expr, addr_size_bits);
        // Undoes the exchange made by ext_both, so that the divisor is on top again.
        ax_simple(expr, aop_swap);
        ax_simple(expr, aop_rem_signed);
        // The four operations passed over keep -1 in offsets, so a jump into the middle of the
        // pattern is refused.
        r.c.skip(4);
        break;
      }
      unimplemented(op);
    }

    case DW_OP_pick:
      // The operand is read first, so a truncated expression is reported as corrupt rather than as
      // an unsupported operator.
      r.u8();
      unimplemented(op);

    case DW_OP_rot:
    case DW_OP_call_frame_cfa:
    case DW_OP_call_ref:
    case DW_OP_ZUK_push_tls_address:
    case DW_OP_ZUK_uninit:
      unimplemented(op);

    case DW_OP_deref:
    case DW_OP_deref_size: {
      unsigned size = op == DW_OP_deref ? addr_size : r.u8();
      // There is one load instruction for each of these widths; others, such as a DW_OP_deref_size
      // of 3, have none and are refused.
      switch (size) {
      case 1:
        ax_simple(expr, aop_ref8);
        break;
      case 2:
        ax_simple(expr, aop_ref16);
        break;
      case 4:
        ax_simple(expr, aop_ref32);
        break;
      case 8:
        ax_simple(expr, aop_ref64);
        break;
      default:
        error(_("Unsupported size %d in %s"), static_cast<int>(size), dwarf_stack_op_name(op, 1));
      }
      break;
    }

    case DW_OP_abs: {
      // Negate when below zero.
      ax_ext(expr, addr_size_bits);
      // For -5 the test 'less than 0' gives 1, its negation 0, so the jump is not taken and 0 -
      // (-5) leaves 5. For 7 the jump is taken with the 7 still on the stack.
      ax_simple(expr, aop_dup);
      ax_const_l(expr, 0);
      ax_simple(expr, aop_less_signed);
      ax_simple(expr, aop_log_not);
      int i = ax_goto(expr, aop_if_goto);
      ax_const_l(expr, 0);
      ax_simple(expr, aop_swap);
      ax_simple(expr, aop_sub);
      // Points the jump just past the negation, at whatever is emitted next.
      ax_label(expr, i, expr->code_len);
      break;
    }
    case DW_OP_neg:
      // Subtraction takes the top from the value below, so the 0 has to go under the operand: 5
      // becomes 5 0, then 0 5, then -5.
      ax_const_l(expr, 0);
      ax_simple(expr, aop_swap);
      ax_simple(expr, aop_sub);
      break;
    case DW_OP_not:
      // Sign-extended first, so the complement of an address-width value is again sign-extended:
      // with 4 bytes 0xffffffff becomes -1 and its complement 0.
      ax_ext(expr, addr_size_bits);
      ax_simple(expr, aop_bit_not);
      break;
    case DW_OP_plus_uconst: {
      ULONGEST n = r.uleb();
      if (n != 0) {
        ax_const_l(expr, static_cast<LONGEST>(n));
        ax_simple(expr, aop_add);
      }
      break;
    }

    case DW_OP_and:
      ax_simple(expr, aop_bit_and);
      break;
    case DW_OP_or:
      ax_simple(expr, aop_bit_or);
      break;
    case DW_OP_xor:
      ax_simple(expr, aop_bit_xor);
      break;
    case DW_OP_plus:
      ax_simple(expr, aop_add);
      break;
    case DW_OP_minus:
      ax_simple(expr, aop_sub);
      break;
    case DW_OP_mul:
      ax_simple(expr, aop_mul);
      break;
    case DW_OP_shl:
      ax_simple(expr, aop_lsh);
      break;
    case DW_OP_shr:
      ax_simple(expr, aop_rsh_unsigned);
      break;
    case DW_OP_shra:
      ax_simple(expr, aop_rsh_signed);
      break;
    case DW_OP_mod:
      ax_simple(expr, aop_rem_unsigned);
      break;
    case DW_OP_div:
      ext_both(expr, addr_size_bits);
      // Puts the dividend back below the divisor: 7 2 leaves ext_both as 2 7 and is 7 2 again
      // here, giving 3.
      ax_simple(expr, aop_swap);
      ax_simple(expr, aop_div_signed);
      break;
    case DW_OP_eq:
    case DW_OP_ne:
      ext_both(expr, addr_size_bits);
      // Equality does not depend on the order, so the exchange left by ext_both can stay.
      ax_simple(expr, aop_equal);
      if (op == DW_OP_ne)
        ax_simple(expr, aop_log_not);
      break;
    case DW_OP_lt:
    case DW_OP_ge:
      ext_both(expr, addr_size_bits);
      // The operands are restored to a b, so the test is a < b; DW_OP_ge is its negation.
      ax_simple(expr, aop_swap);
      ax_simple(expr, aop_less_signed);
      if (op == DW_OP_ge)
        ax_simple(expr, aop_log_not);
      break;
    case DW_OP_gt:
    case DW_OP_le:
      ext_both(expr, addr_size_bits);
      // Here the exchange is wanted: with b a on the stack the test is b < a, which is a > b, and
      // DW_OP_le is its negation.
      ax_simple(expr, aop_less_signed);
      if (op == DW_OP_le)
        ax_simple(expr, aop_log_not);
      break;

    case DW_OP_skip:
    case DW_OP_bra: {
      LONGEST offset = r.fixed_s(2);
      // The agent tests its full-width value. With 4-byte addresses 0xffffffff + 1 is 0x100000000
      // to the agent but 0 to DWARF, so the upper bits are cleared before the test.
      if (op == DW_OP_bra)
        ax_zero_ext(expr, addr_size_bits);
      // ax_goto hands back the place of the jump's target, which is filled in at the end because a
      // forward target has no bytecode yet.
      patches.push_back(ax_goto(expr, op == DW_OP_skip ? aop_goto : aop_if_goto));
      // Outside the expression is as invalid as inside an operand.
      LONGEST target = static_cast<LONGEST>(r.pos()) + offset;
      // The offset counts from the end of the operand. A negative target is stored as len, a value
      // the final loop refuses, since the list holds unsigned positions.
      dw_labels.push_back(target < 0 ? len : static_cast<size_t>(target));
      break;
    }

    case DW_OP_nop:
      break;

    case DW_OP_piece:
    case DW_OP_bit_piece: {
      ULONGEST size, offset = 0;
      if (op == DW_OP_piece) {
        size = r.uleb();
        // Capping before the multiplication keeps a huge size from wrapping: 2^61 bytes times 8
        // would come out as 0 bits.
        size = size > 8 ? 65 : size * 8; // more than a word either way
      } else {
        size = r.uleb();
        offset = r.uleb();
      }
      // A piece with no location operation before it stands for a missing part of the variable,
      // which a single collected value cannot show.
      if (previous_piece == op_start || size == 0)
        error(_("Cannot translate empty pieces to agent expressions"));
      // The size alone is tested first, so the sum in the second test is of two numbers no larger
      // than 64 and cannot wrap.
      if (size > 64 || bits_collected + size > 64)
        error(_("Expression pieces exceed word size"));
      const int bits = static_cast<int>(size);
      switch (loc->kind) {
      case axs_lvalue_register: {
        ax_reg(expr, loc->reg);
        // The register's own width decides whether the piece is narrower and has upper bits to
        // clear; left in place, they would spill into the other pieces when the parts are combined
        // by OR.
        int reg_bits = static_cast<int>(TYPE_LENGTH(register_type(arch, loc->reg))) * 8;
        // The piece's bits start OFFSET bits into the register.
        if (offset != 0) {
          if (offset >= 64)
            error(_("Expression pieces exceed word size"));
          ax_const_l(expr, static_cast<LONGEST>(offset));
          ax_simple(expr, aop_rsh_unsigned);
        }
        if (offset != 0 || bits < reg_bits)
          ax_zero_ext(expr, bits);
        break;
      }
      case axs_lvalue_memory: {
        // Whole bytes of the offset go into the address, leaving 0 to 7 bits: a 5-bit piece at
        // offset 10 is read one byte further on, at offset 2.
        if (offset >= 8) {
          ax_const_l(expr, static_cast<LONGEST>(offset / 8));
          ax_simple(expr, aop_add);
          offset %= 8;
        }
        // The bytes that hold the piece, OFFSET bits into the first.
        ULONGEST span = offset + size;
        if (span > 64)
          error(_("Expression pieces exceed word size"));
        if (trace_kludge)
          ax_trace_quick(expr, static_cast<int>((span + 7) / 8));
        // The smallest load that covers the span: that piece spans 2 + 5 = 7 bits, so 8 are
        // loaded.
        int load_bits = span <= 8 ? 8 : span <= 16 ? 16 : span <= 32 ? 32 : 64;
        ax_simple(expr, load_bits == 8    ? aop_ref8
                        : load_bits == 16 ? aop_ref16
                        : load_bits == 32 ? aop_ref32
                                          : aop_ref64);
        // Only the piece's own bits stay.
        if (bits != load_bits || offset != 0) {
          // Big-endian bit numbers count from the top of the load. For the 5 bits at offset 2 of
          // 8, a shift by 8 - 2 - 5 = 1 drops the bit below, and the extension clears the 2 above.
          // In the other order the same piece is shifted by 2 and cut to 5 bits.
          if (bits_big_endian) {
            int shift = load_bits - static_cast<int>(offset) - bits;
            if (shift != 0) {
              ax_const_l(expr, shift);
              ax_simple(expr, aop_rsh_unsigned);
            }
            if (offset != 0)
              ax_zero_ext(expr, bits);
          } else {
            if (offset != 0) {
              ax_const_l(expr, static_cast<LONGEST>(offset));
              ax_simple(expr, aop_rsh_unsigned);
            }
            ax_zero_ext(expr, bits);
          }
        }
        break;
      }
      case axs_rvalue:
        if (offset != 0) {
          if (offset >= 64)
            error(_("Expression pieces exceed word size"));
          ax_const_l(expr, static_cast<LONGEST>(offset));
          ax_simple(expr, aop_rsh_unsigned);
          ax_zero_ext(expr, bits);
        }
        break;
      }
      // The first piece is simply left on the stack. Later ones are combined with it: for 16 bits
      // followed by 8, the new bits move up by 16 in little-endian order, while in big-endian
      // order the earlier ones move up by 8. The swap there needs no second one, as OR gives the
      // same result either way.
      if (bits_collected > 0) {
        if (bits_big_endian) {
          // The earlier bits move up.
          ax_simple(expr, aop_swap);
          ax_const_l(expr, bits);
        } else
          // The new bits move up past the earlier ones.
          ax_const_l(expr, static_cast<LONGEST>(bits_collected));
        ax_simple(expr, aop_lsh);
        ax_simple(expr, aop_bit_or);
      }
      bits_collected += size;
      loc->kind = axs_rvalue;
      // Equals op_start of the next operation, so a piece that follows at once is recognized as
      // empty.
      previous_piece = r.pos();
      break;
    }

    case DW_OP_call2:
    case DW_OP_call4: {
      // The offset names a DIE, whose location block is compiled in place; afterwards LOC has the
      // kind that block gave it.
      ULONGEST die_offset = r.fixed_u(op == DW_OP_call2 ? 2 : 4);
      dwarf2_locexpr_baton block =
          dwarf2_fetch_die_location_block(static_cast<unsigned int>(die_offset), per_cu);
      // Another unit's block would need that unit's addresses.
      if (block.per_cu != per_cu)
        error(_("%s: Assertion `%s' failed."), "compile_dwarf_to_ax", "block.per_cu == per_cu");
      compile_dwarf_to_ax(expr, loc, arch, addr_size, block.data, block.data + block.size,
                          per_cu);
      break;
    }

    default:
      error(_("Unhandled dwarf expression opcode 0x%x"), op);
    }
  }

  // Jumps land on the start of an operation, in this expression.
  for (size_t i = 0; i < patches.size(); i++) {
    // An operand byte has -1 in offsets and is refused, as are positions at or past the end:
    // unlike in the evaluator, a jump to the exact end is not accepted.
    size_t target = dw_labels[i];
    if (target >= len || offsets[target] == -1)
      error(_("invalid label"));
    ax_label(expr, patches[i], offsets[target]);
  }
}

// For a variable with one location expression for its whole scope. An empty expression means it
// has no location: it is marked optimized out and no bytecode is added.
void locexpr_tracepoint_var_ref(symbol *symbol, kvtarch *arch, agent_expr *ax,
                                axs_value *value) {
  const dwarf2_locexpr_baton *dlbaton =
      static_cast<const dwarf2_locexpr_baton *>(SYMBOL_LOCATION_BATON(symbol));
  if (dlbaton->data == nullptr || dlbaton->size == 0) {
    value->optimized_out = 1;
    return;
  }
  unsigned int addr_size = dwarf2_per_cu_addr_size(dlbaton->per_cu);
  compile_dwarf_to_ax(ax, value, arch, addr_size, dlbaton->data, dlbaton->data + dlbaton->size,
                      dlbaton->per_cu);
}

// For a variable whose location changes with the code address. The expression is chosen for the
// scope stored in AX, so the bytecode fits a tracepoint at that address.
void loclist_tracepoint_var_ref(symbol *symbol, kvtarch *arch, agent_expr *ax,
                                axs_value *value) {
  const dwarf2_loclist_baton *dlbaton =
      static_cast<const dwarf2_loclist_baton *>(SYMBOL_LOCATION_BATON(symbol));
  size_t size = 0;
  const kvt_byte *data = find_location_expression(dlbaton, &size, ax->scope);
  // No expression for this address, or an empty one, means the variable has no location here,
  // though it may have one elsewhere.
  if (data == nullptr || size == 0) {
    value->optimized_out = 1;
    return;
  }
  unsigned int addr_size = dwarf2_per_cu_addr_size(dlbaton->per_cu);
  compile_dwarf_to_ax(ax, value, arch, addr_size, data, data + size, dlbaton->per_cu);
}
