// C++ namespace lookups over small symbol tables: innermost namespace
// first, imports with their cycles, using declarations, namespace aliases
// and anonymous namespaces, and the recording of imports and scopes.
#include "kvt/cp/cp-namespace.h"
#include "tests/unit/kvt/cp_test_shell.h"

namespace {

class CpNamespace : public CpShell {
protected:
  void SetUp() override {
    CpShell::SetUp();
    file = interim_new_objfile();
    file_static = interim_new_static_block(file);
  }
  void TearDown() override { interim_free_objfiles(); }

  // A function body inside FILE_STATIC whose scope is SCOPE.
  block *body(const char *scope) {
    block *b = interim_new_block(file_static, nullptr);
    b->scope = scope;
    return b;
  }
  symbol *global(const char *name, objfile *o = nullptr) {
    o = o != nullptr ? o : file;
    return interim_add_symbol(o->global_block, o, name);
  }
  // Attaches the pending directives to B, as the builder does when it
  // finishes a block.
  void attach(block *b) {
    b->using_directives = using_directives;
    using_directives = nullptr;
  }
  void import(block *b, const char *dest, const char *src, const char *alias = nullptr,
              const char *declaration = nullptr) {
    using_direct *saved = using_directives;
    using_directives = b->using_directives;
    cp_add_using_directive(dest, src, alias, declaration, &file->objfile_obstack);
    b->using_directives = using_directives;
    using_directives = saved;
  }
  static std::string found(symbol *s) { return s != nullptr ? s->natural_name : "none"; }

  objfile *file = nullptr;
  block *file_static = nullptr;
};

TEST_F(CpNamespace, InnermostNamespaceFirst) {
  block *b = body("A::B");
  global("x");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("x", b, VAR_DOMAIN)), "x");
  global("A::x");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("x", b, VAR_DOMAIN)), "A::x");
  interim_add_symbol(file_static, file, "A::B::x");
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
  c->using_directives = b->using_directives;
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
  for (using_direct *u = d->using_directives; u != nullptr; u = u->next)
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
  cp_add_using_directive("A", "N", nullptr, nullptr, &file->objfile_obstack);
  cp_add_using_directive("A", "N", nullptr, nullptr, &file->objfile_obstack);
  cp_add_using_directive("A", "N", "al", nullptr, &file->objfile_obstack);
  cp_add_using_directive("A", "N", nullptr, "x", &file->objfile_obstack);
  cp_add_using_directive("", "N", nullptr, nullptr, &file->objfile_obstack);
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
    s->demangled_name = demangled;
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
  objfile *other = interim_new_objfile();
  interim_new_static_block(other);
  global("(anonymous namespace)::h", other);
  block *b = body("(anonymous namespace)");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("h", b, VAR_DOMAIN)), "none");
  global("(anonymous namespace)::h");
  EXPECT_EQ(found(cp_lookup_symbol_nonlocal("h", b, VAR_DOMAIN)), "(anonymous namespace)::h");
  EXPECT_EQ(cp_lookup_symbol_nonlocal("h", b, VAR_DOMAIN)->objfile, file);
}

TEST_F(CpNamespace, BlockScopes) {
  symbol *fn = global("f");
  fn->demangled_name = "geo::Shape::area() const";
  block *b = interim_new_block(file_static, fn);
  cp_set_block_scope(fn, b, &file->objfile_obstack, "ignored", 0);
  EXPECT_STREQ(block_scope(b), "geo::Shape");
  cp_set_block_scope(fn, b, &file->objfile_obstack, "geo::detail", 1);
  EXPECT_STREQ(block_scope(b), "geo::detail");
  block *inner = interim_new_block(b, nullptr);
  EXPECT_STREQ(block_scope(inner), "geo::detail");
  fn->demangled_name = nullptr;
  block *c = interim_new_block(file_static, fn);
  cp_set_block_scope(fn, c, &file->objfile_obstack, "", 0);
  EXPECT_STREQ(block_scope(c), "");
}

TEST_F(CpNamespace, MaintenanceCommand) {
  EXPECT_EQ(run("maintenance cplus namespace"), "Possible namespaces:\n");
}

} // namespace
