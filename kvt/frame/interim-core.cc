// INTERIM: see interim-core.h.  A small architecture record, register cache,
// value record and a fake target (one thread over a register file and a
// memory image), enough for the frame chain and its tests.  Goes when the
// architecture, value and target subsystems land.
#include "kvt/frame/interim-core.h"

#include <vector>

#include "kvt/frame/user-regs.h"
#include "libmerrow/objalloc.h"

// ---- Architecture record ----

struct kvtarch {
  objalloc *pool;
  void *tdep;
  int num_regs = -1;
  int num_pseudo_regs = 0;
  int sp_regnum = -1, pc_regnum = -1, ps_regnum = -1, fp_regnum = -1;
  kvtarch_register_name_ftype *register_name = nullptr;
  kvtarch_register_type_ftype *register_type = nullptr;
  kvtarch_unwind_pc_ftype *unwind_pc = nullptr;
  kvtarch_unwind_sp_ftype *unwind_sp = nullptr;
  kvtarch_inner_than_ftype *inner_than = nullptr;
  kvtarch_dummy_id_ftype *dummy_id = nullptr;
  kvtarch_frame_num_args_ftype *frame_num_args = nullptr;
  std::vector<void *> data;
  builtin_type_record builtins{};
};

struct kvtarch_data {
  unsigned index;
  kvtarch_data_pre_init_ftype *pre_init;
  kvtarch_data_post_init_ftype *post_init;
};
static unsigned nr_data_keys;
// Records live for the whole run.
static std::vector<kvtarch *> *all_arches = new std::vector<kvtarch *>;

kvtarch *kvtarch_alloc(const kvtarch_info *, void *tdep) {
  kvtarch *a = new kvtarch;
  a->pool = objalloc_create();
  a->tdep = tdep;
  a->data.assign(nr_data_keys, nullptr);
  all_arches->push_back(a);
  return a;
}
void *kvtarch_tdep(kvtarch *a) { return a->tdep; }
void *kvtarch_obstack_zalloc(kvtarch *a, long size) {
  void *p = objalloc_alloc(a->pool, size);
  memset(p, 0, size);
  return p;
}
const char *kvtarch_printable_name(kvtarch *) { return "arm"; }
int kvtarch_byte_order(kvtarch *) { return BFD_ENDIAN_LITTLE; }
int kvtarch_addr_bit(kvtarch *) { return 32; }
int kvtarch_ptr_bit(kvtarch *) { return 32; }
int kvtarch_num_regs(kvtarch *a) { return a->num_regs; }
int kvtarch_num_pseudo_regs(kvtarch *a) { return a->num_pseudo_regs; }
int kvtarch_sp_regnum(kvtarch *a) { return a->sp_regnum; }
int kvtarch_pc_regnum(kvtarch *a) { return a->pc_regnum; }
int kvtarch_ps_regnum(kvtarch *a) { return a->ps_regnum; }
int kvtarch_deprecated_fp_regnum(kvtarch *a) { return a->fp_regnum; }
const char *kvtarch_register_name(kvtarch *a, int r) { return a->register_name(a, r); }
int kvtarch_unwind_pc_p(kvtarch *a) { return a->unwind_pc != nullptr; }
CORE_ADDR kvtarch_unwind_pc(kvtarch *a, frame_record *f) {
  kvt_assert(a->unwind_pc != nullptr);
  return a->unwind_pc(a, f);
}
int kvtarch_unwind_sp_p(kvtarch *a) { return a->unwind_sp != nullptr; }
CORE_ADDR kvtarch_unwind_sp(kvtarch *a, frame_record *f) { return a->unwind_sp(a, f); }
int kvtarch_inner_than(kvtarch *a, CORE_ADDR l, CORE_ADDR r) { return a->inner_than(l, r); }
int kvtarch_dummy_id_p(kvtarch *a) { return a->dummy_id != nullptr; }
frame_id kvtarch_dummy_id(kvtarch *a, frame_record *f) { return a->dummy_id(a, f); }
int kvtarch_frame_num_args_p(kvtarch *a) { return a->frame_num_args != nullptr; }
int kvtarch_frame_num_args(kvtarch *a, frame_record *f) { return a->frame_num_args(f); }
CORE_ADDR kvtarch_frame_args_skip(kvtarch *) { return 0; }
CORE_ADDR kvtarch_decr_pc_after_break(kvtarch *) { return 0; }
CORE_ADDR kvtarch_convert_from_func_ptr_addr(kvtarch *, CORE_ADDR addr, target_ops *) {
  return addr;
}
void kvtarch_address_to_pointer(kvtarch *a, type *t, unsigned char *buf, CORE_ADDR addr) {
  store_unsigned_integer(buf, TYPE_LENGTH(t), kvtarch_byte_order(a), addr);
}
reggroup *all_reggroup = reinterpret_cast<reggroup *>(1);
reggroup *save_reggroup = reinterpret_cast<reggroup *>(2);
int kvtarch_register_reggroup_p(kvtarch *a, int regnum, reggroup *) {
  const char *name = kvtarch_register_name(a, regnum);
  return name != nullptr && *name != '\0';
}
int core_addr_lessthan(CORE_ADDR l, CORE_ADDR r) { return l < r; }

