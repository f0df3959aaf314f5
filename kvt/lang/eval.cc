// Evaluation of expression records in the three modes (all effects, only
// stepping over, the result's type alone), the parse-and-evaluate entry
// points, and the usual arithmetic conversions.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/wrapper.h"
#include "kvt/arch/regcache.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/user-regs.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/infcall/infcall.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/lang/objc-lang.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/symtab/symtab.h"
#include "kvt/lang/valprint.h"
#include "kvt/python/python.h"
#include "kvt/utils.h"
#include "kvt/value/value.h"

value *evaluate_subexp(type *expect_type, expression *exp, int *pos, enum noside noside) {
  // Each operand is a level of the host's stack: an expression nested
  // deeper than it can hold (a chain of thousands of "+") is refused.
  if (host_stack_nearly_exhausted())
    error(_("Expression nested too deeply."));
  return exp->language_defn->la_exp_desc->evaluate_exp(expect_type, exp, pos, noside);
}

value *evaluate_expression(expression *exp) {
  int pc = 0;
  return evaluate_subexp(nullptr, exp, &pc, EVAL_NORMAL);
}

value *evaluate_type(expression *exp) {
  int pc = 0;
  return evaluate_subexp(nullptr, exp, &pc, EVAL_AVOID_SIDE_EFFECTS);
}

value *evaluate_subexpression_type(expression *exp, int subexp) {
  return evaluate_subexp(nullptr, exp, &subexp, EVAL_AVOID_SIDE_EFFECTS);
}

// ---- Parse and evaluate ----

value *parse_and_eval(const char *exp) {
  expression *expr = parse_expression(exp);
  cleanup *c = make_cleanup_free_expression(expr);
  value *val = evaluate_expression(expr);
  do_cleanups(c);
  return val;
}

LONGEST parse_and_eval_long(const char *exp) { return value_as_long(parse_and_eval(exp)); }

CORE_ADDR parse_and_eval_address(const char *exp) {
  return value_as_address(parse_and_eval(exp));
}

CORE_ADDR parse_and_eval_address_1(const char **expptr) {
  expression *expr = parse_exp_1(expptr, nullptr, 0);
  cleanup *c = make_cleanup_free_expression(expr);
  CORE_ADDR addr = value_as_address(evaluate_expression(expr));
  do_cleanups(c);
  return addr;
}

value *parse_to_comma_and_eval(const char **expp) {
  expression *expr = parse_exp_1(expp, nullptr, 1);
  cleanup *c = make_cleanup_free_expression(expr);
  value *val = evaluate_expression(expr);
  do_cleanups(c);
  return val;
}

type *parse_and_eval_type(const char *p, int length) {
  std::string text = "(";
  text.append(p, length);
  text += ")0";
  expression *expr = parse_expression(text.c_str());
  cleanup *c = make_cleanup_free_expression(expr);
  if (expr->elts[0].opcode != UNOP_CAST)
    error(_("Internal error in eval_type."));
  type *t = expr->elts[1].type;
  do_cleanups(c);
  return t;
}

char *extract_field_op(expression *exp, int *subexp) {
  int pc = *subexp;
  if (exp->elts[pc].opcode != STRUCTOP_STRUCT && exp->elts[pc].opcode != STRUCTOP_PTR)
    return nullptr;
  int tem = static_cast<int>(exp->elts[pc + 1].longconst);
  char *result = &exp->elts[pc + 2].string;
  *subexp = pc + 4 + static_cast<int>(BYTES_TO_EXP_ELEM(tem + 1));
  return result;
}

void fetch_subexp_value(expression *exp, int *pc, value **valp, value **resultp,
                        value **val_chain) {
  *valp = nullptr;
  if (resultp != nullptr)
    *resultp = nullptr;
  if (val_chain != nullptr)
    *val_chain = nullptr;

  value *mark = value_mark();
  value *result = nullptr;
  kvt_exception ex = kvt_catch(uiout, mask_all, [&] {
    result = evaluate_subexp(nullptr, exp, pc, EVAL_NORMAL);
  });
  // An unreadable address still lets a watchpoint be set.
  if (ex.reason < 0 && ex.code != err_memory)
    throw_exception(ex);

  value *new_mark = value_mark();
  if (mark == new_mark)
    return;
  if (resultp != nullptr)
    *resultp = result;
  if (result != nullptr) {
    if (!value_lazy(result))
      *valp = result;
    else {
      if (kvt_value_fetch_lazy(result))
        *valp = result;
    }
  }
  if (val_chain != nullptr) {
    *val_chain = value_mark();
    value_release_to_mark(mark);
  }
}

// ---- Promotions ----

void unop_promote(const language_defn *, kvtarch *arch, value **arg1) {
  *arg1 = coerce_ref(*arg1);
  type *type1 = check_typedef(value_type(*arg1));
  if (is_integral_type(type1)) {
    type *builtin_int = builtin_type(arch)->builtin_int;
    if (TYPE_LENGTH(type1) < TYPE_LENGTH(builtin_int))
      *arg1 = value_cast(builtin_int, *arg1);
  }
}

