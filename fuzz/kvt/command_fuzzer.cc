// Command lines as a command file would give them: each line is looked up
// in the command registry, and settings are set and shown with the text
// that follows.  Other commands are only resolved, not run, since running
// them (quit, cd, shell...) acts on the world outside.
#include <cstdint>
#include <cstring>
#include <string>

#include "batch_shell.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (start_batch_shell(), true);
  (void)ready;
  std::string input(reinterpret_cast<const char *>(data), size);
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos)
      end = input.size();
    std::string text = input.substr(start, end - start);
    start = end + 1;
    if (text.find('\0') != std::string::npos)
      continue;
    char *p = text.data();
    kvt_catch(uiout, mask_all, [&] {
      cmd_list_element *c = lookup_cmd(&p, cmdlist, "", 0, 1);
      if (c != nullptr && (c->type == set_cmd || c->type == show_cmd))
        do_setshow_command(*p ? p : nullptr, 0, c);
      do_cleanups(nullptr);
    });
    ui_file_rewind(kvt_stdout);
    ui_file_rewind(kvt_stderr);
  }
  return 0;
}
