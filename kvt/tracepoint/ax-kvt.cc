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
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

int trace_kludge;

// Every operation after OP_TYPE is refused; the numbering is the
// expression module's.
static_assert(OP_TYPE == 89, "the refused operations start after OP_TYPE, number 89");

namespace {

// Crafted debug information can make a class its own base.
constexpr int max_base_class_depth = 64;

void gen_expr(expression *exp, int *pos, agent_expr *ax, axs_value *value);

type *builtin_int(agent_expr *ax) { return builtin_type(ax->arch)->builtin_int; }

// ---- Small emitters ----

void gen_int_literal(agent_expr *ax, axs_value *value, LONGEST k, type *t) {
  ax_const_l(ax, k);
  value->kind = axs_rvalue;
  value->type = check_typedef(t);
}

void gen_offset(agent_expr *ax, LONGEST offset) {
  if (offset > 0) {
    ax_const_l(ax, offset);
    ax_simple(ax, aop_add);
  } else if (offset < 0) {
    ax_const_l(ax, -offset);
    ax_simple(ax, aop_sub);
  }
}

void gen_sym_offset(agent_expr *ax, symbol *var) { gen_offset(ax, SYMBOL_VALUE(var)); }

void gen_left_shift(agent_expr *ax, int distance) {
  if (distance > 0) {
    ax_const_l(ax, distance);
    ax_simple(ax, aop_lsh);
  } else if (distance < 0) {
    ax_const_l(ax, -distance);
    ax_simple(ax, aop_rsh_unsigned);
  }
}

void gen_extend(agent_expr *ax, type *t) {
  int bits = static_cast<int>(TYPE_LENGTH(t)) * 8;
  if (TYPE_UNSIGNED(t))
    ax_zero_ext(ax, bits);
  else
    ax_ext(ax, bits);
}

// OP on the pointer's element size, unless that is 1.
void gen_scale(agent_expr *ax, enum agent_op op, type *t) {
  type *element = check_typedef(TYPE_TARGET_TYPE(t));
  if (TYPE_LENGTH(element) != 1) {
    ax_const_l(ax, static_cast<LONGEST>(TYPE_LENGTH(element)));
    ax_simple(ax, op);
  }
}

void gen_frame_args_address(agent_expr *ax) {
  int frame_reg;
  LONGEST frame_offset;
  kvtarch_virtual_frame_pointer(ax->arch, ax->scope, &frame_reg, &frame_offset);
  ax_reg(ax, frame_reg);
  gen_offset(ax, frame_offset);
}

// The locals' base is the same virtual frame pointer here.
void gen_frame_locals_address(agent_expr *ax) { gen_frame_args_address(ax); }

// ---- Fetching ----

// Reads a scalar of type T from the address on the stack.  The texts are
// those of internal problems, but typed text and debug information reach
// them, so they are ordinary errors.
void gen_fetch(agent_expr *ax, type *t) {
  if (trace_kludge)
    ax_trace_quick(ax, static_cast<int>(std::min<ULONGEST>(TYPE_LENGTH(t), INT_MAX)));
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_PTR:
  case TYPE_CODE_REF:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_BOOL:
    switch (TYPE_LENGTH(t)) {
    case 1:
      ax_simple(ax, aop_ref8);
      break;
    case 2:
      ax_simple(ax, aop_ref16);
      break;
    case 4:
      ax_simple(ax, aop_ref32);
      break;
    case 8:
      ax_simple(ax, aop_ref64);
      break;
    default:
      error(_("gen_fetch: strange size"));
    }
    if (!TYPE_UNSIGNED(t))
      ax_ext(ax, static_cast<int>(TYPE_LENGTH(t)) * 8);
    break;
  default:
    error(_("gen_fetch: bad type code"));
  }
}

void require_rvalue(agent_expr *ax, axs_value *value) {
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
  return TYPE_LENGTH(a) > TYPE_LENGTH(b) ||
         (TYPE_LENGTH(a) == TYPE_LENGTH(b) && TYPE_UNSIGNED(a) && !TYPE_UNSIGNED(b));
}

type *max_type(type *a, type *b) { return type_wider_than(a, b) ? a : b; }

void gen_conversion(agent_expr *ax, type *from, type *to) {
  if (TYPE_LENGTH(to) < TYPE_LENGTH(from))
    gen_extend(ax, to);
  else if (TYPE_LENGTH(to) == TYPE_LENGTH(from)) {
    if (TYPE_UNSIGNED(from) != TYPE_UNSIGNED(to))
      gen_extend(ax, to);
  } else if (TYPE_UNSIGNED(to))
    gen_extend(ax, to);
}

