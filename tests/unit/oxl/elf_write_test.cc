// Writing ELF files: the layout of relocatable, executable and core output,
// section numbers and the symbol table, group contents, the reported
// layout errors, printing of what was written, and the generic vectors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "elf_builder.h"
#include "oxl_message.h"
#include "oxl/elf-syms.h"
#include "oxl/elf-write.h"
#include "oxl/internal.h"

namespace {

// Shared by record() and message_scope, since the handler is a plain function with no state of its
// own.
std::vector<std::string> messages;
void record(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  // Formatted at once: the argument list is valid only during the call.
  messages.push_back(oxl_message_text(format, ap));
  va_end(ap);
}

// Collects the library's messages until the end of the scope, starting from an empty list. The
// tests that write a file make it before the output, so messages from setting up, writing and
// closing the output are caught too.
struct message_scope {
  message_scope() : old_(oxl_set_error_handler(record)) { messages.clear(); }
  ~message_scope() { oxl_set_error_handler(old_); }
  bool saw(const std::string &text) const {
    for (const std::string &m : messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
  oxl_error_handler_type old_;
};

// An ELF output in memory; read() writes it and opens the bytes again.
struct output {
  oxl *abfd;
  // The target is chosen before the format is set, and the flags are added with |= afterwards, so
  // what is already there is kept. The defaults give a little-endian ARM object.
  explicit output(oxl_format format = oxl_object, uint32_t flags = 0, const char *target = "elf32-littlearm") {
    abfd = _oxl_new_oxl();
    abfd->filename = "out";
    oxl_find_target(target, abfd);
    // EXPECT rather than ASSERT: an ASSERT returns from the function, which googletest does not
    // allow in a constructor.
    EXPECT_TRUE(oxl_make_writable(abfd));
    EXPECT_TRUE(oxl_set_format(abfd, format));
    abfd->flags |= flags;
    oxl_set_arch_mach(abfd, oxl_arch_arm, 0);
  }
  // An output whose writing failed is let go unwritten.
  ~output() {
    // The direction is still write_direction when write() was not called or failed before turning
    // the file to reading. Such a file is taken down step by step, while a written one goes
    // through oxl_close.
    if (abfd->direction == write_direction) {
      abfd->target->close_and_cleanup(abfd);
      abfd->iovec->bclose(abfd);
      _oxl_delete_oxl(abfd);
    } else {
      oxl_close(abfd);
    }
  }

  // The run and load addresses start out equal; a test that needs them apart changes lma
  // afterwards. The alignment is a power of two, so the default 2 means 4 bytes.
  oxl_section *section(const char *name, uint32_t flags, oxl_vma vma, oxl_size_type size, unsigned int align = 2) {
    oxl_section *s = oxl_make_section_anyway_with_flags(abfd, name, flags);
    EXPECT_NE(s, nullptr);
    s->size = size;
    s->vma = s->lma = vma;
    s->alignment_power = align;
    return s;
  }
  // Symbols are collected in syms in call order and reach the library only with set_symbols(). The
  // name is kept as a pointer, so the string must outlive the output.
  oxl_symbol *symbol(const char *name, oxl_section *sec, oxl_vma value, uint32_t flags) {
    oxl_symbol *sym = oxl_make_empty_symbol(abfd);
    sym->name = name;
    sym->section = sec;
    sym->value = value;
    sym->flags = flags;
    syms.push_back(sym);
    return sym;
  }
  // Call this once, after the last symbol(). The null ends the list and is left out of the count;
  // a later push_back could move the array whose address was given to the library.
  void set_symbols() {
    syms.push_back(nullptr);
    ASSERT_TRUE(oxl_set_symtab(abfd, syms.data(), unsigned(syms.size() - 1)));
  }
  void fill(oxl_section *s, uint8_t byte) {
    std::vector<uint8_t> bytes(s->size, byte);
    ASSERT_TRUE(oxl_set_section_contents(abfd, s, bytes.data(), 0, s->size));
  }
  // Writes the file; false with the library's error when writing failed.
  bool write() { return oxl_make_readable(abfd); }
  std::string bytes() const {
    auto *bim = static_cast<oxl_in_memory *>(abfd->stream);
    return std::string(reinterpret_cast<const char *>(bim->buffer), bim->size);
  }
  // Little-endian read for the checks. A place past the end gives 0, so a wrong offset in the
  // output fails an expectation instead of reading outside the buffer.
  uint32_t word(size_t at) const {
    auto *bim = static_cast<oxl_in_memory *>(abfd->stream);
    return at + 4 <= bim->size ? oxl_getl32(bim->buffer + at) : 0;
  }
  uint32_t half(size_t at) const {
    auto *bim = static_cast<oxl_in_memory *>(abfd->stream);
    return at + 2 <= bim->size ? oxl_getl16(bim->buffer + at) : 0;
  }
  std::vector<oxl_symbol *> syms;
};

struct raw_section {
  std::string name;
  uint32_t type, flags, addr, offset, size, link, info;
};

// The section headers of written bytes, read without the library.
std::vector<raw_section> raw_sections(const output &o) {
  std::string b = o.bytes();
  // The table's offset, the section count and the index of the name table, from the file header.
  // Values from 0xff00 up do not fit there: the count is then 0 and the index 0xffff, and the real
  // ones stand in section header 0, in its size (+20) and link (+24) words.
  uint32_t shoff = o.word(32), shnum = o.half(48), shstrndx = o.half(50);
  if (shnum == 0 && shoff) shnum = o.word(shoff + 20);
  if (shstrndx == 0xffff) shstrndx = o.word(shoff + 24);
  std::vector<raw_section> out;
  uint32_t names = o.word(shoff + 40 * shstrndx + 16);
  for (uint32_t i = 0; i < shnum; i++) {
    size_t at = shoff + 40 * size_t(i);
    raw_section r;
    r.name = b.c_str() + names + o.word(at);
    r.type = o.word(at + 4);
    r.flags = o.word(at + 8);
    r.addr = o.word(at + 12);
    r.offset = o.word(at + 16);
    r.size = o.word(at + 20);
    r.link = o.word(at + 24);
    r.info = o.word(at + 28);
    out.push_back(r);
  }
  return out;
}

// Gives the first match, or null. The pointer goes into the vector passed in, so it is good only
// while that lives, and subtracting secs.data() from it gives the section index.
const raw_section *find(const std::vector<raw_section> &secs, const std::string &name) {
  for (const raw_section &s : secs)
    if (s.name == name) return &s;
  return nullptr;
}

TEST(ElfWrite, RelocatableLayoutAndSymbols) {
  output o(oxl_object, HAS_RELOCS | HAS_SYMBOLS);
  oxl_section *text = o.section(".text", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_CODE | SEC_READONLY | SEC_RELOC, 0, 8);
  oxl_section *data = o.section(".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_DATA, 0, 4);
  o.section(".bss", SEC_ALLOC, 0, 16);
  o.symbol("local_label", text, 4, SYM_LOCAL);
  oxl_symbol *ext = o.symbol("ext", oxl_und_section, 0, SYM_WEAK);
  o.symbol("com24", oxl_com_section, 24, SYM_GLOBAL | SYM_OBJECT);
  o.symbol("com12", oxl_com_section, 12, SYM_GLOBAL | SYM_OBJECT);
  o.symbol("func", text, 0, SYM_GLOBAL | SYM_FUNCTION);
  o.set_symbols();
  // Static storage starts zeroed, so the fields not set below are 0. The pointer list ends with a
  // null.
  static oxl_reloc_entry rel;
  static oxl_reloc_entry *relp[2] = {&rel, nullptr};
  // Points at the slot in syms, not at the symbol, so it is taken after set_symbols() has done the
  // last push_back. Slot 1 is "ext", which becomes symbol 5 in the file, where the locals come
  // first.
  rel.sym_ptr_ptr = &o.syms[1];
  rel.address = 4;
  rel.howto = elf32_arm_howto_from_type(2);  // R_ARM_ABS32
  oxl_set_reloc(o.abfd, text, relp, 1);
  o.fill(text, 0xaa);
  o.fill(data, 0xbb);
  (void)ext;
  ASSERT_TRUE(o.write()) << oxl_errmsg(oxl_get_error());

  // Sections in header order right after the file header, then the
  // symbol and string tables and the relocations; the header table last.
  std::vector<raw_section> secs = raw_sections(o);
  ASSERT_EQ(secs.size(), 8u);
  const char *order[] = {"", ".text", ".rel.text", ".data", ".bss", ".shstrtab", ".symtab", ".strtab"};
  for (size_t i = 1; i < secs.size(); i++) EXPECT_EQ(secs[i].name, order[i]);
  // .text follows the 52-byte file header at 0x34; its 8 bytes put .data at 0x3c.
  EXPECT_EQ(secs[1].offset, 0x34u);
  EXPECT_EQ(secs[3].offset, 0x3cu);
  const raw_section *symtab = find(secs, ".symtab"), *strtab = find(secs, ".strtab"), *rel_text = find(secs, ".rel.text");
  ASSERT_TRUE(symtab && strtab && rel_text);
  EXPECT_GT(symtab->offset, find(secs, ".shstrtab")->offset);
  EXPECT_GT(strtab->offset, symtab->offset);
  EXPECT_GT(rel_text->offset, strtab->offset);
  // A relocation section links to its symbol table, here section 6, and its info is the index of
  // the section it applies to, .text.
  EXPECT_EQ(rel_text->link, 6u);
  EXPECT_EQ(rel_text->info, 1u);
  EXPECT_EQ(rel_text->size, 8u);

  // Symbols: the null entry, the local, the section symbols added for the
  // three sections (locals), then the globals.
  ASSERT_EQ(symtab->size, 16u * 9);
  // The info of a symbol table is the index of its first non-local symbol: the null entry,
  // "local_label" and three section symbols come before it.
  EXPECT_EQ(symtab->info, 5u);
  // The info byte is the binding times 16 plus the type: 0x20 is weak without a type, 0x11 a
  // global object, 0x12 a global function, 0x03 a local section symbol. Index 0xfff2 marks a
  // common symbol, whose value is its alignment, here 16 for 24 bytes and 8 for 12. The section
  // symbols name 1, 3 and 4 because .rel.text takes 2.
  struct want {
    const char *name;
    uint32_t value, size;
    uint8_t info;
    uint16_t shndx;
  } wants[] = {
      {"local_label", 4, 0, 0x00, 1}, {"", 0, 0, 0x03, 1}, {"", 0, 0, 0x03, 3}, {"", 0, 0, 0x03, 4},
      {"ext", 0, 0, 0x20, 0},
      {"com24", 16, 24, 0x11, 0xfff2}, {"com12", 8, 12, 0x11, 0xfff2}, {"func", 0, 0, 0x12, 1},
  };
  std::string b = o.bytes();
  for (size_t i = 0; i < sizeof wants / sizeof wants[0]; i++) {
    // Entry 0 is the null symbol, so wants[i] is entry i + 1. Within an entry the name is at 0,
    // the value at 4, the size at 8, the info at 12 and the section index at 14.
    size_t at = symtab->offset + 16 * (i + 1);
    SCOPED_TRACE(wants[i].name);
    EXPECT_STREQ(b.c_str() + strtab->offset + o.word(at), wants[i].name);
    EXPECT_EQ(o.word(at + 4), wants[i].value);
    EXPECT_EQ(o.word(at + 8), wants[i].size);
    EXPECT_EQ(uint8_t(b[at + 12]), wants[i].info);
    EXPECT_EQ(o.half(at + 14), wants[i].shndx);
  }
  // The relocation names "ext", symbol 5.
  EXPECT_EQ(o.word(rel_text->offset), 4u);
  // The low 8 bits hold the relocation type and the symbol index sits above them: 5 * 256 + 2 =
  // 0x502.
  EXPECT_EQ(o.word(rel_text->offset + 4), (5u << 8) | 2);
  EXPECT_GE(o.word(32), rel_text->offset + rel_text->size);

  // And the library reads it back.
  ASSERT_TRUE(o.abfd->format == oxl_object);
  EXPECT_EQ(o.abfd->section_count, 3u);
}

// Section indexes from 0xff00 are reserved in a symbol's 16-bit field. With 0xfefc sections made
// here, .strtab lands at exactly 0xff00 and the total is 0xff01, which also pushes the section
// count out of the file header into section header 0.
TEST(ElfWrite, ManySectionsGetAnExtendedIndexTable) {
  output o(oxl_object, HAS_SYMBOLS);
  // Sections 1 to 0xfefc, the names at 0xfefd: the symbol table is 0xfefe.
  std::vector<std::string> names(0xfefc);
  oxl_section *last = nullptr;
  for (size_t i = 0; i < names.size(); i++) {
    // The vector has its full size from the start, so the c_str() pointers handed out stay valid.
    names[i] = ".s" + std::to_string(i);
    last = o.section(names[i].c_str(), SEC_HAS_CONTENTS, 0, 0, 0);
  }
  o.symbol("in_last", last, 0, SYM_GLOBAL);
  o.set_symbols();
  ASSERT_TRUE(o.write()) << oxl_errmsg(oxl_get_error());
  std::vector<raw_section> secs = raw_sections(o);
  ASSERT_EQ(secs.size(), 0xfefcu + 5);
  EXPECT_EQ(secs[0xfefe].name, ".symtab");
  EXPECT_EQ(secs[0xfeff].name, ".symtab_shndx");
  EXPECT_EQ(secs[0xfeff].type, uint32_t(SHT_SYMTAB_SHNDX));
  EXPECT_EQ(secs[0xfeff].link, 0xfefeu);
  EXPECT_EQ(secs[0xfeff].offset, secs[0xfefe].offset + secs[0xfefe].size);
  EXPECT_EQ(secs[0xff00].name, ".strtab");
  // The global in the last section keeps its index in the symbol itself.
  uint32_t count = secs[0xfefe].size / 16;
  uint32_t global = count - 1;
  EXPECT_EQ(o.half(secs[0xfefe].offset + 16 * global + 14), 0xfefcu);
  EXPECT_EQ(o.abfd->section_count, 0xfefcu);
}

TEST(ElfWrite, SectionTypes) {
  struct {
    const char *name;
    uint32_t flags;
    bool fill;
    uint32_t type;
    bool warns;
  } cases[] = {
      // A NOBITS section (.bss by its name) given contents is written as
      // PROGBITS, with a warning; an empty one stays NOBITS.
      {".bss", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS, true, SHT_PROGBITS, true},
      {".bss", SEC_ALLOC, false, SHT_NOBITS, false},
      {".note.x", SEC_HAS_CONTENTS, true, SHT_NOTE, false},
      {".comment", SEC_HAS_CONTENTS, true, SHT_PROGBITS, false},
      {".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS, true, SHT_PROGBITS, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    message_scope ms;
    output o;
    // Made without flags, so that the section takes its type from its name; the flags of the case
    // are set afterwards.
    oxl_section *s = oxl_make_section_anyway(o.abfd, c.name);
    s->flags = c.flags;
    s->size = 4;
    if (c.fill) o.fill(s, 1);
    ASSERT_TRUE(o.write());
    std::vector<raw_section> secs = raw_sections(o);
    const raw_section *r = find(secs, c.name);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, c.type);
    EXPECT_EQ(ms.saw("type changed to PROGBITS"), c.warns);
  }
}

TEST(ElfWrite, NoSymbolsNoTable) {
  output o;
  o.section(".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS, 0, 4);
  ASSERT_TRUE(o.write());
  std::vector<raw_section> secs = raw_sections(o);
  EXPECT_EQ(secs.size(), 3u);
  EXPECT_FALSE(find(secs, ".symtab"));
  EXPECT_FALSE(find(secs, ".strtab"));
}

TEST(ElfWrite, DemandPagedLoadAtItsPage) {
  output o(oxl_object, EXECUTABLE | DEMAND_PAGED);
  oxl_section *text = o.section(".text", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_CODE | SEC_READONLY, 0x8000, 16);
  o.abfd->start_address = 0x8000;
  o.fill(text, 0xe1);
  ASSERT_TRUE(o.write());
  // No segment was recorded, so the library makes one from the section itself. The number of
  // program headers is at 44 in the file header and their offset at 28.
  ASSERT_EQ(o.half(44), 1u);
  uint32_t phoff = o.word(28);
  EXPECT_EQ(o.word(phoff), uint32_t(PT_LOAD));
  // File offset and address must agree modulo the alignment, here 0x8000, for the segment to be
  // mapped by pages. The 16 bytes it has in the file are .text alone, without the headers.
  EXPECT_EQ(o.word(phoff + 4), 0x8000u);
  EXPECT_EQ(o.word(phoff + 8), 0x8000u);
  EXPECT_EQ(o.word(phoff + 16), 16u);
  EXPECT_EQ(o.word(phoff + 28), 0x8000u);
  EXPECT_EQ(o.word(phoff + 24), uint32_t(PF_R | PF_X));
  EXPECT_EQ(o.word(0x8000), 0xe1e1e1e1u);
  EXPECT_EQ(o.word(24), 0x8000u);
}

TEST(ElfWrite, NobitsInSegments) {
  output o(oxl_object, EXECUTABLE);
  oxl_section *text = o.section(".text", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_CODE | SEC_READONLY, 0x1000, 8);
  oxl_section *bss1 = o.section(".bss1", SEC_ALLOC, 0x2000, 0x40);
  oxl_section *bss2 = o.section(".bss2", SEC_ALLOC, 0x3000, 0x10);
  oxl_section *data = o.section(".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_DATA, 0x3010, 4);
  // One segment for the text, one for NOBITS alone, and one for NOBITS followed by contents. .bss2
  // ends at 0x3010, just where .data begins, so the last one has no gap.
  ASSERT_TRUE(oxl_record_phdr(o.abfd, PT_LOAD, false, 0, false, 0, false, false, 1, &text));
  ASSERT_TRUE(oxl_record_phdr(o.abfd, PT_LOAD, false, 0, false, 0, false, false, 1, &bss1));
  oxl_section *mixed[2] = {bss2, data};
  ASSERT_TRUE(oxl_record_phdr(o.abfd, PT_LOAD, false, 0, false, 0, false, false, 2, mixed));
  o.fill(text, 0x11);
  o.fill(data, 0x22);
  ASSERT_TRUE(o.write()) << oxl_errmsg(oxl_get_error());
  uint32_t phoff = o.word(28);
  // Word FIELD of program header I, at 32 bytes per header: 1 is the file offset, 4 the size in
  // the file and 5 the size in memory.
  auto ph = [&](int i, int field) { return o.word(phoff + 32 * i + 4 * field); };
  // A segment of NOBITS sections has an aligned offset and no file space:
  // the next segment starts where the text ended.
  EXPECT_EQ(ph(1, 4), 0u);
  EXPECT_EQ(ph(1, 5), 0x40u);
  uint32_t text_end = ph(0, 1) + 8;
  EXPECT_EQ(ph(2, 1), text_end);
  // Contents after NOBITS ones: the NOBITS part is written as zeros.
  EXPECT_EQ(ph(2, 4), 0x14u);
  // .data must keep its distance from the segment's start, so .bss2 takes file space here and both
  // sizes are 0x10 + 4 = 0x14.
  EXPECT_EQ(ph(2, 5), 0x14u);
  for (uint32_t k = 0; k < 0x10; k += 4) EXPECT_EQ(o.word(ph(2, 1) + k), 0u);
  EXPECT_EQ(o.word(ph(2, 1) + 0x10), 0x22222222u);
}

TEST(ElfWrite, CoreNotesAndLoads) {
  output o(oxl_core, 0);
  oxl_section *notes[3];
  const char *names[3] = {"note0", ".reg", ".reg2"};
  // The sizes are 24, 28 and 32, so the 24 bytes of the note segment checked below can only be the
  // first section, not the sum.
  for (int i = 0; i < 3; i++) notes[i] = o.section(names[i], SEC_HAS_CONTENTS, 0, 24 + 4 * i, 2);
  oxl_section *load = o.section("load0", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS, 0x8000, 0x20);
  ASSERT_TRUE(oxl_record_phdr(o.abfd, PT_NOTE, true, 0, true, 0, false, false, 3, notes));
  ASSERT_TRUE(oxl_record_phdr(o.abfd, PT_LOAD, true, PF_R | PF_W, true, 0x8000, false, false, 1, &load));
  // A note: "CORE" name, type 1 (status), 4 bytes of description.
  uint8_t note[24] = {5, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 'C', 'O', 'R', 'E', 0, 0, 0, 0, 9, 0, 0, 0};
  // A 12-byte note header, the 5-byte name padded to 8 and 4 bytes of description fill the
  // section's 24 bytes.
  ASSERT_TRUE(oxl_set_section_contents(o.abfd, notes[0], note, 0, sizeof note));
  o.fill(load, 0x5a);
  // The first note section holds the segment; the others were emptied.
  EXPECT_EQ(notes[1]->size, 0u);
  EXPECT_EQ(notes[2]->flags, 0u);
  ASSERT_TRUE(o.write()) << oxl_errmsg(oxl_get_error());
  EXPECT_EQ(o.half(16), uint32_t(ET_CORE));
  uint32_t phoff = o.word(28);
  EXPECT_EQ(o.word(phoff), uint32_t(PT_NOTE));
  EXPECT_EQ(o.word(phoff + 16), 24u);
  EXPECT_EQ(o.word(phoff + 20), 0u);
  // The second program header starts 32 bytes on. Its file offset is at byte 4, and the last check
  // of this group follows it to the contents.
  EXPECT_EQ(o.word(phoff + 32), uint32_t(PT_LOAD));
  EXPECT_EQ(o.word(phoff + 32 + 8), 0x8000u);
  EXPECT_EQ(o.word(phoff + 32 + 16), 0x20u);
  EXPECT_EQ(o.word(o.word(phoff + 32 + 4)), 0x5a5a5a5au);

  // Read back as a core file.
  ASSERT_TRUE(oxl_check_format(o.abfd, oxl_core)) << oxl_errmsg(oxl_get_error());
  // The sections read from a core file are named after its program headers, not after the names
  // given above: "load0" went out through header 1 and comes back as "load1".
  oxl_section *l = oxl_get_section_by_name(o.abfd, "load1");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->vma, 0x8000u);
  EXPECT_EQ(l->size, 0x20u);
  EXPECT_TRUE(oxl_get_section_by_name(o.abfd, "note0"));
}

TEST(ElfWrite, LayoutErrors) {
  {
    // Past 4 GiB the offsets cannot be written.
    output o;
    // Each section is 2 GiB. The second starts at 0x80000034, which still fits in 32 bits, but
    // ends at 0x100000034, so what follows it does not.
    o.section(".a", SEC_HAS_CONTENTS, 0, 0x80000000u, 0);
    o.section(".b", SEC_HAS_CONTENTS, 0, 0x80000000u, 0);
    EXPECT_FALSE(o.write());
    EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
  }
  {
    message_scope ms;
    output o(oxl_object, EXECUTABLE);
    oxl_section *foo = o.section(".foo", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS, 0x1000, 4);
    oxl_section *dyn = o.section(".dynamic", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS, 0x1004, 8);
    oxl_section *both[2] = {foo, dyn};
    ASSERT_TRUE(oxl_record_phdr(o.abfd, PT_LOAD, false, 0, false, 0, false, false, 2, both));
    // Both segments list .foo first. That is fine for PT_LOAD, but a PT_DYNAMIC segment must begin
    // with .dynamic.
    ASSERT_TRUE(oxl_record_phdr(o.abfd, PT_DYNAMIC, false, 0, false, 0, false, false, 2, both));
    EXPECT_FALSE(o.write());
    EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
    EXPECT_TRUE(ms.saw("The first section in the PT_DYNAMIC segment is not the .dynamic section"));
  }
  {
    message_scope ms;
    output o(oxl_object, EXECUTABLE);
    oxl_section *low = o.section(".low", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS, 0x10, 4);
    // The segment is to hold the file header and the program headers as well, 52 + 32 = 84 bytes,
    // but only 0x10 bytes of address space lie below the section.
    ASSERT_TRUE(oxl_record_phdr(o.abfd, PT_LOAD, false, 0, false, 0, true, true, 1, &low));
    EXPECT_FALSE(o.write());
    EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
    EXPECT_TRUE(ms.saw("Not enough room for program headers, try linking with -N"));
  }
  {
    // Sections loaded one after the other whose run addresses go down: the
    // segment starts at the first one's and cannot hold the second.
    message_scope ms;
    output o(oxl_object, EXECUTABLE);
    oxl_section *a = o.section(".a", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS, 0x2000, 4);
    oxl_section *b = o.section(".b", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS, 0x1000, 4);
    a->lma = 0x1000;
    b->lma = 0x1004;
    oxl_section *both[2] = {a, b};
    ASSERT_TRUE(oxl_record_phdr(o.abfd, PT_LOAD, false, 0, false, 0, false, false, 2, both));
    // Only the message is checked; the result is left open.
    o.write();
    EXPECT_TRUE(ms.saw("out: section `.b' can't be allocated in segment 0"));
  }
  {
    // An allocated section outside every segment is placed all the same.
    message_scope ms;
    output o(oxl_object, EXECUTABLE);
    oxl_section *in = o.section(".in", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS, 0x1000, 4);
    o.section(".out", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS, 0x2000, 4);
    ASSERT_TRUE(oxl_record_phdr(o.abfd, PT_LOAD, false, 0, false, 0, false, false, 1, &in));
    EXPECT_TRUE(o.write());
    EXPECT_TRUE(ms.saw("warning: allocated section `.out' not in segment"));
  }
  {
    // Group members that do not fill the group give a bad value.
    output o(oxl_object, HAS_SYMBOLS);
    // 12 bytes are a flag word and two member words, but the ring below holds one member.
    oxl_section *g = o.section(".group", SEC_GROUP | SEC_HAS_CONTENTS, 0, 12, 2);
    oxl_section *m = o.section(".text.g", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_CODE, 0, 4);
    elf_section_data_of(g)->next_in_group = m;
    elf_section_data_of(m)->next_in_group = m;
    elf_section_data_of(m)->group.name = "g";
    m->output_section = m;
    o.symbol("g", m, 0, SYM_GLOBAL);
    o.set_symbols();
    EXPECT_FALSE(o.write());
    EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
  }
}

TEST(ElfWrite, GroupContents) {
  output o(oxl_object, HAS_SYMBOLS);
  oxl_section *g = o.section(".group", SEC_GROUP | SEC_HAS_CONTENTS | SEC_LINK_ONCE, 0, 12, 2);
  oxl_section *a = o.section(".text.a", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_CODE, 0, 4);
  oxl_section *b = o.section(".data.a", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS, 0, 4);
  // The ring from the group's first member: a, b.
  elf_section_data_of(g)->next_in_group = b;
  // The walk goes from the group to b, then to a and back to b. The member words in the file come
  // out the other way round: 2 (.text.a), then 3 (.data.a), after the flag word.
  elf_section_data_of(b)->next_in_group = a;
  elf_section_data_of(a)->next_in_group = b;
  for (oxl_section *s : {a, b}) {
    elf_section_data_of(s)->group.name = "sig";
    s->output_section = s;
  }
  oxl_symbol *sig = o.symbol("sig", a, 0, SYM_GLOBAL);
  elf_section_data_of(g)->group.id = sig;
  o.set_symbols();
  ASSERT_TRUE(o.write()) << oxl_errmsg(oxl_get_error());
  std::vector<raw_section> secs = raw_sections(o);
  ASSERT_EQ(secs[1].name, ".group");
  EXPECT_EQ(secs[1].type, uint32_t(SHT_GROUP));
  EXPECT_EQ(secs[1].link, uint32_t(find(secs, ".symtab") - secs.data()));
  EXPECT_EQ(o.word(secs[1].offset), uint32_t(GRP_COMDAT));
  EXPECT_EQ(o.word(secs[1].offset + 4), 2u);
  EXPECT_EQ(o.word(secs[1].offset + 8), 3u);
  EXPECT_EQ(secs[2].flags & SHF_GROUP, uint32_t(SHF_GROUP));
  // The signature is the global "sig", after the locals.
  const raw_section *symtab = find(secs, ".symtab");
  // "sig" is the only global, so its index is that of the first non-local symbol, which the symbol
  // table keeps in its own info.
  EXPECT_EQ(secs[1].info, symtab->info);
  ASSERT_EQ(o.abfd->format, oxl_object);
  EXPECT_TRUE(oxl_get_section_by_name(o.abfd, ".group"));
}

TEST(ElfWrite, PositionHelpers) {
  // The bias is (vma - offset) modulo the alignment: what must be added to a file offset to make
  // it agree with the address. 0x8000 - 0x74 is 0x7f8c; 0x1234 - 0x34 is 0x1200, which leaves
  // 0x200 modulo 0x1000. An alignment of 0 gives no bias, as 1 does.
  struct {
    uint64_t vma, offset, align, bias;
  } biases[] = {
      {0x8000, 0x74, 0x8000, 0x7f8c}, {0x8000, 0x8000, 0x8000, 0}, {0x1234, 0x34, 0x1000, 0x200},
      {0x10, 0x20, 0x10, 0},          {0x11, 0x20, 1, 0},         {0x11, 0x20, 0, 0},
  };
  for (const auto &c : biases) EXPECT_EQ(vma_page_aligned_bias(c.vma, c.offset, c.align), c.bias);
  elf_internal_shdr h{};
  h.sh_addralign = 16;
  h.sh_size = 5;
  h.sh_type = SHT_PROGBITS;
  // With alignment 16, 0x21 rounds up to 0x30; the section is placed there and the next free
  // offset, 0x30 + 5, is returned. Without aligning it is 0x21 + 5. A NOBITS section takes no file
  // space, so the aligned offset comes back with nothing added.
  EXPECT_EQ(_oxl_elf_assign_file_position_for_section(&h, 0x21, true), 0x35);
  EXPECT_EQ(h.sh_offset, 0x30);
  EXPECT_EQ(_oxl_elf_assign_file_position_for_section(&h, 0x21, false), 0x26);
  h.sh_type = SHT_NOBITS;
  EXPECT_EQ(_oxl_elf_assign_file_position_for_section(&h, 0x21, true), 0x30);
}

// What the printer makes of a program written here.
std::string printed(oxl *abfd) {
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  _oxl_elf_print_private_oxl_data(abfd, f);
  // open_memstream sets the text and size only when the stream is flushed or closed, so this comes
  // before they are read. The buffer is the caller's to free.
  fclose(f);
  std::string out(text ? text : "");
  free(text);
  return out;
}

TEST(ElfPrint, ProgramHeadersAndDynamicSection) {
  output o(oxl_object, EXECUTABLE);
  // Made without flags, the sections take their types from their names.
  oxl_section *dyn = oxl_make_section_anyway(o.abfd, ".dynamic");
  oxl_section *str = oxl_make_section_anyway(o.abfd, ".dynstr");
  for (oxl_section *s : {dyn, str}) {
    s->flags = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS;
    s->alignment_power = 2;
  }
  dyn->vma = dyn->lma = 0x1000;
  dyn->size = 28;
  str->vma = str->lma = 0x1020;
  str->size = 8;
  oxl_section *both[2] = {dyn, str};
  // The flags are given outright: the low 5 is read and execute, and the remaining high bits are
  // printed as a number after "r-x".
  ASSERT_TRUE(oxl_record_phdr(o.abfd, PT_LOAD, true, 0x70000005, false, 0, false, false, 2, both));
  // NEEDED "libc", an unknown tag, a number, then half an entry.
  uint32_t words[7] = {1, 1, 0x70000001, 0x1234, 12, 0x8000, 99};
  ASSERT_TRUE(oxl_set_section_contents(o.abfd, dyn, words, 0, sizeof words));
  // The literal's own terminator is the eighth byte. "libc" is at offset 1, the value of the
  // NEEDED entry.
  ASSERT_TRUE(oxl_set_section_contents(o.abfd, str, "\0libc\0\0", 0, 8));
  ASSERT_TRUE(o.write()) << oxl_errmsg(oxl_get_error());
  std::string p = printed(o.abfd);
  EXPECT_NE(p.find("\nProgram Header:\n    LOAD off    0x"), std::string::npos) << p;
  EXPECT_NE(p.find(" flags r-x 70000000\n"), std::string::npos) << p;
  char want[200];
  // Three outcomes: a NEEDED value is looked up in .dynstr, an unknown tag is shown in hex in
  // place of a name, and INIT has its value printed as a number.
  snprintf(want, sizeof want, "\nDynamic Section:\n  %-20s libc\n  %-20s 0x00001234\n  %-20s 0x00008000\n", "NEEDED",
           "0x70000001", "INIT");
  EXPECT_NE(p.find(want), std::string::npos) << p;
  EXPECT_EQ(p.find("99"), std::string::npos);
}

// An in-memory file holding BYTES, open for reading.
oxl *open_bytes(const std::vector<uint8_t> &bytes) {
  oxl *abfd = _oxl_new_oxl();
  oxl_find_target(nullptr, abfd);
  EXPECT_TRUE(oxl_make_writable(abfd));
  auto *bim = static_cast<oxl_in_memory *>(abfd->stream);
  // The stream gets its own malloc copy, so the vector passed in need not outlive the file.
  bim->buffer = static_cast<uint8_t *>(malloc(bytes.size()));
  memcpy(bim->buffer, bytes.data(), bytes.size());
  bim->size = oxl_size_type(bytes.size());
  abfd->direction = read_direction;
  return abfd;
}

TEST(ElfGeneric, MachineFourFiles) {
  // A big-endian executable of machine 4 opens through "elf32-big".
  test_elf exe;
  exe.big = true;
  exe.machine = 4;
  exe.type = 2;
  exe.flags = 0;
  test_section text;
  text.name = ".text";
  text.flags = SHF_ALLOC | SHF_EXECINSTR;
  text.data.assign(8, 0);
  exe.sections.push_back(text);
  std::vector<uint8_t> bytes = exe.bytes();
  oxl *abfd = open_bytes(bytes);
  ASSERT_TRUE(oxl_check_format(abfd, oxl_object)) << oxl_errmsg(oxl_get_error());
  EXPECT_STREQ(abfd->target->name, "elf32-big");
  EXPECT_EQ(oxl_get_arch(abfd), int(oxl_arch_unknown));
  oxl_close(abfd);
}

TEST(ElfGeneric, RelocationsAreUnknown) {
  // A little-endian relocatable object of machine 4 with one relocation.
  test_elf obj;
  obj.machine = 4;
  obj.flags = 0;
  test_section text, rel, symtab, strtab;
  text.name = ".text";
  text.flags = SHF_ALLOC | SHF_EXECINSTR;
  text.data.assign(8, 0);
  symtab.name = ".symtab";
  symtab.type = SHT_SYMTAB;
  symtab.entsize = 16;
  // Links are section indexes in the order of obj.sections, counted from 1: .text 1, .rel.text 2,
  // .symtab 3, .strtab 4.
  symtab.link = 4;
  symtab.info = 1;
  symtab.data.assign(32, 0);
  symtab.data[16] = 1;       // name "x"
  symtab.data[16 + 12] = 0x10;  // global
  symtab.data[16 + 14] = 1;  // in .text
  strtab.name = ".strtab";
  strtab.type = SHT_STRTAB;
  strtab.data = {0, 'x', 0};
  rel.name = ".rel.text";
  rel.type = SHT_REL;
  rel.entsize = 8;
  rel.link = 3;
  rel.info = 1;
  rel.data = {4, 0, 0, 0, 7, 1, 0, 0};  // offset 4, type 7, symbol 1
  obj.sections = {text, rel, symtab, strtab};
  std::vector<uint8_t> bytes = obj.bytes();
  oxl *abfd = open_bytes(bytes);
  ASSERT_TRUE(oxl_check_format(abfd, oxl_object)) << oxl_errmsg(oxl_get_error());
  EXPECT_STREQ(abfd->target->name, "elf32-little");
  // The bound is in bytes, so it is divided by the pointer size; one slot is added to spare.
  std::vector<oxl_symbol *> syms(size_t(oxl_get_symtab_upper_bound(abfd)) / sizeof(oxl_symbol *) + 1);
  ASSERT_EQ(oxl_canonicalize_symtab(abfd, syms.data()), 1);
  oxl_section *s = oxl_get_section_by_name(abfd, ".text");
  ASSERT_TRUE(s);
  std::vector<oxl_reloc_entry *> rels(size_t(oxl_get_reloc_upper_bound(abfd, s)) / sizeof(oxl_reloc_entry *) + 1);
  // The symbols are read first, as the relocations refer to them through this array.
  ASSERT_EQ(oxl_canonicalize_reloc(abfd, s, rels.data(), syms.data()), 1);
  ASSERT_TRUE(rels[0]->howto);
  EXPECT_STREQ(rels[0]->howto->name, "UNKNOWN");
  EXPECT_EQ(rels[0]->address, 4u);
  // Such an object cannot be linked.
  message_scope ms;
  EXPECT_FALSE(abfd->target->link_add_symbols(abfd, nullptr));
  EXPECT_EQ(oxl_get_error(), oxl_error_wrong_format);
  EXPECT_TRUE(ms.saw("Relocations in generic ELF (EM: 4)"));
  oxl_close(abfd);
}

TEST(ElfVxworks, MagicSymbolsAndDynamicEntries) {
  output o;
  struct {
    const char *name;
    bool magic;
  } names[] = {{"__GOTT_BASE__", true}, {"__GOTT_INDEX__", true}, {"_GOTT_BASE__", false}, {"__GOTT_BASE", false}};
  // Only the exact names match: an underscore missing at the front, or both missing at the end, is
  // enough to fail.
  for (const auto &n : names) EXPECT_EQ(elf_vxworks_gott_symbol_p(o.abfd, n.name), n.magic) << n.name;

  oxl_section *data = o.section(".tls_data", SEC_ALLOC, 0x4000, 0x30, 3);
  (void)data;
  struct {
    uint32_t tag;
    bool filled;
    uint32_t value;
  } tags[] = {
      {0x60000010, true, 0x4000}, {0x60000011, true, 0x30}, {0x60000015, true, 8},
      // No ".tls_vars": its tags are not filled in.
      {0x60000012, false, 0}, {0x60000013, false, 0}, {5, false, 0},
  };
  for (const auto &t : tags) {
    // The value starts at 0, and a tag that is not filled in must leave it so. The three filled
    // ones take the address, the size and the alignment of .tls_data, the last being 8 from its
    // alignment power of 3.
    elf_internal_dyn dyn{int32_t(t.tag), 0};
    EXPECT_EQ(elf_vxworks_finish_dynamic_entry(o.abfd, &dyn), t.filled) << std::hex << t.tag;
    EXPECT_EQ(dyn.d_val, t.value) << std::hex << t.tag;
  }
}

} // namespace
