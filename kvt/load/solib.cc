// Shared-library lists: the records the target reports, their host files
// and symbols, and the commands and settings over them.  How a target
// reports its libraries is a table of operations per architecture.
#include "kvt/load/solib.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <readline/tilde.h>
#include <regex.h>
#include <string>
#include <unistd.h>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/completer.h"
#include "kvt/exceptions.h"
#include "kvt/filesystem.h"
#include "kvt/frame/frame.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/load/solist.h"
#include "kvt/remote/remote.h"
#include "kvt/main.h"
#include "kvt/source/source.h"
#include "kvt/observer.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "oxl/oxl.h"

// Keeps the current program space's list of shared libraries in step with what the target reports.
// update_solib_list merges the reported records into the list, solib_map_sections finds a new
// record's host file and places its sections, and solib_read_symbols reads symbols on demand;
// solib_add runs that whole path, then resets breakpoints and frames once. Flavour differences go
// through solib_ops. Dropping a record has an order: target sections are removed while the handle
// is still held, and free_so comes last.
target_so_ops *current_target_so_ops;
int auto_solib_add = 1;
char *solib_search_path;

namespace {

// Key of the per-architecture slot that holds an operations table. _initialize_solib sets it, so
// solib_ops and set_solib_ops must not run before that.
struct kvtarch_data *solib_data;

void *solib_init(objalloc *) { return current_target_so_ops; }

target_so_ops *solib_ops(kvtarch *arch) {
  target_so_ops *ops = static_cast<target_so_ops *>(kvtarch_data(arch, solib_data));
  // An architecture made before the flavours registered takes the default.
  return ops != nullptr ? ops : current_target_so_ops;
}

// A regular expression compiled for the commands; "Invalid regexp" with
// the facility's message when it does not compile.
struct pattern_matcher {
  regex_t re;
  bool active = false;
  // A null pattern compiles nothing and leaves the matcher inactive, so it matches every name.
  // That is how a command without an argument covers the whole list.
  explicit pattern_matcher(const char *pattern) {
    if (pattern == nullptr)
      return;
    // Without REG_EXTENDED this is basic syntax, and nothing anchors it: "libm" matches
    // "/lib/libm.so.6" and "/lib/libmount.so" alike. REG_NOSUB will do because only yes or no is
    // asked.
    int code = regcomp(&re, pattern, REG_NOSUB);
    if (code != 0) {
      char message[256];
      regerror(code, &re, message, sizeof message);
      regfree(&re);
      error(_("Invalid regexp: %s"), message);
    }
    active = true;
  }
  ~pattern_matcher() {
    if (active)
      regfree(&re);
  }
  bool matches(const char *s) const { return !active || regexec(&re, s, 0, nullptr, 0) == 0; }
  pattern_matcher(const pattern_matcher &) = delete;
  pattern_matcher &operator=(const pattern_matcher &) = delete;
};

// Closes a handle opened here that nobody took a reference on.
void close_solib_oxl(oxl *abfd) {
  // The name is allocated apart from the handle, so its pointer has to be read before oxl_close
  // ends the handle, and freed after.
  char *name = const_cast<char *>(abfd->filename);
  oxl_close(abfd);
  xfree(name);
}

bool is_dir_separator(char c, bool dos) { return c == '/' || (dos && c == '\\'); }
bool has_drive_spec(const char *p) {
  return ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')) && p[1] == ':';
}

// Cuts src to at most 511 characters and zero-fills the rest of the 512-byte buffer, so dst is
// terminated whatever the length.
void copy_name(char *dst, const char *src) {
  size_t n = strnlen(src, SO_NAME_MAX_PATH_SIZE - 1);
  memcpy(dst, src, n);
  memset(dst + n, 0, SO_NAME_MAX_PATH_SIZE - n);
}

// Opens the library's host file and relocates its sections to where it
// is loaded; 0 when no file was found.
int solib_map_sections(so_list *so) {
  target_so_ops *ops = solib_ops(target_kvtarch);
  std::unique_ptr<char, decltype(&free)> filename(tilde_expand(so->so_name), &free);
  oxl *abfd = ops->oxl_open(filename.get());
  if (abfd == nullptr)
    return 0;
  // One reference for the record; the objfile takes its own.
  so->abfd = kvt_oxl_ref(abfd);
  // copy_name would cut a long name silently, so the length is tested first: 511 characters pass,
  // 512 raise the error. The record already holds the handle, so clear_so can release it later.
  if (strlen(abfd->filename) >= SO_NAME_MAX_PATH_SIZE)
    error(_("Shared library file name is too long."));
  copy_name(so->so_name, abfd->filename);
  if (build_section_table(abfd, &so->sections, &so->sections_end))
    error(_("Can't find the file sections in `%s': %s"), abfd->filename,
          oxl_errmsg(oxl_get_error()));
  // Relocation comes before the address is read, since addr_low and addr_high must be run-time
  // addresses. The test for two zeros lets the first ".text" win: relocated to
  // 0x7f001000-0x7f005000, it gives exactly those bounds.
  for (target_section *p = so->sections; p < so->sections_end; p++) {
    ops->relocate_section_addresses(so, p);
    if (so->addr_low == 0 && so->addr_high == 0 &&
        strcmp(p->the_oxl_section->name, ".text") == 0) {
      so->addr_low = p->addr;
      so->addr_high = p->endaddr;
    }
  }
  add_target_sections(so->sections, so->sections_end);
  return 1;
}

// Releases what mapping and reading gave the record, keeping the record.
void clear_so(so_list *so) {
  if (so->sections != nullptr) {
    xfree(so->sections);
    so->sections = so->sections_end = nullptr;
  }
  if (so->abfd != nullptr) {
    kvt_oxl_unref(so->abfd);
    so->abfd = nullptr;
  }
  so->symbols_loaded = 0;
  // Only the pointer is dropped. A caller that wants the objfile gone must free it beforehand, as
  // update_solib_list does for those not loaded by the user.
  so->objfile = nullptr;
  so->addr_low = so->addr_high = 0;
  // Mapping replaced so_name with the host path. The target's name comes back so that the next
  // solib_map_sections searches from what the target reported.
  copy_name(so->so_name, so->so_original_name);
}

objfile *objfile_named(const char *name) {
  objfile *o;
  ALL_OBJFILES(o) {
    if (o->name != nullptr && strcmp(o->name, name) == 0)
      return o;
  }
  return nullptr;
}

void print_catch_error(const kvt_exception &e, const char *prefix) {
  fprintf_unfiltered(kvt_stderr, "%s", prefix);
  exception_print(kvt_stderr, e);
}

void info_sharedlibrary_command(char *pattern, int from_tty) {
  (void)from_tty;
  pattern_matcher matcher(pattern);
  // Four bits make one hex digit: 64-bit pointers give 4 + 16 = 20, so the address columns are 19
  // wide and hold "0x" plus 16 digits.
  int addr_width = 4 + (kvtarch_ptr_bit(target_kvtarch) / 4);
  update_solib_list(from_tty, nullptr);

  int nr_libs = 0;
  for (so_list *so = master_so_list(); so != nullptr; so = so->next) {
    if (so->so_name[0] != '\0' && matcher.matches(so->so_name))
      ++nr_libs;
  }

  bool so_missing_debug_info = false;
  {
    cleanup *table_cleanup =
        make_cleanup_ui_out_table_begin_end(uiout, 4, nr_libs, "SharedLibraryTable");
    ui_out_table_header(uiout, addr_width - 1, ui_left, "from", "From");
    ui_out_table_header(uiout, addr_width - 1, ui_left, "to", "To");
    ui_out_table_header(uiout, 12 - 1, ui_left, "syms-read", "Syms Read");
    ui_out_table_header(uiout, 0, ui_noalign, "name", "Shared Object Library");
    ui_out_table_body(uiout);
    for (so_list *so = master_so_list(); so != nullptr; so = so->next) {
      if (so->so_name[0] == '\0' || !matcher.matches(so->so_name))
        continue;
      cleanup *lib_cleanup = make_cleanup_ui_out_tuple_begin_end(uiout, "lib");
      if (so->addr_high != 0) {
        ui_out_field_core_addr(uiout, "from", kvtarch_addr_bit(target_kvtarch), so->addr_low);
        ui_out_field_core_addr(uiout, "to", kvtarch_addr_bit(target_kvtarch), so->addr_high);
      } else {
        ui_out_field_skip(uiout, "from");
        ui_out_field_skip(uiout, "to");
      }
      if (!ui_out_is_mi_like_p(uiout) && so->symbols_loaded && so->objfile != nullptr &&
          !objfile_has_symbols(so->objfile)) {
        so_missing_debug_info = true;
        ui_out_field_string(uiout, "syms-read", "Yes (*)");
      } else {
        ui_out_field_string(uiout, "syms-read", so->symbols_loaded ? "Yes" : "No");
      }
      ui_out_field_string(uiout, "name", so->so_name);
      ui_out_text(uiout, "\n");
      do_cleanups(lib_cleanup);
    }
    do_cleanups(table_cleanup);
  }

  if (nr_libs == 0) {
    if (pattern != nullptr)
      ui_out_message(uiout, 0, _("No shared libraries matched.\n"));
    else
      ui_out_message(uiout, 0, _("No shared libraries loaded at this time.\n"));
  } else if (so_missing_debug_info) {
    ui_out_message(uiout, 0, _("(*): Shared library is missing debugging information.\n"));
  }
}

void sharedlibrary_command(char *args, int from_tty) {
  dont_repeat();
  solib_add(args, from_tty, nullptr, 1);
}

void show_auto_solib_add(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Autoloading of shared library symbols is %s.\n"), value);
}

void show_solib_search_path(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file,
                   _("The search path for loading non-absolute shared library symbol files is "
                     "%s.\n"),
                   value);
}

} // namespace

