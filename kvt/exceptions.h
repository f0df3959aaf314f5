// Catch sites.  A catch site saves the current output builder and the
// cleanup chain, runs its body with an empty chain, and restores both when
// the body ends, normally or by an exception.  An exception whose reason is
// not in the mask is thrown on to the next outer site (which runs that
// site's cleanups first, as every throw does).
#ifndef KVT_EXCEPTIONS_H
#define KVT_EXCEPTIONS_H

#include <new>
#include <stdexcept>

#include "kvt/defs.h"

extern ui_out *uiout;

struct catch_site_state {
  ui_out *saved_uiout;
  cleanup *saved_chain;
  explicit catch_site_state(ui_out *builder) : saved_uiout(uiout), saved_chain(save_cleanups()) {
    uiout = builder;
  }
  void pop() {
    // Cleanups made inside the site and left behind (a callee that
    // returned, or a destructor that ran while an error went by, without
    // running its own) cannot run in the caller's chain: their records go
    // here rather than being lost.
    discard_cleanups(nullptr);
    restore_cleanups(saved_chain);
    uiout = saved_uiout;
  }
};

// Runs BODY; a host allocation that fails in it (a container that cannot
// grow) goes on as the error of exhausted memory, which runs the cleanups
// and meets the catch site's mask as any error does: it ends the command,
// not the debugger.
template <typename F> void run_with_allocation_errors(F &&body) {
  try {
    body();
  } catch (const std::bad_alloc &) {
    throw_exhausted_memory();
  } catch (const std::length_error &) {
    throw_exhausted_memory();
  }
}

template <typename F> kvt_exception kvt_catch(ui_out *builder, int mask, F &&body) {
  catch_site_state site(builder);
  try {
    run_with_allocation_errors(body);
  } catch (const kvt_exception &e) {
    site.pop();
    if (mask & RETURN_MASK(e.reason))
      return e;
    throw_exception(e);
  }
  site.pop();
  return exception_none;
}

#endif
