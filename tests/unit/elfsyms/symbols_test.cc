// ELF symbol tables, relocation tables and the ARM symbol conventions, on
// small files built in memory and on the ARM fixtures.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include <stdexcept>

#include "elf_builder.h"
#include "oxl/elf-syms.h"
#include "oxl/oxl.h"

namespace {

// Text collected by capture. It only grows, so a test clears it before installing the handler;
// otherwise a search could match a message left by an earlier test.
std::string messages;
// Replaces the library's error handler during a test. printf does not know "%B", so its argument,
// a file record, is taken from the list first and its filename put in the format; vsnprintf then
// formats what remains. This holds only while "%B" is the first conversion in the message. Text
// past 511 characters is cut off.
void capture(const char *fmt, ...) {
  std::string f = fmt;
  va_list ap;
  va_start(ap, fmt);
  size_t b = f.find("%B");
  if (b != std::string::npos) {
    oxl *abfd = va_arg(ap, oxl *);
    f.replace(b, 2, abfd->filename);
  }
  char buf[512];
  vsnprintf(buf, sizeof buf, f.c_str(), ap);
  va_end(ap);
  messages += buf;
  messages += '\n';
}

// One symbol as the file will store it: bind and type are the two halves of st_info, and shndx
// goes out as the raw 16 bits, so reserved values such as 0xfff1 can be given directly.
struct raw_sym {
  std::string name;
  uint32_t value, size;
  uint8_t bind, type;
  uint16_t shndx;
};

// Appends the lowest byte first whatever the host's byte order: 0x12345 becomes 45 23 01 00.
void put32(std::vector<uint8_t> &v, uint32_t x) {
  for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (8 * i)));
}
void put16(std::vector<uint8_t> &v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

// A little-endian ARM file: .text (index 1, at ADDR), .data (2), .symtab
// (3), .strtab (4), and optionally .rel.text (5) with the given entries
// (offset, info).
test_elf build(const std::vector<raw_sym> &syms, uint16_t type = 1, uint32_t addr = 0,
               const std::vector<std::pair<uint32_t, uint32_t>> &rels = {}) {
  // The order of the push_back calls below fixes the section indices. The link and info values,
  // and the shndx values written in the tests, are plain numbers that depend on it, so a new
  // section belongs at the end.
  test_elf e;
  e.type = type;
  test_section text;
  text.name = ".text";
  text.flags = 6;
  text.addr = addr;
  text.data.assign(64, 0);
  e.sections.push_back(text);
  test_section data;
  data.name = ".data";
  data.flags = 3;
  // Placed beyond the 64 bytes of .text, so the two sections have distinct, non-overlapping
  // addresses.
  data.addr = addr + 0x100;
  data.data.assign(16, 0);
  e.sections.push_back(data);
  test_section symtab, strtab;
  symtab.name = ".symtab";
  symtab.type = 2;
  symtab.link = 4;
  symtab.entsize = 16;
  symtab.align = 4;
  // Offset 0 of a string table must hold an empty string, which is what a name offset of 0 refers
  // to. Real names therefore start at 1: "a" and "b" land at offsets 1 and 3.
  std::string strings(1, '\0');
  // Entry 0 of a symbol table is the null symbol, so the first symbol given gets index 1.
  symtab.data.assign(16, 0);
  unsigned int locals = 1;
  for (const raw_sym &s : syms) {
    uint32_t off = 0;
    if (!s.name.empty()) {
      off = uint32_t(strings.size());
      strings += s.name;
      strings += '\0';
    }
    put32(symtab.data, off);
    put32(symtab.data, s.value);
    put32(symtab.data, s.size);
    // Binding in the high four bits, type in the low four: bind 1 with type 2 gives 0x12, and bind
    // 10 with type 1 gives 0xa1.
    symtab.data.push_back(uint8_t(s.bind << 4 | s.type));
    symtab.data.push_back(0);
    put16(symtab.data, s.shndx);
    if (s.bind == 0) locals++;
  }
  // sh_info is the index of the first non-local symbol. The count starts at 1 for the null entry
  // and nothing is sorted here, so callers must list their local symbols before the others for
  // this number to be right.
  symtab.info = locals;
  strtab.name = ".strtab";
  strtab.type = 3;
  strtab.data.assign(strings.begin(), strings.end());
  e.sections.push_back(symtab);
  e.sections.push_back(strtab);
  if (!rels.empty()) {
    test_section rel;
    rel.name = ".rel.text";
    rel.type = 9;
    // link names the symbol table and info the section the entries apply to, .text. The entries
    // are REL records of 8 bytes, with no addend field.
    rel.link = 3;
    rel.info = 1;
    rel.entsize = 8;
    rel.flags = 0x40;
    for (auto [off, info] : rels) {
      put32(rel.data, off);
      put32(rel.data, info);
    }
    e.sections.push_back(rel);
  }
  return e;
}

// An opened file together with its symbol array. The array is empty until read() is called, and
// the record is closed when the object goes out of scope, so pointers taken from it must not be
// used after that.
struct opened {
  std::string path;
  oxl *abfd = nullptr;
  // Filled by read(). Relocation calls in the tests take this same array, whose first element is
  // symbol 1 of the file because the null entry is left out.
  std::vector<oxl_symbol *> syms;
  long count = -1;
  explicit opened(const std::vector<uint8_t> &bytes) {
    char name[] = "/tmp/elfsyms-test-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    // Set only for temporary files. The destructor unlinks the file when this is not empty, so a
    // fixture opened by name stays on disk.
    path = name;
    // The library keeps the name it is given: hand it one that lasts.
    abfd = oxl_openr(path.c_str(), nullptr);
    EXPECT_TRUE(abfd && oxl_check_format(abfd, oxl_object)) << oxl_errmsg(oxl_get_error());
  }
  explicit opened(const char *fixture) {
    abfd = oxl_openr(fixture, nullptr);
    // The test fails here, with the reason, rather than on a null record.
    if (abfd == nullptr)
      throw std::runtime_error(std::string(fixture) + ": " + oxl_errmsg(oxl_get_error()));
    EXPECT_TRUE(oxl_check_format(abfd, oxl_object)) << fixture;
  }
  long read() {
    long size = oxl_get_symtab_upper_bound(abfd);
    if (size < 0) return -1;
    // The bound is in bytes, hence the division, and one spare slot is added. Filling the slots
    // with a non-null pattern means that a null found after the last symbol was written by the
    // library and was not there beforehand.
    syms.assign(size_t(size) / sizeof(oxl_symbol *) + 1, reinterpret_cast<oxl_symbol *>(1));
    count = oxl_canonicalize_symtab(abfd, syms.data());
    return count;
  }
  // Returns the first symbol of that name in table order, or null. Before a successful read()
  // count is -1, so the loop does not run and the result is null.
  oxl_symbol *find(const char *name) {
    for (long i = 0; i < count; i++)
      if (strcmp(syms[size_t(i)]->name, name) == 0) return syms[size_t(i)];
    return nullptr;
  }
  ~opened() {
    if (abfd) oxl_close(abfd);
    if (!path.empty()) unlink(path.c_str());
  }
};

// Goes from the generic symbol to the ELF record around it. This relies on the generic part being
// at the start of elf_symbol and on the symbol having come from an ELF file.
const elf_symbol *elf(const oxl_symbol *s) { return reinterpret_cast<const elf_symbol *>(s); }

TEST(ElfSymbols, CanonicalFormOfEachKind) {
  opened f(build({
                     {"$a", 0, 0, 0, 0, 1},
                     {"", 0, 0, 0, 3, 2},                  // section symbol of .data without a name
                     {"thumb_fn", 0x21, 4, 1, 2, 1},        // odd STT_FUNC value: Thumb
                     {"arm_fn", 0x10, 4, 1, 2, 1},
                     {"common_obj", 4, 8, 1, 1, 0xfff2},   // alignment 4, size 8
                     {"abs_sym", 0x1234, 0, 1, 0, 0xfff1},
                     {"weak_undef", 0, 0, 2, 0, 0},
                     {"weak_obj", 0, 4, 2, 1, 2},
                     {"undef", 0, 0, 1, 0, 0},
                     {"tls", 0, 4, 1, 6, 2},
                     {"ifunc", 0x8, 0, 1, 10, 1},
                     {"unique", 0x4, 4, 10, 1, 2},
                     {"bad_index", 0, 0, 1, 0, 40},
                 })
                 .bytes());
  // Fourteen entries are stored, but the null one is not handed out, so 13 are counted and slot 13
  // holds the terminator.
  ASSERT_EQ(f.read(), 13);
  EXPECT_EQ(f.syms[13], nullptr);
  // The expected results, matched by position with the list above, so both must be changed
  // together. A common symbol reports its size, 8, as its value instead of the alignment, 4, and
  // index 40, which no section has, falls back to the absolute section.
  struct expect {
    const char *name;
    oxl_vma value;
    const char *section;
    uint32_t flags;
    char letter;
  } table[] = {
      {"$a", 0, ".text", SYM_LOCAL, 't'},
      {".data", 0, ".data", SYM_LOCAL | SYM_SECTION_SYM | SYM_DEBUGGING, 'd'},
      {"thumb_fn", 0x20, ".text", SYM_GLOBAL | SYM_FUNCTION, 'T'},
      {"arm_fn", 0x10, ".text", SYM_GLOBAL | SYM_FUNCTION, 'T'},
      {"common_obj", 8, "*COM*", SYM_OBJECT, 'C'},
      {"abs_sym", 0x1234, "*ABS*", SYM_GLOBAL, 'A'},
      {"weak_undef", 0, "*UND*", SYM_WEAK, 'w'},
      {"weak_obj", 0, ".data", SYM_WEAK | SYM_OBJECT, 'V'},
      {"undef", 0, "*UND*", 0, 'U'},
      {"tls", 0, ".data", SYM_GLOBAL | SYM_THREAD_LOCAL, 'D'},
      {"ifunc", 8, ".text", SYM_GLOBAL | SYM_INDIRECT_FUNCTION, 'i'},
      {"unique", 4, ".data", SYM_UNIQUE | SYM_OBJECT, 'u'},
      {"bad_index", 0, "*ABS*", SYM_GLOBAL, 'A'},
  };
  for (size_t i = 0; i < std::size(table); i++) {
    SCOPED_TRACE(table[i].name);
    oxl_symbol *s = f.syms[i];
    EXPECT_STREQ(s->name, table[i].name);
    EXPECT_EQ(s->value, table[i].value);
    EXPECT_STREQ(s->section->name, table[i].section);
    EXPECT_EQ(s->flags, table[i].flags);
    EXPECT_EQ(oxl_decode_symclass(s), table[i].letter);
    EXPECT_EQ(s->owner, f.abfd);
  }
  // The Thumb mark moves from the address into the type: the stored 0x21 reads back as value 0x20,
  // and the internal type becomes STT_ARM_TFUNC.
  EXPECT_EQ(elf_st_type(elf(f.syms[2])->internal_elf_sym.st_info), STT_ARM_TFUNC);
  EXPECT_EQ(f.abfd->symbol_count, 13u);
}

TEST(ElfSymbols, NullEntryOnly) {
  opened f(build({}).bytes());
  // Even with no symbols to return there must be room for the terminating null, so the bound is
  // one pointer and not zero.
  EXPECT_EQ(oxl_get_symtab_upper_bound(f.abfd), long(sizeof(oxl_symbol *)));
  EXPECT_EQ(f.read(), 0);
  EXPECT_EQ(f.syms[0], nullptr);
  // No dynamic table: refused.
  EXPECT_EQ(oxl_get_dynamic_symtab_upper_bound(f.abfd), -1);
  EXPECT_EQ(oxl_get_error(), oxl_error_invalid_operation);
}

TEST(ElfSymbols, ExecutableValuesAreSectionOffsets) {
  // In an executable st_value is an address, and the section's address is subtracted on reading:
  // 0x8100 - 0x8000 = 0x100. The section comes from shndx alone, so "f" stays in .text although it
  // lies past that section's 64 bytes. oxl_symbol_info adds the address back.
  opened f(build({{"f", 0x8100, 4, 1, 2, 1}, {"d", 0x8104, 4, 1, 1, 2}}, 2, 0x8000).bytes());
  ASSERT_EQ(f.read(), 2);
  EXPECT_EQ(f.syms[0]->value, 0x100u);
  EXPECT_EQ(f.syms[1]->value, 0x4u);  // .data is at 0x8100
  oxl_syminfo info;
  oxl_symbol_info(f.syms[0], &info);
  EXPECT_EQ(info.value, 0x8100u);
}

TEST(ElfSymbols, EscapeIndexWithoutExtendedTableFails) {
  messages.clear();
  oxl_error_handler_type old = oxl_set_error_handler(capture);
  // 0xffff says that the real section index is kept in a separate SHT_SYMTAB_SHNDX section. build
  // makes no such section, so the index cannot be resolved and the whole read fails.
  opened f(build({{"x", 0, 0, 1, 0, 0xffff}}).bytes());
  EXPECT_EQ(f.read(), -1);
  oxl_set_error_handler(old);
  EXPECT_NE(messages.find("symbol number 1 references nonexistent SHT_SYMTAB_SHNDX section"), std::string::npos)
      << messages;
}

TEST(ElfSymbols, TableBeyondTheFileIsTruncated) {
  test_elf e = build({{"x", 0, 0, 1, 0, 1}});
  // The vector does not hold the null section, so element 2 is the section with index 3 in the
  // file.
  e.sections[2].size = 0x100000;  // .symtab claims far more than the file holds
  std::vector<uint8_t> bytes = e.bytes();
  opened f(bytes);
  EXPECT_EQ(f.read(), -1);
  EXPECT_EQ(oxl_get_error(), oxl_error_file_truncated);
}

TEST(ElfSymbols, SymbolCacheSlots) {
  std::vector<raw_sym> syms;
  // Each symbol's value equals its index in the table, so st_value alone tells which symbol a
  // cache slot holds.
  for (int i = 1; i < 40; i++) syms.push_back({"s" + std::to_string(i), uint32_t(i), 0, 1, 0, 1});
  opened f(build(syms).bytes());
  sym_cache cache{};
  elf_internal_sym *a = oxl_sym_from_r_symndx(&cache, f.abfd, 5);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->st_value, 5u);
  elf_internal_sym *b = oxl_sym_from_r_symndx(&cache, f.abfd, 37);
  // The result points into the cache itself, so a later lookup that lands in the same slot changes
  // what an earlier pointer shows. Indices 32 apart do this: after the second call, a also reads
  // 37.
  ASSERT_EQ(a, b);  // 5 and 37 share a slot; the second evicts the first
  EXPECT_EQ(b->st_value, 37u);
  EXPECT_EQ(cache.indx[5], 37u);
  // An unused slot holds -1, since 0 is a valid symbol index. The cache was passed in zeroed, so
  // the first lookup must have set this mark.
  EXPECT_EQ(cache.indx[6], static_cast<unsigned long>(-1));
  EXPECT_EQ(oxl_sym_from_r_symndx(&cache, f.abfd, 5)->st_value, 5u);
}

