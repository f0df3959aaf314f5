// The driver's -specs= files and the rule texts they hold: the input up to
// its first NUL is read as such a file over the built-in rules, the
// multilib specs are applied and every spec's switch patterns checked, as
// the driver does after reading it; the next piece is a spec text to expand,
// and the pieces after it are the command line's switches.  Commands are
// shown as under -### and never run.  The driver ends on a fatal error: here
// that exit comes back to the target as an exception, and the next input
// starts from the built-in specs again, and the texts the last input's
// expansions kept are dropped.  What the driver had in hand when it stopped
// is never freed, since it would have ended there, so this target checks
// for crashes, hangs and memory use, not leaks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "fuzz/kvt/without_leak_checks.h"
#include "libpqz/diagnostic.h"
#include "libpqz/intl.h"
#include "xqr/driver-options.h"
#include "xqr/execute.h"
#include "xqr/multilib.h"
#include "xqr/spec.h"
#include "xqr/specs.h"

namespace {

struct driver_exit {
  int status;
};

bool in_input = false;

// Present under the sanitizers: the test presets ask for leak checks in
// their environment, which the default options cannot turn off.
extern "C" void __lsan_disable(void) __attribute__((weak));

// The built-in specs' text slots and what they held at first: a slot of
// the multilib texts keeps what a spec file put there when its built-in
// spec is empty.
std::vector<std::pair<const char **, const char *>> first_texts;

// Back to the built-in specs, freeing what spec files made.
void forget_specs() {
  for (spec_entry *sl = specs, *next; sl != nullptr; sl = next) {
    next = sl->next;
    if (sl->alloc_p)
      std::free(const_cast<char *>(*sl->ptr_spec));
    if (sl->ptr_spec == &sl->own) {
      std::free(const_cast<char *>(sl->name));
      std::free(sl);
    }
  }
  for (const auto &[slot, text] : first_texts)
    *slot = text;
  specs = nullptr;
  init_spec();
}

} // namespace

// The linker sends the driver's calls of exit here (-Wl,--wrap=exit).
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (in_input)
    throw driver_exit{status};
  __real_exit(status);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string path;
  static const char *const builtin_link_command = link_command_spec;
  if (path.empty()) {
    if (__lsan_disable != nullptr)
      __lsan_disable();
    progname = "xqr";
    open_quote = close_quote = "'";
    diagnostic_initialize(global_dc, 0);
    alloc_args();
    init_spec();
    for (spec_entry *sl = specs; sl != nullptr; sl = sl->next)
      first_texts.emplace_back(sl->ptr_spec, *sl->ptr_spec);
    path = "/tmp/xqr-specs-fuzz-" + std::to_string(getpid());
  }
  if (size > 1 << 16)
    return 0;
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; i++) {
    if (data[i] == '\0')
      pieces.emplace_back();
    else
      pieces.back() += static_cast<char>(data[i]);
  }
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr)
    return 0;
  fwrite(pieces[0].data(), 1, pieces[0].size(), f);
  fclose(f);

  global_options = global_options_init;
  global_options.slots[VAR_v].value = 1;
  verbose_only_flag = 1;
  global_dc->lock = 0;
  std::memset(global_dc->diagnostic_count, 0, sizeof global_dc->diagnostic_count);
  processing_spec_function = 0;
  forget_expansions();
  forget_specs();
  link_command_spec = builtin_link_command;
  init_compilers();
  clear_args();
  n_switches = 0;
  for (size_t i = 2; i < pieces.size() && i < 34; i++)
    if (!pieces[i].empty())
      save_switch(pieces[i].c_str(), 0, nullptr, true);
  set_input("dir/a.c");
  input_file_compiler = nullptr;

  in_input = true;
  try {
    read_specs(path.c_str(), false, true);
    validate_all_switches();
    set_multilib_dir();
    if (pieces.size() > 1)
      do_spec(pieces[1].c_str());
  } catch (const driver_exit &) {
  }
  in_input = false;
  // Temporary files that %g, %u and the like made.
  delete_failure_queue();
  clear_failure_queue();
  delete_temp_files();
  unlink(path.c_str());
  return 0;
}
