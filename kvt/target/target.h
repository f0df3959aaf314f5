// The target stack: every access of the debugger to the program it debugs
// (memory, registers, running, stopping, breakpoints, threads, tracing)
// passes through it.  A target kind is a static record of operations; an
// opened kind is a layer pushed onto the stack by stratum, and after each
// push or pop the layers are flattened into current_target, each member
// taken from the topmost layer that provides it.
#ifndef KVT_TARGET_TARGET_H
#define KVT_TARGET_TARGET_H

#include <cstdint>
#include <sys/types.h>
#include <vector>

#include "kvt/common/signals.h"
#include "kvt/defs.h"
#include "kvt/event-top.h"
#include "kvt/format.h"
#include "kvt/target/bp-target-info.h"
#include "kvt/target/ptid.h"

typedef unsigned char kvt_byte;

struct kvtarch;
struct regcache;
struct expression;
struct thread_info;
struct target_section_table;
struct target_section;
struct target_desc;
struct address_space;
struct breakpoint;
struct trace_state_variable;
struct trace_status;
struct uploaded_tp;
struct uploaded_tsv;
struct static_tracepoint_marker;
struct mem_region;
struct mem_attrib;
struct oxl;
struct objfile;
struct target_ops;

typedef std::vector<mem_region> mem_region_vector;
typedef std::vector<static_tracepoint_marker> static_tracepoint_marker_vector;
typedef int (*find_memory_region_ftype)(CORE_ADDR addr, unsigned long size, int read, int write,
                                        int exec, void *data);

enum strata {
  dummy_stratum,
  file_stratum,
  process_stratum,
  thread_stratum,
  record_stratum,
  arch_stratum
};

enum target_object {
  TARGET_OBJECT_AVR,
  TARGET_OBJECT_SPU,
  TARGET_OBJECT_MEMORY,
  TARGET_OBJECT_RAW_MEMORY,
  TARGET_OBJECT_STACK_MEMORY,
  TARGET_OBJECT_UNWIND_TABLE,
  TARGET_OBJECT_AUXV,
  TARGET_OBJECT_WCOOKIE,
  TARGET_OBJECT_MEMORY_MAP,
  TARGET_OBJECT_FLASH,
  TARGET_OBJECT_AVAILABLE_FEATURES,
  TARGET_OBJECT_LIBRARIES,
  TARGET_OBJECT_OSDATA,
  TARGET_OBJECT_SIGNAL_INFO,
  TARGET_OBJECT_THREADS,
  TARGET_OBJECT_STATIC_TRACE_DATA,
  // Memory known to hold code: read through the data cache like the stack
  // (unwinders look at the same instructions frame after frame).
  TARGET_OBJECT_CODE_MEMORY
};

enum target_waitkind {
  TARGET_WAITKIND_EXITED,
  TARGET_WAITKIND_STOPPED,
  TARGET_WAITKIND_SIGNALLED,
  TARGET_WAITKIND_LOADED,
  TARGET_WAITKIND_FORKED,
  TARGET_WAITKIND_VFORKED,
  TARGET_WAITKIND_EXECD,
  TARGET_WAITKIND_VFORK_DONE,
  TARGET_WAITKIND_SYSCALL_ENTRY,
  TARGET_WAITKIND_SYSCALL_RETURN,
  TARGET_WAITKIND_SPURIOUS,
  TARGET_WAITKIND_IGNORE,
  TARGET_WAITKIND_NO_HISTORY
};

// A stop report.
struct target_waitstatus {
  enum target_waitkind kind;
  union {
    int integer;
    enum target_signal sig;
    ptid_t related_pid;
    char *execd_pathname;
    int syscall_number;
  } value;
};

// Options of to_wait.
enum { TARGET_WNOHANG = 1 };

enum { OPS_MAGIC = 0xF00 };

struct target_ops {
#define TARGET_DATA(name, type, rule) type name;
#define TARGET_OP(name, ret, params, args, rule, dflt, ...) ret(*name) params;
#include "kvt/target/target-ops.def"
#undef TARGET_DATA
#undef TARGET_OP
};

// The flattened stack; its beneath is the top layer.
extern target_ops current_target;
extern target_ops dummy_target;

// Settings and permissions read by the wrappers and the memory path.
extern int targetdebug;
extern int target_async_permitted;
extern int may_write_registers;
extern int may_write_memory;
extern int may_insert_breakpoints;
extern int may_insert_tracepoints;
extern int may_insert_fast_tracepoints;
extern int may_stop;
extern int trust_readonly;
extern int show_memory_breakpoints;

void initialize_targets(void);

// ---- Registration and the stack ----

