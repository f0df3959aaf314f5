// INTERIM: the few services of the architecture record, the register cache,
// values and the target stack that the frame chain uses, until those
// subsystems are on main.  Each declaration has the real interface's name
// and shape; the definitions (interim-core.cc) are the least the chain and
// its tests need.  This file goes when kvt/arch/, kvt/value/ and
// kvt/target/ land.
#ifndef KVT_FRAME_INTERIM_CORE_H
#define KVT_FRAME_INTERIM_CORE_H

#include "kvt/format.h"
#include "kvt/frame/frame.h"

struct objalloc;
struct target_ops;
struct reggroup;
struct kvtarch_info;

// ---- Architecture record ----

enum { BFD_ENDIAN_BIG, BFD_ENDIAN_LITTLE, BFD_ENDIAN_UNKNOWN };

typedef frame_id(kvtarch_dummy_id_ftype)(kvtarch *, frame_record *);
typedef CORE_ADDR(kvtarch_unwind_pc_ftype)(kvtarch *, frame_record *);
typedef CORE_ADDR(kvtarch_unwind_sp_ftype)(kvtarch *, frame_record *);
typedef int(kvtarch_inner_than_ftype)(CORE_ADDR, CORE_ADDR);
typedef const char *(kvtarch_register_name_ftype)(kvtarch *, int);
typedef type *(kvtarch_register_type_ftype)(kvtarch *, int);
typedef int(kvtarch_frame_num_args_ftype)(frame_record *);

kvtarch *kvtarch_alloc(const kvtarch_info *info, void *tdep);
void *kvtarch_tdep(kvtarch *arch);
void *kvtarch_obstack_zalloc(kvtarch *arch, long size);
const char *kvtarch_printable_name(kvtarch *arch);
int kvtarch_byte_order(kvtarch *arch);
int kvtarch_addr_bit(kvtarch *arch);
int kvtarch_ptr_bit(kvtarch *arch);
int kvtarch_num_regs(kvtarch *arch);
int kvtarch_num_pseudo_regs(kvtarch *arch);
int kvtarch_sp_regnum(kvtarch *arch);
int kvtarch_pc_regnum(kvtarch *arch);
int kvtarch_ps_regnum(kvtarch *arch);
int kvtarch_deprecated_fp_regnum(kvtarch *arch);
const char *kvtarch_register_name(kvtarch *arch, int regnr);
int kvtarch_unwind_pc_p(kvtarch *arch);
CORE_ADDR kvtarch_unwind_pc(kvtarch *arch, frame_record *next_frame);
int kvtarch_unwind_sp_p(kvtarch *arch);
CORE_ADDR kvtarch_unwind_sp(kvtarch *arch, frame_record *next_frame);
int kvtarch_inner_than(kvtarch *arch, CORE_ADDR lhs, CORE_ADDR rhs);
int kvtarch_dummy_id_p(kvtarch *arch);
frame_id kvtarch_dummy_id(kvtarch *arch, frame_record *this_frame);
int kvtarch_frame_num_args_p(kvtarch *arch);
int kvtarch_frame_num_args(kvtarch *arch, frame_record *frame);
CORE_ADDR kvtarch_frame_args_skip(kvtarch *arch);
CORE_ADDR kvtarch_decr_pc_after_break(kvtarch *arch);
CORE_ADDR kvtarch_convert_from_func_ptr_addr(kvtarch *arch, CORE_ADDR addr, target_ops *targ);
void kvtarch_address_to_pointer(kvtarch *arch, type *type, unsigned char *buf, CORE_ADDR addr);
int kvtarch_register_reggroup_p(kvtarch *arch, int regnum, reggroup *group);
extern reggroup *all_reggroup;
extern reggroup *save_reggroup;

void set_kvtarch_num_regs(kvtarch *arch, int v);
void set_kvtarch_num_pseudo_regs(kvtarch *arch, int v);
void set_kvtarch_sp_regnum(kvtarch *arch, int v);
void set_kvtarch_pc_regnum(kvtarch *arch, int v);
void set_kvtarch_ps_regnum(kvtarch *arch, int v);
void set_kvtarch_deprecated_fp_regnum(kvtarch *arch, int v);
void set_kvtarch_register_name(kvtarch *arch, kvtarch_register_name_ftype *f);
void set_kvtarch_register_type(kvtarch *arch, kvtarch_register_type_ftype *f);
void set_kvtarch_unwind_pc(kvtarch *arch, kvtarch_unwind_pc_ftype *f);
void set_kvtarch_unwind_sp(kvtarch *arch, kvtarch_unwind_sp_ftype *f);
void set_kvtarch_inner_than(kvtarch *arch, kvtarch_inner_than_ftype *f);
void set_kvtarch_dummy_id(kvtarch *arch, kvtarch_dummy_id_ftype *f);
void set_kvtarch_frame_num_args(kvtarch *arch, kvtarch_frame_num_args_ftype *f);
int core_addr_lessthan(CORE_ADDR lhs, CORE_ADDR rhs);

kvtarch *get_current_arch(void);

// Per-architecture data.
struct kvtarch_data;
typedef void *(kvtarch_data_pre_init_ftype)(objalloc *obstack);
typedef void *(kvtarch_data_post_init_ftype)(kvtarch *arch);
struct kvtarch_data *kvtarch_data_register_pre_init(kvtarch_data_pre_init_ftype *init);
struct kvtarch_data *kvtarch_data_register_post_init(kvtarch_data_post_init_ftype *init);
void *kvtarch_data(kvtarch *arch, struct kvtarch_data *data);
void deprecated_set_kvtarch_data(kvtarch *arch, struct kvtarch_data *data, void *pointer);

