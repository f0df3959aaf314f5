// Continuations: work an execution command leaves for the thread's or the
// inferior's next stop (the next step of "step 3", the return value of
// "finish", the end of an attach), run or discarded by the event loop.
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/inferior.h"
#include "kvt/target/thread.h"

struct continuation {
  continuation *next;
  continuation_ftype *function;
  continuation_free_arg_ftype *free_arg;
  void *arg;
};

static void make_continuation(continuation **pmy_chain, continuation_ftype *function, void *arg,
                              continuation_free_arg_ftype *free_arg) {
  continuation *c = new continuation{nullptr, function, free_arg, arg};
  // Appended: continuations run in the order they were added.
  while (*pmy_chain != nullptr)
    pmy_chain = &(*pmy_chain)->next;
  *pmy_chain = c;
}

// Runs the chain taken off its owner first, so a continuation that adds
// new ones (the next step of a counted step) adds them for the next stop.
static void do_my_continuations(continuation **list) {
  continuation *c = *list;
  *list = nullptr;
  while (c != nullptr) {
    continuation *next = c->next;
    try {
      c->function(c->arg);
    } catch (...) {
      for (continuation *rest = c; rest != nullptr;) {
        continuation *n = rest->next;
        if (rest->free_arg != nullptr)
          rest->free_arg(rest->arg);
        delete rest;
        rest = n;
      }
      throw;
    }
    if (c->free_arg != nullptr)
      c->free_arg(c->arg);
    delete c;
    c = next;
  }
}

static void discard_my_continuations(continuation **list) {
  continuation *c = *list;
  *list = nullptr;
  while (c != nullptr) {
    continuation *next = c->next;
    if (c->free_arg != nullptr)
      c->free_arg(c->arg);
    delete c;
    c = next;
  }
}

void add_continuation(thread_info *thread, continuation_ftype *func, void *arg,
                      continuation_free_arg_ftype *free_arg) {
  make_continuation(&thread->continuations, func, arg, free_arg);
}

void add_intermediate_continuation(thread_info *thread, continuation_ftype *func, void *arg,
                                   continuation_free_arg_ftype *free_arg) {
  make_continuation(&thread->intermediate_continuations, func, arg, free_arg);
}

void add_inferior_continuation(continuation_ftype *func, void *arg,
                               continuation_free_arg_ftype *free_arg) {
  make_continuation(&current_inferior()->continuations, func, arg, free_arg);
}

void do_all_inferior_continuations(void) { do_my_continuations(&current_inferior()->continuations); }

void discard_all_inferior_continuations(inferior *inf) {
  discard_my_continuations(&inf->continuations);
}

void do_all_continuations_thread(thread_info *thread) {
  do_my_continuations(&thread->continuations);
}

void do_all_intermediate_continuations_thread(thread_info *thread) {
  do_my_continuations(&thread->intermediate_continuations);
}

void discard_all_continuations_thread(thread_info *thread) {
  discard_my_continuations(&thread->continuations);
}

void discard_all_intermediate_continuations_thread(thread_info *thread) {
  discard_my_continuations(&thread->intermediate_continuations);
}

// The all-threads forms: the current inferior's first, then every thread's.
void do_all_continuations(void) {
  if (!ptid_equal(inferior_ptid, null_ptid) || current_inferior() != nullptr)
    do_all_inferior_continuations();
  for (thread_info *tp = thread_list; tp != nullptr;) {
    thread_info *next = tp->next;
    do_all_continuations_thread(tp);
    tp = next;
  }
}

void do_all_intermediate_continuations(void) {
  for (thread_info *tp = thread_list; tp != nullptr;) {
    thread_info *next = tp->next;
    do_all_intermediate_continuations_thread(tp);
    tp = next;
  }
}

void discard_all_continuations(void) {
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
    discard_all_inferior_continuations(inf);
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    discard_all_continuations_thread(tp);
}

void discard_all_intermediate_continuations(void) {
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    discard_all_intermediate_continuations_thread(tp);
}
