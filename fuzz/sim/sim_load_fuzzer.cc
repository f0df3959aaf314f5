// Loads arbitrary bytes as an executable and runs a bounded number of
// instructions.  Semihosting is switched off and the host callbacks refuse
// every file operation, so a fuzzed program cannot touch host files.
#include "oxl/oxl.h"
#include "sim/arm/emcor.h"
#include "sim/arm/testing.h"
#include "sim/common/callback.h"
#include "sim/common/sim_iface.h"
#include "fuzz/sim/refusing_callbacks.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr int kSteps = 500;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static host_callback cb = fuzz_sim::RefusingCallbacks();
  static const std::string path = "/tmp/sim_load_fuzzer." + std::to_string(getpid());
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    return 0;
  if (size != 0)
    std::fwrite(data, 1, size, f);
  std::fclose(f);

  Emcor_InterfaceDiscard();
  oxl *file = oxl_openr(path.c_str(), nullptr);
  if (file == nullptr)
    return 0;
  if (oxl_check_format(file, oxl_object)) {
    char arg0[] = "fuzz", swi[] = "--swi-support=none";
    char *sim_argv[] = {arg0, swi, nullptr};
    char *prog_argv[] = {arg0, nullptr};
    SIM_DESC sd = sim_open(SIM_OPEN_STANDALONE, &cb, file, sim_argv);
    if (sd != nullptr && sim_load(sd, path.c_str(), file, 0) == SIM_RC_OK &&
        sim_create_inferior(sd, file, prog_argv, nullptr) == SIM_RC_OK) {
      Emcor_State *s = Emcor_InterfaceState();
      for (int i = 0; i < kSteps; i++) {
        sim_resume(sd, 1, 0);
        if (s->end_condition != END_BREAKPOINT || s->emulate != EMU_STOP)
          break;
      }
      enum sim_stop reason;
      int sig;
      sim_stop_reason(sd, &reason, &sig);
    }
    sim_close(sd, 0);
  }
  oxl_close(file);
  std::remove(path.c_str());
  return 0;
}
