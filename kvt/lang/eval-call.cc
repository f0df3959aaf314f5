// Calls in expressions: plain calls, method calls through "." and "->",
// calls through member pointers, qualified and argument-dependent calls
// with overload resolution in C++, the Fortran argument list (a call, an
// element or a substring), and the Objective-C message send.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/cp/cp-abi.h"
#include "kvt/cp/cp-namespace.h"
#include "kvt/lang/f-lang.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/exceptions.h"
#include "kvt/frame/stack.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/infcall/infcall.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/target/target.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/frame/blockframe.h"
#include "kvt/lang/objc-lang.h"
#include "kvt/lang/valprint.h"
#include "kvt/value/value.h"

// Steps over the subexpression at POS without evaluating it.
static void skip_subexp(expression *exp, int *pos) {
  evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
}

// Calls FUNCTION with NARGS arguments, or only computes its result type.
static value *call_or_type(expression *exp, enum noside noside, value **argvec, int nargs) {
  if (noside == EVAL_SKIP)
    return eval_skip_value(exp);
  if (argvec[0] == nullptr)
    error(_("Cannot evaluate function -- may be inlined"));
  if (noside == EVAL_AVOID_SIDE_EFFECTS) {
    type *ftype = value_type(argvec[0]);
    if (TYPE_CODE(ftype) == TYPE_CODE_INTERNAL_FUNCTION)
      return value_zero(builtin_type(exp->kvtarch)->builtin_int, not_lval);
    if (TYPE_CODE(ftype) == TYPE_CODE_PTR)
      ftype = TYPE_TARGET_TYPE(ftype);
    if (ftype != nullptr && TYPE_TARGET_TYPE(ftype) != nullptr)
      return allocate_value(TYPE_TARGET_TYPE(ftype));
    error(_("Expression of type other than \"Function returning ...\" used as function"));
  }
  if (TYPE_CODE(value_type(argvec[0])) == TYPE_CODE_INTERNAL_FUNCTION) {
    // The function may run commands, and they may drop the symbols the
    // rest of the expression names.
    unsigned long frees = objfile_storage_frees();
    value *result = call_internal_function(exp->kvtarch, exp->language_defn, argvec[0], nargs,
                                           argvec + 1);
    if (objfile_storage_frees() != frees)
      symbols_changed_in_call(value_internal_function_name(argvec[0]));
    return result;
  }
  return call_function_by_hand(argvec[0], nargs, argvec + 1);
}

