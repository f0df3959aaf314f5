// The ARM link: the link table with the state of one ARM link (glue,
// stubs, options), the relocation processing, attribute merging, unwind
// table edits, mapping symbols and the final link of ARM outputs.
#ifndef OXL_ELF32_ARM_LINK_H
#define OXL_ELF32_ARM_LINK_H

#include "oxl/elf-syms.h"
#include "oxl/elflink.h"

enum : unsigned int {
  R_ARM_NONE = 0,
  R_ARM_PC24 = 1,
  R_ARM_ABS32 = 2,
  R_ARM_REL32 = 3,
  R_ARM_LDR_PC_G0 = 4,
  R_ARM_ABS16 = 5,
  R_ARM_ABS12 = 6,
  R_ARM_THM_ABS5 = 7,
  R_ARM_ABS8 = 8,
  R_ARM_SBREL32 = 9,
  R_ARM_THM_CALL = 10,
  R_ARM_THM_PC8 = 11,
  R_ARM_XPC25 = 15,
  R_ARM_THM_XPC22 = 16,
  R_ARM_TLS_DTPMOD32 = 17,
  R_ARM_TLS_DTPOFF32 = 18,
  R_ARM_TLS_TPOFF32 = 19,
  R_ARM_COPY = 20,
  R_ARM_GLOB_DAT = 21,
  R_ARM_JUMP_SLOT = 22,
  R_ARM_RELATIVE = 23,
  R_ARM_GOTOFF32 = 24,
  R_ARM_GOTPC = 25,
  R_ARM_GOT32 = 26,
  R_ARM_PLT32 = 27,
  R_ARM_CALL = 28,
  R_ARM_JUMP24 = 29,
  R_ARM_THM_JUMP24 = 30,
  R_ARM_ALU_PCREL_7_0 = 32,
  R_ARM_ALU_PCREL_15_8 = 33,
  R_ARM_ALU_PCREL_23_15 = 34,
  R_ARM_TARGET1 = 38,
  R_ARM_V4BX = 40,
  R_ARM_TARGET2 = 41,
  R_ARM_PREL31 = 42,
  R_ARM_MOVW_ABS_NC = 43,
  R_ARM_MOVT_ABS = 44,
  R_ARM_MOVW_PREL_NC = 45,
  R_ARM_MOVT_PREL = 46,
  R_ARM_THM_MOVW_ABS_NC = 47,
  R_ARM_THM_MOVT_ABS = 48,
  R_ARM_THM_MOVW_PREL_NC = 49,
  R_ARM_THM_MOVT_PREL = 50,
  R_ARM_THM_JUMP19 = 51,
  R_ARM_THM_JUMP6 = 52,
  R_ARM_THM_ALU_PREL_11_0 = 53,
  R_ARM_THM_PC12 = 54,
  R_ARM_ABS32_NOI = 55,
  R_ARM_REL32_NOI = 56,
  R_ARM_ALU_PC_G0_NC = 57,
  R_ARM_ALU_SB_G2 = 74,
  R_ARM_LDC_SB_G2 = 83,
  R_ARM_MOVW_BREL_NC = 84,
  R_ARM_MOVT_BREL = 85,
  R_ARM_MOVW_BREL = 86,
  R_ARM_THM_MOVW_BREL_NC = 87,
  R_ARM_THM_MOVT_BREL = 88,
  R_ARM_THM_MOVW_BREL = 89,
  R_ARM_GOT_PREL = 96,
  R_ARM_THM_JUMP11 = 102,
  R_ARM_THM_JUMP8 = 103,
  R_ARM_TLS_GD32 = 104,
  R_ARM_TLS_LDM32 = 105,
  R_ARM_TLS_LDO32 = 106,
  R_ARM_TLS_IE32 = 107,
  R_ARM_TLS_LE32 = 108,
  R_ARM_ZUK_VTENTRY = 100,
  R_ARM_ZUK_VTINHERIT = 101,
};

// Tag_CPU_arch values.
enum : int {
  TAG_CPU_ARCH_PRE_V4 = 0,
  TAG_CPU_ARCH_V4 = 1,
  TAG_CPU_ARCH_V4T = 2,
  TAG_CPU_ARCH_V5T = 3,
  TAG_CPU_ARCH_V5TE = 4,
  TAG_CPU_ARCH_V5TEJ = 5,
  TAG_CPU_ARCH_V6 = 6,
  TAG_CPU_ARCH_V6KZ = 7,
  TAG_CPU_ARCH_V6T2 = 8,
  TAG_CPU_ARCH_V6K = 9,
  TAG_CPU_ARCH_V7 = 10,
  TAG_CPU_ARCH_V6_M = 11,
  TAG_CPU_ARCH_V6S_M = 12,
  TAG_CPU_ARCH_V7E_M = 13,
  MAX_TAG_CPU_ARCH = 13,
  // Only inside the merge: v4T that is also compatible with v6-M.
  TAG_CPU_ARCH_V4T_PLUS_V6_M = 14,
};

