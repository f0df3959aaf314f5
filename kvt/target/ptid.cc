// Process and thread identifiers.
#include "kvt/target/ptid.h"

#include "kvt/defs.h"

// Defines the two reserved identifiers and the current thread, and builds, classifies, matches and
// temporarily saves identifiers.
ptid_t null_ptid = {0, 0, 0};
ptid_t minus_one_ptid = {-1, 0, 0};
ptid_t inferior_ptid = {0, 0, 0};

ptid_t ptid_build(int pid, long lwp, long tid) { return ptid_t{pid, lwp, tid}; }

ptid_t pid_to_ptid(int pid) { return ptid_build(pid, 0, 0); }

static void restore_inferior_ptid(void *p) {
  ptid_t *saved = static_cast<ptid_t *>(p);
  inferior_ptid = *saved;
  xfree(saved);
}

// The saved copy lives on the heap until restore_inferior_ptid puts it back and frees it.
cleanup *save_inferior_ptid(void) {
  ptid_t *saved = static_cast<ptid_t *>(xmalloc(sizeof(ptid_t)));
  *saved = inferior_ptid;
  return make_cleanup(restore_inferior_ptid, saved);
}

int ptid_is_pid(ptid_t ptid) {
  // minus_one_ptid also has a zero lwp and tid, so without this test it would pass for a process.
  if (ptid_equal(minus_one_ptid, ptid) || ptid_equal(null_ptid, ptid))
    return 0;
  return ptid.lwp == 0 && ptid.tid == 0;
}

int ptid_match(ptid_t ptid, ptid_t filter) {
  // Spaced as the assertion text reads.
  kvt_assert(!ptid_equal (ptid, minus_one_ptid) && !ptid_equal (ptid, null_ptid));
  if (ptid_equal(filter, minus_one_ptid))
    return 1;
  if (ptid_is_pid(filter) && ptid.pid == filter.pid)
    return 1;
  return ptid_equal(ptid, filter);
}
