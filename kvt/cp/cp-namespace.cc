// C++ namespaces: recording the scopes and imports of blocks, and looking
// names up through namespaces and what is imported into them.
#include "kvt/cp/cp-namespace.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"

#include <string>
#include <vector>

#include "kvt/cli/cli-decode.h"
#include "kvt/cp/cp-support.h"
#include "kvt/defs.h"
#include "kvt/value/kvttypes.h"

static const char anonymous_namespace[] = "(anonymous namespace)";
enum { ANONYMOUS_NAMESPACE_LEN = sizeof anonymous_namespace - 1 };

int cp_is_anonymous(const char *namespace_name) {
  return strstr(namespace_name, anonymous_namespace) != nullptr;
}

void cp_set_block_scope(const symbol *sym, block *b, objalloc *obstack,
                        const char *processing_current_prefix,
                        int processing_has_namespace_info) {
  if (processing_has_namespace_info) {
    block_set_scope(
        b,
        obsavestring(processing_current_prefix,
                     static_cast<int>(strlen(processing_current_prefix)), obstack),
        obstack);
    return;
  }
  // Without namespace information the function's own name tells the scope
  // (for a method, its class too).
  const char *name = symbol_demangled_name(sym);
  if (name != nullptr) {
    unsigned int prefix_len = cp_entire_prefix_len(name);
    block_set_scope(b, obsavestring(name, static_cast<int>(prefix_len), obstack), obstack);
  }
}

static bool same_or_both_null(const char *a, const char *b) {
  return (a == nullptr && b == nullptr) || (a != nullptr && b != nullptr && strcmp(a, b) == 0);
}

void cp_add_using_directive(const char *dest, const char *src, const char *alias,
                            const char *declaration, objalloc *obstack) {
  for (using_direct *u = using_directives; u != nullptr; u = u->next)
    if (strcmp(u->import_src, src) == 0 && strcmp(u->import_dest, dest) == 0 &&
        same_or_both_null(u->alias, alias) && same_or_both_null(u->declaration, declaration))
      return;

  auto *u = static_cast<using_direct *>(objalloc_alloc(obstack, sizeof(using_direct)));
  if (u == nullptr)
    nomem(sizeof(using_direct));
  memset(u, 0, sizeof *u);
  auto save = [&](const char *s) {
    return s != nullptr ? obsavestring(s, static_cast<int>(strlen(s)), obstack) : nullptr;
  };
  u->import_src = save(src);
  u->import_dest = save(dest);
  u->alias = save(alias);
  u->declaration = save(declaration);
  u->next = using_directives;
  using_directives = u;
}

void cp_scan_for_anonymous_namespaces(const symbol *sym) {
  const char *name = symbol_demangled_name(sym);
  if (name == nullptr || !cp_is_anonymous(name))
    return;
  unsigned int previous_component = 0;
  unsigned int next_component = cp_find_first_component(name);
  while (name[next_component] == ':' && name[next_component + 1] == ':') {
    if (next_component - previous_component == ANONYMOUS_NAMESPACE_LEN &&
        strncmp(name + previous_component, anonymous_namespace, ANONYMOUS_NAMESPACE_LEN) == 0) {
      // A::(anonymous namespace) is imported into A.
      int dest_len = previous_component == 0 ? 0 : static_cast<int>(previous_component) - 2;
      std::string dest(name, dest_len);
      std::string src(name, next_component);
      cp_add_using_directive(dest.c_str(), src.c_str(), nullptr, nullptr,
                             SYMBOL_SYMTAB(sym)->objfile->objfile_obstack);
    }
    previous_component = next_component + 2;
    next_component = previous_component + cp_find_first_component(name + previous_component);
  }
}

// ---- Possible namespaces ----

// Each object file's block of possible namespace symbols is kept apart
// from its global and static blocks so that ordinary lookups never see it:
// the third block of a symbol table of its own, "<<C++-namespaces>>", made
// on first use.  The table and its symbols live on the file's pool; the
// growing dictionary is freed with the file.  The table stays off the
// file's list of source tables, so file listings and lookups by file name
// never meet it.
static const struct objfile_data *possible_namespace_key;

static void free_possible_namespace_symtab(objfile *, void *datum) {
  symtab *st = static_cast<symtab *>(datum);
  block *b = BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), FIRST_LOCAL_BLOCK);
  dict_free(BLOCK_DICT(b));
}

