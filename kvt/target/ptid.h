// Process and thread identifiers: (pid, lwp, tid), passed by value.  A ptid
// argument to an operation that changes thread state is a scope:
// minus_one_ptid is every thread, a pid ptid one process, else one thread.
#ifndef KVT_TARGET_PTID_H
#define KVT_TARGET_PTID_H

#include "kvt/observer.h"

extern ptid_t null_ptid;
extern ptid_t minus_one_ptid;
// The current thread: the one register, frame and memory accesses act on.
extern ptid_t inferior_ptid;

ptid_t ptid_build(int pid, long lwp, long tid);
ptid_t pid_to_ptid(int pid);
inline int ptid_get_pid(ptid_t ptid) { return ptid.pid; }
inline long ptid_get_lwp(ptid_t ptid) { return ptid.lwp; }
inline long ptid_get_tid(ptid_t ptid) { return ptid.tid; }
// Inline: run control compares ptids a hundred times a step.
inline int ptid_equal(ptid_t a, ptid_t b) {
  return a.pid == b.pid && a.lwp == b.lwp && a.tid == b.tid;
}
int ptid_is_pid(ptid_t ptid);
int ptid_match(ptid_t ptid, ptid_t filter);
struct cleanup;
// Restores inferior_ptid when run.
cleanup *save_inferior_ptid(void);

#endif
