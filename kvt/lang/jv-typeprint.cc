// Printing Java types: classes with "extends" and "implements", their
// fields and methods with their modifiers, array classes by their
// element type; everything else as C prints it.
#include <cstring>
#include <string>

#include "kvt/cp/cp-abi.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/jv-lang.h"
#include "kvt/lang/typeprint.h"
#include "kvt/source/symsearch.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/demangle.h"

// The modifiers and the name of method J of list I of the class T.
static void java_print_method(type *t, int i, int j, ui_file *stream, int level) {
  fn_field *f = TYPE_FN_FIELDLIST1(t, i);
  const char *method_name = TYPE_FN_FIELDLIST_NAME(t, i);
  const char *physname = TYPE_FN_FIELD_PHYSNAME(f, j);
  // An empty physname has no ")", so such a method takes the same path as one read from the
  // running program.
  if (physname == nullptr)
    physname = "";
  // For "Foo.bar(int)V" the last ")" comes before "V", so cut becomes "Foo.bar(int)". Without a
  // ")" close stays null and cut stays empty.
  const char *close = strrchr(physname, ')');
  // The part after the last ")" is the return type in its mangled form.
  std::string cut = close != nullptr ? std::string(physname, close + 1 - physname) : std::string();

  const char *class_name = TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : TYPE_NAME(t);
  const char *unqualified = class_name;
  if (class_name != nullptr && strrchr(class_name, '.') != nullptr)
    unqualified = strrchr(class_name, '.') + 1;
  // Constructors print no return type. One is recognised by the physname tests on cut, or by a
  // method name equal to the class name, either in full ("java.lang.String") or after its last "."
  // ("String").
  bool is_constructor =
      (close != nullptr && (is_constructor_name(cut.c_str()) != 0 ||
                            is_destructor_name(cut.c_str()) != 0)) ||
      (method_name != nullptr && class_name != nullptr &&
       (strcmp(method_name, class_name) == 0 || strcmp(method_name, unqualified) == 0));

  print_spaces_filtered(level + 4, stream);
  if (TYPE_FN_FIELD_PROTECTED(f, j))
    fprintf_filtered(stream, "protected ");
  else if (TYPE_FN_FIELD_PRIVATE(f, j))
    fprintf_filtered(stream, "private ");
  else if (f[j].is_public)
    fprintf_filtered(stream, "public ");
  if (f[j].is_abstract)
    fprintf_filtered(stream, "abstract ");
  if (TYPE_FN_FIELD_STATIC_P(f, j) || f[j].is_static)
    fprintf_filtered(stream, "static ");
  if (f[j].is_final)
    fprintf_filtered(stream, "final ");
  if (f[j].is_synchronized)
    fprintf_filtered(stream, "synchronized ");
  if (f[j].is_native)
    fprintf_filtered(stream, "native ");

  // The caller turns away methods whose type or return type is null, so the target type exists
  // here. Show -1 asks for the name without a body.
  if (!is_constructor) {
    type_print(TYPE_TARGET_TYPE(TYPE_FN_FIELD_TYPE(f, j)), "", stream, -1);
    fputs_filtered(" ", stream);
  }

  if (close == nullptr) {
    // Read from the running program: only the method's name is known.
    fprintf_filtered(stream, "%s()", method_name != nullptr ? method_name : "");
    return;
  }
  // A stub method has its mangled name built from the class and the two indexes; the others use
  // cut. Both heap strings are freed only after shown has copied its text.
  char *mangled = TYPE_FN_FIELD_STUB(f, j) ? kvt_mangle_name(t, i, j) : nullptr;
  const char *to_demangle = mangled != nullptr ? mangled : cut.c_str();
  char *demangled = cplus_demangle(to_demangle, DMGL_ANSI | DMGL_PARAMS | DMGL_JAVA);
  std::string shown = demangled != nullptr ? demangled : to_demangle;
  xfree(demangled);
  xfree(mangled);
  // The method's own name and its parameters: after the last "." that
  // comes before the "(".
  size_t paren = shown.find('(');
  // The search stops at "(" because parameter types contain dots too:
  // "java.lang.String.equals(java.lang.Object)" prints as "equals(java.lang.Object)", where a
  // search of the whole text would leave "Object)".
  size_t dot = shown.rfind('.', paren == std::string::npos ? std::string::npos : paren);
  fputs_filtered(dot == std::string::npos ? shown.c_str() : shown.c_str() + dot + 1, stream);
}

