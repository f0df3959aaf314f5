// run: load an ARM executable into the simulator, run it to completion with
// its I/O served by the host, and exit with the program's status.
#include "libmerrow/libmerrow.h"
#include "oxl/oxl.h"
#include "sim/common/callback.h"
#include "sim/common/sim_iface.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#define RUN_VERSION "1.0"
#define RUN_PKGVERSION "(KVT) "
#define RUN_BUGURL "<https://kvt.tamborvale.invalid/bugs/>"

namespace {

const char *myname = "run";
SIM_DESC sd = nullptr;

// The simulator's own messages are diagnostics: in the runner they go to
// standard error, keeping standard output for the program.
void ToStderr(host_callback *, const char *fmt, va_list ap) { std::vfprintf(stderr, fmt, ap); }
host_callback callbacks;

// Released at exit, whichever path ends the run.
char **sim_argv = nullptr;
oxl *program_file = nullptr;
void Release() {
  freeargv(sim_argv);
  sim_argv = nullptr;
  if (program_file != nullptr)
    oxl_close(program_file);
  program_file = nullptr;
}

void Usage(bool help) {
  FILE *f = help ? stdout : stderr;
  std::fprintf(f, "Usage: %s [options] program [program args]\n", myname);
  std::fputs("Options:\n", f);
  std::fputs("-a args         Pass `args' to simulator.\n", f);
  std::fputs("-m size         Set memory size of simulator, in bytes.\n", f);
  std::fputs("-t              Perform instruction tracing.\n", f);
  std::fputs("                Note: Very few simulators support tracing.\n", f);
  std::fputs("-v              Verbose output.\n", f);
  std::fputs("\n", f);
  std::fputs("program args    Arguments to pass to simulated program.\n", f);
  std::fputs("                Note: Very few simulators support this.\n", f);
  std::fputs("\nTarget specific options:\n", f);
  std::fflush(f);
  sim_target_display_usage(help);
  if (help)
    std::printf("Report bugs to %s\n", RUN_BUGURL);
  std::exit(help ? 0 : 1);
}

void Cntrl_C(int) {
  if (!sim_stop(sd)) {
    static const char quit[] = "Quit!\n";
    if (::write(2, quit, sizeof quit - 1) < 0) {
    }
    _exit(1);
  }
}

} // namespace

int main(int argc, char **argv) {
  const char *slash = std::strrchr(argv[0], '/');
  myname = slash != nullptr ? slash + 1 : argv[0];

  callbacks = default_callback;
  callbacks.vprintf_filtered = ToStderr;
  callbacks.init(&callbacks);
  sim_set_callbacks(&callbacks);

  argc = sim_target_parse_command_line(argc, argv);
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--help") == 0)
      Usage(true);
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("ZUK simulator %s%s\n", RUN_PKGVERSION, RUN_VERSION);
      return 0;
    }
  }

  std::atexit(Release);
  bool trace = false, verbose = false;
  opterr = 0;
  int c;
  while ((c = getopt(argc, argv, "+a:c:m:op:s:tv")) != -1) {
    switch (c) {
    case 'a': {
      freeargv(sim_argv);
      std::string text = std::string(argv[0]) + " " + optarg + " -E set-later";
      sim_argv = buildargv(text.c_str());
      break;
    }
    case 'm':
      sim_size(std::atoi(optarg));
      break;
    case 't':
      trace = true;
      break;
    case 'v':
      verbose = true;
      break;
    default:
      Usage(false);
    }
  }
  if (optind >= argc)
    Usage(false);
  if (sim_argv == nullptr) {
    sim_argv = static_cast<char **>(xmalloc(4 * sizeof(char *)));
    sim_argv[0] = xstrdup(argv[0]);
    sim_argv[1] = xstrdup("-E");
    sim_argv[2] = xstrdup("set-later");
    sim_argv[3] = nullptr;
  }
  char **prog_argv = argv + optind;
  const char *name = prog_argv[0];

  if (verbose)
    std::printf("%s %s\n", myname, name);

  program_file = oxl_openr(name, nullptr);
  if (program_file == nullptr) {
    std::fprintf(stderr, "%s: can't open %s: %s\n", myname, name, oxl_errmsg(oxl_get_error()));
    return 1;
  }
  if (!oxl_check_format(program_file, oxl_object)) {
    std::fprintf(stderr, "%s: can't load %s: %s\n", myname, name, oxl_errmsg(oxl_get_error()));
    return 1;
  }

  int last = 0;
  while (sim_argv[last + 1] != nullptr)
    last++;
  std::free(sim_argv[last]);
  sim_argv[last] = xstrdup(program_file->target->byteorder == OXL_ENDIAN_BIG ? "big" : "little");

  sd = sim_open(SIM_OPEN_STANDALONE, &callbacks, program_file, sim_argv);
  if (sd == nullptr)
    return 1;
  if (sim_load(sd, name, program_file, 0) == SIM_RC_FAIL)
    return 1;
  if (sim_create_inferior(sd, program_file, prog_argv, nullptr) == SIM_RC_FAIL)
    return 1;

  void (*prev)(int) = std::signal(SIGINT, Cntrl_C);
  if (trace) {
    while (!sim_trace(sd)) {
    }
  } else {
    sim_resume(sd, 0, 0);
  }
  std::signal(SIGINT, prev);

  enum sim_stop reason;
  int sigrc;
  sim_stop_reason(sd, &reason, &sigrc);
  if (verbose)
    sim_info(sd, 0);
  sim_close(sd, 0);
  std::fflush(stdout);

  switch (reason) {
  case sim_exited:
    return sigrc;
  case sim_stopped:
  case sim_signalled:
    if (sigrc == 0)
      return 0;
    std::fprintf(stderr, "program stopped with signal %d.\n", sigrc);
    return sigrc;
  default:
    std::abort();
  }
}
