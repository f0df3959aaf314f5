// Prologue analysis of ARM and Thumb code: symbolic execution of a
// function's first instructions over register values and a model of the
// stack, for where a breakpoint on the function goes and, without
// call-frame information, for how the frame was built.
//
// Prologue skipping reads the instructions in a line and stops at the
// first one that leaves the prologue.  The unwinder needs more: the frame
// as it is at the frame's pc, wherever in the function that is.  Code
// without call-frame information (the C library's) saves registers after
// an early exit, after loops, under conditions, and tears the frame down
// again before it returns, so the scan with a cache walks the code from
// the function's start to the pc along the paths that reach it (see
// walker).
#include <algorithm>
#include <compare>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "kvt/arm/arm-tdep.h"
#include "kvt/arm/insn-effects.h"
#include "kvt/arm/insn-fields.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/prologue-value.h"
#include "kvt/frame/trad-frame.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/dcache.h"
#include "kvt/target/target.h"
#include "kvt/arch/regcache.h"
#include "kvt/value/value.h"

namespace {

using namespace arm_insn_fields;

// The frame size for a register at sp + K; an offset of -2^31 from hostile
// code stays as it is instead of overflowing.
int negated(CORE_ADDR k) {
  return static_cast<int>(static_cast<int32_t>(0u - static_cast<uint32_t>(k)));
}

// Whether V is the stack pointer's entry value plus some constant.
bool sp_based(pv_t v) { return pv_is_register(v, ARM_SP_REGNUM); }

// The registers of MASK are unknown from now on.
void forget(pv_t *regs, unsigned mask) {
  for (int regno = 0; regno < 16; regno++)
    if (mask & (1u << regno))
      regs[regno] = pv_unknown();
}

// A load changes what the scan knows of the registers it writes (the set
// WRITTEN) and nothing else: in a function without call-frame information
// the C library loads a literal or a global before it saves lr or
// allocates its frame, and the scan must go on to those.  The registers
// written are unknown from then on, so that neither a save of one nor a
// frame found through one (sp, or a frame pointer that held a stack
// address) takes the loaded value for the one the scan followed.  A load
// into the pc is a jump: false, and the scan ends there.
bool pass_over_load(pv_t *regs, unsigned written) {
  if (written & (1u << ARM_PC_REGNUM))
    return false;
  forget(regs, written);
  return true;
}

// The registers a Thumb load writes, or 0 for an instruction that loads
// nothing; INSN2 is the second halfword of a 32-bit instruction.
unsigned thumb_load_writes(unsigned insn, unsigned insn2) {
  if (thumb_insn_size(insn) == 2) {
    if ((insn & 0xf800) == 0x4800 || (insn & 0xf800) == 0x9800) // ldr rd, [pc or sp, #imm]
      return 1u << bits(insn, 8, 10);
    if ((insn & 0xf800) == 0x6800 || (insn & 0xf800) == 0x7800 || (insn & 0xf800) == 0x8800 ||
        ((insn & 0xf000) == 0x5000 && bits(insn, 9, 11) >= 3)) // ldr, ldrb, ldrh, ldrs*
      return 1u << bits(insn, 0, 2);
    if ((insn & 0xf800) == 0xc800) { // ldmia rn!, {list}: no write-back with rn listed
      unsigned rn = bits(insn, 8, 10);
      return (insn & 0xff) | (insn & (1u << rn) ? 0 : 1u << rn);
    }
    return 0;
  }
  unsigned rn = bits(insn, 0, 3);
  if ((insn & 0xfe10) == 0xf810 && (insn & 0x0060) != 0x0060) {
    // ldr, ldrb, ldrh, ldrs* (.w); a byte or halfword load into the pc is
    // a hint that writes nothing.
    unsigned rt = bits(insn2, 12, 15);
    unsigned written = rt == 15 && (insn & 0x0060) != 0x0040 ? 0 : 1u << rt;
    if (rn != 15 && (insn & 0x0080) == 0 && (insn2 & 0x0900) == 0x0900)
      written |= 1u << rn; // 8-bit offset, written back
    return written;
  }
  if ((insn & 0xfe50) == 0xe850) // ldrd rt, rt2, [rn...]{!}
    return 1u << bits(insn2, 12, 15) | 1u << bits(insn2, 8, 11) |
           (rn != 15 ? bit(insn, 5) << rn : 0);
  if ((insn & 0xfe50) == 0xe810 && bit(insn, 7) != bit(insn, 8)) // ldmia, ldmdb
    return (insn2 & 0xffff) | (bit(insn, 5) << rn);
  return 0;
}

// While the program's code is sure to be as it was: the frame cache was
// not given up (the program did not run, nothing wrote its memory) and the
// target's memory cache not emptied (memory changed behind its back).
struct code_epoch {
  unsigned long frames = ~0ul, memory = ~0ul;
  bool current() const {
    return frames == frame_cache_epoch() && memory == target_dcache_invalidations();
  }
  void take() {
    frames = frame_cache_epoch();
    memory = target_dcache_invalidations();
  }
};

// The aligned unit in which code is read: a walk's span is rounded out to
// whole blocks, and words outside it (or past an unreadable page) are read
// a block at a time.
constexpr CORE_ADDR code_block_size = 256;

// The code bytes walks have read since the frame cache was last given up
// (the program ran, or its memory was written), which is as long as they
// are sure to be the program's: the frames of a backtrace walk the same
// functions again and again, and each read is a round trip to a remote
// target.  A walk asks for the span it goes through at once, so that the
// target sends it in as few replies as it can; words outside it are read
// a block at a time.  The reads show the program's own instructions where
// breakpoints are planted.
class code_store {
public:
  static code_store &current() {
    static code_store store;
    if (!store.epoch.current()) {
      store.chunks.clear();
      store.epoch.take();
    }
    return store;
  }

  // Reads whatever of [LO, HI) is not read yet.
  void fetch(CORE_ADDR lo, CORE_ADDR hi) {
    while (lo < hi) {
      auto next = chunks.upper_bound(lo);
      if (next != chunks.begin()) {
        auto at = std::prev(next);
        if (at->second.end > lo) {
          lo = at->second.end;
          continue;
        }
      }
      CORE_ADDR gap_end = next != chunks.end() && next->first < hi ? next->first : hi;
      read_gap(lo, gap_end);
      lo = gap_end;
    }
  }

  // Copies the LEN bytes at ADDR into OUT when they were read, readable.
  bool copy(CORE_ADDR addr, int len, kvt_byte *out) const {
    while (len > 0) {
      auto next = chunks.upper_bound(addr);
      if (next == chunks.begin())
        return false;
      const chunk &c = std::prev(next)->second;
      CORE_ADDR base = std::prev(next)->first;
      if (c.end <= addr || !c.readable)
        return false;
      int n = static_cast<int>(std::min<CORE_ADDR>(static_cast<CORE_ADDR>(len), c.end - addr));
      memcpy(out, c.bytes.data() + (addr - base), static_cast<size_t>(n));
      out += n;
      addr += n;
      len -= n;
    }
    return true;
  }

private:
  struct chunk {
    CORE_ADDR end;
    bool readable;
    std::vector<kvt_byte> bytes;
  };

  // [LO, HI) in one read; where that stops short (an unreadable page),
  // the rest a block at a time, so that the readable blocks near it are
  // still had.
  void read_gap(CORE_ADDR lo, CORE_ADDR hi) {
    std::vector<kvt_byte> bytes(hi - lo);
    LONGEST got = target_read(current_target.beneath, TARGET_OBJECT_MEMORY, nullptr, bytes.data(), lo,
                              static_cast<LONGEST>(hi - lo));
    CORE_ADDR done = got > 0 ? lo + static_cast<CORE_ADDR>(got) : lo;
    if (done > lo) {
      bytes.resize(done - lo);
      chunks.emplace(lo, chunk{done, true, std::move(bytes)});
    }
    while (done < hi) {
      CORE_ADDR end = std::min(hi, (done & ~(code_block_size - 1)) + code_block_size);
      std::vector<kvt_byte> block(end - done);
      bool readable = target_read(current_target.beneath, TARGET_OBJECT_MEMORY, nullptr, block.data(),
                                  done, static_cast<LONGEST>(end - done)) ==
                      static_cast<LONGEST>(end - done);
      if (!readable)
        block.clear();
      chunks.emplace(done, chunk{end, readable, std::move(block)});
      done = end;
    }
  }

  code_epoch epoch;
  std::map<CORE_ADDR, chunk> chunks; // by start, none overlapping
};

// Code and literal pools as a walk reads them, through the code store:
// one that goes to a pc deep in a function reads all the code before it.
// Prologue skipping reads word by word, as a few words are all it needs.
class code_reader {
public:
  // BY_BLOCK: through the code store, which the reader takes as it is
  // now (nothing gives up the frame cache or empties the memory cache
  // while a walk reads).
  code_reader(int byte_order_for_code, int byte_order, bool by_block)
      : code_order(byte_order_for_code), data_order(byte_order),
        store(by_block ? &code_store::current() : nullptr) {}

  // Has the code from LO to HI (and a little past it, where literal pools
  // and jump tables lie) read at once.
  void prefetch(CORE_ADDR lo, CORE_ADDR hi) {
    if (store != nullptr && hi > lo)
      store->fetch(lo & ~(code_block_size - 1),
                   ((hi + code_block_size - 1) & ~(code_block_size - 1)) + code_block_size);
  }

  // The instruction halfword or word at ADDR; a failed read raises the
  // memory error.
  ULONGEST code(CORE_ADDR addr, int len) {
    kvt_byte buf[4];
    if (find(addr, len, buf))
      return extract_unsigned_integer(buf, len, code_order);
    return read_memory_unsigned_integer(addr, len, code_order);
  }

  // The word of a literal pool, or unknown when it cannot be read.
  pv_t literal(CORE_ADDR addr) {
    ULONGEST word;
    if (!data(addr, 4, &word))
      return pv_unknown();
    return pv_constant(word);
  }

  // The LEN-byte datum at ADDR (a literal, a table's entry), or false when
  // it cannot be read.
  bool data(CORE_ADDR addr, int len, ULONGEST *value) {
    addr &= 0xffffffff;
    kvt_byte buf[4];
    if (find(addr, len, buf)) {
      *value = extract_unsigned_integer(buf, len, data_order);
      return true;
    }
    LONGEST datum;
    if (!safe_read_memory_integer(addr, len, data_order, &datum))
      return false;
    *value = static_cast<ULONGEST>(datum) & ((ULONGEST{1} << (8 * len)) - 1);
    return true;
  }

private:
  bool find(CORE_ADDR addr, int len, kvt_byte *out) {
    if (store == nullptr)
      return false;
    if (store->copy(addr, len, out))
      return true;
    CORE_ADDR base = addr & ~(code_block_size - 1);
    store->fetch(base, std::max(base + code_block_size, addr + len));
    return store->copy(addr, len, out);
  }

  int code_order, data_order;
  code_store *store; // null: read word by word
};

// The tracked stack: what was stored at offsets from the entry sp.  Only
// the values that can matter to a frame are kept (the entry values of
// registers, and stack addresses, each plus a constant); a store of
// anything else only makes the bytes it covers unknown.  A walk keeps a
// copy for every branch target ahead, so the stores of a function's body
// must not make it grow.
class stack_model {
public:
  // Whether a store to ADDR may land anywhere in the stack: its address
  // is not known relative to the entry sp.
  static bool would_trash(pv_t addr) { return !sp_based(addr); }

  void store(pv_t addr, CORE_ADDR size, pv_t value) {
    if (pv_is_register_k(value, ARM_LR_REGNUM, 0))
      held_lr = true;
    if (would_trash(addr)) {
      slots.clear();
      return;
    }
    int64_t offset = offset_of(addr);
    auto it = std::lower_bound(slots.begin(), slots.end(), offset,
                               [](const slot &s, int64_t o) { return s.offset + s.size <= o; });
    auto end = it;
    while (end != slots.end() && end->offset < offset + static_cast<int64_t>(size))
      ++end;
    it = slots.erase(it, end);
    if (value.kind == pv_kind_register)
      slots.insert(it, slot{offset, static_cast<int64_t>(size), value});
  }

  pv_t fetch(pv_t addr, CORE_ADDR size) const {
    if (would_trash(addr))
      return pv_unknown();
    int64_t offset = offset_of(addr);
    for (const slot &s : slots)
      if (s.offset == offset && s.size == static_cast<int64_t>(size))
        return s.value;
    return pv_unknown();
  }

