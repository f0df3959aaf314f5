// Reading archives: normal and thin, long-name tables, SVR4 and BSD maps,
// BSD 4.4 names, the member cache, and damaged headers and maps.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "oxl/archive.h"
#include "oxl/oxl.h"
#include "test_util.h"

#ifdef __SANITIZE_ADDRESS__
// From the sanitizer's allocator interface, whose header the compiler may
// not ship.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *));
#endif

using formats_test::temp_file;

namespace {

// Tests run in tests/fixtures.
oxl *open_archive(const char *name) {
  oxl *abfd = oxl_openr(name, nullptr);
  if (!abfd) return nullptr;
  if (!oxl_check_format(abfd, oxl_archive)) {
    oxl_close(abfd);
    return nullptr;
  }
  return abfd;
}

struct member_info {
  std::string name;
  std::string data;
};

// Every member's name and contents; the walk's last error in *end.
std::vector<member_info> members(oxl *arch, oxl_error_type *end) {
  std::vector<member_info> out;
  oxl *last = nullptr;
  for (;;) {
    oxl_set_error(oxl_error_no_error);
    oxl *m = oxl_openr_next_archived_file(arch, last);
    if (!m) {
      *end = oxl_get_error();
      break;
    }
    member_info info;
    info.name = m->filename ? m->filename : "";
    arch_elt_data *elt = arch_eltdata(m);
    std::string data(size_t(elt->head.parsed_size), '\0');
    if (oxl_seek(m, 0, SEEK_SET) == 0) data.resize(size_t(std::max<file_ptr>(0, oxl_bread(data.data(), file_ptr(data.size()), m))));
    info.data = data;
    out.push_back(info);
    if (last) oxl_close(last);
    last = m;
  }
  if (last) oxl_close(last);
  return out;
}

std::string hdr(const std::string &name, long size, const char *end = "`\n") {
  char buf[61];
  snprintf(buf, sizeof buf, "%-16s%-12d%-6d%-6d%-8s%-10ld%s", name.c_str(), 0, 0, 0, "644", size, end);
  return std::string(buf, 60);
}

TEST(ArchiveRead, EmptyArchiveHasNoMembers) {
  oxl *arch = open_archive("formats/empty.a");
  ASSERT_NE(arch, nullptr) << oxl_errmsg(oxl_get_error());
  EXPECT_FALSE(arch->bits & OXL_HAS_ARMAP);
  oxl_error_type end;
  EXPECT_TRUE(members(arch, &end).empty());
  EXPECT_EQ(end, oxl_error_no_more_archived_files);
  armap_entry *e;
  EXPECT_EQ(oxl_get_next_mapent(arch, -1, &e), -1);
  EXPECT_EQ(oxl_get_error(), oxl_error_invalid_operation);
  oxl_close(arch);
}

TEST(ArchiveRead, SvrMapAndMembersOfObjectArchive) {
  oxl *arch = open_archive("elf/libsample-arm4t.a");
  ASSERT_NE(arch, nullptr) << oxl_errmsg(oxl_get_error());
  EXPECT_STREQ(arch->target->name, "elf32-littlearm");
  ASSERT_TRUE(arch->bits & OXL_HAS_ARMAP);
  // Every map entry leads to a member that is an ARM object; entries of one
  // member give the same record from the cache.
  armap_entry *e = nullptr;
  long i = -1;
  int count = 0;
  std::vector<std::string> names;
  while ((i = oxl_get_next_mapent(arch, i, &e)) != -1) {
    oxl *m = arch->target->get_elt_at_index(arch, i);
    ASSERT_NE(m, nullptr) << e->name;
    EXPECT_EQ(m, _oxl_get_elt_at_filepos(arch, e->file_offset));
    EXPECT_TRUE(oxl_check_format(m, oxl_object)) << e->name;
    names.push_back(m->filename);
    count++;
  }
  EXPECT_GT(count, 1);
  oxl_error_type end;
  std::vector<member_info> ms = members(arch, &end);
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[0].name, "sample.o");
  EXPECT_EQ(ms[1].name, "sample_util_with_a_long_name.o");
  EXPECT_EQ(ms[0].data.substr(0, 4), "\x7f" "ELF");
  EXPECT_EQ(end, oxl_error_no_more_archived_files);
  oxl_close(arch);
}

