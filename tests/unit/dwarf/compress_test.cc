// Compressed sections: sizing from the "ZLIB" header, inflating once and
// then reading from memory, streams that give too little or too much,
// concatenated streams, empty sections, and compressing in memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "crafted_dwarf.h"
#include "oxl/compress.h"

namespace {

// Builds sections that start with a 12-byte "ZLIB" header, wraps them in an ELF file on disk and
// opens that file, so a section is read the way a caller would read it. The claimed size is passed
// apart from the streams, which lets a test make the two disagree. A compressed section is first
// sized by the init call, which replaces its size with the inflated one, and becomes done once a
// full read succeeds. The last test opens a ready-made object twice and compares what the two
// openings say about the same section.
std::vector<uint8_t> zlib_with_size(const std::vector<std::vector<uint8_t>> &streams, uint32_t claimed) {
  std::vector<uint8_t> out(12, 0);
  memcpy(out.data(), "ZLIB", 4);
  // Big-endian in bytes 8 to 11: 1000 is 0x3e8 and gives 0, 0, 3, 0xe8. Bytes 4 to 7 keep the
  // zeros of the fill.
  for (int i = 0; i < 4; i++) out[8 + i] = uint8_t(claimed >> (8 * (3 - i)));
  for (const auto &plain : streams) {
    // compress() takes len as the room available and overwrites it with the bytes used, so only
    // that many are appended; the slack would otherwise sit between two streams.
    uLongf len = compressBound(uLong(plain.size()));
    std::vector<uint8_t> z(len);
    compress(z.data(), &len, plain.data(), uLong(plain.size()));
    out.insert(out.end(), z.begin(), z.begin() + long(len));
  }
  return out;
}

// sec stays null when the open, the format check or the section lookup fails, so tests check it
// before use. The destructor body closes the file before tmp is destroyed.
struct zfile {
  temp_file tmp;
  oxl *abfd = nullptr;
  oxl_section *sec = nullptr;
  explicit zfile(const std::vector<uint8_t> &contents)
      : tmp([&] {
          test_section s;
          s.name = ".zdebug_info";
          s.data = contents;
          return make_elf(crafted{}, false, false, {s});
        }()) {
    abfd = oxl_openr(tmp.path.c_str(), nullptr);
    if (abfd && oxl_check_format(abfd, oxl_object)) sec = oxl_get_section_by_name(abfd, ".zdebug_info");
  }
  ~zfile() {
    if (abfd) oxl_close(abfd);
  }
};

TEST(Compress, InflatesOnceThenFromMemory) {
  std::vector<uint8_t> plain(1000);
  // Wraps at 256 (byte 37 is 259, stored as 3), so neighbouring bytes differ and a shifted copy
  // would show.
  for (size_t i = 0; i < plain.size(); i++) plain[i] = uint8_t(i * 7);
  zfile f(zlib_with_size({plain}, 1000));
  ASSERT_NE(f.sec, nullptr);
  ASSERT_TRUE(oxl_init_section_decompress_status(f.abfd, f.sec));
  EXPECT_EQ(f.sec->size, 1000u);
  EXPECT_EQ(oxl_section_compress_state(f.sec), oxl_compress_sized);
  // A null pointer asks the call to supply the buffer; p below is already set, so the same call
  // fills copy instead.
  uint8_t *buf = nullptr;
  ASSERT_TRUE(_oxl_get_full_contents_any_state(f.abfd, f.sec, &buf));
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 1000), plain);
  EXPECT_EQ(oxl_section_compress_state(f.sec), oxl_compress_done);
  uint8_t copy[1000];
  uint8_t *p = copy;
  ASSERT_TRUE(_oxl_get_full_contents_any_state(f.abfd, f.sec, &p));
  EXPECT_EQ(memcmp(copy, plain.data(), 1000), 0);
  EXPECT_EQ(buf, f.sec->contents);  // kept by the section
}

TEST(Compress, WrongSizesFailAndConcatenatedStreamsJoin) {
  std::vector<uint8_t> a(300, 'a'), b(200, 'b');
  struct row {
    std::vector<std::vector<uint8_t>> streams;
    uint32_t claimed;
    // Stream a inflates to 300 bytes: short of 400, more than 200. With b it is 300 + 200 = 500,
    // an exact fit.
    bool ok;
  } rows[] = {{{a}, 400, false}, {{a}, 200, false}, {{a, b}, 500, true}};
  for (const row &r : rows) {
    zfile f(zlib_with_size(r.streams, r.claimed));
    ASSERT_TRUE(f.sec && oxl_init_section_decompress_status(f.abfd, f.sec));
    uint8_t *buf = nullptr;
    EXPECT_EQ(_oxl_get_full_contents_any_state(f.abfd, f.sec, &buf), r.ok) << r.claimed;
    if (r.ok) {
      // Index 299 is the last byte of a and 300 the first of b, so the join has neither gap nor
      // overlap.
      EXPECT_EQ(buf[299], 'a');
      EXPECT_EQ(buf[300], 'b');
    } else {
      EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
      // A failed read must leave the state at sized, or a later read would take the contents as
      // already inflated.
      EXPECT_EQ(oxl_section_compress_state(f.sec), oxl_compress_sized);
    }
  }
}

