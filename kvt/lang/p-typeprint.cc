// Pascal types in Pascal syntax: records ending in "end", arrays with
// their bounds, "^" for pointers, procedures and functions, "set of",
// enumerations with their explicit values.
#include <cctype>
#include <cstring>

#include "kvt/lang/language.h"
#include "kvt/lang/p-lang.h"
#include "kvt/lang/typeprint.h"
#include "kvt/source/symsearch.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"

void pascal_print_type(type *t, const char *varstring, ui_file *stream, int show, int level) {
  const type_print_nest nest;
  if (nest.too_deep) {
    fputs_filtered("...", stream);
    return;
  }
  enum type_code code = TYPE_CODE(t);
  if (show > 0)
    t = check_typedef(t);
  if (code == TYPE_CODE_FUNC || code == TYPE_CODE_METHOD)
    pascal_type_print_varspec_prefix(t, stream, show, 0);
  // The name of the variable first, then its type.
  if (varstring != nullptr)
    fputs_filtered(varstring, stream);
  if (varstring != nullptr && *varstring != '\0')
    fputs_filtered(" : ", stream);
  if (code != TYPE_CODE_FUNC && code != TYPE_CODE_METHOD)
    pascal_type_print_varspec_prefix(t, stream, show, 0);
  pascal_type_print_base(t, stream, show, level);
  // Arguments already in a demangled name are not printed again.
  int demangled_args = varstring != nullptr && strchr(varstring, '(') != nullptr;
  pascal_type_print_varspec_suffix(t, stream, show, 0, demangled_args);
}

void pascal_print_typedef(type *t, symbol *new_symbol, ui_file *stream) {
  t = check_typedef(t);
  fprintf_filtered(stream, "type ");
  fprintf_filtered(stream, "%s = ", SYMBOL_PRINT_NAME(new_symbol));
  type_print(t, "", stream, 0);
  fprintf_filtered(stream, ";\n");
}

void pascal_type_print_method_args(const char *physname, const char *methodname,
                                   ui_file *stream) {
  if (strncmp(physname, "__ct__", 6) == 0 || strncmp(physname, "__dt__", 6) == 0)
    physname += 6;
  fputs_filtered(methodname, stream);
  if (physname != nullptr && *physname != '\0') {
    fputs_filtered(" (", stream);
    // The rest: length-prefixed argument names.
    while (isdigit(static_cast<unsigned char>(*physname))) {
      size_t len = 0;
      while (isdigit(static_cast<unsigned char>(*physname))) {
        len = len * 10 + static_cast<size_t>(*physname - '0');
        physname++;
      }
      size_t left = strlen(physname);
      if (len > left)
        len = left;
      fprintf_filtered(stream, "%.*s", static_cast<int>(len), physname);
      physname += len;
      if (*physname != '\0')
        fputs_filtered(", ", stream);
    }
    fputs_filtered(")", stream);
  }
}

// "procedure " or "function  " by the return type.
static void procedure_or_function(type *t, ui_file *stream) {
  type *target = TYPE_TARGET_TYPE(t);
  if (target == nullptr || TYPE_CODE(target) == TYPE_CODE_VOID)
    fputs_filtered("procedure ", stream);
  else
    fputs_filtered("function  ", stream);
}

static bool not_handled(enum type_code code) {
  return code == TYPE_CODE_FLAGS || code == TYPE_CODE_METHODPTR ||
         code == TYPE_CODE_MEMBERPTR || code > TYPE_CODE_TYPEDEF;
}

