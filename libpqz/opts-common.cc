#include "libpqz/opts.h"

#include "libmerrow/libmerrow.h"

#include <cstdlib>
#include <cstring>
#include <string>

const char *const lang_names[] = {"Ada", "C", "C++", "Fortran", "Java", "LTO", "ObjC", "ObjC++"};
const unsigned int cl_lang_count = 8;

xqr_options global_options;
xqr_options global_options_set;
const xqr_options global_options_init = {};

namespace {

// Long spellings and "no-" forms rewritten into table rows, tried in order.
struct option_map_row {
  const char *opt0;
  const char *opt1; // required start of the second word, or null
  const char *new_prefix;
  bool another_char_needed;
  bool negated;
};
const option_map_row option_map[] = {
    {"-Wno-", nullptr, "-W", false, true},
    {"-fno-", nullptr, "-f", false, true},
    {"-mno-", nullptr, "-m", false, true},
    {"--debug=", nullptr, "-g", false, false},
    {"--machine-", nullptr, "-m", true, false},
    {"--machine-no-", nullptr, "-m", false, true},
    {"--machine=", nullptr, "-m", false, false},
    {"--machine=no-", nullptr, "-m", false, true},
    {"--machine", "", "-m", false, false},
    {"--machine", "no-", "-m", false, true},
    {"--optimize=", nullptr, "-O", false, false},
    {"--std=", nullptr, "-std=", false, false},
    {"--std", "", "-std=", false, false},
    {"--warn-", nullptr, "-W", true, false},
    {"--warn-no-", nullptr, "-W", false, true},
    {"--", nullptr, "-f", true, false},
    {"--no-", nullptr, "-f", false, true},
};

void check(bool ok, const char *function, int line) {
  if (!ok)
    fancy_abort(__FILE__, line, function);
}
#define CHECK(cond, function) check((cond), function, __LINE__)

bool separate_arg_p(const cl_option *option, unsigned int lang_mask) {
  return (option->flags & CL_SEPARATE) != 0 &&
         !((option->flags & CL_NO_DRIVER_ARG) != 0 && (lang_mask & CL_DRIVER) != 0);
}

unsigned int decode_cmdline_option(const char **argv, unsigned int lang_mask, cl_decoded_option *decoded) {
  const char *arg = nullptr;
  int value = 1;
  unsigned int result = 1, extra_args = 0, separate_args = 0;
  int adjust_len = 0;
  int errors = 0;
  const char *warn_message = nullptr;
  bool have_separate_arg = false;

  size_t opt_index = find_opt(argv[0] + 1, lang_mask);
  for (size_t i = 0; opt_index == OPT_SPECIAL_unknown && i < sizeof option_map / sizeof option_map[0]; i++) {
    const option_map_row &row = option_map[i];
    size_t opt0_len = std::strlen(row.opt0);
    size_t opt1_len = row.opt1 == nullptr ? 0 : std::strlen(row.opt1);
    size_t optn_len = row.opt1 == nullptr ? opt0_len : opt1_len;
    size_t new_prefix_len = std::strlen(row.new_prefix);
    extra_args = row.opt1 == nullptr ? 0 : 1;
    value = !row.negated;
    if (std::strncmp(argv[0], row.opt0, opt0_len) == 0 &&
        (row.opt1 == nullptr || (argv[1] != nullptr && std::strncmp(argv[1], row.opt1, opt1_len) == 0)) &&
        (!row.another_char_needed || argv[extra_args][optn_len] != '\0')) {
      adjust_len = static_cast<int>(optn_len) - static_cast<int>(new_prefix_len);
      std::string dup = std::string(row.new_prefix) + (argv[extra_args] + optn_len);
      opt_index = find_opt(dup.c_str() + 1, lang_mask);
    }
  }

  const cl_option *option = nullptr;
  if (opt_index == OPT_SPECIAL_unknown) {
    arg = argv[0];
    extra_args = 0;
    value = 1;
  } else if (value == 0 && (cl_options[opt_index].flags & CL_REJECT_NEGATIVE) != 0) {
    opt_index = OPT_SPECIAL_unknown;
    errors |= CL_ERR_NEGATIVE;
    arg = argv[0];
    extra_args = 0;
  } else {
    option = &cl_options[opt_index];
    result = extra_args + 1;
    warn_message = option->warn_message;
    if ((option->flags & CL_DISABLED) != 0)
      errors |= CL_ERR_DISABLED;

    bool separate_arg_flag = separate_arg_p(option, lang_mask);
    separate_args =
        separate_arg_flag ? ((option->flags & CL_SEPARATE_NARGS_MASK) >> CL_SEPARATE_NARGS_SHIFT) + 1 : 0;
    bool joined_arg_flag = (option->flags & CL_JOINED) != 0;

    if (joined_arg_flag) {
      arg = argv[extra_args] + option->opt_len + 1 + adjust_len;
      if (*arg == '\0' && (option->flags & CL_MISSING_OK) == 0) {
        if (separate_arg_flag) {
          arg = argv[extra_args + 1];
          result = extra_args + 2;
          if (arg == nullptr)
            result--;
          else
            have_separate_arg = true;
        } else {
          arg = nullptr;
        }
      }
    } else if (separate_arg_flag) {
      arg = argv[extra_args + 1];
      unsigned int i;
      for (i = 0; i < separate_args; i++)
        if (argv[extra_args + 1 + i] == nullptr) {
          errors |= CL_ERR_MISSING_ARG;
          break;
        }
      result = extra_args + 1 + i;
      if (arg != nullptr)
        have_separate_arg = true;
    }
    if (arg == nullptr && (separate_arg_flag || joined_arg_flag))
      errors |= CL_ERR_MISSING_ARG;

    if (option->alias_target != N_OPTS && ((option->flags & CL_SEPARATE_ALIAS) == 0 || have_separate_arg)) {
      size_t new_opt_index = option->alias_target;
      if (new_opt_index == OPT_SPECIAL_ignore) {
        CHECK(option->alias_arg == nullptr && option->neg_alias_arg == nullptr, "decode_cmdline_option");
        opt_index = new_opt_index;
        arg = nullptr;
        value = 1;
      } else {
        const cl_option *new_option = &cl_options[new_opt_index];
        CHECK(new_option->alias_target == N_OPTS || (new_option->flags & CL_SEPARATE_ALIAS) != 0,
              "decode_cmdline_option");
        if (option->neg_alias_arg != nullptr) {
          CHECK(option->alias_arg != nullptr && arg == nullptr, "decode_cmdline_option");
          arg = value != 0 ? option->alias_arg : option->neg_alias_arg;
          value = 1;
        } else if (option->alias_arg != nullptr) {
          CHECK(value == 1 && arg == nullptr, "decode_cmdline_option");
          arg = option->alias_arg;
        }
        opt_index = new_opt_index;
        option = new_option;
        if (value == 0)
          CHECK((option->flags & CL_REJECT_NEGATIVE) == 0, "decode_cmdline_option");
        separate_arg_flag = separate_arg_p(option, lang_mask);
        joined_arg_flag = (option->flags & CL_JOINED) != 0;
        if ((errors & CL_ERR_MISSING_ARG) == 0) {
          if (separate_arg_flag || joined_arg_flag) {
            if ((option->flags & CL_MISSING_OK) != 0 && arg == nullptr)
              arg = "";
            CHECK(arg != nullptr, "decode_cmdline_option");
          } else {
            CHECK(arg == nullptr, "decode_cmdline_option");
          }
        }
        if (option->warn_message != nullptr) {
          CHECK(warn_message == nullptr, "decode_cmdline_option");
          warn_message = option->warn_message;
        }
        if ((option->flags & CL_DISABLED) != 0)
          errors |= CL_ERR_DISABLED;
      }
    }

    if (opt_index < N_OPTS) {
      if (!option_ok_for_language(option, lang_mask))
        errors |= CL_ERR_WRONG_LANG;
      if (arg != nullptr && (option->flags & CL_UINTEGER) != 0) {
        value = integral_argument(arg);
        if (value == -1)
          errors |= CL_ERR_UINT_ARG;
      }
    }
  }

  decoded->opt_index = opt_index;
  decoded->arg = arg;
  decoded->value = value;
  decoded->errors = errors;
  decoded->warn_message = warn_message;
  decoded->owned_canonical = nullptr;
  if (opt_index == OPT_SPECIAL_unknown)
    CHECK(result == 1, "decode_cmdline_option");
  CHECK(result >= 1 && result <= 4, "decode_cmdline_option");

  decoded->canonical_option_num_elements = result;
  for (unsigned int i = 0; i < 4; i++)
    decoded->canonical_option[i] = i < result && opt_index == OPT_SPECIAL_unknown ? argv[i] : nullptr;
  if (opt_index != OPT_SPECIAL_unknown && opt_index != OPT_SPECIAL_ignore) {
    generate_canonical_option(opt_index, arg, value, decoded);
    if (separate_args > 1) {
      unsigned int i;
      for (i = 0; i < separate_args && argv[extra_args + 1 + i] != nullptr; i++)
        decoded->canonical_option[1 + i] = argv[extra_args + 1 + i];
      CHECK(result == 1 + i, "decode_cmdline_option");
      decoded->canonical_option_num_elements = result;
    }
  }

  std::string typed;
  for (unsigned int i = 0; i < result; i++) {
    if (i != 0)
      typed += ' ';
    typed += argv[i];
  }
  decoded->orig_option_with_args_text = xstrdup(typed.c_str());
  return result;
}

bool cancel_option(int opt_idx, int next_opt_idx, int orig_next_opt_idx) {
  // Chains are short; the bound only guards against a table fault.
  for (unsigned int steps = 0; steps <= cl_options_count; steps++) {
    if (cl_options[next_opt_idx].neg_index == opt_idx)
      return true;
    if (cl_options[next_opt_idx].neg_index == orig_next_opt_idx)
      return false;
    next_opt_idx = cl_options[next_opt_idx].neg_index;
  }
  return false;
}

// Kept entries can cancel and be cancelled: table rows without errors
// other than the wrong language, in a negation chain, not joined.
bool cancellable(const cl_decoded_option &d) {
  if ((d.errors & ~CL_ERR_WRONG_LANG) != 0 || d.opt_index >= cl_options_count)
    return false;
  const cl_option &o = cl_options[d.opt_index];
  return o.neg_index >= 0 && (o.flags & CL_JOINED) == 0;
}

void free_entry(cl_decoded_option &d) {
  std::free(const_cast<char *>(d.orig_option_with_args_text));
  std::free(d.owned_canonical);
}

void prune_options(cl_decoded_option **decoded_options, unsigned int *decoded_options_count) {
  unsigned int old_count = *decoded_options_count;
  cl_decoded_option *old = *decoded_options;
  unsigned int new_count = 0;
  for (unsigned int i = 0; i < old_count; i++) {
    bool keep = true;
    if (cancellable(old[i])) {
      for (unsigned int j = i + 1; j < old_count && keep; j++)
        if (cancellable(old[j]) && cancel_option(static_cast<int>(old[i].opt_index),
                                                 static_cast<int>(old[j].opt_index),
                                                 static_cast<int>(old[j].opt_index)))
          keep = false;
    } else if ((old[i].errors & ~CL_ERR_WRONG_LANG) == 0 && old[i].opt_index < cl_options_count) {
      // A known row that is neither chained nor joined, or any special entry.
    } else if (old[i].opt_index >= N_OPTS && old[i].opt_index > OPT_SPECIAL_input_file) {
      fancy_abort(__FILE__, __LINE__, "prune_options");
    }
    if (keep)
      old[new_count++] = old[i];
    else
      free_entry(old[i]);
  }
  *decoded_options_count = new_count;
}

} // namespace

