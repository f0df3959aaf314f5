// The event loop.  Real signal handlers only set ready flags and write a
// byte to the wake-up pipe; everything else runs here, on the one thread.
#include "kvt/event-loop.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include "kvt/defs.h"
#include "kvt/event-top.h"
#include "kvt/exceptions.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

// Waits for file descriptors, timers and marked handlers and runs their callbacks one event at a
// time. start_event_loop keeps calling kvt_do_one_event, which gathers work from three sources
// into a first-in, first-out queue, from which process_event takes one entry. Marked signal
// handlers bypass the queue and run ahead of it. The lists, the queue and kvt_notifier have no
// locks and belong to the loop's thread; a signal handler may only set a flag and then write to
// the wake-up pipe. Once no descriptor is registered and no event is ready the loop ends, even
// with timers pending.
typedef void(event_handler_func)(long);

namespace {
// One pending call. data is a plain number for the callback to interpret: an fd for file events, a
// pointer in disguise for async event handlers, unused for timers.
struct queued_event {
  event_handler_func *proc;
  long data;
  queued_event *next;
};

// One watched descriptor; there is at most one of these per fd. mask and ready_mask hold poll bits
// or KVT_ bits depending on use_poll, so the two kinds must never be mixed.
struct file_handler {
  int fd;
  int mask;
  // What the last wait reported. Nonzero also means that an event for this fd is already queued.
  int ready_mask;
  handler_func *proc;
  kvt_client_data client_data;
  int error;
  file_handler *next_file;
};

// The list is kept sorted by due time, soonest first, so looking at its head is enough to know how
// long to wait. The time is absolute wall-clock time.
struct event_timer {
  long when_sec;
  long when_usec;
  int timer_id;
  event_timer *next;
  timer_handler_func *proc;
  kvt_client_data client_data;
};

// Both ends are null together when the queue is empty; async_queue_event tests the tail and
// process_event the head.
struct queued_event *event_queue_first;
struct queued_event *event_queue_last;

// Starts with poll and goes to 0 for good when add_file_handler meets a descriptor that poll
// rejects.
int use_poll = 1;

struct {
  file_handler *first_file_handler;
  struct pollfd *poll_fds;
  // In milliseconds, for poll; select_timeout holds the same wait for select. Neither means
  // anything unless timeout_valid is set.
  int poll_timeout;
  // check_masks is the lasting record of what to watch. select overwrites the sets it is given, so
  // each wait works on the copy in ready_masks.
  fd_set check_masks[3];
  fd_set ready_masks[3];
  // Under poll this is the number of entries in poll_fds; under select it is the highest watched
  // fd plus one. Zero means nothing is watched in both cases.
  int num_fds;
  struct timeval select_timeout;
  int timeout_valid;
} kvt_notifier;

struct {
  event_timer *first_timer;
  // Counts timers ever created, not those pending. It never goes down, which keeps ids unique; the
  // first is 1.
  int num_timers;
} timer_list;

int event_source_head;

// The wake-up pipe; not a file handler, so it never keeps the loop alive.
int wake_pipe[2] = {-1, -1};
} // namespace

struct async_signal_handler {
  // This type can be written from a real signal handler while the loop reads it. The flag of
  // async_event_handler is a plain int and is meant for the loop's own thread.
  volatile sig_atomic_t ready;
  async_signal_handler *next_handler;
  sig_handler_func *proc;
  kvt_client_data client_data;
};

struct async_event_handler {
  int ready;
  async_event_handler *next_handler;
  async_event_handler_func *proc;
  kvt_client_data client_data;
};

static struct {
  async_signal_handler *first_handler;
  async_signal_handler *last_handler;
} sighandler_list;

static struct {
  async_event_handler *first_handler;
  async_event_handler *last_handler;
} async_event_handler_list;

int event_loop_uses_poll(void) { return use_poll; }

