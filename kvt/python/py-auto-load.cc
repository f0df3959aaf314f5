// Auto-loading: the Python scripts that belong to an object file run when
// it is loaded: OBJFILE-kvt.py (beside the file, under the separate-debug
// directory, under the data directory's auto-load tree) and the scripts the
// file's .debug_kvt_scripts section names.  A script runs only from the
// auto-load safe path and only when no one else can change it.
#include "kvt/python/python-internal.h"

#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/main.h"
#include "kvt/observer.h"
#include "kvt/python/py-auto-load.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "kvt/top.h"
#include "kvt/utils.h"
#include "libmerrow/hashtab.h"
#include "oxl/oxl.h"

#define KVT_SCRIPTS_SECTION ".debug_kvt_scripts"

// Loading needs both this flag and kvtpy_auto_load to be non-zero; the auto-load command
// registered below changes only the other one.
int kvtpy_global_auto_load = 1;
static int kvtpy_auto_load = 1;
// Colon-separated directories; null until first asked, then the default.
static char *auto_load_safe_path;

// ---- The safe path ----

static const char *safe_path(void) {
  // The default is built once. With a debug directory of /usr/lib/debug and a data directory of
  // /usr/share/kvt it is "/usr/lib/debug:/usr/share/kvt/auto-load"; without the debug directory
  // the colon is left out too.
  if (auto_load_safe_path == nullptr) {
    std::string def;
    if (debug_file_directory)
      def = debug_file_directory;
    if (kvt_datadir)
      def += std::string(def.empty() ? "" : ":") + kvt_datadir + "/auto-load";
    auto_load_safe_path = xstrdup(def.c_str());
  }
  return auto_load_safe_path;
}

// Whether REAL (a resolved path) lies in DIR or below it.
static bool path_under(const std::string &real, const std::string &dir) {
  // An empty piece, as between the colons of "/a::/b", matches nothing.
  if (dir.empty())
    return false;
  // The directory is resolved as well, because REAL has its links resolved and a directory spelled
  // through a link would never match it as text. If resolving gives null, the text is used as it
  // stands.
  char *real_dir = kvt_realpath(dir.c_str());
  std::string d = real_dir ? real_dir : dir;
  xfree(real_dir);
  // Trailing slashes go so that the test below can expect the separator right after the prefix. A
  // lone "/" is kept and handled on its own, since no second slash follows it in a normal path.
  while (d.size() > 1 && d.back() == '/')
    d.pop_back();
  if (d == "/")
    return true;
  // The character after the prefix must be a slash: with d "/opt/py", "/opt/py/a.py" matches but
  // "/opt/python/a.py" does not.
  return real.size() > d.size() && real.compare(0, d.size(), d) == 0 && real[d.size()] == '/';
}

bool kvtpy_auto_load_allowed(const char *path, std::string *why) {
  char *resolved = kvt_realpath(path);
  std::string real = resolved ? resolved : path;
  xfree(resolved);
  bool inside = false;
  std::string list = safe_path();
  size_t start = 0;
  // For "/a:/b" the pieces start at 0 and 3, and start then becomes 6, past the size of 5, which
  // ends the loop. The first match ends it early.
  while (start <= list.size() && !inside) {
    size_t colon = list.find(':', start);
    if (colon == std::string::npos)
      colon = list.size();
    inside = path_under(real, list.substr(start, colon - start));
    start = colon + 1;
  }
  if (!inside) {
    *why = _("it is outside the auto-load safe path");
    return false;
  }
  struct stat st;
  // The file must be regular, owned by the current user or root, and without write permission for
  // group or others. Mode 0644 passes and 0664 is refused.
  if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_uid != getuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *why = _("it is not a regular file of yours that only you can change");
    return false;
  }
  return true;
}

// Runs the script open on STREAM for O when the safe-path rules allow it.
static void run_objfile_script(objfile *o, FILE *stream, const char *path, const char *name) {
  // The rules are applied to path, while name is what the script is sourced under; for section
  // scripts the two can differ. The stream stays the caller's to close, whether or not the script
  // ran.
  std::string why;
  if (!kvtpy_auto_load_allowed(path, &why)) {
    warning(_("not auto-loading \"%s\": %s"), path, why.c_str());
    return;
  }
  source_python_script_for_objfile(o, stream, name);
}

