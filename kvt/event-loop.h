// The single-threaded event loop: queued events, file descriptors, timers,
// and asynchronous signal and event handlers.
#ifndef KVT_EVENT_LOOP_H
#define KVT_EVENT_LOOP_H

#include <sys/select.h>

typedef void *kvt_client_data;
struct async_signal_handler;
struct async_event_handler;
typedef void(handler_func)(int, kvt_client_data);
typedef void(sig_handler_func)(kvt_client_data);
typedef void(async_event_handler_func)(kvt_client_data);
typedef void(timer_handler_func)(kvt_client_data);

#define KVT_READABLE (1 << 1)
#define KVT_WRITABLE (1 << 2)
#define KVT_EXCEPTION (1 << 3)

void start_event_loop(void);
int kvt_do_one_event(void);
void add_file_handler(int fd, handler_func *proc, kvt_client_data client_data);
void create_file_handler(int fd, int mask, handler_func *proc, kvt_client_data client_data);
void delete_file_handler(int fd);
async_signal_handler *create_async_signal_handler(sig_handler_func *proc,
                                                  kvt_client_data client_data);
void delete_async_signal_handler(async_signal_handler **async_handler_ptr);
void mark_async_signal_handler(async_signal_handler *async_handler_ptr);
void call_async_signal_handler(async_signal_handler *handler);
async_event_handler *create_async_event_handler(async_event_handler_func *proc,
                                                kvt_client_data client_data);
void delete_async_event_handler(async_event_handler **async_handler_ptr);
void mark_async_event_handler(async_event_handler *async_handler_ptr);
int create_timer(int milliseconds, timer_handler_func *proc, kvt_client_data client_data);
void delete_timer(int id);

// Wakes a blocking wait from a signal handler: one byte to a pipe the loop
// watches.  Async-signal-safe.
void kvt_wake_event_loop(void);
// The read end of the wake-up pipe, for blocking waits that must see a
// signal at once; -1 when there is none.
int kvt_wake_fd(void);

// Host helpers.
int kvt_select(int n, fd_set *readfds, fd_set *writefds, fd_set *exceptfds,
               struct timeval *timeout);
void kvt_call_async_signal_handler(async_signal_handler *handler, int immediate_p);

// For tests: whether the loop has switched from poll to select.
int event_loop_uses_poll(void);

#endif