TEST(ArchiveRead, FirstMemberOfAnotherVectorIsRefused) {
  // The recogniser of the big-endian vector finds a little-endian first
  // member behind the map.
  oxl *arch = oxl_openr("elf/libsample-arm4t.a", "elf32-bigarm");
  ASSERT_NE(arch, nullptr);
  arch->format = oxl_archive;
  EXPECT_EQ(arch->target->check_format[oxl_archive](arch), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_wrong_object_format);
  arch->format = oxl_unknown;
  oxl_close(arch);
}

TEST(ArchiveRead, MemberSectionsAndStatus) {
  oxl *arch = open_archive("elf/libsample-arm4t.a");
  ASSERT_NE(arch, nullptr);
  oxl *m = oxl_openr_next_archived_file(arch, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m, oxl_openr_next_archived_file(arch, nullptr));
  ASSERT_TRUE(oxl_check_format(m, oxl_object));
  EXPECT_NE(oxl_get_section_by_name(m, ".text"), nullptr);
  struct stat st{};
  ASSERT_EQ(arch->target->stat_arch_elt(m, &st), 0);
  EXPECT_EQ(st.st_mode, 0644u);
  EXPECT_EQ(st.st_mtime, 0);
  EXPECT_EQ(st.st_size, off_t(arch_eltdata(m)->head.parsed_size));
  // The archive closes the members it still holds.
  oxl_close(arch);
}

TEST(ArchiveRead, LongNameTableZeroMapAndOddMembers) {
  oxl *arch = open_archive("formats/longnames.a");
  ASSERT_NE(arch, nullptr) << oxl_errmsg(oxl_get_error());
  EXPECT_TRUE(arch->bits & OXL_HAS_ARMAP);
  EXPECT_EQ(oxl_ardata(arch)->symdef_count, 0u);
  oxl_error_type end;
  std::vector<member_info> ms = members(arch, &end);
  ASSERT_EQ(ms.size(), 3u);
  EXPECT_EQ(ms[0].name, "a_rather_long_member_name.txt");
  EXPECT_EQ(ms[0].data, "abc");
  EXPECT_EQ(ms[1].name, "short.txt");
  EXPECT_EQ(ms[1].data, "0123456789");
  EXPECT_EQ(ms[2].name, "dir/other_long_member_name.txt");
  EXPECT_EQ(ms[2].data, "xy");
  EXPECT_EQ(end, oxl_error_no_more_archived_files);
  oxl_close(arch);
}

TEST(ArchiveRead, BsdMapAndBsd44Names) {
  // The map's numbers are big-endian, so only the big-endian vectors can
  // read it; both accept, so the target is named.
  oxl *arch = oxl_openr("formats/bsd.a", "elf32-bigarm");
  ASSERT_NE(arch, nullptr);
  ASSERT_TRUE(oxl_check_format(arch, oxl_archive)) << oxl_errmsg(oxl_get_error());
  ASSERT_TRUE(arch->bits & OXL_HAS_ARMAP);
  armap_entry *e = nullptr;
  ASSERT_EQ(oxl_get_next_mapent(arch, -1, &e), 0);
  EXPECT_STREQ(e->name, "sym_one");
  EXPECT_EQ(oxl_get_next_mapent(arch, 0, &e), -1);
  oxl *first = _oxl_get_elt_at_filepos(arch, oxl_ardata(arch)->symdefs[0].file_offset);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->filename, "long name.o");
  EXPECT_EQ(arch_eltdata(first)->extra_size, 12u);
  EXPECT_EQ(arch_eltdata(first)->head.parsed_size, 5);
  oxl_error_type end;
  std::vector<member_info> ms = members(arch, &end);
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[0].data, "hello");
  EXPECT_EQ(ms[1].name, "short");
  EXPECT_EQ(ms[1].data, "0123456789");
  oxl_close(arch);
}

