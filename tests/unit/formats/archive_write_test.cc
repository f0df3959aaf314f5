// Writing archives: the magic alone, members with a symbol map and long
// names read back the same, thin archives, and the header texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "oxl/archive.h"
#include "oxl/oxl.h"
#include "test_util.h"

using formats_test::read_file;
using formats_test::temp_file;

namespace {

// Writes the files as members of a new archive; the members stay open
// until the archive is written.
bool write_archive(const char *path, const std::vector<std::string> &files, bool map, bool thin = false,
                   const oxl_target *vector = nullptr) {
  oxl *ar = oxl_openw(path, "elf32-littlearm");
  if (!ar) return false;
  if (vector) ar->target = vector;
  if (!oxl_set_format(ar, oxl_archive)) return false;
  if (map) ar->bits |= OXL_HAS_ARMAP;
  if (thin) ar->bits |= OXL_THIN_ARCHIVE;
  ar->flags |= REPRODUCIBLE;
  std::vector<oxl *> members;
  for (const std::string &f : files) {
    oxl *m = oxl_openr(strdup(f.c_str()), nullptr);
    if (!m) return false;
    // Headers are written by each member's own vector.
    if (vector && oxl_check_format(m, oxl_object)) m->target = vector;
    if (!members.empty()) members.back()->next_member = m;
    members.push_back(m);
  }
  oxl_set_archive_head(ar, members.empty() ? nullptr : members[0]);
  bool ok = oxl_close(ar);
  for (oxl *m : members) {
    char *name = const_cast<char *>(m->filename);
    oxl_close(m);
    free(name);
  }
  return ok;
}

std::multiset<std::string> map_names(oxl *arch) {
  std::multiset<std::string> out;
  armap_entry *e;
  for (long i = -1; (i = oxl_get_next_mapent(arch, i, &e)) != -1;) out.insert(e->name);
  return out;
}

struct listed {
  std::vector<std::string> names;
  std::vector<std::string> data;
  std::multiset<std::string> map;
  std::vector<std::string> map_members;
};

listed list(const char *path) {
  listed l;
  oxl *arch = oxl_openr(path, nullptr);
  if (!arch || !oxl_check_format(arch, oxl_archive)) {
    if (arch) oxl_close(arch);
    return l;
  }
  if (arch->bits & OXL_HAS_ARMAP) {
    l.map = map_names(arch);
    armap_entry *e;
    for (long i = -1; (i = oxl_get_next_mapent(arch, i, &e)) != -1;) {
      oxl *m = arch->target->get_elt_at_index(arch, i);
      l.map_members.push_back(m ? m->filename : "?");
    }
  }
  oxl *last = nullptr;
  while (oxl *m = oxl_openr_next_archived_file(arch, last)) {
    l.names.push_back(m->filename);
    std::string d(size_t(arch_eltdata(m)->head.parsed_size), '\0');
    oxl_seek(m, 0, SEEK_SET);
    d.resize(size_t(std::max<file_ptr>(0, oxl_bread(d.data(), file_ptr(d.size()), m))));
    l.data.push_back(d);
    last = m;
  }
  oxl_close(arch);
  return l;
}

TEST(ArchiveWrite, NoMembersIsTheMagicAlone) {
  temp_file f;
  ASSERT_TRUE(write_archive(f.path(), {}, true)) << oxl_errmsg(oxl_get_error());
  EXPECT_EQ(read_file(f.path()), "!<arch>\n");
}

TEST(ArchiveWrite, ObjectsWithMapReadBackAsWritten) {
  temp_file f;
  ASSERT_TRUE(write_archive(f.path(), {"elf/sample-arm4t.o", "elf/sample_util-arm4t.o"}, true))
      << oxl_errmsg(oxl_get_error());
  listed l = list(f.path());
  ASSERT_EQ(l.names, (std::vector<std::string>{"sample-arm4t.o", "sample_util-arm4t.o"}));
  EXPECT_EQ(l.data[0], read_file("elf/sample-arm4t.o"));
  EXPECT_EQ(l.data[1], read_file("elf/sample_util-arm4t.o"));
  // The fixture archive of the same two objects was made by our own script
  // from their ELF symbol tables: the maps hold the same names.
  oxl *ref = oxl_openr("elf/libsample-arm4t.a", nullptr);
  ASSERT_TRUE(oxl_check_format(ref, oxl_archive));
  std::multiset<std::string> want = map_names(ref);
  oxl_close(ref);
  EXPECT_FALSE(want.empty());
  EXPECT_EQ(l.map, want);
  // Every entry leads to a member that is one of the two.
  for (const std::string &m : l.map_members) EXPECT_TRUE(m == l.names[0] || m == l.names[1]) << m;
  // Reproducible: every date, owner and group is 0, the modes 644.
  std::string text = read_file(f.path());
  EXPECT_EQ(text.substr(8, 16), "/               ");
  EXPECT_EQ(text.substr(8 + 16, 12), "0           ");
}

TEST(ArchiveWrite, LongNamesAndPadding) {
  // Fifteen characters stay in the header with "/"; sixteen go to "//".
  std::string dir = "/tmp/formats-aw-" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  std::string n15 = dir + "/fifteen_chars.x", n16 = dir + "/sixteen_chars.xy";
  FILE *a = fopen(n15.c_str(), "w");
  fputs("abc", a);
  fclose(a);
  FILE *b = fopen(n16.c_str(), "w");
  fputs("defg", b);
  fclose(b);
  temp_file f;
  ASSERT_TRUE(write_archive(f.path(), {n15, n16}, false)) << oxl_errmsg(oxl_get_error());
  std::string text = read_file(f.path());
  // Magic, "//" table of "sixteen_chars.xy/\n" (18 bytes), then the members.
  EXPECT_EQ(text.substr(8, 16), "//              ");
  EXPECT_EQ(text.substr(8 + 48, 10), "18        ");
  EXPECT_EQ(text.substr(68, 18), "sixteen_chars.xy/\n");
  EXPECT_EQ(text.substr(86, 16), "fifteen_chars.x/");
  EXPECT_EQ(text.substr(86 + 60, 4), "abc\n"); // odd size: one pad byte
  EXPECT_EQ(text.substr(150, 16), "/0              ");
  listed l = list(f.path());
  EXPECT_EQ(l.names, (std::vector<std::string>{"fifteen_chars.x", "sixteen_chars.xy"}));
  EXPECT_EQ(l.data, (std::vector<std::string>{"abc", "defg"}));
  unlink(n15.c_str());
  unlink(n16.c_str());
  rmdir(dir.c_str());
}

TEST(ArchiveWrite, ThinArchiveHoldsHeadersOnly) {
  // A thin archive names its members from where it lies: archive and
  // members in a scratch tree laid out as the fixtures are, worked on
  // from its top.
  std::string root = "/tmp/formats-thin-" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + root + "/formats " + root + "/elf && cp elf/sample-arm4t.o elf/sample_util-arm4t.o " +
                    root + "/elf/")
                       .c_str()),
            0);
  char fixtures[4096];
  ASSERT_NE(getcwd(fixtures, sizeof fixtures), nullptr);
  ASSERT_EQ(chdir(root.c_str()), 0);
  std::string path = "formats/written-thin.a";
  bool written = write_archive(path.c_str(), {"elf/sample-arm4t.o", "elf/sample_util-arm4t.o"}, true, true);
  std::string text = read_file(path);
  listed l = list(path.c_str());
  ASSERT_EQ(chdir(fixtures), 0);
  EXPECT_EQ(system(("rm -rf " + root).c_str()), 0);
  ASSERT_TRUE(written) << oxl_errmsg(oxl_get_error());
  EXPECT_EQ(text.substr(0, 8), "!<thin>\n");
  EXPECT_LT(text.size(), size_t(1000)); // no member data
  EXPECT_NE(text.find("../elf/sample-arm4t.o/\n"), std::string::npos);
  EXPECT_EQ(l.names, (std::vector<std::string>{"formats/../elf/sample-arm4t.o", "formats/../elf/sample_util-arm4t.o"}));
  ASSERT_EQ(l.data.size(), 2u);
  EXPECT_EQ(l.data[1], read_file("elf/sample_util-arm4t.o"));
  EXPECT_FALSE(l.map.empty());
}

