// The agent-expression compiler: expression trees (the flat element
// vectors of the parser) to bytecode, in evaluation or trace mode, and the
// maintenance commands that show the result.
#include "kvt/tracepoint/ax-kvt.h"

#include <climits>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/cp/cp-namespace.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/user-regs.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/load/overlay.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/top.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// Nonzero while compiling for tracing: fetches and trace state variable accesses then also emit
// code that records what they touch. gen_for_expr and gen_trace_for_var set it before compiling
// and do not restore it, so a new entry point has to set it as well.
int trace_kludge;

// Every operation after OP_TYPE is refused; the numbering is the
// expression module's.
static_assert(OP_TYPE == 89, "the refused operations start after OP_TYPE, number 89");

namespace {

// Crafted debug information can make a class its own base.
constexpr int max_base_class_depth = 64;

// Declared early because gen_converted and gen_expr_binop_rest call it, and it calls them.
void gen_expr(expression *exp, int *pos, agent_expr *ax, axs_value *value);

// The types come from the expression's architecture, so their widths are the target's and not the
// host's.
type *builtin_int(agent_expr *ax) { return builtin_type(ax->arch)->builtin_int; }

// ---- Small emitters ----

void set_value(axs_value *value, enum axs_lvalue_kind kind, type *t) {
  // Sets the kind and type and leaves reg and optimized_out alone. A caller that makes a register
  // lvalue sets reg itself.
  value->kind = kind;
  value->type = t;
}

void gen_int_literal(agent_expr *ax, axs_value *value, LONGEST k, type *t) {
  ax_const_l(ax, k);
  // Typedefs are stripped here because later code switches on TYPE_CODE of value->type, often
  // without resolving it again.
  set_value(value, axs_rvalue, check_typedef(t));
}

// N applied by OP_POSITIVE, or -N by OP_NEGATIVE when N is below 0;
// nothing for 0.
void gen_signed_operand(agent_expr *ax, LONGEST n, enum agent_op op_positive,
                        enum agent_op op_negative) {
  // Emitting the magnitude and choosing the operation avoids the sign extension that a negative
  // constant needs: an offset of -8 becomes const8 8, sub.
  if (n > 0) {
    ax_const_l(ax, n);
    ax_simple(ax, op_positive);
  } else if (n < 0) {
    ax_const_l(ax, -n);
    ax_simple(ax, op_negative);
  }
}

void gen_offset(agent_expr *ax, LONGEST offset) {
  gen_signed_operand(ax, offset, aop_add, aop_sub);
}

void gen_sym_offset(agent_expr *ax, symbol *var) { gen_offset(ax, SYMBOL_VALUE(var)); }

// A negative distance shifts right: -3 emits 3 and rsh_unsigned. The zeros this brings in at the
// top do not matter to gen_bitfield_ref, which extends the result from the field's own width at
// the end.
void gen_left_shift(agent_expr *ax, int distance) {
  gen_signed_operand(ax, distance, aop_lsh, aop_rsh_unsigned);
}

// Keeps the rule the other emitters count on: a scalar on the stack is extended to the full entry
// according to its type. A signed two-byte type gives ext 16, an unsigned one zero_ext 16.
void gen_extend(agent_expr *ax, type *t) {
  int bits = static_cast<int>(TYPE_LENGTH(t)) * 8;
  if (TYPE_UNSIGNED(t))
    ax_zero_ext(ax, bits);
  else
    ax_ext(ax, bits);
}

// OP on the pointer's element size, unless that is 1.
void gen_scale(agent_expr *ax, enum agent_op op, type *t) {
  // For a pointer to a four-byte int this emits const8 4 and then OP, which turns an index on top
  // of the stack into a byte distance.
  type *element = check_typedef(TYPE_TARGET_TYPE(t));
  if (TYPE_LENGTH(element) != 1) {
    ax_const_l(ax, static_cast<LONGEST>(TYPE_LENGTH(element)));
    ax_simple(ax, op);
  }
}

void gen_frame_args_address(agent_expr *ax) {
  int frame_reg;
  LONGEST frame_offset;
  // The architecture names a register and an offset that give the frame's base at the scope
  // address, so the code is tied to the pc it was compiled for. The base is pushed as register
  // plus offset.
  kvtarch_virtual_frame_pointer(ax->arch, ax->scope, &frame_reg, &frame_offset);
  ax_reg(ax, frame_reg);
  gen_offset(ax, frame_offset);
}

// The locals' base is the same virtual frame pointer here.
void gen_frame_locals_address(agent_expr *ax) { gen_frame_args_address(ax); }

// ---- Fetching ----

// The fetches of 1, 2, 4 and 8 bytes.
const enum agent_op fetch_ops[] = {aop_ref8, aop_ref16, aop_ref32, aop_ref64};

// Reads a scalar of type T from the address on the stack.  The texts are
// those of internal problems, but typed text and debug information reach
// them, so they are ordinary errors.
void gen_fetch(agent_expr *ax, type *t) {
  // Recorded before the fetch, while the address is still on the stack; trace_quick leaves it
  // there for the fetch to consume. Capping at INT_MAX keeps a huge length from wrapping in the
  // cast, so that ax_trace_quick sees it and refuses anything above 255.
  if (trace_kludge)
    ax_trace_quick(ax, static_cast<int>(std::min<ULONGEST>(TYPE_LENGTH(t), INT_MAX)));
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_PTR:
  case TYPE_CODE_REF:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_BOOL: {
    // The fetch of 2^size bytes.
    int size = 0;
    // Finds the power of two equal to the length: 4 bytes stops at size 2, which selects ref32. A
    // length such as 3 matches none, and the loop ends at 4, one past the table.
    while (size < 4 && TYPE_LENGTH(t) != 1u << size)
      size++;
    if (size == 4)
      error(_("gen_fetch: strange size"));
    ax_simple(ax, fetch_ops[size]);
    // The fetch zero-extends, which is already right for unsigned types. A signed byte 0xff needs
    // ext 8 to become -1.
    if (!TYPE_UNSIGNED(t))
      ax_ext(ax, static_cast<int>(TYPE_LENGTH(t)) * 8);
    break;
  }
  default:
    error(_("gen_fetch: bad type code"));
  }
}

// Turns whatever VALUE describes into a scalar on top of the stack. A memory lvalue has its
// address there and is fetched; a register lvalue has nothing there yet and is pushed now; an
// rvalue needs no code, so calling this twice is harmless.
void require_rvalue(agent_expr *ax, axs_value *value) {
  // Aggregates are refused before any code is emitted, since one stack entry cannot hold them.
  switch (TYPE_CODE(check_typedef(value->type))) {
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_FUNC:
    error(_("Value not scalar: cannot be an rvalue."));
  default:
    break;
  }
  switch (value->kind) {
  case axs_rvalue:
    break;
  case axs_lvalue_memory:
    gen_fetch(ax, value->type);
    break;
  case axs_lvalue_register:
    ax_reg(ax, value->reg);
    gen_extend(ax, value->type);
    break;
  }
  value->kind = axs_rvalue;
}

// ---- Conversions ----

bool type_wider_than(type *a, type *b) {
  // Length decides first and signedness breaks a tie: an 8-byte signed type is wider than a 4-byte
  // unsigned one, and unsigned int is wider than int.
  return TYPE_LENGTH(a) > TYPE_LENGTH(b) ||
         (TYPE_LENGTH(a) == TYPE_LENGTH(b) && TYPE_UNSIGNED(a) && !TYPE_UNSIGNED(b));
}

