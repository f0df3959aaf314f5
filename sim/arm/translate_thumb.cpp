// Runs of Thumb engine operations as x86-64 code (see translate.h).  The
// operations leave the flags' record (lazy_n to lazy_b, the carry and the
// overflow words) as the engine's own would: an addition or subtraction
// writes its operands and what it was, a logical operation its result for
// N and Z, a shift its carry to the word, with the record's carry taken
// from there, ADC and SBC their carry and overflow to the words.  A part
// of the record that an operation writes and a later one writes again
// before the run may leave, and that nothing between reads, is written
// only the second time; a part whose value no longer counts (the carry
// word once an addition's operands give the carry) is not written at all.
#include "sim/arm/translate.h"

#include <cstddef>
#include <initializer_list>

#include "sim/arm/emcor.h"
#include "sim/arm/x86_emitter.h"

#if defined(__x86_64__) && defined(__linux__)
#define EMCOR_TRANSLATES_THUMB 1
#endif

namespace emcor {

namespace {

// The registers an operation reads and those it writes.
void ThumbUses(const ThumbRunOp &op, uint32_t &reads, uint32_t &writes) {
  const uint32_t d = 1u << op.rd, n = 1u << op.rn, m = 1u << op.rm;
  reads = writes = 0;
  switch (op.kind) {
  case ThumbRunOp::SHIFT: reads = n; writes = d; break;
  case ThumbRunOp::ADDSUB: reads = n | (op.use_imm ? 0 : m); writes = d; break;
  case ThumbRunOp::IMM8:
    reads = op.op == 0 ? 0 : d;
    writes = op.op == 1 ? 0 : d;
    break;
  case ThumbRunOp::ALU: {
    const bool compares = op.op == 0x8 || op.op == 0xA || op.op == 0xB;
    reads = n | (op.op == 0x9 || op.op == 0xF ? 0 : d);
    writes = compares ? 0 : d;
    break;
  }
  case ThumbRunOp::ADDI: reads = n; writes = d; break;
  case ThumbRunOp::MOVI: writes = d; break;
  case ThumbRunOp::ADDR: reads = d | m; writes = d; break;
  case ThumbRunOp::MOVR: reads = m; writes = d; break;
  case ThumbRunOp::LOAD: reads = n | (op.use_imm ? 0 : m); writes = d; break;
  case ThumbRunOp::STORE: reads = n | (op.use_imm ? 0 : m) | d; break;
  case ThumbRunOp::LOAD_WORD: writes = d; break;
  case ThumbRunOp::CMP_BRANCH:
    reads = n | (op.use_imm ? 0 : m);
    writes = op.op != 0 ? d : 0;
    break;
  case ThumbRunOp::JUMP:
    reads = op.op == 3 ? 0 : m | (op.op == 2 ? n : 0);
    writes = op.op == 2 ? d | 1u << op.rs : 0;
    break;
  case ThumbRunOp::BLOCK:
    reads = n | ((op.op & 1) ? 0 : op.list);
    writes = n | ((op.op & 1) ? op.list & 0x7FFFu : 0);
    break;
  // (A BL that ends the run writes R14 where it is taken.)
  case ThumbRunOp::CALL: writes = op.op == 1 && op.inlined ? 1u << 14 : 0; break;
  case ThumbRunOp::SHIFT_REG: reads = d | n; writes = d; break;
  case ThumbRunOp::BRANCH: break;
  }
}

} // namespace

uint32_t ThumbRunRegisters(const ThumbRunOp &op) {
  uint32_t reads, writes;
  ThumbUses(op, reads, writes);
  return reads | writes;
}

#ifdef EMCOR_TRANSLATES_THUMB
namespace {

using namespace x86;

constexpr int32_t ThumbRegAt(unsigned r) { return static_cast<int32_t>(offsetof(Emcor_State, reg) + 4 * r); }
constexpr int32_t kLazyN = offsetof(Emcor_State, lazy_n), kLazyZ = offsetof(Emcor_State, lazy_z),
                  kLazyCV = offsetof(Emcor_State, lazy_cv), kLazyA = offsetof(Emcor_State, lazy_a),
                  kLazyB = offsetof(Emcor_State, lazy_b), kCarry = offsetof(Emcor_State, c_flag),
                  kNWord = offsetof(Emcor_State, n_flag), kZWord = offsetof(Emcor_State, z_flag),
                  kVWord = offsetof(Emcor_State, v_flag), kTFlag = offsetof(Emcor_State, t_flag);
constexpr int32_t kStopTest = offsetof(Emcor_State, stop_test);
constexpr int32_t kRunCounts = offsetof(Emcor_State, run_counts);

// The parts of the record: N and Z (always written together, with the
// same value), the operands, lazy_cv and the carry and overflow words.
constexpr unsigned P_NZ = 1, P_A = 2, P_B = 4, P_CV = 8, P_C = 16, P_V = 32, P_ALL = 63;
constexpr unsigned P_ARITH = P_NZ | P_A | P_B | P_CV;
// The record's lazy_cv after an addition or a subtraction, and its carry
// and overflow bits (see LAZY_* in the engine).
constexpr uint32_t kCvAdd = 3, kCvSub = 7, kCvCarry = 1, kCvOverflow = 2, kCvSubOf = 4;

bool IsArith(const ThumbRunOp &op) {
  switch (op.kind) {
  case ThumbRunOp::ADDSUB:
  case ThumbRunOp::CMP_BRANCH: return true;
  case ThumbRunOp::IMM8: return op.op != 0;
  case ThumbRunOp::ALU: return op.op == 0x9 || op.op == 0xA || op.op == 0xB;
  default: return false;
  }
}
// ADC and SBC, which read the carry.
bool CarriesIn(const ThumbRunOp &op) { return op.kind == ThumbRunOp::ALU && (op.op == 0x5 || op.op == 0x6); }
// Whether a shift sets the carry (LSL by 0 leaves it).
bool ShiftCarries(const ThumbRunOp &op) { return op.kind == ThumbRunOp::SHIFT && (op.op != 0 || op.imm != 0); }
// The parts of the record whose old value no longer counts after the
// operation: an addition or subtraction's operands give the carry and the
// overflow, so the words are as good as gone; after ADC and SBC, which
// take lazy_cv to none, so are the operands.  A shift that sets the carry
// clears only lazy_cv's carry bit: the overflow the record gives stays
// what the code before left (the operands', or the word's, as ARM code
// leaves it), so that lazy_cv's old value still counts.
unsigned RecordKills(const ThumbRunOp &op) {
  if (!op.flags)
    return 0;
  if (IsArith(op) || CarriesIn(op))
    return P_ALL;
  switch (op.kind) {
  case ThumbRunOp::SHIFT: return P_NZ | (ShiftCarries(op) ? P_C : 0);
  case ThumbRunOp::IMM8:
  case ThumbRunOp::ALU:
  case ThumbRunOp::SHIFT_REG: return P_NZ;
  case ThumbRunOp::JUMP: return op.op == 2 ? P_NZ | P_C : 0;
  default: return 0;
  }
}
// The parts of the record an operation writes (those of a shift by a
// register only where the amount is not 0).
unsigned RecordWrites(const ThumbRunOp &op) {
  if (!op.flags)
    return 0;
  if (IsArith(op))
    return P_ARITH;
  if (CarriesIn(op))
    return P_NZ | P_C | P_V | P_CV;
  if (op.kind == ThumbRunOp::SHIFT_REG || ShiftCarries(op) || (op.kind == ThumbRunOp::JUMP && op.op == 2))
    return P_NZ | P_C | P_CV;
  return RecordKills(op);
}
// The parts an operation may read from the state: the carry of ADC and SBC
// and of a shift by a register that keeps it (`put` its parts written).
unsigned RecordReads(const ThumbRunOp &op, unsigned put) {
  if (CarriesIn(op) || (op.kind == ThumbRunOp::SHIFT_REG && (put & (P_C | P_CV))))
    return P_A | P_B | P_CV | P_C;
  return 0;
}
// Whether the run may leave before the operation is made (or, of a
// branch, at it).
bool ThumbMayLeave(const ThumbRunOp &op) {
  return op.kind == ThumbRunOp::STORE || (op.kind == ThumbRunOp::LOAD && op.size == 4) ||
         op.kind == ThumbRunOp::JUMP || op.kind == ThumbRunOp::BLOCK || op.kind == ThumbRunOp::CALL ||
         op.kind == ThumbRunOp::BRANCH;
}
// Whether the operation ends the run with a jump or a call of its own.
bool ThumbEnds(const ThumbRunOp &op) {
  return op.kind == ThumbRunOp::JUMP || (op.kind == ThumbRunOp::CALL && !op.inlined) ||
         (op.kind == ThumbRunOp::BLOCK && (op.list & 0x8000u));
}
// Whether the operation is a branch under a condition.
bool ThumbBranches(const ThumbRunOp &op) {
  return op.kind == ThumbRunOp::CMP_BRANCH || op.kind == ThumbRunOp::BRANCH;
}
// Whether the operation counts internal cycles, which clears the abort
// line as the engine's do.
bool ThumbIcycles(const ThumbRunOp &op) {
  return op.kind == ThumbRunOp::SHIFT_REG || (op.kind == ThumbRunOp::ALU && op.op == 0xD);
}
// What an operation adds to the counters (the instructions, the
// sequential, non-sequential and internal cycles) as the engine counts
// it: a store two non-sequential cycles; a load a sequential, a
// non-sequential and an internal one; a block the sequential ones of its
// words after the first besides; a taken branch or jump a non-sequential
// and two sequential ones; a comparison and its branch not taken two
// sequential ones; a shift by a register its internal cycle (a multiply
// counts its own where it is made); the rest a sequential one.
void OpCounts(const ThumbRunOp &op, uint32_t add[4]) {
  const uint32_t words = op.count;
  switch (op.kind) {
  case ThumbRunOp::STORE: add[0] = 1, add[1] = 0, add[2] = 2, add[3] = 0; return;
  case ThumbRunOp::LOAD:
  case ThumbRunOp::LOAD_WORD: add[0] = add[1] = add[2] = add[3] = 1; return;
  case ThumbRunOp::CMP_BRANCH: add[0] = add[1] = 2, add[2] = add[3] = 0; return;
  case ThumbRunOp::CALL: add[0] = 1, add[1] = 2, add[2] = 1, add[3] = 0; return;
  case ThumbRunOp::SHIFT_REG: add[0] = add[1] = add[3] = 1, add[2] = 0; return;
  case ThumbRunOp::JUMP:
    // The table's jump is two shifts, a halfword load and the jump.
    if (op.op == 2)
      add[0] = 4, add[1] = 5, add[2] = 2, add[3] = 1;
    else
      add[0] = 1, add[1] = 2, add[2] = 1, add[3] = 0;
    return;
  case ThumbRunOp::BLOCK:
    if (op.list & 0x8000u) // the load of the others and of PC, then the jump
      add[0] = 1, add[1] = words + 1, add[2] = 2, add[3] = 1;
    else
      add[0] = 1, add[1] = words, add[2] = 1, add[3] = op.op & 1;
    return;
  default: add[0] = add[1] = 1, add[2] = add[3] = 0; return;
  }
}
// What a taken branch adds to the counters besides what was counted
// before it (for a comparison and its branch, the comparison).
void TakenCounts(const ThumbRunOp &op, uint32_t add[4]) {
  const bool compares = op.kind == ThumbRunOp::CMP_BRANCH;
  add[0] = compares ? 2 : 1, add[1] = compares ? 3 : 2, add[2] = 1, add[3] = 0;
}
// Whether ops[i] and ops[i + 1] are PUSH and POP of one register each:
// a store below SP and a move, SP as it was.
bool PushPop(const ThumbRunOp *ops, size_t n, size_t i) {
  return i + 1 < n && ops[i].kind == ThumbRunOp::BLOCK && ops[i].op == 2 && ops[i].count == 1 &&
         ops[i + 1].kind == ThumbRunOp::BLOCK && ops[i + 1].op == 3 && ops[i + 1].count == 1 &&
         !(ops[i + 1].list & 0x8000u);
}

// A shift by a register takes CL: RCX is then given out last.
constexpr Reg kShiftPool[11] = {RDX, R8, R9, R10, RBX, RBP, R12, R13, R14, R15, RCX};
// The host conditions for the Thumb ones (0 to 13) on the host's flags of
// a subtraction (whose carry is the borrow) and of an addition (none for
// HI and LS, where the guest's carry is the host's).
constexpr int kSubCc[14] = {CC_E, CC_NE, CC_AE, CC_B, CC_S, CC_NS, CC_O, CC_NO, CC_A, CC_BE, CC_GE, CC_L, CC_G, CC_LE};
constexpr int kAddCc[14] = {CC_E, CC_NE, CC_B, CC_AE, CC_S, CC_NS, CC_O, CC_NO, -1, -1, CC_GE, CC_L, CC_G, CC_LE};

class ThumbEmitter : public Emitter {
public:
  int host[16];
  // The guest registers written so far; the jumps out before an operation
  // that goes the long way, and of each such operation the registers
  // written by then.
  uint32_t written = 0;
  struct Exit {
    size_t jump;
    unsigned k;
  };
  Exit exits[8 * RunTranslator::kMaxOps];
  unsigned nexits = 0;
  uint32_t leave_written[RunTranslator::kMaxOps];
  // The stop tests that came to nothing before operation k: the run
  // leaves there with one left, for the engine's own branch to count.
  Exit stops[2 * RunTranslator::kMaxOps];
  unsigned nstops = 0;
  // The taken branches under a condition, with the registers written by
  // then, the parts of the record a comparison left to its taken way and
  // those pending (see `pend`).
  unsigned ntaken = 0;
  // Where the run's operations are (see RunTranslator::Make), and the
  // size of one.
  uint32_t len_at = 0, code_at = 0, op_size = 0;
  // What the first k operations add to the counters (the instructions,
  // the sequential, non-sequential and internal cycles).
  uint32_t counts[RunTranslator::kMaxOps + 1][4];
  const ThumbRunOp *ops = nullptr;
  void *const *resume = nullptr;
  // Where the code of the run's rounds starts, for a branch back to it.
  size_t body = 0;
  // Whether RCX holds a guest register (a shift by a register needs CL).
  bool rcx_held = false;
  // Where the multiplies' cycles table is addressed from.
  size_t tables[RunTranslator::kMaxOps];
  unsigned ntables = 0;
  // Whether the current operation sets the record, and the parts of it
  // that it must write.
  bool sets = false;
  unsigned put = 0;

