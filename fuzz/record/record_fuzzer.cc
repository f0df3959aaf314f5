// Saved execution logs of any shape (the log section of a core file that
// "record save" wrote): reading one must end in the log or in the reader's
// error, never a crash or a read past the section.
#include <cstddef>
#include <cstdint>

#include "../kvt/batch_shell.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/record/record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    start_batch_shell();
    ready = true;
  }
  if (target_kvtarch == nullptr)
    return 0;
  kvt_catch(nullptr, mask_all, [&] { record_read_log(data, size, target_kvtarch, "fuzz"); });
  record_list_release_all();
  return 0;
}
