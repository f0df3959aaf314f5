// Interrupting the program on the stub: the interrupt sequences, the stop
// request of both modes, the SIGINT handlers while waiting, the terminal
// hand-over and the asynchronous-mode operations.  Signal handlers only
// mark: the line reader, woken through the event loop's pipe, sends the
// sequence or asks the give-up query.
#include <csignal>
#include <cstring>
#include <string_view>

#include "kvt/event-top.h"
#include "kvt/exceptions.h"
#include "kvt/infrun/infrun.h"
#include "kvt/remote/remote-internal.h"
#include "kvt/remote/serial.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"

volatile sig_atomic_t remote_sigint_count;
int remote_wait_interrupts_active;

namespace {

int remote_async_terminal_ours_p = 1;
int remote_async_mask_value = 1;
void (*async_client_callback)(enum inferior_event_type, void *);
void *async_client_context;
async_signal_handler *sigint_remote_token;
async_signal_handler *sigint_remote_twice_token;
struct sigaction ofunc;
// Interrupts already served in this wait.
sig_atomic_t served_interrupts;

// ---- Sending ----

void interrupt_all_stop(void) {
  remote_state *rs = get_remote_state();
  rs->interrupt_pending = 1;
  // A stop reply that is already here will be reported by the next wait.
  if (rs->has_cached_wait_status)
    return;
  send_interrupt_sequence();
}

void stop_threads_non_stop(ptid_t ptid) {
  remote_state *rs = get_remote_state();
  if (remote_protocol_packets[PACKET_vCont].support == PACKET_SUPPORT_UNKNOWN)
    remote_vcont_probe(rs);
  if (!rs->vcont_stop_supported)
    error(_("Remote server does not support stopping threads"));
  char *p = rs->buffer;
  char *endp = rs->buffer + get_remote_packet_size();
  if (ptid_equal(ptid, minus_one_ptid) || (!remote_multi_process_p(rs) && ptid_is_pid(ptid)))
    p += snprintf(p, endp - p, "vCont;t");
  else {
    p += snprintf(p, endp - p, "vCont;t:");
    ptid_t nptid;
    if (ptid_is_pid(ptid))
      nptid = ptid_build(ptid_get_pid(ptid), 0, -1);
    else {
      if (peek_stop_reply(ptid))
        return;
      nptid = ptid;
    }
    write_ptid(p, endp, nptid);
  }
  putpkt(rs->buffer);
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  if (strcmp(rs->buffer, "OK") != 0)
    error(_("Stopping %s failed: %s"), target_pid_to_str(ptid), rs->buffer);
}

// ---- The deferred halves ----

void async_remote_interrupt(void *) {
  if (remote_debug)
    fprintf_unfiltered(kvt_stdlog, "remote_interrupt called\n");
  target_stop(inferior_ptid);
}

void offer_to_give_up(void) {
  target_terminal_ours();
  if (query(_("Interrupted while waiting for the program.\nGive up (and stop debugging it)? "))) {
    pop_target();
    quit();
  }
  target_terminal_inferior();
}

void async_remote_interrupt_twice(void *) {
  if (remote_debug)
    fprintf_unfiltered(kvt_stdlog, "remote_interrupt_twice called\n");
  if (target_can_async_p()) {
    target_terminal_ours();
    quit();
  }
  offer_to_give_up();
}

// ---- Handlers: they only mark ----

void remote_interrupt(int) {
  remote_sigint_count = remote_sigint_count + 1;
  quit_flag = 1;
  kvt_wake_event_loop();
}

void handle_remote_sigint_twice(int);

void handle_remote_sigint(int sig) {
  signal(sig, handle_remote_sigint_twice);
  mark_async_signal_handler(sigint_remote_token);
  kvt_wake_event_loop();
}

void handle_remote_sigint_twice(int sig) {
  signal(sig, handle_remote_sigint);
  mark_async_signal_handler(sigint_remote_twice_token);
  kvt_wake_event_loop();
}

void handle_sigint_default(int) {
  // The debugger's own handler, when none was saved.
  quit_flag = 1;
  kvt_wake_event_loop();
}

} // namespace

void send_interrupt_sequence(void) {
  if (interrupt_sequence_mode == std::string_view("Ctrl-C"))
    serial_write(remote_desc, "\x03", 1);
  else if (interrupt_sequence_mode == std::string_view("BREAK"))
    serial_send_break(remote_desc);
  else if (interrupt_sequence_mode == std::string_view("BREAK-g")) {
    serial_send_break(remote_desc);
    serial_write(remote_desc, "g", 1);
  } else
    internal_error(__FILE__, __LINE__, _("Invalid value for interrupt_sequence_mode: %s."),
                   interrupt_sequence_mode);
}

