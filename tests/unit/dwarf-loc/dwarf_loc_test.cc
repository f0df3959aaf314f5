// DWARF locations over the fake target of the frame tests: expressions
// evaluated into values (memory, registers, stack values, literals and
// pieces, read and written), the frame analysis, location lists, and the
// descriptions in words.
#include "../kvt/frame_fixture.h"

#include <random>

#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/dwarf/dwarf2read.h"
#include "kvt/dwarf/loc-describe.h"
#include "kvt/target/dcache.h"
#include "loc_symbols.h"

// The object-file records' own header clashes with the frame tests'
// interim section record.
void free_objfile(objfile *objfile);

using namespace frametest;

namespace {

using bytes = std::vector<kvt_byte>;

// Seven bits go out per byte, low ones first, with 0x80 set while more follow. The do loop makes
// zero still give one byte. 1000 is 0x3e8: the low seven bits 0x68 become 0xe8, then the remaining
// 7 becomes 0x07.
bytes uleb(ULONGEST v) {
  bytes b;
  do {
    kvt_byte c = v & 0x7f;
    v >>= 7;
    b.push_back(c | (v != 0 ? 0x80 : 0));
  } while (v != 0);
  return b;
}
// Like uleb, but it may stop only when the bits left are pure sign and bit 6 of the last byte
// agrees with them, because a reader extends the sign from that bit. -8 gives 0x78 with -1 left
// and bit 6 set, so one byte is enough; 64 has bit 6 set with 0 left and needs a second byte.
bytes sleb(LONGEST v) {
  bytes b;
  for (;;) {
    kvt_byte c = v & 0x7f;
    v >>= 7;
    bool done = (v == 0 && !(c & 0x40)) || (v == -1 && (c & 0x40));
    b.push_back(c | (done ? 0 : 0x80));
    if (done)
      return b;
  }
}
// Joins the parts in the order given; an empty part adds nothing.
bytes cat(std::initializer_list<bytes> parts) {
  bytes r;
  for (const bytes &p : parts)
    r.insert(r.end(), p.begin(), p.end());
  return r;
}
bytes op(int o) { return bytes{static_cast<kvt_byte>(o)}; }
// Low byte first, the target's order: 0x1300 becomes 00 13 00 00.
bytes word(uint32_t v) {
  return bytes{kvt_byte(v), kvt_byte(v >> 8), kvt_byte(v >> 16), kvt_byte(v >> 24)};
}

// The DIEs of the unit, for DW_OP_call2/4: a variable at sp + 4 + 8 of
// the frame, an addition of 4 to the top of the stack, one with no
// location, and one that calls itself (the unit's header takes 11 bytes,
// its compile-unit DIE 5, the DIEs before the last 4, 4 and 3).
const bytes die_at_frame = {DW_OP_breg13, 12};
// Adds to what the caller left on the stack, so it can only be called with a value already there.
const bytes die_add4 = {DW_OP_lit4, DW_OP_plus};
// The operand 27 is this DIE's own offset in the unit. Changing the size of a DIE before it means
// changing this number too.
const bytes die_cycle = {DW_OP_call2, 27, 0};

// One compilation unit, read once by the DWARF reader: the function fn over
// 0x8000-0x8100, whose frame base is sp + 4, and its variable v.
struct shared_unit {
  // Owned here because fn_baton holds a bare pointer to these bytes.
  bytes frame_base = cat({op(DW_OP_breg13), sleb(4)});
  loctest::reader_unit cu{};
  dwarf2_locexpr_baton fn_baton{};
  loctest::unit unit{};
};
// Kept for the tests of one suite; its symbols must not outlive them, as
// later suites of the program have functions of their own at its addresses.
shared_unit *the_shared_unit;
// Built on first use and then handed out again, so ARCH matters only to the call that builds it.
shared_unit &the_unit(kvtarch *arch) {
  // A reference to the global pointer, so that the assignment below lasts beyond this call.
  shared_unit *&u = the_shared_unit;
  if (u == nullptr) {
    u = new shared_unit;
    u->cu = loctest::read_reader_unit(arch, "loc.elf", 4, 4,
                                      {&die_at_frame, &die_add4, nullptr, &die_cycle});
    // The baton points into the vector inside the heap object, which stays put until the suite is
    // torn down. It has to be filled in before make_unit is given its address.
    u->fn_baton = {u->frame_base.data(), u->frame_base.size(), u->cu.per_cu};
    u->unit = loctest::make_unit(u->cu.objf, 0x8000, 0x8100, &dwarf2_locexpr_funcs,
                                 &u->fn_baton, nullptr);
  }
  // Done on each call, not just the first: the location-list tests move the text of this shared
  // unit by 0x100, and the next test must start from zero again.
  loctest::set_text_offset(u->cu.objf, 0);
  return *u;
}

// fn's frame, called from the outermost frame.
struct LocProgram : FakeProgram {
  // The order of these members matters: cu and var are initialized from shared.
  shared_unit &shared;
  loctest::reader_unit &cu;
  symbol *var;
  explicit LocProgram(kvtarch *arch)
      : FakeProgram(arch), shared(the_unit(arch)), cu(shared.cu), var(shared.unit.var) {
    add_function("fn", 0x8000, 0x100);
    add_function("_start", 0x8100, 0x100);
    // Frame 0 has fp 0x1100 and stops at 0x8004 inside fn; its caller has fp 0x1200 and stops at
    // 0x8104 inside _start. The sp of frame 0 is fp - 16 = 0x10f0, so fn's frame base is 0x10f4.
    // The addresses in the tests below are worked out from these numbers.
    build_chain({{0x1100, 0x8004}, {0x1200, 0x8104}});
  }
  // Assigning the vector may move its storage, so the baton's pointer and size are taken afresh.
  // The change is made in the shared unit and outlives the test, so a test that calls this has to
  // put sp + 4 back.
  void set_frame_base(const bytes &b) {
    shared.frame_base = b;
    shared.fn_baton.data = shared.frame_base.data();
    shared.fn_baton.size = shared.frame_base.size();
  }
};

class DwarfLoc : public ::testing::Test {
protected:
  // Declared before program, whose constructor uses it.
  kvtarch *arch = make_test_arch();
  LocProgram program{arch};
  void SetUp() override {
    program.install();
    // r0 to r10 get 0x100 to 0x10a, values that tell them apart. r11 and up are left alone, as
    // they belong to the frame chain.
    for (int r = 0; r < 11; r++)
      program.set_reg(r, 0x100 + r);
    // Tests write the memory image directly: nothing cached from before.
    target_dcache_invalidate();
  }
  // Values live no longer than their test, so none may be kept in the shared unit.
  void TearDown() override { free_all_values(); }
  // Runs once for each suite built on this fixture, DwarfDescribe included. Clearing the pointer
  // is what makes the next suite read a new unit instead of using the freed one.
  static void TearDownTestSuite() {
    if (the_shared_unit == nullptr)
      return;
    // The reader's data goes first, while the object file it belongs to still exists. The bytes
    // and batons that the symbols point to go last, with the shared unit.
    dwarf2_free_objfile(the_shared_unit->cu.objf);
    free_objfile(the_shared_unit->cu.objf);
    delete the_shared_unit;
    the_shared_unit = nullptr;
  }