// Creates the pipe on first use. If that fails both ends stay at -1, which the other pipe
// functions test for, and a later call tries again.
static void ensure_wake_pipe(void) {
  if (wake_pipe[0] >= 0)
    return;
  if (pipe(wake_pipe) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
    return;
  }
  for (int fd : wake_pipe) {
    // Non-blocking on both ends: a full pipe must not hang a signal handler, and draining must
    // stop when the pipe is empty. Close-on-exec keeps the pipe out of programs started from here.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

int kvt_wake_fd(void) {
  ensure_wake_pipe();
  return wake_pipe[0];
}

// May run inside a signal handler, so it restores errno for the interrupted code and never creates
// the pipe itself.
void kvt_wake_event_loop(void) {
  if (wake_pipe[1] >= 0) {
    int saved = errno;
    char c = 0;
    if (write(wake_pipe[1], &c, 1) < 0) {
      // A full pipe already wakes the loop.
    }
    errno = saved;
  }
}

static void drain_wake_pipe(void) {
  char buf[64];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], buf, sizeof buf) > 0) {
  }
}

static void async_queue_event(event_handler_func *proc, long data) {
  queued_event *e = static_cast<queued_event *>(xmalloc(sizeof(queued_event)));
  e->proc = proc;
  e->data = data;
  e->next = nullptr;
  if (event_queue_last == nullptr)
    event_queue_first = e;
  else
    event_queue_last->next = e;
  event_queue_last = e;
}

// The scan starts over from the head after each call, because a callback may mark, add or delete
// handlers. Handlers created earlier therefore go first when several are ready.
static int invoke_async_signal_handlers(void) {
  int any_ready = 0;
  while (1) {
    async_signal_handler *h;
    for (h = sighandler_list.first_handler; h != nullptr; h = h->next_handler)
      if (h->ready)
        break;
    if (h == nullptr)
      break;
    any_ready = 1;
    // Cleared before the call, so that a signal arriving while the callback runs marks the handler
    // again and is not lost.
    h->ready = 0;
    (*h->proc)(h->client_data);
  }
  return any_ready;
}

// Runs either all ready signal handlers or one queued event, never both, and returns 1 if it ran
// something. Signals are thus looked at again between any two queued events.
static int process_event(void) {
  if (invoke_async_signal_handlers())
    return 1;
  if (event_queue_first != nullptr) {
    queued_event *e = event_queue_first;
    event_handler_func *proc = e->proc;
    long data = e->data;
    event_queue_first = e->next;
    if (event_queue_first == nullptr)
      event_queue_last = nullptr;
    // The entry is unlinked and freed before its callback runs. The callback may throw, and the
    // event must then be neither leaked nor run a second time.
    xfree(e);
    (*proc)(data);
    return 1;
  }
  return 0;
}

// The event carries the fd and not a pointer to the handler, so if the handler was deleted while
// the event was queued the search finds nothing and the event is dropped.
static void handle_file_event(long event_file_desc) {
  int fd = static_cast<int>(event_file_desc);
  for (file_handler *fh = kvt_notifier.first_file_handler; fh != nullptr; fh = fh->next_file) {
    if (fh->fd != fd)
      continue;
    int mask;
    if (use_poll) {
      int error_mask = POLLHUP | POLLERR | POLLNVAL;
      // A hangup with data still to read is no error yet: the writer
      // closed after its last lines, which are read first.
      if ((fh->ready_mask & (POLLHUP | POLLIN)) == (POLLHUP | POLLIN) && (fh->mask & POLLIN))
        fh->ready_mask &= ~POLLHUP;
      // The error bits are let through even though nobody asked for them, since poll reports them
      // regardless of the requested events; the callback then learns of them through its error
      // argument.
      mask = fh->ready_mask & (fh->mask | error_mask);
      if (fh->ready_mask & error_mask) {
        if (fh->ready_mask & POLLHUP)
          printf_unfiltered(_("Hangup detected on fd %d\n"), fd);
        if (fh->ready_mask & POLLERR)
          printf_unfiltered(_("Error detected on fd %d\n"), fd);
        if (fh->ready_mask & POLLNVAL)
          printf_unfiltered(_("Invalid or non-`poll'able fd %d\n"), fd);
        fh->error = 1;
      } else
        fh->error = 0;
    } else {
      if (fh->ready_mask & KVT_EXCEPTION) {
        printf_unfiltered(_("Exception condition detected on fd %d\n"), fd);
        fh->error = 1;
      } else
        fh->error = 0;
      mask = fh->ready_mask & fh->mask;
    }
    // Cleared before the callback, which may throw: a value left here would look like a queued
    // event and the fd would never be queued again. The mask is 0, and the callback is not run,
    // when the handler was registered afresh after the event was queued.
    fh->ready_mask = 0;
    if (mask != 0)
      (*fh->proc)(fh->error, fh->client_data);
    break;
  }
}

