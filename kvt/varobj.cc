// Variable objects: the registry of names and the list of roots, creation
// and deletion, children for C, C++ and Java, value texts, change
// detection after a stop, assignment and invalidation, and the objects
// shown through Python pretty-printers.
//
// The interpreter's header must come before the standard headers.  Python
// is entered only where Python code runs (a printer, a visualizer, the
// lookup once pretty-printing is on): objects without printers never take
// the interpreter lock.
#include "kvt/python/python-internal.h"

#include "kvt/varobj.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/stack.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/lang/typeprint.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "kvt/value/charset.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "kvt/wrapper.h"

int varobjdebug;

const char *const varobj_format_string[] = {"natural", "binary", "decimal", "hexadecimal", "octal"};
const char *const varobj_language_string[] = {"unknown", "C", "C++", "Java"};

namespace {

// The letter each display format gives value printing.
const char format_code[] = {0, 't', 'd', 'x', 'o'};

struct language_specific;

struct varobj_root {
  expression *exp = nullptr;
  const block *valid_block = nullptr;
  frame_id frame = null_frame_id;
  int thread_id = 0;
  int floating = 0;
  int is_valid = 1;
  const language_specific *lang = nullptr;
  varobj *rootvar = nullptr;
};

} // namespace

struct varobj {
  std::string name;
  // The full expression; HAS_PATH_EXPR tells whether it was made.
  std::string path_expr;
  bool has_path_expr = false;
  // Empty for a temporary object.
  std::string obj_name;
  int index = -1;
  type *vtype = nullptr;
  value *val = nullptr;
  int num_children = -1;
  varobj *parent = nullptr;
  std::vector<varobj *> children;
  bool children_requested = false;
  varobj_root *root = nullptr;
  enum varobj_display_format format = FORMAT_NATURAL;
  bool updated = false;
  std::string print_value;
  bool has_print_value = false;
  // Set while PRINT_VALUE is the text of a scalar made from its bytes
  // alone, with these settings: a later value of the same type and bytes
  // has the same text, and is not printed again.
  bool text_from_bytes = false;
  enum varobj_display_format text_format = FORMAT_NATURAL;
  const language_defn *text_language = nullptr;
  value_print_options text_options{};
  // For a character, the character sets it was shown in (host, target,
  // wide).
  bool text_is_character = false;
  std::string text_charsets[3];
  bool frozen = false;
  bool not_fetched = false;
  // Set when the object took another type outside an update of its root
  // and lost children the front end had (take_type_of): the next update
  // reports the change of type.
  bool retyped = false;
  // Set while the last update of the object failed (a printer that
  // raised): the update after that reports it again, in scope.
  bool update_failed = false;
  int from = -1;
  int to = -1;
  // Python objects, null when unused: the visualizer the front end chose
  // (None: the raw value, no lookup), the printer in use, the iterator over
  // its children and one item read beyond the last walk.
  PyObject *constructor = nullptr;
  PyObject *pretty_printer = nullptr;
  PyObject *child_iter = nullptr;
  PyObject *saved_item = nullptr;
};

