// A fake target for the frame chain's tests: the ARM architecture record
// (its 91 registers), a register file and a memory image, and a test
// unwinder, put before every unwinder the ARM support brings, that walks a
// frame-pointer chain: in a frame whose fp (r11) is F, the caller's fp is
// the word at F, its pc the word at F+4 and its sp F+8; a saved fp of 0
// marks the outermost frame.  Function starts come from a small table of
// minimal symbols.
#ifndef TESTS_UNIT_KVT_FRAME_FIXTURE_H
#define TESTS_UNIT_KVT_FRAME_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "fuzz/kvt/process_layer.h"
#include "kvt/arch/arch-utils.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/exceptions.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame-base.h"
#include "kvt/frame/frame-unwind.h"
#include "kvt/frame/frame.h"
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
#include "kvt/target/dcache.h"
#include "kvt/frame/frame-symbols.h"
#include "tests/unit/kvt/fake_symbols.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/frame/trad-frame.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace frametest {

enum { R0 = 0, FP = 11, SP = 13, LR = 14, PC = 15, F0 = 16, CPSR = 25, NUM_REGS = 91 };
constexpr CORE_ADDR STACK_BASE = 0x1000;
constexpr unsigned long STACK_SIZE = 0x1000;

inline CORE_ADDR unwind_pc(kvtarch *, frame_record *next) {
  return frame_unwind_register_unsigned(next, PC);
}

// ---- The frame-pointer chain unwinder ----

inline trad_frame_cache *fp_chain_cache(frame_record *this_frame, void **this_cache) {
  if (*this_cache != nullptr)
    return static_cast<trad_frame_cache *>(*this_cache);
  trad_frame_cache *cache = trad_frame_cache_zalloc(this_frame);
  CORE_ADDR fp = get_frame_register_unsigned(this_frame, FP);
  trad_frame_set_this_base(cache, fp);
  ULONGEST saved_fp = get_frame_memory_unsigned(this_frame, fp, 4);
  if (saved_fp != 0)
    trad_frame_set_id(cache, frame_id_build(fp, get_frame_func(this_frame)));
  else
    trad_frame_set_id(cache, outer_frame_id);
  trad_frame_set_reg_addr(cache, FP, fp);
  trad_frame_set_reg_addr(cache, PC, fp + 4);
  trad_frame_set_reg_value(cache, SP, fp + 8);
  // Kept only once complete: a frame whose memory cannot be read gives the
  // same error each time it is asked.
  *this_cache = cache;
  return cache;
}

inline void fp_chain_this_id(frame_record *this_frame, void **this_cache, frame_id *this_id) {
  trad_frame_get_id(fp_chain_cache(this_frame, this_cache), this_id);
}

inline value *fp_chain_prev_register(frame_record *this_frame, void **this_cache, int regnum) {
  return trad_frame_get_register(fp_chain_cache(this_frame, this_cache), this_frame, regnum);
}

inline const frame_unwind fp_chain_unwind = {NORMAL_FRAME, fp_chain_this_id,
                                             fp_chain_prev_register, nullptr,
                                             default_frame_sniffer, nullptr, nullptr};

// One stack frame of a test program: the function its pc is in, its fp,
// and its pc.
struct test_frame {
  CORE_ADDR fp;
  CORE_ADDR pc;
};

// A process-stratum layer over the register file and the memory image, with
// one process of one thread.
struct FakeProgram {
  target_ops ops{};
  kvtarch *arch;
  // Each register in a slot of 16 bytes, as many as it has.
  unsigned char regs[NUM_REGS][16] = {};
  std::vector<unsigned char> memory = std::vector<unsigned char>(STACK_SIZE + 0x2000);
  fake_section sections[3] = {{0x8000, 0x9000}, {0xa000, 0xa100}, {0, 0}};
  std::vector<fake_msymbol> msymbols;
  std::vector<block *> blocks;
  std::vector<fake_line> lines;
  interim_symbols symbols;
  bool installed = false;

  static FakeProgram *&current() {
    static FakeProgram *p;
    return p;
  }

