// The source search path, path substitution rules and the general path
// search.
#include "kvt/source/source.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <readline/tilde.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex.h>

#include "kvt/annotate.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/defs.h"
#include "kvt/format.h"
#include "kvt/source/linespec.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/exec.h"
#include "kvt/target/progspace.h"
#include "kvt/top.h"
#include "kvt/ui-out.h"
#include "kvt/value/value.h"
#include "libmerrow/filenames.h"

// Turns the file names recorded in symtabs into open descriptors, and lists or searches the lines
// of those files. A name goes through the substitution rules and then along source_path in openp;
// the path found is kept in the symtab's fullname and the line starts in line_charpos, both on the
// object file's pool. Listings, searches and the info commands share a current symtab and line and
// the last line listed, so one command continues where another stopped. The commands that change
// the path or the rules drop the cached names, because a cached fullname is tried before any
// search. _initialize_source has to run before the first lookup, as source_path is null until
// then.
char *source_path;

namespace {

// Path substitution rules in order of creation.
struct substitute_path_rule {
  // Matched as a whole-directory prefix. One trailing separator is dropped when the rule is set,
  // unless the text is a single character.
  std::string from;
  // Replaces FROM alone; the rest of the path, starting with its separator, is appended unchanged.
  std::string to;
};
// Holds at most one rule per FROM, since setting a rule erases its predecessor first. The first
// match wins, so an earlier rule for "/a" hides a later one for "/a/b".
std::vector<substitute_path_rule> substitute_path_rules;

// The listsize setting writes this directly. Unlimited is the largest int, so a line number must
// not be added to it in plain int.
int lines_to_list = 10;
// The start of the latest listing, from which "list -" works out the lines before it.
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

// Keeps empty pieces, so "a::b" gives three entries; a null or empty path gives none.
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

// Puts back the separators that split_path took out; no entries give an empty string.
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
  // The copy below reads LEN bytes of PATH, so a shorter path has to be turned away first.
  if (strlen(path) < len)
    return false;
  std::string head(path, len);
  if (filename_cmp(rule.from.c_str(), head.c_str()) != 0)
    return false;
  // FROM "/usr" matches "/usr" and "/usr/src/a.c", but not "/usrlocal", where path[4] is 'l'.
  return path[len] == '\0' || IS_DIR_SEPARATOR(path[len]);
}

} // namespace

// Returns an open descriptor that the caller closes, or -1. FILENAME_OPENED, when given, is null
// after a failure and otherwise receives an absolute path as a heap string for the caller to free.
// A null PATH stands for the current directory.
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
  // An absolute name is tried as it stands even when the caller did not ask for the current
  // directory first.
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
    // Leading separators and "./" go, so that the name can be appended to an entry. An absolute
    // name that was not found is thus looked for below each directory: "/src/a.c" with the entry
    // "/home" becomes "/home/src/a.c".
    while (IS_DIR_SEPARATOR(string[0]))
      string++;
    while (string[0] == '.' && IS_DIR_SEPARATOR(string[1]))
      string += 2;
    for (const std::string &entry : split_path(path)) {
      std::string dir;
      // Only a whole entry is expanded; "$cwd/sub" would be taken literally as a directory name.
      if (entry == "$cwd")
        dir = current_directory != nullptr ? current_directory : ".";
      else if (entry == "$cdir")
        // Only a caller that knows the compilation directory expands it.
        continue;
      else
        dir = entry;
      // The entry "/" becomes empty here, and the separator added next makes it the root again.
      while (!dir.empty() && IS_DIR_SEPARATOR(dir.back()))
        dir.pop_back();
      filename = dir + "/" + string;
      // Opening a directory for reading can succeed, so the file type is tested first. A file that
      // is present but cannot be opened does not end the search; the next entry is tried.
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
      // Resolved as an absolute candidate is: no "./" or "../" is left
      // from a relative entry or compilation directory.
      *filename_opened = xfullpath(full.c_str());
    }
  }
  return fd;
}

// Only locates the file: the descriptor is closed at once. Returns 1 with a heap string the caller
// frees, or 0 with a null path. As openp gets source_path unexpanded, "$cdir" entries are passed
// over here.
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

