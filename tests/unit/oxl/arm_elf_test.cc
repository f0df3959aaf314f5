// ARM ELF specifics: header flags, machines from notes, build attributes,
// groups, load addresses and special-section names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "elf_builder.h"
#include "oxl/elf.h"
#include "oxl/oxl.h"

namespace {

// Owns one object file on disk and its open handle for the length of a scope. abfd stays null when
// the file cannot be opened or is not recognised as an object, so tests assert on it before using
// it.
struct temp_object {
  std::string path;
  oxl *abfd = nullptr;
  explicit temp_object(const test_elf &e) {
    // mkstemp writes the final name over the X's, so this has to be a writable array and not a
    // string literal.
    char name[] = "/tmp/oxl-arm-XXXXXX";
    int fd = mkstemp(name);
    auto bytes = e.bytes();
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    path = name;
    abfd = oxl_openr(path.c_str(), nullptr);
    // A handle that fails the format check is closed at once, which leaves a null abfd as the
    // single sign of failure for the tests and the destructor.
    if (abfd && !oxl_check_format(abfd, oxl_object)) {
      oxl_close(abfd);
      abfd = nullptr;
    }
  }
  // The file stays on disk until the handle is closed, because the descriptor cache may have to
  // reopen it by name.
  ~temp_object() {
    if (abfd) oxl_close(abfd);
    unlink(path.c_str());
  }
};

// Error handler that drops its messages, for tests that provoke refusals on purpose.
void quiet(const char *, ...) {}

// Captures what the library prints about the header flags, by giving it a stream that writes to
// memory.
std::string private_flags(oxl *abfd) {
  char *out = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&out, &len);
  oxl_print_private_oxl_data(abfd, f);
  // open_memstream brings out and len up to date only on a flush or close, so the stream is closed
  // before they are read.
  fclose(f);
  std::string s(out, len);
  // The stream's buffer comes from malloc and is left to the caller.
  free(out);
  return s;
}

TEST(ArmElf, HeaderFlagTexts) {
  // The top byte of the flags is the EABI version, and the lower bits are read according to it. In
  // the version 2 row 0x14 means sorted symbols (0x4) and mapping symbols first (0x10). In the
  // version 0 row 0x41c the same two bits mean interworking and floats in float registers, next to
  // 0x8 for APCS-26 and 0x400 for VFP. In 0x05000202 the 0x200 bit has no meaning for version 5,
  // so it gives the unrecognised text after the known ones.
  struct {
    uint32_t flags;
    const char *text;
  } cases[] = {
      {0x05000002, "private flags = 5000002: [Version5 EABI] [has entry point]\n"},
      {0x05000202, "private flags = 5000202: [Version5 EABI] [has entry point]<Unrecognised flag bits set>\n"},
      {0, "private flags = 0: [APCS-32] [FPA float format]\n"},
      {0x0000041c, "private flags = 41c: [interworking enabled] [APCS-26] [VFP float format] [floats passed in float "
                   "registers]\n"},
      {0x02000014, "private flags = 2000014: [Version2 EABI] [sorted symbol table] [mapping symbols precede others]\n"},
      {0x04800000, "private flags = 4800000: [Version4 EABI] [BE8]\n"},
      {0x09000000, "private flags = 9000000: <EABI version unrecognised>\n"},
  };
  for (auto &c : cases) {
    temp_object o(one_insn_object(c.flags));
    ASSERT_NE(o.abfd, nullptr);
    EXPECT_EQ(private_flags(o.abfd), c.text);
  }
}

// Builds an ELF note by hand: three little-endian words (name size, descriptor size, type), then
// the padded name, then the architecture string with its NUL.
test_section note(const char *arch) {
  test_section n;
  n.name = ".note.zuk.arm.ident";
  n.type = 7;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) n.data.push_back(uint8_t(v >> (8 * i)));
  };
  size_t desc = strlen(arch) + 1;
  put32(8);
  // The recorded descriptor size is already rounded up to four. "XScale" takes 7 bytes with its
  // NUL and is recorded as 8, and the padding loop below supplies the missing byte.
  put32(uint32_t((desc + 3) & ~size_t(3)));
  put32(0);
  // Six characters in an array of eight: the language fills the rest with zeros, which matches the
  // name size of 8 written above.
  const char name[8] = "arch: ";
  n.data.insert(n.data.end(), name, name + 8);
  n.data.insert(n.data.end(), arch, arch + desc);
  while (n.data.size() % 4) n.data.push_back(0);
  return n;
}

