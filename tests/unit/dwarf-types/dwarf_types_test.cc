// The DWARF reader's types, structures, names and symbols on the fixture
// programs' own debug information: each global's type as the type printer
// shows it and its value read from the program file, checked against the
// fixture sources (their VALUE: markers).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kvt/complaints.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/dwarf/dwarf2read-semantic.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/valprint.h"
#include "kvt/target/progspace.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// One unit of a fixture read in full and its top-level DIEs turned into
// symbols, functions left out (their scopes are the scope reader's).
struct unit_symbols {
  objfile *obj = nullptr;
  // Stays null when no unit matches or the program has no object file, so a test asserts on it
  // before it touches the maps.
  dwarf2_cu *cu = nullptr;
  // Keyed by search name. Symbols in the struct domain get a "tag " prefix, so a type and a
  // variable spelled alike keep separate entries.
  std::map<std::string, symbol *> by_name;
  // Top-level DIEs that have a name, functions included, so a test can still reach a function
  // whose symbol was never made.
  std::map<std::string, die_info *> dies;
};

class DwarfTypes : public KvtShell {
protected:
  // Loads the program, finds the unit whose name ends in unit_suffix, turns its top-level DIEs
  // into symbols and copies these from the pending lists into the maps. Failures are recorded with
  // EXPECT, as ASSERT cannot be used in a function that returns a value.
  static unit_symbols read_unit(const std::string &file, const std::string &unit_suffix) {
    unit_symbols u;
    EXPECT_EQ(run("file " + file), "");
    u.obj = current_program_space->objfiles;
    if (u.obj == nullptr)
      return u;
    dwarf2_has_info(u.obj);
    // The variable has the same name as its type and hides it, hence the "struct" in the
    // declaration. It is read after dwarf2_has_info has run for this object file.
    struct dwarf2_per_objfile *d = dwarf2_per_objfile;
    if (d->n_comp_units == 0)
      create_all_comp_units(u.obj);
    for (int i = 0; i < d->n_comp_units; i++) {
      dwarf2_per_cu_data *per_cu = d->all_comp_units[i];
      // A unit's name sits in its top DIE, so units are loaded one after another until one
      // matches. A unit that already has its DIEs is not loaded again.
      if (per_cu->cu == nullptr || per_cu->cu->dies == nullptr)
        load_full_comp_unit(per_cu, u.obj);
      dwarf2_cu *cu = per_cu->cu;
      attribute *name = dwarf2_attr(cu->dies, DW_AT_name, cu);
      // A unit with no name counts as the empty string, since building a std::string from a null
      // pointer is undefined.
      std::string n = name != nullptr && name->u.str != nullptr ? name->u.str : "";
      // The length test must come first: the subtraction is unsigned and would wrap for a name
      // shorter than the suffix. For "src/types.c" and "types.c" it compares from 11 - 7 = 4.
      if (n.size() >= unit_suffix.size() && n.compare(n.size() - unit_suffix.size(), unit_suffix.size(), unit_suffix) == 0) {
        u.cu = cu;
        break;
      }
    }
    EXPECT_NE(u.cu, nullptr) << unit_suffix;
    if (u.cu == nullptr)
      return u;
    // The symbol lists must be set up before process_die, which files new symbols in them.
    buildsym_init();
    u.cu->list_in_scope = &file_symbols;
    std::string err = error_of([&] {
      for (die_info *die = u.cu->dies->child; die != nullptr && die->tag != 0; die = die->sibling) {
        // Recorded before the subprogram test below, so that functions land in dies although they
        // get no symbol here.
        if (const char *n = dwarf2_name(die, u.cu))
          u.dies[n] = die;
        if (die->tag != DW_TAG_subprogram)
          process_die(die, u.cu);
      }
      // Method names put off during the walk are worked out here, after the loop has processed the
      // unit's types.
      compute_delayed_physnames(u.cu);
    });
    EXPECT_EQ(err, "");
    // Global symbols are copied second, so if both lists hold the same key the global one wins.
    for (pending *list : {file_symbols, global_symbols})
      for (pending *p = list; p != nullptr; p = p->next)
        for (int i = 0; i < p->nsyms; i++) {
          std::string key = SYMBOL_SEARCH_NAME(p->symbol[i]);
          if (SYMBOL_DOMAIN(p->symbol[i]) == STRUCT_DOMAIN)
            key = "tag " + key;
          u.by_name[key] = p->symbol[i];
        }
    // The list nodes go away here, so the copying has to come first. The maps keep the symbol
    // pointers, which the tests go on using.
    really_free_pendings(nullptr);
    return u;
  }

