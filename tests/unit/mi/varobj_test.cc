// Variable objects driven through their commands on the sample program,
// loaded but not running: names, deletion counts, children and their
// ranges, formats, print-values choices and the commands' usage errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kvt/mi/mi-out.h"
#include "kvt/varobj.h"
#include "tests/unit/mi/mi_shell.h"

namespace {

// No process is started, so the values the tests expect for globals come from the loaded file. The
// program is loaded once for the suite, and the tests delete their objects because names and
// generated numbers are shared by the whole process.
class Varobj : public MiShell {
protected:
  static void SetUpTestSuite() {
    MiShell::SetUpTestSuite();
    exec(std::string("-file-exec-and-symbols ") + KVT_FIXTURES + "/elf/sample-arm4t.elf");
  }
};

// Checks the names made for a dash, which come from a counter that only goes up.
TEST_F(Varobj, NamesAreNumberedOnceAndNeverReused) {
  // Earlier creations in this process may have advanced the counter, so the first number is read
  // from the answer and the others are checked relative to it.
  std::string first = result("-var-create - * 1");
  ASSERT_EQ(first.rfind("^done,name=\"var", 0), 0u) << first;
  // The prefix up to and including var is 15 characters long, and stoi stops at the closing quote
  // after the digits.
  int n = std::stoi(first.substr(15));
  auto name = [](int k) { return "var" + std::to_string(k); };
  EXPECT_EQ(result("-var-create - * 2"), "^done,name=\"" + name(n + 1) +
                                             "\",numchild=\"0\",value=\"2\",type=\"int\",has_more=\"0\"");
  // 15 + size - 3 equals 12 + size: the 12 characters before the name and then the name itself, so
  // the comparison ends with the name.
  EXPECT_EQ(result("-var-create - * 3").substr(0, 15 + name(n + 2).size() - 3), "^done,name=\"" + name(n + 2));
  // Frees n + 1 before the next creation, which must still get n + 3.
  EXPECT_EQ(result("-var-delete " + name(n + 1)), "^done,ndeleted=\"1\"");
  EXPECT_EQ(result("-var-create - * 4").substr(0, 12 + name(n + 3).size()), "^done,name=\"" + name(n + 3));
  // A failed creation still used its number.
  EXPECT_EQ(result("-var-create - * nosuch"), "^error,msg=\"mi_cmd_var_create: unable to create variable object\"");
  // The failed creation took n + 4, so this one is n + 5.
  EXPECT_EQ(result("-var-create - * 5").substr(0, 12 + name(n + 5).size()), "^done,name=\"" + name(n + 5));
  EXPECT_EQ(result("-var-create dup * 1"), "^done,name=\"dup\",numchild=\"0\",value=\"1\",type=\"int\",has_more=\"0\"");
  // The expression is valid, so only the name can be refused. The evaluation that follows shows
  // that the first dup kept its value 1.
  EXPECT_EQ(result("-var-create dup * table"), "^error,msg=\"Duplicate variable object name\"");
  EXPECT_EQ(result("-var-evaluate-expression dup"), "^done,value=\"1\"");
  // n + 1 is already deleted and n + 4 never became an object, so both are left out.
  for (int k : {n, n + 2, n + 3, n + 5})
    EXPECT_EQ(result("-var-delete " + name(k)), "^done,ndeleted=\"1\"");
  EXPECT_EQ(result("-var-delete dup"), "^done,ndeleted=\"1\"");
}

// The counts cover the objects that really exist, so they depend on which children have been
// listed or deleted before.
TEST_F(Varobj, DeletionCountsAndChildrenMadeAgain) {
  EXPECT_EQ(result("-var-create o * origin"),
            "^done,name=\"o\",numchild=\"2\",value=\"{...}\",type=\"struct point\",has_more=\"0\"");
  EXPECT_EQ(result("-var-list-children o"),
            "^done,numchild=\"2\",children=[child={name=\"o.x\",exp=\"x\",numchild=\"0\",type=\"int\"},"
            "child={name=\"o.y\",exp=\"y\",numchild=\"0\",type=\"int\"}],has_more=\"0\"");
  // Deleting a child leaves its parent and its sibling alone.
  EXPECT_EQ(result("-var-delete o.x"), "^done,ndeleted=\"1\"");
  EXPECT_EQ(result("-var-evaluate-expression o.x"), "^error,msg=\"Variable object not found\"");
  // Listing makes the deleted child again, alone, under its old name.
  EXPECT_EQ(result("-var-list-children 1 o"),
            "^done,numchild=\"2\",children=[child={name=\"o.x\",exp=\"x\",numchild=\"0\",value=\"3\","
            "type=\"int\"},child={name=\"o.y\",exp=\"y\",numchild=\"0\",value=\"-4\",type=\"int\"}],"
            "has_more=\"0\"");
  // With -c only the children go, x and y, and o itself stays.
  EXPECT_EQ(result("-var-delete -c o"), "^done,ndeleted=\"2\"");
  // The number still comes from the type, although no child object exists at this point.
  EXPECT_EQ(result("-var-info-num-children o"), "^done,numchild=\"2\"");
  // Makes x and y again so that the next deletion counts them: o, o.x and o.y are 3.
  result("-var-list-children o");
  EXPECT_EQ(result("-var-delete o"), "^done,ndeleted=\"3\"");
  EXPECT_EQ(result("-var-delete o"), "^error,msg=\"Variable object not found\"");
}

// All rows work on one object over an array of eight ints.
TEST_F(Varobj, ChildRanges) {
  result("-var-create t * table");
  // A range includes its start and excludes its end, so 2 5 gives elements 2, 3 and 4. An end past
  // the array is cut off: 6 20 gives 6 and 7. has_more says whether elements remain from the end
  // on, so the empty range 5 2 still gives 1, while 20 30 gives 0. Words that are not numbers
  // behave like 0 0, and a negative start lists everything.
  struct Case {
    const char *args, *want;
  } cases[] = {
      {"--simple-values t 2 5", "^done,numchild=\"3\",children=[child={name=\"t.2\",exp=\"2\","
                                "numchild=\"0\",value=\"3\",type=\"int\"},child={name=\"t.3\",exp=\"3\","
                                "numchild=\"0\",value=\"5\",type=\"int\"},child={name=\"t.4\",exp=\"4\","
                                "numchild=\"0\",value=\"8\",type=\"int\"}],has_more=\"1\""},
      {"t 6 20", "^done,numchild=\"2\",children=[child={name=\"t.6\",exp=\"6\",numchild=\"0\","
                 "type=\"int\"},child={name=\"t.7\",exp=\"7\",numchild=\"0\",type=\"int\"}],has_more=\"0\""},
      {"t 20 30", "^done,numchild=\"0\",has_more=\"0\""},
      {"t 5 2", "^done,numchild=\"0\",has_more=\"1\""},
      {"t x y", "^done,numchild=\"0\",has_more=\"1\""},
      {"0 t -1 3", "^done,numchild=\"8\",children=[child={name=\"t.0\",exp=\"0\",numchild=\"0\","
                   "type=\"int\"},child={name=\"t.1\",exp=\"1\",numchild=\"0\",type=\"int\"},child={name="
                   "\"t.2\",exp=\"2\",numchild=\"0\",type=\"int\"},child={name=\"t.3\",exp=\"3\",numchild="
                   "\"0\",type=\"int\"},child={name=\"t.4\",exp=\"4\",numchild=\"0\",type=\"int\"},child={"
                   "name=\"t.5\",exp=\"5\",numchild=\"0\",type=\"int\"},child={name=\"t.6\",exp=\"6\","
                   "numchild=\"0\",type=\"int\"},child={name=\"t.7\",exp=\"7\",numchild=\"0\",type=\"int\"}],"
                   "has_more=\"0\""},
      // The mode is read after the listing: the children exist anyway.
      {"3 t", "^error,msg=\"Unknown value for PRINT_VALUES\\nMust be: 0 or \\\"--no-values\\\", 1 or "
              "\\\"--all-values\\\", 2 or \\\"--simple-values\\\"\""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(result(std::string("-var-list-children ") + c.args), c.want) << c.args;
  // t.7 exists because a row above has listed it. The parent's expression is put in parentheses
  // before the index.
  EXPECT_EQ(result("-var-info-path-expression t.7"), "^done,path_expr=\"(table)[7]\"");
  // t and its eight elements make 9, the full listing above having made them all.
  EXPECT_EQ(result("-var-delete t"), "^done,ndeleted=\"9\"");
}

// A format is accepted when it is a leading part of a format's name, so h is enough for
// hexadecimal, while hexadecimalx is longer than the name and x starts none.
TEST_F(Varobj, FormatsByPrefix) {
  result("-var-create f * 10");
  // The rows run in order on one object holding 10. The last accepted format is natural, and the
  // two refused ones after it must not change that.
  struct Case {
    const char *format, *want;
  } cases[] = {
      {"h", "^done,format=\"hexadecimal\",value=\"0xa\""},
      {"o", "^done,format=\"octal\",value=\"012\""},
      {"b", "^done,format=\"binary\",value=\"1010\""},
      {"d", "^done,format=\"decimal\",value=\"10\""},
      {"\"\"", "^done,format=\"natural\",value=\"10\""},
      {"natural", "^done,format=\"natural\",value=\"10\""},
      {"hexadecimalx", "^error,msg=\"Must specify the format as: \\\"natural\\\", \\\"binary\\\", "
                       "\\\"decimal\\\", \\\"hexadecimal\\\", or \\\"octal\\\"\""},
      {"x", "^error,msg=\"Must specify the format as: \\\"natural\\\", \\\"binary\\\", \\\"decimal\\\", "
            "\\\"hexadecimal\\\", or \\\"octal\\\"\""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(result(std::string("-var-set-format f ") + c.format), c.want) << c.format;
  // The format given with -f holds for this one evaluation: the next line still finds natural.
  EXPECT_EQ(result("-var-evaluate-expression -f o f"), "^done,value=\"012\"");
  EXPECT_EQ(result("-var-show-format f"), "^done,format=\"natural\"");
  result("-var-delete f");
}

// Every single-byte character's text, worked out by hand: printable ones
// as themselves (a quote and a backslash escaped), the named controls by
// letter, the rest in octal.  The same under a target set the printer
// takes without a converter (ASCII) and under one it converts through
// (ISO-8859-15, when the C library has it).
TEST_F(Varobj, CharacterTextsUnderEverySet) {
  // Builds the text for one code: the decimal number, a space and the character in single quotes,
  // so 65 gives 65 'A' and 10 gives 10 '\n'.
  auto expected = [](int c) {
    std::string text = std::to_string(c) + " '";
    const char *named = c == 7 ? "\\a" : c == 8 ? "\\b" : c == 9 ? "\\t" : c == 10 ? "\\n"
                        : c == 11 ? "\\v" : c == 12 ? "\\f" : c == 13 ? "\\r" : nullptr;
    if (named != nullptr) {
      text += named;
    } else if (c >= 0x20 && c < 0x7f) {
      // The quote and the backslash would be misread inside the single quotes, so 39 becomes 39
      // '\''.
      if (c == '\'' || c == '\\')
        text += '\\';
      text += static_cast<char>(c);
    } else {
      // A backslash, three digits and the terminator need five bytes. The padding to three digits
      // matters for small codes: 0 gives \000, 27 gives \033 and 127 gives \177.
      char octal[8];
      snprintf(octal, sizeof octal, "\\%03o", c);
      text += octal;
    }
    return text + "'";
  };
  std::string sets[] = {"ASCII", "UTF-8", "ISO-8859-15"};
  for (const std::string &set : sets) {
    // The command goes through the console interpreter, so the answer is searched for ^done and
    // not compared as a whole.
    std::string switched = exec("-interpreter-exec console \"set target-charset " + set + "\"");
    // Only this set may be missing and is then passed over; the other two must be accepted.
    if (set == "ISO-8859-15" && switched.find("^done") == std::string::npos)
      continue;
    ASSERT_NE(switched.find("^done"), std::string::npos) << switched;
    // Codes stop at 127 because up to there the three sets have the same characters, so one
    // expectation serves them all.
    for (int c = 0; c < 128; c++) {
      // The cast is written without a space, since the command takes exactly three arguments.
      std::string made = result("-var-create ch * (char)" + std::to_string(c));
      ASSERT_EQ(made.rfind("^done", 0), 0u) << made;
      // expected() gives the printer's own text; mi_quoted puts it into the form of a machine
      // interface string, which escapes its backslashes once more.
      EXPECT_EQ(result("-var-evaluate-expression ch"), "^done,value=" + mi_quoted(expected(c)))
          << set << " " << c;
      // The name is used again in the next round and would be refused as a duplicate.
      result("-var-delete ch");
    }
  }
  // The character set is a setting of the whole process, so it is put back for the tests that
  // follow.
  exec("-interpreter-exec console \"set target-charset auto\"");
}

TEST_F(Varobj, UsageErrors) {
  // Gives the rows an existing name, so that they reach the check they are about and do not stop
  // at an unknown object. As a constant it is also not editable, which the assignment row needs.
  result("-var-create u * 1");
  // The messages are compared as sent, so quotes and newlines in them are already escaped. The
  // argument count decides between similar rows: -x alone is taken as an object name and refused
  // as one, while -x followed by u is taken as an option.
  struct Case {
    const char *line, *msg;
  } cases[] = {
      {"-var-create", "mi_cmd_var_create: Usage: NAME FRAME EXPRESSION."},
      {"-var-create a * 1 2", "mi_cmd_var_create: Usage: NAME FRAME EXPRESSION."},
      {"-var-create 1x * 1", "mi_cmd_var_create: name of object must begin with a letter"},
      {"-var-create a 0xg 1", "invalid hex \\\"0xg\\\""},
      {"-var-create a 12z 1", "invalid decimal \\\"12z\\\""},
      {"-var-delete", "mi_cmd_var_delete: Usage: [-c] EXPRESSION."},
      {"-var-delete a b c", "mi_cmd_var_delete: Usage: [-c] EXPRESSION."},
      {"-var-delete -c", "mi_cmd_var_delete: Missing required argument after '-c': variable object name"},
      {"-var-delete -x", "mi_cmd_var_delete: Illegal variable object name"},
      {"-var-delete -x u", "mi_cmd_var_delete: Invalid option."},
      {"-var-set-format u", "mi_cmd_var_set_format: Usage: NAME FORMAT."},
      {"-var-show-format", "mi_cmd_var_show_format: Usage: NAME."},
      {"-var-set-frozen u", "-var-set-frozen: Usage: NAME FROZEN_FLAG."},
      {"-var-set-frozen u yes", "Invalid flag value"},
      {"-var-set-update-range u 1", "mi_cmd_var_set_update_range: Usage: VAROBJ FROM TO"},
      {"-var-set-visualizer u", "Usage: NAME VISUALIZER_FUNCTION."},
      {"-var-set-visualizer u None x", "Usage: NAME VISUALIZER_FUNCTION."},
      {"-var-set-visualizer nosuch None", "Variable object not found"},
      {"-var-info-num-children", "mi_cmd_var_info_num_children: Usage: NAME."},
      {"-var-info-type u u", "mi_cmd_var_info_type: Usage: NAME."},
      {"-var-info-expression", "mi_cmd_var_info_expression: Usage: NAME."},
      {"-var-info-path-expression", "Usage: NAME."},
      {"-var-show-attributes", "mi_cmd_var_show_attributes: Usage: NAME."},
      {"-var-list-children", "mi_cmd_var_list_children: Usage: [PRINT_VALUES] NAME [FROM TO]"},
      {"-var-list-children 1 u 2 3 4", "mi_cmd_var_list_children: Usage: [PRINT_VALUES] NAME [FROM TO]"},
      {"-var-evaluate-expression", "Usage: [-f FORMAT] NAME"},
      {"-var-evaluate-expression u u", "Garbage at end of command"},
      {"-var-evaluate-expression -f h -f d u", "Cannot specify format more than once"},
      {"-var-evaluate-expression -q u", "-var-evaluate-expression: Unknown option ``q''"},
      {"-var-assign u", "mi_cmd_var_assign: Usage: NAME EXPRESSION."},
      {"-var-assign u 2", "mi_cmd_var_assign: Variable object is not editable"},
      {"-var-update", "mi_cmd_var_update: Usage: [PRINT_VALUES] NAME."},
      {"-var-update 1 2 3", "mi_cmd_var_update: Usage: [PRINT_VALUES] NAME."},
      {"-var-update 3 u", "Unknown value for PRINT_VALUES\\nMust be: 0 or \\\"--no-values\\\", 1 or "
                          "\\\"--all-values\\\", 2 or \\\"--simple-values\\\""},
      {"-var-info-type nosuch", "Variable object not found"},
      {"-enable-pretty-printing 1", "mi_cmd_enable_pretty_printing: no arguments allowed"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(result(c.line), std::string("^error,msg=\"") + c.msg + "\"") << c.line;
  // A frame address that finds no frame still allows a global expression.
  EXPECT_EQ(result("-var-create g 0x1234 table").rfind("^done,name=\"g\",numchild=\"8\"", 0), 0u);
  result("-var-delete g");
  // u must have survived all the refused commands, the deletions with a bad option among them, and
  // a count of 1 shows that it gained no children.
  EXPECT_EQ(result("-var-delete u"), "^done,ndeleted=\"1\"");
}

// Uses exec where the complete output matters, since it also shows log records and the prompt
// around the result.
TEST_F(Varobj, FrozenObjectsAndDebugLog) {
  // The log has to be off at the start, or its lines would appear in the exact outputs compared
  // below.
  EXPECT_EQ(result("-kvt-show debugvarobj"), "^done,value=\"0\"");
  // A global variable can be assigned to, so its attribute is editable, and freezing it does not
  // change that.
  result("-var-create z * global_counter");
  EXPECT_EQ(result("-var-set-frozen z 1"), "^done");
  EXPECT_EQ(result("-var-list-children 1 z"), "^done,numchild=\"0\",has_more=\"0\"");
  EXPECT_EQ(result("-var-show-attributes z"), "^done,attr=\"editable\"");
  // A frozen object is left out of the update of everything, and here naming it directly reports
  // no change either.
  EXPECT_EQ(exec("-var-update *"), "^done,changelist=[]\n(kvt) \n");
  EXPECT_EQ(exec("-var-update z"), "^done,changelist=[]\n(kvt) \n");
  EXPECT_EQ(result("-kvt-set debugvarobj 1"), "^done");
  // With the log on, the stream record for the deletion comes before the result record.
  EXPECT_EQ(exec("-var-delete z"), "&\"Deleting z\\n\"\n^done,ndeleted=\"1\"\n(kvt) \n");
  // Switches the log off again, since the setting would otherwise last into later tests.
  result("-kvt-set debugvarobj 0");
}

} // namespace
