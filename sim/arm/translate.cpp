// Runs of ARM engine operations as x86-64 code (see translate.h).
#include "sim/arm/translate.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>

#include "sim/arm/emcor.h"
#include "sim/arm/x86_emitter.h"

#if defined(__x86_64__) && defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#define EMCOR_TRANSLATES 1
#endif

namespace emcor {

#ifdef EMCOR_TRANSLATES
// RunEnter: the six callee-saved registers pushed, the run called with the
// state in RDI (the stack 8 past a multiple of 16 in the run, as a call
// from C++ leaves it), popped again.
__asm__(".text\n"
        ".p2align 4\n"
        ".globl EmcorRunEnter\n"
        ".hidden EmcorRunEnter\n"
        ".type EmcorRunEnter, @function\n"
        "EmcorRunEnter:\n"
        "  push %rbx\n"
        "  push %rbp\n"
        "  push %r12\n"
        "  push %r13\n"
        "  push %r14\n"
        "  push %r15\n"
        "  sub $8, %rsp\n"
        "  call *%rsi\n"
        "  add $8, %rsp\n"
        "  pop %r15\n"
        "  pop %r14\n"
        "  pop %r13\n"
        "  pop %r12\n"
        "  pop %rbp\n"
        "  pop %rbx\n"
        "  ret\n"
        ".size EmcorRunEnter, . - EmcorRunEnter\n");

namespace {

using namespace x86;
static_assert(std::size(kRunPool) == RunTranslator::kMaxRegisters);

constexpr int32_t RegAt(unsigned r) { return static_cast<int32_t>(offsetof(Emcor_State, reg) + 4 * r); }
constexpr int32_t kN = offsetof(Emcor_State, n_flag), kZ = offsetof(Emcor_State, z_flag),
                  kC = offsetof(Emcor_State, c_flag), kV = offsetof(Emcor_State, v_flag);
constexpr int32_t kReadPages = offsetof(Emcor_State, read_pages), kGrains = offsetof(Emcor_State, store_grains);
constexpr int32_t kStopTest = offsetof(Emcor_State, stop_test);
constexpr int32_t kRunCounts = offsetof(Emcor_State, run_counts);
constexpr unsigned F_N = 1, F_Z = 2, F_C = 4, F_V = 8, F_ALL = 15;

bool Logical(unsigned opc) { return opc <= 1 || opc == 8 || opc == 9 || opc >= 12; }
bool WritesRd(unsigned opc) { return opc < 8 || opc > 11; }
bool ShiftedByImm(const RunOp &op) { return op.form >= RF_LSL && op.form <= RF_ROR; }
bool ShiftedByReg(const RunOp &op) { return op.kind == RunOp::DP && op.form >= RF_LSL_REG; }

// The flags an operation sets always, and those it reads.
unsigned FlagsSet(const RunOp &op) {
  if (op.kind == RunOp::BRANCH)
    return op.compare != RC_NONE ? F_ALL : 0;
  if (op.kind == RunOp::MUL)
    return op.s ? F_N | F_Z : 0;
  if (op.kind != RunOp::DP || !op.s)
    return 0;
  if (!Logical(op.opc))
    return F_ALL;
  // (A shift by a register of 0 leaves the carry.)
  return F_N | F_Z | (op.form == RF_IMM || op.form == RF_REG || ShiftedByReg(op) ? 0 : F_C);
}
unsigned FlagsRead(const RunOp &op) {
  if (op.kind == RunOp::JUMP)
    return F_ALL;
  if (op.kind == RunOp::BRANCH)
    return op.compare == RC_NONE ? F_ALL : 0;
  if (op.kind != RunOp::DP)
    return op.cond != 14 ? F_ALL : 0;
  return (op.cond != 14 ? F_ALL : 0) | (op.opc >= 5 && op.opc <= 7 ? F_C : 0);
}
// Whether the operation may leave the run before it is made.  (A branch
// leaves after its comparison has set all the flags.)
bool MayLeave(const RunOp &op) {
  // (A load from a fixed word-aligned address never leaves.)
  const bool fixed = op.absolute && op.offset == RO_IMM && (op.imm & 3) == 0;
  return op.kind == RunOp::BLOCK || op.kind == RunOp::JUMP ||
         (op.kind == RunOp::TRANSFER && !(op.load && (op.byte || op.half || fixed)));
}

// The host condition for an ARM one (0 to 13) on the host's flags of a
// subtraction, whose carry is the borrow.
constexpr int kCmpCc[14] = {CC_E, CC_NE, CC_AE, CC_B, CC_S, CC_NS, CC_O, CC_NO, CC_A, CC_BE, CC_GE, CC_L, CC_G, CC_LE};

// How flags kept rather than written are made again (see RunEmitter::lazy):
// those of Rn plus `addend` less `imm` (a comparison's or a subtraction's,
// from its result where it wrote one), or of Rn less Rm (`reg`).
struct Again {
  bool reg;
  uint8_t rn, rm;
  uint32_t addend, imm;
};
// The flags of a data-processing operation kept: of CMP of an immediate or
// a register, CMN of an immediate, SUBS and ADDS of an immediate, under no
// condition (CMN and ADDS of an immediate k other than 0 and 1 << 31 set
// the flags as CMP and SUBS of -k do).
bool KeptFlags(const RunOp &op, Again &again) {
  if (op.kind != RunOp::DP || !op.s || op.cond != 14)
    return false;
  const bool imm = op.form == RF_IMM || op.form == RF_IMM_ROT;
  const bool negate = imm && op.imm != 0 && op.imm != 0x80000000u;
  const uint32_t k = op.opc == 11 || op.opc == 4 ? 0u - op.imm : op.imm;
  if ((op.opc == 10 && (imm || op.form == RF_REG)) || (op.opc == 11 && negate)) {
    again = Again{op.form == RF_REG, op.rn, op.rm, 0, k};
    return true;
  }
  if ((op.opc == 2 && imm) || (op.opc == 4 && negate)) {
    again = Again{false, op.rd, 0, k, k};
    return true;
  }
  return false;
}
// The same after a comparison with its branch.
Again AgainOf(const RunOp &branch) {
  if (branch.compare == RC_SUBS_IMM)
    return Again{false, branch.rd, 0, branch.imm, branch.imm};
  return Again{branch.compare == RC_CMP_REG, branch.rn, branch.rm, 0, branch.imm};
}
// The registers the flags kept are made again from.
uint32_t AgainFrom(const Again &again) { return 1u << again.rn | (again.reg ? 1u << again.rm : 0); }

// What operations count: those of one sequential cycle (`both`, a branch
// not taken among them), loads, stores and taken branches.
struct Counts {
  uint32_t both = 0, loads = 0, stores = 0, taken = 0;
  uint32_t s = 0, n = 0, i = 0; // cycles besides
};
Counts CountOf(const RunOp *ops, unsigned k) {
  Counts c;
  for (unsigned i = 0; i < k; i++) {
    // (What an operation under a condition that passes counts besides is
    // counted where it is made; a multiply's internal cycles too.)
    if (ops[i].kind == RunOp::DP || ops[i].kind == RunOp::MUL ||
        (ops[i].cond != 14 && ops[i].kind != RunOp::BRANCH)) {
      c.both++;
      if (ShiftedByReg(ops[i]) && ops[i].cond == 14)
        c.i++;
    }
    else if (ops[i].kind == RunOp::BRANCH && ops[i].inlined)
      c.taken++;
    else if (ops[i].kind == RunOp::BRANCH)
      c.both += ops[i].compare != RC_NONE ? 2 : 1;
    else if (ops[i].kind == RunOp::BLOCK)
      (ops[i].load ? c.loads : c.stores)++, c.s += ops[i].count - 1u;
    else if (ops[i].load)
      c.loads++;
    else
      c.stores++;
  }
  return c;
}

struct Operand {
  bool imm;
  uint32_t value;
  int reg;
};

class RunEmitter : public Emitter {
public:
  int host[16];
  // The guest registers held in host registers from the run's start to its
  // end; the others (a run that uses more than the host has) stay in the
  // state, and each operation takes those it uses into `scratch` host
  // registers for its own code (see Bind).
  uint32_t fixed = 0xFFFF;
  int scratch[4];
  unsigned nscratch = 0;
  uint32_t written = 0; // guest registers held and written so far
  // The flags kept in the comparison that makes them again (`again`, see
  // KeptFlags) rather than in the state: a way out, an operation that
  // reads them from the state or one that writes what `again` reads makes
  // them and writes them first (see Settle).
  struct Lazy {
    bool on = false;
    Again again;
  };
  Lazy lazy;
  // Whether the host's flags are those of the flags kept, made again (and
  // ESI clear), where nothing since has changed them.
  bool host_flags = false;
  struct Exit {
    size_t jump;
    unsigned k;
    uint32_t written;
    Lazy lazy;
  };
  // The flat mapping of guest memory's host address, 0 for none; the host
  // registers that hold it and the store grains' table from the run's
  // start, where the pool has them to spare (-1 else).
  uint64_t flat = 0;
  int flat_reg = -1, grain_reg = -1;
  // (The ways out of the run's operations, and of a copy of its first
  // ones: see Translate.)
  static constexpr unsigned kMaxExits = 6 * RunTranslator::kMaxOps;
  Exit exits[kMaxExits];
  unsigned nexits = 0;

  // Whether RCX holds a guest register (a shift by a register needs CL).
  bool rcx_held = false;
  // Where the multiplies' cycles table is addressed from.
  size_t tables[2 * RunTranslator::kMaxOps];
  unsigned ntables = 0;

  // The run's first operation, and the translator the code is for.
  void *head = nullptr;
  RunTranslator *translator = nullptr;

  int H(unsigned r) const { return host[r]; }
  void LeaveAt(size_t jump, unsigned k) { exits[nexits++] = Exit{jump, k, written & fixed, lazy}; }
  // The flags kept, written to the state.
  void Settle() {
    if (lazy.on) {
      OnHost();
      AllFlags(F_ALL);
      lazy.on = false;
    }
  }
  // The flags kept, made again on the host where they are not there.
  void OnHost() {
    if (!host_flags)
      MakeAgain(lazy.again);
    host_flags = true;
  }
  // The condition test of CondSkip, from the flags kept where they are:
  // made again on the host, and written first with `settle`.
  size_t LazySkip(unsigned cond, bool settle) {
    OnHost();
    if (settle) {
      AllFlags(F_ALL);
      lazy.on = false;
    }
    return Jcc(kCmpCc[cond] ^ 1);
  }

