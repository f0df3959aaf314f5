// Runs the OS ABI sniffers over arbitrary bytes opened as an object file:
// the generic ELF sniffer with its note reader, and the lookup that asks
// every registered sniffer.  Hostile notes may give a warning, never a
// crash or an internal problem.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/formats/input.h"
#include "fuzz/kvt/batch_shell.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/osabi.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "oxl/oxl.h"

void _initialize_kvt_osabi(void);

namespace {


void start(void) {
  static bool done;
  if (done)
    return;
  done = true;
  memory_streams();
  initialize_targets();
  initialize_utils();
  _initialize_kvt_osabi();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  start();
  fuzz_formats::input in{data, size};
  oxl *abfd = fuzz_formats::open_bytes(&in, nullptr);
  if (abfd == nullptr)
    return 0;
  if (oxl_check_format(abfd, oxl_object)) {
    if (abfd->target->flavour == oxl_target_elf_flavour) {
      enum kvt_osabi osabi = generic_elf_osabi_sniffer(abfd);
      if (osabi < KVT_OSABI_UNKNOWN || osabi >= KVT_OSABI_INVALID)
        __builtin_trap();
    }
    enum kvt_osabi osabi = kvtarch_lookup_osabi(abfd);
    if (osabi < KVT_OSABI_UNKNOWN || osabi >= KVT_OSABI_INVALID)
      __builtin_trap();
  }
  oxl_close(abfd);
  ui_file_rewind(kvt_stderr);
  return 0;
}
