// Formatted output: printf and eval.  The format is checked completely
// before any argument is evaluated, and every conversion is handed only
// arguments of the kind it expects.
#include <cstring>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/printcmd.h"
#include "kvt/lang/printf-format.h"
#include "kvt/lang/valprint.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/value/charset.h"
#include "kvt/value/dfp.h"
#include "kvt/value/value.h"

// The widest field a conversion may pad or cut to.  The host's formatting
// fails past an int's worth of output, and a field of millions of blanks
// is no one's intent: such a field is refused before anything is printed.
constexpr unsigned kMaxFieldSize = 1000000;

// Skips the digits of a width or precision at F.
static void skip_field_size(const char *&f) {
  unsigned long size = 0;
  for (; *f >= '0' && *f <= '9'; f++)
    if (size <= kMaxFieldSize)
      size = size * 10 + (*f - '0');
  if (size > kMaxFieldSize)
    error(_("Field width or precision too large in printf format, the most is %u"), kMaxFieldSize);
}

// Scans FORMAT, the text between the quotes with escapes already replaced,
// into pieces that each end with one conversion.
printf_format parse_printf_format(const std::string &format) {
  printf_format result;
  const char *f = format.c_str();
  std::string current;

  while (*f) {
    if (*f != '%') {
      current.push_back(*f++);
      continue;
    }
    if (f[1] == '%') {
      current.append("%%");
      f += 2;
      continue;
    }

    int seen_hash = 0, seen_zero = 0, lcount = 0, seen_prec = 0;
    int seen_space = 0, seen_plus = 0, seen_minus = 0;
    int seen_big_l = 0, seen_h = 0, seen_big_h = 0;
    int seen_big_d = 0, seen_double_big_d = 0;
    const char *start = f++;

    // Flags.
    while (*f && strchr("0-+ #", *f)) {
      if (*f == '#')
        seen_hash = 1;
      else if (*f == '0')
        seen_zero = 1;
      else if (*f == ' ')
        seen_space = 1;
      else if (*f == '+')
        seen_plus = 1;
      else
        seen_minus = 1;
      f++;
    }
    // Width and precision.
    skip_field_size(f);
    if (*f == '.') {
      seen_prec = 1;
      f++;
      skip_field_size(f);
    }
    // The length modifier.
    if (*f == 'h') {
      seen_h = 1;
      f++;
    } else if (*f == 'l') {
      f++;
      lcount++;
      if (*f == 'l') {
        f++;
        lcount++;
      }
    } else if (*f == 'L') {
      seen_big_l = 1;
      f++;
    } else if (*f == 'H') {
      seen_big_h = 1;
      f++;
    } else if (*f == 'D' && f[1] == 'D') {
      seen_double_big_d = 1;
      f += 2;
    } else if (*f == 'D') {
      seen_big_d = 1;
      f++;
    }

    int bad = 0;
    enum printf_arg_class this_argclass = int_arg;
    bool decfloat_mod = seen_big_h || seen_big_d || seen_double_big_d;
    switch (*f) {
    case 'u':
      if (seen_hash)
        bad = 1;
      [[fallthrough]];
    case 'o':
    case 'x':
    case 'X':
      if (seen_space || seen_plus)
        bad = 1;
      [[fallthrough]];
    case 'd':
    case 'i':
      if (lcount == 0)
        this_argclass = int_arg;
      else if (lcount == 1)
        this_argclass = long_arg;
      else
        this_argclass = long_long_arg;
      if (seen_big_l)
        bad = 1;
      break;
    case 'c':
      this_argclass = lcount == 0 ? int_arg : wide_char_arg;
      if (lcount > 1 || seen_h || seen_big_l)
        bad = 1;
      if (seen_prec || seen_zero || seen_space || seen_plus)
        bad = 1;
      break;
    case 'p':
      this_argclass = ptr_arg;
      if (lcount || seen_h || seen_big_l)
        bad = 1;
      if (seen_prec || seen_zero || seen_space || seen_plus)
        bad = 1;
      // The pointer conversion is built from width digits alone.
      if (seen_hash || seen_minus)
        bad = 1;
      break;
    case 's':
      this_argclass = lcount == 0 ? string_arg : wide_string_arg;
      if (lcount > 1 || seen_h || seen_big_l)
        bad = 1;
      if (seen_zero || seen_space || seen_plus)
        bad = 1;
      break;
    case 'e':
    case 'f':
    case 'g':
    case 'E':
    case 'G':
      if (decfloat_mod)
        this_argclass = decfloat_arg;
      else if (seen_big_l)
        this_argclass = long_double_arg;
      else
        this_argclass = double_arg;
      if (lcount || seen_h)
        bad = 1;
      break;
    case '*':
      error(_("`*' not supported for precision or width in printf"));
    case 'n':
      error(_("Format specifier `n' not supported in printf"));
    case '\0':
      error(_("Incomplete format specifier at end of format string"));
    default:
      error(_("Unrecognized format specifier '%c' in printf"), *f);
    }
    // Decimal float modifiers belong to floating conversions only.
    if (decfloat_mod && this_argclass != decfloat_arg)
      bad = 1;
    if (bad)
      error(_("Inappropriate modifiers to format specifier '%c' in printf"), *f);

    f++;
    std::string spec(start, f);
    if (lcount > 0 && (this_argclass == wide_string_arg || this_argclass == wide_char_arg)) {
      // The converted text is passed as a host string.
      spec.resize(spec.size() - 2);
      spec.push_back('s');
    }
    current.append(spec);
    result.pieces.push_back({current, this_argclass});
    current.clear();
  }
  result.tail = current;
  return result;
}

