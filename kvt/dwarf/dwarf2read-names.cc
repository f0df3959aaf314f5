// DWARF names: simple names with the compilers' oddities removed, the scope
// prefix of a DIE, qualified names with template arguments and parameter
// lists, and the using directives of import DIEs.
#include "kvt/dwarf/dwarf2read-semantic.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "kvt/complaints.h"
#include "kvt/cp/cp-namespace.h"
#include "kvt/cp/cp-support.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/jv-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

namespace {

// A memory stream freed on every path out.
struct mem_stream {
  // The stream is owned by this object. Copying is deleted because two owners would free it twice.
  ui_file *f = mem_fileopen();
  mem_stream() = default;
  mem_stream(const mem_stream &) = delete;
  mem_stream &operator=(const mem_stream &) = delete;
  ~mem_stream() { ui_file_delete(f); }
  // Returns the text written so far as a string of its own; the intermediate copy is freed here.
  std::string text() const {
    long len;
    char *s = ui_file_xstrdup(f, &len);
    std::string r(s, size_t(len));
    xfree(s);
    return r;
  }
};

// The DIE that a DIE's specification or abstract origin names, else null.
die_info *die_specification(die_info *die, dwarf2_cu **spec_cu) {
  // On entry *SPEC_CU is the unit of DIE. follow_die_ref can change it to the unit of the DIE it
  // finds, so callers pass a copy of their own unit pointer and then use the pair together.
  attribute *attr = dwarf2_attr_no_follow(die, DW_AT_specification, *spec_cu);
  if (attr == nullptr)
    attr = dwarf2_attr_no_follow(die, DW_AT_abstract_origin, *spec_cu);
  if (attr == nullptr)
    return nullptr;
  return follow_die_ref(die, attr, spec_cu);
}

// Joins a scope and a name: "A" and "b" give "A::b", or "A.b" in Java. A Fortran physical name for
// module m and routine s is "__m_MOD_s". If either part is null or empty, the other comes back
// alone with no separator.
std::string concat_names(const char *prefix, const char *suffix, int physname, dwarf2_cu *cu) {
  if (prefix == nullptr)
    prefix = "";
  if (suffix == nullptr)
    suffix = "";
  if (prefix[0] == '\0' || suffix[0] == '\0')
    return std::string(prefix) + suffix;
  enum language lang = dwarf2_cu_language(cu);
  if (lang == language_fortran && physname)
    return std::string("__") + prefix + "_MOD_" + suffix;
  return std::string(prefix) + (lang == language_java ? "." : "::") + suffix;
}

// The text of a string attribute; null for other forms (damaged DWARF).
const char *attr_string(const attribute *attr) {
  if (attr == nullptr || (attr->form != DW_FORM_string && attr->form != DW_FORM_strp))
    return nullptr;
  return attr->u.str;
}

// The name of the DIE for complaints.
const char *name_or_unknown(die_info *die, dwarf2_cu *cu) {
  const char *n = dwarf2_name(die, cu);
  return n != nullptr ? n : "<unknown>";
}

} // namespace

// Null names and names of languages other than C++ come back unchanged. The result can be NAME
// itself, so it lasts no longer than NAME does unless the canonical spelling differed and was
// copied for the objfile.
const char *dwarf2_canonicalize_name(const char *name, dwarf2_cu *cu, objfile *objfile) {
  if (name == nullptr || dwarf2_cu_language(cu) != language_cplus)
    return name;
  char *canon = cp_canonicalize_string(name);
  if (canon == nullptr)
    return name;
  const char *result = name;
  if (strcmp(canon, name) != 0)
    result = dwarf2_objfile_strdup(objfile, canon);
  xfree(canon);
  return result;
}