// Set i stands for the bit KVT_READABLE << i, which gives read, write and exception in the order
// select takes its sets. Bits missing from MASK are cleared, so a repeated call replaces the
// earlier choice.
static void select_register(int fd, int mask) {
  for (int i = 0; i < 3; i++) {
    int bit = KVT_READABLE << i;
    if (mask & bit)
      FD_SET(fd, &kvt_notifier.check_masks[i]);
    else
      FD_CLR(fd, &kvt_notifier.check_masks[i]);
  }
  if (kvt_notifier.num_fds <= fd)
    kvt_notifier.num_fds = fd + 1;
}

// Registers FD, or gives an fd that already has a handler a new callback, data and mask in place.
// MASK must be in the bits of the current mode, as add_file_handler passes it.
void create_file_handler(int fd, int mask, handler_func *proc, kvt_client_data client_data) {
  file_handler *fh;
  for (fh = kvt_notifier.first_file_handler; fh != nullptr; fh = fh->next_file)
    if (fh->fd == fd)
      break;
  if (fh == nullptr) {
    // An fd_set has room only for descriptors below FD_SETSIZE; poll has no such limit.
    if (fd < 0 || (!use_poll && fd >= FD_SETSIZE))
      internal_error(__FILE__, __LINE__, _("use_poll without HAVE_POLL"));
    fh = static_cast<file_handler *>(xzalloc(sizeof(file_handler)));
    fh->fd = fd;
    fh->ready_mask = 0;
    fh->next_file = kvt_notifier.first_file_handler;
    kvt_notifier.first_file_handler = fh;
    if (use_poll) {
      kvt_notifier.num_fds++;
      kvt_notifier.poll_fds = static_cast<struct pollfd *>(
          xrealloc(kvt_notifier.poll_fds, sizeof(struct pollfd) * kvt_notifier.num_fds));
      // The array has just grown by one, so the new descriptor takes the last slot.
      struct pollfd *p = &kvt_notifier.poll_fds[kvt_notifier.num_fds - 1];
      p->fd = fd;
      p->events = mask;
      p->revents = 0;
    } else
      select_register(fd, mask);
  }
  fh->proc = proc;
  fh->client_data = client_data;
  fh->mask = mask;
}

// The switch to select carries every handler registered under poll along.
static void switch_to_select(void) {
  use_poll = 0;
  xfree(kvt_notifier.poll_fds);
  kvt_notifier.poll_fds = nullptr;
  // The count of poll entries is useless as select's bound, so it restarts at 0 and
  // select_register raises it to the highest fd plus one.
  kvt_notifier.num_fds = 0;
  for (int i = 0; i < 3; i++)
    FD_ZERO(&kvt_notifier.check_masks[i]);
  for (file_handler *fh = kvt_notifier.first_file_handler; fh; fh = fh->next_file) {
    // Poll bits mean nothing to select, so each handler gets the pair that add_file_handler uses
    // in select mode. Clearing ready_mask turns file events still queued into no-ops, and the next
    // wait finds the descriptors again.
    fh->mask = KVT_READABLE | KVT_EXCEPTION;
    fh->ready_mask = 0;
    if (fh->fd < FD_SETSIZE)
      select_register(fh->fd, fh->mask);
  }
}

