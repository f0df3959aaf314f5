// Random code under run control on the simulator: the input's first bytes
// replace the body of sample's factorial after its prologue, the rest
// choose the commands (stepi, nexti, step, next, finish, until, bt, info
// frame, with counts) run from factorial's entry with main as its caller.
// Semihosting is off, so the code cannot reach host files, and an interval
// timer interrupts a command that runs too long, as Ctrl-C would: no input
// may crash the debugger or keep a command from ending.  The timer counts
// the process's own processor time, so a loaded machine does not move the
// point where a given input is interrupted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/time.h>

#include "../kvt/batch_shell.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/exceptions.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/environ.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/ui-out.h"

namespace {

void run(const std::string &command) { run_batch_command(command); }

// The address a new breakpoint on LOCATION gets, the breakpoint deleted.
CORE_ADDR breakpoint_address(const char *location) {
  int before = breakpoint_count;
  run(std::string("break ") + location);
  CORE_ADDR addr = 0;
  if (breakpoint_count != before) {
    breakpoint *b = get_breakpoint(breakpoint_count);
    if (b != nullptr && b->loc != nullptr)
      addr = b->loc->address;
    run("delete");
  }
  return addr;
}

void arm_timer(bool on) { batch_interrupt_timer(on ? 20000 : 0, 5000); }

const char *const kCommands[] = {"stepi", "nexti",   "step",       "next",    "finish",
                                 "until", "stepi 5", "next 2",     "bt",      "info frame",
                                 "step 3", "until 27", "advance 28", "continue"};
constexpr size_t kMaxCode = 64;
constexpr int kMaxCommands = 8;

CORE_ADDR factorial_entry, factorial_body, caller_return;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    ready = true;
    start_batch_shell();
    uiout = cli_out_new(kvt_stdout);
    batch_interrupts_on_timer();
    run(std::string("file ") + KVT_FIXTURES + "/elf/sample-arm4t.elf");
    run("target sim --swi-support=none");
    run("load");
    factorial_entry = breakpoint_address("*factorial");
    factorial_body = breakpoint_address("factorial");
    // main's call of factorial is the first instruction of its first line.
    caller_return = breakpoint_address("main") + 4;
  }
  if (factorial_entry == 0 || factorial_body == 0 || size == 0)
    return 0;

  // A fresh process each time, made without running the start-up code
  // (its semihosting calls are not served).
  if (target_has_execution)
    run("kill");
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    init_wait_for_inferior();
    target_create_inferior(get_exec_file(0), const_cast<char *>(""),
                           environ_vector(current_inferior()->environment), 0);
    post_create_inferior(&current_target, 0);
  });
  if (e.reason < 0 || !target_has_execution)
    return 0;

  size_t code_len = std::min<size_t>(data[0] % kMaxCode, size - 1) & ~size_t{1};
  std::vector<uint8_t> code(data + 1, data + 1 + code_len);
  if (!code.empty())
    target_write_memory(factorial_body, code.data(), static_cast<int>(code.size()));
  run("set $sp = 0x1f0000");
  run("set $r11 = 0x1f0000");
  run("set $r0 = 5");
  run("set $lr = " + std::to_string(caller_return));
  run("set $pc = " + std::to_string(factorial_entry));

  const uint8_t *p = data + 1 + code_len, *end = data + size;
  for (int i = 0; i < kMaxCommands && p < end && target_has_execution; ++i, ++p) {
    arm_timer(true);
    run(kCommands[*p % (sizeof kCommands / sizeof kCommands[0])]);
    arm_timer(false);
  }
  // A quit flag raised after the last command must not leak into the next.
  quit_flag = 0;
  return 0;
}
