// C++ namespace lookups over small symbol tables: innermost namespace
// first, imports with their cycles, using declarations, namespace aliases
// and anonymous namespaces, and the recording of imports and scopes.
#include <algorithm>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-namespace.h"
#include "kvt/cp/cp-support.h"
#include "kvt/value/kvttypes.h"
#include "tests/unit/kvt/cp_test_shell.h"
#include "tests/unit/kvt/cp_test_symbols.h"
#include "tests/unit/kvt/cp_test_types.h"

namespace {

class CpNamespace : public CpShell {
protected:
  void SetUp() override {
    CpShell::SetUp();
    file = cp_test_objfile();
    file_static = cp_test_static_block(file);
  }
  void TearDown() override { cp_test_free_objfiles(); }

  // A function body inside FILE_STATIC whose scope is SCOPE.
  block *body(const char *scope) {
    block *b = cp_test_block(file_static, nullptr);
    block_set_scope(b, scope, file->objfile_obstack);
    return b;
  }
  symbol *global(const char *name, objfile *o = nullptr) {
    o = o != nullptr ? o : file;
    return cp_test_symbol(cp_test_global_block(o), o, name);
  }
  // Attaches the pending directives to B, as the builder does when it
  // finishes a block.
  void attach(block *b) {
    block_set_using(b, using_directives, file->objfile_obstack);
    using_directives = nullptr;
  }
  void import(block *b, const char *dest, const char *src, const char *alias = nullptr,
              const char *declaration = nullptr) {
    using_direct *saved = using_directives;
    using_directives = block_using(b);
    cp_add_using_directive(dest, src, alias, declaration, file->objfile_obstack);
    block_set_using(b, using_directives, file->objfile_obstack);
    using_directives = saved;
  }
  static std::string found(symbol *s) { return s != nullptr ? s->name : "none"; }

  objfile *file = nullptr;
  block *file_static = nullptr;
};

TEST_F(CpNamespace, InnermostNamespaceFirst) {
  block *b = body("A::B");
  global("x");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("x", b, VAR_DOMAIN)), "x");
  global("A::x");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("x", b, VAR_DOMAIN)), "A::x");
  cp_test_symbol(file_static, file, "A::B::x");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("x", b, VAR_DOMAIN)), "A::B::x");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("x", b, STRUCT_DOMAIN)), "none");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("y", b, VAR_DOMAIN)), "none");
  // Template arguments and operators inside the scope stay whole.
  block *t = body("S<A::B>::operator<");
  global("S<A::B>::y");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("y", t, VAR_DOMAIN)), "S<A::B>::y");
}

TEST_F(CpNamespace, UsingDirectivesAndTheirCycles) {
  block *b = body("A::B");
  global("N::z");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("z", b, VAR_DOMAIN)), "none");
  // using namespace N inside A applies in A::B too.
  import(b, "A", "N");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("z", b, VAR_DOMAIN)), "N::z");
  // ... but not inside a sibling of the destination's name.
  block *c = body("AB");
  block_set_using(c, block_using(b), file->objfile_obstack);
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("z", c, VAR_DOMAIN)), "none");

  // M and N import each other: a name in neither is simply not found, and
  // one in either is found from the other.
  block *d = body("M");
  import(d, "M", "N");
  import(d, "N", "M");
  EXPECT_EQ(found(cp_lookup_symbol_namespace("M", "nowhere", d, VAR_DOMAIN)), "none");
  EXPECT_EQ(found(cp_lookup_symbol_namespace("M", "z", d, VAR_DOMAIN)), "N::z");
  global("M::w");
  EXPECT_EQ(found(cp_lookup_symbol_namespace("N", "w", d, VAR_DOMAIN)), "M::w");
  for (using_direct *u = block_using(d); u != nullptr; u = u->next)
    EXPECT_EQ(u->searched, 0);
}