bool is_nontrivial_conversion(agent_expr *ax, type *from, type *to) {
  agent_expr_up scratch(new_agent_expr(ax->arch, ax->scope));
  gen_conversion(scratch.get(), from, to);
  return scratch->code_len > 0;
}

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
    return;
  case TYPE_CODE_ENUM:
  case TYPE_CODE_BOOL:
    // Fetched at their own width first: a one-byte _Bool read as an int
    // would take three bytes that are not its own.
    require_rvalue(ax, value);
    value->type = builtin_int(ax);
    return;
  default:
    break;
  }
  require_rvalue(ax, value);
}

void gen_usual_arithmetic(agent_expr *ax, axs_value *value1, axs_value *value2) {
  if (TYPE_CODE(value1->type) != TYPE_CODE_INT || TYPE_CODE(value2->type) != TYPE_CODE_INT)
    return;
  type *target = max_type(builtin_int(ax), max_type(value1->type, value2->type));
  // The right value is on top of the stack; the left one under it.
  gen_conversion(ax, value2->type, target);
  if (is_nontrivial_conversion(ax, value1->type, target)) {
    ax_simple(ax, aop_swap);
    gen_conversion(ax, value1->type, target);
    ax_simple(ax, aop_swap);
  }
  value1->type = value2->type = check_typedef(target);
}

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

void gen_ptradd(agent_expr *ax, axs_value *value, axs_value *value1, axs_value *value2) {
  kvt_assert(pointer_type(value1->type));
  kvt_assert(TYPE_CODE(value2->type) == TYPE_CODE_INT);
  gen_scale(ax, aop_mul, value1->type);
  ax_simple(ax, aop_add);
  gen_extend(ax, value1->type);
  value->kind = axs_rvalue;
  value->type = value1->type;
}

void gen_ptrsub(agent_expr *ax, axs_value *value, axs_value *value1, axs_value *value2) {
  kvt_assert(pointer_type(value1->type));
  kvt_assert(TYPE_CODE(value2->type) == TYPE_CODE_INT);
  gen_scale(ax, aop_mul, value1->type);
  ax_simple(ax, aop_sub);
  gen_extend(ax, value1->type);
  value->kind = axs_rvalue;
  value->type = value1->type;
}

void gen_ptrdiff(agent_expr *ax, axs_value *value, axs_value *value1, axs_value *value2,
                 type *result_type) {
  kvt_assert(pointer_type(value1->type));
  kvt_assert(pointer_type(value2->type));
  if (TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(value1->type))) !=
      TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(value2->type))))
    error(_("First argument of `-' is a pointer, but second argument is neither\n"
            "an integer nor a pointer of the same type."));
  ax_simple(ax, aop_sub);
  gen_scale(ax, aop_div_unsigned, value1->type);
  value->kind = axs_rvalue;
  value->type = result_type;
}

void gen_binop(agent_expr *ax, axs_value *value, axs_value *value1, axs_value *value2,
               enum agent_op op, enum agent_op op_unsigned, int may_carry, const char *name) {
  if (TYPE_CODE(value1->type) != TYPE_CODE_INT || TYPE_CODE(value2->type) != TYPE_CODE_INT)
    error(_("Invalid combination of types in %s."), name);
  ax_simple(ax, TYPE_UNSIGNED(value1->type) ? op_unsigned : op);
  if (may_carry)
    gen_extend(ax, value1->type);
  value->kind = axs_rvalue;
  value->type = value1->type;
}

void gen_logical_not(agent_expr *ax, axs_value *value, type *result_type) {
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
  gen_extend(ax, value->type);
}

void gen_less(agent_expr *ax, axs_value *value, axs_value *value1, axs_value *value2,
              type *result_type) {
  if (pointer_type(value1->type) || pointer_type(value2->type))
    ax_simple(ax, aop_less_unsigned);
  else
    gen_binop(ax, value, value1, value2, aop_less_signed, aop_less_unsigned, 0, "less than");
  value->kind = axs_rvalue;
  value->type = result_type;
}

void gen_equal(agent_expr *ax, axs_value *value, axs_value *value1, axs_value *value2,
               type *result_type) {
  if (pointer_type(value1->type) || pointer_type(value2->type))
    ax_simple(ax, aop_equal);
  else
    gen_binop(ax, value, value1, value2, aop_equal, aop_equal, 0, "equal");
  value->kind = axs_rvalue;
  value->type = result_type;
}

