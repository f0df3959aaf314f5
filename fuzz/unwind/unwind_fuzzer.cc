// Backtraces through random ARM and Thumb functions without call-frame
// information.  The input describes a program: up to six functions, each
// in one state, built from prologue-like instructions (pushes, stack
// adjustments, frame pointers, literal loads, loads and stores through
// other registers, moves, compares, conditional and raw words), the
// shapes of code the unwinder walks through to the pc (conditional
// instructions and early returns, branches forward and back, cbz, IT
// blocks, returns, pops, epilogues through the frame pointer, calls
// through registers, switches' jumps through tables, processor-mode
// changes, vpush), a call of the next function and a literal pool; a
// stack of return addresses, stack
// addresses and noise; and the registers, stopped somewhere in one of the
// functions.  The frame chain is walked through the console's and the
// machine interface's backtraces and frame by frame, before and after lr
// is set to the pc: every backtrace ends within a bound the stack's size
// gives, each frame that has a caller sits strictly above its callee, a
// frame looked up by its identity is that frame, and nothing fails but
// with the debugger's own errors (an internal error aborts).
//
// Then the same input builds a shape whose true frame is known: a caller
// and a function of one of the shapes the walk finds hard (sp loaded with
// lr from another context, sp moved to another stack and back, lr saved
// before sp is moved, a block reached through a jump through a register,
// a frameless loop reached that way past a push on a rare path, paths
// that join with frames of different sizes, a frame grown under a
// condition), stopped somewhere on the path taken with the stack and
// registers it leaves.  The caller the chain gives is the true one, or
// there is none: no frame is made up.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/kvt/arm_arch.h"
#include "fuzz/kvt/batch_shell.h"
#include "fuzz/kvt/process_layer.h"
#include "kvt/arch/regcache.h"
#include "kvt/arm/arm-tdep.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/mi/mi-cmds.h"
#include "kvt/mi/mi-out.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/target/dcache.h"
#include "kvt/target/target.h"
#include "kvt/ui-out.h"
#include "tests/unit/kvt/fake_symbols.h"

namespace {

constexpr CORE_ADDR CODE = 0x8000, FUNC_SIZE = 0x100, POOL = 0xc0;
constexpr CORE_ADDR STACK = 0x7000, STACK_SIZE = 0x1000, DATA = 0x9000, DATA_SIZE = 0x100;
constexpr int MAX_FUNCS = 6;
// Frames rise strictly, by a byte at least, and read their saves from the
// stack: no chain passes it by more than a few frames.
constexpr int MAX_FRAMES = static_cast<int>(STACK_SIZE) + 16;

// The input, read from the front; zeros once it is used up.
struct reader {
  const uint8_t *data;
  size_t size, pos = 0;
  uint8_t byte() { return pos < size ? data[pos++] : 0; }
  uint32_t word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; i++)
      w |= static_cast<uint32_t>(byte()) << (8 * i);
    return w;
  }
};

struct function {
  CORE_ADDR start;
  bool thumb;
  CORE_ADDR end;        // of the instructions, before the literal pool
  CORE_ADDR call_return; // after the call of the next function, or 0
};

std::vector<unsigned char> code(MAX_FUNCS * FUNC_SIZE);
unsigned char stack[STACK_SIZE], data_area[DATA_SIZE];
uint32_t regs[ARM_PS_REGNUM + 1];
function funcs[MAX_FUNCS];
int nfuncs;
char names[MAX_FUNCS][4];
fake_section sections[3] = {{CODE, CODE + MAX_FUNCS * FUNC_SIZE}, {DATA, DATA + DATA_SIZE}, {0, 0}};
fake_msymbol msyms[MAX_FUNCS + 1];
interim_symbols symbols;
target_ops ops;
kvtarch *arch;

unsigned char *memory_at(CORE_ADDR addr) {
  if (addr >= CODE && addr < CODE + nfuncs * FUNC_SIZE)
    return &code[addr - CODE];
  if (addr >= STACK && addr < STACK + STACK_SIZE)
    return &stack[addr - STACK];
  if (addr >= DATA && addr < DATA + DATA_SIZE)
    return &data_area[addr - DATA];
  return nullptr;
}

void start(void) {
  start_batch_shell();
  uiout = cli_out_new(kvt_stdout);
  run_batch_command("maintenance set internal-error quit yes");
  arch = arm_arch();
  init_live_process_layer(ops, "unwindfuzz", "unwinding fuzz program");
  ops.to_fetch_registers = [](target_ops *, regcache *cache, int) {
    unsigned char buf[16];
    for (int r = 0; r < kvtarch_num_regs(arch); r++) {
      memset(buf, 0, sizeof buf);
      if (r <= ARM_PC_REGNUM || r == ARM_PS_REGNUM)
        store_unsigned_integer(buf, 4, OXL_ENDIAN_LITTLE, regs[r]);
      regcache_raw_supply(cache, r, buf);
    }
  };
  ops.to_store_registers = [](target_ops *, regcache *cache, int regno) {
    unsigned char buf[16];
    for (int r = 0; r <= ARM_PS_REGNUM; r++)
      if ((regno == -1 || regno == r) && (r <= ARM_PC_REGNUM || r == ARM_PS_REGNUM)) {
        regcache_raw_collect(cache, r, buf);
        regs[r] = static_cast<uint32_t>(extract_unsigned_integer(buf, 4, OXL_ENDIAN_LITTLE));
      }
  };
  ops.to_prepare_to_store = [](regcache *) {};
  ops.to_thread_architecture = [](target_ops *, ptid_t) { return arch; };
  ops.to_xfer_partial = [](target_ops *, enum target_object object, const char *,
                           kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                           LONGEST len) -> LONGEST {
    if (!is_memory_object(object))
      return -1;
    LONGEST n = 0;
    for (; n < len; n++) {
      unsigned char *p = memory_at(offset + n);
      if (p == nullptr)
        break;
      if (readbuf != nullptr)
        readbuf[n] = *p;
      else
        *p = writebuf[n];
    }
    return n == 0 ? -1 : n;
  };
  push_live_process(ops);
}