namespace {

// An access group of a C++ class: neither type nor value.
bool cplus_fake_child(const varobj *v) { return v->vtype == nullptr && v->val == nullptr; }

bool is_root_p(const varobj *v) { return v->root->rootvar == v; }

struct language_specific {
  enum varobj_languages language;
  int (*number_of_children)(varobj *parent);
  char *(*name_of_variable)(varobj *parent);
  char *(*name_of_child)(varobj *parent, int index);
  char *(*path_expr_of_child)(varobj *child);
  value *(*value_of_root)(varobj **root_handle);
  value *(*value_of_child)(varobj *parent, int index);
  type *(*type_of_child)(varobj *parent, int index);
  char *(*value_of_variable)(varobj *var, enum varobj_display_format format);
};

// ---- Registry and root list ----

// Lookups stay cheap at tens of thousands of objects: the table grows.
std::unordered_map<std::string, varobj *> &varobj_table() {
  static auto *table = new std::unordered_map<std::string, varobj *>;
  return *table;
}

// Newest last; walks go from the back.
std::vector<varobj_root *> &rootlist() {
  static auto *roots = new std::vector<varobj_root *>;
  return *roots;
}

int varobj_counter;
int pretty_printing;
// How many roots have left the list: a walk over a copy of the list only
// searches for a root when one left meanwhile.
unsigned long root_removals;

void install_variable(varobj *var) {
  auto &table = varobj_table();
  if (table.count(var->obj_name) != 0)
    error(_("Duplicate variable object name"));
  table.emplace(var->obj_name, var);
  if (is_root_p(var))
    rootlist().push_back(var->root);
}

void uninstall_variable(varobj *var) {
  auto &table = varobj_table();
  if (varobjdebug)
    fprintf_unfiltered(kvt_stdlog, "Deleting %s\n", var->obj_name.c_str());
  auto it = table.find(var->obj_name);
  if (it == table.end() || it->second != var) {
    warning("Assertion failed: Could not find variable object \"%s\" to delete",
            var->obj_name.c_str());
    return;
  }
  table.erase(it);
  if (is_root_p(var)) {
    auto &roots = rootlist();
    auto r = std::find(roots.begin(), roots.end(), var->root);
    if (r == roots.end()) {
      warning("Assertion failed: Could not find varobj \"%s\" in root list", var->obj_name.c_str());
      return;
    }
    roots.erase(r);
    root_removals++;
  }
}

// ---- Records ----

varobj *new_variable(void) { return new varobj; }

varobj *new_root_variable(void) {
  varobj *var = new_variable();
  var->root = new varobj_root;
  return var;
}

// ---- Python ----

kvtarch *varobj_arch(const varobj *var) {
  expression *exp = var->root->exp;
  return exp != nullptr ? exp->kvtarch : get_current_arch();
}

// Python entered with the architecture and language of VAR's root.
cleanup *varobj_ensure_python_env(varobj *var) {
  expression *exp = var->root->exp;
  return ensure_python_env(varobj_arch(var), exp != nullptr ? exp->language_defn : current_language);
}

// Runs BODY inside VAR's Python environment.  A debugger error thrown by
// BODY is caught while the interpreter lock is still held, so that the
// references BODY's locals own are dropped under it, and thrown on once
// Python is left.
template <typename F> void with_python(varobj *var, F &&body) {
  printer_running running;
  cleanup *env = varobj_ensure_python_env(var);
  kvt_exception e = kvt_catch(uiout, mask_all, body);
  if (e.reason < 0 && PyErr_Occurred())
    kvtpy_print_stack();
  do_cleanups(env);
  if (e.reason < 0)
    throw_exception(e);
}

bool holds_python(const varobj *var) {
  return var->constructor != nullptr || var->pretty_printer != nullptr ||
         var->child_iter != nullptr || var->saved_item != nullptr;
}

void free_variable(varobj *var) {
  if (holds_python(var)) {
    cleanup *env = varobj_ensure_python_env(var);
    Py_CLEAR(var->constructor);
    Py_CLEAR(var->pretty_printer);
    Py_CLEAR(var->child_iter);
    Py_CLEAR(var->saved_item);
    do_cleanups(env);
  }
  if (var->val != nullptr)
    value_free(var->val);
  if (is_root_p(var)) {
    xfree(var->root->exp);
    delete var->root;
  }
  delete var;
}

void free_variable_cleanup(void *var) { free_variable(static_cast<varobj *>(var)); }

void delete_variable_1(int *delcountp, std::vector<std::string> *names, varobj *var,
                       int only_children_p, int remove_from_parent_p) {
  for (varobj *child : var->children) {
    if (child == nullptr)
      continue;
    if (!remove_from_parent_p)
      child->parent = nullptr;
    delete_variable_1(delcountp, names, child, 0, only_children_p);
  }
  var->children.clear();
  if (only_children_p)
    return;
  if (!var->obj_name.empty()) {
    if (names != nullptr)
      names->push_back(var->obj_name);
    *delcountp += 1;
  }
  // A later listing makes this child again.
  if (remove_from_parent_p && var->parent != nullptr &&
      var->index >= 0 && static_cast<size_t>(var->index) < var->parent->children.size())
    var->parent->children[var->index] = nullptr;
  if (!var->obj_name.empty())
    uninstall_variable(var);
  free_variable(var);
}

// ---- Types ----

type *get_type(varobj *var) {
  type *t = var->vtype;
  if (t != nullptr)
    t = check_typedef(t);
  return t;
}

type *get_value_type(varobj *var) {
  type *t = var->val != nullptr ? value_type(var->val) : var->vtype;
  // A member whose type is not known (a field of a class read from the
  // running program that names no class) has neither value nor children.
  if (t == nullptr)
    return builtin_type(get_current_arch())->builtin_void;
  t = check_typedef(t);
  if (TYPE_CODE(t) == TYPE_CODE_REF)
    t = check_typedef(TYPE_TARGET_TYPE(t));
  return t;
}

type *get_target_type(type *t) {
  if (t != nullptr) {
    t = TYPE_TARGET_TYPE(t);
    if (t != nullptr)
      t = check_typedef(t);
  }
  return t;
}

void adjust_value_for_child_access(value **v, type **t, int *was_ptr) {
  kvt_assert(t && *t);
  if (was_ptr != nullptr)
    *was_ptr = 0;
  *t = check_typedef(*t);
  kvt_assert(TYPE_CODE(*t) != TYPE_CODE_REF);
  if (TYPE_CODE(*t) == TYPE_CODE_PTR) {
    type *target = get_target_type(*t);
    if (TYPE_CODE(target) == TYPE_CODE_STRUCT || TYPE_CODE(target) == TYPE_CODE_UNION) {
      if (v != nullptr && *v != nullptr) {
        value *pointee = nullptr;
        if (kvt_value_ind(*v, &pointee))
          *v = pointee;
        else
          *v = nullptr;
      }
      *t = target;
      if (was_ptr != nullptr)
        *was_ptr = 1;
    }
  }
}

value *value_struct_element_index(value *v, int type_index) {
  type *t = check_typedef(value_type(v));
  kvt_assert(TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION);
  value *result = nullptr;
  kvt_catch(uiout, mask_error, [&] {
    if (field_is_static(&TYPE_FIELD(t, type_index)))
      result = value_static_field(t, type_index);
    else
      result = value_primitive_field(v, 0, type_index, t);
  });
  return result;
}

// A structure or union member without a name (C11 and C++ anonymous
// unions and structures): no expression denotes it, its members are
// reached as members of the object that holds it.
bool anonymous_member_p(const varobj *v) {
  if (is_root_p(v) || !v->name.empty() || cplus_fake_child(v) || v->vtype == nullptr)
    return false;
  type *t = check_typedef(v->vtype);
  return TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION;
}

// The expression and the operator through which the members of VAR are
// reached; WAS_PTR tells whether VAR's own value is a pointer to them.
void member_access(varobj *var, int was_ptr, std::string *base, const char **join) {
  while (anonymous_member_p(var)) {
    var = var->parent;
    if (cplus_fake_child(var))
      var = var->parent;
    type *t = get_value_type(var);
    was_ptr = 0;
    if (t != nullptr)
      adjust_value_for_child_access(nullptr, &t, &was_ptr);
  }
  *base = varobj_get_path_expr(var);
  *join = was_ptr ? "->" : ".";
}

// The full expression of member FIELD_NAME of PARENT in FORMAT (the
// parent's expression, the operator, the name); null for a member without
// a name, which no expression denotes.
char *member_expression(varobj *parent, int was_ptr, const char *format, const char *field_name) {
  if (*field_name == '\0')
    return nullptr;
  std::string base;
  const char *join;
  member_access(parent, was_ptr, &base, &join);
  return xstrprintf(format, base.c_str(), join, field_name);
}

// ---- The C row ----

// Member FIELDNO of struct T as a child: its name (returned too), value and
// type.  The path expression is the caller's: C and C++ spell it apart.
const char *describe_field_child(type *t, int fieldno, value *v, char **cname, value **cvalue,
                                 type **ctype) {
  const char *field_name = TYPE_FIELD_NAME(t, fieldno);
  if (field_name == nullptr)
    field_name = "";
  if (cname)
    *cname = xstrdup(field_name);
  if (cvalue && v != nullptr)
    *cvalue = value_struct_element_index(v, fieldno);
  if (ctype)
    *ctype = TYPE_FIELD_TYPE(t, fieldno);
  return field_name;
}

int c_number_of_children(varobj *var) {
  type *t = get_value_type(var);
  adjust_value_for_child_access(nullptr, &t, nullptr);
  type *target = get_target_type(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY:
    if (TYPE_LENGTH(t) > 0 && TYPE_LENGTH(target) > 0 &&
        !TYPE_HIGH_BOUND_UNDEFINED(TYPE_INDEX_TYPE(t)))
      return static_cast<int>(TYPE_LENGTH(t) / TYPE_LENGTH(target));
    return 0;
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
    return TYPE_NFIELDS(t);
  case TYPE_CODE_PTR:
    if (target == nullptr || TYPE_CODE(target) == TYPE_CODE_FUNC || TYPE_CODE(target) == TYPE_CODE_VOID)
      return 0;
    return 1;
  default:
    return 0;
  }
}

char *c_name_of_variable(varobj *parent) { return xstrdup(parent->name.c_str()); }

// A printer may give an object more children than its type has: those
// name nothing in the program, so they get no path expression, no value
// and no type from the type's description.
bool beyond_own_children(varobj *parent, int index) {
  return index < 0 || index >= parent->root->lang->number_of_children(parent);
}

void describe_beyond(char **cname, char **cfull_expression) {
  if (cname)
    *cname = xstrdup("");
  if (cfull_expression)
    *cfull_expression = xstrdup("");
}

void c_describe_child(varobj *parent, int index, char **cname, value **cvalue, type **ctype,
                      char **cfull_expression) {
  value *v = parent->val;
  type *t = get_value_type(parent);
  const char *parent_expression = nullptr;
  int was_ptr;
  if (cname)
    *cname = nullptr;
  if (cvalue)
    *cvalue = nullptr;
  if (ctype)
    *ctype = nullptr;
  if (cfull_expression) {
    *cfull_expression = nullptr;
    parent_expression = varobj_get_path_expr(parent);
  }
  if (beyond_own_children(parent, index)) {
    describe_beyond(cname, cfull_expression);
    return;
  }
  adjust_value_for_child_access(&v, &t, &was_ptr);

  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY: {
    LONGEST low = 0, high = 0;
    get_discrete_bounds(TYPE_INDEX_TYPE(t), &low, &high);
    LONGEST real_index = index + low;
    if (cname)
      *cname = xstrprintf("%lld", static_cast<long long>(real_index));
    if (cvalue && v != nullptr) {
      value *indval = nullptr;
      if (kvt_value_subscript(v, real_index, &indval))
        *cvalue = indval;
    }
    if (ctype)
      *ctype = get_target_type(t);
    if (cfull_expression)
      *cfull_expression = xstrprintf("(%s)[%lld]", parent_expression, static_cast<long long>(real_index));
    break;
  }
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: {
    const char *field_name = describe_field_child(t, index, v, cname, cvalue, ctype);
    if (cfull_expression)
      *cfull_expression = member_expression(parent, was_ptr, "(%s)%s%s", field_name);
    break;
  }
  case TYPE_CODE_PTR:
    if (cname)
      *cname = xstrprintf("*%s", parent->name.c_str());
    if (cvalue && v != nullptr) {
      value *pointee = nullptr;
      if (kvt_value_ind(v, &pointee))
        *cvalue = pointee;
    }
    if (ctype)
      *ctype = TYPE_TARGET_TYPE(t);
    if (cfull_expression)
      *cfull_expression = xstrprintf("*(%s)", parent_expression);
    break;
  default:
    if (cname)
      *cname = xstrdup("???");
    if (cfull_expression)
      *cfull_expression = xstrdup("???");
    break;
  }
}

char *c_name_of_child(varobj *parent, int index) {
  char *name;
  c_describe_child(parent, index, &name, nullptr, nullptr, nullptr);
  return name;
}

char *c_path_expr_of_child(varobj *child) {
  char *path;
  c_describe_child(child->parent, child->index, nullptr, nullptr, nullptr, &path);
  child->path_expr = path != nullptr ? path : "";
  child->has_path_expr = true;
  return path;
}

value *c_value_of_root(varobj **var_handle) {
  varobj *var = *var_handle;
  if (!is_root_p(var))
    return nullptr;
  int within_scope = 0;
  if (var->root->valid_block == nullptr || var->root->floating)
    within_scope = 1;
  else {
    // Only a root of local symbols switches thread and frame.  Left
    // pending: the command's cleanups put the thread and frame back.
    make_cleanup_restore_current_thread();
    ptid_t ptid = inferior_ptid;
    bool thread_ok = true;
    if (var->root->thread_id != 0) {
      ptid = thread_id_to_pid(var->root->thread_id);
      if (in_thread_list(ptid))
        switch_to_thread(ptid);
      else
        thread_ok = false;
    }
    if (thread_ok && target_has_stack) {
      frame_record *fi = frame_find_by_id(var->root->frame);
      if (fi != nullptr) {
        CORE_ADDR pc = get_frame_pc(fi);
        if (pc >= BLOCK_START(var->root->valid_block) && pc < BLOCK_END(var->root->valid_block)) {
          within_scope = 1;
          select_frame(fi);
        }
      }
    }
  }
  if (!within_scope)
    return nullptr;
  value *new_val = nullptr;
  if (!kvt_evaluate_expression(var->root->exp, &new_val))
    return nullptr;
  return new_val;
}

value *c_value_of_child(varobj *parent, int index) {
  value *v;
  c_describe_child(parent, index, nullptr, &v, nullptr, nullptr);
  return v;
}

type *c_type_of_child(varobj *parent, int index) {
  type *t;
  c_describe_child(parent, index, nullptr, nullptr, &t, nullptr);
  return t;
}

char *value_get_print_value(value *v, enum varobj_display_format format, varobj *var);