// ---- Loaded section scripts, per program space ----

struct loaded_script {
  // The name as the section spells it, which is the table's key. Two spellings of one file, such
  // as "a.py" and "./a.py", are therefore two entries.
  char *name;
  // Null when the script could not be found or opened; the listing then prints "unknown".
  char *full_path;
};

// The table pointer stays null until the first section script is met and becomes null again when
// the table is emptied, so users of it must test for null.
struct auto_load_pspace_info {
  htab_t loaded_scripts;
};

static const program_space_key *auto_load_pspace_data;

// Runs as the cleanup registered with the key, and frees both the table and the record that
// get_auto_load_pspace_data allocated.
static void auto_load_pspace_data_cleanup(program_space *, void *arg) {
  auto_load_pspace_info *info = static_cast<auto_load_pspace_info *>(arg);
  if (info->loaded_scripts)
    htab_delete(info->loaded_scripts);
  delete info;
}

static auto_load_pspace_info *get_auto_load_pspace_data(program_space *pspace) {
  auto info = static_cast<auto_load_pspace_info *>(program_space_data(pspace, auto_load_pspace_data));
  // The record is made on first use and stored under the key, so later calls for the same program
  // space get the same one.
  if (info == nullptr) {
    info = new auto_load_pspace_info{nullptr};
    set_program_space_data(pspace, auto_load_pspace_data, info);
  }
  return info;
}

// Hashing and comparing both look at the name alone. They must stay in step, because entries that
// compare equal have to hash alike to be found.
static hashval_t hash_loaded_script_entry(const void *data) {
  return htab_hash_string(static_cast<const loaded_script *>(data)->name);
}

static int eq_loaded_script_entry(const void *a, const void *b) {
  return strcmp(static_cast<const loaded_script *>(a)->name,
                static_cast<const loaded_script *>(b)->name) == 0;
}

// The table's deletion callback. The strings come from xstrdup and the entry from new, hence the
// two ways of freeing.
static void free_loaded_script(void *p) {
  loaded_script *s = static_cast<loaded_script *>(p);
  xfree(s->name);
  xfree(s->full_path);
  delete s;
}

static void create_loaded_scripts_hash(auto_load_pspace_info *info) {
  info->loaded_scripts = htab_create(31, hash_loaded_script_entry, eq_loaded_script_entry,
                                     free_loaded_script);
}

// ---- The section ----

void kvtpy_parse_section_scripts(const unsigned char *start, const unsigned char *end,
                                 const std::function<void(const char *name)> &entry) {
  const unsigned char *p = start;
  while (p < end) {
    // An entry is a byte of value 1, then a name, then a zero byte: 1 'a' 0 1 'b' 0 gives "a" and
    // then "b". After any other lead byte the start of the next entry is unknown, so the walk
    // ends.
    if (*p != 1) {
      warning(_("Invalid entry in %s section"), KVT_SCRIPTS_SECTION);
      return;
    }
    ++p;
    const unsigned char *name_start = p;
    while (p < end && *p != '\0')
      ++p;
    // The name ran into the end of the section. The partial text is copied into a string because
    // the bytes have no terminator to print up to.
    if (p == end) {
      std::string partial(reinterpret_cast<const char *>(name_start), p - name_start);
      warning(_("Non-null-terminated path in %s: %s"), KVT_SCRIPTS_SECTION, partial.c_str());
      return;
    }
    if (p == name_start) {
      warning(_("Empty path in %s"), KVT_SCRIPTS_SECTION);
      // Here p is on the terminator of the empty name; stepping over it puts the walk at the next
      // entry.
      ++p;
      continue;
    }
    std::string name(reinterpret_cast<const char *>(name_start), p - name_start);
    ++p;
    entry(name.c_str());
  }
}

