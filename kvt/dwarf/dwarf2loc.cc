// DWARF location descriptions, location lists and pieced values.
#include "kvt/dwarf/dwarf2loc.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "kvt/arch/regcache.h"
#include "kvt/dwarf/dwarf2-frame.h"
#include "kvt/dwarf/dwarf2loc-ax.h"
#include "kvt/dwarf/loc-describe.h"
#include "kvt/frame/frame.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/value/value.h"
#include "oxl/cursor.h"
#include "oxl/oxl.h"

// Turns DWARF location descriptions into values. A symbol's operations table finds the block,
// either directly in its baton or by searching a location list for the pc.
// dwarf2_evaluate_loc_desc runs that block in a context whose callbacks read the frame, and the
// outcome becomes a register, memory, immediate or pieced value. A pieced value is read lazily:
// its closure keeps the pieces, and pieced_value_funcs reads, writes and checks them later, moving
// bits with copy_bitwise. A second set of callbacks runs the same blocks with dummy answers, just
// to learn whether they need a frame.
kvtarch *dwarf2loc_objfile_arch(objfile *objfile) {
  return objfile != nullptr ? objfile->arch : nullptr;
}
const char *dwarf2loc_objfile_name(objfile *objfile) {
  return objfile != nullptr && objfile->name != nullptr ? objfile->name : "";
}
int dwarf2loc_objfile_sign_extends(objfile *objfile) {
  return objfile != nullptr && objfile->obfd != nullptr && oxl_get_sign_extend_vma(objfile->obfd) > 0;
}

kvtarch *dwarf2_per_cu_arch(dwarf2_per_cu_data *per_cu) {
  return dwarf2loc_objfile_arch(dwarf2_per_cu_objfile(per_cu));
}

// Returns the architecture's own register number, or -1 for a null architecture, a number too big
// for an int or a mapping outside the raw and pseudo registers. The range test comes before the
// cast, which would otherwise narrow 0x100000001 to 1 and name a real register. With 32 raw and 8
// pseudo registers, 39 is the last result let through.
int dwarf2_reg_to_regnum_checked(kvtarch *arch, ULONGEST dwarf_reg) {
  if (arch == nullptr || dwarf_reg > static_cast<ULONGEST>(INT_MAX))
    return -1;
  int regnum = kvtarch_dwarf2_reg_to_regnum(arch, static_cast<int>(dwarf_reg));
  if (regnum < 0 || regnum >= kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch))
    return -1;
  return regnum;
}

