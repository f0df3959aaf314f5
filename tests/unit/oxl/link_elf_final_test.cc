// The ELF final link through the test back end, on objects the tests
// build: relocated bytes and symbol tables worked out by hand, relocatable
// and relocation-emitting links, the undefined-visibility and link-order
// errors, shared objects read back through their hash tables, dynamic
// entries and versions, complex relocations and the sort of dynamic
// relocations.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "elf_builder.h"
#include "link_testvec.h"
#include "oxl_message.h"
#include "oxl/elf-syms.h"
#include "oxl/elflink.h"
#include "oxl/internal.h"
#include "oxl/oxl.h"

namespace {

// Messages from the link meet here: record_error, record_einfo, note_undefined and yes_warning are
// plain functions with no access to the fixture, so they append to the vector this points at.
// SetUp aims it at the fixture's msgs, and until then it is null, so nothing may report earlier.
// Both reporting channels share the one vector, in the order the messages arise, which is why
// tests read msgs.back() for the latest one or search the whole list.
std::vector<std::string> *final_messages;

// The callbacks' einfo: %B and %A print the file and section names, the
// rest as printf, all arguments in order.
void record_in_order(const char *format, va_list ap) {
  std::string out;
  char buf[256];
  for (const char *p = format; *p; p++) {
    // A '%' that ends the format has no conversion letter after it and is copied as ordinary text,
    // so the ++p below cannot step past the terminator.
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    char c = *++p;
    if (c == 'B') {
      oxl *f = va_arg(ap, oxl *);
      out += f && f->filename ? f->filename : "(null)";
    } else if (c == 'A') {
      oxl_section *s = va_arg(ap, oxl_section *);
      out += s ? s->name : "(null)";
    } else if (c == 's') {
      const char *s = va_arg(ap, const char *);
      out += s ? s : "(null)";
    } else if (c == 'd' || c == 'u' || c == 'c') {
      // A char or a short passed through "..." arrives as an int, so one va_arg of int serves
      // these three conversions.
      snprintf(buf, sizeof buf, c == 'c' ? "%c" : c == 'u' ? "%u" : "%d", va_arg(ap, int));
      out += buf;
    } else if (c == 'X' || c == 'P') {
      // The error mark and the program name.
    } else if (c == 'l' && (p[1] == 'x' || p[1] == 'u' || p[1] == 'd')) {
      snprintf(buf, sizeof buf, "%lx", va_arg(ap, unsigned long));
      out += buf;
      ++p;
    } else {
      // An unknown conversion is copied as it stands and takes no argument from the list.
      out += '%';
      out += c;
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // Trailing newlines are gone by now, so tests can compare a whole message or its tail without
  // caring how the caller ended the line.
  final_messages->push_back(out);
}
// The handler given to oxl_set_error_handler. Its text comes from oxl_message_text, unlike that of
// the callbacks' einfo, which goes through record_in_order; the two formatters treat their
// argument lists separately, so a change to one does not carry over to the other.
void record_error(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string out = oxl_message_text(format, ap);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  final_messages->push_back(out);
  va_end(ap);
}
void record_einfo(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  record_in_order(format, ap);
  va_end(ap);
}

// Accepts the archive member and leaves the oxl ** argument untouched, so no other file is offered
// in its place.
bool yes_member(oxl_link_info *, oxl *, const char *, oxl **) { return true; }
// Accepts a second definition without recording anything, so a test that expects a message cannot
// get it from here.
bool yes_multiple(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma, oxl *, oxl_section *, oxl_vma) {
  return true;
}
bool yes_conflict(oxl_link_info *, const char *, oxl *, oxl_link_hash_type, oxl_vma, oxl *, oxl_link_hash_type,
                  oxl_vma) {
  return true;
}
// Records the name and still returns true, so the callback itself does not ask for the link to
// stop. GlobalSymbolBinding depends on this: its links with the strong undefined symbol w have to
// succeed.
bool note_undefined(oxl_link_info *, const char *name, oxl *, oxl_section *, oxl_vma, bool) {
  final_messages->push_back(std::string("undefined ") + name);
  return true;
}
bool yes_warning(oxl_link_info *, const char *text, const char *, oxl *, oxl_section *, oxl_vma) {
  final_messages->push_back(text);
  return true;
}

// ------------------------------------------------------------ building objects

void put32(std::vector<uint8_t> &v, uint32_t x) {
  // Lowest byte first, to suit the elf32-littlearm output: 0xe12fff1e becomes 1e ff 2f e1. get32
  // is the inverse.
  for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (8 * i)));
}

// One symbol table entry before encoding. The section number counts from 1 in the order of the
// object's section list, and 0 makes the symbol undefined. The field other carries the visibility:
// 2 is hidden in the tests below.
struct sym_spec {
  std::string name;
  uint32_t value, size;
  uint8_t bind, type, other;
  uint16_t shndx;
};
// The field sym is an index into the finished symbol table, where the null symbol takes place 0,
// so the first entry of the symbol list is 1. There is no addend field: the addend is whatever the
// section's data already holds at offset.
struct rel_spec {
  uint32_t offset;
  uint32_t sym;
  uint32_t type;
};
// The relocations apply to this section's own data, with offsets from its start. The defaults for
// link and align let most objects leave both out; the tests for ordered sections and groups set
// link afterwards.
struct sec_spec {
  std::string name;
  uint32_t type, flags;
  std::vector<uint8_t> data;
  std::vector<rel_spec> rels;
  uint32_t link = 0, align = 4;
};

// An ARM relocatable object: SECS as sections 1..n, then ".symtab",
// ".strtab" and one ".rel" section per section with relocations.  Locals
// must come first in SYMS; index 0 is the null symbol.
test_elf make_object(const std::vector<sec_spec> &secs, const std::vector<sym_spec> &syms) {
  test_elf e;
  for (const sec_spec &s : secs) {
    test_section t;
    t.name = s.name;
    t.type = s.type;
    t.flags = s.flags;
    t.data = s.data;
    t.align = s.align;
    t.link = s.link;
    e.sections.push_back(t);
  }
  // The leading zero byte makes offset 0 the empty name, which unnamed symbols such as section
  // symbols keep.
  std::string strtab(1, '\0');
  // Sixteen zero bytes are the null symbol, so syms[i] ends up with index i + 1.
  std::vector<uint8_t> symtab(16, 0);
  uint32_t first_global = 1;
  for (size_t i = 0; i < syms.size(); i++) {
    const sym_spec &s = syms[i];
    uint32_t name = 0;
    if (!s.name.empty()) {
      name = uint32_t(strtab.size());
      strtab += s.name;
      strtab += '\0';
    }
    put32(symtab, name);
    put32(symtab, s.value);
    put32(symtab, s.size);
    // The binding fills the high four bits and the type the low four: a GLOBAL FUNC is 0x12.
    symtab.push_back(uint8_t(s.bind << 4 | s.type));
    symtab.push_back(s.other);
    symtab.push_back(uint8_t(s.shndx));
    symtab.push_back(uint8_t(s.shndx >> 8));
    // sh_info is one past the last local. syms[i] has index i + 1, so after a local the first
    // global can be i + 2 at the earliest: object_a has locals at i = 0 and 1, which gives 3. A
    // local placed after a global would move the limit over that global, hence the rule that
    // locals come first.
    if (s.bind == 0) first_global = uint32_t(i + 2);
  }
  // Section numbers start at 1, so SECS take 1 to n, the symbol table n + 1 and its string table n
  // + 2. Positions in e.sections are one lower than section numbers, which matters to tests that
  // patch a section after the object is made.
  uint32_t symtab_index = uint32_t(secs.size() + 1);
  test_section st;
  st.name = ".symtab";
  st.type = 2;
  st.entsize = 16;
  st.link = symtab_index + 1;
  st.info = first_global;
  st.data = symtab;
  test_section str;
  str.name = ".strtab";
  str.type = 3;
  str.data.assign(strtab.begin(), strtab.end());
  e.sections.push_back(st);
  e.sections.push_back(str);
  for (size_t i = 0; i < secs.size(); i++) {
    if (secs[i].rels.empty()) continue;
    test_section r;
    r.name = ".rel" + secs[i].name;
    r.type = 9;
    r.entsize = 8;
    r.link = symtab_index;
    // Names the section the relocations apply to, by number; link above names the symbol table
    // they index.
    r.info = uint32_t(i + 1);
    for (const rel_spec &x : secs[i].rels) {
      put32(r.data, x.offset);
      // The symbol index sits above the low 8 bits, which hold the type. In object_a the call to
      // helper, symbol 4 with type 28, becomes 0x41c.
      put32(r.data, x.sym << 8 | x.type);
    }
    e.sections.push_back(r);
  }
  return e;
}

std::vector<uint8_t> words(std::initializer_list<uint32_t> w) {
  std::vector<uint8_t> v;
  for (uint32_t x : w) put32(v, x);
  return v;
}

constexpr uint32_t AX = 6, WA = 3, A = 2;
constexpr uint8_t LOCAL = 0, GLOBAL = 1, WEAK = 2;
constexpr uint8_t NOTYPE = 0, OBJECT = 1, FUNC = 2, SECTION = 3;

// a.o: start calls helper; its data holds the address of .text + 4 (a
// section-symbol relocation with the addend in place) and of loc.
test_elf object_a() {
  // The symbol indices used by the relocations are 1 for the unnamed .text section symbol, 2 for
  // loc, 3 for start and 4 for helper. Both data words end at .text + 4 by different ways: the
  // first from the stored 4 plus the section symbol, the second from a stored 0 plus loc's own
  // value of 4. Reordering the symbols breaks the relocations without any error from make_object.
  return make_object(
      {{".text", 1, AX, words({0xebfffffe, 0xe12fff1e}), {{0, 4, 28}}},
       {".data", 1, WA, words({4, 0}), {{0, 1, 2}, {4, 2, 2}}}},
      {{"", 0, 0, LOCAL, SECTION, 0, 1}, {"loc", 4, 0, LOCAL, FUNC, 0, 1}, {"start", 0, 8, GLOBAL, FUNC, 0, 1},
       {"helper", 0, 0, GLOBAL, NOTYPE, 0, 0}});
}
// b.o: helper returns.
test_elf object_b() {
  return make_object({{".text", 1, AX, words({0xe12fff1e}), {}}}, {{"helper", 0, 4, GLOBAL, FUNC, 0, 1}});
}

// One output section to make. The name serves twice, as the output name and as the name of the
// input sections that go into it. A relocatable link ignores the address and uses 0.
struct placed {
  std::string name;
  oxl_vma address;
};

// Drives one link from start to end. A test sets its options in info, then calls begin, add or
// add_file for the inputs, link, and reopen to read the result from disk. The order matters:
// adding a file uses the hash table that begin creates, and begin is where the options first reach
// the linker. Tests that run several links call TearDown and SetUp as a pair before each, since
// gtest has already run SetUp once and runs TearDown once more at the end.
class FinalLink : public ::testing::Test {
protected:
  std::vector<std::string> msgs;
  oxl_error_handler_type old_handler = nullptr;
  oxl_link_callbacks cb{};
  oxl_link_info info{};
  oxl *output = nullptr;
  std::string dir, out_path;
  // Files to close, in the order they were added until reopen puts the finished output in front.
  // From then on inputs[0] is the output and the first input is inputs[1], so sections and files
  // have to be looked up by index before reopen.
  std::vector<oxl *> inputs;
  // Stable places: the inputs keep the names they are opened with.
  std::list<std::string> names;