// A value the program could hold: a return address into one of the
// functions, an address on the stack or in the data, or noise.
uint32_t plausible(reader &in) {
  uint8_t kind = in.byte();
  uint32_t w = in.word();
  switch (kind % 5) {
  case 0: {
    const function &f = funcs[w % nfuncs];
    CORE_ADDR at = f.call_return != 0 && (w & 0x100) == 0 ? f.call_return
                                                         : f.start + (w >> 9) % (f.end - f.start);
    return f.thumb ? (at & ~1u) | 1 : at & ~3u;
  }
  case 1:
    return STACK + (w % STACK_SIZE & ~3u);
  case 2:
    return DATA + (w % DATA_SIZE & ~3u);
  case 3:
    return w & 0xff;
  default:
    return w;
  }
}

// An ARM immediate of up to 8 bits with a rotation now and then.
uint32_t arm_imm(uint8_t b, uint8_t rot) { return (rot & 0x10 ? (rot & 0xf) << 8 : 0) | b; }

uint32_t arm_insn(uint8_t op, reader &in);

// A condition other than "always" (and the unconditional space).
uint32_t cond_of(uint8_t b) { return static_cast<uint32_t>(b % 14) << 28; }

// ARM instructions at AT, one or a few (a switch's jump and its table),
// in OUT.
void arm_insns(reader &in, CORE_ADDR at, std::vector<uint32_t> &out) {
  uint8_t op = in.byte();
  if (op % 32 < 20) {
    out.push_back(arm_insn(op, in));
    return;
  }
  uint8_t a = in.byte(), b = in.byte();
  uint32_t rd = a & 0xf, rn = a >> 4;
  switch (op % 32) {
  case 20: // any of the above under a condition
    out.push_back((arm_insn(b, in) & 0x0fffffff) | cond_of(a));
    break;
  case 21: // b<cond> forward, within the function
    out.push_back((a % 15) << 28 | 0x0a000000 | (b & 0xf));
    break;
  case 22: // b<cond> back: a loop
    out.push_back((a % 15) << 28 | 0x0a000000 | ((0u - 2 - (b & 0xf)) & 0xffffff));
    break;
  case 23: { // returns, some under a condition
    static const uint32_t returns[] = {0xe12fff1e, 0xe8bd8010, 0xe8bd8ff0, 0xe1a0f00e, 0xe49df004};
    out.push_back((returns[b % 5] & 0x0fffffff) | (a & 1 ? cond_of(b) : 0xe0000000));
    break;
  }
  case 24: // pop {list, lr}, the epilogue's
    out.push_back(0xe8bd4000 | (a & 0x3f) << 8 | b);
    break;
  case 25: // mov sp, fp, or sub sp, fp, #n
    out.push_back(a & 1 ? 0xe1a0d00b : 0xe24bd000 | (b & 0xfc));
    break;
  case 26: // mov lr, pc; bx rn: a call through a register
    out.push_back(0xe1a0e00f);
    out.push_back(0xe12fff10 | rn);
    break;
  case 27: // msr CPSR_c, rn or cps #mode: another processor mode
    out.push_back(a & 1 ? 0xe121f000 | rn : 0xf1020000 | (b & 0x1f));
    break;
  case 28: { // cmp rn, #1; ldrls pc, [pc, rn, lsl #2]; b past; the table; the cases
    out.push_back(0xe3500001 | rn << 16);
    out.push_back(0x979ff100 | rn);
    out.push_back(0xea000001);
    out.push_back(static_cast<uint32_t>(at + 20 + 4 * (b & 3)));
    out.push_back(static_cast<uint32_t>(at + 20 + 4 * (a & 3)));
    break;
  }
  case 29: // strd, ldrd rd, [sp, #n]
    out.push_back((a & 1 ? 0xe1cd00f0 : 0xe1cd00d0) | (rd & 0xe) << 12 | (b & 0xf));
    break;
  case 30: // add, sub rd, rn, #n of any register
    out.push_back((a & 1 ? 0xe2800000 : 0xe2400000) | rn << 16 | rd << 12 | b);
    break;
  default: // a conditional early return: pop{cond}, bx{cond} lr
    out.push_back((0x08bd4010 & 0x0fffffff) | cond_of(b));
    out.push_back((0x012fff1e & 0x0fffffff) | cond_of(b));
    break;
  }
}

