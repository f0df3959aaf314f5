// ELF records of the object-file library: host-order headers, the per-file
// and per-section ELF data, the back-end record of an ELF target vector, and
// the ELF helpers other parts of the system use (program headers, build
// attributes, the string lookup of section headers).
#ifndef OXL_ELF_H
#define OXL_ELF_H

#include "oxl/oxl.h"

// ------------------------------------------------------------ constants

enum : uint32_t {
  SHT_NULL = 0,
  SHT_PROGBITS = 1,
  SHT_SYMTAB = 2,
  SHT_STRTAB = 3,
  SHT_RELA = 4,
  SHT_HASH = 5,
  SHT_DYNAMIC = 6,
  SHT_NOTE = 7,
  SHT_NOBITS = 8,
  SHT_REL = 9,
  SHT_SHLIB = 10,
  SHT_DYNSYM = 11,
  SHT_INIT_ARRAY = 14,
  SHT_FINI_ARRAY = 15,
  SHT_PREINIT_ARRAY = 16,
  SHT_GROUP = 17,
  SHT_SYMTAB_SHNDX = 18,
  SHT_LOOS = 0x60000000,
  SHT_ZUK_ATTRIBUTES = 0x6ffffff5,
  SHT_ZUK_HASH = 0x6ffffff6,
  SHT_ZUK_LIBLIST = 0x6ffffff7,
  SHT_ZUK_verdef = 0x6ffffffd,
  SHT_ZUK_verneed = 0x6ffffffe,
  SHT_ZUK_versym = 0x6fffffff,
  SHT_HIOS = 0x6fffffff,
  SHT_LOPROC = 0x70000000,
  SHT_ARM_EXIDX = 0x70000001,
  SHT_ARM_PREEMPTMAP = 0x70000002,
  SHT_ARM_ATTRIBUTES = 0x70000003,
  SHT_HIPROC = 0x7fffffff,
  SHT_LOUSER = 0x80000000,
};

enum : uint32_t {
  SHF_WRITE = 0x1,
  SHF_ALLOC = 0x2,
  SHF_EXECINSTR = 0x4,
  SHF_MERGE = 0x10,
  SHF_STRINGS = 0x20,
  SHF_INFO_LINK = 0x40,
  SHF_LINK_ORDER = 0x80,
  SHF_OS_NONCONFORMING = 0x100,
  SHF_GROUP = 0x200,
  SHF_TLS = 0x400,
  SHF_EXCLUDE = 0x80000000,
};

enum : uint32_t {
  PT_NULL = 0,
  PT_LOAD = 1,
  PT_DYNAMIC = 2,
  PT_INTERP = 3,
  PT_NOTE = 4,
  PT_SHLIB = 5,
  PT_PHDR = 6,
  PT_TLS = 7,
  PT_ARM_EXIDX = 0x70000001,
};

enum : uint32_t { PF_X = 1, PF_W = 2, PF_R = 4 };
enum : uint32_t { GRP_COMDAT = 1 };
enum : uint16_t { ET_NONE = 0, ET_REL = 1, ET_EXEC = 2, ET_DYN = 3, ET_CORE = 4 };
enum : uint16_t { EM_NONE = 0, EM_ARM = 40 };
enum : uint8_t {
  ELFCLASS32 = 1,
  ELFDATA2LSB = 1,
  ELFDATA2MSB = 2,
  EV_CURRENT = 1,
  EI_CLASS = 4,
  EI_DATA = 5,
  EI_VERSION = 6,
  EI_OSABI = 7,
  EI_ABIVERSION = 8,
  EI_NIDENT = 16,
  ELFOSABI_NONE = 0,
  ELFOSABI_ARM = 97,
};

// Reserved section indices kept at the top of the 32-bit range.
constexpr uint32_t SHN_UNDEF = 0;
constexpr uint32_t SHN_LORESERVE = 0xffffff00u;
constexpr uint32_t SHN_ABS = 0xfffffff1u;
constexpr uint32_t SHN_COMMON = 0xfffffff2u;
constexpr uint32_t SHN_BAD = 0xfffffeffu;
constexpr uint32_t SHN_XINDEX = 0xffffffffu;

