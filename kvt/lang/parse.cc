// The expression builder: appenders the grammars call while they reduce,
// the type stack, argument counting, "$" names and minimal symbols, the
// parse entry points with their block and language, and the reordering of
// the grammar's postfix output into prefix form.
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/frame/stack.h"
#include "kvt/frame/user-regs.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/symfile.h"
#include "kvt/value/value.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/symtab/symtab.h"
#include "kvt/load/overlay.h"
#include "kvt/source/source.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/target.h"
#include "kvt/value/kvttypes.h"
#include "oxl/oxl.h"
#include "kvt/ui-file.h"
#include "kvt/value/value.h"

expression *expout;
int expout_size;
int expout_ptr;
int expout_last_struct = -1;

const block *expression_context_block;
// Set while the context block came from no frame and no block was given.
static bool expression_context_may_default;

const block *expression_context_default_block(void) {
  if (!expression_context_may_default || expression_context_block != nullptr)
    return nullptr;
  expression_context_may_default = false;
  if (!have_full_symbols() && !have_partial_symbols())
    return nullptr;
  // Nothing listed yet: the file a listing would start from (main's).
  kvt_catch(uiout, mask_error, [] { set_default_source_symtab_and_line(); });
  symtab_and_line cursal = get_current_source_symtab_and_line();
  if (cursal.symtab == nullptr)
    return nullptr;
  expression_context_block = BLOCKVECTOR_BLOCK(BLOCKVECTOR(cursal.symtab), STATIC_BLOCK);
  expression_context_pc = BLOCK_START(expression_context_block);
  return expression_context_block;
}
CORE_ADDR expression_context_pc;
const block *innermost_block;
int arglist_len;
const char *lexptr;
const char *prev_lexptr;
int paren_depth;
int comma_terminates;
int in_parse_field;

int expressiondebug;
int parser_debug;

static std::vector<int> funcall_chain;
static std::vector<int> type_stack;
static char *namecopy;
static size_t namecopy_size;

static void show_expressiondebug(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Expression debugging is %s.\n"), value);
}

static void show_parserdebug(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Parser debugging is %s.\n"), value);
}

// ---- Appenders ----

static size_t expression_bytes(int nelts) {
  return sizeof(expression) + EXP_ELEM_TO_BYTES(nelts > 0 ? nelts : 1);
}

static void grow_expout(int need) {
  if (need < expout_size)
    return;
  int size = expout_size * 2 > need + 10 ? expout_size * 2 : need + 10;
  expout = static_cast<expression *>(xrealloc(expout, expression_bytes(size)));
  expout_size = size;
}

void write_exp_elt(exp_element expelt) {
  if (expout_ptr >= expout_size) {
    expout_size *= 2;
    expout = static_cast<expression *>(xrealloc(expout, expression_bytes(expout_size)));
  }
  expout->elts[expout_ptr++] = expelt;
}

// One slot holding VALUE in FIELD, the rest of it zero.
template <typename T> static void write_exp_elt_field(T exp_element::*field, T value) {
  exp_element e;
  memset(&e, 0, sizeof e);
  e.*field = value;
  write_exp_elt(e);
}

void write_exp_elt_opcode(enum exp_opcode op) { write_exp_elt_field(&exp_element::opcode, op); }

void write_exp_elt_sym(symbol *sym) { write_exp_elt_field(&exp_element::symbol, sym); }

void write_exp_elt_block(const block *b) { write_exp_elt_field(&exp_element::block, b); }

void write_exp_elt_objfile(objfile *o) { write_exp_elt_field(&exp_element::objfile, o); }

void write_exp_elt_longcst(LONGEST expelt) {
  write_exp_elt_field(&exp_element::longconst, expelt);
}

void write_exp_elt_dblcst(DOUBLEST expelt) {
  write_exp_elt_field(&exp_element::doubleconst, expelt);
}

void write_exp_elt_decfloatcst(const unsigned char expelt[16]) {
  exp_element e;
  memcpy(e.decfloatconst, expelt, 16);
  write_exp_elt(e);
}

void write_exp_elt_type(type *t) { write_exp_elt_field(&exp_element::type, t); }

void write_exp_elt_intern(internalvar *var) {
  write_exp_elt_field(&exp_element::internalvar, var);
}

