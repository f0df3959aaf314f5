// The ARM link back end's own rules on small objects made here: attribute
// and flag merging (a table of tag pairs with the merged value and the
// message), the stub kinds over branch distances, the TARGET2 option and
// the stub templates' sizes.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "elf_builder.h"
#include "oxl/elf32-arm-link.h"
#include "oxl/internal.h"
#include "oxl/oxl.h"

namespace {

// Whole messages in the order reported. The handler is a plain function with no context argument,
// so the list has to be global; SetUp empties it for each test.
std::vector<std::string> messages;

// As the library's handler does: the files (%B) are taken first, in order,
// then the other arguments.
void record(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vector<std::string> files;
  for (const char *p = format; *p; p++)
    if (p[0] == '%' && p[1] == 'B') {
      // Files by their base names: the tests' directory changes.
      oxl *f = va_arg(ap, oxl *);
      // Files without a name, and null files, still give a text.
      const char *n = f && f->filename ? f->filename : "(null)";
      const char *slash = strrchr(n, '/');
      files.push_back(slash ? slash + 1 : n);
      p++;
    }
  std::string out;
  char buf[64];
  size_t next_file = 0;
  for (const char *p = format; *p; p++) {
    // A percent sign at the very end is copied as it is, so the read of the next character stays
    // inside the string.
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    char c = *++p;
    if (c == 'B') {
      // Files were fetched in the first pass, so %B takes nothing from the argument list here.
      out += next_file < files.size() ? files[next_file++] : "";
    } else if (c == 's') {
      const char *s = va_arg(ap, const char *);
      out += s ? s : "(null)";
    } else if (c == 'd' || c == 'u' || c == 'c') {
      // A char is promoted to int when passed through "...", so one va_arg type serves these
      // conversions.
      snprintf(buf, sizeof buf, c == 'c' ? "%c" : c == 'u' ? "%u" : "%d", va_arg(ap, int));
      out += buf;
    } else {
      // Any other conversion is copied and consumes no argument. A message that uses a new one
      // with an argument needs its own branch, or the arguments after it are read out of step.
      out += '%';
      out += c;
    }
  }
  va_end(ap);
  messages.push_back(out);
}

// An "aeabi" attribute section of integer (and string) file attributes.
struct attr {
  // With a text the attribute is written as a string and value is ignored; with null the value is
  // written as a number.
  unsigned int tag;
  unsigned int value;
  const char *text;
};

// Appends x as ULEB128: seven bits at a time, lowest first, with the top bit set while more
// follow. 300 becomes 0xac 0x02. The do loop makes 0 come out as one zero byte, not as nothing.
void uleb(std::vector<uint8_t> &v, unsigned int x) {
  do {
    uint8_t b = x & 0x7f;
    x >>= 7;
    v.push_back(b | (x ? 0x80 : 0));
  } while (x);
}

// Builds the section from the inside out, since each length counts its own header and can be
// filled in only once the contents are known. One pair such as {6, 8} gives a body of 2 bytes, a
// file part of 7, a vendor part of 17 and a section of 18.
std::vector<uint8_t> attribute_section(const std::vector<attr> &attrs) {
  std::vector<uint8_t> body;
  for (const attr &a : attrs) {
    uleb(body, a.tag);
    if (a.text) body.insert(body.end(), a.text, a.text + strlen(a.text) + 1);
    else uleb(body, a.value);
  }
  // Tag 1 for the whole file, then four bytes kept free for the length.
  std::vector<uint8_t> file{1, 0, 0, 0, 0};
  file.insert(file.end(), body.begin(), body.end());
  uint32_t flen = uint32_t(file.size());
  for (int i = 0; i < 4; i++) file[1 + i] = uint8_t(flen >> (8 * i));
  // Four bytes for the length, then the vendor name with its NUL.
  std::vector<uint8_t> sub{0, 0, 0, 0, 'a', 'e', 'a', 'b', 'i', 0};
  sub.insert(sub.end(), file.begin(), file.end());
  uint32_t slen = uint32_t(sub.size());
  for (int i = 0; i < 4; i++) sub[i] = uint8_t(slen >> (8 * i));
  std::vector<uint8_t> out{'A'};
  out.insert(out.end(), sub.begin(), sub.end());
  return out;
}

// Gives each test its own directory, the handles opened in it and an error handler that records.
// The helpers register what they create, so a test that stops at an assertion is still cleaned up.
class ArmLink : public ::testing::Test {
protected:
  std::string dir;
  std::vector<std::string> paths;
  std::vector<oxl *> files;
  oxl_error_handler_type old = nullptr;

