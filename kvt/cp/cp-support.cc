// Utilities for C++ names: scanning qualified names, canonical spellings,
// the pieces of physical (mangled) names, operator names, and the
// "maintenance cplus" commands.
#include "kvt/cp/cp-support.h"

#include <string>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/complaints.h"
#include "kvt/cp/cp-namespace.h"
#include "kvt/defs.h"
#include "kvt/exceptions.h"
#include "kvt/frame/stack.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/lang/expression.h"
#include "kvt/ui-out.h"
#include "kvt/value/value.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/demangle.h"

typedef struct demangle_component comp;

cmd_list_element *maint_cplus_cmd_list;

// The kinds restrict, volatile, const, their "this" forms and the vendor
// qualifier.
static bool qualifier_kind_p(enum demangle_component_type type) {
  return type >= DEMANGLE_COMPONENT_RESTRICT && type <= DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL;
}

// The kinds that end a walk down a name: the unqualified name itself.
static bool name_end_kind_p(enum demangle_component_type type) {
  switch (type) {
  case DEMANGLE_COMPONENT_NAME:
  case DEMANGLE_COMPONENT_CTOR:
  case DEMANGLE_COMPONENT_DTOR:
  case DEMANGLE_COMPONENT_OPERATOR:
  case DEMANGLE_COMPONENT_EXTENDED_OPERATOR:
    return true;
  default:
    return false;
  }
}

static comp *strip_qualifiers(comp *c) {
  while (c != nullptr && qualifier_kind_p(c->type))
    c = c->u.s_binary.left;
  return c;
}

void demangled_name_complaint(const char *name) {
  complaint(&symfile_complaints, "unexpected demangled name '%s'", name);
}

// The walk of cp_find_first_component; PERMISSIVE is set inside template
// arguments and parentheses, where the closing character ends the scan.
static unsigned int find_first_component_aux(const char *name, int permissive) {
  unsigned int index = 0;
  // Set where an operator name may begin: at the start and after
  // separators, so that "operator<" does not open a template.
  int operator_possible = 1;

  for (;; ++index) {
    switch (name[index]) {
    case '<':
    case '(': {
      char closer = name[index] == '<' ? '>' : ')';
      index++;
      for (index += find_first_component_aux(name + index, 1); name[index] != closer;
           index += find_first_component_aux(name + index, 1)) {
        // Only an inner "::" may stop the scan before the closer; a lone
        // ':' (perhaps the last character) makes the name malformed.
        if (name[index] != ':' || name[index + 1] != ':') {
          demangled_name_complaint(name);
          return strlen(name);
        }
        index += 2;
      }
      operator_possible = 1;
      break;
    }
    case '>':
    case ')':
      if (permissive)
        return index;
      demangled_name_complaint(name);
      return strlen(name);
    case '\0':
    case ':':
      return index;
    case 'o':
      if (operator_possible && strncmp(name + index, "operator", 8) == 0) {
        index += 8;
        while (name[index] == ' ' || name[index] == '\t' || name[index] == '\n')
          index++;
        // Step over the operator's own brackets: "()", "<<", ">>", "->".
        if (name[index] == '(' || (name[index] == '<' && name[index + 1] == '<') ||
            ((name[index] == '>' || name[index] == '-') && name[index + 1] == '>'))
          index++;
        // "operator" at the very end: the walk must not step past the end.
        if (name[index] == '\0')
          return index;
        operator_possible = 0;
      } else
        operator_possible = 0;
      break;
    case ' ':
    case ',':
    case '.':
    case '&':
    case '*':
      operator_possible = 1;
      break;
    default:
      operator_possible = 0;
      break;
    }
  }
}

unsigned int cp_find_first_component(const char *name) {
  return find_first_component_aux(name, 0);
}

unsigned int cp_entire_prefix_len(const char *name) {
  unsigned int current_len = cp_find_first_component(name);
  unsigned int previous_len = 0;
  while (name[current_len] == ':') {
    previous_len = current_len;
    // A lone ':' at the end leaves nothing to scan.
    if (name[current_len + 1] == '\0')
      break;
    current_len += 2;
    current_len += cp_find_first_component(name + current_len);
  }
  return previous_len;
}

