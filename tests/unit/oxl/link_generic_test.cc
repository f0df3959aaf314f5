// The generic link table: the action table's cells as sequences of
// additions, wrapped names, constructors, archives, commons, link-once
// sections, excluded-section symbols and version-script lookup.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fnmatch.h>
#include <string>
#include <vector>
#include <unistd.h>

#include "oxl/archive.h"
#include "oxl/linker.h"
#include "oxl/oxl.h"

namespace {

// The callbacks are plain functions with no object of their own, so they reach the running test's
// log through this pointer. SetUp must set it before anything is added to the table.
std::vector<std::string> *calls;

std::string file_name(oxl *f) { return f ? f->filename : "(null)"; }

bool cb_add_archive_member(oxl_link_info *, oxl *member, const char *name, oxl **) {
  calls->push_back(std::string("member ") + file_name(member) + " for " + name);
  return true;
}
// The old value is written before the new one, so absolute 5 followed by absolute 6 reads
// "multiple x 5 6".
bool cb_multiple_definition(oxl_link_info *, const char *name, oxl *, oxl_section *, oxl_vma oval, oxl *,
                            oxl_section *, oxl_vma nval) {
  char buf[128];
  snprintf(buf, sizeof buf, "multiple %s %u %u", name, unsigned(oval), unsigned(nval));
  calls->push_back(buf);
  return true;
}
// Each side is written as type/size, the old one first. The types are the enum's numbers, so the
// expected strings below depend on a common being 5 and a definition being 3.
bool cb_common_conflict(oxl_link_info *, const char *name, oxl *, oxl_link_hash_type otype, oxl_vma osize, oxl *,
                        oxl_link_hash_type ntype, oxl_vma nsize) {
  char buf[128];
  snprintf(buf, sizeof buf, "conflict %s %d/%u %d/%u", name, int(otype), unsigned(osize), int(ntype),
           unsigned(nsize));
  calls->push_back(buf);
  return true;
}
bool cb_add_set_element(oxl_link_info *, oxl_link_hash_entry *h, int reloc, oxl *, oxl_section *, oxl_vma) {
  calls->push_back(std::string("set ") + h->root.string + " " + std::to_string(reloc));
  return true;
}
bool cb_record_constructor(oxl_link_info *, bool ctor, const char *name, oxl *, oxl_section *, oxl_vma) {
  calls->push_back(std::string(ctor ? "ctor " : "dtor ") + name);
  return true;
}
bool cb_warning(oxl_link_info *, const char *text, const char *symbol, oxl *, oxl_section *, oxl_vma) {
  calls->push_back(std::string("warning ") + symbol + ": " + text);
  return true;
}
bool cb_undefined(oxl_link_info *, const char *name, oxl *, oxl_section *, oxl_vma, bool) {
  calls->push_back(std::string("undefined ") + name);
  return true;
}
bool cb_overflow(oxl_link_info *, oxl_link_hash_entry *, const char *name, const char *, oxl_vma, oxl *,
                 oxl_section *, oxl_vma) {
  calls->push_back(std::string("overflow ") + name);
  return true;
}
bool cb_dangerous(oxl_link_info *, const char *m, oxl *, oxl_section *, oxl_vma) {
  calls->push_back(std::string("dangerous ") + m);
  return true;
}
bool cb_unattached(oxl_link_info *, const char *name, oxl *, oxl_section *, oxl_vma) {
  calls->push_back(std::string("unattached ") + name);
  return true;
}
bool cb_notice(oxl_link_info *, const char *name, oxl *, oxl_section *, oxl_vma) {
  calls->push_back(std::string("notice ") + name);
  return true;
}
// Only the format is kept. Its arguments are not read, so a recorded line still has its
// conversions in it.
void cb_einfo(const char *format, ...) { calls->push_back(std::string("einfo ") + format); }

// The members are filled by position, so this order must follow the declaration of
// oxl_link_callbacks.
const oxl_link_callbacks recording = {cb_add_archive_member, cb_multiple_definition, cb_common_conflict,
                                      cb_add_set_element,    cb_record_constructor,  cb_warning,
                                      cb_undefined,          cb_overflow,            cb_dangerous,
                                      cb_unattached,         cb_notice,              cb_einfo};

std::vector<std::string> *messages;
// This stands in for the library's error printer and builds the finished text, so that tests can
// compare whole messages. It knows %B, %A and %s. Any other conversion is copied as it stands
// without taking its argument, which would put the later arguments out of step.
void record_message(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string f = format;
  // %B and %A take a file and a section before the printf arguments.
  std::string out;
  for (size_t i = 0; i < f.size(); i++) {
    // The bound check lets a lone % at the end of the format through as an ordinary character.
    if (f[i] == '%' && i + 1 < f.size() && (f[i + 1] == 'B' || f[i + 1] == 'A')) {
      if (f[i + 1] == 'B') out += file_name(va_arg(ap, oxl *));
      else out += va_arg(ap, oxl_section *)->name;
      // This steps over the conversion letter, and the loop's own increment then moves past it.
      i++;
    } else if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == 's') {
      out += va_arg(ap, const char *);
      i++;
    } else {
      out += f[i];
    }
  }
  va_end(ap);
  messages->push_back(out);
}

