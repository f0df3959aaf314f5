// The .debug_kvt_scripts section reader on any bytes: every name it hands
// on lies inside the input and ends before its terminating zero; the
// scripts themselves are not run.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/python/py-auto-load.h"
#include "kvt/ui-file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (start_batch_shell(), true);
  (void)ready;
  const unsigned char *start = data;
  const unsigned char *end = data + size;
  size_t names = 0;
  kvt_catch(uiout, mask_all, [&] {
    kvtpy_parse_section_scripts(start, end, [&](const char *name) {
      size_t len = strlen(name);
      // A name is never empty and is always followed by its zero in the input.
      if (len == 0 || len >= size || memmem(data, size, name, len + 1) == nullptr)
        abort();
      ++names;
    });
  });
  // Each entry takes a kind byte, at least one name byte and a zero.
  if (names * 3 > size)
    abort();
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
