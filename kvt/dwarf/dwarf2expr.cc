// The DWARF expression evaluator.  Operands are taken from the expression
// through the checked cursor, so no operand is read past the end of its
// expression, whatever its width.
#include "kvt/dwarf/dwarf2expr.h"

#include <climits>

#include "kvt/arch/kvtarch.h"
#include "kvt/value/kvttypes.h"
#include "oxl/cursor.h"

// Runs a DWARF expression as a stack machine and leaves the outcome in a dwarf_expr_context. A
// user creates the context, fills in the architecture, address size and callbacks, and calls
// dwarf_expr_eval, which has execute_stack_op walk the bytes. Operations that yield a value push
// it, cut to the address width; the others change the stack, the cursor, the location or the
// pieces directly. Afterwards the location says how the top of the stack is to be read, unless the
// expression produced pieces. Frame bases and called expressions run nested in the same context,
// so they share its stack, step count and recursion depth.
dwarf_expr_context *new_dwarf_expr_context(void) {
  dwarf_expr_context *ctx = new dwarf_expr_context;
  ctx->stack.reserve(10);
  return ctx;
}

void free_dwarf_expr_context(dwarf_expr_context *ctx) { delete ctx; }

// Adapts the typed free function to the untyped argument that make_cleanup passes, so that a
// context can be released when an error leaves the evaluation early.
static void free_dwarf_expr_context_cleanup(void *arg) {
  free_dwarf_expr_context(static_cast<dwarf_expr_context *>(arg));
}

cleanup *make_cleanup_free_dwarf_expr_context(dwarf_expr_context *ctx) {
  return make_cleanup(free_dwarf_expr_context_cleanup, ctx);
}

// An address made from the stack pointer lies in the program's stack, so
// what is read there may come through the stack cache as frame-base
// addresses do: compilers locate arguments and locals from sp directly.
static int breg_in_stack_memory(const dwarf_expr_context *ctx, int dwarf_regnum) {
  // The caller's -1 for an impossible register number is turned away here, before it can reach the
  // architecture's number mapping.
  if (ctx->arch == nullptr || dwarf_regnum < 0)
    return 0;
  // DWARF and the architecture may number registers differently, so the DWARF number is mapped
  // before it is compared; a negative sp means there is none to match.
  int sp = kvtarch_sp_regnum(ctx->arch);
  return sp >= 0 && kvtarch_dwarf2_reg_to_regnum(ctx->arch, dwarf_regnum) == sp;
}

// Values live on the stack reduced to the address width.
static ULONGEST address_mask(const dwarf_expr_context *ctx) {
  // Eight bytes need their own case, because shifting a 64-bit one by 64 is undefined. For 4 bytes
  // the last line gives 0xffffffff, so 0xffffffff + 1 is pushed as 0.
  if (ctx->addr_size >= 8)
    return ~ULONGEST(0);
  if (ctx->addr_size <= 0)
    return 0;
  return (ULONGEST(1) << (8 * ctx->addr_size)) - 1;
}

void dwarf_expr_push(dwarf_expr_context *ctx, ULONGEST value, int in_stack_memory) {
  // The vector grows geometrically: a looping expression may push millions
  // of values before the step limit ends it.
  ctx->stack.push_back({value & address_mask(ctx), in_stack_memory});
}

void dwarf_expr_pop(dwarf_expr_context *ctx) {
  if (ctx->stack.empty())
    error(_("dwarf expression stack underflow"));
  ctx->stack.pop_back();
}

// Counts from the top: with three entries, n = 0 is index 2 and n = 2 is index 0. All reads by
// position come through here, so an operation on too short a stack ends in this error and not in a
// read outside the vector.
static const dwarf_stack_value &stack_entry(dwarf_expr_context *ctx, int n) {
  if (n < 0 || n >= ctx->stack_len())
    error(_("Asked for position %d of stack, stack only has %d elements on it."), n,
          ctx->stack_len());
  return ctx->stack[ctx->stack.size() - 1 - n];
}