TEST(Compress, NotZlibAndEmpty) {
  // Sixteen bytes are enough for the 12-byte header, so it is the missing "ZLIB" that gets this
  // refused.
  zfile f(std::vector<uint8_t>(16, 'x'));
  ASSERT_NE(f.sec, nullptr);
  EXPECT_FALSE(oxl_init_section_decompress_status(f.abfd, f.sec));
  EXPECT_EQ(oxl_get_error(), oxl_error_wrong_format);
  zfile e(std::vector<uint8_t>{});
  ASSERT_NE(e.sec, nullptr);
  // An empty section reads successfully without a buffer, so success alone does not mean the
  // pointer can be used.
  uint8_t *slot = nullptr;
  EXPECT_TRUE(_oxl_get_full_contents_any_state(e.abfd, e.sec, &slot));
  EXPECT_EQ(slot, nullptr);
}

TEST(Compress, CompressesInMemory) {
  zfile f(std::vector<uint8_t>(100, 'q'));
  ASSERT_NE(f.sec, nullptr);
  ASSERT_TRUE(oxl_init_section_compress_status(f.abfd, f.sec));
  ASSERT_NE(f.sec->contents, nullptr);
  // The header records the size before compression, 100, which fits in the last of the four
  // big-endian bytes.
  const uint8_t want[12] = {'Z', 'L', 'I', 'B', 0, 0, 0, 0, 0, 0, 0, 100};
  EXPECT_EQ(memcmp(f.sec->contents, want, 12), 0);
  EXPECT_EQ(oxl_section_compress_state(f.sec), oxl_compress_done);
  free(f.sec->contents);
  // The test has freed the buffer itself; clearing the pointer keeps a dangling one from reaching
  // the close in the destructor.
  f.sec->contents = nullptr;
}

} // namespace

// A -gz object: opened with decompression asked for, .debug_info is sized
// at open and reads as DWARF 4 units that exactly fill the inflated size;
// opened without, the stored bytes lead with the ELF compression header,
// whose size field agrees.
TEST(Compress, FullContentsOfCompressedFixtureSection) {
  uint32_t inflated = 0;
  {
    oxl *abfd = oxl_openr("elf/sample-gz.o", nullptr);
    ASSERT_NE(abfd, nullptr);
    // Has to be set before the format check, which is where the section gets sized.
    abfd->flags |= DECOMPRESS;
    ASSERT_TRUE(oxl_check_format(abfd, oxl_object));
    oxl_section *sec = oxl_get_section_by_name(abfd, ".debug_info");
    ASSERT_NE(sec, nullptr);
    EXPECT_EQ(oxl_section_compress_state(sec), oxl_compress_sized);
    EXPECT_GT(sec->size, sec->compressed_size);
    inflated = uint32_t(sec->size);
    uint8_t *buf = nullptr;
    ASSERT_TRUE(oxl_get_full_section_contents(abfd, sec, &buf));
    EXPECT_EQ(oxl_section_compress_state(sec), oxl_compress_done);
    oxl_cursor c(buf, sec->size);
    size_t units = 0;
    while (c.ok() && !c.at_end()) {
      // The length does not count its own four bytes, so taking length bytes from here leaves c at
      // the next unit.
      uint32_t length = c.u32();
      oxl_cursor unit = c.sub(length);
      EXPECT_EQ(unit.u16(), 4u);  // version
      unit.u32();                 // abbreviation offset
      EXPECT_EQ(unit.u8(), 4u);   // address size
      EXPECT_TRUE(unit.ok());
      units++;
    }
    EXPECT_TRUE(c.ok());
    EXPECT_GE(units, 1u);
    // From memory the second time, into the caller's buffer.
    std::vector<uint8_t> again(sec->size);
    uint8_t *p = again.data();
    ASSERT_TRUE(oxl_get_full_section_contents(abfd, sec, &p));
    EXPECT_EQ(memcmp(again.data(), buf, again.size()), 0);
    // This buffer belongs to the caller, unlike the one in the first test, which is the section's
    // own contents.
    free(buf);
    oxl_close(abfd);
  }
  oxl *abfd = oxl_openr("elf/sample-gz.o", nullptr);
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(oxl_check_format(abfd, oxl_object));
  oxl_section *sec = oxl_get_section_by_name(abfd, ".debug_info");
  ASSERT_NE(sec, nullptr);
  EXPECT_EQ(oxl_section_compress_state(sec), oxl_compress_none);
  uint8_t *raw = nullptr;
  ASSERT_TRUE(oxl_get_full_section_contents(abfd, sec, &raw));
  oxl_cursor h(raw, sec->size);
  EXPECT_EQ(h.u32(), 1u);  // zlib
  EXPECT_EQ(h.u32(), inflated);
  free(raw);
  oxl_close(abfd);
}
