// Expressions of the other source languages on arbitrary text: the
// language's lexer and grammar, then the printer and the dumps over what
// parsed, and what the printer wrote parsed again.  The first byte picks
// the language.
#include <cstdint>
#include <string>

#include "kvt/utils.h"

#include "../kvt/batch_shell.h"
#include "parse_print.h"
#include "kvt/exceptions.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/ui-file.h"

namespace {

const enum language languages[] = {language_fortran, language_d, language_opencl,
                                   language_pascal, language_m2};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (start_batch_shell(), true);
  (void)ready;
  if (size == 0)
    return 0;
  enum language lang = languages[data[0] % (sizeof languages / sizeof languages[0])];
  // A language not built yet stays with the one set before.
  if (language_def(lang) != nullptr && language_def(lang)->la_language == lang)
    set_language(lang);
  return parse_print_input(data + 1, size - 1);
}
