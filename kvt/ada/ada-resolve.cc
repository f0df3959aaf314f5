// Resolution of Ada expressions after the parse: names with several
// candidates are settled by the static types of their arguments and the
// context (or by the user through the overload menu), parameterless
// functions named alone become calls, and operators on operands that do
// not fit their predefined meaning become calls of the program's operator
// functions.  The expression is rewritten in place.
#include <cstring>
#include <vector>

#include "kvt/ada/ada-eval.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// On entry *POS is the index of the subexpression's opcode, and on return it is past the
// subexpression, which is how a caller finds the next operand. *EXPP may point to a new block
// afterwards, so a copy of the old pointer must be loaded again. DEPROCEDURE_P says whether a bare
// function name is to stand for its call.
static value *resolve_subexp(expression **expp, int *pos, int deprocedure_p, type *context_type);

void ada_resolve(expression **expp, int void_context_p) {
  type *context_type = nullptr;
  int pc = 0;
  // A void context makes return_match prefer procedures. With a null context it is the reverse:
  // results of type void are refused in the first round.
  if (void_context_p)
    context_type = builtin_type((*expp)->kvtarch)->builtin_void;
  resolve_subexp(expp, &pc, 1, context_type);
}

// These are the storage classes that belong to a stack frame: registers, arguments and locals. One
// such symbol among several candidates is what makes resolution drop the types of the same name.
static int is_frame_class(symbol *sym) {
  switch (SYMBOL_CLASS(sym)) {
  case LOC_REGISTER:
  case LOC_ARG:
  case LOC_REF_ARG:
  case LOC_REGPARM_ADDR:
  case LOC_LOCAL:
  case LOC_COMPUTED:
    return 1;
  default:
    return 0;
  }
}

static void note_innermost(const block *b) {
  // innermost_block narrows to the deepest block that any chosen symbol needs. If an outer block
  // is already recorded and the symbol is from one nested in it, the nested one replaces it; the
  // other way round nothing changes.
  if (innermost_block == nullptr || contained_in(b, innermost_block))
    innermost_block = b;
}

// Decides whether an actual of ATYPE can be passed to a formal of FTYPE, by kind of type and not
// by identity: two different record types match. One reference level is removed from each side
// first. MAY_DEREF lets a pointer formal take an actual of the type it points to.
int ada_type_match(type *ftype, type *atype, int may_deref) {
  ftype = ada_check_typedef(ftype);
  atype = ada_check_typedef(atype);
  if (TYPE_CODE(ftype) == TYPE_CODE_REF)
    ftype = ada_check_typedef(TYPE_TARGET_TYPE(ftype));
  if (TYPE_CODE(atype) == TYPE_CODE_REF)
    atype = ada_check_typedef(TYPE_TARGET_TYPE(atype));

  switch (TYPE_CODE(ftype)) {
  default:
    return TYPE_CODE(ftype) == TYPE_CODE(atype);
  case TYPE_CODE_PTR:
    // The targets are compared with MAY_DEREF off, so the leniency is allowed once at the
    // outermost level and does not build up through nested pointers.
    if (TYPE_CODE(atype) == TYPE_CODE_PTR)
      return ada_type_match(TYPE_TARGET_TYPE(ftype), TYPE_TARGET_TYPE(atype), 0);
    return may_deref && ada_type_match(TYPE_TARGET_TYPE(ftype), atype, 0);
  // Integers, enumerations and ranges are accepted for one another. A floating actual is not: for
  // an integer formal the inner switch answers 0.
  case TYPE_CODE_INT:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_RANGE:
    switch (TYPE_CODE(atype)) {
    case TYPE_CODE_INT:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_RANGE:
      return 1;
    default:
      return 0;
    }
  case TYPE_CODE_ARRAY:
    return TYPE_CODE(atype) == TYPE_CODE_ARRAY || ada_is_array_descriptor_type(atype);
  case TYPE_CODE_STRUCT:
    if (ada_is_array_descriptor_type(ftype))
      return TYPE_CODE(atype) == TYPE_CODE_ARRAY || ada_is_array_descriptor_type(atype);
    return TYPE_CODE(atype) == TYPE_CODE_STRUCT && !ada_is_array_descriptor_type(atype);
  }
}

