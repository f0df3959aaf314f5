// The machine-interface output builder.  Every item but the first in a
// container is preceded by a comma; the first item of a record is too,
// because the record writer puts the class ("^done") in front of the
// buffer.
#include "kvt/mi/mi-out.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kvt/defs.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace {

inline __attribute__((always_inline)) char *quote_to(char *out, std::string_view text, int quote);
inline const bool *plain_with(int quote);
inline __attribute__((always_inline)) char *quote_with(char *out, std::string_view text,
                                                        const bool *plain, unsigned other_quote);

// The record being built: bytes written straight into room made for them
// beforehand, the room growing by doubling.
class record_buffer {
public:
  // Room for N more bytes; where they go.  commit gives the end of what
  // was written there.
  char *room(size_t n) {
    if (capacity_ - size_ < n) {
      size_t capacity = std::max(capacity_ * 2, size_ + n + 256);
      // An answer the host cannot hold (a listing of a gigabyte of code)
      // is the command's error, raised here while the frames that are
      // writing it still stand.
      std::unique_ptr<char[]> bytes;
      try {
        bytes = std::make_unique_for_overwrite<char[]>(capacity);
      } catch (const std::bad_alloc &) {
        throw_allocation_refused(capacity);
      }
      if (size_ != 0)
        memcpy(bytes.get(), bytes_.get(), size_);
      bytes_ = std::move(bytes);
      capacity_ = capacity;
    }
    return bytes_.get() + size_;
  }
  void commit(const char *end) { size_ = static_cast<size_t>(end - bytes_.get()); }
  void append(const char *text, size_t n) {
    char *at = room(n);
    memcpy(at, text, n);
    commit(at + n);
  }
  record_buffer &operator+=(char c) {
    char *at = room(1);
    *at = c;
    commit(at + 1);
    return *this;
  }
  record_buffer &operator+=(const char *text) {
    append(text, strlen(text));
    return *this;
  }
  const char *data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // A large record's room goes back with it: it is kept only for the
  // common small records.
  void clear() {
    size_ = 0;
    if (capacity_ > kept_capacity) {
      bytes_.reset();
      capacity_ = 0;
    }
  }
  operator std::string_view() const { return {bytes_.get(), size_}; }

private:
  static constexpr size_t kept_capacity = 1 << 20;
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

struct mi_writer_data {
  int suppress_field_separator;
  int version;
  record_buffer buffer;
};

mi_writer_data *data_of(ui_out *u) { return static_cast<mi_writer_data *>(ui_out_data(u)); }

void field_separator(mi_writer_data *d) {
  if (d->suppress_field_separator)
    d->suppress_field_separator = 0;
  else
    d->buffer += ',';
}

void open_container(mi_writer_data *d, const char *name, enum ui_out_type type) {
  field_separator(d);
  d->suppress_field_separator = 1;
  if (name != nullptr) {
    d->buffer += name;
    d->buffer += '=';
  }
  switch (type) {
  case ui_out_type_tuple:
    d->buffer += '{';
    break;
  case ui_out_type_list:
    d->buffer += '[';
    break;
  default:
    internal_error(__FILE__, __LINE__, _("bad switch"));
  }
}

void close_container(mi_writer_data *d, enum ui_out_type type) {
  switch (type) {
  case ui_out_type_tuple:
    d->buffer += '}';
    break;
  case ui_out_type_list:
    d->buffer += ']';
    break;
  default:
    internal_error(__FILE__, __LINE__, _("bad switch"));
  }
  d->suppress_field_separator = 0;
}

// NAME's null data stands for a field without a name.
void put_string_field(mi_writer_data *d, std::string_view name, std::string_view text,
                      bool plain = false) {
  // The separator, the name, "=", the quoted text and the closing quote go
  // out in one piece: a listing writes thousands of fields.
  const size_t name_len = name.size();
  char *out = d->buffer.room(name_len + 4 + (plain ? 1 : 4) * text.size() + 8);
  if (d->suppress_field_separator)
    d->suppress_field_separator = 0;
  else
    *out++ = ',';
  if (name.data() != nullptr) {
    memcpy(out, name.data(), name_len);
    out += name_len;
    *out++ = '=';
  }
  *out++ = '"';
  // Numbers hold nothing to escape.
  if (plain) {
    // A few digits: no library call.
    for (char c : text)
      *out++ = c;
  } else
    out = quote_to(out, text, '"');
  *out++ = '"';
  d->buffer.commit(out);
}

// A field name as put_string_field takes it.
std::string_view name_view(const char *name) {
  return name != nullptr ? std::string_view(name) : std::string_view();
}

void mi_table_begin(ui_out *u, int nr_cols, int nr_rows, const char *tblid) {
  mi_writer_data *d = data_of(u);
  open_container(d, tblid, ui_out_type_tuple);
  char buf[24];
  snprintf(buf, sizeof buf, "%d", nr_rows);
  put_string_field(d, "nr_rows", buf);
  snprintf(buf, sizeof buf, "%d", nr_cols);
  put_string_field(d, "nr_cols", buf);
  open_container(d, "hdr", ui_out_type_list);
}

void mi_table_body(ui_out *u) {
  mi_writer_data *d = data_of(u);
  close_container(d, ui_out_type_list);
  open_container(d, "body", ui_out_type_list);
}

void mi_table_end(ui_out *u) {
  mi_writer_data *d = data_of(u);
  close_container(d, ui_out_type_list);
  close_container(d, ui_out_type_tuple);
}

void mi_table_header(ui_out *u, int width, enum ui_align alignment, const char *col_name,
                     const char *colhdr) {
  mi_writer_data *d = data_of(u);
  open_container(d, nullptr, ui_out_type_tuple);
  char buf[24];
  snprintf(buf, sizeof buf, "%d", width);
  put_string_field(d, "width", buf);
  snprintf(buf, sizeof buf, "%d", static_cast<int>(alignment));
  put_string_field(d, "alignment", buf);
  put_string_field(d, "col_name", col_name != nullptr ? col_name : "");
  put_string_field(d, "colhdr", colhdr != nullptr ? colhdr : "");
  close_container(d, ui_out_type_tuple);
}

void mi_begin(ui_out *u, enum ui_out_type type, int, const char *id) {
  open_container(data_of(u), id, type);
}

void mi_end(ui_out *u, enum ui_out_type type, int) { close_container(data_of(u), type); }

void mi_field_int(ui_out *u, int, int, enum ui_align, const char *fldname, int value) {
  // Without the printf machinery: a listing writes thousands of these.
  char buf[24];
  char *end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  put_string_field(data_of(u), name_view(fldname), std::string_view(buf, static_cast<size_t>(end - buf)),
                   true);
}

void mi_field_skip(ui_out *u, int, int, enum ui_align, const char *fldname) {
  put_string_field(data_of(u), name_view(fldname), "");
}

void mi_field_string(ui_out *u, int, int, enum ui_align, const char *fldname,
                     const char *string) {
  put_string_field(data_of(u), name_view(fldname), string != nullptr ? string : "");
}

void mi_field_view(ui_out *u, int, int, enum ui_align, std::string_view fldname,
                   std::string_view string) {
  put_string_field(data_of(u), fldname, string);
}

// Formatted fields are quoted like any other: a formatted text may hold a
// name from the program or the target, and an unescaped quote there would
// let it forge fields of the record.
void mi_field_fmt(ui_out *u, int, int, enum ui_align, const char *fldname, const char *format,
                  va_list args) KVT_PRINTF(6, 0);
void mi_field_fmt(ui_out *u, int, int, enum ui_align, const char *fldname, const char *format,
                  va_list args) {
  char *text = xstrvprintf(format, args);
  put_string_field(data_of(u), name_view(fldname), text);
  xfree(text);
}

// Copies the N bytes at FROM to OUT; the end.  Field names and numbers
// are short: a few word copies that may overlap beat a library call.
inline char *copy_short(char *out, const char *from, size_t n) {
  if (n >= 8 && n <= 16) {
    memcpy(out, from, 8);
    memcpy(out + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    memcpy(out, from, 4);
    memcpy(out + n - 4, from + n - 4, 4);
  } else if (n < 4) {
    for (size_t i = 0; i < n; i++)
      out[i] = from[i];
  } else
    memcpy(out, from, n);
  return out + n;
}

// The tuple's brace, its fields and the closing brace go out in one piece:
// a listing writes one such tuple for every line.
void mi_tuple(ui_out *u, const ui_out_field_text *fields, int count) {
  mi_writer_data *d = data_of(u);
  size_t room = 4;
  for (int i = 0; i < count; i++)
    room += fields[i].name.size() + 12 + 4 * fields[i].text.size();
  char *out = d->buffer.room(room);
  const bool *plain = plain_with('"');
  if (d->suppress_field_separator)
    d->suppress_field_separator = 0;
  else
    *out++ = ',';
  *out++ = '{';
  for (int i = 0; i < count; i++) {
    const ui_out_field_text &f = fields[i];
    if (i != 0)
      *out++ = ',';
    if (f.name.data() != nullptr) {
      out = copy_short(out, f.name.data(), f.name.size());
      *out++ = '=';
    }
    *out++ = '"';
    if (f.plain)
      out = copy_short(out, f.text.data(), f.text.size());
    else
      out = quote_with(out, f.text, plain, 256);
    *out++ = '"';
  }
  *out++ = '}';
  d->buffer.commit(out);
}

void mi_spaces(ui_out *, int) {}
void mi_text(ui_out *, const char *) {}
void mi_message(ui_out *, int, const char *, va_list) KVT_PRINTF(3, 0);
void mi_message(ui_out *, int, const char *, va_list) {}
void mi_wrap_hint(ui_out *, const char *identstring) { wrap_here(identstring); }
void mi_flush(ui_out *) {}

ui_out_impl mi_ui_out_impl = {
    mi_table_begin, mi_table_body,   mi_table_end,  mi_table_header, mi_begin,
    mi_end,         mi_field_int,    mi_field_skip, mi_field_string, mi_field_fmt,
    mi_spaces,      mi_text,         mi_message,    mi_wrap_hint,    mi_flush,
    nullptr,        1,               mi_field_view,   mi_tuple,
};

} // namespace

namespace {

// Which bytes go out as they are, with and without the seven-bit
// setting, and with the usual double quote or no quote character (any
// other quote is checked apart).
struct plain_table {
  bool plain[2][2][256];
  constexpr plain_table() : plain() {
    for (unsigned c = 0; c < 256; c++)
      for (int seven = 0; seven < 2; seven++)
        for (int dq = 0; dq < 2; dq++)
          plain[seven][dq][c] = c >= 0x20 && !(c >= 0x7F && c < 0xA0) && !(seven && c >= 0x80) &&
                                c != '\\' && !(dq && c == '"');
  }
};
constexpr plain_table plain_bytes;

// The bytes that go out as they are with QUOTE as the quote character.
inline const bool *plain_with(int quote) {
  return plain_bytes.plain[sevenbit_strings ? 1 : 0][quote == '"' ? 1 : 0];
}

// quote_to with the table of plain bytes and the other quote character
// (256 for none) found already.
inline __attribute__((always_inline)) char *quote_with(char *out, std::string_view text,
                                                        const bool *plain, unsigned other_quote) {
  static const char letter_escapes[32] = {0,   0, 0, 0, 0, 0, 0, 'a', 'b', 't', 'n', 0, 'f', 'r', 0, 0,
                                            0,   0, 0, 0, 0, 0, 0, 0,   0,   0,   0,   'e', 0, 0, 0, 0};
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  // The byte after a backslash.
  auto escape = [&](unsigned c) {
    *out++ = '\\';
    if (c < 0x20 && letter_escapes[c] != 0) {
      *out++ = letter_escapes[c];
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c >= 0x80) {
      // Three octal digits.
      *out++ = static_cast<char>('0' + (c >> 6));
      *out++ = static_cast<char>('0' + ((c >> 3) & 7));
      *out++ = static_cast<char>('0' + (c & 7));
    } else {
      *out++ = static_cast<char>(c);
    }
  };
  size_t i = 0;
#if defined(__SSE2__)
  if (other_quote == 256 && n >= 8) {
    // Sixteen bytes at a time: each block goes out whole, up to its first
    // byte below a blank, double quote, backslash or 0x7f and above, which
    // the table decides on.  A last piece of eight to fifteen bytes is
    // looked at as two overlapping words, the second ending at the text's
    // end; a shorter one as the text's last word shifted down past the
    // bytes already done.
    const __m128i blank = _mm_set1_epi8(0x20), tilde = _mm_set1_epi8(0x7e);
    const __m128i dquote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    // Signed compares: bytes from 0x80 up are below a blank.
    auto marks_of = [&](__m128i x) {
      __m128i odd = _mm_or_si128(_mm_cmplt_epi8(x, blank), _mm_cmpgt_epi8(x, tilde));
      odd = _mm_or_si128(odd, _mm_or_si128(_mm_cmpeq_epi8(x, dquote), _mm_cmpeq_epi8(x, backslash)));
      return static_cast<unsigned>(_mm_movemask_epi8(odd));
    };
    while (i < n) {
      const size_t left = n - i;
      unsigned marks;
      if (left >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), x);
        marks = marks_of(x);
      } else {
        uint64_t low, high;
        memcpy(&high, p + n - 8, 8);
        if (left >= 8) {
          memcpy(&low, p + i, 8);
          memcpy(out, &low, 8);
          memcpy(out + left - 8, &high, 8);
          unsigned both = marks_of(_mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
          marks = (both & 0xff) | ((both >> 8) << (left - 8));
        } else {
          low = high >> (8 * (8 - left));
          memcpy(out, &low, 8);
          // The zeros shifted in are not the text's.
          marks = marks_of(_mm_cvtsi64_si128(static_cast<long long>(low))) & ((1u << left) - 1);
        }
      }
      if (marks == 0) {
        const size_t len = left >= 16 ? 16 : left;
        out += len;
        i += len;
        continue;
      }
      size_t k = static_cast<size_t>(std::countr_zero(marks));
      out += k;
      i += k;
      unsigned c = p[i++];
      if (plain[c])
        *out++ = static_cast<char>(c);
      else
        escape(c);
    }
    return out;
  }
#endif
  for (; i < n; i++) {
    unsigned c = p[i];
    if (plain[c] && c != other_quote)
      *out++ = static_cast<char>(c);
    else
      escape(c);
  }
  return out;
}

// Writes TEXT at OUT as a C string's contents quoted with QUOTE (0 for
// none); OUT has room for four bytes for each of TEXT's and eight more.
// The end.
inline __attribute__((always_inline)) char *quote_to(char *out, std::string_view text, int quote) {
  const unsigned other_quote = quote != 0 && quote != '"' ? static_cast<unsigned char>(quote) : 256;
  return quote_with(out, text, plain_with(quote), other_quote);
}

} // namespace

void mi_quote_append(std::string &out, std::string_view text, int quote) {
  const size_t start = out.size();
  out.resize(start + 4 * text.size() + 8);
  char *end = quote_to(out.data() + start, text, quote);
  out.resize(static_cast<size_t>(end - out.data()));
}

std::string mi_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  mi_quote_append(out, text, '"');
  out += '"';
  return out;
}

ui_out *mi_out_new(int version) {
  auto *d = new mi_writer_data{0, version, {}};
  return ui_out_new(&mi_ui_out_impl, d, 0);
}

int mi_version(ui_out *u) { return data_of(u)->version; }

void mi_out_put(ui_out *u, ui_file *stream) {
  mi_writer_data *d = data_of(u);
  if (!d->buffer.empty())
    ui_file_write(stream, d->buffer.data(), static_cast<long>(d->buffer.size()));
  mi_out_rewind(u);
}

void mi_out_rewind(ui_out *u) {
  mi_writer_data *d = data_of(u);
  d->buffer.clear();
  // A record abandoned inside a container must not leave the next record
  // without its leading comma.
  d->suppress_field_separator = 0;
}

std::string_view mi_out_contents(ui_out *u) { return data_of(u)->buffer; }
