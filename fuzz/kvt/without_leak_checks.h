// For fuzz targets whose connection can die inside a command: that leaves
// records unreachable (the stop's register copy in normal_stop when the
// stop cannot be reported, say), and leak checking would stop the run
// there, so such a target checks for crashes, hangs and memory use only.
// It defines the entry points that turn leak checking off, LeakSanitizer's
// and libFuzzer's own: include it in one file of the target.
#ifndef FUZZ_KVT_WITHOUT_LEAK_CHECKS_H
#define FUZZ_KVT_WITHOUT_LEAK_CHECKS_H

#include <vector>

extern "C" const char *__lsan_default_options(void) { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  static std::vector<char *> args;
  static char no_leaks[] = "-detect_leaks=0";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, no_leaks);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

#endif
