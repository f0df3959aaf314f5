// Describing DWARF locations in words.  The caller has printed the start
// of the sentence ("Symbol \"x\" is "); this prints the rest.
#include "kvt/dwarf/loc-describe.h"

#include "kvt/dwarf/dwarf2expr.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "oxl/cursor.h"

// Prints where a variable lives, as a short phrase when its DWARF expression has a simple shape
// and as a listing of operations otherwise. The two entry points at the end take the expression
// from the symbol's baton, once for a plain expression and once per range for a location list, and
// pass it to locexpr_describe_location_1. That loop tries the phrase first, falls back to the
// listing, and then prints the piece operation that closes the part. Both helpers return how far
// they got in the bytes, which is how the loop moves on. Malformed input ends in error(), which
// does not return, so part of the sentence may already be printed.
const char *dwarf_stack_op_name(unsigned op, int def) {
  switch (op) {
// Each DW_OP line of the .def file becomes a case that returns the opcode's name as a string, so a
// new opcode is named by adding it there. The macro is undefined again right after the include.
#define DW_OP(name, code)                                                      \
  case code:                                                                   \
    return #name;
#include "kvt/dwarf/dwarf2-ops.def"
#undef DW_OP
  default:
    return def ? "OP_<unknown>" : nullptr;
  }
}

