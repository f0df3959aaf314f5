// INTERIM: see interim-core.h.  Weak definitions: a value record over the
// architecture's interim register types, and the saved thread state of a
// call into the program.  Goes when the value subsystem and the
// inferior-call code land.
#include "kvt/frame/interim-core.h"

#include <vector>

#include "kvt/frame/user-regs.h"

#define KVT_INTERIM __attribute__((weak))

// ---- Types and values ----

namespace {
struct builtin_types_data {
  interim_frame_types types;
};
struct kvtarch_data *builtin_types_key;
void *builtin_types_init(kvtarch *arch) {
  builtin_types_data *d = KVTARCH_OBSTACK_ZALLOC(arch, builtin_types_data);
  d->types.builtin_int = arch_interim_type(arch, "int", 4, ARCH_TYPE_INT);
  d->types.builtin_data_ptr = arch_interim_type(arch, "void *", kvtarch_ptr_bit(arch) / 8, ARCH_TYPE_INT);
  d->types.builtin_func_ptr =
      arch_interim_type(arch, "void (*)()", kvtarch_ptr_bit(arch) / 8, ARCH_TYPE_INT);
  return d;
}
} // namespace

const interim_frame_types *interim_builtin_types(kvtarch *arch) {
  return &static_cast<builtin_types_data *>(kvtarch_data(arch, builtin_types_key))->types;
}

// A lazy register value is the register as its frame sees it.
static value *register_value_through_frames(value *v) {
  frame_record *frame = frame_find_by_id(VALUE_FRAME_ID(v));
  kvt_assert(frame != NULL);
  return get_frame_register_value(frame, VALUE_REGNUM(v));
}

KVT_INTERIM value *(*interim_register_value_hook)(value *lazy_register_value);

void _initialize_frame_interim_types(void) {
  builtin_types_key = kvtarch_data_register_post_init(builtin_types_init);
  interim_register_value_hook = register_value_through_frames;
}

struct value {
  type *t;
  lval_type lval = not_lval;
  CORE_ADDR address = 0;
  short regnum = -1;
  frame_id fid = null_frame_id;
  int lazy = 0, optimized_out = 0, stack = 0;
  std::vector<unsigned char> contents;
  value *next = nullptr;
  int released = 0;
};
static value *all_values;

KVT_INTERIM value *allocate_value_lazy(type *t) {
  value *v = new value;
  v->t = t;
  v->lazy = 1;
  v->contents.assign(TYPE_LENGTH(t), 0);
  v->next = all_values;
  all_values = v;
  return v;
}
KVT_INTERIM value *allocate_value(type *t) {
  value *v = allocate_value_lazy(t);
  v->lazy = 0;
  return v;
}
KVT_INTERIM value *value_zero(type *t, enum lval_type lv) {
  value *v = allocate_value(t);
  v->lval = lv;
  return v;
}
KVT_INTERIM type *value_type(const value *v) { return v->t; }
KVT_INTERIM int value_lazy(const value *v) { return v->lazy; }
KVT_INTERIM void set_value_lazy(value *v, int val) { v->lazy = val; }
KVT_INTERIM int value_optimized_out(const value *v) { return v->optimized_out; }
KVT_INTERIM void set_value_optimized_out(value *v, int val) { v->optimized_out = val; }
KVT_INTERIM void set_value_stack(value *v, int val) { v->stack = val; }
KVT_INTERIM unsigned char *value_contents_raw(value *v) { return v->contents.data(); }
KVT_INTERIM unsigned char *value_contents_writeable(value *v) {
  if (v->lazy)
    value_fetch_lazy(v);
  return v->contents.data();
}
KVT_INTERIM const unsigned char *value_contents_all(value *v) { return value_contents_writeable(v); }
KVT_INTERIM const unsigned char *value_contents(value *v) { return value_contents_writeable(v); }
KVT_INTERIM CORE_ADDR value_address(const value *v) { return v->address; }
KVT_INTERIM enum lval_type *deprecated_value_lval_hack(value *v) { return &v->lval; }
KVT_INTERIM short *deprecated_value_regnum_hack(value *v) { return &v->regnum; }
KVT_INTERIM frame_id *deprecated_value_frame_id_hack(value *v) { return &v->fid; }
KVT_INTERIM void release_value(value *v) {
  for (value **p = &all_values; *p != nullptr; p = &(*p)->next)
    if (*p == v) {
      *p = v->next;
      v->released = 1;
      return;
    }
}
KVT_INTERIM void value_free(value *v) {
  if (!v->released)
    release_value(v);
  delete v;
}
KVT_INTERIM value *value_mark(void) { return all_values; }
KVT_INTERIM void value_free_to_mark(value *mark) {
  while (all_values != nullptr && all_values != mark) {
    value *v = all_values;
    all_values = v->next;
    delete v;
  }
}
KVT_INTERIM value *value_at_lazy(type *t, CORE_ADDR addr) {
  value *v = allocate_value_lazy(t);
  v->lval = lval_memory;
  v->address = addr;
  return v;
}
// These two use only the value interface, so that they serve the value
// subsystem's records as well as the ones above.
KVT_INTERIM value *value_of_register_lazy(frame_record *frame, int regnum) {
  kvtarch *a = get_frame_arch(frame);
  value *v = allocate_value_lazy(register_type(a, regnum));
  VALUE_LVAL(v) = lval_register;
  VALUE_REGNUM(v) = static_cast<short>(regnum);
  VALUE_FRAME_ID(v) = get_frame_id(frame);
  return v;
}
KVT_INTERIM value *value_of_register(int regnum, frame_record *frame) {
  kvtarch *a = get_frame_arch(frame);
  if (regnum >= kvtarch_num_regs(a) + kvtarch_num_pseudo_regs(a))
    return value_of_user_reg(regnum, frame);
  value *v = get_frame_register_value(frame, regnum);
  if (value_lazy(v))
    value_fetch_lazy(v);
  return v;
}
KVT_INTERIM int value_fetch_lazy(value *v) {
  if (v->lval == lval_memory) {
    int status = target_read_memory(v->address, v->contents.data(), TYPE_LENGTH(v->t));
    if (status != 0)
      memory_error(status, v->address);
  } else if (v->lval == lval_register) {
    value *cur = v;
    while (cur->lval == lval_register && cur->lazy)
      cur = register_value_through_frames(cur);
    if (cur->lazy)
      value_fetch_lazy(cur);
    if (cur->optimized_out)
      v->optimized_out = 1;
    else
      memcpy(v->contents.data(), cur->contents.data(), TYPE_LENGTH(v->t));
  }
  v->lazy = 0;
  return 0;
}
KVT_INTERIM void pack_long(unsigned char *buf, type *t, LONGEST num) {
  store_signed_integer(buf, TYPE_LENGTH(t), OXL_ENDIAN_LITTLE, num);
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
