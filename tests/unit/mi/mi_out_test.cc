// The machine-interface record builder and console streams: quoting,
// separators, containers and tables.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/defs.h"
#include "kvt/mi/mi-console.h"
#include "kvt/mi/mi-out.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace {

struct SevenBit {
  int saved = sevenbit_strings;
  explicit SevenBit(int on) { sevenbit_strings = on; }
  ~SevenBit() { sevenbit_strings = saved; }
};

TEST(MiQuote, Table) {
  SevenBit on(1);
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b", "\"a\\\"b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"tab\there", "\"tab\\there\""},
      {std::string("\xc8", 1), "\"\\310\""},
      {"\x1b", "\"\\e\""},
      {"\a\b\f\n\r\v", "\"\\a\\b\\f\\n\\r\\013\""},
      {std::string("nul\0x", 5), "\"nul\\000x\""},
      {"\x7f\x9f", "\"\\177\\237\""},
      {"", "\"\""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mi_quoted(c.in), c.out) << c.in;
}

// Without a quote character a double quote passes; another quote
// character is escaped in its place.
TEST(MiQuote, QuoteCharacters) {
  SevenBit on(1);
  const struct {
    int quote;
    const char *in, *out;
  } rows[] = {
      {0, "a\"b'c\t", "a\"b'c\\t"},
      {'\'', "a\"b'c\t", "a\"b\\'c\\t"},
      {'"', "a\"b'c\t", "a\\\"b'c\\t"},
  };
  for (const auto &row : rows) {
    std::string out = "<";
    mi_quote_append(out, row.in, row.quote);
    EXPECT_EQ(out, std::string("<") + row.out) << row.quote;
  }
}

// Texts are quoted a block at a time where nothing needs escaping: every
// byte that does, at every place of texts as long as a few words, with
// and without the seven-bit setting, comes out as the table above says.
TEST(MiQuote, EscapesAtEveryPlaceOfLongTexts) {
  auto one_byte = [](unsigned char c, bool seven, int quote) -> std::string {
    if (quote != '"' && c == '"')
      return "\"";
    if (quote == '\'' && c == '\'')
      return "\\'";
    const char *letter = c == 7 ? "a" : c == 8 ? "b" : c == 9 ? "t" : c == 10 ? "n" : c == 12 ? "f"
                       : c == 13 ? "r" : c == 0x1b ? "e" : c == '"' ? "\"" : c == '\\' ? "\\" : nullptr;
    if (letter != nullptr)
      return std::string("\\") + letter;
    if (c < 0x20 || (c >= 0x7f && c < 0xa0) || (seven && c >= 0x80)) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\%03o", c);
      return buf;
    }
    return std::string(1, static_cast<char>(c));
  };
  const unsigned char specials[] = {'\t', '"', '\\', '\'', 0x7f, 0x80, 0x9f, 0xc8, 0x1b, 0x01, 0, 'z'};
  for (int quote : {int{'"'}, 0, int{'\''}})
    for (int seven = 0; seven < 2; seven++) {
      SevenBit setting(seven);
      for (size_t len = 1; len <= 40; len++)
        for (size_t at = 0; at < len; at++)
          for (unsigned char c : specials) {
            std::string in(len, 'x');
            in[at] = static_cast<char>(c);
            in[len - 1 - at / 2] = static_cast<char>(c);
            std::string want;
            for (unsigned char b : in)
              want += one_byte(b, seven != 0, quote);
            std::string got;
            mi_quote_append(got, in, quote);
            ASSERT_EQ(got, want) << len << " " << at << " " << static_cast<int>(c) << " " << quote;
          }
    }
}

TEST(MiQuote, HighBytesPassWithoutSevenBitStrings) {
  SevenBit off(0);
  EXPECT_EQ(mi_quoted("\xc8\x9f"), "\"\xc8\\237\"");
}

class MiBuilder : public ::testing::Test {
protected:
  // Builders live as long as their interpreter: one serves every test.
  static void SetUpTestSuite() {
    if (b == nullptr)
      b = mi_out_new(2);
  }
  void SetUp() override { mi_out_rewind(b); }
  static inline ui_out *b;
  std::string text() { return std::string(mi_out_contents(b)); }
};

