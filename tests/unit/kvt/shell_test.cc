// Unit tests of the debugger's shell: cleanups and catch sites, streams, the
// output builder, the command registry, settings, the event loop and
// internal problems.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/complaints.h"
#include "kvt/completer.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/annotate.h"
#include "kvt/event-loop.h"
#include "kvt/filesystem.h"
#include "kvt/interps.h"
#include "kvt/format.h"
#include "kvt/utils.h"
#include "kvt/vec.h"
#include <readline/history.h>
#include "kvt/observer.h"
#include "kvt/exceptions.h"
#include "kvt/init.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "oxl/oxl.h"

namespace {

// Brings the shell up once, with every standard stream collected in
// memory, as a batch session would run.  Not kvt_shell.h's batch shell:
// these tests set the internal-problem settings themselves, from their
// defaults.
class KvtShell : public ::testing::Test {
protected:
  // Google Test calls this again when the suite is repeated in one process, so the static flag
  // keeps the shell from being started a second time.
  static void SetUpTestSuite() {
    static bool done;
    if (done)
      return;
    done = true;
    start_memory_shell();
  }
  // The streams outlive a test, so they are emptied here to keep leftovers of one test out of the
  // next one's comparisons.
  void SetUp() override {
    ui_file_rewind(kvt_stdout);
    ui_file_rewind(kvt_stderr);
  }
  static std::string take(ui_file *f) { return take_output(f); }
  // Runs one command line; returns what it printed, or "error: " and the
  // message.
  static std::string run(const char *command) { return run_collected(command); }
};

std::vector<int> order;
// The argument is a small number cast to a pointer, not an address; it is appended so that tests
// can compare the order of calls.
void record(void *arg) { order.push_back(static_cast<int>(reinterpret_cast<long>(arg))); }
int freed;
// Serves as a cleanup's destructor and counts how often it was called, apart from what the
// cleanup's own action records.
void count_free(void *) { freed++; }

TEST_F(KvtShell, ThrowRunsOnlyTheCleanupsOfTheInnermostSiteNewestFirst) {
  order.clear();
  // The returned mark stands for the chain as it was before this cleanup, so do_cleanups(outer)
  // later runs this one too. The catch site sets it aside: the error inside runs 3 and then 2, and
  // 1 is left alone.
  cleanup *outer = make_cleanup(record, reinterpret_cast<void *>(1));
  kvt_exception e = kvt_catch(uiout, mask_error, [] {
    make_cleanup(record, reinterpret_cast<void *>(2));
    make_cleanup(record, reinterpret_cast<void *>(3));
    error("inner %d", 7);
  });
  EXPECT_EQ(e.reason, reason_error);
  EXPECT_EQ(e.code, err_generic);
  EXPECT_STREQ(e.message, "inner 7");
  EXPECT_EQ(order, (std::vector<int>{3, 2}));
  // The outer cleanup is back on the chain and runs when asked.
  do_cleanups(outer);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

TEST_F(KvtShell, MaskErrorLetsAQuitPassToTheOuterSite) {
  int inner_caught = 0;
  kvt_exception outer = kvt_catch(uiout, mask_all, [&] {
    // mask_error does not cover a quit, so the throw leaves this site without returning and the
    // assignment below is skipped. Only the outer site with mask_all stops it.
    kvt_exception inner = kvt_catch(uiout, mask_error, [] { quit(); });
    inner_caught = 1;
    (void)inner;
  });
  EXPECT_EQ(inner_caught, 0);
  EXPECT_EQ(outer.reason, reason_quit);
  EXPECT_STREQ(outer.message, "Quit");
}

TEST_F(KvtShell, CatchHelpersReturnValuesAndMessages) {
  EXPECT_EQ(catch_errors([](void *) { return 5; }, nullptr, "", mask_all), 5);
  // After a throw catch_errors returns 0, whatever the function would have returned, and prints
  // the prefix, the message and a newline. A function that may itself return 0 cannot be told from
  // a failed one this way.
  EXPECT_EQ(catch_errors([](void *) -> int { error("boom"); }, nullptr, "pre: ", mask_all), 0);
  EXPECT_EQ(take(kvt_stderr), "pre: boom\n");
  char *msg = nullptr;
  // Unlike catch_errors, this returns the reason of the exception and hands the message over
  // instead of printing it. The string belongs to the caller and is freed with xfree.
  int r = catch_exceptions_with_msg(
      uiout, [](ui_out *, void *) -> int { error("kept"); }, nullptr, &msg, mask_all);
  EXPECT_EQ(r, reason_error);
  // The copy outlives the next throw.
  catch_errors([](void *) -> int { error("other"); }, nullptr, "", mask_all);
  EXPECT_STREQ(msg, "kept");
  xfree(msg);
  // Drops the "other" printed by the call above, so that the next check sees only what the quit
  // prints.
  take(kvt_stderr);
  // A quit without message prints nothing.
  EXPECT_EQ(catch_errors([](void *) -> int { deprecated_throw_reason(reason_quit); }, nullptr,
                         "", mask_all),
            0);
  EXPECT_EQ(take(kvt_stderr), "");
  // A message with newlines ends with exactly one more.
  catch_errors([](void *) -> int { error("a\nb"); }, nullptr, "", mask_all);
  EXPECT_EQ(take(kvt_stderr), "a\nb\n");
}

// A system error names the text and errno's message, and leaves neither
// errno nor the object-file library's error code set for what comes next.
TEST_F(KvtShell, PerrorWithNameResetsErrnoAndTheObjectFileError) {
  // Both error codes are set beforehand, so the zero values checked at the end show a real reset.
  // The message must be built from errno before that reset, or it would not say that the file is
  // missing.
  oxl_set_error(oxl_error_file_truncated);
  errno = ENOENT;
  kvt_exception e = kvt_catch(uiout, mask_all, [] { perror_with_name("prog.elf"); });
  EXPECT_EQ(e.reason, reason_error);
  EXPECT_STREQ(e.message, "prog.elf: No such file or directory.");
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(oxl_get_error(), oxl_error_no_error);
}

TEST_F(KvtShell, DiscardRunsOnlyTheDestructors) {
  order.clear();
  freed = 0;
  // A cleanup that does nothing serves as a mark: what is added after it can be discarded or run
  // as a group.
  cleanup *mark = make_cleanup(null_cleanup, nullptr);
  // The action and the destructor are separate. Discarding skips record, so the order list stays
  // empty, but still calls count_free once so that the argument can be released.
  make_cleanup_dtor(record, reinterpret_cast<void *>(9), count_free);
  discard_cleanups(mark);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(freed, 1);
  do_cleanups(mark);
}

TEST_F(KvtShell, StreamKinds) {
  // A stream with only fputs receives one call per byte of a write.
  static std::vector<std::string> chunks;
  // The list is static because the callback must be a plain function pointer and so cannot capture
  // a local; it is cleared in case the test is repeated.
  chunks.clear();
  ui_file *f = ui_file_new();
  set_ui_file_fputs(f, [](const char *s, ui_file *) { chunks.push_back(s); });
  ui_file_write(f, "abc", 3);
  EXPECT_EQ(chunks, (std::vector<std::string>{"a", "b", "c"}));
  ui_file_delete(f);

  ui_file *m = mem_fileopen();
  long len = -1;
  // An untouched memory stream gives an empty string with length 0, not a null pointer, and the
  // copy still has to be freed.
  char *s = ui_file_xstrdup(m, &len);
  EXPECT_STREQ(s, "");
  EXPECT_EQ(len, 0);
  xfree(s);
  fputs_unfiltered("old", m);
  // Rewinding a memory stream discards its text, so the copy below holds only "new" and not
  // "oldnew".
  ui_file_rewind(m);
  fputs_unfiltered("new", m);
  ui_file_write(m, "", 0);
  s = ui_file_xstrdup(m, &len);
  EXPECT_STREQ(s, "new");
  xfree(s);
  char buf[4];
  errno = 0;
  // Memory streams do not support reading. The call returns 0, which alone looks like end of file,
  // so errno is what reports the failure.
  EXPECT_EQ(ui_file_read(m, buf, 4), 0);
  EXPECT_EQ(errno, EBADF);

  ui_file *m2 = mem_fileopen();
  // The zeros tell the tee not to close its two targets, so both memory streams can still be read
  // after the tee is deleted and are deleted separately below.
  ui_file *tee = tee_file_new(m, 0, m2, 0);
  fputs_unfiltered("+", tee);
  EXPECT_EQ(ui_file_isatty(tee), 0);
  ui_file_delete(tee);
  EXPECT_EQ(take(m), "new+");
  EXPECT_EQ(take(m2), "+");
  ui_file_delete(m);
  ui_file_delete(m2);
}

// Builders live for the whole run.
ui_out *console_builder(ui_file *stream) {
  // One builder is kept and pointed at the caller's stream, so a repeated call does not make
  // another that would never be released.
  static ui_out *u;
  if (u == nullptr)
    u = cli_out_new(stream);
  else
    cli_out_set_stream(u, stream);
  return u;
}

TEST_F(KvtShell, ConsoleTableAlignsCells) {
  ui_file *m = mem_fileopen();
  ui_out *u = console_builder(m);
  {
    // The arguments after the builder are the column count and the row count. Exactly three
    // headers must follow before the body begins, as the next test shows by giving only two.
    cleanup *t = make_cleanup_ui_out_table_begin_end(u, 3, 1, "t");
    ui_out_table_header(u, 5, ui_right, "a", "R");
    ui_out_table_header(u, 5, ui_left, "b", "L");
    ui_out_table_header(u, 5, ui_center, "c", "C");
    ui_out_table_body(u);
    cleanup *row = make_cleanup_ui_out_tuple_begin_end(u, "row");
    ui_out_field_string(u, "a", "ab");
    ui_out_field_int(u, "b", 12);
    ui_out_field_string(u, "c", "xy");
    // Ends the tuple but prints no newline; the row's line break is the explicit text that
    // follows, while the header line got its own from the builder.
    do_cleanups(row);
    ui_out_text(u, "\n");
    do_cleanups(t);
  }
  // Each aligned cell is padded to its width and followed by one blank. "ab" in 5 columns on the
  // right gives three blanks and the text. "xy" centred in 5 leaves three spare blanks, two before
  // and one after, and the closing separator makes the row end in two.
  EXPECT_EQ(take(m), "    R L       C   \n   ab 12      xy  \n");
  // An empty table prints nothing at all; fields outside a table get
  // neither padding nor separator.
  {
    // The row count of 0 is what suppresses the table, including its header line.
    cleanup *t = make_cleanup_ui_out_table_begin_end(u, 1, 0, "e");
    ui_out_table_header(u, 4, ui_right, "x", "X");
    ui_out_table_body(u);
    do_cleanups(t);
  }
  ui_out_field_string(u, "plain", "p");
  ui_out_field_fmt_int(u, 4, ui_right, "n", 7);
  ui_out_message(u, 1, "hidden");
  // "p" stands alone because it has no alignment, and 7 is right-aligned in four columns with a
  // separator after it. The message of level 1 is not shown.
  EXPECT_EQ(take(m), "p   7 ");
  // Redirections stack.
  ui_file *r1 = mem_fileopen(), *r2 = mem_fileopen();
  ui_out_redirect(u, r1);
  ui_out_redirect(u, r2);
  // A null stream undoes the latest redirection, so output goes to r1 again. The second null below
  // restores the builder's own stream before r1 and r2 are deleted.
  ui_out_redirect(u, nullptr);
  ui_out_text(u, "to r1");
  EXPECT_EQ(take(r1), "to r1");
  EXPECT_EQ(take(r2), "");
  ui_out_redirect(u, nullptr);
  ui_file_delete(r1);
  ui_file_delete(r2);
  ui_file_delete(m);
}

TEST_F(KvtShell, BuilderDisciplineViolationsAreInternalErrors) {
  // With both settings at "no", an internal error neither asks nor dumps core but is thrown as an
  // error the catch sites can test. They are put back to "ask" at the end because later tests
  // share them.
  run("maintenance set internal-error quit no");
  run("maintenance set internal-error corefile no");
  ui_file *m = mem_fileopen();
  // A builder of its own, because the test leaves levels open on it; the shared console builder
  // would carry them into other tests.
  static ui_out *u;
  u = cli_out_new(m);
  // Two headers for three columns.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    make_cleanup_ui_out_table_begin_end(u, 3, 1, "t");
    ui_out_table_header(u, 1, ui_left, "a", "A");
    ui_out_table_header(u, 1, ui_left, "b", "B");
    ui_out_table_body(u);
  });
  EXPECT_EQ(e.reason, reason_error);
  // An internal error is thrown without a message, so callers must not use the message without
  // checking it.
  EXPECT_EQ(e.message, nullptr);
  // Eight levels fit; the ninth does not.
  e = kvt_catch(uiout, mask_all, [&] {
    for (int i = 0; i < 7; i++)
      ui_out_begin(u, ui_out_type_tuple, nullptr);
  });
  EXPECT_EQ(e.reason, 0);
  // Seven begins succeeded above, on top of the level the builder already has. One more finds no
  // room and must be refused before it is recorded, since the next check still finds a tuple on
  // top.
  e = kvt_catch(uiout, mask_all, [&] { ui_out_begin(u, ui_out_type_list, nullptr); });
  EXPECT_EQ(e.reason, reason_error);
  // Closing with the wrong type.
  e = kvt_catch(uiout, mask_all, [&] { ui_out_end(u, ui_out_type_list); });
  EXPECT_EQ(e.reason, reason_error);
  run("maintenance set internal-error quit ask");
  run("maintenance set internal-error corefile ask");
  ui_file_delete(m);
}

