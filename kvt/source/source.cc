// The source search path, path substitution rules and the general path
// search.
#include "kvt/source/source.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <readline/tilde.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kvt/cli/cli-cmds.h"
#include "kvt/defs.h"
#include "kvt/format.h"
#include "kvt/top.h"
#include "libmerrow/filenames.h"

char *source_path;

namespace {

// Path substitution rules in order of creation.
struct substitute_path_rule {
  std::string from;
  std::string to;
};
std::vector<substitute_path_rule> substitute_path_rules;

int lines_to_list = 10;
int first_line_listed;

const char dirname_separator = ':';

// "/" is the host's only directory separator.
bool IS_DIR_SEPARATOR(char c) { return c == '/'; }
bool IS_ABSOLUTE_PATH(const char *name) { return name[0] == '/'; }

// Present for a search: a regular file, or one whose status cannot be
// read for another reason than its absence (the open then decides).
bool is_regular_file(const char *name) {
  struct stat st;
  if (stat(name, &st) < 0)
    return errno != ENOENT;
  if (S_ISREG(st.st_mode))
    return true;
  // The search fails with a reason that names what was found.
  errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  return false;
}

std::vector<std::string> split_path(const char *path) {
  std::vector<std::string> entries;
  if (path == nullptr || *path == '\0')
    return entries;
  for (const char *p = path;;) {
    const char *sep = strchr(p, dirname_separator);
    if (sep == nullptr) {
      entries.emplace_back(p);
      break;
    }
    entries.emplace_back(p, sep - p);
    p = sep + 1;
  }
  return entries;
}

std::string join_path(const std::vector<std::string> &entries) {
  std::string out;
  for (size_t i = 0; i < entries.size(); i++) {
    if (i != 0)
      out += dirname_separator;
    out += entries[i];
  }
  return out;
}

// FROM is a prefix of PATH that ends at a directory boundary.
bool substitute_path_rule_matches(const substitute_path_rule &rule, const char *path) {
  size_t len = rule.from.size();
  if (strlen(path) < len)
    return false;
  std::string head(path, len);
  if (filename_cmp(rule.from.c_str(), head.c_str()) != 0)
    return false;
  return path[len] == '\0' || IS_DIR_SEPARATOR(path[len]);
}

} // namespace

int openp(const char *path, int opts, const char *string, int mode, char **filename_opened) {
  kvt_assert(string != nullptr);
  kvt_assert((mode & O_CREAT) == 0);
  if (filename_opened != nullptr)
    *filename_opened = nullptr;
  if (*string == '\0') {
    errno = ENOENT;
    return -1;
  }
  if (path == nullptr)
    path = ".";

  std::string filename;
  int fd = -1;
  bool searched = false;
  if ((opts & OPF_TRY_CWD_FIRST) != 0 || IS_ABSOLUTE_PATH(string)) {
    if (is_regular_file(string)) {
      filename = string;
      fd = open(filename.c_str(), mode);
    }
    // Without the search flag a name with a directory part is not looked
    // for along the path.
    if (fd < 0 && (opts & OPF_SEARCH_IN_PATH) == 0 && strchr(string, '/') != nullptr)
      searched = true;
  }
  if (fd < 0 && !searched) {
    while (IS_DIR_SEPARATOR(string[0]))
      string++;
    while (string[0] == '.' && IS_DIR_SEPARATOR(string[1]))
      string += 2;
    for (const std::string &entry : split_path(path)) {
      std::string dir;
      if (entry == "$cwd")
        dir = current_directory != nullptr ? current_directory : ".";
      else if (entry == "$cdir")
        // Only a caller that knows the compilation directory expands it.
        continue;
      else
        dir = entry;
      while (!dir.empty() && IS_DIR_SEPARATOR(dir.back()))
        dir.pop_back();
      filename = dir + "/" + string;
      if (is_regular_file(filename.c_str())) {
        fd = open(filename.c_str(), mode);
        if (fd >= 0)
          break;
      }
    }
  }

  if (filename_opened != nullptr && fd >= 0) {
    if (IS_ABSOLUTE_PATH(filename.c_str()))
      *filename_opened = xfullpath(filename.c_str());
    else {
      std::string full = current_directory != nullptr ? current_directory : "";
      if (full.empty() || !IS_DIR_SEPARATOR(full.back()))
        full += '/';
      full += filename;
      *filename_opened = xstrdup(full.c_str());
    }
  }
  return fd;
}

