// The C and C++ type printer: a declaration is its base (the type name, or
// a struct, union, class or enum with its body), the declarator prefix
// before the variable name and the declarator suffix after it.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/cp/cp-support.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/jv-lang.h"
#include "kvt/lang/language.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/symtab/symtab.h"
#include "kvt/lang/typeprint.h"
#include "kvt/ui-file.h"
#include "kvt/value/value.h"
#include "libmerrow/demangle.h"

char *kvt_mangle_name(type *t, int method_id, int signature_id);

static void c_type_print_modifier(type *t, ui_file *stream, int need_pre_space,
                                  int need_post_space);

void c_print_type(type *t, const char *varstring, ui_file *stream, int show, int level) {
  enum type_code code;
  const type_print_nest nest;
  if (nest.too_deep) {
    fputs_filtered("...", stream);
    return;
  }
  int demangled_args;
  int need_post_space;

  if (show > 0)
    t = check_typedef(t);

  c_type_print_base(t, stream, show, level);
  code = TYPE_CODE(t);
  if ((varstring != nullptr && *varstring != '\0')
      // Need a space if going to print stars or brackets; but not if we
      // will print just a type name.
      || ((show > 0 || TYPE_NAME(t) == 0) &&
          (code == TYPE_CODE_PTR || code == TYPE_CODE_FUNC || code == TYPE_CODE_METHOD ||
           code == TYPE_CODE_ARRAY || code == TYPE_CODE_MEMBERPTR ||
           code == TYPE_CODE_METHODPTR || code == TYPE_CODE_REF)))
    fputs_filtered(" ", stream);
  need_post_space = (varstring != nullptr && strcmp(varstring, "") != 0);
  c_type_print_varspec_prefix(t, stream, show, 0, need_post_space);
  if (varstring != nullptr) {
    fputs_filtered(varstring, stream);
    // For demangled function names, we have the arglist as part of the
    // name, so don't print an additional pair of ()'s.
    demangled_args = strchr(varstring, '(') != nullptr;
    c_type_print_varspec_suffix(t, stream, show, 0, demangled_args);
  }
}

void c_print_typedef(type *t, symbol *new_symbol, ui_file *stream) {
  t = check_typedef(t);
  fprintf_filtered(stream, "typedef ");
  type_print(t, "", stream, 0);
  if (TYPE_NAME(SYMBOL_TYPE(new_symbol)) == 0 ||
      strcmp(TYPE_NAME(SYMBOL_TYPE(new_symbol)), SYMBOL_LINKAGE_NAME(new_symbol)) != 0 ||
      TYPE_CODE(SYMBOL_TYPE(new_symbol)) == TYPE_CODE_TYPEDEF)
    fprintf_filtered(stream, " %s", SYMBOL_PRINT_NAME(new_symbol));
  fprintf_filtered(stream, ";\n");
}

// Print the C++ method arguments ARGS to the file STREAM.
static void cp_type_print_method_args(type *mtype, const char *prefix, const char *varstring,
                                      int staticp, ui_file *stream) {
  field *args = TYPE_FIELDS(mtype);
  int nargs = TYPE_NFIELDS(mtype);
  int varargs = TYPE_VARARGS(mtype);
  int i;

  fprintf_symbol_filtered(stream, prefix, language_cplus, DMGL_ANSI);
  fprintf_symbol_filtered(stream, varstring, language_cplus, DMGL_ANSI);
  fputs_filtered("(", stream);

  // Skip the class variable.
  i = staticp ? 0 : 1;
  if (nargs > i) {
    while (i < nargs) {
      type_print(args[i++].type, "", stream, 0);
      if (i == nargs && varargs)
        fprintf_filtered(stream, ", ...");
      else if (i < nargs)
        fprintf_filtered(stream, ", ");
    }
  } else if (varargs)
    fprintf_filtered(stream, "...");
  else if (current_language->la_language == language_cplus)
    fprintf_filtered(stream, "void");

  fprintf_filtered(stream, ")");

  // For non-static methods, read qualifiers from the type of THIS.
  if (!staticp) {
    if (nargs <= 0)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "cp_type_print_method_args",
                     "nargs > 0");
    if (TYPE_CODE(args[0].type) != TYPE_CODE_PTR)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "cp_type_print_method_args",
                     "TYPE_CODE (args[0].type) == TYPE_CODE_PTR");
    type *domain = TYPE_TARGET_TYPE(args[0].type);
    if (TYPE_CONST(domain))
      fprintf_filtered(stream, " const");
    if (TYPE_VOLATILE(domain))
      fprintf_filtered(stream, " volatile");
  }
}