  void SetUp() override {
    final_messages = &msgs;
    old_handler = oxl_set_error_handler(record_error);
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // string literal.
    char name[] = "/tmp/oxl-final-XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    dir = name;
    // The file is called out in a directory with a changing name. Tests therefore match messages
    // by their tail, such as "out: hidden symbol", and the default version test expects the base
    // version to be called "out".
    out_path = dir + "/out";
    cb.add_archive_member = yes_member;
    cb.common_conflict = yes_conflict;
    cb.multiple_definition = yes_multiple;
    cb.undefined_symbol = note_undefined;
    cb.warning = yes_warning;
    cb.einfo = record_einfo;
    info.callbacks = &cb;
    // A program is the default kind of output. Tests for shared or relocatable output clear this
    // as well as setting their own flag, so that the link is not told to be two kinds at once.
    info.executable_output = true;
    info.keep_memory = true;
    info.emit_hash = info.emit_zuk_hash = true;
    ASSERT_TRUE(oxl_section_already_linked_table_init());
  }
  void TearDown() override {
    // The hash table and the already-linked table are freed while the output and the inputs are
    // still open; the files are closed after that, inputs last to first.
    if (info.hash) _oxl_elf_link_hash_table_free(info.hash);
    oxl_section_already_linked_table_free();
    if (output) oxl_close(output);
    for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) oxl_close(*it);
    // Only files written by add are listed in names, so fixtures opened through add_file are
    // closed but not deleted. rmdir needs an empty directory and so comes after the unlinks.
    for (const std::string &n : names) unlink(n.c_str());
    unlink(out_path.c_str());
    rmdir(dir.c_str());
    oxl_set_error_handler(old_handler);
    output = nullptr;
    inputs.clear();
    names.clear();
    msgs.clear();
    // Options from one link must not leak into the next when a test repeats TearDown and SetUp in
    // a loop, so info and the callbacks go back to their zero state. Clearing info.hash and output
    // also keeps a second TearDown from freeing or closing them again.
    info = oxl_link_info{};
    cb = oxl_link_callbacks{};
  }

  void begin() {
    // The output keeps the name it is given.
    output = oxl_openw(out_path.c_str(), "elf32-littlearm");
    ASSERT_TRUE(output);
    link_test_adopt(output);
    ASSERT_TRUE(oxl_set_format(output, oxl_object));
    info.output_oxl = output;
    // Has to exist before the first input, because add_file enters symbols into it.
    info.hash = _oxl_elf_link_hash_table_create(output);
    ASSERT_TRUE(info.hash);
  }
  bool add(const test_elf &e, const char *name) {
    std::string path = dir + "/" + name;
    if (!write_bytes(path, e.bytes())) return false;
    // The path is recorded before the file is opened, so TearDown deletes it even if opening
    // fails. A std::list does not move its elements when it grows; in a vector a later add could
    // move the strings and leave the open input with a dangling name.
    names.push_back(path);
    return add_file(names.back().c_str());
  }
  // An input from the fixtures, or one add wrote; PATH must outlive it.
  bool add_file(const char *path) {
    oxl *in = oxl_openr(path, nullptr);
    if (!in || !oxl_check_format(in, oxl_object)) return false;
    inputs.push_back(in);
    link_test_adopt(in);
    // The new file goes to the end of the link_next chain, so files are linked in the order they
    // were added. Symbols are entered in that order too, whatever order link is later given for
    // the sections.
    oxl **tail = &info.input_oxls;
    while (*tail) tail = &(*tail)->link_next;
    *tail = in;
    in->link_next = nullptr;
    // Runs before the symbols are entered so that a second copy of a COMDAT group is already
    // marked when its symbols are looked at. The mark is output_section set to oxl_abs_section,
    // which ReferencesToDiscardedOrMissingSymbols checks between add and link.
    for (oxl_section *s = in->sections; s; s = s->next) in->target->section_already_linked(in, s, &info);
    return oxl_elf_link_add_symbols(in, &info);
  }
  // Output sections of LAYOUT take the input sections called so, in input
  // order (or in the order of FROM's files when given); the rest stays out.
  bool link(const std::vector<placed> &layout, const std::vector<oxl *> &from = {},
            version_node *verdefs = nullptr, const char *soname = nullptr, const char *rpath = nullptr) {
    oxl_section *sinterp = nullptr;
    // Comes before the input sections are gathered, because the dynamic sections are gathered with
    // them and link has to see the ones marked SEC_EXCLUDE. The version tree, soname and rpath
    // enter the link here.
    if (!oxl_elf_size_dynamic_sections(output, soname, rpath, nullptr, nullptr, nullptr, nullptr, &info, &sinterp,
                                       verdefs))
      return false;
    std::vector<oxl *> order = from;
    if (order.empty())
      for (oxl *f = info.input_oxls; f; f = f->link_next) order.push_back(f);
    // The dynamic sections hang on this file. If FROM leaves it out it is appended, or sections
    // such as .dynamic and .hash would not reach the output.
    if (oxl *dynobj = elf_hash_table(&info)->dynamic_owner)
      if (std::find(order.begin(), order.end(), dynobj) == order.end()) order.push_back(dynobj);
    // The input sections of each name, in link order.
    std::map<std::string, std::vector<oxl_section *>> by_name;
    for (oxl *f : order)
      for (oxl_section *s = f->sections; s; s = s->next) by_name[s->name].push_back(s);
    std::vector<oxl_section *> outs;
    for (const placed &p : layout) {
      // The output keeps the name, not a copy.
      char *name = static_cast<char *>(oxl_alloc(output, p.name.size() + 1));
      memcpy(name, p.name.c_str(), p.name.size() + 1);
      oxl_section *osec = oxl_make_section_anyway_with_flags(output, name, 0);
      if (!osec) return false;
      outs.push_back(osec);
      uint32_t flags = 0;
      for (oxl_section *s : by_name[p.name]) {
        // Skips copies already discarded while adding, sections an earlier layout entry has taken,
        // and excluded ones. Without the first test a discarded group copy would be laid out
        // beside the kept one.
        if (s->output_section || (s->flags & SEC_EXCLUDE)) continue;
        s->output_section = osec;
        oxl_link_order *o = oxl_new_link_order(output, osec);
        o->type = oxl_indirect_link_order;
        o->u.indirect.section = s;
        // The output section gets the union of its inputs' flags. A layout entry that matches no
        // input section ends with flags 0 and size 0, so a layout may name sections a given link
        // does not produce.
        flags |= s->flags & (SEC_ALLOC | SEC_LOAD | SEC_READONLY | SEC_CODE | SEC_DATA | SEC_HAS_CONTENTS);
        if (osec->alignment_power < s->alignment_power) osec->alignment_power = s->alignment_power;
      }
      oxl_set_section_flags(output, osec, flags);
    }
    // Sections no layout entry took get the same mark as discarded ones, so that no section of
    // these files is left with a null output_section.
    for (oxl *f : order)
      for (oxl_section *s = f->sections; s; s = s->next)
        if (!s->output_section) s->output_section = oxl_abs_section;
    // Puts the input sections of each output section end to end and writes the offsets into both
    // the section and its link order, which must agree. It can be run again whenever sizes change,
    // because it starts from 0 each time and reads the current sizes.
    auto place = [&]() {
      for (size_t i = 0; i < outs.size(); i++) {
        oxl_vma size = 0;
        for (oxl_link_order *o = outs[i]->link_orders_head; o; o = o->next) {
          oxl_section *s = o->u.indirect.section;
          oxl_vma a = oxl_vma(1) << s->alignment_power;
          // Rounds up to the section's alignment, a power of two: with size 5 and alignment 4, (5
          // + 3) & ~3 gives 8, while 8 stays 8.
          size = (size + a - 1) & ~(a - 1);
          s->output_offset = o->offset = size;
          o->size = s->size;
          size += s->size;
        }
        oxl_set_section_size(output, outs[i], size);
        // outs has one entry per layout entry in the same order, so the index i is good for both.
        // Relocatable output has no addresses yet and keeps 0.
        outs[i]->vma = outs[i]->lma = info.relocatable ? 0 : layout[i].address;
      }
    };
    // Placement runs twice. The first pass gives the sizing step below a laid-out output; that
    // step settles the sizes of the dynamic symbol, hash and string sections, and the second pass
    // takes up the new sizes before the segments are mapped and the file is written.
    place();
    if (!oxl_elf_size_dynsym_hash_dynstr(output, &info)) return false;
    place();
    if (info.shared_output) output->flags |= DYNAMIC | DEMAND_PAGED;
    else if (!info.relocatable) output->flags |= EXECUTABLE | DEMAND_PAGED;
    // Segments are built from the addresses and flags set above, so this follows the last
    // placement. A relocatable file has no segments and skips it.
    if (!info.relocatable && !_oxl_elf_map_sections_to_segments(output, &info)) return false;
    return oxl_elf_final_link(output, &info);
  }
  // Writes the output and opens it again.
  oxl *reopen() {
    // Closing is what finishes the file on disk. The pointer is cleared at once so that TearDown
    // does not close it a second time, and the file read back joins inputs so that TearDown closes
    // that one instead.
    EXPECT_TRUE(oxl_close(output));
    output = nullptr;
    oxl *f = oxl_openr(out_path.c_str(), nullptr);
    if (!f || !oxl_check_format(f, oxl_object)) return nullptr;
    inputs.insert(inputs.begin(), f);
    return f;
  }
  // A missing or empty section gives an empty vector. Together with get32's bounds check this
  // turns a lost section into a failed comparison and not a crash.
  std::vector<uint8_t> contents(oxl *f, const char *name) {
    oxl_section *s = oxl_get_section_by_name(f, name);
    std::vector<uint8_t> v(s ? s->size : 0);
    if (s && s->size) {
      EXPECT_TRUE(oxl_get_section_contents(f, s, v.data(), 0, s->size));
    }
    return v;
  }
};

