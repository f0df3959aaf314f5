// Ada name coding and matching, case by case.
#include <gtest/gtest.h>

#include <string>

#include "kvt/ada/ada-lang.h"
#include "kvt/exceptions.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/minsyms.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Feeds tables of literal names to the decoding, encoding, folding and matching functions and
// compares each answer with a fixed text, length or sign. The same pair type serves both
// directions: the decode test passes the encoded side and expects the decoded one, and the encode
// test swaps them. The tests before the shell fixture call the functions directly and need no
// command interpreter. The last test goes through the command line instead, and since it changes
// the global language and an Ada setting, it turns the setting back on and selects C before it
// ends.
struct Decoded {
  const char *encoded;
  const char *decoded;
};

// A name the decoder can't read comes back whole in angle brackets, and one already bracketed is
// left as it is, so "<Foo>" does not gain a second pair. The "_ada_" prefix goes before that
// decision: "_ada_Foo" gives "<Foo>". A homonym number is dropped only after a separator, so
// "pkg__proc__2" loses its number while "pkg.inner.x_1" keeps it.
TEST(AdaDecode, Table) {
  static const Decoded cases[] = {
      {"pkg__proc", "pkg.proc"},
      {"_ada_main", "main"},
      {"pkg__Oadd", "pkg.\"+\""},
      {"Oadd2", "<Oadd2>"},
      {"pkg__Oexpon", "pkg.\"**\""},
      {"Oand", "\"and\""},
      // Operators that grow most: each result is longer than its name.
      {"Oor", "\"or\""},
      {"Oor__One__Ole__Oor", "\"or\".\"/=\".\"<=\".\"or\""},
      {"pkg__proc__2", "pkg.proc"},
      {"pkg__proc$3", "pkg.proc"},
      {"pkg__proc__2_1", "pkg.proc"},
      {"x.123", "x"},
      {"taskTKB", "task"},
      {"taskTB", "task"},
      {"pkg__objTK__proc", "pkg.obj.proc"},
      {"pkg__B_12__x", "pkg.x"},
      {"pkg__procN__var", "pkg.proc.var"},
      {"pkg__entry_E3s", "pkg.entry"},
      {"pkg__entry_E3b", "pkg.entry"},
      {"pkg__typeXb", "pkg.type"},
      {"pkg__typeXbn", "pkg.type"},
      {"pkg__typeXbc", "<pkg__typeXbc>"},
      {"name___XVE", "name"},
      {"name___ZZ", "<name___ZZ>"},
      {"Foo", "<Foo>"},
      {"<Foo>", "<Foo>"},
      {"_foo", "<_foo>"},
      {"_ada_Foo", "<Foo>"},
      {"plain", "plain"},
      {"", ""},
      {"a__", "a__"},
      {"9x__y", "9x.y"},
      {"pkg__p N", "<pkg__p N>"},
      // Names decoded already, and the homonym number after a dot.
      {"pkg.proc", "pkg.proc"},
      {"pkg.inner.x_1", "pkg.inner.x_1"},
      {"a.b.12", "a.b"},
      {"a.1b", "a.1b"},
      {"x.", "x."},
      {"9", "9"},
      {"pkg.Proc", "<pkg.Proc>"},
      {"pkg.p$2", "pkg.p"},
      // Lower-case components joined by "__", and the forms beside them
      // that need the whole decoder.
      {"pkg7__name_12345", "pkg7.name_12345"},
      {"a__b__c_1", "a.b.c_1"},
      {"a__1x", "a.1x"},
      {"a__b1__2x", "a.b1.2x"},
      {"a__b_", "a.b_"},
      {"a__b__", "a.b__"},
      {"a___b", "<a___b>"},
      {"1__x", "1__x"},
      {"a__1", "a"},
      {"z__y__3", "z.y"},
  };
  // The std::string makes EXPECT_EQ compare text; with two char pointers it would compare
  // addresses.
  for (const Decoded &c : cases)
    EXPECT_EQ(std::string(ada_decode(c.encoded)), c.decoded) << c.encoded;
}

