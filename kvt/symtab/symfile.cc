// Symbol-file readers and loading: the reader registry, opening a file for
// its symbols, driving the reader, the loading messages and "symbol-file".
#include "kvt/symtab/symfile.h"

#include <readline/tilde.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/complaints.h"
#include "kvt/completer.h"
#include "kvt/frame/frame.h"
#include "kvt/observer.h"
#include "kvt/symtab/interim.h"
#include "kvt/source/source.h"
#include "kvt/symtab/bcache.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/exec.h"
#include "kvt/target/progspace.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "oxl/oxl.h"


int readnow_symbol_files;

static std::vector<const sym_fns *> symtab_fns;

void add_symtab_fns(const sym_fns *sf) { symtab_fns.push_back(sf); }

const sym_fns *find_sym_fns(oxl *abfd) {
  oxl_flavour our_flavour = abfd->target->flavour;
  if (our_flavour == oxl_target_srec_flavour || our_flavour == oxl_target_ihex_flavour ||
      our_flavour == oxl_target_tekhex_flavour)
    return nullptr;
  for (const sym_fns *sf : symtab_fns)
    if (our_flavour == sf->sym_flavour)
      return sf;
  error(_("I'm sorry, Vardo, I can't do that.  Symbol format `%s' unknown."), abfd->target->name);
}

char *kvtsym::obsavestring(const char *ptr, int size, struct objalloc *pool) {
  char *p = static_cast<char *>(objalloc_alloc(pool, static_cast<size_t>(size) + 1));
  if (p == nullptr)
    xmalloc_failed(static_cast<size_t>(size) + 1);
  memcpy(p, ptr, static_cast<size_t>(size));
  p[size] = '\0';
  return p;
}

oxl *symfile_oxl_open(const char *cname) {
  char *name = tilde_expand(cname);
  char *absolute_name = nullptr;
  // A bare name is looked for along PATH too, after the current directory.
  int desc = openp(getenv("PATH"), OPF_TRY_CWD_FIRST, name, O_RDONLY, &absolute_name);
  if (desc < 0) {
    make_cleanup(xfree, name);
    perror_with_name(name);
  }
  xfree(name);
  // The handle owns its name from here; the last unreference frees it.
  oxl *sym_oxl = oxl_fopen(absolute_name, zuktarget, "rb", desc);
  if (sym_oxl == nullptr) {
    close(desc);
    make_cleanup(xfree, absolute_name);
    error(_("`%s': can't open to read symbols: %s."), absolute_name, oxl_errmsg(oxl_get_error()));
  }
  if (!oxl_check_format(sym_oxl, oxl_object)) {
    std::string msg = oxl_errmsg(oxl_get_error());
    oxl_close(sym_oxl);
    make_cleanup(xfree, absolute_name);
    error(_("`%s': can't read symbols: %s."), absolute_name, msg.c_str());
  }
  return sym_oxl;
}

// Until section address lists exist every section stays where the file
// puts it; the indices of the standard sections come from their names.
void default_symfile_offsets(objfile *objfile, section_addr_info *) {
  for (oxl_section *s = objfile->obfd->sections; s != nullptr; s = s->next) {
    int *slot = nullptr;
    if (strcmp(s->name, ".text") == 0)
      slot = &objfile->sect_index_text;
    else if (strcmp(s->name, ".data") == 0)
      slot = &objfile->sect_index_data;
    else if (strcmp(s->name, ".bss") == 0)
      slot = &objfile->sect_index_bss;
    else if (strcmp(s->name, ".rodata") == 0)
      slot = &objfile->sect_index_rodata;
    if (slot != nullptr && *slot == -1)
      *slot = static_cast<int>(s->index);
  }
  // A file without one of them borrows another's index.
  if (objfile->sect_index_text == -1 && objfile->obfd->sections != nullptr)
    objfile->sect_index_text = 0;
  if (objfile->sect_index_data == -1)
    objfile->sect_index_data = objfile->sect_index_text;
  if (objfile->sect_index_bss == -1)
    objfile->sect_index_bss = objfile->sect_index_data;
  if (objfile->sect_index_rodata == -1)
    objfile->sect_index_rodata = objfile->sect_index_data;
}

uint8_t *default_symfile_relocate(objfile *, oxl_section *, uint8_t *) { return nullptr; }

static void clear_symtab_users_cleanup(void *) { clear_symtab_users(0); }

