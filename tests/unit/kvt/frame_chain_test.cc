// The frame chain over a fake target: identities, walking a frame-pointer
// chain, the stop reasons of broken unwinders, the backtrace settings, the
// stash, the unwinder lists, registers through frames and popping.
#include "frame_fixture.h"

#include "kvt/frame/dummy-frame.h"
#include "kvt/frame/frame-base.h"
#include "kvt/frame/user-regs.h"

using namespace frametest;

namespace {

frame_id id_special(CORE_ADDR s, CORE_ADDR c, CORE_ADDR sp) { return frame_id_build_special(s, c, sp); }

// The identity is taken by value, so the caller's copy keeps its own depth. The table uses this to
// show that depth counts: depth 1 against depth 0 at the same stack and code address is unequal.
frame_id with_depth(frame_id id, int depth) {
  id.inline_depth = depth;
  return id;
}

// Starting from the null identity leaves the stack address unset, and just the code address is
// marked present. The table expects such an identity to be unequal even to an exact copy of
// itself, because a code address alone identifies no frame.
frame_id code_only(CORE_ADDR code) {
  frame_id id = null_frame_id;
  id.code_addr = code;
  id.code_addr_p = 1;
  return id;
}

TEST(FrameId, EqualityTable) {
  // This copy keeps the outer marking and adds a code address. It serves two checks that pull
  // apart: it compares equal to the outer identity, yet frame_id_p rejects it.
  frame_id odd_outer = outer_frame_id;
  odd_outer.code_addr = 0x40;
  odd_outer.code_addr_p = 1;
  struct {
    frame_id l, r;
    int eq;
  } cases[] = {
      {outer_frame_id, outer_frame_id, 1},
      // Two outer identities are equal whatever their other fields.
      {outer_frame_id, odd_outer, 1},
      // The null identity equals nothing, itself included.
      {null_frame_id, null_frame_id, 0},
      {null_frame_id, outer_frame_id, 0},
      {code_only(0x10), code_only(0x10), 0},
      {frame_id_build(0x100, 0x10), frame_id_build(0x100, 0x10), 1},
      {frame_id_build(0x100, 0x10), frame_id_build(0x104, 0x10), 0},
      {frame_id_build(0x100, 0x10), frame_id_build(0x100, 0x14), 0},
      // A missing code address is a wild card.
      {frame_id_build_wild(0x100), frame_id_build(0x100, 0x14), 1},
      {frame_id_build(0x100, 0x10), frame_id_build_wild(0x100), 1},
      {frame_id_build_wild(0x100), frame_id_build_wild(0x104), 0},
      {id_special(0x100, 0x10, 1), id_special(0x100, 0x10, 2), 0},
      {id_special(0x100, 0x10, 1), frame_id_build(0x100, 0x10), 1},
      {with_depth(frame_id_build(0x100, 0x10), 1), frame_id_build(0x100, 0x10), 0},
      {with_depth(frame_id_build_wild(0x100), 2), with_depth(frame_id_build(0x100, 8), 2), 1},
  };
  int i = 0;
  // Each pair is compared in both orders, because the wild card and the outer rule must hold
  // whichever side carries them. The index in the message is the row's position in the table,
  // counted from 0.
  for (auto &c : cases) {
    EXPECT_EQ(frame_id_eq(c.l, c.r), c.eq) << "case " << i;
    EXPECT_EQ(frame_id_eq(c.r, c.l), c.eq) << "case " << i << " reversed";
    i++;
  }
  EXPECT_FALSE(frame_id_p(null_frame_id));
  EXPECT_TRUE(frame_id_p(outer_frame_id));
  EXPECT_FALSE(frame_id_p(odd_outer)) << "only the exact outer identity is valid without a stack";
  EXPECT_TRUE(frame_id_inlined_p(with_depth(frame_id_build(1, 2), 1)));
  EXPECT_FALSE(frame_id_inlined_p(frame_id_build(1, 2)));
}

// The three identities go into one memory file with no separator, so the expected text is a plain
// concatenation. A field that is absent prints with a leading "!", while the inline depth is left
// out altogether when it is zero, as in the first two.
TEST(FrameId, PrintedForm) {
  ui_file *f = mem_fileopen();
  fprint_frame_id(f, frame_id_build(0x1100, 0x8000));
  fprint_frame_id(f, outer_frame_id);
  fprint_frame_id(f, with_depth(frame_id_build_wild(0x10), 2));
  EXPECT_EQ(take(f), "{stack=0x1100,code=0x8000,!special}"
                     "{!stack,!code,special=0x0}"
                     "{stack=0x10,!code,!special,inlined=2}");
  ui_file_delete(f);
}

// The five-frame program: leaf <- level3 <- level2 <- level1 <- main <-
// _start, the stack growing down.
struct Program : FakeProgram {
  explicit Program(kvtarch *arch) : FakeProgram(arch) {
    add_nested_functions();
    // Each pair is a frame's base and pc, innermost first, with bases 0x20 apart. The word at a
    // base is the caller's base and the word at base + 4 is the return address, so leaf at 0x1100
    // holds 0x1120 there and 0x8018 at 0x1104.
    build_chain({{0x1100, 0x8004},
                 {0x1120, 0x8018},
                 {0x1140, 0x8038},
                 {0x1160, 0x8058},
                 {0x1180, 0x8078},
                 {0x11a0, 0x8094}});
    // The entry point is the start of the function that holds the last pc, 0x8094. The address has
    // no effect without have_entry, since interim_set_symbols copies it to the object file just
    // when that flag is set.
    symbols.entry = 0x8090;
    symbols.have_entry = 1;
  }
};

// Collects frames from the innermost outwards until get_prev_frame gives null. It goes through the
// same call that applies the backtrace settings, so the size of the result shows their effect as
// well as the shape of the stack.
std::vector<frame_record *> walk() {
  std::vector<frame_record *> frames;
  for (frame_record *f = get_current_frame(); f != nullptr; f = get_prev_frame(f))
    frames.push_back(f);
  return frames;
}

class FrameChain : public ::testing::Test {
protected:
  void SetUp() override { start_shell(); }
  // The settings are globals that outlive a test, so they go back to their defaults here whatever
  // the test did or where it stopped. The limit's default is the value that "set backtrace limit
  // 0" stores. Draining the log keeps trace text out of the next test.
  void TearDown() override {
    backtrace_past_main = 0;
    backtrace_past_entry = 0;
    backtrace_limit = 2147483647;
    frame_debug = 0;
    take(kvt_stdlog);
  }
};

TEST_F(FrameChain, InnerThanTable) {
  kvtarch *arch = make_test_arch();
  // The stack grows down, so the lower address is the inner frame: 0x100 is inner to 0x200 and not
  // the other way round.
  EXPECT_TRUE(frame_id_inner(arch, frame_id_build(0x100, 0), frame_id_build(0x200, 0)));
  EXPECT_FALSE(frame_id_inner(arch, frame_id_build(0x200, 0), frame_id_build(0x100, 0)));
  // Frameless functions with the same stack address are never inner.
  EXPECT_FALSE(frame_id_inner(arch, frame_id_build(0x100, 4), frame_id_build(0x100, 8)));
  // An identity without a stack address has nothing to order by, so neither the null nor the outer
  // identity takes part in an inner relation.
  EXPECT_FALSE(frame_id_inner(arch, null_frame_id, frame_id_build(0x200, 0)));
  EXPECT_FALSE(frame_id_inner(arch, frame_id_build(0x100, 0), outer_frame_id));
  // A wild code address on one side and the same stack is no inline pair.
  EXPECT_FALSE(frame_id_inner(arch, with_depth(frame_id_build(0x100, 4), 1),
                              frame_id_build_wild(0x100)));
}

// No program is installed here, so each command has to fail by itself. "bt" prints its message as
// ordinary output, while the others raise an error, which run shows with the "error: " prefix.
TEST_F(FrameChain, NoTargetErrors) {
  EXPECT_EQ(run("bt"), "No stack.\n");
  EXPECT_EQ(run("frame"), "error: No stack.");
  EXPECT_EQ(run("info locals"), "error: No frame selected.");
  EXPECT_EQ(run("info args"), "error: No frame selected.");
  EXPECT_EQ(run("return"), "error: No selected frame.");
  EXPECT_EQ(run("up"), "error: No stack.");
  EXPECT_EQ(run("info frame"), "error: No stack.");
  EXPECT_EQ(run("info catch"), "error: No frame selected.");
  // Called directly rather than through a command, the lookup reports the underlying cause, the
  // lack of registers, instead of a command's own wording. The safe variant below turns the same
  // situation into a null result.
  kvt_exception e = kvt_catch(uiout, mask_all, [] { get_current_frame(); });
  EXPECT_STREQ(e.message, "No registers.");
  EXPECT_EQ(deprecated_safe_get_selected_frame(), nullptr);
}

TEST_F(FrameChain, WalksTheChainLazilyToMain) {
  kvtarch *arch = make_test_arch();
  Program p(arch);
  p.install();
  std::vector<frame_record *> frames = walk();
  ASSERT_EQ(frames.size(), 5u) << "past-main is off: the chain ends at main";
  CORE_ADDR pcs[] = {0x8004, 0x8018, 0x8038, 0x8058, 0x8078};
  CORE_ADDR funcs[] = {0x8000, 0x8010, 0x8030, 0x8050, 0x8070};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(frame_relative_level(frames[i]), i);
    EXPECT_EQ(get_frame_pc(frames[i]), pcs[i]);
    EXPECT_EQ(get_frame_func(frames[i]), funcs[i]);
    // The bases follow the chain built in Program: frame 3, for example, is at 0x1100 + 0x60 =
    // 0x1160.
    EXPECT_EQ(get_frame_base(frames[i]), 0x1100u + 0x20 * i);
    EXPECT_EQ(get_frame_type(frames[i]), NORMAL_FRAME);
    EXPECT_EQ(get_frame_arch(frames[i]), arch);
    // Frame 0 resumes at its pc; callers resume after a call.
    EXPECT_EQ(get_frame_address_in_block(frames[i]), pcs[i] - (i > 0));
  }
  EXPECT_EQ(get_next_frame(frames[0]), nullptr) << "the sentinel is never exposed";
  EXPECT_EQ(get_next_frame(frames[2]), frames[1]);
  // Frame 0's sp is the live register, 16 bytes below its base. A caller's sp is worked out from
  // its callee's base by stepping over the two saved words, so frame 1 has 0x1100 + 8 = 0x1108.
  EXPECT_EQ(get_frame_sp(frames[0]), 0x1100u - 16);
  EXPECT_EQ(get_frame_sp(frames[1]), 0x1108u);
  EXPECT_EQ(frame_relative_level(nullptr), -1);
  // The chain is kept: the same records come back.
  EXPECT_EQ(walk(), frames);
  EXPECT_EQ(frame_find_by_id(get_frame_id(frames[3])), frames[3]);
  // No frame has the stack address 0x1400, so the search runs off the chain and gives null rather
  // than a nearest match. The null identity finds nothing either, as it equals no identity.
  EXPECT_EQ(frame_find_by_id(frame_id_build(0x1400, 0x8000)), nullptr);
  EXPECT_EQ(frame_find_by_id(null_frame_id), nullptr);
}

