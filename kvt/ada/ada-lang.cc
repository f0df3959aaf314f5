// The Ada language record, its operator tables and primitive types, the
// "set ada" and "show ada" prefixes, and the services other modules ask of
// Ada: the main program's name, whether the program is an Ada program, the
// attribute and operator names.
#include "kvt/ada/ada-lang.h"
#include "kvt/ada/ada-types.h"

#include <cstdlib>
#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/defs.h"
#include "kvt/exceptions.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/observer.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"

static_assert(BINOP_IN_BOUNDS == 95 && OP_DISCRETE_RANGE == 114,
              "Ada opcodes follow the standard ones");

int trust_pad_over_xvs = 1;
int varsize_limit = 65536;
const exception_support_info *exception_info = nullptr;

static const char *const attribute_names[] = {"<?>",     "first", "last", "length",
                                              "image",   "max",   "min",  "modulus",
                                              "pos",     "size",  "tag",  "val"};

const char *ada_attribute_name(enum exp_opcode op) {
  int n = static_cast<int>(op);
  if (n >= OP_ATR_FIRST && n <= OP_ATR_VAL)
    return attribute_names[n - OP_ATR_FIRST + 1];
  return attribute_names[0];
}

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
    {"<=", BINOP_LEQ, PREC_ORDER, 0},
    {">=", BINOP_GEQ, PREC_ORDER, 0},
    {">", BINOP_GTR, PREC_ORDER, 0},
    {"<", BINOP_LESS, PREC_ORDER, 0},
    {">>", BINOP_RSH, PREC_SHIFT, 0},
    {"<<", BINOP_LSH, PREC_SHIFT, 0},
    {"+", BINOP_ADD, PREC_ADD, 0},
    {"-", BINOP_SUB, PREC_ADD, 0},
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
  type *address = lookup_pointer_type(arch_type(arch, TYPE_CODE_VOID, 1, "void"));
  TYPE_NAME(address) = "system__address";
  v[ada_primitive_type_system_address] = address;
  lai->primitive_type_vector = v;
  lai->string_char_type = v[ada_primitive_type_char];
  lai->bool_type_symbol = nullptr;
  lai->bool_type_default = builtin->builtin_bool;
}

// ---- Services ----

char *ada_la_decode(const char *encoded, int) { return xstrdup(ada_decode(encoded)); }

static const char ada_completer_word_break_characters[] =
    " \t\n!@#$%^&*()+=|~`}{[]\";:?/,-";

const char *ada_get_kvt_completer_word_break_characters(void) {
  return ada_completer_word_break_characters;
}

enum language ada_update_initial_language(enum language lang) {
  if (lookup_minimal_symbol("adainit", nullptr, nullptr) != nullptr)
    return language_ada;
  return lang;
}

// The last main program name read from the target.
static char *main_program_name;

const char *ada_main_name(void) {
  minimal_symbol *msym = lookup_minimal_symbol("__kesh_ada_main_program_name", nullptr, nullptr);
  if (msym == nullptr)
    return nullptr;
  CORE_ADDR addr = SYMBOL_VALUE_ADDRESS(msym);
  if (addr == 0)
    error(_("Invalid address for Ada main program name."));
  xfree(main_program_name);
  main_program_name = nullptr;
  int err = 0;
  target_read_string(addr, &main_program_name, 1024, &err);
  if (err != 0)
    return nullptr;
  return main_program_name;
}

// ---- Per-inferior data ----

static const inferior_key *ada_inferior_data_key;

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
  set_inferior_data(inf, ada_inferior_data_key, nullptr);
}

static void ada_executable_changed_observer(void) {
  // The next catchpoint chooses its run-time hooks again.
  exception_info = nullptr;
}

// ---- The record ----

static symbol *ada_lookup_symbol_nonlocal_interim(const char *name, const block *blk, int domain) {
  return basic_lookup_symbol_nonlocal(name, blk, static_cast<domain_enum>(domain));
}

static const language_defn ada_language_defn = {
    "ada",
    language_ada,
    range_check_off,
    type_check_off,
    case_sensitive_on,
    array_row_major,
    macro_expansion_no,
    &exp_descriptor_standard,
    c_parse,
    c_error,
    null_post_parser,
    ada_printchar,
    ada_printstr,
    ada_la_emit_char,
    ada_print_type,
    ada_print_typedef,
    ada_val_print,
    ada_value_print,
    nullptr,
    nullptr,
    ada_lookup_symbol_nonlocal_interim,
    basic_lookup_transparent_type,
    ada_la_decode,
    nullptr,
    ada_op_print_tab,
    0,
    1,
    ada_get_kvt_completer_word_break_characters,
    default_make_symbol_completion_list,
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
