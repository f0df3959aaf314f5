// Arbitrary bytes as a stub's replies to the remote target's tracing
// packets, through the in-memory line: status, every frame request,
// variable values, the raw buffer, uploads, marker lists and lookups,
// saving, a tracepoint's definition, run control.  An error in the
// debugger's words is fine; a crash, a hang or a read past a reply is not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/kvt/batch_shell.h"
#include "fuzz/kvt/memory_line.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/exceptions.h"
#include "kvt/remote/remote.h"
#include "kvt/target/target.h"
#include "kvt/tracepoint/remote-trace.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace {

target_ops ops;

template <typename F> void attempt(F body) {
  kvt_catch(uiout, mask_all, [&] {
    body();
    do_cleanups(nullptr);
  });
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
}

void init(void) {
  start_batch_shell();
  uiout = cli_out_new(kvt_stdout);
  memory_line_install();
  remote_tracing_initialize(&ops);
  attempt([] {
    std::string c = "file " KVT_FIXTURES "/elf/traceloop-arm4t.elf";
    execute_command(c.data(), 0);
  });
  attempt([] {
    std::string c = "trace traceloop.c:17 if i == 3";
    execute_command(c.data(), 0);
  });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (init(), true);
  (void)ready;
  if (size > 1 << 16)
    return 0;
  memory_line_feed(data, size);
  remote_desc = serial_open("pc");
  if (remote_desc == nullptr)
    return 0;
  // The end of the last input closed the line, and a lost line fails
  // every exchange until a new connection forgets it: this is one.
  remote_forget_lost_line();
  // Replies are taken without acknowledgements, so that every input byte
  // is a reply's.
  get_remote_state()->ack_disabled = 1;
  trace_status ts{};
  int tp;
  LONGEST value;
  kvt_byte buf[256];
  attempt([&] { ops.to_get_trace_status(&ts); });
  xfree(ts.error_desc);
  for (int type = tfind_number; type <= tfind_outside; type++)
    attempt([&] { ops.to_trace_find(type, 3, 0x8000, 0x9000, &tp); });
  attempt([&] { ops.to_get_trace_state_variable_value(1, &value); });
  attempt([&] {
    for (ULONGEST off = 0; off < 4096;) {
      LONGEST got = ops.to_get_raw_trace_data(buf, off, sizeof buf);
      if (got <= 0)
        break;
      off += static_cast<ULONGEST>(got);
    }
  });
  uploaded_tp *tps = nullptr;
  attempt([&] { ops.to_upload_tracepoints(&tps); });
  free_uploaded_tps(&tps);
  uploaded_tsv *tsvs = nullptr;
  attempt([&] { ops.to_upload_trace_state_variables(&tsvs); });
  free_uploaded_tsvs(&tsvs);
  attempt([&] { delete ops.to_static_tracepoint_markers_by_strid(nullptr); });
  attempt([&] {
    static_tracepoint_marker m;
    ops.to_static_tracepoint_marker_at(0x8b94, &m);
  });
  attempt([&] { ops.to_save_trace_data("saved.tf"); });
  attempt([&] { ops.to_trace_init(); });
  attempt([&] {
    for (breakpoint *t : all_tracepoints())
      ops.to_download_tracepoint(t);
  });
  attempt([&] { ops.to_trace_start(); });
  attempt([&] { ops.to_trace_stop(); });
  serial_close(remote_desc);
  remote_desc = nullptr;
  return 0;
}
