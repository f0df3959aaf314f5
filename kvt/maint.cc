// Maintenance commands that the shell itself provides.
#include <cctype>
#include <csignal>
#include <unistd.h>

#include "kvt/cli/cli-cmds.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/target.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/lang/expression.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symmisc.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "kvt/ui-file.h"
#include "libmerrow/demangle.h"

// Registers the debugger's self-inspection commands and holds their handlers.
// _initialize_maint_cmds expands one command table twice, first for the prefixes and then for the
// commands under them, and adds the "watchdog" and "profile" settings. A handler receives the raw
// argument text, which may be null, and the address translator and the deprecation code write NULs
// into that text to cut it. The section listing goes from maintenance_info_sections through one
// printing routine, which applies the word filter to section names and flag names alike. Errors
// leave a handler through error(), so state that must hold afterwards is set before that call.
int watchdog;
static int maintenance_profile_p;

static void maintenance_command(char *, int) {
  printf_unfiltered(_("\"maintenance\" must be followed by the name of a maintenance command.\n"));
  help_list(maintenancelist, "maintenance ", all_commands, kvt_stdout);
}

static void maintenance_internal_error(char *args, int) {
  // The typed text goes through "%s", so a percent sign in it is printed and not read as a
  // conversion. A missing argument becomes an empty message.
  internal_error(__FILE__, __LINE__, "%s", (args == nullptr ? "" : args));
}

static void maintenance_internal_warning(char *args, int) {
  internal_warning(__FILE__, __LINE__, "%s", (args == nullptr ? "" : args));
}

static void maintenance_set_cmd(char *, int) {
  printf_unfiltered(_("\"maintenance set\" must be followed by the name of a set command.\n"));
  help_list(maintenance_set_cmdlist, "maintenance set ", all_commands, kvt_stdout);
}

static void maintenance_show_cmd(char *, int from_tty) {
  cmd_show_list(maintenance_show_cmdlist, from_tty, "");
}

// Shared by the time and space switches: WHAT only fills in the message, SET receives the number.
// strtol reads base 10 and stops at the first other character, so "12x" sets 12 and "on" sets 0;
// only missing or empty text is refused.
static void set_display_from_arg(char *args, const char *what, void (*set)(int)) {
  if (args == nullptr || *args == '\0')
    printf_unfiltered(_("\"maintenance %s\" takes a numeric argument.\n"), what);
  else
    set(strtol(args, nullptr, 10));
}

static void maintenance_time_display(char *args, int) {
  set_display_from_arg(args, "time", set_display_time);
}

static void maintenance_space_display(char *args, int) {
  set_display_from_arg(args, "space", set_display_space);
}

static void maintenance_dump_me(char *, int) {
  if (query(_("Should KVT dump core? "))) {
    // The default action has to be back in place before the signal is sent. With a handler still
    // installed, SIGQUIT would run that handler and the process would not dump core.
    signal(SIGQUIT, SIG_DFL);
    kill(getpid(), SIGQUIT);
  }
}

static void maintenance_demangle(char *args, int) {
  if (args == nullptr || *args == '\0')
    printf_unfiltered(_("\"maintenance demangle\" takes an argument to demangle.\n"));
  else {
    // The language's demangler: C and C++ use the utility library's.
    char *demangled = cplus_demangle(args, DMGL_ANSI | DMGL_PARAMS);
    // Null means the text is not a mangled name. A non-null result belongs to this function, which
    // frees it after printing.
    if (demangled != nullptr) {
      printf_unfiltered("%s\n", demangled);
      xfree(demangled);
    } else
      printf_unfiltered(_("Can't demangle \"%s\"\n"), args);
  }
}

static void maintenance_info_command(char *, int) {
  printf_unfiltered(_("\"maintenance info\" must be followed by the name of an info command.\n"));
  help_list(maintenanceinfolist, "maintenance info ", all_commands, kvt_stdout);
}

static void maintenance_print_command(char *, int) {
  printf_unfiltered(_("\"maintenance print\" must be followed by the name of a print command.\n"));
  help_list(maintenanceprintlist, "maintenance print ", all_commands, kvt_stdout);
}

