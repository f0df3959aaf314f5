// The target stack: registration of kinds, pushing and popping layers,
// flattening them into current_target, the wrappers that walk the layers,
// the default operations, the target commands, the permissions and the
// debug log.
#define KVT_MODULE "kvt/target"

#include "kvt/target/target.h"

#include <cerrno>
#include <sys/wait.h>
#include <type_traits>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-settings.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/frame/frame.h"
#include "kvt/tdesc/target-descriptions.h"
#include "kvt/target/dcache.h"
#include "kvt/target/inferior.h"
#include "kvt/target/memattr.h"
#include "kvt/format.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/infrun/infrun.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/lang/expression.h"
#include "kvt/load/solib.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target-internal.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "oxl/oxl.h"

// The flattened view of the stack, rebuilt by update_current_target after every push and pop. It
// is never a layer itself: its beneath points at the top layer, so the walks start from
// current_target.beneath.
target_ops current_target;
// The bottom layer, pushed by initialize_targets. unpush_target refuses to remove it, so after
// start-up the stack is never empty and loops that test target_stack->to_stratum need no null
// check.
target_ops dummy_target;
// Copy of the flattened table, taken just before the logging versions replace its members. The
// debug_ functions call through this copy; calling through current_target would make them call
// themselves.
static target_ops debug_target;
// Top layer of a list linked through beneath, ordered from the highest to_stratum down.
// push_target keeps at most one layer per stratum.
static target_ops *target_stack;
// The kinds registered by add_target, whether or not they are on the stack. dummy_target is pushed
// without being registered, so find_default_run_target does not find it when the dummy's own
// defaults search here.
static std::vector<target_ops *> target_structs;
// Subcommands of "target". Null until the first add_target, which takes that as the sign that the
// prefix command must still be created.
static cmd_list_element *targetlist;

// Zero means no log. Nonzero makes the walking wrappers log and makes update_current_target
// install the debug_ versions; 2 or more also lets target_debug_dump_bytes print whole buffers.
int targetdebug;
int target_async_permitted;
// The requested value, held apart from the one in force. set_target_async_command either copies it
// into target_async_permitted or, when it refuses, restores it from there.
static int target_async_permitted_1;
// Each permission is a pair: var is in force and read by the wrappers, var_1 is what the set
// command writes. The set hook decides whether the new value is carried over. Both start at 1, so
// everything is allowed at first.
#define TARGET_PERMISSION(name, var, set_doc, show_doc, help, set_func)       \
  int var = 1;                                                                 \
  static int var##_1 = 1;
#include "kvt/target/target-permissions.def"
#undef TARGET_PERMISSION

void target_log(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf_unfiltered(kvt_stdlog, fmt, ap);
  va_end(ap);
}

// Passing a null pointer for %s is undefined, and command arguments such as args may be null, so
// log statements send their strings through here.
static const char *log_str(const char *s) { return s != nullptr ? s : "(null)"; }

int target_addr_bit(void) { return kvtarch_addr_bit(target_kvtarch); }

// Stops a table that was never properly filled in. push_target calls this before it touches the
// list, so a bad table does not get linked.
static void check_magic(target_ops *t) {
  if (t->to_magic != OPS_MAGIC) {
    fprintf_unfiltered(kvt_stderr, "Magic number of %s target struct wrong\n",
                       log_str(t->to_shortname));
    internal_error(KVT_MODULE, __LINE__, _("failed internal consistency check"));
  }
}

// ---- The default operations ----

void target_ignore(void) {}

void tcomplain(void) {
  error(_("You can't do that when your target is `%s'"), current_target.to_shortname);
}

void noprocess(void) { error(_("You can't do that without a process to debug.")); }

int return_zero_ops(target_ops *) { return 0; }

// Reports that no bytes were transferred, and leaves the reason in errno for callers that look
// there.
static int nomemory(CORE_ADDR, kvt_byte *, int, int, mem_attrib *, target_ops *) {
  errno = EIO;
  return 0;
}

static int nosymbol(char *, CORE_ADDR *) { return 1; }

static void default_terminal_info(char *, int) {
  printf_unfiltered(_("No saved terminal information.\n"));
}

// The range is half open: with start 0x1000 and length 4, address 0x1003 is inside and 0x1004 is
// not.
static int default_watchpoint_addr_within_range(target_ops *, CORE_ADDR addr, CORE_ADDR start,
                                                int length) {
  return addr >= start && addr < start + length;
}

// Accepts up to one pointer's width. With 64-bit pointers the limit is 64 / 8 = 8 bytes, so a
// length of 8 is accepted and 16 is refused.
static int default_region_ok_for_hw_watchpoint(CORE_ADDR, int len) {
  return len <= kvtarch_ptr_bit(target_kvtarch) / 8;
}

static kvtarch *default_thread_architecture(target_ops *, ptid_t) { return target_kvtarch; }

// The caller gives no process id, so the task is taken to belong to the current process.
static ptid_t default_get_ada_task_ptid(long lwp, long tid) {
  return ptid_build(inferior_ptid.pid, lwp, tid);
}

// The result lives in one static buffer that the next call overwrites; copy it before formatting a
// second ptid. The longest text, "process " and an 11-character number, fits well within 32 bytes.
char *normal_pid_to_str(ptid_t ptid) {
  static char buf[32];
  xsnprintf(buf, sizeof buf, "process %d", ptid.pid);
  return buf;
}

static char *dummy_pid_to_str(target_ops *, ptid_t ptid) { return normal_pid_to_str(ptid); }

static int dummy_find_memory_regions(find_memory_region_ftype, void *) {
  error(_("Command not implemented for this target."));
}

static char *dummy_make_corefile_notes(oxl *, int *) {
  error(_("Command not implemented for this target."));
}

// Neither function needs a return statement, since tcomplain leaves through error and does not
// come back.
static kvt_byte *dummy_get_bookmark(char *, int) { tcomplain(); }
static void dummy_goto_bookmark(kvt_byte *, int) { tcomplain(); }