TEST_F(CpNamespace, DeclarationsAndAliases) {
  block *b = body("");
  global("N::x");
  global("N");
  // using N::x in the global scope.
  import(b, "", "N", nullptr, "x");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("x", b, VAR_DOMAIN)), "N::x");
  EXPECT_EQ(found(cp_lookup_symbol_imports_or_template("", "x", b, VAR_DOMAIN)), "N::x");
  // A declaration imports only its own name.
  global("N::other");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("other", b, VAR_DOMAIN)), "none");
  // A declaration under another name.
  import(b, "", "N", "renamed", "other");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("renamed", b, VAR_DOMAIN)), "N::other");
  // namespace al = N: looking up al finds what N names here.
  import(b, "", "N", "al");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("al", b, VAR_DOMAIN)), "N");
  // A whole-namespace import is not a declaration: local blocks, which
  // apply declarations only, do not follow it.
  block *c = body("");
  import(c, "", "N");
  EXPECT_EQ(found(cp_lookup_symbol_imports_or_template("", "other", c, VAR_DOMAIN)), "none");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("other", c, VAR_DOMAIN)), "N::other");
}

TEST_F(CpNamespace, PendingDirectivesAreRecordedOnce) {
  cp_add_using_directive("A", "N", nullptr, nullptr, file->objfile_obstack);
  cp_add_using_directive("A", "N", nullptr, nullptr, file->objfile_obstack);
  cp_add_using_directive("A", "N", "al", nullptr, file->objfile_obstack);
  cp_add_using_directive("A", "N", nullptr, "x", file->objfile_obstack);
  cp_add_using_directive("", "N", nullptr, nullptr, file->objfile_obstack);
  int count = 0;
  for (using_direct *u = using_directives; u != nullptr; u = u->next)
    count++;
  EXPECT_EQ(count, 4);
  // Most recent first, copied.
  EXPECT_STREQ(using_directives->import_dest, "");
  EXPECT_STREQ(using_directives->next->declaration, "x");
  EXPECT_EQ(using_directives->next->alias, nullptr);
  EXPECT_EQ(using_directives->searched, 0);
}

TEST_F(CpNamespace, AnonymousNamespaces) {
  auto scan = [&](const char *demangled) {
    symbol *s = global("f");
    cp_test_set_demangled_name(s, demangled);
    cp_scan_for_anonymous_namespaces(s);
    std::string r;
    for (using_direct *u = using_directives; u != nullptr; u = u->next)
      r += std::string("[") + u->import_dest + " <- " + u->import_src + "]";
    using_directives = nullptr;
    return r;
  };
  EXPECT_EQ(scan("(anonymous namespace)::f()"), "[ <- (anonymous namespace)]");
  EXPECT_EQ(scan("A::(anonymous namespace)::B::(anonymous namespace)::g(int)"),
            "[A::(anonymous namespace)::B <- A::(anonymous namespace)::B::(anonymous namespace)]"
            "[A <- A::(anonymous namespace)]");
  EXPECT_EQ(scan("A::f(int)"), "");
  EXPECT_EQ(scan("(anonymous namespace)"), "");
  EXPECT_EQ(scan("f((anonymous namespace)::T)"), "");
  EXPECT_EQ(scan("(anonymous namespace):"), "");
  EXPECT_NE(cp_is_anonymous("a::(anonymous namespace)"), 0);
  EXPECT_EQ(cp_is_anonymous("a::(anonymous)"), 0);

  // A name of another file's anonymous namespace is not found from here.
  objfile *other = cp_test_objfile();
  cp_test_static_block(other);
  global("(anonymous namespace)::h", other);
  block *b = body("(anonymous namespace)");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("h", b, VAR_DOMAIN)), "none");
  global("(anonymous namespace)::h");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("h", b, VAR_DOMAIN)), "(anonymous namespace)::h");
  EXPECT_EQ(SYMBOL_SYMTAB(cp_lookup_symbol_nonlocal("h", b, VAR_DOMAIN))->objfile, file);
}