int source_full_path_of(const char *filename, char **full_pathname) {
  int fd = openp(source_path, OPF_TRY_CWD_FIRST | OPF_SEARCH_IN_PATH, filename, O_RDONLY,
                 full_pathname);
  if (fd < 0) {
    *full_pathname = nullptr;
    return 0;
  }
  close(fd);
  return 1;
}

void add_path(const char *dirname, char **which_path, int parse_separators) {
  if (dirname == nullptr)
    return;
  std::vector<std::string> names;
  if (parse_separators) {
    char **argv = kvt_buildargv(dirname);
    for (char **arg = argv; arg != nullptr && *arg != nullptr; arg++)
      for (const std::string &piece : split_path(*arg))
        if (!piece.empty())
          names.push_back(piece);
    freeargv(argv);
  } else
    names.emplace_back(dirname);

  std::vector<std::string> entries = split_path(*which_path);
  size_t added = 0;
  for (std::string name : names) {
    bool resolved_dot = false;
    for (;;) {
      while (name.size() > 1 && IS_DIR_SEPARATOR(name.back()))
        name.pop_back();
      if (name == ".") {
        name = current_directory != nullptr ? current_directory : ".";
        resolved_dot = true;
        break;
      }
      if (name.size() == 2 && IS_DIR_SEPARATOR(name[0]) && name[1] == '.') {
        name = "/";
        resolved_dot = true;
        break;
      }
      if (name.size() > 2 && name.back() == '.' && IS_DIR_SEPARATOR(name[name.size() - 2])) {
        name.resize(name.size() - 2);
        continue;
      }
      break;
    }
    if (!resolved_dot) {
      if (name[0] == '~') {
        char *expanded = tilde_expand(name.c_str());
        name = expanded;
        free(expanded);
      } else if (!IS_ABSOLUTE_PATH(name.c_str()) && name[0] != '$') {
        std::string cwd = current_directory != nullptr ? current_directory : ".";
        name = cwd + "/" + name;
      }
      if (name[0] != '$') {
        struct stat st;
        if (stat(name.c_str(), &st) < 0) {
          int save_errno = errno;
          fprintf_unfiltered(kvt_stderr, "Warning: ");
          print_sys_errmsg(name.c_str(), save_errno);
        } else if (!S_ISDIR(st.st_mode))
          warning(_("%s is not a directory."), name.c_str());
      }
    }

    bool dup = false;
    for (size_t i = 0; i < added; i++)
      if (entries[i] == name)
        dup = true;
    if (dup)
      continue;
    for (size_t i = added; i < entries.size();)
      if (entries[i] == name)
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
      else
        i++;
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(added), name);
    added++;
  }
  std::string result = join_path(entries);
  xfree(*which_path);
  *which_path = xstrdup(result.c_str());
}

void mod_path(const char *dirname, char **which_path) { add_path(dirname, which_path, 1); }

void init_source_path(void) {
  char buf[20];
  snprintf(buf, sizeof buf, "$cdir%c$cwd", dirname_separator);
  xfree(source_path);
  source_path = xstrdup(buf);
  forget_cached_source_info();
}

void directory_switch(char *dirname, int) {
  add_path(dirname, &source_path, 0);
}

char *rewrite_source_path(const char *path) {
  for (const substitute_path_rule &rule : substitute_path_rules)
    if (substitute_path_rule_matches(rule, path))
      return xstrdup((rule.to + (path + rule.from.size())).c_str());
  return nullptr;
}