// A word that does not fit in V reads as 0xdeadbeef. The value is large and odd, and the hash
// walks below rely on both: it ends hash_lookup by passing the chain count and zuk_lookup by
// having bit 0 set.
uint32_t get32(const std::vector<uint8_t> &v, size_t at) {
  return at + 4 <= v.size() ? uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 |
                                  uint32_t(v[at + 3]) << 24
                            : 0xdeadbeef;
}

struct out_sym {
  std::string name;
  uint32_t value;
  unsigned bind, type;
  uint32_t shndx;
};

// The output's symbol table as the file holds it, and its sh_info.
std::vector<out_sym> file_symbols(oxl *f, const char *table, uint32_t *first_global) {
  elf_file_data *t = elf_tdata(f);
  // Any name other than ".symtab" selects the dynamic symbol table.
  elf_internal_shdr *hdr = strcmp(table, ".symtab") == 0 ? &t->symtab_header : &t->dynsymtab_header;
  // A table the file does not have has an entry size of 0 here, which counts as no symbols and
  // avoids the division; StrippingAllWritesNoSymbols expects just that empty result.
  size_t n = hdr->sh_entsize ? hdr->sh_size / hdr->sh_entsize : 0;
  std::vector<out_sym> out;
  if (first_global) *first_global = hdr->sh_info;
  if (n == 0) return out;
  elf_internal_sym *syms = oxl_elf_get_elf_syms(f, hdr, n, 0, nullptr, nullptr, nullptr);
  if (!syms) return out;
  // The null symbol is kept, so a position in the returned vector is the symbol's index in the
  // file. The tests compare those positions with relocation fields and hash chain values.
  for (size_t i = 0; i < n; i++) {
    const char *name = oxl_elf_string_from_elf_section(f, hdr->sh_link, syms[i].st_name);
    out.push_back({name ? name : "?", uint32_t(syms[i].st_value), elf_st_bind(syms[i].st_info),
                   elf_st_type(syms[i].st_info), syms[i].st_shndx});
  }
  free(syms);
  return out;
}

TEST_F(FinalLink, StaticLinkRelocatesAndOrdersTheSymbols) {
  begin();
  ASSERT_TRUE(add(object_a(), "a.o"));
  ASSERT_TRUE(add(object_b(), "b.o"));
  ASSERT_TRUE(link({{".text", 0x8000}, {".data", 0x9000}})) << (msgs.empty() ? "" : msgs[0]);
  oxl *f = reopen();
  ASSERT_TRUE(f);
  // helper follows a.o's 8 bytes: BL 0x8000 -> 0x8008 has offset 0.
  std::vector<uint8_t> text = contents(f, ".text");
  // ARM branches count in words from the instruction's address plus 8. The input word ebfffffe
  // holds -2, which is the addend -8, and 0x8008 - 8 - 0x8000 is 0, so the low 24 bits become 0.
  EXPECT_EQ(get32(text, 0), 0xeb000000u);
  EXPECT_EQ(get32(text, 8), 0xe12fff1eu);
  std::vector<uint8_t> data = contents(f, ".data");
  EXPECT_EQ(get32(data, 0), 0x8004u);  // .text + 4 in place
  EXPECT_EQ(get32(data, 4), 0x8004u);  // loc
  uint32_t first_global = 0;
  std::vector<out_sym> syms = file_symbols(f, ".symtab", &first_global);
  // One null symbol, two output section symbols, loc, start and helper. The unnamed section symbol
  // of a.o is not copied, since the output has its own for .text.
  ASSERT_EQ(syms.size(), 6u);
  // Null, one section symbol per output section at its address, the locals,
  // then the globals from sh_info on.
  EXPECT_EQ(syms[0].type, 0u);
  EXPECT_EQ(syms[1].type, unsigned(SECTION));
  EXPECT_EQ(syms[1].value, 0x8000u);
  EXPECT_EQ(syms[2].type, unsigned(SECTION));
  EXPECT_EQ(syms[2].value, 0x9000u);
  EXPECT_EQ(syms[3].name, "loc");
  EXPECT_EQ(syms[3].value, 0x8004u);
  EXPECT_EQ(first_global, 4u);
  // The globals are looked up by name because the test does not fix their order, only that they
  // start at sh_info and are all global.
  std::map<std::string, uint32_t> globals;
  for (size_t i = first_global; i < syms.size(); i++) {
    EXPECT_EQ(syms[i].bind, unsigned(GLOBAL)) << syms[i].name;
    globals[syms[i].name] = syms[i].value;
  }
  EXPECT_EQ(globals["start"], 0x8000u);
  EXPECT_EQ(globals["helper"], 0x8008u);
}

// Relocatable and relocation-emitting links write the input relocations
// with final offsets and output symbol indices: b.o goes first, so a.o's
// code starts at offset 4 of ".text".
TEST_F(FinalLink, EmittedRelocationsCarryFinalOffsetsAndIndices) {
  for (bool relocatable : {true, false}) {
    SCOPED_TRACE(relocatable ? "relocatable" : "emitted");
    TearDown();
    SetUp();
    info.relocatable = relocatable;
    info.executable_output = !relocatable;
    info.emit_relocations = !relocatable;
    begin();
    ASSERT_TRUE(add(object_a(), "a.o"));
    ASSERT_TRUE(add(object_b(), "b.o"));
    // FROM changes only where sections land. b.o's single word takes offset 0 of .text and a.o's
    // code follows at 4, while a.o is still the first file in the input chain.
    std::vector<oxl *> order = {inputs[1], inputs[0]};
    ASSERT_TRUE(link({{".text", 0x8000}, {".data", 0x9000}}, order)) << (msgs.empty() ? "" : msgs[0]);
    oxl *f = reopen();
    ASSERT_TRUE(f);
    uint32_t first_global = 0;
    std::vector<out_sym> syms = file_symbols(f, ".symtab", &first_global);
    ASSERT_GE(syms.size(), 3u);
    // Section symbols are valued 0 only in relocatable output.
    EXPECT_EQ(syms[1].value, relocatable ? 0u : 0x8000u);
    // Index 1 is the symbol of the first output section in the layout, .text. The index of helper
    // has no fixed place and is searched for; 0 means not found, as that is the null symbol.
    size_t helper = 0, text_sym = 1;
    for (size_t i = 0; i < syms.size(); i++)
      if (syms[i].name == "helper") helper = i;
    ASSERT_NE(helper, 0u);
    elf_section_data *d = elf_section_data_of(oxl_get_section_by_name(f, ".text"));
    ASSERT_TRUE(d->rel.hdr);
    // The relocations are read as raw bytes from the header's file offset, so the comparison
    // covers what was written and not what the library makes of it on reading.
    std::vector<uint8_t> rel(d->rel.hdr->sh_size);
    ASSERT_EQ(oxl_seek(f, d->rel.hdr->sh_offset, SEEK_SET), 0);
    ASSERT_EQ(oxl_bread(rel.data(), file_ptr(rel.size()), f), file_ptr(rel.size()));
    ASSERT_EQ(rel.size(), 8u);
    // The relocation sat at offset 0 of a.o's .text, which begins at 4. Relocatable output counts
    // from the section start, giving 4; a final link records the address, 0x8000 + 4.
    EXPECT_EQ(get32(rel, 0), relocatable ? 4u : 0x8004u);
    EXPECT_EQ(get32(rel, 4), uint32_t(helper) << 8 | 28);
    elf_section_data *dd = elf_section_data_of(oxl_get_section_by_name(f, ".data"));
    ASSERT_TRUE(dd->rel.hdr);
    std::vector<uint8_t> drel(dd->rel.hdr->sh_size);
    ASSERT_EQ(oxl_seek(f, dd->rel.hdr->sh_offset, SEEK_SET), 0);
    ASSERT_EQ(oxl_bread(drel.data(), file_ptr(drel.size()), f), file_ptr(drel.size()));
    ASSERT_EQ(drel.size(), 16u);
    // Bytes 4 to 7 hold the info word of the first of the two relocations. It named a.o's own
    // section symbol and now has to name the output's .text symbol, which is also index 1.
    EXPECT_EQ(get32(drel, 4), uint32_t(text_sym) << 8 | 2);
    std::vector<uint8_t> data = contents(f, ".data");
    // In place: the addend counts from where a.o's .text went (4 + 4); a
    // final link stores the address.
    EXPECT_EQ(get32(data, 0), relocatable ? 8u : 0x8008u);
  }
}

// Emitted relocations naming local symbols need those symbols: stripping
// them all cannot be done.
TEST_F(FinalLink, EmittedRelocationsOfLocalsRefuseStrippingAll) {
  info.strip = strip_all;
  info.emit_relocations = true;
  begin();
  ASSERT_TRUE(add(object_a(), "a.o"));
  ASSERT_TRUE(add(object_b(), "b.o"));
  EXPECT_FALSE(link({{".text", 0x8000}, {".data", 0x9000}}));
  EXPECT_EQ(oxl_get_error(), oxl_error_invalid_operation);
}

TEST_F(FinalLink, StrippingAllWritesNoSymbols) {
  info.strip = strip_all;
  begin();
  ASSERT_TRUE(add(object_a(), "a.o"));
  ASSERT_TRUE(add(object_b(), "b.o"));
  ASSERT_TRUE(link({{".text", 0x8000}, {".data", 0x9000}}));
  oxl *f = reopen();
  ASSERT_TRUE(f);
  EXPECT_TRUE(file_symbols(f, ".symtab", nullptr).empty());
  // Leaving out the symbol table does not affect relocation: the call to helper is still resolved
  // to the same word as in the plain static link.
  EXPECT_EQ(get32(contents(f, ".text"), 0), 0xeb000000u);
}

