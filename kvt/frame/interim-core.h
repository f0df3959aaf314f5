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

#include "kvt/value/value.h"

// The three types the frame modules make values of.
struct interim_frame_types {
  type *builtin_data_ptr;
  type *builtin_func_ptr;
  type *builtin_int;
};
const interim_frame_types *interim_builtin_types(kvtarch *arch);

// ---- Run control: the thread state saved around a call into the program ----

struct inferior_thread_state;
inferior_thread_state *save_inferior_thread_state(void);
regcache *get_inferior_thread_state_regcache(inferior_thread_state *state);
void restore_inferior_thread_state(inferior_thread_state *state);
void discard_inferior_thread_state(inferior_thread_state *state);

#endif
