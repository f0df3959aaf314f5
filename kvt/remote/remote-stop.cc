// Stop replies: parsing "T", "S", "W" and "X" replies into records, the
// queue of acknowledged stops and the pending "Stop:" notification, the
// wait operation of both modes, and the expedited registers a stop brings.
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/exceptions.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/infrun/infrun.h"
#include "kvt/remote/remote-internal.h"
#include "kvt/target/thread.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"

// Turns stop replies into stop_reply records and hands them to run control one at a time through
// remote_wait. In non-stop mode a "Stop:" notification fills the single pending slot,
// remote_get_pending_stop_replies acknowledges it and moves it with its successors to the queue,
// and remote_wait_ns takes a match from there. In all-stop mode remote_wait_as looks at the queue
// first and otherwise reads and parses a packet itself. Both end in process_stop_reply, which
// frees the record after copying its status, registers and the watchpoint data kept here.
int remote_stopped_by_watchpoint_p;
CORE_ADDR remote_watch_data_address;
// The notification not yet acknowledged with "vStopped". The slot owns its record until that is
// moved to the queue or discarded.
stop_reply *pending_stop_reply;

namespace {
// Stops in order of arrival, linked through next; the queue owns its records until
// queued_stop_reply hands one out.
stop_reply *stop_reply_queue;
} // namespace

// ---- Records ----

stop_reply *stop_reply_xmalloc(void) {
  auto *r = static_cast<stop_reply *>(xzalloc(sizeof(stop_reply)));
  r->next = nullptr;
  return r;
}

void stop_reply_xfree(stop_reply *r) {
  if (r == nullptr)
    return;
  xfree(r->regs);
  xfree(r);
}

static void do_stop_reply_xfree(void *arg) { stop_reply_xfree(static_cast<stop_reply *>(arg)); }

static void push_cached_reg(stop_reply *r, const cached_reg_t &reg) {
  // Capacity starts at 8 and doubles, so the ninth register grows the array to 16.
  if (r->nregs == r->regs_capacity) {
    r->regs_capacity = r->regs_capacity == 0 ? 8 : r->regs_capacity * 2;
    r->regs = static_cast<cached_reg_t *>(xrealloc(r->regs, r->regs_capacity * sizeof(cached_reg_t)));
  }
  r->regs[r->nregs++] = reg;
}

// ---- Parsing ----

// The field name NAME of length LEN selects KEYWORD when the keyword
// starts with it.
static bool names_keyword(const char *name, size_t len, const char *keyword) {
  // Only LEN characters are compared, so "rep" selects "replaylog". Short names can fit several
  // keywords, which makes the order of the tests in the parser matter.
  return strncmp(name, keyword, len) == 0;
}