char *c_value_of_variable(varobj *var, enum varobj_display_format format) {
  type *t = get_type(var);
  if (var->pretty_printer != nullptr && var->has_print_value)
    return xstrdup(var->print_value.c_str());
  while (TYPE_CODE(t) == TYPE_CODE_REF)
    t = check_typedef(TYPE_TARGET_TYPE(t));
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
    return xstrdup("{...}");
  case TYPE_CODE_ARRAY:
    // Counted again when the object took another type.
    return xstrprintf("[%d]", varobj_get_num_children(var));
  default:
    if (var->val == nullptr)
      return nullptr;
    if (var->not_fetched && value_lazy(var->val))
      return nullptr;
    kvt_assert(varobj_value_is_changeable_p(var));
    kvt_assert(!value_lazy(var->val));
    if (format == var->format)
      return var->has_print_value ? xstrdup(var->print_value.c_str()) : nullptr;
    return value_get_print_value(var->val, format, var);
  }
}

// ---- The C++ row ----

enum accessibility { public_field, private_field, protected_field };

bool skipped_field(type *t, int i) {
  if (TYPE_VPTR_BASETYPE(t) == t && TYPE_VPTR_FIELDNO(t) == i)
    return true;
  return TYPE_FIELD_ARTIFICIAL(t, i);
}

void cplus_class_num_children(type *t, int children[3]) {
  children[public_field] = children[private_field] = children[protected_field] = 0;
  for (int i = TYPE_N_BASECLASSES(t); i < TYPE_NFIELDS(t); i++) {
    if (skipped_field(t, i))
      continue;
    if (TYPE_FIELD_PROTECTED(t, i))
      children[protected_field]++;
    else if (TYPE_FIELD_PRIVATE(t, i))
      children[private_field]++;
    else
      children[public_field]++;
  }
}

int cplus_number_of_children(varobj *var) {
  int children = 0;
  int kids[3];
  if (!cplus_fake_child(var)) {
    type *t = get_value_type(var);
    adjust_value_for_child_access(nullptr, &t, nullptr);
    if (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION) {
      cplus_class_num_children(t, kids);
      children += kids[public_field] > 0;
      children += kids[private_field] > 0;
      children += kids[protected_field] > 0;
      children += TYPE_N_BASECLASSES(t);
    } else
      children = c_number_of_children(var);
  } else {
    type *t = get_value_type(var->parent);
    adjust_value_for_child_access(nullptr, &t, nullptr);
    cplus_class_num_children(t, kids);
    if (var->name == "public")
      children = kids[public_field];
    else if (var->name == "private")
      children = kids[private_field];
    else
      children = kids[protected_field];
  }
  return children;
}

char *cplus_name_of_variable(varobj *parent) { return c_name_of_variable(parent); }

void cplus_describe_child(varobj *parent, int index, char **cname, value **cvalue, type **ctype,
                          char **cfull_expression) {
  if (cname)
    *cname = nullptr;
  if (cvalue)
    *cvalue = nullptr;
  if (ctype)
    *ctype = nullptr;
  if (cfull_expression)
    *cfull_expression = nullptr;

  if (!cplus_fake_child(parent) && beyond_own_children(parent, index)) {
    describe_beyond(cname, cfull_expression);
    return;
  }
  varobj *var = cplus_fake_child(parent) ? parent->parent : parent;
  value *v = var->val;
  type *t = get_value_type(var);
  const char *parent_expression = cfull_expression ? varobj_get_path_expr(var) : nullptr;
  int was_ptr;
  adjust_value_for_child_access(&v, &t, &was_ptr);

  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION) {
    c_describe_child(parent, index, cname, cvalue, ctype, cfull_expression);
    return;
  }
  if (cplus_fake_child(parent)) {
    enum accessibility acc = parent->name == "private"     ? private_field
                             : parent->name == "protected" ? protected_field
                                                           : public_field;
    int type_index = TYPE_N_BASECLASSES(t);
    for (; type_index < TYPE_NFIELDS(t); ++type_index) {
      if (skipped_field(t, type_index))
        continue;
      bool matches = acc == protected_field ? TYPE_FIELD_PROTECTED(t, type_index)
                     : acc == private_field ? TYPE_FIELD_PRIVATE(t, type_index)
                                            : !TYPE_FIELD_PROTECTED(t, type_index) &&
                                                  !TYPE_FIELD_PRIVATE(t, type_index);
      if (matches && --index < 0)
        break;
    }
    // An index past the group's fields names nothing.
    if (type_index >= TYPE_NFIELDS(t)) {
      if (cname)
        *cname = xstrdup("???");
      if (cfull_expression)
        *cfull_expression = xstrdup("???");
      return;
    }
    const char *field_name = describe_field_child(t, type_index, v, cname, cvalue, ctype);
    if (cfull_expression)
      *cfull_expression = member_expression(var, was_ptr, "((%s)%s%s)", field_name);
  } else if (index < TYPE_N_BASECLASSES(t)) {
    const char *base_name = TYPE_FIELD_NAME(t, index);
    if (base_name == nullptr)
      base_name = "";
    if (cname)
      *cname = xstrdup(base_name);
    // A base the object cannot reach (a virtual one of an object not yet
    // built) is a child without a value; the other children still list.
    if (cvalue && v != nullptr)
      kvt_catch(uiout, mask_error, [&] { *cvalue = value_cast(TYPE_FIELD_TYPE(t, index), v); });
    if (ctype)
      *ctype = TYPE_FIELD_TYPE(t, index);
    if (cfull_expression) {
      const char *ptr = was_ptr ? "*" : "";
      *cfull_expression = xstrprintf("(%s(%s%s) %s)", ptr, base_name, ptr, parent_expression);
    }
  } else {
    int kids[3];
    cplus_class_num_children(t, kids);
    const char *access = nullptr;
    switch (index - TYPE_N_BASECLASSES(t)) {
    case 0:
      access = kids[public_field]    ? "public"
               : kids[private_field] ? "private"
                                     : "protected";
      break;
    case 1:
      if (kids[public_field])
        access = kids[private_field] ? "private" : "protected";
      else if (kids[private_field])
        access = "protected";
      break;
    case 2:
      access = "protected";
      break;
    default:
      break;
    }
    if (access == nullptr)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__, "access");
    if (cname)
      *cname = xstrdup(access);
  }
}

char *cplus_name_of_child(varobj *parent, int index) {
  char *name = nullptr;
  cplus_describe_child(parent, index, &name, nullptr, nullptr, nullptr);
  return name;
}

char *cplus_path_expr_of_child(varobj *child) {
  char *path = nullptr;
  cplus_describe_child(child->parent, child->index, nullptr, nullptr, nullptr, &path);
  child->path_expr = path != nullptr ? path : "";
  child->has_path_expr = path != nullptr;
  return path;
}

value *cplus_value_of_root(varobj **var_handle) { return c_value_of_root(var_handle); }

value *cplus_value_of_child(varobj *parent, int index) {
  value *v = nullptr;
  cplus_describe_child(parent, index, nullptr, &v, nullptr, nullptr);
  return v;
}

type *cplus_type_of_child(varobj *parent, int index) {
  type *t = nullptr;
  cplus_describe_child(parent, index, nullptr, nullptr, &t, nullptr);
  return t;
}

char *cplus_value_of_variable(varobj *var, enum varobj_display_format format) {
  if (cplus_fake_child(var))
    return xstrdup("");
  return c_value_of_variable(var, format);
}

// ---- The Java row ----

int java_number_of_children(varobj *var) { return cplus_number_of_children(var); }

char *java_name_of_variable(varobj *parent) {
  char *name = cplus_name_of_variable(parent);
  for (char *p = name; *p != '\0'; p++)
    if (*p == '-')
      *p = '.';
  return name;
}

char *java_name_of_child(varobj *parent, int index) {
  char *name = cplus_name_of_child(parent, index);
  for (char *p = name; p != nullptr && *p != '\0'; p++)
    if (*p == '.')
      *p = '-';
  return name;
}

char *java_path_expr_of_child(varobj *) { return nullptr; }
value *java_value_of_root(varobj **var_handle) { return cplus_value_of_root(var_handle); }
value *java_value_of_child(varobj *parent, int index) { return cplus_value_of_child(parent, index); }
type *java_type_of_child(varobj *parent, int index) { return cplus_type_of_child(parent, index); }
char *java_value_of_variable(varobj *var, enum varobj_display_format format) {
  return cplus_value_of_variable(var, format);
}

const language_specific languages[] = {
    {vlang_unknown, c_number_of_children, c_name_of_variable, c_name_of_child, c_path_expr_of_child,
     c_value_of_root, c_value_of_child, c_type_of_child, c_value_of_variable},
    {vlang_c, c_number_of_children, c_name_of_variable, c_name_of_child, c_path_expr_of_child,
     c_value_of_root, c_value_of_child, c_type_of_child, c_value_of_variable},
    {vlang_cplus, cplus_number_of_children, cplus_name_of_variable, cplus_name_of_child,
     cplus_path_expr_of_child, cplus_value_of_root, cplus_value_of_child, cplus_type_of_child,
     cplus_value_of_variable},
    {vlang_java, java_number_of_children, java_name_of_variable, java_name_of_child,
     java_path_expr_of_child, java_value_of_root, java_value_of_child, java_type_of_child,
     java_value_of_variable},
};

