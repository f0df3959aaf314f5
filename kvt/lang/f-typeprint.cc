// Fortran types the Fortran way: array bounds after the element type,
// character lengths after a star, derived types between "Type" and
// "End Type".
#include <cstring>

#include "kvt/lang/f-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/typeprint.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"

void f_print_type(type *t, const char *varstring, ui_file *stream, int show, int level) {
  f_type_print_base(t, stream, show, level);
  enum type_code code = TYPE_CODE(t);
  if ((varstring != nullptr && *varstring != '\0') ||
      ((show > 0 || TYPE_NAME(t) == nullptr) &&
       (code == TYPE_CODE_PTR || code == TYPE_CODE_FUNC || code == TYPE_CODE_METHOD ||
        code == TYPE_CODE_ARRAY || code == TYPE_CODE_REF)))
    fputs_filtered(" ", stream);
  f_type_print_varspec_prefix(t, stream, show, 0);
  if (varstring != nullptr) {
    fputs_filtered(varstring, stream);
    // A name with its argument list already given does not get "()".
    size_t len = strlen(varstring);
    int demangled_args = len > 0 && varstring[len - 1] == ')';
    f_type_print_varspec_suffix(t, stream, show, 0, demangled_args, 0);
  }
}

void f_type_print_varspec_prefix(type *t, ui_file *stream, int show, int passed_a_ptr) {
  if (!type_print_varspec_p(t, show))
    return;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_PTR:
    f_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, 0, 1);
    break;
  case TYPE_CODE_FUNC:
    f_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, 0, 0);
    if (passed_a_ptr)
      fputs_filtered("(", stream);
    break;
  case TYPE_CODE_ARRAY:
    f_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, 0, 0);
    break;
  default:
    break;
  }
}

void f_type_print_varspec_suffix(type *t, ui_file *stream, int show, int passed_a_ptr,
                                 int demangled_args, int arrayprint_recurse_level) {
  if (!type_print_varspec_p(t, show))
    return;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY: {
    arrayprint_recurse_level++;
    if (arrayprint_recurse_level == 1)
      fputs_filtered("(", stream);
    if (TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_ARRAY)
      f_type_print_varspec_suffix(TYPE_TARGET_TYPE(t), stream, 0, 0, 0,
                                  arrayprint_recurse_level);
    int lower_bound = f77_get_lowerbound(t);
    if (lower_bound != 1)
      fprintf_filtered(stream, "%d:", lower_bound);
    if (TYPE_HIGH_BOUND_UNDEFINED(TYPE_INDEX_TYPE(t)))
      fputs_filtered("*", stream);
    else
      fprintf_filtered(stream, "%d", f77_get_upperbound(t));
    if (TYPE_CODE(TYPE_TARGET_TYPE(t)) != TYPE_CODE_ARRAY)
      f_type_print_varspec_suffix(TYPE_TARGET_TYPE(t), stream, 0, 0, 0,
                                  arrayprint_recurse_level);
    if (arrayprint_recurse_level == 1)
      fputs_filtered(")", stream);
    else
      fputs_filtered(",", stream);
    break;
  }
  case TYPE_CODE_PTR:
  case TYPE_CODE_REF:
    f_type_print_varspec_suffix(TYPE_TARGET_TYPE(t), stream, 0, 1, 0, arrayprint_recurse_level);
    fputs_filtered(")", stream);
    break;
  case TYPE_CODE_FUNC:
    f_type_print_varspec_suffix(TYPE_TARGET_TYPE(t), stream, 0, passed_a_ptr, 0,
                                arrayprint_recurse_level);
    if (passed_a_ptr)
      fputs_filtered(")", stream);
    fputs_filtered("()", stream);
    break;
  default:
    break;
  }
  (void)demangled_args;
}

void f_type_print_base(type *t, ui_file *stream, int show, int level) {
  if (type_print_unknown_or_name(t, stream, show))
    return;
  if (TYPE_CODE(t) != TYPE_CODE_TYPEDEF)
    t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_TYPEDEF:
    f_type_print_base(TYPE_TARGET_TYPE(t), stream, 0, level);
    return;
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_FUNC:
    f_type_print_base(TYPE_TARGET_TYPE(t), stream, show, level);
    return;
  case TYPE_CODE_PTR:
  case TYPE_CODE_REF:
    fprintfi_filtered(level, stream, TYPE_CODE(t) == TYPE_CODE_PTR ? "PTR TO -> ( " : "REF TO -> ( ");
    f_type_print_base(TYPE_TARGET_TYPE(t), stream, 0, level);
    return;
  case TYPE_CODE_VOID:
    fprintfi_filtered(level, stream, "VOID");
    return;
  case TYPE_CODE_UNDEF:
    fprintfi_filtered(level, stream, "struct <unknown>");
    return;
  case TYPE_CODE_ERROR:
    fprintfi_filtered(level, stream, "%s", error_type_name(t));
    return;
  case TYPE_CODE_RANGE:
    fprintfi_filtered(level, stream, "<range type>");
    return;
  case TYPE_CODE_CHAR:
    fprintfi_filtered(level, stream, "character");
    return;
  case TYPE_CODE_INT:
    if (TYPE_NAME(t) != nullptr && strcmp(TYPE_NAME(t), "char") == 0) {
      fprintfi_filtered(level, stream, "character");
      return;
    }
    break;
  case TYPE_CODE_STRING:
    // Strings may have dynamic upper bounds (lengths) like arrays.
    if (TYPE_HIGH_BOUND_UNDEFINED(TYPE_INDEX_TYPE(t)))
      fprintfi_filtered(level, stream, "character*(*)");
    else
      fprintf_filtered(stream, "character*%d", f77_get_upperbound(t));
    return;
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: {
    if (TYPE_CODE(t) == TYPE_CODE_UNION)
      fprintfi_filtered(level, stream, "Type, C_Union :: ");
    else
      fprintfi_filtered(level, stream, "Type ");
    fputs_filtered(TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : "", stream);
    fputs_filtered("\n", stream);
    for (int i = 0; i < TYPE_NFIELDS(t); i++) {
      f_type_print_base(TYPE_FIELD_TYPE(t, i), stream, show, level + 4);
      fputs_filtered(" :: ", stream);
      fputs_filtered(TYPE_FIELD_NAME(t, i) != nullptr ? TYPE_FIELD_NAME(t, i) : "", stream);
      f_type_print_varspec_suffix(TYPE_FIELD_TYPE(t, i), stream, 0, 0, 0, 0);
      fputs_filtered("\n", stream);
    }
    fprintfi_filtered(level, stream, "End Type ");
    fputs_filtered(TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : "", stream);
    return;
  }
  case TYPE_CODE_MODULE:
    fprintfi_filtered(level, stream, "module %s",
                      TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : "");
    return;
  default:
    break;
  }
  if (TYPE_NAME(t) != nullptr)
    fprintfi_filtered(level, stream, "%s", TYPE_NAME(t));
  else
    error(_("Invalid type code (%d) in symbol table."), TYPE_CODE(t));
}
