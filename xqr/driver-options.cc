/*
 * Turns the decoded command line and the environment into the tables the driver works from:
 * switches, input files, option lists for the tools, and search prefixes. process_command does
 * this in order: it settles the install prefixes, lets the language hook rewrite the command line,
 * passes each option through read_cmdline_option to driver_handle_option, then resolves options
 * that depend on one another and closes the tables. The tables hold plain pointers, so texts made
 * here go into pools that last until the driver ends. set_input and set_collect_xqr_options work
 * on a single input and on the finished switches.
 */
#include "xqr/driver-options.h"

#include "libmerrow/filenames.h"
#include "libmerrow/libmerrow.h"
#include "libpqz/diagnostic.h"
#include "libpqz/unlocked-io.h"
#include "libpqz/version.h"
#include "xqr/execute.h"
#include "xqr/lang-specific.h"
#include "xqr/prefix.h"
#include "xqr/search.h"
#include "xqr/spec.h"
#include "xqr/specs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

// Grown by xrealloc, so a pointer to an entry is good only until the next alloc_switch(). The
// first member of an entry lacks the leading dash.
switch_entry *switches = nullptr;
int n_switches = 0;
int n_switches_alloc = 0;
infile_entry *infiles = nullptr;
int n_infiles = 0;
int n_infiles_alloc = 0;
VEC<const_char_p> *linker_options = nullptr;
VEC<const_char_p> *assembler_options = nullptr;
VEC<const_char_p> *preprocessor_options = nullptr;

int print_version = 0;
int print_subprocess_help = 0;
int target_system_root_changed = 0;
int have_c = 0;
int have_o = 0;
const char *save_temps_prefix = nullptr;
size_t save_temps_length = 0;
const char *spec_lang = nullptr;
// The number of input files when -x with a language was last seen; still equal at the end, it
// shows that no file followed.
int last_language_n_infiles = 0;
// 0 is off and 1 on; 2 and 3 last only within process_command, for a setting taken from the
// environment. A negative value marks the second compilation.
int compare_debug = 0;
int compare_debug_second = 0;
const char *compare_debug_opt = nullptr;
user_specs *user_specs_head = nullptr;
user_specs *user_specs_tail = nullptr;
int added_libraries = 0;
cl_decoded_option *decoded_command_line = nullptr;
const char *compiler_version = nullptr;
const char *xqr_exec_prefix = nullptr;
const char *xqr_libexec_prefix = nullptr;

const char *const standard_exec_prefix = "/tambor/lib/xqr/";
const char *const standard_libexec_prefix = "/tambor/libexec/xqr/";
const char *const standard_bindir_prefix = "/tambor/bin/";
// Leads from the versioned directory back to the root of the install: from
// /tambor/lib/xqr/arm-tamborvale-eabi/4.6.0/ four steps up is /tambor/.
const char *const tooldir_base_prefix = "../../../../";
const char *const spec_machine = "arm-tamborvale-eabi";
const char *const spec_version = "4.6.0";

const char *xqr_input_filename = nullptr;
size_t input_filename_length = 0;
const char *input_basename = nullptr;
size_t basename_length = 0;
size_t suffixed_basename_length = 0;
const char *input_suffix = nullptr;
int input_stat_set = 0;


