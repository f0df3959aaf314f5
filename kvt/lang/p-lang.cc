// The Pascal language record, its characters and strings, its string
// records and the main program's name.
#include "kvt/lang/p-lang.h"

#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/op-print-rows.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

const char *pascal_main_name(void) {
  // Only the presence of the run time's markers is relied on.
  if (lookup_minimal_symbol("_p_initialize", nullptr, nullptr) == nullptr)
    return nullptr;
  if (lookup_minimal_symbol("_p__M0_main_program", nullptr, nullptr) != nullptr)
    return "_p__M0_main_program";
  if (lookup_minimal_symbol("pascal_main_program", nullptr, nullptr) != nullptr)
    return "pascal_main_program";
  return nullptr;
}

int is_pascal_string_type(type *t, int *length_pos, int *length_size, int *string_pos,
                          type **char_type, const char **arrayname) {
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_STRUCT)
    return 0;
  auto named = [&](int i, const char *name) {
    return TYPE_FIELD_NAME(t, i) != nullptr && strcmp(TYPE_FIELD_NAME(t, i), name) == 0;
  };
  if (TYPE_NFIELDS(t) == 2 && named(0, "length") && named(1, "st")) {
    // A short string: length, then the characters.
    if (length_pos)
      *length_pos = static_cast<int>(TYPE_FIELD_BITPOS(t, 0) / TARGET_CHAR_BIT);
    if (length_size)
      *length_size = static_cast<int>(TYPE_LENGTH(TYPE_FIELD_TYPE(t, 0)));
    if (string_pos)
      *string_pos = static_cast<int>(TYPE_FIELD_BITPOS(t, 1) / TARGET_CHAR_BIT);
    if (char_type)
      *char_type = TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(t, 1));
    if (arrayname)
      *arrayname = TYPE_FIELD_NAME(t, 1);
    return 2;
  }
  if (TYPE_NFIELDS(t) == 3 && named(0, "Capacity") && named(1, "length") &&
      TYPE_FIELD_NAME(t, 2) != nullptr) {
    // A schema string: Capacity, length, the characters.
    if (length_pos)
      *length_pos = static_cast<int>(TYPE_FIELD_BITPOS(t, 1) / TARGET_CHAR_BIT);
    if (length_size)
      *length_size = static_cast<int>(TYPE_LENGTH(TYPE_FIELD_TYPE(t, 1)));
    if (string_pos)
      *string_pos = static_cast<int>(TYPE_FIELD_BITPOS(t, 2) / TARGET_CHAR_BIT);
    if (char_type) {
      *char_type = TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(t, 2));
      if (*char_type != nullptr && TYPE_CODE(*char_type) == TYPE_CODE_ARRAY)
        *char_type = TYPE_TARGET_TYPE(*char_type);
    }
    if (arrayname)
      *arrayname = TYPE_FIELD_NAME(t, 2);
    return 3;
  }
  return 0;
}

static bool pascal_printable(int c) {
  return static_cast<unsigned>(c) <= 255 && c >= 32 && !(c >= 127 && c <= 159) &&
         !(sevenbit_strings && c >= 128);
}

// A character literal in the text, or as #N; *IN_QUOTES says whether a
// quoted part is open.
static void pascal_one_char(int c, ui_file *stream, int *in_quotes) {
  if (c == '\'' || pascal_printable(c)) {
    if (!*in_quotes)
      fputs_filtered("'", stream);
    *in_quotes = 1;
    if (c == '\'')
      fputs_filtered("''", stream);
    else
      fprintf_filtered(stream, "%c", c);
  } else {
    if (*in_quotes)
      fputs_filtered("'", stream);
    *in_quotes = 0;
    fprintf_filtered(stream, "#%d", static_cast<unsigned>(c));
  }
}

void pascal_emit_char(int c, type *, ui_file *stream, int) {
  int in_quotes = 0;
  pascal_one_char(c, stream, &in_quotes);
  if (in_quotes)
    fputs_filtered("'", stream);
}