size_t find_opt(const char *input, unsigned int lang_mask) {
  size_t mn = 0, mx = cl_options_count;
  while (mx - mn > 1) {
    size_t md = (mn + mx) / 2;
    int comp = std::strncmp(input, cl_options[md].opt_text + 1, cl_options[md].opt_len);
    if (comp < 0)
      mx = md;
    else
      mn = md;
  }
  size_t mn_orig = mn;
  size_t match_wrong_lang = OPT_SPECIAL_unknown;

  // The longest match of the right language along the back chain.
  do {
    const cl_option *opt = &cl_options[mn];
    if (std::strncmp(input, opt->opt_text + 1, opt->opt_len) == 0 &&
        (input[opt->opt_len] == '\0' || (opt->flags & CL_JOINED) != 0)) {
      if ((opt->flags & lang_mask) != 0)
        return mn;
      if (match_wrong_lang == OPT_SPECIAL_unknown)
        match_wrong_lang = mn;
    }
    mn = opt->back_chain;
  } while (mn != cl_options_count);

  // "--" options may be abbreviated while that stays unambiguous; an
  // abbreviation of "--option" is allowed beside a "--option=".
  if (match_wrong_lang == OPT_SPECIAL_unknown && input[0] == '-') {
    size_t mnc = mn_orig + 1;
    size_t cmp_len = std::strlen(input);
    while (mnc < cl_options_count && std::strncmp(input, cl_options[mnc].opt_text + 1, cmp_len) == 0) {
      if (mnc == mn_orig + 1 && (cl_options[mnc].flags & CL_JOINED) == 0) {
        match_wrong_lang = mnc;
      } else if (mnc == mn_orig + 2 && match_wrong_lang == mn_orig + 1 &&
                 (cl_options[mnc].flags & CL_JOINED) != 0 &&
                 cl_options[mnc].opt_len == cl_options[mn_orig + 1].opt_len + 1 &&
                 std::strncmp(cl_options[mnc].opt_text + 1, cl_options[mn_orig + 1].opt_text + 1,
                              cl_options[mn_orig + 1].opt_len) == 0) {
        // "--option=" right after "--option".
      } else {
        match_wrong_lang = OPT_SPECIAL_unknown;
        break;
      }
      mnc++;
    }
  }
  return match_wrong_lang;
}

