// Displays when a shared library goes: only those whose expression or
// block comes from the library's object file lose their parsed form.
#include <cstring>
#include <string>

#include "kvt/lang/printcmd.h"
#include "kvt/load/solist.h"
#include "kvt/observer.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

class LangDisplay : public KvtShell {
protected:
  // The displays and the program go with the test.
  void TearDown() override {
    run("undisplay");
    run("file");
  }
};

objfile *objfile_named(const char *tail) {
  for (objfile *o = current_program_space->objfiles; o != nullptr; o = o->next) {
    size_t n = strlen(o->name), t = strlen(tail);
    if (n >= t && strcmp(o->name + n - t, tail) == 0)
      return o;
  }
  return nullptr;
}

TEST_F(LangDisplay, AnUnloadedLibraryDropsOnlyTheDisplaysThatUseIt) {
  run("file elf/quiet-arm4t.elf");
  run("add-symbol-file mi/deep-arm4t.elf 0x200000");
  objfile *lib = objfile_named("deep-arm4t.elf");
  ASSERT_NE(lib, nullptr);
  // 1 uses the program, 2 the library, 3 neither.
  for (const char *e : {"global", "depth + 1", "1 + 2"})
    ASSERT_EQ(run(std::string("display ") + e).find("error"), std::string::npos) << e;

  so_list so{};
  so.objfile = lib;
  so.pspace = current_program_space;
  observer_notify_solib_unloaded(&so);
  EXPECT_EQ(display_expression_parsed(1), 1);
  EXPECT_EQ(display_expression_parsed(2), 0);
  EXPECT_EQ(display_expression_parsed(3), 1);

  // A library without symbols touches nothing.
  so.objfile = nullptr;
  observer_notify_solib_unloaded(&so);
  EXPECT_EQ(display_expression_parsed(1), 1);
  EXPECT_EQ(display_expression_parsed(3), 1);
  run("undisplay");
  EXPECT_EQ(display_expression_parsed(1), -1);
}

} // namespace