void set_solib_ops(kvtarch *arch, target_so_ops *new_ops) {
  deprecated_set_kvtarch_data(arch, solib_data, new_ops);
}

so_list *master_so_list(void) { return current_program_space->so_list_head; }

// Tries places in turn until one opens: the sysroot or plain path, solib_search_path with ever
// shorter forms of the name, the flavour's own finder, and last the inferior's PATH and
// LD_LIBRARY_PATH. The caller owns the returned name. Null means nothing was found; a name with
// *fd of -1 is a "remote:" path.
char *solib_find(char *in_pathname, int *fd) {
  kvtarch *arch = target_kvtarch;
  std::string name = in_pathname;
  const char *ext = arch != nullptr ? kvtarch_solib_symbols_extension(arch) : nullptr;
  // Swaps what follows the last dot for the architecture's extension: with ".sym", "libm.so" is
  // looked up as "libm.sym".
  if (ext != nullptr) {
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
      name = name.substr(0, dot) + ext;
  }

  std::string sysroot;
  if (kvt_sysroot != nullptr && *kvt_sysroot != '\0') {
    sysroot = kvt_sysroot;
    // Trailing slashes go so that joining gives one separator. The size test keeps a sysroot of
    // "/" from becoming empty, which would read as no sysroot.
    while (sysroot.size() > 1 && sysroot.back() == '/')
      sysroot.pop_back();
  }
  bool dos = strcmp(effective_target_file_system_kind(), file_system_kind_dos_based) == 0;
  if (dos)
    for (char &c : name)
      if (c == '\\')
        c = '/';
  const char *p = name.c_str();
  bool absolute = dos ? (is_dir_separator(p[0], true) || has_drive_spec(p)) : p[0] == '/';

  std::string temp;
  if (absolute && !sysroot.empty())
    temp = sysroot + (p[0] == '/' ? "" : "/") + name;
  else
    temp = name;

  // The descriptor stays -1 because no host file is opened; solib_oxl_fopen insists on that for
  // such a name and hands it to remote_oxl_open.
  if (temp.rfind("remote:", 0) == 0) {
    *fd = -1;
    return xstrdup(temp.c_str());
  }

  int found_file = open(temp.c_str(), O_RDONLY, 0);
  char *temp_pathname = found_file >= 0 ? xstrdup(temp.c_str()) : nullptr;

  // The first try for "c:/win/a.dll" under sysroot "/r" was "/r/c:/win/a.dll". Two more follow:
  // "/r/c/win/a.dll" with the drive as a directory, then "/r/win/a.dll" without the drive.
  if (found_file < 0 && dos && !sysroot.empty() && has_drive_spec(p)) {
    std::string drive_path =
        sysroot + "/" + p[0] + (is_dir_separator(p[2], true) ? "" : "/") + (p + 2);
    found_file = open(drive_path.c_str(), O_RDONLY, 0);
    if (found_file < 0) {
      std::string rest = sysroot + (is_dir_separator(p[2], true) ? "" : "/") + (p + 2);
      found_file = open(rest.c_str(), O_RDONLY, 0);
      if (found_file >= 0)
        temp_pathname = xstrdup(rest.c_str());
    } else {
      temp_pathname = xstrdup(drive_path.c_str());
    }
  }

  if (found_file < 0)
    found_file = openp(solib_search_path, 1, name.c_str(), O_RDONLY, &temp_pathname);

  if (found_file < 0 && absolute) {
    // Try the name without its leading directories.
    const char *q = p;
    // Only the drive and the leading separators go: "/usr/lib/a.so" becomes "usr/lib/a.so", which
    // can still match below a search path entry.
    if (has_drive_spec(q))
      q += 2;
    while (*q != '\0' && is_dir_separator(*q, dos))
      ++q;
    found_file = openp(solib_search_path, 1, q, O_RDONLY, &temp_pathname);
  }

  if (found_file < 0) {
    const char *base = target_lbasename(effective_target_file_system_kind(), p);
    found_file = openp(solib_search_path, 1, base, O_RDONLY, &temp_pathname);
  }

  target_so_ops *ops = arch != nullptr ? solib_ops(arch) : current_target_so_ops;
  if (found_file < 0 && ops != nullptr && ops->find_and_open_solib != nullptr)
    found_file = ops->find_and_open_solib(name.data(), O_RDONLY, &temp_pathname);

  // With a sysroot set, the inferior's environment is not consulted, so a library outside the
  // sysroot isn't picked up by way of PATH.
  if (found_file < 0 && sysroot.empty()) {
    kvt_environ *env = current_inferior()->environment;
    for (const char *var : {"PATH", "LD_LIBRARY_PATH"}) {
      if (found_file >= 0)
        break;
      found_file = openp(env != nullptr ? get_in_environ(env, var) : nullptr, 1, name.c_str(),
                         O_RDONLY, &temp_pathname);
    }
  }

  *fd = found_file;
  if (found_file < 0) {
    xfree(temp_pathname);
    return nullptr;
  }
  return temp_pathname;
}