char *cp_canonicalize_string(const char *string) {
  // Plain identifiers are canonical as they stand, except the two integer
  // keywords that stand for longer names.
  bool identifier = string[0] == '_' || isalpha(static_cast<unsigned char>(string[0]));
  for (const char *p = string; identifier && *p != '\0'; p++)
    identifier = *p == '_' || isalnum(static_cast<unsigned char>(*p));
  if (identifier && strcmp(string, "unsigned") != 0 && strcmp(string, "signed") != 0)
    return nullptr;

  comp *tree = cp_demangled_name_to_comp(string, nullptr);
  if (tree == nullptr)
    return nullptr;
  size_t len = strlen(string);
  char *result = cp_comp_to_string(tree, static_cast<int>(len * 2));
  if (result != nullptr && strcmp(result, string) == 0) {
    xfree(result);
    return nullptr;
  }
  return result;
}

// The unqualified name in TREE: template arguments stay, scopes,
// parameters and qualifiers go.  Null when TREE names no function.
static comp *unqualified_name_from_comp(comp *tree) {
  comp *ret = tree, *last_template = nullptr;
  while (ret != nullptr && !name_end_kind_p(ret->type)) {
    switch (ret->type) {
    case DEMANGLE_COMPONENT_QUAL_NAME:
    case DEMANGLE_COMPONENT_LOCAL_NAME:
      ret = ret->u.s_binary.right;
      break;
    case DEMANGLE_COMPONENT_TYPED_NAME:
      ret = ret->u.s_binary.left;
      break;
    case DEMANGLE_COMPONENT_TEMPLATE:
      // Trees of mangled names can nest templates in ways no source name
      // does; such a name has no single unqualified name.
      if (last_template != nullptr)
        return nullptr;
      last_template = ret;
      ret = ret->u.s_binary.left;
      break;
    default:
      if (!qualifier_kind_p(ret->type))
        return nullptr;
      ret = ret->u.s_binary.left;
      break;
    }
  }
  if (ret == nullptr)
    return nullptr;
  if (last_template != nullptr) {
    last_template->u.s_binary.left = ret;
    return last_template;
  }
  return ret;
}

char *cp_func_name(const char *full_name) {
  comp *tree = cp_demangled_name_to_comp(full_name, nullptr);
  if (tree == nullptr)
    return nullptr;
  tree = unqualified_name_from_comp(tree);
  return tree != nullptr ? cp_comp_to_string(tree, 10) : nullptr;
}

char *cp_remove_params(const char *demangled_name) {
  if (demangled_name == nullptr)
    return nullptr;
  comp *tree = strip_qualifiers(cp_demangled_name_to_comp(demangled_name, nullptr));
  if (tree == nullptr || tree->type != DEMANGLE_COMPONENT_TYPED_NAME)
    return nullptr;
  return cp_comp_to_string(tree->u.s_binary.left, 10);
}

namespace {

// The tree of a physical name, with whatever storage it points into.
struct physname_tree {
  comp *tree = nullptr;
  void *storage = nullptr;   // the demangler's node block
  char *demangled = nullptr; // text the parsed tree points into
  ~physname_tree() {
    free(storage);
    xfree(demangled);
  }
};

// Mangled "_Z" names through the demangler's own trees; anything else (or
// a "_Z" name it rejects) demangled to text and parsed.
void physname_to_comp(const char *name, physname_tree *out) {
  if (name[0] == '_' && name[1] == 'Z') {
    out->tree = cplus_demangle_v3_components(name, DMGL_ANSI, &out->storage);
    if (out->tree != nullptr)
      return;
  }
  out->demangled = cplus_demangle(name, DMGL_ANSI);
  if (out->demangled == nullptr)
    return;
  out->tree = cp_demangled_name_to_comp(out->demangled, nullptr);
}

} // namespace

