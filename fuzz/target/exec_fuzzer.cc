// Object files of any shape as the executable: attaching them, listing
// their sections, moving one, and reading through the executable layer at
// and across every section's ends must give the library's errors or the
// file's bytes, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "../kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/target/exec.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "oxl/oxl.h"

namespace {

char scratch[64];

void run_command(const char *text) {
  std::string copy = text;
  kvt_catch(nullptr, mask_all, [&] { execute_command(copy.data(), 0); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    start_batch_shell();
    scratch_name(scratch, "exec-fuzz");
    ready = true;
  }
  if (!write_scratch(scratch, data, size))
    return 0;

  kvt_exception e = kvt_catch(nullptr, mask_all, [] { exec_file_attach(scratch, 0); });
  if (e.reason == 0) {
    run_command("info files");
    target_section_table *t = &current_program_space->target_sections;
    kvt_byte buf[32];
    int n = 0;
    for (target_section *p = t->sections; p < t->sections_end && n < 16; p++, n++) {
      target_read_memory(p->addr, buf, sizeof buf);
      target_read_memory(p->endaddr - 4, buf, 8);
      char *text = nullptr;
      target_read_string(p->addr, &text, 64, nullptr);
      xfree(text);
    }
    if (t->sections != t->sections_end) {
      std::string cmd = std::string("section ") + t->sections->the_oxl_section->name + " 0x100";
      run_command(cmd.c_str());
    }
    kvt_catch(nullptr, mask_all, [] { exec_file_attach(nullptr, 0); });
  }
  unlink(scratch);
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