// The two objects of the sample program give real files and sections.
class GenericLink : public ::testing::Test {
protected:
  oxl *a = nullptr, *b = nullptr;
  oxl_link_info info{};
  std::vector<std::string> log, msgs;
  // A deque does not move its elements when it grows at the end, so c_str() pointers given to the
  // table stay good. A vector could move short strings and leave those pointers dangling.
  std::deque<std::string> names;
  oxl_error_handler_type old_handler = nullptr;

  // The log pointers and the error handler are in place before the files are opened, so messages
  // from opening are recorded too.
  void SetUp() override {
    calls = &log;
    messages = &msgs;
    old_handler = oxl_set_error_handler(record_message);
    a = open_object("elf/sample-arm4t.o");
    b = open_object("elf/sample_util-arm4t.o");
    ASSERT_TRUE(a && b);
    info.hash = _oxl_generic_link_hash_table_create(a);
    ASSERT_TRUE(info.hash);
    info.callbacks = &recording;
    info.output_oxl = a;
  }
  // The table goes first because its entries point to sections of the two files. The old handler
  // is put back last, so messages from closing still go to the fixture's list.
  void TearDown() override {
    _oxl_generic_link_hash_table_free(info.hash);
    if (a) oxl_close(a);
    if (b) oxl_close(b);
    oxl_set_error_handler(old_handler);
  }
  // A file of the wrong format is closed here, so the caller has a single null result to check and
  // nothing to release.
  static oxl *open_object(const char *path) {
    oxl *f = oxl_openr(path, nullptr);
    if (f && !oxl_check_format(f, oxl_object)) {
      oxl_close(f);
      return nullptr;
    }
    return f;
  }