  // With show -1 a named type prints as its name alone, with 1 its body is spelled out: g_outer
  // gives "outer_t" for -1 and "struct outer {...}" for 1.
  static std::string type_text(type *t, int show) {
    ui_file *f = mem_fileopen();
    c_print_type(t, "", f, show, 0);
    std::string r = take_bytes(f);
    ui_file_delete(f);
    return r;
  }

  // Returns the printed value, or the error's text if reading fails, so a failed read shows up as
  // a mismatch in the caller's comparison.
  static std::string value_text(symbol *sym) {
    std::string r;
    std::string err = error_of([&] {
      // No frame is passed, so this suits symbols with a fixed address and not frame-relative
      // locals.
      value *v = read_var_value(sym, nullptr);
      ui_file *f = mem_fileopen();
      value_print_options opts;
      get_user_print_options(&opts);
      common_val_print(v, f, 0, &opts, current_language);
      r = take_bytes(f);
      ui_file_delete(f);
    });
    return err.empty() ? r : err;
  }
};

TEST_F(DwarfTypes, CGlobalsHaveTheirSourceTypesAndValues) {
  unit_symbols u = read_unit("elf/types-arm4t.elf", "types.c");
  ASSERT_NE(u.cu, nullptr);
  struct row {
    const char *name;
    const char *whatis;
    // Null means the value is not checked. Characters print as number and literal, with octal
    // escapes for the unprintable: -5 is byte 251, octal 373.
    const char *value;
  } rows[] = {
      {"g_char", "char", "65 'A'"},
      {"g_schar", "signed char", "-5 '\\373'"},
      {"g_uchar", "unsigned char", "200 '\\310'"},
      {"g_short", "short", "-1234"},
      {"g_ushort", "unsigned short", "54321"},
      {"g_int", "int", "-123456"},
      {"g_uint", "unsigned int", "3735928559"},
      {"g_long", "long", "1234567"},
      {"g_llong", "long long", "-1234567890123"},
      {"g_ullong", "unsigned long long", "81985529216486895"},
      {"g_float", "float", "1.5"},
      {"g_double", "double", "-2.25"},
      {"g_bool", "_Bool", "true"},
      {"g_volatile", "volatile int", "3"},
      {"g_const", "const int", "77"},
      {"g_word", "word_t", "99"},
      {"g_shade", "enum shade", "SHADE_LIGHT"},
      {"g_grid", "int [3][5]", "{{1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}"},
      {"g_outer", "outer_t", nullptr},
      {"g_list", "struct node", nullptr},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    auto it = u.by_name.find(r.name);
    ASSERT_NE(it, u.by_name.end());
    symbol *sym = it->second;
    EXPECT_EQ(SYMBOL_CLASS(sym), LOC_STATIC);
    EXPECT_EQ(type_text(SYMBOL_TYPE(sym), -1), r.whatis);
    if (r.value != nullptr) {
      EXPECT_EQ(value_text(sym), r.value);
    }
  }
  // The loop above has asserted that g_outer is present, so operator[] finds it and does not
  // insert a null symbol.
  EXPECT_EQ(type_text(SYMBOL_TYPE(u.by_name["g_outer"]), 1),
            "struct outer {\n"
            "    int id;\n"
            "    struct inner in;\n"
            "    union number num;\n"
            "    unsigned int flag : 1;\n"
            "    unsigned int level : 4;\n"
            "    int delta : 5;\n"
            "    struct outer *next;\n"
            "    int (*fn)(int);\n"
            "}");
  // The printer gives a number just where an enumerator is not the previous one plus one:
  // SHADE_NONE follows -1 and is 0, while SHADE_LIGHT would be 1 and so shows its 2.
  EXPECT_EQ(type_text(SYMBOL_TYPE(u.by_name["g_shade"]), 1), "enum shade {SHADE_DARK = -1, SHADE_NONE, SHADE_LIGHT = 2}");
  EXPECT_EQ(type_text(SYMBOL_TYPE(u.by_name["g_string"]), 1), "const char *");
}