// Once past the name shortcut, show sets the depth: above 0 prints the body, 0 stops after "class"
// and the tag name, below 0 gives the bare name. A class without a tag name still prints its body
// at 0.
static void java_type_print_base(type *t, ui_file *stream, int show, int level) {
  if (type_print_unknown_or_name(t, stream, show))
    return;
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  // A Java reference is a pointer here, but the language has no sign for it, so the target is
  // printed without a "*".
  case TYPE_CODE_PTR:
    java_type_print_base(TYPE_TARGET_TYPE(t), stream, show, level);
    return;
  case TYPE_CODE_STRUCT:
    break;
  default:
    c_type_print_base(t, stream, show, level);
    return;
  }

  // A tag name starting with "[" is a type signature, such as "[I" for an array of int. It is
  // handled before the keyword below, so arrays print without "class".
  if (TYPE_TAG_NAME(t) != nullptr && TYPE_TAG_NAME(t)[0] == '[') {
    char *name = java_demangle_type_signature(TYPE_TAG_NAME(t));
    fputs_filtered(name, stream);
    xfree(name);
    return;
  }

  if (show >= 0)
    fprintf_filtered(stream, "class ");
  if (TYPE_TAG_NAME(t) != nullptr) {
    fputs_filtered(TYPE_TAG_NAME(t), stream);
    if (show > 0)
      fputs_filtered(" ", stream);
  }
  if (show < 0) {
    if (TYPE_TAG_NAME(t) == nullptr)
      fprintf_filtered(stream, "{...}");
    return;
  }
  if (show == 0 && TYPE_TAG_NAME(t) != nullptr)
    return;

  // The superclass and interfaces.
  const char *prev = nullptr;
  for (int i = 0; i < TYPE_N_BASECLASSES(t); i++) {
    const char *kind = BASETYPE_VIA_VIRTUAL(t, i) ? "implements" : "extends";
    if (prev == nullptr || strcmp(kind, prev) != 0)
      fprintf_filtered(stream, " %s ", kind);
    else
      fputs_filtered(", ", stream);
    const char *name = TYPE_BASECLASS(t, i) != nullptr ? type_name_no_tag(TYPE_BASECLASS(t, i)) : nullptr;
    fputs_filtered(name != nullptr ? name : "(null)", stream);
    prev = kind;
  }
  if (TYPE_N_BASECLASSES(t) > 0)
    fputs_filtered(" ", stream);
  fprintf_filtered(stream, "{\n");

  if (TYPE_NFIELDS(t) == 0 && TYPE_NFN_FIELDS(t) == 0) {
    print_spaces_filtered(level + 4, stream);
    if (TYPE_STUB(t))
      fprintf_filtered(stream, "<incomplete type>\n");
    else
      fprintf_filtered(stream, "<no data fields>\n");
  }

  // The first TYPE_N_BASECLASSES entries are the base classes, already printed above.
  for (int i = TYPE_N_BASECLASSES(t); i < TYPE_NFIELDS(t); i++) {
    const char *name = TYPE_FIELD_NAME(t, i);
    if (name == nullptr)
      name = "";
    // The dispatch pointer, the class object and every other "class..."
    // member are the run time's own.
    if (strncmp(name, "_vptr", 5) == 0 && is_cplus_marker(name[5]))
      continue;
    if (strncmp(name, "class", 5) == 0)
      continue;
    print_spaces_filtered(level + 4, stream);
    if (HAVE_CPLUS_STRUCT(t)) {
      if (TYPE_FIELD_PROTECTED(t, i))
        fprintf_filtered(stream, "protected ");
      else if (TYPE_FIELD_PRIVATE(t, i))
        fprintf_filtered(stream, "private ");
      else
        fprintf_filtered(stream, "public ");
    }
    // A static field is located by an address or a symbol name, not by a position inside the
    // object.
    if (TYPE_FIELD_LOC_KIND(t, i) == FIELD_LOC_KIND_PHYSADDR ||
        TYPE_FIELD_LOC_KIND(t, i) == FIELD_LOC_KIND_PHYSNAME)
      fprintf_filtered(stream, "static ");
    // Show drops by one for each level of nesting, so the bodies of field types unfold only as
    // deep as the caller asked.
    java_print_type(TYPE_FIELD_TYPE(t, i), name, stream, show - 1, level + 4);
    fprintf_filtered(stream, ";\n");
  }

  int len = TYPE_NFN_FIELDS(t);
  if (len > 0)
    fprintf_filtered(stream, "\n");
  for (int i = 0; i < len; i++) {
    fn_field *f = TYPE_FN_FIELDLIST1(t, i);
    int len2 = TYPE_FN_FIELDLIST_LENGTH(t, i);
    for (int j = 0; j < len2; j++) {
      type *mtype = TYPE_FN_FIELD_TYPE(f, j);
      if (mtype == nullptr || TYPE_TARGET_TYPE(mtype) == nullptr) {
        // A method without a return type ends its list.
        print_spaces_filtered(level + 4, stream);
        fprintf_filtered(stream, "<undefined type> %s;\n",
                         TYPE_FN_FIELD_PHYSNAME(f, j) ? TYPE_FN_FIELD_PHYSNAME(f, j) : "");
        break;
      }
      java_print_method(t, i, j, stream, level);
      fprintf_filtered(stream, ";\n");
    }
  }
  fprintfi_filtered(level, stream, "}");
}

void java_print_type(type *t, const char *varstring, ui_file *stream, int show, int level) {
  java_type_print_base(t, stream, show, level);
  if (varstring != nullptr && *varstring != '\0') {
    fputs_filtered(" ", stream);
    fputs_filtered(varstring, stream);
  }
  // For demangled function names, we have the arglist as part of the
  // name, so don't print an additional pair of ()'s.
  int demangled_args = varstring != nullptr && strchr(varstring, '(') != nullptr;
  c_type_print_varspec_suffix(t, stream, show, 0, demangled_args);
}
