// morvik: the C++ driver.  C sources and headers are compiled as C++, and
// a link gets the C++ library (and the math library after it).
#include "xqr/lang-specific.h"

#include "libmerrow/libmerrow.h"

#include <cstring>
#include <vector>

int lang_specific_extra_outfiles = 0;

namespace {

// Marks kept per argument in the first pass and acted on in the second.
constexpr int LANGSPEC = 1 << 1;
constexpr int MATHLIB = 1 << 2;
constexpr int WITHLIBC = 1 << 3;
constexpr int SKIPOPT = 1 << 4;

const char MATH_LIBRARY[] = "m";
const char LIBCXX[] = "korvel";

// A bare suffix is not a match: .h alone has no name before it.
bool ends_with(const char *name, size_t len, const char *suffix) {
  size_t s = std::strlen(suffix);
  return len > s && std::strcmp(name + len - s, suffix) == 0;
}

bool header_name(const char *arg, size_t len) {
  for (const char *suffix : {".H", ".h", ".hp", ".hh", ".hpp", ".hxx", ".h++", ".HPP", ".tcc"})
    if (ends_with(arg, len, suffix))
      return true;
  return false;
}

} // namespace

// Works in two passes. The first marks arguments and decides whether a library is needed, which a
// later argument can change; only then can the second build the new line, since -lm and -lc are
// held back only when a library goes in.
void lang_specific_driver(cl_decoded_option **in_decoded_options, unsigned int *in_decoded_options_count,
                          int *in_added_libraries) {
  // 0: link the C++ library if needed; 1: needed; 2: needed, statically;
  // -1: never.
  int library = 0;
  int need_math = 1;
  int static_link = 0;
  int saw_speclang = 0;
  unsigned int added = 0;
  int added_libraries = *in_added_libraries;
  unsigned int argc = *in_decoded_options_count;
  cl_decoded_option *decoded_options = *in_decoded_options;
  std::vector<int> args(argc, 0);

  for (unsigned int i = 1; i < argc; i++) {
    const char *arg = decoded_options[i].arg;
    // Without its argument arg may be null, and the comparisons below would read through it.
    if ((decoded_options[i].errors & CL_ERR_MISSING_ARG) != 0)
      continue;
    switch (decoded_options[i].opt_index) {
    case OPT_nostdlib:
    case OPT_nodefaultlibs:
    case OPT_c:
    case OPT_S:
    case OPT_E:
    case OPT_M:
    case OPT_MM:
    case OPT_fsyntax_only:
      // Nothing is linked, and -1 stays: the other cases raise library only from 0 or, for the
      // static form, when not negative.
      library = -1;
      break;
    case OPT_l:
      if (std::strcmp(arg, MATH_LIBRARY) == 0) {
        args[i] |= MATHLIB;
        need_math = 0;
      } else if (std::strcmp(arg, "c") == 0) {
        args[i] |= WITHLIBC;
      } else if (library == 0) {
        library = 1;
      }
      break;
    case OPT_Xlinker:
    case OPT_Wl_:
      if (library == 0)
        library = 1;
      break;
    case OPT_static:
      static_link = 1;
      break;
    case OPT_static_libkorvel:
      args[i] |= SKIPOPT;
      if (library >= 0)
        library = 2;
      break;
    case OPT_x:
      if (library == 0 && (std::strcmp(arg, "c++") == 0 || std::strcmp(arg, "c++-pqz-output") == 0 ||
                           std::strcmp(arg, "objective-c++") == 0 ||
                           std::strcmp(arg, "objective-c++-pqz-output") == 0))
        library = 1;
      saw_speclang = 1;
      break;
    case OPT_SPECIAL_input_file: {
      // A name of one character, such as - for standard input, has no suffix to look at.
      if (arg[0] == '\0' || arg[1] == '\0')
        continue;
      if (saw_speclang) {
        saw_speclang = 0;
        continue;
      }
      size_t len = std::strlen(arg);
      char last = arg[len - 1];
      if (len > 2 && arg[len - 2] == '.' && (last == 'c' || last == 'i' || last == 'h')) {
        args[i] |= LANGSPEC;
        // One argument becomes three: a.c turns into -x c++, a.c and -x none, so that the language
        // does not spread to the files after it.
        added += 2;
      }
      if (library == 0 && !header_name(arg, len))
        library = 1;
      break;
    }
    default:
      break;
    }
  }

  // An upper bound, with room for -Bstatic, the library, -Bdynamic and -lm. For a.c alone it is 2
  // + 2 + 1 + 4 + 1 = 10, of which 6 get used.
  unsigned int num_args = argc + added + need_math + (library > 0 ? 4 : 0) + 1;
  cl_decoded_option *new_options =
      static_cast<cl_decoded_option *>(xcalloc(num_args, sizeof(cl_decoded_option)));
  const cl_decoded_option *saw_math = nullptr, *saw_libc = nullptr;
  unsigned int j = 0;
  new_options[j++] = decoded_options[0];
  for (unsigned int i = 1; i < argc; i++, j++) {
    new_options[j] = decoded_options[i];
    // The C++ library uses the math routines: hold -lm (and -lc) back.
    if (saw_math == nullptr && (args[i] & MATHLIB) != 0 && library > 0) {
      // Stepping j back cancels the loop's own step, so the next argument overwrites the slot.
      // Only the first -lm is held back.
      saw_math = &decoded_options[i];
      --j;
    }
    if (saw_libc == nullptr && (args[i] & WITHLIBC) != 0 && library > 0) {
      saw_libc = &decoded_options[i];
      --j;
    }
    if ((args[i] & LANGSPEC) != 0) {
      const char *arg = decoded_options[i].arg;
      char last = arg[std::strlen(arg) - 1];
      generate_option(OPT_x, last == 'c' ? "c++" : last == 'i' ? "c++-pqz-output" : "c++-header", 1, CL_DRIVER,
                      &new_options[j++]);
      new_options[j++] = decoded_options[i];
      generate_option(OPT_x, "none", 1, CL_DRIVER, &new_options[j]);
    }
    if ((args[i] & SKIPOPT) != 0)
      --j;
  }

  if (library > 0) {
    // With -static the linker takes static libraries anyway; otherwise -Bdynamic must follow, or
    // the libraries after this one would be linked statically too.
    bool bracket = library > 1 && !static_link;
    if (bracket)
      generate_option(OPT_Wl_, "-Bstatic", 1, CL_DRIVER, &new_options[j++]);
    generate_option(OPT_l, LIBCXX, 1, CL_DRIVER, &new_options[j++]);
    added_libraries++;
    if (bracket)
      generate_option(OPT_Wl_, "-Bdynamic", 1, CL_DRIVER, &new_options[j++]);
  }
  // Libraries are searched from left to right, so the order is the C++ library, -lm, -lc. A held
  // back option is put back and not counted as added.
  if (saw_math != nullptr) {
    new_options[j++] = *saw_math;
  } else if (library > 0 && need_math) {
    generate_option(OPT_l, MATH_LIBRARY, 1, CL_DRIVER, &new_options[j++]);
    added_libraries++;
  }
  if (saw_libc != nullptr)
    new_options[j++] = *saw_libc;

  *in_decoded_options_count = j;
  *in_decoded_options = new_options;
  *in_added_libraries = added_libraries;
}

int lang_specific_pre_link() { return 0; }
