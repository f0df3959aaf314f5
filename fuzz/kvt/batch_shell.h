// The debugger's shell brought up for a fuzz target: a batch session whose
// standard streams collect in memory, and whose internal problems end the
// command instead of the process.
#ifndef FUZZ_KVT_BATCH_SHELL_H
#define FUZZ_KVT_BATCH_SHELL_H

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/time.h>
#include <unistd.h>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/python/python.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

// Python stays out unless a test program asks for it before the shell
// comes up: fuzz inputs must not run as Python code.
inline bool batch_shell_python = false;

// Batch mode with the standard streams collecting in memory (the log and
// the target's streams going to standard error).
inline void memory_streams(void) {
  batch_flag = 1;
  kvt_stdout = mem_fileopen();
  kvt_stderr = mem_fileopen();
  kvt_stdlog = kvt_stdtarg = kvt_stdtargerr = kvt_stderr;
}

// memory_streams, an empty command line, and the debugger's initialisation:
// the shell as benchmarks and tests that drive it from code bring it up.
inline void start_memory_shell(void) {
  memory_streams();
  line = static_cast<char *>(xmalloc(linesize));
  line[0] = '\0';
  instream = stdin;
  kvt_init(const_cast<char *>("kvt"));
}

inline void start_batch_shell(void) {
  kvtpy_no_start = !batch_shell_python;
  // The start-up records the working directory before any command runs;
  // "pwd" and "cd" rely on it.
  if (getcwd(kvt_dirbuf, sizeof(kvt_dirbuf)) == nullptr)
    strcpy(kvt_dirbuf, "/");
  current_directory = kvt_dirbuf;
  start_memory_shell();
  for (const char *setting :
       {"internal-error quit no", "internal-error corefile no", "internal-warning quit no",
        "internal-warning corefile no"}) {
    std::string s = setting;
    char *p = s.data();
    cmd_list_element *c = lookup_cmd(&p, maintenance_set_cmdlist, "", 0, 1);
    do_setshow_command(p, 0, c);
  }
}

// A file of this process's own for a fuzz input that must be opened by
// name: "/tmp/kvt-STEM-PID" and SUFFIX.
inline void scratch_name(char (&path)[64], const char *stem, const char *suffix = "") {
  snprintf(path, sizeof path, "/tmp/kvt-%s-%d%s", stem, static_cast<int>(getpid()), suffix);
}

// Writes SIZE bytes to PATH; false when the file cannot be made.
inline bool write_scratch(const char *path, const void *bytes, size_t size) {
  FILE *f = fopen(path, "wb");
  if (f == nullptr)
    return false;
  if (size > 0)
    fwrite(bytes, 1, size, f);
  fclose(f);
  return true;
}

// What F collected, as text; F is emptied.
inline std::string take_output(ui_file *f) {
  char *s = ui_file_xstrdup(f, nullptr);
  std::string r(s);
  xfree(s);
  ui_file_rewind(f);
  return r;
}

// What F collected, every byte (a NUL too); F is emptied.
inline std::string take_bytes(ui_file *f) {
  long len = 0;
  char *s = ui_file_xstrdup(f, &len);
  std::string r(s, static_cast<size_t>(len));
  xfree(s);
  ui_file_rewind(f);
  return r;
}

// Runs one command line under OUT (typed by a user when FROM_TTY); returns
// what it printed (with WITH_STDERR, what it wrote to standard error after
// that), then "error: " and the message when it failed.
inline std::string run_collected(const std::string &command, ui_out *out = uiout,
                                 bool with_stderr = false, int from_tty = 0) {
  char *copy = xstrdup(command.c_str());
  kvt_exception e = kvt_catch(out, mask_all, [&] {
    execute_command(copy, from_tty);
    do_cleanups(nullptr);
  });
  xfree(copy);
  std::string result = take_output(kvt_stdout);
  if (with_stderr)
    result += take_output(kvt_stderr);
  if (e.reason < 0)
    result += std::string("error: ") + (e.message ? e.message : "");
  return result;
}

// Runs one command line and throws its output away.
inline void run_batch_command(const std::string &command) {
  std::string copy = command;
  kvt_catch(uiout, mask_all, [&] { execute_command(copy.data(), 0); });
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
}

// An interval timer whose signal becomes the interrupt key's, as Ctrl-C
// would: the simulator target asks the simulator to stop, or the shell
// sets its quit flag, so that a command that runs too long ends.  It
// counts the process's own processor time, so a loaded machine does not
// move the point where a given input is interrupted.
inline void batch_interrupts_on_timer(void) {
  struct sigaction sa {};
  sa.sa_handler = [](int) { raise(SIGINT); };
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPROF, &sa, nullptr);
}

// Starts the timer (first interrupt after FIRST_US microseconds of
// processor time, then every EVERY_US), or with FIRST_US 0 stops it.
inline void batch_interrupt_timer(long first_us, long every_us) {
  itimerval t{};
  t.it_value.tv_sec = first_us / 1000000;
  t.it_value.tv_usec = first_us % 1000000;
  if (first_us != 0) {
    t.it_interval.tv_sec = every_us / 1000000;
    t.it_interval.tv_usec = every_us % 1000000;
  }
  setitimer(ITIMER_PROF, &t, nullptr);
}

#endif