// Puts the directories of DIRNAME in front of *WHICH_PATH in the order given, moving those already
// present rather than repeating them. With "/x:/b", adding "/a /b" gives "/a:/b:/x". *WHICH_PATH
// must be null or a heap string, as it is freed and replaced; a null DIRNAME changes nothing.
void add_path(const char *dirname, char **which_path, int parse_separators) {
  if (dirname == nullptr)
    return;
  std::vector<std::string> names;
  // Arguments are separated first, then each is split at the path separator and its empty pieces
  // are dropped. Without this flag DIRNAME stays one entry, blanks included.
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
    // Repeats until nothing more can be stripped: "/a/./." becomes "/a/." and then "/a".
    for (;;) {
      // The size test keeps "/" itself from being stripped to nothing.
      while (name.size() > 1 && IS_DIR_SEPARATOR(name.back()))
        name.pop_back();
      // Resolved now, so the entry keeps its meaning when the current directory changes later.
      // "$cwd" is the way to follow the directory instead.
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
    // Names that came from "." are already final and skip both the expansion and the check of the
    // directory.
    if (!resolved_dot) {
      if (name[0] == '~') {
        char *expanded = tilde_expand(name.c_str());
        name = expanded;
        // tilde_expand returns memory from malloc, so it goes back through free once NAME holds a
        // copy.
        free(expanded);
      } else if (!IS_ABSOLUTE_PATH(name.c_str()) && name[0] != '$') {
        std::string cwd = current_directory != nullptr ? current_directory : ".";
        name = cwd + "/" + name;
      }
      // "$cdir" and "$cwd" stay as written and are not checked, because their directories are
      // known only when a search runs.
      if (name[0] != '$') {
        struct stat st;
        // A missing directory or a plain file only draws a warning; the entry is added all the
        // same.
        if (stat(name.c_str(), &st) < 0) {
          // Saved at once, since the output before its use may change errno.
          int save_errno = errno;
          fprintf_unfiltered(kvt_stderr, "Warning: ");
          print_sys_errmsg(name.c_str(), save_errno);
        } else if (!S_ISDIR(st.st_mode))
          warning(_("%s is not a directory."), name.c_str());
      }
    }

    // Entries before ADDED were placed by this call. A name repeated in one command keeps its
    // first position.
    bool dup = false;
    for (size_t i = 0; i < added; i++)
      if (entries[i] == name)
        dup = true;
    if (dup)
      continue;
    // An older copy behind the new entries is removed, so the directory moves to the front and the
    // path does not grow.
    for (size_t i = added; i < entries.size();)
      if (entries[i] == name)
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
      else
        i++;
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(added), name);
    // Moves the insertion point on, which keeps the given order instead of reversing it.
    added++;
  }
  std::string result = join_path(entries);
  xfree(*which_path);
  *which_path = xstrdup(result.c_str());
}

void mod_path(const char *dirname, char **which_path) { add_path(dirname, which_path, 1); }

// Sets the path to "$cdir:$cwd" and drops what was cached under the old one. It frees the old
// string, so a caller that still needs that text has to detach it from source_path beforehand.
void init_source_path(void) {
  char buf[20];
  snprintf(buf, sizeof buf, "$cdir%c$cwd", dirname_separator);
  xfree(source_path);
  source_path = xstrdup(buf);
  forget_cached_source_info();
}

// Prepends one directory taken whole, so that a blank in its name does not split it.
void directory_switch(char *dirname, int) {
  add_path(dirname, &source_path, 0);
}

// Returns a heap string the caller frees, or null when no rule matches. With the rule "/build" to
// "/src", the path "/build/a/b.c" keeps its text from offset 6 on and becomes "/src/a/b.c".
char *rewrite_source_path(const char *path) {
  for (const substitute_path_rule &rule : substitute_path_rules)
    if (substitute_path_rule_matches(rule, path))
      return xstrdup((rule.to + (path + rule.from.size())).c_str());
  return nullptr;
}