enum : int {
  Tag_CPU_raw_name = 4,
  Tag_CPU_name = 5,
  Tag_CPU_arch = 6,
  Tag_CPU_arch_profile = 7,
  Tag_ARM_ISA_use = 8,
  Tag_THUMB_ISA_use = 9,
  Tag_FP_arch = 10,
  Tag_WMMX_arch = 11,
  Tag_Advanced_SIMD_arch = 12,
  Tag_PCS_config = 13,
  Tag_ABI_PCS_R9_use = 14,
  Tag_ABI_PCS_RW_data = 15,
  Tag_ABI_PCS_RO_data = 16,
  Tag_ABI_PCS_GOT_use = 17,
  Tag_ABI_PCS_wchar_t = 18,
  Tag_ABI_FP_rounding = 19,
  Tag_ABI_FP_denormal = 20,
  Tag_ABI_FP_exceptions = 21,
  Tag_ABI_FP_user_exceptions = 22,
  Tag_ABI_FP_number_model = 23,
  Tag_ABI_align_needed = 24,
  Tag_ABI_align_preserved = 25,
  Tag_ABI_enum_size = 26,
  Tag_ABI_HardFP_use = 27,
  Tag_ABI_VFP_args = 28,
  Tag_ABI_WMMX_args = 29,
  Tag_ABI_optimization_goals = 30,
  Tag_ABI_FP_optimization_goals = 31,
  Tag_CPU_unaligned_access = 34,
  Tag_FP_HP_extension = 36,
  Tag_ABI_FP_16bit_format = 38,
  Tag_MPextension_use = 42,
  Tag_DIV_use = 44,
  Tag_nodefaults = 64,
  Tag_also_compatible_with = 65,
  Tag_T2EE_use = 66,
  Tag_conformance = 67,
  Tag_Virtualization_use = 68,
  Tag_MPextension_use_legacy = 70,
};

// Long-branch stub kinds (0: none).
enum elf32_arm_stub_type : int {
  arm_stub_none = 0,
  arm_stub_long_branch_any_any = 1,
  arm_stub_long_branch_v4t_arm_thumb = 2,
  arm_stub_long_branch_thumb_only = 3,
  arm_stub_long_branch_v4t_thumb_thumb = 4,
  arm_stub_long_branch_v4t_thumb_arm = 5,
  arm_stub_short_branch_v4t_thumb_arm = 6,
  arm_stub_long_branch_any_arm_pic = 7,
  arm_stub_long_branch_any_thumb_pic = 8,
  arm_stub_long_branch_v4t_thumb_thumb_pic = 9,
  arm_stub_long_branch_v4t_arm_thumb_pic = 10,
  arm_stub_long_branch_v4t_thumb_arm_pic = 11,
  arm_stub_long_branch_thumb_only_pic = 12,
  arm_stub_a8_veneer_b_cond = 13,
  arm_stub_a8_veneer_b = 14,
  arm_stub_a8_veneer_bl = 15,
  arm_stub_a8_veneer_blx = 16,
  arm_stub_type_count = 17,
};

// One word of a stub template: 1 Thumb 16-bit, 2 Thumb 32-bit (high
// halfword first), 3 ARM, 4 data.
enum stub_insn_type : int { THUMB16_TYPE = 1, THUMB32_TYPE = 2, ARM_TYPE = 3, DATA_TYPE = 4 };
struct insn_sequence {
  uint32_t word;
  stub_insn_type type;
  unsigned int r_type;
  int reloc_addend;
};

struct arm_stub_entry {
  oxl_hash_entry root;
  oxl_section *stub_section;
  oxl_vma placed_at;
  oxl_vma dest_value;
  oxl_section *dest_section;
  oxl_vma dest_addend;
  uint32_t branch_insn;
  elf32_arm_stub_type stub_kind;
  unsigned int code_bytes;
  const insn_sequence *stub_template;
  int template_length;
  struct arm_link_entry *symbol_entry;
  unsigned int dest_type;
  oxl_section *group_section;
  char *local_name;
};

struct arm_dyn_reloc_count {
  arm_dyn_reloc_count *next;
  oxl_section *section;
  oxl_size_type count;
  oxl_size_type pc_count;
};