// Whether the candidate accepts the arguments.
static int ada_args_match(symbol *func, value **actuals, int n_actuals) {
  if (func == nullptr)
    return 0;
  // An enumeration literal acts as a function without parameters, so it fits only an empty
  // argument list.
  if (SYMBOL_CLASS(func) == LOC_CONST && TYPE_CODE(SYMBOL_TYPE(func)) == TYPE_CODE_ENUM)
    return n_actuals == 0;
  type *func_type = SYMBOL_TYPE(func);
  if (func_type == nullptr || TYPE_CODE(func_type) != TYPE_CODE_FUNC)
    return 0;
  // The counts must be equal; a call that leaves out a parameter does not match.
  if (TYPE_NFIELDS(func_type) != n_actuals)
    return 0;
  // With no arguments the loop does not run and ACTUALS is not read, so a null array is fine then,
  // as when a bare name is resolved.
  for (int i = 0; i < n_actuals; i++) {
    // An operand that yields no value, such as a type or a register, has no type to compare and
    // rules the candidate out.
    if (actuals[i] == nullptr)
      return 0;
    type *ftype = ada_check_typedef(TYPE_FIELD_TYPE(func_type, i));
    type *atype = ada_check_typedef(value_type(actuals[i]));
    if (!ada_type_match(ftype, atype, 1))
      return 0;
  }
  return 1;
}

// Whether the candidate's result fits the context type.
static int return_match(type *func_type, type *context_type) {
  // An unknown type cannot be held against the candidate, so it is accepted here and again below
  // when the function has no recorded result type.
  if (func_type == nullptr)
    return 1;
  type *return_type;
  if (TYPE_CODE(func_type) == TYPE_CODE_FUNC)
    return_type = base_type(TYPE_TARGET_TYPE(func_type));
  else
    return_type = base_type(func_type);
  if (return_type == nullptr)
    return 1;
  context_type = base_type(context_type);
  // Enumerations have to be the very same type, since the literals of different enumerations often
  // share names and the context is what tells them apart.
  if (TYPE_CODE(return_type) == TYPE_CODE_ENUM)
    return context_type == nullptr || return_type == context_type;
  if (context_type == nullptr)
    return TYPE_CODE(return_type) != TYPE_CODE_VOID;
  // Ranges were stripped from both sides by base_type, so a function returning Integer fits a
  // context of type 1 .. 10: both compare as integers.
  return TYPE_CODE(return_type) == TYPE_CODE(context_type);
}

// Returns an index into SYMS, or -1 when nothing fits, including when NSYMS is 0. SYMS is
// rewritten: the matching candidates are moved to its front, so the index is valid only for the
// array as it is left here.
int ada_resolve_function(ada_symbol_info syms[], int nsyms, value **args, int nargs,
                         const char *name, type *context_type) {
  int m = 0;
  // The first round asks for fitting arguments and a fitting result. Only if that leaves nobody
  // does a second round drop the demand on the result.
  for (int fallback = 0; m == 0 && fallback < 2; fallback++) {
    for (int k = 0; k < nsyms; k++) {
      type *t = ada_check_typedef(SYMBOL_TYPE(syms[k].sym));
      if (ada_args_match(syms[k].sym, args, nargs) &&
          (fallback || return_match(t, context_type))) {
        // M is never ahead of K, so an entry is not overwritten before it has been examined. In
        // the second round the array is still untouched, because that round runs only when the
        // first one moved nothing.
        syms[m] = syms[k];
        m++;
      }
    }
  }
  if (m == 0)
    return -1;
  if (m > 1) {
    printf_filtered(_("Multiple matches for %s\n"), name);
    // The choice ends up in slot 0, hence the index returned.
    user_select_syms(syms, m, 1);
    return 0;
  }
  return 0;
}

