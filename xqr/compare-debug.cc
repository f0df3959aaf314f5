/*
 * Compiles an input twice with two switch sets and compares the final instruction dumps.
 * compare_debug_prepare must run first: it builds both sets by swapping them through the global
 * switch table. compare_debug_compile then runs the same spec once per set, and the spec functions
 * tell the rounds apart by the sign of compare_debug, negative being the second. They leave each
 * round's dump name in debug_check_temp_file, from which the comparison takes it.
 */
#include "xqr/compare-debug.h"

#include "libmerrow/libmerrow.h"
#include "libpqz/diagnostic.h"
#include "libpqz/opts.h"
#include "xqr/driver-options.h"
#include "xqr/execute.h"
#include "xqr/spec.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

const char *debug_check_temp_file[2] = {nullptr, nullptr};

namespace {

struct switch_set {
  switch_entry *switches = nullptr;
  int n = 0;
  int alloc = 0;
};
switch_set switches_debug_check[2];
const char *debug_auxbase_opt = nullptr;
// Holds 0x, up to 16 hex digits and the terminator. The seed is made in the first round and passed
// again in the second, since different seeds could make the dumps differ by themselves.
char random_seed[19];

std::deque<std::string> texts;
const char *keep(std::string s) {
  texts.push_back(std::move(s));
  return texts.back().c_str();
}

void use_set(int which) {
  switches = switches_debug_check[which].switches;
  n_switches = switches_debug_check[which].n;
  n_switches_alloc = switches_debug_check[which].alloc;
}

switch_set current_set() { return {switches, n_switches, n_switches_alloc}; }

const char *last_word() { return VEC_length(argbuf) > 0 ? argbuf->vec[argbuf->num - 1] : nullptr; }

// 0 when the two dumps are equal.
int compare_files(const char *cmpfile[2]) {
  int ret = 0;
  struct stat st[2];
  for (int i = 0; i < 2; i++)
    if (stat(cmpfile[i], &st[i]) < 0 || !S_ISREG(st[i].st_mode)) {
      error("%s: could not determine length of compare-debug file %s", xqr_input_filename, cmpfile[i]);
      ret = 1;
      break;
    }
  if (ret == 0 && st[0].st_size != st[1].st_size) {
    error("%s: -fcompare-debug failure (length)", xqr_input_filename);
    ret = 1;
  }
  if (ret != 0)
    return ret;

  // Read in pieces rather than mapped: a dump cut short meanwhile is a
  // difference, not a fault.
  int fd[2] = {-1, -1};
  for (int i = 0; i < 2 && ret == 0; i++) {
    fd[i] = open(cmpfile[i], O_RDONLY);
    if (fd[i] < 0) {
      error("%s: could not open compare-debug file %s", xqr_input_filename, cmpfile[i]);
      ret = 1;
    }
  }
  static char piece[2][65536];
  // Each round fills both pieces as far as the files allow, so a short piece means the end of the
  // file. A dump of 70000 bytes takes pieces of 65536 and 4464.
  while (ret == 0) {
    ssize_t got[2];
    for (int i = 0; i < 2; i++) {
      size_t have = 0;
      ssize_t n = 1;
      while (have < sizeof piece[i] && (n = read(fd[i], piece[i] + have, sizeof piece[i] - have)) != 0) {
        if (n < 0 && errno == EINTR)
          continue;
        if (n < 0)
          break;
        have += size_t(n);
      }
      got[i] = n < 0 ? -1 : ssize_t(have);
    }
    // The test for a negative count must come before memcmp, which would take -1 as a huge size.
    if (got[0] != got[1] || got[0] < 0 || std::memcmp(piece[0], piece[1], size_t(got[0])) != 0) {
      error("%s: -fcompare-debug failure", xqr_input_filename);
      ret = 1;
    }
    if (got[0] < ssize_t(sizeof piece[0]))
      break;
  }
  for (int i = 0; i < 2; i++)
    if (fd[i] >= 0)
      close(fd[i]);
  return ret;
}

} // namespace

const char *compare_debug_self_opt_spec_function(int argc, const char **) {
  if (argc != 0)
    fatal_error("too many arguments to %%:compare-debug-self-opt");
  if (compare_debug >= 0)
    return nullptr;
  // With -c or -S, the argument of -o is kept as the base name for the second round, because -o
  // itself is removed below. The blank ends the pending argument so that last_word() can see it.
  do_spec_2("%{c|S:%{o*:%*}}");
  do_spec_1(" ", 0, nullptr);
  debug_auxbase_opt = last_word() != nullptr ? keep(std::string("-auxbase-strip ") + last_word()) : nullptr;
  // The second round must leave the real outputs alone: the listed dependency options and any
  // named dump are removed, and the assembler text goes to the null device. The options under test
  // come last.
  return keep(std::string("%<o %<MD %<MMD %<MF* %<MG %<MP %<MQ* %<MT* %<fdump-final-insns=* -w -S -o %j "
                          "%{!fcompare-debug-second:-fcompare-debug-second} ") +
              compare_debug_opt);
}

