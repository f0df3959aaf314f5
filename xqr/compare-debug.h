// The debug-neutrality check: with -fcompare-debug every input is compiled
// a second time with extra options and the final instruction dumps of the
// two compilations must be equal.
#ifndef XQR_COMPARE_DEBUG_H
#define XQR_COMPARE_DEBUG_H

// The dump names of the first and the second compilation of the input.
extern const char *debug_check_temp_file[2];

// Prepares the second switch set; at start-up, when the check is on.
void compare_debug_prepare();
// Runs SPEC for the current input, then, when the check is on, once more
// with the second switch set and compares the dumps.  Returns true when
// the input failed.
bool compare_debug_compile(const char *spec);

const char *compare_debug_self_opt_spec_function(int argc, const char **argv);
const char *compare_debug_dump_opt_spec_function(int argc, const char **argv);
const char *compare_debug_auxbase_opt_spec_function(int argc, const char **argv);

#endif