// ARM header flags.
constexpr uint32_t EF_ARM_EABIMASK = 0xff000000u;
inline unsigned int EF_ARM_EABI_VERSION(uint32_t flags) { return flags >> 24; }

// ------------------------------------------------------------ host-order records

struct elf_internal_ehdr {
  uint8_t e_ident[EI_NIDENT];
  oxl_vma e_entry;
  uint32_t e_phoff;
  uint32_t e_shoff;
  uint32_t e_version;
  uint32_t e_flags;
  uint16_t e_type;
  uint16_t e_machine;
  uint32_t e_ehsize;
  uint32_t e_phentsize;
  uint32_t e_phnum;
  uint32_t e_shentsize;
  uint32_t e_shnum;
  uint32_t e_shstrndx;
};

struct elf_internal_shdr {
  uint32_t sh_name;
  uint32_t sh_type;
  uint32_t sh_flags;
  oxl_vma sh_addr;
  file_ptr sh_offset;
  uint32_t sh_size;
  uint32_t sh_link;
  uint32_t sh_info;
  uint32_t sh_addralign;
  uint32_t sh_entsize;
  oxl_section *section;
  uint8_t *contents;
};

struct elf_internal_phdr {
  uint32_t p_type;
  uint32_t p_flags;
  uint32_t p_offset;
  oxl_vma p_vaddr;
  oxl_vma p_paddr;
  uint32_t p_filesz;
  uint32_t p_memsz;
  uint32_t p_align;
};

struct elf_internal_sym {
  oxl_vma st_value;
  uint32_t st_size;
  uint32_t st_name;
  uint8_t st_info;
  uint8_t st_other;
  uint32_t st_shndx;
};

struct elf_internal_rela {
  oxl_vma r_offset;
  uint32_t r_info;
  int32_t r_addend;
};

struct elf_internal_dyn {
  int32_t d_tag;
  uint32_t d_val;
};

struct elf_symbol {
  oxl_symbol symbol;
  elf_internal_sym internal_elf_sym;
  void *tc_data;
  uint16_t version;
};

struct elf_reloc_data {
  elf_internal_shdr *hdr;
  unsigned int count;
  int idx;
  oxl_link_hash_entry **hashes;
};

struct elf_section_data {
  elf_internal_shdr this_hdr;
  elf_reloc_data rel;
  elf_reloc_data rela;
  int this_idx;
  int dynindx;
  oxl_section *linked_to;
  void *relocs;
  void *local_dynrel;
  oxl_section *sreloc;
  union {
    const char *name;
    oxl_symbol *id;
  } group;
  oxl_section *sec_group;
  oxl_section *next_in_group;
  void *fde_list;
  void *sec_info;
};

inline elf_section_data *elf_section_data_of(const oxl_section *sec) {
  return static_cast<elf_section_data *>(sec->format_data);
}

struct elf_segment_map {
  elf_segment_map *next;
  uint32_t p_type;
  uint32_t p_flags;
  oxl_vma p_paddr;
  oxl_vma p_vaddr_offset;
  oxl_vma p_align;
  oxl_vma p_size;
  oxl_vma header_size;
  unsigned int p_flags_valid : 1;
  unsigned int p_paddr_valid : 1;
  unsigned int p_align_valid : 1;
  unsigned int p_size_valid : 1;
  unsigned int includes_filehdr : 1;
  unsigned int includes_phdrs : 1;
  unsigned int count;
  oxl_section *sections[1];
};

