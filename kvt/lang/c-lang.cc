// The C language family: the records of C, C++, assembler and minimal,
// their primitive types, the evaluation of string and character literals
// in the target character set, character and string printing, and the
// operator table of the expression printer.
#include "kvt/lang/c-lang.h"

#include <algorithm>
#include <climits>
#include <strings.h>
#include <cwctype>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/cp/cp-namespace.h"
#include "kvt/cp/cp-support.h"
#include "kvt/lang/language.h"
#include "kvt/lang/op-print-rows.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/symtab/symtab.h"
#include "kvt/lang/typeprint.h"
#include "kvt/lang/valprint.h"
#include "kvt/ui-file.h"
#include "kvt/value/charset.h"
#include "kvt/value/value.h"
#include "libmerrow/demangle.h"

// ---- Character kinds and sets ----

const char *charset_for_string_type(enum c_string_type str_type, kvtarch *arch) {
  // Clearing the C_CHAR bit maps each character kind onto its string kind, so both share one
  // charset: C_CHAR_16 is 6, and 6 without the 4 is 2, C_STRING_16.
  switch (str_type & ~C_CHAR) {
  case C_STRING:
    return target_charset(arch);
  case C_WIDE_STRING:
    return target_wide_charset(arch);
  case C_STRING_16:
    // The byte order is spelled out in the charset name because plain UTF-16 leaves it to a byte
    // order mark, which characters in target memory do not normally carry.
    return kvtarch_byte_order(arch) == OXL_ENDIAN_BIG ? "UTF-16BE" : "UTF-16LE";
  case C_STRING_32:
    return kvtarch_byte_order(arch) == OXL_ENDIAN_BIG ? "UTF-32BE" : "UTF-32LE";
  }
  // The four cases cover every value of the enum once the C_CHAR bit is gone, so control gets here
  // only with a value from outside it.
  internal_error(__FILE__, __LINE__, _("unhandled c_string_type"));
}

// One typedef is peeled at a time, since wchar_t is itself a typedef in C.
enum c_string_type classify_type(type *elttype, kvtarch *arch, const char **encoding) {
  enum c_string_type result = C_CHAR;
  while (elttype != nullptr) {
    const char *name = TYPE_NAME(elttype);
    // The null test on the name has to come before the strcmp calls below. A type without a name
    // counts as plain char.
    if (TYPE_CODE(elttype) == TYPE_CODE_CHAR || name == nullptr) {
      result = C_CHAR;
      break;
    }
    if (strcmp(name, "wchar_t") == 0) {
      result = C_WIDE_CHAR;
      break;
    }
    if (strcmp(name, "char16_t") == 0) {
      result = C_CHAR_16;
      break;
    }
    if (strcmp(name, "char32_t") == 0) {
      result = C_CHAR_32;
      break;
    }
    // Only a typedef has a further step to take. Any other type whose name did not match keeps the
    // initial C_CHAR, so an element type of int is classified as plain char too.
    if (TYPE_CODE(elttype) != TYPE_CODE_TYPEDEF)
      break;
    // Resolving completes the target; then take one step.
    type *resolved = check_typedef(elttype);
    // Stepping to the immediate target rather than to the fully resolved type keeps intermediate
    // names visible: with my_char a typedef of wchar_t, and wchar_t a typedef of int, the second
    // round still sees "wchar_t". The resolved type is used only when there is no target.
    elttype = TYPE_TARGET_TYPE(elttype) != nullptr ? TYPE_TARGET_TYPE(elttype) : resolved;
    if (elttype == resolved && TYPE_CODE(elttype) != TYPE_CODE_TYPEDEF && TYPE_NAME(elttype) == nullptr)
      break;
  }
  // Callers that need only the kind, such as c_printchar, pass null and skip the charset lookup.
  if (encoding != nullptr)
    *encoding = charset_for_string_type(result, arch);
  return result;
}

// ---- Printing characters ----

static bool wchar_printable(kvt_wchar_t w) {
  // iswprint rejects the seven control characters listed here, yet print_wchar has a named escape
  // for each. Counting them as printable lets them reach it as characters; otherwise they would be
  // turned into WEOF and come out as numeric escapes.
  return iswprint(static_cast<wint_t>(w)) || w == L'\a' || w == L'\b' || w == L'\f' ||
         w == L'\n' || w == L'\r' || w == L'\t' || w == L'\v';
}

// For ASCII text only: each byte is widened as it stands, without any charset conversion. The cast
// through unsigned char prevents sign extension.
static void append_ascii(std::wstring *output, const char *text) {
  for (; *text != '\0'; text++)
    output->push_back(static_cast<kvt_wchar_t>(static_cast<unsigned char>(*text)));
}

