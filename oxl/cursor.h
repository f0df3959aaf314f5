// The one way outside bytes are read: a cursor over a byte range with a
// sticky error.  A read that would run past the end yields zero (or an empty
// string) and marks the cursor failed; the caller checks ok() once at the end
// of a record.  Lengths, counts and offsets taken from a file therefore never
// reach memory unchecked.
#ifndef OXL_CURSOR_H
#define OXL_CURSOR_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

class oxl_cursor {
public:
  oxl_cursor() = default;
  oxl_cursor(const void *data, size_t size, bool big_endian = false)
      : data_(static_cast<const uint8_t *>(data)), size_(size), big_(big_endian) {}

  bool ok() const { return !failed_; }
  bool failed() const { return failed_; }
  void fail() { failed_ = true; }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return failed_ ? 0 : size_ - pos_; }
  bool at_end() const { return failed_ || pos_ >= size_; }
  bool big_endian() const { return big_; }
  const uint8_t *data() const { return data_; }

  // True when n more bytes are there; never marks the cursor.
  bool has(size_t n) const { return !failed_ && n <= size_ - pos_; }

  void seek(size_t pos) {
    if (pos > size_) failed_ = true;
    else pos_ = pos;
  }
  void skip(size_t n) {
    if (take(n) == nullptr) pos_ = size_;
  }

  uint8_t u8() {
    const uint8_t *p = take(1);
    return p ? p[0] : 0;
  }
  uint16_t u16() {
    const uint8_t *p = take(2);
    if (!p) return 0;
    return big_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
  }
  uint32_t u32() {
    const uint8_t *p = take(4);
    if (!p) return 0;
    return big_ ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
  }
  uint64_t u64() {
    uint64_t a = u32(), b = u32();
    return big_ ? (a << 32 | b) : (b << 32 | a);
  }
  // An address of the given size in bytes (1, 2, 4 or 8).
  uint64_t address(unsigned int size) {
    switch (size) {
    case 1: return u8();
    case 2: return u16();
    case 4: return u32();
    case 8: return u64();
    default: failed_ = true; return 0;
    }
  }

  // LEB128 numbers; bits beyond 64 are dropped, a number that runs off the
  // end fails the cursor.
  uint64_t uleb() {
    uint64_t value = 0;
    unsigned int shift = 0;
    for (;;) {
      const uint8_t *p = take(1);
      if (!p) return 0;
      if (shift < 64) value |= uint64_t(*p & 0x7f) << shift;
      shift += 7;
      if (!(*p & 0x80)) return value;
    }
  }
  int64_t sleb() {
    int64_t value = 0;
    unsigned int shift = 0;
    uint8_t byte;
    do {
      const uint8_t *p = take(1);
      if (!p) return 0;
      byte = *p;
      if (shift < 64) value |= int64_t(uint64_t(byte & 0x7f) << shift);
      shift += 7;
    } while (byte & 0x80);
    if (shift < 64 && (byte & 0x40)) value |= int64_t(~uint64_t(0) << shift);
    return value;
  }

  // A NUL-terminated string inside the range; the cursor moves past the NUL.
  // Without a terminator the cursor fails and the result is empty.
  std::string_view cstr() {
    if (failed_ || pos_ >= size_) {
      failed_ = true;
      return {};
    }
    const void *nul = std::memchr(data_ + pos_, 0, size_ - pos_);
    if (!nul) {
      failed_ = true;
      return {};
    }
    size_t len = static_cast<const uint8_t *>(nul) - (data_ + pos_);
    std::string_view s(reinterpret_cast<const char *>(data_ + pos_), len);
    pos_ += len + 1;
    return s;
  }
  // Same, as a C string pointing into the range (null on failure).
  const char *c_str() {
    if (failed_) return nullptr;
    const char *s = reinterpret_cast<const char *>(data_ + pos_);
    cstr();
    return failed_ ? nullptr : s;
  }

  std::span<const uint8_t> bytes(size_t n) {
    const uint8_t *p = take(n);
    return p ? std::span<const uint8_t>(p, n) : std::span<const uint8_t>();
  }

  // A cursor over the next n bytes, which this one skips.  When fewer are
  // left both cursors fail.
  oxl_cursor sub(size_t n) {
    const uint8_t *p = take(n);
    oxl_cursor c;
    if (p) c = oxl_cursor(p, n, big_);
    else c.failed_ = true;
    c.big_ = big_;
    return c;
  }
  // Like sub, but takes at most what is left instead of failing.
  oxl_cursor sub_clipped(size_t n) {
    size_t left = remaining();
    return sub(n < left ? n : left);
  }

private:
  const uint8_t *take(size_t n) {
    if (failed_ || n > size_ - pos_) {
      failed_ = true;
      return nullptr;
    }
    const uint8_t *p = data_ + pos_;
    pos_ += n;
    return p;
  }

  const uint8_t *data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool big_ = false;
  bool failed_ = false;
};

#endif