namespace {

// Texts made by the pass live until the driver ends.
std::deque<std::string> text_pool;
// Each argument list has its own heap block, so the data() pointers kept in switches survive later
// additions.
std::deque<std::vector<const char *>> args_pool;

const char *keep(std::string text) {
  text_pool.push_back(std::move(text));
  return text_pool.back().c_str();
}

// Takes over a text from malloc.
const char *keep_malloced(char *text) {
  if (text == nullptr)
    return nullptr;
  const char *kept = keep(text);
  std::free(text);
  return kept;
}

constexpr int PREFIX_PRIORITY_B_OPT = 0;
constexpr int PREFIX_PRIORITY_LAST = 1;

// OPTION need not end at LEN, as with one part of a comma list, so the text is copied with its own
// terminator.
void add_to_list(VEC<const_char_p> *&list, const char *option, int len) {
  VEC_safe_push_heap(list, keep(std::string(option, static_cast<size_t>(len))), "VEC(char_p,heap)");
}

// Splits ARG at every comma, each part (possibly empty) to ADD.
template <class F> void split_at_commas(const char *arg, F add) {
  const char *start = arg;
  for (const char *p = arg;; p++)
    if (*p == ',' || *p == '\0') {
      add(start, static_cast<int>(p - start));
      if (*p == '\0')
        break;
      start = p + 1;
    }
}

void save_canonical(const cl_decoded_option *decoded, bool validated) {
  save_switch(decoded->canonical_option[0], decoded->canonical_option_num_elements - 1,
              &decoded->canonical_option[1], validated);
}

// Splits a colon-separated list of directories from the environment.
template <class F> void for_each_path_element(const char *value, F add) {
  if (value == nullptr)
    return;
  const char *start = value;
  for (const char *p = value;; p++)
    if (*p == ':' || *p == '\0') {
      std::string dir(start, static_cast<size_t>(p - start));
      // An empty element stands for the current directory, and each result ends in a slash because
      // names are appended directly: a::b/ gives a/, ./ and b/.
      if (dir.empty())
        dir = "./";
      else if (dir.back() != '/')
        dir += '/';
      add(dir.c_str());
      if (*p == '\0')
        break;
      start = p + 1;
    }
}

cl_option_handlers handlers;

void driver_post_handling_callback(const cl_decoded_option *, unsigned int) {}

} // namespace

void set_option_handlers(cl_option_handlers *h) {
  h->unknown_option_callback = driver_unknown_option_callback;
  h->wrong_lang_callback = driver_wrong_lang_callback;
  h->post_handling_callback = driver_post_handling_callback;
  h->num_handlers = 1;
  h->handlers[0].handler = driver_handle_option;
  h->handlers[0].mask = CL_DRIVER;
}

namespace {

// The tools behind the driver get the help request too, so that each can print its own part.
void add_help_option(const char *text) {
  if (is_pqz_driver)
    add_preprocessor_option(text, static_cast<int>(std::strlen(text)));
  add_assembler_option(text, static_cast<int>(std::strlen(text)));
  add_linker_option(text, static_cast<int>(std::strlen(text)));
}

} // namespace

void alloc_switch() {
  // Room for one entry beyond the next is kept: with 16 allocated, the table grows when 15 are in
  // use. The closing null entry depends on calling this first.
  if (n_switches_alloc == 0 || n_switches + 1 >= n_switches_alloc) {
    n_switches_alloc = n_switches_alloc == 0 ? 16 : n_switches_alloc * 2;
    switches = static_cast<switch_entry *>(xrealloc(switches, n_switches_alloc * sizeof(switch_entry)));
  }
}

void alloc_infile() {
  if (n_infiles_alloc == 0 || n_infiles + 1 >= n_infiles_alloc) {
    n_infiles_alloc = n_infiles_alloc == 0 ? 16 : n_infiles_alloc * 2;
    infiles = static_cast<infile_entry *>(xrealloc(infiles, n_infiles_alloc * sizeof(infile_entry)));
  }
}

void save_switch(const char *opt, size_t n_args, const char *const *args, bool validated) {
  alloc_switch();
  switch_entry &s = switches[n_switches];
  // Only the pointer past the dash is stored, so OPT must live as long as the table. The argument
  // array is copied and ends in null, but the argument texts are not copied.
  s.part1 = opt + 1;
  if (n_args == 0) {
    s.args = nullptr;
  } else {
    args_pool.emplace_back(args, args + n_args);
    args_pool.back().push_back(nullptr);
    s.args = args_pool.back().data();
  }
  s.live_cond = 0;
  s.validated = validated;
  s.ordering = 0;
  n_switches++;
}

