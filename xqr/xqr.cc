// main of the compiler drivers xqr, morvik and pqz: decode the command
// line, assemble the specs, answer the queries, compile every input
// through the compiler table and run the link step.
#include "libmerrow/filenames.h"
#include "libmerrow/libmerrow.h"
#include "libpqz/diagnostic.h"
#include "libpqz/intl.h"
#include "libpqz/opts.h"
#include "libpqz/unlocked-io.h"
#include "libpqz/version.h"
#include "xqr/compare-debug.h"
#include "xqr/driver-options.h"
#include "xqr/execute.h"
#include "xqr/lang-specific.h"
#include "xqr/multilib.h"
#include "xqr/search.h"
#include "xqr/spec.h"
#include "xqr/specs.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char configuration_line[] = "../configure --target=arm-tamborvale-eabi --prefix=/tambor";

// main runs these in array order through do_self_spec, after the spec files are read and before
// the switches are validated, so a switch added or dropped here counts as if it had been typed.
// With -fopenmp, the last entry adds -pthread.
const char *const self_specs[] = {
    "%{fdump-final-insns:-fdump-final-insns=.} %<fdump-final-insns",
    "",
    "",
    "%{fopenmp|ftree-parallelize-loops=*: -pthread}",
};

// Both accessors index the slots without a range check. They are meaningful once main has copied
// the defaults into global_options; a null string is how main tells that a query option was not
// given.
int opt_value(int var) { return global_options.slots[var].value; }
const char *opt_string(int var) { return global_options.slots[var].string; }

// The options part of the usage text; the entry marked 1 is left out
// under -v.
const struct {
  // N_ merely marks the text for the message catalogue, because a static initializer is no place
  // to translate; display_help does the lookup with _ when it prints.
  const char *text;
  int only_without_verbose;
} usage_lines[] = {
    {N_("Options:\n"), 0},
    {N_("  -pass-exit-codes         Exit with highest error code from a phase\n"), 0},
    {N_("  --help                   Display this information\n"), 0},
    {N_("  --target-help            Display target specific command line options\n"), 0},
    {N_("  --help={target|optimizers|warnings|params|[^]{joined|separate|undocumented}}[,...]\n"), 0},
    {N_("                           Display specific types of command line options\n"), 0},
    {N_("  (Use '-v --help' to display command line options of sub-processes)\n"), 1},
    {N_("  --version                Display compiler version information\n"), 0},
    {N_("  -dumpspecs               Display all of the built in spec strings\n"), 0},
    {N_("  -dumpversion             Display the version of the compiler\n"), 0},
    {N_("  -dumpmachine             Display the compiler's target processor\n"), 0},
    {N_("  -print-search-dirs       Display the directories in the compiler's search path\n"), 0},
    {N_("  -print-libxqr-file-name  Display the name of the compiler's companion library\n"), 0},
    {N_("  -print-file-name=<lib>   Display the full path to library <lib>\n"), 0},
    {N_("  -print-prog-name=<prog>  Display the full path to compiler component <prog>\n"), 0},
    {N_("  -print-multi-directory   Display the root directory for versions of libxqr\n"), 0},
    {N_("  -print-multi-lib         Display the mapping between command line options and\n" "                           multiple library search directories\n"), 0},
    {N_("  -print-multi-os-directory Display the relative path to OS libraries\n"), 0},
    {N_("  -print-sysroot           Display the target libraries directory\n"), 0},
    {N_("  -print-sysroot-headers-suffix Display the sysroot suffix used to find headers\n"), 0},
    {N_("  -Wa,<options>            Pass comma-separated <options> on to the assembler\n"), 0},
    {N_("  -Wp,<options>            Pass comma-separated <options> on to the preprocessor\n"), 0},
    {N_("  -Wl,<options>            Pass comma-separated <options> on to the linker\n"), 0},
    {N_("  -Xassembler <arg>        Pass <arg> on to the assembler\n"), 0},
    {N_("  -Xpreprocessor <arg>     Pass <arg> on to the preprocessor\n"), 0},
    {N_("  -Xlinker <arg>           Pass <arg> on to the linker\n"), 0},
    {N_("  -save-temps              Do not delete intermediate files\n"), 0},
    {N_("  -save-temps=<arg>        Do not delete intermediate files\n"), 0},
    {N_("  -no-canonical-prefixes   Do not canonicalize paths when building relative\n" "                           prefixes to other xqr components\n"), 0},
    {N_("  -pipe                    Use pipes rather than intermediate files\n"), 0},
    {N_("  -time                    Time the execution of each subprocess\n"), 0},
    {N_("  -specs=<file>            Override built-in specs with the contents of <file>\n"), 0},
    {N_("  -std=<standard>          Assume that the input sources are for <standard>\n"), 0},
    {N_("  --sysroot=<directory>    Use <directory> as the root directory for headers\n" "                           and libraries\n"), 0},
    {N_("  -B <directory>           Add <directory> to the compiler's search paths\n"), 0},
    {N_("  -v                       Display the programs invoked by the compiler\n"), 0},
    {N_("  -###                     Like -v but options quoted and commands not executed\n"), 0},
    {N_("  -E                       Preprocess only; do not compile, assemble or link\n"), 0},
    {N_("  -S                       Compile only; do not assemble or link\n"), 0},
    {N_("  -c                       Compile and assemble, but do not link\n"), 0},
    {N_("  -o <file>                Place the output into <file>\n"), 0},
    {N_("  -x <language>            Specify the language of the following input files\n" "                           Permissible languages include: c c++ assembler none\n" "                           'none' means revert to the default behavior of\n" "                           guessing the language based on the file's extension\n"), 0},
};

