// The remote target's tracing operations against the scripted fake stub
// (tests/tools/fakestub/fakestub.py): a row per reply a stub may give, with
// the packet it must have been sent and what the debugger makes of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

#include "kvt/breakpoint/breakpoint.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/python/python.h"
#include "kvt/remote/remote.h"
#include "kvt/remote/serial.h"
#include "kvt/target/target.h"
#include "kvt/tracepoint/remote-trace.h"
#include "kvt/tracepoint/tracepoint.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Calls the remote tracing operations through this table, which suite setup fills, while a Python
// child process plays the stub. connect() writes the expected conversation to a script file and
// opens a pipe to the child as remote_desc; the operation under test then talks over that pipe,
// and finish() closes it and returns the child's complaints. A case therefore checks both what the
// debugger made of the reply and what it sent. There is one global connection, so every connect()
// needs its finish() before the next one.
target_ops ops;

class TraceStub : public KvtShell {
protected:
  // Relative to the directory the tests run in; SetUp skips the test when the script cannot be
  // read from there.
  std::string stub = "../tools/fakestub/fakestub.py";
  // The process id in the prefix keeps test processes that run at the same time from sharing
  // script and error files.
  std::string dir = testing::TempDir() + "kvt-trace-stub-" + std::to_string(getpid()) + "-";

  static void SetUpTestSuite() {
    KvtShell::SetUpTestSuite();
    run("file elf/traceloop-arm4t.elf");
    // Fills the table once for the suite, before any test calls through it or copies it.
    remote_tracing_initialize(&ops);
  }
  void SetUp() override {
    KvtShell::SetUp();
    if (access(stub.c_str(), R_OK) != 0 || system("python3 -c '' 2>/dev/null") != 0)
      GTEST_SKIP() << "no fake stub or no python3";
    // Acknowledgements have to be on, because the script waits for a "+" after each reply.
    get_remote_state()->ack_disabled = 0;
    // Leaves the child process time to start and answer; TearDown sets the timeout to 2 again.
    remote_timeout = 10;
  }
  // Each exchange: the packet expected, then the reply.
  bool connect(const std::vector<std::pair<std::string, std::string>> &exchanges) {
    // The pair QTinit and OK becomes three lines: "expect QTinit", "reply OK" and "readack +". The
    // stub goes through them in order, so pairs must be listed in the order the debugger sends its
    // packets.
    std::string script;
    for (auto &e : exchanges)
      script += "expect " + e.first + "\nreply " + e.second + "\nreadack +\n";
    FILE *f = fopen((dir + "script").c_str(), "w");
    fputs(script.c_str(), f);
    fclose(f);
    // The leading bar makes serial_open run the rest as a command and talk to it through a pipe.
    // The child's error output goes to a file, which keeps it out of the protocol stream.
    remote_desc = serial_open(
        ("| python3 " + stub + " " + dir + "script 2>" + dir + "err").c_str());
    return remote_desc != nullptr;
  }
  // What the stub complained of (empty when the script was followed).
  std::string finish() {
    // The connection is closed before the error file is read, so the conversation is over by then.
    if (remote_desc != nullptr)
      serial_close(remote_desc);
    // Clearing the pointer lets finish() run twice: the tests call it themselves and TearDown
    // calls it again, finding nothing to close and no file to read.
    remote_desc = nullptr;
    std::string r;
    if (FILE *f = fopen((dir + "err").c_str(), "r")) {
      for (int c; (c = fgetc(f)) != EOF;)
        r += static_cast<char>(c);
      fclose(f);
    }
    unlink((dir + "err").c_str());
    unlink((dir + "script").c_str());
    return r;
  }
  // Also covers a test that a failed assertion ended early, with its connection still open.
  void TearDown() override {
    finish();
    remote_timeout = 2;
  }
};

// One exchange: the packet the stub must see, its reply, and the call that causes them. The calls
// capture the test's local variables by reference, so rows may not outlive the test body.
struct row {
  const char *packet;
  const char *reply;
  std::function<std::string()> call;
  const char *want; // what CALL gives: its result or "error: ..."
};

std::string num(long v) { return std::to_string(v); }