// Replaces the OPLEN elements at PC by a 7-element call header and leaves the operands behind it
// as the call's arguments. The old expression is freed and *EXPP updated, so pointers into the old
// elements are invalid afterwards.
void replace_operator_with_call(expression **expp, int pc, int nargs, int oplen, symbol *sym,
                                const block *blk) {
  expression *exp = *expp;
  // A binary operator of one element with two 4-element constants takes 9 elements; as a call it
  // takes 9 + 7 - 1 = 15.
  int newlen = exp->nelts + 7 - oplen;
  size_t bytes = sizeof(expression) + EXP_ELEM_TO_BYTES(newlen);
  expression *newexp = static_cast<expression *>(xzalloc(bytes));
  newexp->nelts = newlen;
  newexp->language_defn = exp->language_defn;
  newexp->kvtarch = exp->kvtarch;
  // Elements before PC keep their index. Those after the operator shift by 7 - OPLEN, so with an
  // operator of one element the first operand moves from PC + 1 to PC + 7.
  memcpy(newexp->elts, exp->elts, EXP_ELEM_TO_BYTES(pc));
  memcpy(newexp->elts + pc + 7, exp->elts + pc + oplen,
         EXP_ELEM_TO_BYTES(exp->nelts - pc - oplen));
  // Opcodes are written at both ends of each item: the call header fills PC to PC + 2 and the
  // function's variable reference PC + 3 to PC + 6, with its block and symbol inside.
  newexp->elts[pc].opcode = newexp->elts[pc + 2].opcode = OP_FUNCALL;
  newexp->elts[pc + 1].longconst = nargs;
  newexp->elts[pc + 3].opcode = newexp->elts[pc + 6].opcode = OP_VAR_VALUE;
  newexp->elts[pc + 4].block = blk;
  newexp->elts[pc + 5].symbol = sym;
  *expp = newexp;
  // Freed last, since the copies above still read from it.
  xfree(exp);
}

// Whether the operator, on operands of these types, has no predefined
// meaning and so may stand for a user-defined function.
static int possible_user_operator_p(enum exp_opcode op, value *args[]) {
  // Both slots are read even for a unary operator, so ARGS must have at least two entries, with
  // null in the unused one.
  type *type0 = args[0] == nullptr ? nullptr : ada_check_typedef(value_type(args[0]));
  type *type1 = args[1] == nullptr ? nullptr : ada_check_typedef(value_type(args[1]));
  // Without a type for the first operand the predefined meaning is kept. A second operand of a
  // binary operator that has no type counts as unfit instead, and ada_args_match then turns down
  // the null argument.
  if (type0 == nullptr)
    return 0;
  auto numeric = [](type *t) {
    if (t == nullptr)
      return false;
    switch (TYPE_CODE(t)) {
    case TYPE_CODE_INT:
    case TYPE_CODE_FLT:
      return true;
    // A range is judged by the type it ranges over, so a subtype of a floating type is numeric,
    // but a range of an enumeration is not.
    case TYPE_CODE_RANGE:
      return t == TYPE_TARGET_TYPE(t) || TYPE_TARGET_TYPE(t) == nullptr ||
             TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_INT ||
             TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_FLT;
    default:
      return false;
    }
  };
  auto integer = [](type *t) {
    if (t == nullptr)
      return false;
    switch (TYPE_CODE(t)) {
    case TYPE_CODE_INT:
      return true;
    case TYPE_CODE_RANGE:
      return TYPE_TARGET_TYPE(t) == nullptr || TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_INT;
    default:
      return false;
    }
  };
  // Wider than the two tests above: enumerations, Booleans and characters have predefined
  // comparisons although they have no arithmetic.
  auto scalar = [](type *t) {
    if (t == nullptr)
      return false;
    switch (TYPE_CODE(t)) {
    case TYPE_CODE_INT:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_FLT:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_CHAR:
      return true;
    default:
      return false;
    }
  };
  switch (static_cast<int>(op)) {
  default:
    return 0;
  case BINOP_ADD:
  case BINOP_SUB:
  case BINOP_MUL:
  case BINOP_DIV:
    // One unfit operand is enough: a record plus an integer is looked up as a user function, two
    // integers are not.
    return !(numeric(type0) && numeric(type1));
  case BINOP_REM:
  case BINOP_MOD:
  case BINOP_BITWISE_AND:
  case BINOP_BITWISE_IOR:
  case BINOP_BITWISE_XOR:
    // Booleans are not integers by this test, so they lead to a lookup as well; the operator is
    // left as it is when that finds no match.
    return !(integer(type0) && integer(type1));
  COMPARISON_OPCODE_CASES:
    return !(scalar(type0) && scalar(type1));
  case BINOP_CONCAT:
    return !ada_is_array_type(type0) || !ada_is_array_type(type1);
  case BINOP_EXP:
    // The operands are tested differently: the base may be floating, but the exponent has to be an
    // integer.
    return !(numeric(type0) && integer(type1));
  case UNOP_NEG:
  case UNOP_PLUS:
  case UNOP_LOGICAL_NOT:
  case UNOP_ABS:
    return !numeric(type0);
  }
}

