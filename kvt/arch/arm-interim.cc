// INTERIM ARM family, until the ARM architecture support lands: one record
// per entry, byte order and OS ABI, with the classic 26 registers (r0-r15,
// the FPA registers f0-f7, fps and cpsr), the ARM breakpoint instruction
// and the disassembler.  Prologue analysis, Thumb, calls, unwinding and the
// ARM settings come with the real family.
#include "kvt/arch/arch-utils.h"
#include "kvt/value/doublest.h"
#include "kvt/value/kvttypes.h"
#include "opcodes/dis-asm.h"
#include "oxl/elf.h"

namespace {

enum { ARM_SP_REGNUM = 13, ARM_LR_REGNUM = 14, ARM_PC_REGNUM = 15, ARM_F0_REGNUM = 16,
       ARM_FPS_REGNUM = 24, ARM_PS_REGNUM = 25, ARM_NUM_REGS = 26 };

const char *const arm_register_names[ARM_NUM_REGS] = {
    "r0", "r1", "r2",  "r3",  "r4", "r5", "r6", "r7", "r8", "r9",  "r10", "r11",  "r12",
    "sp", "lr", "pc",  "f0",  "f1", "f2", "f3", "f4", "f5", "f6",  "f7",  "fps",  "cpsr"};

const char *arm_register_name(kvtarch *, int regnum) {
  if (regnum >= 0 && regnum < ARM_NUM_REGS)
    return arm_register_names[regnum];
  return "";
}

// The types live on the record's pool: one set per record.
struct arm_types {
  type *int32;
  type *ext;
};
struct kvtarch_data *arm_types_data;

type *arm_register_type(kvtarch *arch, int regnum) {
  arm_types *types = static_cast<arm_types *>(kvtarch_data(arch, arm_types_data));
  if (regnum >= ARM_F0_REGNUM && regnum < ARM_FPS_REGNUM)
    return types->ext;
  return types->int32;
}

CORE_ADDR arm_skip_prologue(kvtarch *, CORE_ADDR pc) { return pc; }

const unsigned char arm_le_breakpoint[] = {0xFE, 0xDE, 0xFF, 0xE7};
const unsigned char arm_be_breakpoint[] = {0xE7, 0xFF, 0xDE, 0xFE};

const unsigned char *arm_breakpoint_from_pc(kvtarch *arch, CORE_ADDR *, int *lenptr) {
  *lenptr = 4;
  return kvtarch_byte_order_for_code(arch) == OXL_ENDIAN_BIG ? arm_be_breakpoint
                                                             : arm_le_breakpoint;
}

int arm_print_insn(dis_vma vma, disassemble_info *info) { return kvt_print_insn_arm(vma, info); }

void *arm_types_post(kvtarch *) { return nullptr; }

kvtarch *arm_kvtarch_init(kvtarch_info info, kvtarch_list *arches) {
  kvtarch_list *best = kvtarch_list_lookup_by_info(arches, &info);
  if (best != nullptr)
    return best->kvtarch;
  kvtarch *arch = kvtarch_alloc(&info, nullptr);
  arm_types *types = KVTARCH_OBSTACK_ZALLOC(arch, arm_types);
  types->int32 = arch_integer_type(arch, 32, 0, "int");
  types->ext = arch_float_type(arch, 96, "builtin_type_arm_ext", floatformats_arm_ext);
  deprecated_set_kvtarch_data(arch, arm_types_data, types);

  set_kvtarch_num_regs(arch, ARM_NUM_REGS);
  set_kvtarch_sp_regnum(arch, ARM_SP_REGNUM);
  set_kvtarch_pc_regnum(arch, ARM_PC_REGNUM);
  set_kvtarch_ps_regnum(arch, ARM_PS_REGNUM);
  set_kvtarch_register_name(arch, arm_register_name);
  set_kvtarch_register_type(arch, arm_register_type);
  set_kvtarch_skip_prologue(arch, arm_skip_prologue);
  set_kvtarch_inner_than(arch, core_addr_lessthan);
  set_kvtarch_breakpoint_from_pc(arch, arm_breakpoint_from_pc);
  set_kvtarch_print_insn(arch, arm_print_insn);
  kvtarch_init_osabi(info, arch);
  return arch;
}

enum kvt_osabi arm_elf_osabi_sniffer(oxl *abfd) {
  enum kvt_osabi osabi = KVT_OSABI_UNKNOWN;
  if (elf_elfheader(abfd)->e_ident[EI_OSABI] == ELFOSABI_ARM)
    oxl_map_over_sections(abfd, generic_elf_osabi_sniff_abi_tag_sections, &osabi);
  return osabi;
}

} // namespace

void _initialize_arm_tdep(void) {
  // A slot filled by the family initialiser itself.
  arm_types_data = kvtarch_data_register_post_init(arm_types_post);
  kvtarch_register(oxl_arch_arm, arm_kvtarch_init, nullptr);
  kvtarch_register_osabi_sniffer(oxl_arch_arm, oxl_target_elf_flavour, arm_elf_osabi_sniffer);
}
