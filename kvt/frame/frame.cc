// The frame chain: frame identities, building frame 0 over the sentinel,
// unwinding outward one frame at a time with the checks that end a
// backtrace, registers and memory through frames, the selected frame, and
// the backtrace settings.
#include "kvt/frame/frame.h"

#include "kvt/annotate.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/exceptions.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/dummy-frame.h"
#include "kvt/frame/frame-base.h"
#include "kvt/frame/frame-unwind.h"
#include "kvt/frame/inline-frame.h"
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
#include "kvt/frame/frame-symbols.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/infrun/infrun.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/lang/expression.h"
#include "kvt/frame/sentinel-frame.h"
#include "kvt/frame/user-regs.h"
#include "kvt/observer.h"
#include "kvt/ui-file.h"
#include "libmerrow/objalloc.h"

#include <algorithm>
#include <climits>
#include <new>
#include <unordered_set>
#include <vector>

template <typename T> struct frame_memo {
  int p;
  T value;
};

// What a frame's unwinder answered for one register of the caller, kept
// while the chain lives.  A register that no frame saved is the inner
// frame's, found through every frame inward of it: worked out again at
// each request, a backtrace would cost the square of its depth.  Memory is
// kept as its address and read again at each use.  A deep stack keeps a
// few of these a frame, so they are small: the contents follow the record.
struct unwound_register {
  unwound_register *next;
  struct type *value_type;
  union {
    CORE_ADDR address;
    // Whose register an answer in a register is.
    frame_record *frame;
  } where;
  int regnum;
  // The register of that frame.
  short realnum;
  char lval;
  unsigned char flags;
};
enum { UNWOUND_OPTIMIZED_OUT = 1, UNWOUND_UNAVAILABLE = 2, UNWOUND_STACK = 4 };

// The records and unwinder caches of one chain, freed as a whole.  What
// is worked out for a frame goes on the pool of the frame's own chain, also
// once the chain is given up while its frames are still in use (retired,
// below): a chain never points into another one's pool.
struct frame_pool {
  objalloc *alloc;
  // Given once, so that what an unwinder shares between frames is known to
  // belong to the pool in use.
  unsigned long generation;
  // Given up by the cache, kept until none of its frames can be in use.
  bool retired;
};

struct frame_record {
  // The level within the chain the frame belongs to, and the level of that
  // chain's frame 0 on the thread's stack (0 but for the chains of a walk,
  // below).
  int level;
  int level_base;
  program_space *pspace;
  address_space *aspace;
  void *prologue_cache;
  const frame_unwind *unwind;
  frame_memo<kvtarch *> caller_arch;
  frame_memo<CORE_ADDR> caller_pc;
  frame_memo<CORE_ADDR> function_start;
  frame_memo<frame_id> this_id;
  const frame_base *base_method;
  void *base_method_cache;
  frame_record *next;
  int prev_p;
  enum unwind_stop_reason stop_reason;
  frame_record *prev_frame;
  // Frame 0 of the chain the frame belongs to, and that chain's pool.
  frame_record *root;
  frame_pool *pool;
  unwound_register *unwound_regs;
  // A bit for each register number modulo 64 that has an answer: most
  // registers asked for have none yet, and are known so without a search.
  uint64_t unwound_regs_mask;
  // The register stores made before those answers: a store since (a
  // register written without the chain being discarded) makes them stale.
  unsigned long unwound_regs_stores;
};

int backtrace_past_main;
int backtrace_past_entry;
int backtrace_limit = 2147483647;
int frame_debug;

// The current chain's pool, made on first use.
static frame_pool *frame_cache_pool;

// A walk that must reach far out along a stack that unwinds on and on
// (the outermost frames of a backtrace, a depth count) would keep every
// frame it passed: the chain keeps its frames until it is discarded.  Past
// a stretch of the thread's chain such a walk (frame_walk) goes on over
// chains of its own, each begun over a copy of the registers of the frame
// it starts at and freed a stretch further out, once the next one is
// begun.  While the walk lives, its chain stands in for the thread's:
// frame 0 is the walk's frame, levels count from the thread's frame 0, and
// the thread's chain waits unchanged.
struct detached_chain {
  // The thread's chain, put aside.
  frame_pool *thread_pool;
  frame_record *thread_current;
  frame_record *thread_selected;
  frame_record *thread_stash;
  // The thread's selected frame to select again after a write.
  bool thread_reselect_pending;
  frame_id thread_reselect_id;
  // The copy of the registers the walk's chain begins with.
  regcache *registers;
  // Whether the frame the chain begins at resumes after a call, as frames
  // found by unwinding do (its code is looked up at pc - 1).
  bool first_resumes_after_call;
  // Discarding the chain was asked for meanwhile: done when the walk ends,
  // keeping the selected frame when a write of the target asked for it.
  bool discard_requested;
  bool discard_after_write;
  // A stack that comes round to a frame it already passed: the walk cannot
  // keep every identity, so it keeps one and compares each frame with it,
  // taking the one it keeps anew at every power of two frames.
  frame_id kept_id;
  bool have_kept_id;
  unsigned long kept_span;
  unsigned long since_kept;
};
static detached_chain *detached;

// The identities of the real frames of the current chain unwound so far: a
// stack that comes round to a frame it already passed (A, B, A at one stack
// address) is a cycle that comparing neighbours alone would follow forever.
struct frame_id_hash {
  size_t operator()(const frame_id &id) const {
    return std::hash<uint64_t>()(id.stack_addr * 31 + id.code_addr) ^ id.special_addr ^
           static_cast<size_t>(id.inline_depth);
  }
};
struct frame_id_same {
  bool operator()(const frame_id &l, const frame_id &r) const;
};
static std::unordered_set<frame_id, frame_id_hash, frame_id_same> *unwound_ids;
static frame_record *current_frame;
static frame_record *selected_frame;
static frame_record *frame_stash;
// The selected frame's identity once a write of the program gave up the
// chain: the frame is selected again when next asked for, as after an
// assignment.
static bool reselect_pending;
static frame_id reselect_id;
static void remember_selection(frame_record *selected, bool compute, bool *pending,
                               frame_id *id);

// ---- Identities ----

const frame_id null_frame_id = {0, 0, 0, 0, 0, 0, 0};
const frame_id outer_frame_id = {0, 0, 0, 0, 0, 1, 0};

frame_id frame_id_build_special(CORE_ADDR stack_addr, CORE_ADDR code_addr,
                                CORE_ADDR special_addr) {
  frame_id id = null_frame_id;
  id.stack_addr = stack_addr;
  id.stack_addr_p = 1;
  id.code_addr = code_addr;
  id.code_addr_p = 1;
  id.special_addr = special_addr;
  id.special_addr_p = 1;
  return id;
}

frame_id frame_id_build(CORE_ADDR stack_addr, CORE_ADDR code_addr) {
  frame_id id = null_frame_id;
  id.stack_addr = stack_addr;
  id.stack_addr_p = 1;
  id.code_addr = code_addr;
  id.code_addr_p = 1;
  return id;
}

frame_id frame_id_build_wild(CORE_ADDR stack_addr) {
  frame_id id = null_frame_id;
  id.stack_addr = stack_addr;
  id.stack_addr_p = 1;
  return id;
}

static int same_bits(frame_id l, frame_id r) {
  return l.stack_addr == r.stack_addr && l.code_addr == r.code_addr &&
         l.special_addr == r.special_addr && l.stack_addr_p == r.stack_addr_p &&
         l.code_addr_p == r.code_addr_p && l.special_addr_p == r.special_addr_p &&
         l.inline_depth == r.inline_depth;
}

bool frame_id_same::operator()(const frame_id &l, const frame_id &r) const {
  return same_bits(l, r);
}

int frame_id_p(frame_id l) {
  int p = l.stack_addr_p || same_bits(l, outer_frame_id);
  if (frame_debug) {
    fprintf_unfiltered(kvt_stdlog, "{ frame_id_p (l=");
    fprint_frame_id(kvt_stdlog, l);
    fprintf_unfiltered(kvt_stdlog, ") -> %d }\n", p);
  }
  return p;
}

int frame_id_inlined_p(frame_id l) { return frame_id_p(l) && l.inline_depth != 0; }

int frame_id_eq(frame_id l, frame_id r) {
  int eq;
  if (!l.stack_addr_p && l.special_addr_p && !r.stack_addr_p && r.special_addr_p)
    eq = 1;
  else if (!l.stack_addr_p || !r.stack_addr_p)
    eq = 0;
  else if (l.stack_addr != r.stack_addr)
    eq = 0;
  else if (l.code_addr_p && r.code_addr_p && l.code_addr != r.code_addr)
    eq = 0;
  else if (l.special_addr_p && r.special_addr_p && l.special_addr != r.special_addr)
    eq = 0;
  else
    eq = l.inline_depth == r.inline_depth;
  if (frame_debug) {
    fprintf_unfiltered(kvt_stdlog, "{ frame_id_eq (l=");
    fprint_frame_id(kvt_stdlog, l);
    fprintf_unfiltered(kvt_stdlog, ",r=");
    fprint_frame_id(kvt_stdlog, r);
    fprintf_unfiltered(kvt_stdlog, ") -> %d }\n", eq);
  }
  return eq;
}

int frame_id_inner(kvtarch *arch, frame_id l, frame_id r) {
  int inner;
  if (!l.stack_addr_p || !r.stack_addr_p)
    inner = 0;
  else if (l.inline_depth > r.inline_depth && l.stack_addr == r.stack_addr &&
           l.code_addr_p == r.code_addr_p && l.special_addr_p == r.special_addr_p &&
           l.special_addr == r.special_addr) {
    // Two frames of one real frame: L is inner when its inlined block lies
    // within R's.
    kvt_assert(l.code_addr_p && r.code_addr_p);
    block *lb = block_for_pc(l.code_addr);
    block *rb = block_for_pc(r.code_addr);
    inner = lb != nullptr && rb != nullptr && contained_in(lb, rb);
  } else
    inner = kvtarch_inner_than(arch, l.stack_addr, r.stack_addr);
  if (frame_debug) {
    fprintf_unfiltered(kvt_stdlog, "{ frame_id_inner (l=");
    fprint_frame_id(kvt_stdlog, l);
    fprintf_unfiltered(kvt_stdlog, ",r=");
    fprint_frame_id(kvt_stdlog, r);
    fprintf_unfiltered(kvt_stdlog, ") -> %d }\n", inner);
  }
  return inner;
}

