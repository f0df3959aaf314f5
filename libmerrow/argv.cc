/*
 * Splits text into argument vectors, writes them back as text and replaces "@file" arguments by
 * the arguments that file holds. A vector is a heap array of heap strings ended by a null pointer,
 * so freeargv can release what dupargv, buildargv and expandargv make. Expansion reads a file
 * whole, has buildargv split it and splices the strings into a copy of the caller's vector.
 */
#include "libmerrow/libmerrow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

inline bool is_space(unsigned char c) {
  // The set is fixed here, so splitting does not depend on the locale.
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char *skip_space(const char *s) {
  while (is_space(static_cast<unsigned char>(*s)))
    ++s;
  return s;
}

// Only whitespace up to the terminator.
bool only_space(const char *s) { return *skip_space(s) == '\0'; }

// Reads the whole of a response file into a new NUL-terminated buffer, or
// gives null when it cannot be opened, measured or read: the argument then
// stays as it is.
char *read_response_file(const char *name) {
  FILE *f = std::fopen(name, "r");
  if (f == nullptr)
    return nullptr;
  struct stat st;
  // A directory opens but has no text; leave such an argument alone.
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode) || std::fseek(f, 0, SEEK_END) == -1) {
    std::fclose(f);
    return nullptr;
  }
  long pos = std::ftell(f);
  if (pos == -1 || std::fseek(f, 0, SEEK_SET) == -1) {
    std::fclose(f);
    return nullptr;
  }
  size_t size = static_cast<size_t>(pos);
  char *buffer = static_cast<char *>(xmalloc(size + 1));
  size_t len = std::fread(buffer, 1, size, f);
  // A short read without an error is accepted, and the text then ends at LEN rather than at SIZE.
  if (len != size && std::ferror(f)) {
    std::free(buffer);
    std::fclose(f);
    return nullptr;
  }
  buffer[len] = '\0';
  std::fclose(f);
  return buffer;
}

} // namespace