TEST_F(CpNamespace, BlockScopes) {
  symbol *fn = global("f");
  cp_test_set_demangled_name(fn, "geo::Shape::area() const");
  block *b = cp_test_block(file_static, fn);
  cp_set_block_scope(fn, b, file->objfile_obstack, "ignored", 0);
  EXPECT_STREQ(block_scope(b), "geo::Shape");
  cp_set_block_scope(fn, b, file->objfile_obstack, "geo::detail", 1);
  EXPECT_STREQ(block_scope(b), "geo::detail");
  block *inner = cp_test_block(b, nullptr);
  EXPECT_STREQ(block_scope(inner), "geo::detail");
  cp_test_set_demangled_name(fn, nullptr);
  block *c = cp_test_block(file_static, fn);
  cp_set_block_scope(fn, c, file->objfile_obstack, "", 0);
  EXPECT_STREQ(block_scope(c), "");
}

TEST_F(CpNamespace, MaintenanceCommand) {
  EXPECT_EQ(run("maintenance cplus namespace"), "Possible namespaces:\n");
}

} // namespace

namespace {

// Overload candidates over the same small symbol tables, and the class
// types named by virtual tables.
class CpOverloadList : public CpNamespace {
protected:
  void SetUp() override {
    CpNamespace::SetUp();
    arch = get_current_arch();
    fn = keep(lookup_function_type(builtin_type(arch)->builtin_int));
  }
  symbol *function(block *b, const char *name, objfile *o = nullptr) {
    return cp_test_symbol(b, o != nullptr ? o : file, name, VAR_DOMAIN, LOC_BLOCK, fn);
  }
  type *klass(const char *name, std::initializer_list<type *> bases,
              std::initializer_list<int> private_bases = {}) {
    return keep(cp_test_class(arch, name, {bases, private_bases}));
  }
  static std::string names(symbol **list) {
    std::string r;
    for (symbol **p = list; *p != nullptr; p++)
      r += std::string(r.empty() ? "" : " ") + (*p)->name;
    return r;
  }
  kvtarch *arch = nullptr;
  type *fn = nullptr;
};

// Without frames every global and static block is searched; the
// namespace steps add nothing.
TEST_F(CpOverloadList, WithoutFrames) {
  objfile *other = cp_test_objfile();
  block *other_static = cp_test_static_block(other);
  function(cp_test_global_block(file), "f(int)");
  function(file_static, "f(char)");
  function(other_static, "f(double)", other);
  function(cp_test_global_block(other), "f(int)", other);  // same linkage name
  function(cp_test_global_block(file), "g(int)");
  function(cp_test_global_block(file), "N::f(int*)");
  cp_test_symbol(cp_test_global_block(file), file, "f");  // no type
  symbol **list = make_symbol_overload_list("f", "");
  EXPECT_EQ(names(list), "f(int) f(char) f(double)");
  xfree(list);
  list = make_symbol_overload_list("f", "N");
  EXPECT_EQ(names(list), "N::f(int*)");
  xfree(list);
}

TEST_F(CpOverloadList, ImportedNamespacesFromTheSelectedBlock) {
  block *body = cp_test_block(file_static, nullptr);
  cp_test_selected_block = body;
  import(body, "", "N");
  import(body, "N", "K");
  import(body, "K", "N");  // a cycle
  function(cp_test_global_block(file), "N::f(int*)");
  function(cp_test_global_block(file), "K::f(long)");
  function(file_static, "f(int)");
  function(body, "f(char)");
  symbol **list = make_symbol_overload_list("f", "");
  // N through the cycle's far end first, then K, then the global
  // namespace's own, then the selected block's.
  EXPECT_EQ(names(list), "N::f(int*) K::f(long) f(int) f(char)");
  xfree(list);
  for (using_direct *u = block_using(body); u != nullptr; u = u->next)
    EXPECT_EQ(u->searched, 0);
}

TEST_F(CpOverloadList, GrowsPastItsFirstCapacity) {
  for (int i = 0; i < 150; i++)
    function(cp_test_global_block(file), ("f(T" + std::to_string(i) + ")").c_str());
  symbol **list = make_symbol_overload_list("f", "");
  int n = 0;
  while (list[n] != nullptr)
    n++;
  EXPECT_EQ(n, 150);
  xfree(list);
  // A new list starts empty.
  list = make_symbol_overload_list("nothing", "");
  EXPECT_EQ(list[0], nullptr);
  xfree(list);
}

// A pointer to an array of N::S, whose public base is M::B and private
// base P::C: N and M are searched, P is not.
TEST_F(CpOverloadList, ArgumentDependentLookup) {
  cp_test_selected_block = cp_test_block(file_static, nullptr);
  type *mb = klass("M::B", {});
  type *pc = klass("P::C", {});
  type *ns = klass("N::S", {mb, pc}, {1});
  type *arg = lookup_pointer_type(keep(lookup_array_range_type(ns, 0, 1)));
  for (const char *name : {"N::h(N::S*)", "M::h(M::B*)", "P::h(P::C*)"})
    function(cp_test_global_block(file), name);
  symbol **list = make_symbol_overload_list("h", "");
  EXPECT_EQ(names(list), "");
  list = make_symbol_overload_list_adl(&arg, 1, "h");
  EXPECT_EQ(names(list), "N::h(N::S*) M::h(M::B*)");
  xfree(list);
  // Without frames argument-dependent lookup has no file to search.
  cp_test_selected_block = nullptr;
  list = make_symbol_overload_list("h", "");
  list = make_symbol_overload_list_adl(&arg, 1, "h");
  EXPECT_EQ(names(list), "");
  xfree(list);
}

TEST_F(CpOverloadList, RunTimeTypeLookup) {
  type *shape = klass("geo::Shape", {});
  type *space = keep(arch_type(arch, TYPE_CODE_NAMESPACE, 0, "geo"));
  // Each case holds its one symbol in a block of its own.
  struct {
    address_class aclass;
    type *t;
    type *expected;
    const char *warning;
  } cases[] = {
      {LOC_UNDEF, nullptr, nullptr, "warning: RTTI symbol not found for class 'geo::Shape'\n"},
      {LOC_BLOCK, shape, nullptr, "warning: RTTI symbol for class 'geo::Shape' is not a type\n"},
      {LOC_TYPEDEF, space, nullptr,
       "warning: RTTI symbol for class 'geo::Shape' is a namespace\n"},
      {LOC_TYPEDEF, fn, nullptr, "warning: RTTI symbol for class 'geo::Shape' has bad type\n"},
      {LOC_TYPEDEF, shape, shape, ""},
  };
  for (const auto &c : cases) {
    block *b = cp_test_block(file_static, nullptr);
    if (c.t != nullptr)
      cp_test_symbol(b, file, "geo::Shape", STRUCT_DOMAIN, c.aclass, c.t);
    take(kvt_stderr);
    EXPECT_EQ(cp_lookup_rtti_type("geo::Shape", b), c.expected);
    // A warning starts on a fresh line.
    std::string err = take(kvt_stderr);
    err.erase(0, err.find_first_not_of('\n') == std::string::npos ? err.size()
                                                                   : err.find_first_not_of('\n'));
    EXPECT_EQ(err, c.warning);
  }
}

} // namespace