TEST_F(KvtShell, RegistryLookup) {
  static cmd_list_element *list;
  add_cmd("step", class_run, not_just_help_class_command, "Step.", &list);
  add_cmd("stepi", class_run, not_just_help_class_command, "Step one.", &list);
  add_cmd("alpha", class_run, not_just_help_class_command, "A.", &list);
  // Sorted by name.
  EXPECT_STREQ(list->name, "alpha");
  char buf[] = "step now";
  char *p = buf;
  // "step" is also a prefix of "stepi", but an exact name wins over longer ones. The pointer is
  // moved past the name, leaving the blank and the arguments.
  EXPECT_STREQ(lookup_cmd_1(&p, list, nullptr, 1)->name, "step");
  EXPECT_STREQ(p, " now");
  char buf2[] = "ste x";
  p = buf2;
  // "ste" matches two commands and equals neither, so a special marker is returned instead of an
  // element. Callers must compare with it before using the result.
  EXPECT_EQ(lookup_cmd_1(&p, list, nullptr, 1), CMD_LIST_AMBIGUOUS);
  p = buf2;
  // lookup_cmd turns the same ambiguity into an error. The message quotes the input including its
  // arguments and lists the matching names in order.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { lookup_cmd(&p, list, "", 0, 1); });
  EXPECT_STREQ(e.message, "Ambiguous command \"ste x\": step, stepi.");
  // Replacing an element keeps its aliases pointing at the new one.
  cmd_list_element *alias = add_alias_cmd("a", "alpha", class_run, 1, &list);
  ASSERT_NE(alias, nullptr);
  cmd_list_element *replaced =
      add_cmd("alpha", class_run, not_just_help_class_command, "A2.", &list);
  EXPECT_EQ(alias->cmd_pointer, replaced);
  EXPECT_EQ(add_alias_cmd("b", "nosuch", class_run, 1, &list), nullptr);
  // A candidate list longer than the buffer ends in "..".
  static cmd_list_element *many;
  // Static like the list, so the character data behind the names handed to add_cmd lasts as long
  // as the registry entries.
  static std::vector<std::string> names;
  for (int i = 0; i < 20; i++)
    names.push_back("longcommandname" + std::to_string(i));
  for (auto &n : names)
    add_cmd(n.c_str(), class_run, not_just_help_class_command, "X.", &many);
  char buf3[] = "long";
  p = buf3;
  e = kvt_catch(uiout, mask_all, [&] { lookup_cmd(&p, many, "", 0, 1); });
  std::string msg = e.message;
  // The two dots of the cut list are followed by the full stop of the message, which makes three.
  // All twenty names would need more than 300 characters, so the length limit below fails if
  // nothing is cut.
  EXPECT_EQ(msg.substr(msg.size() - 3), "...");
  EXPECT_LT(msg.size(), 140u);
}