  // What the run knows of the record where it is.  lazy_cv as the run has
  // made it (`cv_known`); until then the state's record is as the run
  // found it.  N and Z: in the state (NZ_MEM), a guest register's value
  // (NZ_REG), Rd AND Rn of a TST (NZ_AND), or of the last addition or
  // subtraction (`nz_ar`).  That addition or subtraction (`ar`): its
  // operands as guest registers, or immediates where a register is below
  // 0, and whether the registers still hold them.
  enum { NZ_MEM, NZ_REG, NZ_AND };
  unsigned nz = NZ_MEM, nz_r1 = 0, nz_r2 = 0;
  bool nz_ar = false;
  bool ar = false, ar_sub = false, ar_regs = false;
  int ar_a = -1, ar_b = -1;
  uint32_t ar_ai = 0, ar_bi = 0;
  bool cv_known = false;
  uint32_t cv = 0;
  // The guest registers the current operation writes.
  uint32_t op_writes = 0;
  // The current operation's note (see ThumbRunOp::JUMP), and the
  // translator the code is for.
  void *note = nullptr;
  RunTranslator *translator = nullptr;
  uintptr_t flat = 0;
  // The host register holding the flat mapping, -1 for none; the same for
  // the state's store grains.
  int flat_reg = -1, grain_reg = -1;

  int H(unsigned r) const { return host[r]; }
  void Begin() {
    at = 0;
    written = 0;
    nexits = nstops = ntaken = ntables = ncode_checks = 0;
    rounds = -1;
    pend = op_pend = Pending{};
    nz = NZ_MEM;
    nz_ar = ar = ar_regs = false;
    cv_known = false;
    cv = 0;
  }
  // Leaves before operation k on the host's condition `cc`.
  void LeaveHere(int cc, unsigned k) {
    exits[nexits++] = Exit{Jcc(cc), k};
    leave_written[k] = written;
    leave_pend[k] = op_pend;
  }

  // What the registers written by an operation take from the knowledge.
  void Forget(uint32_t writes) {
    if ((nz == NZ_REG && (writes >> nz_r1) & 1) || (nz == NZ_AND && (writes & (1u << nz_r1 | 1u << nz_r2))))
      nz = NZ_MEM;
    if (ar_regs && ((ar_a >= 0 && (writes >> ar_a) & 1) || (ar_b >= 0 && (writes >> ar_b) & 1)))
      ar_regs = false;
  }
  // N and Z of guest register r's value (or Rd AND Rn).
  void KnowNz(unsigned kind, unsigned r1, unsigned r2 = 0) {
    nz = kind;
    nz_r1 = r1;
    nz_r2 = r2;
    nz_ar = false;
  }
  // An addition or subtraction of a and b (guest registers, or the
  // immediates beside them), whose registers the operation's own `writes`
  // may take; N and Z of its result, in register d where d >= 0.
  void KnowArith(bool sub, int a, uint32_t a_imm, int b, uint32_t b_imm, uint32_t writes, int d) {
    ar = true;
    ar_sub = sub;
    ar_a = a, ar_b = b, ar_ai = a_imm, ar_bi = b_imm;
    ar_regs = !((a >= 0 && (writes >> a) & 1) || (b >= 0 && (writes >> b) & 1));
    cv_known = true;
    cv = sub ? kCvSub : kCvAdd;
    if (d >= 0)
      KnowNz(NZ_REG, static_cast<unsigned>(d));
    else
      nz = NZ_MEM;
    nz_ar = true;
  }

  // The parts N and Z, the operands and lazy_cv of the record are written
  // where the run may leave or something reads them from the state, from
  // where they are to be had meanwhile (`pend`): a host register that holds
  // a guest register (plus an immediate), or an immediate.  A guest
  // register about to be written has its parts written first.
  enum { S_NONE, S_REG, S_IMM, S_REG_IMM };
  struct Src {
    int kind = S_NONE, reg = 0;
    uint32_t imm = 0;
  };
  // (Indexed NZ, A, B, CV.)
  struct Pending {
    Src part[4];
  };
  Pending pend;
  // The parts pending where the current operation starts, and of each
  // operation that may go the long way those where it starts; the parts
  // the current operation has made pending itself.
  Pending op_pend;
  Pending leave_pend[RunTranslator::kMaxOps];
  struct Taken {
    size_t jump;
    unsigned k;
    uint32_t written;
    unsigned parts;
    Pending pend;
  };
  Taken taken_ways[RunTranslator::kMaxOps];
  // The parts of the record the run's start reads before it makes them.
  unsigned live_start = P_ALL;
  unsigned deferred = 0;
  static constexpr int32_t kPartAt[4] = {kLazyN, kLazyA, kLazyB, kLazyCV};
  static constexpr unsigned kPart[4] = {P_NZ, P_A, P_B, P_CV};
  bool GuestHost(int r) const {
    for (unsigned g = 0; g < 16; g++)
      if (host[g] == r)
        return r >= 0;
    return false;
  }
  // (R11 taken, never RAX, which may hold the operation to go on at.)
  void WritePart(unsigned i, const Src &v) {
    int r = v.reg;
    if (v.kind == S_REG_IMM) {
      Lea(R11, v.reg, -1, static_cast<int32_t>(v.imm));
      r = R11;
    }
    for (const int32_t at : {kPartAt[i], i == 0 ? kLazyZ : -1}) {
      if (at < 0)
        continue;
      if (v.kind == S_IMM)
        StoreImm(RDI, at, v.imm);
      else
        Store(RDI, at, r);
    }
  }
  void Flush(unsigned parts) {
    for (unsigned i = 0; i < 4; i++)
      if ((parts & kPart[i]) && pend.part[i].kind != S_NONE) {
        WritePart(i, pend.part[i]);
        pend.part[i].kind = S_NONE;
      }
  }
  // Of the parts pending in `p` and in `parts`, written (p stays).
  void WritePending(const Pending &p, unsigned parts = P_ALL) {
    for (unsigned i = 0; i < 4; i++)
      if ((parts & kPart[i]) && p.part[i].kind != S_NONE)
        WritePart(i, p.part[i]);
  }
  // Before an operation that writes the host registers of `writes` (guest
  // registers), the parts it does not make again that those hold.
  void FlushWritten(uint32_t writes, unsigned kills) {
    for (unsigned i = 0; i < 4; i++) {
      const Src &v = pend.part[i];
      if ((kills & kPart[i]) || (v.kind != S_REG && v.kind != S_REG_IMM))
        continue;
      for (unsigned g = 0; g < 16; g++)
        if (((writes >> g) & 1) && host[g] == v.reg) {
          Flush(kPart[i]);
          break;
        }
    }
  }
  void Defer(unsigned i, int kind, int reg, uint32_t imm) {
    deferred |= kPart[i];
    if (kind == S_REG && !GuestHost(reg)) {
      // (A scratch register's value is written at once.)
      WritePart(i, Src{S_REG, reg, 0});
      pend.part[i].kind = S_NONE;
      return;
    }
    pend.part[i] = Src{kind, reg, imm};
  }

