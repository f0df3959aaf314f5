// DWARF location expressions to agent bytecode, in both bit orders: each
// case's code and the kind of value it leaves, worked out by hand, and the
// refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/kvt/arm_arch.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/dwarf/dwarf2loc-ax.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "kvt/tracepoint/ax-kvt.h"
#include "kvt/ui-file.h"
#include "oxl/oxl.h"
#include "tests/unit/dwarf-loc/loc_unit.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

using Bytes = std::vector<kvt_byte>;

// Turns raw DWARF bytes into one line of text that a test can compare with a literal. Suite setup
// loads an ELF file and keeps its architecture, a big-endian counterpart and one compilation unit
// in static members, which compile() reads, so setup has to succeed before any case means
// anything. Each test passes byte vectors to compile(), which runs the translator and gives back
// either the bytecode with the value's kind or the error text. The last test also builds a small
// unit of its own, because a called block has to be found through a DIE.
class DwarfAx : public KvtShell {
protected:
  // Shared by the whole suite and set once in SetUpTestSuite; both follow from the loaded object
  // file, big being made from little.
  static inline kvtarch *little, *big;
  // The fixture's first compilation unit, as the reader has it.
  static inline dwarf2_per_cu_data *unit;

  // This hides the base fixture's static function of the same name, so the base version has to be
  // called by hand, and before the first run().
  static void SetUpTestSuite() {
    KvtShell::SetUpTestSuite();
    run("file elf/trace-arm4t.elf");
    ASSERT_NE(symfile_objfile, nullptr);
    little = symfile_objfile->arch;
    big = big_endian_arch(little);
    // The lines below read dwarf2_per_objfile, so this check for debug information must come
    // before them.
    ASSERT_TRUE(dwarf2_has_info(symfile_objfile));
    // The unit list is built only if nothing has filled it yet; entry 0 is taken afterwards, hence
    // the check that the count is above zero.
    if (dwarf2_per_objfile->all_comp_units == nullptr)
      create_all_comp_units(symfile_objfile);
    ASSERT_GT(dwarf2_per_objfile->n_comp_units, 0);
    unit = dwarf2_per_objfile->all_comp_units[0];
  }
  // Drops the loaded file. The static pointers are not reset, so nothing may use them after this
  // point.
  static void TearDownTestSuite() { run("file"); }

  // "code | kind" for BYTES compiled at SCOPE, or "error: " and the message.
  static std::string compile(const Bytes &bytes, kvtarch *arch, CORE_ADDR scope = 0x8000,
                             dwarf2_per_cu_data *per_cu = nullptr) {
    // The scope matters to operations that depend on the enclosing function: DW_OP_fbreg fails
    // when no block covers it, while most cases work with the default 0x8000.
    agent_expr_up ax(new_agent_expr(arch, scope));
    axs_value value{};
    // This is a global, so it is set on every call; a value left over from elsewhere could
    // otherwise change the listing.
    trace_kludge = 0;
    std::string e = error_of([&] {
      // The 4 is the address size in bytes, which is why a plain DW_OP_deref is listed as ref32.
      // The block is given as a begin and an end pointer, and a null per_cu falls back to the
      // fixture's unit.
      compile_dwarf_to_ax(ax.get(), &value, arch, 4, bytes.data(), bytes.data() + bytes.size(),
                          per_cu != nullptr ? per_cu : unit);
    });
    // After an error the code and value may be half built, so only the message is returned.
    if (!e.empty())
      return e;
    ui_file *f = mem_fileopen();
    ax_print(f, ax.get());
    std::string listing = take_output(f);
    ui_file_delete(f);
    std::string out;
    // Finds the second newline and starts after it, because the first two lines of the listing are
    // not instructions.
    size_t at = listing.find('\n', listing.find('\n') + 1) + 1;
    while (at < listing.size()) {
      size_t eol = listing.find('\n', at);
      std::string l = listing.substr(at, eol - at);
      at = eol + 1;
      if (!out.empty())
        out += ", ";
      // Cuts the offset column: in a line like "  0  const8 1" the first nonblank is the 0, the
      // two blanks after it are found, and the text behind them, "const8 1", is kept.
      out += l.substr(l.find("  ", l.find_first_not_of(' ')) + 2);
    }
    // Indexed by value.kind, so the order of these names has to follow the enumerators' values.
    static const char *const kinds[] = {"rvalue", "memory", "register"};
    out += std::string(" | ") + kinds[value.kind];
    // The register number is printed for this kind only. A lone DW_OP_reg0 emits no code, so its
    // whole result is " | register 0".
    if (value.kind == axs_lvalue_register)
      out += " " + std::to_string(value.reg);
    return out;
  }
};