// Build attributes.
enum { OBJ_ATTR_PROC = 0, OBJ_ATTR_ZUK = 1, OBJ_ATTR_FIRST = OBJ_ATTR_PROC, OBJ_ATTR_LAST = OBJ_ATTR_ZUK };
constexpr int NUM_KNOWN_OBJ_ATTRIBUTES = 71;
enum { Tag_NULL = 0, Tag_File = 1, Tag_Section = 2, Tag_Symbol = 3, Tag_compatibility = 32 };
enum { ATTR_TYPE_FLAG_INT_VAL = 1, ATTR_TYPE_FLAG_STR_VAL = 2, ATTR_TYPE_FLAG_NO_DEFAULT = 4 };

struct obj_attribute {
  int type;
  unsigned int i;
  char *s;
};

struct obj_attribute_list {
  obj_attribute_list *next;
  unsigned int tag;
  obj_attribute attr;
};

enum elf_target_id { ARM_ELF_DATA = 2, GENERIC_ELF_DATA = 27 };

struct elf_size_info;
struct elf_back_end_data;
struct elf_link_hash_entry;
struct oxl_link_info;

struct elf_file_data {
  elf_internal_ehdr elf_header;
  elf_internal_shdr **section_headers;
  elf_internal_phdr *program_headers;
  elf_segment_map *segment_map;
  struct elf_strtab_hash *section_name_strtab;
  int local_symbol_count;
  int global_symbol_count;
  unsigned int section_header_count;
  int section_symbol_count;
  oxl_symbol **section_symbols;
  elf_internal_shdr symtab_header;
  elf_internal_shdr shstrtab_header;
  elf_internal_shdr strtab_header;
  elf_internal_shdr dynsymtab_header;
  elf_internal_shdr dynstrtab_header;
  elf_internal_shdr dynversym_header;
  elf_internal_shdr dynverref_header;
  elf_internal_shdr dynverdef_header;
  elf_internal_shdr symtab_shndx_header;
  unsigned int symtab_index;
  unsigned int shstrtab_index;
  unsigned int strtab_index;
  unsigned int dynsymtab_index;
  unsigned int symtab_shndx_index;
  unsigned int dynversym_index;
  unsigned int dynverdef_index;
  unsigned int dynverref_index;
  file_ptr next_file_pos;
  oxl_vma gp;
  unsigned int gp_size;
  int core_signal;
  int core_pid;
  int core_lwpid;
  char *core_program;
  char *core_command;
  void *sym_hashes;
  void *local_got;
  const char *dt_name;
  const char *dt_audit;
  oxl_size_type program_header_size;
  void *stab_line_info;
  void *dwarf1_line_info;
  void *dwarf2_line_info;
  oxl_section *eh_frame_hdr_section;
  // The ".eh_frame" that garbage collection parsed for this input.
  oxl_section *gc_eh_frame_section;
  elf_internal_shdr **group_headers;
  int group_count;
  unsigned int verdef_count;
  unsigned int verref_count;
  uint32_t stack_flags;
  void *verdefs;
  void *verrefs;
  int dynamic_library_class;
  bool made_by_linker;
  bool bad_symtab;
  bool flags_initialised;
  void *symbol_buffer;
  obj_attribute known_attributes[2][NUM_KNOWN_OBJ_ATTRIBUTES];
  obj_attribute_list *other_attributes[2];
  oxl_size_type build_id_size;
  uint8_t *build_id;
  bool has_indirect_functions;
  elf_target_id target_id;
  // Indexes the reader builds while it makes the sections (library-private).
  struct elf_private *priv;
};

inline elf_file_data *elf_tdata(const oxl *abfd) { return static_cast<elf_file_data *>(abfd->format_data); }
inline elf_internal_ehdr *elf_elfheader(const oxl *abfd) { return &elf_tdata(abfd)->elf_header; }
inline elf_internal_shdr **elf_elfsections(const oxl *abfd) { return elf_tdata(abfd)->section_headers; }
inline unsigned int elf_numsections(const oxl *abfd) { return elf_tdata(abfd)->section_header_count; }

// ------------------------------------------------------------ class and back-end records

