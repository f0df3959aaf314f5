// The DWARF expression evaluator over a fake frame: registers, memory,
// frame base, CFA, thread-local storage and DIE calls answered by the
// test.  Cases are bytes in and the stack top, location or error out.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kvt/dwarf/dwarf2expr.h"
#include "../kvt/value_test_shell.h"

namespace {

using bytes = std::vector<kvt_byte>;

// What the callbacks below answer from. A test fills it before it evaluates, the evaluator calls
// back through the context, and the callbacks look here. An address or DIE that was not put in
// raises an error instead of reading as zero, so an expression that strays shows up as an error
// text.
struct fake_frame {
  std::map<CORE_ADDR, kvt_byte> mem;
  // A complete expression, not an address. With the fake registers it comes to 0x1000 + 0x10 * 13
  // = 0x10d0, the base that the DW_OP_fbreg expectations add their offset to.
  bytes frame_base{DW_OP_breg0 + 13, 0}; // sp
  // Keyed by the operand of the call operation, so the bytes 0x10, 0 after DW_OP_call2 find entry
  // 0x10; the value is the expression that is run for it.
  std::map<size_t, bytes> dies;
};
// The callbacks ignore their void pointer argument, so they reach the fake frame through this
// global. It points to a live frame between SetUp and TearDown.
fake_frame *frame;

// Gives each register its own value, so a wrong register number shows in the result: register 2
// reads 0x1020 and register 11 reads 0x10b0. The range check applies to reads alone; the table's
// DW_OP_regx case names register 129 and passes because a register location keeps the number and
// reads nothing.
CORE_ADDR fake_read_reg(void *, int regnum) {
  if (regnum < 0 || regnum > 100)
    error("no register %d", regnum);
  return 0x1000 + 0x10 * regnum;
}
void fake_read_mem(void *, kvt_byte *buf, CORE_ADDR addr, size_t len) {
  // Goes byte by byte, so the error names the first byte that is missing rather than the start of
  // the read. The bytes before it have already been stored in the buffer by then.
  for (size_t i = 0; i < len; i++) {
    auto it = frame->mem.find(addr + i);
    if (it == frame->mem.end())
      error("Cannot access memory at address 0x%lx", static_cast<unsigned long>(addr + i));
    buf[i] = it->second;
  }
}
// Hands out a pointer into the vector itself, so frame_base must not be reassigned while an
// evaluation is running. Tests change it between evaluations, and the next DW_OP_fbreg picks up
// the new bytes.
void fake_frame_base(void *, const kvt_byte **start, size_t *len) {
  *start = frame->frame_base.data();
  *len = frame->frame_base.size();
}
CORE_ADDR fake_cfa(void *) { return 0x8000; }
// The base 0x40000 makes it visible that the offset arrived unrelocated: the table expects 0x40008
// for offset 8, without the 0x100000 that make() sets as the context's relocation.
CORE_ADDR fake_tls(void *, CORE_ADDR offset) { return 0x40000 + offset; }
void fake_call(dwarf_expr_context *ctx, size_t die) {
  auto it = frame->dies.find(die);
  if (it == frame->dies.end())
    error("no DIE at 0x%zx", die);
  // Runs the DIE's expression on the caller's own context, so both share one stack: what the
  // caller pushed stays there and what the DIE pushes is left for the caller. A DIE that calls
  // itself recurses through here until the evaluator's own depth check raises its error.
  dwarf_expr_eval(ctx, it->second.data(), it->second.size());
}

// Gives every test a new fake frame, so memory, DIEs or a frame base set by one test do not reach
// the next. The helpers build a context wired to the callbacks above and run an expression on it.
class DwarfExprTest : public value_test::ValueTest {
protected:
  void SetUp() override {
    ValueTest::SetUp();
    frame = new fake_frame;
  }
  void TearDown() override {
    delete frame;
    ValueTest::TearDown();
  }

  // Returns a context that the caller owns and must release with free_dwarf_expr_context. Tests
  // that have to change a field before evaluating call this directly; the others go through
  // eval().
  static dwarf_expr_context *make(int addr_size, kvtarch *arch) {
    dwarf_expr_context *ctx = new_dwarf_expr_context();
    ctx->arch = arch;
    ctx->addr_size = addr_size;
    // Added to the operand of DW_OP_addr and then cut to the address size: 0x1000 becomes 0x101000
    // with four bytes, while 0x1234 with two bytes becomes 0x101234 and is masked back to 0x1234.
    ctx->offset = 0x100000;
    ctx->read_reg = fake_read_reg;
    ctx->read_mem = fake_read_mem;
    ctx->get_frame_base_block = fake_frame_base;
    ctx->get_frame_cfa = fake_cfa;
    ctx->get_tls_address = fake_tls;
    ctx->dwarf_call = fake_call;
    return ctx;
  }