  struct slot {
    int64_t offset, size;
    pv_t value;
  };
  std::vector<slot> slots; // by offset, none overlapping
  // lr's entry value was stored on the way: the return address was saved,
  // whatever became of the slot since.
  bool held_lr = false;

private:
  static int64_t offset_of(pv_t addr) {
    return static_cast<int32_t>(static_cast<uint32_t>(addr.k));
  }
};

bool would_trash(pv_t addr) { return stack_model::would_trash(addr); }

// What the scan knows: the registers' symbolic values and the stack.  A
// walk keeps one for every branch target ahead of it.
struct scan_state {
  pv_t regs[ARM_FPS_REGNUM];
  stack_model stack;
  // The registers a walk set by a plain copy (mov rd, rm), which the
  // prologue rules pass over, and the value each got: a frame pointer
  // made so (mov fp, sp) follows the stack, but the frame is placed as
  // those rules place it.
  unsigned copied = 0;
  pv_t copied_value[16];
  // sp is unknown because it depends on a condition or on the path that
  // led here (paths joined with different frames): the frame cannot be
  // placed through it until sp is made from a known value again.
  bool sp_conflict = false;

  scan_state() {
    for (int regno = 0; regno < ARM_FPS_REGNUM; regno++)
      regs[regno] = pv_register(regno, 0);
  }

  // A walk's copy of RM into RD.
  void copy(unsigned rd, unsigned rm) {
    regs[rd] = regs[rm];
    copied |= 1u << rd;
    copied_value[rd] = regs[rd];
  }
  // Whether REGNUM holds what such a copy put there.
  bool holds_copy(int regnum) const {
    return (copied & (1u << regnum)) && pv_is_identical(regs[regnum], copied_value[regnum]);
  }
};

// Loads the registers of MASK, lowest first, from the words at ADDR on.
void load_multiple(scan_state &s, pv_t addr, unsigned mask) {
  for (int regno = 0; regno < 16; regno++)
    if (mask & (1u << regno)) {
      s.regs[regno] = s.stack.fetch(addr, 4);
      addr = pv_add_constant(addr, 4);
    }
}

// Stores the registers of MASK, lowest first, at the words from ADDR on.
void store_multiple(scan_state &s, pv_t addr, unsigned mask) {
  for (int regno = 0; regno < 16; regno++)
    if (mask & (1u << regno)) {
      s.stack.store(addr, 4, s.regs[regno]);
      addr = pv_add_constant(addr, 4);
    }
}

// The lowest address an ldm or stm of MASK from BASE reaches, by its
// P (before) and U (up) bits, and BASE once written back.
std::pair<pv_t, pv_t> multiple_range(pv_t base, unsigned mask, bool before, bool up) {
  CORE_ADDR size = 4 * static_cast<CORE_ADDR>(bitcount(mask));
  pv_t lowest = up ? pv_add_constant(base, before ? 4 : 0)
                   : pv_add_constant(base, (before ? 0 : 4) - size);
  return {lowest, pv_add_constant(base, up ? size : -size)};
}

// A word load into RT from ADDR, and the base RN written back as BASE:
// the base first, as a load into the base itself keeps the loaded value.
void load_word(scan_state &s, unsigned rt, pv_t addr, bool write_back, unsigned rn, pv_t base) {
  if (write_back)
    s.regs[rn] = base;
  s.regs[rt] = s.stack.fetch(addr, 4);
}

// A call: the registers a callee need not keep, and lr, are unknown.
void clobber_call(scan_state &s) {
  forget(s.regs, 0xf | (1u << ARM_IP_REGNUM) | (1u << ARM_LR_REGNUM));
}

enum step_result {
  STEP_KNOWN,   // the instruction is part of the frame's building
  STEP_UNKNOWN, // an instruction the rules do not know, passed over
  STEP_STOP,    // the scan ends at the instruction
};

// A 32-bit Thumb instruction that none of the scan's rules knows, in a
// walk: loads and stores through a base on the stack with their
// write-back (the pops and pushes of one register, ldrd), vpush and vpop,
// and register moves are followed; any other instruction only makes the
// registers it writes unknown.
step_result thumb2_walk_other(scan_state &s, unsigned insn, unsigned inst2) {
  pv_t *regs = s.regs;
  unsigned rn = bits(insn, 0, 3), rt = bits(inst2, 12, 15);
  if ((insn & 0xffbf) == 0xed2d && (inst2 & 0x0e00) == 0x0a00) { // vpush
    regs[ARM_SP_REGNUM] =
        pv_add_constant(regs[ARM_SP_REGNUM], -static_cast<CORE_ADDR>(bits(inst2, 0, 7) << 2));
    return STEP_KNOWN;
  }
  if ((insn & 0xffbf) == 0xecbd && (inst2 & 0x0e00) == 0x0a00) { // vpop
    regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], bits(inst2, 0, 7) << 2);
    return STEP_KNOWN;
  }
  if (insn == 0xea4f && (inst2 & 0x70f0) == 0) { // mov.w rd, rm
    s.copy(bits(inst2, 8, 11), bits(inst2, 0, 3));
    return STEP_KNOWN;
  }
  if (sp_based(regs[rn])) {
    pv_t base = regs[rn];
    if ((insn & 0xffe0) == 0xf840 && (inst2 & 0x0800)) {
      // ldr, str rt, [rn, #+/-imm8]{!} or [rn], #+/-imm8
      CORE_ADDR offset = inst2 & 0xff;
      pv_t moved = pv_add_constant(base, bit(inst2, 9) ? offset : -offset);
      pv_t addr = bit(inst2, 10) ? moved : base;
      bool write_back = bit(inst2, 8) || !bit(inst2, 10);
      if (bit(insn, 4)) {
        load_word(s, rt, addr, write_back, rn, moved);
      } else {
        s.stack.store(addr, 4, regs[rt]);
        if (write_back)
          regs[rn] = moved;
      }
      return STEP_KNOWN;
    }
    if ((insn & 0xfe40) == 0xe840 && (bit(insn, 8) || bit(insn, 5))) {
      // ldrd, strd rt, rt2, [rn, #+/-imm]{!} or [rn], #+/-imm
      CORE_ADDR offset = bits(inst2, 0, 7) << 2;
      pv_t moved = pv_add_constant(base, bit(insn, 7) ? offset : -offset);
      pv_t addr = bit(insn, 8) ? moved : base;
      unsigned rt2 = bits(inst2, 8, 11);
      if (bit(insn, 4)) {
        if (bit(insn, 5))
          regs[rn] = moved;
        regs[rt] = s.stack.fetch(addr, 4);
        regs[rt2] = s.stack.fetch(pv_add_constant(addr, 4), 4);
      } else {
        s.stack.store(addr, 4, regs[rt]);
        s.stack.store(pv_add_constant(addr, 4), 4, regs[rt2]);
        if (bit(insn, 5))
          regs[rn] = moved;
      }
      return STEP_KNOWN;
    }
  }
  forget(regs, thumb_insn_writes(insn, inst2));
  return STEP_UNKNOWN;
}

// The pc as the Thumb instruction at ADDR reads it for an address: the
// instruction's address plus 4, word-aligned.
CORE_ADDR thumb_pc_base(CORE_ADDR addr) { return (addr + 4) & ~CORE_ADDR{3}; }

// The literal an ARM ldr with an immediate offset from the pc at ADDR
// reads: the instruction's address plus 8, plus or minus the offset.
CORE_ADDR arm_literal_address(uint32_t insn, CORE_ADDR addr) {
  CORE_ADDR offset = bits(insn, 0, 11);
  return addr + 8 + (bit(insn, 23) ? offset : -offset);
}

// The value of register RN as the Thumb instruction at ADDR reads it for
// an address (see thumb_pc_base).
pv_t thumb_operand(const pv_t *regs, unsigned rn, CORE_ADDR addr) {
  return rn == ARM_PC_REGNUM ? pv_constant(thumb_pc_base(addr)) : regs[rn];
}