// Takes over both arguments. When opening fails, the descriptor is closed and the name freed here
// before the error is raised, so the caller must not release either.
oxl *solib_oxl_fopen(char *pathname, int fd) {
  oxl *abfd;
  if (strncmp(pathname, "remote:", 7) == 0) {
    if (fd != -1)
      internal_error(__FILE__, __LINE__, _("fd == -1"));
    abfd = remote_oxl_open(pathname, zuktarget);
  } else {
    abfd = oxl_fdopenr(pathname, zuktarget, fd);
  }
  if (abfd == nullptr) {
    // close and xfree may change errno, so it is saved first; the path is copied because the
    // message is built after pathname is freed.
    int saved = errno;
    if (fd >= 0)
      close(fd);
    std::string path = pathname;
    xfree(pathname);
    error(_("Could not open `%s' as an executable file: %s"), path.c_str(),
          saved != 0 ? strerror(saved) : oxl_errmsg(oxl_get_error()));
  }
  // The handle keeps the name; it goes when the handle is closed.
  return abfd;
}

oxl *solib_oxl_open(char *pathname) {
  int found_file;
  char *found_pathname = solib_find(pathname, &found_file);
  if (found_pathname == nullptr) {
    if (errno == ENOENT)
      return nullptr;
    perror_with_name(pathname);
  }
  oxl *abfd = solib_oxl_fopen(found_pathname, found_file);
  if (!oxl_check_format(abfd, oxl_object)) {
    std::string name = abfd->filename;
    close_solib_oxl(abfd);
    error(_("`%s': not in executable format: %s"), name.c_str(), oxl_errmsg(oxl_get_error()));
  }
  // A mismatch only warns, and the handle is still returned. compatible gives null when the two
  // don't fit; a missing description skips the test.
  const oxl_arch_info *b = kvtarch_oxl_arch_info(target_kvtarch);
  const oxl_arch_info *a = oxl_get_arch_info(abfd);
  if (a != nullptr && b != nullptr && b->compatible != nullptr && b->compatible(b, a) == nullptr)
    warning(_("`%s': Shared library architecture %s is not compatible with target architecture "
              "%s."),
            abfd->filename, a->printable_name, b->printable_name);
  return abfd;
}