// Accepts an address alone or a section name followed by an address, and reports the nearest
// minimal symbol. With a section the lookup is confined to it; without one, SECT stays null and
// the address alone decides.
static void maintenance_translate_address(char *arg, int) {
  char *p;
  obj_section *sect = nullptr;
  const char *section_name = nullptr;
  if (arg == nullptr || *arg == 0)
    error(_("requires argument (address or section + address)"));
  p = arg;
  // The first character picks the form. "0x1000" starts with a digit and is evaluated as it
  // stands; ".text 0x1000" is split into a name and an address; "main" is taken as a section name
  // and refused because no address follows it.
  if (!isdigit((unsigned char)*p)) {
    // The name ends at the first blank, which is overwritten with a NUL so that ARG itself becomes
    // the section name. P then moves on to the address expression.
    while (*p && !isspace((unsigned char)*p))
      p++;
    if (*p == '\0')
      error(_("Need to specify <section-name> and <address>"));
    *p++ = '\0';
    while (isspace((unsigned char)*p))
      p++;
    section_name = arg;
    objfile *objf;
    ALL_OBJFILES(objf) {
      obj_section *osect;
      ALL_OBJFILE_OSECTIONS(objf, osect) {
        if (strcmp(osect->the_oxl_section->name, section_name) == 0) {
          sect = osect;
          break;
        }
      }
      // The break inside the section loop leaves only that loop, so this second test is needed to
      // stop at the first object file with a section of that name. Equal names in later object
      // files are not considered.
      if (sect != nullptr)
        break;
    }
    if (sect == nullptr)
      error(_("Unknown section %s."), section_name);
  }
  CORE_ADDR address = parse_and_eval_address(p);
  minimal_symbol *sym = sect != nullptr ? lookup_minimal_symbol_by_pc_section(address, sect)
                                        : lookup_minimal_symbol_by_pc(address);
  if (sym != nullptr) {
    const char *symbol_name = SYMBOL_PRINT_NAME(sym);
    // The distance past the symbol's start: for address 0x1010 and a symbol at 0x1000 it is 0x10.
    const char *symbol_offset = pulongest(address - SYMBOL_VALUE_ADDRESS(sym));
    obj_section *osect = SYMBOL_OBJ_SECTION(sym);
    if (osect != nullptr) {
      kvt_assert(osect->objfile && osect->objfile->name);
      const char *obj_name = osect->objfile->name;
      kvt_assert(osect->the_oxl_section && osect->the_oxl_section->name);
      const char *sect_name = osect->the_oxl_section->name;
      // The object file is named only when the program space has at least two of them; with a
      // single one the name would tell nothing.
      if (current_program_space->objfiles != nullptr &&
          current_program_space->objfiles->next != nullptr)
        printf_filtered(_("%s + %s in section %s of %s\n"), symbol_name, symbol_offset,
                        sect_name, obj_name);
      else
        printf_filtered(_("%s + %s in section %s\n"), symbol_name, symbol_offset, sect_name);
    } else
      printf_filtered(_("%s + %s\n"), symbol_name, symbol_offset);
  } else if (sect != nullptr)
    printf_filtered(_("no symbol at %s:%s\n"), sect->the_oxl_section->name, hex_string(address));
  else
    printf_filtered(_("no symbol at %s\n"), hex_string(address));
}

// Whether WORD stands in STRING as a whole word, delimited by the ends of
// the text, blanks or tabs.
static int match_substring(const char *string, const char *word) {
  size_t len = strlen(word);
  // strstr finds an empty word at every position, the terminating NUL included, so an empty word
  // is refused before the search starts.
  if (len == 0)
    return 0;
  for (const char *tok = strstr(string, word); tok != nullptr; tok = strstr(tok + 1, word)) {
    // A hit inside a longer word does not count, and the search resumes one character further on.
    // For "DATA" in "RODATA DATA" the first hit follows an 'O' and is passed over; the second
    // follows a blank and ends the text, so it matches.
    if (tok != string && tok[-1] != ' ' && tok[-1] != '\t')
      continue;
    if (tok[len] != '\0' && tok[len] != ' ' && tok[len] != '\t')
      continue;
    return 1;
  }
  return 0;
}

// The section flags the listing names, in the order it tests and prints them.
static const struct {
  const char *name;
  uint32_t bit;
} section_flag_names[] = {
    {"ALLOC", 0x1},         {"LOAD", 0x2},         {"RELOC", 0x4},
    {"READONLY", 0x8},      {"CODE", 0x10},        {"DATA", 0x20},
    {"ROM", 0x40},          {"CONSTRUCTOR", 0x80}, {"HAS_CONTENTS", 0x100},
    {"NEVER_LOAD", 0x200},  {"COFF_SHARED_LIBRARY", 0x4000000},
    {"IS_COMMON", 0x1000},
};