TEST(ElfSymbols, Hashes) {
  EXPECT_EQ(oxl_elf_hash(""), 0u);
  EXPECT_EQ(oxl_elf_zuk_hash(""), 5381u);
  // Worked by hand: h = (('a' << 4) + 'b') = 0x672.
  EXPECT_EQ(oxl_elf_hash("ab"), 0x672u);
  // One step multiplies the running value by 33 and adds the character: 5381 * 33 + 97 = 177670.
  EXPECT_EQ(oxl_elf_zuk_hash("a"), 5381u * 33 + 'a');
  // Long names fold the top nibble back in.
  EXPECT_EQ(oxl_elf_hash("printf"), 0x077905a6u);
}

TEST(ElfSymbols, ThumbConversionsRoundTrip) {
  opened f(build({}).bytes());
  uint8_t ext[16] = {};
  // The generic writer stores 0x8001 and STT_FUNC as they are. The ARM reader then sees an odd
  // function address, clears the low bit and changes the type; the ARM writer reverses both.
  elf_internal_sym in{0x8001, 4, 1, elf_st_info(STB_GLOBAL, STT_FUNC), 0, 1};
  oxl_elf32_swap_symbol_out(f.abfd, &in, ext, nullptr);
  elf_internal_sym back{};
  ASSERT_TRUE(elf32_arm_swap_symbol_in(f.abfd, ext, nullptr, &back));
  EXPECT_EQ(elf_st_type(back.st_info), STT_ARM_TFUNC);
  EXPECT_EQ(elf_st_bind(back.st_info), STB_GLOBAL);
  EXPECT_EQ(back.st_value, 0x8000u);
  elf32_arm_swap_symbol_out(f.abfd, &back, ext, nullptr);
  // Bytes 4 to 7 of an entry are st_value, lowest first, byte 12 is st_info, and bytes 14 and 15
  // are st_shndx.
  EXPECT_EQ(ext[4], 0x01);
  EXPECT_EQ(ext[5], 0x80);
  EXPECT_EQ(ext[12], elf_st_info(STB_GLOBAL, STT_FUNC));
  EXPECT_EQ(back.st_value, 0x8000u);  // the caller's record is unchanged
  // A Thumb function with section index 0 is undefined. The low bit is not set for it, so its
  // value goes out as 0 and not as 1.
  elf_internal_sym undef{0, 0, 1, elf_st_info(STB_GLOBAL, STT_ARM_TFUNC), 0, 0};
  elf32_arm_swap_symbol_out(f.abfd, &undef, ext, nullptr);
  EXPECT_EQ(ext[4], 0x00);
  // Reserved indices come back as negative numbers and go out as 16 bits.
  elf_internal_sym com{0, 0, 0, 0, 0, SHN_COMMON};
  oxl_elf32_swap_symbol_out(f.abfd, &com, ext, nullptr);
  EXPECT_EQ(ext[14], 0xf2);
  EXPECT_EQ(ext[15], 0xff);
  ASSERT_TRUE(oxl_elf32_swap_symbol_in(f.abfd, ext, nullptr, &back));
  EXPECT_EQ(back.st_shndx, SHN_COMMON);
  // A large real index needs the extended-index word.
  elf_internal_sym big{0, 0, 0, 0, 0, 0x12345};
  uint8_t shndx[4] = {};
  oxl_elf32_swap_symbol_out(f.abfd, &big, ext, shndx);
  EXPECT_EQ(ext[14], 0xff);
  EXPECT_EQ(ext[15], 0xff);
  EXPECT_EQ(shndx[0], 0x45);
  EXPECT_EQ(shndx[2], 0x01);
  // The same 16 bytes are refused without the extra word, because 0xffff alone does not give the
  // index. With the word, 45 23 01 00, it reads back as 0x12345.
  EXPECT_FALSE(oxl_elf32_swap_symbol_in(f.abfd, ext, nullptr, &back));
  ASSERT_TRUE(oxl_elf32_swap_symbol_in(f.abfd, ext, shndx, &back));
  EXPECT_EQ(back.st_shndx, 0x12345u);
}

