// Type printing through the current language, and the ptype, whatis and
// maintenance print type commands.
#include "kvt/lang/typeprint.h"

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/exceptions.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/infcall/infcall.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/ui-file.h"
#include "kvt/value/value.h"

// Turns types into text and serves the commands that show them. The first functions pass a request
// to the current language's printer, with level 0 for the outermost type. ptype and whatis both
// run whatis_exp, which finds a value's static type, adds the run-time type as a remark if the
// user options ask for it, and prints both through type_print. Other functions are pieces a type
// printer can build on, and type_print_nest bounds the recursion of such printers with one counter
// that they all share.
void type_print(type *t, const char *varstring, ui_file *stream, int show) {
  current_language->la_print_type(t, varstring, stream, show, 0);
}

void typedef_print(type *t, symbol *newobj, ui_file *stream) {
  current_language->la_print_typedef(t, newobj, stream);
}

void default_print_typedef(type *, symbol *, ui_file *) { error(_("Language not supported.")); }

// Prints into a memory stream and hands back a copy of the text, which outlives the stream that
// the cleanup deletes. An exception caught during the printing gives null instead of passing on,
// so the result has to be tested.
char *type_to_string(type *t) {
  ui_file *stb = mem_fileopen();
  cleanup *old_chain = make_cleanup_ui_file_delete(stb);
  char *s = nullptr;
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    type_print(t, "", stb, -1);
    long length;
    s = ui_file_xstrdup(stb, &length);
  });
  if (e.reason < 0)
    s = nullptr;
  do_cleanups(old_chain);
  return s;
}

// A null EXP, from a command typed without an argument, takes the value from the history, and then
// there is no expression to free. SHOW applies only to the static type printed last.
static void whatis_exp(char *exp, int show) {
  value *val;
  // The chain as it was before the expression's cleanup: null when it
  // was empty, so whether there is one to run is kept apart.
  cleanup *old_chain = nullptr;
  bool parsed = false;
  type *real_type = nullptr;
  int full = 0, top = 0, using_enc = 0;
  value_print_options opts;

  if (exp != nullptr) {
    expression *expr = parse_expression(exp);
    old_chain = make_cleanup_free_expression(expr);
    parsed = true;
    val = evaluate_type(expr);
  } else
    val = access_value_history(0);

  type *t = value_type(val);

  get_user_print_options(&opts);
  if (opts.objectprint) {
    // The run-time type is a remark: an object that cannot be read (a null
    // pointer, a program not yet started) leaves the static type alone.
    kvt_exception e = kvt_catch(uiout, mask_error, [&] {
      // Only a pointer or reference directly to a structure, or a structure itself, is looked up.
      // The lookup for the first two yields the class pointed to, so the pointer or reference is
      // put back around it to compare with T.
      if ((TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF) &&
          TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_STRUCT) {
        real_type = value_rtti_target_type(val, &full, &top, &using_enc);
        if (real_type != nullptr) {
          if (TYPE_CODE(t) == TYPE_CODE_PTR)
            real_type = lookup_pointer_type(real_type);
          else
            real_type = lookup_reference_type(real_type);
        }
      } else if (TYPE_CODE(t) == TYPE_CODE_STRUCT)
        real_type = value_rtti_type(val, &full, &top, &using_enc);
    });
    // The class may already be in real_type when building its pointer or reference type raises an
    // error, so it is dropped here rather than shown without its pointer.
    if (e.reason < 0)
      real_type = nullptr;
  }

  printf_filtered("type = ");
  if (real_type != nullptr) {
    printf_filtered("/* real type = ");
    type_print(real_type, "", kvt_stdout, -1);
    if (!full)
      printf_filtered(" (incomplete object)");
    printf_filtered(" */\n");
  }
  type_print(t, "", kvt_stdout, show);
  printf_filtered("\n");

  if (parsed)
    do_cleanups(old_chain);
}

// With -1 a named type shows just its name, while the 1 that ptype passes opens up the outermost
// type's definition.
static void whatis_command(char *exp, int) { whatis_exp(exp, -1); }

static void ptype_command(char *typename_, int) { whatis_exp(typename_, 1); }

bool type_print_unknown(type *t, ui_file *stream) {
  QUIT;
  wrap_here("    ");
  if (t != nullptr)
    return false;
  fputs_filtered(_("<type unknown>"), stream);
  return true;
}

bool type_print_unknown_or_name(type *t, ui_file *stream, int show) {
  if (type_print_unknown(t, stream))
    return true;
  if (show > 0 || TYPE_NAME(t) == nullptr)
    return false;
  fputs_filtered(TYPE_NAME(t), stream);
  return true;
}

// Far beyond any real declaration's nesting, well within the host's stack.
static const int max_type_print_nesting = 200;
static int type_print_nesting;
// The counter goes up even when the limit is passed, since the destructor takes one off in either
// case. Levels 1 to 200 are printed and level 201 is the first to be too deep. The object must
// therefore live as long as the level it stands for.
type_print_nest::type_print_nest() : too_deep(++type_print_nesting > max_type_print_nesting) {}
type_print_nest::~type_print_nest() { --type_print_nesting; }