  // The record's parts from registers (or a constant N and Z).
  void PutNZ(int r) {
    if (put & P_NZ)
      Defer(0, S_REG, r, 0);
  }
  void PutNZImm(uint32_t v) {
    if (put & P_NZ)
      Defer(0, S_IMM, 0, v);
  }
  // An addition or subtraction's operands (each a register, or the
  // immediate beside it where the register is below 0), of the parts in
  // `parts`, before the operation writes its result to host register d:
  // an operand d holds is written at once, unless the other is an
  // immediate, which gives it back from the result.
  void PutArith(int a, uint32_t a_imm, int b, uint32_t b_imm, bool sub, unsigned parts, int d = -1) {
    if (parts & P_A) {
      if (a < 0)
        Defer(1, S_IMM, 0, a_imm);
      else if (a != d)
        Defer(1, S_REG, a, 0);
      else if (b < 0)
        Defer(1, S_REG_IMM, d, sub ? b_imm : 0u - b_imm);
      else
        Defer(1, S_REG, a, 0), Flush(P_A);
    }
    if (parts & P_B) {
      if (b < 0)
        Defer(2, S_IMM, 0, b_imm);
      else
        Defer(2, S_REG, b, 0);
      if (b == d && b >= 0)
        Flush(P_B);
    }
    if (parts & P_CV)
      Defer(3, S_IMM, 0, sub ? kCvSub : kCvAdd);
  }
  // The carry word from the host's carry flag, and the record's carry
  // taken from there.
  void PutCarryFromCF() {
    if (put & P_C) {
      SetCC(CC_B, RAX);
      MovzxRR8(RAX, RAX);
      Store(RDI, kCarry, RAX);
    }
    PutCarryRecord();
  }
  void PutCarryRecord() {
    if (!sets)
      return;
    if (cv_known) {
      cv &= ~kCvCarry;
      if (put & P_CV)
        Defer(3, S_IMM, 0, cv);
    } else if (put & P_CV) {
      RM(0x83, AND, RDI, -1, 1, kLazyCV);
      B(~kCvCarry & 0xFF);
    }
  }

  // The host's flags of the last addition or subtraction (the sum in
  // `scratch`), from its registers where they still hold the operands, or
  // from the record.
  void ArFlags(int scratch) {
    if (!ar_regs) {
      Flush(P_A | P_B);
      Load(scratch, RDI, kLazyA);
      AluRM(ar_sub ? CMP : ADD, scratch, RDI, kLazyB);
      return;
    }
    int a = ar_a >= 0 ? H(static_cast<unsigned>(ar_a)) : -1;
    if (a < 0 || !ar_sub) {
      if (a < 0)
        MovRI(scratch, ar_ai);
      else
        MovRR(scratch, a);
      a = scratch;
    }
    const int alu = ar_sub ? CMP : ADD;
    if (ar_b >= 0)
      AluRR(alu, a, H(static_cast<unsigned>(ar_b)));
    else
      AluRI(alu, a, ar_bi);
  }
  // The carry and overflow words from the record, which then has none
  // (where the run does not know lazy_cv).
  void Settle() {
    if (cv_known)
      return;
    Flush(P_ALL);
    Load(RAX, RDI, kLazyCV);
    TestRR(RAX, RAX);
    const size_t none = Jcc(CC_E);
    Load(R11, RDI, kLazyA);
    B(0xA8); // test al, 4
    B(kCvSubOf);
    const size_t sub = Jcc(CC_NE);
    AluRM(ADD, R11, RDI, kLazyB);
    const size_t got = Jmp();
    Patch(sub, at);
    AluRM(CMP, R11, RDI, kLazyB);
    Cmc();
    Patch(got, at);
    SetCC(CC_B, R11);
    SetCC(CC_O, RSI);
    for (unsigned v = 0; v < 2; v++) {
      const int reg = v == 0 ? R11 : RSI;
      B(0xA8); // test al, bit
      B(v == 0 ? kCvCarry : kCvOverflow);
      const size_t skip = Jcc(CC_E);
      MovzxRR8(reg, reg);
      Store(RDI, v == 0 ? kCarry : kVWord, reg);
      Patch(skip, at);
    }
    StoreImm(RDI, kLazyCV, 0);
    Patch(none, at);
    cv_known = true;
    cv = 0;
    ar = false;
  }
  // The host's carry flag as the guest's carry (`inverted`: its
  // complement, the host's borrow).
  void CarryToCF(bool inverted) {
    Settle();
    if (cv & kCvCarry) {
      ArFlags(RAX);
      // (A subtraction's host carry is the borrow.)
      if (ar_sub != inverted)
        Cmc();
    } else if (inverted) {
      CmpMI8(RDI, kCarry, 1);
    } else {
      RM2(0xBA, 4, RDI, -1, 1, kCarry); // bt dword [rdi + c], 0
      B(0);
    }
  }
  // One of the flags N, Z, C, V (0 to 3) as 0 or 1 in `r`, from the
  // state's record (which a branch always finds whole) or the last
  // addition or subtraction.
  void FlagBit(unsigned flag, int r) {
    if (flag >= 2 && (cv & (flag == 2 ? kCvCarry : kCvOverflow))) {
      ArFlags(r);
      SetCC(flag == 3 ? CC_O : ar_sub ? CC_AE : CC_B, r);
      MovzxRR8(r, r);
    } else if (flag == 0) {
      Flush(P_NZ);
      Load(r, RDI, kLazyN);
      ShiftRI(SHR, r, 31);
    } else if (flag == 1) {
      Flush(P_NZ);
      RM(0x83, CMP, RDI, -1, 1, kLazyZ); // cmp dword [rdi + z], 0
      B(0);
      SetCC(CC_E, r);
      MovzxRR8(r, r);
    } else {
      Load(r, RDI, flag == 2 ? kCarry : kVWord);
    }
  }
  // The host condition on which a branch under `cond` is taken, with the
  // host's flags made for it.
  int Condition(unsigned cond) {
    if (cond <= 1 || cond == 4 || cond == 5) {
      // Z or N alone.
      if (nz == NZ_REG) {
        TestRR(H(nz_r1), H(nz_r1));
      } else if (nz == NZ_AND) {
        TestRR(H(nz_r1), H(nz_r2));
      } else if (nz_ar && ar_sub && ar_regs) {
        ArFlags(RAX);
      } else {
        Flush(P_NZ);
        RM(0x83, CMP, RDI, -1, 1, cond <= 1 ? kLazyZ : kLazyN); // cmp dword [rdi + z or n], 0
        B(0);
      }
      return kSubCc[cond];
    }
    Settle();
    const bool whole = ar && (cv == kCvSub || cv == kCvAdd);
    if (whole && (nz_ar || (cond >= 2 && cond <= 3) || (cond >= 6 && cond <= 7)) &&
        (ar_sub || kAddCc[cond] >= 0)) {
      ArFlags(RAX);
      return (ar_sub ? kSubCc : kAddCc)[cond];
    }
    if (cond <= 7) {
      // C or V alone, from its word or the last addition or subtraction.
      if (cv & (cond <= 3 ? kCvCarry : kCvOverflow)) {
        ArFlags(RAX);
        return (ar_sub ? kSubCc : kAddCc)[cond];
      }
      CmpMI8(RDI, cond <= 3 ? kCarry : kVWord, 0);
      return (cond & 1) ? CC_E : CC_NE;
    }
    if (cond <= 9) { // C and not Z: C > Z
      FlagBit(2, R11);
      FlagBit(1, RSI);
      AluRR(CMP, R11, RSI);
      return cond == 8 ? CC_A : CC_BE;
    }
    FlagBit(0, RAX);
    FlagBit(3, R11);
    if (cond <= 11) { // N == V
      AluRR(CMP, RAX, R11);
      return cond == 10 ? CC_E : CC_NE;
    }
    // not Z and N == V
    AluRR(XOR, RAX, R11);
    FlagBit(1, RSI);
    AluRR(OR, RAX, RSI);
    return cond == 12 ? CC_E : CC_NE;
  }

  void Shift(const ThumbRunOp &op) {
    const int d = H(op.rd), m = H(op.rn);
    const unsigned n = op.imm;
    if (n == 0 && op.op == 0) { // LSL #0: a move
      MovRR(d, m);
      PutNZ(d);
      return;
    }
    if (n == 0 && op.op == 1) { // LSR #32: the carry is bit 31, the result 0
      if (put & P_C) {
        MovRR(RAX, m);
        ShiftRI(SHR, RAX, 31);
        Store(RDI, kCarry, RAX);
      }
      PutCarryRecord();
      MovRI(d, 0);
      PutNZImm(0);
      return;
    }
    if (n == 0) { // ASR #32: every bit is bit 31, the carry too
      MovRR(d, m);
      ShiftRI(SAR, d, 31);
      if (put & P_C) {
        MovRR(RAX, d);
        AluRI(AND, RAX, 1);
        Store(RDI, kCarry, RAX);
      }
      PutCarryRecord();
      PutNZ(d);
      return;
    }
    // By 1 to 31 the host's carry is the last bit shifted out.
    MovRR(d, m);
    ShiftRI(op.op == 0 ? SHL : op.op == 1 ? SHR : SAR, d, n);
    PutCarryFromCF();
    PutNZ(d);
  }