namespace {

using context_ptr = std::unique_ptr<dwarf_expr_context, void (*)(dwarf_expr_context *)>;

context_ptr new_context() { return context_ptr(new_dwarf_expr_context(), free_dwarf_expr_context); }

// An evaluation for a value: its frame (null for none) and unit.
struct dwarf_expr_baton {
  frame_record *frame;
  dwarf2_per_cu_data *per_cu;
};

// Evaluation may start without a frame, as for a variable at a fixed address; the error comes only
// when an operation really asks for one.
frame_record *need_frame(void *baton) {
  frame_record *frame = static_cast<dwarf_expr_baton *>(baton)->frame;
  if (frame == nullptr)
    error(_("No frame selected."));
  return frame;
}

CORE_ADDR dwarf_expr_read_reg(void *baton, int dwarf_regnum) {
  frame_record *frame = need_frame(baton);
  kvtarch *arch = get_frame_arch(frame);
  // A negative number becomes all ones, which the checked mapping refuses as above INT_MAX, so it
  // ends in the error below.
  int regnum = dwarf2_reg_to_regnum_checked(arch, dwarf_regnum < 0 ? ~ULONGEST(0) : dwarf_regnum);
  if (regnum == -1)
    error(_("Unable to access DWARF register number %d"), dwarf_regnum);
  return address_from_register(builtin_type(arch)->builtin_data_ptr, regnum, frame);
}

void dwarf_expr_read_mem(void *, kvt_byte *buf, CORE_ADDR addr, size_t len) {
  read_memory(addr, buf, static_cast<ssize_t>(len));
}

void dwarf_expr_frame_base(void *baton, const kvt_byte **start, size_t *length) {
  frame_record *frame = need_frame(baton);
  // The innermost block of the frame's code, inlined bodies included; its
  // function is the one whose frame this is.
  symbol *framefunc = block_linkage_function(block_for_pc(get_frame_address_in_block(frame)));
  // A frame-base operation outside any function is bad debug information,
  // not a fault of the debugger.
  if (framefunc == nullptr)
    error(_("Could not find the frame base: no function for the frame."));
  dwarf_expr_frame_base_1(framefunc, get_frame_address_in_block(frame), start, length);
}

CORE_ADDR dwarf_expr_frame_cfa(void *baton) { return dwarf2_frame_cfa(need_frame(baton)); }

CORE_ADDR dwarf_expr_tls_address(void *baton, CORE_ADDR offset) {
  objfile *objf = dwarf2_per_cu_objfile(static_cast<dwarf_expr_baton *>(baton)->per_cu);
  return target_translate_tls_address(objf, offset);
}

// Runs the location block of the DIE at DIE_OFFSET of PER_CU in CTX.
void per_cu_dwarf_call(dwarf_expr_context *ctx, size_t die_offset, dwarf2_per_cu_data *per_cu) {
  // The lookup takes an unsigned int; without this test a larger offset would be cut short and
  // could name a different DIE.
  if (die_offset > UINT_MAX)
    error(_("Dwarf Error: Cannot find DIE at 0x%lx referenced in module %s"),
          static_cast<unsigned long>(die_offset), "");
  dwarf2_locexpr_baton block =
      dwarf2_fetch_die_location_block(static_cast<unsigned int>(die_offset), per_cu);
  // The context was set up with this unit's address size, text offset and baton, so a block of
  // another unit would be run with the wrong ones.
  kvt_assert(block.per_cu == per_cu);
  // The block runs in the caller's own context, so it finds the caller's stack and leaves its
  // results there.
  dwarf_expr_eval(ctx, block.data, block.size);
}

void dwarf_expr_dwarf_call(dwarf_expr_context *ctx, size_t die_offset) {
  per_cu_dwarf_call(ctx, die_offset, static_cast<dwarf_expr_baton *>(ctx->baton)->per_cu);
}

// Fills in what depends on the unit; the callbacks are left to the caller, who must set them
// before evaluating. BATON is kept as a pointer and so has to outlive the evaluation.
void set_up_context(dwarf_expr_context *ctx, dwarf2_per_cu_data *per_cu, void *baton) {
  ctx->arch = dwarf2_per_cu_arch(per_cu);
  ctx->addr_size = dwarf2_per_cu_addr_size(per_cu);
  ctx->offset = dwarf2_per_cu_text_offset(per_cu);
  ctx->baton = baton;
}

// A unit without an object file has no architecture, and little-endian is assumed for it.
int byte_order_of(kvtarch *arch) { return arch != nullptr ? kvtarch_byte_order(arch) : OXL_ENDIAN_LITTLE; }

// ---- Pieced values ----

struct piece_closure {
  // Number of values sharing this closure; the last one freed deletes it.
  int refc;
  // Size in bytes of a DWARF stack entry, which bounds what a stack piece can supply.
  int addr_size;
  // In order from the value's first bit, with sizes and offsets counted in bits.
  std::vector<dwarf_expr_piece> pieces;
};

piece_closure *closure_of(const value *v) {
  return static_cast<piece_closure *>(value_computed_closure(v));
}

// Where in the pieces a value's bits start, and how many it has.
void value_bit_range(const value *v, ULONGEST *start, ULONGEST *length) {
  *start = 8 * static_cast<ULONGEST>(value_offset(v));
  // A nonzero bit size marks a bit-field, whose position counts from the byte offset: offset 4,
  // position 3 and size 5 give start 35 and length 5.
  if (value_bitsize(v) != 0) {
    *start += value_bitpos(v);
    *length = value_bitsize(v);
  } else
    *length = 8 * static_cast<ULONGEST>(TYPE_LENGTH(value_type(v)));
}

// One piece as a walk over the pieces enters it: the bits taken, the bit
// of the piece where they start and the bit of the value they go to.
struct piece_span {
  const dwarf_expr_piece *piece;
  ULONGEST size_bits;
  ULONGEST piece_bit;
  ULONGEST value_bit;
};

// Calls FN for every piece the value's bits overlap, in order.  The bits
// taken from a piece entered part-way are what is left of it after the
// entry point, cut to what the value still needs.  Bits past the last
// piece are no piece's: the walk ends there.
template <typename F> void walk_pieces(const value *v, F fn) {
  const piece_closure *c = closure_of(v);
  ULONGEST skip, length;
  value_bit_range(v, &skip, &length);
  ULONGEST done = 0;
  for (const dwarf_expr_piece &p : c->pieces) {
    if (done >= length)
      break;
    // Pieces wholly before the start are passed over, and so is a piece of size zero, even when
    // nothing is left to skip.
    if (skip >= p.size) {
      skip -= p.size;
      continue;
    }
    // For two 32-bit pieces and a value of 16 bits starting at bit 24, the first piece gives 8
    // bits from its bit 24 to value bit 0, and the second gives 8 bits from its bit 0 to value bit
    // 8.
    ULONGEST size = p.size - skip;
    if (size > length - done)
      size = length - done;
    fn(piece_span{&p, size, skip, done});
    done += size;
    skip = 0;
  }
}

int pieced_bits_big_endian(const value *v) {
  kvtarch *arch = get_type_arch(value_type(v));
  return arch != nullptr ? kvtarch_bits_big_endian(arch) : 0;
}

void read_pieced_value(value *v) {
  // Only the bits of the value's own type are filled in below, so a wider enclosing object would
  // be left incomplete.
  if (value_type(v) != value_enclosing_type(v))
    internal_error(__FILE__, __LINE__,
                   _("Should not be able to create a lazy value with an enclosing type"));
  piece_closure *c = closure_of(v);
  // The closure's frame is kept as an id and looked up again at each read. A null result matters
  // to register pieces only; the others can still be read.
  frame_record *frame = frame_find_by_id(VALUE_FRAME_ID(v));
  kvtarch *type_arch = get_type_arch(value_type(v));
  const int byte_order = byte_order_of(type_arch);
  const int bits_big_endian = pieced_bits_big_endian(v);
  kvt_byte *contents = value_contents_raw(v);
  std::vector<kvt_byte> buffer;

  // Bits past the last piece keep the zeros of new contents: a compiler
  // that describes only the low word of a wider object (an 8-byte
  // integer whose value fits in one register, say) gives that word.
  walk_pieces(v, [&](const piece_span &span) {
    const dwarf_expr_piece &p = *span.piece;
    ULONGEST source_bits = span.piece_bit + p.offset;
    // Enough bytes to cover the bits wherever they start in the first one: 10 bits from bit 3 need
    // (10 + 3 + 7) / 8 = 2 bytes.
    const ULONGEST nbytes = (span.size_bits + source_bits % 8 + 7) / 8;
    const ULONGEST source_byte = source_bits / 8;
    // Bits a piece does not supply read as zero.
    buffer.assign(nbytes, 0);

    switch (p.location) {
    case DWARF_VALUE_REGISTER: {
      // The frame the registers belonged to is gone: nothing to read.
      if (frame == nullptr) {
        set_value_optimized_out(v, 1);
        // This leaves only the lambda: the walk goes on to the next piece, although the whole
        // value is already marked.
        return;
      }
      kvtarch *arch = get_frame_arch(frame);
      int regnum = dwarf2_reg_to_regnum_checked(arch, p.v.regno);
      if (regnum == -1)
        error(_("Unable to access DWARF register number %s"),
              paddress(kvtarch_addr_bit(arch), static_cast<CORE_ADDR>(p.v.regno)));
      ULONGEST reg_offset = source_byte;
      const int reg_size = register_size(arch, regnum);
      if (kvtarch_byte_order(arch) == OXL_ENDIAN_BIG && nbytes < static_cast<ULONGEST>(reg_size)) {
        // The low-order bits of a big-endian register are its last ones.
        reg_offset = reg_size - nbytes;
        // The bytes were rounded up, and on this end of the register the padding comes first: a
        // 12-bit piece taken from its start reads 2 bytes and skips 16 - 12 = 4 bits.
        source_bits += 8 * nbytes - span.size_bits;
      }
      if (nbytes > INT_MAX ||
          !get_frame_register_bytes(frame, regnum, reg_offset, static_cast<int>(nbytes),
                                    buffer.data())) {
        set_value_optimized_out(v, 1);
        return;
      }
      break;
    }
    case DWARF_VALUE_MEMORY:
      if (p.v.mem.in_stack_memory)
        read_stack(p.v.mem.addr + source_byte, buffer.data(), static_cast<ssize_t>(nbytes));
      else
        read_memory(p.v.mem.addr + source_byte, buffer.data(), static_cast<ssize_t>(nbytes));
      break;
    case DWARF_VALUE_STACK: {
      // The stack entry is an integer, so it is first laid out in target byte order and then
      // sliced. With 4-byte entries, a request for 4 bytes from byte 2 gets n = 2: four bytes are
      // stored, the last two are copied, and the rest of the buffer stays zero.
      const ULONGEST addr_size = c->addr_size > 0 ? c->addr_size : 0;
      ULONGEST n = nbytes;
      if (source_byte > addr_size)
        n = 0;
      else if (n > addr_size - source_byte)
        n = addr_size - source_byte;
      if (n > 0) {
        kvt_byte word[16] = {};
        store_unsigned_integer(word, static_cast<int>(n + source_byte), byte_order, p.v.value);
        memcpy(buffer.data(), word + source_byte, n);
      }
      break;
    }
    case DWARF_VALUE_LITERAL: {
      ULONGEST n = nbytes;
      // A literal shorter than its piece supplies what it has: 2 literal bytes for a 4-byte piece
      // leave the last two zero, and nothing is read beyond the literal.
      if (source_byte > p.v.literal.length)
        n = 0;
      else if (n > p.v.literal.length - source_byte)
        n = p.v.literal.length - source_byte;
      if (n > 0)
        memcpy(buffer.data(), p.v.literal.data + source_byte, n);
      break;
    }
    // One such piece marks the whole value, whereas check_pieced_value_bits answers for a chosen
    // range of bits.
    case DWARF_VALUE_OPTIMIZED_OUT:
      set_value_optimized_out(v, 1);
      return;
    default:
      internal_error(__FILE__, __LINE__, _("invalid location type"));
    }
    // The whole bytes before the piece were skipped when the buffer was filled, so only the
    // remainder of the bit offset applies here.
    copy_bitwise(contents, span.value_bit, buffer.data(), source_bits % 8, span.size_bits,
                 bits_big_endian);
  });
}

void write_pieced_value(value *to, value *from) {
  frame_record *frame = frame_find_by_id(VALUE_FRAME_ID(to));
  // Without the frame nothing is written at all, memory pieces included, so the value is not left
  // half updated.
  if (frame == nullptr) {
    set_value_optimized_out(to, 1);
    return;
  }
  const int bits_big_endian = pieced_bits_big_endian(to);
  const kvt_byte *contents = value_contents(from);
  std::vector<kvt_byte> buffer;

  walk_pieces(to, [&](const piece_span &span) {
    const dwarf_expr_piece &p = *span.piece;
    const ULONGEST dest_bits = span.piece_bit + p.offset;
    // FROM's bits count from the start of its own contents, wherever TO begins within the pieces.
    const ULONGEST source_bits = span.value_bit;
    const ULONGEST nbytes = (dest_bits % 8 + span.size_bits + 7) / 8;
    const ULONGEST dest_byte = dest_bits / 8;
    // Whole bytes go straight from the source; anything else is merged
    // into the bytes already there, so that bits outside the piece keep
    // their values.
    const bool direct = dest_bits % 8 == 0 && source_bits % 8 == 0 && span.size_bits % 8 == 0;
    // Rounded down to a byte, this pointer is right only for a direct copy; the other case
    // replaces it with the merge buffer.
    const kvt_byte *source_buffer = contents + source_bits / 8;
    if (!direct) {
      buffer.assign(nbytes, 0);
      source_buffer = buffer.data();
    }

    switch (p.location) {
    case DWARF_VALUE_REGISTER: {
      kvtarch *arch = get_frame_arch(frame);
      int regnum = dwarf2_reg_to_regnum_checked(arch, p.v.regno);
      if (regnum == -1)
        error(_("Unable to write to DWARF register number %s"),
              paddress(kvtarch_addr_bit(arch), static_cast<CORE_ADDR>(p.v.regno)));
      ULONGEST reg_offset = dest_byte;
      const int reg_size = register_size(arch, regnum);
      // As in reading, a narrow piece sits at the low-order end of a big-endian register: 4 bytes
      // of an 8-byte register go to offset 4.
      if (kvtarch_byte_order(arch) == OXL_ENDIAN_BIG && nbytes <= static_cast<ULONGEST>(reg_size))
        reg_offset = reg_size - nbytes;
      if (nbytes > INT_MAX)
        error(_("Bad debug information detected: Attempt to write %s bytes to registers."),
              pulongest(nbytes));
      // All the bytes touched must be fetched before merging, or the buffer's zeros would
      // overwrite the register's neighbouring bits.
      if (!direct) {
        if (!get_frame_register_bytes(frame, regnum, reg_offset, static_cast<int>(nbytes),
                                      buffer.data()))
          error(_("Unable to write to DWARF register number %s"),
                paddress(kvtarch_addr_bit(arch), static_cast<CORE_ADDR>(p.v.regno)));
        copy_bitwise(buffer.data(), dest_bits % 8, contents, source_bits, span.size_bits,
                     bits_big_endian);
      }
      put_frame_register_bytes(frame, regnum, reg_offset, static_cast<int>(nbytes),
                               source_buffer);
      break;
    }
    case DWARF_VALUE_MEMORY: {
      const CORE_ADDR addr = p.v.mem.addr + static_cast<CORE_ADDR>(dest_byte);
      if (!direct) {
        // Only the first and last bytes hold bits of others.
        read_memory(addr, buffer.data(), 1);
        // With a single byte this reads the same one again. Bytes in between are wholly replaced
        // by the copy below and need no reading.
        read_memory(addr + static_cast<CORE_ADDR>(nbytes - 1), buffer.data() + nbytes - 1, 1);
        copy_bitwise(buffer.data(), dest_bits % 8, contents, source_bits, span.size_bits,
                     bits_big_endian);
      }
      write_memory(addr, source_buffer, static_cast<ssize_t>(nbytes));
      break;
    }
    // Stack, literal and optimized-out pieces have no storage to write to. Pieces before or after
    // them are still written, so an assignment can take effect in part even though TO is marked.
    default:
      set_value_optimized_out(to, 1);
      break;
    }
  });
}

// VALIDITY 1: are all the bits available; 0: is any of them.
int check_pieced_value_bits(const value *v, ULONGEST bit_offset, ULONGEST bit_length,
                            int validity) {
  const piece_closure *c = closure_of(v);
  ULONGEST start, whole;
  value_bit_range(v, &start, &whole);
  // Callers count from the value's first bit; from here on the offset counts from the first piece.
  bit_offset += start;
  // Only an optimized-out piece makes bits unavailable; bits past the
  // last piece are read as zeros.
  for (const dwarf_expr_piece &p : c->pieces) {
    if (bit_length == 0)
      break;
    if (bit_offset >= p.size) {
      bit_offset -= p.size;
      continue;
    }
    ULONGEST here = p.size - bit_offset;
    // The test keeps the unsigned length from wrapping below zero when the piece holds more than
    // is still wanted.
    bit_length = here >= bit_length ? 0 : bit_length - here;
    bit_offset = 0;
    // Take two 32-bit pieces with the second optimized out, and a query for 32 bits from bit 16.
    // Asked for all bits, the walk passes the first piece and returns 0 at the second; asked for
    // any bit, it returns 1 at the first.
    if (p.location == DWARF_VALUE_OPTIMIZED_OUT) {
      if (validity)
        return 0;
    } else if (!validity)
      return 1;
  }
  // No piece has settled the question: none was missing when all were wanted, or none was present
  // when any would do.
  return validity;
}

int check_pieced_value_validity(const value *v, int bit_offset, int bit_length) {
  // Converted to unsigned, a negative number would become an enormous offset or length.
  if (bit_offset < 0 || bit_length < 0)
    return 0;
  return check_pieced_value_bits(v, bit_offset, bit_length, 1);
}

// Returns nonzero when some piece of the value is still there and zero when every piece it
// overlaps is optimized out.
int check_pieced_value_invalid(const value *v) {
  ULONGEST start, length;
  value_bit_range(v, &start, &length);
  return check_pieced_value_bits(v, 0, length, 0);
}

// A copied value shares the closure instead of duplicating it, which works because reads and
// writes never change the pieces themselves. Each call must be matched by one to
// free_pieced_value_closure.
void *copy_pieced_value_closure(const value *v) {
  piece_closure *c = closure_of(v);
  ++c->refc;
  return c;
}

void free_pieced_value_closure(value *v) {
  piece_closure *c = closure_of(v);
  if (--c->refc == 0)
    delete c;
}

} // namespace

