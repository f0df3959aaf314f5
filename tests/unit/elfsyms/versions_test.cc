// Symbol versions: definition and need sections built in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "elf_builder.h"
#include "oxl/elf-syms.h"
#include "oxl/oxl.h"

namespace {

struct bytes_out {
  std::vector<uint8_t> v;
  void u16(uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
  }
  void u32(uint32_t x) {
    for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (8 * i)));
  }
};

// Names in .dynstr: 1 "libx.so", 9 "V1", 12 "V2", 15 "V5", 18 "N3", 21 "N4".
const char dynstr[] = "\0libx.so\0V1\0V2\0V5\0N3\0N4";

// Definitions with the given indices, each with one auxiliary entry.
std::vector<uint8_t> verdefs(const std::vector<std::pair<uint16_t, uint32_t>> &defs) {
  bytes_out o;
  for (size_t i = 0; i < defs.size(); i++) {
    o.u16(1);
    o.u16(0);
    o.u16(defs[i].first);
    o.u16(1);
    o.u32(0);
    o.u32(20);
    o.u32(i + 1 < defs.size() ? 28 : 0);
    o.u32(defs[i].second);
    o.u32(0);
  }
  return o.v;
}

// One need of "libx.so" with versions N3 (index 3) and N4 (index 4); the
// last auxiliary entry's next offset is NEXT_OF_LAST.
std::vector<uint8_t> verneed(uint32_t next_of_first = 16) {
  bytes_out o;
  o.u16(1);
  o.u16(2);
  o.u32(1);
  o.u32(16);
  o.u32(0);
  o.u32(0x1234);
  o.u16(0);
  o.u16(3);
  o.u32(18);
  o.u32(next_of_first);
  o.u32(0x5678);
  o.u16(0);
  o.u16(4);
  o.u32(21);
  o.u32(0);
  return o.v;
}

struct file {
  std::string path;
  oxl *abfd = nullptr;
  file(const std::vector<uint8_t> *defs, unsigned int ndefs, const std::vector<uint8_t> *needs, unsigned int nneeds) {
    test_elf e;
    e.type = 3;
    test_section str;
    str.name = ".dynstr";
    str.type = 3;
    str.flags = 2;
    str.data.assign(dynstr, dynstr + sizeof dynstr);
    e.sections.push_back(str);
    if (defs) {
      test_section d;
      d.name = ".zuk.version_d";
      d.type = 0x6ffffffd;
      d.flags = 2;
      d.link = 1;
      d.info = ndefs;
      d.align = 4;
      d.data = *defs;
      e.sections.push_back(d);
    }
    if (needs) {
      test_section n;
      n.name = ".zuk.version_r";
      n.type = 0x6ffffffe;
      n.flags = 2;
      n.link = 1;
      n.info = nneeds;
      n.align = 4;
      n.data = *needs;
      e.sections.push_back(n);
    }
    std::vector<uint8_t> bytes = e.bytes();
    char name[] = "/tmp/elfsyms-versions-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    path = name;
    abfd = oxl_openr(path.c_str(), nullptr);
    EXPECT_TRUE(abfd && oxl_check_format(abfd, oxl_object)) << oxl_errmsg(oxl_get_error());
  }
  ~file() {
    oxl_close(abfd);
    unlink(path.c_str());
  }
  elf_file_data *t() { return elf_tdata(abfd); }
  elf_internal_verdef *defs() { return static_cast<elf_internal_verdef *>(t()->verdefs); }
};

TEST(Versions, DefinitionsLeaveGapsZeroed) {
  std::vector<uint8_t> d = verdefs({{1, 9}, {2, 12}, {5, 15}});
  file f(&d, 3, nullptr, 0);
  ASSERT_TRUE(_oxl_elf_slurp_version_tables(f.abfd, false));
  ASSERT_EQ(f.t()->verdef_count, 5u);
  elf_internal_verdef *v = f.defs();
  EXPECT_STREQ(v[0].vd_nodename, "V1");
  EXPECT_STREQ(v[1].vd_nodename, "V2");
  EXPECT_STREQ(v[4].vd_nodename, "V5");
  EXPECT_EQ(v[2].vd_ndx, 0u);
  EXPECT_EQ(v[0].vd_nextdef, &v[1]);
  EXPECT_EQ(v[1].vd_nextdef, &v[2]);  // the chain reaches slot 3 and ends there
  EXPECT_EQ(v[2].vd_nextdef, nullptr);
  EXPECT_EQ(v[4].vd_oxl, f.abfd);
}

TEST(Versions, NeedsAndTheDefaultVersion) {
  std::vector<uint8_t> d = verdefs({{1, 9}, {2, 12}});
  std::vector<uint8_t> n = verneed();
  file f(&d, 2, &n, 1);
  f.t()->dt_name = "libself.so";
  ASSERT_TRUE(_oxl_elf_slurp_version_tables(f.abfd, true));
  ASSERT_EQ(f.t()->verref_count, 1u);
  elf_internal_verneed *need = static_cast<elf_internal_verneed *>(f.t()->verrefs);
  EXPECT_STREQ(need->vn_filename, "libx.so");
  ASSERT_NE(need->vn_auxptr, nullptr);
  EXPECT_STREQ(need->vn_auxptr[0].vna_nodename, "N3");
  EXPECT_STREQ(need->vn_auxptr[1].vna_nodename, "N4");
  EXPECT_EQ(need->vn_auxptr[0].vna_nextptr, &need->vn_auxptr[1]);
  // Definitions up to 2, needs up to 4: the object's own version is 5.
  ASSERT_EQ(f.t()->verdef_count, 5u);
  EXPECT_EQ(f.defs()[4].vd_ndx, 5u);
  EXPECT_STREQ(f.defs()[4].vd_nodename, "libself.so");
}

TEST(Versions, EmptyAndDamagedNeeds) {
  std::vector<uint8_t> n = verneed();
  {
    file f(nullptr, 0, &n, 0);
    ASSERT_TRUE(_oxl_elf_slurp_version_tables(f.abfd, false));
    EXPECT_EQ(f.t()->verref_count, 0u);
  }
  std::vector<uint8_t> bad = verneed(0x1000);  // the next auxiliary entry lies past the section
  file f(nullptr, 0, &bad, 1);
  EXPECT_FALSE(_oxl_elf_slurp_version_tables(f.abfd, false));
  EXPECT_EQ(f.t()->verrefs, nullptr);
  EXPECT_EQ(f.t()->verref_count, 0u);
}

TEST(Versions, RecordConversionsRoundTrip) {
  file f(nullptr, 0, nullptr, 0);
  elf_internal_vernaux a{0x11223344, 2, 0x8003, 7, 16, nullptr, nullptr};
  uint8_t buf[16];
  _oxl_elf_swap_vernaux_out(f.abfd, &a, buf);
  elf_internal_vernaux b{};
  _oxl_elf_swap_vernaux_in(f.abfd, buf, &b);
  EXPECT_EQ(b.vna_hash, a.vna_hash);
  EXPECT_EQ(b.vna_other, 0x8003u);
  EXPECT_EQ(b.vna_next, 16u);
  elf_internal_versym s{0x8002};
  _oxl_elf_swap_versym_out(f.abfd, &s, buf);
  EXPECT_EQ(buf[0], 0x02);
  EXPECT_EQ(buf[1], 0x80);
}

} // namespace
