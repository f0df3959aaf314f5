// The ARM architecture family: the "set arm" settings, the choice of ABI and
// floating-point model from the settings and the executable, the ARM
// register set with its names, aliases and number maps, the checks of a
// target description's ARM features, and the family initialiser that
// installs every ARM method.
#include "kvt/arm/arm-tdep.h"

#include <cstring>
#include <string>

#include "kvt/arch/arch-utils.h"
#include "kvt/arch/regcache.h"
#include "kvt/tdesc/target-descriptions.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/frame/frame-base.h"
#include "kvt/frame/frame-unwind.h"
#include "kvt/frame/user-regs.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/ui-file.h"
#include "kvt/value/doublest.h"
#include "kvt/value/value.h"
#include "opcodes/dis-asm.h"
#include "oxl/elf.h"

// ---- Settings ----

int arm_apcs_32 = 1;
// Switched by the maintenance setting "arm" in the debug command lists, which the initialiser
// registers without a callback, so a change redoes nothing.
int arm_debug;

// The position of a string here is its value in enum arm_abi_kind: arm_set_abi turns the index of
// the match into the enum value, and arm_show_abi indexes the table with the enum. A new ABI must
// go into both at the same place, before ARM_ABI_LAST and before the closing null.
const char *const arm_abi_strings[] = {"auto", "APCS", "AAPCS", nullptr};
// Indexed by enum arm_float_model in the same way, so the two must keep the same order.
const char *const fp_model_strings[] = {"auto", "softfpa", "fpa", "softvfp", "vfp", nullptr};
// Shared by "fallback-mode" and "force-mode". No enum goes with it; the two settings hold the
// chosen string itself.
static const char *const arm_mode_strings[] = {"auto", "arm", "thumb", nullptr};

// Assumed where no symbol tells ARM from Thumb code, whereas the force mode below holds even where
// symbols exist.
const char *arm_fallback_mode_string = "auto";
const char *arm_force_mode_string = "auto";