// N bytes at PTR in SLOTS slots of their own, zero-padded; the room is the
// caller's.
static void write_exp_bytes(const char *ptr, int n, int slots) {
  char *data = reinterpret_cast<char *>(&expout->elts[expout_ptr]);
  memset(data, 0, EXP_ELEM_TO_BYTES(slots));
  if (n > 0)
    memcpy(data, ptr, n);
  expout_ptr += slots;
}

// A counted string: its length, the bytes and a NUL packed into slots, and
// the length again.
void write_exp_string(stoken str) {
  int len = str.length;
  int lenelt = static_cast<int>(BYTES_TO_EXP_ELEM(len + 1));
  grow_expout(expout_ptr + lenelt + 2);
  write_exp_elt_longcst(len);
  write_exp_bytes(str.ptr, len, lenelt);
  write_exp_elt_longcst(len);
}

// A whole OP_STRING record of pieces, each its length and its bytes; the
// total is chosen so that the plain string rule measures the record.
void write_exp_string_vector(int type, stoken_vector *vec) {
  int n_slots = 1;
  for (int i = 0; i < vec->len; i++)
    n_slots += 1 + static_cast<int>(BYTES_TO_EXP_ELEM(vec->tokens[i].length));
  grow_expout(expout_ptr + n_slots + 4);
  LONGEST len = static_cast<LONGEST>(EXP_ELEM_TO_BYTES(n_slots)) - 1;
  write_exp_elt_opcode(OP_STRING);
  write_exp_elt_longcst(len);
  write_exp_elt_longcst(type);
  for (int i = 0; i < vec->len; i++) {
    int n = vec->tokens[i].length;
    write_exp_elt_longcst(n);
    write_exp_bytes(vec->tokens[i].ptr, n, static_cast<int>(BYTES_TO_EXP_ELEM(n)));
  }
  write_exp_elt_longcst(len);
  write_exp_elt_opcode(OP_STRING);
}

void write_exp_bitstring(stoken str) {
  int bits = str.length;
  int len = (bits + 7) / 8;
  int lenelt = static_cast<int>(BYTES_TO_EXP_ELEM(len));
  grow_expout(expout_ptr + lenelt + 2);
  write_exp_elt_longcst(bits);
  write_exp_bytes(str.ptr, len, lenelt);
  write_exp_elt_longcst(bits);
}

// A minimal symbol's value: the memory at its address, typed by its kind
// as well as a symbol without debug information allows.
void write_exp_msymbol(minimal_symbol *msymbol) {
  objfile *objf = msymbol_objfile(msymbol);
  kvtarch *arch = get_objfile_arch(objf);
  CORE_ADDR addr = SYMBOL_VALUE_ADDRESS(msymbol);
  obj_section *section = SYMBOL_OBJ_SECTION(msymbol);
  auto kind = static_cast<enum minimal_symbol_type>(MSYMBOL_TYPE(msymbol));
  CORE_ADDR pc = kvtarch_convert_from_func_ptr_addr(arch, addr, &current_target);
  if (pc != addr) {
    // A function descriptor: the code it names.
    kind = mst_text;
    section = nullptr;
    addr = pc;
  }
  if (overlay_debugging)
    addr = symbol_overlayed_address(addr, section);
  const struct objfile_type *types = objfile_type(objf);
  write_exp_elt_opcode(OP_LONG);
  write_exp_elt_type(types->builtin_core_addr);
  write_exp_elt_longcst(static_cast<LONGEST>(addr));
  write_exp_elt_opcode(OP_LONG);
  if (section != nullptr && (section->the_oxl_section->flags & SEC_THREAD_LOCAL)) {
    write_exp_elt_opcode(UNOP_MEMVAL_TLS);
    write_exp_elt_objfile(objf);
    write_exp_elt_type(types->nodebug_tls_symbol);
    write_exp_elt_opcode(UNOP_MEMVAL_TLS);
    return;
  }
  write_exp_elt_opcode(UNOP_MEMVAL);
  switch (kind) {
  case mst_text:
  case mst_file_text:
  case mst_solib_trampoline:
    write_exp_elt_type(types->nodebug_text_symbol);
    break;
  case mst_data:
  case mst_file_data:
  case mst_bss:
  case mst_file_bss:
    write_exp_elt_type(types->nodebug_data_symbol);
    break;
  default:
    write_exp_elt_type(types->nodebug_unknown_symbol);
    break;
  }
  write_exp_elt_opcode(UNOP_MEMVAL);
}

void mark_struct_expression(void) { expout_last_struct = expout_ptr; }

