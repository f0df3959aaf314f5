// Runs a language hook over a decoded command line and shows the result as
// the canonical words of its entries.
#ifndef TESTS_UNIT_XQR_HOOK_UTIL_H
#define TESTS_UNIT_XQR_HOOK_UTIL_H

#include "libpqz/intl.h"
#include "xqr/lang-specific.h"

#include <cstdlib>
#include <string>
#include <vector>

struct HookResult {
  std::string words;
  int added_libraries = 0;
};

inline HookResult run_hook(const char *program, std::vector<const char *> words) {
  words.insert(words.begin(), program);
  words.push_back(nullptr);
  cl_decoded_option *old_array, *array;
  unsigned int old_count, count;
  decode_cmdline_options_to_array(static_cast<unsigned>(words.size() - 1), words.data(), CL_DRIVER, &old_array,
                                  &old_count);
  array = old_array;
  count = old_count;
  HookResult r;
  lang_specific_driver(&array, &count, &r.added_libraries);
  for (unsigned int i = 1; i < count; i++)
    for (size_t k = 0; k < array[i].canonical_option_num_elements; k++)
      r.words += (r.words.empty() ? "" : " ") + std::string(array[i].canonical_option[k]);
  if (array != old_array) {
    // Entries made by the hook own their texts; the others are the old ones.
    for (unsigned int i = 0; i < count; i++) {
      bool copied = false;
      for (unsigned int k = 0; k < old_count && !copied; k++)
        copied = array[i].orig_option_with_args_text == old_array[k].orig_option_with_args_text;
      if (!copied) {
        std::free(const_cast<char *>(array[i].orig_option_with_args_text));
        std::free(array[i].owned_canonical);
      }
    }
    std::free(array);
  }
  free_decoded_options(old_array, old_count);
  return r;
}

#endif