// The entries are positional and must follow the member order of lval_funcs.
const lval_funcs pieced_value_funcs = {read_pieced_value,          write_pieced_value,
                                       check_pieced_value_validity, check_pieced_value_invalid,
                                       copy_pieced_value_closure,   free_pieced_value_closure};

// ---- copy_bitwise ----

namespace {

// Up to 8 bits from one byte, starting at *SOURCE_OFFSET_BITS; the bits
// taken are consumed from *NBITS and the offset.
unsigned extract_bits_primitive(const kvt_byte **source, unsigned *source_offset_bits, int *nbits,
                                int bits_big_endian) {
  kvt_assert(*source_offset_bits < 8);
  unsigned avail = 8 - *source_offset_bits;
  int n = *nbits;
  if (avail > static_cast<unsigned>(n))
    avail = static_cast<unsigned>(n);
  unsigned mask = (1u << avail) - 1;
  unsigned v = **source;
  // Big-endian numbering counts bits from the top of the byte. Three bits from offset 2 of 0xB4
  // are 6 that way (shift by 3) and 5 when counted from the bottom (shift by 2).
  if (bits_big_endian)
    v >>= 8 - *source_offset_bits - avail;
  else
    v >>= *source_offset_bits;
  v &= mask;
  *nbits -= static_cast<int>(avail);
  *source_offset_bits += avail;
  // The pointer moves on as soon as a byte is used up, so after the last bits it may stand one
  // past the source; it is not read again until more bits are wanted.
  if (*source_offset_bits >= 8) {
    *source_offset_bits -= 8;
    ++*source;
  }
  return v;
}

// Merges the NBITS low bits of DATUM into DEST at DEST_OFFSET_BITS.
void insert_bits(unsigned datum, kvt_byte *dest, unsigned dest_offset_bits, int nbits,
                 int bits_big_endian) {
  kvt_assert(dest_offset_bits + nbits <= 8);
  unsigned mask = (1u << nbits) - 1;
  // Stray high bits in DATUM would be ORed into bits outside the field.
  kvt_assert((datum & ~mask) == 0);
  // Shift and mask move together so that the rest of the byte is kept: 3 bits at offset 2 use mask
  // 0x38 in big-endian numbering and 0x1c otherwise.
  if (bits_big_endian) {
    datum <<= 8 - dest_offset_bits - nbits;
    mask <<= 8 - dest_offset_bits - nbits;
  } else {
    datum <<= dest_offset_bits;
    mask <<= dest_offset_bits;
  }
  *dest = static_cast<kvt_byte>((*dest & ~mask) | datum);
}

} // namespace

