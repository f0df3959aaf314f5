// Displaced stepping of ARM instructions: the instruction is rewritten to
// run at a scratch address (registers that held the pc are given to r0-r4
// for the copy), run there, and its effect is then fixed up as if it had
// run in place.  And the target of a longjmp, from the jump buffer r0
// points at.  Neither is installed by the ARM initialiser: both are
// offered for targets that can use them.
#include "kvt/arm/arm-tdep.h"
#include "kvt/arm/insn-fields.h"

#include <cstring>

#include "kvt/arch/regcache.h"
#include "kvt/frame/frame.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/value/value.h"

namespace {

using namespace arm_insn_fields;

constexpr uint32_t ARM_NOP = 0xe1a00000;
constexpr int DISPLACED_MODIFIED_INSNS = 8;

// How a value written to the pc takes effect.
enum pc_write_style { BRANCH_WRITE_PC, BX_WRITE_PC, LOAD_WRITE_PC, ALU_WRITE_PC, CANNOT_WRITE_PC };

} // namespace

struct displaced_step_closure {
  ULONGEST tmp[16];
  int rd;
  int wrote_to_pc;
  union {
    struct {
      int xfersize;
      int rn;
      unsigned int immed : 1;
      unsigned int writeback : 1;
      unsigned int restore_r4 : 1;
    } ldst;
    struct {
      unsigned long dest;
      unsigned int link : 1;
      unsigned int exchange : 1;
      unsigned int cond : 4;
    } branch;
    struct {
      int regmask;
      int rn;
      CORE_ADDR xfer_addr;
      unsigned int load : 1;
      unsigned int user : 1;
      unsigned int increment : 1;
      unsigned int before : 1;
      unsigned int writeback : 1;
      unsigned int cond : 4;
    } block;
    struct {
      unsigned int immed : 1;
    } preload;
    struct {
      // The OS's own treatment of a system call, when it has one.
      int (*copy_svc_os)(kvtarch *arch, uint32_t insn, CORE_ADDR to, regcache *regs,
                         displaced_step_closure *dsc);
    } svc;
  } u;
  unsigned long modinsn[DISPLACED_MODIFIED_INSNS];
  int numinsns;
  CORE_ADDR insn_addr;
  CORE_ADDR scratch_base;
  void (*cleanup)(kvtarch *arch, regcache *regs, displaced_step_closure *dsc);
};

