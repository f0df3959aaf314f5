// The debugger's entry: options, directories, init files, command files and
// the command loop.
#include "kvt/main.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <getopt.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kvt/cli/cli-cmds.h"
#include "kvt/event-top.h"
#include "kvt/exceptions.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/symtab/symfile.h"
#include "kvt/python/python.h"
#include "kvt/interps.h"
#include "kvt/source/source.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"
#include "libmerrow/filenames.h"

#define KVT_LOCALEDIR "/tambor/share/i386/locale"
#define KVT_BINDIR "/tambor/bin"
#define KVT_SYSROOT "/tambor"
#define KVT_DEBUGDIR "/tambor/lib/debug"
#define KVT_DATADIR "/tambor/share/i386/kvt"
// The build's Python prefix: the interpreter finds its library from it.
#ifndef KVT_PYTHON_PREFIX
#define KVT_PYTHON_PREFIX "/usr"
#endif
#define KVT_PYTHON_HOME KVT_PYTHON_PREFIX

char *current_directory;
char kvt_dirbuf[1024];
char *kvt_program_name;
char *kvt_sysroot;
char *debug_file_directory;
char *kvt_datadir;
char *python_libdir;
char *interpreter_p;

bool kvt_messages_untranslated;
int batch_flag;
int batch_silent;
int quiet;
int use_windows;
int return_child_result;
int xdb_commands;
int dbx_commands;
int annotation_level;
int epoch_interface;

ui_file *kvt_stdout;
ui_file *kvt_stderr;
ui_file *kvt_stdlog;
ui_file *kvt_stdtarg;
ui_file *kvt_stdtargerr;
ui_file *kvt_stdin;
ui_file *kvt_stdtargin;

static int inhibit_kvtinit;

namespace {
enum option_action {
  OPT_TUI, OPT_XDB, OPT_DBX, OPT_READNOW, OPT_QUIET, OPT_NX, OPT_BATCH_SILENT, OPT_BATCH,
  OPT_EPOCH, OPT_FULLNAME, OPT_ANNOTATE, OPT_HELP, OPT_SE, OPT_SYMBOLS, OPT_EXEC, OPT_CORE,
  OPT_PID, OPT_COMMAND, OPT_EVAL_COMMAND, OPT_VERSION, OPT_INTERPRETER, OPT_DIRECTORY, OPT_CD,
  OPT_TTY, OPT_BAUD, OPT_NOWINDOWS, OPT_WINDOWS, OPT_STATISTICS, OPT_WRITE, OPT_ARGS,
  OPT_TIMEOUT, OPT_RETURN_CHILD_RESULT, OPT_COUNT
};

const option long_options[] = {
#define KVT_OPTION(name, arg, action)                                          \
  {name, (arg) ? required_argument : no_argument, nullptr, 256 + (action)},
#include "kvt/main-options.def"
#undef KVT_OPTION
    {nullptr, no_argument, nullptr, 0}};

enum cmdarg_kind { CMDARG_FILE, CMDARG_COMMAND };
struct cmdarg {
  cmdarg_kind type;
  char *string;
};
} // namespace

static_assert(sizeof(long_options) / sizeof(long_options[0]) == 50,
              "the debugger has 49 options");

static char *relocate_path(const char *progname, const char *initial, int flag) {
  if (flag)
    return make_relative_prefix(progname, KVT_BINDIR, initial);
  return xstrdup(initial);
}

static char *relocate_directory(const char *progname, const char *initial, int flag) {
  char *dir = relocate_path(progname, initial, flag);
  if (dir) {
    struct stat s;
    if (stat(dir, &s) != 0 || !S_ISDIR(s.st_mode)) {
      xfree(dir);
      dir = nullptr;
    }
  }
  if (!dir)
    dir = xstrdup(initial);
  if (*dir) {
    char *canon_sysroot = lrealpath(dir);
    if (canon_sysroot) {
      xfree(dir);
      dir = canon_sysroot;
    }
  }
  return dir;
}

