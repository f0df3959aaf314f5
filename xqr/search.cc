/*
 * Keeps the driver's ordered directory lists and looks files up in them. Directories enter through
 * add_prefix, which translates and sorts them. for_each_path turns a list into candidate
 * directories and hands them to a callback, and both the file lookup and the building of
 * environment variables are such callbacks. The multilib and sysroot variables are read at the
 * time of the call, so they must be set before the lookups that depend on them.
 */
#include "xqr/search.h"

#include "libmerrow/libmerrow.h"
#include "libpqz/diagnostic.h"
#include "libpqz/opts.h"
#include "xqr/prefix.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

search_list exec_prefixes = {nullptr, 0, "exec"};
search_list startfile_prefixes = {nullptr, 0, "startfile"};
search_list include_prefixes = {nullptr, 0, "include"};

const char *machine_suffix = "arm-tamborvale-eabi/4.6.0/";
const char *just_machine_suffix = "arm-tamborvale-eabi/";
const char *multilib_dir = nullptr;
const char *multilib_os_dir = nullptr;
const char *target_system_root = nullptr;
const char *target_sysroot_suffix = nullptr;
const char *target_sysroot_hdrs_suffix = nullptr;

void add_prefix(search_list *pprefix, const char *prefix, const char *component, int priority,
                int require_machine_suffix, int os_multilib) {
  // The translated text is new memory that the list node takes over; free_search_list releases it.
  char *translated = update_path(prefix, component);
  int len = static_cast<int>(std::strlen(translated));
  // max_len lets for_each_path reserve its buffer once for the longest prefix.
  if (len > pprefix->max_len)
    pprefix->max_len = len;
  search_dir *pl = static_cast<search_dir *>(xmalloc(sizeof(search_dir)));
  pl->prefix = translated;
  pl->require_machine_suffix = require_machine_suffix;
  pl->priority = priority;
  pl->os_multilib = os_multilib;
  // Sorted by priority, and by order of addition within one.
  search_dir **prev = &pprefix->plist;
  // The "<=" places a new entry behind those of equal priority. With entries of priority 0, 0, 1,
  // a new 0 lands third, ahead of the 1.
  while (*prev != nullptr && (*prev)->priority <= priority)
    prev = &(*prev)->next;
  pl->next = *prev;
  *prev = pl;
}

void add_sysrooted_prefix(search_list *pprefix, const char *prefix, const char *component, int priority,
                          int require_machine_suffix, int os_multilib) {
  if (prefix[0] != '/')
    fatal_error("system path %qs is not absolute", prefix);
  std::string rooted = prefix;
  // With root "/sr", suffix "/v7" and prefix "/usr/lib/" the result is "/sr/v7/usr/lib/". Without
  // a root the suffix is ignored and the caller's component is kept.
  if (target_system_root != nullptr) {
    if (target_sysroot_suffix != nullptr)
      rooted = target_sysroot_suffix + rooted;
    rooted = target_system_root + rooted;
    // The root moves with the installation.
    component = "XQR";
  }
  add_prefix(pprefix, rooted.c_str(), component, priority, require_machine_suffix, os_multilib);
}

// Makes at most two passes over the list: one with the multilib directories and one without. With
// multilib_dir "thumb", an entry "/p/" and requirement 0, the first pass offers "/p/" +
// machine_suffix + "thumb/" and then "/p/thumb/", the second the same two without "thumb/". A
// non-null result from the callback ends the walk and is returned.
void *for_each_path(const search_list *paths, bool do_multi, size_t extra_space,
                    void *(*callback)(std::string &path, void *data), void *data) {
  std::string multi_dir, multi_os_dir;
  std::string multi_suffix = machine_suffix, just_multi_suffix = just_machine_suffix;
  bool skip_multi_dir = false, skip_multi_os_dir = false;
  if (do_multi && multilib_dir != nullptr && std::strcmp(multilib_dir, ".") != 0) {
    multi_dir = std::string(multilib_dir) + "/";
    multi_suffix += multi_dir;
    just_multi_suffix += multi_dir;
  }
  if (do_multi && multilib_os_dir != nullptr && std::strcmp(multilib_os_dir, ".") != 0)
    multi_os_dir = std::string(multilib_os_dir) + "/";

  std::string path;
  path.reserve(static_cast<size_t>(paths->max_len) + std::max(multi_suffix.size(), multi_os_dir.size()) +
               extra_space + 1);
  for (;;) {
    for (const search_dir *pl = paths->plist; pl != nullptr; pl = pl->next) {
      void *ret;
      if (!skip_multi_dir) {
        // The string is assigned afresh for every candidate, so a callback may append to it or
        // shorten it.
        path.assign(pl->prefix).append(multi_suffix);
        if ((ret = callback(path, data)) != nullptr)
          return ret;
      }
      // Some tools are also looked for in the machine directory alone.
      if (!skip_multi_dir && pl->require_machine_suffix == 2) {
        path.assign(pl->prefix).append(just_multi_suffix);
        if ((ret = callback(path, data)) != nullptr)
          return ret;
      }
      if (pl->require_machine_suffix == 0 && !(pl->os_multilib ? skip_multi_os_dir : skip_multi_dir)) {
        path.assign(pl->prefix).append(pl->os_multilib ? multi_os_dir : multi_dir);
        if ((ret = callback(path, data)) != nullptr)
          return ret;
      }
    }
    // With both parts empty the pass just made was the plain one, which ends the loop.
    if (multi_dir.empty() && multi_os_dir.empty())
      return nullptr;
    // Once more without the multilib parts, not repeating what was tried.
    if (!multi_dir.empty()) {
      multi_dir.clear();
      multi_suffix = machine_suffix;
      just_multi_suffix = just_machine_suffix;
    } else {
      // An empty part means its plain directories were covered in the first pass, so the second
      // skips them.
      skip_multi_dir = true;
    }
    if (!multi_os_dir.empty())
      multi_os_dir.clear();
    else
      skip_multi_os_dir = true;
  }
}