struct arm_link_entry {
  elf_link_hash_entry root;
  arm_dyn_reloc_count *dynreloc_counts;
  oxl_size_type thumb_plt_refs;
  oxl_size_type maybe_thumb_plt_refs;
  oxl_vma gotplt_slot;
  uint8_t tls_kind;
  elf_link_hash_entry *export_stub_marker;
  arm_stub_entry *last_stub;
};
enum : uint8_t { GOT_UNKNOWN = 0, GOT_NORMAL = 1, GOT_TLS_GD = 2, GOT_TLS_IE = 4 };

struct arm_stub_group {
  oxl_section *link_sec;
  oxl_section *stub_sec;
};

// A Cortex-A8 branch candidate and fix (see the erratum scan).
struct a8_erratum_reloc {
  oxl_vma from, destination;
  arm_link_entry *hash;
  const char *sym_name;
  unsigned int r_type;
  unsigned int st_type;
  elf32_arm_stub_type stub_type;
  bool non_a8_stub;
};
struct a8_erratum_fix {
  oxl *input;
  oxl_section *section;
  oxl_vma offset;
  oxl_vma addend;
  uint32_t orig_insn;
  char *stub_name;
  elf32_arm_stub_type stub_type;
  unsigned int st_type;
};

typedef oxl_section *(*arm_make_stub_section_fn)(const char *name, oxl_section *after);
typedef void (*arm_relayout_fn)();

struct elf32_arm_link_hash_table {
  elf_link_hash_table root;
  oxl_size_type t2a_glue_bytes, a2t_glue_bytes, bx_veneer_bytes;
  oxl_vma bx_veneer_slot[15];
  oxl_size_type vfp11_veneer_bytes;
  a8_erratum_fix *a8_fix_table;
  unsigned int a8_fix_total, a8_fix_capacity;
  oxl *glue_file;
  bool swap_code_bytes;
  bool target1_relative;
  unsigned int target2_type;
  int v4bx_mode;
  int cortex_a8_mode;
  bool blx_allowed;
  int vfp11_mode;
  unsigned int vfp11_veneer_total;
  bool pic_stubs;
  oxl_vma plt_first_bytes, plt_slot_bytes;
  bool is_vxworks, is_symbian;
  bool rel_only;
  oxl_section *got_sec, *gotplt_sec, *relgot_sec, *plt_sec, *relplt_sec, *dynbss_sec, *relbss_sec, *relplt2_sec;
  union {
    int32_t refcount;
    oxl_vma offset;
  } tls_module_slot;
  oxl *output_file;
  oxl_hash_table stub_table;
  oxl *stub_file;
  arm_make_stub_section_fn make_stub_section;
  arm_relayout_fn relayout;
  arm_stub_group *group_map;
  unsigned int max_section_id;
  unsigned int input_file_count;
  int max_output_index;
  oxl_section **code_lists;
  // Passes of the last stub sizing (for the driver's reports).
  unsigned int sizing_passes;
};

inline elf32_arm_link_hash_table *elf32_arm_hash_table(oxl_link_info *info) {
  if (!info || !is_elf_hash_table(info->hash)) return nullptr;
  auto *h = reinterpret_cast<elf32_arm_link_hash_table *>(info->hash);
  return h->root.target_id == ARM_ELF_DATA ? h : nullptr;
}

// VFP11 erratum modes.
enum : int { VFP11_DEFAULT = 0, VFP11_NONE = 1, VFP11_SCALAR = 2, VFP11_VECTOR = 3 };

// ------------------------------------------------------------ the table and options

oxl_link_hash_table *elf32_arm_link_hash_table_create(oxl *output);
void elf32_arm_hash_table_free(oxl_link_hash_table *);
oxl_hash_entry *elf32_arm_link_hash_newfunc(oxl_hash_entry *, oxl_hash_table *, const char *);
void elf32_arm_copy_indirect_symbol(oxl_link_info *, elf_link_hash_entry *dir, elf_link_hash_entry *ind);
void oxl_elf32_arm_set_target_relocs(oxl *output, oxl_link_info *, int target1_relative, const char *target2,
                                     int v4bx_mode, int use_blx, int vfp11_mode, int no_enum_warn,
                                     int no_wchar_warn, int pic_veneer, int fix_cortex_a8);
void oxl_elf32_arm_set_byteswap_code(oxl_link_info *, int byteswap);
void oxl_elf32_arm_set_cortex_a8_fix(oxl *output, oxl_link_info *);
void check_use_blx(elf32_arm_link_hash_table *);
bool using_thumb2(elf32_arm_link_hash_table *);
bool using_thumb_only(elf32_arm_link_hash_table *);
unsigned int arm_real_reloc_type(elf32_arm_link_hash_table *, unsigned int r_type);

