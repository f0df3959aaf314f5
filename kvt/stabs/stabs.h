// The stabs reader: tables of 12-byte symbol records whose strings live in a
// string table of their own, found in ELF ".stab"/".stabstr" sections (and
// in a.out and COFF symbol tables), turned into minimal symbols and one
// partial symbol table per source file.
#ifndef KVT_STABS_STABS_H
#define KVT_STABS_STABS_H

#include <vector>

#include "kvt/defs.h"
#include "kvt/observer.h"
#include "oxl/oxl.h"

struct objfile;
struct partial_symtab;
struct stabs_objfile_state;
struct type;
struct sym_fns;

// Stab types.
enum : unsigned char {
  N_UNDF = 0x00, N_EXT = 0x01, N_ABS = 0x02, N_TEXT = 0x04, N_DATA = 0x06, N_BSS = 0x08,
  N_INDR = 0x0a, N_FN_SEQ = 0x0c, N_SETA = 0x14, N_SETT = 0x16, N_SETD = 0x18, N_SETB = 0x1a,
  N_SETV = 0x1c, N_FN = 0x1f, N_GSYM = 0x20, N_FNAME = 0x22, N_FUN = 0x24, N_STSYM = 0x26,
  N_LCSYM = 0x28, N_MAIN = 0x2a, N_ROSYM = 0x2c, N_PC = 0x30, N_NSYMS = 0x32, N_NOMAP = 0x34,
  N_OBJ = 0x38, N_OPT = 0x3c, N_RSYM = 0x40, N_M2C = 0x42, N_SLINE = 0x44, N_DSLINE = 0x46,
  N_BSLINE = 0x48, N_DEFD = 0x4a, N_EHDECL = 0x50, N_CATCH = 0x54, N_SSYM = 0x60, N_ENDM = 0x62,
  N_SO = 0x64, N_ALIAS = 0x6c, N_LSYM = 0x80, N_BINCL = 0x82, N_SOL = 0x84, N_PSYM = 0xa0,
  N_EINCL = 0xa2, N_ENTRY = 0xa4, N_LBRAC = 0xc0, N_EXCL = 0xc2, N_SCOPE = 0xc4, N_PATCH = 0xd0,
  N_RBRAC = 0xe0, N_BCOMM = 0xe2, N_ECOMM = 0xe4, N_ECOML = 0xe8, N_NBTEXT = 0xf0,
  N_NBDATA = 0xf2, N_NBBSS = 0xf4, N_NBSTS = 0xf6, N_NBLCS = 0xf8, N_LENG = 0xfe,
  // A type with any of these bits is a debugging stab.
  N_STAB = 0xe0,
  // The section bits of a type.
  N_TYPE_BITS = 0x1e,
};

// An include file met while reading a unit: the types it defines by number.
struct stabs_header_file {
  char *name;
  int instance;
  struct type **vector;
  int length;
};

// Where the ELF reader found a source file's data, bss and read-only data
// (its local symbols "Ddata.data", "Bbss.bss" and "Drodata.rodata"): the
// offsets of that file's stabs, by section index.
struct elf_stab_section_info {
  const char *filename;
  elf_stab_section_info *next;
  int found;
  int num_sections; // indexes 0 .. num_sections - 1
  CORE_ADDR *sections;
};
void free_elf_stab_section_info(stabs_objfile_state *st);

// Everything the stabs reader keeps for an object file; hung on the
// object file's reader-private pointer.
struct stabs_objfile_state {
  CORE_ADDR text_addr;
  int text_size;
  int symcount;
  char *stringtab;
  int stringtab_size;
  file_ptr symtab_offset;
  int symbol_size;
  elf_stab_section_info *stab_section_info;
  stabs_header_file *header_files;
  int n_header_files;
  int n_allocated_header_files;
  oxl_section *text_section;
  oxl_section *data_section;
  oxl_section *bss_section;
  oxl_section *stab_section;
  // A COFF file's further stab sections, read after the first.
  oxl_section **more_stab_sections;
  int n_more_stab_sections;
};

