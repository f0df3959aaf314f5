// Objective-C names from symbol tables and users: the method-symbol
// demangler, method specifications and selectors parsed in place, and the
// listings' comparison, on arbitrary text.  A demangled name is
// "-[...]" or "+[...]"; a parse stays in the text; the comparison is
// antisymmetric.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/lang/objc-lang.h"
#include "kvt/utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  if (text.find('\0') != std::string::npos)
    return 0;
  if (char *d = objc_demangle(text.c_str(), 0)) {
    if ((d[0] != '-' && d[0] != '+') || d[1] != '[' || d[strlen(d) - 1] != ']')
      abort();
    xfree(d);
  }
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  char kind, *klass, *category, *selector;
  if (char *rest = parse_method(buf.data(), &kind, &klass, &category, &selector)) {
    if (rest < buf.data() || rest > buf.data() + text.size())
      abort();
    if (strlen(selector) > text.size())
      abort();
  }
  buf.assign(text.begin(), text.end());
  buf.push_back('\0');
  if (char *rest = parse_selector(buf.data(), &selector)) {
    if (rest < buf.data() || rest > buf.data() + text.size())
      abort();
  }
  size_t half = text.size() / 2;
  std::string a = text.substr(0, half), b = text.substr(half);
  int ab = specialcmp(a.c_str(), b.c_str()), ba = specialcmp(b.c_str(), a.c_str());
  if ((ab == 0) != (ba == 0) || (ab < 0 && ba < 0) || (ab > 0 && ba > 0))
    abort();
  return 0;
}
