// The format-independent COFF layer that a COFF target vector would plug
// into its slots: symbol tables with their auxiliary entries and string
// table, line numbers and nearest-line lookup, symbol printing, writing of
// symbols and line numbers, recognition of a COFF object's sections, and
// the comdat lookup.  No vector of this system is COFF, so only the comdat
// lookup runs (for every section the link code merges); a vector supplies
// its swap routines and sizes through coff_backend_data.
#ifndef OXL_COFF_H
#define OXL_COFF_H

#include <cstdio>
#include <string>

#include "oxl/oxl.h"

// Section numbers.
constexpr int N_UNDEF = 0;
constexpr int N_ABS = -1;
constexpr int N_DEBUG = -2;

// Storage classes this layer tells apart.
constexpr unsigned int C_EXT = 2;
constexpr unsigned int C_STAT = 3;
constexpr unsigned int C_STRTAG = 10;
constexpr unsigned int C_UNTAG = 12;
constexpr unsigned int C_ENTAG = 15;
constexpr unsigned int C_BLOCK = 100;
constexpr unsigned int C_FCN = 101;
constexpr unsigned int C_FILE = 103;
constexpr unsigned int C_NT_WEAK = 105;
constexpr unsigned int C_HIDEXT = 107;
constexpr unsigned int C_AIX_WEAKEXT = 111;
constexpr unsigned int C_WEAKEXT = 127;

constexpr unsigned int T_NULL = 0;
constexpr unsigned int DT_FCN = 2;
constexpr unsigned int SYMNMLEN = 8;
constexpr unsigned int SCNNMLEN = 8;
// The size field at the head of the string table.
constexpr unsigned int STRING_SIZE_SIZE = 4;
// Room for the longest inline file name of any COFF form.
constexpr unsigned int COFF_FILNMLEN_MAX = 20;

// File-header flags.
constexpr unsigned int F_RELFLG = 1;
constexpr unsigned int F_EXEC = 2;
constexpr unsigned int F_LNNO = 4;
constexpr unsigned int F_LSYMS = 8;

struct coff_entry;

// A field that holds an index into the symbol table in the file and a
// pointer to that entry once the table is normalised (the entry's fix flag
// says which).
struct coff_ref {
  long l;
  coff_entry *p;
};

struct coff_internal_syment {
  // The name: up to 8 characters inline, or (first 4 bytes zero) an offset
  // into the string table; after normalisation `n_ptr` holds the name.
  char n_name[SYMNMLEN];
  uint32_t n_zeroes;
  uint32_t n_offset;
  const char *n_ptr;
  oxl_vma n_value;
  // The entry the value refers to (fix_value).
  coff_entry *n_value_ptr;
  int16_t n_scnum;
  uint16_t n_flags;
  uint16_t n_type;
  uint8_t n_sclass;
  uint8_t n_numaux;
};

struct coff_internal_auxent {
  struct {
    coff_ref x_tagndx;
    struct {
      uint16_t x_lnno;
      uint16_t x_size;
    } x_lnsz;
    uint32_t x_fsize;
    struct {
      uint32_t x_lnnoptr;
      coff_ref x_endndx;
    } x_fcn;
    uint16_t x_dimen[4];
    uint16_t x_tvndx;
  } x_sym;
  struct {
    // Inline name, or (x_zeroes 0) a string-table offset.
    char x_fname[COFF_FILNMLEN_MAX];
    uint32_t x_zeroes;
    uint32_t x_offset;
    uint8_t x_ftype;
  } x_file;
  struct {
    coff_ref x_scnlen;
    uint16_t x_nreloc;
    uint16_t x_nlinno;
    uint32_t x_checksum;
    uint16_t x_associated;
    uint8_t x_comdat;
  } x_scn;
};