// Unqualified name of DIE, or null if it has none. Names of compile units, enumerations and
// enumerators are returned as they stand in the DWARF; other names are canonicalized on first
// request.
const char *dwarf2_name(die_info *die, dwarf2_cu *cu) {
  attribute *attr = dwarf2_attr(die, DW_AT_name, cu);
  if (attr_string(attr) == nullptr)
    return nullptr;
  switch (die->tag) {
  case DW_TAG_compile_unit:
  case DW_TAG_enumeration_type:
  case DW_TAG_enumerator:
    return attr->u.str;
  case DW_TAG_subprogram:
    // A Java constructor is recorded as "<init>" but is to carry its class's name. A declaration,
    // if there is one, is asked first; otherwise the nearest enclosing class gives the name. With
    // no class before the compile unit, "<init>" stays.
    if (dwarf2_cu_language(cu) == language_java && strcmp(attr->u.str, "<init>") == 0) {
      dwarf2_cu *spec_cu = cu;
      if (die_info *spec = die_specification(die, &spec_cu))
        return dwarf2_name(spec, spec_cu);
      for (die_info *parent = die->parent; parent != nullptr; parent = parent->parent) {
        if (parent->tag == DW_TAG_class_type)
          return dwarf2_name(parent, cu);
        if (parent->tag == DW_TAG_compile_unit)
          break;
      }
    }
    break;
  case DW_TAG_class_type:
  case DW_TAG_interface_type:
  case DW_TAG_structure_type:
  case DW_TAG_union_type:
    // Names some compilers give anonymous types.
    if (strncmp(attr->u.str, "._", 2) == 0 || strncmp(attr->u.str, "<anonymous", 10) == 0)
      return nullptr;
    break;
  default:
    break;
  }
  // The canonical form is stored back into the attribute and flagged, so later calls skip the
  // work.
  if (!attr->string_is_canonical) {
    attr->u.str = dwarf2_canonicalize_name(attr->u.str, cu, cu->objfile);
    attr->string_is_canonical = 1;
  }
  return attr->u.str;
}

// An extension DIE may lack a name of its own, so the chain is followed until a named DIE turns
// up. If none does, IS_ANONYMOUS is set and a fixed text returned; the result is not null either
// way.
const char *namespace_name(die_info *die, int *is_anonymous, dwarf2_cu *cu) {
  // The chain of extensions is walked once; a DIE seen again ends it.
  std::unordered_set<const die_info *> seen;
  dwarf2_cu *ext_cu = cu;
  for (die_info *current = die; current != nullptr && seen.insert(current).second;) {
    if (const char *name = dwarf2_name(current, ext_cu)) {
      *is_anonymous = 0;
      return name;
    }
    attribute *ext = dwarf2_attr_no_follow(current, DW_AT_extension, ext_cu);
    if (ext == nullptr)
      break;
    // ext_cu moves along with CURRENT, because the next attribute must be read in the unit that
    // holds that DIE.
    current = follow_die_ref(current, ext, &ext_cu);
  }
  *is_anonymous = 1;
  return "(anonymous namespace)";
}

// Whether the name of DIE takes a scope prefix. Types, functions, members and enumerators do;
// variables and constants depend on where they are declared.
static int die_needs_namespace(die_info *die, dwarf2_cu *cu) {
  switch (die->tag) {
  case DW_TAG_namespace: case DW_TAG_typedef: case DW_TAG_class_type: case DW_TAG_interface_type:
  case DW_TAG_structure_type: case DW_TAG_union_type: case DW_TAG_enumeration_type: case DW_TAG_enumerator:
  case DW_TAG_subprogram: case DW_TAG_member:
    return 1;
  case DW_TAG_variable:
  case DW_TAG_constant: {
    // An out-of-line definition is judged by its declaration: the definition of a static data
    // member sits outside the class, but its declaration is inside.
    attribute *spec = dwarf2_attr_no_follow(die, DW_AT_specification, cu);
    if (spec != nullptr) {
      dwarf2_cu *spec_cu = cu;
      die_info *spec_die = follow_die_ref(die, spec, &spec_cu);
      // A specification naming another specification is walked by the
      // recursion; a DIE naming itself is not qualified.
      if (spec_die == die)
        return 0;
      return die_needs_namespace(spec_die, spec_cu);
    }
    die_info *parent = die->parent;
    bool in_namespace = parent != nullptr && (parent->tag == DW_TAG_namespace || parent->tag == DW_TAG_module);
    // A variable without DW_AT_external keeps its bare name, unless it sits directly in a
    // namespace or module.
    if (dwarf2_attr(die, DW_AT_external, cu) == nullptr && !in_namespace)
      return 0;
    // An external variable declared within a function or block keeps its bare name too.
    if (parent != nullptr && (parent->tag == DW_TAG_lexical_block || parent->tag == DW_TAG_try_block ||
                              parent->tag == DW_TAG_catch_block || parent->tag == DW_TAG_subprogram))
      return 0;
    return 1;
  }
  default:
    return 0;
  }
}