TEST_F(TraceStub, RepliesToEachOperation) {
  trace_status ts{};
  int tp = 99;
  kvt_byte buf[16];
  LONGEST value = 0;
  // Puts 99 back before each search, so "-1 99" shows that the tracepoint was left alone and "-1
  // -1" that it was overwritten.
  auto find = [&](int type, int n, ULONGEST a1, ULONGEST a2) {
    tp = 99;
    int f = ops.to_trace_find(type, n, a1, a2, &tp);
    return num(f) + " " + num(tp);
  };
  row rows[] = {
      {"QTinit", "OK", [&] { ops.to_trace_init(); return std::string("done"); }, "done"},
      {"QTinit", "", [&] { ops.to_trace_init(); return std::string("done"); },
       "error: Target does not support this command."},
      {"QTStart", "OK", [&] { ops.to_trace_start(); return std::string("done"); }, "done"},
      {"QTStart", "", [&] { ops.to_trace_start(); return std::string("done"); },
       "error: Target does not support this command."},
      {"QTStop", "yes", [&] { ops.to_trace_stop(); return std::string("done"); },
       "error: Bogus reply from target: yes"},
      {"QTBuffer:circular:1", "OK",
       [&] { ops.to_set_circular_trace_buffer(1); return std::string("done"); }, "done"},
      {"QTBuffer:circular:0", "",
       [&] { ops.to_set_circular_trace_buffer(0); return std::string("done"); },
       "error: Target does not support this command."},
      // A stub that does not trace; an error reply says the same.
      {"qTStatus", "", [&] { return num(ops.to_get_trace_status(&ts)); }, "-1"},
      {"qTStatus", "E01", [&] { return num(ops.to_get_trace_status(&ts)); }, "-1"},
      {"qTStatus", "T1;tframes:3", [&] { std::string r = num(ops.to_get_trace_status(&ts));
                                            // Joins the running flag from "T1" with the frame
                                            // count, so one string checks both.
                                            return r + " " + num(ts.traceframe_count); }, "1 3"},
      {"qTStatus", "X0", [&] { return num(ops.to_get_trace_status(&ts)); },
       "error: Bogus trace status reply from target: X0"},
      {"QTFrame:3", "F3T1", [&] { return find(tfind_number, 3, 0, 0); }, "3 1"},
      {"QTFrame:ffffffff", "F-1", [&] { return find(tfind_number, -1, 0, 0); }, "-1 99"},
      {"QTFrame:pc:8b94", "OK", [&] { return find(tfind_pc, 0, 0x8b94, 0); }, "-1 -1"},
      {"QTFrame:tdp:2", "F0T2", [&] { return find(tfind_tp, 2, 0, 0); }, "0 2"},
      {"QTFrame:range:1000:1001", "F4T-1", [&] { return find(tfind_range, 0, 0x1000, 0x1001); },
       "4 -1"},
      {"QTFrame:outside:8000:9000", "F1T1OK",
       [&] { return find(tfind_outside, 0, 0x8000, 0x9000); }, "1 1"},
      {"QTFrame:0", "", [&] { return find(tfind_number, 0, 0, 0); },
       "error: Target does not support this command."},
      {"QTFrame:0", "Fz", [&] { return find(tfind_number, 0, 0, 0); },
       "error: Unable to parse trace frame number"},
      {"QTFrame:0", "F0T", [&] { return find(tfind_number, 0, 0, 0); },
       "error: Unable to parse tracepoint number"},
      {"QTFrame:0", "F0Q", [&] { return find(tfind_number, 0, 0, 0); },
       "error: Bogus reply from target: Q"},
      {"qTV:1", "V2a", [&] { int k = ops.to_get_trace_state_variable_value(1, &value);
                              // The value after V is hex, so 2a gives 42; the 1 in front says the
                              // variable has a value.
                              return num(k) + " " + num(value); }, "1 42"},
      {"qTV:1", "U", [&] { return num(ops.to_get_trace_state_variable_value(1, &value)); }, "0"},
      {"QTSave:612e7466", "OK", [&] { return num(ops.to_save_trace_data("a.tf")); }, "0"},
      {"QTSave:612e7466", "", [&] { return num(ops.to_save_trace_data("a.tf")); },
       "error: Target does not support this command."},
      {"qTBuffer:0,10", "0102", [&] { std::string r = num(ops.to_get_raw_trace_data(buf, 0, 16));
                                       // Offset and length go out in hex, so 16 is sent as 10. The
                                       // result is the number of bytes that came back, here 2, and
                                       // not the number asked for.
                                       return r + " " + num(buf[1]); }, "2 2"},
      {"qTBuffer:10,10", "l", [&] { return num(ops.to_get_raw_trace_data(buf, 16, 16)); }, "0"},
      {"qTBuffer:0,2", "", [&] { return num(ops.to_get_raw_trace_data(buf, 0, 2)); }, "-1"},
      // More digits than asked for are not stored.
      {"qTBuffer:0,1", "0102", [&] { return num(ops.to_get_raw_trace_data(buf, 0, 1)); }, "1"},
      {"qTfSTM", "E22", [&] { ops.to_static_tracepoint_markers_by_strid(nullptr);
                               return std::string("done"); },
       "error: Remote failure reply: E22"},
      {"qTSTMat:8b94", "l", [&] { static_tracepoint_marker m;
                                   return num(ops.to_static_tracepoint_marker_at(0x8b94, &m)); },
       "0"},
      {"qTSTMat:8b94", "m8b94:6d31:", [&] { static_tracepoint_marker m;
                                            // After the letter m comes a marker definition, in
                                            // which 6d31 decodes to "m1".
                                            int k = ops.to_static_tracepoint_marker_at(0x8b94, &m);
                                            return num(k) + " " + m.string_id; }, "1 m1"},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(std::string(r.packet) + " -> " + r.reply);
    // Every row gets a new stub process, so a failed exchange cannot upset the next row.
    ASSERT_TRUE(connect({{r.packet, r.reply}}));
    std::string got;
    std::string err = error_of([&] { got = r.call(); });
    // An error takes the place of the result, which lets one expected string serve for both
    // outcomes.
    EXPECT_EQ(err.empty() ? got : err, r.want);
    // An empty string here means the stub saw exactly the packet named in the row.
    EXPECT_EQ(finish(), "");
  }
}