  void SetUp() override {
    char name[] = "/tmp/oxl-arm-XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    dir = name;
    // The list outlives a test, so earlier messages would otherwise count for this one.
    messages.clear();
    old = oxl_set_error_handler(record);
  }
  void TearDown() override {
    // Closed in reverse, so inputs go before an output that was made ahead of them and that their
    // sections may refer to.
    for (auto it = files.rbegin(); it != files.rend(); ++it) oxl_close_all_done(*it);
    for (const std::string &p : paths) unlink(p.c_str());
    // rmdir takes only an empty directory, so the files have to be unlinked first.
    rmdir(dir.c_str());
    // Put back last, so that anything reported while closing still goes to the recorder.
    oxl_set_error_handler(old);
    files.clear();
    paths.clear();
  }

  // An ARM object with code and the given attributes and header flags.
  oxl *object(const char *name, const std::vector<attr> &attrs, uint32_t flags = 0x05000000) {
    test_elf e;
    e.flags = flags;
    test_section text;
    text.name = ".text";
    text.flags = 6;
    text.data = {0x1e, 0xff, 0x2f, 0xe1};
    text.align = 4;
    e.sections.push_back(text);
    // An empty list leaves the section out altogether, which is how tests make objects with header
    // flags alone.
    if (!attrs.empty()) {
      test_section a;
      a.name = ".ARM.attributes";
      a.type = SHT_ARM_ATTRIBUTES;
      a.data = attribute_section(attrs);
      e.sections.push_back(a);
    }
    std::string path = dir + "/" + name;
    if (!write_bytes(path, e.bytes())) return nullptr;
    // Registered before opening, so the file is removed even when it is not recognised and null is
    // returned.
    paths.push_back(path);
    oxl *in = oxl_openr(paths.back().c_str(), nullptr);
    if (!in || !oxl_check_format(in, oxl_object)) return nullptr;
    files.push_back(in);
    return in;
  }
  oxl *output() {
    // Calls within one test share this path. Messages show its base name, which is why the
    // expected texts speak of OUT.
    paths.push_back(dir + "/OUT");
    oxl *out = oxl_openw(paths.back().c_str(), "elf32-littlearm");
    if (!out || !oxl_set_format(out, oxl_object)) return nullptr;
    oxl_set_arch_mach(out, oxl_arch_arm, 0);
    files.push_back(out);
    return out;
  }
  // The processor vendor's attributes as an array indexed by tag. It is the file's own table, so a
  // test can also set values through it.
  static obj_attribute *attrs_of(oxl *f) { return elf_tdata(f)->known_attributes[OBJ_ATTR_PROC]; }
};

// Two inputs merged one after the other into a new output, with the value expected for one tag
// afterwards.
struct merge_case {
  const char *what;
  std::vector<attr> first, second;
  unsigned int tag;
  unsigned int want;
  // The expected result of the second merge. A warning may be reported and the merge still
  // succeed.
  bool ok;
  const char *message;  // a message that must be reported (or null: none)
};

TEST_F(ArmLink, AttributeMergesTagByTag) {
  // Some results are neither input. Architectures 7 and 8 each have something the other lacks, so
  // 10 covers both. VFPv3-D32 (3) with VFPv4-D16 (6) gives 5, the newer version with the larger
  // register count. Virtualization 1 and 2 combine to 3. Larger is not better everywhere: GOT_use
  // 1 wins over 2 in either order. After a failed merge the output keeps its own value for tags 7
  // and 14 but has the input's for 38 and 44.
  const merge_case cases[] = {
      {"v5TE into v6T2", {{6, 8, nullptr}}, {{6, 4, nullptr}}, 6, 8, true, nullptr},
      {"v6KZ with v6T2 is v7", {{6, 7, nullptr}}, {{6, 8, nullptr}}, 6, 10, true, nullptr},
      {"v6-M into Pre-v4", {{6, 0, nullptr}}, {{6, 11, nullptr}}, 6, 0, false,
       "error: IN: Conflicting CPU architectures 0/11"},
      {"v6-M with v7E-M", {{6, 11, nullptr}}, {{6, 13, nullptr}}, 6, 13, true, nullptr},
      {"unknown architecture", {{6, 4, nullptr}}, {{6, 14, nullptr}}, 6, 4, false,
       "error: IN: Unknown CPU architecture"},
      {"VFPv3-D32 with VFPv4-D16", {{10, 3, nullptr}}, {{10, 6, nullptr}}, 10, 5, true, nullptr},
      {"VFPv3-D16 with VFPv1", {{10, 4, nullptr}}, {{10, 1, nullptr}}, 10, 4, true, nullptr},
      {"GOT_use 1 then 2", {{17, 1, nullptr}}, {{17, 2, nullptr}}, 17, 1, true, nullptr},
      {"GOT_use 2 then 1", {{17, 2, nullptr}}, {{17, 1, nullptr}}, 17, 1, true, nullptr},
      {"GOT_use 2 then 5", {{17, 2, nullptr}}, {{17, 5, nullptr}}, 17, 5, true, nullptr},
      {"enum sizes differ",
       {{26, 1, nullptr}},
       {{26, 2, nullptr}},
       26,
       1,
       true,
       "warning: IN uses 32-bit enums yet the output is to use variable-size enums; use of enum values across objects "
       "may fail"},
      {"wchar sizes differ",
       {{18, 4, nullptr}},
       {{18, 2, nullptr}},
       18,
       4,
       true,
       "warning: IN uses 2-byte wchar_t yet the output is to use 4-byte wchar_t; use of wchar_t values across objects "
       "may fail"},
      {"same platform configuration", {{13, 3, nullptr}}, {{13, 3, nullptr}}, 13, 3, true, nullptr},
      {"other platform configuration", {{13, 3, nullptr}}, {{13, 4, nullptr}}, 13, 3, true,
       "Warning: IN: Conflicting platform configuration"},
      {"R9 uses conflict", {{14, 1, nullptr}}, {{14, 2, nullptr}}, 14, 1, false, "error: IN: Conflicting use of R9"},
      {"R9 unused takes the input's", {{14, 3, nullptr}}, {{14, 2, nullptr}}, 14, 2, true, nullptr},
      {"profiles A and M", {{7, 'A', nullptr}}, {{7, 'M', nullptr}}, 7, 'A', false,
       "error: IN: Conflicting architecture profiles M/A"},
      {"profile S takes A", {{7, 'S', nullptr}}, {{7, 'A', nullptr}}, 7, 'A', true, nullptr},
      {"largest THUMB_ISA_use", {{9, 1, nullptr}}, {{9, 2, nullptr}}, 9, 2, true, nullptr},
      {"smallest align_preserved", {{25, 1, nullptr}}, {{25, 0, nullptr}}, 25, 0, true, nullptr},
      {"fp16 formats differ", {{38, 1, nullptr}}, {{38, 2, nullptr}}, 38, 2, false,
       "error: fp16 format mismatch between IN and OUT"},
      {"DIV uses differ", {{44, 0, nullptr}}, {{44, 2, nullptr}}, 44, 2, false,
       "DIV usage mismatch between IN and OUT"},
      {"virtualization 1 and 2", {{68, 1, nullptr}}, {{68, 2, nullptr}}, 68, 3, true, nullptr},
  };
  for (const merge_case &c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    // A new output each time: the first merge gives it its attributes, so a used one would carry
    // values over from the case before.
    oxl *out = output();
    ASSERT_TRUE(out);
    oxl *a = object("FIRST", c.first), *b = object("IN", c.second);
    ASSERT_TRUE(a && b);
    // This merge only sets the starting point and has to succeed in every case; the second is the
    // one under test.
    ASSERT_TRUE(elf32_arm_merge_private_oxl_data(a, out));
    EXPECT_EQ(elf32_arm_merge_private_oxl_data(b, out), c.ok);
    // The architecture is left unchecked after a failed merge; other tags are checked either way.
    if (c.ok || c.tag != 6) {
      EXPECT_EQ(attrs_of(out)[c.tag].i, c.want);
    }
    // With no message expected there is nothing to look for, so the search counts as done.
    bool seen = !c.message;
    for (const std::string &m : messages) seen = seen || m == c.message;
    EXPECT_TRUE(seen) << (messages.empty() ? std::string("no message") : messages.back());
    // Silence is checked strictly, while a case that expects a message tolerates others beside it.
    // front() is evaluated only on failure, when the list cannot be empty.
    if (!c.message) {
      EXPECT_TRUE(messages.empty()) << messages.front();
    }
  }
}

TEST_F(ArmLink, SecondaryArchitectureOfV4TAndV6M) {
  // The string of tag 65 is itself an attribute: tag 6 with value 11, then the NUL. It says that
  // the file also suits v6-M.
  const char v4t_secondary[] = {6, 11, 0};
  // v4T compatible with v6-M, twice: stays so.
  oxl *out = output();
  oxl *a = object("a", {{6, 2, nullptr}, {65, 0, v4t_secondary}});
  oxl *b = object("b", {{6, 2, nullptr}, {65, 0, v4t_secondary}});
  oxl *c = object("c", {{6, 11, nullptr}});
  ASSERT_TRUE(out && a && b && c);
  ASSERT_TRUE(elf32_arm_merge_private_oxl_data(a, out));
  ASSERT_TRUE(elf32_arm_merge_private_oxl_data(b, out));
  // Both inputs bring the same pair, so the main value stays v4T (2) and the secondary stays 11.
  EXPECT_EQ(attrs_of(out)[6].i, 2u);
  EXPECT_EQ(get_secondary_compatible_arch(out), 11);
  // With a plain v6-M input it becomes v6-M and loses the secondary.
  ASSERT_TRUE(elf32_arm_merge_private_oxl_data(c, out));
  EXPECT_EQ(attrs_of(out)[6].i, 11u);
  // -1 stands for no secondary architecture.
  EXPECT_EQ(get_secondary_compatible_arch(out), -1);
  // The CPU name in tag 5 follows the merged architecture.
  EXPECT_STREQ(attrs_of(out)[5].s, "ARM v6-M");
}

// The version is the top byte of the header flags. The output takes 5 from the first input;
// version 4 mixes with it, version 3 is refused.
TEST_F(ArmLink, EabiVersionsMustAgree) {
  oxl *out = output();
  oxl *v5 = object("v5", {{6, 2, nullptr}}, 0x05000000);
  oxl *v4 = object("v4", {{6, 2, nullptr}}, 0x04000000);
  oxl *v3 = object("v3", {{6, 2, nullptr}}, 0x03000000);
  ASSERT_TRUE(out && v5 && v4 && v3);
  ASSERT_TRUE(elf32_arm_merge_private_oxl_data(v5, out));
  EXPECT_TRUE(elf32_arm_merge_private_oxl_data(v4, out));
  EXPECT_FALSE(elf32_arm_merge_private_oxl_data(v3, out));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "error: Source object v3 has EABI version 3, but target OUT has EABI version 5");
}

