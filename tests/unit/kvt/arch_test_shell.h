// The architecture model brought up for its tests without the rest of the
// debugger: the architecture, OS ABI, register-cache and register-group
// modules, and a test family in place of the ARM one, whose records carry a
// small register file with pseudo registers, an unnamed register and a
// register whose type has no name.  Internal problems end the call with an
// error and leave their message in `problem`.
#ifndef TESTS_UNIT_KVT_ARCH_TEST_SHELL_H
#define TESTS_UNIT_KVT_ARCH_TEST_SHELL_H

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/arch/arch-utils.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/value/doublest.h"
#include "kvt/value/kvttypes.h"
#include "kvt/ui-file.h"

void _initialize_utils(void);
void initialize_utils(void);
void _initialize_kvtarch(void);
void _initialize_kvtarch_utils(void);
void _initialize_kvt_osabi(void);
void _initialize_regcache(void);
void _initialize_kvttypes(void);
void _initialize_reggroup(void);

namespace arch_test {

// Test family registers: seven raw, two pseudo.
enum { R0, R1, UNNAMED, F0, V0, RO, PC, NUM_RAW, D0 = NUM_RAW, P1, NUM_COOKED };

inline std::string problem;
// Called on every new record before the family returns it.
inline std::function<void(kvtarch *)> on_new_record;
// What the family saw of its list on each call, most recent first.
inline std::vector<std::vector<kvtarch *>> lists_seen;
inline bool reject;
inline int pseudo_reads;
inline struct kvtarch_data *types_key;

struct test_types {
  type *int32;
  type *dbl;
  type *vec;
};

inline const char *register_name(kvtarch *, int regnum) {
  static const char *const names[NUM_COOKED] = {"r0", "r1", "", "f0", "v0", "ro", "pc", "d0", "p1"};
  return regnum >= 0 && regnum < NUM_COOKED ? names[regnum] : nullptr;
}

inline type *register_type_of(kvtarch *arch, int regnum) {
  test_types *t = static_cast<test_types *>(kvtarch_data(arch, types_key));
  switch (regnum) {
  case F0:
  case D0:
    return t->dbl;
  case V0:
    // A vector's index type is a builtin type, which exists only once the
    // record is initialised: made on first use.
    if (t->vec == nullptr)
      t->vec = init_vector_type(arch_integer_type(arch, 8, 0, "int8_t"), 16);
    return t->vec;
  default:
    return t->int32;
  }
}

inline int cannot_store(kvtarch *, int regnum) { return regnum == RO; }

// d0 is r0 followed by r1; p1 mirrors r1.
inline void pseudo_read(kvtarch *, regcache *cache, int regnum, unsigned char *buf) {
  pseudo_reads++;
  if (regnum == D0) {
    regcache_raw_read(cache, R0, buf);
    regcache_raw_read(cache, R1, buf + 4);
  } else
    regcache_raw_read(cache, R1, buf);
}

inline void pseudo_write(kvtarch *, regcache *cache, int regnum, const unsigned char *buf) {
  if (regnum == D0) {
    regcache_raw_write(cache, R0, buf);
    regcache_raw_write(cache, R1, buf + 4);
  } else
    regcache_raw_write(cache, R1, buf);
}

inline CORE_ADDR skip_prologue(kvtarch *, CORE_ADDR pc) { return pc; }
inline const unsigned char *breakpoint_from_pc(kvtarch *, CORE_ADDR *, int *len) {
  static const unsigned char bp[] = {1, 2, 3, 4};
  *len = 4;
  return bp;
}
inline int print_insn(dis_vma, disassemble_info *) { return 4; }

// The six fields every record needs.
inline void set_required(kvtarch *arch) {
  set_kvtarch_num_regs(arch, NUM_RAW);
  set_kvtarch_register_name(arch, register_name);
  set_kvtarch_skip_prologue(arch, skip_prologue);
  set_kvtarch_inner_than(arch, core_addr_lessthan);
  set_kvtarch_breakpoint_from_pc(arch, breakpoint_from_pc);
  set_kvtarch_print_insn(arch, print_insn);
}

inline kvtarch *family_init(kvtarch_info info, kvtarch_list *arches) {
  std::vector<kvtarch *> seen;
  for (kvtarch_list *l = arches; l != nullptr; l = l->next)
    seen.push_back(l->kvtarch);
  lists_seen.insert(lists_seen.begin(), seen);
  if (reject)
    return nullptr;
  kvtarch_list *best = kvtarch_list_lookup_by_info(arches, &info);
  if (best != nullptr)
    return best->kvtarch;
  kvtarch *arch = kvtarch_alloc(&info, nullptr);
  test_types *t = KVTARCH_OBSTACK_ZALLOC(arch, test_types);
  t->int32 = arch_integer_type(arch, 32, 0, "int");
  t->dbl = arch_float_type(arch, 64, "builtin_type_ieee_double", floatformats_ieee_double);
  deprecated_set_kvtarch_data(arch, types_key, t);
  set_required(arch);
  set_kvtarch_num_pseudo_regs(arch, NUM_COOKED - NUM_RAW);
  set_kvtarch_pc_regnum(arch, PC);
  set_kvtarch_register_type(arch, register_type_of);
  set_kvtarch_cannot_store_register(arch, cannot_store);
  set_kvtarch_pseudo_register_read(arch, pseudo_read);
  set_kvtarch_pseudo_register_write(arch, pseudo_write);
  if (on_new_record)
    on_new_record(arch);
  return arch;
}

inline void family_dump(kvtarch *, ui_file *file) { fprintf_unfiltered(file, "test family\n"); }

inline int capture_problem(const char *format, va_list args) {
  char *text = xstrvprintf(format, args);
  if (problem.empty())
    problem = text;
  xfree(text);
  return 0; // neither quit nor dump core
}

inline void *no_data(kvtarch *) { return nullptr; }

inline void start(void) {
  static bool done;
  if (done)
    return;
  done = true;
  batch_flag = 1;
  caution = 1;
  kvt_stdout = mem_fileopen();
  kvt_stderr = mem_fileopen();
  kvt_stdlog = kvt_stdtarg = kvt_stdtargerr = kvt_stderr;
  // Questions go to the hook, which answers no to quitting and to a core.
  interactive_mode = AUTO_BOOLEAN_TRUE;
  deprecated_query_hook = capture_problem;
  initialize_utils();
  _initialize_utils();
  initialize_targets();
  initialize_progspace();
  initialize_inferiors();
  // Per-architecture data keys are registered before any record is made,
  // as the start-up does: the types module comes first.
  _initialize_kvttypes();
  types_key = kvtarch_data_register_post_init(no_data);
  kvtarch_register(oxl_arch_arm, family_init, family_dump);
  _initialize_regcache();
  _initialize_kvtarch();
  _initialize_kvtarch_utils();
  _initialize_kvt_osabi();
  _initialize_reggroup();
  initialize_current_architecture();
  // No core is wanted: in the mode "ask" the machine's core-size limit
  // would decide whether a refusal is printed before the question.
  std::string setting = "internal-error corefile";
  char *words = setting.data();
  cmd_list_element *corefile = lookup_cmd(&words, maintenance_set_cmdlist, "", 0, 1);
  std::string no = "no";
  do_setshow_command(no.data(), 0, corefile);
}

inline std::string take(ui_file *f) { return take_output(f); }

// Runs BODY; the message of the internal problem it raised, or "" when it
// raised none.  The problem's first line carries the source position,
// which is cut off.
template <typename F> std::string internal_problem_of(F &&body) {
  problem.clear();
  kvt_catch(nullptr, mask_all, [&] { body(); });
  std::string p = problem;
  problem.clear();
  size_t colon = p.find(": internal-error: ");
  if (colon != std::string::npos)
    p = p.substr(colon + 18);
  size_t end = p.find("\nA problem internal to KVT");
  if (end != std::string::npos)
    p = p.substr(0, end);
  return p;
}

class ArchTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { start(); }
  void SetUp() override {
    kvtarch_debug = 0;
    lists_seen.clear();
    reject = false;
    on_new_record = nullptr;
    // When the tests share one process, choices an earlier test made are
    // undone first.
    for (const char *choice : {"osabi auto", "endian auto", "architecture auto"}) {
      std::string text = choice;
      char *p = text.data();
      cmd_list_element *c = lookup_cmd(&p, setlist, "", 0, 1);
      kvt_catch(nullptr, mask_all, [&] { do_setshow_command(p, 0, c); });
    }
    problem.clear();
    take(kvt_stdout);
    take(kvt_stderr);
  }
  void TearDown() override {
    kvtarch_debug = 0;
    for (kvtarch *arch : made)
      kvtarch_free(arch);
    made.clear();
  }
  // The records of fresh_record, freed after each test.
  static inline std::vector<kvtarch *> made;
  // A new record for the default ARM entry that verifies.
  static kvtarch *fresh_record(int byte_order = OXL_ENDIAN_LITTLE) {
    kvtarch_info info;
    kvtarch_info_init(&info);
    info.oxl_arch_info = &oxl_arm_arch;
    info.byte_order = info.byte_order_for_code = byte_order;
    info.osabi = KVT_OSABI_UNKNOWN;
    kvtarch *arch = kvtarch_alloc(&info, nullptr);
    set_required(arch);
    made.push_back(arch);
    return arch;
  }
};

} // namespace arch_test

#endif