// Tries the known full name, then the name along the path, then its base name along the path.
// *FULLNAME must be null or a heap string, because it may be freed and replaced; after a failure
// it is null. Returns an open descriptor or a negative value.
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

  // A private copy, as "$cdir" is expanded for this one file and source_path has to keep the
  // marker for others.
  std::string path = source_path;
  if (dirname != nullptr) {
    char *rewritten = rewrite_source_path(dirname);
    std::string cdir = rewritten != nullptr ? rewritten : dirname;
    xfree(rewritten);
    // Only a whole "$cdir" entry stands for the compilation directory.
    for (size_t pos = path.find("$cdir"); pos != std::string::npos;
         pos = path.find("$cdir", pos + 1)) {
      // Five is the length of "$cdir". The tests on both sides reject "$cdirs" and "$cdir/sub".
      size_t end = pos + 5;
      if ((pos == 0 || path[pos - 1] == dirname_separator) &&
          (end == path.size() || path[end] == dirname_separator)) {
        path.replace(pos, 5, cdir);
        // Only the first such entry is replaced; openp passes over any further "$cdir". Stopping
        // here also keeps the inserted directory's own text from being searched.
        break;
      }
    }
  }

  std::string name = filename;
  // Rules apply to whole paths. A relative name is covered through its compilation directory,
  // which was rewritten above.
  if (IS_ABSOLUTE_PATH(filename)) {
    char *rewritten = rewrite_source_path(filename);
    if (rewritten != nullptr) {
      name = rewritten;
      xfree(rewritten);
    }
  }
  int fd = openp(path.c_str(), OPF_SEARCH_IN_PATH, name.c_str(), O_RDONLY, fullname);
  if (fd < 0) {
    // The last attempt ignores the recorded directories, so "lib/a.c" is also found as "a.c"
    // directly in an entry. A name without a directory part is not tried again, since the search
    // would be the same.
    const char *base = lbasename(name.c_str());
    if (base != name.c_str())
      fd = openp(path.c_str(), OPF_SEARCH_IN_PATH, base, O_RDONLY, fullname);
  }
  return fd;
}

// Element N - 1 is the offset at which line N starts. A newline that ends the text opens no
// further line: "a\nb\n" gives 0 and 2. An empty text still counts as one line at offset 0.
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

int get_lines_to_list(void) { return lines_to_list; }
int get_first_line_listed(void) { return first_line_listed; }

// ---- The current source position and the listing of lines ----

namespace {

program_space *current_source_pspace;
// Null when no position has been chosen; set_default_source_symtab_and_line then picks one. It
// points into an object file's symtabs and must be cleared before they go.
symtab *current_source_symtab;
// After a listing this is the line following the last one shown, where a plain "list" goes on.
int current_source_line;
// Searches start at the line next to this one, and "info line" without an argument describes it.
int last_line_listed;
// The symtab whose file was last opened for listing, and that open's
// failure (0 after success): an unreadable file is reported once.
symtab *last_source_visited;
// Holds the negative result of open_source_file, not an errno value.
int last_source_error;

// Compiled once: the searches' expressions.
regex_t search_regex;
// True while search_regex holds a compiled expression that regfree must release.
bool search_regex_valid;

} // namespace

symtab_and_line get_current_source_symtab_and_line(void) {
  symtab_and_line cursal;
  init_sal(&cursal);
  cursal.pspace = current_source_pspace;
  cursal.symtab = current_source_symtab;
  cursal.line = current_source_line;
  return cursal;
}

// Returns the position it replaces, so that a caller can put it back later.
symtab_and_line set_current_source_symtab_and_line(const symtab_and_line *sal) {
  symtab_and_line cursal = get_current_source_symtab_and_line();
  current_source_pspace = sal->pspace;
  current_source_symtab = sal->symtab;
  current_source_line = sal->line;
  return cursal;
}

void clear_current_source_symtab_and_line(void) {
  current_source_symtab = nullptr;
  current_source_line = 0;
}

// Has to run while the symtabs of OBJFILE still exist, since it reads their objfile field. Without
// it the two static pointers would outlive what they point to.
void forget_source_of_objfile(objfile *objfile) {
  if (current_source_symtab != nullptr && current_source_symtab->objfile == objfile)
    clear_current_source_symtab_and_line();
  if (last_source_visited != nullptr && last_source_visited->objfile == objfile) {
    last_source_visited = nullptr;
    last_source_error = 0;
  }
}

// Raises an error when no symbols are loaded. A position that is already set is left alone.
void set_default_source_symtab_and_line(void) {
  if (!have_full_symbols() && !have_partial_symbols())
    error(_("No symbol table is loaded.  Use the \"file\" command."));
  if (current_source_symtab == nullptr)
    select_source_symtab(nullptr);
}

