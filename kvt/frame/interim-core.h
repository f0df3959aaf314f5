// INTERIM: the few services of values and of run control that the frame
// chain uses, until kvt/value/ and the inferior-call code are on main.  Each
// declaration has the real interface's name and shape; the definitions
// (interim-core.cc) are weak, so the real ones replace them when they land,
// and do the least the chain and its tests need.  This file goes then.
#ifndef KVT_FRAME_INTERIM_CORE_H
#define KVT_FRAME_INTERIM_CORE_H

#include "kvt/arch/arch-utils.h"
#include "kvt/arch/interim.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"


// ---- Types and values ----

#define TYPE_LENGTH(t) arch_type_length(t)
// The three types the frame modules make values of, under a name of their
// own so as not to meet the value subsystem's builtin_type.
struct interim_frame_types {
  type *builtin_data_ptr;
  type *builtin_func_ptr;
  type *builtin_int;
};
const interim_frame_types *interim_builtin_types(kvtarch *arch);

enum lval_type {
  not_lval,
  lval_memory,
  lval_register,
  lval_internalvar,
  lval_internalvar_component,
  lval_computed
};

value *allocate_value_lazy(type *t);
value *allocate_value(type *t);
value *value_zero(type *t, enum lval_type lv);
type *value_type(const value *v);
int value_lazy(const value *v);
void set_value_lazy(value *v, int val);
int value_optimized_out(const value *v);
void set_value_optimized_out(value *v, int val);
void set_value_stack(value *v, int val);
unsigned char *value_contents_raw(value *v);
unsigned char *value_contents_writeable(value *v);
const unsigned char *value_contents_all(value *v);
const unsigned char *value_contents(value *v);
CORE_ADDR value_address(const value *v);
enum lval_type *deprecated_value_lval_hack(value *v);
#define VALUE_LVAL(val) (*deprecated_value_lval_hack(val))
short *deprecated_value_regnum_hack(value *v);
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

// The register fetch of the value subsystem's lazy values, until it reads
// registers through frames itself.
extern value *(*interim_register_value_hook)(value *lazy_register_value);

// ---- Run control: the thread state saved around a call into the program ----

struct inferior_thread_state;
inferior_thread_state *save_inferior_thread_state(void);
regcache *get_inferior_thread_state_regcache(inferior_thread_state *state);
void restore_inferior_thread_state(inferior_thread_state *state);
void discard_inferior_thread_state(inferior_thread_state *state);

#endif