// Pieces fill from the low end in little-endian and from the high end in big-endian. For pieces of
// 1, 2 and 1 bytes, little-endian shifts each new piece by the bits before it, 8 and then 24.
// Big-endian swaps and shifts what is already there by the new piece's width, 16 and then 8.
TEST_F(DwarfAx, OperationsInBothBitOrders) {
  struct Case {
    const char *what;
    Bytes bytes;
    // One expected listing per byte order. Operands differ too: the bytes 34 12 read as 0x1234,
    // 4660, or as 0x3412, 13330.
    const char *little, *big;
  } cases[] = {
      {"literal stack value", {DW_OP_lit1, DW_OP_stack_value}, "const8 1 | rvalue",
       "const8 1 | rvalue"},
      {"a register alone", {DW_OP_reg0}, " | register 0", " | register 0"},
      {"regx", {DW_OP_regx, 0x0b}, " | register 11", " | register 11"},
      {"two register pieces", {DW_OP_reg0, DW_OP_piece, 4, DW_OP_reg1, DW_OP_piece, 4},
       "reg 0, reg 1, const8 32, lsh, bit_or | rvalue",
       "reg 0, reg 1, swap, const8 32, lsh, bit_or | rvalue"},
      // The third piece moves up past all 24 bits before it.
      {"three uneven pieces",
       {DW_OP_reg0, DW_OP_piece, 1, DW_OP_reg1, DW_OP_piece, 2, DW_OP_reg2, DW_OP_piece, 1},
       "reg 0, zero_ext 8, reg 1, zero_ext 16, const8 8, lsh, bit_or, reg 2, zero_ext 8, "
       "const8 24, lsh, bit_or | rvalue",
       "reg 0, zero_ext 8, reg 1, zero_ext 16, swap, const8 16, lsh, bit_or, reg 2, zero_ext 8, "
       "swap, const8 8, lsh, bit_or | rvalue"},
      {"12 bits, 4 into a word in memory", {DW_OP_breg13, 0, DW_OP_bit_piece, 12, 4},
       "reg 13, ref16, const8 4, rsh_unsigned, zero_ext 12 | rvalue",
       "reg 13, ref16, zero_ext 12 | rvalue"},
      {"a three-byte memory piece", {DW_OP_breg13, 0, DW_OP_piece, 3},
       "reg 13, ref32, zero_ext 24 | rvalue", "reg 13, ref32, const8 8, rsh_unsigned | rvalue"},
      {"a byte 9 bits in", {DW_OP_breg13, 0, DW_OP_bit_piece, 8, 9},
       "reg 13, const8 1, add, ref16, const8 1, rsh_unsigned, zero_ext 8 | rvalue",
       "reg 13, const8 1, add, ref16, const8 7, rsh_unsigned, zero_ext 8 | rvalue"},
      {"base register and offset", {DW_OP_breg13, 0x70},
       "reg 13, const8 240, ext 8, add | memory", "reg 13, const8 240, ext 8, add | memory"},
      {"deref of the address size", {DW_OP_breg13, 0, DW_OP_deref}, "reg 13, ref32 | memory",
       "reg 13, ref32 | memory"},
      {"address", {DW_OP_addr, 0x00, 0x90, 0x00, 0x00}, "const32 36864 | memory",
       "const32 9437184 | memory"},
      {"signed less than", {DW_OP_lit5, DW_OP_lit3, DW_OP_lt, DW_OP_stack_value},
       "const8 5, const8 3, ext 32, swap, ext 32, swap, less_signed | rvalue",
       "const8 5, const8 3, ext 32, swap, ext 32, swap, less_signed | rvalue"},
      {"branch over one literal",
       {DW_OP_lit1, DW_OP_bra, 0x01, 0x00, DW_OP_lit2, DW_OP_lit3, DW_OP_stack_value},
       "const8 1, zero_ext 32, if_goto 9, const8 2, const8 3 | rvalue",
       // Big-endian, the same bytes jump 256 ahead.
       "error: invalid label"},
      {"signed remainder",
       {DW_OP_lit7, DW_OP_lit3, DW_OP_over, DW_OP_over, DW_OP_div, DW_OP_mul, DW_OP_minus,
        DW_OP_stack_value},
       "const8 7, const8 3, ext 32, swap, ext 32, swap, rem_signed | rvalue",
       "const8 7, const8 3, ext 32, swap, ext 32, swap, rem_signed | rvalue"},
      {"implicit value", {DW_OP_implicit_value, 2, 0x34, 0x12}, "const16 4660 | rvalue",
       "const16 13330 | rvalue"},
      {"negation and not", {DW_OP_lit2, DW_OP_neg, DW_OP_not, DW_OP_stack_value},
       "const8 2, const8 0, swap, sub, ext 32, bit_not | rvalue",
       "const8 2, const8 0, swap, sub, ext 32, bit_not | rvalue"},
  };
  // A memory bit piece is read with the smallest covering load. Eight bits at bit 9 skip one byte
  // and leave offset 1, so 9 bits need ref16; the shift is 1 in little-endian and 16 - 1 - 8 = 7
  // in big-endian.
  for (const Case &c : cases) {
    // Branch targets are rewritten as bytecode offsets: const8 takes 2 bytes, zero_ext 2, if_goto
    // 3 and the skipped const8 2, so the jump lands on 9.
    EXPECT_EQ(compile(c.bytes, little), c.little) << c.what;
    EXPECT_EQ(compile(c.bytes, big), c.big) << c.what;
  }
}