void add_file_handler(int fd, handler_func *proc, kvt_client_data client_data) {
  ensure_wake_pipe();
  if (use_poll) {
    struct pollfd fds;
    fds.fd = fd;
    fds.events = POLLIN;
    fds.revents = 0;
    // Asks poll about this one fd without waiting. POLLNVAL means poll cannot handle it, and as
    // one wait uses one mechanism, all handlers have to change over together.
    if (poll(&fds, 1, 0) == 1 && (fds.revents & POLLNVAL))
      switch_to_select();
  }
  if (use_poll)
    create_file_handler(fd, POLLIN, proc, client_data);
  else
    create_file_handler(fd, KVT_READABLE | KVT_EXCEPTION, proc, client_data);
}

void delete_file_handler(int fd) {
  file_handler *fh, *prev_ptr = nullptr;
  for (fh = kvt_notifier.first_file_handler; fh != nullptr; fh = fh->next_file)
    if (fh->fd == fd)
      break;
  if (fh == nullptr)
    return;

  if (use_poll) {
    // Copies every entry but this fd's into an array one smaller. Removing the last one leaves a
    // null array and a count of 0, and the next wait then reports that nothing is left.
    int j = 0;
    struct pollfd *new_poll_fds = nullptr;
    if (kvt_notifier.num_fds > 1)
      new_poll_fds = static_cast<struct pollfd *>(
          xmalloc(sizeof(struct pollfd) * (kvt_notifier.num_fds - 1)));
    for (int i = 0; i < kvt_notifier.num_fds; i++)
      if (kvt_notifier.poll_fds[i].fd != fd && new_poll_fds != nullptr)
        new_poll_fds[j++] = kvt_notifier.poll_fds[i];
    xfree(kvt_notifier.poll_fds);
    kvt_notifier.poll_fds = new_poll_fds;
    kvt_notifier.num_fds--;
  } else {
    for (int i = 0; i < 3; i++)
      if (fh->mask & (KVT_READABLE << i))
        FD_CLR(fd, &kvt_notifier.check_masks[i]);
    // Only removing the highest fd can lower the bound. With 0 and 5 watched it is 6; after 5 is
    // deleted the scan goes down to 0 and sets it to 1. If nothing is found i ends at -1 and the
    // bound at 0.
    if (fd + 1 == kvt_notifier.num_fds) {
      int i;
      for (i = kvt_notifier.num_fds - 1; i >= 0; i--)
        if (FD_ISSET(i, &kvt_notifier.check_masks[0]) ||
            FD_ISSET(i, &kvt_notifier.check_masks[1]) ||
            FD_ISSET(i, &kvt_notifier.check_masks[2]))
          break;
      kvt_notifier.num_fds = i + 1;
    }
  }

  fh->mask = 0;
  if (fh == kvt_notifier.first_file_handler)
    kvt_notifier.first_file_handler = fh->next_file;
  else {
    for (prev_ptr = kvt_notifier.first_file_handler; prev_ptr->next_file != fh;
         prev_ptr = prev_ptr->next_file)
      ;
    prev_ptr->next_file = fh->next_file;
  }
  xfree(fh);
}