namespace {

// The ABI the user asked for, kept apart from the ABI in use, which lives in the tdep of each
// architecture record. While this is auto, arm_kvtarch_init works the ABI out from the executable.
// arm_abi_string is the text the command writes, and arm_set_abi copies its meaning into the enum.
enum arm_abi_kind arm_abi_global = ARM_ABI_AUTO;
const char *arm_abi_string = "auto";
// The same pairing for floating point: the command writes current_fp_model, and set_fp_model_sfunc
// brings arm_fp_model into line with it.
enum arm_float_model arm_fp_model = ARM_FLOAT_AUTO;
const char *current_fp_model = "auto";

// Null-terminated array made once by the initialiser and not freed, since the "disassembler"
// command and its callback go on reading it. The entries are the pointers that get_arm_regnames
// handed out, and an index here is also the option number that set_arm_regname_option takes.
const char **valid_disassembly_styles;
int num_disassembly_options;
// Points at one of the entries of valid_disassembly_styles, not at a copy of the text; the
// callback relies on that when it compares pointers.
const char *disassembly_style;

// The subcommand lists of "set arm" and "show arm". The initialiser passes their addresses along
// with each subcommand it adds, and the two prefix commands print from them.
cmd_list_element *setarmcmdlist;
cmd_list_element *showarmcmdlist;

// Set by the initialiser and used by arm_kvtarch_init in place of a description that has no
// registers.
const target_desc *tdesc_arm_with_m;
// The help of "set arm disassembler", made once.
char *disassembly_help;

// ---- Registers ----

const char *const arm_register_names[] = {
    "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12",
    "sp", "lr", "pc", "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "fps", "cpsr"};

// Names for the first 32 pseudo registers, which follow directly after the raw ones;
// arm_register_name subtracts the raw register count to index this table.
const char *const vfp_pseudo_names[] = {
    "s0",  "s1",  "s2",  "s3",  "s4",  "s5",  "s6",  "s7",  "s8",  "s9",  "s10",
    "s11", "s12", "s13", "s14", "s15", "s16", "s17", "s18", "s19", "s20", "s21",
    "s22", "s23", "s24", "s25", "s26", "s27", "s28", "s29", "s30", "s31"};

// Names for the 16 pseudo registers after the single-precision ones, so q0 stands 32 places past
// the end of the raw registers.
const char *const neon_pseudo_names[] = {"q0", "q1", "q2",  "q3",  "q4",  "q5",  "q6",  "q7",
                                         "q8", "q9", "q10", "q11", "q12", "q13", "q14", "q15"};

// One extra user-visible name for a core register. The address of an entry serves as the baton of
// value_of_arm_user_reg, so the entries must outlive the architectures they are registered with.
struct arm_register_alias {
  const char *name;
  int regnum;
};

// Several names may share a number: v6, sb and tr are all register 9, v4 and wr are both 7, and v8
// and fp are both 11. The assertion after the table makes a change in its length a deliberate one.
const arm_register_alias arm_register_aliases[] = {
    {"r0", 0},   {"r1", 1},   {"r2", 2},   {"r3", 3},   {"r4", 4},   {"r5", 5},
    {"r6", 6},   {"r7", 7},   {"r8", 8},   {"r9", 9},   {"r10", 10}, {"r11", 11},
    {"r12", 12}, {"r13", 13}, {"r14", 14}, {"r15", 15}, {"a1", 0},   {"a2", 1},
    {"a3", 2},   {"a4", 3},   {"v1", 4},   {"v2", 5},   {"v3", 6},   {"v4", 7},
    {"v5", 8},   {"v6", 9},   {"v7", 10},  {"v8", 11},  {"sb", 9},   {"tr", 9},
    {"ip", 12},  {"sp", 13},  {"lr", 14},  {"pc", 15},  {"sl", 10},  {"fp", 11},
    {"wr", 7}};
static_assert(sizeof(arm_register_aliases) / sizeof(arm_register_aliases[0]) == 37);

// Called when an alias is evaluated. The baton is the table entry given to user_reg_add, and the
// value is read in the frame passed in, so "fp" in an outer frame gives r11 as it was there.
value *value_of_arm_user_reg(frame_record *frame, const void *baton) {
  return value_of_register(static_cast<const arm_register_alias *>(baton)->regnum, frame);
}

// ---- Setting callbacks ----

void arm_update_current_architecture(void) {
  // Nothing to redo while the current architecture is not ARM.
  if (kvtarch_oxl_arch_info(target_kvtarch)->arch != oxl_arch_arm)
    return;
  // An info with nothing but its initial values asks for the current architecture to be chosen
  // again. The new settings travel through the globals that arm_kvtarch_init reads, which is why
  // the callbacks store them before they call this function.
  kvtarch_info info;
  kvtarch_info_init(&info);
  // No architecture for the current target means the settings and the target can't be reconciled,
  // and this is treated as an internal error, not as a user mistake.
  if (!kvtarch_update_p(info))
    internal_error(__FILE__, __LINE__, "could not update architecture");
}

// Runs for a bare "set arm": nothing is changed, and the subcommands are listed instead.
void set_arm_command(char *, int) {
  printf_unfiltered(_("\"set arm\" must be followed by an apporpriate subcommand.\n"));
  help_list(setarmcmdlist, "set arm ", all_commands, kvt_stdout);
}

// A bare "show arm" prints the values of the settings in the show list.
void show_arm_command(char *, int from_tty) { cmd_show_list(showarmcmdlist, from_tty, ""); }

// Passes the new style on to the disassembler by its index. Pointers are compared, not text, so
// the variable must hold an entry of the list itself, as the initialiser takes care to store.
void set_disassembly_style_sfunc(char *, int, cmd_list_element *) {
  // The setting holds one of the list's own strings.
  for (int i = 0; i < num_disassembly_options; i++)
    if (disassembly_style == valid_disassembly_styles[i]) {
      set_arm_regname_option(i);
      return;
    }
  // Reached only if the variable holds a pointer from outside the list.
  kvt_assert(0 && "a disassembly style of the list");
}

// Translates the string the command stored into the enum, then has the architecture chosen again.
// The loop starts at auto, so "set arm abi auto" gives the choice back to the executable.
void arm_set_abi(char *, int, cmd_list_element *) {
  for (int i = ARM_ABI_AUTO; i != ARM_ABI_LAST; i++)
    if (strcmp(arm_abi_string, arm_abi_strings[i]) == 0) {
      // Must come before the update, as arm_kvtarch_init reads this global while the update runs.
      arm_abi_global = static_cast<enum arm_abi_kind>(i);
      arm_update_current_architecture();
      return;
    }
  // The enum command is given the same table as its list of values, so a miss here means that the
  // table and the enum have drifted apart.
  internal_error(__FILE__, __LINE__, _("Invalid ABI accepted: %s."), arm_abi_string);
}

// The counterpart of arm_set_abi for "set arm fpu": store the enum first, then choose the
// architecture again.
void set_fp_model_sfunc(char *, int, cmd_list_element *) {
  for (int i = ARM_FLOAT_AUTO; i != ARM_FLOAT_LAST; i++)
    if (strcmp(current_fp_model, fp_model_strings[i]) == 0) {
      arm_fp_model = static_cast<enum arm_float_model>(i);
      arm_update_current_architecture();
      return;
    }
  internal_error(__FILE__, __LINE__, _("Invalid fp model accepted: %s."), current_fp_model);
}

// The pc's address bits and the ARM or Thumb decision the frames were
// worked out with change: the frames are worked out again.
void arm_unwinding_setting_sfunc(char *, int, cmd_list_element *) { reinit_frame_cache(); }

// The show functions ask this before they read the tdep of the target's architecture, whose layout
// is ARM's only when the architecture is ARM.
bool target_arch_is_arm(void) {
  return kvtarch_oxl_arch_info(target_kvtarch)->arch == oxl_arch_arm;
}

// With "auto" in force on an ARM target, the ABI in use is shown as well. That ABI is never itself
// "auto", because arm_kvtarch_init replaces a leftover auto with APCS before it returns a new
// record.
void arm_show_abi(ui_file *file, int, cmd_list_element *, const char *) {
  if (arm_abi_global == ARM_ABI_AUTO && target_arch_is_arm())
    fprintf_filtered(file, _("The current ARM ABI is \"auto\" (currently \"%s\").\n"),
                     arm_abi_strings[kvtarch_tdep(target_kvtarch)->arm_abi]);
  else
    fprintf_filtered(file, _("The current ARM ABI is \"%s\".\n"), arm_abi_string);
}

// Works like arm_show_abi; the model in use is likewise settled by arm_kvtarch_init, with softfpa
// as the last resort.
void show_fp_model(ui_file *file, int, cmd_list_element *, const char *) {
  if (arm_fp_model == ARM_FLOAT_AUTO && target_arch_is_arm())
    fprintf_filtered(file,
                     _("The current ARM floating point model is \"auto\" (currently \"%s\").\n"),
                     fp_model_strings[kvtarch_tdep(target_kvtarch)->fp_model]);
  else
    fprintf_filtered(file, _("The current ARM floating point model is \"%s\".\n"),
                     fp_model_strings[arm_fp_model]);
}

void arm_show_fallback_mode(ui_file *file, int, cmd_list_element *, const char *) {
  fprintf_filtered(
      file, _("The current execution mode assumed (when symbols are unavailable) is \"%s\".\n"),
      arm_fallback_mode_string);
}

void arm_show_force_mode(ui_file *file, int, cmd_list_element *, const char *) {
  fprintf_filtered(
      file,
      _("The current execution mode assumed (even when symbols are available) is \"%s\".\n"),
      arm_force_mode_string);
}

// ---- The family ----

void arm_dump_tdep(kvtarch *arch, ui_file *file) {
  // An architecture may come without a tdep, in which case there is nothing to print.
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  if (tdep == nullptr)
    return;
  fprintf_unfiltered(file, _("arm_dump_tdep: Lowest pc = 0x%lx"),
                     static_cast<unsigned long>(tdep->lowest_pc));
}

// Speaks up only for files whose header carries the ARM-specific OS ABI value; for others it
// answers "unknown", which leaves the decision to other sniffers. For ARM files the ABI tag note
// sections are searched, and the result stays unknown if none of them says more.
enum kvt_osabi arm_elf_osabi_sniffer(oxl *abfd) {
  if (elf_elfheader(abfd)->e_ident[EI_OSABI] != ELFOSABI_ARM)
    return KVT_OSABI_UNKNOWN;
  enum kvt_osabi osabi = KVT_OSABI_UNKNOWN;
  oxl_map_over_sections(abfd, generic_elf_osabi_sniff_abi_tag_sections, &osabi);
  return osabi;
}

// The little-endian ARM bytes are the big-endian ones in reverse order. The Thumb instruction has
// two equal bytes, so its two tables match. Which set is used depends on the byte order of code,
// not of data.
const unsigned char arm_default_arm_le_breakpoint[] = {0xFE, 0xDE, 0xFF, 0xE7};
const unsigned char arm_default_arm_be_breakpoint[] = {0xE7, 0xFF, 0xDE, 0xFE};
const unsigned char arm_default_thumb_le_breakpoint[] = {0xBE, 0xBE};
const unsigned char arm_default_thumb_be_breakpoint[] = {0xBE, 0xBE};

// EABI build attributes the selection reads.
enum { Tag_CPU_arch = 6, Tag_CPU_arch_profile = 7, Tag_ABI_VFP_args = 28 };
// Masks and values for e_flags. The EABI version sits in the top byte, so flags of 0x05000400 give
// version 5 after masking, and the 0x400 that remains is the VFP bit.
enum { EF_ARM_EABIMASK = 0xFF000000, EF_ARM_EABI_UNKNOWN = 0, EF_ARM_EABI_VER4 = 0x04000000,
       EF_ARM_EABI_VER5 = 0x05000000, EF_ARM_SOFT_FLOAT = 0x200, EF_ARM_VFP_FLOAT = 0x400,
       EF_ARM_BE8 = 0x00800000 };

// Finds or makes the architecture record for the given info. An explicit setting wins over the
// executable, and what neither decides stays auto until the defaults near the end. The info is a
// by-value copy, so changes to it here reach the lookup and the allocation but not the caller.
// Null is returned when the target description fails validation.
kvtarch *arm_kvtarch_init(kvtarch_info info, kvtarch_list *arches) {
  enum arm_abi_kind arm_abi = arm_abi_global;
  enum arm_float_model fp_model = arm_fp_model;
  const target_desc *tdesc = info.target_desc;

  // The executable is consulted only when the user left the ABI on auto and there is an executable
  // at all.
  if (arm_abi == ARM_ABI_AUTO && info.aoxl != nullptr) {
    switch (info.aoxl->target->flavour) {
    // These formats are taken as APCS on sight; no header field is consulted.
    case oxl_target_aout_flavour:
    case oxl_target_coff_flavour:
      arm_abi = ARM_ABI_APCS;
      break;
    case oxl_target_elf_flavour: {
      const elf_internal_ehdr *ehdr = elf_elfheader(info.aoxl);
      int ei_osabi = ehdr->e_ident[EI_OSABI];
      if (ei_osabi == ELFOSABI_ARM) {
        arm_abi = ARM_ABI_APCS;
      } else if (ei_osabi == ELFOSABI_NONE) {
        // An ELF file with no OS ABI of its own is judged by its EABI version. For flags of
        // 0x05000000 the masked value is version 5, and so AAPCS; for 0 it is the unknown version,
        // and so APCS.
        unsigned long eabi_ver = ehdr->e_flags & EF_ARM_EABIMASK;
        switch (eabi_ver) {
        case EF_ARM_EABI_UNKNOWN:
          arm_abi = ARM_ABI_APCS;
          break;
        case EF_ARM_EABI_VER4:
        case EF_ARM_EABI_VER5:
          arm_abi = ARM_ABI_AAPCS;
          // The attribute tells how floating-point arguments are passed: 0 in core registers,
          // which maps to softvfp, and 1 in VFP registers, which maps to vfp. Other values leave
          // the model on auto for the flag test further down.
          if (fp_model == ARM_FLOAT_AUTO)
            switch (oxl_elf_get_obj_attr_int(info.aoxl, OBJ_ATTR_PROC, Tag_ABI_VFP_args)) {
            case 0:
              fp_model = ARM_FLOAT_SOFT_VFP;
              break;
            case 1:
              fp_model = ARM_FLOAT_VFP;
              break;
            default:
              break;
            }
          break;
        default:
          // Not fatal: the ABI stays auto, so it can match an existing record or else becomes
          // APCS.
          warning(_("unknown ARM EABI version 0x%x"), static_cast<unsigned>(eabi_ver));
          break;
        }
        // A description that came with the target takes precedence. Only without one do the build
        // attributes decide whether the built-in M-profile registers stand in. The replacement is
        // kept in the local variable and not in info, which matters to the lookup below.
        if (!tdesc_has_registers(tdesc)) {
          unsigned arch = oxl_elf_get_obj_attr_int(info.aoxl, OBJ_ATTR_PROC, Tag_CPU_arch);
          unsigned profile =
              oxl_elf_get_obj_attr_int(info.aoxl, OBJ_ATTR_PROC, Tag_CPU_arch_profile);
          if (arch == 11 || arch == 12 || profile == 'M')
            tdesc = tdesc_arm_with_m;
        }
      }
      // Second source for the model, used when neither the user nor the attribute has settled it.
      // The two flags are read as a pair: 0x400 alone is vfp, 0x200 alone softfpa, both together
      // softvfp, and neither leaves auto.
      if (fp_model == ARM_FLOAT_AUTO) {
        switch (ehdr->e_flags & (EF_ARM_SOFT_FLOAT | EF_ARM_VFP_FLOAT)) {
        case EF_ARM_VFP_FLOAT:
          fp_model = ARM_FLOAT_VFP;
          break;
        case EF_ARM_SOFT_FLOAT | EF_ARM_VFP_FLOAT:
          fp_model = ARM_FLOAT_SOFT_VFP;
          break;
        case EF_ARM_SOFT_FLOAT:
          fp_model = ARM_FLOAT_SOFT_FPA;
          break;
        default:
          break;
        }
      }
      // In a BE8 image data is big-endian but instructions are little-endian, so only the code
      // byte order changes. It must be set before the lookup and before the breakpoint choice, as
      // both read it.
      if (ehdr->e_flags & EF_ARM_BE8)
        info.byte_order_for_code = OXL_ENDIAN_LITTLE;
      break;
    }
    default:
      break;
    }
  }

  // Value-initialised, so every feature flag starts at zero and arm_validate_tdesc needs only to
  // set those it finds.
  struct kvtarch_tdep features{};
  tdesc_arch_data *tdesc_data = nullptr;
  if (tdesc_has_registers(tdesc)) {
    if (!arm_validate_tdesc(tdesc, &features, &tdesc_data))
      return nullptr;
  } else {
    // Without any description the classic register set is assumed, which includes the FPA
    // registers.
    features.have_fpa_registers = 1;
  }

  // An equal record made earlier.  The candidate search leaves out the
  // code byte order, which decides the breakpoint bytes, so it is compared
  // here: a BE8 image must not get the breakpoints of big-endian code.
  for (kvtarch_list *best = kvtarch_list_lookup_by_info(arches, &info); best != nullptr;
       best = kvtarch_list_lookup_by_info(best->next, &info)) {
    // A request still on auto accepts whatever the earlier record settled on, while a definite one
    // must match exactly. Asking for AAPCS with the model on auto, for instance, can reuse an
    // AAPCS record with softvfp but not an APCS one.
    struct kvtarch_tdep *tdep = kvtarch_tdep(best->kvtarch);
    if (arm_abi != ARM_ABI_AUTO && arm_abi != tdep->arm_abi)
      continue;
    if (fp_model != ARM_FLOAT_AUTO && fp_model != tdep->fp_model)
      continue;
    // The M-profile description may have been put in locally, without info showing it, so the
    // search by info can't tell such a record from an ordinary one.
    if (tdep->is_m != features.is_m)
      continue;
    if (kvtarch_byte_order_for_code(best->kvtarch) != info.byte_order_for_code)
      continue;
    // The earlier record was set up with register data of its own, so the data just allocated by
    // the validation has no further user and is released here.
    if (tdesc_data != nullptr)
      tdesc_data_cleanup(tdesc_data);
    return best->kvtarch;
  }

  // Copies the features found above into a tdep that lives on with the record; the settings
  // follow, possibly still auto, so that the OS ABI handler can see or fill them.
  struct kvtarch_tdep *tdep = new struct kvtarch_tdep(features);
  kvtarch *arch = kvtarch_alloc(&info, tdep);
  tdep->arm_abi = arm_abi;
  tdep->fp_model = fp_model;

  switch (info.byte_order_for_code) {
  case OXL_ENDIAN_BIG:
    tdep->arm_breakpoint = arm_default_arm_be_breakpoint;
    tdep->arm_breakpoint_size = sizeof(arm_default_arm_be_breakpoint);
    tdep->thumb_breakpoint = arm_default_thumb_be_breakpoint;
    tdep->thumb_breakpoint_size = sizeof(arm_default_thumb_be_breakpoint);
    break;
  case OXL_ENDIAN_LITTLE:
    tdep->arm_breakpoint = arm_default_arm_le_breakpoint;
    tdep->arm_breakpoint_size = sizeof(arm_default_arm_le_breakpoint);
    tdep->thumb_breakpoint = arm_default_thumb_le_breakpoint;
    tdep->thumb_breakpoint_size = sizeof(arm_default_thumb_le_breakpoint);
    break;
  default:
    // Only big and little are valid here, since a record without breakpoint bytes could not be
    // used to set breakpoints.
    internal_error(__FILE__, __LINE__, _("arm_kvtarch_init: bad byte order for float format"));
  }

  set_kvtarch_char_signed(arch, 0);
  set_kvtarch_max_insn_length(arch, 4 * 8);
  tdep->lowest_pc = 0x20;
  // Negative means that the place of the pc in a jmp_buf is unknown. An OS ABI handler may supply
  // it, and the longjmp method is installed further down only if one did.
  tdep->jb_pc = -1;
  tdep->struct_return = reg_struct_return;

  set_kvtarch_push_dummy_call(arch, arm_push_dummy_call);
  set_kvtarch_frame_align(arch, arm_frame_align);
  set_kvtarch_write_pc(arch, arm_write_pc);
  set_kvtarch_dummy_id(arch, arm_dummy_id);
  set_kvtarch_unwind_pc(arch, arm_unwind_pc);
  set_kvtarch_unwind_sp(arch, arm_unwind_sp);
  frame_base_set_default(arch, &arm_normal_base);
  set_kvtarch_smash_text_address(arch, arm_smash_text_address);
  set_kvtarch_addr_bits_remove(arch, arm_addr_bits_remove);
  set_kvtarch_skip_prologue(arch, arm_skip_prologue);
  set_kvtarch_in_function_epilogue_p(arch, arm_in_function_epilogue_p);
  set_kvtarch_skip_trampoline_code(arch, arm_skip_stub);
  set_kvtarch_fetch_pointer_argument(arch, arm_fetch_pointer_argument);
  set_kvtarch_inner_than(arch, core_addr_lessthan);
  set_kvtarch_breakpoint_from_pc(arch, arm_breakpoint_from_pc);
  set_kvtarch_remote_breakpoint_from_pc(arch, arm_remote_breakpoint_from_pc);
  // A watchpoint stops before the access (hardware and emulators alike):
  // the access is stepped with the watchpoints out before the value is
  // compared, else an unchanged value would resume into the same store.
  set_kvtarch_have_nonsteppable_watchpoint(arch, 1);
  set_kvtarch_deprecated_fp_regnum(arch, ARM_FP_REGNUM);
  set_kvtarch_sp_regnum(arch, ARM_SP_REGNUM);
  set_kvtarch_pc_regnum(arch, ARM_PC_REGNUM);
  // Counts the raw registers. Pseudo register numbers begin at the architecture's register count,
  // which arm_register_name therefore asks for instead of using the constant, as it can differ
  // once a description is in use.
  set_kvtarch_num_regs(arch, ARM_NUM_REGS);
  set_kvtarch_register_type(arch, arm_register_type);
  if (tdep->have_fpa_registers)
    set_kvtarch_print_float_info(arch, arm_print_float_info);
  set_kvtarch_dwarf2_reg_to_regnum(arch, arm_dwarf_reg_to_regnum);
  set_kvtarch_register_sim_regno(arch, arm_register_sim_regno);
  set_kvtarch_register_name(arch, arm_register_name);
  set_kvtarch_return_value(arch, arm_return_value);
  set_kvtarch_print_insn(arch, kvt_print_insn_arm);
  set_kvtarch_elf_make_msymbol_special(arch, arm_elf_make_msymbol_special);
  set_kvtarch_coff_make_msymbol_special(arch, arm_coff_make_msymbol_special);
  set_kvtarch_record_special_symbol(arch, arm_record_special_symbol);
  set_kvtarch_adjust_breakpoint_address(arch, arm_adjust_breakpoint_address);
  set_kvtarch_vbit_in_delta(arch, 1);

  // Placed after the defaults above so that an OS ABI handler can override them, and before the
  // steps below that depend on its choices, such as jb_pc, the ABI and the floating-point model.
  kvtarch_init_osabi(info, arch);

  // The stub unwinder first, then call-frame information, then prologue
  // analysis for code without it.
  frame_unwind_append_unwinder(arch, &arm_stub_unwind);
  arm_install_dwarf2_unwinders(arch);
  frame_unwind_append_unwinder(arch, &arm_prologue_unwind);

  // What is still auto after the settings, the executable and the OS ABI handler gets its default
  // here. It can't be done earlier without hiding from the handler that the choice was open, nor
  // later, since the double format depends on the model.
  if (tdep->arm_abi == ARM_ABI_AUTO)
    tdep->arm_abi = ARM_ABI_APCS;
  if (tdep->fp_model == ARM_FLOAT_AUTO)
    tdep->fp_model = ARM_FLOAT_SOFT_FPA;

  if (tdep->jb_pc >= 0)
    set_kvtarch_get_longjmp_target(arch, arm_get_longjmp_target);

  set_kvtarch_float_format(arch, floatformats_ieee_single);
  // The FPA models store the more significant word of a double first even on a little-endian
  // target. There 1.0 (0x3FF0000000000000) lies in memory as 00 00 F0 3F 00 00 00 00, while the
  // pure-endian format gives 00 00 00 00 00 00 F0 3F. A long double has the same format as a
  // double in both cases.
  if (tdep->fp_model == ARM_FLOAT_SOFT_FPA || tdep->fp_model == ARM_FLOAT_FPA) {
    set_kvtarch_double_format(arch, floatformats_ieee_double_littlebyte_bigword);
    set_kvtarch_long_double_format(arch, floatformats_ieee_double_littlebyte_bigword);
  } else {
    set_kvtarch_double_format(arch, floatformats_ieee_double);
    set_kvtarch_long_double_format(arch, floatformats_ieee_double);
  }

  // 32 single-precision views, plus 16 quad views when NEON pseudos are wanted: 48 in all. The
  // counts must agree with the ranges arm_register_name tests. NEON pseudos don't occur without
  // the VFP ones, because the validation sets their flag only when the other is set.
  if (tdep->have_vfp_pseudos) {
    set_kvtarch_num_pseudo_regs(arch, tdep->have_neon_pseudos ? 48 : 32);
    set_kvtarch_pseudo_register_read(arch, arm_pseudo_read);
    set_kvtarch_pseudo_register_write(arch, arm_pseudo_write);
  }

  // Present only if a description was validated, which includes the built-in M-profile one. The
  // pseudo register names are given separately, as the description covers raw registers only.
  if (tdesc_data != nullptr) {
    set_tdesc_pseudo_register_name(arch, arm_register_name);
    tdesc_use_registers(arch, tdesc, tdesc_data);
    // The description's types give way to ours for the registers we know.
    set_kvtarch_register_type(arch, arm_register_type);
  }

  // The loop variable must be a reference: its address is kept as the baton, and the address of a
  // copy would dangle after the loop.
  for (const arm_register_alias &alias : arm_register_aliases)
    user_reg_add(arch, alias.name, value_of_arm_user_reg, &alias);

  return arch;
}

// The M-profile register set, for v7-M executables without a description.
const target_desc *make_tdesc_arm_with_m(void) {
  target_desc *result = allocate_target_description();
  // Must be the very name arm_validate_tdesc searches for, as this description goes through the
  // same validation as one sent by a target. It has no FPA feature, so such a record ends up
  // without FPA registers.
  tdesc_feature *feature = tdesc_create_feature(result, "org.zuk.kvt.arm.m-profile");
  for (int i = 0; i <= 12; i++)
    tdesc_create_reg(feature, arm_register_names[i], i, 1, nullptr, 32, "int");
  tdesc_create_reg(feature, "sp", 13, 1, nullptr, 32, "data_ptr");
  tdesc_create_reg(feature, "lr", 14, 1, nullptr, 32, "int");
  tdesc_create_reg(feature, "pc", 15, 1, nullptr, 32, "code_ptr");
  // Takes number 25, the place of cpsr in arm_register_names, and so the status register keeps one
  // number in both profiles. The validation asks for it by the name "xpsr".
  tdesc_create_reg(feature, "xpsr", 25, 1, nullptr, 32, "int");
  return result;
}

// Lets the disassembler ask whether an address holds Thumb code; the application data it passes
// back must be the architecture.
bool pc_is_thumb_hook(void *application_data, dis_vma addr) {
  return arm_pc_is_thumb(static_cast<kvtarch *>(application_data), addr) != 0;
}

} // namespace

// ---- Registers ----

const char *arm_register_name(kvtarch *arch, int i) {
  // Pseudo registers are tried first, as their numbers start where the raw ones end. With N raw
  // registers, N + 5 is s5 and N + 35 is q3, as 35 - 32 = 3. The lower bound in the second test
  // keeps an s number from being taken for a q one.
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  int num_regs = kvtarch_num_regs(arch);
  if (i >= num_regs && tdep->have_vfp_pseudos && i < num_regs + 32)
    return vfp_pseudo_names[i - num_regs];
  if (i >= num_regs + 32 && tdep->have_neon_pseudos && i < num_regs + 48)
    return neon_pseudo_names[i - num_regs - 32];
  if (i >= 0 && i <= ARM_PS_REGNUM)
    return arm_register_names[i];
  // The empty string stands for numbers without a name here, such as raw registers above cpsr;
  // names from a description don't come from this function.
  return "";
}

int arm_register_sim_regno(kvtarch *arch, int regnum) {
  // Pseudo registers have no simulator number and must not be passed in.
  kvt_assert(regnum >= 0 && regnum < kvtarch_num_regs(arch));
  // The simulator numbers the MaverickCrunch registers before the
  // iWMMXt ones.
  if (regnum >= ARM_WR0_REGNUM && regnum <= ARM_WCGR7_REGNUM)
    return regnum - ARM_WR0_REGNUM + 43;
  // Below the iWMMXt block the two numberings agree. Inside the block the first register becomes
  // 43 and the sixth 48.
  if (regnum < ARM_WR0_REGNUM)
    return regnum;
  // Registers past the iWMMXt block (VFP and NEON ones from a target
  // description) are none of the simulator's.
  if (regnum > ARM_WCGR7_REGNUM)
    return -1;
  internal_error(__FILE__, __LINE__, _("Bad REGNUM %d"), regnum);
}

// Maps a DWARF register number to ours, or to -1 if it falls in none of the ranges. Fixed
// registers are mapped by arithmetic: 100 is f4 and 114 is the third iWMMXt data register.
int arm_dwarf_reg_to_regnum(kvtarch *arch, int reg) {
  char name[16];
  if (reg >= 0 && reg <= 15)
    return reg;
  if (reg >= 16 && reg <= 23)
    return reg; // the old FPA numbering
  // Looked up by name because the number isn't fixed: s registers may be pseudo registers after
  // the raw ones, or registers the description lists itself. DWARF number 70 becomes "s6".
  if (reg >= 64 && reg <= 95) {
    snprintf(name, sizeof name, "s%d", reg - 64);
    return user_reg_map_name_to_regnum(arch, name, -1);
  }
  if (reg >= 96 && reg <= 103)
    return reg - 96 + ARM_F0_REGNUM;
  if (reg >= 104 && reg <= 111)
    return reg - 104 + ARM_WCGR0_REGNUM;
  if (reg >= 112 && reg <= 127)
    return reg - 112 + ARM_WR0_REGNUM;
  if (reg >= 192 && reg <= 199)
    return reg - 192 + ARM_WC0_REGNUM;
  // The VFP double registers, again by name, as they exist only when a description supplies them.
  // 260 becomes "d4".
  if (reg >= 256 && reg <= 287) {
    snprintf(name, sizeof name, "d%d", reg - 256);
    return user_reg_map_name_to_regnum(arch, name, -1);
  }
  return -1;
}

// The Thumb state bit sits at a different place in the M-profile status register, so code that
// tests or sets it must take the mask from here.
unsigned long arm_psr_thumb_bit(kvtarch *arch) {
  return kvtarch_tdep(arch)->is_m ? XPSR_T : CPSR_T;
}

// Decides by the status register as unwound for this frame, not by symbols, so it tells the state
// the frame really ran in.
int arm_frame_is_thumb(frame_record *frame) {
  ULONGEST cpsr = get_frame_register_unsigned(frame, ARM_PS_REGNUM);
  return (cpsr & arm_psr_thumb_bit(get_frame_arch(frame))) != 0;
}

// Checks the description against the features known here, numbers its registers in newly allocated
// data and records the findings in tdep, whose flags the caller must have cleared. On success the
// result is 1 and the caller owns *out. On failure it is 0, the data has been freed, *out is
// untouched and tdep may be partly filled.
int arm_validate_tdesc(const target_desc *tdesc, struct kvtarch_tdep *tdep, tdesc_arch_data **out) {
  static const char *const arm_sp_names[] = {"r13", "sp", nullptr};
  static const char *const arm_lr_names[] = {"r14", "lr", nullptr};
  static const char *const arm_pc_names[] = {"r15", "pc", nullptr};

  // One of the two core features is required. The ordinary one is tried first, so a description
  // with both isn't treated as M-profile.
  const tdesc_feature *feature = tdesc_find_feature(tdesc, "org.zuk.kvt.arm.core");
  if (feature == nullptr) {
    feature = tdesc_find_feature(tdesc, "org.zuk.kvt.arm.m-profile");
    if (feature == nullptr)
      return 0;
    tdep->is_m = 1;
  }

  tdesc_arch_data *data = tdesc_data_alloc();
  int valid_p = 1;
  // Results are gathered with &= and not by an early exit, so the registers are all numbered
  // before the single check at the end. Stack pointer, link register and pc may go by either of
  // two names.
  for (int i = 0; i < ARM_SP_REGNUM; i++)
    valid_p &= tdesc_numbered_register(feature, data, i, arm_register_names[i]);
  valid_p &= tdesc_numbered_register_choices(feature, data, ARM_SP_REGNUM, arm_sp_names);
  valid_p &= tdesc_numbered_register_choices(feature, data, ARM_LR_REGNUM, arm_lr_names);
  valid_p &= tdesc_numbered_register_choices(feature, data, ARM_PC_REGNUM, arm_pc_names);
  valid_p &= tdesc_numbered_register(feature, data, ARM_PS_REGNUM, tdep->is_m ? "xpsr" : "cpsr");
  if (!valid_p) {
    tdesc_data_cleanup(data);
    return 0;
  }

  // Optional, but if the feature is there it must be complete: one missing register rejects the
  // whole description.
  feature = tdesc_find_feature(tdesc, "org.zuk.kvt.arm.fpa");
  if (feature != nullptr) {
    valid_p = 1;
    for (int i = ARM_F0_REGNUM; i <= ARM_FPS_REGNUM; i++)
      valid_p &= tdesc_numbered_register(feature, data, i, arm_register_names[i]);
    if (!valid_p) {
      tdesc_data_cleanup(data);
      return 0;
    }
    tdep->have_fpa_registers = 1;
  }

  feature = tdesc_find_feature(tdesc, "org.zuk.kvt.xscale.iwmmxt");
  if (feature != nullptr) {
    // Laid out in the order of our register numbers from ARM_WR0_REGNUM on. The four empty strings
    // fill the gap between the named control registers and wCGR0, which therefore has index 24.
    static const char *const iwmmxt_names[] = {
        "wR0",  "wR1",  "wR2",   "wR3",   "wR4",   "wR5", "wR6", "wR7", "wR8", "wR9",
        "wR10", "wR11", "wR12",  "wR13",  "wR14",  "wR15", "wCID", "wCon", "wCSSF", "wCASF",
        "",     "",     "",      "",      "wCGR0", "wCGR1", "wCGR2", "wCGR3"};
    valid_p = 1;
    for (int i = ARM_WR0_REGNUM; i <= ARM_WR15_REGNUM; i++)
      valid_p &= tdesc_numbered_register(feature, data, i, iwmmxt_names[i - ARM_WR0_REGNUM]);
    // The control registers are optional.
    for (int i = ARM_WC0_REGNUM; i <= ARM_WCASF_REGNUM; i++)
      tdesc_numbered_register(feature, data, i, iwmmxt_names[i - ARM_WR0_REGNUM]);
    // Unlike the control registers before them, these four are required; index 24 is the first of
    // them.
    for (int i = ARM_WCGR0_REGNUM; i <= ARM_WCGR3_REGNUM; i++)
      valid_p &= tdesc_numbered_register(feature, data, i,
                                         iwmmxt_names[i - ARM_WCGR0_REGNUM + 24]);
    if (!valid_p) {
      tdesc_data_cleanup(data);
      return 0;
    }
  }

  feature = tdesc_find_feature(tdesc, "org.zuk.kvt.arm.vfp");
  if (feature != nullptr) {
    int i;
    // Stops at the first missing name, so i ends up as the number of registers in an unbroken run
    // from d0. With d0 to d15 present i is 16; with d7 missing it is 7, which is rejected below
    // even if higher ones exist.
    for (i = 0; i < 32; i++) {
      char name[16];
      snprintf(name, sizeof name, "d%d", i);
      if (!tdesc_numbered_register(feature, data, ARM_D0_REGNUM + i, name))
        break;
    }
    // Sixteen or thirty-two double registers, nothing in between.
    if (i != 16 && i != 32) {
      tdesc_data_cleanup(data);
      return 0;
    }
    tdep->have_vfp_registers = 1;
    // If the description lists s0 itself, the single registers are real ones and need no pseudo
    // versions.
    if (!tdesc_unnumbered_register(feature, "s0"))
      tdep->have_vfp_pseudos = 1;

    // NEON is looked for only inside a valid VFP feature, as its quad registers are views of the
    // doubles: sixteen of them need all 32.
    feature = tdesc_find_feature(tdesc, "org.zuk.kvt.arm.neon");
    if (feature != nullptr) {
      if (i != 32) {
        tdesc_data_cleanup(data);
        return 0;
      }
      tdep->have_neon = 1;
      // Quad pseudos are added only on top of the single ones, which keeps their fixed place 32
      // numbers after the first pseudo register.
      if (tdep->have_vfp_pseudos && !tdesc_unnumbered_register(feature, "q0"))
        tdep->have_neon_pseudos = 1;
    }
  }
  *out = data;
  return 1;
}

// Run once at start-up. Registers the family and its hooks, then builds the style list and help
// before the commands that point at them are added.
void _initialize_arm_tdep(void) {
  kvtarch_register(oxl_arch_arm, arm_kvtarch_init, arm_dump_tdep);
  kvtarch_register_osabi_sniffer(oxl_arch_arm, oxl_target_elf_flavour, arm_elf_osabi_sniffer);
  arm_set_pc_is_thumb_hook(pc_is_thumb_hook);
  arm_objfile_data_key = register_objfile_data_with_cleanup(nullptr, arm_objfile_data_free);

  // Architecture selection for an M-profile executable without a description reads this pointer,
  // so it has to be built before one is loaded.
  tdesc_arm_with_m = make_tdesc_arm_with_m();
  num_disassembly_options = get_arm_regname_num_options();

  add_setshow_prefix_cmds("arm", no_class, set_arm_command, _("Various ARM-specific commands."),
                          &setarmcmdlist, "set arm ", show_arm_command,
                          _("Various ARM-specific commands."), &showarmcmdlist, "show arm ");

  parse_arm_disassembler_option("reg-names-std");

  // One more slot than there are options, for the null that ends the list.
  valid_disassembly_styles = new const char *[num_disassembly_options + 1];
  std::string lines;
  for (int i = 0; i < num_disassembly_options; i++) {
    const char *setname, *setdesc;
    const char *const *regnames;
    get_arm_regnames(i, &setname, &setdesc, &regnames);
    valid_disassembly_styles[i] = setname;
    lines += std::string(setname) + " - " + setdesc + "\n";
    // Makes "std" the start value of the setting and of the disassembler alike. The pointer stored
    // is the one just put into the list, as the callback's comparison needs.
    if (strcmp(setname, "std") == 0) {
      disassembly_style = setname;
      set_arm_regname_option(i);
    }
  }
  valid_disassembly_styles[num_disassembly_options] = nullptr;

  // The help is put together at run time because the styles come from the disassembler's own
  // table; a style added there shows up here by itself.
  ui_file *stb = mem_fileopen();
  fprintf_unfiltered(stb, "%s%s%s", _("The valid values are:\n"), lines.c_str(),
                     _("The default is \"std\"."));
  // Kept for the life of the program, as the setting's help.
  disassembly_help = ui_file_xstrdup(stb, nullptr);
  ui_file_delete(stb);

  add_setshow_enum_cmd("disassembler", no_class, valid_disassembly_styles, &disassembly_style,
                       _("Set the disassembly style."), _("Show the disassembly style."),
                       disassembly_help, set_disassembly_style_sfunc, nullptr, &setarmcmdlist,
                       &showarmcmdlist);

  // Has no choice of architecture to redo, only frames, hence the frame callback and not one of
  // the setting callbacks that update the architecture.
  add_setshow_boolean_cmd("apcs32", no_class, &arm_apcs_32, _("Set usage of ARM 32-bit mode."),
                          _("Show usage of ARM 32-bit mode."),
                          _("When off, a 26-bit PC will be used."), arm_unwinding_setting_sfunc,
                          nullptr, &setarmcmdlist, &showarmcmdlist);

  add_setshow_enum_cmd("fpu", no_class, fp_model_strings, &current_fp_model,
                       _("Set the floating point type."), _("Show the floating point type."),
                       _("auto - Determine the FP typefrom the OS-ABI.\n"
                         "softfpa - Software FP, mixed-endian doubles on little-endian ARMs.\n"
                         "fpa - FPA co-processor (XQR compiled).\n"
                         "softvfp - Software FP with pure-endian doubles.\n"
                         "vfp - VFP co-processor."),
                       set_fp_model_sfunc, show_fp_model, &setarmcmdlist, &showarmcmdlist);

  // The last two function arguments run after the string has been stored and when the setting is
  // shown; arm_set_abi relies on finding the new value in arm_abi_string.
  add_setshow_enum_cmd("abi", class_support, arm_abi_strings, &arm_abi_string,
                       _("Set the ABI."), _("Show the ABI."), nullptr, arm_set_abi, arm_show_abi,
                       &setarmcmdlist, &showarmcmdlist);

  add_setshow_enum_cmd("fallback-mode", class_support, arm_mode_strings,
                       &arm_fallback_mode_string,
                       _("Set the mode assumed when symbols are unavailable."),
                       _("Show the mode assumed when symbols are unavailable."), nullptr,
                       arm_unwinding_setting_sfunc, arm_show_fallback_mode, &setarmcmdlist,
                       &showarmcmdlist);
  // Like the fallback mode, a change here can turn the ARM or Thumb decision for code already
  // unwound, so cached frames are dropped.
  add_setshow_enum_cmd("force-mode", class_support, arm_mode_strings, &arm_force_mode_string,
                       _("Set the mode assumed even when symbols are available."),
                       _("Show the mode assumed even when symbols are available."), nullptr,
                       arm_unwinding_setting_sfunc, arm_show_force_mode, &setarmcmdlist,
                       &showarmcmdlist);

  add_setshow_boolean_cmd("arm", class_maintenance, &arm_debug, _("Set ARM debugging."),
                          _("Show ARM debugging."),
                          _("When on, arm-specific debugging is enabled."), nullptr, nullptr,
                          &setdebuglist, &showdebuglist);
}