// The type codes that take neither a declarator prefix nor a suffix: the
// name alone says them.  A code outside this list and the cases of the
// prefix and suffix printers is one they do not handle.
static bool type_code_without_declarator(int code) {
  switch (code) {
  case TYPE_CODE_UNDEF:
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_INT:
  case TYPE_CODE_FLT:
  case TYPE_CODE_VOID:
  case TYPE_CODE_ERROR:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_BOOL:
  case TYPE_CODE_SET:
  case TYPE_CODE_RANGE:
  case TYPE_CODE_STRING:
  case TYPE_CODE_BITSTRING:
  case TYPE_CODE_COMPLEX:
  case TYPE_CODE_NAMESPACE:
  case TYPE_CODE_DECFLOAT:
    return true;
  default:
    return false;
  }
}

void c_type_print_varspec_prefix(type *t, ui_file *stream, int show, int passed_a_ptr,
                                 int need_post_space) {
  const char *name;

  const type_print_nest nest;
  if (nest.too_deep || !type_print_varspec_p(t, show))
    return;

  switch (TYPE_CODE(t)) {
  case TYPE_CODE_PTR:
    c_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, show, 1, 1);
    fprintf_filtered(stream, "*");
    c_type_print_modifier(t, stream, 1, need_post_space);
    break;

  case TYPE_CODE_MEMBERPTR:
  case TYPE_CODE_METHODPTR:
    c_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, show, 0, 0);
    // A pointer to a method is (Class::*)(args).
    if (TYPE_CODE(t) == TYPE_CODE_METHODPTR)
      fprintf_filtered(stream, "(");
    name = type_name_no_tag(TYPE_DOMAIN_TYPE(t));
    if (name)
      fputs_filtered(name, stream);
    else
      c_type_print_base(TYPE_DOMAIN_TYPE(t), stream, 0, passed_a_ptr);
    fprintf_filtered(stream, "::*");
    break;

  case TYPE_CODE_REF:
    c_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, show, 1, 0);
    fprintf_filtered(stream, TYPE_RVALUE_REF(t) ? "&&" : "&");
    c_type_print_modifier(t, stream, 1, need_post_space);
    break;

  case TYPE_CODE_METHOD:
  case TYPE_CODE_FUNC:
  case TYPE_CODE_ARRAY:
    c_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, show, 0, 0);
    if (passed_a_ptr)
      fprintf_filtered(stream, "(");
    break;

  case TYPE_CODE_TYPEDEF:
    c_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, show, 0, 0);
    break;

  default:
    if (!type_code_without_declarator(TYPE_CODE(t)))
      error(_("type not handled in c_type_print_varspec_prefix()"));
    break;
  }
}

// Print out "const" and "volatile" attributes, and address spaces.
static void c_type_print_modifier(type *t, ui_file *stream, int need_pre_space,
                                  int need_post_space) {
  int did_print_modifier = 0;
  const char *address_space_id;

  // We don't print `const' qualifiers for references --- since all
  // operators affect the thing referenced, not the reference itself,
  // every reference is `const'.
  if (TYPE_CONST(t) && TYPE_CODE(t) != TYPE_CODE_REF) {
    if (need_pre_space)
      fprintf_filtered(stream, " ");
    fprintf_filtered(stream, "const");
    did_print_modifier = 1;
  }

  if (TYPE_VOLATILE(t)) {
    if (did_print_modifier || need_pre_space)
      fprintf_filtered(stream, " ");
    fprintf_filtered(stream, "volatile");
    did_print_modifier = 1;
  }

  address_space_id = address_space_int_to_name(get_type_arch(t), TYPE_INSTANCE_FLAGS(t));
  if (address_space_id) {
    if (did_print_modifier || need_pre_space)
      fprintf_filtered(stream, " ");
    fprintf_filtered(stream, "@%s", address_space_id);
    did_print_modifier = 1;
  }

  if (did_print_modifier && need_post_space)
    fprintf_filtered(stream, " ");
}