// Waits for descriptors and queues one event for each ready one; no file callback runs here.
// Returns -1 when nothing is registered, else 0, also after a timeout or an interrupting signal. A
// zero BLOCK only looks and returns at once.
static int kvt_wait_for_event(int block) {
  // Output still in the buffers has to appear before the program may go to sleep.
  kvt_flush(kvt_stdout);
  kvt_flush(kvt_stderr);

  if (kvt_notifier.num_fds == 0)
    return -1;

  int num_found = 0;
  int wake_ready = 0;
  if (use_poll) {
    // -1 makes poll wait without limit, which is right only when no timer is pending; poll_timers
    // has to run before a blocking wait for that to hold.
    int timeout = !block ? 0 : kvt_notifier.timeout_valid ? kvt_notifier.poll_timeout : -1;
    int n = kvt_notifier.num_fds;
    // One more slot for the wake-up pipe.
    struct pollfd *fds = static_cast<struct pollfd *>(alloca(sizeof(struct pollfd) * (n + 1)));
    memcpy(fds, kvt_notifier.poll_fds, sizeof(struct pollfd) * n);
    int total = n;
    if (wake_pipe[0] >= 0) {
      fds[n].fd = wake_pipe[0];
      fds[n].events = POLLIN;
      fds[n].revents = 0;
      total++;
    }
    num_found = poll(fds, total, timeout);
    if (num_found == -1 && errno != EINTR)
      perror_with_name(("poll"));
    // A signal interrupted the wait. Counting this as nothing found skips the dispatch below, and
    // the caller goes on to run the handler that the signal marked.
    if (num_found < 0)
      num_found = 0;
    if (total > n && fds[n].revents) {
      wake_ready = 1;
      // The wake-up pipe has no file handler, so it must not count among the descriptors to be
      // dispatched.
      num_found--;
    }
    // Brings the reported events back to the lasting array, which the dispatch below reads; the
    // pipe's extra slot stays behind.
    memcpy(kvt_notifier.poll_fds, fds, sizeof(struct pollfd) * n);
  } else {
    struct timeval select_timeout;
    struct timeval *timeout_p;
    if (!block) {
      select_timeout.tv_sec = 0;
      select_timeout.tv_usec = 0;
      timeout_p = &select_timeout;
    } else if (kvt_notifier.timeout_valid) {
      select_timeout = kvt_notifier.select_timeout;
      timeout_p = &select_timeout;
    } else
      timeout_p = nullptr;
    for (int i = 0; i < 3; i++)
      kvt_notifier.ready_masks[i] = kvt_notifier.check_masks[i];
    int nfds = kvt_notifier.num_fds;
    if (wake_pipe[0] >= 0 && wake_pipe[0] < FD_SETSIZE) {
      FD_SET(wake_pipe[0], &kvt_notifier.ready_masks[0]);
      // select looks only at descriptors below its bound, so the bound may have to grow to take in
      // the pipe. num_fds itself stays as it is, as it decides whether the loop has anything left
      // to wait for.
      if (nfds <= wake_pipe[0])
        nfds = wake_pipe[0] + 1;
    }
    num_found = kvt_select(nfds, &kvt_notifier.ready_masks[0], &kvt_notifier.ready_masks[1],
                           &kvt_notifier.ready_masks[2], timeout_p);
    if (num_found == -1) {
      // After a failure the sets cannot be relied on, and the pipe test below reads them even when
      // the call was merely interrupted.
      for (int i = 0; i < 3; i++)
        FD_ZERO(&kvt_notifier.ready_masks[i]);
      if (errno != EINTR)
        perror_with_name(("select"));
      num_found = 0;
    }
    if (wake_pipe[0] >= 0 && wake_pipe[0] < FD_SETSIZE &&
        FD_ISSET(wake_pipe[0], &kvt_notifier.ready_masks[0])) {
      wake_ready = 1;
      num_found--;
    }
  }
  // Drained before the caller looks at the ready flags. A byte written after this stays in the
  // pipe and cuts the next wait short, so no mark goes unnoticed.
  if (wake_ready)
    drain_wake_pipe();

  if (use_poll) {
    for (int i = 0; i < kvt_notifier.num_fds && num_found > 0; i++) {
      int revents = kvt_notifier.poll_fds[i].revents;
      if (!revents)
        continue;
      num_found--;
      file_handler *fh;
      for (fh = kvt_notifier.first_file_handler; fh != nullptr; fh = fh->next_file)
        if (fh->fd == kvt_notifier.poll_fds[i].fd)
          break;
      if (fh == nullptr)
        continue;
      // At most one event per fd is queued at a time; while one is pending a new report just
      // replaces the mask it will see.
      if (fh->ready_mask == 0)
        async_queue_event(handle_file_event, fh->fd);
      fh->ready_mask = revents;
    }
  } else {
    for (file_handler *fh = kvt_notifier.first_file_handler; fh != nullptr && num_found > 0;
         fh = fh->next_file) {
      int mask = 0;
      if (FD_ISSET(fh->fd, &kvt_notifier.ready_masks[0]))
        mask |= KVT_READABLE;
      if (FD_ISSET(fh->fd, &kvt_notifier.ready_masks[1]))
        mask |= KVT_WRITABLE;
      if (FD_ISSET(fh->fd, &kvt_notifier.ready_masks[2]))
        mask |= KVT_EXCEPTION;
      if (!mask)
        continue;
      num_found--;
      if (fh->ready_mask == 0)
        async_queue_event(handle_file_event, fh->fd);
      fh->ready_mask = mask;
    }
  }
  return 0;
}