// Doesn't unlink: the caller must take the record off its list and read next first. The flavour's
// free_so runs while the record still exists, and the record's own memory goes last.
void free_so(so_list *so) {
  target_so_ops *ops = solib_ops(target_kvtarch);
  clear_so(so);
  ops->free_so(so);
  xfree(so);
}

// Returns 0 when symbols are in already or no file was mapped. Returns 1 once a read was tried,
// even if it failed and printed its error; symbols_loaded tells whether it worked.
int solib_read_symbols(so_list *so, int flags) {
  if (so->symbols_loaded || so->abfd == nullptr)
    return 0;
  const bool from_tty = (flags & SYMFILE_VERBOSE) != 0;
  kvt_exception e = kvt_catch(uiout, mask_error, [&] {
    objfile *existing = objfile_named(so->so_name);
    if (existing != nullptr) {
      so->objfile = existing;
    } else {
      section_addr_info *addrs =
          build_section_addr_info_from_section_table(so->sections, so->sections_end);
      // The inner catch takes every kind of exception so that addrs is freed either way, then
      // passes a failure on to the outer catch.
      kvt_exception err = kvt_catch(uiout, mask_all, [&] {
        so->objfile = symbol_file_add_from_oxl(so->abfd, flags, addrs, OBJF_SHARED);
      });
      free_section_addr_info(addrs);
      if (err.reason < 0)
        throw_exception(err);
    }
  });
  if (e.reason < 0) {
    std::string prefix = std::string("Error while reading shared library symbols for ") +
                         so->so_name + ":\n";
    print_catch_error(e, prefix.c_str());
  } else {
    if (from_tty || info_verbose)
      printf_unfiltered(_("Loaded symbols for %s\n"), so->so_name);
    so->symbols_loaded = 1;
  }
  return 1;
}

