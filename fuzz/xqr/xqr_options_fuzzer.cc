// Command lines through the option decoder: the input is split at NUL
// bytes into words.
#include "libpqz/opts.h"

#include <cstdint>
#include <string>
#include <vector>

// Builds an argument vector from the input, headed by a fixed program name, decodes it as a driver
// command line and frees the result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> words = {"xqr"};
  std::string word;
  for (size_t i = 0; i < size && words.size() < 64; i++) {
    if (data[i] == '\0') {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  // The last word needs no closing NUL; at the limit of 64, word is already empty.
  if (!word.empty())
    words.push_back(word);
  std::vector<const char *> argv;
  // The pointers borrow from words, which must stay unchanged.
  for (const std::string &w : words)
    argv.push_back(w.c_str());
  argv.push_back(nullptr);
  cl_decoded_option *decoded;
  unsigned int count;
  decode_cmdline_options_to_array(static_cast<unsigned>(words.size()), argv.data(), CL_DRIVER, &decoded, &count);
  free_decoded_options(decoded, count);
  return 0;
}