void copy_bitwise(kvt_byte *dest, ULONGEST dest_offset_bits, const kvt_byte *source,
                  ULONGEST source_offset_bits, ULONGEST bit_count, int bits_big_endian) {
  dest += dest_offset_bits / 8;
  unsigned dest_bits = dest_offset_bits % 8;
  source += source_offset_bits / 8;
  unsigned source_bits = source_offset_bits % 8;
  // A destination byte at a time: the bits that fill it come in at most
  // two runs, each within one source byte.
  while (bit_count > 0) {
    // Copying 10 bits from source bit 3 to destination bit 6 takes a chunk of 2 to finish the
    // first byte, then a chunk of 8 made of a run of 3, the rest of the source byte, and a run of
    // 5 from the next.
    int chunk = static_cast<int>(8 - dest_bits);
    if (static_cast<ULONGEST>(chunk) > bit_count)
      chunk = static_cast<int>(bit_count);
    int left = chunk;
    unsigned d = dest_bits;
    while (left > 0) {
      int run = static_cast<int>(8 - source_bits);
      if (run > left)
        run = left;
      // The extraction counts its argument down, so it gets a copy; the run length is still needed
      // afterwards.
      int nb = run;
      unsigned datum = extract_bits_primitive(&source, &source_bits, &nb, bits_big_endian);
      insert_bits(datum, dest, d, run, bits_big_endian);
      d += static_cast<unsigned>(run);
      left -= run;
    }
    bit_count -= static_cast<ULONGEST>(chunk);
    dest_bits += static_cast<unsigned>(chunk);
    if (dest_bits >= 8) {
      dest_bits -= 8;
      ++dest;
    }
  }
}

