// The compiler checked against the debugger's own evaluation: at a stop of
// the trace fixture in the simulator, each expression is compiled in both
// modes and run by a separate interpreter over the live registers and
// memory.  Evaluation mode must give the evaluator's value; trace mode must
// record every byte the evaluation code read, and the evaluation code run
// again over only what was recorded (as a trace frame would hold it) must
// give the same value.
#include <gtest/gtest.h>

#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/expression.h"
#include "kvt/symtab/block.h"
#include "kvt/target/target.h"
#include "kvt/tracepoint/ax-kvt.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "tests/unit/kvt/kvt_shell.h"
#include "tests/unit/tracepoint/ax_interp.h"

namespace {

class AxDifferential : public KvtShell {
protected:
  // Stops in collect() with its locals set: a = 3, b = 4, local = 12,
  // small = -1, lp = &g_table[3].
  static void stop_in(const char *elf) {
    run(std::string("file ") + elf);
    run("target sim");
    run("load");
    run("break trace.c:53");
    std::string out = run("run");
    ASSERT_NE(out.find("trace.c:53"), std::string::npos) << out;
  }
  static void leave() {
    run("kill");
    run("delete");
    run("file");
  }

  static AxMachine live() {
    AxMachine m;
    m.read_mem = [](uint64_t addr, int len, unsigned char *out) {
      return target_read_memory(static_cast<CORE_ADDR>(addr), out, len) == 0;
    };
    m.read_reg = [](int reg, uint64_t *out) {
      *out = get_frame_register_unsigned(get_current_frame(), reg);
      return true;
    };
    m.big_endian = kvtarch_byte_order(get_current_arch()) == OXL_ENDIAN_BIG;
    return m;
  }

  // One expression: "" when every check holds, else what failed.
  static std::string check(const char *text) {
    std::string why;
    std::string e = error_of([&] {
      CORE_ADDR pc = get_frame_pc(get_current_frame());
      const char *p = text;
      expression *expr = parse_exp_1(&p, block_for_pc(pc), 0);
      cleanup *chain = make_cleanup_free_expression(expr);
      value *v = evaluate_expression(expr);
      LONGEST want = value_as_long(v);

      agent_expr_up eval(gen_eval_for_expr(pc, expr));
      AxMachine m = live();
      AxRun r = ax_interpret(eval.get(), m);
      if (!r.fault.empty() || !r.has_top)
        why += "evaluation code: " + (r.fault.empty() ? "no value" : r.fault) + "; ";
      else if (r.top != want)
        why += "evaluation code gives " + std::to_string(r.top) + ", the evaluator " +
               std::to_string(want) + "; ";

      agent_expr_up trace(gen_trace_for_expr(pc, expr));
      AxMachine t = live();
      AxRun tr = ax_interpret(trace.get(), t);
      if (!tr.fault.empty())
        why += "trace code: " + tr.fault + "; ";
      for (uint64_t b : m.read_bytes)
        if (t.traced_bytes.count(b) == 0) {
          why += "byte " + std::to_string(b) + " read but not recorded; ";
          break;
        }
      // The registers trace code collects are those of its mask.
      ax_reqs(trace.get());
      auto in_mask = [&](int reg) {
        return reg / 8 < trace->reg_mask_len && (trace->reg_mask[reg / 8] >> (reg % 8) & 1);
      };
      for (int reg : m.regs)
        if (!in_mask(reg))
          why += "register " + std::to_string(reg) + " read but not collected; ";

      // The evaluation code again, over only what a trace frame holds.
      AxMachine frame = live();
      std::set<uint64_t> kept = t.traced_bytes;
      auto full = frame.read_mem;
      frame.read_mem = [kept, full](uint64_t addr, int len, unsigned char *out) {
        for (int i = 0; i < len; i++)
          if (kept.count(addr + i) == 0)
            return false;
        return full(addr, len, out);
      };
      auto regs = frame.read_reg;
      frame.read_reg = [regs, in_mask](int reg, uint64_t *out) {
        return in_mask(reg) && regs(reg, out);
      };
      AxRun again = ax_interpret(eval.get(), frame);
      if (!again.fault.empty() || again.top != want)
        why += "from the trace frame: " +
               (again.fault.empty() ? std::to_string(again.top) : again.fault) + "; ";
      do_cleanups(chain);
    });
    return e.empty() ? why : e;
  }
};

// Globals of every width and sign, bit-fields, members through pointers,
// array elements by a local index, locals and arguments, the operators
// with their conversions, the logical operators' jumps, registers.
const char *const expressions[] = {
    "g_count",
    "g_char",
    "g_short",
    "g_unsigned",
    "g_wide",
    "g_byte",
    "g_flag",
    "g_color",
    "g_fields.low",
    "g_fields.mid",
    "g_fields.neg",
    "g_fields.top",
    "g_spans.across",
    "g_spans.rest",
    "g_point.y",
    "g_pp->y",
    "g_pp->name[1]",
    "*g_ptr",
    "g_ptr[1]",
    "g_table[a & 7]",
    "local",
    "small",
    "*lp",
    "lp - g_table",
    "a * b + small",
    "g_count > local",
    "g_char < g_byte",
    "g_unsigned > 5",
    "g_short / 7",
    "g_short % 7",
    "g_wide >> 4",
    "g_count << 3",
    "-g_count",
    "~g_byte",
    "!g_flag",
    "a == 3 && b == 4",
    "a == 4 || g_fields.mid == 0xabc",
    "a ? g_short : g_char",
    "(char) g_count",
    "(unsigned short) g_short",
    "g_unsigned + g_unsigned",
    "$sp",
    "$pc",
    "$r0 + a",
};

TEST_F(AxDifferential, CompiledCodeAgreesWithTheEvaluator) {
  int printed = 0;
  for (const char *elf : {"elf/trace-arm4t.elf", "elf/trace-thumb4t.elf"}) {
    stop_in(elf);
    int checked = 0;
    for (const char *text : expressions) {
      EXPECT_EQ(check(text), "") << elf << ": " << text;
      checked++;
    }
    // The stop is the one the fixture's comment describes.
    EXPECT_EQ(run("print local + small + *lp"), "$" + std::to_string(++printed) + " = 24\n");
    EXPECT_EQ(checked, static_cast<int>(std::size(expressions)));
    leave();
  }
}

} // namespace