struct setting_case {
  const char *command;
  const char *expected;
};

TEST_F(KvtShell, SettingsParseTheirValues) {
  // The order matters, since a "show" line reports what an earlier "set" line stored. "o" is taken
  // as on and "of" as off. A remotetimeout of -1 is read as unsigned, giving 4294967295, and
  // refused, while remotebaud accepts -1. The prompt keeps its trailing blank.
  const setting_case cases[] = {
      {"set verbose o", ""},
      {"show verbose", "Verbose printing of informational messages is on.\n"},
      {"set verbose of", ""},
      {"show verbose", "Verbosity is off.\n"},
      {"set verbose 2", "error: \"on\" or \"off\" expected."},
      {"set width 0", ""},
      {"show width", "Number of characters kvt thinks are in a line is unlimited.\n"},
      {"set remotetimeout -1", "error: integer 4294967295 out of range"},
      {"set remotebaud -1", ""},
      {"show remotebaud", "Baud rate for remote serial I/O is -1.\n"},
      {"set interactive-mode a", ""},
      {"set interactive-mode -", "error: \"on\", \"off\" or \"auto\" expected."},
      {"set prompt (y) ", ""},
      {"show prompt", "Kvt's prompt is \"(y) \".\n"},
      {"set prompt a\\nb", ""},
      {"show prompt", "Kvt's prompt is \"a\\nb\".\n"},
      {"set prompt (kvt) ", ""},
      {"set target-file-system-kind u", ""},
      {"show target-file-system-kind",
       "The assumed file system kind for target reported file names is \"unix\".\n"},
      {"set target-file-system-kind", "error: Requires an argument. Valid arguments are auto, "
                                      "unix, dos-based."},
      {"set target-file-system-kind auto", ""},
      {"set history filename", "error: Argument required (filename to set it to.)."},
      // A trailing backslash keeps the blank before it and prints nothing.
      {"echo abc \\", "abc "},
      {"echo a\\tb\\\n", "a\tb"},
  };
  // The command is added to a failure message, because all the rows share this one check.
  for (const auto &c : cases)
    EXPECT_EQ(run(c.command), c.expected) << c.command;
}

