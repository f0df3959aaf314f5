// Arbitrary bytes as a trace file: opened as the trace-file target, with
// its frames searched and their registers, memory and variables read, and
// the frame and register commands run whether the file was taken or
// refused.  An error in the debugger's words is fine; a crash, a hang, an
// internal problem, a read past a block or an allocation the file sizes is
// not.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace {

void run(const std::string &command) {
  std::string text = command;
  kvt_catch(uiout, mask_all, [&] {
    execute_command(text.data(), 0);
    do_cleanups(nullptr);
  });
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string path;
  if (path.empty()) {
    start_batch_shell();
    uiout = cli_out_new(kvt_stdout);
    // An internal problem ends the run, so that it counts as a crash.
    run("maintenance set internal-error quit yes");
    run("file " KVT_FIXTURES "/elf/traceloop-arm4t.elf");
    path = "/tmp/kvt-tfile-fuzz-" + std::to_string(getpid()) + ".tf";
  }
  if (size > 1 << 16)
    return 0;
  FILE *fp = fopen(path.c_str(), "wb");
  if (fp == nullptr)
    return 0;
  if (size > 0)
    fwrite(data, 1, size, fp);
  fclose(fp);
  for (const char *command :
       {"target tfile ", "tstatus", "tfind start", "info registers", "print $pc", "bt",
        "info frame", "tfind", "x/8xb 0x1000", "info tvariables", "tdump", "tfind pc",
        "tfind pc 0x8000", "tfind tracepoint 1", "tfind range 0x8000,0x9000",
        "tfind outside 0x8000,0x8004", "tfind 3", "x/2xw $sp", "print $r0 = 1", "tfind none"}) {
    std::string c = command;
    if (c == "target tfile ")
      c += path;
    run(c);
  }
  // What the file defined goes, so that inputs do not pile up.
  run("delete tracepoints");
  run("delete tvariable");
  unlink(path.c_str());
  return 0;
}