int find_and_open_source(const char *filename, const char *dirname, char **fullname) {
  if (*fullname != nullptr) {
    char *rewritten = rewrite_source_path(*fullname);
    if (rewritten != nullptr) {
      xfree(*fullname);
      *fullname = rewritten;
    }
    int fd = open(*fullname, O_RDONLY);
    if (fd >= 0)
      return fd;
    xfree(*fullname);
    *fullname = nullptr;
  }

  std::string path = source_path;
  if (dirname != nullptr) {
    char *rewritten = rewrite_source_path(dirname);
    std::string cdir = rewritten != nullptr ? rewritten : dirname;
    xfree(rewritten);
    // Only a whole "$cdir" entry stands for the compilation directory.
    for (size_t pos = path.find("$cdir"); pos != std::string::npos;
         pos = path.find("$cdir", pos + 1)) {
      size_t end = pos + 5;
      if ((pos == 0 || path[pos - 1] == dirname_separator) &&
          (end == path.size() || path[end] == dirname_separator)) {
        path.replace(pos, 5, cdir);
        break;
      }
    }
  }

  std::string name = filename;
  if (IS_ABSOLUTE_PATH(filename)) {
    char *rewritten = rewrite_source_path(filename);
    if (rewritten != nullptr) {
      name = rewritten;
      xfree(rewritten);
    }
  }
  int fd = openp(path.c_str(), OPF_SEARCH_IN_PATH, name.c_str(), O_RDONLY, fullname);
  if (fd < 0) {
    const char *base = lbasename(name.c_str());
    if (base != name.c_str())
      fd = openp(path.c_str(), OPF_SEARCH_IN_PATH, base, O_RDONLY, fullname);
  }
  return fd;
}

std::vector<int> source_line_offsets(const char *text, size_t size) {
  std::vector<int> offsets;
  offsets.reserve(1000);
  offsets.push_back(0);
  for (size_t i = 0; i < size; i++)
    if (text[i] == '\n' && i + 1 < size)
      offsets.push_back(static_cast<int>(i + 1));
  offsets.shrink_to_fit();
  return offsets;
}

void forget_cached_source_info(void) {
  // The full names and line tables cached in the symbol tables go with
  // the symbol tables' own records.
}

int get_lines_to_list(void) { return lines_to_list; }
int get_first_line_listed(void) { return first_line_listed; }

// ---- Commands ----

static void show_directories_1(char *, int) {
  puts_filtered("Source directories searched: ");
  puts_filtered(source_path);
  puts_filtered("\n");
}

static void show_directories_command(ui_file *, int from_tty, cmd_list_element *, const char *) {
  show_directories_1(nullptr, from_tty);
}

static void set_directories_command(char *, int, cmd_list_element *) {
  // The setting has stored its new value; the path is rebuilt from the
  // default with that value in front.
  char *set_path = source_path;
  source_path = nullptr;
  init_source_path();
  if (set_path != nullptr && *set_path != '\0')
    mod_path(set_path, &source_path);
  xfree(set_path);
}

static void directory_command(char *dirname, int from_tty) {
  dont_repeat();
  if (dirname == nullptr) {
    if (!from_tty || query(_("Reinitialize source path to empty? ")))
      init_source_path();
  } else {
    mod_path(dirname, &source_path);
    forget_cached_source_info();
  }
  if (from_tty)
    show_directories_1(nullptr, from_tty);
}

static void show_lines_to_list(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Number of source lines kvt will list by default is %s.\n"), value);
}

// The arguments of the substitution commands, split as the shell would.
static std::vector<std::string> substitute_path_args(const char *args) {
  std::vector<std::string> out;
  if (args == nullptr)
    return out;
  char **argv = kvt_buildargv(args);
  for (char **arg = argv; arg != nullptr && *arg != nullptr; arg++)
    out.emplace_back(*arg);
  freeargv(argv);
  return out;
}

static void strip_trailing_separator(std::string &s) {
  if (s.size() > 1 && IS_DIR_SEPARATOR(s.back()))
    s.pop_back();
}

static void set_substitute_path_command(char *args, int) {
  std::vector<std::string> argv = substitute_path_args(args);
  if (argv.size() < 2)
    error(_("Incorrect usage, too few arguments in command"));
  if (argv.size() > 2)
    error(_("Incorrect usage, too many arguments in command"));
  if (argv[0].empty())
    error(_("First argument must be at least one character long"));
  strip_trailing_separator(argv[0]);
  strip_trailing_separator(argv[1]);
  for (auto it = substitute_path_rules.begin(); it != substitute_path_rules.end(); ++it)
    if (filename_cmp(it->from.c_str(), argv[0].c_str()) == 0) {
      substitute_path_rules.erase(it);
      break;
    }
  substitute_path_rules.push_back({argv[0], argv[1]});
  forget_cached_source_info();
}