  // One addition in a short notation: U, UW, D, DW, C (value is the size),
  // A (absolute), I (indirect to STRING), W (warning text STRING), S (set).
  bool add(oxl *f, const char *kind, const char *name, oxl_vma value = 0, const char *string = nullptr,
           bool collect = false) {
    std::string k = kind;
    // These defaults describe D, a strong definition in the file's own .text. DW, W and S keep
    // that section and change only the flags.
    uint32_t flags = SYM_GLOBAL;
    oxl_section *sec = oxl_get_section_by_name(f, ".text");
    if (k == "U") sec = oxl_und_section, flags = 0;
    else if (k == "UW") sec = oxl_und_section, flags = SYM_WEAK;
    else if (k == "DW") flags = SYM_WEAK;
    else if (k == "C") sec = oxl_com_section;
    else if (k == "A") sec = oxl_abs_section;
    else if (k == "I") sec = oxl_ind_section, flags = SYM_INDIRECT;
    else if (k == "W") flags = SYM_WARNING;
    else if (k == "S") flags = SYM_CONSTRUCTOR;
    oxl_link_hash_entry *h = nullptr;
    // With no STRING given, the symbol's own name is passed. The entry returned in h is dropped,
    // since tests look it up by name afterwards.
    return _oxl_generic_link_add_one_symbol(&info, f, name, flags, sec, value, string ? string : name, false,
                                            collect, &h);
  }
  // The lookup does not create a missing name, so null means the name was never entered. It also
  // does not follow links, so an indirect or warning entry is returned itself.
  oxl_link_hash_entry *entry(const char *name) { return oxl_link_hash_lookup(info.hash, name, false, false, false); }
  std::vector<std::string> undefs() {
    std::vector<std::string> out;
    // An entry can stay on this list after it stops being undefined, as the "definition after
    // common" case below shows. The walk therefore reports names without regard to their type.
    for (oxl_link_hash_entry *h = info.hash->undefs; h; h = h->u.undef.next) {
      out.push_back(h->root.string);
      if (h == info.hash->undefs_tail) break;
    }
    return out;
  }
};

// The steps are applied in order to one symbol, x, from one file. The other fields describe the
// state after the last step, and calls holds the whole log.
struct cell_case {
  const char *title;
  std::vector<std::pair<const char *, oxl_vma>> steps;  // kind, value
  oxl_link_hash_type type;
  std::vector<std::string> calls;
  bool on_list;
};

TEST_F(GenericLink, ActionCells) {
  const cell_case cases[] = {
      {"weak ref then strong ref", {{"UW", 0}, {"U", 0}}, link_sym_undefined, {}, true},
      {"strong ref then weak ref", {{"U", 0}, {"UW", 0}}, link_sym_undefined, {}, true},
      {"weak ref alone stays off the list", {{"UW", 0}}, link_sym_undefined_weak, {}, false},
      {"strong def replaces weak", {{"DW", 4}, {"D", 8}}, link_sym_defined, {}, false},
      {"weak def after strong changes nothing", {{"D", 8}, {"DW", 4}}, link_sym_defined, {}, false},
      {"equal absolutes are one", {{"A", 5}, {"A", 5}}, link_sym_defined, {}, false},
      {"different absolutes", {{"A", 5}, {"A", 6}}, link_sym_defined, {"multiple x 5 6"}, false},
      {"two strong definitions", {{"D", 1}, {"D", 2}}, link_sym_defined, {"multiple x 1 2"}, false},
      {"commons keep the larger", {{"C", 100}, {"C", 6}}, link_sym_common, {"conflict x 5/100 5/6"}, true},
      {"definition after common", {{"C", 8}, {"D", 0}}, link_sym_defined, {"conflict x 5/8 3/0"}, true},
      {"common after definition", {{"D", 0}, {"C", 8}}, link_sym_defined, {"conflict x 3/0 5/8"}, false},
      {"reference to a definition", {{"D", 0}, {"U", 0}}, link_sym_defined, {}, false},
      {"set element", {{"S", 0}}, link_sym_new, {"set x 455"}, false},
  };
  for (const cell_case &c : cases) {
    SCOPED_TRACE(c.title);
    // A new table for each case makes x unknown again, so the first step starts from the new
    // state.
    _oxl_generic_link_hash_table_free(info.hash);
    info.hash = _oxl_generic_link_hash_table_create(a);
    log.clear();
    for (auto &[kind, value] : c.steps) ASSERT_TRUE(add(a, kind, "x", value));
    oxl_link_hash_entry *h = entry("x");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->type, c.type);
    EXPECT_EQ(log, c.calls);
    auto u = undefs();
    // Only x is added, so if it is on the list at all it is at the head.
    EXPECT_EQ(!u.empty() && u[0] == "x", c.on_list);
  }
}