TEST_F(ArmLink, OlderFlagMismatchesReportedInputFirst) {
  oxl *out = output();
  oxl *a = object("a", {}, 0x00000000);
  // 0x8 is APCS-26 and 0x4 is interworking. The first input has neither, so both differences must
  // show up in one merge and the check may not stop at the first.
  oxl *b = object("b", {}, 0x00000008 | 0x4);
  ASSERT_TRUE(out && a && b);
  ASSERT_TRUE(elf32_arm_merge_private_oxl_data(a, out));
  EXPECT_FALSE(elf32_arm_merge_private_oxl_data(b, out));
  std::vector<std::string> want = {"error: b is compiled for APCS-26, whereas target OUT uses APCS-32",
                                   "Warning: b supports interworking, whereas OUT does not"};
  // The whole list is compared, so order and number of messages count as well.
  EXPECT_EQ(messages, want);
}

TEST_F(ArmLink, Target2NamesAreCaseSensitive) {
  oxl *out = output();
  ASSERT_TRUE(out);
  oxl_link_info info{};
  info.output_oxl = out;
  // The tables are made without running a link, so the test also has to free them itself.
  info.hash = elf32_arm_link_hash_table_create(out);
  ASSERT_TRUE(info.hash);
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(&info);
  ASSERT_TRUE(htab);
  // The third argument decides TARGET1 and the string names what TARGET2 stands for.
  oxl_elf32_arm_set_target_relocs(out, &info, 0, "rel", 0, 0, VFP11_NONE, 0, 0, 0, 0);
  EXPECT_EQ(arm_real_reloc_type(htab, R_ARM_TARGET2), unsigned(R_ARM_REL32));
  // A value that "rel" would not give, so a rejected name shows as no change.
  htab->target2_type = R_ARM_NONE;
  oxl_elf32_arm_set_target_relocs(out, &info, 1, "Rel", 0, 0, VFP11_NONE, 0, 0, 0, 0);
  EXPECT_EQ(htab->target2_type, unsigned(R_ARM_NONE));
  // The bad TARGET2 name does not stop the other options: the 1 passed for TARGET1 has taken
  // effect.
  EXPECT_EQ(arm_real_reloc_type(htab, R_ARM_TARGET1), unsigned(R_ARM_REL32));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Invalid TARGET2 relocation type 'Rel'.");
  elf32_arm_hash_table_free(info.hash);
}

