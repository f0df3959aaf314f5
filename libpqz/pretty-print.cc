/*
 * Formats messages and lays them out on lines, with optional wrapping and a line prefix.
 * pp_base_format parses a printf-like text, expands its directives into chunks and pushes them on
 * a stack in the output buffer; pp_base_output_formatted_text then sends the top entry through the
 * wrapping code into formatted_obstack and pops it, so the calls must be paired in that order.
 * pp_base_flush writes the collected text to the stream. line_length, reset at line breaks,
 * decides where lines wrap and where a prefix goes. Separately, identifier_to_locale turns a UTF-8
 * name into text that the current locale can show.
 */
#include "libpqz/pretty-print.h"

#include "libmerrow/libmerrow.h"
#include "libpqz/diagnostic.h"
#include "libpqz/intl.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

// These two must be replaced as a pair, because identifier_to_locale hands blocks from the first
// to the second when a conversion attempt fails.
void *(*identifier_to_locale_alloc)(size_t) = xmalloc;
void (*identifier_to_locale_free)(void *) = free;

namespace {

constexpr int PP_NL_ARGMAX = 30;
// One literal and one directive chunk for each possible argument.
constexpr size_t PP_MAX_CHUNKS = PP_NL_ARGMAX * 2;

[[noreturn]] void format_abort(int line) { fancy_abort(__FILE__, line, "pp_base_format"); }

bool is_wrapping_line(const pretty_printer *pp) { return pp->line_cutoff > 0; }

void set_real_maximum_length(pretty_printer *pp) {
  // A prefix repeated on every line uses up width, so a long one must not squeeze out the text.
  // With a cutoff of 72 and a 50-byte prefix just 22 would remain, less than 32, so the maximum
  // becomes 104.
  if (!is_wrapping_line(pp) || pp->prefixing_rule == DIAGNOSTICS_SHOW_PREFIX_ONCE ||
      pp->prefixing_rule == DIAGNOSTICS_SHOW_PREFIX_NEVER) {
    pp->maximum_length = pp->line_cutoff;
  } else {
    int prefix_length = pp->prefix != nullptr ? static_cast<int>(std::strlen(pp->prefix)) : 0;
    if (pp->line_cutoff - prefix_length < 32)
      pp->maximum_length = pp->line_cutoff + 32;
    else
      pp->maximum_length = pp->line_cutoff;
  }
}

// line_length counts bytes, not display columns, so a two-byte UTF-8 character takes two.
void pp_append_r(pretty_printer *pp, const char *start, size_t length) {
  pp->buffer->obstack->append(start, length);
  pp->buffer->line_length += static_cast<int>(length);
}

// After this, the next text at a line start is treated as the beginning of a new message and gets
// the full prefix again.
void pp_clear_state(pretty_printer *pp) {
  pp->emitted_prefix = false;
  pp->indent_skip = 0;
}

// Splits TEXT at blanks and newlines, breaking lines before a word that
// does not fit.
void pp_wrap_text(pretty_printer *pp, const char *start, const char *end) {
  bool wrapping_line = is_wrapping_line(pp);
  while (start != end) {
    const char *p = start;
    while (p != end && *p != ' ' && *p != '\t' && *p != '\n')
      ++p;
    // A word that would exactly fill the line also moves down. With a maximum of 20 and 15 used, 5
    // remain: a 5-byte word breaks the line, a 4-byte word stays.
    if (wrapping_line && p - start >= pp_base_remaining_character_count_for_line(pp))
      pp_base_newline(pp);
    // The word may be empty, when a blank or newline comes first; the call still puts out the
    // prefix at a line start.
    pp_base_append_text(pp, start, p);
    start = p;
    // A tab becomes a single space. Going through pp_base_character lets a blank at the end of a
    // full line turn into the line break.
    if (start != end && (*start == ' ' || *start == '\t')) {
      pp_base_character(pp, ' ');
      ++start;
    }
    if (start != end && *start == '\n') {
      pp_base_newline(pp);
      ++start;
    }
  }
}

// Without wrapping the text goes out in one piece, with its tabs and newlines untouched.
void pp_maybe_wrap_text(pretty_printer *pp, const char *start, const char *end) {
  if (is_wrapping_line(pp))
    pp_wrap_text(pp, start, end);
  else
    pp_base_append_text(pp, start, end);
}

// The buffer is ample for the conversions used here: a 64-bit value in octal, the longest integer
// form, takes 22 digits.
std::string format_number(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format_number(const char *fmt, ...) {
  char digits[128];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(digits, sizeof digits, fmt, ap);
  va_end(ap);
  return digits;
}


} // namespace

void pp_construct(pretty_printer *pp, const char *prefix, int maximum_length) {
  *pp = pretty_printer();
  pp->buffer = new output_buffer();
  pp->buffer->obstack = &pp->buffer->formatted_obstack;
  pp->buffer->stream = stderr;
  pp->line_cutoff = maximum_length;
  pp->prefixing_rule = DIAGNOSTICS_SHOW_PREFIX_ONCE;
  // The prefix is duplicated because the printer frees it later. This call must follow the cutoff
  // and the rule, from which it computes maximum_length.
  pp_base_set_prefix(pp, prefix != nullptr ? xstrdup(prefix) : nullptr);
  pp->translate_identifiers = true;
}

void pp_base_destroy(pretty_printer *pp) {
  pp_base_destroy_prefix(pp);
  delete pp->buffer;
  pp->buffer = nullptr;
}

// Takes ownership of prefix, which must come from malloc or be null, and must not be the pointer
// already held, since that one is freed first.
void pp_base_set_prefix(pretty_printer *pp, const char *prefix) {
  std::free(pp->prefix);
  pp->prefix = const_cast<char *>(prefix);
  set_real_maximum_length(pp);
  pp->emitted_prefix = false;
  pp->indent_skip = 0;
}

void pp_base_destroy_prefix(pretty_printer *pp) {
  std::free(pp->prefix);
  pp->prefix = nullptr;
}

// A length of zero or less turns wrapping off.
void pp_base_set_line_maximum_length(pretty_printer *pp, int length) {
  pp->line_cutoff = length;
  set_real_maximum_length(pp);
}

// Works in two phases on a new chunk list. "a %d b" is first split into "a ", "d" and " b"; then
// "d" is overwritten by the number's text. Nothing reaches formatted_obstack until
// pp_base_output_formatted_text runs. A malformed directive aborts the program.
void pp_base_format(pretty_printer *pp, text_info *text) {
  output_buffer *buffer = pp->buffer;
  chunk_info *new_chunk_array = new chunk_info();
  new_chunk_array->prev = buffer->cur_chunk_array;
  buffer->cur_chunk_array = new_chunk_array;
  std::vector<std::string> &args = new_chunk_array->args;

  // Phase 1: literal and directive chunks; args_of[n] is the chunk of
  // argument n.
  long args_of[PP_NL_ARGMAX];
  // -1 marks an argument that no directive has claimed, -2 one that serves as a precision; other
  // values are indexes into args.
  for (int i = 0; i < PP_NL_ARGMAX; i++)
    args_of[i] = -1;
  bool any_unnumbered = false, any_numbered = false;
  unsigned argno = 0;
  std::string literal;
  const char *p = text->format_spec;
  for (;;) {
    if (*p == '\0') {
      args.push_back(literal);
      break;
    }
    if (*p != '%') {
      literal += *p++;
      continue;
    }
    // The cases below take no argument, so they are folded into the surrounding literal and leave
    // argno alone.
    switch (*++p) {
    case '\0':
      format_abort(__LINE__);
    case '%':
      literal += '%';
      p++;
      continue;
    case '<':
      literal += open_quote;
      p++;
      continue;
    case '>':
    case '\'':
      literal += close_quote;
      p++;
      continue;
    case 'm':
      literal += xstrerror(text->err_no);
      p++;
      continue;
    default:
      break;
    }

    // A directive.
    args.push_back(literal);
    literal.clear();
    // Each directive adds a literal and itself, so at the 30th the size is 59 and 59 + 1 reaches
    // the limit of 60: at most 29 directives pass.
    if (args.size() + 1 >= PP_MAX_CHUNKS)
      format_abort(__LINE__);
    unsigned this_arg;
    if (*p >= '0' && *p <= '9') {
      char *end;
      // Numbers in the text start at 1 and this_arg at 0, so "%2$s" gives this_arg 1. Numbered and
      // plain directives cannot be mixed in one message.
      unsigned long n = std::strtoul(p, &end, 10);
      if (*end != '$' || n == 0 || n > PP_NL_ARGMAX || any_unnumbered)
        format_abort(__LINE__);
      any_numbered = true;
      this_arg = static_cast<unsigned>(n - 1);
      p = end + 1;
    } else {
      if (any_numbered)
        format_abort(__LINE__);
      any_unnumbered = true;
      this_arg = argno;
    }

    std::string spec;
    // strchr also finds the terminating null, hence the second test; without it the loop would run
    // past the end of the text.
    while (std::strchr("qwl+#", *p) != nullptr && *p != '\0')
      spec += *p++;
    bool star = false;
    if (*p == '.') {
      // Only "%.Ns" and "%.*s".
      spec += *p++;
      if (*p == '*') {
        spec += *p++;
        star = true;
        if (*p >= '0' && *p <= '9') {
          // An explicit number for the precision: our own minus one.
          char *end;
          // n counts from 1 and this_arg from 0, so equality means the argument just before. In
          // "%2$.*1$s" both are 1.
          unsigned long n = std::strtoul(p, &end, 10);
          if (*end != '$' || !any_numbered || n != this_arg)
            format_abort(__LINE__);
          p = end + 1;
        } else if (any_numbered) {
          format_abort(__LINE__);
        }
      } else {
        while (*p >= '0' && *p <= '9')
          spec += *p++;
      }
      if (*p != 's')
        format_abort(__LINE__);
    }
    if (*p == '\0')
      format_abort(__LINE__);
    spec += *p++;

    if (star) {
      unsigned prec_arg;
      // An unnumbered "%.*s" uses two arguments, precision first. As the first directive it takes
      // 0 for the precision and 1 for the string, and argno moves on to 2.
      if (any_unnumbered) {
        prec_arg = argno;
        this_arg = argno + 1;
      } else {
        if (this_arg == 0)
          format_abort(__LINE__);
        prec_arg = this_arg - 1;
      }
      // An argument may be claimed once only, because phase 2 reads it from the list a single
      // time.
      if (this_arg >= PP_NL_ARGMAX || args_of[prec_arg] != -1)
        format_abort(__LINE__);
      args_of[prec_arg] = -2; // the precision
    }
    if (this_arg >= PP_NL_ARGMAX || args_of[this_arg] != -1)
      format_abort(__LINE__);
    // The size before the push is the index that the directive is about to get.
    args_of[this_arg] = static_cast<long>(args.size());
    if (any_unnumbered)
      argno = this_arg + 1;
    args.push_back(spec);
  }

  // Numbered arguments leave no gaps.
  for (int n = 1; n < PP_NL_ARGMAX; n++)
    if (args_of[n] != -1 && args_of[n - 1] == -1)
      format_abort(__LINE__);

  // Phase 2: the directives in argument order, each read from the list.
  diagnostic_prefixing_rule_t old_rule = pp->prefixing_rule;
  // Wrapping and prefixes are off while directives expand, so the chunks hold plain text. Layout
  // is applied later, when the whole message is put out.
  int old_cutoff = pp->line_cutoff;
  pp->prefixing_rule = DIAGNOSTICS_SHOW_PREFIX_NEVER;
  pp->line_cutoff = 0;
  int pending_precision = 0;
  // A va_list can be read only forwards, and the type of each item is known only from its
  // directive. For "%2$s %1$d" the int is therefore read first and the string second, wherever
  // they stand in the text.
  for (int n = 0; n < PP_NL_ARGMAX; n++) {
    if (args_of[n] == -1)
      break;
    if (args_of[n] == -2) {
      // Kept for the next round, because the string always follows its precision directly.
      pending_precision = va_arg(*text->args_ptr, int);
      continue;
    }
    std::string &chunk = args[static_cast<size_t>(args_of[n])];
    const char *s = chunk.c_str();
    bool quote = false, wide = false, plus = false, hash = false;
    int precision = 0;
    // After this loop precision holds the number of l's, 0 to 2, and s points at the conversion
    // character or at a '.'. Repeating q, w, + or #, or mixing w with l, aborts.
    for (;; s++) {
      if (*s == 'q') {
        if (quote)
          format_abort(__LINE__);
        quote = true;
      } else if (*s == 'l') {
        if (wide || precision > 1)
          format_abort(__LINE__);
        precision++;
      } else if (*s == 'w') {
        if (wide || precision != 0)
          format_abort(__LINE__);
        wide = true;
      } else if (*s == '+') {
        if (plus)
          format_abort(__LINE__);
        plus = true;
      } else if (*s == '#') {
        if (hash)
          format_abort(__LINE__);
        hash = true;
      } else {
        break;
      }
    }

    std::string out;
    // The format decoder writes through the printer, so output is redirected to an emptied scratch
    // buffer and collected from there afterwards.
    buffer->chunk_obstack.clear();
    buffer->obstack = &buffer->chunk_obstack;
    if (quote)
      out += open_quote;
    switch (*s) {
    case 'c':
      // A char passes through a variable argument list as an int and must be read as one.
      out += static_cast<char>(va_arg(*text->args_ptr, int));
      break;
    case 'd':
    case 'i':
      if (wide)
        out += format_number("%lld", static_cast<long long>(va_arg(*text->args_ptr, int64_t)));
      else if (precision == 0)
        out += format_number("%d", va_arg(*text->args_ptr, int));
      else if (precision == 1)
        out += format_number("%ld", va_arg(*text->args_ptr, long));
      else
        out += format_number("%lld", va_arg(*text->args_ptr, long long));
      break;
    case 'o':
    case 'u':
    case 'x': {
      const char *fmts[3][4] = {{"%o", "%lo", "%llo", "%llo"},
                                {"%u", "%lu", "%llu", "%llu"},
                                {"%x", "%lx", "%llx", "%#llx"}};
      int row = *s == 'o' ? 0 : *s == 'u' ? 1 : 2;
      // The column is the number of l's, or 3 for w. Only the wide hexadecimal form adds a base
      // mark: 255 prints as "0xff" with "%wx" but as "ff" with "%llx".
      const char *f = fmts[row][wide ? 3 : precision];
      if (wide)
        out += format_number(f, static_cast<unsigned long long>(va_arg(*text->args_ptr, uint64_t)));
      else if (precision == 0)
        out += format_number(f, va_arg(*text->args_ptr, unsigned));
      else if (precision == 1)
        out += format_number(f, va_arg(*text->args_ptr, unsigned long));
      else
        out += format_number(f, va_arg(*text->args_ptr, unsigned long long));
      break;
    }
    case 's':
      out += va_arg(*text->args_ptr, const char *);
      break;
    case 'p':
      out += format_number("%p", va_arg(*text->args_ptr, void *));
      break;
    case '.': {
      int n_chars;
      // For ".3s" atoi reads "3s" and yields 3; for ".s" it yields 0 and the text is empty. With a
      // precision of 3, "abc" passes, while "ab" aborts because its null lies within the first
      // three bytes.
      if (s[1] == '*') {
        n_chars = pending_precision;
      } else {
        n_chars = std::atoi(s + 1);
      }
      const char *str = va_arg(*text->args_ptr, const char *);
      // The text must hold at least that many characters.
      if (n_chars < 0 || std::memchr(str, '\0', static_cast<size_t>(n_chars)) != nullptr)
        format_abort(__LINE__);
      out.append(str, static_cast<size_t>(n_chars));
      break;
    }
    default:
      // Other conversions belong to the client's decoder. It receives s at the conversion
      // character, and a missing decoder or a false result aborts.
      if (pp->format_decoder == nullptr ||
          !pp->format_decoder(pp, text, s, precision, wide, plus, hash))
        format_abort(__LINE__);
      out += buffer->chunk_obstack;
      break;
    }
    if (quote)
      out += close_quote;
    // Stored last, because s points into chunk until the conversion is finished.
    chunk = out;
  }
  // pp_base_output_formatted_text insists on this buffer and on a zero line_length, so both are
  // set before returning.
  buffer->obstack = &buffer->formatted_obstack;
  pp->prefixing_rule = old_rule;
  pp->line_cutoff = old_cutoff;
  buffer->line_length = 0;
  pp_clear_state(pp);
}

// Needs a preceding pp_base_format and consumes its chunk list, bringing back the one pushed
// before it, if there is one.
void pp_base_output_formatted_text(pretty_printer *pp) {
  output_buffer *buffer = pp->buffer;
  chunk_info *chunk_array = buffer->cur_chunk_array;
  if (buffer->obstack != &buffer->formatted_obstack || buffer->line_length != 0 || chunk_array == nullptr)
    fancy_abort(__FILE__, __LINE__, "pp_base_output_formatted_text");
  // Literals and expanded arguments take the same path, so long argument texts are wrapped as
  // well.
  for (const std::string &chunk : chunk_array->args)
    pp_base_string(pp, chunk.c_str());
  buffer->cur_chunk_array = chunk_array->prev;
  delete chunk_array;
}

void pp_base_format_verbatim(pretty_printer *pp, text_info *text) {
  diagnostic_prefixing_rule_t old_rule = pp->prefixing_rule;
  int old_cutoff = pp->line_cutoff;
  pp->prefixing_rule = DIAGNOSTICS_SHOW_PREFIX_NEVER;
  pp->line_cutoff = 0;
  // pp_base_format puts back the settings it found, which here are the verbatim ones, so the
  // output step below also runs without prefix or wrapping.
  pp_base_format(pp, text);
  pp_base_output_formatted_text(pp);
  pp->prefixing_rule = old_rule;
  pp->line_cutoff = old_cutoff;
}

void pp_printf(pretty_printer *pp, const char *msg, ...) {
  va_list ap;
  va_start(ap, msg);
  // errno is saved before the formatting calls can change it; %m reports this value.
  text_info text{msg, &ap, errno};
  pp_base_format(pp, &text);
  pp_base_output_formatted_text(pp);
  va_end(ap);
}

void pp_verbatim(pretty_printer *pp, const char *msg, ...) {
  va_list ap;
  va_start(ap, msg);
  text_info text{msg, &ap, errno};
  pp_base_format_verbatim(pp, &text);
  va_end(ap);
}

// Clearing the state makes the next message start with its prefix. The final newline goes straight
// to the stream, not through the buffer.
void pp_base_flush(pretty_printer *pp) {
  pp_write_text_to_stream(pp);
  pp_clear_state(pp);
  std::fputc('\n', pp->buffer->stream);
  std::fflush(pp->buffer->stream);
  pp->need_newline = false;
}

// Adds no newline and does not flush the stream, but the collected text is gone from the buffer
// afterwards.
void pp_write_text_to_stream(pretty_printer *pp) {
  std::fputs(pp_base_formatted_text(pp), pp->buffer->stream);
  pp_base_clear_output_area(pp);
}

// The pointer refers to the buffer's own storage, so it holds only until more text is added or the
// area is cleared.
const char *pp_base_formatted_text(pretty_printer *pp) { return pp->buffer->formatted_obstack.c_str(); }

void pp_base_clear_output_area(pretty_printer *pp) {
  pp->buffer->formatted_obstack.clear();
  pp->buffer->line_length = 0;
}

// Looks at the buffer currently written to, which during directive expansion is the scratch
// buffer. An empty buffer gives null.
const char *pp_base_last_position_in_text(const pretty_printer *pp) {
  const std::string *o = pp->buffer->obstack;
  return o->empty() ? nullptr : o->data() + o->size() - 1;
}

// Can be negative, since a word longer than the line is not split.
int pp_base_remaining_character_count_for_line(pretty_printer *pp) {
  return pp->maximum_length - pp->buffer->line_length;
}

// Emits no prefix itself. The zero line_length makes pp_base_append_text add it once text arrives,
// so a trailing newline leaves no stray prefix.
void pp_base_newline(pretty_printer *pp) {
  pp->buffer->obstack->push_back('\n');
  pp->buffer->line_length = 0;
}

void pp_base_character(pretty_printer *pp, int c) {
  if (is_wrapping_line(pp) && pp_base_remaining_character_count_for_line(pp) <= 0) {
    pp_base_newline(pp);
    // The line break already stands for the white space, which would otherwise indent the new line
    // or add an empty one.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
      return;
  }
  pp->buffer->obstack->push_back(static_cast<char>(c));
  ++pp->buffer->line_length;
}

void pp_base_maybe_space(pretty_printer *pp) {
  if (pp->padding != 0) {
    pp_base_character(pp, ' ');
    pp->padding = 0;
  }
}

void pp_base_indent(pretty_printer *pp) {
  for (int i = 0; i < pp->indent_skip; i++)
    pp_base_character(pp, ' ');
}

void pp_base_string(pretty_printer *pp, const char *str) {
  pp_maybe_wrap_text(pp, str, str + std::strlen(str));
}

void pp_base_append_text(pretty_printer *pp, const char *start, const char *end) {
  if (pp->buffer->line_length == 0) {
    pp_base_emit_prefix(pp);
    // Spaces left over at a wrapped line start are dropped; without wrapping they are kept as
    // deliberate indentation.
    if (is_wrapping_line(pp))
      while (start != end && *start == ' ')
        ++start;
  }
  pp_append_r(pp, start, static_cast<size_t>(end - start));
}

void pp_base_emit_prefix(pretty_printer *pp) {
  if (pp->prefix == nullptr)
    return;
  switch (pp->prefixing_rule) {
  case DIAGNOSTICS_SHOW_PREFIX_NEVER:
    break;
  case DIAGNOSTICS_SHOW_PREFIX_ONCE:
    // Under the once rule, later lines get spaces instead of the prefix. The first emission raises
    // indent_skip from 0 to 3, so continuation lines are indented by three.
    if (pp->emitted_prefix) {
      pp_base_indent(pp);
      break;
    }
    pp->indent_skip += 3;
    [[fallthrough]];
  case DIAGNOSTICS_SHOW_PREFIX_EVERY_LINE:
    // Uses pp_append_r because pp_base_append_text would see a line_length still at 0 and call
    // back here without end.
    pp_append_r(pp, pp->prefix, std::strlen(pp->prefix));
    pp->emitted_prefix = true;
    break;
  }
}

// Decodes one character and returns its byte count, or 0 with 0xFFFFFFFF in *value for bad input;
// len must not be 0. For C3 A9 the first byte has two leading one bits, so the length is 2; its
// low five bits give 3, and 3 << 6 | 0x29 is 0xE9.
size_t decode_utf8_char(const unsigned char *p, size_t len, unsigned int *value) {
  if (len == 0)
    fancy_abort(__FILE__, __LINE__, "decode_utf8_char");
  unsigned int t = *p;
  if (t < 0x80) {
    *value = t;
    return 1;
  }
  size_t utf8_len = 0;
  while (t & 0x80) {
    utf8_len++;
    t <<= 1;
    t &= 0xff;
  }
  // A lone continuation byte yields length 1 and FE or FF yield 7 or 8, so all are refused, as is
  // a sequence cut off by len.
  if (utf8_len >= 2 && utf8_len <= 6 && utf8_len <= len) {
    unsigned int ch = *p & ((1u << (7 - utf8_len)) - 1);
    size_t i;
    for (i = 1; i < utf8_len; i++) {
      unsigned int u = p[i];
      if ((u & 0xC0) != 0x80)
        break;
      ch = (ch << 6) | (u & 0x3F);
    }
    // The shortest form only, and no surrogates.
    static const unsigned int min_of_len[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    // C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused.
    if (i == utf8_len && ch >= min_of_len[utf8_len] && !(ch >= 0xD800 && ch <= 0xDFFF)) {
      *value = ch;
      return utf8_len;
    }
  }
  *value = 0xFFFFFFFF;
  return 0;
}

// Returns ident itself when no change is needed, otherwise a new block from
// identifier_to_locale_alloc. Callers must compare the pointers before freeing the result.
const char *identifier_to_locale(const char *ident) {
  const unsigned char *uid = reinterpret_cast<const unsigned char *>(ident);
  size_t idlen = std::strlen(ident);
  if (idlen == 0)
    return ident;

  bool valid_printable_utf8 = true;
  bool all_ascii = true;
  for (size_t i = 0; i < idlen;) {
    unsigned int c;
    size_t utf8_len = decode_utf8_char(&uid[i], idlen - i, &c);
    // Control characters count as unprintable too: 0 to 0x1F, and 0x7F to 0x9F.
    if (utf8_len == 0 || c <= 0x1F || (c >= 0x7F && c <= 0x9F)) {
      valid_printable_utf8 = false;
      break;
    }
    if (utf8_len > 1)
      all_ascii = false;
    i += utf8_len;
  }

  // Anything not printable UTF-8: every odd byte as octal.
  if (!valid_printable_utf8) {
    char *ret = static_cast<char *>(identifier_to_locale_alloc(4 * idlen + 1));
    char *p = ret;
    for (size_t i = 0; i < idlen; i++) {
      if (uid[i] > 0x1F && uid[i] < 0x7F) {
        *p++ = static_cast<char>(uid[i]);
      } else {
        // Byte C3 becomes \303, four characters, which is why four bytes per input byte are
        // allocated. The size 5 includes a null that the next character overwrites.
        std::snprintf(p, 5, "\\%03o", uid[i]);
        p += 4;
      }
    }
    *p = '\0';
    return ret;
  }

  if (all_ascii || locale_utf8)
    return ident;

  if (locale_encoding != nullptr) {
    iconv_t cd = iconv_open(locale_encoding, "UTF-8");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      // A first guess that doubles on E2BIG; one byte is held back for the terminator.
      size_t ret_alloc = 4 * idlen + 1;
      for (;;) {
        char *ret = static_cast<char *>(identifier_to_locale_alloc(ret_alloc));
        char *inbuf = const_cast<char *>(ident);
        size_t inbytesleft = idlen;
        char *outbuf = ret;
        size_t outbytesleft = ret_alloc - 1;
        // Returns the descriptor to its initial state, since a retry starts again from the first
        // byte.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t iconv_ret = iconv(cd, &inbuf, &inbytesleft, &outbuf, &outbytesleft);
        if (iconv_ret == static_cast<size_t>(-1)) {
          identifier_to_locale_free(ret);
          if (errno == E2BIG) {
            ret_alloc *= 2;
            continue;
          }
          break;
        }
        if (iconv_ret != 0) {
          // An irreversible conversion.
          identifier_to_locale_free(ret);
          break;
        }
        // Stateful encodings may need a closing sequence to return to their initial shift state;
        // this call writes it before the terminator.
        iconv(cd, nullptr, nullptr, &outbuf, &outbytesleft);
        *outbuf = '\0';
        iconv_close(cd);
        return ret;
      }
      iconv_close(cd);
    }
  }

  // Last resort: \U and eight hexadecimal digits for every other character.
  char *ret = static_cast<char *>(identifier_to_locale_alloc(10 * idlen + 1));
  char *p = ret;
  // The first scan has already decoded the whole name, so the length cannot be 0 here and the loop
  // always advances.
  for (size_t i = 0; i < idlen;) {
    unsigned int c;
    size_t utf8_len = decode_utf8_char(&uid[i], idlen - i, &c);
    if (utf8_len == 1) {
      *p++ = static_cast<char>(c);
    } else {
      // U+00E9 becomes \U000000e9, ten characters, within the ten bytes reserved for each input
      // byte.
      std::snprintf(p, 11, "\\U%08x", c);
      p += 10;
    }
    i += utf8_len;
  }
  *p = '\0';
  return ret;
}