void pascal_type_print_varspec_prefix(type *t, ui_file *stream, int show, int passed_a_ptr) {
  const type_print_nest nest;
  if (nest.too_deep || !type_print_varspec_p(t, show))
    return;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_PTR:
    fputs_filtered("^", stream);
    pascal_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, 0, 1);
    break;
  case TYPE_CODE_METHOD:
    if (passed_a_ptr)
      fputs_filtered("(", stream);
    procedure_or_function(t, stream);
    if (passed_a_ptr) {
      fputs_filtered(" ", stream);
      pascal_type_print_base(TYPE_DOMAIN_TYPE(t), stream, 0, passed_a_ptr);
      fputs_filtered("::", stream);
    }
    break;
  case TYPE_CODE_REF:
    pascal_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, 0, 1);
    fputs_filtered("&", stream);
    break;
  case TYPE_CODE_FUNC:
    if (passed_a_ptr)
      fputs_filtered("(", stream);
    procedure_or_function(t, stream);
    break;
  case TYPE_CODE_ARRAY:
    if (passed_a_ptr)
      fputs_filtered("(", stream);
    fputs_filtered("array ", stream);
    if (TYPE_LENGTH(TYPE_TARGET_TYPE(t)) > 0 &&
        !TYPE_HIGH_BOUND_UNDEFINED(TYPE_INDEX_TYPE(t)))
      fprintf_filtered(stream, "[%s..%s] ", plongest(TYPE_LOW_BOUND(TYPE_INDEX_TYPE(t))),
                       plongest(TYPE_HIGH_BOUND(TYPE_INDEX_TYPE(t))));
    fputs_filtered("of ", stream);
    break;
  default:
    if (not_handled(TYPE_CODE(t)))
      error(_("type not handled in pascal_type_print_varspec_prefix()"));
    break;
  }
}

// The " : type" of a function's or method's result.
static void pascal_print_func_result(type *t, ui_file *stream, int show, int passed_a_ptr) {
  type *target = TYPE_TARGET_TYPE(t);
  if (target == nullptr || TYPE_CODE(target) == TYPE_CODE_VOID)
    return;
  fputs_filtered(" : ", stream);
  pascal_type_print_varspec_prefix(target, stream, 0, 0);
  pascal_type_print_base(target, stream, show, 0);
  pascal_type_print_varspec_suffix(target, stream, 0, passed_a_ptr, 0);
}

void pascal_type_print_varspec_suffix(type *t, ui_file *stream, int show, int passed_a_ptr,
                                      int demangled_args) {
  const type_print_nest nest;
  if (nest.too_deep || !type_print_varspec_p(t, show))
    return;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY:
    if (passed_a_ptr)
      fputs_filtered(")", stream);
    break;
  case TYPE_CODE_METHOD:
    if (passed_a_ptr)
      fputs_filtered(")", stream);
    pascal_type_print_method_args("", "", stream);
    pascal_print_func_result(t, stream, show, passed_a_ptr);
    break;
  case TYPE_CODE_PTR:
  case TYPE_CODE_REF:
    pascal_type_print_varspec_suffix(TYPE_TARGET_TYPE(t), stream, 0, 1, 0);
    break;
  case TYPE_CODE_FUNC:
    if (passed_a_ptr)
      fputs_filtered(")", stream);
    if (!demangled_args && TYPE_NFIELDS(t) > 0) {
      fputs_filtered("(", stream);
      for (int i = 0; i < TYPE_NFIELDS(t); i++) {
        if (i > 0) {
          fputs_filtered(", ", stream);
          wrap_here("    ");
        }
        pascal_print_type(TYPE_FIELD_TYPE(t, i), "", stream, -1, 0);
      }
      fputs_filtered(")", stream);
    }
    pascal_print_func_result(t, stream, show, passed_a_ptr);
    break;
  default:
    if (not_handled(TYPE_CODE(t)))
      error(_("type not handled in pascal_type_print_varspec_suffix()"));
    break;
  }
}

// A section label when the access differs from the last one printed.
enum section { s_none, s_public, s_private, s_protected };

static void print_section(int is_protected, int is_private, section *last, int level,
                          ui_file *stream) {
  section want = is_protected ? s_protected : is_private ? s_private : s_public;
  if (want == *last)
    return;
  *last = want;
  print_spaces_filtered(level + 2, stream);
  fputs_filtered(want == s_protected ? "protected\n" : want == s_private ? "private\n" : "public\n",
                 stream);
}