ULONGEST dwarf_expr_fetch(dwarf_expr_context *ctx, int n) { return stack_entry(ctx, n).value; }

int dwarf_expr_fetch_in_stack_memory(dwarf_expr_context *ctx, int n) {
  return stack_entry(ctx, n).in_stack_memory;
}

CORE_ADDR dwarf_expr_fetch_address(dwarf_expr_context *ctx, int n) {
  ULONGEST result = dwarf_expr_fetch(ctx, n);
  if (ctx->arch == nullptr || !kvtarch_integer_to_address_p(ctx->arch))
    return static_cast<uint32_t>(result);

  const struct builtin_type *bt = builtin_type(ctx->arch);
  type *int_type;
  // The hook takes the integer as target bytes with a type of matching width, so only widths that
  // have such a type can go on.
  switch (ctx->addr_size) {
  case 2: int_type = bt->builtin_uint16; break;
  case 4: int_type = bt->builtin_uint32; break;
  case 8: int_type = bt->builtin_uint64; break;
  default: internal_error(__FILE__, __LINE__, _("Unsupported address size.\n"));
  }
  kvt_byte buf[8];
  // Stored in the target's byte order, since the hook reads the buffer as the program's memory
  // would hold it.
  store_unsigned_integer(buf, ctx->addr_size, kvtarch_byte_order(ctx->arch), result);
  return kvtarch_integer_to_address(ctx->arch, int_type, buf);
}

// Returns the position just after the number, from which callers work out how far to move. *r is
// written only on success.
const kvt_byte *read_uleb128(const kvt_byte *buf, const kvt_byte *buf_end, ULONGEST *r) {
  // A reversed range counts as empty; without the test the difference would turn into a huge size.
  oxl_cursor c(buf, buf_end > buf ? size_t(buf_end - buf) : 0);
  ULONGEST v = c.uleb();
  if (c.failed())
    error(_("read_uleb128: Corrupted DWARF expression."));
  *r = v;
  return buf + c.pos();
}

const kvt_byte *read_sleb128(const kvt_byte *buf, const kvt_byte *buf_end, LONGEST *r) {
  oxl_cursor c(buf, buf_end > buf ? size_t(buf_end - buf) : 0);
  LONGEST v = c.sleb();
  if (c.failed())
    error(_("read_sleb128: Corrupted DWARF expression."));
  *r = v;
  return buf + c.pos();
}

// Accepts the end of the expression or a following piece operation. The end is tested first, as
// op_ptr may not be read there.
void dwarf_expr_require_composition(const kvt_byte *op_ptr, const kvt_byte *op_end,
                                    const char *op_name) {
  if (op_ptr != op_end && *op_ptr != DW_OP_piece && *op_ptr != DW_OP_bit_piece)
    error(_("DWARF-2 expression error: `%s' operations must be used either alone or in "
            "conjuction with DW_OP_piece or DW_OP_bit_piece."),
          op_name);
}

// Appends a piece whose kind is the current location.
static void add_piece(dwarf_expr_context *ctx, ULONGEST size, ULONGEST offset) {
  // The pieces point into the expression or hold plain numbers, so the expression's bytes must
  // stay alive as long as a literal piece is used.
  dwarf_expr_piece p{};
  p.location = ctx->location;
  p.size = size;
  p.offset = offset;
  // A literal has its bytes in the context and nothing on the stack, so it has to be handled
  // before the empty-stack test, which would call it optimized out.
  if (p.location == DWARF_VALUE_LITERAL) {
    p.v.literal.data = ctx->data;
    p.v.literal.length = ctx->len;
  } else if (ctx->stack.empty()) {
    // A piece with no location before it describes a part of the variable that exists nowhere,
    // such as the padding or a lost member of a structure.
    p.location = DWARF_VALUE_OPTIMIZED_OUT;
    // No pop follows: there is nothing to pop.
    ctx->location = DWARF_VALUE_OPTIMIZED_OUT;
  } else if (p.location == DWARF_VALUE_MEMORY) {
    p.v.mem.addr = dwarf_expr_fetch_address(ctx, 0);
    p.v.mem.in_stack_memory = dwarf_expr_fetch_in_stack_memory(ctx, 0);
  } else {
    // Covers registers and stack values alike: the top is the register number in one case and the
    // value in the other, and the location tells them apart.
    p.v.value = dwarf_expr_fetch(ctx, 0);
  }
  ctx->pieces.push_back(p);
}

