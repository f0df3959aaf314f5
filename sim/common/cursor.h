// A bounds-checked reader over outside bytes with a sticky error: once a
// read runs past the end, every later read gives zero and ok() is false.
#ifndef SIM_COMMON_CURSOR_H
#define SIM_COMMON_CURSOR_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class SimCursor {
public:
  SimCursor(std::span<const unsigned char> data, bool big_endian) : data_(data), big_(big_endian) {}

  void seek(uint64_t offset) {
    if (offset > data_.size())
      fail();
    else
      pos_ = static_cast<size_t>(offset);
  }
  uint64_t tell() const { return pos_; }
  bool ok() const { return ok_; }
  void set_big_endian(bool big) { big_ = big; }

  uint8_t u8() { return static_cast<uint8_t>(take(1)); }
  uint16_t u16() { return static_cast<uint16_t>(take(2)); }
  uint32_t u32() { return static_cast<uint32_t>(take(4)); }

  std::span<const unsigned char> bytes(uint64_t count) {
    if (!ok_ || count > data_.size() - pos_) {
      fail();
      return {};
    }
    auto r = data_.subspan(pos_, static_cast<size_t>(count));
    pos_ += static_cast<size_t>(count);
    return r;
  }

  // A NUL-terminated string at the current position; fails when the end of
  // the data comes first.
  std::string_view cstr() {
    if (!ok_)
      return {};
    for (size_t i = pos_; i < data_.size(); i++) {
      if (data_[i] == 0) {
        std::string_view r(reinterpret_cast<const char *>(data_.data() + pos_), i - pos_);
        pos_ = i + 1;
        return r;
      }
    }
    fail();
    return {};
  }

private:
  uint64_t take(unsigned n) {
    if (!ok_ || n > data_.size() - pos_) {
      fail();
      return 0;
    }
    uint64_t v = 0;
    for (unsigned i = 0; i < n; i++) {
      unsigned shift = big_ ? 8 * (n - 1 - i) : 8 * i;
      v |= static_cast<uint64_t>(data_[pos_ + i]) << shift;
    }
    pos_ += n;
    return v;
  }
  void fail() {
    ok_ = false;
    pos_ = data_.size();
  }

  std::span<const unsigned char> data_;
  size_t pos_ = 0;
  bool big_;
  bool ok_ = true;
};

#endif