// An undefined reference of non-default visibility stops the link unless
// it is weak.
TEST_F(FinalLink, UndefinedSymbolsOfNonDefaultVisibility) {
  struct row {
    uint8_t bind, other;
    const char *error;
  };
  const row rows[] = {
      {GLOBAL, 2, "out: hidden symbol `gone' isn't defined"},
      {GLOBAL, 1, "out: internal symbol `gone' isn't defined"},
      {GLOBAL, 3, "out: protected symbol `gone' isn't defined"},
      {WEAK, 2, nullptr},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(int(r.other));
    TearDown();
    SetUp();
    begin();
    // The word in .data refers to gone, symbol 1, which no file defines. The reference is needed
    // along with the symbol so that the link has a reason to care about it.
    test_elf o = make_object({{".data", 1, WA, words({0}), {{0, 1, 2}}}}, {{"gone", 0, 0, r.bind, NOTYPE, r.other, 0}});
    ASSERT_TRUE(add(o, "v.o"));
    bool ok = link({{".data", 0x9000}});
    if (!r.error) {
      EXPECT_TRUE(ok);
      continue;
    }
    EXPECT_FALSE(ok);
    bool found = false;
    // The recorded text may begin with the temporary directory, so just the end of each message is
    // compared.
    for (const std::string &m : msgs)
      if (m.size() >= strlen(r.error) && m.compare(m.size() - strlen(r.error), std::string::npos, r.error) == 0)
        found = true;
    EXPECT_TRUE(found) << (msgs.empty() ? "no message" : msgs.back());
  }
}

// Link-ordered sections sort by the address of the section each links
// to; mixing them with ordinary ones is refused.
TEST_F(FinalLink, LinkOrderedSections) {
  // Builds one object with a word of code and an index entry that links to it. The flag 0x80 is
  // what makes .idx ordered; link is set to section 1 in both variants, so the flag alone decides
  // which kind it is.
  auto with_index = [](uint32_t word, bool ordered) {
    std::vector<sec_spec> secs = {{".text", 1, AX, words({0xe12fff1e}), {}},
                                  {".idx", 1, A | (ordered ? 0x80u : 0u), words({word}), {}}};
    secs[1].link = 1;
    return make_object(secs, {});
  };
  begin();
  ASSERT_TRUE(add(with_index(0xaaaaaaaa, true), "i1.o"));
  ASSERT_TRUE(add(with_index(0xbbbbbbbb, true), "i2.o"));
  // The second file's code goes first, so its index entry must too.
  std::vector<oxl *> order = {inputs[1], inputs[0]};
  oxl_section *t1 = oxl_get_section_by_name(inputs[0], ".text");
  oxl_section *t2 = oxl_get_section_by_name(inputs[1], ".text");
  ASSERT_TRUE(t1 && t2);
  ASSERT_TRUE(link({{".text", 0x8000}, {".idx", 0x9000}}, order));
  oxl *f = reopen();
  ASSERT_TRUE(f);
  std::vector<uint8_t> idx = contents(f, ".idx");
  EXPECT_EQ(get32(idx, 0), 0xbbbbbbbbu);
  EXPECT_EQ(get32(idx, 4), 0xaaaaaaaau);

  TearDown();
  SetUp();
  begin();
  ASSERT_TRUE(add(with_index(1, true), "i1.o"));
  ASSERT_TRUE(add(with_index(2, false), "i2.o"));
  EXPECT_FALSE(link({{".text", 0x8000}, {".idx", 0x9000}}));
  ASSERT_FALSE(msgs.empty());
  EXPECT_NE(msgs.back().find(".idx has both ordered [`.idx' in "), std::string::npos) << msgs.back();
  EXPECT_NE(msgs.back().find("and unordered [`.idx' in "), std::string::npos) << msgs.back();
  EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
}

// ------------------------------------------------------------ shared objects

// A position-independent object defining N functions f0 ... fN-1.
test_elf functions(unsigned n) {
  std::vector<uint8_t> code;
  std::vector<sym_spec> syms;
  for (unsigned i = 0; i < n; i++) {
    put32(code, 0xe12fff1e);
    syms.push_back({"f" + std::to_string(i), 4 * i, 4, GLOBAL, FUNC, 0, 1});
  }
  // With no functions the section still gets one instruction, so .text is not empty in the row
  // with 0 symbols.
  if (code.empty()) put32(code, 0xe12fff1e);
  return make_object({{".text", 1, AX, code, {}}}, syms);
}

// The lookups hash with the library's own functions. They therefore check that the tables are laid
// out and chained correctly for those hash values, not that the hash values themselves are right.
uint32_t elf_hash_of(const std::string &s) { return uint32_t(oxl_elf_hash(s.c_str())); }
uint32_t zuk_hash_of(const std::string &s) { return uint32_t(oxl_elf_zuk_hash(s.c_str())); }

// Finds NAME through ".hash": bucket, then the chain.
long hash_lookup(const std::vector<uint8_t> &hash, const std::vector<out_sym> &dynsyms, const std::string &name) {
  // The table is nbucket, nchain, the buckets, then one chain word per dynamic symbol. A bucket
  // holds the first symbol index and chain word i holds the index after i, with 0 ending the walk.
  // The check for no buckets keeps the remainder below from dividing by zero.
  uint32_t nbucket = get32(hash, 0), nchain = get32(hash, 4);
  if (nbucket == 0) return -1;
  for (uint32_t i = get32(hash, 8 + 4 * (elf_hash_of(name) % nbucket)); i != 0 && i < nchain;
       i = get32(hash, 8 + 4 * nbucket + 4 * i))
    if (i < dynsyms.size() && dynsyms[i].name == name) return long(i);
  return -1;
}

// Finds NAME through ".zuk.hash": the bloom test, the bucket, then the
// chain of hashes until the one with bit 0 set.
long zuk_lookup(const std::vector<uint8_t> &zh, const std::vector<out_sym> &dynsyms, const std::string &name) {
  // Four header words, then maskwords bloom words, nbucket buckets and the chain of hash values.
  // Symbols below symindx are not hashed, so the chain word of symbol i is at i - symindx.
  uint32_t nbucket = get32(zh, 0), symindx = get32(zh, 4), maskwords = get32(zh, 8), shift2 = get32(zh, 12);
  uint32_t h = zuk_hash_of(name);
  uint32_t word = get32(zh, 16 + 4 * ((h / 32) % maskwords));
  // Each name sets two bits in one bloom word, one from the low 5 bits of the hash and one from
  // the hash shifted by shift2. If either is clear the name is certainly absent; if both are set
  // the bucket still has to be searched.
  uint32_t bits = (1u << (h % 32)) | (1u << ((h >> shift2) % 32));
  if ((word & bits) != bits) return -1;
  size_t buckets = 16 + 4 * maskwords;
  uint32_t i = get32(zh, buckets + 4 * (h % nbucket));
  if (i == 0) return -1;
  for (;; i++) {
    uint32_t chain = get32(zh, buckets + 4 * nbucket + 4 * (i - symindx));
    // Bit 0 of a chain word marks the end of the bucket and is not part of the hash, so it is
    // forced on at both sides before comparing. The name is compared too, since different names
    // can share the other 31 bits.
    if ((chain | 1) == (h | 1) && i < dynsyms.size() && dynsyms[i].name == name) return long(i);
    if (chain & 1) return -1;
  }
}

TEST_F(FinalLink, SharedObjectHashTablesFindEveryDynamicSymbol) {
  struct row {
    unsigned nsyms, maskwords;
  };
  // Bloom filters of 2^5 bits for up to 4 symbols, 2^6 for 6.
  const row rows[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 2}, {40, 0}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.nsyms);
    TearDown();
    SetUp();
    info.shared_output = true;
    info.executable_output = false;
    begin();
    ASSERT_TRUE(add(functions(r.nsyms), "f.o"));
    ASSERT_TRUE(link({{".hash", 0x100}, {".zuk.hash", 0x400}, {".dynsym", 0x800}, {".dynstr", 0x1000},
                      {".text", 0x2000}, {".dynamic", 0x3000}},
                     {}, nullptr, "libf.so"))
        << (msgs.empty() ? "" : msgs[0]);
    oxl *f = reopen();
    ASSERT_TRUE(f);
    std::vector<uint8_t> zh = contents(f, ".zuk.hash"), hash = contents(f, ".hash");
    if (r.nsyms == 0) {
      // Nothing hashed: 1 bucket, symindx 1, one zero bloom word, one
      // empty bucket.
      EXPECT_EQ(zh, words({1, 1, 1, 0, 0, 0}));
    } else if (r.maskwords) {
      EXPECT_EQ(get32(zh, 8), r.maskwords);
    }
    std::vector<out_sym> dynsyms = file_symbols(f, ".dynsym", nullptr);
    ASSERT_FALSE(dynsyms.empty());
    // .hash needs a chain word for every dynamic symbol, the null one included, so its chain count
    // equals the size of the table.
    EXPECT_EQ(get32(hash, 4), uint32_t(dynsyms.size()));
    unsigned found = 0;
    for (size_t i = 1; i < dynsyms.size(); i++) {
      // Section symbols have no name to look up and would spoil the count compared with nsyms
      // below.
      if (dynsyms[i].type == unsigned(SECTION)) continue;
      EXPECT_EQ(hash_lookup(hash, dynsyms, dynsyms[i].name), long(i)) << dynsyms[i].name;
      EXPECT_EQ(zuk_lookup(zh, dynsyms, dynsyms[i].name), long(i)) << dynsyms[i].name;
      ++found;
    }
    EXPECT_EQ(found, r.nsyms);
    EXPECT_EQ(hash_lookup(hash, dynsyms, "absent"), -1);
    EXPECT_EQ(zuk_lookup(zh, dynsyms, "absent"), -1);
  }
}