// The table entries go out through fputs, not printf, so a percent sign in one needs no escaping.
// The bug-report lines are left to main, which prints them at different points with and without
// -v.
void display_help() {
  printf(_("Usage: %s [options] file...\n"), progname);
  for (const auto &line : usage_lines)
    if (!(line.only_without_verbose && opt_value(VAR_v)))
      fputs(_(line.text), stdout);
  printf(_("\nOptions starting with -g, -f, -m, -O, -W, or --param are automatically\n"
           " passed on to the various sub-processes invoked by %s.  In order to pass\n"
           " other options on to these processes the -W<letter> options must be used.\n"),
         progname);
}

// Expands a suffix spec into its single word, if any.
const char *single_word_spec(const char *name, const char *error_text) {
  // Yields null for an empty spec, a failed expansion, no words or several words; several words
  // are also reported as an error. Callers take null as "keep the present setting".
  const char *text = *lookup_spec(name);
  // The empty text is ruled out first: argbuf is worth reading only after do_spec_2 has run on
  // this spec and returned 0, otherwise its words could belong to an earlier expansion.
  if (*text == '\0' || do_spec_2(text) != 0)
    return nullptr;
  if (VEC_length(argbuf) > 1)
    error(error_text);
  else if (VEC_length(argbuf) == 1)
    return argbuf->vec[0];
  return nullptr;
}

} // namespace

// The expanded argument vector, referred to until the end.
char **xqr_argv = nullptr;

