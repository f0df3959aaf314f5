// Runs of ARM engine operations as x86-64 code (see translate.h).
#include "sim/arm/translate.h"

#include <cstddef>
#include <cstring>

#include "sim/arm/emcor.h"
#include "sim/arm/x86_emitter.h"

#if defined(__x86_64__) && defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#define EMCOR_TRANSLATES 1
#endif

namespace emcor {

#ifdef EMCOR_TRANSLATES
namespace {

using namespace x86;

// The guest registers go to these, in this order; RAX, R11 and RSI are the
// code's own, RDI holds the state.
constexpr Reg kPool[RunTranslator::kMaxRegisters] = {RCX, RDX, R8, R9, R10, RBX, RBP, R12, R13, R14, R15};
constexpr bool CalleeSaved(int r) { return r == RBX || r == RBP || r >= R12; }

constexpr int32_t RegAt(unsigned r) { return static_cast<int32_t>(offsetof(Emcor_State, reg) + 4 * r); }
constexpr int32_t kN = offsetof(Emcor_State, n_flag), kZ = offsetof(Emcor_State, z_flag),
                  kC = offsetof(Emcor_State, c_flag), kV = offsetof(Emcor_State, v_flag);
constexpr int32_t kReadPages = offsetof(Emcor_State, read_pages), kGrains = offsetof(Emcor_State, store_grains);
constexpr unsigned F_N = 1, F_Z = 2, F_C = 4, F_V = 8, F_ALL = 15;

bool Logical(unsigned opc) { return opc <= 1 || opc == 8 || opc == 9 || opc >= 12; }
bool WritesRd(unsigned opc) { return opc < 8 || opc > 11; }

// The flags an operation sets always, and those it reads.
unsigned FlagsSet(const RunOp &op) {
  if (op.kind != RunOp::DP || !op.s)
    return 0;
  if (!Logical(op.opc))
    return F_ALL;
  return F_N | F_Z | (op.form == RF_IMM || op.form == RF_REG ? 0 : F_C);
}
unsigned FlagsRead(const RunOp &op) {
  if (op.kind != RunOp::DP)
    return 0;
  return (op.cond != 14 ? F_ALL : 0) | (op.opc >= 5 && op.opc <= 7 ? F_C : 0);
}
// Whether the operation may leave the run before it is made.
bool MayLeave(const RunOp &op) { return op.kind == RunOp::TRANSFER && !(op.load && op.byte); }

struct Operand {
  bool imm;
  uint32_t value;
  int reg;
};

class RunEmitter : public Emitter {
public:
  int host[16];
  uint32_t written = 0; // guest registers written so far
  struct Exit {
    size_t jump;
    unsigned k;
    uint32_t written;
  };
  Exit exits[RunTranslator::kMaxOps + 1];
  unsigned nexits = 0;
  int saved[6];
  unsigned nsaved = 0;

  int H(unsigned r) const { return host[r]; }
  void LeaveAt(size_t jump, unsigned k) { exits[nexits++] = Exit{jump, k, written}; }