static void fprint_field(ui_file *file, const char *name, int p, CORE_ADDR addr) {
  if (p)
    fprintf_unfiltered(file, "%s=%s", name, hex_string(addr));
  else
    fprintf_unfiltered(file, "!%s", name);
}

void fprint_frame_id(ui_file *file, frame_id id) {
  fprintf_unfiltered(file, "{");
  fprint_field(file, "stack", id.stack_addr_p, id.stack_addr);
  fprintf_unfiltered(file, ",");
  fprint_field(file, "code", id.code_addr_p, id.code_addr);
  fprintf_unfiltered(file, ",");
  fprint_field(file, "special", id.special_addr_p, id.special_addr);
  if (id.inline_depth)
    fprintf_unfiltered(file, ",inlined=%d", id.inline_depth);
  fprintf_unfiltered(file, "}");
}

static void fprint_frame_type(ui_file *file, enum frame_type type) {
  static const char *const names[] = {"NORMAL_FRAME", "DUMMY_FRAME",  "INLINE_FRAME",
                                      "SIGTRAMP_FRAME", "ARCH_FRAME", "SENTINEL_FRAME"};
  if (type >= NORMAL_FRAME && type <= SENTINEL_FRAME)
    fprintf_unfiltered(file, "%s", names[type]);
  else
    fprintf_unfiltered(file, "<unknown type>");
}

void fprint_frame(ui_file *file, frame_record *fi) {
  if (fi == nullptr) {
    fprintf_unfiltered(file, "<NULL frame>");
    return;
  }
  fprintf_unfiltered(file, "{");
  fprintf_unfiltered(file, "level=%d", frame_relative_level(fi));
  fprintf_unfiltered(file, ",");
  fprintf_unfiltered(file, "type=");
  if (fi->unwind != nullptr)
    fprint_frame_type(file, fi->unwind->type);
  else
    fprintf_unfiltered(file, "<unknown>");
  fprintf_unfiltered(file, ",");
  fprintf_unfiltered(file, "unwind=");
  if (fi->unwind != nullptr)
    kvt_print_host_address(fi->unwind, file);
  else
    fprintf_unfiltered(file, "<unknown>");
  fprintf_unfiltered(file, ",");
  fprintf_unfiltered(file, "pc=");
  if (fi->next->caller_pc.p)
    fprintf_unfiltered(file, "%s", hex_string(fi->next->caller_pc.value));
  else
    fprintf_unfiltered(file, "<unknown>");
  fprintf_unfiltered(file, ",");
  fprintf_unfiltered(file, "id=");
  if (fi->this_id.p)
    fprint_frame_id(file, fi->this_id.value);
  else
    fprintf_unfiltered(file, "<unknown>");
  fprintf_unfiltered(file, ",");
  fprintf_unfiltered(file, "func=");
  if (fi->next->function_start.p)
    fprintf_unfiltered(file, "%s", hex_string(fi->next->function_start.value));
  else
    fprintf_unfiltered(file, "<unknown>");
  fprintf_unfiltered(file, "}");
}

// ---- The pool ----

// The last generation given to a pool.
static unsigned long frame_pool_count;

static frame_pool *new_frame_pool(void) {
  objalloc *alloc = objalloc_create();
  if (alloc == nullptr)
    nomem(0);
  void *p = objalloc_alloc(alloc, sizeof(frame_pool));
  if (p == nullptr) {
    objalloc_free(alloc);
    nomem(sizeof(frame_pool));
  }
  // The pool's own record lives on it.
  frame_pool *pool = new (p) frame_pool();
  pool->alloc = alloc;
  pool->generation = ++frame_pool_count;
  return pool;
}

static frame_pool *current_pool(void) {
  if (frame_cache_pool == nullptr)
    frame_cache_pool = new_frame_pool();
  return frame_cache_pool;
}

// The pool of the frame an operation works on, while it does: what an
// unwinder makes for the frame goes there rather than on the current
// chain's pool, which may be another chain's by now.
static frame_pool *pool_in_use;

namespace {
struct frame_pool_scope {
  frame_pool *saved;
  explicit frame_pool_scope(frame_pool *pool) : saved(pool_in_use) { pool_in_use = pool; }
  explicit frame_pool_scope(frame_record *fi) : frame_pool_scope(fi->pool) {}
  ~frame_pool_scope() { pool_in_use = saved; }
  frame_pool_scope(const frame_pool_scope &) = delete;
  frame_pool_scope &operator=(const frame_pool_scope &) = delete;
};
} // namespace

static frame_pool *allocation_pool(void) {
  return pool_in_use != nullptr ? pool_in_use : current_pool();
}

unsigned long frame_obstack_generation(void) { return allocation_pool()->generation; }

static void *pool_zalloc(frame_pool *pool, unsigned long size) {
  void *p = objalloc_alloc(pool->alloc, size);
  if (p == nullptr)
    nomem(size);
  memset(p, 0, size);
  return p;
}

void *frame_obstack_zalloc(unsigned long size) { return pool_zalloc(allocation_pool(), size); }

// A new record on POOL for a frame of the chain whose frame 0 is ROOT
// (itself when null).
static frame_record *new_frame_record(frame_pool *pool, frame_record *root) {
  frame_record *fi = static_cast<frame_record *>(pool_zalloc(pool, sizeof(frame_record)));
  fi->pool = pool;
  fi->root = root != nullptr ? root : fi;
  return fi;
}

// ---- Unwinder installation ----

static void frame_find_unwinder(frame_record *fi) {
  if (fi->unwind == nullptr) {
    frame_pool_scope scope(fi);
    frame_unwind_find_by_frame(fi, &fi->prologue_cache);
  }
}

static void frame_cleanup_after_sniffer(void *arg) {
  frame_record *frame = static_cast<frame_record *>(arg);
  // A refusing sniffer must leave no trace, so that the next one starts
  // from a clean frame.
  kvt_assert(frame->prologue_cache == NULL);
  kvt_assert(!frame->prev_p);
  kvt_assert(!frame->this_id.p);
  // Another unwinder may see the function start differently.
  frame->next->function_start.p = 0;
  frame->next->function_start.value = 0;
  frame->unwind = nullptr;
}

cleanup *frame_prepare_for_sniffer(frame_record *frame, const frame_unwind *unwind) {
  kvt_assert(frame->unwind == NULL);
  frame->unwind = unwind;
  return make_cleanup(frame_cleanup_after_sniffer, frame);
}

// ---- Attributes ----

frame_id get_frame_id(frame_record *fi) {
  if (fi == nullptr)
    return null_frame_id;
  if (!fi->this_id.p) {
    if (frame_debug)
      fprintf_unfiltered(kvt_stdlog, "{ get_frame_id (fi=%d) ", frame_relative_level(fi));
    frame_find_unwinder(fi);
    frame_pool_scope scope(fi);
    // An unwinder that leaves the identity alone reports an outermost frame.
    fi->this_id.value = outer_frame_id;
    fi->unwind->this_id(fi, &fi->prologue_cache, &fi->this_id.value);
    kvt_assert(frame_id_p (fi->this_id.value));
    fi->this_id.p = 1;
    if (frame_debug) {
      fprintf_unfiltered(kvt_stdlog, "-> ");
      fprint_frame_id(kvt_stdlog, fi->this_id.value);
      fprintf_unfiltered(kvt_stdlog, " }\n");
    }
  }
  // The stash serves lookups in the current chain alone.
  if (!fi->pool->retired)
    frame_stash = fi;
  return fi->this_id.value;
}

CORE_ADDR get_frame_base(frame_record *fi) { return get_frame_id(fi).stack_addr; }

enum frame_type get_frame_type(frame_record *fi) {
  frame_find_unwinder(fi);
  return fi->unwind->type;
}

int frame_unwinder_is(frame_record *fi, const frame_unwind *unwinder) {
  frame_find_unwinder(fi);
  return fi->unwind == unwinder;
}

kvtarch *frame_unwind_arch(frame_record *next_frame) {
  if (!next_frame->caller_arch.p) {
    frame_find_unwinder(next_frame);
    frame_pool_scope scope(next_frame);
    kvtarch *arch;
    if (next_frame->unwind->prev_arch != nullptr)
      arch = next_frame->unwind->prev_arch(next_frame, &next_frame->prologue_cache);
    else
      arch = get_frame_arch(next_frame);
    next_frame->caller_arch.value = arch;
    next_frame->caller_arch.p = 1;
    if (frame_debug)
      fprintf_unfiltered(kvt_stdlog, "{ frame_unwind_arch (next_frame=%d) -> %s }\n",
                         frame_relative_level(next_frame),
                         kvtarch_oxl_arch_info(arch)->printable_name);
  }
  return next_frame->caller_arch.value;
}

kvtarch *get_frame_arch(frame_record *this_frame) { return frame_unwind_arch(this_frame->next); }

CORE_ADDR frame_unwind_pc(frame_record *this_frame) {
  if (!this_frame->caller_pc.p) {
    kvtarch *arch = frame_unwind_arch(this_frame);
    frame_pool_scope scope(this_frame);
    if (!kvtarch_unwind_pc_p(arch))
      internal_error(__FILE__, __LINE__, _("No unwind_pc method"));
    this_frame->caller_pc.value = kvtarch_unwind_pc(arch, this_frame);
    this_frame->caller_pc.p = 1;
    if (frame_debug)
      fprintf_unfiltered(kvt_stdlog, "{ frame_unwind_caller_pc (this_frame=%d) -> %s }\n",
                         frame_relative_level(this_frame),
                         hex_string(this_frame->caller_pc.value));
  }
  return this_frame->caller_pc.value;
}

CORE_ADDR get_frame_pc(frame_record *frame) {
  kvt_assert(frame->next != NULL);
  return frame_unwind_pc(frame->next);
}

