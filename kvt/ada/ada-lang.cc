// The Ada language record, its operator tables and primitive types, the
// "set ada" and "show ada" prefixes, and the services other modules ask of
// Ada: the main program's name, whether the program is an Ada program, the
// attribute and operator names.
#include "kvt/ada/ada-lang.h"
#include "kvt/ada/ada-types.h"

#include <cstdlib>
#include <cstring>

#include "kvt/ada/ada-lex.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/defs.h"
#include "kvt/exceptions.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/op-print-rows.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/lang/typeprint.h"
#include "kvt/observer.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"

// Lets the debugger measure, print and dump expressions that use Ada's own opcodes, and registers
// the language, its settings and its per-inferior data. ada_opcode_length holds the shapes of the
// Ada records; ada_operator_length consults it from a record's end and ada_forward_operator_length
// from its start, and the printer and dumper use the forward walk to step onto the operands.
// ada_exp_descriptor gathers these functions and ada_language_defn points to it.
// _initialize_ada_language must run before get_ada_inferior_data, because it creates the key that
// function looks up. The name tables are indexed by distance from an opcode, so they depend on the
// enumerators' order.
static_assert(BINOP_IN_BOUNDS == 95 && OP_DISCRETE_RANGE == 114,
              "Ada opcodes follow the standard ones");

int trust_pad_over_xvs = 1;
int varsize_limit = 65536;
const exception_support_info *exception_info = nullptr;

// Indexed by the distance from OP_ATR_FIRST plus one, so the order must match the enumerators
// OP_ATR_FIRST to OP_ATR_VAL. OP_ATR_MAX, for example, lies four past OP_ATR_FIRST and finds "max"
// at index 5. Slot 0 answers for opcodes that are no attribute.
static const char *const attribute_names[] = {"<?>",     "first", "last", "length",
                                              "image",   "max",   "min",  "modulus",
                                              "pos",     "size",  "tag",  "val"};

const char *ada_attribute_name(enum exp_opcode op) {
  int n = static_cast<int>(op);
  if (n >= OP_ATR_FIRST && n <= OP_ATR_VAL)
    return attribute_names[n - OP_ATR_FIRST + 1];
  return attribute_names[0];
}

// Scans the table up to its null row and returns the text of the first row with this opcode. An
// opcode without a row ends in error(), so callers never get a null pointer back.
const char *ada_decoded_op_name(enum exp_opcode op) {
  for (const ada_opname_map *m = ada_opname_table; m->encoded != nullptr; m++)
    if (m->op == op)
      return m->decoded;
  error(_("Could not find operator name for opcode"));
}

