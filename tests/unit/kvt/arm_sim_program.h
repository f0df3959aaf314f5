// A fixture program run in the simulator library, one instruction at a time,
// with the debugger's registers and memory read from the simulator (the
// ARM test shell's target over callbacks): for the tests that check the
// debugger's view of a program against the machine at every instruction.
#ifndef TESTS_UNIT_KVT_ARM_SIM_PROGRAM_H
#define TESTS_UNIT_KVT_ARM_SIM_PROGRAM_H

#include "tests/unit/kvt/arm_test_shell.h"

#include <memory>
#include <string>

#include "oxl/oxl.h"
#include "sim/common/callback.h"
#include "sim/common/sim_iface.h"

namespace arm_test {

// The program's console output goes nowhere.
inline host_callback quiet_callback(void) {
  host_callback cb = default_callback;
  cb.write_stdout = [](host_callback *, const char *, int len) { return len; };
  cb.write = [](host_callback *cb, int fd, const char *buf, int len) {
    return fd == 1 || fd == 2 ? len : default_callback.write(cb, fd, buf, len);
  };
  return cb;
}

inline uint32_t sim_reg(SIM_DESC sd, int regno) {
  unsigned char buf[4];
  sim_fetch_register(sd, regno, buf, 4);
  return buf[0] | buf[1] << 8 | buf[2] << 16 | static_cast<uint32_t>(buf[3]) << 24;
}

// FILE loaded into a new simulator and made the debugger's program, whose
// registers and memory the debugger reads from the simulator while this
// lives.  `sd` is null when the file could not be opened (a test failure
// has been recorded).
struct SimProgram {
  oxl *file = nullptr;
  SIM_DESC sd = nullptr;
  kvtarch *arch = nullptr;
  std::unique_ptr<ArmTarget> target;

  explicit SimProgram(const std::string &name) {
    EXPECT_EQ(run("file " + name).find("error"), std::string::npos) << name;
    arch = target_kvtarch;
    file = oxl_openr(name.c_str(), nullptr);
    EXPECT_NE(file, nullptr) << name;
    if (file == nullptr || !oxl_check_format(file, oxl_object))
      return;
    static host_callback cb = quiet_callback();
    // The descriptors afresh for each program, as a session has them: a
    // program that closes its standard streams (the C library's at exit) leaves
    // them closed otherwise.
    cb.init(&cb);
    sd = sim_open(SIM_OPEN_STANDALONE, &cb, file, nullptr);
    EXPECT_EQ(sim_load(sd, name.c_str(), file, 0), SIM_RC_OK);
    char prog[] = "prog";
    char *argv[] = {prog, nullptr};
    char *env[] = {nullptr};
    sim_create_inferior(sd, file, argv, env);
    target = std::make_unique<ArmTarget>(arch);
    target->read_register = [this](int r) { return sim_reg(sd, r); };
    target->read_memory = [this](CORE_ADDR addr, unsigned char *buf, int len) {
      return addr + len <= 0x100000000ull &&
             sim_read(sd, static_cast<uint32_t>(addr), buf, len) == len;
    };
    target->install();
  }
  ~SimProgram() {
    target.reset();
    if (sd != nullptr)
      sim_close(sd, 0);
    if (file != nullptr)
      oxl_close(file);
  }
  SimProgram(const SimProgram &) = delete;
  SimProgram &operator=(const SimProgram &) = delete;

  // Runs the instruction at PC; false once the program has ended (exited,
  // or at its exit call, which does not come back).
  bool step(uint32_t pc) {
    sim_resume(sd, 1, 0);
    enum sim_stop reason;
    int sigrc;
    sim_stop_reason(sd, &reason, &sigrc);
    if (reason == sim_exited || reason == sim_signalled)
      return false;
    unsigned char swi[4] = {};
    sim_read(sd, pc, swi, 4);
    return !(sim_reg(sd, ARM_PC_REGNUM) == pc &&
             ((swi[3] == 0xef && swi[2] == 0x12) || (swi[1] == 0xdf && swi[0] == 0xab)));
  }
};

} // namespace arm_test

#endif