char *method_name_from_physname(const char *physname) {
  physname_tree t;
  physname_to_comp(physname, &t);
  if (t.tree == nullptr)
    return nullptr;
  comp *name = unqualified_name_from_comp(t.tree);
  return name != nullptr ? cp_comp_to_string(name, 10) : nullptr;
}

char *cp_class_name_from_physname(const char *physname) {
  physname_tree t;
  physname_to_comp(physname, &t);
  comp *top = strip_qualifiers(t.tree);
  if (top != nullptr && top->type == DEMANGLE_COMPONENT_TYPED_NAME)
    top = top->u.s_binary.left;
  if (top != nullptr && top->type == DEMANGLE_COMPONENT_TEMPLATE)
    top = top->u.s_binary.left;
  if (top == nullptr)
    return nullptr;

  comp *cur = top, *prev = nullptr;
  while (cur != nullptr && (cur->type == DEMANGLE_COMPONENT_QUAL_NAME ||
                            cur->type == DEMANGLE_COMPONENT_LOCAL_NAME)) {
    prev = cur;
    cur = cur->u.s_binary.right;
  }
  if (cur == nullptr ||
      (cur->type != DEMANGLE_COMPONENT_TEMPLATE && !name_end_kind_p(cur->type)))
    return nullptr;
  if (prev == nullptr || prev->u.s_binary.left == nullptr)
    return nullptr;
  // Drop the last component: the scope node becomes its own left side.
  *prev = *prev->u.s_binary.left;
  return cp_comp_to_string(top, 10);
}

// Whether TEXT, evaluated for its type only, gives a value with a type;
// errors and interrupts count as no.
static bool text_evaluates_to_type(const char *text) {
  bool typed = false;
  kvt_catch(uiout, mask_all, [&] {
    expression *expr = parse_expression(text);
    cleanup *chain = make_cleanup_free_expression(expr);
    value *val = evaluate_type(expr);
    typed = val != nullptr && value_type(val) != nullptr;
    do_cleanups(chain);
  });
  return typed;
}

int cp_validate_operator(const char *input) {
  static const char *const operator_tokens[] = {
      "++", "+=", "+",  "->*", "->", "--", "-=", "-",  "*=",  "*",  "/=", "/",  "%=", "%",
      "!=", "==", "!",  "&&",  "<<=", "<<", ">>=", ">>", "<=", "<",  ">=", ">",  "~",  "&=",
      "&",  "|=", "||", "|",   "^=", "^",  "=",  "()", "[]", ",",  "new", "delete"};
  const char *p = input;
  if (strncmp(p, "operator", 8) != 0)
    return 0;
  p += 8;
  while (*p == ' ' || *p == '\t')
    p++;

  for (const char *token : operator_tokens) {
    size_t len = strlen(token);
    if (strncmp(p, token, len) != 0)
      continue;
    p += len;
    if (strcmp(token, "new") != 0 && strcmp(token, "delete") != 0)
      return static_cast<int>(p - input);
    // new and delete, and their array forms.
    const char *q = p;
    while (*q == ' ' || *q == '\t')
      q++;
    if (*q != '[')
      return static_cast<int>(p - input);
    q++;
    while (*q == ' ' || *q == '\t')
      q++;
    if (*q == ']')
      return static_cast<int>(q + 1 - input);
    // An unclosed "[": the remaining spellings are tried from here.
  }

  // A conversion operator: the type name with any pointer and reference
  // declarators after it.
  while (*p != '\0' && *p != '*' && *p != '&' && *p != ' ')
    p++;
  while (*p == ' ' || *p == '\t')
    p++;
  while (*p == '*' || *p == '&') {
    p++;
    while (*p == ' ' || *p == '\t')
      p++;
  }
  std::string type_text(input + 8, p);
  if (!text_evaluates_to_type(type_text.c_str()))
    return 0;
  return static_cast<int>(p - input);
}

