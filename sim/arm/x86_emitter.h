// An x86-64 code emitter for the translated runs (see translate.h): the
// few instructions they use, on 32-bit registers unless said otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sim/arm/emcor.h"
#include "sim/arm/translate.h"

namespace emcor::x86 {

// Host registers.
enum Reg : int { RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15 };
// Host conditions.
enum Cc : int { CC_O, CC_NO, CC_B, CC_AE, CC_E, CC_NE, CC_BE, CC_A, CC_S, CC_NS, CC_P, CC_NP, CC_L, CC_GE, CC_LE, CC_G };
// The ALU operations' numbers in their encodings.
enum Alu : int { ADD, OR, ADC, SBB, AND, SUB, XOR, CMP };
// Shifts by an immediate.
enum Shift : int { ROL = 0, ROR = 1, SHL = 4, SHR = 5, SAR = 7 };

// The host registers that hold a run's guest registers, in the order they
// are given out; RAX, R11 and RSI are the code's own, RDI holds the state.
constexpr Reg kRunPool[11] = {RCX, RDX, R8, R9, R10, RBX, RBP, R12, R13, R14, R15};

// The bytes of one run's code, with no check of room: a run's code is far
// below the buffer's size (see Translate).
class Emitter {
public:
  unsigned char buf[32768];
  size_t at = 0;

  void B(unsigned v) { buf[at++] = static_cast<unsigned char>(v); }
  void D(uint32_t v) {
    std::memcpy(buf + at, &v, 4);
    at += 4;
  }
  void Q(uint64_t v) {
    std::memcpy(buf + at, &v, 8);
    at += 8;
  }
  // REX for a register operand `reg`, an index and a base (-1 for none);
  // `byte` when `reg` (or the r/m register) is a byte register.
  void Rex(bool w, int reg, int index, int base, bool byte = false) {
    unsigned v = 0x40 | (w ? 8 : 0) | ((reg & 8) ? 4 : 0) | ((index >= 0 && (index & 8)) ? 2 : 0) |
                 ((base >= 0 && (base & 8)) ? 1 : 0);
    if (v != 0x40 || (byte && ((reg >= 4 && reg < 8) || (index < 0 && base >= 4 && base < 8))))
      B(v);
  }
  void ModRR(int reg, int rm) { B(0xC0 | (reg & 7) << 3 | (rm & 7)); }
  // [base + index * scale + disp]
  void Mem(int reg, int base, int index, int scale, int32_t disp) {
    const int mod = disp == 0 && (base & 7) != RBP ? 0 : disp >= -128 && disp <= 127 ? 1 : 2;
    if (index < 0 && (base & 7) != RSP) {
      B(mod << 6 | (reg & 7) << 3 | (base & 7));
    } else {
      B(mod << 6 | (reg & 7) << 3 | 4);
      const int ss = scale == 8 ? 3 : scale == 4 ? 2 : scale == 2 ? 1 : 0;
      B(ss << 6 | ((index < 0 ? RSP : index) & 7) << 3 | (base & 7));
    }
    if (mod == 1)
      B(static_cast<unsigned>(disp) & 0xFF);
    else if (mod == 2)
      D(static_cast<uint32_t>(disp));
  }
  // OP r/m, reg with both registers.
  void RR(unsigned op, int rm, int reg, bool w = false, bool byte = false) {
    Rex(w, reg, -1, rm, byte);
    B(op);
    ModRR(reg, rm);
  }
  // OP reg, [base + index * scale + disp] (or the other way round).
  void RM(unsigned op, int reg, int base, int index, int scale, int32_t disp, bool w = false, bool byte = false) {
    Rex(w, reg, index, base, byte);
    B(op);
    Mem(reg, base, index, scale, disp);
  }
  void RM2(unsigned op, int reg, int base, int index, int scale, int32_t disp, bool w = false) {
    Rex(w, reg, index, base);
    B(0x0F);
    B(op);
    Mem(reg, base, index, scale, disp);
  }