CORE_ADDR get_frame_address_in_block(frame_record *this_frame) {
  CORE_ADDR pc = get_frame_pc(this_frame);
  frame_record *next_frame = this_frame->next;
  while (get_frame_type(next_frame) == INLINE_FRAME)
    next_frame = next_frame->next;
  enum frame_type this_type = get_frame_type(this_frame);
  enum frame_type next_type = get_frame_type(next_frame);
  // A walk's chain begins at a frame that was found by unwinding.
  if (next_type == SENTINEL_FRAME && next_frame->level_base > 0 && detached != nullptr &&
      detached->first_resumes_after_call)
    next_type = NORMAL_FRAME;
  // A frame entered by a call resumes after the call; its pc may already
  // lie in the next function.
  if (next_type == NORMAL_FRAME &&
      (this_type == NORMAL_FRAME || this_type == INLINE_FRAME))
    return pc - 1;
  return pc;
}

CORE_ADDR get_frame_func(frame_record *fi) {
  frame_record *next_frame = fi->next;
  if (!next_frame->function_start.p) {
    next_frame->function_start.value = get_pc_function_start(get_frame_address_in_block(fi));
    next_frame->function_start.p = 1;
    if (frame_debug)
      fprintf_unfiltered(kvt_stdlog, "{ get_frame_func (this_frame=%d) -> %s }\n",
                         frame_relative_level(fi), hex_string(next_frame->function_start.value));
  }
  return next_frame->function_start.value;
}

CORE_ADDR get_frame_sp(frame_record *this_frame) {
  kvtarch *arch = get_frame_arch(this_frame);
  if (kvtarch_unwind_sp_p(arch))
    return kvtarch_unwind_sp(arch, this_frame->next);
  if (kvtarch_sp_regnum(arch) >= 0)
    return get_frame_register_unsigned(this_frame, kvtarch_sp_regnum(arch));
  internal_error(__FILE__, __LINE__, _("Missing unwind SP method"));
}

void find_frame_sal(frame_record *frame, symtab_and_line *sal) {
  if (frame_inlined_callees(frame) > 0) {
    symbol *sym;
    if (frame->next->level >= 0)
      sym = get_frame_function(frame->next);
    else
      sym = inline_skipped_symbol(inferior_ptid);
    init_sal(sal);
    if (sym != nullptr && SYMBOL_LINE(sym) != 0) {
      sal->symtab = SYMBOL_SYMTAB(sym);
      sal->line = SYMBOL_LINE(sym);
    } else
      sal->pc = get_frame_pc(frame);
    return;
  }
  CORE_ADDR pc = get_frame_pc(frame);
  int notcurrent = pc != get_frame_address_in_block(frame);
  *sal = find_pc_line(pc, notcurrent);
}

// The frame's base method; the caller holds a frame_pool_scope of FI,
// since the method's caches go on the frame's pool.
static const frame_base *frame_base_of(frame_record *fi, void ***cache) {
  if (fi->base_method == nullptr)
    fi->base_method = frame_base_find_by_frame(fi);
  *cache = fi->base_method->unwind == fi->unwind ? &fi->prologue_cache : &fi->base_method_cache;
  return fi->base_method;
}

CORE_ADDR get_frame_base_address(frame_record *fi) {
  if (get_frame_type(fi) != NORMAL_FRAME)
    return 0;
  frame_pool_scope scope(fi);
  void **cache;
  const frame_base *base = frame_base_of(fi, &cache);
  return base->this_base(fi, cache);
}

CORE_ADDR get_frame_locals_address(frame_record *fi) {
  if (get_frame_type(fi) != NORMAL_FRAME)
    return 0;
  frame_pool_scope scope(fi);
  void **cache;
  const frame_base *base = frame_base_of(fi, &cache);
  return base->this_locals(fi, cache);
}

CORE_ADDR get_frame_args_address(frame_record *fi) {
  if (get_frame_type(fi) != NORMAL_FRAME)
    return 0;
  frame_pool_scope scope(fi);
  void **cache;
  const frame_base *base = frame_base_of(fi, &cache);
  return base->this_args(fi, cache);
}

program_space *get_frame_program_space(frame_record *frame) { return frame->pspace; }

program_space *frame_unwind_program_space(frame_record *this_frame) {
  kvt_assert(this_frame);
  return this_frame->pspace;
}

address_space *get_frame_address_space(frame_record *frame) { return frame->aspace; }

enum unwind_stop_reason get_frame_unwind_stop_reason(frame_record *frame) {
  if (!frame->prev_p)
    return FRAME_UNWIND_NO_REASON;
  return frame->stop_reason;
}

const char *frame_stop_reason_string(enum unwind_stop_reason reason) {
  switch (reason) {
  case FRAME_UNWIND_NULL_ID:
    return _("unwinder did not report frame ID");
  case FRAME_UNWIND_INNER_ID:
    return _("previous frame inner to this frame (corrupt stack?)");
  case FRAME_UNWIND_SAME_ID:
    return _("previous frame identical to this frame (corrupt stack?)");
  case FRAME_UNWIND_NO_SAVED_PC:
    return _("frame did not save the PC");
  case FRAME_UNWIND_SAME_STACK:
    return _("previous frame at the same stack address as this frame (corrupt stack?)");
  case FRAME_UNWIND_REPEATED:
    return _("previous frame repeats this frame (corrupt stack?)");
  case FRAME_UNWIND_NO_STACK_ADDR:
    return _("previous frame's stack address unknown");
  default:
    internal_error(__FILE__, __LINE__, "Invalid frame stop reason");
  }
}

// ---- Registers through frames ----

static void forget_stale_unwound_registers(frame_record *frame) {
  if (frame->unwound_regs_stores != regcache_store_count()) {
    frame->unwound_regs = nullptr;
    frame->unwound_regs_mask = 0;
    frame->unwound_regs_stores = regcache_store_count();
  }
}

static const unwound_register *find_unwound_register(frame_record *frame, int regnum) {
  forget_stale_unwound_registers(frame);
  if ((frame->unwound_regs_mask & (uint64_t(1) << (regnum & 63))) == 0)
    return nullptr;
  // The answer found moves to the front: a frame is asked for the same few
  // registers again and again.
  for (unwound_register **link = &frame->unwound_regs; *link != nullptr; link = &(*link)->next) {
    unwound_register *r = *link;
    if (r->regnum == regnum) {
      *link = r->next;
      r->next = frame->unwound_regs;
      frame->unwound_regs = r;
      return r;
    }
  }
  return nullptr;
}

static const unsigned char *unwound_contents(const unwound_register *r) {
  return reinterpret_cast<const unsigned char *>(r + 1);
}

static value *value_of_unwound_register(const unwound_register *r) {
  value *v;
  if (r->lval == lval_memory) {
    v = value_at_lazy(r->value_type, r->where.address);
    set_value_stack(v, (r->flags & UNWOUND_STACK) != 0);
    return v;
  }
  v = allocate_value(r->value_type);
  VALUE_LVAL(v) = static_cast<enum lval_type>(r->lval);
  if (r->lval == lval_register) {
    VALUE_FRAME_ID(v) = r->where.frame->this_id.value;
    VALUE_REGNUM(v) = r->realnum;
  }
  memcpy(value_contents_raw(v), unwound_contents(r), TYPE_LENGTH(r->value_type));
  set_value_optimized_out(v, (r->flags & UNWOUND_OPTIMIZED_OUT) != 0);
  set_value_unavailable(v, (r->flags & UNWOUND_UNAVAILABLE) != 0);
  return v;
}

// The frame at or inward of FRAME whose identity is ID, among the few an
// unwinder hands registers of (its own, or an inline frame's real one).
static frame_record *frame_of_register_value(frame_record *frame, const frame_id &id) {
  for (int i = 0; i < 4; i++, frame = frame->next) {
    if (frame->this_id.p && same_bits(frame->this_id.value, id))
      return frame;
    if (frame->level < 0)
      break;
  }
  return nullptr;
}

// Fetches the lazy value V when it is a register of FRAME itself whose
// answer the frame inward of it kept with its contents, as value_fetch_lazy
// would, without looking for the frame again: the common answer of an
// unwinder (a register the frame did not save), asked for once per frame
// and register on a deep stack.
static void fetch_own_register(frame_record *frame, value *v) {
  if (frame_debug || frame->next->level < 0 || !frame->this_id.p ||
      !same_bits(VALUE_FRAME_ID(v), frame->this_id.value))
    return;
  const unwound_register *inner = find_unwound_register(frame->next, VALUE_REGNUM(v));
  type *t = check_typedef(value_type(v));
  if (inner == nullptr || inner->lval == lval_memory ||
      TYPE_LENGTH(inner->value_type) != TYPE_LENGTH(t))
    return;
  memcpy(value_contents_raw(v), unwound_contents(inner), TYPE_LENGTH(t));
  if (inner->flags & UNWOUND_OPTIMIZED_OUT)
    set_value_optimized_out(v, 1);
  if (inner->flags & UNWOUND_UNAVAILABLE)
    set_value_unavailable(v, 1);
  set_value_lazy(v, 0);
}