// A library in both lists keeps our record, with its symbols, and the reported double is freed.
// With ours A, B, C and reported B, D, records A and C are dropped, B stays, and D is appended,
// giving B, D.
void update_solib_list(int from_tty, target_ops *target) {
  (void)target;
  target_so_ops *ops = solib_ops(target_kvtarch);
  so_list *inferior = ops->current_sos();

  if (target_has_execution && current_inferior()->attached && symfile_objfile == nullptr) {
    kvt_exception e = kvt_catch(uiout, mask_all, [&] {
      int tty = from_tty;
      ops->open_symbol_file_object(&tty);
    });
    if (e.reason < 0)
      print_catch_error(e, "Error reading attached process's symbol file.\n");
  }

  // Keep the records the target still reports; drop the others.
  so_list **kvt_link = &current_program_space->so_list_head;
  // kvt_link points at the link leading to the current record, so removing the head is no special
  // case. After the loop it is the last link, where the new records are attached.
  while (*kvt_link != nullptr) {
    so_list *kvt = *kvt_link;
    so_list **i_link = &inferior;
    while (*i_link != nullptr) {
      so_list *i = *i_link;
      bool same = ops->same != nullptr ? ops->same(kvt, i) != 0
                                       : strcmp(kvt->so_original_name, i->so_original_name) == 0;
      if (same)
        break;
      i_link = &i->next;
    }
    if (*i_link != nullptr) {
      so_list *i = *i_link;
      *i_link = i->next;
      free_so(i);
      kvt_link = &kvt->next;
    } else {
      observer_notify_solib_unloaded(kvt);
      *kvt_link = kvt->next;
      // The objfile goes only if the user didn't load it by hand, and target sections go before
      // free_so drops the abfd that identifies them.
      if (kvt->objfile != nullptr && !(kvt->objfile->flags & OBJF_USERLOADED))
        free_objfile(kvt->objfile);
      if (kvt->abfd != nullptr)
        remove_target_sections(kvt->abfd);
      free_so(kvt);
    }
  }

  if (inferior == nullptr)
    return;
  int not_found = 0;
  const char *not_found_filename = nullptr;
  *kvt_link = inferior;
  for (so_list *i = inferior; i != nullptr; i = i->next) {
    i->pspace = current_program_space;
    kvt_exception e = kvt_catch(uiout, mask_error, [&] { solib_map_sections(i); });
    if (e.reason < 0)
      print_catch_error(e, _("Error while mapping shared library sections:\n"));
    // Counts libraries with no handle. A file that opened but failed at a later step keeps its
    // abfd and had its error printed above.
    if (i->abfd == nullptr) {
      not_found++;
      if (not_found_filename == nullptr)
        not_found_filename = i->so_original_name;
    }
    observer_notify_solib_loaded(i);
  }
  if (not_found == 1)
    warning(_("Could not load shared library symbols for %s.\n"
              "Do you need \"set solib-search-path\" or \"set sysroot\"?"),
            not_found_filename);
  else if (not_found > 1)
    warning(_("Could not load shared library symbols for %d libraries, e.g. %s.\n"
              "Use the \"info sharedlibrary\" command to see the complete listing.\n"
              "Do you need \"set solib-search-path\" or \"set sysroot\"?"),
            not_found, not_found_filename);
}

