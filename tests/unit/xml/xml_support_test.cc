// The XML reading layer: structure checks against element tables, attribute
// conversion, body text, built-in DTD defaults, inclusions and escaping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvt/xml/xml-support.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// What the handlers saw, one line per call.
std::vector<std::string> events;

// Writes one event per element, such as "start item name=a n=16 flag=1", with the attributes in
// the order the parser hands them over. The kvt_xml_value pointers carry no type, so the name
// decides how each is read.
void start_any(kvt_xml_parser *, const kvt_xml_element *element, void *,
               std::vector<kvt_xml_value> &attributes) {
  std::string e = std::string("start ") + element->name;
  for (kvt_xml_value &v : attributes) {
    e += std::string(" ") + v.name + "=";
    // These two have a converter in item_attrs, so their value points to a ULONGEST; other values
    // are plain C strings. A new attribute with a numeric converter has to join this test, or its
    // number would be read as text.
    if (strcmp(v.name, "n") == 0 || strcmp(v.name, "flag") == 0)
      e += std::to_string(*static_cast<ULONGEST *>(v.value));
    else
      e += static_cast<const char *>(v.value);
  }
  events.push_back(e);
}
// Serves as end handler for elements with and without a number inside. The body of num goes
// through kvt_xml_parse_ulongest, which gets the parser so that a bad number such as "x1" fails
// the whole parse with the document's name and line.
void end_any(kvt_xml_parser *parser, const kvt_xml_element *element, void *, const char *body) {
  if (strcmp(element->name, "num") == 0)
    events.push_back("num " + std::to_string(kvt_xml_parse_ulongest(parser, body)));
  else
    events.push_back(std::string("end ") + element->name + " [" + body + "]");
}

// An attribute without a converter stays text, and one without the optional flag must be present:
// leaving out name fails the parse. The row with a null name ends the table.
const kvt_xml_attribute item_attrs[] = {
    {"name", KVT_XML_AF_NONE, nullptr, nullptr},
    {"n", KVT_XML_AF_OPTIONAL, kvt_xml_parse_attr_ulongest, nullptr},
    {"flag", KVT_XML_AF_OPTIONAL, kvt_xml_parse_attr_enum, kvt_xml_enums_boolean},
    {nullptr, 0, nullptr, nullptr}};
// The flags set the counts that Failures checks: once must appear exactly one time, item may be
// absent or repeated, num may be absent but has no repeat flag. As num has no start handler, it
// shows up in the events only at its end.
const kvt_xml_element root_children[] = {
    {"once", nullptr, nullptr, KVT_XML_EF_NONE, start_any, end_any},
    {"item", item_attrs, nullptr, KVT_XML_EF_OPTIONAL | KVT_XML_EF_REPEATABLE, start_any, end_any},
    {"num", nullptr, nullptr, KVT_XML_EF_OPTIONAL, nullptr, end_any},
    {nullptr, nullptr, nullptr, 0, nullptr, nullptr}};
const kvt_xml_element top[] = {{"root", nullptr, root_children, KVT_XML_EF_NONE, start_any, end_any},
                               {nullptr, nullptr, nullptr, 0, nullptr, nullptr}};

class Xml : public KvtShell {
protected:
  // The event list outlives a test, and parse does not empty it, so it is cleared here. Within one
  // test the events of successive parses add up.
  void SetUp() override {
    KvtShell::SetUp();
    events.clear();
  }
  // Parses TEXT against the table; returns the result and the warnings.
  static std::string parse(const char *text, const kvt_xml_element *elements = top,
                           const char *dtd = nullptr) {
    // Stays empty if an error is thrown before the parse returns; the result then begins with "
    // error: ".
    std::string out;
    kvt_exception e = kvt_catch(console, mask_all, [&] {
      // The null cleanup marks a place in the chain. Running the chain back to it also runs what
      // creating the parser registered after it, and nothing older.
      cleanup *back = make_cleanup(null_cleanup, nullptr);
      kvt_xml_parser *parser = kvt_xml_create_parser_and_cleanup("test doc", elements, nullptr);
      if (dtd != nullptr)
        kvt_xml_use_dtd(parser, dtd);
      out = std::to_string(kvt_xml_parse(parser, text));
      do_cleanups(back);
    });
    if (e.reason < 0)
      out += std::string(" error: ") + e.message;
    // Warnings become part of the result, so a test that expects exactly "0" also checks that the
    // parse printed nothing.
    std::string warnings = take(kvt_stderr);
    // A warning starts on a fresh line.
    if (!warnings.empty() && warnings[0] == '\n')
      warnings.erase(0, 1);
    if (!warnings.empty())
      out += " " + warnings;
    return out;
  }
  static std::string seen() {
    std::string s;
    for (auto &e : events)
      s += e + "\n";
    return s;
  }
};