static value *evaluate_funcall_1(type *, expression *exp, int *pos, enum noside noside) {
  int pc = *pos;
  (*pos) += 3;
  int nargs = longest_to_int(exp->elts[pc + 1].longconst);
  std::vector<value *> argvec(nargs + 3, nullptr);
  enum exp_opcode op = exp->elts[*pos].opcode;
  int tem = 1;
  int static_memfuncp = 0;
  value *arg2 = nullptr;
  const char *tstr = nullptr;
  int save_pos1 = -1;
  symbol *function = nullptr;
  const char *function_name = nullptr;
  bool overload = overload_resolution && exp->language_defn->la_language == language_cplus;

  if (op == STRUCTOP_MEMBER || op == STRUCTOP_MPTR) {
    nargs++;
    // First, evaluate the structure into arg2.
    int pc2 = (*pos)++;
    if (noside == EVAL_SKIP) {
      skip_subexp(exp, pos);
      skip_subexp(exp, pos);
    } else {
      if (op == STRUCTOP_MEMBER)
        arg2 = evaluate_subexp_for_address(exp, pos, noside);
      else
        arg2 = evaluate_subexp(nullptr, exp, pos, noside);
      // The method pointer.  OBJ.CLASS::METHOD (ARGS) arrives as the bare
      // CLASS::METHOD; named so, a virtual method is CLASS's own and is
      // called without the virtual table.  A pointer to it written out,
      // (OBJ.*&CLASS::METHOD) (ARGS), goes through the table.
      int mptr = *pos;
      value *arg1 = evaluate_member_pointer(exp, pos, noside);
      type *t = check_typedef(value_type(arg1));
      if (TYPE_CODE(t) != TYPE_CODE_METHODPTR)
        error(_("Non-pointer-to-member value used in pointer-to-member construct"));
      value *qualified = nullptr;
      type *scope = nullptr;
      if (noside == EVAL_NORMAL && exp->elts[mptr].opcode == OP_SCOPE) {
        scope = exp->elts[mptr + 1].type;
        qualified = value_qualified_virtual_method(scope, &exp->elts[mptr + 3].string);
      }
      if (noside == EVAL_AVOID_SIDE_EFFECTS)
        argvec[0] = value_zero(TYPE_TARGET_TYPE(t), not_lval);
      else if (qualified != nullptr) {
        argvec[0] = qualified;
        arg2 = value_cast(lookup_pointer_type(scope), arg2);
      } else
        argvec[0] = cplus_method_ptr_to_value(&arg2, arg1);
      argvec[1] = arg2;
    }
    (void)pc2;
    tem = 2;
  } else if (op == STRUCTOP_STRUCT || op == STRUCTOP_PTR) {
    nargs++;
    int pc2 = (*pos)++;
    int tem2 = longest_to_int(exp->elts[pc2 + 1].longconst);
    *pos += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(tem2 + 1));
    tstr = &exp->elts[pc2 + 2].string;
    if (noside == EVAL_SKIP)
      skip_subexp(exp, pos);
    else if (op == STRUCTOP_STRUCT)
      arg2 = evaluate_subexp_for_address(exp, pos, noside);
    else {
      arg2 = evaluate_subexp(nullptr, exp, pos, noside);
      // A user "->" applies while the object asks for it.
      while (unop_user_defined_p(op, arg2)) {
        value *v = nullptr;
        kvt_exception e = kvt_catch(uiout, mask_error, [&] { v = value_x_unop(arg2, op, noside); });
        if (e.reason < 0) {
          if (e.code == err_not_found)
            break;
          throw_exception(e);
        }
        arg2 = v;
      }
    }
    tem = 2;
  } else if (op == OP_SCOPE && overload) {
    // Unpack it locally so we can properly handle overload resolution.
    int local_tem = longest_to_int(exp->elts[pc + 5].longconst);
    (*pos) += 5 + static_cast<int>(BYTES_TO_EXP_ELEM(local_tem + 1));
    type *t = exp->elts[pc + 4].type;
    tstr = &exp->elts[pc + 6].string;
    t = check_typedef(t);
    if (TYPE_CODE(t) == TYPE_CODE_NAMESPACE) {
      function = cp_lookup_symbol_namespace(TYPE_TAG_NAME(t), tstr, get_selected_block(nullptr),
                                            VAR_DOMAIN);
      if (function == nullptr)
        error(_("No symbol \"%s\" in namespace \"%s\"."), tstr, TYPE_TAG_NAME(t));
      tem = 1;
    } else {
      if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
        internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                       "TYPE_CODE (type) == TYPE_CODE_STRUCT || TYPE_CODE (type) == "
                       "TYPE_CODE_UNION");
      function_name = tstr;
      arg2 = value_zero(t, lval_memory);
      ++nargs;
      tem = 2;
    }
  } else if (op == OP_ADL_FUNC) {
    save_pos1 = *pos;
    tem = 1;
    int func_name_len = longest_to_int(exp->elts[save_pos1 + 3].longconst);
    (*pos) += 6 + static_cast<int>(BYTES_TO_EXP_ELEM(func_name_len + 1));
  } else {
    // Non-method function call.
    save_pos1 = *pos;
    tem = 1;
    if (overload && op == OP_VAR_VALUE) {
      // The callee is chosen after the arguments' types are known.
      (*pos) += 4;
    } else {
      argvec[0] = evaluate_subexp_with_coercion(exp, pos, noside);
      type *ftype = value_type(argvec[0]);
      if (ftype != nullptr && TYPE_CODE(ftype) == TYPE_CODE_PTR)
        ftype = TYPE_TARGET_TYPE(ftype);
      if (ftype != nullptr && TYPE_CODE(ftype) == TYPE_CODE_FUNC) {
        for (; tem <= nargs && tem <= TYPE_NFIELDS(ftype); tem++)
          argvec[tem] = evaluate_subexp(TYPE_FIELD_TYPE(ftype, tem - 1), exp, pos, noside);
      }
    }
  }

  // Evaluate arguments.
  for (; tem <= nargs; tem++)
    argvec[tem] = evaluate_subexp_with_coercion(exp, pos, noside);
  argvec[tem] = nullptr;

  if (noside == EVAL_SKIP)
    return eval_skip_value(exp);

  auto arg_types = [&](int first, int count) {
    std::vector<type *> types(count > 0 ? count : 1);
    for (int i = 0; i < count; i++)
      types[i] = value_type(argvec[first + i]);
    return types;
  };
  // What each argument is, for the references it may bind to.
  auto arg_kinds = [&](int first, int count) {
    std::vector<arg_kind> kinds(count > 0 ? count : 1);
    for (int i = 0; i < count; i++)
      kinds[i] = value_arg_kind(argvec[first + i]);
    return kinds;
  };

  if (op == OP_ADL_FUNC) {
    symbol *symp;
    // The function name, copied from the record.
    int name_len = longest_to_int(exp->elts[save_pos1 + 3].longconst);
    std::string func_name(&exp->elts[save_pos1 + 4].string, name_len);
    std::vector<type *> types = arg_types(1, nargs);
    std::vector<arg_kind> kinds = arg_kinds(1, nargs);
    find_overload_match(types.data(), nargs, func_name.c_str(), NON_METHOD, 0, nullptr,
                        nullptr, nullptr, &symp, nullptr, 0, kinds.data());
    // Now fix the expression being evaluated.
    exp->elts[save_pos1 + 2].symbol = symp;
    argvec[0] = evaluate_subexp_with_coercion(exp, &save_pos1, noside);
  }

  if (op == STRUCTOP_STRUCT || op == STRUCTOP_PTR || (op == OP_SCOPE && function_name != nullptr)) {
    int static_memfunc = 0;
    argvec[1] = arg2;
    if (overload) {
      value *valp = nullptr;
      std::vector<type *> types = arg_types(1, nargs);
      std::vector<arg_kind> kinds = arg_kinds(1, nargs);
      find_overload_match(types.data(), nargs, tstr, METHOD, 0, &arg2, nullptr, &valp, nullptr,
                          &static_memfunc, 0, kinds.data());
      if (op == OP_SCOPE && !static_memfunc)
        error(_("Call to overloaded function %s requires `this' pointer"), tstr);
      argvec[1] = arg2;
      argvec[0] = valp;
    } else {
      value *temp = arg2;
      argvec[0] = value_struct_elt(&temp, argvec.data() + 1, tstr, &static_memfunc,
                                   op == STRUCTOP_STRUCT ? "structure" : "structure pointer");
      // value_struct_elt updates temp with the correct value of the
      // object pointer: the object's address plus its embedded offset.
      arg2 = value_from_longest(lookup_pointer_type(value_type(temp)),
                                value_address(temp) + value_embedded_offset(temp));
      argvec[1] = arg2;
    }
    static_memfuncp = static_memfunc;
    if (static_memfuncp) {
      argvec[1] = argvec[0];
      nargs--;
      return call_or_type(exp, noside, argvec.data() + 1, nargs);
    }
  } else if (op == STRUCTOP_MEMBER || op == STRUCTOP_MPTR) {
    argvec[1] = arg2;
  } else if (op == OP_VAR_VALUE || (op == OP_SCOPE && function != nullptr)) {
    if (overload) {
      symbol *symp;
      int no_adl = 0;
      if (op == OP_VAR_VALUE)
        function = exp->elts[save_pos1 + 2].symbol;
      else
        no_adl = 1;
      std::vector<type *> types = arg_types(1, nargs);
      std::vector<arg_kind> kinds = arg_kinds(1, nargs);
      find_overload_match(types.data(), nargs, nullptr, NON_METHOD, 0, nullptr, function,
                          nullptr, &symp, nullptr, no_adl, kinds.data());
      if (op == OP_VAR_VALUE) {
        // Now fix the expression being evaluated.
        exp->elts[save_pos1 + 2].symbol = symp;
        argvec[0] = evaluate_subexp_with_coercion(exp, &save_pos1, noside);
      } else
        argvec[0] = value_of_variable(symp, get_selected_block(nullptr));
    }
  }

  return call_or_type(exp, noside, argvec.data(), nargs);
}