  // d = a + b or a - b, b a register (or the immediate `imm` where b < 0).
  void AddSub(int d, int a, int b, uint32_t imm, bool sub) {
    if (sets)
      PutArith(a, 0, b, imm, sub, put, d);
    if (b < 0) {
      if (d == a)
        AluRI(sub ? SUB : ADD, d, imm);
      else
        Lea(d, a, -1, static_cast<int32_t>(sub ? 0u - imm : imm));
    } else if (d == a) {
      AluRR(sub ? SUB : ADD, d, b);
    } else if (d == b && !sub) {
      AluRR(ADD, d, a);
    } else if (d == b) {
      MovRR(R11, a);
      AluRR(SUB, R11, b);
      MovRR(d, R11);
    } else {
      MovRR(d, a);
      AluRR(sub ? SUB : ADD, d, b);
    }
    PutNZ(d);
  }
  void Imm8(const ThumbRunOp &op) {
    const int d = H(op.rd);
    switch (op.op) {
    case 0:
      MovRI(d, op.imm);
      PutNZImm(op.imm);
      return;
    case 1:
      if (op.flags) {
        PutArith(d, 0, -1, op.imm, true, put);
        if (put & P_NZ) {
          MovRR(R11, d);
          AluRI(SUB, R11, op.imm);
          PutNZ(R11);
        }
      }
      return;
    default: AddSub(d, d, -1, op.imm, op.op == 3); return;
    }
  }

  void Alu(const ThumbRunOp &op) {
    const int d = H(op.rd), b = H(op.rn);
    switch (op.op) {
    case 0x0:
    case 0x1:
    case 0xC:
      AluRR(op.op == 0x0 ? AND : op.op == 0x1 ? XOR : OR, d, b);
      PutNZ(d);
      return;
    case 0x5:
    case 0x6: Carrying(op); return;
    case 0xD: Multiply(op); return;
    case 0xE:
      MovRR(RAX, b);
      Not(RAX);
      AluRR(AND, d, RAX);
      PutNZ(d);
      return;
    case 0xF:
      MovRR(d, b);
      Not(d);
      PutNZ(d);
      return;
    case 0x9: // NEG: 0 - b
      if (sets)
        PutArith(-1, 0, b, 0, true, put, d);
      MovRR(d, b);
      Neg(d);
      PutNZ(d);
      return;
    default: // TST, CMP, CMN: the record only
      if (!op.flags)
        return;
      if (op.op != 0x8)
        PutArith(d, 0, b, 0, op.op == 0xA, put);
      if (put & P_NZ) {
        MovRR(R11, d);
        AluRR(op.op == 0x8 ? AND : op.op == 0xA ? SUB : ADD, R11, b);
        PutNZ(R11);
      }
      return;
    }
  }
  // ADC and SBC: the carry in, then the carry and overflow out to their
  // words, lazy_cv none.
  void Carrying(const ThumbRunOp &op) {
    const bool sbc = op.op == 0x6, flags_out = sets && (put & (P_C | P_V));
    Settle();
    if (flags_out)
      AluRR(XOR, RSI, RSI);
    CarryToCF(sbc);
    MovRR(R11, H(op.rd));
    AluRR(sbc ? SBB : ADC, R11, H(op.rn));
    if (flags_out) {
      SetCC(sbc ? CC_AE : CC_B, RSI);
      SetCC(CC_O, RAX);
      if (put & P_C)
        Store(RDI, kCarry, RSI);
      if (put & P_V) {
        MovzxRR8(RAX, RAX);
        Store(RDI, kVWord, RAX);
      }
    }
    if (sets && (put & P_CV))
      Defer(3, S_IMM, 0, 0);
    MovRR(H(op.rd), R11);
    PutNZ(H(op.rd));
  }
  // The internal cycles first, from the highest bit of Rd (the table after
  // the run's code), then the product.
  void Multiply(const ThumbRunOp &op) {
    MovRR(RAX, H(op.rd));
    AluRI(OR, RAX, 1);
    Rex(false, RAX, -1, RAX); // bsr eax, eax
    B(0x0F);
    B(0xBD);
    ModRR(RAX, RAX);
    B(0x4C); // lea r11, [rip + table]
    B(0x8D);
    B(0x1D);
    tables[ntables++] = at;
    D(0);
    RM2(0xB6, RAX, R11, RAX, 1, 0); // movzx eax, byte [r11 + rax]
    RM(0x01, RAX, RDI, -1, 1, offsetof(Emcor_State, num_i_cycles), true);
    Rex(false, H(op.rd), -1, H(op.rn)); // imul rd, rn
    B(0x0F);
    B(0xAF);
    ModRR(H(op.rd), H(op.rn));
    PutNZ(H(op.rd));
  }
  // Rd shifted by the bottom byte of Rn (see Emitter::ArmRegisterShift);
  // the carry as it was by 0.
  void ShiftReg(const ThumbRunOp &op) {
    const unsigned type = op.op;
    const bool carry = put & (P_C | P_CV);
    if (carry) {
      Settle();
      if (cv & kCvCarry) {
        // The carry to its word first, so that by 0 it stays.
        ArFlags(RAX);
        SetCC(ar_sub ? CC_AE : CC_B, RAX);
        MovzxRR8(RAX, RAX);
        Store(RDI, kCarry, RAX);
        if (put & P_CV)
          Defer(3, S_IMM, 0, cv & ~kCvCarry);
      }
    }
    cv &= ~kCvCarry;
    ArmRegisterShift(type, H(op.rd), H(op.rn), carry, RDI, kCarry, rcx_held);
    if (put & P_C)
      Store(RDI, kCarry, RSI);
    MovRR(H(op.rd), RAX);
    PutNZ(H(op.rd));
  }

  // The address of a transfer in RAX.
  void Address(const ThumbRunOp &op) {
    if (op.use_imm)
      Lea(RAX, H(op.rn), -1, static_cast<int32_t>(op.imm));
    else
      Lea(RAX, H(op.rn), H(op.rm), 0);
  }

  void LoadOp(const ThumbRunOp &op, unsigned k) {
    const int d = H(op.rd);
    Address(op);
    if (op.size == 4) {
      AlignCheck(k);
    } else if (op.size == 2) {
      // A halfword off its alignment is the one below.
      AluRI(AND, RAX, ~1u);
    }
    const int base = ReadPageOf();
    if (op.size == 4)
      RM(0x8B, d, base, RAX, 1, 0);
    else if (op.size == 2)
      RM2(op.sign ? 0xBF : 0xB7, d, base, RAX, 1, 0);
    else
      RM2(op.sign ? 0xBE : 0xB6, d, base, RAX, 1, 0);
  }

  // The host register holding the host page that holds the address in
  // RAX, less the page's address (RSI, R11 taken), or the flat mapping of
  // guest memory where the translator has one (see RunTranslator::SetFlat;
  // in `flat_reg` where a register is spare).
  int ReadPageOf() {
    if (flat_reg >= 0)
      return flat_reg;
    if (flat != 0) {
      MovRI64(RSI, flat);
      return RSI;
    }
    MovRR(R11, RAX);
    ShiftRI(SHR, R11, 16);
    RM(0x8B, RSI, RDI, -1, 1, offsetof(Emcor_State, read_pages), true);
    RM(0x8B, RSI, RSI, R11, 8, 0, true);
    return RSI;
  }
  // RSI: the store grain of the address in RAX (R11 taken), or where it
  // has none, the host address of its 4 KB where the store (of `words`
  // words of a block, 1 else) meets no decoded code; the run leaves
  // before operation k otherwise.
  void StoreGrainOf(unsigned k, unsigned words = 1) {
    MovRR(R11, RAX);
    ShiftRI(SHR, R11, CODE_GRAIN_SHIFT);
    int grains = grain_reg;
    if (grains < 0)
      RM(0x8B, grains = RSI, RDI, -1, 1, offsetof(Emcor_State, store_grains), true);
    RM(0x8B, RSI, grains, R11, 8, 0, true);
    TestRR(RSI, RSI, true);
    LeaveHere(CC_E, k);
    CodeCheckAt(nexits - 1, words, true);
  }

  void StoreOp(const ThumbRunOp &op, unsigned k) {
    const int d = H(op.rd);
    Address(op);
    int base = RSI;
    if (flat_reg >= 0 && grain_reg >= 0) {
      // Where both are held, the grain is only tested, and the store made
      // through the flat mapping, of which every grain is part.
      MovRR(R11, RAX);
      ShiftRI(SHR, R11, CODE_GRAIN_SHIFT);
      RM(0x83, CMP, grain_reg, R11, 8, 0, true); // cmp qword [grains + r11 * 8], 0
      B(0);
      LeaveHere(CC_E, k);
      CodeCheckAt(nexits - 1, 1, false);
      if (op.size != 1)
        AluRI(AND, RAX, op.size == 4 ? ~3u : ~1u);
      base = flat_reg;
    } else {
      StoreGrainOf(k);
      constexpr uint32_t grain = (1u << CODE_GRAIN_SHIFT) - 1;
      AluRI(AND, RAX, op.size == 4 ? grain & ~3u : op.size == 2 ? grain & ~1u : grain);
    }
    if (op.size == 4) {
      RM(0x89, d, base, RAX, 1, 0);
    } else if (op.size == 2) {
      B(0x66);
      RM(0x89, d, base, RAX, 1, 0);
    } else {
      RM(0x88, d, base, RAX, 1, 0, false, true);
    }
  }

