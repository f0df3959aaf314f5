// Runs of Thumb engine operations as x86-64 code (see translate.h).  The
// operations leave the flags' record (lazy_n to lazy_b and the carry word)
// as the engine's own would: an addition or subtraction writes its
// operands and what it was, a logical operation its result for N and Z,
// a shift its carry to the word, with the record's carry taken from there.
// A part of the record that an operation writes and a later one writes
// again before the run may leave is written only the second time.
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
  case ThumbRunOp::CALL: break; // (R14 is written where the branch is taken)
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

// The parts of the record: N and Z (always written together, with the
// same value), the operands, lazy_cv and the carry word.
constexpr unsigned P_NZ = 1, P_A = 2, P_B = 4, P_CV = 8, P_C = 16, P_ALL = 31;
// The record's lazy_cv after an addition or a subtraction, and its carry
// bit (see LAZY_* in the engine).
constexpr uint32_t kCvAdd = 3, kCvSub = 7, kCvCarry = 1;

bool IsArith(const ThumbRunOp &op) {
  switch (op.kind) {
  case ThumbRunOp::ADDSUB: return true;
  case ThumbRunOp::IMM8: return op.op != 0;
  case ThumbRunOp::ALU: return op.op == 0x9 || op.op == 0xA || op.op == 0xB;
  default: return false;
  }
}
// Whether a shift sets the carry (LSL by 0 leaves it).
bool ShiftCarries(const ThumbRunOp &op) { return op.kind == ThumbRunOp::SHIFT && (op.op != 0 || op.imm != 0); }
// The parts of the record an operation writes.
unsigned RecordWrites(const ThumbRunOp &op) {
  if (!op.flags)
    return 0;
  switch (op.kind) {
  case ThumbRunOp::SHIFT: return P_NZ | (ShiftCarries(op) ? P_C | P_CV : 0);
  case ThumbRunOp::ADDSUB:
  case ThumbRunOp::IMM8:
  case ThumbRunOp::ALU: return P_NZ | (IsArith(op) ? P_A | P_B | P_CV : 0);
  case ThumbRunOp::CMP_BRANCH: return P_NZ | P_A | P_B | P_CV;
  case ThumbRunOp::JUMP: return op.op == 2 ? P_NZ | P_C | P_CV : 0;
  default: return 0;
  }
}
// Whether the run may leave before the operation is made.
bool ThumbMayLeave(const ThumbRunOp &op) {
  return op.kind == ThumbRunOp::STORE || (op.kind == ThumbRunOp::LOAD && op.size == 4) ||
         op.kind == ThumbRunOp::JUMP || op.kind == ThumbRunOp::BLOCK || op.kind == ThumbRunOp::CALL;
}
// Whether the operation ends the run with a jump or a call of its own.
bool ThumbEnds(const ThumbRunOp &op) {
  return op.kind == ThumbRunOp::JUMP || op.kind == ThumbRunOp::CALL ||
         (op.kind == ThumbRunOp::BLOCK && (op.list & 0x8000u));
}
// What an operation adds to the counters (the instructions, the
// sequential, non-sequential and internal cycles) as the engine counts
// it: a store two non-sequential cycles; a load a sequential, a
// non-sequential and an internal one; a block the sequential ones of its
// words after the first besides; a taken branch or jump a non-sequential
// and two sequential ones; a comparison and its branch not taken two
// sequential ones; the rest a sequential one.
void OpCounts(const ThumbRunOp &op, uint32_t add[4]) {
  const uint32_t words = op.count;
  switch (op.kind) {
  case ThumbRunOp::STORE: add[0] = 1, add[1] = 0, add[2] = 2, add[3] = 0; return;
  case ThumbRunOp::LOAD:
  case ThumbRunOp::LOAD_WORD: add[0] = add[1] = add[2] = add[3] = 1; return;
  case ThumbRunOp::CMP_BRANCH: add[0] = add[1] = 2, add[2] = add[3] = 0; return;
  case ThumbRunOp::CALL: add[0] = 1, add[1] = 2, add[2] = 1, add[3] = 0; return;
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
  // Where the run's operations are (see RunTranslator::Make), and the
  // size of one.
  uint32_t len_at = 0, code_at = 0, op_size = 0;
  // What the first k operations add to the counters (the instructions,
  // the sequential, non-sequential and internal cycles); of a run that
  // ends with a branch, the whole run's where it is not taken.
  uint32_t counts[RunTranslator::kMaxOps + 1][4];
  // The jump to where a run's last branch is taken.
  size_t taken_jump = 0;
  // Whether the current operation sets the record, and the parts of it
  // that it must write.
  bool sets = false;
  unsigned put = 0;
  // lazy_cv as the run has made it, where it has (`cv_known`).
  bool cv_known = false;
  uint32_t cv = 0;
  // The current operation's note (see ThumbRunOp::JUMP), and the
  // translator the code is for.
  void *note = nullptr;
  RunTranslator *translator = nullptr;

  int H(unsigned r) const { return host[r]; }
  void Begin() {
    at = 0;
    written = 0;
    nexits = 0;
    rounds = -1;
    cv_known = false;
    cv = 0;
  }
  // Leaves before operation k on the host's condition `cc`.
  void LeaveHere(int cc, unsigned k) {
    exits[nexits++] = Exit{Jcc(cc), k};
    leave_written[k] = written;
  }
  void LeaveAlways(unsigned k) {
    exits[nexits++] = Exit{Jmp(), k};
    leave_written[k] = written;
  }

  // The record's parts from registers (or a constant N and Z).
  void PutNZ(int r) {
    if (put & P_NZ) {
      Store(RDI, kLazyN, r);
      Store(RDI, kLazyZ, r);
    }
  }
  void PutNZImm(uint32_t v) {
    if (put & P_NZ) {
      StoreImm(RDI, kLazyN, v);
      StoreImm(RDI, kLazyZ, v);
    }
  }
  // An addition or subtraction's operands (each a register, or the
  // immediate beside it where the register is below 0).
  void PutArith(int a, uint32_t a_imm, int b, uint32_t b_imm, bool sub) {
    if (!sets)
      return;
    if (put & P_A) {
      if (a >= 0)
        Store(RDI, kLazyA, a);
      else
        StoreImm(RDI, kLazyA, a_imm);
    }
    if (put & P_B) {
      if (b >= 0)
        Store(RDI, kLazyB, b);
      else
        StoreImm(RDI, kLazyB, b_imm);
    }
    cv_known = true;
    cv = sub ? kCvSub : kCvAdd;
    if (put & P_CV)
      StoreImm(RDI, kLazyCV, cv);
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
        StoreImm(RDI, kLazyCV, cv);
    } else if (put & P_CV) {
      RM(0x83, AND, RDI, -1, 1, kLazyCV);
      B(~kCvCarry & 0xFF);
    }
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
    PutArith(a, 0, b, imm, sub);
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
        PutArith(d, 0, -1, op.imm, true);
        MovRR(R11, d);
        AluRI(SUB, R11, op.imm);
        PutNZ(R11);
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
      PutArith(-1, 0, b, 0, true);
      MovRR(d, b);
      Neg(d);
      PutNZ(d);
      return;
    default: // TST, CMP, CMN: the record only
      if (!op.flags)
        return;
      if (op.op != 0x8)
        PutArith(d, 0, b, 0, op.op == 0xA);
      MovRR(R11, d);
      AluRR(op.op == 0x8 ? AND : op.op == 0xA ? SUB : ADD, R11, b);
      PutNZ(R11);
      return;
    }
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
      // TEST AL, 3
      B(0xA8);
      B(3);
      LeaveHere(CC_NE, k);
    } else if (op.size == 2) {
      // A halfword off its alignment is the one below.
      AluRI(AND, RAX, ~1u);
    }
    ReadPageOf();
    if (op.size == 4)
      RM(0x8B, d, RSI, RAX, 1, 0);
    else if (op.size == 2)
      RM2(op.sign ? 0xBF : 0xB7, d, RSI, RAX, 1, 0);
    else
      RM2(op.sign ? 0xBE : 0xB6, d, RSI, RAX, 1, 0);
  }

  // RSI: the host page that holds the address in RAX, less the page's
  // address (R11 taken).
  void ReadPageOf() {
    MovRR(R11, RAX);
    ShiftRI(SHR, R11, 16);
    RM(0x8B, RSI, RDI, -1, 1, offsetof(Emcor_State, read_pages), true);
    RM(0x8B, RSI, RSI, R11, 8, 0, true);
  }
  // RSI: the store grain of the address in RAX (R11 taken); the run
  // leaves before operation k where it has none.
  void StoreGrainOf(unsigned k) {
    MovRR(R11, RAX);
    ShiftRI(SHR, R11, CODE_GRAIN_SHIFT);
    RM(0x8B, RSI, RDI, -1, 1, offsetof(Emcor_State, store_grains), true);
    RM(0x8B, RSI, RSI, R11, 8, 0, true);
    TestRR(RSI, RSI, true);
    LeaveHere(CC_E, k);
  }

  void StoreOp(const ThumbRunOp &op, unsigned k) {
    const int d = H(op.rd);
    Address(op);
    StoreGrainOf(k);
    constexpr uint32_t grain = (1u << CODE_GRAIN_SHIFT) - 1;
    AluRI(AND, RAX, op.size == 4 ? grain & ~3u : op.size == 2 ? grain & ~1u : grain);
    if (op.size == 4) {
      RM(0x89, d, RSI, RAX, 1, 0);
    } else if (op.size == 2) {
      B(0x66);
      RM(0x89, d, RSI, RAX, 1, 0);
    } else {
      RM(0x88, d, RSI, RAX, 1, 0, false, true);
    }
  }

  // The comparison's record and result, then the jump on the host's flags
  // of the subtraction (the guest's carry is the host's no borrow).
  void CompareBranch(const ThumbRunOp &op) {
    static constexpr Cc kCc[14] = {CC_E, CC_NE, CC_AE, CC_B, CC_S, CC_NS, CC_O,
                                   CC_NO, CC_A, CC_BE, CC_GE, CC_L, CC_G, CC_LE};
    const int a = H(op.rn), b = op.use_imm ? -1 : H(op.rm);
    PutArith(a, 0, b, op.imm, true);
    MovRR(R11, a);
    if (b < 0)
      AluRI(SUB, R11, op.imm);
    else
      AluRR(SUB, R11, b);
    PutNZ(R11);
    if (op.op != 0)
      MovRR(H(op.rd), R11);
    taken_jump = Jcc(kCc[op.cond]);
  }

  // The run leaves before operation k while an abort is pending.
  void AbortCheck(unsigned k) {
    Load(RAX, RDI, static_cast<int32_t>(offsetof(Emcor_State, abort_line)));
    AluRM(OR, RAX, RDI, static_cast<int32_t>(offsetof(Emcor_State, aborted)));
    LeaveHere(CC_NE, k);
  }
  // The same where the address in RAX is off its word's alignment.
  void AlignCheck(unsigned k) {
    B(0xA8); // test al, 3
    B(3);
    LeaveHere(CC_NE, k);
  }
  // test r11b, 1
  void TestLowBit() {
    Rex(false, 0, -1, R11, true);
    B(0xF6);
    ModRR(0, R11);
    B(1);
  }

  // The operation of the Thumb code at the address in R11 (its lowest bit
  // aside), into RSI, and the stop test counted down: the run leaves
  // before operation k where the operation's page is not made, or where a
  // stop is to be looked for (with one left, for the engine's own jump to
  // count).  R11 stays.
  void ThumbTarget(const ThumbRunOp &op, unsigned k) { Target(op.pages, false, k); }
  // The same for ARM code (bits 1:0 of the address aside), on the ARM
  // engine's pages.
  void ArmTarget(const ThumbRunOp &op, unsigned k) { Target(op.arm_pages, true, k); }
  // The same for the ARM code at the fixed address `to`: where its page is
  // made, its operation is a constant (pages stay put until every run goes
  // with them).
  void ArmTargetAt(const ThumbRunOp &op, unsigned k) {
    if (const auto page = static_cast<const unsigned char *>(op.arm_pages[op.to >> 16])) {
      MovRI64(RSI, reinterpret_cast<uintptr_t>(page + ((op.to & 0xFFFC) >> 2) * op_size));
      StopTest(k);
      return;
    }
    MovRI(R11, op.to);
    ArmTarget(op, k);
  }
  void Target(void *const *pages, bool arm, unsigned k) {
    RunTranslator::JumpCache *const cache = translator->NewJumpCache();
    const size_t hit = cache != nullptr ? CacheHit(cache) : 0;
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
    if (cache != nullptr) {
      CacheFill(cache);
      Patch(hit, at);
    }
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
    Load(RCX, RDI, kLazyN);
    ShiftRI(SHR, RCX, 31);
    Store(RDI, kNWord, RCX);
    AluRR(XOR, RCX, RCX);
    Load(RDX, RDI, kLazyZ);
    TestRR(RDX, RDX);
    SetCC(CC_E, RCX);
    Store(RDI, kZWord, RCX);
    if (cv_known && (cv & 3) == 0)
      return;
    size_t none = 0, sub = 0, made = 0;
    if (!cv_known) {
      Load(RDX, RDI, kLazyCV);
      TestRR(RDX, RDX);
      none = Jcc(CC_E);
    }
    Load(RSI, RDI, kLazyA);
    AluRR(XOR, RCX, RCX);
    AluRR(XOR, R11, R11);
    if (!cv_known) {
      TestDl(4);
      sub = Jcc(CC_NE);
    }
    if (!cv_known || (cv & 4) == 0) {
      AluRM(ADD, RSI, RDI, kLazyB);
      SetCC(CC_B, RCX);
      SetCC(CC_O, R11);
    }
    if (!cv_known) {
      made = Jmp();
      Patch(sub, at);
    }
    if (!cv_known || (cv & 4) != 0) {
      // (The carry of a subtraction is "no borrow".)
      AluRM(CMP, RSI, RDI, kLazyB);
      SetCC(CC_AE, RCX);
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
    if (!cv_known)
      Patch(none, at);
  }

  void StopTest(unsigned k) {
    constexpr auto stop_test = static_cast<int32_t>(offsetof(Emcor_State, stop_test));
    RM(0xFF, 1, RDI, -1, 1, stop_test); // dec dword [rdi + stop_test]
    const size_t on = Jcc(CC_NE);
    StoreImm(RDI, stop_test, 1);
    LeaveAlways(k);
    Patch(on, at);
  }
  // After a jump or call (the run's last operation, k), with the operation
  // it goes to in RAX: the registers (R14 `link` where that is not 0) and
  // counts to the state, into ARM state with the flags' words made (`arm`),
  // and on into the run there if it has one.
  void JumpOn(unsigned k, bool arm = false, uint32_t link = 0) {
    StoreDirty(written);
    if (link != 0)
      StoreImm(RDI, ThumbRegAt(14), link);
    if (arm) {
      FlagsToWords();
      StoreImm(RDI, kTFlag, 0);
    }
    AddCounts(counts[k + 1]);
    Restore();
    // (Into ARM code, see CallAcross.)
    if (arm) {
      CallAcross(len_at, code_at, kTFlag, 1, note);
    } else {
      Chain(len_at, code_at);
      Ret();
    }
  }

  void Jump(const ThumbRunOp &op, unsigned k) {
    if (op.op == 3) {
      ArmTargetAt(op, k);
      RR(0x89, RAX, RSI, true); // mov rax, rsi
      JumpOn(k, true);
      return;
    }
    if (op.op == 0 || op.op == 4) {
      // Into Thumb code where the lowest bit is set, else into ARM code.
      const uint32_t link = op.op == 4 ? op.imm : 0;
      MovRR(R11, H(op.rm));
      TestLowBit();
      size_t arm = 0;
      if (op.arm_pages != nullptr)
        arm = Jcc(CC_E);
      else
        LeaveHere(CC_E, k);
      ThumbTarget(op, k);
      RR(0x89, RAX, RSI, true); // mov rax, rsi
      JumpOn(k, false, link);
      if (op.arm_pages != nullptr) {
        Patch(arm, at);
        ArmTarget(op, k);
        RR(0x89, RAX, RSI, true); // mov rax, rsi
        JumpOn(k, true, link);
      }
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
      ReadPageOf();
      RM2(0xB7, R11, RSI, RAX, 1, 0); // movzx r11d, word [rsi + rax]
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
  void BlockWords(const ThumbRunOp &op, bool load, bool push) {
    int32_t word = 0;
    for (unsigned r = 0; r < 15; r++) {
      if (!(op.list & (1u << r)))
        continue;
      if (load) {
        RM(0x8B, H(r), RSI, RAX, 1, word);
        written |= 1u << r;
      } else {
        RM(0x89, H(r), RSI, RAX, 1, word);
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

  void Block(const ThumbRunOp &op, unsigned k) {
    const bool load = op.op & 1, push = op.op == 2, jump = (op.list & 0x8000u) != 0;
    const uint32_t bytes = 4u * op.count;
    AbortCheck(k);
    if (push)
      Lea(RAX, H(op.rn), -1, static_cast<int32_t>(0u - bytes));
    else
      MovRR(RAX, H(op.rn));
    AlignCheck(k);
    if (!load) {
      // Within one store grain.
      StoreGrainOf(k);
      AluRI(AND, RAX, (1u << CODE_GRAIN_SHIFT) - 1);
      AluRI(CMP, RAX, (1u << CODE_GRAIN_SHIFT) - bytes);
      LeaveHere(CC_A, k);
      BlockWords(op, false, push);
      return;
    }
    // Within one page; the base written back before the loads, so that a
    // loaded base wins.
    if (op.count > 1) {
      MovRR(R11, RAX);
      AluRI(ADD, R11, bytes - 4);
      AluRR(XOR, R11, RAX);
      ShiftRI(SHR, R11, 16);
      LeaveHere(CC_NE, k);
    }
    ReadPageOf();
    if (!jump) {
      BlockWriteBack(op, false);
      BlockWords(op, true, false);
      return;
    }
    // POP with PC: into Thumb code, or into ARM code (the lowest bit
    // clear), the others loaded once the jump is sure, its operation kept
    // aside meanwhile.
    RM(0x8B, R11, RSI, RAX, 1, static_cast<int32_t>(bytes - 4));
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
      B(0x56); // push rsi
      MovRR(RAX, H(op.rn));
      ReadPageOf();
      BlockWriteBack(op, false);
      BlockWords(op, true, false);
      B(0x58); // pop rax
      JumpOn(k, to_arm);
    }
  }

  // B and BL: the stop test, R14 for BL, and on into the run at the
  // target; the BLX pair as a jump into ARM code.
  void Call(const ThumbRunOp &op, unsigned k) {
    if (op.op == 2) {
      ArmTargetAt(op, k);
      RR(0x89, RAX, RSI, true); // mov rax, rsi
      JumpOn(k, true, op.imm);
      return;
    }
    StopTest(k);
    if (op.op == 1 && H(14) >= 0) {
      MovRI(H(14), op.imm);
      written |= 1u << 14;
    } else if (op.op == 1) {
      StoreImm(RDI, ThumbRegAt(14), op.imm);
    }
    StoreDirty(written);
    AddCounts(counts[k + 1]);
    ReturnInto(reinterpret_cast<uintptr_t>(op.target), len_at, code_at);
  }

  void Op(const ThumbRunOp &op, unsigned k) {
    sets = op.flags;
    note = op.note;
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
    case ThumbRunOp::CMP_BRANCH: CompareBranch(op); break;
    case ThumbRunOp::JUMP: Jump(op, k); return;
    case ThumbRunOp::BLOCK: Block(op, k); return;
    case ThumbRunOp::CALL: Call(op, k); return;
    }
    uint32_t reads, writes;
    ThumbUses(op, reads, writes);
    written |= writes;
  }

  // The way out after the first k operations: their registers and counts
  // to the state, the host's registers back, the operation to go on at.
  void Leave(const uint32_t *add, uint32_t dirty, uint64_t resume) {
    StoreDirty(dirty);
    AddCounts(add);
    AddRounds();
    // (The run's first operation with bit 2 set.)
    Return(resume == head ? resume | 4 : resume);
  }
  uint64_t head = 0;
  // Of a run that loops within its code with a host register to spare:
  // the register that counts the rounds made, which the ways out count
  // (`round` each), -1 where there is none.
  int rounds = -1;
  uint32_t round[4];
  void AddRounds() {
    if (rounds < 0)
      return;
    for (unsigned c = 0; c < 4; c++) {
      if (round[c] == 0)
        continue;
      // imul rax, rounds, round[c]; add [rdi + counter], rax
      Rex(true, RAX, -1, rounds);
      B(0x69);
      ModRR(RAX, rounds);
      D(round[c]);
      RM(0x01, RAX, RDI, -1, 1, kCounters[c], true);
    }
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
    for (unsigned c = 0; c < 4; c++)
      if (add[c] != 0)
        AddMI64(RDI, kCounters[c], add[c]);
  }
};

} // namespace

RunCode RunTranslator::TranslateThumb(const ThumbRunOp *ops, size_t n, void *const *resume) {
  if (n == 0 || n > kMaxOps || size_ - used_ < sizeof(Emitter::buf))
    return nullptr;
  static thread_local ThumbEmitter em;
  em.Begin();
  em.head = reinterpret_cast<uintptr_t>(resume[0]);
  em.translator = this;
  // Going back from the end: the parts of the record each operation must
  // write (those in the state at the next place the run may leave, before
  // an operation that may go the long way or at the end, that no later
  // operation writes first), and the guest registers the run reads before
  // it writes them.
  unsigned put[kMaxOps];
  unsigned live = P_ALL;
  uint32_t used = 0, loaded = 0;
  for (size_t i = n; i-- > 0;) {
    put[i] = RecordWrites(ops[i]) & live;
    live &= ~RecordWrites(ops[i]);
    if (ThumbMayLeave(ops[i]))
      live = P_ALL;
    uint32_t reads, writes;
    ThumbUses(ops[i], reads, writes);
    loaded = (loaded & ~writes) | reads;
    used |= reads | writes;
  }
  if (__builtin_popcount(used) > static_cast<int>(kMaxRegisters) || (used & (1u << 15)))
    return nullptr;
  // A run whose branch goes back to its own start loops within its code,
  // with the registers where they are: every register is then loaded at
  // the start, and every way out stores all that the run writes.
  const bool looping = ops[n - 1].kind == ThumbRunOp::CMP_BRANCH && ops[n - 1].target == resume[0];
  if (looping) {
    loaded = used;
    for (size_t i = 0; i < n; i++) {
      uint32_t reads, writes;
      ThumbUses(ops[i], reads, writes);
      em.written |= writes;
    }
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
  // A looping run counts its rounds in a host register where one is to
  // spare (in the place of R15, which no run uses), and the ways out add
  // them up: a round is the run, its comparison and the taken branch.
  const bool counts_rounds = looping && __builtin_popcount(used) < static_cast<int>(kMaxRegisters);
  const uint32_t round[4] = {em.counts[n - 1][0] + 2, em.counts[n - 1][1] + 3, em.counts[n - 1][2] + 1,
                             em.counts[n - 1][3]};
  em.Enter(counts_rounds ? used | 1u << 15 : used, kRunPool, em.host);
  for (unsigned r = 0; r < 16; r++)
    if (loaded & (1u << r))
      em.Load(em.host[r], RDI, ThumbRegAt(r));
  if (counts_rounds) {
    em.rounds = em.host[15];
    for (unsigned c = 0; c < 4; c++)
      em.round[c] = round[c];
    em.AluRR(XOR, em.rounds, em.rounds);
  }
  const size_t body = em.at;
  for (size_t i = 0; i < n; i++) {
    em.put = put[i];
    em.Op(ops[i], static_cast<unsigned>(i));
  }
  if (!ThumbEnds(ops[n - 1]))
    em.Leave(em.counts[n], em.written, reinterpret_cast<uintptr_t>(resume[n]));
  if (ops[n - 1].kind == ThumbRunOp::CMP_BRANCH) {
    // Taken, the branch is not counted here.
    uint32_t add[4];
    for (unsigned c = 0; c < 4; c++)
      add[c] = em.counts[n - 1][c] + (c < 2 ? 1 : 0);
    // The branch counts down the stop test; where a stop is to be looked
    // for, it goes back to the engine with one left, not counted here.
    // Otherwise it is counted here and goes on into the run at its target.
    em.Patch(em.taken_jump, em.at);
    if (looping) {
      // Back to the start, counted, the record already made.
      em.RM(0xFF, 1, RDI, -1, 1, static_cast<int32_t>(offsetof(Emcor_State, stop_test))); // dec dword
      const size_t stop = em.Jcc(CC_E);
      if (counts_rounds)
        em.AluRI(ADD, em.rounds, 1);
      else
        em.AddCounts(round);
      em.Patch(em.Jmp(), body);
      em.Patch(stop, em.at);
      em.StoreDirty(em.written);
      em.StoreImm(RDI, static_cast<int32_t>(offsetof(Emcor_State, stop_test)), 1);
      em.Leave(add, 0, reinterpret_cast<uintptr_t>(ops[n - 1].target) | 1);
    } else {
      em.StoreDirty(em.written);
      em.RM(0xFF, 1, RDI, -1, 1, static_cast<int32_t>(offsetof(Emcor_State, stop_test))); // dec dword
      const size_t on = em.Jcc(CC_NE);
      em.StoreImm(RDI, static_cast<int32_t>(offsetof(Emcor_State, stop_test)), 1);
      em.Leave(add, 0, reinterpret_cast<uintptr_t>(ops[n - 1].target) | 1);
      em.Patch(on, em.at);
      add[0] += 1, add[1] += 2, add[2] += 1;
      em.AddCounts(add);
      em.ReturnInto(reinterpret_cast<uintptr_t>(ops[n - 1].target), len_at_, code_at_);
    }
  }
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
      em.Leave(em.counts[k], em.leave_written[k], reinterpret_cast<uintptr_t>(resume[k]));
  }
  // Each operation makes at most about 60 bytes and each way out about
  // 130: a run of kMaxOps stays well inside the buffer.
  return Install(em.buf, em.at);
}

#else

RunCode RunTranslator::TranslateThumb(const ThumbRunOp *, size_t, void *const *) { return nullptr; }

#endif

} // namespace emcor
