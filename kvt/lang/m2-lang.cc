// The Modula-2 language record, its built-in types, characters and
// strings, and the evaluation of subscripts and HIGH on open arrays.
#include "kvt/lang/m2-lang.h"

#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/op-print-rows.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

void m2_printstr(ui_file *stream, type *t, const unsigned char *string, unsigned int length,
                 const char *, int force_ellipses, const value_print_options *options) {
  quoted_printstr(stream, t, string, length, force_ellipses, options, '"');
}

static value *evaluate_subexp_modula2(type *expect_type, expression *exp, int *pos,
                                      enum noside noside) {
  enum exp_opcode op = exp->elts[*pos].opcode;
  switch (op) {
  case UNOP_HIGH: {
    (*pos)++;
    value *arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
    if (noside == EVAL_SKIP || noside == EVAL_AVOID_SIDE_EFFECTS)
      return arg1;
    arg1 = coerce_ref(arg1);
    type *t = check_typedef(value_type(arg1));
    if (!m2_is_unbounded_array(t))
      return arg1;
    value *temp = arg1;
    type *high_type = TYPE_FIELD_TYPE(t, 1);
    value *high = value_struct_elt(&temp, nullptr, "_m2_high", nullptr,
                                   "structure");
    if (value_type(high) != high_type)
      high = value_cast(high_type, high);
    return high;
  }
  case BINOP_SUBSCRIPT: {
    int pc = (*pos)++;
    value *arg1, *arg2;
    if (!evaluate_coerced_subscript(exp, pos, noside, &arg1, &arg2))
      return eval_skip_value(exp);
    type *t = check_typedef(value_type(arg1));
    if (m2_is_unbounded_array(t)) {
      type *contents_type = TYPE_FIELD_TYPE(t, 0);
      if (TYPE_CODE(check_typedef(contents_type)) != TYPE_CODE_PTR) {
        warning(_("internal error: unbounded array structure is unknown"));
        *pos = pc;
        return evaluate_subexp_standard(expect_type, exp, pos, noside);
      }
      value *temp = arg1;
      value *contents = value_struct_elt(&temp, nullptr, "_m2_contents", nullptr,
                                         "structure");
      if (value_type(contents) != contents_type)
        contents = value_cast(contents_type, contents);
      return value_ind(value_ptradd(contents, value_as_long(arg2)));
    }
    if (TYPE_CODE(t) == TYPE_CODE_ARRAY) {
      if (noside == EVAL_AVOID_SIDE_EFFECTS)
        return value_zero(TYPE_TARGET_TYPE(t), VALUE_LVAL(arg1));
      return value_subscript(arg1, value_as_long(arg2));
    }
    if (TYPE_NAME(t) != nullptr)
      error(_("cannot subscript something of type `%s'"), TYPE_NAME(t));
    error(_("cannot subscript requested type"));
  }
  default:
    break;
  }
  return evaluate_subexp_standard(expect_type, exp, pos, noside);
}

static const exp_descriptor exp_descriptor_modula2 =
    exp_descriptor_evaluating(evaluate_subexp_modula2);

static const op_print m2_op_print_tab[] = {
    OP_PRINT_WIRTH_ARITH_ROWS,
    {":=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {"OR", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},
    {"AND", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},
    {"NOT", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    OP_PRINT_WIRTH_COMPARISON_ROWS,
    {"^", UNOP_IND, PREC_PREFIX, 0},
    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
    {"CAP", UNOP_CAP, PREC_BUILTIN_FUNCTION, 0},
    {"CHR", UNOP_CHR, PREC_BUILTIN_FUNCTION, 0},
    {"ORD", UNOP_ORD, PREC_BUILTIN_FUNCTION, 0},
    {"FLOAT", UNOP_FLOAT, PREC_BUILTIN_FUNCTION, 0},
    {"HIGH", UNOP_HIGH, PREC_BUILTIN_FUNCTION, 0},
    {"MAX", UNOP_MAX, PREC_BUILTIN_FUNCTION, 0},
    {"MIN", UNOP_MIN, PREC_BUILTIN_FUNCTION, 0},
    {"ODD", UNOP_ODD, PREC_BUILTIN_FUNCTION, 0},
    {"TRUNC", UNOP_TRUNC, PREC_BUILTIN_FUNCTION, 0},
    {nullptr, OP_NULL, PREC_BUILTIN_FUNCTION, 0}};

static struct kvtarch_data *m2_type_data;

static void *build_m2_types(kvtarch *arch) {
  auto *bt = static_cast<struct builtin_m2_type *>(
      kvtarch_obstack_zalloc(arch, sizeof(struct builtin_m2_type)));
  bt->builtin_int = arch_integer_type(arch, kvtarch_int_bit(arch), 0, "INTEGER");
  bt->builtin_card = arch_integer_type(arch, kvtarch_int_bit(arch), 1, "CARDINAL");
  bt->builtin_real = arch_float_type(arch, kvtarch_float_bit(arch), "REAL", nullptr);
  bt->builtin_char = arch_character_type(arch, TARGET_CHAR_BIT, 1, "CHAR");
  bt->builtin_bool = arch_boolean_type(arch, kvtarch_int_bit(arch), 1, "BOOLEAN");
  return bt;
}

const struct builtin_m2_type *builtin_m2_type(kvtarch *arch) {
  return static_cast<const struct builtin_m2_type *>(kvtarch_data(arch, m2_type_data));
}

static void m2_language_arch_info(kvtarch *arch, language_arch_info *lai) {
  const struct builtin_m2_type *bt = builtin_m2_type(arch);
  type *list[] = {bt->builtin_char, bt->builtin_int, bt->builtin_card, bt->builtin_real,
                  bt->builtin_bool};
  *lai = {primitive_type_vector(arch, list), bt->builtin_char, "BOOLEAN", bt->builtin_bool};
}

static const language_defn m2_language_defn = {
    "modula-2",
    language_m2,
    range_check_on,
    type_check_on,
    case_sensitive_on,
    array_row_major,
    macro_expansion_no,
    &exp_descriptor_modula2,
    m2_parse,
    m2_error,
    null_post_parser,
    quoted_printchar,
    m2_printstr,
    escaped_emit_char,
    m2_print_type,
    m2_print_typedef,
    m2_val_print,
    c_value_print,
    nullptr,
    nullptr,
    default_lookup_symbol_nonlocal,
    basic_lookup_transparent_type,
    nullptr,
    nullptr,
    m2_op_print_tab,
    0,
    0,
    default_word_break_characters,
    default_make_symbol_completion_list,
    m2_language_arch_info,
    default_print_array_index,
    default_pass_by_reference,
    default_get_string,
    LANG_MAGIC};

void _initialize_m2_language(void) {
  m2_type_data = kvtarch_data_register_post_init(build_m2_types);
  add_language(&m2_language_defn);
}