  // The comparison's result and the parts of the record its way on needs,
  // then the jump on the host's flags of the subtraction (the guest's
  // carry is the host's no borrow); the taken way writes the rest.
  void CompareBranch(const ThumbRunOp &op, unsigned k) {
    const int a = H(op.rn), b = op.use_imm ? -1 : H(op.rm);
    // (Where the result takes an operand's register, the operands are
    // written here, before it.)
    const int d = op.op != 0 ? H(op.rd) : -1;
    unsigned parts = put;
    if (d >= 0 && (op.rd == op.rn || (!op.use_imm && op.rd == op.rm)))
      parts |= P_ARITH;
    PutArith(a, 0, b, op.imm, true, parts, d);
    MovRR(R11, a);
    if (b < 0)
      AluRI(SUB, R11, op.imm);
    else
      AluRR(SUB, R11, b);
    if (d >= 0) {
      MovRR(d, R11);
      written |= 1u << op.rd;
      if (parts & P_NZ)
        Defer(0, S_REG, d, 0);
    } else if (parts & P_NZ) {
      Store(RDI, kLazyN, R11);
      Store(RDI, kLazyZ, R11);
    }
    // (The parts pending from before are made again here, or on the taken
    // way.)
    for (unsigned i = 0; i < 4; i++)
      if (!(deferred & kPart[i]))
        pend.part[i].kind = S_NONE;
    taken_ways[ntaken++] = Taken{Jcc(kSubCc[op.cond]), k, written, P_ARITH & ~parts, pend};
  }
  void Branch(const ThumbRunOp &op, unsigned k) {
    const int cc = Condition(op.cond);
    taken_ways[ntaken++] = Taken{Jcc(cc), k, written, 0, pend};
  }

  // The checks the engine makes of a pending abort (its blocks) and the
  // abort line its internal cycles clear, once at the run's start: nothing
  // within a run raises either, and where one is up the run leaves before
  // its first operation.
  void AbortCheck(bool blocks) {
    static_assert(offsetof(Emcor_State, aborted) == offsetof(Emcor_State, abort_line) + 4);
    // cmp dword or qword [rdi + abort_line], 0
    RM(0x83, CMP, RDI, -1, 1, static_cast<int32_t>(offsetof(Emcor_State, abort_line)), blocks);
    B(0);
    LeaveHere(CC_NE, 0);
  }
  // The run leaves before operation k where the address in RAX is off its
  // word's alignment.
  void AlignCheck(unsigned k) {
    B(0xA8); // test al, 3
    B(3);
    LeaveHere(CC_NE, k);
  }
  // test addr8, 1 (the jump's address register, see jump_addr)
  void TestLowBit() { TestR8(jump_addr, 1); }
  // The host register holding the address of the jump being made: R11,
  // or BX's and BLX's own register.
  int jump_addr = R11;

  // The operation of the Thumb code at the address in `jump_addr` (its
  // lowest bit aside), into RSI (or `into`), and the stop test counted down: the run leaves
  // before operation k where the operation's page is not made, or where a
  // stop is to be looked for (with one left, for the engine's own jump to
  // count).  R11 stays.
  // A return (BX, BLX, POP with PC) keeps the last address it went to with
  // its operation (see RunTranslator::JumpCache); a switch's jump (ADD R15,
  // the jump through a table) goes somewhere else nearly every time.
  // (Into RAX instead, `into`.)
  void ThumbTarget(const ThumbRunOp &op, unsigned k, int into = RSI) { Target(op.pages, false, k, Cached(op), into); }
  // The same for ARM code (bits 1:0 of the address aside), on the ARM
  // engine's pages.
  void ArmTarget(const ThumbRunOp &op, unsigned k, int into = RSI) {
    Target(op.arm_pages, true, k, Cached(op), into);
  }
  static bool Cached(const ThumbRunOp &op) { return op.kind != ThumbRunOp::JUMP || op.op == 0 || op.op == 4; }
  // The same for the ARM code at the fixed address `to`: where its page is
  // made, its operation is a constant (pages stay put until every run goes
  // with them).
  void ArmTargetAt(const ThumbRunOp &op, unsigned k, int into = RSI) {
    if (const auto page = static_cast<const unsigned char *>(op.arm_pages[op.to >> 16])) {
      MovRI64(into, reinterpret_cast<uintptr_t>(page + ((op.to & 0xFFFC) >> 2) * op_size));
      StopTest(k);
      return;
    }
    MovRI(R11, op.to);
    ArmTarget(op, k, into);
  }
  void Target(void *const *pages, bool arm, unsigned k, bool cached, int into) {
    RunTranslator::JumpCache *const cache = cached ? translator->NewJumpCache() : nullptr;
    const CacheHits hit = cache != nullptr ? CacheHit(cache, jump_addr) : CacheHits{};
    MovRR(R11, jump_addr);
    MovRR(RSI, R11);
    ShiftRI(SHR, RSI, 16);
    MovRI64(RAX, reinterpret_cast<uintptr_t>(pages));
    RM(0x8B, RSI, RAX, RSI, 8, 0, true); // mov rsi, [rax + rsi * 8]
    TestRR(RSI, RSI, true);
    LeaveHere(CC_E, k);
    // Its page plus (address & 0xFFFE) / 2 operations, in ARM code
    // (address & 0xFFFC) / 4.
    MovRR(RAX, R11);
    AluRI(AND, RAX, arm ? 0xFFFC : 0xFFFE);
    if (op_size == 40) {
      RM(0x8D, RAX, RAX, RAX, 4, 0, true);            // lea rax, [rax + rax * 4]
      RM(0x8D, RSI, RSI, RAX, arm ? 2 : 4, 0, true); // lea rsi, [rsi + rax * 2 or 4]
    } else {
      // imul eax, eax, op_size / 2 (or / 4)
      B(0x69);
      ModRR(RAX, RAX);
      D(arm ? op_size / 4 : op_size / 2);
      RM(0x8D, RSI, RSI, RAX, 1, 0, true);
    }
    if (cache != nullptr)
      CacheFill(cache, hit, into);
    else if (into != RSI)
      RR(0x89, into, RSI, true); // mov into, rsi
    StopTest(k);
  }
  // test dl, `bits`
  void TestDl(unsigned bits) {
    B(0xF6);
    ModRR(0, RDX);
    B(bits);
  }
  // The flag words from the record, going into ARM code (RAX kept): N and
  // Z, and the carry and overflow where lazy_cv has them (as `cv` where the
  // run made it).
  void FlagsToWords() {
    // After an addition or subtraction the run made, the host's flags of
    // it again give all four (the words are 0 or 1, so that their low
    // bytes are set alone).  Past this the record is not read: the Thumb
    // engine makes it again from the words.
    if (cv_known && ar && nz_ar && cv == (ar_sub ? kCvSub : kCvAdd)) {
      ArFlagsKept();
      SetCCM(CC_S, kNWord);
      SetCCM(CC_E, kZWord);
      SetCCM(ar_sub ? CC_AE : CC_B, kCarry);
      SetCCM(CC_O, kVWord);
      return;
    }
    // N and Z from where the run has them: the pending parts are not
    // written, the words are made from them.
    const Src &nzs = pend.part[0];
    if (nzs.kind == S_IMM) {
      StoreImm(RDI, kNWord, nzs.imm >> 31);
      StoreImm(RDI, kZWord, nzs.imm == 0 ? 1 : 0);
    } else if (nzs.kind != S_NONE) {
      int r = nzs.reg;
      if (nzs.kind == S_REG_IMM)
        PartInto(r = R11, 0);
      TestRR(r, r);
      SetCCM(CC_S, kNWord);
      SetCCM(CC_E, kZWord);
    } else {
      // (N is the sign of lazy_n: below 0 where compared with 0.)
      RM(0x83, CMP, RDI, -1, 1, kLazyN); // cmp dword [rdi + lazy_n], 0
      B(0);
      SetCCM(CC_L, kNWord);
      RM(0x83, CMP, RDI, -1, 1, kLazyZ); // cmp dword [rdi + lazy_z], 0
      B(0);
      SetCCM(CC_E, kZWord);
    }
    if (cv_known && (cv & 3) == 0)
      return;
    // (Where the run has not made lazy_cv, the operands are the state's;
    // otherwise they are had from where they are.)
    const Pending kept = pend;
    if (!cv_known)
      Flush(P_A | P_B | P_CV);
    size_t none = 0, sub = 0, made = 0, whole_add = 0, whole_sub = 0;
    if (!cv_known) {
      // The whole of a subtraction's or an addition's, the records there
      // mostly are, at once (a subtraction's after the rest, where the
      // code goes on).
      RM(0x83, CMP, RDI, -1, 1, kLazyCV); // cmp dword [rdi + lazy_cv], sub
      B(kCvSub);
      whole_sub = Jcc(CC_E);
      Load(RDX, RDI, kLazyCV);
      Load(RSI, RDI, kLazyA);
      AluRI(CMP, RDX, kCvAdd);
      const size_t other = Jcc(CC_NE);
      AluRM(ADD, RSI, RDI, kLazyB);
      SetCCM(CC_B, kCarry);
      SetCCM(CC_O, kVWord);
      whole_add = Jmp();
      Patch(other, at);
      TestRR(RDX, RDX);
      none = Jcc(CC_E);
    }
    if (!cv_known) {
      Load(RSI, RDI, kLazyA);
      AluRR(XOR, RCX, RCX);
      AluRR(XOR, R11, R11);
      TestDl(4);
      sub = Jcc(CC_NE);
      AluRM(ADD, RSI, RDI, kLazyB);
      SetCC(CC_B, RCX);
      SetCC(CC_O, R11);
      made = Jmp();
      Patch(sub, at);
      // (The carry of a subtraction is "no borrow".)
      AluRM(CMP, RSI, RDI, kLazyB);
      SetCC(CC_AE, RCX);
      SetCC(CC_O, R11);
    } else {
      // The operands from where they are (either may be in RCX), the
      // registers for the flags cleared after without touching them.
      PartInto(RSI, 1);
      const bool sub_cv = (cv & 4) != 0;
      OperandB(sub_cv ? CMP : ADD, RSI, RDX);
      MovRI(RCX, 0);
      MovRI(R11, 0);
      SetCC(sub_cv ? CC_AE : CC_B, RCX);
      SetCC(CC_O, R11);
    }
    if (!cv_known) {
      Patch(made, at);
      TestDl(1);
      const size_t no_c = Jcc(CC_E);
      Store(RDI, kCarry, RCX);
      Patch(no_c, at);
      TestDl(2);
      const size_t no_v = Jcc(CC_E);
      Store(RDI, kVWord, R11);
      Patch(no_v, at);
    } else {
      if (cv & kCvCarry)
        Store(RDI, kCarry, RCX);
      if (cv & 2)
        Store(RDI, kVWord, R11);
    }
    // (The record is made again from the words where Thumb code runs next.)
    if (!cv_known) {
      const size_t done = Jmp();
      Patch(whole_sub, at);
      Load(RSI, RDI, kLazyA);
      AluRM(CMP, RSI, RDI, kLazyB);
      SetCCM(CC_AE, kCarry);
      SetCCM(CC_O, kVWord);
      Patch(none, at);
      Patch(whole_add, at);
      Patch(done, at);
    }
    // (The other ways out of the same operation write the parts.)
    pend = kept;
  }