  explicit FakeProgram(kvtarch *a) : arch(a) {
    init_live_process_layer(ops, "frametest", "frame test program");
    ops.to_fetch_registers = [](target_ops *, regcache *cache, int regno) {
      FakeProgram *p = current();
      for (int r = 0; r < NUM_REGS; r++)
        if (regno == -1 || regno == r)
          regcache_raw_supply(cache, r, p->regs[r]);
    };
    ops.to_store_registers = [](target_ops *, regcache *cache, int regno) {
      FakeProgram *p = current();
      for (int r = 0; r < NUM_REGS; r++)
        if (regno == -1 || regno == r)
          regcache_raw_collect(cache, r, p->regs[r]);
    };
    ops.to_prepare_to_store = [](regcache *) {};
    ops.to_thread_architecture = [](target_ops *, ptid_t) { return current()->arch; };
    ops.to_xfer_partial = [](target_ops *, enum target_object object, const char *,
                             kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                             LONGEST len) -> LONGEST {
      FakeProgram *p = current();
      if (!is_memory_object(object))
        return -1;
      if (offset < STACK_BASE || offset >= STACK_BASE + p->memory.size())
        return -1;
      LONGEST n = std::min<LONGEST>(len, STACK_BASE + p->memory.size() - offset);
      if (readbuf != nullptr)
        memcpy(readbuf, &p->memory[offset - STACK_BASE], n);
      else
        memcpy(&p->memory[offset - STACK_BASE], writebuf, n);
      return n;
    };
  }
  void put_word(CORE_ADDR addr, uint32_t v) {
    store_unsigned_integer(&memory[addr - STACK_BASE], 4, OXL_ENDIAN_LITTLE, v);
    // The memory changed behind the debugger's back: what it cached goes.
    target_dcache_invalidate();
  }
  void set_reg(int r, uint32_t v) {
    store_unsigned_integer(regs[r], 4, OXL_ENDIAN_LITTLE, v);
    // The cache holds what it fetched.
    if (installed)
      registers_changed();
  }
  uint32_t reg(int r) const {
    return static_cast<uint32_t>(extract_unsigned_integer(regs[r], 4, OXL_ENDIAN_LITTLE));
  }
  void add_function(const char *name, CORE_ADDR start, unsigned long size) {
    msymbols.push_back({name, start, size, &sections[0], language_c});
  }
  // The minimal symbols of the nested test program: leaf, level3, level2,
  // level1, main and _start, one after the other from 0x8000.
  void add_nested_functions() {
    add_function("leaf", 0x8000, 0x10);
    add_function("level3", 0x8010, 0x20);
    add_function("level2", 0x8030, 0x20);
    add_function("level1", 0x8050, 0x20);
    add_function("main", 0x8070, 0x20);
    add_function("_start", 0x8090, 0x10);
  }
  // Frames innermost first: frame 0's registers, then each caller's fp and
  // return address chained through memory; the last frame is outermost.
  void build_chain(const std::vector<test_frame> &frames) {
    set_reg(FP, static_cast<uint32_t>(frames[0].fp));
    set_reg(PC, static_cast<uint32_t>(frames[0].pc));
    set_reg(SP, static_cast<uint32_t>(frames[0].fp - 16));
    for (size_t i = 0; i < frames.size(); i++) {
      bool last = i + 1 == frames.size();
      put_word(frames[i].fp, last ? 0 : static_cast<uint32_t>(frames[i + 1].fp));
      put_word(frames[i].fp + 4, last ? 0 : static_cast<uint32_t>(frames[i + 1].pc));
    }
  }
  void install() {
    msymbols.push_back({nullptr, 0, 0, nullptr, language_unknown});
    blocks.push_back(nullptr);
    lines.push_back({nullptr, nullptr, 0, 0, 0});
    symbols.sections = sections;
    symbols.msymbols = msymbols.data();
    symbols.blocks = blocks.data();
    symbols.lines = lines.data();
    interim_set_symbols(&symbols, arch);
    current() = this;
    push_live_process(ops);
    installed = true;
    registers_changed();
  }
  ~FakeProgram() {
    if (installed) {
      pop_live_process();
    }
    interim_set_symbols(nullptr);
    current() = nullptr;
  }
};

// ---- The shell, brought up once with its streams in memory ----

inline std::string take(ui_file *f) { return take_output(f); }

// The text of the last internal problem, caught through the query hook;
// answering no to both questions turns it into an ordinary error.
inline std::string &last_problem() {
  static std::string text;
  return text;
}