// A Fortran subrange a(lo:hi) of an array or string.
static value *value_f90_subarray(value *array, expression *exp, int *pos, enum noside noside) {
  int pc = (*pos) + 1;
  type *range = check_typedef(TYPE_INDEX_TYPE(check_typedef(value_type(array))));
  LONGEST low_bound, high_bound;
  enum f90_range_type range_type = static_cast<enum f90_range_type>(
      longest_to_int(exp->elts[pc].longconst));
  *pos += 3;
  if (range_type == LOW_BOUND_DEFAULT || range_type == BOTH_BOUND_DEFAULT)
    low_bound = TYPE_LOW_BOUND(range);
  else
    low_bound = value_as_long(evaluate_subexp(nullptr, exp, pos, noside));
  if (range_type == HIGH_BOUND_DEFAULT || range_type == BOTH_BOUND_DEFAULT)
    high_bound = TYPE_HIGH_BOUND(range);
  else
    high_bound = value_as_long(evaluate_subexp(nullptr, exp, pos, noside));
  return value_slice(array, static_cast<int>(low_bound), static_cast<int>(high_bound - low_bound + 1));
}

enum { MAX_FORTRAN_DIMS = 7 };

static value *evaluate_fortran_arglist(type *, expression *exp, int *pos, enum noside noside) {
  int pc = *pos;
  (*pos) += 3;
  int nargs = longest_to_int(exp->elts[pc + 1].longconst);
  if (noside == EVAL_SKIP) {
    for (int i = 0; i <= nargs; i++)
      skip_subexp(exp, pos);
    return eval_skip_value(exp);
  }
  value *arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
  type *t = check_typedef(value_type(arg1));
  enum type_code code = TYPE_CODE(t);
  if (code == TYPE_CODE_PTR) {
    // Fortran passes variables to subprograms by address.
    type *target_type = check_typedef(TYPE_TARGET_TYPE(t));
    if (TYPE_CODE(target_type) == TYPE_CODE_ARRAY || TYPE_CODE(target_type) == TYPE_CODE_STRING ||
        TYPE_CODE(target_type) == TYPE_CODE_FUNC) {
      arg1 = value_ind(arg1);
      t = check_typedef(value_type(arg1));
      code = TYPE_CODE(t);
    }
  }

  switch (code) {
  case TYPE_CODE_ARRAY: {
    if (exp->elts[*pos].opcode == OP_FORTRAN_RANGE)
      return value_f90_subarray(arg1, exp, pos, noside);
    if (nargs > MAX_FORTRAN_DIMS)
      error(_("Too many subscripts for F77 (%d Max)"), MAX_FORTRAN_DIMS);
    int ndimensions = calc_f77_array_dims(t);
    if (nargs != ndimensions)
      error(_("Wrong number of subscripts"));
    LONGEST subscript_array[MAX_FORTRAN_DIMS] = {};
    LONGEST array_size_array[MAX_FORTRAN_DIMS] = {};
    for (int i = 0; i < nargs; i++)
      subscript_array[i] = value_as_long(evaluate_subexp_with_coercion(exp, pos, noside));
    type *tmp_type = t;
    // A subscript or size past 64 bits would wrap round to some element.
    bool wraps = false;
    for (int i = 0; i < nargs; i++) {
      LONGEST upper = f77_get_upperbound(tmp_type);
      LONGEST lower = f77_get_lowerbound(tmp_type);
      LONGEST &size = array_size_array[nargs - i - 1];
      wraps |= __builtin_sub_overflow(upper, lower, &size) || __builtin_add_overflow(size, 1, &size);
      wraps |= __builtin_sub_overflow(subscript_array[nargs - i - 1], lower,
                                      &subscript_array[nargs - i - 1]);
      if (i < nargs - 1)
        tmp_type = check_typedef(TYPE_TARGET_TYPE(tmp_type));
    }
    LONGEST offset = subscript_array[nargs - 1];
    LONGEST total = array_size_array[nargs - 1];
    for (int i = nargs - 1; i >= 1; i--) {
      wraps |= __builtin_mul_overflow(array_size_array[i - 1], offset, &offset) ||
               __builtin_add_overflow(offset, subscript_array[i - 1], &offset);
      wraps |= __builtin_mul_overflow(total, array_size_array[i - 1], &total);
    }
    if (wraps || (nargs > 1 && total > INT_MAX))
      error(_("no such vector element"));
    // The element is read from the whole array's storage, seen as one
    // dimension: the innermost level alone is shorter than the offset.
    if (nargs > 1)
      tmp_type = lookup_array_range_type(TYPE_TARGET_TYPE(tmp_type), 0, total - 1);
    deprecated_set_value_type(arg1, tmp_type);
    return value_subscripted_rvalue(arg1, offset, 0);
  }
  case TYPE_CODE_STRING:
    if (exp->elts[*pos].opcode == OP_FORTRAN_RANGE)
      return value_f90_subarray(arg1, exp, pos, noside);
    return value_subscript(arg1,
                           value_as_long(evaluate_subexp_with_coercion(exp, pos, noside)));
  case TYPE_CODE_PTR:
  case TYPE_CODE_FUNC: {
    std::vector<value *> argvec(nargs + 2, nullptr);
    argvec[0] = arg1;
    int tem = 1;
    for (; tem <= nargs; tem++)
      argvec[tem] = evaluate_subexp_with_coercion(exp, pos, noside);
    argvec[tem] = nullptr;
    return call_or_type(exp, noside, argvec.data(), nargs);
  }
  default:
    error(_("Cannot perform substring on this type"));
  }
}