// Here the addresses are what is compared. A name that needs no rewriting is returned as a pointer
// into the argument, so the result lives only as long as the caller's string.
TEST(AdaDecode, UnchangedNameIsTheArgument) {
  const char *name = "plain_name";
  EXPECT_EQ(ada_decode(name), name);
  const char *main = "_ada_main";
  // The prefix is skipped, not copied away: "_ada_" has five characters, so the result points at
  // the "m" of "main".
  EXPECT_EQ(ada_decode(main), main + 5);
}

// Each component is two characters because i % 10 stays a single digit. The encoded name is 7998
// characters long (2000 * 2 + 1999 * 2) and the decoded one 5999. The final "p9" keeps its digit,
// since no separator stands before it.
TEST(AdaDecode, LongNamesGrowTheBuffer) {
  std::string encoded, decoded;
  for (int i = 0; i < 2000; i++) {
    encoded += (i ? "__" : "") + std::string("p") + std::to_string(i % 10);
    decoded += (i ? "." : "") + std::string("p") + std::to_string(i % 10);
  }
  EXPECT_EQ(std::string(ada_decode(encoded.c_str())), decoded);
}

// Encoding turns dots into "__" and a quoted operator into its code, and keeps the case of
// letters. Text after the closing quote is dropped, as the "extra" row shows.
TEST(AdaEncode, Table) {
  static const Decoded cases[] = {
      {"pkg__Oadd", "pkg.\"+\""},
      {"pkg__Oexpon", "pkg.\"**\" extra"},
      {"a__b__c", "a.b.c"},
      {"Mixed__Case", "Mixed.Case"},
      {"One", "\"/=\""},
      {"Oand", "\"and\""},
      {"", ""},
  };
  for (const Decoded &c : cases)
    EXPECT_EQ(std::string(ada_encode(c.decoded)), c.encoded) << c.decoded;
  EXPECT_EQ(ada_encode(nullptr), nullptr);
}

// The message quotes the operator alone, without the "pkg." in front of it. FAIL() returns from
// the test and does not throw, so the handler below can't swallow it.
TEST(AdaEncode, UnknownOperator) {
  try {
    ada_encode("pkg.\"?\"");
    FAIL() << "no error";
  } catch (const kvt_exception &e) {
    EXPECT_STREQ(e.message, "invalid Ada operator name: \"?\"");
  }
}

TEST(AdaEncode, RoundTripsThroughDecode) {
  for (const char *name : {"pkg.proc", "a.b.c", "pkg.\"+\"", "pkg.\"mod\"", "\"abs\""}) {
    // Copied so that the encoded text stays put whatever the following decode does. A name such as
    // "pkg.Proc" would not survive the trip, because the decoder puts it in brackets.
    std::string encoded = ada_encode(name);
    EXPECT_EQ(std::string(ada_decode(encoded.c_str())), name) << encoded;
  }
}

// Without quotes the name is lowered; within single quotes only the quotes go and the case stays.
// An empty pair of quotes gives an empty name.
TEST(AdaFoldName, Table) {
  EXPECT_STREQ(ada_fold_name("Pkg.Proc"), "pkg.proc");
  EXPECT_STREQ(ada_fold_name("'Pkg.Proc'"), "Pkg.Proc");
  EXPECT_STREQ(ada_fold_name("''"), "");
  EXPECT_STREQ(ada_fold_name(""), "");
}

// The empty suffix counts as one, which lets the matchers accept an exact name by the same test.
// "$" and "." pass without digits but "__" does not. This is narrower than decoding: "__2_1" and
// "___XVE" endings are dropped by the decoder, while "__3_1" and "___XVE" are refused here.
TEST(AdaNameSuffix, Table) {
  for (const char *yes : {"", "__2", ".3", "$4", "___5", "_E12s", "_E1b", "Xbn", "___JM",
                          "___LJM", "___XF", "___XD", "___XB", "___XU", "___XP", "___XR",
                          "$4_1", "__2__3", "$", "."})
    EXPECT_TRUE(is_name_suffix(yes)) << '"' << yes << '"';
  for (const char *no : {"_a", "___ZZ", "___XVE", "___XRT", "Xq", "__3_1", "__12_1", "x", "__", "_",
                         "__a", "_E1", "_E1sx"})
    EXPECT_FALSE(is_name_suffix(no)) << '"' << no << '"';
}

