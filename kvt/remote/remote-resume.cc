// Resuming the program on the stub: "vCont" with its probe, the older
// "c", "s", "C", "S" with an "Hc" selection, reverse "bc" and "bs", and the
// pass-signals list sent before each resumption.
#include <cstring>
#include <string>

#include "kvt/exceptions.h"
#include "kvt/infrun/infrun.h"
#include "kvt/remote/remote-internal.h"
#include "kvt/target/signal-table.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"

// Turns one request to resume into packets the stub understands and remembers what was sent.
// remote_resume first brings the stub's list of signals to pass silently up to date, then tries
// vCont, and falls back to a thread selection and a short packet when vCont is refused or
// execution runs backwards. Packets for resuming are built in the shared rs->buffer, which replies
// overwrite, so the signal list must be exchanged before the resumption is built. The signal and
// step flag kept here let remote_wait_as repeat a resumption without its signal.
enum target_signal last_sent_signal = TARGET_SIGNAL_0;
int last_sent_step;
// Heap copy of the last list sent, compared to skip repeats; remote_open_1 frees and clears it so
// that a new stub gets the list again.
char *last_pass_packet;

void remote_vcont_probe(remote_state *rs) {
  putpkt("vCont?");
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  char *buf = rs->buffer;
  // vCont counts as supported only if s, S, c and C are all offered, as in "vCont;c;C;s;S;t".
  // Emptying the buffer makes the reply look like the protocol's "not supported" answer to
  // packet_ok.
  if (strncmp(buf, "vCont", 5) == 0) {
    int support_s = 0, support_S = 0, support_c = 0, support_C = 0;
    rs->vcont_stop_supported = 0;
    char *p = &buf[5];
    if (*p != ';')
      buf[0] = '\0';
    while (p != nullptr && *p == ';') {
      p++;
      char action = *p;
      // Only one-letter actions count; a longer name is skipped up to its next semicolon.
      if (action != '\0' && (p[1] == ';' || p[1] == '\0')) {
        switch (action) {
        case 's':
          support_s = 1;
          break;
        case 'S':
          support_S = 1;
          break;
        case 'c':
          support_c = 1;
          break;
        case 'C':
          support_C = 1;
          break;
        case 't':
          rs->vcont_stop_supported = 1;
          break;
        default:
          break;
        }
      }
      p = strchr(p, ';');
    }
    if (!support_s || !support_S || !support_c || !support_C)
      buf[0] = '\0';
  }
  packet_ok(buf, &remote_protocol_packets[PACKET_vCont]);
}

char *append_resumption(char *p, char *endp, ptid_t ptid, int step, enum target_signal siggnal) {
  remote_state *rs = get_remote_state();
  if (endp - p < 8)
    return p;
  // Stepping with signal 5 gives ";S05", continuing with signal 11 gives ";C0b".
  if (step && siggnal != TARGET_SIGNAL_0)
    p += snprintf(p, endp - p, ";S%02x", siggnal & 0xff);
  else if (step)
    p += snprintf(p, endp - p, ";s");
  else if (siggnal != TARGET_SIGNAL_0)
    p += snprintf(p, endp - p, ";C%02x", siggnal & 0xff);
  else
    p += snprintf(p, endp - p, ";c");
  if (p >= endp)
    return endp - 1;

  if (remote_multi_process_p(rs) && ptid_is_pid(ptid)) {
    // A thread part of -1 addresses all threads of that process.
    ptid_t nptid = ptid_build(ptid_get_pid(ptid), 0, -1);
    p += snprintf(p, endp - p, ":");
    p = write_ptid(p, endp, nptid);
  } else if (!ptid_equal(ptid, minus_one_ptid)) {
    p += snprintf(p, endp - p, ":");
    if (p >= endp)
      return endp - 1;
    p = write_ptid(p, endp, ptid);
  }
  return p;
}

