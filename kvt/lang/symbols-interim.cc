// INTERIM: see symbols-interim.h.  The stand-in symbol store has no files,
// no frames for its symbols and no record of where a lookup succeeded.
#include "kvt/lang/symbols-interim.h"

const block *lookup_symtab_static_block(const char *) { return nullptr; }

int have_any_symbols(void) { return symfile_objfile != nullptr; }

// ---- Variables, the C++ object, calls and instructions ----

#include "kvt/frame/frame.h"
#include "kvt/frame/stack.h"
#include "kvt/lang/eval-interim.h"
#include "kvt/lang/printcmd-interim.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/value/value.h"

// The frame of a variable that needs one: the selected frame.
static frame_record *frame_for_symbol(symbol *var) {
  if (!symbol_read_needs_frame(var))
    return nullptr;
  if (!has_stack_frames())
    error(_("No frame selected."));
  return get_selected_frame(_("No frame selected."));
}

value *value_of_variable(symbol *var, const block *) {
  return read_var_value(var, frame_for_symbol(var));
}

value *address_of_variable(symbol *var, const block *b) {
  type *t = SYMBOL_TYPE(var);
  value *val = value_of_variable(var, b);
  if ((VALUE_LVAL(val) == lval_memory && value_lazy(val)) || TYPE_CODE(t) == TYPE_CODE_FUNC) {
    CORE_ADDR addr = value_address(val);
    return value_from_pointer(lookup_pointer_type(t), addr);
  }
  if (VALUE_LVAL(val) == lval_register)
    error(_("Address requested for identifier \"%s\" which is in register $%d"),
          SYMBOL_PRINT_NAME(var), VALUE_REGNUM(val));
  return value_addr(val);
}

value *value_of_local(const char *name, int complain) {
  if (!has_stack_frames()) {
    if (complain)
      error(_("no frame selected"));
    return nullptr;
  }
  block *b = get_selected_block(nullptr);
  symbol *sym = b != nullptr ? lookup_symbol(name, b, VAR_DOMAIN, nullptr) : nullptr;
  if (sym == nullptr) {
    if (complain)
      error(_("current stack frame does not contain a variable named `%s'"), name);
    return nullptr;
  }
  return read_var_value(sym, get_selected_frame(nullptr));
}

value *value_of_this(int complain) { return value_of_local("this", complain); }

CORE_ADDR translate_tls_address(objfile *, CORE_ADDR) {
  error(_("Cannot find thread-local variables on this target"));
}

__attribute__((weak)) value *call_function_by_hand(value *, int, value **) {
  error(_("You can't do that without a process to debug."));
}

type *value_rtti_target_type(value *v, int *full, int *top, int *using_enc) {
  value *target = value_ind(v);
  return value_rtti_type(target, full, top, using_enc);
}

// ---- What the value operations ask ----

#include "kvt/lang/values-interim.h"

void init_if_undefined(const char *args) {
  const char *p = args != nullptr ? args : "";
  while (*p == ' ' || *p == '\t')
    p++;
  if (*p == '\0')
    error(_("Init-if-undefined requires an assignment expression."));
  expression *expr = parse_expression(p);
  cleanup *old_chain = make_cleanup_free_expression(expr);
  // Validate the expression: an assignment to a convenience variable.
  if (expr->nelts < 3 || expr->elts[0].opcode != BINOP_ASSIGN)
    error(_("Init-if-undefined requires an assignment expression."));
  if (expr->elts[1].opcode != OP_INTERNALVAR)
    error(_("The first parameter to init-if-undefined should be a KVT variable."));
  internalvar *intvar = expr->elts[2].internalvar;
  // Only evaluate the expression if the lvalue is void.
  if (TYPE_CODE(check_typedef(value_type(value_of_internalvar(get_current_arch(), intvar)))) ==
      TYPE_CODE_VOID)
    evaluate_expression(expr);
  do_cleanups(old_chain);
}

int lookup_minimal_symbol_address(const char *, CORE_ADDR *) { return 0; }

CORE_ADDR symbol_block_start(symbol *sym) {
  return SYMBOL_BLOCK_VALUE(sym) != nullptr ? BLOCK_START(SYMBOL_BLOCK_VALUE(sym)) : 0;
}

int function_returns_in_memory(kvtarch *, type *, type *value_type) {
  // The ARM procedure call standard: composites over a word go in memory.
  type *t = check_typedef(value_type);
  return (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION ||
          TYPE_CODE(t) == TYPE_CODE_ARRAY) &&
         TYPE_LENGTH(t) > 4;
}

void preserve_python_values(objfile *, htab *) {}

// The annotations ask whether a value's type can be dereferenced.
int type_can_dereference(type *t) { return can_dereference(t); }
