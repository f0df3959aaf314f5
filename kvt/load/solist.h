// Shared-library records and the per-architecture table of operations
// through which the target reports its libraries.
#ifndef KVT_LOAD_SOLIST_H
#define KVT_LOAD_SOLIST_H

#include "kvt/defs.h"
#include "kvt/format.h"

// Describes one library record and the table of functions through which a flavour supplies and
// handles such records. current_sos hands over a linked list of so_list; generic code then fills
// in the host file, sections and symbols.
struct lm_info;
struct objfile;
struct oxl;
struct program_space;
struct symbol;
struct target_section;
struct kvtarch;

enum { SO_NAME_MAX_PATH_SIZE = 512 };

struct so_list {
  so_list *next;
  struct lm_info *lm_info;
  char so_original_name[SO_NAME_MAX_PATH_SIZE];
  // Becomes the host path once a file is mapped and is reset from so_original_name, which stays
  // fixed for lookups.
  char so_name[SO_NAME_MAX_PATH_SIZE];
  program_space *pspace;
  oxl *abfd;
  char symbols_loaded;
  struct objfile *objfile;
  target_section *sections;
  target_section *sections_end;
  // Bounds of the first .text after relocation; both zero until one is recorded.
  CORE_ADDR addr_low, addr_high;
};

// find_and_open_solib, lookup_lib_global_symbol, same and keep_data_in_core may be null; callers
// use the others without a check.
struct target_so_ops {
  void (*relocate_section_addresses)(so_list *so, target_section *sec);
  void (*free_so)(so_list *so);
  void (*clear_solib)(void);
  void (*solib_create_inferior_hook)(int from_tty);
  void (*special_symbol_handling)(void);
  so_list *(*current_sos)(void);
  int (*open_symbol_file_object)(void *from_ttyp);
  int (*in_dynsym_resolve_code)(CORE_ADDR pc);
  oxl *(*oxl_open)(char *pathname);
  int (*find_and_open_solib)(char *soname, unsigned o_flags, char **temp_pathname);
  symbol *(*lookup_lib_global_symbol)(const objfile *objfile, const char *name, int domain);
  int (*same)(so_list *ours, so_list *theirs);
  int (*keep_data_in_core)(CORE_ADDR vaddr, unsigned long size);
};

// The table chosen when no architecture has one of its own.
extern target_so_ops *current_target_so_ops;
void set_solib_ops(kvtarch *arch, target_so_ops *new_ops);

so_list *master_so_list(void);
void free_so(so_list *so);
int solib_read_symbols(so_list *so, int flags);
oxl *solib_oxl_open(char *in_pathname);
char *solib_find(char *in_pathname, int *fd);
oxl *solib_oxl_fopen(char *pathname, int fd);

#endif