static void syms_from_objfile(objfile *objfile, section_addr_info *addrs, int add_flags) {
  int mainline = add_flags & SYMFILE_MAINLINE;
  init_entry_point_info(objfile);
  objfile->sf = find_sym_fns(objfile->obfd);
  if (objfile->sf == nullptr)
    return;
  cleanup *old_chain = make_cleanup_free_objfile(objfile);
  if (mainline) {
    make_cleanup(clear_symtab_users_cleanup, nullptr);
    struct objfile *old = current_program_space->symfile_object_file;
    if (old != nullptr) {
      free_objfile(old);
      kvt_assert(current_program_space->symfile_object_file == NULL);
    }
    (*objfile->sf->sym_new_init)(objfile);
  }
  (*objfile->sf->sym_init)(objfile);
  clear_complaints(&symfile_complaints, 1, add_flags & SYMFILE_VERBOSE);
  (*objfile->sf->sym_offsets)(objfile, addrs);
  (*objfile->sf->sym_read)(objfile, add_flags);
  discard_cleanups(old_chain);
}

static void close_oxl_cleanup(void *abfd) { kvt_oxl_close_or_warn(static_cast<oxl *>(abfd)); }

objfile *symbol_file_add_from_oxl(oxl *abfd, int add_flags, section_addr_info *addrs, int flags) {
  const char *name = abfd->filename;
  int from_tty = add_flags & SYMFILE_VERBOSE;
  int mainline = add_flags & SYMFILE_MAINLINE;
  int should_print = from_tty || info_verbose;
  cleanup *my_cleanups = make_cleanup(close_oxl_cleanup, abfd);
  if ((have_full_symbols() || have_partial_symbols()) && mainline && from_tty &&
      !query(_("Load new symbol table from \"%s\"? "), name))
    error(_("Not confirmed."));
  if (readnow_symbol_files)
    flags |= OBJF_READNOW;
  objfile *objfile = allocate_objfile(abfd, flags);
  discard_cleanups(my_cleanups);
  // The objfile holds the handle now; the name goes with it.
  name = objfile->name;
  if (should_print) {
    printf_unfiltered(_("Reading symbols from %s..."), name);
    wrap_here("");
    kvt_flush(kvt_stdout);
  }
  syms_from_objfile(objfile, addrs, add_flags);
  if ((flags & OBJF_READNOW) != 0) {
    if (should_print) {
      printf_unfiltered(_("expanding to full symbols..."));
      wrap_here("");
      kvt_flush(kvt_stdout);
    }
    if (objfile->sf != nullptr)
      objfile->sf->qf->expand_all_symtabs(objfile);
  }
  if (should_print) {
    if (!objfile_has_symbols(objfile)) {
      wrap_here("");
      printf_unfiltered(_("(no debugging symbols found)..."));
      wrap_here("");
    }
    printf_unfiltered(_("done.\n"));
  }
  kvt_flush(kvt_stdout);
  if (objfile->sf != nullptr) {
    if (mainline) {
      current_program_space->symfile_object_file = objfile;
      clear_symtab_users(add_flags);
    }
    clear_complaints(&symfile_complaints, 0, add_flags & SYMFILE_VERBOSE);
  }
  observer_notify_new_objfile(objfile);
  if (objfile->sf != nullptr)
    oxl_cache_close_all();
  return objfile;
}

objfile *symbol_file_add(const char *name, int add_flags, section_addr_info *addrs, int flags) {
  return symbol_file_add_from_oxl(symfile_oxl_open(name), add_flags, addrs, flags);
}

static void symbol_file_add_main_1(const char *args, int from_tty, int flags) {
  int add_flags = SYMFILE_MAINLINE | (from_tty ? SYMFILE_VERBOSE : 0);
  symbol_file_add(args, add_flags, nullptr, flags);
  reinit_frame_cache();
}

void symbol_file_add_main(char *args, int from_tty) { symbol_file_add_main_1(args, from_tty, 0); }

void clear_symtab_users(int) {
  // The users of symbol tables (source position, displays, breakpoints,
  // expression blocks, variable objects) join later; they hear of the
  // change through the observer.
  observer_notify_new_objfile(nullptr);
}

void symbol_file_clear(int from_tty) {
  if ((have_full_symbols() || have_partial_symbols()) && from_tty &&
      (current_program_space->symfile_object_file != nullptr
           ? !query(_("Discard symbol table from `%s'? "),
                    current_program_space->symfile_object_file->name)
           : !query(_("Discard symbol table? "))))
    error(_("Not confirmed."));
  free_all_objfiles();
  kvt_assert(current_program_space->symfile_object_file == NULL);
  if (from_tty)
    printf_unfiltered(_("No symbol file now.\n"));
}

