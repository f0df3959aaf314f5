// The debugger's shell for a benchmark: a batch session whose standard
// streams collect in memory, brought up once, and command lines run in it.
#ifndef BENCH_KVT_BENCH_SHELL_H
#define BENCH_KVT_BENCH_SHELL_H

#include <string>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

inline void init_once(void) {
  static bool done = false;
  if (done)
    return;
  done = true;
  start_batch_shell();
  uiout = cli_out_new(kvt_stdout);
}

// Runs one command line; returns what it printed on standard output, and
// empties both streams.
inline std::string run(const std::string &command) {
  std::string copy = command;
  kvt_catch(uiout, mask_all, [&] { execute_command(copy.data(), 0); });
  char *text = ui_file_xstrdup(kvt_stdout, nullptr);
  std::string out = text;
  xfree(text);
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return out;
}

#endif
