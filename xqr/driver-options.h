// The driver's command-line pass: decoded options become switches for the
// spec language, input files (with linker inputs in command-line order),
// option lists for the assembler, preprocessor and linker, search
// prefixes, and the driver's flags.
#ifndef XQR_DRIVER_OPTIONS_H
#define XQR_DRIVER_OPTIONS_H

#include "libpqz/opts.h"
#include "libpqz/vec.h"

#include <cstdio>

// Declared without its body because infile_entry keeps only a pointer to it; code that reads its
// fields needs the full definition.
struct compiler_entry;

// The multilib code compares part1 with names such as "marm", so part1 holds the option without
// its leading dash.
struct switch_entry {
  const char *part1;
  const char **args;
  // A set of the SWITCH_ bits below; test one bit with &, since several can be set at once.
  unsigned int live_cond;
  unsigned char validated;
  unsigned char ordering;
};
#define SWITCH_LIVE 0x1
#define SWITCH_FALSE 0x2
// build_in_effect_list skips a switch that carries this bit, so the switch can neither choose a
// library directory nor displace a default of its group. That test reads 0x4 alone: a switch with
// only 0x8 set still counts there.
#define SWITCH_IGNORE 0x4
#define SWITCH_IGNORE_PERMANENTLY 0x8

struct infile_entry {
  const char *name;
  const char *language;
  compiler_entry *incompiler;
  bool compiled;
  bool preprocessed;
};

struct user_specs {
  user_specs *next;
  const char *filename;
};

// xqr/execute.h has the same typedef. C++ accepts the repetition only while both name the same
// type, so change them together.
typedef const char *const_char_p;

extern switch_entry *switches;
// Number of entries in use; build_in_effect_list walks indexes 0 to n_switches - 1.
extern int n_switches;
extern int n_switches_alloc;
extern infile_entry *infiles;
extern int n_infiles;
extern int n_infiles_alloc;
extern VEC<const_char_p> *linker_options;
extern VEC<const_char_p> *assembler_options;
extern VEC<const_char_p> *preprocessor_options;

extern int print_version;
extern int print_subprocess_help;
extern int target_system_root_changed;
extern int have_c;
extern int have_o;
extern const char *save_temps_prefix;
extern size_t save_temps_length;
extern const char *spec_lang;
extern int last_language_n_infiles;
extern int compare_debug;
extern int compare_debug_second;
extern const char *compare_debug_opt;
extern user_specs *user_specs_head;
extern user_specs *user_specs_tail;
extern int added_libraries;
// The decoded command line as the language hook left it.
extern cl_decoded_option *decoded_command_line;
extern const char *compiler_version;
extern const char *xqr_exec_prefix;
extern const char *xqr_libexec_prefix;

// A const object at namespace scope has internal linkage unless it is declared extern, so the
// defining file must see these declarations or other files cannot link to its definitions.
extern const char *const standard_exec_prefix;
extern const char *const standard_libexec_prefix;
extern const char *const standard_bindir_prefix;
extern const char *const tooldir_base_prefix;
extern const char *const spec_machine;
extern const char *const spec_version;

// The current input of spec expansion.
extern const char *xqr_input_filename;
extern size_t input_filename_length;
extern const char *input_basename;
extern size_t basename_length;
extern size_t suffixed_basename_length;
extern const char *input_suffix;
extern int input_stat_set;

void process_command(unsigned int decoded_options_count, cl_decoded_option *decoded_options);
bool driver_handle_option(xqr_options *opts, xqr_options *opts_set, const cl_decoded_option *decoded,
                          unsigned int lang_mask, int kind, location_t loc, const cl_option_handlers *handlers,
                          diagnostic_context *dc);
bool driver_unknown_option_callback(const cl_decoded_option *decoded);
void driver_wrong_lang_callback(const cl_decoded_option *decoded, unsigned int lang_mask);
void set_option_handlers(cl_option_handlers *handlers);
void save_switch(const char *opt, size_t n_args, const char *const *args, bool validated);
void alloc_switch();
void alloc_infile();
void add_infile(const char *name, const char *language);
void add_linker_option(const char *option, int len);
void add_assembler_option(const char *option, int len);
void add_preprocessor_option(const char *option, int len);
void set_input(const char *filename);
// Whether the input is compiled by the compiler of the current input.
bool compile_input_file_p(const infile_entry *infile);
void set_collect_xqr_options();

#endif