// The Thumb scan's rules for the instruction at ADDR (INSN2 is the second
// halfword of a 32-bit one).  A walk (WALK) has seen its flow already,
// and follows the stack further: loads from it, pops, copies between
// registers and stores into it, which a prologue need not track.
step_result thumb_step(scan_state &s, CORE_ADDR start, unsigned insn, unsigned inst2,
                       code_reader &code, bool walk) {
  pv_t *regs = s.regs;
  stack_model &stack = s.stack;

  if ((insn & 0xfe00) == 0xb400) { // push {rlist}
    if (would_trash(regs[ARM_SP_REGNUM]))
      return STEP_STOP;
    unsigned mask = (insn & 0xff) | ((insn & 0x100) << 6);
    for (int regno = ARM_LR_REGNUM; regno >= 0; regno--)
      if (mask & (1u << regno)) {
        regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], -4);
        stack.store(regs[ARM_SP_REGNUM], 4, regs[regno]);
      }
  } else if ((insn & 0xff00) == 0xb000) { // add/sub sp, #imm
    CORE_ADDR offset = (insn & 0x7f) << 2;
    regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], insn & 0x80 ? -offset : offset);
  } else if ((insn & 0xf800) == 0xa800) { // add rd, sp, #imm
    regs[bits(insn, 8, 10)] = pv_add_constant(regs[ARM_SP_REGNUM], (insn & 0xff) << 2);
  } else if ((insn & 0xfe00) == 0x1c00 && sp_based(regs[bits(insn, 3, 5)])) {
    regs[bits(insn, 0, 2)] = pv_add_constant(regs[bits(insn, 3, 5)], bits(insn, 6, 8));
  } else if ((insn & 0xf800) == 0x3000 && sp_based(regs[bits(insn, 8, 10)])) {
    regs[bits(insn, 8, 10)] = pv_add_constant(regs[bits(insn, 8, 10)], bits(insn, 0, 7));
  } else if ((insn & 0xfe00) == 0x1800 && sp_based(regs[bits(insn, 6, 8)]) &&
             pv_is_constant(regs[bits(insn, 3, 5)])) {
    regs[bits(insn, 0, 2)] = pv_add(regs[bits(insn, 3, 5)], regs[bits(insn, 6, 8)]);
  } else if ((insn & 0xff00) == 0x4400 && pv_is_constant(regs[bits(insn, 3, 6)])) {
    int rd = (bit(insn, 7) << 3) + bits(insn, 0, 2);
    regs[rd] = pv_add(regs[rd], regs[bits(insn, 3, 6)]);
  } else if ((insn & 0xff00) == 0x4600) { // mov hi, lo or lo, hi
    int dst_reg = (insn & 0x7) + ((insn & 0x80) >> 4);
    regs[dst_reg] = regs[bits(insn, 3, 6)];
  } else if ((insn & 0xf800) == 0x9000) { // str rd, [sp, #off]
    pv_t addr = pv_add_constant(regs[ARM_SP_REGNUM], (insn & 0xff) << 2);
    if (would_trash(addr))
      return STEP_STOP;
    stack.store(addr, 4, regs[bits(insn, 8, 10)]);
  } else if ((insn & 0xf800) == 0x6000 && sp_based(regs[bits(insn, 3, 5)])) {
    // str rd, [rn, #off].  A store through any other pointer (a global's,
    // an argument's) is no part of the frame; the ARM scan passes over
    // those as well.
    pv_t addr = pv_add_constant(regs[bits(insn, 3, 5)], bits(insn, 6, 10) << 2);
    if (would_trash(addr))
      return STEP_STOP;
    stack.store(addr, 4, regs[bits(insn, 0, 2)]);
  } else if (((insn & 0xf800) == 0x7000 || (insn & 0xf800) == 0x8000) &&
             sp_based(regs[bits(insn, 3, 5)])) {
    // Byte and halfword stores of arguments.
    if (walk) {
      CORE_ADDR size = (insn & 0xf800) == 0x7000 ? 1 : 2;
      stack.store(pv_add_constant(regs[bits(insn, 3, 5)], bits(insn, 6, 10) * size), size,
                    pv_unknown());
    }
  } else if ((insn & 0xf800) == 0xc800 && sp_based(regs[bits(insn, 8, 10)])) {
    // Loads from the stack.
    if (walk) {
      unsigned rn = bits(insn, 8, 10), mask = insn & 0xff;
      pv_t base = regs[rn];
      load_multiple(s, base, mask);
      if (!(mask & (1u << rn)))
        regs[rn] = multiple_range(base, mask, false, true).second;
    }
  } else if ((insn & 0xf800) == 0x9800 ||
             ((insn & 0xf800) == 0x6800 && sp_based(regs[bits(insn, 3, 5)]))) {
    if (walk) {
      bool by_sp = (insn & 0xf800) == 0x9800;
      pv_t addr = by_sp ? pv_add_constant(regs[ARM_SP_REGNUM], bits(insn, 0, 7) << 2)
                        : pv_add_constant(regs[bits(insn, 3, 5)], bits(insn, 6, 10) << 2);
      regs[by_sp ? bits(insn, 8, 10) : bits(insn, 0, 2)] = stack.fetch(addr, 4);
    }
  } else if ((insn & 0xffc0) == 0x0000 || (insn & 0xffc0) == 0x1c00) {
    // Register copies.
    if (walk)
      s.copy(bits(insn, 0, 2), bits(insn, 3, 5));
  } else if ((insn & 0xf800) == 0x2000) { // movs rd, #imm
    regs[bits(insn, 8, 10)] = pv_constant(bits(insn, 0, 7));
  } else if ((insn & 0xf800) == 0x4800) { // ldr rd, [pc, #imm]
    if (!pass_over_load(regs, thumb_load_writes(insn, 0)))
      return STEP_STOP;
    CORE_ADDR loc = thumb_pc_base(start) + (bits(insn, 0, 7) << 2);
    regs[bits(insn, 8, 10)] = code.literal(loc);
  } else if (thumb_insn_size(insn) == 4) {
    unsigned rn = bits(insn, 0, 3);

    if ((insn & 0xf800) == 0xf000 && (inst2 & 0xe800) == 0xe800) { // bl, blx
      int32_t offset = (sbits(insn, 0, 10) << 12) + (bits(inst2, 0, 10) << 1);
      if (bit(inst2, 13) == 0)
        offset ^= 0x800000;
      if (bit(inst2, 11) == 0)
        offset ^= 0x400000;
      CORE_ADDR nextpc = (start + 4 + offset) & 0xffffffff;
      if (bit(inst2, 12) == 0)
        nextpc &= 0xfffffffc;
      if (!skip_prologue_function(nextpc))
        return STEP_STOP;
    } else if ((insn & 0xffd0) == 0xe900 && sp_based(regs[rn])) {
      // stmdb rn{!}, {registers}
      pv_t addr = regs[rn];
      if (would_trash(addr))
        return STEP_STOP;
      for (int regno = ARM_LR_REGNUM; regno >= 0; regno--)
        if (inst2 & (1u << regno)) {
          addr = pv_add_constant(addr, -4);
          stack.store(addr, 4, regs[regno]);
        }
      if (insn & 0x0020)
        regs[rn] = addr;
    } else if ((insn & 0xff50) == 0xe940 && sp_based(regs[rn])) {
      // strd rt, rt2, [rn, #+/-imm]{!}
      CORE_ADDR offset = bits(inst2, 0, 7) << 2;
      pv_t addr = pv_add_constant(regs[rn], insn & 0x0080 ? offset : -offset);
      if (would_trash(addr))
        return STEP_STOP;
      stack.store(addr, 4, regs[bits(inst2, 12, 15)]);
      stack.store(pv_add_constant(addr, 4), 4, regs[bits(inst2, 8, 11)]);
      if (insn & 0x0020)
        regs[rn] = addr;
    } else if ((insn & 0xfff0) == 0xf840 && (inst2 & 0x0c00) == 0x0c00 && sp_based(regs[rn])) {
      // str rt, [rn, #+/-imm]{!}
      CORE_ADDR offset = inst2 & 0xff;
      pv_t addr = pv_add_constant(regs[rn], inst2 & 0x0200 ? offset : -offset);
      if (would_trash(addr))
        return STEP_STOP;
      stack.store(addr, 4, regs[bits(inst2, 12, 15)]);
      if (inst2 & 0x0100)
        regs[rn] = addr;
    } else if ((insn & 0xfff0) == 0xf8c0 && sp_based(regs[rn])) {
      // str.w rt, [rn, #imm12]
      pv_t addr = pv_add_constant(regs[rn], inst2 & 0xfff);
      if (would_trash(addr))
        return STEP_STOP;
      stack.store(addr, 4, regs[bits(inst2, 12, 15)]);
    } else if (((insn & 0xffd0) == 0xf880 ||
                ((insn & 0xffd0) == 0xf800 && (inst2 & 0x0d00) == 0x0c00)) &&
               sp_based(regs[rn])) {
      // Byte and halfword stores of arguments.
      if (walk) {
        CORE_ADDR size = bit(insn, 5) ? 2 : 1;
        pv_t addr = insn & 0x0080 ? pv_add_constant(regs[rn], inst2 & 0xfff)
                                  : pv_add_constant(regs[rn], inst2 & 0x0200 ? (inst2 & 0xff)
                                                                             : -(inst2 & 0xff));
        stack.store(addr, size, pv_unknown());
      }
    } else if ((insn & 0xffd0) == 0xe890 && (inst2 & 0x8000) == 0 && sp_based(regs[rn])) {
      // ldmia from the stack, not into the pc: a pop.
      if (walk) {
        pv_t base = regs[rn];
        load_multiple(s, base, inst2);
        if ((insn & 0x0020) && !(inst2 & (1u << rn)))
          regs[rn] = multiple_range(base, inst2, false, true).second;
      }
    } else if ((((insn & 0xfff0) == 0xf850 && (inst2 & 0x0d00) == 0x0c00) ||
                (insn & 0xfff0) == 0xf8d0) &&
               sp_based(regs[rn])) {
      // ldr from the stack.
      if (walk) {
        pv_t addr = (insn & 0xfff0) == 0xf8d0
                        ? pv_add_constant(regs[rn], inst2 & 0xfff)
                        : pv_add_constant(regs[rn],
                                          inst2 & 0x0200 ? (inst2 & 0xff) : -(inst2 & 0xff));
        regs[bits(inst2, 12, 15)] = stack.fetch(addr, 4);
      }
    } else if ((insn & 0xfbf0) == 0xf100 && (inst2 & 0x8000) == 0) { // add.w
      unsigned imm = (bits(insn, 10, 10) << 11) | (bits(inst2, 12, 14) << 8) | bits(inst2, 0, 7);
      regs[bits(inst2, 8, 11)] = pv_add_constant(regs[rn], thumb_expand_immediate(imm));
    } else if ((insn & 0xfbf0) == 0xf200 && (inst2 & 0x8000) == 0) { // addw, adr.w
      unsigned imm = (bits(insn, 10, 10) << 11) | (bits(inst2, 12, 14) << 8) | bits(inst2, 0, 7);
      regs[bits(inst2, 8, 11)] = pv_add_constant(thumb_operand(regs, rn, start), imm);
    } else if ((insn & 0xfbf0) == 0xf1a0 && (inst2 & 0x8000) == 0) { // sub.w
      unsigned imm = (bits(insn, 10, 10) << 11) | (bits(inst2, 12, 14) << 8) | bits(inst2, 0, 7);
      regs[bits(inst2, 8, 11)] =
          pv_add_constant(regs[rn], -static_cast<CORE_ADDR>(thumb_expand_immediate(imm)));
    } else if ((insn & 0xfbf0) == 0xf2a0 && (inst2 & 0x8000) == 0) { // subw, adr.w
      unsigned imm = (bits(insn, 10, 10) << 11) | (bits(inst2, 12, 14) << 8) | bits(inst2, 0, 7);
      regs[bits(inst2, 8, 11)] =
          pv_add_constant(thumb_operand(regs, rn, start), -static_cast<CORE_ADDR>(imm));
    } else if ((insn & 0xfbff) == 0xf04f) { // mov.w rd, #const
      unsigned imm = (bits(insn, 10, 10) << 11) | (bits(inst2, 12, 14) << 8) | bits(inst2, 0, 7);
      regs[bits(inst2, 8, 11)] = pv_constant(thumb_expand_immediate(imm));
    } else if ((insn & 0xfbf0) == 0xf240) { // movw rd, #imm16
      unsigned imm = (bits(insn, 0, 3) << 12) | (bits(insn, 10, 10) << 11) |
                     (bits(inst2, 12, 14) << 8) | bits(inst2, 0, 7);
      regs[bits(inst2, 8, 11)] = pv_constant(imm);
    } else if (insn == 0xea5f && (inst2 & 0xf0f0) == 0) { // movs rd, rm
      regs[bits(inst2, 8, 11)] = regs[bits(inst2, 0, 3)];
    } else if ((insn & 0xff7f) == 0xf85f) { // ldr.w rt, [pc, #+/-imm]
      // Into the pc it is a jump.
      if (!pass_over_load(regs, thumb_load_writes(insn, inst2)))
        return STEP_STOP;
      CORE_ADDR offset = bits(inst2, 0, 11);
      CORE_ADDR loc = thumb_pc_base(start);
      loc = (bit(insn, 7) ? loc + offset : loc - offset) & 0xffffffff;
      regs[bits(inst2, 12, 15)] = code.literal(loc);
    } else if ((insn & 0xff7f) == 0xe95f) { // ldrd rt, rt2, [pc, #+/-imm]
      if (!pass_over_load(regs, thumb_load_writes(insn, inst2)))
        return STEP_STOP;
      CORE_ADDR offset = bits(inst2, 0, 7) << 2;
      CORE_ADDR loc = thumb_pc_base(start);
      loc = (bit(insn, 7) ? loc + offset : loc - offset) & 0xffffffff;
      regs[bits(inst2, 12, 15)] = code.literal(loc);
      regs[bits(inst2, 8, 11)] = code.literal(loc + 4);
    } else if (thumb2_instruction_changes_pc(insn, inst2)) {
      return STEP_STOP;
    } else if (walk) {
      return thumb2_walk_other(s, insn, inst2);
    } else {
      if (!pass_over_load(regs, thumb_load_writes(insn, inst2)))
        return STEP_STOP;
      return STEP_UNKNOWN;
    }
  } else if ((insn & 0xff00) == 0xbd00 || (insn & 0xf000) == 0xd000 ||
             (insn & 0xf800) == 0xe000 || (insn & 0xff00) == 0x4700 ||
             (insn & 0xff87) == 0x4687 || (insn & 0xf500) == 0xb100) {
    // pop {..., pc}, branches, bx, blx, mov pc, cbz, cbnz.  A walk has
    // seen to those already: what it brings here is a monitor call.
    if (walk) {
      forget(regs, thumb_insn_writes(insn, 0));
      return STEP_UNKNOWN;
    }
    return STEP_STOP;
  } else if (walk) {
    if ((insn & 0xf800) == 0xa000) { // adr rd, label
      regs[bits(insn, 8, 10)] = pv_constant(thumb_pc_base(start) + (bits(insn, 0, 7) << 2));
      return STEP_KNOWN;
    }
    if ((insn & 0xfc00) == 0x1c00) { // adds, subs rd, rn, #imm3
      CORE_ADDR imm = bits(insn, 6, 8);
      regs[bits(insn, 0, 2)] = pv_add_constant(regs[bits(insn, 3, 5)], bit(insn, 9) ? -imm : imm);
      return STEP_KNOWN;
    }
    if ((insn & 0xf000) == 0x3000) { // adds, subs rd, #imm8
      CORE_ADDR imm = bits(insn, 0, 7);
      unsigned rd = bits(insn, 8, 10);
      regs[rd] = pv_add_constant(regs[rd], bit(insn, 11) ? -imm : imm);
      return STEP_KNOWN;
    }
    if ((insn & 0xfe00) == 0xbc00) { // pop {rlist}
      pv_t base = regs[ARM_SP_REGNUM];
      load_multiple(s, base, insn & 0xff);
      regs[ARM_SP_REGNUM] = multiple_range(base, insn & 0xff, false, true).second;
      return STEP_KNOWN;
    }
    forget(regs, thumb_insn_writes(insn, 0));
    return STEP_UNKNOWN;
  } else {
    if (!pass_over_load(regs, thumb_load_writes(insn, 0)))
      return STEP_STOP;
    return STEP_UNKNOWN;
  }
  return STEP_KNOWN;
}

