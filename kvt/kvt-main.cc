// The program entry.
#include "kvt/interps.h"
#include "kvt/main.h"

// Hands the command line to kvt_main, with the console as the starting interpreter.
int main(int argc, char **argv) {
  main_arguments args;
  memset(&args, 0, sizeof args);
  args.argc = argc;
  args.argv = argv;
  args.use_windows = 0;
  args.interpreter_p = INTERP_CONSOLE;
  return kvt_main(&args);
}
