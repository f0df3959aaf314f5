// INTERIM: see interim-core.h.  Weak definitions of the saved thread state
// of a call into the program.  Goes when the inferior-call code lands.
#include "kvt/frame/interim-core.h"

#define KVT_INTERIM __attribute__((weak))

// ---- Run control ----

struct inferior_thread_state {
  regcache *registers;
};
KVT_INTERIM inferior_thread_state *save_inferior_thread_state(void) {
  return new inferior_thread_state{regcache_dup(get_current_regcache())};
}
KVT_INTERIM regcache *get_inferior_thread_state_regcache(inferior_thread_state *s) {
  return s->registers;
}
KVT_INTERIM void restore_inferior_thread_state(inferior_thread_state *s) {
  regcache_cpy(get_current_regcache(), s->registers);
  regcache_xfree(s->registers);
  delete s;
}
KVT_INTERIM void discard_inferior_thread_state(inferior_thread_state *s) {
  regcache_xfree(s->registers);
  delete s;
}
