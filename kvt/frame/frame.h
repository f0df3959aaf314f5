// The frame chain: the debugger's model of the selected thread's call stack.
// Frame 0 is the innermost frame; each caller is unwound on demand by the
// unwinder chosen for its inner neighbour, and every attribute of a frame is
// computed on first request and kept until the chain is discarded.
#ifndef KVT_FRAME_FRAME_H
#define KVT_FRAME_FRAME_H

#include <cstdint>

#include "kvt/defs.h"
#include "kvt/format.h"
#include "kvt/observer.h"

struct kvtarch;
struct regcache;
struct value;
struct type;
struct symbol;
struct block;
struct program_space;
struct address_space;
struct symtab_and_line;
struct frame_unwind;
struct frame_base;

// A frame as the rest of the debugger sees it; its record is private to
// the chain.
struct frame_record;

// The identity of a frame, passed by value.  A clear validity bit makes the
// code or special address a wild card in comparisons.
struct frame_id {
  CORE_ADDR stack_addr;
  CORE_ADDR code_addr;
  CORE_ADDR special_addr;
  unsigned int stack_addr_p : 1;
  unsigned int code_addr_p : 1;
  unsigned int special_addr_p : 1;
  int inline_depth;
};

extern const frame_id null_frame_id;
extern const frame_id outer_frame_id;

frame_id frame_id_build_special(CORE_ADDR stack_addr, CORE_ADDR code_addr,
                                CORE_ADDR special_addr);
frame_id frame_id_build(CORE_ADDR stack_addr, CORE_ADDR code_addr);
frame_id frame_id_build_wild(CORE_ADDR stack_addr);
int frame_id_p(frame_id l);
int frame_id_inlined_p(frame_id l);
int frame_id_eq(frame_id l, frame_id r);
// Whether L is strictly inner to (younger than) R on ARCH's stack.
int frame_id_inner(kvtarch *arch, frame_id l, frame_id r);
void fprint_frame_id(ui_file *file, frame_id id);

enum frame_type {
  NORMAL_FRAME,
  DUMMY_FRAME,
  INLINE_FRAME,
  SIGTRAMP_FRAME,
  ARCH_FRAME,
  SENTINEL_FRAME
};

enum unwind_stop_reason {
  FRAME_UNWIND_NO_REASON,
  FRAME_UNWIND_NULL_ID,
  FRAME_UNWIND_FIRST_ERROR,
  FRAME_UNWIND_INNER_ID,
  FRAME_UNWIND_SAME_ID,
  FRAME_UNWIND_NO_SAVED_PC,
  FRAME_UNWIND_SAME_STACK,
  FRAME_UNWIND_REPEATED,
  // The unwinder could not tell where the caller's frame lies.
  FRAME_UNWIND_NO_STACK_ADDR
};

// ---- The chain ----

frame_record *get_current_frame(void);
frame_record *get_prev_frame(frame_record *this_frame);
// The caller without the past-main, past-entry, limit and zero-pc checks.
frame_record *get_prev_frame_1(frame_record *this_frame);
frame_record *get_next_frame(frame_record *this_frame);
int frame_relative_level(frame_record *fi);
frame_record *create_new_frame(CORE_ADDR addr, CORE_ADDR pc);
frame_record *frame_find_by_id(frame_id id);
frame_record *get_selected_frame(const char *message);
frame_record *deprecated_safe_get_selected_frame(void);
void select_frame(frame_record *fi);
// Selects FI for a user's choice of frame: what the commands after it ask
// of the selected frame (its code address, architecture and place in its
// function) is worked out first, so that a frame that cannot be read is
// the error of the command that chose it and the selection stays as it
// was.
void select_frame_checked(frame_record *fi);
int has_stack_frames(void);
void reinit_frame_cache(void);
// The program's registers or memory are about to change: the frames go as
// with reinit_frame_cache, but the frame selected now is selected again, if
// it is still there, when the selected frame is next asked for (as an
// assignment does).  The writer's callers may still hold frames: they stay
// usable, worked out afresh from the changed program, until the next flush
// that frees the chain in use or the next command.
void frame_cache_before_write(void);
void frame_pop(frame_record *this_frame);
frame_record *skip_inlined_frames(frame_record *this_frame);
frame_id frame_unwind_caller_id(frame_record *next_frame);
CORE_ADDR frame_unwind_caller_pc(frame_record *this_frame);
kvtarch *frame_unwind_caller_arch(frame_record *next_frame);
frame_id get_stack_frame_id(frame_record *this_frame);

// A walk outward from a frame that keeps few frames however far it goes.
// The chain keeps the frames it unwinds until it is discarded, so a walk
// to the end of a stack that unwinds on and on would grow without bound.
// Past a stretch of the chain it starts on, a walk goes on over chains of
// its own, each begun over a copy of the registers of the frame it starts
// at, and freed once the next is begun; the frames get_prev_frame gives
// from the walk's frame belong to the walk's chain.  While the walk lives,
// its chain stands in for the thread's (get_current_frame, the selected
// frame, frame_find_by_id, the levels of frames); when it ends, the
// thread's chain is back as it was, and is discarded if reinit_frame_cache
// was asked for meanwhile.  A walk begun during another one keeps to the
// chain it starts on.
class frame_walk {
public:
  explicit frame_walk(frame_record *start);
  ~frame_walk();
  frame_walk(const frame_walk &) = delete;
  frame_walk &operator=(const frame_walk &) = delete;
  frame_record *frame() const { return frame_; }
  // Moves one frame outward; false at the end of the stack, the frame
  // staying as it was.
  bool next();

private:
  frame_record *frame_;
  int stretch_;
  bool owner_;
};
// The frames from FRAME outward, FRAME included, at most MAX of them (all
// with a negative MAX), through a walk.  A quit request stops the count.
int frame_count_outward(frame_record *frame, int max);
// Whether FI belongs to the thread's chain rather than to a walk's.
int frame_of_thread_chain(frame_record *fi);

