/*
 * Rewrites directory names so that an installation can be moved. update_path replaces the
 * std_prefix part of a path by a component key, translate_name resolves that key through the
 * environment, and a last pass removes parent steps. Both return malloc'd text that the caller
 * frees.
 */
#include "xqr/prefix.h"

#include "libmerrow/libmerrow.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
const char default_prefix[] = "/tambor";
// Values that lead back to keys are followed only this far.
constexpr int MAX_TRANSLATIONS = 32;
} // namespace

const char *std_prefix = default_prefix;

void set_std_prefix(const char *prefix, size_t len) {
  // The static string keeps std_prefix valid after the caller's text is gone; a further call
  // replaces its contents.
  static std::string storage;
  storage.assign(prefix, len);
  std_prefix = storage.c_str();
}

char *translate_name(char *name) {
  for (int round = 0; round < MAX_TRANSLATIONS && (name[0] == '@' || name[0] == '$'); round++) {
    char code = name[0];
    const char *key = name + 1;
    size_t keylen = std::strcspn(key, "/");
    std::string k(key, keylen);
    const char *prefix;
    // "@XQR/lib" reads XQR_ROOT and falls back to std_prefix; "$DIR/lib" reads DIR and falls back
    // to default_prefix.
    if (code == '@') {
      prefix = std::getenv((k + "_ROOT").c_str());
      if (prefix == nullptr)
        prefix = std_prefix;
    } else {
      prefix = std::getenv(k.c_str());
    }
    if (prefix == nullptr)
      prefix = default_prefix;
    std::string result = std::string(prefix) + (key + keylen);
    std::free(name);
    name = xstrdup(result.c_str());
  }
  return name;
}

char *update_path(const char *path, const char *key) {
  char *result;
  size_t len = std::strlen(std_prefix);
  // The character after the prefix must end a component: "/tambor/lib" matches "/tambor", while
  // "/tamborine" does not.
  if (std::strncmp(path, std_prefix, len) == 0 && (path[len] == '/' || path[len] == '\0') && key != nullptr) {
    std::string k = key[0] == '$' ? key : std::string("@") + key;
    result = translate_name(xstrdup((k + (path + len)).c_str()));
  } else {
    result = xstrdup(path);
  }

  // Drop "dir/../" where dir cannot be searched: the file system could
  // not resolve it either.
  char *p = result;
  while ((p = std::strchr(p, '.')) != nullptr) {
    if (!(p[1] == '.' && p[2] == '/' && p != result && p[-1] == '/')) {
      ++p;
      continue;
    }
    *p = '\0';
    // The text is cut at the ".." for the test: "/a/b/../c" asks about "/a/b/" and, if that fails,
    // becomes "/a/c".
    bool searchable = access(result, X_OK) == 0;
    *p = '.';
    if (searchable)
      break;
    // The component before "/../"; one that is "." takes the one before.
    char *dest = p;
    do {
      --dest;
      while (dest != result && *dest == '/')
        --dest;
      while (dest != result && dest[-1] != '/')
        --dest;
    } while (dest != result && *dest == '.');
    // "./.." or "/..": nothing more to strip.
    if (*dest == '.' || *dest == '/')
      break;
    char *src = p + 3;
    while (*src == '/')
      ++src;
    std::memmove(dest, src, std::strlen(src) + 1);
    p = dest;
  }
  return result;
}
