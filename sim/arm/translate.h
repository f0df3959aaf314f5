// Straight-line runs of the ARM engine's operations made into host code:
// data processing with an immediate or a shifted register, multiplies,
// single and block transfers, branches and jumps, under any condition.  The guest registers of a run stay in host registers
// from its start to its end; the flags, the registers and the counters are
// in the state again wherever the run leaves.
#pragma once

#include <cstddef>
#include <cstdint>

struct Emcor_State;

namespace emcor {

// One operation of a run, as the ARM engine has it decoded.
struct RunOp {
  enum Kind : uint8_t { DP, TRANSFER, BRANCH, JUMP, BLOCK, MUL } kind;
  // Data processing: the operation (bits 24:21), whether it sets the
  // flags, its operand's form (RunForm) and its condition (14 for always;
  // a transfer, a block, a multiply and a jump have one too).  A multiply:
  // bits 27:20 (0 to 3 MUL and MLA, 8 to 15 the long ones) in `opc`, Rd
  // (RdHi) in `rd`, Rn (RdLo) in `rn`, Rm in `rm` and Rs in `shift`.
  uint8_t opc;
  bool s;
  uint8_t form;
  uint8_t cond;
  // A transfer: pre-indexed, up, a byte, written back, a load; the offset
  // an immediate (`imm`), a register or a register shifted left by `shift`.
  // A halfword (`half`; its address's bit 0 ignored), and a signed load
  // of a byte or a halfword (`sign`).
  bool pre, up, byte, writeback, load;
  bool half, sign;
  uint8_t offset;
  // A load from the fixed address `imm` (a literal after the code), or
  // of a jump from the fixed base `imm` and a register offset (a table
  // after the code).
  bool absolute;
  // A block transfer (LDM, STM, and a jump that loads R15 among them):
  // the registers and how many, with the transfer's pre, up, writeback and
  // load; the base not among them, unless loaded.
  uint16_t list;
  uint8_t count;
  uint8_t rd, rn, rm, shift;
  uint32_t imm;
  // A branch: under `cond` (14 for always, which ends the run), after the
  // comparison `compare` (RunCompare) makes, the one operation with it;
  // to the operation `target`; BL (`link`) writes `imm` to R14.  Where a
  // stop is to be looked for, the run leaves at `branch`, the branch's own
  // operation, with the comparison made.
  uint8_t compare;
  bool link;
  void *target, *branch;
  // An unconditional branch whose target's operations follow it in the
  // run (`inlined`): the run goes on there, after the stop test.
  bool inlined;
  // A jump to an address in a register (BX of `rm`) or loaded as a
  // transfer's word is (`load`, the last of a block's words with `list`),
  // which ends the run (under a condition that fails, the run goes on
  // after it): into ARM code on the engine's pages `pages` (one per 64 KB,
  // null where none is made yet), else the run leaves at the jump.  A
  // jump to a register that stays in ARM state (`arm`, MOV R15, Rm) takes
  // the address with its bits 1:0 clear, whatever its bit 0.
  void *const *pages;
  bool arm;
  // A jump into Thumb code (an address with bit 0 set) goes on there, in
  // Thumb state with the flags made into the Thumb engine's record, on the
  // Thumb engine's pages `thumb_pages` (one per 64 KB, null where none is
  // made yet); without them it leaves at the jump.  A jump to the fixed
  // Thumb address `to` (`fixed`: BLX of an immediate) reads no register;
  // BLX (`link`) writes `imm` to R14 where it is made.  Where the Thumb
  // operation has no run of its own, the run answers `note` with the
  // operation in its `target` (see Emcor_Engine::thumb_note).
  void *const *thumb_pages;
  bool fixed;
  uint32_t to;
  void *note;
};
enum RunCompare : uint8_t { RC_NONE, RC_CMP_IMM, RC_CMP_REG, RC_SUBS_IMM };
// Whether the operation stores (and so has a code check in a run, and a
// pipeline that counts as code: see Emcor_CodeWrite).
inline bool Stores(const RunOp &op) { return (op.kind == RunOp::TRANSFER || op.kind == RunOp::BLOCK) && !op.load; }
// The operand forms of data processing: an immediate without and with a
// rotation (which gives the logical operations their carry), a register,
// a register shifted left, right, arithmetically right or rotated by 1 to
// 31, and the same by the bottom byte of the register `shift`.
enum RunForm : uint8_t {
  RF_IMM,
  RF_IMM_ROT,
  RF_REG,
  RF_LSL,
  RF_LSR,
  RF_ASR,
  RF_ROR,
  RF_LSL_REG,
  RF_LSR_REG,
  RF_ASR_REG,
  RF_ROR_REG
};
// A transfer's offset: an immediate, a register, a register shifted left
// (by 0 to 31), right, arithmetically right or rotated right (by 1 to 31).
enum RunOffset : uint8_t { RO_IMM, RO_REG, RO_SHIFTED, RO_LSR, RO_ASR, RO_ROR };

// The host code of a run: it answers the operation to go on at, which is
// resume[k] where operation k must go the long way (a word load that is
// not aligned, a store outside the store grains), with the first k made,
// or resume[n] after the last, or a branch's target; resume[0], the run's
// own first operation, with bit 2 set (what a run it went on into answers
// for its own first operation is told apart from it so), and an
// operation in the other state, where a jump across went on there, which
// the state's T bit then tells (see Emitter::CallAcross and
// RunOp::thumb_pages).  A taken branch
// counts down the state's `stop_test` and leaves at its own operation with
// one left where it comes to nothing; otherwise, and after the last
// operation, the run goes on into the run in host code that starts at
// the operation it goes to, if there is one.
using RunCode = void *(*)(Emcor_State *);
// The way into a run from an engine: the host's callee-saved registers are
// kept here, so that runs, and the runs they go on into, need not keep
// those they use.
extern "C" void *EmcorRunEnter(Emcor_State *s, RunCode code);
inline void *RunEnter(Emcor_State *s, RunCode code) { return EmcorRunEnter(s, code); }

class RunTranslator {
public:
  // Null where the host cannot run code made at run time.
  // `len_at` and `code_at` are where an operation holds the length of the
  // run that starts there (16 bits, 0 for none) and its code.
  // `op_size` is the size of an operation; `room` the bytes of code it
  // keeps at most.
  static RunTranslator *Make(uint32_t len_at, uint32_t code_at, uint32_t op_size, size_t room);
  ~RunTranslator();
  RunTranslator(const RunTranslator &) = delete;
  RunTranslator &operator=(const RunTranslator &) = delete;

