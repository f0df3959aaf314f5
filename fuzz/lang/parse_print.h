// The expression fuzzers' common step: TEXT parsed in the current
// language, the record dumped both ways and printed back, and what the
// printer wrote parsed once more.  Errors are the parser's own; a partial
// record is freed by the command's cleanups.
#ifndef FUZZ_LANG_PARSE_PRINT_H
#define FUZZ_LANG_PARSE_PRINT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "kvt/defs.h"
#include "kvt/exceptions.h"
#include "kvt/lang/expression.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"

inline void parse_print_dump(const char *text, bool again) {
  // The stream outlives the catch: a dump or the printer may raise an
  // error half way.
  ui_file *out = mem_fileopen();
  std::string printed;
  bool parsed = false;
  kvt_catch(uiout, mask_all, [&] {
    expression *exp = parse_expression(text);
    cleanup *chain = make_cleanup_free_expression(exp);
    dump_raw_expression(exp, out, "fuzz");
    dump_prefix_expression(exp, out);
    ui_file_rewind(out);
    print_expression(exp, out);
    long length = 0;
    char *bytes = ui_file_xstrdup(out, &length);
    printed.assign(bytes, length);
    xfree(bytes);
    parsed = true;
    do_cleanups(chain);
  });
  do_cleanups(nullptr);
  ui_file_delete(out);
  if (parsed && again)
    parse_print_dump(printed.c_str(), false);
}

// A fuzz input of SIZE bytes at TEXT through parse_print_dump, unless it
// holds a NUL; what was collected is thrown away.
inline int parse_print_input(const uint8_t *text, size_t size) {
  std::string s(reinterpret_cast<const char *>(text), size);
  if (s.find('\0') != std::string::npos)
    return 0;
  parse_print_dump(s.c_str(), true);
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}

#endif