// A setting whose values are made when a command first needs them: set,
// its refusal and completion all see the list, and it is made once.
int fills;
const char *lazy_value = "red";
// The array is static and ends in a null pointer, so the setting can keep using it after the call.
// Counting the calls lets the test see whether the list is fetched more than once.
const char *const *lazy_colours(void) {
  static const char *const colours[] = {"red", "green", "grey", nullptr};
  fills++;
  return colours;
}

TEST_F(KvtShell, AnEnumSettingMakesItsValuesOnFirstUse) {
  // No list is given here; the function set just below supplies it. That must happen before the
  // first use of the setting, which would otherwise find no values.
  cmd_list_element *c =
      add_setshow_enum_cmd("lazy-colour", class_support, nullptr, &lazy_value, "Set it.",
                           "Show it.", "A colour.", nullptr, nullptr, &setlist, &showlist);
  c->enums_fill = lazy_colours;
  // Registering the setting and attaching the function does not call it yet.
  EXPECT_EQ(fills, 0);
  char line[] = "set lazy-colour g";
  // Completes the word "g" with the cursor at the end of the line. The result is a null-terminated
  // array, or null without matches; its strings and the array itself belong to the caller.
  char **list = complete_line("g", line, static_cast<int>(strlen(line)));
  std::vector<std::string> got;
  for (int i = 0; list != nullptr && list[i] != nullptr; i++) {
    got.push_back(list[i]);
    xfree(list[i]);
  }
  xfree(list);
  EXPECT_EQ(got, (std::vector<std::string>{"green", "grey"}));
  EXPECT_EQ(run("set lazy-colour"),
            "error: Requires an argument. Valid arguments are red, green, grey.");
  // "gre" begins both "green" and "grey" and is refused, while "gree" fits only one and is
  // accepted as its full name.
  EXPECT_EQ(run("set lazy-colour gre"), "error: Ambiguous item \"gre\".");
  EXPECT_EQ(run("set lazy-colour gree"), "");
  EXPECT_STREQ(lazy_value, "green");
  // The completion and the three set commands each needed the values, yet the function ran once
  // because its result was kept.
  EXPECT_EQ(fills, 1);
}

int calls;
// Counts the calls for the event loop below and notes the number passed as client data, so both
// how many timers ran and their order can be checked.
void count_call(kvt_client_data data) {
  calls++;
  order.push_back(static_cast<int>(reinterpret_cast<long>(data)));
}