// The verbose resumption; 0 when the stub does not take it.
static int remote_vcont_resume(ptid_t ptid, int step, enum target_signal siggnal) {
  remote_state *rs = get_remote_state();
  if (remote_protocol_packets[PACKET_vCont].support == PACKET_SUPPORT_UNKNOWN)
    remote_vcont_probe(rs);
  if (remote_protocol_packets[PACKET_vCont].support == PACKET_DISABLE)
    return 0;

  char *p = rs->buffer;
  char *endp = rs->buffer + get_remote_packet_size();
  p += snprintf(p, endp - p, "vCont");
  // No real thread id is known yet, so the action goes out without one.
  if (ptid_equal(ptid, magic_null_ptid)) {
    p = append_resumption(p, endp, minus_one_ptid, step, siggnal);
  } else if (ptid_equal(ptid, minus_one_ptid) || ptid_is_pid(ptid)) {
    // The stub applies the leftmost action that fits a thread, so the step or signal for the
    // current thread must precede the general continue. Swapped, the continue would cover that
    // thread too.
    if (step || siggnal != TARGET_SIGNAL_0)
      p = append_resumption(p, endp, inferior_ptid, step, siggnal);
    p = append_resumption(p, endp, ptid, 0, TARGET_SIGNAL_0);
  } else {
    p = append_resumption(p, endp, ptid, step, siggnal);
  }
  if (static_cast<long>(strlen(rs->buffer)) >= get_remote_packet_size())
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "remote_vcont_resume",
                   "strlen (rs->buf) < get_remote_packet_size ()");
  putpkt(rs->buffer);

  // In non-stop mode the stub acknowledges at once and reports stops later. In all-stop mode the
  // next packet is the stop itself, which must be left for remote_wait.
  if (non_stop) {
    getpkt(&rs->buffer, &rs->buffer_size, 0);
    if (strcmp(rs->buffer, "OK") != 0)
      error(_("Unexpected vCont reply in non-stop mode: %s"), rs->buffer);
  }
  return 1;
}

void remote_pass_signals(void) {
  if (remote_protocol_packets[PACKET_QPassSignals].support == PACKET_DISABLE)
    return;
  std::string pass_packet = "QPassSignals:";
  bool first = true;
  for (int i = 0; i <= 150 && i < TARGET_SIGNAL_LAST; i++) {
    // Listed are signals that neither stop nor print but are passed on; 14 and 26 alone would give
    // "QPassSignals:e;1a".
    if (signal_stop_state(i) == 0 && signal_print_state(i) == 0 && signal_pass_state(i) == 1) {
      char num[8];
      snprintf(num, sizeof num, "%x", i);
      if (!first)
        pass_packet += ';';
      pass_packet += num;
      first = false;
    }
  }
  if (last_pass_packet != nullptr && pass_packet == last_pass_packet)
    return;
  remote_state *rs = get_remote_state();
  // The list can be longer than the packet buffer of an old stub.
  if (static_cast<long>(pass_packet.size()) >= rs->buffer_size) {
    rs->buffer_size = pass_packet.size() + 1;
    rs->buffer = static_cast<char *>(xrealloc(rs->buffer, rs->buffer_size));
  }
  putpkt(pass_packet.c_str());
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  packet_ok(rs->buffer, &remote_protocol_packets[PACKET_QPassSignals]);
  xfree(last_pass_packet);
  last_pass_packet = xstrdup(pass_packet.c_str());
}

void remote_notice_signals(ptid_t) { remote_pass_signals(); }

static void remote_async_inferior_callback(enum inferior_event_type event_type, void *context) {
  inferior_event_handler(event_type, context);
}

void remote_resume(target_ops *, ptid_t ptid, int step, enum target_signal siggnal) {
  remote_state *rs = get_remote_state();
  last_sent_signal = siggnal;
  last_sent_step = step;

  remote_pass_signals();

  bool sent = false;
  if (execution_direction != EXEC_REVERSE)
    sent = remote_vcont_resume(ptid, step, siggnal) != 0;

  if (!sent) {
    // The old packets have no thread field, so the thread is selected beforehand, with "all
    // threads" turned into "any thread".
    set_continue_thread(ptid_equal(ptid, minus_one_ptid) ? any_thread_ptid : ptid);
    char *buf = rs->buffer;
    if (execution_direction == EXEC_REVERSE) {
      if (info_verbose && siggnal != TARGET_SIGNAL_0)
        warning(_(" - Can't pass signal %d to target in reverse: ignored.\n"), siggnal);
      if (step && remote_protocol_packets[PACKET_bs].support == PACKET_DISABLE)
        error(_("Remote reverse-step not supported."));
      if (!step && remote_protocol_packets[PACKET_bc].support == PACKET_DISABLE)
        error(_("Remote reverse-continue not supported."));
      strcpy(buf, step ? "bs" : "bc");
    } else if (siggnal != TARGET_SIGNAL_0) {
      // The signal goes out as two hex digits: 11 while continuing gives "C0b".
      buf[0] = step ? 'S' : 'C';
      buf[1] = static_cast<char>(tohex((static_cast<int>(siggnal) >> 4) & 0xf));
      buf[2] = static_cast<char>(tohex(static_cast<int>(siggnal) & 0xf));
      buf[3] = '\0';
    } else
      strcpy(buf, step ? "s" : "c");
    putpkt(buf);
  }
  // Threads set running lose their reported-stop mark, which process_stop_reply uses to spot a
  // thread that stops again without having run.
  remote_forget_reported_stops(ptid);

  if (remote_can_async_p())
    remote_async(remote_async_inferior_callback, nullptr);
  if (!non_stop)
    rs->awaiting_stop_reply = 1;
}