  // Host register d op= the record's second operand, from where it is
  // (`tmp` taken where that is a register plus an immediate).
  void OperandB(int alu, int d, int tmp) {
    const Src &b = pend.part[2];
    if (b.kind == S_NONE) {
      AluRM(alu, d, RDI, kLazyB);
    } else if (b.kind == S_IMM) {
      AluRI(alu, d, b.imm);
    } else if (b.kind == S_REG) {
      AluRR(alu, d, b.reg);
    } else {
      PartInto(tmp, 2);
      AluRR(alu, d, tmp);
    }
  }
  // setcc byte [rdi + disp]
  void SetCCM(int cc, int32_t disp) { RM2(0x90 + static_cast<unsigned>(cc), 0, RDI, -1, 1, disp); }
  // The host's flags of the last addition or subtraction, as ArFlags, but
  // with the record's pending parts left pending (R11 and RSI taken): its
  // operands from the registers where they still hold them (not loaded by
  // the current operation), else from where the parts are.
  void ArFlagsKept() {
    if (ar_regs && !((ar_a >= 0 && (op_writes >> ar_a) & 1) || (ar_b >= 0 && (op_writes >> ar_b) & 1))) {
      ArFlags(R11);
      return;
    }
    PartInto(R11, 1);
    OperandB(ar_sub ? CMP : ADD, R11, RSI);
  }
  // Part i of the record into host register d.
  void PartInto(int d, unsigned i) {
    const Src &v = pend.part[i];
    if (v.kind == S_NONE)
      Load(d, RDI, kPartAt[i]);
    else if (v.kind == S_IMM)
      MovRI(d, v.imm);
    else if (v.kind == S_REG)
      MovRR(d, v.reg);
    else
      Lea(d, v.reg, -1, static_cast<int32_t>(v.imm));
  }

  void StopTest(unsigned k) {
    RM(0xFF, 1, RDI, -1, 1, kStopTest); // dec dword [rdi + stop_test]
    stops[nstops++] = Exit{Jcc(CC_E), k};
    leave_written[k] = written;
    leave_pend[k] = op_pend;
  }
  // After a jump or call (the run's last operation, k), with the operation
  // it goes to in RAX: the record's pending parts, the registers (R14
  // `link` where that is not 0) and counts to the state, into ARM state
  // with the flags' words made (`arm`), and on into the run there if it
  // has one.
  void JumpOn(unsigned k, bool arm = false, uint32_t link = 0) {
    // (Into ARM code, FlagsToWords makes the words from the record where
    // it is: in the state or pending.)
    if (!arm)
      WritePending(pend);
    StoreDirty(written);
    if (link != 0)
      StoreImm(RDI, ThumbRegAt(14), link);
    if (arm) {
      FlagsToWords();
      StoreImm(RDI, kTFlag, 0);
    }
    AddCounts(counts[k + 1]);
    AddRounds();
    // (Into ARM code, see CallAcross.)
    if (arm) {
      CallAcross(len_at, code_at, note);
    } else {
      Chain(len_at, code_at);
      Ret();
    }
  }

  void Jump(const ThumbRunOp &op, unsigned k) {
    if (op.op == 3) {
      ArmTargetAt(op, k, RAX);
      JumpOn(k, true);
      return;
    }
    if (op.op == 0 || op.op == 4) {
      // Into Thumb code where the lowest bit is set, else into ARM code.
      const uint32_t link = op.op == 4 ? op.imm : 0;
      // (The register is looked up as it is, and copied where it is not
      // in the cache.)
      jump_addr = H(op.rm);
      TestLowBit();
      size_t arm = 0;
      if (op.arm_pages != nullptr)
        arm = Jcc(CC_E);
      else
        LeaveHere(CC_E, k);
      ThumbTarget(op, k, RAX);
      JumpOn(k, false, link);
      if (op.arm_pages != nullptr) {
        Patch(arm, at);
        ArmTarget(op, k, RAX);
        JumpOn(k, true, link);
      }
      jump_addr = R11;
      return;
    }
    if (op.op == 1) {
      Lea(R11, H(op.rm), -1, static_cast<int32_t>(op.imm));
      ThumbTarget(op, k);
    } else {
      // The table's halfword at Rm + (Rn << 1) (Rm the shifted Rn where
      // they are one), shifted, and added to imm: an even address, which
      // gives the offset back.
      MovRR(RAX, H(op.rn));
      AluRR(ADD, RAX, RAX);
      AluRR(ADD, RAX, op.rm == op.rd ? RAX : H(op.rm));
      AluRI(AND, RAX, ~1u);
      const int base = ReadPageOf();
      RM2(0xB7, R11, base, RAX, 1, 0); // movzx r11d, word [base + rax]
      Lea(R11, R11, R11, static_cast<int32_t>(op.imm));
      ThumbTarget(op, k);
      const int d = H(op.rd), o = H(op.rs);
      MovRR(d, H(op.rn));
      AluRR(ADD, d, d);
      Lea(o, R11, -1, static_cast<int32_t>(0u - op.imm));
      PutNZ(o);
      // (The carry is bit 31 of the halfword.)
      if (put & P_C)
        StoreImm(RDI, kCarry, 0);
      PutCarryRecord();
      written |= 1u << op.rd | 1u << op.rs;
    }
    RR(0x89, RAX, RSI, true); // mov rax, rsi
    JumpOn(k);
  }

  // The registers of a block from RSI + RAX on, in order, into their
  // registers or from them; a store's base written back after the first.
  void BlockWords(const ThumbRunOp &op, bool load, bool push, int base = RSI, int index = RAX) {
    int32_t word = 0;
    for (unsigned r = 0; r < 15; r++) {
      if (!(op.list & (1u << r)))
        continue;
      if (load) {
        RM(0x8B, H(r), base, index, 1, word);
        written |= 1u << r;
      } else {
        RM(0x89, H(r), base, index, 1, word);
        if (word == 0)
          BlockWriteBack(op, push);
      }
      word += 4;
    }
  }
  void BlockWriteBack(const ThumbRunOp &op, bool push) {
    AluRI(push ? SUB : ADD, H(op.rn), 4u * op.count);
    written |= 1u << op.rn;
  }

  // A block transfer (operation k); with `then_pop` a PUSH of one register
  // whose POP of one follows (operation k + 1): the store, and the popped
  // register takes the pushed one, SP as it was.
  void Block(const ThumbRunOp &op, unsigned k, const ThumbRunOp *then_pop = nullptr) {
    const bool load = op.op & 1, push = op.op == 2, jump = (op.list & 0x8000u) != 0;
    const uint32_t bytes = 4u * op.count;
    if (push)
      Lea(RAX, H(op.rn), -1, static_cast<int32_t>(0u - bytes));
    else
      MovRR(RAX, H(op.rn));
    AlignCheck(k);
    if (!load) {
      // Within one store grain (an aligned word always is).
      StoreGrainOf(k, op.count);
      AluRI(AND, RAX, (1u << CODE_GRAIN_SHIFT) - 1);
      if (op.count > 1) {
        AluRI(CMP, RAX, (1u << CODE_GRAIN_SHIFT) - bytes);
        LeaveHere(CC_A, k);
      }
      if (then_pop != nullptr) {
        const unsigned pushed = static_cast<unsigned>(__builtin_ctz(op.list)),
                       popped = static_cast<unsigned>(__builtin_ctz(then_pop->list));
        RM(0x89, H(pushed), RSI, RAX, 1, 0);
        MovRR(H(popped), H(pushed));
        written |= 1u << popped;
        return;
      }
      BlockWords(op, false, push);
      return;
    }
    // Within one page (in the flat mapping, below the end of the space:
    // the last word at 0xFFFFFFFC at most); the base written back before
    // the loads, so that a loaded base wins.
    if (op.count > 1 && flat != 0) {
      AluRI(CMP, RAX, 0u - bytes);
      LeaveHere(CC_A, k);
    } else if (op.count > 1) {
      MovRR(R11, RAX);
      AluRI(ADD, R11, bytes - 4);
      AluRR(XOR, R11, RAX);
      ShiftRI(SHR, R11, 16);
      LeaveHere(CC_NE, k);
    }
    const int base = ReadPageOf();
    if (!jump) {
      BlockWriteBack(op, false);
      BlockWords(op, true, false, base);
      return;
    }
    // POP with PC: into Thumb code, or into ARM code (the lowest bit
    // clear), the others loaded once the jump is sure, its operation kept
    // aside meanwhile.
    RM(0x8B, R11, base, RAX, 1, static_cast<int32_t>(bytes - 4));
    TestLowBit();
    size_t arm = 0;
    if (op.arm_pages != nullptr)
      arm = Jcc(CC_E);
    else
      LeaveHere(CC_E, k);
    const uint32_t before = written;
    for (const bool to_arm : {false, true}) {
      if (to_arm) {
        if (op.arm_pages == nullptr)
          break;
        Patch(arm, at);
        written = before;
        ArmTarget(op, k);
      } else {
        ThumbTarget(op, k);
      }
      if (flat_reg >= 0 && !((op.list >> op.rn) & 1)) {
        // (At the base register's own address, the operation staying in
        // RSI, the base written back after.)
        BlockWords(op, true, false, flat_reg, H(op.rn));
        BlockWriteBack(op, false);
        RR(0x89, RAX, RSI, true); // mov rax, rsi
      } else {
        B(0x56); // push rsi
        MovRR(RAX, H(op.rn));
        const int words = ReadPageOf();
        BlockWriteBack(op, false);
        BlockWords(op, true, false, words);
        B(0x58); // pop rax
      }
      JumpOn(k, to_arm);
    }
  }

