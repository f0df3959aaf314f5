// The executable-file target and the file, exec-file and section commands.
#define KVT_MODULE "kvt/exec"

#include "kvt/target/exec.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <readline/tilde.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kvt/cli/cli-cmds.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/source/source.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/frame/frame.h"
#include "kvt/tdesc/target-descriptions.h"
#include "kvt/format.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/lang/expression.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target-internal.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "oxl/oxl.h"

target_ops exec_ops;
int write_files;
static int using_exec_ops;

void (*deprecated_exec_file_display_hook)(const char *filename);
void (*deprecated_file_changed_hook)(char *filename);

#define exec_oxl_mtime current_program_space->exec_mtime
#define current_target_sections (&current_program_space->target_sections)

// The object-file library's message, listing the candidates when a file
// matches several formats.
static std::string kvt_oxl_errmsg(oxl_error_type error_tag, char **matching) {
  std::string ret = oxl_errmsg(error_tag);
  if (error_tag != oxl_error_file_ambiguously_recognized || matching == nullptr)
    return ret;
  ret += _(".\nMatching formats:");
  for (char **p = matching; *p != nullptr; p++) {
    ret += " ";
    ret += *p;
  }
  ret += _(".\nUse \"set zuktarget format-name\" to specify the format.");
  free(matching);
  return ret;
}

void exec_close(void) {
  if (exec_oxl != nullptr) {
    oxl *abfd = exec_oxl;
    // The library keeps the name it was opened with; it is ours.
    char *name = const_cast<char *>(abfd->filename);
    if (!oxl_close(abfd))
      warning(_("cannot close \"%s\": %s"), name, oxl_errmsg(oxl_get_error()));
    xfree(name);
    // Removing the sections may close the exec layer, which closes the
    // executable again: forget it first.
    exec_oxl = nullptr;
    exec_oxl_mtime = 0;
    remove_target_sections(abfd);
  }
}

static void exec_close_1(int) {
  using_exec_ops = 0;
  cleanup *old_chain = save_current_program_space();
  program_space *ss;
  ALL_PSPACES(ss) {
    set_current_program_space(ss);
    resize_section_table(current_target_sections,
                         -resize_section_table(current_target_sections, 0));
    exec_close();
  }
  do_cleanups(old_chain);
}

void exec_file_clear(int from_tty) {
  exec_close();
  if (from_tty)
    printf_unfiltered(_("No executable file now.\n"));
}

void exec_file_attach(char *filename, int from_tty) {
  exec_close();
  if (filename == nullptr) {
    if (from_tty)
      printf_unfiltered(_("No executable file now.\n"));
    set_kvtarch_from_file(nullptr);
  } else {
    char *found = nullptr;
    int scratch_chan = openp(getenv("PATH"), OPF_TRY_CWD_FIRST, filename,
                             write_files ? O_RDWR : O_RDONLY, &found);
    if (scratch_chan < 0)
      perror_with_name(filename);
    std::string scratch = found;
    char *path = found;
    exec_oxl = oxl_fopen(path, zuktarget, write_files ? "r+b" : "rb", scratch_chan);
    if (exec_oxl == nullptr) {
      close(scratch_chan);
      make_cleanup(xfree, path);
      error(_("\"%s\": could not open as an executable file: %s"), path,
            oxl_errmsg(oxl_get_error()));
    }
    char **matching = nullptr;
    if (!oxl_check_format_matches(exec_oxl, oxl_object, &matching)) {
      std::string msg = kvt_oxl_errmsg(oxl_get_error(), matching);
      exec_close();
      error(_("\"%s\": not in executable format: %s"), scratch.c_str(), msg.c_str());
    }
    target_section *sections = nullptr, *sections_end = nullptr;
    if (build_section_table(exec_oxl, &sections, &sections_end)) {
      std::string msg = oxl_errmsg(oxl_get_error());
      exec_close();
      error(_("\"%s\": can't find the file sections: %s"), scratch.c_str(), msg.c_str());
    }
    exec_oxl_mtime = oxl_get_mtime(exec_oxl);
    validate_files();
    set_kvtarch_from_file(exec_oxl);
    add_target_sections(sections, sections_end);
    xfree(sections);
    if (deprecated_exec_file_display_hook != nullptr)
      deprecated_exec_file_display_hook(filename);
  }
  oxl_cache_close_all();
  observer_notify_executable_changed();
}

