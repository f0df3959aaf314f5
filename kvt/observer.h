// Observers: modules attach callbacks to the subjects of observer.def, and
// the module that raises an event notifies them, the most recently
// attached first.
#ifndef KVT_OBSERVER_H
#define KVT_OBSERVER_H

#include <cstdint>

struct bpstat;
struct target_ops;
struct so_list;
struct objfile;
struct thread_info;
struct inferior;
struct kvtarch;
// A thread identity: process, light-weight process and thread.
struct ptid_t {
  int pid;
  long lwp;
  long tid;
};
// A target address; wide enough for every target of the host.
typedef uint64_t CORE_ADDR;

struct observer;

#define KVT_OBSERVER(name, params, args)                                       \
  typedef void(observer_##name##_ftype) params;                                \
  observer *observer_attach_##name(observer_##name##_ftype *f);                \
  void observer_detach_##name(observer *o);                                    \
  void observer_notify_##name params;
#include "kvt/observer.def"
#undef KVT_OBSERVER

extern int observer_debug;
extern int observer_test_first_observer;
extern int observer_test_second_observer;
extern int observer_test_third_observer;
void observer_test_first_notification_function(int);
void observer_test_second_notification_function(int);
void observer_test_third_notification_function(int);

#endif