void remote_parse_stop_reply(const char *buf, stop_reply *event) {
  remote_arch_state *rsa = get_remote_arch_state();
  kvtarch *arch = target_kvtarch;

  // The record is reset before parsing, but regs and regs_capacity are left as they are, so the
  // record must come from stop_reply_xmalloc or hold a valid array. Parsing can throw, so callers
  // keep a cleanup on the record.
  event->ptid = null_ptid;
  event->ws.kind = TARGET_WAITKIND_IGNORE;
  event->ws.value.integer = 0;
  event->solibs_changed = 0;
  event->replay_event = 0;
  event->stopped_by_watchpoint_p = 0;
  event->watch_data_address = 0;
  event->nregs = 0;
  event->core = -1;

  switch (buf[0]) {
  case 'T': {
    // Characters 2 and 3 are the signal; the fields follow.
    if (buf[1] == '\0' || buf[2] == '\0') {
      // Too short to hold a signal: the hex check below reports it.
    }
    // In "T05thread:1;" the fields start at index 3, at "thread".
    const char *p = buf + (buf[1] == '\0' ? 1 : buf[2] == '\0' ? 2 : 3);
    while (*p) {
      const char *p1 = strchr(p, ':');
      if (p1 == nullptr)
        error(_("Malformed packet(a) (missing colon): %s\nPacket: '%s'\n"), p, buf);
      size_t name_len = static_cast<size_t>(p1 - p);
      // "awatch" and "core" begin with hex digits and would otherwise be read as registers 0xa and
      // 0xc.
      bool named = strncmp(p, "awatch", strlen("awatch")) == 0 ||
                   strncmp(p, "core", strlen("core")) == 0;
      const char *p_temp = p;
      LONGEST pnum = 0;
      if (!named) {
        char *end;
        errno = 0;
        pnum = strtol(p, &end, 16);
        p_temp = end;
      }
      // strtol moved past at least one hex digit, so the field is a register number; without
      // digits the end pointer stays at p.
      if (!named && p_temp != p) {
        // A register.
        p = p_temp;
        if (*p != ':')
          error(_("Malformed packet(b) (missing colon): %s\nPacket: '%s'\n"), p, buf);
        p++;
        // The stub's register number is mapped to the debugger's own, and the record keeps the
        // latter.
        packet_reg *reg = packet_reg_from_pnum(rsa, pnum);
        if (reg == nullptr)
          error(_("Remote sent bad register number %s: %s\nPacket: '%s'\n"),
                hex_string(pnum), p, buf);
        cached_reg_t cached_reg{};
        cached_reg.num = static_cast<int>(reg->regnum);
        int size = register_size(arch, reg->regnum);
        int fieldsize = 0;
        while (fieldsize < size && p[0] != '\0') {
          if (p[1] == '\0') {
            // An odd digit at the end: the value is cut off.
            fromhex(p[0]);
            break;
          }
          // Two digits make one byte, in the order the stub sends them: "3412" is stored as 0x34,
          // 0x12.
          cached_reg.data[fieldsize++] = static_cast<unsigned char>(fromhex(p[0]) * 16 + fromhex(p[1]));
          p += 2;
        }
        if (fieldsize < size) {
          warning(_("Remote reply is too short: %s"), buf);
          if (*p != ';')
            error(_("Remote register badly formatted: %s\nhere: %s"), buf, p);
        }
        push_cached_reg(event, cached_reg);
      } else {
        // A named field; an empty name or "t" is taken as "thread".
        const char *value = p1 + 1;
        if (names_keyword(p, name_len, "thread")) {
          // read_ptid moves p past the id, so the check for the semicolon below sees what follows
          // it.
          event->ptid = read_ptid(value, &p);
        } else if (names_keyword(p, name_len, "watch") || names_keyword(p, name_len, "rwatch") ||
                   names_keyword(p, name_len, "awatch")) {
          event->stopped_by_watchpoint_p = 1;
          ULONGEST addr;
          p = unpack_varlen_hex(value, &addr);
          event->watch_data_address = static_cast<CORE_ADDR>(addr);
        } else if (names_keyword(p, name_len, "library")) {
          event->solibs_changed = 1;
          // The value is not used; the flag alone turns the stop into a LOADED event.
          const char *semi = strchr(value, ';');
          p = semi != nullptr ? semi : value + strlen(value);
        } else if (names_keyword(p, name_len, "replaylog")) {
          event->replay_event = 1;
          const char *semi = strchr(value, ';');
          p = semi != nullptr ? semi : value;
        } else if (names_keyword(p, name_len, "core")) {
          ULONGEST c;
          p = unpack_varlen_hex(value, &c);
          event->core = static_cast<int>(c);
        } else {
          // Fields with unknown names are skipped, so a stub may send more than the debugger
          // knows.
          const char *semi = strchr(value, ';');
          p = semi != nullptr ? semi : value;
        }
      }
      // A field needs its semicolon even at the end: "T05thread:1" is refused, "T05thread:1;"
      // accepted.
      if (*p != ';')
        error(_("Remote register badly formatted: %s\nhere: %s"), buf, p);
      ++p;
    }
  }
    [[fallthrough]];
  case 'S':
    // A library or history event takes the place of the signal. For an "S" reply both flags are
    // still 0 from the reset above, so it reports a signal.
    if (event->solibs_changed)
      event->ws.kind = TARGET_WAITKIND_LOADED;
    else if (event->replay_event)
      event->ws.kind = TARGET_WAITKIND_NO_HISTORY;
    else {
      event->ws.kind = TARGET_WAITKIND_STOPPED;
      if (buf[1] == '\0')
        fromhex('\0');
      // A signal beyond the debugger's table is an unknown one.
      int sig = (fromhex(buf[1]) << 4) + fromhex(buf[2]);
      event->ws.value.sig = target_signal_clamp(sig);
    }
    break;
  case 'W':
  case 'X': {
    ULONGEST value;
    // "W01" is an exit with code 1, and "X09;process:1f" is process 31 ended by signal 9.
    const char *p = unpack_varlen_hex(buf + 1, &value);
    if (buf[0] == 'W') {
      event->ws.kind = TARGET_WAITKIND_EXITED;
      event->ws.value.integer = static_cast<int>(value);
    } else {
      event->ws.kind = TARGET_WAITKIND_SIGNALLED;
      // The value is capped before it is narrowed to int; 0x100000005 would otherwise turn into 5
      // and pass for a real signal.
      event->ws.value.sig = target_signal_clamp(static_cast<int>(std::min<ULONGEST>(value, 1000)));
    }
    // A reply without a process part is taken to mean the current process.
    int pid = ptid_get_pid(inferior_ptid);
    if (*p != '\0') {
      if (strncmp(p, ";process:", strlen(";process:")) != 0)
        error(_("unknown stop reply packet: %s"), buf);
      ULONGEST upid;
      const char *rest = unpack_varlen_hex(p + strlen(";process:"), &upid);
      // Text after the number, process 0 and a number too large for an int are refused.
      if (*rest != '\0' || upid == 0 || upid > static_cast<ULONGEST>(INT_MAX))
        error(_("unknown stop reply packet: %s"), buf);
      pid = static_cast<int>(upid);
    }
    event->ptid = pid_to_ptid(pid);
    break;
  }
  default:
    // Other text, such as "OK", leaves the kind at IGNORE, by which
    // remote_get_pending_stop_replies knows to drop the record.
    break;
  }

  // With several threads reporting on their own, a stop that names none cannot be assigned in
  // non-stop mode.
  if (non_stop && ptid_equal(event->ptid, null_ptid))
    error(_("No process or thread specified in stop reply: %s"), buf);
}

