// The ELF link table: entries, symbol addition from objects and shared
// objects, symbol merging, archives, relocation reading and garbage
// collection over long chains.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "elf_builder.h"
#include "oxl_message.h"
#include "eh_frame_object.h"
#include "oxl/elf-eh-frame.h"
#include "oxl/elflink.h"
#include "oxl/merge.h"
#include "oxl/stabs.h"
#include "oxl/oxl.h"

namespace {

std::vector<std::string> *messages;

void record_message(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  messages->push_back(oxl_message_text(format, ap));
  va_end(ap);
}

bool yes_member(oxl_link_info *, oxl *, const char *, oxl **) { return true; }
bool yes_conflict(oxl_link_info *, const char *, oxl *, oxl_link_hash_type, oxl_vma, oxl *, oxl_link_hash_type,
                  oxl_vma) {
  return true;
}
bool yes_multiple(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma, oxl *, oxl_section *, oxl_vma) {
  return true;
}
void no_einfo(const char *, ...) {}

class ElfLink : public ::testing::Test {
protected:
  std::vector<std::string> msgs;
  oxl_error_handler_type old_handler = nullptr;
  oxl_link_callbacks cb{};
  oxl_link_info info{};
  oxl *output = nullptr;
  std::string out_path;
  std::vector<oxl *> inputs;

  void SetUp() override {
    messages = &msgs;
    old_handler = oxl_set_error_handler(record_message);
    char name[] = "/tmp/oxl-elflink-XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    out_path = name;
    output = oxl_openw(name, "elf32-littlearm");
    ASSERT_TRUE(output && oxl_set_format(output, oxl_object));
    cb.add_archive_member = yes_member;
    cb.common_conflict = yes_conflict;
    cb.multiple_definition = yes_multiple;
    cb.einfo = no_einfo;
    info.callbacks = &cb;
    info.output_oxl = output;
    info.executable_output = true;
    info.keep_memory = true;
    info.hash = _oxl_elf_link_hash_table_create(output);
    ASSERT_TRUE(info.hash);
    ASSERT_TRUE(oxl_section_already_linked_table_init());
  }
  void TearDown() override {
    _oxl_elf_link_hash_table_free(info.hash);
    oxl_section_already_linked_table_free();
    oxl_close(output);
    unlink(out_path.c_str());
    for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) oxl_close(*it);
    oxl_set_error_handler(old_handler);
  }
  oxl *open(const char *path) {
    oxl *f = oxl_openr(path, nullptr);
    if (f && !oxl_check_format(f, oxl_object) && !oxl_check_format(f, oxl_archive)) {
      oxl_close(f);
      return nullptr;
    }
    if (f) inputs.push_back(f);
    return f;
  }
  bool add(const char *path) {
    oxl *f = open(path);
    if (!f) return false;
    if (f->format == oxl_object) {
      // Inputs in command-line order.
      oxl **tail = &info.input_oxls;
      while (*tail) tail = &(*tail)->link_next;
      *tail = f;
      f->link_next = nullptr;
    }
    return oxl_elf_link_add_symbols(f, &info);
  }
  elf_link_hash_entry *entry(const char *name) {
    return reinterpret_cast<elf_link_hash_entry *>(oxl_link_hash_lookup(info.hash, name, false, false, false));
  }
};

TEST_F(ElfLink, NewEntriesAndTable) {
  elf_link_hash_table *htab = elf_hash_table(&info);
  EXPECT_EQ(htab->root.table_kind, oxl_link_elf_hash_table);
  EXPECT_EQ(htab->dynamic_symbol_count, 1u);
  elf_link_hash_entry *h =
      reinterpret_cast<elf_link_hash_entry *>(oxl_link_hash_lookup(info.hash, "fresh", true, false, false));
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->non_elf);
  EXPECT_EQ(h->output_index, -1);
  EXPECT_EQ(h->dynamic_index, -1);
  // The ARM back end counts references from 0; the generic one from -1.
  EXPECT_EQ(h->got.refcount, 0);
  EXPECT_EQ(h->plt.refcount, 0);
  oxl *generic = oxl_openw((out_path + ".g").c_str(), "elf32-little");
  ASSERT_TRUE(generic && oxl_set_format(generic, oxl_object));
  oxl_link_hash_table *g = _oxl_elf_link_hash_table_create(generic);
  elf_link_hash_entry *gh =
      reinterpret_cast<elf_link_hash_entry *>(oxl_link_hash_lookup(g, "fresh", true, false, false));
  EXPECT_EQ(gh->got.refcount, -1);
  _oxl_elf_link_hash_table_free(g);
  oxl_close(generic);
  unlink((out_path + ".g").c_str());
}

TEST_F(ElfLink, ObjectThenSharedObject) {
  ASSERT_TRUE(add("elf/sample-arm4t.o"));
  elf_link_hash_entry *scale = entry("scale");
  ASSERT_TRUE(scale);
  EXPECT_EQ(scale->root.type, link_sym_undefined);
  EXPECT_TRUE(scale->regular_ref);
  EXPECT_FALSE(scale->non_elf);
  elf_link_hash_entry *table = entry("table");
  EXPECT_EQ(table->root.type, link_sym_defined);
  EXPECT_TRUE(table->regular_def);
  EXPECT_EQ(table->type, 1u);
  EXPECT_EQ(table->size, 32u);
  EXPECT_EQ(entry("main")->type, 2u);
  // Executables keep regular symbols out of the dynamic table.
  EXPECT_EQ(table->dynamic_index, -1);

  ASSERT_TRUE(add("elf/libutil-arm4t.so"));
  scale = entry("scale");
  EXPECT_EQ(scale->root.type, link_sym_defined);
  EXPECT_TRUE(scale->shared_def);
  EXPECT_TRUE(scale->regular_ref);
  EXPECT_NE(scale->dynamic_index, -1);
  // The shared object refers to origin, which the program defines.
  elf_link_hash_entry *origin = entry("origin");
  EXPECT_TRUE(origin->shared_ref);
  EXPECT_TRUE(origin->regular_def);
  EXPECT_NE(origin->dynamic_index, -1);
  elf_link_hash_table *htab = elf_hash_table(&info);
  ASSERT_TRUE(htab->loaded_files);
  EXPECT_STREQ(elf_tdata(htab->loaded_files->file)->dt_name, "libutil.so");
  EXPECT_TRUE(htab->dynamic_sections_created);
  uint32_t dynsyms = htab->dynamic_symbol_count;
  // The same library again is already needed: nothing more is added.
  ASSERT_TRUE(add("elf/libutil-arm4t.so"));
  EXPECT_EQ(htab->dynamic_symbol_count, dynsyms);
  EXPECT_EQ(htab->loaded_files->next->next, nullptr);
}