void add_target(target_ops *t);
void push_target(target_ops *t);
int unpush_target(target_ops *t);
void pop_target(void);
void pop_all_targets(int quitting);
void pop_all_targets_above(enum strata above_stratum, int quitting);
int target_is_pushed(target_ops *t);
void target_close(target_ops *targ, int quitting);
target_ops *find_target_beneath(target_ops *t);
void update_current_target(void);
void target_preopen(int from_tty);
void target_pre_inferior(int from_tty);
target_ops *find_default_run_target(const char *what);
target_ops *find_run_target(void);
void target_require_runnable(void);
void generic_mourn_inferior(void);
// Pops every layer above the executable file.
void pop_all_targets_above_exec(void);

int target_has_all_memory_1(void);
int target_has_memory_1(void);
int target_has_stack_1(void);
int target_has_registers_1(void);
int target_has_execution_1(void);
#define target_has_all_memory target_has_all_memory_1()
#define target_has_memory target_has_memory_1()
#define target_has_stack target_has_stack_1()
#define target_has_registers target_has_registers_1()
#define target_has_execution target_has_execution_1()

// ---- Wrappers that walk the stack ----

void target_attach(char *args, int from_tty);
void target_detach(char *args, int from_tty);
void target_disconnect(char *args, int from_tty);
void target_resume(ptid_t ptid, int step, enum target_signal signal);
// Resumes PTID as target_resume does for a step: the current thread steps
// once, and on while each step completes cleanly and leaves the pc in
// [START, END) and at none of *STOPS (the target may stop sooner); the wait
// reports the last step's stop, and *PREV_PC holds the pc that step began
// at.  Both pointers stay valid until the wait.  Returns 0, resuming
// nothing, when the layer that resumes cannot do it.
int target_resume_range(ptid_t ptid, CORE_ADDR start, CORE_ADDR end,
                        const std::vector<CORE_ADDR> *stops, CORE_ADDR *prev_pc);
ptid_t target_wait(ptid_t ptid, target_waitstatus *status, int options);
void target_fetch_registers(regcache *regs, int regno);
void target_prepare_to_store(regcache *regs);
kvtarch *target_thread_architecture(ptid_t ptid);
void target_store_registers(regcache *regs, int regno);
void target_kill(void);
void target_create_inferior(char *exec_file, char *args, char **env, int from_tty);
int target_follow_fork(int follow_child);
void target_mourn_inferior(void);
int target_thread_alive(ptid_t ptid);
void target_find_new_threads(void);
char *target_pid_to_str(ptid_t ptid);
char *normal_pid_to_str(ptid_t ptid);
int target_core_of_thread(ptid_t ptid);
address_space *target_thread_address_space(ptid_t ptid);
int target_supports_non_stop(void);
const target_desc *target_read_description(target_ops *t);
target_section_table *target_get_section_table(target_ops *t);

// ---- Wrappers over the current target ----

void target_stop(ptid_t ptid);
int target_insert_breakpoint(kvtarch *arch, bp_target_info *bp_tgt);
int target_remove_breakpoint(kvtarch *arch, bp_target_info *bp_tgt);
void target_terminal_inferior(void);
void target_terminal_ours(void);
void target_terminal_ours_for_output(void);
void target_terminal_init(void);
void target_load(char *args, int from_tty);
void target_log_command(const char *cmd);
void target_rcmd(char *command, ui_file *outbuf);
void update_target_permissions(void);
int target_has_terminal_ours(void);

// ---- Stop reports ----

char *target_waitstatus_to_string(const target_waitstatus *ws);
void store_waitstatus(target_waitstatus *ourstatus, int hoststatus);

// ---- The default operations ----

void target_ignore(void);
[[noreturn]] void tcomplain(void);
[[noreturn]] void noprocess(void);
int default_memory_insert_breakpoint(kvtarch *arch, bp_target_info *bp_tgt);
int default_memory_remove_breakpoint(kvtarch *arch, bp_target_info *bp_tgt);
int memory_insert_breakpoint(kvtarch *arch, bp_target_info *bp_tgt);
int memory_remove_breakpoint(kvtarch *arch, bp_target_info *bp_tgt);
void find_default_attach(target_ops *ops, char *args, int from_tty);
void find_default_create_inferior(target_ops *ops, char *exec_file, char *allargs, char **env,
                                  int from_tty);
LONGEST default_xfer_partial(target_ops *ops, enum target_object object, const char *annex,
                             kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                             LONGEST len);
int return_zero_ops(target_ops *ops);

// ---- Data transfer ----

LONGEST target_xfer_partial(target_ops *ops, enum target_object object, const char *annex,
                            kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                            LONGEST len);
LONGEST target_read_partial(target_ops *ops, enum target_object object, const char *annex,
                            kvt_byte *buf, ULONGEST offset, LONGEST len);