// Prints a piece whose only conversion is a literal percent sign.
static void print_literal(ui_file *stream, const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
      i++;
    out.push_back(text[i]);
  }
  fputs_filtered(out.c_str(), stream);
}

// Reads a NUL-terminated string of WIDTH-byte characters from the target.
// Chunks keep a slow target from being asked a byte at a time; a chunk that
// cannot be read is read again a character at a time, so that the string
// and the memory error are the same as a character-wise read gives.
static std::string read_target_string(CORE_ADDR addr, int width, int byte_order) {
  enum { CHUNK = 64 };
  // The width is a type's length from the program's debug information:
  // one that cannot be a character would loop or overrun the buffers.
  if (width < 1 || width > 16)
    error(_("Invalid character width %d of wchar_t."), width);
  std::string bytes;
  unsigned char buf[CHUNK * 16];
  for (;;) {
    QUIT;
    int n = CHUNK * width;
    if (target_read_memory(addr + bytes.size(), buf, n) != 0) {
      for (;;) {
        unsigned char c[16];
        QUIT;
        read_memory(addr + bytes.size(), c, width);
        if (extract_unsigned_integer(c, width, byte_order) == 0)
          return bytes;
        bytes.append(reinterpret_cast<char *>(c), width);
      }
    }
    for (int i = 0; i < n; i += width) {
      if (extract_unsigned_integer(buf + i, width, byte_order) == 0)
        return bytes;
      bytes.append(reinterpret_cast<char *>(buf + i), width);
    }
  }
}