TEST_F(FrameChain, PastMainAndLimitTakeEffectWithoutAFlush) {
  kvtarch *arch = make_test_arch();
  Program p(arch);
  p.install();
  EXPECT_EQ(walk().size(), 5u);
  run("set backtrace past-main on");
  // These records stay valid through the changes of setting that follow, because nothing in
  // between flushes the frame cache. That lets frames[5] be asked again after past-entry is
  // switched on.
  std::vector<frame_record *> frames = walk();
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(get_frame_func(frames[5]), 0x8090u);
  // _start is the entry point: refused, not unwound.
  EXPECT_EQ(get_frame_unwind_stop_reason(frames[5]), FRAME_UNWIND_NO_REASON);
  backtrace_past_entry = 1;
  // The count stays at 6, but for a different reason: get_prev_frame now really tries to unwind
  // _start, and that attempt leaves a stop reason on the frame. With past-entry off the request
  // was turned down before any unwinding.
  EXPECT_EQ(walk().size(), 6u);
  // Its saved fp is 0: outermost, as its unwinder says.
  EXPECT_EQ(get_frame_unwind_stop_reason(frames[5]), FRAME_UNWIND_NULL_ID);
  backtrace_past_entry = 0;
  run("set backtrace past-main off");
  EXPECT_EQ(walk().size(), 5u);

  // The limit counts frames, not callers: 1 leaves frame 0 alone and 3 leaves levels 0 to 2.
  // Raising it again lengthens the chain at once, since the check is made on each request.
  run("set backtrace limit 1");
  EXPECT_EQ(walk().size(), 1u);
  run("set backtrace limit 3");
  EXPECT_EQ(walk().size(), 3u);
  EXPECT_EQ(run("show backtrace limit"), "An upper bound on the number of backtrace levels is 3.\n");
  run("set backtrace limit 0");
  EXPECT_EQ(backtrace_limit, 2147483647) << "zero is unlimited";
  EXPECT_EQ(walk().size(), 5u);
}

