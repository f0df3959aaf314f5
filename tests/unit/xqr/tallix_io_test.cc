#include "tests/tools/tlx-writer/tlx-writer.h"
#include "xqr/tallix-io.h"

#include <gtest/gtest.h>

#include <cstring>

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
  f.word(2);
  f.word(0x64636261); // "abcd" in host order (little-endian host)
  f.word(0x00000065); // "e\0\0\0"
  f.word(0);          // no string
  f.word(3);          // claims 3 words, 1 left
  f.word(0x41414141);
  TallixReader r = open_words(f);
  EXPECT_STREQ(r.read_string(), "abcde");
  EXPECT_EQ(r.read_string(), nullptr);
  EXPECT_FALSE(r.error());
  EXPECT_EQ(r.read_string(), nullptr);
  EXPECT_TRUE(r.error());
}

TEST(TallixReader, StringWithoutTerminatorIsAnError) {
  tlx::WordFile f;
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
  uint32_t base = r.position();
  EXPECT_EQ(base, 1u);
  // Read less than the record: skipped forward.
  r.sync(base, 4);
  EXPECT_EQ(r.position(), 5u);
  EXPECT_EQ(r.read_unsigned(), 5u);
  // Read beyond the record: moved back.
  r.read_words(3);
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