type *max_type(type *a, type *b) { return type_wider_than(a, b) ? a : b; }

// Emits code just where the extended stack entry could differ in the new type. Widening to a
// signed type emits nothing: an unsigned char 200 is already 200 as an int. Widening signed char
// -1 to a 4-byte unsigned type needs zero_ext 32 to give 0xffffffff, and narrowing always extends
// from the new width.
void gen_conversion(agent_expr *ax, type *from, type *to) {
  if (TYPE_LENGTH(to) < TYPE_LENGTH(from))
    gen_extend(ax, to);
  else if (TYPE_LENGTH(to) == TYPE_LENGTH(from)) {
    if (TYPE_UNSIGNED(from) != TYPE_UNSIGNED(to))
      gen_extend(ax, to);
  } else if (TYPE_UNSIGNED(to))
    gen_extend(ax, to);
}

// Runs gen_conversion into a throwaway expression and looks at whether it emitted anything, so the
// answer cannot drift from what gen_conversion does. The scratch expression frees itself.
bool is_nontrivial_conversion(agent_expr *ax, type *from, type *to) {
  agent_expr_up scratch(new_agent_expr(ax->arch, ax->scope));
  gen_conversion(scratch.get(), from, to);
  return scratch->code_len > 0;
}

// Applies the conversions an operand undergoes in C: functions and arrays become pointers, and
// scalars are loaded. A function or array needs no code, because the address already on the stack
// is the pointer's value.
void gen_usual_unary(agent_expr *ax, axs_value *value) {
  switch (TYPE_CODE(value->type)) {
  case TYPE_CODE_FUNC:
    value->type = lookup_pointer_type(value->type);
    value->kind = axs_rvalue;
    break;
  case TYPE_CODE_ARRAY:
    // An array's address is its first element's.
    value->type = lookup_pointer_type(check_typedef(TYPE_TARGET_TYPE(value->type)));
    value->kind = axs_rvalue;
    break;
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
    // Structures stay as they are, usually with their address on the stack, so that a caller can
    // still select a member or trace the whole object.
    return;
  case TYPE_CODE_ENUM:
  case TYPE_CODE_BOOL:
    // Fetched at their own width first: a one-byte _Bool read as an int
    // would take three bytes that are not its own.
    require_rvalue(ax, value);
    // The value was extended at its own width by the load, so calling it an int needs no further
    // code.
    value->type = builtin_int(ax);
    return;
  default:
    break;
  }
  require_rvalue(ax, value);
}

// Brings two integers, both already on the stack, to one common type no narrower than int. If
// either operand is not an integer it does nothing, which leaves pointer arithmetic to the caller.
void gen_usual_arithmetic(agent_expr *ax, axs_value *value1, axs_value *value2) {
  if (TYPE_CODE(value1->type) != TYPE_CODE_INT || TYPE_CODE(value2->type) != TYPE_CODE_INT)
    return;
  type *target = max_type(builtin_int(ax), max_type(value1->type, value2->type));
  // The right value is on top of the stack; the left one under it.
  gen_conversion(ax, value2->type, target);
  // The left value can be converted only on top of the stack, so it is swapped up and back. Asking
  // first saves the two swaps when its conversion would emit nothing.
  if (is_nontrivial_conversion(ax, value1->type, target)) {
    ax_simple(ax, aop_swap);
    gen_conversion(ax, value1->type, target);
    ax_simple(ax, aop_swap);
  }
  value1->type = value2->type = check_typedef(target);
}

// Types no wider than int become int, so a signed char becomes int without code. Otherwise those
// no wider than unsigned int become unsigned int, and longer types such as an 8-byte one are left
// alone.
void gen_integral_promotions(agent_expr *ax, axs_value *value) {
  const struct builtin_type *bt = builtin_type(ax->arch);
  if (!type_wider_than(value->type, bt->builtin_int)) {
    gen_conversion(ax, value->type, bt->builtin_int);
    value->type = bt->builtin_int;
  } else if (!type_wider_than(value->type, bt->builtin_unsigned_int)) {
    gen_conversion(ax, value->type, bt->builtin_unsigned_int);
    value->type = bt->builtin_unsigned_int;
  }
}

void gen_cast(agent_expr *ax, axs_value *value, type *t) {
  require_rvalue(ax, value);
  // T must already have its typedefs resolved, as gen_expr does. Integer targets are the ones that
  // may emit a conversion; for pointers, references, enums, void and booleans the entry keeps its
  // bits and just the type changes.
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_PTR:
  case TYPE_CODE_REF:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_VOID:
  case TYPE_CODE_BOOL:
    break;
  case TYPE_CODE_INT:
    gen_conversion(ax, value->type, t);
    break;
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_FUNC:
    error(_("Invalid type cast: intended type must be scalar."));
  default:
    error(_("Casts to requested type are not yet implemented."));
  }
  value->type = t;
}

// ---- Arithmetic ----

// Pointer plus integer, or with OP sub, pointer minus integer.
void gen_ptradd(agent_expr *ax, axs_value *value, axs_value *value1, axs_value *value2,
                enum agent_op op = aop_add) {
  // The operands must be on the stack in the order pointer, integer, with the integer on top,
  // because gen_scale multiplies the top entry. gen_expr_binop_rest swaps them when the source has
  // the integer first.
  kvt_assert(pointer_type(value1->type));
  kvt_assert(TYPE_CODE(value2->type) == TYPE_CODE_INT);
  // For an int pointer p with 4-byte elements, p + 3 becomes p, 3, 4, mul, add: the address p +
  // 12.
  gen_scale(ax, aop_mul, value1->type);
  ax_simple(ax, op);
  // Cuts the sum back to the pointer's width, so on a 32-bit target 0xfffffffc plus 8 wraps to 4.
  gen_extend(ax, value1->type);
  set_value(value, axs_rvalue, value1->type);
}

void gen_ptrdiff(agent_expr *ax, axs_value *value, axs_value *value1, axs_value *value2,
                 type *result_type) {
  kvt_assert(pointer_type(value1->type));
  kvt_assert(pointer_type(value2->type));
  // Just the element sizes are compared, so pointers to int and to unsigned int may be subtracted
  // from each other.
  if (TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(value1->type))) !=
      TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(value2->type))))
    error(_("First argument of `-' is a pointer, but second argument is neither\n"
            "an integer nor a pointer of the same type."));
  ax_simple(ax, aop_sub);
  gen_scale(ax, aop_div_unsigned, value1->type);
  set_value(value, axs_rvalue, result_type);
}

// Both operands are on the stack, the right one on top. The left type alone decides signedness and
// the result type, which is why gen_usual_arithmetic has to have made the two types equal first.
void gen_binop(agent_expr *ax, axs_value *value, axs_value *value1, axs_value *value2,
               enum agent_op op, enum agent_op op_unsigned, int may_carry, const char *name) {
  if (TYPE_CODE(value1->type) != TYPE_CODE_INT || TYPE_CODE(value2->type) != TYPE_CODE_INT)
    error(_("Invalid combination of types in %s."), name);
  ax_simple(ax, TYPE_UNSIGNED(value1->type) ? op_unsigned : op);
  // An operation can leave bits above the type's width: 0xffffffff + 1 as a 4-byte unsigned int
  // gives 0x100000000 on the stack, and zero_ext 32 brings it back to 0. The bitwise operations on
  // extended operands cannot do this.
  if (may_carry)
    gen_extend(ax, value1->type);
  set_value(value, axs_rvalue, value1->type);
}