  // Guest register r into or from a host register, wherever it is.
  void FromGuest(int d, unsigned r) {
    if (H(r) >= 0)
      MovRR(d, H(r));
    else
      Load(d, RDI, RegAt(r));
  }
  void ToGuest(unsigned r, int s) {
    if (H(r) >= 0) {
      MovRR(H(r), s);
      written |= 1u << r;
    } else {
      Store(RDI, RegAt(r), s);
    }
  }
  void ImmToGuest(unsigned r, uint32_t v) {
    if (H(r) >= 0) {
      MovRI(H(r), v);
      written |= 1u << r;
    } else {
      StoreImm(RDI, RegAt(r), v);
    }
  }
  // The registers of `regs` not held take scratch registers for one
  // operation, those of `reads` loaded from the state; answers them.
  uint32_t Bind(uint32_t regs, uint32_t reads) {
    uint32_t bound = regs & ~fixed;
    for (unsigned r = 0, k = 0; r < 16; r++) {
      if ((bound >> r) & 1) {
        host[r] = scratch[k++];
        if ((reads >> r) & 1)
          Load(host[r], RDI, RegAt(r));
      }
    }
    return bound;
  }
  // After the operation: the bound registers it wrote back to the state.
  void Unbind(uint32_t bound, uint32_t writes) {
    for (unsigned r = 0; r < 16; r++) {
      if ((bound >> r) & 1) {
        if ((writes >> r) & 1)
          Store(RDI, RegAt(r), host[r]);
        host[r] = -1;
      }
    }
    written &= fixed;
  }

  // Rm shifted by the bottom byte of Rs (`shift`) into RAX, as the
  // register-shifted operand (see Emitter::ArmRegisterShift).  With
  // `carry`, the shifter's carry into the C word (left as it is by 0); ESI
  // is then clobbered.
  void RegShift(const RunOp &op, bool carry) {
    ArmRegisterShift(op.form - RF_LSL_REG, H(op.rm), H(op.shift), carry, RDI, kC, rcx_held);
    if (carry)
      Store(RDI, kC, RSI);
  }

  Operand PrepareOperand(const RunOp &op) {
    switch (op.form) {
    case RF_IMM:
    case RF_IMM_ROT:
      return {true, op.imm, 0};
    case RF_REG:
      return {false, 0, H(op.rm)};
    case RF_LSL_REG:
    case RF_LSR_REG:
    case RF_ASR_REG:
    case RF_ROR_REG:
      RegShift(op, false);
      return {false, 0, RAX};
    default:
      MovRR(RAX, H(op.rm));
      ShiftRI(op.form == RF_LSL ? SHL : op.form == RF_LSR ? SHR : op.form == RF_ASR ? SAR : ROR, RAX, op.shift);
      return {false, 0, RAX};
    }
  }
  void Alu(int alu, int d, const Operand &o) {
    if (o.imm)
      AluRI(alu, d, o.value);
    else
      AluRR(alu, d, o.reg);
  }
  void Mov(int d, const Operand &o) {
    if (o.imm)
      MovRI(d, o.value);
    else
      MovRR(d, o.reg);
  }
  // A flag word from the host's condition `cc`.
  // A flag's word from a host condition, through ESI, which ZeroFlags
  // cleared before the host's flags were made.  (The words are written
  // whole: a word read soon after a byte written into it waits for the
  // write to land.)  The flags' words hold 0 or 1, so the host's code
  // reads their low bytes only.
  void ZeroFlags() { AluRR(XOR, RSI, RSI); }
  void FlagFrom(int cc, int32_t at) {
    SetCC(cc, RSI);
    Store(RDI, at, RSI);
  }

  // The condition test: a jump past the operation when `cond` fails.
  size_t CondSkip(unsigned cond) {
    switch (cond) {
    case 0: case 1: CmpMI8(RDI, kZ, 0); return Jcc(cond == 0 ? CC_E : CC_NE);
    case 2: case 3: CmpMI8(RDI, kC, 0); return Jcc(cond == 2 ? CC_E : CC_NE);
    case 4: case 5: CmpMI8(RDI, kN, 0); return Jcc(cond == 4 ? CC_E : CC_NE);
    case 6: case 7: CmpMI8(RDI, kV, 0); return Jcc(cond == 6 ? CC_E : CC_NE);
    case 8: case 9: // C and not Z
      LoadByte(RAX, RDI, kC);
      AluRI(XOR, RAX, 1);
      AluRM8(OR, RAX, RDI, kZ);
      return Jcc(cond == 8 ? CC_NE : CC_E);
    case 10: case 11: // N == V
      LoadByte(RAX, RDI, kN);
      AluRM8(CMP, RAX, RDI, kV);
      return Jcc(cond == 10 ? CC_NE : CC_E);
    default: // not Z and N == V
      LoadByte(RAX, RDI, kN);
      AluRM8(XOR, RAX, RDI, kV);
      AluRM8(OR, RAX, RDI, kZ);
      return Jcc(cond == 12 ? CC_NE : CC_E);
    }
  }

  void DP(const RunOp &op, unsigned flags) {
    const unsigned opc = op.opc;
    const int d = WritesRd(opc) ? H(op.rd) : -1;
    if (!op.s) {
      DPPlain(op, d);
      return;
    }
    Operand o;
    if (ShiftedByReg(op)) {
      // (The shifter's carry, of a logical operation, whatever is read.)
      RegShift(op, Logical(opc));
      o = {false, 0, RAX};
      if (flags != 0)
        ZeroFlags();
    } else {
      if (flags != 0)
        ZeroFlags();
      // The shifter's carry, before any register changes.
      if (Logical(opc) && (flags & F_C)) {
        if (op.form == RF_IMM_ROT) {
          StoreImm(RDI, kC, op.imm >> 31);
        } else if (ShiftedByImm(op)) {
          BtRI(H(op.rm), op.form == RF_LSL ? 32 - op.shift : op.shift - 1u);
          FlagFrom(CC_B, kC);
        }
      }
      o = PrepareOperand(op);
    }
    const int t = R11;
    int carry = -1; // the host condition of C, for the arithmetic ones
    switch (opc) {
    case 0: case 8: MovRR(t, H(op.rn)); Alu(AND, t, o); break;
    case 1: case 9: MovRR(t, H(op.rn)); Alu(XOR, t, o); break;
    case 12: MovRR(t, H(op.rn)); Alu(OR, t, o); break;
    case 14:
      if (o.imm) {
        MovRR(t, H(op.rn));
        AluRI(AND, t, ~o.value);
      } else {
        MovRR(RAX, o.reg);
        Not(RAX);
        MovRR(t, H(op.rn));
        AluRR(AND, t, RAX);
      }
      break;
    case 13: Mov(t, o); TestRR(t, t); break;
    case 15: Mov(t, o); Not(t); TestRR(t, t); break;
    case 4: case 11: MovRR(t, H(op.rn)); Alu(ADD, t, o); carry = CC_B; break;
    case 2: case 10: MovRR(t, H(op.rn)); Alu(SUB, t, o); carry = CC_AE; break;
    case 3: Mov(t, o); AluRR(SUB, t, H(op.rn)); carry = CC_AE; break;
    case 5: MovRR(t, H(op.rn)); CmpMI8(RDI, kC, 1); Cmc(); Alu(ADC, t, o); carry = CC_B; break;
    case 6: MovRR(t, H(op.rn)); CmpMI8(RDI, kC, 1); Alu(SBB, t, o); carry = CC_AE; break;
    default: Mov(t, o); CmpMI8(RDI, kC, 1); AluRR(SBB, t, H(op.rn)); carry = CC_AE; break;
    }
    if (flags & F_N)
      FlagFrom(CC_S, kN);
    if (flags & F_Z)
      FlagFrom(CC_E, kZ);
    if (carry >= 0) {
      if (flags & F_C)
        FlagFrom(carry, kC);
      if (flags & F_V)
        FlagFrom(CC_O, kV);
    }
    if (d >= 0)
      MovRR(d, t);
  }

  void DPPlain(const RunOp &op, int d) {
    const unsigned opc = op.opc;
    const int n = H(op.rn);
    // Shifts of a register into the destination, in place.
    if ((opc == 13 || opc == 15) && ShiftedByImm(op)) {
      MovRR(d, H(op.rm));
      ShiftRI(op.form == RF_LSL ? SHL : op.form == RF_LSR ? SHR : op.form == RF_ASR ? SAR : ROR, d, op.shift);
      if (opc == 15)
        Not(d);
      return;
    }
    if ((opc == 4 || opc == 2) && op.form <= RF_IMM_ROT) {
      if (d == n)
        AluRI(opc == 4 ? ADD : SUB, d, op.imm);
      else
        Lea(d, n, -1, static_cast<int32_t>(opc == 4 ? op.imm : 0u - op.imm));
      return;
    }
    const Operand o = PrepareOperand(op);
    switch (opc) {
    case 13: Mov(d, o); return;
    case 15: Mov(d, o); Not(d); return;
    case 0: case 1: case 12: case 4: {
      const int alu = opc == 0 ? AND : opc == 1 ? XOR : opc == 12 ? OR : ADD;
      if (d == n) {
        Alu(alu, d, o);
      } else if (!o.imm && o.reg == d) {
        AluRR(alu, d, n);
      } else {
        MovRR(d, n);
        Alu(alu, d, o);
      }
      return;
    }
    case 14:
      if (o.imm) {
        MovRR(d, n);
        AluRI(AND, d, ~o.value);
      } else {
        MovRR(RAX, o.reg);
        Not(RAX);
        AluRR(AND, RAX, n);
        MovRR(d, RAX);
      }
      return;
    case 2:
      if (d == n) {
        Alu(SUB, d, o);
      } else {
        MovRR(R11, n);
        Alu(SUB, R11, o);
        MovRR(d, R11);
      }
      return;
    case 3: Mov(R11, o); AluRR(SUB, R11, n); MovRR(d, R11); return;
    case 5: MovRR(R11, n); CmpMI8(RDI, kC, 1); Cmc(); Alu(ADC, R11, o); MovRR(d, R11); return;
    case 6: MovRR(R11, n); CmpMI8(RDI, kC, 1); Alu(SBB, R11, o); MovRR(d, R11); return;
    default: Mov(R11, o); CmpMI8(RDI, kC, 1); AluRR(SBB, R11, n); MovRR(d, R11); return;
    }
  }