// Keeps FRAME's answer V for REGNUM when it is a plain one: a constant, a
// place in memory, or another register, whose contents are then fetched
// (through the answers kept for the inner frames).  A fetch that fails
// keeps nothing and leaves V lazy, so that its error comes when the
// contents are needed, and again at the next request.
static void remember_unwound_register(frame_record *frame, int regnum, value *v) {
  // The sentinel's answers are the register cache's own.
  if (frame->level < 0)
    return;
  if (VALUE_LVAL(v) == lval_register && value_lazy(v))
    fetch_own_register(frame, v);
  if (VALUE_LVAL(v) == lval_register && value_lazy(v) &&
      kvt_catch(uiout, mask_error, [&] { value_fetch_lazy(v); }).reason < 0)
    return;
  enum lval_type lval = VALUE_LVAL(v);
  type *t = value_type(v);
  if ((lval != not_lval && lval != lval_memory && lval != lval_register) ||
      (lval != lval_memory && value_lazy(v)) || value_offset(v) != 0 ||
      value_bitsize(v) != 0 || value_parent(v) != nullptr || value_embedded_offset(v) != 0 ||
      value_pointed_to_offset(v) != 0 || value_enclosing_type(v) != t)
    return;
  frame_record *owner = nullptr;
  if (lval == lval_register) {
    owner = frame_of_register_value(frame, VALUE_FRAME_ID(v));
    if (owner == nullptr)
      return;
  }
  forget_stale_unwound_registers(frame);
  int length = lval == lval_memory ? 0 : TYPE_LENGTH(t);
  unwound_register *r =
      static_cast<unwound_register *>(frame_obstack_zalloc(sizeof(unwound_register) + length));
  r->value_type = t;
  r->regnum = regnum;
  r->lval = static_cast<char>(lval);
  if (lval == lval_memory) {
    r->where.address = value_address(v);
    if (value_stack(v))
      r->flags |= UNWOUND_STACK;
  } else {
    if (lval == lval_register) {
      r->where.frame = owner;
      r->realnum = VALUE_REGNUM(v);
    }
    if (value_optimized_out(v))
      r->flags |= UNWOUND_OPTIMIZED_OUT;
    if (value_unavailable(v))
      r->flags |= UNWOUND_UNAVAILABLE;
    memcpy(r + 1, value_contents_all_raw(v), length);
  }
  r->next = frame->unwound_regs;
  frame->unwound_regs = r;
  frame->unwound_regs_mask |= uint64_t(1) << (regnum & 63);
}

// An unwinder works a register out from the inner frame's, which asks the
// next inner one in turn: asked first far out on a deep stack, that would
// recurse as deep as the stack.  The inner frames' answers are worked out
// first, innermost first, so that each finds the one inward of it kept.
static void unwind_inner_registers_first(frame_record *frame, int regnum) {
  static bool filling;
  if (filling)
    return;
  std::vector<frame_record *> pending;
  for (frame_record *f = frame->next; f->level >= 0 && find_unwound_register(f, regnum) == nullptr;
       f = f->next)
    pending.push_back(f);
  // A few frames recurse harmlessly.
  if (pending.size() < 16)
    return;
  filling = true;
  try {
    for (auto f = pending.rbegin(); f != pending.rend(); ++f) {
      QUIT;
      value *mark = value_mark();
      // A frame whose register cannot be had is asked again, and fails
      // again, when its caller needs it.
      kvt_catch(uiout, mask_error, [&] { frame_unwind_register_value(*f, regnum); });
      value_free_to_mark(mark);
    }
  } catch (...) {
    filling = false;
    throw;
  }
  filling = false;
}

value *frame_unwind_register_value(frame_record *frame, int regnum) {
  kvt_assert(frame != NULL);
  kvtarch *arch = frame_unwind_arch(frame);
  if (frame_debug) {
    const char *name = user_reg_map_regnum_to_name(arch, regnum);
    fprintf_unfiltered(kvt_stdlog,
                       "{ frame_unwind_register_value (frame=%d,regnum=%d(%s),...) ",
                       frame_relative_level(frame), regnum, name != nullptr ? name : "");
  }
  frame_find_unwinder(frame);
  frame_pool_scope scope(frame);
  value *v;
  if (const unwound_register *known = find_unwound_register(frame, regnum))
    v = value_of_unwound_register(known);
  else {
    unwind_inner_registers_first(frame, regnum);
    v = frame->unwind->prev_register(frame, &frame->prologue_cache, regnum);
    remember_unwound_register(frame, regnum, v);
  }
  if (frame_debug) {
    fprintf_unfiltered(kvt_stdlog, "->");
    if (value_optimized_out(v))
      fprintf_unfiltered(kvt_stdlog, " optimized out");
    else {
      if (VALUE_LVAL(v) == lval_register)
        fprintf_unfiltered(kvt_stdlog, " register=%d", VALUE_REGNUM(v));
      else if (VALUE_LVAL(v) == lval_memory)
        fprintf_unfiltered(kvt_stdlog, " address=%s",
                           paddress(kvtarch_addr_bit(arch), value_address(v)));
      else
        fprintf_unfiltered(kvt_stdlog, " computed");
      if (value_lazy(v))
        fprintf_unfiltered(kvt_stdlog, " lazy");
      else {
        const unsigned char *buf = value_contents(v);
        fprintf_unfiltered(kvt_stdlog, " bytes=");
        fprintf_unfiltered(kvt_stdlog, "[");
        for (int i = 0; i < register_size(arch, regnum); i++)
          fprintf_unfiltered(kvt_stdlog, "%02x", buf[i]);
        fprintf_unfiltered(kvt_stdlog, "]");
      }
    }
    fprintf_unfiltered(kvt_stdlog, " }\n");
  }
  return v;
}

value *get_frame_register_value(frame_record *frame, int regnum) {
  return frame_unwind_register_value(frame->next, regnum);
}

void frame_register_unwind(frame_record *frame, int regnum, int *optimizedp, int *lvalp,
                           CORE_ADDR *addrp, int *realnump, unsigned char *bufferp) {
  kvt_assert(optimizedp != NULL);
  kvt_assert(lvalp != NULL);
  kvt_assert(addrp != NULL);
  kvt_assert(realnump != NULL);
  struct value *value = frame_unwind_register_value(frame, regnum);
  kvt_assert(value != NULL);
  *optimizedp = value_optimized_out(value);
  *lvalp = VALUE_LVAL(value);
  *addrp = value_address(value);
  *realnump = VALUE_REGNUM(value);
  if (bufferp != nullptr && !*optimizedp)
    memcpy(bufferp, value_contents_all(value), TYPE_LENGTH(value_type(value)));
  // The value was made for this call alone.
  release_value(value);
  value_free(value);
}

void frame_unwind_register(frame_record *frame, int regnum, unsigned char *buf) {
  int optimized, realnum, lval;
  CORE_ADDR addr;
  frame_register_unwind(frame, regnum, &optimized, &lval, &addr, &realnum, buf);
}

LONGEST frame_unwind_register_signed(frame_record *frame, int regnum) {
  kvtarch *arch = frame_unwind_arch(frame);
  unsigned char buf[64];
  int size = register_size(arch, regnum);
  frame_unwind_register(frame, regnum, buf);
  return extract_signed_integer(buf, size, kvtarch_byte_order(arch));
}

ULONGEST frame_unwind_register_unsigned(frame_record *frame, int regnum) {
  kvtarch *arch = frame_unwind_arch(frame);
  unsigned char buf[64];
  int size = register_size(arch, regnum);
  frame_unwind_register(frame, regnum, buf);
  return extract_unsigned_integer(buf, size, kvtarch_byte_order(arch));
}

void get_frame_register(frame_record *frame, int regnum, unsigned char *buf) {
  frame_unwind_register(frame->next, regnum, buf);
}

LONGEST get_frame_register_signed(frame_record *frame, int regnum) {
  return frame_unwind_register_signed(frame->next, regnum);
}

ULONGEST get_frame_register_unsigned(frame_record *frame, int regnum) {
  return frame_unwind_register_unsigned(frame->next, regnum);
}

void frame_register(frame_record *frame, int regnum, int *optimizedp, int *lvalp,
                    CORE_ADDR *addrp, int *realnump, unsigned char *bufferp) {
  kvt_assert(optimizedp != NULL);
  kvt_assert(lvalp != NULL);
  kvt_assert(addrp != NULL);
  kvt_assert(realnump != NULL);
  kvt_assert(frame != NULL && frame->next != NULL);
  frame_register_unwind(frame->next, regnum, optimizedp, lvalp, addrp, realnump, bufferp);
}

int frame_register_read(frame_record *frame, int regnum, unsigned char *buf) {
  int optimized, lval, realnum;
  CORE_ADDR addr;
  frame_register(frame, regnum, &optimized, &lval, &addr, &realnum, buf);
  return !optimized;
}

void put_frame_register(frame_record *frame, int regnum, const unsigned char *buf) {
  kvtarch *arch = get_frame_arch(frame);
  int optim, lval, realnum;
  CORE_ADDR addr;
  frame_register(frame, regnum, &optim, &lval, &addr, &realnum, nullptr);
  if (optim)
    error(_("Attempt to assign to a value that was optimized out."));
  switch (lval) {
  case lval_memory: {
    unsigned char scratch[64];
    memcpy(scratch, buf, register_size(arch, regnum));
    int status = target_write_memory(addr, scratch, register_size(arch, regnum));
    if (status != 0)
      memory_error(status, addr);
    break;
  }
  case lval_register:
    regcache_cooked_write(get_current_regcache(), realnum, buf);
    break;
  default:
    error(_("Attempt to assign to an unmodifiable value."));
  }
}

// The registers from REGNUM on, after whole registers covered by *OFFSET
// are skipped; false when the run leaves the register file.
static int skip_whole_registers(kvtarch *arch, int *regnum, CORE_ADDR *offset) {
  int maxnum = kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch);
  while (*regnum < maxnum && *offset >= static_cast<CORE_ADDR>(register_size(arch, *regnum))) {
    int size = register_size(arch, *regnum);
    if (size == 0)
      return 0;
    *offset -= size;
    (*regnum)++;
  }
  return *regnum < maxnum;
}

// The bytes the registers from REGNUM on hold past OFFSET, up to the first
// register of size 0.
static LONGEST bytes_left(kvtarch *arch, int regnum, CORE_ADDR offset) {
  int maxnum = kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch);
  LONGEST maxsize = 0;
  for (int i = regnum; i < maxnum; i++) {
    int size = register_size(arch, i);
    if (size == 0)
      break;
    maxsize += size;
  }
  return maxsize - static_cast<LONGEST>(offset);
}