void pascal_printchar(int c, type *t, ui_file *stream) { pascal_emit_char(c, t, stream, '\''); }

// Pascal shows an unprintable character outside the quotes as #N, and a
// character may be wider than a byte.
void pascal_printstr(ui_file *stream, type *t, const unsigned char *string, unsigned int length,
                     const char *, int force_ellipses, const value_print_options *options) {
  int width = t != nullptr ? static_cast<int>(TYPE_LENGTH(t)) : 1;
  if (width <= 0 || width > 8)
    width = 1;
  int byte_order =
      t != nullptr ? kvtarch_byte_order(get_type_arch(t)) : kvtarch_byte_order(get_current_arch());
  auto char_at = [&](unsigned i) {
    return static_cast<int>(extract_unsigned_integer(string + i * width, width, byte_order));
  };
  // A terminating zero is not printed unless the string was cut.
  if (!force_ellipses && length > 0 && char_at(length - 1) == 0)
    length--;
  print_quoted_runs(
      stream, length, force_ellipses, options, '\'', char_at,
      [&](int c) { pascal_printchar(c, t, stream); },
      [&](int c, int *in_quotes) { pascal_one_char(c, stream, in_quotes); }, pascal_printable);
}

static void pascal_language_arch_info(kvtarch *arch, language_arch_info *lai) {
  const struct builtin_type *bt = builtin_type(arch);
  *lai = {primitive_type_vector(arch, c_core_primitive_types(arch)),
          bt->builtin_char, "boolean", bt->builtin_bool};
}

static const op_print pascal_op_print_tab[] = {
    {",", BINOP_COMMA, PREC_COMMA, 0},
    {":=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {"or", BINOP_BITWISE_IOR, PREC_BITWISE_IOR, 0},
    {"xor", BINOP_BITWISE_XOR, PREC_BITWISE_XOR, 0},
    {"and", BINOP_BITWISE_AND, PREC_BITWISE_AND, 0},
    OP_PRINT_WIRTH_COMPARISON_ROWS,
    {"shr", BINOP_RSH, PREC_SHIFT, 0},
    {"shl", BINOP_LSH, PREC_SHIFT, 0},
    {"+", BINOP_ADD, PREC_ADD, 0},
    {"-", BINOP_SUB, PREC_ADD, 0},
    {"*", BINOP_MUL, PREC_MUL, 0},
    {"/", BINOP_DIV, PREC_MUL, 0},
    {"div", BINOP_INTDIV, PREC_MUL, 0},
    {"mod", BINOP_REM, PREC_MUL, 0},
    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
    {"-", UNOP_NEG, PREC_PREFIX, 0},
    {"not", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    {"^", UNOP_IND, PREC_SUFFIX, 1},
    {"@", UNOP_ADDR, PREC_PREFIX, 0},
    {"sizeof", UNOP_SIZEOF, PREC_PREFIX, 0},
    {nullptr, OP_NULL, PREC_PREFIX, 0}};

static const language_defn pascal_language_defn = {
    "pascal",
    language_pascal,
    range_check_on,
    type_check_on,
    case_sensitive_on,
    array_row_major,
    macro_expansion_no,
    &exp_descriptor_standard,
    pascal_parse,
    pascal_error,
    null_post_parser,
    pascal_printchar,
    pascal_printstr,
    pascal_emit_char,
    pascal_print_type,
    pascal_print_typedef,
    pascal_val_print,
    pascal_value_print,
    nullptr,
    "this",
    default_lookup_symbol_nonlocal,
    basic_lookup_transparent_type,
    nullptr,
    nullptr,
    pascal_op_print_tab,
    1,
    0,
    default_word_break_characters,
    default_make_symbol_completion_list,
    pascal_language_arch_info,
    default_print_array_index,
    default_pass_by_reference,
    default_get_string,
    LANG_MAGIC};

void _initialize_pascal_language(void) { add_language(&pascal_language_defn); }