static void source_section_script(objfile *o, const char *file) {
  auto_load_pspace_info *info = get_auto_load_pspace_data(current_program_space);
  if (info->loaded_scripts == nullptr)
    create_loaded_scripts_hash(info);
  FILE *stream = nullptr;
  char *full_path = nullptr;
  int opened = find_and_open_script(file, 1, &stream, &full_path);
  // Saved at once, because the table lookup and the allocations that follow may change errno
  // before the warning uses it.
  int search_errno = errno;
  // A key for the lookup only. It borrows the caller's name, and the slot receives a separate
  // entry with its own copies.
  loaded_script probe{const_cast<char *>(file), nullptr};
  void **slot = htab_find_slot(info->loaded_scripts, &probe, INSERT);
  bool in_hash = *slot != nullptr;
  // The entry is stored before the script runs, and also when the open failed or the rules later
  // refuse the script. A name is thus tried once per program space, with one warning at most for a
  // missing file, until the table is emptied.
  if (!in_hash) {
    *slot = new loaded_script{xstrdup(file), opened ? xstrdup(full_path) : nullptr};
    if (!opened)
      warning(_("%s (referenced in %s): %s"), file, KVT_SCRIPTS_SECTION,
              safe_strerror(search_errno));
  }
  if (opened) {
    // The stream and path are released even when the name was already in the table and nothing
    // runs. The entry has its own copy of the path, so freeing this one does not affect it.
    cleanup *c = make_cleanup(xfree, full_path);
    make_cleanup_fclose(stream);
    if (!in_hash)
      run_objfile_script(o, stream, full_path, file);
    do_cleanups(c);
  }
}

static void auto_load_section_scripts(objfile *o) {
  oxl *abfd = o->obfd;
  if (abfd == nullptr)
    return;
  oxl_section *scripts_sect = oxl_get_section_by_name(abfd, KVT_SCRIPTS_SECTION);
  if (scripts_sect == nullptr)
    return;
  oxl_size_type size = scripts_sect->size;
  std::string buf(size, '\0');
  // The contents are copied into a local buffer that outlives the parse. An empty section skips
  // the read and yields no entries.
  if (size != 0 && !oxl_get_section_contents(abfd, scripts_sect, buf.data(), 0, size)) {
    warning(_("Couldn't read %s section of %s"), KVT_SCRIPTS_SECTION, abfd->filename);
    return;
  }
  const unsigned char *start = reinterpret_cast<const unsigned char *>(buf.data());
  kvtpy_parse_section_scripts(start, start + size,
                              [&](const char *name) { source_section_script(o, name); });
}

// ---- Loading the scripts of an object file ----

void load_auto_scripts_for_objfile(objfile *o) {
  if (!kvtpy_auto_load || !kvtpy_global_auto_load || !kvtpy_available() || o->name == nullptr)
    return;
  // The scripts run while O is being read (or while every file's scripts
  // are loaded in turn): the commands that would drop or replace it, or
  // restart the program that reads the files again, are refused.
  struct scripts_running {
    // Tying the count to the object's lifetime lowers it again at whichever return the function
    // leaves by.
    scripts_running() { ++objfile_scripts_running; }
    ~scripts_running() { --objfile_scripts_running; }
  } running;
  // The resolved name is absolute, so it can be appended to a directory. For /usr/bin/ls the tries
  // are /usr/bin/ls-kvt.py, then the debug directory followed by that path, then the data
  // directory, "/auto-load" and that path.
  char *real = kvt_realpath(o->name);
  std::string script = std::string(real ? real : o->name) + "-kvt.py";
  xfree(real);
  std::string tried = script;
  FILE *f = fopen(tried.c_str(), "r");
  if (f == nullptr && debug_file_directory && *debug_file_directory) {
    tried = std::string(debug_file_directory) + script;
    f = fopen(tried.c_str(), "r");
  }
  if (f == nullptr && kvt_datadir && *kvt_datadir) {
    tried = std::string(kvt_datadir) + "/auto-load" + script;
    f = fopen(tried.c_str(), "r");
  }
  // The first file that opens is the one used: if the rules refuse it, the later places are not
  // tried.
  if (f != nullptr) {
    cleanup *c = make_cleanup_fclose(f);
    run_objfile_script(o, f, tried.c_str(), tried.c_str());
    do_cleanups(c);
  }
  auto_load_section_scripts(o);
}