int get_frame_register_bytes(frame_record *frame, int regnum, CORE_ADDR offset, int len,
                             unsigned char *myaddr) {
  kvtarch *arch = get_frame_arch(frame);
  // Offsets and lengths come from debug information: a run past the last
  // register is reported, never read.
  if (regnum < 0 || len < 0 || !skip_whole_registers(arch, &regnum, &offset) ||
      len > bytes_left(arch, regnum, offset)) {
    warning(_("Bad debug information detected: Attempt to read %d bytes from registers."),
            len);
    return 0;
  }
  while (len > 0) {
    int curr_len = register_size(arch, regnum) - static_cast<int>(offset);
    if (curr_len > len)
      curr_len = len;
    if (curr_len == register_size(arch, regnum)) {
      if (!frame_register_read(frame, regnum, myaddr))
        return 0;
    } else {
      unsigned char buf[64];
      if (!frame_register_read(frame, regnum, buf))
        return 0;
      memcpy(myaddr, buf + offset, curr_len);
    }
    myaddr += curr_len;
    len -= curr_len;
    offset = 0;
    regnum++;
  }
  return 1;
}

void put_frame_register_bytes(frame_record *frame, int regnum, CORE_ADDR offset, int len,
                              const unsigned char *myaddr) {
  kvtarch *arch = get_frame_arch(frame);
  // The same bound as the read: writing past the last register would
  // corrupt whatever follows it.
  if (regnum < 0 || len < 0 || !skip_whole_registers(arch, &regnum, &offset) ||
      len > bytes_left(arch, regnum, offset))
    error(_("Bad debug information detected: Attempt to write %d bytes to registers."), len);
  while (len > 0) {
    int curr_len = register_size(arch, regnum) - static_cast<int>(offset);
    if (curr_len > len)
      curr_len = len;
    if (curr_len == register_size(arch, regnum))
      put_frame_register(frame, regnum, myaddr);
    else {
      unsigned char buf[64];
      frame_register_read(frame, regnum, buf);
      memcpy(buf + offset, myaddr, curr_len);
      put_frame_register(frame, regnum, buf);
    }
    myaddr += curr_len;
    len -= curr_len;
    offset = 0;
    regnum++;
  }
}

static int do_frame_register_read(void *src, int regnum, unsigned char *buf) {
  return frame_register_read(static_cast<frame_record *>(src), regnum, buf);
}

regcache *frame_save_as_regcache(frame_record *this_frame) {
  regcache *cache = regcache_xmalloc(get_frame_arch(this_frame), get_frame_address_space(this_frame));
  cleanup *old = make_cleanup_regcache_xfree(cache);
  regcache_save(cache, do_frame_register_read, this_frame);
  discard_cleanups(old);
  return cache;
}

// ---- Memory through frames ----

void get_frame_memory(frame_record *, CORE_ADDR addr, unsigned char *buf, int len) {
  int status = target_read_memory(addr, buf, len);
  if (status != 0)
    memory_error(status, addr);
}

LONGEST get_frame_memory_signed(frame_record *this_frame, CORE_ADDR addr, int len) {
  unsigned char buf[8];
  kvt_assert(len > 0 && len <= 8);
  get_frame_memory(this_frame, addr, buf, len);
  return extract_signed_integer(buf, len, kvtarch_byte_order(get_frame_arch(this_frame)));
}

ULONGEST get_frame_memory_unsigned(frame_record *this_frame, CORE_ADDR addr, int len) {
  unsigned char buf[8];
  kvt_assert(len > 0 && len <= 8);
  get_frame_memory(this_frame, addr, buf, len);
  return extract_unsigned_integer(buf, len, kvtarch_byte_order(get_frame_arch(this_frame)));
}

int safe_frame_unwind_memory(frame_record *, CORE_ADDR addr, unsigned char *buf, int len) {
  return target_read_memory(addr, buf, len) == 0;
}

// ---- The chain ----

// The sentinel of a new chain on the current pool.
static frame_record *create_sentinel_frame(program_space *pspace, regcache *cache) {
  frame_pool *pool = current_pool();
  frame_pool_scope scope(pool);
  frame_record *frame = new_frame_record(pool, nullptr);
  // Only the frames from frame 0 outward have a chain's frame 0.
  frame->root = nullptr;
  frame->level = -1;
  frame->pspace = pspace;
  frame->aspace = get_regcache_aspace(cache);
  frame->prologue_cache = sentinel_frame_cache(cache);
  frame->unwind = &sentinel_frame_unwind;
  frame->next = frame;
  frame->this_id.p = 1;
  frame->this_id.value = null_frame_id;
  if (frame_debug) {
    fprintf_unfiltered(kvt_stdlog, "{ create_sentinel_frame (...) -> ");
    fprint_frame(kvt_stdlog, frame);
    fprintf_unfiltered(kvt_stdlog, " }\n");
  }
  return frame;
}

static int unwind_to_current_frame(ui_out *, void *args) {
  frame_record *frame = get_prev_frame(static_cast<frame_record *>(args));
  // A target whose registers cannot even give frame 0 leaves the sentinel.
  if (frame == nullptr)
    return 1;
  current_frame = frame;
  return 0;
}

frame_record *get_current_frame(void) {
  if (!target_has_registers)
    error(_("No registers."));
  if (!target_has_stack)
    error(_("No stack."));
  if (!target_has_memory)
    error(_("No memory."));
  if (get_traceframe_number() < 0) {
    if (ptid_equal(inferior_ptid, null_ptid))
      error(_("No selected thread."));
    if (is_exited(inferior_ptid))
      error(_("Invalid selected thread."));
    if (is_executing(inferior_ptid))
      error(_("Target is executing."));
  }
  if (current_frame == nullptr) {
    frame_record *sentinel = create_sentinel_frame(current_program_space, get_current_regcache());
    if (catch_exceptions(uiout, unwind_to_current_frame, sentinel, mask_error) != 0)
      current_frame = sentinel;
  }
  return current_frame;
}

int has_stack_frames(void) {
  if (!target_has_registers || !target_has_stack || !target_has_memory)
    return 0;
  if (ptid_equal(inferior_ptid, null_ptid))
    return 0;
  if (is_exited(inferior_ptid))
    return 0;
  if (is_executing(inferior_ptid))
    return 0;
  return 1;
}

frame_record *get_selected_frame(const char *message) {
  if (selected_frame == nullptr) {
    if (message != nullptr && !has_stack_frames())
      error("%s", message);
    // After a write, the frame that was selected if it is still there.
    frame_record *fi = nullptr;
    if (reselect_pending) {
      reselect_pending = false;
      frame_id id = reselect_id;
      kvt_catch(uiout, mask_error, [&] { fi = frame_find_by_id(id); });
    }
    select_frame(fi != nullptr ? fi : get_current_frame());
  }
  kvt_assert(selected_frame != NULL);
  return selected_frame;
}

frame_record *deprecated_safe_get_selected_frame(void) {
  if (!has_stack_frames())
    return nullptr;
  return get_selected_frame(nullptr);
}

void (*deprecated_selected_frame_level_changed_hook)(int);

void select_frame(frame_record *fi) {
  // A frame of a chain given up (the command a printer wrote under goes on
  // with its frames) is not kept as the selection past its chain's life:
  // its like in the current chain is selected when next asked for.
  bool retired = fi != nullptr && fi->pool->retired;
  if (fi != nullptr)
    reselect_pending = false;
  if (retired)
    remember_selection(fi, false, &reselect_pending, &reselect_id);
  selected_frame = retired ? nullptr : fi;
  if (deprecated_selected_frame_level_changed_hook != nullptr)
    deprecated_selected_frame_level_changed_hook(frame_relative_level(fi));
  if (fi != nullptr) {
    // Follow the language of the selected frame's code.  A frame whose
    // code address cannot be worked out (its memory refused) stays
    // selected and leaves the language as it was: the error belongs to the
    // command that reads the frame, not to every later one.
    symtab *s = nullptr;
    kvt_catch(uiout, mask_error, [&] { s = find_pc_symtab(get_frame_address_in_block(fi)); });
    if (s != nullptr && s->language != current_language->la_language &&
        s->language != language_unknown && language_mode == language_mode_auto)
      set_language(s->language);
  }
}

void select_frame_checked(frame_record *fi) {
  if (fi != selected_frame) {
    get_frame_arch(fi);
    get_frame_address_in_block(fi);
  }
  select_frame(fi);
}

frame_record *create_new_frame(CORE_ADDR addr, CORE_ADDR pc) {
  if (frame_debug)
    fprintf_unfiltered(kvt_stdlog, "{ create_new_frame (addr=%s, pc=%s) ", hex_string(addr),
                       hex_string(pc));
  frame_record *fi = new_frame_record(current_pool(), nullptr);
  fi->next = create_sentinel_frame(current_program_space, get_current_regcache());
  // The sniffers must see this pc.
  fi->next->caller_pc.value = pc;
  fi->next->caller_pc.p = 1;
  fi->pspace = fi->next->pspace;
  fi->aspace = fi->next->aspace;
  frame_find_unwinder(fi);
  fi->this_id.p = 1;
  fi->this_id.value = frame_id_build(addr, pc);
  if (frame_debug) {
    fprintf_unfiltered(kvt_stdlog, "-> ");
    fprint_frame(kvt_stdlog, fi);
    fprintf_unfiltered(kvt_stdlog, " }\n");
  }
  return fi;
}

frame_record *get_next_frame(frame_record *this_frame) {
  if (this_frame->level > 0)
    return this_frame->next;
  return nullptr;
}

int frame_relative_level(frame_record *fi) {
  if (fi == nullptr || fi->level < 0)
    return -1;
  return fi->level + fi->level_base;
}

// Frees a chain's pool; unwinders may hold resources outside it.  Every
// frame of the chain is on the pool.
static void free_frame_chain(frame_pool *pool, frame_record *chain) {
  for (frame_record *fi = chain; fi != nullptr; fi = fi->prev_frame) {
    if (fi->unwind != nullptr && fi->unwind->release_cache != nullptr && fi->prologue_cache)
      fi->unwind->release_cache(fi, fi->prologue_cache);
    if (fi->base_method != nullptr && fi->base_method->unwind != nullptr &&
        fi->base_method->unwind->release_cache != nullptr && fi->base_method_cache)
      fi->base_method->unwind->release_cache(fi, fi->base_method_cache);
  }
  if (pool != nullptr)
    objalloc_free(pool->alloc);
}

// A chain given up while its frames may still be in use: by the command a
// printer runs in, or by the caller of a write of the program's registers
// or memory.  Each is freed once, with the register copy a walk's chain
// was begun over.
struct retired_chain {
  frame_pool *pool;
  frame_record *chain;
  regcache *registers;
};
static std::vector<retired_chain> retired_chains;

