// Expression records: a flat array of 16-byte slots holding operators and
// their operands, in prefix order once parsing is done.  Each operator's
// record is its opcode, its fixed operand slots, and the opcode again, so
// that a record can be measured from its last slot; the operand
// subexpressions follow the record.
#ifndef KVT_LANG_EXPRESSION_H
#define KVT_LANG_EXPRESSION_H

#include "kvt/format.h"
#include "kvt/value/doublest.h"

struct block;
struct internalvar;
struct kvtarch;
struct language_defn;
struct objfile;
struct symbol;
struct type;
struct ui_file;
struct value;

enum exp_opcode : int {
#define OP(name, named) name,
#include "kvt/lang/standard-operators.def"
#undef OP
  // Opcodes from here on belong to single languages.
  OP_EXTENDED0
};

union exp_element {
  enum exp_opcode opcode;
  struct symbol *symbol;
  LONGEST longconst;
  DOUBLEST doubleconst;
  unsigned char decfloatconst[16];
  char string;
  struct type *type;
  struct internalvar *internalvar;
  const struct block *block;
  struct objfile *objfile;
};

struct expression {
  const struct language_defn *language_defn;
  struct kvtarch *kvtarch;
  int nelts;
  exp_element elts[1];
};

#define EXP_ELEM_TO_BYTES(elements) ((elements) * sizeof(exp_element))
#define BYTES_TO_EXP_ELEM(bytes) (((bytes) + sizeof(exp_element) - 1) / sizeof(exp_element))

// The evaluation modes.
enum noside {
  EVAL_NORMAL,
  EVAL_SKIP,              // only step over; the result is a placeholder
  EVAL_AVOID_SIDE_EFFECTS // the result's type, without touching the program
};

// The kinds of the inner slot of OP_FORTRAN_RANGE.
enum f90_range_type { BOTH_BOUND_DEFAULT, LOW_BOUND_DEFAULT, HIGH_BOUND_DEFAULT, NONE_BOUND_DEFAULT };

// Precedences of the expression printer, loosest first.
enum precedence {
  PREC_NULL,
  PREC_COMMA,
  PREC_ABOVE_COMMA,
  PREC_ASSIGN,
  PREC_LOGICAL_OR,
  PREC_LOGICAL_AND,
  PREC_BITWISE_IOR,
  // "&" binds tighter than "^" in C; the printer must agree.
  PREC_BITWISE_XOR,
  PREC_BITWISE_AND,
  PREC_EQUAL,
  PREC_ORDER,
  PREC_SHIFT,
  PREC_ADD,
  PREC_MUL,
  PREC_REPEAT,
  PREC_HYPER,
  PREC_PREFIX,
  PREC_SUFFIX,
  PREC_BUILTIN_FUNCTION
};

// A language's operations on its records.
struct exp_descriptor {
  void (*print_subexp)(expression *exp, int *pos, ui_file *stream, enum precedence prec);
  void (*operator_length)(const expression *exp, int pc, int *oplen, int *args);
  int (*operator_check)(expression *exp, int pos, int (*objfile_func)(objfile *objfile, void *data),
                        void *data);
  const char *(*op_name)(enum exp_opcode op);
  int (*dump_subexp_body)(expression *exp, ui_file *stream, int elt);
  value *(*evaluate_exp)(type *expect_type, expression *exp, int *pos, enum noside noside);
};

extern const exp_descriptor exp_descriptor_standard;

// The case labels of the six comparison opcodes.
#define COMPARISON_OPCODE_CASES                                                             \
  case BINOP_EQUAL:                                                                         \
  case BINOP_NOTEQUAL:                                                                      \
  case BINOP_LESS:                                                                          \
  case BINOP_GTR:                                                                           \
  case BINOP_LEQ:                                                                           \
  case BINOP_GEQ

// One row of a language's operator table; a row with OP_NULL ends it.
struct op_print {
  const char *string;
  enum exp_opcode opcode;
  enum precedence precedence;
  int right_assoc;
};

// ---- Parsing (parse.cc) ----

expression *parse_expression(const char *string);
expression *parse_exp_1(const char **stringptr, const block *block, int comma);
expression *parse_exp_in_context(const char **stringptr, const block *block, int comma,
                                 int void_context_p, int *out_subexp);
type *parse_field_expression(char *string, char **name);
void free_expression(expression *exp);
cleanup *make_cleanup_free_expression(expression *exp);