TEST_F(FrameChain, PastEntryStopsAtTheEntryFunction) {
  kvtarch *arch = make_test_arch();
  Program p(arch);
  // _start gets a caller, so only the entry rule can stop there.
  p.put_word(0x11a0, 0x11c0);
  // The word at base + 4 is _start's return address. It makes a seventh frame with base 0x11c0,
  // whose own saved base of 0, written next, ends the chain there.
  p.put_word(0x11a4, 0x8084);
  p.put_word(0x11c0, 0);
  p.install();
  backtrace_past_main = 1;
  EXPECT_EQ(walk().size(), 6u);
  backtrace_past_entry = 1;
  EXPECT_EQ(walk().size(), 7u);
}

// ---- Broken unwinders, one per stop reason ----

void leave_id_alone(frame_record *, void **, frame_id *) {}
// Gives each frame the same identity, so frame 1 already matches frame 0.
void same_id(frame_record *, void **, frame_id *id) { *id = frame_id_build(0x1100, 0x8000); }
// Level 0 gets 0x1800 and level 1 gets 0x17e0. On a stack that grows down a caller must not lie
// below its callee, so frame 1 counts as inner to frame 0.
void backward_id(frame_record *f, void **, frame_id *id) {
  *id = frame_id_build(0x1800 - 0x20 * frame_relative_level(f), 0x8000);
}
// Level 0 gets 0x1100, level 1 gets 0x1120 and so on, all with one code address. These identities
// are distinct and properly ordered, so the identity checks pass and a test can reach the rules
// about the saved pc or a repeated frame.
void climbing_id(frame_record *f, void **, frame_id *id) {
  *id = frame_id_build(0x1100 + 0x20 * frame_relative_level(f), 0x8000);
}
// Reports that the caller's pc is still in the pc register itself, which means that the frame
// saved no return address. Other registers are read from the stack chain as usual.
value *pc_in_itself(frame_record *f, void **cache, int regnum) {
  if (regnum == PC)
    return frame_unwind_got_register(f, regnum, PC);
  return fp_chain_prev_register(f, cache, regnum);
}

// The identity function writes nothing, so the frame keeps the unset identity it was handed. That
// is how an unwinder says a frame is the outermost, and the chain ends without a complaint.
const frame_unwind null_id_unwind = {NORMAL_FRAME, leave_id_alone, fp_chain_prev_register,
                                     nullptr,      default_frame_sniffer, nullptr, nullptr};
const frame_unwind same_id_unwind = {NORMAL_FRAME, same_id, fp_chain_prev_register,
                                     nullptr,      default_frame_sniffer, nullptr, nullptr};
const frame_unwind inner_id_unwind = {NORMAL_FRAME, backward_id, fp_chain_prev_register,
                                      nullptr,      default_frame_sniffer, nullptr, nullptr};
const frame_unwind no_saved_pc_unwind = {NORMAL_FRAME, climbing_id, pc_in_itself,
                                         nullptr,      default_frame_sniffer, nullptr, nullptr};
// Frames at one stack address in two functions.
void alternating_id(frame_record *f, void **, frame_id *id) {
  *id = frame_id_build(0x1100, frame_relative_level(f) % 2 != 0 ? 0x8010 : 0x8000);
}
// Neighbouring frames differ in code address, 0x8000 against 0x8010, so they are not identical,
// and with equal stack addresses neither is inner to the other. What is left to stop the chain is
// the rule against two normal frames at one stack address.
const frame_unwind same_stack_unwind = {NORMAL_FRAME, alternating_id, fp_chain_prev_register,
                                        nullptr,      default_frame_sniffer, nullptr, nullptr};
// A leaf whose lr holds its own pc: the caller returns where lr says and
// keeps lr, so each frame is the one before it, further up the stack.
value *pc_from_kept_lr(frame_record *f, void **cache, int regnum) {
  // LR is read as frame f itself sees it, not as its caller would. With LR equal to leaf's pc,
  // 0x8004, the caller's pc comes out as 0x8004 too.
  if (regnum == PC)
    return frame_unwind_got_constant(f, regnum, get_frame_register_unsigned(f, LR));
  if (regnum == LR)
    return frame_unwind_got_register(f, regnum, LR);
  return fp_chain_prev_register(f, cache, regnum);
}
const frame_unwind repeating_unwind = {NORMAL_FRAME, climbing_id, pc_from_kept_lr,
                                       nullptr,      default_frame_sniffer, nullptr, nullptr};

