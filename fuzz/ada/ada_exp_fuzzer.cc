// Ada expressions on arbitrary text, with a program's symbols loaded: the
// scanner, the grammar and resolution, then the printer and the dumps over
// what parsed, what the printer wrote parsed again, and the value computed
// from the executable's own memory.  Errors are the debugger's own.
#include <cstdint>
#include <string>

#include "../kvt/batch_shell.h"
#include "../lang/parse_print.h"
#include "kvt/exceptions.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "kvt/value/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    start_batch_shell();
    std::string file = std::string("file ") + KVT_FIXTURES "/" ADA_EXP_FIXTURE;
    kvt_catch(uiout, mask_all, [&] { execute_command(const_cast<char *>(file.c_str()), 0); });
    set_language(language_ada);
    return true;
  }();
  (void)ready;
  std::string text(reinterpret_cast<const char *>(data), size);
  if (text.find('\0') != std::string::npos)
    return 0;
  parse_print_dump(text.c_str(), true);
  kvt_catch(uiout, mask_all, [&] {
    value *mark = value_mark();
    value *v = parse_and_eval(text.c_str());
    if (v != nullptr)
      value_contents(v);
    value_free_to_mark(mark);
  });
  do_cleanups(nullptr);
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