void set_kvtarch_num_regs(kvtarch *a, int v) { a->num_regs = v; }
void set_kvtarch_num_pseudo_regs(kvtarch *a, int v) { a->num_pseudo_regs = v; }
void set_kvtarch_sp_regnum(kvtarch *a, int v) { a->sp_regnum = v; }
void set_kvtarch_pc_regnum(kvtarch *a, int v) { a->pc_regnum = v; }
void set_kvtarch_ps_regnum(kvtarch *a, int v) { a->ps_regnum = v; }
void set_kvtarch_deprecated_fp_regnum(kvtarch *a, int v) { a->fp_regnum = v; }
void set_kvtarch_register_name(kvtarch *a, kvtarch_register_name_ftype *f) { a->register_name = f; }
void set_kvtarch_register_type(kvtarch *a, kvtarch_register_type_ftype *f) { a->register_type = f; }
void set_kvtarch_unwind_pc(kvtarch *a, kvtarch_unwind_pc_ftype *f) { a->unwind_pc = f; }
void set_kvtarch_unwind_sp(kvtarch *a, kvtarch_unwind_sp_ftype *f) { a->unwind_sp = f; }
void set_kvtarch_inner_than(kvtarch *a, kvtarch_inner_than_ftype *f) { a->inner_than = f; }
void set_kvtarch_dummy_id(kvtarch *a, kvtarch_dummy_id_ftype *f) { a->dummy_id = f; }
void set_kvtarch_frame_num_args(kvtarch *a, kvtarch_frame_num_args_ftype *f) {
  a->frame_num_args = f;
}

static interim_fake_target *fake;

kvtarch *get_current_arch(void) {
  if (has_stack_frames())
    return get_frame_arch(get_selected_frame(nullptr));
  return fake != nullptr ? fake->arch : nullptr;
}

struct kvtarch_data *kvtarch_data_register_pre_init(kvtarch_data_pre_init_ftype *init) {
  struct kvtarch_data *d = new struct kvtarch_data;
  *d = {nr_data_keys++, init, nullptr};
  return d;
}
struct kvtarch_data *kvtarch_data_register_post_init(kvtarch_data_post_init_ftype *init) {
  struct kvtarch_data *d = new struct kvtarch_data;
  *d = {nr_data_keys++, nullptr, init};
  return d;
}
void *kvtarch_data(kvtarch *a, struct kvtarch_data *d) {
  kvt_assert(d->index < a->data.size());
  if (a->data[d->index] == nullptr) {
    if (d->pre_init != nullptr)
      a->data[d->index] = d->pre_init(a->pool);
    else if (d->post_init != nullptr)
      a->data[d->index] = d->post_init(a);
  }
  return a->data[d->index];
}
void deprecated_set_kvtarch_data(kvtarch *a, struct kvtarch_data *d, void *p) {
  kvt_assert(d->index < a->data.size());
  kvt_assert(a->data[d->index] == NULL);
  a->data[d->index] = p;
}

// ---- Types and values ----