TEST(ArchiveWrite, BsdMapAndBsd44NamesReadBack) {
  // The little-endian ARM vector with the BSD writers.
  static oxl_target bsd = oxl_elf32_littlearm_vec;
  bsd.write_armap = bsd_write_armap;
  bsd.construct_extended_name_table = _oxl_archive_bsd44_construct_extended_name_table;
  bsd.write_ar_hdr = _oxl_bsd44_write_ar_hdr;
  bsd.update_armap_timestamp = _oxl_archive_bsd_update_armap_timestamp;
  temp_file f;
  ASSERT_TRUE(write_archive(f.path(), {"elf/sample-arm4t.o", "elf/sample_util-arm4t.o"}, true, false, &bsd))
      << oxl_errmsg(oxl_get_error());
  std::string text = read_file(f.path());
  EXPECT_EQ(text.substr(8, 16), "__.SYMDEF       ");
  // "sample_util-arm4t.o" (19 characters) is stored as "#1/20" behind its
  // header, padded with one NUL.
  size_t at = text.find("#1/20 ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_TRUE(text.substr(at + 60, 20) == std::string("sample_util-arm4t.o") + '\0');
  listed l = list(f.path());
  EXPECT_EQ(l.names, (std::vector<std::string>{"sample-arm4t.o", std::string("sample_util-arm4t.o")}));
  ASSERT_EQ(l.data.size(), 2u);
  EXPECT_TRUE(l.data[0] == read_file("elf/sample-arm4t.o"));
  EXPECT_TRUE(l.data[1] == read_file("elf/sample_util-arm4t.o"));
  oxl *ref = oxl_openr("elf/libsample-arm4t.a", nullptr);
  ASSERT_TRUE(oxl_check_format(ref, oxl_archive));
  EXPECT_EQ(l.map, map_names(ref));
  oxl_close(ref);
  for (const std::string &m : l.map_members) EXPECT_TRUE(m == l.names[0] || m == l.names[1]) << m;
}

TEST(ArchiveWrite, HeaderFieldsAndNameCutting) {
  char field[12];
  _oxl_ar_spacepad(field, 6, "%ld", 42);
  EXPECT_EQ(std::string(field, 6), "42    ");
  _oxl_ar_spacepad(field, 6, "%ld", 12345678);
  EXPECT_EQ(std::string(field, 6), "123456");
  // A truncating vector keeps the first characters and ".o".
  oxl *ar = _oxl_new_oxl();
  ASSERT_NE(oxl_find_target("srec", ar), nullptr);
  char hdr[16];
  memset(hdr, ' ', 16);
  oxl_zuk_truncate_arname(ar, "dir/a_very_long_member_name.o", hdr);
  EXPECT_EQ(std::string(hdr, 16), "a_very_long_me.o");
  memset(hdr, ' ', 16);
  oxl_bsd_truncate_arname(ar, "sixteen_chars.xy", hdr);
  EXPECT_EQ(std::string(hdr, 16), "sixteen_chars.xy");
  memset(hdr, ' ', 16);
  oxl_bsd_truncate_arname(ar, "short.o", hdr);
  EXPECT_EQ(std::string(hdr, 16), "short.o         ");
  _oxl_delete_oxl(ar);
}

} // namespace
