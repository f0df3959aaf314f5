// Agent bytecode: the constant encodings, the static analysis on code with
// jumps and stack faults, the emitters' limits and the listing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kvt/top.h"
#include "kvt/tracepoint/ax.h"
#include "kvt/ui-file.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

using Bytes = std::vector<unsigned>;

// Counterpart of expr_of: that one puts raw bytes into an expression, this one copies the first
// code_len bytes back out. The elements are unsigned, not unsigned char, so a failed comparison
// prints numbers.
Bytes code_of(const agent_expr *x) { return Bytes(x->code, x->code + x->code_len); }

// ax_simple appends one byte per call, and operands go in the same way as opcodes. That makes it
// possible to build cut-off or malformed code, which the regular emitters would not produce.
agent_expr_up expr_of(const Bytes &bytes) {
  agent_expr_up x(new_agent_expr(nullptr, 0));
  for (unsigned b : bytes)
    ax_simple(x.get(), static_cast<agent_op>(b));
  return x;
}

// Does not run the analysis, so the mask line shows only what is in the expression at this point.
std::string listing(agent_expr *x) {
  ui_file *f = mem_fileopen();
  ax_print(f, x);
  // The returned string is ours to free, so it is copied into r before xfree.
  char *s = ui_file_xstrdup(f, nullptr);
  std::string r(s);
  xfree(s);
  ui_file_delete(f);
  return r;
}

class AxTest : public KvtShell {
protected:
  // Static because the query hook is a plain function pointer and has no other way to hand its
  // text back to problem_of.
  static inline std::string problem;
  static int capture_problem(const char *format, va_list args) {
    char *text = xstrvprintf(format, args);
    // Only the first question is kept; a later one raised by the same problem does not replace it.
    if (problem.empty())
      problem = text;
    xfree(text);
    return 0; // do not quit
  }
  // The text of the internal problem BODY raised (its source position cut
  // off), else what error_of gives.  The problem's question goes to a hook
  // that answers no.
  template <typename F> static std::string problem_of(F &&body) {
    // The mode is set to "ask" just for this call, so that an internal problem reaches the hook as
    // a question. Afterwards it is set to "no", whatever it was before, while interactive_mode
    // gets its saved value back.
    run("maintenance set internal-error quit ask");
    enum auto_boolean saved_mode = interactive_mode;
    interactive_mode = AUTO_BOOLEAN_TRUE;
    deprecated_query_hook = capture_problem;
    problem.clear();
    // error_of returns the error as text and does not let it pass, so the lines that restore the
    // settings run in either case.
    std::string e = error_of(body);
    deprecated_query_hook = nullptr;
    interactive_mode = saved_mode;
    run("maintenance set internal-error quit no");
    size_t at = problem.find("internal-error: ");
    if (at == std::string::npos)
      return e;
    // 16 is the length of "internal-error: "; the result runs from there to the end of that line.
    at += 16;
    return problem.substr(at, problem.find('\n', at) - at);
  }
};

