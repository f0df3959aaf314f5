// The driver's search lists for programs, libraries and headers, the
// order in which candidate directories are formed from them, and their
// export to the children.
#ifndef XQR_SEARCH_H
#define XQR_SEARCH_H

#include <cstddef>
#include <string>

struct search_dir {
  char *prefix;
  search_dir *next;
  int require_machine_suffix; // 0 the directory too, 1 machine/version only, 2 also machine
  int priority;               // 0 for -B, 1 otherwise
  int os_multilib;
};

struct search_list {
  search_dir *plist;
  int max_len;
  const char *name;
};

extern search_list exec_prefixes;
extern search_list startfile_prefixes;
extern search_list include_prefixes;

// Driver state the lookups read (set by option handling and multilib
// selection).
extern const char *machine_suffix;
extern const char *just_machine_suffix;
extern const char *multilib_dir;
extern const char *multilib_os_dir;
extern const char *target_system_root;
extern const char *target_sysroot_suffix;
extern const char *target_sysroot_hdrs_suffix;

void add_prefix(search_list *pprefix, const char *prefix, const char *component, int priority,
                int require_machine_suffix, int os_multilib);
void add_sysrooted_prefix(search_list *pprefix, const char *prefix, const char *component, int priority,
                          int require_machine_suffix, int os_multilib);
// Calls CALLBACK with each candidate directory until it returns non-null.
void *for_each_path(const search_list *paths, bool do_multi, size_t extra_space,
                    void *(*callback)(std::string &path, void *data), void *data);
// A new text naming the file, or null.  MODE is R_OK or X_OK.
char *find_a_file(const search_list *pprefix, const char *name, int mode, bool do_multi);
int access_check(const char *name, int mode);
const char *find_file(const char *name);
bool is_directory(const char *path1, bool linker);
// "NAME=dir:dir..." in new memory.
char *build_search_list(const search_list *paths, const char *prefix, bool check_dir, bool do_multi);
void putenv_from_prefixes(const search_list *paths, const char *env_var, bool do_multi);
// Sets an environment variable for the children, echoing it under -v.
void xputenv(const char *string);
void free_search_list(search_list *list);

#endif