struct elf_size_info {
  uint8_t sizeof_ehdr, sizeof_phdr, sizeof_shdr;
  uint8_t sizeof_rel, sizeof_rela, sizeof_sym, sizeof_dyn, sizeof_note, sizeof_hash_entry;
  uint8_t int_rels_per_ext_rel;
  uint8_t arch_size, log_file_align;
  uint8_t elfclass, ev_current;
  int (*write_out_phdrs)(oxl *, const elf_internal_phdr *, unsigned int);
  bool (*write_shdrs_and_ehdr)(oxl *);
  bool (*checksum_contents)(oxl *, void (*)(const void *, size_t, void *), void *);
  void (*write_relocs)(oxl *, oxl_section *, void *);
  bool (*swap_symbol_in)(oxl *, const void *, const void *, elf_internal_sym *);
  void (*swap_symbol_out)(oxl *, const elf_internal_sym *, void *, void *);
  bool (*slurp_reloc_table)(oxl *, oxl_section *, oxl_symbol **, bool);
  long (*slurp_symbol_table)(oxl *, oxl_symbol **, bool);
  void (*swap_dyn_in)(oxl *, const void *, elf_internal_dyn *);
  void (*swap_dyn_out)(oxl *, const elf_internal_dyn *, void *);
  void (*swap_reloc_in)(oxl *, const uint8_t *, elf_internal_rela *);
  void (*swap_reloc_out)(oxl *, const elf_internal_rela *, uint8_t *);
  void (*swap_reloca_in)(oxl *, const uint8_t *, elf_internal_rela *);
  void (*swap_reloca_out)(oxl *, const elf_internal_rela *, uint8_t *);
};

struct elf_special_section {
  const char *prefix;
  int prefix_length;
  int suffix_length;
  uint32_t type;
  uint32_t attr;
};

// Flag word of the back-end record.
constexpr uint32_t ELF_BED_COLLECT = 1u << 0;
constexpr uint32_t ELF_BED_TYPE_CHANGE_OK = 1u << 1;
constexpr uint32_t ELF_BED_MAY_USE_REL = 1u << 2;
constexpr uint32_t ELF_BED_MAY_USE_RELA = 1u << 3;
constexpr uint32_t ELF_BED_DEFAULT_RELA = 1u << 4;
constexpr uint32_t ELF_BED_RELA_PLTS_AND_COPIES = 1u << 5;
constexpr uint32_t ELF_BED_RELA_NORMAL = 1u << 6;
constexpr uint32_t ELF_BED_SIGN_EXTEND_VMA = 1u << 7;
constexpr uint32_t ELF_BED_WANT_GOT_PLT = 1u << 8;
constexpr uint32_t ELF_BED_PLT_READONLY = 1u << 9;
constexpr uint32_t ELF_BED_WANT_PLT_SYM = 1u << 10;
constexpr uint32_t ELF_BED_PLT_NOT_LOADED = 1u << 11;
constexpr unsigned int ELF_BED_PLT_ALIGNMENT_SHIFT = 12;
constexpr uint32_t ELF_BED_WANT_GOT_SYM = 1u << 18;
constexpr uint32_t ELF_BED_WANT_DYNBSS = 1u << 19;
constexpr uint32_t ELF_BED_WANT_P_PADDR_SET_TO_ZERO = 1u << 20;