TEST(ArmElf, MachineFromNoteOrFlags) {
  // The note's text is compared with case, so "XScale" gives machine 10 but "xscale" gives 0, the
  // general machine. Without a note the header flags can still decide: 0x800 with EABI version 0
  // gives 11.
  struct {
    const char *note;
    uint32_t flags;
    unsigned long mach;
  } cases[] = {
      {"armv5te", 0x05000000, 9}, {"XScale", 0x05000000, 10}, {"xscale", 0x05000000, 0},
      {nullptr, 0x00000800, 11},  {nullptr, 0x05000000, 0},
  };
  for (auto &c : cases) {
    test_elf e = one_insn_object(c.flags);
    if (c.note) e.sections.push_back(note(c.note));
    temp_object o(e);
    ASSERT_NE(o.abfd, nullptr);
    // The fallback text is needed because a null char pointer must not be streamed.
    EXPECT_EQ(oxl_get_mach(o.abfd), c.mach) << (c.note ? c.note : "no note");
  }
}

// Wraps raw bytes as an attribute section without checking them, so tests can pass damaged
// contents too.
test_section attributes(const std::vector<uint8_t> &body) {
  test_section a;
  a.name = ".ARM.attributes";
  a.type = SHT_ARM_ATTRIBUTES;
  a.data = body;
  return a;
}

// 'A', then one vendor subsection with one sub-subsection of the given
// contents and tag.
std::vector<uint8_t> vendor_block(const char *vendor, uint8_t subtag, const std::vector<uint8_t> &attrs) {
  // The result starts at the vendor length and has no 'A'; the caller puts that byte once in front
  // of all the blocks. Both lengths count their own bytes. For "zuk" with three attribute bytes
  // sublen is 5 + 3 = 8 and len is 4 + 4 + 8 = 16.
  std::vector<uint8_t> v;
  // The 5 is the tag byte plus the four length bytes.
  uint32_t sublen = uint32_t(5 + attrs.size());
  uint32_t len = uint32_t(4 + strlen(vendor) + 1 + sublen);
  for (int i = 0; i < 4; i++) v.push_back(uint8_t(len >> (8 * i)));
  v.insert(v.end(), vendor, vendor + strlen(vendor) + 1);
  v.push_back(subtag);
  for (int i = 0; i < 4; i++) v.push_back(uint8_t(sublen >> (8 * i)));
  v.insert(v.end(), attrs.begin(), attrs.end());
  return v;
}

TEST(ArmElf, AttributesParsed) {
  std::vector<uint8_t> body{'A'};
  // Only two of these blocks give the values expected for tag 6 and tag 26. Value 9 belongs to
  // another vendor, and value 8 sits in a sub-subsection with tag 2, which is for single sections.
  // The 10 comes from the file-wide block with tag 1.
  auto other = vendor_block("other", 1, {6, 9});
  auto section = vendor_block("aeabi", 2, {6, 8});
  auto file = vendor_block("aeabi", 1, {5, 'c', 'o', 'r', 't', 'e', 'x', 0, 6, 10, 28, 1, 100, 1, 100, 2});
  // The value is ULEB128, low seven bits first: 0xac gives 44 with a continuation bit, 0x02 gives
  // 2 * 128, together 300.
  auto zuk = vendor_block("zuk", 1, {26, 0xac, 0x02});
  for (auto *b : {&other, &section, &file, &zuk}) body.insert(body.end(), b->begin(), b->end());
  test_elf e = one_insn_object();
  e.sections.push_back(attributes(body));
  temp_object o(e);
  ASSERT_NE(o.abfd, nullptr);
  EXPECT_EQ(oxl_elf_get_obj_attr_int(o.abfd, OBJ_ATTR_PROC, 6), 10u);
  EXPECT_EQ(oxl_elf_get_obj_attr_int(o.abfd, OBJ_ATTR_PROC, 28), 1u);
  // Tag 5 holds a string. Its bytes in the block must end in a NUL, since the next tag follows
  // directly.
  EXPECT_STREQ(elf_tdata(o.abfd)->known_attributes[OBJ_ATTR_PROC][5].s, "cortex");
  // Tag 100 twice: two list entries, lookups see the first.
  EXPECT_EQ(oxl_elf_get_obj_attr_int(o.abfd, OBJ_ATTR_PROC, 100), 1u);
  ASSERT_NE(elf_tdata(o.abfd)->other_attributes[OBJ_ATTR_PROC]->next, nullptr);
  EXPECT_EQ(oxl_elf_get_obj_attr_int(o.abfd, OBJ_ATTR_ZUK, 26), 300u);
}

