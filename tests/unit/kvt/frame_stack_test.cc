// The stack commands over the fake target: a five-frame program with
// arguments, locals and a line table, as a debug reader would have loaded
// it.
#include "frame_fixture.h"

#include "kvt/frame/stack.h"
#include "libmerrow/demangle.h"

using namespace frametest;

namespace {

symbol make_var(const char *name, address_class aclass, int is_arg, LONGEST value) {
  return make_symbol(name, aclass, is_arg, 0, nullptr, value);
}

// leaf (p, d) <- level3 (p, d, e, f) <- level2 (n) <- level1 () <- main ().
struct StackProgram : FakeProgram {
  // Nothing exists at this path, and several tests expect the missing-file message, so creating it
  // would change their results.
  symtab file = make_symtab("frames.c", "/src/frames.c", language_c);
  // All of leaf's symbols sit in one block, so the argument flag alone decides whether "info args"
  // or "info locals" prints them. The value -1 also checks that numbers print as signed.
  symbol leaf_p = make_var("p", LOC_ARG, 1, 7), leaf_d = make_var("d", LOC_ARG, 1, 4),
         leaf_x = make_var("x", LOC_LOCAL, 0, 42), leaf_y = make_var("y", LOC_REGISTER, 0, -1);
  symbol l3_p = make_var("p", LOC_ARG, 1, 1), l3_d = make_var("d", LOC_ARG, 1, 4),
         l3_e = make_var("e", LOC_ARG, 1, 5), l3_f = make_var("f", LOC_ARG, 1, 6);
  symbol l2_n = make_var("n", LOC_ARG, 1, 3), l2_inner = make_var("i", LOC_LOCAL, 0, 9);
  // Each list ends in a null entry. Adding a symbol means making its array one longer as well.
  symbol *leaf_syms[5] = {&leaf_p, &leaf_d, &leaf_x, &leaf_y, nullptr};
  symbol *l3_syms[5] = {&l3_p, &l3_d, &l3_e, &l3_f, nullptr};
  symbol *l2_syms[2] = {&l2_n, nullptr};
  symbol *l2_inner_syms[2] = {&l2_inner, nullptr};
  symbol leaf_fn = make_symbol("leaf", LOC_BLOCK, 0, 4, &file, 0, nullptr, language_c);
  symbol l3_fn = make_symbol("level3", LOC_BLOCK, 0, 10, &file, 0, nullptr, language_c);
  symbol l2_fn = make_symbol("level2", LOC_BLOCK, 0, 20, &file, 0, nullptr, language_c);
  symbol l1_fn = make_symbol("level1", LOC_BLOCK, 0, 30, &file, 0, nullptr, language_c);
  symbol main_fn = make_symbol("main", LOC_BLOCK, 0, 40, &file, 0, nullptr, language_c);
  // Block ends are exclusive: leaf stops at 0x8010, where level3 begins. This outer block has no
  // function and encloses the five function blocks, up to 0x9000.
  block static_block = make_block(0x8000, 0x9000, nullptr, nullptr);
  block leaf_b = make_block(0x8000, 0x8010, &leaf_fn, &static_block);
  block l3_b = make_block(0x8010, 0x8030, &l3_fn, &static_block);
  block l2_b = make_block(0x8030, 0x8050, &l2_fn, &static_block);
  // With no function of its own, this scope belongs to level2 through its superblock. It covers
  // both 0x8036 and 0x8038, so the local i is visible at either pc.
  block l2_scope = make_block(0x8034, 0x8040, nullptr, &l2_b);
  block l1_b = make_block(0x8050, 0x8070, &l1_fn, &static_block);
  block main_b = make_block(0x8070, 0x8090, &main_fn, &static_block);

