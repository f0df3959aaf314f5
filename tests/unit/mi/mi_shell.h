// The debugger's shell with the machine interface current: a suite derived
// from MiShell runs whole input lines with exec() and gets their records.
#ifndef TESTS_UNIT_MI_MI_SHELL_H
#define TESTS_UNIT_MI_MI_SHELL_H

#include <string>

#include "kvt/interps.h"
#include "kvt/mi/mi-main.h"
#include "kvt/ui-file.h"
#include "tests/unit/kvt/kvt_shell.h"

// The batch shell's streams, kept reachable once the interpreter's
// console streams replace them.
inline ui_file *mi_test_batch_streams[2];

class MiShell : public KvtShell {
protected:
  static void SetUpTestSuite() {
    KvtShell::SetUpTestSuite();
    if (builder != nullptr)
      return;
    if (raw_stdout == nullptr)
      raw_stdout = mem_fileopen();
    // The interpreter is current, not the top level: console output and
    // CLI echoes come out as stream records, no notifications.
    mi_test_batch_streams[0] = kvt_stdout;
    mi_test_batch_streams[1] = kvt_stderr;
    interp_set(interp_lookup("mi"), 0);
    builder = uiout;
    uiout = console;
  }
  void SetUp() override {
    KvtShell::SetUp();
    ui_file_rewind(raw_stdout);
    do_timings = 0;
  }
  // The records one line gives.
  static std::string exec(const std::string &line) {
    ui_out *saved = uiout;
    uiout = builder;
    mi_execute_command(line.c_str(), 0);
    uiout = saved;
    return take(raw_stdout);
  }
  // The result record alone of one line.
  static std::string result(const std::string &line) {
    std::string out = exec(line);
    size_t at = out.find('^');
    size_t end = out.find('\n', at);
    return at == std::string::npos ? out : out.substr(at, end - at);
  }
  static inline ui_out *builder;
};

#endif