// An ARM instruction that none of the scan's rules knows, or a store or
// load through the stack that they pass over, in a walk: loads and stores
// through a base on the stack are followed with their write-back (pops,
// the frame's words read back, spills), and so are vpush, vpop and
// register moves; any other instruction only makes the registers it
// writes unknown.
step_result arm_walk_other(scan_state &s, uint32_t insn) {
  pv_t *regs = s.regs;
  unsigned rd = bits(insn, 12, 15), rn = bits(insn, 16, 19);
  if ((insn & 0x0fbf0e00) == 0x0d2d0a00) { // vpush
    regs[ARM_SP_REGNUM] =
        pv_add_constant(regs[ARM_SP_REGNUM], -static_cast<CORE_ADDR>(bits(insn, 0, 7) << 2));
    return STEP_KNOWN;
  }
  if ((insn & 0x0fbf0e00) == 0x0cbd0a00) { // vpop
    regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], bits(insn, 0, 7) << 2);
    return STEP_KNOWN;
  }
  if ((insn & 0x0fef0ff0) == 0x01a00000) { // mov{s} rd, rm
    s.copy(rd, bits(insn, 0, 3));
    return STEP_KNOWN;
  }
  if ((insn & 0x0de00000) == 0x00800000 || (insn & 0x0de00000) == 0x00400000) {
    // add, sub rd, rn, #imm (with or without flags) of any register.
    if (bit(insn, 25) && rd != ARM_PC_REGNUM) {
      uint32_t imm = arm_expand_immediate(insn);
      regs[rd] = pv_add_constant(regs[rn], bit(insn, 23) ? CORE_ADDR{imm} : -CORE_ADDR{imm});
      return STEP_KNOWN;
    }
  }
  bool before = bit(insn, 24), up = bit(insn, 23), load = bit(insn, 20);
  if (sp_based(regs[rn])) {
    pv_t base = regs[rn];
    if (bits(insn, 25, 27) == 2) { // ldr, str, ldrb, strb with an immediate offset
      CORE_ADDR offset = bits(insn, 0, 11);
      pv_t moved = pv_add_constant(base, up ? offset : -offset);
      pv_t addr = before ? moved : base;
      bool write_back = bit(insn, 21) || !before, byte = bit(insn, 22);
      if (load && !byte) {
        load_word(s, rd, addr, write_back, rn, moved);
      } else {
        if (load)
          regs[rd] = pv_unknown();
        else
          s.stack.store(addr, byte ? 1 : 4, byte ? pv_unknown() : regs[rd]);
        if (write_back && !(load && rd == rn))
          regs[rn] = moved;
      }
      return STEP_KNOWN;
    }
    if (bits(insn, 25, 27) == 0 && bit(insn, 22) && bit(insn, 7) && bit(insn, 4) &&
        bits(insn, 5, 6) != 0) {
      // The halfword and doubleword transfers with an immediate offset.
      CORE_ADDR offset = (bits(insn, 8, 11) << 4) | bits(insn, 0, 3);
      pv_t moved = pv_add_constant(base, up ? offset : -offset);
      pv_t addr = before ? moved : base;
      bool write_back = bit(insn, 21) || !before, dual = !load && bits(insn, 5, 6) != 1;
      if (write_back)
        regs[rn] = moved;
      if (load) {
        regs[rd] = pv_unknown();
      } else if (!dual) {
        s.stack.store(addr, 2, pv_unknown());
      } else if (bits(insn, 5, 6) == 2) { // ldrd
        regs[rd] = s.stack.fetch(addr, 4);
        if (rd < 15)
          regs[rd + 1] = s.stack.fetch(pv_add_constant(addr, 4), 4);
      } else if (rd < 15) { // strd
        s.stack.store(addr, 4, regs[rd]);
        s.stack.store(pv_add_constant(addr, 4), 4, regs[rd + 1]);
      }
      return STEP_KNOWN;
    }
    if (bits(insn, 25, 27) == 4 && !bit(insn, 22)) { // ldm, stm
      unsigned mask = insn & 0xffff;
      auto [lowest, written_back] = multiple_range(base, mask, before, up);
      if (load)
        load_multiple(s, lowest, mask);
      else
        store_multiple(s, lowest, mask);
      if (bit(insn, 21) && !(load && (mask & (1u << rn))))
        regs[rn] = written_back;
      return STEP_KNOWN;
    }
  }
  forget(regs, arm_insn_writes(insn));
  return STEP_UNKNOWN;
}

// Runs STORE, the step of an instruction that stores through BASE, with
// every other core register unknown, and puts them back: the stack words
// it may write are unknown after, and nothing else changes.
template <typename Store> void store_unknowns(scan_state &s, unsigned base, Store &&store) {
  pv_t values[16];
  std::copy(s.regs, s.regs + 16, values);
  forget(s.regs, 0xffff & ~(1u << base));
  store();
  std::copy(values, values + 16, s.regs);
}

// An ARM store through the stack that the prologue rules pass over (the
// arguments' spills), in a walk: the words it writes are unknown.
void forget_stores(scan_state &s, uint32_t insn) {
  store_unknowns(s, bits(insn, 16, 19), [&] { arm_walk_other(s, insn); });
}

// An ldm of sp and lr together from memory that is not the stack (longjmp,
// a task switch): the registers of another context, whose caller is at
// the return address loaded with its stack.  From there on the frame is
// that context's, a leaf that has saved nothing yet.
void load_context(scan_state &s) {
  s.regs[ARM_LR_REGNUM] = pv_register(ARM_LR_REGNUM, 0);
  s.stack.slots.clear();
  s.stack.held_lr = false;
  s.sp_conflict = false;
}

// The ARM scan's rules for the instruction at CURRENT_PC.  A walk (WALK)
// has seen its flow and its condition already.
step_result arm_step(scan_state &s, CORE_ADDR current_pc, uint32_t insn, bool have_fpa,
                     code_reader &code, bool walk) {
  pv_t *regs = s.regs;
  stack_model &stack = s.stack;
  unsigned rd = bits(insn, 12, 15), rn = bits(insn, 16, 19);
  uint32_t imm = arm_expand_immediate(insn);

  if (insn == 0xe1a0c00d) { // mov ip, sp
    regs[ARM_IP_REGNUM] = regs[ARM_SP_REGNUM];
  } else if ((insn & 0xfff00000) == 0xe2800000 && sp_based(regs[rn])) {
    regs[rd] = pv_add_constant(regs[rn], imm); // add rd, rn, #n
  } else if ((insn & 0xfff00000) == 0xe2400000 && sp_based(regs[rn])) {
    regs[rd] = pv_add_constant(regs[rn], -static_cast<CORE_ADDR>(imm)); // sub rd, rn, #n
  } else if ((insn & 0xffff0fff) == 0xe52d0004) { // str rd, [sp, #-4]!
    if (would_trash(regs[ARM_SP_REGNUM]))
      return STEP_STOP;
    regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], -4);
    stack.store(regs[ARM_SP_REGNUM], 4, regs[rd]);
  } else if ((insn & 0xffff0000) == 0xe92d0000) { // stmfd sp!, {rlist}
    if (would_trash(regs[ARM_SP_REGNUM]))
      return STEP_STOP;
    for (int regno = ARM_PC_REGNUM; regno >= 0; regno--)
      if (insn & (1u << regno)) {
        regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], -4);
        stack.store(regs[ARM_SP_REGNUM], 4, regs[regno]);
      }
  } else if ((insn & 0xffff0000) == 0xe54b0000 || (insn & 0xffff00f0) == 0xe14b00b0 ||
             (insn & 0xffffc000) == 0xe50b0000) {
    // strb, strh, str rx, [fp, #-n]: arguments kept in the frame.  A walk
    // has the words they overwrite unknown (the frame records no saves
    // from them).
    if (walk && sp_based(regs[ARM_FP_REGNUM]))
      forget_stores(s, insn);
  } else if ((insn & 0xffff0000) == 0xe5cd0000 || (insn & 0xffff00f0) == 0xe1cd00b0 ||
             (insn & 0xffffc000) == 0xe58d0000) {
    // strb, strh, str rx, [sp, #n].
    if (walk)
      forget_stores(s, insn);
  } else if ((insn & 0xfff00000) == 0xe8800000 && sp_based(regs[rn])) {
    // stm rn, {registers} into the frame.
    if (walk)
      forget_stores(s, insn);
  } else if ((insn & 0xfffff000) == 0xe24cb000) { // sub fp, ip, #n
    regs[ARM_FP_REGNUM] = pv_add_constant(regs[ARM_IP_REGNUM], -static_cast<CORE_ADDR>(imm));
  } else if ((insn & 0xfffff000) == 0xe24dd000) { // sub sp, sp, #n
    regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], -static_cast<CORE_ADDR>(imm));
  } else if ((insn & 0xffff8fff) == 0xed6d0103 && have_fpa) { // stfe fn, [sp, #-12]!
    if (would_trash(regs[ARM_SP_REGNUM]))
      return STEP_STOP;
    regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], -12);
    int regno = ARM_F0_REGNUM + ((insn >> 12) & 0x07);
    stack.store(regs[ARM_SP_REGNUM], 12, regs[regno]);
  } else if ((insn & 0xffbf0fff) == 0xec2d0200 && have_fpa) { // sfmfd fn, count, [sp]!
    if (would_trash(regs[ARM_SP_REGNUM]))
      return STEP_STOP;
    int n_saved;
    if ((insn & 0x800) == 0x800) // N0 is set
      n_saved = (insn & 0x400000) != 0 ? 3 : 1; // and N1 (bit 22)
    else
      n_saved = (insn & 0x400000) != 0 ? 2 : 4;
    int fp_start = (insn >> 12) & 0x07;
    for (int i = 0; i < n_saved; i++) {
      // The register after f7 is f0 again.
      int regno = ARM_F0_REGNUM + (fp_start + i) % 8;
      regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], -12);
      stack.store(regs[ARM_SP_REGNUM], 12, regs[regno]);
    }
  } else if ((insn & 0xff000000) == 0xeb000000 && !walk) { // bl
    CORE_ADDR dest =
        (current_pc + 8 + (static_cast<int64_t>(sbits(insn, 0, 23)) << 2)) & 0xffffffff;
    if (!skip_prologue_function(dest))
      return STEP_STOP;
  } else if ((insn & 0xf0000000) != 0xe0000000) {
    // A condition: no longer the prologue.  A walk brings only the
    // instructions without a condition field here (preloads and the like).
    return walk ? STEP_UNKNOWN : STEP_STOP;
  } else if (arm_instruction_changes_pc(insn)) {
    // What a walk brings here writes no pc (msr, whose field of ones
    // stands where a destination would).
    return walk ? arm_walk_other(s, insn) : STEP_STOP;
  } else if ((insn & 0xfe500000) == 0xe8100000 || // ldm
             (insn & 0xfc500000) == 0xe4100000) { // ldr
    // Loads from the frame are part of building it.
    if (sp_based(regs[rn]))
      return walk ? arm_walk_other(s, insn) : STEP_KNOWN;
    if (walk && rn == ARM_PC_REGNUM && (insn & 0x03200000) == 0x01000000) {
      // ldr rd, [pc, #+/-imm]: a literal (into the pc it is a jump, which
      // the walk has seen to).
      regs[rd] = code.literal(arm_literal_address(insn, current_pc));
      return STEP_KNOWN;
    }
    if (!pass_over_load(regs, arm_insn_writes(insn)))
      return STEP_STOP;
    if (walk && (insn & 0x0e000000) == 0x08000000 &&
        (insn & (1u << ARM_SP_REGNUM)) && (insn & (1u << ARM_LR_REGNUM)))
      load_context(s);
    return STEP_UNKNOWN;
  } else if ((insn & 0xffff0ff0) == 0xe1a00000) {
    // mov rd, rm without a shift.
    if (walk)
      s.copy(rd, bits(insn, 0, 3));
  } else {
    // Optimised code puts anything in a prologue: skip what is unknown.
    return walk ? arm_walk_other(s, insn) : STEP_UNKNOWN;
  }
  return STEP_KNOWN;
}

// An instruction as a walk sees it.
struct walk_insn {
  unsigned insn = 0, insn2 = 0;
  int size = 4;
  unsigned cond = 0xe; // 0xe: always
  insn_flow flow;
  bool it = false;              // a Thumb IT instruction: the block's state in insn's low byte
  bool sets_lr_to_next = false; // mov lr, pc: a jump right after it is a call
};

// Whether the return address is still somewhere in S: lr's entry value in
// a register or the stack.
bool keeps_return_address(const scan_state &s) {
  for (int regno = 0; regno < ARM_PC_REGNUM; regno++)
    if (regno != ARM_SP_REGNUM && pv_is_register_k(s.regs[regno], ARM_LR_REGNUM, 0))
      return true;
  for (const stack_model::slot &sl : s.stack.slots)
    if (pv_is_register_k(sl.value, ARM_LR_REGNUM, 0))
      return true;
  return false;
}

// At a target reached both by falling through and by a branch, whether
// the branch's state KEPT is better than FELL's: the frame is the same
// on every path, but one path may have lost track of sp, or called a
// function (a call to abort that does not return, before the code the
// branch skips to) where the other did not.
bool better_at_join(const scan_state &kept, const scan_state &fell) {
  if (sp_based(kept.regs[ARM_SP_REGNUM]) != sp_based(fell.regs[ARM_SP_REGNUM]))
    return sp_based(kept.regs[ARM_SP_REGNUM]);
  return keeps_return_address(kept) && !keeps_return_address(fell);
}