// The back-end record of an ELF vector, slots in order.  Operations of parts
// of the library that are still to come keep their place as untyped words so
// the record's layout is fixed now; those parts give them their types.
typedef void (*elf_backend_fn)();
struct elf_back_end_data {
  int arch;                                                                   // 0
  elf_target_id target_id;                                                    // 1
  int elf_machine_code;                                                       // 2
  int elf_osabi;                                                              // 3
  unsigned long maxpagesize;                                                  // 4
  unsigned long minpagesize;                                                  // 5
  unsigned long commonpagesize;                                               // 6
  uint32_t dynamic_sec_flags;                                                 // 7
  elf_backend_fn elf_info_to_howto;                                           // 8
  elf_backend_fn elf_info_to_howto_rel;                                       // 9
  elf_backend_fn elf_backend_sym_is_global;                                   // 10
  bool (*elf_backend_object_p)(oxl *);                                        // 11
  elf_backend_fn elf_backend_symbol_processing;                               // 12
  elf_backend_fn elf_backend_symbol_table_processing;                         // 13
  elf_backend_fn elf_backend_get_symbol_type;                                 // 14
  elf_backend_fn elf_backend_archive_symbol_lookup;                           // 15
  elf_backend_fn elf_backend_name_local_section_symbols;                      // 16
  elf_backend_fn elf_backend_section_processing;                              // 17
  bool (*elf_backend_section_from_shdr)(oxl *, elf_internal_shdr *, const char *, int); // 18
  bool (*elf_backend_section_flags)(uint32_t *, const elf_internal_shdr *);  // 19
  const elf_special_section *(*get_sec_type_attr)(oxl *, oxl_section *);     // 20
  elf_backend_fn elf_backend_section_from_phdr;                               // 21
  bool (*elf_backend_fake_sections)(oxl *, elf_internal_shdr *, oxl_section *); // 22
  elf_backend_fn elf_backend_section_from_oxl_section;                        // 23
  elf_backend_fn elf_backend_add_symbol_hook;                                 // 24
  int (*elf_backend_link_output_symbol_hook)(oxl_link_info *, const char *, elf_internal_sym *, oxl_section *,
                                             struct elf_link_hash_entry *);  // 25
  bool (*elf_backend_create_dynamic_sections)(oxl *dynobj, oxl_link_info *);  // 26
  elf_backend_fn elf_backend_omit_section_dynsym;                             // 27
  elf_backend_fn relocs_compatible;                                           // 28
  // Counts what the relocations of one input section need of the GOT, the
  // PLT and the dynamic relocations while the inputs are read.
  bool (*check_relocs)(oxl *, oxl_link_info *, oxl_section *, const struct elf_internal_rela *); // 29
  elf_backend_fn check_directives;                                            // 30
  elf_backend_fn as_needed_cleanup;                                           // 31
  bool (*elf_backend_adjust_dynamic_symbol)(oxl_link_info *, struct elf_link_hash_entry *); // 32
  bool (*elf_backend_always_size_sections)(oxl *, oxl_link_info *);          // 33
  bool (*elf_backend_size_dynamic_sections)(oxl *, oxl_link_info *);         // 34
  void (*elf_backend_init_index_section)(oxl *, oxl_link_info *);            // 35
  // 0 on failure, 2 when the relocations must be emitted in a final link too.
  int (*elf_backend_relocate_section)(oxl *output, oxl_link_info *, oxl *input, oxl_section *, uint8_t *contents,
                                      elf_internal_rela *relocs, elf_internal_sym *local_syms,
                                      oxl_section **local_sections);          // 36
  bool (*elf_backend_finish_dynamic_symbol)(oxl *, oxl_link_info *, struct elf_link_hash_entry *,
                                            elf_internal_sym *);             // 37
  bool (*elf_backend_finish_dynamic_sections)(oxl *, oxl_link_info *);       // 38
  void (*elf_backend_begin_write_processing)(oxl *, oxl_link_info *);        // 39
  void (*elf_backend_final_write_processing)(oxl *, bool);                    // 40
  int (*elf_backend_additional_program_headers)(oxl *, oxl_link_info *);     // 41
  bool (*elf_backend_modify_segment_map)(oxl *, oxl_link_info *);            // 42
  elf_backend_fn elf_backend_modify_program_headers;                          // 43
  elf_backend_fn gc_slots_44_to_45[2];                                        // 44-45
  oxl_section *(*gc_mark_hook)(oxl_section *, oxl_link_info *, elf_internal_rela *, struct elf_link_hash_entry *,
                               elf_internal_sym *);                           // 46
  // Marks what the generic marking cannot see; MARK is the hook in use.
  bool (*gc_mark_extra_sections)(oxl_link_info *,
                                 oxl_section *(*mark)(oxl_section *, oxl_link_info *, elf_internal_rela *,
                                                      struct elf_link_hash_entry *, elf_internal_sym *)); // 47
  // Undoes the counts of a collected section's relocations.
  bool (*gc_sweep_hook)(oxl *, oxl_link_info *, oxl_section *, const struct elf_internal_rela *); // 48
  void (*elf_backend_post_process_headers)(oxl *, oxl_link_info *);         // 49
  elf_backend_fn elf_backend_print_symbol_all;                                // 50
  // Writes symbols through FUNC (the final link's symbol writer, with its
  // state as first argument).
  bool (*elf_backend_output_arch_local_syms)(oxl *, oxl_link_info *, void *,
                                             int (*)(void *, const char *, elf_internal_sym *, oxl_section *,
                                                     struct elf_link_hash_entry *)); // 51
  bool (*elf_backend_output_arch_syms)(oxl *, oxl_link_info *, void *,
                                       int (*)(void *, const char *, elf_internal_sym *, oxl_section *,
                                               struct elf_link_hash_entry *)); // 52
  elf_backend_fn elf_backend_copy_indirect_symbol;                            // 53
  void (*elf_backend_hide_symbol)(oxl_link_info *, struct elf_link_hash_entry *, bool force_local); // 54
  elf_backend_fn elf_backend_fixup_symbol;                                    // 55
  elf_backend_fn elf_backend_merge_symbol_attribute;                          // 56
  elf_backend_fn elf_backend_get_target_dtag;                                 // 57
  bool (*elf_backend_ignore_undef_symbol)(struct elf_link_hash_entry *);     // 58
  bool (*elf_backend_emit_relocs)(oxl *, oxl_section *, elf_internal_shdr *, elf_internal_rela *,
                                  struct elf_link_hash_entry **);            // 59
  unsigned int (*elf_backend_count_relocs)(oxl_link_info *, oxl_section *);  // 60
  elf_backend_fn elf_backend_grok_prstatus;                                   // 61
  elf_backend_fn elf_backend_grok_psinfo;                                     // 62
  elf_backend_fn elf_backend_write_core_note;                                 // 63
  int (*elf_backend_reloc_type_class)(const elf_internal_rela *);            // 64
  elf_backend_fn elf_backend_discard_info;                                    // 65
  bool (*elf_backend_ignore_discarded_relocs)(oxl_section *);                // 66
  unsigned int (*action_discarded)(oxl_section *);                            // 67
  elf_backend_fn elf_backend_eh_frame_address_size;                           // 68
  elf_backend_fn elf_backend_can_make_relative_eh_frame;                      // 69
  elf_backend_fn elf_backend_can_make_lsda_relative_eh_frame;                 // 70
  elf_backend_fn elf_backend_encode_eh_address;                               // 71
  // True when the back end wrote the section's contents itself.
  bool (*elf_backend_write_section)(oxl *, oxl_link_info *, oxl_section *, uint8_t *contents); // 72
  elf_backend_fn slots_73_to_74[2];                                           // 73-74
  // How to read ".mdebug" (ECOFF symbolic information), when the back end
  // knows its layout; none does.
  const struct ecoff_debug_swap *elf_backend_ecoff_debug_swap;                // 75
  elf_backend_fn elf_backend_oxl_from_remote_memory;                          // 76
  elf_backend_fn plt_sym_val;                                                 // 77
  bool (*common_definition)(elf_internal_sym *);                              // 78
  unsigned int (*common_section_index)(oxl_section *);                        // 79
  oxl_section *(*common_section)(oxl_section *);                              // 80
  elf_backend_fn merge_symbol;                                                // 81
  bool (*elf_hash_symbol)(struct elf_link_hash_entry *);                      // 82
  bool (*is_function_type)(unsigned int);                                     // 83
  oxl_error_handler_type link_order_error_handler;                            // 84
  const char *relplt_name;                                                    // 85
  int elf_machine_alt1;                                                       // 86
  int elf_machine_alt2;                                                       // 87
  const elf_size_info *s;                                                     // 88
  const elf_special_section *special_sections;                                // 89
  oxl_vma got_header_size;                                                    // 90
  elf_backend_fn got_elt_size;                                                // 91
  const char *obj_attrs_vendor;                                               // 92
  const char *obj_attrs_section;                                              // 93
  int (*obj_attrs_arg_type)(int);                                             // 94
  uint32_t obj_attrs_section_type;                                            // 95
  int (*obj_attrs_order)(int);                                                // 96
  bool (*obj_attrs_handle_unknown)(oxl *, int);                               // 97
  unsigned int static_tls_alignment;                                          // 98
  uint32_t flags;                                                             // 99
};