// A shared object whose version table gives one of its dynamic symbols a
// version it does not have fails to add, naming the symbol: a definition
// past the definitions, an undefined symbol with no such needed version.
TEST_F(ElfLink, SharedObjectWithAnInvalidVersion) {
  struct row {
    const char *file;
    bool defined;
    const char *message;  // after the symbol's name
  };
  const row rows[] = {{"elfwrite/libversioned.so", true, "invalid version 9 (max "},
                      {"elfwrite/libuser.so", false, "invalid needed version 9"}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.message);
    FILE *in = fopen(r.file, "rb");
    ASSERT_TRUE(in);
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(in);
    auto word = [&](size_t at) { return at + 4 <= bytes.size() ? oxl_getl32(&bytes[at]) : 0u; };
    auto half = [&](size_t at) { return at + 2 <= bytes.size() ? unsigned(oxl_getl16(&bytes[at])) : 0u; };
    uint32_t shoff = word(32), shnum = half(48);
    uint32_t versym = 0, dynsym = 0, dynsym_size = 0;
    for (uint32_t i = 0; i < shnum; i++) {
      size_t at = shoff + 40 * size_t(i);
      if (word(at + 4) == 0x6fffffff) versym = word(at + 16);
      if (word(at + 4) == 11) dynsym = word(at + 16), dynsym_size = word(at + 20);
    }
    ASSERT_TRUE(versym && dynsym);
    // The first symbol of a version of its own, defined or not as the row
    // asks, gets version 9.
    uint32_t damaged = 0;
    for (uint32_t i = 1; i < dynsym_size / 16 && !damaged; i++)
      if ((half(dynsym + 16 * i + 14) != 0) == r.defined && half(versym + 2 * i) >= 2) damaged = i;
    ASSERT_NE(damaged, 0u) << "no versioned symbol to damage";
    bytes[versym + 2 * damaged] = 9;
    bytes[versym + 2 * damaged + 1] = 0;
    std::string path = out_path + ".so";
    ASSERT_TRUE(write_bytes(path, bytes));
    msgs.clear();
    EXPECT_FALSE(add(path.c_str()));
    EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].rfind(path + ": ", 0), 0u) << msgs[0];
    EXPECT_NE(msgs[0].find(std::string(": ") + r.message), std::string::npos) << msgs[0];
    unlink(path.c_str());
  }
}

TEST_F(ElfLink, ThreadLocalMismatch) {
  ASSERT_TRUE(add("link/plain_ref.o"));
  msgs.clear();
  EXPECT_FALSE(add("link/tls_def.o"));
  EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], "tvar: TLS definition in link/tls_def.o section .tbss mismatches non-TLS reference in "
                     "link/plain_ref.o");
}

TEST_F(ElfLink, ArchiveMembers) {
  oxl_link_hash_entry *h = oxl_link_hash_lookup(info.hash, "scale", true, false, false);
  h->type = link_sym_undefined;
  oxl_link_add_undef(info.hash, h);
  ASSERT_TRUE(add("elf/libsample-arm4t.a"));
  EXPECT_EQ(entry("scale")->root.type, link_sym_defined);
  // The member refers to origin, which the other member defines.
  EXPECT_EQ(entry("origin")->root.type, link_sym_defined);
  // A doubled-separator name finds the plain entry.
  EXPECT_EQ(_oxl_elf_archive_symbol_lookup(inputs[0], &info, "scale@@V1"), &entry("scale")->root);
  EXPECT_EQ(_oxl_elf_archive_symbol_lookup(inputs[0], &info, "nothing@@V1"), nullptr);
}

TEST_F(ElfLink, LinkOnceAndGroups) {
  const struct {
    const char *a, *b, *section;
  } cases[] = {
      {"link/linkonce_a.o", "link/linkonce_b.o", ".zuk.linkonce.t.helper"},
      {"link/linkonce_a.o", "link/linkonce_b.o", ".zuk.linkonce.r.helper"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.section);
    ASSERT_TRUE(oxl_section_already_linked_table_init());
    oxl *a = open(c.a);
    oxl *b = open(c.b);
    ASSERT_TRUE(a && b);
    for (oxl *f : {a, b})
      for (oxl_section *s = f->sections; s; s = s->next) _oxl_elf_section_already_linked(f, s, &info);
    oxl_section *sa = oxl_get_section_by_name(a, c.section);
    oxl_section *sb = oxl_get_section_by_name(b, c.section);
    ASSERT_TRUE(sa && sb);
    EXPECT_NE(sa->output_section, oxl_abs_section);
    EXPECT_EQ(sb->output_section, oxl_abs_section);
    EXPECT_EQ(sb->kept_section, sa);
  }
}

// A relocation naming a symbol past the end of the table.
std::vector<uint8_t> object_with_bad_reloc_index() {
  // Offset 4, symbol 5 (of 2), type R_ARM_ABS32.
  return text_with_relocations(std::vector<uint8_t>(32, 0), {4, 0, 0, 0, 2, 5, 0, 0}).bytes();
}

