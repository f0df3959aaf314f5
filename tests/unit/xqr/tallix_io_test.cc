/*
 * Builds small notes and count images in memory and checks what TallixReader makes of them: byte
 * order, strings, counters, reads past the end and moves to a record's end. The last test runs the
 * whole tool instead. It cuts either image at each length from the header on and expects a
 * corruption message and a failed run unless the cut falls between two records.
 */
#include "tests/tools/tlx-writer/tlx-writer.h"
#include "xqr/tallix-io.h"
#include "xqr/tallix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using tallix::TallixReader;

namespace {

TallixReader open_words(const tlx::WordFile &f) {
  std::vector<uint8_t> b = f.bytes();
  TallixReader r;
  r.open_memory(b.data(), b.size());
  return r;
}

} // namespace

TEST(TallixReader, EitherByteOrderReadsTheSame) {
  for (bool other : {false, true}) {
    tlx::WordFile f(other);
    f.header(tlx::NOTES_MAGIC, tlx::VERSION, 0x11223344);
    f.counter(0x0000000200000001);
    f.string("abcde");
    f.word(0xdeadbeef);
    TallixReader r = open_words(f);
    // The byte order is unknown when the first word is read. magic() answers 1 for a match as read
    // and -1 for a match with the bytes reversed, and the reads after it must give the same values
    // in both files.
    EXPECT_EQ(r.magic(r.read_unsigned(), tallix::NOTES_MAGIC), other ? -1 : 1);
    EXPECT_EQ(r.read_unsigned(), tallix::TALLIX_VERSION);
    EXPECT_EQ(r.read_unsigned(), 0x11223344u);
    // Low word first: the words 1 and 2 are 2 << 32 | 1.
    EXPECT_EQ(r.read_counter(), (int64_t{2} << 32) | 1);
    // Strings are bytes as they stand, never reversed.
    const char *s = r.read_string();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "abcde");
    EXPECT_EQ(r.read_unsigned(), 0xdeadbeefu);
    EXPECT_FALSE(r.error());
  }
}

TEST(TallixReader, MagicMatchingNeitherOrder) {
  TallixReader r;
  EXPECT_EQ(r.magic(0x12345678, tallix::DATA_MAGIC), 0);
  EXPECT_EQ(r.magic(tallix::NOTES_MAGIC, tallix::DATA_MAGIC), 0);
}

TEST(TallixReader, StringsAndTheirLengths) {
  tlx::WordFile f;
  // Lengths count words, padding included: abcde and its terminator take 6 bytes, so 2 words.
  f.word(2);
  f.word(0x64636261); // "abcd" in host order (little-endian host)
  f.word(0x00000065); // "e\0\0\0"
  f.word(0);          // no string
  f.word(3);          // claims 3 words, 1 left
  f.word(0x41414141);
  TallixReader r = open_words(f);
  EXPECT_STREQ(r.read_string(), "abcde");
  EXPECT_EQ(r.read_string(), nullptr);
  // A length of 0 also gives null but is no error, so only error() tells a missing string from a
  // damaged one.
  EXPECT_FALSE(r.error());
  EXPECT_EQ(r.read_string(), nullptr);
  EXPECT_TRUE(r.error());
}

TEST(TallixReader, StringWithoutTerminatorIsAnError) {
  tlx::WordFile f;
  // All 4 bytes of the payload are letters; handing out the pointer would let a caller run past
  // the string.
  f.word(1);
  f.word(0x41414141);
  TallixReader r = open_words(f);
  EXPECT_EQ(r.read_string(), nullptr);
  EXPECT_TRUE(r.error());
}

TEST(TallixReader, PartialWordsAndReadsPastTheEnd) {
  const uint8_t bytes[13] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 9};
  TallixReader r;
  r.open_memory(bytes, sizeof bytes);
  EXPECT_EQ(r.words_left(), 3u);
  EXPECT_EQ(r.read_unsigned(), 1u);
  EXPECT_EQ(r.read_counter(), 0x0000000300000002);
  // The 13th byte is not a word; everything past the end reads as 0.
  EXPECT_EQ(r.read_unsigned(), 0u);
  EXPECT_EQ(r.read_counter(), 0);
  EXPECT_EQ(r.read_words(1), nullptr);
}

TEST(TallixReader, SyncMovesToTheDeclaredEndEitherWay) {
  tlx::WordFile f;
  for (uint32_t i = 0; i != 10; i++)
    f.word(i);
  TallixReader r = open_words(f);
  r.read_unsigned();
  // Positions count words, so base is 1 and a record of 4 words ends at 5.
  uint32_t base = r.position();
  EXPECT_EQ(base, 1u);
  // Read less than the record: skipped forward.
  r.sync(base, 4);
  EXPECT_EQ(r.position(), 5u);
  EXPECT_EQ(r.read_unsigned(), 5u);
  // Read beyond the record: moved back.
  r.read_words(3);
  // The word 5 and three more were read, so the position is 9; 1 + 5 = 6 takes it back.
  r.sync(base, 5);
  EXPECT_EQ(r.read_unsigned(), 6u);
  // Beyond the file: at its end.
  r.sync(0xffffffff, 0xffffffff);
  EXPECT_EQ(r.words_left(), 0u);
  EXPECT_EQ(r.read_unsigned(), 0u);
}

