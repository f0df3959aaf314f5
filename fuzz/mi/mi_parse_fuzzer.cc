// Machine-interface input: any bytes split into lines, each line parsed
// with its options and arguments, the arguments scanned by the option
// scanner; and any bytes quoted as a string field and as a console record
// must read back as the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/mi/mi-console.h"
#include "kvt/mi/mi-getopt.h"
#include "kvt/mi/mi-interp.h"
#include "kvt/mi/mi-main.h"
#include "kvt/mi/mi-out.h"
#include "kvt/mi/mi-parse.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace {

// Decodes one quoted string value as a front end reads it; the text must
// be a complete quoted string and nothing else.
bool unquote(const std::string &q, std::string *out) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"')
    return false;
  for (size_t i = 1; i + 1 < q.size(); i++) {
    char c = q[i];
    if (c == '"' || c == '\n' || static_cast<unsigned char>(c) < 0x20)
      return false;
    if (c != '\\') {
      *out += c;
      continue;
    }
    // The closing quote is at the end: an escape must fit before it.
    size_t last = q.size() - 1;
    if (++i >= last)
      return false;
    char e = q[i];
    switch (e) {
    case 'a': *out += '\a'; break;
    case 'b': *out += '\b'; break;
    case 't': *out += '\t'; break;
    case 'n': *out += '\n'; break;
    case 'f': *out += '\f'; break;
    case 'r': *out += '\r'; break;
    case 'e': *out += '\033'; break;
    case '"': case '\\': *out += e; break;
    default: {
      auto octal = [](char d) { return d >= '0' && d <= '7'; };
      if (i + 2 >= last || !octal(e) || !octal(q[i + 1]) || !octal(q[i + 2]))
        return false;
      *out += static_cast<char>((e - '0') * 64 + (q[i + 1] - '0') * 8 + (q[i + 2] - '0'));
      i += 2;
    }
    }
  }
  return true;
}

void check_round_trip(const std::string &bytes, ui_out *builder, ui_file *raw, ui_file *console) {
  mi_out_rewind(builder);
  ui_out_field_string(builder, nullptr, bytes.c_str());
  std::string field(mi_out_contents(builder));
  mi_out_rewind(builder);
  std::string back;
  // A string field ends at its first NUL, as C strings do.
  if (field.empty() || field[0] != ',' || !unquote(field.substr(1), &back) ||
      back != std::string(bytes.c_str()))
    abort();

  ui_file_write(console, bytes.data(), static_cast<long>(bytes.size()));
  kvt_flush(console);
  std::string rec = take_bytes(raw);
  if (bytes.empty()) {
    if (!rec.empty())
      abort();
    return;
  }
  std::string text;
  if (rec.size() < 3 || rec[0] != '~' || rec.back() != '\n' ||
      rec.find('\n') != rec.size() - 1 || !unquote(rec.substr(1, rec.size() - 2), &text) ||
      text != bytes)
    abort();
}

void scan_options(mi_parsed_command *p) {
  static const mi_opt opts[] = {{"a", 1, 0}, {"b", 2, 1}, {"-long", 3, 0}, {nullptr, 0, 0}};
  if (p->argv == nullptr)
    return;
  kvt_catch(uiout, mask_all, [&] {
    int optind = 0;
    char *optarg;
    while (mi_getopt("fuzz", p->argc, p->argv, opts, &optind, &optarg) >= 0)
      if (optind > p->argc)
        abort();
    mi_valid_noargs("fuzz", p->argc, p->argv);
  });
}

void parse_line(char *line) {
  if (line == nullptr)
    return;
  mi_parsed_command *p = nullptr;
  kvt_catch(uiout, mask_all, [&] { p = mi_parse(line); });
  if (p != nullptr)
    scan_options(p);
  mi_parse_free(p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static ui_out *builder;
  static ui_file *console;
  if (builder == nullptr) {
    start_batch_shell();
    raw_stdout = mem_fileopen();
    builder = mi_out_new(2);
    console = mi_console_file_new(raw_stdout, "~", '"');
    sevenbit_strings = 1;
  }
  std::string input(reinterpret_cast<const char *>(data), size);

  mi_line_splitter lines;
  lines.handler = parse_line;
  // Fed in two pieces so that lines cut across reads are put back together.
  size_t half = size / 2;
  lines.feed(input.data(), half);
  lines.feed(input.data() + half, size - half);
  lines.finish();
  ui_file_rewind(raw_stdout);

  check_round_trip(input, builder, raw_stdout, console);
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