// FELL, the state that fell through to a target, joined with KEPT, the one
// a branch brought there: the better of the two (see better_at_join),
// with the registers and stack words on which the two differ unknown (a
// register that points into the frame on one path only is no frame
// pointer).  sp and lr are the better state's, but where both know sp
// and differ on it, or either had it depend on a condition, sp depends on
// the path.
void join(scan_state &fell, scan_state &&kept) {
  bool sp_differs = fell.sp_conflict || kept.sp_conflict ||
                    (sp_based(fell.regs[ARM_SP_REGNUM]) && sp_based(kept.regs[ARM_SP_REGNUM]) &&
                     !pv_is_identical(fell.regs[ARM_SP_REGNUM], kept.regs[ARM_SP_REGNUM]));
  if (better_at_join(kept, fell))
    std::swap(fell, kept);
  scan_state &to = fell;
  const scan_state &other = kept;
  if (sp_differs) {
    to.regs[ARM_SP_REGNUM] = pv_unknown();
    to.sp_conflict = true;
  }
  to.stack.held_lr |= other.stack.held_lr;
  for (int regno = 0; regno < ARM_FPS_REGNUM; regno++)
    if (regno != ARM_SP_REGNUM && regno != ARM_LR_REGNUM &&
        !pv_is_identical(to.regs[regno], other.regs[regno]))
      to.regs[regno] = pv_unknown();
  to.copied &= other.copied;
  auto &slots = to.stack.slots;
  slots.erase(std::remove_if(slots.begin(), slots.end(),
                             [&](const stack_model::slot &sl) {
                               for (const stack_model::slot &o : other.stack.slots)
                                 if (o.offset == sl.offset && o.size == sl.size &&
                                     pv_is_identical(o.value, sl.value))
                                   return false;
                               return true;
                             }),
              slots.end());
}

// The walk from a function's start to a frame's pc (the limit): the state
// of the frame there, along a path that reaches it.  In code that builds
// its frame the same way on every path (which every function that
// returns does), any such path gives the frame the pc has.
//
// The walk takes one instruction at a time and each at most once.  A
// branch to an instruction between the function's start and the pc that
// is not walked yet keeps the state for its target, as does each case of
// a switch's jump through a table right after it (see keep_cases); a
// conditional branch (and one to beyond the pc) goes on with the next
// instruction, as calls do (they leave r0-r3, ip and lr unknown; mov lr,
// pc before a jump through a register makes it a call).  A jump through a
// register that holds a known address (made from the pc, or a literal) is
// a branch.  Where nothing falls through (a branch, a return, a jump
// through a register) or the walk comes to code it walked already, it
// goes on at the lowest target kept, with its state.  With none left the
// code from the last instruction walked to the pc is reached only by a
// jump the walk could not follow (a computed goto, a jump into unrolled
// steps) or from beyond the pc (a loop's body placed before its test): it
// starts with the state at the best such jump (one with the frame built
// rather than without, else the latest; never a return's, whose frame is
// another path's or torn down), or with none at the last place where the
// code ended with the frame built, and the walk goes on through it to the
// pc.  At a target reached both by falling through and by a branch the
// two states are joined (see join).
//
// An instruction under a condition (ARM's condition field, a Thumb IT
// block) may or may not run: the registers it writes are unknown (a frame
// pointer among them: the frame is then found through sp), and so are the
// words it may store into the stack.  One that may move sp leaves sp
// depending on the condition, unless it begins a run under the same
// condition that ends in a return (an early exit, passed over as not run).
// A conditional return, branch or call is taken as falling through, as
// above.
class walker {
  // The best-ranked of the states offered, the latest address winning a
  // tie.
  struct best_state {
    CORE_ADDR addr = 0;
    int rank = 0;
    std::unique_ptr<scan_state> state;
    void offer(CORE_ADDR at, int at_rank, const scan_state &s) {
      if (state == nullptr || at_rank > rank || (at_rank == rank && at >= addr)) {
        addr = at;
        rank = at_rank;
        state = std::make_unique<scan_state>(s);
      }
    }
  };

public:
  // FLAGS, when known, is the status register at the limit; FUNC_END the
  // end of the function, or 0.
  walker(kvtarch *arch, code_reader &code, bool thumb, const uint32_t *flags, CORE_ADDR func_end)
      : code(code), thumb(thumb), have_fpa(kvtarch_tdep(arch)->have_fpa_registers),
        flags(flags), func_end(func_end) {}

  // Walks from START to LIMIT with STATE: the address it ended at, LIMIT
  // (or START when LIMIT is not past it) once STATE is the one at LIMIT,
  // short of LIMIT where the rules stopped it.
  CORE_ADDR run(CORE_ADDR start, CORE_ADDR limit, scan_state &state) {
    if (limit <= start)
      return start;
    int shift = thumb ? 1 : 2;
    size_t count = ((limit - start) >> shift) + 1;
    // The length of each instruction walked, 0 for one not walked.
    std::vector<uint8_t> walked(count);
    std::vector<bool> has_kept(count);
    std::map<CORE_ADDR, scan_state> kept;
    auto keep = [&](CORE_ADDR target) {
      size_t index = (target - start) >> shift;
      if (target >= start && target <= limit && !walked[index] && !has_kept[index]) {
        kept.emplace(target, state);
        has_kept[index] = true;
      }
    };
    CORE_ADDR addr = start;
    unsigned itstate = 0;
    bool lr_set = false;
    walk_insn previous, previous2;
    // The state at the last place before the pc where nothing fell
    // through (one with the frame built rather than one without), for a
    // pc the walk does not reach.
    best_state at_last_end;
    // The state at the best of the jumps the walk could not follow to its
    // end (see note_exit), for code that no path it follows reaches.
    best_state at_exit;
    auto note_exit = [&](CORE_ADDR at) {
      if (!sp_based(state.regs[ARM_SP_REGNUM]))
        return;
      at_exit.offer(at, pv_is_register_k(state.regs[ARM_SP_REGNUM], ARM_SP_REGNUM, 0) ? 1 : 2,
                    state);
    };
    for (;;) {
      while (addr < limit) {
        bool falls_through = false;
        size_t index = (addr - start) >> shift;
        if (walked[index] == 0) {
          if (has_kept[index]) {
            auto here = kept.find(addr);
            if (here != kept.end()) {
              join(state, std::move(here->second));
              kept.erase(here);
            }
          }
          walk_insn d = decode(addr, itstate);
          walked[index] = static_cast<uint8_t>(d.size);
          itstate = itstate != 0 ? thumb_advance_itstate(itstate) : 0;
          if (d.it) {
            itstate = d.insn & 0xff;
            addr += d.size;
            continue;
          }
          // The pc reads as the instruction's address plus 8 (ARM) or 4.
          state.regs[ARM_PC_REGNUM] = pv_constant(addr + (thumb ? 4 : 8));
          bool conditional = d.cond != 0xe || d.flow.conditional;
          bool after_mov_lr_pc = lr_set;
          lr_set = false;
          walk_insn before2 = previous2, before = previous;
          previous2 = previous;
          previous = d;
          falls_through = true;
          CORE_ADDR target;
          switch (d.flow.kind) {
          case insn_flow_kind::call:
            clobber_call(state);
            break;
          case insn_flow_kind::branch:
            note_branch(d.flow.target, conditional, start, limit, addr, note_exit);
            keep(d.flow.target);
            falls_through = conditional;
            break;
          case insn_flow_kind::exit:
            if (after_mov_lr_pc && !conditional) {
              clobber_call(state);
              break;
            }
            if (jump_target(d, addr, state, &target)) {
              // A jump to an address the code loaded or made from the pc
              // (ldr r1, =label; bx r1): a branch.
              note_branch(target, conditional, start, limit, addr, note_exit);
              keep(target);
            } else {
              if (!returns(d, state) && !traps(d))
                note_exit(addr);
              keep_cases(start, addr, d, before, before2, state, keep);
            }
            falls_through = conditional;
            break;
          case insn_flow_kind::none:
            if (conditional) {
              if (!pass_conditional(state, addr, itstate, d, limit))
                return addr;
              settle_sp(state);
              continue;
            }
            if (step(state, addr, d) == STEP_STOP)
              return addr;
            settle_sp(state);
            lr_set = d.sets_lr_to_next;
            break;
          }
          if (falls_through) {
            addr += d.size;
            continue;
          }
          // A return (or tail call) leaves with the frame torn down: the
          // code after it has the frame a branch there brings.  A state
          // that lost sp places nothing.
          at_last_end.offer(addr,
                            !sp_based(state.regs[ARM_SP_REGNUM]) ? 0 : leaves(d, state) ? 1 : 2,
                            state);
        }
        // Nothing falls through, or the path joins code walked already: on
        // at the lowest target kept.
        auto next = kept.begin();
        if (next == kept.end())
          break;
        addr = next->first;
        state = std::move(next->second);
        itstate = 0;
        lr_set = false;
        previous = previous2 = walk_insn();
        kept.erase(next);
      }
      if (addr >= limit)
        break;
      // No path the walk follows reaches the pc: the code before it from
      // the last instruction walked on is reached by a jump the walk could
      // not follow (a computed goto, a loop's test placed after its body,
      // a jump from beyond the pc).  It starts with the state of such a
      // jump or, with none, the state where the code last ended with the
      // frame built, and then applies its own instructions.
      CORE_ADDR block = start;
      for (size_t i = count; i-- > 0;)
        if (walked[i] != 0) {
          block = start + (i << shift) + walked[i];
          break;
        }
      if (at_exit.state != nullptr)
        state = *at_exit.state;
      else if (at_last_end.state != nullptr)
        state = *at_last_end.state;
      if (block >= limit) {
        // A pc right after a call is its return address: the call's
        // effects hold there, whatever the path.
        if (call_ends_at(start, limit))
          clobber_call(state);
        break;
      }
      addr = block;
      itstate = 0;
      lr_set = false;
      previous = previous2 = walk_insn();
    }
    // A branch to the pc itself joins the state that fell through to it.
    auto at_pc = kept.find(limit);
    if (at_pc != kept.end())
      join(state, std::move(at_pc->second));
    state.regs[ARM_PC_REGNUM] = pv_register(ARM_PC_REGNUM, 0);
    return limit;
  }

private:
  walk_insn decode(CORE_ADDR addr, unsigned itstate) {
    walk_insn d;
    if (!thumb) {
      d.insn = code.code(addr, 4);
      unsigned cond = bits(d.insn, 28, 31);
      d.cond = cond == 0xf ? 0xe : cond;
      d.flow = arm_insn_flow(d.insn, addr);
      d.sets_lr_to_next = (d.insn & 0x0fffffff) == 0x01a0e00f;
      return d;
    }
    d.insn = code.code(addr, 2);
    d.size = thumb_insn_size(d.insn);
    if (d.size == 4)
      d.insn2 = code.code(addr + 2, 2);
    d.it = d.size == 2 && (d.insn & 0xff00) == 0xbf00 && (d.insn & 0x000f) != 0;
    if (itstate != 0)
      d.cond = bits(itstate, 4, 7);
    d.flow = thumb_insn_flow(d.insn, d.insn2, addr);
    d.sets_lr_to_next = d.insn == 0x46fe;
    return d;
  }

  // The cases of a switch's jump through a table right after it (D at
  // ADDR, after BEFORE2 and BEFORE, in a function from START): each case
  // is a target with the state at the jump.
  //  - ARM: cmp rm, #n; ldr pc, [pc, rm, lsl #2] (or add pc, pc, rm, lsl
  //    #2 over branches), the n + 1 entries after a branch to the default.
  //  - ARM: any other jump through a register that is no return (ldr pc
  //    not from the stack, mov pc or bx with a register other than the
  //    return address): the words right after it (or after a branch to
  //    the default), while they are addresses in the function.
  //  - Thumb: tbb and tbh; add pc, rm after lsls rm, rm, #1 and a byte or
  //    halfword load: offsets right after it, the table ending where the
  //    nearest case begins.
  template <typename Keep>
  void keep_cases(CORE_ADDR start, CORE_ADDR addr, const walk_insn &d, const walk_insn &before,
                  const walk_insn &before2, const scan_state &state, Keep &keep) {
    const unsigned most = 1024;
    if (!thumb) {
      bool loads = (d.insn & 0x0ffffff0) == 0x079ff100, adds = (d.insn & 0x0ffffff0) == 0x008ff100;
      unsigned rm = bits(d.insn, 0, 3);
      if ((loads || adds) && before.size == 4 && (before.insn & 0x0ff0f000) == 0x03500000 &&
          bits(before.insn, 16, 19) == rm) {
        uint32_t imm = arm_expand_immediate(before.insn);
        for (uint32_t i = 0; i <= imm && i < most; i++) {
          CORE_ADDR entry = addr + 8 + 4 * i;
          ULONGEST target;
          if (adds)
            keep(entry);
          else if (code.data(entry, 4, &target))
            keep(target & ~ULONGEST{3});
        }
        return;
      }
      bool through_memory = (d.insn & 0x0c50f000) == 0x0410f000 &&
                            !sp_based(state.regs[bits(d.insn, 16, 19)]);
      bool through_register = ((d.insn & 0x0ffffff0) == 0x01a0f000 ||
                               (d.insn & 0x0ffffff0) == 0x012fff10) &&
                              rm != ARM_LR_REGNUM &&
                              !pv_is_register_k(state.regs[rm], ARM_LR_REGNUM, 0);
      if (!through_memory && !through_register)
        return;
      CORE_ADDR entry = addr + 4;
      if ((code.code(entry, 4) & 0xff000000) == 0xea000000)
        entry += 4; // b to the default case
      ULONGEST word;
      for (unsigned i = 0; i < most && code.data(entry, 4, &word) && (word & 3) == 0 &&
                           word >= start && word - start < 0x10000;
           i++, entry += 4)
        keep(word);
      return;
    }
    if (d.size == 4 && d.insn == 0xe8df && (d.insn2 & 0xffe0) == 0xf000) { // tbb, tbh
      keep_offsets(addr + 4, addr + 4, bit(d.insn2, 4) ? 2 : 1, keep);
      return;
    }
    unsigned rm = bits(d.insn, 3, 6);
    if (d.size == 2 && (d.insn & 0xff87) == 0x4487 && rm < 8 && before.size == 2 &&
        before.insn == (0x0040 | (rm << 3) | rm)) {
      bool halfwords = before2.size == 2 && ((before2.insn & 0xf800) == 0x8800 ||
                                             (before2.insn & 0xfe00) == 0x5a00);
      keep_offsets(addr + 2, addr + 4, halfwords ? 2 : 1, keep);
    }
  }