TEST_F(ElfLink, BadRelocationSymbolIndex) {
  auto bytes = object_with_bad_reloc_index();
  std::string path = out_path + ".bad";
  ASSERT_TRUE(write_bytes(path, bytes));
  oxl *abfd = open(path.c_str());
  ASSERT_TRUE(abfd);
  oxl_section *text = oxl_get_section_by_name(abfd, ".text");
  ASSERT_TRUE(text);
  msgs.clear();
  EXPECT_EQ(_oxl_elf_link_read_relocs(abfd, text, nullptr, nullptr, false), nullptr);
  EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], path + ": bad reloc symbol index (0x5 >= 0x2) for offset 0x4 in section `.text'");
  unlink(path.c_str());
}

// Sections chained by relocations, each reaching the next: marking walks
// the whole chain without recursing once per section.
TEST_F(ElfLink, LongChainsAreMarkedWithoutRecursion) {
  // As many as plain 16-bit section indices of the section symbols allow.
  const unsigned n = 65000;
  test_elf e;
  // Sections 1..n: code; n+1..2n: their relocations; then the symbol table
  // (one section symbol per code section) and its strings.
  for (unsigned i = 0; i < n; i++) {
    test_section s;
    s.name = ".text.f" + std::to_string(i);
    s.flags = 6;
    s.data.assign(4, 0);
    e.sections.push_back(s);
  }
  const unsigned symtab_index = 2 * n + 1;
  for (unsigned i = 0; i + 1 < n; i++) {
    test_section r;
    r.name = ".rel.text.f" + std::to_string(i);
    r.type = 9;
    r.entsize = 8;
    r.link = symtab_index;
    r.info = i + 1;
    uint32_t sym = i + 2;  // the section symbol of the next section
    uint32_t info_word = (sym << 8) | 2;
    r.data = {0, 0, 0, 0, uint8_t(info_word), uint8_t(info_word >> 8), uint8_t(info_word >> 16),
              uint8_t(info_word >> 24)};
    e.sections.push_back(r);
  }
  {
    test_section pad;  // keeps the symbol table at its index
    pad.name = ".pad";
    pad.type = 0;
    e.sections.push_back(pad);
  }
  test_section symtab;
  symtab.name = ".symtab";
  symtab.type = 2;
  symtab.entsize = 16;
  symtab.link = symtab_index + 1;
  symtab.info = n + 1;
  symtab.data.assign(16 * (n + 1), 0);
  for (unsigned i = 0; i < n; i++) {
    uint8_t *p = &symtab.data[16 * (i + 1)];
    p[12] = 3;  // STT_SECTION, local
    unsigned shndx = i + 1;
    p[14] = uint8_t(shndx);
    p[15] = uint8_t(shndx >> 8);
  }
  e.sections.push_back(symtab);
  test_section strtab;
  strtab.name = ".strtab";
  strtab.type = 3;
  strtab.data.assign(1, 0);
  e.sections.push_back(strtab);
  auto bytes = e.bytes();
  std::string path = out_path + ".chain";
  ASSERT_TRUE(write_bytes(path, bytes));
  oxl *abfd = open(path.c_str());
  ASSERT_TRUE(abfd);
  abfd->link_next = nullptr;
  info.input_oxls = abfd;
  oxl_section *first = oxl_get_section_by_name(abfd, ".text.f0");
  oxl_section *last = oxl_get_section_by_name(abfd, (".text.f" + std::to_string(n - 1)).c_str());
  ASSERT_TRUE(first && last);
  first->flags |= SEC_KEEP;
  ASSERT_TRUE(oxl_elf_gc_sections(output, &info));
  EXPECT_FALSE(last->flags & SEC_EXCLUDE);
  EXPECT_TRUE(last->bits & SEC_BIT_GC_MARK);
  unlink(path.c_str());
}

TEST_F(ElfLink, GarbageCollectionNeedsABackEndThatCan) {
  oxl *generic = oxl_openw((out_path + ".g").c_str(), "elf32-little");
  ASSERT_TRUE(generic && oxl_set_format(generic, oxl_object));
  msgs.clear();
  EXPECT_TRUE(oxl_elf_gc_sections(generic, &info));
  EXPECT_EQ(msgs, std::vector<std::string>{"Warning: gc-sections option ignored"});
  oxl_close(generic);
  unlink((out_path + ".g").c_str());
}

TEST_F(ElfLink, BucketCounts) {
  std::vector<unsigned long> codes(40000);
  for (size_t i = 0; i < codes.size(); i++) codes[i] = i * 2654435761u;
  const struct {
    unsigned long n;
    int zuk;
    unsigned long buckets;
  } cases[] = {{1, 0, 1}, {2, 0, 1}, {2, 1, 2}, {3, 0, 3}, {16, 0, 3}, {17, 0, 17}, {32771, 0, 32771},
               {40000, 0, 32771}};
  for (auto &c : cases) EXPECT_EQ(compute_bucket_count(&info, codes.data(), c.n, c.zuk), c.buckets) << c.n;
  // The optimised search never takes a multiple of 32 for ".zuk.hash", and
  // with evenly spread codes it finds a size below its starting 2n + 1.
  info.optimize_hash = true;
  unsigned long b = compute_bucket_count(&info, codes.data(), 64, 1);
  EXPECT_NE(b % 32, 0u);
  EXPECT_GE(b, 16u);
  EXPECT_LE(b, 129u);
  EXPECT_LT(compute_bucket_count(&info, codes.data(), 64, 0), 128u);
}

TEST_F(ElfLink, DynamicSymbolSectionIndices) {
  elf_internal_sym sym{};
  sym.st_shndx = 0xfeff;
  EXPECT_TRUE(check_dynsym(output, &sym));
  sym.st_shndx = 0xfffffff1u;  // absolute
  EXPECT_TRUE(check_dynsym(output, &sym));
  sym.st_shndx = 0xff00;
  msgs.clear();
  EXPECT_FALSE(check_dynsym(output, &sym));
  EXPECT_EQ(oxl_get_error(), oxl_error_nonrepresentable_section);
  EXPECT_EQ(msgs.size(), 1u);
}