TEST_F(KvtShell, TimersAtTheSameTimeRunInCreationOrder) {
  order.clear();
  calls = 0;
  // Both are due at once, so their due times can be equal. The timer list must then put the newer
  // one behind the older, giving 1 and 2.
  create_timer(0, count_call, reinterpret_cast<void *>(1));
  create_timer(0, count_call, reinterpret_cast<void *>(2));
  // Due far in the future, so it must not show up in the order. It is deleted at the end, as it
  // would otherwise stay pending for the later tests.
  int keep = create_timer(100000, count_call, reinterpret_cast<void *>(3));
  // A descriptor keeps the loop from reporting that nothing is left.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  add_file_handler(fds[0], [](int, kvt_client_data) {}, nullptr);
  // One pass of the loop need not run both timers, so several are allowed. The limit of five keeps
  // a lost timer from hanging the test.
  for (int i = 0; i < 5 && calls < 2; i++)
    kvt_do_one_event();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  delete_timer(keep);
  // The handler is removed before the descriptor is closed, so the loop does not go on watching a
  // closed or reused number.
  delete_file_handler(fds[0]);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(KvtShell, DeletedHandlerDropsItsQueuedEventAndInvalidDescriptorSwitchesToSelect) {
  static int ran;
  ran = 0;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  add_file_handler(fds[0], [](int, kvt_client_data) { ran++; }, nullptr);
  // The byte is never read, so the descriptor stays readable and its handler would run if it were
  // still registered.
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  // One iteration notices the descriptor and queues its event; deleting the
  // handler before it runs drops it.
  int other[2];
  ASSERT_EQ(pipe(other), 0);
  add_file_handler(other[0], [](int, kvt_client_data) {}, nullptr);
  delete_file_handler(fds[0]);
  for (int i = 0; i < 3; i++) {
    // Writing to the second pipe before each pass gives the loop something to report, so it cannot
    // block while the test checks that the deleted handler stays silent.
    ASSERT_EQ(write(other[1], "y", 1), 1);
    kvt_do_one_event();
  }
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(event_loop_uses_poll());
  int bad = open("/dev/null", O_RDONLY);
  // Opening and closing a file yields a descriptor number that is known to be invalid at this
  // point.
  close(bad);
  // Registering a descriptor that poll reports as invalid makes the loop fall back to select for
  // the whole process, and deleting the handler afterwards does not undo this here.
  add_file_handler(bad, [](int, kvt_client_data) {}, nullptr);
  EXPECT_FALSE(event_loop_uses_poll());
  delete_file_handler(bad);
  // Handlers registered under poll are still watched after the switch.
  static int seen;
  seen = 0;
  delete_file_handler(other[0]);
  add_file_handler(other[0], [](int, kvt_client_data) { seen++; }, nullptr);
  char drain[16];
  // The three bytes written earlier were never read. A read returns 3, less than the 16 asked for,
  // so the loop stops before a second read that would block on the empty pipe.
  while (read(other[0], drain, sizeof drain) == (ssize_t)sizeof drain) {
  }
  ASSERT_EQ(write(other[1], "z", 1), 1);
  // Stops as soon as the handler has run. The handler does not read the byte, so a further pass
  // would call it again and the count would no longer be 1.
  for (int i = 0; i < 3 && !seen; i++)
    kvt_do_one_event();
  EXPECT_EQ(seen, 1);
  delete_file_handler(other[0]);
  for (int fd : {fds[0], fds[1], other[0], other[1]})
    close(fd);
}

TEST_F(KvtShell, InternalErrorWithBothModesNoPrintsNothingAndEndsTheCommand) {
  run("maintenance set internal-error quit no");
  run("maintenance set internal-error corefile no");
  // The error is thrown without a message, so only the prefix added by the helper is returned.
  EXPECT_EQ(run("maintenance internal-error hidden"), "error: ");
  EXPECT_EQ(take(kvt_stderr), "");
  run("maintenance set internal-error quit ask");
  run("maintenance set internal-error corefile ask");
}

// Stands in for the question about quitting. It raises another internal error while the first is
// still being handled, which is the recursion the test needs.
int recursive_query(const char *, va_list) {
  internal_error(__FILE__, __LINE__, "second problem");
}

TEST_F(KvtShell, RecursiveInternalProblemAborts) {
  // The statement runs in a child process, so the globals it changes stay as they were here. The
  // child uses the real standard error, since the text to match must leave the process, and leaves
  // batch mode so that the question is really asked.
  EXPECT_DEATH(
      {
        kvt_stderr = stdio_fileopen(stderr);
        batch_flag = 0;
        interactive_mode = AUTO_BOOLEAN_TRUE;
        deprecated_query_hook = recursive_query;
        internal_error(__FILE__, __LINE__, "first problem");
      },
      "Recursive internal problem\\.");
}

TEST_F(KvtShell, NoMemoryIsAnInternalError) {
  run("maintenance set internal-error quit no");
  run("maintenance set internal-error corefile no");
  // Running out of memory is reported through the internal-error path, so the settings above are
  // needed here too to get a catchable error instead of a question.
  kvt_exception e = kvt_catch(uiout, mask_all, [] { nomem(123); });
  EXPECT_EQ(e.reason, reason_error);
  run("maintenance set internal-error quit ask");
  run("maintenance set internal-error corefile ask");
}

// Whether malloc may answer null here: a sanitizer ends the program instead
// unless it was told otherwise.
bool malloc_may_fail() {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer aborts on an impossible size by default; only this option makes its malloc
  // return null, which the refused allocations below depend on.
  const char *opts = getenv("ASAN_OPTIONS");
  return opts != nullptr && strstr(opts, "allocator_may_return_null=1") != nullptr;
#else
  return true;
#endif
}

TEST_F(KvtShell, AllocationsTheHostRefusesEndTheCommandAsErrors) {
  // A container that cannot grow, in a command: the site's cleanups run
  // and the command ends with the error, the debugger goes on.
  order.clear();
  // A C++ exception that reaches the site is turned into the debugger's own kind of error. The
  // cleanup made inside the site has to run just as for error(), which the recorded 4 shows.
  kvt_exception e = kvt_catch(uiout, mask_error, [] {
    make_cleanup(record, reinterpret_cast<void *>(4));
    throw std::bad_alloc();
  });
  EXPECT_EQ(e.reason, reason_error);
  EXPECT_STREQ(e.message, "virtual memory exhausted.");
  EXPECT_EQ(order, (std::vector<int>{4}));
  e = kvt_catch(uiout, mask_error, [] {
    std::vector<char> v;
    // Asking for more than max_size throws std::length_error, not std::bad_alloc, so this covers a
    // second exception type that must end in the same message.
    v.reserve(v.max_size() + 1);
  });
  EXPECT_STREQ(e.message, "virtual memory exhausted.");
  // A block of a size the user chose, which no host gives.
  if (malloc_may_fail()) {
    const size_t huge = SIZE_MAX / 2;
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not share one list. Reallocating a null block acts as a fresh
    // allocation.
    for (auto alloc : {+[](size_t n) { return xmalloc_requested(n); },
                       +[](size_t n) { return xzalloc_requested(n); },
                       +[](size_t n) { return xrealloc_requested(nullptr, n); }}) {
      e = kvt_catch(uiout, mask_error, [&] { xfree(alloc(huge)); });
      EXPECT_EQ(e.reason, reason_error);
      EXPECT_EQ(std::string(e.message),
                "virtual memory exhausted: can't allocate " + std::to_string(huge) + " bytes.");
    }
  }
  // A request for zero bytes still returns a block, so callers can take null to mean failure and
  // may free the result as usual.
  void *small = xmalloc_requested(0);
  EXPECT_NE(small, nullptr);
  xfree(small);
}

} // namespace

namespace {
// One named array, so that both uses below pass the same format pointer; equal string literals
// need not share an address.
const char complaint_format[] = "bad entry %d";

TEST_F(KvtShell, ComplaintsCountPerCallSiteAndFormOneLinePerReading) {
  EXPECT_EQ(run("set complaints 2"), "");
  // With the limit at 2, the calls with 0 and 1 are printed and the third is dropped.
  for (int i = 0; i < 3; i++)
    complaint(&symfile_complaints, complaint_format, i);
  EXPECT_EQ(take(kvt_stderr),
            "During symbol reading, bad entry 0.\nDuring symbol reading, bad entry 1.\n");
  // During a reading the messages run on one line.
  clear_complaints(&symfile_complaints, 1, 0);
  complaint(&symfile_complaints, complaint_format, 7);
  complaint(&symfile_complaints, "other %s", "x");
  clear_complaints(&symfile_complaints, 0, 0);
  EXPECT_EQ(take(kvt_stderr), "During symbol reading...bad entry 7...other x...\n");
  // A book of its own has no explanations: plain warnings.
  static complaints *own;
  // The book starts as a null pointer and is passed by address, so the first complaint can set it
  // up.
  complaint(&own, "plain %d", 1);
  EXPECT_EQ(take(kvt_stderr), "\nwarning: plain 1\n");
  // A limit of 0 silences complaints altogether, so the second one is dropped although the first
  // was within the earlier limit.
  EXPECT_EQ(run("set complaints 0"), "");
  complaint(&own, "plain %d", 2);
  EXPECT_EQ(take(kvt_stderr), "");
}
} // namespace