void select_source_symtab(symtab *s) {
  if (s != nullptr) {
    current_source_symtab = s;
    current_source_line = 1;
    current_source_pspace = s->objfile != nullptr ? s->objfile->pspace : current_program_space;
    return;
  }
  if (current_source_symtab != nullptr)
    return;

  // The file of main, listed so that main's line is the last one shown.
  if (lookup_symbol(main_name(), nullptr, VAR_DOMAIN, nullptr) != nullptr) {
    std::string name = main_name();
    // decode_line_1 moves the pointer it is given, so it gets a separate variable over a writable
    // copy of the name.
    char *arg = name.data();
    symtabs_and_lines sals = decode_line_1(&arg, 1, nullptr, 0, nullptr, nullptr);
    symtab_and_line sal = sals.sals[0];
    xfree(sals.sals);
    current_source_pspace = sal.pspace;
    current_source_symtab = sal.symtab;
    current_source_line = std::max(sal.line - (lines_to_list - 1), 1);
    if (current_source_symtab != nullptr)
      return;
  }

  // Else the last file that is not a header.
  current_source_line = 1;
  objfile *ofp;
  symtab *st;
  ALL_OBJFILES(ofp) {
    ALL_OBJFILE_SYMTABS(ofp, st) {
      const char *name = st->filename;
      size_t len = strlen(name);
      // Later matches overwrite earlier ones, so the loops run to the end to leave the last file.
      if (!(len > 2 && (strcmp(&name[len - 2], ".h") == 0 ||
                        strcmp(name, "<<C++-namespaces>>") == 0))) {
        current_source_pspace = current_program_space;
        current_source_symtab = st;
      }
    }
  }
  if (current_source_symtab != nullptr)
    return;

  // Reached only when no symtab above qualified. The last object file that returns one decides.
  ALL_OBJFILES(ofp) {
    if (ofp->sf != nullptr && ofp->sf->qf != nullptr) {
      symtab *last = ofp->sf->qf->find_last_source_symtab(ofp);
      if (last != nullptr)
        current_source_symtab = last;
    }
  }
  if (current_source_symtab != nullptr)
    return;
  error(_("Can't find a default source file"));
}

// The caches of a symtab live on its object file's pool, so they go with
// it; forgetting them only drops the pointers.
static char *pool_string(symtab *s, const char *text) {
  // Counts the terminating null, so that memcpy copies it too.
  size_t len = strlen(text) + 1;
  char *copy = static_cast<char *>(objfile_pool_alloc(s->objfile, len));
  memcpy(copy, text, len);
  return copy;
}

int open_source_file(symtab *s) {
  if (s == nullptr)
    return -1;
  // The search may free and replace the string it gets, while s->fullname lies on the pool and
  // must not reach xfree. It therefore works on a heap copy.
  char *full = s->fullname != nullptr ? xstrdup(s->fullname) : nullptr;
  int fd = find_and_open_source(s->filename, s->dirname, &full);
  // A failed open forgets the old name. A pool copy is made only when the path has changed, so
  // repeated opens do not use up the pool.
  if (full == nullptr)
    s->fullname = nullptr;
  else if (s->fullname == nullptr || strcmp(s->fullname, full) != 0)
    s->fullname = s->objfile != nullptr ? pool_string(s, full) : nullptr;
  xfree(full);
  return fd;
}

// The string belongs to the symtab and must not be freed; a later open may replace it. Null means
// that the file could not be opened.
char *symtab_to_fullname(symtab *s) {
  if (s == nullptr)
    return nullptr;
  // Opened every time, so a file that moved is found again.
  int r = open_source_file(s);
  if (r < 0)
    return nullptr;
  close(r);
  return s->fullname;
}

// The time a symtab's program was written, to warn about newer sources.
static time_t symtab_objfile_mtime(symtab *s) {
  // Zero stands for an unknown time and turns the warning in find_source_lines off.
  return s->objfile != nullptr ? static_cast<time_t>(s->objfile->mtime) : 0;
}

// Fills TEXT from DESC's position, shortened to what the file holds.
static void read_source_text(int desc, std::string &text, const char *filename) {
  // A read may deliver fewer bytes than asked for, so it is repeated until the text is full or the
  // file ends. An interrupted read is simply tried again.
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = read(desc, &text[got], text.size() - got);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      perror_with_name(filename);
    }
    if (n == 0)
      break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
}

// Fills line_charpos and nlines from the whole file. DESC must stand at the start of the file for
// the offsets to be right, and it is left at the end of what was read, so a caller has to seek
// before reading lines.
void find_source_lines(symtab *s, int desc) {
  kvt_assert(s != nullptr);
  struct stat st;
  if (fstat(desc, &st) < 0)
    perror_with_name(s->filename);
  time_t mtime = symtab_objfile_mtime(s);
  if (mtime != 0 && mtime < st.st_mtime)
    warning(_("Source file is more recent than executable."));
  std::string data(static_cast<size_t>(st.st_size), '\0');
  read_source_text(desc, data, s->filename);
  std::vector<int> offsets = source_line_offsets(data.data(), data.size());
  s->line_charpos =
      static_cast<int *>(objfile_pool_alloc(s->objfile, offsets.size() * sizeof(int)));
  memcpy(s->line_charpos, offsets.data(), offsets.size() * sizeof(int));
  s->nlines = static_cast<int>(offsets.size());
}

