// Arbitrary text as a location: the scan must end inside the text, with an
// error or a name, never past the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/source/linespec-scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    start_batch_shell();
    ready = true;
  }
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, strlen(text.c_str()));
  const char *breaks = " \t\n!@#$%^&*()+=|~`}{[]\"';:?/>.<,-";
  kvt_catch(nullptr, mask_all, [&] {
    char *start = text.data();
    char *end = start + text.size();
    char *argptr = start;
    char *quote_start = *argptr == '\'' ? argptr : nullptr;
    int enclosed;
    char *p = locate_first_half(&argptr, &enclosed);
    if (p < start || p > end || argptr < start || argptr > end)
      abort();
    if (*p == ':' && p[1] != ':') {
      argptr = p + 1;
      while (*argptr == ' ' || *argptr == '\t')
        argptr++;
      quote_start = *argptr == '\'' ? argptr : nullptr;
    }
    if (linespec_is_line_number(argptr))
      return;
    char *name_end = linespec_name_end(argptr, quote_start, is_objc_method_format(argptr), breaks);
    if (name_end < argptr || name_end > end)
      abort();
    linespec_name_copy(argptr, name_end, quote_start != nullptr);
  });
  return 0;
}
