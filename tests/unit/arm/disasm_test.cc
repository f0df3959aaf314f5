// The disassembly driver over a test program: the listing's layout (the
// current-pc marker, <function+offset>, raw bytes in memory order), the
// instruction limit, mixed source and assembly with lines that have no
// code and line tables that go backwards, and memory errors.
#include "tests/unit/kvt/arm_test_shell.h"

#include <fstream>

#include <unistd.h>

#include "kvt/arm/disasm.h"
#include "kvt/mi/mi-out.h"
#include "tests/unit/kvt/fake_symbols.h"

namespace arm_test {
namespace {

// ARM code of the function "func" at 0x1000.
const std::vector<uint32_t> func_code = {
    0xe92d4800, // push {r11, lr}
    0xe1a0b00d, // mov r11, sp
    0xe3a00000, // mov r0, #0
    0xe8bd8800, // pop {r11, pc}
};
const char *const push = "push\t{r11, lr}";
const char *const mov_fp = "mov\tr11, sp";
const char *const mov_r0 = "mov\tr0, #0";
const char *const pop = "pop\t{r11, pc}";

// One source file of six lines and the symbols of func: blocks, a minimal
// symbol and a line table given as (line, address) items.
struct Program {
  std::string source_name;
  symtab file{};
  fake_section text[2] = {{0x1000, 0x1010}, {0, 0}};
  fake_msymbol msyms[2] = {{"func", 0x1000, 16, &text[0], language_c}, {}};
  symbol func_sym{};
  block static_block{}, func_block{};
  block *blocks[3] = {&static_block, &func_block, nullptr};
  symbol *no_symbols[1] = {nullptr};
  interim_symbols syms;

  explicit Program(const std::vector<linetable_entry> &items) {
    source_name = ::testing::TempDir() + "disasm-" + std::to_string(getpid()) + ".c";
    std::ofstream(source_name) << "one\ntwo\nthree\nfour\nfive\nsix\n";
    file = make_symtab("disasm.c", source_name.c_str());
    func_sym = make_symbol("func", LOC_BLOCK, 0, 1, &file, 0);
    static_block = make_block(0x1000, 0x1010, nullptr, nullptr);
    func_block = make_block(0x1000, 0x1010, &func_sym, &static_block);
    set_block_symbols(&static_block, no_symbols);
    set_block_symbols(&func_block, no_symbols);
    // One line so that the file gets its symbol table; the real items
    // replace the table below.
    static fake_line one[2];
    one[0] = {&file, &text[0], 1, 0x1000, 0x1010};
    one[1] = {};
    syms.sections = text;
    syms.msymbols = msyms;
    syms.blocks = blocks;
    syms.lines = items.empty() ? nullptr : one;
    interim_set_symbols(&syms);
    // The sections were filled in after the object file was made.
    objfiles_changed();
    if (!items.empty()) {
      auto *lt = static_cast<linetable *>(
          xmalloc(sizeof(linetable) + sizeof(linetable_entry) * items.size()));
      lt->nitems = static_cast<int>(items.size());
      std::copy(items.begin(), items.end(), lt->item);
      table = lt;
      file.linetable = lt;
    }
  }
  ~Program() {
    interim_set_symbols(nullptr);
    xfree(table);
    unlink(source_name.c_str());
  }
  linetable *table = nullptr;
};

class DisasmTest : public ArmTest {
protected:
  std::string listing(kvtarch *arch, int flags, int how_many, CORE_ADDR low, CORE_ADDR high) {
    std::string out;
    std::string err = error_of([&] { kvt_disassembly(arch, uiout, nullptr, flags, how_many, low, high); });
    out = take(kvt_stdout) + take(kvt_stderr);
    if (!err.empty())
      out += "error: " + err;
    return out;
  }
};

std::string insn(const char *prefix, CORE_ADDR addr, const char *where, const char *bytes,
                 const char *text) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s0x%08x%s:\t%s%s\n", prefix, static_cast<unsigned>(addr),
                where, bytes, text);
  return buf;
}

TEST_F(DisasmTest, LayoutOfThePlainListing) {
  for (int order : {OXL_ENDIAN_LITTLE, OXL_ENDIAN_BIG}) {
    SCOPED_TRACE(order == OXL_ENDIAN_BIG ? "big-endian" : "little-endian");
    ArmTarget t(arm_arch(order));
    t.put_insns(0x1000, func_code);
    t.put_insns(0x2000, {0xe1a00000}); // outside every symbol
    t.set_reg(ARM_PC_REGNUM, 0x1004);
    t.install();
    Program p({});
    bool big = order == OXL_ENDIAN_BIG;

    // Every field: the marker at the pc, the function and offset, the text.
    EXPECT_EQ(listing(t.arch, 0, -1, 0x1000, 0x1008),
              insn("   ", 0x1000, " <func+0>", "", push) +
                  insn("=> ", 0x1004, " <func+4>", "", mov_fp));
    // Raw bytes in memory order, then a tab; the function's name left out.
    EXPECT_EQ(listing(t.arch, DISASSEMBLY_RAW_INSN | DISASSEMBLY_OMIT_FNAME, -1, 0x1008, 0x1010),
              insn("   ", 0x1008, " <+8>", big ? " e3 a0 00 00\t" : " 00 00 a0 e3\t", mov_r0) +
                  insn("   ", 0x100c, " <+12>", big ? " e8 bd 88 00\t" : " 00 88 bd e8\t", pop));
    // An address no symbol covers.
    EXPECT_EQ(listing(t.arch, 0, -1, 0x2000, 0x2004), insn("   ", 0x2000, "", "", "nop\t\t\t; (mov r0, r0)"));
  }
}