// ".dynamic" in its fixed order, string offsets final, closed by DT_NULL
// and the spare tags; the version definitions read back.
TEST_F(FinalLink, DynamicSectionOrderAndVersions) {
  info.shared_output = true;
  info.executable_output = false;
  info.spare_dynamic_tags = 2;
  begin();
  ASSERT_TRUE(add(functions(2), "f.o"));
  version_pattern pat{nullptr, "f0", version_pattern_literal | version_pattern_from_script};
  version_node node{};
  node.name = "V1";
  node.vernum = 1;
  node.globals = &pat;
  node.name_indx = -1;
  // Returns the first pattern equal to NAME after PREV, or from the head of the list when PREV is
  // null, so a caller can step through repeated matches. The lambda captures nothing, which lets
  // it convert to the plain function pointer that match holds.
  node.match = [](version_pattern *list, version_pattern *prev, const char *name) -> version_pattern * {
    for (version_pattern *p = prev ? prev->next : list; p; p = p->next)
      if (strcmp(p->pattern, name) == 0) return p;
    return nullptr;
  };
  ASSERT_TRUE(link({{".hash", 0x100}, {".zuk.hash", 0x400}, {".dynsym", 0x800}, {".dynstr", 0x1000},
                    {".zuk.version", 0x1800}, {".zuk.version_d", 0x1900}, {".text", 0x2000}, {".dynamic", 0x3000}},
                   {}, &node, "libf.so"))
      << (msgs.empty() ? "" : msgs[0]);
  oxl *f = reopen();
  ASSERT_TRUE(f);
  std::vector<uint8_t> dyn = contents(f, ".dynamic"), dynstr = contents(f, ".dynstr");
  std::vector<int32_t> tags;
  uint32_t soname = 0, strsz = 0;
  // Each entry is 8 bytes, a tag and a value. The loop does not stop at DT_NULL because the
  // trailing nulls are part of what is checked: one closes the list and two come from
  // spare_dynamic_tags.
  for (size_t at = 0; at + 8 <= dyn.size(); at += 8) {
    tags.push_back(int32_t(get32(dyn, at)));
    if (tags.back() == DT_SONAME) soname = get32(dyn, at + 4);
    if (tags.back() == DT_STRSZ) strsz = get32(dyn, at + 4);
  }
  const std::vector<int32_t> expected = {DT_SONAME, DT_HASH, DT_ZUK_HASH, DT_STRTAB, DT_SYMTAB, DT_STRSZ, DT_SYMENT,
                                         DT_VERDEF, DT_VERDEFNUM, DT_VERSYM, DT_NULL, DT_NULL, DT_NULL};
  EXPECT_EQ(tags, expected);
  EXPECT_EQ(strsz, uint32_t(dynstr.size()));
  ASSERT_LT(soname, dynstr.size());
  EXPECT_STREQ(reinterpret_cast<const char *>(dynstr.data()) + soname, "libf.so");
  ASSERT_TRUE(_oxl_elf_slurp_version_tables(f, false));
  auto *defs = static_cast<elf_internal_verdef *>(elf_tdata(f)->verdefs);
  ASSERT_TRUE(defs);
  // The first definition is the base version, named after the SONAME with flag 1. It takes index
  // 1, so V1 with vernum 1 is written as index 2.
  ASSERT_EQ(elf_tdata(f)->verdef_count, 2u);
  EXPECT_STREQ(defs[0].vd_nodename, "libf.so");
  EXPECT_EQ(defs[0].vd_flags, 1);
  EXPECT_STREQ(defs[1].vd_nodename, "V1");
  EXPECT_EQ(defs[1].vd_ndx, 2);
}

// ------------------------------------------------------------ complex relocations

TEST_F(FinalLink, ComplexSymbolExpressions) {
  begin();
  ASSERT_TRUE(add(make_object({{".text", 1, AX, words({0, 0}), {}}}, {{"sym", 4, 0, LOCAL, NOTYPE, 0, 1}}), "c.o"));
  // No link is run here. The output section and the place of the input section in it are set by
  // hand, so the addresses the expressions should yield are known: sym is 0x8000 + 0x10 + 4 =
  // 0x8014 and the end of .text is 0x8000 + 0x40.
  oxl_section *text_out = oxl_make_section_anyway_with_flags(output, ".text", SEC_ALLOC | SEC_CODE);
  oxl_set_section_size(output, text_out, 0x40);
  text_out->vma = 0x8000;
  oxl *in = inputs[0];
  oxl_section *text_in = oxl_get_section_by_name(in, ".text");
  text_in->output_section = text_out;
  text_in->output_offset = 0x10;
  elf_internal_shdr *symtab = &elf_tdata(in)->symtab_header;
  size_t n = symtab->sh_size / 16;
  elf_internal_sym *isyms = oxl_elf_get_elf_syms(in, symtab, n, 0, nullptr, nullptr, nullptr);
  ASSERT_TRUE(isyms);
  // Indexed by symbol, not by section: entry 0 is for the null symbol and entry 1 gives the
  // section that holds sym.
  oxl_section *secs[2] = {nullptr, text_in};
  elf_final_link_info fl{};
  fl.info = &info;
  fl.output = output;
  fl.sections = secs;
  struct row {
    const char *text;
    bool ok, signed_p;
    uint32_t value;
  };
  // Expressions are in prefix form with ':' between the parts. '#' starts a hexadecimal number,
  // '.' is the current place, and s or S is followed by a name's length in decimal, for a symbol
  // or a section. "0-" negates, so ">>:0-:#10:#1" shifts -16 right by one: -8 when signed, and
  // 0xfffffff0 >> 1 = 0x7ffffff8 when not.
  const row rows[] = {
      {"+:s3:sym:#10", true, false, 0x8014 + 0x10},  // local sym: 4 + 0x10 + 0x8000, plus 16
      {"-:.:#2", true, false, 0x7ffe},                // dot is 0x8000
      {"S5:.text", true, false, 0x8000},
      {"S9:.text.end", true, false, 0x8040},          // the section's end
      {"<<:#1:#4", true, false, 16},
      {">>:0-:#10:#1", true, true, 0xfffffff8},       // signed shift
      {">>:0-:#10:#1", true, false, 0x7ffffff8},
      {"<:0-:#1:#1", true, true, 1},
      {"<:0-:#1:#1", true, false, 0},
      {"!:#0", true, false, 1},
      {"/:#7:#0", false, false, 0},                   // division by zero
      {"%:#7:#0", false, false, 0},
      {"@:#1", false, false, 0},                      // no such operator
      {"s7:missing", false, false, 0},
      {"s99:short", false, false, 0},                 // the name passes the text
      {"", false, false, 0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    msgs.clear();
    oxl_set_error(oxl_error_no_error);
    oxl_vma v = 0;
    // eval_symbol takes the address of the text pointer, so it works on a copy and the row's own
    // text stays whole.
    const char *p = r.text;
    bool ok = eval_symbol(&v, &p, in, &fl, 0x8000, isyms, n, r.signed_p);
    EXPECT_EQ(ok, r.ok);
    if (r.ok) {
      EXPECT_EQ(uint32_t(v), r.value);
    }
  }
  // The loop checks just success and value. Here the failing kinds are run again for their error
  // code and exact message, with p set afresh before each call.
  msgs.clear();
  const char *p = "/:#7:#0";
  oxl_vma v;
  EXPECT_FALSE(eval_symbol(&v, &p, in, &fl, 0, isyms, n, false));
  EXPECT_EQ(oxl_get_error(), oxl_error_invalid_operation);
  ASSERT_FALSE(msgs.empty());
  EXPECT_NE(msgs.back().find("'/'"), std::string::npos) << msgs.back();
  p = "@:#1";
  EXPECT_FALSE(eval_symbol(&v, &p, in, &fl, 0, isyms, n, false));
  EXPECT_EQ(msgs.back(), "unknown operator '@' in complex symbol");
  p = "s7:missing";
  EXPECT_FALSE(eval_symbol(&v, &p, in, &fl, 0, isyms, n, false));
  EXPECT_EQ(msgs.back(), "undefined symbol reference in complex symbol: missing");
  p = "S7:missing";
  EXPECT_FALSE(eval_symbol(&v, &p, in, &fl, 0, isyms, n, false));
  EXPECT_EQ(msgs.back(), "undefined section reference in complex symbol: missing");
  free(isyms);
}

// The packed addend: start, length, word and chunk sizes, bit numbering,
// signedness and truncation.
TEST_F(FinalLink, ComplexRelocationFields) {
  begin();
  ASSERT_TRUE(add(make_object({{".text", 1, AX, words({0, 0}), {}}}, {}), "c.o"));
  oxl *in = inputs[0];
  oxl_section *sec = oxl_get_section_by_name(in, ".text");
  // Packs the field description the way it is stored in the addend: start from bit 0, length from
  // 6, word size from 18, chunk size from 22, then three single flags at 27, 28 and 29. Start 7,
  // length 8, word 4 and chunk 4 with lsb0 give 0x9100207.
  auto addend = [](unsigned start, unsigned len, unsigned word, unsigned chunk, bool lsb0, bool sgn, bool trunc) {
    return int32_t(start | len << 6 | word << 18 | chunk << 22 | unsigned(lsb0) << 27 | unsigned(sgn) << 28 |
                   unsigned(trunc) << 29);
  };
  struct row {
    const char *what;
    int32_t addend;
    uint32_t offset;
    uint32_t value;
    oxl_reloc_status_type status;
    std::vector<uint8_t> bytes;  // the 8 bytes after the patch
  };
  // Start names the field's highest bit when bits are counted from the lowest, so start 7 with
  // length 8 is the low byte. 0x1ab needs nine bits: its low eight, 0xab, are stored either way,
  // and the truncation flag decides whether overflow is reported. In the first row the word
  // becomes 0x0001fffe, written as chunks 0x0001 and 0xfffe. The offset 6 row fails because 6 + 4
  // passes the 8 bytes of the section.
  const row rows[] = {
      // Bits 1..16 of a big-endian-numbered word of two 2-byte chunks: the
      // first chunk (lowest address) is the most significant.
      {"across chunks", addend(15, 16, 4, 2, false, false, false), 0, 0xffff, oxl_reloc_ok,
       {0x01, 0x00, 0xfe, 0xff, 0, 0, 0, 0}},
      {"lsb first", addend(7, 8, 4, 4, true, false, false), 4, 0xab, oxl_reloc_ok, {0, 0, 0, 0, 0xab, 0, 0, 0}},
      {"overflow stored", addend(7, 8, 4, 4, true, false, false), 4, 0x1ab, oxl_reloc_overflow,
       {0, 0, 0, 0, 0xab, 0, 0, 0}},
      {"truncated", addend(7, 8, 4, 4, true, false, true), 4, 0x1ab, oxl_reloc_ok, {0, 0, 0, 0, 0xab, 0, 0, 0}},
      {"signed fits", addend(7, 8, 4, 4, true, true, false), 4, uint32_t(-2), oxl_reloc_ok,
       {0, 0, 0, 0, 0xfe, 0, 0, 0}},
      {"chunk of 3", addend(7, 8, 3, 3, true, false, false), 0, 1, oxl_reloc_notsupported, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"word not whole chunks", addend(7, 8, 3, 2, true, false, false), 0, 1, oxl_reloc_notsupported,
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"word past the section", addend(7, 8, 4, 4, true, false, false), 6, 1, oxl_reloc_notsupported,
       {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    // Starts from zeros in each row, so the rows that are refused also show that nothing was
    // written.
    std::vector<uint8_t> buf(8, 0);
    elf_internal_rela rel{r.offset, 0, r.addend};
    EXPECT_EQ(oxl_elf_perform_complex_relocation(in, sec, buf.data(), &rel, r.value), r.status);
    EXPECT_EQ(buf, r.bytes);
  }
}

// ------------------------------------------------------------ sorting dynamic relocations

TEST_F(FinalLink, DynamicRelocationSortKinds) {
  begin();
  ASSERT_TRUE(add(make_object({{".text", 1, AX, words({0}), {}}}, {}), "d.o"));
  oxl *in = inputs[0];
  // Input relocation sections of the given sizes in ".rel.dyn" and
  // ".rela.dyn" of the output.
  auto build = [&](std::vector<uint32_t> rel_sizes, std::vector<uint32_t> rela_sizes,
                   std::vector<std::vector<uint8_t>> *store) {
    for (const char *name : {".rel.dyn", ".rela.dyn"}) {
      std::vector<uint32_t> &sizes = strcmp(name, ".rel.dyn") == 0 ? rel_sizes : rela_sizes;
      // An empty list makes no output section at all, which is how the last row presents an output
      // without dynamic relocations.
      if (sizes.empty()) continue;
      oxl_section *o = oxl_make_section_anyway_with_flags(output, name, SEC_ALLOC);
      oxl_vma off = 0;
      for (uint32_t sz : sizes) {
        oxl_section *s = oxl_make_section_anyway_with_flags(in, name, SEC_ALLOC | SEC_IN_MEMORY);
        store->emplace_back(sz, 0);
        // The section points straight into STORE's buffer. STORE has to outlive the sort, and a
        // test can read the sorted entries from it afterwards.
        s->contents = store->back().data();
        s->size = sz;
        s->output_section = o;
        s->output_offset = off;
        oxl_link_order *lo = oxl_new_link_order(output, o);
        lo->type = oxl_indirect_link_order;
        lo->u.indirect.section = s;
        off += sz;
      }
      oxl_set_section_size(output, o, off);
    }
  };
  struct row {
    const char *what;
    std::vector<uint32_t> rel, rela;
    const char *message;
    const char *chosen;
  };
  // The kind is judged by size: a REL entry takes 8 bytes and a RELA entry 12. 16 divides by 8
  // alone and 12 by 12 alone; 24 is three of one or two of the other, so it settles nothing, and 7
  // fits neither.
  const row rows[] = {
      {"only REL", {16}, {}, nullptr, ".rel.dyn"},
      {"24 bytes decide nothing", {16}, {24}, nullptr, ".rel.dyn"},
      {"both kinds", {16}, {12}, "Unable to sort relocs - they are in more than one size", nullptr},
      {"unknown size", {7}, {12}, "Unable to sort relocs - they are of an unknown size", nullptr},
      {"nothing", {}, {}, nullptr, nullptr},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    // Earlier rows leave their output sections behind. They are renamed so that a search by name
    // does not find them, in a loop because several sections may have the same name.
    for (const char *name : {".rel.dyn", ".rela.dyn"})
      while (oxl_section *s = oxl_get_section_by_name(output, name)) oxl_rename_section(output, s, ".gone");
    msgs.clear();
    std::vector<std::vector<uint8_t>> store;
    store.reserve(8);
    build(r.rel, r.rela, &store);
    oxl_section *chosen = nullptr;
    // The result is the number of relative relocations. The contents are zeros here, so there are
    // none even when a section is chosen.
    EXPECT_EQ(elf_sort_dynamic_relocs(output, &info, &chosen), 0u);
    if (r.message) {
      ASSERT_FALSE(msgs.empty());
      EXPECT_NE(msgs.back().find(r.message), std::string::npos) << msgs.back();
    }
    if (r.chosen) {
      ASSERT_TRUE(chosen);
      EXPECT_STREQ(chosen->name, r.chosen);
    } else {
      EXPECT_FALSE(chosen);
    }
  }
  // Relative relocations first, then grouped by symbol, PLT after normal.
  for (const char *name : {".rel.dyn", ".rela.dyn"})
    while (oxl_section *s = oxl_get_section_by_name(output, name)) oxl_rename_section(output, s, ".gone");
  std::vector<std::vector<uint8_t>> store;
  store.reserve(4);
  build({32}, {}, &store);
  std::vector<uint8_t> &rels = store.back();
  auto set = [&](int i, uint32_t off, uint32_t sym, uint32_t type) {
    for (int k = 0; k < 4; k++) {
      rels[8 * i + k] = uint8_t(off >> (8 * k));
      rels[8 * i + 4 + k] = uint8_t((sym << 8 | type) >> (8 * k));
    }
  };
  set(0, 0x40, 2, 22);  // PLT
  set(1, 0x30, 2, 2);   // normal, same symbol
  set(2, 0x20, 0, 23);  // relative
  set(3, 0x10, 1, 2);
  oxl_section *chosen = nullptr;
  EXPECT_EQ(elf_sort_dynamic_relocs(output, &info, &chosen), 1u);
  std::vector<uint32_t> offsets;
  // The sort works in place: rels is the very buffer the input section points at. The relative
  // entry 0x20 leads, then symbol 1 at 0x10, then symbol 2 with its normal entry 0x30 ahead of the
  // PLT one at 0x40.
  for (int i = 0; i < 4; i++) offsets.push_back(get32(rels, 8 * i));
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0x20, 0x10, 0x30, 0x40}));
}

} // namespace