// Covers all program spaces, not just the current one. Clearing last_source_visited also lets a
// file that could not be opened be tried, and reported, again.
void forget_cached_source_info(void) {
  program_space *pspace;
  ALL_PSPACES(pspace) {
    for (objfile *o = pspace->objfiles; o != nullptr; o = o->next) {
      symtab *s;
      ALL_OBJFILE_SYMTABS(o, s) {
        s->line_charpos = nullptr;
        s->nlines = 0;
        s->fullname = nullptr;
      }
      if (o->sf != nullptr && o->sf->qf != nullptr)
        o->sf->qf->forget_cached_source_info(o);
    }
  }
  last_source_visited = nullptr;
}

// One character of a listed line.
static void print_source_char(std::string &out, const char *&p, const char *end) {
  // Unsigned, so that bytes from 0200 up do not compare as negative and pass for control
  // characters.
  unsigned char c = static_cast<unsigned char>(*p++);
  if (c < 040 && c != '\t' && c != '\n' && c != '\r') {
    out += '^';
    // Adding 0100 gives the letter of the caret form: code 1 becomes 0101, printed as "^A".
    out += static_cast<char>(c + 0100);
  } else if (c == 0177)
    out += "^?";
  else if (c == '\r') {
    // A carriage return before the newline is the line's end.
    if (p == end || *p != '\n') {
      out += '^';
      out += 'M';
    }
  } else
    out += static_cast<char>(c);
}

static void print_source_lines_base(symtab *s, int line, int stopline, int noerror) {
  current_source_symtab = s;
  current_source_line = line;
  first_line_listed = line;

  if (!ui_out_test_flags(uiout, ui_source_list)) {
    // Only the short form for builders that show no source text.
    noerror = 1;
  }

  int desc;
  if (!ui_out_test_flags(uiout, ui_source_list))
    desc = -1;
  else if (s == last_source_visited && last_source_error != 0) {
    // The open is not repeated for the same symtab; the short form with line and file name is
    // printed instead of the error message.
    desc = last_source_error;
    noerror = 1;
  } else {
    last_source_visited = s;
    desc = open_source_file(s);
    if (desc < 0) {
      last_source_error = desc;
      // The first failure on a file is reported in full even if the caller asked for silence.
      noerror = 0;
    } else
      last_source_error = 0;
  }

  if (desc < 0) {
    if (!noerror) {
      char *name = xstrprintf("%d\t%s", line, s->filename);
      print_sys_errmsg(name, errno);
      xfree(name);
    } else
      ui_out_field_int(uiout, "line", line);
    ui_out_text(uiout, "\tin ");
    ui_out_field_string(uiout, "file", s->filename);
    ui_out_text(uiout, "\n");
    return;
  }

  // Closes the descriptor if one of the errors below is raised before the text has been read.
  cleanup *old = make_cleanup_close(desc);
  if (s->line_charpos == nullptr)
    find_source_lines(s, desc);
  // Guards the index LINE - 1 into the table below.
  if (line < 1 || line > s->nlines)
    error(_("Line number %d out of range; %s has %d lines."), line, s->filename, s->nlines);

  // The listed part of the file, read at once.
  off_t start = s->line_charpos[line - 1];
  struct stat st;
  if (fstat(desc, &st) < 0)
    perror_with_name(s->filename);
  // A STOPLINE past the last line means reading up to the end of the file.
  off_t stop = st.st_size;
  if (stopline >= 1 && stopline <= s->nlines)
    stop = s->line_charpos[stopline - 1];
  // STOPLINE may not lie after LINE, or the file may have shrunk since the table was built. An
  // empty text is read then instead of a negative length.
  if (stop < start)
    stop = start;
  std::string text(static_cast<size_t>(stop - start), '\0');
  if (lseek(desc, start, SEEK_SET) < 0)
    perror_with_name(s->filename);
  read_source_text(desc, text, s->filename);
  do_cleanups(old);

  const char *p = text.data();
  const char *end = p + text.size();
  std::string out;
  // The text runs out first when STOPLINE lies past the end of the file. Either way
  // current_source_line ends up on the line after the last one printed.
  while (p < end && current_source_line < stopline) {
    last_line_listed = current_source_line;
    char buf[20];
    snprintf(buf, sizeof buf, "%d\t", current_source_line++);
    ui_out_text(uiout, buf);
    out.clear();
    while (p < end) {
      // Noted before the call, because print_source_char moves P on.
      bool newline = *p == '\n';
      print_source_char(out, p, end);
      if (newline)
        break;
    }
    ui_out_text(uiout, out.c_str());
    QUIT;
  }
}

