// The scanner of strings: finds the runs of printable characters of at
// least a minimum length in input that arrives in blocks, and writes each
// run (with the optional file name and offset) on a line of its own.
// One pass over the bytes; a block boundary may fall anywhere.
#ifndef HEXKIT_STRINGS_SCAN_H
#define HEXKIT_STRINGS_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class strings_scanner {
public:
  struct settings {
    int string_min = 4;
    char encoding = 's';       // s S b l B L
    int address_radix = 0;     // 0: no offsets; else 8, 10 or 16
    const char *filename = nullptr;  // printed before each run when set
  };

  strings_scanner(const settings &s, FILE *out);
  ~strings_scanner() { flush(); }
  strings_scanner(const strings_scanner &) = delete;
  strings_scanner &operator=(const strings_scanner &) = delete;
  // Starts an input whose first byte lies at file offset START.
  void begin(int64_t start);
  void feed(const uint8_t *data, size_t size);
  // Ends the input: a run still open is ended, a partial character dropped,
  // and the output written to the stream.
  void end();

private:
  // Output is gathered here and written in large blocks: a stdio call per
  // run would cost more than finding it.
  static constexpr size_t out_size = size_t(1) << 20;
  void put(const void *data, size_t size);
  void put(char c) {
    if (used_ == out_size) flush();
    out_buf_[used_++] = c;
  }
  void flush();
  void feed_bytes(const uint8_t *data, size_t size);
  size_t scan_blocks(const uint8_t *base, size_t i, size_t size);
  template <bool wide, bool four> size_t scan_blocks_as(const uint8_t *base, size_t i, size_t size);
  size_t scan_blocks_wide(const uint8_t *base, size_t i, size_t size);
  size_t scan_blocks_plain(const uint8_t *base, size_t i, size_t size);
  template <bool four, bool eight_bit> size_t scan_blocks_plain_as(const uint8_t *base, size_t i, size_t size);
  void scan_rest(const uint8_t *base, size_t i, size_t size);
  void keep_open(const uint8_t *base, const uint8_t *from, size_t size);
  void emit(const uint8_t *base, size_t from, size_t to);
  void close_run(const uint8_t *base, const uint8_t *from, const uint8_t *to);
  void character(uint32_t c);
  void start_line();
  void put_offset(int64_t offset);
  bool printable(uint32_t c) const { return c <= 255 && table_[c]; }

  settings s_;
  FILE *out_;
  int bytes_;
  bool table_[256];
  size_t filename_len_ = 0;
  // The shifts that turn a mask of printable bytes into one of the places
  // where at least string_min of them begin (see long_starts); fast_ when
  // the minimum is small enough for that.
  int shifts_[8];
  int nshifts_ = 0;
  bool fast_ = false;
  int64_t offset_ = 0;      // offset of the next byte
  int64_t run_start_ = 0;   // offset of the pending run's first character
  std::string pending_;     // characters of a run shorter than the minimum
  bool printing_ = false;   // a run of the minimum length is being printed
  bool plain_;              // neither file names nor offsets are printed
  uint8_t partial_[4];      // bytes of a character split by a block boundary
  int partial_count_ = 0;
  size_t used_ = 0;
  std::unique_ptr<char[]> out_buf_;
};

#endif