void c_type_print_args(type *t, ui_file *stream, int linkage_name, enum language language) {
  int i, len;
  int printed_any = 0;

  fprintf_filtered(stream, "(");
  for (i = 0; i < TYPE_NFIELDS(t); i++) {
    if (TYPE_FIELD_ARTIFICIAL(t, i) && linkage_name)
      continue;
    if (printed_any) {
      fprintf_filtered(stream, ", ");
      wrap_here("    ");
    }
    if (language == language_java)
      java_print_type(TYPE_FIELD_TYPE(t, i), "", stream, -1, 0);
    else
      c_print_type(TYPE_FIELD_TYPE(t, i), "", stream, -1, 0);
    printed_any = 1;
  }

  if (printed_any && TYPE_VARARGS(t)) {
    // Print out a trailing ellipsis for varargs functions.  Ignore
    // TYPE_VARARGS if the function has no named arguments; that
    // represents unprototyped (K&R style) C functions.
    if (printed_any && TYPE_VARARGS(t)) {
      fprintf_filtered(stream, ", ");
      wrap_here("    ");
      fprintf_filtered(stream, "...");
    }
  } else if (!printed_any && ((TYPE_PROTOTYPED(t) && language != language_java) ||
                              language == language_cplus))
    fprintf_filtered(stream, "void");

  fprintf_filtered(stream, ")");
  (void)len;
}

void c_type_print_varspec_suffix(type *t, ui_file *stream, int show, int passed_a_ptr,
                                 int demangled_args) {
  const type_print_nest nest;
  if (nest.too_deep || !type_print_varspec_p(t, show))
    return;

  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY: {
    LONGEST low_bound, high_bound;
    if (passed_a_ptr)
      fprintf_filtered(stream, ")");
    fprintf_filtered(stream, "[");
    if (get_array_bounds(t, &low_bound, &high_bound))
      fprintf_filtered(stream, "%d", static_cast<int>(high_bound - low_bound + 1));
    fprintf_filtered(stream, "]");
    c_type_print_varspec_suffix(TYPE_TARGET_TYPE(t), stream, show, 0, 0);
  } break;

  case TYPE_CODE_MEMBERPTR:
    c_type_print_varspec_suffix(TYPE_TARGET_TYPE(t), stream, show, 0, 0);
    break;

  case TYPE_CODE_METHODPTR:
    fprintf_filtered(stream, ")");
    c_type_print_varspec_suffix(TYPE_TARGET_TYPE(t), stream, show, 0, 0);
    break;

  case TYPE_CODE_PTR:
  case TYPE_CODE_REF:
    c_type_print_varspec_suffix(TYPE_TARGET_TYPE(t), stream, show, 1, 0);
    break;

  case TYPE_CODE_METHOD:
  case TYPE_CODE_FUNC:
    if (passed_a_ptr)
      fprintf_filtered(stream, ")");
    if (!demangled_args)
      c_type_print_args(t, stream, 1, current_language->la_language);
    c_type_print_varspec_suffix(TYPE_TARGET_TYPE(t), stream, show, passed_a_ptr, 0);
    break;

  case TYPE_CODE_TYPEDEF:
    c_type_print_varspec_suffix(TYPE_TARGET_TYPE(t), stream, show, passed_a_ptr, 0);
    break;

  default:
    if (!type_code_without_declarator(TYPE_CODE(t)))
      error(_("type not handled in c_type_print_varspec_suffix()"));
    break;
  }
}

// The last component of a qualified name: the text after the last "::"
// that is outside brackets and quotes.
static const char *remove_qualifiers(const char *qid) {
  int quoted = 0;
  std::vector<char> parenstack;
  const char *last = nullptr;
  while (*qid) {
    if (quoted) {
      if (*qid == '\\' && qid[1])
        qid++;
      else if (*qid == quoted)
        quoted = 0;
    } else if (*qid == '"' || *qid == '\'')
      quoted = *qid;
    else if (*qid == '(')
      parenstack.push_back(')');
    else if (*qid == '[')
      parenstack.push_back(']');
    else if (*qid == '<')
      parenstack.push_back('>');
    else if (*qid == ')' || *qid == ']' || *qid == '>') {
      if (!parenstack.empty() && parenstack.back() == *qid)
        parenstack.pop_back();
      else {
        // Pop down to the nearest matching entry, if there is one.
        for (size_t k = parenstack.size(); k-- > 0;)
          if (parenstack[k] == *qid) {
            parenstack.resize(k);
            break;
          }
      }
    } else if (qid[0] == ':' && qid[1] == ':' && parenstack.empty()) {
      last = qid + 2;
      qid++;
    }
    qid++;
  }
  return last != nullptr ? last : nullptr;
}