namespace {

// What the version step of a shared link refuses: a literal pattern no
// definition matches, and a versioned definition whose node is missing.
TEST_F(FinalLink, VersionErrorsOfASharedLink) {
  struct row {
    const char *what;
    const char *symbol;
    bool node;
    const char *message;
  };
  const row rows[] = {
      {"undefined version", "f0", true, "nope: undefined version: V1"},
      {"node not found", "f0@@VX", false, "version node not found for symbol f0@@VX"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    SetUp();
    info.shared_output = true;
    info.executable_output = false;
    begin();
    ASSERT_TRUE(add(make_object({{".text", 1, AX, words({0xe12fff1e}), {}}}, {{r.symbol, 0, 4, GLOBAL, FUNC, 0, 1}}),
                    "v.o"));
    // The pattern names a symbol that neither row defines. The node is built each time but passed
    // to link only when the row asks for it; without it the "@@VX" in the second row's symbol has
    // no version tree to be found in.
    version_pattern pat{nullptr, "nope", version_pattern_literal};
    version_node node{};
    node.name = "V1";
    node.vernum = 1;
    node.globals = &pat;
    node.match = [](version_pattern *list, version_pattern *prev, const char *name) -> version_pattern * {
      for (version_pattern *p = prev ? prev->next : list; p; p = p->next)
        if (strcmp(p->pattern, name) == 0) return p;
      return nullptr;
    };
    EXPECT_FALSE(link({{".dynsym", 0x800}, {".dynstr", 0x1000}, {".text", 0x2000}, {".dynamic", 0x3000}}, {},
                      r.node ? &node : nullptr, "libv.so"));
    EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
    bool found = false;
    for (const std::string &m : msgs)
      if (m.find(r.message) != std::string::npos) found = true;
    EXPECT_TRUE(found) << (msgs.empty() ? "no message" : msgs.back());
  }
}

} // namespace

namespace {

bool has_message(const std::vector<std::string> &msgs, const std::string &text) {
  for (const std::string &m : msgs)
    if (m.find(text) != std::string::npos) return true;
  return false;
}

// g.o: a COMDAT group "G" of ".text.g" with the local lg, and code in
// ".text"; with DATA, ".data" holds the address of lg.
test_elf grouped(bool data) {
  constexpr uint32_t GROUP_MEMBER = 0x200;
  // The group's first word is its flags and the second the number of its member, section 2,
  // .text.g. Inserting a section before .text.g would make both this and the symbols' section
  // number wrong.
  std::vector<sec_spec> secs = {{".group", 17, 0, words({1, 2}), {}},
                                {".text.g", 1, AX | GROUP_MEMBER, words({0xe12fff1e}), {}},
                                {".text", 1, AX, words({0xe12fff1e}), {}}};
  // A group's link is the symbol table's number, which make_object puts right after the given
  // sections: 4 for three sections, 5 when .data is added.
  secs[0].link = data ? 5 : 4;
  if (data) secs.push_back({".data", 1, WA, words({0}), {{0, 2, 2}}});
  test_elf e = make_object(secs, {{"G", 0, 0, LOCAL, NOTYPE, 0, 2}, {"lg", 0, 4, LOCAL, FUNC, 0, 2}});
  // sec_spec has no fields for these two, so they are set on the finished section. Info 1 is the
  // symbol index of "G", whose name identifies the group and makes the copies in two files the
  // same one.
  e.sections[0].info = 1;
  e.sections[0].entsize = 4;
  return e;
}

// A reference from kept code to a symbol of a discarded group copy is
// reported, and resolved to the kept copy; a relocation naming a global
// symbol the table never entered fails the link.
TEST_F(FinalLink, ReferencesToDiscardedOrMissingSymbols) {
  begin();
  ASSERT_TRUE(add(grouped(false), "g1.o")) << oxl_errmsg(oxl_get_error()) << (msgs.empty() ? "" : msgs[0]);
  ASSERT_TRUE(add(grouped(true), "g2.o"));
  // The second copy is already out before link runs, so the layout's .text.g takes the copy from
  // g1.o alone.
  ASSERT_EQ(oxl_get_section_by_name(inputs[1], ".text.g")->output_section, oxl_abs_section);
  ASSERT_TRUE(link({{".text.g", 0x8000}, {".text", 0x8100}, {".data", 0x9000}})) << (msgs.empty() ? "" : msgs[0]);
  EXPECT_TRUE(has_message(msgs, "`lg' referenced in section `.data' of " + dir +
                                    "/g2.o: defined in discarded section `.text.g' of " + dir + "/g2.o"))
      << (msgs.empty() ? "no message" : msgs.back());
  oxl *f = reopen();
  ASSERT_TRUE(f);
  // The word in g2.o referred to its own lg. It now holds the start of the kept .text.g from g1.o,
  // so the report above did not stop the relocation.
  EXPECT_EQ(get32(contents(f, ".data"), 0), 0x8000u);

  TearDown();
  SetUp();
  begin();
  // A local symbol past sh_info gets no table entry.
  test_elf e = make_object({{".data", 1, WA, words({0}), {{0, 2, 2}}}},
                           {{"g", 0, 4, GLOBAL, OBJECT, 0, 1}, {"odd", 0, 4, LOCAL, OBJECT, 0, 1}});
  // With one input section, sections[1] is .symtab. make_object worked out 3, since odd is a local
  // at index 2; setting 1 declares everything after the null symbol global, and odd contradicts
  // that. The relocation against symbol 2 with type 2 is the 0x00000202 in the message.
  e.sections[1].info = 1;
  ASSERT_TRUE(add(e, "x.o"));
  EXPECT_FALSE(link({{".data", 0x9000}}));
  EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
  EXPECT_TRUE(has_message(msgs, "error: " + dir +
                                    "/x.o contains a reloc (0x00000202) for section .data that references a "
                                    "non-existent global symbol"))
      << (msgs.empty() ? "no message" : msgs.back());
}

} // namespace

namespace {

// Past 0xff00 output sections the symbol table is followed by
// ".symtab_shndx": symbols of the sections numbered 0xff00 or more hold
// SHN_XINDEX and their section numbers go there.  The relocatable output
// keeps the link light (no segments).
TEST_F(FinalLink, ManyOutputSectionsGetAnExtendedIndexTable) {
  const unsigned n = 0xff08;
  std::vector<sec_spec> secs;
  for (unsigned i = 0; i < n; i++) secs.push_back({".s" + std::to_string(i), 1, 0, words({i}), {}});
  info.relocatable = true;
  info.executable_output = false;
  begin();
  ASSERT_TRUE(add(make_object(secs, {{"loc0", 0, 4, LOCAL, OBJECT, 0, 1}, {"in_s0", 0, 4, GLOBAL, OBJECT, 0, 1}}),
                  "many.o"));
  // ".s0", which holds the symbols, goes last.
  std::vector<placed> layout;
  // The output numbers sections in layout order from 1, so .s1 is section 1 and .s0, added after
  // the loop, is section n = 0xff08. That is past 0xff00, so the two symbols in it must use the
  // extended table.
  for (unsigned i = 1; i < n; i++) layout.push_back({secs[i].name, 0});
  layout.push_back({".s0", 0});
  ASSERT_TRUE(link(layout)) << (msgs.empty() ? "" : msgs[0]);
  // The file is closed and parsed from its bytes below, so that the raw header and index fields
  // can be checked and not the library's reading of them.
  ASSERT_TRUE(oxl_close(output));
  output = nullptr;

  FILE *fp = fopen(out_path.c_str(), "rb");
  ASSERT_TRUE(fp);
  std::vector<uint8_t> b;
  uint8_t chunk[65536];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, fp)) > 0;) b.insert(b.end(), chunk, chunk + got);
  fclose(fp);
  auto half = [&](size_t at) { return at + 2 <= b.size() ? uint32_t(b[at] | b[at + 1] << 8) : 0u; };
  uint32_t shoff = get32(b, 32), shnum = half(48), shstrndx = half(50);
  // With this many sections the 16-bit header fields cannot hold the real numbers. A count of 0
  // means it is in the size field of section header 0, at byte 20, and a string table index of
  // 0xffff means it is in that header's link field, at byte 24.
  if (shnum == 0) shnum = get32(b, shoff + 20);
  if (shstrndx == 0xffff) shstrndx = get32(b, shoff + 24);
  ASSERT_LE(size_t(shoff) + 40 * size_t(shnum), b.size());
  struct raw {
    std::string name;
    uint32_t type, offset, size, link;
  };
  std::vector<raw> sh;
  uint32_t names = get32(b, shoff + 40 * shstrndx + 16);
  std::map<std::string, uint32_t> index;
  for (uint32_t i = 0; i < shnum; i++) {
    size_t at = shoff + 40 * size_t(i);
    uint32_t name = names + get32(b, at);
    ASSERT_LT(name, b.size());
    sh.push_back({reinterpret_cast<const char *>(b.data()) + name, get32(b, at + 4), get32(b, at + 16),
                  get32(b, at + 20), get32(b, at + 24)});
    index[sh.back().name] = i;
  }
  ASSERT_TRUE(index.count(".symtab") && index.count(".symtab_shndx") && index.count(".strtab"));
  const raw &symtab = sh[index[".symtab"]], &shndx = sh[index[".symtab_shndx"]], &strtab = sh[index[".strtab"]];
  EXPECT_EQ(index[".s0"], n);
  EXPECT_EQ(shndx.type, uint32_t(SHT_SYMTAB_SHNDX));
  EXPECT_EQ(shndx.link, index[".symtab"]);
  // One 4-byte entry for each 16-byte symbol, so the table is a quarter of the symbol table's
  // size.
  ASSERT_EQ(shndx.size, symtab.size / 4);
  ASSERT_LE(size_t(shndx.offset) + shndx.size, b.size());
  // Each symbol's section: its own field, or the extended table's entry.
  std::map<std::string, uint32_t> sym_section;
  // Counts section symbols numbered 0xff00 to 0xff08, which makes nine.
  uint32_t section_symbols_past = 0;
  for (uint32_t i = 0; i < symtab.size / 16; i++) {
    size_t at = symtab.offset + 16 * size_t(i);
    uint32_t st_shndx = half(at + 14), ext = get32(b, shndx.offset + 4 * size_t(i));
    uint32_t sec = st_shndx == 0xffff ? ext : st_shndx;
    if (st_shndx != 0xffff) {
      EXPECT_EQ(ext, 0u) << i;
    }
    // The rule holds both ways: 0xffff appears exactly when the section number does not fit, and
    // the check above wants a zero extended entry for symbols that do not use it.
    EXPECT_EQ(st_shndx == 0xffff, sec >= 0xff00) << i;
    if ((b[at + 12] & 0xf) == SECTION && sec >= 0xff00) ++section_symbols_past;
    uint32_t name = strtab.offset + get32(b, at);
    if (get32(b, at) && name < b.size()) sym_section[reinterpret_cast<const char *>(b.data()) + name] = sec;
  }
  EXPECT_EQ(sym_section["loc0"], n);
  EXPECT_EQ(sym_section["in_s0"], n);
  // Output sections 0xff00 to n have section symbols.
  EXPECT_EQ(section_symbols_past, n - 0xff00 + 1);
}

} // namespace

