// The expression compiler on the trace fixture, text to bytecode in both
// modes, the codes worked out by hand from the fixture's types: widths and
// signedness of globals, bit-fields, arrays, pointers, structure members,
// the logical operators' jumps, trace state variables and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "kvt/lang/expression.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/tracepoint/ax-kvt.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/ui-file.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// The trace fixture is loaded once for the suite and the tests share it. Each test compares
// compile()'s one-line form of the bytecode with a list written by hand, where with_addresses()
// fills in symbol addresses, so the lists hold wherever the linker puts the globals.
class AxCompile : public KvtShell {
protected:
  // The base set-up has to come first, since run() needs the shell it prepares.
  static void SetUpTestSuite() {
    KvtShell::SetUpTestSuite();
    run("file elf/trace-arm4t.elf");
  }
  static void TearDownTestSuite() { run("file"); }

  // {name} in TEXT becomes the decimal address of that symbol.
  static std::string with_addresses(const std::string &text) {
    // If g_count were at 32768, "const32 {g_count}" would become "const32 32768". Text without
    // braces comes back unchanged, so lists that name no symbol can go through here too.
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
      size_t open = text.find('{', i);
      if (open == std::string::npos)
        break;
      size_t close = text.find('}', open);
      std::string name = text.substr(open + 1, close - open - 1);
      minimal_symbol *msym = lookup_minimal_symbol(name.c_str(), nullptr, nullptr);
      EXPECT_NE(msym, nullptr) << name;
      // An unknown symbol has already failed the check above; 0 stands in for its address so that
      // the scan can finish and the comparison still be shown.
      out += text.substr(i, open - i) +
             std::to_string(msym != nullptr ? SYMBOL_VALUE_ADDRESS(msym) : 0);
      i = close + 1;
    }
    return out + text.substr(i);
  }

  // The code compiled from TEXT at SCOPE as "op operand, ..." (a jump's
  // operand is its target offset, shown as "@N"); with MASK the register
  // mask first; else "error: " and the message.
  static std::string compile(const char *text, bool trace, CORE_ADDR scope = 0,
                             bool mask = false) {
    std::string out;
    // Compiling happens inside error_of, so a refusal comes back as its message in e, while a
    // successful run fills out by reference.
    std::string e = error_of([&] {
      const char *p = text;
      // A scope of 0 passes no block; otherwise the block around that address lets the parser find
      // the function's locals.
      const block *b = scope != 0 ? block_for_pc(scope) : nullptr;
      expression *expr = parse_exp_1(&p, b, 0);
      // Registered before code generation, because that is where an expression that parses can
      // still be refused; the cleanup then frees it on the error path as well.
      cleanup *chain = make_cleanup_free_expression(expr);
      agent_expr_up ax(trace ? gen_trace_for_expr(scope, expr) : gen_eval_for_expr(scope, expr));
      // Must run before ax_print: the analysis adds the registers named by reg instructions to the
      // mask that the listing shows.
      ax_reqs(ax.get());
      EXPECT_EQ(ax->fault, agent_fault_none) << text;
      ui_file *f = mem_fileopen();
      ax_print(f, ax.get());
      std::string listing = take_output(f);
      ui_file_delete(f);
      // The listing opens with a scope line and a register mask line. first is the start of the
      // mask line and body the start of the first instruction.
      size_t first = listing.find('\n') + 1;
      size_t body = listing.find('\n', first) + 1;
      // "Reg mask: " is 10 characters, and the 11 taken off are those plus the newline, so the
      // line "Reg mask: 00 80" leaves "00 80".
      if (mask)
        out = listing.substr(first + 10, body - first - 11) + ": ";
      // Each line: the offset, two blanks, the name, maybe a blank and the
      // operand.
      for (size_t at = body; at < listing.size();) {
        size_t eol = listing.find('\n', at);
        std::string l = listing.substr(at, eol - at);
        at = eol + 1;
        // Offsets are padded on the left, so the search for the two blanks starts at the first
        // digit. In "  4  reg 11" the digit is at 2, the blanks at 3 and the name at 5.
        size_t name_at = l.find("  ", l.find_first_not_of(' ')) + 2;
        size_t blank = l.find(' ', name_at);
        // Without an operand blank is npos, and substr then simply takes the rest of the line.
        std::string name = l.substr(name_at, blank - name_at);
        // The mask prefix ends in a blank, which keeps a comma from following it.
        if (!out.empty() && out.back() != ' ')
          out += ", ";
        out += name;
        if (blank != std::string::npos)
          out += (name == "goto" || name == "if_goto" ? " @" : " ") + l.substr(blank + 1);
      }
      do_cleanups(chain);
    });
    return e.empty() ? out : e;
  }

  static CORE_ADDR address_of(const char *name) {
    minimal_symbol *msym = lookup_minimal_symbol(name, nullptr, nullptr);
    EXPECT_NE(msym, nullptr) << name;
    return msym != nullptr ? SYMBOL_VALUE_ADDRESS(msym) : 0;
  }
};