// The number conversion takes hexadecimal (0x10 gives 16) and blanks around the digits (num gives
// 42), and the boolean ignores case (YES gives 1). The second item shows that a missing optional
// attribute is left out of the vector, not given a default.
TEST_F(Xml, StructureAndHandlers) {
  EXPECT_EQ(parse("<root><once>x</once><item name='a' n='0x10' flag='YES'/>"
                  "<item name='b'/><num>  42\n</num></root>"),
            "0");
  EXPECT_EQ(seen(), "start root\nstart once\nend once [x]\nstart item name=a n=16 flag=1\n"
                    "end item []\nstart item name=b\nend item []\nnum 42\nend root []\n");
}

TEST_F(Xml, Failures) {
  struct {
    const char *doc, *expected;
  } cases[] = {
      {"<root><once/><once/></root>",
       "-1 warning: while parsing test doc (at line 1): Element <once> only expected once\n"},
      {"<root>\n</root>",
       "-1 warning: while parsing test doc (at line 2): Required element <once> is missing\n"},
      {"<root><once/><item/></root>",
       "-1 warning: while parsing test doc (at line 1): Required attribute \"name\" of <item> "
       "not specified\n"},
      {"<root><once/><item name='a' n='12abc'/></root>",
       "-1 warning: while parsing test doc (at line 1): Can't convert n=\"12abc\" to an "
       "integer\n"},
      {"<root><once/><item name='a' n=''/></root>",
       "-1 warning: while parsing test doc (at line 1): Can't convert n=\"\" to an integer\n"},
      {"<root><once/><item name='a' flag='maybe'/></root>",
       "-1 warning: while parsing test doc (at line 1): Unknown attribute value "
       "flag=\"maybe\"\n"},
      {"<root><once/><num>x1</num></root>",
       "-1 warning: while parsing test doc (at line 1): Can't convert \"x1\" to an integer\n"},
      {"<root><once></root>", "-1 warning: while parsing test doc: mismatched tag\n"},
  };
  for (auto &c : cases)
    EXPECT_EQ(parse(c.doc), c.expected) << c.doc;
}

TEST_F(Xml, UnknownElementsAreIgnored) {
  // An unknown root calls nothing; unknown children and their insides too.
  EXPECT_EQ(parse("<other><once/></other>"), "0");
  EXPECT_EQ(seen(), "");
  // The two once elements inside x would break the limit of one if they counted for root. They do
  // not, and the one after x meets the requirement.
  EXPECT_EQ(parse("<root><x><once/><once/></x><once/></root>"), "0");
  EXPECT_EQ(seen(), "start root\nstart once\nend once []\nend root []\n");
}

// The target-description DTD supplies the defaults of reg elements.
const kvt_xml_attribute reg_attrs[] = {{"name", 0, nullptr, nullptr},
                                       {"save-restore", 0, nullptr, nullptr},
                                       {"type", 0, nullptr, nullptr},
                                       {nullptr, 0, nullptr, nullptr}};
// The flags in reg_attrs make all three attributes required, so a reg that names only itself
// parses just when the DTD fills in the other two.
const kvt_xml_element feature_children[] = {
    {"reg", reg_attrs, nullptr, KVT_XML_EF_OPTIONAL | KVT_XML_EF_REPEATABLE, start_any, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr, nullptr}};
const kvt_xml_element target_children[] = {
    {"feature", nullptr, feature_children, KVT_XML_EF_OPTIONAL | KVT_XML_EF_REPEATABLE, nullptr,
     nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr, nullptr}};
// Neither target nor feature has a handler, so only reg elements leave events.
const kvt_xml_element target_top[] = {
    {"target", nullptr, target_children, 0, nullptr, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr, nullptr}};

TEST_F(Xml, BuiltInDtdDefaults) {
  // The attribute bitsize is not in reg_attrs; it is passed over without a warning and does not
  // reach the handler.
  EXPECT_EQ(parse("<target><feature name='f'><reg name='r0' bitsize='32'/></feature></target>",
                  target_top, "kvt-target.dtd"),
            "0");
  EXPECT_EQ(seen(), "start reg name=r0 save-restore=yes type=int\n");
  for (const char *dtd : {"kvt-target.dtd", "xinclude.dtd", "library-list.dtd", "osdata.dtd",
                          "threads.dtd"})
    EXPECT_NE(fetch_xml_builtin(dtd), nullptr) << dtd;
  EXPECT_EQ(fetch_xml_builtin("nosuch.dtd"), nullptr);
  unsigned char buf[8];
  // An unknown document gives -1, while an offset at the end of a known one gives 0. A request
  // that runs past the end is cut short: 8 bytes asked for at size - 2 return 2.
  EXPECT_EQ(xml_builtin_xfer_partial("nosuch.dtd", buf, nullptr, 0, 8), -1);
  EXPECT_EQ(xml_builtin_xfer_partial("threads.dtd", buf, nullptr, 0, 4), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 4), "<!--");
  LONGEST size = static_cast<LONGEST>(strlen(fetch_xml_builtin("threads.dtd")));
  EXPECT_EQ(xml_builtin_xfer_partial("threads.dtd", buf, nullptr, size - 2, 8), 2);
  EXPECT_EQ(xml_builtin_xfer_partial("threads.dtd", buf, nullptr, size, 8), 0);
}

