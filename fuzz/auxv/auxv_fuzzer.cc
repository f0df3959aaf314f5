// Arbitrary bytes as the auxiliary vector (and as the memory its string
// values point into), listed and searched: nothing may read past the
// block, crash or hang.
#include <cstddef>
#include <cstdint>

#include "../kvt/batch_shell.h"
#include "fuzz/auxv/auxv_fake_target.h"
#include "kvt/auxv/auxv.h"
#include "kvt/exceptions.h"
#include "kvt/value/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started;
  if (!started) {
    started = true;
    start_batch_shell();
  }
  auxv_fake_target t;
  t.auxv.assign(data, data + size);
  t.mem.assign(data, data + std::min<size_t>(size, 64));
  t.start();
  kvt_catch(uiout, mask_all, [&] {
    fprint_target_auxv(kvt_stdout, &current_target);
    CORE_ADDR val;
    target_auxv_search(&current_target, size > 0 ? data[0] : 0, &val);
  });
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  free_all_values();
  t.stop();
  return 0;
}