// What was made before each hold on began, innermost last: the last
// pool and the last register cache.  The code a hold suspended can only be
// walking chains it could see, those of pools made before the hold began,
// reading caches made before it; what the code run under the hold makes
// and gives up (each round of a call that stops and is resumed again and
// again) goes as it would with no hold on.
struct hold_floor {
  unsigned long pool;
  unsigned long regcache;
};
static std::vector<hold_floor> hold_floors;

frames_hold::frames_hold() {
  hold_floors.push_back({frame_pool_count, regcache_made_count()});
}

frames_hold::~frames_hold() { hold_floors.pop_back(); }

int frames_retired_p(void) { return !hold_floors.empty() || !retired_chains.empty(); }

void free_retired_frames(void) {
  const hold_floor floor = hold_floors.empty() ? hold_floor{0, 0} : hold_floors.back();
  // A chain is freed once: those to free are taken off the list before
  // any of them goes.
  std::vector<retired_chain> chains;
  auto kept = std::stable_partition(retired_chains.begin(), retired_chains.end(),
                                    [&](const retired_chain &r) {
                                      return r.pool != nullptr
                                                 ? r.pool->generation <= floor.pool
                                                 : regcache_made_number(r.registers) <= floor.regcache;
                                    });
  chains.assign(kept, retired_chains.end());
  retired_chains.erase(kept, retired_chains.end());
  for (const retired_chain &r : chains) {
    free_frame_chain(r.pool, r.chain);
    regcache_xfree(r.registers);
  }
  free_dropped_regcaches(floor.regcache);
}

// Gives up the current chain, FRAME outward, with its pool (and REGISTERS,
// the copy a walk's chain reads, when given): freed, or retired when KEEP.
static void give_up_chain(frame_record *frame, bool keep, regcache *registers = nullptr) {
  frame_pool *pool = frame_cache_pool;
  frame_cache_pool = nullptr;
  if (keep && (pool != nullptr || registers != nullptr)) {
    if (pool != nullptr)
      pool->retired = true;
    retired_chains.push_back({pool, frame, registers});
    return;
  }
  free_frame_chain(pool, frame);
  regcache_xfree(registers);
}

// While frames are held (a printer calling the program) the chain is kept
// until the hold ends.
static void free_chain(frame_record *frame, regcache *registers = nullptr) {
  give_up_chain(frame, !hold_floors.empty(), registers);
}

// Takes the identity of SELECTED into *ID, worked out before the program
// changes, unless one is waiting already (*PENDING, an earlier write's).
static void remember_selection(frame_record *selected, bool compute, bool *pending,
                               frame_id *id) {
  if (*pending || selected == nullptr)
    return;
  if (selected->this_id.p) {
    *id = selected->this_id.value;
    *pending = true;
  } else if (compute) {
    frame_id worked_out = null_frame_id;
    if (kvt_catch(uiout, mask_error, [&] { worked_out = get_frame_id(selected); }).reason == 0) {
      *id = worked_out;
      *pending = true;
    }
  }
}

static unsigned long frame_cache_epoch_count;

unsigned long frame_cache_epoch(void) { return frame_cache_epoch_count; }

// Empties the cache once its chain was given up.
static void clear_frame_cache(frame_record *chain) {
  frame_cache_epoch_count++;
  if (chain != nullptr)
    annotate_frames_invalid();
  current_frame = nullptr;
  if (unwound_ids != nullptr)
    unwound_ids->clear();
  select_frame(nullptr);
  frame_stash = nullptr;
  if (frame_debug)
    fprintf_unfiltered(kvt_stdlog, "{ reinit_frame_cache () }\n");
}

void reinit_frame_cache(void) {
  // A walk holds frames of its chain: both chains go when it ends.
  if (detached != nullptr) {
    detached->discard_requested = true;
    detached->discard_after_write = false;
    detached->thread_reselect_pending = false;
    return;
  }
  frame_record *chain = current_frame;
  free_chain(chain);
  reselect_pending = false;
  clear_frame_cache(chain);
  // Nothing holds frames of a chain given up earlier past a flush that
  // frees the current one.
  free_retired_frames();
}

// Gives up the chain for a write of the program, keeping its frames for
// the write's callers and the selected frame's identity (worked out now
// when COMPUTE) to select it again.
static void give_up_for_write(bool compute) {
  remember_selection(selected_frame, compute, &reselect_pending, &reselect_id);
  frame_record *chain = current_frame;
  give_up_chain(chain, true);
  bool pending = reselect_pending;
  clear_frame_cache(chain);
  reselect_pending = pending;
}

void frame_cache_before_write(void) {
  if (detached != nullptr) {
    // The thread's chain waits for the walk to end; a selected frame
    // whose identity is not known yet cannot be worked out from a chain
    // put aside.
    if (!detached->discard_requested) {
      detached->discard_requested = true;
      detached->discard_after_write = true;
      remember_selection(detached->thread_selected, false, &detached->thread_reselect_pending,
                         &detached->thread_reselect_id);
    }
    return;
  }
  if (current_frame == nullptr && frame_cache_pool == nullptr && selected_frame == nullptr)
    return;
  give_up_for_write(true);
}

static void frame_debug_got_null_frame(frame_record *this_frame, const char *reason) {
  if (frame_debug) {
    fprintf_unfiltered(kvt_stdlog, "{ get_prev_frame (this_frame=");
    if (this_frame != nullptr)
      fprintf_unfiltered(kvt_stdlog, "%d", frame_relative_level(this_frame));
    else
      fprintf_unfiltered(kvt_stdlog, "<NULL>");
    fprintf_unfiltered(kvt_stdlog, ") -> // %s}\n", reason);
  }
}

// Where register REGNUM of THIS_FRAME's caller lives, following it through
// the registers of inner frames down to frame 0.
static void frame_register_unwind_location(frame_record *this_frame, int regnum,
                                           int *optimizedp, int *lvalp, CORE_ADDR *addrp,
                                           int *realnump) {
  kvt_assert(this_frame == NULL || this_frame->level >= 0);
  while (this_frame != nullptr) {
    frame_register_unwind(this_frame, regnum, optimizedp, lvalp, addrp, realnump, nullptr);
    if (*optimizedp)
      break;
    if (*lvalp != lval_register)
      break;
    regnum = *realnump;
    this_frame = get_next_frame(this_frame);
  }
}

// Whether a walk's chain comes round to the identity it keeps (Brent's
// way of finding a cycle in bounded memory: a cycle is found within twice
// its length and the distance to it).
static bool walk_met_again(const frame_id &id) {
  if (detached->have_kept_id && same_bits(detached->kept_id, id))
    return true;
  if (++detached->since_kept >= detached->kept_span) {
    detached->kept_id = id;
    detached->have_kept_id = true;
    detached->kept_span *= 2;
    detached->since_kept = 0;
  }
  return false;
}

static bool same_stack_addr(const frame_id &l, const frame_id &r) {
  return l.stack_addr_p && r.stack_addr_p && l.stack_addr == r.stack_addr;
}

// Whether two frames are normal frames at one pc in one function.
static bool same_place(frame_record *a, frame_record *b) {
  return get_frame_type(a) == NORMAL_FRAME && get_frame_type(b) == NORMAL_FRAME &&
         get_frame_pc(a) == get_frame_pc(b) && get_frame_func(a) == get_frame_func(b);
}

// Whether the answer R of an unwinder restored its register (from the
// stack or by a rule) with PC in it.  One that cannot be read holds
// nothing, and so does one that another register holds: that register is
// the one live value for every frame of a run at one place (a return
// address popped into r1 for bx r1, taken for each caller over again),
// where a recursion keeps one return address in memory per frame.
static bool restores_pc(kvtarch *arch, const unwound_register *r, CORE_ADDR pc) {
  if (r->lval == lval_register || (r->flags & (UNWOUND_OPTIMIZED_OUT | UNWOUND_UNAVAILABLE)) != 0)
    return false;
  int size = TYPE_LENGTH(check_typedef(r->value_type));
  if (size > static_cast<int>(sizeof(ULONGEST)))
    return false;
  bool holds = false;
  value *mark = value_mark();
  kvt_catch(uiout, mask_error, [&] {
    value *v = value_of_unwound_register(r);
    ULONGEST word = extract_unsigned_integer(value_contents(v), size, kvtarch_byte_order(arch));
    holds = kvtarch_addr_bits_remove(arch, word) == pc;
  });
  value_free_to_mark(mark);
  return holds;
}

// Whether THIS_FRAME is its inner frame over again: at the same pc in the
// same function, with its return address where the inner frame had it.
// Unwinding it then does what unwinding the inner frame did, only further
// up the stack, and so on for ever: a leaf whose lr was set to its own pc,
// or a function that did not save lr (or whose scan missed the save).  A
// recursion saved its return address before it called: some register the
// inner frame's unwinder restored from memory (or by a rule) holds this
// frame's pc.  The registers the unwinder worked the pc out from are among
// the answers it keeps, so those are all that is looked at: asking for
// every register would unwind each of them through every inner frame.
// Registers the unwinder leaves in place, or takes from other registers,
// prove nothing.
static bool frame_repeats_inner(frame_record *this_frame) {
  frame_record *next = this_frame->next;
  if (next->level < 0 || !same_place(this_frame, next))
    return false;
  kvtarch *arch = frame_unwind_arch(next);
  int pc_regnum = kvtarch_pc_regnum(arch);
  if (pc_regnum < 0)
    return false;
  CORE_ADDR pc = get_frame_pc(this_frame);
  // The answers are kept afresh if a register store made them stale.
  value *mark = value_mark();
  kvt_exception e =
      kvt_catch(uiout, mask_error, [&] { frame_unwind_register_value(next, pc_regnum); });
  value_free_to_mark(mark);
  if (e.reason < 0)
    return false;
  for (const unwound_register *r = next->unwound_regs; r != nullptr; r = r->next)
    if (r->regnum != pc_regnum && restores_pc(arch, r, pc))
      return false;
  return true;
}