// The slash ties the match to the start of a path component: "/lib/libpthread.so.0" matches, a
// bare "libpthread.so.0" doesn't.
int libpthread_name_p(const char *name) { return strstr(name, "/libpthread") != nullptr; }

int libpthread_solib_p(so_list *so) { return libpthread_name_p(so->so_name); }

// Refreshes the list first, then visits the matches. With readsyms 0 symbols are read for
// libpthread alone; otherwise every matching library that lacks them is tried.
void solib_add(char *pattern, int from_tty, target_ops *target, int readsyms) {
  pattern_matcher matcher(pattern);
  update_solib_list(from_tty, target);

  // Breakpoint resetting is deferred during each read, so the loop can load many libraries and pay
  // for one breakpoint_re_set afterwards.
  int flags = SYMFILE_DEFER_BP_RESET | (from_tty ? SYMFILE_VERBOSE : 0);
  bool any_matches = false, loaded_any_symbols = false;
  for (so_list *so = master_so_list(); so != nullptr; so = so->next) {
    if (!matcher.matches(so->so_name))
      continue;
    any_matches = true;
    if (readsyms || libpthread_solib_p(so)) {
      if (so->symbols_loaded) {
        if (pattern != nullptr && (from_tty || info_verbose))
          printf_unfiltered(_("Symbols already loaded for %s\n"), so->so_name);
      } else if (solib_read_symbols(so, flags)) {
        loaded_any_symbols = true;
      }
    }
  }
  if (loaded_any_symbols)
    breakpoint_re_set();
  if (from_tty && pattern != nullptr && !any_matches)
    printf_unfiltered(_("No loaded shared libraries match the pattern `%s'.\n"), pattern);
  if (loaded_any_symbols) {
    reinit_frame_cache();
    solib_ops(target_kvtarch)->special_symbol_handling();
  }
}