// OBJ.CLASS::NAME leaves CLASS::NAME as a bare OP_SCOPE beside ".*" or
// "->*", the mark of CLASS's own member; the right operand of a written
// ".*" or "->*" that is a bare qualified name (a static member holding a
// member pointer) is made *&CLASS::NAME so that it keeps its own meaning.
void write_member_pointer_operand(void) {
  if (expout_ptr > 0 && expout->elts[expout_ptr - 1].opcode == OP_SCOPE) {
    write_exp_elt_opcode(UNOP_ADDR);
    write_exp_elt_opcode(UNOP_IND);
  }
}

// "$" names: history entries, registers, convenience variables, then
// symbols of that spelling, else a new convenience variable.
void write_dollar_variable(stoken str) {
  int negate = 0;
  int i = 1;
  if (str.length >= 2 && str.ptr[1] == '$') {
    negate = 1;
    i = 2;
  }
  if (i == str.length) {
    // "$" is the last value, "$$" the one before.
    write_exp_elt_opcode(OP_LAST);
    write_exp_elt_longcst(negate ? -1 : 0);
    write_exp_elt_opcode(OP_LAST);
    return;
  }
  bool digits = true;
  for (int j = i; j < str.length; j++)
    if (!isdigit(static_cast<unsigned char>(str.ptr[j])))
      digits = false;
  if (digits) {
    LONGEST n = 0;
    for (int j = i; j < str.length; j++)
      if (__builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, str.ptr[j] - '0', &n)) {
        // Far past any history there can be; said with the digits typed.
        std::string typed(str.ptr + i, str.length - i);
        if (negate)
          error(_("History does not go back to $$%s."), typed.c_str());
        error(_("History has not yet reached $%s."), typed.c_str());
      }
    write_exp_elt_opcode(OP_LAST);
    write_exp_elt_longcst(negate ? -n : n);
    write_exp_elt_opcode(OP_LAST);
    return;
  }

  int regnum = user_reg_map_name_to_regnum(parse_kvtarch, str.ptr + 1, str.length - 1);
  if (regnum >= 0) {
    stoken name = {str.ptr + 1, str.length - 1};
    write_exp_elt_opcode(OP_REGISTER);
    write_exp_string(name);
    write_exp_elt_opcode(OP_REGISTER);
    return;
  }

  char *var = copy_name(str);
  internalvar *iv = lookup_only_internalvar(var + 1);
  if (iv != nullptr) {
    write_exp_elt_opcode(OP_INTERNALVAR);
    write_exp_elt_intern(iv);
    write_exp_elt_opcode(OP_INTERNALVAR);
    return;
  }

  // Symbols whose names begin with "$" (assembler labels, for instance).
  block_found = nullptr;
  symbol *sym = lookup_symbol(var, nullptr, VAR_DOMAIN, nullptr);
  if (sym != nullptr) {
    write_exp_elt_opcode(OP_VAR_VALUE);
    write_exp_elt_block(block_found);
    write_exp_elt_sym(sym);
    write_exp_elt_opcode(OP_VAR_VALUE);
    return;
  }
  minimal_symbol *msym = lookup_minimal_symbol(var, nullptr, nullptr);
  if (msym != nullptr) {
    write_exp_msymbol(msym);
    return;
  }

  write_exp_elt_opcode(OP_INTERNALVAR);
  write_exp_elt_intern(create_internalvar(copy_name(str) + 1));
  write_exp_elt_opcode(OP_INTERNALVAR);
}

char *copy_name(stoken token) {
  size_t need = static_cast<size_t>(token.length) + 1;
  if (namecopy_size < need) {
    namecopy_size = need;
    namecopy = static_cast<char *>(xrealloc(namecopy, namecopy_size));
  }
  memcpy(namecopy, token.ptr, token.length);
  namecopy[token.length] = '\0';
  return namecopy;
}

// ---- Argument lists and the type stack ----

void start_arglist(void) {
  funcall_chain.push_back(arglist_len);
  arglist_len = 0;
}

int end_arglist(void) {
  int val = arglist_len;
  if (!funcall_chain.empty()) {
    arglist_len = funcall_chain.back();
    funcall_chain.pop_back();
  }
  return val;
}

void free_funcalls(void *) { funcall_chain.clear(); }

void push_type(enum type_pieces tp) { type_stack.push_back(tp); }

void push_type_int(int n) { type_stack.push_back(n); }