namespace {

// A thread-local symbol met as an ordinary one, or the other way round:
// each pairing of definitions and references has its own text, the TLS
// side first; the second file fails to add.
TEST_F(FinalLink, ThreadLocalMismatches) {
  constexpr uint8_t TLS = 6;
  constexpr uint32_t TLS_FLAG = 0x400;
  // An undefined tv has size 0 and section 0, but the object still carries its .tdata or .data
  // section, so the files differ just in the symbol.
  auto object = [](bool tls, bool defined) {
    std::vector<sec_spec> secs = {{tls ? ".tdata" : ".data", 1, WA | (tls ? TLS_FLAG : 0u), words({0}), {}}};
    return make_object(secs, {{"tv", 0, defined ? 4u : 0u, GLOBAL, tls ? TLS : OBJECT, 0, uint16_t(defined ? 1 : 0)}});
  };
  struct row {
    bool first_tls, first_defined, second_defined;
    const char *text;  // with A for the first file, B for the second
  };
  const row rows[] = {
      {true, true, true, "tv: TLS definition in A section .tdata mismatches non-TLS definition in B section .data"},
      {false, true, true, "tv: TLS definition in B section .tdata mismatches non-TLS definition in A section .data"},
      {true, true, false, "tv: TLS definition in A section .tdata mismatches non-TLS reference in B"},
      {true, false, true, "tv: TLS reference in A mismatches non-TLS definition in B section .data"},
      {false, false, false, "tv: TLS reference in B mismatches non-TLS reference in A"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    TearDown();
    SetUp();
    begin();
    ASSERT_TRUE(add(object(r.first_tls, r.first_defined), "a.o"));
    // Drops whatever the first file reported, so the message found below comes from adding the
    // second.
    msgs.clear();
    EXPECT_FALSE(add(object(!r.first_tls, r.second_defined), "b.o"));
    EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
    std::string want = r.text;
    // The row texts stand for the file names with A and B. The leading space in the search keeps
    // the match to those letters as words of their own.
    want.replace(want.find(" A"), 2, " " + dir + "/a.o");
    want.replace(want.find(" B"), 2, " " + dir + "/b.o");
    EXPECT_TRUE(has_message(msgs, want)) << (msgs.empty() ? "no message" : msgs[0]);
  }
}

} // namespace

namespace {

// Returns a pointer into SYMS, or null. The caller must keep the vector alive, and may subtract
// syms.data() to get the symbol's index.
const out_sym *find_sym(const std::vector<out_sym> &syms, const std::string &name) {
  for (const out_sym &x : syms)
    if (x.name == name) return &x;
  return nullptr;
}

// How globals reach the output symbol table: a definition only a shared
// object has is written undefined and of no size; an undefined weak
// reference with a strong one elsewhere is global, with weak ones only it
// stays weak.
TEST_F(FinalLink, GlobalSymbolBinding) {
  // libutil.so defines scale (a function of some size).
  begin();
  // scale is called here and defined by the library alone. origin goes the other way: the library
  // refers to it, as HiddenDefinitionNeededByASharedObject shows, so the program defines it.
  ASSERT_TRUE(add(make_object({{".text", 1, AX, words({0xebfffffe}), {{0, 1, 28}}}, {".data", 1, WA, words({0}), {}}},
                              {{"scale", 0, 0, GLOBAL, NOTYPE, 0, 0}, {"origin", 0, 4, GLOBAL, OBJECT, 0, 2}}),
                  "s.o"));
  ASSERT_TRUE(add_file("elf/libutil-arm4t.so"));
  ASSERT_TRUE(link({{".hash", 0x100}, {".zuk.hash", 0x400}, {".dynsym", 0x800}, {".dynstr", 0x1000},
                    {".text", 0x8000}, {".data", 0x9000}, {".dynamic", 0xa000}}))
      << (msgs.empty() ? "" : msgs.back());
  oxl *f = reopen();
  ASSERT_TRUE(f);
  const out_sym *scale = nullptr;
  std::vector<out_sym> syms = file_symbols(f, ".symtab", nullptr);
  scale = find_sym(syms, "scale");
  ASSERT_TRUE(scale);
  EXPECT_EQ(scale->shndx, 0u);
  EXPECT_EQ(scale->bind, unsigned(GLOBAL));
  elf_internal_shdr *hdr = &elf_tdata(f)->symtab_header;
  // out_sym has no size, so the table is read again for it. The index from the first reading fits
  // because file_symbols keeps the file's order.
  elf_internal_sym *raw = oxl_elf_get_elf_syms(f, hdr, hdr->sh_size / 16, 0, nullptr, nullptr, nullptr);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw[scale - syms.data()].st_size, 0u);
  free(raw);

