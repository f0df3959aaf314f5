// Symbol-file readers and loading: the registry of readers by object-file
// flavour and the operations that turn a file into a loaded objfile.
#ifndef KVT_SYMTAB_SYMFILE_H
#define KVT_SYMTAB_SYMFILE_H

#include "kvt/symtab/objfiles.h"

struct symtab;

// Load addresses of a file's sections: entries from the front, the first
// without a name ends the list; address 0 means none was given.
struct other_sections {
  CORE_ADDR addr;
  char *name;
  int sectindex;
};
struct section_addr_info {
  int num_sections;
  other_sections other[1];
};

// A file's segments and the segment of each section (0: none, else the
// segment's number from 1).
struct symfile_segment_data {
  int num_segments;
  CORE_ADDR *segment_bases;
  CORE_ADDR *segment_sizes;
  int *segment_info;
};
struct quick_symbol_functions;


struct sym_fns {
  int sym_flavour;
  void (*sym_new_init)(objfile *);
  void (*sym_init)(objfile *);
  void (*sym_read)(objfile *, int add_flags);
  void (*sym_finish)(objfile *);
  void (*sym_offsets)(objfile *, section_addr_info *);
  symfile_segment_data *(*sym_segments)(oxl *abfd);
  void (*sym_read_linetable)(void);
  uint8_t *(*sym_relocate)(objfile *, oxl_section *sectp, uint8_t *buf);
  const quick_symbol_functions *qf;
};

// Add flags.
enum : int {
  SYMFILE_VERBOSE = 2,
  SYMFILE_MAINLINE = 4,
  SYMFILE_DEFER_BP_RESET = 8,
};

extern int readnow_symbol_files;
// Set while a symbol table is being read in: types are not resolved then.
extern int currently_reading_symtab;

void add_symtab_fns(const sym_fns *sf);
const sym_fns *find_sym_fns(oxl *abfd);

oxl *symfile_oxl_open(const char *name);
objfile *symbol_file_add_from_oxl(oxl *abfd, int add_flags, section_addr_info *addrs, int flags);
objfile *symbol_file_add(const char *name, int add_flags, section_addr_info *addrs, int flags);
void symbol_file_add_main(char *args, int from_tty);
void symbol_file_clear(int from_tty);
void clear_symtab_users(int add_flags);
// Separate debug files: the file a debug link names, checked by its CRC;
// loading one under its parent at the parent's addresses.
char *find_separate_debug_file_by_debuglink(objfile *objfile);
int separate_debug_file_exists(const char *name, unsigned long crc, objfile *parent_objfile);
void symbol_file_add_separate(oxl *abfd, int symfile_flags, objfile *objfile);

// Reads again, in place, every object file whose file changed on disk.
void reread_symbols(void);
void symbol_file_command(char *args, int from_tty);
void add_symbol_file_command(char *args, int from_tty);

// Counts a symbol table being expanded until the cleanup runs.
cleanup *increment_reading_symtab(void);

// A zero-filled symbol table of OBJFILE for FILENAME, at the head of its list.
symtab *allocate_symtab(const char *filename, objfile *objfile);
// The language of a source file by the extension table.
enum language deduce_language_from_filename(const char *filename);
// The language of the program's main function (else of its source file's
// name, else C) made current and expected.
void set_initial_language(void);
void add_filename_language(const char *ext, enum language lang);

section_addr_info *alloc_section_addr_info(size_t num_sections);
void free_section_addr_info(section_addr_info *sap);
struct target_section;
section_addr_info *build_section_addr_info_from_section_table(const target_section *start,
                                                              const target_section *end);
section_addr_info *build_section_addr_info_from_oxl(oxl *abfd);
section_addr_info *build_section_addr_info_from_objfile(const objfile *objfile);
// Turns absolute addresses into offsets from the file's own sections.
void addr_info_make_relative(section_addr_info *addrs, oxl *abfd);
void relative_addr_info_to_section_offsets(CORE_ADDR *section_offsets, int num_sections,
                                           const section_addr_info *addrs);
int get_section_index(objfile *objfile, const char *section_name);
void init_objfile_sect_indices(objfile *objfile);
symfile_segment_data *default_symfile_segments(oxl *abfd);
symfile_segment_data *get_symfile_segment_data(oxl *abfd);
void free_symfile_segment_data(symfile_segment_data *data);
int symfile_map_offsets_to_segments(oxl *abfd, const symfile_segment_data *data,
                                    CORE_ADDR *offsets, int num_segment_bases,
                                    const CORE_ADDR *segment_bases);

void default_symfile_offsets(objfile *objfile, section_addr_info *addrs);
uint8_t *default_symfile_relocate(objfile *objfile, oxl_section *sectp, uint8_t *buf);

char *obsavestring(const char *ptr, int size, struct objalloc *pool);

#endif