LONGEST sizeof_length(type *t) {
  unsigned length = sizeof_type_length(t);
  if (length > INT_MAX)
    error(_("Value out of range."));
  return length;
}

int array_declarator_count(LONGEST n) {
  if (n < 0 || n > INT_MAX)
    error(_("Value out of range."));
  return static_cast<int>(n);
}

void push_type_address_space(const char *string) {
  push_type_int(address_space_name_to_int(parse_kvtarch, string));
}

enum type_pieces pop_type(void) {
  if (type_stack.empty())
    return tp_end;
  int v = type_stack.back();
  type_stack.pop_back();
  return static_cast<enum type_pieces>(v);
}

int pop_type_int(void) {
  if (type_stack.empty())
    return 0;
  int v = type_stack.back();
  type_stack.pop_back();
  return v;
}

// Applies the declarator on the type stack to the base type: pointers,
// references, arrays, functions and the qualifiers between them.
type *follow_types(type *follow_type) {
  int make_const = 0;
  int make_volatile = 0;
  int make_addr_space = 0;

  auto apply_pending = [&]() {
    if (make_const)
      follow_type = make_cv_type(make_const, TYPE_VOLATILE(follow_type), follow_type, nullptr);
    if (make_volatile)
      follow_type = make_cv_type(TYPE_CONST(follow_type), make_volatile, follow_type, nullptr);
    if (make_addr_space)
      follow_type = make_type_with_address_space(follow_type, make_addr_space);
    make_const = make_volatile = 0;
    make_addr_space = 0;
  };

  for (;;) {
    switch (pop_type()) {
    case tp_end:
      apply_pending();
      return follow_type;
    case tp_const:
      make_const = 1;
      break;
    case tp_volatile:
      make_volatile = 1;
      break;
    case tp_space_identifier:
      make_addr_space = pop_type_int();
      break;
    case tp_pointer:
      follow_type = lookup_pointer_type(follow_type);
      apply_pending();
      break;
    case tp_reference:
      follow_type = lookup_reference_type(follow_type);
      apply_pending();
      break;
    case tp_array: {
      int array_size = pop_type_int();
      // An array whose bytes the 32-bit length cannot count would have
      // some other size.
      if (array_size > 0 && static_cast<ULONGEST>(array_size) *
                                    TYPE_LENGTH(check_typedef(follow_type)) >
                                UINT_MAX)
        error(_("Value out of range."));
      // An unknown size makes a one-element array whose upper bound is
      // marked undefined.
      follow_type =
          lookup_array_range_type(follow_type, 0, array_size >= 0 ? array_size - 1 : 0);
      if (array_size < 0)
        TYPE_HIGH_BOUND_UNDEFINED(TYPE_INDEX_TYPE(follow_type)) = 1;
      break;
    }
    case tp_function:
      follow_type = lookup_function_type(follow_type);
      break;
    }
  }
}

// ---- Floating literals ----

int parse_float(const char *p, int len, DOUBLEST *d, const char **suffix) {
  if (len <= 0)
    return 0;
  std::string copy(p, len);
  int n = 0;
  if (sscanf(copy.c_str(), "%Lg%n", d, &n) < 1)
    return 0;
  *suffix = p + n;
  return 1;
}

int parse_c_float(kvtarch *arch, const char *p, int len, DOUBLEST *d, type **t) {
  const char *suffix;
  if (!parse_float(p, len, d, &suffix))
    return 0;
  int suffix_len = static_cast<int>(p + len - suffix);
  if (suffix_len == 0)
    *t = builtin_type(arch)->builtin_double;
  else if (suffix_len == 1) {
    if (tolower(static_cast<unsigned char>(*suffix)) == 'f')
      *t = builtin_type(arch)->builtin_float;
    else if (tolower(static_cast<unsigned char>(*suffix)) == 'l')
      *t = builtin_type(arch)->builtin_long_double;
    else
      return 0;
  } else
    return 0;
  return 1;
}

// ---- Template names ----

const char *find_template_name_end(const char *p) {
  if (p == nullptr || *p != '<')
    return nullptr;
  int depth = 1;
  int just_seen_right = 0;
  int just_seen_colon = 0;
  for (p++;; p++) {
    switch (*p) {
    case ':':
      if (just_seen_colon > 1)
        return nullptr;
      just_seen_colon++;
      break;
    case '<':
      if (just_seen_colon || just_seen_right)
        return nullptr;
      depth++;
      break;
    case '>':
      if (just_seen_colon || just_seen_right)
        return nullptr;
      if (--depth == 0)
        return p + 1;
      just_seen_right = 1;
      break;
    default:
      if (isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == ',' || *p == '&' ||
          *p == '*' || *p == '(' || *p == ')' || *p == '[' || *p == ']' || *p == ' ') {
        just_seen_colon = 0;
        just_seen_right = 0;
        break;
      }
      return nullptr;
    }
  }
}

