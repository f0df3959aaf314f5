// The ELF symbol, relocation, version, segment and note operations of the
// library, and the ARM back end's symbol conventions and relocation types.
// Library-private: users reach these through the target vector.
#ifndef OXL_ELF_SYMS_H
#define OXL_ELF_SYMS_H

#include <memory>

#include "oxl/elf.h"
#include "oxl/reloc.h"

// Symbol types the ARM back end keeps in memory.
constexpr unsigned int STT_NOTYPE = 0, STT_OBJECT = 1, STT_FUNC = 2, STT_SECTION = 3, STT_FILE = 4,
                       STT_COMMON = 5, STT_TLS = 6, STT_RELC = 8, STT_SRELC = 9, STT_ZUK_IFUNC = 10,
                       STT_ARM_TFUNC = 13, STT_ARM_16BIT = 15;
constexpr unsigned int STB_LOCAL = 0, STB_GLOBAL = 1, STB_WEAK = 2, STB_ZUK_UNIQUE = 10;
inline unsigned int elf_st_bind(uint8_t info) { return info >> 4; }
inline unsigned int elf_st_type(uint8_t info) { return info & 0xf; }
inline uint8_t elf_st_info(unsigned int bind, unsigned int type) { return uint8_t((bind << 4) | (type & 0xf)); }

// Typed forms of the back-end slots these operations use.
typedef void (*elf_info_to_howto_fn)(oxl *, oxl_reloc_entry *, const elf_internal_rela *);
typedef void (*elf_symbol_processing_fn)(oxl *, oxl_symbol *);
typedef bool (*elf_symbol_table_processing_fn)(oxl *, elf_symbol *, unsigned int);
typedef int (*elf_get_symbol_type_fn)(const elf_internal_sym *, int);
typedef bool (*elf_grok_note_fn)(oxl *, struct elf_internal_note *);

// ---------------------------------------------------------------- symbols

// COUNT bytes at file position POS: a pointer into the file's mapping when
// there is one, else read into *HOLD.  Null with the error set when the
// bytes are not all in the file.
const uint8_t *_oxl_elf_file_bytes(oxl *, file_ptr pos, size_t count, std::unique_ptr<uint8_t[]> &hold);

bool oxl_elf32_swap_symbol_in(oxl *, const void *ext, const void *shndx, elf_internal_sym *);
void oxl_elf32_swap_symbol_out(oxl *, const elf_internal_sym *, void *ext, void *shndx);
long oxl_elf32_slurp_symbol_table(oxl *, oxl_symbol **, bool dynamic);
elf_internal_sym *oxl_elf_get_elf_syms(oxl *, elf_internal_shdr *symtab, size_t count, size_t first,
                                       elf_internal_sym *intsym_buf, void *extsym_buf, uint8_t *shndx_buf);
const char *oxl_elf_sym_name(oxl *, elf_internal_shdr *symtab, const elf_internal_sym *, oxl_section *);

struct sym_cache {
  oxl *abfd;
  unsigned long indx[32];
  elf_internal_sym sym[32];
};
elf_internal_sym *oxl_sym_from_r_symndx(sym_cache *, oxl *, unsigned long symndx);

unsigned int _oxl_elf_section_from_oxl_section(oxl *, oxl_section *);
int _oxl_elf_symbol_from_oxl_symbol(oxl *, oxl_symbol **);

long _oxl_elf_canonicalize_symtab(oxl *, oxl_symbol **);
long _oxl_elf_canonicalize_dynamic_symtab(oxl *, oxl_symbol **);
void _oxl_elf_get_symbol_info(oxl *, oxl_symbol *, oxl_syminfo *);
void *_oxl_elf_get_lineno(oxl *, oxl_symbol *);
unsigned long oxl_elf_hash(const char *name);
unsigned long oxl_elf_zuk_hash(const char *name);

// ---------------------------------------------------------------- relocations

bool oxl_elf32_slurp_reloc_table(oxl *, oxl_section *, oxl_symbol **, bool dynamic);
long _oxl_elf_canonicalize_reloc(oxl *, oxl_section *, oxl_reloc_entry **, oxl_symbol **);
long _oxl_elf_get_dynamic_reloc_upper_bound(oxl *);
long _oxl_elf_canonicalize_dynamic_reloc(oxl *, oxl_reloc_entry **, oxl_symbol **);
oxl_reloc_status_type oxl_elf_generic_reloc(oxl *, oxl_reloc_entry *, oxl_symbol *, void *, oxl_section *, oxl *,
                                            char **);
oxl_reloc_status_type _oxl_elf_rel_vtable_reloc_fn(oxl *, oxl_reloc_entry *, oxl_symbol *, void *, oxl_section *,
                                                   oxl *, char **);
