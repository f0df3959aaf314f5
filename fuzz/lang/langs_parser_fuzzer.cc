// Expressions of the other source languages on arbitrary text: the
// language's lexer and grammar, then the printer and the dumps over what
// parsed, and what the printer wrote parsed again.  The first byte picks
// the language.
#include <cstdint>
#include <string>

#include "kvt/utils.h"

#include "../kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/ui-file.h"

namespace {

void parse_print_dump(const char *text, bool again) {
  ui_file *out = mem_fileopen();
  std::string printed;
  bool parsed = false;
  kvt_catch(uiout, mask_all, [&] {
    expression *exp = parse_expression(text);
    cleanup *chain = make_cleanup_free_expression(exp);
    dump_raw_expression(exp, out, "fuzz");
    dump_prefix_expression(exp, out);
    ui_file_rewind(out);
    print_expression(exp, out);
    long length = 0;
    char *bytes = ui_file_xstrdup(out, &length);
    printed.assign(bytes, length);
    xfree(bytes);
    parsed = true;
    do_cleanups(chain);
  });
  do_cleanups(nullptr);
  ui_file_delete(out);
  if (parsed && again)
    parse_print_dump(printed.c_str(), false);
}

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
  std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  if (text.find('\0') != std::string::npos)
    return 0;
  parse_print_dump(text.c_str(), true);
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