  // B and BL: the stop test, R14 for BL, and on into the run at the
  // target, or on with the copy of its operations after this one, or
  // back to the run's start; the BLX pair as a jump into ARM code.
  void Call(const ThumbRunOp &op, unsigned k) {
    if (op.op == 2) {
      ArmTargetAt(op, k, RAX);
      JumpOn(k, true, op.imm);
      return;
    }
    if (op.target == resume[0] && op.op == 0 && !op.inlined) {
      LoopBack(op, k, 0);
      return;
    }
    StopTest(k);
    if (op.op == 1 && H(14) >= 0) {
      MovRI(H(14), op.imm);
      written |= 1u << 14;
    } else if (op.op == 1) {
      StoreImm(RDI, ThumbRegAt(14), op.imm);
    }
    if (op.inlined)
      return;
    WritePending(pend);
    StoreDirty(written);
    AddCounts(counts[k + 1]);
    AddRounds();
    ReturnInto(reinterpret_cast<uintptr_t>(op.target), len_at, code_at);
  }

  // The engine operation of branch k where the run leaves for a stop: the
  // branch of a comparison is the operation after it.
  uintptr_t BranchOp(unsigned k) const {
    return reinterpret_cast<uintptr_t>(resume[k]) + (ops[k].kind == ThumbRunOp::CMP_BRANCH ? op_size : 0);
  }
  // A taken branch back to the run's start (operation k, the record's
  // `parts` left to write): the stop test, the round counted and on; where
  // a stop is to be looked for, the run leaves at the branch.
  void LoopBack(const ThumbRunOp &op, unsigned k, unsigned parts) {
    TakenParts(op, parts);
    // (What the run's start reads of the record before it makes it.)
    WritePending(pend, live_start);
    RM(0xFF, 1, RDI, -1, 1, kStopTest); // dec dword [rdi + stop_test]
    const size_t stop = Jcc(CC_E);
    if (rounds >= 0) {
      AluRI(ADD, rounds, 1);
    } else {
      uint32_t add[4];
      TakenCounts(op, add);
      for (unsigned c = 0; c < 4; c++)
        add[c] += counts[k][c];
      AddCounts(add);
    }
    Patch(Jmp(), body);
    Patch(stop, at);
    WritePending(pend, P_ALL & ~live_start);
    StoreDirty(written);
    StopLeave(op, k);
  }
  // The parts of the record a comparison's taken way writes, from its
  // registers as the jump found them (the difference in R11).
  void TakenParts(const ThumbRunOp &op, unsigned parts) {
    if (op.kind != ThumbRunOp::CMP_BRANCH)
      return;
    if (parts & P_A)
      Store(RDI, kLazyA, H(op.rn));
    if (parts & P_B) {
      if (op.use_imm)
        StoreImm(RDI, kLazyB, op.imm);
      else
        Store(RDI, kLazyB, H(op.rm));
    }
    if (parts & P_CV)
      StoreImm(RDI, kLazyCV, kCvSub);
    if (parts & P_NZ) {
      Store(RDI, kLazyN, R11);
      Store(RDI, kLazyZ, R11);
    }
  }
  // Where a taken branch (operation k, the registers stored) meets a stop
  // to look for: the run leaves at the branch with one left, the
  // comparison made.
  void StopLeave(const ThumbRunOp &op, unsigned k) {
    StoreImm(RDI, kStopTest, 1);
    uint32_t add[4];
    for (unsigned c = 0; c < 4; c++)
      add[c] = counts[k][c];
    if (op.kind == ThumbRunOp::CMP_BRANCH)
      add[0]++, add[1]++;
    Leave(add, 0, BranchOp(k), Pending{});
  }
  // The taken way of a branch under a condition.
  void TakenWay(const Taken &t) {
    const ThumbRunOp &op = ops[t.k];
    Patch(t.jump, at);
    written = t.written;
    pend = t.pend;
    if (op.target == resume[0]) {
      LoopBack(op, t.k, t.parts);
      return;
    }
    TakenParts(op, t.parts);
    WritePending(pend);
    StoreDirty(written);
    RM(0xFF, 1, RDI, -1, 1, kStopTest); // dec dword [rdi + stop_test]
    const size_t on = Jcc(CC_NE);
    StopLeave(op, t.k);
    Patch(on, at);
    uint32_t add[4];
    TakenCounts(op, add);
    for (unsigned c = 0; c < 4; c++)
      add[c] += counts[t.k][c];
    AddCounts(add);
    AddRounds();
    ReturnInto(reinterpret_cast<uintptr_t>(op.target), len_at, code_at);
  }

  void Op(const ThumbRunOp &op, unsigned k) {
    sets = op.flags;
    note = op.note;
    uint32_t reads, writes;
    ThumbUses(op, reads, writes);
    op_writes = writes;
    FlushWritten(writes, RecordKills(op));
    op_pend = pend;
    deferred = 0;
    switch (op.kind) {
    case ThumbRunOp::SHIFT: Shift(op); break;
    case ThumbRunOp::ADDSUB:
      AddSub(H(op.rd), H(op.rn), op.use_imm ? -1 : H(op.rm), op.imm, op.op == 1);
      break;
    case ThumbRunOp::IMM8: Imm8(op); break;
    case ThumbRunOp::ALU: Alu(op); break;
    case ThumbRunOp::ADDI:
      if (H(op.rd) == H(op.rn))
        AluRI(ADD, H(op.rd), op.imm);
      else
        Lea(H(op.rd), H(op.rn), -1, static_cast<int32_t>(op.imm));
      break;
    case ThumbRunOp::MOVI: MovRI(H(op.rd), op.imm); break;
    case ThumbRunOp::ADDR: AluRR(ADD, H(op.rd), H(op.rm)); break;
    case ThumbRunOp::MOVR: MovRR(H(op.rd), H(op.rm)); break;
    case ThumbRunOp::LOAD: LoadOp(op, k); break;
    case ThumbRunOp::STORE: StoreOp(op, k); break;
    case ThumbRunOp::LOAD_WORD:
      MovRI64(RAX, reinterpret_cast<uintptr_t>(op.word));
      RM(0x8B, H(op.rd), RAX, -1, 1, 0);
      break;
    case ThumbRunOp::CMP_BRANCH: CompareBranch(op, k); break;
    case ThumbRunOp::JUMP: Jump(op, k); return;
    case ThumbRunOp::BLOCK: Block(op, k); break;
    case ThumbRunOp::CALL: Call(op, k); break;
    case ThumbRunOp::SHIFT_REG: ShiftReg(op); break;
    case ThumbRunOp::BRANCH: Branch(op, k); break;
    }
    written |= writes;
    Forget(writes);
    Know(op, writes);
    // (What the operation made again, or that no longer counts, is no longer
    // pending from before.)
    for (unsigned i = 0; i < 4; i++)
      if ((RecordKills(op) & ~deferred) & kPart[i])
        pend.part[i].kind = S_NONE;
  }
  // What the run knows of the record after an operation that sets it.
  void Know(const ThumbRunOp &op, uint32_t writes) {
    if (!op.flags)
      return;
    const int d = op.rd, n = op.rn;
    switch (op.kind) {
    case ThumbRunOp::ADDSUB:
      KnowArith(op.op == 1, n, 0, op.use_imm ? -1 : op.rm, op.imm, writes, d);
      return;
    case ThumbRunOp::IMM8:
      if (op.op == 0)
        KnowNz(NZ_REG, op.rd);
      else
        KnowArith(op.op != 2, d, 0, -1, op.imm, writes, op.op == 1 ? -1 : d);
      return;
    case ThumbRunOp::CMP_BRANCH:
      KnowArith(true, n, 0, op.use_imm ? -1 : op.rm, op.imm, writes, op.op != 0 ? d : -1);
      return;
    case ThumbRunOp::ALU:
      if (op.op == 0x9)
        KnowArith(true, -1, 0, n, 0, writes, d);
      else if (op.op == 0xA || op.op == 0xB)
        KnowArith(op.op == 0xA, d, 0, n, 0, writes, -1);
      else if (op.op == 0x8)
        KnowNz(NZ_AND, op.rd, op.rn);
      else
        KnowNz(NZ_REG, op.rd);
      if (op.op == 0x5 || op.op == 0x6) {
        cv_known = true;
        cv = 0;
        ar = false;
      }
      return;
    case ThumbRunOp::SHIFT:
    case ThumbRunOp::SHIFT_REG: KnowNz(NZ_REG, op.rd); return;
    default: return;
    }
  }