  // Whether a run can hold the operation (checks the operands only).
  static bool Accepts(const RunOp &op);
  // The guest registers an operation that Accepts takes reads or writes.
  static uint32_t Registers(const RunOp &op);
  // The code of ops[0..n), or null when there is no room left for it.
  RunCode Translate(const RunOp *ops, size_t n, void *const *resume);
  // The same for a run of Thumb operations (see ThumbRunOp).
  RunCode TranslateThumb(const struct ThumbRunOp *ops, size_t n, void *const *resume);
  // Host code made elsewhere, copied in: null when there is no room.
  RunCode Install(const unsigned char *code, size_t size);
  // Drops all the code made (none of it may be in use).
  void Reset() { used_ = caches_used_ = 0; }
  size_t Used() const { return used_; }
  // Whether there may be no room for another run.
  bool Full() const;
  // The state's flat mapping of guest memory (Emcor_State::flat_memory,
  // null for none), which loads in runs made from now on read through.
  void SetFlat(const unsigned char *flat) { flat_ = flat; }
  const unsigned char *Flat() const { return flat_; }

  // The most registers and operations one run holds.
  static constexpr unsigned kMaxRegisters = 11;
  static constexpr unsigned kMaxOps = 64;

  // A jump's memory of the last two places it went to (a return from a
  // function called from two places goes to each in turn): the address
  // (zero-extended, all ones for none yet) and the operation there, which
  // stays put while the code made does (see Reset); the last first.
  struct JumpCache {
    uint64_t address;
    void *op;
    uint64_t address2;
    void *op2;
  };