// ---- Measuring records ----

void operator_length(const expression *exp, int pc, int *oplenp, int *argsp) {
  exp->language_defn->la_exp_desc->operator_length(exp, pc, oplenp, argsp);
}

static int string_slots(const expression *e, int endpos) {
  LONGEST len = e->elts[endpos - 2].longconst;
  if (len < 0 || len > (1 << 30))
    error(_("?error in operator_length_standard"));
  return static_cast<int>(BYTES_TO_EXP_ELEM(len + 1));
}

static int count_at(const expression *e, int endpos) {
  LONGEST n = e->elts[endpos - 2].longconst;
  if (n < 0 || n > (1 << 30))
    error(_("?error in operator_length_standard"));
  return static_cast<int>(n);
}

void operator_length_standard(const expression *e, int endpos, int *oplenp, int *argsp) {
  int oplen = 1;
  int args = 0;
  if (endpos < 1)
    error(_("?error in operator_length_standard"));
  int i = static_cast<int>(e->elts[endpos - 1].opcode);
  switch (i) {
  case OP_SCOPE:
    oplen = 5 + string_slots(e, endpos);
    break;
  case OP_LONG:
  case OP_DOUBLE:
  case OP_DECIMAL_FLOAT:
  case OP_VAR_VALUE:
    oplen = 4;
    break;
  case OP_TYPE:
  case OP_BOOL:
  case OP_LAST:
  case OP_INTERNALVAR:
  case UNOP_MAX:
  case UNOP_MIN:
    oplen = 3;
    break;
  case OP_COMPLEX_PAIR:
    oplen = 3;
    args = 2;
    break;
  case OP_FUNCALL:
  case OP_FORTRAN_ARGLIST:
  case MULTI_SUBSCRIPT:
    oplen = 3;
    args = 1 + count_at(e, endpos);
    break;
  case OP_OBJC_MESSAGE:
    oplen = 4;
    args = 1 + count_at(e, endpos);
    break;
  case UNOP_CAST:
  case UNOP_DYNAMIC_CAST:
  case UNOP_REINTERPRET_CAST:
  case UNOP_MEMVAL:
  case BINOP_VAL:
    oplen = 3;
    args = 1;
    break;
  case UNOP_MEMVAL_TLS:
    oplen = 4;
    args = 1;
    break;
  case OP_PARAM_TYPE_LIST:
    oplen = count_at(e, endpos) + 4;
    args = 1;
    break;
  case OP_THIS:
  case OP_OBJC_SELF:
    oplen = 2;
    break;
  case OP_ADL_FUNC:
    oplen = 6 + string_slots(e, endpos);
    break;
  case OP_LABELED:
  case STRUCTOP_STRUCT:
  case STRUCTOP_PTR:
    args = 1;
    oplen = 4 + string_slots(e, endpos);
    break;
  case OP_REGISTER:
  case OP_M2_STRING:
  case OP_STRING:
  case OP_OBJC_STRING_LITERAL:
  case OP_SELECTOR_LITERAL:
  case OP_NAME:
    oplen = 4 + string_slots(e, endpos);
    break;
  case OP_BITSTRING: {
    int bits = count_at(e, endpos);
    oplen = static_cast<int>(BYTES_TO_EXP_ELEM((bits + 7) / 8)) + 4;
    break;
  }
  case OP_ARRAY: {
    if (endpos < 4)
      error(_("?error in operator_length_standard"));
    LONGEST high = e->elts[endpos - 2].longconst;
    LONGEST low = e->elts[endpos - 3].longconst;
    oplen = 4;
    if (high - low + 1 < 0 || high - low + 1 > (1 << 30))
      error(_("?error in operator_length_standard"));
    args = static_cast<int>(high - low + 1);
    break;
  }
  case TERNOP_COND:
  case TERNOP_SLICE:
  case TERNOP_SLICE_COUNT:
    args = 3;
    break;
  case BINOP_ASSIGN_MODIFY:
    oplen = 3;
    args = 2;
    break;
  case OP_FORTRAN_RANGE:
    oplen = 3;
    switch (e->elts[endpos - 2].longconst) {
    case LOW_BOUND_DEFAULT:
    case HIGH_BOUND_DEFAULT:
      args = 1;
      break;
    case NONE_BOUND_DEFAULT:
      args = 2;
      break;
    default:
      args = 0;
      break;
    }
    break;
  default:
    args = 1 + (i < static_cast<int>(BINOP_END));
  }
  *oplenp = oplen;
  *argsp = args;
}