extern "C" {

void freeargv(char **vector) {
  // Null is allowed, which lets the failure paths pass a vector that was never allocated.
  if (vector == nullptr)
    return;
  for (char **scan = vector; *scan != nullptr; ++scan)
    std::free(*scan);
  std::free(vector);
}

char **dupargv(char *const *argv) {
  if (argv == nullptr)
    return nullptr;
  size_t argc = 0;
  while (argv[argc] != nullptr)
    ++argc;
  char **copy = static_cast<char **>(std::malloc((argc + 1) * sizeof(char *)));
  if (copy == nullptr)
    return nullptr;
  for (size_t i = 0; i < argc; ++i) {
    copy[i] = strdup(argv[i]);
    // The failed slot holds null and so ends the copy: freeargv releases just the strings made
    // before it.
    if (copy[i] == nullptr) {
      freeargv(copy);
      return nullptr;
    }
  }
  copy[argc] = nullptr;
  return copy;
}

char **buildargv(const char *input) {
  if (input == nullptr)
    return nullptr;
  // Quotes and backslashes only shrink an argument, so a buffer as long as the whole input holds
  // any one of them.
  char *copybuf = static_cast<char *>(std::malloc(std::strlen(input) + 1));
  if (copybuf == nullptr)
    return nullptr;
  char **argv = nullptr;
  size_t argc = 0;
  size_t maxargc = 0;
  // The body runs at least once, so blank input gives one empty argument instead of none.
  // expandargv tests for blank files itself for that reason.
  do {
    input = skip_space(input);
    // One slot is kept for the closing null: with 8 slots the array grows once 7 arguments are in.
    if (maxargc == 0 || argc >= maxargc - 1) {
      size_t newmax = maxargc == 0 ? 8 : maxargc * 2;
      char **grown = static_cast<char **>(std::realloc(argv, newmax * sizeof(char *)));
      if (grown == nullptr) {
        freeargv(argv);
        std::free(copybuf);
        return nullptr;
      }
      argv = grown;
      maxargc = newmax;
      argv[argc] = nullptr;
    }
    char *arg = copybuf;
    bool squote = false, dquote = false, bsquote = false;
    while (*input != '\0') {
      char c = *input;
      if (is_space(static_cast<unsigned char>(c)) && !squote && !dquote && !bsquote)
        break;
      if (bsquote) {
        bsquote = false;
        *arg++ = c;
      } else if (c == '\\') {
        bsquote = true;
      } else if (squote) {
        // Quotes only switch a state and do not end an argument: x'y z'w gives "xy zw".
        if (c == '\'')
          squote = false;
        else
          *arg++ = c;
      } else if (dquote) {
        if (c == '"')
          dquote = false;
        else
          *arg++ = c;
      } else if (c == '\'') {
        squote = true;
      } else if (c == '"') {
        dquote = true;
      } else {
        *arg++ = c;
      }
      ++input;
    }
    *arg = '\0';
    argv[argc] = strdup(copybuf);
    // The null just stored ends the vector, so freeargv sees only complete strings.
    if (argv[argc] == nullptr) {
      freeargv(argv);
      std::free(copybuf);
      return nullptr;
    }
    ++argc;
    argv[argc] = nullptr;
    input = skip_space(input);
  } while (*input != '\0');
  std::free(copybuf);
  return argv;
}

int writeargv(char *const *argv, FILE *f) {
  if (f == nullptr)
    return 1;
  for (; *argv != nullptr; ++argv) {
    for (const char *arg = *argv; *arg != '\0'; ++arg) {
      unsigned char c = static_cast<unsigned char>(*arg);
      if ((is_space(c) || c == '\\' || c == '\'' || c == '"') && std::fputc('\\', f) == EOF)
        return 1;
      if (std::fputc(c, f) == EOF)
        return 1;
    }
    if (std::fputc('\n', f) == EOF)
      return 1;
  }
  return 0;
}

void expandargv(int *argcp, char ***argvp) {
  // Bounds the total number of "@" arguments, so a response file that names
  // itself (directly or through others) cannot expand forever.
  int iteration_limit = 2000;
  char **original_argv = *argvp;
  int i = 0;
  // Starts at 1: the program name is not expanded.
  while (++i < *argcp) {
    const char *arg = (*argvp)[i];
    if (arg[0] != '@')
      continue;
    // Counted before the file is opened, so arguments whose file cannot be read use up the limit
    // too.
    if (--iteration_limit == 0) {
      std::fprintf(stderr, "%s: error: too many @-files encountered\n", (*argvp)[0]);
      xexit(1);
    }
    char *buffer = read_response_file(arg + 1);
    if (buffer == nullptr)
      continue;
    char **file_argv;
    if (only_space(buffer)) {
      file_argv = static_cast<char **>(xmalloc(sizeof(char *)));
      file_argv[0] = nullptr;
    } else {
      file_argv = buildargv(buffer);
      if (file_argv == nullptr)
        xmalloc_failed(0);
    }
    std::free(buffer);
    // The caller's vector is never changed: the first expansion works on a copy.
    if (*argvp == original_argv) {
      *argvp = dupargv(*argvp);
      if (*argvp == nullptr) {
        std::fputs("\nout of memory\n", stderr);
        xexit(1);
      }
    }
    int file_argc = 0;
    while (file_argv[file_argc] != nullptr)
      ++file_argc;
    std::free((*argvp)[i]);
    *argvp = static_cast<char **>(
        xrealloc(*argvp, (static_cast<size_t>(*argcp) + file_argc + 1) * sizeof(char *)));
    // The move takes the closing null along. With {prog, @f, x} and two arguments in f, x and the
    // null go from slots 2 and 3 to 3 and 4, and the count becomes 4.
    std::memmove(*argvp + i + file_argc, *argvp + i + 1,
                 (static_cast<size_t>(*argcp) - i) * sizeof(char *));
    std::memcpy(*argvp + i, file_argv, static_cast<size_t>(file_argc) * sizeof(char *));
    *argcp += file_argc - 1;
    // Only the array goes: its strings now belong to the expanded vector.
    std::free(file_argv);
    // Look at the first inserted argument next: it may name a further file.
    --i;
  }
}

} // extern "C"
