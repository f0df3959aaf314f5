// The run finder of strings.  For the one-byte encodings whole runs are
// found with a table and written with one call each; the wider encodings
// assemble characters first.
#include "hexkit/strings-scan.h"

#include <bit>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cinttypes>
#include <cstring>

namespace {

// Bit i of the result is set when byte i of the 64 at P is printable: a tab
// or a character from space to tilde, and with EIGHT_BIT any byte from 128
// up.  Runs are then found from the mask's bit changes, so the work per byte
// has no branches.
inline uint64_t printable_mask64(const uint8_t *p, bool eight_bit, [[maybe_unused]] const bool *table) {
#ifdef __SSE2__
  const __m128i space_less_one = _mm_set1_epi8(31), del = _mm_set1_epi8(127), tab = _mm_set1_epi8('\t');
  const __m128i zero = _mm_setzero_si128();
  uint64_t m = 0;
  for (int k = 0; k < 4; k++) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
    // Signed compares: bytes from 128 up are negative, so fail the first.
    __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(x, space_less_one), _mm_cmplt_epi8(x, del));
    ok = _mm_or_si128(ok, _mm_cmpeq_epi8(x, tab));
    if (eight_bit) ok = _mm_or_si128(ok, _mm_cmplt_epi8(x, zero));
    m |= uint64_t(uint32_t(_mm_movemask_epi8(ok)) & 0xffff) << (16 * k);
  }
  return m;
#else
  (void)eight_bit;
  uint64_t m = 0;
  for (int i = 0; i < 64; i++) m |= uint64_t(table[p[i]]) << i;
  return m;
#endif
}

} // namespace

strings_scanner::strings_scanner(const settings &s, FILE *out) : s_(s), out_(out) {
  bytes_ = (s_.encoding == 'b' || s_.encoding == 'l') ? 2 : (s_.encoding == 'B' || s_.encoding == 'L') ? 4 : 1;
  for (int c = 0; c < 256; c++) table_[c] = c == '\t' || (c >= 32 && c <= 126) || (s_.encoding == 'S' && c >= 128);
  pending_.reserve(size_t(s_.string_min) + 1);
  plain_ = !s_.filename && s_.address_radix == 0;
}

void strings_scanner::begin(int64_t start) {
  offset_ = start;
  pending_.clear();
  printing_ = false;
  partial_count_ = 0;
}

void strings_scanner::put(const void *data, size_t size) {
  if (size > sizeof out_buf_ - used_) {
    flush();
    if (size >= sizeof out_buf_) {
      fwrite(data, 1, size, out_);
      return;
    }
  }
  memcpy(out_buf_ + used_, data, size);
  used_ += size;
}

void strings_scanner::flush() {
  if (used_) fwrite(out_buf_, 1, used_, out_);
  used_ = 0;
}

void strings_scanner::start_line() {
  if (s_.filename) {
    put(s_.filename, strlen(s_.filename));
    put(": ", 2);
  }
  char text[32];
  int n = 0;
  switch (s_.address_radix) {
  case 8: n = snprintf(text, sizeof text, "%7" PRIo64 " ", uint64_t(run_start_)); break;
  case 10: n = snprintf(text, sizeof text, "%7" PRId64 " ", run_start_); break;
  case 16: n = snprintf(text, sizeof text, "%7" PRIx64 " ", uint64_t(run_start_)); break;
  default: break;
  }
  if (n > 0) put(text, size_t(n));
}

void strings_scanner::character(uint32_t c) {
  if (printable(c)) {
    if (printing_) {
      put(char(c));
      return;
    }
    if (pending_.empty()) run_start_ = offset_ - bytes_;
    pending_.push_back(char(c));
    if (pending_.size() == size_t(s_.string_min)) {
      start_line();
      put(pending_.data(), pending_.size());
      pending_.clear();
      printing_ = true;
    }
    return;
  }
  if (printing_) put('\n');
  printing_ = false;
  pending_.clear();
}

// A run that began at FROM ends before TO (at a character that is not
// printable): printed when it is long enough, with what earlier input
// left pending.
void strings_scanner::close_run(const uint8_t *base, const uint8_t *from, const uint8_t *to) {
  size_t len = size_t(to - from);
  if (plain_ && !printing_ && pending_.empty()) {
    // The common case: a whole run inside this input, nothing before it.
    if (len < size_t(s_.string_min)) return;
    if (len + 1 > sizeof out_buf_ - used_) flush();
    if (len + 1 <= sizeof out_buf_) {
      memcpy(out_buf_ + used_, from, len);
      out_buf_[used_ + len] = '\n';
      used_ += len + 1;
      return;
    }
  }
  if (printing_) {
    put(from, len);
    put('\n');
    printing_ = false;
  } else if (pending_.size() + len >= size_t(s_.string_min)) {
    if (pending_.empty()) run_start_ = offset_ + (from - base);
    start_line();
    put(pending_.data(), pending_.size());
    put(from, len);
    put('\n');
  }
  pending_.clear();
}

void strings_scanner::feed_bytes(const uint8_t *base, size_t size) {
  const bool eight_bit = s_.encoding == 'S';
  const bool *t = table_;
  bool open = printing_ || !pending_.empty();
  const uint8_t *from = base;
  size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    uint64_t m = printable_mask64(base + i, eight_bit, t);
    uint64_t change = m ^ ((m << 1) | uint64_t(open));
    while (change) {
      const uint8_t *at = base + i + std::countr_zero(change);
      change &= change - 1;
      if (!open) from = at;
      else close_run(base, from, at);
      open = !open;
    }
  }
  for (; i < size; i++) {
    bool p = t[base[i]];
    if (p == open) continue;
    if (!open) from = base + i;
    else close_run(base, from, base + i);
    open = p;
  }
  if (open) {
    // The run goes on into the next input.
    size_t len = size_t(base + size - from);
    if (printing_) {
      put(from, len);
    } else {
      if (pending_.empty()) run_start_ = offset_ + (from - base);
      if (pending_.size() + len >= size_t(s_.string_min)) {
        start_line();
        put(pending_.data(), pending_.size());
        put(from, len);
        pending_.clear();
        printing_ = true;
      } else {
        pending_.append(reinterpret_cast<const char *>(from), len);
      }
    }
  }
  offset_ += int64_t(size);
}

void strings_scanner::feed(const uint8_t *data, size_t size) {
  if (bytes_ == 1) {
    feed_bytes(data, size);
    return;
  }
  for (size_t i = 0; i < size; i++) {
    partial_[partial_count_++] = data[i];
    offset_++;
    if (partial_count_ < bytes_) continue;
    partial_count_ = 0;
    const uint8_t *b = partial_;
    uint32_t c;
    switch (s_.encoding) {
    case 'b': c = uint32_t(b[0]) << 8 | b[1]; break;
    case 'l': c = uint32_t(b[1]) << 8 | b[0]; break;
    case 'B': c = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; break;
    default: c = uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]; break;
    }
    if (c == 0xffffffffu) c = 0;
    character(c);
  }
}

void strings_scanner::end() {
  if (printing_) put('\n');
  printing_ = false;
  pending_.clear();
  partial_count_ = 0;
  flush();
}
