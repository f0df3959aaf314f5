// The Fortran language record, its built-in types per architecture, and
// characters and strings in Fortran quoting.
#include "kvt/lang/f-lang.h"

#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/op-print-rows.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/lang/valprint.h"
#include "kvt/cp/cp-namespace.h"
#include "kvt/source/symsearch.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"

// ---- Characters and strings ----

void f_printstr(ui_file *stream, type *t, const unsigned char *string, unsigned int length,
                const char *, int force_ellipses, const value_print_options *options) {
  quoted_printstr(stream, t, string, length, force_ellipses, options, '\'');
}

// ---- Built-in types ----

static struct kvtarch_data *f_type_data;

static void *build_fortran_types(kvtarch *arch) {
  auto *bt = static_cast<struct builtin_f_type *>(kvtarch_obstack_zalloc(arch, sizeof(struct builtin_f_type)));
  bt->builtin_void = arch_type(arch, TYPE_CODE_VOID, 1, "VOID");
  bt->builtin_character = arch_integer_type(arch, 8, 0, "character");
  bt->builtin_logical_s1 = arch_boolean_type(arch, 8, 1, "logical*1");
  bt->builtin_integer_s2 = arch_integer_type(arch, kvtarch_short_bit(arch), 0, "integer*2");
  bt->builtin_logical_s2 = arch_boolean_type(arch, kvtarch_short_bit(arch), 1, "logical*2");
  bt->builtin_logical_s8 = arch_boolean_type(arch, kvtarch_long_long_bit(arch), 1, "logical*8");
  bt->builtin_integer = arch_integer_type(arch, kvtarch_int_bit(arch), 0, "integer");
  bt->builtin_logical = arch_boolean_type(arch, kvtarch_int_bit(arch), 1, "logical*4");
  bt->builtin_real = arch_float_type(arch, kvtarch_float_bit(arch), "real", nullptr);
  bt->builtin_real_s8 = arch_float_type(arch, kvtarch_double_bit(arch), "real*8", nullptr);
  bt->builtin_real_s16 =
      arch_float_type(arch, kvtarch_long_double_bit(arch), "real*16", nullptr);
  bt->builtin_complex_s8 = arch_complex_type(arch, "complex*8", bt->builtin_real);
  bt->builtin_complex_s16 = arch_complex_type(arch, "complex*16", bt->builtin_real_s8);
  bt->builtin_complex_s32 = arch_complex_type(arch, "complex*32", bt->builtin_real_s16);
  return bt;
}

const struct builtin_f_type *builtin_f_type(kvtarch *arch) {
  return static_cast<const struct builtin_f_type *>(kvtarch_data(arch, f_type_data));
}

static void f_language_arch_info(kvtarch *arch, language_arch_info *lai) {
  const struct builtin_f_type *bt = builtin_f_type(arch);
  type *list[] = {bt->builtin_character, bt->builtin_logical,    bt->builtin_logical_s1,
                  bt->builtin_logical_s2, bt->builtin_logical_s8, bt->builtin_integer,
                  bt->builtin_integer_s2, bt->builtin_real,       bt->builtin_real_s8,
                  bt->builtin_real_s16,   bt->builtin_complex_s8, bt->builtin_complex_s16,
                  bt->builtin_void};
  *lai = {primitive_type_vector(arch, list),
          bt->builtin_character, "logical", bt->builtin_logical_s2};
}

// ---- Word breaks and completion ----

static const char *f_word_break_characters(void) {
  static char *retval;
  if (retval == nullptr) {
    retval = xstrdup(default_word_break_characters());
    if (char *s = strchr(retval, ':')) {
      size_t len = strlen(retval);
      *s = retval[len - 1];
      retval[len - 1] = '\0';
    }
  }
  return retval;
}

static char **f_make_symbol_completion_list(char *text, char *word) {
  return default_make_symbol_completion_list_break_on(text, word, ":");
}

static symbol *f_lookup_symbol_nonlocal(const char *name, const block *blk, int domain) {
  return cp_lookup_symbol_nonlocal(name, const_cast<block *>(blk),
                                   static_cast<domain_enum>(domain));
}

// A dereference prints back as "*": "**" would read as a power.
static const op_print f_op_print_tab[] = {
    OP_PRINT_WIRTH_ARITH_ROWS,
    {"=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {".OR.", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},
    {".AND.", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},
    {".NOT.", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    {".EQ.", BINOP_EQUAL, PREC_EQUAL, 0},
    {".NE.", BINOP_NOTEQUAL, PREC_EQUAL, 0},
    {".LE.", BINOP_LEQ, PREC_ORDER, 0},
    {".GE.", BINOP_GEQ, PREC_ORDER, 0},
    {".GT.", BINOP_GTR, PREC_ORDER, 0},
    {".LT.", BINOP_LESS, PREC_ORDER, 0},
    {"*", UNOP_IND, PREC_PREFIX, 0},
    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
    {nullptr, OP_NULL, PREC_REPEAT, 0}};

static const language_defn f_language_defn = {
    "fortran",
    language_fortran,
    range_check_on,
    type_check_on,
    case_sensitive_off,
    array_column_major,
    macro_expansion_no,
    &exp_descriptor_standard,
    f_parse,
    f_error,
    null_post_parser,
    quoted_printchar,
    f_printstr,
    escaped_emit_char,
    f_print_type,
    default_print_typedef,
    f_val_print,
    c_value_print,
    nullptr,
    nullptr,
    f_lookup_symbol_nonlocal,
    basic_lookup_transparent_type,
    nullptr,
    nullptr,
    f_op_print_tab,
    0,
    1,
    f_word_break_characters,
    f_make_symbol_completion_list,
    f_language_arch_info,
    default_print_array_index,
    default_pass_by_reference,
    default_get_string,
    LANG_MAGIC};

void _initialize_f_language(void) {
  f_type_data = kvtarch_data_register_post_init(build_fortran_types);
  add_language(&f_language_defn);
}