static void exec_file_command(char *args, int from_tty) {
  if (from_tty && target_has_execution &&
      !query(_("A program is being debugged already.\nAre you sure you want to change the file? ")))
    error(_("File not changed."));
  if (args == nullptr) {
    exec_file_attach(nullptr, from_tty);
    return;
  }
  char **argv = kvt_buildargv(args);
  cleanup *cleanups = make_cleanup_freeargv(argv);
  char **p = argv;
  while (*p != nullptr && **p == '-')
    p++;
  if (*p == nullptr)
    error(_("No executable file name was specified"));
  char *filename = tilde_expand(*p);
  make_cleanup(xfree, filename);
  exec_file_attach(filename, from_tty);
  do_cleanups(cleanups);
}

static void file_command(char *arg, int from_tty) {
  exec_file_command(arg, from_tty);
  symbol_file_command(arg, from_tty);
  if (deprecated_file_changed_hook != nullptr)
    deprecated_file_changed_hook(arg);
}

void exec_open(char *args, int from_tty) {
  target_preopen(from_tty);
  exec_file_attach(args, from_tty);
}

// ---- Section tables ----

int resize_section_table(target_section_table *table, int num_added) {
  int old_count = static_cast<int>(table->sections_end - table->sections);
  int new_count = num_added + old_count;
  if (new_count > 0) {
    table->sections = static_cast<target_section *>(
        xrealloc(table->sections, sizeof(target_section) * static_cast<size_t>(new_count)));
    table->sections_end = table->sections + new_count;
  } else {
    xfree(table->sections);
    table->sections = table->sections_end = nullptr;
  }
  return old_count;
}

int build_section_table(oxl *some_oxl, target_section **start, target_section **end) {
  unsigned count = some_oxl->section_count;
  xfree(*start);
  *start = static_cast<target_section *>(xmalloc((count != 0 ? count : 1) * sizeof(target_section)));
  *end = *start;
  for (oxl_section *asect = some_oxl->sections; asect != nullptr; asect = asect->next) {
    if (!(asect->flags & SEC_ALLOC))
      continue;
    if (static_cast<unsigned>(*end - *start) >= count)
      internal_error(KVT_MODULE, __LINE__, _("failed internal consistency check"));
    (*end)->addr = asect->vma;
    (*end)->endaddr = asect->vma + asect->size;
    (*end)->the_oxl_section = asect;
    (*end)->the_oxl = some_oxl;
    (*end)++;
  }
  return 0;
}

void add_target_sections(target_section *sections, target_section *sections_end) {
  int count = static_cast<int>(sections_end - sections);
  if (count > 0) {
    int space = resize_section_table(current_target_sections, count);
    memcpy(current_target_sections->sections + space, sections,
           static_cast<size_t>(count) * sizeof(target_section));
    if (!using_exec_ops) {
      using_exec_ops = 1;
      push_target(&exec_ops);
    }
  }
}

void remove_target_sections(oxl *abfd) {
  target_section_table *table = current_target_sections;
  target_section *dest = table->sections;
  for (target_section *src = table->sections; src < table->sections_end; src++)
    if (src->the_oxl != abfd) {
      if (dest < src)
        *dest = *src;
      dest++;
    }
  if (dest < table->sections_end) {
    int removed = static_cast<int>(table->sections_end - dest);
    int old_count = resize_section_table(table, -removed);
    if (old_count == removed) {
      program_space *pspace;
      ALL_PSPACES(pspace)
      if (pspace->target_sections.sections != pspace->target_sections.sections_end)
        return;
      unpush_target(&exec_ops);
    }
  }
}

// Reads or writes LEN bytes of SEC at OFFSET.  Reads of a file opened
// read-only use the library's mapping of the file.
static bool section_transfer(oxl *abfd, oxl_section *sec, kvt_byte *readbuf,
                             const kvt_byte *writebuf, ULONGEST offset, LONGEST len) {
  if (writebuf != nullptr)
    return oxl_set_section_contents(abfd, sec, writebuf, static_cast<file_ptr>(offset),
                                    static_cast<oxl_size_type>(len));
  if (!write_files && (sec->flags & SEC_HAS_CONTENTS)) {
    const uint8_t *data;
    oxl_size_type size;
    if (oxl_section_view(abfd, sec, &data, &size) && data != nullptr) {
      if (offset > size || static_cast<ULONGEST>(len) > size - offset)
        return false;
      memcpy(readbuf, data + offset, static_cast<size_t>(len));
      return true;
    }
  }
  return oxl_get_section_contents(abfd, sec, readbuf, static_cast<file_ptr>(offset),
                                  static_cast<oxl_size_type>(len));
}