// Measures the postfix subexpression of E that ends at ENDPOS without
// recursion, so that an expression nested thousands deep (a long chain of
// "+") costs neither the host's stack nor a walk per level.  With
// LENGTHS, each subexpression within it records its length at its end.
static int measure_subexp(const expression *e, int endpos, std::vector<int> *lengths) {
  struct open_subexp {
    int end;
    int args_left;
  };
  std::vector<open_subexp> open;
  int pos = endpos;
  auto enter = [&] {
    if (pos < 1)
      error(_("?error in length_of_subexp"));
    int oplen, args;
    operator_length(e, pos, &oplen, &args);
    if (oplen > pos)
      error(_("?error in length_of_subexp"));
    open.push_back({pos, args});
    pos -= oplen;
  };
  enter();
  while (!open.empty()) {
    if (open.back().args_left == 0) {
      if (lengths != nullptr)
        (*lengths)[open.back().end] = open.back().end - pos;
      open.pop_back();
      continue;
    }
    // The operands come before their operator: the last one first.
    open.back().args_left--;
    enter();
  }
  return endpos - pos;
}

int length_of_subexp(const expression *e, int endpos) { return measure_subexp(e, endpos, nullptr); }

// Copies the subexpression ending at the end of INEXPR to the start of
// OUTEXPR in prefix order: each operator's record, then its operands in
// their input order.  Returns the output position of the record marked for
// field completion, or -1; the copy stops after the marked record's
// operands, since only a partial expression was parsed then.
static int prefixify_subexp(const expression *inexpr, expression *outexpr) {
  std::vector<int> lengths(inexpr->nelts + 1, 0);
  measure_subexp(inexpr, inexpr->nelts, &lengths);
  // The ends of the subexpressions still to copy, the next one last.
  std::vector<int> todo{inexpr->nelts};
  int outbeg = 0;
  int result = -1;
  int marked_end = -1;
  while (!todo.empty() && outbeg != marked_end) {
    int inend = todo.back();
    todo.pop_back();
    int oplen, args;
    operator_length(inexpr, inend, &oplen, &args);
    int subexp_len = lengths[inend];
    inend -= oplen;
    memcpy(&outexpr->elts[outbeg], &inexpr->elts[inend], EXP_ELEM_TO_BYTES(oplen));
    if (result == -1 && expout_last_struct == inend) {
      result = outbeg;
      marked_end = outbeg + subexp_len;
    }
    outbeg += oplen;
    // The last operand ends where the operator's record starts; pushed
    // last to first, the first comes off next.
    for (int i = 0; i < args; i++) {
      todo.push_back(inend);
      inend -= lengths[inend];
    }
  }
  return result;
}

static int prefixify_expression(expression *e) {
  size_t bytes = expression_bytes(e->nelts);
  expression *temp = static_cast<expression *>(xmalloc(bytes));
  memcpy(temp, e, bytes);
  int r = e->nelts > 0 ? prefixify_subexp(temp, e) : -1;
  xfree(temp);
  return r;
}

void null_post_parser(expression **, int) {}

void free_expression(expression *exp) { xfree(exp); }

static void free_expression_cleanup(void *p) { free_expression(static_cast<expression *>(p)); }

cleanup *make_cleanup_free_expression(expression *exp) {
  return make_cleanup(free_expression_cleanup, exp);
}

// ---- Parsing ----

// Only one expression is parsed at a time: the builder's state is global.
static int parse_depth;