TEST(ElfSymbols, SymbolTypesOfTheArmBackEnd) {
  elf_internal_sym s{};
  s.st_info = elf_st_info(STB_GLOBAL, STT_ARM_16BIT);
  // The second argument is the type known so far. STT_ARM_16BIT gives way to STT_OBJECT but
  // replaces STT_NOTYPE, whereas STT_ARM_TFUNC is returned even over STT_FUNC.
  EXPECT_EQ(elf32_arm_get_symbol_type(&s, STT_OBJECT), int(STT_OBJECT));
  EXPECT_EQ(elf32_arm_get_symbol_type(&s, STT_NOTYPE), int(STT_ARM_16BIT));
  s.st_info = elf_st_info(STB_GLOBAL, STT_ARM_TFUNC);
  EXPECT_EQ(elf32_arm_get_symbol_type(&s, STT_FUNC), int(STT_ARM_TFUNC));
  EXPECT_TRUE(elf32_arm_is_function_type(STT_ARM_TFUNC));
  EXPECT_TRUE(elf32_arm_is_function_type(STT_FUNC));
  EXPECT_FALSE(elf32_arm_is_function_type(STT_ZUK_IFUNC));
}

TEST(ArmMapping, SpecialNames) {
  // kinds is a mask of accepted name groups: "$a", "$t" and "$d" pass with 1 and "$f" with 2,
  // while "$b" is refused with 1 but accepted with 255. The letter must be followed by the end of
  // the name or a dot, so "$at" is refused and "$t.foo" is not.
  struct {
    const char *name;
    int kinds;
    bool special;
  } cases[] = {
      {"$a", 1, true},    {"$t.foo", 1, true}, {"$d.1", 1, true},   {"$A", 255, false}, {"$b", 1, false},
      {"$at", 255, false}, {"$b", 255, true},  {"$f", 2, true},    {"$f", 1, false},  {"a", 255, false},
  };
  for (auto &c : cases) EXPECT_EQ(oxl_is_arm_special_symbol_name(c.name, c.kinds), c.special) << c.name;
}

