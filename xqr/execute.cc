/*
 * Collects a command line in argbuf and runs it as one pipeline of child processes. Callers add
 * words with store_arg; execute then tidies the "|" words, puts the wrapper in front, looks up the
 * programs, prints or starts the commands and folds their exit statuses into one result. Files
 * named along the way go into two queues, one emptied at exit and one for a failed run, and the
 * signal handler removes the files of both. Because execute overwrites entries of argbuf,
 * clear_args has to come before the next command is built.
 */
#include "xqr/execute.h"

#include "libmerrow/libmerrow.h"
#include "libpqz/diagnostic.h"
#include "libpqz/intl.h"
#include "libpqz/opts.h"
#include "libpqz/pex.h"
#include "xqr/search.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

VEC<const_char_p> *argbuf = nullptr;
int execution_count = 0;
// Starts at 1 and is only raised by execute, so the value 1 does not show that a command failed;
// the result of execute does.
int greatest_status = 1;
int signal_count = 0;
const char *temp_filename = nullptr;

int verbose_only_flag = 0;
int print_help_list = 0;
int save_temps_flag = 0;
FILE *report_times_to_file = nullptr;
int processing_spec_function = 0;

namespace {

struct temp_file {
  const char *name;
  temp_file *next;
};

temp_file *always_delete_queue = nullptr;
temp_file *failure_delete_queue = nullptr;

// Queues a private copy of NAME, so callers may free theirs. A name already queued is not added
// again.
void push_unique(temp_file **queue, const char *name) {
  for (temp_file *t = *queue; t != nullptr; t = t->next)
    if (std::strcmp(t->name, name) == 0)
      return;
  temp_file *t = static_cast<temp_file *>(xmalloc(sizeof(temp_file)));
  t->name = xstrdup(name);
  t->next = *queue;
  *queue = t;
}

// Only calls that are safe inside a signal handler.
void remove_if_ordinary_quietly(const char *name) {
  struct stat st;
  if (stat(name, &st) >= 0 && S_ISREG(st.st_mode))
    unlink(name);
}

void fatal_signal(int signum) {
  // With the default action restored first, the kill at the end terminates the process instead of
  // entering this handler again.
  signal(signum, SIG_DFL);
  for (temp_file *t = failure_delete_queue; t != nullptr; t = t->next)
    remove_if_ordinary_quietly(t->name);
  for (temp_file *t = always_delete_queue; t != nullptr; t = t->next)
    remove_if_ordinary_quietly(t->name);
  // Die by the same signal, as the parent expects.
  kill(getpid(), signum);
}

bool plain_word(const char *w) {
  for (; *w != '\0'; w++)
    if (!(std::isalnum(static_cast<unsigned char>(*w)) || *w == '_' || *w == '/' || *w == '-' || *w == '.'))
      return false;
  return true;
}

// Puts a backslash before a double quote, a backslash or a dollar sign, so a$b is printed as
// "a\$b".
void print_quoted(FILE *f, const char *w) {
  std::fputc('"', f);
  for (; *w != '\0'; w++) {
    if (*w == '"' || *w == '\\' || *w == '$')
      std::fputc('\\', f);
    std::fputc(*w, f);
  }
  std::fputc('"', f);
}

void push_arg(const char *arg) {
  VEC_safe_push_heap(argbuf, static_cast<const_char_p>(arg), "VEC(const_char_p,heap)");
}

} // namespace

void alloc_args() {
  // Replaces argbuf without freeing an earlier vector, so this belongs before the first store_arg.
  argbuf = static_cast<VEC<const_char_p> *>(
      vec_heap_o_reserve_exact(nullptr, 10, offsetof(VEC<const_char_p>, vec), sizeof(const_char_p)));
}

void clear_args() {
  // Only the count is reset; the storage is kept for the next command line.
  if (argbuf != nullptr)
    argbuf->num = 0;
}