// The return address in another register (popped into r1 for bx r1),
// which each caller takes as its callee has it: every caller is the same
// frame again, further up the stack, with no return address of its own
// in memory.
value *pc_from_lr_in_r2(frame_record *f, void **cache, int regnum) {
  // This asks for the caller's LR, which comes back into this function with LR and is answered
  // from r2. The nesting ends there, because neither the LR nor the r2 case asks for the pc.
  if (regnum == PC)
    return frame_unwind_got_constant(f, regnum, frame_unwind_register_unsigned(f, LR));
  if (regnum == LR)
    return frame_unwind_got_register(f, regnum, R0 + 2);
  // Passing r2 on unchanged is what makes every further caller compute the same pc again.
  if (regnum == R0 + 2)
    return frame_unwind_got_register(f, regnum, R0 + 2);
  return fp_chain_prev_register(f, cache, regnum);
}
const frame_unwind lr_in_r2_unwind = {NORMAL_FRAME, climbing_id, pc_from_lr_in_r2,
                                      nullptr,      default_frame_sniffer, nullptr, nullptr};

TEST_F(FrameChain, AReturnAddressInAnotherRegisterRepeats) {
  kvtarch *arch = make_test_arch(&lr_in_r2_unwind);
  Program p(arch);
  p.set_reg(R0 + 2, 0x8004);
  p.install();
  std::vector<frame_record *> frames;
  // The cap matters because the climbing identities never coincide. If the repeat went unnoticed,
  // the walk would end at 50 frames and fail the size check instead of running on.
  for (frame_record *f = get_current_frame(); f != nullptr && frames.size() < 50;
       f = get_prev_frame(f))
    frames.push_back(f);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(get_frame_unwind_stop_reason(frames[1]), FRAME_UNWIND_REPEATED);
}

TEST_F(FrameChain, StopReasonsOfBrokenUnwinders) {
  struct {
    const frame_unwind *unwinder;
    size_t frames;
    int last_level;
    enum unwind_stop_reason reason;
    const char *tail;
  } cases[] = {
      {&null_id_unwind, 1, 0, FRAME_UNWIND_NULL_ID, ""},
      {&same_id_unwind, 2, 1, FRAME_UNWIND_SAME_ID,
       "Backtrace stopped: previous frame identical to this frame (corrupt stack?)\n"},
      {&inner_id_unwind, 2, 1, FRAME_UNWIND_INNER_ID,
       "Backtrace stopped: previous frame inner to this frame (corrupt stack?)\n"},
      {&no_saved_pc_unwind, 2, 1, FRAME_UNWIND_NO_SAVED_PC,
       "Backtrace stopped: frame did not save the PC\n"},
      {&same_stack_unwind, 2, 1, FRAME_UNWIND_SAME_STACK,
       "Backtrace stopped: previous frame at the same stack address as this frame (corrupt "
       "stack?)\n"},
      {&repeating_unwind, 2, 1, FRAME_UNWIND_REPEATED,
       "Backtrace stopped: previous frame repeats this frame (corrupt stack?)\n"},
  };
  for (auto &c : cases) {
    // Each case gets its own architecture and program, so an unwinder registered for one row
    // cannot claim the frames of the next.
    kvtarch *arch = make_test_arch(c.unwinder);
    Program p(arch);
    // repeating_unwind depends on this: LR must equal leaf's pc, 0x8004, for the caller to be the
    // same frame again.
    p.set_reg(LR, 0x8004);
    p.install();
    std::vector<frame_record *> frames;
    // The walk runs inside the guard so that an internal error comes back as text and fails this
    // case with a message. The frames are captured by reference and remain usable afterwards.
    std::string problem = internal_problem_of([&] { frames = walk(); });
    ASSERT_EQ(problem, "(no problem)");
    ASSERT_EQ(frames.size(), c.frames) << frame_stop_reason_string(c.reason);
    EXPECT_EQ(get_frame_unwind_stop_reason(frames[c.last_level]), c.reason);
    std::string out = run("bt");
    // The output ends in a newline, so the search starts one character before it and finds the
    // newline that precedes the last line. For "a\nb\n" that is index 1, and the text from index 2
    // is "b\n". With a single line nothing is found, and npos + 1 wraps to 0, which takes the
    // whole output.
    std::string last_line = out.substr(out.rfind('\n', out.size() - 2) + 1);
    if (*c.tail != '\0')
      EXPECT_EQ(last_line, c.tail);
    else
      EXPECT_EQ(out.find("Backtrace stopped"), std::string::npos) << out;
  }
  // FRAME_UNWIND_FIRST_ERROR is not a reason with a text of its own, so asking for its string must
  // be an internal error rather than an empty result.
  EXPECT_NE(internal_problem_of([] { frame_stop_reason_string(FRAME_UNWIND_FIRST_ERROR); })
                .find("Invalid frame stop reason"),
            std::string::npos);
}

// Two frames at one stack address calling each other round: neighbours
// differ, but the third frame is the first again.  Normal frames stop at
// the second, which takes no stack of its own; frames of signal handlers
// need not.
const frame_unwind cycle_unwind = {SIGTRAMP_FRAME, alternating_id, fp_chain_prev_register,
                                   nullptr,        default_frame_sniffer, nullptr, nullptr};

TEST_F(FrameChain, ALongerCycleStopsWhereItComesRound) {
  kvtarch *arch = make_test_arch(&cycle_unwind);
  Program p(arch);
  p.install();
  std::vector<frame_record *> frames = walk();
  // Levels 0 and 2 both get {0x1100, 0x8000}, and level 1 gets 0x8010. Comparing neighbours alone
  // would miss this, so frame 2 has to be checked against the start of the chain as well.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(get_frame_unwind_stop_reason(frames[2]), FRAME_UNWIND_SAME_ID);
  std::string out = run("bt");
  EXPECT_NE(out.find("Backtrace stopped: previous frame identical to this frame (corrupt stack?)\n"),
            std::string::npos)
      << out;
  // A frame made at an address stands apart from the chain.
  EXPECT_EQ(run("frame 0x1100 0x8000").find("error"), std::string::npos);
}