// ---- Evaluation into a value ----

value *dwarf2_evaluate_loc_desc(type *type, frame_record *frame, const kvt_byte *data,
                                size_t size, dwarf2_per_cu_data *per_cu) {
  // An empty block says the variable has no location. The result is marked optimized out and, not
  // being an lvalue, cannot be assigned to.
  if (size == 0) {
    value *retval = allocate_value(type);
    VALUE_LVAL(retval) = not_lval;
    set_value_optimized_out(retval, 1);
    return retval;
  }

  dwarf_expr_baton baton{frame, per_cu};
  context_ptr ctx = new_context();
  set_up_context(ctx.get(), per_cu, &baton);
  ctx->read_reg = dwarf_expr_read_reg;
  ctx->read_mem = dwarf_expr_read_mem;
  ctx->get_frame_base_block = dwarf_expr_frame_base;
  ctx->get_frame_cfa = dwarf_expr_frame_cfa;
  ctx->get_tls_address = dwarf_expr_tls_address;
  ctx->dwarf_call = dwarf_expr_dwarf_call;

  dwarf_expr_eval(ctx.get(), data, size);

  value *retval;
  // The context's single location is consulted only when the expression made no pieces.
  if (ctx->num_pieces() > 0) {
    // The closure starts with one reference, held by the new value. It takes a copy of the pieces
    // because the context is freed on return.
    piece_closure *c = new piece_closure{1, ctx->addr_size, ctx->pieces};
    retval = allocate_computed_value(type, &pieced_value_funcs, c);
    // The id, not the frame pointer, is stored, since the value may be read or written long after
    // this call; both look the frame up again.
    VALUE_FRAME_ID(retval) = frame != nullptr ? get_frame_id(frame) : null_frame_id;
  } else {
    switch (ctx->location) {
    case DWARF_VALUE_REGISTER: {
      if (frame == nullptr)
        error(_("No frame selected."));
      kvtarch *arch = get_frame_arch(frame);
      // For a register location the top of the stack holds the DWARF register number, not the
      // register's contents.
      ULONGEST dwarf_regnum = dwarf_expr_fetch(ctx.get(), 0);
      int regnum = dwarf2_reg_to_regnum_checked(arch, dwarf_regnum);
      if (regnum == -1)
        error(_("Unable to access DWARF register number %s"),
              paddress(kvtarch_addr_bit(arch), static_cast<CORE_ADDR>(dwarf_regnum)));
      retval = value_from_register(type, regnum, frame);
      break;
    }
    case DWARF_VALUE_MEMORY: {
      CORE_ADDR address = dwarf_expr_fetch_address(ctx.get(), 0);
      int in_stack_memory = dwarf_expr_fetch_in_stack_memory(ctx.get(), 0);
      // Memory is not read here; the value fetches its contents from this address when they are
      // first needed.
      retval = value_at_lazy(type, address);
      if (in_stack_memory)
        set_value_stack(retval, 1);
      break;
    }
    case DWARF_VALUE_STACK: {
      ULONGEST value = dwarf_expr_fetch(ctx.get(), 0);
      retval = allocate_value(type);
      kvt_byte *contents = value_contents_raw(retval);
      size_t n = TYPE_LENGTH(type);
      // A stack entry supplies at most one address-sized word: an 8-byte type with 4-byte
      // addresses has its first 4 bytes set and the others left as allocated.
      if (n > static_cast<size_t>(ctx->addr_size))
        n = ctx->addr_size;
      store_unsigned_integer(contents, static_cast<int>(n), byte_order_of(ctx->arch), value);
      break;
    }
    case DWARF_VALUE_LITERAL: {
      retval = allocate_value(type);
      size_t n = TYPE_LENGTH(type);
      // Clamping to the literal's length keeps the copy inside the block when the type is wider.
      if (n > ctx->len)
        n = ctx->len;
      memcpy(value_contents_raw(retval), ctx->data, n);
      break;
    }
    default:
      internal_error(__FILE__, __LINE__, _("invalid location type"));
    }
  }
  set_value_initialized(retval, ctx->initialized);
  return retval;
}

