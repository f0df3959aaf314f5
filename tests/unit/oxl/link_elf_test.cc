// The ELF link table: entries, symbol addition from objects and shared
// objects, symbol merging, archives, relocation reading and garbage
// collection over long chains.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "elf_builder.h"
#include "oxl/elflink.h"
#include "oxl/merge.h"
#include "oxl/oxl.h"

namespace {

std::vector<std::string> *messages;

std::string file_name(oxl *f) { return f ? f->filename : "(null)"; }

// %B and %A take their arguments first, the rest as printf.
void record_message(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string rest;
  std::vector<std::string> fa;
  for (const char *p = format; *p; p++)
    if (p[0] == '%' && (p[1] == 'B' || p[1] == 'A')) {
      fa.push_back(p[1] == 'B' ? file_name(va_arg(ap, oxl *)) : va_arg(ap, oxl_section *)->name);
      ++p;
    }
  char buf[512];
  std::string f2;
  size_t k = 0;
  for (const char *p = format; *p; p++) {
    if (p[0] == '%' && (p[1] == 'B' || p[1] == 'A')) {
      for (char c : fa[k++]) {
        f2 += c;
        if (c == '%') f2 += '%';
      }
      ++p;
    } else {
      f2 += *p;
    }
  }
  vsnprintf(buf, sizeof buf, f2.c_str(), ap);
  va_end(ap);
  messages->push_back(buf);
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
  test_elf e;
  test_section text;
  text.name = ".text";
  text.flags = 6;
  text.data.assign(8, 0);
  test_section symtab;
  symtab.name = ".symtab";
  symtab.type = 2;
  symtab.entsize = 16;
  symtab.link = 3;
  symtab.info = 1;
  symtab.data.assign(32, 0);
  test_section strtab;
  strtab.name = ".strtab";
  strtab.type = 3;
  strtab.data.assign(1, 0);
  test_section rel;
  rel.name = ".rel.text";
  rel.type = 9;
  rel.entsize = 8;
  rel.link = 2;
  rel.info = 1;
  // Offset 4, symbol 5 (of 2), type R_ARM_ABS32.
  rel.data = {4, 0, 0, 0, 2, 5, 0, 0};
  e.sections = {text, symtab, strtab, rel};
  return e.bytes();
}

TEST_F(ElfLink, BadRelocationSymbolIndex) {
  auto bytes = object_with_bad_reloc_index();
  std::string path = out_path + ".bad";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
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
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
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
  EXPECT_EQ(msgs.size(), 1u);
}

} // namespace