bool type_print_varspec_p(type *t, int show) {
  if (t == nullptr || (TYPE_NAME(t) != nullptr && show <= 0))
    return false;
  QUIT;
  return true;
}

const char *error_type_name(type *t) {
  return TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : _("<error type>");
}

void print_enumerators(type *t, ui_file *stream, const char *assign,
                       const char *(*name_of)(const char *)) {
  // Counted without sign: the enumerator after the largest value is no
  // overflow.
  ULONGEST expected = 0;
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    QUIT;
    if (i > 0)
      fputs_filtered(", ", stream);
    wrap_here("    ");
    const char *name = TYPE_FIELD_NAME(t, i);
    fputs_filtered(name_of != nullptr ? name_of(name) : name, stream);
    ULONGEST value = ULONGEST(TYPE_FIELD_BITPOS(t, i));
    // With " = " as ASSIGN, values 0, 1, 5, 6 come out as "A, B, C = 5, D". After -1 the unsigned
    // count wraps to 0, so an enumerator of 0 that follows it needs no value.
    if (value != expected) {
      fputs_filtered(assign, stream);
      print_longest(stream, TYPE_UNSIGNED(t) ? 'u' : 'd', 0, LONGEST(value));
      expected = value;
    }
    expected++;
  }
}

// VAL is the number already unpacked, and T only decides how it is written. Typedefs are stripped
// first because the switch knows only the underlying codes.
void print_type_scalar(type *t, LONGEST val, ui_file *stream) {
  unsigned int i;
  unsigned len;
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ENUM:
    len = TYPE_NFIELDS(t);
    for (i = 0; i < len; i++)
      if (TYPE_FIELD_BITPOS(t, i) == val)
        break;
    if (i < len)
      fputs_filtered(TYPE_FIELD_NAME(t, i), stream);
    else
      // An unsigned enumeration's values may need all 64 bits.
      print_longest(stream, TYPE_UNSIGNED(t) ? 'u' : 'd', 0, val);
    break;
  case TYPE_CODE_INT:
    print_longest(stream, TYPE_UNSIGNED(t) ? 'u' : 'd', 0, val);
    break;
  case TYPE_CODE_CHAR:
    current_language->la_printchar(static_cast<unsigned char>(val), t, stream);
    break;
  case TYPE_CODE_BOOL:
    fprintf_filtered(stream, val ? "TRUE" : "FALSE");
    break;
  case TYPE_CODE_RANGE:
    // A range prints as its base type does, so a range over an enumeration shows names. The inner
    // call has flushed the stream, hence the return.
    print_type_scalar(TYPE_TARGET_TYPE(t), val, stream);
    return;
  case TYPE_CODE_UNDEF:
  case TYPE_CODE_PTR:
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_FUNC:
  case TYPE_CODE_FLT:
  case TYPE_CODE_VOID:
  case TYPE_CODE_SET:
  case TYPE_CODE_STRING:
  case TYPE_CODE_ERROR:
  case TYPE_CODE_METHOD:
  case TYPE_CODE_METHODPTR:
  case TYPE_CODE_MEMBERPTR:
  case TYPE_CODE_REF:
  case TYPE_CODE_NAMESPACE:
    error(_("internal error: unhandled type in print_type_scalar"));
  default:
    error(_("Invalid type code in symbol table."));
  }
  kvt_flush(stream);
}

void maintenance_print_type(char *type_name, int) {
  if (type_name == nullptr)
    return;
  expression *expr = parse_expression(type_name);
  cleanup *old_chain = make_cleanup_free_expression(expr);
  type *t;
  // A type expression holds its type in the second element, so it can be dumped without
  // evaluation. Any other expression is evaluated for its type.
  if (expr->elts[0].opcode == OP_TYPE)
    // The user expression names a type directly.
    t = expr->elts[1].type;
  else
    t = value_type(evaluate_type(expr));
  recursive_dump_type(t, 0);
  do_cleanups(old_chain);
}

void _initialize_typeprint(void) {
  add_com("ptype", class_vars, ptype_command,
          _("Print definition of type TYPE.\n"
            "Argument may be a type name defined by typedef, or \"struct STRUCT-TAG\"\n"
            "or \"class CLASS-NAME\" or \"union UNION-TAG\" or \"enum ENUM-TAG\".\n"
            "The selected stack frame's lexical context is used to look up the name."));
  add_com("whatis", class_vars, whatis_command, _("Print data type of expression EXP."));
  add_cmd("type", class_maintenance, maintenance_print_type,
          _("Print a type chain for a given symbol.\n"
            "For each node in a type chain, print the raw data for each member of\n"
            "the type structure, and the interpretation of the data."),
          &maintenanceprintlist);
}