  Operand PrepareOperand(const RunOp &op) {
    switch (op.form) {
    case RF_IMM:
    case RF_IMM_ROT:
      return {true, op.imm, 0};
    case RF_REG:
      return {false, 0, H(op.rm)};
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
  void FlagFrom(int cc, int32_t at) {
    SetCC(cc, RAX);
    MovzxRR8(RAX, RAX);
    Store(RDI, at, RAX);
  }

  // The condition test: a jump past the operation when `cond` fails.
  size_t CondSkip(unsigned cond) {
    switch (cond) {
    case 0: case 1: CmpMI(RDI, kZ, 0); return Jcc(cond == 0 ? CC_E : CC_NE);
    case 2: case 3: CmpMI(RDI, kC, 0); return Jcc(cond == 2 ? CC_E : CC_NE);
    case 4: case 5: CmpMI(RDI, kN, 0); return Jcc(cond == 4 ? CC_E : CC_NE);
    case 6: case 7: CmpMI(RDI, kV, 0); return Jcc(cond == 6 ? CC_E : CC_NE);
    case 8: case 9: // C and not Z
      Load(RAX, RDI, kC);
      AluRI(XOR, RAX, 1);
      AluRM(OR, RAX, RDI, kZ);
      return Jcc(cond == 8 ? CC_NE : CC_E);
    case 10: case 11: // N == V
      Load(RAX, RDI, kN);
      AluRM(CMP, RAX, RDI, kV);
      return Jcc(cond == 10 ? CC_NE : CC_E);
    default: // not Z and N == V
      Load(RAX, RDI, kN);
      AluRM(XOR, RAX, RDI, kV);
      AluRM(OR, RAX, RDI, kZ);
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
    // The shifter's carry, before any register changes.
    if (Logical(opc) && (flags & F_C)) {
      if (op.form == RF_IMM_ROT) {
        StoreImm(RDI, kC, op.imm >> 31);
      } else if (op.form >= RF_LSL) {
        BtRI(H(op.rm), op.form == RF_LSL ? 32 - op.shift : op.shift - 1u);
        FlagFrom(CC_B, kC);
      }
    }
    const Operand o = PrepareOperand(op);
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
    case 5: MovRR(t, H(op.rn)); BtMI(RDI, kC, 0); Alu(ADC, t, o); carry = CC_B; break;
    case 6: MovRR(t, H(op.rn)); BtMI(RDI, kC, 0); Cmc(); Alu(SBB, t, o); carry = CC_AE; break;
    default: Mov(t, o); BtMI(RDI, kC, 0); Cmc(); AluRR(SBB, t, H(op.rn)); carry = CC_AE; break;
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
    if ((opc == 13 || opc == 15) && op.form >= RF_LSL) {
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
    case 5: MovRR(R11, n); BtMI(RDI, kC, 0); Alu(ADC, R11, o); MovRR(d, R11); return;
    case 6: MovRR(R11, n); BtMI(RDI, kC, 0); Cmc(); Alu(SBB, R11, o); MovRR(d, R11); return;
    default: Mov(R11, o); BtMI(RDI, kC, 0); Cmc(); AluRR(SBB, R11, n); MovRR(d, R11); return;
    }
  }

  // The offset of a transfer into `to`, where it is not an immediate.
  void OffsetInto(const RunOp &op, int to) {
    MovRR(to, H(op.rm));
    if (op.offset == RO_SHIFTED)
      ShiftRI(SHL, to, op.shift);
  }

  void Transfer(const RunOp &op, unsigned k) {
    const int n = H(op.rn), d = H(op.rd);
    // The address in RAX.
    if (!op.pre) {
      MovRR(RAX, n);
    } else if (op.offset == RO_IMM) {
      Lea(RAX, n, -1, static_cast<int32_t>(op.up ? op.imm : 0u - op.imm));
    } else if (op.offset == RO_REG && op.up) {
      Lea(RAX, n, H(op.rm), 0);
    } else {
      OffsetInto(op, R11);
      if (op.up) {
        AluRR(ADD, R11, n);
      } else {
        Neg(R11);
        AluRR(ADD, R11, n);
      }
      MovRR(RAX, R11);
    }
    if (op.load) {
      if (!op.byte) {
        // TEST AL, 3
        B(0xA8);
        B(3);
        LeaveAt(Jcc(CC_NE), k);
      }
      MovRR(R11, RAX);
      ShiftRI(SHR, R11, 16);
      RM(0x8B, RSI, RDI, -1, 1, kReadPages, true);
      RM(0x8B, RSI, RSI, R11, 8, 0, true);
      if (op.byte)
        RM2(0xB6, d, RSI, RAX, 1, 0);
      else
        RM(0x8B, d, RSI, RAX, 1, 0);
    } else {
      MovRR(R11, RAX);
      ShiftRI(SHR, R11, CODE_GRAIN_SHIFT);
      RM(0x8B, RSI, RDI, -1, 1, kGrains, true);
      RM(0x8B, RSI, RSI, R11, 8, 0, true);
      TestRR(RSI, RSI, true);
      LeaveAt(Jcc(CC_E), k);
      MovRR(R11, RAX);
      AluRI(AND, R11, op.byte ? 0xFFFu : 0xFFCu);
      if (op.byte)
        RM(0x88, d, RSI, R11, 1, 0, false, true);
      else
        RM(0x89, d, RSI, R11, 1, 0);
    }
    // The base written back (a loaded base is the value loaded).
    if ((!op.pre || op.writeback) && !(op.load && op.rd == op.rn)) {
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
    if (op.load)
      written |= 1u << op.rd;
  }

  // The way out after the first k operations: their registers and counts
  // to the state, the host's registers back, the operation to go on at.
  void Leave(const RunOp *ops, unsigned k, uint32_t dirty, void *resume) {
    for (unsigned r = 0; r < 16; r++)
      if (dirty & (1u << r))
        Store(RDI, RegAt(r), H(r));
    uint32_t both = 0, loads = 0, stores = 0;
    for (unsigned i = 0; i < k; i++) {
      if (ops[i].kind == RunOp::DP)
        both++;
      else if (ops[i].load)
        loads++;
      else
        stores++;
    }
    if (k != 0) {
      AddMI64(RDI, offsetof(Emcor_State, num_instrs), k);
      if (both + loads)
        AddMI64(RDI, offsetof(Emcor_State, num_s_cycles), both + loads);
      if (loads + 2 * stores)
        AddMI64(RDI, offsetof(Emcor_State, num_n_cycles), loads + 2 * stores);
      if (loads)
        AddMI64(RDI, offsetof(Emcor_State, num_i_cycles), loads);
    }
    for (unsigned i = nsaved; i-- > 0;)
      Pop(saved[i]);
    MovRI64(RAX, reinterpret_cast<uintptr_t>(resume));
    Ret();
  }
};

// The guest registers an operation reads and writes (a conditional write
// counts as a read as well, since the old value may stay).
void Uses(const RunOp &op, uint32_t &reads, uint32_t &writes) {
  reads = writes = 0;
  if (op.kind == RunOp::DP) {
    if (op.opc != 13 && op.opc != 15)
      reads |= 1u << op.rn;
    if (op.form >= RF_REG)
      reads |= 1u << op.rm;
    if (WritesRd(op.opc))
      writes |= 1u << op.rd;
    if (op.cond != 14)
      reads |= writes;
    return;
  }
  reads |= 1u << op.rn;
  if (op.offset != RO_IMM)
    reads |= 1u << op.rm;
  if (op.load)
    writes |= 1u << op.rd;
  else
    reads |= 1u << op.rd;
  if (!op.pre || op.writeback)
    writes |= 1u << op.rn;
}

} // namespace

RunTranslator *RunTranslator::Make() {
  constexpr size_t size = size_t{32} << 20;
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
  return new RunTranslator(static_cast<unsigned char *>(w), static_cast<unsigned char *>(x), size);
}

RunTranslator::~RunTranslator() {
  munmap(write_, size_);
  munmap(exec_, size_);
}

bool RunTranslator::Accepts(const RunOp &op) {
  if (op.rd > 15 || op.rn > 15 || op.rm > 15)
    return false;
  uint32_t reads, writes;
  Uses(op, reads, writes);
  if ((reads | writes) & (1u << 15))
    return false;
  if (op.kind == RunOp::DP)
    return op.opc <= 15 && op.form <= RF_ROR && op.cond <= 14 && (op.form < RF_LSL || (op.shift >= 1 && op.shift <= 31));
  // A post-indexed load whose offset register it loads would need the
  // offset kept aside.
  if (op.load && op.offset != RO_IMM && op.rm == op.rd && (!op.pre || op.writeback))
    return false;
  return op.offset != RO_SHIFTED || op.shift <= 31;
}

uint32_t RunTranslator::Registers(const RunOp &op) {
  uint32_t reads, writes;
  Uses(op, reads, writes);
  return reads | writes;
}

RunCode RunTranslator::Translate(const RunOp *ops, size_t n, void *const *resume) {
  if (n == 0 || n > kMaxOps || size_ - used_ < sizeof(Emitter::buf))
    return nullptr;
  static thread_local RunEmitter em;
  em.at = 0;
  em.written = 0;
  em.nexits = 0;
  em.nsaved = 0;
  // The guest registers, and which of them are read before the run writes
  // them for certain.
  uint32_t used = 0, loaded = 0;
  for (size_t i = 0; i < n; i++) {
    uint32_t reads, writes;
    Uses(ops[i], reads, writes);
    loaded |= reads & ~used;
    used |= reads | writes;
  }
  if (__builtin_popcount(used) > static_cast<int>(kMaxRegisters))
    return nullptr;
  unsigned next = 0;
  for (unsigned r = 0; r < 16; r++) {
    em.host[r] = -1;
    if (used & (1u << r)) {
      em.host[r] = kPool[next++];
      if (CalleeSaved(em.host[r]))
        em.saved[em.nsaved++] = em.host[r];
    }
  }
  // Which flags each operation must write: those that something reads, or
  // that are in the state when the run may leave, before they are set
  // again.
  unsigned write_flags[kMaxOps];
  unsigned live = F_ALL;
  for (size_t i = n; i-- > 0;) {
    write_flags[i] = FlagsSet(ops[i]) & live;
    if (ops[i].cond == 14 || ops[i].kind != RunOp::DP)
      live &= ~FlagsSet(ops[i]);
    live |= FlagsRead(ops[i]);
    if (MayLeave(ops[i]))
      live = F_ALL;
  }
  for (unsigned i = 0; i < em.nsaved; i++)
    em.Push(em.saved[i]);
  for (unsigned r = 0; r < 16; r++)
    if (loaded & (1u << r))
      em.Load(em.host[r], RDI, RegAt(r));
  for (size_t i = 0; i < n; i++) {
    const RunOp &op = ops[i];
    if (op.kind == RunOp::DP) {
      size_t skip = 0;
      if (op.cond != 14)
        skip = em.CondSkip(op.cond);
      em.DP(op, write_flags[i]);
      if (op.cond != 14)
        em.Patch(skip, em.at);
      uint32_t reads, writes;
      Uses(op, reads, writes);
      em.written |= writes;
    } else {
      em.Transfer(op, static_cast<unsigned>(i));
    }
  }
  em.Leave(ops, static_cast<unsigned>(n), em.written, resume[n]);
  for (unsigned i = 0; i < em.nexits; i++) {
    em.Patch(em.exits[i].jump, em.at);
    em.Leave(ops, em.exits[i].k, em.exits[i].written, resume[em.exits[i].k]);
  }
  // Each operation makes at most about 100 bytes and each way out about
  // 130: a run of kMaxOps stays well inside the buffer.
  return Install(em.buf, em.at);
}

RunCode RunTranslator::Install(const unsigned char *code, size_t size) {
  if (size_ - used_ < size)
    return nullptr;
  std::memcpy(write_ + used_, code, size);
  auto run = reinterpret_cast<RunCode>(exec_ + used_);
  used_ += (size + 15) & ~size_t{15};
  return run;
}

#else

RunTranslator *RunTranslator::Make() { return nullptr; }
RunTranslator::~RunTranslator() = default;
bool RunTranslator::Accepts(const RunOp &) { return false; }
uint32_t RunTranslator::Registers(const RunOp &) { return 0; }
RunCode RunTranslator::Translate(const RunOp *, size_t, void *const *) { return nullptr; }
RunCode RunTranslator::Install(const unsigned char *, size_t) { return nullptr; }

#endif

} // namespace emcor