// Writes the target bytes of a character as escapes.
static void print_escaped_bytes(const unsigned char *orig, int orig_len, int width,
                                int byte_order, std::wstring *output) {
  int i;
  // Takes whole units of width bytes. The index is declared outside because the loop after this
  // one carries on from where it stops: 5 bytes at width 4 give one escape for the first four and
  // one for the last byte.
  for (i = 0; i + width <= orig_len; i += width) {
    ULONGEST value = extract_unsigned_integer(orig + i, width, byte_order);
    char octal[32];
    // Three octal digits written by hand: this runs for every
    // unprintable character shown.
    if (value <= 0777) {
      // Each digit is three bits, and the bound 0777 guarantees that three digits are enough. The
      // value 27 is 033 in octal and gives "\033"; 0x1234 is too large and takes the hexadecimal
      // form instead.
      octal[0] = '\\';
      octal[1] = static_cast<char>('0' + ((value >> 6) & 7));
      octal[2] = static_cast<char>('0' + ((value >> 3) & 7));
      octal[3] = static_cast<char>('0' + (value & 7));
      octal[4] = '\0';
    } else
      snprintf(octal, sizeof octal, "\\x%lx", static_cast<long>(value));
    append_ascii(output, octal);
  }
  // Bytes left over when the length is not a multiple of the width are written one at a time, so
  // none is dropped from the output.
  for (; i < orig_len; ++i) {
    char octal[8];
    snprintf(octal, sizeof octal, "\\%.3o", orig[i] & 0xff);
    append_ascii(output, octal);
  }
}

// One character, escaped as C needs: quotes and backslashes, the named
// control characters, anything else unprintable from its target bytes.  A
// digit right after a numeric escape is escaped too, so the escape does not
// swallow it.
static void print_wchar(wint_t w, const unsigned char *orig, int orig_len, int width,
                        int byte_order, std::wstring *output, int quoter, int *need_escapep) {
  // The flag is read and cleared at once, so it affects just the character that directly follows a
  // numeric escape. The default branch below is the one place here that sets it again.
  int need_escape = *need_escapep;
  *need_escapep = 0;
  // A digit after a numeric escape fails this test and falls to the default branch, which writes
  // its bytes: byte 1 followed by the ASCII digit 1 prints as \001\061, not as \0011. WEOF is how
  // callers ask for the byte form directly.
  if (w != WEOF && iswprint(w) && (!need_escape || !iswdigit(w))) {
    // Only the quote in use is escaped, so a double quote inside a character constant stays bare,
    // as does an apostrophe inside a string.
    if (w == static_cast<wint_t>(quoter) || w == L'\\')
      output->push_back(L'\\');
    output->push_back(static_cast<kvt_wchar_t>(w));
    return;
  }
  switch (w) {
  case L'\a':
    append_ascii(output, "\\a");
    break;
  case L'\b':
    append_ascii(output, "\\b");
    break;
  case L'\f':
    append_ascii(output, "\\f");
    break;
  case L'\n':
    append_ascii(output, "\\n");
    break;
  case L'\r':
    append_ascii(output, "\\r");
    break;
  case L'\t':
    append_ascii(output, "\\t");
    break;
  case L'\v':
    append_ascii(output, "\\v");
    break;
  default:
    print_escaped_bytes(orig, orig_len, width, byte_order, output);
    *need_escapep = 1;
    break;
  }
}

// Converts the collected wide text to the host charset in one go. The length passed is in bytes,
// not characters. Reading the result through c_str() loses nothing to an embedded zero, because
// print_wchar writes a zero character as the text \000.
static void write_host(ui_file *stream, const std::wstring &wide) {
  std::string out;
  convert_between_encodings("wchar_t", host_charset(),
                            reinterpret_cast<const unsigned char *>(wide.data()),
                            static_cast<unsigned>(wide.size() * sizeof(kvt_wchar_t)),
                            sizeof(kvt_wchar_t), &out, translit_char);
  fputs_filtered(out.c_str(), stream);
}

// Whether the bytes below 0x80 of CHARSET are the ASCII characters, each
// its own code point.
static bool ascii_superset(const char *charset) {
  // Charset names are compared without regard to case. A compatible charset left out of this list
  // costs speed only, since c_emit_char then goes through the converters. UTF-8 qualifies because
  // its bytes below 0x80 stand alone as ASCII characters.
  for (const char *name : {"ASCII", "ANSI_X3.4-1968", "US-ASCII", "UTF-8", "UTF8", "ISO-8859-1",
                           "ISO_8859-1", "ISO8859-1", "LATIN1"})
    if (strcasecmp(charset, name) == 0)
      return true;
  return false;
}

