// Prologue values and stack areas, saved-register tables, function lookup
// for frames, and inline frames over a fake block layer.
#include "frame_fixture.h"

#include "kvt/frame/inline-frame.h"
#include "kvt/frame/prologue-value.h"

using namespace frametest;

namespace {

// ---- Prologue values ----

bool same(pv_t a, pv_t b) { return a.kind == b.kind && a.reg == b.reg && a.k == b.k; }

// Values are a constant, a register plus an offset, or unknown, with 32-bit wraparound: 0xfffffffc
// + 8 gives 4. Subtracting two values based on the same register cancels it, so sp minus (sp - 16)
// is 16, while sp + sp has no such form and is unknown. A mask of all ones keeps its operand, and
// a zero mask gives 0 even for an unknown one.
TEST(PrologueValue, ArithmeticTable) {
  const int sp = SP, r4 = 4;
  struct {
    pv_t got, want;
  } cases[] = {
      {pv_add(pv_constant(4), pv_register(sp, -8)), pv_register(sp, -4)},
      {pv_add(pv_register(sp, -8), pv_constant(4)), pv_register(sp, -4)},
      {pv_add(pv_constant(0xfffffffc), pv_constant(8)), pv_constant(4)},
      {pv_add(pv_register(sp, 0), pv_register(sp, 0)), pv_unknown()},
      {pv_add_constant(pv_register(r4, 0), -4), pv_register(r4, 0xfffffffc)},
      {pv_subtract(pv_constant(4), pv_register(sp, 0)), pv_unknown()},
      {pv_subtract(pv_register(sp, 0), pv_register(sp, -16)), pv_constant(16)},
      {pv_subtract(pv_register(sp, 0), pv_register(r4, 0)), pv_unknown()},
      {pv_subtract(pv_register(sp, 0), pv_constant(8)), pv_register(sp, -8)},
      {pv_subtract(pv_constant(2), pv_constant(3)), pv_constant(0xffffffff)},
      // Stack realignment loses the stack position.
      {pv_logical_and(pv_register(sp, 0), pv_constant(0xfffffff8)), pv_unknown()},
      {pv_logical_and(pv_register(sp, 0), pv_constant(0xffffffff)), pv_register(sp, 0)},
      {pv_logical_and(pv_constant(0xffffffff), pv_register(sp, 4)), pv_register(sp, 4)},
      {pv_logical_and(pv_unknown(), pv_constant(0)), pv_constant(0)},
      {pv_logical_and(pv_constant(0xf0), pv_constant(0x3c)), pv_constant(0x30)},
      {pv_logical_and(pv_register(r4, 8), pv_register(r4, 8)), pv_register(r4, 8)},
      {pv_logical_and(pv_register(r4, 8), pv_register(r4, 4)), pv_unknown()},
  };
  int i = 0;
  for (auto &c : cases)
    EXPECT_TRUE(same(c.got, c.want)) << "case " << i++ << ": kind " << c.got.kind << " reg "
                                     << c.got.reg << " k " << c.got.k;
  // Identity compares descriptions, so two unknowns match although the run-time values behind them
  // may differ.
  EXPECT_TRUE(pv_is_identical(pv_unknown(), pv_unknown()));
  // Kind counts too: a constant 1 is not register 1 plus 1, even though their k is equal.
  EXPECT_FALSE(pv_is_identical(pv_constant(1), pv_register(1, 1)));
  // This check ignores the offset, 12 here; the _k form below also demands the exact offset, sign
  // included.
  EXPECT_TRUE(pv_is_register(pv_register(sp, 12), sp));
  EXPECT_TRUE(pv_is_register_k(pv_register(sp, -4), sp, -4));
  EXPECT_FALSE(pv_is_register_k(pv_register(sp, -4), sp, 4));
  EXPECT_TRUE(pv_is_constant(pv_constant(0)));
  // Preset to a value no element has, so the 2 expected below must have been stored by the call.
  int index = -1;
  // The array has four 4-byte elements starting at sp. An offset of 8 is exactly element 8 / 4 =
  // 2, so the answer is 1 and the index is filled in.
  EXPECT_EQ(pv_is_array_ref(pv_register(sp, 8), 4, pv_register(sp, 0), 4, 4, &index), 1);
  EXPECT_EQ(index, 2);
  // Offset 16 would be element 4, one past the last, which is a definite no: 2.
  EXPECT_EQ(pv_is_array_ref(pv_register(sp, 16), 4, pv_register(sp, 0), 4, 4, &index), 2);
  // Offset 6 straddles elements 1 and 2, and below a different base register cannot be compared
  // with sp. Both give 0, the undecided answer.
  EXPECT_EQ(pv_is_array_ref(pv_register(sp, 6), 4, pv_register(sp, 0), 4, 4, &index), 0);
  EXPECT_EQ(pv_is_array_ref(pv_register(r4, 0), 4, pv_register(sp, 0), 4, 4, &index), 0);
}

TEST(PrologueValue, AnUnexpectedKindIsAnInternalError) {
  start_shell();
  pv_t bad = pv_unknown();
  bad.kind = 7;
  // Both arguments carry the bad kind, so the call cannot settle the matter by finding that the
  // kinds differ.
  std::string problem = internal_problem_of([&] { pv_is_identical(bad, bad); });
  EXPECT_NE(problem.find("pv_is_identical: unexpected prologue value kind"), std::string::npos)
      << problem;
}

// The area acts as a small model of the stack, keyed by offset from SP. Each step works on what
// the earlier ones left, so the order of stores matters throughout.
TEST(PrologueValue, StackAreaStoresFetchesAndForgets) {
  kvtarch *arch = make_test_arch();
  pv_area *area = make_pv_area(SP, 32);
  // From here the cleanup owns the area, and do_cleanups at the end frees it. A direct free as
  // well would release it twice.
  cleanup *old = make_cleanup_free_pv_area(area);
  pv_t lr = pv_register(LR, 0), r4 = pv_register(4, 0);
  pv_area_store(area, pv_register(SP, -8), 4, lr);
  pv_area_store(area, pv_register(SP, -4), 4, r4);
  EXPECT_TRUE(same(pv_area_fetch(area, pv_register(SP, -8), 4), lr));
  EXPECT_TRUE(same(pv_area_fetch(area, pv_register(SP, -4), 4), r4));
  // Part of an item, or several items, is unknown.
  EXPECT_TRUE(same(pv_area_fetch(area, pv_register(SP, -8), 2), pv_unknown()));
  // Eight bytes from sp-8 cover both stored registers exactly, yet no single value describes them
  // together.
  EXPECT_TRUE(same(pv_area_fetch(area, pv_register(SP, -8), 8), pv_unknown()));
  CORE_ADDR offset = 0;
  EXPECT_EQ(pv_area_find_reg(area, arch, LR, &offset), 1);
  // The offset comes back as an unsigned 32-bit address, so -8 reads as 0xfffffff8.
  EXPECT_EQ(offset, 0xfffffff8u);
  // Eight bytes at sp-12 overlap the item at sp-8.
  pv_area_store(area, pv_register(SP, -12), 8, pv_constant(5));
  EXPECT_TRUE(same(pv_area_fetch(area, pv_register(SP, -8), 4), pv_unknown()));
  // LR's only copy was in the overwritten item, so the search now fails. A null offset pointer is
  // accepted by callers who need just the yes or no.
  EXPECT_EQ(pv_area_find_reg(area, arch, LR, nullptr), 0);
  // The big store covers sp-12 up to, but not including, sp-4, so the neighbouring item survives.
  EXPECT_TRUE(same(pv_area_fetch(area, pv_register(SP, -4), 4), r4));
  std::vector<CORE_ADDR> seen;
  // The scan takes a plain function pointer, which a lambda can become only without captures; the
  // vector therefore travels through the closure argument.
  pv_area_scan(area, [](void *closure, pv_t addr, CORE_ADDR, pv_t) {
    static_cast<std::vector<CORE_ADDR> *>(closure)->push_back(addr.k);
  }, &seen);
  // What remains is the 8-byte constant at sp-12 and r4 at sp-4.
  EXPECT_EQ(seen.size(), 2u);
  // A store through another register, or a constant address, clears it.
  for (pv_t where : {pv_register(4, 0), pv_constant(0x1000), pv_unknown()}) {
    // Stored again in each round, because the previous round's store wiped the area.
    pv_area_store(area, pv_register(SP, -4), 4, r4);
    // This only asks. The store on the next line does the clearing, because an address not based
    // on SP might hit any slot.
    EXPECT_EQ(pv_area_store_would_trash(area, where), 1);
    pv_area_store(area, where, 4, pv_constant(1));
    EXPECT_TRUE(same(pv_area_fetch(area, pv_register(SP, -4), 4), pv_unknown()));
  }
  // Only the untouched entry value at the register's size counts.
  pv_area_store(area, pv_register(SP, -4), 4, pv_register(4, 4));
  pv_area_store(area, pv_register(SP, -16), 2, pv_register(5, 0));
  EXPECT_EQ(pv_area_find_reg(area, arch, 4, nullptr), 0);
  EXPECT_EQ(pv_area_find_reg(area, arch, 5, nullptr), 0);
  // Storing unknown just forgets.
  pv_area_store(area, pv_register(SP, -4), 4, pv_unknown());
  EXPECT_TRUE(same(pv_area_fetch(area, pv_register(SP, -4), 4), pv_unknown()));
  do_cleanups(old);
}

// Offsets are held as unsigned 32-bit numbers, so -4 becomes 0xfffffffc although it lies just
// below 0. A plain numeric order would separate these neighbours and miss overlaps across zero.
TEST(PrologueValue, StackAreaWrapsRoundTheAddressSpace) {
  pv_area *area = make_pv_area(SP, 32);
  // Offsets on both sides of zero: the ring is ordered modulo 2^32.
  for (int k : {-16, -4, 0, 8, 12})
    pv_area_store(area, pv_register(SP, k), 4, pv_constant(k));
  // Read back in a different order from the stores, so the result cannot depend on where the last
  // operation left off.
  for (int k : {12, -16, 8, 0, -4})
    EXPECT_TRUE(same(pv_area_fetch(area, pv_register(SP, k), 4), pv_constant(k))) << k;
  // Four bytes at sp-2 reach into the items at sp-4 and at sp, both gone.
  pv_area_store(area, pv_register(SP, -2), 4, pv_constant(99));
  EXPECT_TRUE(same(pv_area_fetch(area, pv_register(SP, -2), 4), pv_constant(99)));
  EXPECT_TRUE(same(pv_area_fetch(area, pv_register(SP, 0), 4), pv_unknown()));
  EXPECT_TRUE(same(pv_area_fetch(area, pv_register(SP, -4), 4), pv_unknown()));
  // The item at sp+8 is outside the four bytes written at sp-2 and keeps its value.
  EXPECT_TRUE(same(pv_area_fetch(area, pv_register(SP, 8), 4), pv_constant(8)));
  // No cleanup was registered in this test, so the area is freed directly.
  free_pv_area(area);
}

// ---- Saved-register tables ----

TEST(TradFrame, StatesAndTheirValues) {
  kvtarch *arch = make_test_arch();
  FakeProgram p(arch);
  p.add_function("f", 0x8000, 0x10);
  // The word at 0x1104 is frame 0's saved pc, 0x8008. The saved-at-an-address case below reads it
  // back.
  p.build_chain({{0x1100, 0x8004}, {0x1120, 0x8008}});
  p.set_reg(3, 0x33);
  p.install();
  frame_record *f0 = get_current_frame();
  trad_frame_saved_reg *regs = trad_frame_alloc_saved_regs(f0);
  // A new table: every register in itself.
  for (int r = 0; r < NUM_REGS; r++)
    EXPECT_TRUE(trad_frame_realreg_p(regs, r)) << r;
  trad_frame_set_value(regs, 1, 0x1234);
  // Unknown is a state of its own: the check below wants it to be neither register, address nor
  // value.
  trad_frame_set_unknown(regs, 2);
  regs[5].location = 0x1104; // saved at an address
  regs[6].real_register = 3; // in another register
  EXPECT_TRUE(trad_frame_value_p(regs, 1));
  EXPECT_FALSE(trad_frame_realreg_p(regs, 2) || trad_frame_addr_p(regs, 2) ||
               trad_frame_value_p(regs, 2));
  EXPECT_TRUE(trad_frame_addr_p(regs, 5));
  // A known value has no home in memory or a register, hence not_lval, and there is nowhere to
  // write a change.
  value *v1 = trad_frame_get_prev_register(f0, regs, 1);
  EXPECT_EQ(VALUE_LVAL(v1), not_lval);
  EXPECT_EQ(extract_unsigned_integer(value_contents(v1), 4, OXL_ENDIAN_LITTLE), 0x1234u);
  EXPECT_TRUE(value_optimized_out(trad_frame_get_prev_register(f0, regs, 2)));
  value *v5 = trad_frame_get_prev_register(f0, regs, 5);
  EXPECT_EQ(VALUE_LVAL(v5), lval_memory);
  EXPECT_EQ(value_address(v5), 0x1104u);
  EXPECT_EQ(extract_unsigned_integer(value_contents(v5), 4, OXL_ENDIAN_LITTLE), 0x8008u);
  // Asking for register 6 follows the redirection and reads register 3, so the answer is 0x33 and
  // still counts as a register.
  value *v6 = trad_frame_get_prev_register(f0, regs, 6);
  EXPECT_EQ(VALUE_LVAL(v6), lval_register);
  EXPECT_EQ(extract_unsigned_integer(value_contents(v6), 4, OXL_ENDIAN_LITTLE), 0x33u);
  // An optimized-out register cannot be assigned.
  EXPECT_TRUE(value_optimized_out(frame_unwind_got_optimized(f0, 2)));
}

// ---- Function lookup ----

TEST(FunctionLookup, PartialFunctionCacheSizesAndAliases) {
  // Symbols are placed so that each rule for a function's end is met once: its size, the next
  // different address, or the end of its section. The names data and last sit in different
  // sections, so neither bounds the other.
  kvtarch *arch = make_test_arch();
  FakeProgram p(arch);
  p.add_function("sized", 0x8000, 0x20);
  p.add_function("nosize", 0x8020, 0);
  p.add_function("alias_a", 0x8040, 0);
  p.add_function("alias_b", 0x8040, 0);
  p.add_function("next", 0x8060, 0);
  p.msymbols.push_back({"data", 0xa000, 0, &p.sections[1], language_c});
  p.msymbols.push_back({"last", 0x8f00, 0, &p.sections[0], language_c});
  p.install();
  struct {
    CORE_ADDR pc;
    int found;
    const char *name;
    CORE_ADDR start, end;
  } cases[] = {
      {0x8004, 1, "sized", 0x8000, 0x8020},
      // Size 0: up to the next symbol at another address in the section.
      {0x8024, 1, "nosize", 0x8020, 0x8040},
      // Aliases at one address do not end the function; the preferred
      // one is the last of them in the table.
      {0x8044, 1, "alias_b", 0x8040, 0x8060},
      // The last one ends at its section's end.
      {0x8f10, 1, "last", 0x8f00, 0x9000},
      {0xa010, 1, "data", 0xa000, 0xa100},
      // An address in no section is no function's, whatever precedes it.
      {0x9400, 0, nullptr, 0, 0},
  };
  for (auto &c : cases) {
    // The outputs start with values no case expects. A failed lookup thus has to write null and
    // zeros itself, not merely leave them alone.
    const char *name = "unset";
    CORE_ADDR start = 1, end = 1;
    EXPECT_EQ(find_pc_partial_function(c.pc, &name, &start, &end), c.found) << std::hex << c.pc;
    if (c.name == nullptr)
      EXPECT_EQ(name, nullptr);
    else
      EXPECT_STREQ(name, c.name);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
  // A second query inside the cached function asks no symbol table: a
  // renamed minimal symbol shows only once the cache is left.
  clear_pc_function_cache();
  // Fills the cache with the range 0x8000 to 0x8020; null outputs are allowed when only that
  // effect is wanted.
  find_pc_partial_function(0x8004, nullptr, nullptr, nullptr);
  minimal_symbol *sized = lookup_minimal_symbol("sized", nullptr, nullptr);
  ASSERT_NE(sized, nullptr);
  // Changes the table entry in place without telling the cache, which makes it visible where the
  // next answer comes from.
  sized->name = "renamed";
  const char *name = nullptr;
  find_pc_partial_function(0x8010, &name, nullptr, nullptr);
  EXPECT_STREQ(name, "sized");
  // 0x8024 belongs to nosize, so this query replaces the cached range, and the return to 0x8010
  // has to consult the table again.
  find_pc_partial_function(0x8024, &name, nullptr, nullptr);
  find_pc_partial_function(0x8010, &name, nullptr, nullptr);
  EXPECT_STREQ(name, "renamed");
  sized->name = "sized";
  // The cache still holds the temporary name, so it is emptied along with restoring the symbol.
  clear_pc_function_cache();
  EXPECT_EQ(get_pc_function_start(0x8044), 0x8040u);
  EXPECT_EQ(get_pc_function_start(0x9400), 0u) << "no minimal symbol outside every section";
}

// ---- Inline frames over a fake block layer ----

// outer [0x8100, 0x8140) has inner inlined at [0x8110, 0x8120), which has
// innermost inlined at [0x8110, 0x8118); all inside a file-level block.
struct InlineProgram : FakeProgram {
  symtab file = make_symtab("inline.c", "/src/inline.c", language_c);
  symbol outer_sym = make_symbol("outer", LOC_BLOCK, 0, 20, &file, 0, nullptr, language_c);
  symbol inner_sym = make_symbol("inner", LOC_BLOCK, 0, 10, &file, 0, nullptr, language_c);
  symbol innermost_sym = make_symbol("innermost", LOC_BLOCK, 0, 5, &file, 0, nullptr, language_c);
  symbol main_sym = make_symbol("main", LOC_BLOCK, 0, 30, &file, 0, nullptr, language_c);
  block static_block = make_block(0x8000, 0x9000, nullptr, nullptr);
  block outer_block = make_block(0x8100, 0x8140, &outer_sym, &static_block);
  block inner_block = make_block(0x8110, 0x8120, &inner_sym, &outer_block);
  // Starts at the same address as inner_block, so one stop at 0x8110 enters two inlined functions
  // together. At 0x8114 both are already under way.
  block innermost_block = make_block(0x8110, 0x8118, &innermost_sym, &inner_block);
  block main_block = make_block(0x8200, 0x8240, &main_sym, &static_block);

  explicit InlineProgram(kvtarch *arch, CORE_ADDR pc) : FakeProgram(arch) {
    SYMBOL_BLOCK_VALUE(&outer_sym) = &outer_block;
    SYMBOL_BLOCK_VALUE(&inner_sym) = &inner_block;
    SYMBOL_BLOCK_VALUE(&innermost_sym) = &innermost_block;
    SYMBOL_BLOCK_VALUE(&main_sym) = &main_block;
    // These flags make the two blocks inline frames. Outer and main stay ordinary functions, and
    // only they are given to add_function below.
    inner_sym.is_inlined = 1;
    innermost_sym.is_inlined = 1;
    blocks = {&static_block, &outer_block, &inner_block, &innermost_block, &main_block};
    add_function("outer", 0x8100, 0x40);
    add_function("main", 0x8200, 0x40);
    lines = {{&file, &sections[0], 21, 0x8100, 0x8110}, {&file, &sections[0], 6, 0x8110, 0x8118},
             {&file, &sections[0], 11, 0x8118, 0x8120}, {&file, &sections[0], 22, 0x8120, 0x8140},
             {&file, &sections[0], 31, 0x8200, 0x8240}};
    // One stack frame at 0x1100 stands for outer and whatever is inlined at pc; the test picks
    // that pc. Main is its real caller, at 0x8210.
    build_chain({{0x1100, pc}, {0x1120, 0x8210}, {0x1140, 0x8100}});
  }
};

class InlineFrames : public ::testing::Test {
protected:
  void TearDown() override {
    // Inline state and the backtrace limit live outside the fixture, so both are reset for the
    // next test. The wildcard ptid covers all threads.
    clear_inline_frame_state(minus_one_ptid);
    backtrace_limit = 2147483647;
  }
};

TEST_F(InlineFrames, AStopAtTheirFirstInstructionHidesBothThenStepsIn) {
  kvtarch *arch = make_test_arch();
  InlineProgram p(arch, 0x8110);
  p.install();
  // Comes before the first get_current_frame, so that frame 0 is built with the hidden functions
  // already counted.
  skip_inline_frames(inferior_ptid);
  EXPECT_EQ(inline_skipped_frames(inferior_ptid), 2);
  // Hidden functions are revealed from the outside in, so inner is the next to be entered.
  EXPECT_EQ(inline_skipped_symbol(inferior_ptid), &p.inner_sym) << "the outermost hidden one";
  frame_record *f0 = get_current_frame();
  EXPECT_EQ(get_frame_type(f0), NORMAL_FRAME);
  EXPECT_EQ(get_frame_function(f0), &p.outer_sym);
  EXPECT_EQ(frame_inlined_callees(f0), 2);
  // Frame 0's line is the call site of the outermost hidden function.
  symtab_and_line sal;
  find_frame_sal(f0, &sal);
  EXPECT_EQ(sal.line, 10);
  EXPECT_EQ(run("bt"), "#0  outer () at inline.c:10\n#1  0x00008210 in main () at inline.c:31\n");

  // Reveals one hidden function without running any code: the pc stays at 0x8110 and only the view
  // changes. The current frame is now a different one, so f0 has to be fetched again.
  step_into_inline_frame(inferior_ptid);
  f0 = get_current_frame();
  EXPECT_EQ(get_frame_type(f0), INLINE_FRAME);
  EXPECT_EQ(get_frame_function(f0), &p.inner_sym);
  frame_record *f1 = get_prev_frame(f0);
  EXPECT_EQ(get_frame_function(f1), &p.outer_sym);
  // One real frame: one stack address, different code address and depth.
  frame_id id0 = get_frame_id(f0), id1 = get_frame_id(f1);
  EXPECT_EQ(id0.stack_addr, id1.stack_addr);
  EXPECT_EQ(id0.code_addr, 0x8110u);
  EXPECT_EQ(id0.inline_depth, 1);
  EXPECT_FALSE(frame_id_eq(id0, id1));
  // With equal stack addresses, the inline depth decides which frame is the inner one.
  EXPECT_TRUE(frame_id_inner(arch, id0, id1));
  // The stack frame id drops the inline part and names the real frame, depth 0.
  EXPECT_EQ(get_stack_frame_id(f0).inline_depth, 0);
  // The caller here is that of the real function. Frame 1, outer, is passed over, and the pc is
  // the one in main.
  EXPECT_EQ(frame_unwind_caller_pc(f0), 0x8210u);

  step_into_inline_frame(inferior_ptid);
  EXPECT_EQ(inline_skipped_frames(inferior_ptid), 0);
  f0 = get_current_frame();
  EXPECT_EQ(get_frame_function(f0), &p.innermost_sym);
  EXPECT_EQ(get_frame_function(get_prev_frame(f0)), &p.inner_sym);
  EXPECT_EQ(get_frame_function(get_prev_frame(get_prev_frame(f0))), &p.outer_sym);
  EXPECT_EQ(get_pc_function_start(0x8112), 0x8100u) << "the function it is inlined into";
  // The count is already 0, so a third step breaks the precondition and ends in the assertion
  // checked below.
  std::string problem = internal_problem_of([&] { step_into_inline_frame(inferior_ptid); });
  EXPECT_NE(problem.find("state != NULL && state->skipped_frames > 0"), std::string::npos);
}

TEST_F(InlineFrames, AJumpBackInsideTheBlockIsNoEntry) {
  kvtarch *arch = make_test_arch();
  InlineProgram p(arch, 0x8114);
  p.install();
  // 0x8114 is inside both inlined blocks but is the start of neither. Nothing is hidden, and frame
  // 0 is an inline frame at once.
  skip_inline_frames(inferior_ptid);
  EXPECT_EQ(inline_skipped_frames(inferior_ptid), 0);
  EXPECT_EQ(get_frame_type(get_current_frame()), INLINE_FRAME);
}

TEST_F(InlineFrames, TheStateExpiresWhenThePcMoves) {
  kvtarch *arch = make_test_arch();
  InlineProgram p(arch, 0x8110);
  p.install();
  skip_inline_frames(inferior_ptid);
  EXPECT_EQ(inline_skipped_frames(inferior_ptid), 2);
  // Only the register changes; nobody clears the state. The query itself notices that the recorded
  // pc no longer matches.
  p.set_reg(PC, 0x8114);
  EXPECT_EQ(inline_skipped_frames(inferior_ptid), 0);
  // Gone: a new stop may make a new one.
  p.set_reg(PC, 0x8110);
  skip_inline_frames(inferior_ptid);
  // The pc is still 0x8110, so the 0 below is due to this call, which names a process and no
  // particular thread, and not to expiry.
  clear_inline_frame_state(ptid_t{1, 0, 0});
  EXPECT_EQ(inline_skipped_frames(inferior_ptid), 0);
}

TEST_F(InlineFrames, TheLimitNeverLeavesAnInlineFrameWithoutItsRealFrame) {
  kvtarch *arch = make_test_arch();
  InlineProgram p(arch, 0x8114);
  p.install();
  // Frame 0 is innermost, and its real frame, outer, is two levels further out. Counting strictly
  // to 1 would cut it off.
  run("set backtrace limit 1");
  EXPECT_EQ(run("bt"), "#0  0x00008114 in innermost () at inline.c:6\n");
  // The saved pc 0x8210 can only be found by unwinding through the two unlisted frames to outer,
  // so the limit must not stop that walk.
  std::string info = run("info frame");
  EXPECT_EQ(info.find("error"), std::string::npos) << info;
  EXPECT_NE(info.find("Stack level 0, frame at 0x1100:\n pc = 0x8114 in innermost (inline.c:6); "
                      "saved pc 0x8210\n"),
            std::string::npos)
      << info;
  frame_record *f0 = get_current_frame();
  // The caller's id is main's, at 0x1120, also beyond the limit.
  EXPECT_EQ(frame_unwind_caller_id(f0).stack_addr, 0x1120u);
  EXPECT_EQ(frame_unwind_caller_arch(f0), arch);
}

TEST_F(InlineFrames, InfoFrameNamesTheFrameItIsInlinedInto) {
  kvtarch *arch = make_test_arch();
  InlineProgram p(arch, 0x8114);
  p.install();
  std::string out = run("info frame");
  EXPECT_NE(out.find(" inlined into frame 1\n"), std::string::npos) << out;
  // Frames 1 and 2 share frame 0's pc and show no address, only call-site lines. Main's 0x8210 is
  // a real return address and is printed.
  EXPECT_EQ(run("bt"), "#0  0x00008114 in innermost () at inline.c:6\n"
                       "#1  inner () at inline.c:5\n"
                       "#2  outer () at inline.c:10\n"
                       "#3  0x00008210 in main () at inline.c:31\n");
}

} // namespace
