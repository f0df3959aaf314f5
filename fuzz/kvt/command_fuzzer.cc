// Command lines as a command file would give them: each line is looked up
// in the command registry, and settings are set and shown with the text
// that follows.  Other commands are only resolved, not run, since running
// them (quit, cd, shell...) acts on the world outside.
#include <cstdint>
#include <cstring>
#include <string>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/init.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

static void init_shell(void) {
  batch_flag = 1;
  kvt_stdout = mem_fileopen();
  kvt_stderr = mem_fileopen();
  kvt_stdlog = kvt_stdtarg = kvt_stdtargerr = kvt_stderr;
  line = static_cast<char *>(xmalloc(linesize));
  line[0] = '\0';
  init_cmd_lists();
  initialize_utils();
  initialize_all_files();
  init_cli_cmds();
  // Internal problems end the command instead of the process.
  for (const char *setting :
       {"internal-error quit no", "internal-error corefile no", "internal-warning quit no",
        "internal-warning corefile no"}) {
    std::string s = setting;
    char *p = s.data();
    cmd_list_element *c = lookup_cmd(&p, maintenance_set_cmdlist, "", 0, 1);
    do_setshow_command(p, 0, c);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (init_shell(), true);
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