enum varobj_languages variable_language(varobj *var) {
  switch (var->root->exp->language_defn->la_language) {
  case language_cplus:
    return vlang_cplus;
  case language_java:
    return vlang_java;
  default:
    return vlang_c;
  }
}

// ---- Values ----

int number_of_children(varobj *var) { return var->root->lang->number_of_children(var); }
char *name_of_variable(varobj *var) { return var->root->lang->name_of_variable(var); }
char *name_of_child(varobj *var, int index) { return var->root->lang->name_of_child(var, index); }
value *value_of_child(varobj *parent, int index) {
  return parent->root->lang->value_of_child(parent, index);
}

// A memory stream to print one text into, taken from those kept from
// earlier texts and given back, emptied, when done: an update prints
// thousands of texts.  Nested printing takes a stream of its own.
class print_stream {
public:
  print_stream() {
    if (spare().empty()) {
      file = mem_fileopen();
    } else {
      file = spare().back();
      spare().pop_back();
    }
  }
  ~print_stream() {
    ui_file_rewind(file);
    spare().push_back(file);
  }
  print_stream(const print_stream &) = delete;
  print_stream &operator=(const print_stream &) = delete;
  ui_file *file;

private:
  static std::vector<ui_file *> &spare() {
    static auto *streams = new std::vector<ui_file *>;
    return *streams;
  }
};

// The options value texts are printed with in FORMAT.
value_print_options text_print_options(enum varobj_display_format format) {
  value_print_options opts;
  get_formatted_print_options(&opts, format_code[static_cast<int>(format)]);
  opts.deref_ref = 0;
  opts.raw = 1;
  return opts;
}

// The text of V in FORMAT; through VAR's printer when it has one.
char *value_get_print_value(value *v, enum varobj_display_format format, varobj *var) {
  if (v == nullptr)
    return nullptr;
  if (var == nullptr || var->pretty_printer == nullptr) {
    // The common case, without a printer's text or string to show.
    value_print_options opts = text_print_options(format);
    print_stream stb;
    common_val_print(v, stb.file, 0, &opts, current_language);
    return ui_file_xstrdup(stb.file, nullptr);
  }
  ui_file *stb = mem_fileopen();
  cleanup *old = make_cleanup_ui_file_delete(stb);
  std::string text;
  bool have_text = false;
  bool string_print = false;
  bool lazy_string = false;
  CORE_ADDR str_addr = 0;
  type *str_type = nullptr;
  long length = -1;
  char *encoding = nullptr;
  make_cleanup(free_current_contents, &encoding);

  if (var != nullptr && var->pretty_printer != nullptr) {
    printer_running running;
    varobj_ensure_python_env(var);
    PyObject *printer = var->pretty_printer;
    if (PyObject_HasAttr(printer, kvtpy_children_cst)) {
      do_cleanups(old);
      return xstrdup("{...}");
    }
    if (PyObject_HasAttr(printer, kvtpy_to_string_cst)) {
      char *hint = kvtpy_get_display_hint(printer);
      if (hint != nullptr) {
        string_print = strcmp(hint, "string") == 0;
        xfree(hint);
      }
      value *replacement = nullptr;
      PyObject *output = apply_varobj_pretty_printer(printer, &replacement, stb);
      if (output != nullptr) {
        make_cleanup_py_decref(output);
        if (kvtpy_is_lazy_string(output)) {
          kvtpy_extract_lazy_string(output, &str_addr, &str_type, &length, &encoding);
          lazy_string = true;
        } else {
          PyObject *py_str = python_string_to_target_python_string(output);
          if (py_str != nullptr) {
            text.assign(PyBytes_AsString(py_str), PyBytes_Size(py_str));
            Py_DECREF(py_str);
            // Without the hint "string" the text is shown as the printer
            // returned it.
            if (!string_print) {
              do_cleanups(old);
              return xstrdup(text.c_str());
            }
            str_type = builtin_type(varobj_arch(var))->builtin_char;
            have_text = true;
          } else
            kvtpy_print_stack();
        }
      }
      if (replacement != nullptr)
        v = replacement;
    }
  }

  value_print_options opts;
  get_formatted_print_options(&opts, format_code[static_cast<int>(format)]);
  opts.deref_ref = 0;
  opts.raw = 1;
  if (have_text)
    current_language->la_printstr(stb, str_type, reinterpret_cast<const unsigned char *>(text.data()),
                                  static_cast<unsigned>(text.size()), encoding, 0, &opts);
  else if (lazy_string) {
    // The string stands alone here: no blank for an address before it.
    opts.addressprint = 0;
    val_print_string(str_type, encoding, str_addr, static_cast<int>(length), stb, &opts);
  }
  else
    common_val_print(v, stb, 0, &opts, current_language);
  char *result = ui_file_xstrdup(stb, nullptr);
  do_cleanups(old);
  return result;
}

// Whether the installation of a value must be held back: VAR or one of
// its ancestors is frozen.
bool frozen_here_or_above(varobj *var) {
  for (varobj *p = var; p != nullptr; p = p->parent)
    if (p->frozen)
      return true;
  return false;
}

// ---- Printers of objects ----

void install_visualizer(varobj *var, PyObject *constructor, PyObject *visualizer) {
  Py_XDECREF(var->constructor);
  var->constructor = constructor;
  Py_XDECREF(var->pretty_printer);
  var->pretty_printer = visualizer;
  Py_CLEAR(var->child_iter);
}

// The front end's visualizer applied to VAR's value; a visualizer that
// fails leaves the raw value for good.  Holds Python.
void construct_visualizer(varobj *var, PyObject *constructor) {
  Py_INCREF(constructor);
  PyObject *printer = nullptr;
  if (constructor != Py_None && var->val != nullptr) {
    PyObject *val_obj = value_to_value_object(var->val);
    if (val_obj != nullptr) {
      printer = PyObject_CallFunctionObjArgs(constructor, val_obj, nullptr);
      Py_DECREF(val_obj);
    }
    if (printer == nullptr) {
      kvtpy_print_stack();
      Py_DECREF(constructor);
      constructor = Py_None;
      Py_INCREF(constructor);
    } else if (printer == Py_None) {
      Py_DECREF(printer);
      printer = nullptr;
    }
  }
  install_visualizer(var, constructor, printer);
}

// The default lookup, once pretty-printing is on.  Holds Python.
void install_default_visualizer(varobj *var) {
  if (!pretty_printing)
    return;
  PyObject *printer = nullptr;
  if (var->val != nullptr) {
    printer = kvtpy_get_varobj_pretty_printer(var->val);
    if (printer == nullptr) {
      kvtpy_print_stack();
      error(_("Cannot instantiate printer for default visualizer"));
    }
  }
  if (printer == Py_None) {
    Py_DECREF(printer);
    printer = nullptr;
  }
  install_visualizer(var, nullptr, printer);
}

// The printer for the value just installed.
void install_new_value_visualizer(varobj *var) {
  if (var->constructor == Py_None || var->val == nullptr || !kvtpy_available())
    return;
  if (var->constructor == nullptr && !pretty_printing)
    return;
  with_python(var, [&] {
    if (var->constructor == nullptr)
      install_default_visualizer(var);
    else
      construct_visualizer(var, var->constructor);
  });
}

// Whether V is shown as a character in FORMAT, and then through which
// character sets (host, target, wide) into NAMES.
bool shown_as_character(value *v, enum varobj_display_format format, const char *names[3]) {
  if (!c_textual_element_type(value_type(v), format_code[static_cast<int>(format)]))
    return false;
  kvtarch *arch = get_type_arch(value_type(v));
  names[0] = host_charset();
  names[1] = target_charset(arch);
  names[2] = target_wide_charset(arch);
  return true;
}

// Whether the text of V, printed without a printer in FORMAT, follows from
// its type and bytes, the print settings and the character sets alone: a
// number, a character, an enumerator or a truth value of C or C++, fully
// there.
bool text_follows_bytes(value *v) {
  if (value_lazy(v) || value_optimized_out(v) || value_bitsize(v) != 0)
    return false;
  if (current_language->la_language != language_c &&
      current_language->la_language != language_cplus)
    return false;
  type *t = check_typedef(value_type(v));
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_FLT:
  case TYPE_CODE_BOOL:
    break;
  default:
    return false;
  }
  return value_bits_valid(v, 0, TARGET_CHAR_BIT * static_cast<int>(TYPE_LENGTH(t)));
}

// VAR's text when it is also the text of V, a new value of the same bytes
// printed with the same settings; null when V must be printed.
char *held_text_for(varobj *var, value *v, const value_print_options &opts) {
  value *old = var->val;
  if (!var->text_from_bytes || !var->has_print_value || old == nullptr || old == v ||
      value_lazy(old) || value_type(old) != value_type(v) || var->text_format != var->format ||
      var->text_language != current_language ||
      memcmp(&var->text_options, &opts, sizeof opts) != 0 || !text_follows_bytes(v))
    return nullptr;
  size_t len = TYPE_LENGTH(check_typedef(value_type(v)));
  if (memcmp(value_contents(old), value_contents(v), len) != 0)
    return nullptr;
  const char *names[3];
  bool character = shown_as_character(v, var->format, names);
  if (character != var->text_is_character ||
      (character && (var->text_charsets[0] != names[0] || var->text_charsets[1] != names[1] ||
                     var->text_charsets[2] != names[2])))
    return nullptr;
  return xstrdup(var->print_value.c_str());
}