namespace {

using closure = displaced_step_closure;

ULONGEST displaced_read_reg(regcache *regs, CORE_ADDR from, int regno) {
  if (regno == ARM_PC_REGNUM) {
    // The pc as the instruction at FROM reads it.
    ULONGEST ret = (from + 8) & 0xffffffff;
    if (debug_displaced)
      fprintf_unfiltered(kvt_stdlog, "displaced: read pc value %.8lx\n",
                         static_cast<unsigned long>(ret));
    return ret;
  }
  ULONGEST ret;
  regcache_cooked_read_unsigned(regs, regno, &ret);
  if (debug_displaced)
    fprintf_unfiltered(kvt_stdlog, "displaced: read r%d value %.8lx\n", regno,
                       static_cast<unsigned long>(ret));
  return ret;
}

int displaced_in_arm_mode(regcache *regs) {
  ULONGEST ps;
  regcache_cooked_read_unsigned(regs, ARM_PS_REGNUM, &ps);
  return (ps & arm_psr_thumb_bit(get_regcache_arch(regs))) == 0;
}

void branch_write_pc(regcache *regs, ULONGEST val) {
  if (displaced_in_arm_mode(regs))
    regcache_cooked_write_unsigned(regs, ARM_PC_REGNUM, val & ~static_cast<ULONGEST>(0x3));
  else
    regcache_cooked_write_unsigned(regs, ARM_PC_REGNUM, val & ~static_cast<ULONGEST>(0x1));
}

void bx_write_pc(regcache *regs, ULONGEST val) {
  unsigned long t_bit = arm_psr_thumb_bit(get_regcache_arch(regs));
  ULONGEST ps;
  regcache_cooked_read_unsigned(regs, ARM_PS_REGNUM, &ps);
  if ((val & 1) == 1) {
    regcache_cooked_write_unsigned(regs, ARM_PS_REGNUM, ps | t_bit);
    regcache_cooked_write_unsigned(regs, ARM_PC_REGNUM, val & 0xfffffffe);
  } else if ((val & 2) == 0) {
    regcache_cooked_write_unsigned(regs, ARM_PS_REGNUM, ps & ~static_cast<ULONGEST>(t_bit));
    regcache_cooked_write_unsigned(regs, ARM_PC_REGNUM, val);
  } else {
    // Unpredictable: an ARM address that is not word-aligned.
    warning(_("Single-stepping BX to non-word-aligned ARM instruction."));
    regcache_cooked_write_unsigned(regs, ARM_PS_REGNUM, ps & ~static_cast<ULONGEST>(t_bit));
    regcache_cooked_write_unsigned(regs, ARM_PC_REGNUM, val & 0xfffffffc);
  }
}

void displaced_write_reg(regcache *regs, closure *dsc, int regno, ULONGEST val,
                         enum pc_write_style write_pc) {
  if (regno != ARM_PC_REGNUM) {
    if (debug_displaced)
      fprintf_unfiltered(kvt_stdlog, "displaced: writing r%d value %.8lx\n", regno,
                         static_cast<unsigned long>(val));
    regcache_cooked_write_unsigned(regs, regno, val);
    return;
  }
  if (debug_displaced)
    fprintf_unfiltered(kvt_stdlog, "displaced: writing pc %.8lx\n",
                       static_cast<unsigned long>(val));
  switch (write_pc) {
  case BRANCH_WRITE_PC:
  case ALU_WRITE_PC:
    branch_write_pc(regs, val);
    dsc->wrote_to_pc = 1;
    break;
  case BX_WRITE_PC:
  case LOAD_WRITE_PC:
    bx_write_pc(regs, val);
    dsc->wrote_to_pc = 1;
    break;
  case CANNOT_WRITE_PC:
    warning(_("Instruction wrote to PC in an unexpected way when single-stepping"));
    break;
  default:
    internal_error(__FILE__, __LINE__, _("Invalid argument to displaced_write_reg"));
  }
}

ULONGEST read_reg(regcache *regs, int regno) {
  ULONGEST v;
  regcache_cooked_read_unsigned(regs, regno, &v);
  return v;
}

// Whether a conditional instruction would run now; the status register is
// the one before it runs.
bool condition_holds(regcache *regs, uint32_t cond) {
  return cond == 0xe || cond == 0xf || condition_true(cond, read_reg(regs, ARM_PS_REGNUM));
}

// An instruction that runs at the scratch address as it is; the log line
// names its class, or says why it is not looked at further.
int copy_as_is(uint32_t insn, closure *dsc, const char *log_format, const char *iname) {
  if (debug_displaced)
    fprintf_unfiltered(kvt_stdlog, log_format, static_cast<unsigned long>(insn), iname);
  dsc->modinsn[0] = insn;
  return 0;
}

int copy_unmodified(uint32_t insn, const char *iname, closure *dsc) {
  return copy_as_is(insn, dsc, "displaced: copying insn %.8lx, opcode/class '%s' unmodified\n",
                    iname);
}

int copy_undef(uint32_t insn, closure *dsc) {
  return copy_as_is(insn, dsc, "displaced: copying undefined insn %.8lx\n", nullptr);
}

int copy_unpred(uint32_t insn, closure *dsc) {
  return copy_as_is(insn, dsc, "displaced: copying unpredictable insn %.8lx\n", nullptr);
}

// An instruction that uses the pc and would not run now (its condition
// fails) does nothing: a no-op stands in for it, so that no rewritten
// register is fixed up with a value the instruction never made.
bool skipped_by_condition(uint32_t insn, regcache *regs, closure *dsc) {
  if (condition_holds(regs, bits(insn, 28, 31)))
    return false;
  dsc->modinsn[0] = ARM_NOP;
  dsc->cleanup = nullptr;
  return true;
}

// Saves r0..r(N-1) and loads them with VALUES.
void borrow_scratch(regcache *regs, closure *dsc, const ULONGEST *values, int n) {
  for (int r = 0; r < n; r++)
    dsc->tmp[r] = read_reg(regs, r);
  for (int r = 0; r < n; r++)
    displaced_write_reg(regs, dsc, r, values[r], CANNOT_WRITE_PC);
}

void restore_scratch(regcache *regs, closure *dsc, int n) {
  for (int r = 0; r < n; r++)
    displaced_write_reg(regs, dsc, r, dsc->tmp[r], CANNOT_WRITE_PC);
}

// ---- Data processing ----

// The rewritten instruction ran on r0 (Rd), r1 (Rn), r2 (Rm), r3 (Rs);
// tmp[15] holds how many of them were borrowed.
void cleanup_alu(kvtarch *, regcache *regs, closure *dsc) {
  ULONGEST rd_val = read_reg(regs, 0);
  restore_scratch(regs, dsc, static_cast<int>(dsc->tmp[15]));
  displaced_write_reg(regs, dsc, dsc->rd, rd_val, ALU_WRITE_PC);
}

int copy_alu(uint32_t insn, regcache *regs, closure *dsc, int nregs, const char *iname) {
  int rd = static_cast<int>(bits(insn, 12, 15));
  int rn = static_cast<int>(bits(insn, 16, 19));
  int rm = static_cast<int>(bits(insn, 0, 3));
  int rs = static_cast<int>(bits(insn, 8, 11));
  bool uses_pc = rd == ARM_PC_REGNUM || rn == ARM_PC_REGNUM ||
                 (nregs >= 3 && rm == ARM_PC_REGNUM) || (nregs >= 4 && rs == ARM_PC_REGNUM);
  if (!uses_pc)
    return copy_unmodified(insn, iname, dsc);
  if (skipped_by_condition(insn, regs, dsc))
    return 0;
  CORE_ADDR from = dsc->insn_addr;
  ULONGEST values[4] = {displaced_read_reg(regs, from, rd), displaced_read_reg(regs, from, rn),
                        nregs >= 3 ? displaced_read_reg(regs, from, rm) : 0,
                        nregs >= 4 ? displaced_read_reg(regs, from, rs) : 0};
  borrow_scratch(regs, dsc, values, nregs);
  dsc->tmp[15] = static_cast<ULONGEST>(nregs);
  dsc->rd = rd;
  switch (nregs) {
  case 2: // op r0, r1, #imm
    dsc->modinsn[0] = (insn & 0xfff00fff) | 0x10000;
    break;
  case 3: // op r0, r1, r2 {, shift #imm}
    dsc->modinsn[0] = (insn & 0xfff00ff0) | 0x10002;
    break;
  default: // op r0, r1, r2, shift r3
    dsc->modinsn[0] = (insn & 0xfff000f0) | 0x10302;
    break;
  }
  dsc->cleanup = cleanup_alu;
  return 0;
}

// ---- Loads and stores ----

// The transfer register in r0 (and r1 for a pair), the base in r2, the
// index in r3.
void cleanup_load(kvtarch *, regcache *regs, closure *dsc) {
  ULONGEST rt_val = read_reg(regs, 0);
  ULONGEST rt_val2 = dsc->u.ldst.xfersize == 8 ? read_reg(regs, 1) : 0;
  ULONGEST rn_val = read_reg(regs, 2);
  restore_scratch(regs, dsc, 4);
  if (dsc->u.ldst.writeback)
    displaced_write_reg(regs, dsc, dsc->u.ldst.rn, rn_val, LOAD_WRITE_PC);
  displaced_write_reg(regs, dsc, dsc->rd, rt_val, LOAD_WRITE_PC);
  if (dsc->u.ldst.xfersize == 8)
    displaced_write_reg(regs, dsc, dsc->rd + 1, rt_val2, LOAD_WRITE_PC);
}

void cleanup_store(kvtarch *, regcache *regs, closure *dsc) {
  ULONGEST rn_val = read_reg(regs, 2);
  restore_scratch(regs, dsc, 4);
  if (dsc->u.ldst.restore_r4)
    displaced_write_reg(regs, dsc, 4, dsc->tmp[4], CANNOT_WRITE_PC);
  if (dsc->u.ldst.writeback)
    displaced_write_reg(regs, dsc, dsc->u.ldst.rn, rn_val, LOAD_WRITE_PC);
}

// Loads and stores of words, bytes, halfwords and pairs.  IMMED: the offset
// is an immediate (no index register).  SIZE: 8 for a pair (Rt, Rt+1).
int copy_ldst(uint32_t insn, regcache *regs, closure *dsc, bool load, int size, bool immed,
              bool store_pc_measured, const char *iname) {
  int rt = static_cast<int>(bits(insn, 12, 15));
  int rn = static_cast<int>(bits(insn, 16, 19));
  int rm = static_cast<int>(bits(insn, 0, 3));
  bool uses_pc = rt == ARM_PC_REGNUM || rn == ARM_PC_REGNUM ||
                 (!immed && rm == ARM_PC_REGNUM) || (size == 8 && rt + 1 == ARM_PC_REGNUM);
  if (!uses_pc)
    return copy_unmodified(insn, iname, dsc);
  if (skipped_by_condition(insn, regs, dsc))
    return 0;
  CORE_ADDR from = dsc->insn_addr;
  ULONGEST values[4] = {displaced_read_reg(regs, from, rt),
                        size == 8 ? displaced_read_reg(regs, from, (rt + 1) & 15) : 0,
                        displaced_read_reg(regs, from, rn),
                        immed ? 0 : displaced_read_reg(regs, from, rm)};
  // r1 and r3 keep their values unless they carry a pair's second
  // register or the index.
  if (size != 8)
    values[1] = read_reg(regs, 1);
  if (immed)
    values[3] = read_reg(regs, 3);
  dsc->tmp[4] = read_reg(regs, 4);
  borrow_scratch(regs, dsc, values, 4);
  dsc->rd = rt;
  dsc->u.ldst.xfersize = size;
  dsc->u.ldst.rn = rn;
  dsc->u.ldst.immed = immed;
  dsc->u.ldst.writeback = bit(insn, 24) == 0 || bit(insn, 21) == 1;
  dsc->u.ldst.restore_r4 = 0;
  uint32_t rewritten = immed ? (insn & 0xfff00fff) | 0x20000 : (insn & 0xfff00ff0) | 0x20003;
  if (load || !store_pc_measured || rt != ARM_PC_REGNUM) {
    dsc->modinsn[0] = rewritten;
    dsc->numinsns = 1;
  } else {
    // A store of the pc: processors store it 8 or 12 bytes on, so measure
    // the offset here and add it to the value in r0.
    dsc->u.ldst.restore_r4 = 1;
    dsc->modinsn[0] = 0xe58ff014; // str pc, [pc, #20]
    dsc->modinsn[1] = 0xe59f4010; // ldr r4, [pc, #16]
    dsc->modinsn[2] = 0xe044400f; // sub r4, r4, pc
    dsc->modinsn[3] = 0xe2844008; // add r4, r4, #8
    dsc->modinsn[4] = 0xe0800004; // add r0, r0, r4
    dsc->modinsn[5] = rewritten;
    dsc->numinsns = 6;
  }
  dsc->cleanup = load ? cleanup_load : cleanup_store;
  return 0;
}

// ---- Preloads and coprocessor transfers ----

void cleanup_preload(kvtarch *, regcache *regs, closure *dsc) {
  restore_scratch(regs, dsc, dsc->u.preload.immed ? 1 : 2);
}

int copy_preload(uint32_t insn, regcache *regs, closure *dsc, bool immed) {
  int rn = static_cast<int>(bits(insn, 16, 19));
  int rm = static_cast<int>(bits(insn, 0, 3));
  if (rn != ARM_PC_REGNUM && (immed || rm != ARM_PC_REGNUM))
    return copy_unmodified(insn, immed ? "preload" : "preload reg", dsc);
  CORE_ADDR from = dsc->insn_addr;
  ULONGEST values[2] = {displaced_read_reg(regs, from, rn),
                        immed ? 0 : displaced_read_reg(regs, from, rm)};
  borrow_scratch(regs, dsc, values, immed ? 1 : 2);
  dsc->u.preload.immed = immed;
  dsc->modinsn[0] = immed ? insn & 0xfff0ffff : (insn & 0xfff0fff0) | 0x1;
  dsc->cleanup = cleanup_preload;
  return 0;
}

void cleanup_copro_load_store(kvtarch *, regcache *regs, closure *dsc) {
  ULONGEST rn_val = read_reg(regs, 0);
  restore_scratch(regs, dsc, 1);
  if (dsc->u.ldst.writeback)
    displaced_write_reg(regs, dsc, dsc->u.ldst.rn, rn_val, LOAD_WRITE_PC);
}

int copy_copro_load_store(uint32_t insn, regcache *regs, closure *dsc, const char *iname) {
  int rn = static_cast<int>(bits(insn, 16, 19));
  if (rn != ARM_PC_REGNUM)
    return copy_unmodified(insn, iname, dsc);
  if (bits(insn, 28, 31) != 0xf && skipped_by_condition(insn, regs, dsc))
    return 0;
  ULONGEST value = displaced_read_reg(regs, dsc->insn_addr, rn);
  borrow_scratch(regs, dsc, &value, 1);
  dsc->u.ldst.rn = rn;
  // A write-back to the pc is unpredictable; it is not made.
  dsc->u.ldst.writeback = bit(insn, 21) && rn != ARM_PC_REGNUM;
  dsc->modinsn[0] = insn & 0xfff0ffff;
  dsc->cleanup = cleanup_copro_load_store;
  return 0;
}

// ---- Branches ----

void cleanup_branch(kvtarch *, regcache *regs, closure *dsc) {
  if (!condition_holds(regs, dsc->u.branch.cond))
    return;
  if (dsc->u.branch.link)
    displaced_write_reg(regs, dsc, ARM_LR_REGNUM, (dsc->insn_addr + 4) & 0xffffffff,
                        CANNOT_WRITE_PC);
  displaced_write_reg(regs, dsc, ARM_PC_REGNUM, dsc->u.branch.dest,
                      dsc->u.branch.exchange ? BX_WRITE_PC : BRANCH_WRITE_PC);
}

// B, BL and (with the unconditional encoding) BLX to an immediate.
int copy_b_bl_blx(uint32_t insn, closure *dsc) {
  uint32_t cond = bits(insn, 28, 31);
  bool exchange = cond == 0xf;
  int64_t offset = static_cast<int64_t>(sbits(insn, 0, 23)) << 2;
  CORE_ADDR dest = dsc->insn_addr + 8 + offset;
  if (exchange) {
    // BLX: the H bit is the halfword of a Thumb destination.
    dest += bit(insn, 24) << 1;
    dest |= 1;
  }
  if (debug_displaced)
    fprintf_unfiltered(kvt_stdlog, "displaced: copying %s immediate insn %.8lx\n",
                       exchange ? "blx" : bit(insn, 24) ? "bl" : "b",
                       static_cast<unsigned long>(insn));
  dsc->u.branch.cond = exchange ? 0xe : cond;
  dsc->u.branch.link = exchange || bit(insn, 24);
  dsc->u.branch.exchange = exchange;
  dsc->u.branch.dest = dest & 0xffffffff;
  dsc->modinsn[0] = ARM_NOP;
  dsc->cleanup = cleanup_branch;
  return 0;
}

// BX and BLX to a register.
int copy_bx_blx_reg(uint32_t insn, regcache *regs, closure *dsc) {
  int rm = static_cast<int>(bits(insn, 0, 3));
  dsc->u.branch.dest = displaced_read_reg(regs, dsc->insn_addr, rm);
  dsc->u.branch.cond = bits(insn, 28, 31);
  dsc->u.branch.link = bit(insn, 5);
  dsc->u.branch.exchange = 1;
  dsc->modinsn[0] = ARM_NOP;
  dsc->cleanup = cleanup_branch;
  return 0;
}

// ---- Block transfers ----

// The lowest address a block transfer of N registers touches.
CORE_ADDR block_low_address(const closure *dsc, int n) {
  CORE_ADDR base = dsc->u.block.xfer_addr;
  if (dsc->u.block.increment)
    return base + (dsc->u.block.before ? 4 : 0);
  return base - 4 * static_cast<CORE_ADDR>(n) + (dsc->u.block.before ? 0 : 4);
}

CORE_ADDR block_written_back(const closure *dsc, int n) {
  CORE_ADDR base = dsc->u.block.xfer_addr;
  return (dsc->u.block.increment ? base + 4 * static_cast<CORE_ADDR>(n)
                                 : base - 4 * static_cast<CORE_ADDR>(n)) &
         0xffffffff;
}

// An STM of the pc ran unchanged at the scratch address: the word stored
// for the pc is made the one the instruction would have stored in place.
void cleanup_block_store_pc(kvtarch *arch, regcache *regs, closure *dsc) {
  if (!condition_holds(regs, dsc->u.block.cond))
    return;
  int n = bitcount(static_cast<unsigned long>(dsc->u.block.regmask));
  CORE_ADDR pc_stored_at = (block_low_address(dsc, n) + 4 * static_cast<CORE_ADDR>(n - 1)) &
                           0xffffffff;
  int byte_order = kvtarch_byte_order(arch);
  ULONGEST stored_pc = read_memory_unsigned_integer(pc_stored_at, 4, byte_order);
  ULONGEST offset = (stored_pc - dsc->scratch_base) & 0xffffffff;
  if (debug_displaced)
    fprintf_unfiltered(kvt_stdlog, "displaced: detected PC offset %.8lx for STM instruction\n",
                       static_cast<unsigned long>(offset));
  write_memory_unsigned_integer(pc_stored_at, 4, byte_order, (dsc->insn_addr + offset) & 0xffffffff);
}

// An LDM of the pc loaded its registers' values into r0..r(N-1): they go to
// their registers, the borrowed ones get their values back, and the base is
// written back here.
void cleanup_block_load_pc(kvtarch *, regcache *regs, closure *dsc) {
  if (!condition_holds(regs, dsc->u.block.cond))
    return;
  uint32_t mask = static_cast<uint32_t>(dsc->u.block.regmask);
  int n = bitcount(mask);
  int dest[16];
  for (int r = 0, k = 0; r < 16; r++)
    if (mask & (1u << r))
      dest[k++] = r;
  // Downwards: register k is read before anything below it is written.
  for (int k = n - 1; k >= 0; k--)
    displaced_write_reg(regs, dsc, dest[k], read_reg(regs, k), LOAD_WRITE_PC);
  for (int r = 0; r < n; r++)
    if (!(mask & (1u << r)))
      displaced_write_reg(regs, dsc, r, dsc->tmp[r], CANNOT_WRITE_PC);
  if (dsc->u.block.writeback && !(mask & (1u << dsc->u.block.rn)))
    displaced_write_reg(regs, dsc, dsc->u.block.rn, block_written_back(dsc, n), CANNOT_WRITE_PC);
}

// An LDM of every register leaves nothing to borrow: it is done here, word
// by word.
void cleanup_block_load_all(kvtarch *arch, regcache *regs, closure *dsc) {
  if (debug_displaced)
    fprintf_unfiltered(kvt_stdlog, "displaced: emulating block transfer: %s %s %s\n",
                       dsc->u.block.load ? "ldm" : "stm", dsc->u.block.increment ? "inc" : "dec",
                       dsc->u.block.before ? "before" : "after");
  if (!condition_holds(regs, dsc->u.block.cond))
    return;
  if (dsc->u.block.user)
    error(_("Cannot single-step exception return"));
  int byte_order = kvtarch_byte_order(arch);
  CORE_ADDR addr = block_low_address(dsc, 16);
  ULONGEST values[16];
  for (int r = 0; r < 16; r++)
    values[r] = read_memory_unsigned_integer((addr + 4 * static_cast<CORE_ADDR>(r)) & 0xffffffff, 4,
                                             byte_order);
  for (int r = 0; r < 16; r++)
    displaced_write_reg(regs, dsc, r, values[r], LOAD_WRITE_PC);
}

int copy_block_xfer(uint32_t insn, regcache *regs, closure *dsc) {
  bool load = bit(insn, 20);
  bool user = bit(insn, 22);
  int rn = static_cast<int>(bits(insn, 16, 19));
  uint32_t mask = bits(insn, 0, 15);
  if (rn == ARM_PC_REGNUM) {
    warning(_("displaced: Unpredictable LDM or STM with base register r15"));
    return copy_unmodified(insn, "unpredictable ldm/stm", dsc);
  }
  if (!(mask & (1u << ARM_PC_REGNUM)))
    return copy_unmodified(insn, "ldm/stm", dsc);
  dsc->u.block.rn = rn;
  dsc->u.block.load = load;
  dsc->u.block.user = user;
  dsc->u.block.increment = bit(insn, 23);
  dsc->u.block.before = bit(insn, 24);
  dsc->u.block.writeback = bit(insn, 21);
  dsc->u.block.cond = bits(insn, 28, 31);
  dsc->u.block.regmask = static_cast<int>(mask);
  dsc->u.block.xfer_addr = displaced_read_reg(regs, dsc->insn_addr, rn);
  if (!load) {
    dsc->modinsn[0] = insn;
    dsc->cleanup = cleanup_block_store_pc;
    return 0;
  }
  if (mask == 0xffff) {
    dsc->modinsn[0] = ARM_NOP;
    dsc->cleanup = cleanup_block_load_all;
    return 0;
  }
  // With the user bit and the pc in the list this returns from an
  // exception, which cannot be rewritten.
  if (user)
    error(_("Cannot single-step exception return"));
  int n = bitcount(mask);
  for (int r = 0; r < n; r++)
    dsc->tmp[r] = read_reg(regs, r);
  // The same words into r0..r(N-1), without write-back.
  dsc->modinsn[0] = (insn & ~(0x200000u | 0xffffu)) | ((1u << n) - 1);
  dsc->cleanup = cleanup_block_load_pc;
  return 0;
}

// ---- System calls ----

void cleanup_svc(kvtarch *, regcache *regs, closure *dsc) {
  CORE_ADDR resume_addr = dsc->insn_addr + 4;
  if (debug_displaced)
    fprintf_unfiltered(kvt_stdlog, "displaced: cleanup for svc, resume at %.8lx\n",
                       static_cast<unsigned long>(resume_addr));
  displaced_write_reg(regs, dsc, ARM_PC_REGNUM, resume_addr, BRANCH_WRITE_PC);
}

int copy_svc(kvtarch *arch, uint32_t insn, CORE_ADDR to, regcache *regs, closure *dsc) {
  if (dsc->u.svc.copy_svc_os != nullptr)
    return dsc->u.svc.copy_svc_os(arch, insn, to, regs, dsc);
  if (debug_displaced)
    fprintf_unfiltered(kvt_stdlog, "displaced: copying svc insn %.8lx\n",
                       static_cast<unsigned long>(insn));
  dsc->modinsn[0] = insn;
  dsc->cleanup = cleanup_svc;
  return 0;
}

// ---- Decoding ----

int decode_misc_memhint_neon(uint32_t insn, regcache *regs, closure *dsc) {
  uint32_t op1 = bits(insn, 20, 26), op2 = bits(insn, 4, 7);
  uint32_t rn = bits(insn, 16, 19);
  // CPS (bit 16 clear) and SETEND.
  if (op1 == 0x10 && ((rn & 0x1) == 0 || (rn == 0x1 && op2 == 0x0)))
    return copy_unmodified(insn, "cps", dsc);
  if ((op1 & 0x60) == 0x20)
    return copy_unmodified(insn, "neon dataproc", dsc);
  if ((op1 & 0x71) == 0x40)
    return copy_unmodified(insn, "neon elt/struct load/store", dsc);
  if ((op1 & 0x77) == 0x41)
    return copy_unmodified(insn, "unallocated mem hint", dsc);
  if ((op1 & 0x77) == 0x45 || (op1 & 0x77) == 0x51 || (op1 & 0x77) == 0x55)
    return copy_preload(insn, regs, dsc, true);
  if (op1 == 0x57)
    switch (op2) {
    case 0x1:
      return copy_unmodified(insn, "clrex", dsc);
    case 0x4:
      return copy_unmodified(insn, "dsb", dsc);
    case 0x5:
      return copy_unmodified(insn, "dmb", dsc);
    case 0x6:
      return copy_unmodified(insn, "isb", dsc);
    default:
      return copy_unpred(insn, dsc);
    }
  if ((op1 & 0x63) == 0x43)
    return copy_unpred(insn, dsc);
  if ((op2 & 0x1) == 0x0) {
    switch (op1 & ~0x80) {
    case 0x61:
      return copy_unmodified(insn, "unallocated mem hint", dsc);
    case 0x65:
    case 0x71:
    case 0x75:
      return copy_preload(insn, regs, dsc, false);
    default:
      break;
    }
  }
  return copy_undef(insn, dsc);
}

int decode_unconditional(uint32_t insn, regcache *regs, closure *dsc) {
  if (bit(insn, 27) == 0)
    return decode_misc_memhint_neon(insn, regs, dsc);
  switch ((bits(insn, 24, 27) << 1) | bit(insn, 20)) {
  case 0x10: case 0x12: // srs
    return copy_unmodified(insn, "srs", dsc);
  case 0x11: case 0x13: // rfe
    return copy_unmodified(insn, "rfe", dsc);
  case 0x14: case 0x15: case 0x16: case 0x17: // blx immediate
    return copy_b_bl_blx(insn, dsc);
  case 0x18: case 0x1a: // stc2
    if (bits(insn, 21, 24) == 0x2)
      return copy_unmodified(insn, "mcrr/mcrr2", dsc);
    if (bits(insn, 21, 24) == 0x0)
      return copy_undef(insn, dsc);
    return copy_copro_load_store(insn, regs, dsc, "stc/stc2");
  case 0x19: case 0x1b: // ldc2
    if (bits(insn, 21, 24) == 0x2)
      return copy_unmodified(insn, "mrrc/mrrc2", dsc);
    if (bits(insn, 21, 24) == 0x0)
      return copy_undef(insn, dsc);
    return copy_copro_load_store(insn, regs, dsc, "copro load/store");
  default:
    break;
  }
  // 1110 (bit 24 clear): cdp2, mcr2, mrc2; 1111 is undefined.
  if (bits(insn, 24, 27) == 0xe) {
    if (bit(insn, 4) == 0)
      return copy_unmodified(insn, "cdp/cdp2", dsc);
    return copy_unmodified(insn, bit(insn, 20) ? "mrc/mrc2" : "mcr/mcr2", dsc);
  }
  return copy_undef(insn, dsc);
}

// The miscellaneous space of data processing (bits 24:23 = 10, bit 20 = 0).
int decode_miscellaneous(uint32_t insn, regcache *regs, closure *dsc) {
  uint32_t op2 = bits(insn, 4, 6), op = bits(insn, 21, 22);
  switch (op2) {
  case 0x0:
    return copy_unmodified(insn, "mrs/msr", dsc);
  case 0x1:
    if (op == 0x1)
      return copy_bx_blx_reg(insn, regs, dsc);
    if (op == 0x3)
      return copy_unmodified(insn, "clz", dsc);
    return copy_undef(insn, dsc);
  case 0x2:
    if (op == 0x1)
      return copy_unmodified(insn, "bxj", dsc);
    return copy_undef(insn, dsc);
  case 0x3:
    if (op == 0x1)
      return copy_bx_blx_reg(insn, regs, dsc);
    return copy_undef(insn, dsc);
  case 0x5:
    return copy_unmodified(insn, "saturating add/sub", dsc);
  case 0x7:
    if (op == 0x1)
      return copy_unmodified(insn, "bkpt", dsc);
    if (op == 0x3)
      return copy_unmodified(insn, "smc", dsc);
    return copy_undef(insn, dsc);
  default:
    return copy_undef(insn, dsc);
  }
}

// Halfword, signed byte and doubleword transfers (bits 7 and 4 set).
int decode_extra_ldst(uint32_t insn, regcache *regs, closure *dsc) {
  uint32_t op2 = bits(insn, 5, 6);
  bool load = bit(insn, 20);
  bool immed = bit(insn, 22);
  bool pair = !load && (op2 == 2 || op2 == 3);
  // A load of a pair is op2 2 without L; its store op2 3 without L.
  bool pair_load = pair && op2 == 2;
  if (pair && bit(insn, 12))
    return copy_undef(insn, dsc); // Rt must be even
  return copy_ldst(insn, regs, dsc, pair ? pair_load : load, pair ? 8 : 2, immed, false,
                   "extra load/store");
}

int decode_dp_misc(uint32_t insn, regcache *regs, closure *dsc) {
  uint32_t op1 = bits(insn, 20, 24), op2 = bits(insn, 4, 7);
  if (bit(insn, 25) == 0) {
    if ((op1 & 0x19) == 0x10 && (op2 & 0x8) == 0)
      return decode_miscellaneous(insn, regs, dsc);
    if ((op1 & 0x19) == 0x10 && (op2 & 0x9) == 0x8)
      return copy_unmodified(insn, "halfword mul/mla", dsc);
    if (op2 == 0x9)
      return (op1 & 0x10) == 0 ? copy_unmodified(insn, "mul/mla", dsc)
                               : copy_unmodified(insn, "synch", dsc);
    if (op2 == 0xb || (op2 & 0xd) == 0xd)
      return decode_extra_ldst(insn, regs, dsc);
    if ((op2 & 0x1) == 0x0)
      return copy_alu(insn, regs, dsc, 3, "ALU reg");
    return copy_alu(insn, regs, dsc, 4, "ALU shifted reg");
  }
  switch (op1) {
  case 0x10:
    return copy_unmodified(insn, "movw", dsc);
  case 0x14:
    return copy_unmodified(insn, "movt", dsc);
  case 0x12:
  case 0x16:
    return copy_unmodified(insn, "msr imm", dsc);
  default:
    return copy_alu(insn, regs, dsc, 2, "ALU immediate");
  }
}

int decode_ld_st_word_ubyte(uint32_t insn, regcache *regs, closure *dsc) {
  bool load = bit(insn, 20);
  bool immed = bit(insn, 25) == 0;
  return copy_ldst(insn, regs, dsc, load, bit(insn, 22) ? 1 : 4, immed, true, "load/store");
}

int decode_media(uint32_t insn, closure *dsc) {
  uint32_t op1 = bits(insn, 20, 24), op2 = bits(insn, 5, 7);
  switch (bits(insn, 23, 24)) {
  case 0x0:
    return copy_unmodified(insn, bit(insn, 22) ? "parallel add/sub unsigned"
                                               : "parallel add/sub signed",
                           dsc);
  case 0x1:
    return copy_unmodified(insn, "decode/pack/unpack/saturate/reverse", dsc);
  case 0x2:
    if (op1 == 0x18 && op2 == 0)
      return copy_unmodified(insn, bits(insn, 12, 15) == 0xf ? "usad8" : "usada8", dsc);
    return copy_unmodified(insn, "mul/mla", dsc);
  default:
    if ((op1 & 0x1e) == 0x1a && (op2 & 0x3) == 0x2)
      return copy_unmodified(insn, "sbfx", dsc);
    if ((op1 & 0x1e) == 0x1e && (op2 & 0x3) == 0x2)
      return copy_unmodified(insn, "ubfx", dsc);
    if ((op1 & 0x1e) == 0x1c && (op2 & 0x3) == 0x0)
      return copy_unmodified(insn, bits(insn, 0, 3) == 0xf ? "bfc" : "bfi", dsc);
    return copy_undef(insn, dsc);
  }
}

int decode_svc_copro(kvtarch *arch, uint32_t insn, CORE_ADDR to, regcache *regs, closure *dsc) {
  uint32_t op1 = bits(insn, 20, 25);
  bool vfp = (bits(insn, 8, 11) & 0xe) == 0xa;
  if ((op1 & 0x30) == 0x30)
    return copy_svc(arch, insn, to, regs, dsc);
  if ((op1 & 0x3e) == 0x00)
    return copy_undef(insn, dsc);
  if ((op1 & 0x20) == 0x00) {
    if (op1 == 0x04)
      return copy_unmodified(insn, vfp ? "vfp/neon mrrc/mcrr" : "mcrr/mcrr2", dsc);
    if (op1 == 0x05)
      return copy_unmodified(insn, vfp ? "vfp/neon mrrc/mcrr" : "mrrc/mrrc2", dsc);
    const char *name = !vfp ? (bit(insn, 20) ? "copro load/store" : "stc/stc2")
                            : (bit(insn, 20) ? "vfp/neon vldm/vpop" : "vfp/neon vstm/vpush");
    return copy_copro_load_store(insn, regs, dsc, name);
  }
  // 10xxxx: data processing and register transfers.
  if (bit(insn, 4) == 0)
    return copy_unmodified(insn, vfp ? "vfp dataproc" : "cdp/cdp2", dsc);
  if (vfp)
    return copy_unmodified(insn, "neon 8/16/32 bit xfer", dsc);
  return copy_unmodified(insn, bit(insn, 20) ? "mrc/mrc2" : "mcr/mcr2", dsc);
}

void process_displaced_insn(kvtarch *arch, uint32_t insn, CORE_ADDR from, CORE_ADDR to,
                            regcache *regs, closure *dsc) {
  dsc->numinsns = 1;
  dsc->insn_addr = from;
  dsc->scratch_base = to;
  dsc->cleanup = nullptr;
  dsc->wrote_to_pc = 0;
  int err;
  if ((insn & 0xf0000000) == 0xf0000000)
    err = decode_unconditional(insn, regs, dsc);
  else
    switch ((bits(insn, 25, 27) << 1) | bit(insn, 4)) {
    case 0x0: case 0x1: case 0x2: case 0x3:
      err = decode_dp_misc(insn, regs, dsc);
      break;
    case 0x4: case 0x5: case 0x6:
      err = decode_ld_st_word_ubyte(insn, regs, dsc);
      break;
    case 0x7:
      err = decode_media(insn, dsc);
      break;
    case 0x8: case 0x9: case 0xa: case 0xb:
      if (bit(insn, 25))
        err = copy_b_bl_blx(insn, dsc);
      else
        err = copy_block_xfer(insn, regs, dsc);
      break;
    default: // 0xc-0xf
      err = decode_svc_copro(arch, insn, to, regs, dsc);
      break;
    }
  if (err)
    internal_error(__FILE__, __LINE__, _("arm_process_displaced_insn: Instruction decode error"));
}

} // namespace