// One set flag whose name stands in the filter is enough, so "CODE DATA" selects sections that
// have either flag.
static int match_oxl_flags(const char *string, uint32_t flags) {
  for (const auto &f : section_flag_names)
    if ((flags & f.bit) != 0 && match_substring(string, f.name))
      return 1;
  return 0;
}

// Prints one section unless the filter rejects it. A null or empty filter lets everything through;
// otherwise the section's own name or one of its set flags must be among the words. The end
// address is exclusive: a section at 0x1000 of size 0x20 with offset 0x400000 shows as
// 0x401000->0x401020.
static void print_oxl_section_info(kvtarch *arch, oxl_section *asect, CORE_ADDR offset,
                                   const char *string) {
  const char *name = asect->name;
  if (string != nullptr && *string != '\0' && !match_substring(string, name) &&
      !match_oxl_flags(string, asect->flags))
    return;
  int addr_size = kvtarch_addr_bit(arch) / 8;
  CORE_ADDR addr = static_cast<CORE_ADDR>(asect->vma) + offset;
  CORE_ADDR endaddr = addr + static_cast<CORE_ADDR>(asect->size);
  printf_filtered("    %s", hex_string_custom(static_cast<LONGEST>(addr), addr_size));
  printf_filtered("->%s", hex_string_custom(static_cast<LONGEST>(endaddr), addr_size));
  printf_filtered(" at %s", hex_string_custom(static_cast<LONGEST>(asect->file_position), 8));
  printf_filtered(": %s", name);
  for (const auto &f : section_flag_names)
    if ((asect->flags & f.bit) != 0)
      printf_filtered(" %s", f.name);
  printf_filtered("\n");
}

static void print_file_header(const char *what, oxl *abfd) {
  printf_filtered("%s", what);
  printf_filtered("    `%s', ", abfd->filename);
  wrap_here("        ");
  printf_filtered(_("file type %s.\n"), abfd->target->name);
}

static void maintenance_info_sections(char *arg, int) {
  if (exec_oxl != nullptr) {
    print_file_header(_("Exec file:\n"), exec_oxl);
    if (arg != nullptr && *arg != '\0' && match_substring(arg, "ALLOBJ")) {
      // Exactly ALLOBJ lists everything; otherwise the words filter.
      const char *filter = strcmp(arg, "ALLOBJ") == 0 ? nullptr : arg;
      objfile *objf;
      ALL_OBJFILES(objf) {
        printf_filtered(_("  Object file: %s\n"), objf->obfd->filename);
        kvtarch *arch = kvtarch_from_oxl(objf->obfd);
        obj_section *osect;
        ALL_OBJFILE_OSECTIONS(objf, osect) {
          oxl_section *asect = osect->the_oxl_section;
          // Object file sections are shown where they were loaded, hence the per-section offset.
          // The plain executable and core listings pass 0 and show the addresses stored in the
          // file.
          print_oxl_section_info(arch, asect, objf->section_offsets[asect->index], filter);
        }
      }
    } else {
      kvtarch *arch = kvtarch_from_oxl(exec_oxl);
      for (oxl_section *asect = exec_oxl->sections; asect != nullptr; asect = asect->next)
        print_oxl_section_info(arch, asect, 0, arg);
    }
  }
  if (core_oxl != nullptr) {
    print_file_header(_("Core file:\n"), core_oxl);
    kvtarch *arch = kvtarch_from_oxl(core_oxl);
    for (oxl_section *asect = core_oxl->sections; asect != nullptr; asect = asect->next)
      print_oxl_section_info(arch, asect, 0, arg);
  }
}

static void maintenance_print_statistics(char *, int) {
  print_objfile_statistics();
  print_symbol_bcache_statistics();
}