// The value is first packed into the bytes the target would hold for type t, and those bytes are
// then decoded in the charset of the type. Printable characters and escapes therefore both come
// from the same target bytes.
void c_emit_char(int c, type *t, ui_file *stream, int quoter) {
  kvtarch *arch = get_type_arch(t);
  int byte_order = kvtarch_byte_order(arch);
  const char *encoding;
  classify_type(t, arch, &encoding);
  // A type of length zero is treated as one byte wide, so that the buffer has a first byte to look
  // at and the escape loop advances by a nonzero step.
  unsigned len = TYPE_LENGTH(t) > 0 ? TYPE_LENGTH(t) : 1;
  std::string buf(len, '\0');
  pack_long(reinterpret_cast<unsigned char *>(&buf[0]), t, c);

  // A single ASCII byte between ASCII-compatible sets needs no converter:
  // its wide character is its value, and everything printed for it is
  // ASCII, which the host set writes as it is.  The text is the one the
  // converters would give.
  const unsigned char byte = static_cast<unsigned char>(buf[0]);
  // All four conditions matter: one byte per character, a value in the ASCII half, and both the
  // type's charset and the host's agreeing with ASCII there.
  if (len == 1 && byte < 0x80 && ascii_superset(encoding) && ascii_superset(host_charset())) {
    std::wstring output;
    int need_escape = 0;
    const kvt_wchar_t w = byte;
    // An unprintable byte is passed as WEOF, as in the converter path below: 27 becomes \033,
    // while 7 counts as printable and becomes \a.
    print_wchar(wchar_printable(w) ? static_cast<wint_t>(w) : WEOF, &byte, 1, 1, byte_order, &output,
                quoter, &need_escape);
    // Narrowing each wide character to one byte is lossless, because print_wchar has put nothing
    // but ASCII in the output on this path.
    std::string narrow(output.size(), '\0');
    for (size_t i = 0; i < output.size(); i++)
      narrow[i] = static_cast<char>(output[i]);
    fputs_filtered(narrow.c_str(), stream);
    return;
  }

  // The buffer length and the character width are both len, because the buffer holds exactly one
  // target character.
  wchar_iterator *iter = make_wchar_iterator(reinterpret_cast<const unsigned char *>(buf.data()),
                                             len, encoding, len);
  cleanup *c1 = make_cleanup_wchar_iterator(iter);
  std::wstring output;
  int need_escape = 0;
  for (;;) {
    enum wchar_iterate_result result;
    kvt_wchar_t *chars;
    const unsigned char *orig;
    size_t orig_len;
    // A negative count ends the input, zero reports bytes that did not convert, and a positive
    // count gives the characters decoded from the bytes at orig.
    int num_chars = wchar_iterate(iter, &result, &chars, &orig, &orig_len);
    if (num_chars < 0)
      break;
    if (num_chars > 0) {
      bool print_escape = false;
      // One unprintable character sends the whole run to the escape path. The iterator reports the
      // source bytes for the run as a whole, so the bytes of a single character within it cannot
      // be told apart.
      for (int i = 0; i < num_chars; ++i)
        if (!wchar_printable(chars[i])) {
          print_escape = true;
          break;
        }
      if (!print_escape) {
        for (int i = 0; i < num_chars; ++i)
          print_wchar(chars[i], orig, static_cast<int>(orig_len), len, byte_order, &output,
                      quoter, &need_escape);
        continue;
      }
    }
    // An unprintable, invalid or incomplete run: its bytes as escapes.
    print_wchar(WEOF, orig, static_cast<int>(orig_len), len, byte_order, &output, quoter,
                &need_escape);
  }
  // The iterator can go before the text is written, since output owns its characters and neither
  // chars nor orig is used again.
  do_cleanups(c1);
  write_host(stream, output);
}

void c_printchar(int c, type *t, ui_file *stream) {
  enum c_string_type str_type = classify_type(t, get_type_arch(t), nullptr);
  switch (str_type) {
  case C_CHAR:
    break;
  case C_WIDE_CHAR:
    fputc_filtered('L', stream);
    break;
  case C_CHAR_16:
    fputc_filtered('u', stream);
    break;
  case C_CHAR_32:
    fputc_filtered('U', stream);
    break;
  default:
    break;
  }
  fputc_filtered('\'', stream);
  // The call goes through the current language, so a language that started from the C record but
  // replaced its emitter gets its own escapes here. The quote is passed along so that an
  // apostrophe is escaped: '\''.
  current_language->la_emitchar(c, t, stream, '\'');
  fputc_filtered('\'', stream);
}

