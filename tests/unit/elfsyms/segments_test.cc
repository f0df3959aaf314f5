// The segment plan of output files, on sections made by hand.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "elf_builder.h"
#include "oxl/elf-syms.h"
#include "oxl/oxl.h"

namespace {

constexpr uint32_t CODE = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_CODE | SEC_READONLY;
constexpr uint32_t DATA = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_DATA;
constexpr uint32_t BSS = SEC_ALLOC;

struct planner {
  std::string path;
  oxl *abfd = nullptr;
  unsigned int next_index = 1;
  planner() {
    test_elf e;
    e.type = 2;
    std::vector<uint8_t> bytes = e.bytes();
    char name[] = "/tmp/elfsyms-segments-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    path = name;
    abfd = oxl_openr(path.c_str(), nullptr);
    EXPECT_TRUE(abfd && oxl_check_format(abfd, oxl_object));
    abfd->flags |= DEMAND_PAGED;
    // Only the sections made below take part.
    for (oxl_section *s = abfd->sections; s; s = s->next) s->flags &= ~(SEC_ALLOC | SEC_LOAD);
  }
  ~planner() {
    oxl_close(abfd);
    unlink(path.c_str());
  }
  oxl_section *add(const char *name, uint32_t flags, oxl_vma vma, oxl_size_type size, unsigned int align = 2) {
    oxl_section *s = oxl_make_section_anyway_with_flags(abfd, name, flags);
    EXPECT_NE(s, nullptr);
    s->vma = s->lma = vma;
    s->size = size;
    s->alignment_power = align;
    s->index = next_index++;
    return s;
  }
  // The plan as "TYPE:count" items.
  std::string plan() {
    EXPECT_TRUE(_oxl_elf_map_sections_to_segments(abfd, nullptr));
    std::string out;
    unsigned int n = 0;
    for (elf_segment_map *m = elf_tdata(abfd)->segment_map; m; m = m->next, n++) {
      const char *type = get_segment_type(m->p_type);
      out += std::string(type ? type : "?") + ":" + std::to_string(m->count) + (m->includes_filehdr ? "h" : "") + " ";
    }
    EXPECT_EQ(elf_tdata(abfd)->program_header_size, n * 32u);
    return out;
  }
};

TEST(SegmentPlan, PageBoundaries) {
  struct {
    oxl_vma data_at;
    const char *plan;
  } cases[] = {
      // 0x8000 is page-aligned, so the 64 bytes of program headers cannot
      // precede it in its page: no "h".
      {0x10000, "LOAD:1 LOAD:1 "},  // text ends on the page boundary: data on the next page
      {0xff00, "LOAD:2 "},          // data shares the text's last page
  };
  for (auto &c : cases) {
    planner p;
    p.add(".text", CODE, 0x8000, c.data_at - 0x8000);
    p.add(".data", DATA, c.data_at, 0x10);
    EXPECT_EQ(p.plan(), c.plan) << std::hex << c.data_at;
  }
}

TEST(SegmentPlan, BssBeforeInitialisedData) {
  planner p;
  p.add(".text", CODE, 0x8000, 0x100);
  p.add(".bss", BSS, 0x8100, 0x100);
  p.add(".data", DATA, 0x8200, 0x10);
  EXPECT_EQ(p.plan(), "LOAD:2 LOAD:1 ");
}

TEST(SegmentPlan, NoteRuns) {
  struct {
    oxl_vma second;
    const char *plan;
  } cases[] = {{0x8114, "LOAD:2h NOTE:2 "}, {0x8118, "LOAD:2h NOTE:1 NOTE:1 "}};  // 0x100 into the page: room for the headers
  for (auto &c : cases) {
    planner p;
    p.add(".note.a", DATA | SEC_READONLY, 0x8100, 0x14);
    p.add(".note.b", DATA | SEC_READONLY, c.second, 0x10);
    EXPECT_EQ(p.plan(), c.plan) << std::hex << c.second;
  }
}

TEST(SegmentPlan, GivenPlanIsKeptAndFiltered) {
  planner p;
  oxl_section *text = p.add(".text", CODE, 0x8000, 0x100);
  oxl_section *gone = p.add(".gone", CODE | SEC_EXCLUDE, 0x8100, 0x10);
  oxl_section *both[2] = {text, gone};
  elf_segment_map *m = make_mapping(p.abfd, both, 0, 2, false);
  ASSERT_NE(m, nullptr);
  elf_segment_map *empty = make_mapping(p.abfd, both, 0, 0, false);
  m->next = empty;
  elf_tdata(p.abfd)->segment_map = m;
  // The excluded section leaves; an empty map of a given plan stays.
  EXPECT_EQ(p.plan(), "LOAD:1 LOAD:0 ");
  EXPECT_EQ(_oxl_elf_find_segment_containing_section(p.abfd, gone), nullptr);
  EXPECT_EQ(_oxl_elf_sizeof_headers(p.abfd, nullptr), 52 + 64);
}

TEST(SegmentPlan, SortOrder) {
  planner p;
  oxl_section *a = p.add(".a", DATA, 0x100, 8), *b = p.add(".b", DATA, 0x100, 4), *c = p.add(".c", BSS, 0x100, 2);
  oxl_section *d = p.add(".d", DATA, 0x80, 16);
  std::vector<oxl_section *> v = {a, b, c, d};
  std::sort(v.begin(), v.end(), [](oxl_section *x, oxl_section *y) { return elf_sort_sections(&x, &y) < 0; });
  EXPECT_EQ(v[0], d);
  EXPECT_EQ(v[1], b);  // same address: the smaller first
  EXPECT_EQ(v[2], a);
  EXPECT_EQ(v[3], c);  // neither loaded nor thread-local: last
  EXPECT_EQ(get_program_header_size(p.abfd, nullptr), 2u * 32);
}

} // namespace