  // A table of LEN-byte entries at TABLE, each a case at BASE plus twice
  // the entry; it ends where the nearest case begins.
  template <typename Keep>
  void keep_offsets(CORE_ADDR table, CORE_ADDR base, int len, Keep &keep) {
    CORE_ADDR table_end = table + 1024 * len;
    for (CORE_ADDR entry = table; entry < table_end; entry += len) {
      ULONGEST offset;
      if (!code.data(entry, len, &offset))
        return;
      CORE_ADDR target = base + 2 * offset;
      if (target >= table && target < table_end)
        table_end = target;
      keep(target);
    }
  }

  // Whether the instruction that ends at LIMIT (in a function from START)
  // is a call: bl, blx, or mov lr, pc before a jump.
  bool call_ends_at(CORE_ADDR start, CORE_ADDR limit) {
    if (!thumb) {
      if (limit < start + 4)
        return false;
      walk_insn d = decode(limit - 4, 0);
      return d.flow.kind == insn_flow_kind::call ||
             (d.flow.kind == insn_flow_kind::exit && limit >= start + 8 &&
              decode(limit - 8, 0).sets_lr_to_next);
    }
    if (limit >= start + 4) {
      walk_insn d = decode(limit - 4, 0);
      if (d.size == 4)
        return d.flow.kind == insn_flow_kind::call;
    }
    return limit >= start + 2 && decode(limit - 2, 0).flow.kind == insn_flow_kind::call;
  }

  // Whether D, where nothing falls through, leaves the function: a
  // return (the pc loaded from the stack, or from a register holding the
  // return address) or anything once sp is back where it was at entry (a
  // tail call).
  bool leaves(const walk_insn &d, const scan_state &s) const {
    return pv_is_register_k(s.regs[ARM_SP_REGNUM], ARM_SP_REGNUM, 0) || returns(d, s);
  }

  // Whether D, a jump, is a return: the pc loaded from the stack, or from a
  // register holding the return address.
  bool returns(const walk_insn &d, const scan_state &s) const {
    auto returns_through = [&](unsigned rm) {
      return rm == ARM_LR_REGNUM || pv_is_register_k(s.regs[rm], ARM_LR_REGNUM, 0);
    };
    if (d.flow.kind != insn_flow_kind::exit)
      return false;
    if (!thumb) {
      if (bits(d.insn, 25, 27) == 4 || (bits(d.insn, 26, 27) == 1 && bit(d.insn, 20)))
        return sp_based(s.regs[bits(d.insn, 16, 19)]); // ldm, ldr into the pc
      if ((d.insn & 0x0ffffff0) == 0x012fff10 || (d.insn & 0x0ffffff0) == 0x01a0f000)
        return returns_through(bits(d.insn, 0, 3)); // bx, mov pc
      return false;
    }
    if (d.size == 2) {
      if ((d.insn & 0xff00) == 0xbd00)
        return true; // pop {..., pc}
      if ((d.insn & 0xff80) == 0x4700 || (d.insn & 0xff87) == 0x4687)
        return returns_through(bits(d.insn, 3, 6)); // bx, mov pc
      return false;
    }
    if ((d.insn & 0xfe50) == 0xe810 || (d.insn & 0xff70) == 0xf850)
      return sp_based(s.regs[bits(d.insn, 0, 3)]); // ldm, ldr into the pc
    return false;
  }

  // Whether D may set the condition flags.
  bool sets_condition_flags(const walk_insn &d) const {
    if (!thumb)
      return bits(d.insn, 26, 27) == 0 && bit(d.insn, 20);
    if (d.size == 2)
      return (d.insn & 0xf800) == 0x2800 || (d.insn & 0xff00) == 0x4200 ||
             (d.insn & 0xffc0) == 0x4280 || (d.insn & 0xffc0) == 0x42c0 ||
             (d.insn & 0xff00) == 0x4500;
    return ((d.insn & 0xfe00) == 0xea00 || ((d.insn & 0xf800) == 0xf000 && !bit(d.insn2, 15))) &&
           bit(d.insn, 4);
  }

  step_result step(scan_state &state, CORE_ADDR addr, const walk_insn &d) {
    if (thumb)
      return thumb_step(state, addr, d.insn, d.insn2, code, true);
    return arm_step(state, addr, d.insn, have_fpa, code, true);
  }

  // Goes past the conditional instruction D at ADDR (and an early exit it
  // begins), or false when the walk ends there.  One that may move sp
  // otherwise leaves sp depending on the condition.
  bool pass_conditional(scan_state &state, CORE_ADDR &addr, unsigned &itstate,
                        const walk_insn &d, CORE_ADDR limit) {
    unsigned written = thumb ? thumb_insn_writes(d.insn, d.insn2) : arm_insn_writes(d.insn);
    auto sp_on_condition = [&] {
      forget(state.regs, written);
      state.regs[ARM_SP_REGNUM] = pv_unknown();
      state.sp_conflict = true;
      addr += d.size;
      return true;
    };
    if (written & (1u << ARM_SP_REGNUM)) {
      CORE_ADDR a = addr + d.size;
      unsigned its = itstate;
      bool sets_flags = false;
      for (int n = 0; n < 4 && a < limit; n++) {
        walk_insn e = decode(a, its);
        its = its != 0 ? thumb_advance_itstate(its) : 0;
        if (e.it || e.cond != d.cond)
          return sp_on_condition();
        sets_flags |= sets_condition_flags(e);
        a += e.size;
        if (e.flow.kind == insn_flow_kind::exit || e.flow.kind == insn_flow_kind::branch) {
          addr = a;
          itstate = its;
          return true;
        }
      }
      // The pc lies inside the run (at the return, after the pop): the
      // frame's own flags say whether the run is running.
      if (a < limit || flags == nullptr || sets_flags)
        return sp_on_condition();
      bool runs = condition_true(d.cond, *flags);
      for (CORE_ADDR b = addr; b < limit;) {
        walk_insn e = decode(b, itstate);
        itstate = itstate != 0 ? thumb_advance_itstate(itstate) : 0;
        if (!thumb)
          e.insn = (e.insn & 0x0fffffff) | 0xe0000000;
        if (runs && step(state, b, e) == STEP_STOP)
          return false;
        b += e.size;
      }
      addr = limit;
      return true;
    }
    // A store into the stack leaves the words it may write unknown: the
    // instruction as if it ran.
    int base = thumb ? thumb_store_base(d.insn, d.insn2) : arm_store_base(d.insn);
    if (base >= 0 && sp_based(state.regs[base])) {
      walk_insn always = d;
      if (!thumb)
        always.insn = (d.insn & 0x0fffffff) | 0xe0000000;
      store_unknowns(state, static_cast<unsigned>(base), [&] { step(state, addr, always); });
    }
    forget(state.regs, written);
    addr += d.size;
    return true;
  }

  // Whether D, a jump, only traps (an undefined instruction, a return
  // from an exception): nothing follows it.
  bool traps(const walk_insn &d) const {
    if (thumb)
      return d.size == 2 && (d.insn & 0xff00) == 0xde00;
    return (d.insn & 0xfe500000) == 0xf8100000;
  }

  // The target of D at ADDR, a jump through a register that holds a known
  // address (made from the pc or loaded from a literal) or through a
  // literal, when it stays in the walk's state.
  bool jump_target(const walk_insn &d, CORE_ADDR addr, const scan_state &s, CORE_ADDR *target) {
    pv_t v = pv_unknown();
    bool interworks = true;
    if (!thumb) {
      if ((d.insn & 0x0ffffff0) == 0x012fff10) { // bx rm
        v = s.regs[bits(d.insn, 0, 3)];
      } else if ((d.insn & 0x0ffffff0) == 0x01a0f000) { // mov pc, rm
        v = s.regs[bits(d.insn, 0, 3)];
        interworks = false;
      } else if ((d.insn & 0x0f7ff000) == 0x051ff000) { // ldr pc, [pc, #+/-imm]
        v = code.literal(arm_literal_address(d.insn, addr));
      }
      if (!pv_is_constant(v) || (interworks && (v.k & 1)))
        return false;
      *target = v.k & ~CORE_ADDR{3};
      return true;
    }
    if (d.size == 2 && ((d.insn & 0xff87) == 0x4700 || (d.insn & 0xff87) == 0x4687)) {
      v = s.regs[bits(d.insn, 3, 6)]; // bx rm, mov pc, rm
      interworks = (d.insn & 0xff00) == 0x4700;
    } else if (d.size == 4 && (d.insn & 0xff7f) == 0xf85f && (d.insn2 & 0xf000) == 0xf000) {
      CORE_ADDR offset = bits(d.insn2, 0, 11); // ldr.w pc, [pc, #+/-imm]
      CORE_ADDR base = thumb_pc_base(addr);
      v = code.literal(bit(d.insn, 7) ? base + offset : base - offset);
    }
    if (!pv_is_constant(v) || (interworks && !(v.k & 1)))
      return false;
    *target = v.k & ~CORE_ADDR{1};
    return true;
  }

  // A branch at ADDR to TARGET may lead to code the walk does not reach
  // from the start, past the pc or back: a jump whose state NOTE keeps.
  // One that falls through matters only when it goes past the pc; one
  // out of the function is a tail call.
  template <typename Note>
  void note_branch(CORE_ADDR target, bool conditional, CORE_ADDR start, CORE_ADDR limit,
                   CORE_ADDR addr, Note &note) {
    if (target < start || (func_end != 0 && target >= func_end))
      return;
    if (!conditional || target > limit)
      note(addr);
  }

  // sp made from a known value again no longer depends on the path.
  static void settle_sp(scan_state &state) {
    if (sp_based(state.regs[ARM_SP_REGNUM]))
      state.sp_conflict = false;
  }

  code_reader &code;
  bool thumb;
  bool have_fpa;
  const uint32_t *flags;
  CORE_ADDR func_end;
};

// The frame register and size: r11 holding a stack address, else r7 for
// Thumb code, else sp; -1 when none holds one.  A frame pointer that only
// a walk's copy made one comes after sp.  With sp elsewhere (moved to
// another stack), any register that still holds an address in the frame
// places it.
void record_frame_register(const scan_state &s, arm_prologue_cache *cache, bool thumb) {
  int order[] = {ARM_FP_REGNUM, THUMB_FP_REGNUM, ARM_SP_REGNUM, ARM_FP_REGNUM, THUMB_FP_REGNUM};
  for (int i = 0; i < 5; i++) {
    int regno = order[i];
    if ((regno == THUMB_FP_REGNUM && !thumb) || !sp_based(s.regs[regno]) ||
        (i < 2 && s.holds_copy(regno)))
      continue;
    cache->framereg = regno;
    cache->framesize = negated(s.regs[regno].k);
    return;
  }
  for (int regno = 0; regno <= ARM_LR_REGNUM; regno++)
    if (sp_based(s.regs[regno])) {
      cache->framereg = regno;
      cache->framesize = negated(s.regs[regno].k);
      return;
    }
  cache->framereg = -1;
  cache->framesize = 0;
}