// Fix flags of a normalised entry.
constexpr unsigned int COFF_FIX_VALUE = 1;
constexpr unsigned int COFF_FIX_TAG = 2;
constexpr unsigned int COFF_FIX_END = 4;
constexpr unsigned int COFF_FIX_SCNLEN = 8;
constexpr unsigned int COFF_FIX_LINE = 16;

// One entry of the normalised table: a symbol or one of its auxiliary
// entries.
struct coff_entry {
  int offset;
  unsigned int fix;
  bool is_sym;
  coff_internal_syment syment;
  coff_internal_auxent auxent;
};

// A line-number entry in memory: line 0 starts a function and names its
// symbol; others give an offset in the section.
struct coff_alent {
  unsigned int line_number;
  oxl_symbol *sym;
  oxl_vma offset;
};

struct coff_symbol {
  oxl_symbol symbol;
  coff_entry *native;
  coff_alent *lineno;
  bool done_lineno;
};

struct coff_internal_lineno {
  uint32_t l_addr;
  uint16_t l_lnno;
};

// Relocations in internal form.
struct coff_internal_reloc {
  oxl_vma r_vaddr;
  int32_t r_symndx;
  uint16_t r_type;
  uint8_t r_size;
  uint8_t r_extern;
  uint32_t r_offset;
};

struct coff_internal_filehdr {
  uint16_t f_magic;
  uint16_t f_nscns;
  uint32_t f_timdat;
  uint32_t f_symptr;
  uint32_t f_nsyms;
  uint16_t f_opthdr;
  uint16_t f_flags;
};

struct coff_internal_aouthdr {
  uint16_t magic;
  uint16_t vstamp;
  oxl_vma tsize, dsize, bsize, entry, text_start, data_start;
};

struct coff_internal_scnhdr {
  char s_name[SCNNMLEN];
  oxl_vma s_paddr;
  oxl_vma s_vaddr;
  oxl_size_type s_size;
  uint32_t s_scnptr;
  uint32_t s_relptr;
  uint32_t s_lnnoptr;
  uint32_t s_nreloc;
  uint32_t s_nlnno;
  uint32_t s_flags;
};

// How a back end classifies a symbol.
enum coff_symbol_classification {
  COFF_SYMBOL_GLOBAL,
  COFF_SYMBOL_COMMON,
  COFF_SYMBOL_UNDEFINED,
  COFF_SYMBOL_LOCAL,
  COFF_SYMBOL_PE_SECTION
};

// What a COFF target vector supplies (its backend_data).
struct coff_backend_data {
  unsigned int symesz, auxesz, linesz, relsz, filhsz, aoutsz, scnhsz;
  // Length of a file name kept inside an auxiliary entry.
  unsigned int filnmlen;
  bool long_section_names;
  bool long_filenames;
  // Every symbol name goes into the string table.
  bool force_symnames_in_strings;
  // Length prefix of a name in the debug section (2 or 4).
  unsigned int debug_string_prefix_length;

  void (*swap_sym_in)(oxl *, const void *ext, coff_internal_syment *);
  void (*swap_aux_in)(oxl *, const void *ext, int type, int sclass, int indx, int numaux, coff_internal_auxent *);
  void (*swap_lineno_in)(oxl *, const void *ext, coff_internal_lineno *);
  void (*swap_reloc_in)(oxl *, const void *ext, coff_internal_reloc *);
  void (*swap_filehdr_in)(oxl *, const void *ext, coff_internal_filehdr *);
  void (*swap_aouthdr_in)(oxl *, const void *ext, coff_internal_aouthdr *);
  void (*swap_scnhdr_in)(oxl *, const void *ext, coff_internal_scnhdr *);
  unsigned int (*swap_sym_out)(oxl *, const coff_internal_syment *, void *ext);
  unsigned int (*swap_aux_out)(oxl *, const coff_internal_auxent *, int type, int sclass, int indx, int numaux,
                               void *ext);
  unsigned int (*swap_lineno_out)(oxl *, const coff_internal_lineno *, void *ext);
  unsigned int (*swap_reloc_out)(oxl *, const coff_internal_reloc *, void *ext);
  unsigned int (*swap_filehdr_out)(oxl *, const coff_internal_filehdr *, void *ext);
  unsigned int (*swap_scnhdr_out)(oxl *, const coff_internal_scnhdr *, void *ext);