void print_source_lines(symtab *s, int line, int stopline, int noerror) {
  print_source_lines_base(s, line, stopline, noerror);
}

// ---- Searches and the info commands ----

static void search_source(char *regex, int forward);

static void forward_search_command(char *regex, int) {
  search_source(regex, 1);
}

static void reverse_search_command(char *regex, int) {
  search_source(regex, 0);
}

// One line of an open source file from OFFSET, whatever its length, with
// a carriage return before its newline dropped.
static bool read_source_line(FILE *stream, std::string &line) {
  line.clear();
  int c;
  while ((c = getc(stream)) != EOF) {
    line += static_cast<char>(c);
    if (c == '\n')
      break;
  }
  // Nothing was read, so the file has ended. A last line without a newline still counts as a line.
  if (line.empty())
    return false;
  // "ab\r\n" has size 4, so the character at index 2 goes and "ab\n" is left. This lets "$" in an
  // expression match right after the visible text.
  if (line.size() > 1 && line[line.size() - 1] == '\n' && line[line.size() - 2] == '\r') {
    line.erase(line.size() - 2, 1);
  }
  return true;
}

// Tests the lines after or before the last one listed, without wrapping round. A match is listed
// and its number stored in "$_". A null REGEX counts as an empty expression.
static void search_source(char *regex, int forward) {
  if (regex == nullptr)
    regex = const_cast<char *>("");
  // The old expression is released and the flag cleared before compiling, so that a failing
  // regcomp leaves nothing for the next search to free.
  if (search_regex_valid) {
    regfree(&search_regex);
    search_regex_valid = false;
  }
  // Only a yes or no is needed, so no match positions are kept. REG_NEWLINE makes "$" match before
  // the newline that each line still carries.
  int code = regcomp(&search_regex, regex, REG_NOSUB | REG_NEWLINE);
  if (code != 0) {
    char msg[256];
    regerror(code, &search_regex, msg, sizeof msg);
    error("%s", msg);
  }
  search_regex_valid = true;

  if (current_source_symtab == nullptr)
    select_source_symtab(nullptr);
  symtab *s = current_source_symtab;
  int desc = open_source_file(s);
  if (desc < 0)
    perror_with_name(s->filename);
  if (s->line_charpos == nullptr) {
    // Closes the descriptor only if building the table raises an error; afterwards the cleanup is
    // discarded, as the search still reads from it.
    cleanup *old = make_cleanup_close(desc);
    find_source_lines(s, desc);
    discard_cleanups(old);
  }
  int line = forward ? last_line_listed + 1 : last_line_listed - 1;
  if (line < 1 || line > s->nlines) {
    close(desc);
    error(_("Expression not found"));
  }
  if (lseek(desc, s->line_charpos[line - 1], SEEK_SET) < 0) {
    close(desc);
    perror_with_name(s->filename);
  }
  // The stream takes over the descriptor, so from here on fclose closes it and close must not be
  // called as well.
  FILE *stream = fdopen(desc, "r");
  cleanup *old = make_cleanup_fclose(stream);
  std::string buf;
  while (line >= 1 && line <= s->nlines) {
    // Going forward, each read leaves the stream at the next line. Going backward, it has to be
    // placed anew at the start of every line.
    if (!forward && fseek(stream, s->line_charpos[line - 1], SEEK_SET) < 0)
      perror_with_name(s->filename);
    if (!read_source_line(stream, buf))
      break;
    if (regexec(&search_regex, buf.c_str(), 0, nullptr, 0) == 0) {
      // The stream is closed first; the listing opens the file for itself.
      do_cleanups(old);
      print_source_lines(s, line, line + 1, 0);
      set_internalvar_integer(lookup_internalvar("_"), line);
      current_source_line = std::max(line - lines_to_list / 2, 1);
      return;
    }
    QUIT;
    line += forward ? 1 : -1;
  }
  printf_filtered(_("Expression not found\n"));
  do_cleanups(old);
}

