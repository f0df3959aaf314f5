// Java expressions on arbitrary text: the lexer and the layered grammar
// (names after their index, casts of parenthesised types, "new" refused),
// then the printer and the dumps over what parsed, and what the printer
// wrote parsed again.  The first byte picks the input radix (10 or 16).
#include <cstdint>
#include <string>

#include "../kvt/batch_shell.h"
#include "../lang/parse_print.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/ui-file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (start_batch_shell(), set_language(language_java), true);
  (void)ready;
  if (size == 0)
    return 0;
  input_radix = (data[0] & 1) != 0 ? 16 : 10;
  std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  if (text.find('\0') != std::string::npos)
    return 0;
  parse_print_dump(text.c_str(), true);
  input_radix = 10;
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