TEST_F(FrameChain, ZeroPcEndsTheChainExceptAfterASignalFrame) {
  {
    kvtarch *arch = make_test_arch();
    Program p(arch);
    // level3's base is 0x1120, so its return address is the word at 0x1124. The frame with pc 0 is
    // still shown as frame 2; it is its caller that is refused.
    p.put_word(0x1124, 0); // level3 returns to 0
    p.install();
    std::vector<frame_record *> frames = walk();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(get_frame_pc(frames[2]), 0u);
    EXPECT_EQ(get_frame_unwind_stop_reason(frames[2]), FRAME_UNWIND_NO_REASON)
        << "refused, not unwound";
  }
}

// A signal trampoline at [0x80a0, 0x80b0): its caller's registers are
// read as the chain unwinder reads them.
int sigtramp_sniffer(const frame_unwind *, frame_record *f, void **) {
  // The range is half open: 0x80a4 is accepted and 0x80b0 is not. The sniffer leaves the cache
  // pointer alone, as one that may refuse must.
  CORE_ADDR pc = get_frame_pc(f);
  return pc >= 0x80a0 && pc < 0x80b0;
}
const frame_unwind sigtramp_unwind = {SIGTRAMP_FRAME, fp_chain_this_id, fp_chain_prev_register,
                                      nullptr,        sigtramp_sniffer, nullptr, nullptr};

TEST_F(FrameChain, ZeroPcAfterASignalFrameKeepsUnwinding) {
  kvtarch *arch = make_test_arch(&sigtramp_unwind);
  Program p(arch);
  p.add_function("__sigtramp", 0x80a0, 0x10);
  // Frame 1's pc, 0x80a4, lies in the trampoline, so frame 2 with pc 0 is interrupted code, such
  // as a call through a null pointer. The chain goes on through it to 0x8058 and ends in main at
  // 0x8078.
  p.build_chain({{0x1100, 0x8004}, {0x1120, 0x80a4}, {0x1140, 0}, {0x1160, 0x8058}, {0x1180, 0x8078}});
  p.install();
  std::vector<frame_record *> frames = walk();
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(get_frame_type(frames[1]), SIGTRAMP_FRAME);
  EXPECT_EQ(get_frame_pc(frames[2]), 0u);
  // Interrupted, not called: the pc itself lies in the function.
  EXPECT_EQ(get_frame_address_in_block(frames[2]), 0u);
  EXPECT_EQ(run("bt 3"), "#0  0x00008004 in leaf ()\n"
                         "#1  <signal handler called>\n"
                         "#2  0x00000000 in ?? ()\n");
}

TEST_F(FrameChain, UnreadableSavedPcIsThatFramesError) {
  kvtarch *arch = make_test_arch();
  Program p(arch);
  // Frame 2 still gets its pc, 0x8038, from the intact word at 0x1124, but its base becomes
  // 0x7ff0. The failure therefore appears when frame 2 is unwound, after its own line has been
  // printed.
  p.put_word(0x1120, 0x7ff0); // level3's frame says its caller's fp is off the image
  p.install();
  std::string out = run("bt");
  EXPECT_EQ(out, "#0  0x00008004 in leaf ()\n"
                 "#1  0x00008018 in level3 ()\n"
                 "#2  0x00008038 in level2 ()\n"
                 "Cannot access memory at address 0x7ff0\n");
  // Asked again, the same frame gives the same error.
  EXPECT_EQ(run("bt"), out);
  // Selecting frame 2 needs nothing from beyond it, so the error does not get in the way.
  EXPECT_EQ(run("frame 2"), "#2  0x00008038 in level2 ()\n");
}

TEST_F(FrameChain, TheStashAnswersARepeatedLookupWithOneComparison) {
  kvtarch *arch = make_test_arch();
  Program p(arch);
  p.install();
  std::vector<frame_record *> frames = walk();
  // The identity is fetched before tracing is switched on, so the comparisons counted below belong
  // to the lookup alone.
  frame_id id3 = get_frame_id(frames[3]);
  frame_debug = 1;
  take(kvt_stdlog);
  EXPECT_EQ(frame_find_by_id(id3), frames[3]);
  std::string log = take(kvt_stdlog);
  frame_debug = 0;
  size_t n = 0;
  for (size_t at = log.find("frame_id_eq"); at != std::string::npos;
       at = log.find("frame_id_eq", at + 1))
    n++;
  // A search from frame 0 would compare with frames 0 to 3 before it found this one. A single
  // comparison shows that the remembered frame was tried first and matched.
  EXPECT_EQ(n, 1u) << log;
  // Another frame's lookup walks and then becomes the stash.
  EXPECT_EQ(frame_find_by_id(get_frame_id(frames[1])), frames[1]);
}

