// Splits the input as a command line and as a response file.  Checks that
// what writeargv writes reads back as the same arguments, and expands the
// input as a response file that may name a few fixed files of its own.
#include "libmerrow/libmerrow.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string scratch_dir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/merrow-fuzz-XXXXXX";
    std::string d = mkdtemp(tmpl) != nullptr ? tmpl : "/tmp";
    auto put = [&d](const char *name, const std::string &text) {
      FILE *f = std::fopen((d + "/" + name).c_str(), "w");
      if (f != nullptr) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
      }
    };
    put("a", "x 'y z' @" + d + "/b\n");
    put("b", "\"q r\"\\ s\n");
    put("blank", " \t\n");
    return d;
  }();
  return dir;
}

void roundtrip(char **argv) {
  bool any_empty = false;
  for (char **a = argv; *a != nullptr; ++a)
    any_empty |= **a == '\0';
  if (any_empty) // an empty argument writes as an empty line, which reads back as nothing
    return;
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  if (f == nullptr)
    return;
  if (writeargv(argv, f) != 0)
    __builtin_trap();
  std::fclose(f);
  char **again = buildargv(buf);
  size_t i = 0;
  for (; argv[i] != nullptr; ++i)
    if (again[i] == nullptr || std::strcmp(argv[i], again[i]) != 0)
      __builtin_trap();
  if (again[i] != nullptr)
    __builtin_trap();
  freeargv(again);
  std::free(buf);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536)
    return 0;
  std::string text(reinterpret_cast<const char *>(data), size);
  char **argv = buildargv(text.c_str());
  if (argv == nullptr)
    __builtin_trap();
  roundtrip(argv);
  char **copy = dupargv(argv);
  freeargv(copy);
  freeargv(argv);

  // As a response file: every "@" names a file of the scratch directory
  // only (no directory parts), so the input cannot reach other files or
  // itself.
  const std::string dir = scratch_dir();
  std::string rsp;
  for (char c : text) {
    if (c == '/')
      c = '_';
    rsp += c;
    if (c == '@')
      rsp += dir + "/";
  }
  std::string name = dir + "/in." + std::to_string(getpid());
  FILE *f = std::fopen(name.c_str(), "w");
  if (f == nullptr)
    return 0;
  std::fwrite(rsp.data(), 1, rsp.size(), f);
  std::fclose(f);
  std::string at = "@" + name;
  char *args[] = {const_cast<char *>("fuzz"), at.data(), const_cast<char *>("end"), nullptr};
  int argc = 3;
  char **v = args;
  expandargv(&argc, &v);
  if (v[argc] != nullptr || std::strcmp(v[argc - 1], "end") != 0)
    __builtin_trap();
  if (v != args)
    freeargv(v);
  unlink(name.c_str());
  return 0;
}
