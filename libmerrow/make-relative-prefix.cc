/*
 * Finds a prefix relative to the directory a program actually runs from, so that a moved
 * installation can still locate its files. The program's path, the configured binary directory and
 * the configured prefix are cut into components. The result joins the program's directory, a "../"
 * for each binary component past the part shared with the prefix, and the rest of the prefix. It
 * is allocated with malloc for the caller to free; null means that no relative prefix applies or
 * that a step failed.
 */
#include "libmerrow/filenames.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Cuts a name after each run of "/", so every component but the last keeps
// its trailing slashes: /usr//lib/x gives "/", "usr//", "lib/" and "x".
std::vector<std::string> split_directories(const char *name) {
  std::vector<std::string> parts;
  const char *start = name;
  const char *p = name;
  while (*p != '\0') {
    if (*p == '/') {
      while (*p == '/')
        ++p;
      parts.emplace_back(start, p);
      start = p;
    } else {
      ++p;
    }
  }
  if (p != start)
    parts.emplace_back(start, p);
  return parts;
}

bool is_executable_file(const std::string &name) {
  struct stat st;
  // Directories can pass the X_OK test too, so only regular files are accepted.
  return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(name.c_str(), X_OK) == 0;
}

// A program named without a directory is looked for along PATH.
std::string find_on_path(const char *progname) {
  const char *path = std::getenv("PATH");
  if (path == nullptr)
    return progname;
  for (;;) {
    const char *end = std::strchr(path, ':');
    std::string dir = end != nullptr ? std::string(path, end) : std::string(path);
    // An empty PATH entry stands for the current directory.
    if (dir.empty())
      dir = "./";
    else if (dir.back() != '/')
      dir += '/';
    std::string candidate = dir + progname;
    if (is_executable_file(candidate))
      return candidate;
    if (end == nullptr)
      return progname;
    path = end + 1;
  }
}

char *make_relative_prefix_1(const char *progname, const char *bin_prefix, const char *prefix,
                             bool resolve_links) {
  if (progname == nullptr || bin_prefix == nullptr || prefix == nullptr)
    return nullptr;
  std::string program =
      std::strchr(progname, '/') == nullptr ? find_on_path(progname) : std::string(progname);
  std::string full = program;
  if (resolve_links) {
    char *resolved = lrealpath(program.c_str());
    if (resolved == nullptr)
      return nullptr;
    full = resolved;
    std::free(resolved);
  }
  std::vector<std::string> prog_dirs = split_directories(full.c_str());
  std::vector<std::string> bin_dirs = split_directories(bin_prefix);
  if (prog_dirs.empty() || bin_dirs.empty())
    return nullptr;
  prog_dirs.pop_back();
  // The program is where it was configured to be, so no relocation is needed. Components are
  // compared with their slashes, so bin_prefix must end in one to match.
  if (prog_dirs == bin_dirs)
    return nullptr;
  std::vector<std::string> prefix_dirs = split_directories(prefix);
  if (prefix_dirs.empty())
    return nullptr;
  size_t common = 0;
  while (common < bin_dirs.size() && common < prefix_dirs.size() &&
         bin_dirs[common] == prefix_dirs[common])
    ++common;
  if (common == 0)
    return nullptr;

  // One byte for the terminator; each "../" adds three.
  size_t needed = 1;
  for (const std::string &d : prog_dirs)
    needed += d.size();
  needed += 3 * (bin_dirs.size() - common);
  for (size_t i = common; i < prefix_dirs.size(); ++i)
    needed += prefix_dirs[i].size();
  char *result = static_cast<char *>(std::malloc(needed));
  if (result == nullptr)
    return nullptr;
  char *out = result;
  auto put = [&out](const std::string &s) {
    std::memcpy(out, s.data(), s.size());
    out += s.size();
  };
  // For /opt/x/bin/cc with bin_prefix /usr/bin/ and prefix /usr/lib/, the shared part is /usr/ and
  // the result is /opt/x/bin/../lib/.
  for (const std::string &d : prog_dirs)
    put(d);
  for (size_t i = common; i < bin_dirs.size(); ++i)
    put("../");
  for (size_t i = common; i < prefix_dirs.size(); ++i)
    put(prefix_dirs[i]);
  *out = '\0';
  return result;
}

} // namespace

extern "C" {

char *make_relative_prefix(const char *progname, const char *bin_prefix, const char *prefix) {
  return make_relative_prefix_1(progname, bin_prefix, prefix, true);
}

// A symbolic link is not followed here, so the directory holding the link is the starting point.
char *make_relative_prefix_ignore_links(const char *progname, const char *bin_prefix,
                                        const char *prefix) {
  return make_relative_prefix_1(progname, bin_prefix, prefix, false);
}

} // extern "C"
