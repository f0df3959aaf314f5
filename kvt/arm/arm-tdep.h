// ARM targets: the architecture record's ARM part, the register numbering
// every ARM module and the register cache share, and the ARM operations
// other subsystems call directly (the ARM-or-Thumb decision, next pc,
// prologue analysis).  Everything else is reached through the
// architecture record's methods, which arm_kvtarch_init installs.
#ifndef KVT_ARM_ARM_TDEP_H
#define KVT_ARM_ARM_TDEP_H

#include "kvt/arch/kvtarch.h"

struct frame_record;
struct frame_unwind;
struct trad_frame_saved_reg;
struct regcache;
struct objfile;
struct type;
struct tdesc_arch_data;

// Raw register numbers.
enum arm_regnum {
  ARM_A1_REGNUM = 0, // first integer-like argument
  ARM_A4_REGNUM = 3, // last integer-like argument
  ARM_AP_REGNUM = 11,
  ARM_IP_REGNUM = 12,
  ARM_SP_REGNUM = 13,
  ARM_LR_REGNUM = 14,
  ARM_PC_REGNUM = 15,
  ARM_F0_REGNUM = 16, // FPA f0-f7
  ARM_F3_REGNUM = 19,
  ARM_F7_REGNUM = 23,
  ARM_FPS_REGNUM = 24,
  ARM_PS_REGNUM = 25, // cpsr, or xpsr on M-profile targets
  ARM_WR0_REGNUM = 26,
  ARM_WR15_REGNUM = 41,
  ARM_WC0_REGNUM = 42,
  ARM_WCSSF_REGNUM = 44,
  ARM_WCASF_REGNUM = 45,
  ARM_WC7_REGNUM = 49,
  ARM_WCGR0_REGNUM = 50,
  ARM_WCGR3_REGNUM = 53,
  ARM_WCGR7_REGNUM = 57,
  ARM_D0_REGNUM = 58,
  ARM_D31_REGNUM = 89,
  ARM_NUM_REGS = 91,

  ARM_NUM_ARG_REGS = 4,
  ARM_LAST_ARG_REGNUM = ARM_A4_REGNUM,
  ARM_NUM_FP_ARG_REGS = 4,
  ARM_LAST_FP_ARG_REGNUM = ARM_F3_REGNUM,
  ARM_FP_REGNUM = 11, // the frame pointer of ARM code
  THUMB_FP_REGNUM = 7,
};

// Bits of the program status register.
#define CPSR_T 0x20
#define XPSR_T 0x01000000

enum arm_abi_kind { ARM_ABI_AUTO, ARM_ABI_APCS, ARM_ABI_AAPCS, ARM_ABI_LAST };

enum arm_float_model {
  ARM_FLOAT_AUTO,
  ARM_FLOAT_SOFT_FPA,
  ARM_FLOAT_FPA,
  ARM_FLOAT_SOFT_VFP,
  ARM_FLOAT_VFP,
  ARM_FLOAT_LAST
};

// How small aggregates come back from a function.
enum struct_return { pcc_struct_return, reg_struct_return };

struct kvtarch_tdep {
  enum arm_abi_kind arm_abi;
  enum arm_float_model fp_model;
  int have_fpa_registers;
  int have_vfp_registers;
  int have_vfp_pseudos;
  int have_neon_pseudos;
  int have_neon;
  int is_m;
  CORE_ADDR lowest_pc;
  const unsigned char *arm_breakpoint;
  int arm_breakpoint_size;
  const unsigned char *thumb_breakpoint;
  int thumb_breakpoint_size;
  const unsigned char *thumb2_breakpoint;
  int thumb2_breakpoint_size;
  int jb_pc;
  size_t jb_elt_size;
  enum struct_return struct_return;
  type *arm_ext_type;
  type *neon_double_type;
  type *neon_quad_type;
  CORE_ADDR (*syscall_next_pc)(frame_record *frame);
};

// ---- Settings (arm-tdep.cc) ----

extern int arm_apcs_32;
extern int arm_debug;
extern const char *arm_fallback_mode_string;
extern const char *arm_force_mode_string;
extern const char *const arm_abi_strings[];
extern const char *const fp_model_strings[];