// Whether NAME is a type-conversion operator "operator TYPE".
static int is_type_conversion_operator(const char *name) {
  if (strncmp(name, "operator", 8) != 0)
    return 0;
  name += 8;
  if (!strchr(" \t\f\n\r", *name) || *name == '\0')
    return 0;
  while (strchr(" \t\f\n\r", *name) && *name != '\0')
    name++;
  if (!('a' <= *name && *name <= 'z') && !('A' <= *name && *name <= 'Z') && *name != '_')
    // If this doesn't look like the start of an identifier, then it
    // isn't a type conversion operator.
    return 0;
  if (strncmp(name, "new", 3) == 0)
    name += 3;
  else if (strncmp(name, "delete", 6) == 0)
    name += 6;
  else
    // If it doesn't look like new or delete, it's a type conversion
    // operator.
    return 1;
  // Is that really the end of the name?
  if (('a' <= *name && *name <= 'z') || ('A' <= *name && *name <= 'Z') ||
      ('0' <= *name && *name <= '9') || *name == '_')
    // No, so the identifier following "operator" must be a type name.
    return 1;
  // That was indeed the end of the name, so it was `operator new' or
  // `operator delete', neither of which are type conversion operators.
  return 0;
}

enum access_section { s_none, s_public, s_private, s_protected };

static void print_section(ui_file *stream, int level, enum access_section *section,
                          enum access_section want) {
  if (*section == want)
    return;
  *section = want;
  print_spaces_filtered(level + 2, stream);
  switch (want) {
  case s_protected:
    fprintfi_filtered(0, stream, "protected:\n");
    break;
  case s_private:
    fprintfi_filtered(0, stream, "private:\n");
    break;
  default:
    fprintfi_filtered(0, stream, "public:\n");
    break;
  }
}