// The form is chosen by signed range, so 127 fits const8 but 128 already needs const16. Negative
// values carry an ext of the same width: -129 is stored as ff 7f, and ext 16 turns it back from
// 65407.
TEST_F(AxTest, ConstantsTakeTheShortestForm) {
  struct Case {
    int64_t value;
    Bytes code;
  } cases[] = {
      {0, {0x22, 0x00}},
      {127, {0x22, 0x7f}},
      {128, {0x23, 0x00, 0x80}},
      {-1, {0x22, 0xff, 0x16, 0x08}},
      {-128, {0x22, 0x80, 0x16, 0x08}},
      {-129, {0x23, 0xff, 0x7f, 0x16, 0x10}},
      {32767, {0x23, 0x7f, 0xff}},
      {32768, {0x24, 0x00, 0x00, 0x80, 0x00}},
      {-2147483648LL, {0x24, 0x80, 0x00, 0x00, 0x00, 0x16, 0x20}},
      {2147483647, {0x24, 0x7f, 0xff, 0xff, 0xff}},
      {2147483648LL, {0x25, 0, 0, 0, 0, 0x80, 0, 0, 0}},
      {-2147483649LL, {0x25, 0xff, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff}},
      // The most negative value: no sign extension after const64.
      {INT64_MIN, {0x25, 0x80, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    agent_expr_up x(new_agent_expr(nullptr, 0));
    ax_const_l(x.get(), c.value);
    EXPECT_EQ(code_of(x.get()), c.code) << c.value;
  }
}

// Heights are counted from an empty stack. A lone add takes two values, so the low is -2, and
// pushes one, so the end is -1. With two paths, if_goto reaches offset 7 at height 0 while the
// const8 on the other path arrives at height 1, which is the mismatch.
TEST_F(AxTest, AnalysisOfJumpsAndHeights) {
  struct Case {
    const char *what;
    Bytes code;
    agent_fault fault;
    // widest is in bits. These figures also cover code seen before a fault: the jump into the
    // const32 operand still reports 32, so that instruction was counted before the target was
    // rejected.
    int low, peak, end, widest;
  } cases[] = {
      {"empty code", {}, agent_fault_none, 0, 0, 0, 0},
      {"goto the next instruction", {0x21, 0x00, 0x03, 0x27}, agent_fault_none, 0, 0, 0, 0},
      {"ends in a backward goto", {0x22, 0x01, 0x29, 0x21, 0x00, 0x00},
       agent_fault_none, 0, 1, 0, 8},
      {"backward goto at another height", {0x22, 0x01, 0x21, 0x00, 0x00},
       agent_fault_height_mismatch, 0, 1, 0, 8},
      {"if_goto into a const32 operand",
       {0x22, 0x01, 0x20, 0x00, 0x06, 0x24, 0, 0, 0, 1, 0x27},
       agent_fault_bad_jump, 0, 1, 0, 32},
      {"jump past the end", {0x21, 0x00, 0x09}, agent_fault_bad_jump, 0, 0, 0, 0},
      {"code after goto nobody jumps to", {0x21, 0x00, 0x04, 0x27, 0x27},
       agent_fault_dead_code, 0, 0, 0, 0},
      {"code after goto that a jump reaches",
       {0x22, 0x01, 0x20, 0x00, 0x08, 0x21, 0x00, 0x08, 0x27},
       agent_fault_none, 0, 1, 0, 8},
      {"two paths, two heights",
       {0x22, 0x01, 0x20, 0x00, 0x07, 0x22, 0x02, 0x27},
       agent_fault_height_mismatch, 0, 1, 0, 8},
      {"a lone add", {0x02}, agent_fault_none, -2, 0, -1, 0},
      {"opcode 0", {0x00}, agent_fault_bad_opcode, 0, 0, 0, 0},
      {"opcode 0x2f", {0x22, 0x01, 0x2f}, agent_fault_bad_opcode, 0, 1, 0, 8},
      {"opcode 0x31", {0x31}, agent_fault_bad_opcode, 0, 0, 0, 0},
      {"const8 without operand", {0x22}, agent_fault_incomplete, 0, 0, 0, 0},
      {"reg with half an operand", {0x26, 0x00}, agent_fault_incomplete, 0, 0, 0, 0},
      {"widest datum", {0x22, 0x00, 0x1a, 0x17, 0x29}, agent_fault_none, 0, 1, 0, 64},
      {"dup and swap", {0x22, 0x00, 0x28, 0x2b, 0x29, 0x29}, agent_fault_none, 0, 2, 0, 8},
      // The code after end is analysed like any other.
      {"after end", {0x27, 0x29}, agent_fault_none, -1, 0, -1, 0},
  };
  for (const Case &c : cases) {
    agent_expr_up x = expr_of(c.code);
    ax_reqs(x.get());
    EXPECT_EQ(x->fault, c.fault) << c.what;
    EXPECT_EQ(x->low_height, c.low) << c.what;
    EXPECT_EQ(x->peak_height, c.peak) << c.what;
    // The final height is compared only for code that passed; the other figures are checked for
    // faulty code as well.
    if (c.fault == agent_fault_none) {
      EXPECT_EQ(x->end_height, c.end) << c.what;
    }
    EXPECT_EQ(x->widest_datum, c.widest) << c.what;
  }
}

TEST_F(AxTest, RegistersReadJoinTheMask) {
  agent_expr_up x(new_agent_expr(nullptr, 0));
  // 17 is 2 * 8 + 1, so the mask grows to three bytes and bit 1 of the last one is set.
  ax_reg_mask(x.get(), 17);
  EXPECT_EQ(Bytes(x->reg_mask, x->reg_mask + x->reg_mask_len), (Bytes{0x00, 0x00, 0x02}));

  // reg operands count even when the analysis stops at a later fault.
  agent_expr_up y = expr_of({0x26, 0x00, 0x03, 0x26, 0x00, 0x0b, 0x00});
  // The operands name registers 3 and 11, which are bit 3 of the first and of the second byte,
  // before opcode 0 stops the analysis.
  ax_reqs(y.get());
  EXPECT_EQ(y->fault, agent_fault_bad_opcode);
  EXPECT_EQ(Bytes(y->reg_mask, y->reg_mask + y->reg_mask_len), (Bytes{0x08, 0x08}));
}

TEST_F(AxTest, CollectionChecksAfterTheAnalysis) {
  auto check = [](const Bytes &code) -> std::string {
    agent_expr_up x = expr_of(code);
    ax_reqs(x.get());
    // problem_of serves both kinds of failure: excessive height is an ordinary error and comes
    // back with its "error: " prefix, while the other two are internal problems.
    return problem_of([&] { report_agent_reqs_errors(x.get()); });
  };
  Bytes twenty, twenty_one;
  // Each const8 pushes one value and none is popped, so the peak equals the number of rounds: 20
  // is accepted and 21 refused.
  for (int i = 0; i < 20; i++)
    twenty.insert(twenty.end(), {0x22, 0x01});
  twenty_one = twenty;
  twenty_one.insert(twenty_one.end(), {0x22, 0x01});
  EXPECT_EQ(check(twenty), "");
  EXPECT_EQ(check(twenty_one), "error: Expression is too complicated.");
  EXPECT_EQ(check({0x02}), "expression has min height < 0");
  EXPECT_EQ(check({0x00}), "expression is malformed");
}

TEST_F(AxTest, EmittersRefuseOutOfRangeOperands) {
  agent_expr_up x(new_agent_expr(nullptr, 0));
  agent_expr *p = x.get();
  // The emitter checks only that the bit count fits its one-byte operand, so 255 is accepted
  // although a stack value has 64 bits.
  EXPECT_EQ(error_of([&] { ax_ext(p, 255); }), "");
  EXPECT_EQ(error_of([&] { ax_ext(p, 256); }),
            "error: KVT bug: ax-general (generic_ext): bit count out of range");
  EXPECT_EQ(error_of([&] { ax_zero_ext(p, 256); }),
            "error: KVT bug: ax-general (generic_ext): bit count out of range");
  EXPECT_EQ(error_of([&] { ax_trace_quick(p, 256); }),
            "error: KVT bug: ax-general (ax_trace_quick): size out of range for trace_quick");
  EXPECT_EQ(error_of([&] { ax_reg(p, 0x10000); }),
            "error: KVT bug: ax-general (ax_reg): register number out of range");
  EXPECT_EQ(error_of([&] { ax_const_d(p, 0); }),
            "error: KVT bug: ax-general (ax_const_d): floating point not supported yet");
  // Unlike the emitters above, ax_tsv reports through the internal problem path, so this needs
  // problem_of.
  EXPECT_EQ(problem_of([&] { ax_tsv(p, aop_getv, 0x10000); }),
            "ax-general (ax_tsv): variable number is 65536, out of range");
  // A fresh expression makes the offsets below start at 0. p has to be fetched again, since reset
  // frees the expression it pointed to.
  x.reset(new_agent_expr(nullptr, 0));
  p = x.get();
  // ax_goto returns the offset of the jump's operand, one past the opcode, for ax_label to fill in
  // once the target is known.
  int patch = ax_goto(p, aop_goto);
  EXPECT_EQ(patch, 1);
  EXPECT_EQ(error_of([&] { ax_label(p, patch, 0xffff); }),
            "error: KVT bug: ax-general (ax_label): label target out of range");
  // The refused label left the placeholder ff ff in place, so the same patch offset can still be
  // used.
  EXPECT_EQ(code_of(p), (Bytes{0x21, 0xff, 0xff}));
  ax_label(p, patch, 0xfffe);
  ax_tsv(p, aop_setv, 0x1234);
  ax_reg(p, 0xffff);
  EXPECT_EQ(code_of(p), (Bytes{0x21, 0xff, 0xfe, 0x2d, 0x12, 0x34, 0x26, 0xff, 0xff}));
}

TEST_F(AxTest, BufferGrowsByDoubling) {
  agent_expr_up x(new_agent_expr(nullptr, 0));
  EXPECT_EQ(x->code_size, 1);
  EXPECT_EQ(x->reg_mask_len, 1);
  ax_simple(x.get(), aop_add); // fits
  EXPECT_EQ(x->code_size, 1);
  ax_simple(x.get(), aop_add); // doubled
  EXPECT_EQ(x->code_size, 2);
  // Two bytes are in use and three more make 5, which doubling 2 to 4 cannot hold, so the fallback
  // of length plus need plus 10 applies and gives 15.
  ax_reg(x.get(), 0x1234); // 2 * 2 is too small: len + n + 10
  EXPECT_EQ(x->code_size, 2 + 3 + 10);
  for (int i = 0; i < 1000; i++)
    ax_simple(x.get(), aop_dup);
  // Two adds, three bytes of reg and 1000 dups make 1005.
  EXPECT_EQ(x->code_len, 1005);
  EXPECT_GE(x->code_size, x->code_len);
  EXPECT_EQ(x->code[1004], aop_dup);
}

TEST_F(AxTest, Listing) {
  agent_expr_up x(new_agent_expr(nullptr, 0x8000));
  for (unsigned b : {0x22u, 0xffu, 0x16u, 0x08u, 0x26u, 0x00u, 0x0bu, 0x00u, 0x31u, 0x2fu,
                     0x25u, 0xffu, 0xffu, 0xffu, 0xffu, 0xffu, 0xffu, 0xffu, 0xffu, 0x27u})
    ax_simple(x.get(), static_cast<agent_op>(b));
  // The analysis stops at the byte 00 at offset 7, but register 11 is already in the mask by then.
  // The listing does not stop there: it shows each bad opcode as one byte and goes on with the
  // next.
  ax_reqs(x.get());
  EXPECT_EQ(listing(x.get()), "Scope: 0x8000\n"
                              "Reg mask: 00 08\n"
                              "  0  const8 255\n"
                              "  2  ext 8\n"
                              "  4  reg 11\n"
                              "  7  <bad opcode 00>\n"
                              "  8  <bad opcode 31>\n"
                              "  9  <bad opcode 2f>\n"
                              " 10  const64 -1\n"
                              " 19  end\n");
  // const32 needs four operand bytes and has two, so the listing ends with that instruction.
  // ax_reqs is not called, and the mask is still its initial single zero byte.
  agent_expr_up y = expr_of({0x29, 0x24, 0x00, 0x01});
  EXPECT_EQ(listing(y.get()), "Scope: 0x0\n"
                              "Reg mask: 00\n"
                              "  0  pop\n"
                              "  1  <incomplete opcode const32>\n");
}

} // namespace