// ---- Attributes ----

frame_id get_frame_id(frame_record *fi);
CORE_ADDR get_frame_base(frame_record *fi);
enum frame_type get_frame_type(frame_record *fi);
int frame_unwinder_is(frame_record *fi, const frame_unwind *unwinder);
kvtarch *frame_unwind_arch(frame_record *next_frame);
kvtarch *get_frame_arch(frame_record *this_frame);
CORE_ADDR frame_unwind_pc(frame_record *this_frame);
CORE_ADDR get_frame_pc(frame_record *frame);
CORE_ADDR get_frame_address_in_block(frame_record *this_frame);
CORE_ADDR get_frame_func(frame_record *fi);
CORE_ADDR get_frame_sp(frame_record *this_frame);
void find_frame_sal(frame_record *frame, symtab_and_line *sal);
CORE_ADDR get_frame_base_address(frame_record *fi);
CORE_ADDR get_frame_locals_address(frame_record *fi);
CORE_ADDR get_frame_args_address(frame_record *fi);
program_space *get_frame_program_space(frame_record *frame);
program_space *frame_unwind_program_space(frame_record *this_frame);
address_space *get_frame_address_space(frame_record *frame);
enum unwind_stop_reason get_frame_unwind_stop_reason(frame_record *frame);
const char *frame_stop_reason_string(enum unwind_stop_reason reason);

// ---- Registers through frames ----

value *frame_unwind_register_value(frame_record *frame, int regnum);
value *get_frame_register_value(frame_record *frame, int regnum);
void frame_register_unwind(frame_record *frame, int regnum, int *optimizedp,
                           int *lvalp, CORE_ADDR *addrp, int *realnump,
                           unsigned char *valuep);
void frame_unwind_register(frame_record *frame, int regnum, unsigned char *buf);
LONGEST frame_unwind_register_signed(frame_record *frame, int regnum);
ULONGEST frame_unwind_register_unsigned(frame_record *frame, int regnum);
void get_frame_register(frame_record *frame, int regnum, unsigned char *buf);
LONGEST get_frame_register_signed(frame_record *frame, int regnum);
ULONGEST get_frame_register_unsigned(frame_record *frame, int regnum);
void frame_register(frame_record *frame, int regnum, int *optimizedp, int *lvalp,
                    CORE_ADDR *addrp, int *realnump, unsigned char *valuep);
int frame_register_read(frame_record *frame, int regnum, unsigned char *buf);
void put_frame_register(frame_record *frame, int regnum, const unsigned char *buf);
int get_frame_register_bytes(frame_record *frame, int regnum, CORE_ADDR offset,
                             int len, unsigned char *myaddr);
void put_frame_register_bytes(frame_record *frame, int regnum, CORE_ADDR offset,
                              int len, const unsigned char *myaddr);
regcache *frame_save_as_regcache(frame_record *this_frame);

// ---- Memory through frames ----

void get_frame_memory(frame_record *this_frame, CORE_ADDR addr, unsigned char *buf,
                      int len);
LONGEST get_frame_memory_signed(frame_record *this_frame, CORE_ADDR memaddr, int len);
ULONGEST get_frame_memory_unsigned(frame_record *this_frame, CORE_ADDR memaddr, int len);
int safe_frame_unwind_memory(frame_record *this_frame, CORE_ADDR addr,
                             unsigned char *buf, int len);

// ---- Support for unwinders ----

// While held (a pretty-printer or a convenience function runs in the
// middle of a command, and may call the program or change its registers),
// a chain the cache gives up is kept rather than freed: the command that
// called out may still be walking its frames.  The next command frees it;
// chains made under the hold go as soon as they would with none on.
struct frames_hold {
  frames_hold();
  ~frames_hold();
  frames_hold(const frames_hold &) = delete;
  frames_hold &operator=(const frames_hold &) = delete;
};
// Frees the chains kept, but for those a hold still on keeps.
void free_retired_frames(void);
// Whether a chain given up may still be read (a hold is on, or chains are
// kept): the register caches it reads must outlive it.
int frames_retired_p(void);

void *frame_obstack_zalloc(unsigned long size);
// Changes each time the pool is freed with the chain.
unsigned long frame_obstack_generation(void);
// Changes each time the thread's chain is given up (the program ran, its
// registers or memory were written): what an unwinder works out from the
// program's code holds while it stays the same.
unsigned long frame_cache_epoch(void);
#define FRAME_OBSTACK_ZALLOC(TYPE) ((TYPE *)frame_obstack_zalloc(sizeof(TYPE)))
cleanup *frame_prepare_for_sniffer(frame_record *frame, const frame_unwind *unwind);

// Trace output of "set debug frame".
void fprint_frame(ui_file *file, frame_record *fi);

// ---- Settings ----

extern int backtrace_past_main;
extern int backtrace_past_entry;
extern int backtrace_limit;
extern int frame_debug;

#endif