static void unset_substitute_path_command(char *args, int) {
  std::vector<std::string> argv = substitute_path_args(args);
  if (argv.size() > 1)
    error(_("Incorrect usage, too many arguments in command"));
  if (argv.empty()) {
    if (!query(_("Delete all source path substitution rules? ")))
      error(_("Canceled"));
    substitute_path_rules.clear();
  } else {
    bool found = false;
    for (auto it = substitute_path_rules.begin(); it != substitute_path_rules.end();)
      if (filename_cmp(it->from.c_str(), argv[0].c_str()) == 0) {
        it = substitute_path_rules.erase(it);
        found = true;
      } else
        ++it;
    if (!found)
      error(_("No substitution rule defined for `%s'"), argv[0].c_str());
  }
  forget_cached_source_info();
}

static void show_substitute_path_command(char *args, int) {
  std::vector<std::string> argv = substitute_path_args(args);
  if (argv.size() > 1)
    error(_("Too many arguments in command"));
  const char *from = argv.empty() ? nullptr : argv[0].c_str();
  if (from != nullptr)
    printf_filtered(_("Source path substitution rule matching `%s':\n"), from);
  else
    printf_filtered(_("List of all source path substitution rules:\n"));
  for (const substitute_path_rule &rule : substitute_path_rules)
    if (from == nullptr || filename_cmp(rule.from.c_str(), from) == 0)
      printf_filtered("  `%s' -> `%s'.\n", rule.from.c_str(), rule.to.c_str());
}

// The "unset" prefix belongs to whichever module registers first.
static void unset_prefix_command(char *, int) {
  printf_filtered(_("\"unset\" must be followed by the name of an unset subcommand.\n"));
  help_list(unsetlist, "unset ", all_commands, kvt_stdout);
}

void _initialize_source(void) {
  init_source_path();

  cmd_list_element *c =
      add_cmd("directory", class_files, directory_command,
              _("Add directory DIR to beginning of search path for source files.\n"
                "Forget cached info on source file locations and line positions.\n"
                "DIR can also be $cwd for the current working directory, or $cdir for the\n"
                "directory in which the source file was compiled into object code.\n"
                "With no argument, reset the search path to $cdir:$cwd, the default."),
              &cmdlist);
  if (dbx_commands)
    add_com_alias("use", "directory", class_files, 0);
  set_cmd_completer(c, filename_completer);

  add_setshow_optional_filename_cmd(
      "directories", class_files, &source_path,
      _("Set the search path for finding source files."),
      _("Show the search path for finding source files."),
      _("$cwd in the path means the current working directory.\n"
        "$cdir in the path means the compilation directory of the source file.\n"
        "An empty value resets the path to the default, $cdir:$cwd."),
      set_directories_command, show_directories_command, &setlist, &showlist);

  if (xdb_commands) {
    add_com_alias("D", "directory", class_files, 0);
    add_cmd("ld", no_class, show_directories_1,
            _("Current search path for finding source files.\n"
              "$cwd in the path means the current working directory.\n"
              "$cdir in the path means the compilation directory of the source file."),
            &cmdlist);
  }

  add_setshow_integer_cmd("listsize", class_support, &lines_to_list,
                          _("Set number of source lines kvt will list by default."),
                          _("Show number of source lines kvt will list by default."), nullptr,
                          nullptr, show_lines_to_list, &setlist, &showlist);

  add_cmd("substitute-path", class_files, set_substitute_path_command,
          _("Usage: set substitute-path FROM TO\n"
            "Add a substitution rule replacing FROM into TO in source file names.\n"
            "If a substitution rule was previously set for FROM, the old rule\n"
            "is replaced by the new one."),
          &setlist);
  if (unsetlist == nullptr)
    add_prefix_cmd("unset", no_class, unset_prefix_command,
                   _("Complement to certain \"set\" commands."), &unsetlist, "unset ", 0,
                   &cmdlist);
  add_cmd("substitute-path", class_files, unset_substitute_path_command,
          _("Usage: unset substitute-path [FROM]\n"
            "Delete the rule for substituting FROM in source file names.  If FROM\n"
            "is not specified, all substituting rules are deleted.\n"
            "If the debugger cannot find a rule for FROM, it will display a warning."),
          &unsetlist);
  add_cmd("substitute-path", class_files, show_substitute_path_command,
          _("Usage: show substitute-path [FROM]\n"
            "Print the rule for substituting FROM in source file names. If FROM\n"
            "is not specified, print all substitution rules."),
          &showlist);
}