  // MUL, MLA and the long multiplies: the internal cycles first, from the
  // multiplier as it was (Rs for MUL and MLA, Rm for the long ones), then
  // the product; N and Z (`flags`) of the result.
  void Mul(const RunOp &op, unsigned flags) {
    const bool accumulate = op.opc & 2, is_long = op.opc >= 8, is_signed = op.opc & 4;
    constexpr int32_t kI = offsetof(Emcor_State, num_i_cycles);
    if (!is_long) {
      // The table's entry for the highest bit (the table after the run's
      // code: lea r11, [rip + table]).
      MovRR(RAX, H(op.shift));
      AluRI(OR, RAX, 1);
      RR2(0xBD, RAX, RAX); // bsr eax, eax
      B(0x4C);
      B(0x8D);
      B(0x1D);
      tables[ntables++] = at;
      D(0);
      RM2(0xB6, RAX, R11, RAX, 1, 0); // movzx eax, byte [r11 + rax]
    } else {
      // 3 to 6 by the bytes of Rm (its magnitude, signed), one more for an
      // accumulation.
      MovRR(RAX, H(op.rm));
      if (is_signed) {
        MovRR(R11, RAX);
        ShiftRI(SAR, R11, 31);
        AluRR(XOR, RAX, R11);
        AluRR(SUB, RAX, R11);
      }
      AluRI(OR, RAX, 1);
      RR2(0xBD, RAX, RAX);
      ShiftRI(SHR, RAX, 3);
      AluRI(ADD, RAX, accumulate ? 4 : 3);
    }
    RM(0x01, RAX, RDI, -1, 1, kI, true); // add [rdi + i], rax
    if (!is_long && flags == 0 && op.rd != op.shift && (!accumulate || op.rd != op.rn)) {
      // Straight into Rd (Rd = Rm is the product either way).
      const int d = H(op.rd);
      MovRR(d, H(op.rm));
      RR2(0xAF, d, H(op.shift)); // imul d, rs
      if (accumulate)
        AluRR(ADD, d, H(op.rn));
      return;
    }
    if (!is_long) {
      MovRR(R11, H(op.rm));
      RR2(0xAF, R11, H(op.shift)); // imul r11d, rs
      if (accumulate)
        AluRR(ADD, R11, H(op.rn));
      if (flags != 0) {
        ZeroFlags();
        TestRR(R11, R11);
        if (flags & F_N)
          FlagFrom(CC_S, kN);
        if (flags & F_Z)
          FlagFrom(CC_E, kZ);
      }
      MovRR(H(op.rd), R11);
      return;
    }
    if (is_signed) {
      Movsxd(RAX, H(op.rm));
      Movsxd(R11, H(op.shift));
    } else {
      MovRR(RAX, H(op.rm));
      MovRR(R11, H(op.shift));
    }
    RR2(0xAF, RAX, R11, true); // imul rax, r11
    if (accumulate) {
      MovRR(RSI, H(op.rd));
      Rex(true, 0, -1, RSI); // shl rsi, 32
      B(0xC1);
      ModRR(SHL, RSI);
      B(32);
      MovRR(R11, H(op.rn));
      RR(0x09, R11, RSI, true); // or r11, rsi
      RR(0x01, RAX, R11, true); // add rax, r11
    }
    if (flags != 0) {
      ZeroFlags();
      TestRR(RAX, RAX, true);
      if (flags & F_N)
        FlagFrom(CC_S, kN);
      if (flags & F_Z)
        FlagFrom(CC_E, kZ);
    }
    MovRR(H(op.rn), RAX);
    Rex(true, 0, -1, RAX); // shr rax, 32
    B(0xC1);
    ModRR(SHR, RAX);
    B(32);
    MovRR(H(op.rd), RAX);
  }

  // The offset of a transfer into `to`, where it is not an immediate.
  void OffsetInto(const RunOp &op, int to) {
    MovRR(to, H(op.rm));
    if (op.offset >= RO_SHIFTED)
      ShiftRI(op.offset == RO_SHIFTED ? SHL : op.offset == RO_LSR ? SHR : op.offset == RO_ASR ? SAR : ROR, to,
              op.shift);
  }

  // A transfer's address, into RAX.
  void Address(const RunOp &op) {
    const int n = H(op.rn);
    if (op.absolute && op.offset == RO_IMM) {
      MovRI(RAX, op.imm);
    } else if (op.absolute) {
      OffsetInto(op, RAX);
      if (!op.up)
        Neg(RAX);
      AluRI(ADD, RAX, op.imm);
    } else if (!op.pre) {
      MovRR(RAX, n);
    } else if (op.offset == RO_IMM) {
      Lea(RAX, n, -1, static_cast<int32_t>(op.up ? op.imm : 0u - op.imm));
    } else if (op.offset == RO_REG && op.up) {
      Lea(RAX, n, H(op.rm), 0);
    } else if (op.offset == RO_SHIFTED && op.up && op.shift <= 3) {
      RM(0x8D, RAX, n, H(op.rm), 1 << op.shift, 0); // lea eax, [n + m << shift]
    } else {
      OffsetInto(op, R11);
      MovRR(RAX, n);
      AluRR(op.up ? ADD : SUB, RAX, R11);
    }
  }
  // A transfer's base written back, with RAX its address.
  void WriteBack(const RunOp &op) {
    const int n = H(op.rn);
    if (op.pre) {
      MovRR(n, RAX);
    } else if (op.offset == RO_IMM) {
      AluRI(op.up ? ADD : SUB, n, op.imm);
    } else {
      OffsetInto(op, R11);
      AluRR(op.up ? ADD : SUB, n, R11);
    }
    written |= 1u << op.rn;
  }

  // For a load (operation k) from the address in RAX: the host register
  // holding the biased host address of its page (read_pages; the flat
  // mapping where there is one, in `flat_reg` where a register is spare,
  // else in RSI), after the run leaves if a word's address is off its
  // alignment.
  int ReadPage(bool word, unsigned k) {
    if (word) {
      B(0xA8); // test al, 3
      B(3);
      LeaveAt(Jcc(CC_NE), k);
    }
    if (flat_reg >= 0)
      return flat_reg;
    if (flat != 0) {
      MovRI64(RSI, flat);
      return RSI;
    }
    MovRR(R11, RAX);
    ShiftRI(SHR, R11, 16);
    RM(0x8B, RSI, RDI, -1, 1, kReadPages, true);
    RM(0x8B, RSI, RSI, R11, 8, 0, true);
    return RSI;
  }

  // For a store (operation k, `words` words of a block) to the address in
  // RAX: RSI its store grain, or where it has none, the host address of
  // its 4 KB where the store meets no decoded code (after the run leaves
  // otherwise), and R11 the address again.
  void StoreGrain(unsigned k, unsigned words = 1) {
    MovRR(R11, RAX);
    ShiftRI(SHR, R11, CODE_GRAIN_SHIFT);
    if (grain_reg >= 0)
      RM(0x8B, RSI, grain_reg, R11, 8, 0, true);
    else {
      RM(0x8B, RSI, RDI, -1, 1, kGrains, true);
      RM(0x8B, RSI, RSI, R11, 8, 0, true);
    }
    TestRR(RSI, RSI, true);
    LeaveAt(Jcc(CC_E), k);
    CodeCheckAt(nexits - 1, words, true);
    MovRR(R11, RAX);
  }
  // For a single store (operation k) to the address in RAX, as StoreGrain
  // for it, with the flat mapping in a register: only the grain tested,
  // and the store at [flat_reg + R11] (R11 the address with the bits a
  // store of `size` bytes ignores clear).
  void FlatStore(unsigned k, unsigned size) {
    MovRR(R11, RAX);
    ShiftRI(SHR, R11, CODE_GRAIN_SHIFT);
    if (grain_reg >= 0) {
      RM(0x83, CMP, grain_reg, R11, 8, 0, true); // cmp qword [grain + r11 * 8], 0
    } else {
      RM(0x8B, RSI, RDI, -1, 1, kGrains, true);
      RM(0x83, CMP, RSI, R11, 8, 0, true);
    }
    B(0);
    LeaveAt(Jcc(CC_E), k);
    CodeCheckAt(nexits - 1, 1, false);
    MovRR(R11, RAX);
    if (size > 1)
      AluRI(AND, R11, 0u - size);
  }

  void Transfer(const RunOp &op, unsigned k) {
    const int d = H(op.rd);
    if (op.load && op.absolute && op.offset == RO_IMM && flat != 0 && (op.byte || (op.imm & 3) == 0)) {
      // A literal: read at its host address in the flat mapping.
      int base = flat_reg;
      auto disp = static_cast<int32_t>(op.imm);
      if (base < 0 || disp < 0) {
        MovRI64(RSI, flat + op.imm);
        base = RSI;
        disp = 0;
      }
      if (op.byte)
        RM2(op.sign ? 0xBE : 0xB6, d, base, -1, 1, disp);
      else
        RM(0x8B, d, base, -1, 1, disp);
      written |= 1u << op.rd;
      return;
    }
    if (op.load && flat != 0 && !op.half && !op.absolute && H(op.rn) >= 0 &&
        (!op.pre || (op.offset == RO_IMM && op.imm == 0 && !op.writeback))) {
      // At the base register's own address: read there, the alignment
      // tested on the register itself.
      const int n = H(op.rn);
      if (!op.byte) {
        TestR8(n, 3);
        LeaveAt(Jcc(CC_NE), k);
      }
      const int base = ReadPage(false, k);
      if (op.byte)
        RM2(op.sign ? 0xBE : 0xB6, d, base, n, 1, 0);
      else
        RM(0x8B, d, base, n, 1, 0);
      if (!op.pre && op.rd != op.rn)
        WriteBack(op);
      written |= 1u << op.rd;
      return;
    }
    Address(op);
    if (op.load) {
      const int base = ReadPage(!op.byte && !op.half, k);
      if (op.half) {
        MovRR(R11, RAX);
        AluRI(AND, R11, ~1u);
        RM2(op.sign ? 0xBF : 0xB7, d, base, R11, 1, 0); // movsx or movzx of a halfword
      } else if (op.byte) {
        RM2(op.sign ? 0xBE : 0xB6, d, base, RAX, 1, 0);
      } else {
        RM(0x8B, d, base, RAX, 1, 0);
      }
    } else {
      int base = RSI;
      if (flat_reg >= 0) {
        FlatStore(k, op.byte ? 1 : op.half ? 2 : 4);
        base = flat_reg;
      } else {
        StoreGrain(k);
        AluRI(AND, R11, op.byte ? 0xFFFu : op.half ? 0xFFEu : 0xFFCu);
      }
      if (op.half)
        B(0x66);
      if (op.byte)
        RM(0x88, d, base, R11, 1, 0, false, true);
      else
        RM(0x89, d, base, R11, 1, 0);
    }
    // The base written back (a loaded base is the value loaded).
    if ((!op.pre || op.writeback) && !(op.load && op.rd == op.rn))
      WriteBack(op);
    if (op.load)
      written |= 1u << op.rd;
  }