// Branch operands count from the byte after them. In the four-byte lit1 and bra case, 0xffff is -1
// and gives offset 3, inside the operand, whereas 0x10 gives 20, past the end.
TEST_F(DwarfAx, Refusals) {
  struct Case {
    Bytes bytes;
    // Only the start of the message, without the "error: " prefix.
    const char *message;
  } cases[] = {
      {{DW_OP_piece, 4}, "Cannot translate empty pieces to agent expressions"},
      {{DW_OP_reg0, DW_OP_piece, 4, DW_OP_piece, 4},
       "Cannot translate empty pieces to agent expressions"},
      {{DW_OP_reg0, DW_OP_bit_piece, 0, 0}, "Cannot translate empty pieces to agent expressions"},
      {{DW_OP_reg0, DW_OP_piece, 4, DW_OP_reg1, DW_OP_piece, 4, DW_OP_reg2, DW_OP_piece, 1},
       "Expression pieces exceed word size"},
      // Into the branch's own operand, past the end, before the start.
      {{DW_OP_lit1, DW_OP_bra, 0xff, 0xff}, "invalid label"},
      {{DW_OP_lit1, DW_OP_skip, 0x10, 0x00}, "invalid label"},
      {{DW_OP_skip, 0x00, 0x80}, "invalid label"},
      {{DW_OP_breg13, 0, DW_OP_deref_size, 3}, "Unsupported size 3 in DW_OP_deref_size"},
      {{DW_OP_call_frame_cfa},
       "DWARF operator DW_OP_call_frame_cfa cannot be translated to an agent expression"},
      {{DW_OP_lit1, DW_OP_pick, 0},
       "DWARF operator DW_OP_pick cannot be translated to an agent expression"},
      {{DW_OP_lit1, DW_OP_lit2, DW_OP_over},
       "DWARF operator DW_OP_over cannot be translated to an agent expression"},
      {{0xff}, "Unhandled dwarf expression opcode 0xff"},
      {{DW_OP_xderef}, "Unhandled dwarf expression opcode 0x18"},
      {{DW_OP_implicit_value, 4, 1}, "DW_OP_implicit_value: too few bytes available."},
      {{DW_OP_implicit_value, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "Cannot translate DW_OP_implicit_value of 9 bytes"},
      {{DW_OP_regx, 0x80, 0x01}, "Unable to access DWARF register number 128"},
      {{DW_OP_const4u, 1, 2}, "compile_dwarf_to_ax: Corrupted DWARF expression."},
      {{DW_OP_call2, 0, 0}, "Dwarf Error: Cannot find DIE at 0x0 referenced in module "},
  };
  for (const Case &c : cases) {
    std::string e = compile(c.bytes, little);
    // Compares just the length of the expected text, since a message such as the one for a missing
    // DIE goes on after it with a module name.
    EXPECT_EQ(e.substr(0, std::string("error: ").size() + strlen(c.message)),
              std::string("error: ") + c.message)
        << e;
  }
  // A register must end the location or start a piece.
  EXPECT_NE(compile({DW_OP_reg0, DW_OP_lit1}, little).find("DW_OP_regx"), std::string::npos);
}

TEST_F(DwarfAx, FrameBaseAndCalledBlocks) {
  minimal_symbol *collect = lookup_minimal_symbol("collect", nullptr, nullptr);
  ASSERT_NE(collect, nullptr);
  // Moves past the entry address so that the scope lies inside the function's body.
  CORE_ADDR scope = SYMBOL_VALUE_ADDRESS(collect) + 16;
  // collect's frame base is r11 (its locals the compiler puts by sp).
  EXPECT_EQ(compile({DW_OP_fbreg, 8}, little, scope), "reg 11, const8 8, add | memory");
  // The operand is a signed LEB128 number, so the single byte 0x70 means -16; it is emitted as the
  // byte 240 and sign-extended from 8 bits.
  EXPECT_EQ(compile({DW_OP_fbreg, 0x70}, little, scope),
            "reg 11, const8 240, ext 8, add | memory");
  // Address 0x10 lies in no function, so there is no frame base to look up.
  EXPECT_EQ(compile({DW_OP_fbreg, 8}, little, 0x10), "error: No block found for address");

  // DW_OP_call2 compiles the named DIE's block in place; one that calls
  // itself stops at the nesting bound.  The unit's variable DIEs sit at 16
  // (its header takes 11 bytes, the compile unit's DIE 5) and at 20.
  static Bytes called = {DW_OP_lit4, DW_OP_plus};
  // The operand bytes 20, 0 name offset 20, which is the DIE that holds this very block. Both
  // blocks are static because shape stores only their addresses.
  static Bytes loop = {DW_OP_call2, 20, 0};
  loctest::unit_shape shape;
  shape.locations = {&called, &loop};
  loctest::read_unit_result calls = loctest::read_unit(little, "calls", shape);
  ASSERT_NE(calls.per_cu, nullptr);
  // The call operands below are written as the literals 16 and 20, so a change in the unit's
  // layout has to stop the test here.
  ASSERT_EQ(calls.die_offsets, (std::vector<unsigned>{16, 20}));
  // The called block pushes 4 and adds it to the stack pointer value the caller left, which shows
  // that both work on one stack.
  EXPECT_EQ(compile({DW_OP_breg13, 0, DW_OP_call2, 16, 0}, little, 0x8000, calls.per_cu),
            "reg 13, const8 4, add | memory");
  EXPECT_EQ(compile({DW_OP_call2, 20, 0}, little, 0x8000, calls.per_cu),
            "error: DWARF-2 expression error: Loop detected (257).");
  // The units the calls read stay cached with their reader's record; they
  // go before the object file does (no reader's finish runs for it).
  ASSERT_TRUE(dwarf2_has_info(calls.objf));
  free_cached_comp_units(nullptr);
  free_objfile(calls.objf);
}

} // namespace
