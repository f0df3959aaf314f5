// Machine-interface commands with arguments from the input, run on a
// loaded program without a process: the first byte picks a command from
// the table (none that exits, changes directory, writes files or starts
// the program), the rest of the line is its arguments.  Every output line
// must be one well-formed record, and each command exactly one result
// under its token; a command may run another of the table inside it.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/mi/mi_shell.h"
#include "kvt/exceptions.h"
#include "kvt/interps.h"
#include "kvt/mi/mi-main.h"
#include "kvt/mi/mi-out.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace {

const char *const kCommands[] = {
    "-break-insert",        "-break-watch",         "-break-commands",
    "-break-passcount",     "-break-delete",        "-break-list",
    "-break-condition",     "-break-after",         "-break-enable",
    "-break-disable",       "-break-info",          "-stack-list-frames",
    "-stack-list-arguments", "-stack-list-locals",  "-stack-list-variables",
    "-stack-info-depth",    "-stack-info-frame",    "-stack-select-frame",
    "-thread-info",         "-thread-list-ids",     "-thread-select",
    "-list-thread-groups",  "-add-inferior",        "-remove-inferior",
    "-data-evaluate-expression", "-data-list-register-names", "-data-list-register-values",
    "-data-list-changed-registers", "-data-read-memory", "-data-read-memory-bytes",
    "-data-write-memory-bytes", "-data-write-memory", "-data-disassemble",
    "-environment-directory", "-environment-path",  "-environment-pwd",
    "-inferior-tty-show",   "-inferior-tty-set",    "-file-list-exec-source-file",
    "-file-list-exec-source-files", "-symbol-list-lines", "-list-features",
    "-list-target-features", "-exec-continue",      "-exec-next",
    "-exec-step",           "-exec-finish",         "-exec-interrupt",
    "-exec-return",         "-target-detach",       "-trace-start",
    "-trace-stop",          "-trace-status",        "-trace-find",
    "-trace-define-variable", "-trace-list-variables",
    "-var-create",          "-var-create - *",      "-var-assign",
    "-var-list-children --all-values", "-var-update --all-values", "-var-evaluate-expression",
    "-var-info-path-expression", "-var-set-format", "-var-delete",
    "-var-info-num-children", "-var-set-update-range",
    // The rest of the line is a command of this table run inside another:
    // its own records, then the outer command's.
    "-interpreter-exec mi",
};
constexpr size_t kCount = sizeof kCommands / sizeof kCommands[0];

// A record: a token, a class sigil and a class name, then results; or a
// stream record; or the prompt.  Quoted strings may hold no raw control
// bytes and no unescaped quote.
bool well_formed(const std::string &line) {
  if (line == "(kvt) ")
    return true;
  size_t i = 0;
  auto string_at = [&](size_t &p) {
    if (p >= line.size() || line[p] != '"')
      return false;
    for (p++; p < line.size(); p++) {
      unsigned char c = static_cast<unsigned char>(line[p]);
      if (c < 0x20)
        return false;
      if (c == '\\') {
        p++;
        continue;
      }
      if (c == '"') {
        p++;
        return true;
      }
    }
    return false;
  };
  if (!line.empty() && (line[0] == '~' || line[0] == '&' || line[0] == '@')) {
    i = 1;
    return string_at(i) && i == line.size();
  }
  while (i < line.size() && isdigit(static_cast<unsigned char>(line[i])))
    i++;
  if (i >= line.size() || strchr("^*+=", line[i]) == nullptr)
    return false;
  // The rest nests tuples and lists over quoted strings.
  int depth = 0;
  for (i++; i < line.size();) {
    char c = line[i];
    if (c == '"') {
      if (!string_at(i))
        return false;
      continue;
    }
    if (c == '{' || c == '[')
      depth++;
    else if (c == '}' || c == ']') {
      if (--depth < 0)
        return false;
    } else if (!(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ',' || c == '='))
      return false;
    i++;
  }
  return depth == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ui_out *builder = mi_fuzz_start("elf/sample-arm4t.elf");
  if (size == 0)
    return 0;
  // One command per line of the input, at most eight, under a token that
  // no command of the input can give.
  const std::string token = "424242";
  for (const std::string &piece : mi_fuzz_lines(data, size, 8)) {
    std::string command = kCommands[static_cast<unsigned char>(piece[0]) % kCount];
    std::string line;
    if (command == "-interpreter-exec mi" && piece.size() > 1) {
      // Only this table's commands nest: the line's second byte picks one.
      std::string inner = kCommands[static_cast<unsigned char>(piece[1]) % (kCount - 1)];
      inner += ' ';
      inner += piece.substr(2);
      std::string quoted = "\"";
      for (char c : inner) {
        if (c == '"' || c == '\\')
          quoted += '\\';
        quoted += c;
      }
      line = token + command + ' ' + quoted + '"';
    } else {
      line = token + command + ' ' + piece.substr(1);
    }
    uiout = builder;
    mi_execute_command(line.c_str(), 0);
    std::string out = mi_fuzz_take(raw_stdout);
    size_t results = 0;
    for (size_t p = 0; p < out.size();) {
      size_t nl = out.find('\n', p);
      if (nl == std::string::npos)
        __builtin_trap();
      std::string rec = out.substr(p, nl - p);
      if (!well_formed(rec))
        __builtin_trap();
      if (rec.compare(0, token.size() + 1, token + "^") == 0)
        results++;
      p = nl + 1;
    }
    if (results != 1)
      __builtin_trap();
  }
  return 0;
}
