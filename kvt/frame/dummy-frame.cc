// Dummy frames: a stack of the debugger's calls into the program that have
// not returned, each with the thread state saved before the call, and the
// unwinder that recognises their frames by identity.
#include "kvt/frame/dummy-frame.h"

#include "kvt/cli/cli-cmds.h"
#include "kvt/arch/arch-utils.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/value/value.h"
#include "kvt/infrun/infrun.h"
#include "kvt/observer.h"
#include "kvt/ui-file.h"

// Records the debugger's unfinished calls into the program as a linked stack, newest first, and
// unwinds through them. A push hands the saved thread state to the entry; a pop restores that
// state into the thread, while the cleanup discards it unrestored. During unwinding the sniffer
// matches a frame's identity against the entries and caches the saved registers, from which the
// identity and register operations then answer.
struct dummy_frame {
  dummy_frame *next;
  frame_id id;
  inferior_thread_state *caller_state;
};

static dummy_frame *dummy_frame_stack;

// Takes over caller_state, which the pop or the cleanup later disposes of; the identity is copied,
// so dummy_id may be a local of the caller.
void dummy_frame_push(inferior_thread_state *caller_state, const frame_id *dummy_id) {
  dummy_frame *dummy = static_cast<dummy_frame *>(xzalloc(sizeof(dummy_frame)));
  dummy->caller_state = caller_state;
  dummy->id = *dummy_id;
  dummy->next = dummy_frame_stack;
  dummy_frame_stack = dummy;
}

// Works on the link that points to the entry, so the head and a later entry are unlinked the same
// way.
static void remove_dummy_frame(dummy_frame **dummy_ptr) {
  dummy_frame *dummy = *dummy_ptr;
  *dummy_ptr = dummy->next;
  discard_inferior_thread_state(dummy->caller_state);
  xfree(dummy);
}

// The entry need not be the newest, but it must exist: an unknown identity fails the assertion.
void dummy_frame_pop(frame_id dummy_id) {
  dummy_frame **dp = &dummy_frame_stack;
  while (*dp != nullptr && !frame_id_eq((*dp)->id, dummy_id))
    dp = &(*dp)->next;
  dummy_frame *dummy = *dp;
  kvt_assert(dummy != NULL);
  // Restoring frees the state; the entry goes without it.
  restore_inferior_thread_state(dummy->caller_state);
  *dp = dummy->next;
  xfree(dummy);
  // The restore changed the thread's registers, so frames unwound from the old ones no longer
  // hold.
  reinit_frame_cache();
}

void cleanup_dummy_frames(void) {
  while (dummy_frame_stack != nullptr)
    remove_dummy_frame(&dummy_frame_stack);
}

struct dummy_frame_cache {
  frame_id this_id;
  regcache *prev_regcache;
};

// A refusal must leave the cache pointer null, because the cleanup run after a refusing sniffer
// asserts it. The cache is therefore made only once an entry matches.
static int dummy_frame_sniffer(const frame_unwind *, frame_record *this_frame,
                               void **this_prologue_cache) {
  if (dummy_frame_stack == nullptr)
    return 0;
  kvtarch *arch = get_frame_arch(this_frame);
  if (!kvtarch_dummy_id_p(arch))
    return 0;
  frame_id this_id = kvtarch_dummy_id(arch, this_frame);
  for (dummy_frame *dummy = dummy_frame_stack; dummy != nullptr; dummy = dummy->next)
    if (frame_id_eq(dummy->id, this_id)) {
      dummy_frame_cache *cache = FRAME_OBSTACK_ZALLOC(dummy_frame_cache);
      cache->prev_regcache = get_inferior_thread_state_regcache(dummy->caller_state);
      cache->this_id = this_id;
      *this_prologue_cache = cache;
      return 1;
    }
  return 0;
}

static value *dummy_frame_prev_register(frame_record *this_frame, void **this_prologue_cache,
                                        int regnum) {
  dummy_frame_cache *cache = static_cast<dummy_frame_cache *>(*this_prologue_cache);
  kvt_assert(cache != NULL);
  kvtarch *arch = get_frame_arch(this_frame);
  // The registers of the moment before the call; they cannot be assigned.
  value *reg_val = value_zero(register_type(arch, regnum), not_lval);
  regcache_cooked_read(cache->prev_regcache, regnum, value_contents_writeable(reg_val));
  return reg_val;
}

static void dummy_frame_this_id(frame_record *, void **this_prologue_cache, frame_id *this_id) {
  dummy_frame_cache *cache = static_cast<dummy_frame_cache *>(*this_prologue_cache);
  kvt_assert(cache != NULL);
  *this_id = cache->this_id;
}

// The null members are unwinder_data, release_cache and prev_arch. Without prev_arch,
// frame_unwind_arch gives the caller this frame's own architecture.
const frame_unwind dummy_frame_unwind = {DUMMY_FRAME,         dummy_frame_this_id,
                                         dummy_frame_prev_register, nullptr,
                                         dummy_frame_sniffer, nullptr,
                                         nullptr};

// Both ends count, since after a breakpoint the pc may already have moved past it. With a dummy
// address of 0x1000 and an adjustment of 1, 0x1000 and 0x1001 match and 0x1002 does not.
int deprecated_pc_in_call_dummy(kvtarch *arch, CORE_ADDR pc) {
  for (dummy_frame *dummy = dummy_frame_stack; dummy != nullptr; dummy = dummy->next)
    if (dummy->id.code_addr <= pc && pc <= dummy->id.code_addr + kvtarch_decr_pc_after_break(arch))
      return 1;
  return 0;
}

static void fprint_dummy_frames(ui_file *file) {
  for (dummy_frame *s = dummy_frame_stack; s != nullptr; s = s->next) {
    kvt_print_host_address(s, file);
    fprintf_unfiltered(file, ":");
    fprintf_unfiltered(file, " id=");
    fprint_frame_id(file, s->id);
    fprintf_unfiltered(file, "\n");
  }
}

static void maintenance_print_dummy_frames(char *args, int) {
  if (args == nullptr)
    fprint_dummy_frames(kvt_stdout);
  else {
    ui_file *file = kvt_fopen(args, "w");
    if (file == nullptr)
      perror_with_name(_("maintenance print dummy-frames"));
    // Registered before printing, so that an error on the way still closes the file.
    cleanup *old = make_cleanup_ui_file_delete(file);
    fprint_dummy_frames(file);
    do_cleanups(old);
  }
}

// The calls on the stack belong to the earlier process, so their saved registers are dropped and
// not written into the new one.
static void dummy_frame_inferior_created(target_ops *, int) { cleanup_dummy_frames(); }

void _initialize_dummy_frame(void) {
  add_cmd("dummy-frames", class_maintenance, maintenance_print_dummy_frames,
          _("Print the contents of the internal dummy-frame stack."), &maintenanceprintlist);
  observer_attach_inferior_created(dummy_frame_inferior_created);
}