void gen_logical_not(agent_expr *ax, axs_value *value, type *result_type) {
  // Accepts integers and pointers, so an operand has to pass gen_usual_unary first, which turns
  // enums and booleans into int and arrays into pointers.
  if (TYPE_CODE(value->type) != TYPE_CODE_INT && TYPE_CODE(value->type) != TYPE_CODE_PTR)
    error(_("Invalid type of operand to `!'."));
  ax_simple(ax, aop_log_not);
  value->type = result_type;
}

void gen_complement(agent_expr *ax, axs_value *value) {
  gen_integral_promotions(ax, value);
  if (TYPE_CODE(value->type) != TYPE_CODE_INT)
    error(_("Invalid type of operand to `~'."));
  ax_simple(ax, aop_bit_not);
  // Complementing flips the bits above the type's width too: ~0 as a 4-byte unsigned int must be
  // 0xffffffff, not a full entry of ones.
  gen_extend(ax, value->type);
}

// gen_less and gen_equal: pointers compare as unsigned addresses.
void gen_comparison(agent_expr *ax, axs_value *value, axs_value *value1, axs_value *value2,
                    type *result_type, enum agent_op op, enum agent_op op_unsigned,
                    const char *name) {
  // One pointer operand is enough to take this path, which skips the integer check in gen_binop.
  if (pointer_type(value1->type) || pointer_type(value2->type))
    ax_simple(ax, op_unsigned);
  else
    gen_binop(ax, value, value1, value2, op, op_unsigned, 0, name);
  set_value(value, axs_rvalue, result_type);
}

void gen_less(agent_expr *ax, axs_value *value, axs_value *value1, axs_value *value2,
              type *result_type) {
  gen_comparison(ax, value, value1, value2, result_type, aop_less_signed, aop_less_unsigned,
                 "less than");
}

void gen_equal(agent_expr *ax, axs_value *value, axs_value *value1, axs_value *value2,
               type *result_type) {
  gen_comparison(ax, value, value1, value2, result_type, aop_equal, aop_equal, "equal");
}

// Emits no code. The pointer's value is already on the stack as an rvalue, and from here on that
// same entry is read as the address of an object, to be fetched later if it is needed.
void gen_deref(axs_value *value) {
  if (!pointer_type(value->type))
    internal_error(__FILE__, __LINE__, _("gen_deref: expected a pointer"));
  value->type = check_typedef(TYPE_TARGET_TYPE(value->type));
  if (TYPE_CODE(value->type) == TYPE_CODE_VOID)
    error(_("Attempt to dereference a generic pointer."));
  // A function designator has no contents to fetch, so its address stays an rvalue.
  value->kind = TYPE_CODE(value->type) == TYPE_CODE_FUNC ? axs_rvalue : axs_lvalue_memory;
}

// The counterpart of gen_deref, also without code: a memory lvalue's address is already on the
// stack and is now called a pointer value. It works just on an unconverted operand, since
// gen_usual_unary would have fetched the object and lost its address.
void gen_address_of(axs_value *value) {
  if (TYPE_CODE(value->type) == TYPE_CODE_FUNC) {
    value->type = lookup_pointer_type(value->type);
    return;
  }
  switch (value->kind) {
  case axs_rvalue:
    error(_("Operand of `&' is an rvalue, which has no address."));
  case axs_lvalue_register:
    error(_("Operand of `&' is in a register, and has no address."));
  case axs_lvalue_memory:
    value->kind = axs_rvalue;
    value->type = lookup_pointer_type(value->type);
    break;
  }
}

// ---- Variables ----

void gen_var_ref(agent_expr *ax, axs_value *value, symbol *var) {
  value->type = check_typedef(SYMBOL_TYPE(var));
  value->optimized_out = 0;
  // Each storage class leaves VALUE and the stack in agreement: a memory lvalue pushes the
  // address, an rvalue pushes the value, and a register lvalue pushes nothing. The exception is an
  // optimized-out variable, for which optimized_out is set and nothing is pushed, so callers must
  // test it before using VALUE.
  switch (SYMBOL_CLASS(var)) {
  case LOC_CONST:
    ax_const_l(ax, SYMBOL_VALUE(var));
    value->kind = axs_rvalue;
    break;
  case LOC_LABEL:
  case LOC_STATIC:
    // A label's address is its value; a static variable lives there.
    ax_const_l(ax, static_cast<LONGEST>(SYMBOL_VALUE_ADDRESS(var)));
    value->kind = SYMBOL_CLASS(var) == LOC_LABEL ? axs_rvalue : axs_lvalue_memory;
    break;
  case LOC_CONST_BYTES:
    internal_error(__FILE__, __LINE__,
                   _("gen_var_ref: LOC_CONST_BYTES symbols are not supported"));
  case LOC_ARG:
  case LOC_REF_ARG:
  case LOC_LOCAL:
    if (SYMBOL_CLASS(var) == LOC_LOCAL)
      gen_frame_locals_address(ax);
    else
      gen_frame_args_address(ax);
    // The symbol's value is a signed offset from the frame base. A local at -16 becomes base, 16,
    // sub.
    gen_sym_offset(ax, var);
    // A reference argument's slot holds the object's address.
    if (SYMBOL_CLASS(var) == LOC_REF_ARG)
      gen_fetch(ax, builtin_type(ax->arch)->builtin_data_ptr);
    value->kind = axs_lvalue_memory;
    break;
  case LOC_TYPEDEF:
    error(_("Cannot compute value of typedef `%s'."), SYMBOL_PRINT_NAME(var));
  case LOC_BLOCK:
    ax_const_l(ax, static_cast<LONGEST>(BLOCK_START(SYMBOL_BLOCK_VALUE(var))));
    value->kind = axs_rvalue;
    break;
  case LOC_REGISTER:
    value->kind = axs_lvalue_register;
    // No code yet: whether the register is pushed or just added to the mask depends on what is
    // later done with the value.
    value->reg = static_cast<int>(SYMBOL_VALUE(var));
    break;
  case LOC_REGPARM_ADDR:
    // Here the register holds the object's address, not the object, so pushing it yields a memory
    // lvalue.
    ax_reg(ax, static_cast<int>(SYMBOL_VALUE(var)));
    value->kind = axs_lvalue_memory;
    break;
  case LOC_UNRESOLVED: {
    // The debug information gave no address for this one, so it is looked up by linkage name among
    // the minimal symbols.
    minimal_symbol *msym = lookup_minimal_symbol(SYMBOL_LINKAGE_NAME(var), nullptr, nullptr);
    if (msym == nullptr)
      error(_("Couldn't resolve symbol `%s'."), SYMBOL_PRINT_NAME(var));
    ax_const_l(ax, static_cast<LONGEST>(SYMBOL_VALUE_ADDRESS(msym)));
    value->kind = axs_lvalue_memory;
    break;
  }
  case LOC_COMPUTED:
    if (SYMBOL_COMPUTED_OPS(var) == nullptr ||
        SYMBOL_COMPUTED_OPS(var)->tracepoint_var_ref == nullptr)
      error(_("Cannot find value of botched symbol `%s'."), SYMBOL_PRINT_NAME(var));
    // The symbol's own operations emit the code and fill in the kind, and the register if there is
    // one.
    SYMBOL_COMPUTED_OPS(var)->tracepoint_var_ref(var, ax->arch, ax, value);
    break;
  case LOC_OPTIMIZED_OUT:
    value->kind = axs_rvalue;
    value->optimized_out = 1;
    break;
  default:
    error(_("Cannot find value of botched symbol `%s'."), SYMBOL_PRINT_NAME(var));
  }
}

