#include "xqr/tallix-io.h"

#include "libpqz/unlocked-io.h"
#include "xqr/errors.h"

#include <cstring>
#include <sys/stat.h>

namespace tallix {

namespace {
uint32_t bswap(uint32_t w) { return __builtin_bswap32(w); }
} // namespace

void TallixReader::check_open(const char *operation) const {
  if (mode_ <= 0)
    fancy_abort(__FILE__, __LINE__, operation);
}

bool TallixReader::open(const char *name) {
  if (mode_ != 0)
    fancy_abort(__FILE__, __LINE__, "tallix_open");
  FILE *f = fopen_unlocked(name, "rb");
  if (f == nullptr)
    return false;
  struct stat st;
  time_t mtime = 0;
  if (fstat(fileno(f), &st) == 0)
    mtime = st.st_mtime;
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed)
    return false;
  open_memory(bytes.data(), bytes.size(), mtime);
  return true;
}

void TallixReader::open_memory(const void *data, size_t size, time_t mtime) {
  if (mode_ != 0)
    fancy_abort(__FILE__, __LINE__, "tallix_open");
  // A trailing partial word is ignored.  One spare zero word lets a string
  // scan stop without a bounds test.
  count_ = size / 4;
  tail_bytes_ = size % 4;
  words_.assign(count_ + 1, 0);
  if (count_ != 0)
    std::memcpy(words_.data(), data, count_ * 4);
  offset_ = 0;
  swap_ = false;
  error_ = false;
  mtime_ = mtime;
  mode_ = 1;
}

void TallixReader::close() {
  words_.clear();
  words_.shrink_to_fit();
  count_ = offset_ = tail_bytes_ = 0;
  mode_ = 0;
}

int TallixReader::magic(uint32_t word, uint32_t expected) {
  if (word == expected)
    return 1;
  if (bswap(word) == expected) {
    swap_ = true;
    return -1;
  }
  return 0;
}

size_t TallixReader::words_left() const { return count_ - offset_; }

const uint32_t *TallixReader::read_words(uint32_t n) {
  check_open("tallix_read_words");
  if (words_left() < n) {
    offset_ = count_;
    return nullptr;
  }
  const uint32_t *p = words_.data() + offset_;
  offset_ += n;
  return p;
}

uint32_t TallixReader::read_unsigned() {
  const uint32_t *p = read_words(1);
  if (p == nullptr)
    return 0;
  return swap_ ? bswap(*p) : *p;
}

int64_t TallixReader::read_counter() {
  const uint32_t *p = read_words(2);
  if (p == nullptr)
    return 0;
  uint32_t lo = swap_ ? bswap(p[0]) : p[0];
  uint32_t hi = swap_ ? bswap(p[1]) : p[1];
  return static_cast<int64_t>((static_cast<uint64_t>(hi) << 32) | lo);
}

const char *TallixReader::read_string() {
  uint32_t length = read_unsigned();
  if (length == 0)
    return nullptr;
  if (words_left() < length) {
    error_ = true;
    offset_ = count_;
    return nullptr;
  }
  const char *s = reinterpret_cast<const char *>(read_words(length));
  if (std::memchr(s, '\0', static_cast<size_t>(length) * 4) == nullptr) {
    error_ = true;
    return nullptr;
  }
  return s;
}

uint32_t TallixReader::position() const {
  check_open("tallix_position");
  return static_cast<uint32_t>(offset_);
}

void TallixReader::sync(uint32_t base, uint32_t length) {
  check_open("tallix_sync");
  uint64_t target = static_cast<uint64_t>(base) + length;
  offset_ = target < count_ ? static_cast<size_t>(target) : count_;
}

} // namespace tallix