static void print_members(type *t, ui_file *stream, int show, int level) {
  wrap_here("    ");
  if (show < 0) {
    if (TYPE_TAG_NAME(t) == nullptr)
      fputs_filtered("{...}", stream);
    return;
  }
  if (show == 0 && TYPE_TAG_NAME(t) != nullptr)
    return;
  // Base classes.
  for (int i = 0; i < TYPE_N_BASECLASSES(t); i++) {
    fputs_filtered(i == 0 ? ": " : ", ", stream);
    fprintf_filtered(stream, "%s%s ",
                     TYPE_FIELD_PROTECTED(t, i) || TYPE_FIELD_PRIVATE(t, i) ? "private" : "public",
                     BASETYPE_VIA_VIRTUAL(t, i) ? " virtual" : "");
    const char *name = type_name_no_tag(TYPE_BASECLASS(t, i));
    fputs_filtered(name != nullptr ? name : "(null)", stream);
  }
  if (TYPE_N_BASECLASSES(t) > 0)
    fputs_filtered(" ", stream);
  fputs_filtered("\n", stream);
  int len = TYPE_NFN_FIELDS(t);
  if (TYPE_NFIELDS(t) == 0 && len == 0) {
    print_spaces_filtered(level + 4, stream);
    fprintf_filtered(stream, TYPE_STUB(t) ? "<incomplete type>\n" : "<no data fields>\n");
  }
  bool is_class = HAVE_CPLUS_STRUCT(t);
  section last = s_none;
  for (int i = TYPE_N_BASECLASSES(t); i < TYPE_NFIELDS(t); i++) {
    QUIT;
    const char *fname = TYPE_FIELD_NAME(t, i);
    if (fname != nullptr && strncmp(fname, "_vptr", 5) == 0 && is_cplus_marker(fname[5]))
      continue;
    if (is_class)
      print_section(TYPE_FIELD_PROTECTED(t, i), TYPE_FIELD_PRIVATE(t, i), &last, level, stream);
    print_spaces_filtered(level + 4, stream);
    if (field_is_static(&TYPE_FIELD(t, i)))
      fputs_filtered("static ", stream);
    pascal_print_type(TYPE_FIELD_TYPE(t, i), fname != nullptr ? fname : "", stream, show - 1,
                      level + 4);
    if (!field_is_static(&TYPE_FIELD(t, i)) && TYPE_FIELD_PACKED(t, i))
      fprintf_filtered(stream, " : %d", TYPE_FIELD_BITSIZE(t, i));
    fputs_filtered(";\n", stream);
  }
  if (len > 0 && last != s_none)
    fputs_filtered("\n", stream);
  for (int i = 0; i < len; i++) {
    fn_field *f = TYPE_FN_FIELDLIST1(t, i);
    int len2 = TYPE_FN_FIELDLIST_LENGTH(t, i);
    const char *method_name = TYPE_FN_FIELDLIST_NAME(t, i);
    for (int j = 0; j < len2; j++) {
      QUIT;
      const char *physname = TYPE_FN_FIELD_PHYSNAME(f, j);
      print_section(TYPE_FN_FIELD_PROTECTED(f, j), TYPE_FN_FIELD_PRIVATE(f, j), &last, level,
                    stream);
      print_spaces_filtered(level + 4, stream);
      if (TYPE_FN_FIELD_STATIC_P(f, j))
        fputs_filtered("static ", stream);
      type *ftype = TYPE_FN_FIELD_TYPE(f, j);
      type *ret = ftype != nullptr ? TYPE_TARGET_TYPE(ftype) : nullptr;
      if (ret == nullptr) {
        fprintf_filtered(stream, "<undefined type> %s;\n", physname);
        break;
      }
      if (strncmp(physname, "__ct__", 6) == 0)
        fputs_filtered("constructor ", stream);
      else if (strncmp(physname, "__dt__", 6) == 0)
        fputs_filtered("destructor  ", stream);
      else if (TYPE_CODE(ret) == TYPE_CODE_VOID)
        fputs_filtered("procedure ", stream);
      else
        fputs_filtered("function  ", stream);
      pascal_type_print_method_args(physname, method_name, stream);
      if (TYPE_CODE(ret) != TYPE_CODE_VOID) {
        fputs_filtered(" : ", stream);
        type_print(ret, "", stream, -1);
      }
      if (TYPE_FN_FIELD_VIRTUAL_P(f, j))
        fputs_filtered("; virtual", stream);
      fputs_filtered(";\n", stream);
    }
  }
  fprintfi_filtered(level, stream, "end");
}

