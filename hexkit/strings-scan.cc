// The run finder of strings.  For the one-byte encodings whole runs are
// found with a table and written with one call each; the wider encodings
// assemble characters first.
#include "hexkit/strings-scan.h"

#include <cinttypes>
#include <cstring>

strings_scanner::strings_scanner(const settings &s, FILE *out) : s_(s), out_(out) {
  bytes_ = (s_.encoding == 'b' || s_.encoding == 'l') ? 2 : (s_.encoding == 'B' || s_.encoding == 'L') ? 4 : 1;
  for (int c = 0; c < 256; c++) table_[c] = c == '\t' || (c >= 32 && c <= 126) || (s_.encoding == 'S' && c >= 128);
  pending_.reserve(size_t(s_.string_min) + 1);
}

void strings_scanner::begin(int64_t start) {
  offset_ = start;
  pending_.clear();
  printing_ = false;
  partial_count_ = 0;
}

void strings_scanner::start_line() {
  if (s_.filename) {
    fputs(s_.filename, out_);
    fputs(": ", out_);
  }
  switch (s_.address_radix) {
  case 8: fprintf(out_, "%7" PRIo64 " ", uint64_t(run_start_)); break;
  case 10: fprintf(out_, "%7" PRId64 " ", run_start_); break;
  case 16: fprintf(out_, "%7" PRIx64 " ", uint64_t(run_start_)); break;
  default: break;
  }
}

void strings_scanner::character(uint32_t c) {
  if (printable(c)) {
    if (printing_) {
      putc(int(c), out_);
      return;
    }
    if (pending_.empty()) run_start_ = offset_ - bytes_;
    pending_.push_back(char(c));
    if (pending_.size() == size_t(s_.string_min)) {
      start_line();
      fwrite(pending_.data(), 1, pending_.size(), out_);
      pending_.clear();
      printing_ = true;
    }
    return;
  }
  if (printing_) putc('\n', out_);
  printing_ = false;
  pending_.clear();
}

void strings_scanner::feed_bytes(const uint8_t *p, size_t size) {
  const uint8_t *end = p + size;
  const bool *t = table_;
  const size_t min = size_t(s_.string_min);
  while (p < end) {
    if (!t[*p]) {
      // Not printable: ends whatever run is open.
      if (printing_) {
        putc('\n', out_);
        printing_ = false;
      }
      pending_.clear();
      const uint8_t *q = p + 1;
      while (q < end && !t[*q]) q++;
      offset_ += q - p;
      p = q;
      continue;
    }
    const uint8_t *q = p;
    while (q < end && t[*q]) q++;
    size_t len = size_t(q - p);
    if (printing_) {
      fwrite(p, 1, len, out_);
    } else if (pending_.size() + len >= min) {
      if (pending_.empty()) run_start_ = offset_;
      start_line();
      fwrite(pending_.data(), 1, pending_.size(), out_);
      fwrite(p, 1, len, out_);
      pending_.clear();
      printing_ = true;
    } else {
      if (pending_.empty()) run_start_ = offset_;
      pending_.append(reinterpret_cast<const char *>(p), len);
    }
    offset_ += int64_t(len);
    p = q;
  }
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
  if (printing_) putc('\n', out_);
  printing_ = false;
  pending_.clear();
  partial_count_ = 0;
}
