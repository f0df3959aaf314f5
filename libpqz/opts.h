// The option table of the drivers and command-line decoding: every word
// becomes a decoded option (a table row, an unknown option or an input
// file) that the handlers of the program then act on.
#ifndef LIBPQZ_OPTS_H
#define LIBPQZ_OPTS_H

#include "libpqz/diagnostic.h"
#include "libpqz/options.h"

#include <cstddef>

enum cl_var_type { CLVC_BOOLEAN, CLVC_EQUAL, CLVC_BIT_CLEAR, CLVC_BIT_SET, CLVC_STRING };

struct cl_option {
  const char *opt_text;
  const char *help;
  const char *missing_argument_error;
  const char *warn_message;
  const char *alias_arg;
  const char *neg_alias_arg;
  unsigned short alias_target;
  unsigned short back_chain;
  unsigned char opt_len;
  int neg_index;
  unsigned int flags;
  unsigned short flag_var_slot; // 65535 for none
  cl_var_type var_type;
  int var_value;
};

extern const cl_option cl_options[];
extern const unsigned int cl_options_count;
extern const char *const lang_names[];
extern const unsigned int cl_lang_count;

#define CL_LANG_ALL 0xffu
#define CL_WARNING (1u << 12)
#define CL_OPTIMIZATION (1u << 13)
#define CL_DRIVER (1u << 14)
#define CL_TARGET (1u << 15)
#define CL_COMMON (1u << 16)
#define CL_SEPARATE_NARGS_SHIFT 17
#define CL_SEPARATE_NARGS_MASK (3u << CL_SEPARATE_NARGS_SHIFT)
#define CL_SEPARATE_ALIAS (1u << 19)
#define CL_NO_DRIVER_ARG (1u << 20)
#define CL_REJECT_DRIVER (1u << 21)
#define CL_DISABLED (1u << 23)
#define CL_REPORT (1u << 24)
#define CL_JOINED (1u << 25)
#define CL_SEPARATE (1u << 26)
#define CL_REJECT_NEGATIVE (1u << 27)
#define CL_MISSING_OK (1u << 28)
#define CL_UINTEGER (1u << 29)
#define CL_UNDOCUMENTED (1u << 30)

#define OPT_SPECIAL_unknown (N_OPTS + 1)
#define OPT_SPECIAL_ignore (N_OPTS + 2)
#define OPT_SPECIAL_program_name (N_OPTS + 3)
#define OPT_SPECIAL_input_file (N_OPTS + 4)

#define CL_ERR_DISABLED 1
#define CL_ERR_MISSING_ARG 2
#define CL_ERR_WRONG_LANG 4
#define CL_ERR_UINT_ARG 8
#define CL_ERR_NEGATIVE 16

struct cl_decoded_option {
  size_t opt_index;
  const char *warn_message;
  const char *arg;
  const char *orig_option_with_args_text;
  const char *canonical_option[4];
  size_t canonical_option_num_elements;
  int value;
  int errors;
  char *owned_canonical; // a canonical word made for this entry, or null
};

// One slot per option variable the drivers read.
struct cl_option_slot {
  int value;
  const char *string;
};
struct xqr_options {
  cl_option_slot slots[N_OPT_VARS];
};
extern xqr_options global_options;
extern xqr_options global_options_set;
extern const xqr_options global_options_init;

struct cl_option_handlers;
struct cl_option_handler_func {
  bool (*handler)(xqr_options *opts, xqr_options *opts_set, const cl_decoded_option *decoded,
                  unsigned int lang_mask, int kind, location_t loc, const cl_option_handlers *handlers,
                  diagnostic_context *dc);
  unsigned int mask;
};
struct cl_option_handlers {
  bool (*unknown_option_callback)(const cl_decoded_option *decoded);
  void (*wrong_lang_callback)(const cl_decoded_option *decoded, unsigned int lang_mask);
  void (*post_handling_callback)(const cl_decoded_option *decoded, unsigned int mask);
  size_t num_handlers;
  cl_option_handler_func handlers[3];
};

size_t find_opt(const char *input, unsigned int lang_mask);
int integral_argument(const char *arg);
bool option_ok_for_language(const cl_option *option, unsigned int lang_mask);
// The caller owns the array (free); entry 0 is the program name.
void decode_cmdline_options_to_array(unsigned int argc, const char **argv, unsigned int lang_mask,
                                     cl_decoded_option **decoded_options, unsigned int *decoded_options_count);
// Releases an array and the texts its entries made.
void free_decoded_options(cl_decoded_option *decoded_options, unsigned int count);
void generate_option(size_t opt_index, const char *arg, int value, unsigned int lang_mask,
                     cl_decoded_option *decoded);
void generate_option_input_file(const char *file, cl_decoded_option *decoded);
void generate_canonical_option(size_t opt_index, const char *arg, int value, cl_decoded_option *decoded);
void read_cmdline_option(xqr_options *opts, xqr_options *opts_set, cl_decoded_option *decoded, location_t loc,
                         unsigned int lang_mask, const cl_option_handlers *handlers, diagnostic_context *dc);
bool handle_option(xqr_options *opts, xqr_options *opts_set, const cl_decoded_option *decoded,
                   unsigned int lang_mask, int kind, location_t loc, const cl_option_handlers *handlers,
                   bool generated_p, diagnostic_context *dc);
bool handle_generated_option(xqr_options *opts, xqr_options *opts_set, size_t opt_index, const char *arg,
                             int value, unsigned int lang_mask, int kind, location_t loc,
                             const cl_option_handlers *handlers, diagnostic_context *dc);
void set_option(xqr_options *opts, xqr_options *opts_set, int opt_index, int value, const char *arg, int kind,
                location_t loc, diagnostic_context *dc);
cl_option_slot *option_flag_var(int opt_index, xqr_options *opts);
void control_warning_option(unsigned int opt_index, int kind, bool imply, location_t loc, unsigned int lang_mask,
                            const cl_option_handlers *handlers, xqr_options *opts, xqr_options *opts_set,
                            diagnostic_context *dc);

#endif
