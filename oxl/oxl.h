// The object-file library: open object files, archives and images, recognise
// their format through target vectors, and read their sections and symbols.
//
// Failure is reported by the result (false, null or -1) after setting the
// library's one global error code (oxl_get_error); diagnostics about a file
// or section go through a replaceable printf-like error handler in which
// "%B" takes a file record and "%A" a section.  Memory that lives as long as
// an open file comes from that file's pool and goes when it is closed; heap
// blocks handed to callers are freed by the caller.
#ifndef OXL_OXL_H
#define OXL_OXL_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

// Target quantities are exact: 32-bit addresses and sizes; file positions
// are 64-bit.
typedef uint32_t oxl_vma;
typedef int32_t oxl_signed_vma;
typedef uint32_t oxl_size_type;
typedef int64_t file_ptr;

struct oxl;
struct oxl_section;
struct oxl_symbol;
struct oxl_target;
struct oxl_arch_info;
struct oxl_iovec;
struct oxl_pool;
// Records of later parts of the library (relocations, archives, links).
struct oxl_window;
struct oxl_link_info;
struct oxl_link_order;
struct oxl_link_hash_table;
struct oxl_link_hash_entry;
struct oxl_orl;
struct oxl_reloc_entry;
struct reloc_howto;

// ---------------------------------------------------------------- errors

enum oxl_error_type {
  oxl_error_no_error = 0,
  oxl_error_system_call,
  oxl_error_invalid_target,
  oxl_error_wrong_format,
  oxl_error_wrong_object_format,
  oxl_error_invalid_operation,
  oxl_error_no_memory,
  oxl_error_no_symbols,
  oxl_error_no_armap,
  oxl_error_no_more_archived_files,
  oxl_error_malformed_archive,
  oxl_error_file_not_recognized,
  oxl_error_file_ambiguously_recognized,
  oxl_error_no_contents,
  oxl_error_nonrepresentable_section,
  oxl_error_no_debug_section,
  oxl_error_bad_value,
  oxl_error_file_truncated,
  oxl_error_file_too_big,
  oxl_error_on_input,
  oxl_error_invalid_error_code
};

// Code 19 (on input) takes the input file and the nested code as well.
void oxl_set_error(int code, ...);
oxl_error_type oxl_get_error();
// The message of a code; code 19 gives a heap text the caller may free
// (the other texts are static).
const char *oxl_errmsg(oxl_error_type code);
void oxl_perror(const char *text);

typedef void (*oxl_error_handler_type)(const char *format, ...);
extern oxl_error_handler_type _oxl_error_handler;
void _oxl_default_error_handler(const char *format, ...);
oxl_error_handler_type oxl_set_error_handler(oxl_error_handler_type handler);
oxl_error_handler_type oxl_get_error_handler();
void oxl_set_error_program_name(const char *name);

void oxl_assert(const char *file, int line);
[[noreturn]] void _oxl_abort(const char *file, int line, const char *function);
#define OXL_ASSERT(x)                                                          \
  do {                                                                         \
    if (!(x)) oxl_assert(__FILE__, __LINE__);                                  \
  } while (0)

// ------------------------------------------------------------ enumerations

enum oxl_format { oxl_unknown = 0, oxl_object, oxl_archive, oxl_core, oxl_type_end };
const char *oxl_format_string(oxl_format format);

enum oxl_direction { no_direction = 0, read_direction = 1, write_direction = 2, both_direction = 3 };

enum oxl_flavour {
  oxl_target_unknown_flavour = 0,
  oxl_target_aout_flavour = 1,
  oxl_target_coff_flavour = 2,
  oxl_target_ecoff_flavour = 3,
  oxl_target_xcoff_flavour = 4,
  oxl_target_elf_flavour = 5,
  oxl_target_tekhex_flavour = 9,
  oxl_target_srec_flavour = 10,
  oxl_target_verilog_flavour = 11,
  oxl_target_ihex_flavour = 12
};

enum oxl_endian { OXL_ENDIAN_BIG = 0, OXL_ENDIAN_LITTLE = 1, OXL_ENDIAN_UNKNOWN = 2 };

// File flags.
constexpr uint32_t NO_FLAGS = 0x0;
constexpr uint32_t HAS_RELOCS = 0x1;
constexpr uint32_t EXECUTABLE = 0x2;
constexpr uint32_t HAS_LINENO = 0x4;
constexpr uint32_t HAS_DEBUG = 0x8;
constexpr uint32_t HAS_SYMBOLS = 0x10;
constexpr uint32_t HAS_LOCALS = 0x20;
constexpr uint32_t DYNAMIC = 0x40;
constexpr uint32_t WP_TEXT = 0x80;
constexpr uint32_t DEMAND_PAGED = 0x100;
constexpr uint32_t IS_RELAXABLE = 0x200;
constexpr uint32_t CLASSIC_FORMAT = 0x400;
constexpr uint32_t IN_MEMORY = 0x800;
constexpr uint32_t HAS_LOAD_PAGE = 0x1000;
constexpr uint32_t LINKER_CREATED_FILE = 0x2000;
constexpr uint32_t REPRODUCIBLE = 0x4000;
constexpr uint32_t COMPRESS = 0x8000;
constexpr uint32_t DECOMPRESS = 0x10000;
// Flags that survive a failed format probe.
constexpr uint32_t FLAGS_SAVED = IN_MEMORY | COMPRESS | DECOMPRESS;

