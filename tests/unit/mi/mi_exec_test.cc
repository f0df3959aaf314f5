// Executing machine-interface lines: result records, tokens, errors,
// timings, the common options and the prompt.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "kvt/interps.h"
#include "kvt/mi/mi-cmds.h"
#include "kvt/mi/mi-interp.h"
#include "kvt/mi/mi-main.h"
#include "kvt/mi/mi-out.h"
#include "tests/unit/mi/mi_shell.h"

namespace {

class MiExec : public MiShell {};

// TEXT with each number of the form D+.DDDDD written as N.
std::string mask_times(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t j = i;
    while (j < text.size() && isdigit(static_cast<unsigned char>(text[j])))
      j++;
    if (j > i && j + 6 <= text.size() && text[j] == '.' &&
        text.find_first_not_of("0123456789", j + 1) == j + 6) {
      out += 'N';
      i = j + 6;
    } else if (j > i) {
      out.append(text, i, j - i);
      i = j;
    } else
      out += text[i++];
  }
  return out;
}

TEST_F(MiExec, ResultRecordsAndPrompt) {
  struct Case {
    std::string line, want;
  } cases[] = {
      {"-list-features", "^done,features=[\"frozen-varobjs\",\"pending-breakpoints\",\"thread-info\","
                         "\"data-read-memory-bytes\",\"python\"]\n(kvt) \n"},
      {"77-list-features x", "77^error,msg=\"-list-features should be passed no arguments\"\n(kvt) \n"},
      {"8-kvt-show listsize", "8^done,value=\"10\"\n(kvt) \n"},
      {"9-kvt-set listsize 12", "9^done\n(kvt) \n"},
      {"-kvt-show listsize", "^done,value=\"12\"\n(kvt) \n"},
      {"-kvt-set listsize 10", "^done\n(kvt) \n"},
      {"5show listsize", "&\"show listsize\\n\"\n~\"Number of source lines kvt will list by default is "
                         "10.\\n\"\n5^done\n(kvt) \n"},
      {"6frobnicate", "&\"frobnicate\\n\"\n&\"Undefined command: \\\"frobnicate\\\".  Try \\\"help\\\".\\n\"\n"
                      "6^error,msg=\"Undefined command: \\\"frobnicate\\\".  Try \\\"help\\\".\"\n(kvt) \n"},
      {"42-foo", "42^error,msg=\"Undefined MI command: foo\"\n(kvt) \n"},
      {"3-list-features --thread 1 --thread 2", "3^error,msg=\"Duplicate '--thread' option\"\n(kvt) \n"},
      {"4-list-features --thread-group x", "4^error,msg=\"Invalid thread group id\"\n(kvt) \n"},
      {"-list-features --thread 1", "^error,msg=\"Invalid thread id: 1\"\n(kvt) \n"},
      {"-list-features --frame 0", "^error,msg=\"Cannot specify --frame without --thread\"\n(kvt) \n"},
      {"-list-features --all --thread 1",
       "^error,msg=\"Cannot specify --thread together with --all\"\n(kvt) \n"},
      {"-list-features --all --thread-group i1",
       "^error,msg=\"Cannot specify --thread-group together with --all\"\n(kvt) \n"},
      {"-list-features --thread 1 --thread-group i1", "^error,msg=\"Cannot specify --thread together "
                                                      "with --thread-group\"\n(kvt) \n"},
      {"-list-features --thread-group i9",
       "^error,msg=\"Invalid thread group for the --thread-group option\"\n(kvt) \n"},
      {"-enable-timings maybe", "^error,msg=\"mi_cmd_enable_timings: Usage: enable-timings {yes|no}\"\n"
                                "(kvt) \n"},
      {"-interpreter-exec", "^error,msg=\"mi_cmd_interpreter_exec: Usage: -interpreter-exec interp "
                            "command\"\n(kvt) \n"},
      {"-interpreter-exec nosuch show", "^error,msg=\"mi_cmd_interpreter_exec: could not find "
                                        "interpreter \\\"nosuch\\\"\"\n(kvt) \n"},
      // The first failing line ends the sequence.
      {"-interpreter-exec console \"show listsize\" \"frob\" \"show listsize\"",
       "~\"Number of source lines kvt will list by default is 10.\\n\"\n"
       "&\"Undefined command: \\\"frob\\\".  Try \\\"help\\\".\\n\"\n^error,msg=\"Undefined command: \\\"frob\\\".  Try \\\"help\\\".\"\n(kvt) \n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(exec(c.line), c.want) << c.line;
}

TEST_F(MiExec, ForwardedCommandsReportThroughTheConsoleStream) {
  std::string got = exec("4-kvt-version");
  EXPECT_EQ(got.rfind("~\"ZUK kvt (KVT) ", 0), 0u) << got;
  EXPECT_EQ(got.substr(got.size() - 19), ".\\n\"\n4^done\n(kvt) \n") << got;
}

TEST_F(MiExec, TimingsOnDoneNeverOnError) {
  EXPECT_EQ(exec("-enable-timings"), "^done\n(kvt) \n");
  EXPECT_EQ(mask_times(exec("1-kvt-show listsize")),
            "1^done,value=\"10\",time={wallclock=\"N\",user=\"N\",system=\"N\"}\n(kvt) \n");
  EXPECT_EQ(exec("2-list-features 1"), "2^error,msg=\"-list-features should be passed no arguments\"\n(kvt) \n");
  EXPECT_EQ(exec("2-foo"), "2^error,msg=\"Undefined MI command: foo\"\n(kvt) \n");
  EXPECT_EQ(exec("-enable-timings no"), "^done\n(kvt) \n");
  EXPECT_EQ(exec("-kvt-show listsize"), "^done,value=\"10\"\n(kvt) \n");
  // Switched on by a command that began untimed: the time runs from the
  // last timed command's start.
  EXPECT_EQ(exec("-enable-timings yes").rfind("^done,time={wallclock=", 0), 0u);
  EXPECT_EQ(do_timings, 1);
}

TEST_F(MiExec, EndOfInputLinesAreSplitAndRunInOrder) {
  std::vector<std::string> lines;
  static std::vector<std::string> *seen;
  seen = &lines;
  mi_line_splitter s;
  s.handler = [](char *line) { seen->push_back(line != nullptr ? line : "<end>"); };
  s.feed("a\nb\r\nc", 6);
  s.feed("d\n\n", 3);
  s.feed("tail", 4);
  s.finish();
  std::vector<std::string> want = {"a", "b", "cd", "", "tail", "<end>"};
  EXPECT_EQ(lines, want);
}

struct timeval fake_now;
void fake_clock(struct timeval *now) { *now = fake_now; }

TEST_F(MiExec, DownloadProgressIsPacedByTheWholeInterval) {
  mi_load_progress_clock = fake_clock;
  struct Step {
    long sec, usec;
    const char *section;
    unsigned long sent;
    const char *want;
  } steps[] = {
      // A new section is announced at once, and the first progress too.
      {100, 0, ".text", 10,
       "+download,{section=\".text\",section-size=\"1000\",total-size=\"1500\"}\n"
       "+download,{section=\".text\",section-sent=\"10\",section-size=\"1000\",total-sent=\"10\","
       "total-size=\"1500\"}\n"},
      {100, 300000, ".text", 20, ""},
      // 1.2 seconds after the last record.
      {101, 200000, ".text", 30,
       "+download,{section=\".text\",section-sent=\"30\",section-size=\"1000\",total-sent=\"30\","
       "total-size=\"1500\"}\n"},
      {101, 600000, ".text", 40, ""},
      {101, 700000, ".data", 5,
       "+download,{section=\".data\",section-size=\"1000\",total-size=\"1500\"}\n"
       "+download,{section=\".data\",section-sent=\"5\",section-size=\"1000\",total-sent=\"5\","
       "total-size=\"1500\"}\n"},
  };
  for (const Step &st : steps) {
    fake_now = {st.sec, st.usec};
    mi_load_progress(st.section, st.sent, 1000, st.sent, 1500);
    EXPECT_EQ(take(raw_stdout), st.want) << st.sec << "." << st.usec;
  }
}

TEST_F(MiExec, LibraryNoticesQuoteTargetNames) {
  EXPECT_EQ(mi_library_record("library-loaded", "lib\",x=\"y", "/h\\ost", 1, 3),
            "library-loaded,id=\"lib\\\",x=\\\"y\",target-name=\"lib\\\",x=\\\"y\",host-name=\"/h\\\\ost\","
            "symbols-loaded=\"1\",thread-group=\"i3\"");
  EXPECT_EQ(mi_library_record("library-unloaded", "a", "b", -1, 1),
            "library-unloaded,id=\"a\",target-name=\"a\",host-name=\"b\",thread-group=\"i1\"");
}

} // namespace

namespace {

// Each handler checks its arguments before it touches the program: no
// arguments, one too many and an unknown option give its own error, and
// nothing is left behind.
TEST_F(MiExec, UsageErrorsOfEachHandler) {
  struct Case {
    const char *line, *msg;
  } cases[] = {
      {"-break-insert", "mi_cmd_break_insert: Missing <location>"},
      {"-break-insert a b", "mi_cmd_break_insert: Garbage following <location>"},
      {"-break-insert -q main", "mi_cmd_break_insert: Unknown option ``q''"},
      {"-break-insert -c", "mi_cmd_break_insert: Option -c requires an argument"},
      {"-break-watch", "mi_cmd_break_watch: Missing <expression>"},
      {"-break-watch -r a b", "mi_cmd_break_watch: Garbage following <expression>"},
      {"-break-watch -x a", "mi_cmd_break_watch: Unknown option ``x''"},
      {"-break-passcount 1", "Usage: tracepoint-number passcount"},
      {"-break-passcount 1 2 3", "Usage: tracepoint-number passcount"},
      {"-break-passcount 7 2", "Cound not find tracepoint 7"},
      {"-break-commands", "USAGE: break-commands <BKPT> [<COMMAND> [<COMMAND>...]]"},
      {"-break-commands x", "breakpoint number argument \\\"x\\\" is not a number."},
      {"-break-commands 2x", "junk at the end of breakpoint number argument \\\"2x\\\"."},
      {"-break-commands 0x2", "breakpoint 2 not found."},
      {"-stack-list-frames 1", "mi_cmd_stack_list_frames: Usage: [FRAME_LOW FRAME_HIGH]"},
      {"-stack-list-frames 1 2 3", "mi_cmd_stack_list_frames: Usage: [FRAME_LOW FRAME_HIGH]"},
      {"-stack-list-arguments", "mi_cmd_stack_list_args: Usage: PRINT_VALUES [FRAME_LOW FRAME_HIGH]"},
      {"-stack-list-arguments 1 2", "mi_cmd_stack_list_args: Usage: PRINT_VALUES [FRAME_LOW FRAME_HIGH]"},
      {"-stack-list-locals", "mi_cmd_stack_list_locals: Usage: PRINT_VALUES"},
      {"-stack-list-locals 1 2", "mi_cmd_stack_list_locals: Usage: PRINT_VALUES"},
      {"-stack-list-variables", "Usage: PRINT_VALUES"},
      {"-stack-info-depth 1 2", "mi_cmd_stack_info_depth: Usage: [MAX_DEPTH]"},
      {"-stack-info-frame 1", "mi_cmd_stack_info_frame: No arguments required"},
      {"-stack-select-frame", "mi_cmd_stack_select_frame: Usage: FRAME_SPEC"},
      {"-stack-select-frame 1 2", "mi_cmd_stack_select_frame: Usage: FRAME_SPEC"},
      {"-thread-info 1 2", "Invalid MI command"},
      {"-thread-list-ids 1", "mi_cmd_thread_list_ids: No arguments required."},
      {"-thread-select", "mi_cmd_thread_select: USAGE: threadnum."},
      {"-thread-select 1 2", "mi_cmd_thread_select: USAGE: threadnum."},
      {"-list-thread-groups --recurse 2", "only '0' and '1' are valid values for the '--recurse' option"},
      {"-list-thread-groups 1", "invalid syntax of group id '1'"},
      {"-list-thread-groups i1x", "invalid syntax of group id 'i1x'"},
      {"-list-thread-groups i9", "Non-existent thread group id '9'"},
      {"-list-thread-groups --bogus", "list-thread-groups: Unknown option ``-bogus''"},
      {"-add-inferior 1", "-add-inferior should be passed no arguments"},
      {"-remove-inferior", "-remove-inferior should be passed a single argument"},
      {"-remove-inferior 1", "the thread group id is syntactically invalid"},
      {"-remove-inferior i9", "the specified thread group does not exist"},
      {"-remove-inferior i1", "Can not remove current symbol inferior."},
      {"-target-detach 1 2", "Usage: -target-detach [pid | thread-group]"},
      {"-target-detach i9", "Non-existent thread-group id '9'"},
      {"-target-detach i1x", "Invalid syntax of thread-group id 'i1x'"},
      {"-target-detach 12x", "Invalid identifier '12x'"},
      {"-target-detach 12", "Thread group is empty"},
      {"-exec-continue --reverse", "Target None does not support this command."},
      {"-data-evaluate-expression", "mi_cmd_data_evaluate_expression: Usage: -data-evaluate-expression "
                                    "expression"},
      {"-data-evaluate-expression 1 2", "mi_cmd_data_evaluate_expression: Usage: "
                                        "-data-evaluate-expression expression"},
      {"-data-list-register-values", "mi_cmd_data_list_register_values: Usage: "
                                     "-data-list-register-values <format> [<regnum1>...<regnumN>]"},
      {"-data-write-register-values", "mi_cmd_data_write_register_values: Usage: "
                                      "-data-write-register-values <format> [<regnum1> <value1>..."
                                      "<regnumN> <valueN>]"},
      {"-data-write-register-values x 0 1", "mi_cmd_data_write_register_values: No registers."},
      {"-data-read-memory 0 x 4 1", "mi_cmd_data_read_memory: Usage: ADDR WORD-FORMAT WORD-SIZE "
                                    "NR-ROWS NR-COLS [ASCHAR]."},
      {"-data-read-memory 0 x 4 1 1 . 7", "mi_cmd_data_read_memory: Usage: ADDR WORD-FORMAT "
                                          "WORD-SIZE NR-ROWS NR-COLS [ASCHAR]."},
      {"-data-read-memory -q 0 x 4 1 1", "mi_cmd_data_read_memory: Unknown option ``q''"},
      {"-data-read-memory 0 x 4 0 1", "mi_cmd_data_read_memory: invalid number of rows."},
      {"-data-read-memory 0 x 4 1 -1", "mi_cmd_data_read_memory: invalid number of columns."},
      // A product past any sensible read, and one that overflows 64 bits.
      {"-data-read-memory 0 x 8 100000 100000", "Unable to read memory."},
      {"-data-read-memory 0 x 4611686018427387904 4 4", "Unable to read memory."},
      {"-data-read-memory-bytes 0", "Usage: [ -o OFFSET ] ADDR LENGTH."},
      {"-data-read-memory-bytes 0 1 2", "Usage: [ -o OFFSET ] ADDR LENGTH."},
      {"-data-read-memory-bytes 0 0", "Unable to read memory."},
      // Nothing to read from without a program.
      {"-data-read-memory-bytes 0 1", "Unable to read memory."},
      {"-data-read-memory 0 x 4 1 1", "Unable to read memory."},
      {"-data-read-memory-bytes 0 18446744073709551615", "Unable to read memory."},
      {"-data-write-memory 0 x 4", "mi_cmd_data_write_memory: Usage: [-o COLUMN_OFFSET] ADDR "
                                   "FORMAT WORD-SIZE VALUE."},
      {"-data-write-memory 0 x 16 1", "Invalid word size 16."},
      {"-data-write-memory-bytes 0", "Usage: ADDR DATA."},
      {"-data-disassemble -s 0 -l 3 0", "mi_cmd_disassemble: Usage: ( [-f filename -l linenum [-n "
                                        "howmany]] | [-s startaddr -e endaddr]) [--] mixed_mode."},
      {"-data-disassemble -s 0 -e 4", "mi_cmd_disassemble: Usage: [-f filename -l linenum [-n "
                                      "howmany]] [-s startaddr -e endaddr] [--] mixed_mode."},
      {"-data-disassemble -s 0 -e 4 2", "mi_cmd_disassemble: Mixed_mode argument must be 0 or 1."},
      {"-data-disassemble -f x.c -l 1 0", "mi_cmd_disassemble: Invalid filename."},
      {"-environment-cd", "mi_cmd_env_cd: Usage DIRECTORY"},
      {"-environment-cd a b", "mi_cmd_env_cd: Usage DIRECTORY"},
      {"-environment-pwd x", "mi_cmd_env_pwd: No arguments required"},
      {"-environment-directory -x", "environment-directory: Unknown option ``x''"},
      {"-environment-path -x", "environment-path: Unknown option ``x''"},
      {"-inferior-tty-show x", "mi_cmd_inferior_tty_show: Usage: No args"},
      {"-list-target-features x", "-list-target-features should be passed no arguments"},
      {"-file-list-exec-source-file x", "mi_cmd_file_list_exec_source_file: Usage: No args"},
      {"-file-list-exec-source-files x", "mi_cmd_file_list_exec_source_files: Usage: No args"},
      {"-symbol-list-lines", "mi_cmd_symbol_list_lines: Usage: SOURCE_FILENAME"},
      {"-symbol-list-lines a b", "mi_cmd_symbol_list_lines: Usage: SOURCE_FILENAME"},
      {"-symbol-list-lines nosuch.c", "mi_cmd_symbol_list_lines: Unknown source file name."},
      {"-target-file-put a", "mi_cmd_target_file_put: Usage: LOCAL_FILE REMOTE_FILE"},
      {"-target-file-put a b c", "mi_cmd_target_file_put: Usage: LOCAL_FILE REMOTE_FILE"},
      {"-target-file-put -x a b", "mi_cmd_target_file_put: Unknown option ``x''"},
      {"-target-file-get a", "mi_cmd_target_file_get: Usage: REMOTE_FILE LOCAL_FILE"},
      {"-target-file-delete", "mi_cmd_target_file_delete: Usage: REMOTE_FILE"},
      {"-target-file-delete a b", "mi_cmd_target_file_delete: Usage: REMOTE_FILE"},
      // "--" ends the options: a name may begin with a dash after it.
      {"-target-file-delete -- -a", "command can only be used with remote target"},
      {"-trace-define-variable", "Usage: -trace-define-variable VARIABLE [VALUE]"},
      {"-trace-define-variable $a 1 2", "Usage: -trace-define-variable VARIABLE [VALUE]"},
      {"-trace-define-variable 7", "Invalid name of trace variable"},
      {"-trace-define-variable $a+1", "Invalid name of trace variable"},
      {"-trace-define-variable $", "Invalid name of trace variable"},
      {"-trace-list-variables x", "-trace-list-variables: no arguments are allowed"},
      {"-trace-start", "No tracepoints defined, not starting trace"},
      {"-trace-find", "trace selection mode is required"},
      {"-trace-find frame-number", "frame number is required"},
      {"-trace-find pc-outside-range 1", "Start and end PC are required"},
      {"-trace-find line", "Line is required"},
      {"-trace-find Line 3", "Invalid mode 'Line'"},
      {"-trace-save", "Usage: -trace-save [-r] filename"},
      {"-trace-save -r a b", "Usage: -trace-save [-r] filename"},
      {"-trace-save -x a", "Invalid option: -x"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(exec(c.line), std::string("^error,msg=\"") + c.msg + "\"\n(kvt) \n") << c.line;
  // The failed insertions made nothing.
  std::string list = exec("-break-list");
  EXPECT_NE(list.find("nr_rows=\"0\""), std::string::npos) << list;
}

TEST_F(MiExec, PrintValuesChoices) {
  struct Case {
    const char *arg;
    int want;
  } cases[] = {{"0", PRINT_NO_VALUES},       {"--no-values", PRINT_NO_VALUES},
               {"1", PRINT_ALL_VALUES},      {"--all-values", PRINT_ALL_VALUES},
               {"2", PRINT_SIMPLE_VALUES},   {"--simple-values", PRINT_SIMPLE_VALUES}};
  for (const Case &c : cases)
    EXPECT_EQ(mi_parse_print_values(c.arg), c.want) << c.arg;
  for (const char *bad : {"3", "", "--simple", "01", "-1"})
    EXPECT_EQ(error_of([&] { mi_parse_print_values(bad); }),
              "error: Unknown value for PRINT_VALUES: must be: 0 or \"--no-values\", 1 or "
              "\"--all-values\", 2 or \"--simple-values\"")
        << bad;
}

TEST_F(MiExec, InferiorsAreAddedListedAndRemoved) {
  std::string added = exec("-add-inferior");
  ASSERT_EQ(added.rfind("^done,inferior=\"i", 0), 0u) << added;
  std::string id = added.substr(16, added.find('"', 16) - 16);
  std::string groups = exec("-list-thread-groups");
  EXPECT_NE(groups.find("{id=\"" + id + "\",type=\"process\"}"), std::string::npos) << groups;
  EXPECT_EQ(exec("-remove-inferior " + id), "^done\n(kvt) \n");
  EXPECT_EQ(exec("-remove-inferior " + id),
            "^error,msg=\"the specified thread group does not exist\"\n(kvt) \n");
}

TEST_F(MiExec, EnvironmentCommands) {
  EXPECT_EQ(exec("-environment-directory -r"), "^done,source-path=\"$cdir:$cwd\"\n(kvt) \n");
  // Added from the last to the first, each in front; an empty one skipped.
  EXPECT_EQ(exec("-environment-directory -r \"\" /usr /tmp"),
            "^done,source-path=\"/usr:/tmp:$cdir:$cwd\"\n(kvt) \n");
  EXPECT_EQ(exec("-environment-directory -r"), "^done,source-path=\"$cdir:$cwd\"\n(kvt) \n");
  EXPECT_EQ(exec("-inferior-tty-set /dev/tty9"), "^done\n(kvt) \n");
  EXPECT_EQ(exec("-inferior-tty-show"), "^done,inferior_tty_terminal=\"/dev/tty9\"\n(kvt) \n");
  EXPECT_EQ(exec("-inferior-tty-set"), "^done\n(kvt) \n");
  EXPECT_EQ(exec("-inferior-tty-show"), "^done\n(kvt) \n");
  std::string path = exec("-environment-path");
  EXPECT_EQ(path, exec("-environment-path"));
  EXPECT_EQ(exec("-environment-path -r /tmp").rfind("^done,path=\"/tmp", 0), 0u);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(exec("-environment-pwd"), std::string("^done,cwd=\"") + cwd + "\"\n(kvt) \n");
}

} // namespace

namespace {

// A breakpoint number too large for any breakpoint names none: it must
// not wrap round to a small one.
TEST_F(MiExec, HugeBreakpointNumbersNameNoBreakpoint) {
  for (const char *n : {"88888888888", "4294967297"}) {
    std::string out = exec(std::string("-break-enable ") + n);
    EXPECT_NE(out.find(std::string("bad breakpoint number at or near '") + n + "'"), std::string::npos)
        << out;
    EXPECT_NE(out.find("^done\n(kvt) \n"), std::string::npos) << out;
  }
}

} // namespace

namespace {

// Defining a variable again only resets its initial value.
TEST_F(MiExec, TraceStateVariablesAreDefinedAndListed) {
  EXPECT_EQ(exec("-trace-list-variables"),
            "^done,trace-variables={nr_rows=\"0\",nr_cols=\"3\",hdr=[{width=\"15\",alignment=\"-1\","
            "col_name=\"name\",colhdr=\"Name\"},{width=\"11\",alignment=\"-1\",col_name=\"initial\","
            "colhdr=\"Initial\"},{width=\"11\",alignment=\"-1\",col_name=\"current\",colhdr=\"Current\"}],"
            "body=[]}\n(kvt) \n");
  EXPECT_EQ(exec("-trace-define-variable $cnt 5"), "^done\n(kvt) \n");
  EXPECT_EQ(exec("-trace-define-variable $other 2*3+1"), "^done\n(kvt) \n");
  EXPECT_EQ(exec("-trace-define-variable $cnt"), "^done\n(kvt) \n");
  // The variable exists before its value is evaluated.
  EXPECT_EQ(exec("-trace-define-variable $bad 1/0"), "^error,msg=\"Division by zero\"\n(kvt) \n");
  std::string list = exec("-trace-list-variables");
  EXPECT_NE(list.find("body=[variable={name=\"$cnt\",initial=\"0\"},variable={name=\"$other\",initial=\"7\"},"
                      "variable={name=\"$bad\",initial=\"0\"}]"),
            std::string::npos)
      << list;
}

} // namespace