// T with typedefs and references seen through, as an object's values are.
type *resolved_value_type(type *t) {
  t = check_typedef(t);
  while (TYPE_CODE(t) == TYPE_CODE_REF)
    t = check_typedef(TYPE_TARGET_TYPE(t));
  return t;
}

// Whether the front end holds children of VAR.
bool has_child_objects(const varobj *var) {
  return std::any_of(var->children.begin(), var->children.end(), [](varobj *c) { return c != nullptr; });
}

// Whether values of type T can be VAR's without VAR changing type.
bool object_type_holds(varobj *var, type *t) {
  if (var->vtype == nullptr)
    return true;
  type *now = resolved_value_type(t);
  type *was = resolved_value_type(var->vtype);
  if (now == was)
    return true;
  // Types made afresh for each value (the array of a printer's text) are
  // the same type when they read the same, as for a floating root.
  char *now_text = type_to_string(now);
  char *was_text = type_to_string(was);
  bool same = now_text != nullptr && was_text != nullptr && strcmp(now_text, was_text) == 0;
  xfree(now_text);
  xfree(was_text);
  return same;
}

// Before V is installed into VAR where its type can differ from VAR's (a
// convenience variable takes the type of what is assigned to it, a
// printer's child can be something else at each walk): the object takes
// V's type, its old value and the children of the old type go, as when an
// update finds a root of another type.  The installation then reports a
// change, and when children went, the next update the new type.
void take_type_of(varobj *var, value *v) {
  if (v == nullptr || object_type_holds(var, value_type(v)))
    return;
  if (has_child_objects(var))
    var->retyped = true;
  varobj_delete(var, nullptr, 1);
  var->num_children = -1;
  var->vtype = value_type(v);
  if (var->val != nullptr && var->val != v)
    value_free(var->val);
  var->val = nullptr;
  var->not_fetched = false;
}

int install_new_value(varobj *var, value *v, int initial) {
  kvt_assert(var->vtype || cplus_fake_child(var));
  int changeable = varobj_value_is_changeable_p(var) || var->pretty_printer != nullptr;
  int need_to_fetch = changeable;
  int changed = 0;
  bool intentionally_not_fetched = false;

  if (v != nullptr && TYPE_CODE(check_typedef(value_type(v))) == TYPE_CODE_REF)
    v = coerce_ref(v);
  if (var->vtype != nullptr && TYPE_CODE(var->vtype) == TYPE_CODE_UNION)
    need_to_fetch = 1;

  if (need_to_fetch && v != nullptr && value_lazy(v)) {
    if (frozen_here_or_above(var) && initial)
      intentionally_not_fetched = true;
    else if (!kvt_value_fetch_lazy(v))
      v = nullptr;
  }

  // The text is freed on every way out; cleanups the calls below leave
  // run at the end, as the command's would.  Neither needs a record on the
  // chain for each of the thousands of objects an update installs.
  char *print_value = nullptr;
  struct text_owner {
    char *&text;
    ~text_owner() { xfree(text); }
  } owner{print_value};
  cleanup *old = save_cleanups();
  restore_cleanups(old);
  bool from_bytes = false;
  value_print_options text_opts{};
  if (v != nullptr && !value_lazy(v) && var->pretty_printer == nullptr) {
    // Most objects keep their value from one stop to the next: their
    // bytes are compared rather than printed again.
    text_opts = text_print_options(var->format);
    print_value = held_text_for(var, v, text_opts);
    if (print_value == nullptr) {
      print_value = value_get_print_value(v, var->format, var);
      from_bytes = print_value != nullptr && text_follows_bytes(v);
      const char *names[3];
      var->text_is_character = from_bytes && shown_as_character(v, var->format, names);
      if (var->text_is_character)
        for (int i = 0; i < 3; i++)
          var->text_charsets[i] = names[i];
    } else
      from_bytes = true;
  }

  if (!initial && changeable) {
    if (var->updated)
      changed = 1;
    else if (var->pretty_printer != nullptr)
      changed = 0; // the printer's texts are compared below
    else if (var->not_fetched && var->val != nullptr && value_lazy(var->val))
      changed = 1;
    else if (var->val == nullptr && v == nullptr)
      changed = 0;
    else if (var->val == nullptr || v == nullptr)
      changed = 1;
    else {
      kvt_assert(!value_lazy(var->val));
      kvt_assert(!value_lazy(v));
      kvt_assert(var->has_print_value && print_value != nullptr);
      changed = var->print_value != print_value;
    }
  }
  if (!initial && !changeable)
    changed = (var->val != nullptr) != (v != nullptr);

  // The object holds its value past the command's free of all values.
  if (var->val != nullptr && var->val != v)
    value_free(var->val);
  if (v != nullptr && var->val != v)
    release_value(v);
  var->val = v;
  var->not_fetched = v != nullptr && value_lazy(v) && intentionally_not_fetched;
  var->updated = false;

  bool had_printer = var->pretty_printer != nullptr;
  install_new_value_visualizer(var);

  // With a printer the printer's text decides; without the one the old
  // value had, the value's own text.
  if (var->pretty_printer != nullptr || (had_printer && var->val != nullptr && !value_lazy(var->val))) {
    xfree(print_value);
    print_value = nullptr;
    print_value = value_get_print_value(var->val, var->format, var);
    if ((var->has_print_value != (print_value != nullptr)) ||
        (print_value != nullptr && var->print_value != print_value))
      changed = 1;
  }

  var->print_value = print_value != nullptr ? print_value : "";
  var->has_print_value = print_value != nullptr;
  var->text_from_bytes = from_bytes && var->pretty_printer == nullptr;
  var->text_format = var->format;
  var->text_language = current_language;
  var->text_options = text_opts;
  do_cleanups(old);
  kvt_assert(!var->val || value_type(var->val));
  return changed;
}

// The registry name of the child NAME at INDEX of PARENT.  Members without
// a name (anonymous unions) would all be called "parent.": such a child is
// named by its index, which no member name can be.  So is a child whose
// name is taken already (a printer may give two children one name, a
// damaged type two members), and one whose index is taken too gets a
// count after the index.  Its expression stays the name it was given.
std::string child_object_name(const varobj *parent, int index, const char *name) {
  const auto &table = varobj_table();
  const std::string base = parent->obj_name + ".";
  if (*name != '\0' && table.count(base + name) == 0)
    return base + name;
  std::string by_index = base + std::to_string(index);
  std::string objname = by_index;
  for (int n = 1; table.count(objname) != 0; n++)
    objname = by_index + "_" + std::to_string(n);
  return objname;
}

// A child at INDEX under PARENT, registered and holding V.  A child a
// printer made (DYNAMIC) without a value and with no type from the parent's
// type is void: it must not pass for a C++ access group.
varobj *create_child_with_value(varobj *parent, int index, const char *name, value *v,
                                bool dynamic = false) {
  varobj *child = new_variable();
  child->name = name;
  child->index = index;
  child->parent = parent;
  child->root = parent->root;
  child->obj_name = child_object_name(parent, index, name);
  cleanup *old = make_cleanup(free_variable_cleanup, child);
  install_variable(child);
  discard_cleanups(old);
  if (v != nullptr)
    child->vtype = value_type(v);
  else
    child->vtype = parent->root->lang->type_of_child(parent, index);
  if (child->vtype == nullptr && dynamic)
    child->vtype = builtin_type(varobj_arch(parent))->builtin_void;
  // A failed installation (a printer lookup that raised) leaves no
  // registered object outside the tree.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { install_new_value(child, v, 1); });
  if (e.reason < 0) {
    uninstall_variable(child);
    free_variable(child);
    throw_exception(e);
  }
  return child;
}

varobj *create_child(varobj *parent, int index, const char *name) {
  return create_child_with_value(parent, index, name, value_of_child(parent, index));
}