int solib_contains_address_p(const so_list *solib, CORE_ADDR address) {
  // The end is exclusive: a section from 0x1000 to 0x2000 holds 0x1fff but not 0x2000. An address
  // in a gap between sections gives 0.
  for (target_section *p = solib->sections; p < solib->sections_end; p++)
    if (p->addr <= address && address < p->endaddr)
      return 1;
  return 0;
}

char *solib_name_from_address(program_space *pspace, CORE_ADDR address) {
  for (so_list *so = pspace->so_list_head; so != nullptr; so = so->next)
    if (solib_contains_address_p(so, address))
      return so->so_name;
  return nullptr;
}

// Empties the list without comparing it to the target. Objfiles are left for the caller;
// no_shared_libraries purges them afterwards.
void clear_solib(void) {
  target_so_ops *ops = solib_ops(target_kvtarch);
  if (exec_oxl != nullptr && exec_oxl->target->flavour != oxl_target_aout_flavour)
    disable_breakpoints_in_shlibs();
  while (current_program_space->so_list_head != nullptr) {
    so_list *so = current_program_space->so_list_head;
    // The head moves on before observers run, so the record is already off the list when they see
    // it, unlike in update_solib_list.
    current_program_space->so_list_head = so->next;
    observer_notify_solib_unloaded(so);
    if (so->abfd != nullptr)
      remove_target_sections(so->abfd);
    free_so(so);
  }
  ops->clear_solib();
}

void solib_create_inferior_hook(int from_tty) {
  solib_ops(target_kvtarch)->solib_create_inferior_hook(from_tty);
}

int in_solib_dynsym_resolve_code(CORE_ADDR pc) {
  return solib_ops(target_kvtarch)->in_dynsym_resolve_code(pc) != 0;
}

int solib_keep_data_in_core(CORE_ADDR vaddr, unsigned long size) {
  target_so_ops *ops = solib_ops(target_kvtarch);
  return ops->keep_data_in_core != nullptr ? ops->keep_data_in_core(vaddr, size) : 0;
}

symbol *solib_global_lookup(const objfile *objfile, const char *name, int domain) {
  target_so_ops *ops = solib_ops(target_kvtarch);
  return ops->lookup_lib_global_symbol != nullptr
             ? ops->lookup_lib_global_symbol(objfile, name, domain)
             : nullptr;
}

void no_shared_libraries(char *ignored, int from_tty) {
  (void)ignored;
  (void)from_tty;
  // The unloaded observers may still look at the objfiles.
  clear_solib();
  objfile_purge_solibs();
}