// Prints LENGTH characters of TYPE from STRING in C syntax, with runs of
// more than the repeat threshold compressed.
void c_printstr(ui_file *stream, type *t, const unsigned char *string, unsigned int length,
                const char *user_encoding, int force_ellipses,
                const value_print_options *options) {
  kvtarch *arch = get_type_arch(t);
  int byte_order = kvtarch_byte_order(arch);
  unsigned width = TYPE_LENGTH(t) > 0 ? TYPE_LENGTH(t) : 1;
  const char *type_encoding;
  // classify_type returns a character kind; dropping the C_CHAR bit gives the string kind that the
  // prefix switch below tests.
  enum c_string_type str_type = static_cast<enum c_string_type>(
      classify_type(t, arch, &type_encoding) & ~C_CHAR);

  // -1 means up to and including the first zero character.
  if (length == static_cast<unsigned int>(-1)) {
    // Starts nonzero so that the loop runs at least once. The terminator is counted as well: "ab"
    // gives length 3, and the step below takes it back to 2. The caller must supply a buffer that
    // contains a zero character, as no other bound applies.
    unsigned long current_char = 1;
    for (length = 0; current_char; ++length) {
      QUIT;
      current_char = extract_unsigned_integer(string + length * width, width, byte_order);
    }
  }

  // A trailing zero is not printed, unless the string is cut short.
  if (!force_ellipses && length > 0 &&
      extract_unsigned_integer(string + (length - 1) * width, width, byte_order) == 0)
    length--;

  // The prefix goes straight to the stream, ahead of the text gathered in output, so that an empty
  // wide string still prints as L"".
  switch (str_type) {
  case C_WIDE_STRING:
    fputs_filtered("L", stream);
    break;
  case C_STRING_16:
    fputs_filtered("u", stream);
    break;
  case C_STRING_32:
    fputs_filtered("U", stream);
    break;
  default:
    break;
  }

  // An encoding given by the user replaces only the charset used for decoding. The prefix and the
  // character width still follow the element type.
  const char *encoding =
      user_encoding != nullptr && *user_encoding != '\0' ? user_encoding : type_encoding;

  if (length == 0) {
    fputs_filtered("\"\"", stream);
    return;
  }

  wchar_iterator *iter = make_wchar_iterator(string, length * width, encoding, width);
  cleanup *c1 = make_cleanup_wchar_iterator(iter);
  std::wstring output;
  int in_quotes = 0;
  int need_comma = 0;
  int need_escape = 0;
  int finished = 0;
  // Measured against print_max. Ordinary characters count one each, a compressed run counts as the
  // repeat threshold whatever its length, and an invalid sequence counts as one.
  unsigned int things_printed = 0;
  // With inspect_it set, each quote that delimits the text is itself preceded by a backslash.
  const wchar_t *open_quote = options->inspect_it ? L"\\\"" : L"\"";
  const wchar_t *close_comma = options->inspect_it ? L"\\\", " : L"\", ";

  // One character of lookahead: a run that has been read but not printed.
  enum wchar_iterate_result result = wchar_iterate_ok;
  kvt_wchar_t *chars = nullptr;
  const unsigned char *orig = nullptr;
  size_t orig_len = 0;
  int num_chars = 0;
  bool have_pending = false;

  while (!finished && things_printed < options->print_max) {
    QUIT;
    // The separator owed after a repeat block is written only once another item is attempted, so
    // that a string ending in such a block has no trailing comma.
    if (need_comma) {
      output.append(L", ");
      need_comma = 0;
    }

    if (!have_pending)
      num_chars = wchar_iterate(iter, &result, &chars, &orig, &orig_len);
    have_pending = false;
    if (num_chars < 0)
      break;

    // Only a run that decoded to exactly one valid character can be compared with its neighbours.
    // Everything else goes to the switch further down.
    if (num_chars == 1 && result == wchar_iterate_ok) {
      // Count the run of equal characters.
      kvt_wchar_t current = chars[0];
      // The lookahead calls below overwrite orig and orig_len, so the bytes of the current
      // character must be remembered here in case it has to be escaped.
      const unsigned char *current_orig = orig;
      size_t current_len = orig_len;
      unsigned int repeat_count = 1;
      for (;;) {
        num_chars = wchar_iterate(iter, &result, &chars, &orig, &orig_len);
        if (num_chars == 1 && result == wchar_iterate_ok && chars[0] == current)
          ++repeat_count;
        else {
          have_pending = true;
          break;
        }
      }
      // The comparison is strict: with a threshold of 10, ten equal characters are printed in full
      // and eleven become 'x' <repeats 11 times>. The block stands outside the double quotes, so
      // an open string is closed first.
      if (repeat_count > options->repeat_count_threshold) {
        if (in_quotes) {
          output.append(close_comma);
          in_quotes = 0;
        }
        output.push_back(L'\'');
        // The character starts a fresh quoted constant, so an escape printed earlier can no longer
        // absorb a digit.
        need_escape = 0;
        print_wchar(current, current_orig, static_cast<int>(current_len), width, byte_order,
                    &output, '\'', &need_escape);
        output.push_back(L'\'');
        char text[64];
        snprintf(text, sizeof text, _(" <repeats %u times>"), repeat_count);
        append_ascii(&output, text);
        // Charging the threshold instead of the real count lets a long run of zeros, say 5000 of
        // them, use up little of print_max, leaving room for what follows.
        things_printed += options->repeat_count_threshold;
        need_comma = 1;
      } else {
        if (!in_quotes) {
          output.append(open_quote);
          in_quotes = 1;
        }
        for (unsigned int j = 0; j < repeat_count; ++j)
          print_wchar(current, current_orig, static_cast<int>(current_len), width, byte_order,
                      &output, '"', &need_escape);
        things_printed += repeat_count;
      }
      // The lookahead hit the end of the input. Leaving now, before the loop head, keeps a pending
      // comma from being written after the last item.
      if (num_chars < 0)
        break;
      continue;
    }

    switch (result) {
    case wchar_iterate_ok:
      // Several characters from one run: print them in turn.
      if (!in_quotes) {
        output.append(open_quote);
        in_quotes = 1;
      }
      for (int j = 0; j < num_chars; ++j)
        print_wchar(chars[j], orig, static_cast<int>(orig_len), width, byte_order, &output,
                    '"', &need_escape);
      things_printed += num_chars;
      break;
    case wchar_iterate_invalid:
      if (!in_quotes) {
        output.append(open_quote);
        in_quotes = 1;
      }
      need_escape = 0;
      print_escaped_bytes(orig, static_cast<int>(orig_len), width, byte_order, &output);
      // The escapes were written without print_wchar, so the flag is set by hand; a digit that
      // follows would otherwise read as part of the last escape.
      need_escape = 1;
      things_printed++;
      break;
    case wchar_iterate_incomplete:
      // A sequence cut off by the end of the buffer is reported outside the quotes, since it is a
      // remark and not part of the string, and it ends the loop.
      if (in_quotes) {
        output.append(options->inspect_it ? L"\\\"," : L"\",");
        in_quotes = 0;
      }
      output.append(L" <incomplete sequence ");
      print_escaped_bytes(orig, static_cast<int>(orig_len), width, byte_order, &output);
      output.push_back(L'>');
      finished = 1;
      break;
    case wchar_iterate_eof:
      finished = 1;
      break;
    }
  }

  // Whether input remains (the limit stopped the loop).
  bool more = have_pending ? num_chars >= 0 : false;
  // Without a lookahead in hand, which happens after a multi-character run or an invalid sequence,
  // one more read tells whether anything is left. With one in hand its count already answers:
  // "abc" under a limit of 2 stops holding the c, so dots follow; under a limit of 3 the lookahead
  // found the end, so none do.
  if (!finished && !have_pending && things_printed >= options->print_max) {
    enum wchar_iterate_result r;
    kvt_wchar_t *cs;
    const unsigned char *o;
    size_t ol;
    more = wchar_iterate(iter, &r, &cs, &o, &ol) >= 0 && r != wchar_iterate_eof;
  }

  // The quote is closed before the dots, which keeps them from being taken for characters of the
  // string: "ab"...
  if (in_quotes)
    output.append(options->inspect_it ? L"\\\"" : L"\"");

  if (force_ellipses || (!finished && more))
    output.append(L"...");

  do_cleanups(c1);
  write_host(stream, output);
}

