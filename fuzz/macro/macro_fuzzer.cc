// Macro definitions and text of any shape: "macro define" of every line but
// the last, then the expansion of the last, must give a result or an error,
// never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/macro/macroscope.h"
#include "kvt/top.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    start_batch_shell();
    ready = true;
  }
  std::string text(reinterpret_cast<const char *>(data), size);
  for (char &c : text)
    if (c == '\0')
      c = ' ';
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); i++)
    if (i == text.size() || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  std::vector<std::string> names;
  for (size_t i = 0; i + 1 < lines.size() && i < 16; i++) {
    std::string cmd = "macro define " + lines[i];
    kvt_catch(nullptr, mask_all, [&] { execute_command(cmd.data(), 0); });
  }
  macro_scope *ms = user_macro_scope();
  kvt_catch(nullptr, mask_all, [&] { xfree(macro_expand(lines.back().c_str(), standard_macro_lookup, ms)); });
  std::string next = lines.back();
  const char *p = next.data();
  kvt_catch(nullptr, mask_all, [&] { xfree(macro_expand_next(&p, standard_macro_lookup, ms)); });
  xfree(ms);
  // Leave the user table empty for the next input.
  std::vector<std::string> defined;
  macro_for_each(
      macro_user_macros,
      [](const char *name, const macro_definition *, void *d) {
        static_cast<std::vector<std::string> *>(d)->push_back(name);
      },
      &defined);
  for (const std::string &n : defined)
    macro_undef(macro_main(macro_user_macros), -1, n.c_str());
  return 0;
}