// Section flags.
constexpr uint32_t SEC_NO_FLAGS = 0x0;
constexpr uint32_t SEC_ALLOC = 0x1;
constexpr uint32_t SEC_LOAD = 0x2;
constexpr uint32_t SEC_RELOC = 0x4;
constexpr uint32_t SEC_READONLY = 0x8;
constexpr uint32_t SEC_CODE = 0x10;
constexpr uint32_t SEC_DATA = 0x20;
constexpr uint32_t SEC_ROM = 0x40;
constexpr uint32_t SEC_CONSTRUCTOR = 0x80;
constexpr uint32_t SEC_HAS_CONTENTS = 0x100;
constexpr uint32_t SEC_NEVER_LOAD = 0x200;
constexpr uint32_t SEC_THREAD_LOCAL = 0x400;
constexpr uint32_t SEC_IS_COMMON = 0x1000;
constexpr uint32_t SEC_DEBUGGING = 0x2000;
constexpr uint32_t SEC_DEBUG_INFO = SEC_DEBUGGING;
constexpr uint32_t SEC_IN_MEMORY = 0x4000;
constexpr uint32_t SEC_EXCLUDE = 0x8000;
constexpr uint32_t SEC_SORT_ENTRIES = 0x10000;
constexpr uint32_t SEC_LINK_ONCE = 0x20000;
constexpr uint32_t SEC_LINK_DUPLICATES = 0xc0000;
constexpr uint32_t SEC_LINK_DUPLICATES_DISCARD = 0x0;
constexpr uint32_t SEC_LINK_DUPLICATES_ONE_ONLY = 0x40000;
constexpr uint32_t SEC_LINK_DUPLICATES_SAME_SIZE = 0x80000;
constexpr uint32_t SEC_LINK_DUPLICATES_SAME_CONTENTS = 0xc0000;
constexpr uint32_t SEC_LINKER_CREATED = 0x100000;
constexpr uint32_t SEC_KEEP = 0x200000;
constexpr uint32_t SEC_SMALL_DATA = 0x400000;
constexpr uint32_t SEC_MERGE = 0x800000;
constexpr uint32_t SEC_STRINGS = 0x1000000;
constexpr uint32_t SEC_GROUP = 0x2000000;
constexpr uint32_t SEC_COFF_SHARED_LIBRARY = 0x4000000;

// Section bit flags (oxl_section::bits).
constexpr uint32_t SEC_BIT_USER_SET_VMA = 0x1;
constexpr uint32_t SEC_BIT_LINKER_MARK = 0x2;
constexpr uint32_t SEC_BIT_LINKER_HAS_INPUT = 0x4;
constexpr uint32_t SEC_BIT_STANDARD = 0x8;
constexpr uint32_t SEC_BIT_COMPRESS_MASK = 0x30;
constexpr uint32_t SEC_BIT_EDITED_MASK = 0x380;
constexpr uint32_t SEC_BIT_GC_MARK = 0x400;
constexpr uint32_t SEC_BIT_SEGMENT_MARK = 0x800;
constexpr uint32_t SEC_BIT_USE_RELA = 0x1000;
constexpr uint32_t SEC_BIT_USER_SET_LMA = 0x2000;
// Compression states of the contents (SEC_BIT_COMPRESS_MASK).
enum oxl_compress_state { COMPRESS_PLAIN = 0, COMPRESS_DONE = 1, COMPRESS_SIZED = 2 };

// Symbol flags.
constexpr uint32_t SYM_NO_FLAGS = 0x0;
constexpr uint32_t SYM_LOCAL = 0x1;
constexpr uint32_t SYM_GLOBAL = 0x2;
constexpr uint32_t SYM_DEBUGGING = 0x4;
constexpr uint32_t SYM_FUNCTION = 0x8;
constexpr uint32_t SYM_WEAK = 0x80;
constexpr uint32_t SYM_SECTION_SYM = 0x100;
constexpr uint32_t SYM_OLD_COMMON = 0x200;
constexpr uint32_t SYM_NOT_AT_END = 0x400;
constexpr uint32_t SYM_CONSTRUCTOR = 0x800;
constexpr uint32_t SYM_WARNING = 0x1000;
constexpr uint32_t SYM_INDIRECT = 0x2000;
constexpr uint32_t SYM_FILE = 0x4000;
constexpr uint32_t SYM_DYNAMIC = 0x8000;
constexpr uint32_t SYM_OBJECT = 0x10000;
constexpr uint32_t SYM_THREAD_LOCAL = 0x40000;
constexpr uint32_t SYM_RELC = 0x80000;
constexpr uint32_t SYM_SRELC = 0x100000;
constexpr uint32_t SYM_SYNTHETIC = 0x200000;
constexpr uint32_t SYM_INDIRECT_FUNCTION = 0x400000;
constexpr uint32_t SYM_UNIQUE = 0x800000;