// One of the plain templates, OP's.
uint32_t arm_insn(uint8_t op, reader &in) {
  uint8_t a = in.byte(), b = in.byte();
  uint32_t rd = a & 0xf, rn = a >> 4;
  switch (op % 32) {
  case 0: return 0xe92d0000 | b | (a & 0x7f) << 8;                    // push {list}
  case 1: return 0xe92d4000 | b;                                       // push {list, lr}
  case 2: return 0xe24dd000 | arm_imm(b, a);                           // sub sp, sp, #n
  case 3: return 0xe28dd000 | arm_imm(b, a);                           // add sp, sp, #n
  case 4: return 0xe59f0000 | rd << 12 | (b & 0xfc);                   // ldr rd, [pc, #n]
  case 5: return 0xe5900000 | rn << 16 | rd << 12 | (b & 0xfc);        // ldr rd, [rn, #n]
  case 6: return 0xe8900000 | (b & 1) << 21 | rn << 16 | ((a << 8 | b) & 0x7fff); // ldm rn{!}
  case 7: return 0xe5800000 | rn << 16 | rd << 12 | (b & 0xfc);        // str rd, [rn, #n]
  case 8: return 0xe1a0c00d;                                           // mov ip, sp
  case 9: return 0xe24cb000 | (b & 0xfc);                              // sub fp, ip, #n
  case 10: return 0xe28db000 | (b & 0xfc);                             // add fp, sp, #n
  case 11: return 0xe1a00000 | rd << 12 | rn;                          // mov rd, rm
  case 12: return 0xe3500000 | rn << 16 | b;                           // cmp rn, #n
  case 13: return (static_cast<uint32_t>(b) << 28) | 0x01a00000 | rd << 12 | rn; // mov<cond>
  case 14: return 0xe52d0004 | rd << 12;                               // str rd, [sp, #-4]!
  case 15: return 0xe4900004 | (b & 1) << 24 | rn << 16 | rd << 12;    // ldr rd, [rn], #4
  case 16: return 0xe58d0000 | rd << 12 | (b & 0xfc);                  // str rd, [sp, #n]
  case 17: return 0xe8800000 | rn << 16 | ((a << 8 | b) & 0x7fff);     // stm rn, {list}
  default: return in.word();                                           // anything
  }
}

// One Thumb instruction of the plain templates, OP's: one halfword, or
// two in *second.
uint16_t thumb_insn(uint8_t op, reader &in, uint16_t *second, bool *wide) {
  uint8_t a = in.byte(), b = in.byte();
  unsigned rd = a & 7, rn = (a >> 3) & 7;
  *wide = false;
  switch (op % 34) {
  case 0: return 0xb400 | b | (a & 1) << 8;             // push {list, lr?}
  case 1: return 0xb080 | (b & 0x7f);                   // sub sp, #n
  case 2: return 0xb000 | (b & 0x7f);                   // add sp, #n
  case 3: return 0x4800 | rd << 8 | (b & 0x3f);         // ldr rd, [pc, #n]
  case 4: return 0x6800 | (b & 0x1f) << 6 | rn << 3 | rd; // ldr rd, [rn, #n]
  case 5: return 0xc800 | rn << 8 | b;                  // ldmia rn!, {list}
  case 6: return 0x6000 | (b & 0x1f) << 6 | rn << 3 | rd; // str rd, [rn, #n]
  case 7: return 0xaf00 | (b & 0x3f);                   // add r7, sp, #n
  case 8: return 0x466f;                                // mov r7, sp
  case 9: return 0x4600 | b;                            // mov between high and low
  case 10: return 0x9000 | rd << 8 | (b & 0x3f);        // str rd, [sp, #n]
  case 11: return 0x2000 | rd << 8 | b;                 // movs rd, #n
  case 12: return 0x2800 | rd << 8 | b;                 // cmp rd, #n
  case 13: return 0xbc00 | b;                           // pop {list}
  case 14: return 0x9800 | rd << 8 | (b & 0x3f);        // ldr rd, [sp, #n]
  case 15: return 0x1c00 | (b & 7) << 6 | rn << 3 | rd; // adds rd, rn, #n
  case 16: return 0xa800 | rd << 8 | b;                 // add rd, sp, #n
  case 17:                                              // ldr.w rt, [pc, #n]
    *wide = true;
    *second = static_cast<uint16_t>((a & 0xf) << 12 | (b & 0xfc));
    return 0xf8df;
  case 18:                                              // push.w {list}
    *wide = true;
    *second = static_cast<uint16_t>((a << 8 | b) & 0x5fff);
    return 0xe92d;
  case 19:                                              // str.w rt, [sp, #-n]!
    *wide = true;
    *second = static_cast<uint16_t>((a & 0xf) << 12 | 0x0d00 | b);
    return 0xf84d;
  default: {                                            // anything
    uint16_t h = static_cast<uint16_t>(a << 8 | b);
    if (thumb_insn_size(h) == 4) {
      *wide = true;
      *second = static_cast<uint16_t>(in.word());
    }
    return h;
  }
  }
}