// A result of 0 means the name matches and 1 that it does not, in the manner of strcmp. The wild
// and the full match tables share this type.
struct Wild {
  const char *name;
  const char *pattern;
  int result;
};

// The pattern has to begin at the start of a component and be followed by nothing but a name
// suffix. So "pkg__name__3" matches "name", while "pkg_name" fails for want of a double underscore
// and "pkg__procedure" for the letters left over. An empty pattern matches neither by default nor
// as a wildcard.
TEST(AdaWildMatch, Table) {
  static const Wild cases[] = {
      {"pkg__proc", "proc", 0},
      {"pkg__procedure", "proc", 1},
      {"proc__2", "proc", 0},
      {"_ada_main", "main", 0},
      {"Pkg__proc", "proc", 1},
      {"_x__proc", "proc", 1},
      {"pkg__inner__name", "name", 0},
      {"pkg__name___XVE", "name", 1},
      {"pkg__name__3", "name", 0},
      {"pkg_name", "name", 1},
      {"name", "name", 0},
      {"nam", "name", 1},
      {"f__g", "f_g", 1},
      {"a_b__c", "c", 0},
      {"pkg__name", "", 1},
      {"", "name", 1},
  };
  for (const Wild &c : cases)
    EXPECT_EQ(wild_match(c.name, c.pattern), c.result) << c.name << " / " << c.pattern;
}

// The whole name has to match from its beginning, apart from "_ada_" in front and a name suffix
// behind. An extra component in the middle, as in "pkg__inner__name", is a mismatch.
TEST(AdaFullMatch, Table) {
  static const Wild cases[] = {
      {"pkg__name", "pkg__name", 0},    {"_ada_pkg__name", "pkg__name", 0},
      {"pkg__name__2", "pkg__name", 0}, {"pkg__inner__name", "pkg__name", 1},
      {"pkg__names", "pkg__name", 1},   {"pkg__name___XVE", "pkg__name", 1},
  };
  for (const Wild &c : cases)
    EXPECT_EQ(full_match(c.name, c.pattern), c.result) << c.name << " / " << c.pattern;
  // match_name answers the other way round from the two matchers: 1 is a match and a null on
  // either side gives 0. The last argument asks for wild matching, which is why "x" finds "pkg__x"
  // below.
  EXPECT_EQ(match_name(nullptr, "x", 0), 0);
  EXPECT_EQ(match_name("x", nullptr, 1), 0);
  EXPECT_EQ(match_name("pkg__x", "x", 1), 1);
}

// This is an ordering, not a test for a match: "foo_bar" compares equal to "foo", so a caller that
// gets 0 still has to check the name itself.
TEST(AdaCompareNames, Table) {
  EXPECT_EQ(compare_names("foo__2", "foo"), 0);
  EXPECT_EQ(compare_names("foo_bar", "foo"), 0);
  EXPECT_GT(compare_names("fop", "foo"), 0);
  EXPECT_LT(compare_names("fo", "foo"), 0);
  EXPECT_EQ(compare_names("foo", "foo"), 0);
}