// Record bit flags (oxl::bits).
constexpr uint32_t OXL_CACHEABLE = 0x1;
constexpr uint32_t OXL_TARGET_DEFAULTED = 0x2;
constexpr uint32_t OXL_OPENED_ONCE = 0x4;
constexpr uint32_t OXL_MTIME_SET = 0x8;
constexpr uint32_t OXL_OUTPUT_HAS_BEGUN = 0x20;
constexpr uint32_t OXL_HAS_ARMAP = 0x40;
constexpr uint32_t OXL_THIN_ARCHIVE = 0x80;

// ------------------------------------------------------------ hash tables

struct oxl_hash_entry {
  oxl_hash_entry *next;
  const char *string;
  uint32_t hash;
  // A second, independent hash of the key, set by the table: keys whose
  // full hashes collide are told apart by it without reading the strings.
  uint32_t check;
};

struct oxl_hash_table;
typedef oxl_hash_entry *(*oxl_hash_newfunc_type)(oxl_hash_entry *, oxl_hash_table *, const char *);

struct oxl_hash_table {
  oxl_hash_entry **table;
  oxl_hash_newfunc_type newfunc;
  oxl_pool *memory;
  uint32_t size;
  uint32_t count;
  uint32_t entsize;
  bool frozen;
};

extern uint32_t oxl_default_hash_table_size;
bool oxl_hash_table_init_n(oxl_hash_table *, oxl_hash_newfunc_type, unsigned int entsize, unsigned int size);
bool oxl_hash_table_init(oxl_hash_table *, oxl_hash_newfunc_type, unsigned int entsize);
void oxl_hash_table_free(oxl_hash_table *);
unsigned long oxl_hash_set_default_size(unsigned long wanted);
uint32_t oxl_hash_string(const char *key);
oxl_hash_entry *oxl_hash_lookup(oxl_hash_table *, const char *key, bool create, bool copy);
oxl_hash_entry *oxl_hash_insert(oxl_hash_table *, const char *key, uint32_t hash);
void oxl_hash_replace(oxl_hash_table *, oxl_hash_entry *old_entry, oxl_hash_entry *new_entry);
void oxl_hash_rename(oxl_hash_table *, const char *key, oxl_hash_entry *entry);
void oxl_hash_traverse(oxl_hash_table *, bool (*)(oxl_hash_entry *, void *), void *info);
void *oxl_hash_allocate(oxl_hash_table *, unsigned int size);
oxl_hash_entry *oxl_hash_newfunc(oxl_hash_entry *, oxl_hash_table *, const char *);

// Output string tables: offsets for strings, duplicates shared.
struct oxl_stringtab;
oxl_stringtab *_oxl_stringtab_init();
oxl_stringtab *_oxl_xcoff_stringtab_init();
oxl_size_type _oxl_stringtab_add(oxl_stringtab *, const char *, bool hash, bool copy);
oxl_size_type _oxl_stringtab_size(oxl_stringtab *);
bool _oxl_stringtab_emit(oxl *, oxl_stringtab *);
void _oxl_stringtab_free(oxl_stringtab *);

// ------------------------------------------------------------ architectures

enum oxl_architecture { oxl_arch_unknown = 0, oxl_arch_obscure = 1, oxl_arch_arm = 35 };
enum oxl_arm_mach {
  oxl_mach_arm_unknown = 0,
  oxl_mach_arm_2 = 1,
  oxl_mach_arm_2a = 2,
  oxl_mach_arm_3 = 3,
  oxl_mach_arm_3M = 4,
  oxl_mach_arm_4 = 5,
  oxl_mach_arm_4T = 6,
  oxl_mach_arm_5 = 7,
  oxl_mach_arm_5T = 8,
  oxl_mach_arm_5TE = 9,
  oxl_mach_arm_XScale = 10,
  oxl_mach_arm_ep9312 = 11,
  oxl_mach_arm_iWMMXt = 12,
  oxl_mach_arm_iWMMXt2 = 13
};

struct oxl_arch_info {
  int bits_per_word;
  int bits_per_address;
  int bits_per_byte;
  int arch;
  unsigned long mach;
  const char *arch_name;
  const char *printable_name;
  unsigned int section_align_power;
  bool the_default;
  const oxl_arch_info *(*compatible)(const oxl_arch_info *, const oxl_arch_info *);
  bool (*scan)(const oxl_arch_info *, const char *);
  const oxl_arch_info *next;
};

extern const oxl_arch_info oxl_default_arch_struct;
extern const oxl_arch_info oxl_arm_arch;
extern const oxl_arch_info *const oxl_archures_list[];