TEST(ArchiveRead, BoutMagicReadsAsArchive) {
  oxl *arch = open_archive("formats/bout.a");
  ASSERT_NE(arch, nullptr);
  oxl_error_type end;
  std::vector<member_info> ms = members(arch, &end);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].name, "one.txt");
  EXPECT_EQ(ms[0].data, "hello\n");
  oxl_close(arch);
}

TEST(ArchiveRead, ThinArchiveOpensMembersRelativeToIt) {
  oxl *arch = open_archive("formats/thin.a");
  ASSERT_NE(arch, nullptr) << oxl_errmsg(oxl_get_error());
  EXPECT_TRUE(arch->bits & OXL_THIN_ARCHIVE);
  oxl *m1 = oxl_openr_next_archived_file(arch, nullptr);
  ASSERT_NE(m1, nullptr) << oxl_errmsg(oxl_get_error());
  EXPECT_STREQ(m1->filename, "formats/../elf/sample-arm4t.o");
  EXPECT_EQ(m1->origin, 0);
  EXPECT_TRUE(oxl_check_format(m1, oxl_object));
  oxl *m2 = oxl_openr_next_archived_file(arch, m1);
  ASSERT_NE(m2, nullptr) << oxl_errmsg(oxl_get_error());
  EXPECT_STREQ(m2->filename, "formats/../elf/sample_util-arm4t.o");
  EXPECT_TRUE(oxl_check_format(m2, oxl_object));
  oxl_close(m1);
  EXPECT_EQ(oxl_openr_next_archived_file(arch, m2), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_no_more_archived_files);
  oxl_close(arch);
}

TEST(ArchiveRead, ThinArchiveNamingItselfIsRefused) {
  for (const char *name : {"formats/selfthin.a", "formats/nested.a"}) {
    SCOPED_TRACE(name);
    oxl *arch = open_archive(name);
    ASSERT_NE(arch, nullptr) << oxl_errmsg(oxl_get_error());
    oxl_error_type end;
    std::vector<member_info> ms = members(arch, &end);
    if (strcmp(name, "formats/nested.a") == 0) {
      // The first member lies inside an ordinary nested archive.
      ASSERT_EQ(ms.size(), 1u);
      EXPECT_EQ(ms[0].name, "short.txt");
      EXPECT_EQ(ms[0].data, "0123456789");
    } else {
      EXPECT_TRUE(ms.empty());
    }
    EXPECT_EQ(end, oxl_error_malformed_archive);
    oxl_close(arch);
  }
}

