// C++ locations over classes built as a reader describes them: methods by
// class, overloads by argument list or through the menu, methods found in
// base classes, and the errors with their completion hint.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/source/linespec.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/top.h"
#include "kvt/value/kvttypes.h"
#include "tests/unit/kvt/cp_test_types.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

class CxxLocations : public KvtShell {
protected:
  // start_symtab has to come before the methods, because function records its lines in the current
  // subfile. shape is made before square, which takes it as a base.
  void SetUp() override {
    KvtShell::SetUp();
    objf = allocate_objfile(nullptr, 0);
    objf->arch = get_current_arch();
    buildsym_init();
    start_symtab("shapes.cc", "/src", 0x1000);
    shape = keep(cp_test_class(objf->arch, "Shape", {{}}));
    square = keep(cp_test_class(objf->arch, "Square", {{shape}}));
    add_methods(shape, {{"describe", {"Shape::describe(int)", "Shape::describe(char const*)",
                                      "Shape::describe(double)"}},
                        {"area", {"Shape::area()"}}});
    add_methods(square, {{"Square", {"Square::Square(int)"}}});
    class_symbol("Shape", shape);
    class_symbol("Square", square);
    // Five functions of 8 bytes have been added, so next_pc is 0x1028 here and the unit's end
    // covers the last of them.
    unit = end_symtab(next_pc, objf, 0);
    ASSERT_NE(unit, nullptr);
    run("set multiple-symbols all");
  }
  // The tests change the setting to "cancel" or "ask", so it is put back for whatever runs next.
  // Pending lists go before the objfile, whose pool holds the symbols.
  void TearDown() override {
    run("set multiple-symbols all");
    really_free_pendings(nullptr);
    free_all_objfiles();
  }

  symbol *sym(const char *name, address_class aclass, domain_enum domain) {
    symbol *s = static_cast<symbol *>(objfile_pool_alloc(objf, sizeof(symbol)));
    // Zeroing gives the fields not set below a defined value. The language is stored before
    // symbol_set_names runs, so that call sees a C++ symbol.
    memset(s, 0, sizeof *s);
    s->language = language_cplus;
    symbol_set_names(s, name, static_cast<int>(strlen(name)), 1, objf);
    SYMBOL_CLASS(s) = aclass;
    SYMBOL_DOMAIN(s) = domain;
    return s;
  }

  void class_symbol(const char *name, type *t) {
    // Classes are entered as typedefs in STRUCT_DOMAIN, while function puts methods in VAR_DOMAIN
    // as blocks.
    symbol *s = sym(name, LOC_TYPEDEF, STRUCT_DOMAIN);
    SYMBOL_TYPE(s) = t;
    add_symbol_to_list(s, &global_symbols);
  }

  // Each method is a function of 8 bytes with one line.
  void add_methods(type *t,
                   std::initializer_list<std::pair<const char *, std::vector<const char *>>> lists) {
    auto *fl = static_cast<fn_fieldlist *>(TYPE_ZALLOC(t, lists.size() * sizeof(fn_fieldlist)));
    int n = 0, total = 0;
    for (auto &l : lists) {
      fl[n].name = l.first;
      fl[n].length = static_cast<int>(l.second.size());
      fl[n].fn_fields =
          static_cast<fn_field *>(TYPE_ZALLOC(t, l.second.size() * sizeof(fn_field)));
      for (size_t i = 0; i < l.second.size(); i++) {
        // physname keeps the pointer, not a copy, so the signature must outlive the type; the
        // literals in SetUp do. The function symbol made next carries the same text, which ties
        // the method entry to its code.
        fl[n].fn_fields[i].physname = l.second[i];
        function(l.second[i]);
      }
      total += fl[n].length;
      n++;
    }
    TYPE_CPLUS_SPECIFIC(t)->fn_fieldlists = fl;
    // n counts distinct names and total counts overloads: Shape has 2 and 4, Square 1 and 1.
    TYPE_CPLUS_SPECIFIC(t)->nfn_fields = static_cast<short>(n);
    TYPE_CPLUS_SPECIFIC(t)->nfn_fields_total = static_cast<short>(total);
  }

  void function(const char *name) {
    symbol *f = sym(name, LOC_BLOCK, VAR_DOMAIN);
    add_symbol_to_list(f, &global_symbols);
    // The context is opened and closed at once, since the function has no locals or inner blocks.
    // Its block ends at next_pc + 8, where the next function starts, so the ranges neither overlap
    // nor leave gaps.
    struct context_stack *ctx = push_context(0, next_pc);
    ctx->name = f;
    ctx = pop_context();
    finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr, next_pc + 8, objf);
    local_symbols = ctx->locals;
    record_line(current_subfile, next_line++, next_pc);
    pcs[name] = next_pc;
    next_pc += 8;
  }

  // The pcs of the locations, in order, or the error.
  std::string decode(const char *spec) {
    // decode_line_1 takes the address of a char pointer, so it works on a writable copy with its
    // own cursor.
    std::string text = spec;
    char *p = text.data();
    std::string out;
    int not_found = 0;
    std::string err = error_of([&] {
      symtabs_and_lines sals = decode_line_1(&p, 0, nullptr, 0, nullptr, &not_found);
      for (int i = 0; i < sals.nelts; i++) {
        for (auto &kv : pcs)
          if (kv.second == sals.sals[i].pc)
            out += (out.empty() ? "" : ", ") + kv.first;
      }
      xfree(sals.sals);
    });
    // The suffix separates errors that set not_found from those that do not, such as a malformed
    // template.
    if (!err.empty() && not_found)
      err += " [not found]";
    return err.empty() ? out : err;
  }

  objfile *objf = nullptr;
  symtab *unit = nullptr;
  type *shape = nullptr, *square = nullptr;
  CORE_ADDR next_pc = 0x1000;
  int next_line = 10;
  std::map<std::string, CORE_ADDR> pcs;
};