// ---- Timers ----

static void timeval_now(long *sec, long *usec) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  *sec = tv.tv_sec;
  *usec = tv.tv_usec;
}

// Returns an id for delete_timer. At 0.7 s past the second, 1500 ms gives one second more and
// 700000 + 500000 = 1200000 microseconds, which is carried over into two seconds more and 200000.
int create_timer(int milliseconds, timer_handler_func *proc, kvt_client_data client_data) {
  long sec, usec;
  timeval_now(&sec, &usec);
  long when_sec = sec + milliseconds / 1000;
  long when_usec = usec + (milliseconds % 1000) * 1000;
  if (when_usec > 999999) {
    when_sec += 1;
    when_usec -= 1000000;
  }
  event_timer *timer_ptr = static_cast<event_timer *>(xmalloc(sizeof(event_timer)));
  timer_ptr->when_sec = when_sec;
  timer_ptr->when_usec = when_usec;
  timer_ptr->proc = proc;
  timer_ptr->client_data = client_data;
  timer_list.num_timers++;
  timer_ptr->timer_id = timer_list.num_timers;

  event_timer *prev_timer = nullptr, *timer_index;
  for (timer_index = timer_list.first_timer; timer_index != nullptr;
       timer_index = timer_index->next) {
    // Stops at the first timer due strictly later, so timers due at the same moment run in the
    // order they were created.
    if (timer_index->when_sec > when_sec ||
        (timer_index->when_sec == when_sec && timer_index->when_usec > when_usec))
      break;
    prev_timer = timer_index;
  }
  timer_ptr->next = timer_index;
  if (prev_timer == nullptr)
    timer_list.first_timer = timer_ptr;
  else
    prev_timer->next = timer_ptr;
  // The wait worked out earlier may belong to a different first timer; poll_timers works it out
  // anew.
  kvt_notifier.timeout_valid = 0;
  return timer_ptr->timer_id;
}

// An id that is unknown, or whose timer has already fired, is ignored.
void delete_timer(int id) {
  event_timer *timer_ptr, *prev_timer = nullptr;
  for (timer_ptr = timer_list.first_timer; timer_ptr != nullptr; timer_ptr = timer_ptr->next) {
    if (timer_ptr->timer_id == id)
      break;
    prev_timer = timer_ptr;
  }
  if (timer_ptr == nullptr)
    return;
  if (prev_timer == nullptr)
    timer_list.first_timer = timer_ptr->next;
  else
    prev_timer->next = timer_ptr->next;
  xfree(timer_ptr);
  kvt_notifier.timeout_valid = 0;
}

static void handle_timer_event(long) {
  long sec, usec;
  // The clock is read once for the whole pass, so a callback that sets itself up again for later
  // does not keep this loop going. If an earlier event already ran the due timers, nothing
  // happens.
  timeval_now(&sec, &usec);
  event_timer *timer_ptr = timer_list.first_timer;
  while (timer_ptr != nullptr) {
    if (timer_ptr->when_sec > sec ||
        (timer_ptr->when_sec == sec && timer_ptr->when_usec > usec))
      break;
    event_timer *saved = timer_ptr;
    // Taken off the list before the call, so the callback can create or delete timers freely, its
    // own id included. The next round starts from the new head for the same reason.
    timer_list.first_timer = timer_ptr->next;
    (*saved->proc)(saved->client_data);
    xfree(saved);
    timer_ptr = timer_list.first_timer;
  }
  kvt_notifier.timeout_valid = 0;
}