void remote_stop(ptid_t ptid) {
  if (remote_debug)
    fprintf_unfiltered(kvt_stdlog, "remote_stop called\n");
  if (non_stop)
    stop_threads_non_stop(ptid);
  else
    interrupt_all_stop();
}

// ---- Synchronous waiting ----

void remote_wait_interrupts_begin(void) {
  served_interrupts = 0;
  remote_sigint_count = 0;
  // A quit asked for before the read is served as if the signal came now
  // (an end asked for by SIGTERM or a hangup is no interrupt).
  if (quit_flag && !terminate_requested)
    remote_sigint_count = 1;
  install_signal_handler(SIGINT, remote_interrupt, &ofunc);
  remote_wait_interrupts_active = 1;
}

void remote_wait_interrupts_end(void) {
  if (!remote_wait_interrupts_active)
    return;
  remote_wait_interrupts_active = 0;
  sigaction(SIGINT, &ofunc, nullptr);
  // A served interrupt leaves no quit behind.
  if (remote_sigint_count == served_interrupts && served_interrupts > 0)
    quit_flag = 0;
}

int remote_service_interrupts(void) {
  // SIGTERM or a hangup ends the session while the program runs too: the
  // wait is left without asking the stub to stop, and the program is
  // killed (or detached).
  leave_if_terminated();
  if (!remote_wait_interrupts_active || remote_sigint_count == served_interrupts)
    return 0;
  quit_flag = 0;
  while (served_interrupts < remote_sigint_count) {
    served_interrupts = served_interrupts + 1;
    // Odd interrupts ask the stub to stop; even ones offer to give up.
    if (served_interrupts % 2 == 1)
      async_remote_interrupt(nullptr);
    else {
      // The query reads the terminal: the debugger's handler holds
      // while it asks.
      struct sigaction mine;
      sigaction(SIGINT, &ofunc, &mine);
      struct restore_handler {
        struct sigaction *h;
        ~restore_handler() {
          if (remote_wait_interrupts_active)
            sigaction(SIGINT, h, nullptr);
        }
      } restore{&mine};
      async_remote_interrupt_twice(nullptr);
    }
  }
  return 1;
}

// ---- Terminal ----

void remote_terminal_inferior(void) {
  if (!target_async_permitted)
    return;
  if (!remote_async_terminal_ours_p)
    return;
  delete_file_handler(input_fd);
  remote_async_terminal_ours_p = 0;
  signal(SIGINT, handle_remote_sigint);
}

void remote_terminal_ours(void) {
  if (!target_async_permitted)
    return;
  if (remote_async_terminal_ours_p)
    return;
  signal(SIGINT, ofunc.sa_handler != nullptr && ofunc.sa_handler != SIG_DFL ? ofunc.sa_handler
                                                                              : handle_sigint_default);
  add_file_handler(input_fd, stdin_event_handler, nullptr);
  remote_async_terminal_ours_p = 1;
}

// ---- Asynchronous mode ----

int remote_can_async_p(void) {
  if (!target_async_permitted || remote_desc == nullptr)
    return 0;
  return remote_async_mask_value && serial_can_async_p(remote_desc);
}

int remote_is_async_p(void) {
  if (!target_async_permitted || remote_desc == nullptr)
    return 0;
  return remote_async_mask_value && serial_is_async_p(remote_desc);
}

static void remote_async_serial_handler(serial *, void *) {
  if (async_client_callback != nullptr)
    async_client_callback(INF_REG_EVENT, async_client_context);
}

void remote_async(void (*callback)(enum inferior_event_type, void *), void *context) {
  if (remote_async_mask_value == 0)
    internal_error(__FILE__, __LINE__, _("Calling remote_async when async is masked"));
  if (callback != nullptr) {
    serial_async(remote_desc, remote_async_serial_handler, nullptr);
    async_client_callback = callback;
    async_client_context = context;
  } else
    serial_async(remote_desc, nullptr, nullptr);
}

int remote_async_mask(int new_mask) {
  int old = remote_async_mask_value;
  remote_async_mask_value = new_mask;
  return old;
}

void remote_interrupts_initialize(void) {
  sigint_remote_token = create_async_signal_handler(async_remote_interrupt, nullptr);
  sigint_remote_twice_token = create_async_signal_handler(async_remote_interrupt_twice, nullptr);
}