namespace {

class CpTypes : public CpOverloadList {
protected:
  // The listing's lines after its heading, sorted: the block's dictionary
  // is hashed, so its order is the hash's.
  static std::string sorted(std::string listing) {
    std::vector<std::string> lines;
    size_t start = listing.find('\n') + 1;
    for (size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(listing.substr(start, end + 1 - start));
    std::sort(lines.begin(), lines.end());
    std::string r = listing.substr(0, listing.find('\n') + 1);
    for (const std::string &l : lines)
      r += l;
    return r;
  }
};

TEST_F(CpTypes, PossibleNamespaces) {
  EXPECT_EQ(run("maintenance cplus namespace"), "Possible namespaces:\n");
  cp_check_possible_namespace_symbols("A::B::f(C::D)", file);
  EXPECT_EQ(sorted(run("maintenance cplus namespace")), "Possible namespaces:\nA\nA::B\n");
  // Present prefixes end the scan.
  cp_check_possible_namespace_symbols("A::B::g", file);
  cp_check_possible_namespace_symbols("A::E<X::Y>::h", file);
  EXPECT_EQ(sorted(run("maintenance cplus namespace")),
            "Possible namespaces:\nA\nA::B\nA::E<X::Y>\n");
  cp_check_possible_namespace_symbols("plain", file);
  // Variable lookups find them last.
  block *b = body("");
  symbol *ns = cp_lookup_symbol_nonlocal("A", b, VAR_DOMAIN);
  ASSERT_NE(ns, nullptr);
  EXPECT_EQ(ns->aclass, LOC_TYPEDEF);
  EXPECT_EQ(TYPE_CODE(SYMBOL_TYPE(ns)), TYPE_CODE_NAMESPACE);
  EXPECT_STREQ(TYPE_TAG_NAME(SYMBOL_TYPE(ns)), "A");
  EXPECT_EQ(cp_lookup_symbol_nonlocal("A", b, STRUCT_DOMAIN), nullptr);
  // A real symbol of the name wins.
  global("A");
  EXPECT_EQ(cp_lookup_symbol_nonlocal("A", b, VAR_DOMAIN)->aclass, LOC_UNDEF);
}

TEST_F(CpTypes, NestedTypes) {
  type *outer = klass("Outer", {});
  TYPE_TAG_NAME(outer) = "Outer";
  type *inner = klass("Outer::Inner", {});
  cp_test_symbol(cp_test_global_block(file), file, "Outer::Inner", VAR_DOMAIN,
                     LOC_TYPEDEF, inner);
  block *b = body("");
  EXPECT_EQ(cp_lookup_nested_type(outer, "Inner", b), inner);
  EXPECT_EQ(cp_lookup_nested_type(outer, "Missing", b), nullptr);
  // Only in another file's static scope.
  objfile *other = cp_test_objfile();
  block *other_static = cp_test_static_block(other);
  type *deep = klass("Outer::Deep", {});
  cp_test_symbol(other_static, other, "Outer::Deep", VAR_DOMAIN, LOC_TYPEDEF, deep);
  EXPECT_EQ(cp_lookup_nested_type(outer, "Deep", b), deep);
  // Not a typedef: no type.
  cp_test_symbol(cp_test_global_block(file), file, "Outer::var", VAR_DOMAIN,
                     LOC_UNDEF, inner);
  EXPECT_EQ(cp_lookup_nested_type(outer, "var", b), nullptr);
  // No tag name: no nested types.
  type *anonymous = klass("anon", {});
  TYPE_TAG_NAME(anonymous) = nullptr;
  EXPECT_EQ(cp_lookup_nested_type(anonymous, "Inner", b), nullptr);
}

TEST_F(CpTypes, TransparentTypesInsideTheScope) {
  auto complete = [&](const char *name) {
    type *t = klass(name, {});
    append_composite_type_field(t, "x", builtin_type(arch)->builtin_int);
    cp_test_symbol(cp_test_global_block(file), file, name, STRUCT_DOMAIN,
                       LOC_TYPEDEF, t);
    return t;
  };
  cp_test_selected_block = body("A::B");
  EXPECT_EQ(cp_lookup_transparent_type("T"), nullptr);
  type *at = complete("A::T");
  EXPECT_EQ(cp_lookup_transparent_type("T"), at);
  type *abt = complete("A::B::T");
  EXPECT_EQ(cp_lookup_transparent_type("T"), abt);
  type *global_t = complete("T");
  EXPECT_EQ(cp_lookup_transparent_type("T"), global_t);
  // An opaque declaration does not count.
  type *opaque = klass("U", {});
  TYPE_STUB(opaque) = 1;
  cp_test_symbol(cp_test_global_block(file), file, "U", STRUCT_DOMAIN, LOC_TYPEDEF,
                     opaque);
  EXPECT_EQ(cp_lookup_transparent_type("U"), nullptr);
}

} // namespace