static void poll_timers(void) {
  if (timer_list.first_timer == nullptr) {
    kvt_notifier.timeout_valid = 0;
    return;
  }
  long sec, usec;
  timeval_now(&sec, &usec);
  long delta_sec = timer_list.first_timer->when_sec - sec;
  long delta_usec = timer_list.first_timer->when_usec - usec;
  // Borrows a second: due at 10 s 100000 and now 8 s 900000 gives 2 and -800000, which becomes 1 s
  // 200000.
  if (delta_usec < 0) {
    delta_sec -= 1;
    delta_usec += 1000000;
  }
  if (delta_sec < 0 || (delta_sec == 0 && delta_usec == 0)) {
    // The first timer is already due. Its callback goes through the queue like other events, and
    // the zero timeout keeps the coming wait from sleeping.
    async_queue_event(handle_timer_event, 0);
    delta_sec = 0;
    delta_usec = 0;
  }
  if (use_poll)
    kvt_notifier.poll_timeout = delta_sec * 1000 + (delta_usec + 999) / 1000;
  else {
    kvt_notifier.select_timeout.tv_sec = delta_sec;
    kvt_notifier.select_timeout.tv_usec = delta_usec;
  }
  kvt_notifier.timeout_valid = 1;
}

// ---- Asynchronous handlers ----

async_signal_handler *create_async_signal_handler(sig_handler_func *proc,
                                                  kvt_client_data client_data) {
  auto *h = static_cast<async_signal_handler *>(xmalloc(sizeof(async_signal_handler)));
  h->ready = 0;
  h->next_handler = nullptr;
  h->proc = proc;
  h->client_data = client_data;
  if (sighandler_list.first_handler == nullptr)
    sighandler_list.first_handler = h;
  else
    sighandler_list.last_handler->next_handler = h;
  sighandler_list.last_handler = h;
  // Creates the pipe now, in ordinary code, so that it exists by the time a signal handler wants
  // to write to it.
  ensure_wake_pipe();
  return h;
}

void call_async_signal_handler(async_signal_handler *handler) {
  (*handler->proc)(handler->client_data);
}

// Sets the flag only. If the loop may be asleep, kvt_wake_event_loop has to follow, as in
// kvt_call_async_signal_handler.
void mark_async_signal_handler(async_signal_handler *h) { h->ready = 1; }

// Unlinks and frees the handler and clears the caller's pointer. A handler that is not on the list
// trips the assertion.
void delete_async_signal_handler(async_signal_handler **async_handler_ptr) {
  async_signal_handler *prev_ptr;
  if (sighandler_list.first_handler == *async_handler_ptr) {
    sighandler_list.first_handler = (*async_handler_ptr)->next_handler;
    if (sighandler_list.first_handler == nullptr)
      sighandler_list.last_handler = nullptr;
  } else {
    prev_ptr = sighandler_list.first_handler;
    while (prev_ptr && prev_ptr->next_handler != *async_handler_ptr)
      prev_ptr = prev_ptr->next_handler;
    kvt_assert(prev_ptr);
    prev_ptr->next_handler = (*async_handler_ptr)->next_handler;
    // The tail has to move back as well, or the next handler created would be linked to freed
    // memory.
    if (sighandler_list.last_handler == *async_handler_ptr)
      sighandler_list.last_handler = prev_ptr;
  }
  xfree(*async_handler_ptr);
  *async_handler_ptr = nullptr;
}

async_event_handler *create_async_event_handler(async_event_handler_func *proc,
                                                kvt_client_data client_data) {
  auto *h = static_cast<async_event_handler *>(xmalloc(sizeof(async_event_handler)));
  h->ready = 0;
  h->next_handler = nullptr;
  h->proc = proc;
  h->client_data = client_data;
  if (async_event_handler_list.first_handler == nullptr)
    async_event_handler_list.first_handler = h;
  else
    async_event_handler_list.last_handler->next_handler = h;
  async_event_handler_list.last_handler = h;
  return h;
}

// Does not wake the loop. The mark is picked up when kvt_do_one_event next goes through its
// sources, which it does before it blocks.
void mark_async_event_handler(async_event_handler *h) { h->ready = 1; }