// ---- Types and values ----

struct type {
  int length;
  const char *name;
};
#define TYPE_LENGTH(t) ((t)->length)
type *arch_integer_type(kvtarch *arch, int bit, int unsigned_p, const char *name);
struct builtin_type_record {
  type *builtin_data_ptr;
  type *builtin_func_ptr;
  type *builtin_int;
};
const builtin_type_record *builtin_type(kvtarch *arch);
type *check_typedef(type *t);

enum lval_type {
  not_lval,
  lval_memory,
  lval_register,
  lval_internalvar,
  lval_internalvar_component,
  lval_computed
};

value *allocate_value(type *t);
value *value_zero(type *t, enum lval_type lv);
type *value_type(const value *v);
int value_lazy(value *v);
void set_value_lazy(value *v, int val);
int value_optimized_out(value *v);
void set_value_optimized_out(value *v, int val);
void set_value_stack(value *v, int val);
unsigned char *value_contents_raw(value *v);
unsigned char *value_contents_writeable(value *v);
unsigned char *value_contents_all(value *v);
const unsigned char *value_contents(value *v);
CORE_ADDR value_address(value *v);
void set_value_address(value *v, CORE_ADDR addr);
enum lval_type *deprecated_value_lval_hack(value *v);
#define VALUE_LVAL(val) (*deprecated_value_lval_hack(val))
int *deprecated_value_regnum_hack(value *v);
#define VALUE_REGNUM(val) (*deprecated_value_regnum_hack(val))
frame_id *deprecated_value_frame_id_hack(value *v);
#define VALUE_FRAME_ID(val) (*deprecated_value_frame_id_hack(val))
void release_value(value *v);
void value_free(value *v);
value *value_mark(void);
void value_free_to_mark(value *mark);
value *value_at_lazy(type *t, CORE_ADDR addr);
value *value_of_register_lazy(frame_record *frame, int regnum);
value *value_of_register(int regnum, frame_record *frame);
int value_fetch_lazy(value *v);
void pack_long(unsigned char *buf, type *t, LONGEST num);
LONGEST extract_signed_integer(const unsigned char *addr, int len, int byte_order);
ULONGEST extract_unsigned_integer(const unsigned char *addr, int len, int byte_order);
void store_signed_integer(unsigned char *addr, int len, int byte_order, LONGEST val);
void store_unsigned_integer(unsigned char *addr, int len, int byte_order, ULONGEST val);

// ---- Register cache ----

int register_size(kvtarch *arch, int regnum);
type *register_type(kvtarch *arch, int regnum);
regcache *get_current_regcache(void);
regcache *get_thread_regcache(ptid_t ptid);
kvtarch *get_regcache_arch(const regcache *cache);
address_space *get_regcache_aspace(const regcache *cache);
regcache *regcache_xmalloc(kvtarch *arch, address_space *aspace);
void regcache_xfree(regcache *cache);
void regcache_cooked_read(regcache *cache, int regnum, unsigned char *buf);
void regcache_cooked_write(regcache *cache, int regnum, const unsigned char *buf);
typedef int(regcache_cooked_read_ftype)(void *src, int regnum, unsigned char *buf);
void regcache_save(regcache *dst, regcache_cooked_read_ftype *cooked_read, void *src);
void regcache_cpy(regcache *dst, regcache *src);
CORE_ADDR regcache_read_pc(regcache *cache);
void registers_changed(void);

// ---- Target stack, threads and program spaces ----

extern ptid_t inferior_ptid;
extern ptid_t null_ptid;
extern ptid_t minus_one_ptid;
int ptid_equal(ptid_t a, ptid_t b);
int ptid_is_pid(ptid_t p);
int ptid_get_pid(ptid_t p);
int target_has_registers_1(void);
int target_has_stack_1(void);
int target_has_memory_1(void);
#define target_has_registers target_has_registers_1()
#define target_has_stack target_has_stack_1()
#define target_has_memory target_has_memory_1()
int is_exited(ptid_t ptid);
int is_executing(ptid_t ptid);
extern target_ops current_target;
int target_read_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len);
void read_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len);
void write_memory(CORE_ADDR memaddr, const unsigned char *myaddr, int len);
extern program_space *current_program_space;
int get_traceframe_number(void);

struct inferior_thread_state;
inferior_thread_state *save_inferior_thread_state(void);
regcache *get_inferior_thread_state_regcache(inferior_thread_state *state);
void restore_inferior_thread_state(inferior_thread_state *state);
void discard_inferior_thread_state(inferior_thread_state *state);

// ---- Test seams of the interim: a fake thread over a register file and
// a memory image, standing in for a live target. ----

struct interim_fake_target {
  kvtarch *arch = nullptr;
  // Register bytes, register_size (arch, n) bytes each, in number order.
  unsigned char regs[64 * 64] = {};
  // Memory: [mem_base, mem_base + mem_size).
  CORE_ADDR mem_base = 0;
  unsigned char *mem = nullptr;
  unsigned long mem_size = 0;
  int has_execution = 1;
  int fetches = 0;
};
// Installs (or with null removes) the fake target; the current thread
// becomes ptid {1, 1, 0}.
void interim_set_fake_target(interim_fake_target *t);

#endif