// Thumb instructions, one or a few (a return through a register, a
// switch's jump and its table), as halfwords in OUT.
void thumb_insns(reader &in, std::vector<uint16_t> &out) {
  uint8_t op = in.byte();
  if (op % 34 < 22) {
    uint16_t second;
    bool wide;
    out.push_back(thumb_insn(op, in, &second, &wide));
    if (wide)
      out.push_back(second);
    return;
  }
  uint8_t a = in.byte(), b = in.byte();
  unsigned rd = a & 7, rn = (a >> 3) & 7;
  switch (op % 34) {
  case 22: // b<cond> forward
    out.push_back(static_cast<uint16_t>(0xd000 | (a % 14) << 8 | (b & 0xf)));
    break;
  case 23: // b<cond> back: a loop
    out.push_back(static_cast<uint16_t>(0xd000 | (a % 14) << 8 | ((0x100 - 2 - (b & 0xf)) & 0xff)));
    break;
  case 24: // b forward, or cbz, cbnz
    out.push_back(static_cast<uint16_t>(a & 1 ? 0xe000 | (b & 0x1f)
                                              : 0xb100 | (a & 2) << 10 | (b & 0x1f) << 3 | rd));
    break;
  case 25: // an IT block's IT: the instructions after it are conditional
    out.push_back(static_cast<uint16_t>(0xbf00 | (a % 14) << 4 | ((b & 7) << 1 | 1)));
    break;
  case 26: { // returns: bx lr, pop {r4, pc}, pop {r1}; bx r1
    if (b % 3 == 2) {
      out.push_back(0xbc02);
      out.push_back(0x4708);
    } else {
      out.push_back(b % 3 ? 0xbd10 : 0x4770);
    }
    break;
  }
  case 27: // subs rd, rn, #n; subs rd, #n
    out.push_back(static_cast<uint16_t>(a & 0x40 ? 0x1e00 | (b & 7) << 6 | rn << 3 | rd
                                                 : 0x3800 | rd << 8 | b));
    break;
  case 28: // mov sp, rn; add sp, rn
    out.push_back(static_cast<uint16_t>((a & 0x40 ? 0x4685 : 0x4485) | rn << 3));
    break;
  case 29: // mov lr, pc; bx rn, or blx rn
    if (a & 0x40) {
      out.push_back(static_cast<uint16_t>(0x4780 | rn << 3));
    } else {
      out.push_back(0x46fe);
      out.push_back(static_cast<uint16_t>(0x4700 | rn << 3));
    }
    break;
  case 30: // ldrb r0, [r1, r0]; lsls r0, r0, #1; add pc, r0; a table of offsets
    out.push_back(0x5c08);
    out.push_back(0x0040);
    out.push_back(0x4487);
    out.push_back(static_cast<uint16_t>(0x0202 | (b & 1) << 8));
    out.push_back(0x46c0);
    break;
  case 31: // vpush, vpop
    out.push_back(a & 0x40 ? 0xed2d : 0xecbd);
    out.push_back(static_cast<uint16_t>(0x8b00 | (b & 0x1e)));
    break;
  case 32: // pop.w {list, pc}, ldr.w pc, [sp], #4
    out.push_back(a & 0x40 ? 0xe8bd : 0xf85d);
    out.push_back(static_cast<uint16_t>(a & 0x40 ? 0x8000 | (b & 0xff) : 0xfb04));
    break;
  default: // an early return under an IT block: it eq; popeq {r4, pc}
    out.push_back(static_cast<uint16_t>(0xbf00 | (a % 14) << 4 | 8));
    out.push_back(0xbd10);
    break;
  }
}

void put16(CORE_ADDR addr, uint16_t v) {
  if (unsigned char *p = memory_at(addr); p != nullptr && memory_at(addr + 1) != nullptr)
    store_unsigned_integer(p, 2, OXL_ENDIAN_LITTLE, v);
}
void put32(CORE_ADDR addr, uint32_t v) {
  if (unsigned char *p = memory_at(addr); p != nullptr && memory_at(addr + 3) != nullptr)
    store_unsigned_integer(p, 4, OXL_ENDIAN_LITTLE, v);
}

// The call of TARGET at AT: bl, or in Thumb state the bl pair (blx when the
// states differ, as a linker makes it).
CORE_ADDR put_call(const function &f, CORE_ADDR at, const function &target) {
  if (!f.thumb) {
    int32_t off = static_cast<int32_t>(target.start - (at + 8)) >> 2;
    uint32_t cond = target.thumb ? 0xfa000000 : 0xeb000000;
    put32(at, cond | (static_cast<uint32_t>(off) & 0xffffff));
    return at + 4;
  }
  // blx counts from the word the pc is in.
  CORE_ADDR base = target.thumb ? at + 4 : (at + 4) & ~CORE_ADDR(3);
  int32_t off = static_cast<int32_t>(target.start - base);
  uint32_t imm = static_cast<uint32_t>(off) >> 1;
  put16(at, static_cast<uint16_t>(0xf000 | (imm >> 11 & 0x7ff)));
  put16(at + 2, static_cast<uint16_t>((target.thumb ? 0xf800 : 0xe800) | (imm & 0x7ff)));
  return at + 4;
}

// The next of a seed's xorshift sequence.
void next_seed(uint32_t &seed) {
  seed ^= seed << 13;
  seed ^= seed >> 17;
  seed ^= seed << 5;
}

// A symbol f0, f1... for each function, Thumb ones marked so.
void install_symbols() {
  for (int i = 0; i < nfuncs; i++) {
    names[i][0] = 'f';
    names[i][1] = static_cast<char>('0' + i);
    names[i][2] = '\0';
    msyms[i] = {names[i], funcs[i].start, FUNC_SIZE, &sections[0], language_c};
  }
  msyms[nfuncs] = {};
  symbols = {};
  symbols.sections = sections;
  symbols.msymbols = msyms;
  symbols.main = "no main";
  interim_set_symbols(&symbols, arch);
  for (int i = 0; i < nfuncs; i++)
    if (funcs[i].thumb)
      MSYMBOL_TARGET_FLAG_1(lookup_minimal_symbol(names[i], nullptr, nullptr)) = 1;
}

