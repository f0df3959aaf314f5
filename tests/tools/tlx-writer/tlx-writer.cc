/*
 * Builds the notes and count files as a list of 32-bit words in memory, then turns them into bytes
 * and writes them out in one go. A record is opened with a length of 0, filled, and closed by
 * patching that length, so each begin_record must be paired with an end_record given its result.
 * Both function writers walk the arcs through the same grouping by source block, which keeps the
 * counters in the order of the arcs in the notes.
 */
#include "tests/tools/tlx-writer/tlx-writer.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace tlx {

void WordFile::word(uint32_t w) { words_.push_back(swap_ ? __builtin_bswap32(w) : w); }

void WordFile::counter(int64_t c) {
  // Each half is put in file byte order on its own, so 0x100000002 becomes the words 2 and 1 in
  // either order.
  uint64_t u = static_cast<uint64_t>(c);
  word(static_cast<uint32_t>(u));
  word(static_cast<uint32_t>(u >> 32));
}

void WordFile::string(const char *s) {
  if (s == nullptr) {
    word(0);
    return;
  }
  size_t len = std::strlen(s);
  // A length of 3 takes one word, while 4 takes two because the NUL no longer fits. An empty
  // string still takes one word, unlike a null one.
  size_t n = len / 4 + 1; // at least one NUL
  word(static_cast<uint32_t>(n));
  std::vector<char> bytes(n * 4, '\0');
  std::memcpy(bytes.data(), s, len);
  for (size_t i = 0; i != n; i++) {
    uint32_t w;
    std::memcpy(&w, bytes.data() + 4 * i, 4);
    words_.push_back(w); // characters are never reversed
  }
}

size_t WordFile::begin_record(uint32_t tag) {
  word(tag);
  word(0);
  return words_.size();
}

void WordFile::end_record(size_t at) {
  // The length counts payload words, not bytes, and leaves out the tag and the length word itself.
  uint32_t len = static_cast<uint32_t>(words_.size() - at);
  // This store bypasses word(), so it has to do the byte swap itself.
  words_[at - 1] = swap_ ? __builtin_bswap32(len) : len;
}

void WordFile::header(uint32_t magic, uint32_t version, uint32_t stamp) {
  word(magic);
  word(version);
  word(stamp);
}

std::vector<uint8_t> WordFile::bytes() const {
  std::vector<uint8_t> out(words_.size() * 4);
  if (!words_.empty())
    std::memcpy(out.data(), words_.data(), out.size());
  // The cut can only shorten the file and may fall inside a word. The default of SIZE_MAX keeps
  // everything.
  if (cut_ < out.size())
    out.resize(cut_);
  return out;
}

bool WordFile::write(const std::string &path) const {
  std::vector<uint8_t> b = bytes();
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // fclose runs first so that the file is closed even after a short write, and an error in
  // flushing also counts as failure.
  return std::fclose(f) == 0 && ok;
}

namespace {
// The pointers refer into fn.arcs, so they hold only while that vector is unchanged. The map
// yields source blocks in ascending order.
std::map<uint32_t, std::vector<const Arc *>> arcs_by_source(const Function &fn) {
  std::map<uint32_t, std::vector<const Arc *>> by_src;
  for (const Arc &a : fn.arcs)
    by_src[a.src].push_back(&a);
  return by_src;
}
} // namespace

void write_notes_function(WordFile &f, const Function &fn) {
  size_t r = f.begin_record(TAG_FUNCTION);
  f.word(fn.ident);
  f.word(fn.checksum);
  f.string(fn.name.c_str());
  f.string(fn.source.c_str());
  f.word(fn.line);
  f.end_record(r);

  r = f.begin_record(TAG_BLOCKS);
  for (uint32_t flags : fn.block_flags)
    f.word(flags);
  f.end_record(r);

  for (const auto &[src, arcs] : arcs_by_source(fn)) {
    r = f.begin_record(TAG_ARCS);
    f.word(src);
    for (const Arc *a : arcs) {
      f.word(a->dst);
      f.word(a->flags);
    }
    f.end_record(r);
  }

  for (const auto &[block, items] : fn.lines) {
    r = f.begin_record(TAG_LINES);
    f.word(block);
    for (const LineItem &item : items) {
      if (item.file.empty()) {
        f.word(item.line);
      } else {
        // A line number of 0 announces a file name, so the pair of zeros after the loop, a 0 with
        // an empty length word, ends the list.
        f.word(0);
        f.string(item.file.c_str());
      }
    }
    f.word(0);
    f.word(0);
    f.end_record(r);
  }
}

void write_data_function(WordFile &f, const Function &fn) {
  size_t r = f.begin_record(TAG_FUNCTION);
  f.word(fn.ident);
  f.word(fn.data_checksum_set ? fn.data_checksum : fn.checksum);
  f.end_record(r);
  for (int rec = 0; rec != fn.arc_count_records; rec++) {
    r = f.begin_record(TAG_ARC_COUNTS);
    // Arcs on the tree get no counter. With arc_count_records at 0 no record is written, and at 2
    // the same counters appear twice.
    for (const auto &[src, arcs] : arcs_by_source(fn))
      for (const Arc *a : arcs)
        if (!(a->flags & ARC_ON_TREE))
          f.counter(a->count);
    f.end_record(r);
  }
}

} // namespace tlx