// ---- Does an expression need a frame ----

namespace {

struct needs_frame_baton {
  // Set by the callbacks and never cleared during a run, so one use anywhere in the block is
  // enough.
  int needs_frame;
  dwarf2_per_cu_data *per_cu;
};

// Only the flag matters; the number returned is a dummy that lets the expression run on, and what
// it computes is thrown away.
CORE_ADDR needs_frame_read_reg(void *baton, int) {
  static_cast<needs_frame_baton *>(baton)->needs_frame = 1;
  return 1;
}

// A memory access by itself does not call for a frame, so the flag is left alone. The zeros stand
// in for the contents without touching the target.
void needs_frame_read_mem(void *, kvt_byte *buf, CORE_ADDR, size_t len) { memset(buf, 0, len); }

void needs_frame_frame_base(void *baton, const kvt_byte **start, size_t *length) {
  // The caller reads the block after this function returns, so it must be static. It is a valid
  // one-operation expression that pushes zero.
  static const kvt_byte lit0 = DW_OP_lit0;
  *start = &lit0;
  *length = 1;
  static_cast<needs_frame_baton *>(baton)->needs_frame = 1;
}

CORE_ADDR needs_frame_frame_cfa(void *baton) {
  static_cast<needs_frame_baton *>(baton)->needs_frame = 1;
  return 1;
}

CORE_ADDR needs_frame_tls_address(void *baton, CORE_ADDR) {
  static_cast<needs_frame_baton *>(baton)->needs_frame = 1;
  return 1;
}

// The called block is really run, with these same callbacks, because it may use registers of its
// own.
void needs_frame_dwarf_call(dwarf_expr_context *ctx, size_t die_offset) {
  per_cu_dwarf_call(ctx, die_offset, static_cast<needs_frame_baton *>(ctx->baton)->per_cu);
}

int dwarf2_loc_desc_needs_frame(const kvt_byte *data, size_t size, dwarf2_per_cu_data *per_cu) {
  needs_frame_baton baton{0, per_cu};
  context_ptr ctx = new_context();
  set_up_context(ctx.get(), per_cu, &baton);
  ctx->read_reg = needs_frame_read_reg;
  ctx->read_mem = needs_frame_read_mem;
  ctx->get_frame_base_block = needs_frame_frame_base;
  ctx->get_frame_cfa = needs_frame_frame_cfa;
  ctx->get_tls_address = needs_frame_tls_address;
  ctx->dwarf_call = needs_frame_dwarf_call;

  dwarf_expr_eval(ctx.get(), data, size);

  // A plain register operation just names the register and never calls read_reg, so the flag
  // misses it. The final location and each piece have to be checked as well.
  int in_reg = ctx->location == DWARF_VALUE_REGISTER;
  for (const dwarf_expr_piece &p : ctx->pieces)
    if (p.location == DWARF_VALUE_REGISTER)
      in_reg = 1;
  return baton.needs_frame || in_reg;
}

// ---- The operations tables ----

value *locexpr_read_variable(symbol *symbol, frame_record *frame) {
  // The baton carries no tag of its own; the cast is right only because these functions are
  // reached through the table for single expressions.
  auto *dlbaton = static_cast<dwarf2_locexpr_baton *>(SYMBOL_LOCATION_BATON(symbol));
  return dwarf2_evaluate_loc_desc(SYMBOL_TYPE(symbol), frame, dlbaton->data, dlbaton->size,
                                  dlbaton->per_cu);
}

int locexpr_read_needs_frame(symbol *symbol) {
  auto *dlbaton = static_cast<dwarf2_locexpr_baton *>(SYMBOL_LOCATION_BATON(symbol));
  return dwarf2_loc_desc_needs_frame(dlbaton->data, dlbaton->size, dlbaton->per_cu);
}

value *loclist_read_variable(symbol *symbol, frame_record *frame) {
  auto *dlbaton = static_cast<dwarf2_loclist_baton *>(SYMBOL_LOCATION_BATON(symbol));
  // Without a frame the search uses pc 0, which finds only a range that covers address 0.
  CORE_ADDR pc = frame != nullptr ? get_frame_address_in_block(frame) : 0;
  size_t size = 0;
  const kvt_byte *data = find_location_expression(dlbaton, &size, pc);
  // No range covers this pc, so the variable has no location here. A range found with an empty
  // expression is different: its data is not null, and the evaluation handles it.
  if (data == nullptr) {
    value *val = allocate_value(SYMBOL_TYPE(symbol));
    VALUE_LVAL(val) = not_lval;
    set_value_optimized_out(val, 1);
    return val;
  }
  return dwarf2_evaluate_loc_desc(SYMBOL_TYPE(symbol), frame, data, size, dlbaton->per_cu);
}

// The range that applies depends on the pc, so a list always needs one.
int loclist_read_needs_frame(symbol *) { return 1; }

// The pc is ignored because a single expression holds for the whole function.
void locexpr_find_frame_base_location(symbol *framefunc, CORE_ADDR, const kvt_byte **start,
                                      size_t *length) {
  auto *b = static_cast<dwarf2_locexpr_baton *>(SYMBOL_LOCATION_BATON(framefunc));
  *start = b->data;
  *length = b->size;
}

void loclist_find_frame_base_location(symbol *framefunc, CORE_ADDR pc, const kvt_byte **start,
                                      size_t *length) {
  // The search sets both outputs; when no range covers PC they are null and zero, which
  // dwarf_expr_frame_base_1 reports as an error.
  auto *b = static_cast<dwarf2_loclist_baton *>(SYMBOL_LOCATION_BATON(framefunc));
  *start = find_location_expression(b, length, pc);
}

} // namespace