// Works in two passes, operands first and then the operator, because choosing among overloaded
// functions needs the argument types. The value returned serves for its type, which the caller
// matches against candidates or passes on as context.
static value *resolve_subexp(expression **expp, int *pos, int deprocedure_p, type *context_type) {
  // Each operand is a level of the host's stack.
  if (host_stack_nearly_exhausted())
    error(_("Expression nested too deeply."));
  // Gives the user a chance to interrupt at each level of a long resolution.
  QUIT;
  // Values made from here on are released together at the end, apart from the result.
  value *mark = value_mark();
  int pc = *pos;
  expression *exp = *expp;
  // The opcode is kept in a local because the second pass switches on it after the operands may
  // have caused the expression to be replaced.
  enum exp_opcode op = exp->elts[pc].opcode;
  int nargs;
  int oplen;

  // Pass one: the operands.
  switch (static_cast<int>(op)) {
  case OP_FUNCALL:
    // A callee still in UNDEF_DOMAIN cannot be settled before its arguments are known, so its
    // reference is stepped over: 3 elements of call header and 4 of variable reference. The second
    // pass comes back to it.
    if (static_cast<int>(exp->elts[pc + 3].opcode) == OP_VAR_VALUE &&
        SYMBOL_DOMAIN(exp->elts[pc + 5].symbol) == UNDEF_DOMAIN)
      *pos += 7;
    else {
      *pos += 3;
      // The callee is resolved without turning it into a call, since the enclosing call supplies
      // the arguments.
      resolve_subexp(expp, pos, 0, nullptr);
    }
    // Read through *EXPP and not EXP, as resolving the callee may have freed the old expression.
    nargs = static_cast<int>((*expp)->elts[pc + 1].longconst);
    break;
  case UNOP_ADDR:
    *pos += 1;
    // The address is taken of the function itself, so a bare name must not become a call here.
    resolve_subexp(expp, pos, 0, nullptr);
    // The operand has been dealt with already; a count of 0 keeps the general loop below from
    // resolving a further one.
    nargs = 0;
    break;
  case UNOP_QUAL:
    *pos += 3;
    // The qualifying type becomes the context, so that it can decide between overloaded functions
    // or literals in the operand.
    resolve_subexp(expp, pos, 1, check_typedef(exp->elts[pc + 1].type));
    nargs = 0;
    break;
  case BINOP_ASSIGN: {
    *pos += 1;
    // The left side goes first because its type is the context for the right side. If it gives no
    // value, the right side is resolved without a context.
    value *arg1 = resolve_subexp(expp, pos, 0, nullptr);
    if (arg1 == nullptr)
      resolve_subexp(expp, pos, 1, nullptr);
    else
      resolve_subexp(expp, pos, 1, value_type(arg1));
    nargs = 0;
    break;
  }
  case UNOP_CAST:
  case UNOP_MEMVAL:
    *pos += 3;
    nargs = 1;
    break;
  case BINOP_ADD: case BINOP_SUB: case BINOP_MUL: case BINOP_DIV: case BINOP_REM:
  case BINOP_MOD: case BINOP_EXP: case BINOP_CONCAT: case BINOP_LOGICAL_AND:
  case BINOP_LOGICAL_OR: case BINOP_BITWISE_AND: case BINOP_BITWISE_IOR:
  case BINOP_BITWISE_XOR: case BINOP_EQUAL: case BINOP_NOTEQUAL: case BINOP_LESS:
  case BINOP_GTR: case BINOP_LEQ: case BINOP_GEQ: case BINOP_REPEAT: case BINOP_SUBSCRIPT:
  case BINOP_COMMA:
    *pos += 1;
    nargs = 2;
    break;
  case UNOP_NEG: case UNOP_PLUS: case UNOP_LOGICAL_NOT: case UNOP_ABS: case UNOP_IND:
    *pos += 1;
    nargs = 1;
    break;
  case OP_LONG:
  case OP_DOUBLE:
  case OP_VAR_VALUE:
    *pos += 4;
    nargs = 0;
    break;
  case OP_TYPE:
  case OP_BOOL:
  case OP_LAST:
  case OP_INTERNALVAR:
    *pos += 3;
    nargs = 0;
    break;
  // The register name is stored inline, its length in the second element; the 1 makes room for the
  // terminating null.
  case OP_REGISTER:
    *pos += 4 + static_cast<int>(BYTES_TO_EXP_ELEM(exp->elts[pc + 1].longconst + 1));
    nargs = 0;
    break;
  case STRUCTOP_STRUCT:
    *pos += 4 + static_cast<int>(BYTES_TO_EXP_ELEM(exp->elts[pc + 1].longconst + 1));
    nargs = 1;
    break;
  case TERNOP_SLICE:
    *pos += 1;
    nargs = 3;
    break;
  // There is no operand to find, and *POS is put back to PC before the evaluation, so it need not
  // move here.
  case OP_STRING:
    nargs = 0;
    break;
  case OP_ATR_FIRST: case OP_ATR_LAST: case OP_ATR_LENGTH: case OP_ATR_MODULUS:
  case OP_ATR_SIZE: case OP_ATR_TAG: case OP_ATR_POS: case OP_ATR_VAL: case OP_ATR_MIN:
  case OP_ATR_MAX: case TERNOP_IN_RANGE: case BINOP_IN_BOUNDS: case UNOP_IN_RANGE:
  case OP_AGGREGATE: case OP_OTHERS: case OP_CHOICES: case OP_POSITIONAL:
  case OP_DISCRETE_RANGE: case OP_NAME:
    // For the Ada opcodes both the step to the first operand and the operand count come from one
    // table, which must agree with how the expression was built.
    ada_forward_operator_length(exp, pc, &oplen, &nargs);
    *pos += oplen;
    break;
  default:
    error(_("Unexpected operator during name resolution"));
  }

  // The two extra null slots let possible_user_operator_p read a second argument for a unary
  // operator.
  std::vector<value *> argvec(static_cast<size_t>(nargs) + 2, nullptr);
  // Operands are resolved from left to right, each starting where the one before left *POS.
  for (int i = 0; i < nargs; i++)
    argvec[static_cast<size_t>(i)] = resolve_subexp(expp, pos, 1, nullptr);
  // Any operand may have been rewritten into a call, which moves the expression to a new block.
  // Elements up to PC keep their indexes, so PC itself is still right.
  exp = *expp;

  // Pass two: the operator itself.
  switch (static_cast<int>(op)) {
  default:
    break;

  case OP_VAR_VALUE:
    // A symbol in UNDEF_DOMAIN is a placeholder that holds just the name; a reference that is
    // already bound skips the lookup.
    if (SYMBOL_DOMAIN(exp->elts[pc + 2].symbol) == UNDEF_DOMAIN) {
      symbol *ref = exp->elts[pc + 2].symbol;
      std::vector<ada_symbol_info> candidates;
      int n = ada_lookup_symbol_list(SYMBOL_LINKAGE_NAME(ref), exp->elts[pc + 1].block,
                                     VAR_DOMAIN, &candidates);
      if (n > 1) {
        bool frame_sym = false;
        for (int j = 0; j < n; j++)
          if (is_frame_class(candidates[static_cast<size_t>(j)].sym))
            frame_sym = true;
        if (frame_sym) {
          // Types tend to be redeclared locally: a variable wins.
          for (int j = 0; j < n;) {
            if (SYMBOL_CLASS(candidates[static_cast<size_t>(j)].sym) == LOC_TYPEDEF) {
              // The last entry fills the gap and J stays put, so the entry moved in is tested too.
              // With types T and U and a variable x in the order T, x, U, T is replaced by U, then
              // U by x, and x alone remains.
              candidates[static_cast<size_t>(j)] = candidates[static_cast<size_t>(n - 1)];
              n--;
            } else {
              j++;
            }
          }
        }
      }
      int i;
      if (n == 0)
        error(_("No definition found for %s"), SYMBOL_PRINT_NAME(ref));
      else if (n == 1)
        i = 0;
      else if (deprocedure_p && !is_nonfunction(candidates.data(), n)) {
        // All candidates are functions or enumeration literals, so the name is treated as a call
        // without arguments and the context type helps to choose.
        i = ada_resolve_function(candidates.data(), n, nullptr, 0, SYMBOL_LINKAGE_NAME(ref),
                                 context_type);
        if (i < 0)
          error(_("Could not find a match for %s"), SYMBOL_PRINT_NAME(ref));
      } else {
        // Either a candidate is no function or the function itself is wanted, so neither arguments
        // nor context can decide and the choice goes to the menu.
        printf_filtered(_("Multiple matches for %s\n"), SYMBOL_PRINT_NAME(ref));
        user_select_syms(candidates.data(), n, 1);
        i = 0;
      }
      exp->elts[pc + 1].block = candidates[static_cast<size_t>(i)].block;
      exp->elts[pc + 2].symbol = candidates[static_cast<size_t>(i)].sym;
      // The block is recorded only once the choice is made, so that rejected candidates do not
      // narrow it.
      note_innermost(candidates[static_cast<size_t>(i)].block);
    }
    if (deprocedure_p &&
        TYPE_CODE(ada_check_typedef(SYMBOL_TYPE(exp->elts[pc + 2].symbol))) == TYPE_CODE_FUNC) {
      replace_operator_with_call(expp, pc, 0, 0, exp->elts[pc + 2].symbol,
                                 exp->elts[pc + 1].block);
      exp = *expp;
    }
    break;

  case OP_FUNCALL:
    if (static_cast<int>(exp->elts[pc + 3].opcode) == OP_VAR_VALUE &&
        SYMBOL_DOMAIN(exp->elts[pc + 5].symbol) == UNDEF_DOMAIN) {
      symbol *ref = exp->elts[pc + 5].symbol;
      std::vector<ada_symbol_info> candidates;
      int n = ada_lookup_symbol_list(SYMBOL_LINKAGE_NAME(ref), exp->elts[pc + 4].block,
                                     VAR_DOMAIN, &candidates);
      int i;
      // A single candidate is taken without comparing its parameters. With none at all,
      // ada_resolve_function returns -1 and the error below is raised.
      if (n == 1)
        i = 0;
      else {
        i = ada_resolve_function(candidates.data(), n, argvec.data(), nargs,
                                 SYMBOL_LINKAGE_NAME(ref), context_type);
        if (i < 0)
          error(_("Could not find a match for %s"), SYMBOL_PRINT_NAME(ref));
      }
      exp->elts[pc + 4].block = candidates[static_cast<size_t>(i)].block;
      exp->elts[pc + 5].symbol = candidates[static_cast<size_t>(i)].sym;
      note_innermost(candidates[static_cast<size_t>(i)].block);
    }
    break;

  case BINOP_ADD: case BINOP_SUB: case BINOP_MUL: case BINOP_DIV: case BINOP_REM:
  case BINOP_MOD: case BINOP_CONCAT: case BINOP_BITWISE_AND: case BINOP_BITWISE_IOR:
  case BINOP_BITWISE_XOR: case BINOP_EQUAL: case BINOP_NOTEQUAL: case BINOP_LESS:
  case BINOP_GTR: case BINOP_LEQ: case BINOP_GEQ: case BINOP_EXP: case UNOP_NEG:
  case UNOP_PLUS: case UNOP_LOGICAL_NOT: case UNOP_ABS:
    // Predefined uses are filtered out first, so ordinary arithmetic needs no symbol lookup.
    if (possible_user_operator_p(op, argvec.data())) {
      std::vector<ada_symbol_info> candidates;
      const char *encoded = ada_encode(ada_decoded_op_name(op));
      // No block is passed, so the search does not start from the scope in which the expression
      // was written.
      int n = ada_lookup_symbol_list(encoded, nullptr, VAR_DOMAIN, &candidates);
      int i = ada_resolve_function(candidates.data(), n, argvec.data(), nargs,
                                   ada_decoded_op_name(op), nullptr);
      // Finding no function is no error: the operator stays in the expression and is evaluated
      // with its own meaning.
      if (i < 0)
        break;
      // These operators occupy one element, hence the length of 1; the operands already resolved
      // become the arguments.
      replace_operator_with_call(expp, pc, nargs, 1, candidates[static_cast<size_t>(i)].sym,
                                 candidates[static_cast<size_t>(i)].block);
      // The evaluation below must work on the new block, as the old one has been freed.
      exp = *expp;
    }
    break;

  case OP_TYPE:
  case OP_REGISTER:
    // These are not evaluated, so *POS must already be past them, which the first pass has seen
    // to. The null tells callers that there is no value to take a type from.
    return nullptr;
  }

  *pos = pc;
  // The type is worked out again from the whole subexpression, at every
  // level: what the operands and that work made goes now, or a long chain
  // of operators held values for the square of its length.
  value *result = evaluate_subexp(nullptr, exp, pos, EVAL_AVOID_SIDE_EFFECTS);
  // The result is spared because the caller still needs it; it is then released at the caller's
  // own mark unless it is kept there too.
  value_free_to_mark_except(mark, result);
  return result;
}