const oxl_arch_info *oxl_get_arch_info(const oxl *);
void oxl_set_arch_info(oxl *, const oxl_arch_info *);
int oxl_get_arch(const oxl *);
unsigned long oxl_get_mach(const oxl *);
unsigned int oxl_arch_bits_per_byte(const oxl *);
unsigned int oxl_arch_bits_per_address(const oxl *);
const char *oxl_printable_name(const oxl *);
const oxl_arch_info *oxl_lookup_arch(int arch, unsigned long mach);
const char *oxl_printable_arch_mach(int arch, unsigned long mach);
unsigned int oxl_arch_mach_octets_per_byte(int arch, unsigned long mach);
unsigned int oxl_octets_per_byte(const oxl *);
const oxl_arch_info *oxl_scan_arch(const char *text);
const char **oxl_arch_list();
bool oxl_default_set_arch_mach(oxl *, int arch, unsigned long mach);
const oxl_arch_info *oxl_arch_get_compatible(const oxl *, const oxl *, bool accept_unknowns);
const oxl_arch_info *oxl_default_compatible(const oxl_arch_info *, const oxl_arch_info *);
bool oxl_default_scan(const oxl_arch_info *, const char *);
bool oxl_set_arch_mach(oxl *, int arch, unsigned long mach);

// ARM specifics.
enum { OXL_ARM_SPECIAL_SYM_TYPE_MAP = 1, OXL_ARM_SPECIAL_SYM_TYPE_TAG = 2, OXL_ARM_SPECIAL_SYM_TYPE_OTHER = 4,
       OXL_ARM_SPECIAL_SYM_TYPE_ANY = 255 };
bool oxl_is_arm_special_symbol_name(const char *name, int kinds);
unsigned int oxl_arm_get_mach_from_notes(oxl *, const char *section_name);
bool oxl_arm_update_notes(oxl *, const char *section_name);
bool oxl_arm_merge_machines(oxl *input, oxl *output);

// ------------------------------------------------------------ sections

struct oxl_section {
  const char *name;
  unsigned int id;
  unsigned int index;
  oxl_section *next;
  oxl_section *prev;
  uint32_t flags;
  uint32_t bits;
  oxl_vma vma;
  oxl_vma lma;
  oxl_size_type size;
  oxl_size_type stored_size;
  oxl_size_type compressed_size;
  uint32_t backend_word[2];
  oxl_vma output_offset;
  oxl_section *output_section;
  unsigned int alignment_power;
  oxl_reloc_entry *relocs;
  oxl_reloc_entry **output_relocs;
  unsigned int reloc_count;
  file_ptr file_position;
  file_ptr reloc_position;
  file_ptr lineno_position;
  void *user_data;
  uint8_t *contents;
  void *lineno_data;
  unsigned int lineno_count;
  unsigned int entry_size;
  oxl_section *kept_section;
  file_ptr lineno_write_position;
  int format_index;
  void *format_data;
  void *constructor_records;
  oxl *owner;
  oxl_symbol *symbol;
  oxl_symbol **symbol_slot;
  oxl_link_order *link_orders_head;
  oxl_link_order *link_orders_tail;
};

// The four standard sections, shared by every file.
extern oxl_section _oxl_std_section[4];
#define oxl_com_section (&_oxl_std_section[0])
#define oxl_und_section (&_oxl_std_section[1])
#define oxl_abs_section (&_oxl_std_section[2])
#define oxl_ind_section (&_oxl_std_section[3])
inline bool oxl_is_com_section(const oxl_section *s) { return s && (s->flags & SEC_IS_COMMON) != 0; }
inline bool oxl_is_und_section(const oxl_section *s) { return s == oxl_und_section; }
inline bool oxl_is_abs_section(const oxl_section *s) { return s == oxl_abs_section; }
inline bool oxl_is_ind_section(const oxl_section *s) { return s == oxl_ind_section; }
inline bool oxl_is_const_section(const oxl_section *s) { return s >= _oxl_std_section && s < _oxl_std_section + 4; }

oxl_section *oxl_make_section_old_way(oxl *, const char *name);
oxl_section *oxl_make_section_with_flags(oxl *, const char *name, uint32_t flags);
oxl_section *oxl_make_section(oxl *, const char *name);
oxl_section *oxl_make_section_anyway_with_flags(oxl *, const char *name, uint32_t flags);
oxl_section *oxl_make_section_anyway(oxl *, const char *name);
oxl_section *oxl_get_section_by_name(oxl *, const char *name);
oxl_section *oxl_get_section_by_name_if(oxl *, const char *name,
                                        bool (*test)(oxl *, oxl_section *, void *), void *data);