// The addresses of this table and the next also serve as tags: dwarf_expr_frame_base_1 compares
// them to learn which kind of baton a function symbol has.
const symbol_computed_ops dwarf2_locexpr_funcs = {locexpr_read_variable, locexpr_read_needs_frame,
                                                  locexpr_describe_location,
                                                  locexpr_tracepoint_var_ref};
const symbol_computed_ops dwarf2_loclist_funcs = {loclist_read_variable, loclist_read_needs_frame,
                                                  loclist_describe_location,
                                                  loclist_tracepoint_var_ref};
const symbol_block_ops dwarf2_block_frame_base_locexpr_funcs = {locexpr_find_frame_base_location};
const symbol_block_ops dwarf2_block_frame_base_loclist_funcs = {loclist_find_frame_base_location};

void dwarf_expr_frame_base_1(symbol *framefunc, CORE_ADDR pc, const kvt_byte **start,
                             size_t *length) {
  *start = nullptr;
  *length = 0;
  const symbol_computed_ops *ops = SYMBOL_COMPUTED_OPS(framefunc);
  if (SYMBOL_LOCATION_BATON(framefunc) != nullptr) {
    if (ops == &dwarf2_loclist_funcs)
      dwarf2_block_frame_base_loclist_funcs.find_frame_base_location(framefunc, pc, start, length);
    else if (ops == &dwarf2_locexpr_funcs)
      dwarf2_block_frame_base_locexpr_funcs.find_frame_base_location(framefunc, pc, start, length);
  }
  // Reached with null for a missing baton, for a symbol using another table and for a list with no
  // range at PC.
  if (*start == nullptr)
    error(_("Could not find the frame base for \"%s\"."), SYMBOL_NATURAL_NAME(framefunc));
}

