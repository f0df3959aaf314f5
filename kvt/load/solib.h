// The list of shared libraries the target reports, their files on the host
// and their symbols; "sharedlibrary", "info sharedlibrary" and settings.
#ifndef KVT_LOAD_SOLIB_H
#define KVT_LOAD_SOLIB_H

#include "kvt/format.h"

struct objfile;
struct program_space;
struct so_list;
struct symbol;
struct target_ops;

extern int auto_solib_add;
extern char *solib_search_path;

void solib_add(char *pattern, int from_tty, target_ops *target, int readsyms);
void update_solib_list(int from_tty, target_ops *target);
void clear_solib(void);
void no_shared_libraries(char *ignored, int from_tty);
int solib_contains_address_p(const so_list *solib, CORE_ADDR address);
char *solib_name_from_address(program_space *pspace, CORE_ADDR address);
symbol *solib_global_lookup(const objfile *objfile, const char *name, int domain);
int in_solib_dynsym_resolve_code(CORE_ADDR pc);
void solib_create_inferior_hook(int from_tty);
int solib_keep_data_in_core(CORE_ADDR vaddr, unsigned long size);
int libpthread_name_p(const char *name);
int libpthread_solib_p(so_list *so);
void reload_shared_libraries(char *ignored, int from_tty, struct cmd_list_element *e);

#endif
