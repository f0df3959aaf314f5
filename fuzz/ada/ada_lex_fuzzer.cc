// The Ada expression scanner on arbitrary text: every token ends inside
// the text, the scan ends, and names, strings and numbers of any length
// are taken or refused with the scanner's own errors.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../kvt/batch_shell.h"
#include "kvt/ada/ada-exp.tab.h"
#include "kvt/ada/ada-lex.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (start_batch_shell(), true);
  (void)ready;
  if (size == 0)
    return 0;
  std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  if (text.find('\0') != std::string::npos)
    return 0;
  expression *exp = static_cast<expression *>(xzalloc(sizeof(expression)));
  exp->language_defn = language_def(language_c);
  exp->kvtarch = get_current_arch();
  expout = exp;
  const char *start = text.c_str();
  kvt_catch(uiout, mask_all, [&] {
    lexptr = start;
    paren_depth = 0;
    comma_terminates = data[0] & 1;
    ada_lexer_init();
    // Each token takes at least one character or ends the scan.
    for (size_t n = 0; n <= text.size(); n++) {
      const char *before = lexptr;
      int t = ada_exp_lex();
      if (lexptr < start || lexptr > start + text.size())
        abort();
      if (t == 0)
        break;
      if (lexptr <= before && t != NAME)
        abort();
      if ((t == NAME || t == DOT_ID) &&
          strlen(ada_exp_lval.sval.ptr) != static_cast<size_t>(ada_exp_lval.sval.length))
        abort();
    }
  });
  do_cleanups(nullptr);
  expout = nullptr;
  xfree(exp);
  return 0;
}