void build_program(reader &in) {
  nfuncs = 1 + in.byte() % MAX_FUNCS;
  std::fill(code.begin(), code.end(), 0);
  uint8_t states = in.byte();
  // The registers and the stack's seed come first, read once the
  // functions they point into are made.
  uint8_t reg_bytes[ARM_PC_REGNUM * 5 + 6];
  for (uint8_t &b : reg_bytes)
    b = in.byte();
  uint32_t seed = in.word() | 1, kinds = in.word();
  for (int i = 0; i < nfuncs; i++)
    funcs[i] = {CODE + i * FUNC_SIZE, (states >> i & 1) != 0, 0, 0};
  for (int i = 0; i < nfuncs; i++) {
    function &f = funcs[i];
    CORE_ADDR at = f.start;
    int count = in.byte() % 16;
    uint8_t call_after = in.byte();
    for (int n = 0; n <= count; n++) {
      if (n == call_after % (count + 1) && (call_after & 0x80) == 0) {
        at = put_call(f, at, funcs[(i + 1) % nfuncs]);
        f.call_return = at;
      }
      // The longest template fits before the literal pool.
      if (n == count || at + 24 > f.start + POOL)
        break;
      if (f.thumb) {
        std::vector<uint16_t> halves;
        thumb_insns(in, halves);
        for (uint16_t h : halves) {
          put16(at, h);
          at += 2;
        }
      } else {
        std::vector<uint32_t> words;
        arm_insns(in, at, words);
        for (uint32_t w : words) {
          put32(at, w);
          at += 4;
        }
      }
    }
    // A body of no-ops after, as far as the literal pool.
    f.end = at + (f.thumb ? 2 : 4);
    for (; at < f.start + POOL; at += f.thumb ? 2 : 4)
      f.thumb ? put16(at, 0x46c0) : put32(at, 0xe1a00000);
  }
  for (int i = 0; i < nfuncs; i++)
    for (CORE_ADDR at = funcs[i].start + POOL; at < funcs[i].start + FUNC_SIZE; at += 4)
      put32(at, plausible(in));
  for (CORE_ADDR at = DATA; at < DATA + DATA_SIZE; at += 4)
    put32(at, plausible(in));
  // The stack from the seed: the input stays short.
  for (CORE_ADDR at = STACK; at < STACK + STACK_SIZE; at += 4) {
    next_seed(seed);
    uint8_t bytes[5] = {static_cast<uint8_t>(kinds >> (seed & 15) & 0xff),
                        static_cast<uint8_t>(seed >> 8), static_cast<uint8_t>(seed >> 16),
                        static_cast<uint8_t>(seed >> 24), static_cast<uint8_t>(seed)};
    reader r{bytes, sizeof bytes};
    put32(at, plausible(r));
  }

  install_symbols();

  // Stopped in one of the functions, at a call's return or anywhere in
  // its instructions.
  reader r{reg_bytes, sizeof reg_bytes};
  for (int n = 0; n < ARM_PC_REGNUM; n++)
    regs[n] = plausible(r);
  regs[ARM_SP_REGNUM] = STACK + (r.word() % STACK_SIZE & ~3u);
  const function &here = funcs[r.byte() % nfuncs];
  uint8_t where = r.byte();
  CORE_ADDR step = here.thumb ? 2 : 4;
  regs[ARM_PC_REGNUM] = here.call_return != 0 && (where & 0x80)
                            ? here.call_return
                            : here.start + (where % ((here.end - here.start) / step)) * step;
  regs[ARM_PS_REGNUM] = 0x60000010 | (here.thumb ? 0x20 : 0);
  target_dcache_invalidate();
  registers_changed();
}

// Walks the chain frame by frame, within the bound, and checks it.
void check_chain(void) {
  std::vector<frame_record *> frames;
  kvt_catch(uiout, mask_error, [&] {
    for (frame_record *f = get_current_frame(); f != nullptr; f = get_prev_frame(f)) {
      frames.push_back(f);
      if (frames.size() > MAX_FRAMES)
        __builtin_trap(); // a backtrace without end
    }
  });
  // A frame with a caller lies above its callee.
  for (size_t i = 1; i + 1 < frames.size(); i++) {
    frame_id callee = get_frame_id(frames[i - 1]), id = get_frame_id(frames[i]);
    if (callee.stack_addr_p && id.stack_addr_p &&
        static_cast<uint32_t>(id.stack_addr) <= static_cast<uint32_t>(callee.stack_addr))
      __builtin_trap();
  }
  if (frames.empty())
    return;
  kvt_catch(uiout, mask_error, [&] {
    frame_id id = get_frame_id(frames.back());
    frame_record *found = frame_find_by_id(id);
    if (found != nullptr && !frame_id_eq(get_frame_id(found), id))
      __builtin_trap();
  });
}

// The machine interface's depth count and frame list, into a record
// builder of their own.
void mi_stack_commands(void) {
  static ui_out *builder = mi_out_new(2);
  ui_out *saved = uiout;
  uiout = builder;
  char low[] = "0", high[] = "3";
  char *range[] = {low, high};
  kvt_catch(builder, mask_error, [] { mi_cmd_stack_info_depth("-stack-info-depth", nullptr, 0); });
  kvt_catch(builder, mask_error,
            [&] { mi_cmd_stack_list_frames("-stack-list-frames", range, 2); });
  uiout = saved;
  mi_out_rewind(builder);
}

// ---- Shapes whose frame is known ----

// Where a shape's caller stands: its return address is after the call at
// the caller's start, and the stack above S0 is the caller's.
constexpr CORE_ADDR S0 = STACK + 0xa00, OTHER_STACK = STACK + 0x500, CONTEXT_STACK = STACK + 0x300;
constexpr CORE_ADDR BUFFER = DATA + 0x40;