  // What a transfer under a condition that passes counts besides the
  // sequential cycle counted for it.
  void TransferMade(bool load) {
    if (load) {
      AddMI64(RDI, offsetof(Emcor_State, num_n_cycles), 1);
      AddMI64(RDI, offsetof(Emcor_State, num_i_cycles), 1);
    } else {
      RM(0x83, SUB, RDI, -1, 1, offsetof(Emcor_State, num_s_cycles), true); // sub qword [rdi + s], 1
      B(1);
      AddMI64(RDI, offsetof(Emcor_State, num_n_cycles), 2);
    }
  }
  // The same for a block transfer: the cycles of a load or a store, and
  // the sequential ones of the words after the first.
  void BlockMade(const RunOp &op) {
    TransferMade(op.load);
    if (op.count > 1)
      AddMI64(RDI, offsetof(Emcor_State, num_s_cycles), op.count - 1u);
  }
  void StoreDirty(uint32_t dirty) {
    for (unsigned r = 0; r < 16; r++)
      if (dirty & (1u << r))
        Store(RDI, RegAt(r), H(r));
  }
  // The counts to the state.
  // Where a run that loops counts its rounds in a register (`rounds`, -1
  // for none), what each round counts.
  int rounds = -1;
  Counts round;
  static void Counters(const Counts &c, uint32_t v[4]) {
    v[0] = c.both + c.loads + c.stores + c.taken;
    v[1] = c.both + c.loads + 2 * c.taken + c.s;
    v[2] = c.loads + 2 * c.stores + c.taken + c.n;
    v[3] = c.loads + c.i;
  }
  void Count(const Counts &c) {
    static constexpr int32_t at[4] = {offsetof(Emcor_State, num_instrs), offsetof(Emcor_State, num_s_cycles),
                                      offsetof(Emcor_State, num_n_cycles), offsetof(Emcor_State, num_i_cycles)};
    uint32_t v[4], per[4] = {0, 0, 0, 0};
    Counters(c, v);
    if (rounds >= 0)
      Counters(round, per);
    if (AddRunCounts(kRunCounts, v[0], v[1]))
      v[0] = v[1] = 0;
    for (unsigned k = 0; k < 4; k++) {
      if (v[k] != 0)
        AddMI64(RDI, at[k], v[k]);
      if (per[k] != 0) {
        // imul r11, rounds, per; add [rdi + counter], r11 (RAX may hold
        // the operation to go on at)
        Rex(true, R11, -1, rounds);
        B(0x69);
        ModRR(R11, rounds);
        D(per[k]);
        RM(0x01, R11, RDI, -1, 1, at[k], true);
      }
    }
  }
  // On at operation `to`: into the run in host code there if it has one
  // (its length and code at len_at and code_at), else back; `after` the
  // run's last operation, which was no branch, see ChainOn.
  void GoOn(void *to, bool chain, uint32_t len_at, uint32_t code_at, bool after = false) {
    // (The run's first operation, back to the engine, with bit 2 set.)
    MovRI64(RAX, reinterpret_cast<uintptr_t>(to) | (!chain && to == head ? 4 : 0));
    if (chain && after)
      ChainOn(len_at, code_at, kRunCounts);
    else if (chain)
      Chain(len_at, code_at);
    Ret();
  }

  // A jump (operation k, the run's last), to the operation at the address
  // it finds, whose page must be made, in ARM code: then the stop test
  // (which leaves at the jump, not made), the base written back, the
  // registers and counts, and on into the operation's run.  Elsewhere the
  // run leaves at the jump.
  // A block transfer's first address, into RAX.
  void BlockAddress(const RunOp &op) {
    const uint32_t size = 4u * op.count;
    Lea(RAX, H(op.rn), -1, static_cast<int32_t>(op.up ? (op.pre ? 4u : 0u) : (op.pre ? 0u - size : 4u - size)));
  }
  // For a block load (operation k) from `addr` (RAX, or the base register
  // itself, see AtBase): the run leaves unless the address is aligned and
  // the block within one 64 KB page; answers as ReadPage.
  int BlockPage(const RunOp &op, unsigned k, int addr = RAX) {
    TestR8(addr, 3);
    LeaveAt(Jcc(CC_NE), k);
    // (The flat mapping has no pages to cross, but for the end of the
    // space: the last word at 0xFFFFFFFC at most.)
    if (flat == 0) {
      MovRR(R11, addr);
      AluRI(ADD, R11, 4u * op.count - 4);
      AluRR(XOR, R11, addr);
      ShiftRI(SHR, R11, 16);
      LeaveAt(Jcc(CC_NE), k);
    } else if (op.count > 1) {
      AluRI(CMP, addr, 0u - 4u * op.count);
      LeaveAt(Jcc(CC_A), k);
    }
    return ReadPage(false, k);
  }
  void BlockWriteBack(const RunOp &op) {
    if (op.writeback) {
      AluRI(op.up ? ADD : SUB, H(op.rn), 4u * op.count);
      written |= 1u << op.rn;
    }
  }
  // The block's words into their registers (R15 aside), from base + RAX.
  // (A register not held goes through R11 into the state.)
  void BlockLoads(const RunOp &op, int base, int index = RAX) {
    int32_t at_word = 0;
    for (unsigned r = 0; r < 15; r++) {
      if (op.list & (1u << r)) {
        if (H(r) >= 0) {
          RM(0x8B, H(r), base, index, 1, at_word);
          written |= 1u << r;
        } else {
          RM(0x8B, R11, base, index, 1, at_word);
          Store(RDI, RegAt(r), R11);
        }
        at_word += 4;
      }
    }
  }
  // Whether a block load (LDMIA, a POP) reads at its base register's own
  // address, with the flat mapping, the base not among its registers: the
  // base is then written back after the loads.
  bool AtBase(const RunOp &op) const {
    return op.load && op.up && !op.pre && flat != 0 && H(op.rn) >= 0 && !((op.list >> op.rn) & 1);
  }
  void Block(const RunOp &op, unsigned k) {
    if (AtBase(op)) {
      BlockLoads(op, BlockPage(op, k, H(op.rn)), H(op.rn));
      BlockWriteBack(op);
      return;
    }
    BlockAddress(op);
    if (op.load) {
      const int base = BlockPage(op, k);
      BlockWriteBack(op);
      BlockLoads(op, base);
      return;
    }
    // A store: aligned, within one store grain.
    B(0xA8); // test al, 3
    B(3);
    LeaveAt(Jcc(CC_NE), k);
    StoreGrain(k, op.count);
    AluRI(AND, R11, (1u << CODE_GRAIN_SHIFT) - 1);
    AluRI(CMP, R11, (1u << CODE_GRAIN_SHIFT) - 4u * op.count);
    LeaveAt(Jcc(CC_A), k);
    // The first word, the base written back, then the others (a base
    // among them stores as written back).
    // (A register not held goes through RAX from the state.)
    int32_t at_word = 0;
    for (unsigned r = 0; r < 15; r++) {
      if (op.list & (1u << r)) {
        int v = H(r);
        if (v < 0) {
          Load(RAX, RDI, RegAt(r));
          v = RAX;
        }
        RM(0x89, v, RSI, R11, 1, at_word);
        if (at_word == 0)
          BlockWriteBack(op);
        at_word += 4;
      }
    }
  }

