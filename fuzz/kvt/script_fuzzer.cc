// Command files: the input is read and run as a script, with user commands,
// hooks, if/while bodies, "source" and the expression commands.  "source" of any name reads the input
// again, so a script can source itself.  Commands that act on the world
// outside (shell, make, cd, quit, logging files, maintenance) do nothing
// here.  Each input runs on a thread with a small stack, so deep recursion
// reaches the stack guard quickly, and a timer ends endless loops the way
// Ctrl-C would.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/time.h>
#include <unistd.h>

#include "batch_shell.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/cli/cli-script.h"
#include "kvt/exceptions.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

namespace {

const uint8_t *input_data;
size_t input_size;

void do_nothing(char *, int) {}

void source_input(char *, int) {
  FILE *stream = fmemopen(const_cast<uint8_t *>(input_data), input_size, "r");
  if (stream == nullptr)
    error("fmemopen failed");
  script_from_file(stream, "fuzz-input");
}

// Makes every command of LIST (and of its sub-lists) do nothing.
void neutralize(cmd_list_element *list) {
  for (cmd_list_element *c = list; c != nullptr; c = c->next) {
    c->type = not_set_cmd;
    set_cmd_cfunc(c, do_nothing);
    if (c->prefixlist != nullptr && c->prefixlist != &cmdlist)
      neutralize(*c->prefixlist);
  }
}

// The kept commands as they were before any input, so that an input that
// redefines one ("define define") leaves the next input the real one.  The
// expression commands stay, since hooks and user commands run around them
// and they only read the session's own state.
const char *const kept[] = {"apropos", "call", "complete", "define", "document",
                            "dont-repeat", "echo", "help", "if", "info",
                            "interpreter-exec", "output", "print", "printf", "ptype",
                            "pwd", "set", "show", "source", "whatis", "while"};
constexpr size_t kept_count = sizeof kept / sizeof kept[0];
cmd_list_element saved[kept_count];

cmd_list_element *find(const char *name) {
  for (cmd_list_element *c = cmdlist; c != nullptr; c = c->next)
    if (strcmp(c->name, name) == 0)
      return c;
  return nullptr;
}

void restore_kept(void) {
  for (size_t i = 0; i < kept_count; i++) {
    cmd_list_element *c = find(kept[i]);
    if (c != nullptr && c->theclass == saved[i].theclass && c->func == saved[i].func &&
        c->function.cfunc == saved[i].function.cfunc)
      continue;
    const cmd_list_element &s = saved[i];
    c = add_cmd(s.name, s.theclass, nullptr, s.doc, &cmdlist);
    c->func = s.func;
    c->function = s.function;
    c->context = s.context;
    c->prefixlist = s.prefixlist;
    c->prefixname = s.prefixname;
    c->allow_unknown = s.allow_unknown;
    c->completer = s.completer;
    c->type = s.type;
    c->var = s.var;
    c->var_type = s.var_type;
    c->enums = s.enums;
  }
}

void init_shell(void) {
  // A "define" run inside a user command reads its body from standard
  // input: give it nothing.
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    close(null_fd);
  }
  start_batch_shell();
  for (cmd_list_element *c = cmdlist; c != nullptr; c = c->next) {
    bool keep = false;
    for (const char *k : kept)
      keep |= strcmp(c->name, k) == 0;
    if (!keep) {
      c->type = not_set_cmd;
      set_cmd_cfunc(c, do_nothing);
      if (c->prefixlist != nullptr)
        neutralize(*c->prefixlist);
    }
  }
  for (cmd_list_element *c = setlist; c != nullptr; c = c->next)
    if (strcmp(c->name, "logging") == 0 && c->prefixlist != nullptr) {
      set_cmd_cfunc(c, do_nothing);
      neutralize(*c->prefixlist);
    }
  add_cmd("source", class_support, source_input, "Read commands from the input.", &cmdlist);
  for (size_t i = 0; i < kept_count; i++)
    saved[i] = *find(kept[i]);
  // libFuzzer keeps SIGALRM for its own time limits; the quit timer counts
  // the CPU time the input uses instead.
  signal(SIGVTALRM, [](int) { quit_flag = 1; });
}

void *run_input(void *) {
  FILE *stream = fmemopen(const_cast<uint8_t *>(input_data), input_size, "r");
  if (stream == nullptr)
    return nullptr;
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    script_from_file(stream, "fuzz-input");
    do_cleanups(nullptr);
  });
  if (e.reason < 0 && e.message != nullptr)
    fprintf_unfiltered(kvt_stderr, "%s\n", e.message);
  return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (init_shell(), true);
  (void)ready;
  if (size == 0 || memchr(data, '\0', size) != nullptr)
    return 0;
  input_data = data;
  input_size = size;
  quit_flag = 0;
  max_user_call_depth = 1024;
  // A while loop without an end runs until the timer's quit; the quit comes
  // again every 20 ms, since a loop may catch one and go on.
  itimerval t = {{0, 20000}, {0, 20000}};
  setitimer(ITIMER_VIRTUAL, &t, nullptr);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t(1) << 20);
  pthread_t thread;
  if (pthread_create(&thread, &attr, run_input, nullptr) == 0)
    pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  itimerval off = {};
  setitimer(ITIMER_VIRTUAL, &off, nullptr);
  quit_flag = 0;
  reset_command_nest_depth();
  restore_kept();
  // KVT_FUZZ_VERBOSE shows what an input printed, to check the seeds.
  static const bool verbose = getenv("KVT_FUZZ_VERBOSE") != nullptr;
  if (verbose)
    for (ui_file *f : {kvt_stdout, kvt_stderr}) {
      char *text = ui_file_xstrdup(f, nullptr);
      fprintf(stderr, "%s", text);
      xfree(text);
    }
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