char *oxl_get_unique_section_name(oxl *, const char *templat, int *count);
void oxl_map_over_sections(oxl *, void (*function)(oxl *, oxl_section *, void *), void *data);
oxl_section *oxl_sections_find_if(oxl *, bool (*test)(oxl *, oxl_section *, void *), void *data);
void oxl_rename_section(oxl *, oxl_section *, const char *name);
void oxl_section_list_clear(oxl *);
bool oxl_set_section_flags(oxl *, oxl_section *, uint32_t flags);
bool oxl_set_section_size(oxl *, oxl_section *, oxl_size_type size);
bool oxl_set_section_contents(oxl *, oxl_section *, const void *data, file_ptr offset, oxl_size_type count);
bool oxl_get_section_contents(oxl *, oxl_section *, void *buffer, file_ptr offset, oxl_size_type count);
bool oxl_malloc_and_get_section(oxl *, oxl_section *, uint8_t **buffer);
bool oxl_get_full_section_contents(oxl *, oxl_section *, uint8_t **buffer);
bool _oxl_generic_new_section_hook(oxl *, oxl_section *);
oxl_hash_entry *oxl_section_hash_newfunc(oxl_hash_entry *, oxl_hash_table *, const char *);
bool oxl_is_section_compressed(oxl *, oxl_section *);
void oxl_set_reloc(oxl *, oxl_section *, oxl_reloc_entry **relocs, unsigned int count);

// A view of a section's stored bytes without copying them: a pointer into
// the file's read-only mapping (or into the contents held in memory), valid
// until the file is closed.  Sections without contents give an empty view.
// False with the error set when the section lies outside the file or the
// file cannot be mapped (callers then fall back to oxl_get_section_contents).
bool oxl_section_view(oxl *, oxl_section *, const uint8_t **data, oxl_size_type *size);

// One piece of an output section of a link: copy an input section, fill
// with data, or emit a relocation.
enum oxl_link_order_type {
  oxl_undefined_link_order = 0,
  oxl_indirect_link_order = 1,
  oxl_data_link_order = 2,
  oxl_section_reloc_link_order = 3,
  oxl_symbol_reloc_link_order = 4
};

struct oxl_link_order_reloc {
  int reloc;
  union {
    oxl_section *section;
    const char *name;
  } u;
  oxl_vma addend;
};

struct oxl_link_order {
  oxl_link_order *next;
  oxl_link_order_type type;
  oxl_vma offset;
  oxl_size_type size;
  union {
    struct {
      oxl_section *section;
    } indirect;
    struct {
      unsigned int size;
      uint8_t *contents;
    } data;
    struct {
      oxl_link_order_reloc *p;
    } reloc;
  } u;
};

// ------------------------------------------------------------ symbols

struct oxl_symbol {
  oxl *owner;
  const char *name;
  oxl_vma value;
  uint32_t flags;
  oxl_section *section;
  union {
    void *p;
    uint64_t i;
  } udata;
};

// What oxl_symbol_info fills in about a symbol.
struct oxl_syminfo {
  oxl_vma value;
  char type;
  const char *name;
};

oxl_symbol *_oxl_generic_make_empty_symbol(oxl *);
long _oxl_generic_read_minisymbols(oxl *, bool dynamic, void **minisyms, unsigned int *size);
oxl_symbol *_oxl_generic_minisymbol_to_symbol(oxl *, bool dynamic, const void *minisym, oxl_symbol *);
bool oxl_set_symtab(oxl *, oxl_symbol **symbols, unsigned int count);
bool oxl_is_local_label(oxl *, oxl_symbol *);
int oxl_decode_symclass(oxl_symbol *);
bool oxl_is_undefined_symclass(int letter);
void oxl_symbol_info(oxl_symbol *, oxl_syminfo *);
void oxl_print_symbol_vandf(oxl *, void *stream, oxl_symbol *);
// Dispatch through the file's vector.
long oxl_get_symtab_upper_bound(oxl *);
long oxl_canonicalize_symtab(oxl *, oxl_symbol **);
long oxl_get_dynamic_symtab_upper_bound(oxl *);
long oxl_canonicalize_dynamic_symtab(oxl *, oxl_symbol **);
oxl_symbol *oxl_make_empty_symbol(oxl *);
bool oxl_is_target_special_symbol(oxl *, oxl_symbol *);
bool oxl_find_nearest_line(oxl *, oxl_section *, oxl_symbol **, oxl_vma offset, const char **file,
                           const char **function, unsigned int *line);
bool oxl_find_inliner_info(oxl *, const char **file, const char **function, unsigned int *line);
const reloc_howto *oxl_reloc_type_lookup(oxl *, int code);

// ------------------------------------------------------------ target vectors

typedef uint64_t (*oxl_get64_fn)(const void *);
typedef int64_t (*oxl_get_signed64_fn)(const void *);
typedef void (*oxl_put64_fn)(uint64_t, void *);
typedef uint32_t (*oxl_get32_fn)(const void *);
typedef int32_t (*oxl_get_signed32_fn)(const void *);
typedef void (*oxl_put32_fn)(uint32_t, void *);