  void Jump(const RunOp *ops, unsigned k, uint32_t len_at, uint32_t code_at, uint32_t op_size) {
    const RunOp &op = ops[k];
    // (What the registers hold where the jump goes the long way.)
    const uint32_t before = written;
    if (op.fixed) {
      // (The address is made where it is looked up, below.)
    } else if (op.load && op.list != 0 && AtBase(op)) {
      const int base = BlockPage(op, k, H(op.rn));
      RM(0x8B, R11, base, H(op.rn), 1, 4 * (op.count - 1)); // the word for R15
    } else if (op.load && op.list != 0) {
      BlockAddress(op);
      const int base = BlockPage(op, k);
      RM(0x8B, R11, base, RAX, 1, 4 * (op.count - 1)); // the word for R15
    } else if (op.load) {
      Address(op);
      const int base = ReadPage(true, k);
      RM(0x8B, R11, base, RAX, 1, 0); // mov r11d, [base + rax]
    } else if (!op.arm) {
      // (A BX's register is looked up as it is, and copied where it is not
      // in the cache.)
      jump_addr = H(op.rm);
    } else {
      MovRR(R11, H(op.rm));
    }
    // Into Thumb code where the address's bit 0 is set.  (MOV R15 stays in
    // ARM state: the address's bits 1:0 go below.)
    const bool thumb = op.thumb_pages != nullptr && !op.arm;
    size_t to_thumb = 0;
    if (!op.arm && !op.fixed) {
      TestR8(jump_addr, 1);
      if (thumb)
        to_thumb = Jcc(CC_NE);
      else
        LeaveAt(Jcc(CC_NE), k);
    }
    if (!op.fixed)
      JumpOn(ops, k, false, len_at, code_at, op_size);
    if (thumb) {
      if (!op.fixed)
        Patch(to_thumb, at);
      written = before;
      JumpOn(ops, k, true, len_at, code_at, op_size);
    }
    written = before;
    jump_addr = R11;
  }
  // The host register holding the address of the jump being made (for
  // JumpLookUp, R11 unless the jump's own register).
  int jump_addr = R11;
  // The rest of a jump to the address in `jump_addr` (RAX the transfer's
  // address, RSI its page; a fixed one's made here), into ARM code or
  // (`thumb`) Thumb code.
  void JumpOn(const RunOp *ops, unsigned k, bool thumb, uint32_t len_at, uint32_t code_at, uint32_t op_size) {
    const RunOp &op = ops[k];
    const uint32_t before = written;
    // (The operation found straight into RAX where nothing after takes
    // RAX or RSI: a jump that is no block and writes no base back.)
    const bool into_rax = op.list == 0 && !(op.load && (!op.pre || op.writeback));
    // A fixed address's operation is a constant where its page is made
    // (pages stay put until every run goes with them).
    const auto page = op.fixed ? static_cast<const unsigned char *>(op.thumb_pages[op.to >> 16]) : nullptr;
    if (page != nullptr) {
      MovRI64(into_rax ? RAX : RSI, reinterpret_cast<uintptr_t>(page + ((op.to & 0xFFFE) >> 1) * op_size));
    } else {
      if (op.fixed)
        MovRI(R11, op.to);
      JumpLookUp(ops, k, thumb, op_size, into_rax);
    }
    RM(0xFF, 1, RDI, -1, 1, kStopTest); // dec dword [rdi + stop_test]
    const size_t stop = Jcc(CC_E);
    if (op.list != 0 && AtBase(op) && flat_reg >= 0) {
      // (The operation stays in RSI.)
      BlockLoads(op, flat_reg, H(op.rn));
      BlockWriteBack(op);
      RR(0x89, RAX, RSI, true); // mov rax, rsi
    } else if (op.list != 0) {
      // The others of the block, the operation kept aside meanwhile.
      B(0x56); // push rsi
      BlockAddress(op);
      const int base = ReadPage(false, k);
      BlockWriteBack(op);
      BlockLoads(op, base);
      B(0x58); // pop rax
    } else if (!into_rax) {
      WriteBack(op);
      RR(0x89, RAX, RSI, true); // mov rax, rsi
    }
    StoreDirty(written);
    if (op.link)
      StoreImm(RDI, RegAt(14), op.imm);
    if (thumb) {
      // The Thumb engine's record of the flags, from their words: the N
      // and Z words as one (Z above), Z turned over and the two rotated
      // left by 31, which gives N as bit 31 of lazy_n and lazy_z 0 for Z
      // alone, in one store.
      static_assert(kZ == kN + 4 && offsetof(Emcor_State, lazy_z) == offsetof(Emcor_State, lazy_n) + 4);
      RM(0x8B, R11, RDI, -1, 1, kN, true); // mov r11, [rdi + n]
      Rex(true, 0, -1, R11);               // btc r11, 32
      B(0x0F);
      B(0xBA);
      ModRR(7, R11);
      B(32);
      Rex(true, 0, -1, R11); // rol r11, 31
      B(0xC1);
      ModRR(0, R11);
      B(31);
      RM(0x89, R11, RDI, -1, 1, offsetof(Emcor_State, lazy_n), true); // mov [rdi + lazy_n], r11
      // (T set and lazy_cv 0 in one store.)
      static_assert(offsetof(Emcor_State, lazy_cv) == offsetof(Emcor_State, t_flag) + 4);
      RM(0xC7, 0, RDI, -1, 1, offsetof(Emcor_State, t_flag), true); // mov qword [rdi + t_flag], 1
      D(1);
    }
    Counts c = CountOf(ops, k);
    c.taken++;
    if (op.load)
      c.n++, c.i++;
    if (op.list != 0)
      c.s += op.count - 1u;
    Count(c);
    // On into the run there, if it has one (into Thumb code, see
    // CallAcross).
    if (thumb) {
      CallAcross(len_at, code_at, op.note);
    } else {
      Chain(len_at, code_at);
      Ret();
    }
    // Where a stop is to be looked for, the jump goes the long way with one
    // left.
    Patch(stop, at);
    StoreImm(RDI, kStopTest, 1);
    written = before;
    LeaveAt(Jmp(), k);
  }
  // The operation at the address in `jump_addr` into RSI, or RAX
  // (`into_rax`), R11 the address after, from its page (the run leaves at
  // jump k where the page is not made).
  void JumpLookUp(const RunOp *ops, unsigned k, bool thumb, uint32_t op_size, bool into_rax) {
    const RunOp &op = ops[k];
    // (RAX, the transfer's address, is kept where it is written back; such
    // a jump has no cache, which takes RAX.  Nor has a jump through a table
    // or MOV R15, a switch's, which goes somewhere else nearly every time.)
    const bool keep = op.load && op.list == 0 && op.pre && op.writeback;
    RunTranslator::JumpCache *const cache =
        keep || op.arm || (op.absolute && op.offset != RO_IMM) ? nullptr : translator->NewJumpCache();
    const CacheHits hit = cache != nullptr ? CacheHit(cache, jump_addr) : CacheHits{};
    MovRR(R11, jump_addr);
    MovRR(RSI, R11);
    ShiftRI(SHR, RSI, 16);
    if (keep)
      B(0x50); // push rax
    MovRI64(RAX, reinterpret_cast<uintptr_t>(thumb ? op.thumb_pages : op.pages));
    RM(0x8B, RSI, RAX, RSI, 8, 0, true); // mov rsi, [rax + rsi * 8]
    if (keep)
      B(0x58); // pop rax
    TestRR(RSI, RSI, true);
    LeaveAt(Jcc(CC_E), k);
    // The operation: its page plus (address & 0xFFFC) / 4 operations, or
    // in Thumb code (address & 0xFFFE) / 2 (R11 kept for a cache).
    const int x = cache != nullptr ? RAX : R11;
    MovRR(x, R11);
    AluRI(AND, x, thumb ? 0xFFFE : 0xFFFC);
    if (op_size == 40) {
      RM(0x8D, x, x, x, 4, 0, true);              // lea x, [x + x * 4]
      RM(0x8D, RSI, RSI, x, thumb ? 4 : 2, 0, true); // lea rsi, [rsi + x * 4 or 2]
    } else {
      // imul x, x, op_size / 4 (or / 2)
      Rex(false, x, -1, x);
      B(0x69);
      ModRR(x, x);
      D(thumb ? op_size / 2 : op_size / 4);
      RM(0x8D, RSI, RSI, x, 1, 0, true);
    }
    if (cache != nullptr)
      CacheFill(cache, hit, into_rax ? RAX : RSI);
    else if (into_rax)
      RR(0x89, RAX, RSI, true); // mov rax, rsi
  }
  // The compare of a branch's comparison on the host's flags, and a
  // SUBS's difference into R11.
  void Compare(const RunOp &op) {
    if (op.compare != RC_SUBS_IMM && H(op.rn) >= 0) {
      if (op.compare == RC_CMP_REG && H(op.rm) < 0)
        AluRM(CMP, H(op.rn), RDI, RegAt(op.rm));
      else if (op.compare == RC_CMP_REG)
        AluRR(CMP, H(op.rn), H(op.rm));
      else
        AluRI(CMP, H(op.rn), op.imm);
      return;
    }
    FromGuest(R11, op.rn);
    if (op.compare == RC_CMP_REG && H(op.rm) < 0)
      AluRM(SUB, R11, RDI, RegAt(op.rm));
    else if (op.compare == RC_CMP_REG)
      AluRR(SUB, R11, H(op.rm));
    else
      AluRI(SUB, R11, op.imm);
  }
  // The flags kept, made again on the host.
  void MakeAgain(const Again &a) {
    if (a.reg) {
      FromGuest(R11, a.rn);
      if (H(a.rm) < 0)
        AluRM(SUB, R11, RDI, RegAt(a.rm));
      else
        AluRR(SUB, R11, H(a.rm));
      return;
    }
    if (a.addend == 0) {
      FromGuest(R11, a.rn);
    } else if (H(a.rn) >= 0) {
      Lea(R11, H(a.rn), -1, static_cast<int32_t>(a.addend));
    } else {
      Load(R11, RDI, RegAt(a.rn));
      AluRI(ADD, R11, a.addend);
    }
    AluRI(SUB, R11, a.imm);
  }
  // The flags' words from the host's flags (ESI cleared without them
  // changed: see FlagFrom).
  void AllFlags(unsigned which) {
    if (which != 0)
      MovRI(RSI, 0);
    if (which & F_N)
      FlagFrom(CC_S, kN);
    if (which & F_Z)
      FlagFrom(CC_E, kZ);
    if (which & F_C)
      FlagFrom(CC_AE, kC);
    if (which & F_V)
      FlagFrom(CC_O, kV);
  }
  // A taken branch back to the run's start (after the first k operations,
  // which count `c`), with its comparison's flags on the host: the flags
  // the start needs, the stop test, the counts and on.  Where a stop is to
  // be looked for, the comparison is made again for all its flags, and the
  // run leaves at the branch's own operation.
  // `host`: the host's flags are the branch's comparison's (made with it,
  // or of the flags kept, `kept`); else the flags are in the state, or kept.
  void LoopBack(const RunOp &op, Counts c, unsigned live, size_t body, uint32_t dirty, bool host, const Lazy &kept) {
    if (host) {
      AllFlags(live);
    } else if (kept.on && live != 0) {
      MakeAgain(kept.again);
      AllFlags(live);
    }
    if (op.compare != RC_NONE)
      c.both++;
    RM(0xFF, 1, RDI, -1, 1, kStopTest); // dec dword [rdi + stop_test]
    const size_t stop = Jcc(CC_E);
    if (op.compare == RC_SUBS_IMM)
      ToGuest(op.rd, R11);
    if (rounds >= 0) {
      AluRI(ADD, rounds, 1);
    } else {
      Counts one = c;
      one.taken++;
      Count(one);
    }
    Patch(Jmp(), body);
    Patch(stop, at);
    if (op.compare != RC_NONE) {
      Compare(op);
      AllFlags(F_ALL);
      if (op.compare == RC_SUBS_IMM) {
        ToGuest(op.rd, R11);
        dirty |= (1u << op.rd) & fixed;
      }
    } else if (kept.on) {
      MakeAgain(kept.again);
      AllFlags(F_ALL);
    }
    StoreDirty(dirty);
    StoreImm(RDI, kStopTest, 1);
    Count(c);
    GoOn(op.branch, false, 0, 0);
  }
  // The way out after the first k operations: their registers and counts
  // to the state, the operation to go on at.
  void Leave(const RunOp *ops, unsigned k, uint32_t dirty, void *resume) {
    StoreDirty(dirty);
    Count(CountOf(ops, k));
    GoOn(resume, false, 0, 0);
  }
};

// The most ways out an operation's code may leave by, besides its
// branch's (see LeaveAt).
unsigned ExitsOf(const RunOp &op) {
  switch (op.kind) {
  case RunOp::TRANSFER: return MayLeave(op) ? 1 : 0;
  case RunOp::BLOCK: return op.load ? 2 : 3;
  case RunOp::JUMP: return 5;
  default: return 0;
  }
}
// How many of ops[0..n) one run's code holds for certain: every
// operation's code takes at most about 300 bytes, each way out about 160
// and a store's code check a little more than 12 a word, so a run of many
// blocks or jumps is cut short.
size_t BytesOf(const RunOp &op) {
  const size_t check = Stores(op) ? Emitter::CodeWordsCheckBytes(op.kind == RunOp::BLOCK ? op.count : 1) : 0;
  return 300 + 160 * ExitsOf(op) + (op.kind == RunOp::BRANCH ? 400 : 0) + check;
}
size_t OpsThatFit(const RunOp *ops, size_t n) {
  size_t bytes = 512, exits = 0;
  for (size_t i = 0; i < n; i++) {
    exits += ExitsOf(ops[i]);
    bytes += BytesOf(ops[i]);
    if (bytes > sizeof(Emitter::buf) || exits > 3 * RunTranslator::kMaxOps)
      return i;
  }
  return n;
}

// The guest registers an operation reads and writes (a conditional write
// counts as a read as well, since the old value may stay).
void Uses(const RunOp &op, uint32_t &reads, uint32_t &writes) {
  reads = writes = 0;
  if (op.kind == RunOp::BLOCK || (op.kind == RunOp::JUMP && op.list != 0)) {
    reads |= 1u << op.rn;
    (op.load ? writes : reads) |= op.list & 0x7FFFu;
    if (op.writeback)
      writes |= 1u << op.rn;
    if (op.cond != 14)
      reads |= writes;
    return;
  }
  if (op.kind == RunOp::MUL) {
    reads |= 1u << op.rm | 1u << op.shift;
    writes |= 1u << op.rd;
    if (op.opc >= 8)
      writes |= 1u << op.rn;
    if (op.opc & 2)
      reads |= op.opc >= 8 ? 1u << op.rd | 1u << op.rn : 1u << op.rn;
    if (op.cond != 14)
      reads |= writes;
    return;
  }
  if (op.kind == RunOp::JUMP) {
    // (BLX writes R14 in the state, after the run's registers.)
    if (op.fixed)
      return;
    if (!op.load) {
      reads |= 1u << op.rm;
      return;
    }
    if (!op.absolute)
      reads |= 1u << op.rn;
    if (op.offset != RO_IMM)
      reads |= 1u << op.rm;
    if (!op.pre || op.writeback)
      writes |= 1u << op.rn;
    return;
  }
  if (op.kind == RunOp::BRANCH) {
    if (op.inlined && op.link)
      writes |= 1u << 14;
    if (op.compare != RC_NONE)
      reads |= 1u << op.rn;
    if (op.compare == RC_CMP_REG)
      reads |= 1u << op.rm;
    if (op.compare == RC_SUBS_IMM)
      writes |= 1u << op.rd;
    return;
  }
  if (op.kind == RunOp::DP) {
    if (op.opc != 13 && op.opc != 15)
      reads |= 1u << op.rn;
    if (op.form >= RF_REG)
      reads |= 1u << op.rm;
    if (ShiftedByReg(op))
      reads |= 1u << op.shift;
    if (WritesRd(op.opc))
      writes |= 1u << op.rd;
    if (op.cond != 14)
      reads |= writes;
    return;
  }
  if (!op.absolute)
    reads |= 1u << op.rn;
  if (op.offset != RO_IMM)
    reads |= 1u << op.rm;
  if (op.load)
    writes |= 1u << op.rd;
  else
    reads |= 1u << op.rd;
  if (!op.pre || op.writeback)
    writes |= 1u << op.rn;
  if (op.cond != 14)
    reads |= writes;
}

// What an operation other than a branch does to flags kept (see
// RunEmitter::lazy), with `live` the flags needed after it: leaves them
// kept; writes them first (reading them from the state: ADC, SBC and RSC,
// a jump; setting only some, or under a condition; or writing what they
// are made again from while they are needed after it), or as its
// condition's test is made; lets them go after it (where it writes what
// they are made from and they are not needed) or at once (setting them
// all); or moves what they are made from by an immediate, which goes into
// how they are made.
enum KeptFate { KEPT_ON, KEPT_WRITTEN, KEPT_WRITTEN_IN_SKIP, KEPT_GONE_AFTER, KEPT_GONE, KEPT_MOVED };
KeptFate FateOf(const RunOp &op, const Again &again, unsigned live) {
  const unsigned sets = FlagsSet(op);
  const bool carry = op.kind == RunOp::DP && op.opc >= 5 && op.opc <= 7;
  const bool all = op.cond == 14 && sets == F_ALL && !carry;
  if (op.kind == RunOp::JUMP || carry || (sets != 0 && !all))
    return KEPT_WRITTEN;
  if (all)
    return KEPT_GONE;
  uint32_t reads, writes;
  Uses(op, reads, writes);
  if ((writes & AgainFrom(again)) == 0)
    return KEPT_ON;
  if (op.kind == RunOp::DP && !op.s && op.cond == 14 && (op.opc == 2 || op.opc == 4) &&
      (op.form == RF_IMM || op.form == RF_IMM_ROT) && op.rd == op.rn && !again.reg)
    return KEPT_MOVED;
  if (live == 0)
    return KEPT_GONE_AFTER;
  return op.cond == 14 ? KEPT_WRITTEN : KEPT_WRITTEN_IN_SKIP;
}

// The registers of an operation that its own code takes from host
// registers: all it uses, but the others of a block (which go through a
// scratch register one at a time) and those of a branch (whose comparison
// reads the state where they are not held).
uint32_t OwnRegisters(const RunOp &op) {
  if (op.kind == RunOp::BRANCH)
    return 0;
  uint32_t reads, writes;
  Uses(op, reads, writes);
  if (op.kind == RunOp::BLOCK || (op.kind == RunOp::JUMP && op.list != 0))
    return ((reads | writes) & ~(op.list & 0x7FFFu)) | 1u << op.rn;
  return reads | writes;
}

// Which of the registers `used` of ops[0..n) a run holds in host
// registers when it has more of them than the `room` it gives them: the
// most used (those of the first `loop` operations, a loop's, before all
// others), less as many as one operation needs besides (`nscratch`, at
// most 4).
uint32_t HeldRegisters(const RunOp *ops, size_t n, uint32_t used, unsigned &nscratch, unsigned room, size_t loop) {
  unsigned uses[16] = {};
  for (size_t i = 0; i < n; i++) {
    uint32_t reads, writes;
    Uses(ops[i], reads, writes);
    for (uint32_t m = reads | writes; m != 0; m &= m - 1)
      uses[__builtin_ctz(m)] += i < loop ? RunTranslator::kMaxOps : 1;
  }
  unsigned order[16], count = 0;
  for (unsigned r = 0; r < 16; r++)
    if ((used >> r) & 1)
      order[count++] = r;
  std::stable_sort(order, order + count, [&](unsigned a, unsigned b) { return uses[a] > uses[b]; });
  for (nscratch = 1;; nscratch++) {
    uint32_t held = 0;
    for (unsigned k = 0; k < room - nscratch; k++)
      held |= 1u << order[k];
    unsigned need = 0;
    for (size_t i = 0; i < n; i++)
      need = std::max(need, static_cast<unsigned>(__builtin_popcount(OwnRegisters(ops[i]) & ~held)));
    if (need <= nscratch)
      return held;
  }
}

} // namespace

RunTranslator *RunTranslator::Make(uint32_t len_at, uint32_t code_at, uint32_t op_size, size_t room) {
  // (Whole pages, and room for the largest run.)
  const size_t size = (std::max(room, sizeof(Emitter::buf)) + 4095) & ~size_t{4095};
  // The code is written through one mapping and run through another, so
  // that no page is writable and executable at once.
  const int fd = memfd_create("emcor-runs", MFD_CLOEXEC);
  if (fd < 0)
    return nullptr;
  void *w = MAP_FAILED, *x = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
    w = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    x = mmap(nullptr, size, PROT_READ | PROT_EXEC, MAP_SHARED, fd, 0);
  }
  close(fd);
  if (w == MAP_FAILED || x == MAP_FAILED) {
    if (w != MAP_FAILED)
      munmap(w, size);
    if (x != MAP_FAILED)
      munmap(x, size);
    return nullptr;
  }
  auto *t = new RunTranslator(static_cast<unsigned char *>(w), static_cast<unsigned char *>(x), size, len_at,
                              code_at, op_size);
  // (About one for each 512 bytes of code.)
  t->ncaches_ = size / 512;
  t->caches_ = new (std::nothrow) JumpCache[t->ncaches_];
  if (t->caches_ == nullptr)
    t->ncaches_ = 0;
  return t;
}