inline const elf_back_end_data *get_elf_backend_data(const oxl *abfd) {
  return static_cast<const elf_back_end_data *>(abfd->target->backend_data);
}

// ------------------------------------------------------------ operations

extern const elf_size_info _oxl_elf32_size_info;

bool oxl_elf_allocate_object(oxl *, size_t object_size, elf_target_id);
bool oxl_elf_make_object(oxl *);
bool oxl_elf_mkcorefile(oxl *);
bool _oxl_elf_close_and_cleanup(oxl *);
const oxl_target *oxl_elf32_object_p(oxl *);

bool oxl_section_from_shdr(oxl *, unsigned int shindex);
bool _oxl_elf_make_section_from_shdr(oxl *, elf_internal_shdr *, const char *name, int shindex);
bool _oxl_elf_setup_sections(oxl *);
bool _oxl_elf_new_section_hook(oxl *, oxl_section *);
const elf_special_section *_oxl_elf_get_special_section(const char *, const elf_special_section *, bool rela);
const elf_special_section *_oxl_elf_get_sec_type_attr(oxl *, oxl_section *);
bool oxl_elf_is_group_section(oxl *, const oxl_section *);
bool _oxl_elf_set_arch_mach(oxl *, int arch, unsigned long machine);
bool _oxl_elf_is_local_label_name(oxl *, const char *name);
bool _oxl_elf_is_function_type(unsigned int type);
oxl_symbol *_oxl_elf_make_empty_symbol(oxl *);
bool _oxl_elf_print_private_oxl_data(oxl *, FILE *);
long _oxl_elf_get_symtab_upper_bound(oxl *);
long _oxl_elf_get_dynamic_symtab_upper_bound(oxl *);
long _oxl_elf_get_reloc_upper_bound(oxl *, oxl_section *);