// Where the walk leaves the caller's registers.  A register whose entry
// value sits in the stack at or above sp is saved there (below sp, the
// slot belongs to a frame already torn down); one that still holds its
// entry value is unchanged; one whose entry value another register holds
// (lr copied to r4) is there; a slot below sp is the last resort.  For lr
// another register comes before lr itself (a return address popped into
// r3 for bx r3).  When none holds lr's, the return address is lost.
//
// Where no register places the frame (sp moved off the stack, or made to
// depend on the path or a condition), the frame is a leaf when sp was
// only moved and lr was neither saved nor changed on the way to the pc:
// the caller's pc is lr and its sp the one that stands.  Otherwise the
// frame cannot be placed: framereg stays -1.
void record_frame(kvtarch *arch, const scan_state &walked, int nregs, arm_prologue_cache *cache,
                  bool thumb, bool reached) {
  record_frame_register(walked, cache, thumb);
  const scan_state *frame = &walked;
  scan_state leaf;
  if (cache->framereg < 0) {
    if (walked.sp_conflict || !reached || walked.stack.held_lr ||
        !pv_is_register_k(walked.regs[ARM_LR_REGNUM], ARM_LR_REGNUM, 0)) {
      // A return address neither saved nor kept in a register: no caller
      // to find, as for a frame placed.
      cache->lr_lost = !walked.stack.held_lr && !keeps_return_address(walked);
      return;
    }
    // The stack the registers were saved on is not known: nothing saved
    // is found there.
    leaf = walked;
    leaf.stack.slots.clear();
    frame = &leaf;
    cache->framereg = ARM_SP_REGNUM;
    cache->framesize = 0;
  }
  const scan_state &s = *frame;
  const pv_t *regs = s.regs;
  const std::vector<stack_model::slot> &slots = s.stack.slots;
  bool sp_known = sp_based(regs[ARM_SP_REGNUM]);
  int64_t sp_offset = static_cast<int32_t>(static_cast<uint32_t>(regs[ARM_SP_REGNUM].k));
  for (int regno = 0; regno < nregs; regno++) {
    CORE_ADDR size = register_size(arch, regno);
    const stack_model::slot *live = nullptr, *below = nullptr;
    for (const stack_model::slot &sl : slots)
      if (pv_is_register_k(sl.value, regno, 0) && sl.size == static_cast<int64_t>(size)) {
        if (!sp_known || sl.offset >= sp_offset) {
          live = &sl;
          break;
        }
        if (below == nullptr)
          below = &sl;
      }
    trad_frame_saved_reg &saved = cache->saved_regs[regno];
    if (live != nullptr) {
      saved.location = static_cast<LONGEST>(static_cast<uint32_t>(live->offset));
      continue;
    }
    int holder = -1;
    for (int other = 0; other < ARM_PC_REGNUM && regno < 16 && holder < 0; other++)
      if (other != regno && other != ARM_SP_REGNUM && pv_is_register_k(regs[other], regno, 0))
        holder = other;
    // lr may still hold the return address on the path walked and not on
    // the one taken (which called a function), but a register the return
    // address was popped into holds it on every path.
    if (holder >= 0 && regno == ARM_LR_REGNUM) {
      saved.real_register = holder;
      continue;
    }
    if (pv_is_register_k(regs[regno], regno, 0))
      continue;
    if (holder >= 0)
      saved.real_register = holder;
    else if (below != nullptr)
      saved.location = static_cast<LONGEST>(static_cast<uint32_t>(below->offset));
    else if (regno == ARM_LR_REGNUM)
      cache->lr_lost = true;
  }
}

// What the walk to a frame's pc found, in the frame's terms (saves as
// offsets from the entry sp), kept for every frame at the same place:
// the frames of a recursion all return to one pc, and the walk through a
// long function's body costs its length each time.  Kept while the code
// store's bytes are (see code_store).
struct walk_key {
  kvtarch *arch;
  CORE_ADDR start, limit, func_end;
  bool thumb, limit_is_pc, flags_known;
  uint32_t cpsr;
  auto operator<=>(const walk_key &) const = default;
};

struct walk_result {
  CORE_ADDR stopped;
  int framereg, framesize;
  bool lr_lost;
  // The registers not left as they were: their numbers and entries.
  std::vector<std::pair<int, trad_frame_saved_reg>> saved;
};

std::map<walk_key, walk_result> &walk_memo() {
  static std::map<walk_key, walk_result> memo;
  static code_epoch epoch;
  if (!epoch.current()) {
    memo.clear();
    epoch.take();
  }
  return memo;
}

// The scan with a cache: the walk from START to LIMIT in the state THUMB
// gives, once for each place, the frame CACHE records.
CORE_ADDR walk_frame(kvtarch *arch, CORE_ADDR start, CORE_ADDR limit, bool thumb,
                     arm_prologue_cache *cache) {
  // The flags matter only to a frame at its pc.
  walk_key key{arch, start, limit, cache->func_end, thumb, cache->limit_is_pc, cache->flags_known,
               cache->flags_known ? cache->cpsr : 0};
  int nregs = thumb ? 16 : ARM_FPS_REGNUM;
  auto &memo = walk_memo();
  auto found = memo.find(key);
  if (found == memo.end()) {
    code_reader code(kvtarch_byte_order_for_code(arch), kvtarch_byte_order(arch), true);
    code.prefetch(start, limit);
    scan_state state;
    walker w(arch, code, thumb, cache->flags_known ? &cache->cpsr : nullptr, cache->func_end);
    CORE_ADDR stopped = w.run(start, limit, state);
    arm_prologue_cache found_cache{};
    std::vector<trad_frame_saved_reg> regs(static_cast<size_t>(nregs));
    for (int regno = 0; regno < nregs; regno++)
      regs[regno] = {-1, regno};
    found_cache.saved_regs = regs.data();
    record_frame(arch, state, nregs, &found_cache, thumb, stopped >= limit && cache->limit_is_pc);
    walk_result r{stopped, found_cache.framereg, found_cache.framesize, found_cache.lr_lost, {}};
    for (int regno = 0; regno < nregs; regno++)
      if (regs[regno].real_register != regno || regs[regno].location != -1)
        r.saved.emplace_back(regno, regs[regno]);
    found = memo.emplace(key, std::move(r)).first;
  }
  const walk_result &r = found->second;
  if (arm_debug)
    fprintf_unfiltered(kvt_stdlog, "Prologue scan stopped at %s\n",
                       paddress(kvtarch_addr_bit(arch), r.stopped));
  cache->framereg = r.framereg;
  cache->framesize = r.framesize;
  cache->lr_lost = r.lr_lost;
  for (const auto &[regno, saved] : r.saved)
    cache->saved_regs[regno] = saved;
  return r.stopped;
}

} // namespace

int skip_prologue_function(CORE_ADDR pc) {
  minimal_symbol *msym = lookup_minimal_symbol_by_pc(pc);
  if (msym == nullptr || SYMBOL_VALUE_ADDRESS(msym) != pc || SYMBOL_LINKAGE_NAME(msym) == nullptr)
    return 0;
  const char *name = SYMBOL_LINKAGE_NAME(msym);
  // A linker's interworking stub leads to the helper it names.
  if (strstr(name, "_from_thumb") != nullptr)
    name += 2;
  for (const char *helper : {"__truncdfsf2", "__aeabi_d2f", "__tls_get_addr", "__aeabi_read_tp"})
    if (strncmp(name, helper, strlen(helper)) == 0)
      return 1;
  return 0;
}

// With a cache the scanners walk to the limit, the frame's pc (see
// walker); without one they read the instructions in order and stop at
// the first that leaves the prologue.
CORE_ADDR thumb_analyze_prologue(kvtarch *arch, CORE_ADDR start, CORE_ADDR limit,
                                 arm_prologue_cache *cache) {
  if (cache != nullptr)
    return walk_frame(arch, start, limit, true, cache);
  code_reader code(kvtarch_byte_order_for_code(arch), kvtarch_byte_order(arch), false);
  scan_state state;
  CORE_ADDR unrecognized_pc = 0;
  while (start < limit) {
    unsigned insn = code.code(start, 2);
    unsigned insn2 = thumb_insn_size(insn) == 4 ? code.code(start + 2, 2) : 0;
    step_result r = thumb_step(state, start, insn, insn2, code, false);
    if (r == STEP_STOP)
      break;
    if (r == STEP_UNKNOWN)
      unrecognized_pc = start;
    start += thumb_insn_size(insn);
  }
  if (arm_debug)
    fprintf_unfiltered(kvt_stdlog, "Prologue scan stopped at %s\n",
                       paddress(kvtarch_addr_bit(arch), start));
  return unrecognized_pc != 0 ? unrecognized_pc : start;
}

CORE_ADDR arm_analyze_prologue(kvtarch *arch, CORE_ADDR prologue_start,
                               CORE_ADDR prologue_end, arm_prologue_cache *cache) {
  if (cache != nullptr)
    return walk_frame(arch, prologue_start, prologue_end, false, cache);
  code_reader code(kvtarch_byte_order_for_code(arch), kvtarch_byte_order(arch), false);
  int have_fpa = kvtarch_tdep(arch)->have_fpa_registers;
  scan_state state;
  CORE_ADDR unrecognized_pc = 0;
  CORE_ADDR current_pc;
  for (current_pc = prologue_start; current_pc < prologue_end; current_pc += 4) {
    uint32_t insn = code.code(current_pc, 4);
    step_result r = arm_step(state, current_pc, insn, have_fpa, code, false);
    if (r == STEP_STOP)
      break;
    if (r == STEP_UNKNOWN)
      unrecognized_pc = current_pc;
  }
  CORE_ADDR result = unrecognized_pc != 0 ? unrecognized_pc : current_pc;
  if (arm_debug)
    fprintf_unfiltered(kvt_stdlog, "Prologue scan stopped at %s\n",
                       paddress(kvtarch_addr_bit(arch), result));
  return result;
}

// Whether an instruction only spills an argument register (r0-r3, still
// holding its value at entry) into the frame, by sp or by the frame
// pointer; *len is set to its length.
static bool is_argument_spill(kvtarch *arch, CORE_ADDR pc, bool thumb, int *len) {
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);
  if (thumb) {
    unsigned insn = read_memory_unsigned_integer(pc, 2, byte_order_for_code);
    *len = 2;
    if ((insn & 0xf800) == 0x9000) // str rN, [sp, #imm]
      return bits(insn, 8, 10) < 4;
    if ((insn & 0xe000) != 0xe000 || (insn & 0x1800) == 0)
      return false;
    unsigned insn2 = read_memory_unsigned_integer(pc + 2, 2, byte_order_for_code);
    *len = 4;
    unsigned rn = bits(insn, 0, 3), rt = bits(insn2, 12, 15);
    if (rn != ARM_SP_REGNUM && rn != 7 && rn != 11)
      return false;
    if ((insn & 0xfff0) == 0xf8c0) // str.w rT, [rN, #imm12]
      return rt < 4;
    if ((insn & 0xfff0) == 0xf840 && (insn2 & 0x0f00) == 0x0c00) // str rT, [rN, #-imm8]
      return rt < 4;
    if ((insn & 0xff70) == 0xe940) // strd rT, rT2, [rN, #+-imm]
      return rt < 4 && bits(insn2, 8, 11) < 4;
    return false;
  }
  uint32_t insn = read_memory_unsigned_integer(pc, 4, byte_order_for_code);
  *len = 4;
  unsigned rd = bits(insn, 12, 15);
  if ((insn & 0xffffc000) == 0xe58d0000 || (insn & 0xffffc000) == 0xe5cd0000 ||
      (insn & 0xffff00f0) == 0xe1cd00b0 || (insn & 0xffffc000) == 0xe50b0000 ||
      (insn & 0xffffc000) == 0xe54b0000 || (insn & 0xffff00f0) == 0xe14b00b0)
    return rd < 4; // str, strb, strh to [sp, #n] or [fp, #-n]
  if ((insn & 0xffff00f0) == 0xe1cd00f0 || (insn & 0xffff00f0) == 0xe14b00f0)
    return rd < 4; // strd to [sp, #n] or [fp, #-n]
  return false;
}

// Whether an instruction only builds the frame (pushes, the frame pointer,
// the stack allocation) and so leaves r0-r3 as they were at entry.
static bool is_frame_setup(kvtarch *arch, CORE_ADDR pc, bool thumb, int *len) {
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);
  if (thumb) {
    unsigned insn = read_memory_unsigned_integer(pc, 2, byte_order_for_code);
    *len = 2;
    if ((insn & 0xfe00) == 0xb400 || (insn & 0xff00) == 0xaf00 || (insn & 0xff80) == 0xb080 ||
        insn == 0x466f)
      return true; // push, add r7, sp, #imm, sub sp, #imm, mov r7, sp
    if ((insn & 0xe000) != 0xe000 || (insn & 0x1800) == 0)
      return false;
    unsigned insn2 = read_memory_unsigned_integer(pc + 2, 2, byte_order_for_code);
    *len = 4;
    if (insn == 0xe92d) // push.w
      return true;
    // sub.w / subw sp, sp, #imm
    return ((insn & 0xfbff) == 0xf1ad || (insn & 0xfbff) == 0xf2ad) && (insn2 & 0x8f00) == 0x0d00;
  }
  uint32_t insn = read_memory_unsigned_integer(pc, 4, byte_order_for_code);
  *len = 4;
  return (insn & 0xffff0000) == 0xe92d0000 || insn == 0xe52de004 || insn == 0xe1a0b00d ||
         (insn & 0xfffff000) == 0xe28db000 || (insn & 0xfffff000) == 0xe24dd000;
}