inline int answer_no(const char *fmt, va_list ap) {
  char *s = xstrvprintf(fmt, ap);
  if (last_problem().empty())
    last_problem() = s;
  xfree(s);
  return 0;
}

inline void start_shell() {
  static bool done;
  if (done)
    return;
  done = true;
  batch_flag = 1;
  kvt_stdout = mem_fileopen();
  kvt_stderr = mem_fileopen();
  kvt_stdlog = kvt_stdtarg = kvt_stdtargerr = mem_fileopen();
  instream = stdin;
  kvt_init(const_cast<char *>("kvt"));
  uiout = cli_out_new(kvt_stdout);
}

// Runs a command line as if typed (FROM_TTY 1) or from a script (0);
// returns what it printed to standard output and error, and "error: " and
// the message of an error that ended it.
inline std::string run(const char *command, int from_tty = 0) {
  char *copy = xstrdup(command);
  std::string result;
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    execute_command(copy, from_tty);
    do_cleanups(nullptr);
  });
  xfree(copy);
  result = take(kvt_stdout) + take(kvt_stderr);
  if (e.reason < 0)
    result += std::string("error: ") + (e.message ? e.message : "");
  return result;
}

// Runs BODY expecting an internal problem; returns its text.
template <typename F> std::string internal_problem_of(F &&body) {
  last_problem().clear();
  int (*old_hook)(const char *, va_list) = deprecated_query_hook;
  deprecated_query_hook = answer_no;
  int old_caution = caution;
  enum auto_boolean old_mode = interactive_mode;
  caution = 1;
  interactive_mode = AUTO_BOOLEAN_TRUE;
  kvt_exception e = kvt_catch(uiout, mask_all, body);
  caution = old_caution;
  interactive_mode = old_mode;
  deprecated_query_hook = old_hook;
  take(kvt_stderr);
  if (e.reason == 0)
    return "(no problem)";
  return last_problem();
}

// Whether the ARM support unwinds by itself (then it ends the unwinder
// list with one that takes every frame).
// Whether a record was handed out before (the machines came round again),
// and whether the ARM support unwinds by itself (then it ends the unwinder
// list with one that takes every frame).
struct test_arch_state {
  std::vector<kvtarch *> seen, overridden;
  bool reused = false, family_unwinds = false;
};
inline test_arch_state &arch_state() {
  static test_arch_state state;
  return state;
}
inline bool contains(const std::vector<kvtarch *> &v, kvtarch *a) {
  for (kvtarch *x : v)
    if (x == a)
      return true;
  return false;
}

// A fresh ARM record for each request (the family keeps one per machine;
// the requests go round the machines), with the test's unwinder and the
// chain unwinder before the family's own.
inline kvtarch *make_test_arch(const frame_unwind *first = nullptr, bool chain = true) {
  start_shell();
  static int next_machine;
  const oxl_arch_info *entry = &oxl_arm_arch;
  for (int i = next_machine++ % 14; i > 0 && entry->next != nullptr; i--)
    entry = entry->next;
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.oxl_arch_info = entry;
  info.byte_order = OXL_ENDIAN_LITTLE;
  info.byte_order_for_code = OXL_ENDIAN_LITTLE;
  kvtarch *arch = kvtarch_find_by_info(info);
  EXPECT_EQ(kvtarch_num_regs(arch), NUM_REGS);
  if (chain)
    frame_unwind_prepend_unwinder(arch, &fp_chain_unwind);
  if (first != nullptr)
    frame_unwind_prepend_unwinder(arch, first);
  test_arch_state &st = arch_state();
  st.reused = contains(st.seen, arch);
  if (!st.reused)
    st.seen.push_back(arch);
  // The chain is tested on its own: the ARM family's frame base and its
  // pc, sp and dummy-frame methods give way to the chain's defaults.
  // The family's own unwinders accept every frame the test's refuse.
  st.family_unwinds = true;
  if (!contains(st.overridden, arch)) {
    set_kvtarch_unwind_pc(arch, unwind_pc);
    set_kvtarch_unwind_sp(arch, nullptr);
    set_kvtarch_dummy_id(arch, nullptr);
    frame_base_set_default(arch, &default_frame_base);
    st.overridden.push_back(arch);
  }
  return arch;
}

} // namespace frametest

#endif