// A variable that must exist in the program.
void gen_var_ref_present(agent_expr *ax, axs_value *value, symbol *sym) {
  gen_var_ref(ax, value, sym);
  if (value->optimized_out)
    error(_("`%s' has been optimized out, cannot use"), SYMBOL_PRINT_NAME(sym));
}

// ---- Structures ----

void gen_bitfield_ref(agent_expr *ax, axs_value *value, type *t, int start, int end) {
  // Debug information can describe any width; the agent cannot fetch it.
  if (end - start > 128)
    error(_("gen_bitfield_ref: bitfield too wide"));
  // The field's bits [start, end) are widened to whole bytes. With start 5 and end 20 the bounds
  // are 0 and 24: three bytes, read as a 16-bit and an 8-bit fragment.
  int bound_start = start & ~7;
  int bound_end = (end + 7) & ~7;
  int fragment_count = 0;
  int offset = bound_start;
  // From the widest fetch down, each at most once.
  for (int op = 3; op >= 0; op--) {
    int op_size = 8 << op;
    if (offset + op_size > bound_end)
      continue;
    // The fetch consumes the address, so unless this is the last fragment a copy is kept for the
    // next one. The swap below then puts that copy back on top of the fragment just read.
    bool last_frag = offset + op_size == bound_end;
    if (!last_frag)
      ax_simple(ax, aop_dup);
    gen_offset(ax, offset / 8);
    if (trace_kludge)
      ax_trace_quick(ax, op_size / 8);
    ax_simple(ax, fetch_ops[op]);
    // Moves the fragment to its place in the result, a negative distance meaning right. In the
    // example, little-endian, the 16-bit piece at offset 0 shifts right by 5 and the byte at
    // offset 16 left by 11. Big-endian they shift left by 4 and right by 4, as 20 - 16 and 20 - 24
    // give.
    if (kvtarch_byte_order(ax->arch) == OXL_ENDIAN_BIG)
      gen_left_shift(ax, end - (offset + op_size));
    else
      gen_left_shift(ax, offset - start);
    if (!last_frag)
      ax_simple(ax, aop_swap);
    offset += op_size;
    fragment_count++;
  }
  // N fragments are on the stack, and N - 1 ors join them into one value.
  for (; fragment_count > 1; fragment_count--)
    ax_simple(ax, aop_bit_or);
  // The fragments may carry neighbouring bits above the field; extending from its width, 15 bits
  // in the example, drops them and sets the sign. The result is an rvalue, so a bitfield's address
  // cannot be taken.
  if (TYPE_UNSIGNED(t))
    ax_zero_ext(ax, end - start);
  else
    ax_ext(ax, end - start);
  set_value(value, axs_rvalue, t);
}

// A static member does not depend on any object, so the code pushes its own address. If the
// address is not in the type, it is found through the symbol with the physical name.
void gen_static_field(agent_expr *ax, axs_value *value, type *t, int fieldno) {
  if (TYPE_FIELD_LOC_KIND(t, fieldno) == FIELD_LOC_KIND_PHYSADDR) {
    ax_const_l(ax, static_cast<LONGEST>(TYPE_FIELD_STATIC_PHYSADDR(t, fieldno)));
    set_value(value, axs_lvalue_memory, check_typedef(TYPE_FIELD_TYPE(t, fieldno)));
    value->optimized_out = 0;
    return;
  }
  const char *physname = TYPE_FIELD_STATIC_PHYSNAME(t, fieldno);
  symbol *sym = physname != nullptr ? lookup_symbol(physname, nullptr, VAR_DOMAIN, nullptr)
                                    : nullptr;
  if (sym != nullptr)
    gen_var_ref(ax, value, sym);
  else {
    set_value(value, axs_rvalue, check_typedef(TYPE_FIELD_TYPE(t, fieldno)));
    // No symbol means no storage to refer to. Nothing is pushed, so the caller has to check
    // optimized_out; gen_static_field_present turns it into an error and gen_trace_static_fields
    // skips the member.
    value->optimized_out = 1;
  }
}

// A static field that must exist in the program.
void gen_static_field_present(agent_expr *ax, axs_value *value, type *t, int fieldno,
                              const char *name) {
  gen_static_field(ax, value, t, fieldno);
  if (value->optimized_out)
    error(_("static field `%s' has been optimized out, cannot use"), name);
}

// The last of T's own fields (not its base classes') named NAME, or -1.
int find_own_field(type *t, const char *name) {
  for (int i = TYPE_NFIELDS(t) - 1; i >= TYPE_N_BASECLASSES(t); i--) {
    const char *field_name = TYPE_FIELD_NAME(t, i);
    if (field_name != nullptr && strcmp(field_name, name) == 0)
      return i;
  }
  return -1;
}

// On entry the address of the complete object is on the stack. OFFSET is the byte distance from it
// to the subobject of type T and is added in one step when the field is found, so a failed search
// through a base class leaves no code behind.
bool gen_struct_ref_recursive(agent_expr *ax, axs_value *value, const char *field, int offset,
                              type *t, int depth) {
  if (depth > max_base_class_depth)
    return false;
  t = check_typedef(t);
  int i = find_own_field(t, field);
  if (i >= 0) {
    if (field_is_static(&TYPE_FIELD(t, i))) {
      gen_static_field_present(ax, value, t, i, field);
    } else if (TYPE_FIELD_PACKED(t, i)) {
      // The bitfield code wants bit positions from the complete object: in a base at byte 8, a
      // field at bit 35 of 5 bits runs from 99 to 104.
      int start = offset * 8 + static_cast<int>(TYPE_FIELD_BITPOS(t, i));
      gen_bitfield_ref(ax, value, check_typedef(TYPE_FIELD_TYPE(t, i)), start,
                       start + static_cast<int>(TYPE_FIELD_BITSIZE(t, i)));
    } else {
      gen_offset(ax, offset + TYPE_FIELD_BITPOS(t, i) / 8);
      set_value(value, axs_lvalue_memory, check_typedef(TYPE_FIELD_TYPE(t, i)));
    }
    return true;
  }
  // The base classes come after T's own fields, so a member of a derived class hides one of the
  // same name in a base. Bases are searched depth first, in declaration order, and the first match
  // is taken.
  for (int b = 0; b < TYPE_N_BASECLASSES(t); b++)
    if (gen_struct_ref_recursive(ax, value, field,
                                 offset + static_cast<int>(TYPE_BASECLASS_BITPOS(t, b) / 8),
                                 TYPE_FIELD_TYPE(t, b), depth + 1))
      return true;
  return false;
}

void gen_struct_ref(agent_expr *ax, axs_value *value, const char *field,
                    const char *operator_name, const char *operand_name) {
  // Follows every level of pointer, so "." and "->" accept the same operands and a pointer to a
  // pointer to a structure works as well. Each round loads the pointer and makes its value the
  // address of what it points to.
  while (pointer_type(value->type)) {
    require_rvalue(ax, value);
    gen_deref(value);
  }
  type *t = check_typedef(value->type);
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error(_("The left operand of `%s' is not a %s."), operator_name, operand_name);
  // Members are found by adding to an address, so a structure in a register is refused here.
  if (value->kind != axs_lvalue_memory)
    error(_("Structure does not live in memory."));
  if (!gen_struct_ref_recursive(ax, value, field, 0, t, 0))
    error(_("Couldn't find member named `%s' in struct/union/class `%s'"), field,
          TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : "");
}