// Document N includes N+1; the last one is plain text.
char *chain_fetcher(const char *href, void *) {
  int n = atoi(href);
  if (n >= 40)
    return nullptr;
  return xstrprintf("<?xml version=\"1.0\"?><d%d><xi:include "
                    "xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"%d\"/></d%d>",
                    n, n + 1, n);
}
// Number of the document that ends the chain. It must be set before each call that uses
// bounded_fetcher, which reads it from here and not from its second argument.
int chain_end;
char *bounded_fetcher(const char *href, void *) {
  int n = atoi(href);
  if (n == chain_end)
    return xstrdup("<leaf/>");
  return chain_fetcher(href, nullptr);
}

TEST_F(Xml, Inclusions) {
  const char *doc = "<root><xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"1\"/>"
                    "</root>";
  // Document 1 is d1 with an include of 2, and 2 is the leaf, so each include gives way to the
  // content it names. The XML declaration of the fetched text does not reach the result.
  chain_end = 2;
  char *out = xml_process_xincludes("inc", doc, bounded_fetcher, nullptr, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "<root><d1><leaf/></d1></root>");
  xfree(out);
  // The document fetched at depth 31 is processed; one more include is not.
  chain_end = 31;
  out = xml_process_xincludes("inc", doc, bounded_fetcher, nullptr, 0);
  EXPECT_NE(out, nullptr);
  xfree(out);
  // Empties the captured output, so that the search below sees only what the chain that is too
  // deep prints.
  take(kvt_stderr);
  chain_end = 32;
  out = xml_process_xincludes("inc", doc, bounded_fetcher, nullptr, 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_NE(take(kvt_stderr).find("Maximum XInclude depth (30) exceeded"), std::string::npos);
  out = xml_process_xincludes("inc", doc, [](const char *, void *) -> char * { return nullptr; },
                              nullptr, 0);
  EXPECT_EQ(out, nullptr);
  // This text does not pass through parse, so the newline that starts a warning is still there.
  EXPECT_EQ(take(kvt_stderr),
            "\nwarning: while parsing inc (at line 1): Could not load XML document \"1\"\n");
}

TEST_F(Xml, Escaping) {
  char *e = xml_escape_text("a\"b'c&d<e>f");
  EXPECT_STREQ(e, "a&quot;b&apos;c&amp;d&lt;e&gt;f");
  // Each quote grows from one character to six, the ampersand to five and each angle bracket to
  // four, which adds 20 in all.
  EXPECT_EQ(strlen(e), strlen("a\"b'c&d<e>f") + 5 + 5 + 4 + 3 + 3);
  xfree(e);
  std::string out;
  // Only the argument of %s is escaped; markup in the format itself is copied as it stands. Here
  // %d is no directive: it comes out as a plain d and takes no argument, which is why only one is
  // passed.
  obstack_xml_printf(&out, "<a x=\"%s\">%d%%</a>", "<&>");
  EXPECT_EQ(out, "<a x=\"&lt;&amp;&gt;\">d%</a>");
}

TEST_F(Xml, FilesAndDebugSetting) {
  // The second argument is the folder that the name is looked up in. The path is relative, so this
  // relies on the program having moved to the fixtures directory.
  char *text = xml_fetch_content_from_file("load.ld", const_cast<char *>("load"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text).rfind("ENTRY(_start)", 0), 0u);
  xfree(text);
  EXPECT_EQ(xml_fetch_content_from_file("nosuch.xml", nullptr), nullptr);
  EXPECT_EQ(run("show debug xml"), "XML debugging is off.\n");
  run("set debug xml on");
  std::string log = parse("<root><once/></root>");
  // Switched off before the check, because the setting outlasts this test and its log lines would
  // turn up in the results of later parses.
  run("set debug xml off");
  EXPECT_NE(log.find("test doc (line 1): Entering element <root>\n"), std::string::npos) << log;
}

} // namespace