static block *get_possible_namespace_block(objfile *o) {
  if (auto *st = static_cast<symtab *>(objfile_data(o, possible_namespace_key)))
    return BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), FIRST_LOCAL_BLOCK);
  objalloc *pool = o->objfile_obstack;
  auto *bv = static_cast<blockvector *>(
      objalloc_alloc(pool, sizeof(blockvector) + 2 * sizeof(block *)));
  bv->nblocks = 3;
  bv->map = nullptr;
  for (int i = 0; i < 3; i++) {
    block *b = new (objalloc_alloc(pool, sizeof(block))) block();
    b->dict = i == FIRST_LOCAL_BLOCK ? dict_create_hashed_expandable()
                                     : dict_create_linear(pool, nullptr);
    b->superblock = i == GLOBAL_BLOCK ? nullptr : bv->block[i - 1];
    bv->block[i] = b;
  }
  auto *st = new (objalloc_alloc(pool, sizeof(symtab))) symtab();
  st->blockvector = bv;
  st->filename = "<<C++-namespaces>>";
  st->language = language_cplus;
  st->free_code = free_nothing;
  st->objfile = o;
  set_objfile_data(o, possible_namespace_key, st);
  return bv->block[FIRST_LOCAL_BLOCK];
}

// Adds the prefix of NAME of LEN characters unless present: true when it
// was (its own prefixes are then taken as present too).
static bool check_one_possible_namespace_symbol(const char *name, int len, objfile *o) {
  block *b = get_possible_namespace_block(o);
  std::string prefix(name, len);
  if (lookup_symbol_aux_block(prefix.c_str(), b, VAR_DOMAIN) != nullptr)
    return true;
  type *t = init_type(TYPE_CODE_NAMESPACE, 0, 0, prefix.c_str(), o);
  TYPE_TAG_NAME(t) = TYPE_NAME(t);
  symbol *sym = new (objalloc_alloc(o->objfile_obstack, sizeof(symbol))) symbol();
  sym->name = obsavestring(prefix.c_str(), len, o->objfile_obstack);
  sym->language = language_cplus;
  sym->domain = VAR_DOMAIN;
  sym->aclass = LOC_TYPEDEF;
  sym->type = t;
  sym->symtab = static_cast<symtab *>(objfile_data(o, possible_namespace_key));
  dict_add_symbol(BLOCK_DICT(b), sym);
  return false;
}

// The prefixes of NAME ending before a top-level "::", longest first.
static bool check_possible_namespace_symbols_loop(const char *name, unsigned int len,
                                                  objfile *o) {
  if (name[len] != ':' || name[len + 1] != ':')
    return false;
  unsigned int next_len = len + 2;
  next_len += cp_find_first_component(name + next_len);
  bool done = check_possible_namespace_symbols_loop(name, next_len, o);
  if (!done)
    done = check_one_possible_namespace_symbol(name, static_cast<int>(len), o);
  return done;
}

void cp_check_possible_namespace_symbols(const char *name, objfile *o) {
  check_possible_namespace_symbols_loop(name, cp_find_first_component(name), o);
}

// NAME in NAMESPACE alone: this file's static block, then the global
// blocks (for an anonymous namespace only this file's).
static symbol *cp_lookup_symbol_in_namespace(const char *namespace_name, const char *name,
                                             block *b, domain_enum domain) {
  std::string full;
  if (namespace_name[0] != '\0') {
    full = namespace_name;
    full += "::";
  }
  full += name;
  if (symbol *sym = lookup_symbol_static(full.c_str(), b, domain))
    return sym;
  if (cp_is_anonymous(namespace_name)) {
    block *global = block_global_block(b);
    return global != nullptr ? lookup_symbol_aux_block(full.c_str(), global, domain) : nullptr;
  }
  if (symbol *sym = lookup_symbol_global(full.c_str(), b, domain))
    return sym;
  // Possibly a namespace that no reader recorded as a symbol.
  if (domain == VAR_DOMAIN) {
    objfile *o;
    ALL_OBJFILES(o) {
      if (symbol *sym =
              lookup_symbol_aux_block(full.c_str(), get_possible_namespace_block(o), domain))
        return sym;
    }
  }
  return nullptr;
}

namespace {
// Marks a directive as being applied for as long as the lookup through it
// runs, errors included.
struct searching {
  using_direct *u;
  explicit searching(using_direct *d) : u(d) { u->searched = 1; }
  ~searching() { u->searched = 0; }
};
} // namespace

symbol *cp_lookup_symbol_imports(const char *scope, const char *name, block *b,
                                 domain_enum domain, int declaration_only, int search_parents) {
  if (!declaration_only)
    if (symbol *sym = cp_lookup_symbol_in_namespace(scope, name, b, domain))
      return sym;

  for (using_direct *u = block_using(b); u != nullptr; u = u->next) {
    size_t len = strlen(u->import_dest);
    bool applies = search_parents ? strncmp(scope, u->import_dest, len) == 0 &&
                                        (len == 0 || scope[len] == ':' || scope[len] == '\0')
                                  : strcmp(scope, u->import_dest) == 0;
    if (!applies || u->searched)
      continue;
    searching mark(u);

    symbol *sym = nullptr;
    if (u->declaration != nullptr &&
        strcmp(name, u->alias != nullptr ? u->alias : u->declaration) == 0)
      sym = cp_lookup_symbol_in_namespace(u->import_src, u->declaration, b, domain);
    if (declaration_only || sym != nullptr || u->declaration != nullptr) {
      if (sym != nullptr)
        return sym;
      continue;
    }
    if (u->alias == nullptr)
      sym = cp_lookup_symbol_imports(u->import_src, name, b, domain, 0, 0);
    else if (strcmp(name, u->alias) == 0)
      sym = cp_lookup_symbol_in_namespace(scope, u->import_src, b, domain);
    if (sym != nullptr)
      return sym;
  }
  return nullptr;
}