// Picks the one registered kind that says it can run programs. The choice must be unique: with
// none or with several there is no default. A non-null what turns that into an error naming the
// action; a null what makes it a quiet null result.
target_ops *find_default_run_target(const char *what) {
  target_ops *runable = nullptr;
  int count = 0;
  for (target_ops *t : target_structs)
    if (t->to_can_run != nullptr && t->to_can_run()) {
      // With two candidates this holds the later one, but count is then 2 and the test below
      // rejects it.
      runable = t;
      ++count;
    }
  if (count != 1) {
    if (what != nullptr)
      error(_("Don't know how to %s.  Try \"help target\"."), what);
    return nullptr;
  }
  return runable;
}

target_ops *find_run_target(void) { return find_default_run_target(nullptr); }

// The bottom layer's attach, reached when no layer above it offers one. t needs no null check
// because a non-null what makes the search raise an error instead of returning null. The chosen
// kind receives itself as the target argument, not the dummy.
void find_default_attach(target_ops *, char *args, int from_tty) {
  target_ops *t = find_default_run_target("attach");
  t->to_attach(t, args, from_tty);
}

// Works like find_default_attach: this is how "run" finds a kind to start the program with while
// no process layer is on the stack.
void find_default_create_inferior(target_ops *, char *exec_file, char *allargs, char **env,
                                  int from_tty) {
  target_ops *t = find_default_run_target("run");
  t->to_create_inferior(t, exec_file, allargs, env, from_tty);
}

// Before a program runs, the answer comes from the kind that "run" would pick. The search is made
// with a null what, so having no unique candidate gives 0 rather than an error; a candidate
// without the member also gives 0.
static int find_default_can_async_p(void) {
  target_ops *t = find_default_run_target(nullptr);
  return t != nullptr && t->to_can_async_p != nullptr ? t->to_can_async_p() : 0;
}

static int find_default_is_async_p(void) {
  target_ops *t = find_default_run_target(nullptr);
  return t != nullptr && t->to_is_async_p != nullptr ? t->to_is_async_p() : 0;
}

static int find_default_supports_non_stop(void) {
  target_ops *t = find_default_run_target(nullptr);
  return t != nullptr && t->to_supports_non_stop != nullptr ? t->to_supports_non_stop() : 0;
}

int memory_insert_breakpoint(kvtarch *arch, bp_target_info *bp_tgt) {
  return kvtarch_memory_insert_breakpoint(arch, bp_tgt);
}

int memory_remove_breakpoint(kvtarch *arch, bp_target_info *bp_tgt) {
  return kvtarch_memory_remove_breakpoint(arch, bp_tgt);
}

// Generic defaults for any member signature.
namespace {
// F is the exact pointer type of a table member, so each default gets that member's signature
// without a cast. One F gives one function address for each default, which do_monitor_command
// relies on when it compares to_rcmd with the tcomplain default.
template <typename F> struct dflt;
template <typename R, typename... A> struct dflt<R (*)(A...)> {
  // Returns a value-initialized result, such as 0 or a null pointer; for void the return statement
  // is not compiled at all.
  static R ignore(A...) {
    if constexpr (!std::is_void_v<R>)
      return R();
  }
  static R zero(A...) { return R(0); }
  static R one(A...) { return R(1); }
  static R minus_one(A...) { return R(-1); }
  // The leading :: selects the free function rather than this member. A non-void R needs no return
  // value because that function leaves through error.
  static R tcomplain(A...) { ::tcomplain(); }
  static R noprocess(A...) { ::noprocess(); }
};

// Runs a call and then its log statement with the result.
template <typename R> struct logged_call {
  // The result is kept so that the log statement can print it before it is handed back. A call
  // that leaves through error is not logged.
  template <typename C, typename L> static R run(C call, L log) {
    R retval = call();
    log(retval);
    return retval;
  }
};
// A void call has no result to store. The log statement still takes one parameter, so it gets a 0
// that it is free to ignore.
template <> struct logged_call<void> {
  template <typename C, typename L> static void run(C call, L log) {
    call();
    log(0);
  }
};

// How a member of the table reaches current_target. INHERIT takes it from the topmost layer that
// has it, or else the default; OPEN and CLOSE take the default regardless of the layers. The table
// loops copy nothing for the other rules, so those members stay empty unless update_current_target
// sets them by hand.
enum member_rule { INHERIT, WALK, NOCOPY, BENEATH, OPEN, CLOSE, XFER, DESC };
} // namespace

// One macro for each word the table may use in its dflt column, found by pasting DFLT_ in front of
// the word. They all take the member's type, even where it is unused, so that one expansion serves
// every row. A new word in the table needs a macro here or the file does not compile.
#define DFLT_none(F) nullptr
#define DFLT_ignore(F) &dflt<F>::ignore
#define DFLT_zero(F) &dflt<F>::zero
#define DFLT_one(F) &dflt<F>::one
#define DFLT_minus_one(F) &dflt<F>::minus_one
#define DFLT_tcomplain(F) &dflt<F>::tcomplain
#define DFLT_noprocess(F) &dflt<F>::noprocess
#define DFLT_nomemory(F) nomemory
#define DFLT_nosymbol(F) nosymbol
#define DFLT_memory_insert_breakpoint(F) memory_insert_breakpoint
#define DFLT_memory_remove_breakpoint(F) memory_remove_breakpoint
#define DFLT_default_terminal_info(F) default_terminal_info
#define DFLT_default_watchpoint_addr_within_range(F) default_watchpoint_addr_within_range
#define DFLT_default_region_ok_for_hw_watchpoint(F) default_region_ok_for_hw_watchpoint
#define DFLT_default_thread_architecture(F) default_thread_architecture
#define DFLT_default_get_ada_task_ptid(F) default_get_ada_task_ptid

// The logging versions installed while targetdebug is set; each calls the
// same member of debug_target and logs.
#define TARGET_DATA(name, type, rule)
// Only rows that end in a log statement produce a debug_ function, because __VA_OPT__ drops the
// body when nothing follows dflt. The statement can use the parameters and retval by name.
#define TARGET_OP(name, ret, params, args, rule, dflt, ...)                    \
  __VA_OPT__(static ret debug_##name params {                                  \
    return logged_call<ret>::run([&] { return debug_target.name args; },       \
                                 [&]([[maybe_unused]] auto retval) { __VA_ARGS__; }); \
  })
#include "kvt/target/target-ops.def"
#undef TARGET_DATA
#undef TARGET_OP