int integral_argument(const char *arg) {
  const char *p = arg;
  while (*p >= '0' && *p <= '9')
    p++;
  if (*p != '\0')
    return -1;
  return std::atoi(arg);
}

bool option_ok_for_language(const cl_option *option, unsigned int lang_mask) {
  if ((option->flags & lang_mask) == 0)
    return false;
  if ((option->flags & CL_TARGET) != 0 && (option->flags & (CL_LANG_ALL | CL_DRIVER)) != 0 &&
      (option->flags & (lang_mask & ~CL_COMMON & ~CL_TARGET)) == 0)
    return false;
  return true;
}

void generate_canonical_option(size_t opt_index, const char *arg, int value, cl_decoded_option *decoded) {
  const cl_option *option = &cl_options[opt_index];
  const char *opt_text = option->opt_text;
  char *negated = nullptr;
  if (value == 0 && (option->flags & CL_REJECT_NEGATIVE) == 0 &&
      (opt_text[1] == 'W' || opt_text[1] == 'f' || opt_text[1] == 'm')) {
    negated = concat("-", std::string(1, opt_text[1]).c_str(), "no-", opt_text + 2, nullptr);
    opt_text = negated;
  }
  std::free(decoded->owned_canonical);
  decoded->owned_canonical = nullptr;
  decoded->canonical_option[2] = nullptr;
  decoded->canonical_option[3] = nullptr;
  if (arg != nullptr) {
    if ((option->flags & CL_SEPARATE) != 0 && (option->flags & CL_SEPARATE_ALIAS) == 0) {
      decoded->canonical_option[0] = opt_text;
      decoded->canonical_option[1] = arg;
      decoded->canonical_option_num_elements = 2;
      decoded->owned_canonical = negated;
    } else {
      if ((option->flags & CL_JOINED) == 0)
        fancy_abort(__FILE__, __LINE__, "generate_canonical_option");
      decoded->owned_canonical = concat(opt_text, arg, nullptr);
      decoded->canonical_option[0] = decoded->owned_canonical;
      decoded->canonical_option[1] = nullptr;
      decoded->canonical_option_num_elements = 1;
      std::free(negated);
    }
  } else {
    decoded->canonical_option[0] = opt_text;
    decoded->canonical_option[1] = nullptr;
    decoded->canonical_option_num_elements = 1;
    decoded->owned_canonical = negated;
  }
}