  // Recognition: is the magic ours; make the per-file data; section flags
  // and COFF data; the architecture.
  bool (*bad_format_hook)(oxl *, const coff_internal_filehdr *);
  void *(*mkobject_hook)(oxl *, const coff_internal_filehdr *, const coff_internal_aouthdr *);
  bool (*styp_to_sec_flags_hook)(oxl *, const coff_internal_scnhdr *, const char *name, oxl_section *,
                                 uint32_t *flags);
  void (*set_alignment_hook)(oxl *, oxl_section *, const coff_internal_scnhdr *);
  bool (*set_arch_mach_hook)(oxl *, const coff_internal_filehdr *);
  // Builds the file's COFF symbols (and their line numbers) from the
  // normalised table.
  bool (*slurp_symbol_table)(oxl *);
  // Optional: print a format-specific auxiliary entry (true when done);
  // claim an auxiliary entry during normalisation; classify a symbol; say
  // whether a name lives in the debug section.
  bool (*print_aux)(oxl *, FILE *, coff_entry *table, coff_entry *sym, coff_entry *aux, unsigned int indaux);
  bool (*pointerize_aux_hook)(oxl *, coff_entry *table, coff_entry *sym, unsigned int indaux, coff_entry *aux);
  coff_symbol_classification (*classify_symbol)(oxl *, coff_internal_syment *);
  bool (*symname_in_debug)(oxl *, coff_internal_syment *);
};

inline const coff_backend_data *coff_backend_info(const oxl *abfd) {
  return static_cast<const coff_backend_data *>(abfd->target->backend_data);
}

// The per-file COFF data (the open-file record's format_data).
struct coff_file_data {
  // The file's COFF symbols, made by the back end's slurp routine, and the
  // map from raw entry index to symbol index.
  coff_symbol *symbols;
  unsigned int *conversion_table;
  unsigned int conv_table_size;
  file_ptr sym_filepos;
  unsigned long raw_syment_count;
  coff_entry *raw_syments;
  // The raw symbol table: a view into the file, or a heap copy (owned).
  const uint8_t *external_syms;
  uint8_t *external_syms_owned;
  bool keep_syms;
  // The string table (NUL-terminated after its last byte), its length
  // including the size field, and whether it was read (an empty table
  // reads as length 4).
  char *strings;
  size_t strings_len;
  bool keep_strings;
  // The ".debug" section read for names that live there.
  char *debug_strings;
  size_t debug_strings_len;
  // Lookup states of the stabs and DWARF readers.
  void *line_info;
  void *dwarf2_find_line_info;
  unsigned int local_n_btmask, local_n_btshft, local_n_tmask, local_n_tshift;
  bool pe;
  // The back end's own data.
  void *backend;
};

inline coff_file_data *coff_data(const oxl *abfd) { return static_cast<coff_file_data *>(abfd->format_data); }

// The comdat record of a COFF section.
struct coff_comdat_info {
  const char *name;
  long symbol;
};

// The COFF data of a section (its format_data in a COFF file).
struct coff_section_tdata {
  coff_comdat_info *comdat;
  // Relocations in internal form when cached (heap, freed at close).
  coff_internal_reloc *relocs;
  // The last nearest-line query: offset, line-entry index, function and
  // base line, and the address of the function that was current.
  bool cached;
  oxl_vma offset;
  unsigned int i;
  const char *function;
  unsigned int line_base;
  bool have_function;
  oxl_vma function_value;
  void *backend;
};