// ------------------------------------------------------------ attributes

bool elf32_arm_merge_private_oxl_data(oxl *input, oxl *output);
int get_secondary_compatible_arch(oxl *);

// ------------------------------------------------------------ glue and stubs

bool oxl_elf32_arm_add_glue_sections_to_oxl(oxl *, oxl_link_info *);
bool oxl_elf32_arm_get_oxl_for_interworking(oxl *, oxl_link_info *);
bool oxl_elf32_arm_process_before_allocation(oxl *, oxl_link_info *);
bool oxl_elf32_arm_allocate_interworking_sections(oxl_link_info *);
elf_link_hash_entry *elf32_arm_create_thumb_stub(oxl_link_info *, const char *name, oxl *input, oxl *output,
                                                 oxl_section *sym_sec, oxl_vma val, oxl_section *s,
                                                 const char **error_message);
// The ARM-to-Thumb glue of H ("__NAME_from_arm"), recorded once.
elf_link_hash_entry *record_arm_to_thumb_glue(oxl_link_info *, elf_link_hash_entry *h);
elf_link_hash_entry *find_thumb_glue(oxl_link_info *, const char *name, const char **error_message);
// Writes the ARM entry glue of every exported Thumb symbol that has one.
bool elf32_arm_to_thumb_export_stub(oxl_link_info *);
void elf32_arm_begin_write_processing(oxl *, oxl_link_info *);
bool elf32_arm_output_glue_section(oxl_link_info *, oxl *output, oxl *glue_file, const char *name);
// The BX of one R_ARM_V4BX relocation at LOC (OFFSET in INPUT_SECTION).
void elf32_arm_fix_v4bx(elf32_arm_link_hash_table *, oxl *input, oxl_section *, uint8_t *loc, oxl_vma offset);

int elf32_arm_setup_section_lists(oxl *output, oxl_link_info *);
void elf32_arm_next_input_section(oxl_link_info *, oxl_section *);
bool elf32_arm_size_stubs(oxl *output, oxl *stub_file, oxl_link_info *, long group_size,
                          arm_make_stub_section_fn, arm_relayout_fn);
bool elf32_arm_build_stubs(oxl_link_info *);
elf32_arm_stub_type arm_type_of_stub(oxl_link_info *, oxl_section *input_sec, const elf_internal_rela *,
                                     unsigned int *actual_st_type, arm_link_entry *, oxl_vma destination,
                                     oxl_section *sym_sec, oxl *input, const char *name);
arm_stub_entry *elf32_arm_get_stub_entry(oxl_section *input_section, oxl_section *sym_sec, elf_link_hash_entry *,
                                         const elf_internal_rela *, elf32_arm_link_hash_table *,
                                         elf32_arm_stub_type);
int arm_stub_required_alignment(elf32_arm_stub_type);
const insn_sequence *arm_stub_template(elf32_arm_stub_type, int *length);
unsigned int find_stub_size_and_template(elf32_arm_stub_type, const insn_sequence **, int *length);

// ------------------------------------------------------------ the Cortex-A8 erratum

int a8_reloc_compare(const void *a, const void *b);
// Redirects the veneered branches of SEC (being written into CONTENTS) to
// their Cortex-A8 veneers; false with an error when one cannot be reached.
bool elf32_arm_write_a8_branches(oxl *output, oxl_link_info *, oxl_section *sec, uint8_t *contents);

// ------------------------------------------------------------ the VFP11 erratum

enum vfp11_erratum_type { VFP11_ERRATUM_BRANCH_TO_ARM_VENEER = 0, VFP11_ERRATUM_ARM_VENEER = 2 };
// One record of a section: a branch to a veneer (in the code) or a veneer
// (in ".vfp11_veneer"); VMA is all ones until the layout is known.
struct elf32_vfp11_erratum_list {
  elf32_vfp11_erratum_list *next;
  oxl_vma vma;
  int kind;
  union {
    struct {
      elf32_vfp11_erratum_list *veneer;
      uint32_t vfp_insn;
    } b;
    struct {
      elf32_vfp11_erratum_list *branch;
      unsigned int id;
    } v;
  } u;
};
void oxl_elf32_arm_set_vfp11_fix(oxl *output, oxl_link_info *);
unsigned int oxl_arm_vfp11_regno(uint32_t insn, bool is_double, unsigned int rx, unsigned int x);
void oxl_arm_vfp11_write_mask(unsigned int *wmask, unsigned int reg);
bool oxl_arm_vfp11_antidependency(unsigned int wmask, const int *regs, int numregs);
// The pipeline class: 0 FMAC, 1 load/store, 2 divide/square root, 3 none.
int oxl_arm_vfp11_insn_decode(uint32_t insn, unsigned int *destmask, int *regs, int *numregs);
bool oxl_elf32_arm_vfp11_erratum_scan(oxl *, oxl_link_info *);
bool oxl_elf32_arm_vfp11_fix_veneer_locations(oxl *, oxl_link_info *);
// The fixes of SEC applied to its CONTENTS as they are written.
bool elf32_arm_write_vfp11_fixes(oxl *output, oxl_section *, uint8_t *contents);