struct oxl_target {
  const char *name;
  oxl_flavour flavour;
  oxl_endian byteorder;
  oxl_endian header_byteorder;
  uint32_t object_flags;
  uint32_t section_flags;
  char symbol_leading_char;
  char ar_pad_char;
  uint16_t ar_max_namelen;
  oxl_get64_fn getx64;
  oxl_get_signed64_fn getx_signed_64;
  oxl_put64_fn putx64;
  oxl_get32_fn getx32;
  oxl_get_signed32_fn getx_signed_32;
  oxl_put32_fn putx32;
  oxl_get32_fn getx16;
  oxl_get_signed32_fn getx_signed_16;
  oxl_put32_fn putx16;
  oxl_get64_fn h_getx64;
  oxl_get_signed64_fn h_getx_signed_64;
  oxl_put64_fn h_putx64;
  oxl_get32_fn h_getx32;
  oxl_get_signed32_fn h_getx_signed_32;
  oxl_put32_fn h_putx32;
  oxl_get32_fn h_getx16;
  oxl_get_signed32_fn h_getx_signed_16;
  oxl_put32_fn h_putx16;
  const oxl_target *(*check_format[oxl_type_end])(oxl *);
  bool (*set_format[oxl_type_end])(oxl *);
  bool (*write_contents[oxl_type_end])(oxl *);
#define OXL_SLOT(ret, name, args) ret(*name) args;
#include "oxl/target-slots.def"
#undef OXL_SLOT
  const oxl_target *alternative_target;
  const void *backend_data;
};

// The list of vectors in recognition order, ending with null.
extern const oxl_target *const oxl_target_vector[];
extern const oxl_target *oxl_default_vector[];
extern const size_t _oxl_target_vector_entries;
extern const oxl_target oxl_elf32_littlearm_vec;
extern const oxl_target oxl_elf32_bigarm_vec;
extern const oxl_target oxl_elf32_little_generic_vec;
extern const oxl_target oxl_elf32_big_generic_vec;

const oxl_target *oxl_find_target(const char *name, oxl *record);
bool oxl_set_default_target(const char *name);
const char **oxl_target_list();
const oxl_target *oxl_search_for_target(bool (*test)(const oxl_target *, void *), void *data);
const oxl_target *oxl_get_target_info(const char *name, oxl *record, bool *is_bigendian, int *underscoring,
                                      const char **def_target_arch);

// Shared slot routines.
bool oxl_true(oxl *);
bool oxl_false(oxl *);
void oxl_void(oxl *);
const oxl_target *_oxl_dummy_target(oxl *);
long _oxl_norelocs_get_reloc_upper_bound(oxl *, oxl_section *);
long _oxl_norelocs_canonicalize_reloc(oxl *, oxl_section *, oxl_reloc_entry **, oxl_symbol **);
char *_oxl_nocore_core_file_failing_command(oxl *);
int _oxl_nocore_core_file_failing_signal(oxl *);
int _oxl_nocore_core_file_pid(oxl *);
bool _oxl_nocore_core_file_matches_executable_p(oxl *, oxl *);
bool oxl_generic_is_local_label_name(oxl *, const char *);
bool _oxl_generic_find_line(oxl *, oxl_symbol **, oxl_symbol *, const char **, unsigned int *);
bool _oxl_generic_init_private_section_data(oxl *, oxl_section *, oxl *, oxl_section *, oxl_link_info *);
bool _oxl_generic_get_section_contents_in_window(oxl *, oxl_section *, oxl_window *, file_ptr, oxl_size_type);
bool oxl_generic_is_group_section(oxl *, const oxl_section *);
bool oxl_generic_discard_group(oxl *, oxl_section *);
bool _oxl_generic_get_section_contents(oxl *, oxl_section *, void *, file_ptr, oxl_size_type);
bool _oxl_generic_set_section_contents(oxl *, oxl_section *, const void *, file_ptr, oxl_size_type);
bool _oxl_generic_verify_endian_match(oxl *input, oxl *output);

// ------------------------------------------------------------ I/O

struct oxl_iovec {
  file_ptr (*bread)(oxl *, void *, file_ptr);
  file_ptr (*bwrite)(oxl *, const void *, file_ptr);
  file_ptr (*btell)(oxl *);
  int (*bseek)(oxl *, file_ptr, int);
  bool (*bclose)(oxl *);
  int (*bflush)(oxl *);
  int (*bstat)(oxl *, struct stat *);
  void *(*bmmap)(oxl *, void *, size_t, int, int, file_ptr);
};

extern const oxl_iovec _oxl_memory_iovec;
extern const oxl_iovec _oxl_cache_iovec;
extern const oxl_iovec _oxl_opncls_iovec;

// The parsed header of an archive member (oxl::member_data); the archive
// reader extends it, the I/O layer reads the member's size from it.
struct oxl_areltdata_head {
  char *arch_header;
  file_ptr parsed_size;
};

struct oxl_in_memory {
  oxl_size_type size;
  uint8_t *buffer;
};