// Returns 0 for success and for an answered query, 2 after a caught signal, otherwise 1 or the
// highest phase status. The setup steps depend on their order, since the later ones read specs,
// prefixes and switches that the earlier ones put in place.
int main(int argc, char **argv) {
  // Walks back from the terminating null to the last slash: "/tambor/bin/xqr" gives "xqr", and a
  // name without a slash is kept whole because the walk stops at argv[0].
  const char *p = argv[0] + std::strlen(argv[0]);
  while (p != argv[0] && p[-1] != '/')
    --p;
  progname = p;
  xmalloc_set_program_name(progname);

  char **old_argv = argv;
  expandargv(&argc, &argv);
  // expandargv gets the address of argv, so a changed pointer shows that the vector was replaced
  // by an expanded one.
  if (argv != old_argv)
    at_file_supplied = 1;
  xqr_argv = argv;

  // The defaults go in before the command line is handled; copying them later would wipe out the
  // values it sets.
  global_options = global_options_init;
  // The switches refer to the decoded texts until the end.
  static cl_decoded_option *decoded_options;
  unsigned int decoded_options_count;
  decode_cmdline_options_to_array(static_cast<unsigned>(argc), const_cast<const char **>(argv), CL_DRIVER,
                                  &decoded_options, &decoded_options_count);
  unlock_std_streams();
  xqr_init_libintl();
  diagnostic_initialize(global_dc, 0);

  // Registered before the command line is processed, so that an early exit() also removes
  // temporary files.
  if (std::atexit(delete_temp_files) != 0)
    fatal_error("atexit failed");
  install_cleanup_handlers();
  // An ignored SIGCHLD can be inherited from the parent process; children would then be discarded
  // on exit and waiting for their status would fail.
  signal(SIGCHLD, SIG_DFL);

  alloc_args();
  process_command(decoded_options_count, decoded_options);

  init_compilers();
  // Spec files: the one beside the libraries, then the machine's.
  char *specs_file = find_a_file(&startfile_prefixes, "specs", R_OK, true);
  // Finding no specs file is not an error; init_spec is called instead.
  if (specs_file != nullptr)
    read_specs(specs_file, true, false);
  else
    init_spec();
  // The parts are joined without adding a separator, so both prefixes must bring their own
  // trailing slash. The access test makes this file optional.
  std::string machine_specs = std::string(standard_exec_prefix) + just_machine_suffix + "specs";
  if (access(machine_specs.c_str(), R_OK) == 0)
    read_specs(machine_specs.c_str(), true, false);

  for (const char *self : self_specs)
    do_self_spec(self);
  if (compare_debug != 0)
    compare_debug_prepare();

  // Applies when the cross_compile spec starts with '0' and there is a prefix to add; a value of
  // "1" skips it.
  if (*lookup_spec("cross_compile")[0] == '0' && *lookup_spec("md_exec_prefix")[0] != '\0')
    add_prefix(&exec_prefixes, *lookup_spec("md_exec_prefix"), "XQR", 1, 0, 0);

  if (const char *w = single_word_spec("sysroot_suffix_spec", "spec failure: more than one arg to SYSROOT_SUFFIX_SPEC"))
    target_sysroot_suffix = w;
  // With a system root, the link spec is extended at the front: "X" becomes "%(sysroot_spec) X".
  // Without one it stays untouched.
  if (target_system_root != nullptr) {
    const char **link = lookup_spec("link");
    set_spec("link", (std::string("%(sysroot_spec) ") + *link).c_str(), false);
  }
  if (const char *w = single_word_spec("sysroot_hdrs_suffix_spec",
                                       "spec failure: more than one arg to SYSROOT_HEADERS_SUFFIX_SPEC"))
    target_sysroot_hdrs_suffix = w;

  // The standard start-file directories (this is a cross toolchain).
  add_sysrooted_prefix(&startfile_prefixes, "/lib/", "HEXKIT", 1, 0, 1);
  add_sysrooted_prefix(&startfile_prefixes, "/usr/lib/", "HEXKIT", 1, 0, 1);

  // User spec files are read in list order and after the standard ones. This comes after the
  // start-file directories are added, because those are searched for the file; if the search
  // fails, the name is used as given.
  for (user_specs *u = user_specs_head; u != nullptr; u = u->next) {
    char *filename = find_a_file(&startfile_prefixes, u->filename, R_OK, true);
    read_specs(filename != nullptr ? filename : u->filename, false, true);
  }

  // concat takes pieces up to the null pointer, which must stay last. A prefix "/p/" with machine
  // "m" and version "1.0" becomes "/p/m/1.0/".
  if (xqr_exec_prefix != nullptr)
    xqr_exec_prefix = concat(xqr_exec_prefix, spec_machine, "/", spec_version, "/", nullptr);

  // The loop further down reports each switch whose validated flag is still clear, so this has to
  // run before it.
  validate_all_switches();
  set_multilib_dir();

  xputenv(concat("COLLECT_XQR=", argv[0], nullptr));
  // When pellin is not found as an executable, both the spec and the environment variable are
  // simply left unset.
  if (char *lto_wrapper = find_a_file(&exec_prefixes, "pellin", X_OK, false)) {
    set_spec("lto_wrapper", lto_wrapper, false);
    xputenv(concat("COLLECT_LTO_WRAPPER=", lto_wrapper, nullptr));
  }

  for (int i = 0; i < n_switches; i++)
    if (!switches[i].validated)
      error("unrecognized option %<-%s%>", switches[i].part1);

  // The queries: only the first one given is answered.
  if (opt_value(VAR_print_search_dirs)) {
    // The user's prefix already had machine and version appended above, hence the empty second
    // part; the standard prefix still needs machine_suffix.
    if (xqr_exec_prefix != nullptr)
      printf(_("install: %s%s\n"), xqr_exec_prefix, "");
    else
      printf(_("install: %s%s\n"), standard_exec_prefix, machine_suffix);
    printf(_("programs: %s\n"), build_search_list(&exec_prefixes, "", false, false));
    printf(_("libraries: %s\n"), build_search_list(&startfile_prefixes, "", false, true));
    return 0;
  }
  if (const char *name = opt_string(VAR_print_file_name_eq)) {
    printf("%s\n", find_file(name));
    return 0;
  }
  if (const char *name = opt_string(VAR_print_prog_name_eq)) {
    // A program that is not found is printed under the name asked for, so the caller gets a usable
    // word either way. Freeing a null result is harmless.
    char *newname = find_a_file(&exec_prefixes, name, X_OK, false);
    printf("%s\n", newname != nullptr ? newname : name);
    std::free(newname);
    return 0;
  }
  if (opt_value(VAR_print_multi_lib)) {
    print_multilib_info();
    return 0;
  }
  if (opt_value(VAR_print_multi_directory)) {
    puts(multilib_dir != nullptr ? multilib_dir : ".");
    return 0;
  }
  if (opt_value(VAR_print_sysroot)) {
    // Without a system root nothing is printed, not even a newline, and the exit status is still
    // 0.
    if (target_system_root != nullptr) {
      fputs(target_system_root, stdout);
      if (target_sysroot_suffix != nullptr)
        fputs(target_sysroot_suffix, stdout);
      putchar('\n');
    }
    return 0;
  }
  if (opt_value(VAR_print_multi_os_directory)) {
    puts(multilib_os_dir != nullptr ? multilib_os_dir : ".");
    return 0;
  }
  if (opt_value(VAR_print_sysroot_headers_suffix)) {
    // An empty spec means the suffix was not configured, which is fatal. A configured spec that
    // expands to no word prints an empty line instead.
    if (*lookup_spec("sysroot_hdrs_suffix_spec")[0] == '\0')
      fatal_error("not configured with sysroot headers suffix");
    puts(target_sysroot_hdrs_suffix != nullptr ? target_sysroot_hdrs_suffix : "");
    return 0;
  }

  bool verbose = opt_value(VAR_v) != 0;
  if (print_help_list) {
    display_help();
    // Plain --help ends here. Under -v the run goes on so that the sub-processes can add their
    // help, and the flush keeps this text ahead of theirs.
    if (!verbose) {
      printf(_("\nFor bug reporting instructions, please see:\n"));
      printf("%s.\n", bug_report_url);
      return 0;
    }
    fputc('\n', stdout);
    fflush(stdout);
  }
  if (print_version) {
    printf(_("%s %s%s\n"), progname, pkgversion_string, version_string);
    printf("Copyright %s 2010 The Tambor Project.\n", _("(C)"));
    fputs(_("This is free software; see the source for copying conditions.  There is NO\n"
            "warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n\n"),
          stdout);
    if (!verbose)
      return 0;
    fputc('\n', stdout);
    fflush(stdout);
  }
  if (verbose) {
    fnotice(stderr, "Target: %s\n", spec_machine);
    fnotice(stderr, "Configured with: %s\n", configuration_line);
    fnotice(stderr, "Thread model: %s\n", "single");
    std::string version = version_string;
    // Compares the part before the first blank: "4.5.1 beta" counts as "4.5.1". Without a blank,
    // find returns npos and substr yields the whole string.
    if (version.substr(0, version.find(' ')) == compiler_version)
      fnotice(stderr, "xqr version %s %s\n", version_string, pkgversion_string);
    else
      fnotice(stderr, "xqr driver version %s %sexecuting xqr version %s\n", version_string, pkgversion_string,
              compiler_version);
    // -v without inputs is a complete request, so it ends in success before the check for missing
    // inputs.
    if (n_infiles == 0)
      return 0;
  }

  // Inputs the driver added itself do not count: with two added and n_infiles at 2, the user named
  // none.
  if (n_infiles == added_libraries)
    fatal_error("no input files");

  // Compile every input.
  int n_outfiles = n_infiles + lang_specific_extra_outfiles;
  // Zeroed slots matter, since a null entry means "no output" when linker inputs are counted. The
  // size is kept at one or more.
  outfiles = static_cast<const char **>(xcalloc(static_cast<size_t>(n_outfiles > 0 ? n_outfiles : 1),
                                                sizeof(const char *)));
  std::vector<char> explicit_link_files(static_cast<size_t>(n_infiles > 0 ? n_infiles : 1), 0);
  combine_inputs = have_o || opt_value(VAR_fwpa) != 0;

  int lang_n_infiles = 0;
  for (int i = 0; i < n_infiles; i++) {
    compiler_entry *compiler =
        lookup_compiler(infiles[i].name, std::strlen(infiles[i].name), infiles[i].language);
    // One compiler that cannot combine inputs switches combining off for the whole run; an input
    // without a compiler does not affect it.
    if (compiler != nullptr && compiler->combinable == 0)
      combine_inputs = false;
    // Once one input has been counted, an input with an explicit language and a different compiler
    // gets that compiler but is not counted. Others with a compiler are counted, and those without
    // one go to the linker.
    if (lang_n_infiles > 0 && compiler != input_file_compiler && infiles[i].language != nullptr &&
        infiles[i].language[0] != '*') {
      infiles[i].incompiler = compiler;
    } else if (compiler != nullptr) {
      lang_n_infiles++;
      input_file_compiler = compiler;
      infiles[i].incompiler = compiler;
    } else {
      explicit_link_files[static_cast<size_t>(i)] = 1;
      infiles[i].incompiler = nullptr;
    }
    infiles[i].compiled = false;
    infiles[i].preprocessed = false;
  }
  // For "-c -o x.o a.c b.c" the count is 2. have_o turned combining on, so this is fatal only if a
  // compiler with combinable 0 turned it off again.
  if (!combine_inputs && have_c && have_o && lang_n_infiles > 1)
    fatal_error("cannot specify -o with -c, -S or -E with multiple files");

  for (int i = 0; i < n_infiles; i++) {
    int this_file_error = 0;
    input_file_number = i;
    set_input(infiles[i].name);
    if (infiles[i].compiled)
      continue;
    // The input's own name is the initial output, which is how an object file or library reaches
    // the link step under its own name.
    outfiles[i] = xqr_input_filename;
    // Looked up again because the loop above left input_file_compiler at the last input it
    // counted, not at this one.
    input_file_compiler = lookup_compiler(infiles[i].name, input_filename_length, infiles[i].language);
    if (input_file_compiler == nullptr) {
      explicit_link_files[static_cast<size_t>(i)] = 1;
    } else if (input_file_compiler->spec[0] == '#') {
      // A spec starting with '#' is a placeholder whose remaining text is the language to name:
      // "#Foo" reports that the Foo compiler is not installed.
      error("%s: %s compiler not installed on this system", xqr_input_filename, &input_file_compiler->spec[1]);
      this_file_error = 1;
    } else {
      if (compare_debug_compile(input_file_compiler->spec))
        this_file_error = 1;
      infiles[i].compiled = true;
    }
    // A failed input takes its partial outputs with it.
    if (this_file_error) {
      delete_failure_queue();
      // Counting the error makes seen_error hold, which blocks the link, while the loop still goes
      // on to the remaining inputs.
      global_dc->diagnostic_count[DK_ERROR]++;
    }
    // Emptied after each input, so that a later failure cannot delete the outputs of inputs that
    // succeeded.
    clear_failure_queue();
  }

  for (int i = 0; i < n_infiles; i++)
    if (infiles[i].language != nullptr && infiles[i].language[0] != '*') {
      // Makes the first input with a real explicit language current again for the link specs; if
      // there is none, the last input stays current.
      set_input(infiles[i].name);
      break;
    }

  if (!seen_error()) {
    // One past the last input is the first of the extra output slots. The C driver reserves none
    // and its hook returns 0.
    input_file_number = n_infiles;
    if (lang_specific_pre_link() != 0)
      global_dc->diagnostic_count[DK_ERROR]++;
  }

  int num_linker_inputs = 0;
  for (int i = 0; i < n_infiles; i++)
    if (explicit_link_files[static_cast<size_t>(i)] || outfiles[i] != nullptr)
      num_linker_inputs++;

  if (num_linker_inputs > 0 && !seen_error() && print_subprocess_help != 2) {
    const char **linker = lookup_spec("linker");
    // Falls back to plain ld when vendrel is not installed. The path found is freed because only
    // its existence matters here.
    if (std::strcmp(*linker, "vendrel") == 0) {
      char *found = find_a_file(&exec_prefixes, "vendrel", X_OK, false);
      if (found == nullptr)
        set_spec("linker", "ld", false);
      std::free(found);
    }
    for (int i = 0; i < n_switches; i++)
      if (std::strcmp(switches[i].part1, "fuse-linker-plugin") == 0) {
        // The first matching switch settles the matter, live or not. If it is live, both the
        // plugin and libxqr.a must be found.
        if (check_live_switch(i, -1)) {
          char *plugin = find_a_file(&exec_prefixes, "libsorvat.so", R_OK, false);
          if (plugin == nullptr)
            fatal_error("-fuse-linker-plugin, but libsorvat.so not found");
          set_spec("linker_plugin_file", plugin, false);
          char *lib = find_a_file(&startfile_prefixes, "libxqr.a", R_OK, true);
          if (lib == nullptr)
            fatal_error("could not find libxqr.a");
          set_spec("lto_libxqr", lib, false);
        }
        break;
      }
    set_spec("lto_xqr", argv[0], false);
    // Exported before the link command runs, so that the linker process inherits both search
    // paths.
    putenv_from_prefixes(&exec_prefixes, "COMPILER_PATH", false);
    putenv_from_prefixes(&startfile_prefixes, "LIBRARY_PATH", true);
    if (print_subprocess_help == 1) {
      printf(_("\nLinker options\n==============\n\n"));
      printf(_("Use \"-Wl,OPTION\" to pass \"OPTION\" to the linker.\n\n"));
      fflush(stdout);
    }
    // An unchanged count after do_spec shows that no link command ran. With "-c a.c foo.o", foo.o
    // is then warned about but a.c is not, as it had a compiler.
    int before = execution_count;
    if (do_spec(link_command_spec) < 0)
      global_dc->diagnostic_count[DK_ERROR] = 1;
    if (execution_count == before && !seen_error())
      for (int i = 0; i < n_infiles; i++)
        if (explicit_link_files[static_cast<size_t>(i)] &&
            !(infiles[i].language != nullptr && infiles[i].language[0] == '*'))
          warning(0, "%s: linker input file unused because linking not done", outfiles[i]);
  }

  // The queue was emptied after each input, so what remains here comes from the later steps;
  // objects compiled successfully are kept.
  if (seen_error())
    delete_failure_queue();
  // The atexit handler calls this again when main returns, so it must tolerate a second call.
  delete_temp_files();

  // Reached for --help with -v, where the closing lines had to wait until the sub-processes had
  // printed theirs.
  if (print_help_list) {
    printf("%s", _("\nFor bug reporting instructions, please see:\n"));
    printf("%s\n", bug_report_url);
  }

  // Tested before the errors, so a signal gives 2 even if errors were counted as well.
  if (signal_count != 0)
    return 2;
  if (seen_error())
    return opt_value(VAR_pass_exit_codes) ? greatest_status : 1;
  return 0;
}