TEST_F(ArmLink, StubTemplateSizes) {
  // Indexed by stub kind, with entry 0 for no stub. A new kind needs an entry here, as the loop
  // runs up to arm_stub_type_count.
  const unsigned int sizes[] = {0, 8, 12, 16, 16, 12, 8, 12, 16, 20, 16, 16, 16, 10, 4, 4, 4};
  for (int k = 1; k < arm_stub_type_count; k++) {
    SCOPED_TRACE(k);
    // The null pointers leave out the template and its length; only the size in bytes is wanted.
    EXPECT_EQ(find_stub_size_and_template(elf32_arm_stub_type(k), nullptr, nullptr), sizes[k]);
    // Kinds 13 to 15 need only halfword alignment, the others a word.
    EXPECT_EQ(arm_stub_required_alignment(elf32_arm_stub_type(k)), k >= 13 && k <= 15 ? 2 : 4);
  }
}

// The stub a branch needs over a distance: an output of the given
// architecture, a branch at 0x8000 in a code section of the output.
struct stub_case {
  const char *what;
  unsigned int arch;
  unsigned int r_type;
  // STT_ARM_TFUNC marks a Thumb target, STT_FUNC an ARM one.
  unsigned int target_type;
  int64_t distance;
  bool pic;
  // The stub kind as a number, 0 when the branch reaches its target without one.
  int want;
};