static void c_type_print_struct_body(type *t, ui_file *stream, int show, int level) {
  int i, len, real_len;
  enum access_section section = s_none;
  int need_access_label = 0;
  int j, len2;

  // Base classes.
  for (i = 0; i < TYPE_N_BASECLASSES(t); i++) {
    const char *name;
    fputs_filtered(i == 0 ? ": " : ", ", stream);
    fprintf_filtered(stream, "%s%s ",
                     TYPE_FIELD_PROTECTED(t, i) ? "protected"
                     : TYPE_FIELD_PRIVATE(t, i) ? "private"
                                                : "public",
                     BASETYPE_VIA_VIRTUAL(t, i) ? " virtual" : "");
    name = type_name_no_tag(TYPE_BASECLASS(t, i));
    fprintf_filtered(stream, "%s", name ? name : "(null)");
  }
  if (i > 0)
    fputs_filtered(" ", stream);

  fprintf_filtered(stream, "{\n");
  if (TYPE_NFIELDS(t) == 0 && TYPE_NFN_FIELDS(t) == 0 && TYPE_TYPEDEF_FIELD_COUNT(t) == 0) {
    if (TYPE_STUB(t))
      fprintfi_filtered(level + 4, stream, _("<incomplete type>\n"));
    else
      fprintfi_filtered(level + 4, stream, _("<no data fields>\n"));
  }

  // Whether access labels are needed: some member's access is not the
  // default, private in a class and public in a struct.
  bool is_class = TYPE_DECLARED_CLASS(t);
  auto not_default = [is_class](bool is_private, bool is_protected) {
    return is_class ? !is_private : is_private || is_protected;
  };
  QUIT;
  len = TYPE_NFIELDS(t);
  for (i = TYPE_N_BASECLASSES(t); i < len && !need_access_label; i++)
    need_access_label = not_default(TYPE_FIELD_PRIVATE(t, i), TYPE_FIELD_PROTECTED(t, i));
  QUIT;
  len2 = TYPE_NFN_FIELDS(t);
  for (j = 0; j < len2 && !need_access_label; j++) {
    QUIT;
    fn_field *f = TYPE_FN_FIELDLIST1(t, j);
    len = TYPE_FN_FIELDLIST_LENGTH(t, j);
    for (i = 0; i < len && !need_access_label; i++)
      need_access_label = not_default(TYPE_FN_FIELD_PRIVATE(f, i), TYPE_FN_FIELD_PROTECTED(f, i));
  }

  // If there is a base class for this type, do not print the field that
  // it occupies.
  len = TYPE_NFIELDS(t);
  int vptr_fieldno = get_vptr_fieldno(t, nullptr);
  for (i = TYPE_N_BASECLASSES(t); i < len; i++) {
    QUIT;
    // If we have a virtual table pointer, omit it.  Even if virtual table
    // pointers are not specifically marked in the debug info, they should
    // be artificial.
    if ((i == vptr_fieldno && t == TYPE_VPTR_BASETYPE(t)) || TYPE_FIELD_ARTIFICIAL(t, i))
      continue;

    if (need_access_label)
      print_section(stream, level, &section,
                    TYPE_FIELD_PROTECTED(t, i)  ? s_protected
                    : TYPE_FIELD_PRIVATE(t, i) ? s_private
                                               : s_public);

    print_spaces_filtered(level + 4, stream);
    if (field_is_static(&TYPE_FIELD(t, i)))
      fprintf_filtered(stream, "static ");
    c_print_type(TYPE_FIELD_TYPE(t, i), TYPE_FIELD_NAME(t, i), stream, show - 1, level + 4);
    if (!field_is_static(&TYPE_FIELD(t, i)) && TYPE_FIELD_PACKED(t, i)) {
      // It is a bitfield.  This code does not attempt to look at the
      // bitpos and reconstruct filler, unnamed fields.
      fprintf_filtered(stream, " : %d", TYPE_FIELD_BITSIZE(t, i));
    }
    fprintf_filtered(stream, ";\n");
  }

  // If there are both fields and methods, put a blank line between them.
  // Make sure to count only method that we will display; artificial
  // methods will be hidden.
  len = TYPE_NFN_FIELDS(t);
  real_len = 0;
  for (i = 0; i < len; i++) {
    fn_field *f = TYPE_FN_FIELDLIST1(t, i);
    int len3 = TYPE_FN_FIELDLIST_LENGTH(t, i);
    for (j = 0; j < len3; j++)
      if (!TYPE_FN_FIELD_ARTIFICIAL(f, j))
        real_len++;
  }
  if (real_len > 0 && section != s_none)
    fprintf_filtered(stream, "\n");

  // C++: print out the methods.
  for (i = 0; i < len; i++) {
    fn_field *f = TYPE_FN_FIELDLIST1(t, i);
    int len3 = TYPE_FN_FIELDLIST_LENGTH(t, i);
    const char *method_name = TYPE_FN_FIELDLIST_NAME(t, i);
    const char *name = type_name_no_tag(t);
    // Constructors bear the class's own name, without its scope or
    // template arguments.
    if (name != nullptr) {
      name += cp_entire_prefix_len(name);
      if (name[0] == ':' && name[1] == ':')
        name += 2;
    }
    size_t name_len = name != nullptr ? strcspn(name, "<") : 0;
    int is_constructor = name && strlen(method_name) == name_len && strncmp(method_name, name, name_len) == 0;

    for (j = 0; j < len3; j++) {
      const char *mangled_name;
      char *demangled_name;
      const char *physname = TYPE_FN_FIELD_PHYSNAME(f, j);
      int is_full_physname_constructor =
          is_constructor_name(physname) || is_destructor_name(physname) || method_name[0] == '~';

      // Do not print out artificial methods.
      if (TYPE_FN_FIELD_ARTIFICIAL(f, j))
        continue;

      QUIT;
      print_section(stream, level, &section,
                    TYPE_FN_FIELD_PROTECTED(f, j)  ? s_protected
                    : TYPE_FN_FIELD_PRIVATE(f, j) ? s_private
                                                  : s_public);

      print_spaces_filtered(level + 4, stream);
      if (TYPE_FN_FIELD_VIRTUAL_P(f, j))
        fprintf_filtered(stream, "virtual ");
      else if (TYPE_FN_FIELD_STATIC_P(f, j))
        fprintf_filtered(stream, "static ");
      if (TYPE_TARGET_TYPE(TYPE_FN_FIELD_TYPE(f, j)) == 0) {
        // Keep this warning, as a missing return type is a malformed
        // symbol table.
        fprintf_filtered(stream, _("<undefined type> %s;\n"), TYPE_FN_FIELD_PHYSNAME(f, j));
        break;
      } else if (!is_constructor && !is_full_physname_constructor &&
                 !is_type_conversion_operator(method_name)) {
        type_print(TYPE_TARGET_TYPE(TYPE_FN_FIELD_TYPE(f, j)), "", stream, -1);
        fputs_filtered(" ", stream);
      }
      char *stub_name = nullptr;
      if (TYPE_FN_FIELD_STUB(f, j))
        // Build something we can demangle.
        mangled_name = stub_name = kvt_mangle_name(t, i, j);
      else
        mangled_name = TYPE_FN_FIELD_PHYSNAME(f, j);

      demangled_name = cplus_demangle(mangled_name, DMGL_ANSI | DMGL_PARAMS);
      if (demangled_name == nullptr) {
        // In some cases (for instance with the HP demangling), if a
        // function has more than 10 arguments, the demangling will fail.
        // Let's try to reconstruct the function signature from the
        // symbol information.
        if (!TYPE_FN_FIELD_STUB(f, j)) {
          int staticp = TYPE_FN_FIELD_STATIC_P(f, j);
          cp_type_print_method_args(TYPE_FN_FIELD_TYPE(f, j), "", method_name, staticp, stream);
        } else
          fprintf_filtered(stream, _("<badly mangled name '%s'>"), mangled_name);
      } else {
        const char *p;
        const char *demangled_no_class = remove_qualifiers(demangled_name);
        if (demangled_no_class == nullptr)
          demangled_no_class = demangled_name;
        // Get rid of the `static' appended by the demangler.
        p = strstr(demangled_no_class, " static");
        if (p != nullptr) {
          int length = static_cast<int>(p - demangled_no_class);
          std::string s(demangled_no_class, length);
          fputs_filtered(s.c_str(), stream);
        } else
          fputs_filtered(demangled_no_class, stream);
        xfree(demangled_name);
      }
      xfree(stub_name);
      fprintf_filtered(stream, ";\n");
    }
  }

  // Print typedefs defined in this class.
  if (TYPE_TYPEDEF_FIELD_COUNT(t) != 0) {
    if (TYPE_NFIELDS(t) != 0 || TYPE_NFN_FIELDS(t) != 0)
      fprintf_filtered(stream, "\n");
    for (i = 0; i < static_cast<int>(TYPE_TYPEDEF_FIELD_COUNT(t)); i++) {
      type *target = TYPE_TYPEDEF_FIELD(t, i).type;
      // Dereference the typedef declaration itself.
      if (TYPE_CODE(target) != TYPE_CODE_TYPEDEF)
        internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "c_type_print_base",
                       "TYPE_CODE (target) == TYPE_CODE_TYPEDEF");
      target = TYPE_TARGET_TYPE(target);
      print_spaces_filtered(level + 4, stream);
      fprintf_filtered(stream, "typedef ");
      c_print_type(target, TYPE_TYPEDEF_FIELD(t, i).name, stream, show - 1, level + 4);
      fprintf_filtered(stream, ";\n");
    }
  }

  fprintfi_filtered(level, stream, "}");

  if (TYPE_LOCALTYPE_PTR(t) && show >= 0)
    fprintfi_filtered(level, stream, _(" (Local at %s:%d)\n"), TYPE_LOCALTYPE_PTR(t)->file,
                      TYPE_LOCALTYPE_PTR(t)->line);
}