// A language starting with * marks an item for the linker, which compile_input_file_p() then turns
// down.
void add_infile(const char *name, const char *language) {
  alloc_infile();
  infiles[n_infiles] = infile_entry{name, language, nullptr, false, false};
  n_infiles++;
}

void add_linker_option(const char *option, int len) { add_to_list(linker_options, option, len); }
void add_assembler_option(const char *option, int len) { add_to_list(assembler_options, option, len); }
void add_preprocessor_option(const char *option, int len) { add_to_list(preprocessor_options, option, len); }

bool driver_unknown_option_callback(const cl_decoded_option *decoded) {
  save_canonical(decoded, false);
  return false;
}

void driver_wrong_lang_callback(const cl_decoded_option *decoded, unsigned int) {
  const cl_option *option = &cl_options[decoded->opt_index];
  if ((option->flags & CL_REJECT_DRIVER) != 0)
    error("unrecognized command line option %qs", decoded->orig_option_with_args_text);
  else
    driver_unknown_option_callback(decoded);
}

bool driver_handle_option(xqr_options *opts, xqr_options *opts_set, const cl_decoded_option *decoded,
                          unsigned int, int kind, location_t loc, const cl_option_handlers *h,
                          diagnostic_context *dc) {
  (void)h;
  // The handler writes to the global options directly, so a call for another set would change the
  // wrong one.
  if (opts != &global_options || opts_set != &global_options_set || kind != DK_UNSPECIFIED ||
      loc != UNKNOWN_LOCATION || dc != global_dc)
    fancy_abort(__FILE__, __LINE__, "driver_handle_option");
  size_t opt_index = decoded->opt_index;
  const char *arg = decoded->arg;
  int value = decoded->value;
  // do_save sends the option to switches at the end; a case that files it elsewhere turns this
  // off.
  bool do_save = true, validated = false;
  const char *compare_debug_replacement_opt = nullptr;

  switch (opt_index) {
  case OPT____:
    verbose_only_flag++;
    global_options.slots[VAR_v].value = 1;
    do_save = false;
    break;
  case OPT__help:
    print_help_list = 1;
    add_help_option("--help");
    break;
  case OPT__target_help:
    print_subprocess_help = 1;
    add_help_option("--target-help");
    break;
  case OPT__version:
    print_version = 1;
    add_help_option("--version");
    break;
  case OPT__help_eq:
    print_subprocess_help = 2;
    break;
  case OPT__sysroot_eq:
    target_system_root = arg;
    target_system_root_changed = 1;
    do_save = false;
    break;
  case OPT_B: {
    const char *dir = arg;
    size_t len = std::strlen(arg);
    // A directory gets its slash, anything else stays a plain text prefix: -Btools with a
    // directory tools gives tools/, while -Barm- can lead to arm-as.
    if (len != 0 && arg[len - 1] != '/' && is_directory(arg, false))
      dir = concat(arg, "/", nullptr);
    add_prefix(&exec_prefixes, dir, nullptr, PREFIX_PRIORITY_B_OPT, 0, 0);
    add_prefix(&startfile_prefixes, dir, nullptr, PREFIX_PRIORITY_B_OPT, 0, 0);
    add_prefix(&include_prefixes, dir, nullptr, PREFIX_PRIORITY_B_OPT, 0, 0);
    if (dir != arg)
      std::free(const_cast<char *>(dir));
    validated = true;
    break;
  }
  case OPT_L: {
    save_switch(keep(std::string("-L") + arg), 0, nullptr, false);
    do_save = false;
    break;
  }
  case OPT_l:
    // Libraries join the input files because their place among the objects matters to the linker.
    add_infile(keep(std::string("-l") + arg), "*");
    do_save = false;
    break;
  case OPT_Wa_:
    split_at_commas(arg, add_assembler_option);
    do_save = false;
    break;
  case OPT_Wp_:
    split_at_commas(arg, add_preprocessor_option);
    do_save = false;
    break;
  case OPT_Wl_:
    split_at_commas(arg, [](const char *p, int len) { add_infile(keep(std::string(p, static_cast<size_t>(len))), "*"); });
    do_save = false;
    break;
  case OPT_Xassembler:
    add_assembler_option(arg, static_cast<int>(std::strlen(arg)));
    do_save = false;
    break;
  case OPT_Xpreprocessor:
    add_preprocessor_option(arg, static_cast<int>(std::strlen(arg)));
    do_save = false;
    break;
  case OPT_Xlinker:
    add_infile(arg, "*");
    do_save = false;
    break;
  case OPT_dumpmachine:
    std::printf("%s\n", spec_machine);
    std::exit(0);
  case OPT_dumpversion:
    std::printf("%s\n", spec_version);
    std::exit(0);
  case OPT_dumpspecs:
    dump_specs();
    std::exit(0);
  case OPT_fcompare_debug:
  case OPT_fcompare_debug_eq:
    if (opt_index == OPT_fcompare_debug) {
      if (value != 0) {
        // The short form is stored in the long spelling, with -gtoggle as its default options.
        compare_debug_replacement_opt = "-fcompare-debug=-gtoggle";
        arg = "-gtoggle";
      } else {
        compare_debug_replacement_opt = "-fcompare-debug=";
        arg = "";
      }
    } else {
      compare_debug_replacement_opt = decoded->canonical_option[0];
    }
    if (decoded->canonical_option_num_elements != 1 || arg == nullptr)
      fancy_abort(__FILE__, __LINE__, "driver_handle_option");
    compare_debug = 1;
    compare_debug_opt = arg;
    save_switch(compare_debug_replacement_opt, 0, nullptr, false);
    return true;
  case OPT_fcompare_debug_second:
    compare_debug_second = 1;
    break;
  case OPT_o:
    have_o = 1;
    // This is the whole output name for now; process_command() shortens or drops it once
    // -save-temps is known.
    save_temps_prefix = arg;
    break;
  case OPT_print_libxqr_file_name:
    global_options.slots[VAR_print_file_name_eq].string = "libxqr.a";
    do_save = false;
    break;
  case OPT_save_temps:
    save_temps_flag = 1;
    validated = true;
    break;
  case OPT_save_temps_eq:
    if (std::strcmp(arg, "cwd") == 0)
      save_temps_flag = 1;
    else if (std::strcmp(arg, "obj") == 0 || std::strcmp(arg, "object") == 0)
      save_temps_flag = 2;
    else
      fatal_error("%qs is an unknown -save-temps option", decoded->orig_option_with_args_text);
    break;
  case OPT_specs_eq: {
    user_specs *user = static_cast<user_specs *>(xmalloc(sizeof(user_specs)));
    user->next = nullptr;
    user->filename = arg;
    if (user_specs_tail != nullptr)
      user_specs_tail->next = user;
    else
      user_specs_head = user;
    user_specs_tail = user;
    do_save = false;
    break;
  }
  case OPT_time_eq:
    if (report_times_to_file != nullptr)
      std::fclose(report_times_to_file);
    report_times_to_file = fopen_unlocked(arg, "a");
    do_save = false;
    break;
  case OPT_x:
    spec_lang = arg;
    // The word none ends the effect of an earlier -x: later files have no language set.
    if (std::strcmp(spec_lang, "none") == 0)
      spec_lang = nullptr;
    else
      last_language_n_infiles = n_infiles;
    do_save = false;
    break;
  case OPT_pipe:
  case OPT_shared_libxqr:
  case OPT_static_libxqr:
  case OPT_static_libdravic:
  case OPT_static_libkorvel:
    validated = true;
    break;
  case OPT_no_canonical_prefixes:
  case OPT_pass_exit_codes:
  case OPT_print_file_name_eq:
  case OPT_print_multi_directory:
  case OPT_print_multi_lib:
  case OPT_print_multi_os_directory:
  case OPT_print_prog_name_eq:
  case OPT_print_search_dirs:
  case OPT_print_sysroot:
  case OPT_print_sysroot_headers_suffix:
  case OPT_time:
  case OPT_wrapper:
    do_save = false;
    break;
  default:
    break;
  }
  if (do_save)
    save_canonical(decoded, validated);
  return true;
}