char *oxl_elf_string_from_elf_section(oxl *, unsigned int shindex, unsigned int strindex);
oxl_section *oxl_section_from_elf_index(oxl *, unsigned int index);

void elf_swap_ehdr_in(oxl *, const uint8_t *src, elf_internal_ehdr *dst);
void elf_swap_shdr_in(oxl *, const uint8_t *src, elf_internal_shdr *dst);
void oxl_elf32_swap_phdr_in(oxl *, const uint8_t *src, elf_internal_phdr *dst);
void oxl_elf32_swap_reloc_in(oxl *, const uint8_t *, elf_internal_rela *);
void oxl_elf32_swap_reloca_in(oxl *, const uint8_t *, elf_internal_rela *);
void oxl_elf32_swap_dyn_in(oxl *, const void *, elf_internal_dyn *);
void elf_swap_ehdr_out(oxl *, const elf_internal_ehdr *src, uint8_t *dst);
void elf_swap_shdr_out(oxl *, const elf_internal_shdr *src, uint8_t *dst);
void oxl_elf32_swap_phdr_out(oxl *, const elf_internal_phdr *src, uint8_t *dst);
void oxl_elf32_swap_reloc_out(oxl *, const elf_internal_rela *, uint8_t *);
void oxl_elf32_swap_reloca_out(oxl *, const elf_internal_rela *, uint8_t *);
void oxl_elf32_swap_dyn_out(oxl *, const elf_internal_dyn *, void *);
int oxl_elf32_write_out_phdrs(oxl *, const elf_internal_phdr *, unsigned int count);
bool oxl_elf32_write_shdrs_and_ehdr(oxl *);
bool oxl_elf32_checksum_contents(oxl *, void (*process)(const void *, size_t, void *), void *arg);

