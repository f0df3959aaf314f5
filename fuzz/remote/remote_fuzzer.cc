// The remote targets driven by a stub whose every byte comes from the
// input: connecting (capabilities, the description, the stop state,
// thread and offset queries, the register block), then registers, memory,
// a breakpoint, resuming (with the stub's File-I/O requests), stepping,
// finish, the thread list, a raw packet and a monitor command.  The line is
// the in-memory kind "pc" (fuzz/kvt/memory_line.h); the end of the input
// reads as a closed line, which ends the connection.  Built with
// KVT_FUZZ_HOSTIO, the commands are those of files on the stub's host.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "fuzz/kvt/memory_line.h"
#include "fuzz/kvt/without_leak_checks.h"
#include "kvt/exceptions.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/remote/remote-internal.h"
#include "kvt/remote/serial.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace {

void run(const char *command) {
  std::string copy = command;
  kvt_catch(uiout, mask_all, [&] {
    execute_command(copy.data(), 0);
    do_cleanups(nullptr);
  });
}

void init(void) {
  start_batch_shell();
  uiout = cli_out_new(kvt_stdout);
  memory_line_install();
  // The program's console input (a File-I/O read) is at its end.
  static ui_file *no_input = ui_file_new();
  set_ui_file_read(no_input, [](ui_file *, char *, long) -> long { return 0; });
  kvt_stdtargin = no_input;
  run("file " QUIET_ELF);
  run("set confirm off");
}

} // namespace

// The stub's File-I/O requests name host files: a fuzzed one must not
// create, truncate, rename or delete any.  The debugger's own calls come
// here; the C library's (the fuzzer's crash files) do not.
extern "C" int open(const char *path, int flags, ...) {
  if (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, 0));
}
extern "C" int unlink(const char *) {
  errno = EACCES;
  return -1;
}
extern "C" int rename(const char *, const char *) {
  errno = EACCES;
  return -1;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (init(), true);
  (void)ready;
  // A line cannot carry more than this in one session worth testing.
  if (size > 1 << 16)
    return 0;
  memory_line_feed(data, size);
#ifdef KVT_FUZZ_HOSTIO
  // Files on the stub's host: every reply to the "vFile" requests, and an
  // object file read through them.  Fetched files go nowhere.
  for (const char *command : {"target remote pc", "remote get f /dev/null",
                              "remote put " QUIET_ELF " f", "remote delete g",
                              "symbol-file remote:f", "info symbol main", "detach"}) {
#else
  for (const char *command : {"target remote pc", "info registers", "x/16xb 0x8000", "print $f1",
                              "print $cpsr", "break main", "continue", "stepi", "finish",
                              "info threads",
                              "maintenance packet qC", "monitor x", "detach"}) {
#endif
    run(command);
    ui_file_rewind(kvt_stdout);
    ui_file_rewind(kvt_stderr);
  }
  if (remote_connected_p())
    run("disconnect");
#ifdef KVT_FUZZ_HOSTIO
  // Each input starts with the same symbols.
  run("symbol-file " QUIET_ELF);
#endif
  // Each input starts with no breakpoints.
  run("delete");
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