static frame_record *stop_unwinding(frame_record *this_frame, enum unwind_stop_reason reason,
                                    const char *trace) {
  this_frame->stop_reason = reason;
  if (frame_debug) {
    fprintf_unfiltered(kvt_stdlog, "-> ");
    fprint_frame(kvt_stdlog, nullptr);
    fprintf_unfiltered(kvt_stdlog, "%s", trace);
  }
  return nullptr;
}

frame_record *get_prev_frame_1(frame_record *this_frame) {
  kvt_assert(this_frame != NULL);
  if (frame_debug) {
    fprintf_unfiltered(kvt_stdlog, "{ get_prev_frame_1 (this_frame=");
    fprintf_unfiltered(kvt_stdlog, "%d", frame_relative_level(this_frame));
    fprintf_unfiltered(kvt_stdlog, ") ");
  }
  if (this_frame->prev_p) {
    if (frame_debug) {
      fprintf_unfiltered(kvt_stdlog, "-> ");
      fprint_frame(kvt_stdlog, this_frame->prev_frame);
      fprintf_unfiltered(kvt_stdlog, " // cached \n");
    }
    return this_frame->prev_frame;
  }
  frame_find_unwinder(this_frame);
  this_frame->prev_p = 1;
  this_frame->stop_reason = FRAME_UNWIND_NO_REASON;

  // An error on the way (memory that cannot be read) is no answer: the next
  // request tries again and reports it again.
  try {
    // The checks were made for the real frame inward of an inline frame.
    if (get_frame_type(this_frame) != INLINE_FRAME) {
      frame_id this_id = get_frame_id(this_frame);
      if (this_frame->level >= 0 && this_frame->unwind->stop_reason != nullptr) {
        frame_pool_scope scope(this_frame);
        enum unwind_stop_reason reason =
            this_frame->unwind->stop_reason(this_frame, &this_frame->prologue_cache);
        if (reason != FRAME_UNWIND_NO_REASON)
          return stop_unwinding(this_frame, reason, " // the unwinder's reason }\n");
      }
      if (this_frame->level >= 0 && frame_id_eq(this_id, outer_frame_id))
        return stop_unwinding(this_frame, FRAME_UNWIND_NULL_ID, " // this ID is NULL }\n");

      if (get_frame_type(this_frame) == NORMAL_FRAME &&
          this_frame->next->unwind->type == NORMAL_FRAME &&
          frame_id_inner(get_frame_arch(this_frame->next), this_id,
                         get_frame_id(this_frame->next)))
        return stop_unwinding(this_frame, FRAME_UNWIND_INNER_ID,
                              " // this frame ID is inner }\n");

      if (this_frame->level > 0 && frame_id_eq(this_id, get_frame_id(this_frame->next)))
        return stop_unwinding(this_frame, FRAME_UNWIND_SAME_ID, " // this frame has same ID }\n");

      // A caller takes stack of its own: one at its callee's stack address
      // is a place the unwinder could not tell apart from the callee.
      if (this_frame->level > 0 && get_frame_type(this_frame) == NORMAL_FRAME &&
          this_frame->next->unwind->type == NORMAL_FRAME &&
          same_stack_addr(this_id, get_frame_id(this_frame->next)))
        return stop_unwinding(this_frame, FRAME_UNWIND_SAME_STACK,
                              " // this frame has same stack }\n");

      // Two frames cannot share one pc save slot: an unwinder that found a
      // stack adjustment but no pc save would otherwise loop.
      kvtarch *arch = get_frame_arch(this_frame);
      if (this_frame->level > 0 && kvtarch_pc_regnum(arch) >= 0 &&
          get_frame_type(this_frame) == NORMAL_FRAME &&
          (get_frame_type(this_frame->next) == NORMAL_FRAME ||
           get_frame_type(this_frame->next) == INLINE_FRAME)) {
        int optimized, realnum, nrealnum;
        int lval, nlval;
        CORE_ADDR addr, naddr;
        frame_register_unwind_location(this_frame, kvtarch_pc_regnum(arch), &optimized, &lval,
                                       &addr, &realnum);
        frame_register_unwind_location(get_next_frame(this_frame), kvtarch_pc_regnum(arch),
                                       &optimized, &nlval, &naddr, &nrealnum);
        if ((lval == lval_memory && lval == nlval && addr == naddr) ||
            (lval == lval_register && lval == nlval && realnum == nrealnum))
          return stop_unwinding(this_frame, FRAME_UNWIND_NO_SAVED_PC, " // no saved PC }\n");
      }
      if (this_frame->level > 0 && frame_repeats_inner(this_frame))
        return stop_unwinding(this_frame, FRAME_UNWIND_REPEATED, " // this frame repeats }\n");
      // A frame met again further out closes a longer cycle.  A walk's
      // chain begins at a frame its walk has compared already.
      if (detached != nullptr && this_frame->root == current_frame) {
        if (this_frame->level > 0 && this_id.stack_addr_p && this_id.code_addr_p &&
            walk_met_again(this_id))
          return stop_unwinding(this_frame, FRAME_UNWIND_SAME_ID,
                                " // this frame has same ID }\n");
      } else if (this_frame->level >= 0 && this_frame->root == current_frame &&
                 this_id.stack_addr_p && this_id.code_addr_p) {
        if (unwound_ids == nullptr)
          unwound_ids = new std::unordered_set<frame_id, frame_id_hash, frame_id_same>;
        if (!unwound_ids->insert(this_id).second)
          return stop_unwinding(this_frame, FRAME_UNWIND_SAME_ID,
                                " // this frame has same ID }\n");
      }
    }
  } catch (...) {
    this_frame->prev_p = 0;
    throw;
  }

  // On the pool of this frame's chain, which need not be the current one.
  frame_record *prev_frame =
      new_frame_record(this_frame->pool, this_frame->level >= 0 ? this_frame->root : nullptr);
  prev_frame->level = this_frame->level + 1;
  prev_frame->level_base = this_frame->level_base;
  prev_frame->pspace = this_frame->pspace;
  prev_frame->aspace = this_frame->aspace;
  prev_frame->next = this_frame;
  this_frame->prev_frame = prev_frame;
  if (frame_debug) {
    fprintf_unfiltered(kvt_stdlog, "-> ");
    fprint_frame(kvt_stdlog, prev_frame);
    fprintf_unfiltered(kvt_stdlog, " }\n");
  }
  return prev_frame;
}

static int inside_main_func(frame_record *this_frame) {
  if (symfile_objfile == nullptr)
    return 0;
  minimal_symbol *msymbol = lookup_minimal_symbol(main_name(), nullptr, symfile_objfile);
  if (msymbol == nullptr)
    return 0;
  CORE_ADDR maddr = kvtarch_convert_from_func_ptr_addr(
      get_frame_arch(this_frame), SYMBOL_VALUE_ADDRESS(msymbol), &current_target);
  return maddr == get_frame_func(this_frame);
}

static int inside_entry_func(frame_record *this_frame) {
  CORE_ADDR entry_point;
  if (!entry_point_address_query(&entry_point))
    return 0;
  return get_frame_func(this_frame) == entry_point;
}

frame_record *get_prev_frame(frame_record *this_frame) {
  kvt_assert(this_frame != NULL);
  // Frame 0 always exists, whatever the settings.
  if (this_frame->level < 0)
    return get_prev_frame_1(this_frame);
  if (this_frame->level >= 0 && get_frame_type(this_frame) == NORMAL_FRAME &&
      !backtrace_past_main && inside_main_func(this_frame)) {
    frame_debug_got_null_frame(this_frame, "inside main func");
    return nullptr;
  }
  if (frame_relative_level(this_frame) > backtrace_limit - 2) {
    frame_debug_got_null_frame(this_frame, "backtrace limit exceeded");
    return nullptr;
  }
  if (this_frame->level >= 0 && get_frame_type(this_frame) == NORMAL_FRAME &&
      !backtrace_past_entry && inside_entry_func(this_frame)) {
    frame_debug_got_null_frame(this_frame, "inside entry func");
    return nullptr;
  }
  if (this_frame->level > 0 &&
      (get_frame_type(this_frame) == NORMAL_FRAME ||
       get_frame_type(this_frame) == INLINE_FRAME) &&
      get_frame_type(get_next_frame(this_frame)) == NORMAL_FRAME &&
      get_frame_pc(this_frame) == 0) {
    frame_debug_got_null_frame(this_frame, "zero PC");
    return nullptr;
  }
  return get_prev_frame_1(this_frame);
}

frame_record *frame_find_by_id(frame_id id) {
  if (!frame_id_p(id))
    return nullptr;
  if (frame_stash != nullptr && frame_id_eq(frame_stash->this_id.value, id))
    return frame_stash;
  for (frame_record *frame = get_current_frame(); frame != nullptr;) {
    frame_id this_id = get_frame_id(frame);
    if (frame_id_eq(id, this_id))
      return frame;
    // The stack grows one way: past a normal frame the wanted one is inner
    // to, frames further out are no further in, up to a frame of another
    // kind (a handler on a stack of its own), which is not looked past.
    // So a frame that is gone is not looked for along the whole stack.
    if (get_frame_type(frame) == NORMAL_FRAME && frame_id_inner(get_frame_arch(frame), id, this_id))
      return nullptr;
    frame_record *prev = get_prev_frame(frame);
    if (prev == nullptr)
      return nullptr;
    // Past a normal frame that the wanted one is not inner to, nothing
    // further out can match once the wanted one is inner to the caller.
    if (get_frame_type(frame) == NORMAL_FRAME &&
        !frame_id_inner(get_frame_arch(frame), id, this_id) &&
        frame_id_inner(get_frame_arch(prev), id, get_frame_id(prev)))
      return nullptr;
    frame = prev;
  }
  return nullptr;
}

frame_record *skip_inlined_frames(frame_record *frame) {
  while (frame != nullptr && get_frame_type(frame) == INLINE_FRAME)
    frame = get_prev_frame(frame);
  return frame;
}