// ---- The queue ----

void push_stop_reply(stop_reply *r) {
  // The walk goes over the links rather than the records, so an empty queue needs no special case.
  // The queue owns R from here on.
  stop_reply **tail = &stop_reply_queue;
  while (*tail != nullptr)
    tail = &(*tail)->next;
  r->next = nullptr;
  *tail = r;
  if (remote_async_inferior_event_token != nullptr && remote_can_async_p())
    mark_async_event_handler(remote_async_inferior_event_token);
}

stop_reply *queued_stop_reply(ptid_t ptid) {
  stop_reply **link = &stop_reply_queue;
  while (*link != nullptr) {
    stop_reply *it = *link;
    // A record that names no thread suits a wait for any ptid. The first match is unlinked and
    // belongs to the caller.
    if (ptid_equal(ptid, minus_one_ptid) || ptid_equal(it->ptid, null_ptid) ||
        ptid_match(it->ptid, ptid)) {
      *link = it->next;
      it->next = nullptr;
      // One mark brings one wait, so the handler is marked again while more records are queued.
      if (stop_reply_queue != nullptr && remote_async_inferior_event_token != nullptr &&
          remote_can_async_p())
        mark_async_event_handler(remote_async_inferior_event_token);
      return it;
    }
    link = &it->next;
  }
  return nullptr;
}

