// A small interpreter of agent bytecode, for tests only: it runs compiled
// code over a machine given as two callbacks (memory and registers), the
// way a stub would, and notes what the code read and what it recorded.
// It shares nothing with the compiler but the opcode values.
#ifndef TESTS_UNIT_TRACEPOINT_AX_INTERP_H
#define TESTS_UNIT_TRACEPOINT_AX_INTERP_H

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kvt/tracepoint/ax.h"

// The two callbacks and big_endian are the machine a run sees, tsv is both input and output, and
// the four sets only grow. ax_interpret clears none of them, so a second run on the same object
// adds to what the first one noted.
struct AxMachine {
  // False when the bytes cannot be read.
  std::function<bool(uint64_t addr, int len, unsigned char *out)> read_mem;
  // False when the register is not available.
  std::function<bool(int reg, uint64_t *out)> read_reg;
  // Used only when a ref puts memory bytes together; operands inside the code are read big-endian
  // whatever this says.
  bool big_endian = false;
  std::map<int, int64_t> tsv;

  // What a run did: every byte a ref read, every byte traced, every
  // register read, every variable recorded.
  std::set<uint64_t> read_bytes;
  // Filled one byte at a time, so a trace that fails halfway leaves the bytes before the failure
  // in here.
  std::set<uint64_t> traced_bytes;
  std::set<int> regs;
  std::set<int> traced_tsv;
};

struct AxRun {
  std::string fault; // empty when the code ran to its end
  // Set by aop_end alone; after a fault it stays 0 and has_top stays false.
  int64_t top = 0;   // the value left on top, when there is one
  bool has_top = false;
};

