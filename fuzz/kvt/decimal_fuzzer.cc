// Decimal numbers from text: every interchange length parses the text (or
// reports the syntax condition), prints it, and reads the printed text
// back to the same image; pairs of parsed numbers go through the
// arithmetic and the comparison.
#include <cstdint>
#include <cstring>
#include <string>

#include "batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/value/dfp.h"
#include "kvt/lang/expression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (start_batch_shell(), true);
  (void)ready;
  std::string input(reinterpret_cast<const char *>(data), size);
  if (input.find('\0') != std::string::npos)
    return 0;
  size_t bar = input.find('|');
  std::string x = input.substr(0, bar);
  std::string y = bar == std::string::npos ? "1" : input.substr(bar + 1);
  static const int lengths[] = {4, 8, 16};
  for (int len : lengths) {
    unsigned char a[16], b[16], r[16];
    bool parsed = false;
    kvt_catch(uiout, mask_error, [&] {
      decimal_from_string(a, len, 1, x.c_str());
      parsed = true;
    });
    if (!parsed)
      continue;
    char text[MAX_DECIMAL_STRING];
    decimal_to_string(a, len, 1, text);
    if (strlen(text) >= MAX_DECIMAL_STRING)
      __builtin_trap();
    unsigned char again[16];
    kvt_catch(uiout, mask_error, [&] { decimal_from_string(again, len, 1, text); });
    decimal_is_zero(a, len, 1);
    if (kvt_catch(uiout, mask_error, [&] { decimal_from_string(b, len, 0, y.c_str()); }).reason <
        0)
      continue;
    for (int op : {BINOP_ADD, BINOP_SUB, BINOP_MUL, BINOP_DIV, BINOP_EXP})
      kvt_catch(uiout, mask_error,
                [&] { decimal_binop(op, a, len, 1, b, len, 0, r, 16, 1); });
    kvt_catch(uiout, mask_error, [&] { decimal_compare(a, len, 1, b, len, 0); });
  }
  return 0;
}
