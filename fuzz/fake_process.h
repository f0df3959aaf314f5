// The part every fake process layer of the tests and fuzz targets shares:
// its target_ops, named and set up as a process stratum whose threads are
// alive, pushed with a process of one thread and taken down again.  Each
// fake sets the methods it serves between init_ops() and push().
#ifndef FUZZ_FAKE_PROCESS_H
#define FUZZ_FAKE_PROCESS_H

#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"

struct fake_process {
  target_ops ops{};

  static int one(target_ops *) { return 1; }
  static int alive(target_ops *, ptid_t) { return 1; }

  void init_ops(const char *name) {
    ops.to_shortname = name;
    ops.to_longname = name;
    ops.to_doc = "";
    ops.to_stratum = process_stratum;
    ops.to_thread_alive = alive;
    ops.to_magic = OPS_MAGIC;
  }

  // Pushes the layer with a process whose one thread is THREAD.
  void push(ptid_t thread) {
    push_target(&ops);
    inferior_appeared(current_inferior(), thread.pid);
    add_thread_silent(thread);
    switch_to_thread(thread);
  }

  // Drops the process and pops the layer.
  void pop() {
    int pid = inferior_ptid.pid;
    switch_to_thread(null_ptid);
    if (pid != 0)
      exit_inferior_silent(pid);
    if (target_is_pushed(&ops))
      unpush_target(&ops);
  }
};

#endif