// In trace mode an object in memory ends in a trace of its bytes, while a computed value is
// popped, so that nothing is left on the stack. In the other mode the value stays on top for end.
// The constant -5 is stored as the byte 251, which is 256 - 5, and ext 8 makes it negative again.
TEST_F(AxCompile, GlobalsInBothModes) {
  struct Case {
    const char *text;
    bool trace;
    // Addresses are spelled const32, which holds only while the fixture's globals lie between
    // 32768 and 2147483647; outside that range the constant encoder picks another form.
    const char *code;
  } cases[] = {
      // Folded to one constant, sign-extended by the agent.
      {"-5", false, "const8 251, ext 8, end"},
      {"-5", true, "const8 251, ext 8, pop, end"},
      {"1 + 2", false, "const8 1, const8 2, add, ext 32, end"},
      {"g_count", true, "const32 {g_count}, const8 4, trace, end"},
      {"g_count", false, "const32 {g_count}, ref32, ext 32, end"},
      {"g_count + 1", true,
       "const32 {g_count}, trace_quick 4, ref32, ext 32, const8 1, add, ext 32, pop, end"},
      {"g_char", false, "const32 {g_char}, ref8, ext 8, end"},
      {"g_byte", false, "const32 {g_byte}, ref8, end"},
      {"g_short", false, "const32 {g_short}, ref16, ext 16, end"},
      {"g_wide", false, "const32 {g_wide}, ref64, ext 64, end"},
      {"g_wide", true, "const32 {g_wide}, const8 8, trace, end"},
      // A one-byte _Bool is read at its own width before it counts as int.
      {"g_flag + 0", false, "const32 {g_flag}, ref8, const8 0, add, ext 32, end"},
      // Signed against unsigned of one width: both unsigned.
      {"g_unsigned < g_count", false,
       "const32 {g_unsigned}, ref32, const32 {g_count}, ref32, ext 32, zero_ext 32, "
       "less_unsigned, end"},
      {"g_count > g_short", false,
       "const32 {g_count}, ref32, ext 32, const32 {g_short}, ref16, ext 16, swap, less_signed, "
       "end"},
      {"g_count != 3", false, "const32 {g_count}, ref32, ext 32, const8 3, equal, log_not, end"},
      {"~g_char", false, "const32 {g_char}, ref8, ext 8, bit_not, ext 32, end"},
      {"!g_count", false, "const32 {g_count}, ref32, ext 32, log_not, end"},
      {"g_unsigned >> 4", false,
       "const32 {g_unsigned}, ref32, const8 4, zero_ext 32, rsh_unsigned, zero_ext 32, end"},
      {"(signed char)g_count", false, "const32 {g_count}, ref32, ext 32, ext 8, end"},
      {"(unsigned char)g_char", false, "const32 {g_char}, ref8, ext 8, zero_ext 8, end"},
      {"sizeof(g_point)", false, "const8 12, end"},
      {"sizeof g_table", true, "const8 32, pop, end"},
      {"g_count, g_short", true,
       "const32 {g_count}, const8 4, trace, const32 {g_short}, const8 2, trace, end"},
  };
  // The source text is streamed into the message because one loop serves the whole table, and a
  // failure would not otherwise say which row it came from.
  for (const Case &c : cases)
    EXPECT_EQ(compile(c.text, c.trace), with_addresses(c.code)) << c.text;
}