TEST(ArmMapping, SortOrderAndMaps) {
  // Two entries share address 0. qsort does not promise to keep equal elements in order, so the
  // comparison has to settle the tie by kind, 'a' before 't'.
  arm_map_entry e[3] = {{0x10, 'd'}, {0, 't'}, {0, 'a'}};
  qsort(e, 3, sizeof e[0], elf32_arm_compare_mapping);
  EXPECT_EQ(e[0].kind, 'a');
  EXPECT_EQ(e[1].kind, 't');
  EXPECT_EQ(e[2].address, 0x10u);
  opened f(build({{"$a", 0, 0, 0, 0, 1}, {"$t.x", 8, 0, 0, 0, 1}, {"$d", 0x20, 0, 0, 0, 1}, {"$d", 4, 0, 0, 0, 2},
                  {"$b", 0x30, 0, 0, 0, 1}, {"$a", 0x30, 0, 1, 0, 1}})
               .bytes());
  oxl_elf32_arm_init_maps(f.abfd);
  arm_elf_section_data *text = get_arm_elf_section_data(oxl_get_section_by_name(f.abfd, ".text"));
  ASSERT_NE(text, nullptr);
  // Symbols are sorted into maps by section: 0, 8 and 0x20 belong to .text, and the "$d" at 4
  // belongs to .data.
  ASSERT_EQ(text->map_count, 3u);  // the global "$a" and "$b" are not mapping symbols
  EXPECT_EQ(text->map_entries[1].kind, 't');
  EXPECT_EQ(text->map_entries[1].address, 8u);
  EXPECT_EQ(get_arm_elf_section_data(oxl_get_section_by_name(f.abfd, ".data"))->map_count, 1u);
}