int _oxl_elf_reloc_type_class(const elf_internal_rela *);
bool _oxl_elf_validate_reloc(oxl *, oxl_reloc_entry *);
// Builds the relocation section of SEC of an output file; DATA is a bool
// failure flag, set on failure and checked first.
void oxl_elf32_write_relocs(oxl *, oxl_section *sec, void *data);
elf_internal_shdr *_oxl_elf_single_rel_hdr(oxl_section *);

// ---------------------------------------------------------------- ARM

bool elf32_arm_swap_symbol_in(oxl *, const void *ext, const void *shndx, elf_internal_sym *);
void elf32_arm_swap_symbol_out(oxl *, const elf_internal_sym *, void *ext, void *shndx);
void elf32_arm_symbol_processing(oxl *, oxl_symbol *);
int elf32_arm_get_symbol_type(const elf_internal_sym *, int type);
bool elf32_arm_is_function_type(unsigned int type);
void oxl_elf32_arm_init_maps(oxl *);
void elf32_arm_section_map_add(oxl_section *, char kind, oxl_vma address);
int elf32_arm_compare_mapping(const void *a, const void *b);
bool elf32_arm_find_nearest_line(oxl *, oxl_section *, oxl_symbol **, oxl_vma, const char **, const char **,
                                 unsigned int *);
bool elf32_arm_find_inliner_info(oxl *, const char **, const char **, unsigned int *);
bool arm_elf_find_function(oxl *, oxl_section *, oxl_symbol **, oxl_vma, const char **, const char **);

const reloc_howto *elf32_arm_howto_from_type(unsigned int type);
void elf32_arm_info_to_howto(oxl *, oxl_reloc_entry *, const elf_internal_rela *);
const reloc_howto *elf32_arm_reloc_type_lookup(oxl *, int code);
const reloc_howto *elf32_arm_reloc_name_lookup(oxl *, const char *name);
oxl_reloc_status_type elf32_arm_abs12_reloc(oxl *, uint8_t *field, oxl_vma value);
oxl_vma calculate_group_reloc_mask(oxl_vma value, int n, oxl_vma *final_residual);

// ---------------------------------------------------------------- segments, notes, core files

struct elf_internal_note {
  uint32_t namesz;
  uint32_t descsz;
  uint32_t type;
  const char *namedata;
  const char *descdata;
  uint32_t descpos;
};

constexpr uint32_t PT_ZUK_EH_FRAME = 0x6474e550, PT_ZUK_STACK = 0x6474e551, PT_ZUK_RELRO = 0x6474e552;

typedef bool (*elf_section_from_phdr_fn)(oxl *, elf_internal_phdr *, int, const char *);
bool oxl_section_from_phdr(oxl *, elf_internal_phdr *, int index);
bool _oxl_elf_make_section_from_phdr(oxl *, elf_internal_phdr *, int index, const char *type_name);
const char *get_segment_type(unsigned int p_type);
int elf_sort_sections(const void *, const void *);
elf_segment_map *make_mapping(oxl *, oxl_section **sections, unsigned int from, unsigned int to, bool phdr);
elf_segment_map *_oxl_elf_make_dynamic_segment(oxl *, oxl_section *dynsec);
oxl_size_type get_program_header_size(oxl *, oxl_link_info *);
// Builds the segment plan of an output file when it has none, and sets
// program_header_size.  Without link information no link options apply.
bool _oxl_elf_map_sections_to_segments(oxl *, oxl_link_info *);
int _oxl_elf_sizeof_headers(oxl *, oxl_link_info *);
elf_internal_phdr *_oxl_elf_find_segment_containing_section(oxl *, oxl_section *);

bool elf_parse_notes(oxl *, const char *buf, size_t size, file_ptr offset);
bool _oxl_elfcore_make_pseudosection(oxl *, const char *name, size_t size, uint32_t filepos);
bool elfcore_make_note_pseudosection(oxl *, const char *name, elf_internal_note *);
bool elfcore_maybe_make_sect(oxl *, const char *name, oxl_section *templ);
char *_oxl_elfcore_strndup(oxl *, const char *start, size_t max);
char *elfcore_write_note(oxl *, char *buf, int *bufsiz, const char *name, int type, const void *input, int size);
char *elfcore_write_register_note(oxl *, char *buf, int *bufsiz, const char *section, const void *data, int size);

// Whether TARGET, an ELF32 vector, takes files of MACHINE.
bool elf32_machine_claimed_by(const oxl_target *target, unsigned int machine);
// Whether a file of MACHINE suits TARGET: a machine of its own, or, for a
// generic vector, one that no other vector claims.
bool elf32_machine_fits(const oxl_target *target, unsigned int machine);
// Reads the 52-byte ELF32 file header into X_EHDR and checks its
// identification against BYTEORDER, and the version when CHECK_VERSION.
enum class elf32_ident { ok, wrong, read_failed };
elf32_ident elf32_read_ident(oxl *abfd, uint8_t *x_ehdr, int byteorder, bool check_version);