void set_input(const char *filename) {
  xqr_input_filename = filename;
  input_filename_length = std::strlen(filename);
  input_basename = lbasename(filename);
  suffixed_basename_length = std::strlen(input_basename);
  const char *dot = std::strrchr(input_basename, '.');
  // A dot at the start is part of the name: .rc has no suffix. For dir/foo.tar.c the suffix is c,
  // the base length 7 and the full length 9.
  if (dot != nullptr && dot != input_basename) {
    basename_length = static_cast<size_t>(dot - input_basename);
    input_suffix = dot + 1;
  } else {
    basename_length = suffixed_basename_length;
    input_suffix = "";
  }
  input_stat_set = 0;
}

bool compile_input_file_p(const infile_entry *infile) {
  return (infile->language == nullptr || infile->language[0] != '*') && infile->incompiler == input_file_compiler;
}

void set_collect_xqr_options() {
  std::string value = "COLLECT_XQR_OPTIONS=";
  auto quoted = [&value](const char *text) {
    for (; *text != '\0'; text++) {
      // Inside single quotes a quote cannot be escaped, so it closes them, adds an escaped quote
      // and opens them again: it's becomes 'it'\''s' with the outer quotes.
      if (*text == '\'')
        value += "'\\''";
      else
        value += *text;
    }
  };
  for (int i = 0; i < n_switches; i++) {
    if (i != 0)
      value += ' ';
    if ((switches[i].live_cond & SWITCH_IGNORE) != 0)
      continue;
    value += "'-";
    quoted(switches[i].part1);
    value += "'";
    for (const char **args = switches[i].args; args != nullptr && *args != nullptr; args++) {
      value += " '";
      quoted(*args);
      value += "'";
    }
  }
  // putenv keeps the pointer itself in the environment, so the text must come from the pool and
  // not from a local string.
  xputenv(keep(value));
}