static void source_info(char *, int) {
  symtab *s = current_source_symtab;
  if (s == nullptr) {
    printf_filtered(_("No current source file.\n"));
    return;
  }
  printf_filtered(_("Current source file is %s\n"), s->filename);
  if (s->dirname != nullptr)
    printf_filtered(_("Compilation directory is %s\n"), s->dirname);
  if (s->fullname != nullptr)
    printf_filtered(_("Located in %s\n"), s->fullname);
  // The count stays 0 until the file's line table has been built, so a file not yet read gets no
  // such line.
  if (s->nlines != 0)
    printf_filtered(_("Contains %d line%s.\n"), s->nlines, s->nlines == 1 ? "" : "s");
  printf_filtered(_("Source language is %s.\n"), language_str(s->language));
  printf_filtered(_("Compiled with %s debugging format.\n"),
                  s->debugformat != nullptr ? s->debugformat : "unknown");
  printf_filtered(_("%s preprocessor macro info.\n"),
                  s->macro_table != nullptr ? "Includes" : "Does not include");
}

static void line_info(char *arg, int) {
  symtabs_and_lines sals;
  symtab_and_line curr_sal;
  if (arg == nullptr) {
    init_sal(&curr_sal);
    curr_sal.symtab = current_source_symtab;
    curr_sal.pspace = current_program_space;
    curr_sal.line = last_line_listed;
    sals.nelts = 1;
    // Allocated on the heap so that one cleanup serves both this case and the array from the
    // decoder.
    sals.sals = static_cast<symtab_and_line *>(xmalloc(sizeof(symtab_and_line)));
    sals.sals[0] = curr_sal;
  } else {
    sals = decode_line_spec_1(arg, 0);
    dont_repeat();
  }
  cleanup *old = make_cleanup(xfree, sals.sals);
  for (int i = 0; i < sals.nelts; i++) {
    symtab_and_line sal = sals.sals[i];
    kvtarch *arch = sal.pspace != nullptr ? get_current_arch() : get_current_arch();
    CORE_ADDR start_pc, end_pc;
    // Locations in other program spaces are passed over without a message.
    if (sal.pspace != current_program_space)
      continue;
    if (sal.symtab == nullptr) {
      printf_filtered(_("No line number information available"));
      if (sal.pc != 0) {
        printf_filtered(" for address ");
        wrap_here("  ");
        print_address(arch, sal.pc, kvt_stdout);
      } else
        printf_filtered(".");
      printf_filtered("\n");
    } else if (sal.line > 0 && find_line_pc_range(sal, &start_pc, &end_pc)) {
      // An empty range means that the line is known but no instruction belongs to it; START_PC is
      // still a usable address.
      if (start_pc == end_pc) {
        printf_filtered("Line %d of \"%s\"", sal.line, sal.symtab->filename);
        wrap_here("  ");
        printf_filtered(" is at address ");
        print_address(arch, start_pc, kvt_stdout);
        wrap_here("  ");
        printf_filtered(" but contains no code.\n");
      } else {
        printf_filtered("Line %d of \"%s\"", sal.line, sal.symtab->filename);
        wrap_here("  ");
        printf_filtered(" starts at address ");
        print_address(arch, start_pc, kvt_stdout);
        wrap_here("  ");
        printf_filtered(" and ends at ");
        print_address(arch, end_pc, kvt_stdout);
        printf_filtered(".\n");
      }
      set_next_address(arch, start_pc);
      last_line_listed = sal.line + 1;
      if (annotation_level && sals.nelts == 1)
        identify_source_line(sal.symtab, sal.line, 0, start_pc);
    } else
      printf_filtered(_("Line number %d is out of range for \"%s\".\n"), sal.line,
                      sal.symtab->filename);
  }
  do_cleanups(old);
}