int section_table_xfer_memory_partial(unsigned char *readbuf, const unsigned char *writebuf,
                                      ULONGEST offset, LONGEST len, target_section *sections,
                                      target_section *sections_end, const char *section_name) {
  if (len <= 0)
    internal_error(KVT_MODULE, __LINE__, _("failed internal consistency check"));
  CORE_ADDR memaddr = offset;
  CORE_ADDR memend = memaddr + len;
  for (target_section *p = sections; p < sections_end; p++) {
    if (section_name != nullptr && strcmp(section_name, p->the_oxl_section->name) != 0)
      continue;
    if (memaddr >= p->addr) {
      if (memend <= p->endaddr) {
        bool ok = section_transfer(p->the_oxl, p->the_oxl_section, readbuf, writebuf,
                                   memaddr - p->addr, len);
        return ok ? static_cast<int>(len) : 0;
      }
      if (memaddr >= p->endaddr)
        continue;
      // This section ends before the range does: move what it holds.
      len = static_cast<LONGEST>(p->endaddr - memaddr);
      bool ok = section_transfer(p->the_oxl, p->the_oxl_section, readbuf, writebuf,
                                 memaddr - p->addr, len);
      return ok ? static_cast<int>(len) : 0;
    }
  }
  return 0;
}

static target_section_table *exec_get_section_table(target_ops *) {
  return current_target_sections;
}

static LONGEST exec_xfer_partial(target_ops *ops, enum target_object object, const char *,
                                 kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                                 LONGEST len) {
  target_section_table *table = target_get_section_table(ops);
  if (object == TARGET_OBJECT_MEMORY)
    return section_table_xfer_memory_partial(readbuf, writebuf, offset, len, table->sections,
                                             table->sections_end, nullptr);
  return -1;
}

void print_section_info(target_section_table *t, oxl *abfd) {
  int wid = target_addr_bit() <= 32 ? 8 : 16;
  if (abfd != nullptr) {
    printf_filtered("\t`%s', ", abfd->filename);
    wrap_here("        ");
    printf_filtered(_("file type %s.\n"), abfd->target->name);
  }
  if (abfd != nullptr && abfd == exec_oxl) {
    CORE_ADDR displacement = 0;
    target_section *p;
    for (p = t->sections; p < t->sections_end; p++) {
      oxl_section *asect = p->the_oxl_section;
      if ((asect->flags & (SEC_ALLOC | SEC_LOAD)) != (SEC_ALLOC | SEC_LOAD))
        continue;
      if (asect->vma <= abfd->start_address && abfd->start_address < asect->vma + asect->size) {
        displacement = p->addr - asect->vma;
        break;
      }
    }
    if (p == t->sections_end)
      warning(_("Cannot find section for the entry point of %s.\n"), abfd->filename);
    CORE_ADDR entry_point =
        kvtarch_addr_bits_remove(target_kvtarch, abfd->start_address + displacement);
    printf_filtered(_("\tEntry point: %s\n"), paddress(target_addr_bit(), entry_point));
  }
  for (target_section *p = t->sections; p < t->sections_end; p++) {
    printf_filtered("\t%s", hex_string_custom(static_cast<LONGEST>(p->addr), wid));
    printf_filtered(" - %s", hex_string_custom(static_cast<LONGEST>(p->endaddr), wid));
    if (info_verbose)
      printf_filtered(" @ %s",
                      hex_string_custom(static_cast<LONGEST>(p->the_oxl_section->file_position), 8));
    printf_filtered(" is %s", p->the_oxl_section->name);
    if (p->the_oxl != abfd)
      printf_filtered(" in %s", p->the_oxl->filename);
    printf_filtered("\n");
  }
}

static void exec_files_info(target_ops *) { print_section_info(current_target_sections, exec_oxl); }

static void set_section_command(char *args, int from_tty) {
  if (args == nullptr)
    error(_("Must specify section name and its virtual address"));
  char *secname;
  for (secname = args; !isspace(static_cast<unsigned char>(*args)) && *args != '\0'; args++)
    ;
  size_t seclen = static_cast<size_t>(args - secname);
  CORE_ADDR secaddr = parse_and_eval_address(args);
  for (target_section *p = current_target_sections->sections;
       p < current_target_sections->sections_end; p++)
    if (strncmp(secname, p->the_oxl_section->name, seclen) == 0 &&
        p->the_oxl_section->name[seclen] == '\0') {
      CORE_ADDR offset = secaddr - p->addr;
      p->addr += offset;
      p->endaddr += offset;
      if (from_tty)
        exec_files_info(&exec_ops);
      return;
    }
  if (seclen >= 100)
    seclen = 99;
  error(_("Section %.*s not found"), static_cast<int>(seclen), secname);
}

