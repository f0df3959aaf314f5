// Straight-line runs of the ARM engine's operations made into host code:
// data processing with an immediate or an immediately shifted register,
// under any condition, and word and byte transfers with an immediate or a
// register offset.  The guest registers of a run stay in host registers
// from its start to its end; the flags, the registers and the counters are
// in the state again wherever the run leaves.
#pragma once

#include <cstddef>
#include <cstdint>

struct Emcor_State;

namespace emcor {

// One operation of a run, as the ARM engine has it decoded.
struct RunOp {
  enum Kind : uint8_t { DP, TRANSFER } kind;
  // Data processing: the operation (bits 24:21), whether it sets the
  // flags, its operand's form (RunForm) and its condition (14 for always).
  uint8_t opc;
  bool s;
  uint8_t form;
  uint8_t cond;
  // A transfer: pre-indexed, up, a byte, written back, a load; the offset
  // an immediate (`imm`), a register or a register shifted left by `shift`.
  bool pre, up, byte, writeback, load;
  uint8_t offset;
  uint8_t rd, rn, rm, shift;
  uint32_t imm;
};
// The operand forms of data processing: an immediate without and with a
// rotation (which gives the logical operations their carry), a register,
// a register shifted left, right, arithmetically right or rotated by 1 to 31.
enum RunForm : uint8_t { RF_IMM, RF_IMM_ROT, RF_REG, RF_LSL, RF_LSR, RF_ASR, RF_ROR };
enum RunOffset : uint8_t { RO_IMM, RO_REG, RO_SHIFTED };

// The host code of a run: it answers the operation to go on at, which is
// resume[k] where operation k must go the long way (a word load that is
// not aligned, a store outside the store grains), with the first k made,
// or resume[n] after the last.
using RunCode = void *(*)(Emcor_State *);

class RunTranslator {
public:
  // Null where the host cannot run code made at run time.
  static RunTranslator *Make();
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
  void Reset() { used_ = 0; }
  size_t Used() const { return used_; }

  // The most registers and operations one run holds.
  static constexpr unsigned kMaxRegisters = 11;
  static constexpr unsigned kMaxOps = 64;

private:
  RunTranslator(unsigned char *write, unsigned char *exec, size_t size) : write_(write), exec_(exec), size_(size) {}
  unsigned char *write_, *exec_;
  size_t size_, used_ = 0;
};

// One operation of a run of the Thumb engine's (little-endian targets):
// what the engine's kind of it does to the registers, the flags' record
// (see Emcor_State::lazy_n) and the memory.  A run reads no flags.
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
    // The register operation (op, bits 9:6: AND, EOR, TST, NEG, CMP, CMN,
    // ORR, BIC, MVN) of Rd and Rn.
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
    // The last of a run: Rn less Rm (or `imm`, `use_imm`), into Rd where
    // `op` is 1, and a branch under `cond` (0 to 13) on the comparison to
    // the operation `target`, which the run's code then answers with its
    // lowest bit set (the branch is the engine's to make).
    CMP_BRANCH,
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
};
// The guest registers a Thumb run operation reads or writes.
uint32_t ThumbRunRegisters(const ThumbRunOp &op);

} // namespace emcor
