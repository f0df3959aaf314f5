// Arbitrary text as the action list of a tracepoint on the trace fixture:
// each line is checked as it is read, and an accepted list is encoded.  An
// error in the debugger's words is fine; a crash or a hang is not, and what
// the encoder gives must be well-formed action strings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-script.h"
#include "kvt/exceptions.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace {

breakpoint *tracepoint;
std::vector<std::string> lines;
size_t next;
std::string current;

char *next_line(void) {
  if (next >= lines.size())
    return nullptr;
  current = lines[next++];
  return current.data();
}

void start(void) {
  static bool started;
  if (started)
    return;
  started = true;
  start_batch_shell();
  uiout = cli_out_new(kvt_stdout);
  for (std::string cmd : {std::string("file " KVT_FIXTURES "/elf/trace-arm4t.elf"),
                          std::string("trace collect"), std::string("tvariable $hits")})
    kvt_catch(uiout, mask_all, [&] { execute_command(cmd.data(), 0); });
  tracepoint = get_tracepoint(tracepoint_count);
  if (tracepoint == nullptr)
    __builtin_trap();
}

bool well_formed(const std::string &s) {
  return !s.empty() && (s[0] == 'R' || s[0] == 'M' || s[0] == 'X' || s[0] == 'L');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  start();
  if (size > 2048)
    return 0;
  lines.clear();
  std::string text(reinterpret_cast<const char *>(data), size);
  for (size_t at = 0; at <= text.size() && lines.size() < 32;) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos)
      nl = text.size();
    std::string l = text.substr(at, nl - at);
    // A line is a C string.
    if (l.find('\0') != std::string::npos)
      l.resize(l.find('\0'));
    lines.push_back(l);
    at = nl + 1;
  }
  next = 0;
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    command_line *l = read_command_lines_1(next_line, 1, check_tracepoint_command, tracepoint);
    breakpoint_set_commands(tracepoint, l);
  });
  if (e.reason >= 0) {
    std::vector<std::string> hit, stepping;
    kvt_exception e2 =
        kvt_catch(uiout, mask_all, [&] { encode_actions(tracepoint, tracepoint->loc, &hit, &stepping); });
    if (e2.reason >= 0) {
      for (const std::string &s : hit)
        if (!well_formed(s))
          __builtin_trap();
      for (const std::string &s : stepping)
        if (!well_formed(s))
          __builtin_trap();
    }
  }
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