// A shape as it is built: its instructions and, along the path the
// program takes, each instruction's address with sp and lr before it,
// and the stack words stored on the way.
struct shape_builder {
  bool thumb;
  CORE_ADDR at;
  CORE_ADDR sp;
  uint32_t lr;
  bool on_path = true, arm_state = false;
  struct point {
    CORE_ADDR addr, sp;
    uint32_t lr;
    bool arm_state; // the ARM code after a Thumb function's bx pc
  };
  std::vector<point> path{};
  struct write {
    size_t after; // the number of path points before the store is seen
    CORE_ADDR addr;
    uint32_t value;
  };
  std::vector<write> writes{};

  CORE_ADDR emit(uint32_t insn, bool wide) {
    CORE_ADDR here = at;
    if (on_path)
      path.push_back({at, sp, lr, arm_state});
    wide ? put32(at, insn) : put16(at, static_cast<uint16_t>(insn));
    at += wide ? 4 : 2;
    return here;
  }
  // ARM and Thumb forms of one instruction, in the builder's state.
  CORE_ADDR op(uint32_t arm, uint16_t thumb16) {
    return thumb && !arm_state ? emit(thumb16, false) : emit(arm, true);
  }
  void store(CORE_ADDR addr, uint32_t v) {
    if (on_path)
      writes.push_back({path.size(), addr, v});
  }
  void push(unsigned mask, const uint32_t *values) {
    CORE_ADDR base = sp - 4 * static_cast<CORE_ADDR>(__builtin_popcount(mask));
    for (int r = 0, i = 0; r < 16; r++)
      if (mask & (1u << r))
        store(base + 4 * static_cast<CORE_ADDR>(i++), values[r]);
    sp = base;
  }
  // Instructions that change only r3 and the flags.
  void noise(reader &in, int count) {
    static const uint32_t arm_ops[] = {0xe3a03000, 0xe2833000, 0xe0233083, 0xe3530000};
    static const uint16_t thumb_ops[] = {0x2300, 0x3300, 0x005b, 0x2b00};
    for (int i = 0; i < count; i++) {
      uint8_t b = in.byte();
      uint32_t imm = (b & 3) == 2 ? 0 : b >> 2;
      op(arm_ops[b & 3] | imm, static_cast<uint16_t>(thumb_ops[b & 3] | imm));
    }
  }
  // A branch to TO (cond 14: always) in place of the instruction at FROM.
  void branch(CORE_ADDR from, CORE_ADDR to, unsigned cond) {
    if (thumb && !arm_state) {
      int32_t off = static_cast<int32_t>(to - from - 4) >> 1;
      put16(from, static_cast<uint16_t>(cond < 14 ? 0xd000 | cond << 8 | (off & 0xff)
                                                  : 0xe000 | (off & 0x7ff)));
    } else {
      put32(from, cond << 28 | 0x0a000000 | ((static_cast<uint32_t>(to - from - 8) >> 2) & 0xffffff));
    }
  }
  // A literal load of VALUE into rd (0-7) at FROM, the word placed at POOL.
  void literal(CORE_ADDR from, unsigned rd, CORE_ADDR pool, uint32_t value) {
    put32(pool, value);
    if (thumb && !arm_state)
      put16(from, static_cast<uint16_t>(0x4800 | rd << 8 | (pool - ((from + 4) & ~CORE_ADDR{3})) >> 2));
    else
      put32(from, 0xe59f0000 | rd << 12 | static_cast<uint32_t>(pool - from - 8));
  }
};

struct shape_truth {
  uint32_t caller_pc, caller_sp;
};

enum shape_kind { CONTEXT, SWITCH, SAVED_SWITCH, INDIRECT, DIVISION, JOIN, CONDITION, SHAPES };