static void ui_printf(const char *arg, ui_file *stream) {
  const char *s = arg;

  if (s == nullptr)
    error_no_arg(_("format-control string and values to print"));

  while (*s == ' ' || *s == '\t')
    s++;

  // A format string should follow, enveloped in double quotes.
  if (*s++ != '"')
    error(_("Bad format string, missing '\"'."));

  std::string format;
  while (*s != '"') {
    int c = *s++;
    switch (c) {
    case '\0':
      error(_("Bad format string, non-terminated '\"'."));
    case '\\':
      switch (c = *s++) {
      case '\\':
        format.push_back('\\');
        break;
      case 'a':
        format.push_back('\a');
        break;
      case 'b':
        format.push_back('\b');
        break;
      case 'f':
        format.push_back('\f');
        break;
      case 'n':
        format.push_back('\n');
        break;
      case 'r':
        format.push_back('\r');
        break;
      case 't':
        format.push_back('\t');
        break;
      case 'v':
        format.push_back('\v');
        break;
      case '"':
        format.push_back('"');
        break;
      default:
        error(_("Unrecognized escape character \\%c in format string."), c);
      }
      break;
    default:
      format.push_back(static_cast<char>(c));
    }
  }

  // Skip over " and following space and comma.
  s++;
  while (*s == ' ' || *s == '\t')
    s++;
  if (*s != ',' && *s != 0)
    error(_("Invalid argument syntax"));
  if (*s == ',')
    s++;
  while (*s == ' ' || *s == '\t')
    s++;

  // Every format error comes before any argument is evaluated.
  printf_format parsed = parse_printf_format(format);

  std::vector<value *> val_args;
  val_args.reserve(20);
  while (*s != '\0') {
    const char *s1 = s;
    val_args.push_back(parse_to_comma_and_eval(&s1));
    s = s1;
    if (*s == ',')
      s++;
  }

  if (val_args.size() != parsed.pieces.size())
    error(_("Wrong number of arguments for specified format-string"));

  for (size_t i = 0; i < parsed.pieces.size(); i++) {
    const char *current_substring = parsed.pieces[i].format.c_str();
    value *v = val_args[i];
    kvtarch *arch = get_type_arch(value_type(v));
    int byte_order = kvtarch_byte_order(arch);
    switch (parsed.pieces[i].argclass) {
    case string_arg: {
      std::string str = read_target_string(value_as_address(v), 1, byte_order);
      fprintf_filtered(stream, current_substring, str.c_str());
      break;
    }
    case wide_string_arg: {
      type *wctype = lookup_typename(current_language, arch, "wchar_t", nullptr, 0);
      int wcwidth = TYPE_LENGTH(wctype);
      std::string bytes = read_target_string(value_as_address(v), wcwidth, byte_order);
      bytes.append(wcwidth, '\0');
      std::string out;
      convert_between_encodings(target_wide_charset(arch), host_charset(),
                                reinterpret_cast<const unsigned char *>(bytes.data()),
                                static_cast<unsigned>(bytes.size()), wcwidth, &out, translit_char);
      fprintf_filtered(stream, current_substring, out.c_str());
      break;
    }
    case wide_char_arg: {
      type *wctype = lookup_typename(current_language, arch, "wchar_t", nullptr, 0);
      type *valtype = value_type(v);
      if (TYPE_LENGTH(valtype) != TYPE_LENGTH(wctype) || TYPE_CODE(valtype) != TYPE_CODE_INT)
        error(_("expected wchar_t argument for %%lc"));
      std::string out;
      convert_between_encodings(target_wide_charset(arch), host_charset(), value_contents(v),
                                TYPE_LENGTH(valtype), TYPE_LENGTH(valtype), &out, translit_char);
      fprintf_filtered(stream, current_substring, out.c_str());
      break;
    }
    case double_arg:
    case long_double_arg: {
      type *t = value_type(v);
      int inv;
      // The bytes are read as a float of the same length.
      t = float_type_from_length(t);
      DOUBLEST val = unpack_double(t, value_contents(v), &inv);
      if (inv)
        error(_("Invalid floating value found in program."));
      if (parsed.pieces[i].argclass == double_arg)
        fprintf_filtered(stream, current_substring, static_cast<double>(val));
      else
        fprintf_filtered(stream, current_substring, val);
      break;
    }
    case long_long_arg: {
      long long val = value_as_long(v);
      fprintf_filtered(stream, current_substring, val);
      break;
    }
    case int_arg: {
      int val = static_cast<int>(value_as_long(v));
      fprintf_filtered(stream, current_substring, val);
      break;
    }
    case long_arg: {
      long val = static_cast<long>(value_as_long(v));
      fprintf_filtered(stream, current_substring, val);
      break;
    }
    case decfloat_arg: {
      // The modifier decides the size; flags, width and precision do not
      // apply to the text form.
      const char *p = strchr(current_substring, '%');
      const char *conv = p + 1;
      while (*conv && !strchr("efgEG", *conv))
        conv++;
      int dfp_len = 16;
      type *dfp_type = builtin_type(arch)->builtin_declong;
      std::string mods(p + 1, conv);
      if (mods.find("DD") != std::string::npos) {
        dfp_len = 16;
        dfp_type = builtin_type(arch)->builtin_declong;
      } else if (mods.find('D') != std::string::npos) {
        dfp_len = 8;
        dfp_type = builtin_type(arch)->builtin_decdouble;
      } else if (mods.find('H') != std::string::npos) {
        dfp_len = 4;
        dfp_type = builtin_type(arch)->builtin_decfloat;
      }
      std::string fmt(current_substring, p + 1);
      fmt.push_back('s');
      fmt.append(conv + 1);

      unsigned char dec[16];
      type *param_type = value_type(v);
      if (TYPE_CODE(param_type) == TYPE_CODE_DECFLOAT)
        decimal_convert(value_contents(v), TYPE_LENGTH(param_type), byte_order, dec, dfp_len,
                        byte_order);
      else
        // An argument of another kind is a decimal zero.
        decimal_from_string(dec, dfp_len, byte_order, "0");
      value *dfp_value = value_from_decfloat(dfp_type, dec);
      char decstr[MAX_DECIMAL_STRING];
      decimal_to_string(value_contents(dfp_value), dfp_len, byte_order, decstr);
      fprintf_filtered(stream, fmt.c_str(), decstr);
      break;
    }
    case ptr_arg: {
      // The host's %p differs between hosts: build the format.  A null
      // pointer prints as "(nil)".
      long long val = value_as_long(v);
      std::string fmt;
      const char *p = current_substring;
      // The text before the specification, percent pairs included.
      for (; *p; p++) {
        if (*p == '%' && p[1] == '%') {
          fmt.append("%%");
          p++;
          continue;
        }
        if (*p == '%')
          break;
        fmt.push_back(*p);
      }
      fmt.push_back(*p++);
      if (val != 0)
        fmt.push_back('#');
      while (*p >= '0' && *p <= '9')
        fmt.push_back(*p++);
      if (!(*p == 'p' && p[1] == '\0'))
        internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "ui_printf",
                       "*p == 'p' && *(p + 1) == '\\0'");
      if (val != 0) {
        fmt.append("llx");
        fprintf_filtered(stream, fmt.c_str(), val);
      } else {
        fmt.push_back('s');
        fprintf_filtered(stream, fmt.c_str(), "(nil)");
      }
      break;
    }
    default:
      internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
    }
  }

  // The tail has no conversion: only percent pairs.
  print_literal(stream, parsed.tail);
}

void printf_command(char *arg, int) {
  ui_printf(arg, kvt_stdout);
  kvt_flush(kvt_stdout);
}

// Runs the formatted text as a command.
void eval_command(char *arg, int from_tty) {
  ui_file *ui_out = mem_fileopen();
  cleanup *cleanups = make_cleanup_ui_file_delete(ui_out);
  ui_printf(arg, ui_out);
  long len;
  char *expanded = ui_file_xstrdup(ui_out, &len);
  make_cleanup(xfree, expanded);
  execute_command(expanded, from_tty);
  do_cleanups(cleanups);
}