  void MovRR(int d, int s) {
    if (d != s)
      RR(0x89, d, s);
  }
  void MovRI(int d, uint32_t v) {
    Rex(false, 0, -1, d);
    B(0xB8 + (d & 7));
    D(v);
  }
  void MovRI64(int d, uint64_t v) {
    Rex(true, 0, -1, d);
    B(0xB8 + (d & 7));
    Q(v);
  }
  void AluRR(int op, int d, int s) { RR(static_cast<unsigned>(op) * 8 + 1, d, s); }
  void AluRI(int op, int d, uint32_t v) {
    const auto sv = static_cast<int32_t>(v);
    Rex(false, 0, -1, d);
    if (sv >= -128 && sv <= 127) {
      B(0x83);
      ModRR(op, d);
      B(v & 0xFF);
    } else {
      B(0x81);
      ModRR(op, d);
      D(v);
    }
  }
  void TestRR(int a, int b, bool w = false) { RR(0x85, a, b, w); }
  void ShiftRI(int kind, int d, unsigned n) {
    Rex(false, 0, -1, d);
    B(0xC1);
    ModRR(kind, d);
    B(n);
  }
  void Not(int d) {
    Rex(false, 0, -1, d);
    B(0xF7);
    ModRR(2, d);
  }
  void Neg(int d) {
    Rex(false, 0, -1, d);
    B(0xF7);
    ModRR(3, d);
  }
  void Load(int d, int base, int32_t disp) { RM(0x8B, d, base, -1, 1, disp); }
  void Store(int base, int32_t disp, int s) { RM(0x89, s, base, -1, 1, disp); }
  void StoreImm(int base, int32_t disp, uint32_t v) {
    RM(0xC7, 0, base, -1, 1, disp);
    D(v);
  }
  // d = base + index + disp, in 32 bits.
  void Lea(int d, int base, int index, int32_t disp) { RM(0x8D, d, base, index, 1, disp); }
  void SetCC(int cc, int d) {
    Rex(false, 0, -1, d, true);
    B(0x0F);
    B(0x90 + cc);
    ModRR(0, d);
  }
  // d = the byte at [base + disp], zero-extended
  void LoadByte(int d, int base, int32_t disp) { RM2(0xB6, d, base, -1, 1, disp); }
  // CMP byte [base + disp], v
  void CmpMI8(int base, int32_t disp, uint8_t v) {
    RM(0x80, CMP, base, -1, 1, disp);
    B(v);
  }
  // op reg8, byte [base + disp], for AL, CL, DL or BL
  void AluRM8(int op, int reg, int base, int32_t disp) { RM(static_cast<unsigned>(op) * 8 + 2, reg, base, -1, 1, disp); }
  void MovzxRR8(int d, int s) {
    Rex(false, d, -1, s, true);
    B(0x0F);
    B(0xB6);
    ModRR(d, s);
  }
  // bt r, bit (64 bits with `w`): the bit into CF.
  void BtRI(int r, unsigned bit, bool w = false) {
    Rex(w, 0, -1, r);
    B(0x0F);
    B(0xBA);
    ModRR(4, r);
    B(bit);
  }
  // OP reg, r/m of two bytes' opcode (0F op), 32 or 64 bits.
  void RR2(unsigned op, int reg, int rm, bool w = false) {
    Rex(w, reg, -1, rm);
    B(0x0F);
    B(op);
    ModRR(reg, rm);
  }
  // movsxd d, s: the 32-bit s sign-extended into the 64-bit d.
  void Movsxd(int d, int s) {
    Rex(true, d, -1, s);
    B(0x63);
    ModRR(d, s);
  }
  // A shift of RAX by CL (64 bits with `wide`).
  void ShiftCl(int kind, bool wide) {
    Rex(wide, 0, -1, RAX);
    B(0xD3);
    ModRR(kind, RAX);
  }
  void Cmc() { B(0xF5); }
  // test r8, v (the register's low byte)
  void TestR8(int r, uint8_t v) {
    Rex(false, 0, -1, r, true);
    B(0xF6);
    ModRR(0, r);
    B(v);
  }
  // RAX = `value` shifted as the ARM shifter does by the bottom byte of
  // `amount` (`type` 0 LSL, 1 LSR, 2 ASR, 3 ROR), as the 64-bit host shift
  // (sign-extended for ASR) by at most 63, which gives the same result and
  // carry as by more: by 32 and more LSL and LSR give 0, ASR the sign; ROR
  // by a multiple of 32 the value.  With `carry`, ESI is the shifter's
  // carry: bit 32 of a left shift, the last bit out of a right one, bit 31
  // of a rotation, and by 0 the word at [`state` + `carry_at`].  R11 is
  // clobbered; RCX is kept on the stack where `keep_rcx`.
  void ArmRegisterShift(unsigned type, int value, int amount, bool carry, int state, int32_t carry_at,
                        bool keep_rcx) {
    if (type == 2)
      Movsxd(RAX, value);
    else
      MovRR(RAX, value); // (zero-extended)
    if (carry)
      AluRR(XOR, RSI, RSI);
    if (keep_rcx)
      Push(RCX);
    MovzxRR8(RCX, amount);
    if (type != 3) {
      MovRI(R11, 63);
      AluRR(CMP, RCX, R11);
      RR2(0x47, RCX, R11); // cmova ecx, r11d
    }
    ShiftCl(type == 0 ? SHL : type == 1 ? SHR : type == 2 ? SAR : ROR, type != 3);
    if (carry) {
      if (type == 0 || type == 3)
        BtRI(RAX, type == 0 ? 32 : 31, type == 0);
      SetCC(CC_B, RSI);
      TestRR(RCX, RCX);
      RM2(0x44, RSI, state, -1, 1, carry_at); // cmove esi, [state + carry_at]
    }
    if (keep_rcx)
      Pop(RCX);
  }
  // op reg, [base + disp]
  void AluRM(int op, int reg, int base, int32_t disp) { RM(static_cast<unsigned>(op) * 8 + 3, reg, base, -1, 1, disp); }
  void AddMI64(int base, int32_t disp, uint32_t v) {
    if (v < 128) {
      RM(0x83, ADD, base, -1, 1, disp, true);
      B(v);
    } else {
      RM(0x81, ADD, base, -1, 1, disp, true);
      D(v);
    }
  }
  void Push(int r) {
    Rex(false, 0, -1, r);
    B(0x50 + (r & 7));
  }
  void Pop(int r) {
    Rex(false, 0, -1, r);
    B(0x58 + (r & 7));
  }
  void Ret() { B(0xC3); }
  // A jump with its 32-bit displacement left to Patch; answers where it is.
  size_t Jcc(int cc) {
    B(0x0F);
    B(0x80 + cc);
    D(0);
    return at - 4;
  }
  size_t Jmp() {
    B(0xE9);
    D(0);
    return at - 4;
  }
  void Patch(size_t where, size_t to) {
    const auto rel = static_cast<int32_t>(static_cast<int64_t>(to) - static_cast<int64_t>(where + 4));
    std::memcpy(buf + where, &rel, 4);
  }

