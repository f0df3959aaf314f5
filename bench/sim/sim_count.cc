// sim_count [-m SIZE] PROGRAM [ARGS...]: runs an ARM program as `run` does
// (its output on standard output) and then prints on standard error how
// many instructions the simulator ran, for the suite's figures of host
// instructions per simulated instruction.
#include "oxl/oxl.h"
#include "sim/arm/emcor.h"
#include "sim/arm/testing.h"
#include "sim/common/callback.h"
#include "sim/common/sim_iface.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "-m") == 0) {
    sim_size(std::atoi(argv[2]));
    first = 3;
  }
  if (first >= argc) {
    std::fputs("usage: sim_count [-m SIZE] PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  static host_callback cb = default_callback;
  cb.init(&cb);
  sim_set_callbacks(&cb);
  oxl *f = oxl_openr(argv[first], nullptr);
  if (f == nullptr || !oxl_check_format(f, oxl_object)) {
    std::fprintf(stderr, "sim_count: cannot load %s: %s\n", argv[first], oxl_errmsg(oxl_get_error()));
    return 2;
  }
  char *sim_args[] = {argv[0], nullptr};
  SIM_DESC sd = sim_open(SIM_OPEN_STANDALONE, &cb, f, sim_args);
  if (sd == nullptr || sim_load(sd, argv[first], f, 0) == SIM_RC_FAIL ||
      sim_create_inferior(sd, f, argv + first, nullptr) == SIM_RC_FAIL)
    return 2;
  sim_resume(sd, 0, 0);
  enum sim_stop reason;
  int status;
  sim_stop_reason(sd, &reason, &status);
  const uint64_t count = Emcor_InterfaceState()->num_instrs;
  sim_close(sd, 0);
  oxl_close(f);
  std::fflush(stdout);
  std::fprintf(stderr, "simulated instructions: %" PRIu64 "\n", count);
  return reason == sim_exited ? status : 1;
}