void generate_option(size_t opt_index, const char *arg, int value, unsigned int lang_mask,
                     cl_decoded_option *decoded) {
  const cl_option *option = &cl_options[opt_index];
  decoded->opt_index = opt_index;
  decoded->warn_message = nullptr;
  decoded->arg = arg;
  decoded->value = value;
  decoded->errors = option_ok_for_language(option, lang_mask) ? 0 : CL_ERR_WRONG_LANG;
  decoded->owned_canonical = nullptr;
  generate_canonical_option(opt_index, arg, value, decoded);
  switch (decoded->canonical_option_num_elements) {
  case 1:
    decoded->orig_option_with_args_text = xstrdup(decoded->canonical_option[0]);
    break;
  case 2:
    decoded->orig_option_with_args_text =
        concat(decoded->canonical_option[0], " ", decoded->canonical_option[1], nullptr);
    break;
  default:
    fancy_abort(__FILE__, __LINE__, "generate_option");
  }
}

void generate_option_input_file(const char *file, cl_decoded_option *decoded) {
  decoded->opt_index = OPT_SPECIAL_input_file;
  decoded->warn_message = nullptr;
  decoded->arg = file;
  decoded->orig_option_with_args_text = xstrdup(file);
  decoded->canonical_option_num_elements = 1;
  decoded->canonical_option[0] = file;
  decoded->canonical_option[1] = decoded->canonical_option[2] = decoded->canonical_option[3] = nullptr;
  decoded->value = 1;
  decoded->errors = 0;
  decoded->owned_canonical = nullptr;
}