void binop_promote(const language_defn *language, kvtarch *arch, value **arg1, value **arg2) {
  *arg1 = coerce_ref(*arg1);
  *arg2 = coerce_ref(*arg2);
  type *type1 = check_typedef(value_type(*arg1));
  type *type2 = check_typedef(value_type(*arg2));
  type *promoted_type = nullptr;

  auto numeric = [](type *t) {
    return TYPE_CODE(t) == TYPE_CODE_FLT || TYPE_CODE(t) == TYPE_CODE_DECFLOAT ||
           is_integral_type(t);
  };
  if (!numeric(type1) || !numeric(type2))
    return;
  if (TYPE_CODE(type1) == TYPE_CODE_DECFLOAT || TYPE_CODE(type2) == TYPE_CODE_DECFLOAT)
    return;

  const struct builtin_type *bt = builtin_type(arch);
  if (TYPE_CODE(type1) == TYPE_CODE_FLT || TYPE_CODE(type2) == TYPE_CODE_FLT) {
    switch (language->la_language) {
    case language_c:
    case language_cplus:
    case language_asm:
    case language_objc:
    case language_opencl:
      // No promotion: the wider operand decides in value_binop.
      return;
    default:
      if (TYPE_LENGTH(type1) * 8 > static_cast<unsigned>(kvtarch_double_bit(arch)) ||
          TYPE_LENGTH(type2) * 8 > static_cast<unsigned>(kvtarch_double_bit(arch)))
        promoted_type = bt->builtin_long_double;
      else
        promoted_type = bt->builtin_double;
    }
  } else if (TYPE_CODE(type1) == TYPE_CODE_BOOL && TYPE_CODE(type2) == TYPE_CODE_BOOL) {
    return;
  } else {
    unsigned int promoted_len1 = TYPE_LENGTH(type1);
    unsigned int promoted_len2 = TYPE_LENGTH(type2);
    int is_unsigned1 = TYPE_UNSIGNED(type1);
    int is_unsigned2 = TYPE_UNSIGNED(type2);
    unsigned int result_len;
    int unsigned_operation;

    if (promoted_len1 < TYPE_LENGTH(bt->builtin_int)) {
      is_unsigned1 = 0;
      promoted_len1 = TYPE_LENGTH(bt->builtin_int);
    }
    if (promoted_len2 < TYPE_LENGTH(bt->builtin_int)) {
      is_unsigned2 = 0;
      promoted_len2 = TYPE_LENGTH(bt->builtin_int);
    }

    if (promoted_len1 > promoted_len2) {
      unsigned_operation = is_unsigned1;
      result_len = promoted_len1;
    } else if (promoted_len2 > promoted_len1) {
      unsigned_operation = is_unsigned2;
      result_len = promoted_len2;
    } else {
      unsigned_operation = is_unsigned1 || is_unsigned2;
      result_len = promoted_len1;
    }

    switch (language->la_language) {
    case language_c:
    case language_cplus:
    case language_asm:
    case language_objc:
      if (result_len <= TYPE_LENGTH(bt->builtin_int))
        promoted_type = unsigned_operation ? bt->builtin_unsigned_int : bt->builtin_int;
      else if (result_len <= TYPE_LENGTH(bt->builtin_long))
        promoted_type = unsigned_operation ? bt->builtin_unsigned_long : bt->builtin_long;
      else
        promoted_type =
            unsigned_operation ? bt->builtin_unsigned_long_long : bt->builtin_long_long;
      break;
    case language_opencl:
      if (result_len <= TYPE_LENGTH(lookup_signed_typename(language, arch, "int")))
        promoted_type = unsigned_operation ? lookup_unsigned_typename(language, arch, "int")
                                           : lookup_signed_typename(language, arch, "int");
      else if (result_len <= TYPE_LENGTH(lookup_signed_typename(language, arch, "long")))
        promoted_type = unsigned_operation ? lookup_unsigned_typename(language, arch, "long")
                                           : lookup_signed_typename(language, arch, "long");
      break;
    default:
      if (result_len > static_cast<unsigned>(kvtarch_long_bit(arch) / 8))
        promoted_type =
            unsigned_operation ? bt->builtin_unsigned_long_long : bt->builtin_long_long;
      else
        promoted_type = unsigned_operation ? bt->builtin_unsigned_long : bt->builtin_long;
      break;
    }
  }

  if (promoted_type != nullptr) {
    *arg1 = value_cast(promoted_type, *arg1);
    *arg2 = value_cast(promoted_type, *arg2);
  }
}

int ptrmath_type_p(const language_defn *lang, type *t) {
  t = check_typedef(t);
  if (TYPE_CODE(t) == TYPE_CODE_REF)
    t = TYPE_TARGET_TYPE(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_PTR:
  case TYPE_CODE_FUNC:
    return 1;
  case TYPE_CODE_ARRAY:
    return TYPE_VECTOR(t) ? 0 : lang->c_style_arrays;
  default:
    return 0;
  }
}

// ---- Helpers ----

value *eval_skip_value(expression *exp) {
  return value_from_longest(builtin_type(exp->kvtarch)->builtin_int, 1);
}

// Steps over the inline name of the member access at PC and evaluates
// its operand.
static value *eval_member_operand(expression *exp, int *pos, int pc, enum noside noside) {
  int len = static_cast<int>(exp->elts[pc + 1].longconst);
  *pos += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(len + 1));
  return evaluate_subexp(nullptr, exp, pos, noside);
}

// The member the access at PC names in ARG1 (WHAT says which kind of
// operand, for the errors), or a zero of its type without side effects.
static value *member_of(value *arg1, expression *exp, int pc, enum noside noside,
                        const char *what) {
  const char *name = &exp->elts[pc + 2].string;
  if (noside == EVAL_AVOID_SIDE_EFFECTS)
    return value_zero(lookup_struct_elt_type(value_type(arg1), name, 0), lval_memory);
  return value_struct_elt(&arg1, nullptr, name, nullptr, what);
}