TEST_F(ElfLink, DynamicSymbolRecording) {
  elf_link_hash_table *htab = elf_hash_table(&info);
  const struct {
    const char *name;
    unsigned int visibility;
    oxl_link_hash_type type;
    bool dynamic, forced;
  } cases[] = {
      {"plain", STV_DEFAULT, link_sym_defined, true, false},
      {"hidden_def", STV_HIDDEN, link_sym_defined, false, true},
      {"hidden_ref", STV_HIDDEN, link_sym_undefined, true, false},
      {"versioned@@V2", STV_DEFAULT, link_sym_defined, true, false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    elf_link_hash_entry *h =
        reinterpret_cast<elf_link_hash_entry *>(oxl_link_hash_lookup(info.hash, c.name, true, false, false));
    h->root.type = c.type;
    h->other = c.visibility;
    ASSERT_TRUE(oxl_elf_link_record_dynamic_symbol(&info, h));
    EXPECT_EQ(h->dynamic_index != -1, c.dynamic);
    EXPECT_EQ(bool(h->forced_local), c.forced);
    EXPECT_STREQ(h->root.root.string, c.name);
  }
  // Renumbering gives 1..n and counts the null symbol.
  uint32_t sections;
  EXPECT_EQ(_oxl_elf_link_renumber_dynsyms(output, &info, &sections), 4u);
  EXPECT_EQ(sections, 0u);
  EXPECT_EQ(htab->dynamic_symbol_count, 4u);
  // A provided name that nothing mentions is not made.
  EXPECT_TRUE(oxl_elf_record_link_assignment(output, &info, "never_seen", true, false));
  EXPECT_EQ(entry("never_seen"), nullptr);
}

TEST_F(ElfLink, MergedStringsAndConstants) {
  ASSERT_TRUE(add("link/strings_a.o"));
  ASSERT_TRUE(add("link/strings_b.o"));
  oxl *a = inputs[0], *b = inputs[1];
  oxl_section *sa = oxl_get_section_by_name(a, ".rodata.str1.1");
  oxl_section *sb = oxl_get_section_by_name(b, ".rodata.str1.1");
  oxl_section *ca = oxl_get_section_by_name(a, ".rodata.cst8");
  oxl_section *cb = oxl_get_section_by_name(b, ".rodata.cst8");
  ASSERT_TRUE(sa && sb && ca && cb);
  ASSERT_TRUE(_oxl_elf_merge_sections(output, &info));
  // "hello" is kept once, in the first object; "lo" lives inside it.
  EXPECT_EQ(sa->size, 6u);
  EXPECT_TRUE(sb->flags & SEC_EXCLUDE);
  EXPECT_EQ(ca->size, 8u);
  EXPECT_TRUE(cb->flags & SEC_EXCLUDE);
  const struct {
    oxl_section *in;
    oxl_vma offset;
    oxl_section *out;
    oxl_vma mapped;
  } cases[] = {
      {sa, 0, sa, 0}, {sa, 3, sa, 3}, {sb, 0, sa, 3}, {sb, 1, sa, 4}, {sb, 3, sa, 0}, {sb, 5, sa, 2},
      {cb, 0, ca, 0}, {cb, 4, ca, 4},
  };
  for (auto &c : cases) {
    oxl_section *s = c.in;
    EXPECT_EQ(_oxl_merged_section_offset(output, &s, elf_section_data_of(c.in)->sec_info, c.offset), c.mapped)
        << c.in->owner->filename << " " << c.in->name << "+" << c.offset;
    EXPECT_EQ(s, c.out);
  }
  // Symbols follow their strings.
  oxl_link_hash_traverse(info.hash, _oxl_elf_link_sec_merge_syms, output);
  elf_link_hash_entry *lo = entry("tail_lo");
  EXPECT_EQ(lo->root.u.def.section, sa);
  EXPECT_EQ(lo->root.u.def.value, 3u);
  EXPECT_EQ(entry("second_const")->root.u.def.section, ca);
  // Offsets past the end report and map to the end.
  msgs.clear();
  oxl_section *s = sa;
  EXPECT_EQ(_oxl_merged_section_offset(output, &s, elf_section_data_of(sa)->sec_info, 9), 6u);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], "link/strings_a.o: access beyond end of merged section (9)");
}

// ------------------------------------------------------------ exception frames

// Builds ".eh_frame" contents record by record, with the relocations that
// go with them.
struct frames {
  std::vector<uint8_t> data;
  std::vector<std::pair<uint32_t, uint32_t>> rels;  // offset, info
  void u8(uint8_t b) { data.push_back(b); }
  void str(const char *s) { data.insert(data.end(), s, s + strlen(s) + 1); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; i++) data.push_back(uint8_t(v >> (8 * i)));
  }
  void reloc(uint32_t sym, uint32_t type) { rels.push_back({uint32_t(data.size()), (sym << 8) | type}); }
  uint32_t begin() {
    uint32_t at = uint32_t(data.size());
    u32(0);
    return at;
  }
  // Fills in the length, after nops up to a multiple of PAD.
  void end(uint32_t at, unsigned pad = 4) {
    while ((data.size() - at) % pad) u8(0);
    put(at, uint32_t(data.size() - at - 4));
  }
  void put(size_t at, uint32_t v) { put_to(data, at, v); }
  static void put_to(std::vector<uint8_t> &d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) d[at + i] = uint8_t(v >> (8 * i));
  }
  // A clang-style CIE: "zR", PC-relative signed 4-byte FDE addresses.
  uint32_t cie_zR() {
    uint32_t at = begin();
    u32(0);
    u8(1);
    str("zR");
    u8(1), u8(0x7c), u8(14), u8(1), u8(0x1b);
    u8(0x0c), u8(0x0d), u8(0);
    end(at);
    return at;
  }
  // An FDE for the code of section symbol SYM; the address field holds
  // VALUE (what relocation gives it, worked out by the test).
  uint32_t fde(uint32_t cie, uint32_t sym, uint32_t type, uint32_t value, bool z = true, unsigned pad = 4) {
    uint32_t at = begin();
    u32(at + 4 - cie);
    reloc(sym, type);
    u32(value);
    u32(16);
    if (z) u8(0);
    u8(0x41);  // DW_CFA_advance_loc 1
    end(at, pad);
    return at;
  }
};