// The local init file is code from wherever the user happens to stand, so
// it runs only when it is the user's own regular file that nobody else may
// change.
static bool local_init_file_trusted(const struct stat &st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

static void get_init_files(const char **system_kvtinit, const char **home_kvtinit,
                           const char **local_kvtinit, int *local_untrusted) {
  static const char *homeinit;
  static const char *localinit;
  static int untrusted;
  static int initialized;
  (void)system_kvtinit;

  if (!initialized) {
    struct stat homebuf, cwdbuf;
    const char *homedir = getenv("HOME");
    memset(&homebuf, 0, sizeof homebuf);
    memset(&cwdbuf, 0, sizeof cwdbuf);
    if (homedir) {
      char *p = xstrprintf("%s/%s", homedir, kvtinit);
      if (stat(p, &homebuf) != 0) {
        xfree(p);
        p = nullptr;
      }
      homeinit = p;
    }
    if (stat(kvtinit, &cwdbuf) == 0) {
      if (!homeinit || memcmp(&homebuf, &cwdbuf, sizeof(struct stat)) != 0) {
        localinit = kvtinit;
        untrusted = !local_init_file_trusted(cwdbuf);
      }
    }
    initialized = 1;
  }
  *home_kvtinit = homeinit;
  *local_kvtinit = localinit;
  *local_untrusted = untrusted;
}

static void print_kvt_help(ui_file *stream) {
  const char *system_kvtinit = nullptr, *home_kvtinit, *local_kvtinit;
  int untrusted;
  get_init_files(&system_kvtinit, &home_kvtinit, &local_kvtinit, &untrusted);

  fputs_unfiltered(_("This is the ZUK debugger.  Usage:\n\n    kvt [options] [executable-file "
                     "[core-file or process-id]]\n    kvt [options] --args executable-file "
                     "[inferior-arguments ...]\n\nOptions:\n\n"),
                   stream);
  fputs_unfiltered(
      _("  --args             Arguments after executable-file are passed to inferior\n"),
      stream);
  fputs_unfiltered(
      _("  -b BAUDRATE        Set serial port baud rate used for remote debugging.\n  --batch  "
        "          Exit after processing options.\n  --batch-silent     As for --batch, but "
        "suppress all kvt stdout output.\n  --return-child-result\n                     KVT "
        "exit code will be the child's exit code.\n  --cd=DIR           Change current "
        "directory to DIR.\n  --command=FILE, -x Execute KVT commands from FILE.\n  "
        "--eval-command=COMMAND, -ex\n                     Execute a single KVT command.\n    "
        "                 May be used multiple times and in conjunction\n                     "
        "with --command.\n  --core=COREFILE    Analyze the core dump COREFILE.\n  --pid=PID   "
        "       Attach to running process PID.\n"),
      stream);
  fputs_unfiltered(
      _("  --dbx              DBX compatibility mode.\n  --directory=DIR    Search for source "
        "files in DIR.\n  --epoch            Output information used by epoch velmor-KVT "
        "interface.\n  --exec=EXECFILE    Use EXECFILE as the executable.\n  --fullname       "
        "  Output information used by velmor-KVT interface.\n  --help             Print this "
        "message.\n"),
      stream);
  fputs_unfiltered(_("  --interpreter=INTERP\n                     Select a specific "
                     "interpreter / user interface\n"),
                   stream);
  fputs_unfiltered(_("  -l TIMEOUT         Set timeout in seconds for remote debugging.\n  "
                     "--nw\t\t     Do not use a window interface.\n  --nx               Do not "
                     "read "),
                   stream);
  fputs_unfiltered(kvtinit, stream);
  fputs_unfiltered(_(" file.\n  --quiet            Do not print version number on startup.\n  "
                     "--readnow          Fully read symbol files on first access.\n"),
                   stream);
  fputs_unfiltered(_("  --se=FILE          Use FILE as symbol file and executable file.\n  "
                     "--symbols=SYMFILE  Read symbols from SYMFILE.\n  --tty=TTY          Use "
                     "TTY for input/output by the program being debugged.\n"),
                   stream);
  fputs_unfiltered(_("  --version          Print version information and then exit.\n  -w     "
                     "            Use a window interface.\n  --write            Set writing "
                     "into executable and core files.\n  --xdb              XDB compatibility "
                     "mode.\n"),
                   stream);
  fputs_unfiltered(_("\nAt startup, KVT reads the following init files and executes their "
                     "commands:\n"),
                   stream);
  if (home_kvtinit)
    fprintf_unfiltered(stream, _("   * user-specific init file: %s\n"), home_kvtinit);
  if (local_kvtinit)
    fprintf_unfiltered(stream, _("   * local init file: ./%s\n"), local_kvtinit);
  fputs_unfiltered(_("\nFor more information, type \"help\" from within KVT, or consult the\n"
                     "KVT manual (available as on-line info or a printed manual).\n"),
                   stream);
  fprintf_unfiltered(stream, _("Report bugs to \"%s\".\n"), kvt_bug_report_address());
  fputs_unfiltered("\n", stream);
}

static void source_script_cmd(char *file, int from_tty) { source_script(file, from_tty); }

static int captured_command_loop(void *) {
  current_interp_command_loop();
  do_cleanups(nullptr);
  quit_command(nullptr, instream == stdin);
  return 1;
}

static long parse_option_number(const char *value, int *ok) {
  char *end;
  long v = strtol(value, &end, 0);
  *ok = !(v == 0 && end == value);
  return v;
}

static int captured_main(void *data) {
  main_arguments *context = static_cast<main_arguments *>(data);
  int argc = context->argc;
  char **argv = context->argv;
  static int print_help;
  static int print_version;
  static int set_args;
  char *symarg = nullptr, *execarg = nullptr, *pidarg = nullptr, *corearg = nullptr,
       *pid_or_core_arg = nullptr, *cdarg = nullptr, *ttyarg = nullptr;
  std::vector<cmdarg> cmdargs;
  std::vector<char *> dirargs;
  const char *system_kvtinit = nullptr, *home_kvtinit, *local_kvtinit;
  int local_untrusted;

  // The heap's start comes first: the start-up record measures from it.
  lim_at_start = static_cast<char *>(sbrk(0));
  make_command_stats_cleanup(0);

  setlocale(LC_MESSAGES, "");
  setlocale(LC_CTYPE, "");
  bindtextdomain("kvt", KVT_LOCALEDIR);
  textdomain("kvt");
  kvt_messages_untranslated = access(KVT_LOCALEDIR, F_OK) != 0;

  cmdargs.reserve(1);
  dirargs.reserve(1);
  quit_flag = 0;
  line = static_cast<char *>(xmalloc(linesize));
  line[0] = '\0';
  instream = stdin;

  kvt_stdout = kvt_standard_stream(stdout);
  kvt_stderr = kvt_standard_stream(stderr);
  kvt_stdlog = kvt_stderr;
  kvt_stdtarg = kvt_stderr;
  kvt_stdin = kvt_standard_stream(stdin);
  kvt_stdtargerr = kvt_stderr;
  kvt_stdtargin = kvt_stdin;

  kvt_program_name = xstrdup(argv[0]);
  xmalloc_set_program_name(kvt_program_name);

  if (!getcwd(kvt_dirbuf, sizeof(kvt_dirbuf)))
    fprintf_unfiltered(kvt_stderr, _("%s: warning: error finding working directory: %s\n"),
                       argv[0], safe_strerror(errno));
  current_directory = kvt_dirbuf;

  kvt_sysroot = relocate_directory(argv[0], KVT_SYSROOT, 1);
  debug_file_directory = relocate_directory(argv[0], KVT_DEBUGDIR, 1);
  kvt_datadir = relocate_directory(argv[0], KVT_DATADIR, 1);
  {
    char *dir = xstrprintf("%s/%s", KVT_PYTHON_HOME, "lib");
    char *canon = lrealpath(dir);
    if (canon != nullptr) {
      xfree(dir);
      dir = canon;
    }
    python_libdir = dir;
  }

  interpreter_p = xstrdup(context->interpreter_p);

  {
    int c;
    int option_index;
    opterr = 1;
    optind = 1;
    while (1) {
      c = getopt_long_only(argc, argv, "", long_options, &option_index);
      if (c == EOF)
        break;
      if (c == 0 && long_options[option_index].flag == 0)
        c = long_options[option_index].val;
      if (c < 256) {
        fprintf_unfiltered(kvt_stderr, _("Use `%s --help' for a complete list of options.\n"),
                           argv[0]);
        exit(1);
      }
      switch (static_cast<option_action>(c - 256)) {
      case OPT_TUI:
        fprintf_unfiltered(kvt_stderr, _("%s: TUI mode is not supported\n"), argv[0]);
        exit(1);
      case OPT_XDB:
        xdb_commands = 1;
        break;
      case OPT_DBX:
        dbx_commands = 1;
        break;
      case OPT_READNOW:
        readnow_symbol_files = 1;
        break;
      case OPT_QUIET:
        quiet = 1;
        break;
      case OPT_NX:
        inhibit_kvtinit = 1;
        break;
      case OPT_BATCH_SILENT:
        batch_flag = batch_silent = 1;
        kvt_stdout = ui_file_new();
        break;
      case OPT_BATCH:
        batch_flag = 1;
        break;
      case OPT_EPOCH:
        epoch_interface = 1;
        break;
      case OPT_FULLNAME:
        annotation_level = 1;
        use_windows = 0;
        break;
      case OPT_ANNOTATE:
        annotation_level = atoi(optarg);
        break;
      case OPT_HELP:
        print_help = 1;
        break;
      case OPT_SE:
        symarg = optarg;
        execarg = optarg;
        break;
      case OPT_SYMBOLS:
        symarg = optarg;
        break;
      case OPT_EXEC:
        execarg = optarg;
        break;
      case OPT_CORE:
        corearg = optarg;
        break;
      case OPT_PID:
        pidarg = optarg;
        break;
      case OPT_COMMAND:
        cmdargs.push_back({CMDARG_FILE, optarg});
        break;
      case OPT_EVAL_COMMAND:
        cmdargs.push_back({CMDARG_COMMAND, optarg});
        break;
      case OPT_VERSION:
        print_version = 1;
        break;
      case OPT_INTERPRETER:
        xfree(interpreter_p);
        interpreter_p = xstrdup(optarg);
        break;
      case OPT_DIRECTORY:
        dirargs.push_back(optarg);
        break;
      case OPT_CD:
        cdarg = optarg;
        break;
      case OPT_TTY:
        ttyarg = optarg;
        break;
      case OPT_BAUD: {
        int ok;
        long i = parse_option_number(optarg, &ok);
        if (!ok)
          fprintf_unfiltered(kvt_stderr, _("warning: could not set baud rate to `%s'.\n"),
                             optarg);
        else
          baud_rate = i;
        break;
      }
      case OPT_NOWINDOWS:
        xfree(interpreter_p);
        interpreter_p = xstrdup(INTERP_CONSOLE);
        use_windows = 0;
        break;
      case OPT_WINDOWS:
        use_windows = 1;
        break;
      case OPT_STATISTICS:
        set_display_time(1);
        set_display_space(1);
        break;
      case OPT_WRITE:
        write_files = 1;
        break;
      case OPT_ARGS:
        set_args = 1;
        break;
      case OPT_TIMEOUT: {
        int ok;
        long i = parse_option_number(optarg, &ok);
        if (!ok)
          fprintf_unfiltered(kvt_stderr, _("warning: could not set timeout limit to `%s'.\n"),
                             optarg);
        else
          remote_timeout = i;
        break;
      }
      case OPT_RETURN_CHILD_RESULT:
        return_child_result = 1;
        break;
      case OPT_COUNT:
        break;
      }
      // The arguments after "--args" belong to the program.
      if (set_args)
        break;
    }
    if (batch_flag)
      quiet = 1;
  }

  kvt_init(argv[0]);

  if (set_args) {
    if (optind >= argc) {
      fprintf_unfiltered(kvt_stderr, _("%s: `--args' specified but no program specified\n"),
                         argv[0]);
      exit(1);
    }
    symarg = argv[optind];
    execarg = argv[optind];
    ++optind;
    set_inferior_args_vector(argc - optind, &argv[optind]);
  } else {
    if (optind < argc) {
      symarg = argv[optind];
      execarg = argv[optind];
      optind++;
    }
    if (optind < argc && corearg == nullptr && pidarg == nullptr) {
      pid_or_core_arg = argv[optind];
      optind++;
    }
    if (optind < argc)
      fprintf_unfiltered(kvt_stderr, _("Excess command line arguments ignored. (%s%s)\n"),
                         argv[optind], (optind == argc - 1) ? "" : " ...");
  }

  get_init_files(&system_kvtinit, &home_kvtinit, &local_kvtinit, &local_untrusted);

  if (print_version) {
    print_kvt_version(kvt_stdout);
    wrap_here("");
    printf_filtered("\n");
    exit(0);
  }
  if (print_help) {
    print_kvt_help(kvt_stdout);
    exit(0);
  }

  if (!quiet && strcmp(interpreter_p, INTERP_MI1) == 0) {
    print_kvt_version(kvt_stdout);
    wrap_here("");
    printf_filtered("\n");
    kvt_flush(kvt_stdout);
  }

  {
    interp *interp = interp_lookup(interpreter_p);
    if (interp == nullptr)
      error(_("Interpreter `%s' unrecognized"), interpreter_p);
    if (!interp_set(interp, 1)) {
      fprintf_unfiltered(kvt_stderr, "Interpreter `%s' failed to initialize.\n", interpreter_p);
      exit(1);
    }
  }

  if (!quiet && !current_interp_named_p(INTERP_MI1)) {
    print_kvt_version(kvt_stdout);
    if (symarg)
      printf_filtered("..");
    wrap_here("");
    printf_filtered("\n");
    kvt_flush(kvt_stdout);
  }

  error_pre_print = "\n";
  quit_pre_print = error_pre_print;
  warning_pre_print = _("\nwarning: ");

  if (home_kvtinit && !inhibit_kvtinit)
    catch_command_errors(source_script_cmd, const_cast<char *>(home_kvtinit), 0, mask_all);

  if (cdarg != nullptr)
    catch_command_errors(cd_command, cdarg, 0, mask_all);

  for (char *dir : dirargs)
    catch_command_errors(directory_switch, dir, 0, mask_all);
  dirargs.clear();

  int save_auto_load = kvtpy_global_auto_load;
  kvtpy_global_auto_load = 0;

  if (execarg != nullptr && symarg != nullptr && strcmp(execarg, symarg) == 0) {
    if (catch_command_errors(exec_file_attach, execarg, !batch_flag, mask_all))
      catch_command_errors(symbol_file_add_main, symarg, !batch_flag, mask_all);
  } else {
    if (execarg != nullptr)
      catch_command_errors(exec_file_attach, execarg, !batch_flag, mask_all);
    if (symarg != nullptr)
      catch_command_errors(symbol_file_add_main, symarg, !batch_flag, mask_all);
  }

  if (corearg && pidarg)
    error(_("Can't attach to process and specify a core file at the same time."));

  if (corearg != nullptr)
    catch_command_errors(core_file_command, corearg, !batch_flag, mask_all);
  else if (pidarg != nullptr)
    catch_command_errors(attach_command, pidarg, !batch_flag, mask_all);
  else if (pid_or_core_arg) {
    if (isdigit(static_cast<unsigned char>(pid_or_core_arg[0]))) {
      if (catch_command_errors(attach_command, pid_or_core_arg, !batch_flag, mask_all) == 0)
        catch_command_errors(core_file_command, pid_or_core_arg, !batch_flag, mask_all);
    } else
      catch_command_errors(core_file_command, pid_or_core_arg, !batch_flag, mask_all);
  }

  if (ttyarg != nullptr)
    set_inferior_io_terminal(ttyarg);

  error_pre_print = nullptr;
  quit_pre_print = nullptr;
  warning_pre_print = _("warning: ");

  if (local_kvtinit && !inhibit_kvtinit) {
    if (local_untrusted)
      warning(_("not reading \"./%s\": it is not a regular file of yours that only you can "
                "change"),
              local_kvtinit);
    else
      catch_command_errors(source_script_cmd, const_cast<char *>(local_kvtinit), 0, mask_all);
  }

  kvtpy_global_auto_load = save_auto_load;
  load_auto_scripts_for_objfiles();

  for (const cmdarg &cmd : cmdargs) {
    if (cmd.type == CMDARG_FILE)
      catch_command_errors(source_script_cmd, cmd.string, !batch_flag, mask_all);
    else
      catch_command_errors(execute_command, cmd.string, !batch_flag, mask_all);
  }
  cmdargs.clear();

  init_history();

  if (batch_flag)
    quit_force(nullptr, 0);

  do_cleanups(nullptr);

  while (1)
    catch_errors(captured_command_loop, nullptr, "", mask_all);
}

static void kvt_nomem_hook(size_t size) { nomem(static_cast<long>(size)); }

// Reading a big program's symbols allocates megabytes of records and frees
// big tables on the way, and taking fresh pages from the kernel one fault at
// a time costs more than the reading itself.  So big blocks come from the
// heap, not mappings of their own; freed memory (up to a bound) stays for
// the next use; and the heap grows in one step that the kernel may back
// with large pages.  A large page backs a range only when nothing in it
// was touched before the advice: the allocator writes the heads of its free
// blocks, so the step starts a few pages below a large page's boundary (the
// bytes skipped to get there the allocator takes for another's and leaves
// be) and its first block is too small to reach the boundary.
static void prepare_heap() {
  constexpr size_t step = size_t(32) << 20;
  constexpr uintptr_t large_page = uintptr_t(2) << 20;
  constexpr uintptr_t lead = uintptr_t(4) << 12;
  // The free end of the heap goes back to the kernel, so that a small
  // block makes the heap grow.
  malloc_trim(0);
  // The largest threshold the allocator takes.
  mallopt(M_MMAP_THRESHOLD, int(size_t(32) << 20));
  mallopt(M_TRIM_THRESHOLD, int(size_t(64) << 20));
  mallopt(M_TOP_PAD, int(step));
  uintptr_t before = reinterpret_cast<uintptr_t>(sbrk(0));
  size_t top = mallinfo2().keepcost;
  if (before == uintptr_t(-1) || top >= lead / 2)
    return;
  uintptr_t from = (before + lead + large_page - 1) & ~(large_page - 1);
  if (sbrk(intptr_t(from - lead - before)) == reinterpret_cast<void *>(-1))
    return;
  void *volatile grow = malloc(top + 64);
  free(grow);
  uintptr_t after = reinterpret_cast<uintptr_t>(sbrk(0));
  if (after > from && after - from >= large_page)
    madvise(reinterpret_cast<void *>(from), after - from, MADV_HUGEPAGE);
}

// A standard stream that whoever started the debugger left closed would be
// taken by the first file or pipe opened: standard input became the event
// loop's own wake-up pipe, which never ends, and the session waited for
// ever.  Each closed one is opened on the null device first, so that input
// ends at once and output goes nowhere.
static void open_closed_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

int kvt_main(main_arguments *args) {
  open_closed_standard_streams();
  prepare_heap();
  use_windows = args->use_windows;
  xmalloc_set_failure_hook(kvt_nomem_hook);
  catch_errors(captured_main, args, "", mask_all);
  return 1;
}