TEST(ArmMapping, FunctionOfAnOffset) {
  opened f(build({{"x.c", 0, 0, 0, 4, 0xfff1}, {"$a", 0, 0, 0, 0, 1}, {"f", 0, 4, 1, 2, 1}, {"g", 0x10, 4, 1, 2, 1}})
               .bytes());
  ASSERT_EQ(f.read(), 4);
  oxl_section *text = oxl_get_section_by_name(f.abfd, ".text");
  const char *file = nullptr, *func = nullptr;
  // Offset 0x12 lies inside "g", which starts at 0x10. The file name comes from the STT_FILE
  // symbol in the same array, and the file argument may be null when the name is not wanted.
  ASSERT_TRUE(arm_elf_find_function(f.abfd, text, f.syms.data(), 0x12, &file, &func));
  EXPECT_STREQ(func, "g");
  EXPECT_STREQ(file, "x.c");
  // "f" covers offsets 0 to 3, yet offset 4 still gives "f": the nearest function starting at or
  // before the offset is chosen, without regard to its size.
  ASSERT_TRUE(arm_elf_find_function(f.abfd, text, f.syms.data(), 0x4, nullptr, &func));
  EXPECT_STREQ(func, "f");
  ASSERT_TRUE(arm_elf_find_function(f.abfd, text, f.syms.data(), 0x0, nullptr, &func));
  EXPECT_STREQ(func, "f");  // never the mapping symbol
  EXPECT_FALSE(arm_elf_find_function(f.abfd, oxl_get_section_by_name(f.abfd, ".data"), f.syms.data(), 0, &file,
                                     &func));
}