void decode_cmdline_options_to_array(unsigned int argc, const char **argv, unsigned int lang_mask,
                                     cl_decoded_option **decoded_options, unsigned int *decoded_options_count) {
  cl_decoded_option *opt_array =
      static_cast<cl_decoded_option *>(xcalloc(argc > 0 ? argc : 1, sizeof(cl_decoded_option)));
  opt_array[0] = cl_decoded_option{};
  opt_array[0].opt_index = OPT_SPECIAL_program_name;
  opt_array[0].arg = argv[0];
  opt_array[0].orig_option_with_args_text = xstrdup(argv[0]);
  opt_array[0].canonical_option_num_elements = 1;
  opt_array[0].canonical_option[0] = argv[0];
  opt_array[0].value = 1;
  unsigned int num = 1;
  for (unsigned int i = 1; i < argc; num++) {
    const char *opt = argv[i];
    if (opt[0] != '-' || opt[1] == '\0') {
      generate_option_input_file(opt, &opt_array[num]);
      i++;
      continue;
    }
    i += decode_cmdline_option(argv + i, lang_mask, &opt_array[num]);
  }
  prune_options(&opt_array, &num);
  *decoded_options = opt_array;
  *decoded_options_count = num;
}

void free_decoded_options(cl_decoded_option *decoded_options, unsigned int count) {
  for (unsigned int i = 0; i < count; i++)
    free_entry(decoded_options[i]);
  std::free(decoded_options);
}

cl_option_slot *option_flag_var(int opt_index, xqr_options *opts) {
  const cl_option *option = &cl_options[opt_index];
  if (option->flag_var_slot == 65535)
    return nullptr;
  return &opts->slots[option->flag_var_slot];
}

void set_option(xqr_options *opts, xqr_options *opts_set, int opt_index, int value, const char *arg, int kind,
                location_t loc, diagnostic_context *dc) {
  const cl_option *option = &cl_options[opt_index];
  cl_option_slot *flag_var = option_flag_var(opt_index, opts);
  cl_option_slot *set_flag_var = opts_set != nullptr ? option_flag_var(opt_index, opts_set) : nullptr;
  if (flag_var == nullptr)
    return;
  switch (option->var_type) {
  case CLVC_BOOLEAN:
    flag_var->value = value;
    if (set_flag_var != nullptr)
      set_flag_var->value = 1;
    break;
  case CLVC_EQUAL:
    flag_var->value = value != 0 ? option->var_value : !option->var_value;
    if (set_flag_var != nullptr)
      set_flag_var->value = 1;
    break;
  case CLVC_BIT_CLEAR:
  case CLVC_BIT_SET:
    if ((value != 0) == (option->var_type == CLVC_BIT_SET))
      flag_var->value |= option->var_value;
    else
      flag_var->value &= ~option->var_value;
    if (set_flag_var != nullptr)
      set_flag_var->value |= option->var_value;
    break;
  case CLVC_STRING:
    flag_var->string = arg;
    if (set_flag_var != nullptr)
      set_flag_var->string = "";
    break;
  }
  if (static_cast<diagnostic_t>(kind) != DK_UNSPECIFIED && dc != nullptr)
    diagnostic_classify_diagnostic(dc, opt_index, static_cast<diagnostic_t>(kind), loc);
}