// Running this again sources each OBJFILE-kvt.py again, while section scripts already in the table
// are skipped.
void load_auto_scripts_for_objfiles(void) {
  objfile *o;
  ALL_OBJFILES(o) load_auto_scripts_for_objfile(o);
}

static void auto_load_new_objfile(objfile *o) {
  // A null object file is the signal to forget the recorded scripts. The pointer is reset so that
  // source_section_script builds a new table, and names seen before can run again.
  if (o == nullptr) {
    auto_load_pspace_info *info = get_auto_load_pspace_data(current_program_space);
    if (info->loaded_scripts) {
      htab_delete(info->loaded_scripts);
      info->loaded_scripts = nullptr;
    }
    return;
  }
  load_auto_scripts_for_objfile(o);
}

// ---- The listing ----

struct print_script_info {
  regex_t *pattern;
};

static int maybe_print_section_script(void **slot, void *info) {
  const loaded_script *s = static_cast<const loaded_script *>(*slot);
  print_script_info *p = static_cast<print_script_info *>(info);
  QUIT;
  if (regexec(p->pattern, s->name, 0, nullptr, 0) == 0) {
    printf_filtered(_("Script name: %s\n"), s->name);
    printf_filtered(_("  Full name: %s\n"), s->full_path ? s->full_path : _("unknown"));
  }
  // A non-zero result keeps the traversal going.
  return 1;
}

static void free_regex(void *p) { regfree(static_cast<regex_t *>(p)); }

static void maintenance_print_section_scripts(char *pattern, int) {
  dont_repeat();
  regex_t re;
  // No pattern becomes an empty expression, which matches every name. REG_NOSUB fits because the
  // callback only asks whether a name matches, not where.
  int code = regcomp(&re, pattern && *pattern ? pattern : "", REG_NOSUB);
  if (code != 0) {
    char msg[256];
    regerror(code, &re, msg, sizeof msg);
    regfree(&re);
    error(_("Invalid regexp: %s"), msg);
  }
  // Registered as a cleanup because the traversal can be interrupted by QUIT, which would leave
  // without reaching the end.
  cleanup *c = make_cleanup(free_regex, &re);
  if (pattern && *pattern)
    printf_filtered(_("Objfile scripts matching %s:\n"), pattern);
  else
    printf_filtered(_("Objfile scripts:\n"));
  auto_load_pspace_info *info = get_auto_load_pspace_data(current_program_space);
  if (info->loaded_scripts) {
    print_script_info pinfo{&re};
    htab_traverse_noresize(info->loaded_scripts, maybe_print_section_script, &pinfo);
  }
  do_cleanups(c);
}

void kvtpy_initialize_auto_load(void) {
  // The key comes before the observer, since the callback looks up program space data with it.
  auto_load_pspace_data = register_program_space_data_with_cleanup(auto_load_pspace_data_cleanup);
  observer_attach_new_objfile(auto_load_new_objfile);
  add_setshow_boolean_cmd("auto-load", class_maintenance, &kvtpy_auto_load,
                          _("Enable or disable auto-loading of Python code when an object is "
                            "opened."),
                          _("Show whether Python code will be auto-loaded when an object is "
                            "opened."),
                          _("Enables or disables auto-loading of Python code when an object is "
                            "opened."),
                          nullptr, nullptr, &set_python_list, &show_python_list);
  // Fills in the default before the setting is registered, so showing it before any script was
  // checked does not find a null string.
  safe_path();
  add_setshow_string_noescape_cmd(
      "auto-load-safe-path", class_maintenance, &auto_load_safe_path,
      _("Set the directories from which Python scripts may be auto-loaded."),
      _("Show the directories from which Python scripts may be auto-loaded."),
      _("A colon-separated list of directories.  An object file's script runs only when its\n"
        "real path lies under one of them and it is a regular file that only its owner\n"
        "(you or root) can change."),
      nullptr, nullptr, &set_python_list, &show_python_list);
  add_cmd("section-scripts", class_maintenance, maintenance_print_section_scripts,
          _("Print dump of auto-loaded section scripts matching REGEXP."),
          &maintenanceprintlist);
}