// Walks the children VAR's printer supplies, from the earlier walk's end
// or (RESTART, or no iterator kept) from the first, up to TO (all when
// negative), reading one item beyond.  Children are made, given new
// values, or deleted past the walk's end; those at FROM or beyond go to
// CHANGED, NEW_CHILDREN or UNCHANGED when given.  1 when the printer
// supplies children, else 0.
int update_dynamic_varobj_children(varobj *var, std::vector<varobj *> *changed,
                                   std::vector<varobj *> *new_children,
                                   std::vector<varobj *> *unchanged, int *cchanged, int restart,
                                   int from, int to) {
  *cchanged = 0;
  if (var->pretty_printer == nullptr || !kvtpy_available())
    return 0;
  int result = 0;
  with_python(var, [&] {
    PyObject *printer = var->pretty_printer;
    if (!PyObject_HasAttr(printer, kvtpy_children_cst))
      return;
    result = 1;
    int i;
    if (restart || var->child_iter == nullptr) {
      py_ref children(PyObject_CallMethodObjArgs(printer, kvtpy_children_cst, nullptr));
      if (!children) {
        kvtpy_print_stack();
        error(_("Null value returned for children"));
      }
      if (!PyIter_Check(children.get()))
        error(_("Returned value is not iterable"));
      PyObject *iter = PyObject_GetIter(children.get());
      if (iter == nullptr) {
        kvtpy_print_stack();
        error(_("Could not get children iterator"));
      }
      Py_XDECREF(var->child_iter);
      var->child_iter = iter;
      Py_CLEAR(var->saved_item);
      i = 0;
    } else
      i = static_cast<int>(var->children.size());

    // Whatever happens below, the count follows the children made.
    struct count_children {
      varobj *v;
      ~count_children() { v->num_children = static_cast<int>(v->children.size()); }
    } counter{var};

    // Without a range the walk stops at the elements limit, as printing
    // does: a printer's children need not end.
    int stop = to;
    if (stop < 0) {
      value_print_options opts;
      get_user_print_options(&opts);
      stop = static_cast<int>(std::min<unsigned long long>(opts.print_max, kvtpy_max_printer_children));
    }
    for (; i <= stop; ++i) {
      QUIT;
      py_ref item;
      if (var->saved_item != nullptr) {
        item.reset(var->saved_item);
        var->saved_item = nullptr;
      } else
        item.reset(PyIter_Next(var->child_iter));
      if (!item) {
        // A printer whose iterator raised ends its children there.
        if (PyErr_Occurred())
          kvtpy_print_stack();
        break;
      }
      // One item beyond the range tells whether there are more.
      if (i >= stop) {
        var->saved_item = item.release();
        break;
      }
      const char *name_p;
      PyObject *py_v;
      if (!PyTuple_Check(item.get()) || !PyArg_ParseTuple(item.get(), "sO", &name_p, &py_v)) {
        PyErr_Clear();
        error(_("Invalid item from the child list"));
      }
      std::string name = name_p;
      value *v = convert_value_from_python(py_v);
      if (v == nullptr)
        kvtpy_print_stack();
      bool can_mention = from < 0 || i >= from;
      if (static_cast<int>(var->children.size()) < i + 1 || var->children[i] == nullptr) {
        // A slot the front end emptied is filled again, as a listing does.
        // A child that cannot be made keeps its item for the next walk,
        // which starts at its index: it is not lost.
        varobj *child = nullptr;
        kvt_exception e = kvt_catch(uiout, mask_all, [&] {
          child = create_child_with_value(var, i, name.c_str(), v, true);
        });
        if (e.reason < 0) {
          if (static_cast<int>(var->children.size()) == i) {
            Py_XDECREF(var->saved_item);
            var->saved_item = item.release();
          }
          throw_exception(e);
        }
        if (static_cast<int>(var->children.size()) < i + 1)
          var->children.push_back(child);
        else
          var->children[i] = child;
        if (can_mention && new_children != nullptr) {
          new_children->push_back(child);
          *cchanged = 1;
        }
      } else {
        varobj *existing = var->children[i];
        take_type_of(existing, v);
        if (install_new_value(existing, v, 0)) {
          if (can_mention && changed != nullptr)
            changed->push_back(existing);
        } else if (can_mention && unchanged != nullptr)
          unchanged->push_back(existing);
      }
    }

    if (i < static_cast<int>(var->children.size())) {
      *cchanged = 1;
      for (size_t j = i; j < var->children.size(); ++j)
        if (var->children[j] != nullptr)
          varobj_delete(var->children[j], nullptr, 0);
      var->children.resize(i);
    }
    if (to >= 0 && static_cast<int>(var->children.size()) < to)
      *cchanged = 1;
  });
  return result;
}

void restrict_range(const std::vector<varobj *> &children, int *from, int *to) {
  int n = static_cast<int>(children.size());
  if (*from < 0 || *to < 0) {
    *from = 0;
    *to = n;
  } else {
    if (*from > n)
      *from = n;
    if (*to > n)
      *to = n;
    if (*from > *to)
      *from = *to;
  }
}

// The frame whose frame base is FRAME_ADDR.
frame_record *find_frame_addr_in_frame_chain(CORE_ADDR frame_addr) {
  if (frame_addr == 0)
    return nullptr;
  for (frame_record *frame = get_current_frame(); frame != nullptr; frame = get_prev_frame(frame)) {
    CORE_ADDR base = get_frame_base_address(frame);
    int addr_bit = kvtarch_addr_bit(get_frame_arch(frame));
    if (addr_bit < 32)
      base &= (static_cast<CORE_ADDR>(1) << addr_bit) - 1;
    if (base == frame_addr)
      return frame;
  }
  return nullptr;
}

// Makes the root of a floating or global root again; the new object or
// null.
varobj *recreate_root(varobj *var, enum varobj_type type) {
  return varobj_create(nullptr, var->name.c_str(), 0, type);
}

} // namespace

// ---- Public interface ----

varobj *varobj_create(const char *objname, const char *expression, CORE_ADDR frame,
                      enum varobj_type type) {
  varobj *var = new_root_variable();
  cleanup *old = make_cleanup(free_variable_cleanup, var);
  var->root->rootvar = var;

  if (expression != nullptr) {
    frame_record *fi = nullptr;
    if (has_stack_frames()) {
      if (type == USE_SPECIFIED_FRAME)
        fi = find_frame_addr_in_frame_chain(frame);
      else
        fi = get_selected_frame(nullptr);
    }
    if (type == USE_SELECTED_FRAME)
      var->root->floating = 1;
    const block *b = fi != nullptr ? get_frame_block(fi, nullptr) : nullptr;
    const char *p = expression;
    innermost_block = nullptr;
    if (!kvt_parse_exp_1(&p, b, 0, &var->root->exp)) {
      do_cleanups(old);
      return nullptr;
    }
    if (var->root->exp->elts[0].opcode == OP_TYPE) {
      do_cleanups(old);
      fprintf_unfiltered(kvt_stderr, "Attempt to use a type name as an expression.\n");
      return nullptr;
    }
    var->format = FORMAT_NATURAL;
    var->root->valid_block = innermost_block;
    var->name = expression;
    var->path_expr = expression;
    var->has_path_expr = true;

    frame_id old_id = null_frame_id;
    bool reselect = false;
    if (innermost_block != nullptr) {
      if (fi == nullptr)
        error(_("Failed to find the specified frame"));
      var->root->frame = get_frame_id(fi);
      var->root->thread_id = pid_to_thread_id(inferior_ptid);
      old_id = get_frame_id(get_selected_frame(nullptr));
      reselect = true;
      select_frame(fi);
    }

    value *v = nullptr;
    if (kvt_evaluate_expression(var->root->exp, &v))
      var->vtype = value_type(v);
    else {
      value *typed = evaluate_type(var->root->exp);
      var->vtype = value_type(typed);
      v = nullptr;
    }
    install_new_value(var, v, 1);
    var->root->lang = &languages[variable_language(var)];

    if (reselect) {
      frame_record *back = frame_find_by_id(old_id);
      if (back != nullptr)
        select_frame(back);
    }
  }

  if (objname != nullptr) {
    var->obj_name = objname;
    install_variable(var);
  }
  discard_cleanups(old);
  return var;
}

char *varobj_gen_name(void) { return xstrprintf("var%d", ++varobj_counter); }

varobj *varobj_get_handle(const char *name) {
  auto &table = varobj_table();
  auto it = table.find(name);
  if (it == table.end())
    error(_("Variable object not found"));
  return it->second;
}

const char *varobj_get_objname(const varobj *var) { return var->obj_name.c_str(); }

char *varobj_get_expression(varobj *var) { return name_of_variable(var); }

int varobj_delete(varobj *var, char ***dellist, int only_children) {
  int delcount = 0;
  std::vector<std::string> names;
  delete_variable_1(&delcount, dellist != nullptr ? &names : nullptr, var, only_children, 1);
  if (dellist != nullptr) {
    char **list = static_cast<char **>(xmalloc((names.size() + 1) * sizeof(char *)));
    size_t i = 0;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
      list[i++] = xstrdup(it->c_str());
    list[i] = nullptr;
    *dellist = list;
  }
  return delcount;
}

enum varobj_display_format varobj_set_display_format(varobj *var, enum varobj_display_format format) {
  switch (format) {
  case FORMAT_NATURAL:
  case FORMAT_BINARY:
  case FORMAT_DECIMAL:
  case FORMAT_HEXADECIMAL:
  case FORMAT_OCTAL:
    var->format = format;
    break;
  default:
    var->format = FORMAT_NATURAL;
  }
  if (varobj_value_is_changeable_p(var) && var->val != nullptr && !value_lazy(var->val)) {
    char *text = value_get_print_value(var->val, var->format, var);
    var->print_value = text != nullptr ? text : "";
    var->has_print_value = text != nullptr;
    var->text_from_bytes = false;
    xfree(text);
  }
  return var->format;
}

enum varobj_display_format varobj_get_display_format(const varobj *var) { return var->format; }
char *varobj_get_display_hint(varobj *var) {
  if (var->pretty_printer == nullptr)
    return nullptr;
  char *hint = nullptr;
  with_python(var, [&] { hint = kvtpy_get_display_hint(var->pretty_printer); });
  return hint;
}