// ---- Reading strings for the scripting layer ----

void c_get_string(value *val, unsigned char **buffer, int *length, type **char_type,
                  const char **charset) {
  // On entry *length is the number of characters wanted, or -1 to read up to a zero character. On
  // return it is the number of characters in *buffer, again not bytes. The buffer comes from the
  // heap and belongs to the caller, who must free it.
  type *t = check_typedef(value_type(val));
  type *element_type = TYPE_TARGET_TYPE(t);
  // Kept aside because *length is overwritten with a byte count below, while the final trimming
  // still depends on what was asked for.
  int req_length = *length;
  unsigned int fetchlimit;
  if (element_type == nullptr)
    goto error;
  if (TYPE_CODE(t) == TYPE_CODE_ARRAY) {
    // An array of known bounds can be copied from its contents.
    if (TYPE_NFIELDS(t) == 1 && TYPE_CODE(TYPE_FIELD_TYPE(t, 0)) == TYPE_CODE_RANGE) {
      LONGEST low_bound, high_bound;
      get_discrete_bounds(TYPE_FIELD_TYPE(t, 0), &low_bound, &high_bound);
      // The limit is in elements: bounds 0 to 5 give 6. UINT_MAX stands for an unknown size and
      // also rules out copying from the value's contents.
      fetchlimit = static_cast<unsigned>(high_bound - low_bound + 1);
    } else
      fetchlimit = UINT_MAX;
  } else if (TYPE_CODE(t) == TYPE_CODE_PTR)
    fetchlimit = UINT_MAX;
  else
    goto error;

  if (!c_textual_element_type(element_type, 0))
    goto error;
  classify_type(element_type, get_type_arch(element_type), charset);
  {
    int width = TYPE_LENGTH(element_type);
    int byte_order = kvtarch_byte_order(get_type_arch(t));
    // A computed value or an internal variable does not live in target memory, so there is no
    // address to read from and its contents are copied instead.
    if ((VALUE_LVAL(val) == not_lval || VALUE_LVAL(val) == lval_internalvar) &&
        fetchlimit != UINT_MAX) {
      int i;
      const unsigned char *contents = value_contents(val);
      // The contents hold the array's elements and nothing past them.
      if (req_length >= 0)
        i = static_cast<int>(std::min<unsigned>(static_cast<unsigned>(req_length), fetchlimit));
      else
        for (i = 0; i < static_cast<int>(fetchlimit); i++)
          if (extract_unsigned_integer(contents + i * width, width, byte_order) == 0)
            break;
      *length = i * width;
      *buffer = static_cast<unsigned char *>(xmalloc(*length > 0 ? *length : 1));
      memcpy(*buffer, contents, *length);
    } else {
      // A pointer's characters are where it points; an array in memory
      // decays to the address of its first element.
      CORE_ADDR addr = value_as_address(val);
      int err = read_string(addr, *length, width, fetchlimit, byte_order, buffer, length);
      // The buffer is released and nulled before either error is raised, because raising one
      // leaves this function and the caller must not be left with a pointer to free.
      if (err) {
        xfree(*buffer);
        *buffer = nullptr;
        if (err == EIO)
          throw_error(err_memory, "Address %s out of bounds",
                      paddress(kvtarch_addr_bit(get_type_arch(t)), addr));
        error(_("Error reading string from inferior: %s"), safe_strerror(err));
      }
    }
    // Only a read without an explicit length drops its terminator. For "ab" with 4-byte
    // characters, 12 bytes become 8, and the division then gives 2. The test against width also
    // stops an empty result from being read before its start.
    if (req_length == -1 && *length >= width &&
        extract_unsigned_integer(*buffer + *length - width, width, byte_order) == 0)
      *length -= width;
    *length = *length / width;
  }
  *char_type = element_type;
  return;

error : {
  char *type_str = type_to_string(t);
  // The type name is copied into a std::string and the C string freed first, because error does
  // not return and the allocation would be leaked.
  if (type_str != nullptr) {
    std::string s = type_str;
    xfree(type_str);
    error(_("Trying to read string with inappropriate type `%s'."), s.c_str());
  }
  error(_("Trying to read string with inappropriate type."));
}
}