type *cp_lookup_rtti_type(const char *name, block *b) {
  symbol *rtti_sym = lookup_symbol(name, b, STRUCT_DOMAIN, nullptr);
  if (rtti_sym == nullptr) {
    warning(_("RTTI symbol not found for class '%s'"), name);
    return nullptr;
  }
  if (SYMBOL_CLASS(rtti_sym) != LOC_TYPEDEF) {
    warning(_("RTTI symbol for class '%s' is not a type"), name);
    return nullptr;
  }
  type *rtti_type = SYMBOL_TYPE(rtti_sym);
  switch (TYPE_CODE(rtti_type)) {
  case TYPE_CODE_STRUCT:
    return rtti_type;
  case TYPE_CODE_NAMESPACE:
    // A namespace and a class of the same name: no run-time type.
    warning(_("RTTI symbol for class '%s' is a namespace"), name);
    return nullptr;
  default:
    warning(_("RTTI symbol for class '%s' has bad type"), name);
    return nullptr;
  }
}

// ---- Overload candidates ----

// The list being built: SYM_RETURN_VAL_INDEX symbols and a null, in room
// for SYM_RETURN_VAL_SIZE; a size of -1 means that no list was started.
static symbol **sym_return_val;
static int sym_return_val_size = -1;
static int sym_return_val_index;

// Appends the symbols of BLOCK named NAME (without their parameters)
// that the list does not hold yet.
static void overload_list_add_block(const char *name, block *b) {
  if (b == nullptr)
    return;
  dict_iterator iter;
  for (symbol *sym = dict_iter_name_first(BLOCK_DICT(b), name, &iter); sym != nullptr;
       sym = dict_iter_name_next(name, &iter)) {
    if (SYMBOL_TYPE(sym) == nullptr)
      continue;
    bool seen = false;
    for (int i = 0; i < sym_return_val_index && !seen; i++)
      seen = strcmp(SYMBOL_LINKAGE_NAME(sym), SYMBOL_LINKAGE_NAME(sym_return_val[i])) == 0;
    if (seen)
      continue;
    char *sym_name = cp_remove_params(symbol_natural_name(sym));
    bool same = sym_name != nullptr && strcmp(sym_name, name) == 0;
    xfree(sym_name);
    if (!same)
      continue;
    if (sym_return_val_index + 3 > sym_return_val_size) {
      sym_return_val_size *= 2;
      sym_return_val = static_cast<symbol **>(
          xrealloc(sym_return_val, (sym_return_val_size + 1) * sizeof(symbol *)));
    }
    sym_return_val[sym_return_val_index++] = sym;
    sym_return_val[sym_return_val_index] = nullptr;
  }
}

// The candidates of FUNC_NAME in NAMESPACE alone, from the file of the
// selected block.
static void overload_list_add_namespace(const char *func_name, const char *the_namespace) {
  std::string name;
  if (the_namespace[0] != '\0') {
    name = the_namespace;
    name += "::";
  }
  name += func_name;
  block *b = cp_selected_block();
  if (b == nullptr)
    return;
  overload_list_add_block(name.c_str(), block_static_block(b));
  overload_list_add_block(name.c_str(), block_global_block(b));
}

namespace {
struct searching_directive {
  using_direct *u;
  explicit searching_directive(using_direct *d) : u(d) { u->searched = 1; }
  ~searching_directive() { u->searched = 0; }
};
} // namespace

// The candidates of the namespaces imported into NAMESPACE, then its own.
static void overload_list_add_using(const char *func_name, const char *the_namespace) {
  for (block *b = cp_selected_block(); b != nullptr; b = b->superblock)
    for (using_direct *u = block_using(b); u != nullptr; u = u->next) {
      if (u->searched || u->alias != nullptr || u->declaration != nullptr ||
          strcmp(the_namespace, u->import_dest) != 0)
        continue;
      searching_directive mark(u);
      overload_list_add_using(func_name, u->import_src);
    }
  overload_list_add_namespace(func_name, the_namespace);
}