int varobj_pretty_printed_p(const varobj *var) { return var->pretty_printer != nullptr; }
void varobj_enable_pretty_printing(void) { pretty_printing = 1; }

void varobj_set_visualizer(varobj *var, const char *visualizer) {
  if (!kvtpy_available())
    error(_("Python scripting is not supported in this copy of KVT."));
  with_python(var, [&] {
    PyObject *mainmod = PyImport_AddModule("__main__");
    PyObject *globals = mainmod != nullptr ? PyModule_GetDict(mainmod) : nullptr;
    py_ref constructor(globals != nullptr ? PyRun_String(visualizer, Py_eval_input, globals, globals)
                                          : nullptr);
    if (!constructor) {
      kvtpy_print_stack();
      error(_("Could not evaluate visualizer expression: %s"), visualizer);
    }
    construct_visualizer(var, constructor.get());
  });
  varobj_delete(var, nullptr, 1);
  var->num_children = -1;
  // The text shown so far came from the old printer, or from none.
  if (var->val != nullptr && (var->pretty_printer != nullptr || !value_lazy(var->val))) {
    char *text = value_get_print_value(var->val, var->format, var);
    var->print_value = text != nullptr ? text : "";
    var->has_print_value = text != nullptr;
    var->text_from_bytes = false;
    xfree(text);
  }
}

int varobj_get_thread_id(const varobj *var) {
  if (var->root->valid_block != nullptr && var->root->thread_id > 0)
    return var->root->thread_id;
  return -1;
}

void varobj_set_frozen(varobj *var, int frozen) { var->frozen = frozen != 0; }
int varobj_get_frozen(const varobj *var) { return var->frozen; }
int varobj_floating_p(const varobj *var) { return var->root->floating; }
type *varobj_get_kvt_type(const varobj *var) { return var->vtype; }
enum varobj_languages varobj_get_language(const varobj *var) { return var->root->lang->language; }

int varobj_get_num_children(varobj *var) {
  if (!var->root->is_valid)
    return 0;
  if (var->num_children == -1) {
    // A printer's children are counted by reading them: as far as one
    // item, kept for later.
    int dummy;
    if (var->pretty_printer != nullptr)
      update_dynamic_varobj_children(var, nullptr, nullptr, nullptr, &dummy, 0, 0, 0);
    else
      var->num_children = number_of_children(var);
  }
  return var->num_children >= 0 ? var->num_children : 0;
}

namespace {

// Makes every missing child of VAR (no printer), as each listing does.
// Should that fail (no memory for as many as the type has, a quit), the
// children made here are deleted again and the slots go back as they
// were, so the session keeps its memory.
void make_missing_children(varobj *var) {
  const int count = var->num_children;
  const size_t had = var->children.size();
  // The slots this listing fills.
  std::vector<bool> made;
  int reached = 0;
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    allocation_errors_scope allocation_errors;
    if (had < static_cast<size_t>(count))
      var->children.resize(static_cast<size_t>(count), nullptr);
    made.resize(static_cast<size_t>(count));
    for (; reached < count; reached++) {
      QUIT;
      if (var->children[reached] != nullptr)
        continue;
      std::unique_ptr<char, void (*)(void *)> name(name_of_child(var, reached), xfree);
      var->children[reached] = create_child(var, reached, name != nullptr ? name.get() : "???");
      made[static_cast<size_t>(reached)] = true;
    }
  });
  if (e.reason >= 0)
    return;
  for (int i = 0; i < reached; i++)
    if (made[static_cast<size_t>(i)] && var->children[i] != nullptr)
      varobj_delete(var->children[i], nullptr, 0);
  if (var->children.size() > had) {
    var->children.resize(had);
    var->children.shrink_to_fit();
  }
  throw_exception(e);
}

} // namespace

const std::vector<varobj *> &varobj_list_children(varobj *var, int *from, int *to) {
  var->children_requested = true;
  if (!var->root->is_valid)
    var->num_children = 0;
  if (var->pretty_printer != nullptr && var->root->is_valid) {
    // A child the front end deleted is made again by walking from the
    // first child.
    bool emptied = std::find(var->children.begin(), var->children.end(), nullptr) != var->children.end();
    int dummy;
    update_dynamic_varobj_children(var, nullptr, nullptr, nullptr, &dummy, emptied, 0, *to);
    restrict_range(var->children, from, to);
    return var->children;
  }
  if (var->num_children == -1)
    var->num_children = number_of_children(var);
  if (var->num_children < 0)
    var->num_children = 0;
  make_missing_children(var);
  restrict_range(var->children, from, to);
  return var->children;
}

int varobj_has_more(varobj *var, int to) {
  // A negative TO stands for no range: then no made child lies beyond it.
  int n = static_cast<int>(var->children.size());
  if (to >= 0 && n > to)
    return 1;
  return (to == -1 || n == to) && var->saved_item != nullptr;
}

void varobj_set_child_range(varobj *var, int from, int to) {
  var->from = from;
  var->to = to;
}

void varobj_get_child_range(const varobj *var, int *from, int *to) {
  *from = var->from;
  *to = var->to;
}

char *varobj_get_type(varobj *var) {
  if (cplus_fake_child(var) || !var->root->is_valid)
    return nullptr;
  return type_to_string(var->vtype);
}

const char *varobj_get_path_expr(varobj *var) {
  if (var->has_path_expr)
    return var->path_expr.c_str();
  kvt_assert(!is_root_p(var));
  char *path = var->root->lang->path_expr_of_child(var);
  xfree(path);
  return var->has_path_expr ? var->path_expr.c_str() : "";
}

int varobj_value_is_changeable_p(varobj *var) {
  if (!var->root->is_valid || cplus_fake_child(var))
    return 0;
  type *t = get_value_type(var);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_ARRAY:
    return 0;
  default:
    return 1;
  }
}

int varobj_editable_p(varobj *var) {
  if (!var->root->is_valid || var->val == nullptr || VALUE_LVAL(var->val) == not_lval)
    return 0;
  switch (TYPE_CODE(get_value_type(var))) {
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_FUNC:
  case TYPE_CODE_METHOD:
    return 0;
  default:
    return 1;
  }
}

int varobj_get_attributes(varobj *var) { return varobj_editable_p(var) ? 1 : 0; }

char *varobj_get_formatted_value(varobj *var, enum varobj_display_format format) {
  if (!var->root->is_valid)
    return nullptr;
  // A printer's text is always in the object's own format.
  if (var->pretty_printer != nullptr)
    return value_get_print_value(var->val, var->format, var);
  return var->root->lang->value_of_variable(var, format);
}

char *varobj_get_value(varobj *var) { return varobj_get_formatted_value(var, var->format); }

namespace {
void restore_radix(void *saved) { input_radix = static_cast<unsigned>(reinterpret_cast<uintptr_t>(saved)); }
} // namespace

int varobj_set_value(varobj *var, const char *text) {
  kvt_assert(varobj_editable_p(var));
  cleanup *old = make_cleanup(restore_radix, reinterpret_cast<void *>(static_cast<uintptr_t>(input_radix)));
  input_radix = 10;
  expression *exp = parse_expression(text);
  make_cleanup(free_current_contents, &exp);
  value *v = nullptr;
  if (!kvt_evaluate_expression(exp, &v)) {
    do_cleanups(old);
    return 0;
  }
  kvt_assert(varobj_value_is_changeable_p(var));
  kvt_assert(!value_lazy(var->val));
  v = coerce_array(v);
  // A convenience variable takes the type of what is assigned to it: not
  // while the front end holds children of the type it has.
  if (VALUE_LVAL(var->val) == lval_internalvar && !object_type_holds(var, value_type(v)) &&
      has_child_objects(var)) {
    do_cleanups(old);
    return 0;
  }
  value *assigned = nullptr;
  if (!kvt_value_assign(var->val, v, &assigned)) {
    do_cleanups(old);
    return 0;
  }
  // What assigning a whole convenience variable gives back is a copy of
  // the source, which may live in the program: the object keeps the
  // variable itself, so that its children change the variable.
  if (VALUE_LVAL(var->val) == lval_internalvar)
    assigned = value_of_internalvar(get_current_arch(), VALUE_INTERNALVAR(var->val));
  take_type_of(var, assigned);
  var->updated = install_new_value(var, assigned, 0) != 0;
  do_cleanups(old);
  return 1;
}