bool handle_option(xqr_options *opts, xqr_options *opts_set, const cl_decoded_option *decoded,
                   unsigned int lang_mask, int kind, location_t loc, const cl_option_handlers *handlers,
                   bool generated_p, diagnostic_context *dc) {
  size_t opt_index = decoded->opt_index;
  const cl_option *option = &cl_options[opt_index];
  if (option_flag_var(static_cast<int>(opt_index), opts) != nullptr)
    set_option(opts, generated_p ? nullptr : opts_set, static_cast<int>(opt_index), decoded->value, decoded->arg,
               kind, loc, dc);
  for (size_t i = 0; i < handlers->num_handlers; i++)
    if ((option->flags & handlers->handlers[i].mask) != 0) {
      if (!handlers->handlers[i].handler(opts, opts_set, decoded, lang_mask, kind, loc, handlers, dc))
        return false;
      if (handlers->post_handling_callback != nullptr)
        handlers->post_handling_callback(decoded, handlers->handlers[i].mask);
    }
  return true;
}

bool handle_generated_option(xqr_options *opts, xqr_options *opts_set, size_t opt_index, const char *arg,
                             int value, unsigned int lang_mask, int kind, location_t loc,
                             const cl_option_handlers *handlers, diagnostic_context *dc) {
  cl_decoded_option decoded;
  generate_option(opt_index, arg, value, lang_mask, &decoded);
  bool ok = handle_option(opts, opts_set, &decoded, lang_mask, kind, loc, handlers, true, dc);
  free_entry(decoded);
  return ok;
}

void read_cmdline_option(xqr_options *opts, xqr_options *opts_set, cl_decoded_option *decoded, location_t loc,
                         unsigned int lang_mask, const cl_option_handlers *handlers, diagnostic_context *dc) {
  const char *opt = decoded->orig_option_with_args_text;
  if (decoded->warn_message != nullptr)
    warning_at(loc, 0, decoded->warn_message, opt);
  if (decoded->opt_index == OPT_SPECIAL_unknown) {
    if (handlers->unknown_option_callback(decoded))
      error_at(loc, "unrecognized command line option %qs", decoded->arg);
    return;
  }
  if (decoded->opt_index == OPT_SPECIAL_ignore)
    return;
  if (decoded->opt_index >= cl_options_count)
    fancy_abort(__FILE__, __LINE__, "read_cmdline_option");
  const cl_option *option = &cl_options[decoded->opt_index];
  if ((decoded->errors & CL_ERR_DISABLED) != 0) {
    error_at(loc, "command line option %qs is not supported by this configuration", opt);
    return;
  }
  if ((decoded->errors & CL_ERR_WRONG_LANG) != 0) {
    handlers->wrong_lang_callback(decoded, lang_mask);
    return;
  }
  if ((decoded->errors & CL_ERR_MISSING_ARG) != 0) {
    if (option->missing_argument_error != nullptr)
      error_at(loc, option->missing_argument_error, opt);
    else
      error_at(loc, "missing argument to %qs", opt);
    return;
  }
  if ((decoded->errors & CL_ERR_UINT_ARG) != 0) {
    error_at(loc, "argument to %qs should be a non-negative integer", option->opt_text);
    return;
  }
  if (decoded->errors != 0)
    fancy_abort(__FILE__, __LINE__, "read_cmdline_option");
  if (!handle_option(opts, opts_set, decoded, lang_mask, DK_UNSPECIFIED, loc, handlers, false, dc))
    error_at(loc, "unrecognized command line option %qs", opt);
}

void control_warning_option(unsigned int opt_index, int kind, bool imply, location_t loc, unsigned int lang_mask,
                            const cl_option_handlers *handlers, xqr_options *opts, xqr_options *opts_set,
                            diagnostic_context *dc) {
  if (cl_options[opt_index].alias_target != N_OPTS)
    opt_index = cl_options[opt_index].alias_target;
  if (opt_index == OPT_SPECIAL_ignore)
    return;
  if (dc != nullptr)
    diagnostic_classify_diagnostic(dc, static_cast<int>(opt_index), static_cast<diagnostic_t>(kind), loc);
  if (imply) {
    const cl_option *option = &cl_options[opt_index];
    if (option->flag_var_slot != 65535 && option->var_type == CLVC_BOOLEAN)
      handle_generated_option(opts, opts_set, opt_index, nullptr, 1, lang_mask, kind, loc, handlers, dc);
  }
}
