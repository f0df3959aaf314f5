// Lifetimes that outside events used to cut short: an error's message
// while other errors come and go before it is printed, and a serial line
// closed by its own event handler.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "kvt/event-loop.h"
#include "kvt/exceptions.h"
#include "kvt/remote/serial.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

class Lifetimes : public KvtShell {};

void throw_and_catch_another(void *) {
  kvt_catch(uiout, mask_all, [] { error(_("Cannot access memory at address 0x%x"), 4); });
}

// An error whose cleanups throw and catch errors of their own (a frame
// unwound while the stack is refused) keeps its message, however many.
TEST_F(Lifetimes, MessageOutlivesErrorsThrownDuringItsCleanups) {
  kvt_exception e = kvt_catch(uiout, mask_all, [] {
    for (int i = 0; i < 3; i++)
      make_cleanup(throw_and_catch_another, nullptr);
    error(_("Cannot insert breakpoint %d."), 1);
  });
  ASSERT_LT(e.reason, 0);
  // More errors after the catch, before the message is looked at.
  for (int i = 0; i < 3; i++)
    throw_and_catch_another(nullptr);
  EXPECT_STREQ(e.message, "Cannot insert breakpoint 1.");
  exception_print(kvt_stderr, e);
  EXPECT_EQ(take(kvt_stderr), "Cannot insert breakpoint 1.\n");
}

int handler_calls;

void close_from_handler(serial *scb, void *) {
  handler_calls++;
  serial_close(scb);
}

// The program exits or the stub hangs up while the line's handler runs:
// the handler closes the line, and the event loop goes on without it.
TEST_F(Lifetimes, LineClosedByItsOwnHandler) {
  serial *pair[2] = {};
  ASSERT_EQ(serial_pipe(pair), 0);
  int peer = dup(pair[1]->fd);
  serial_un_fdopen(pair[1]);
  ASSERT_TRUE(serial_can_async_p(pair[0]));
  handler_calls = 0;
  serial_async(pair[0], close_from_handler, nullptr);
  ASSERT_EQ(write(peer, "+", 1), 1);
  // Bounded: the handler runs at the first event.
  for (int i = 0; i < 100 && handler_calls == 0; i++)
    kvt_do_one_event();
  EXPECT_EQ(handler_calls, 1);
  close(peer);
}

} // namespace