TEST_F(GenericLink, DefinitionValuesAndCommonAlignment) {
  // A weak definition at 4 in one file gives way to a strong one at 8 in the other. Both the value
  // and the owning section must change, or the symbol would mix the two files.
  ASSERT_TRUE(add(a, "DW", "w", 4));
  ASSERT_TRUE(add(b, "D", "w", 8));
  EXPECT_EQ(entry("w")->u.def.value, 8u);
  EXPECT_EQ(entry("w")->u.def.section->owner, b);

  // The expected power is the base-2 logarithm of the size, rounded down and held to at most 4.
  // Size 6 gives 2, while 100 would give 6 and is cut to 4.
  const std::pair<oxl_vma, unsigned> sizes[] = {{100, 4}, {6, 2}, {1, 0}, {16, 4}, {8, 3}};
  for (auto [size, power] : sizes) {
    // The table keeps the caller's names.
    const char *name = names.emplace_back("c" + std::to_string(size)).c_str();
    ASSERT_TRUE(add(a, "C", name, size));
    oxl_link_hash_entry *h = entry(name);
    EXPECT_EQ(h->u.c.size, size);
    EXPECT_EQ(h->u.c.common_info->alignment_power, power) << size;
    EXPECT_STREQ(h->u.c.common_info->section->name, "COMMON");
    EXPECT_EQ(h->u.c.common_info->section->owner, a);
    EXPECT_EQ(h->u.c.common_info->section->flags, SEC_ALLOC);
  }
  // A larger common from the other file moves the section to that file.
  ASSERT_TRUE(add(b, "C", "c6", 64));
  // The size goes from 6 to 64 and the alignment is worked out again: 64 is 2 to the 6th, held to
  // 4.
  EXPECT_EQ(entry("c6")->u.c.size, 64u);
  EXPECT_EQ(entry("c6")->u.c.common_info->alignment_power, 4u);
  EXPECT_EQ(entry("c6")->u.c.common_info->section->owner, b);
}

TEST_F(GenericLink, IndirectSymbols) {
  ASSERT_TRUE(add(a, "U", "old"));
  // The name already has a reference when it becomes indirect, which is the case where the target
  // must take that reference over.
  ASSERT_TRUE(add(a, "I", "old", 0, "new"));
  EXPECT_EQ(entry("old")->type, link_sym_indirect);
  // The reference old had is pushed down to its target.
  EXPECT_EQ(entry("new")->type, link_sym_undefined);
  // With the last argument true the lookup follows the indirect link, so both names lead to one
  // entry.
  EXPECT_EQ(oxl_link_hash_lookup(info.hash, "old", false, false, true), entry("new"));

  ASSERT_TRUE(add(a, "I", "p", 0, "q"));
  msgs.clear();
  // p already leads to q, so sending q back to p would make a lookup that follows links run in a
  // circle. The addition fails, and the message names the file that closed the loop.
  EXPECT_FALSE(add(b, "I", "q", 0, "p"));
  EXPECT_EQ(oxl_get_error(), oxl_error_invalid_operation);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], "elf/sample_util-arm4t.o: indirect symbol `q' to `p' is a loop");
}

TEST_F(GenericLink, Warnings) {
  // Already referenced: the warning is given at once.
  ASSERT_TRUE(add(a, "U", "used"));
  ASSERT_TRUE(add(a, "W", "used", 0, "do not use"));
  EXPECT_EQ(log, std::vector<std::string>{"warning used: do not use"});

  // Not yet referenced: a warning entry waits for the first reference and
  // gives its text once.
  log.clear();
  ASSERT_TRUE(add(a, "W", "later", 0, "careful"));
  EXPECT_TRUE(log.empty());
  // The plain lookup returns the warning entry that stands in front of the symbol.
  EXPECT_EQ(entry("later")->type, link_sym_warning);
  ASSERT_TRUE(add(b, "U", "later"));
  ASSERT_TRUE(add(b, "U", "later"));
  EXPECT_EQ(log, std::vector<std::string>{"warning later: careful"});
  // Following the link goes past the warning to the symbol itself, which the two references have
  // left undefined.
  EXPECT_EQ(oxl_link_hash_lookup(info.hash, "later", false, false, true)->type, link_sym_undefined);
}