bool evaluate_coerced_subscript(expression *exp, int *pos, enum noside noside, value **array,
                                value **index) {
  *array = evaluate_subexp_with_coercion(exp, pos, noside);
  *index = evaluate_subexp_with_coercion(exp, pos, noside);
  if (noside == EVAL_SKIP)
    return false;
  *array = coerce_ref(*array);
  return true;
}

value *evaluate_subexp_type_only(expression *exp, int *pos) {
  int oldpos = *pos;
  value *v = evaluate_subexp(nullptr, exp, pos, EVAL_AVOID_SIDE_EFFECTS);
  *pos = oldpos;
  return v;
}

static value *evaluate_subexp_for_sizeof(expression *exp, int *pos);

static type *bool_type(expression *exp) {
  return language_bool_type(exp->language_defn, exp->kvtarch);
}

static value *value_bool(expression *exp, int v) {
  return value_from_longest(bool_type(exp), v != 0);
}

// The subscript error by the type's name.
[[noreturn]] static void subscript_error(type *t) {
  if (TYPE_NAME(t) != nullptr)
    error(_("cannot subscript something of type `%s'"), TYPE_NAME(t));
  error(_("cannot subscript requested type"));
}

value *evaluate_subexp_with_coercion(expression *exp, int *pos, enum noside noside) {
  int pc = *pos;
  enum exp_opcode op = exp->elts[pc].opcode;
  if (op == OP_VAR_VALUE) {
    symbol *var = exp->elts[pc + 2].symbol;
    type *t = check_typedef(SYMBOL_TYPE(var));
    if (TYPE_CODE(t) == TYPE_CODE_ARRAY && !TYPE_VECTOR(t) &&
        (exp->language_defn->la_language == language_c ||
         exp->language_defn->la_language == language_cplus ||
         exp->language_defn->la_language == language_objc)) {
      (*pos) += 4;
      value *val = address_of_variable(var, exp->elts[pc + 1].block);
      return value_cast(lookup_pointer_type(TYPE_TARGET_TYPE(t)), val);
    }
  }
  return evaluate_subexp(nullptr, exp, pos, noside);
}

// ---- The standard evaluator ----

// After a binary operator's operands, its value when there is nothing of
// the operator's own to work out: when skipping, or for a user-defined
// operator; else null.
static value *binop_skipped_or_user(expression *exp, enum exp_opcode op, value *arg1,
                                    value *arg2, enum noside noside) {
  if (noside == EVAL_SKIP)
    return eval_skip_value(exp);
  if (binop_user_defined_p(op, arg1, arg2))
    return value_x_binop(arg1, arg2, op, OP_NULL, noside);
  return nullptr;
}