TEST(ArmElf, DamagedAttributesStopCleanly) {
  // Each body breaks the nesting of lengths in a different place. In the third, 12 covers four
  // length bytes, six bytes of name and two more, so the sub-subsection has its tag but only one
  // byte of its own length.
  std::vector<std::vector<uint8_t>> bodies = {
      {'A', 0, 0, 0, 0},                                  // length 0
      {'A', 0xff, 0xff, 0xff, 0xff, 'a', 'e'},            // length past the end, name unterminated
      {'A', 12, 0, 0, 0, 'a', 'e', 'a', 'b', 'i', 0, 1, 0}, // sub-subsection cut short
      {'A', 14, 0, 0, 0, 'a', 'e', 'a', 'b', 'i', 0, 1, 1, 0, 0, 0, 5},  // tiny sub length
      {'A', 16, 0, 0, 0, 'a', 'e', 'a', 'b', 'i', 0, 1, 9, 0, 0, 0, 5, 'x'},  // string runs off
      {'B', 1, 2, 3},
  };
  for (auto &b : bodies) {
    test_elf e = one_insn_object();
    e.sections.push_back(attributes(b));
    temp_object o(e);
    // Bad attributes must not cost the object itself: the file is still recognised.
    EXPECT_NE(o.abfd, nullptr);
  }
}

TEST(ArmElf, AttributeSectionWriting) {
  test_elf e = one_insn_object();
  temp_object o(e);
  ASSERT_NE(o.abfd, nullptr);
  // All defaults: the processor vendor still gets an empty subsection.
  ASSERT_EQ(oxl_elf_obj_attr_size(o.abfd), 16u);
  uint8_t buf[64];
  oxl_elf_set_obj_attr_contents(o.abfd, buf, 16);
  // The outer length 15 is 4 for itself, 6 for "aeabi" with its NUL and 5 for a file
  // sub-subsection that holds nothing but its tag and length. The 'A' in front makes 16.
  const uint8_t empty[] = {'A', 15, 0, 0, 0, 'a', 'e', 'a', 'b', 'i', 0, 1, 5, 0, 0, 0};
  EXPECT_EQ(memcmp(buf, empty, 16), 0);
  oxl_elf_add_obj_attr_int(o.abfd, OBJ_ATTR_ZUK, 26, 300);
  // The new attribute changes the total, so the size is asked for again before writing.
  oxl_size_type size = oxl_elf_obj_attr_size(o.abfd);
  // The added part is a second vendor subsection: 4 bytes of length, 4 for "zuk" with its NUL, 5
  // for the sub-subsection header and 3 for the attribute. That makes 32 and fits in buf.
  ASSERT_EQ(size, 16u + 4 + 4 + 5 + 3);
  oxl_elf_set_obj_attr_contents(o.abfd, buf, size);
  // Tag 26 in one byte, then 300 as ULEB128 in two.
  const uint8_t tail[] = {0x1a, 0xac, 0x02};
  EXPECT_EQ(memcmp(buf + size - 3, tail, 3), 0);
}

// Two files agree on Tag_compatibility only if both the number and the string match. The same pair
// merges, then one side is reset and the merge must be refused.
TEST(ArmElf, CompatibilityMerge) {
  temp_object a(one_insn_object()), b(one_insn_object());
  ASSERT_NE(a.abfd, nullptr);
  ASSERT_NE(b.abfd, nullptr);
  // The handler is global to the library, so the old one is kept and put back for the tests that
  // follow.
  oxl_error_handler_type old = oxl_set_error_handler(quiet);
  oxl_elf_add_obj_attr_int_string(a.abfd, OBJ_ATTR_PROC, Tag_compatibility, 1, "zuk");
  oxl_elf_add_obj_attr_int_string(b.abfd, OBJ_ATTR_PROC, Tag_compatibility, 1, "zuk");
  EXPECT_TRUE(_oxl_elf_merge_object_attributes(a.abfd, b.abfd));
  // Back to number 0 and no string, while the other file still carries 1 and "zuk".
  elf_tdata(b.abfd)->known_attributes[OBJ_ATTR_PROC][Tag_compatibility] = obj_attribute{};
  EXPECT_FALSE(_oxl_elf_merge_object_attributes(a.abfd, b.abfd));
  oxl_set_error_handler(old);
}