std::vector<uint8_t> object_of(const frames &fr) {
  std::vector<uint8_t> rels;
  for (auto &r : fr.rels)
    for (uint32_t v : {r.first, r.second})
      for (int i = 0; i < 4; i++) rels.push_back(uint8_t(v >> (8 * i)));
  return ::object_with_frames(fr.data, rels);
}

uint32_t word_at(const std::vector<uint8_t> &v, size_t at) {
  return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// The link messages of the frame editor: a file and a section.
void record_frame_message(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  oxl *abfd = va_arg(ap, oxl *);
  oxl_section *sec = va_arg(ap, oxl_section *);
  va_end(ap);
  std::string m = format;
  m.replace(m.find("%B"), 2, abfd->filename);
  m.replace(m.find("%A"), 2, sec->name);
  messages->push_back(m);
}

class EhFrameLink : public ElfLink {
protected:
  std::vector<std::string> paths;
  oxl_section *out_text = nullptr, *out_eh = nullptr, *out_hdr = nullptr;

  void TearDown() override {
    ElfLink::TearDown();
    for (auto &p : paths) unlink(p.c_str());
  }
  oxl *object(const frames &fr) {
    std::string path = out_path + ".in" + std::to_string(paths.size());
    paths.push_back(path);
    auto bytes = object_of(fr);
    if (!write_bytes(path, bytes))
      return nullptr;
    // The library keeps the name it was given.
    return add(paths.back().c_str()) ? inputs.back() : nullptr;
  }
  // Output sections .text at 0x8000, .eh_frame at 0x9000 and the header at
  // 0xa000; each input's code sections follow one another, 16 bytes each.
  void place() {
    const uint32_t flags = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS;
    out_text = oxl_make_section_with_flags(output, ".text", flags | SEC_CODE);
    out_eh = oxl_make_section_with_flags(output, ".eh_frame", flags | SEC_READONLY);
    out_hdr = oxl_make_section_with_flags(output, ".eh_frame_hdr", flags | SEC_READONLY);
    out_text->vma = out_text->lma = 0x8000;
    out_eh->vma = out_eh->lma = 0x9000;
    out_hdr->vma = out_hdr->lma = 0xa000;
    out_hdr->output_section = out_hdr;
    oxl_vma text = 0;
    for (oxl *f = info.input_oxls; f; f = f->link_next)
      for (oxl_section *s = f->sections; s; s = s->next) {
        if (strncmp(s->name, ".text", 5) == 0) {
          s->output_section = (s->flags & SEC_EXCLUDE) ? oxl_abs_section : out_text;
          s->output_offset = text;
          if (!(s->flags & SEC_EXCLUDE)) text += 16;
        } else if (strcmp(s->name, ".eh_frame") == 0) {
          s->output_section = out_eh;
        }
      }
    oxl_set_section_size(output, out_text, text);
    _oxl_elf_eh_frame_hdr_info(&info)->hdr_sec = out_hdr;
    info.make_eh_frame_header = true;
    _oxl_elf_maybe_strip_eh_frame_hdr(&info);
  }
  // After discarding: the inputs' frames follow one another.
  void size_frames() {
    oxl_vma at = 0;
    for (oxl *f = info.input_oxls; f; f = f->link_next) {
      oxl_section *s = oxl_get_section_by_name(f, ".eh_frame");
      s->output_offset = at;
      at += s->size;
    }
    oxl_set_section_size(output, out_eh, at);
    oxl_set_section_size(output, out_hdr, out_hdr->size);
  }
  // Writes an input's frames from the given relocated contents.
  void write(oxl *f, std::vector<uint8_t> relocated) {
    oxl_section *s = oxl_get_section_by_name(f, ".eh_frame");
    ASSERT_TRUE(_oxl_elf_write_section_eh_frame(output, &info, s, relocated.data()));
  }
  // The output's section contents once written and read back.
  std::vector<uint8_t> read_back(const char *name) {
    EXPECT_TRUE(oxl_close(output));
    output = oxl_openw((out_path + ".unused").c_str(), "elf32-littlearm");
    oxl_set_format(output, oxl_object);
    paths.push_back(out_path + ".unused");
    oxl *f = oxl_openr(out_path.c_str(), nullptr);
    std::vector<uint8_t> bytes;
    if (f && oxl_check_format(f, oxl_object)) {
      oxl_section *s = oxl_get_section_by_name(f, name);
      if (s) {
        bytes.resize(s->size);
        oxl_get_section_contents(f, s, bytes.data(), 0, s->size);
      }
    }
    if (f) oxl_close(f);
    return bytes;
  }
};

// Two inputs with the same CIE: one CIE in the output; the three FDEs'
// rows sorted in a 36-byte header; the padding nops of each FDE cut and
// put back only to the address size.
TEST_F(EhFrameLink, IdenticalCiesMergeAndTheHeaderIsSorted) {
  frames a, b;
  uint32_t ca = a.cie_zR();
  a.fde(ca, 2, 3, 0);  // .text.g first
  a.fde(ca, 1, 3, 0);
  uint32_t cb = b.cie_zR();
  b.fde(cb, 1, 3, 0, true, 24);  // 18 bytes of record padded to 24
  ASSERT_EQ(a.data.size(), 60u);
  ASSERT_EQ(b.data.size(), 44u);
  oxl *fa = object(a), *fb = object(b);
  ASSERT_TRUE(fa && fb);
  place();
  ASSERT_TRUE(oxl_elf_discard_info(output, &info));
  oxl_section *ea = oxl_get_section_by_name(fa, ".eh_frame"), *eb = oxl_get_section_by_name(fb, ".eh_frame");
  EXPECT_EQ(ea->size, 60u);
  EXPECT_EQ(eb->size, 20u);  // the CIE went; the FDE is 18 bytes rounded to 20
  EXPECT_EQ(out_hdr->size, 36u);
  size_frames();
  // Input offsets in the output: b's CIE is gone, its FDE moved to 0.
  const struct {
    oxl_section *sec;
    oxl_vma in, out;
  } offsets[] = {{ea, 20, 20}, {ea, 28, 28}, {eb, 0, oxl_vma(-1)}, {eb, 19, oxl_vma(-1)}, {eb, 20, 0},
                 {eb, 28, 8},  {eb, 44, 20}};
  for (auto &o : offsets) EXPECT_EQ(_oxl_elf_section_offset(output, &info, o.sec, o.in), o.out) << o.in;

  // The relocated values: S - P, with P the field's input place in the
  // output (a's frames at 0x9000, b's at 0x903c).
  auto pcrel = [](uint32_t s, uint32_t p) { return uint32_t(s - p); };
  std::vector<uint8_t> ra = a.data, rb = b.data;
  frames::put_to(ra, 28, pcrel(0x8010, 0x9000 + 28));
  frames::put_to(ra, 48, pcrel(0x8000, 0x9000 + 48));
  frames::put_to(rb, 28, pcrel(0x8020, 0x903c + 28));
  write(fa, ra);
  write(fb, rb);
  ASSERT_TRUE(_oxl_elf_write_section_eh_frame_hdr(output, &info));
  std::vector<uint8_t> hdr = read_back(".eh_frame_hdr");
  ASSERT_EQ(hdr.size(), 36u);
  EXPECT_EQ(hdr[0], 1);
  EXPECT_EQ(hdr[1], 0x1b);
  EXPECT_EQ(hdr[2], 0x03);
  EXPECT_EQ(hdr[3], 0x3b);
  EXPECT_EQ(word_at(hdr, 4), uint32_t(0x9000 - 0xa004));
  EXPECT_EQ(word_at(hdr, 8), 3u);
  const uint32_t rows[][2] = {{0x8000, 0x9000 + 40}, {0x8010, 0x9000 + 20}, {0x8020, 0x903c}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(word_at(hdr, 12 + 8 * i), rows[i][0] - 0xa000) << i;
    EXPECT_EQ(word_at(hdr, 16 + 8 * i), rows[i][1] - 0xa000) << i;
  }
}

TEST_F(EhFrameLink, WrittenFramesPointAtTheMergedCie) {
  frames a, b;
  a.fde(a.cie_zR(), 1, 3, 0);
  b.fde(b.cie_zR(), 1, 3, 0, true, 24);
  oxl *fa = object(a), *fb = object(b);
  ASSERT_TRUE(fa && fb);
  place();
  oxl_elf_discard_info(output, &info);
  size_frames();
  std::vector<uint8_t> ra = a.data, rb = b.data;
  frames::put_to(ra, 28, uint32_t(0x8000 - (0x9000 + 28)));
  frames::put_to(rb, 28, uint32_t(0x8010 - (0x9028 + 28)));
  write(fa, ra);
  write(fb, rb);
  std::vector<uint8_t> out = read_back(".eh_frame");
  ASSERT_EQ(out.size(), 60u);
  EXPECT_TRUE(std::equal(a.data.begin(), a.data.begin() + 20, out.begin()));
  // b's FDE: length 16, CIE pointer back to offset 0 from 0x28 + 4, the
  // address field made right for its new place, two nops of padding.
  EXPECT_EQ(word_at(out, 40), 16u);
  EXPECT_EQ(word_at(out, 44), 44u);
  EXPECT_EQ(word_at(out, 48), uint32_t(0x8010 - (0x9028 + 8)));
  EXPECT_EQ(word_at(out, 52), 16u);
  const uint8_t tail[] = {0, 0x41, 0, 0};
  EXPECT_TRUE(std::equal(tail, tail + 4, out.begin() + 56));
}

// Garbage collection keeps the frames of kept code, and what their CIE's
// personality names; the FDE of removed code goes and maps to -1.
TEST_F(EhFrameLink, FramesOfCollectedCodeGo) {
  frames a;
  uint32_t cie = a.begin();
  a.u32(0);
  a.u8(1);
  a.str("zPR");
  a.u8(1), a.u8(0x7c), a.u8(14), a.u8(6), a.u8(0x00);
  a.reloc(3, 2);  // the personality routine in .text.p
  a.u32(0);
  a.u8(0x1b);
  a.end(cie);
  uint32_t g = a.fde(cie, 2, 3, 0);
  uint32_t f = a.fde(cie, 1, 3, 0);
  oxl *fa = object(a);
  ASSERT_TRUE(fa);
  oxl_get_section_by_name(fa, ".text.f")->flags |= SEC_KEEP;
  oxl_get_section_by_name(fa, ".eh_frame")->flags |= SEC_KEEP;
  ASSERT_TRUE(oxl_elf_gc_sections(output, &info));
  EXPECT_TRUE(oxl_get_section_by_name(fa, ".text.g")->flags & SEC_EXCLUDE);
  EXPECT_FALSE(oxl_get_section_by_name(fa, ".text.f")->flags & SEC_EXCLUDE);
  EXPECT_FALSE(oxl_get_section_by_name(fa, ".text.p")->flags & SEC_EXCLUDE);
  place();
  ASSERT_TRUE(oxl_elf_discard_info(output, &info));
  oxl_section *eh = oxl_get_section_by_name(fa, ".eh_frame");
  EXPECT_EQ(eh->stored_size, a.data.size());
  EXPECT_EQ(eh->size, a.data.size() - 20);
  EXPECT_EQ(_oxl_elf_section_offset(output, &info, eh, g + 8), oxl_vma(-1));
  EXPECT_EQ(_oxl_elf_section_offset(output, &info, eh, f + 8), oxl_vma(g + 8));
  EXPECT_EQ(out_hdr->size, 8u + 4 + 8);
}

// A shared link: an absolute personality of a "zP" CIE becomes
// PC-relative, 'R' is added after 'z' with a PC-relative FDE encoding, and
// the FDEs' absolute addresses become PC-relative.
TEST_F(EhFrameLink, SharedOutputMakesAddressesRelative) {
  info.shared_output = true;
  info.executable_output = false;
  frames a;
  uint32_t cie = a.begin();
  a.u32(0);
  a.u8(1);
  a.str("zP");
  a.u8(1), a.u8(0x7c), a.u8(14), a.u8(5), a.u8(0x00);
  a.reloc(3, 2);
  a.u32(0);
  a.u8(0x0c), a.u8(0x0d), a.u8(0);
  a.end(cie);
  ASSERT_EQ(a.data.size(), 24u);
  uint32_t f = a.fde(cie, 1, 2, 0);
  oxl *fa = object(a);
  ASSERT_TRUE(fa);
  place();
  msgs.clear();
  oxl_elf_discard_info(output, &info);
  oxl_section *eh = oxl_get_section_by_name(fa, ".eh_frame");
  EXPECT_EQ(eh->size, 28u + 20);
  // Fields that need no run-time relocation any more.
  EXPECT_EQ(_oxl_elf_section_offset(output, &info, eh, 17), oxl_vma(-2));
  EXPECT_EQ(_oxl_elf_section_offset(output, &info, eh, f + 8), oxl_vma(-2));
  EXPECT_EQ(_oxl_elf_section_offset(output, &info, eh, f + 12), oxl_vma(f + 12 + 4));  // moved by what the CIE grew
  size_frames();
  std::vector<uint8_t> r = a.data;
  frames::put_to(r, 17, 0x8020);  // .text.p
  frames::put_to(r, f + 8, 0x8000);
  write(fa, r);
  std::vector<uint8_t> out = read_back(".eh_frame");
  ASSERT_EQ(out.size(), 48u);
  const uint8_t cie_out[] = {24, 0, 0, 0, 0, 0, 0, 0, 1, 'z', 'R', 'P', 0, 1, 0x7c, 14, 6, 0x1b, 0x1b};
  EXPECT_TRUE(std::equal(cie_out, cie_out + sizeof cie_out, out.begin()));
  EXPECT_EQ(word_at(out, 19), uint32_t(0x8020 - (0x9000 + 19)));
  const uint8_t insns[] = {0x0c, 0x0d, 0, 0, 0};
  EXPECT_TRUE(std::equal(insns, insns + 5, out.begin() + 23));
  EXPECT_EQ(word_at(out, 28), 16u);
  EXPECT_EQ(word_at(out, 32), 32u);
  EXPECT_EQ(word_at(out, 36), uint32_t(0x8000 - (0x9000 + 36)));
  EXPECT_TRUE(msgs.empty());
}

// Sections that do not parse are copied unedited and cost only the table.
TEST_F(EhFrameLink, HostileSectionsAreLeftUnedited) {
  const struct {
    const char *what;
    std::function<void(frames &)> make;
  } cases[] = {
      {"64-bit length", [](frames &fr) { fr.u32(0xffffffffu), fr.u32(0), fr.u32(0); }},
      {"truncated CIE", [](frames &fr) { fr.u32(12), fr.u32(0), fr.u8(1); }},
      {"unknown augmentation",
       [](frames &fr) {
         uint32_t at = fr.begin();
         fr.u32(0), fr.u8(1), fr.str("zQ"), fr.u8(1), fr.u8(0x7c), fr.u8(14), fr.u8(0);
         fr.end(at);
       }},
      {"LEB128 past the end",
       [](frames &fr) {
         uint32_t at = fr.begin();
         fr.u32(0), fr.u8(1), fr.str("zR"), fr.u8(0x81), fr.u8(0x82), fr.u8(0x83);
         fr.put(at, uint32_t(fr.data.size() - at - 4));
       }},
      {"FDE without its CIE", [](frames &fr) { fr.fde(0, 1, 3, 0); }},
      {"bad version",
       [](frames &fr) {
         uint32_t at = fr.begin();
         fr.u32(0), fr.u8(2), fr.str(""), fr.u8(1), fr.u8(0x7c), fr.u8(14);
         fr.end(at);
       }},
      {"set_loc in a CIE",
       [](frames &fr) {
         uint32_t at = fr.begin();
         fr.u32(0), fr.u8(1), fr.str(""), fr.u8(1), fr.u8(0x7c), fr.u8(14), fr.u8(0x01), fr.u32(0);
         fr.end(at);
       }},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    frames fr;
    c.make(fr);
    if (fr.rels.empty()) fr.rels.push_back({0, 0});
    oxl *f = object(fr);
    ASSERT_TRUE(f);
  }
  place();
  eh_frame_hdr_info *hdr = _oxl_elf_eh_frame_hdr_info(&info);
  EXPECT_TRUE(hdr->table);
  msgs.clear();
  info.callbacks = &cb;
  cb.einfo = record_frame_message;
  oxl_elf_discard_info(output, &info);
  ASSERT_EQ(msgs.size(), std::size(cases));
  for (size_t i = 0; i < msgs.size(); i++) {
    oxl_section *eh = oxl_get_section_by_name(inputs[i], ".eh_frame");
    EXPECT_EQ(msgs[i], "%P: error in " + std::string(inputs[i]->filename) +
                           "(.eh_frame); no .eh_frame_hdr table will be created.\n");
    EXPECT_EQ(eh->stored_size, 0u);
    EXPECT_EQ(elf_section_data_of(eh)->sec_info, nullptr);
    EXPECT_EQ(_oxl_elf_section_offset(output, &info, eh, 4), 4u);
  }
  EXPECT_FALSE(hdr->table);
  // A later request for the table cannot bring it back.
  _oxl_elf_maybe_strip_eh_frame_hdr(&info);
  EXPECT_FALSE(hdr->table);
}

// ------------------------------------------------------------ stabs

// Two units that include the same header (with other type numbers): the
// second's block becomes an N_EXCL reference and its header goes; a
// function whose code is discarded loses its records; one header and one
// string table are written.
TEST_F(ElfLink, StabsMergeAcrossInputs) {
  ASSERT_TRUE(add("link/stabs_a.o"));
  ASSERT_TRUE(add("link/stabs_b.o"));
  oxl *a = inputs[0], *b = inputs[1];
  oxl_section *sa = oxl_get_section_by_name(a, ".stab"), *sb = oxl_get_section_by_name(b, ".stab");
  ASSERT_TRUE(sa && sb);
  EXPECT_EQ(sa->size, 96u);
  EXPECT_EQ(sb->size, 36u);
  stab_info *sinfo = _oxl_elf_stab_info(&info);
  ASSERT_TRUE(sinfo && sinfo->stabstr);
  const std::string strings = std::string("\0a.c\0h.h\0int:t(1,1)=r(1,1);0;1;\0used:F(0,1)\0dropped:F(0,1)\0", 59) +
                              std::string("other:F(0,1)\0", 13);
  EXPECT_EQ(sinfo->stabstr->size, strings.size());
  EXPECT_TRUE(oxl_get_section_by_name(b, ".stabstr")->flags & SEC_EXCLUDE);
  const oxl_vma gone = oxl_vma(-1);
  const struct {
    oxl_section *sec;
    oxl_vma in, out;
  } before[] = {{sb, 0, gone}, {sb, 12, 0}, {sb, 24, gone}, {sb, 36, gone}, {sb, 48, 12}, {sb, 60, 24},
                {sb, 72, 36},  {sa, 84, 84}};
  for (auto &c : before) EXPECT_EQ(_oxl_elf_section_offset(output, &info, c.sec, c.in), c.out) << c.in;

  // Layout: the dropped function's code is discarded.
  const uint32_t flags = SEC_HAS_CONTENTS | SEC_DEBUGGING;
  oxl_section *out_stab = oxl_make_section_with_flags(output, ".stab", flags);
  oxl_section *out_str = oxl_make_section_with_flags(output, ".stabstr", flags);
  oxl_section *out_text = oxl_make_section_with_flags(output, ".text", SEC_ALLOC | SEC_CODE);
  for (oxl *f : {a, b})
    for (oxl_section *s = f->sections; s; s = s->next)
      s->output_section = strcmp(s->name, ".text.dropped") == 0 ? oxl_abs_section
                          : strcmp(s->name, ".stab") == 0       ? out_stab
                                                                : out_text;
  sinfo->stabstr->output_section = out_str;
  ASSERT_TRUE(oxl_elf_discard_info(output, &info));
  EXPECT_EQ(sa->size, 72u);
  const struct {
    oxl_vma in, out;
  } after[] = {{48, 48}, {60, 60}, {72, gone}, {84, gone}, {96, 72}};
  for (auto &c : after) EXPECT_EQ(_oxl_elf_section_offset(output, &info, sa, c.in), c.out) << c.in;

  sb->output_offset = sa->size;
  oxl_set_section_size(output, out_stab, sa->size + sb->size);
  oxl_set_section_size(output, out_str, sinfo->stabstr->size);
  for (oxl_section *s : {sa, sb}) {
    std::vector<uint8_t> contents(s->stored_size);
    ASSERT_TRUE(oxl_get_section_contents(s->owner, s, contents.data(), 0, s->stored_size));
    ASSERT_TRUE(_oxl_write_section_stabs(output, sinfo, s, &elf_section_data_of(s)->sec_info, contents.data()));
  }
  ASSERT_TRUE(_oxl_write_stab_strings(output, sinfo));
  ASSERT_TRUE(oxl_close(output));
  output = oxl_openw((out_path + ".unused").c_str(), "elf32-littlearm");
  oxl_set_format(output, oxl_object);
  oxl *f = oxl_openr(out_path.c_str(), nullptr);
  ASSERT_TRUE(f && oxl_check_format(f, oxl_object));
  std::vector<uint8_t> stab(108), str(strings.size());
  ASSERT_TRUE(oxl_get_section_contents(f, oxl_get_section_by_name(f, ".stab"), stab.data(), 0, 108));
  ASSERT_TRUE(oxl_get_section_contents(f, oxl_get_section_by_name(f, ".stabstr"), str.data(), 0, str.size()));
  oxl_close(f);
  unlink((out_path + ".unused").c_str());
  EXPECT_EQ(std::string(str.begin(), str.end()), strings);
  auto rec = [&](int i, unsigned field) {
    const uint8_t *p = &stab[12 * i];
    return field == 4 ? p[4] : field == 6 ? uint32_t(p[6] | p[7] << 8) : word_at(stab, 12 * i + field);
  };
  // The header: the merged strings' size and the records after it.
  EXPECT_EQ(rec(0, 4), 0u);
  EXPECT_EQ(rec(0, 8), strings.size());
  EXPECT_EQ(rec(0, 6), 8u);
  // Both header blocks carry the same total; the characters after '(' that
  // are digits do not count.
  uint32_t sum = 0;
  for (char c : std::string("int:t(,1)=r(,1);0;1;")) sum += uint8_t(c);
  EXPECT_EQ(rec(1, 4), 0x82u);
  EXPECT_EQ(rec(1, 8), sum);
  EXPECT_EQ(rec(6, 4), 0xc2u);
  EXPECT_EQ(rec(6, 0), 5u);
  EXPECT_EQ(rec(6, 8), sum);
  // b's function follows, its name in the shared strings.
  EXPECT_EQ(rec(7, 4), 0x24u);
  EXPECT_EQ(rec(7, 0), 59u);
  EXPECT_EQ(rec(4, 0), 32u);
}

} // namespace
