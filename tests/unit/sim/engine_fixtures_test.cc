// Whole programs through the three ways the emulator can run them: the
// plain loop (one instruction a pass, as with the host hook installed), the
// quiet loop without the decoded engines, and the engines.  Each must leave
// the same registers, flags, counters, memory and output.
#include "oxl/oxl.h"
#include "sim/arm/emcor.h"
#include "sim/arm/testing.h"
#include "sim/common/callback.h"
#include "sim/common/sim_iface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

enum class Way { kPlain, kQuiet, kEngine };

struct Outcome {
  std::string output;
  std::array<ARMword, 16> regs{};
  ARMword cpsr = 0, nzcv = 0, t = 0;
  uint64_t instrs = 0, s_cycles = 0, n_cycles = 0, i_cycles = 0, c_cycles = 0;
  uint64_t memory = 0; // a checksum of every page made
  enum sim_stop reason = sim_running;
  int sigrc = 0;
};

std::string captured;
int CaptureStdout(host_callback *, const char *buf, int len) {
  captured.append(buf, static_cast<size_t>(len));
  return len;
}
int CaptureWrite(host_callback *cb, int fd, const char *buf, int len) {
  if (fd == 1 || fd == 2)
    return CaptureStdout(cb, buf, len);
  return default_callback.write(cb, fd, buf, len);
}

uint64_t MemorySum(const Emcor_State *s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned page = 0; page < MEM_PAGE_COUNT; page++) {
    const ARMword *p = s->mem_pages[page];
    if (p == nullptr)
      continue;
    h = (h ^ page) * 1099511628211ull;
    for (unsigned i = 0; i < MEM_PAGE_WORDS; i++)
      h = (h ^ p[i]) * 1099511628211ull;
  }
  return h;
}

Outcome RunProgram(const std::string &name, const std::vector<std::string> &args, Way way) {
  Outcome o;
  // Each run starts from a fresh processor and fresh counters.
  Emcor_InterfaceDiscard();
  const std::string path = (name.find('/') == std::string::npos ? "elf/" + name : name) + ".elf";
  oxl *file = oxl_openr(path.c_str(), nullptr);
  if (file == nullptr || !oxl_check_format(file, oxl_object)) {
    ADD_FAILURE() << "cannot open " << path;
    if (file != nullptr)
      oxl_close(file);
    return o;
  }
  host_callback cb = default_callback;
  cb.write_stdout = CaptureStdout;
  cb.write = CaptureWrite;
  captured.clear();
  sim_set_callbacks(&cb);
  char *sim_argv[] = {const_cast<char *>("run"), const_cast<char *>("-E"), const_cast<char *>("little"), nullptr};
  SIM_DESC sd = sim_open(SIM_OPEN_STANDALONE, &cb, file, sim_argv);
  EXPECT_NE(sd, nullptr);
  std::vector<char *> prog_argv{const_cast<char *>(path.c_str())};
  for (const std::string &a : args)
    prog_argv.push_back(const_cast<char *>(a.c_str()));
  prog_argv.push_back(nullptr);
  EXPECT_EQ(sim_load(sd, path.c_str(), file, 0), SIM_RC_OK);
  EXPECT_EQ(sim_create_inferior(sd, file, prog_argv.data(), nullptr), SIM_RC_OK);
  const ARMword engine = Emcor_EngineEnabled;
  Emcor_EngineEnabled = way == Way::kEngine;
  // Any hook keeps the run in the plain loop; this one does nothing.
  if (way == Way::kPlain)
    deprecated_ui_loop_hook = [](int) { return 0; };
  sim_resume(sd, 0, 0);
  deprecated_ui_loop_hook = nullptr;
  Emcor_EngineEnabled = engine;
  sim_stop_reason(sd, &o.reason, &o.sigrc);
  Emcor_State *s = Emcor_InterfaceState();
  for (unsigned r = 0; r < 16; r++)
    o.regs[r] = s->reg[r];
  o.cpsr = Emcor_GetCPSR(s);
  o.nzcv = s->n_flag << 3 | s->z_flag << 2 | s->c_flag << 1 | s->v_flag;
  o.t = s->t_flag;
  o.instrs = s->num_instrs;
  o.s_cycles = s->num_s_cycles;
  o.n_cycles = s->num_n_cycles;
  o.i_cycles = s->num_i_cycles;
  o.c_cycles = s->num_c_cycles;
  o.memory = MemorySum(s);
  o.output = captured;
  sim_close(sd, 0);
  oxl_close(file);
  sim_set_callbacks(&default_callback);
  return o;
}

void ExpectSame(const Outcome &a, const Outcome &b, const std::string &what) {
  EXPECT_EQ(a.output, b.output) << what;
  for (unsigned r = 0; r < 16; r++)
    EXPECT_EQ(a.regs[r], b.regs[r]) << what << ": r" << r;
  EXPECT_EQ(a.cpsr, b.cpsr) << what;
  EXPECT_EQ(a.nzcv, b.nzcv) << what;
  EXPECT_EQ(a.t, b.t) << what;
  EXPECT_EQ(a.instrs, b.instrs) << what;
  EXPECT_EQ(a.s_cycles, b.s_cycles) << what;
  EXPECT_EQ(a.n_cycles, b.n_cycles) << what;
  EXPECT_EQ(a.i_cycles, b.i_cycles) << what;
  EXPECT_EQ(a.c_cycles, b.c_cycles) << what;
  EXPECT_EQ(a.memory, b.memory) << what;
  EXPECT_EQ(a.reason, b.reason) << what;
  EXPECT_EQ(a.sigrc, b.sigrc) << what;
}

