// The executable-file target: the program's file as a layer of the file
// stratum, answering memory reads from the contents of its allocated
// sections, and the commands that choose the file.
#ifndef KVT_TARGET_EXEC_H
#define KVT_TARGET_EXEC_H

#include <vector>

#include "kvt/format.h"

struct oxl;
struct oxl_section;
struct target_ops;

// One allocated section of an open file.
struct target_section {
  CORE_ADDR addr;
  CORE_ADDR endaddr;
  oxl_section *the_oxl_section;
  oxl *the_oxl;
};

struct target_section_table {
  target_section *sections;
  target_section *sections_end;
};

extern target_ops exec_ops;
// The open core file: always null, since no core-file target exists.
extern oxl *core_oxl;
extern int write_files;
// The object format for opening files; null chooses automatically.
extern char *zuktarget;

void exec_file_attach(char *filename, int from_tty);
void exec_open(char *args, int from_tty);
void exec_close(void);
void exec_file_clear(int from_tty);
int build_section_table(oxl *some_oxl, target_section **start, target_section **end);
int resize_section_table(target_section_table *table, int num_added);
void add_target_sections(target_section *sections, target_section *sections_end);
void remove_target_sections(oxl *file);
int section_table_xfer_memory_partial(unsigned char *readbuf, const unsigned char *writebuf,
                                      ULONGEST offset, LONGEST len, target_section *sections,
                                      target_section *sections_end, const char *section_name);
// A section of an object file, by its index, and the address it moves to.
struct section_move {
  int index;
  CORE_ADDR address;
};
// Moves the sections of FILENAME in the executable's section table as MOVES
// say (a later move of the same section wins), in one pass over the table:
// a relocatable object can have tens of thousands of sections.
void exec_set_section_addresses(const char *filename, const std::vector<section_move> &moves);
void exec_set_find_memory_regions(int (*func)(int (*)(CORE_ADDR, unsigned long, int, int, int,
                                                      void *),
                                              void *));
void print_section_info(target_section_table *t, oxl *abfd);
char *get_exec_file(int err);
void reopen_exec_file(void);
void validate_files(void);
void close_exec_file(void);
void set_zuktarget(const char *name);
void specify_exec_file_hook(void (*hook)(const char *filename));
extern void (*deprecated_exec_file_display_hook)(const char *filename);
extern void (*deprecated_file_changed_hook)(char *filename);
void core_file_command(char *filename, int from_tty);

#endif