bool gen_maybe_namespace_elt(agent_expr *ax, axs_value *value, type *curtype,
                             const char *name) {
  const char *namespace_name = TYPE_TAG_NAME(curtype);
  // The lookup starts from the block at the scope address, the same pc the frame code is built
  // for. A return of false means nothing was emitted, and the caller words the error.
  symbol *sym = cp_lookup_symbol_namespace(namespace_name != nullptr ? namespace_name : "", name,
                                           block_for_pc(ax->scope), VAR_DOMAIN);
  if (sym == nullptr)
    return false;
  gen_var_ref_present(ax, value, sym);
  return true;
}

// Compiles a qualified name such as A::b, where no object is given. That limits it to static
// members, and to symbols found in A taken as a namespace.
void gen_aggregate_elt_ref(agent_expr *ax, axs_value *value, type *t, const char *name) {
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: {
    int i = find_own_field(t, name);
    if (i >= 0) {
      if (field_is_static(&TYPE_FIELD(t, i))) {
        gen_static_field_present(ax, value, t, i, name);
        return;
      }
      // Both cases are errors, because an ordinary member has no address without an object; the
      // bitfield merely gets its own message.
      if (TYPE_FIELD_PACKED(t, i))
        error(_("pointers to bitfield members not allowed"));
      error(_("Cannot reference non-static field \"%s\""), name);
    }
    if (!gen_maybe_namespace_elt(ax, value, t, name))
      error(_("There is no field named %s"), name);
    return;
  }
  case TYPE_CODE_NAMESPACE:
    if (!gen_maybe_namespace_elt(ax, value, t, name))
      error(_("No symbol \"%s\" in namespace \"%s\"."), name,
            TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : "");
    return;
  default:
    internal_error(__FILE__, __LINE__, _("non-aggregate type in gen_aggregate_elt_ref"));
  }
}

// ---- Disposing of a value ----

void gen_traced_pop(agent_expr *ax, axs_value *value);

// Records an lvalue's object: the memory is traced (which consumes the
// address), the register is added to the mask.  An rvalue records nothing.
void gen_trace_lvalue(agent_expr *ax, axs_value *value) {
  switch (value->kind) {
  case axs_lvalue_memory:
    // The trace operation takes the address, already on the stack, and the length pushed here.
    ax_const_l(ax, static_cast<LONGEST>(TYPE_LENGTH(value->type)));
    ax_simple(ax, aop_trace);
    break;
  case axs_lvalue_register:
    ax_reg_mask(ax, value->reg);
    break;
  case axs_rvalue:
    break;
  }
}

// Static members lie outside the object's own bytes, so tracing the object does not collect them.
// Each one found pushes its address and has it consumed by the trace, leaving the stack as it was.
void gen_trace_static_fields(agent_expr *ax, type *t, int depth) {
  if (depth > max_base_class_depth)
    return;
  t = check_typedef(t);
  int nbases = TYPE_N_BASECLASSES(t);
  for (int i = TYPE_NFIELDS(t) - 1; i >= nbases; i--) {
    if (!field_is_static(&TYPE_FIELD(t, i)))
      continue;
    axs_value value{};
    gen_static_field(ax, &value, t, i);
    if (!value.optimized_out)
      gen_trace_lvalue(ax, &value);
  }
  for (int i = 0; i < nbases; i++)
    gen_trace_static_fields(ax, TYPE_FIELD_TYPE(t, i), depth + 1);
}

// Ends the use of a value that nobody reads any more. In evaluation mode the entry is just
// dropped. In trace mode this is where an object named by the expression, but not fetched, gets
// recorded.
void gen_traced_pop(agent_expr *ax, axs_value *value) {
  if (!trace_kludge) {
    ax_simple(ax, aop_pop);
    return;
  }
  if (value->kind == axs_rvalue)
    ax_simple(ax, aop_pop);
  else
    gen_trace_lvalue(ax, value);
  // A structure is recorded with its static members, and with those of its base classes.
  type *t = check_typedef(value->type);
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION)
    gen_trace_static_fields(ax, t, 0);
}

// ---- Expressions ----

// The integer a literal of type T holds, as the value of that type gives it.
LONGEST fit_to_type(LONGEST k, type *t) {
  t = check_typedef(t);
  ULONGEST len = TYPE_LENGTH(t);
  // At full width there is nothing to cut, and the shift by the number of bits below would be
  // undefined.
  if (len == 0 || len >= sizeof(LONGEST))
    return k;
  int bits = static_cast<int>(len) * 8;
  ULONGEST mask = (static_cast<ULONGEST>(1) << bits) - 1;
  ULONGEST u = static_cast<ULONGEST>(k) & mask;
  // The literal 255 in a one-byte signed type has its top bit set and becomes -1; in an unsigned
  // type or a pointer it stays 255.
  if (!TYPE_UNSIGNED(t) && TYPE_CODE(t) != TYPE_CODE_PTR && (u >> (bits - 1)) != 0)
    u |= ~mask;
  return static_cast<LONGEST>(u);
}

// Literals, constant symbols and their negations; advances *POS past a
// constant, leaves it otherwise.
bool const_expr(expression *exp, int *pos, LONGEST *k, type **t) {
  // A chain of negations is a level of the host's stack each.
  if (host_stack_nearly_exhausted())
    error(_("Expression nested too deeply."));
  int pc = *pos;
  switch (exp->elts[pc].opcode) {
  // An OP_LONG record takes four elements: the opcode, the type, the value and the opcode again.
  case OP_LONG:
    *t = exp->elts[pc + 1].type;
    *k = fit_to_type(exp->elts[pc + 2].longconst, *t);
    *pos += 4;
    return true;
  case OP_VAR_VALUE: {
    symbol *s = exp->elts[pc + 2].symbol;
    switch (SYMBOL_CLASS(s)) {
    case LOC_CONST:
      *t = SYMBOL_TYPE(s);
      *k = fit_to_type(SYMBOL_VALUE(s), *t);
      *pos += 4;
      return true;
    case LOC_LABEL:
      *t = lookup_pointer_type(SYMBOL_TYPE(s));
      *k = static_cast<LONGEST>(SYMBOL_VALUE_ADDRESS(s));
      *pos += 4;
      return true;
    default:
      return false;
    }
  }
  case UNOP_NEG:
    (*pos)++;
    // Folds the negation into the constant, so -5 compiles to one const8. The subtraction is
    // unsigned to avoid overflow and then fitted to the type: -5 of a 4-byte unsigned type is
    // 4294967291.
    if (const_expr(exp, pos, k, t)) {
      *k = fit_to_type(static_cast<LONGEST>(0 - static_cast<ULONGEST>(*k)), *t);
      return true;
    }
    *pos = pc;
    // *POS has been put back on the negation, so gen_expr can compile it as an ordinary operation.
    return false;
  default:
    return false;
  }
}

// The name carried by OP_REGISTER, STRUCTOP_STRUCT and the like: a length
// slot, then the string; *POS moves past the record.
const char *string_operand(expression *exp, int *pos, int length_slot, int fixed) {
  int pc = *pos;
  // FIXED counts the record's elements apart from the string. The string's length excludes its
  // terminating null, hence len + 1 when its elements are counted.
  LONGEST len = exp->elts[pc + length_slot].longconst;
  *pos += fixed + static_cast<int>(BYTES_TO_EXP_ELEM(len + 1));
  // The name points into the expression and is good for as long as the expression lives.
  return &exp->elts[pc + length_slot + 1].string;
}