// Pointer arithmetic scales by the element size and cuts the sum to 32 bits: g_table[1] is the
// base plus 1 * 4, and with @3 the traced size becomes 3 * 4 = 12. A pointer difference goes the
// other way and divides by 4. In trace mode, memory read on the way to an address is recorded too,
// which is why trace_quick stands before the inner ref32.
TEST_F(AxCompile, ArraysPointersAndMembers) {
  struct Case {
    const char *text;
    bool trace;
    // In g_spans.across the 16-bit piece shifted right by 4 gives the low 12 bits, so the byte at
    // offset 2 is shifted left by 12 to join them. Its upper four bits land at bits 16 to 19, and
    // zero_ext 16 removes them.
    const char *code;
  } cases[] = {
      {"g_table[1]", true,
       "const32 {g_table}, const8 1, const8 4, mul, add, zero_ext 32, const8 4, trace, end"},
      {"g_table[1]@3", true,
       "const32 {g_table}, const8 1, const8 4, mul, add, zero_ext 32, const8 12, trace, end"},
      // Ten elements of a slice with one trace.
      {"*g_table@10", true, "const32 {g_table}, const8 40, trace, end"},
      {"*g_ptr", false, "const32 {g_ptr}, ref32, ref32, ext 32, end"},
      {"*g_ptr", true, "const32 {g_ptr}, trace_quick 4, ref32, const8 4, trace, end"},
      {"g_ptr < g_pp", false, "const32 {g_ptr}, ref32, const32 {g_pp}, ref32, less_unsigned, end"},
      {"&g_table[2] - g_ptr", false,
       "const32 {g_table}, const8 2, const8 4, mul, add, zero_ext 32, const32 {g_ptr}, ref32, "
       "sub, const8 4, div_unsigned, end"},
      {"g_ptr + 2", false, "const32 {g_ptr}, ref32, const8 2, const8 4, mul, add, zero_ext 32, end"},
      {"2 + g_ptr", false,
       "const8 2, const32 {g_ptr}, ref32, swap, const8 4, mul, add, zero_ext 32, end"},
      {"g_ptr - 1", false, "const32 {g_ptr}, ref32, const8 1, const8 4, mul, sub, zero_ext 32, end"},
      {"*g_pp", true, "const32 {g_pp}, trace_quick 4, ref32, const8 12, trace, end"},
      {"g_pp->y", true,
       "const32 {g_pp}, trace_quick 4, ref32, const8 4, add, const8 2, trace, end"},
      {"g_point.name", true, "const32 {g_point}, const8 6, add, const8 6, trace, end"},
      {"g_point.x", false, "const32 {g_point}, ref32, ext 32, end"},
      // 12 bits at bit 4: one 16-bit fetch, shifted down.
      {"g_fields.mid", false,
       "const32 {g_fields}, ref16, const8 4, rsh_unsigned, zero_ext 12, end"},
      {"g_fields.mid", true,
       "const32 {g_fields}, trace_quick 2, ref16, const8 4, rsh_unsigned, zero_ext 12, pop, end"},
      {"g_fields.neg", false, "const32 {g_fields}, const8 2, add, ref8, ext 8, end"},
      // Bits 4 to 19: a 16-bit and an 8-bit piece.
      {"g_spans.across", false,
       "const32 {g_spans}, dup, ref16, const8 4, rsh_unsigned, swap, const8 2, add, ref8, "
       "const8 12, lsh, bit_or, zero_ext 16, end"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(compile(c.text, c.trace), with_addresses(c.code)) << c.text;
}

// Jump targets are byte offsets, so they follow from instruction lengths: const32 takes 5 bytes,
// ref32 takes 1, ext takes 2 and each jump takes 3. A change in any earlier encoding moves the
// targets after it.
TEST_F(AxCompile, LogicalOperatorsJumpOverTheirBranches) {
  // The first if_goto is at 5 + 1 + 2 = 8 and the goto after it at 11, so the second operand
  // starts at 14. True leaves 1 by way of 28 and false leaves 0 by way of 33; both meet at 35 with
  // one value on the stack.
  EXPECT_EQ(compile("g_count && g_short", false),
            with_addresses("const32 {g_count}, ref32, ext 32, if_goto @14, goto @33, "
                           "const32 {g_short}, ref16, ext 16, if_goto @28, goto @33, const8 1, "
                           "goto @35, const8 0, end"));
  EXPECT_EQ(compile("g_count || g_short", false),
            with_addresses("const32 {g_count}, ref32, ext 32, if_goto @27, const32 {g_short}, "
                           "ref16, ext 16, if_goto @27, const8 0, goto @29, const8 1, end"));
  // The condition is inverted by log_not so that the jump goes to the "else" value at 17 and the
  // "then" value follows directly.
  EXPECT_EQ(compile("g_count ? 1 : 2", false),
            with_addresses("const32 {g_count}, ref32, ext 32, log_not, if_goto @17, const8 1, "
                           "goto @19, const8 2, end"));
}

TEST_F(AxCompile, RegistersAndTraceStateVariables) {
  // pc is register 15: recorded in the mask, no code.
  EXPECT_EQ(compile("$pc", true, 0, true), "00 80: end");
  // The general registers are unsigned words.
  EXPECT_EQ(compile("$r0 + 1", false, 0, true),
            "01: reg 0, zero_ext 32, const8 1, zero_ext 32, add, zero_ext 32, end");
  // Mask bytes hold eight registers each, lowest bit first: register 13 is bit 5 of the second
  // byte, hence "00 20".
  EXPECT_EQ(compile("$sp", false, 0, true), "00 20: reg 13, zero_ext 32, end");

  // The variables must exist before the compile calls below, because a name that is not a trace
  // state variable is refused.
  run("tvariable $hits");
  run("tvariable $sum = 7");
  // The numbers are given out when the variables are created, so they are looked up and not
  // written into the expected code.
  int hits = find_trace_state_variable("hits")->number;
  int sum = find_trace_state_variable("sum")->number;
  std::string h = std::to_string(hits), s = std::to_string(sum);
  EXPECT_EQ(compile("$hits", false), "getv " + h + ", end");
  EXPECT_EQ(compile("$hits", true), "getv " + h + ", tracev " + h + ", pop, end");
  // The value is stored, not its address.
  EXPECT_EQ(compile("$hits = g_count", true),
            with_addresses("const32 {g_count}, trace_quick 4, ref32, ext 32, setv " + h +
                           ", tracev " + h + ", pop, end"));
  // setv leaves the stored value on the stack, and in this mode it is the result, so no pop
  // follows. The sum is extended to 64 bits, the width of the variable, and not to 32 as with int.
  EXPECT_EQ(compile("$sum += 2", false), "getv " + s + ", const8 2, add, ext 64, setv " + s +
                                             ", end");
  EXPECT_EQ(compile("$sum = $r1", false, 0, true),
            "02: reg 1, zero_ext 32, setv " + s + ", end");
  // Later tests run in the same shell and would still see the variables. The checks above are
  // EXPECTs, which do not leave the test, so this line is reached even when one fails.
  run("delete tvariable $hits $sum");
}

// Each row goes through the same compile() as the good expressions, so parsing has to succeed or
// fail there with exactly this text. The rows with `@' are in trace mode, where a slice of memory
// can be collected.
TEST_F(AxCompile, Refusals) {
  struct Case {
    const char *text;
    bool trace;
    const char *message;
  } cases[] = {
      {"$nosuch", false,
       "$nosuch is not a trace state variable; KVT agent expressions cannot use convenience "
       "variables."},
      {"$nosuch = 1", false, "$nosuch is not a trace state variable, may not assign to it"},
      {"g_count = 1", false, "May only assign to trace state variables"},
      {"*(void *)g_ptr", false, "Attempt to dereference a generic pointer."},
      {"g_count@g_count", true, "Right operand of `@' must be a constant, in agent expressions."},
      {"1@2", true, "Left operand of `@' must be an object in memory."},
      {"g_count@0", true, "Right operand of `@' must be positive."},
      {"g_count@-1", true, "Right operand of `@' must be positive."},
      {"&1", false, "Operand of `&' is an rvalue, which has no address."},
      {"&$r0", false, "Operand of `&' is in a register, and has no address."},
      {"*g_count", false, "Argument of unary `*' is not a pointer."},
      {"g_point", false, "Value not scalar: cannot be an rvalue."},
      {"g_count.x", false, "The left operand of `.' is not a structure or union."},
      {"g_count->x", false, "The left operand of `->' is not a pointer to a structure or union."},
      {"g_point.zz", false, "Couldn't find member named `zz' in struct/union/class `point'"},
      {"(struct point)g_count", false, "Invalid type cast: intended type must be scalar."},
      {"(float)g_count", false, "Casts to requested type are not yet implemented."},
      {"~g_point", false, "Invalid type of operand to `~'."},
      {"!g_point", false, "Invalid type of operand to `!'."},
      {"g_point + 1", false, "Invalid combination of types in addition."},
      {"g_count[1]", false, "cannot subscript something of type `int'"},
      {"g_ptr - g_pp", false,
       "First argument of `-' is a pointer, but second argument is neither\nan integer nor a "
       "pointer of the same type."},
      {"g_count++", false, "Unsupported operator UNOP_POSTINCREMENT (65) in expression."},
      {"collect(1, 2)", false, "Unsupported operator OP_FUNCALL (47) in expression."},
      {"1.5", false, "Unsupported operator OP_DOUBLE (42) in expression."},
      {"struct point", false, "Attempt to use a type name as an expression."},
      {"$sp = 1", false, "May only assign to trace state variables"},
  };
  // The whole message is compared, prefix included, so a change of wording or punctuation in the
  // compiler shows up here.
  for (const Case &c : cases)
    EXPECT_EQ(compile(c.text, c.trace), std::string("error: ") + c.message) << c.text;
}

// The scope is 16 bytes past the function's start, so main and collect must both be longer than
// that for the lookup to find their blocks.
TEST_F(AxCompile, LocalsThroughTheirLocationExpressions) {
  // -O0 locals live at an offset from the frame base, here sp (clang
  // keeps no frame register for these functions).
  CORE_ADDR in_main = address_of("main") + 16;
  // The frame offsets 4 and 8 come from the stack layout in the fixture binary; building it with
  // another compiler or other flags can move them.
  EXPECT_EQ(compile("r", true, in_main), "reg 13, const8 4, add, const8 4, trace, end");
  CORE_ADDR in_collect = address_of("collect") + 16;
  EXPECT_EQ(compile("local", true, in_collect), "reg 13, const8 8, add, const8 4, trace, end");
  std::string small = compile("small + 1", false, in_collect);
  // rfind with position 0 can match only at the start, so this tests for a prefix. The offset of
  // small is left open: only the base register and the code after the address are checked.
  EXPECT_EQ(small.rfind("reg 13, ", 0), 0u) << small;
  EXPECT_NE(small.find(", ref16, ext 16, const8 1, add, ext 32, end"), std::string::npos) << small;
  // Arguments too, and a global seen from inside the function is the same
  // constant.
  EXPECT_EQ(compile("a", false, in_collect).rfind("reg 13, ", 0), 0u);
  EXPECT_EQ(compile("g_count", true, in_collect),
            with_addresses("const32 {g_count}, const8 4, trace, end"));
}

} // namespace