TEST_F(CxxLocations, MethodsOverloadsAndBases) {
  struct {
    const char *spec;
    std::string want;
  } cases[] = {
      {"Shape::area", "Shape::area()"},
      {"Shape::describe(int)", "Shape::describe(int)"},
      {"Shape::describe(double) if x", "Shape::describe(double)"},
      // All overloads, last first, as the setting says.
      {"Shape::describe",
       "Shape::describe(double), Shape::describe(char const*), Shape::describe(int)"},
      // Found in the base class.
      {"Square::area", "Shape::area()"},
      {"Square::Square", "Square::Square(int)"},
      {"Shape::nosuch", "error: the class Shape does not have any method named nosuch\n"
                        "Hint: try 'Shape::nosuch<TAB> or 'Shape::nosuch<ESC-?>\n"
                        "(Note leading single quote.) [not found]"},
      {"Shape::~Shape",
       "error: the class `Shape' does not have destructor defined\n"
       "Hint: try 'Shape::~Shape<TAB> or 'Shape::~Shape<ESC-?>\n(Note leading single quote.) "
       "[not found]"},
      {"Shape::describe(long)", "error: the class `Shape' does not have any method instance "
                                "named describe\n"},
      {"Nosuch::f", "error: Can't find member of namespace, class, struct, or union named "
                    "\"Nosuch::f\"\nHint: try 'Nosuch::f<TAB> or 'Nosuch::f<ESC-?>\n"
                    "(Note leading single quote.) [not found]"},
      {"Stack<int::push", "error: malformed template specification in command"},
      // A file name in front of a qualified name.
      {"shapes.cc:Shape::area", "Shape::area()"},
      {"shapes.cc:Shape::describe(int)", "Shape::describe(int)"},
      {"shapes.cc:Square::area", "Shape::area()"},
      {"other.cc:Shape::area", "error: No source file named other.cc. [not found]"},
  };
  for (auto &c : cases)
    EXPECT_EQ(decode(c.spec), c.want) << c.spec;

  // "list" and "edit" show an ambiguous location's places, nothing more.
  const std::string places = "file: \"shapes.cc\", line number: 12\n"
                             "file: \"shapes.cc\", line number: 11\n"
                             "file: \"shapes.cc\", line number: 10\n";
  EXPECT_EQ(run("list Shape::describe"), places);
  EXPECT_EQ(run("edit Shape::describe"), places);

  // With "cancel" an ambiguous name is an error, but not a "not found" one, hence no suffix.
  run("set multiple-symbols cancel");
  EXPECT_EQ(decode("Shape::describe"),
            "error: canceled because the command is ambiguous\nSee set/show multiple-symbol.");
}

// The menu reads its answer as the next line of the script.
TEST_F(CxxLocations, MenuAnswers) {
  run("set multiple-symbols ask");
  struct {
    const char *answer;
    std::string want;
    std::string printed;
  } cases[] = {
      {"2 2", "Shape::describe(double)", "duplicate request for 2 ignored.\n"},
      {"5", "", "No choice number 5.\n"},
      {"3 1", "Shape::describe(double), Shape::describe(char const*), Shape::describe(int)", ""},
      {"0", "error: canceled", ""},
      {"2x", "error: Arguments must be choice numbers.", ""},
      {"", "error: Argument required (one or more choice numbers).", ""},
  };
  const std::string menu = "[0] cancel\n[1] all\n"
                           "[2] Shape::describe(double) at shapes.cc:12\n"
                           "[3] Shape::describe(char const*) at shapes.cc:11\n"
                           "[4] Shape::describe(int) at shapes.cc:10\n> ";
  for (auto &c : cases) {
    std::string input = std::string(c.answer) + "\n";
    // The size leaves out the terminating null. Even the empty answer supplies a newline, so it
    // reads as an empty line and not as end of input.
    FILE *in = fmemopen(input.data(), input.size(), "r");
    FILE *save = instream;
    instream = in;
    std::string got = decode("Shape::describe");
    // decode catches the errors, so this line is reached for failing answers too, and instream
    // never points at a closed stream.
    instream = save;
    fclose(in);
    EXPECT_EQ(got, c.want) << c.answer;
    EXPECT_EQ(take(kvt_stdout), menu + c.printed) << c.answer;
  }
}

} // namespace
