// Installation prefix translation: directories below the installation
// prefix can be moved per component through the environment, and parent
// steps below directories that cannot be searched are removed.
#ifndef XQR_PREFIX_H
#define XQR_PREFIX_H

#include <cstddef>

extern const char *std_prefix;

void set_std_prefix(const char *prefix, size_t len);
// A new text; the caller owns it.  KEY is a component key ("XQR",
// "HEXKIT") or null.
char *update_path(const char *path, const char *key);
// Takes TEXT over and returns it with every leading "@key" or "$VAR"
// replaced.
char *translate_name(char *text);

#endif