  // One for a jump of the code being made, null where none is left.
  JumpCache *NewJumpCache();

private:
  RunTranslator(unsigned char *write, unsigned char *exec, size_t size, uint32_t len_at, uint32_t code_at,
                uint32_t op_size)
      : write_(write), exec_(exec), size_(size), len_at_(len_at), code_at_(code_at), op_size_(op_size) {}
  unsigned char *write_, *exec_;
  const unsigned char *flat_ = nullptr;
  size_t size_, used_ = 0;
  uint32_t len_at_, code_at_, op_size_;
  JumpCache *caches_ = nullptr;
  size_t ncaches_ = 0, caches_used_ = 0;
};

// One operation of a run of the Thumb engine's (little-endian targets):
// what the engine's kind of it does to the registers, the flags' record
// (see Emcor_State::lazy_n) and the memory.
struct ThumbRunOp {
  enum Kind : uint8_t {
    // LSL, LSR, ASR (op 0 to 2) of Rn by `imm` (0 to 31; the right shifts
    // by 0 meaning by 32) into Rd.
    SHIFT,
    // ADD or SUB (op 0 or 1) of Rn and Rm, or of Rn and `imm` (`use_imm`),
    // into Rd.
    ADDSUB,
    // MOV, CMP, ADD, SUB (op 0 to 3) of Rd and `imm`.
    IMM8,
    // The register operation (op, bits 9:6: AND, EOR, ADC, SBC, TST, NEG,
    // CMP, CMN, ORR, MUL, BIC, MVN) of Rd and Rn; MUL counts the internal
    // cycles of Rd's old value, ADC and SBC read the record's carry.
    ALU,
    // Rd = Rn + imm, Rd = imm, Rd += Rm, Rd = Rm; never the flags.
    ADDI,
    MOVI,
    ADDR,
    MOVR,
    // A load or store of `size` bytes (1, 2 or 4; a signed load with
    // `sign`) at Rn + Rm, or Rn + imm (`use_imm`).  A word load off its
    // alignment and a store outside the store grains go the long way.
    LOAD,
    STORE,
    // A load of the host word `word`.
    LOAD_WORD,
    // Rn less Rm (or `imm`, `use_imm`), into Rd where `op` is 1, and a
    // branch under `cond` (0 to 13) on the comparison to the operation
    // `target`; the branch is the engine operation after this one's.
    CMP_BRANCH,
    // The last of a run: a jump to an address the run makes, into Thumb
    // code on the engine's pages `pages` (one per 64 KB, null where none
    // is made yet), else the run leaves at the jump.  `op` 0: BX of Rm;
    // 1: R15 = imm + Rm; 2: the jump through a table of halfword offsets
    // (see TK_HTABLE) of Rd = Rn << 1, Rs = the halfword at Rm + Rd, Rs <<=
    // 1 (setting the flags' record) and R15 = imm + Rs; 3: BX PC, into the
    // ARM code at `to`; 4: BLX of Rm, R14 = imm.  BX, BLX and POP with PC go
    // on into ARM code (the lowest bit clear) on `arm_pages`, the ARM
    // engine's, in ARM state with the flags' words made from the record
    // (where the ARM operation has no run of its own, the run answers
    // `note` with the operation in its `target`); without them they leave
    // at the jump.
    JUMP,
    // STMIA, LDMIA, PUSH and POP (`op` 0 to 3) of the registers in `list`
    // (LR bit 14 of a PUSH, PC bit 15 of a POP, which makes the POP a
    // jump as the BX is, the last of a run), `count` words at Rn upwards
    // (PUSH: below it), Rn written back.  A block off its alignment,
    // across a page (a store's across a store grain) or while an abort is
    // pending goes the long way.
    BLOCK,
    // B (`op` 0) or BL (`op` 1, R14 = imm), to the operation `target`: the
    // last of a run, unless the target's operations follow it in the run
    // (`inlined`), which then goes on there; the BLX pair (`op` 2, R14 =
    // imm), the last of a run, into the ARM code at `to`, as JUMP goes
    // there.
    CALL,
    // LSL, LSR, ASR, ROR (op 0 to 3) of Rd by the bottom byte of Rn, into
    // Rd, with the internal cycle; by 0 the carry stays.
    SHIFT_REG,
    // B under `cond` (0 to 13) on the record, to the operation `target`.
    BRANCH,
  } kind;
  uint8_t op;
  // Whether the operation sets the flags' record (the engine's forms that
  // leave it alone do not).
  bool flags;
  bool use_imm;
  uint8_t size;
  bool sign;
  uint8_t rd, rn, rm;
  uint8_t cond;
  uint32_t imm;
  const uint32_t *word;
  const void *target;
  uint8_t rs;
  uint8_t count;
  uint16_t list;
  void *const *pages;
  void *const *arm_pages;
  uint32_t to;
  void *note;
  bool inlined;
};
// Whether a Thumb run operation stores (STORE, and STMIA and PUSH).
inline bool ThumbRunStores(const ThumbRunOp &op) {
  return op.kind == ThumbRunOp::STORE || (op.kind == ThumbRunOp::BLOCK && !(op.op & 1));
}
// The guest registers a Thumb run operation reads or writes.
uint32_t ThumbRunRegisters(const ThumbRunOp &op);
// About how many bytes of a run's code an operation takes; a run's
// operations take at most kThumbRunRoom.
size_t ThumbRunBytes(const ThumbRunOp &op);
constexpr size_t kThumbRunRoom = 30u << 10;

} // namespace emcor