// Both functions shorten the length passed by address and leave the string alone. For
// "pkg__proc__2" the first takes 12 down to 9. A final "N" is the second one's business: "procN"
// goes from 5 to 4, while "PN" stays at 2.
TEST(AdaTrailingSuffixes, Lengths) {
  struct Len {
    const char *name;
    int trailing, po;
  } cases[] = {
      {"pkg__proc__2", 9, 12}, {"pkg__proc$3", 9, 11}, {"x.123", 1, 5},
      {"name___12", 4, 9},     {"procN", 5, 4},        {"9", 1, 1},
      {"pkgN", 4, 3},          {"PN", 2, 2},
  };
  for (const Len &c : cases) {
    int len = static_cast<int>(strlen(c.name));
    ada_remove_trailing_digits(c.name, &len);
    EXPECT_EQ(len, c.trailing) << c.name;
    // Measured again, because the first call may have shortened it.
    len = static_cast<int>(strlen(c.name));
    ada_remove_po_subprogram_suffix(c.name, &len);
    EXPECT_EQ(len, c.po) << c.name;
  }
  EXPECT_TRUE(is_suffix("name___XVE", "___XVE"));
  EXPECT_FALSE(is_suffix("XVE", "___XVE"));
  EXPECT_FALSE(is_suffix(nullptr, "x"));
}

TEST(AdaDecodeSymbol, CachedAndSharedWithoutObjfile) {
  // Zeroed, so neither symbol starts with a decoded name or an owner; the test fills in just the
  // name and the language.
  symbol_base a{}, b{};
  a.name = "pkg__proc";
  b.name = "pkg__proc__2";
  a.language = b.language = language_ada;
  const char *da = ada_decode_symbol(&a);
  EXPECT_STREQ(da, "pkg.proc");
  EXPECT_EQ(ada_decode_symbol(&a), da);
  // The same decoded text is one stored string.
  EXPECT_EQ(ada_decode_symbol(&b), da);
}

// An opcode without an Ada operator raises an error, but one that is not an attribute merely gives
// "<?>". The attribute opcodes need a cast because they are numbered outside the common
// enumeration.
TEST(AdaNames, OperatorAndAttributeNames) {
  EXPECT_STREQ(ada_decoded_op_name(BINOP_ADD), "\"+\"");
  EXPECT_STREQ(ada_decoded_op_name(UNOP_NEG), "\"-\"");
  EXPECT_STREQ(ada_attribute_name(static_cast<exp_opcode>(OP_ATR_FIRST)), "first");
  EXPECT_STREQ(ada_attribute_name(static_cast<exp_opcode>(OP_ATR_VAL)), "val");
  EXPECT_STREQ(ada_attribute_name(BINOP_ADD), "<?>");
  try {
    ada_decoded_op_name(BINOP_ASSIGN);
    FAIL() << "no error";
  } catch (const kvt_exception &e) {
    EXPECT_STREQ(e.message, "Could not find operator name for opcode");
  }
}

class AdaShell : public KvtShell {};

// The setting has to be on when "show ada" runs, so the switch to off comes after it and is
// undone.
TEST_F(AdaShell, LanguageAndSettings) {
  EXPECT_EQ(run("set language ada"), "");
  EXPECT_EQ(run("show language"), "The current source language is \"ada\".\n");
  std::string set = run("set ada");
  // Searching backwards from position 0 can find the text only at the very start, so this checks a
  // prefix; the list of settings follows it.
  EXPECT_EQ(set.rfind("\"set ada\" must be followed by the name of a setting.\n", 0), 0u) << set;
  EXPECT_NE(set.find("set ada trust-PAD-over-XVS -- Enable or disable an optimization trusting "
                     "PAD types over XVS types"),
            std::string::npos)
      << set;
  EXPECT_EQ(run("show ada"), "trust-PAD-over-XVS:  Whether an optimization trusting PAD types "
                             "over XVS types is activated is on.\n");
  EXPECT_EQ(run("set ada trust-PAD-over-XVS off"), "");
  EXPECT_EQ(trust_pad_over_xvs, 0);
  EXPECT_EQ(run("set ada trust-PAD-over-XVS on"), "");
  EXPECT_EQ(run("set ada nonesuch"), "error: Undefined set ada command: \"nonesuch\".  Try \"help set ada\".");
  EXPECT_EQ(run("set language c"), "");
}

} // namespace