// Builds one shape at funcs[1], called from funcs[0], stops in it and
// gives the true caller.
shape_truth build_shape(reader &in) {
  nfuncs = 2;
  std::fill(code.begin(), code.end(), 0);
  memset(stack, 0, sizeof stack);
  memset(data_area, 0, sizeof data_area);
  // The choices first, then the words of memory and the registers from a
  // seed, so that a short input decides the shape.
  uint8_t kind_byte = in.byte(), flags = in.byte(), count_byte = in.byte(), stop_byte = in.byte();
  uint32_t seed = in.word() | 1;
  uint8_t noise_bytes[8];
  for (uint8_t &n : noise_bytes)
    n = in.byte();
  auto next_plausible = [&] {
    next_seed(seed);
    uint8_t bytes[5] = {static_cast<uint8_t>(seed & 0xff), static_cast<uint8_t>(seed >> 8),
                        static_cast<uint8_t>(seed >> 16), static_cast<uint8_t>(seed >> 24),
                        static_cast<uint8_t>(seed >> 5)};
    reader r{bytes, sizeof bytes};
    return plausible(r);
  };
  shape_kind kind = static_cast<shape_kind>(kind_byte % SHAPES);
  bool caller_thumb = flags & 1, thumb = flags & 2, other = flags & 4;
  funcs[0] = {CODE, caller_thumb, 0, 0};
  funcs[1] = {CODE + FUNC_SIZE, thumb, 0, 0};
  CORE_ADDR ret = put_call(funcs[0], CODE, funcs[1]);
  funcs[0].call_return = ret;
  funcs[0].end = ret + 4;
  uint32_t r = static_cast<uint32_t>(caller_thumb ? ret | 1 : ret);
  for (CORE_ADDR at = STACK; at < STACK + STACK_SIZE; at += 4)
    put32(at, next_plausible());
  for (CORE_ADDR at = DATA; at < DATA + DATA_SIZE; at += 4)
    put32(at, next_plausible());

  uint32_t values[16];
  for (int i = 0; i < 16; i++)
    values[i] = next_plausible();
  values[ARM_LR_REGNUM] = r;
  shape_builder b{thumb, funcs[1].start, S0, r};
  int count = 1 + count_byte % 4;
  reader noise_in{noise_bytes, sizeof noise_bytes};
  uint32_t cpsr_z = 0;
  shape_truth truth{r & ~1u, static_cast<uint32_t>(S0)};
  switch (kind) {
  case CONTEXT: // ldm r0!, {r4-r11, sp, lr}: the buffer's context
    if (thumb) {
      b.op(0, 0x4778); // bx pc
      b.op(0, 0x46c0);
      b.arm_state = true;
    }
    values[0] = BUFFER;
    put32(BUFFER + 32, static_cast<uint32_t>(CONTEXT_STACK));
    put32(BUFFER + 36, r);
    b.op(0xe8b06ff0, 0);
    b.sp = CONTEXT_STACK;
    b.noise(noise_in, count);
    b.op(0xe12fff1e, 0);
    break;
  case SWITCH: // sp to the other stack and back, kept in r2
    values[0] = OTHER_STACK;
    b.op(0xe1a0200d, 0x466a); // mov r2, sp
    b.op(0xe1a0d000, 0x4685); // mov sp, r0
    b.sp = OTHER_STACK;
    b.noise(noise_in, count);
    b.op(0xe1a0d002, 0x4695); // mov sp, r2
    b.sp = S0;
    b.op(0xe12fff1e, 0x4770);
    values[2] = static_cast<uint32_t>(S0);
    break;
  case SAVED_SWITCH: { // lr saved, then sp kept in memory only, moved and back
    values[0] = BUFFER;
    values[1] = OTHER_STACK;
    b.op(0xe92d4010, 0xb510); // push {r4, lr}
    b.push(0x4010, values);
    if (thumb) {
      b.op(0, 0x466a); // mov r2, sp
      b.op(0, 0x6002); // str r2, [r0]
      b.op(0, 0x468d); // mov sp, r1
    } else {
      b.op(0xe580d000, 0); // str sp, [r0]
      b.op(0xe1a0d001, 0); // mov sp, r1
    }
    CORE_ADDR saved = b.sp;
    b.store(BUFFER, static_cast<uint32_t>(saved));
    b.sp = OTHER_STACK;
    b.noise(noise_in, count);
    if (thumb) {
      b.op(0, 0x6802); // ldr r2, [r0]
      b.op(0, 0x4695); // mov sp, r2
    } else {
      b.op(0xe590d000, 0); // ldr sp, [r0]
    }
    b.sp = saved;
    b.op(0xe8bd8010, 0xbd10); // pop {r4, pc}
    values[2] = static_cast<uint32_t>(saved);
    break;
  }
  case INDIRECT: { // a frame, then a jump through r1 to the next block
    b.op(0xe92d4010, 0xb510);
    b.push(0x4010, values);
    b.op(0xe24dd008, 0xb082); // sub sp, sp, #8
    b.sp -= 8;
    CORE_ADDR load = b.op(0xe5921000, 0x6811); // ldr r1, [r2] (or a literal, below)
    b.op(0xe12fff11, 0x4708);                  // bx r1
    CORE_ADDR block = b.at;
    b.noise(noise_in, count);
    b.op(0xe28dd008, 0xb002); // add sp, sp, #8
    b.sp += 8;
    b.noise(noise_in, count);
    b.op(0xe8bd8010, 0xbd10);
    uint32_t target = static_cast<uint32_t>(thumb ? block | 1 : block);
    if (other)
      b.literal(load, 1, (b.at + 3) & ~CORE_ADDR{3}, target);
    put32(BUFFER, target);
    values[2] = BUFFER;
    break;
  }
  case DIVISION: { // a frameless loop reached through a register, past a push
    bool zero = flags & 8;
    values[0] = 100;
    values[1] = zero ? 0 : 7;
    values[2] = BUFFER;
    b.op(0xe3510000, 0x2900); // cmp r1, #0
    CORE_ADDR beq = b.op(0, 0);
    CORE_ADDR load = b.op(0xe592c000, 0x6813); // ldr r12 / r3, [r2] (or adr, below)
    if (thumb)
      b.op(0, 0x46c0); // (adds r3, #1 after adr)
    b.op(0xe12fff1c, 0x4718); // bx r12 / r3
    b.on_path = zero;
    CORE_ADDR div0 = b.at;
    b.op(0xe92d4080, 0xb580); // push {r7, lr}
    b.push(0x4080, values);
    b.noise(noise_in, count);
    b.op(0xe8bd8080, 0xbd80);
    b.on_path = !zero;
    b.sp = S0;
    if (thumb && (b.at & 2))
      b.op(0, 0x46c0);
    CORE_ADDR loop = b.at;
    b.noise(noise_in, count);
    b.op(0xe0500001, 0x1a40); // subs r0, r0, r1
    b.branch(b.op(0, 0), loop, 2); // bhs loop
    b.op(0xe12fff1e, 0x4770);
    b.branch(beq, div0, 0);
    uint32_t target = static_cast<uint32_t>(thumb ? loop | 1 : loop);
    put32(BUFFER, target);
    if (!other) { // adr
      if (thumb) {
        put16(load, static_cast<uint16_t>(0xa300 | (loop - ((load + 4) & ~CORE_ADDR{3})) >> 2));
        put16(load + 2, 0x3301);
      } else {
        put32(load, 0xe28fc000 | static_cast<uint32_t>(loop - load - 8));
      }
    }
    cpsr_z = zero ? 0x40000000 : 0;
    break;
  }
  case JOIN: // two paths build frames of different sizes and join
  case CONDITION: // the frame grows by 8 under a condition
    values[0] = other ? 1 : 0;
    cpsr_z = other ? 0 : 0x40000000;
    if (kind == CONDITION && !thumb) {
      b.op(0xe92d4010, 0); // push {r4, lr}
      b.push(0x4010, values);
      b.op(0xe3500000, 0); // cmp r0, #0
      b.op(0x124dd008, 0); // subne sp, sp, #8
      if (other)
        b.sp -= 8;
      b.noise(noise_in, count);
      b.op(0xe12fff1e, 0);
      break;
    }
    if (thumb) {
      b.op(0, 0xb510);
      b.push(0x4010, values);
    }
    b.op(0xe3500000, 0x2800); // cmp r0, #0
    if (kind == CONDITION) { // Thumb: beq past sub sp, #8
      CORE_ADDR beq = b.op(0, 0);
      b.on_path = other;
      b.op(0, 0xb082);
      b.on_path = true;
      if (other)
        b.sp -= 8;
      b.branch(beq, b.at, 0);
    } else {
      CORE_ADDR bne = b.op(0, 0);
      CORE_ADDR entry_sp = b.sp;
      b.on_path = !other;
      thumb ? b.op(0, 0xb082) : b.op(0xe92d4010, 0); // sub sp, #8 / push {r4, lr}
      thumb ? void(b.sp -= 8) : b.push(0x4010, values);
      CORE_ADDR one_sp = b.sp;
      CORE_ADDR jump = b.op(0, 0);
      b.on_path = other;
      b.sp = entry_sp;
      CORE_ADDR alt = b.op(0xe92d4070, 0xb084); // push {r4, r5, r6, lr} / sub sp, #16
      thumb ? void(b.sp -= 16) : b.push(0x4070, values);
      b.on_path = true;
      if (!other)
        b.sp = one_sp;
      b.branch(bne, alt, 1);
      b.branch(jump, b.at, 14);
    }
    b.noise(noise_in, count);
    b.op(0xe12fff1e, 0x4770);
    break;
  default:
    break;
  }
  funcs[1].end = b.at;

  // Stopped at a point of the path, with what the path stored before it.
  size_t stop = stop_byte % b.path.size();
  const shape_builder::point &at = b.path[stop];
  for (const shape_builder::write &w : b.writes)
    if (w.after <= stop)
      put32(w.addr, w.value);
  for (int n = 0; n < ARM_PC_REGNUM; n++)
    regs[n] = values[n];
  regs[ARM_SP_REGNUM] = static_cast<uint32_t>(at.sp);
  regs[ARM_LR_REGNUM] = at.lr;
  if (kind == CONTEXT && at.sp == CONTEXT_STACK) {
    // After the load: its registers, another context whose caller is at
    // the address it loaded, on its stack.
    regs[0] = BUFFER + 40;
    for (int n = 4; n < 12; n++)
      regs[n] = static_cast<uint32_t>(extract_unsigned_integer(memory_at(BUFFER + 4 * (n - 4)), 4,
                                                               OXL_ENDIAN_LITTLE));
    truth.caller_sp = static_cast<uint32_t>(CONTEXT_STACK);
  }
  regs[ARM_PC_REGNUM] = static_cast<uint32_t>(at.addr);
  regs[ARM_PS_REGNUM] = 0x20000010 | cpsr_z | (thumb && !at.arm_state ? 0x20 : 0);

  install_symbols();
  target_dcache_invalidate();
  registers_changed();
  return truth;
}