TEST(ElfRelocs, SymbolIndicesAndUnknownTypes) {
  messages.clear();
  oxl_error_handler_type old = oxl_set_error_handler(capture);
  // Symbols 1 and 2; relocations against 2 (the last), 3 (one too many),
  // 0, and one of unknown type 200.
  opened f(build({{"a", 0, 0, 1, 0, 1}, {"b", 4, 0, 1, 0, 1}}, 1, 0,
                 {{0x0, (2u << 8) | 2}, {0x4, (3u << 8) | 2}, {0x8, 28}, {0xc, (1u << 8) | 200}})
               .bytes());
  // The symbols must be read first, because the relocation call below resolves its indices through
  // this array. Symbol 2 of the file is element 1 here, "b".
  ASSERT_EQ(f.read(), 2);
  oxl_section *text = oxl_get_section_by_name(f.abfd, ".text");
  // Four entries and the terminating null, given in bytes.
  ASSERT_EQ(oxl_get_reloc_upper_bound(f.abfd, text), long(5 * sizeof(oxl_reloc_entry *)));
  std::vector<oxl_reloc_entry *> rels(5);
  ASSERT_EQ(oxl_canonicalize_reloc(f.abfd, text, rels.data(), f.syms.data()), 4);
  oxl_set_error_handler(old);
  EXPECT_EQ(rels[4], nullptr);
  EXPECT_STREQ((*rels[0]->sym_ptr_ptr)->name, "b");
  EXPECT_STREQ(rels[0]->howto->name, "R_ARM_ABS32");
  // An index past the table does not stop the call: the entry is tied to the absolute section's
  // symbol and a message is issued. Index 0 is tied to the same symbol.
  EXPECT_EQ(*rels[1]->sym_ptr_ptr, oxl_abs_section->symbol);
  EXPECT_NE(messages.find("relocation 1 has invalid symbol index 3"), std::string::npos) << messages;
  EXPECT_EQ(*rels[2]->sym_ptr_ptr, oxl_abs_section->symbol);
  EXPECT_STREQ(rels[2]->howto->name, "R_ARM_CALL");
  // An unknown type keeps its entry and its address but has no howto, so code walking the entries
  // must test howto before using it.
  EXPECT_EQ(rels[3]->howto, nullptr);
  EXPECT_EQ(rels[3]->address, 0xcu);
  // A second call hands out the same entries.
  std::vector<oxl_reloc_entry *> again(5);
  ASSERT_EQ(oxl_canonicalize_reloc(f.abfd, text, again.data(), f.syms.data()), 4);
  EXPECT_EQ(again[0], rels[0]);
}

