// Objective-C expressions on arbitrary text: the lexer (numbers,
// characters, strings, "@selector(...)", '@"..."', names with '<'), the
// grammar with its message sends, then the printer and the dumps over
// what parsed, and what the printer wrote parsed again.  With no program
// every class and selector lookup answers none.
#include <cstdint>
#include <string>

#include "../kvt/batch_shell.h"
#include "parse_print.h"
#include "kvt/lang/language.h"
#include "kvt/ui-file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (start_batch_shell(), set_language(language_objc), true);
  (void)ready;
  return parse_print_input(data, size);
}
