// INTERIM: see interim-core.h.  The frames' three types, taken from the
// standard types, and weak definitions of the saved thread state of a call
// into the program.  Goes when the inferior-call code lands.
#include "kvt/frame/interim-core.h"

#define KVT_INTERIM __attribute__((weak))

// ---- Types and values ----

namespace {
struct kvtarch_data *builtin_types_key;
void *builtin_types_init(kvtarch *arch) {
  interim_frame_types *d = KVTARCH_OBSTACK_ZALLOC(arch, interim_frame_types);
  d->builtin_int = builtin_type(arch)->builtin_int;
  d->builtin_data_ptr = builtin_type(arch)->builtin_data_ptr;
  d->builtin_func_ptr = builtin_type(arch)->builtin_func_ptr;
  return d;
}
} // namespace

const interim_frame_types *interim_builtin_types(kvtarch *arch) {
  return static_cast<interim_frame_types *>(kvtarch_data(arch, builtin_types_key));
}

void _initialize_frame_interim_types(void) {
  builtin_types_key = kvtarch_data_register_post_init(builtin_types_init);
}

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