type *arch_integer_type(kvtarch *a, int bit, int, const char *name) {
  type *t = static_cast<type *>(kvtarch_obstack_zalloc(a, sizeof(type)));
  t->length = bit / 8;
  t->name = name;
  return t;
}
const builtin_type_record *builtin_type(kvtarch *a) {
  if (a->builtins.builtin_int == nullptr) {
    a->builtins.builtin_int = arch_integer_type(a, 32, 0, "int");
    a->builtins.builtin_data_ptr = arch_integer_type(a, 32, 1, "void *");
    a->builtins.builtin_func_ptr = arch_integer_type(a, 32, 1, "void (*)()");
  }
  return &a->builtins;
}
type *check_typedef(type *t) { return t; }

struct value {
  type *t;
  lval_type lval = not_lval;
  CORE_ADDR address = 0;
  int regnum = -1;
  frame_id fid = null_frame_id;
  int lazy = 0, optimized_out = 0, stack = 0;
  std::vector<unsigned char> contents;
  value *next = nullptr;
  int released = 0;
};
static value *all_values;

static value *allocate_value_lazy(type *t) {
  value *v = new value;
  v->t = t;
  v->lazy = 1;
  v->contents.assign(TYPE_LENGTH(t), 0);
  v->next = all_values;
  all_values = v;
  return v;
}
value *allocate_value(type *t) {
  value *v = allocate_value_lazy(t);
  v->lazy = 0;
  return v;
}
value *value_zero(type *t, enum lval_type lv) {
  value *v = allocate_value(t);
  v->lval = lv;
  return v;
}
type *value_type(const value *v) { return v->t; }
int value_lazy(value *v) { return v->lazy; }
void set_value_lazy(value *v, int val) { v->lazy = val; }
int value_optimized_out(value *v) { return v->optimized_out; }
void set_value_optimized_out(value *v, int val) { v->optimized_out = val; }
void set_value_stack(value *v, int val) { v->stack = val; }
unsigned char *value_contents_raw(value *v) { return v->contents.data(); }
unsigned char *value_contents_writeable(value *v) { return value_contents_all(v); }
unsigned char *value_contents_all(value *v) {
  if (v->lazy)
    value_fetch_lazy(v);
  return v->contents.data();
}
const unsigned char *value_contents(value *v) { return value_contents_all(v); }
CORE_ADDR value_address(value *v) { return v->address; }
void set_value_address(value *v, CORE_ADDR addr) { v->address = addr; }
enum lval_type *deprecated_value_lval_hack(value *v) { return &v->lval; }
int *deprecated_value_regnum_hack(value *v) { return &v->regnum; }
frame_id *deprecated_value_frame_id_hack(value *v) { return &v->fid; }
void release_value(value *v) {
  for (value **p = &all_values; *p != nullptr; p = &(*p)->next)
    if (*p == v) {
      *p = v->next;
      v->released = 1;
      return;
    }
}
void value_free(value *v) {
  if (!v->released)
    release_value(v);
  delete v;
}
value *value_mark(void) { return all_values; }
void value_free_to_mark(value *mark) {
  while (all_values != nullptr && all_values != mark) {
    value *v = all_values;
    all_values = v->next;
    delete v;
  }
}
value *value_at_lazy(type *t, CORE_ADDR addr) {
  value *v = allocate_value_lazy(t);
  v->lval = lval_memory;
  v->address = addr;
  return v;
}
value *value_of_register_lazy(frame_record *frame, int regnum) {
  kvtarch *a = get_frame_arch(frame);
  value *v = allocate_value_lazy(register_type(a, regnum));
  v->lval = lval_register;
  v->regnum = regnum;
  v->fid = get_frame_id(frame);
  return v;
}
value *value_of_register(int regnum, frame_record *frame) {
  kvtarch *a = get_frame_arch(frame);
  if (regnum >= kvtarch_num_regs(a) + kvtarch_num_pseudo_regs(a))
    return value_of_user_reg(regnum, frame);
  value *v = get_frame_register_value(frame, regnum);
  if (v->lazy)
    value_fetch_lazy(v);
  return v;
}
int value_fetch_lazy(value *v) {
  if (v->lval == lval_memory) {
    read_memory(v->address, v->contents.data(), TYPE_LENGTH(v->t));
  } else if (v->lval == lval_register) {
    value *cur = v;
    while (cur->lval == lval_register && cur->lazy) {
      frame_record *frame = frame_find_by_id(cur->fid);
      kvt_assert(frame != NULL);
      cur = get_frame_register_value(frame, cur->regnum);
    }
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
void pack_long(unsigned char *buf, type *t, LONGEST num) {
  store_signed_integer(buf, TYPE_LENGTH(t), BFD_ENDIAN_LITTLE, num);
}
ULONGEST extract_unsigned_integer(const unsigned char *addr, int len, int byte_order) {
  ULONGEST r = 0;
  for (int i = 0; i < len; i++) {
    int k = byte_order == BFD_ENDIAN_BIG ? i : len - 1 - i;
    r = (r << 8) | addr[k];
  }
  return r;
}
LONGEST extract_signed_integer(const unsigned char *addr, int len, int byte_order) {
  ULONGEST r = extract_unsigned_integer(addr, len, byte_order);
  if (len < 8 && len > 0 && (r >> (8 * len - 1)) & 1)
    r |= ~ULONGEST(0) << (8 * len);
  return static_cast<LONGEST>(r);
}
void store_unsigned_integer(unsigned char *addr, int len, int byte_order, ULONGEST val) {
  for (int i = 0; i < len; i++) {
    int k = byte_order == BFD_ENDIAN_BIG ? len - 1 - i : i;
    addr[k] = val & 0xff;
    val >>= 8;
  }
}
void store_signed_integer(unsigned char *addr, int len, int byte_order, LONGEST val) {
  store_unsigned_integer(addr, len, byte_order, static_cast<ULONGEST>(val));
}

// ---- Register cache ----

struct regcache {
  kvtarch *arch;
  address_space *aspace;
  int readonly;
  std::vector<unsigned char> bytes;
  std::vector<char> valid;
};

static int reg_offset(kvtarch *a, int regnum) {
  int off = 0;
  for (int i = 0; i < regnum; i++)
    off += register_size(a, i);
  return off;
}
int register_size(kvtarch *a, int regnum) {
  kvt_assert(regnum >= 0 && regnum < kvtarch_num_regs(a) + kvtarch_num_pseudo_regs(a));
  return TYPE_LENGTH(register_type(a, regnum));
}
type *register_type(kvtarch *a, int regnum) { return a->register_type(a, regnum); }

static regcache *live_cache;
static address_space *fake_aspace = reinterpret_cast<address_space *>(16);

regcache *get_thread_regcache(ptid_t) {
  kvt_assert(fake != NULL);
  if (live_cache == nullptr) {
    live_cache = new regcache{fake->arch, fake_aspace, 0, {}, {}};
  }
  return live_cache;
}
regcache *get_current_regcache(void) { return get_thread_regcache(inferior_ptid); }
kvtarch *get_regcache_arch(const regcache *c) { return c->arch; }
address_space *get_regcache_aspace(const regcache *c) { return c->aspace; }
regcache *regcache_xmalloc(kvtarch *a, address_space *aspace) {
  int n = kvtarch_num_regs(a) + kvtarch_num_pseudo_regs(a);
  return new regcache{a, aspace, 1, std::vector<unsigned char>(reg_offset(a, n)),
                      std::vector<char>(n)};
}
void regcache_xfree(regcache *c) { delete c; }
void regcache_cooked_read(regcache *c, int regnum, unsigned char *buf) {
  int size = register_size(c->arch, regnum);
  if (c->readonly) {
    memcpy(buf, c->bytes.data() + reg_offset(c->arch, regnum), size);
    return;
  }
  fake->fetches++;
  memcpy(buf, fake->regs + reg_offset(c->arch, regnum), size);
}
void regcache_cooked_write(regcache *c, int regnum, const unsigned char *buf) {
  int size = register_size(c->arch, regnum);
  if (c->readonly)
    memcpy(c->bytes.data() + reg_offset(c->arch, regnum), buf, size);
  else
    memcpy(fake->regs + reg_offset(c->arch, regnum), buf, size);
}
void regcache_save(regcache *dst, regcache_cooked_read_ftype *cooked_read, void *src) {
  kvt_assert(dst->readonly);
  int n = kvtarch_num_regs(dst->arch) + kvtarch_num_pseudo_regs(dst->arch);
  unsigned char buf[64];
  for (int i = 0; i < n; i++)
    if (cooked_read(src, i, buf)) {
      memcpy(dst->bytes.data() + reg_offset(dst->arch, i), buf, register_size(dst->arch, i));
      dst->valid[i] = 1;
    }
}
void regcache_cpy(regcache *dst, regcache *src) {
  kvt_assert(src->readonly && !dst->readonly);
  int n = kvtarch_num_regs(src->arch) + kvtarch_num_pseudo_regs(src->arch);
  for (int i = 0; i < kvtarch_num_regs(src->arch) && i < n; i++)
    if (src->valid[i])
      regcache_cooked_write(dst, i, src->bytes.data() + reg_offset(src->arch, i));
}
CORE_ADDR regcache_read_pc(regcache *c) {
  unsigned char buf[64];
  int pc = kvtarch_pc_regnum(c->arch);
  regcache_cooked_read(c, pc, buf);
  return extract_unsigned_integer(buf, register_size(c->arch, pc),
                                  kvtarch_byte_order(c->arch));
}
void registers_changed(void) {
  delete live_cache;
  live_cache = nullptr;
  reinit_frame_cache();
}

// ---- Target stack, threads and program spaces ----

ptid_t inferior_ptid = {0, 0, 0};
ptid_t null_ptid = {0, 0, 0};
ptid_t minus_one_ptid = {-1, 0, 0};
int ptid_equal(ptid_t a, ptid_t b) { return a.pid == b.pid && a.lwp == b.lwp && a.tid == b.tid; }
int ptid_is_pid(ptid_t p) { return p.pid > 0 && p.lwp == 0 && p.tid == 0; }
int ptid_get_pid(ptid_t p) { return p.pid; }
int target_has_registers_1(void) { return fake != nullptr; }
int target_has_stack_1(void) { return fake != nullptr; }
int target_has_memory_1(void) { return fake != nullptr; }
int is_exited(ptid_t) { return 0; }
int is_executing(ptid_t) { return 0; }
struct target_ops {
  int unused;
};
target_ops current_target;
program_space *current_program_space = reinterpret_cast<program_space *>(8);
int get_traceframe_number(void) { return -1; }

int target_read_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len) {
  if (fake == nullptr || memaddr < fake->mem_base ||
      memaddr + len > fake->mem_base + fake->mem_size || len < 0)
    return 5;
  memcpy(myaddr, fake->mem + (memaddr - fake->mem_base), len);
  return 0;
}
void read_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len) {
  if (target_read_memory(memaddr, myaddr, len) != 0)
    throw_error(err_memory, _("Cannot access memory at address %s"),
                core_addr_to_string_nz(memaddr));
}
void write_memory(CORE_ADDR memaddr, const unsigned char *myaddr, int len) {
  if (fake == nullptr || memaddr < fake->mem_base ||
      memaddr + len > fake->mem_base + fake->mem_size)
    throw_error(err_memory, _("Cannot access memory at address %s"),
                core_addr_to_string_nz(memaddr));
  memcpy(fake->mem + (memaddr - fake->mem_base), myaddr, len);
}

struct inferior_thread_state {
  regcache *registers;
};
inferior_thread_state *save_inferior_thread_state(void) {
  regcache *live = get_current_regcache();
  regcache *copy = regcache_xmalloc(live->arch, live->aspace);
  regcache_save(copy, [](void *src, int regnum, unsigned char *buf) {
    regcache_cooked_read(static_cast<regcache *>(src), regnum, buf);
    return 1;
  }, live);
  return new inferior_thread_state{copy};
}
regcache *get_inferior_thread_state_regcache(inferior_thread_state *s) { return s->registers; }
void restore_inferior_thread_state(inferior_thread_state *s) {
  regcache_cpy(get_current_regcache(), s->registers);
  regcache_xfree(s->registers);
  delete s;
}
void discard_inferior_thread_state(inferior_thread_state *s) {
  regcache_xfree(s->registers);
  delete s;
}

void interim_set_fake_target(interim_fake_target *t) {
  fake = t;
  delete live_cache;
  live_cache = nullptr;
  inferior_ptid = t != nullptr ? ptid_t{1, 1, 0} : null_ptid;
  reinit_frame_cache();
}