int access_check(const char *name, int mode) {
  // For a directory, X_OK means that it can be searched, so directories are ruled out before
  // access is asked.
  if (mode == X_OK) {
    struct stat st;
    if (stat(name, &st) < 0 || S_ISDIR(st.st_mode))
      return -1;
  }
  return access(name, mode);
}

namespace {

struct file_at_path_info {
  const char *name;
  int mode;
};

// Returning the copy stops for_each_path at the first match, which makes list order the search
// order.
void *file_at_path(std::string &path, void *data) {
  const file_at_path_info *info = static_cast<const file_at_path_info *>(data);
  path += info->name;
  if (access_check(path.c_str(), info->mode) == 0)
    return xstrdup(path.c_str());
  return nullptr;
}

struct add_to_list_info {
  std::string *out;
  bool check_dir;
  bool first_time;
};

// Returns null even after adding a directory, so that the walk goes on through the whole list.
void *add_to_list(std::string &path, void *data) {
  add_to_list_info *info = static_cast<add_to_list_info *>(data);
  if (info->check_dir && !is_directory(path.c_str(), false))
    return nullptr;
  if (!info->first_time)
    *info->out += ':';
  *info->out += path;
  info->first_time = false;
  return nullptr;
}

} // namespace

char *find_a_file(const search_list *pprefix, const char *name, int mode, bool do_multi) {
  // An absolute name bypasses the lists and is tested as it stands.
  if (name[0] == '/')
    return access(name, mode) == 0 ? xstrdup(name) : nullptr;
  file_at_path_info info{name, mode};
  return static_cast<char *>(for_each_path(pprefix, do_multi, std::strlen(name), file_at_path, &info));
}

// When nothing is found the argument itself comes back, so the result may be either new memory or
// the caller's own text.
const char *find_file(const char *name) {
  char *newname = find_a_file(&startfile_prefixes, name, R_OK, true);
  return newname != nullptr ? newname : name;
}

bool is_directory(const char *path1, bool linker) {
  // The name is brought to the form "dir/." first, so "/lib" and "/lib/" both meet the linker test
  // as "/lib/.".
  std::string path = path1;
  if (path.empty() || path.back() != '/')
    path += '/';
  path += '.';
  // The linker searches these anyway.
  if (linker && (path == "/lib/." || path == "/usr/lib/."))
    return false;
  struct stat st;
  return stat(path.c_str(), &st) >= 0 && S_ISDIR(st.st_mode);
}

char *build_search_list(const search_list *paths, const char *prefix, bool check_dir, bool do_multi) {
  std::string out = std::string(prefix) + "=";
  add_to_list_info info{&out, check_dir, true};
  for_each_path(paths, do_multi, 0, add_to_list, &info);
  return xstrdup(out.c_str());
}

void putenv_from_prefixes(const search_list *paths, const char *env_var, bool do_multi) {
  xputenv(build_search_list(paths, env_var, true, do_multi));
}

void xputenv(const char *string) {
  if (global_options.slots[VAR_v].value != 0)
    fnotice(stderr, "%s\n", string);
  // The text stays alive: the environment refers to it.
  putenv(const_cast<char *>(string));
}

void free_search_list(search_list *list) {
  while (list->plist != nullptr) {
    // The link is read before its node is freed. The list ends up empty and can be filled again.
    search_dir *next = list->plist->next;
    std::free(list->plist->prefix);
    std::free(list->plist);
    list->plist = next;
  }
  list->max_len = 0;
}
