// Expressions as users and command files type them: the C and C++ lexer and
// grammar on arbitrary text, then the printer and the dumps over what
// parsed.  What the printer writes must parse again.  Errors are the
// parser's own; a partial record is freed by the command's cleanups.
#include <cstdint>
#include <string>

#include "kvt/utils.h"

#include "../kvt/batch_shell.h"
#include "parse_print.h"
#include "kvt/exceptions.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/ui-file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (start_batch_shell(), true);
  (void)ready;
  if (size == 0)
    return 0;
  // The first byte picks the language: C or C++.
  set_language(data[0] & 1 ? language_cplus : language_c);
  return parse_print_input(data + 1, size - 1);
}