TEST_F(FrameChain, DebugTraceLines) {
  kvtarch *arch = make_test_arch();
  Program p(arch);
  p.install();
  frame_debug = 1;
  // The first frame is made by unwinding the sentinel at level -1, which is why the trace names
  // that level. Type, pc and identity print as unknown because they are worked out on demand,
  // after the record exists.
  frame_record *f0 = get_current_frame();
  get_frame_id(f0);
  std::string log = take(kvt_stdlog);
  EXPECT_NE(log.find("{ get_prev_frame_1 (this_frame=-1) "), std::string::npos) << log;
  EXPECT_NE(log.find("-> {level=0,type=<unknown>,unwind=<unknown>,pc=<unknown>,id=<unknown>,"
                     "func=<unknown>} }\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("{ frame_unwind_caller_pc (this_frame=-1) -> 0x8004 }\n"), std::string::npos);
  EXPECT_NE(log.find("-> {stack=0x1100,code=0x8000,!special} }\n"), std::string::npos);
  // The flush makes f0 stale, so the code below fetches the current frame afresh instead of using
  // it again.
  reinit_frame_cache();
  EXPECT_NE(take(kvt_stdlog).find("{ reinit_frame_cache () }\n"), std::string::npos);
  // With a limit of 1, frame 0 is already the last one allowed, so the request for its caller is
  // refused before any unwinding and the trace gives the reason.
  backtrace_limit = 1;
  get_prev_frame(get_current_frame());
  EXPECT_NE(take(kvt_stdlog).find("{ get_prev_frame (this_frame=0) -> // backtrace limit exceeded}\n"),
            std::string::npos);
  EXPECT_EQ(run("show debug frame"), "Frame debugging is 1.\n");
}

// ---- The unwinder lists ----

std::vector<std::string> sniffed;
// Each recorder notes its letter and returns 0, which refuses the frame. The search then moves on
// to the next unwinder, and sniffed ends up holding the order in which they were tried.
int record_a(const frame_unwind *, frame_record *, void **) { sniffed.push_back("a"); return 0; }
int record_b(const frame_unwind *, frame_record *, void **) { sniffed.push_back("b"); return 0; }
int record_c(const frame_unwind *, frame_record *, void **) { sniffed.push_back("c"); return 0; }
// Refuses the frame but leaves an allocated cache behind, which breaks the rule that a refusing
// sniffer leaves the frame as it found it.
int leaves_cache(const frame_unwind *, frame_record *, void **cache) {
  *cache = frame_obstack_zalloc(8);
  return 0;
}
const frame_unwind unwind_a = {NORMAL_FRAME, fp_chain_this_id, fp_chain_prev_register, nullptr, record_a, nullptr, nullptr};
const frame_unwind unwind_b = {NORMAL_FRAME, fp_chain_this_id, fp_chain_prev_register, nullptr, record_b, nullptr, nullptr};
const frame_unwind unwind_c = {NORMAL_FRAME, fp_chain_this_id, fp_chain_prev_register, nullptr, record_c, nullptr, nullptr};
const frame_unwind unwind_leaky = {NORMAL_FRAME, fp_chain_this_id, fp_chain_prev_register, nullptr, leaves_cache, nullptr, nullptr};

TEST_F(FrameChain, PrependedUnwindersComeAfterTheBuiltInsInReverseOrder) {
  kvtarch *arch = make_test_arch(&unwind_a); // appended before the chain unwinder
  // Each prepended unwinder goes ahead of those prepended earlier, so adding b and then c gives c,
  // b, and after them the appended a.
  frame_unwind_prepend_unwinder(arch, &unwind_b);
  frame_unwind_prepend_unwinder(arch, &unwind_c);
  Program p(arch);
  p.install();
  // The list is shared by the whole file, so it is cleared just before the request for the frame's
  // type, which is what sets the sniffers going.
  sniffed.clear();
  get_frame_type(get_current_frame());
  EXPECT_EQ(sniffed, (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(FrameChain, ARefusingSnifferMustLeaveNoCache) {
  kvtarch *arch = make_test_arch(&unwind_leaky);
  Program p(arch);
  p.install();
  // The search checks the cache after each refusal, since a leftover one would be handed to the
  // next unwinder as if it were its own.
  std::string problem = internal_problem_of([] { get_frame_type(get_current_frame()); });
  EXPECT_NE(problem.find("Assertion `frame->prologue_cache == NULL' failed."), std::string::npos)
      << problem;
}

TEST_F(FrameChain, NoAcceptingUnwinderIsAnInternalError) {
  kvtarch *arch = make_test_arch(nullptr, false);
  Program p(arch);
  p.install();
  // Once the family brings unwinders of its own, one of them accepts.
  if (arch_state().family_unwinds || arch_state().reused) {
    EXPECT_EQ(internal_problem_of([] { get_frame_type(get_current_frame()); }), "(no problem)");
    return;
  }
  std::string problem = internal_problem_of([] { get_frame_type(get_current_frame()); });
  EXPECT_NE(problem.find("frame_unwind_find_by_frame failed"), std::string::npos) << problem;
}

// A refused sniffer's view of the function start is forgotten.
int peeks_at_func(const frame_unwind *, frame_record *f, void **) {
  // Asking for the function start stores the answer in the frame while its unwinder is still
  // undecided. That answer may depend on the frame's type, so it must not survive the refusal.
  get_frame_func(f);
  return 0;
}
const frame_unwind unwind_peek = {NORMAL_FRAME, fp_chain_this_id, fp_chain_prev_register, nullptr, peeks_at_func, nullptr, nullptr};

TEST_F(FrameChain, ARefusedSniffersFunctionStartIsForgotten) {
  kvtarch *arch = make_test_arch(&unwind_peek);
  Program p(arch);
  p.install();
  frame_debug = 1;
  frame_record *f0 = get_current_frame();
  get_frame_type(f0);
  // This drops the trace of the sniffing itself, which contains the same line from the refused
  // sniffer's call. What is logged next comes from the call below.
  take(kvt_stdlog);
  get_frame_func(f0);
  EXPECT_NE(take(kvt_stdlog).find("{ get_frame_func (this_frame=0) -> 0x8000 }"), std::string::npos)
      << "recomputed for the accepting unwinder";
}

TEST_F(FrameChain, FrameBaseDefaultsToTheStackAddress) {
  kvtarch *arch = make_test_arch();
  Program p(arch);
  p.install();
  // Frame 1 is level3 with base 0x1120. No other frame-base method claims it, so the base, locals
  // and args addresses all fall back to the stack address of its identity.
  frame_record *f1 = get_prev_frame(get_current_frame());
  EXPECT_EQ(get_frame_base_address(f1), 0x1120u);
  EXPECT_EQ(get_frame_locals_address(f1), 0x1120u);
  EXPECT_EQ(get_frame_args_address(f1), 0x1120u);
  EXPECT_EQ(frame_base_find_by_frame(f1), &default_frame_base);
}

// ---- Registers through frames ----

TEST_F(FrameChain, RegistersUnwindThroughTheSavedRegisterTable) {
  kvtarch *arch = make_test_arch();
  Program p(arch);
  p.set_reg(R0 + 4, 0x44);
  p.install();
  frame_record *f0 = get_current_frame();
  frame_record *f2 = get_prev_frame(get_prev_frame(f0));
  // Unrecorded registers are the same in every frame.
  EXPECT_EQ(get_frame_register_unsigned(f2, R0 + 4), 0x44u);
  EXPECT_EQ(get_frame_register_unsigned(f2, FP), 0x1140u);
  int optimized, lval, realnum;
  CORE_ADDR addr;
  unsigned char buf[8];
  // Unwinding from frame 2 gives the caller's register, here frame 3's pc. It lives in frame 2's
  // record at 0x1140 + 4 = 0x1144, so the result is a place in memory.
  frame_register_unwind(f2, PC, &optimized, &lval, &addr, &realnum, buf);
  EXPECT_EQ(lval, lval_memory);
  EXPECT_EQ(addr, 0x1144u);
  // The caller's sp is computed as 0x1140 + 8 and stored nowhere, so it has a value but no
  // location.
  frame_register_unwind(f2, SP, &optimized, &lval, &addr, &realnum, buf);
  EXPECT_EQ(lval, not_lval);
  EXPECT_EQ(extract_unsigned_integer(buf, 4, OXL_ENDIAN_LITTLE), 0x1148u);
  // A null buffer asks for the location without the contents. In frame 0 nothing has been saved
  // yet, so r4 is found in the live register.
  frame_register(f0, R0 + 4, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(lval, lval_register);
  EXPECT_EQ(realnum, R0 + 4);
  // Writing a saved register writes its stack slot: frame 1's pc is in
  // frame 0's.
  unsigned char pc[4] = {0x3c, 0x80, 0, 0};
  put_frame_register(get_prev_frame(f0), PC, pc);
  // The bytes written are 0x803c in little-endian order, so the low byte 0x3c comes first, at
  // leaf's base + 4.
  EXPECT_EQ(p.memory[0x1104 - STACK_BASE], 0x3c);
  // A known value cannot be assigned.
  unsigned char sp[4] = {};
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { put_frame_register(f2, SP, sp); });
  EXPECT_STREQ(e.message, "Attempt to assign to an unmodifiable value.");
}

TEST_F(FrameChain, RegisterBytesAcrossABoundaryAndPastTheEnd) {
  kvtarch *arch = make_test_arch();
  Program p(arch);
  // The values are chosen so that, in little-endian order, byte n of the run r0, r1, r2 holds the
  // number n. A result can then be read as the offsets it came from.
  p.set_reg(R0, 0x03020100);
  p.set_reg(R0 + 1, 0x07060504);
  p.set_reg(R0 + 2, 0x0b0a0908);
  p.install();
  frame_record *f0 = get_current_frame();
  unsigned char buf[16] = {};
  // Eight bytes from the last two of r0: the rest comes from r1 and r2.
  ASSERT_EQ(get_frame_register_bytes(f0, R0, 2, 8, buf), 1);
  EXPECT_EQ(std::vector<unsigned char>(buf, buf + 8),
            (std::vector<unsigned char>{2, 3, 4, 5, 6, 7, 8, 9}));
  // An offset of whole registers moves to the next register.
  ASSERT_EQ(get_frame_register_bytes(f0, R0, 5, 2, buf), 1);
  EXPECT_EQ(buf[0], 5);
  // From the last register on there are its bytes alone.
  int last = kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch) - 1;
  // The ARM set ends with a reserved register of no bytes.
  while (register_size(arch, last) == 0)
    last--;
  int last_size = register_size(arch, last);
  // Reading exactly the last register's size succeeds. One byte more has no register to come from,
  // so the call warns and returns 0 instead of raising an error.
  EXPECT_EQ(get_frame_register_bytes(f0, last, 0, last_size, buf), 1);
  EXPECT_EQ(get_frame_register_bytes(f0, last, 0, last_size + 1, buf), 0);
  EXPECT_NE(take(kvt_stderr).find(std::string("warning: Bad debug information detected: Attempt "
                                              "to read ") +
                                  std::to_string(last_size + 1) + " bytes from registers.\n"),
            std::string::npos);
  EXPECT_EQ(get_frame_register_bytes(f0, R0, 1000, 4, buf), 0) << "an offset past the last register";
  take(kvt_stderr);
  unsigned char in[2] = {0xaa, 0xbb};
  // The first byte goes to the top byte of r1, giving 0xaa060504, and the second to the lowest
  // byte of r2, giving 0x0b0a09bb. The neighbouring bytes must keep their values, so partly
  // covered registers are read, changed and written back.
  put_frame_register_bytes(f0, R0 + 1, 3, 2, in);
  EXPECT_EQ(p.reg(R0 + 1), 0xaa060504u);
  EXPECT_EQ(p.reg(R0 + 2), 0x0b0a09bbu);
  // Starting at the final byte, two bytes are one too many. Unlike the read, an impossible write
  // raises an error.
  kvt_exception e =
      kvt_catch(uiout, mask_all, [&] { put_frame_register_bytes(f0, last, last_size - 1, 2, in); });
  EXPECT_STREQ(e.message, "Bad debug information detected: Attempt to write 2 bytes to registers.");
}

TEST_F(FrameChain, PopRestoresTheCallersRegisters) {
  kvtarch *arch = make_test_arch();
  Program p(arch);
  p.install();
  // Popping leaf writes frame 1's registers into the live set: fp from 0x1100, pc from 0x1104, and
  // sp just above that pair at 0x1108. The current frame is then fetched again and is level3.
  frame_pop(get_current_frame());
  EXPECT_EQ(p.reg(PC), 0x8018u);
  EXPECT_EQ(p.reg(FP), 0x1120u);
  EXPECT_EQ(p.reg(SP), 0x1108u);
  EXPECT_EQ(get_frame_func(get_current_frame()), 0x8010u);
}

TEST_F(FrameChain, PopOfTheOnlyFrame) {
  // This unwinder makes frame 0 the outermost, so there is no caller whose registers could be
  // restored.
  kvtarch *arch = make_test_arch(&null_id_unwind);
  Program p(arch);
  p.install();
  kvt_exception e = kvt_catch(uiout, mask_all, [] { frame_pop(get_current_frame()); });
  EXPECT_STREQ(e.message, "Cannot pop the initial frame.");
}

// ---- Dummy frames ----

frame_id test_dummy_id(kvtarch *, frame_record *this_frame) {
  // The sp and pc of the stopped thread must form the same identity that was given to
  // dummy_frame_push, {0x10f0, 0x8090} in the test below, or the frame would not be tied to its
  // saved state.
  return frame_id_build(get_frame_register_unsigned(this_frame, SP), get_frame_pc(this_frame));
}

TEST_F(FrameChain, DummyFramesUnwindFromTheSavedState) {
  kvtarch *arch = make_test_arch();
  set_kvtarch_dummy_id(arch, test_dummy_id);
  Program p(arch);
  p.install();
  // The call returns to 0x8090 with sp 0x10f0; before it the thread was
  // in leaf.
  inferior_thread_state *state = save_inferior_thread_state();
  // The thread state has to be saved before the registers below are changed, because it is what
  // the dummy frame later unwinds to.
  frame_id dummy = frame_id_build(0x10f0, 0x8090);
  dummy_frame_push(state, &dummy);
  p.set_reg(PC, 0x8090);
  p.set_reg(SP, 0x10f0);
  p.set_reg(FP, 0x10e0);
  // These two words form an ordinary frame record at 0x10e0. Following it would give the caller pc
  // 0x8090, so the 0x8004 found below shows that the saved state was used instead of the stack.
  p.put_word(0x10e0, 0x1100);
  p.put_word(0x10e4, 0x8090);
  // Frames and registers cached from before the changes are out of date, so they are dropped
  // before the new current frame is asked for.
  registers_changed();
  std::string out = run("maintenance print dummy-frames");
  EXPECT_NE(out.find(": id={stack=0x10f0,code=0x8090,!special}\n"), std::string::npos) << out;
  frame_record *f0 = get_current_frame();
  EXPECT_EQ(get_frame_type(f0), DUMMY_FRAME);
  frame_record *f1 = get_prev_frame(f0);
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(get_frame_pc(f1), 0x8004u);
  int optimized, lval, realnum;
  CORE_ADDR addr;
  frame_register(f1, PC, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(lval, not_lval) << "the caller's registers cannot be assigned";
  EXPECT_EQ(deprecated_pc_in_call_dummy(arch, 0x8090), 1);
  EXPECT_EQ(deprecated_pc_in_call_dummy(arch, 0x8094), 0);
  EXPECT_EQ(run("bt 2"), "#0  <function called from kvt>\n#1  0x00008004 in leaf ()\n");
  // Popping a dummy frame puts the whole saved state back, so pc is 0x8004 again, and also takes
  // the entry off the dummy list, which then prints as empty.
  frame_pop(f0);
  EXPECT_EQ(p.reg(PC), 0x8004u);
  EXPECT_EQ(run("maintenance print dummy-frames"), "");
}

// ---- User registers ----

TEST_F(FrameChain, UserRegisterNamesAndValues) {
  kvtarch *arch = make_test_arch();
  Program p(arch);
  p.install();
  // User registers are numbered directly after the raw and pseudo registers, so user_base + 0 is
  // the first built-in name, "fp".
  int user_base = kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch);
  // Without a status register in the architecture, "ps" can resolve only to the built-in user
  // register, number user_base + 3. Its name is still known, but reading it gives the error
  // checked at the end.
  set_kvtarch_ps_regnum(arch, -1);
  // Raw registers come first: "pc" and "sp" are the architecture's.
  EXPECT_EQ(user_reg_map_name_to_regnum(arch, "pc", -1), PC);
  EXPECT_EQ(user_reg_map_name_to_regnum(arch, "sp", -1), SP);
  // The last argument is the length of the name, and -1 stands for the whole string. "p" is no
  // prefix match for "pc", while "pcx" with length 2 is compared as "pc".
  EXPECT_EQ(user_reg_map_name_to_regnum(arch, "p", 1), -1);
  EXPECT_EQ(user_reg_map_name_to_regnum(arch, "pcx", 2), PC);
  EXPECT_EQ(user_reg_map_name_to_regnum(arch, "ps", -1), user_base + 3);
  EXPECT_EQ(user_reg_map_regnum_to_name(arch, user_base), std::string("fp"));
  // The ARM register aliases follow the four built-in names.
  EXPECT_EQ(user_reg_map_regnum_to_name(arch, user_base + 4), std::string("r0"));
  // The four built-ins and 37 aliases take offsets 0 to 40, so offset 41 is the first without a
  // name and gives null.
  EXPECT_EQ(user_reg_map_regnum_to_name(arch, user_base + 4 + 37), nullptr);
  EXPECT_EQ(user_reg_map_regnum_to_name(arch, -1), nullptr);
  frame_record *f1 = get_prev_frame(get_current_frame());
  // The built-in pc is read relative to the frame passed in, so it gives frame 1's 0x8018 and not
  // the live 0x8004.
  value *pc = value_of_user_reg(user_base + 1, f1);
  EXPECT_EQ(extract_unsigned_integer(value_contents(pc), 4, OXL_ENDIAN_LITTLE), 0x8018u);
  // No frame-pointer register: $fp is the frame's base.
  value *fp = value_of_user_reg(user_base, f1);
  EXPECT_EQ(extract_unsigned_integer(value_contents(fp), 4, OXL_ENDIAN_LITTLE), 0x1120u);
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { value_of_user_reg(user_base + 3, f1); });
  EXPECT_STREQ(e.message, "Standard register ``$ps'' is not available for this target");
}

TEST_F(FrameChain, ArchitectureUserRegistersFollowTheBuiltIns) {
  kvtarch *arch = make_test_arch();
  // The new name takes the next free number, offset 41 from the user base. The function is called
  // with the frame the user is looking at and ignores its data pointer, which is null here.
  user_reg_add(arch, "ipx", [](frame_record *f, const void *) {
    return value_of_register(R0 + 12, f);
  }, nullptr);
  // After the four built-in names and the family's 37 aliases.
  EXPECT_EQ(user_reg_map_name_to_regnum(arch, "ipx", -1),
            kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch) + 4 + 37);
}

} // namespace