RunTranslator::~RunTranslator() {
  munmap(write_, size_);
  munmap(exec_, size_);
  delete[] caches_;
}

RunTranslator::JumpCache *RunTranslator::NewJumpCache() {
  if (caches_used_ == ncaches_)
    return nullptr;
  JumpCache *const c = &caches_[caches_used_++];
  *c = JumpCache{~uint64_t{0}, nullptr, ~uint64_t{0}, nullptr};
  return c;
}

bool RunTranslator::Accepts(const RunOp &op) {
  if (op.rd > 15 || op.rn > 15 || op.rm > 15 || op.cond > 14 ||
      ((op.kind == RunOp::MUL || ShiftedByReg(op)) && op.shift > 15))
    return false;
  uint32_t reads, writes;
  Uses(op, reads, writes);
  if ((reads | writes) & (1u << 15))
    return false;
  if (op.kind == RunOp::BLOCK || (op.kind == RunOp::JUMP && op.list != 0)) {
    const uint32_t others = op.list & 0x7FFFu;
    const bool pc = (op.list & 0x8000u) != 0;
    if (op.count != __builtin_popcount(op.list) || op.count == 0 || others == 0 ||
        pc != (op.kind == RunOp::JUMP) || (op.kind == RunOp::JUMP && (!op.load || op.pages == nullptr)))
      return false;
    // (A base stored among the others is left to the long way; a loaded
    // one is the word loaded, written back or not.)
    return op.load || (op.list & (1u << op.rn)) == 0;
  }
  // A shifted offset's amount: 0 to 31 left, 1 to 31 else.
  const bool amount = op.offset < RO_SHIFTED || (op.shift <= 31 && (op.offset == RO_SHIFTED || op.shift >= 1));
  if (op.kind == RunOp::JUMP)
    return op.pages != nullptr && (!op.load || amount) && (!op.arm || (!op.load && op.list == 0)) &&
           (!op.absolute || (op.load && op.pre && !op.writeback)) &&
           (!(op.link || op.fixed) || (!op.load && op.list == 0 && !op.arm)) &&
           (!op.fixed || op.thumb_pages != nullptr);
  if (op.kind == RunOp::BRANCH)
    return op.cond <= 14 && op.compare <= RC_SUBS_IMM && op.target != nullptr && op.branch != nullptr &&
           (op.cond != 14 || op.compare == RC_NONE) && (!op.inlined || op.cond == 14);
  if (op.kind == RunOp::MUL)
    // (A long multiply's registers are apart, as the engine takes them.)
    return (op.opc <= 3 || (op.opc >= 8 && op.opc <= 15)) && op.s == (op.opc & 1) &&
           (op.opc < 8 || (op.rd != op.rn && op.rd != op.rm && op.rn != op.rm));
  if (op.kind == RunOp::DP)
    return op.opc <= 15 && op.form <= RF_ROR_REG && (!ShiftedByImm(op) || (op.shift >= 1 && op.shift <= 31));
  if (op.half && (op.byte || op.absolute || (!op.load && op.sign)))
    return false;
  if (op.sign && !op.load)
    return false;
  if (op.absolute && (!op.load || !op.pre || op.writeback || op.offset != RO_IMM))
    return false;
  // A post-indexed load whose offset register it loads would need the
  // offset kept aside.
  if (op.load && op.offset != RO_IMM && op.rm == op.rd && (!op.pre || op.writeback))
    return false;
  return amount;
}

uint32_t RunTranslator::Registers(const RunOp &op) {
  uint32_t reads, writes;
  Uses(op, reads, writes);
  return reads | writes;
}