  struct row {
    uint8_t first, second;
    unsigned bind;
  };
  // One strong reference is enough to make the output symbol global, whichever file it is in; the
  // first two rows differ in order alone to check that.
  const row rows[] = {{WEAK, GLOBAL, GLOBAL}, {GLOBAL, WEAK, GLOBAL}, {WEAK, WEAK, WEAK}};
  for (const row &r : rows) {
    SCOPED_TRACE(int(r.first) * 10 + r.second);
    TearDown();
    SetUp();
    begin();
    ASSERT_TRUE(add(make_object({{".data", 1, WA, words({0}), {{0, 1, 2}}}}, {{"w", 0, 0, r.first, NOTYPE, 0, 0}}),
                    "r1.o"));
    ASSERT_TRUE(add(make_object({{".data", 1, WA, words({0}), {{0, 1, 2}}}}, {{"w", 0, 0, r.second, NOTYPE, 0, 0}}),
                    "r2.o"));
    ASSERT_TRUE(link({{".data", 0x9000}})) << (msgs.empty() ? "" : msgs[0]);
    oxl *g = reopen();
    ASSERT_TRUE(g);
    std::vector<out_sym> out = file_symbols(g, ".symtab", nullptr);
    const out_sym *w = find_sym(out, "w");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->bind, r.bind);
    EXPECT_EQ(w->shndx, 0u);
  }
}

// A hidden definition a shared object needs is an error in a program
// only: a shared object may keep it to itself.
TEST_F(FinalLink, HiddenDefinitionNeededByASharedObject) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "program");
    TearDown();
    SetUp();
    info.shared_output = shared;
    info.executable_output = !shared;
    begin();
    ASSERT_TRUE(add(make_object({{".data", 1, WA, words({0}), {}}}, {{"origin", 0, 4, GLOBAL, OBJECT, 2, 1}}), "h.o"));
    ASSERT_TRUE(add_file("elf/libutil-arm4t.so"));
    bool ok = link({{".hash", 0x100}, {".zuk.hash", 0x400}, {".dynsym", 0x800}, {".dynstr", 0x1000},
                    {".data", 0x9000}, {".dynamic", 0xa000}});
    EXPECT_EQ(ok, shared) << (msgs.empty() ? "" : msgs[0]);
    // The message has to appear for the program and be absent for the shared object, so one
    // comparison covers both directions.
    EXPECT_EQ(has_message(msgs, "out: hidden symbol `origin' in " + dir + "/h.o is referenced by DSO"), !shared);
  }
}

} // namespace

namespace {

// The entries of a ".dynamic" up to the first DT_NULL.
std::map<int32_t, uint32_t> dynamic_entries(const std::vector<uint8_t> &dyn) {
  std::map<int32_t, uint32_t> tags;
  for (size_t at = 0; at + 8 <= dyn.size(); at += 8) {
    int32_t tag = int32_t(get32(dyn, at));
    if (tag == DT_NULL) break;
    // A repeated tag keeps its last value. Reading stops at the first DT_NULL, so spare tags after
    // it are not seen, and an empty section gives an empty map.
    tags[tag] = get32(dyn, at + 4);
  }
  return tags;
}

// Entries the link's settings decide: DT_RUNPATH only beside DT_RPATH and
// with the new tags; the DF_1 bits of initialising first, no deleting and
// no opening dropped in a program; without a SONAME the base version is
// named after the output file, and without versions the definitions are
// made only when a default version is asked for.
TEST_F(FinalLink, DynamicEntriesOfTheLinkSettings) {
  const std::vector<placed> layout = {{".hash", 0x100}, {".zuk.hash", 0x400}, {".dynsym", 0x800}, {".dynstr", 0x1000},
                                      {".zuk.version", 0x1800}, {".zuk.version_d", 0x1900}, {".text", 0x2000},
                                      {".data", 0x2800}, {".dynamic", 0x3000}};
  struct row {
    const char *what;
    bool shared, new_tags, default_version;
    const char *rpath;
    uint32_t flags_1;
    std::vector<int32_t> present, absent;
    uint32_t want_flags_1;
  };
  // In the program row the three bits named above, 0x20, 0x08 and 0x40, are removed from 0x69 and
  // leave 0x01; the shared row with the same input keeps the full 0x69.
  const row rows[] = {
      {"old tags", true, false, false, "/r", 0, {DT_RPATH}, {DT_RUNPATH, DT_VERDEF, DT_FLAGS_1}, 0},
      {"new tags", true, true, false, "/r", 0, {DT_RPATH, DT_RUNPATH}, {}, 0},
      {"new tags, no path", true, true, false, nullptr, 0, {}, {DT_RPATH, DT_RUNPATH}, 0},
      {"shared flags", true, false, false, nullptr, 0x69, {DT_FLAGS_1}, {}, 0x69},
      {"program flags", false, false, false, nullptr, 0x69, {DT_FLAGS_1}, {}, 0x1},
      {"default version", true, false, true, nullptr, 0, {DT_VERDEF, DT_VERDEFNUM}, {DT_SONAME}, 0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    SetUp();
    info.shared_output = r.shared;
    info.executable_output = !r.shared;
    info.new_dynamic_tags = r.new_tags;
    info.make_default_version = r.default_version;
    info.dt_flags_1 = r.flags_1;
    begin();
    ASSERT_TRUE(add(make_object({{".text", 1, AX, words({0xe12fff1e}), {}}, {".data", 1, WA, words({0}), {}}},
                                {{"f0", 0, 4, GLOBAL, FUNC, 0, 1}, {"origin", 0, 4, GLOBAL, OBJECT, 0, 2}}),
                    "f.o"));
    // The program row takes in the library to have dynamic entries to read. f.o defines origin,
    // which the library needs.
    if (!r.shared) {
      ASSERT_TRUE(add_file("elf/libutil-arm4t.so"));
    }
    ASSERT_TRUE(link(layout, {}, nullptr, nullptr, r.rpath)) << (msgs.empty() ? "" : msgs.back());
    oxl *f = reopen();
    ASSERT_TRUE(f);
    std::map<int32_t, uint32_t> tags = dynamic_entries(contents(f, ".dynamic"));
    for (int32_t t : r.present) EXPECT_TRUE(tags.count(t)) << std::hex << t;
    for (int32_t t : r.absent) EXPECT_FALSE(tags.count(t)) << std::hex << t;
    if (tags.count(DT_FLAGS_1)) {
      EXPECT_EQ(tags[DT_FLAGS_1], r.want_flags_1);
    }
    if (r.default_version) {
      ASSERT_TRUE(_oxl_elf_slurp_version_tables(f, false));
      auto *defs = static_cast<elf_internal_verdef *>(elf_tdata(f)->verdefs);
      ASSERT_TRUE(defs);
      ASSERT_EQ(elf_tdata(f)->verdef_count, 2u);
      // No SONAME was given, so the base version takes the last part of out_path. The second
      // definition is the one made by default, at index 2.
      EXPECT_STREQ(defs[0].vd_nodename, "out");
      EXPECT_EQ(defs[1].vd_ndx, 2);
    }
  }
}

} // namespace

namespace {

// A dynamic string that ends another shares its bytes, and the entry
// naming it is rewritten to the place inside the longer one.
TEST_F(FinalLink, DynamicStringsShareTails) {
  info.shared_output = true;
  info.executable_output = false;
  begin();
  ASSERT_TRUE(add(functions(1), "f.o"));
  // The SONAME "0" is chosen because it is the tail of the symbol name f0, so the string table can
  // hold both in the three bytes of "f0" and its terminator.
  ASSERT_TRUE(link({{".hash", 0x100}, {".zuk.hash", 0x400}, {".dynsym", 0x800}, {".dynstr", 0x1000},
                    {".text", 0x2000}, {".dynamic", 0x3000}},
                   {}, nullptr, "0"))
      << (msgs.empty() ? "" : msgs[0]);
  oxl *f = reopen();
  ASSERT_TRUE(f);
  std::vector<uint8_t> dynstr = contents(f, ".dynstr");
  std::map<int32_t, uint32_t> tags = dynamic_entries(contents(f, ".dynamic"));
  ASSERT_TRUE(tags.count(DT_SONAME));
  std::string all(dynstr.begin(), dynstr.end());
  // The length is given because the constructor from a bare pointer would stop at the zero byte,
  // and the terminator is part of what is searched for.
  size_t f0 = all.find(std::string("f0\0", 3));
  ASSERT_NE(f0, std::string::npos);
  // One byte into "f0" lies "0" with the same terminator, so the entry has to point there.
  EXPECT_EQ(tags[DT_SONAME], f0 + 1);
  // A "0" of its own would follow the previous string's terminator. The literal is split because
  // "\00" would be read as a single octal escape and the digit would be lost.
  EXPECT_EQ(all.find(std::string("\0" "0\0", 3)), std::string::npos) << "\"0\" written on its own";
  EXPECT_EQ(tags[DT_STRSZ], dynstr.size());
}

} // namespace
