// Runs the OS ABI sniffers over arbitrary bytes opened as an object file:
// the generic ELF sniffer with its note reader, and the lookup that asks
// every registered sniffer.  Hostile notes may give a warning, never a
// crash or an internal problem.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/osabi.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "oxl/oxl.h"

void _initialize_kvt_osabi(void);

namespace {

struct input {
  const uint8_t *data;
  size_t size;
};

void *open_input(oxl *, void *arg) { return arg; }

file_ptr read_input(oxl *, void *stream, void *buf, file_ptr nbytes, file_ptr offset) {
  input *in = static_cast<input *>(stream);
  if (offset < 0 || size_t(offset) >= in->size)
    return 0;
  size_t n = in->size - size_t(offset);
  if (size_t(nbytes) < n)
    n = size_t(nbytes);
  memcpy(buf, in->data + offset, n);
  return file_ptr(n);
}

int stat_input(oxl *, void *stream, struct stat *sb) {
  sb->st_size = static_cast<input *>(stream)->size;
  return 0;
}

void quiet(const char *, ...) {}

void start(void) {
  static bool done;
  if (done)
    return;
  done = true;
  memory_streams();
  initialize_targets();
  initialize_utils();
  _initialize_kvt_osabi();
  oxl_set_error_handler(quiet);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  start();
  input in{data, size};
  oxl *abfd = oxl_openr_iovec("fuzz", nullptr, open_input, &in, read_input, nullptr, stat_input);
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