symbol *cp_lookup_symbol_namespace(const char *scope, const char *name, block *b,
                                   domain_enum domain) {
  if (symbol *sym = cp_lookup_symbol_in_namespace(scope, name, b, domain))
    return sym;
  for (; b != nullptr; b = b->superblock)
    if (symbol *sym = cp_lookup_symbol_imports(scope, name, b, domain, 0, 1))
      return sym;
  return nullptr;
}

symbol *cp_lookup_symbol_nonlocal(const char *name, block *b, domain_enum domain) {
  const char *scope = block_scope(b);
  // The ends of the scope's components, found without a parse so that
  // template arguments and operator names stay whole.
  std::vector<unsigned int> ends;
  for (unsigned int len = cp_find_first_component(scope);; len += cp_find_first_component(scope + len)) {
    ends.push_back(len);
    if (scope[len] != ':' || scope[len + 1] != ':')
      break;
    len += 2;
  }
  // Innermost namespace first, the global namespace last.
  for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
    if (*it == 0)
      continue;
    std::string prefix(scope, *it);
    if (symbol *sym = cp_lookup_symbol_in_namespace(prefix.c_str(), name, b, domain))
      return sym;
  }
  if (symbol *sym = cp_lookup_symbol_in_namespace("", name, b, domain))
    return sym;
  return cp_lookup_symbol_namespace(scope, name, b, domain);
}

symbol *cp_lookup_symbol_imports_or_template(const char *scope, const char *name, block *b,
                                             domain_enum domain) {
  // The template parameters of a function body's function and of its
  // classes join here once types carry their template arguments.
  return cp_lookup_symbol_imports(scope, name, b, domain, 1, 1);
}

type *cp_lookup_nested_type(type *parent_type, const char *nested_name, block *b) {
  switch (TYPE_CODE(parent_type)) {
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_NAMESPACE:
  case TYPE_CODE_UNION: {
    const char *parent_name = TYPE_TAG_NAME(parent_type);
    if (parent_name == nullptr)
      return nullptr;
    symbol *sym = cp_lookup_symbol_namespace(parent_name, nested_name, b, VAR_DOMAIN);
    if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPEDEF)
      return SYMBOL_TYPE(sym);
    // A type nested in a class of another file's static scope.
    std::string qualified = std::string(parent_name) + "::" + nested_name;
    sym = lookup_static_symbol_aux(qualified.c_str(), VAR_DOMAIN);
    if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPEDEF)
      return SYMBOL_TYPE(sym);
    return nullptr;
  }
  default:
    internal_error(__FILE__, __LINE__,
                   _("cp_lookup_nested_type called on a non-aggregate type."));
  }
}

// NAME inside the namespaces of SCOPE from its LENGTH-th character on,
// innermost first.
static type *cp_lookup_transparent_type_loop(const char *name, const char *scope, int length) {
  int scope_length = length + static_cast<int>(cp_find_first_component(scope + length));
  if (scope[scope_length] == ':' && scope[scope_length + 1] == ':')
    if (type *t = cp_lookup_transparent_type_loop(name, scope, scope_length + 2))
      return t;
  std::string full_name = std::string(scope, scope_length) + "::" + name;
  return basic_lookup_transparent_type(full_name.c_str());
}

type *cp_lookup_transparent_type(const char *name) {
  if (type *t = basic_lookup_transparent_type(name))
    return t;
  const char *scope = block_scope(cp_selected_block());
  if (scope[0] == '\0')
    return nullptr;
  return cp_lookup_transparent_type_loop(name, scope, 0);
}

static void maintenance_cplus_namespace(char *, int) {
  printf_unfiltered(_("Possible namespaces:\n"));
  objfile *o;
  ALL_OBJFILES(o) {
    dict_iterator iter;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(get_possible_namespace_block(o), iter, sym) {
      printf_unfiltered("%s\n", demangle ? symbol_natural_name(sym) : SYMBOL_LINKAGE_NAME(sym));
    }
  }
}

void _initialize_cp_namespace(void) {
  possible_namespace_key =
      register_objfile_data_with_cleanup(nullptr, free_possible_namespace_symtab);
  add_cmd("namespace", class_maintenance, maintenance_cplus_namespace,
          _("Print the list of possible C++ namespaces."), &maint_cplus_cmd_list);
}