// The transfer that current_target offers. It hands the request to the top layer with that layer
// as the target argument, since a layer's function expects its own table and not the flattened
// one. An empty stack gives -1.
static LONGEST current_xfer_partial(target_ops *, enum target_object object, const char *annex,
                                    kvt_byte *readbuf, const kvt_byte *writebuf,
                                    ULONGEST offset, LONGEST len) {
  target_ops *t = current_target.beneath;
  if (t == nullptr)
    return -1;
  return t->to_xfer_partial(t, object, annex, readbuf, writebuf, offset, len);
}

// Must run after every change to the stack, because calls through current_target would otherwise
// still reach functions of a layer that is gone. It starts from an empty table for the same
// reason.
void update_current_target(void) {
  current_target = target_ops{};
  for (target_ops *t = target_stack; t != nullptr; t = t->beneath) {
// The walk goes from the top down and the first layer with a value wins. If the process and file
// layers both set an inherited member, the process layer's is used; if only the file layer sets
// it, that one shows through. For data members zero counts as not set.
#define TARGET_DATA(name, type, rule)                                          \
  if (rule == INHERIT && !current_target.name)                                 \
    current_target.name = t->name;
#define TARGET_OP(name, ret, params, args, rule, dflt, ...)                    \
  if (rule == INHERIT && current_target.name == nullptr)                       \
    current_target.name = t->name;
#include "kvt/target/target-ops.def"
#undef TARGET_DATA
#undef TARGET_OP
  }
#define TARGET_DATA(name, type, rule)
// Defaults go in after the whole walk; put in earlier, they would look like a layer's answer and
// hide the layers further down. Opening and closing are acts on one particular layer, so the
// flattened table gets only the default for them.
#define TARGET_OP(name, ret, params, args, rule, dflt, ...)                    \
  if ((rule == INHERIT && current_target.name == nullptr) || rule == OPEN || rule == CLOSE) \
    current_target.name = DFLT_##dflt(decltype(current_target.name));
#include "kvt/target/target-ops.def"
#undef TARGET_DATA
#undef TARGET_OP
  current_target.to_xfer_partial = current_xfer_partial;
  // Descriptions are found by target_read_description, which may have to ask several layers, so no
  // single layer's function can stand here.
  current_target.to_read_description = nullptr;
  // Ties the flattened table to the list: find_layer-style walks and the "has" questions begin at
  // this pointer.
  current_target.beneath = target_stack;

  if (targetdebug) {
    // The copy must be made before the loop below. Rows without a log statement keep their direct
    // function even while logging is on.
    debug_target = current_target;
#define TARGET_DATA(name, type, rule)
#define TARGET_OP(name, ret, params, args, rule, dflt, ...)                    \
  __VA_OPT__(current_target.name = debug_##name;)
#include "kvt/target/target-ops.def"
#undef TARGET_DATA
#undef TARGET_OP
  }
}

// ---- Registration and the stack ----

static void target_command(char *, int) {
  fputs_filtered(_("Argument required (target name).  Try `help target'\n"), kvt_stdout);
}

// The transfer and the "has" questions that the wrappers call on every
// layer without checking, defaulted where the kind leaves them out.
static void default_walked_members(target_ops *t) {
  if (t->to_xfer_partial == nullptr)
    t->to_xfer_partial = default_xfer_partial;
  // These members share one signature, so a single loop over member pointers can fill them all.
  for (auto member : {&target_ops::to_has_all_memory, &target_ops::to_has_memory,
                      &target_ops::to_has_stack, &target_ops::to_has_registers,
                      &target_ops::to_has_execution})
    if (t->*member == nullptr)
      t->*member = return_zero_ops;
}

// Makes a kind known without pushing it: it becomes a "target" subcommand and a candidate for
// find_default_run_target. The table is kept by pointer, so t must stay alive, and its to_can_run
// must be set beforehand if it is to be considered for "run".
void add_target(target_ops *t) {
  default_walked_members(t);
  if (target_structs.empty())
    target_structs.reserve(10);
  target_structs.push_back(t);
  // Runs for the first kind only, since the add_cmd below puts an entry in targetlist.
  if (targetlist == nullptr)
    add_prefix_cmd("target", class_run, target_command,
                   _("Connect to a target machine or process.\n"
                     "The first argument is the type or protocol of the target machine.\n"
                     "Remaining arguments are interpreted by the target protocol.  For more\n"
                     "information on the arguments for a particular protocol, type\n"
                     "`help target ' followed by the protocol name."),
                   &targetlist, "target ", 0, &cmdlist);
  add_cmd(t->to_shortname, no_class, t->to_open, t->to_doc, &targetlist);
}

// to_xclose is preferred because it is told which target is closing; to_close gets only the
// quitting flag. A layer with neither simply has nothing to do. This does not unlink the layer.
void target_close(target_ops *targ, int quitting) {
  if (targ->to_xclose != nullptr)
    targ->to_xclose(targ, quitting);
  else if (targ->to_close != nullptr)
    targ->to_close(quitting);
  if (targetdebug)
    target_log("target_close (%d)\n", quitting);
}

// A layer that held a process has left the stack: the registers and
// frames read through it went with it, or "info frame" would go on
// showing the old program's frame and a register write would look for a
// thread no layer knows.  So did the breakpoints inserted in its memory
// (still marked inserted, their saved contents would show through reads
// of whatever lies beneath) and those that belonged to its frames, such
// as the return breakpoint of a call the line was lost in.
static void forget_layer_state(target_ops *t) {
  if (t->to_stratum >= process_stratum)
    registers_changed();
  // Tested for equality, not "at least": when a layer above the process leaves, the process and
  // the breakpoints in its memory are still there.
  if (t->to_stratum == process_stratum)
    breakpoint_init_inferior(inf_exited);
  // Having to_trace_find marks a layer that can select trace frames, so tracepoint state tied to
  // it is dropped too.
  if (t->to_trace_find != nullptr)
    trace_target_gone();
}

// Puts t in its place by stratum, replacing a layer of the same stratum. With layers at strata 5,
// 2 and 0, pushing a new 2 closes the old 2 and gives 5, new 2, 0. A target that is already on the
// stack replaces itself: it is closed, unlinked and linked again.
void push_target(target_ops *t) {
  check_magic(t);
  // Points at the link to change rather than at a layer, so inserting at the head and in the
  // middle are the same assignment.
  target_ops **cur;
  for (cur = &target_stack; *cur != nullptr; cur = &(*cur)->beneath)
    if ((*cur)->to_stratum <= t->to_stratum)
      break;
  std::vector<target_ops *> replaced;
  while (*cur != nullptr && (*cur)->to_stratum == t->to_stratum) {
    target_ops *tmp = *cur;
    *cur = tmp->beneath;
    // A target off the stack keeps no link into it; here the layer is already unlinked when its
    // close function runs.
    tmp->beneath = nullptr;
    target_close(tmp, 0);
    replaced.push_back(tmp);
  }
  t->beneath = *cur;
  *cur = t;
  // The rebuild comes before forget_layer_state so that whatever the clean-up calls sees the new
  // stack and not the replaced layer.
  update_current_target();
  for (target_ops *gone : replaced)
    forget_layer_state(gone);
}

// Returns 1 when t was removed and 0 when it was not on the stack, in which case it is not closed
// either. Asking for the dummy is an internal error, because the walks depend on a bottom layer.
int unpush_target(target_ops *t) {
  if (t->to_stratum == dummy_stratum)
    internal_error(KVT_MODULE, __LINE__, _("Attempt to unpush the dummy target"));
  target_ops **cur;
  for (cur = &target_stack; *cur != nullptr; cur = &(*cur)->beneath)
    if (*cur == t)
      break;
  if (*cur == nullptr)
    return 0;
  // The layer is closed while still linked, so its close function can still reach the layers below
  // through beneath.
  target_close(t, 0);
  *cur = t->beneath;
  t->beneath = nullptr;
  update_current_target();
  forget_layer_state(t);
  return 1;
}

void pop_target(void) {
  target_close(target_stack, 0);
  if (unpush_target(target_stack) == 1)
    return;
  fprintf_unfiltered(kvt_stderr, "pop_target couldn't find target %s\n",
                     current_target.to_shortname);
  internal_error(KVT_MODULE, __LINE__, _("failed internal consistency check"));
}

// The comparison is strict: a layer at above_stratum itself stays. The loop ends at the latest at
// the dummy, which has the lowest stratum used here.
void pop_all_targets_above(enum strata above_stratum, int quitting) {
  while (target_stack->to_stratum > above_stratum) {
    target_close(target_stack, quitting);
    if (!unpush_target(target_stack)) {
      fprintf_unfiltered(kvt_stderr, "pop_all_targets couldn't find target %s\n",
                         target_stack->to_shortname);
      internal_error(KVT_MODULE, __LINE__, _("failed internal consistency check"));
    }
  }
}

void pop_all_targets(int quitting) { pop_all_targets_above(dummy_stratum, quitting); }

// Keeps the executable's layer and whatever lies under it.
void pop_all_targets_above_exec(void) { pop_all_targets_above(file_stratum, 0); }

int target_is_pushed(target_ops *t) {
  check_magic(t);
  for (target_ops *cur = target_stack; cur != nullptr; cur = cur->beneath)
    if (cur == t)
      return 1;
  return 0;
}

target_ops *find_target_beneath(target_ops *t) { return t->beneath; }

// Kills or detaches one process. The switch comes first because target_detach works on
// inferior_ptid and the kill likewise goes to the current process. A process without threads is
// left as it is.
static int dispose_inferior(inferior *inf, void *) {
  thread_info *thread = any_thread_of_process(inf->pid);
  if (thread != nullptr) {
    switch_to_thread(thread->ptid);
    if (target_has_execution)
      target_kill();
    else
      target_detach(nullptr, 0);
  }
  return 0;
}

// Clears the way for opening a new target: processes are disposed of first, then the layers above
// the executable are popped, since killing and detaching need those layers.
void target_preopen(int from_tty) {
  dont_repeat();
  if (have_inferiors()) {
    // The question is asked only for a command typed by the user while something is alive.
    // Otherwise the processes are disposed of without asking. Answering no raises the error below
    // before any layer has been popped.
    if (!from_tty || !have_live_inferiors() ||
        query(_("A program is being debugged already.  Kill it? ")))
      iterate_over_inferiors(dispose_inferior, nullptr);
    else
      error(_("Program not killed."));
  }
  pop_all_targets_above(file_stratum, 0);
  target_pre_inferior(from_tty);
}

void target_pre_inferior(int from_tty) {
  // Where the architecture shares one library list among all processes, that list, the memory
  // regions and the description stay valid across programs and are kept.
  if (!kvtarch_has_global_solist(target_kvtarch)) {
    no_shared_libraries(nullptr, from_tty);
    invalidate_target_mem_regions();
    target_clear_description();
  }
}

// The first layer that is neither a thread nor an arch layer decides. The dummy has
// to_create_inferior, so a stack with nothing else on it passes.
void target_require_runnable(void) {
  for (target_ops *t = current_target.beneath; t != nullptr; t = t->beneath) {
    if (t->to_create_inferior != nullptr)
      return;
    // These layers sit on top of another one and say nothing about whether a program can be
    // started, so the question goes to the layer beneath.
    if (t->to_stratum == thread_stratum || t->to_stratum == arch_stratum)
      continue;
    error(_("The \"%s\" target does not support \"run\".  Try \"help target\" or \"continue\"."),
          t->to_shortname);
  }
  // Reached only if the stack is empty or holds nothing but skipped layers, which cannot happen
  // once the dummy is in place.
  internal_error(KVT_MODULE, __LINE__, _("No targets found"));
}

void generic_mourn_inferior(void) {
  // The id is saved because inferior_ptid is cleared before exit_inferior is told which process
  // ended. With no current process there is nothing to report, and that call is skipped.
  ptid_t ptid = inferior_ptid;
  inferior_ptid = null_ptid;
  if (!ptid_equal(ptid, null_ptid))
    exit_inferior(ptid.pid);
  breakpoint_init_inferior(inf_exited);
  registers_changed();
  reopen_exec_file();
  reinit_frame_cache();
  if (deprecated_detach_hook != nullptr)
    deprecated_detach_hook();
}

// Yes as soon as one layer says yes, from the top down. The members are called without a null
// check, so a target must have gone through add_target, or filled them in itself, before it is
// pushed.
#define TARGET_HAS(pred)                                                       \
  int target_##pred##_1(void) {                                                \
    for (target_ops *t = current_target.beneath; t != nullptr; t = t->beneath) \
      if (t->to_##pred(t))                                                     \
        return 1;                                                              \
    return 0;                                                                  \
  }
TARGET_HAS(has_all_memory)
TARGET_HAS(has_memory)
TARGET_HAS(has_stack)
TARGET_HAS(has_registers)
TARGET_HAS(has_execution)
#undef TARGET_HAS

// ---- Wrappers that walk the stack ----

// The first layer that has MEMBER: the stack always has one for the
// operations whose wrappers ask for it here.
template <auto member> static target_ops *find_required_layer(const char *what) {
  // what completes the error message and is used for nothing else. Wrappers where a missing layer
  // is an ordinary case call find_layer directly and choose their own fallback.
  target_ops *t = find_layer<member>();
  if (t == nullptr)
    internal_error(KVT_MODULE, __LINE__, _("could not find a target to %s"), what);
  return t;
}

void target_attach(char *args, int from_tty) {
  target_ops *t = find_required_layer<&target_ops::to_attach>("attach");
  t->to_attach(t, args, from_tty);
  if (targetdebug)
    target_log("target_attach (%s, %d)\n", log_str(args), from_tty);
}

void target_detach(char *args, int from_tty) {
  // The breakpoints of this process come out of its memory while the layer that can write there is
  // still attached; a process left with them would trap with no debugger to handle it.
  if (!kvtarch_has_global_breakpoints(target_kvtarch))
    remove_breakpoints_pid(inferior_ptid.pid);
  prepare_for_detach();
  target_ops *t = find_required_layer<&target_ops::to_detach>("detach");
  t->to_detach(t, args, from_tty);
  if (targetdebug)
    target_log("target_detach (%s, %d)\n", log_str(args), from_tty);
}

void target_disconnect(char *args, int from_tty) {
  remove_breakpoints();
  target_ops *t = find_layer<&target_ops::to_disconnect>();
  if (t == nullptr)
    tcomplain();
  // Logged before the call, unlike most wrappers here, so the line appears even if disconnecting
  // ends in an error.
  if (targetdebug)
    target_log("target_disconnect (%s, %d)\n", log_str(args), from_tty);
  t->to_disconnect(t, args, from_tty);
}

// What the debugger knew of a thread's registers and frames is stale once
// it runs.
static void mark_resumed(ptid_t ptid) {
  registers_changed_ptid(ptid);
  set_executing(ptid, 1);
  set_running(ptid, 1);
  clear_inline_frame_state(ptid);
}

void target_resume(ptid_t ptid, int step, enum target_signal signal) {
  // A running program may change any memory, so cached contents are dropped before it starts.
  target_dcache_invalidate();
  target_ops *t = find_layer<&target_ops::to_resume>();
  // The dummy has no to_resume, so this is the ordinary result of resuming with no process.
  if (t == nullptr)
    noprocess();
  t->to_resume(t, ptid, step, signal);
  if (targetdebug)
    target_log("target_resume (%d, %s, %s)\n", ptid.pid, step ? "step" : "continue",
               target_signal_to_name(signal));
  // Comes after the layer's call, so a resume that fails with an error does not leave the thread
  // marked as running.
  mark_resumed(ptid);
}

// Returns 1 if the layer took the whole range and 0 if nothing was started and the caller must
// step by itself. Only the layer that would handle target_resume is asked: a to_resume_range
// further down does not count, since using it would bypass the layer above.
int target_resume_range(ptid_t ptid, CORE_ADDR start, CORE_ADDR end,
                        const std::vector<CORE_ADDR> *stops, CORE_ADDR *prev_pc) {
  target_ops *t = find_layer<&target_ops::to_resume>();
  // The log shows every resume: stepping one instruction at a time keeps it.
  if (t == nullptr || t->to_resume_range == nullptr || targetdebug)
    return 0;
  target_dcache_invalidate();
  t->to_resume_range(t, ptid, start, end, stops, prev_pc);
  mark_resumed(ptid);
  return 1;
}

ptid_t target_wait(ptid_t ptid, target_waitstatus *status, int options) {
  target_ops *t = find_layer<&target_ops::to_wait>();
  if (t == nullptr)
    noprocess();
  ptid_t retval = t->to_wait(t, ptid, status, options);
  if (targetdebug) {
    char *text = target_waitstatus_to_string(status);
    target_log("target_wait (%d, status) = %d,   %s\n", ptid.pid, retval.pid, text);
    // The text is allocated by target_waitstatus_to_string and belongs to the caller.
    xfree(text);
  }
  return retval;
}

static void debug_print_register(const char *func, regcache *regs, int regno) {
  target_log("%s ", func);
  kvtarch *arch = get_regcache_arch(regs);
  // A register number outside the architecture's range, or one with a null or empty name, is shown
  // as a number instead.
  if (regno >= 0 && regno < kvtarch_num_regs(arch) && kvtarch_register_name(arch, regno) != nullptr &&
      kvtarch_register_name(arch, regno)[0] != '\0')
    target_log("(%s)", kvtarch_register_name(arch, regno));
  else
    target_log("(%d)", regno);
  if (regno >= 0 && regno < kvtarch_num_regs(arch)) {
    int size = register_size(arch, regno);
    kvt_byte buf[64];
    // Registers wider than 64 bytes are logged by name only, without their contents.
    if (size > 0 && size <= static_cast<int>(sizeof buf)) {
      regcache_raw_collect(regs, regno, buf);
      target_log(" = ");
      for (int i = 0; i < size; i++)
        target_log("%02x", buf[i]);
      // Up to 8 bytes fit in one integer. A little-endian register holding 2a 00 00 00 is shown as
      // those bytes and then as 42. The value is extracted unsigned, so four ff bytes give
      // 4294967295; only an 8-byte value with its top bit set prints as negative.
      if (size <= 8) {
        ULONGEST val = extract_unsigned_integer(buf, size, kvtarch_byte_order(arch));
        target_log(" %s %s", core_addr_to_string_nz(val), plongest(static_cast<LONGEST>(val)));
      }
    }
  }
  target_log("\n");
}

void target_fetch_registers(regcache *regs, int regno) {
  target_ops *t = find_layer<&target_ops::to_fetch_registers>();
  // With no layer to read from, the cache is left as it was; storing registers in the same
  // situation is an error.
  if (t == nullptr)
    return;
  t->to_fetch_registers(t, regs, regno);
  if (targetdebug)
    debug_print_register("target_fetch_registers", regs, regno);
}

void target_prepare_to_store(regcache *regs) { current_target.to_prepare_to_store(regs); }

kvtarch *target_thread_architecture(ptid_t ptid) {
  return current_target.to_thread_architecture(&current_target, ptid);
}

void target_store_registers(regcache *regs, int regno) {
  // Checked before any layer is looked up, so a forbidden write is refused in the same way whether
  // or not a process exists.
  if (!may_write_registers)
    error(_("Writing to registers is not allowed (regno %d)"), regno);
  target_ops *t = find_layer<&target_ops::to_store_registers>();
  if (t == nullptr)
    noprocess();
  t->to_store_registers(t, regs, regno);
  if (targetdebug)
    debug_print_register("target_store_registers", regs, regno);
}

void target_kill(void) {
  // Logged first, so the attempt is on record even if there is no process or the kill ends in an
  // error.
  if (targetdebug)
    target_log("target_kill ()\n");
  target_ops *t = find_layer<&target_ops::to_kill>();
  if (t == nullptr)
    noprocess();
  t->to_kill(t);
}

void target_create_inferior(char *exec_file, char *args, char **env, int from_tty) {
  target_ops *t = find_required_layer<&target_ops::to_create_inferior>("create inferior");
  t->to_create_inferior(t, exec_file, args, env, from_tty);
  if (targetdebug)
    target_log("target_create_inferior (%s, %s, xxx, %d)\n", log_str(exec_file), log_str(args),
               from_tty);
}

int target_follow_fork(int follow_child) {
  target_ops *t = find_required_layer<&target_ops::to_follow_fork>("follow fork");
  int retval = t->to_follow_fork(t, follow_child);
  if (targetdebug)
    target_log("target_follow_fork (%d) = %d\n", follow_child, retval);
  return retval;
}

void target_mourn_inferior(void) {
  target_ops *t = find_required_layer<&target_ops::to_mourn_inferior>("follow mourn inferior");
  t->to_mourn_inferior(t);
  if (targetdebug)
    target_log("target_mourn_inferior ()\n");
  oxl_cache_close_all();
}

int target_thread_alive(ptid_t ptid) {
  target_ops *t = find_layer<&target_ops::to_thread_alive>();
  // With no layer to ask, the thread counts as dead.
  int retval = t != nullptr ? t->to_thread_alive(t, ptid) : 0;
  if (t != nullptr && targetdebug)
    target_log("target_thread_alive (%d) = %d\n", ptid.pid, retval);
  return retval;
}

void target_find_new_threads(void) {
  target_ops *t = find_layer<&target_ops::to_find_new_threads>();
  if (t == nullptr)
    return;
  t->to_find_new_threads(t);
  if (targetdebug)
    target_log("target_find_new_threads ()\n");
}

char *target_pid_to_str(ptid_t ptid) {
  target_ops *t = find_layer<&target_ops::to_pid_to_str>();
  // The dummy has this member, so the fallback serves only an empty stack. The text may come from
  // normal_pid_to_str's static buffer, so use it before the next call.
  if (t == nullptr)
    return normal_pid_to_str(ptid);
  return t->to_pid_to_str(t, ptid);
}

int target_core_of_thread(ptid_t ptid) {
  target_ops *t = find_layer<&target_ops::to_core_of_thread>();
  // Here -1 stands for a core that is not known.
  if (t == nullptr)
    return -1;
  int retval = t->to_core_of_thread(t, ptid);
  if (targetdebug)
    target_log("target_core_of_thread (%d) = %d\n", ptid.pid, retval);
  return retval;
}

// A layer that has the member must give an address space. Without such a layer it comes from the
// inferior with this pid; pid 0 is not looked up, and finding none is an internal error because
// callers get no null result.
address_space *target_thread_address_space(ptid_t ptid) {
  address_space *aspace;
  target_ops *t = find_layer<&target_ops::to_thread_address_space>();
  if (t != nullptr) {
    aspace = t->to_thread_address_space(t, ptid);
    target_assert(aspace);
  } else {
    inferior *inf = ptid.pid != 0 ? find_inferior_pid(ptid.pid) : nullptr;
    if (inf == nullptr || inf->aspace == nullptr)
      internal_error(KVT_MODULE, __LINE__,
                     _("Can't determine the current address space of thread %s\n"),
                     target_pid_to_str(ptid));
    aspace = inf->aspace;
  }
  if (targetdebug)
    target_log("target_thread_address_space (%s) = %d\n", target_pid_to_str(ptid),
               address_space_num(aspace));
  return aspace;
}

int target_supports_non_stop(void) {
  target_ops *t = find_layer<&target_ops::to_supports_non_stop>();
  // The first layer that has the member decides, even when it answers 0. With no process layer
  // that is the dummy, which asks the kind "run" would use.
  return t != nullptr ? t->to_supports_non_stop() : 0;
}

// A layer that returns null passes the question on, so the first actual description wins. The walk
// starts at the given target, which lets a layer ask those under it by passing its own beneath.
const target_desc *target_read_description(target_ops *target) {
  for (target_ops *t = target; t != nullptr; t = t->beneath)
    if (t->to_read_description != nullptr) {
      const target_desc *tdesc = t->to_read_description(t);
      if (tdesc != nullptr)
        return tdesc;
    }
  return nullptr;
}

target_section_table *target_get_section_table(target_ops *target) {
  if (targetdebug)
    target_log("target_get_section_table ()\n");
  // Unlike target_read_description, the first layer with the member settles the matter, even if
  // its table is null.
  for (target_ops *t = target; t != nullptr; t = t->beneath)
    if (t->to_get_section_table != nullptr)
      return t->to_get_section_table(t);
  return nullptr;
}

// ---- Wrappers over the current target ----

void target_stop(ptid_t ptid) {
  // Refusal is a warning and a plain return, so the caller carries on with the target still
  // running.
  if (!may_stop) {
    warning(_("May not interrupt or stop the target, ignoring attempt"));
    return;
  }
  current_target.to_stop(ptid);
}

int target_insert_breakpoint(kvtarch *arch, bp_target_info *bp_tgt) {
  // Returns 1 to tell the caller that the breakpoint did not go in, without raising an error.
  if (!may_insert_breakpoints) {
    warning(_("May not insert breakpoints"));
    return 1;
  }
  return current_target.to_insert_breakpoint(arch, bp_tgt);
}

int target_remove_breakpoint(kvtarch *arch, bp_target_info *bp_tgt) {
  // Removing writes to the program just as inserting does, so one permission governs both.
  if (!may_insert_breakpoints) {
    warning(_("May not remove breakpoints"));
    return 1;
  }
  return current_target.to_remove_breakpoint(arch, bp_tgt);
}

void target_terminal_inferior(void) {
  // When an asynchronous target runs in the background, the user keeps typing commands, so the
  // terminal stays with the debugger.
  if (current_target.to_can_async_p != nullptr && current_target.to_can_async_p() &&
      !sync_execution)
    return;
  current_target.to_terminal_inferior();
}

void target_terminal_ours(void) { current_target.to_terminal_ours(); }
void target_terminal_ours_for_output(void) { current_target.to_terminal_ours_for_output(); }
void target_terminal_init(void) { current_target.to_terminal_init(); }

// target_terminal_ours calls its member unchecked; this tells whether there is one, which is not
// so before the first update_current_target.
int target_has_terminal_ours(void) { return current_target.to_terminal_ours != nullptr; }

void target_load(char *args, int from_tty) {
  // Dropped here and again after loading: in between, to_load may read memory into the cache that
  // the load then overwrites.
  target_dcache_invalidate();
  current_target.to_load(args, from_tty);
  // A target that loads the program itself (the simulator) sets its
  // memory and registers without the caches seeing it: the stopped
  // program's memory, registers and frames are read anew.
  target_dcache_invalidate();
  registers_changed();
}

void target_log_command(const char *cmd) {
  // Optional member: without it the command is simply not recorded.
  if (current_target.to_log_command != nullptr)
    current_target.to_log_command(cmd);
}

// ---- Stop reports ----

char *target_waitstatus_to_string(const target_waitstatus *ws) {
  // Each path returns a newly allocated string that the caller frees with xfree, as target_wait
  // does. Kinds that carry a value format it and return at once; the rest only choose a word and
  // share the last line.
  const char *kind_str = "status->kind = ";
  const char *text;
  switch (ws->kind) {
  case TARGET_WAITKIND_EXITED:
    return xstrprintf("%sexited, status = %d", kind_str, ws->value.integer);
  case TARGET_WAITKIND_STOPPED:
    return xstrprintf("%sstopped, signal = %s", kind_str, target_signal_to_name(ws->value.sig));
  case TARGET_WAITKIND_SIGNALLED:
    return xstrprintf("%ssignalled, signal = %s", kind_str,
                      target_signal_to_name(ws->value.sig));
  case TARGET_WAITKIND_LOADED: text = "loaded"; break;
  case TARGET_WAITKIND_FORKED: text = "forked"; break;
  case TARGET_WAITKIND_VFORKED: text = "vforked"; break;
  case TARGET_WAITKIND_EXECD: text = "execd"; break;
  case TARGET_WAITKIND_SYSCALL_ENTRY: text = "entered syscall"; break;
  case TARGET_WAITKIND_SYSCALL_RETURN: text = "exited syscall"; break;
  case TARGET_WAITKIND_SPURIOUS: text = "spurious"; break;
  case TARGET_WAITKIND_IGNORE: text = "ignore"; break;
  case TARGET_WAITKIND_NO_HISTORY: text = "no-history"; break;
  default: text = "unknown???"; break;
  }
  return xstrprintf("%s%s", kind_str, text);
}

// Translates a wait status of the host into the debugger's form, including the signal numbers.
// With the usual Linux encoding, 0x0100 is an exit with status 1, 0x000b is death by signal 11,
// and 0x057f is a stop by signal 5.
void store_waitstatus(target_waitstatus *ourstatus, int hoststatus) {
  if (WIFEXITED(hoststatus)) {
    ourstatus->kind = TARGET_WAITKIND_EXITED;
    ourstatus->value.integer = WEXITSTATUS(hoststatus);
  } else if (!WIFSTOPPED(hoststatus)) {
    ourstatus->kind = TARGET_WAITKIND_SIGNALLED;
    ourstatus->value.sig = target_signal_from_host(WTERMSIG(hoststatus));
  } else {
    ourstatus->kind = TARGET_WAITKIND_STOPPED;
    ourstatus->value.sig = target_signal_from_host(WSTOPSIG(hoststatus));
  }
}

// ---- The debug log's byte dump ----

void target_debug_dump_bytes(const kvt_byte *buf, LONGEST len) {
  if (len > 0 && buf != nullptr) {
    fputs_unfiltered(", bytes =", kvt_stdlog);
    for (LONGEST i = 0; i < len; i++) {
      // Lines break where the buffer's own address is a multiple of 16, not after every 16 bytes
      // printed. If buf ends in 0xc, the first line has 4 bytes; at level 1 the dump then stops
      // with "...". If buf is aligned, the break at i = 0 is kept and 16 bytes follow before the
      // stop.
      if ((reinterpret_cast<uintptr_t>(buf + i) & 0xf) == 0) {
        if (targetdebug < 2 && i > 0) {
          fputs_unfiltered(" ...", kvt_stdlog);
          break;
        }
        fputs_unfiltered("\n", kvt_stdlog);
      }
      fprintf_unfiltered(kvt_stdlog, " %02x", buf[i]);
    }
  }
  // Ends the log line the caller began, also when there were no bytes to show.
  fputs_unfiltered("\n", kvt_stdlog);
}

// ---- Commands ----

static void target_info(char *, int) {
  const char *symfile = symfile_objfile_name();
  if (symfile != nullptr)
    printf_unfiltered(_("Symbols from \"%s\".\n"), symfile);
  int has_all_mem = 0;
  for (target_ops *t = target_stack; t != nullptr; t = t->beneath) {
    if (!t->to_has_memory(t))
      continue;
    if (t->to_stratum == dummy_stratum)
      continue;
    // The flag comes from the previous layer printed: if that one provides all memory, the layers
    // from here down are not read while it is on the stack.
    if (has_all_mem)
      printf_unfiltered(_("\tWhile running this, KVT does not access memory from...\n"));
    printf_unfiltered("%s:\n", t->to_longname);
    if (t->to_files_info != nullptr)
      t->to_files_info(t);
    has_all_mem = t->to_has_all_memory(t);
  }
}

static void do_monitor_command(char *cmd, int) {
  // Detects that no layer supplies to_rcmd. With logging off, the default is in current_target
  // itself; with logging on, the debug_ version covers it and the default has to be looked for in
  // debug_target.
  if ((current_target.to_rcmd == DFLT_tcomplain(decltype(current_target.to_rcmd))) ||
      (current_target.to_rcmd == debug_to_rcmd &&
       debug_target.to_rcmd == DFLT_tcomplain(decltype(current_target.to_rcmd))))
    error(_("\"monitor\" command not supported by this target."));
  target_rcmd(cmd, kvt_stdtarg);
}

void target_rcmd(char *command, ui_file *outbuf) { current_target.to_rcmd(command, outbuf); }

static void maintenance_print_target_stack(char *, int) {
  printf_filtered(_("The current target stack is:\n"));
  for (target_ops *t = target_stack; t != nullptr; t = t->beneath)
    printf_filtered("  - %s (%s)\n", t->to_shortname, t->to_longname);
}

static void set_target_async_command(char *, int, cmd_list_element *) {
  if (have_live_inferiors()) {
    // Undoes what the command has already written, so the stored request again matches the setting
    // in force.
    target_async_permitted_1 = target_async_permitted;
    error(_("Cannot change this setting while the inferior is running."));
  }
  target_async_permitted = target_async_permitted_1;
}

static void show_target_async_command(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Controlling the inferior in asynchronous mode is %s.\n"), value);
}

static void show_trust_readonly(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Mode for reading from readonly sections is %s.\n"), value);
}

static void show_targetdebug(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Target debugging is %s.\n"), value);
}

// Brings the requested values back in line with those in force. Needed after a refused change, and
// whenever code sets a permission directly.
void update_target_permissions(void) {
#define TARGET_PERMISSION(name, var, set_doc, show_doc, help, set_func) var##_1 = var;
#include "kvt/target/target-permissions.def"
#undef TARGET_PERMISSION
}

static bool same_hook(cmd_sfunc_ftype *a, cmd_sfunc_ftype *b) { return a == b; }

// Declared early because the table names this hook, and the function below expands the table
// before the definition is reached.
static void set_write_memory_permission(char *, int, cmd_list_element *);

// The hook is not told which permission changed, so it carries over each one that uses it; for
// those that did not change, the copy has no effect. With a running program everything goes back
// to the values in force and an error is raised.
static void set_target_permissions(char *, int, cmd_list_element *) {
  if (target_has_execution) {
    update_target_permissions();
    error(_("Cannot change this setting while the inferior is running."));
  }
  // The permissions with this hook; writing memory has its own, which
  // lets it change while a program runs.
#define TARGET_PERMISSION(name, var, set_doc, show_doc, help, set_func)       \
  if (same_hook(set_func, set_target_permissions))                             \
    var = var##_1;
#include "kvt/target/target-permissions.def"
#undef TARGET_PERMISSION
  update_observer_mode();
}

static void set_write_memory_permission(char *, int, cmd_list_element *) {
  // Takes effect at once, with no test for a running program.
  may_write_memory = may_write_memory_1;
  update_observer_mode();
}

// The dummy must be complete before it is pushed: check_magic rejects it without to_magic, and
// update_current_target copies its members at that moment, so later changes would not show until
// the next rebuild.
void initialize_targets(void) {
  dummy_target.to_shortname = "None";
  dummy_target.to_longname = "None";
  dummy_target.to_doc = "";
  dummy_target.to_attach = find_default_attach;
  // Detaching with no process on the stack quietly does nothing, whereas attach and run search for
  // a suitable kind.
  dummy_target.to_detach = dflt<decltype(dummy_target.to_detach)>::ignore;
  dummy_target.to_create_inferior = find_default_create_inferior;
  dummy_target.to_can_async_p = find_default_can_async_p;
  dummy_target.to_is_async_p = find_default_is_async_p;
  dummy_target.to_supports_non_stop = find_default_supports_non_stop;
  dummy_target.to_pid_to_str = dummy_pid_to_str;
  dummy_target.to_stratum = dummy_stratum;
  dummy_target.to_find_memory_regions = dummy_find_memory_regions;
  dummy_target.to_make_corefile_notes = dummy_make_corefile_notes;
  dummy_target.to_get_bookmark = dummy_get_bookmark;
  dummy_target.to_goto_bookmark = dummy_goto_bookmark;
  // The dummy does not pass through add_target, so its unchecked members have to be filled in
  // here.
  default_walked_members(&dummy_target);
  dummy_target.to_stopped_by_watchpoint = dflt<decltype(dummy_target.to_stopped_by_watchpoint)>::zero;
  dummy_target.to_stopped_data_address = dflt<decltype(dummy_target.to_stopped_data_address)>::zero;
  dummy_target.to_magic = OPS_MAGIC;
  push_target(&dummy_target);

  // "info target" and "info files" are one command under two names.
  static const char target_info_doc[] =
      "Names of targets and files being debugged.\n"
      "Shows the entire stack of targets currently in use (including the exec-file,\n"
      "core-file, and process, if any), as well as the symbol file name.";
  add_info("target", target_info, _(target_info_doc));
  add_info("files", target_info, _(target_info_doc));

  add_com("monitor", class_obscure, do_monitor_command,
          _("Send a command to the remote monitor (remote targets only)."));

  add_cmd("target-stack", class_maintenance, maintenance_print_target_stack,
          _("Print the name of each layer of the internal target stack."),
          &maintenanceprintlist);

#include "kvt/target/target-settings.def"
// The commands write var_1 and never var, which is why a hook such as set_target_permissions must
// run for a change to count.
#define TARGET_PERMISSION(name, var, set_doc, show_doc, help, set_func)       \
  add_setshow_boolean_cmd(name, class_support, &var##_1, _(set_doc), _(show_doc), _(help),   \
                          set_func, nullptr, &setlist, &showlist);
#include "kvt/target/target-permissions.def"
#undef TARGET_PERMISSION

  target_dcache = dcache_init();
}