void gen_deref(axs_value *value) {
  if (!pointer_type(value->type))
    internal_error(__FILE__, __LINE__, _("gen_deref: expected a pointer"));
  value->type = check_typedef(TYPE_TARGET_TYPE(value->type));
  if (TYPE_CODE(value->type) == TYPE_CODE_VOID)
    error(_("Attempt to dereference a generic pointer."));
  value->kind = TYPE_CODE(value->type) == TYPE_CODE_FUNC ? axs_rvalue : axs_lvalue_memory;
}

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
  switch (SYMBOL_CLASS(var)) {
  case LOC_CONST:
    ax_const_l(ax, SYMBOL_VALUE(var));
    value->kind = axs_rvalue;
    break;
  case LOC_LABEL:
    ax_const_l(ax, static_cast<LONGEST>(SYMBOL_VALUE_ADDRESS(var)));
    value->kind = axs_rvalue;
    break;
  case LOC_CONST_BYTES:
    internal_error(__FILE__, __LINE__,
                   _("gen_var_ref: LOC_CONST_BYTES symbols are not supported"));
  case LOC_STATIC:
    ax_const_l(ax, static_cast<LONGEST>(SYMBOL_VALUE_ADDRESS(var)));
    value->kind = axs_lvalue_memory;
    break;
  case LOC_ARG:
    gen_frame_args_address(ax);
    gen_sym_offset(ax, var);
    value->kind = axs_lvalue_memory;
    break;
  case LOC_REF_ARG:
    gen_frame_args_address(ax);
    gen_sym_offset(ax, var);
    // The argument slot holds the object's address.
    gen_fetch(ax, builtin_type(ax->arch)->builtin_data_ptr);
    value->kind = axs_lvalue_memory;
    break;
  case LOC_LOCAL:
    gen_frame_locals_address(ax);
    gen_sym_offset(ax, var);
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
    value->reg = static_cast<int>(SYMBOL_VALUE(var));
    break;
  case LOC_REGPARM_ADDR:
    ax_reg(ax, static_cast<int>(SYMBOL_VALUE(var)));
    value->kind = axs_lvalue_memory;
    break;
  case LOC_UNRESOLVED: {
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

// ---- Structures ----

void gen_bitfield_ref(agent_expr *ax, axs_value *value, type *t, int start, int end) {
  static const enum agent_op ops[] = {aop_ref8, aop_ref16, aop_ref32, aop_ref64};
  static const int sizes[] = {8, 16, 32, 64};
  // Debug information can describe any width; the agent cannot fetch it.
  if (end - start > 128)
    error(_("gen_bitfield_ref: bitfield too wide"));
  int bound_start = start & ~7;
  int bound_end = (end + 7) & ~7;
  int fragment_count = 0;
  int offset = bound_start;
  // From the widest fetch down, each at most once.
  for (int op = 3; op >= 0; op--) {
    int op_size = sizes[op];
    if (offset + op_size > bound_end)
      continue;
    bool last_frag = offset + op_size == bound_end;
    if (!last_frag)
      ax_simple(ax, aop_dup);
    gen_offset(ax, offset / 8);
    if (trace_kludge)
      ax_trace_quick(ax, op_size / 8);
    ax_simple(ax, ops[op]);
    if (kvtarch_byte_order(ax->arch) == OXL_ENDIAN_BIG)
      gen_left_shift(ax, end - (offset + op_size));
    else
      gen_left_shift(ax, offset - start);
    if (!last_frag)
      ax_simple(ax, aop_swap);
    offset += op_size;
    fragment_count++;
  }
  for (; fragment_count > 1; fragment_count--)
    ax_simple(ax, aop_bit_or);
  if (TYPE_UNSIGNED(t))
    ax_zero_ext(ax, end - start);
  else
    ax_ext(ax, end - start);
  value->kind = axs_rvalue;
  value->type = t;
}

void gen_static_field(agent_expr *ax, axs_value *value, type *t, int fieldno) {
  if (TYPE_FIELD_LOC_KIND(t, fieldno) == FIELD_LOC_KIND_PHYSADDR) {
    ax_const_l(ax, static_cast<LONGEST>(TYPE_FIELD_STATIC_PHYSADDR(t, fieldno)));
    value->kind = axs_lvalue_memory;
    value->type = check_typedef(TYPE_FIELD_TYPE(t, fieldno));
    value->optimized_out = 0;
    return;
  }
  const char *physname = TYPE_FIELD_STATIC_PHYSNAME(t, fieldno);
  symbol *sym = physname != nullptr ? lookup_symbol(physname, nullptr, VAR_DOMAIN, nullptr)
                                    : nullptr;
  if (sym != nullptr)
    gen_var_ref(ax, value, sym);
  else {
    value->kind = axs_rvalue;
    value->type = check_typedef(TYPE_FIELD_TYPE(t, fieldno));
    value->optimized_out = 1;
  }
}

bool gen_struct_ref_recursive(agent_expr *ax, axs_value *value, const char *field, int offset,
                              type *t, int depth) {
  if (depth > max_base_class_depth)
    return false;
  t = check_typedef(t);
  int nbases = TYPE_N_BASECLASSES(t);
  for (int i = TYPE_NFIELDS(t) - 1; i >= nbases; i--) {
    const char *this_name = TYPE_FIELD_NAME(t, i);
    if (this_name == nullptr || strcmp(field, this_name) != 0)
      continue;
    if (field_is_static(&TYPE_FIELD(t, i))) {
      gen_static_field(ax, value, t, i);
      if (value->optimized_out)
        error(_("static field `%s' has been optimized out, cannot use"), field);
      return true;
    }
    if (TYPE_FIELD_PACKED(t, i)) {
      int start = offset * 8 + static_cast<int>(TYPE_FIELD_BITPOS(t, i));
      gen_bitfield_ref(ax, value, check_typedef(TYPE_FIELD_TYPE(t, i)), start,
                       start + static_cast<int>(TYPE_FIELD_BITSIZE(t, i)));
    } else {
      gen_offset(ax, offset + TYPE_FIELD_BITPOS(t, i) / 8);
      value->kind = axs_lvalue_memory;
      value->type = check_typedef(TYPE_FIELD_TYPE(t, i));
    }
    return true;
  }
  for (int i = 0; i < nbases; i++)
    if (gen_struct_ref_recursive(ax, value, field,
                                 offset + static_cast<int>(TYPE_BASECLASS_BITPOS(t, i) / 8),
                                 TYPE_FIELD_TYPE(t, i), depth + 1))
      return true;
  return false;
}

void gen_struct_ref(agent_expr *ax, axs_value *value, const char *field,
                    const char *operator_name, const char *operand_name) {
  while (pointer_type(value->type)) {
    require_rvalue(ax, value);
    gen_deref(value);
  }
  type *t = check_typedef(value->type);
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error(_("The left operand of `%s' is not a %s."), operator_name, operand_name);
  if (value->kind != axs_lvalue_memory)
    error(_("Structure does not live in memory."));
  if (!gen_struct_ref_recursive(ax, value, field, 0, t, 0))
    error(_("Couldn't find member named `%s' in struct/union/class `%s'"), field,
          TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : "");
}

bool gen_maybe_namespace_elt(agent_expr *ax, axs_value *value, type *curtype,
                             const char *name) {
  const char *namespace_name = TYPE_TAG_NAME(curtype);
  symbol *sym = cp_lookup_symbol_namespace(namespace_name != nullptr ? namespace_name : "", name,
                                           block_for_pc(ax->scope), VAR_DOMAIN);
  if (sym == nullptr)
    return false;
  gen_var_ref(ax, value, sym);
  if (value->optimized_out)
    error(_("`%s' has been optimized out, cannot use"), SYMBOL_PRINT_NAME(sym));
  return true;
}

void gen_aggregate_elt_ref(agent_expr *ax, axs_value *value, type *t, const char *name) {
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: {
    for (int i = TYPE_NFIELDS(t) - 1; i >= TYPE_N_BASECLASSES(t); i--) {
      const char *field_name = TYPE_FIELD_NAME(t, i);
      if (field_name == nullptr || strcmp(field_name, name) != 0)
        continue;
      if (field_is_static(&TYPE_FIELD(t, i))) {
        gen_static_field(ax, value, t, i);
        if (value->optimized_out)
          error(_("static field `%s' has been optimized out, cannot use"), name);
        return;
      }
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
    if (value.optimized_out)
      continue;
    switch (value.kind) {
    case axs_lvalue_memory:
      ax_const_l(ax, static_cast<LONGEST>(TYPE_LENGTH(value.type)));
      ax_simple(ax, aop_trace);
      break;
    case axs_lvalue_register:
      ax_reg_mask(ax, value.reg);
      break;
    default:
      break;
    }
  }
  for (int i = 0; i < nbases; i++)
    gen_trace_static_fields(ax, TYPE_FIELD_TYPE(t, i), depth + 1);
}

void gen_traced_pop(agent_expr *ax, axs_value *value) {
  if (!trace_kludge) {
    ax_simple(ax, aop_pop);
    return;
  }
  switch (value->kind) {
  case axs_rvalue:
    ax_simple(ax, aop_pop);
    break;
  case axs_lvalue_memory:
    // The object is recorded, and the trace leaves nothing.
    ax_const_l(ax, static_cast<LONGEST>(TYPE_LENGTH(value->type)));
    ax_simple(ax, aop_trace);
    break;
  case axs_lvalue_register:
    ax_reg_mask(ax, value->reg);
    break;
  }
  type *t = check_typedef(value->type);
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION)
    gen_trace_static_fields(ax, t, 0);
}

// ---- Expressions ----

// The integer a literal of type T holds, as the value of that type gives it.
LONGEST fit_to_type(LONGEST k, type *t) {
  t = check_typedef(t);
  ULONGEST len = TYPE_LENGTH(t);
  if (len == 0 || len >= sizeof(LONGEST))
    return k;
  int bits = static_cast<int>(len) * 8;
  ULONGEST mask = (static_cast<ULONGEST>(1) << bits) - 1;
  ULONGEST u = static_cast<ULONGEST>(k) & mask;
  if (!TYPE_UNSIGNED(t) && TYPE_CODE(t) != TYPE_CODE_PTR && (u >> (bits - 1)) != 0)
    u |= ~mask;
  return static_cast<LONGEST>(u);
}

// Literals, constant symbols and their negations; advances *POS past a
// constant, leaves it otherwise.
bool const_expr(expression *exp, int *pos, LONGEST *k, type **t) {
  int pc = *pos;
  switch (exp->elts[pc].opcode) {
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
    if (const_expr(exp, pos, k, t)) {
      *k = fit_to_type(static_cast<LONGEST>(0 - static_cast<ULONGEST>(*k)), *t);
      return true;
    }
    *pos = pc;
    return false;
  default:
    return false;
  }
}

// The name carried by OP_REGISTER, STRUCTOP_STRUCT and the like: a length
// slot, then the string; *POS moves past the record.
const char *string_operand(expression *exp, int *pos, int length_slot, int fixed) {
  int pc = *pos;
  LONGEST len = exp->elts[pc + length_slot].longconst;
  *pos += fixed + static_cast<int>(BYTES_TO_EXP_ELEM(len + 1));
  return &exp->elts[pc + length_slot + 1].string;
}

trace_state_variable *tsv_for_assignment(const char *name) {
  trace_state_variable *tsv = find_trace_state_variable(name);
  if (tsv == nullptr)
    error(_("$%s is not a trace state variable, may not assign to it"), name);
  return tsv;
}

void gen_expr_binop_rest(expression *exp, enum exp_opcode op, int *pos, agent_expr *ax,
                         axs_value *value, axs_value *value1, axs_value *value2) {
  type *int_type = builtin_int(ax);
  gen_expr(exp, pos, ax, value2);
  gen_usual_unary(ax, value2);
  gen_usual_arithmetic(ax, value1, value2);
  switch (op) {
  case BINOP_ADD:
    if (TYPE_CODE(value1->type) == TYPE_CODE_INT && pointer_type(value2->type)) {
      ax_simple(ax, aop_swap);
      gen_ptradd(ax, value, value2, value1);
    } else if (pointer_type(value1->type) && TYPE_CODE(value2->type) == TYPE_CODE_INT)
      gen_ptradd(ax, value, value1, value2);
    else
      gen_binop(ax, value, value1, value2, aop_add, aop_add, 1, "addition");
    break;
  case BINOP_SUB:
    if (pointer_type(value1->type) && TYPE_CODE(value2->type) == TYPE_CODE_INT)
      gen_ptrsub(ax, value, value1, value2);
    else if (pointer_type(value1->type) && pointer_type(value2->type))
      gen_ptrdiff(ax, value, value1, value2, builtin_type(ax->arch)->builtin_long);
    else
      gen_binop(ax, value, value1, value2, aop_sub, aop_sub, 1, "subtraction");
    break;
  case BINOP_MUL:
    gen_binop(ax, value, value1, value2, aop_mul, aop_mul, 1, "multiplication");
    break;
  case BINOP_DIV:
    gen_binop(ax, value, value1, value2, aop_div_signed, aop_div_unsigned, 1, "division");
    break;
  case BINOP_REM:
    gen_binop(ax, value, value1, value2, aop_rem_signed, aop_rem_unsigned, 1, "remainder");
    break;
  case BINOP_LSH:
    gen_binop(ax, value, value1, value2, aop_lsh, aop_lsh, 1, "left shift");
    break;
  case BINOP_RSH:
    gen_binop(ax, value, value1, value2, aop_rsh_signed, aop_rsh_unsigned, 1, "right shift");
    break;
  case BINOP_BITWISE_AND:
    gen_binop(ax, value, value1, value2, aop_bit_and, aop_bit_and, 0, "bitwise and");
    break;
  case BINOP_BITWISE_IOR:
    gen_binop(ax, value, value1, value2, aop_bit_or, aop_bit_or, 0, "bitwise or");
    break;
  case BINOP_BITWISE_XOR:
    gen_binop(ax, value, value1, value2, aop_bit_xor, aop_bit_xor, 0, "bitwise exclusive-or");
    break;
  case BINOP_EQUAL:
    gen_equal(ax, value, value1, value2, int_type);
    break;
  case BINOP_NOTEQUAL:
    gen_equal(ax, value, value1, value2, int_type);
    gen_logical_not(ax, value, int_type);
    break;
  case BINOP_LESS:
    gen_less(ax, value, value1, value2, int_type);
    break;
  case BINOP_GTR:
    ax_simple(ax, aop_swap);
    gen_less(ax, value, value1, value2, int_type);
    break;
  case BINOP_LEQ:
    ax_simple(ax, aop_swap);
    gen_less(ax, value, value1, value2, int_type);
    gen_logical_not(ax, value, int_type);
    break;
  case BINOP_GEQ:
    gen_less(ax, value, value1, value2, int_type);
    gen_logical_not(ax, value, int_type);
    break;
  case BINOP_SUBSCRIPT: {
    if (binop_types_user_defined_p(op, value1->type, value2->type))
      error(_("cannot subscript requested type: cannot call user defined functions"));
    type *t = check_typedef(value1->type);
    if (TYPE_CODE(t) != TYPE_CODE_ARRAY && TYPE_CODE(t) != TYPE_CODE_PTR) {
      if (TYPE_NAME(value1->type) != nullptr)
        error(_("cannot subscript something of type `%s'"), TYPE_NAME(value1->type));
      error(_("cannot subscript requested type"));
    }
    if (!is_integral_type(value2->type))
      error(_("Argument to arithmetic operation not a number or boolean."));
    gen_ptradd(ax, value, value1, value2);
    gen_deref(value);
    break;
  }
  default:
    internal_error(__FILE__, __LINE__, _("gen_expr: op case sets don't match"));
  }
}

void gen_expr(expression *exp, int *pos, agent_expr *ax, axs_value *value) {
  QUIT;
  LONGEST k;
  type *ktype;
  if (const_expr(exp, pos, &k, &ktype)) {
    gen_int_literal(ax, value, k, ktype);
    return;
  }
  type *int_type = builtin_int(ax);
  axs_value value1{}, value2{}, value3{};
  int pc = *pos;
  enum exp_opcode op = exp->elts[pc].opcode;
  value->optimized_out = 0;
  switch (op) {
  case BINOP_ADD:
  case BINOP_SUB:
  case BINOP_MUL:
  case BINOP_DIV:
  case BINOP_REM:
  case BINOP_LSH:
  case BINOP_RSH:
  case BINOP_SUBSCRIPT:
  case BINOP_BITWISE_AND:
  case BINOP_BITWISE_IOR:
  case BINOP_BITWISE_XOR:
  case BINOP_EQUAL:
  case BINOP_NOTEQUAL:
  case BINOP_LESS:
  case BINOP_GTR:
  case BINOP_LEQ:
  case BINOP_GEQ:
    (*pos)++;
    gen_expr(exp, pos, ax, &value1);
    gen_usual_unary(ax, &value1);
    gen_expr_binop_rest(exp, op, pos, ax, value, &value1, &value2);
    break;

  case BINOP_LOGICAL_AND: {
    (*pos)++;
    gen_expr(exp, pos, ax, &value1);
    gen_usual_unary(ax, &value1);
    int if1 = ax_goto(ax, aop_if_goto);
    int go1 = ax_goto(ax, aop_goto);
    ax_label(ax, if1, ax->code_len);
    gen_expr(exp, pos, ax, &value2);
    gen_usual_unary(ax, &value2);
    int if2 = ax_goto(ax, aop_if_goto);
    int go2 = ax_goto(ax, aop_goto);
    ax_label(ax, if2, ax->code_len);
    ax_const_l(ax, 1);
    int end = ax_goto(ax, aop_goto);
    ax_label(ax, go1, ax->code_len);
    ax_label(ax, go2, ax->code_len);
    ax_const_l(ax, 0);
    ax_label(ax, end, ax->code_len);
    value->kind = axs_rvalue;
    value->type = int_type;
    break;
  }

  case BINOP_LOGICAL_OR: {
    (*pos)++;
    gen_expr(exp, pos, ax, &value1);
    gen_usual_unary(ax, &value1);
    int if1 = ax_goto(ax, aop_if_goto);
    gen_expr(exp, pos, ax, &value2);
    gen_usual_unary(ax, &value2);
    int if2 = ax_goto(ax, aop_if_goto);
    ax_const_l(ax, 0);
    int end = ax_goto(ax, aop_goto);
    ax_label(ax, if1, ax->code_len);
    ax_label(ax, if2, ax->code_len);
    ax_const_l(ax, 1);
    ax_label(ax, end, ax->code_len);
    value->kind = axs_rvalue;
    value->type = int_type;
    break;
  }

  case TERNOP_COND: {
    (*pos)++;
    gen_expr(exp, pos, ax, &value1);
    gen_usual_unary(ax, &value1);
    // The condition is negated so that the true branch falls through.
    gen_logical_not(ax, &value1, int_type);
    int if1 = ax_goto(ax, aop_if_goto);
    gen_expr(exp, pos, ax, &value2);
    gen_usual_unary(ax, &value2);
    int end = ax_goto(ax, aop_goto);
    ax_label(ax, if1, ax->code_len);
    gen_expr(exp, pos, ax, &value3);
    gen_usual_unary(ax, &value3);
    ax_label(ax, end, ax->code_len);
    value->kind = value2.kind;
    value->type = value2.type;
    break;
  }

  case BINOP_REPEAT: {
    (*pos)++;
    gen_expr(exp, pos, ax, &value1);
    if (value1.kind != axs_lvalue_memory)
      error(_("Left operand of `@' must be an object in memory."));
    LONGEST length;
    type *length_type;
    if (!const_expr(exp, pos, &length, &length_type))
      error(_("Right operand of `@' must be a constant, in agent expressions."));
    if (TYPE_CODE(check_typedef(length_type)) != TYPE_CODE_INT)
      error(_("Right operand of `@' must be an integer."));
    if (length <= 0)
      error(_("Right operand of `@' must be positive."));
    // The array type's bounds are ints.
    if (length > INT_MAX)
      error(_("Right operand of `@' is too large."));
    value->kind = axs_lvalue_memory;
    value->type = lookup_array_range_type(value1.type, 0, static_cast<int>(length - 1));
    break;
  }

  case BINOP_COMMA:
    (*pos)++;
    gen_expr(exp, pos, ax, &value1);
    gen_traced_pop(ax, &value1);
    gen_expr(exp, pos, ax, value);
    break;

  case BINOP_ASSIGN: {
    (*pos)++;
    if (exp->elts[*pos].opcode != OP_INTERNALVAR)
      error(_("May only assign to trace state variables"));
    const char *name = internalvar_name(exp->elts[*pos + 1].internalvar);
    *pos += 3;
    gen_expr(exp, pos, ax, value);
    // The variable takes the value, not an address the right side left
    // (and a register leaves nothing at all on the stack).
    require_rvalue(ax, value);
    trace_state_variable *tsv = tsv_for_assignment(name);
    ax_tsv(ax, aop_setv, tsv->number);
    if (trace_kludge)
      ax_tsv(ax, aop_tracev, tsv->number);
    break;
  }

  case BINOP_ASSIGN_MODIFY: {
    enum exp_opcode op2 = exp->elts[pc + 1].opcode;
    *pos += 3;
    if (exp->elts[*pos].opcode != OP_INTERNALVAR)
      error(_("May only assign to trace state variables"));
    const char *name = internalvar_name(exp->elts[*pos + 1].internalvar);
    *pos += 3;
    trace_state_variable *tsv = tsv_for_assignment(name);
    ax_tsv(ax, aop_getv, tsv->number);
    if (trace_kludge)
      ax_tsv(ax, aop_tracev, tsv->number);
    value1.kind = axs_rvalue;
    value1.type = builtin_type(ax->arch)->builtin_long_long;
    switch (op2) {
    case BINOP_ADD:
    case BINOP_SUB:
    case BINOP_MUL:
    case BINOP_DIV:
    case BINOP_REM:
    case BINOP_LSH:
    case BINOP_RSH:
    case BINOP_BITWISE_AND:
    case BINOP_BITWISE_IOR:
    case BINOP_BITWISE_XOR:
      break;
    default:
      // A modifying operation the parser does not make.
      error(_("Unsupported operator %s (%d) in expression."), op_name(exp, op2), op2);
    }
    gen_expr_binop_rest(exp, op2, pos, ax, value, &value1, &value2);
    ax_tsv(ax, aop_setv, tsv->number);
    if (trace_kludge)
      ax_tsv(ax, aop_tracev, tsv->number);
    break;
  }

  case OP_VAR_VALUE: {
    symbol *sym = exp->elts[pc + 2].symbol;
    gen_var_ref(ax, value, sym);
    if (value->optimized_out)
      error(_("`%s' has been optimized out, cannot use"), SYMBOL_PRINT_NAME(sym));
    *pos += 4;
    break;
  }

  case OP_REGISTER: {
    const char *name = string_operand(exp, pos, 1, 4);
    int reg = user_reg_map_name_to_regnum(ax->arch, name, static_cast<int>(strlen(name)));
    // Typed text reaches this: an ordinary error.
    if (reg == -1)
      error(_("Register $%s not available"), name);
    if (reg >= kvtarch_num_regs(ax->arch))
      error(_("'%s' is a pseudo-register; KVT cannot yet trace pseudoregister contents."), name);
    value->kind = axs_lvalue_register;
    value->reg = reg;
    value->type = register_type(ax->arch, reg);
    break;
  }

  case OP_INTERNALVAR: {
    const char *name = internalvar_name(exp->elts[pc + 1].internalvar);
    *pos += 3;
    trace_state_variable *tsv = find_trace_state_variable(name);
    if (tsv == nullptr)
      error(_("$%s is not a trace state variable; KVT agent expressions cannot use convenience "
              "variables."),
            name);
    ax_tsv(ax, aop_getv, tsv->number);
    if (trace_kludge)
      ax_tsv(ax, aop_tracev, tsv->number);
    value->kind = axs_rvalue;
    value->type = builtin_type(ax->arch)->builtin_long_long;
    break;
  }

  case UNOP_CAST: {
    type *t = check_typedef(exp->elts[pc + 1].type);
    *pos += 3;
    gen_expr(exp, pos, ax, value);
    gen_cast(ax, value, t);
    break;
  }

  case UNOP_MEMVAL: {
    type *t = check_typedef(exp->elts[pc + 1].type);
    *pos += 3;
    gen_expr(exp, pos, ax, value);
    // The operand's value is the address, as when the expression is
    // evaluated: {int} p reads the int p points at.
    require_rvalue(ax, value);
    value->kind = axs_lvalue_memory;
    value->type = t;
    break;
  }

  case UNOP_NEG:
    (*pos)++;
    gen_int_literal(ax, &value1, 0, int_type);
    gen_usual_unary(ax, &value1);
    gen_expr(exp, pos, ax, &value2);
    gen_usual_unary(ax, &value2);
    gen_usual_arithmetic(ax, &value1, &value2);
    gen_binop(ax, value, &value1, &value2, aop_sub, aop_sub, 1, "negation");
    break;

  case UNOP_LOGICAL_NOT:
    (*pos)++;
    gen_expr(exp, pos, ax, value);
    gen_usual_unary(ax, value);
    gen_logical_not(ax, value, int_type);
    break;

  case UNOP_COMPLEMENT:
    (*pos)++;
    gen_expr(exp, pos, ax, value);
    gen_usual_unary(ax, value);
    gen_complement(ax, value);
    break;

  case UNOP_IND:
    (*pos)++;
    gen_expr(exp, pos, ax, value);
    gen_usual_unary(ax, value);
    if (!pointer_type(value->type))
      error(_("Argument of unary `*' is not a pointer."));
    gen_deref(value);
    break;

  case UNOP_ADDR:
    (*pos)++;
    gen_expr(exp, pos, ax, value);
    gen_address_of(value);
    break;

  case UNOP_SIZEOF: {
    (*pos)++;
    // Only the operand's type counts: its code goes again.
    int start = ax->code_len;
    gen_expr(exp, pos, ax, &value1);
    ax->code_len = start;
    gen_int_literal(ax, value, static_cast<LONGEST>(TYPE_LENGTH(check_typedef(value1.type))),
                    int_type);
    break;
  }

  case UNOP_PLUS:
    (*pos)++;
    gen_expr(exp, pos, ax, value);
    gen_usual_unary(ax, value);
    break;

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
    symbol *func = b != nullptr ? block_linkage_function(b) : nullptr;
    symbol *sym = func != nullptr
                      ? lookup_block_symbol(SYMBOL_BLOCK_VALUE(func), this_name, VAR_DOMAIN)
                      : nullptr;
    if (sym == nullptr)
      error(_("no `%s' found"), this_name);
    gen_var_ref(ax, value, sym);
    if (value->optimized_out)
      error(_("`%s' has been optimized out, cannot use"), SYMBOL_PRINT_NAME(sym));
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

agent_expr *gen_for_expr(CORE_ADDR scope, expression *expr, int trace) {
  agent_expr_up ax(new_agent_expr(expr->kvtarch, scope));
  trace_kludge = trace;
  int pos = 0;
  axs_value value{};
  gen_expr(expr, &pos, ax.get(), &value);
  if (trace)
    gen_traced_pop(ax.get(), &value);
  else
    require_rvalue(ax.get(), &value);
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
  agent_expr *agent = eval ? gen_eval_for_expr(pc, expr) : gen_trace_for_expr(pc, expr);
  make_cleanup_free_agent_expr(agent);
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
