// The overload menu's answer line on arbitrary text: the first two bytes
// choose the number of entries and the most that may be chosen, the rest is
// what the user typed.  The choices come back sorted, without duplicates,
// within the entries and no more than allowed; anything else is one of the
// menu's errors.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/ada/ada-lang.h"
#include "kvt/exceptions.h"
#include "kvt/ui-out.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = [] {
    start_batch_shell();
    uiout = cli_out_new(kvt_stdout);
    return true;
  }();
  (void)started;
  if (size < 2)
    return 0;
  int n = data[0] % 16 + 1, most = data[1] % 17;
  std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
  FILE *in = fmemopen(text.data(), text.size(), "r");
  if (in == nullptr)
    return 0;
  FILE *save = instream;
  instream = in;
  std::vector<int> choices(static_cast<size_t>(n));
  int got = -1;
  kvt_exception e = kvt_catch(uiout, mask_all,
                              [&] { got = get_selections(choices.data(), n, most, most > 1, ""); });
  instream = save;
  fclose(in);
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  if (e.reason < 0) {
    static const char *const known[] = {"Argument must be choice number", "cancelled",
                                        "Select no more than ", "Argument required"};
    bool ok = false;
    for (const char *k : known)
      ok = ok || strncmp(e.message, k, strlen(k)) == 0;
    if (!ok)
      abort();
    return 0;
  }
  if (got < 1 || got > n || got > most)
    abort();
  for (int i = 0; i < got; i++)
    if (choices[i] < 0 || choices[i] >= n || (i > 0 && choices[i] <= choices[i - 1]))
      abort();
  return 0;
}