namespace {

// Reads the operands of one expression; a fixed-width operand running past
// the end is as corrupt as a LEB128 one.
struct op_reader {
  oxl_cursor c;
  const kvt_byte *start;
  int byte_order;

  const kvt_byte *ptr() const { return start + c.pos(); }
  const kvt_byte *end() const { return start + c.size(); }
  bool at_end() const { return c.at_end(); }

  [[noreturn]] static void corrupt() {
    error(_("execute_stack_op: Corrupted DWARF expression."));
  }
  // Returns a pointer into the expression, not a copy, and leaves through corrupt() when fewer
  // than n bytes remain, so callers need no check.
  const kvt_byte *take(size_t n) {
    std::span<const uint8_t> b = c.bytes(n);
    if (c.failed())
      corrupt();
    return b.data();
  }
  ULONGEST fixed_u(size_t n) {
    // A zero width, as from an unset address size, reads nothing and gives 0.
    if (n == 0)
      return 0;
    return extract_unsigned_integer(take(n), static_cast<int>(n), byte_order);
  }
  LONGEST fixed_s(size_t n) {
    if (n == 0)
      return 0;
    return extract_signed_integer(take(n), static_cast<int>(n), byte_order);
  }
  ULONGEST uleb() {
    ULONGEST v;
    // The reader raises its own error on a bad number, so the cursor moves only past a complete
    // one.
    c.seek(read_uleb128(ptr(), end(), &v) - start);
    return v;
  }
  LONGEST sleb() {
    LONGEST v;
    c.seek(read_sleb128(ptr(), end(), &v) - start);
    return v;
  }
  // Moves by a branch offset counted from the current position; a target
  // at or past the end ends the run, one before the start is corrupt.
  void branch(LONGEST offset) {
    // The operand has been read by now, so the count starts after it: a three-byte DW_OP_skip with
    // offset -3 lands on itself and runs until the step limit stops it.
    LONGEST target = static_cast<LONGEST>(c.pos()) + offset;
    if (target < 0)
      corrupt();
    c.seek(static_cast<size_t>(target) > c.size() ? c.size() : static_cast<size_t>(target));
  }
};

} // namespace

// A user that installs no callback for an operation (call-frame programs
// have no frame base, for one) does not handle that operation.
template <typename F> static F need(F callback, int op) {
  if (callback == nullptr)
    error(_("Unhandled dwarf expression opcode 0x%x"), op);
  return callback;
}

