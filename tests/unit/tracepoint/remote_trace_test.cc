// The text forms stubs send about tracing, read by hand: status lines,
// frame replies, tracepoint and variable definitions, marker definitions,
// and the source form the debugger sends.
#include <gtest/gtest.h>

#include <string>

#include "kvt/breakpoint/breakpoint.h"
#include "kvt/tracepoint/remote-trace.h"
#include "kvt/tracepoint/tracepoint.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Hands protocol text straight to the parsing and encoding functions, with no target connected.
// The parsers that take writable text get a private copy of each literal, and error_of turns a
// thrown error into a string that is empty on success. Parsed definitions collect in linked lists
// that a test builds up over several calls, with new records at the head, and then frees itself.
// Numbers in the text are hexadecimal, and names, commands and descriptions travel as pairs of hex
// digits.
class TraceTexts : public KvtShell {
protected:
  // The parser takes a plain char pointer, so it works on a copy that lives only for this call.
  // Results go into the caller's record, which may be used again for a later line.
  static std::string status_of(const char *text, trace_status *ts) {
    std::string copy = text;
    return error_of([&] { parse_trace_status(copy.data(), ts); });
  }
};

TEST_F(TraceTexts, StatusLines) {
  trace_status ts{};
  ASSERT_EQ(status_of("0;tstop:0;tframes:5;tcreated:5;tsize:5000;tfree:4000", &ts), "");
  EXPECT_EQ(ts.running_known, 1);
  EXPECT_EQ(ts.running, 0);
  EXPECT_EQ(ts.stop_reason, tstop_command);
  EXPECT_EQ(ts.traceframe_count, 5);
  EXPECT_EQ(ts.traceframes_created, 5);
  // The sizes are hex: 0x5000 is 20480 and 0x4000 is 16384.
  EXPECT_EQ(ts.buffer_size, 20480);
  EXPECT_EQ(ts.buffer_free, 16384);

  // The field holds the description in hex and then the tracepoint number: 6f6f decodes to "oo",
  // and 3 is the tracepoint that stopped the run.
  ASSERT_EQ(status_of("0;terror:6f6f:3", &ts), "");
  EXPECT_EQ(ts.stop_reason, tracepoint_error);
  EXPECT_STREQ(ts.error_desc, "oo");
  EXPECT_EQ(ts.stopping_tracepoint, 3);
  ASSERT_EQ(status_of("0;terror::0", &ts), "");
  // An empty description still has to give an empty string, not a null pointer.
  EXPECT_STREQ(ts.error_desc, "");

  struct {
    const char *text;
    int running;
    trace_stop_reason reason;
    // For the four counts, -1 means the line did not give them. The two flags fall back to 0
    // instead.
    int frames, created, size, free, disconn, circular;
  } rows[] = {
      {"1", 1, trace_stop_reason_unknown, -1, -1, -1, -1, 0, 0},
      {"0;tnotrun:0", 0, trace_never_run, -1, -1, -1, -1, 0, 0},
      {"0;tfull:1;tframes:a", 0, trace_buffer_full, 10, -1, -1, -1, 0, 0},
      {"0;tpasscount:2;disconn:1;circular:1", 0, tracepoint_passcount, -1, -1, -1, -1, 1, 1},
      {"0;tdisconnected:0", 0, trace_disconnected, -1, -1, -1, -1, 0, 0},
      // Unknown fields are skipped, with or without a field after them.
      {"1;zzz:1;tframes:3", 1, trace_stop_reason_unknown, 3, -1, -1, -1, 0, 0},
      {"1;tframes:3;zzz:1", 1, trace_stop_reason_unknown, 3, -1, -1, -1, 0, 0},
      // A name is compared over its own length: "tf" is "tfull".
      {"0;tf:0", 0, trace_buffer_full, -1, -1, -1, -1, 0, 0},
      // A value past what an int holds does not wrap.
      {"0;tframes:ffffffffffffffffff", 0, trace_stop_reason_unknown, 2147483647, -1, -1, -1, 0, 0},
  };
  for (auto &r : rows) {
    // Each row starts from a zeroed record, so a count of -1 can only have been put there by the
    // parser.
    trace_status t{};
    ASSERT_EQ(status_of(r.text, &t), "") << r.text;
    EXPECT_EQ(t.running, r.running) << r.text;
    EXPECT_EQ(t.stop_reason, r.reason) << r.text;
    EXPECT_EQ(t.traceframe_count, r.frames) << r.text;
    EXPECT_EQ(t.traceframes_created, r.created) << r.text;
    EXPECT_EQ(t.buffer_size, r.size) << r.text;
    EXPECT_EQ(t.buffer_free, r.free) << r.text;
    EXPECT_EQ(t.disconnected_tracing, r.disconn) << r.text;
    EXPECT_EQ(t.circular_buffer, r.circular) << r.text;
    xfree(t.error_desc);
  }
  // The field has no colon after its name. The message quotes the text from that field on,
  // followed by the whole line.
  trace_status bad{};
  EXPECT_EQ(status_of("0;tframes", &bad),
            "error: Malformed trace status, at tframes\nStatus line: '0;tframes'\n");
  xfree(ts.error_desc);
  xfree(bad.error_desc);
}