file_ptr oxl_bread(void *buffer, file_ptr count, oxl *);
file_ptr oxl_bwrite(const void *buffer, file_ptr count, oxl *);
file_ptr oxl_tell(oxl *);
int oxl_seek(oxl *, file_ptr position, int whence);
int oxl_flush(oxl *);
int oxl_stat(oxl *, struct stat *);
long oxl_get_mtime(oxl *);
file_ptr oxl_get_size(oxl *);
// Whether ST (the file's name looked up now) is the file the record was
// first opened on, unchanged: the same device, inode and size and the
// same modification time to the file system's full resolution.  A record
// opened otherwise compares the modification time alone.
bool oxl_file_unchanged(oxl *, const struct stat *st);
void *oxl_mmap(oxl *, void *addr, size_t len, int prot, int flags, file_ptr offset);

// Descriptor cache: at most OXL_CACHE_MAX descriptors stay open.
constexpr int OXL_CACHE_MAX = 10;
bool oxl_cache_init(oxl *);
bool oxl_cache_close(oxl *);
bool oxl_cache_close_all();
FILE *oxl_open_file(oxl *);
int oxl_cache_open_count();

// ------------------------------------------------------------ open files

// A disk file as it was when a record first opened it for reading.
struct oxl_file_identity {
  bool known;
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime;
};

struct oxl_file_copy;

struct oxl {
  unsigned int id;
  const char *filename;
  const oxl_target *target;
  void *stream;
  const oxl_iovec *iovec;
  oxl *lru_prev;
  oxl *lru_next;
  file_ptr where;
  long mtime;
  oxl_format format;
  oxl_direction direction;
  uint32_t flags;
  file_ptr origin;
  file_ptr header_origin;
  oxl_hash_table section_table;
  oxl_section *sections;
  oxl_section *section_last;
  unsigned int section_count;
  oxl_vma start_address;
  unsigned int symbol_count;
  oxl_symbol **symbols;
  unsigned int dynamic_symbol_count;
  const oxl_arch_info *arch_info;
  void *member_data;
  oxl *archive;
  oxl *next_member;
  oxl *first_member;
  oxl *nested_archives;
  oxl *link_next;
  int archive_pass;
  void *format_data;
  void *user_data;
  oxl_pool *memory;
  uint32_t bits;
  // The file's bytes behind oxl_section_view and the readers that read in
  // place (names point into string tables there): read into the library's
  // own memory in pieces of 64 KB as first asked for, never mapped, so that
  // a file rewritten or cut short meanwhile changes nothing already read
  // and cannot fault; a piece is read only while the file is unchanged.
  // Made on first use, released at close.
  oxl_file_copy *view;
  bool view_failed;
  // What the file was when first opened for reading: a stream opened on it
  // again, a piece of the view or a read of the stream must find it so.
  oxl_file_identity opened_as;
};

struct oxl_preserve {
  void *marker;
  void *format_data;
  uint32_t flags;
  const oxl_arch_info *arch_info;
  oxl_section *sections;
  oxl_section *section_last;
  unsigned int section_count;
  oxl_hash_table section_table;
};

struct oxl_opncls;
typedef void *(*oxl_open_callback)(oxl *, void *open_arg);
typedef file_ptr (*oxl_read_callback)(oxl *, void *stream, void *buf, file_ptr nbytes, file_ptr offset);
typedef int (*oxl_close_callback)(oxl *, void *stream);
typedef int (*oxl_stat_callback)(oxl *, void *stream, struct stat *sb);

oxl *_oxl_new_oxl();
oxl *_oxl_new_oxl_contained_in(oxl *archive);
void _oxl_delete_oxl(oxl *);
oxl *oxl_create(const char *filename, oxl *templ);
oxl *oxl_openr(const char *filename, const char *target_name);
oxl *oxl_fopen(const char *filename, const char *target_name, const char *mode, int fd);
oxl *oxl_fdopenr(const char *filename, const char *target_name, int fd);
oxl *oxl_openstreamr(const char *filename, const char *target_name, void *stream);
oxl *oxl_openr_iovec(const char *filename, const char *target_name, oxl_open_callback open, void *open_arg,
                     oxl_read_callback read, oxl_close_callback close, oxl_stat_callback stat);
oxl *oxl_openw(const char *filename, const char *target_name);
bool oxl_make_writable(oxl *);
bool oxl_make_readable(oxl *);
bool oxl_close(oxl *);
bool oxl_close_all_done(oxl *);
bool _oxl_free_cached_info(oxl *);

void *oxl_alloc(oxl *, oxl_size_type size);
void *oxl_zalloc(oxl *, oxl_size_type size);
void *oxl_alloc2(oxl *, oxl_size_type count, oxl_size_type size);
void *oxl_zalloc2(oxl *, oxl_size_type count, oxl_size_type size);
void oxl_release(oxl *, void *block);