displaced_step_closure *arm_displaced_step_copy_insn(kvtarch *arch, CORE_ADDR from, CORE_ADDR to,
                                                     regcache *regs) {
  if (!displaced_in_arm_mode(regs))
    error(_("Displaced stepping is only supported in ARM mode"));
  auto *dsc = static_cast<closure *>(xmalloc(sizeof(closure)));
  std::memset(static_cast<void *>(dsc), 0, sizeof *dsc);
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);
  uint32_t insn = static_cast<uint32_t>(read_memory_unsigned_integer(from, 4, byte_order_for_code));
  try {
    process_displaced_insn(arch, insn, from, to, regs, dsc);
  } catch (...) {
    xfree(dsc);
    throw;
  }
  // The rewritten instructions, then the breakpoint that ends the step.
  for (int i = 0; i < dsc->numinsns; i++)
    write_memory_unsigned_integer(to + 4 * static_cast<CORE_ADDR>(i), 4, byte_order_for_code,
                                  dsc->modinsn[i]);
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  write_memory(to + 4 * static_cast<CORE_ADDR>(dsc->numinsns), tdep->arm_breakpoint,
               tdep->arm_breakpoint_size);
  return dsc;
}

void arm_displaced_step_fixup(kvtarch *arch, displaced_step_closure *dsc, CORE_ADDR, CORE_ADDR,
                              regcache *regs) {
  if (dsc->cleanup != nullptr)
    dsc->cleanup(arch, regs, dsc);
  if (!dsc->wrote_to_pc)
    regcache_cooked_write_unsigned(regs, ARM_PC_REGNUM, dsc->insn_addr + 4);
}

int arm_get_longjmp_target(frame_record *frame, CORE_ADDR *pc) {
  kvtarch *arch = get_frame_arch(frame);
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  unsigned char buf[4];
  CORE_ADDR jb_addr = get_frame_register_unsigned(frame, ARM_A1_REGNUM);
  if (target_read_memory(jb_addr + tdep->jb_pc * tdep->jb_elt_size, buf, 4) != 0)
    return 0;
  *pc = extract_unsigned_integer(buf, 4, kvtarch_byte_order(arch));
  return 1;
}