  // Evaluates CODE; the error text, or "" with the context kept in *OUT.
  static std::string eval(const bytes &code, int addr_size, dwarf_expr_context **out,
                          kvtarch *arch = nullptr) {
    // Without an architecture the operands are read as little-endian, which is the order the byte
    // lists in most of these tests are written in.
    dwarf_expr_context *ctx = make(addr_size, arch != nullptr ? arch : value_test::le());
    std::string err = error_of([&] { dwarf_expr_eval(ctx, code.data(), code.size()); });
    // On an error, or when the caller wants no context, it is freed here and *OUT is left as it
    // was. On success with OUT given, ownership passes to the caller. A caller must therefore
    // check for the empty text before it uses *OUT.
    if (!err.empty() || out == nullptr)
      free_dwarf_expr_context(ctx);
    else
      *out = ctx;
    return err;
  }
};

// Bytes in; the top of the stack and the location out, or an exact error.
struct expr_case {
  const char *what;
  // Sets more than the length of a DW_OP_addr operand: results are cut to this many bytes too. The
  // byte 0x80 read as signed is 0xffffff80 for size 4, and 1 negated is 0xffff for size 2.
  int addr_size;
  bytes code;
  // The expected top entry after masking to addr_size. Rows that expect an error put 0 here, and
  // it is not compared.
  ULONGEST top;
  dwarf_value_location location;
  // Null when the expression must succeed. Otherwise the whole text must match, and top and
  // location are ignored.
  const char *error;
};

// Branch offsets count from the byte after the operand. In the loop row the operand of DW_OP_bra
// ends at index 12 and 0xfff6 is -10, so it goes back to the DW_OP_dup at index 2; the sum is 5 +
// 4 + 3 + 2 + 1 = 15. LEB128 operands carry seven bits a byte, lowest first: 0xe5, 0x8e, 0x26 is
// 101 + (14 << 7) + (38 << 14) = 624485. Division is signed and rounds towards zero, so -7 / 2 is
// -3, or 0xfffffffd; modulo is unsigned, so 0xffffffff % 10 is 5.
const expr_case cases[] = {
    // Literals and constants.
    {"lit31", 4, {DW_OP_lit0 + 31}, 31, DWARF_VALUE_MEMORY, nullptr},
    {"const1u", 4, {DW_OP_const1u, 0xff}, 0xff, DWARF_VALUE_MEMORY, nullptr},
    {"const1s", 4, {DW_OP_const1s, 0x80}, 0xffffff80, DWARF_VALUE_MEMORY, nullptr},
    {"const2u", 4, {DW_OP_const2u, 0x34, 0x12}, 0x1234, DWARF_VALUE_MEMORY, nullptr},
    {"const2s", 8, {DW_OP_const2s, 0xfe, 0xff}, ~ULONGEST(1), DWARF_VALUE_MEMORY, nullptr},
    {"const4u", 4, {DW_OP_const4u, 0x78, 0x56, 0x34, 0x12}, 0x12345678, DWARF_VALUE_MEMORY, nullptr},
    {"const4s -1 masked", 4, {DW_OP_const4s, 0xff, 0xff, 0xff, 0xff}, 0xffffffff,
     DWARF_VALUE_MEMORY, nullptr},
    {"const8u masked to 2", 2, {DW_OP_const8u, 1, 2, 3, 4, 5, 6, 7, 8}, 0x0201,
     DWARF_VALUE_MEMORY, nullptr},
    {"const8s", 8, {DW_OP_const8s, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, ~ULONGEST(0),
     DWARF_VALUE_MEMORY, nullptr},
    {"constu", 4, {DW_OP_constu, 0xe5, 0x8e, 0x26}, 624485, DWARF_VALUE_MEMORY, nullptr},
    {"consts", 8, {DW_OP_consts, 0xc0, 0xbb, 0x78}, ULONGEST(-123456), DWARF_VALUE_MEMORY, nullptr},
    {"uleb past 64 bits", 8,
     {DW_OP_constu, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}, ~ULONGEST(0),
     DWARF_VALUE_MEMORY, nullptr},
    {"addr relocated", 4, {DW_OP_addr, 0x00, 0x10, 0, 0}, 0x101000, DWARF_VALUE_MEMORY, nullptr},
    {"addr of size 2, relocation masked", 2, {DW_OP_addr, 0x34, 0x12}, 0x1234, DWARF_VALUE_MEMORY,
     nullptr},
    {"addr of size 8", 8, {DW_OP_addr, 1, 0, 0, 0, 0, 0, 0, 0}, 0x100001, DWARF_VALUE_MEMORY, nullptr},
    {"addr of size 8 cut", 8, {DW_OP_addr, 1, 0, 0, 0}, 0, DWARF_VALUE_MEMORY,
     "execute_stack_op: Corrupted DWARF expression."},
    {"addr as tls offset", 4, {DW_OP_addr, 0x08, 0, 0, 0, DW_OP_ZUK_push_tls_address}, 0x40008,
     DWARF_VALUE_MEMORY, nullptr},
    // Registers.
    {"reg alone", 4, {DW_OP_reg0 + 3}, 3, DWARF_VALUE_REGISTER, nullptr},
    {"reg then lit", 4, {DW_OP_reg0 + 3, DW_OP_lit0}, 0, DWARF_VALUE_MEMORY,
     "DWARF-2 expression error: DW_OP_reg operations must be used either alone or in conjuction "
     "with DW_OP_piece or DW_OP_bit_piece."},
    {"regx", 4, {DW_OP_regx, 0x81, 0x01}, 129, DWARF_VALUE_REGISTER, nullptr},
    {"regx then uninit", 4, {DW_OP_regx, 3, DW_OP_ZUK_uninit}, 0, DWARF_VALUE_MEMORY,
     "DWARF-2 expression error: `DW_OP_regx' operations must be used either alone or in "
     "conjuction with DW_OP_piece or DW_OP_bit_piece."},
    {"breg", 4, {DW_OP_breg0 + 2, 0x7c}, 0x1020 - 4, DWARF_VALUE_MEMORY, nullptr},
    {"bregx", 4, {DW_OP_bregx, 5, 8}, 0x1058, DWARF_VALUE_MEMORY, nullptr},
    {"fbreg over sp", 4, {DW_OP_fbreg, 0x10}, 0x10d0 + 0x10, DWARF_VALUE_MEMORY, nullptr},
    {"call_frame_cfa", 4, {DW_OP_call_frame_cfa, DW_OP_plus_uconst, 4}, 0x8004,
     DWARF_VALUE_MEMORY, nullptr},
    // Stack operations.
    {"dup", 4, {DW_OP_lit5, DW_OP_dup, DW_OP_plus}, 10, DWARF_VALUE_MEMORY, nullptr},
    {"drop", 4, {DW_OP_lit5, DW_OP_lit6, DW_OP_drop}, 5, DWARF_VALUE_MEMORY, nullptr},
    {"drop empty", 4, {DW_OP_drop}, 0, DWARF_VALUE_MEMORY, "dwarf expression stack underflow"},
    {"pick", 4, {DW_OP_lit1, DW_OP_lit2, DW_OP_lit3, DW_OP_pick, 2}, 1, DWARF_VALUE_MEMORY,
     nullptr},
    {"pick too deep", 4, {DW_OP_lit1, DW_OP_lit2, DW_OP_pick, 5}, 0, DWARF_VALUE_MEMORY,
     "Asked for position 5 of stack, stack only has 2 elements on it."},
    {"over", 4, {DW_OP_lit1, DW_OP_lit2, DW_OP_over}, 1, DWARF_VALUE_MEMORY, nullptr},
    {"swap", 4, {DW_OP_lit1, DW_OP_lit2, DW_OP_swap, DW_OP_minus}, 1, DWARF_VALUE_MEMORY, nullptr},
    {"swap short", 4, {DW_OP_lit1, DW_OP_swap}, 0, DWARF_VALUE_MEMORY,
     "Not enough elements for DW_OP_swap. Need 2, have 1."},
    {"rot", 4, {DW_OP_lit1, DW_OP_lit2, DW_OP_lit3, DW_OP_rot, DW_OP_drop, DW_OP_drop}, 3,
     DWARF_VALUE_MEMORY, nullptr},
    {"rot top becomes second", 4, {DW_OP_lit1, DW_OP_lit2, DW_OP_lit3, DW_OP_rot}, 2,
     DWARF_VALUE_MEMORY, nullptr},
    {"rot short", 4, {DW_OP_lit1, DW_OP_lit2, DW_OP_rot}, 0, DWARF_VALUE_MEMORY,
     "Not enough elements for DW_OP_rot. Need 3, have 2."},
    // Memory.
    {"deref", 4, {DW_OP_const2u, 0x00, 0x20, DW_OP_deref}, 0x44332211, DWARF_VALUE_MEMORY, nullptr},
    {"deref_size 2", 4, {DW_OP_const2u, 0x00, 0x20, DW_OP_deref_size, 2}, 0x2211,
     DWARF_VALUE_MEMORY, nullptr},
    {"deref_size 9", 4, {DW_OP_const2u, 0x00, 0x20, DW_OP_deref_size, 9}, 0, DWARF_VALUE_MEMORY,
     "That operation is not available on integers of more than 8 bytes."},
    {"deref unreadable", 4, {DW_OP_lit0, DW_OP_deref}, 0, DWARF_VALUE_MEMORY,
     "Cannot access memory at address 0x0"},
    // One-operand arithmetic.
    {"0 - 1 wraps", 4, {DW_OP_lit0, DW_OP_lit1, DW_OP_minus}, 0xffffffff, DWARF_VALUE_MEMORY,
     nullptr},
    {"abs of -1", 4, {DW_OP_lit0, DW_OP_lit1, DW_OP_minus, DW_OP_abs}, 1, DWARF_VALUE_MEMORY,
     nullptr},
    {"abs of positive", 4, {DW_OP_lit7, DW_OP_abs}, 7, DWARF_VALUE_MEMORY, nullptr},
    {"neg", 2, {DW_OP_lit1, DW_OP_neg}, 0xffff, DWARF_VALUE_MEMORY, nullptr},
    {"not", 8, {DW_OP_lit0, DW_OP_not}, ~ULONGEST(0), DWARF_VALUE_MEMORY, nullptr},
    // Two-operand arithmetic: A below, B on top.
    {"and", 4, {DW_OP_lit12, DW_OP_lit10, DW_OP_and}, 8, DWARF_VALUE_MEMORY, nullptr},
    {"or", 4, {DW_OP_lit12, DW_OP_lit10, DW_OP_or}, 14, DWARF_VALUE_MEMORY, nullptr},
    {"xor", 4, {DW_OP_lit12, DW_OP_lit10, DW_OP_xor}, 6, DWARF_VALUE_MEMORY, nullptr},
    {"mul wraps", 4, {DW_OP_const4u, 0, 0, 1, 0, DW_OP_dup, DW_OP_mul}, 0, DWARF_VALUE_MEMORY,
     nullptr},
    {"div signed", 4, {DW_OP_const1s, 0xf9, DW_OP_lit2, DW_OP_div}, 0xfffffffd,
     DWARF_VALUE_MEMORY, nullptr},
    {"div by zero", 4, {DW_OP_lit1, DW_OP_lit0, DW_OP_div}, 0, DWARF_VALUE_MEMORY,
     "Division by zero"},
    {"div most negative by -1 wraps (8)", 8,
     {DW_OP_const8u, 0, 0, 0, 0, 0, 0, 0, 0x80, DW_OP_const1s, 0xff, DW_OP_div},
     ULONGEST(1) << 63, DWARF_VALUE_MEMORY, nullptr},
    {"div most negative by -1 wraps (4)", 4,
     {DW_OP_const4u, 0, 0, 0, 0x80, DW_OP_const1s, 0xff, DW_OP_div}, 0x80000000,
     DWARF_VALUE_MEMORY, nullptr},
    {"mod unsigned", 4, {DW_OP_const1s, 0xff, DW_OP_lit10, DW_OP_mod}, 0xffffffffu % 10,
     DWARF_VALUE_MEMORY, nullptr},
    {"mod by zero", 4, {DW_OP_lit1, DW_OP_lit0, DW_OP_mod}, 0, DWARF_VALUE_MEMORY,
     "Division by zero"},
    {"shl", 4, {DW_OP_lit1, DW_OP_lit31, DW_OP_shl}, 0x80000000, DWARF_VALUE_MEMORY, nullptr},
    {"shl by 64", 8, {DW_OP_lit1, DW_OP_const1u, 64, DW_OP_shl}, 0, DWARF_VALUE_MEMORY, nullptr},
    {"shr by 200", 8, {DW_OP_lit0, DW_OP_not, DW_OP_const1u, 200, DW_OP_shr}, 0,
     DWARF_VALUE_MEMORY, nullptr},
    {"shr zero fill", 4, {DW_OP_const1s, 0x80, DW_OP_lit4, DW_OP_shr}, 0x0ffffff8,
     DWARF_VALUE_MEMORY, nullptr},
    {"shra sign fill", 4, {DW_OP_const1s, 0x80, DW_OP_lit4, DW_OP_shra}, 0xfffffff8,
     DWARF_VALUE_MEMORY, nullptr},
    {"shra negative by 64", 8, {DW_OP_const1s, 0x80, DW_OP_const1u, 64, DW_OP_shra},
     ~ULONGEST(0), DWARF_VALUE_MEMORY, nullptr},
    {"shra positive by 99", 8, {DW_OP_lit9, DW_OP_const1u, 99, DW_OP_shra}, 0, DWARF_VALUE_MEMORY,
     nullptr},
    {"lt", 4, {DW_OP_lit1, DW_OP_lit2, DW_OP_lt}, 1, DWARF_VALUE_MEMORY, nullptr},
    {"lt reversed", 4, {DW_OP_lit2, DW_OP_lit1, DW_OP_lt}, 0, DWARF_VALUE_MEMORY, nullptr},
    {"lt signed", 4, {DW_OP_const1s, 0xff, DW_OP_lit0, DW_OP_lt}, 1, DWARF_VALUE_MEMORY, nullptr},
    {"le", 4, {DW_OP_lit2, DW_OP_lit2, DW_OP_le}, 1, DWARF_VALUE_MEMORY, nullptr},
    {"gt", 4, {DW_OP_lit2, DW_OP_lit2, DW_OP_gt}, 0, DWARF_VALUE_MEMORY, nullptr},
    {"ge", 4, {DW_OP_lit0, DW_OP_const1s, 0xff, DW_OP_ge}, 1, DWARF_VALUE_MEMORY, nullptr},
    {"eq", 4, {DW_OP_lit3, DW_OP_lit3, DW_OP_eq}, 1, DWARF_VALUE_MEMORY, nullptr},
    {"ne", 4, {DW_OP_lit3, DW_OP_lit3, DW_OP_ne}, 0, DWARF_VALUE_MEMORY, nullptr},
    {"plus on empty", 4, {DW_OP_plus}, 0, DWARF_VALUE_MEMORY,
     "Asked for position 0 of stack, stack only has 0 elements on it."},
    {"plus on one", 4, {DW_OP_lit1, DW_OP_plus}, 0, DWARF_VALUE_MEMORY,
     "Asked for position 0 of stack, stack only has 0 elements on it."},
    // Control flow.
    {"skip forward", 4, {DW_OP_lit1, DW_OP_skip, 1, 0, DW_OP_lit2}, 1, DWARF_VALUE_MEMORY, nullptr},
    {"skip to end", 4, {DW_OP_lit1, DW_OP_skip, 0, 1}, 1, DWARF_VALUE_MEMORY, nullptr},
    {"skip before start", 4, {DW_OP_lit1, DW_OP_skip, 0xf0, 0xff}, 0, DWARF_VALUE_MEMORY,
     "execute_stack_op: Corrupted DWARF expression."},
    {"bra taken", 4, {DW_OP_lit7, DW_OP_lit1, DW_OP_bra, 1, 0, DW_OP_lit2}, 7, DWARF_VALUE_MEMORY,
     nullptr},
    {"bra not taken pops", 4, {DW_OP_lit7, DW_OP_lit0, DW_OP_bra, 1, 0, DW_OP_lit2}, 2,
     DWARF_VALUE_MEMORY, nullptr},
    {"bra before start", 4, {DW_OP_lit1, DW_OP_bra, 0xfa, 0xff}, 0, DWARF_VALUE_MEMORY,
     "execute_stack_op: Corrupted DWARF expression."},
    // A counted loop: 5 down to 0, summing into the second entry.
    {"loop", 4,
     {DW_OP_lit0, DW_OP_lit5,                                  // sum n
      DW_OP_dup, DW_OP_rot, DW_OP_plus, DW_OP_swap,            // sum+n n
      DW_OP_lit1, DW_OP_minus, DW_OP_dup, DW_OP_bra, 0xf6, 0xff, // n-1, back while non-zero
      DW_OP_drop},
     15, DWARF_VALUE_MEMORY, nullptr},
    {"nop", 4, {DW_OP_nop, DW_OP_lit3, DW_OP_nop}, 3, DWARF_VALUE_MEMORY, nullptr},
    // Locations.
    {"stack_value", 4, {DW_OP_lit9, DW_OP_stack_value}, 9, DWARF_VALUE_STACK, nullptr},
    {"stack_value then lit", 4, {DW_OP_lit9, DW_OP_stack_value, DW_OP_lit1}, 0,
     DWARF_VALUE_MEMORY,
     "DWARF-2 expression error: `DW_OP_stack_value' operations must be used either alone or in "
     "conjuction with DW_OP_piece or DW_OP_bit_piece."},
    {"implicit_value short", 4, {DW_OP_implicit_value, 8, 1, 2, 3, 4}, 0, DWARF_VALUE_MEMORY,
     "DW_OP_implicit_value: too few bytes available."},
    {"uninit not last", 4, {DW_OP_reg0 + 1, DW_OP_ZUK_uninit, DW_OP_nop}, 0, DWARF_VALUE_MEMORY,
     "DWARF-2 expression error: DW_OP_ZUK_uninit must always be the very last op."},
    // Calls.
    {"call2", 4, {DW_OP_lit1, DW_OP_call2, 0x10, 0, DW_OP_plus}, 1 + 40, DWARF_VALUE_MEMORY,
     nullptr},
    {"call4", 4, {DW_OP_call4, 0x10, 0, 0, 0}, 40, DWARF_VALUE_MEMORY, nullptr},
    {"call cycle", 4, {DW_OP_call2, 0x20, 0}, 0, DWARF_VALUE_MEMORY,
     "DWARF-2 expression error: Loop detected (257)."},
    // Refused operations.
    {"xderef", 4, {DW_OP_lit0, DW_OP_lit0, DW_OP_xderef}, 0, DWARF_VALUE_MEMORY,
     "Unhandled dwarf expression opcode 0x18"},
    {"call_ref", 4, {DW_OP_call_ref, 0, 0, 0, 0}, 0, DWARF_VALUE_MEMORY,
     "Unhandled dwarf expression opcode 0x9a"},
    {"form_tls_address", 4, {DW_OP_lit0, DW_OP_form_tls_address}, 0, DWARF_VALUE_MEMORY,
     "Unhandled dwarf expression opcode 0x9b"},
    {"DWARF 5 entry value", 4, {0xa3, 1, DW_OP_reg0}, 0, DWARF_VALUE_MEMORY,
     "Unhandled dwarf expression opcode 0xa3"},
    {"vendor entry value", 4, {0xf3, 1, DW_OP_reg0}, 0, DWARF_VALUE_MEMORY,
     "Unhandled dwarf expression opcode 0xf3"},
    {"unassigned 0x01", 4, {0x01}, 0, DWARF_VALUE_MEMORY, "Unhandled dwarf expression opcode 0x1"},
};

TEST_F(DwarfExprTest, CasesTable) {
  // Bytes 0x11, 0x22, 0x33 and so on from 0x2000. All differ, so a dereference shows both its
  // width and its byte order: four bytes give 0x44332211 and two give 0x2211. The sixteenth
  // product is 0x110, and the cast keeps 0x10.
  for (int i = 0; i < 16; i++)
    frame->mem[0x2000 + i] = static_cast<kvt_byte>(0x11 * (i + 1));
  // Pushes 40, which the call2 row adds to the 1 it pushed before the call, giving 41.
  frame->dies[0x10] = {DW_OP_const1u, 40};
  // Calls itself, for the row that expects the recursion to be stopped.
  frame->dies[0x20] = {DW_OP_call2, 0x20, 0};
  for (const expr_case &c : cases) {
    SCOPED_TRACE(c.what);
    dwarf_expr_context *ctx = nullptr;
    std::string err = eval(c.code, c.addr_size, &ctx);
    // In these rows eval() has already freed the context and ctx is still null, so the loop must
    // move on before the checks below.
    if (c.error != nullptr) {
      EXPECT_EQ(err, c.error);
      continue;
    }
    // Has to be an assertion that ends the test: after an unexpected error ctx is null and the
    // next line would dereference it.
    ASSERT_EQ(err, "");
    EXPECT_EQ(ctx->location, c.location);
    EXPECT_EQ(ctx->num_pieces(), 0);
    // Fetching from an empty stack raises an error, and nothing here would catch it, so the depth
    // is settled first. This is also why expressions that leave no stack entry, such as an
    // implicit value or pieces, have tests of their own.
    ASSERT_GE(ctx->stack_len(), 1);
    EXPECT_EQ(dwarf_expr_fetch(ctx, 0), c.top);
    free_dwarf_expr_context(ctx);
  }
}

// No bytes at all is a valid expression. It leaves the starting state: a memory location, no
// entries, no pieces and the value marked initialized. An error comes only when something is
// fetched from it.
TEST_F(DwarfExprTest, EmptyExpression) {
  dwarf_expr_context *ctx = nullptr;
  ASSERT_EQ(eval({}, 4, &ctx), "");
  EXPECT_EQ(ctx->location, DWARF_VALUE_MEMORY);
  EXPECT_EQ(ctx->stack_len(), 0);
  EXPECT_EQ(ctx->num_pieces(), 0);
  EXPECT_EQ(ctx->initialized, 1);
  EXPECT_EQ(error_of([&] { dwarf_expr_fetch(ctx, 0); }),
            "Asked for position 0 of stack, stack only has 0 elements on it.");
  free_dwarf_expr_context(ctx);
}

TEST_F(DwarfExprTest, OperandsInTargetByteOrder) {
  dwarf_expr_context *ctx = nullptr;
  // Both operands read differently the other way round: 0xff, 0xfe is -2 here but would be -257 in
  // little-endian order, and the first constant would be 0x78563412. The signed one was pushed
  // last, so it is at position 0.
  ASSERT_EQ(eval({DW_OP_const4u, 0x12, 0x34, 0x56, 0x78, DW_OP_const2s, 0xff, 0xfe}, 4, &ctx,
                 value_test::be()),
            "");
  EXPECT_EQ(dwarf_expr_fetch(ctx, 0), 0xfffffffeu);
  EXPECT_EQ(dwarf_expr_fetch(ctx, 1), 0x12345678u);
  free_dwarf_expr_context(ctx);
}

// DW_OP_ZUK_uninit is allowed after DW_OP_reg3, though the table shows it refused after
// DW_OP_regx. It clears the initialized flag and leaves the register location and number alone.
TEST_F(DwarfExprTest, UninitAfterRegister) {
  dwarf_expr_context *ctx = nullptr;
  ASSERT_EQ(eval({DW_OP_reg0 + 3, DW_OP_ZUK_uninit}, 4, &ctx), "");
  EXPECT_EQ(ctx->location, DWARF_VALUE_REGISTER);
  EXPECT_EQ(ctx->initialized, 0);
  EXPECT_EQ(dwarf_expr_fetch(ctx, 0), 3u);
  free_dwarf_expr_context(ctx);
}

TEST_F(DwarfExprTest, FrameAndCfaAddressesAreInStackMemory) {
  dwarf_expr_context *ctx = nullptr;
  // Positions count from the top: 0 is the literal, 1 the copy, 2 the CFA and 3 the frame base
  // address, 0x10d0 + 8. The literal is there to show that the flag belongs to the entry and not
  // to the whole stack.
  ASSERT_EQ(eval({DW_OP_fbreg, 8, DW_OP_call_frame_cfa, DW_OP_dup, DW_OP_lit1}, 4, &ctx), "");
  EXPECT_EQ(ctx->stack_len(), 4);
  EXPECT_EQ(dwarf_expr_fetch_in_stack_memory(ctx, 0), 0);
  EXPECT_EQ(dwarf_expr_fetch_in_stack_memory(ctx, 1), 1); // the flag travels with dup
  EXPECT_EQ(dwarf_expr_fetch_in_stack_memory(ctx, 2), 1);
  EXPECT_EQ(dwarf_expr_fetch_in_stack_memory(ctx, 3), 1);
  EXPECT_EQ(dwarf_expr_fetch(ctx, 3), 0x10d8u);
  free_dwarf_expr_context(ctx);
}

// Addresses made from the stack pointer are stack memory too (so their
// reads go through the stack cache); other registers' are not.
TEST_F(DwarfExprTest, StackPointerAddressesAreInStackMemory) {
  // Register 13 is the stack pointer here, reached both by DW_OP_breg13 and by DW_OP_bregx with 13
  // as its operand. The offset may be negative, as 0x7c is -4, and the address still counts as
  // stack memory.
  const struct {
    bytes code;
    int in_stack;
  } rows[] = {
      {{DW_OP_breg0 + 13, 8}, 1},
      {{DW_OP_bregx, 13, 0x7c}, 1},
      {{DW_OP_breg0 + 11, 8}, 0},
      {{DW_OP_breg0, 0}, 0},
      {{DW_OP_bregx, 0, 4}, 0},
      {{DW_OP_breg0 + 13, 0, DW_OP_lit4, DW_OP_plus}, 0}, // arithmetic makes a plain value
  };
  for (const auto &row : rows) {
    dwarf_expr_context *ctx = nullptr;
    ASSERT_EQ(eval(row.code, 4, &ctx), "");
    EXPECT_EQ(dwarf_expr_fetch_in_stack_memory(ctx, 0), row.in_stack) << int(row.code[0]);
    free_dwarf_expr_context(ctx);
  }
}

TEST_F(DwarfExprTest, FrameBaseKinds) {
  dwarf_expr_context *ctx = nullptr;
  // A register frame base reads the register.
  frame->frame_base = {DW_OP_reg0 + 11};
  // The frame base is a register location, so the stack holds the number 11, which must be turned
  // into that register's value before the offset is added. 0x7e is -2, and the result is 0x10b0 -
  // 2 = 0x10ae.
  ASSERT_EQ(eval({DW_OP_fbreg, 0x7e}, 4, &ctx), "");
  EXPECT_EQ(dwarf_expr_fetch(ctx, 0), 0x10b0u - 2);
  EXPECT_EQ(ctx->stack_len(), 1);
  free_dwarf_expr_context(ctx);
  // What the frame base leaves on the stack goes; what was there stays.
  frame->frame_base = {DW_OP_lit1, DW_OP_lit2, DW_OP_breg0 + 13, 0};
  // The frame base expression leaves 1, 2 and 0x10d0. Its top is taken, all three are dropped and
  // 0x10d0 + 4 is pushed over the caller's 5, so two entries remain.
  ASSERT_EQ(eval({DW_OP_lit5, DW_OP_fbreg, 4}, 4, &ctx), "");
  ASSERT_EQ(ctx->stack_len(), 2);
  EXPECT_EQ(dwarf_expr_fetch(ctx, 0), 0x10d4u);
  EXPECT_EQ(dwarf_expr_fetch(ctx, 1), 5u);
  free_dwarf_expr_context(ctx);
  frame->frame_base = {DW_OP_lit4, DW_OP_stack_value};
  EXPECT_EQ(eval({DW_OP_fbreg, 0}, 4, nullptr),
            "Not implemented: computing frame base using explicit value operator");
  // A frame base defined through DW_OP_fbreg asks for itself again, and it ends in the same depth
  // error as a DIE that calls itself.
  frame->frame_base = {DW_OP_fbreg, 0};
  EXPECT_EQ(eval({DW_OP_fbreg, 0}, 4, nullptr), "DWARF-2 expression error: Loop detected (257).");
}

TEST_F(DwarfExprTest, Pieces) {
  dwarf_expr_context *ctx = nullptr;
  // Each piece operation closes the location described just before it. The fourth has nothing
  // before it and an empty stack, which makes that part optimized out rather than an error. The
  // vector is a named local, so its bytes still exist when the literal is checked below.
  const bytes code = {DW_OP_reg0 + 0, DW_OP_piece, 4,                      // register
                      DW_OP_const2u, 0x00, 0x30, DW_OP_piece, 2,           // memory
                      DW_OP_lit7, DW_OP_stack_value, DW_OP_bit_piece, 3, 5, // stack value
                      DW_OP_piece, 4,                                       // nothing: optimized out
                      DW_OP_implicit_value, 2, 0xaa, 0xbb, DW_OP_piece, 2}; // literal
  ASSERT_EQ(eval(code, 4, &ctx), "");
  ASSERT_EQ(ctx->num_pieces(), 5);
  EXPECT_EQ(ctx->pieces[0].location, DWARF_VALUE_REGISTER);
  EXPECT_EQ(ctx->pieces[0].v.regno, 0u);
  // Piece sizes are kept in bits, so the operand 4 of DW_OP_piece is stored as 32. DW_OP_bit_piece
  // gives bits already, so its 3 and 5 are stored unchanged as size and offset.
  EXPECT_EQ(ctx->pieces[0].size, 32u);
  EXPECT_EQ(ctx->pieces[1].location, DWARF_VALUE_MEMORY);
  EXPECT_EQ(ctx->pieces[1].v.mem.addr, 0x3000u);
  EXPECT_EQ(ctx->pieces[1].size, 16u);
  EXPECT_EQ(ctx->pieces[2].location, DWARF_VALUE_STACK);
  EXPECT_EQ(ctx->pieces[2].v.value, 7u);
  EXPECT_EQ(ctx->pieces[2].size, 3u);
  EXPECT_EQ(ctx->pieces[2].offset, 5u);
  EXPECT_EQ(ctx->pieces[3].location, DWARF_VALUE_OPTIMIZED_OUT);
  EXPECT_EQ(ctx->pieces[4].location, DWARF_VALUE_LITERAL);
  EXPECT_EQ(ctx->pieces[4].v.literal.length, 2u);
  EXPECT_EQ(ctx->pieces[4].v.literal.data[1], 0xbb);
  EXPECT_EQ(ctx->stack_len(), 0); // each piece popped what it used
  free_dwarf_expr_context(ctx);
}

TEST_F(DwarfExprTest, ImplicitValueIsTheLiteral) {
  dwarf_expr_context *ctx = nullptr;
  const bytes code = {DW_OP_implicit_value, 3, 1, 2, 3};
  ASSERT_EQ(eval(code, 4, &ctx), "");
  EXPECT_EQ(ctx->location, DWARF_VALUE_LITERAL);
  // The length is in bytes, unlike the size of a piece, and the value is described by the context
  // instead of being pushed.
  EXPECT_EQ(ctx->len, 3u);
  EXPECT_EQ(ctx->stack_len(), 0);
  free_dwarf_expr_context(ctx);
}

// Every cut inside an operation's operands is an error, never a read past
// the end: the LEB128 readers name themselves, fixed-size operands and
// implicit values say so too.
TEST_F(DwarfExprTest, TruncatedOperandsAtEveryCut) {
  // The prefix is never cut; it puts on the stack what the operation needs, so that the whole form
  // can run. The operation starts with its opcode, and the bytes after it are operands.
  struct cut_case {
    bytes prefix, op;
  };
  const char *fixed = "execute_stack_op: Corrupted DWARF expression.";
  const char *uleb = "read_uleb128: Corrupted DWARF expression.";
  const char *sleb = "read_sleb128: Corrupted DWARF expression.";
  // The message at index i belongs to the cut that keeps i + 1 bytes of the operation. For
  // DW_OP_bregx with 0x81, 0, 0x81, 1, keeping one or two bytes stops inside the register number
  // and the unsigned reader fails; keeping three or four completes the number and the signed
  // reader fails on the offset.
  const std::vector<std::pair<cut_case, std::vector<const char *>>> ops = {
      {{{}, {DW_OP_addr, 1, 2, 3, 4}}, {fixed, fixed, fixed, fixed}},
      {{{}, {DW_OP_const1u, 1}}, {fixed}},
      {{{}, {DW_OP_const2s, 1, 2}}, {fixed, fixed}},
      {{{}, {DW_OP_const4u, 1, 2, 3, 4}}, {fixed, fixed, fixed, fixed}},
      {{{}, {DW_OP_const8s, 1, 2, 3, 4, 5, 6, 7, 8}}, std::vector<const char *>(8, fixed)},
      {{{}, {DW_OP_constu, 0x80, 0x80, 1}}, {uleb, uleb, uleb}},
      {{{}, {DW_OP_consts, 0xff, 0x7f}}, {sleb, sleb}},
      {{{}, {DW_OP_regx, 0x85, 1}}, {uleb, uleb}},
      {{{}, {DW_OP_breg0 + 1, 0x90, 1}}, {sleb, sleb}},
      {{{}, {DW_OP_bregx, 0x81, 0, 0x81, 1}}, {uleb, uleb, sleb, sleb}},
      {{{}, {DW_OP_fbreg, 0x81, 1}}, {sleb, sleb}},
      {{{DW_OP_lit1}, {DW_OP_pick, 0}}, {fixed}},
      {{{DW_OP_const2u, 0x00, 0x20}, {DW_OP_deref_size, 4}}, {fixed}},
      {{{DW_OP_lit1}, {DW_OP_plus_uconst, 0x80, 1}}, {uleb, uleb}},
      {{{}, {DW_OP_skip, 0, 0}}, {fixed, fixed}},
      {{{DW_OP_lit1}, {DW_OP_bra, 0, 0}}, {fixed, fixed}},
      {{{DW_OP_lit1}, {DW_OP_piece, 0x84, 0}}, {uleb, uleb}},
      {{{DW_OP_lit1}, {DW_OP_bit_piece, 0x88, 0, 0x80, 0}}, {uleb, uleb, uleb, uleb}},
      {{{}, {DW_OP_call2, 0x10, 0}}, {fixed, fixed}},
      {{{}, {DW_OP_call4, 0x10, 0, 0, 0}}, {fixed, fixed, fixed, fixed}},
      {{{}, {DW_OP_implicit_value, 0x82, 0, 1, 2}},
       {uleb, uleb, "DW_OP_implicit_value: too few bytes available.",
        "DW_OP_implicit_value: too few bytes available."}},
  };
  // The uncut calls need a DIE to run, and the uncut DW_OP_deref_size needs four readable bytes at
  // 0x2000. Without them the whole-operation check below would fail.
  frame->dies[0x10] = {DW_OP_lit0};
  for (int i = 0; i < 4; i++)
    frame->mem[0x2000 + i] = 0;
  for (const auto &[c, errors] : ops) {
    SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << int(c.op[0]));
    // The whole operation runs.
    bytes whole = c.prefix;
    whole.insert(whole.end(), c.op.begin(), c.op.end());
    // Shows that the complete bytes are valid, so an error from a shortened copy comes from the
    // cut and not from the operation.
    EXPECT_EQ(eval(whole, 4, nullptr), "");
    // One message for each possible cut. It ends the test on a mismatch, since errors[cut - 1]
    // below would otherwise index past a list that is too short.
    ASSERT_EQ(errors.size(), c.op.size() - 1);
    // Starts at 1 to keep the opcode; with 0 just the prefix would be left, which is a valid
    // expression and gives no error.
    for (size_t cut = 1; cut < c.op.size(); cut++) {
      SCOPED_TRACE(testing::Message() << "cut after " << cut);
      bytes code = c.prefix;
      code.insert(code.end(), c.op.begin(), c.op.begin() + cut);
      // Exactly sized, so the sanitizer sees any read past it.
      EXPECT_EQ(eval(code, 4, nullptr), errors[cut - 1]);
    }
  }
}

TEST_F(DwarfExprTest, StepLimitEndsSkipLoops) {
  dwarf_expr_context *ctx = make(4, value_test::le());
  // Must be set before the evaluation, which is why the context comes from make() and not eval().
  // The low limit ends the loop quickly, and the error text repeats the number.
  ctx->max_steps = 1000;
  // The offset is -3, counted from index 3 where the operand ends, so it jumps to its own opcode
  // for ever. The stack never changes and nothing recurses, so neither underflow nor the depth
  // check would end it.
  const bytes code = {DW_OP_skip, 0xfd, 0xff};
  EXPECT_EQ(error_of([&] { dwarf_expr_eval(ctx, code.data(), code.size()); }),
            "DWARF-2 expression error: too many operations (1000).");
  free_dwarf_expr_context(ctx);
}

TEST_F(DwarfExprTest, MissingCallbackRefusesItsOperation) {
  dwarf_expr_context *ctx = make(4, value_test::le());
  // An operation whose callback is null has to be refused with the text of an unknown opcode, here
  // 0x91 for DW_OP_fbreg, instead of calling through the null pointer.
  ctx->get_frame_base_block = nullptr;
  const bytes code = {DW_OP_fbreg, 0};
  EXPECT_EQ(error_of([&] { dwarf_expr_eval(ctx, code.data(), code.size()); }),
            "Unhandled dwarf expression opcode 0x91");
  free_dwarf_expr_context(ctx);
}

TEST_F(DwarfExprTest, StackGrowsPastItsFirstRoom) {
  dwarf_expr_context *ctx = nullptr;
  bytes code;
  // The literal operations reach from 0 to 31, so the values repeat every 32 pushes. The first
  // push ends up at position 99 with value 0 and the last at position 0 with 99 % 32 = 3; checking
  // both ends shows that growing keeps the old entries and their order.
  for (int i = 0; i < 100; i++)
    code.push_back(static_cast<kvt_byte>(DW_OP_lit0 + i % 32));
  ASSERT_EQ(eval(code, 4, &ctx), "");
  EXPECT_EQ(ctx->stack_len(), 100);
  EXPECT_EQ(dwarf_expr_fetch(ctx, 99), 0u);
  EXPECT_EQ(dwarf_expr_fetch(ctx, 0), 99u % 32);
  free_dwarf_expr_context(ctx);
}

TEST_F(DwarfExprTest, Leb128Readers) {
  const kvt_byte neg[] = {0x7f};
  LONGEST s;
  // The readers return the position just past the last byte used. 0x7f has no continuation bit,
  // and its bit 6 is the sign, so the seven one bits extend to -1.
  EXPECT_EQ(read_sleb128(neg, neg + 1, &s), neg + 1);
  EXPECT_EQ(s, -1);
  // Nine bytes: the sign fill starts at bit 63.
  const kvt_byte wide[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40};
  // Eight bytes add nothing but 56 bits of shift, and 0x40 << 56 sets bit 62. Without the fill of
  // the one bit left above it the result would be 2^62 instead of -2^62.
  EXPECT_EQ(read_sleb128(wide, wide + 9, &s), wide + 9);
  EXPECT_EQ(s, INT64_MIN / 2); // bit 62 set, and bit 63 by sign fill
  ULONGEST u;
  // Start and end are equal, so there is no byte to read, although the array behind the pointer
  // does hold one. Both readers must test the end before they take the first byte.
  EXPECT_EQ(error_of([&] { read_uleb128(neg, neg, &u); }),
            "read_uleb128: Corrupted DWARF expression.");
  EXPECT_EQ(error_of([&] { read_sleb128(neg, neg, &s); }),
            "read_sleb128: Corrupted DWARF expression.");
}

} // namespace