// Runs when sysroot or solib-search-path is set. Each library is looked up again from the target's
// name, and the file is opened here only to learn which path the new settings lead to.
void reload_shared_libraries(char *ignored, int from_tty, cmd_list_element *e) {
  (void)ignored;
  (void)e;
  target_so_ops *ops = solib_ops(target_kvtarch);
  for (so_list *so = master_so_list(); so != nullptr; so = so->next) {
    int flags = SYMFILE_DEFER_BP_RESET | (from_tty ? SYMFILE_VERBOSE : 0);
    bool was_loaded = so->symbols_loaded != 0;
    std::string found_pathname;
    bool found = false;
    kvt_exception ex = kvt_catch(uiout, mask_error, [&] {
      std::unique_ptr<char, decltype(&free)> filename(tilde_expand(so->so_original_name), &free);
      oxl *abfd = solib_oxl_open(filename.get());
      if (abfd != nullptr) {
        found_pathname = abfd->filename;
        found = true;
        close_solib_oxl(abfd);
      }
    });
    if (ex.reason < 0)
      warning("%s", ex.message);

    // This is the case when so_name is "/old/lib/a.so" and the search now ends at "/new/lib/a.so".
    // The old objfile and target sections go before clear_so, which forgets the pointers needed to
    // find them.
    if ((!found && was_loaded) || (found && found_pathname != so->so_name)) {
      if (so->objfile != nullptr && !(so->objfile->flags & OBJF_USERLOADED))
        free_objfile(so->objfile);
      if (so->abfd != nullptr)
        remove_target_sections(so->abfd);
      clear_so(so);
    }
    if (found && (!was_loaded || found_pathname != so->so_name)) {
      // Symbols are read only after mapping went through, and are asked for again where the
      // library had them before, even when auto_solib_add is off.
      kvt_exception e2 = kvt_catch(uiout, mask_error, [&] { solib_map_sections(so); });
      if (e2.reason < 0)
        print_catch_error(e2, _("Error while mapping shared library sections:\n"));
      else if (auto_solib_add || was_loaded || libpthread_solib_p(so))
        solib_read_symbols(so, flags);
    }
  }

  if (target_has_execution) {
    ops->clear_solib();
    remove_solib_event_breakpoints();
    solib_create_inferior_hook(from_tty);
  }
  solib_add(nullptr, 0, nullptr, auto_solib_add);
  // solib_add does this only when it read symbols itself. The loop above may have read or dropped
  // some, so breakpoints and frames are refreshed regardless.
  breakpoint_re_set();
  reinit_frame_cache();
  ops->special_symbol_handling();
}

void _initialize_solib(void) {
  solib_data = kvtarch_data_register_pre_init(solib_init);

  add_com("sharedlibrary", class_files, sharedlibrary_command,
          _("Load shared object library symbols for files matching REGEXP."));
  add_info("sharedlibrary", info_sharedlibrary_command,
           _("Status of loaded shared object libraries."));
  add_com("nosharedlibrary", class_files, no_shared_libraries,
          _("Unload all shared object library symbols."));

  add_setshow_boolean_cmd(
      "auto-solib-add", class_support, &auto_solib_add,
      _("Set autoloading of shared library symbols."),
      _("Show autoloading of shared library symbols."),
      _("If \"on\", symbols from all shared object libraries will be loaded\n"
        "automatically when the inferior begins execution, when the dynamic linker\n"
        "informs kvt that a new library has been loaded, or when attaching to the\n"
        "inferior.  Otherwise, symbols must be loaded manually, using `sharedlibrary'."),
      nullptr, show_auto_solib_add, &setlist, &showlist);

  add_setshow_filename_cmd("sysroot", class_support, &kvt_sysroot,
                           _("Set an alternate system root."),
                           _("Show the current system root."),
                           _("The system root is used to load absolute shared library symbol "
                             "files.\nFor other (relative) files, you can add directories "
                             "using\n`set solib-search-path'."),
                           reload_shared_libraries, nullptr, &setlist, &showlist);
  add_alias_cmd("solib-absolute-prefix", "sysroot", class_support, 0, &setlist);
  add_alias_cmd("solib-absolute-prefix", "sysroot", class_support, 0, &showlist);

  add_setshow_optional_filename_cmd(
      "solib-search-path", class_support, &solib_search_path,
      _("Set the search path for loading non-absolute shared library symbol files."),
      _("Show the search path for loading non-absolute shared library symbol files."),
      _("This takes precedence over the environment variables PATH and LD_LIBRARY_PATH."),
      reload_shared_libraries, show_solib_search_path, &setlist, &showlist);
}