void operator_length(const expression *exp, int pc, int *oplenp, int *argsp);
void operator_length_standard(const expression *exp, int pc, int *oplenp, int *argsp);
int operator_check_standard(expression *exp, int pos,
                            int (*objfile_func)(objfile *objfile, void *data), void *data);
int length_of_subexp(const expression *exp, int endpos);
int exp_uses_objfile(expression *exp, objfile *objfile);

extern int expressiondebug;
extern int parser_debug;

// ---- Evaluation (eval.cc) ----

value *evaluate_expression(expression *exp);
value *evaluate_type(expression *exp);
value *evaluate_subexpression_type(expression *exp, int subexp);
value *evaluate_subexp(type *expect_type, expression *exp, int *pos, enum noside noside);
// What a skipped evaluation gives back: the int 1.
value *eval_skip_value(expression *exp);
// The operand at *POS evaluated for its type alone; *POS stays where it is.
value *evaluate_subexp_type_only(expression *exp, int *pos);
value *evaluate_subexp_standard(type *expect_type, expression *exp, int *pos,
                                enum noside noside);
value *evaluate_subexp_with_coercion(expression *exp, int *pos, enum noside noside);
// The array and index operands of a subscript, from *POS, each with its
// arrays coerced, the array seen through any reference; false when NOSIDE
// skips evaluation.
bool evaluate_coerced_subscript(expression *exp, int *pos, enum noside noside, value **array,
                                value **index);
// The address of what the subexpression at POS designates.
value *evaluate_subexp_for_address(expression *exp, int *pos, enum noside noside);
// The member-pointer operand of ".*" or "->*": a bare OP_SCOPE (as in
// OBJ.CLASS::NAME) is taken as the pointer to that member.
value *evaluate_member_pointer(expression *exp, int *pos, enum noside noside);
// Calls (eval-call.cc) and aggregate literals (eval-array.cc): the
// position is at the record's opcode.
value *evaluate_funcall(type *expect_type, expression *exp, int *pos, enum noside noside);
value *evaluate_array_literal(type *expect_type, expression *exp, int *pos, enum noside noside);
char *extract_field_op(expression *exp, int *subexp);
void fetch_subexp_value(expression *exp, int *pc, value **valp, value **resultp,
                        value **val_chain);

value *parse_and_eval(const char *exp);
LONGEST parse_and_eval_long(const char *exp);
CORE_ADDR parse_and_eval_address(const char *exp);
CORE_ADDR parse_and_eval_address_1(const char **expptr);
value *parse_to_comma_and_eval(const char **expp);
type *parse_and_eval_type(const char *p, int length);

void unop_promote(const language_defn *language, kvtarch *arch, value **arg1);
void binop_promote(const language_defn *language, kvtarch *arch, value **arg1, value **arg2);
int ptrmath_type_p(const language_defn *lang, type *t);

// ---- Printing and dumping (expprint.cc) ----

void print_expression(expression *exp, ui_file *stream);
void print_subexp(expression *exp, int *pos, ui_file *stream, enum precedence prec);
void print_subexp_standard(expression *exp, int *pos, ui_file *stream, enum precedence prec);
// The operand at *POS (printed at LEFT), then TEXT; unless RIGHT is
// PREC_NULL the next operand (at RIGHT) follows, then CLOSE when given.
void print_operands_around(expression *exp, int *pos, ui_file *stream, enum precedence left,
                           const char *text, enum precedence right = PREC_NULL,
                           const char *close = nullptr);
// T, then OPEN, then the operand at *POS, then ")": a cast or a
// qualification written as a call on the type.
void print_type_applied(expression *exp, int *pos, ui_file *stream, type *t, const char *open);
const char *op_string(enum exp_opcode op);
const char *op_name(expression *exp, enum exp_opcode opcode);
const char *op_name_standard(enum exp_opcode opcode);
void dump_raw_expression(expression *exp, ui_file *stream, const char *note);
void dump_prefix_expression(expression *exp, ui_file *stream);
int dump_subexp(expression *exp, ui_file *stream, int elt);
int dump_subexp_body_standard(expression *exp, ui_file *stream, int elt);

// The standard descriptor with EVALUATE, a language's own evaluator, in
// place of the standard one.
constexpr exp_descriptor exp_descriptor_evaluating(value *(*evaluate)(type *expect_type,
                                                                       expression *exp, int *pos,
                                                                       enum noside noside)) {
  return {print_subexp_standard,    operator_length_standard, operator_check_standard,
          op_name_standard,         dump_subexp_body_standard, evaluate};
}

#endif