  dwarf2_per_cu_data *per_cu() { return program.cu.per_cu; }
  type *int_type() { return builtin_type(arch)->builtin_int; }
  type *short_type() { return builtin_type(arch)->builtin_short; }
  type *llong_type() { return builtin_type(arch)->builtin_long_long; }
  type *char_type() { return builtin_type(arch)->builtin_unsigned_char; }

  // Evaluates CODE in frame 0 as it is at the time of the call, so registers and chains must be
  // set up first. The value may be lazy, in which case its contents are read only when a test asks
  // for them.
  value *eval(const bytes &code, type *t) {
    return dwarf2_evaluate_loc_desc(t, get_current_frame(), code.data(), code.size(), per_cu());
  }
  // Gives the message of the error F raises, or an empty string when it raises none, so comparing
  // with a message also fails if no error came. What was printed to stderr meanwhile is taken away
  // so that it doesn't turn up in a later check.
  template <typename F> static std::string error_of(F &&f) {
    kvt_exception e = kvt_catch(uiout, mask_all, f);
    take(kvt_stderr);
    return e.reason < 0 ? std::string(e.message) : std::string();
  }
  // The image begins at STACK_BASE, hence the subtraction. It reads the fake target's own bytes
  // rather than a value, so it shows what a write really changed.
  bytes memory_at(CORE_ADDR addr, size_t n) {
    return bytes(program.memory.begin() + (addr - STACK_BASE),
                 program.memory.begin() + (addr - STACK_BASE + n));
  }
};

TEST_F(DwarfLoc, LocationsIntoValues) {
  program.set_reg(3, 0x12345678);
  value *v = eval(op(DW_OP_reg3), int_type());
  EXPECT_EQ(VALUE_LVAL(v), lval_register);
  EXPECT_EQ(value_as_long(v), 0x12345678);

  // fbreg -8 over the frame base sp + 4: sp is fp - 16.
  program.put_word(0x1100 - 16 + 4 - 8, 77);
  v = eval(cat({op(DW_OP_fbreg), sleb(-8)}), int_type());
  EXPECT_EQ(VALUE_LVAL(v), lval_memory);
  // sp 0x10f0, plus 4 for the frame base, minus 8 for the variable: 0x10ec.
  EXPECT_EQ(value_address(v), 0x1100u - 16 + 4 - 8);
  EXPECT_TRUE(value_stack(v));
  EXPECT_EQ(value_as_long(v), 77);

  // An absolute address owes nothing to the frame, so the value isn't marked as being on the
  // stack.
  v = eval(cat({op(DW_OP_addr), word(0x1300)}), int_type());
  EXPECT_FALSE(value_stack(v));
  EXPECT_EQ(value_address(v), 0x1300u);

  // A stack value fills at most the address size, the rest stays zero.
  v = eval(cat({op(DW_OP_lit5), op(DW_OP_stack_value)}), short_type());
  EXPECT_EQ(VALUE_LVAL(v), not_lval);
  EXPECT_EQ(value_as_long(v), 5);
  // The -1 on the stack is four bytes wide here. It fills the low half of the long long and isn't
  // sign-extended into the upper half.
  v = eval(cat({op(DW_OP_const4s), word(0xffffffff), op(DW_OP_stack_value)}), llong_type());
  EXPECT_EQ(bytes(value_contents(v), value_contents(v) + 8),
            (bytes{0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}));

  // The block has two bytes for a four-byte int: 34 12 are the low ones and the upper two are
  // zero.
  v = eval(cat({op(DW_OP_implicit_value), uleb(2), bytes{0x34, 0x12}}), int_type());
  EXPECT_EQ(value_as_long(v), 0x1234);

  // An empty expression is no error: it means that the variable has no location.
  v = eval(bytes{}, int_type());
  EXPECT_TRUE(value_optimized_out(v));
  EXPECT_EQ(VALUE_LVAL(v), not_lval);

  // The marker comes after a complete location and changes only the value's initialized flag.
  v = eval(cat({op(DW_OP_reg3), op(DW_OP_ZUK_uninit)}), int_type());
  EXPECT_FALSE(value_initialized(v));
}

TEST_F(DwarfLoc, ReadingVariablesByClass) {
  // A DWARF-located variable reads through its operations.
  program.put_word(0x1100 - 16 + 4 - 8, 91);
  bytes code = cat({op(DW_OP_fbreg), sleb(-8)});
  dwarf2_locexpr_baton baton{code.data(), code.size(), per_cu()};
  // The symbol belongs to the shared unit and keeps the address of this local baton. A test that
  // reads the variable must therefore set a location of its own first.
  loctest::set_location(program.var, &dwarf2_locexpr_funcs, &baton);
  loctest::set_type(program.var, int_type());
  EXPECT_EQ(loctest::symbol_read_needs_frame(program.var), 1);
  EXPECT_EQ(value_as_long(loctest::read_var_value(program.var, get_current_frame())), 91);

  objfile *objf = program.cu.objf;
  program.put_word(0x1300, 0x5150);
  symbol *k = loctest::make_symbol(objf, "k", LOC_CONST, -3, int_type());
  symbol *s = loctest::make_symbol(objf, "s", LOC_STATIC, 0x1300, int_type());
  symbol *o = loctest::make_symbol(objf, "o", LOC_OPTIMIZED_OUT, 0, int_type());
  symbol *t = loctest::make_symbol(objf, "t", LOC_TYPEDEF, 0, int_type());
  // These classes need no frame, so a null one will do.
  value *v = loctest::read_var_value(k, nullptr);
  EXPECT_EQ(value_as_long(v), -3);
  EXPECT_EQ(VALUE_LVAL(v), not_lval);
  v = loctest::read_var_value(s, nullptr);
  // Has to be checked before value_as_long, which fetches the contents and ends the laziness.
  EXPECT_TRUE(value_lazy(v));
  EXPECT_EQ(value_address(v), 0x1300u);
  EXPECT_EQ(value_as_long(v), 0x5150);
  EXPECT_TRUE(value_optimized_out(loctest::read_var_value(o, nullptr)));
  EXPECT_EQ(error_of([&] { loctest::read_var_value(t, nullptr); }),
            "Cannot look up value of a typedef");
  EXPECT_EQ(loctest::symbol_read_needs_frame(s), 0);
}

// The expression is 70002 bytes long. A length cut to 16 bits would be 4466, which covers nothing
// but nops, and the evaluation would end with an empty stack instead of 7.
TEST_F(DwarfLoc, LongExpressionIsEvaluatedWhole) {
  // Longer than a 16-bit length could say: only the tail gives a value.
  bytes code(70000, DW_OP_nop);
  code.push_back(DW_OP_lit7);
  code.push_back(DW_OP_stack_value);
  EXPECT_EQ(value_as_long(eval(code, int_type())), 7);
}

TEST_F(DwarfLoc, CallsRunTheLocationsOfTheUnitsDies) {
  const std::vector<unsigned> &die = program.cu.die_offsets;
  // The offsets are 11 + 5 = 16, then 16 + 4, 20 + 4 and 24 + 3. An assertion that stops the test,
  // since the calls below index this vector and die_cycle has 27 written into it.
  ASSERT_EQ(die, (std::vector<unsigned>{16, 20, 24, 27}));
  // The two call forms differ only in the width of the offset, two bytes or four, both low byte
  // first.
  auto call2 = [](unsigned off) { return cat({op(DW_OP_call2), bytes{kvt_byte(off), kvt_byte(off >> 8)}}); };
  auto call4 = [](unsigned off) { return cat({op(DW_OP_call4), word(off)}); };
  // The frame's variable: sp + 12, sp being fp - 16.
  program.put_word(0x1100 - 16 + 12, 0x4d2);
  value *v = eval(call4(die[0]), int_type());
  EXPECT_EQ(VALUE_LVAL(v), lval_memory);
  // The called DIE runs in the caller's frame: sp 0x10f0 + 12 = 0x10fc.
  EXPECT_EQ(value_address(v), 0x1100u - 16 + 12);
  EXPECT_EQ(value_as_long(v), 0x4d2);
  // The called expression works on the caller's stack: 1 + 4 = 5 with one call, and 1 + 4 + 4 = 9
  // with one call of each form.
  struct {
    bytes code;
    LONGEST value;
  } computed[] = {
      {cat({op(DW_OP_lit1), call2(die[1]), op(DW_OP_stack_value)}), 5},
      {cat({op(DW_OP_lit1), call4(die[1]), call2(die[1]), op(DW_OP_stack_value)}), 9},
      // A DIE without a location adds nothing.
      {cat({op(DW_OP_lit3), call2(die[2]), op(DW_OP_stack_value)}), 3},
  };
  for (auto &c : computed)
    EXPECT_EQ(value_as_long(eval(c.code, int_type())), c.value);
  // The first DIE calls itself until the evaluator's depth limit stops it. 30583 is 0x7777 in
  // decimal. The last offset is 21, or 0x15, one byte into the DIE at 20, where no DIE starts.
  struct {
    bytes code;
    const char *message;
  } errors[] = {
      {call2(die[3]), "DWARF-2 expression error: Loop detected (257)."},
      // Past the section: no unit holds it.
      {call4(0x7777), "invalid dwarf2 offset 30583"},
      {call2(die[1] + 1), "Dwarf Error: Cannot find DIE at 0x15 referenced in module loc.elf"},
  };
  for (auto &c : errors)
    EXPECT_EQ(error_of([&] { value_as_long(eval(c.code, int_type())); }), c.message);
}

// The first two cases ask for the same missing register, 1000, by different operations; one
// message gives it in hex and the other in decimal. The nop leaves the stack empty, and the fbreg
// lacks its operand.
TEST_F(DwarfLoc, Errors) {
  struct {
    bytes code;
    const char *message;
  } cases[] = {
      {cat({op(DW_OP_regx), uleb(1000)}), "Unable to access DWARF register number 0x3e8"},
      {cat({op(DW_OP_bregx), uleb(1000), sleb(0)}), "Unable to access DWARF register number 1000"},
      {bytes{DW_OP_nop}, "Asked for position 0 of stack, stack only has 0 elements on it."},
      {cat({op(DW_OP_fbreg)}), "read_sleb128: Corrupted DWARF expression."},
      {bytes{0xf3, 0x01}, "Unhandled dwarf expression opcode 0xf3"},
  };
  for (auto &c : cases)
    EXPECT_EQ(error_of([&] { value_as_long(eval(c.code, int_type())); }), c.message);
  // Without a frame, what needs one is refused.
  EXPECT_EQ(error_of([&] {
              // cases[1] is the bregx expression: it must read a register, so the missing frame is
              // reported before the register number matters.
              dwarf2_evaluate_loc_desc(int_type(), nullptr, cases[1].code.data(),
                                       cases[1].code.size(), per_cu());
            }),
            "No frame selected.");
}

TEST_F(DwarfLoc, RegisterPiecesReadAndWrite) {
  program.set_reg(0, 0x11111111);
  program.set_reg(1, 0x22222222);
  bytes code = cat({op(DW_OP_reg0), op(DW_OP_piece), uleb(4), op(DW_OP_reg1), op(DW_OP_piece),
                    uleb(4)});
  value *v = eval(code, llong_type());
  EXPECT_EQ(VALUE_LVAL(v), lval_computed);
  // The first piece holds the low bytes, so r0 is the low word and r1 the high one. The write
  // below splits the new value the same way.
  EXPECT_EQ(static_cast<ULONGEST>(value_as_long(v)), 0x2222222211111111ull);
  value_assign(v, value_from_longest(llong_type(), 0x0102030405060708ll));
  EXPECT_EQ(program.reg(0), 0x05060708u);
  EXPECT_EQ(program.reg(1), 0x01020304u);

  // A register and a memory word.
  program.put_word(0x1300, 0xaabbccdd);
  code = cat({op(DW_OP_reg2), op(DW_OP_piece), uleb(2), op(DW_OP_addr), word(0x1300),
              op(DW_OP_piece), uleb(2)});
  program.set_reg(2, 0x9999beef);
  v = eval(code, int_type());
  // The low two bytes come from r2, 0xbeef, and the next two from memory, dd cc, which read as
  // 0xccdd.
  EXPECT_EQ(static_cast<uint32_t>(value_as_long(v)), 0xccddbeefu);
  value_assign(v, value_from_longest(int_type(), 0x12345678));
  // Only the half that the piece covers is replaced: 0x5678 goes in under the old 0x9999. In
  // memory 0x1234 lands as 34 12, and the bytes bb aa after it stay.
  EXPECT_EQ(program.reg(2), 0x99995678u);
  EXPECT_EQ(memory_at(0x1300, 4), (bytes{0x34, 0x12, 0xbb, 0xaa}));
}

TEST_F(DwarfLoc, BitPieceInMemory) {
  program.memory[0x1200 - STACK_BASE] = 0xbf; // bits 5-7: 0b101
  bytes code = cat({op(DW_OP_addr), word(0x1200), op(DW_OP_bit_piece), uleb(3), uleb(5)});
  value *v = eval(code, char_type());
  EXPECT_EQ(value_as_long(v), 5);
  value_assign(v, value_from_longest(char_type(), 2));
  // 2 is 0b010, which at bit 5 makes 0x40; the five low bits 0x1f of the old byte are kept, giving
  // 0x5f.
  EXPECT_EQ(program.memory[0x1200 - STACK_BASE], 0x5f) << "only bits 5-7 change";

  // A byte-aligned bit piece shorter than a byte keeps its neighbours too.
  program.memory[0x1201 - STACK_BASE] = 0xff;
  code = cat({op(DW_OP_addr), word(0x1201), op(DW_OP_bit_piece), uleb(3), uleb(0)});
  v = eval(code, char_type());
  value_assign(v, value_from_longest(char_type(), 0));
  // Clearing bits 0-2 of 0xff leaves 0xf8.
  EXPECT_EQ(program.memory[0x1201 - STACK_BASE], 0xf8);
}

TEST_F(DwarfLoc, PiecesEnteredPartWay) {
  // Two bytes of a pieced object from one byte in, as a member of it would
  // be: the rest of the first piece, not just its size less the entry.
  program.set_reg(4, 0x44332211);
  program.set_reg(5, 0x88776655);
  // In memory order the eight bytes are 11 22 33 44 from r4 and 55 66 77 88 from r5.
  bytes code = cat({op(DW_OP_reg4), op(DW_OP_piece), uleb(4), op(DW_OP_reg5), op(DW_OP_piece),
                    uleb(4)});
  value *whole = eval(code, llong_type());
  // Offset 1 stays inside the first piece (22 33), offset 3 straddles both (44 55), and offset 6
  // skips the first piece altogether (77 88).
  struct {
    int offset;
    LONGEST expect;
  } cases[] = {{1, 0x3322}, {3, 0x5544}, {6, 0x8877}};
  for (auto &c : cases) {
    // The part is a second value over the same pieces, with its own share of the closure.
    value *part = allocate_computed_value(short_type(), &pieced_value_funcs,
                                          pieced_value_funcs.copy_closure(whole));
    // Register pieces are looked up in the frame that the value names, so the part needs the same
    // identity as the whole.
    VALUE_FRAME_ID(part) = VALUE_FRAME_ID(whole);
    set_value_offset(part, c.offset);
    // The cast drops the sign: as a short, 0x8877 would be negative and differ from the expected
    // number.
    EXPECT_EQ(static_cast<uint16_t>(value_as_long(part)), c.expect) << c.offset;
  }
}

TEST_F(DwarfLoc, OptimizedOutPieces) {
  bytes none = cat({op(DW_OP_piece), uleb(4), op(DW_OP_piece), uleb(4)});
  value *v = eval(none, llong_type());
  // The pieces are looked at only when the contents are fetched, so this has to come before the
  // questions about what is valid.
  value_fetch_lazy(v);
  EXPECT_TRUE(value_entirely_optimized_out(v));

  bytes half = cat({op(DW_OP_reg0), op(DW_OP_piece), uleb(4), op(DW_OP_piece), uleb(4)});
  v = eval(half, llong_type());
  value_fetch_lazy(v);
  EXPECT_FALSE(value_entirely_optimized_out(v));
  EXPECT_TRUE(value_bits_valid(v, 0, 32));
  EXPECT_TRUE(value_bits_valid(v, 8, 16));
  // The arguments are a start bit and a length. Bits 16-47 begin in r0 but run into the missing
  // second piece, and one missing part makes the whole range invalid.
  EXPECT_FALSE(value_bits_valid(v, 16, 32));
  EXPECT_FALSE(value_bits_valid(v, 32, 8));

  // Pieces that stop short of the value: the bits they describe, zeros
  // past them (an 8-byte integer whose low word is in a register).
  program.set_reg(0, 20);
  bytes front = cat({op(DW_OP_reg0), op(DW_OP_piece), uleb(4)});
  v = eval(front, llong_type());
  value_fetch_lazy(v);
  EXPECT_FALSE(value_optimized_out(v));
  EXPECT_EQ(unpack_long(llong_type(), value_contents(v)), 20);
  EXPECT_TRUE(value_bits_valid(v, 0, 32));
  EXPECT_TRUE(value_bits_valid(v, 24, 16));
  EXPECT_TRUE(value_bits_valid(v, 32, 32));
  program.set_reg(0, 0x11111111);
  value *front_to = eval(front, llong_type());
  // Calls the write hook itself, so that the marks it leaves on the target value can be checked.
  // The low word goes to r0; the high word 0x01020304 has no piece and is dropped.
  pieced_value_funcs.write(front_to, value_from_longest(llong_type(), 0x0102030405060708ll));
  EXPECT_EQ(program.reg(0), 0x05060708u) << "the piece there is written";
  EXPECT_FALSE(value_optimized_out(front_to)) << "the rest is no piece's";
  // A bit piece of 3 bits of a 2-byte value, and a byte piece of a 4-byte
  // one: both give the described bits and zeros above them.
  program.set_reg(1, 0xfffffffd);
  // The low three bits of 0xfffffffd are 0b101, hence 5. The set bits above them in the register
  // mustn't leak into the value.
  v = eval(cat({op(DW_OP_reg1), op(DW_OP_bit_piece), uleb(3), uleb(0)}), short_type());
  value_fetch_lazy(v);
  EXPECT_FALSE(value_optimized_out(v));
  EXPECT_EQ(unpack_long(short_type(), value_contents(v)), 5);
  // One byte of r1, 0xfd, reads as 253: the bytes above it are zero, not copies of its sign.
  v = eval(cat({op(DW_OP_reg1), op(DW_OP_piece), uleb(1)}), int_type());
  value_fetch_lazy(v);
  EXPECT_FALSE(value_optimized_out(v));
  EXPECT_EQ(unpack_long(int_type(), value_contents(v)), 0xfd);

  // Writing a piece that has no place to go marks the value.
  bytes stack = cat({op(DW_OP_lit1), op(DW_OP_stack_value), op(DW_OP_piece), uleb(4)});
  v = eval(stack, int_type());
  EXPECT_EQ(value_as_long(v), 1);
  value *to = eval(stack, int_type());
  pieced_value_funcs.write(to, value_from_longest(int_type(), 3));
  EXPECT_TRUE(value_optimized_out(to));
}

// Register pieces are tied to a frame by its identity, not by its level. Both reading and writing
// must cope with a frame 0 that has become a different one.
TEST_F(DwarfLoc, RegisterPieceOfAFrameThatIsGone) {
  bytes code = cat({op(DW_OP_reg0), op(DW_OP_piece), uleb(4)});
  value *v = eval(code, int_type());
  // Another stack: frame 0's identity is no longer found.
  program.build_chain({{0x1500, 0x8008}, {0x1600, 0x8104}});
  // The value was made lazily on the first stack, so this is the first time that its register is
  // looked for.
  value_fetch_lazy(v);
  EXPECT_TRUE(value_optimized_out(v));
  // The other way round: made in the frame of the second stack, then written after the first one
  // is back.
  value *to = eval(code, int_type());
  program.build_chain({{0x1100, 0x8004}, {0x1200, 0x8104}});
  pieced_value_funcs.write(to, value_from_longest(int_type(), 3));
  EXPECT_TRUE(value_optimized_out(to));
}

// The answer comes from the operations in the expression. Dereferencing a fixed address needs
// memory but no frame, while one register piece is enough to need one, even after a piece in
// memory.
TEST_F(DwarfLoc, NeedsFrame) {
  struct {
    bytes code;
    int needs;
  } cases[] = {
      {cat({op(DW_OP_addr), word(0x1300)}), 0},
      {cat({op(DW_OP_lit1), op(DW_OP_stack_value)}), 0},
      {cat({op(DW_OP_addr), word(0x1300), op(DW_OP_deref), op(DW_OP_stack_value)}), 0},
      {cat({op(DW_OP_fbreg), sleb(-8)}), 1},
      {cat({op(DW_OP_breg11), sleb(-8)}), 1},
      {op(DW_OP_call_frame_cfa), 1},
      {op(DW_OP_reg3), 1},
      {cat({op(DW_OP_addr), word(0x1300), op(DW_OP_piece), uleb(4), op(DW_OP_reg1),
            op(DW_OP_piece), uleb(4)}),
       1},
  };
  int i = 0;
  for (auto &c : cases) {
    dwarf2_locexpr_baton baton{c.code.data(), c.code.size(), per_cu()};
    loctest::set_location(program.var, &dwarf2_locexpr_funcs, &baton);
    EXPECT_EQ(loctest::read_needs_frame(program.var), c.needs) << "case " << i++;
  }
}

// A list at base 0x7f00 in a unit whose text moved by 0x100: 0x8010-0x8020
// in r0, then from base 0x8000 (0x8100 moved) 0x8100-0x8108 the constant 1.
bytes sample_list() {
  // An entry is two words, a two-byte length and the expression, so the first expression is at
  // byte 10. The pair starting with 0xffffffff selects a new base and has no expression. The next
  // entry starts at 19, with its expression at 29. Only a pair of two zeros ends the list; the
  // start of zero in the second entry doesn't.
  return cat({word(0x10), word(0x20), bytes{1, 0}, op(DW_OP_reg0), word(0xffffffff),
              word(0x8000), word(0), word(8), bytes{2, 0}, op(DW_OP_lit1), op(DW_OP_stack_value),
              word(0), word(0)});
}

TEST_F(DwarfLoc, LocationLists) {
  // The bounds are list base plus entry plus text offset: 0x7f00 + 0x10 + 0x100 = 0x8010.
  loctest::set_text_offset(program.cu.objf, 0x100);
  bytes list = sample_list();
  dwarf2_loclist_baton baton{0x7f00, list.data(), list.size(), per_cu()};
  // Each range is tried just before, at its start, at its last byte and at its end, which no
  // longer belongs to it.
  struct {
    CORE_ADDR pc;
    int expr; // offset in the list, or -1
  } cases[] = {{0x800f, -1}, {0x8010, 10}, {0x801f, 10}, {0x8020, -1},
               {0x80ff, -1}, {0x8100, 29}, {0x8107, 29}, {0x8108, -1}};
  for (auto &c : cases) {
    size_t len = 99;
    const kvt_byte *e = find_location_expression(&baton, &len, c.pc);
    if (c.expr < 0)
      EXPECT_EQ(e, nullptr) << std::hex << c.pc;
    else {
      EXPECT_EQ(e, list.data() + c.expr) << std::hex << c.pc;
      // One byte for the register operation; two for the literal with its stack-value mark.
      EXPECT_EQ(len, c.expr == 10 ? 1u : 2u);
    }
  }

  // The variable in a frame at 0x8004 (no range) is optimized out; at
  // 0x8010 it is r0.
  loctest::set_location(program.var, &dwarf2_loclist_funcs, &baton);
  loctest::set_type(program.var, int_type());
  value *v = loctest::read_variable(program.var, get_current_frame());
  EXPECT_TRUE(value_optimized_out(v));
  EXPECT_EQ(VALUE_LVAL(v), not_lval);
  // Moves frame 0 into the first range without changing the stack.
  program.set_reg(PC, 0x8010);
  program.set_reg(0, 0xabc);
  v = loctest::read_variable(program.var, get_current_frame());
  EXPECT_EQ(value_as_long(v), 0xabc);
  EXPECT_EQ(loctest::read_needs_frame(program.var), 1);

  // Bad lists.
  bytes empty = cat({word(0), word(0)});
  // Changing the struct is enough to give the variable another list, as the symbol holds its
  // address.
  baton = {0, empty.data(), empty.size(), per_cu()};
  EXPECT_TRUE(value_optimized_out(loctest::read_variable(program.var, nullptr)));
  // In order: nothing at all, half a pair, no end entry, a length of 9 that swallows the opcode
  // and both end words (1 + 4 + 4), and a length cut after one byte.
  struct {
    bytes list;
  } bad[] = {
      {bytes{}},
      {word(0x110)},
      {cat({word(0x110), word(0x120), bytes{1, 0}, op(DW_OP_reg0)})}, // no end entry
      {cat({word(0x110), word(0x120), bytes{9, 0}, op(DW_OP_reg0), word(0), word(0)})},
      {cat({word(0x110), word(0x120), bytes{1}})},
  };
  for (auto &b : bad) {
    baton = {0x7f00, b.list.data(), b.list.size(), per_cu()};
    size_t len;
    // 0x9000 lies outside the range 0x8110-0x8120 of these lists, so the search can't stop at a
    // match and has to run into the damage.
    EXPECT_EQ(error_of([&] { find_location_expression(&baton, &len, 0x9000); }),
              "find_location_expression: Corrupted DWARF expression.");
  }
}

// ---- copy_bitwise against a bit at a time ----

int get_bit(const kvt_byte *p, ULONGEST bit, int big) {
  // In big-endian numbering bit 0 is the top bit of the first byte; otherwise it is the lowest.
  int shift = big ? 7 - static_cast<int>(bit % 8) : static_cast<int>(bit % 8);
  return (p[bit / 8] >> shift) & 1;
}
void set_bit(kvt_byte *p, ULONGEST bit, int big, int v) {
  int shift = big ? 7 - static_cast<int>(bit % 8) : static_cast<int>(bit % 8);
  // Clears the bit before setting it, so V must be 0 or 1 and the other seven bits stay.
  p[bit / 8] = static_cast<kvt_byte>((p[bit / 8] & ~(1 << shift)) | (v << shift));
}

TEST(CopyBitwise, MatchesABitAtATime) {
  // A fixed seed, so that a failing round comes up again on the next run.
  std::mt19937 rng(35);
  for (int iter = 0; iter < 20000; iter++) {
    int big = iter & 1;
    kvt_byte src[16], dst[16], model[16];
    for (int i = 0; i < 16; i++) {
      src[i] = static_cast<kvt_byte>(rng());
      // Both buffers start out equal. Comparing all 16 bytes afterwards therefore also catches
      // bits changed outside the copied range.
      dst[i] = model[i] = static_cast<kvt_byte>(rng());
    }
    // The length keeps both ranges within 128 bits. With offsets 39 and 10 it is at most 89, which
    // ends exactly at the last bit of the source. Zero is possible and must change nothing.
    ULONGEST so = rng() % 40, d_o = rng() % 40, n = rng() % (128 - std::max(so, d_o) + 1);
    copy_bitwise(dst, d_o, src, so, n, big);
    for (ULONGEST b = 0; b < n; b++)
      set_bit(model, d_o + b, big, get_bit(src, so + b, big));
    ASSERT_EQ(bytes(dst, dst + 16), bytes(model, model + 16))
        << "src " << so << " dst " << d_o << " n " << n << " big " << big;
  }
}

// ---- Descriptions ----

class DwarfDescribe : public DwarfLoc {
protected:
  // Returns what was printed, followed by the error if one was raised. Output from before a
  // failure is kept, so the two can run together, as in "$r3error:". The default address lies in
  // fn, where its frame base can be found.
  std::string describe(const bytes &code, CORE_ADDR addr = 0x8004) {
    dwarf2_locexpr_baton baton{code.data(), code.size(), per_cu()};
    loctest::set_location(program.var, &dwarf2_locexpr_funcs, &baton);
    ui_file *f = mem_fileopen();
    std::string err = error_of([&] { loctest::describe_location(program.var, addr, f); });
    std::string out = take(f);
    ui_file_delete(f);
    return err.empty() ? out : out + "error: " + err;
  }
};

// Simple shapes get a phrase; what has none is disassembled from its start. For fbreg the frame
// base's own offset and the variable's are printed side by side and not added up, hence "4+-8".
TEST_F(DwarfDescribe, Phrases) {
  // In the disassembly the numbers on the left count bytes from 1, but jump targets are offsets
  // from 0. The skip ends at offset 6 and goes back 3, to 3; the bra ends at 9 and goes on 1, to
  // 10.
  struct {
    bytes code;
    const char *text;
  } cases[] = {
      {op(DW_OP_reg3), "a variable in $r3"},
      {cat({op(DW_OP_regx), uleb(13)}), "a variable in $sp"},
      {cat({op(DW_OP_reg0), op(DW_OP_piece), uleb(4), op(DW_OP_reg1), op(DW_OP_piece), uleb(4)}),
       "a variable in $r0 [4-byte piece], and a variable in $r1 [4-byte piece]"},
      {cat({op(DW_OP_piece), uleb(4)}), "an empty 4-byte piece"},
      {cat({op(DW_OP_bit_piece), uleb(3), uleb(0), op(DW_OP_reg2), op(DW_OP_bit_piece), uleb(5),
            uleb(1)}),
       "an empty 3-bit piece, and a variable in $r2 [5-bit piece, offset 1 bits]"},
      {cat({op(DW_OP_lit7), op(DW_OP_stack_value)}), "the constant 7"},
      {cat({op(DW_OP_fbreg), sleb(-8)}), "a variable at frame base reg $sp offset 4+-8"},
      {cat({op(DW_OP_breg11), sleb(-4)}), "a variable at offset -4 from base reg $r11"},
      {cat({op(DW_OP_addr), word(0x10), op(DW_OP_ZUK_push_tls_address)}),
       "a thread-local variable at offset 0x10 in the thread-local storage for `loc.elf'"},
      {cat({op(DW_OP_lit1), op(DW_OP_lit2), op(DW_OP_plus)}),
       "a complex DWARF expression:\n     1: DW_OP_lit1\n     2: DW_OP_lit2\n     3: DW_OP_plus\n"},
      {cat({op(DW_OP_breg13), sleb(8), op(DW_OP_deref), op(DW_OP_piece), uleb(4)}),
       "a complex DWARF expression:\n     1: DW_OP_breg13 8 [$sp]\n     3: DW_OP_deref\n"
       "    [4-byte piece]"},
      {cat({op(DW_OP_const2s), bytes{0xfe, 0xff}, op(DW_OP_skip), bytes{0xfd, 0xff},
            op(DW_OP_bra), bytes{1, 0}, op(DW_OP_addr), word(0x8000), op(DW_OP_bregx), uleb(11),
            sleb(-2), op(DW_OP_implicit_value), uleb(2), bytes{1, 2}, op(DW_OP_call2),
            bytes{0x34, 0x12}, op(DW_OP_deref_size), bytes{2}}),
       "a complex DWARF expression:\n     1: DW_OP_const2s -2\n     4: DW_OP_skip to 3\n"
       "     7: DW_OP_bra 10\n    10: DW_OP_addr 0x8000\n"
       "    15: DW_OP_bregx register 11 [$r11] offset -2\n    18: DW_OP_implicit_value 2\n"
       "    22: DW_OP_call2 offset 1234\n    25: DW_OP_deref_size 2\n"},
      // Faults.
      {op(DW_OP_fbreg), "error: read_sleb128: Corrupted DWARF expression."},
      {cat({op(DW_OP_lit1), op(DW_OP_addr), bytes{1, 2}}),
       "a complex DWARF expression:\n     1: DW_OP_lit1\n     2: DW_OP_addrerror: Corrupted "
       "DWARF2 expression for \"v\"."},
      {bytes{DW_OP_lit1, 0xf3}, "a complex DWARF expression:\n     1: DW_OP_lit1\n"
                                "error: Unrecognized DWARF opcode 0xf3 at 2"},
      {cat({op(DW_OP_reg3), op(DW_OP_lit0)}), "a variable in $r3error: Corrupted DWARF2 "
                                              "expression for \"v\"."},
  };
  int i = 0;
  for (auto &c : cases)
    EXPECT_EQ(describe(c.code), c.text) << "case " << i++;
}

// A frame base that is a plain register counts as offset 0. One that starts with a base register
// must hold nothing after it, or the description is refused.
TEST_F(DwarfDescribe, FrameBaseShapes) {
  struct {
    bytes base;
    const char *text;
  } cases[] = {
      {op(DW_OP_reg11), "a variable at frame base reg $r11 offset 0+12"},
      {cat({op(DW_OP_breg13), sleb(-4), op(DW_OP_deref)}),
       "error: Unexpected opcode after DW_OP_breg13 for symbol \"v\"."},
      // No phrase for other frame bases: disassembled.
      {op(DW_OP_call_frame_cfa), "a complex DWARF expression:\n     1: DW_OP_fbreg 12\n"},
  };
  for (auto &c : cases) {
    program.set_frame_base(c.base);
    EXPECT_EQ(describe(cat({op(DW_OP_fbreg), sleb(12)})), c.text);
  }
  // Puts back the base that the other tests of the suite expect. The address 0x9800 is outside fn,
  // so there is no block to take a frame base from.
  program.set_frame_base(cat({op(DW_OP_breg13), sleb(4)}));
  EXPECT_EQ(describe(cat({op(DW_OP_fbreg), sleb(12)}), 0x9800),
            "error: No block found for address for symbol \"v\".");
}

TEST_F(DwarfDescribe, AlwaysDisassemble) {
  // A global switch that has to be off again at the end, or later tests would get a disassembly
  // where they expect a phrase. The checks between don't leave the test when they fail, so the
  // reset is reached.
  dwarf2_always_disassemble = 1;
  EXPECT_EQ(describe(op(DW_OP_reg3)), "a complex DWARF expression:\n     1: DW_OP_reg3 [$r3]\n");
  EXPECT_EQ(describe(cat({op(DW_OP_reg0), op(DW_OP_piece), uleb(4), op(DW_OP_bit_piece), uleb(3),
                          uleb(1)})),
            "a complex DWARF expression:\n     1: DW_OP_reg0 [$r0]\n     2: DW_OP_piece 4 "
            "(bytes)\n     4: DW_OP_bit_piece size 3 offset 1 (bits)\n");
  dwarf2_always_disassemble = 0;
}

TEST_F(DwarfDescribe, LocationList) {
  loctest::set_text_offset(program.cu.objf, 0x100);
  bytes list = sample_list();
  dwarf2_loclist_baton baton{0x7f00, list.data(), list.size(), per_cu()};
  loctest::set_location(program.var, &dwarf2_loclist_funcs, &baton);
  ui_file *f = mem_fileopen();
  // The address lies in neither range and doesn't matter: the description goes through the whole
  // list.
  loctest::describe_location(program.var, 0x8004, f);
  EXPECT_EQ(take(f), "multi-location:\n  Range 0x8010-0x8020: a variable in $r0\n"
                     "  Base address 0x8100  Range 0x8100-0x8108: the constant 1\n");
  bytes cut = cat({word(0x110), word(0x120), bytes{1, 0}, op(DW_OP_reg0)});
  // The symbol still points to this struct, so it now describes the cut list, whose end entry is
  // missing.
  baton = {0x7f00, cut.data(), cut.size(), per_cu()};
  EXPECT_EQ(error_of([&] { loctest::describe_location(program.var, 0x8004, f); }),
            "Corrupted DWARF expression for symbol \"v\".");
  // Only now, as the failing description above writes to the same stream.
  ui_file_delete(f);
}

} // namespace
