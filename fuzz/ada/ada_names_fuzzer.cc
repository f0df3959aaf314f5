// Ada name coding and matching on arbitrary names: decoding gives either a
// bracketed name, which decodes to itself, or one without upper-case
// letters; encoding fails only with its own error; the matchers and the
// ordering read nothing past the names and order a name equal to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvt/ada/ada-lang.h"
#include "kvt/defs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  if (text.find('\0') != std::string::npos)
    return 0;
  std::string decoded = ada_decode(text.c_str());
  if (decoded[0] == '<') {
    if (decoded != ada_decode(decoded.c_str()))
      abort();
  } else {
    for (char c : decoded)
      if ((c >= 'A' && c <= 'Z') || c == ' ')
        abort();
  }
  try {
    std::string encoded = ada_encode(text.c_str());
    if (encoded.size() > 2 * text.size() + 10)
      abort();
  } catch (const kvt_exception &e) {
    if (strncmp(e.message, "invalid Ada operator name: ", 27) != 0)
      abort();
  }
  std::string folded = ada_fold_name(text.c_str());
  if (folded.size() > text.size())
    abort();
  is_name_suffix(text.c_str());
  size_t half = text.size() / 2;
  std::string a = text.substr(0, half), b = text.substr(half);
  wild_match(a.c_str(), b.c_str());
  full_match(a.c_str(), b.c_str());
  compare_names(a.c_str(), b.c_str());
  if (compare_names(text.c_str(), text.c_str()) != 0)
    abort();
  int len = static_cast<int>(text.size());
  ada_remove_trailing_digits(text.c_str(), &len);
  ada_remove_po_subprogram_suffix(text.c_str(), &len);
  if (len < 0 || len > static_cast<int>(text.size()))
    abort();
  return 0;
}