TEST_F(ArmLink, StubKindsOverDistances) {
  // Distances sit around the reach of each branch. An ARM BL goes forward at most 0x1fffffc plus
  // the 8 of the pipeline, 0x2000004, so four bytes more need a stub. Thumb BL reaches about 4 MB,
  // or 16 MB with Thumb-2: 5 MB needs a stub on v5TE but not on v7. The instruction set matters as
  // well. A BL can turn into BLX where the architecture has it, but a plain B cannot, so it needs
  // a stub even at 0x1000.
  const stub_case cases[] = {
      {"ARM BL 0x2000004 ahead", 10, R_ARM_CALL, STT_FUNC, 0x2000004, false, 0},
      {"ARM BL 0x2000008 ahead", 10, R_ARM_CALL, STT_FUNC, 0x2000008, false, 1},
      {"ARM BL 0x2000008 ahead, PIC", 10, R_ARM_CALL, STT_FUNC, 0x2000008, true, 7},
      {"ARM BL far back", 10, R_ARM_CALL, STT_FUNC, -33554432, false, 1},
      {"ARM BL to Thumb with BLX", 10, R_ARM_CALL, STT_ARM_TFUNC, 0x1000, false, 0},
      {"ARM B to Thumb with BLX", 10, R_ARM_JUMP24, STT_ARM_TFUNC, 0x1000, false, 1},
      {"ARM BL to Thumb on v4T", 2, R_ARM_CALL, STT_ARM_TFUNC, 0x1000, false, 2},
      {"ARM BL to Thumb on v4T, PIC", 2, R_ARM_CALL, STT_ARM_TFUNC, 0x1000, true, 10},
      {"Thumb BL to ARM 1 MB with BLX", 4, R_ARM_THM_CALL, STT_FUNC, 0x100000, false, 0},
      {"Thumb BL to ARM 1 MB on v4T", 2, R_ARM_THM_CALL, STT_FUNC, 0x100000, false, 6},
      {"Thumb BL to ARM 5 MB on v4T", 2, R_ARM_THM_CALL, STT_FUNC, 0x500000, false, 5},
      {"Thumb BL to ARM on v4T, PIC", 2, R_ARM_THM_CALL, STT_FUNC, 0x100000, true, 11},
      {"Thumb BL to Thumb 5 MB on v4T", 2, R_ARM_THM_CALL, STT_ARM_TFUNC, 0x500000, false, 4},
      {"Thumb BL to Thumb 5 MB on v5TE", 4, R_ARM_THM_CALL, STT_ARM_TFUNC, 0x500000, false, 1},
      {"Thumb BL to Thumb 5 MB on v7: Thumb-2 reach", 10, R_ARM_THM_CALL, STT_ARM_TFUNC, 0x500000, false, 0},
      {"Thumb BL to Thumb 20 MB on v7", 10, R_ARM_THM_CALL, STT_ARM_TFUNC, 0x1400000, false, 1},
      {"Thumb BL to Thumb 20 MB on v7, PIC", 10, R_ARM_THM_CALL, STT_ARM_TFUNC, 0x1400000, true, 8},
      {"Thumb B.W to ARM on v7", 10, R_ARM_THM_JUMP24, STT_FUNC, 0x1000, false, 6},
      {"Thumb BL 20 MB on v6-M", 11, R_ARM_THM_CALL, STT_ARM_TFUNC, 0x1400000, false, 3},
      {"Thumb BL 20 MB on v6-M, PIC", 11, R_ARM_THM_CALL, STT_ARM_TFUNC, 0x1400000, true, 12},
      {"section target", 10, R_ARM_CALL, STT_SECTION, 0x4000000, false, 0},
  };
  oxl *out = output();
  ASSERT_TRUE(out);
  oxl *code = object("code", {});
  ASSERT_TRUE(code);
  oxl_section *text = oxl_get_section_by_name(code, ".text");
  oxl_section *osec = oxl_make_section_with_flags(out, ".text", SEC_CODE | SEC_ALLOC);
  ASSERT_TRUE(text && osec);
  // Together with the two zero offsets this puts the branch at 0x8000, the address the distances
  // are counted from.
  osec->vma = 0x8000;
  text->output_section = osec;
  text->output_offset = 0;
  for (const stub_case &c : cases) {
    SCOPED_TRACE(c.what);
    oxl_link_info info{};
    info.output_oxl = out;
    info.executable_output = true;
    // A table for each case, so that settings derived from one architecture do not reach the next.
    info.hash = elf32_arm_link_hash_table_create(out);
    ASSERT_TRUE(info.hash);
    elf32_arm_link_hash_table *htab = elf32_arm_hash_table(&info);
    attrs_of(out)[Tag_CPU_arch].i = c.arch;
    // Architecture 11 is v6-M, which belongs to profile M and has no ARM state; the other rows
    // leave the profile unset.
    attrs_of(out)[Tag_CPU_arch_profile].i = c.arch == 11 ? 'M' : 0;
    htab->pic_stubs = c.pic;
    // Looks at the output's architecture, so it has to come after the attributes are set.
    check_use_blx(htab);
    elf_internal_rela rel{};
    rel.r_offset = 0;
    rel.r_info = c.r_type;
    // A copy, because the call takes the type by pointer and the table is const.
    unsigned int type = c.target_type;
    elf32_arm_stub_type kind =
        arm_type_of_stub(&info, text, &rel, &type, nullptr, oxl_vma(0x8000 + c.distance), text, code, "f");
    EXPECT_EQ(int(kind), c.want);
    elf32_arm_hash_table_free(info.hash);
  }
}

} // namespace