// ---- Evaluating literals ----

static int host_hex(char c) {
  // The caller must have checked the character with isxdigit; anything that is neither a decimal
  // digit nor a to f is taken as A to F. For example, 'b' gives 11.
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return c - 'A' + 10;
}

// Converts the escapes that the lexer kept, in the destination charset.
static void parse_one_string(std::string *output, const char *data, int len,
                             const char *dest_charset, type *t) {
  const char *limit = data + len;
  // Each round converts one stretch of plain text up to the next backslash and then handles one
  // escape. The end is found by length, not by a zero byte. The results are appended, so one
  // output can collect several pieces.
  while (data < limit) {
    const char *p = data;
    while (p < limit && *p != '\\')
      ++p;
    if (p > data)
      convert_between_encodings(host_charset(), dest_charset,
                                reinterpret_cast<const unsigned char *>(data),
                                static_cast<unsigned>(p - data), 1, output, translit_none);
    if (p == limit)
      break;
    data = p + 1;
    if (data == limit)
      error(_("Malformed escape sequence"));
    int width = TYPE_LENGTH(t) > 0 ? TYPE_LENGTH(t) : 1;
    switch (*data) {
    case '\\':
      output->push_back('\\');
      ++data;
      break;
    case 'x': {
      ++data;
      if (data == limit || !isxdigit(static_cast<unsigned char>(*data)))
        error(_("\\x used with no following hex digits."));
      // A hexadecimal escape takes as many digits as follow, as in C.
      ULONGEST value = 0;
      while (data < limit && isxdigit(static_cast<unsigned char>(*data))) {
        value = value * 16 + host_hex(*data);
        ++data;
      }
      std::string buf(width, '\0');
      // A numeric escape names the value of a target character, not a host character, so it is
      // packed in the layout of type t and bypasses the charset conversion.
      pack_long(reinterpret_cast<unsigned char *>(&buf[0]), t, static_cast<LONGEST>(value));
      output->append(buf);
      break;
    }
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': {
      ULONGEST value = 0;
      // At most three digits belong to an octal escape: \1012 is 0101, which is 65, and the 2
      // remains for the next round as plain text.
      for (int i = 0; i < 3 && data < limit && *data >= '0' && *data <= '7'; ++i) {
        value = value * 8 + (*data - '0');
        ++data;
      }
      std::string buf(width, '\0');
      pack_long(reinterpret_cast<unsigned char *>(&buf[0]), t, static_cast<LONGEST>(value));
      output->append(buf);
      break;
    }
    case 'u':
    case 'U': {
      int n = *data == 'u' ? 4 : 8;
      ++data;
      if (data == limit || !isxdigit(static_cast<unsigned char>(*data)))
        error(_("\\u used with no following hex digits"));
      unsigned long value = 0;
      for (int i = 0; i < n && data < limit && isxdigit(static_cast<unsigned char>(*data)); ++i) {
        value = value * 16 + host_hex(*data);
        ++data;
      }
      unsigned char be[4] = {static_cast<unsigned char>(value >> 24),
                             static_cast<unsigned char>(value >> 16),
                             static_cast<unsigned char>(value >> 8),
                             static_cast<unsigned char>(value)};
      convert_between_encodings("UTF-32BE", dest_charset, be, 4, 4, output, translit_none);
      break;
    }
    default:
      // The lexer keeps only these escapes.
      error(_("Malformed escape sequence"));
    }
  }
}

