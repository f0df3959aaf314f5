// Arbitrary bytes as a stopped Ada program's task data: the first byte
// picks the layout of a task's name (a fixed string or a fat string), the
// rest is the memory from the known-tasks array on (control blocks,
// entry calls, names, bounds); the task list is read, listed and shown
// task by task.  Nothing may crash, hang or read past what the target
// gave.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../kvt/batch_shell.h"
#include "fuzz/ada/ada_tasks_fake_target.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/value/value.h"

namespace {

void run(const char *command) {
  std::string copy = command;
  kvt_catch(uiout, mask_all, [&] { execute_command(copy.data(), 0); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started;
  static int loaded = -1;
  if (!started) {
    started = true;
    start_batch_shell();
  }
  if (size < 1)
    return 0;
  int layout = data[0] & 1;
  if (layout != loaded) {
    run(layout == 0 ? "file " KVT_FIXTURES "/ada-rt/tasks.elf"
                    : "file " KVT_FIXTURES "/ada-rt/tasks-fat.elf");
    loaded = layout;
  }
  minimal_symbol *msym = lookup_minimal_symbol("system__tasking__debug__known_tasks", nullptr, nullptr);
  if (msym == nullptr)
    return 0;
  ada_tasks_fake_target t;
  t.mem_base = SYMBOL_VALUE_ADDRESS(msym);
  t.mem.assign(data + 1, data + size);
  t.start(ptid_build(4343, 0, 42000));
  observer_notify_normal_stop(nullptr, 0);
  for (const char *command : {"info tasks", "info tasks 1", "info tasks 2", "task", "task 2"})
    run(command);
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  free_all_values();
  t.stop();
  return 0;
}