// ---- Location lists ----

loclist_entry_reader::loclist_entry_reader(const dwarf2_loclist_baton *baton)
    : data(baton->data), size(baton->size) {
  objfile *objf = dwarf2_per_cu_objfile(baton->per_cu);
  kvtarch *arch = dwarf2_per_cu_arch(baton->per_cu);
  addr_size = dwarf2_per_cu_addr_size(baton->per_cu);
  byte_order = byte_order_of(arch);
  text_offset = dwarf2_per_cu_text_offset(baton->per_cu);
  sign_extend = objf != nullptr && dwarf2loc_objfile_sign_extends(objf);
  // The recorded base is unrelocated, so the unit's text offset is added: base 0x1000 with offset
  // 0x400000 gives 0x401000.
  base_address = baton->base_address + text_offset;
}

bool loclist_entry_reader::next(loclist_entry *e) {
  const size_t left = size - pos;
  // Every entry, the end marker included, opens with two addresses. Limiting the address size to 1
  // through 8 also keeps the shifts below in range.
  if (addr_size <= 0 || addr_size > 8 || left < 2 * static_cast<size_t>(addr_size))
    error(_("find_location_expression: Corrupted DWARF expression."));
  oxl_cursor c(data + pos, left, byte_order == OXL_ENDIAN_BIG);
  ULONGEST low = c.address(addr_size), high = c.address(addr_size);
  // Shifting a 64-bit number by 64 is undefined, so 8-byte addresses are handled apart; 4-byte
  // ones give 0xffffffff.
  const ULONGEST base_mask = addr_size >= 8 ? ~ULONGEST(0) : (ULONGEST(1) << (8 * addr_size)) - 1;
  // Decided on the raw number, because sign extension below would make it differ from the mask.
  const bool base_entry = low == base_mask || static_cast<uint32_t>(low) == 0xffffffffu;
  if (sign_extend && addr_size < 8) {
    // Flipping the sign bit and subtracting it extends the sign: a 4-byte 0x80001000 becomes
    // 0xffffffff80001000, while 0x1000 stays as it is.
    const ULONGEST sign = ULONGEST(1) << (8 * addr_size - 1);
    low = (low ^ sign) - sign;
    high = (high ^ sign) - sign;
  }
  if (low == 0 && high == 0) {
    pos += c.pos();
    e->kind = loclist_entry::END;
    return false;
  }
  // The second address replaces the base for the entries that follow. It is relocated here like
  // the first base, and no length or expression comes after it.
  if (base_entry) {
    pos += c.pos();
    base_address = static_cast<CORE_ADDR>(high) + text_offset;
    e->kind = loclist_entry::BASE;
    e->start = base_address;
    return true;
  }
  ULONGEST length = c.u16();
  // The first test catches a list cut off inside the length, the second an expression that would
  // run past the end of the data.
  if (c.failed() || length > c.size() - c.pos())
    error(_("find_location_expression: Corrupted DWARF expression."));
  e->kind = loclist_entry::RANGE;
  // Both ends are relative to the base in force: with base 0x401000, the pair 0x10 and 0x20 covers
  // 0x401010 up to but not including 0x401020.
  e->start = static_cast<CORE_ADDR>(low) + base_address;
  e->end = static_cast<CORE_ADDR>(high) + base_address;
  e->expr = data + pos + c.pos();
  e->length = static_cast<size_t>(length);
  // Moves past the whole entry, so the next call starts on a boundary: two 4-byte addresses, the
  // 2-byte length and a 3-byte expression advance it by 13.
  pos += c.pos() + length;
  return true;
}

const kvt_byte *find_location_expression(const dwarf2_loclist_baton *baton, size_t *locexpr_length,
                                         CORE_ADDR pc) {
  loclist_entry_reader r(baton);
  loclist_entry e;
  while (r.next(&e)) {
    // The end is exclusive, so a pc on the border of two adjacent ranges belongs to the second.
    // The first match wins, and entries after it are not even read.
    if (e.kind == loclist_entry::RANGE && pc >= e.start && pc < e.end) {
      *locexpr_length = e.length;
      // The result points into the list's own data and must not be freed.
      return e.expr;
    }
  }
  *locexpr_length = 0;
  return nullptr;
}