// Tells whether a plain stop of exactly this thread is queued, leaving the record in place; exits
// and library events do not count.
int peek_stop_reply(ptid_t ptid) {
  for (stop_reply *it = stop_reply_queue; it != nullptr; it = it->next)
    if (ptid_equal(ptid, it->ptid) && it->ws.kind == TARGET_WAITKIND_STOPPED)
      return 1;
  return 0;
}

int stop_reply_queue_empty(void) { return stop_reply_queue == nullptr; }

// A pid of -1 drops all records, another value only those of that process, in the pending slot as
// well as the queue.
void discard_pending_stop_replies(int pid) {
  if (pending_stop_reply != nullptr &&
      (pid == -1 || ptid_get_pid(pending_stop_reply->ptid) == pid)) {
    stop_reply_xfree(pending_stop_reply);
    pending_stop_reply = nullptr;
  }
  stop_reply **link = &stop_reply_queue;
  while (*link != nullptr) {
    stop_reply *it = *link;
    if (pid == -1 || ptid_get_pid(it->ptid) == pid) {
      *link = it->next;
      stop_reply_xfree(it);
    } else
      link = &it->next;
  }
}

// ---- Notifications ----

static void remote_handle_notification(char *buf) {
  if (strncmp(buf, "Stop:", 5) != 0)
    return;
  // Until "vStopped" is sent the stub may repeat its notification, so a second one adds nothing
  // while the slot is full.
  if (pending_stop_reply != nullptr) {
    if (remote_debug)
      fprintf_unfiltered(kvt_stdlog, "ignoring resent notification\n");
    return;
  }
  stop_reply *reply = stop_reply_xmalloc();
  cleanup *old_chain = make_cleanup(do_stop_reply_xfree, reply);
  // The slot is filled only after parsing succeeds; on an error the cleanup frees the record and
  // the slot stays empty.
  remote_parse_stop_reply(buf + 5, reply);
  discard_cleanups(old_chain);
  pending_stop_reply = reply;
  // The handler only marks the event. A notification can arrive in the middle of another exchange,
  // where sending "vStopped" would mix up the replies.
  if (remote_async_get_pending_events_token != nullptr)
    mark_async_event_handler(remote_async_get_pending_events_token);
  if (remote_debug)
    fprintf_unfiltered(kvt_stdlog, "stop notification captured\n");
}

void remote_get_pending_stop_replies(void) {
  if (pending_stop_reply == nullptr)
    return;
  remote_state *rs = get_remote_state();
  // Each "vStopped" asks for the next stop until the stub says "OK". With two stops waiting the
  // traffic is: notification, vStopped, second stop, vStopped, OK.
  putpkt("vStopped");
  push_stop_reply(pending_stop_reply);
  // The queue owns the record now, so the slot is cleared before an exchange that can throw;
  // otherwise both would point at it.
  pending_stop_reply = nullptr;
  // A stub that never says "OK" would keep the debugger here.
  for (long rounds = 0; rounds < 1000000; rounds++) {
    getpkt(&rs->buffer, &rs->buffer_size, 0);
    if (strcmp(rs->buffer, "OK") == 0)
      return;
    stop_reply *reply = stop_reply_xmalloc();
    cleanup *old_chain = make_cleanup(do_stop_reply_xfree, reply);
    remote_parse_stop_reply(rs->buffer, reply);
    discard_cleanups(old_chain);
    putpkt("vStopped");
    if (reply->ws.kind != TARGET_WAITKIND_IGNORE)
      push_stop_reply(reply);
    else
      stop_reply_xfree(reply);
  }
}

// ---- Turning a record into a wait result ----