const char *compare_debug_dump_opt_spec_function(int argc, const char **) {
  if (argc != 0)
    fatal_error("too many arguments to %%:compare-debug-dump-opt");
  do_spec_2("%{fdump-final-insns=*:%*}");
  do_spec_1(" ", 0, nullptr);

  std::string name;
  std::string ret;
  bool have_ret = false;
  // Three cases: a named file is used as it stands; a dot asks for a name made from the output or
  // input plus .gkd; with neither, the check itself needs a temporary file.
  if (VEC_length(argbuf) > 0 && std::strcmp(last_word(), ".") != 0) {
    // The user named the dump file.
    if (!compare_debug)
      return nullptr;
    name = last_word();
  } else {
    const char *ext = "";
    if (VEC_length(argbuf) > 0) {
      do_spec_2("%{o*:%*}%{!o:%{!S:%b%O}%{S:%b.s}}");
      ext = ".gkd";
    } else if (!compare_debug) {
      return nullptr;
    } else {
      do_spec_2("%g.gkd");
    }
    do_spec_1(" ", 0, nullptr);
    if (last_word() == nullptr)
      fancy_abort(__FILE__, __LINE__, "compare_debug_dump_opt_spec_function");
    name = std::string(last_word()) + ext;
    ret = "-fdump-final-insns=" + name;
    have_ret = true;
  }

  int which = compare_debug < 0;
  debug_check_temp_file[which] = keep(name);
  if (!which) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    uint32_t value = static_cast<uint32_t>(tv.tv_sec) * 1000u + static_cast<uint32_t>(tv.tv_usec / 1000);
    value ^= static_cast<uint32_t>(getpid());
    std::snprintf(random_seed, sizeof random_seed, "%#llx", static_cast<unsigned long long>(value));
  }
  if (random_seed[0] != '\0') {
    ret = std::string("%{!frandom-seed=*:-frandom-seed=") + random_seed + "} " + ret;
    have_ret = true;
  }
  if (which)
    random_seed[0] = '\0';
  return have_ret ? keep(ret) : nullptr;
}

const char *compare_debug_auxbase_opt_spec_function(int argc, const char **argv) {
  if (argc == 0)
    fatal_error("too few arguments to %%:compare-debug-auxbase-opt");
  if (argc != 1)
    fatal_error("too many arguments to %%:compare-debug-auxbase-opt");
  if (compare_debug >= 0)
    return nullptr;
  size_t len = std::strlen(argv[0]);
  if (len < 3 || std::strcmp(argv[0] + len - 3, ".gk") != 0)
    fatal_error("argument to %%:compare-debug-auxbase-opt does not end in .gk");
  // The name saved from -o wins over the one from the argument; without it, dir/f.gk gives
  // -auxbase dir/f.
  if (debug_auxbase_opt != nullptr)
    return debug_auxbase_opt;
  return keep(std::string("-auxbase ") + std::string(argv[0], len - 3));
}

void compare_debug_prepare() {
  if (!compare_debug_second) {
    // Set 1 starts as a copy of the command line's switches.
    switch_set copy = current_set();
    // The copy gets its own block of the full allocated size, because either table may later be
    // grown by xrealloc on its own.
    copy.switches = static_cast<switch_entry *>(xmalloc(static_cast<size_t>(copy.alloc) * sizeof(switch_entry)));
    std::memcpy(copy.switches, switches, static_cast<size_t>(copy.alloc) * sizeof(switch_entry));
    switches_debug_check[1] = copy;
    do_self_spec("%:compare-debug-self-opt()");
    switches_debug_check[0] = current_set();
    use_set(1);
  }
  // %j must give the null device this early.
  int save = save_temps_flag;
  save_temps_flag = 0;
  // The sign is turned so that the self spec returns the second round's options. A driver that is
  // itself the second one keeps it negative and has no set to switch back to.
  compare_debug = -compare_debug;
  do_self_spec("%:compare-debug-self-opt()");
  save_temps_flag = save;
  if (!compare_debug_second) {
    // Saved again, since the self spec may have moved or lengthened the table.
    switches_debug_check[1] = current_set();
    compare_debug = -compare_debug;
    use_set(0);
  }
}

bool compare_debug_compile(const char *spec) {
  debug_check_temp_file[0] = debug_check_temp_file[1] = nullptr;
  bool failed = do_spec(spec) < 0;
  // No name in slot 0 means the first round recorded no dump, so there is nothing to compare.
  if (!failed && compare_debug != 0 && debug_check_temp_file[0] != nullptr) {
    bool verbose = global_options.slots[VAR_v].value != 0;
    if (verbose)
      inform(UNKNOWN_LOCATION, "recompiling with -fcompare-debug");
    compare_debug = -compare_debug;
    use_set(1);
    int value = do_spec(spec);
    compare_debug = -compare_debug;
    use_set(0);
    if (value < 0) {
      error("during -fcompare-debug recompilation");
      failed = true;
    }
    // Equal names would mean a file compared with itself, which would pass whatever the compiler
    // did.
    if (debug_check_temp_file[1] == nullptr || std::strcmp(debug_check_temp_file[0], debug_check_temp_file[1]) == 0)
      fancy_abort(__FILE__, __LINE__, "compare_debug_compile");
    if (verbose)
      inform(UNKNOWN_LOCATION, "comparing final insns dumps");
    if (compare_files(debug_check_temp_file) != 0)
      failed = true;
  }
  debug_check_temp_file[0] = debug_check_temp_file[1] = nullptr;
  return failed;
}