TEST_F(DisasmTest, LimitsAndEmptyRanges) {
  ArmTarget t(arm_arch());
  t.put_insns(0x1000, func_code);
  t.install();
  Program p({});
  struct Case {
    int how_many;
    CORE_ADDR low, high;
    int lines;
  } cases[] = {
      {0, 0x1000, 0x1010, 0},  {1, 0x1000, 0x1010, 1}, {3, 0x1000, 0x1010, 3},
      {-1, 0x1000, 0x1010, 4}, {9, 0x1000, 0x1008, 2}, {-1, 0x1008, 0x1008, 0},
      // A range that ends inside an instruction still shows it whole.
      {-1, 0x1000, 0x1001, 1},
  };
  for (const Case &c : cases) {
    std::string out = listing(t.arch, 0, c.how_many, c.low, c.high);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.lines)
        << c.how_many << " " << c.low << " " << c.high << "\n" << out;
  }
}

TEST_F(DisasmTest, MixedSourceAndAssembly) {
  ArmTarget t(arm_arch());
  t.put_insns(0x1000, func_code);
  t.set_reg(ARM_PC_REGNUM, 0x100c);
  t.install();
  const std::string i0 = insn("   ", 0x1000, " <func+0>", "", push);
  const std::string i4 = insn("   ", 0x1004, " <func+4>", "", mov_fp);
  const std::string i8 = insn("   ", 0x1008, " <func+8>", "", mov_r0);
  const std::string ic = insn("=> ", 0x100c, " <func+12>", "", pop);
  struct Case {
    const char *what;
    std::vector<linetable_entry> items;
    int how_many;
    std::string expected;
  } cases[] = {
      {"lines in order; line 3 has no code and is shown with an empty list",
       {{2, 0x1000}, {4, 0x1004}, {5, 0x1008}, {0, 0x1010}},
       -1,
       "2\ttwo\n" + i0 + "\n" + "3\tthree\n4\tfour\n" + i4 + "\n" + "5\tfive\n" + i8 + ic + "\n"},
      {"a duplicate item and an end-of-sequence item are skipped",
       {{2, 0x1000}, {2, 0x1000}, {4, 0x1004}, {0, 0x1008}, {5, 0x1008}, {0, 0x1010}},
       -1,
       "2\ttwo\n" + i0 + "\n" + "3\tthree\n4\tfour\n" + i4 + "\n" + "5\tfive\n" + i8 + ic + "\n"},
      {"a table going backwards is sorted by line, then address",
       {{5, 0x1000}, {3, 0x1004}, {5, 0x1008}, {3, 0x100c}, {0, 0x1010}},
       -1,
       "3\tthree\n" + i4 + ic + "\n" + "4\tfour\n5\tfive\n" + i0 + i8 + "\n"},
      {"the limit stops in the middle of a line's range",
       {{2, 0x1000}, {5, 0x1004}, {0, 0x1010}},
       3,
       "2\ttwo\n" + i0 + "\n" + "3\tthree\n4\tfour\n5\tfive\n" + i4 + i8 + "\n"},
      {"the last item ends where its line does",
       {{2, 0x1000}, {6, 0x1008}},
       -1,
       "2\ttwo\n" + i0 + i4 + "\n" + "3\tthree\n4\tfour\n5\tfive\n6\tsix\n" + i8 + ic + "\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Program p(c.items);
    EXPECT_EQ(listing(t.arch, DISASSEMBLY_SOURCE, c.how_many, 0x1000, 0x1010), c.expected);
  }
}

TEST_F(DisasmTest, MixedModeWithoutALineTableIsPlain) {
  ArmTarget t(arm_arch());
  t.put_insns(0x1000, func_code);
  t.install();
  Program p({});
  EXPECT_EQ(listing(t.arch, DISASSEMBLY_SOURCE, -1, 0x1000, 0x1008),
            insn("   ", 0x1000, " <func+0>", "", push) + insn("   ", 0x1004, " <func+4>", "", mov_fp));
}

TEST_F(DisasmTest, MemoryErrorsEndTheListingWithWhatWasPrinted) {
  ArmTarget t(arm_arch());
  t.put_insns(0x1000, {func_code[0], func_code[1]});
  t.install();
  Program p({});
  EXPECT_EQ(listing(t.arch, 0, -1, 0x1000, 0x1010),
            insn("   ", 0x1000, " <func+0>", "", push) + insn("   ", 0x1004, " <func+4>", "", mov_fp) +
                "   0x00001008 <func+8>:\terror: Cannot access memory at address 0x1008");
}

// The machine interface's records of the same listings: a tuple of
// fields for each line (no marker, no bytes), and a line that fails
// half-way keeps the fields it had reached.
TEST_F(DisasmTest, RecordsOfTheMachineInterface) {
  ArmTarget t(arm_arch());
  t.put_insns(0x1000, {func_code[0], func_code[1], func_code[2]});
  t.put_insns(0x2000, {0xe1a00000});
  t.set_reg(ARM_PC_REGNUM, 0x1004);
  t.install();
  Program p({{2, 0x1000}, {4, 0x1004}, {0, 0x100c}});
  // Builders live as long as their interpreter: this one is kept.
  static ui_out *mi = mi_out_new(2);
  auto records = [&](int flags, CORE_ADDR low, CORE_ADDR high) {
    mi_out_rewind(mi);
    ui_out *saved = uiout;
    uiout = mi;
    std::string err = error_of([&] { kvt_disassembly(t.arch, mi, nullptr, flags, -1, low, high); });
    uiout = saved;
    return std::string(mi_out_contents(mi)) + (err.empty() ? "" : "error: " + err);
  };
  const std::string i0 = "{address=\"0x00001000\",func-name=\"func\",offset=\"0\",inst=\"push\\t{r11, lr}\"}";
  const std::string i4 = "{address=\"0x00001004\",func-name=\"func\",offset=\"4\",inst=\"mov\\tr11, sp\"}";
  const struct {
    int flags;
    CORE_ADDR low, high;
    std::string want;
  } cases[] = {
      {0, 0x1000, 0x1008, ",asm_insns=[" + i0 + "," + i4 + "]"},
      {DISASSEMBLY_RAW_INSN | DISASSEMBLY_OMIT_FNAME, 0x1008, 0x100c,
       ",asm_insns=[{address=\"0x00001008\",offset=\"8\",inst=\"mov\\tr0, #0\"}]"},
      {0, 0x2000, 0x2004, ",asm_insns=[{address=\"0x00002000\",inst=\"nop\\t\\t\\t; (mov r0, r0)\"}]"},
      {0, 0x1004, 0x1010,
       ",asm_insns=[" + i4 +
           ",{address=\"0x00001008\",func-name=\"func\",offset=\"8\",inst=\"mov\\tr0, #0\"},"
           "{address=\"0x0000100c\",func-name=\"func\",offset=\"12\"}]error: Cannot access memory at address 0x100c"},
      {DISASSEMBLY_RAW_INSN | DISASSEMBLY_OMIT_FNAME, 0x1008, 0x1010,
       ",asm_insns=[{address=\"0x00001008\",offset=\"8\",inst=\"mov\\tr0, #0\"},{address=\"0x0000100c\","
       "offset=\"12\"}]error: Cannot access memory at address 0x100c"},
      {DISASSEMBLY_SOURCE, 0x1000, 0x100c,
       ",asm_insns=[src_and_asm_line={line=\"2\",file=\"disasm.c\",line_asm_insn=[" + i0 +
           "]},src_and_asm_line={line=\"3\",file=\"disasm.c\",line_asm_insn=[]},src_and_asm_line={line=\"4\","
           "file=\"disasm.c\",line_asm_insn=[" + i4 +
           ",{address=\"0x00001008\",func-name=\"func\",offset=\"8\",inst=\"mov\\tr0, #0\"}]}]"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(records(c.flags, c.low, c.high), c.want) << c.flags << " " << c.low;
}

TEST_F(DisasmTest, OneInstructionAndItsLength) {
  ArmTarget t(arm_arch());
  // A Thumb load at an even address; as ARM the same bytes are one word.
  t.put_thumb(0x1000, {0x4800, 0x4801, 0xf7ff, 0xfffe});
  t.install();
  Program p({});
  ui_file *stream = mem_fileopen();
  int delay = -1;
  EXPECT_EQ(kvt_print_insn(t.arch, 0x1000, stream, &delay), 4);
  EXPECT_EQ(delay, 0);
  EXPECT_EQ(take(stream), "stmdami\tr1, {r11, lr}");
  EXPECT_EQ(kvt_insn_length(t.arch, 0x1000), 4);

  run("set arm force-mode thumb");
  EXPECT_EQ(kvt_print_insn(t.arch, 0x1000, stream, nullptr), 2);
  EXPECT_EQ(take(stream), "ldr\tr0, [pc, #0]\t; (0x1004 <func+4>)");
  EXPECT_EQ(kvt_insn_length(t.arch, 0x1002), 2);
  // A 32-bit Thumb-2 call.
  EXPECT_EQ(kvt_insn_length(t.arch, 0x1004), 4);
  const unsigned char bl[4] = {0xff, 0xf7, 0xfe, 0xff};
  EXPECT_EQ(kvt_buffered_insn_length(t.arch, bl, 4, 0x3000), 4);
  // Too few bytes for the instruction: the printer's memory error.
  EXPECT_EQ(kvt_buffered_insn_length(t.arch, bl, 2, 0x3000), -1);
  run("set arm force-mode auto");
  ui_file_delete(stream);
}

} // namespace
} // namespace arm_test