// The name of the variable an assignment at *POS sets; *POS moves past its
// element.
const char *assigned_name(expression *exp, int *pos) {
  if (exp->elts[*pos].opcode != OP_INTERNALVAR)
    error(_("May only assign to trace state variables"));
  const char *name = internalvar_name(exp->elts[*pos + 1].internalvar);
  *pos += 3;
  return name;
}

trace_state_variable *tsv_for_assignment(const char *name) {
  trace_state_variable *tsv = find_trace_state_variable(name);
  if (tsv == nullptr)
    error(_("$%s is not a trace state variable, may not assign to it"), name);
  return tsv;
}

// OP (getv or setv) on the variable; in trace mode its value is recorded.
void gen_tsv(agent_expr *ax, enum agent_op op, trace_state_variable *tsv) {
  // Both operations leave the variable's value on the stack as the result. The tracev that may
  // follow just records the variable.
  ax_tsv(ax, op, tsv->number);
  if (trace_kludge)
    ax_tsv(ax, aop_tracev, tsv->number);
}

// Compiles the operand at *POS with the unary conversions.
void gen_converted(expression *exp, int *pos, agent_expr *ax, axs_value *value) {
  gen_expr(exp, pos, ax, value);
  gen_usual_unary(ax, value);
}

// The operations that are one gen_binop: the opcodes for signed and
// unsigned left operands, whether the result is extended to the left
// type (carries out of its width), and the name in errors.
struct arithmetic_op {
  enum exp_opcode op;
  enum agent_op op_signed, op_unsigned;
  int may_carry;
  const char *name;
};
const arithmetic_op arithmetic_ops[] = {
    {BINOP_ADD, aop_add, aop_add, 1, "addition"},
    {BINOP_SUB, aop_sub, aop_sub, 1, "subtraction"},
    {BINOP_MUL, aop_mul, aop_mul, 1, "multiplication"},
    {BINOP_DIV, aop_div_signed, aop_div_unsigned, 1, "division"},
    {BINOP_REM, aop_rem_signed, aop_rem_unsigned, 1, "remainder"},
    {BINOP_LSH, aop_lsh, aop_lsh, 1, "left shift"},
    {BINOP_RSH, aop_rsh_signed, aop_rsh_unsigned, 1, "right shift"},
    {BINOP_BITWISE_AND, aop_bit_and, aop_bit_and, 0, "bitwise and"},
    {BINOP_BITWISE_IOR, aop_bit_or, aop_bit_or, 0, "bitwise or"},
    {BINOP_BITWISE_XOR, aop_bit_xor, aop_bit_xor, 0, "bitwise exclusive-or"},
};

// Returns null for an operation that is not in the table; binop_rest_takes and the compound
// assignment use that as their test.
const arithmetic_op *find_arithmetic_op(enum exp_opcode op) {
  for (const arithmetic_op &a : arithmetic_ops)
    if (a.op == op)
      return &a;
  return nullptr;
}

// The comparisons: each is gen_less or gen_equal, the operands swapped
// first or the result negated after.
struct comparison_op {
  enum exp_opcode op;
  bool less, swap, negate;
};
// With just "less" and "equal" in the bytecode the rest are derived: a > b is b < a, a <= b is !(b
// < a), and a >= b is !(a < b).
const comparison_op comparison_ops[] = {
    {BINOP_EQUAL, false, false, false}, {BINOP_NOTEQUAL, false, false, true},
    {BINOP_LESS, true, false, false},   {BINOP_GTR, true, true, false},
    {BINOP_LEQ, true, true, true},      {BINOP_GEQ, true, false, true},
};

const comparison_op *find_comparison_op(enum exp_opcode op) {
  for (const comparison_op &c : comparison_ops)
    if (c.op == op)
      return &c;
  return nullptr;
}

// The operations gen_expr_binop_rest compiles: those of the two tables and
// subscripting.
bool binop_rest_takes(enum exp_opcode op) {
  // This has to agree with the cases in gen_expr_binop_rest: an operation accepted here but not
  // handled there ends in its internal error.
  return op == BINOP_SUBSCRIPT || find_arithmetic_op(op) != nullptr ||
         find_comparison_op(op) != nullptr;
}

void gen_subscript(agent_expr *ax, axs_value *value, axs_value *value1, axs_value *value2) {
  if (binop_types_user_defined_p(BINOP_SUBSCRIPT, value1->type, value2->type))
    error(_("cannot subscript requested type: cannot call user defined functions"));
  type *t = check_typedef(value1->type);
  if (TYPE_CODE(t) != TYPE_CODE_ARRAY && TYPE_CODE(t) != TYPE_CODE_PTR) {
    if (TYPE_NAME(value1->type) != nullptr)
      error(_("cannot subscript something of type `%s'"), TYPE_NAME(value1->type));
    error(_("cannot subscript requested type"));
  }
  if (!is_integral_type(value2->type))
    error(_("Argument to arithmetic operation not a number or boolean."));
  // a[i] is *(a + i). An array operand already became a pointer in gen_usual_unary, and the result
  // is a memory lvalue, so its address can still be taken.
  gen_ptradd(ax, value, value1, value2);
  gen_deref(value);
}

void gen_expr_binop_rest(expression *exp, enum exp_opcode op, int *pos, agent_expr *ax,
                         axs_value *value, axs_value *value1, axs_value *value2) {
  // VALUE1 is already compiled and lies on the stack; compiling the right operand puts it on top,
  // the order the emitters below expect.
  gen_expr(exp, pos, ax, value2);
  gen_usual_unary(ax, value2);
  gen_usual_arithmetic(ax, value1, value2);
  // The types are examined after the conversions, when enums and booleans are ints and arrays are
  // pointers.
  bool int1 = TYPE_CODE(value1->type) == TYPE_CODE_INT;
  bool int2 = TYPE_CODE(value2->type) == TYPE_CODE_INT;
  bool ptr1 = pointer_type(value1->type), ptr2 = pointer_type(value2->type);
  if (op == BINOP_ADD && int1 && ptr2) {
    // In 3 + p the pointer is on top; the swap gives gen_ptradd the integer on top, and the values
    // are passed in exchanged order to match.
    ax_simple(ax, aop_swap);
    gen_ptradd(ax, value, value2, value1);
    return;
  }
  if (op == BINOP_ADD && ptr1 && int2) {
    gen_ptradd(ax, value, value1, value2);
    return;
  }
  if (op == BINOP_SUB && ptr1 && int2) {
    gen_ptradd(ax, value, value1, value2, aop_sub);
    return;
  }
  if (op == BINOP_SUB && ptr1 && ptr2) {
    gen_ptrdiff(ax, value, value1, value2, builtin_type(ax->arch)->builtin_long);
    return;
  }
  if (op == BINOP_SUBSCRIPT) {
    gen_subscript(ax, value, value1, value2);
    return;
  }
  // The pointer forms of + and - have been taken out above, so the table sees the integer forms,
  // and gen_binop refuses any other mix.
  if (const arithmetic_op *a = find_arithmetic_op(op)) {
    gen_binop(ax, value, value1, value2, a->op_signed, a->op_unsigned, a->may_carry, a->name);
    return;
  }
  if (const comparison_op *c = find_comparison_op(op)) {
    type *int_type = builtin_int(ax);
    // Just the stack entries are exchanged. Integer operands have a common type by now, so VALUE1
    // still gives the right signedness.
    if (c->swap)
      ax_simple(ax, aop_swap);
    if (c->less)
      gen_less(ax, value, value1, value2, int_type);
    else
      gen_equal(ax, value, value1, value2, int_type);
    if (c->negate)
      gen_logical_not(ax, value, int_type);
    return;
  }
  internal_error(__FILE__, __LINE__, _("gen_expr: op case sets don't match"));
}