// The tag of the structure, union or enumeration T, unless the made-up
// "{unnamed ...}" some compilers give an unnamed one; then whether its
// body follows: not for SHOW < 0 (which shows "{...}" for no tag), nor
// for a tag alone when SHOW is 0.
static bool c_type_print_tag(type *t, ui_file *stream, int show) {
  if (TYPE_TAG_NAME(t) != nullptr && strncmp(TYPE_TAG_NAME(t), "{unnamed", 8)) {
    fputs_filtered(TYPE_TAG_NAME(t), stream);
    if (show > 0)
      fputs_filtered(" ", stream);
  }
  wrap_here("    ");
  if (show < 0) {
    if (TYPE_TAG_NAME(t) == nullptr)
      fprintf_filtered(stream, "{...}");
    return false;
  }
  return show > 0 || TYPE_TAG_NAME(t) == nullptr;
}

void c_type_print_base(type *t, ui_file *stream, int show, int level) {
  const type_print_nest nest;
  if (nest.too_deep) {
    fputs_filtered("...", stream);
    return;
  }
  if (type_print_unknown(t, stream))
    return;

  // When SHOW is zero or less, and there is a valid type name, then
  // always just print the type name directly from the type.
  if (show <= 0 && TYPE_NAME(t) != nullptr) {
    c_type_print_modifier(t, stream, 0, 1);
    fputs_filtered(TYPE_NAME(t), stream);
    return;
  }

  t = check_typedef(t);

  switch (TYPE_CODE(t)) {
  case TYPE_CODE_TYPEDEF:
    // If we get here, the typedef doesn't have a name, and we couldn't
    // resolve TYPE_TARGET_TYPE.  Not much we can do.
    if (TYPE_NAME(t) != nullptr)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "c_type_print_base",
                     "TYPE_NAME (type) == NULL");
    if (TYPE_TARGET_TYPE(t) != nullptr)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "c_type_print_base",
                     "TYPE_TARGET_TYPE (type) == NULL");
    fprintf_filtered(stream, _("<unnamed typedef>"));
    break;

  case TYPE_CODE_ARRAY:
  case TYPE_CODE_PTR:
  case TYPE_CODE_MEMBERPTR:
  case TYPE_CODE_REF:
  case TYPE_CODE_FUNC:
  case TYPE_CODE_METHOD:
  case TYPE_CODE_METHODPTR:
    c_type_print_base(TYPE_TARGET_TYPE(t), stream, show, level);
    break;

  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
    c_type_print_modifier(t, stream, 0, 1);
    if (TYPE_CODE(t) == TYPE_CODE_UNION)
      fprintf_filtered(stream, "union ");
    else if (TYPE_DECLARED_CLASS(t))
      fprintf_filtered(stream, "class ");
    else
      fprintf_filtered(stream, "struct ");

    if (c_type_print_tag(t, stream, show))
      c_type_print_struct_body(t, stream, show, level);
    break;

  case TYPE_CODE_ENUM:
    c_type_print_modifier(t, stream, 0, 1);
    fprintf_filtered(stream, "enum ");
    if (c_type_print_tag(t, stream, show)) {
      fprintf_filtered(stream, "{");
      print_enumerators(t, stream, " = ");
      fprintf_filtered(stream, "}");
    }
    break;

  case TYPE_CODE_VOID:
    fprintf_filtered(stream, "void");
    break;

  case TYPE_CODE_UNDEF:
    fprintf_filtered(stream, _("struct <unknown>"));
    break;

  case TYPE_CODE_ERROR:
    fputs_filtered(error_type_name(t), stream);
    break;

  case TYPE_CODE_RANGE:
    // This should not occur.
    fprintf_filtered(stream, _("<range type>"));
    break;

  case TYPE_CODE_NAMESPACE:
    fputs_filtered("namespace ", stream);
    fputs_filtered(TYPE_TAG_NAME(t), stream);
    break;

  default:
    // Handle types not explicitly handled by the other cases, such as
    // fundamental types.  For these, just print whatever the type name
    // is, as recorded in the type itself.  If there is no type name, then
    // complain.
    if (TYPE_NAME(t) != nullptr) {
      c_type_print_modifier(t, stream, 0, 1);
      fputs_filtered(TYPE_NAME(t), stream);
    } else {
      // At least for dump_symtab, it is important that this not be an
      // error ().
      fprintf_filtered(stream, _("<invalid type code %d>"), TYPE_CODE(t));
    }
    break;
  }
}
