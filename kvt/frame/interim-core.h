// INTERIM: the saved thread state of a call into the program, which the
// dummy frames keep, until the inferior-call code is on main; with it the
// headers of the subsystems the frame modules build on.  The declarations
// have the real interface's names and shapes; the definitions
// (interim-core.cc) are weak, so the real ones replace them when they land.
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


#include "kvt/value/value.h"


// ---- Run control: the thread state saved around a call into the program ----

struct inferior_thread_state;
inferior_thread_state *save_inferior_thread_state(void);
regcache *get_inferior_thread_state_regcache(inferior_thread_state *state);
void restore_inferior_thread_state(inferior_thread_state *state);
void discard_inferior_thread_state(inferior_thread_state *state);

#endif
