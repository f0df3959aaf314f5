// Object files as the symbol layer sees them: one record per file whose
// symbols are known, owning everything read from it, on its program space's
// list in lookup order.
#ifndef KVT_SYMTAB_OBJFILES_H
#define KVT_SYMTAB_OBJFILES_H

#include "libmerrow/libmerrow.h"
#include "libmerrow/objalloc.h"

#include <cstdint>

#include "kvt/defs.h"
#include "kvt/observer.h"

struct oxl;
struct oxl_section;
struct kvtarch;
struct program_space;
struct minimal_symbol;
struct sym_fns;
struct symtab;
struct partial_symtab;
struct partial_symbol;
struct addrmap;
struct bcache;
struct htab;

// A growing array of partial-symbol pointers (the global or the static
// names of an object file); each partial symtab owns a slice of it.
struct psymbol_allocation_list {
  partial_symbol **list;
  partial_symbol **next;
  int size;
};

// Object-file flags.
enum : unsigned short {
  OBJF_REORDERED = 1,
  OBJF_SHARED = 2,
  OBJF_READNOW = 4,
  OBJF_USERLOADED = 8,
};

// Chain heads of each minimal-symbol hash table.
constexpr int MINIMAL_SYMBOL_HASH_SIZE = 2039;

struct obj_section {
  oxl_section *the_oxl_section;
  struct objfile *objfile;
  int ovly_mapped;
};

// The record is plain data, zero-filled at creation and freed field by field
// in free_objfile: everything of variable size lives on its pool.
struct objfile {
  objfile *next;
  char *name;
  unsigned short flags;
  program_space *pspace;
  oxl *obfd;
  kvtarch *arch;
  long mtime;
  // Everything read from the file lives here and goes with the record.
  struct objalloc *objfile_obstack;
  minimal_symbol *msymbols;
  int minimal_symbol_count;
  minimal_symbol *msymbol_hash[MINIMAL_SYMBOL_HASH_SIZE];
  minimal_symbol *msymbol_demangled_hash[MINIMAL_SYMBOL_HASH_SIZE];
  // Full symbol tables, newest first.
  struct symtab *symtabs;
  // Partial symbol tables, newest first, and the map from addresses to them.
  struct partial_symtab *psymtabs;
  struct addrmap *psymtabs_addrmap;
  struct partial_symtab *free_psymtabs;
  psymbol_allocation_list global_psymbols;
  psymbol_allocation_list static_psymbols;
  // Shared copies of partial symbols, macro texts and file names.
  struct bcache *psymbol_cache;
  struct bcache *macro_cache;
  struct bcache *filename_cache;
  // Linkage names and their demangled forms, each stored once.
  struct symbol_name_table *demangled_names_hash;
  // The table of C++ namespaces found only by their members' names.
  struct symtab *cp_namespace_symtab;
  const sym_fns *sf;
  struct {
    CORE_ADDR entry_point;
    unsigned entry_point_p : 1;
  } ei;
  void *deprecated_sym_private;
  void **data;
  unsigned num_data;
  CORE_ADDR *section_offsets;
  int num_sections;
  int sect_index_text;
  int sect_index_data;
  int sect_index_bss;
  int sect_index_rodata;
  obj_section *sections;
  obj_section *sections_end;
  objfile *separate_debug_objfile;
  objfile *separate_debug_objfile_backlink;
  objfile *separate_debug_objfile_link;
  struct {
    int n_minsyms;
    int n_psyms;
    int n_syms;
    int n_stabs;
    int n_types;
    int sz_strtab;
  } stats;
};

#define OBJSTAT(objfile, expr) ((objfile)->stats.expr)
#define ANOFFSET(offsets, index) (offsets)[index]

#define ALL_OBJFILES(obj)                                                      \
  for ((obj) = current_program_space->objfiles; (obj) != nullptr; (obj) = (obj)->next)
#define ALL_OBJFILES_SAFE(obj, nxt)                                            \
  for ((obj) = current_program_space->objfiles;                                \
       (obj) != nullptr ? ((nxt) = (obj)->next, 1) : 0; (obj) = (nxt))
