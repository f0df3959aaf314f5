// A JIT program's descriptor, code entries and images as arbitrary target
// memory: the program is stopped at main on the simulator, the input's
// first 16 bytes replace its descriptor and the rest lies at the start of
// its heap, where the seeds' entries and images point.  Set-up and the
// registration event then read it: errors or images, never a crash or a
// hang (a cyclic list included).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../kvt/batch_shell.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/load/jit.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/ui-out.h"

namespace {

void run(const std::string &command) {
  std::string copy = command;
  kvt_catch(uiout, mask_all, [&] { execute_command(copy.data(), 0); });
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
}

CORE_ADDR address_of(const char *name) {
  minimal_symbol *m = lookup_minimal_symbol(name, nullptr, nullptr);
  return m != nullptr ? SYMBOL_VALUE_ADDRESS(m) : 0;
}

// Every image object file goes, as at the program's exit.
void drop_images() {
  objfile *objf, *tmp;
  ALL_OBJFILES_SAFE(objf, tmp) {
    if ((objf->flags & OBJF_SHARED) != 0)
      free_objfile(objf);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static CORE_ADDR descriptor, heap;
  static bool ready;
  if (!ready) {
    start_batch_shell();
    run(std::string("file ") + KVT_FIXTURES + "/jit/jit-arm4t.elf");
    run("target sim");
    run("load");
    run("break main");
    run("run");
    descriptor = address_of("__jit_debug_descriptor");
    heap = address_of("__heap_start");
    ready = true;
  }
  if (descriptor == 0 || heap == 0 || size < 16 || size > 65536)
    return 0;
  std::vector<kvt_byte> bytes(data, data + size);
  kvt_catch(uiout, mask_all, [&] {
    target_write_memory(descriptor, bytes.data(), 16);
    if (size > 16)
      target_write_memory(heap, bytes.data() + 16, static_cast<int>(size - 16));
  });
  kvt_catch(uiout, mask_all, [&] { jit_inferior_created_hook(); });
  kvt_catch(uiout, mask_all, [&] { jit_event_handler(target_kvtarch); });
  drop_images();
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
