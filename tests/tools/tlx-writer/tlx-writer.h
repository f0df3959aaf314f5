// Writer of coverage notes and count files for tests: every word in the
// chosen byte order, strings padded with NULs to a word boundary, records
// as tag, length and payload.
#ifndef TESTS_TOOLS_TLX_WRITER_H
#define TESTS_TOOLS_TLX_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace tlx {

// Spelled out here rather than taken from xqr/tallix-io.h, so that a wrong
// value there shows as files the reader refuses.
constexpr uint32_t NOTES_MAGIC = 0x746C786E;
constexpr uint32_t DATA_MAGIC = 0x746C7864;
constexpr uint32_t VERSION = 0x34303665;
constexpr uint32_t TAG_FUNCTION = 0x01000000;
constexpr uint32_t TAG_BLOCKS = 0x01410000;
constexpr uint32_t TAG_ARCS = 0x01430000;
constexpr uint32_t TAG_LINES = 0x01450000;
constexpr uint32_t TAG_ARC_COUNTS = 0x01a10000;
constexpr uint32_t TAG_OBJECT_SUMMARY = 0xa1000000;
constexpr uint32_t TAG_PROGRAM_SUMMARY = 0xa3000000;
constexpr uint32_t ARC_ON_TREE = 1, ARC_FAKE = 2, ARC_FALLTHROUGH = 4;

class WordFile {
public:
  explicit WordFile(bool other_order = false) : swap_(other_order) {}
  void word(uint32_t w);
  void counter(int64_t c);     // low word first
  void string(const char *s);  // null gives a length word of 0
  size_t begin_record(uint32_t tag);
  void end_record(size_t at);  // patches the length word
  void header(uint32_t magic, uint32_t version, uint32_t stamp);
  void truncate(size_t bytes) { cut_ = bytes; }
  std::vector<uint8_t> bytes() const;
  bool write(const std::string &path) const;

private:
  bool swap_;
  std::vector<uint32_t> words_; // already in file order
  size_t cut_ = SIZE_MAX;
};

struct Arc {
  uint32_t src, dst, flags;
  int64_t count; // the true count; only arcs off the tree are written
};

// One entry of a lines record: a file name, or a line number when file is empty.
struct LineItem {
  std::string file;
  uint32_t line = 0;
};

struct Function {
  uint32_t ident = 0, checksum = 0;
  std::string name, source;
  uint32_t line = 0;
  std::vector<uint32_t> block_flags;
  std::vector<Arc> arcs; // per source block in the order given
  std::vector<std::pair<uint32_t, std::vector<LineItem>>> lines;
  bool in_data = true;     // write it to the count file
  uint32_t data_checksum = 0;
  bool data_checksum_set = false;
  int arc_count_records = 1;
};

void write_notes_function(WordFile &f, const Function &fn);
void write_data_function(WordFile &f, const Function &fn);

} // namespace tlx

#endif