namespace {
std::vector<int> seen_order;
// Adds 10 to the value while the other callback adds 20, so a recorded number shows both who ran
// and what was passed: 21 is the second callback called with 1.
void first_cb(int v) { seen_order.push_back(10 + v); }
void second_cb(int v) { seen_order.push_back(20 + v); }

TEST_F(KvtShell, ObserversRunNewestFirstAndDetachExactlyOne) {
  seen_order.clear();
  observer *a = observer_attach_test_notification(first_cb);
  observer *b = observer_attach_test_notification(second_cb);
  // The same function is attached a second time as an entry of its own. The first notification
  // gives 11, 21, 11 for c, b and a. After c is detached, 22 and 12 remain, so detaching goes by
  // the handle and not by the function.
  observer *c = observer_attach_test_notification(first_cb);
  observer_notify_test_notification(1);
  EXPECT_EQ(seen_order, (std::vector<int>{11, 21, 11}));
  observer_detach_test_notification(c);
  seen_order.clear();
  observer_notify_test_notification(2);
  EXPECT_EQ(seen_order, (std::vector<int>{22, 12}));
  observer_detach_test_notification(a);
  observer_detach_test_notification(b);
  // Detaching twice only warns.
  observer *d = observer_attach_test_notification(second_cb);
  observer_detach_test_notification(d);
  take(kvt_stderr);
  observer_detach_test_notification(d);
  EXPECT_NE(take(kvt_stderr).find("Failed to detach observer"), std::string::npos);
  // Tracing names the notify function, even with nobody attached.
  EXPECT_EQ(run("set debug observer -1"), "");
  observer_notify_executable_changed();
  ptid_t p = {1, 2, 3};
  observer_notify_thread_ptid_changed(p, p);
  EXPECT_EQ(take(kvt_stderr), "observer_notify_executable_changed() called\n"
                              "observer_notify_thread_ptid_changed() called\n");
  // Switched off again, because the trace goes to the error stream that other tests compare.
  EXPECT_EQ(run("set debug observer 0"), "");
  EXPECT_EQ(run("show debug observer"), "Observer debugging is 0.\n");
}
} // namespace

namespace {
// Decimals with and without a width, on both sides of the nine-digit
// chunks they are made from.
TEST(KvtFormat, Decimals) {
  // The width counts digits and not the sign, so -42 in width 5 becomes -00042. A width that is
  // too small never cuts: 123456 in width 3 stays whole. 1000000000 splits into 1 and a chunk of
  // nine zeros, which must be printed with its leading zeros or the result would be 10.
  struct Case {
    LONGEST value;
    int is_signed, width;
    const char *want;
  } cases[] = {
      {0, 1, 0, "0"},           {7, 1, 0, "7"},           {-7, 1, 0, "-7"},
      {42, 0, 5, "00042"},      {-42, 1, 5, "-00042"},    {123456, 1, 3, "123456"},
      {999999999, 1, 0, "999999999"}, {1000000000, 1, 0, "1000000000"},
      {1000000000, 1, 12, "001000000000"}, {-2147483648LL, 1, 0, "-2147483648"},
      {5, 1, 40, "0000000000000000000000000000000000000005"},
  };
  for (const Case &c : cases)
    EXPECT_STREQ(int_string(c.value, 10, c.is_signed, c.width, 0), c.want) << c.value << " " << c.width;
  EXPECT_STREQ(plongest(-1), "-1");
  EXPECT_STREQ(pulongest(10), "10");
}

TEST(KvtFormat, NumbersAndAddresses) {
  EXPECT_STREQ(phex_nz(0, 8), "0");
  EXPECT_STREQ(hex_string(0x100000000LL), "0x100000000");
  EXPECT_STREQ(hex_string_custom(0x1234, 8), "0x00001234");
  // A width smaller than the number does not drop digits; it only sets a minimum.
  EXPECT_STREQ(hex_string_custom(0x1234, 2), "0x1234");
  EXPECT_STREQ(pulongest(UINT64_MAX), "18446744073709551615");
  EXPECT_STREQ(plongest(INT64_MIN), "-9223372036854775808");
  // The last argument asks for the C-style prefix, which for octal is a leading 0. Zero itself
  // gets no second 0, as the third of these checks shows.
  EXPECT_STREQ(int_string(8, 8, 0, 0, 1), "010");
  EXPECT_STREQ(int_string(8, 8, 0, 0, 0), "10");
  EXPECT_STREQ(int_string(0, 8, 0, 0, 1), "0");
  EXPECT_STREQ(int_string(-5, 10, 1, 3, 0), "-005");
  EXPECT_STREQ(int_string(255, 16, 0, 4, 0), "00ff");
  EXPECT_STREQ(core_addr_to_string(0x10), "0x00000010");
  EXPECT_STREQ(core_addr_to_string_nz(0x10), "0x10");
  // The size is in bytes and cuts from the top: two bytes of 0x12345 leave 2345.
  EXPECT_STREQ(phex(0x12345, 2), "2345");
  const struct {
    ULONGEST value;
    int size;
    const char *padded, *bare;
  } hex_rows[] = {
      {0, 8, "0000000000000000", "0"},
      {0xabcdef0123456789ull, 8, "abcdef0123456789", "abcdef0123456789"},
      {0x100000000ull, 8, "0000000100000000", "100000000"},
      {0x1234567890ull, 4, "34567890", "34567890"},
      {0xf00d0000ull, 4, "f00d0000", "f00d0000"},
      {0x10, 4, "00000010", "10"},
      {0xfff0, 2, "fff0", "fff0"},
  };
  // phex pads to two digits for each byte and phex_nz does not. Both first reduce the value to its
  // size, so 0x1234567890 in four bytes loses its upper digits and gives 34567890 either way.
  for (const auto &row : hex_rows) {
    EXPECT_STREQ(phex(row.value, row.size), row.padded);
    EXPECT_STREQ(phex_nz(row.value, row.size), row.bare);
  }
  EXPECT_STREQ(hex_string(-1), "0xffffffffffffffff");
  // The first argument is the address width in bits, so only the low 16 bits of 0x12345 are
  // printed.
  EXPECT_STREQ(paddress(16, 0x12345), "0x2345");
  // The cells rotate: the first of seventeen results is overwritten.
  const char *first = hex_string(1);
  // The first call used one cell. Of the sixteen calls here the last comes round to that cell
  // again, so a result has to be copied if it must survive that many further calls.
  for (int i = 0; i < 16; i++)
    hex_string(2);
  EXPECT_STREQ(first, "0x2");
  EXPECT_EQ(string_to_core_addr("0x1F"), 0x1Fu);
  EXPECT_EQ(string_to_core_addr("42"), 42u);
  const char *end;
  // Base 0 takes the base from the prefix. Parsing stops at the first character that is no digit
  // of that base, and the end pointer is left on the 'g'.
  EXPECT_EQ(strtoulst("0x1g", &end, 0), 1u);
  EXPECT_EQ(*end, 'g');
  errno = 0;
  // On overflow the largest value is returned with ERANGE. The same value comes back for "-1"
  // below, there by wrapping, so errno has to be cleared beforehand and checked to tell them
  // apart.
  EXPECT_EQ(strtoulst("99999999999999999999", nullptr, 10), UINT64_MAX);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(strtoulst("-1", nullptr, 10), UINT64_MAX);
  EXPECT_EQ(strtoulst("017", nullptr, 0), 15u);
  EXPECT_EQ(align_up(5, 4), 8u);
  EXPECT_EQ(align_down(5, 4), 4u);
  // Starting from 0, these nine digits are the customary check input for CRC-32, so a match shows
  // that the polynomial, the bit order and the final inversion are all the usual ones.
  EXPECT_EQ(zuk_debuglink_crc32(0, reinterpret_cast<const unsigned char *>("123456789"), 9),
            0xCBF43926ul);
}

TEST(KvtFormat, NamesAndPaths) {
  // The comparison is not symmetric: the first name may go on with a parameter list where the
  // second ends, but not the other way round. Blanks are ignored on both sides.
  EXPECT_EQ(strcmp_iw("foo(int)", "foo"), 0);
  EXPECT_NE(strcmp_iw("foo", "foo(int)"), 0);
  EXPECT_EQ(strcmp_iw("a b", "ab"), 0);
  // The ordered variant tells the two names apart and changes sign when they are swapped, as
  // sorting requires.
  EXPECT_LT(strcmp_iw_ordered("foo", "foo(int)"), 0);
  EXPECT_GT(strcmp_iw_ordered("foo(int)", "foo"), 0);
  EXPECT_EQ(subset_compare("ab", "abc"), 1);
  EXPECT_EQ(subset_compare(nullptr, "abc"), 0);
  struct {
    const char *path;
    const char *dir;
  } dirs[] = {{"ab/c", "ab"}, {"/x/y", "/x"}, {"plain", nullptr}, {"/c", nullptr}};
  for (auto &d : dirs) {
    // Returns a new string that the caller frees, or null when no directory is left. That includes
    // "/c", where removing the last part leaves only the root slash.
    char *r = ldirname(d.path);
    if (d.dir == nullptr)
      EXPECT_EQ(r, nullptr) << d.path;
    else
      EXPECT_STREQ(r, d.dir) << d.path;
    xfree(r);
  }
  EXPECT_EQ(strlen(n_spaces(5)), 5u);
  EXPECT_EQ(strlen(n_spaces(2)), 2u);
  char digits[] = "1019";
  char *p = digits;
  // Reads at most three octal digits: 101 in octal is 64 + 1 = 65. The pointer moves by three and
  // leaves the 9, which is not an octal digit.
  EXPECT_EQ(parse_escape(nullptr, &p), 65);
  EXPECT_EQ(p - digits, 3);
}
} // namespace