RunCode RunTranslator::Translate(const RunOp *ops, size_t n, void *const *resume) {
  if (n > kMaxOps || size_ - used_ < sizeof(Emitter::buf))
    return nullptr;
  // (The run then goes on where it was cut, from the engine.)
  n = OpsThatFit(ops, n);
  if (n == 0)
    return nullptr;
  static thread_local RunEmitter em;
  em.at = 0;
  em.written = 0;
  em.nexits = 0;
  em.ncode_checks = 0;
  em.ntables = 0;
  em.lazy.on = false;
  em.host_flags = false;
  em.flat = reinterpret_cast<uintptr_t>(flat_);
  // The guest registers, and which of them are read before the run writes
  // them for certain.
  uint32_t used = 0, loaded = 0, all_writes = 0;
  // A branch back to the run's start loops within its code, with the
  // registers where they are: every register is then loaded at the start,
  // and every way out stores all that the run writes.
  bool looping = false;
  unsigned loops = 0, loop_at = 0;
  for (size_t i = 0; i < n; i++) {
    uint32_t reads, writes;
    Uses(ops[i], reads, writes);
    loaded |= reads & ~used;
    used |= reads | writes;
    all_writes |= writes;
    if (ops[i].kind == RunOp::BRANCH && ops[i].target == resume[0] && !ops[i].link) {
      looping = true;
      loops++;
      loop_at = static_cast<unsigned>(i);
    }
  }
  // With more registers than the pool, the least used stay in the state.
  em.nscratch = 0;
  em.fixed = used;
  // A loop at the run's start followed by more code keeps its own
  // registers in host registers before the others, with room for the
  // flat mapping, the store grains and the count of its rounds (what
  // follows it runs once for all the rounds).
  constexpr unsigned kLoopRoom = kMaxRegisters - 3;
  const bool loop_first = loops == 1 && loop_at + 1 < n && __builtin_popcount(used) > static_cast<int>(kLoopRoom);
  if (loop_first)
    em.fixed = HeldRegisters(ops, n, used, em.nscratch, kLoopRoom, loop_at + 1);
  else if (__builtin_popcount(used) > static_cast<int>(kMaxRegisters))
    em.fixed = HeldRegisters(ops, n, used, em.nscratch, kMaxRegisters, 0);
  loaded &= em.fixed;
  if (looping) {
    loaded = used & em.fixed;
    em.written = all_writes & em.fixed;
  }
  // Which flags each operation must write: those that something reads, or
  // that are in the state when the run may leave, before they are set
  // again.
  unsigned write_flags[kMaxOps], live_after[kMaxOps];
  unsigned live = F_ALL;
  bool shifts_by_reg = false;
  for (size_t i = n; i-- > 0;) {
    live_after[i] = live;
    write_flags[i] = FlagsSet(ops[i]) & live;
    shifts_by_reg |= ShiftedByReg(ops[i]);
    // (A comparison with its branch sets its flags whatever the branch's
    // condition.)
    if (ops[i].cond == 14 || ops[i].kind == RunOp::BRANCH)
      live &= ~FlagsSet(ops[i]);
    live |= FlagsRead(ops[i]);
    if (MayLeave(ops[i]))
      live = F_ALL;
  }
  // A shift by a register takes CL: RCX is then given out last.
  static constexpr Reg kShiftPool[11] = {RDX, R8, R9, R10, RBX, RBP, R12, R13, R14, R15, RCX};
  // A run with one branch back to its start counts its rounds in a spare
  // host register (R15's, which no run uses), and the ways out add them
  // up: a round is the operations before the branch, its comparison and
  // the branch taken.  (The stop test ends a run within 256 rounds.)
  const bool counts_rounds =
      loops == 1 && (loop_first || __builtin_popcount(used) < static_cast<int>(kMaxRegisters));
  em.rounds = -1;
  em.head = resume[0];
  em.translator = this;
  // (The scratch registers are given out as if to the first registers not
  // held.)
  uint32_t given = em.fixed;
  for (uint32_t rest = used & ~em.fixed, k = 0; k < em.nscratch; k++, rest &= rest - 1)
    given |= rest & -rest;
  em.Assign(counts_rounds ? given | 1u << 15 : given, shifts_by_reg ? kShiftPool : kRunPool, em.host);
  for (unsigned r = 0, k = 0; r < 16; r++) {
    if (((given & ~em.fixed) >> r) & 1) {
      em.scratch[k++] = em.host[r];
      em.host[r] = -1;
    }
  }
  if (counts_rounds) {
    em.round = CountOf(ops, loop_at);
    em.round.taken++;
    if (ops[loop_at].compare != RC_NONE)
      em.round.both++;
    em.rounds = em.host[15];
    em.AluRR(XOR, em.rounds, em.rounds);
  }
  // The pool's registers left over hold the flat mapping and the store
  // grains' table, where the run's operations read or write memory.
  em.flat_reg = em.grain_reg = -1;
  bool memory = false, stores = false;
  for (size_t i = 0; i < n; i++) {
    const RunOp &op = ops[i];
    const bool transfers = op.kind == RunOp::TRANSFER || op.kind == RunOp::BLOCK;
    memory |= transfers || (op.kind == RunOp::JUMP && op.load);
    stores |= Stores(op);
  }
  if (em.flat != 0 && memory) {
    const Reg *const pool = shifts_by_reg ? kShiftPool : kRunPool;
    unsigned next = static_cast<unsigned>(__builtin_popcount(counts_rounds ? given | 1u << 15 : given));
    if (next < kMaxRegisters) {
      em.flat_reg = pool[next++];
      em.MovRI64(em.flat_reg, em.flat);
    }
    if (next < kMaxRegisters && stores) {
      em.grain_reg = pool[next];
      em.RM(0x8B, em.grain_reg, RDI, -1, 1, kGrains, true);
    }
  }
  em.rcx_held = em.flat_reg == RCX || em.grain_reg == RCX;
  for (unsigned r = 0; r < 16; r++)
    em.rcx_held |= em.host[r] == RCX;
  for (unsigned k = 0; k < em.nscratch; k++)
    em.rcx_held |= em.scratch[k] == RCX;
  for (unsigned r = 0; r < 16; r++)
    if (loaded & (1u << r))
      em.Load(em.host[r], RDI, RegAt(r));
  // The flags that the run's start needs as they are.
  const unsigned live_at_start = live;
  const size_t body = em.at;
  // A branch's way to its target (or out, at a stop): `host`, the host's
  // flags are those the branch compared (with it, or of the flags kept);
  // `lazy`, the flags kept at the branch.
  struct Taken {
    size_t jump;
    unsigned i;
    uint32_t written;
    bool host;
    RunEmitter::Lazy lazy;
  };
  Taken taken[kMaxOps], stops[kMaxOps];
  unsigned ntaken = 0, nstops = 0;
  bool ended = false; // by a branch that is always taken
  // Before operation i other than a branch: the flags kept are written
  // where it reads them from the state (ADC, SBC, RSC), sets only some or
  // under a condition, or writes what they are made again from while they
  // are needed after it (under a condition, as its test is made;
  // `settle_in_skip`); they are let go where it sets them all, and after
  // it where it writes what they are made from and they are not needed
  // (`drop`: its own ways out still make them).
  auto before_op = [&](size_t i, bool &settle_in_skip, bool &drop) {
    settle_in_skip = drop = false;
    if (!em.lazy.on)
      return;
    switch (FateOf(ops[i], em.lazy.again, live_after[i])) {
    case KEPT_ON: break;
    case KEPT_WRITTEN: em.Settle(); break;
    case KEPT_WRITTEN_IN_SKIP: settle_in_skip = true; break;
    case KEPT_GONE_AFTER: drop = true; break;
    case KEPT_GONE: em.lazy.on = false; break;
    case KEPT_MOVED:
      em.lazy.again.addend += ops[i].opc == 2 ? ops[i].imm : 0u - ops[i].imm;
      break;
    }
  };
  // Whether the flags an operation before ops[i] sets are better written
  // at once than kept: where the first thing after it that settles what
  // becomes of them (ops[i] onwards) writes them anyway.
  auto write_at_once = [&](size_t i, Again again) {
    for (; i < n; i++) {
      const RunOp &op = ops[i];
      if (op.kind == RunOp::BRANCH) {
        // (The way back of a loop keeps them, see below; what follows it
        // is run once.)
        if (op.compare != RC_NONE || (op.target == resume[0] && !op.link))
          return false;
        if ((op.cond == 14 && !op.inlined) || (op.link && (AgainFrom(again) >> 14) & 1))
          return true;
        continue;
      }
      switch (FateOf(op, again, live_after[i])) {
      case KEPT_ON: break;
      case KEPT_MOVED: again.addend += op.opc == 2 ? op.imm : 0u - op.imm; break;
      case KEPT_GONE:
      case KEPT_GONE_AFTER: return false;
      default: return true;
      }
    }
    return true;
  };
  // The condition's test of an operation under one.
  auto cond_skip = [&](const RunOp &op, bool settle) {
    return em.lazy.on ? em.LazySkip(op.cond, settle) : em.CondSkip(op.cond);
  };
  // The code of an operation other than a branch or a jump (the registers
  // not held in scratch registers for it, back in the state after).
  auto plain_op = [&](size_t i) {
    const RunOp &op = ops[i];
    uint32_t reads, writes;
    Uses(op, reads, writes);
    // (A move leaves the host's flags as they are.)
    const bool moves = op.kind == RunOp::DP && op.opc == 13 && !op.s && op.cond == 14 && op.form <= RF_REG;
    bool settle = false, drop = false;
    before_op(i, settle, drop);
    const uint32_t bound = em.Bind(OwnRegisters(op), reads);
    Again again;
    if (op.kind == RunOp::BLOCK) {
      if (op.cond != 14) {
        const size_t skip = cond_skip(op, settle);
        em.Block(op, static_cast<unsigned>(i));
        em.BlockMade(op);
        em.Patch(skip, em.at);
      } else {
        em.Block(op, static_cast<unsigned>(i));
      }
    } else if (op.kind == RunOp::MUL) {
      size_t skip = 0;
      if (op.cond != 14)
        skip = cond_skip(op, settle);
      em.Mul(op, write_flags[i]);
      if (op.cond != 14)
        em.Patch(skip, em.at);
      em.written |= writes;
    } else if (op.kind == RunOp::DP && KeptFlags(op, again) && !write_at_once(i + 1, again)) {
      // Its result alone (ADDS as SUBS of the negation); its flags are
      // kept, to be made again where they are needed.
      RunOp plain = op;
      plain.s = false;
      if (op.opc == 4) {
        plain.opc = 2;
        plain.imm = again.imm;
      }
      if (op.opc <= 4)
        em.DP(plain, 0);
      em.lazy.on = true;
      em.lazy.again = again;
      em.host_flags = false;
      em.written |= writes;
    } else if (op.kind == RunOp::DP) {
      size_t skip = 0;
      if (op.cond != 14)
        skip = cond_skip(op, settle);
      em.DP(op, write_flags[i]);
      if (op.cond != 14) {
        // (The internal cycle of a shift by a register made.)
        if (ShiftedByReg(op))
          em.AddMI64(RDI, offsetof(Emcor_State, num_i_cycles), 1);
        em.Patch(skip, em.at);
      }
      em.written |= writes;
    } else if (op.cond == 14) {
      em.Transfer(op, static_cast<unsigned>(i));
    } else {
      // Counted as passed over (one sequential cycle); made, it counts the
      // rest of a load's or a store's cycles here.
      const size_t skip = cond_skip(op, settle);
      em.Transfer(op, static_cast<unsigned>(i));
      em.TransferMade(op.load);
      em.Patch(skip, em.at);
    }
    em.Unbind(bound, writes);
    if (drop)
      em.lazy.on = false;
    // (The operation's code may have changed the host's flags after its
    // condition's test made them.)
    if (!moves)
      em.host_flags = false;
  };
  size_t op_at[kMaxOps + 1];
  for (size_t i = 0; i < n; i++) {
    op_at[i] = em.at;
    const RunOp &op = ops[i];
    if (op.kind == RunOp::JUMP) {
      // (The flags kept are written first: the jump leaves the run.)
      if (op.cond == 14)
        em.Settle();
      uint32_t reads, writes;
      Uses(op, reads, writes);
      const uint32_t bound = em.Bind(OwnRegisters(op), reads);
      if (op.cond != 14) {
        // Under a condition that fails, on after it.
        const size_t skip = em.lazy.on ? em.LazySkip(op.cond, true) : em.CondSkip(op.cond);
        em.Jump(ops, static_cast<unsigned>(i), len_at_, code_at_, op_size_);
        em.Patch(skip, em.at);
        em.Unbind(bound, writes);
        em.host_flags = false;
        continue;
      }
      em.Jump(ops, static_cast<unsigned>(i), len_at_, code_at_, op_size_);
      em.Unbind(bound, 0);
      ended = true;
      break;
    }
    if (op.kind == RunOp::BRANCH) {
      const auto k = static_cast<unsigned>(i);
      if (op.inlined) {
        // (R14 written by a BL from what the flags are made again from.)
        if (op.link && em.lazy.on && (AgainFrom(em.lazy.again) >> 14) & 1)
          em.Settle();
        // DEC dword [rdi + stop_test]; where it comes to nothing the run
        // leaves at the branch with one left.
        em.RM(0xFF, 1, RDI, -1, 1, kStopTest);
        stops[nstops++] = Taken{em.Jcc(CC_E), k, em.written, false, em.lazy};
        if (op.link)
          em.ImmToGuest(14, op.imm);
        em.host_flags = false;
        continue;
      }
      if (op.compare != RC_NONE) {
        // The comparison, whose flags are then kept (a SUBS's made again
        // from its result), and on the host.
        em.Compare(op);
        em.lazy.on = false;
        taken[ntaken++] = Taken{em.Jcc(kCmpCc[op.cond]), k, em.written, true, em.lazy};
        if (write_at_once(i + 1, AgainOf(op))) {
          em.AllFlags(write_flags[i]);
        } else {
          em.lazy.on = true;
          em.lazy.again = AgainOf(op);
          em.host_flags = true;
        }
        if (op.compare == RC_SUBS_IMM)
          em.ToGuest(op.rd, R11);
      } else if (op.cond != 14 && em.lazy.on) {
        em.OnHost();
        taken[ntaken++] = Taken{em.Jcc(kCmpCc[op.cond]), k, em.written, true, em.lazy};
      } else if (op.cond != 14) {
        const size_t skip = em.CondSkip(op.cond);
        taken[ntaken++] = Taken{em.Jmp(), k, em.written, false, em.lazy};
        em.Patch(skip, em.at);
        em.host_flags = false;
      } else {
        taken[ntaken++] = Taken{em.Jmp(), k, em.written, false, em.lazy};
        ended = true;
        break;
      }
      continue;
    }
    plain_op(i);
  }
  if (!ended) {
    em.Settle();
    em.StoreDirty(em.written);
    em.Count(CountOf(ops, static_cast<unsigned>(n)));
    em.GoOn(resume[n], true, len_at_, code_at_, true);
  }
  // The way back of a loop whose branch back has the flags kept (made
  // with it, or before) needs no flags written where the operations before
  // the first that sets or reads the flags cannot leave the run, and that
  // one sets them all: the way back then writes none.  Where they may
  // leave, the way back goes into a copy of them that keeps the flags
  // (writing them where one writes what they are made from while they are
  // needed), and on after them.
  size_t back_to = body;
  unsigned back_live = live_at_start;
  const Taken *back = nullptr;
  for (unsigned t = 0; t < ntaken; t++)
    if (ops[taken[t].i].target == resume[0] && !ops[taken[t].i].link)
      back = &taken[t];
  if (loops == 1 && back != nullptr && (back->host || back->lazy.on)) {
    RunEmitter::Lazy kept = back->lazy;
    const RunOp &op = ops[back->i];
    if (op.compare != RC_NONE) {
      kept.on = true;
      kept.again = AgainOf(op);
    }
    size_t f = 0;
    while (ops[f].kind != RunOp::BRANCH && ops[f].kind != RunOp::JUMP && (FlagsSet(ops[f]) | FlagsRead(ops[f])) == 0)
      f++;
    const RunOp &first = ops[f];
    Again again;
    const bool sets_all = FlagsRead(first) == 0 && FlagsSet(first) == F_ALL &&
                          (first.cond == 14 || first.kind == RunOp::BRANCH) &&
                          (first.kind != RunOp::BRANCH || first.compare != RC_NONE || KeptFlags(first, again));
    // (Room for the copy within the bounds OpsThatFit keeps to.)
    bool leaves = false;
    size_t bytes = 512, exits = 0;
    for (size_t k = 0; k < n; k++) {
      bytes += BytesOf(ops[k]);
      exits += ExitsOf(ops[k]);
    }
    for (size_t k = 0; k < f; k++) {
      leaves |= MayLeave(ops[k]);
      bytes += BytesOf(ops[k]);
      exits += ExitsOf(ops[k]);
    }
    if (sets_all && !leaves) {
      back_live = 0;
    } else if (sets_all && bytes <= sizeof(em.buf) && exits <= RunEmitter::kMaxExits) {
      back_live = 0;
      back_to = em.at;
      em.lazy = kept;
      em.host_flags = false;
      for (size_t k = 0; k < f; k++)
        plain_op(k);
      em.lazy.on = false;
      em.Patch(em.Jmp(), op_at[f]);
    }
  }
  // A taken branch: the comparison's flags and result, the registers, then
  // the stop test (which leaves at the branch's own operation with one
  // left), the counts, and on to the target.
  for (unsigned t = 0; t < ntaken; t++) {
    const RunOp &op = ops[taken[t].i];
    em.Patch(taken[t].jump, em.at);
    uint32_t dirty = taken[t].written;
    if (op.target == resume[0] && !op.link) {
      em.LoopBack(op, CountOf(ops, taken[t].i), back_live, back_to, dirty, taken[t].host, taken[t].lazy);
      continue;
    }
    if (taken[t].host) {
      em.AllFlags(F_ALL);
    } else if (taken[t].lazy.on) {
      em.MakeAgain(taken[t].lazy.again);
      em.AllFlags(F_ALL);
    }
    if (op.compare == RC_SUBS_IMM) {
      em.ToGuest(op.rd, R11);
      dirty |= (1u << op.rd) & em.fixed;
    }
    if (op.link) {
      if (em.H(14) >= 0) {
        em.MovRI(em.H(14), op.imm);
        dirty |= 1u << 14;
      } else {
        em.StoreImm(RDI, RegAt(14), op.imm);
      }
    }
    em.StoreDirty(dirty);
    Counts c = CountOf(ops, taken[t].i);
    if (op.compare != RC_NONE)
      c.both++;
    // DEC dword [rdi + stop_test]
    em.RM(0xFF, 1, RDI, -1, 1, kStopTest);
    const size_t on = em.Jcc(CC_NE);
    em.StoreImm(RDI, kStopTest, 1);
    em.Count(c);
    em.GoOn(op.branch, false, 0, 0);
    em.Patch(on, em.at);
    c.taken++;
    em.Count(c);
    em.GoOn(op.target, true, len_at_, code_at_);
  }
  em.Checks(em.exits);
  // The ways out, with the flags kept made and written.
  for (unsigned t = 0; t < nstops; t++) {
    em.Patch(stops[t].jump, em.at);
    em.StoreImm(RDI, kStopTest, 1);
    em.lazy = stops[t].lazy;
    em.host_flags = false;
    em.Settle();
    em.Leave(ops, stops[t].i, stops[t].written, ops[stops[t].i].branch);
  }
  for (unsigned i = 0; i < em.nexits; i++) {
    em.Patch(em.exits[i].jump, em.at);
    em.lazy = em.exits[i].lazy;
    em.host_flags = false;
    em.Settle();
    em.Leave(ops, em.exits[i].k, em.exits[i].written, resume[em.exits[i].k]);
  }
  // The multiplies' internal cycles by the highest bit of the multiplier.
  if (em.ntables != 0) {
    for (unsigned k = 0; k < em.ntables; k++)
      em.Patch(em.tables[k], em.at);
    for (unsigned k = 0; k < 32; k++)
      em.B(Emcor_MultTable[k]);
  }
  // Each operation makes at most about 100 bytes and each way out about
  // 130: a run of kMaxOps stays well inside the buffer.
  return Install(em.buf, em.at);
}

bool RunTranslator::Full() const { return size_ - used_ < sizeof(Emitter::buf); }

RunCode RunTranslator::Install(const unsigned char *code, size_t size) {
  if (size_ - used_ < size)
    return nullptr;
  std::memcpy(write_ + used_, code, size);
  auto run = reinterpret_cast<RunCode>(exec_ + used_);
  used_ += (size + 15) & ~size_t{15};
  return run;
}

#else

extern "C" void *EmcorRunEnter(Emcor_State *s, RunCode code) { return code(s); }
RunTranslator *RunTranslator::Make(uint32_t, uint32_t, uint32_t, size_t) { return nullptr; }
RunTranslator::~RunTranslator() = default;
RunTranslator::JumpCache *RunTranslator::NewJumpCache() { return nullptr; }
bool RunTranslator::Accepts(const RunOp &) { return false; }
uint32_t RunTranslator::Registers(const RunOp &) { return 0; }
RunCode RunTranslator::Translate(const RunOp *, size_t, void *const *) { return nullptr; }
RunCode RunTranslator::Install(const unsigned char *, size_t) { return nullptr; }
bool RunTranslator::Full() const { return true; }

#endif

} // namespace emcor