static void execute_stack_op(dwarf_expr_context *ctx, const kvt_byte *op_ptr,
                             const kvt_byte *op_end) {
  const int byte_order = ctx->arch != nullptr ? kvtarch_byte_order(ctx->arch) : OXL_ENDIAN_LITTLE;
  // The sign bit of the signed view; none at 8 bytes (or a nonsense size).
  const ULONGEST sign_bit =
      ctx->addr_size > 0 && ctx->addr_size < 8 ? ULONGEST(1) << (8 * ctx->addr_size - 1) : 0;
  // Sign-extends from the address width. With 4 bytes, 0xffffffff ^ 0x80000000 is 0x7fffffff, and
  // taking 0x80000000 away gives -1; 5 comes back as 5.
  auto signed_view = [sign_bit](ULONGEST x) -> LONGEST {
    return static_cast<LONGEST>((x ^ sign_bit) - sign_bit);
  };

  // An expression that names no other location yields a memory address. Nested runs reset this
  // too, so an outer operation must look at the location after the nested run and set its own.
  ctx->location = DWARF_VALUE_MEMORY;
  ctx->initialized = 1;

  // The depth is tested before it is raised, so a run entered at exactly the maximum still goes
  // ahead.
  if (ctx->recursion_depth > ctx->max_recursion_depth)
    error(_("DWARF-2 expression error: Loop detected (%d)."), ctx->recursion_depth);
  ctx->recursion_depth++;

  op_reader r{oxl_cursor(op_ptr, op_end > op_ptr ? size_t(op_end - op_ptr) : 0,
                         byte_order == OXL_ENDIAN_BIG),
              op_ptr, byte_order};

  while (!r.at_end()) {
    // The count lives in the context, so nested runs draw on the same allowance and cannot
    // multiply it.
    if (++ctx->steps > ctx->max_steps)
      error(_("DWARF-2 expression error: too many operations (%ld)."), ctx->max_steps);
    const int op = r.fixed_u(1);
    // An operation that leaves the switch by break must have set result, which is pushed after it;
    // one that pushes nothing must use continue.
    ULONGEST result;
    int in_stack_memory = 0;

    switch (op) {
    case DW_OP_lit0 ... DW_OP_lit31:
      result = op - DW_OP_lit0;
      break;

    case DW_OP_addr:
      result = r.fixed_u(ctx->addr_size > 0 ? ctx->addr_size : 0);
      // An address followed by the TLS operation is an offset into the
      // thread's storage, not a text address.
      if (r.at_end() || *r.ptr() != DW_OP_ZUK_push_tls_address)
        result += ctx->offset;
      break;

    case DW_OP_const1u: result = r.fixed_u(1); break;
    // Signed constants are widened to 64 bits and then cut by the push: the byte 0xff becomes
    // 0xffffffff with 4-byte addresses.
    case DW_OP_const1s: result = r.fixed_s(1); break;
    case DW_OP_const2u: result = r.fixed_u(2); break;
    case DW_OP_const2s: result = r.fixed_s(2); break;
    case DW_OP_const4u: result = r.fixed_u(4); break;
    case DW_OP_const4s: result = r.fixed_s(4); break;
    case DW_OP_const8u: result = r.fixed_u(8); break;
    case DW_OP_const8s: result = r.fixed_s(8); break;
    case DW_OP_constu: result = r.uleb(); break;
    case DW_OP_consts: result = r.sleb(); break;

    case DW_OP_reg0 ... DW_OP_reg31:
      if (!r.at_end() && *r.ptr() != DW_OP_piece && *r.ptr() != DW_OP_bit_piece &&
          *r.ptr() != DW_OP_ZUK_uninit)
        error(_("DWARF-2 expression error: DW_OP_reg operations must be used either alone or "
                "in conjuction with DW_OP_piece or DW_OP_bit_piece."));
      // Only the register's number is pushed; its contents are not read here.
      result = op - DW_OP_reg0;
      ctx->location = DWARF_VALUE_REGISTER;
      break;

    case DW_OP_regx:
      result = r.uleb();
      dwarf_expr_require_composition(r.ptr(), r.end(), "DW_OP_regx");
      ctx->location = DWARF_VALUE_REGISTER;
      break;

    case DW_OP_implicit_value: {
      // The length comes from the file, so it is compared with the bytes left before it is used.
      ULONGEST len = r.uleb();
      if (len > static_cast<ULONGEST>(r.end() - r.ptr()))
        error(_("DW_OP_implicit_value: too few bytes available."));
      ctx->len = len;
      // The bytes are not copied: they are valid only while the expression is.
      ctx->data = r.ptr();
      ctx->location = DWARF_VALUE_LITERAL;
      r.take(len);
      dwarf_expr_require_composition(r.ptr(), r.end(), "DW_OP_implicit_value");
      continue;
    }

    case DW_OP_stack_value:
      // The stack stays as it is; only the reading of its top changes, from an address to the
      // value itself.
      ctx->location = DWARF_VALUE_STACK;
      dwarf_expr_require_composition(r.ptr(), r.end(), "DW_OP_stack_value");
      continue;

    case DW_OP_breg0 ... DW_OP_breg31: {
      LONGEST offset = r.sleb();
      // The sum may wrap in 64 bits, which is what makes negative offsets work; the push then cuts
      // it to the address width.
      result = need(ctx->read_reg, op)(ctx->baton, op - DW_OP_breg0) + offset;
      in_stack_memory = breg_in_stack_memory(ctx, op - DW_OP_breg0);
      break;
    }
    case DW_OP_bregx: {
      ULONGEST reg = r.uleb();
      LONGEST offset = r.sleb();
      // A number no register has reaches the callback as -1, which it refuses.
      int regnum = reg > static_cast<ULONGEST>(INT_MAX) ? -1 : static_cast<int>(reg);
      result = need(ctx->read_reg, op)(ctx->baton, regnum) + offset;
      in_stack_memory = breg_in_stack_memory(ctx, regnum);
      break;
    }

    case DW_OP_fbreg: {
      LONGEST offset = r.sleb();
      const kvt_byte *datastart = nullptr;
      size_t datalen = 0;
      // The frame base runs on this same stack, so the height is noted to remove what it leaves
      // behind.
      size_t before_stack_len = ctx->stack.size();
      need(ctx->get_frame_base_block, op)(ctx->baton, &datastart, &datalen);
      dwarf_expr_eval(ctx, datastart, datalen);
      if (ctx->location == DWARF_VALUE_MEMORY)
        result = dwarf_expr_fetch_address(ctx, 0);
      else if (ctx->location == DWARF_VALUE_REGISTER) {
        // A frame base that names a register means the register's contents, so it is read here
        // before the offset is added.
        ULONGEST reg = dwarf_expr_fetch(ctx, 0);
        result = need(ctx->read_reg, op)(ctx->baton,
                               reg > static_cast<ULONGEST>(INT_MAX) ? -1 : static_cast<int>(reg));
      } else
        error(_("Not implemented: computing frame base using explicit value operator"));
      result += offset;
      in_stack_memory = 1;
      // Drops the frame base's leftovers, so the values beneath are again where the outer
      // expression expects them.
      if (ctx->stack.size() > before_stack_len)
        ctx->stack.resize(before_stack_len);
      // The nested run may have left the location as a register, while base plus offset is an
      // address in memory.
      ctx->location = DWARF_VALUE_MEMORY;
      break;
    }

    case DW_OP_dup:
      result = dwarf_expr_fetch(ctx, 0);
      in_stack_memory = dwarf_expr_fetch_in_stack_memory(ctx, 0);
      break;

    case DW_OP_drop:
      dwarf_expr_pop(ctx);
      continue;

    case DW_OP_pick: {
      // Index 0 is the top, as for DW_OP_dup, and 1 is the entry DW_OP_over copies.
      int n = static_cast<int>(r.fixed_u(1));
      result = dwarf_expr_fetch(ctx, n);
      in_stack_memory = dwarf_expr_fetch_in_stack_memory(ctx, n);
      break;
    }

    case DW_OP_over:
      result = dwarf_expr_fetch(ctx, 1);
      in_stack_memory = dwarf_expr_fetch_in_stack_memory(ctx, 1);
      break;

    case DW_OP_swap:
      if (ctx->stack_len() < 2)
        error(_("Not enough elements for DW_OP_swap. Need 2, have %d."), ctx->stack_len());
      std::swap(ctx->stack[ctx->stack.size() - 1], ctx->stack[ctx->stack.size() - 2]);
      continue;

    case DW_OP_rot: {
      if (ctx->stack_len() < 3)
        error(_("Not enough elements for DW_OP_rot. Need 3, have %d."), ctx->stack_len());
      size_t n = ctx->stack.size();
      // The top moves below the next two: 1 2 3, with 3 on top, becomes 3 1 2.
      dwarf_stack_value t = ctx->stack[n - 1];
      ctx->stack[n - 1] = ctx->stack[n - 2];
      ctx->stack[n - 2] = ctx->stack[n - 3];
      ctx->stack[n - 3] = t;
      continue;
    }

    case DW_OP_deref:
    case DW_OP_deref_size: {
      int size = op == DW_OP_deref ? ctx->addr_size : static_cast<int>(r.fixed_u(1));
      if (size < 0)
        size = 0;
      // The address is popped before the read, and the loaded value takes its place through the
      // push at the end.
      CORE_ADDR addr = dwarf_expr_fetch_address(ctx, 0);
      dwarf_expr_pop(ctx);
      kvt_byte buf[256] = {};
      // Sizes above 8 fail in the extraction, after a harmless read.
      if (size <= static_cast<int>(sizeof buf))
        need(ctx->read_mem, op)(ctx->baton, buf, addr, static_cast<size_t>(size));
      // Loads narrower than an address are zero-extended: a byte 0x80 is pushed as 0x80.
      result = extract_unsigned_integer(buf, size, byte_order);
      break;
    }

    case DW_OP_abs:
    case DW_OP_neg:
    case DW_OP_not:
    case DW_OP_plus_uconst:
      result = dwarf_expr_fetch(ctx, 0);
      dwarf_expr_pop(ctx);
      switch (op) {
      case DW_OP_abs:
        // The sign is that of the address width: with 4 bytes 0xfffffffe counts as -2, and its
        // negation is cut to 2 by the push.
        if (signed_view(result) < 0)
          result = -result;
        break;
      case DW_OP_neg: result = -result; break;
      case DW_OP_not: result = ~result; break;
      case DW_OP_plus_uconst: result += r.uleb(); break;
      }
      break;

    case DW_OP_and:
    case DW_OP_div:
    case DW_OP_minus:
    case DW_OP_mod:
    case DW_OP_mul:
    case DW_OP_or:
    case DW_OP_plus:
    case DW_OP_shl:
    case DW_OP_shr:
    case DW_OP_shra:
    case DW_OP_xor:
    case DW_OP_le:
    case DW_OP_ge:
    case DW_OP_eq:
    case DW_OP_lt:
    case DW_OP_gt:
    case DW_OP_ne: {
      // The top is the right-hand operand: pushing 5, then 3, and subtracting gives 2. Both are
      // popped before the result goes on.
      ULONGEST second = dwarf_expr_fetch(ctx, 0);
      dwarf_expr_pop(ctx);
      ULONGEST first = dwarf_expr_fetch(ctx, 0);
      dwarf_expr_pop(ctx);
      // Division, arithmetic shift and the comparisons use these signed views; the other
      // operations work on the unsigned values.
      LONGEST sa = signed_view(first), sb = signed_view(second);
      switch (op) {
      case DW_OP_and: result = first & second; break;
      case DW_OP_or: result = first | second; break;
      case DW_OP_xor: result = first ^ second; break;
      case DW_OP_plus: result = first + second; break;
      case DW_OP_minus: result = first - second; break;
      case DW_OP_mul: result = first * second; break;
      case DW_OP_div:
        if (second == 0)
          error(_("Division by zero"));
        // The most negative value over -1 wraps to itself.
        result = sb == -1 ? -static_cast<ULONGEST>(sa) : static_cast<ULONGEST>(sa / sb);
        break;
      case DW_OP_mod:
        if (second == 0)
          error(_("Division by zero"));
        // Unsigned, unlike the division: with 4-byte addresses 0xfffffff9 mod 4 is 1, while
        // dividing the same operands treats the first as -7 and gives -1.
        result = first % second;
        break;
      // Counts of 64 or more shift every bit out.
      case DW_OP_shl: result = second >= 64 ? 0 : first << second; break;
      case DW_OP_shr: result = second >= 64 ? 0 : first >> second; break;
      case DW_OP_shra:
        // Shifting the signed view brings in copies of the address-width sign bit: 0x80000000 by 4
        // gives 0xf8000000 after the cut to 4 bytes.
        result = static_cast<ULONGEST>(second >= 64 ? (sa < 0 ? -1 : 0) : sa >> second);
        break;
      case DW_OP_le: result = sa <= sb; break;
      case DW_OP_ge: result = sa >= sb; break;
      case DW_OP_eq: result = sa == sb; break;
      case DW_OP_lt: result = sa < sb; break;
      case DW_OP_gt: result = sa > sb; break;
      case DW_OP_ne: result = sa != sb; break;
      }
      break;
    }

    case DW_OP_call_frame_cfa:
      result = need(ctx->get_frame_cfa, op)(ctx->baton);
      in_stack_memory = 1;
      break;

    case DW_OP_ZUK_push_tls_address: {
      // The value is an offset into thread storage; DW_OP_addr left the text offset out of it when
      // this operation followed directly.
      CORE_ADDR offset = dwarf_expr_fetch(ctx, 0);
      dwarf_expr_pop(ctx);
      result = need(ctx->get_tls_address, op)(ctx->baton, offset);
      break;
    }

    case DW_OP_skip:
      r.branch(r.fixed_s(2));
      continue;

    case DW_OP_bra: {
      // The offset is read even when the branch is not taken, since the cursor has to pass it to
      // reach the next operation.
      LONGEST offset = r.fixed_s(2);
      ULONGEST top = dwarf_expr_fetch(ctx, 0);
      dwarf_expr_pop(ctx);
      if (top != 0)
        r.branch(offset);
      continue;
    }

    case DW_OP_nop:
      continue;

    case DW_OP_piece:
    case DW_OP_bit_piece: {
      ULONGEST size, offset = 0;
      // DW_OP_piece counts bytes and DW_OP_bit_piece bits; pieces are kept in bits, so 4 bytes
      // become 32.
      if (op == DW_OP_piece)
        size = r.uleb() * 8;
      else {
        size = r.uleb();
        offset = r.uleb();
      }
      add_piece(ctx, size, offset);
      // A piece ends a location: the next one starts over as memory.
      if (ctx->location != DWARF_VALUE_LITERAL && ctx->location != DWARF_VALUE_OPTIMIZED_OUT)
        dwarf_expr_pop(ctx);
      ctx->location = DWARF_VALUE_MEMORY;
      continue;
    }

    case DW_OP_call2:
    case DW_OP_call4: {
      size_t die_offset = r.fixed_u(op == DW_OP_call2 ? 2 : 4);
      // The callee works on this context, so what it leaves on the stack is there for the
      // operations that follow.
      need(ctx->dwarf_call, op)(ctx, die_offset);
      continue;
    }

    case DW_OP_ZUK_uninit:
      if (!r.at_end())
        error(_("DWARF-2 expression error: DW_OP_ZUK_uninit must always be the very last op."));
      ctx->initialized = 0;
      continue;

    default:
      error(_("Unhandled dwarf expression opcode 0x%x"), op);
    }

    dwarf_expr_push(ctx, result, in_stack_memory);
  }

  ctx->recursion_depth--;
  kvt_assert(ctx->recursion_depth >= 0);
}

void dwarf_expr_eval(dwarf_expr_context *ctx, const kvt_byte *addr, size_t len) {
  // Remembered to check that each nested run gave back the level it took; a drift would make later
  // runs on the context hit the recursion limit early.
  int old_recursion_depth = ctx->recursion_depth;
  execute_stack_op(ctx, addr, addr + len);
  // Nested runs balance their depth even when they fail; an error leaves
  // the context to be freed, so only a normal return is checked.
  kvt_assert(ctx->recursion_depth == old_recursion_depth);
}