namespace {
TEST_F(KvtShell, AnnotationLevelsChooseTheMarkers) {
  struct {
    int level;
    const char *expected;
  } cases[] = {{0, ""},
               {1, ""},
               {2, "\n\032\032stopped\n\n\032\032frame-end\n\n\032\032signal\n"},
               {3, "\n\032\032stopped\n\n\032\032signal\n"}};
  for (auto &c : cases) {
    // The level is set directly instead of by a command, so nothing but the annotations reaches
    // the output. The frame-end marker appears at level 2 only, while "stopped" and "signal"
    // appear at 2 and 3.
    annotation_level = c.level;
    annotate_stopped();
    annotate_frame_end();
    annotate_signal();
    EXPECT_EQ(take(kvt_stdout), c.expected) << c.level;
  }
  annotation_level = 1;
  // Source positions are annotated even at level 1, where the markers above print nothing. The
  // fourth argument selects the word "middle".
  annotate_source("a.c", 3, 40, 1, "0x10");
  EXPECT_EQ(take(kvt_stdout), "\032\032a.c:3:40:middle:0x10\n");
  annotation_level = 0;
}
} // namespace

namespace {
TEST(KvtHost, ErrorTextsBaseNamesAndSleep) {
  EXPECT_STREQ(safe_strerror(99999), "(undocumented errno 99999)");
  EXPECT_STREQ(safe_strerror(ENOENT), "No such file or directory");
  // The DOS kind treats the backslash and the drive colon as separators. For the Unix kind a
  // backslash is an ordinary character, so the whole name comes back.
  EXPECT_STREQ(target_lbasename(file_system_kind_dos_based, "c:\\dir\\file.c"), "file.c");
  EXPECT_STREQ(target_lbasename(file_system_kind_dos_based, "c:file.c"), "file.c");
  EXPECT_STREQ(target_lbasename(file_system_kind_unix, "dir\\file.c"), "dir\\file.c");
  EXPECT_STREQ(target_lbasename(file_system_kind_unix, "/a/b"), "b");
  EXPECT_EQ(kvt_usleep(1000), 0);
  EXPECT_EQ(interp_lookup(""), nullptr);
  EXPECT_EQ(interp_lookup(nullptr), nullptr);
}
} // namespace