struct Case {
  const char *program;
  std::vector<std::string> args;
};

// Programs that need neither input nor files of their own, in both
// instruction sets and at both optimisation levels.
const Case kCases[] = {
    {"hello-arm4t", {}},         {"hello-thumb4t", {}},        {"hello-arm5te", {}},
    {"hello-thumb5te", {}},      {"sample-arm4t", {}},         {"sample-thumb4t", {}},
    {"sample-arm4t-O2", {}},     {"sample-thumb4t-O2", {}},    {"args-arm4t", {"one", "two"}},
    {"args-thumb4t", {"x"}},     {"status-arm4t", {}},         {"cxx-arm4t", {}},
    {"cxx-thumb4t", {}},         {"cxx-arm4t-O2", {}},         {"scopes-arm4t", {}},
    {"inline-arm4t-O2", {}},     {"inline-thumb4t-O2", {}},    {"ops-arm4t", {}},
    {"ops-thumb4t", {}},         {"ops-arm4t-O2", {}},         {"ops-thumb4t-O2", {}},
    {"ops-arm5te-O2", {}},       {"ops-thumb5te-O2", {}},      {"bench-arm4t-O2", {}},
    {"bench-thumb4t-O2", {}},    {"bench-arm5te-O2", {}},      {"bench-thumb5te-O2", {}},
    {"clz-arm5te", {}},          {"clz-arm5te-O2", {}},        {"bkpt-arm5te", {}},
    {"bkpt-thumb5te", {}},       {"types-arm4t", {}},          {"types-thumb4t", {}},
    {"heapinfo-arm4t", {}},      {"frames-arm4t", {}},         {"frames-thumb4t", {}},
    {"frames-arm4t-O2", {}},     {"locs-arm4t-O2", {}},        {"locs-thumb4t-O2", {}},
    {"mixed-arm5te", {}},        {"mixed-arm5te-O2", {}},      {"watch-arm4t", {}},
    {"calls-arm4t", {}},         {"calls-thumb4t", {}},        {"trace-arm4t", {}},
    {"trace-thumb4t-O2", {}},    {"interp-arm4t-O2", {}},      {"interp-thumb4t-O2", {}},
    {"interp-paged-arm4t-O2", {}}, {"interp-paged-thumb4t-O2", {}}, {"bench-paged-thumb4t-O2", {}},
    {"thumbentry-thumb5te-O2", {}},
    // The engines' own forms in hot loops, with code that writes code.
    {"simspeed/forms-arm", {}},  {"simspeed/forms-thumb", {}},
    // Jumps through tables and loads into R15, ADR and the high registers.
    {"simspeed/forms2-arm", {}}, {"simspeed/forms2-thumb", {}},
    // Thumb MUL: multipliers of every size, flags read after.
    {"simspeed/forms3-thumb", {}},
    // Comparisons with the branches that read them, and code that rewrites
    // such a pair.
    {"simspeed/forms4-thumb", {}},
    // Thumb shifts by a register of every count, and the overflow of an
    // addition read past shifts.
    {"simspeed/forms5-thumb", {}},
    // A jump through a table of halfword offsets, and code that rewrites it.
    {"simspeed/forms6-thumb", {}},
    // Shifts by a register, multiplies, block transfers and returns by
    // them, and a block store that rewrites the code after it.
    {"simspeed/forms5-arm", {}},
    // Halfword and signed transfers of every form, and halfword stores
    // that rewrite the code after them.
    {"simspeed/forms6-arm", {}},
    // Thumb LDMIA and STMIA, the base in the list, and a block store that
    // rewrites the code after it.
    {"simspeed/forms7-thumb", {}},
    // A store that rewrites a halfword the decoder looked at for what
    // becomes of an earlier instruction's flags.
    {"simspeed/lookahead-thumb", {}},
    // ARM comparisons with the branches after them under every condition,
    // and code that rewrites such a pair.
    {"simspeed/forms8-arm", {}},
    // Loops of each state entered from the other, reading the overflow
    // flag the other state made.
    {"simspeed/crossflags-thumb", {}},
};

TEST(EngineFixtures, EveryProgramRunsAlikeInEveryLoop) {
  for (const Case &c : kCases) {
    const Outcome plain = RunProgram(c.program, c.args, Way::kPlain);
    EXPECT_NE(plain.reason, sim_running) << c.program;
    EXPECT_GT(plain.instrs, 100u) << c.program;
    ExpectSame(plain, RunProgram(c.program, c.args, Way::kQuiet), std::string(c.program) + " in the quiet loop");
    ExpectSame(plain, RunProgram(c.program, c.args, Way::kEngine), std::string(c.program) + " in the engines");
  }
}

} // namespace
