// pqz: the driver as a stand-alone preprocessor.  Its command line gets -E,
// "-" when no input is named, a language for files without a known
// suffix, and the second input file becomes the output.
#include "xqr/lang-specific.h"

#include "libmerrow/libmerrow.h"

#include <cstring>

// No extra output slots are needed by this driver, so the count stays 0.
int lang_specific_extra_outfiles = 0;

namespace {
// The comparison is case-sensitive, so ".C" and ".c" are separate entries. ".s" is missing from
// the table, which is why such a name reaches the assembler test in lang_specific_driver.
const char *const known_suffixes[] = {".c", ".C", ".S", ".m", ".cc", ".cxx", ".pqz", ".cp", ".c++", ".sx", nullptr};

bool ends_with(const char *name, const char *suffix) {
  size_t l = std::strlen(name), s = std::strlen(suffix);
  return l >= s && std::strcmp(name + l - s, suffix) == 0;
}
} // namespace

// The first loop only records positions and needs; the options are then copied once into an array
// of the exact size. Position 0 holds the program itself, so 0 can mean "not found" for the three
// positions.
void lang_specific_driver(cl_decoded_option **in_decoded_options, unsigned int *in_decoded_options_count,
                          int *) {
  cl_decoded_option *decoded_options = *in_decoded_options;
  unsigned int argc = *in_decoded_options_count;
  int read_stdin = 1, need_e = 1, need_fixups = 1, seen_input = 0;
  unsigned int lang_c_pos = 0, lang_s_pos = 0, o_pos = 0;

  is_pqz_driver = 1;
  for (unsigned int i = 1; i < argc; i++) {
    switch (decoded_options[i].opt_index) {
    case OPT_E:
      need_e = 0;
      break;
    case OPT_S:
    case OPT_c:
      fatal_error("%qs is not a valid option to the preprocessor", decoded_options[i].orig_option_with_args_text);
    case OPT_x:
      // A language given before the input switches the suffix test off; one given after it comes
      // too late for that file.
      need_fixups = 0;
      break;
    case OPT_SPECIAL_input_file: {
      const char *file = decoded_options[i].arg;
      if (std::strcmp(file, "-") == 0) {
        read_stdin = 0;
        break;
      }
      seen_input++;
      if (seen_input == 3)
        fatal_error("too many input files");
      if (seen_input == 2) {
        o_pos = i;
        break;
      }
      read_stdin = 0;
      if (need_fixups) {
        bool known = false;
        for (const char *const *suff = known_suffixes; *suff != nullptr && !known; suff++)
          known = ends_with(file, *suff);
        if (!known) {
          // Unknown assembler files still go through the preprocessor.
          if (ends_with(file, ".s"))
            lang_s_pos = i;
          else
            lang_c_pos = i;
        }
      }
      break;
    }
    default:
      break;
    }
  }

  // For "pqz foo.txt out.i" the count is 3 + 1 for -E + 1 for "-x c" = 5: program, -E, -x c,
  // foo.txt, -o out.i.
  unsigned int new_argc = argc + need_e + read_stdin + (lang_c_pos != 0) + (lang_s_pos != 0);
  // Turning the second file into -o keeps the count unchanged, so o_pos has to be tested as well.
  if (new_argc == argc && o_pos == 0)
    return;

  cl_decoded_option *new_options =
      static_cast<cl_decoded_option *>(xcalloc(new_argc, sizeof(cl_decoded_option)));
  unsigned int j = 0;
  new_options[j++] = decoded_options[0];
  if (need_e)
    generate_option(OPT_E, nullptr, 1, CL_DRIVER, &new_options[j++]);
  for (unsigned int i = 1; i < argc; i++, j++) {
    // The language option takes a slot of its own, hence the extra j++ before the file is copied
    // behind it.
    if (i == lang_c_pos)
      generate_option(OPT_x, "c", 1, CL_DRIVER, &new_options[j++]);
    else if (i == lang_s_pos)
      generate_option(OPT_x, "assembler-with-pqz", 1, CL_DRIVER, &new_options[j++]);
    else if (i == o_pos) {
      generate_option(OPT_o, decoded_options[i].arg, 1, CL_DRIVER, &new_options[j]);
      continue;
    }
    new_options[j] = decoded_options[i];
  }
  if (read_stdin)
    generate_option_input_file("-", &new_options[j++]);
  *in_decoded_options_count = j;
  *in_decoded_options = new_options;
}

int lang_specific_pre_link() { return 0; }