// Compiles the subexpression at *POS, advances *POS past it, and describes the result in VALUE.
// The elements are in prefix order, so each case steps over its own record and then compiles its
// operands from left to right. A scalar result may still be an lvalue: its address, or for a
// register nothing, is on the stack until require_rvalue loads it.
void gen_expr(expression *exp, int *pos, agent_expr *ax, axs_value *value) {
  QUIT;
  // Each operand is a level of the host's stack, as in evaluation.
  if (host_stack_nearly_exhausted())
    error(_("Expression nested too deeply."));
  LONGEST k;
  type *ktype;
  // Constants are tried first, so a whole chain of negations on a literal becomes one constant.
  if (const_expr(exp, pos, &k, &ktype)) {
    gen_int_literal(ax, value, k, ktype);
    return;
  }
  type *int_type = builtin_int(ax);
  axs_value value1{}, value2{}, value3{};
  int pc = *pos;
  enum exp_opcode op = exp->elts[pc].opcode;
  value->optimized_out = 0;
  if (binop_rest_takes(op)) {
    (*pos)++;
    // The left operand is loaded before the right one is compiled; a register left as an lvalue
    // would otherwise be pushed on top of the right operand.
    gen_converted(exp, pos, ax, &value1);
    gen_expr_binop_rest(exp, op, pos, ax, value, &value1, &value2);
    return;
  }
  switch (op) {
  case BINOP_LOGICAL_AND:
  case BINOP_LOGICAL_OR: {
    (*pos)++;
    // Each operand's test either leaves for the result it decides (0 for
    // "&&", 1 for "||") or goes on; after both, the other result.
    bool is_and = op == BINOP_LOGICAL_AND;
    // The jumps whose target is not known yet, one for each operand. They are patched once the
    // code for the decided result has a position.
    int decided[2];
    axs_value *operands[2] = {&value1, &value2};
    for (int i = 0; i < 2; i++) {
      gen_converted(exp, pos, ax, operands[i]);
      // The jump is taken when the operand is nonzero. That settles "||" at once, while for "&&"
      // it skips over the goto that leaves with 0.
      int test = ax_goto(ax, aop_if_goto);
      if (is_and) {
        decided[i] = ax_goto(ax, aop_goto);
        ax_label(ax, test, ax->code_len);
      } else {
        decided[i] = test;
      }
    }
    // Reached when neither operand decided. For a && b the layout is: a, if_goto L1, goto F, L1:
    // b, if_goto L2, goto F, L2: 1, goto E, F: 0, E. Both ways into E carry one entry, as ax_reqs
    // requires.
    ax_const_l(ax, is_and ? 1 : 0);
    int end = ax_goto(ax, aop_goto);
    for (int label : decided)
      ax_label(ax, label, ax->code_len);
    ax_const_l(ax, is_and ? 0 : 1);
    ax_label(ax, end, ax->code_len);
    set_value(value, axs_rvalue, int_type);
    break;
  }

  case TERNOP_COND: {
    (*pos)++;
    gen_converted(exp, pos, ax, &value1);
    // The condition is negated so that the true branch falls through.
    gen_logical_not(ax, &value1, int_type);
    // Taken when the condition is false, to the third operand. Both operands are converted, so
    // that scalars leave one loaded entry whichever branch runs.
    int if1 = ax_goto(ax, aop_if_goto);
    gen_converted(exp, pos, ax, &value2);
    int end = ax_goto(ax, aop_goto);
    ax_label(ax, if1, ax->code_len);
    gen_converted(exp, pos, ax, &value3);
    ax_label(ax, end, ax->code_len);
    set_value(value, value2.kind, value2.type);
    break;
  }

  case BINOP_REPEAT: {
    (*pos)++;
    // Compiled without the usual conversions, which would load the object or turn an array into a
    // pointer. The repeat needs the object's address and its own type.
    gen_expr(exp, pos, ax, &value1);
    if (value1.kind != axs_lvalue_memory)
      error(_("Left operand of `@' must be an object in memory."));
    LONGEST length;
    type *length_type;
    // The length goes into the result's type, so it has to be known at compile time, not on the
    // target.
    if (!const_expr(exp, pos, &length, &length_type))
      error(_("Right operand of `@' must be a constant, in agent expressions."));
    if (TYPE_CODE(check_typedef(length_type)) != TYPE_CODE_INT)
      error(_("Right operand of `@' must be an integer."));
    if (length <= 0)
      error(_("Right operand of `@' must be positive."));
    // The array type's bounds are ints.
    if (length > INT_MAX)
      error(_("Right operand of `@' is too large."));
    set_value(value, axs_lvalue_memory,
              lookup_array_range_type(value1.type, 0, static_cast<int>(length - 1)));
    break;
  }

  case BINOP_COMMA:
    (*pos)++;
    gen_expr(exp, pos, ax, &value1);
    // The left operand's value is discarded, but in trace mode its object is recorded first, so
    // "a, b" collects both.
    gen_traced_pop(ax, &value1);
    gen_expr(exp, pos, ax, value);
    break;

  case BINOP_ASSIGN: {
    (*pos)++;
    const char *name = assigned_name(exp, pos);
    gen_expr(exp, pos, ax, value);
    // The variable takes the value, not an address the right side left
    // (and a register leaves nothing at all on the stack).
    require_rvalue(ax, value);
    gen_tsv(ax, aop_setv, tsv_for_assignment(name));
    break;
  }

  case BINOP_ASSIGN_MODIFY: {
    enum exp_opcode op2 = exp->elts[pc + 1].opcode;
    *pos += 3;
    trace_state_variable *tsv = tsv_for_assignment(assigned_name(exp, pos));
    gen_tsv(ax, aop_getv, tsv);
    // The variable's old value, pushed by getv, serves as the left operand. With $v += 2 the code
    // is getv, const8 2, add, ext 64, setv.
    set_value(&value1, axs_rvalue, builtin_type(ax->arch)->builtin_long_long);
    // The modifying operations are the plain arithmetic ones; the parser
    // makes no other.
    if (find_arithmetic_op(op2) == nullptr)
      error(_("Unsupported operator %s (%d) in expression."), op_name(exp, op2), op2);
    gen_expr_binop_rest(exp, op2, pos, ax, value, &value1, &value2);
    gen_tsv(ax, aop_setv, tsv);
    break;
  }

  case OP_VAR_VALUE:
    gen_var_ref_present(ax, value, exp->elts[pc + 2].symbol);
    *pos += 4;
    break;

  case OP_REGISTER: {
    const char *name = string_operand(exp, pos, 1, 4);
    int reg = user_reg_map_name_to_regnum(ax->arch, name, static_cast<int>(strlen(name)));
    // Typed text reaches this: an ordinary error.
    if (reg == -1)
      error(_("Register $%s not available"), name);
    if (reg >= kvtarch_num_regs(ax->arch))
      error(_("'%s' is a pseudo-register; KVT cannot yet trace pseudoregister contents."), name);
    // Nothing is pushed here. Traced by itself, a register goes into the mask through
    // gen_traced_pop; used as an operand, it is pushed by require_rvalue.
    set_value(value, axs_lvalue_register, register_type(ax->arch, reg));
    value->reg = reg;
    break;
  }

  case OP_INTERNALVAR: {
    const char *name = internalvar_name(exp->elts[pc + 1].internalvar);
    *pos += 3;
    trace_state_variable *tsv = find_trace_state_variable(name);
    // The agent has no access to the debugger's own variables, so a name counts just when a trace
    // state variable carries it.
    if (tsv == nullptr)
      error(_("$%s is not a trace state variable; KVT agent expressions cannot use convenience "
              "variables."),
            name);
    gen_tsv(ax, aop_getv, tsv);
    set_value(value, axs_rvalue, builtin_type(ax->arch)->builtin_long_long);
    break;
  }

  case UNOP_CAST:
  case UNOP_MEMVAL: {
    type *t = check_typedef(exp->elts[pc + 1].type);
    *pos += 3;
    gen_expr(exp, pos, ax, value);
    if (op == UNOP_CAST) {
      gen_cast(ax, value, t);
      break;
    }
    // The operand's value is the address, as when the expression is
    // evaluated: {int} p reads the int p points at.
    require_rvalue(ax, value);
    set_value(value, axs_lvalue_memory, t);
    break;
  }

  case UNOP_NEG:
    (*pos)++;
    // Reached when the operand is not a constant, and compiled as 0 - x. The zero goes first to be
    // the left operand, and the usual arithmetic gives it the type of a wider operand.
    gen_int_literal(ax, &value1, 0, int_type);
    gen_usual_unary(ax, &value1);
    gen_converted(exp, pos, ax, &value2);
    gen_usual_arithmetic(ax, &value1, &value2);
    gen_binop(ax, value, &value1, &value2, aop_sub, aop_sub, 1, "negation");
    break;

  case UNOP_LOGICAL_NOT:
  case UNOP_COMPLEMENT:
  case UNOP_IND:
  case UNOP_PLUS:
    (*pos)++;
    // The shared conversion loads the operand, which is all that unary plus needs. For "*" it puts
    // the pointer's value on the stack, where gen_deref takes it as an address.
    gen_converted(exp, pos, ax, value);
    if (op == UNOP_LOGICAL_NOT) {
      gen_logical_not(ax, value, int_type);
    } else if (op == UNOP_COMPLEMENT) {
      gen_complement(ax, value);
    } else if (op == UNOP_IND) {
      if (!pointer_type(value->type))
        error(_("Argument of unary `*' is not a pointer."));
      gen_deref(value);
    }
    break;

  case UNOP_ADDR:
    (*pos)++;
    // The operand stays unconverted, so that gen_address_of still finds an lvalue.
    gen_expr(exp, pos, ax, value);
    gen_address_of(value);
    break;

  case UNOP_SIZEOF: {
    (*pos)++;
    // Only the operand's type counts: its code goes again.
    int start = ax->code_len;
    gen_expr(exp, pos, ax, &value1);
    ax->code_len = start;
    gen_int_literal(ax, value, static_cast<LONGEST>(sizeof_type_length(value1.type)), int_type);
    break;
  }

  case STRUCTOP_STRUCT:
  case STRUCTOP_PTR: {
    const char *name = string_operand(exp, pos, 1, 4);
    gen_expr(exp, pos, ax, value);
    if (op == STRUCTOP_STRUCT)
      gen_struct_ref(ax, value, name, ".", "structure or union");
    else
      gen_struct_ref(ax, value, name, "->", "pointer to a structure or union");
    break;
  }

  case OP_THIS: {
    *pos += 2;
    const char *this_name =
        current_language->la_name_of_this != nullptr ? current_language->la_name_of_this : "this";
    // Outside any function there is no object pointer to find.
    const block *b = block_for_pc(ax->scope);
    // The object pointer is looked up in the function's outermost block, so it is found from a
    // scope in a nested block too.
    symbol *func = b != nullptr ? block_linkage_function(b) : nullptr;
    symbol *sym = func != nullptr
                      ? lookup_block_symbol(SYMBOL_BLOCK_VALUE(func), this_name, VAR_DOMAIN)
                      : nullptr;
    if (sym == nullptr)
      error(_("no `%s' found"), this_name);
    gen_var_ref_present(ax, value, sym);
    break;
  }

  case OP_SCOPE: {
    type *t = exp->elts[pc + 1].type;
    const char *name = string_operand(exp, pos, 2, 5);
    gen_aggregate_elt_ref(ax, value, t, name);
    break;
  }

  case OP_TYPE:
    error(_("Attempt to use a type name as an expression."));

  default:
    error(_("Unsupported operator %s (%d) in expression."), op_name(exp, op), op);
  }
}