TEST_F(GenericLink, ConstructorNamesWhenCollecting) {
  const struct {
    const char *name;
    bool collect;
    const char *call;
  } cases[] = {
      {"_GLOBAL_$I$foo", true, "ctor _GLOBAL_$I$foo"},
      {"___GLOBAL_.D.bar", true, "dtor ___GLOBAL_.D.bar"},
      {"_GLOBAL_$I.foo", true, nullptr},
      {"_GLOBAL_$I$x2", false, nullptr},
      {"_GLOBAL_", true, nullptr},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    ASSERT_TRUE(add(a, "D", c.name, 0, nullptr, c.collect));
    // The symbol is defined in the ordinary way whether or not a constructor was reported.
    EXPECT_EQ(entry(c.name)->type, link_sym_defined);
    EXPECT_EQ(log, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
  // A constructor name redefining a weak definition is a failure, not the
  // end of the program.
  ASSERT_TRUE(add(a, "DW", "_GLOBAL_$I$w"));
  msgs.clear();
  // The weak definition was added without collecting, so the clash arises here, when the strong
  // one arrives with collecting on.
  EXPECT_FALSE(add(b, "D", "_GLOBAL_$I$w", 0, nullptr, true));
  EXPECT_EQ(msgs.size(), 1u);
}

TEST_F(GenericLink, WrappedNames) {
  oxl_hash_table wrapped;
  ASSERT_TRUE(oxl_hash_table_init(&wrapped, oxl_hash_newfunc, sizeof(oxl_hash_entry)));
  ASSERT_TRUE(oxl_hash_lookup(&wrapped, "malloc", true, true));
  info.wrapped_names = &wrapped;
  // The undefined reference to malloc is sent to __wrap_malloc, and the one to __real_malloc is
  // sent to plain malloc. The definition of malloc keeps its name, so it satisfies the
  // __real_malloc reference and leaves __wrap_malloc undefined.
  ASSERT_TRUE(add(a, "U", "malloc"));
  ASSERT_TRUE(add(a, "U", "__real_malloc"));
  ASSERT_TRUE(add(b, "D", "malloc"));
  EXPECT_EQ(entry("__wrap_malloc")->type, link_sym_undefined);
  EXPECT_EQ(entry("malloc")->type, link_sym_defined);
  EXPECT_EQ(entry("__real_malloc"), nullptr);
  // The set is a local of this test, so info must stop pointing to it before it is freed.
  info.wrapped_names = nullptr;
  oxl_hash_table_free(&wrapped);
}

TEST_F(GenericLink, NoticedNames) {
  oxl_hash_table noticed;
  ASSERT_TRUE(oxl_hash_table_init(&noticed, oxl_hash_newfunc, sizeof(oxl_hash_entry)));
  ASSERT_TRUE(oxl_hash_lookup(&noticed, "seen", true, true));
  info.noticed_names = &noticed;
  ASSERT_TRUE(add(a, "U", "seen"));
  ASSERT_TRUE(add(a, "U", "unseen"));
  // Both names were added, but only the one in the set reaches the callback.
  EXPECT_EQ(log, std::vector<std::string>{"notice seen"});
  info.noticed_names = nullptr;
  oxl_hash_table_free(&noticed);
}

TEST_F(GenericLink, ObjectSymbolsAddedWithoutCallbacks) {
  ASSERT_TRUE(_oxl_generic_link_add_symbols(a, &info));
  EXPECT_TRUE(log.empty());
  // sample.c defines main and table and calls scale, which it does not
  // define; its static file_static is not entered.
  EXPECT_EQ(entry("main")->type, link_sym_defined);
  EXPECT_EQ(entry("table")->type, link_sym_defined);
  EXPECT_EQ(entry("scale")->type, link_sym_undefined);
  EXPECT_EQ(entry("file_static"), nullptr);
  // Adding a file's symbols also stores each global's table entry in its udata, which lets later
  // steps go from symbol to entry without a lookup. Locals are passed over because they have no
  // entry.
  for (unsigned i = 0; i < a->symbol_count; i++) {
    oxl_symbol *s = a->symbols[i];
    if (s->flags & SYM_GLOBAL) {
      EXPECT_EQ(s->udata.p, entry(s->name)) << s->name;
    }
  }
  // The second file satisfies the reference.
  ASSERT_TRUE(_oxl_generic_link_add_symbols(b, &info));
  EXPECT_EQ(entry("scale")->type, link_sym_defined);
  EXPECT_TRUE(log.empty());
  // A file whose globals repeat reaches multiple_definition.
  _oxl_generic_link_add_symbols(b, &info);
  // Whether the repeated addition succeeds is left open. What matters is that the callback was
  // reached.
  EXPECT_FALSE(log.empty());
}

TEST_F(GenericLink, RepairUndefList) {
  ASSERT_TRUE(add(a, "U", "one"));
  ASSERT_TRUE(add(a, "U", "two"));
  ASSERT_TRUE(add(a, "U", "three"));
  // The types are changed by hand to leave entries on the list that no longer belong there, one in
  // the middle and one at the tail.
  entry("two")->type = link_sym_new;
  entry("three")->type = link_sym_undefined_weak;
  oxl_link_repair_undef_list(info.hash);
  EXPECT_EQ(undefs(), std::vector<std::string>{"one"});
  // The tail has to move back to the last entry kept. If it still pointed to "three", the next
  // undefined symbol would be chained to an entry that is off the list and would be lost.
  EXPECT_EQ(info.hash->undefs_tail, entry("one"));
  // The link of a removed entry is cleared, so that it does not still lead into the old chain.
  EXPECT_EQ(entry("two")->u.undef.next, nullptr);
}

// ------------------------------------------------------------ archives

class ArchiveLink : public GenericLink {};

TEST_F(ArchiveLink, MembersPulledOnlyForNeededSymbols) {
  oxl *ar = oxl_openr("elf/libsample-arm4t.a", nullptr);
  ASSERT_TRUE(ar && oxl_check_format(ar, oxl_archive));
  // Nothing needed: nothing pulled.
  ASSERT_TRUE(_oxl_generic_link_add_symbols(ar, &info));
  EXPECT_TRUE(log.empty());
  // scale lives in the second member; a weak reference does not pull.
  ASSERT_TRUE(add(a, "UW", "manhattan"));
  ASSERT_TRUE(_oxl_generic_link_add_symbols(ar, &info));
  EXPECT_TRUE(log.empty());
  ASSERT_TRUE(add(a, "U", "scale"));
  ASSERT_TRUE(_oxl_generic_link_add_symbols(ar, &info));
  // The second member defines scale and refers to origin, which the first
  // defines: one walk pulls both.
  EXPECT_EQ(log, (std::vector<std::string>{"member sample_util_with_a_long_name.o for scale",
                                           "member sample.o for origin"}));
  EXPECT_EQ(entry("scale")->type, link_sym_defined);
  EXPECT_EQ(entry("manhattan")->type, link_sym_defined);
  EXPECT_EQ(entry("origin")->type, link_sym_defined);
  // Members once included are never examined again.
  log.clear();
  // An undefined symbol that no member defines makes the archive worth searching again, yet
  // nothing new may be pulled.
  ASSERT_TRUE(add(a, "U", "not_in_the_archive"));
  ASSERT_TRUE(_oxl_generic_link_add_symbols(ar, &info));
  EXPECT_TRUE(log.empty());
  oxl_close(ar);
}

// An archive of one member and no symbol map, written for the test.
std::string write_unindexed_archive(bool with_member) {
  // These eight bytes alone are a valid archive with no members, which is the with_member == false
  // case.
  std::string bytes = "!<arch>\n";
  if (with_member) {
    FILE *in = fopen("elf/sample_util-arm4t.o", "rb");
    std::string obj;
    char buf[4096];
    size_t n;
    while (in && (n = fread(buf, 1, sizeof buf, in)) > 0) obj.append(buf, n);
    if (in) fclose(in);
    // The header fields add up to 60 bytes: 16 + 12 + 6 + 6 + 8 + 10 and the two-byte end mark.
    // One more is needed for the terminating null of snprintf.
    char hdr[61];
    snprintf(hdr, sizeof hdr, "%-16s%-12d%-6d%-6d%-8s%-10zu`\n", "util.o/", 0, 0, 0, "644", obj.size());
    bytes += hdr;
    bytes += obj;
    // Members start at even offsets, so an odd one is followed by a newline. The size in the
    // header does not count that byte.
    if (obj.size() % 2) bytes += '\n';
  }
  char name[] = "/tmp/oxl-link-ar-XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) {
    if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) bytes.clear();
    close(fd);
  }
  return name;
}