namespace {

[[noreturn]] void corrupted(symbol *symbol) {
  error(_("Corrupted DWARF2 expression for \"%s\"."), SYMBOL_PRINT_NAME(symbol));
}

// The name of the register a DWARF number stands for.
const char *locexpr_regname(kvtarch *arch, ULONGEST dwarf_regnum) {
  // DWARF numbers registers in its own way, so the number is first mapped to the debugger's
  // numbering and only then looked up by name. A result of -1 means there is no such register and
  // ends the whole description with an error.
  int regnum = dwarf2_reg_to_regnum_checked(arch, dwarf_regnum);
  if (regnum == -1)
    error(_("Unable to access DWARF register number %s"), pulongest(dwarf_regnum));
  return kvtarch_register_name(arch, regnum);
}

// Tells whether an expression part is complete at DATA. A phrase fits only if nothing else in the
// part changes the result: a breg followed by a dereference is not "a variable at offset". The end
// test comes first because data[0] must not be read there.
bool piece_end_p(const kvt_byte *data, const kvt_byte *end) {
  return data == end || data[0] == DW_OP_piece || data[0] == DW_OP_bit_piece;
}

// Without an architecture, operands are read as little-endian.
int byte_order_of(kvtarch *arch) { return arch != nullptr ? kvtarch_byte_order(arch) : OXL_ENDIAN_LITTLE; }

// A fixed-size operand of N bytes at *DATA.
ULONGEST fixed_operand(symbol *symbol, kvtarch *arch, const kvt_byte **data, const kvt_byte *end,
                       size_t n) {
  // The bytes left are compared with N before anything is read, so an operand cut off by the end
  // of the block raises the error. On success *DATA moves past the operand, which callers count on
  // for the next one.
  if (static_cast<size_t>(end - *data) < n)
    corrupted(symbol);
  oxl_cursor c(*data, n, byte_order_of(arch) == OXL_ENDIAN_BIG);
  ULONGEST v = c.address(static_cast<unsigned>(n));
  *data += n;
  return v;
}

// Widens an N-byte two's complement value whose upper bytes are zero. For N = 1 the sign bit is
// 0x80: 0xff becomes 0x7f after the xor and -1 after the subtraction, while 0x05 becomes 0x85 and
// then 5 again. Eight bytes already fill the type and need only the cast.
LONGEST sign_extend(ULONGEST v, size_t n) {
  if (n >= 8)
    return static_cast<LONGEST>(v);
  const ULONGEST sign = ULONGEST(1) << (8 * n - 1);
  return static_cast<LONGEST>((v ^ sign) - sign);
}

// One phrase for the shape at DATA, or DATA itself when there is none.
const kvt_byte *locexpr_describe_location_piece(symbol *symbol, ui_file *stream, CORE_ADDR addr,
                                                objfile *objfile, kvtarch *arch,
                                                const kvt_byte *data, const kvt_byte *end,
                                                unsigned int addr_size) {
  // Returning DATA unchanged tells the caller to disassemble instead, so each branch settles that
  // the shape fits before it prints. A phrase printed and then refused would be left standing in
  // front of the listing.
  const kvt_byte op = data[0];
  // The register number is part of the opcode: DW_OP_reg5 means DWARF register 5. What follows is
  // not checked here; if it is neither the end nor a piece, the calling loop reports a corrupted
  // expression.
  if (op >= DW_OP_reg0 && op <= DW_OP_reg31) {
    fprintf_filtered(stream, _("a variable in $%s"), locexpr_regname(arch, op - DW_OP_reg0));
    return data + 1;
  }
  if (op == DW_OP_regx) {
    ULONGEST reg;
    data = read_uleb128(data + 1, end, &reg);
    fprintf_filtered(stream, _("a variable in $%s"), locexpr_regname(arch, reg));
    return data;
  }
  if (op == DW_OP_fbreg) {
    LONGEST frame_offset;
    const kvt_byte *after = read_sleb128(data + 1, end, &frame_offset);
    if (!piece_end_p(after, end))
      return data;
    // The offset counts from the frame base of the function that contains ADDR, so the function is
    // found through the block at that address. Without either there is no base to name, and the
    // description fails rather than falling back.
    block *b = block_for_pc(addr);
    if (b == nullptr)
      error(_("No block found for address for symbol \"%s\"."), SYMBOL_PRINT_NAME(symbol));
    struct symbol *framefunc = block_linkage_function(b);
    if (framefunc == nullptr)
      error(_("No function found for block for symbol \"%s\"."), SYMBOL_PRINT_NAME(symbol));
    const kvt_byte *base_data;
    size_t base_size;
    dwarf_expr_frame_base_1(framefunc, addr, &base_data, &base_size);
    // No frame base expression for this address: leave the operation to the disassembler.
    if (base_size == 0)
      return data;
    const kvt_byte *base_end = base_data + base_size;
    unsigned frame_reg;
    LONGEST base_offset = 0;
    // Only a base that is one register, with or without an offset, can be put in the phrase; other
    // bases are refused and the DW_OP_fbreg is disassembled. With a base of breg6 plus 16 and a
    // variable at -20, the text ends in "offset 16+-20".
    if (base_data[0] >= DW_OP_breg0 && base_data[0] <= DW_OP_breg31) {
      frame_reg = base_data[0] - DW_OP_breg0;
      const kvt_byte *p = read_sleb128(base_data + 1, base_end, &base_offset);
      // The offset has to be the last thing in the frame base, since a further operation would
      // change the base that the phrase names.
      if (p != base_end)
        error(_("Unexpected opcode after DW_OP_breg%u for symbol \"%s\"."), frame_reg,
              SYMBOL_PRINT_NAME(symbol));
    } else if (base_data[0] >= DW_OP_reg0 && base_data[0] <= DW_OP_reg31) {
      // A plain register as base leaves base_offset at 0, so the phrase shows "0+" before the
      // variable's own offset.
      frame_reg = base_data[0] - DW_OP_reg0;
    } else
      return data;
    fprintf_filtered(stream, _("a variable at frame base reg $%s offset %s+%s"),
                     locexpr_regname(arch, frame_reg), plongest(base_offset),
                     plongest(frame_offset));
    return after;
  }
  if (op >= DW_OP_breg0 && op <= DW_OP_breg31) {
    LONGEST offset;
    const kvt_byte *after = read_sleb128(data + 1, end, &offset);
    if (!piece_end_p(after, end))
      return data;
    fprintf_filtered(stream, _("a variable at offset %s from base reg $%s"), plongest(offset),
                     locexpr_regname(arch, op - DW_OP_breg0));
    return after;
  }
  // A thread-local variable: its offset, then the TLS operation.
  if ((op == DW_OP_addr || (addr_size == 4 && op == DW_OP_const4u) ||
       (addr_size == 8 && op == DW_OP_const8u)) &&
      static_cast<size_t>(end - data) > 1 + addr_size &&
      data[1 + addr_size] == DW_OP_ZUK_push_tls_address &&
      piece_end_p(data + 2 + addr_size, end)) {
    // With 8-byte addresses the opcode is byte 0, the offset bytes 1 to 8 and the TLS operation
    // byte 9, so the test above asks for at least 10 bytes and the phrase ends at byte 10.
    // fixed_operand moves its pointer, hence the copy in p.
    const kvt_byte *p = data + 1;
    ULONGEST offset = fixed_operand(symbol, arch, &p, end, addr_size);
    fprintf_filtered(stream,
                     _("a thread-local variable at offset 0x%s in the thread-local storage for "
                       "`%s'"),
                     phex_nz(offset, static_cast<int>(addr_size)), dwarf2loc_objfile_name(objfile));
    return data + 2 + addr_size;
  }
  // DW_OP_stack_value makes the value itself the result instead of an address, so DW_OP_lit7
  // followed by it reads "the constant 7".
  if (op >= DW_OP_lit0 && op <= DW_OP_lit31 && end - data > 1 && data[1] == DW_OP_stack_value) {
    fprintf_filtered(stream, _("the constant %d"), op - DW_OP_lit0);
    return data + 2;
  }
  return data;
}

// Disassembles from DATA to the end, or (unless ALL) to the next piece
// operation; returns where it stopped.
const kvt_byte *disassemble_dwarf_expression(symbol *symbol, ui_file *stream, kvtarch *arch,
                                             unsigned int addr_size, int offset_size,
                                             const kvt_byte *data, const kvt_byte *end, int all) {
  // Printed positions are relative to this call's first byte, so they start over for a part that
  // follows a piece.
  const kvt_byte *start = data;
  while (data < end && (all || (data[0] != DW_OP_piece && data[0] != DW_OP_bit_piece))) {
    const unsigned op = *data++;
    const char *name = dwarf_stack_op_name(op, 0);
    // The operand length of an unknown opcode is unknown too, so there is no way to find the next
    // operation and the listing has to stop.
    if (name == nullptr)
      error(_("Unrecognized DWARF opcode 0x%02x at %ld"), op, static_cast<long>(data - start));
    fprintf_filtered(stream, "  % 4ld: %s", static_cast<long>(data - start), name);

    ULONGEST ul;
    LONGEST l;
    switch (op) {
    case DW_OP_addr:
      ul = fixed_operand(symbol, arch, &data, end, addr_size);
      fprintf_filtered(stream, " 0x%s", phex_nz(ul, static_cast<int>(addr_size)));
      break;
    case DW_OP_const1u:
    case DW_OP_const2u:
    case DW_OP_const4u:
    case DW_OP_const8u: {
      size_t n = op == DW_OP_const1u ? 1 : op == DW_OP_const2u ? 2 : op == DW_OP_const4u ? 4 : 8;
      ul = fixed_operand(symbol, arch, &data, end, n);
      fprintf_filtered(stream, " %s", pulongest(ul));
      break;
    }
    case DW_OP_const1s:
    case DW_OP_const2s:
    case DW_OP_const4s:
    case DW_OP_const8s: {
      size_t n = op == DW_OP_const1s ? 1 : op == DW_OP_const2s ? 2 : op == DW_OP_const4s ? 4 : 8;
      // The operand is read unsigned and then widened by its own size: DW_OP_const1s with byte
      // 0xf0 prints -16.
      l = sign_extend(fixed_operand(symbol, arch, &data, end, n), n);
      fprintf_filtered(stream, " %s", plongest(l));
      break;
    }
    case DW_OP_constu:
    case DW_OP_plus_uconst:
      data = read_uleb128(data, end, &ul);
      fprintf_filtered(stream, " %s", pulongest(ul));
      break;
    case DW_OP_consts:
    case DW_OP_fbreg:
      data = read_sleb128(data, end, &l);
      fprintf_filtered(stream, " %s", plongest(l));
      break;
    case DW_OP_reg0 ... DW_OP_reg31:
      fprintf_filtered(stream, " [$%s]", locexpr_regname(arch, op - DW_OP_reg0));
      break;
    case DW_OP_regx:
      data = read_uleb128(data, end, &ul);
      fprintf_filtered(stream, " %s [$%s]", pulongest(ul), locexpr_regname(arch, ul));
      break;
    case DW_OP_implicit_value:
      data = read_uleb128(data, end, &ul);
      // The length comes from the expression itself, so it is checked against the bytes left
      // before the value is skipped. Only the length is printed, not the value's bytes.
      if (ul > static_cast<ULONGEST>(end - data))
        corrupted(symbol);
      data += ul;
      fprintf_filtered(stream, " %s", pulongest(ul));
      break;
    case DW_OP_breg0 ... DW_OP_breg31:
      data = read_sleb128(data, end, &l);
      fprintf_filtered(stream, " %s [$%s]", plongest(l), locexpr_regname(arch, op - DW_OP_breg0));
      break;
    case DW_OP_bregx:
      // The register number comes first and is unsigned, the offset second and signed; the reads
      // have to keep that order.
      data = read_uleb128(data, end, &ul);
      data = read_sleb128(data, end, &l);
      fprintf_filtered(stream, " register %s [$%s] offset %s", pulongest(ul),
                       locexpr_regname(arch, ul), plongest(l));
      break;
    case DW_OP_pick:
    case DW_OP_deref_size:
    case DW_OP_xderef_size:
      fprintf_filtered(stream, " %d", static_cast<int>(fixed_operand(symbol, arch, &data, end, 1)));
      break;
    case DW_OP_skip:
      // The jump counts from the byte after the operand, where fixed_operand has already left data
      // by the time the target is worked out.
      l = sign_extend(fixed_operand(symbol, arch, &data, end, 2), 2);
      fprintf_filtered(stream, " to %ld", static_cast<long>(data + l - start));
      break;
    case DW_OP_bra:
      l = sign_extend(fixed_operand(symbol, arch, &data, end, 2), 2);
      fprintf_filtered(stream, " %ld", static_cast<long>(data + l - start));
      break;
    case DW_OP_call2:
      ul = fixed_operand(symbol, arch, &data, end, 2);
      fprintf_filtered(stream, " offset %s", phex_nz(ul, 2));
      break;
    case DW_OP_call4:
      ul = fixed_operand(symbol, arch, &data, end, 4);
      fprintf_filtered(stream, " offset %s", phex_nz(ul, 4));
      break;
    case DW_OP_call_ref:
      // The operand is a section offset, whose width follows the unit's DWARF format (8 bytes in
      // 64-bit DWARF, otherwise 4) and not the size of an address.
      ul = fixed_operand(symbol, arch, &data, end, offset_size == 8 ? 8 : 4);
      fprintf_filtered(stream, " offset %s", phex_nz(ul, offset_size == 8 ? 8 : 4));
      break;
    // Piece operations get here only when ALL is set; otherwise the loop stops in front of them
    // and the caller prints them.
    case DW_OP_piece:
      data = read_uleb128(data, end, &ul);
      fprintf_filtered(stream, " %s (bytes)", pulongest(ul));
      break;
    case DW_OP_bit_piece: {
      ULONGEST size, offset;
      data = read_uleb128(data, end, &size);
      data = read_uleb128(data, end, &offset);
      fprintf_filtered(stream, " size %s offset %s (bits)", pulongest(size), pulongest(offset));
      break;
    }
    // These operations are taken to have no operands. One that has some needs its own case, or its
    // operand bytes would be read as the next opcodes.
    default:
      break;
    }
    fprintf_filtered(stream, "\n");
  }
  return data;
}

} // namespace