TEST_F(MiBuilder, NoFieldsIsEmpty) { EXPECT_EQ(text(), ""); }

TEST_F(MiBuilder, FirstFieldHasItsComma) {
  ui_out_field_string(b, "a", "1");
  ui_out_field_int(b, "n", -7);
  ui_out_field_skip(b, "s");
  EXPECT_EQ(text(), ",a=\"1\",n=\"-7\",s=\"\"");
}

// A record grows while it is built: long ones (a listing is one record)
// keep every field whole and in order, across a rewind too.
TEST_F(MiBuilder, LongRecordsKeepEveryField) {
  for (int round = 0; round < 2; round++) {
    std::string want;
    ui_out_begin(b, ui_out_type_list, "asm_insns");
    want += ",asm_insns=[";
    for (int i = 0; i < 20000; i++) {
      std::string value = std::string(static_cast<size_t>(i % 40), 'v') + "\t" + std::to_string(i);
      ui_out_begin(b, ui_out_type_tuple, nullptr);
      ui_out_field_string(b, "inst", value.c_str());
      ui_out_field_int(b, "offset", i);
      ui_out_end(b, ui_out_type_tuple);
      want += std::string(i == 0 ? "" : ",") + "{inst=\"" + std::string(static_cast<size_t>(i % 40), 'v') +
              "\\t" + std::to_string(i) + "\",offset=\"" + std::to_string(i) + "\"}";
    }
    ui_out_end(b, ui_out_type_list);
    want += "]";
    EXPECT_EQ(text(), want);
    mi_out_rewind(b);
  }
}

TEST_F(MiBuilder, IntegersAtTheirLimits) {
  ui_out_field_int(b, "lo", INT_MIN);
  ui_out_field_int(b, "hi", INT_MAX);
  ui_out_field_int(b, "z", 0);
  EXPECT_EQ(text(), ",lo=\"-2147483648\",hi=\"2147483647\",z=\"0\"");
}

TEST_F(MiBuilder, EmptyContainersThenItems) {
  ui_out_begin(b, ui_out_type_list, "l");
  ui_out_end(b, ui_out_type_list);
  ui_out_begin(b, ui_out_type_tuple, "t");
  ui_out_end(b, ui_out_type_tuple);
  ui_out_field_string(b, "x", "y");
  ui_out_begin(b, ui_out_type_list, "items");
  ui_out_field_string(b, nullptr, "one");
  ui_out_begin(b, ui_out_type_tuple, "frame");
  ui_out_field_string(b, "level", "0");
  ui_out_end(b, ui_out_type_tuple);
  ui_out_end(b, ui_out_type_list);
  EXPECT_EQ(text(), ",l=[],t={},x=\"y\",items=[\"one\",frame={level=\"0\"}]");
}

TEST_F(MiBuilder, FormattedFieldsAreQuoted) {
  ui_out_field_fmt(b, "name", "%s,%d", "a\"b", 3);
  EXPECT_EQ(text(), ",name=\"a\\\"b,3\"");
}

TEST_F(MiBuilder, Tables) {
  cleanup *c = make_cleanup_ui_out_table_begin_end(b, 2, 0, "BreakpointTable");
  ui_out_table_header(b, 7, ui_left, "number", "Num");
  ui_out_table_header(b, 3, ui_noalign, "what", "What");
  ui_out_table_body(b);
  do_cleanups(c);
  EXPECT_EQ(text(), ",BreakpointTable={nr_rows=\"0\",nr_cols=\"2\",hdr=[{width=\"7\",alignment=\"-1\","
                    "col_name=\"number\",colhdr=\"Num\"},{width=\"3\",alignment=\"2\",col_name="
                    "\"what\",colhdr=\"What\"}],body=[]}");
}