// A format test's way out once it may have attached its data: the saved
// state comes back, and "wrong" also says the file is not of this format.
struct elf32_probe {
  oxl *abfd;
  oxl_preserve preserve{};
  bool saved = false;
  const oxl_target *give_up() {
    if (saved) oxl_preserve_restore(abfd, &preserve);
    return nullptr;
  }
  const oxl_target *wrong() {
    oxl_set_error(oxl_error_wrong_format);
    return give_up();
  }
  // elf32_read_ident, and the way out when it fails.
  bool identified(uint8_t *x_ehdr, int byteorder, bool check_version) {
    switch (elf32_read_ident(abfd, x_ehdr, byteorder, check_version)) {
    case elf32_ident::ok: return true;
    case elf32_ident::wrong: wrong(); return false;
    case elf32_ident::read_failed: give_up(); return false;
    }
    return false;
  }
  // Saves the file's state and attaches fresh data of FORMAT to it.
  bool attached(oxl_format format) {
    if (!oxl_preserve_save(abfd, &preserve)) return false;
    saved = true;
    preserve.marker = nullptr;
    if (!abfd->target->set_format[format](abfd)) {
      give_up();
      return false;
    }
    preserve.marker = abfd->format_data;
    return true;
  }
};

const oxl_target *oxl_elf32_core_file_p(oxl *);
char *oxl_elf32_core_file_failing_command(oxl *);
int oxl_elf32_core_file_failing_signal(oxl *);
int oxl_elf32_core_file_pid(oxl *);
bool oxl_elf32_core_file_matches_executable_p(oxl *core, oxl *exec);

// An open file made from an ELF image in a target's memory, read through
// TARGET_READ_MEMORY (address, buffer, length) → 0 or an error number.
oxl *_oxl_elf32_oxl_from_remote_memory(oxl *templ, oxl_vma ehdr_vma, oxl_vma *loadbasep,
                                       int (*target_read_memory)(oxl_vma, uint8_t *, int));

bool elf32_arm_nabi_grok_prstatus(oxl *, elf_internal_note *);
bool elf32_arm_nabi_grok_psinfo(oxl *, elf_internal_note *);

// ---------------------------------------------------------------- versions

struct elf_internal_verdaux {
  uint32_t vda_name;
  uint32_t vda_next;
  const char *vda_nodename;
  elf_internal_verdaux *vda_nextptr;
};

struct elf_internal_verdef {
  uint16_t vd_version;
  uint16_t vd_flags;
  uint16_t vd_ndx;
  uint16_t vd_cnt;
  uint32_t vd_hash;
  uint32_t vd_aux;
  uint32_t vd_next;
  oxl *vd_oxl;
  const char *vd_nodename;
  elf_internal_verdef *vd_nextdef;
  elf_internal_verdaux *vd_auxptr;
  unsigned int vd_exp_refno;
};

struct elf_internal_vernaux {
  uint32_t vna_hash;
  uint16_t vna_flags;
  uint16_t vna_other;
  uint32_t vna_name;
  uint32_t vna_next;
  const char *vna_nodename;
  elf_internal_vernaux *vna_nextptr;
};

struct elf_internal_verneed {
  uint16_t vn_version;
  uint16_t vn_cnt;
  uint32_t vn_file;
  uint32_t vn_aux;
  uint32_t vn_next;
  oxl *vn_oxl;
  const char *vn_filename;
  elf_internal_vernaux *vn_auxptr;
  elf_internal_verneed *vn_nextref;
};

struct elf_internal_versym {
  uint16_t vs_vers;
};

void _oxl_elf_swap_verdef_in(oxl *, const uint8_t *, elf_internal_verdef *);
void _oxl_elf_swap_verdef_out(oxl *, const elf_internal_verdef *, uint8_t *);
void _oxl_elf_swap_verdaux_in(oxl *, const uint8_t *, elf_internal_verdaux *);
void _oxl_elf_swap_verdaux_out(oxl *, const elf_internal_verdaux *, uint8_t *);
void _oxl_elf_swap_verneed_in(oxl *, const uint8_t *, elf_internal_verneed *);
void _oxl_elf_swap_verneed_out(oxl *, const elf_internal_verneed *, uint8_t *);
void _oxl_elf_swap_vernaux_in(oxl *, const uint8_t *, elf_internal_vernaux *);
void _oxl_elf_swap_vernaux_out(oxl *, const elf_internal_vernaux *, uint8_t *);
void _oxl_elf_swap_versym_in(oxl *, const uint8_t *, elf_internal_versym *);
void _oxl_elf_swap_versym_out(oxl *, const elf_internal_versym *, uint8_t *);
bool _oxl_elf_slurp_version_tables(oxl *, bool default_imported_symver);
// The object's DT_SONAME (the name the dynamic section gives it), or null.
const char *oxl_elf_get_dt_soname(oxl *);

#endif