// The scope of a class found through a member function's linkage name,
// for classes of type units placed at the unit's top level.
static const char *guess_structure_name(die_info *die, dwarf2_cu *cu) {
  // A class that is only a reference to its declaration is replaced by the declaration, whose
  // children hold the member functions.
  dwarf2_cu *spec_cu = cu;
  if (die_info *spec = die_specification(die, &spec_cu)) {
    die = spec;
    cu = spec_cu;
  }
  for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling) {
    if (child->tag != DW_TAG_subprogram)
      continue;
    attribute *attr = dwarf2_attr(child, DW_AT_linkage_name, cu);
    if (attr == nullptr)
      attr = dwarf2_attr(child, DW_AT_MIPS_linkage_name, cu);
    if (attr_string(attr) == nullptr)
      continue;
    // The first member function with a linkage name settles the answer, even if that answer is
    // null; later members are not tried.
    char *actual = language_class_name_from_physname(dwarf2_cu_language_defn(cu), attr->u.str);
    const char *name = dwarf2_name(die, cu);
    const char *result = nullptr;
    // Equal names mean that the class has no enclosing scope to report.
    if (actual != nullptr && name != nullptr && strcmp(actual, name) != 0) {
      size_t alen = strlen(actual), nlen = strlen(name);
      // With "N::Foo" and "Foo" the lengths are 6 and 3: index 2 is the second colon, and the
      // first 6 - 3 - 2 = 1 characters, "N", are the scope.
      if (alen > nlen + 2 && actual[alen - nlen - 1] == ':')
        result = dwarf2_objfile_strndup(cu->objfile, actual, alen - nlen - 2);
    }
    xfree(actual);
    return result;
  }
  return nullptr;
}