// The result belongs to the caller. Until release the smart pointer holds it, so an error thrown
// while compiling frees the partial code.
agent_expr *gen_for_expr(CORE_ADDR scope, expression *expr, int trace) {
  agent_expr_up ax(new_agent_expr(expr->kvtarch, scope));
  trace_kludge = trace;
  int pos = 0;
  axs_value value{};
  gen_expr(expr, &pos, ax.get(), &value);
  // Trace mode records the final object and leaves the value off the stack; evaluation mode loads
  // it, so the agent ends with the result on top.
  if (trace)
    gen_traced_pop(ax.get(), &value);
  else
    require_rvalue(ax.get(), &value);
  // Besides stopping the agent, this gives jumps to the end of the expression an instruction to
  // land on; ax_reqs faults a target at the code's length.
  ax_simple(ax.get(), aop_end);
  return ax.release();
}

void agent_command_1(char *exp, int eval) {
  // The frame's errors come before the argument's.
  frame_record *fi = get_current_frame();
  if (overlay_debugging)
    error(_("KVT can't do agent expression translation with overlays."));
  if (exp == nullptr)
    error_no_arg(_("expression to translate"));
  expression *expr = parse_expression(exp);
  cleanup *old_chain = make_cleanup_free_expression(expr);
  CORE_ADDR pc = get_frame_pc(fi);
  // The code is compiled for the selected mode at the current frame's pc, so the same expression
  // can give other code, or name another variable, elsewhere.
  agent_expr *agent = eval ? gen_eval_for_expr(pc, expr) : gen_trace_for_expr(pc, expr);
  make_cleanup_free_agent_expr(agent);
  // Runs before the listing because it also fills the register mask that ax_print shows. Its fault
  // field is not turned into an error here, so the listing appears either way.
  ax_reqs(agent);
  ax_print(kvt_stdout, agent);
  do_cleanups(old_chain);
  dont_repeat();
}

void agent_command(char *exp, int) { agent_command_1(exp, 0); }

void agent_eval_command(char *exp, int) { agent_command_1(exp, 1); }

} // namespace

agent_expr *gen_eval_for_expr(CORE_ADDR scope, expression *expr) {
  return gen_for_expr(scope, expr, 0);
}

agent_expr *gen_trace_for_expr(CORE_ADDR scope, expression *expr) {
  return gen_for_expr(scope, expr, 1);
}

// Compiles a trace of one variable without a parsed expression. The caller must allow for a null
// result, which means the variable was optimized out and there is nothing to collect.
agent_expr *gen_trace_for_var(CORE_ADDR scope, kvtarch *arch, symbol *var) {
  agent_expr_up ax(new_agent_expr(arch, scope));
  trace_kludge = 1;
  axs_value value{};
  gen_var_ref(ax.get(), &value, var);
  if (value.optimized_out)
    return nullptr;
  gen_traced_pop(ax.get(), &value);
  ax_simple(ax.get(), aop_end);
  return ax.release();
}

void _initialize_ax_kvt(void) {
  add_cmd("agent", class_maintenance, agent_command,
          _("Translate an expression into remote agent bytecode for tracing."), &maintenancelist);
  add_cmd("agent-eval", class_maintenance, agent_eval_command,
          _("Translate an expression into remote agent bytecode for evaluation."),
          &maintenancelist);
}
