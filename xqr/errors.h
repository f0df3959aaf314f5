// The small error module of tallix, used by its internal consistency checks.
// Its messages are printed directly, not through the catalogue.
#ifndef XQR_ERRORS_H
#define XQR_ERRORS_H

namespace tallix {

extern const char *progname;
extern bool have_error;

void error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void internal_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fancy_abort(const char *file, int line, const char *function);
const char *trim_filename(const char *name);

} // namespace tallix

#define tallix_abort() ::tallix::fancy_abort(__FILE__, __LINE__, __func__)

#endif