namespace {

// Runs BODY and returns the error it threw, if any.  Cleanups BODY leaves
// pending (the evaluation of a root leaves its thread and frame to be put
// back at the end of the command) stay pending, as without the catch.
template <typename F> kvt_exception catch_keeping_cleanups(F &&body) {
  cleanup *left = nullptr;
  kvt_exception e = kvt_catch(uiout, mask_error, [&] {
    body();
    left = save_cleanups();
  });
  if (left != nullptr) {
    cleanup *tail = left;
    while (tail->next != nullptr)
      tail = tail->next;
    tail->next = save_cleanups();
    restore_cleanups(left);
  }
  return e;
}

// R's object, whose update failed with E: the error is shown and the
// object reported out of scope, without its children; the other objects
// are updated still.
void report_failed_update(varobj_update_result &r, const kvt_exception &e,
                          std::vector<varobj_update_result> *result) {
  exception_print(kvt_stderr, e);
  r.var->update_failed = true;
  r.changed = 1;
  r.children_changed = 0;
  r.status = VAROBJ_NOT_IN_SCOPE;
  r.new_children.clear();
  result->push_back(std::move(r));
}

// Marks R changed when its object failed at the last update: it is in
// scope again.
void note_recovery(varobj_update_result &r) {
  if (r.var->update_failed) {
    r.var->update_failed = false;
    r.changed = 1;
  }
}

// The root V in *VARP, evaluated again: its result goes on STACK, or,
// out of scope, to RESULT.
void update_root_value(varobj **varp, varobj_update_result &r,
                       std::vector<varobj_update_result> *stack,
                       std::vector<varobj_update_result> *result) {
  varobj *v = *varp;
  value *new_value = nullptr;
  int type_changed = 0;
  if (v->root->floating) {
    varobj *tmp = recreate_root(v, USE_SELECTED_FRAME);
    if (tmp != nullptr) {
      char *old_type = varobj_get_type(v);
      char *new_type = varobj_get_type(tmp);
      bool same = (old_type == nullptr && new_type == nullptr) ||
                  (old_type != nullptr && new_type != nullptr && strcmp(old_type, new_type) == 0);
      xfree(old_type);
      xfree(new_type);
      if (same) {
        // The expression parsed in this frame finds its locals here.
        std::swap(v->root->exp, tmp->root->exp);
        varobj_delete(tmp, nullptr, 0);
      } else {
        tmp->obj_name = v->obj_name;
        tmp->from = v->from;
        tmp->to = v->to;
        tmp->update_failed = v->update_failed;
        varobj_delete(v, nullptr, 0);
        install_variable(tmp);
        *varp = tmp;
        v = tmp;
        r.var = v;
        type_changed = 1;
      }
      new_value = v->root->lang->value_of_root(varp);
    }
  } else {
    new_value = v->root->lang->value_of_root(varp);
    // The same expression can have another type at another stop (an
    // object shown under the class the running program gives it): the
    // children were the old type's.
    if (new_value != nullptr && v->vtype != nullptr &&
        check_typedef(value_type(new_value)) != check_typedef(v->vtype)) {
      if (object_type_holds(v, value_type(new_value))) {
        // A type made afresh at each evaluation (an array of "@", a
        // literal's) is the same type again.
        v->vtype = value_type(new_value);
      } else {
        varobj_delete(v, nullptr, 1);
        v->num_children = -1;
        v->vtype = value_type(new_value);
        type_changed = 1;
      }
    }
  }
  r.type_changed = type_changed || v->retyped;
  v->retyped = false;
  r.changed = install_new_value(v, new_value, type_changed);
  note_recovery(r);
  r.value_installed = 1;
  if (new_value == nullptr) {
    r.status = VAROBJ_NOT_IN_SCOPE;
    if (r.type_changed || r.changed)
      result->push_back(std::move(r));
    return;
  }
  stack->push_back(std::move(r));
}

// One entry R of the walk: its value installed, its children put on STACK
// and R on RESULT when it changed.
void update_entry(varobj_update_result &r, std::vector<varobj_update_result> *stack,
                  std::vector<varobj_update_result> *result) {
  varobj *v = r.var;
  if (v->retyped) {
    r.type_changed = 1;
    v->retyped = false;
  }
  if (!r.value_installed) {
    value *nv = value_of_child(v->parent, v->index);
    if (install_new_value(v, nv, 0))
      r.changed = 1;
  }
  if (v->pretty_printer != nullptr) {
    if (v->frozen)
      return;
    note_recovery(r);
    int dummy;
    if (!v->children_requested) {
      // Not expanded by the front end: only whether it gained children
      // matters.
      if (!varobj_has_more(v, 0)) {
        update_dynamic_varobj_children(v, nullptr, nullptr, nullptr, &dummy, 0, 0, 0);
        if (varobj_has_more(v, 0))
          r.changed = 1;
      }
      if (r.changed)
        result->push_back(std::move(r));
      return;
    }
    std::vector<varobj *> changed, new_children, unchanged;
    int children_changed = 0;
    if (update_dynamic_varobj_children(v, &changed, &new_children, &unchanged, &children_changed, 1,
                                       v->from, v->to)) {
      if (children_changed || !new_children.empty()) {
        r.children_changed = 1;
        r.new_children = std::move(new_children);
      }
      // Last first, so that children are reported in index order.
      for (size_t i = changed.size(); i-- > 0;) {
        varobj_update_result cr{};
        cr.var = changed[i];
        cr.changed = 1;
        cr.value_installed = 1;
        stack->push_back(std::move(cr));
      }
      for (size_t i = unchanged.size(); i-- > 0;) {
        if (unchanged[i]->frozen)
          continue;
        varobj_update_result cr{};
        cr.var = unchanged[i];
        cr.value_installed = 1;
        stack->push_back(std::move(cr));
      }
      if (r.changed || r.children_changed)
        result->push_back(std::move(r));
      return;
    }
  }
  note_recovery(r);
  for (size_t i = v->children.size(); i-- > 0;) {
    varobj *c = v->children[i];
    if (c != nullptr && !c->frozen) {
      varobj_update_result cr{};
      cr.var = c;
      stack->push_back(std::move(cr));
    }
  }
  if (r.changed || r.type_changed)
    result->push_back(std::move(r));
}

} // namespace

std::vector<varobj_update_result> varobj_update(varobj **varp, int explicit_p) {
  std::vector<varobj_update_result> result;
  varobj *v = *varp;
  if (!explicit_p && v->frozen)
    return result;
  if (!v->root->is_valid) {
    varobj_update_result r{};
    r.var = v;
    r.status = VAROBJ_INVALID;
    result.push_back(std::move(r));
    return result;
  }

  // An object whose update fails (a printer that raises) is reported with
  // its error; the update of the others goes on.  The object the front end
  // named has no others: its error is the command's.
  std::vector<varobj_update_result> stack;
  {
    varobj_update_result r{};
    r.var = v;
    r.status = VAROBJ_IN_SCOPE;
    if (v->root->rootvar == v) {
      kvt_exception e = catch_keeping_cleanups([&] { update_root_value(varp, r, &stack, &result); });
      if (e.reason < 0) {
        if (explicit_p)
          throw_exception(e);
        r.var = *varp;
        report_failed_update(r, e, &result);
        return result;
      }
    } else
      stack.push_back(std::move(r));
  }

  while (!stack.empty()) {
    varobj_update_result r = std::move(stack.back());
    stack.pop_back();
    kvt_exception e = catch_keeping_cleanups([&] { update_entry(r, &stack, &result); });
    if (e.reason < 0) {
      if (explicit_p && r.var == *varp)
        throw_exception(e);
      report_failed_update(r, e, &result);
    }
  }
  return result;
}

void all_root_varobjs(void (*func)(varobj *var, void *data), void *data) {
  std::vector<varobj_root *> roots = rootlist();
  const unsigned long removals = root_removals;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    // An earlier call may have deleted this root.
    auto &now = rootlist();
    if (root_removals != removals && std::find(now.begin(), now.end(), *it) == now.end())
      continue;
    func((*it)->rootvar, data);
  }
}

namespace {

// A root whose symbols are gone: its children and value went with them,
// so nothing is left that could read the freed types.
void invalidate_root(varobj *var) {
  varobj_delete(var, nullptr, 1);
  // Its printer would show values of the symbols just freed.
  if (holds_python(var)) {
    cleanup *env = varobj_ensure_python_env(var);
    install_visualizer(var, nullptr, nullptr);
    Py_CLEAR(var->saved_item);
    do_cleanups(env);
  }
  if (var->val != nullptr)
    value_free(var->val);
  var->val = nullptr;
  var->vtype = nullptr;
  var->num_children = 0;
  var->has_print_value = false;
  var->text_from_bytes = false;
  var->root->is_valid = 0;
}

void varobj_invalidate_iter(varobj *var, void *) {
  if (!var->root->is_valid)
    return;
  if (var->root->valid_block != nullptr) {
    invalidate_root(var);
    return;
  }
  // A floating root is made again too: its type belonged to the symbols
  // just freed.
  varobj *tmp = nullptr;
  kvt_catch(uiout, mask_error, [&] {
    tmp = recreate_root(var, var->root->floating ? USE_SELECTED_FRAME : USE_CURRENT_FRAME);
  });
  if (tmp != nullptr) {
    tmp->obj_name = var->obj_name;
    varobj_delete(var, nullptr, 0);
    install_variable(tmp);
  } else
    invalidate_root(var);
}

void show_varobjdebug(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Varobj debugging is %s.\n"), value);
}

} // namespace

void varobj_invalidate(void) { all_root_varobjs(varobj_invalidate_iter, nullptr); }

void _initialize_varobj(void) {
  varobj_table();
  add_setshow_zinteger_cmd("debugvarobj", class_maintenance, &varobjdebug, _("Set varobj debugging."),
                           _("Show varobj debugging."), _("When non-zero, varobj debugging is enabled."),
                           nullptr, show_varobjdebug, &setlist, &showlist);
}