// Program headers of an ELF file.
long oxl_get_elf_phdr_upper_bound(oxl *);
int oxl_get_elf_phdrs(oxl *, void *phdrs);

// Build attributes.
int _oxl_elf_obj_attrs_arg_type(oxl *, int vendor, unsigned int tag);
obj_attribute *elf_new_obj_attr(oxl *, int vendor, unsigned int tag);
unsigned int oxl_elf_get_obj_attr_int(oxl *, int vendor, unsigned int tag);
void oxl_elf_add_obj_attr_int(oxl *, int vendor, unsigned int tag, unsigned int value);
void oxl_elf_add_obj_attr_string(oxl *, int vendor, unsigned int tag, const char *s);
void oxl_elf_add_obj_attr_int_string(oxl *, int vendor, unsigned int tag, unsigned int i, const char *s);
char *_oxl_elf_attr_strdup(oxl *, const char *s);
void _oxl_elf_parse_attributes(oxl *, elf_internal_shdr *hdr);
oxl_size_type oxl_elf_obj_attr_size(oxl *);
void oxl_elf_set_obj_attr_contents(oxl *, uint8_t *contents, oxl_size_type size);
void _oxl_elf_copy_obj_attributes(oxl *ibfd, oxl *obfd);
bool _oxl_elf_merge_object_attributes(oxl *ibfd, oxl *obfd);
bool _oxl_elf_merge_unknown_attribute_low(oxl *ibfd, oxl *obfd, int tag);
bool _oxl_elf_merge_unknown_attribute_list(oxl *ibfd, oxl *obfd);

// ARM.
struct arm_map_entry {
  oxl_vma address;
  char kind;
};

struct arm_elf_section_data {
  elf_section_data elf;
  unsigned int map_count;
  unsigned int map_capacity;
  arm_map_entry *map_entries;
  unsigned int vfp11_erratum_count;
  void *vfp11_erratum_list;
  // Unwind-table edits of an ".ARM.exidx" section, applied when it is
  // written, and for a code section the index section that covers it.
  struct arm_unwind_edit *unwind_edit_list, *unwind_edit_tail;
  oxl_section *exidx_section;
};

struct arm_elf_file_data {
  elf_file_data root;
  uint8_t *local_tls_kinds;
  int quiet_enum_size;
  int quiet_wchar_size;
};

arm_elf_section_data *get_arm_elf_section_data(oxl_section *);
bool elf32_arm_object_p(oxl *);
bool elf32_arm_mkobject(oxl *);
bool elf32_arm_new_section_hook(oxl *, oxl_section *);
bool elf32_arm_section_from_shdr(oxl *, elf_internal_shdr *, const char *, int);
bool elf32_arm_section_flags(uint32_t *, const elf_internal_shdr *);
bool elf32_arm_fake_sections(oxl *, elf_internal_shdr *, oxl_section *);
bool elf32_arm_set_private_flags(oxl *, uint32_t);
bool elf32_arm_copy_private_oxl_data(oxl *ibfd, oxl *obfd);
bool elf32_arm_print_private_oxl_data(oxl *, FILE *);
void elf32_arm_post_process_headers(oxl *, oxl_link_info *);
void elf32_arm_final_write_processing(oxl *, bool linker);
int elf32_arm_additional_program_headers(oxl *, oxl_link_info *);
bool elf32_arm_modify_segment_map(oxl *, oxl_link_info *);
int elf32_arm_obj_attrs_arg_type(int tag);
int elf32_arm_obj_attrs_order(int num);
bool elf32_arm_obj_attrs_handle_unknown(oxl *, int tag);

#endif