TEST_F(MiBuilder, PutWritesOnceAndEmpties) {
  ui_file *f = mem_fileopen();
  ui_out_field_string(b, "a", "b");
  mi_out_put(b, f);
  mi_out_put(b, f);
  EXPECT_EQ(take_bytes(f), ",a=\"b\"");
  EXPECT_EQ(text(), "");
  EXPECT_EQ(mi_version(b), 2);
  EXPECT_EQ(ui_out_redirect(b, f), -1);
  EXPECT_EQ(ui_out_is_mi_like_p(b), 1);
  ui_file_delete(f);
}

// Stream fields read a memory stream where it lies; what they write is
// what the stream's text as a C string writes, and the stream is emptied.
TEST_F(MiBuilder, StreamFieldsWriteTheTextAsAString) {
  ui_out_stream *stb = ui_out_stream_new(b);
  const std::string with_nul("ab\0cd", 5);
  struct {
    const char *name;
    std::string text;
    const char *want;
  } cases[] = {
      {"inst", "ldr\tr0, [pc, #8]\t; \"x\"", ",inst=\"ldr\\tr0, [pc, #8]\\t; \\\"x\\\"\""},
      {"inst", "", ",inst=\"\""},
      {"inst", with_nul, ",inst=\"ab\""},
      {"inst", std::string("\0z", 2), ",inst=\"\""},
      {nullptr, "v", ",\"v\""},
      {"", "v", ",=\"v\""},
  };
  for (const auto &c : cases) {
    mi_out_rewind(b);
    ui_file_write(stb->stream, c.text.data(), static_cast<long>(c.text.size()));
    ui_out_field_stream(b, c.name, stb);
    EXPECT_EQ(text(), c.want) << c.text;
    EXPECT_EQ(take_bytes(stb->stream), "");
  }
  ui_out_stream_delete(stb);
}

// A field given with its length takes no more than that length, and
// stops at a NUL as a C string would.
TEST_F(MiBuilder, ViewFieldsTakeTheirLength) {
  const std::string held("address=0x1234 rest\0more", 25);
  std::string_view whole(held);
  ui_out_field_view(b, whole.substr(0, 7), whole.substr(8, 6));
  ui_out_field_view(b, std::string_view(), whole.substr(15));
  ui_out_field_core_addr(b, "addr", 32, 0x123456789ULL);
  EXPECT_EQ(text(), ",address=\"0x1234\",\"rest\",addr=\"0x23456789\"");
}

// A tuple handed over whole writes what its opening, its fields one by
// one and its closing would, first in a list or after an item, and what
// follows it gets its comma.
TEST_F(MiBuilder, WholeTuplesWriteWhatTheirFieldsWould) {
  const std::string long_text = std::string(100, '\t') + std::string(70, 'v');
  const std::vector<std::vector<ui_out_field_text>> cases = {
      {},
      {{"address", "0x00008000", true}},
      {{"address", "0x0000805c", true}, {"func-name", "_start", false}, {"offset", "84", true},
       {"inst", "ldr\tr1, [pc, #32]\t; 0x805c <_rt_reset+84>", false}},
      {{"inst", "", false}, {std::string_view(), "\"q\"\\", false}, {"", "x", false}},
      {{"func-name", "f\x01\x7f\xc8", false}, {"n", "1234567890123456789", true}},
      {{"inst", long_text, false}, {"offset", "0", true}},
  };
  for (const auto &fields : cases)
    for (bool after_item : {false, true}) {
      auto around = [&](auto &&write) {
        mi_out_rewind(b);
        ui_out_begin(b, ui_out_type_list, "asm_insns");
        if (after_item)
          ui_out_field_string(b, nullptr, "x");
        write();
        ui_out_field_int(b, "next", 1);
        ui_out_end(b, ui_out_type_list);
        return text();
      };
      std::string one_by_one = around([&] {
        ui_out_begin(b, ui_out_type_tuple, nullptr);
        for (const ui_out_field_text &f : fields)
          ui_out_field_view(b, f.name, f.text);
        ui_out_end(b, ui_out_type_tuple);
      });
      ASSERT_TRUE(ui_out_takes_tuples(b));
      std::string whole = around([&] { ui_out_tuple(b, fields.data(), static_cast<int>(fields.size())); });
      EXPECT_EQ(whole, one_by_one) << fields.size() << " fields";
    }
}

