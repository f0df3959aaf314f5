// printf formats as command files give them: the scan that cuts a format
// into conversions and rejects what the host's printf must not see.  A
// format the scan accepts is printed with harmless arguments of each
// piece's class, which the host's printf must take without fault.
#include <cstdint>
#include <cstdio>
#include <string>

#include "kvt/exceptions.h"
#include "kvt/lang/printf-format.h"
#include "kvt/ui-out.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  if (text.find('\0') != std::string::npos)
    return 0;
  kvt_catch(uiout, mask_all, [&] {
    printf_format parsed = parse_printf_format(text);
    char buf[256];
    for (const printf_piece &p : parsed.pieces) {
      // A width or precision of five digits or more only makes the host
      // printf slow.
      if (p.format.find_first_of("0123456789") != std::string::npos) {
        size_t run = 0, longest = 0;
        for (char c : p.format) {
          run = c >= '0' && c <= '9' ? run + 1 : 0;
          longest = run > longest ? run : longest;
        }
        if (longest >= 5)
          continue;
      }
      // Widths and precisions come from the format itself; the buffer
      // bounds what is written.
      switch (p.argclass) {
      case int_arg:
        snprintf(buf, sizeof buf, p.format.c_str(), 1);
        break;
      case long_arg:
        snprintf(buf, sizeof buf, p.format.c_str(), 1L);
        break;
      case long_long_arg:
        snprintf(buf, sizeof buf, p.format.c_str(), 1LL);
        break;
      case ptr_arg:
        snprintf(buf, sizeof buf, p.format.c_str(), static_cast<void *>(buf));
        break;
      case string_arg:
      case wide_string_arg:
      case wide_char_arg:
        // Wide text reaches the host's printf converted, as a string.
        snprintf(buf, sizeof buf, p.format.c_str(), "s");
        break;
      case double_arg:
        snprintf(buf, sizeof buf, p.format.c_str(), 1.5);
        break;
      case long_double_arg:
        snprintf(buf, sizeof buf, p.format.c_str(), 1.5L);
        break;
      case decfloat_arg:
        // The debugger formats decimal floats itself.
        break;
      }
    }
  });
  return 0;
}