// Handles OP_STRING and leaves the rest to the standard evaluator, with *pos untouched. A string
// operation is laid out as the opcode, the length, the literal kind, the pieces, then the length
// and opcode again. Each piece is a length element followed by its text.
value *evaluate_subexp_c(type *expect_type, expression *exp, int *pos, enum noside noside) {
  enum exp_opcode op = exp->elts[*pos].opcode;
  if (op != OP_STRING)
    return evaluate_subexp_standard(expect_type, exp, pos, noside);

  int oplen = static_cast<int>(exp->elts[*pos + 1].longconst);
  // The index at which the pieces end and the trailing length and opcode begin. It is computed
  // from the position of the opcode, so this has to happen before *pos moves on.
  int limit = *pos + static_cast<int>(BYTES_TO_EXP_ELEM(oplen + 1)) + 2;
  enum c_string_type dest_type = static_cast<enum c_string_type>(exp->elts[*pos + 2].longconst);
  *pos += 3;

  type *type = nullptr;
  switch (dest_type & ~C_CHAR) {
  case C_STRING:
    type = language_string_char_type(exp->language_defn, exp->kvtarch);
    break;
  case C_WIDE_STRING:
    type = lookup_typename(exp->language_defn, exp->kvtarch, "wchar_t", nullptr, 0);
    break;
  case C_STRING_16:
    type = lookup_typename(exp->language_defn, exp->kvtarch, "char16_t", nullptr, 0);
    break;
  case C_STRING_32:
    type = lookup_typename(exp->language_defn, exp->kvtarch, "char32_t", nullptr, 0);
    break;
  default:
    internal_error(__FILE__, __LINE__, _("unhandled c_string_type"));
  }
  // Resolved for its length only: the element type keeps its name, so that
  // L"..", u".." and U".." print as wide strings, not as arrays of numbers.
  check_typedef(type);
  const char *dest_charset = charset_for_string_type(dest_type, exp->kvtarch);

  // The pieces all go into this one buffer, which is how adjacent literals such as "ab" "cd"
  // become a single string.
  std::string output;
  while (*pos < limit) {
    int len = static_cast<int>(exp->elts[*pos].longconst);
    // The length comes from the expression itself, so it is checked against the end of the pieces
    // before any of the text is touched.
    if (len < 0 || *pos + 1 + static_cast<int>(BYTES_TO_EXP_ELEM(len)) > limit)
      error(_("Malformed escape sequence"));
    // Even when the evaluation is skipped, *pos must pass over each piece, or the caller would
    // resume in the middle of the literal. Only the conversion is left out, and with it any error
    // it might raise.
    if (noside != EVAL_SKIP)
      parse_one_string(&output, &exp->elts[*pos + 1].string, len, dest_charset, type);
    *pos += static_cast<int>(BYTES_TO_EXP_ELEM(len)) + 1;
  }
  // The trailing length and opcode.
  *pos += 2;

  // The result of a skipped evaluation is a placeholder, but it has the same element type as the
  // real one.
  if (noside == EVAL_SKIP) {
    if ((dest_type & C_CHAR) != 0)
      return value_zero(type, not_lval);
    return value_cstring("", 0, type);
  }

  // A character constant has to fill exactly one target character. One that becomes two bytes in
  // UTF-8 does not fit a one-byte char and is refused, as is an empty or a multi-character
  // constant.
  if ((dest_type & C_CHAR) != 0) {
    if (output.size() != TYPE_LENGTH(type))
      error(_("Could not convert character constant to target character set"));
    LONGEST v = unpack_long(type, reinterpret_cast<const unsigned char *>(output.data()));
    return value_from_longest(type, v);
  }

  // A terminating zero character.
  output.append(TYPE_LENGTH(type), '\0');
  // The size passed is in bytes and includes the terminator: "ab" gives 3 with one-byte characters
  // and 12 with four-byte ones.
  return value_cstring(output.data(), static_cast<int>(output.size()), type);
}

// ---- The operator table ----

// "&" binds tighter than "^", as in C, so that a printed expression means
// what the parsed one did.
const op_print c_op_print_tab[] = {OP_PRINT_C_BINARY_ROWS,
                                   {"@", BINOP_REPEAT, PREC_REPEAT, 0},
                                   OP_PRINT_C_PREFIX_ROWS,
                                   {"&", UNOP_ADDR, PREC_PREFIX, 0},
                                   {"sizeof ", UNOP_SIZEOF, PREC_PREFIX, 0},
                                   OP_PRINT_C_INCDEC_ROWS,
                                   {nullptr, OP_NULL, PREC_NULL, 0}};

// ---- The records ----

const exp_descriptor exp_descriptor_c = exp_descriptor_evaluating(evaluate_subexp_c);

// The builtin types every C-family record starts its primitive list with,
// in lookup order.
static type *builtin_type::*const c_core_primitive_members[] = {
    &builtin_type::builtin_int,
    &builtin_type::builtin_long,
    &builtin_type::builtin_short,
    &builtin_type::builtin_char,
    &builtin_type::builtin_float,
    &builtin_type::builtin_double,
    &builtin_type::builtin_void,
    &builtin_type::builtin_long_long,
    &builtin_type::builtin_signed_char,
    &builtin_type::builtin_unsigned_char,
    &builtin_type::builtin_unsigned_short,
    &builtin_type::builtin_unsigned_int,
    &builtin_type::builtin_unsigned_long,
    &builtin_type::builtin_unsigned_long_long,
    &builtin_type::builtin_long_double,
    &builtin_type::builtin_complex,
    &builtin_type::builtin_double_complex};