// clang gives the spills of the argument registers a line of their own
// when the function returns a structure in memory (the spill of the
// result's address opens the line of the returned object's declaration):
// a line made of nothing but such spills is still prologue, and a
// breakpoint before it would show the arguments unsaved.
static CORE_ADDR skip_argument_spill_line(kvtarch *arch, CORE_ADDR func_addr, CORE_ADDR pc,
                                          CORE_ADDR func_end) {
  symtab_and_line sal = find_pc_line(pc, 0);
  if (sal.line == 0 || sal.pc != pc || sal.end <= pc || sal.end >= func_end)
    return pc;
  bool thumb = arm_pc_is_thumb(arch, pc);
  // The registers spilled must still hold the arguments: the first line
  // may only build the frame and spill.
  for (CORE_ADDR a = func_addr; a < pc;) {
    int len;
    if (!is_frame_setup(arch, a, thumb, &len) && !is_argument_spill(arch, a, thumb, &len))
      return pc;
    a += len;
  }
  for (CORE_ADDR a = pc; a < sal.end;) {
    int len;
    if (!is_argument_spill(arch, a, thumb, &len))
      return pc;
    a += len;
  }
  return sal.end;
}

// Whether the first line ends in an unconditional branch that does not
// merely fall through: optimised code may jump from the prologue to a
// loop's test, and the line after the prologue then runs only once the
// loop's body has.
static bool first_line_jumps_away(kvtarch *arch, CORE_ADDR func_addr, CORE_ADDR end) {
  int order = kvtarch_byte_order_for_code(arch);
  if (arm_pc_is_thumb(arch, func_addr)) {
    if (end < func_addr + 2)
      return false;
    unsigned last = read_memory_unsigned_integer(end - 2, 2, order);
    if ((last & 0xf800) == 0xe000) { // b.n
      int32_t offset = static_cast<int32_t>((last & 0x7ff) << 21) >> 20;
      return end - 2 + 4 + offset != end;
    }
    if (end < func_addr + 4)
      return false;
    unsigned first = read_memory_unsigned_integer(end - 4, 2, order);
    if ((first & 0xf800) != 0xf000 || (last & 0xd000) != 0x9000) // b.w
      return false;
    uint32_t s = (first >> 10) & 1, j1 = (last >> 13) & 1, j2 = (last >> 11) & 1;
    uint32_t imm = (s << 24) | ((j1 ^ s ^ 1) << 23) | ((j2 ^ s ^ 1) << 22) |
                   ((first & 0x3ff) << 12) | ((last & 0x7ff) << 1);
    int32_t offset = static_cast<int32_t>(imm << 7) >> 7;
    return end - 4 + 4 + offset != end;
  }
  if (end < func_addr + 4)
    return false;
  uint32_t insn = read_memory_unsigned_integer(end - 4, 4, order);
  if ((insn & 0xff000000) != 0xea000000) // b
    return false;
  int32_t offset = static_cast<int32_t>(insn << 8) >> 6;
  return end - 4 + 8 + offset != end;
}

CORE_ADDR arm_skip_prologue(kvtarch *arch, CORE_ADDR pc) {
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);
  CORE_ADDR func_addr, limit_pc;

  CORE_ADDR func_end;
  if (find_pc_partial_function(pc, nullptr, &func_addr, &func_end)) {
    CORE_ADDR post_prologue_pc = skip_prologue_using_sal(arch, func_addr);
    if (post_prologue_pc != 0) {
      struct symtab *s = find_pc_symtab(func_addr);
      // Our own compiler's line table marks the end of the prologue, and so
      // does clang's ("clang version ...", often after a vendor's name): at
      // -O0 it sets up constants for the first statement inside the first
      // line, which no scan would take for prologue.
      if (s != nullptr && s->producer != nullptr && strstr(s->producer, "clang version") != nullptr) {
        if (first_line_jumps_away(arch, func_addr, post_prologue_pc))
          return func_addr;
        return skip_argument_spill_line(arch, func_addr, post_prologue_pc, func_end);
      }
      if (s == nullptr || s->producer == nullptr || strncmp(s->producer, "ZUK ", 4) == 0)
        return post_prologue_pc;
      // Other compilers: only when the whole first line is prologue.
      CORE_ADDR analyzed_limit;
      if (arm_pc_is_thumb(arch, func_addr))
        analyzed_limit = thumb_analyze_prologue(arch, func_addr, post_prologue_pc, nullptr);
      else
        analyzed_limit = arm_analyze_prologue(arch, func_addr, post_prologue_pc, nullptr);
      if (analyzed_limit != post_prologue_pc)
        return func_addr;
      return post_prologue_pc;
    }
  }

  limit_pc = skip_prologue_using_sal(arch, pc);
  if (limit_pc == 0)
    limit_pc = pc + 64;

  if (arm_pc_is_thumb(arch, pc))
    return thumb_analyze_prologue(arch, pc, limit_pc, nullptr);

  CORE_ADDR skip_pc;
  for (skip_pc = pc; skip_pc < limit_pc; skip_pc += 4) {
    uint32_t inst = read_memory_unsigned_integer(skip_pc, 4, byte_order_for_code);
    if (inst == 0xe1a0c00d) // mov ip, sp
      continue;
    if ((inst & 0xfffff000) == 0xe28dc000 || (inst & 0xfffff000) == 0xe24dc000)
      continue; // add/sub ip, sp, #n
    if (inst == 0xe52de004) // str lr, [sp, #-4]!
      continue;
    if ((inst & 0xfffffff0) == 0xe92d0000) // stmfd sp!, {a1-a4}
      continue;
    if ((inst & 0xfffff800) == 0xe92dd800) // stmfd sp!, {..., fp, ip, lr, pc}
      continue;
    if ((inst & 0xffbf0fff) == 0xec2d0200) // sfmfd
      continue;
    if ((inst & 0xffff8fff) == 0xed6d0103) // stfe
      continue;
    if ((inst & 0xfffff000) == 0xe24cb000 || (inst & 0xfffff000) == 0xe24dd000)
      continue; // sub fp, ip, #n / sub sp, sp, #n
    if ((inst & 0xffffc000) == 0xe54b0000 || (inst & 0xffffc0f0) == 0xe14b00b0 ||
        (inst & 0xffffc000) == 0xe50b0000)
      continue; // strb, strh, str to [fp, #-n]
    if ((inst & 0xffffc000) == 0xe5cd0000 || (inst & 0xffffc0f0) == 0xe1cd00b0 ||
        (inst & 0xffffc000) == 0xe58d0000)
      continue; // strb, strh, str to [sp, #n]
    break;
  }
  return skip_pc;
}

// A branch out of its function ends it as a return would: a tail call
// made once the frame is torn down.
static bool branch_leaves(CORE_ADDR dest, CORE_ADDR func_start, CORE_ADDR func_end) {
  return dest < func_start || dest >= func_end;
}

int arm_in_function_epilogue_p(kvtarch *arch, CORE_ADDR pc) {
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);
  CORE_ADDR func_start, func_end;
  if (!find_pc_partial_function(pc, nullptr, &func_start, &func_end))
    return 0;

  if (arm_pc_is_thumb(arch, pc)) {
    int found_return = 0, found_stack_adjust = 0;
    CORE_ADDR scan_pc = pc;
    unsigned char buf[4];
    while (scan_pc < func_end && !found_return) {
      if (target_read_memory(scan_pc, buf, 2) != 0)
        break;
      scan_pc += 2;
      unsigned insn = extract_unsigned_integer(buf, 2, byte_order_for_code);
      if ((insn & 0xff80) == 0x4700 || insn == 0x46f7) { // bx, mov pc, lr
        found_return = 1;
      } else if (insn == 0x46bd || (insn & 0xff00) == 0xb000) { // mov sp, r7; add/sub sp
        found_stack_adjust = 1;
      } else if ((insn & 0xfe00) == 0xbc00) { // pop
        found_stack_adjust = 1;
        if (insn & 0x0100)
          found_return = 1;
      } else if ((insn & 0xff87) == 0x4686) {
        // mov lr, rN: ARMv4T cannot pop into the pc and interwork, so its
        // return pops the address into a low register, moves it to lr and
        // ends with bx lr.
      } else if ((insn & 0xf800) == 0xe000) {
        // b: leaving the function it is a tail call, which returns for it.
        int32_t off = (int32_t)((insn & 0x7ff) << 21) >> 20;
        if (!branch_leaves(scan_pc + 2 + off, func_start, func_end))
          break;
        found_return = 1;
      } else if ((insn & 0xe000) == 0xe000) {
        if (target_read_memory(scan_pc, buf, 2) != 0)
          break;
        scan_pc += 2;
        unsigned insn2 = extract_unsigned_integer(buf, 2, byte_order_for_code);
        if (insn == 0xe8bd) { // ldm.w sp!
          found_stack_adjust = 1;
          if (insn2 & 0x8000)
            found_return = 1;
        } else if (insn == 0xf85d && (insn2 & 0x0fff) == 0x0b04) { // ldr.w rt, [sp], #4
          found_stack_adjust = 1;
          if ((insn2 & 0xf000) == 0xf000)
            found_return = 1;
        } else if ((insn & 0xffbf) == 0xecbd && (insn2 & 0x0e00) == 0x0a00) { // vldm sp!
          found_stack_adjust = 1;
        } else if ((insn & 0xf800) == 0xf000 && (insn2 & 0xd000) == 0x9000) { // b.w
          uint32_t s = (insn >> 10) & 1;
          uint32_t i1 = !(((insn2 >> 13) & 1) ^ s), i2 = !(((insn2 >> 11) & 1) ^ s);
          uint32_t imm = (s << 24) | (i1 << 23) | (i2 << 22) | ((insn & 0x3ff) << 12) |
                         ((insn2 & 0x7ff) << 1);
          int32_t off = (int32_t)(imm << 7) >> 7;
          if (!branch_leaves(scan_pc + off, func_start, func_end))
            break;
          found_return = 1;
        } else {
          break;
        }
      } else {
        break;
      }
    }
    if (!found_return)
      return 0;
    if (found_stack_adjust)
      return 1;
    // A return with nothing popped: in the epilogue only when the stack
    // was restored just before it.
    if (pc < func_start + 4)
      return 0;
    if (target_read_memory(pc - 4, buf, 4) != 0)
      return 0;
    unsigned insn = extract_unsigned_integer(buf, 2, byte_order_for_code);
    unsigned insn2 = extract_unsigned_integer(buf + 2, 2, byte_order_for_code);
    if (insn2 == 0x46bd || (insn2 & 0xff00) == 0xb000 || (insn2 & 0xff00) == 0xbc00)
      return 1;
    // pop {rN} (or the stack restored after it); mov lr, rN; bx lr
    if ((insn2 & 0xff87) == 0x4686 && ((insn & 0xfe00) == 0xbc00 || (insn & 0xff00) == 0xb000))
      return 1;
    if (insn == 0xe8bd)
      return 1;
    if (insn == 0xf85d && (insn2 & 0x0fff) == 0x0b04)
      return 1;
    if ((insn & 0xffbf) == 0xecbd && (insn2 & 0x0e00) == 0x0a00)
      return 1;
    return 0;
  }

  uint32_t insn = read_memory_unsigned_integer(pc, 4, byte_order_for_code);
  int found_return = 0;
  if (bits(insn, 28, 31) != 0xf) {
    if ((insn & 0x0ffffff0) == 0x012fff10) // bx
      found_return = 1;
    else if ((insn & 0x0ffffff0) == 0x01a0f000) // mov pc, rm
      found_return = 1;
    else if ((insn & 0x0fff0000) == 0x08bd0000 && (insn & 0x0000c000) != 0)
      found_return = 1; // ldmia sp!, {..., lr or pc}
    else if ((insn & 0x0f000000) == 0x0a000000 &&
             branch_leaves(pc + 8 + ((int32_t)(insn << 8) >> 6), func_start, func_end))
      found_return = 1; // b to another function: a tail call
  }
  if (!found_return)
    return 0;
  if (pc < func_start + 4)
    return 0;
  insn = read_memory_unsigned_integer(pc - 4, 4, byte_order_for_code);
  if (bits(insn, 28, 31) != 0xf &&
      ((insn & 0x0df0f000) == 0x0080d000 || (insn & 0x0df0f000) == 0x0040d000 ||
       (insn & 0x0ffffff0) == 0x01a0d000 || (insn & 0x0fff0000) == 0x08bd0000))
    return 1;
  return 0;
}