expression *parse_exp_in_context(const char **stringptr, const block *blk, int comma,
                                 int void_context_p, int *out_subexp) {
  kvt_assert(parse_depth == 0);
  lexptr = *stringptr;
  prev_lexptr = nullptr;
  paren_depth = 0;
  type_stack.clear();
  expout_last_struct = -1;
  comma_terminates = comma;

  if (lexptr == nullptr || *lexptr == '\0')
    error_no_arg(_("expression to compute"));

  funcall_chain.clear();
  cleanup *old_chain = make_cleanup(free_funcalls, nullptr);

  const language_defn *lang = current_language;
  expression_context_may_default = false;
  if (blk != nullptr) {
    expression_context_block = blk;
    expression_context_pc = BLOCK_START(blk);
    if (language_mode == language_mode_auto) {
      symbol *func = block_linkage_function(blk);
      const language_defn *l =
          func != nullptr ? language_def(static_cast<enum language>(SYMBOL_LANGUAGE(func)))
                          : nullptr;
      if (l != nullptr && l->la_language != language_unknown)
        lang = l;
    }
  } else {
    CORE_ADDR pc = 0;
    expression_context_block = get_selected_block(&pc);
    expression_context_pc = pc;
    // No frame: the names of the file being listed, so that its statics,
    // imports and namespace aliases are found before the program runs.
    expression_context_may_default = expression_context_block == nullptr;
    if (expression_context_block == nullptr) {
      symtab_and_line cursal = get_current_source_symtab_and_line();
      if (cursal.symtab != nullptr) {
        expression_context_block =
            BLOCKVECTOR_BLOCK(BLOCKVECTOR(cursal.symtab), STATIC_BLOCK);
        expression_context_pc = BLOCK_START(expression_context_block);
      }
    }
  }

  expout_size = 10;
  expout_ptr = 0;
  expout = static_cast<expression *>(xmalloc(expression_bytes(expout_size)));
  expout->language_defn = lang;
  expout->kvtarch = get_current_arch();
  expout->nelts = 0;

  parse_depth++;
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    if (lang->la_parser())
      lang->la_error(nullptr);
  });
  parse_depth--;
  if (e.reason < 0 && !in_parse_field) {
    xfree(expout);
    expout = nullptr;
    throw_exception(e);
  }

  discard_cleanups(old_chain);
  free_funcalls(nullptr);

  expout->nelts = expout_ptr;
  expout = static_cast<expression *>(xrealloc(expout, expression_bytes(expout_ptr)));
  expression *result = expout;
  // From here on the record is the caller's; a failure below frees it,
  // or the one the post-parser put in its place.
  cleanup *free_result = make_cleanup(
      [](void *p) { free_expression(*static_cast<expression **>(p)); }, &result);

  if (expressiondebug)
    dump_raw_expression(result, kvt_stdlog, "before conversion to prefix form");

  int subexp = prefixify_expression(result);
  if (out_subexp != nullptr)
    *out_subexp = subexp;

  result->language_defn->la_post_parser(&result, void_context_p);

  if (expressiondebug)
    dump_prefix_expression(result, kvt_stdlog);

  discard_cleanups(free_result);
  expout = nullptr;
  *stringptr = lexptr;
  return result;
}

expression *parse_exp_1(const char **stringptr, const block *blk, int comma) {
  return parse_exp_in_context(stringptr, blk, comma, 0, nullptr);
}

expression *parse_expression(const char *string) {
  expression *exp = parse_exp_1(&string, nullptr, 0);
  if (*string != '\0') {
    free_expression(exp);
    error(_("Junk after end of expression."));
  }
  return exp;
}

// Parses TEXT that ends in a field access being completed; returns the
// structure's type and the partial field name, or null.
type *parse_field_expression(char *string, char **name) {
  expression *exp = nullptr;
  int subexp = -1;
  in_parse_field = 1;
  kvt_exception e = kvt_catch(uiout, mask_error, [&] {
    const char *s = string;
    exp = parse_exp_in_context(&s, nullptr, 0, 0, &subexp);
  });
  in_parse_field = 0;
  if (e.reason < 0 || exp == nullptr)
    return nullptr;
  if (expout_last_struct == -1 || subexp < 0) {
    free_expression(exp);
    return nullptr;
  }
  char *fieldname = extract_field_op(exp, &subexp);
  if (fieldname == nullptr) {
    free_expression(exp);
    return nullptr;
  }
  cleanup *c = make_cleanup_free_expression(exp);
  value *val = evaluate_subexpression_type(exp, subexp);
  *name = xstrdup(fieldname);
  do_cleanups(c);
  return value_type(val);
}

// ---- Object-file references ----