void exec_set_section_addresses(const char *filename, const std::vector<section_move> &moves) {
  int most = -1;
  for (const section_move &m : moves)
    most = std::max(most, m.index);
  if (most < 0)
    return;
  std::vector<CORE_ADDR> address(static_cast<size_t>(most) + 1);
  std::vector<bool> moved(static_cast<size_t>(most) + 1);
  for (const section_move &m : moves)
    if (m.index >= 0) {
      address[static_cast<size_t>(m.index)] = m.address;
      moved[static_cast<size_t>(m.index)] = true;
    }
  // A file's sections lie together in the table: its name is compared once
  // for each run of them.
  const oxl *named = nullptr, *other = nullptr;
  target_section_table *table = current_target_sections;
  for (target_section *p = table->sections; p < table->sections_end; p++) {
    int index = static_cast<int>(p->the_oxl_section->index);
    if (index < 0 || index > most || !moved[static_cast<size_t>(index)] || p->the_oxl == other)
      continue;
    if (p->the_oxl != named) {
      if (strcmp(filename, p->the_oxl->filename) != 0) {
        other = p->the_oxl;
        continue;
      }
      named = p->the_oxl;
    }
    p->endaddr += address[static_cast<size_t>(index)] - p->addr;
    p->addr = address[static_cast<size_t>(index)];
  }
}

static int ignore(kvtarch *, bp_target_info *) { return 0; }

static int exec_has_memory(target_ops *) {
  return current_target_sections->sections != current_target_sections->sections_end;
}

static char *exec_make_note_section(oxl *, int *) { error(_("Can't create a corefile")); }

void exec_set_find_memory_regions(int (*func)(int (*)(CORE_ADDR, unsigned long, int, int, int,
                                                      void *),
                                              void *)) {
  exec_ops.to_find_memory_regions = func;
}

static void show_write_files(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Writing into executable and core files is %s.\n"), value);
}

void _initialize_exec(void) {
  exec_ops.to_shortname = "exec";
  exec_ops.to_longname = "Local exec file";
  exec_ops.to_doc = "Use an executable file as a target.\nSpecify the filename of the executable file.";
  exec_ops.to_open = exec_open;
  exec_ops.to_close = exec_close_1;
  exec_ops.to_attach = find_default_attach;
  exec_ops.to_xfer_partial = exec_xfer_partial;
  exec_ops.to_get_section_table = exec_get_section_table;
  exec_ops.to_files_info = exec_files_info;
  exec_ops.to_insert_breakpoint = ignore;
  exec_ops.to_remove_breakpoint = ignore;
  exec_ops.to_create_inferior = find_default_create_inferior;
  exec_ops.to_stratum = file_stratum;
  exec_ops.to_has_memory = exec_has_memory;
  exec_ops.to_make_corefile_notes = exec_make_note_section;
  exec_ops.to_magic = OPS_MAGIC;

  cmd_list_element *c;
  if (!dbx_commands) {
    c = add_cmd("file", class_files, file_command,
                _("Use FILE as program to be debugged.\n"
                  "It is read for its symbols, for getting the contents of pure memory,\n"
                  "and it is the program executed when you use the `run' command.\n"
                  "If FILE cannot be found as specified, your execution directory path\n"
                  "($PATH) is searched for a command of that name.\n"
                  "No arg means to have no executable file and no symbols."),
                &cmdlist);
    set_cmd_completer(c, filename_completer);
  }
  c = add_cmd("exec-file", class_files, exec_file_command,
              _("Use FILE as program for getting contents of pure memory.\n"
                "If FILE cannot be found as specified, your execution directory path\n"
                "is searched for a command of that name.\n"
                "No arg means have no executable file."),
              &cmdlist);
  set_cmd_completer(c, filename_completer);
  add_com("section", class_files, set_section_command,
          _("Change the base address of section SECTION of the exec file to ADDR.\n"
            "This can be used if the exec file does not contain section addresses,\n"
            "(such as in the a.out format), or when the addresses specified in the\n"
            "file itself are wrong.  Each section must be changed separately.  The\n"
            "``info files'' command lists all the sections and their addresses."));
  add_setshow_boolean_cmd("write", class_support, &write_files,
                          _("Set writing into executable and core files."),
                          _("Show writing into executable and core files."), nullptr, nullptr,
                          show_write_files, &setlist, &showlist);
  add_target(&exec_ops);
}