// Does not rely on ax_reqs having run: stack depth, operand length and jump targets are checked as
// the code executes, and the first problem ends the run with fault set.
inline AxRun ax_interpret(const agent_expr *x, AxMachine &m) {
  AxRun r;
  std::vector<int64_t> st;
  const unsigned char *code = x->code;
  int len = x->code_len;
  int pc = 0;
  // pc is still the offset of the failing instruction here, because the cases change next and
  // leave pc alone.
  auto fail = [&](const std::string &why) {
    r.fault = why + " at " + std::to_string(pc);
    return r;
  };
  // Big-endian: the operand bytes 00 80 give 128. With n = 0 it succeeds and yields 0.
  auto operand = [&](int n, uint64_t *out) {
    if (pc + 1 + n > len)
      return false;
    uint64_t v = 0;
    for (int i = 0; i < n; i++)
      v = v << 8 | code[pc + 1 + i];
    *out = v;
    return true;
  };
  auto record = [&](uint64_t addr, uint64_t n) {
    unsigned char byte;
    for (uint64_t i = 0; i < n; i++) {
      if (!m.read_mem(addr + i, 1, &byte))
        return false;
      m.traced_bytes.insert(addr + i);
    }
    return true;
  };
  // The step limit ends code that would loop for ever through a backward goto.
  for (int steps = 0; steps < 100000; steps++) {
    if (pc < 0 || pc >= len)
      return fail("pc out of code");
    agent_op op = static_cast<agent_op>(code[pc]);
    // The range test must come first, since it guards the index into aop_map.
    if (op >= aop_last || aop_map[op].name == nullptr)
      return fail("bad opcode");
    const aop_map_entry &e = aop_map[op];
    if (static_cast<int>(st.size()) < e.consumed)
      return fail("stack underflow");
    uint64_t imm = 0;
    if (!operand(e.op_size, &imm))
      return fail("incomplete operand");
    // Worked out before the switch so that a jump can overwrite it; a target outside the code is
    // caught at the top of the next step.
    int next = pc + 1 + e.op_size;
    auto pop = [&] {
      int64_t v = st.back();
      st.pop_back();
      return v;
    };
    // The right operand is on top: after pushing 7 and then 2, sub gives 5.
    auto binop = [&](auto f) {
      int64_t b = pop();
      int64_t a = pop();
      st.push_back(f(a, b));
    };
    switch (op) {
    // Computed unsigned so that overflow wraps; in int64_t it would be undefined.
    case aop_add: binop([](int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }); break;
    case aop_sub: binop([](int64_t a, int64_t b) { return (int64_t)((uint64_t)a - (uint64_t)b); }); break;
    case aop_mul: binop([](int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }); break;
    case aop_div_signed:
    case aop_div_unsigned:
    case aop_rem_signed:
    case aop_rem_unsigned: {
      int64_t b = pop();
      int64_t a = pop();
      if (b == 0)
        return fail("division by zero");
      // The most negative value divided by -1 overflows int64_t, so -1 is handled apart: the
      // quotient is a negation in unsigned arithmetic and the remainder is 0.
      if (op == aop_div_signed)
        st.push_back(b == -1 ? (int64_t)(0 - (uint64_t)a) : a / b);
      else if (op == aop_rem_signed)
        st.push_back(b == -1 ? 0 : a % b);
      else if (op == aop_div_unsigned)
        st.push_back((int64_t)((uint64_t)a / (uint64_t)b));
      else
        st.push_back((int64_t)((uint64_t)a % (uint64_t)b));
      break;
    }
    // C++ leaves shifts of a 64-bit value by 64 or more, or by a negative count, undefined, so
    // such counts give 0 here, or the sign fill for the signed right shift below.
    case aop_lsh: binop([](int64_t a, int64_t b) { return b >= 64 || b < 0 ? 0 : (int64_t)((uint64_t)a << b); }); break;
    case aop_rsh_signed: binop([](int64_t a, int64_t b) { return b >= 64 || b < 0 ? (a < 0 ? -1 : 0) : a >> b; }); break;
    case aop_rsh_unsigned: binop([](int64_t a, int64_t b) { return b >= 64 || b < 0 ? 0 : (int64_t)((uint64_t)a >> b); }); break;
    case aop_trace: {
      int64_t size = pop();
      int64_t addr = pop();
      if (size < 0 || size > 65536 || !record((uint64_t)addr, (uint64_t)size))
        return fail("cannot trace");
      break;
    }
    case aop_trace_quick:
    case aop_trace16:
      // The size is the operand and the address stays on the stack, so a ref can follow and use
      // it.
      if (!record((uint64_t)st.back(), imm))
        return fail("cannot trace");
      break;
    case aop_log_not: st.back() = st.back() == 0; break;
    case aop_bit_and: binop([](int64_t a, int64_t b) { return a & b; }); break;
    case aop_bit_or: binop([](int64_t a, int64_t b) { return a | b; }); break;
    case aop_bit_xor: binop([](int64_t a, int64_t b) { return a ^ b; }); break;
    case aop_bit_not: st.back() = ~st.back(); break;
    case aop_equal: binop([](int64_t a, int64_t b) { return (int64_t)(a == b); }); break;
    case aop_less_signed: binop([](int64_t a, int64_t b) { return (int64_t)(a < b); }); break;
    case aop_less_unsigned: binop([](int64_t a, int64_t b) { return (int64_t)((uint64_t)a < (uint64_t)b); }); break;
    case aop_ext:
    case aop_zero_ext: {
      if (imm == 0 || imm > 64)
        return fail("bad extension");
      // For ext 8 on 251 the mask is 0xff and bit 7 is set, so the upper bits are filled and the
      // result is -5. A width of 64 changes nothing and is skipped, as 1 << 64 is undefined.
      if (imm < 64) {
        uint64_t mask = (uint64_t(1) << imm) - 1;
        uint64_t v = (uint64_t)st.back() & mask;
        if (op == aop_ext && (v >> (imm - 1)) & 1)
          v |= ~mask;
        st.back() = (int64_t)v;
      }
      break;
    }
    case aop_ref8:
    case aop_ref16:
    case aop_ref32:
    case aop_ref64: {
      int n = e.data_size / 8;
      uint64_t addr = (uint64_t)pop();
      unsigned char buf[8];
      if (!m.read_mem(addr, n, buf))
        return fail("memory not readable");
      for (int i = 0; i < n; i++)
        m.read_bytes.insert(addr + i);
      uint64_t v = 0;
      // The bytes 12 34 give 0x3412 on a little-endian machine and 0x1234 on a big-endian one. The
      // value is not sign-extended; that takes a separate ext.
      for (int i = 0; i < n; i++)
        v |= uint64_t(buf[m.big_endian ? n - 1 - i : i]) << (8 * i);
      st.push_back((int64_t)v);
      break;
    }
    // The condition is popped whether or not the jump is taken. The target is an offset from the
    // start of the code.
    case aop_if_goto:
      if (pop() != 0)
        next = (int)imm;
      break;
    case aop_goto: next = (int)imm; break;
    case aop_const8:
    case aop_const16:
    case aop_const32:
    case aop_const64: st.push_back((int64_t)imm); break;
    case aop_reg: {
      uint64_t v;
      if (!m.read_reg((int)imm, &v))
        return fail("register not available");
      m.regs.insert((int)imm);
      st.push_back((int64_t)v);
      break;
    }
    case aop_end:
      if (!st.empty()) {
        r.top = st.back();
        r.has_top = true;
      }
      return r;
    case aop_dup: st.push_back(st.back()); break;
    case aop_pop: st.pop_back(); break;
    case aop_swap: std::swap(st[st.size() - 1], st[st.size() - 2]); break;
    // A variable with no entry in tsv reads as 0 and gains an entry.
    case aop_getv: st.push_back(m.tsv[(int)imm]); break;
    // The value stays on the stack, as the result of the assignment.
    case aop_setv: m.tsv[(int)imm] = st.back(); break;
    case aop_tracev: m.traced_tsv.insert((int)imm); break;
    default: return fail("unsupported opcode");
    }
    pc = next;
  }
  return fail("too many steps");
}

#endif