void store_arg(const char *arg, int delete_always, int delete_failure) {
  // The pointer itself is stored, so the text must live until the command has run. A recorded file
  // name, in contrast, is copied.
  push_arg(arg);
  if (delete_always || delete_failure) {
    // For "-opt=FILE" only the file after the last '=' is recorded.
    const char *p = arg;
    if (arg[0] == '-') {
      const char *eq = std::strrchr(arg, '=');
      if (eq != nullptr)
        p = eq + 1;
    }
    record_temp_file(p, delete_always, delete_failure);
  }
}

// A name may go into both queues; each queue then owns its own copy.
void record_temp_file(const char *filename, int always_delete, int fail_delete) {
  if (always_delete)
    push_unique(&always_delete_queue, filename);
  if (fail_delete)
    push_unique(&failure_delete_queue, filename);
}

void delete_if_ordinary(const char *name) {
  struct stat st;
  // The file type test keeps special files such as /dev/null from being unlinked when they are
  // named as outputs. A failed unlink is reported only under -v.
  if (stat(name, &st) >= 0 && S_ISREG(st.st_mode))
    if (unlink(name) < 0 && global_options.slots[VAR_v].value != 0)
      perror_with_name(name);
}

// Leaves the queue as it is; clear_failure_queue is what forgets the names.
void delete_failure_queue() {
  for (temp_file *t = failure_delete_queue; t != nullptr; t = t->next)
    delete_if_ordinary(t->name);
}

// Forgets the names without touching the files, so that a later failure or signal does not delete
// outputs that are to be kept.
void clear_failure_queue() {
  while (failure_delete_queue != nullptr) {
    temp_file *next = failure_delete_queue->next;
    std::free(const_cast<char *>(failure_delete_queue->name));
    std::free(failure_delete_queue);
    failure_delete_queue = next;
  }
}

// Empties the queue as it goes, so a second call, such as the one at exit after pfatal_with_name,
// finds nothing left to do.
void delete_temp_files() {
  while (always_delete_queue != nullptr) {
    temp_file *t = always_delete_queue;
    delete_if_ordinary(t->name);
    always_delete_queue = t->next;
    std::free(const_cast<char *>(t->name));
    std::free(t);
  }
}

// The %m prints the text for errno, so nothing that can change errno may run between the failure
// and this call.
void perror_with_name(const char *name) { error("%s: %m", name); }

void pfatal_with_name(const char *name) {
  // The message comes first because deleting files can change errno.
  perror_with_name(name);
  delete_temp_files();
  std::exit(1);
}

void create_at_file(char **argv) {
  char *temp_file_name = pex_make_temp_file(nullptr);
  FILE *f = std::fopen(temp_file_name, "w");
  if (f == nullptr)
    fatal_error("could not open temporary response file %s", temp_file_name);
  if (writeargv(argv, f) != 0)
    fatal_error("could not write to temporary response file %s", temp_file_name);
  // Buffered text may reach the disk only here, so a full disk can show up as a failed close.
  if (std::fclose(f) == EOF)
    fatal_error("could not close temporary response file %s", temp_file_name);
  // Both delete flags are 0 because store_arg would record the name with its "@". The bare file
  // name is recorded below instead, unless temporary files are to be saved.
  store_arg(concat("@", temp_file_name, nullptr), 0, 0);
  if (!save_temps_flag)
    record_temp_file(temp_file_name, 1, 1);
  std::free(temp_file_name);
}

// Copies at most LEN characters and adds a terminator; the caller frees the result.
char *save_string(const char *s, int len) { return xstrndup(s, static_cast<size_t>(len)); }

void install_cleanup_handlers() {
  // Ignoring the signal first reveals the earlier setting. A signal that was already ignored, as
  // under nohup, stays ignored.
  for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGPIPE})
    if (signal(sig, SIG_IGN) != SIG_IGN)
      signal(sig, fatal_signal);
  std::atexit(delete_temp_files);
}