// Name of the scope around DIE, such as "N::C" for a member of that class. The result is "" and
// not null when there is no scope, so callers test its first character.
const char *determine_prefix(die_info *die, dwarf2_cu *cu) {
  enum language lang = dwarf2_cu_language(cu);
  if (lang != language_cplus && lang != language_java && lang != language_fortran)
    return "";
  // Reading an enclosing type names it, which asks for its own scope, and
  // other parents are climbed through their declarations: damaged DWARF
  // whose links lead back into a DIE being read would recurse without end,
  // so past this depth the scope is none.
  static int reading_depth;
  constexpr int max_reading_depth = 256;
  // The counter is static so that it also covers calls that come back here through read_type_die,
  // not just the direct recursion below.
  if (reading_depth >= max_reading_depth) {
    complaint(&symfile_complaints, _("enclosing scopes nest too deeply at DIE 0x%x [in module %s]"),
              die->offset, cu->objfile->name);
    return "";
  }
  struct depth_guard {
    // The counter must drop on every return path, or later unrelated lookups would reach the
    // limit.
    depth_guard() { reading_depth++; }
    ~depth_guard() { reading_depth--; }
  } guard;
  // The scope is that of the declaration: an out-of-line copy of an
  // inlined method names its abstract instance, whose specification is the
  // declaration in the class.
  die_info *decl = die;
  dwarf2_cu *decl_cu = cu;
  // Follows links from definition to declaration, with a bound on the hops and a stop at a DIE
  // that names itself.
  for (int hops = 0; hops < max_reference_chain; hops++) {
    dwarf2_cu *spec_cu = decl_cu;
    die_info *spec = die_specification(decl, &spec_cu);
    if (spec == nullptr || spec == decl)
      break;
    decl = spec;
    decl_cu = spec_cu;
  }
  die_info *parent = decl->parent;
  // The parent belongs to the declaration's unit, so from here on CU must be that unit.
  cu = decl_cu;
  if (parent == nullptr)
    return "";
  // dwarf2_compute_name sets this flag while it writes the parent's template arguments. Reading
  // the parent's type now would start building the same name again, so the scope is left empty.
  if (parent->building_fullname) {
    complaint(&symfile_complaints, _("template param type '%s' defined within parent '%s'"),
              name_or_unknown(die, cu), name_or_unknown(parent, cu));
    return "";
  }
  switch (parent->tag) {
  case DW_TAG_namespace: {
    type *parent_type = read_type_die(parent, cu);
    if (parent_type == nullptr || TYPE_TAG_NAME(parent_type) == nullptr)
      return "";
    // "::" stands for the global namespace. Used as a prefix it would turn f into "::::f".
    if (lang == language_cplus && strcmp(TYPE_TAG_NAME(parent_type), "::") == 0)
      return "";
    return TYPE_TAG_NAME(parent_type);
  }
  case DW_TAG_class_type: case DW_TAG_interface_type: case DW_TAG_structure_type: case DW_TAG_union_type:
  case DW_TAG_module: {
    type *parent_type = read_type_die(parent, cu);
    if (parent_type != nullptr && TYPE_TAG_NAME(parent_type) != nullptr)
      return TYPE_TAG_NAME(parent_type);
    // Members of an unnamed class get no prefix at all; the search does not go on to the scope
    // outside it.
    return "";
  }
  case DW_TAG_enumeration_type:
    // The enumerators of a scoped enumeration are named inside it; those
    // of a plain one in the scope around it.
    if (die->tag == DW_TAG_enumerator && dwarf2_flag_true_p(parent, DW_AT_enum_class, cu)) {
      type *parent_type = read_type_die(parent, cu);
      if (parent_type != nullptr && TYPE_TAG_NAME(parent_type) != nullptr)
        return TYPE_TAG_NAME(parent_type);
    }
    // For a plain enumeration E in namespace N this asks for the scope of E, so enumerator RED
    // becomes "N::RED".
    return determine_prefix(parent, cu);
  case DW_TAG_compile_unit:
    // The guess is tried only if the objfile has a type unit section, and DIE needs children
    // because the guess reads member functions.
    if (lang == language_cplus && dwarf2_per_objfile->types.asection != nullptr && die->child != nullptr &&
        (die->tag == DW_TAG_class_type || die->tag == DW_TAG_structure_type || die->tag == DW_TAG_union_type)) {
      if (const char *guessed = guess_structure_name(die, cu))
        return guessed;
    }
    return "";
  default:
    // Other parents, such as functions and blocks, add no name of their own, so the search climbs
    // past them.
    return determine_prefix(parent, cu);
  }
}

// Same joining rules as concat_names, with the result copied into the objfile's storage so that it
// outlives this call.
char *typename_concat(const char *prefix, const char *suffix, int physname, dwarf2_cu *cu) {
  std::string joined = concat_names(prefix, suffix, physname, cu);
  return dwarf2_objfile_strndup(cu->objfile, joined.data(), joined.size());
}

// Writes the value of a template value parameter.
static void print_template_value(die_info *param, attribute *value_attr, type *type, dwarf2_cu *cu,
                                 ui_file *buf) {
  long value = 0;
  const kvt_byte *bytes = nullptr;
  dwarf2_locexpr_baton *baton = nullptr;
  // The constant comes back in one of three forms, tested below in this order: a location
  // expression to evaluate, raw bytes, or a plain integer in VALUE.
  dwarf2_const_value_attr(value_attr, type, name_or_unknown(param, cu), cu->comp_unit_obstack, cu, &value,
                          &bytes, &baton);
  // Plain char types go to the language's character printer, so the argument reads as a character
  // and not as a number.
  if (TYPE_NOSIGN(type)) {
    dwarf2_cu_language_defn(cu)->la_printchar(int(value), type, buf);
    return;
  }
  struct value *v;
  if (baton != nullptr)
    v = dwarf2_evaluate_loc_desc(type, nullptr, baton->data, baton->size, baton->per_cu);
  else if (bytes != nullptr) {
    v = allocate_value(type);
    // The constant's bytes cover the type's whole length (padded if short).
    memcpy(value_contents_raw(v), bytes, TYPE_LENGTH(check_typedef(type)));
  } else
    v = value_from_longest(type, value);
  // After release_value this function owns V, and the guard frees it on return.
  release_value(v);
  struct value_guard {
    struct value *v;
    ~value_guard() { value_free(v); }
  } guard{v};
  value_print_options opts;
  get_raw_print_options(&opts);
  opts.format = 'd';
  value_print(v, buf, &opts);
}

