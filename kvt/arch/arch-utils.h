// Generic architecture methods that the record installs as defaults or
// that families install by choice, the displaced-stepping helpers, and the
// user's architecture and byte-order choices ("set architecture", "set
// endian") with the queries other modules make of them.
#ifndef KVT_ARCH_ARCH_UTILS_H
#define KVT_ARCH_ARCH_UTILS_H

#include "kvt/arch/kvtarch.h"

CORE_ADDR generic_skip_trampoline_code(frame_record *frame, CORE_ADDR pc);
CORE_ADDR generic_skip_solib_resolver(kvtarch *arch, CORE_ADDR pc);
int generic_in_solib_return_trampoline(kvtarch *arch, CORE_ADDR pc, const char *name);
int generic_in_function_epilogue_p(kvtarch *arch, CORE_ADDR pc);
int core_addr_lessthan(CORE_ADDR lhs, CORE_ADDR rhs);
int core_addr_greaterthan(CORE_ADDR lhs, CORE_ADDR rhs);
CORE_ADDR core_addr_identity(kvtarch *arch, CORE_ADDR addr);
CORE_ADDR convert_from_func_ptr_addr_identity(kvtarch *arch, CORE_ADDR addr, target_ops *targ);
int no_op_reg_to_regnum(kvtarch *arch, int regnum);
void default_elf_make_msymbol_special(oxl_symbol *sym, minimal_symbol *msym);
void default_coff_make_msymbol_special(int val, minimal_symbol *msym);
int cannot_register_not(kvtarch *arch, int regnum);
int generic_convert_register_p(kvtarch *arch, int regnum, type *type);
int default_stabs_argument_has_addr(kvtarch *arch, type *type);
int generic_instruction_nullified(kvtarch *arch, regcache *regcache);
int default_remote_register_number(kvtarch *arch, int regno);
int default_has_shared_address_space(kvtarch *arch);
int default_fast_tracepoint_valid_at(kvtarch *arch, CORE_ADDR addr, int *isize, char **msg);
void default_remote_breakpoint_from_pc(kvtarch *arch, CORE_ADDR *pcptr, int *kindptr);
void legacy_virtual_frame_pointer(kvtarch *arch, CORE_ADDR pc, int *frame_regnum,
                                  LONGEST *frame_offset);
int legacy_register_sim_regno(kvtarch *arch, int regnum);
int default_displaced_step_hw_singlestep(kvtarch *arch, displaced_step_closure *closure);
displaced_step_closure *simple_displaced_step_copy_insn(kvtarch *arch, CORE_ADDR from,
                                                        CORE_ADDR to, regcache *regs);
void simple_displaced_step_free_closure(kvtarch *arch, displaced_step_closure *closure);
CORE_ADDR displaced_step_at_entry_point(kvtarch *arch);

// Runs PRINT with standard output, or with FILE_NAME opened for writing;
// a file that cannot be opened is an error named after COMMAND.  The
// maintenance dumps take an optional file this way.
void print_to_stdout_or_file(const char *file_name, const char *command,
                             void (*print)(void *data, ui_file *file), void *data);

// OXL_ENDIAN_BIG, _LITTLE, or _UNKNOWN while the choice is automatic.
int selected_byte_order(void);
// The architecture the user chose, or null while the choice is automatic.
const char *selected_architecture_name(void);

// The user's choices that enter every key.
extern const struct oxl_arch_info *target_architecture_user;
extern int target_byte_order_user;

// The default of "info registers": every register of the group, by name,
// raw and natural values.
void default_print_registers_info(kvtarch *arch, ui_file *file, frame_record *frame, int regnum,
                                  int all);

#endif