// Damaged archives: recognition or the member walk fails with the right
// error, never reading outside what was read from the file.
TEST(ArchiveRead, DamagedArchives) {
  struct row {
    const char *what;
    std::string bytes;
    bool recognised;
    oxl_error_type error; // of recognition, or of the first member
  };
  const std::string magic = "!<arch>\n";
  std::string bsd_bad = std::string("\0\0\0\x18", 4) + std::string(8, '\0');
  std::string svr_short = std::string("\0\0\0\x05", 4) + std::string(8, '\0');
  std::string svr_names = std::string("\0\0\0\x02", 4) + std::string(8, '\0') + "a";
  std::string bsd_off = std::string("\0\0\0\x08", 4) + std::string("\0\0\0\x40\0\0\0\x08", 8) +
                        std::string("\0\0\0\x02", 4) + std::string("a\0", 2);
  const row rows[] = {
      {"not an archive", "!<arcx>\nxxxxxxxxxxxx", false, oxl_error_file_not_recognized},
      {"short magic", "!<ar", false, oxl_error_file_not_recognized},
      {"64-bit map", magic + hdr("/SYM64/", 4) + std::string(4, '\0'), false, oxl_error_file_not_recognized},
      {"bad terminator", magic + hdr("a.txt/", 2, "xx") + "ab", true, oxl_error_malformed_archive},
      {"size past the end of the file", magic + hdr("a.txt/", 0).replace(48, 10, "9999999999") + "ab", true,
       oxl_error_malformed_archive},
      {"size one past the end of the file", magic + hdr("a.txt/", 3) + "ab", true, oxl_error_malformed_archive},
      {"long name beyond table", magic + hdr("//", 4) + "abc\n" + hdr("/9", 2) + "ab", true,
       oxl_error_malformed_archive},
      {"BSD 4.4 name longer than member", magic + hdr("#1/9", 4) + "abcd", true, oxl_error_malformed_archive},
      {"BSD 4.4 name cut short", magic + hdr("#1/8", 8) + "abc", true, oxl_error_malformed_archive},
      {"truncated member header", magic + "a.txt/              0  ", true, oxl_error_file_truncated},
      {"one byte of a member header", magic + hdr("a.txt/", 2) + "ab" + "b", true, oxl_error_file_truncated},
      {"members end where the map names one", magic + hdr("/", 12) + std::string("\0\0\0\x01\0\0\0\x50s\0\0\0", 12),
       true, oxl_error_file_truncated},
      {"BSD map entries beyond map", magic + hdr("__.SYMDEF", 12) + bsd_bad, false, oxl_error_file_not_recognized},
      {"BSD map name outside strings", magic + hdr("__.SYMDEF", 18) + bsd_off, false,
       oxl_error_file_not_recognized},
      {"SVR4 map count beyond map", magic + hdr("/", 12) + svr_short, false, oxl_error_file_not_recognized},
      {"SVR4 map names run out", magic + hdr("/", 13) + svr_names + std::string(1, '\n'), false,
       oxl_error_file_not_recognized},
      {"SVR4 map cut short", magic + hdr("/", 40) + std::string("\0\0\0\x01", 4), false,
       oxl_error_file_not_recognized},
      {"SVR4 map larger than the file", magic + hdr("/", 2147483647) + std::string("\0\0\0\x01", 4), false,
       oxl_error_file_not_recognized},
      {"BSD map larger than the file", magic + hdr("__.SYMDEF", 2147483647) + std::string(4, '\0'), false,
       oxl_error_file_not_recognized},
      {"name table larger than the file", magic + hdr("//", 2147483647) + "abc\n", false,
       oxl_error_file_not_recognized},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    temp_file f(r.bytes);
    oxl *abfd = oxl_openr(f.path(), nullptr);
    ASSERT_NE(abfd, nullptr);
    bool ok = oxl_check_format(abfd, oxl_archive);
    EXPECT_EQ(ok, r.recognised) << oxl_errmsg(oxl_get_error());
    if (!ok) {
      EXPECT_EQ(oxl_get_error(), r.error) << oxl_errmsg(oxl_get_error());
    } else {
      // The walk ends with the error, after whatever members are sound.
      oxl_set_error(oxl_error_no_error);
      oxl *m = nullptr;
      for (int k = 0; k < 4; k++) {
        oxl *next = oxl_openr_next_archived_file(abfd, m);
        if (!next) break;
        m = next;
      }
      EXPECT_EQ(oxl_get_error(), r.error) << oxl_errmsg(oxl_get_error());
    }
    oxl_close(abfd);
  }
}

// An archive whose first member is no vector's ELF object, only an image
// format's, is still taken under the default vector (every ELF vector
// matches it in part); its map and members must then be readable.
TEST(ArchiveRead, ArchiveOfAnImageFileIsWalked) {
  const std::string srec = "S1131000000102030405060708090A0B0C0D0E0F64\nS9030000FC\n";
  temp_file f("!<arch>\n" + hdr("/", 4) + std::string(4, '\0') + hdr("image.s19/", long(srec.size())) + srec);
  oxl *abfd = oxl_openr(f.path(), nullptr);
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(oxl_check_format(abfd, oxl_archive)) << oxl_errmsg(oxl_get_error());
  EXPECT_STREQ(abfd->target->name, "elf32-littlearm");
  armap_entry *e;
  EXPECT_EQ(oxl_get_next_mapent(abfd, -1, &e), -1);
  oxl_error_type end;
  std::vector<member_info> ms = members(abfd, &end);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].name, "image.s19");
  EXPECT_EQ(ms[0].data, srec);
  EXPECT_EQ(end, oxl_error_no_more_archived_files);
  oxl_close(abfd);
}

