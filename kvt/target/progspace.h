// Program spaces (what the debugger knows of one program image: its
// executable, object files, section table and shared libraries) and the
// numbered address spaces they use.
#ifndef KVT_TARGET_PROGSPACE_H
#define KVT_TARGET_PROGSPACE_H

#include "kvt/target/exec.h"

struct oxl;
struct objfile;
struct so_list;
struct cleanup;

struct address_space {
  int num;
};

struct program_space_key;

struct program_space {
  program_space *next;
  int num;
  // The executable (reached as exec_oxl for the current space).
  oxl *eoxl;
  long exec_mtime;
  address_space *aspace;
  int executing_startup;
  int breakpoints_not_allowed;
  objfile *symfile_object_file;
  objfile *objfiles;
  target_section_table target_sections;
  so_list *so_list_head;
  void **data;
  unsigned num_data;
};

// The open executable of the current program space, or null.
#define exec_oxl (current_program_space->eoxl)

extern program_space *program_spaces;
extern program_space *current_program_space;

#define ALL_PSPACES(pspace) for ((pspace) = program_spaces; (pspace) != nullptr; (pspace) = (pspace)->next)

program_space *add_program_space(address_space *aspace);
address_space *new_address_space(void);
address_space *maybe_new_address_space(void);
int address_space_num(address_space *aspace);
void free_address_space(address_space *aspace);
void set_current_program_space(program_space *pspace);
cleanup *save_current_program_space(void);
cleanup *save_current_space_and_thread(void);
void switch_to_program_space_and_thread(program_space *pspace);
program_space *clone_program_space(program_space *dest, program_space *src);
void remove_program_space(program_space *pspace);
void prune_program_spaces(void);
void update_address_spaces(void);
int number_of_program_spaces(void);
void initialize_progspace(void);

typedef void (*program_space_data_cleanup)(program_space *, void *);
const program_space_key *register_program_space_data_with_cleanup(program_space_data_cleanup c);
const program_space_key *register_program_space_data(void);
void *program_space_data(program_space *pspace, const program_space_key *key);
void set_program_space_data(program_space *pspace, const program_space_key *key, void *value);

#endif
