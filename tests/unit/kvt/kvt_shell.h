// The debugger's shell brought up once per test program, as the fuzz
// targets bring it up: a batch session whose standard streams collect in
// memory.  Suites derive from KvtShell and run command lines with run().
#ifndef TESTS_UNIT_KVT_KVT_SHELL_H
#define TESTS_UNIT_KVT_KVT_SHELL_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/init.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-out.h"

class KvtShell : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static bool done;
    if (done)
      return;
    done = true;
    start_batch_shell();
    console = cli_out_new(kvt_stdout);
    uiout = console;
  }
  void SetUp() override {
    ui_file_rewind(kvt_stdout);
    ui_file_rewind(kvt_stderr);
  }
  static std::string take(ui_file *f) { return take_output(f); }
  // Runs one command line; returns what it printed, then "error: " and the
  // message when it failed.
  static std::string run(const std::string &command) { return run_collected(command, console); }
  // Runs BODY; returns "error: " and the message of what it threw, or "".
  template <typename F> static std::string error_of(F &&body) {
    kvt_exception e = kvt_catch(console, mask_all, body);
    return e.reason < 0 ? std::string("error: ") + (e.message ? e.message : "") : "";
  }
  // Types made for a test belong to the architecture, which never frees
  // them; holding them here keeps them reachable for the leak checker.
  template <typename T> static T *keep(T *t) {
    static auto *kept = new std::vector<void *>;
    kept->push_back(t);
    return t;
  }

  // The console output builder over the collected standard output.
  static inline ui_out *console;

  // A utility's result as text, "null" for none.
  static std::string str(char *s) {
    if (s == nullptr)
      return "null";
    std::string r(s);
    xfree(s);
    return r;
  }
};

// A shell for the tests of a symbol reader: every complaint shown while a
// test runs, and the program's symbols dropped after it.
class SymbolReadShell : public KvtShell {
protected:
  void SetUp() override {
    KvtShell::SetUp();
    run("set complaints 1000");
  }
  void TearDown() override {
    run("file");
    run("set complaints 0");
  }
  // Where the line table puts each address.
  struct pc_line {
    CORE_ADDR pc;
    int line;
    const char *file;
  };
  static void expect_lines(std::initializer_list<pc_line> rows) {
    for (const pc_line &l : rows) {
      SCOPED_TRACE(l.pc);
      symtab_and_line sal = find_pc_line(l.pc, 0);
      ASSERT_NE(sal.symtab, nullptr);
      EXPECT_EQ(sal.line, l.line);
      EXPECT_STREQ(sal.symtab->filename, l.file);
    }
  }
};

#endif