  // Values 0 to 15 (bit i of `used` for value i) in host registers, taken
  // from `pool` in order (host[i], -1 for a value not used).  Nothing is
  // kept: the code is entered through RunEnter, which keeps the host's
  // callee-saved registers itself.
  void Assign(uint32_t used, const Reg *pool, int host[16]) {
    for (unsigned i = 0, next = 0; i < 16; i++)
      host[i] = (used >> i) & 1 ? pool[next++] : -1;
  }
  // A way out of a run: `value` in RAX.
  void Return(uint64_t value) {
    MovRI64(RAX, value);
    Ret();
  }
  // The same into the code of the run that starts at the operation
  // `value` where it has one (its length, 16 bits, at `len_at` and its code
  // at `code_at`).
  void ReturnInto(uint64_t value, uint32_t len_at, uint32_t code_at) {
    MovRI64(RAX, value);
    Chain(len_at, code_at);
    Ret();
  }
  // The instructions and sequential cycles of a way out, as one addition
  // to the state's run_counts where they fit (at `counts_at`); false
  // where they do not.  (Below 0x80 instructions a way, the low 16 bits
  // hold what ChainOn lets pass, under 0x8000, and 256 branches' more.)
  bool AddRunCounts(int32_t counts_at, uint32_t instrs, uint32_t s_cycles) {
    if (instrs >= 0x80 || s_cycles >= 0x4000)
      return false;
    if (instrs != 0 || s_cycles != 0)
      AddMI64(RDI, counts_at, instrs | s_cycles << 16);
    return true;
  }
  // The same as Chain, for a run going on into the next without a branch:
  // back to the engine instead where run_counts (at `counts_at`) has
  // 0x8000 instructions or more.
  void ChainOn(uint32_t len_at, uint32_t code_at, int32_t counts_at) {
    RM(0xF6, 0, RDI, -1, 1, counts_at + 1); // test byte [rdi + counts_at + 1], 0x80
    B(0x80);
    const size_t back = Jcc(CC_NE);
    Chain(len_at, code_at);
    Patch(back, at);
  }
  // The same as ReturnInto, without a branch (see ChainOn).
  void ReturnOn(uint64_t value, uint32_t len_at, uint32_t code_at, int32_t counts_at) {
    MovRI64(RAX, value);
    ChainOn(len_at, code_at, counts_at);
    Ret();
  }
  // Into the run in host code at the operation in RAX, if it has one.
  void Chain(uint32_t len_at, uint32_t code_at) {
    B(0x66); // cmp word [rax + len_at], 0
    RM(0x83, CMP, RAX, -1, 1, static_cast<int32_t>(len_at));
    B(0);
    const size_t back = Jcc(CC_E);
    RM(0xFF, 4, RAX, -1, 1, static_cast<int32_t>(code_at)); // jmp [rax + code_at]
    Patch(back, at);
  }