// Calls DISPATCHER with RECEIVER, SELECTOR (as a long) and the ARGS; with
// the lookup run time the function it returns is then called with the
// same arguments.
static value *send_through(value *dispatcher, bool lookup_runtime, std::vector<value *> &args) {
  value *result = call_function_by_hand(dispatcher, static_cast<int>(args.size()), args.data());
  if (lookup_runtime)
    result = call_function_by_hand(result, static_cast<int>(args.size()), args.data());
  return result;
}

// The bracketed message send: the receiver, the arguments, and the send
// through the run time's dispatcher, after asking the receiver whether it
// answers the selector and for the method's address (whose symbol gives
// the result type).  Messages to nil return 0.
static value *evaluate_objc_message(type *expect_type, expression *exp, int *pos,
                                    enum noside noside) {
  int pc = *pos;
  // The record: the opcode, the selector, the count, the opcode.
  (*pos) += 4;
  CORE_ADDR selector = static_cast<CORE_ADDR>(exp->elts[pc + 1].longconst);
  int nargs = longest_to_int(exp->elts[pc + 2].longconst);
  kvtarch *arch = exp->kvtarch;
  type *long_type = builtin_type(arch)->builtin_long;
  type *data_ptr = builtin_type(arch)->builtin_data_ptr;
  enum noside sub_no_side = noside == EVAL_AVOID_SIDE_EFFECTS ? EVAL_NORMAL : noside;
  value *target = evaluate_subexp(data_ptr, exp, pos, sub_no_side);
  if (noside == EVAL_SKIP) {
    for (int i = 0; i < nargs; i++)
      skip_subexp(exp, pos);
    return eval_skip_value(exp);
  }
  if (value_as_long(target) == 0) {
    for (int i = 0; i < nargs; i++)
      skip_subexp(exp, pos);
    return value_from_longest(long_type, 0);
  }

  // The run time: objc_msg_lookup returns the method to call; otherwise
  // objc_msgSend (objc_msgSend_stret for structure results) sends.
  bool lookup_runtime = lookup_minimal_symbol("objc_msg_lookup", nullptr, nullptr) != nullptr;
  value *msg_send, *msg_send_stret = nullptr;
  if (lookup_runtime) {
    type *t = lookup_pointer_type(lookup_function_type(data_ptr));
    t = lookup_pointer_type(lookup_function_type(t));
    msg_send = value_from_pointer(
        t, value_as_address(find_function_in_inferior("objc_msg_lookup", nullptr)));
    msg_send_stret = msg_send;
  } else {
    msg_send = find_function_in_inferior("objc_msgSend", nullptr);
  }
  auto stret_dispatcher = [&]() {
    if (msg_send_stret == nullptr)
      msg_send_stret = find_function_in_inferior("objc_msgSend_stret", nullptr);
    return msg_send_stret;
  };

  CORE_ADDR responds_selector = lookup_child_selector(arch, "respondsToSelector:");
  if (responds_selector == 0)
    responds_selector = lookup_child_selector(arch, "respondsTo:");
  if (responds_selector == 0)
    error(_("no 'respondsTo:' or 'respondsToSelector:' method"));
  CORE_ADDR method_selector = lookup_child_selector(arch, "methodForSelector:");
  if (method_selector == 0)
    method_selector = lookup_child_selector(arch, "methodFor:");
  if (method_selector == 0)
    error(_("no 'methodFor:' or 'methodForSelector:' method"));

  std::vector<value *> ask = {target,
                              value_from_longest(long_type, static_cast<LONGEST>(responds_selector)),
                              value_from_longest(long_type, static_cast<LONGEST>(selector))};
  if (value_as_long(send_through(msg_send, lookup_runtime, ask)) == 0)
    error(_("Target does not respond to this message selector."));
  ask[1] = value_from_longest(long_type, static_cast<LONGEST>(method_selector));
  CORE_ADDR funaddr = value_as_address(send_through(msg_send, lookup_runtime, ask));

  value *method = nullptr;
  if (funaddr != 0) {
    funaddr = kvtarch_convert_from_func_ptr_addr(arch, funaddr, &current_target);
    symbol *sym = find_pc_function(funaddr);
    if (sym != nullptr)
      method = value_of_variable(sym, nullptr);
  }

  value *called;
  if (method != nullptr) {
    type *val_type = nullptr;
    find_function_addr(method, &val_type);
    if (val_type != nullptr)
      val_type = check_typedef(val_type);
    if ((val_type == nullptr || TYPE_CODE(val_type) == TYPE_CODE_ERROR) && expect_type != nullptr)
      val_type = expect_type;
    bool struct_return = val_type != nullptr &&
                         using_struct_return(arch, value_type(method), val_type) != 0;
    type *method_type = value_type(method);
    if (TYPE_CODE(method_type) != TYPE_CODE_FUNC)
      error(_("method address has symbol information with non-function type; skipping"));
    value *dispatcher = struct_return ? stret_dispatcher() : msg_send;
    called = value_from_pointer(lookup_pointer_type(method_type), value_as_address(dispatcher));
  } else {
    bool struct_return = expect_type != nullptr &&
                         using_struct_return(arch, nullptr, check_typedef(expect_type)) != 0;
    called = struct_return ? stret_dispatcher() : msg_send;
  }

  if (noside == EVAL_AVOID_SIDE_EFFECTS) {
    type *ftype = value_type(called);
    if (TYPE_CODE(ftype) == TYPE_CODE_PTR)
      ftype = TYPE_TARGET_TYPE(ftype);
    type *ret = ftype != nullptr ? TYPE_TARGET_TYPE(ftype) : nullptr;
    // Through the lookup run time the call's result is the method.
    if (method == nullptr && lookup_runtime && ret != nullptr && TYPE_CODE(ret) == TYPE_CODE_PTR)
      ret = TYPE_TARGET_TYPE(TYPE_TARGET_TYPE(ret));
    if (ret == nullptr)
      error(_("Expression of type other than \"method returning ...\" used as a method"));
    if (TYPE_CODE(ret) == TYPE_CODE_ERROR && expect_type != nullptr)
      return allocate_value(expect_type);
    for (int i = 0; i < nargs; i++)
      skip_subexp(exp, pos);
    return allocate_value(ret);
  }

  std::vector<value *> args = {target, value_from_longest(long_type, static_cast<LONGEST>(selector))};
  for (int i = 0; i < nargs; i++)
    args.push_back(evaluate_subexp_with_coercion(exp, pos, noside));
  if (lookup_runtime && method != nullptr) {
    // The lookup returns the method, typed as the method.
    type *lookup_type = lookup_pointer_type(lookup_function_type(value_type(called)));
    called = value_from_pointer(lookup_type, value_as_address(called));
  }
  return send_through(called, lookup_runtime, args);
}

value *evaluate_funcall(type *expect_type, expression *exp, int *pos, enum noside noside) {
  switch (exp->elts[*pos].opcode) {
  case OP_FUNCALL:
    return evaluate_funcall_1(expect_type, exp, pos, noside);
  case OP_FORTRAN_ARGLIST:
    return evaluate_fortran_arglist(expect_type, exp, pos, noside);
  default:
    return evaluate_objc_message(expect_type, exp, pos, noside);
  }
}