#define ALL_OBJFILE_OSECTIONS(objfile, osect)                                  \
  for ((osect) = (objfile)->sections; (osect) < (objfile)->sections_end; (osect)++)
#define ALL_OBJFILE_MSYMBOLS(objfile, m)                                       \
  for ((m) = (objfile)->msymbols; SYMBOL_LINKAGE_NAME(m) != nullptr; (m)++)
#define ALL_MSYMBOLS(objfile, m) ALL_OBJFILES(objfile) ALL_OBJFILE_MSYMBOLS(objfile, m)

CORE_ADDR obj_section_addr(const obj_section *s);
CORE_ADDR obj_section_endaddr(const obj_section *s);

// The objfile being read, set by readers.
extern objfile *current_objfile;

objfile *allocate_objfile(oxl *abfd, int flags);
void free_objfile(objfile *objfile);
cleanup *make_cleanup_free_objfile(objfile *objfile);
void free_all_objfiles(void);
void objfile_purge_solibs(void);
void unlink_objfile(objfile *objfile);
void put_objfile_before(objfile *objfile, struct objfile *before_this);
void add_separate_debug_objfile(objfile *objfile, struct objfile *parent);
objfile *objfile_separate_debug_iterate(const objfile *parent, const objfile *current);

// Empties OBJFILE of everything read from its file and makes it ready to
// be read again from ABFD (whose reference the caller passes on; the old
// handle's reference is dropped): the record keeps its place in the list, its flags, its reader and its
// section offsets.
void objfile_start_reread(objfile *objfile, oxl *abfd);
// How many times an object file's symbols, types and blocks have been
// freed (the file dropped or read again): code that ran commands in the
// middle of using them (a call made while an expression is evaluated)
// compares the count before and after.
unsigned long objfile_storage_frees(void);

int objfile_has_partial_symbols(objfile *objfile);
int objfile_has_full_symbols(objfile *objfile);
int objfile_has_symbols(objfile *objfile);
int have_partial_symbols(void);
int have_full_symbols(void);
int have_minimal_symbols(void);
void init_entry_point_info(objfile *objfile);
void objfiles_changed(void);

// Moves OBJFILE and its separate debug files to NEW_OFFSETS (one per
// section of its file), as when the target reports where the program was
// loaded; breakpoints are re-set when anything moved.
void objfile_relocate(objfile *objfile, const CORE_ADDR *new_offsets);

// Per-object-file data: modules register a key at start-up and hang one
// pointer per object file under it.  When the file goes, every key's save
// function runs first (it may still read the other data), then every free
// function, in registration order.
struct objfile_data;
typedef void (*objfile_data_cleanup)(objfile *objfile, void *datum);
const struct objfile_data *register_objfile_data_with_cleanup(objfile_data_cleanup save,
                                                              objfile_data_cleanup free);
const struct objfile_data *register_objfile_data(void);
void *objfile_data(objfile *objfile, const struct objfile_data *key);
void set_objfile_data(objfile *objfile, const struct objfile_data *key, void *datum);
void clear_objfile_data(objfile *objfile);

// Handle references: an objfile and a shared-library record may share one.
oxl *kvt_oxl_ref(oxl *abfd);
void kvt_oxl_unref(oxl *abfd);
int kvt_oxl_close_or_warn(oxl *abfd);

// Object-file queries of the symbol tables.
kvtarch *get_objfile_arch(objfile *objfile);
obj_section *find_pc_section(CORE_ADDR pc);
int entry_point_address_query(CORE_ADDR *entry_p);
CORE_ADDR entry_point_address(void);
int in_plt_section(CORE_ADDR pc, const char *name);

// The main symbol file of a program space, for its users' messages.
const char *symfile_objfile_name(void);
// The main symbol file of the current program space.
#define symfile_objfile (current_program_space->symfile_object_file)
const char *program_space_symfile_name(program_space *pspace);

// Space on an object file's pool; never null.
inline void *objfile_pool_alloc(objfile *objfile, size_t size) {
  void *p = objalloc_alloc(objfile->objfile_obstack, size);
  if (p == nullptr)
    xmalloc_failed(size);
  return p;
}

#endif