inline bool coff_is_function_type(const oxl *abfd, unsigned int type) {
  const coff_file_data *c = coff_data(abfd);
  return (type & c->local_n_tmask) == (DT_FCN << c->local_n_btshft);
}

// ------------------------------------------------------------ symbols

long coff_get_symtab_upper_bound(oxl *);
long coff_canonicalize_symtab(oxl *, oxl_symbol **);
oxl_symbol *coff_make_empty_symbol(oxl *);
coff_symbol *coff_symbol_from(oxl *, oxl_symbol *);
void *coff_get_lineno(oxl *, oxl_symbol *);
void coff_get_symbol_info(oxl *, oxl_symbol *, oxl_syminfo *);
bool _oxl_coff_is_local_label_name(oxl *, const char *name);
bool oxl_coff_get_syment(oxl *, oxl_symbol *, coff_internal_syment *);
bool oxl_coff_get_auxent(oxl *, oxl_symbol *, int indx, coff_internal_auxent *);
bool oxl_coff_set_symbol_class(oxl *, oxl_symbol *, unsigned int symbol_class);
oxl_symbol *coff_oxl_make_debug_symbol(oxl *, void *ptr, unsigned long size);
void coff_print_symbol(oxl *, void *stream, oxl_symbol *, int how);

// ------------------------------------------------------------ symbol table reading

bool _oxl_coff_get_external_symbols(oxl *);
const char *_oxl_coff_read_string_table(oxl *);
// The name of an internal symbol: short names are copied into BUF (9
// bytes) and terminated.  Null when a long name's string table cannot be
// read.
const char *_oxl_coff_internal_syment_name(oxl *, const coff_internal_syment *, char *buf);
bool _oxl_coff_free_symbols(oxl *);
coff_entry *coff_get_normalized_symtab(oxl *);
// A pool copy of a text that need not be terminated, cut at maxlen.
char *copy_name(oxl *, const char *name, size_t maxlen);

// ------------------------------------------------------------ sections and relocations

// The section of a COFF section number: absolute for -1 and -2, undefined
// for 0 and for a number no section has; sections are numbered from 1
// in file order.
oxl_section *coff_section_from_oxl_index(oxl *, int section_index);
// The COFF section number of a section (the inverse of the above).
int coff_section_target_index(const oxl_section *);
const oxl_target *coff_object_p(oxl *);
int coff_sizeof_headers(oxl *, oxl_link_info *);
long coff_get_reloc_upper_bound(oxl *, oxl_section *);
coff_internal_reloc *_oxl_coff_read_internal_relocs(oxl *, oxl_section *, bool cache, uint8_t *external_relocs,
                                                    bool require_internal, coff_internal_reloc *internal_relocs);
coff_comdat_info *oxl_coff_get_comdat_section(oxl *, oxl_section *);
// Frees what the file's COFF data holds on the heap (the close slot).
bool _oxl_coff_close_and_cleanup(oxl *);

// ------------------------------------------------------------ line numbers and lookup

int coff_count_linenumbers(oxl *);
bool coff_write_linenumbers(oxl *);
bool coff_find_nearest_line(oxl *, oxl_section *, oxl_symbol **, oxl_vma offset, const char **file,
                            const char **function, unsigned int *line);
bool coff_find_inliner_info(oxl *, const char **file, const char **function, unsigned int *line);

// ------------------------------------------------------------ writing

bool coff_renumber_symbols(oxl *, int *first_undef);
void coff_mangle_symbols(oxl *);
bool coff_write_symbols(oxl *);
// Writes one symbol and its auxiliary entries at the file position.  Names
// that go into the string table are appended to STRTAB (its size gives the
// next offset, less the size field); names of the debug section go there
// at *DEBUG_STRING_SIZE.
bool coff_write_symbol(oxl *, oxl_symbol *, coff_entry *native, oxl_vma *written, std::string *strtab,
                       oxl_section **debug_string_section, size_t *debug_string_size);

#endif