// ---- Registers (arm-tdep.cc) ----

const char *arm_register_name(kvtarch *arch, int regnum);
int arm_register_sim_regno(kvtarch *arch, int regnum);
int arm_dwarf_reg_to_regnum(kvtarch *arch, int reg);
unsigned long arm_psr_thumb_bit(kvtarch *arch);
int arm_frame_is_thumb(frame_record *frame);

// Validates a description's ARM features.  0 when it is unusable;
// otherwise 1 with the flags in TDEP and the numbering record in *DATA.
int arm_validate_tdesc(const struct target_desc *tdesc, struct kvtarch_tdep *tdep,
                       tdesc_arch_data **data);

// ---- Instruction helpers (arm-insn.cc) ----

int condition_true(unsigned long cond, unsigned long status_reg);
int bitcount(unsigned long val);
int thumb_insn_size(unsigned short inst1);
int thumb_advance_itstate(unsigned int itstate);
unsigned int thumb_expand_immediate(unsigned int imm);
// The constant of an ARM data-processing instruction's 12-bit immediate
// field: 8 bits rotated right by twice the field's top 4.
uint32_t arm_expand_immediate(uint32_t insn);
unsigned long shifted_reg_val(frame_record *frame, unsigned long inst, int carry,
                              unsigned long pc_val, unsigned long status_reg);
int insn_references_pc(uint32_t insn, uint32_t bitmask);

// ---- ARM or Thumb (arm-mode.cc) ----

int arm_pc_is_thumb(kvtarch *arch, CORE_ADDR memaddr);
char arm_find_mapping_symbol(CORE_ADDR memaddr, CORE_ADDR *start);
// While one lives, arm_pc_is_thumb remembers the stretch of addresses the
// last mapping symbol it used holds, so that a listing asks the mapping
// symbols about once a stretch.  The symbols must not be reloaded meanwhile.
struct arm_mode_memo;
class arm_mode_cache_scope {
public:
  arm_mode_cache_scope();
  ~arm_mode_cache_scope();
  arm_mode_cache_scope(const arm_mode_cache_scope &) = delete;
  arm_mode_cache_scope &operator=(const arm_mode_cache_scope &) = delete;

private:
  arm_mode_memo *saved_;
  arm_mode_memo *memo_;
};
void arm_record_special_symbol(kvtarch *arch, objfile *objfile, oxl_symbol *sym);
void arm_elf_make_msymbol_special(oxl_symbol *sym, minimal_symbol *msym);
void arm_coff_make_msymbol_special(int val, minimal_symbol *msym);
void arm_objfile_data_free(objfile *objfile, void *arg);
extern const struct objfile_data *arm_objfile_data_key;

// ---- Breakpoints and pc writes (arm-bpt.cc) ----

const unsigned char *arm_breakpoint_from_pc(kvtarch *arch, CORE_ADDR *pcptr, int *lenptr);
void arm_remote_breakpoint_from_pc(kvtarch *arch, CORE_ADDR *pcptr, int *kindptr);
CORE_ADDR arm_adjust_breakpoint_address(kvtarch *arch, CORE_ADDR bpaddr);
// The adjustment once the known instruction boundary before BPADDR (a
// mapping symbol or the function's start) is found: the address of the IT
// instruction whose block holds BPADDR, else BPADDR.
CORE_ADDR arm_it_block_adjust(kvtarch *arch, CORE_ADDR bpaddr, CORE_ADDR boundary);
void arm_write_pc(regcache *regcache, CORE_ADDR pc);

// ---- Prologues (arm-prologue.cc) ----

// What a scan with a cache records; the unwinder's cache.
struct arm_prologue_cache {
  CORE_ADDR prev_sp;
  int framesize;
  // The register the frame is placed by; -1 when the walk could not
  // place it: the caller's stack is not known (sp depends on the path or
  // a condition, or was moved off the stack with the return address
  // saved or changed).
  int framereg;
  trad_frame_saved_reg *saved_regs;
  // The return address is gone: lr was written over (by a call the
  // function made) and its value kept nowhere the scan found.
  bool lr_lost;
  // Given to the scan: the frame's status register, when the frame is at
  // its pc (not at a return address) so that the flags there are the
  // ones its conditional instructions see.
  bool flags_known;
  uint32_t cpsr;
  // Given to the scan: the end of the function (0 when not known), and
  // whether the limit is the frame's pc (not a bound short of it).
  CORE_ADDR func_end;
  bool limit_is_pc;
};