// An archive cut anywhere is refused or ends its walk with an error: only
// the whole file ends with "No more archived files".
TEST(ArchiveRead, CutArchivesNeverEndQuietly) {
  const std::string table = "first_member_long_name.o/\n";
  const std::string one = "abc", two = "0123";
  // Map of two symbols, one per member; both positions follow from the sizes.
  file_ptr first = 8 + 60 + 4 + 8 + 8 + 60 + file_ptr(table.size() + table.size() % 2);
  file_ptr second = first + 60 + file_ptr(one.size() + one.size() % 2);
  auto be32 = [](file_ptr v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; i++) b[size_t(i)] = char(v >> (24 - 8 * i));
    return b;
  };
  std::string map = be32(2) + be32(first) + be32(second) + "one" + std::string(1, '\0') + "two" + std::string(1, '\0');
  std::string whole = "!<arch>\n" + hdr("/", long(map.size())) + map + hdr("//", long(table.size())) + table +
                      (table.size() % 2 ? "\n" : "") + hdr("/0", long(one.size())) + one + "\n" +
                      hdr("short.o/", long(two.size())) + two;
  ASSERT_EQ(file_ptr(whole.size()), second + 60 + file_ptr(two.size()));
  for (size_t len = 9; len <= whole.size(); len++) {
    SCOPED_TRACE(len);
    temp_file f(whole.substr(0, len));
    oxl *abfd = oxl_openr(f.path(), nullptr);
    ASSERT_NE(abfd, nullptr);
    if (oxl_check_format(abfd, oxl_archive)) {
      oxl_set_error(oxl_error_no_error);
      oxl *m = nullptr;
      int count = 0;
      for (; count < 4; count++) {
        oxl *next = oxl_openr_next_archived_file(abfd, m);
        if (!next) break;
        m = next;
      }
      if (len == whole.size()) {
        EXPECT_EQ(count, 2);
        EXPECT_EQ(oxl_get_error(), oxl_error_no_more_archived_files);
      } else {
        EXPECT_NE(oxl_get_error(), oxl_error_no_more_archived_files);
      }
    } else {
      EXPECT_LT(len, whole.size());
    }
    oxl_close(abfd);
  }
}

#ifdef __SANITIZE_ADDRESS__
// The largest single allocation while recording is on.
std::atomic<size_t> largest{0};
std::atomic<bool> recording{false};
void note_malloc(const volatile void *, size_t size) {
  if (recording && size > largest) largest = size;
}
void note_free(const volatile void *) {}

// Sizes that a few-byte file claims are refused before anything of their
// size is allocated.
TEST(ArchiveRead, ClaimedSizesAreCheckedBeforeAllocating) {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(note_malloc, note_free) != 0;
  ASSERT_TRUE(installed);
  const std::string data(4, '\x08');
  for (const char *name : {"//", "/", "__.SYMDEF", "a.o/", "#1/4"}) {
    SCOPED_TRACE(name);
    temp_file f("!<arch>\n" + hdr(name, 2147483647) + data);
    largest = 0;
    recording = true;
    oxl *abfd = oxl_openr(f.path(), nullptr);
    ASSERT_NE(abfd, nullptr);
    if (oxl_check_format(abfd, oxl_archive)) {
      oxl_set_error(oxl_error_no_error);
      EXPECT_EQ(oxl_openr_next_archived_file(abfd, nullptr), nullptr);
      EXPECT_EQ(oxl_get_error(), oxl_error_malformed_archive);
    }
    oxl_close(abfd);
    recording = false;
    EXPECT_LT(largest.load(), size_t(1) << 20);
  }
}
#endif

} // namespace