// The shape's caller, when the chain gives one, is the true one.
void check_shape(const shape_truth &truth) {
  kvt_catch(uiout, mask_error, [&] {
    frame_record *frame = get_current_frame();
    frame_record *caller = get_prev_frame(frame);
    if (caller == nullptr)
      return;
    if (static_cast<uint32_t>(get_frame_pc(caller)) != truth.caller_pc ||
        static_cast<uint32_t>(frame_unwind_register_unsigned(frame, ARM_SP_REGNUM)) !=
            truth.caller_sp)
      __builtin_trap(); // a frame made up
  });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started;
  if (!started) {
    start();
    started = true;
  }
  reader in{data, size};
  build_program(in);
  check_chain();
  run_batch_command("bt");
  mi_stack_commands();
  run_batch_command("info frame 1");
  // A leaf whose lr holds its own pc returns to itself.
  run_batch_command("set $lr = $pc");
  check_chain();
  run_batch_command("bt -3");
  run_batch_command("set $sp = $sp + 4");
  check_chain();
  registers_changed();
  interim_set_symbols(nullptr);

  reader shape_in{data, size};
  shape_truth truth = build_shape(shape_in);
  check_shape(truth);
  run_batch_command("bt");
  check_chain();
  registers_changed();
  interim_set_symbols(nullptr);
  return 0;
}
