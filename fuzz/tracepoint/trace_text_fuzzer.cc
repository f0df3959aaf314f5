// Arbitrary text as what a stub or a trace file says about tracing: the
// first byte picks the reader (status line, frame reply, tracepoint
// definition, trace state variable definition, marker definitions).  An
// error in the debugger's words is fine; a crash, a hang or a read past
// the text is not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/tracepoint/remote-trace.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started;
  if (!started) {
    started = true;
    start_batch_shell();
    uiout = cli_out_new(kvt_stdout);
  }
  if (size < 1 || size > 4096)
    return 0;
  // A C string, as the packet reader leaves it.
  std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  text = text.c_str();
  kvt_catch(uiout, mask_all, [&] {
    switch (data[0] % 5) {
    case 0: {
      trace_status ts{};
      kvt_exception e = kvt_catch(uiout, mask_all, [&] { parse_trace_status(text.data(), &ts); });
      xfree(ts.error_desc);
      if (e.reason < 0)
        throw_exception(e);
      break;
    }
    case 1: {
      int tp;
      parse_trace_find_reply(text.c_str(), &tp);
      break;
    }
    case 2: {
      uploaded_tp *list = nullptr;
      kvt_exception e = kvt_catch(uiout, mask_all, [&] {
        // Several lines, as an upload brings them.
        size_t at = 0;
        while (at <= text.size()) {
          size_t nl = text.find('\n', at);
          if (nl == std::string::npos)
            nl = text.size();
          std::string line = text.substr(at, nl - at);
          if (!line.empty())
            parse_tracepoint_definition(line.data(), &list);
          at = nl + 1;
        }
      });
      free_uploaded_tps(&list);
      if (e.reason < 0)
        throw_exception(e);
      break;
    }
    case 3: {
      uploaded_tsv *list = nullptr;
      kvt_exception e = kvt_catch(uiout, mask_all, [&] { parse_tsv_definition(text.data(), &list); });
      free_uploaded_tsvs(&list);
      if (e.reason < 0)
        throw_exception(e);
      break;
    }
    default: {
      const char *p = text.c_str();
      const char *end = p + text.size();
      do {
        static_tracepoint_marker m;
        parse_static_tracepoint_marker_definition(p, &p, &m);
        if (p < text.c_str() || p > end)
          __builtin_trap();
      } while (*p++ == ',');
      break;
    }
    }
  });
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