// ------------------------------------------------------------ relocation

int elf32_arm_relocate_section(oxl *output, oxl_link_info *, oxl *input, oxl_section *, uint8_t *contents,
                               elf_internal_rela *relocs, elf_internal_sym *local_syms,
                               oxl_section **local_sections);
oxl_reloc_status_type elf32_arm_final_link_relocate(const reloc_howto *, oxl *input, oxl *output,
                                                    oxl_section *input_section, uint8_t *contents,
                                                    elf_internal_rela *rel, oxl_vma value, oxl_link_info *,
                                                    oxl_section *sym_sec, const char *sym_name, unsigned int st_type,
                                                    elf_link_hash_entry *, bool *unresolved_reloc,
                                                    const char **error_message);
int elf32_arm_reloc_type_class(const elf_internal_rela *);

// ------------------------------------------------------------ unwind tables, mapping symbols, final link

bool elf32_arm_fix_exidx_coverage(oxl_section **text_sections, unsigned int count, oxl_link_info *,
                                  bool merge_exidx_entries);
bool elf32_arm_output_arch_local_syms(oxl *output, oxl_link_info *, void *flaginfo,
                                      int (*func)(void *, const char *, elf_internal_sym *, oxl_section *,
                                                  elf_link_hash_entry *));
bool elf32_arm_write_section(oxl *output, oxl_link_info *, oxl_section *, uint8_t *contents);
bool elf32_arm_final_link(oxl *output, oxl_link_info *);
bool elf32_arm_size_dynamic_sections(oxl *output, oxl_link_info *);

// ------------------------------------------------------------ dynamic linking

bool elf32_arm_create_dynamic_sections(oxl *dynobj, oxl_link_info *);
bool elf32_arm_check_relocs(oxl *, oxl_link_info *, oxl_section *, const elf_internal_rela *);
bool elf32_arm_adjust_dynamic_symbol(oxl_link_info *, elf_link_hash_entry *);
bool elf32_arm_finish_dynamic_symbol(oxl *output, oxl_link_info *, elf_link_hash_entry *, elf_internal_sym *);
bool elf32_arm_finish_dynamic_sections(oxl *output, oxl_link_info *);
bool elf32_arm_gc_sweep_hook(oxl *, oxl_link_info *, oxl_section *, const elf_internal_rela *);
// The size of one dynamic relocation record (REL 8, RELA 12) and the
// append of one to SRELOC.
unsigned int elf32_arm_reloc_size(const elf32_arm_link_hash_table *);
void elf32_arm_add_dynreloc(oxl *output, elf32_arm_link_hash_table *, oxl_section *sreloc, elf_internal_rela *);
// The file's per-local-symbol GOT counts (later offsets) and TLS kinds;
// null until a GOT relocation against a local symbol was seen.
elf_gotplt_value *elf32_arm_local_got(oxl *);
uint8_t *elf32_arm_local_tls_kinds(oxl *);
// Where the PLT entry of H needs "$t" (its Thumb halfwords) and "$a";
// all ones for none.  False when H has no PLT entry.
bool elf32_arm_plt_map_marks(const elf32_arm_link_hash_table *, const elf_link_hash_entry *h, oxl_vma *thumb_at,
                             oxl_vma *arm_at);
// What a static link's driver runs before layout (a dynamic link's sizing
// runs it too): mapping symbols read, glue recorded and allocated.
bool elf32_arm_before_allocation(oxl *output, oxl_link_info *);
oxl_section *elf32_arm_gc_mark_hook(oxl_section *, oxl_link_info *, elf_internal_rela *, elf_link_hash_entry *,
                                    elf_internal_sym *);

// Install the ARM link operations into an ARM vector and its back end.
void _oxl_elf32_arm_set_link_ops(oxl_target *);
void _oxl_elf32_arm_set_back_end_link_hooks(elf_back_end_data *);

#endif