void pascal_type_print_base(type *t, ui_file *stream, int show, int level) {
  const type_print_nest nest;
  if (nest.too_deep) {
    fputs_filtered("...", stream);
    return;
  }
  if (type_print_unknown_or_name(t, stream, show))
    return;
  // A pointer to void.
  if (TYPE_CODE(t) == TYPE_CODE_PTR && TYPE_TARGET_TYPE(t) != nullptr &&
      TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_VOID) {
    fputs_filtered(TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "pointer", stream);
    return;
  }
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_TYPEDEF:
  case TYPE_CODE_PTR:
  case TYPE_CODE_REF:
    pascal_type_print_base(TYPE_TARGET_TYPE(t), stream, show, level);
    break;
  case TYPE_CODE_ARRAY:
    pascal_print_type(TYPE_TARGET_TYPE(t), nullptr, stream, 0, 0);
    break;
  case TYPE_CODE_FUNC:
  case TYPE_CODE_METHOD:
    break;
  case TYPE_CODE_STRUCT:
    if (TYPE_TAG_NAME(t) != nullptr) {
      fputs_filtered(TYPE_TAG_NAME(t), stream);
      fputs_filtered(" = ", stream);
    }
    fputs_filtered(HAVE_CPLUS_STRUCT(t) ? "class " : "record ", stream);
    print_members(t, stream, show, level);
    break;
  case TYPE_CODE_UNION:
    if (TYPE_TAG_NAME(t) != nullptr) {
      fputs_filtered(TYPE_TAG_NAME(t), stream);
      fputs_filtered(" = ", stream);
    }
    fputs_filtered("case <?> of ", stream);
    print_members(t, stream, show, level);
    break;
  case TYPE_CODE_ENUM: {
    if (TYPE_TAG_NAME(t) != nullptr) {
      fputs_filtered(TYPE_TAG_NAME(t), stream);
      if (show > 0)
        fputs_filtered(" ", stream);
    }
    fputs_filtered(" = ", stream);
    wrap_here("    ");
    if (show < 0) {
      if (TYPE_TAG_NAME(t) == nullptr)
        fputs_filtered("(...)", stream);
    } else if (show > 0 || TYPE_TAG_NAME(t) == nullptr) {
      fputs_filtered("(", stream);
      print_enumerators(t, stream, " := ");
      fputs_filtered(")", stream);
    }
    break;
  }
  case TYPE_CODE_VOID:
    fputs_filtered("void", stream);
    break;
  case TYPE_CODE_UNDEF:
    fputs_filtered("record <unknown>", stream);
    break;
  case TYPE_CODE_ERROR:
    fputs_filtered(error_type_name(t), stream);
    break;
  case TYPE_CODE_RANGE: {
    type *target = TYPE_TARGET_TYPE(t);
    print_type_scalar(target, TYPE_LOW_BOUND(t), stream);
    fputs_filtered("..", stream);
    print_type_scalar(target, TYPE_HIGH_BOUND(t), stream);
    break;
  }
  case TYPE_CODE_SET:
    fputs_filtered("set of ", stream);
    pascal_print_type(TYPE_INDEX_TYPE(t), "", stream, show - 1, level);
    break;
  case TYPE_CODE_BITSTRING:
    fputs_filtered("BitString", stream);
    break;
  case TYPE_CODE_STRING:
    fputs_filtered("String", stream);
    break;
  default:
    if (TYPE_NAME(t) != nullptr)
      fputs_filtered(TYPE_NAME(t), stream);
    else
      fprintf_filtered(stream, "<invalid unnamed pascal type code %d>", TYPE_CODE(t));
    break;
  }
}