  // The way out after the first k operations: their registers and counts
  // to the state, the operation to go on at.
  void Leave(const uint32_t *add, uint32_t dirty, uint64_t resume_at, const Pending &parts) {
    WritePending(parts);
    StoreDirty(dirty);
    AddCounts(add);
    AddRounds();
    // (The run's first operation with bit 2 set.)
    Return(resume_at == head ? resume_at | 4 : resume_at);
  }
  uint64_t head = 0;
  // Of a run that loops within its code with a host register to spare:
  // the register that counts the rounds made, which the ways out count
  // (`round` each), -1 where there is none.  (R11, since RAX may hold the
  // operation to go on at.)
  int rounds = -1;
  uint32_t round[4];
  void AddRounds() {
    if (rounds < 0)
      return;
    // (Most ways out of a run whose branch back is in a copy come before
    // any round.)
    TestRR(rounds, rounds);
    const size_t none = Jcc(CC_E);
    for (unsigned c = 0; c < 4; c++) {
      if (round[c] == 0)
        continue;
      // imul r11, rounds, round[c]; add [rdi + counter], r11
      Rex(true, R11, -1, rounds);
      B(0x69);
      ModRR(R11, rounds);
      D(round[c]);
      RM(0x01, R11, RDI, -1, 1, kCounters[c], true);
    }
    Patch(none, at);
  }
  void StoreDirty(uint32_t dirty) {
    for (unsigned r = 0; r < 16; r++)
      if (dirty & (1u << r))
        Store(RDI, ThumbRegAt(r), H(r));
  }
  static constexpr int32_t kCounters[4] = {
      offsetof(Emcor_State, num_instrs), offsetof(Emcor_State, num_s_cycles), offsetof(Emcor_State, num_n_cycles),
      offsetof(Emcor_State, num_i_cycles)};
  void AddCounts(const uint32_t *add) {
    const unsigned from = AddRunCounts(kRunCounts, add[0], add[1]) ? 2 : 0;
    for (unsigned c = from; c < 4; c++)
      if (add[c] != 0)
        AddMI64(RDI, kCounters[c], add[c]);
  }
};

static_assert(kThumbRunRoom + 1024 <= sizeof(Emitter::buf));

} // namespace

// An operation's code takes at most about 120 bytes besides a block's
// words, a way out before it about 180, a jump's or call's own ways on
// about 200 more (600 more again where they may go on into ARM code, with
// the flags' words made and the call across), a taken branch's way about
// 400 and a store's code check a little more than 12 a word.
size_t ThumbRunBytes(const ThumbRunOp &op) {
  const bool goes_on = op.kind == ThumbRunOp::JUMP || op.kind == ThumbRunOp::CALL || (op.list & 0x8000u);
  const bool across = goes_on && (op.arm_pages != nullptr || (op.kind == ThumbRunOp::CALL && op.op == 2));
  const size_t check =
      ThumbRunStores(op) ? Emitter::CodeWordsCheckBytes(op.kind == ThumbRunOp::BLOCK ? op.count : 1) : 0;
  return 120 + 8u * op.count + (ThumbMayLeave(op) ? 180 : 0) + (goes_on ? 200 : 0) + (across ? 600 : 0) +
         (ThumbBranches(op) ? 400 : 0) + check;
}

RunCode RunTranslator::TranslateThumb(const ThumbRunOp *ops, size_t n, void *const *resume) {
  if (n == 0 || n > kMaxOps || size_ - used_ < sizeof(Emitter::buf))
    return nullptr;
  size_t bytes = 0;
  for (size_t i = 0; i < n; i++)
    bytes += ThumbRunBytes(ops[i]);
  if (bytes > kThumbRunRoom)
    return nullptr;
  static thread_local ThumbEmitter em;
  em.Begin();
  em.head = reinterpret_cast<uintptr_t>(resume[0]);
  em.translator = this;
  em.flat = reinterpret_cast<uintptr_t>(flat_);
  em.ops = ops;
  em.resume = resume;
  // Going back from the end: the parts of the record each operation must
  // write (those in the state at the next place the run may leave, or
  // that an operation reads, that no operation between writes first), and
  // the guest registers the run reads before it writes them.
  unsigned put[kMaxOps];
  unsigned live = P_ALL;
  uint32_t used = 0, loaded = 0, all_writes = 0;
  bool shifts_by_reg = false, blocks = false, icycles = false;
  for (size_t i = n; i-- > 0;) {
    put[i] = RecordWrites(ops[i]) & live;
    live &= ~RecordKills(ops[i]);
    live |= RecordReads(ops[i], put[i]);
    if (ThumbMayLeave(ops[i]))
      live = P_ALL;
    uint32_t reads, writes;
    ThumbUses(ops[i], reads, writes);
    loaded = (loaded & ~writes) | reads;
    used |= reads | writes;
    all_writes |= writes;
    shifts_by_reg |= ops[i].kind == ThumbRunOp::SHIFT_REG;
    blocks |= ops[i].kind == ThumbRunOp::BLOCK;
    icycles |= ThumbIcycles(ops[i]);
  }
  if (__builtin_popcount(used) > static_cast<int>(kMaxRegisters) || (used & (1u << 15)))
    return nullptr;
  em.live_start = live;
  // A branch back to the run's own start loops within its code, with the
  // registers where they are: every register is then loaded at the start,
  // and every way out stores all that the run writes.
  unsigned loops = 0, loop_at = 0;
  for (size_t i = 0; i < n; i++) {
    const bool back = ThumbBranches(ops[i]) || (ops[i].kind == ThumbRunOp::CALL && ops[i].op == 0 && !ops[i].inlined);
    if (back && ops[i].target == resume[0]) {
      loops++;
      loop_at = static_cast<unsigned>(i);
    }
  }
  if (loops != 0) {
    loaded = used;
    em.written = all_writes;
  }
  em.counts[0][0] = em.counts[0][1] = em.counts[0][2] = em.counts[0][3] = 0;
  for (size_t i = 0; i < n; i++) {
    uint32_t add[4];
    OpCounts(ops[i], add);
    for (unsigned c = 0; c < 4; c++)
      em.counts[i + 1][c] = em.counts[i][c] + add[c];
  }
  em.len_at = len_at_;
  em.code_at = code_at_;
  em.op_size = op_size_;
  // A run with one branch back to its start counts its rounds in a host
  // register where one is to spare (in the place of R15, which no run
  // uses), and the ways out add them up: a round is the operations before
  // the branch and the branch taken.
  const bool counts_rounds = loops == 1 && __builtin_popcount(used) < static_cast<int>(kMaxRegisters);
  // (Entered through RunEnter, which keeps the host's callee-saved
  // registers: the run need not.)
  em.Assign(counts_rounds ? used | 1u << 15 : used, shifts_by_reg ? kShiftPool : kRunPool, em.host);
  em.rcx_held = false;
  for (unsigned r = 0; r < 16; r++)
    em.rcx_held |= em.host[r] == RCX;
  for (unsigned r = 0; r < 16; r++)
    if (loaded & (1u << r))
      em.Load(em.host[r], RDI, ThumbRegAt(r));
  // A register left over holds the flat mapping, where the run reads or
  // stores more than once, and one more the store grains, where it stores
  // more than once (RCX stays for the shifts).
  em.flat_reg = em.grain_reg = -1;
  unsigned reads = 0, stores = 0;
  for (size_t i = 0; i < n; i++) {
    reads += ops[i].kind == ThumbRunOp::LOAD || (ops[i].kind == ThumbRunOp::BLOCK && (ops[i].op & 1)) ||
             (ops[i].kind == ThumbRunOp::JUMP && ops[i].op == 2);
    stores += ThumbRunStores(ops[i]);
  }
  const Reg *const pool = shifts_by_reg ? kShiftPool : kRunPool;
  auto next = static_cast<unsigned>(__builtin_popcount(counts_rounds ? used | 1u << 15 : used));
  if (em.flat != 0 && reads + stores > 1 && next < kMaxRegisters && pool[next] != RCX) {
    em.flat_reg = pool[next++];
    em.MovRI64(em.flat_reg, em.flat);
  }
  if (stores > 1 && next < kMaxRegisters && pool[next] != RCX) {
    em.grain_reg = pool[next++];
    em.RM(0x8B, em.grain_reg, RDI, -1, 1, offsetof(Emcor_State, store_grains), true);
  }
  if (counts_rounds) {
    em.rounds = em.host[15];
    TakenCounts(ops[loop_at], em.round);
    for (unsigned c = 0; c < 4; c++)
      em.round[c] += em.counts[loop_at][c];
    em.AluRR(XOR, em.rounds, em.rounds);
  }
  if (blocks || icycles)
    em.AbortCheck(blocks);
  em.body = em.at;
  bool ended = false;
  for (size_t i = 0; i < n; i++) {
    em.put = put[i];
    if (PushPop(ops, n, i)) {
      em.sets = false;
      em.FlushWritten(1u << __builtin_ctz(ops[i + 1].list), 0);
      em.op_pend = em.pend;
      em.Block(ops[i], static_cast<unsigned>(i), &ops[i + 1]);
      em.Forget(1u << __builtin_ctz(ops[i + 1].list));
      i++;
      continue;
    }
    em.Op(ops[i], static_cast<unsigned>(i));
    if (ThumbEnds(ops[i])) {
      ended = true;
      break;
    }
  }
  if (!ended) {
    em.WritePending(em.pend);
    em.StoreDirty(em.written);
    em.AddCounts(em.counts[n]);
    em.AddRounds();
    em.ReturnOn(reinterpret_cast<uintptr_t>(resume[n]), len_at_, code_at_, kRunCounts);
  }
  for (unsigned t = 0; t < em.ntaken; t++)
    em.TakenWay(em.taken_ways[t]);
  for (unsigned x = 0; x < em.nstops; x++) {
    const unsigned k = em.stops[x].k;
    em.Patch(em.stops[x].jump, em.at);
    em.StoreImm(RDI, kStopTest, 1);
    em.Leave(em.counts[k], em.leave_written[k], reinterpret_cast<uintptr_t>(resume[k]), em.leave_pend[k]);
  }
  em.Checks(em.exits);
  // One way out before each operation that goes the long way, for all
  // its jumps there.
  for (unsigned k = 0; k < n; k++) {
    const size_t stub = em.at;
    bool made = false;
    for (unsigned x = 0; x < em.nexits; x++) {
      if (em.exits[x].k == k) {
        em.Patch(em.exits[x].jump, stub);
        made = true;
      }
    }
    if (made)
      em.Leave(em.counts[k], em.leave_written[k], reinterpret_cast<uintptr_t>(resume[k]), em.leave_pend[k]);
  }
  // The multiplies' internal cycles by the highest bit of the multiplier.
  if (em.ntables != 0) {
    for (unsigned k = 0; k < em.ntables; k++)
      em.Patch(em.tables[k], em.at);
    for (unsigned k = 0; k < 32; k++)
      em.B(Emcor_MultTable[k]);
  }
  return Install(em.buf, em.at);
}

#else

size_t ThumbRunBytes(const ThumbRunOp &) { return 0; }
RunCode RunTranslator::TranslateThumb(const ThumbRunOp *, size_t, void *const *) { return nullptr; }

#endif

} // namespace emcor