static const op_print ada_op_print_tab[] = {
    {":=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {"or else", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},
    {"and then", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},
    {"or", BINOP_BITWISE_IOR, PREC_BITWISE_IOR, 0},
    // Ada's "xor" prints one step tighter than its "and", unlike C's.
    {"xor", BINOP_BITWISE_XOR, PREC_BITWISE_AND, 0},
    {"and", BINOP_BITWISE_AND, PREC_BITWISE_XOR, 0},
    {"=", BINOP_EQUAL, PREC_EQUAL, 0},
    {"/=", BINOP_NOTEQUAL, PREC_EQUAL, 0},
    OP_PRINT_ORDER_SHIFT_ADD_ROWS,
    {"&", BINOP_CONCAT, PREC_ADD, 0},
    {"*", BINOP_MUL, PREC_MUL, 0},
    {"/", BINOP_DIV, PREC_MUL, 0},
    {"rem", BINOP_REM, PREC_MUL, 0},
    {"mod", BINOP_MOD, PREC_MUL, 0},
    {"**", BINOP_EXP, PREC_REPEAT, 0},
    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
    {"-", UNOP_NEG, PREC_PREFIX, 0},
    {"+", UNOP_PLUS, PREC_PREFIX, 0},
    {"not ", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    {"not ", UNOP_COMPLEMENT, PREC_PREFIX, 0},
    {"abs ", UNOP_ABS, PREC_PREFIX, 0},
    {".all", UNOP_IND, PREC_SUFFIX, 1},
    {"'access", UNOP_ADDR, PREC_SUFFIX, 1},
    {"'size", static_cast<exp_opcode>(OP_ATR_SIZE), PREC_SUFFIX, 1},
    {nullptr, OP_NULL, PREC_NULL, 0}};

// ---- The expression descriptor ----

// Counts of inline elements are checked against the record, so that a
// damaged one is measured short instead of read past its end.
static int inline_count(const expression *exp, int at, LONGEST limit) {
  // The position itself can fall outside the record. The backward walk asks for pc - 2, which is
  // -1 when only one element precedes pc, and such a request counts as zero.
  if (at < 0 || at >= exp->nelts)
    return 0;
  LONGEST n = exp->elts[at].longconst;
  return n < 0 || n > limit ? 0 : static_cast<int>(n);
}
static int inline_count(const expression *exp, int at) { return inline_count(exp, at, exp->nelts); }
// The byte count of a text, which its record's elements hold.
static int text_length(const expression *exp, int at) {
  // The limit is in bytes here, not elements, since a text packs many characters into one element.
  // Using nelts as the limit would measure a long but valid string as empty.
  return inline_count(exp, at, static_cast<LONGEST>(EXP_ELEM_TO_BYTES(exp->nelts)));
}

// The length and operand count of Ada opcode OP, with N the count its
// record carries.
static bool ada_opcode_length(int op, int n, int *oplenp, int *argsp) {
  // An operator of length 1 is the opcode alone. One of length 3 is the opcode, one inline element
  // and the opcode again, so that the record can be recognised from either end. The operand count
  // says how many subexpressions belong to it.
  switch (op) {
  case BINOP_IN_BOUNDS:
    *oplenp = 3;
    *argsp = 2;
    return true;
  case TERNOP_IN_RANGE:
  case OP_ATR_MAX:
  case OP_ATR_MIN:
    *oplenp = 1;
    *argsp = 3;
    return true;
  case OP_ATR_FIRST:
  case OP_ATR_LAST:
  case OP_ATR_LENGTH:
  case OP_ATR_IMAGE:
  case OP_ATR_POS:
  case OP_ATR_VAL:
  case OP_DISCRETE_RANGE:
    *oplenp = 1;
    *argsp = 2;
    return true;
  case OP_ATR_MODULUS:
  case OP_ATR_SIZE:
  case OP_ATR_TAG:
  case OP_OTHERS:
    *oplenp = 1;
    *argsp = 1;
    return true;
  case UNOP_QUAL:
  case UNOP_IN_RANGE:
  case OP_POSITIONAL:
    *oplenp = 3;
    *argsp = 1;
    return true;
  // An aggregate has as many operands as its inline count says, so a damaged count that
  // inline_count turned into 0 makes it an empty aggregate.
  case OP_AGGREGATE:
    *oplenp = 3;
    *argsp = n;
    return true;
  // The inline count covers the choices only, and the value they select is one operand more. For
  // "1|3 => x" the count is 2 and three operands are reported.
  case OP_CHOICES:
    *oplenp = 3;
    *argsp = n + 1;
    return true;
  default:
    // The caller decides what an opcode unknown here means: the backward walk asks the standard
    // routine, the forward walk reports length zero. The outputs are left untouched in this case.
    return false;
  }
}

// Here PC is one past the operator's last element, so the opcode is read at pc - 1 and the inline
// count at pc - 2. With nothing before PC, both results are zero.
static void ada_operator_length(const expression *exp, int pc, int *oplenp, int *argsp) {
  if (pc < 1) {
    *oplenp = *argsp = 0;
    return;
  }
  int op = exp->elts[pc - 1].opcode;
  // A variable reference is not among the shapes of ada_opcode_length, so both walks carry its
  // length of four themselves. The two places must agree.
  if (op == OP_VAR_VALUE) {
    *oplenp = 4;
    *argsp = 0;
    return;
  }
  if (!ada_opcode_length(op, inline_count(exp, pc - 2), oplenp, argsp))
    operator_length_standard(exp, pc, oplenp, argsp);
}

void ada_forward_operator_length(const expression *exp, int pc, int *oplenp, int *argsp) {
  int op = exp->elts[pc].opcode;
  switch (op) {
  case OP_VAR_VALUE:
    *oplenp = 4;
    *argsp = 0;
    return;
  case OP_STRING:
  case OP_NAME: {
    // A text record is the opcode, the length, the text, the length and the opcode, which makes
    // four elements besides the text. The added byte leaves room for the terminating null before
    // rounding up to whole elements.
    int len = text_length(exp, pc + 1);
    *oplenp = 4 + static_cast<int>(BYTES_TO_EXP_ELEM(len + 1));
    *argsp = 0;
    return;
  }
  default:
    // A standard opcode gets zero for both results. ada_print_subexp and ada_dump_subexp_body rely
    // on this being harmless, because they pass such opcodes on to the standard routines, which
    // measure them again.
    if (!ada_opcode_length(op, inline_count(exp, pc + 1), oplenp, argsp))
      *oplenp = *argsp = 0;
    return;
  }
}

// Offers the object file of a type stored inside the record to the callback and returns 1 once the
// callback accepts it. A missing type, or a type that belongs to no object file, has nothing to
// offer and gives 0. Other opcodes go to the standard check.
static int ada_operator_check(expression *exp, int pos,
                              int (*objfile_func)(objfile *objfile, void *data), void *data) {
  const union exp_element *const elts = exp->elts;
  switch (static_cast<int>(elts[pos].opcode)) {
  case UNOP_IN_RANGE:
  case UNOP_QUAL: {
    type *t = elts[pos + 1].type;
    if (t != nullptr && TYPE_OBJFILE(t) != nullptr && objfile_func(TYPE_OBJFILE(t), data))
      return 1;
    return 0;
  }
  default:
    return operator_check_standard(exp, pos, objfile_func, data);
  }
}

// Indexed by the distance from OP_EXTENDED0. The assertion below compares only the number of
// names, so a name put in the wrong place would still compile; a new opcode needs its name at the
// matching position.
static const char *const ada_opcode_names[] = {
    "BINOP_IN_BOUNDS", "TERNOP_IN_RANGE", "OP_ATR_FIRST",  "OP_ATR_LAST",    "OP_ATR_LENGTH",
    "OP_ATR_IMAGE",    "OP_ATR_MAX",      "OP_ATR_MIN",    "OP_ATR_MODULUS", "OP_ATR_POS",
    "OP_ATR_SIZE",     "OP_ATR_TAG",      "OP_ATR_VAL",    "UNOP_QUAL",      "UNOP_IN_RANGE",
    "OP_AGGREGATE",    "OP_OTHERS",       "OP_CHOICES",    "OP_POSITIONAL",  "OP_DISCRETE_RANGE"};
static_assert(sizeof ada_opcode_names / sizeof ada_opcode_names[0] == static_cast<size_t>(OP_ADA_LAST) - static_cast<size_t>(OP_EXTENDED0),
              "one name per Ada opcode");

static const char *ada_op_name(enum exp_opcode opcode) {
  int n = static_cast<int>(opcode);
  if (n >= OP_EXTENDED0 && n < OP_ADA_LAST)
    return ada_opcode_names[n - OP_EXTENDED0];
  switch (opcode) {
  case OP_VAR_VALUE:
    return "OP_VAR_VALUE";
  case OP_NAME:
    return "OP_NAME";
  default:
    return op_name_standard(opcode);
  }
}

// On entry *POS is at the operator. It is moved past the operator's own elements at once, so each
// print_subexp call below finds the next operand there and moves *POS on. PC keeps the starting
// point for reading inline elements. On return *POS is past the whole subexpression.
static void ada_print_subexp(expression *exp, int *pos, ui_file *stream, enum precedence prec) {
  int oplen, nargs;
  int pc = *pos;
  int op = exp->elts[pc].opcode;
  ada_forward_operator_length(exp, pc, &oplen, &nargs);
  *pos += oplen;
  switch (op) {
  default:
    *pos -= oplen;
    // The standard printer expects *POS at the opcode itself, which is why the step made above is
    // taken back first.
    print_subexp_standard(exp, pos, stream, prec);
    return;
  case OP_VAR_VALUE:
    fputs_filtered(SYMBOL_NATURAL_NAME(exp->elts[pc + 2].symbol), stream);
    return;
  case BINOP_IN_BOUNDS:
    print_operands_around(exp, pos, stream, PREC_SUFFIX, " in ", PREC_SUFFIX, "'range");
    // The dimension is shown only when it is not the first, so dimension 1 prints as "x in
    // a'range" and dimension 2 as "x in a'range(2)".
    if (exp->elts[pc + 1].longconst > 1)
      fprintf_filtered(stream, "(%ld)", static_cast<long>(exp->elts[pc + 1].longconst));
    return;
  case TERNOP_IN_RANGE:
    // The range test binds like an equality, so it needs parentheses when its surroundings bind at
    // least as tightly. The same test has to guard the closing parenthesis.
    if (prec >= PREC_EQUAL)
      fputs_filtered("(", stream);
    print_operands_around(exp, pos, stream, PREC_SUFFIX, " in ", PREC_EQUAL, " .. ");
    print_subexp(exp, pos, stream, PREC_EQUAL);
    if (prec >= PREC_EQUAL)
      fputs_filtered(")", stream);
    return;
  ADA_ATTRIBUTE_CASES:
    // A type used as prefix is printed by its name here instead of through print_subexp, so its
    // three elements must be skipped by hand. The position is compared with nelts first, because a
    // truncated record may end right after the attribute. A void type prints nothing, and the text
    // then starts at the apostrophe.
    if (*pos < exp->nelts && exp->elts[*pos].opcode == OP_TYPE) {
      type *t = exp->elts[*pos + 1].type;
      if (TYPE_CODE(t) != TYPE_CODE_VOID)
        current_language->la_print_type(t, "", stream, 0, 0);
      *pos += 3;
    } else {
      print_subexp(exp, pos, stream, PREC_SUFFIX);
    }
    fprintf_filtered(stream, "'%s", ada_attribute_name(static_cast<exp_opcode>(op)));
    // The prefix counts as the first operand and is already printed, so the arguments start at 1.
    // OP_ATR_MAX has three operands and gives "integer'max (1, 2)".
    if (nargs > 1) {
      for (int tem = 1; tem < nargs; tem++) {
        fputs_filtered(tem == 1 ? " (" : ", ", stream);
        print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
      }
      fputs_filtered(")", stream);
    }
    return;
  case UNOP_QUAL:
    print_type_applied(exp, pos, stream, exp->elts[pc + 1].type, "'(");
    return;
  case UNOP_IN_RANGE:
    print_operands_around(exp, pos, stream, PREC_SUFFIX, " in ");
    current_language->la_print_type(exp->elts[pc + 1].type, "", stream, 1, 0);
    return;
  case OP_DISCRETE_RANGE:
    print_operands_around(exp, pos, stream, PREC_SUFFIX, "..", PREC_SUFFIX);
    return;
  case OP_OTHERS:
    fputs_filtered("others => ", stream);
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    return;
  case OP_CHOICES:
    // The last operand is the value, so the loop stops one short of nargs and the value is printed
    // after the arrow, as in "1|3 => x".
    for (int i = 0; i < nargs - 1; i++) {
      if (i > 0)
        fputs_filtered("|", stream);
      print_subexp(exp, pos, stream, PREC_SUFFIX);
    }
    fputs_filtered(" => ", stream);
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    return;
  case OP_POSITIONAL:
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    return;
  case OP_AGGREGATE:
    fputs_filtered("(", stream);
    for (int i = 0; i < nargs; i++) {
      if (i > 0)
        fputs_filtered(", ", stream);
      print_subexp(exp, pos, stream, PREC_SUFFIX);
    }
    fputs_filtered(")", stream);
    return;
  }
}

// Prints what is special to the operator at ELT, then dumps its operands, and returns the index
// just after the last one. The caller continues from that index, so every path has to return it.
static int ada_dump_subexp_body(expression *exp, ui_file *stream, int elt) {
  int oplen, nargs;
  int op = exp->elts[elt].opcode;
  ada_forward_operator_length(exp, elt, &oplen, &nargs);
  switch (op) {
  default:
    return dump_subexp_body_standard(exp, stream, elt);
  case OP_STRING:
  case OP_NAME:
    // The precision takes the checked length, so a damaged length cannot make the output run past
    // the record.
    fprintf_filtered(stream, "Text: `%.*s'", text_length(exp, elt + 1),
                     &exp->elts[elt + 2].string);
    break;
  case BINOP_IN_BOUNDS:
    fprintf_filtered(stream, " (%d)", static_cast<int>(exp->elts[elt + 1].longconst));
    break;
  case UNOP_IN_RANGE:
  case UNOP_QUAL:
    fprintf_filtered(stream, "Type @");
    kvt_print_host_address(exp->elts[elt + 1].type, stream);
    fprintf_filtered(stream, " (");
    type_print(exp->elts[elt + 1].type, nullptr, stream, 0);
    fprintf_filtered(stream, ")");
    break;
  // These operators have no extra text to show, but they must be listed: otherwise they would fall
  // into the default and be handed to the standard dumper.
  case TERNOP_IN_RANGE:
  ADA_ATTRIBUTE_CASES:
  case OP_AGGREGATE:
  case OP_OTHERS:
  case OP_CHOICES:
  case OP_POSITIONAL:
  case OP_DISCRETE_RANGE:
    break;
  }
  // Steps over the operator's own elements to its first operand. Each dump_subexp call then
  // returns the place where the next operand starts.
  elt += oplen;
  for (int i = 0; i < nargs; i++)
    elt = dump_subexp(exp, stream, elt);
  return elt;
}

value *ada_evaluate_subexp(type *expect_type, expression *exp, int *pos, enum noside noside);

// The length function entered here is the backward one. The forward walk has no slot in this table
// and is called by name from the printer and the dumper.
const exp_descriptor ada_exp_descriptor = {ada_print_subexp,    ada_operator_length,
                                           ada_operator_check,  ada_op_name,
                                           ada_dump_subexp_body, ada_evaluate_subexp};

// ---- Primitive types ----

enum ada_primitive_types {
  ada_primitive_type_int,
  ada_primitive_type_long,
  ada_primitive_type_short,
  ada_primitive_type_char,
  ada_primitive_type_float,
  ada_primitive_type_double,
  ada_primitive_type_void,
  ada_primitive_type_long_long,
  ada_primitive_type_long_double,
  ada_primitive_type_natural,
  ada_primitive_type_positive,
  ada_primitive_type_system_address,
  nr_ada_primitive_types
};

void ada_language_arch_info(kvtarch *arch, language_arch_info *lai) {
  const struct builtin_type *builtin = builtin_type(arch);
  // One slot more than there are types is allocated. It is never assigned below, so it keeps its
  // null and marks the end of the vector.
  type **v = KVTARCH_OBSTACK_CALLOC(arch, nr_ada_primitive_types + 1, type *);
  v[ada_primitive_type_int] = arch_integer_type(arch, kvtarch_int_bit(arch), 0, "integer");
  v[ada_primitive_type_long] =
      arch_integer_type(arch, kvtarch_long_bit(arch), 0, "long_integer");
  v[ada_primitive_type_short] =
      arch_integer_type(arch, kvtarch_short_bit(arch), 0, "short_integer");
  v[ada_primitive_type_char] = arch_integer_type(arch, TARGET_CHAR_BIT, 0, "character");
  v[ada_primitive_type_float] =
      arch_float_type(arch, kvtarch_float_bit(arch), "float", nullptr);
  v[ada_primitive_type_double] =
      arch_float_type(arch, kvtarch_double_bit(arch), "long_float", nullptr);
  v[ada_primitive_type_void] = builtin->builtin_void;
  v[ada_primitive_type_long_long] =
      arch_integer_type(arch, kvtarch_long_long_bit(arch), 0, "long_long_integer");
  // The compiler gives long_long_float the width of long_float.
  v[ada_primitive_type_long_double] =
      arch_float_type(arch, kvtarch_double_bit(arch), "long_long_float", nullptr);
  v[ada_primitive_type_natural] = arch_integer_type(arch, kvtarch_int_bit(arch), 0, "natural");
  v[ada_primitive_type_positive] =
      arch_integer_type(arch, kvtarch_int_bit(arch), 0, "positive");
  // The pointer is built on a fresh void type rather than on builtin_void, so the name given to it
  // on the next line does not rename the ordinary pointer to void.
  type *address = lookup_pointer_type(arch_type(arch, TYPE_CODE_VOID, 1, "void"));
  TYPE_NAME(address) = "system__address";
  v[ada_primitive_type_system_address] = address;
  *lai = {v, v[ada_primitive_type_char], nullptr, builtin->builtin_bool};
}

// ---- Services ----

char *ada_la_decode(const char *encoded, int) { return xstrdup(ada_decode(encoded)); }

// The dot, the underscore and the apostrophe are left out on purpose of this set, so a dotted name
// such as "pkg.item" is completed as one word.
static const char ada_completer_word_break_characters[] =
    " \t\n!@#$%^&*()+=|~`}{[]\";:?/,-";

const char *ada_get_kvt_completer_word_break_characters(void) {
  return ada_completer_word_break_characters;
}

enum language ada_update_initial_language(enum language lang) {
  // A minimal symbol is enough for this test, so it also works on a program without full debugging
  // information.
  if (lookup_minimal_symbol("adainit", nullptr, nullptr) != nullptr)
    return language_ada;
  return lang;
}

// The last main program name read from the target.
static char *main_program_name;

// Returns null when the program lacks the symbol or its text cannot be read, while a symbol at
// address zero is reported as an error. At most 1024 characters are fetched. The text belongs to
// this function, so callers must not free it.
const char *ada_main_name(void) {
  minimal_symbol *msym = lookup_minimal_symbol("__kesh_ada_main_program_name", nullptr, nullptr);
  if (msym == nullptr)
    return nullptr;
  CORE_ADDR addr = SYMBOL_VALUE_ADDRESS(msym);
  if (addr == 0)
    error(_("Invalid address for Ada main program name."));
  xfree(main_program_name);
  // Clearing the pointer right after the free keeps a failed read, or an error thrown out of it,
  // from leaving a freed text to be released again by the next call.
  main_program_name = nullptr;
  int err = 0;
  target_read_string(addr, &main_program_name, 1024, &err);
  if (err != 0)
    return nullptr;
  return main_program_name;
}

// ---- Per-inferior data ----

static const inferior_key *ada_inferior_data_key;

// Creates the data on the first request for an inferior and hands out the same object afterwards.
// After ada_inferior_exit the slot is null again, so a rerun starts with fresh data; pointers from
// before the exit must not be kept.
ada_inferior_data *get_ada_inferior_data(inferior *inf) {
  auto *data = static_cast<ada_inferior_data *>(inferior_data(inf, ada_inferior_data_key));
  if (data == nullptr) {
    data = new ada_inferior_data();
    set_inferior_data(inf, ada_inferior_data_key, data);
  }
  return data;
}

static void ada_inferior_data_cleanup(inferior *, void *arg) {
  delete static_cast<ada_inferior_data *>(arg);
}

static void ada_inferior_exit(inferior *inf) {
  delete static_cast<ada_inferior_data *>(inferior_data(inf, ada_inferior_data_key));
  // The slot must be cleared together with the delete. Otherwise the next get_ada_inferior_data
  // would return freed memory, and the cleanup registered with the key would delete it a second
  // time.
  set_inferior_data(inf, ada_inferior_data_key, nullptr);
}

static void ada_executable_changed_observer(void) {
  // The next catchpoint chooses its run-time hooks again.
  exception_info = nullptr;
}

// ---- The record ----

// The expression modules' entries (kvt/ada/ada-eval.h).
int ada_parse(void);
void ada_resolve(expression **expp, int void_context_p);

// The initialisers are positional, so they must stay in the order of the fields of language_defn;
// a null marks a service that Ada does not provide.
static const language_defn ada_language_defn = {
    "ada",
    language_ada,
    range_check_off,
    type_check_off,
    case_sensitive_on,
    array_row_major,
    macro_expansion_no,
    &ada_exp_descriptor,
    ada_parse,
    ada_error,
    ada_resolve,
    ada_printchar,
    ada_printstr,
    ada_la_emit_char,
    ada_print_type,
    ada_print_typedef,
    ada_val_print,
    ada_value_print,
    nullptr,
    nullptr,
    ada_lookup_symbol_nonlocal,
    basic_lookup_transparent_type,
    ada_la_decode,
    nullptr,
    ada_op_print_tab,
    0,
    1,
    ada_get_kvt_completer_word_break_characters,
    ada_make_symbol_completion_list,
    ada_language_arch_info,
    ada_print_array_index,
    default_pass_by_reference,
    c_get_string,
    LANG_MAGIC};

static cmd_list_element *set_ada_list;
static cmd_list_element *show_ada_list;

static void set_ada_command(char *, int) {
  printf_unfiltered(_("\"set ada\" must be followed by the name of a setting.\n"));
  help_list(set_ada_list, "set ada ", all_commands, kvt_stdout);
}

static void show_ada_command(char *, int from_tty) { cmd_show_list(show_ada_list, from_tty, ""); }

void _initialize_ada_language(void) {
  add_language(&ada_language_defn);

  // Both prefixes are added before the setting below, which goes into the lists they own.
  add_prefix_cmd("ada", no_class, set_ada_command,
                 _("Prefix command for changing Ada-specfic settings"), &set_ada_list,
                 "set ada ", 0, &setlist);
  add_prefix_cmd("ada", no_class, show_ada_command,
                 _("Generic command for showing Ada-specific settings."), &show_ada_list,
                 "show ada ", 0, &showlist);
  add_setshow_boolean_cmd(
      "trust-PAD-over-XVS", class_obscure, &trust_pad_over_xvs,
      _("Enable or disable an optimization trusting PAD types over XVS types"),
      _("Show whether an optimization trusting PAD types over XVS types is activated"),
      _("This is related to the encoding used by the KESH compiler.  The debugger\n"
        "should normally trust the contents of PAD types, but certain older versions\n"
        "of KESH have a bug that sometimes causes the information in the PAD type\n"
        "to be incorrect.  Turning this setting \"off\" allows the debugger to\n"
        "work around this bug.  It is always safe to turn this option \"off\", but\n"
        "this incurs a slight performance penalty, so it is recommended to NOT change\n"
        "this option to \"off\" unless necessary."),
      nullptr, nullptr, &set_ada_list, &show_ada_list);

  varsize_limit = 65536;
  observer_attach_executable_changed(ada_executable_changed_observer);
  observer_attach_inferior_exit(ada_inferior_exit);
  ada_inferior_data_key = register_inferior_data_with_cleanup(ada_inferior_data_cleanup);
}
