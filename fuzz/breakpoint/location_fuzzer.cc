// Random sequences of breakpoint creation, deletion, enabling, disabling,
// insertion and removal over a fake memory: after every step a read shows
// the program's bytes, the memory holds a breakpoint instruction exactly
// where an inserted location is, and the location list stays sorted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "../kvt/batch_shell.h"
#include "kvt/ui-out.h"
#include "bp_fake_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    start_batch_shell();
    uiout = cli_out_new(kvt_stdout);
    ready = true;
  }
  bp_fake_target t;
  t.start();
  std::string failure = bp_apply_operations(t, data, size);
  if (failure.empty()) {
    breakpoint *b, *tmp;
    ALL_BREAKPOINTS_SAFE(b, tmp)
    delete_breakpoint(b);
    if (t.mem != t.original)
      failure = "memory not restored after deleting every breakpoint";
  }
  t.stop();
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  if (!failure.empty()) {
    fprintf(stderr, "%s\n", failure.c_str());
    abort();
  }
  return 0;
}