TEST_F(DwarfTypes, CxxClassesNamespacesTemplatesAndMethodNames) {
  unit_symbols u = read_unit("elf/cxx-arm4t.elf", "cxx.cc");
  ASSERT_NE(u.cu, nullptr);
  // Loading a C++ program makes C++ the language, which prints an empty
  // parameter list as "(void)".
  struct row {
    // A key of by_name: classes and structs carry the "tag " prefix, namespaces do not.
    const char *tag;
    const char *ptype;
  } rows[] = {
      {"tag geo::Shape", "class geo::Shape {\n"
                         "  public:\n"
                         "    static int count;\n"
                         "  private:\n"
                         "    int id_;\n"
                         "\n"
                         "  public:\n"
                         "    Shape(int);\n"
                         "    virtual ~Shape(void);\n"
                         "    virtual int area(void) const;\n"
                         "    virtual const char * name(void) const;\n"
                         "    int id(void) const;\n"
                         "}"},
      {"tag geo::Rect", "class geo::Rect : public geo::Shape {\n"
                        "  protected:\n"
                        "    int w_;\n"
                        "    int h_;\n"
                        "\n"
                        "  public:\n"
                        "    Rect(int, int);\n"
                        "    virtual int area(void) const;\n"
                        "    virtual const char * name(void) const;\n"
                        "}"},
      {"tag Stack<int, 4>", "class Stack<int, 4> {\n"
                            "  private:\n"
                            "    int items_[4];\n"
                            "    int size_;\n"
                            "\n"
                            "  public:\n"
                            "    void push(int);\n"
                            "    int pop(void);\n"
                            "    int size(void) const;\n"
                            "}"},
      {"tag Vec2", "struct Vec2 {\n"
                   "    int x;\n"
                   "    int y;\n"
                   "  public:\n"
                   "    Vec2 operator+(const Vec2 &) const;\n"
                   "}"},
      {"geo", "namespace geo"},
      {"geo::detail", "namespace geo::detail"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.tag);
    auto it = u.by_name.find(r.tag);
    ASSERT_NE(it, u.by_name.end());
    EXPECT_EQ(type_text(SYMBOL_TYPE(it->second), 1), r.ptype);
  }
  // The static member's definition is found by its qualified name.
  ASSERT_TRUE(u.by_name.count("geo::Shape::count"));
  EXPECT_EQ(SYMBOL_CLASS(u.by_name["geo::Shape::count"]), LOC_STATIC);
  // The line of the definition in the fixture source, so adding or removing lines above it there
  // breaks this check.
  EXPECT_EQ(SYMBOL_LINE(u.by_name["geo::Shape::count"]), 30u);

  // Linkage names of the functions defined in the unit.
  std::map<std::string, std::string> physnames;
  // An explicit stack visits DIEs at any depth, because functions inside namespaces are missing
  // from the top-level dies map. Visiting order does not matter, as the results go into a map.
  std::vector<die_info *> todo{u.cu->dies};
  while (!todo.empty()) {
    die_info *d = todo.back();
    todo.pop_back();
    for (die_info *c = d->child; c != nullptr; c = c->sibling)
      todo.push_back(c);
    // A subprogram with no low_pc, such as a method's declaration inside its class, has no code of
    // its own and is passed over.
    if (d->tag == DW_TAG_subprogram && dwarf2_attr(d, DW_AT_low_pc, u.cu) != nullptr)
      if (const char *full = dwarf2_full_name(nullptr, d, u.cu))
        physnames[dwarf2_physname(nullptr, d, u.cu)] = full;
  }
  // These names are spelled differently from the type printer's output above: "Vec2 const&"
  // against "const Vec2 &", and "()" against "(void)".
  for (const char *name :
       {"geo::Rect::area() const", "geo::Rect::Rect(int, int)", "geo::Shape::~Shape()", "Vec2::operator+(Vec2 const&) const",
        "Stack<int, 4>::push(int)", "report(geo::Shape const&)", "describe(char const*)", "describe(double)",
        "geo::detail::max_of<char>(char, char)", "geo::detail::max_of<int>(int, int)", "main()"})
    EXPECT_TRUE(physnames.count(name)) << name;
  // The full name keeps the template arguments but drops the parameter list that the physname has.
  EXPECT_EQ(physnames["geo::detail::max_of<int>(int, int)"], "geo::detail::max_of<int>");
}