// The static list holds pointers to members, not types, so the same order serves every
// architecture; here they are applied to the builtin types of the one given.
std::vector<type *> c_core_primitive_types(kvtarch *arch) {
  const struct builtin_type *bt = builtin_type(arch);
  std::vector<type *> types;
  for (type *builtin_type::*member : c_core_primitive_members)
    types.push_back(bt->*member);
  return types;
}

// Builds the list in lookup order: the shared core, then bool if wanted, then the three decimal
// floating types.
static type **make_primitive_vector(kvtarch *arch, bool with_bool) {
  const struct builtin_type *bt = builtin_type(arch);
  std::vector<type *> types = c_core_primitive_types(arch);
  if (with_bool)
    types.push_back(bt->builtin_bool);
  for (type *t : {bt->builtin_decfloat, bt->builtin_decdouble, bt->builtin_declong})
    types.push_back(t);
  return primitive_type_vector(arch, types);
}

// C has no named boolean type to offer, hence the null pointer and int, which is also the type of
// a comparison in C.
void c_language_arch_info(kvtarch *arch, language_arch_info *lai) {
  *lai = {make_primitive_vector(arch, false),
          builtin_type(arch)->builtin_char, nullptr, builtin_type(arch)->builtin_int};
}

// Differs from the C version in adding bool to the primitive types and in naming it, with
// builtin_bool in place of int.
static void cplus_language_arch_info(kvtarch *arch, language_arch_info *lai) {
  *lai = {make_primitive_vector(arch, true),
          builtin_type(arch)->builtin_char, "bool", builtin_type(arch)->builtin_bool};
}

// Adapts the argument types: the record passes a const block and a plain int domain, which the C++
// lookup takes as a non-const block and a domain_enum.
static symbol *cplus_lookup_symbol_nonlocal(const char *name, const block *blk, int domain) {
  return cp_lookup_symbol_nonlocal(name, const_cast<block *>(blk),
                                   static_cast<domain_enum>(domain));
}

static CORE_ADDR cplus_skip_trampoline_frame(frame_record *frame, CORE_ADDR pc) {
  return cplus_skip_trampoline(frame, pc);
}

static char *cplus_class_name_from_physname(const char *physname) {
  return cp_class_name_from_physname(physname);
}

// The initializers are positional, so they must stay in the order of the fields of language_defn.
// The record is returned by value, which lets a caller replace single fields before registering
// its own copy.
language_defn c_family_language(const char *name, enum language number) {
  return {name,
          number,
          range_check_off,
          type_check_off,
          case_sensitive_on,
          array_row_major,
          macro_expansion_c,
          &exp_descriptor_c,
          c_parse,
          c_error,
          null_post_parser,
          c_printchar,
          c_printstr,
          c_emit_char,
          c_print_type,
          c_print_typedef,
          c_val_print,
          c_value_print,
          nullptr,
          nullptr,
          default_lookup_symbol_nonlocal,
          basic_lookup_transparent_type,
          nullptr,
          nullptr,
          c_op_print_tab,
          1,
          0,
          default_word_break_characters,
          default_make_symbol_completion_list,
          c_language_arch_info,
          default_print_array_index,
          default_pass_by_reference,
          c_get_string,
          LANG_MAGIC};
}

static const language_defn c_language_defn = c_family_language("c", language_c);
// Starts from the C record and replaces what differs, inside a lambda so that the finished record
// can still be const. Parser, printers, operator table and literal evaluation remain those of C.
static const language_defn cplus_language_defn = [] {
  language_defn l = c_family_language("c++", language_cplus);
  l.skip_trampoline = cplus_skip_trampoline_frame;
  l.la_name_of_this = "this";
  l.la_lookup_symbol_nonlocal = cplus_lookup_symbol_nonlocal;
  l.la_lookup_transparent_type = cp_lookup_transparent_type;
  l.la_demangle = cplus_demangle;
  l.la_class_name_from_physname = cplus_class_name_from_physname;
  l.la_language_arch_info = cplus_language_arch_info;
  l.la_pass_by_reference = cp_pass_by_reference;
  return l;
}();
// Assembler and minimal differ from C in nothing but name and language number.
static const language_defn asm_language_defn = c_family_language("asm", language_asm);
static const language_defn minimal_language_defn = c_family_language("minimal", language_minimal);

// Registers the records by address. They have static storage duration, so the pointers stay valid
// for as long as the program runs.
void _initialize_c_language(void) {
  add_language(&c_language_defn);
  add_language(&cplus_language_defn);
  add_language(&asm_language_defn);
  add_language(&minimal_language_defn);
}