// Shared worker for the full and the physical name. It puts together the scope prefix, the name,
// any template arguments and, for a C++ or Java function when PHYSNAME is set, the parameter list.
// A null NAME means the DIE's own name.
static const char *dwarf2_compute_name(const char *name, die_info *die, dwarf2_cu *cu, int physname) {
  objfile *objfile = cu->objfile;
  enum language lang = dwarf2_cu_language(cu);
  if (name == nullptr)
    name = dwarf2_name(die, cu);

  // Here a linkage name in the DWARF is taken as it stands, with no prefix or canonicalizing.
  if (lang == language_ada || (lang == language_fortran && physname)) {
    attribute *attr = dwarf2_attr(die, DW_AT_linkage_name, cu);
    if (attr == nullptr)
      attr = dwarf2_attr(die, DW_AT_MIPS_linkage_name, cu);
    if (attr_string(attr) != nullptr)
      return attr->u.str;
  }

  // Other languages, nameless DIEs and local names leave here without a prefix.
  if (name == nullptr || (lang != language_cplus && lang != language_java && lang != language_fortran) ||
      !die_needs_namespace(die, cu))
    return name;

  const char *prefix = determine_prefix(die, cu);
  std::string text = prefix[0] != '\0' ? concat_names(prefix, name, physname, cu) : std::string(name);

  // A name that already holds '<' has its template arguments spelled out; adding them again would
  // double them.
  if (lang == language_cplus && strchr(name, '<') == nullptr) {
    // A cleanup rather than a destructor: an error's cleanups may free the
    // DIE's unit before the stack unwinds.
    cleanup *back_to =
        make_cleanup([](void *p) { static_cast<die_info *>(p)->building_fullname = 0; }, die);
    // While this is set, determine_prefix refuses to name a scope through this DIE, which stops a
    // template argument defined inside it from recursing.
    die->building_fullname = 1;
    mem_stream stream;
    ui_file *buf = stream.f;
    bool first = true;
    for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling) {
      if (child->tag != DW_TAG_template_type_param && child->tag != DW_TAG_template_value_param)
        continue;
      // The opening '<' is written with the first parameter found, so a DIE without template
      // parameters leaves the stream empty and gets no brackets.
      fputs_unfiltered(first ? "<" : ", ", buf);
      first = false;
      attribute *type_attr = dwarf2_attr(child, DW_AT_type, cu);
      if (type_attr == nullptr) {
        complaint(&symfile_complaints, _("template parameter missing DW_AT_type"));
        fputs_unfiltered("UNKNOWN_TYPE", buf);
        continue;
      }
      type *t = die_type(child, cu);
      if (child->tag == DW_TAG_template_type_param) {
        c_print_type(t, "", buf, -1, 0);
        continue;
      }
      attribute *value_attr = dwarf2_attr(child, DW_AT_const_value, cu);
      if (value_attr == nullptr) {
        complaint(&symfile_complaints, _("template parameter missing DW_AT_const_value"));
        fputs_unfiltered("UNKNOWN_VALUE", buf);
        continue;
      }
      print_template_value(child, value_attr, t, cu, buf);
    }
    do_cleanups(back_to);
    std::string args = stream.text();
    if (!args.empty()) {
      // The space keeps two closing brackets apart: A with argument B<int> becomes "A<B<int> >".
      args += args.back() == '>' ? " >" : ">";
      text += args;
    }
  }

  // The parameter list tells overloads apart: f(int) and f(char) share a full name but not a
  // physical one.
  if (physname && die->tag == DW_TAG_subprogram && (lang == language_cplus || lang == language_java)) {
    type *ftype = read_type_die(die, cu);
    if (ftype != nullptr && (TYPE_CODE(ftype) == TYPE_CODE_FUNC || TYPE_CODE(ftype) == TYPE_CODE_METHOD)) {
      mem_stream stream;
      ui_file *buf = stream.f;
      c_type_print_args(ftype, buf, 1, lang);
      if (lang == language_java) {
        // The Java printer writes the return type after the parameters.
        fputs_unfiltered(" ", buf);
        java_print_type(TYPE_TARGET_TYPE(ftype), "", buf, 0, 0);
      } else if (TYPE_NFIELDS(ftype) > 0 && TYPE_FIELD_ARTIFICIAL(ftype, 0)) {
        // An artificial first parameter is taken as the object pointer. If it points to a const
        // type, the method is const and its name ends that way, as in "C::get(int) const".
        type *this_type = TYPE_FIELD_TYPE(ftype, 0);
        if (TYPE_CODE(this_type) == TYPE_CODE_PTR && TYPE_CONST(TYPE_TARGET_TYPE(this_type)))
          fputs_unfiltered(" const", buf);
      }
      text += stream.text();
    }
  }

  // TEXT is local, so the name is copied into the objfile's storage before it is returned. For C++
  // it is then canonicalized as a whole, since prefix, arguments and parameters were joined from
  // separate pieces.
  const char *result = dwarf2_objfile_strndup(objfile, text.data(), text.size());
  if (lang == language_cplus)
    result = dwarf2_canonicalize_name(result, cu, objfile);
  return result;
}