ptid_t process_stop_reply(stop_reply *reply, target_waitstatus *status) {
  // Noticing the thread asks the stub more, which may fail: the record
  // goes either way.
  cleanup *old_chain = make_cleanup(do_stop_reply_xfree, reply);
  *status = reply->ws;
  ptid_t ptid = reply->ptid;
  // A stop that names no thread is credited to the current one.
  if (ptid_equal(ptid, null_ptid))
    ptid = inferior_ptid;

  // After an exit there is no thread left whose registers or core could be noted.
  if (status->kind != TARGET_WAITKIND_EXITED && status->kind != TARGET_WAITKIND_SIGNALLED) {
    remote_notice_new_inferior(ptid, 0);
    // A thread that stops again without having run: what the debugger
    // found at its last stop is found again.
    if (remote_reported_stop_p(ptid)) {
      registers_changed_ptid(ptid);
      clear_inline_frame_state(ptid);
    }
    remote_note_reported_stop(ptid);
    // The registers sent with the stop are supplied after the cache was invalidated above; the
    // other way round they would be thrown away.
    if (reply->nregs > 0) {
      regcache *regs = get_thread_arch_regcache(ptid, target_kvtarch);
      for (int i = 0; i < reply->nregs; i++)
        regcache_raw_supply(regs, reply->regs[i].num, reply->regs[i].data);
    }
    remote_stopped_by_watchpoint_p = reply->stopped_by_watchpoint_p;
    remote_watch_data_address = reply->watch_data_address;
    remote_set_thread_core(ptid, reply->core);
  }
  do_cleanups(old_chain);
  return ptid;
}

// ---- Waiting ----

static ptid_t remote_wait_ns(ptid_t ptid, target_waitstatus *status, int options) {
  remote_state *rs = get_remote_state();
  // The first read does not wait for ever, so stops already queued or pending are seen promptly.
  // The read inside the loop does wait, as by then there is nothing to return.
  int ret = getpkt_or_notif_sane(&rs->buffer, &rs->buffer_size, 0);
  for (;;) {
    // Stops come in as notifications during the read, so an ordinary packet here is an error,
    // console output or unexpected; -1 means there was none.
    if (ret != -1) {
      if (rs->buffer[0] == 'E')
        warning(_("Remote failure reply: %s"), rs->buffer);
      else if (rs->buffer[0] == 'O')
        remote_console_output(rs->buffer + 1);
      else
        warning(_("Invalid remote reply: %s"), rs->buffer);
    }
    if (pending_stop_reply != nullptr)
      remote_get_pending_stop_replies();
    if (stop_reply *reply = queued_stop_reply(ptid))
      return process_stop_reply(reply, status);
    if (options & TARGET_WNOHANG) {
      status->kind = TARGET_WAITKIND_IGNORE;
      return minus_one_ptid;
    }
    ret = getpkt_or_notif_sane(&rs->buffer, &rs->buffer_size, 1);
  }
}

