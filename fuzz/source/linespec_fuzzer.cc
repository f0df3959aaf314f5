// Arbitrary text as a location, decoded against the C++ program (whose
// run-time units are C): the scan ends inside the text and the decoder
// gives locations or an error, never a crash; the scanner's pieces hold
// the same bounds on their own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/source/linespec-scan.h"
#include "kvt/source/linespec.h"
#include "kvt/symtab/symfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    start_batch_shell();
    std::string load = std::string("symbol-file ") + KVT_FIXTURE_ELF;
    kvt_catch(nullptr, mask_all, [&] { execute_command(load.data(), 0); });
    ready = true;
  }
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, strlen(text.c_str()));

  std::string copy = text;
  char *start = copy.data();
  char *end = start + copy.size();
  char *argptr = start;
  std::vector<char *> canonical;
  int not_found = -1;
  kvt_exception e = kvt_catch(nullptr, mask_all, [&] {
    symtabs_and_lines sals = decode_line_1(&argptr, 1, nullptr, 0, &canonical, &not_found);
    xfree(sals.sals);
  });
  if (argptr < start || argptr > end)
    abort();
  if (e.reason == 0 && not_found != 0)
    abort();
  for (char *c : canonical)
    xfree(c);

  copy = text;
  start = copy.data();
  end = start + copy.size();
  argptr = start;
  kvt_catch(nullptr, mask_all, [&] {
    int enclosed;
    char *p = locate_first_half(&argptr, &enclosed);
    if (p < start || p > end || argptr < start || argptr > end)
      abort();
    char *name_end = linespec_name_end(argptr, nullptr, is_objc_method_format(argptr),
                                       " \t\n!@#$%^&*()+=|~`}{[]\"';:?/>.<,-");
    if (name_end < argptr || name_end > end)
      abort();
  });
  return 0;
}