TEST_F(TraceTexts, FrameReplies) {
  struct {
    const char *reply;
    // Not looked at in rows that expect an error.
    int frame, tracepoint;
    const char *error;
  } rows[] = {
      {"F3T1", 3, 1, ""},
      {"OK", -1, -1, ""},
      {"F-1", -1, 99, ""}, // no frame: the tracepoint is left alone
      {"Fffffffff", -1, 99, ""},
      {"F2", 2, -1, ""},
      {"F2T-1OK", 2, -1, ""},
      {"F", 0, 0, "Unable to parse trace frame number"},
      {"F1T", 0, 0, "Unable to parse tracepoint number"},
      {"F1X", 0, 0, "Bogus reply from target: X"},
  };
  for (auto &r : rows) {
    // The 99 marks a tracepoint number that was never written: "F-1" leaves it there, while "OK"
    // and "F2" replace it with -1.
    int tp = 99, frame = 0;
    std::string e = error_of([&] { frame = parse_trace_find_reply(r.reply, &tp); });
    // An empty error string means the reply must parse; otherwise there is no result to check
    // beyond the message.
    if (*r.error) {
      EXPECT_EQ(e, std::string("error: ") + r.error) << r.reply;
      continue;
    }
    EXPECT_EQ(e, "") << r.reply;
    EXPECT_EQ(frame, r.frame) << r.reply;
    EXPECT_EQ(tp, r.tracepoint) << r.reply;
  }
}