CORE_ADDR arm_analyze_prologue(kvtarch *arch, CORE_ADDR prologue_start,
                               CORE_ADDR prologue_end, arm_prologue_cache *cache);
CORE_ADDR thumb_analyze_prologue(kvtarch *arch, CORE_ADDR start, CORE_ADDR limit,
                                 arm_prologue_cache *cache);
int skip_prologue_function(CORE_ADDR pc);
CORE_ADDR arm_skip_prologue(kvtarch *arch, CORE_ADDR pc);
int arm_in_function_epilogue_p(kvtarch *arch, CORE_ADDR pc);

// ---- Unwinding (arm-frame.cc) ----

extern const frame_unwind arm_prologue_unwind;
extern const frame_unwind arm_stub_unwind;
extern const struct frame_base arm_normal_base;
CORE_ADDR arm_addr_bits_remove(kvtarch *arch, CORE_ADDR val);
CORE_ADDR arm_smash_text_address(kvtarch *arch, CORE_ADDR val);
CORE_ADDR arm_frame_align(kvtarch *arch, CORE_ADDR sp);
CORE_ADDR arm_unwind_pc(kvtarch *arch, frame_record *this_frame);
CORE_ADDR arm_unwind_sp(kvtarch *arch, frame_record *this_frame);
frame_id arm_dummy_id(kvtarch *arch, frame_record *this_frame);
// Installs the call-frame unwinders and their register hook for ARCH.
void arm_install_dwarf2_unwinders(kvtarch *arch);

// ---- Next pc (arm-next-pc.cc) ----

CORE_ADDR arm_get_next_pc_raw(frame_record *frame, CORE_ADDR pc, int insert_bkpt);
CORE_ADDR arm_get_next_pc(frame_record *frame, CORE_ADDR pc);
int arm_software_single_step(frame_record *frame);

// ---- Types, pseudo registers, float info (arm-types.cc) ----

type *arm_register_type(kvtarch *arch, int regnum);
void arm_pseudo_read(kvtarch *arch, regcache *regcache, int regnum, unsigned char *buf);
void arm_pseudo_write(kvtarch *arch, regcache *regcache, int regnum, const unsigned char *buf);
void arm_neon_quad_read(kvtarch *arch, regcache *regcache, int regnum, unsigned char *buf);
void arm_neon_quad_write(kvtarch *arch, regcache *regcache, int regnum,
                         const unsigned char *buf);
void arm_print_float_info(kvtarch *arch, ui_file *file, frame_record *frame, const char *args);

// ---- Calls and return values (arm-call.cc) ----

CORE_ADDR arm_push_dummy_call(kvtarch *arch, value *function, regcache *regcache,
                              CORE_ADDR bp_addr, int nargs, value **args, CORE_ADDR sp,
                              int struct_return, CORE_ADDR struct_addr);
enum return_value_convention arm_return_value(kvtarch *arch, type *func_type, type *valtype,
                                              regcache *regcache, unsigned char *readbuf,
                                              const unsigned char *writebuf);
// The ARGI-th pointer argument of FRAME's function at its first
// instruction: r0-r3, then the words from sp.
CORE_ADDR arm_fetch_pointer_argument(frame_record *frame, int argi, type *t);
CORE_ADDR arm_skip_stub(frame_record *frame, CORE_ADDR pc);

// ---- Displaced stepping and longjmp (arm-displaced.cc) ----

displaced_step_closure *arm_displaced_step_copy_insn(kvtarch *arch, CORE_ADDR from,
                                                     CORE_ADDR to, regcache *regs);
void arm_displaced_step_fixup(kvtarch *arch, displaced_step_closure *dsc, CORE_ADDR from,
                              CORE_ADDR to, regcache *regs);
int arm_get_longjmp_target(frame_record *frame, CORE_ADDR *pc);

#endif