TEST_F(ArchiveLink, ArchiveWithoutIndex) {
  for (bool with_member : {false, true}) {
    SCOPED_TRACE(with_member);
    std::string path = write_unindexed_archive(with_member);
    oxl *ar = oxl_openr(path.c_str(), nullptr);
    ASSERT_TRUE(ar && oxl_check_format(ar, oxl_archive));
    EXPECT_FALSE(ar->bits & OXL_HAS_ARMAP);
    // An archive without an index is accepted only when it is empty, since there is then nothing
    // an index could have listed.
    EXPECT_EQ(_oxl_generic_link_add_symbols(ar, &info), !with_member);
    if (with_member) {
      EXPECT_STREQ(oxl_errmsg(oxl_get_error()), "Archive has no index; run ranlib to add one");
    }
    oxl_close(ar);
    unlink(path.c_str());
  }
}

// ------------------------------------------------------------ link-once, commons, versions

TEST_F(GenericLink, LinkOnceDuplicates) {
  ASSERT_TRUE(oxl_section_already_linked_table_init());
  // Both sections are called .text, so the second is taken for a duplicate of the first.
  oxl_section *t1 = oxl_get_section_by_name(a, ".text");
  oxl_section *t2 = oxl_get_section_by_name(b, ".text");
  const struct {
    uint32_t dup;
    oxl_size_type size2;
    const char *message;
  } cases[] = {
      {SEC_LINK_DUPLICATES_DISCARD, 4, nullptr},
      {SEC_LINK_DUPLICATES_ONE_ONLY, 4, "elf/sample_util-arm4t.o: warning: ignoring duplicate section `.text'\n"},
      {SEC_LINK_DUPLICATES_SAME_SIZE, 8,
       "elf/sample_util-arm4t.o: warning: duplicate section `.text' has different size\n"},
      {SEC_LINK_DUPLICATES_SAME_CONTENTS, 4, nullptr},
  };
  // The cases overwrite flags and sizes of sections that belong to open files. The real values are
  // kept here and put back before the fixture closes those files.
  uint32_t f1 = t1->flags, f2 = t2->flags;
  oxl_size_type s1 = t1->size, s2 = t2->size;
  for (auto &c : cases) {
    // The table is started afresh for each case, so that t1 is again the first section seen under
    // its name.
    ASSERT_TRUE(oxl_section_already_linked_table_init());
    msgs.clear();
    t1->flags = f1 | SEC_LINK_ONCE | c.dup;
    t2->flags = f2 | SEC_LINK_ONCE | c.dup;
    t1->size = 4;
    t2->size = c.size2;
    // Both fields are cleared because the case before has set them, and old values would let the
    // checks below pass by themselves.
    t2->output_section = nullptr;
    t2->kept_section = nullptr;
    // The order decides which copy stays. The first section is recorded and kept, and the second
    // is sent to the absolute section with kept_section pointing to the first.
    _oxl_generic_section_already_linked(a, t1, &info);
    _oxl_generic_section_already_linked(b, t2, &info);
    EXPECT_EQ(t2->output_section, oxl_abs_section);
    EXPECT_EQ(t2->kept_section, t1);
    EXPECT_EQ(msgs, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
  t1->flags = f1, t2->flags = f2, t1->size = s1, t2->size = s2;
  t1->output_section = t2->output_section = nullptr;
  t2->kept_section = nullptr;
  oxl_section_already_linked_table_free();
}

TEST_F(GenericLink, DefineCommonSymbol) {
  ASSERT_TRUE(add(a, "C", "c", 10));
  oxl_link_hash_entry *h = entry("c");
  h->u.c.common_info->alignment_power = 3;
  // The section is fetched while the entry is still a common. After the call the entry is a
  // definition and its u.c fields no longer apply.
  oxl_section *s = h->u.c.common_info->section;
  s->size = 4;
  s->alignment_power = 0;
  s->flags |= SEC_IS_COMMON;
  ASSERT_TRUE(oxl_generic_define_common_symbol(a, &info, h));
  EXPECT_EQ(h->type, link_sym_defined);
  // The section holds 4 bytes and the symbol needs 8-byte alignment, so its offset is rounded up
  // from 4 to 8. Adding its 10 bytes brings the section to 18, and the section's own alignment
  // rises from 0 to 3.
  EXPECT_EQ(h->u.def.value, 8u);
  EXPECT_EQ(s->size, 18u);
  EXPECT_EQ(s->alignment_power, 3u);
  EXPECT_FALSE(s->flags & SEC_IS_COMMON);
}

// Passing the previous match as prev continues the search after it, so a caller can go through all
// patterns that match a name. A literal pattern is compared exactly, so a * in it has no special
// meaning.
version_pattern *glob_match(version_pattern *list, version_pattern *prev, const char *name) {
  for (version_pattern *p = prev ? prev->next : list; p; p = p->next)
    if ((p->flags & version_pattern_literal) ? strcmp(p->pattern, name) == 0 : fnmatch(p->pattern, name, 0) == 0)
      return p;
  return nullptr;
}

TEST(VersionLookup, Nodes) {
  version_pattern star{nullptr, "*", 0};
  version_pattern lit_local{nullptr, "secret", version_pattern_literal};
  version_pattern wild{nullptr, "pub*", 0};
  version_node v2{nullptr, "V2", 2, nullptr, &lit_local, glob_match};
  // The list starts at V1 and goes on to V2. V1 has "*" among its globals, and V2 has the literal
  // among its locals.
  version_node v1{&v2, "V1", 1, &star, nullptr, glob_match};
  bool hide = false;
  // The later node's literal local wins over the earlier "*".
  EXPECT_EQ(oxl_find_version_for_sym(&v1, "secret", &hide), &v2);
  EXPECT_TRUE(hide);
  // The flag is reset so that the value true from the lookup before cannot be carried over.
  hide = false;
  EXPECT_EQ(oxl_find_version_for_sym(&v1, "other", &hide), &v1);
  EXPECT_FALSE(hide);
  version_node v3{nullptr, "V3", 3, &wild, nullptr, glob_match};
  v2.next = &v3;
  // "public" matches both "*" in V1 and "pub*" in V3. The narrower pattern wins although its node
  // comes last, so the search cannot stop at the first match.
  EXPECT_EQ(oxl_find_version_for_sym(&v1, "public", &hide), &v3);
  // An empty version list gives no node.
  EXPECT_EQ(oxl_find_version_for_sym(nullptr, "x", &hide), nullptr);
}

} // namespace