// The first non-inline frame at or outward of FRAME through the unchecked
// step, so that the backtrace limit never leaves an inline frame without
// its real frame; null when there is none.
static frame_record *skip_inlined_frames_1(frame_record *frame) {
  while (frame != nullptr && get_frame_type(frame) == INLINE_FRAME)
    frame = get_prev_frame_1(frame);
  return frame;
}

frame_id frame_unwind_caller_id(frame_record *next_frame) {
  next_frame = skip_inlined_frames_1(next_frame);
  if (next_frame == nullptr)
    return null_frame_id;
  frame_record *this_frame = get_prev_frame_1(next_frame);
  if (this_frame == nullptr)
    return null_frame_id;
  this_frame = skip_inlined_frames_1(this_frame);
  if (this_frame == nullptr)
    return null_frame_id;
  return get_frame_id(this_frame);
}

CORE_ADDR frame_unwind_caller_pc(frame_record *this_frame) {
  this_frame = skip_inlined_frames_1(this_frame);
  if (this_frame == nullptr)
    return 0;
  return frame_unwind_pc(this_frame);
}

kvtarch *frame_unwind_caller_arch(frame_record *next_frame) {
  frame_record *real = skip_inlined_frames_1(next_frame);
  // Without a real frame the caller is in this frame's architecture.
  if (real == nullptr)
    return get_frame_arch(next_frame);
  return frame_unwind_arch(real);
}

frame_id get_stack_frame_id(frame_record *next_frame) {
  return get_frame_id(skip_inlined_frames_1(next_frame));
}

// ---- Walks that keep few frames ----

// The frames a walk passes on a chain before it begins the next: the
// thread's chain keeps as many as it would without the walk, so that the
// stacks of ordinary programs are walked on it alone.
enum { WALK_THREAD_STRETCH = 10000, WALK_STRETCH = 2000 };

// Copies register REGNUM of the frame SRC into BUF for the registers a
// walk's chain begins with: 1, or 2 for a register that cannot be had (its
// save slot unreadable, unavailable, or optimized out), which the copy
// holds as unavailable.
static int read_register_for_walk(void *src, int regnum, unsigned char *buf) {
  frame_record *frame = static_cast<frame_record *>(src);
  int got = 2;
  value *mark = value_mark();
  kvt_catch(uiout, mask_error, [&] {
    value *v = get_frame_register_value(frame, regnum);
    if (value_optimized_out(v))
      return;
    const unsigned char *contents = value_contents_all(v);
    memcpy(buf, contents, register_size(get_frame_arch(frame), regnum));
    got = value_unavailable(v) ? 2 : 1;
  });
  value_free_to_mark(mark);
  return got;
}

// Begins a walk's chain at FRAME, which the current chain has unwound: the
// frame's registers are copied first, then the chain FRAME is on is put
// aside (the thread's) or freed (a walk's).  Answers the new chain's frame
// 0, which stands for FRAME.
static frame_record *begin_walk_chain(frame_record *frame) {
  kvtarch *arch = get_frame_arch(frame);
  regcache *registers = regcache_xmalloc(arch, get_frame_address_space(frame));
  cleanup *old = make_cleanup_regcache_xfree(registers);
  regcache_save(registers, read_register_for_walk, frame);
  bool after_call = get_frame_address_in_block(frame) != get_frame_pc(frame);
  discard_cleanups(old);
  int level = frame_relative_level(frame);
  program_space *pspace = frame->pspace;
  if (detached == nullptr) {
    detached = new detached_chain();
    detached->thread_pool = frame_cache_pool;
    detached->thread_current = current_frame;
    detached->thread_selected = selected_frame;
    detached->thread_stash = frame_stash;
    detached->thread_reselect_pending = reselect_pending;
    detached->thread_reselect_id = reselect_id;
    detached->kept_span = 1;
    frame_cache_pool = nullptr;
  } else
    free_chain(current_frame, detached->registers);
  current_frame = nullptr;
  selected_frame = nullptr;
  frame_stash = nullptr;
  reselect_pending = false;
  detached->registers = registers;
  detached->first_resumes_after_call = after_call;
  frame_record *sentinel = create_sentinel_frame(pspace, registers);
  sentinel->level_base = level;
  current_frame = get_prev_frame_1(sentinel);
  return current_frame;
}

// Frees the walk's chain and gives the thread's back.
static void end_walk_chains(void) {
  free_chain(current_frame, detached->registers);
  frame_cache_pool = detached->thread_pool;
  current_frame = detached->thread_current;
  selected_frame = detached->thread_selected;
  frame_stash = detached->thread_stash;
  reselect_pending = detached->thread_reselect_pending;
  reselect_id = detached->thread_reselect_id;
  bool discard = detached->discard_requested;
  bool after_write = detached->discard_after_write;
  delete detached;
  detached = nullptr;
  // The selected frame's identity was taken when the write came.
  if (discard && after_write)
    give_up_for_write(false);
  else if (discard)
    reinit_frame_cache();
}

int frame_of_thread_chain(frame_record *fi) { return fi->level_base == 0; }

frame_walk::frame_walk(frame_record *start)
    : frame_(start), stretch_(0), owner_(detached == nullptr) {}

frame_walk::~frame_walk() {
  if (owner_ && detached != nullptr)
    end_walk_chains();
}

bool frame_walk::next() {
  if (detached != nullptr && detached->discard_requested)
    return false;
  frame_record *prev = get_prev_frame(frame_);
  if (prev == nullptr)
    return false;
  frame_ = prev;
  // A chain begins at the innermost frame of a real frame that has a
  // caller, so that its inline frames and its checks against the frame
  // inward of it come out as they did.
  if (owner_ &&
      ++stretch_ >= (detached == nullptr ? WALK_THREAD_STRETCH : WALK_STRETCH) &&
      get_frame_type(frame_->next) != INLINE_FRAME && get_prev_frame(frame_) != nullptr) {
    frame_ = begin_walk_chain(frame_);
    stretch_ = 0;
  }
  return true;
}

int frame_count_outward(frame_record *frame, int max) {
  if (frame == nullptr || max == 0)
    return 0;
  frame_walk walk(frame);
  int count = 1;
  while ((max < 0 || count < max) && count < INT_MAX) {
    QUIT;
    if (!walk.next())
      break;
    count++;
  }
  return count;
}

void frame_pop(frame_record *this_frame) {
  if (get_frame_type(this_frame) == DUMMY_FRAME) {
    dummy_frame_pop(get_frame_id(this_frame));
    return;
  }
  frame_record *prev_frame = get_prev_frame_1(this_frame);
  if (prev_frame == nullptr)
    error(_("Cannot pop the initial frame."));
  // Save first: the registers are read through the cache about to change.
  regcache *scratch = frame_save_as_regcache(prev_frame);
  cleanup *old = make_cleanup_regcache_xfree(scratch);
  regcache_restore_from(get_current_regcache(), scratch);
  do_cleanups(old);
  reinit_frame_cache();
}

// ---- Settings ----

static cmd_list_element *set_backtrace_cmdlist;
static cmd_list_element *show_backtrace_cmdlist;

static void set_backtrace_cmd(char *, int) {
  help_list(set_backtrace_cmdlist, "set backtrace ", all_commands, kvt_stdout);
}

static void show_backtrace_cmd(char *, int from_tty) {
  cmd_show_list(show_backtrace_cmdlist, from_tty, "");
}

static void show_backtrace_past_main(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Whether backtraces should continue past \"main\" is %s.\n"), value);
}

static void show_backtrace_past_entry(ui_file *file, int, cmd_list_element *,
                                      const char *value) {
  fprintf_filtered(file,
                   _("Whether backtraces should continue past the entry point of a program "
                     "is %s.\n"),
                   value);
}

static void show_backtrace_limit(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("An upper bound on the number of backtrace levels is %s.\n"), value);
}

static void show_frame_debug(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Frame debugging is %s.\n"), value);
}

static void frame_observer_target_changed(target_ops *) { reinit_frame_cache(); }

void _initialize_frame(void) {
  observer_attach_target_changed(frame_observer_target_changed);

  add_setshow_prefix_cmds("backtrace", class_maintenance, set_backtrace_cmd,
                          _("Set backtrace specific variables.\n"
                            "Configure backtrace variables such as the backtrace limit"),
                          &set_backtrace_cmdlist, "set backtrace ", show_backtrace_cmd,
                          _("Show backtrace specific variables\n"
                            "Show backtrace variables such as the backtrace limit"),
                          &show_backtrace_cmdlist, "show backtrace ");

  add_setshow_boolean_cmd("past-main", class_obscure, &backtrace_past_main,
                          _("Set whether backtraces should continue past \"main\"."),
                          _("Show whether backtraces should continue past \"main\"."),
                          _("Normally the caller of \"main\" is not of interest, so KVT will "
                            "terminate\nthe backtrace at \"main\".  Set this variable if you "
                            "need to see the rest\nof the stack trace."),
                          nullptr, show_backtrace_past_main, &set_backtrace_cmdlist,
                          &show_backtrace_cmdlist);

  add_setshow_boolean_cmd(
      "past-entry", class_obscure, &backtrace_past_entry,
      _("Set whether backtraces should continue past the entry point of a program."),
      _("Show whether backtraces should continue past the entry point of a program."),
      _("Normally there are no callers beyond the entry point of a program, so KVT\nwill "
        "terminate the backtrace there.  Set this variable if you need to see\nthe rest of "
        "the stack trace."),
      nullptr, show_backtrace_past_entry, &set_backtrace_cmdlist, &show_backtrace_cmdlist);

  add_setshow_integer_cmd("limit", class_obscure, &backtrace_limit,
                          _("Set an upper bound on the number of backtrace levels."),
                          _("Show the upper bound on the number of backtrace levels."),
                          _("No more than the specified number of frames can be displayed or "
                            "examined.\nZero is unlimited."),
                          nullptr, show_backtrace_limit, &set_backtrace_cmdlist,
                          &show_backtrace_cmdlist);

  add_setshow_zinteger_cmd("frame", class_maintenance, &frame_debug, _("Set frame debugging."),
                           _("Show frame debugging."),
                           _("When non-zero, frame specific internal debugging is enabled."),
                           nullptr, show_frame_debug, &setdebuglist, &showdebuglist);
}