TEST(ElfRelocs, WritingEntries) {
  opened f(build({{"a", 0, 0, 1, 0, 1}, {"b", 4, 0, 1, 0, 1}}, 1, 0, {{0x0, (2u << 8) | 2}}).bytes());
  ASSERT_EQ(f.read(), 2);
  oxl_section *text = oxl_get_section_by_name(f.abfd, ".text");
  std::vector<oxl_reloc_entry *> rels(2);
  ASSERT_EQ(oxl_canonicalize_reloc(f.abfd, text, rels.data(), f.syms.data()), 1);
  // Symbols carry the indices a symbol-table writer gave them.
  f.syms[0]->udata.i = 7;
  f.syms[1]->udata.i = 9;
  const reloc_howto *abs32 = elf32_arm_howto_from_type(2), *call = elf32_arm_howto_from_type(28);
  // Each entry refers to its symbol through a slot, here an element of f.syms, so that vector must
  // not be resized while these entries are in use.
  oxl_reloc_entry out[4] = {{&f.syms[0], 0x10, 0, abs32},
                            {&f.syms[0], 0x14, 0, call},
                            {oxl_abs_section->symbol_slot, 0x18, 0, abs32},
                            {&f.syms[1], 0x1c, 0, abs32}};
  oxl_reloc_entry *list[4] = {&out[0], &out[1], &out[2], &out[3]};
  text->output_relocs = list;
  text->reloc_count = 4;
  bool failed = false;
  oxl_elf32_write_relocs(f.abfd, text, &failed);
  ASSERT_FALSE(failed);
  elf_internal_shdr *hdr = elf_section_data_of(text)->rel.hdr;
  // Four REL entries of 8 bytes.
  ASSERT_EQ(hdr->sh_size, 32u);
  // Pairs of offset and info, where info is the symbol index shifted left by 8 plus the type:
  // index 7 with type 28 gives 0x71c. The absolute section's symbol is written as index 0, leaving
  // just the type, 2.
  const uint32_t expect[8] = {0x10, 7u << 8 | 2, 0x14, 7u << 8 | 28, 0x18, 2, 0x1c, 9u << 8 | 2};
  for (int i = 0; i < 8; i++) {
    uint32_t v;
    memcpy(&v, hdr->contents + 4 * i, 4);
    EXPECT_EQ(v, expect[i]) << i;
  }
  // A symbol the table does not hold fails the writing, once.
  messages.clear();
  oxl_error_handler_type old = oxl_set_error_handler(capture);
  // Index 0 on an ordinary symbol means that it was given no place in the table, so no valid
  // reference can be written.
  f.syms[1]->udata.i = 0;
  oxl_elf32_write_relocs(f.abfd, text, &failed);
  EXPECT_TRUE(failed);
  oxl_set_error_handler(old);
  EXPECT_NE(messages.find("symbol `b' required but not present"), std::string::npos) << messages;
  // list is destroyed before f closes the file, so the section must not keep pointing to it. The
  // count goes back to the one relocation the file really has.
  text->output_relocs = nullptr;
  text->reloc_count = 1;
}

TEST(ArmHowtos, Lookups) {
  EXPECT_EQ(elf32_arm_howto_from_type(112), nullptr);
  EXPECT_EQ(elf32_arm_howto_from_type(251), nullptr);
  EXPECT_EQ(elf32_arm_howto_from_type(256), nullptr);
  EXPECT_STREQ(elf32_arm_howto_from_type(252)->name, "R_ARM_RREL32");
  // A type within the table's range may be an unassigned slot: the howto pointer is valid but its
  // name is null. Callers have to tell this apart from a null howto, as the loop below does.
  EXPECT_EQ(elf32_arm_howto_from_type(90)->name, nullptr);
  for (unsigned int t = 0; t < 112; t++)
    if (elf32_arm_howto_from_type(t)->name) {
      EXPECT_EQ(elf32_arm_howto_from_type(t)->type, t);
    }
  opened f("elf/sample-arm4t.o");
  // The lookup by name ignores case.
  EXPECT_STREQ(oxl_reloc_name_lookup(f.abfd, "r_arm_call")->name, "R_ARM_CALL");
  EXPECT_EQ(oxl_reloc_name_lookup(f.abfd, ""), nullptr);
  // Generic codes are translated to ARM type numbers, and a code with no ARM counterpart, such as
  // OXL_RELOC_64, gives null.
  EXPECT_EQ(oxl_reloc_type_lookup(f.abfd, OXL_RELOC_ARM_PLT32), elf32_arm_howto_from_type(27));
  EXPECT_EQ(oxl_reloc_type_lookup(f.abfd, OXL_RELOC_ARM_LDR_PC_G0)->type, 4u);
  EXPECT_EQ(oxl_reloc_type_lookup(f.abfd, OXL_RELOC_ARM_LDC_SB_G2)->type, 83u);
  EXPECT_EQ(oxl_reloc_type_lookup(f.abfd, OXL_RELOC_64), nullptr);
  const reloc_howto *pc24 = elf32_arm_howto_from_type(1);
  EXPECT_EQ(pc24->rightshift, 2u);
  EXPECT_TRUE(pc24->pc_relative && pc24->pcrel_offset);
  EXPECT_EQ(pc24->complain_on_overflow, complain_overflow_signed);
  EXPECT_EQ(elf32_arm_howto_from_type(100)->special_function, _oxl_elf_rel_vtable_reloc_fn);
  EXPECT_EQ(elf32_arm_howto_from_type(104)->special_function, nullptr);
}