int operator_check_standard(expression *exp, int pos,
                            int (*objfile_func)(objfile *objfile, void *data), void *data) {
  const exp_element *const elts = exp->elts;
  type *t = nullptr;
  objfile *o = nullptr;
  if (elts[pos].opcode >= OP_EXTENDED0)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "elts[pos].opcode < OP_EXTENDED0");
  switch (elts[pos].opcode) {
  case BINOP_VAL:
  case OP_COMPLEX_PAIR:
  case OP_DECIMAL_FLOAT:
  case OP_DOUBLE:
  case OP_LONG:
  case OP_SCOPE:
  case OP_TYPE:
  case UNOP_CAST:
  case UNOP_DYNAMIC_CAST:
  case UNOP_REINTERPRET_CAST:
  case UNOP_MAX:
  case UNOP_MEMVAL:
  case UNOP_MIN:
    t = elts[pos + 1].type;
    break;
  case UNOP_MEMVAL_TLS:
    o = elts[pos + 1].objfile;
    t = elts[pos + 2].type;
    break;
  case OP_PARAM_TYPE_LIST: {
    int nargs = static_cast<int>(elts[pos + 1].longconst);
    for (int arg = 0; arg < nargs; arg++) {
      type *at = elts[pos + 2 + arg].type;
      if (at != nullptr && TYPE_OBJFILE(at) != nullptr && objfile_func(TYPE_OBJFILE(at), data))
        return 1;
    }
    break;
  }
  case OP_VAR_VALUE: {
    // The variable's own file first, then the file of the code that
    // refers to it, then its type's.
    symbol *sym = elts[pos + 2].symbol;
    if (sym == nullptr)
      break;
    if (SYMBOL_SYMTAB(sym) != nullptr && SYMBOL_SYMTAB(sym)->objfile != nullptr &&
        objfile_func(SYMBOL_SYMTAB(sym)->objfile, data))
      return 1;
    if (elts[pos + 1].block != nullptr)
      o = lookup_objfile_from_block(elts[pos + 1].block);
    t = SYMBOL_TYPE(sym);
    break;
  }
  default:
    break;
  }
  if (t != nullptr && TYPE_OBJFILE(t) != nullptr && objfile_func(TYPE_OBJFILE(t), data))
    return 1;
  if (o != nullptr && objfile_func(o, data))
    return 1;
  return 0;
}

static int exp_uses_objfile_iter(objfile *exp_objfile, void *objfile_voidp) {
  return exp_objfile == static_cast<objfile *>(objfile_voidp);
}

int exp_uses_objfile(expression *exp, objfile *o) {
  for (int endpos = exp->nelts; endpos > 0;) {
    int oplen, args;
    operator_length(exp, endpos, &oplen, &args);
    if (oplen <= 0)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                     "oplen > 0");
    int pos = endpos - oplen;
    if (exp->language_defn->la_exp_desc->operator_check(exp, pos, exp_uses_objfile_iter, o))
      return 1;
    endpos = pos;
  }
  return 0;
}

// In the order they were made, so that a parse within a parse frees only
// its own.
static std::vector<void *> parse_stacks;

void *parse_stack_malloc(size_t size) {
  void *p = xmalloc(size);
  parse_stacks.push_back(p);
  return p;
}

void parse_stack_free(void *p) {
  for (auto it = parse_stacks.begin(); it != parse_stacks.end(); ++it)
    if (*it == p) {
      parse_stacks.erase(it);
      break;
    }
  xfree(p);
}

parse_stack_scope::parse_stack_scope() : mark_(parse_stacks.size()) {}

parse_stack_scope::~parse_stack_scope() {
  while (parse_stacks.size() > mark_) {
    xfree(parse_stacks.back());
    parse_stacks.pop_back();
  }
}

void parser_fprintf(FILE *x, const char *y, ...) {
  va_list args;
  va_start(args, y);
  if (x != stderr)
    fputs_unfiltered(" Unknown FILE used.\n", kvt_stderr);
  vfprintf_unfiltered(kvt_stderr, y, args);
  va_end(args);
}

void _initialize_parse(void) {
  type_stack.reserve(80);
  add_setshow_zinteger_cmd("expression", class_maintenance, &expressiondebug,
                           _("Set expression debugging."), _("Show expression debugging."),
                           _("When non-zero, the internal representation of expressions will "
                             "be printed."),
                           nullptr, show_expressiondebug, &setdebuglist, &showdebuglist);
  add_setshow_boolean_cmd("parser", class_maintenance, &parser_debug,
                          _("Set parser debugging."), _("Show parser debugging."),
                          _("When non-zero, expression parser tracing will be enabled."),
                          nullptr, show_parserdebug, &setdebuglist, &showdebuglist);
}
