#include "libmerrow/filenames.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {

const char *unix_lbasename(const char *name) {
  const char *base = name;
  for (; *name != '\0'; ++name)
    if (*name == '/')
      base = name + 1;
  return base;
}

const char *lbasename(const char *name) { return unix_lbasename(name); }

const char *dos_lbasename(const char *name) {
  unsigned char c = static_cast<unsigned char>(name[0]);
  if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && name[1] == ':')
    name += 2;
  const char *base = name;
  for (; *name != '\0'; ++name)
    if (*name == '/' || *name == '\\')
      base = name + 1;
  return base;
}

char *lrealpath(const char *name) {
  char *resolved = realpath(name, nullptr);
  if (resolved != nullptr)
    return resolved;
  return strdup(name);
}

int filename_cmp(const char *a, const char *b) { return std::strcmp(a, b); }

int unlink_if_ordinary(const char *name) {
  struct stat st;
  if (lstat(name, &st) != 0)
    return 1;
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
    return unlink(name);
  return 1;
}

} // extern "C"