TEST(ArmHowtos, GroupMaskAndAbs12) {
  struct {
    int n;
    oxl_vma result, residual;
  } cases[] = {{0, 0xb48, 0x345}, {1, 0xfd1, 0x1}, {2, 0x1, 0}};
  // Each group takes the highest 8 bits that start at an even position and leaves the rest. For
  // 0x12345 the shift is 10, giving 0x48 with rotation (32 - 10) / 2 = 11, so 0xb48, and 0x345
  // remains. Group 1 shifts that by 2: 0xd1 with rotation 15, so 0xfd1, leaving 1. Group 2 takes
  // the 1.
  for (auto &c : cases) {
    // Starts at a value that no case expects, so the check shows that the call stored the residual
    // itself.
    oxl_vma residual = 99;
    EXPECT_EQ(calculate_group_reloc_mask(0x12345, c.n, &residual), c.result) << c.n;
    EXPECT_EQ(residual, c.residual) << c.n;
  }
  opened f("elf/sample-arm4t.o");
  uint8_t field[4] = {0x11, 0x22, 0x33, 0x44};
  // The field holds 12 bits, so 0xfff is the largest value that fits. On overflow the bytes are
  // left as they were.
  EXPECT_EQ(elf32_arm_abs12_reloc(f.abfd, field, 0x1000), oxl_reloc_overflow);
  EXPECT_EQ(field[0], 0x11);
  EXPECT_EQ(elf32_arm_abs12_reloc(f.abfd, field, 0xfff), oxl_reloc_ok);
  EXPECT_EQ(field[0], 0xff);
  // Only the low 12 bits of the word change: 0x44332211 becomes 0x44332fff, so the upper half of
  // this byte keeps its 2.
  EXPECT_EQ(field[1], 0x2f);
  EXPECT_EQ(field[3], 0x44);
}

// The fixtures' own sources fix these values.
TEST(ElfSymbols, FixtureValues) {
  opened o("elf/sample-arm4t.o");
  ASSERT_GT(o.read(), 0);
  ASSERT_NE(o.find("table"), nullptr);
  EXPECT_EQ(elf(o.find("table"))->internal_elf_sym.st_size, 32u);  // int table[8]
  EXPECT_STREQ(o.find("table")->section->name, ".data");
  opened t("elf/sample-thumb4t-O2.o");
  ASSERT_GT(t.read(), 0);
  ASSERT_NE(t.find("main"), nullptr);
  EXPECT_EQ(elf(t.find("main"))->internal_elf_sym.st_info & 0xf, STT_ARM_TFUNC);
  EXPECT_TRUE(t.find("main")->flags & SYM_FUNCTION);
  opened e("elf/hello-arm4t.elf");
  ASSERT_GT(e.read(), 0);
  ASSERT_NE(e.find("__rt_signature"), nullptr);
  oxl_syminfo info;
  // The symbol's own value is relative to its section, so the address set by the linker script is
  // checked through oxl_symbol_info.
  oxl_symbol_info(e.find("__rt_signature"), &info);
  EXPECT_EQ(info.value, 0x8004u);  // the linker script's fixed word
  ASSERT_NE(e.find("_start"), nullptr);
  oxl_symbol_info(e.find("_start"), &info);
  EXPECT_EQ(info.value, 0x8000u);
}

TEST(ElfSymbols, DynamicSymbolsOfASharedObject) {
  opened f("elf/libutil-arm4t.so");
  long size = oxl_get_dynamic_symtab_upper_bound(f.abfd);
  ASSERT_GT(size, 0);
  // The dynamic symbols go into an array of their own. Dynamic relocations index that table and
  // not .symtab, so this array, and not f.syms, is passed to the relocation call below.
  std::vector<oxl_symbol *> d(size_t(size) / sizeof(oxl_symbol *) + 1);
  long n = oxl_canonicalize_dynamic_symtab(f.abfd, d.data());
  ASSERT_EQ(n, 3);
  for (long i = 0; i < n; i++) EXPECT_TRUE(d[size_t(i)]->flags & SYM_DYNAMIC);
  EXPECT_EQ(f.abfd->dynamic_symbol_count, 3u);
  long rsize = oxl_get_dynamic_reloc_upper_bound(f.abfd);
  ASSERT_GT(rsize, 0);
  std::vector<oxl_reloc_entry *> r(size_t(rsize) / sizeof(oxl_reloc_entry *) + 1);
  ASSERT_EQ(oxl_canonicalize_dynamic_reloc(f.abfd, r.data(), d.data()), 1);
  EXPECT_STREQ(r[0]->howto->name, "R_ARM_GLOB_DAT");
  EXPECT_STREQ((*r[0]->sym_ptr_ptr)->name, "origin");
}

} // namespace