void symbol_file_command(char *args, int from_tty) {
  dont_repeat();
  if (args == nullptr) {
    symbol_file_clear(from_tty);
    return;
  }
  char **argv = kvt_buildargv(args);
  cleanup *cleanups = make_cleanup_freeargv(argv);
  int flags = OBJF_USERLOADED;
  char *name = nullptr;
  for (char **p = argv; *p != nullptr; p++) {
    if (strcmp(*p, "-readnow") == 0)
      flags |= OBJF_READNOW;
    else if (**p == '-')
      error(_("unknown option `%s'"), *p);
    else {
      symbol_file_add_main_1(*p, from_tty, flags);
      name = *p;
    }
  }
  if (name == nullptr)
    error(_("no symbol file name was specified"));
  do_cleanups(cleanups);
}

// ------------------------------------------------------------ symtabs

int currently_reading_symtab;

static void decrement_reading_symtab(void *) { currently_reading_symtab--; }

cleanup *increment_reading_symtab(void) {
  ++currently_reading_symtab;
  return make_cleanup(decrement_reading_symtab, nullptr);
}

symtab *allocate_symtab(const char *filename, objfile *objfile) {
  symtab *s = static_cast<symtab *>(objfile_pool_alloc(objfile, sizeof(symtab)));
  memset(s, 0, sizeof(symtab));
  if (filename == nullptr)
    filename = "";
  s->filename = static_cast<const char *>(
      bcache(filename, static_cast<int>(strlen(filename)) + 1, objfile->filename_cache));
  s->fullname = nullptr;
  s->language = deduce_language_from_filename(filename);
  s->debugformat = "unknown";
  s->objfile = objfile;
  s->next = objfile->symtabs;
  objfile->symtabs = s;
  return s;
}

// ------------------------------------------------------------ languages of file names

namespace {

struct filename_language {
  std::string ext;
  enum language lang;
};

std::vector<filename_language> filename_language_table;

void init_filename_language_table(void) {
  if (!filename_language_table.empty())
    return;
  static const struct {
    const char *ext;
    enum language lang;
  } builtin[] = {
      {".c", language_c},         {".d", language_d},         {".C", language_cplus},
      {".cc", language_cplus},    {".cp", language_cplus},    {".pqz", language_cplus},
      {".cxx", language_cplus},   {".c++", language_cplus},   {".java", language_java},
      {".class", language_java},  {".m", language_objc},      {".f", language_fortran},
      {".F", language_fortran},   {".for", language_fortran}, {".FOR", language_fortran},
      {".ftn", language_fortran}, {".FTN", language_fortran}, {".fpp", language_fortran},
      {".FPP", language_fortran}, {".f90", language_fortran}, {".F90", language_fortran},
      {".f95", language_fortran}, {".F95", language_fortran}, {".f03", language_fortran},
      {".F03", language_fortran}, {".f08", language_fortran}, {".F08", language_fortran},
      {".s", language_asm},       {".sx", language_asm},      {".S", language_asm},
      {".pas", language_pascal},  {".p", language_pascal},    {".pp", language_pascal},
      {".adb", language_ada},     {".ads", language_ada},     {".a", language_ada},
      {".ada", language_ada},     {".dg", language_ada},
  };
  for (const auto &e : builtin)
    add_filename_language(e.ext, e.lang);
}

} // namespace

void add_filename_language(const char *ext, enum language lang) {
  filename_language_table.push_back(filename_language{ext, lang});
}

enum language deduce_language_from_filename(const char *filename) {
  if (filename == nullptr)
    return language_unknown;
  const char *cp = strrchr(filename, '.');
  if (cp == nullptr)
    return language_unknown;
  init_filename_language_table();
  for (const filename_language &e : filename_language_table)
    if (e.ext == cp)
      return e.lang;
  return language_unknown;
}

void _initialize_symfile(void) {
  cmd_list_element *c =
      add_cmd("symbol-file", class_files, symbol_file_command,
              _("Load symbol table from executable file FILE.\nThe `file' command can also load "
                "symbol tables, as well as setting the file\nto execute."),
              &cmdlist);
  set_cmd_completer(c, filename_completer);
}
