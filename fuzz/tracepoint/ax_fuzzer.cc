// Arbitrary bytes as agent bytecode, through the static analysis, the
// collection checks and the listing: the analysis must classify every
// input, and its heights must agree with the code's length; an error in
// the debugger's words is fine, a crash is not.
#include <cstddef>
#include <cstdint>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/tracepoint/ax.h"
#include "kvt/ui-file.h"

namespace {

ui_file *sink;

void start(void) {
  static bool started;
  if (started)
    return;
  started = true;
  start_batch_shell();
  sink = mem_fileopen();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  start();
  if (size > 0xffff)
    return 0;
  agent_expr_up x(new_agent_expr(nullptr, 0x8000));
  for (size_t i = 0; i < size; i++)
    ax_simple(x.get(), static_cast<agent_op>(data[i]));
  ax_reqs(x.get());
  if (x->fault < agent_fault_none || x->fault > agent_fault_dead_code)
    __builtin_trap();
  // Every instruction moves the height by at most two either way.
  if (x->low_height > 0 || x->peak_height < 0 || x->low_height < -2 * x->code_len ||
      x->peak_height > 2 * x->code_len)
    __builtin_trap();
  if (x->fault == agent_fault_none &&
      (x->end_height < x->low_height || x->end_height > x->peak_height))
    __builtin_trap();
  kvt_catch(nullptr, mask_all, [&] { report_agent_reqs_errors(x.get()); });
  ax_print(sink, x.get());
  ui_file_rewind(sink);
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