void delete_async_event_handler(async_event_handler **async_handler_ptr) {
  async_event_handler *prev_ptr;
  if (async_event_handler_list.first_handler == *async_handler_ptr) {
    async_event_handler_list.first_handler = (*async_handler_ptr)->next_handler;
    if (async_event_handler_list.first_handler == nullptr)
      async_event_handler_list.last_handler = nullptr;
  } else {
    prev_ptr = async_event_handler_list.first_handler;
    while (prev_ptr && prev_ptr->next_handler != *async_handler_ptr)
      prev_ptr = prev_ptr->next_handler;
    kvt_assert(prev_ptr);
    prev_ptr->next_handler = (*async_handler_ptr)->next_handler;
    if (async_event_handler_list.last_handler == *async_handler_ptr)
      async_event_handler_list.last_handler = prev_ptr;
  }
  xfree(*async_handler_ptr);
  *async_handler_ptr = nullptr;
}

namespace {
// A copy of what a marked handler should call, owned by the queued event and freed by
// invoke_async_event_handler.
struct async_event_handler_data {
  async_event_handler_func *proc;
  kvt_client_data client_data;
};
} // namespace

static void invoke_async_event_handler(long data) {
  // The pointer travels through the queue as a long, which needs a long as wide as a pointer.
  auto *hdata = reinterpret_cast<async_event_handler_data *>(data);
  async_event_handler_func *proc = hdata->proc;
  kvt_client_data client_data = hdata->client_data;
  // Freed before the call, since the callback may throw.
  xfree(hdata);
  (*proc)(client_data);
}

static void check_async_event_handlers(void) {
  for (async_event_handler *h = async_event_handler_list.first_handler; h != nullptr;
       h = h->next_handler)
    if (h->ready) {
      // Several marks made before this point lead to a single call; one made later queues another.
      h->ready = 0;
      auto *hdata =
          static_cast<async_event_handler_data *>(xmalloc(sizeof(async_event_handler_data)));
      // Copied because the handler may be deleted before the event runs. The queued call still
      // takes place in that case.
      hdata->proc = h->proc;
      hdata->client_data = h->client_data;
      async_queue_event(invoke_async_event_handler, reinterpret_cast<long>(hdata));
    }
}

// ---- The loop ----

int kvt_do_one_event(void) {
  // Finishes work already waiting before looking for more. Returns 1 to be called again and -1
  // when there is nothing left to wait for.
  if (process_event())
    return 1;

  // Visits each source once, whatever the starting point, without blocking. The timer check among
  // them also sets the timeout for the blocking wait below.
  for (int current = 0; current < 3; current++) {
    switch (event_source_head) {
    case 0:
      poll_timers();
      break;
    case 1:
      kvt_wait_for_event(0);
      break;
    case 2:
      check_async_event_handlers();
      break;
    }
    event_source_head++;
    if (event_source_head == 3)
      event_source_head = 0;
  }

  if (process_event())
    return 1;
  // Reached only when no source had anything to run, so sleeping holds up no queued event.
  if (kvt_wait_for_event(1) < 0)
    return -1;
  process_event();
  return 1;
}

void start_event_loop(void) {
  while (1) {
    int result = 0;
    kvt_exception e = kvt_catch(uiout, mask_all, [&] {
      leave_if_terminated();
      result = kvt_do_one_event();
    });
    // An error in a callback ends that one command and not the loop: it is reported, input is
    // turned on again and a new prompt is shown. result may not have been set in this case, so it
    // is not looked at.
    if (e.reason < 0) {
      exception_print(kvt_stderr, e);
      async_enable_stdin();
      display_kvt_prompt(nullptr);
      if (after_char_processing_hook)
        (*after_char_processing_hook)();
      continue;
    }
    if (result < 0)
      break;
  }
}

// ---- Host helpers ----

int kvt_select(int n, fd_set *readfds, fd_set *writefds, fd_set *exceptfds,
               struct timeval *timeout) {
  return select(n, readfds, writefds, exceptfds, timeout);
}

void kvt_call_async_signal_handler(async_signal_handler *handler, int immediate_p) {
  if (immediate_p)
    call_async_signal_handler(handler);
  else {
    // The flag goes first. If the byte came first, the loop could wake, drain the pipe, find
    // nothing marked and go back to sleep.
    mark_async_signal_handler(handler);
    kvt_wake_event_loop();
  }
}