TEST(ArmElf, LoadAddressesFromSegments) {
  // Two segments with physical addresses: .data is loaded at 0x20000 but
  // runs at 0x80000.
  test_elf e;
  // Type 2 is ET_EXEC.
  e.type = 2;
  e.header_pad = 64 + 0x100;
  e.phnum = 2;
  // The program headers follow the 52-byte ELF header directly. Two of 32 bytes each fill bytes 52
  // to 115, well short of the first section at 0x100.
  e.phoff = 52;
  test_section text;
  text.name = ".text";
  // SHF_ALLOC and SHF_EXECINSTR; .data below has SHF_WRITE and SHF_ALLOC.
  text.flags = 6;
  text.addr = 0x8000;
  text.data.assign(16, 0);
  text.offset = 0x100;
  test_section data;
  data.name = ".data";
  data.flags = 3;
  data.addr = 0x80000;
  data.data.assign(8, 1);
  data.offset = 0x120;
  e.sections = {text, data};
  auto bytes = e.bytes();
  // Patches a little-endian word into the finished image.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) bytes[at + i] = uint8_t(v >> (8 * i));
  };
  // Fields in file order: type, offset, virtual address, physical address, file size, memory size,
  // flags, alignment. Only the second entry has different virtual and physical addresses. Field k
  // of entry i lands at 52 + 32 * i + 4 * k, so the second p_paddr is at byte 96.
  uint32_t ph[2][8] = {{PT_LOAD, 0x100, 0x8000, 0x8000, 16, 16, 5, 4}, {PT_LOAD, 0x120, 0x80000, 0x20000, 8, 8, 6, 4}};
  for (int i = 0; i < 2; i++)
    for (int k = 0; k < 8; k++) put(52 + 32 * i + 4 * k, ph[i][k]);
  char name[] = "/tmp/oxl-lma-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
  oxl *abfd = oxl_openr(name, nullptr);
  ASSERT_TRUE(oxl_check_format(abfd, oxl_object)) << oxl_errmsg(oxl_get_error());
  oxl_section *d = oxl_get_section_by_name(abfd, ".data");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->vma, 0x80000u);
  // The section starts at its segment's virtual address, so its load address is the physical one:
  // 0x80000 - 0x80000 + 0x20000.
  EXPECT_EQ(d->lma, 0x20000u);
  // The bound is in bytes of the internal structure, while the call below returns a count of
  // headers.
  EXPECT_EQ(oxl_get_elf_phdr_upper_bound(abfd), long(2 * sizeof(elf_internal_phdr)));
  elf_internal_phdr phdrs[2];
  EXPECT_EQ(oxl_get_elf_phdrs(abfd, phdrs), 2);
  EXPECT_EQ(phdrs[1].p_paddr, 0x20000u);
  oxl_close(abfd);
  unlink(name);
}

TEST(ArmElf, SpecialSectionNames) {
  // A prefix must be followed by the end of the name or a dot, hence ".text.hot" is found and
  // ".textx" is not. Where two prefixes fit, the more specific one has to win: ".note.ZUK-stack"
  // is SHT_PROGBITS although ".note" gives SHT_NOTE.
  struct {
    const char *name;
    bool found;
    uint32_t type;
  } cases[] = {{".stab.indexstr", true, SHT_STRTAB}, {".text.hot", true, SHT_PROGBITS}, {".textx", false, 0},
               {".note.ZUK-stack", true, SHT_PROGBITS}, {".note.x", true, SHT_NOTE},    {".rela.text", true, SHT_RELA},
               {".rel.text", true, SHT_REL},          {".bss.x", true, SHT_NOBITS},     {"text", false, 0}};
  temp_object o(one_insn_object());
  ASSERT_NE(o.abfd, nullptr);
  for (auto &c : cases) {
    // A zeroed section that belongs to no file is enough here, as the name is the input under
    // test.
    oxl_section s{};
    s.name = c.name;
    const elf_special_section *ss = _oxl_elf_get_sec_type_attr(o.abfd, &s);
    EXPECT_EQ(ss != nullptr, c.found) << c.name << " " << (ss ? ss->prefix : "");
    // The type is compared only for a name that is found and meant to be found; otherwise ss may
    // be null.
    if (ss && c.found) {
      EXPECT_EQ(ss->type, c.type) << c.name;
    }
  }
}