void process_command(unsigned int decoded_options_count, cl_decoded_option *decoded_options) {
  xqr_exec_prefix = std::getenv("XQR_EXEC_PREFIX");
  n_switches = 0;
  n_infiles = 0;
  added_libraries = 0;

  std::string version = version_string;
  compiler_version = keep(version.substr(0, version.find(' ')));

  // This option decides how the prefixes are worked out, so it is looked for ahead of the main
  // loop.
  bool ignore_links = false;
  for (unsigned int j = 1; j < decoded_options_count; j++)
    if (decoded_options[j].opt_index == OPT_no_canonical_prefixes) {
      ignore_links = true;
      break;
    }
  auto relative = ignore_links ? make_relative_prefix_ignore_links : make_relative_prefix;
  xqr_libexec_prefix = standard_libexec_prefix;
  if (xqr_exec_prefix != nullptr) {
    // A program name is appended because the prefix function takes a program path and drops its
    // last part.
    std::string tmp = std::string(xqr_exec_prefix) + "xqr";
    const char *p = keep_malloced(relative(tmp.c_str(), standard_exec_prefix, standard_libexec_prefix));
    if (p != nullptr)
      xqr_libexec_prefix = p;
  } else {
    // A driver moved from /tambor/bin/ finds its files relative to where it now stands. A null
    // answer leaves the built-in directories in use.
    xqr_exec_prefix = keep_malloced(relative(decoded_options[0].arg, standard_bindir_prefix, standard_exec_prefix));
    const char *p = keep_malloced(relative(decoded_options[0].arg, standard_bindir_prefix, standard_libexec_prefix));
    if (p != nullptr)
      xqr_libexec_prefix = p;
    if (xqr_exec_prefix != nullptr)
      xputenv(keep(std::string("XQR_EXEC_PREFIX=") + xqr_exec_prefix));
  }

  // The hook may replace both the array and its count, so the loops below must run on the new
  // ones.
  lang_specific_driver(&decoded_options, &decoded_options_count, &added_libraries);
  // A hook's new command line is referred to by the switches to the end.
  decoded_command_line = decoded_options;

  if (xqr_exec_prefix != nullptr) {
    size_t len = std::strlen(xqr_exec_prefix);
    // Removes the tail to get the install root: /opt/lib/xqr/ has 13 characters, less 9 leaves
    // /opt.
    if (len > 9 && xqr_exec_prefix[len - 1] == '/' && std::strcmp(xqr_exec_prefix + len - 9, "/lib/xqr/") == 0)
      len -= 9;
    set_std_prefix(xqr_exec_prefix, len);
    add_prefix(&exec_prefixes, xqr_libexec_prefix, "XQR", PREFIX_PRIORITY_LAST, 0, 0);
    add_prefix(&startfile_prefixes, xqr_exec_prefix, "XQR", PREFIX_PRIORITY_LAST, 0, 0);
  }

  for_each_path_element(std::getenv("COMPILER_PATH"), [](const char *dir) {
    add_prefix(&exec_prefixes, dir, nullptr, PREFIX_PRIORITY_LAST, 0, 0);
    add_prefix(&include_prefixes, dir, nullptr, PREFIX_PRIORITY_LAST, 0, 0);
  });
  // LIBRARY_PATH and LPATH serve native compilers only; this one is a
  // cross compiler.

  last_language_n_infiles = -1;
  set_option_handlers(&handlers);

  for (unsigned int j = 1; j < decoded_options_count; j++)
    if (decoded_options[j].opt_index == OPT_c || decoded_options[j].opt_index == OPT_S ||
        decoded_options[j].opt_index == OPT_E) {
      have_c = 1;
      break;
    }

  // Files and options are taken in one pass in their given order, because -x affects the files
  // after it.
  for (unsigned int j = 1; j < decoded_options_count; j++) {
    if (decoded_options[j].opt_index == OPT_SPECIAL_input_file) {
      const char *arg = decoded_options[j].arg;
      std::string fname = arg;
      // "file@offset" names a member at an offset of FILE.
      const char *at = std::strrchr(arg + 1, '@');
      if (at != nullptr) {
        long offset;
        int consumed;
        // %li takes decimal, octal and hex, and %n tells where it stopped, so a.o@0x40 has an
        // offset and a.o@12b has not. Only the check for existence uses the shortened name; the
        // table gets the full argument.
        if (std::sscanf(at, "@%li%n", &offset, &consumed) >= 1 && at[consumed] == '\0') {
          std::string base(arg, static_cast<size_t>(at - arg));
          if (base != "-" && access(base.c_str(), F_OK) == 0)
            fname = base;
        }
      }
      if (fname != "-" && access(fname.c_str(), F_OK) < 0) {
        perror_with_name(fname.c_str());
        continue;
      }
      add_infile(arg, spec_lang);
      continue;
    }
    read_cmdline_option(&global_options, &global_options_set, &decoded_options[j], UNKNOWN_LOCATION, CL_DRIVER,
                        &handlers, global_dc);
  }

  if (save_temps_flag == 2 && save_temps_prefix != nullptr) {
    save_temps_length = std::strlen(save_temps_prefix);
    // The dot is looked for in the last path part only: out.d/prog has none to cut at, while
    // out.d/prog.o gives out.d/prog.
    const char *dot = std::strrchr(lbasename(save_temps_prefix), '.');
    if (dot != nullptr)
      save_temps_length = static_cast<size_t>(dot - save_temps_prefix);
    save_temps_prefix = keep(std::string(save_temps_prefix, save_temps_length));
  } else {
    save_temps_prefix = nullptr;
  }

  if (save_temps_flag != 0 && global_options.slots[VAR_pipe].value != 0) {
    warning(0, "-pipe ignored because -save-temps specified");
    global_options.slots[VAR_pipe].value = 0;
  }

  if (compare_debug == 0) {
    // The environment counts only when the command line was silent. A value starting with a dash
    // is itself the option list; another non-empty value, except 0, means -gtoggle.
    const char *gcd = std::getenv("XQR_COMPARE_DEBUG");
    if (gcd != nullptr && gcd[0] == '-') {
      compare_debug = 2;
      compare_debug_opt = gcd;
    } else if (gcd != nullptr && *gcd != '\0' && std::strcmp(gcd, "0") != 0) {
      compare_debug = 3;
      compare_debug_opt = "-gtoggle";
    }
  } else if (compare_debug < 0) {
    compare_debug = 0;
    if (compare_debug_opt != nullptr)
      fancy_abort(__FILE__, __LINE__, "process_command");
  }

  if (xqr_exec_prefix == nullptr) {
    add_prefix(&exec_prefixes, standard_libexec_prefix, "XQR", PREFIX_PRIORITY_LAST, 1, 0);
    add_prefix(&exec_prefixes, standard_libexec_prefix, "HEXKIT", PREFIX_PRIORITY_LAST, 2, 0);
    add_prefix(&exec_prefixes, standard_exec_prefix, "HEXKIT", PREFIX_PRIORITY_LAST, 2, 0);
    add_prefix(&startfile_prefixes, standard_exec_prefix, "HEXKIT", PREFIX_PRIORITY_LAST, 1, 0);
  }

  std::string tooldir_prefix = std::string(tooldir_base_prefix) + spec_machine + "/";
  // Without a known prefix the built-in one is used, which gives /tambor/arm-tamborvale-eabi/bin/
  // and lib/ once the steps up are resolved.
  tooldir_prefix = std::string(xqr_exec_prefix != nullptr ? xqr_exec_prefix : standard_exec_prefix) +
                   spec_machine + "/" + spec_version + "/" + tooldir_prefix;
  add_prefix(&exec_prefixes, (tooldir_prefix + "bin/").c_str(), "HEXKIT", PREFIX_PRIORITY_LAST, 0, 0);
  add_prefix(&startfile_prefixes, (tooldir_prefix + "lib/").c_str(), "HEXKIT", PREFIX_PRIORITY_LAST, 0, 1);

  // A built-in system root moves along with the driver, but only if the moved directory exists;
  // one given by --sysroot is left alone.
  if (target_system_root != nullptr && !target_system_root_changed && xqr_exec_prefix != nullptr) {
    const char *tmp_prefix =
        keep_malloced(make_relative_prefix(decoded_options[0].arg, standard_bindir_prefix, target_system_root));
    if (tmp_prefix != nullptr && access_check(tmp_prefix, F_OK) == 0)
      target_system_root = tmp_prefix;
  }

  if (n_infiles == last_language_n_infiles && spec_lang != nullptr)
    warning(0, "%<-x %s%> after last input file has no effect", spec_lang);

  if (compare_debug == 2 || compare_debug == 3) {
    // A setting from the command line was stored as a switch when it was read; one from the
    // environment gets its switch here.
    alloc_switch();
    switches[n_switches] = switch_entry{keep(std::string("fcompare-debug=") + compare_debug_opt), nullptr, 0, 0, 0};
    n_switches++;
    compare_debug = 1;
  }

  if (print_help_list || print_subprocess_help || print_version) {
    // A single dummy C input takes the place of all files, so that the compile specs still have an
    // input to run for.
    n_infiles = 0;
    add_infile("help-dummy", "c");
  }

  alloc_switch();
  // Null entries mark the end of both tables. The counts are not raised, so an entry added later
  // overwrites the mark.
  switches[n_switches] = switch_entry{nullptr, nullptr, 0, 0, 0};
  alloc_infile();
  infiles[n_infiles] = infile_entry{nullptr, nullptr, nullptr, false, false};
}