// read_unit makes no function symbols, so this test opens a function scope by hand and feeds the
// children of "blocks" to new_symbol.
TEST_F(DwarfTypes, ParametersAndLocalsOfAFunction) {
  unit_symbols u = read_unit("elf/types-arm4t.elf", "types.c");
  ASSERT_NE(u.cu, nullptr);
  die_info *fn = u.dies["blocks"];
  ASSERT_NE(fn, nullptr);
  // A parameter outside any function is no argument.
  u.cu->list_in_scope = &file_symbols;
  die_info *n_die = fn->child;
  while (n_die != nullptr && n_die->tag != DW_TAG_formal_parameter)
    n_die = n_die->sibling;
  ASSERT_NE(n_die, nullptr);
  symbol *outside = new_symbol(n_die, nullptr, u.cu);
  ASSERT_NE(outside, nullptr);
  // The same parameter DIE is read again below with a function context pushed, and there it must
  // be an argument.
  EXPECT_FALSE(SYMBOL_IS_ARGUMENT(outside));

  symbol *fsym = new_symbol(fn, read_type_die(fn, u.cu), u.cu);
  ASSERT_NE(fsym, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(fsym), LOC_BLOCK);
  EXPECT_EQ(type_text(SYMBOL_TYPE(fsym), 1), "int (int)");
  // The context has to be open and name its function before the children are read, since that is
  // what makes "n" an argument.
  struct context_stack *ctx = push_context(0, 0);
  ctx->name = fsym;
  u.cu->list_in_scope = &local_symbols;
  std::map<std::string, symbol *> locals;
  // Walks direct children, so variables in nested blocks are not collected. DIEs for which
  // new_symbol returns null are skipped.
  for (die_info *c = fn->child; c != nullptr && c->tag != 0; c = c->sibling)
    if (symbol *s = new_symbol(c, nullptr, u.cu))
      locals[SYMBOL_SEARCH_NAME(s)] = s;
  // Balances push_context. The scope list is then put back and the pending nodes are freed,
  // leaving the symbols in locals for the checks.
  pop_context();
  u.cu->list_in_scope = &file_symbols;
  really_free_pendings(nullptr);

  // Asserted first because operator[] below would insert a null symbol for a missing name.
  ASSERT_TRUE(locals.count("n") && locals.count("calls") && locals.count("total"));
  EXPECT_TRUE(SYMBOL_IS_ARGUMENT(locals["n"]));
  EXPECT_FALSE(SYMBOL_IS_ARGUMENT(locals["total"]));
  // Frame-relative locations are expressions for the evaluator; the
  // static local has its address.
  for (const char *name : {"n", "total"}) {
    EXPECT_EQ(SYMBOL_CLASS(locals[name]), LOC_COMPUTED) << name;
    // The operations table is compared by address, which shows that the location is a single DWARF
    // expression and not a location list.
    EXPECT_EQ(SYMBOL_COMPUTED_OPS(locals[name]), &dwarf2_locexpr_funcs) << name;
  }
  EXPECT_EQ(SYMBOL_CLASS(locals["calls"]), LOC_STATIC);
  EXPECT_EQ(value_text(locals["calls"]), "0");
  EXPECT_EQ(SYMBOL_LINE(locals["total"]), 80u);
}

} // namespace
