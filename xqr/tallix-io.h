// Reader of the coverage notes (".tlxn") and count (".tlxd") files: a file of
// 32-bit words in either byte order, read through one checked cursor.
#ifndef XQR_TALLIX_IO_H
#define XQR_TALLIX_IO_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

namespace tallix {

constexpr uint32_t NOTES_MAGIC = 0x746C786E;   // "tlxn"
constexpr uint32_t DATA_MAGIC = 0x746C7864;    // "tlxd"
constexpr uint32_t TALLIX_VERSION = 0x34303665; // "406e"

constexpr uint32_t TAG_FUNCTION = 0x01000000;
constexpr uint32_t TAG_BLOCKS = 0x01410000;
constexpr uint32_t TAG_ARCS = 0x01430000;
constexpr uint32_t TAG_LINES = 0x01450000;
constexpr uint32_t TAG_ARC_COUNTS = 0x01a10000;
constexpr uint32_t TAG_OBJECT_SUMMARY = 0xa1000000;
constexpr uint32_t TAG_PROGRAM_SUMMARY = 0xa3000000;

constexpr uint32_t ARC_ON_TREE = 1;
constexpr uint32_t ARC_FAKE = 2;
constexpr uint32_t ARC_FALLTHROUGH = 4;

// Whether a record of tag SUB belongs to the record of tag TAG.
constexpr uint32_t tag_mask(uint32_t tag) { return (tag - 1) ^ tag; }
constexpr bool tag_is_subtag(uint32_t tag, uint32_t sub) {
  return (tag_mask(tag) >> 8) == tag_mask(sub) && ((sub ^ tag) & ~tag_mask(tag)) == 0;
}

// The whole file is held in memory; reads past its end give zeros.  A string
// whose declared length runs past the end, or that holds no NUL, sets the
// sticky error flag, which the record readers check once per record.
class TallixReader {
public:
  // Returns false when the file cannot be opened or read.
  bool open(const char *name);
  // Reads from a copy of the given bytes (for tests and fuzzing).
  void open_memory(const void *data, size_t size, time_t mtime = 0);
  void close();
  bool is_open() const { return mode_ > 0; }

  // 1 when WORD is EXPECTED, -1 (and the file is taken as byte-swapped) when
  // it is EXPECTED reversed, 0 otherwise.
  int magic(uint32_t word, uint32_t expected);
  // N raw words (not swapped), valid until the next read; null when fewer
  // than N are left.
  const uint32_t *read_words(uint32_t n);
  uint32_t read_unsigned();
  int64_t read_counter();
  // Null for a length word of 0 (or on error).
  const char *read_string();
  uint32_t position() const;
  void sync(uint32_t base, uint32_t length);

  // Words between the cursor and the end of the file.
  size_t words_left() const;
  // Whether the file ends in part of a word, which reads never see.
  bool partial_word_at_end() const { return tail_bytes_ != 0; }
  bool error() const { return error_; }
  void clear_error() { error_ = false; }
  time_t mtime() const { return mtime_; }

private:
  void check_open(const char *operation) const;

  std::vector<uint32_t> words_;
  size_t count_ = 0;  // whole words in the file
  size_t tail_bytes_ = 0; // bytes after the last whole word
  size_t offset_ = 0; // next unread word
  int mode_ = 0;
  bool swap_ = false;
  bool error_ = false;
  time_t mtime_ = 0;
};

} // namespace tallix

#endif