TEST(TallixReader, SubRecordTags) {
  struct {
    uint32_t tag, sub;
    bool expect;
  } cases[] = {
      {tallix::TAG_FUNCTION, tallix::TAG_BLOCKS, true},
      {tallix::TAG_FUNCTION, tallix::TAG_ARCS, true},
      {tallix::TAG_FUNCTION, tallix::TAG_LINES, true},
      {tallix::TAG_FUNCTION, tallix::TAG_ARC_COUNTS, true},
      {tallix::TAG_FUNCTION, 0x01420000, false}, // even middle byte
      {tallix::TAG_FUNCTION, tallix::TAG_FUNCTION, false},
      {tallix::TAG_FUNCTION, tallix::TAG_OBJECT_SUMMARY, false},
      {tallix::TAG_FUNCTION, 0x02410000, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(tallix::tag_is_subtag(c.tag, c.sub), c.expect) << std::hex << c.sub;
}

namespace {

// The if/else function of the end-to-end cases: five blocks, two counted arcs.
tlx::Function ifelse_function() {
  tlx::Function fn;
  fn.ident = 9;
  fn.checksum = 0x99;
  fn.name = "f";
  fn.source = "ifelse.c";
  fn.line = 1;
  fn.block_flags.assign(5, 0);
  // Each arc gives source, target, flags and count. The two arcs not on the tree carry 3 and 7,
  // and the tree arcs must agree with them: 10 = 3 + 7 goes into block 1.
  fn.arcs = {{0, 1, tlx::ARC_ON_TREE, 10}, {1, 2, tlx::ARC_FALLTHROUGH, 3}, {1, 3, 0, 7},
             {2, 4, tlx::ARC_ON_TREE, 3}, {3, 4, tlx::ARC_ON_TREE, 7}};
  fn.lines = {{1, {{"ifelse.c", 0}, {"", 3}}}};
  return fn;
}

// Byte offsets at which records begin, and the end of the file.
std::vector<size_t> record_starts(const std::vector<uint8_t> &b) {
  std::vector<size_t> starts;
  // The header is 3 words, hence 12. A record is a tag, a length in words and the payload: the
  // object summary with 9 words starts at 12 and ends at 12 + 8 + 36 = 56. The length is read in
  // host order, so the image must be written that way.
  for (size_t at = 12; at + 8 <= b.size();) {
    starts.push_back(at);
    uint32_t length;
    std::memcpy(&length, b.data() + at + 4, 4);
    at += 8 + 4 * size_t(length);
  }
  starts.push_back(b.size());
  return starts;
}

struct run_result {
  bool failed;
  std::string messages;
};

run_result run_tallix(const std::vector<uint8_t> &notes, const std::vector<uint8_t> &counts) {
  char *text = nullptr;
  size_t size = 0;
  FILE *err = open_memstream(&text, &size);
  static FILE *null_stream = std::fopen("/dev/null", "w");
  run_result r;
  {
    tallix::Tallix run;
    run.out = null_stream;
    run.err = err;
    run.opt.tallix_file = false;
    tallix::Tallix::Image n{notes.data(), notes.size()}, c{counts.data(), counts.size()};
    run.notes_image = &n;
    run.data_image = &c;
    run.process_file("ifelse.c");
    run.generate_results("ifelse.c");
    r.failed = run.failed;
  }
  // open_memstream sets text and size only on a flush or close, so they are read after fclose; the
  // buffer is then ours to free.
  std::fclose(err);
  r.messages.assign(text, size);
  std::free(text);
  return r;
}

} // namespace

// A notes or count file cut anywhere but between records is corrupted, and
// the run fails: inside a tag or length word as much as inside a payload.
TEST(TallixRead, FilesCutInsideRecordsAreCorrupted) {
  tlx::Function fn = ifelse_function();
  tlx::WordFile nf;
  nf.header(tlx::NOTES_MAGIC, tlx::VERSION, 77);
  tlx::write_notes_function(nf, fn);
  tlx::WordFile df;
  df.header(tlx::DATA_MAGIC, tlx::VERSION, 77);
  size_t r = df.begin_record(tlx::TAG_OBJECT_SUMMARY);
  for (int i = 0; i != 9; i++)
    df.word(i == 2 ? 1 : 0);
  df.end_record(r);
  // A record without payload still has its 8 bytes of tag and length, so cuts within them are
  // tried too.
  df.end_record(df.begin_record(tlx::TAG_PROGRAM_SUMMARY));
  tlx::write_data_function(df, fn);
  const std::vector<uint8_t> notes = nf.bytes(), counts = df.bytes();

  // The uncut pair must pass first, or the failures below would prove nothing.
  run_result whole = run_tallix(notes, counts);
  ASSERT_FALSE(whole.failed) << whole.messages;
  ASSERT_EQ(whole.messages.find("corrupted"), std::string::npos);

  for (bool cut_notes : {true, false}) {
    const std::vector<uint8_t> &file = cut_notes ? notes : counts;
    std::vector<size_t> starts = record_starts(file);
    ASSERT_EQ(starts.back(), file.size());
    const std::string corrupted = cut_notes ? "ifelse.tlxn:corrupted\n" : "ifelse.tlxd:corrupted\n";
    for (size_t len = 12; len < file.size(); len++) {
      SCOPED_TRACE((cut_notes ? "notes cut at " : "counts cut at ") + std::to_string(len));
      std::vector<uint8_t> cut(file.begin(), file.begin() + long(len));
      run_result got = cut_notes ? run_tallix(cut, counts) : run_tallix(notes, cut);
      bool boundary = std::find(starts.begin(), starts.end(), len) != starts.end();
      // Whole records are gone here, so failed is left open and only the corruption message is
      // ruled out.
      if (boundary) {
        EXPECT_EQ(got.messages.find("corrupted"), std::string::npos) << got.messages;
      } else {
        EXPECT_NE(got.messages.find(corrupted), std::string::npos) << got.messages;
        EXPECT_TRUE(got.failed);
      }
    }
  }
}