LONGEST target_read(target_ops *ops, enum target_object object, const char *annex,
                    kvt_byte *buf, ULONGEST offset, LONGEST len);
LONGEST target_write(target_ops *ops, enum target_object object, const char *annex,
                     const kvt_byte *buf, ULONGEST offset, LONGEST len);
LONGEST target_write_with_progress(target_ops *ops, enum target_object object,
                                   const char *annex, const kvt_byte *buf, ULONGEST offset,
                                   LONGEST len, void (*progress)(ULONGEST, void *),
                                   void *baton);
LONGEST target_read_alloc(target_ops *ops, enum target_object object, const char *annex,
                          kvt_byte **buf_p);
char *target_read_stralloc(target_ops *ops, enum target_object object, const char *annex);
char *target_get_osdata(const char *type);

int target_read_memory(CORE_ADDR memaddr, kvt_byte *myaddr, int len);
int target_read_stack(CORE_ADDR memaddr, kvt_byte *myaddr, int len);
int target_read_code(CORE_ADDR memaddr, kvt_byte *myaddr, int len);
int target_write_memory(CORE_ADDR memaddr, const kvt_byte *myaddr, int len);
// The same for bytes of the debugger's own that reads of memory never show
// (a breakpoint instruction, or the program's bytes put back under it):
// the frames worked out from memory stay.
int target_write_hidden_memory(CORE_ADDR memaddr, const kvt_byte *myaddr, int len);
void get_target_memory(target_ops *ops, CORE_ADDR addr, kvt_byte *buf, LONGEST len);
ULONGEST get_target_memory_unsigned(target_ops *ops, CORE_ADDR addr, int len, int byte_order);
void read_memory(CORE_ADDR memaddr, kvt_byte *myaddr, ssize_t len);
void read_stack(CORE_ADDR memaddr, kvt_byte *myaddr, ssize_t len);
void write_memory(CORE_ADDR memaddr, const kvt_byte *myaddr, ssize_t len);
[[noreturn]] void memory_error(int status, CORE_ADDR memaddr);
// MEMADDR as memory errors name it: in the address format, or whole when it
// lies past the top of the address space.
const char *memory_address_string(CORE_ADDR memaddr);
// Whether MEMADDR lies past the top of the program's address space.
bool memory_address_past_top(CORE_ADDR memaddr);
LONGEST read_memory_integer(CORE_ADDR memaddr, int len, int byte_order);
ULONGEST read_memory_unsigned_integer(CORE_ADDR memaddr, int len, int byte_order);
int safe_read_memory_integer(CORE_ADDR memaddr, int len, int byte_order, LONGEST *return_value);
void write_memory_unsigned_integer(CORE_ADDR addr, int len, int byte_order, ULONGEST value);
void write_memory_signed_integer(CORE_ADDR addr, int len, int byte_order, LONGEST value);
void read_memory_string(CORE_ADDR memaddr, char *buffer, int max_len);
int target_read_string(CORE_ADDR memaddr, char **string, int len, int *errnop);
// Integers in target byte order (0 big-endian, 1 little), at most 8 bytes.
ULONGEST extract_unsigned_integer(const unsigned char *addr, int len, int byte_order);
void store_unsigned_integer(unsigned char *addr, int len, int byte_order, ULONGEST val);

struct memory_read_result {
  ULONGEST begin;
  ULONGEST end;
  kvt_byte *data;
};
typedef std::vector<memory_read_result> memory_read_result_vector;
memory_read_result_vector read_memory_robust(target_ops *ops, ULONGEST offset, LONGEST len);
void free_memory_read_result_vector(memory_read_result_vector *v);

struct memory_write_request {
  ULONGEST begin;
  ULONGEST end;
  kvt_byte *data;
  void *baton;
};
enum flash_preserve_mode { flash_preserve, flash_discard };
int target_write_memory_blocks(const std::vector<memory_write_request> &requests,
                               enum flash_preserve_mode preserve_flash_p,
                               void (*progress_cb)(ULONGEST, void *));

int target_verify_memory(const kvt_byte *data, CORE_ADDR memaddr, ULONGEST size);
mem_region_vector *target_memory_map(void);
void target_flash_erase(ULONGEST address, LONGEST length);
void target_flash_done(void);
CORE_ADDR target_translate_tls_address(objfile *objfile, CORE_ADDR offset);
target_section *target_section_by_addr(target_ops *target, CORE_ADDR addr);
cleanup *make_show_memory_breakpoints_cleanup(int show);

// The debug log: one line per operation to the log stream.
void target_debug_dump_bytes(const kvt_byte *buf, LONGEST len);
// Address width of the current architecture, for formatting.
int target_addr_bit(void);

#endif