bool oxl_preserve_save(oxl *, oxl_preserve *);
void oxl_preserve_restore(oxl *, oxl_preserve *);
void oxl_preserve_finish(oxl *, oxl_preserve *);

bool oxl_set_start_address(oxl *, oxl_vma address);
bool oxl_set_file_flags(oxl *, uint32_t flags);
long oxl_get_reloc_upper_bound(oxl *, oxl_section *);
long oxl_canonicalize_reloc(oxl *, oxl_section *, oxl_reloc_entry **, oxl_symbol **);
uint8_t *oxl_get_relocated_section_contents(oxl *, oxl_link_info *, oxl_link_order *, uint8_t *data,
                                            bool relocatable, oxl_symbol **symbols);
unsigned int oxl_get_gp_size(oxl *);
void oxl_set_gp_size(oxl *, unsigned int);
oxl_vma _oxl_get_gp_value(oxl *);
void _oxl_set_gp_value(oxl *, oxl_vma);
int oxl_get_arch_size(oxl *);
int oxl_get_sign_extend_vma(oxl *);
bool oxl_alt_mach_code(oxl *, int alternative);
unsigned long oxl_emul_get_maxpagesize(const char *name);
unsigned long oxl_emul_get_commonpagesize(const char *name);
void oxl_emul_set_maxpagesize(const char *name, unsigned long size);
void oxl_emul_set_commonpagesize(const char *name, unsigned long size);
bool oxl_record_phdr(oxl *, unsigned long type, bool flags_valid, uint32_t flags, bool at_valid, oxl_vma at,
                     bool includes_filehdr, bool includes_phdrs, unsigned int count, oxl_section **secs);
char *oxl_demangle(oxl *, const char *name, int options);
void oxl_fprintf_vma(oxl *, void *stream, oxl_vma address);
void oxl_sprintf_vma(oxl *, char *buffer, oxl_vma address);
oxl_vma oxl_scan_vma(const char *text, const char **end, int base);
int oxl_core_file_pid(oxl *);
int oxl_core_file_failing_signal(oxl *);
const char *oxl_core_file_failing_command(oxl *);
bool core_file_matches_executable_p(oxl *core, oxl *exec);
bool generic_core_file_matches_executable_p(oxl *core, oxl *exec);
bool oxl_print_private_oxl_data(oxl *, FILE *);

// ------------------------------------------------------------ format recognition

bool oxl_check_format(oxl *, oxl_format);
bool oxl_check_format_matches(oxl *, oxl_format, char ***matching);
bool oxl_set_format(oxl *, oxl_format);

// ------------------------------------------------------------ archives

struct armap_entry;
// The next member after the previous one (null: the first); null at the
// end with "No more archived files".
oxl *oxl_openr_next_archived_file(oxl *archive, oxl *previous);
// The next symbol-map index after prev (-1 starts), or -1 at the end.
long oxl_get_next_mapent(oxl *archive, long prev, armap_entry **entry);
bool oxl_set_archive_head(oxl *output, oxl *new_head);
// Called by oxl_close: an archive closes the members it opened, a member
// leaves its archive's cache.
void _oxl_archive_close_and_cleanup(oxl *);

// ------------------------------------------------------------ byte order, memory

uint32_t oxl_getb16(const void *);
uint32_t oxl_getl16(const void *);
int32_t oxl_getb_signed_16(const void *);
int32_t oxl_getl_signed_16(const void *);
void oxl_putb16(uint32_t, void *);
void oxl_putl16(uint32_t, void *);
uint32_t oxl_getb32(const void *);
uint32_t oxl_getl32(const void *);
int32_t oxl_getb_signed_32(const void *);
int32_t oxl_getl_signed_32(const void *);
void oxl_putb32(uint32_t, void *);
void oxl_putl32(uint32_t, void *);
uint64_t oxl_getb64(const void *);
uint64_t oxl_getl64(const void *);
int64_t oxl_getb_signed_64(const void *);
int64_t oxl_getl_signed_64(const void *);
void oxl_putb64(uint64_t, void *);
void oxl_putl64(uint64_t, void *);
uint64_t oxl_get_bits(const void *, int bits, bool big_p);
void oxl_put_bits(uint64_t, void *, int bits, bool big_p);
unsigned int oxl_log2(uint64_t);
// The length out is the number of bytes used; the file argument is unused.
uint32_t read_unsigned_leb128(oxl *, const uint8_t *, unsigned int *length);
int32_t read_signed_leb128(oxl *, const uint8_t *, unsigned int *length);

void *oxl_malloc(size_t);
void *oxl_zmalloc(size_t);
void *oxl_malloc2(size_t count, size_t size);
void *oxl_zmalloc2(size_t count, size_t size);
void *oxl_realloc(void *, size_t);
void *oxl_realloc2(void *, size_t count, size_t size);
void *oxl_realloc_or_free(void *, size_t);
bool oxl_write_bigendian_4byte_int(oxl *, unsigned int);
void warn_deprecated(const char *what, const char *file, int line, const char *function);

#endif