TEST(ArmElf, GroupsFromFixture) {
  // The path is relative, so the test depends on the directory it is run from.
  oxl *abfd = oxl_openr("oxl/comdat.o", nullptr);
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(oxl_check_format(abfd, oxl_object));
  unsigned int groups = 0, members = 0;
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    elf_section_data *d = elf_section_data_of(s);
    if (s->flags & SEC_GROUP) {
      groups++;
      EXPECT_TRUE(s->flags & SEC_LINK_ONCE);
      // The ring of members comes back to its start and all share a name.
      oxl_section *first = d->next_in_group;
      // For the group section itself next_in_group leads to a member, and the loop below needs one
      // to start from.
      ASSERT_NE(first, nullptr);
      const char *gname = elf_section_data_of(first)->group.name;
      oxl_section *m = first;
      unsigned int n = 0;
      do {
        EXPECT_STREQ(elf_section_data_of(m)->group.name, gname);
        EXPECT_EQ(elf_section_data_of(m)->sec_group, s);
        m = elf_section_data_of(m)->next_in_group;
        // The count bounds the walk: a ring that never returns to its first member fails here and
        // does not loop forever.
        ASSERT_LT(++n, abfd->section_count);
      } while (m != first);
    } else if (d->group.name) {
      members++;
    }
  }
  EXPECT_EQ(groups, 2u);
  EXPECT_EQ(members, 2u);
  EXPECT_STREQ(elf_section_data_of(oxl_get_section_by_name(abfd, ".text.shared_b"))->group.name, "shared_b");
  oxl_close(abfd);
}

} // namespace

namespace {

// Section counts and indexes of 0xff00 and above do not go in the 16-bit header fields. With 70000
// sections both values have to move to section header 0, and the test reads them back from the
// bytes written.
TEST(ArmElf, HeaderWritingEscapesLargeCounts) {
  // The handle is made by hand without a file. oxl_make_writable gives it a memory buffer, which
  // is later read through abfd->stream.
  oxl *abfd = _oxl_new_oxl();
  oxl_find_target("elf32-bigarm", abfd);
  ASSERT_TRUE(oxl_make_writable(abfd));
  ASSERT_TRUE(oxl_set_format(abfd, oxl_object));
  elf_file_data *t = elf_tdata(abfd);
  const unsigned int count = 70000;
  elf_internal_shdr *headers = static_cast<elf_internal_shdr *>(oxl_zalloc2(abfd, count, sizeof(elf_internal_shdr)));
  t->section_headers = static_cast<elf_internal_shdr **>(oxl_zalloc2(abfd, count, sizeof(elf_internal_shdr *)));
  ASSERT_NE(headers, nullptr);
  for (unsigned int i = 0; i < count; i++) t->section_headers[i] = &headers[i];
  t->section_header_count = count;
  // A marker in the last entry, to show that the whole table was written and in big-endian order.
  headers[count - 1].sh_name = 0x01020304;
  elf_internal_ehdr *h = &t->elf_header;
  // The magic, then 32-bit class, big-endian data and version 1. The checks below read with the
  // big-endian getters for that reason.
  const uint8_t ident[] = {0x7f, 'E', 'L', 'F', 1, 2, 1};
  memcpy(h->e_ident, ident, sizeof ident);
  h->e_type = ET_REL;
  h->e_machine = EM_ARM;
  // The table follows the 52-byte ELF header directly, with 40 bytes for each entry, which fixes
  // the offsets used below.
  h->e_shoff = 52;
  h->e_shentsize = 40;
  h->e_shnum = count;
  h->e_shstrndx = count - 1;
  ASSERT_TRUE(oxl_elf32_write_shdrs_and_ehdr(abfd));
  oxl_in_memory *bim = static_cast<oxl_in_memory *>(abfd->stream);
  // 52 + 40 * 70000 = 2800052 bytes.
  ASSERT_EQ(bim->size, 52u + 40u * count);
  const uint8_t *b = bim->buffer;
  EXPECT_EQ(oxl_getb16(b + 48), 0u);       // count escaped
  EXPECT_EQ(oxl_getb16(b + 50), 0xffffu);  // index escaped
  // Offset 20 in a section header is sh_size and takes the real count; offset 24 is sh_link and
  // takes the real string table index.
  EXPECT_EQ(oxl_getb32(b + 52 + 20), count);
  EXPECT_EQ(oxl_getb32(b + 52 + 24), count - 1);
  EXPECT_EQ(oxl_getb32(b + 52 + 40 * (count - 1)), 0x01020304u);
  // The digest walk sees the header with its table offsets cleared.
  size_t seen = 0;
  oxl_elf32_checksum_contents(
      abfd, [](const void *, size_t n, void *arg) { *static_cast<size_t *>(arg) += n; }, &seen);
  // The callback adds up the bytes it is handed: the ELF header and 69999 section headers, one
  // fewer than the table holds, which makes 2800012.
  EXPECT_EQ(seen, 52u + 40u * (count - 1));
  // The stream is closed first because it is reached through the handle that the next call frees.
  abfd->iovec->bclose(abfd);
  _oxl_delete_oxl(abfd);
}

} // namespace