  // Where the jump cache `cache` (see RunTranslator::JumpCache) holds the
  // address in `addr` (zero-extended), a jump past the code that finds its
  // operation otherwise, to where CacheFill then takes it from the cache
  // into RSI; answers where the jumps are.
  struct CacheHits {
    size_t last, before;
  };
  CacheHits CacheHit(const void *cache, int addr = R11) {
    MovRI64(RSI, reinterpret_cast<uintptr_t>(cache));
    RM(0x3B, addr, RSI, -1, 1, 0, true); // cmp addr, [rsi]
    const size_t last = Jcc(CC_E);
    RM(0x3B, addr, RSI, -1, 1, 16, true); // cmp addr, [rsi + 16]
    return CacheHits{last, Jcc(CC_E)};
  }
  // The operation found in RSI for the address in R11 into the cache, the
  // last place it held the one before (RAX and XMM0 taken), after the code
  // that found it; the cache's hits (CacheHit's jumps) join it there with
  // their operation, which is then in `into` (RSI or RAX).
  void CacheFill(const void *cache, CacheHits hit, int into = RSI) {
    MovRI64(RAX, reinterpret_cast<uintptr_t>(cache));
    B(0x0F); // movups xmm0, [rax]
    B(0x10);
    B(0x00);
    B(0x0F); // movups [rax + 16], xmm0
    B(0x11);
    B(0x40);
    B(16);
    RM(0x89, R11, RAX, -1, 1, 0, true); // mov [rax], r11
    RM(0x89, RSI, RAX, -1, 1, 8, true); // mov [rax + 8], rsi
    if (into != RSI)
      RR(0x89, into, RSI, true); // mov into, rsi
    const size_t join = Jmp();
    Patch(hit.before, at);
    RM(0x8B, into, RSI, -1, 1, 24, true); // mov into, [rsi + 24]
    const size_t join2 = Jmp();
    Patch(hit.last, at);
    RM(0x8B, into, RSI, -1, 1, 8, true); // mov into, [rsi + 8]
    Patch(join, at);
    Patch(join2, at);
  }

  // RAX, an operation, held in the `target` of the operation `note` (at
  // `at`, where an operation holds its run's code), and RAX that instead.
  void Note(void *note, uint32_t at) {
    MovRI64(RSI, reinterpret_cast<uintptr_t>(note));
    RM(0x89, RAX, RSI, -1, 1, static_cast<int32_t>(at), true); // mov [rsi + at], rax
    RR(0x89, RAX, RSI, true);                                  // mov rax, rsi
  }