namespace {
struct vec_item {
  int a;
  double b;
};
DEF_VEC_O(vec_item)
DEF_VEC_P(ui_file)

TEST_F(KvtShell, GrowableVectors) {
  // A null pointer is a valid empty vector: its length is 0 and the first push allocates the
  // block. The pointer is passed by address because a push may move the block.
  VEC(vec_item) *v = nullptr;
  EXPECT_EQ(VEC_vec_item_length(v), 0u);
  std::vector<unsigned> capacities;
  for (int i = 0; i < 60; i++) {
    VEC_vec_item_safe_push(&v, vec_item{i, 0.5});
    // Notes the capacity only when it changes. It doubles from 4 to 16 and then grows by half: 24,
    // 36, 54, 81, the last being the first that holds all 60 items.
    if (capacities.empty() || capacities.back() != v->prefix.alloc)
      capacities.push_back(v->prefix.alloc);
  }
  EXPECT_EQ(capacities, (std::vector<unsigned>{4, 8, 16, 24, 36, 54, 81}));
  // Removing in order moves the later items down, so 1 comes first. The unordered removal that
  // follows fills the gap with the last item instead, so 59 takes the place of 1: cheaper, but the
  // order is lost.
  EXPECT_EQ(VEC_vec_item_ordered_remove(v, 0).a, 0);
  EXPECT_EQ(VEC_vec_item_index(v, 0).a, 1);
  EXPECT_EQ(VEC_vec_item_unordered_remove(v, 0).a, 1);
  EXPECT_EQ(VEC_vec_item_index(v, 0).a, 59);
  // Truncating to 0 empties the vector but keeps its block, so the pointer does not become null
  // until the vector is freed.
  VEC_vec_item_truncate(v, 0);
  EXPECT_NE(v, nullptr);
  EXPECT_TRUE(VEC_vec_item_empty(v));
  VEC_vec_item_free(&v);

  VEC(ui_file) *p = nullptr;
  VEC_ui_file_safe_push(&p, kvt_stdout);
  VEC_ui_file_safe_push(&p, kvt_stdout);
  VEC_ui_file_safe_push(&p, kvt_stdout);
  // A negative count asks for exactly that much spare room instead of the usual growth: 3 entries
  // plus 128 make 131.
  VEC_ui_file_reserve(&p, -128);
  EXPECT_EQ(p->prefix.alloc, 131u);
  run("maintenance set internal-error quit no");
  run("maintenance set internal-error corefile no");
  // The valid indexes are 0 to 2. The check raises an internal error, which arrives as an ordinary
  // error only because of the two settings above.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { VEC_ui_file_index(p, 3); });
  EXPECT_EQ(e.reason, reason_error);
  VEC_ui_file_truncate(p, 0);
  // Popping from an empty vector is caught by a check of the same kind, before the length could go
  // below zero.
  e = kvt_catch(uiout, mask_all, [&] { VEC_ui_file_pop(p); });
  EXPECT_EQ(e.reason, reason_error);
  run("maintenance set internal-error quit ask");
  run("maintenance set internal-error corefile ask");
  VEC_ui_file_free(&p);
}
} // namespace

namespace {
// An expansion exactly as long as the input block still gets room for its
// terminating NUL; a failed one leaves the line alone.
TEST_F(KvtShell, HistoryExpansionOfTheInputLine) {
  add_history("echo 1");
  // "echo 1" has six characters and needs seven bytes with its NUL, so a block of six is one too
  // small. The function has to enlarge it and therefore takes the buffer, its length and the end
  // pointer by address; all three may change.
  unsigned length = 6;
  char *buffer = static_cast<char *>(xmalloc(length));
  strcpy(buffer, "!!");
  char *end = buffer + 2;
  EXPECT_EQ(expand_input_history(&buffer, &length, &end), 1);
  EXPECT_STREQ(buffer, "echo 1");
  EXPECT_EQ(end, buffer + 6);
  EXPECT_GE(length, 7u);
  // A changed line is echoed, so the user sees what will be run.
  EXPECT_EQ(take(kvt_stdout), "echo 1\n");

  xfree(buffer);
  length = 16;
  buffer = static_cast<char *>(xmalloc(length));
  // No history entry starts with this text, so the expansion fails. The result is 0 and the line
  // is kept, and what was printed about it is discarded below.
  strcpy(buffer, "!nosuchcommand");
  end = buffer + strlen(buffer);
  EXPECT_EQ(expand_input_history(&buffer, &length, &end), 0);
  EXPECT_STREQ(buffer, "!nosuchcommand");
  take(kvt_stdout);
  xfree(buffer);
  // The history belongs to the whole process, so the entry added here is removed again.
  clear_history();
}
} // namespace

namespace {

// The completions of TEXTS as the "complete" command prints them: sorted in
// byte order, each once.
std::vector<std::string> sorted_unique(const std::vector<std::string> &texts) {
  std::vector<char *> list;
  for (const std::string &t : texts)
    list.push_back(xstrdup(t.c_str()));
  // Sorts the pointers in place and returns how many distinct texts there are. Only the first n
  // entries count from here on; they are copied before being freed.
  size_t n = sort_unique_completions(list.data(), list.size());
  std::vector<std::string> out(list.begin(), list.begin() + static_cast<long>(n));
  for (size_t i = 0; i < n; i++)
    xfree(list[i]);
  return out;
}

} // namespace

TEST(KvtCompleter, SortsInByteOrderAndKeepsEachTextOnce) {
  // Texts around the eight and sixteen bytes compared at once, ties that
  // go on past them, bytes above 0x7f, the empty text and repeats.
  std::vector<std::string> texts = {
      "name_1",           "name_10",          "name_100",          "name_1000000",
      "name_10000000000", "name_100000000000", "name_100000000001", "name_1000000000000",
      "name_100000000000", "name_10",         "name_",             "",
      "name_1000000",     "abcdefgh",         "abcdefg",           "abcdefghi",
      "abcdefghijklmnop", "abcdefghijklmno",  "abcdefghijklmnopq", "abcdefghijklmnopq",
      "\xc3\xa9t\xc3\xa9", "zeta",             "Zeta",              "abcdefgh\xff",
      "abcdefgh\x01",     "",                 "name_1",            "abcdefghijklmnop\x80"};
  // The expected list is built independently with the standard sort. strcmp compares bytes as
  // unsigned values, so texts with bytes above 0x7f come after the plain ASCII ones even where
  // char is signed.
  std::vector<std::string> want = texts;
  std::sort(want.begin(), want.end(),
            [](const std::string &a, const std::string &b) { return strcmp(a.c_str(), b.c_str()) < 0; });
  want.erase(std::unique(want.begin(), want.end()), want.end());
  EXPECT_EQ(sorted_unique(texts), want);
  EXPECT_EQ(sorted_unique({}), std::vector<std::string>{});
  // With nothing but repeats, a single entry must remain.
  EXPECT_EQ(sorted_unique({"x", "x", "x"}), std::vector<std::string>{"x"});
}
