// Arbitrary bytes as a stopped Java program's data segment (objects,
// class objects, their field and method records and UTF-8 names, arrays,
// strings of tests/fixtures/java): the classes are read and the objects,
// arrays and types printed.  Counts and lengths are damaged, classes
// refer to each other in loops, pointers lead anywhere: nothing may
// crash, hang or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../kvt/batch_shell.h"
#include "fuzz/ada/ada_tasks_fake_target.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/dcache.h"
#include "kvt/target/target.h"
#include "kvt/value/value.h"

namespace {

void run(const char *command) {
  std::string copy = command;
  kvt_catch(uiout, mask_all, [&] { execute_command(copy.data(), 0); });
  // What an error left on the chain, as the command loop does.
  do_cleanups(nullptr);
}

// The fixture's data segment.
constexpr CORE_ADDR data_base = 0xa000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started;
  if (!started) {
    started = true;
    start_batch_shell();
    run("file " KVT_FIXTURES "/java/jv.elf");
    run("set language java");
    run("set print elements 20");
  }
  ada_tasks_fake_target t;
  t.mem_base = data_base;
  t.mem.assign(data, data + size);
  t.all_memory = 1;
  t.start(ptid_build(4343, 0, 42000));
  target_dcache_invalidate();
  for (const char *command :
       {"output *p1", "output *box", "output ints", "output refs", "output str", "output empty_str",
        "ptype *p1", "ptype *box", "output (*ints)[2]", "output *(*refs)[2]", "output (*refs)[1]",
        "output *(*p1).next", "whatis (*ints)[0]"})
    run(command);
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  free_all_values();
  t.stop();
  // The classes read go with the program: the next input reads its own.
  objfile_purge_solibs();
  return 0;
}