value *evaluate_subexp_standard(type *expect_type, expression *exp, int *pos,
                                enum noside noside) {
  value *arg1 = nullptr;
  value *arg2 = nullptr;
  value *arg3;
  int tem;
  int pc = (*pos)++;
  enum exp_opcode op = exp->elts[pc].opcode;
  kvtarch *arch = exp->kvtarch;

  switch (op) {
  case OP_SCOPE:
    tem = static_cast<int>(exp->elts[pc + 2].longconst);
    (*pos) += 4 + static_cast<int>(BYTES_TO_EXP_ELEM(tem + 1));
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    arg1 = value_aggregate_elt(exp->elts[pc + 1].type, &exp->elts[pc + 3].string, expect_type,
                               0, noside);
    if (arg1 == nullptr)
      error(_("There is no field named %s"), &exp->elts[pc + 3].string);
    return arg1;

  case OP_LONG:
    (*pos) += 3;
    return value_from_longest(exp->elts[pc + 1].type, exp->elts[pc + 2].longconst);

  case OP_DOUBLE:
    (*pos) += 3;
    return value_from_double(exp->elts[pc + 1].type, exp->elts[pc + 2].doubleconst);

  case OP_DECIMAL_FLOAT:
    (*pos) += 3;
    return value_from_decfloat(exp->elts[pc + 1].type, exp->elts[pc + 2].decfloatconst);

  case OP_ADL_FUNC:
  case OP_VAR_VALUE: {
    (*pos) += 3;
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    symbol *sym = exp->elts[pc + 2].symbol;
    if (sym == nullptr)
      error(_("No symbol \"%s\" in current context."), &exp->elts[pc + 5].string);
    value *ret = nullptr;
    kvt_exception e = kvt_catch(uiout, mask_error, [&] {
      ret = value_of_variable(sym, exp->elts[pc + 1].block);
    });
    if (e.reason < 0) {
      if (noside == EVAL_AVOID_SIDE_EFFECTS)
        return value_zero(SYMBOL_TYPE(sym), not_lval);
      throw_exception(e);
    }
    return ret;
  }

  case OP_LAST:
    (*pos) += 2;
    return access_value_history(exp->elts[pc + 1].longconst);

  case OP_REGISTER: {
    const char *name = &exp->elts[pc + 2].string;
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(exp->elts[pc + 1].longconst + 1));
    int regno = user_reg_map_name_to_regnum(arch, name, static_cast<int>(strlen(name)));
    if (regno == -1)
      error(_("Register $%s not available."), name);
    value *val;
    // Raw and pseudo registers have types without a frame; user registers
    // are always read.
    if (noside == EVAL_AVOID_SIDE_EFFECTS &&
        regno < kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch))
      val = value_zero(register_type(arch, regno), not_lval);
    else
      val = value_of_register(regno, get_selected_frame(nullptr));
    if (val == nullptr)
      error(_("Value of register %s not available."), name);
    return val;
  }

  case OP_BOOL:
    (*pos) += 2;
    return value_from_longest(bool_type(exp), exp->elts[pc + 1].longconst);

  case OP_INTERNALVAR:
    (*pos) += 2;
    return value_of_internalvar(arch, exp->elts[pc + 1].internalvar);

  case OP_STRING:
    tem = static_cast<int>(exp->elts[pc + 1].longconst);
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(tem + 1));
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    return value_string(&exp->elts[pc + 2].string, tem,
                        language_string_char_type(exp->language_defn, arch));

  case OP_OBJC_STRING_LITERAL: {
    tem = static_cast<int>(exp->elts[pc + 1].longconst);
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(tem + 1));
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    // The run time makes the object, with the text's NUL.
    value *object = value_nsstring(arch, &exp->elts[pc + 2].string, tem + 1);
    if (object == nullptr)
      noprocess();
    return object;
  }

  case OP_SELECTOR_LITERAL: {
    tem = static_cast<int>(exp->elts[pc + 1].longconst);
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(tem + 1));
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    // The record keeps the text with its NUL.
    CORE_ADDR selector = lookup_child_selector(arch, &exp->elts[pc + 2].string);
    return value_from_pointer(builtin_type(arch)->builtin_data_ptr, selector);
  }

  case OP_BITSTRING:
    tem = static_cast<int>(exp->elts[pc + 1].longconst);
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM((tem + 7) / 8));
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    return value_bitstring(&exp->elts[pc + 2].string, tem, builtin_type(arch)->builtin_int);

  case OP_ARRAY:
    (*pos)--;
    return evaluate_array_literal(expect_type, exp, pos, noside);

  case TERNOP_SLICE:
  case TERNOP_SLICE_COUNT: {
    value *array = evaluate_subexp(nullptr, exp, pos, noside);
    value *low = evaluate_subexp(nullptr, exp, pos, noside);
    // A slice's upper bound, or a counted slice's length.
    value *high = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    LONGEST lowbound = value_as_long(low), last = value_as_long(high);
    LONGEST length = last;
    if (op == TERNOP_SLICE &&
        (__builtin_sub_overflow(last, lowbound, &length) || __builtin_add_overflow(length, 1, &length)))
      error(_("slice out of range"));
    return value_slice(array, longest_to_int(lowbound), longest_to_int(length));
  }

  case TERNOP_COND:
    // Skip third and second args to evaluate the first one.
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside != EVAL_SKIP && value_logical_not(arg1)) {
      evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
      return evaluate_subexp(nullptr, exp, pos, noside);
    } else {
      arg2 = evaluate_subexp(nullptr, exp, pos, noside);
      evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
      return arg2;
    }

  case OP_FUNCALL:
  case OP_FORTRAN_ARGLIST:
  case OP_OBJC_MESSAGE:
    (*pos)--;
    return evaluate_funcall(expect_type, exp, pos, noside);

  case OP_COMPLEX_PAIR:
    (*pos) += 2;
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    return value_literal_complex(arg1, arg2, exp->elts[pc + 1].type);

  case STRUCTOP_STRUCT:
    arg1 = eval_member_operand(exp, pos, pc, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    return member_of(arg1, exp, pc, noside, "structure");

  case STRUCTOP_PTR:
    arg1 = eval_member_operand(exp, pos, pc, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    // A user "->" applies while the operand asks for it.
    while (unop_user_defined_p(op, arg1)) {
      value *value = nullptr;
      kvt_exception e = kvt_catch(uiout, mask_error, [&] { value = value_x_unop(arg1, op, noside); });
      if (e.reason < 0) {
        if (e.code == err_not_found)
          break;
        throw_exception(e);
      }
      arg1 = value;
    }
    return member_of(arg1, exp, pc, noside, "structure pointer");

  case STRUCTOP_MEMBER:
  case STRUCTOP_MPTR: {
    if (op == STRUCTOP_MEMBER)
      arg1 = evaluate_subexp_for_address(exp, pos, noside);
    else
      arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    int mptr = *pos;
    arg2 = evaluate_member_pointer(exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    type *t = check_typedef(value_type(arg2));
    switch (TYPE_CODE(t)) {
    case TYPE_CODE_METHODPTR:
      if (noside == EVAL_AVOID_SIDE_EFFECTS)
        return value_zero(TYPE_TARGET_TYPE(t), not_lval);
      // OBJ.CLASS::METHOD names CLASS's own method, virtual or not.
      if (exp->elts[mptr].opcode == OP_SCOPE)
        if (value *own = value_qualified_virtual_method(exp->elts[mptr + 1].type,
                                                        &exp->elts[mptr + 3].string))
          return own;
      arg2 = cplus_method_ptr_to_value(&arg1, arg2);
      if (TYPE_CODE(value_type(arg2)) != TYPE_CODE_PTR)
        internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                       "TYPE_CODE (value_type (arg2)) == TYPE_CODE_PTR");
      return value_ind(arg2);
    case TYPE_CODE_MEMBERPTR:
      // The object's address as a pointer to the member's class.
      arg1 = value_cast_pointers(lookup_pointer_type(TYPE_DOMAIN_TYPE(t)), arg1);
      {
        LONGEST mem_offset = value_as_long(arg2);
        // Address arithmetic: any offset a member pointer holds wraps.
        arg3 = value_from_pointer(lookup_pointer_type(TYPE_TARGET_TYPE(t)),
                                  static_cast<ULONGEST>(value_as_long(arg1)) +
                                      static_cast<ULONGEST>(mem_offset));
      }
      return value_ind(arg3);
    default:
      error(_("non-pointer-to-member value used in pointer-to-member construct"));
    }
  }

  case OP_PARAM_TYPE_LIST: {
    // A temporary method type with the listed parameters selects one
    // overload of the operand.
    int nargs = static_cast<int>(exp->elts[pc + 1].longconst);
    (*pos) += 3 + nargs;
    type *temp_type = alloc_type_arch(arch);
    TYPE_MAIN_TYPE(temp_type)->code = TYPE_CODE_METHOD;
    TYPE_LENGTH(temp_type) = 1;
    TYPE_VPTR_FIELDNO(temp_type) = -1;
    TYPE_CHAIN(temp_type) = temp_type;
    TYPE_NFIELDS(temp_type) = nargs;
    TYPE_FIELDS(temp_type) =
        static_cast<field *>(TYPE_ZALLOC(temp_type, (nargs > 0 ? nargs : 1) * sizeof(field)));
    for (int i = 0; i < nargs; i++)
      TYPE_FIELD_TYPE(temp_type, i) = exp->elts[pc + 2 + i].type;
    return evaluate_subexp(temp_type, exp, pos, noside);
  }

  case BINOP_CONCAT:
    arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
    arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
    if (value *done = binop_skipped_or_user(exp, op, arg1, arg2, noside))
      return done;
    return value_concat(arg1, arg2);

  case BINOP_ASSIGN:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(value_type(arg1), exp, pos, noside);
    if (noside == EVAL_SKIP || noside == EVAL_AVOID_SIDE_EFFECTS)
      return arg1;
    if (binop_user_defined_p(op, arg1, arg2))
      return value_x_binop(arg1, arg2, op, OP_NULL, noside);
    return value_assign(arg1, arg2);

  case BINOP_ASSIGN_MODIFY: {
    (*pos) += 2;
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(value_type(arg1), exp, pos, noside);
    if (noside == EVAL_SKIP || noside == EVAL_AVOID_SIDE_EFFECTS)
      return arg1;
    enum exp_opcode mod = exp->elts[pc + 1].opcode;
    if (binop_user_defined_p(op, arg1, arg2))
      return value_x_binop(arg1, arg2, BINOP_ASSIGN_MODIFY, mod, noside);
    if (mod == BINOP_ADD && ptrmath_type_p(exp->language_defn, value_type(arg1)) &&
        is_integral_type(value_type(arg2)))
      arg2 = value_ptradd(arg1, value_as_long(arg2));
    else if (mod == BINOP_SUB && ptrmath_type_p(exp->language_defn, value_type(arg1)) &&
             is_integral_type(value_type(arg2)))
      arg2 = value_ptrsub(arg1, value_as_long(arg2));
    else {
      value *tmp = arg1;
      // For shifts and exponentiation only the left side is promoted.
      if ((mod == BINOP_LSH || mod == BINOP_RSH || mod == BINOP_EXP) &&
          is_integral_type(value_type(arg2)))
        unop_promote(exp->language_defn, arch, &tmp);
      else
        binop_promote(exp->language_defn, arch, &tmp, &arg2);
      arg2 = value_binop(tmp, arg2, mod);
    }
    return value_assign(arg1, arg2);
  }

  case BINOP_ADD:
  case BINOP_SUB:
    arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
    arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
    if (value *done = binop_skipped_or_user(exp, op, arg1, arg2, noside))
      return done;
    if (op == BINOP_SUB && ptrmath_type_p(exp->language_defn, value_type(arg1)) &&
        ptrmath_type_p(exp->language_defn, value_type(arg2))) {
      // Pointer difference: an element count as a long.
      return value_from_longest(builtin_type(arch)->builtin_long,
                                value_as_long(value_ptrdiff(arg1, arg2)));
    }
    if (ptrmath_type_p(exp->language_defn, value_type(arg1)) &&
        is_integral_type(value_type(arg2)))
      return op == BINOP_ADD ? value_ptradd(arg1, value_as_long(arg2))
                             : value_ptrsub(arg1, value_as_long(arg2));
    // An integer plus a pointer; not minus one.
    if (op == BINOP_ADD && ptrmath_type_p(exp->language_defn, value_type(arg2)) &&
        is_integral_type(value_type(arg1)))
      return value_ptradd(arg2, value_as_long(arg1));
    binop_promote(exp->language_defn, arch, &arg1, &arg2);
    return value_binop(arg1, arg2, op);

  case BINOP_EXP:
  case BINOP_MUL:
  case BINOP_DIV:
  case BINOP_INTDIV:
  case BINOP_REM:
  case BINOP_MOD:
  case BINOP_LSH:
  case BINOP_RSH:
  case BINOP_BITWISE_AND:
  case BINOP_BITWISE_IOR:
  case BINOP_BITWISE_XOR:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    if (value *done = binop_skipped_or_user(exp, op, arg1, arg2, noside))
      return done;
    // Only the type is wanted: a zero divisor must not fail.
    if (noside == EVAL_AVOID_SIDE_EFFECTS &&
        (op == BINOP_DIV || op == BINOP_INTDIV || op == BINOP_REM || op == BINOP_MOD) &&
        value_logical_not(arg2))
      arg2 = value_one(value_type(arg2), not_lval);
    if ((op == BINOP_LSH || op == BINOP_RSH || op == BINOP_EXP) &&
        is_integral_type(value_type(arg2)))
      unop_promote(exp->language_defn, arch, &arg1);
    else
      binop_promote(exp->language_defn, arch, &arg1, &arg2);
    return value_binop(arg1, arg2, op);

  case BINOP_RANGE:
    evaluate_subexp(nullptr, exp, pos, noside);
    evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    error(_("':' operator used in invalid context"));

  case BINOP_SUBSCRIPT: {
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    if (value *done = binop_skipped_or_user(exp, op, arg1, arg2, noside))
      return done;
    arg1 = coerce_ref(arg1);
    type *t = check_typedef(value_type(arg1));
    if (TYPE_CODE(t) != TYPE_CODE_ARRAY && TYPE_CODE(t) != TYPE_CODE_PTR)
      subscript_error(t);
    if (noside == EVAL_AVOID_SIDE_EFFECTS)
      return value_zero(TYPE_TARGET_TYPE(t), VALUE_LVAL(arg1));
    return value_subscript(arg1, value_as_long(arg2));
  }

  case MULTI_SUBSCRIPT: {
    (*pos) += 2;
    int nargs = longest_to_int(exp->elts[pc + 1].longconst);
    arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
    while (nargs-- > 0) {
      arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
      if (noside == EVAL_SKIP)
        continue;
      if (noside == EVAL_AVOID_SIDE_EFFECTS) {
        // The first subscript gives the element type; the rest are only
        // stepped over.
        type *t = check_typedef(value_type(arg1));
        if (TYPE_TARGET_TYPE(t) == nullptr)
          subscript_error(t);
        arg1 = value_zero(TYPE_TARGET_TYPE(t), VALUE_LVAL(arg1));
        noside = EVAL_SKIP;
        continue;
      }
      if (binop_user_defined_p(op, arg1, arg2)) {
        arg1 = value_x_binop(arg1, arg2, op, OP_NULL, noside);
        continue;
      }
      arg1 = coerce_ref(arg1);
      type *t = check_typedef(value_type(arg1));
      switch (TYPE_CODE(t)) {
      case TYPE_CODE_PTR:
      case TYPE_CODE_ARRAY:
      case TYPE_CODE_STRING:
        arg1 = value_subscript(arg1, value_as_long(arg2));
        break;
      case TYPE_CODE_BITSTRING:
        arg1 = value_bitstring_subscript(bool_type(exp), arg1, value_as_long(arg2));
        break;
      default:
        subscript_error(t);
      }
    }
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    return arg1;
  }

  case BINOP_LOGICAL_AND:
  case BINOP_LOGICAL_OR: {
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP) {
      evaluate_subexp(nullptr, exp, pos, noside);
      return eval_skip_value(exp);
    }
    arg2 = evaluate_subexp_type_only(exp, pos);
    if (binop_user_defined_p(op, arg1, arg2)) {
      arg2 = evaluate_subexp(nullptr, exp, pos, noside);
      return value_x_binop(arg1, arg2, op, OP_NULL, noside);
    }
    tem = value_logical_not(arg1);
    // The right operand runs only when the left one does not decide.
    bool decided = op == BINOP_LOGICAL_AND ? tem : !tem;
    arg2 = evaluate_subexp(nullptr, exp, pos, decided ? EVAL_SKIP : noside);
    return value_bool(exp, decided ? !tem : !value_logical_not(arg2));
  }

  COMPARISON_OPCODE_CASES:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(value_type(arg1), exp, pos, noside);
    if (value *done = binop_skipped_or_user(exp, op, arg1, arg2, noside))
      return done;
    binop_promote(exp->language_defn, arch, &arg1, &arg2);
    switch (op) {
    case BINOP_EQUAL:
      tem = value_equal(arg1, arg2);
      break;
    case BINOP_NOTEQUAL:
      tem = !value_equal(arg1, arg2);
      break;
    case BINOP_LESS:
      tem = value_less(arg1, arg2);
      break;
    case BINOP_GTR:
      tem = value_less(arg2, arg1);
      break;
    case BINOP_GEQ:
      tem = value_less(arg2, arg1) || value_equal(arg1, arg2);
      break;
    default:
      tem = value_less(arg1, arg2) || value_equal(arg1, arg2);
      break;
    }
    return value_bool(exp, tem);

  case BINOP_REPEAT: {
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    type *t = check_typedef(value_type(arg2));
    if (TYPE_CODE(t) != TYPE_CODE_INT)
      error(_("Non-integral right operand for \"@\" operator."));
    if (noside == EVAL_AVOID_SIDE_EFFECTS) {
      // The type only, with no contents: a large count would otherwise
      // hold as many zero bytes.  It designates what "print" would read.
      int count = longest_to_int(value_as_long(arg2));
      if (count < 1)
        error(_("Invalid number %d of repetitions."), count);
      // Counted from a lower bound of 1 (Ada, Fortran), the largest count
      // has no high bound in int.
      type *array = repeat_array_type(value_type(arg1), count);
      return value_at_lazy(array, VALUE_LVAL(arg1) == lval_memory ? value_address(arg1) : 0);
    }
    return value_repeat(arg1, longest_to_int(value_as_long(arg2)));
  }

  case BINOP_COMMA:
    evaluate_subexp(nullptr, exp, pos, noside);
    return evaluate_subexp(nullptr, exp, pos, noside);

  case UNOP_PLUS:
  case UNOP_NEG:
  case UNOP_COMPLEMENT:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    if (unop_user_defined_p(op, arg1))
      return value_x_unop(arg1, op, noside);
    unop_promote(exp->language_defn, arch, &arg1);
    if (op == UNOP_PLUS)
      return value_pos(arg1);
    if (op == UNOP_NEG)
      return value_neg(arg1);
    return value_complement(arg1);

  case UNOP_LOGICAL_NOT:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    if (unop_user_defined_p(op, arg1))
      return value_x_unop(arg1, op, noside);
    return value_bool(exp, value_logical_not(arg1));

  case UNOP_IND: {
    if (expect_type != nullptr && TYPE_CODE(expect_type) == TYPE_CODE_PTR)
      expect_type = TYPE_TARGET_TYPE(check_typedef(expect_type));
    arg1 = evaluate_subexp(expect_type, exp, pos, noside);
    type *t = check_typedef(value_type(arg1));
    if (TYPE_CODE(t) == TYPE_CODE_METHODPTR || TYPE_CODE(t) == TYPE_CODE_MEMBERPTR)
      error(_("Attempt to dereference pointer to member without an object"));
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    if (unop_user_defined_p(op, arg1))
      return value_x_unop(arg1, op, noside);
    if (noside == EVAL_AVOID_SIDE_EFFECTS) {
      if (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF ||
          TYPE_CODE(t) == TYPE_CODE_ARRAY)
        return value_zero(TYPE_TARGET_TYPE(t), lval_memory);
      if (TYPE_CODE(t) == TYPE_CODE_INT)
        return value_zero(builtin_type(arch)->builtin_int, lval_memory);
      error(_("Attempt to take contents of a non-pointer value."));
    }
    // An integer is taken as an address, of an int.
    if (TYPE_CODE(t) == TYPE_CODE_INT)
      return value_at_lazy(builtin_type(arch)->builtin_int, value_as_address(arg1));
    return value_ind(arg1);
  }

  case UNOP_ADDR:
    if (noside == EVAL_SKIP) {
      evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
      return eval_skip_value(exp);
    }
    return evaluate_subexp_for_address(exp, pos, noside);

  case UNOP_SIZEOF:
    if (noside == EVAL_SKIP) {
      evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
      return eval_skip_value(exp);
    }
    return evaluate_subexp_for_sizeof(exp, pos);

  case UNOP_CAST: {
    (*pos) += 2;
    type *t = exp->elts[pc + 1].type;
    arg1 = evaluate_subexp(t, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    if (t != value_type(arg1))
      arg1 = value_cast(t, arg1);
    return arg1;
  }

  case UNOP_DYNAMIC_CAST:
  case UNOP_REINTERPRET_CAST: {
    (*pos) += 2;
    type *t = exp->elts[pc + 1].type;
    arg1 = evaluate_subexp(t, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    return op == UNOP_DYNAMIC_CAST ? value_dynamic_cast(t, arg1) : value_reinterpret_cast(t, arg1);
  }

  case UNOP_MEMVAL:
  case UNOP_MEMVAL_TLS: {
    // A thread-local one names its object file before the type.
    int tls = op == UNOP_MEMVAL_TLS;
    (*pos) += 2 + tls;
    arg1 = evaluate_subexp(expect_type, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    type *t = exp->elts[pc + 1 + tls].type;
    if (noside == EVAL_AVOID_SIDE_EFFECTS)
      return value_zero(t, lval_memory);
    CORE_ADDR addr = value_as_address(arg1);
    if (tls)
      addr = target_translate_tls_address(exp->elts[pc + 1].objfile, addr);
    return value_at_lazy(t, addr);
  }

  case UNOP_PREINCREMENT:
  case UNOP_PREDECREMENT:
  case UNOP_POSTINCREMENT:
  case UNOP_POSTDECREMENT: {
    arg1 = evaluate_subexp(expect_type, exp, pos, noside);
    if (noside == EVAL_SKIP || noside == EVAL_AVOID_SIDE_EFFECTS)
      return arg1;
    if (unop_user_defined_p(op, arg1))
      return value_x_unop(arg1, op, noside);
    bool inc = op == UNOP_PREINCREMENT || op == UNOP_POSTINCREMENT;
    value *old = (op == UNOP_POSTINCREMENT || op == UNOP_POSTDECREMENT) ? value_non_lval(arg1)
                                                                        : nullptr;
    if (ptrmath_type_p(exp->language_defn, value_type(arg1)))
      arg2 = value_ptradd(arg1, inc ? 1 : -1);
    else {
      value *tmp = arg1;
      arg2 = value_one(value_type(arg1), not_lval);
      binop_promote(exp->language_defn, arch, &tmp, &arg2);
      arg2 = value_binop(tmp, arg2, inc ? BINOP_ADD : BINOP_SUB);
    }
    arg3 = value_assign(arg1, arg2);
    return old != nullptr ? old : arg3;
  }

  case OP_THIS:
    (*pos) += 1;
    return value_of_this(1);

  case OP_OBJC_SELF:
    (*pos) += 1;
    return value_of_local("self", 1);

  case OP_TYPE: {
    (*pos) += 2;
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    if (noside == EVAL_AVOID_SIDE_EFFECTS) {
      type *t = exp->elts[pc + 1].type;
      // Resolve stubs, but keep the typedef for whatis.
      type *resolved = check_typedef(t);
      if (TYPE_CODE(t) == TYPE_CODE_TYPEDEF && TYPE_TARGET_TYPE(t) != nullptr)
        return allocate_value(TYPE_TARGET_TYPE(t));
      (void)resolved;
      return allocate_value(t);
    }
    error(_("Attempt to use a type name as an expression"));
  }

  default:
    error(_("KVT does not (yet) know how to evaluate that kind of expression"));
  }
}

value *evaluate_member_pointer(expression *exp, int *pos, enum noside noside) {
  if (exp->elts[*pos].opcode != OP_SCOPE || noside == EVAL_SKIP)
    return evaluate_subexp(nullptr, exp, pos, noside);
  return evaluate_subexp_for_address(exp, pos, noside);
}

// The address of what the subexpression designates.
value *evaluate_subexp_for_address(expression *exp, int *pos, enum noside noside) {
  int pc = *pos;
  enum exp_opcode op = exp->elts[pc].opcode;
  value *x;

  switch (op) {
  case UNOP_IND:
    (*pos)++;
    x = evaluate_subexp(nullptr, exp, pos, noside);
    // The address of *p is p, unless "*" is a user operator.
    if (unop_user_defined_p(op, x)) {
      x = value_x_unop(x, op, noside);
      goto default_case_after_eval;
    }
    return coerce_array(x);

  case UNOP_MEMVAL:
    (*pos) += 3;
    return value_cast(lookup_pointer_type(exp->elts[pc + 1].type),
                      evaluate_subexp(nullptr, exp, pos, noside));

  case OP_VAR_VALUE: {
    symbol *var = exp->elts[pc + 2].symbol;
    // A reference goes the general way: its address is the referent's.
    if (TYPE_CODE(SYMBOL_TYPE(var)) == TYPE_CODE_REF)
      goto default_case;
    (*pos) += 4;
    if (noside == EVAL_AVOID_SIDE_EFFECTS) {
      type *t = lookup_pointer_type(SYMBOL_TYPE(var));
      enum address_class sym_class = static_cast<enum address_class>(SYMBOL_CLASS(var));
      if (sym_class == LOC_CONST || sym_class == LOC_CONST_BYTES || sym_class == LOC_REGISTER)
        error(_("Attempt to take address of register or constant."));
      return value_zero(t, not_lval);
    }
    return address_of_variable(var, exp->elts[pc + 1].block);
  }

  case OP_SCOPE: {
    int tem = static_cast<int>(exp->elts[pc + 2].longconst);
    (*pos) += 5 + static_cast<int>(BYTES_TO_EXP_ELEM(tem + 1));
    x = value_aggregate_elt(exp->elts[pc + 1].type, &exp->elts[pc + 3].string, nullptr, 1,
                            noside);
    if (x == nullptr)
      error(_("There is no field named %s"), &exp->elts[pc + 3].string);
    return x;
  }

  default:
  default_case:
    x = evaluate_subexp(nullptr, exp, pos, noside);
  default_case_after_eval:
    if (noside == EVAL_AVOID_SIDE_EFFECTS) {
      type *t = check_typedef(value_type(x));
      // A reference first: its address is its referent's, even when the
      // reference itself lies in memory (no pointer to a reference).
      if (TYPE_CODE(t) == TYPE_CODE_REF)
        return value_zero(lookup_pointer_type(TYPE_TARGET_TYPE(t)), not_lval);
      if (VALUE_LVAL(x) == lval_memory || value_must_coerce_to_target(x))
        return value_zero(lookup_pointer_type(value_type(x)), not_lval);
      error(_("Attempt to take address of value not located in memory."));
    }
    return value_addr(x);
  }
}

// sizeof from types alone where it can be: no value of a large pointed-to
// object is made.
static value *evaluate_subexp_for_sizeof(expression *exp, int *pos) {
  type *size_type = builtin_type(exp->kvtarch)->builtin_int;
  int pc = *pos;
  enum exp_opcode op = exp->elts[pc].opcode;
  value *val;
  type *t;

  switch (op) {
  case UNOP_IND:
    (*pos)++;
    val = evaluate_subexp(nullptr, exp, pos, EVAL_AVOID_SIDE_EFFECTS);
    t = check_typedef(value_type(val));
    if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF &&
        TYPE_CODE(t) != TYPE_CODE_ARRAY)
      error(_("Attempt to take contents of a non-pointer value."));
    t = check_typedef(TYPE_TARGET_TYPE(t));
    return value_from_longest(size_type, sizeof_length(t));

  case UNOP_MEMVAL:
    (*pos) += 3;
    t = check_typedef(exp->elts[pc + 1].type);
    return value_from_longest(size_type, sizeof_length(t));

  case OP_VAR_VALUE:
    (*pos) += 4;
    t = check_typedef(SYMBOL_TYPE(exp->elts[pc + 2].symbol));
    return value_from_longest(size_type, sizeof_length(t));

  default:
    val = evaluate_subexp(nullptr, exp, pos, EVAL_AVOID_SIDE_EFFECTS);
    return value_from_longest(size_type, sizeof_length(value_type(val)));
  }
}

const exp_descriptor exp_descriptor_standard = exp_descriptor_evaluating(evaluate_subexp_standard);
