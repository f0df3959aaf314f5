// Reading target descriptions: documents in, description records or the
// exact warnings out; inclusions from the target and from files; the cache.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

#include "tests/unit/tdesc/tdesc_test_shell.h"

namespace tdesc_test {
namespace {

// Reads target descriptions given as text, served by a fake target or stored in files, and checks
// the records or warnings that come out. Most documents go through the fixture's read(), which
// returns a listing of the record and the warnings as one string, so an accepted document and a
// refused one are compared in the same way. Where the identity of a record matters, read() also
// hands back a pointer to it. Inclusions are answered from the fixture's table of documents or,
// for a file, from the directory that holds it.
class XmlTdesc : public TdescShell {};

// Follows the specific warning when a document is dropped. It is a plain pointer, so a literal can
// be joined to it only through std::string.
const char *const ignoring = "warning: Could not load XML target description; ignoring\n";

// A document of one feature "f" holding BODY.
std::string feature(const std::string &body) {
  return "<target version=\"1.0\"><feature name=\"f\">" + body + "</feature></target>";
}
std::string fails(const std::string &message) {
  return "warning: while parsing target description (at line 1): " + message + "\n" + ignoring;
}

// Accepted documents, including those where something is left out without a refusal. An omitted
// regnum is one more than the last, across features too, and an omitted type is int. Unknown
// elements and attributes are passed over; an unknown osabi is the one case here that also warns.
TEST_F(XmlTdesc, DocumentsToRecords) {
  // The less obvious numbers: 0x20 and octal 040 are both 32. Four uint32 make the 128 bits of
  // register q, whose type is a union holding that vector; the size of 99 given for the union is
  // not used. Sixteen uint32 are 64 bytes, or 512 bits, the largest register that passes. A flag
  // may have an empty name, which lists as "@3". A document without a version gets 1.0 from the
  // DTD, so an empty target is accepted.
  struct Case {
    const char *what;
    // These are strings and not pointers because feature() returns a temporary, which would be
    // gone before the loop reads it.
    std::string text, expect;
  } cases[] = {
      {"defaults from the built-in DTD", feature("<reg name=\"r0\" bitsize=\"32\"/>"),
       "feature f\n reg r0 #0 32 int\n"},
      {"regnums run on across features",
       "<target version=\"1.0\"><feature name=\"a\"><reg name=\"x\" bitsize=\"8\"/>"
       "<reg name=\"y\" bitsize=\"8\"/></feature><feature name=\"b\"><reg name=\"z\" "
       "bitsize=\"8\"/></feature></target>",
       "feature a\n reg x #0 8 int\n reg y #1 8 int\nfeature b\n reg z #2 8 int\n"},
      {"after regnum 40 comes 41",
       feature("<reg name=\"a\" bitsize=\"32\" regnum=\"40\"/><reg name=\"b\" bitsize=\"32\"/>"),
       "feature f\n reg a #40 32 int\n reg b #41 32 int\n"},
      {"save-restore in any case, group",
       feature("<reg name=\"a\" bitsize=\"32\" save-restore=\"NO\" group=\"float\"/>"
               "<reg name=\"b\" bitsize=\"32\" save-restore=\"Yes\"/>"),
       "feature f\n reg a #0 32 int nosave group float\n reg b #1 32 int\n"},
      {"numbers: blanks, hex, octal, sign",
       feature("<reg name=\"a\" bitsize=\" 32\"/><reg name=\"b\" bitsize=\"0x20\"/>"
               "<reg name=\"c\" bitsize=\"040\"/><reg name=\"d\" bitsize=\"+8\"/>"),
       "feature f\n reg a #0 32 int\n reg b #1 32 int\n reg c #2 32 int\n reg d #3 8 int\n"},
      {"types: vector, struct with bitfields, union, flags",
       feature("<vector id=\"v4\" type=\"uint32\" count=\"4\"/>"
               "<struct id=\"s\" size=\"4\"><field name=\"lo\" start=\"0\" end=\"31\"/></struct>"
               "<union id=\"u\" size=\"99\"><field name=\"v\" type=\"v4\"/></union>"
               "<flags id=\"fl\" size=\"4\"><field name=\"n\" start=\"31\" end=\"31\"/>"
               "<field name=\"\" start=\"3\" end=\"3\"/></flags>"
               "<reg name=\"q\" bitsize=\"128\" type=\"u\"/>"),
       "feature f\n type v4 vector uint32 x4\n type s struct size 4 lo:0-31\n"
       " type u union v:v4\n type fl flags size 4 n@31 @3\n reg q #0 128 u\n"},
      {"a 64-byte register fits", feature("<vector id=\"v\" type=\"uint32\" count=\"16\"/>"
                                          "<reg name=\"a\" bitsize=\"512\" type=\"v\"/>"),
       "feature f\n type v vector uint32 x16\n reg a #0 512 v\n"},
      {"architecture, osabi, compatible; repeats and unknown names ignored",
       "<target version=\"1.0\"><architecture>arm</architecture><osabi>ZUK/Linux</osabi>"
       "<compatible>arm</compatible><compatible>arm</compatible><compatible>vax</compatible>"
       "</target>",
       "arch arm\nosabi 5\ncompatible arm\n"},
      {"unknown osabi only warns", "<target version=\"1.0\"><osabi>Plan9</osabi></target>",
       "warning: Target description specified unknown osabi \"Plan9\"\n"},
      {"unknown elements are skipped whole",
       "<target version=\"1.0\"><bogus><feature name=\"x\"/></bogus>"
       "<feature name=\"f\" extra=\"1\"><note/></feature></target>",
       "feature f\n"},
      {"a root of another kind reads as nothing", "<memory-map/>", ""},
      {"the DTD fixes the version", "<target/>", ""},
      {"stub-shaped: unknown feature names read as they stand",
       "<?xml version=\"1.0\"?><target version=\"1.0\"><architecture>arm</architecture>"
       "<feature name=\"org.stub.arm.core\"><reg name=\"r0\" bitsize=\"32\"/></feature>"
       "</target>",
       "arch arm\nfeature org.stub.arm.core\n reg r0 #0 32 int\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(read(c.text), c.expect) << c.what;
}

// One error drops the whole document, even when the elements before it were good, and only the
// first error is reported. A type has to be complete before it is used, so a register ahead of its
// vector and a struct that holds itself both fail as references to something unknown.
TEST_F(XmlTdesc, RefusedDocuments) {
  // Sizes are checked by type, whatever bitsize says: a register of 8 bits fails when its struct
  // takes 8 * 8 + 1 = 65 bytes. The nested vectors come to 16 * 0x7fffffff * 0x7fffffff bytes,
  // about 2 to the 66th, which would wrap in 64 bits, yet must still count as too large. Bits are
  // numbered from 0, so 4 bytes end at bit 31 and bit 32 is outside. A bitsize of -1 is read as
  // unsigned, which gives 18446744073709551615. Register number 0x7fffffff is accepted, but the
  // one that would follow is not.
  struct Case {
    const char *what;
    // The last case does not use fails(): a document that ends too early is reported without a
    // line number.
    std::string text, expect;
  } cases[] = {
      {"version 2.0", "<target version=\"2.0\"/>",
       fails("Target description has unsupported version \"2.0\"")},
      {"architecture twice",
       "<target version=\"1.0\"><architecture>arm</architecture><architecture>arm</architecture>"
       "</target>",
       fails("Element <architecture> only expected once")},
      {"unknown architecture", "<target version=\"1.0\"><architecture>vax</architecture></target>",
       fails("Target description specified unknown architecture \"vax\"")},
      {"vector used before its definition",
       feature("<reg name=\"a\" bitsize=\"128\" type=\"v4\"/>"
               "<vector id=\"v4\" type=\"uint32\" count=\"4\"/>"),
       fails("Register \"a\" has unknown type \"v4\"")},
      {"vector of an undefined type", feature("<vector id=\"v\" type=\"nope\" count=\"2\"/>"),
       fails("Vector \"v\" references undefined type \"nope\"")},
      {"trailing letters", feature("<reg name=\"a\" bitsize=\"32bit\"/>"),
       fails("Can't convert bitsize=\"32bit\" to an integer")},
      {"empty number", feature("<reg name=\"a\" bitsize=\"\"/>"),
       fails("Can't convert bitsize=\"\" to an integer")},
      {"bad save-restore", feature("<reg name=\"a\" bitsize=\"8\" save-restore=\"maybe\"/>"),
       fails("Unknown attribute value save-restore=\"maybe\"")},
      {"bitfield ending at 32 in 4 bytes",
       feature("<struct id=\"s\" size=\"4\"><field name=\"b\" start=\"0\" end=\"32\"/></struct>"),
       fails("Bitfield \"b\" does not fit in struct")},
      {"bitfield past 64 bits",
       feature("<struct id=\"s\" size=\"16\"><field name=\"b\" start=\"0\" end=\"64\"/></struct>"),
       fails("Bitfield \"b\" goes past 64 bits (unsupported)")},
      {"bitfield start after end",
       feature("<struct id=\"s\" size=\"4\"><field name=\"b\" start=\"5\" end=\"4\"/></struct>"),
       fails("Bitfield \"b\" has start after end")},
      {"bitfield in a union",
       feature("<union id=\"u\"><field name=\"b\" start=\"0\" end=\"1\"/></union>"),
       fails("Implicitly sized type can not contain bitfield \"b\"")},
      {"typed field in a sized struct",
       feature("<struct id=\"s\" size=\"4\"><field name=\"t\" type=\"uint8\"/></struct>"),
       fails("Explicitly sized type can not contain non-bitfield \"t\"")},
      {"typed field in flags",
       feature("<flags id=\"f\" size=\"4\"><field name=\"t\" type=\"uint8\"/></flags>"),
       fails("Cannot add typed field \"t\" to flags")},
      {"field without type or bits",
       feature("<struct id=\"s\"><field name=\"x\" start=\"1\"/></struct>"),
       fails("Field \"x\" has neither type nor bit position")},
      {"field of an undefined type",
       feature("<struct id=\"s\"><field name=\"x\" type=\"w\"/></struct>"),
       fails("Field \"x\" references undefined type \"w\"")},
      {"a struct holding itself",
       feature("<struct id=\"s\"><field name=\"x\" type=\"s\"/></struct>"),
       fails("Field \"x\" references undefined type \"s\"")},
      {"struct without fields", feature("<struct id=\"s\"></struct>"),
       fails("Required element <field> is missing")},
      {"flag outside its flags",
       feature("<flags id=\"f\" size=\"1\"><field name=\"hi\" start=\"8\" end=\"8\"/></flags>"),
       fails("Flag \"hi\" does not fit in flags")},
      {"vector register over 64 bytes",
       feature("<vector id=\"v\" type=\"uint32\" count=\"17\"/><reg name=\"a\" bitsize=\"544\" "
               "type=\"v\"/>"),
       fails("Register \"a\" is larger than 64 bytes")},
      {"vector whose size would overflow",
       feature("<vector id=\"v\" type=\"int128\" count=\"0x7fffffff\"/>"
               "<vector id=\"w\" type=\"v\" count=\"0x7fffffff\"/><reg name=\"a\" bitsize=\"8\" "
               "type=\"w\"/>"),
       fails("Register \"a\" is larger than 64 bytes")},
      {"struct over 64 bytes",
       feature("<vector id=\"v\" type=\"uint64\" count=\"8\"/><struct id=\"s\"><field name=\"a\" "
               "type=\"v\"/><field name=\"b\" type=\"uint8\"/></struct><reg name=\"r\" "
               "bitsize=\"8\" type=\"s\"/>"),
       fails("Register \"r\" is larger than 64 bytes")},
      {"sized struct over 64 bytes",
       feature("<struct id=\"s\" size=\"65\"><field name=\"b\" start=\"0\" end=\"1\"/></struct>"
               "<reg name=\"r\" bitsize=\"8\" type=\"s\"/>"),
       fails("Register \"r\" is larger than 64 bytes")},
      {"union member over 64 bytes",
       feature("<vector id=\"v\" type=\"uint8\" count=\"65\"/><union id=\"u\"><field name=\"a\" "
               "type=\"uint8\"/><field name=\"b\" type=\"v\"/></union><reg name=\"r\" "
               "bitsize=\"8\" type=\"u\"/>"),
       fails("Register \"r\" is larger than 64 bytes")},
      {"flags over 64 bytes",
       feature("<flags id=\"f\" size=\"65\"><field name=\"a\" start=\"0\" end=\"0\"/></flags>"
               "<reg name=\"r\" bitsize=\"8\" type=\"f\"/>"),
       fails("Register \"r\" is larger than 64 bytes")},
      {"regnum too large", feature("<reg name=\"a\" bitsize=\"8\" regnum=\"0x80000000\"/>"),
       fails("Register \"a\" has a regnum too large (2147483648)")},
      {"next regnum too large",
       feature("<reg name=\"a\" bitsize=\"8\" regnum=\"0x7fffffff\"/><reg name=\"b\" "
               "bitsize=\"8\"/>"),
       fails("Register \"b\" has a regnum too large (2147483648)")},
      {"negative bitsize", feature("<reg name=\"a\" bitsize=\"-1\"/>"),
       fails("Register \"a\" has a bitsize too large (18446744073709551615)")},
      {"count too large", feature("<vector id=\"v\" type=\"uint8\" count=\"0x80000000\"/>"),
       fails("Vector \"v\" has a count too large (2147483648)")},
      {"flags size too large",
       feature("<flags id=\"f\" size=\"0x10000000\"><field name=\"a\" start=\"0\"/></flags>"),
       fails("Flags \"f\" has a size too large (268435456)")},
      {"not XML", "<target version=\"1.0\">",
       "warning: while parsing target description: no element found\n" + std::string(ignoring)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(read(c.text), c.expect) << c.what;
}

// Depth is limited apart from size. With a count of 1 at each level the innermost uint8 keeps all
// the types at one byte, so the 64-byte limit cannot be what refuses them.
TEST_F(XmlTdesc, TypesNestOnlySoDeep) {
  std::string body = "<vector id=\"t0\" type=\"uint8\" count=\"1\"/>";
  // Each vector names the one before it, which must already be defined. Forty types are enough to
  // run past the limit.
  for (int i = 1; i < 40; i++)
    body += "<vector id=\"t" + std::to_string(i) + "\" type=\"t" + std::to_string(i - 1) +
            "\" count=\"1\"/>";
  // t0 to t31, 32 levels, are accepted and t32 is the first one over. The types after it bring no
  // further warnings, because reading stops there.
  EXPECT_EQ(read(feature(body)), fails("Type \"t32\" nests types too deeply"));
}

// The document type is looked up by the name the document gives. A failure there is reported in
// the XML parser's own words and without a line number, although the text has several lines.
TEST_F(XmlTdesc, StubDocumentTypeIsNotBuiltIn) {
  // A stub naming its own DTD: the entity is refused and the document
  // dropped, so the search falls back.
  EXPECT_EQ(read("<?xml version=\"1.0\"?>\n<!DOCTYPE target SYSTEM \"stub-target.dtd\">\n"
                 "<target><architecture>arm</architecture></target>\n"),
            "warning: while parsing target description: error in processing external entity "
            "reference\n" +
                std::string(ignoring));
  // The built-in DTD by its name is served.
  EXPECT_EQ(read("<!DOCTYPE target SYSTEM \"kvt-target.dtd\">"
                 "<target version=\"1.0\"><feature name=\"f\"><reg name=\"a\" bitsize=\"8\"/>"
                 "</feature></target>"),
            "feature f\n reg a #0 8 int\n");
}

TEST_F(XmlTdesc, InclusionsComeFromTheTarget) {
  // An included document may carry its own XML declaration and document type, here with feature as
  // the root. Neither may get in the way when its content takes the place of the include element.
  documents["core.xml"] = "<?xml version=\"1.0\"?><!DOCTYPE feature SYSTEM \"kvt-target.dtd\">"
                          "<feature name=\"core\"><reg name=\"r0\" bitsize=\"32\"/></feature>";
  EXPECT_EQ(read("<target version=\"1.0\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">"
                 "<xi:include href=\"core.xml\"/></target>"),
            "feature core\n reg r0 #0 32 int\n");
  // The fixture has no document of this name. A missing part drops the whole description, so a
  // caller does not get one that lacks some registers.
  EXPECT_EQ(read("<target version=\"1.0\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">"
                 "<xi:include href=\"gone.xml\"/></target>"),
            "warning: while parsing target description (at line 1): Could not load XML "
            "document \"gone.xml\"\n" +
                std::string(ignoring));

  // A chain of inclusions: 31 deep is read, 32 is refused at depth 30.
  auto chain = [&](int n) {
    documents.clear();
    // Document i does nothing but include document i + 1. The top document starts at d1, so d0 is
    // written but not read, and N is the number of inclusions followed.
    for (int i = 0; i < n; i++)
      documents["d" + std::to_string(i) + ".xml"] =
          "<xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"d" +
          std::to_string(i + 1) + ".xml\"/>";
    // The end of the chain holds the only feature, so the listing shows it only if each link was
    // followed.
    documents["d" + std::to_string(n) + ".xml"] =
        "<feature name=\"deep\"><reg name=\"a\" bitsize=\"8\"/></feature>";
    return read("<target version=\"1.0\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">"
                "<xi:include href=\"d1.xml\"/></target>");
  };
  // Counted from 0 for d1, the inclusion of d31 is at depth 30, which is still allowed; that of
  // d32 would be at 31.
  EXPECT_EQ(chain(31), "feature deep\n reg a #0 8 int\n");
  // The error passes back through the including documents, so there are more warnings than the two
  // checked here: the first, which gives the cause, and the one for d1.xml, the outermost, with
  // the closing line right after it. Without any newline the substring would be empty and the
  // check would fail.
  std::string refused = chain(32);
  EXPECT_EQ(refused.substr(0, refused.find('\n') + 1),
            "warning: while parsing target description (at line 1): Maximum XInclude depth (30) "
            "exceeded\n");
  EXPECT_NE(refused.find("Parsing \"d1.xml\" failed\n" + std::string(ignoring)), std::string::npos)
      << refused;
}

// Records are cached by the exact text. Equal pointers therefore mean the same description, but
// different pointers do not mean different contents: one blank after the root element is enough to
// get a second record with the same listing.
TEST_F(XmlTdesc, SameTextSameRecord) {
  std::string text = feature("<reg name=\"a\" bitsize=\"8\"/>");
  const target_desc *first = nullptr, *second = nullptr, *third = nullptr;
  read(text, &first);
  read(text, &second);
  read(text + " ", &third);
  // Without this check two failed readings would compare equal as null pointers.
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, third);
  EXPECT_EQ(summary(first), summary(third));
}

// A file's inclusions are looked for beside the file itself. part.xml exists only in sub, next to
// top.xml, and is named there without a path, so a search from the working directory would not
// find it.
TEST_F(XmlTdesc, FilesIncludeFromTheirDirectory) {
  std::string dir = ::testing::TempDir() + "tdesc-files-" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir + "/sub").c_str()), 0);
  // The process number in the directory's name keeps test runs at the same time apart. The unnamed
  // streams close at the end of their statements, so both files are complete before they are read.
  std::ofstream(dir + "/sub/top.xml")
      << "<target version=\"1.0\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">"
         "<xi:include href=\"part.xml\"/></target>";
  std::ofstream(dir + "/sub/part.xml") << "<feature name=\"part\"/>";
  const target_desc *d = nullptr;
  EXPECT_EQ(error_of([&] { d = file_read_description_xml((dir + "/sub/top.xml").c_str()); }), "");
  EXPECT_EQ(summary(d), "feature part\n");

  // D still points to the record read above, so the null check below shows that the call did
  // return and gave null. A file that cannot be opened is a warning and not an error, and the
  // caller has to test the result.
  EXPECT_EQ(error_of([&] { d = file_read_description_xml((dir + "/none.xml").c_str()); }), "");
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(warnings(), "warning: Could not open \"" + dir + "/none.xml\"\n");
  ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

} // namespace
} // namespace tdesc_test