TEST_F(TraceTexts, UploadedDefinitions) {
  uploaded_tp *list = nullptr;
  // Every call adds to the same list, so later pieces can find the records that earlier ones made.
  auto parse = [&](const char *text) {
    std::string copy = text;
    return error_of([&] { parse_tracepoint_definition(copy.data(), &list); });
  };
  // After the number and address come the enable letter, the step count and the pass count. X3
  // announces three bytes of condition code, which is six hex digits.
  EXPECT_EQ(parse("T1:8000:E:0:0:X3,220120"), "");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->number, 1);
  EXPECT_EQ(list->address, 0x8000u);
  EXPECT_EQ(list->enabled, 1);
  EXPECT_EQ(list->kind, bp_tracepoint);
  EXPECT_STREQ(list->condition_hex, "220120");
  // Here a is a pass count of 10, and F4 marks a fast tracepoint on a 4-byte instruction.
  EXPECT_EQ(parse("T2:8004:D:3:a:F4"), "");
  EXPECT_EQ(list->kind, bp_fast_tracepoint);
  EXPECT_EQ(list->insn_size, 4);
  EXPECT_EQ(list->steps, 3);
  EXPECT_EQ(list->passes, 10);
  EXPECT_EQ(list->enabled, 0);
  EXPECT_EQ(parse("T3:8008:E:0:0:S"), "");
  EXPECT_EQ(list->kind, bp_static_tracepoint);
  // Pieces of tracepoint 1 find its record by number and address.
  EXPECT_EQ(parse("A1:8000:R03FFFFFF"), "");
  EXPECT_EQ(parse("S1:8000:M-1,00002000,4"), "");
  EXPECT_EQ(parse("Z1:8000:at:0:4:6d61696e"), "");
  // The f is the decoded length, 15 characters, which matches "collect g_count".
  EXPECT_EQ(parse("Z1:8000:cmd:0:f:636f6c6c65637420675f636f756e74"), "");
  EXPECT_EQ(parse("Z1:8000:cond:0:1:31"), "");
  // Tracepoint 3 is at the head by now, so the record for 1 is looked up by number and address.
  uploaded_tp *one = get_uploaded_tp(1, 0x8000, &list);
  ASSERT_EQ(one->hit_actions.size(), 1u);
  EXPECT_EQ(one->hit_actions[0], "R03FFFFFF");
  EXPECT_EQ(one->stepping_actions[0], "M-1,00002000,4");
  EXPECT_STREQ(one->location_text, "main");
  EXPECT_STREQ(one->condition_text, "1");
  ASSERT_EQ(one->command_texts.size(), 1u);
  EXPECT_EQ(one->command_texts[0], "collect g_count");
  // The X count is checked against its digits; bad numbers are refused.
  EXPECT_EQ(parse("T4:8000:E:0:0:X9,2201"), "error: Malformed tracepoint definition: T4:8000:E:0:0:X9,2201");
  EXPECT_EQ(parse("T:8000:E:0:0"), "error: Malformed tracepoint definition: T:8000:E:0:0");
  // Empties the captured error output, so that the next check sees only the new warning.
  take(kvt_stderr);
  // An unknown trailing letter only warns, and the definition is still accepted.
  EXPECT_EQ(parse("T5:8000:E:0:0:Q"), "");
  EXPECT_NE(take(kvt_stderr).find("Unrecognized char 'Q' in tracepoint definition, skipping rest"),
            std::string::npos);
  EXPECT_EQ(parse("Q5:8000:"), "");
  EXPECT_NE(take(kvt_stderr).find("Unrecognized tracepoint piece 'Q', ignoring"), std::string::npos);
  free_uploaded_tps(&list);

  uploaded_tsv *tsvs = nullptr;
  std::string def = "3:fffffffffffffffe:1:68697473";
  EXPECT_EQ(error_of([&] { parse_tsv_definition(def.data(), &tsvs); }), "");
  ASSERT_NE(tsvs, nullptr);
  EXPECT_EQ(tsvs->number, 3);
  // The initial value is read as 64 bits and taken as signed, so fffffffffffffffe is -2.
  EXPECT_EQ(tsvs->initial, -2);
  EXPECT_EQ(tsvs->is_builtin, 1);
  EXPECT_STREQ(tsvs->name, "hits");
  std::string bad = "3:1";
  EXPECT_EQ(error_of([&] { parse_tsv_definition(bad.data(), &tsvs); }),
            "error: Malformed trace state variable definition: 3:1");
  free_uploaded_tsvs(&tsvs);
}

TEST_F(TraceTexts, MarkersAndSourceStrings) {
  static_tracepoint_marker m;
  const char *end = nullptr;
  const char *two = "8010:6d31:6869,8020:6d32:";
  parse_static_tracepoint_marker_definition(two, &end, &m);
  EXPECT_EQ(m.address, 0x8010u);
  EXPECT_EQ(m.string_id, "m1");
  EXPECT_EQ(m.extra, "hi");
  // The end pointer stops on the separator, so the caller steps over the comma before it parses
  // the next marker.
  ASSERT_EQ(*end, ',');
  parse_static_tracepoint_marker_definition(end + 1, &end, &m);
  EXPECT_EQ(m.string_id, "m2");
  EXPECT_EQ(m.extra, "");
  EXPECT_EQ(*end, '\0');
  // The second colon is missing. No end pointer is wanted here, so null is passed.
  EXPECT_EQ(error_of([&] { parse_static_tracepoint_marker_definition("8010:6d31", nullptr, &m); }),
            "error: bad marker definition: 8010:6d31");

  char buf[128];
  encode_source_string(1, 0x8b50, "at", "main", buf, sizeof buf);
  // The fields before the hex text are number, address, kind, start offset 0 and the source length
  // of 4 characters.
  EXPECT_STREQ(buf, "1:8b50:at:0:4:6d61696e");
  // The encoded text would take only 14 characters, so this refusal comes from a minimum buffer
  // size and not from the string.
  EXPECT_EQ(error_of([&] { encode_source_string(1, 0, "cmd", "x", buf, 20); }),
            "error: Buffer too small for source encoding");
  // Sixty characters become 120 hex digits, which cannot fit in 100 bytes.
  std::string big(60, 'x');
  EXPECT_EQ(error_of([&] { encode_source_string(1, 0, "cmd", big.c_str(), buf, 100); }),
            "error: Source string too long for buffer");
}

} // namespace
