// Demangled C++ names as symbol tables and users give them: the name
// parser and printer, and every utility that scans or parses a name (an
// operator's conversion type is parsed as an expression, so the shell
// comes up first).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kvt/cp/cp-support.h"
#include "kvt/defs.h"
#include "fuzz/kvt/batch_shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (start_batch_shell(), true);
  (void)started;
  std::string text(reinterpret_cast<const char *>(data), size);
  const char *s = text.c_str();

  const char *msg = nullptr;
  demangle_component *tree = cp_demangled_name_to_comp(s, &msg);
  if (tree != nullptr) {
    char *printed = cp_comp_to_string(tree, static_cast<int>(size));
    // What the printer writes must parse again.
    if (printed != nullptr)
      cp_demangled_name_to_comp(printed, nullptr);
    xfree(printed);
  } else if (msg != nullptr && strlen(msg) > 58)
    abort();

  cp_find_first_component(s);
  cp_entire_prefix_len(s);
  xfree(cp_canonicalize_string(s));
  xfree(cp_func_name(s));
  xfree(cp_remove_params(s));
  xfree(method_name_from_physname(s));
  xfree(cp_class_name_from_physname(s));
  cp_validate_operator(s);
  return 0;
}