static ptid_t remote_wait_as(ptid_t ptid, target_waitstatus *status, int options) {
  remote_state *rs = get_remote_state();
  ptid_t event_ptid = null_ptid;

  for (;;) {
    status->kind = TARGET_WAITKIND_IGNORE;
    status->value.integer = 0;

    // An attach in asynchronous mode puts its stop in the queue, so that is looked at before the
    // line is read.
    if (stop_reply *reply = queued_stop_reply(ptid))
      return process_stop_reply(reply, status);

    // The start-up or an attach already left the stop reply in the buffer. It is used once as if
    // just read; reading the line instead would wait for a packet the stub has no reason to send.
    if (rs->has_cached_wait_status)
      rs->has_cached_wait_status = 0;
    else {
      // The handlers only mark; the line reader serves the marks.
      struct interrupts_window {
        interrupts_window() { remote_wait_interrupts_begin(); }
        // The destructor ends the window even when getpkt throws.
        ~interrupts_window() { remote_wait_interrupts_end(); }
      } window;
      getpkt(&rs->buffer, &rs->buffer_size, wait_forever_enabled_p);
    }
    char *buf = rs->buffer;

    remote_stopped_by_watchpoint_p = 0;
    // Cleared for whatever arrived, then set again in the cases below where the program is still
    // running.
    rs->awaiting_stop_reply = 0;
    // File requests and console output are not stops, so an interrupt sent earlier is still
    // unanswered.
    if (buf[0] != 'F' && buf[0] != 'O')
      rs->interrupt_pending = 0;

    switch (buf[0]) {
    case 'E':
      // A failure is reported as a stop with signal 0, which gives control back to the user.
      warning(_("Remote failure reply: %s"), buf);
      status->kind = TARGET_WAITKIND_STOPPED;
      status->value.sig = TARGET_SIGNAL_0;
      break;
    case 'F':
      // The request learns of a pending interrupt, and the program runs on after it has been
      // served.
      remote_fileio_request(buf, rs->interrupt_pending);
      rs->interrupt_pending = 0;
      rs->awaiting_stop_reply = 1;
      break;
    case 'T':
    case 'S':
    case 'X':
    case 'W': {
      stop_reply *reply = stop_reply_xmalloc();
      cleanup *old_chain = make_cleanup(do_stop_reply_xfree, reply);
      remote_parse_stop_reply(buf, reply);
      // A stop or exit that names nothing belongs to the current thread's
      // process; with no current thread (its process exited or was
      // killed) it belongs to nothing the debugger knows.
      if (ptid_equal(reply->ptid, null_ptid) && ptid_equal(inferior_ptid, null_ptid))
        error(_("No process or thread specified in stop reply: %s"), buf);
      discard_cleanups(old_chain);
      event_ptid = process_stop_reply(reply, status);
      break;
    }
    case 'O':
      remote_console_output(buf + 1);
      rs->awaiting_stop_reply = 1;
      break;
    case '\0':
      // An empty reply means the stub does not know the packet with the signal, so the resumption
      // is repeated without it. Clearing last_sent_signal limits this to one retry; a second empty
      // reply falls through to the warning.
      if (last_sent_signal != TARGET_SIGNAL_0) {
        target_terminal_ours_for_output();
        printf_filtered("Can't send signals to this remote system.  %s not sent.\n",
                        target_signal_to_name(last_sent_signal));
        last_sent_signal = TARGET_SIGNAL_0;
        target_terminal_inferior();
        putpkt(last_sent_step ? "s" : "c");
        rs->awaiting_stop_reply = 1;
        break;
      }
      [[fallthrough]];
    default:
      warning(_("Invalid remote reply: %s"), buf);
      rs->awaiting_stop_reply = 1;
      break;
    }

    // Nothing to report yet: a caller that must not block gets minus_one_ptid, otherwise the next
    // packet is read.
    if (status->kind == TARGET_WAITKIND_IGNORE) {
      if (options & TARGET_WNOHANG)
        return minus_one_ptid;
      continue;
    }
    // The thread last selected may have gone with its process, so none is recorded as current.
    if (status->kind == TARGET_WAITKIND_EXITED || status->kind == TARGET_WAITKIND_SIGNALLED) {
      record_currthread(minus_one_ptid);
      return event_ptid;
    }
    // Only the "E" case arrives here without a thread, as it made no record.
    if (ptid_equal(event_ptid, null_ptid))
      return inferior_ptid;
    record_currthread(event_ptid);
    return event_ptid;
  }
}

ptid_t remote_wait(target_ops *, ptid_t ptid, target_waitstatus *status, int options) {
  ptid_t event_ptid = non_stop ? remote_wait_ns(ptid, status, options)
                               : remote_wait_as(ptid, status, options);
  // Only one event is returned per call, so the event loop is told to come back for the rest.
  if (remote_can_async_p() && !stop_reply_queue_empty() &&
      remote_async_inferior_event_token != nullptr)
    mark_async_event_handler(remote_async_inferior_event_token);
  return event_ptid;
}

void remote_stop_replies_initialize(void) { remote_notification_handler = remote_handle_notification; }
