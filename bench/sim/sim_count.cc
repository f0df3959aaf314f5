// sim_count [-m SIZE] [-w WAY] PROGRAM [ARGS...]: runs an ARM program as
// `run` does (its output on standard output) and then prints on standard
// error how many instructions the simulator ran, for the suite's figures
// of host instructions per simulated instruction.  WAY is how the
// simulator runs it: `runs` (as `run` does: the engines with their runs
// in host code), `engines` (their own operations alone), `quiet` (the
// quiet loop, without the engines) or `plain` (one instruction a pass,
// as under a debugger's hook).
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
  bool plain = false;
  while (first + 1 < argc && argv[first][0] == '-') {
    const char *const option = argv[first], *const value = argv[first + 1];
    if (std::strcmp(option, "-m") == 0) {
      sim_size(std::atoi(value));
    } else if (std::strcmp(option, "-w") == 0 && std::strcmp(value, "runs") == 0) {
    } else if (std::strcmp(option, "-w") == 0 && std::strcmp(value, "engines") == 0) {
      Emcor_TranslateEnabled = 0;
    } else if (std::strcmp(option, "-w") == 0 && (std::strcmp(value, "quiet") == 0 || std::strcmp(value, "plain") == 0)) {
      Emcor_EngineEnabled = 0;
      plain = value[0] == 'p';
    } else {
      break;
    }
    first += 2;
  }
  if (first >= argc || argv[first][0] == '-') {
    std::fputs("usage: sim_count [-m SIZE] [-w runs|engines|quiet|plain] PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  // (Any hook keeps the simulator in its plain loop; this one does nothing.)
  if (plain)
    deprecated_ui_loop_hook = [](int) { return 0; };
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