stabs_objfile_state *dbx_objfile_state(objfile *objfile);
// Gives OBJFILE a zero-filled state (the one it has, if any).
stabs_objfile_state *dbx_objfile_state_alloc(objfile *objfile);

// The private record of a partial symbol table made from stabs: where its
// stabs and strings are.
struct stabs_psymtab_extent {
  int ldsymoff;
  int ldsymlen;
  int symbol_size;
  int symbol_offset;
  int string_offset;
  int file_string_offset;
};

// Gives PST the section offsets the ELF reader found for its file.
void elfstab_offset_sections(objfile *objfile, partial_symtab *pst);
void elfstab_build_psymtabs(objfile *objfile, oxl_section *stabsect, file_ptr stabstroffset,
                            unsigned int stabstrsize);
void coffstab_build_psymtabs(objfile *objfile, CORE_ADDR textaddr, unsigned int textsize,
                             const std::vector<oxl_section *> &stabsects, file_ptr stabstroffset,
                             unsigned int stabstrsize);
void stabsect_build_psymtabs(objfile *objfile, const char *stab_name, const char *stabstr_name,
                             const char *text_name);

void dbx_new_init(objfile *objfile);
void dbx_symfile_read(objfile *objfile, int flags);
void dbx_symfile_finish(objfile *objfile);
void init_header_files(void);
void free_header_files(void);
char *dbx_next_symbol_text(objfile *objfile);
void record_minimal_symbol(const char *name, CORE_ADDR address, int type, objfile *objfile);
// A symbol descriptor that makes no partial symbol (a parameter, a register
// or a type number) passes; any other unknown one draws a complaint.
void unhandled_stab_descriptor(char descriptor);

// The partial-symbol scan of the table set up for OBJFILE.
void read_dbx_symtab(objfile *objfile);
// The enumerators of a "T" or "t" stab whose type text starts at P become
// partial constants of LANGUAGE; a text continued in the next stab is
// fetched through next_symbol_text_func and, when NEXT_TEXT is not null,
// left there for the caller.
void add_stab_enumerators(const char *p, objfile *objfile, enum language language,
                          char **next_text);
partial_symtab *end_psymtab(partial_symtab *pst, const char **include_list, int num_includes,
                            int capping_symbol_offset, CORE_ADDR capping_text,
                            partial_symtab **dependency_list, int number_dependencies,
                            int textlow_not_set);
CORE_ADDR find_stab_function_addr(const char *namestring, const char *filename, objfile *objfile);

// Expands a partial symbol table made by the scan.
void dbx_psymtab_to_symtab(partial_symtab *pst);
// The full-reading action of one debugging stab.
void process_one_symbol(int type, int desc, CORE_ADDR valu, const char *name,
                        const CORE_ADDR *section_offsets, objfile *objfile);

// The stab-string reader: a symbol from NAME ("name:descriptor type..."),
// and the bracketing of each source file's reading.
struct symbol *define_symbol(CORE_ADDR valu, const char *string, int desc, int type,
                             objfile *objfile);
void start_stabs(void);
void end_stabs(void);
void stabsread_new_init(void);
// Global symbols of OBJFILE get their addresses from the minimal symbols.
void scan_file_globals(objfile *objfile);
void common_block_start(const char *name, objfile *objfile);
void common_block_end(objfile *objfile);

// Symbols waiting for their addresses from the minimal symbols, by
// hashname of their names.
constexpr int HASHSIZE = 127;
extern struct symbol *global_sym_chain[HASHSIZE];

// Include-file numbers of the object being read (the stab strings' type
// references go through them).
extern int *this_object_header_files;
extern int n_this_object_header_files;
extern int n_allocated_this_object_header_files;

extern const sym_fns aout_sym_fns;

#endif