// Marks a command deprecated or clears the mark. The lookup comes first because it needs the text
// whole; the quoted replacement is cut out of it afterwards.
static void maintenance_do_deprecate(char *text, int deprecate) {
  cmd_list_element *alias = nullptr, *prefix_cmd = nullptr, *cmd = nullptr;
  char *start_ptr = nullptr, *end_ptr = nullptr;
  char *replacement = nullptr;

  if (text == nullptr)
    return;
  if (!lookup_cmd_composition(text, &alias, &prefix_cmd, &cmd)) {
    printf_filtered(_("Can't find command '%s' to deprecate.\n"), text);
    return;
  }
  if (deprecate) {
    start_ptr = strchr(text, '\"');
    if (start_ptr != nullptr) {
      start_ptr++;
      // Searching from the right keeps inner quotes in the replacement. With text such as old
      // "new" the result is new; with one lone quote END_PTR stays null and no replacement is
      // recorded.
      end_ptr = strrchr(start_ptr, '\"');
      if (end_ptr != nullptr) {
        int len = end_ptr - start_ptr;
        start_ptr[len] = '\0';
        replacement = xstrdup(start_ptr);
      }
    }
  }
  if (!start_ptr || !end_ptr)
    replacement = nullptr;

  // When the user typed an alias, only the alias is marked and the command behind it keeps its
  // flags.
  cmd_list_element *target = alias ? alias : cmd;
  // An earlier replacement must be freed before the pointer is overwritten below, and the flag
  // tells whether it came from the heap.
  if (target->flags & MALLOCED_REPLACEMENT)
    xfree(target->replacement);
  if (deprecate)
    target->flags |= (DEPRECATED_CMD | DEPRECATED_WARN_USER);
  else
    target->flags &= ~(DEPRECATED_CMD | DEPRECATED_WARN_USER);
  target->replacement = replacement;
  target->flags |= MALLOCED_REPLACEMENT;
}

static void maintenance_deprecate(char *args, int) {
  if (args == nullptr || *args == '\0')
    printf_unfiltered(_("\"maintenance deprecate\" takes an argument,\nthe command you want to "
                        "deprecate, and optionally the replacement command\nenclosed in "
                        "quotes.\n"));
  maintenance_do_deprecate(args, 1);
}

static void maintenance_undeprecate(char *args, int) {
  if (args == nullptr || *args == '\0')
    printf_unfiltered(_("\"maintenance undeprecate\" takes an argument, \nthe command you want "
                        "to undeprecate.\n"));
  maintenance_do_deprecate(args, 0);
}

static void maintenance_set_profile_cmd(char *, int, cmd_list_element *) {
  // The setting is put back to 0 before error() leaves the function, so "show" goes on reporting
  // profiling as off after a failed attempt to enable it.
  maintenance_profile_p = 0;
  error(_("Profiling support is not available on this system."));
}

static void show_maintenance_profile_p(ui_file *file, int, cmd_list_element *,
                                       const char *value) {
  fprintf_filtered(file, _("Internal profiling is %s.\n"), value);
}

static void show_watchdog(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Watchdog timer is %s.\n"), value);
}

void _initialize_maint_cmds(void) {
// In the first pass only MAINT_PREFIX generates code; in the second, only MAINT_COMMAND does. The
// prefixes and their lists are thus registered before commands are added to those lists, whatever
// the order of entries in the table.
#define MAINT_PREFIX(name, func, list, prefixname, parent, doc)                \
  add_prefix_cmd(name, class_maintenance, func, _(doc), &list, prefixname, 0, &parent);
#define MAINT_COMMAND(name, func, list, doc)
#include "kvt/maint-cmds.def"
#undef MAINT_PREFIX
#undef MAINT_COMMAND
  // The aliases stand between the two passes because an alias needs its target to be registered
  // already.
  add_com_alias("mt", "maintenance", class_maintenance, 1);
  add_alias_cmd("i", "info", class_maintenance, 1, &maintenancelist);

#define MAINT_PREFIX(name, func, list, prefixname, parent, doc)
#define MAINT_COMMAND(name, func, list, doc) add_cmd(name, class_maintenance, func, _(doc), &list);
#include "kvt/maint-cmds.def"
#undef MAINT_PREFIX
#undef MAINT_COMMAND

  add_setshow_zinteger_cmd("watchdog", class_maintenance, &watchdog, _("Set watchdog timer."),
                           _("Show watchdog timer."),
                           _("When non-zero, this timeout is used instead of waiting forever for "
                             "a target\nto finish a low-level step or continue operation.  If "
                             "the specified amount\nof time passes without a response from the "
                             "target, an error occurs."),
                           nullptr, show_watchdog, &setlist, &showlist);

  add_setshow_boolean_cmd("profile", class_maintenance, &maintenance_profile_p,
                          _("Set internal profiling."), _("Show internal profiling."),
                          _("When enabled KVT is profiled."), maintenance_set_profile_cmd,
                          show_maintenance_profile_p, &maintenance_set_cmdlist,
                          &maintenance_show_cmdlist);
}