void locexpr_describe_location_1(symbol *symbol, CORE_ADDR addr, ui_file *stream,
                                 const kvt_byte *data, size_t size, objfile *objfile,
                                 unsigned int addr_size, int offset_size) {
  const kvt_byte *end = data + size;
  kvtarch *arch = dwarf2loc_objfile_arch(objfile);
  bool first_piece = true, bad = false;

  // Each round handles one part and the piece operation after it. DW_OP_reg3, DW_OP_piece 4,
  // DW_OP_piece 4 gives a register phrase with " [4-byte piece]", then ", and an empty 4-byte
  // piece".
  while (data < end) {
    const kvt_byte *here = data;
    bool disassemble = true;
    if (first_piece)
      first_piece = false;
    else
      fprintf_filtered(stream, _(", and "));

    if (!dwarf2_always_disassemble) {
      data = locexpr_describe_location_piece(symbol, stream, addr, objfile, arch, data, end,
                                             addr_size);
      // Either a phrase was printed and data moved, or the part has no location at all and starts
      // with its piece operation. Neither needs a listing.
      if (data != here || data[0] == DW_OP_piece || data[0] == DW_OP_bit_piece)
        disassemble = false;
    }
    if (disassemble) {
      fprintf_filtered(stream, _("a complex DWARF expression:\n"));
      // When the setting asks for disassembly throughout, this one call runs to the end of the
      // block, pieces included, and the loop ends with it.
      data = disassemble_dwarf_expression(symbol, stream, arch, addr_size, offset_size, data, end,
                                          dwarf2_always_disassemble);
    }

    if (data < end) {
      // Has to be worked out before the reads below move data.
      const bool empty = data == here;
      if (disassemble)
        fprintf_filtered(stream, "   ");
      if (data[0] == DW_OP_piece) {
        ULONGEST bytes;
        data = read_uleb128(data + 1, end, &bytes);
        if (empty)
          fprintf_filtered(stream, _("an empty %s-byte piece"), pulongest(bytes));
        else
          fprintf_filtered(stream, _(" [%s-byte piece]"), pulongest(bytes));
      } else if (data[0] == DW_OP_bit_piece) {
        ULONGEST bits, offset;
        data = read_uleb128(data + 1, end, &bits);
        data = read_uleb128(data, end, &offset);
        if (empty)
          fprintf_filtered(stream, _("an empty %s-bit piece"), pulongest(bits));
        else
          fprintf_filtered(stream, _(" [%s-bit piece, offset %s bits]"), pulongest(bits),
                           pulongest(offset));
      } else {
        // The phrase covered only the start of the part and something other than a piece follows,
        // so the operations do not form a valid location.
        bad = true;
        break;
      }
    }
  }
  if (bad || data > end)
    corrupted(symbol);
}