// Leaving a target where a run goes on asks first, by what the stub says
// of disconnection; then no frame is selected there.
TEST_F(TraceStub, LeavingARunningExperimentAsks) {
  // The target stack holds a pointer to this object, so it must not be an automatic variable. It
  // is a copy, and the fields set below leave the shared table as it was.
  static target_ops top;
  top = ops;
  top.to_shortname = "tracestub";
  top.to_longname = "tracing operations of the remote target";
  top.to_doc = "";
  top.to_stratum = process_stratum;
  top.to_magic = OPS_MAGIC;
  // disconnect_tracing and set_traceframe_number are not given a table, so the copy has to be on
  // the target stack for them to reach the stub.
  push_target(&top);
  struct {
    const char *status;
    // Null when the stub reports that no trace is running, in which case nothing may be asked.
    const char *question;
  } rows[] = {
      {"T1;disconn:1", "Trace is running and will continue after detach; detach anyway? "},
      {"T1", "Trace is running but will stop on detach; detach anyway? "},
      {"T0;tstop:0", nullptr},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(r.status);
    // Frame 0 is selected first, so that leaving deselects it.
    ASSERT_TRUE(connect({{"QTFrame:0", "F0T1"}, {"qTStatus", r.status},
                         {"QTFrame:ffffffff", "F-1"}}));
    // Uses up the first exchange of the script; the status query and the deselecting packet are
    // left for the disconnect.
    set_traceframe_number(0);
    // Throws away earlier output, so that a question found below can only come from the
    // disconnect.
    take(kvt_stdout);
    EXPECT_EQ(error_of([] { disconnect_tracing(1); }), "");
    std::string said = take(kvt_stdout) + take(kvt_stderr);
    if (r.question != nullptr)
      EXPECT_NE(said.find(r.question), std::string::npos) << said;
    else
      EXPECT_EQ(said.find("detach anyway"), std::string::npos) << said;
    EXPECT_EQ(get_traceframe_number(), -1);
    EXPECT_EQ(finish(), "");
  }
  unpush_target(&top);
  // The status record is shared with other tests, so it is left saying that nothing runs.
  current_trace_status()->running = 0;
}

// Uploads and marker lists go on until the stub says "l".
TEST_F(TraceStub, UploadsAndMarkerLists) {
  // One script serves three lists, in the order of the calls below. Each list opens with a qTf
  // packet and goes on with qTs packets.
  ASSERT_TRUE(connect({{"qTfP", "T1:8b94:E:0:2:X3,220120"},
                       {"qTsP", "A1:8b94:R01"},
                       {"qTsP", "T2:8bbc:D:1:0:S"},
                       {"qTsP", "l"},
                       {"qTfV", "1:5:0:6869"},
                       {"qTsV", "l"},
                       {"qTfSTM", "m8b94:6d31:6578,8bbc:6d32:"},
                       {"qTsSTM", "m8b78:6d33:7a"},
                       {"qTsSTM", "l"}}));
  uploaded_tp *tps = nullptr;
  uploaded_tsv *tsvs = nullptr;
  ops.to_upload_tracepoints(&tps);
  ops.to_upload_trace_state_variables(&tsvs);
  static_tracepoint_marker_vector *markers = ops.to_static_tracepoint_markers_by_strid(nullptr);
  ASSERT_NE(tps, nullptr);
  // Newest first.
  EXPECT_EQ(tps->number, 2);
  EXPECT_EQ(tps->kind, bp_static_tracepoint);
  EXPECT_EQ(tps->enabled, 0);
  EXPECT_EQ(tps->steps, 1);
  ASSERT_NE(tps->next, nullptr);
  EXPECT_EQ(tps->next->passes, 2);
  EXPECT_STREQ(tps->next->condition_hex, "220120");
  // The action piece arrived after its definition and was added to that record, so two tracepoints
  // come from three pieces.
  EXPECT_EQ(tps->next->hit_actions, std::vector<std::string>{"R01"});
  ASSERT_NE(tsvs, nullptr);
  EXPECT_EQ(tsvs->initial, 5);
  EXPECT_STREQ(tsvs->name, "hi");
  ASSERT_NE(markers, nullptr);
  // One reply may hold several markers separated by commas: two come in the first and one in the
  // second.
  ASSERT_EQ(markers->size(), 3u);
  EXPECT_EQ((*markers)[0].extra, "ex");
  EXPECT_EQ((*markers)[1].string_id, "m2");
  EXPECT_EQ((*markers)[1].extra, "");
  EXPECT_EQ((*markers)[2].address, 0x8b78u);
  // The vector is handed over to the caller, which has to delete it; the two lists have their own
  // functions for freeing.
  delete markers;
  free_uploaded_tps(&tps);
  free_uploaded_tsvs(&tsvs);
  EXPECT_EQ(finish(), "");
}

} // namespace