int execute() {
  if (processing_spec_function)
    fancy_abort(__FILE__, __LINE__, "execute");

  // Texts made here for this command line only.
  std::vector<std::unique_ptr<char, decltype(&std::free)>> owned;
  // Strings handed to own are freed when execute returns, while argbuf may still point to them.
  auto own = [&owned](char *p) {
    owned.emplace_back(p, &std::free);
    return p;
  };

  // A "|" word stands between two commands: one that starts the line, ends
  // it or follows another would leave a command without a program, so it
  // goes.
  if (argbuf != nullptr) {
    auto bar = [](const char *w) { return std::strcmp(w, "|") == 0; };
    // Compacts in place: "| a | | b |" becomes "a | b". The loop drops the first bar and the
    // doubled one, and the test after it drops the last. If no word is left, nothing is run and
    // the result is 0.
    unsigned kept = 0;
    for (unsigned i = 0; i < argbuf->num; i++)
      if (!bar(argbuf->vec[i]) || (kept != 0 && !bar(argbuf->vec[kept - 1])))
        argbuf->vec[kept++] = argbuf->vec[i];
    if (kept != 0 && bar(argbuf->vec[kept - 1]))
      kept--;
    argbuf->num = kept;
    if (kept == 0)
      return 0;
  }

  const char *wrapper_string = global_options.slots[VAR_wrapper].string;
  if (wrapper_string != nullptr && argbuf != nullptr && argbuf->num != 0) {
    // The wrapper receives the program as a plain argument, so its path is looked up here, before
    // the wrapper's words move it away from the front.
    char *found = find_a_file(&exec_prefixes, argbuf->vec[0], X_OK, false);
    if (found != nullptr)
      argbuf->vec[0] = own(found);
    // The wrapper's words go first; runs of commas separate one word.
    std::vector<const char *> words;
    const char *p = wrapper_string;
    while (*p == ',')
      p++;
    const char *start = p;
    for (;; p++) {
      if (*p == ',' || *p == '\0') {
        words.push_back(own(save_string(start, static_cast<int>(p - start))));
        if (*p == '\0')
          break;
        while (p[1] == ',')
          p++;
        start = p + 1;
      }
    }
    // The vector grows by null placeholders before the old words are shifted up. With wrapper
    // "w,-q" and command "prog x", two slots are added, two words move, and the line becomes "w -q
    // prog x".
    for (size_t i = 0; i < words.size(); i++)
      push_arg(nullptr);
    std::memmove(&argbuf->vec[words.size()], &argbuf->vec[0], (argbuf->num - words.size()) * sizeof(const_char_p));
    for (size_t i = 0; i < words.size(); i++)
      argbuf->vec[i] = words[i];
  }

  unsigned n_commands = 1;
  for (unsigned i = 0; i < VEC_length(argbuf); i++)
    if (std::strcmp(argbuf->vec[i], "|") == 0)
      n_commands++;
  // This ends the last argv. It must come before pointers into vec are taken, because a push can
  // move the vector.
  push_arg(nullptr);

  struct command {
    const char *prog; // as its spec string gave it
    const char **argv;
  };
  std::vector<command> commands(n_commands);
  commands[0].prog = argbuf->vec[0];
  commands[0].argv = argbuf->vec;
  if (wrapper_string == nullptr) {
    char *string = find_a_file(&exec_prefixes, commands[0].prog, X_OK, false);
    if (string != nullptr)
      commands[0].argv[0] = own(string);
  }
  // Stops short of the final null, which strcmp cannot take. Each "|" is overwritten with the null
  // that ends the argv before it, so all commands share the one vector: "a x | b" becomes "a x"
  // and "b".
  for (unsigned n = 1, i = 0; i < argbuf->num - 1; i++)
    if (std::strcmp(argbuf->vec[i], "|") == 0) {
      argbuf->vec[i] = nullptr;
      commands[n].prog = argbuf->vec[i + 1];
      commands[n].argv = &argbuf->vec[i + 1];
      char *string = find_a_file(&exec_prefixes, commands[n].prog, X_OK, false);
      if (string != nullptr)
        commands[n].argv[0] = own(string);
      n++;
    }

  if (global_options.slots[VAR_v].value != 0) {
    if (print_help_list)
      std::fputc('\n', stderr);
    for (unsigned i = 0; i < n_commands; i++) {
      for (const char *const *j = commands[i].argv; *j != nullptr; j++) {
        if (verbose_only_flag && !plain_word(*j)) {
          std::fputc(' ', stderr);
          print_quoted(stderr, *j);
        } else {
          std::fprintf(stderr, " %s", *j);
        }
      }
      if (i + 1 != n_commands)
        std::fputs(" |", stderr);
      std::fputc('\n', stderr);
    }
    std::fflush(stderr);
    // This exit lies inside the -v test, so whoever sets verbose_only_flag must turn on -v too.
    // The command counts as executed although nothing was started.
    if (verbose_only_flag) {
      execution_count++;
      return 0;
    }
  }

  bool report_times = global_options.slots[VAR_time].value != 0;
  bool timing = report_times || report_times_to_file != nullptr;
  pex_object *pex = pex_init(PEX_USE_PIPES | (timing ? PEX_RECORD_TIMES : 0), progname, temp_filename);
  if (pex == nullptr)
    fatal_error("pex_init failed: %m");

  for (unsigned i = 0; i < n_commands; i++) {
    int err;
    const char *string = commands[i].argv[0];
    // Equal pointers mean that find_a_file found no path for the program, so PEX_SEARCH has the
    // library search PATH. Only the last command gets PEX_LAST, which ends the pipeline.
    const char *errmsg = pex_run(pex, (i + 1 == n_commands ? PEX_LAST : 0) | (string == commands[i].prog ? PEX_SEARCH : 0),
                                 string, const_cast<char *const *>(commands[i].argv), nullptr, nullptr, &err);
    if (errmsg != nullptr) {
      // An err of 0 means the failure has no errno value, so the message stands alone; otherwise
      // errno is set for the %m in perror_with_name.
      if (err == 0)
        fatal_error(errmsg);
      errno = err;
      pfatal_with_name(errmsg);
    }
  }
  execution_count++;

  std::vector<int> statuses(n_commands);
  // Waits for the children; statuses follow the order of the commands in the pipeline.
  if (!pex_get_status(pex, static_cast<int>(n_commands), statuses.data()))
    fatal_error("failed to get exit status: %m");
  std::vector<pex_time> times;
  if (timing) {
    times.resize(n_commands);
    if (!pex_get_times(pex, static_cast<int>(n_commands), times.data()))
      fatal_error("failed to get process times: %m");
  }
  pex_free(pex);

  int ret_code = 0;
  for (unsigned i = 0; i < n_commands; i++) {
    int status = statuses[i];
    if (WIFSIGNALED(status)) {
      // A command gets SIGPIPE when the one reading its output has gone, so this counts as a
      // failure without an internal error report.
      if (WTERMSIG(status) == SIGPIPE && (signal_count != 0 || greatest_status >= 1)) {
        signal_count++;
        ret_code = -1;
      } else {
        internal_error("%s (program %s)", strsignal(WTERMSIG(status)), commands[i].prog);
      }
    } else if (WIFEXITED(status) && WEXITSTATUS(status) >= 1) {
      // All commands are examined even after one fails: exit statuses 0, 4 and 2 leave
      // greatest_status at 4 and return -1.
      if (WEXITSTATUS(status) > greatest_status)
        greatest_status = WEXITSTATUS(status);
      ret_code = -1;
    }
    if (timing) {
      double ut = times[i].user_seconds + times[i].user_microseconds / 1.0e6;
      double st = times[i].system_seconds + times[i].system_microseconds / 1.0e6;
      // A command whose measured time is zero gets no line in either report.
      if (ut + st != 0) {
        if (report_times)
          fnotice(stderr, "# %s %.2f %.2f\n", commands[i].prog, ut, st);
        if (report_times_to_file != nullptr) {
          std::fprintf(report_times_to_file, "%g %g", ut, st);
          for (const char *const *j = commands[i].argv; *j != nullptr; j++) {
            // The report shows the program as the spec named it, not the path that replaced
            // argv[0].
            const char *w = j == commands[i].argv ? commands[i].prog : *j;
            if (std::strpbrk(w, "\"\\$ \t\n\v\f\r") != nullptr) {
              std::fputc(' ', report_times_to_file);
              print_quoted(report_times_to_file, w);
            } else {
              std::fprintf(report_times_to_file, " %s", w);
            }
          }
          std::fputc('\n', report_times_to_file);
          std::fflush(report_times_to_file);
        }
      }
    }
  }
  return ret_code;
}
