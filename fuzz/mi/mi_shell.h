// The machine interface over the batch shell, for the MI fuzz targets: the
// interpreter started once with a program loaded, and its raw output taken
// back after each command.
#ifndef FUZZ_MI_MI_SHELL_H
#define FUZZ_MI_MI_SHELL_H

#include <string>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/interps.h"
#include "kvt/mi/mi-main.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"

// The batch shell's streams, kept reachable once the interpreter's console
// streams replace them.
inline ui_file *mi_fuzz_batch_streams[2];

// What F holds, F emptied.
inline std::string mi_fuzz_take(ui_file *f) {
  // Copied once, straight from the stream: a listing's records run to
  // megabytes.
  std::string r;
  ui_file_put(
      f, [](void *dest, const char *buffer, long length) {
        static_cast<std::string *>(dest)->append(buffer, static_cast<size_t>(length));
      },
      &r);
  ui_file_rewind(f);
  return r;
}

// The MI interpreter's record builder, with the fixture program ELF (a path
// under the fixtures) loaded; started on the first call.
inline ui_out *mi_fuzz_start(const char *elf) {
  static ui_out *builder;
  if (builder == nullptr) {
    start_batch_shell();
    mi_fuzz_batch_streams[0] = kvt_stdout;
    mi_fuzz_batch_streams[1] = kvt_stderr;
    raw_stdout = mem_fileopen();
    interp_set(interp_lookup("mi"), 0);
    builder = uiout;
    std::string file = std::string("-file-exec-and-symbols ") + KVT_FIXTURES + "/" + elf;
    mi_execute_command(file.c_str(), 0);
    mi_fuzz_take(raw_stdout);
  }
  return builder;
}

// The pieces between the newlines of a fuzz input, at most MAX of them,
// the empty ones left out.
inline std::vector<std::string> mi_fuzz_lines(const uint8_t *data, size_t size, int max) {
  std::string input(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> lines;
  size_t start = 0;
  for (int n = 0; n < max && start < input.size(); n++) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos)
      end = input.size();
    if (end > start)
      lines.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

#endif