  // The constructor ties together members that hold each other's addresses. A copied StackProgram
  // would still point into the object it was copied from, so use it in place.
  explicit StackProgram(kvtarch *arch) : FakeProgram(arch) {
    set_block_symbols(&leaf_b, leaf_syms);
    set_block_symbols(&l3_b, l3_syms);
    set_block_symbols(&l2_b, l2_syms);
    set_block_symbols(&l2_scope, l2_inner_syms);
    // make_block gave each block its function. These assignments add the opposite link, from
    // function to block.
    SYMBOL_BLOCK_VALUE(&leaf_fn) = &leaf_b;
    SYMBOL_BLOCK_VALUE(&l3_fn) = &l3_b;
    SYMBOL_BLOCK_VALUE(&l2_fn) = &l2_b;
    SYMBOL_BLOCK_VALUE(&l1_fn) = &l1_b;
    SYMBOL_BLOCK_VALUE(&main_fn) = &main_b;
    blocks = {&static_block, &leaf_b, &l3_b, &l2_b, &l2_scope, &l1_b, &main_b};
    add_nested_functions();
    // Each caller's return address starts the line after the call.
    lines = {{&file, &sections[0], 5, 0x8000, 0x8010},  {&file, &sections[0], 12, 0x8010, 0x8018},
             {&file, &sections[0], 13, 0x8018, 0x8030}, {&file, &sections[0], 22, 0x8030, 0x8038},
             {&file, &sections[0], 23, 0x8038, 0x8050}, {&file, &sections[0], 32, 0x8050, 0x8058},
             {&file, &sections[0], 33, 0x8058, 0x8070}, {&file, &sections[0], 42, 0x8070, 0x8078},
             {&file, &sections[0], 43, 0x8078, 0x8090}};
    // Each pair is a frame's base and its pc, innermost first. A frame's own base holds the next
    // base and the word above it the next pc, so 0x1100 holds 0x1120 and 0x1104 holds 0x8018. The
    // sixth pair only supplies main's saved pc, 0x8094, and is not listed as a frame.
    build_chain({{0x1100, 0x8000},
                 {0x1120, 0x8018},
                 {0x1140, 0x8038},
                 {0x1160, 0x8058},
                 {0x1180, 0x8078},
                 {0x11a0, 0x8094}});
  }
};

const char five_frames[] = "#0  leaf (p=7, d=4) at frames.c:5\n"
                           "#1  0x00008018 in level3 (p=1, d=4, e=5, f=6) at frames.c:12\n"
                           "#2  0x00008038 in level2 (n=3) at frames.c:22\n"
                           "#3  0x00008058 in level1 () at frames.c:32\n"
                           "#4  0x00008078 in main () at frames.c:42\n";

// Googletest builds a new fixture for each test, so changes to registers, memory or the chain do
// not reach the next one. Debugger settings are not part of the fixture and have to be put back.
class StackCommands : public ::testing::Test {
protected:
  // Must stay declared before program, whose initializer uses it.
  kvtarch *arch = make_test_arch();
  StackProgram program{arch};
  void SetUp() override { program.install(); }
  // Runs after each test, even one with failed expectations, so the "none" set by one test cannot
  // hide argument values in another.
  void TearDown() override { run("set print frame-arguments scalars"); }
};

TEST_F(StackCommands, BacktraceForms) {
  EXPECT_EQ(run("bt"), five_frames);
  EXPECT_EQ(run("where"), five_frames);
  EXPECT_EQ(run("info stack"), five_frames);
  EXPECT_EQ(run("bt 2"), "#0  leaf (p=7, d=4) at frames.c:5\n"
                         "#1  0x00008018 in level3 (p=1, d=4, e=5, f=6) at frames.c:12\n");
  // Only a terminal hears that more follow.
  EXPECT_EQ(run("bt 1", 1), "#0  leaf (p=7, d=4) at frames.c:5\n(More stack frames follow...)\n");
  // A negative count keeps the outermost frames, and they retain their real level numbers, here 3
  // and 4.
  EXPECT_EQ(run("bt -2"), "#3  0x00008058 in level1 () at frames.c:32\n"
                          "#4  0x00008078 in main () at frames.c:42\n");
  // Asking for more frames than exist gives the whole stack, without an error.
  EXPECT_EQ(run("bt -9"), five_frames);
  // Zero means no frames, unlike a missing count, which means all of them.
  EXPECT_EQ(run("bt 0"), "");
}

TEST_F(StackCommands, BacktraceFullInAnyOrderAndCase) {
  // All four symbols of level3 are arguments, so the frame has "No locals."; arguments are not
  // repeated below the frame line.
  const char two_full[] = "#0  leaf (p=7, d=4) at frames.c:5\n"
                          "        x = 42\n"
                          "        y = -1\n"
                          "#1  0x00008018 in level3 (p=1, d=4, e=5, f=6) at frames.c:12\n"
                          "No locals.\n";
  // The word may come before or after the count, in either case, and be cut down to a single
  // letter.
  for (const char *cmd : {"bt full 2", "bt 2 full", "bt FULL 2", "bt 2 f", "backtrace Fu 2"})
    EXPECT_EQ(run(cmd), two_full) << cmd;
  EXPECT_EQ(run("bt full -1"), "#4  0x00008078 in main () at frames.c:42\nNo locals.\n");
  // Locals of nested blocks come innermost first, up to the function body.
  program.build_chain({{0x1140, 0x8036}, {0x1160, 0x8058}, {0x1180, 0x8078}, {0x11a0, 0x8094}});
  // The chain was rewritten behind the debugger's back. This call makes the next command start
  // from the new pc, 0x8036, instead of frames already worked out.
  registers_changed();
  EXPECT_EQ(run("bt full 1"), "#0  0x00008036 in level2 (n=3) at frames.c:22\n        i = 9\n");
}

TEST_F(StackCommands, FrameArgumentsSetting) {
  run("set print frame-arguments none");
  // Names stay and only values are replaced, though both arguments are plain integers.
  EXPECT_EQ(run("bt 1"), "#0  leaf (p=..., d=...) at frames.c:5\n");
  EXPECT_EQ(run("show print frame-arguments"), "Printing of non-scalar frame arguments is \"none\".\n");
}

// Each command starts from the frame the one before it selected, so the steps cannot be reordered:
// the selection goes 1, 1, 4, 4, 2, 1, 0, 0, 0, 3, 2.
TEST_F(StackCommands, FrameUpAndDown) {
  // The source file is missing: the first time says so (on the error
  // stream), later stops give only its name.
  EXPECT_EQ(run("frame 1"), "#1  0x00008018 in level3 (p=1, d=4, e=5, f=6) at frames.c:12\n"
                            "\tin frames.c\n12\tframes.c: No such file or directory.\n");
  EXPECT_EQ(run("frame"), "#1  0x00008018 in level3 (p=1, d=4, e=5, f=6) at frames.c:12\n"
                          "12\tin frames.c\n");
  // From frame 1 there are only three frames to climb. An explicit count that is too large stops
  // at the outermost frame instead of failing.
  EXPECT_EQ(run("up 99"), "#4  0x00008078 in main () at frames.c:42\n42\tin frames.c\n");
  EXPECT_EQ(run("up"), "error: Initial frame selected; you cannot go up.");
  EXPECT_EQ(run("down 2"), "#2  0x00008038 in level2 (n=3) at frames.c:22\n22\tin frames.c\n");
  // "do" is accepted as a short form of "down".
  EXPECT_EQ(run("do"), "#1  0x00008018 in level3 (p=1, d=4, e=5, f=6) at frames.c:12\n"
                       "12\tin frames.c\n");
  EXPECT_EQ(run("down-silently"), "");
  EXPECT_EQ(run("down"), "error: Bottom (innermost) frame selected; you cannot go down.");
  // With a count, "down" at frame 0 prints that frame again; the error above is for the form
  // without one.
  EXPECT_EQ(run("down 5"), "#0  leaf (p=7, d=4) at frames.c:5\n5\tin frames.c\n");
  EXPECT_EQ(run("up-silently 3"), "");
  EXPECT_EQ(frame_relative_level(get_selected_frame(nullptr)), 3);
  EXPECT_EQ(run("select-frame 2"), "");
  EXPECT_EQ(frame_relative_level(get_selected_frame(nullptr)), 2);
  // Locals follow the selected frame, not the innermost one: frame 2 stands at 0x8038, inside the
  // nested scope.
  EXPECT_EQ(run("info locals"), "i = 9\n");
}

TEST_F(StackCommands, FrameSpecifications) {
  // A stack address selects the frame at it.
  EXPECT_EQ(run("frame 0x1140"), "#2  0x00008038 in level2 (n=3) at frames.c:22\n"
                                 "\tin frames.c\n22\tframes.c: No such file or directory.\n");
  // A level past the outermost frame is a stack address: a new
  // free-standing frame there.
  EXPECT_EQ(run("frame 99"), "#0  0x00000000 in ?? ()\n");
  // The number became the base of the new frame, which shows that 99 was taken as an address.
  EXPECT_EQ(get_frame_base(get_selected_frame(nullptr)), 99u);
  EXPECT_EQ(run("frame 0x2000 0x8004"),
            "#0  0x00008004 in leaf (p=7, d=4) at frames.c:5\n5\tin frames.c\n");
  // Two numbers are the limit. Three and five are both tried, and "info frame" refuses them with
  // the same message.
  EXPECT_EQ(run("frame 1 2 3"), "error: Too many args in frame specification");
  EXPECT_EQ(run("frame 1 2 3 4 5"), "error: Too many args in frame specification");
  EXPECT_EQ(run("info frame 1 2 3"), "error: Too many args in frame specification");
}

TEST_F(StackCommands, InfoFrame) {
  run("frame 1");
  // The layout follows from the base 0x1120: r11 is saved at the base, the pc at base + 4, and the
  // previous sp is base + 8, or 0x1128.
  EXPECT_EQ(run("info frame"), "Stack level 1, frame at 0x1120:\n"
                               " pc = 0x8018 in level3 (frames.c:12); saved pc 0x8038\n"
                               " called by frame at 0x1140, caller of frame at 0x1100\n"
                               " source language c.\n"
                               " Arglist at 0x1120, args: p=1, d=4, e=5, f=6\n"
                               " Locals at 0x1120, Previous frame's sp is 0x1128\n"
                               " Saved registers:\n"
                               "  r11 at 0x1120, pc at 0x1124\n");
  run("frame 0");
  // No "caller of" part here, because nothing lies inside frame 0.
  EXPECT_EQ(run("info frame"), "Stack level 0, frame at 0x1100:\n"
                               " pc = 0x8000 in leaf (frames.c:5); saved pc 0x8018\n"
                               " called by frame at 0x1120\n"
                               " source language c.\n"
                               " Arglist at 0x1100, args: p=7, d=4\n"
                               " Locals at 0x1100, Previous frame's sp is 0x1108\n"
                               " Saved registers:\n"
                               "  r11 at 0x1100, pc at 0x1104\n");
  // The outermost frame: no caller, one inner frame.
  std::string out = run("info frame 4");
  // A frame named by an argument is headed "Stack frame at", without a level, where the selected
  // frame gets "Stack level 1, frame at".
  EXPECT_NE(out.find("Stack frame at 0x1180:\n pc = 0x8078 in main (frames.c:42); saved pc 0x8094\n"
                     " caller of frame at 0x1160\n"),
            std::string::npos)
      << out;
}

TEST_F(StackCommands, InfoFrameOfAnOutermostFrameWithAStopReason) {
  // The saved frame pointer and saved pc now lead back to base 0x1120 and pc 0x8018. Unwinding
  // level3 yields frame 2 with the same identity as frame 1, and the walk ends there.
  program.put_word(0x1120, 0x1120); // level3's frame calls itself
  program.put_word(0x1124, 0x8018);
  registers_changed();
  std::string bt = run("bt");
  EXPECT_NE(bt.find("Backtrace stopped: previous frame identical to this frame (corrupt stack?)\n"),
            std::string::npos)
      << bt;
  // Frame 2 is the duplicate, so the reason for the stop is attached to it and stands where
  // "called by" would be. The inner frame it names has the same base, 0x1120.
  std::string out = run("info frame 2");
  EXPECT_NE(out.find(" Outermost frame: previous frame identical to this frame (corrupt stack?)\n"
                     " caller of frame at 0x1120\n"),
            std::string::npos)
      << out;
}

TEST_F(StackCommands, LocalsArgsAndCatch) {
  EXPECT_EQ(run("info locals"), "x = 42\ny = -1\n");
  EXPECT_EQ(run("info args"), "p = 7\nd = 4\n");
  run("up");
  EXPECT_EQ(run("info locals"), "No locals.\n");
  // This reaches frame 3, level1, whose block was given no symbols.
  run("up 2");
  EXPECT_EQ(run("info args"), "No arguments.\n");
  EXPECT_EQ(run("info catch"), "print_frame_label_vars disabled.\n");
  // Outside every block.
  program.set_reg(PC, 0xa010);
  // Frame 3 was selected until here. The commands below describe a new frame 0 at the changed pc.
  registers_changed();
  EXPECT_EQ(run("info locals"), "No symbol table info available.\n");
  EXPECT_EQ(run("info args"), "No symbol table info available.\n");
  EXPECT_EQ(run("bt 1"), "#0  0x0000a010 in ?? ()\n");
}

TEST_F(StackCommands, ReturnPopsTheSelectedFrameAndThoseInward) {
  run("frame 1");
  // Without a terminal there is no question and no frame is printed, so the registers are the only
  // evidence of the pop.
  EXPECT_EQ(run("return"), "");
  // Popping level3 and leaf inside it restores what level3 had saved: pc 0x8038 and frame pointer
  // 0x1140. Level2 thereby becomes frame 0.
  EXPECT_EQ(program.reg(PC), 0x8038u);
  EXPECT_EQ(program.reg(FP), 0x1140u);
  EXPECT_EQ(frame_relative_level(get_selected_frame(nullptr)), 0);
  // Asked at a terminal, in batch mode the question answers itself.
  std::string out = run("return", 1);
  EXPECT_NE(out.find("Make level2 return now? "), std::string::npos) << out;
  // Frame 0 now stands at the return address, the start of line 33.
  EXPECT_NE(out.find("#0  level1 () at frames.c:33\n33\tin frames.c\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(program.reg(PC), 0x8058u);
}

TEST_F(StackCommands, DisassembleNextLineSetting) {
  EXPECT_EQ(run("show disassemble-next-line"),
            "Debugger's willingness to use disassemble-next-line is off.\n");
  run("set disassemble-next-line auto");
  EXPECT_EQ(run("show disassemble-next-line"),
            "Debugger's willingness to use disassemble-next-line is auto.\n");
  // TearDown does not cover this setting, so the test restores it. The expectations above are
  // non-fatal, so this line is still reached when one fails.
  run("set disassemble-next-line off");
}

TEST_F(StackCommands, NamelessArgumentsFromTheArgumentArea) {
  // An architecture that knows how many words were passed prints those no
  // symbol names, from the frame's argument area.
  set_kvtarch_frame_num_args(arch, [](frame_record *) { return 2; });
  program.set_reg(PC, 0xa010);
  registers_changed();
  // The two numbers are the words at 0x1100 and 0x1104 in decimal: 4384 is 0x1120, the saved frame
  // pointer, and 32792 is 0x8018, the saved pc. The argument area here starts at the frame's base.
  EXPECT_EQ(run("bt 1"), "#0  0x0000a010 in ?? (4384, 32792)\n");
  std::string out = run("info frame");
  EXPECT_NE(out.find(" Arglist at 0x1100, 2 args: 4384, 32792\n"), std::string::npos) << out;
  set_kvtarch_frame_num_args(arch, nullptr);
}

TEST_F(StackCommands, PcSpFpPsThroughFrames) {
  frame_record *f1 = get_prev_frame(get_current_frame());
  EXPECT_EQ(get_frame_register_unsigned(f1, PC), 0x8018u);
  // The caller's sp is worked out from the inner frame: base 0x1100 plus the two saved words gives
  // 0x1108.
  EXPECT_EQ(get_frame_sp(f1), 0x1108u);
}

} // namespace

namespace {

// Demangling needs three things at once: the switch on, C++ as the language, and a name that is
// really mangled. If one is missing the name is printed unchanged, and a null name prints nothing.
TEST_F(StackCommands, SymbolNamesInTheirLanguagesForm) {
  // Demangled for C++ when demangling is on, as given otherwise.
  struct {
    const char *name;
    enum language lang;
    int demangling;
    const char *printed;
  } cases[] = {
      {"_Z4leafii", language_cplus, 1, "leaf(int, int)"},
      {"_Z4leafii", language_cplus, 0, "_Z4leafii"},
      {"_Z4leafii", language_c, 1, "_Z4leafii"},
      {"leaf", language_cplus, 1, "leaf"},
      {nullptr, language_cplus, 1, ""},
  };
  // The switch is global, so it is saved here and put back after the loop, which non-fatal
  // expectations cannot leave early.
  int saved = demangle;
  for (const auto &c : cases) {
    demangle = c.demangling;
    ui_file *f = mem_fileopen();
    fprintf_symbol_filtered(f, c.name, c.lang, DMGL_PARAMS | DMGL_ANSI);
    // The text is a separate allocation from the stream; both are released in each round.
    char *text = ui_file_xstrdup(f, nullptr);
    EXPECT_STREQ(text, c.printed) << (c.name ? c.name : "null") << " " << c.lang;
    xfree(text);
    ui_file_delete(f);
  }
  demangle = saved;
}

} // namespace