// Every scope's candidates for the qualified NAME.
static void overload_list_add_qualified(const char *name) {
  objfile *o;
  // Files not read yet that may define NAME are read first.
  ALL_OBJFILES(o) {
    if (o->sf != nullptr && o->sf->qf != nullptr)
      o->sf->qf->expand_symtabs_for_function(o, name);
  }
  block *selected = cp_selected_block();
  for (block *b = selected; b != nullptr; b = b->superblock)
    overload_list_add_block(name, b);
  block *surrounding_static = selected != nullptr ? block_static_block(selected) : nullptr;
  symtab *s;
  ALL_PRIMARY_SYMTABS(o, s) {
    QUIT;
    overload_list_add_block(name, BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), GLOBAL_BLOCK));
  }
  ALL_PRIMARY_SYMTABS(o, s) {
    QUIT;
    block *b = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), STATIC_BLOCK);
    if (b != surrounding_static)
      overload_list_add_block(name, b);
  }
}

block *cp_test_selected_block;

block *cp_selected_block(void) {
  return cp_test_selected_block != nullptr ? cp_test_selected_block : get_selected_block(nullptr);
}

symbol **make_symbol_overload_list(const char *func_name, const char *the_namespace) {
  sym_return_val_size = 100;
  sym_return_val_index = 0;
  sym_return_val = static_cast<symbol **>(xmalloc((sym_return_val_size + 1) * sizeof(symbol *)));
  sym_return_val[0] = nullptr;
  // An error while symbols are read frees the list.
  struct list_guard {
    bool keep = false;
    ~list_guard() {
      if (!keep) {
        xfree(sym_return_val);
        sym_return_val = nullptr;
        sym_return_val_index = 0;
      }
    }
  } guard;

  overload_list_add_using(func_name, the_namespace);
  std::string name;
  if (the_namespace[0] != '\0') {
    name = the_namespace;
    name += "::";
  }
  name += func_name;
  overload_list_add_qualified(name.c_str());
  guard.keep = true;
  return sym_return_val;
}

// The namespaces of TYPE's name and of its public bases' names.
static void overload_list_add_adl_namespace(type *t, const char *func_name) {
  while (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF ||
         TYPE_CODE(t) == TYPE_CODE_ARRAY || TYPE_CODE(t) == TYPE_CODE_TYPEDEF)
    t = TYPE_CODE(t) == TYPE_CODE_TYPEDEF ? check_typedef(t) : TYPE_TARGET_TYPE(t);
  const char *type_name = TYPE_NAME(t);
  if (type_name == nullptr)
    return;
  unsigned int prefix_len = cp_entire_prefix_len(type_name);
  if (prefix_len != 0) {
    std::string the_namespace(type_name, prefix_len);
    overload_list_add_namespace(func_name, the_namespace.c_str());
  }
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT)
    for (int i = 0; i < TYPE_N_BASECLASSES(t); i++)
      if (!TYPE_FIELD_PRIVATE(t, i) && !TYPE_FIELD_PROTECTED(t, i))
        overload_list_add_adl_namespace(TYPE_BASECLASS(t, i), func_name);
}

symbol **make_symbol_overload_list_adl(type **arg_types, int nargs, const char *func_name) {
  kvt_assert(sym_return_val_size != -1);
  for (int i = 0; i < nargs; i++)
    overload_list_add_adl_namespace(arg_types[i], func_name);
  return sym_return_val;
}

static void maint_cplus_command(char *, int) {
  printf_unfiltered(_("\"maintenance cplus\" must be followed by the name of a command.\n"));
  help_list(maint_cplus_cmd_list, "maintenance cplus ", all_commands, kvt_stdout);
}

static void first_component_command(char *arg, int) {
  if (arg == nullptr)
    return;
  unsigned int len = cp_find_first_component(arg);
  printf_unfiltered("%.*s\n", static_cast<int>(len), arg);
}

void _initialize_cp_support(void) {
  add_prefix_cmd("cplus", class_maintenance, maint_cplus_command, _("C++ maintenance commands."),
                 &maint_cplus_cmd_list, "maintenance cplus ", 0, &maintenancelist);
  add_alias_cmd("cp", "cplus", class_maintenance, 1, &maintenancelist);
  add_cmd("first_component", class_maintenance, first_component_command,
          _("Print the first class/namespace component of NAME."), &maint_cplus_cmd_list);
}