void locexpr_describe_location(symbol *symbol, CORE_ADDR addr, ui_file *stream) {
  // The cast is unchecked: the symbol must carry a single-expression baton here and a
  // location-list baton in loclist_describe_location.
  auto *dlbaton = static_cast<dwarf2_locexpr_baton *>(SYMBOL_LOCATION_BATON(symbol));
  objfile *objf = dwarf2_per_cu_objfile(dlbaton->per_cu);
  unsigned int addr_size = dwarf2_per_cu_addr_size(dlbaton->per_cu);
  int offset_size = dwarf2_per_cu_offset_size(dlbaton->per_cu);
  locexpr_describe_location_1(symbol, addr, stream, dlbaton->data, dlbaton->size, objf, addr_size,
                              offset_size);
}

void loclist_describe_location(symbol *symbol, CORE_ADDR, ui_file *stream) {
  auto *dlbaton = static_cast<dwarf2_loclist_baton *>(SYMBOL_LOCATION_BATON(symbol));
  objfile *objf = dwarf2_per_cu_objfile(dlbaton->per_cu);
  kvtarch *arch = dwarf2_per_cu_arch(dlbaton->per_cu);
  unsigned int addr_size = dwarf2_per_cu_addr_size(dlbaton->per_cu);
  int offset_size = dwarf2_per_cu_offset_size(dlbaton->per_cu);
  const int addr_bit = arch != nullptr ? kvtarch_addr_bit(arch) : 32;

  fprintf_filtered(stream, _("multi-location:\n"));
  loclist_entry_reader r(dlbaton);
  loclist_entry e;
  for (;;) {
    // An entry starts with two addresses, so fewer bytes than that means the list broke off before
    // its end marker. This is tested before the reader is asked for the entry.
    if (r.remaining() < 2 * addr_size)
      error(_("Corrupted DWARF expression for symbol \"%s\"."), SYMBOL_PRINT_NAME(symbol));
    if (!r.next(&e))
      break;
    // A base address entry has no expression; it only changes how later ranges are read.
    if (e.kind == loclist_entry::BASE) {
      fprintf_filtered(stream, _("  Base address %s"), paddress(addr_bit, e.start));
      continue;
    }
    fprintf_filtered(stream, _("  Range %s-%s: "), paddress(addr_bit, e.start),
                     paddress(addr_bit, e.end));
    // The range's own start is passed as the address, so a frame-base variable is looked up in the
    // function which that range covers. This is why the function's address parameter goes unnamed.
    locexpr_describe_location_1(symbol, e.start, stream, e.expr, e.length, objf, addr_size,
                                offset_size);
    fprintf_filtered(stream, "\n");
  }
}