// Writes the source annotation and makes LINE the current and last listed line. Returns 0, with
// the position unchanged, when the file cannot be opened, its full name is unknown or LINE lies
// past the end. LINE must be at least 1, as LINE - 1 indexes the table.
int identify_source_line(symtab *s, int line, int mid_statement, CORE_ADDR pc) {
  if (s->line_charpos == nullptr) {
    int desc = open_source_file(s);
    if (desc < 0)
      return 0;
    cleanup *old = make_cleanup_close(desc);
    find_source_lines(s, desc);
    do_cleanups(old);
  }
  // The line table can outlast the name, since a later failed open clears only fullname.
  if (s->fullname == nullptr)
    return 0;
  if (line > s->nlines)
    return 0;
  kvtarch *arch = s->objfile != nullptr && s->objfile->arch != nullptr ? s->objfile->arch
                                                                       : get_current_arch();
  annotate_source(s->fullname, line, s->line_charpos[line - 1], mid_statement,
                  paddress(kvtarch_addr_bit(arch), pc));
  current_source_line = line;
  first_line_listed = line;
  last_line_listed = line;
  current_source_symtab = s;
  return 1;
}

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
  // Detached before the reset, because init_source_path frees whatever source_path points to and
  // the new value is still needed.
  source_path = nullptr;
  init_source_path();
  // Setting "/a" gives "/a:$cdir:$cwd". An empty value leaves just the default.
  if (set_path != nullptr && *set_path != '\0')
    mod_path(set_path, &source_path);
  xfree(set_path);
}

static void directory_command(char *dirname, int from_tty) {
  dont_repeat();
  if (dirname == nullptr) {
    // The question is put only to a user at the terminal; a refusal leaves the path as it was.
    if (!from_tty || query(_("Reinitialize source path to empty? ")))
      init_source_path();
  } else {
    mod_path(dirname, &source_path);
    // mod_path leaves the caches alone, whereas init_source_path in the other branch drops them
    // itself.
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

// The match test expects a separator right after the prefix. With FROM kept as "/a/", the path
// "/a/b.c" would have 'b' at index 3 and the rule would not apply. A lone "/" is kept.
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
  // The replacement goes to the end of the list, so it loses the old rule's place in the order.
  // Leaving the loop after the erase is needed, as the iterator is no longer valid.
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
    // A refusal raises an error, so neither the rules nor the caches are touched.
    if (!query(_("Delete all source path substitution rules? ")))
      error(_("Canceled"));
    substitute_path_rules.clear();
  } else {
    bool found = false;
    for (auto it = substitute_path_rules.begin(); it != substitute_path_rules.end();)
      if (filename_cmp(it->from.c_str(), argv[0].c_str()) == 0) {
        // erase returns the element after the removed one, so the iterator is advanced only in the
        // other branch.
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
  // FROM selects by equality with a rule's own text, not by the prefix match used for rewriting:
  // "/a/b" does not show a rule for "/a".
  for (const substitute_path_rule &rule : substitute_path_rules)
    if (from == nullptr || filename_cmp(rule.from.c_str(), from) == 0)
      printf_filtered("  `%s' -> `%s'.\n", rule.from.c_str(), rule.to.c_str());
}

// The "unset" prefix belongs to whichever module registers first.
static void unset_prefix_command(char *, int) {
  printf_filtered(_("\"unset\" must be followed by the name of an unset subcommand.\n"));
  help_list(unsetlist, "unset ", all_commands, kvt_stdout);
}

// Gives source_path its default before registering anything, so the "directories" setting starts
// out with a heap string that can be freed and replaced.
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

  // The setting stores straight into source_path and so overwrites the whole path;
  // set_directories_command then runs to put the default entries back behind the new value.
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

  add_info("source", source_info, _("Information about the current source file."));
  add_info("line", line_info,
           _("Core addresses of the code for a source line.\n"
             "Line can be specified as\n"
             "  LINENUM, to list around that line in current file,\n"
             "  FILE:LINENUM, to list around that line in that file,\n"
             "  FUNCTION, to list around beginning of that function,\n"
             "  FILE:FUNCTION, to distinguish among like-named static functions.\n"
             "Default is to describe the last source line that was listed.\n\n"
             "This sets the default address for \"x\" to the line's first instruction\n"
             "so that \"x/i\" suffices to start examining the machine code.\n"
             "The address is also stored as the value of \"$_\"."));
  c = add_com("forward-search", class_files, forward_search_command,
              _("Search for regular expression (see regex(3)) from last line listed.\n"
                "The matching line number is also stored as the value of \"$_\"."));
  add_com_alias("search", "forward-search", class_files, 0);
  c = add_com("reverse-search", class_files, reverse_search_command,
              _("Search backward for regular expression (see regex(3)) from last line listed.\n"
                "The matching line number is also stored as the value of \"$_\"."));
  add_com_alias("rev", "reverse-search", class_files, 1);
  if (xdb_commands) {
    add_com_alias("/", "forward-search", class_files, 0);
    add_com_alias("?", "reverse-search", class_files, 0);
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
