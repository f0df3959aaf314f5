// Target bytes through the wide-character iterator: the first byte picks a
// character set and the character width, the rest is the string.  Every
// run the iterator reports lies inside the input, in order, and covers it.
#include <cstdint>
#include <cstring>
#include <string>

#include "batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/value/charset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (start_batch_shell(), true);
  (void)ready;
  static const struct {
    const char *name;
    size_t width;
  } sets[] = {{"UTF-8", 1},    {"UTF-16LE", 2},   {"UTF-16BE", 2}, {"UTF-32LE", 4},
              {"UTF-32BE", 4}, {"ISO-8859-1", 1}, {"ASCII", 1},    {"BIG5-HKSCS", 2},
              {"EUC-JP", 1},   {"UTF-7", 1}};
  if (size < 1)
    return 0;
  const auto &set = sets[data[0] % (sizeof sets / sizeof sets[0])];
  const unsigned char *input = data + 1;
  size_t len = size - 1;
  kvt_catch(uiout, mask_error, [&] {
    wchar_iterator *it = make_wchar_iterator(input, len, set.name, set.width);
    cleanup *c = make_cleanup_wchar_iterator(it);
    const unsigned char *expect = input;
    enum wchar_iterate_result result;
    kvt_wchar_t *chars;
    const unsigned char *ptr;
    size_t n;
    int guard = 0;
    for (int count; (count = wchar_iterate(it, &result, &chars, &ptr, &n)) >= 0;) {
      if (ptr != expect || ptr + n > input + len || ++guard > 4 * static_cast<int>(len) + 8)
        __builtin_trap();
      expect = ptr + n;
    }
    if (expect != input + len)
      __builtin_trap();
    do_cleanups(c);
    std::string out;
    convert_between_encodings(set.name, "UTF-8", input, static_cast<unsigned>(len),
                              static_cast<int>(set.width), &out, translit_char);
  });
  return 0;
}