// Qualified name without parameters: "N::C::f" for a method f(int) of N::C.
const char *dwarf2_full_name(const char *name, die_info *die, dwarf2_cu *cu) {
  return dwarf2_compute_name(name, die, cu, 0);
}

// The same with the parameter list in C++ and Java: "N::C::f(int)".
const char *dwarf2_physname(const char *name, die_info *die, dwarf2_cu *cu) {
  return dwarf2_compute_name(name, die, cu, 1);
}

// Turns an import DIE into a using directive. The scope holding the import is where it applies,
// and a name on the import DIE itself is the alias, such as Q in "namespace Q = A::B".
void read_import_statement(die_info *die, dwarf2_cu *cu) {
  attribute *import_attr = dwarf2_attr(die, DW_AT_import, cu);
  if (import_attr == nullptr) {
    complaint(&symfile_complaints, _("Tag '%s' has no DW_AT_import"), dwarf_tag_name(die->tag));
    return;
  }
  dwarf2_cu *imported_cu = cu;
  die_info *imported_die = follow_die_ref_or_sig(die, import_attr, &imported_cu);
  const char *imported_name = dwarf2_name(imported_die, imported_cu);
  // A target without a name gives nothing to refer to, so no directive is added.
  if (imported_name == nullptr)
    return;
  const char *import_alias = dwarf2_name(die, cu);
  const char *import_prefix = determine_prefix(die, cu);
  const char *imported_scope = determine_prefix(imported_die, imported_cu);
  const char *canonical_name;
  const char *imported_declaration = nullptr;
  // For a single declaration, as in "using A::x", the scope "A" and the name "x" are passed
  // separately. For a namespace or module the joined name, such as "A::B", is passed and the
  // declaration stays null.
  if (imported_die->tag != DW_TAG_namespace && imported_die->tag != DW_TAG_module) {
    imported_declaration = imported_name;
    canonical_name = imported_scope;
  } else if (imported_scope[0] != '\0') {
    std::string joined = std::string(imported_scope) + "::" + imported_name;
    canonical_name = dwarf2_objfile_strndup(cu->objfile, joined.data(), joined.size());
  } else {
    canonical_name = imported_name;
  }
  cp_add_using_directive(import_prefix, canonical_name, import_alias, imported_declaration,
                         cu->objfile->objfile_obstack);
}

void read_namespace(die_info *die, dwarf2_cu *cu) {
  // A DIE with DW_AT_extension continues a namespace begun elsewhere, so it gets no symbol or
  // directive of its own. Its children are processed below in both cases.
  if (dwarf2_attr_no_follow(die, DW_AT_extension, cu) == nullptr) {
    type *type = read_type_die(die, cu);
    new_symbol(die, type, cu);
    int is_anonymous;
    namespace_name(die, &is_anonymous, cu);
    // Members of an anonymous namespace are visible in the scope around it without qualification;
    // a directive from that scope to the namespace lets lookup find them.
    if (is_anonymous) {
      const char *previous_prefix = determine_prefix(die, cu);
      cp_add_using_directive(previous_prefix, TYPE_NAME(type), nullptr, nullptr, cu->objfile->objfile_obstack);
    }
  }
  // A child with tag 0 ends the sibling list, as a null pointer does.
  for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling)
    process_die(child, cu);
}
