// The small readers: memory maps, system-call tables and OS data.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

#include "kvt/tdesc/memory-map.h"
#include "kvt/tdesc/osdata.h"
#include "kvt/tdesc/xml-syscall.h"
#include "tests/unit/tdesc/tdesc_test_shell.h"

namespace tdesc_test {
namespace {

// Feeds short XML texts to the readers for memory maps, system-call tables and OS data, and
// compares the values they return and the exact warnings they print. Warnings are read after the
// call that causes them, and reading them empties the store, so a check sees just what came since
// the last one. The data directory, the table's file name and the fake target outlive a test, so
// the tests that change them set them back.
class XmlReaders : public TdescShell {};

// One line per region: lo, hi, mode, block size.
std::string regions(const char *text) {
  std::unique_ptr<std::vector<mem_region>> map = parse_memory_map(text);
  if (map == nullptr)
    return "null";
  std::string s;
  for (const mem_region &r : *map) {
    char line[80];
    // Two 64-bit addresses of up to 18 characters and two ints of up to 11 make at most 73
    // characters, so 80 is enough. The # flag leaves zero bare, hence "0-0x100".
    snprintf(line, sizeof line, "%#llx-%#llx mode %d block %d\n",
             static_cast<unsigned long long>(r.lo), static_cast<unsigned long long>(r.hi),
             static_cast<int>(r.attrib.mode), r.attrib.blocksize);
    s += line;
  }
  return s;
}

TEST_F(XmlReaders, MemoryMaps) {
  // Type names match in any case, the property name does not. An end is start plus length:
  // 0x20000000 + 0x1000 prints 0x20001000, while 0xffff0000 + 0x10000 is expected as 0, so a user
  // of hi must not take 0 for an empty region. A block size of -1 means none was given; 0x80000000
  // is the first value past a 32-bit int.
  struct Case {
    const char *what, *text, *regions, *warnings;
  } cases[] = {
      {"ram, rom and flash with its block size",
       "<memory-map><memory type=\"ram\" start=\"0x20000000\" length=\"0x1000\"/>"
       "<memory type=\"ROM\" start=\"0\" length=\"0x100\"/>"
       "<memory type=\"FLASH\" start=\"0x8000000\" length=\"0x10000\">"
       "<property name=\"blocksize\"> 0x1000\n</property></memory></memory-map>",
       "0x20000000-0x20001000 mode 1 block -1\n0-0x100 mode 2 block -1\n"
       "0x8000000-0x8010000 mode 4 block 4096\n",
       ""},
      {"a region up to the top of the address space ends at 0",
       "<memory-map><memory type=\"ram\" start=\"0xffff0000\" length=\"0x10000\"/></memory-map>",
       "0xffff0000-0 mode 1 block -1\n", ""},
      {"no memory element", "<memory-map/>", "null",
       "warning: while parsing target memory map (at line 1): Required element <memory> is "
       "missing\n"},
      {"flash without a block size",
       "<memory-map><memory type=\"flash\" start=\"0\" length=\"16\"/></memory-map>", "null",
       "warning: while parsing target memory map (at line 1): Flash block size is not set\n"},
      {"a property named otherwise only in case is not the block size",
       "<memory-map><memory type=\"flash\" start=\"0\" length=\"16\"><property "
       "name=\"BlockSize\">16</property></memory></memory-map>",
       "null",
       "warning: while parsing target memory map (at line 1): Flash block size is not set\n"},
      {"block size too large",
       "<memory-map><memory type=\"flash\" start=\"0\" length=\"16\"><property "
       "name=\"blocksize\">0x80000000</property></memory></memory-map>",
       "null",
       "warning: while parsing target memory map (at line 1): Flash block size is too large "
       "(2147483648)\n"},
      {"unknown type",
       "<memory-map><memory type=\"nvram\" start=\"0\" length=\"16\"/></memory-map>", "null",
       "warning: while parsing target memory map (at line 1): Unknown attribute value "
       "type=\"nvram\"\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(regions(c.text), c.regions) << c.what;
    EXPECT_EQ(warnings(), c.warnings) << c.what;
  }
}

// An unknown property is no reason to refuse the map or to warn; it shows only in the debug trace.
TEST_F(XmlReaders, DebugXmlTracesIgnoredProperties) {
  EXPECT_EQ(run("set debug xml 1"), "");
  EXPECT_EQ(regions("<memory-map><memory type=\"rom\" start=\"0\" length=\"4\"><property "
                    "name=\"colour\">red</property></memory></memory-map>"),
            "0-0x4 mode 2 block -1\n");
  EXPECT_EQ(run("set debug xml 0"), "");
  std::string trace = take(kvt_stderr);
  EXPECT_NE(trace.find("target memory map (line 1): Unknown property \"colour\"\n"),
            std::string::npos)
      << trace;
}

TEST_F(XmlReaders, SystemCallsWithoutATable) {
  // Nothing names a table: the first query warns, every look-up finds
  // nothing, and later queries are quiet until the data directory changes.
  const char *const none =
      "warning: There is no XML file to open.\n"
      "warning: KVT will not be able to display syscall names nor to verify if\n"
      "any provided syscall numbers are valid.\n";
  // A data directory of this test's own: what earlier tests asked for in
  // another has warned already.
  char *saved = kvt_datadir;
  std::string own = std::string(saved != nullptr ? saved : "") + "-without-table";
  // The global holds a bare pointer into this string, so the saved value must be back before the
  // string goes out of scope.
  kvt_datadir = const_cast<char *>(own.c_str());
  struct syscall s;
  // A failed look-up still fills the record: the half that was asked for is kept, the other
  // becomes -1 or a null name.
  get_syscall_by_name("write", &s);
  EXPECT_EQ(s.number, -1);
  EXPECT_STREQ(s.name, "write");
  EXPECT_EQ(warnings(), none);
  get_syscall_by_number(4, &s);
  EXPECT_EQ(s.number, 4);
  EXPECT_EQ(s.name, nullptr);
  EXPECT_EQ(get_syscall_names(), nullptr);
  EXPECT_EQ(warnings(), "");

  std::string other = std::string(saved != nullptr ? saved : "") + "-other";
  kvt_datadir = const_cast<char *>(other.c_str());
  get_syscall_by_number(-1, &s);
  EXPECT_EQ(s.name, nullptr);
  EXPECT_EQ(warnings(), none);
  // Going back is a change of directory like the other, so the next query warns once more; reading
  // that warning here keeps it out of later tests.
  kvt_datadir = saved;
  get_syscall_by_number(1, &s);
  EXPECT_EQ(warnings(), none);
}

TEST_F(XmlReaders, SystemCallTableFromTheDataDirectory) {
  std::string dir = ::testing::TempDir() + "syscalls-" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // reader opens it. Of 0x100000004 the low 32 bits count, and the call is found as 4 below. Of
  // the two entries for exit, the look-up by name gives the first.
  std::ofstream(dir + "/good.xml")
      << "<syscalls_info><syscall name=\"exit\" number=\"1\"/>"
         "<syscall name=\"write\" number=\"0x100000004\"/>"
         "<syscall name=\"exit\" number=\"248\"/></syscalls_info>";
  std::ofstream(dir + "/bad.xml") << "<syscalls_info><syscall name=\"x\"/></syscalls_info>";

  char *saved = kvt_datadir;
  kvt_datadir = const_cast<char *>(dir.c_str());
  set_xml_syscall_file_name("good.xml");
  struct syscall s;
  get_syscall_by_name("exit", &s);
  EXPECT_EQ(s.number, 1);
  get_syscall_by_number(4, &s);
  EXPECT_STREQ(s.name, "write");
  const char **names = get_syscall_names();
  ASSERT_NE(names, nullptr);
  std::string all;
  for (const char **n = names; *n != nullptr; n++)
    all += std::string(*n) + " ";
  // The caller frees the array but not the names in it.
  xfree(names);
  EXPECT_EQ(all, "exit write exit ");
  EXPECT_EQ(warnings(), "");

  // Another data directory, another file: the table is read again.
  std::string dir2 = dir + "/.";
  // The added "/." changes the text of the directory but not the place, so bad.xml written above
  // is found there.
  kvt_datadir = const_cast<char *>(dir2.c_str());
  set_xml_syscall_file_name("bad.xml");
  get_syscall_by_name("exit", &s);
  EXPECT_EQ(s.number, -1);
  EXPECT_EQ(warnings(),
            "warning: while parsing syscalls info (at line 1): Required attribute \"number\" of "
            "<syscall> not specified\n"
            "warning: Could not load XML syscalls info; ignoring\n"
            "warning: Could not load the syscall XML file `" +
                dir2 +
                "/bad.xml'.\n"
                "warning: KVT will not be able to display syscall names nor to verify if\n"
                "any provided syscall numbers are valid.\n");

  set_xml_syscall_file_name(nullptr);
  kvt_datadir = saved;
  // One query after the reset uses up the warnings it may cause, so that the next test starts with
  // none.
  get_syscall_by_name("exit", &s);
  warnings();
  ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

TEST_F(XmlReaders, OsData) {
  osdata *d = osdata_parse("<osdata type=\"processes\"><item><column name=\"pid\">1</column>"
                           "<column name=\"command\"> init </column></item><item/></osdata>");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, "processes");
  ASSERT_EQ(d->items.size(), 2u);
  EXPECT_STREQ(get_osdata_column(&d->items[0], "command"), "init");
  EXPECT_EQ(get_osdata_column(&d->items[0], "user"), nullptr);
  osdata_free(d);
  EXPECT_EQ(osdata_parse("<osdata/>"), nullptr);
  EXPECT_EQ(warnings(),
            "warning: while parsing osdata (at line 1): Required attribute \"type\" of <osdata> "
            "not specified\n");

  push_target(&fake_target());
  serve_osdata = true;
  osdata_text = "";
  EXPECT_EQ(run("info os"), "error: Can not fetch data now.\n");
  EXPECT_EQ(warnings(), "warning: Empty type list returned by target.  No type data?\n");
  EXPECT_EQ(run("info os processes"), "error: Can not fetch data now.\n");
  EXPECT_EQ(warnings(), "warning: Empty data returned by target.  Wrong osdata type?\n");
  osdata_text = "<osdata type=\"types\"/>";
  // A list of types without items is an error, since there is nothing to offer; the same empty
  // document fetched for a named type prints nothing and is no error.
  EXPECT_EQ(run("info os"), "error: Available types of OS data not reported.");
  EXPECT_EQ(run("info os x"), "");
  // The headers follow the last item; an item with other columns prints
  // its own.
  osdata_text = "<osdata type=\"processes\"><item><column name=\"pid\">1</column><column "
           "name=\"user\">root</column><column name=\"command\">init</column></item>"
           "<item><column name=\"pid\">22</column><column name=\"command\">sh</column></item>"
           "</osdata>";
  // The last item has two columns, so there are two headers, and the first two values of a row are
  // padded to ten characters and a blank. In the first row init is a third value, past the
  // headers, and gets no padding.
  EXPECT_EQ(run("info os processes"),
            "pid        command    \n1          root       init\n22         sh         \n");
  serve_osdata = false;
  EXPECT_EQ(run("info os"), "error: Can not fetch data now.\n");
  pop_all_targets(0);
}

} // namespace
} // namespace tdesc_test