  // After a jump into the other state, with its operation in RAX: into
  // the run there where it has one (its length, 16 bits, at `len_at` and
  // its code at `code_at`), else back with the operation as `note` holds
  // it (see Note).  The engine that called the first run tells by the
  // state's T bit which state the operation it is answered is in.
  void CallAcross(uint32_t len_at, uint32_t code_at, void *note) {
    Chain(len_at, code_at);
    Note(note, code_at);
    Ret();
  }

  // A store of `words` aligned words (1 to 16; 1 for a store of any size)
  // from the address in RAX (its 4 KB, the address shifted right by 12,
  // in R11), in a 4 KB of memory that holds decoded code (whose store
  // grain is empty): on at `back`, with RSI the host address of the 4 KB
  // (`grain`), where none of the words is one that decoded code rests on
  // (see Emcor_CodeWords, which also holds the words the store's pipeline
  // holds) and the 4 KB's words are known.  Otherwise the jump it answers
  // is taken, for the caller to patch to the run's way out before the
  // store.  The state in RDI, RAX kept, RSI and R11 taken.
  // The most bytes of code CodeWordsCheck makes for `words` words, for the
  // runs' bounds on their size (the buffer is not checked as it fills).
  static constexpr size_t CodeWordsCheckBytes(unsigned words) { return 44 + 12 * size_t{words}; }
  size_t CodeWordsCheck(unsigned words, bool grain, size_t back) {
    size_t fails[18];
    unsigned nfails = 0;
    RM(0x8B, RSI, RDI, -1, 1, offsetof(Emcor_State, code_words), true); // mov rsi, [rdi + code_words]
    RM(0x8B, RSI, RSI, R11, 8, 0, true);                                // mov rsi, [rsi + r11 * 8]
    TestRR(RSI, RSI, true);
    fails[nfails++] = Jcc(CC_E);
    MovRR(R11, RAX);
    AluRI(AND, R11, CODE_GRAIN_BYTES - 1);
    constexpr auto kBytes = static_cast<int32_t>(offsetof(Emcor_CodeWords, bytes));
    for (unsigned k = 0; k < words; k++) {
      RM(0x80, CMP, RSI, R11, 1, kBytes + 4 * static_cast<int32_t>(k)); // cmp byte [rsi + r11 + bytes + 4k], 0
      B(0);
      fails[nfails++] = Jcc(CC_NE);
    }
    if (grain)
      RM(0x8B, RSI, RSI, -1, 1, offsetof(Emcor_CodeWords, grain), true); // mov rsi, [rsi + grain]
    Patch(Jmp(), back);
    for (unsigned k = 0; k < nfails; k++)
      Patch(fails[k], at);
    return Jmp();
  }

  // The stores whose store grain was empty, to be looked at again after
  // the run's code: the caller's way out before the store (`exit`, whose
  // jump goes into the check instead), where the store goes on, its words
  // and whether it needs its 4 KB's host address.
  struct CodeCheck {
    unsigned exit;
    size_t back;
    unsigned words;
    bool grain;
  };
  CodeCheck code_checks[2 * RunTranslator::kMaxOps];
  unsigned ncode_checks = 0;
  // The way out `exit` just made, the jump of a store's empty grain (of
  // `words` words of a block, 1 else): into the code check, which goes on
  // here.
  void CodeCheckAt(unsigned exit, unsigned words, bool grain) {
    code_checks[ncode_checks++] = CodeCheck{exit, at, words, grain};
  }
  // The code checks, after the run's code, each leaving by its way out
  // where the store meets decoded code.
  template <class Exit> void Checks(Exit *exits) {
    for (unsigned i = 0; i < ncode_checks; i++) {
      const CodeCheck &c = code_checks[i];
      Patch(exits[c.exit].jump, at);
      exits[c.exit].jump = CodeWordsCheck(c.words, c.grain, c.back);
    }
    ncode_checks = 0;
  }
};

} // namespace emcor::x86