// Tables number their cells, and the console writes texts between
// fields: neither takes tuples.
TEST_F(MiBuilder, TuplesWholeOutsideTablesOnly) {
  cleanup *c = make_cleanup_ui_out_table_begin_end(b, 1, 1, "t");
  EXPECT_FALSE(ui_out_takes_tuples(b));
  ui_out_table_header(b, 1, ui_left, "a", "A");
  ui_out_table_body(b);
  EXPECT_FALSE(ui_out_takes_tuples(b));
  do_cleanups(c);
  EXPECT_TRUE(ui_out_takes_tuples(b));
  static ui_file *f = mem_fileopen();
  static ui_out *cli = cli_out_new(f);
  EXPECT_FALSE(ui_out_takes_tuples(cli));
}

// Addresses as their fields write them: masked to the address width,
// eight digits up to 32 bits, sixteen above.
TEST(CoreAddrText, WidthsAndMasks) {
  const struct {
    int bits;
    unsigned long long address;
    const char *want;
  } rows[] = {
      {32, 0, "0x00000000"},
      {32, 0x123456789abcdefULL, "0x89abcdef"},
      {16, 0xfedcba98ULL, "0x0000ba98"},
      {64, 0xfedcba9876543210ULL, "0xfedcba9876543210"},
      {48, 0xffffffffffffffffULL, "0x0000ffffffffffff"},
  };
  for (const auto &row : rows) {
    char buf[24];
    EXPECT_EQ(ui_out_core_addr_text(buf, row.bits, row.address), row.want) << row.bits;
  }
}

// Writers without views (the console's) get the same text.
TEST(CliBuilder, ViewAndStreamFieldsAsStrings) {
  // Builders live as long as the program: this one is kept.
  static ui_file *f = mem_fileopen();
  static ui_out *cli = cli_out_new(f);
  const std::string held("0x1234 rest\0more", 17);
  ui_out_field_view(cli, "a", std::string_view(held).substr(0, 6));
  ui_out_field_view(cli, "b", std::string_view(held).substr(6));
  ui_out_stream *stb = ui_out_stream_new(cli);
  fputs_unfiltered("mov\tr0, r1", stb->stream);
  ui_out_field_stream(cli, "inst", stb);
  ui_out_field_core_addr(cli, "addr", 32, 0x10ULL);
  EXPECT_EQ(take_bytes(f), "0x1234 restmov\tr0, r10x00000010");
  ui_out_stream_delete(stb);
  ui_file_delete(f);
}

TEST(MiConsole, StreamsHoldTextUntilNewlineOrFlush) {
  SevenBit on(1);
  ui_file *raw = mem_fileopen();
  ui_file *out = mi_console_file_new(raw, "~", '"');
  fputs_unfiltered("partial", out);
  EXPECT_EQ(take_bytes(raw), "");
  fputs_unfiltered(" line\nnext", out);
  EXPECT_EQ(take_bytes(raw), "~\"partial line\\nnext\"\n");
  kvt_flush(out);
  EXPECT_EQ(take_bytes(raw), "");
  ui_file_write(out, "a\"\\\0\t", 5);
  kvt_flush(out);
  EXPECT_EQ(take_bytes(raw), "~\"a\\\"\\\\\\000\\t\"\n");
  ui_file_delete(out);
  ui_file_delete(raw);
}

TEST(MiConsole, NotificationChannelKeepsQuotingOfItsWriters) {
  ui_file *raw = mem_fileopen();
  ui_file *ev = mi_console_file_new(raw, "=", 0);
  fputs_unfiltered("library-loaded,id=\"a\\\"b\"", ev);
  kvt_flush(ev);
  // A raw control byte cannot break the record's line.
  fputs_unfiltered("x\ny", ev);
  kvt_flush(ev);
  EXPECT_EQ(take_bytes(raw), "=library-loaded,id=\"a\\\"b\"\n=x\\ny\n");
  ui_file_delete(ev);
  ui_file_delete(raw);
}

} // namespace
