// The generic relocation routines: every relocation type is described by
// one howto record, and these routines apply any of them.  Field reads and
// writes use the file's data byte order; values are 32 bits wide.
#include <cstring>

#include "oxl/internal.h"
#include "oxl/relocate.h"

namespace {

// The value whose low N bits are set; N = 32 gives all ones.
uint32_t n_ones(unsigned int n) { return n == 0 ? 0 : ((uint32_t(1) << (n - 1)) << 1) - 1; }

// Size is a byte count, not a howto size code. Widths other than 1, 2 and 4 abort, so a caller
// must rule out codes for empty or 8-byte fields first.
uint32_t read_field(oxl *abfd, unsigned int size, const uint8_t *p) {
  switch (size) {
  case 1: return *p;
  case 2: return abfd->target->getx16(p);
  case 4: return abfd->target->getx32(p);
  default: _oxl_abort(__FILE__, __LINE__, __func__);
  }
}

void write_field(oxl *abfd, unsigned int size, uint32_t value, uint8_t *p) {
  switch (size) {
  case 1: *p = uint8_t(value); break;
  case 2: abfd->target->putx16(value, p); break;
  case 4: abfd->target->putx32(value, p); break;
  default: _oxl_abort(__FILE__, __LINE__, __func__);
  }
}

// The field's place must lie wholly inside the section.
bool offset_in_range(oxl *abfd, const oxl_section *sec, oxl_size_type address, unsigned int size) {
  // A nonzero stored_size takes precedence over size, and the limit is in addressable bytes like
  // the address.
  oxl_size_type limit = (sec->stored_size ? sec->stored_size : sec->size) / oxl_octets_per_byte(abfd);
  // Testing the address first keeps the subtraction from wrapping. With limit 10, address 8 and
  // size 4, 4 exceeds the 2 left, so the field is refused; address + size could wrap and pass.
  return address <= limit && size <= limit - address;
}

} // namespace

// Turns a howto size code into a byte count: code 2 gives 4 bytes, code 3 gives none. The sign of
// -2 only asks for subtraction, so its width equals that of 2.
unsigned int oxl_get_reloc_size(const reloc_howto *howto) {
  switch (howto->size) {
  case 0: return 1;
  case 1: return 2;
  case 2: case -2: return 4;
  case 3: return 0;
  case 4: return 8;
  case 8: return 16;
  default: _oxl_abort(__FILE__, __LINE__, __func__);
  }
}

// Judges the relocation value alone, without the addend already stored in the field;
// _oxl_relocate_contents does its own check that includes it.
oxl_reloc_status_type oxl_check_overflow(complain_overflow how, unsigned int bitsize, unsigned int rightshift,
                                         unsigned int addrsize, oxl_vma relocation) {
  uint32_t fieldmask = n_ones(bitsize);
  uint32_t signmask = ~fieldmask;
  // Bits above the address width are masked off so that address wraparound is not taken for
  // overflow, while the field's own bits stay even if they reach higher.
  uint32_t addrmask = n_ones(addrsize) | (rightshift < 32 ? fieldmask << rightshift : 0);
  uint32_t a = rightshift < 32 ? (relocation & addrmask) >> rightshift : 0;
  switch (how) {
  case complain_overflow_dont: return oxl_reloc_ok;
  case complain_overflow_signed:
    // The field's top bit joins the sign bits, which halves the positive range.
    signmask = ~(fieldmask >> 1);
    [[fallthrough]];
  case complain_overflow_bitfield: {
    uint32_t s = a & signmask;
    // The bits outside the field must be all clear or all set. For a signed 8-bit field, no shift
    // and 32-bit addresses, 0xffffff80 passes as -128, but 0x80 leaves only one sign bit set and
    // overflows.
    if (s != 0 && s != (((rightshift < 32 ? addrmask >> rightshift : 0)) & signmask)) return oxl_reloc_overflow;
    return oxl_reloc_ok;
  }
  case complain_overflow_unsigned: return (a & signmask) ? oxl_reloc_overflow : oxl_reloc_ok;
  }
  _oxl_abort(__FILE__, __LINE__, __func__);
}

// Adds a finished relocation value to the field at location. The field is written even when
// overflow is reported, so the caller decides whether the status is fatal.
oxl_reloc_status_type _oxl_relocate_contents(const reloc_howto *howto, oxl *abfd, oxl_vma relocation,
                                             uint8_t *location) {
  // Negating before the check makes the overflow test see the value that is really added.
  if (howto->size < 0) relocation = -relocation;
  unsigned int size = oxl_get_reloc_size(howto);
  uint32_t x = read_field(abfd, size, location);
  oxl_reloc_status_type flag = oxl_reloc_ok;
  if (howto->complain_on_overflow != complain_overflow_dont) {
    unsigned int rs = howto->rightshift < 32 ? howto->rightshift : 31;
    uint32_t fieldmask = n_ones(howto->bitsize);
    uint32_t signmask = ~fieldmask;
    uint32_t addrmask = n_ones(oxl_arch_bits_per_address(abfd)) | (fieldmask << rs);
    uint32_t a = (relocation & addrmask) >> rs;
    // b is the addend already in the field, moved down to line up with a.
    uint32_t b = ((x & howto->src_mask) & addrmask) >> (howto->bitpos < 32 ? howto->bitpos : 31);
    uint32_t m = addrmask >> rs;
    switch (howto->complain_on_overflow) {
    case complain_overflow_signed:
      signmask = ~(fieldmask >> 1);
      [[fallthrough]];
    case complain_overflow_bitfield: {
      if ((a & signmask) != 0 && (a & signmask) != (m & signmask)) flag = oxl_reloc_overflow;
      // s is the top bit of src_mask: 0x00ffffff gives 0x00800000. The xor and subtraction then
      // sign-extend b from that bit. A mask of all ones gives 0, as b already fills the word.
      uint32_t s = ((~howto->src_mask >> 1) & howto->src_mask) >> (howto->bitpos < 32 ? howto->bitpos : 31);
      b = (b ^ s) - s;
      uint32_t sum = a + b;
      // Overflow shows when a and b agree in a sign bit and the sum differs. In a signed 8-bit
      // field, 0x70 + 0x20 = 0x90 flips bit 7 and is flagged.
      if ((~(a ^ b) & (a ^ sum) & m & signmask) != 0) flag = oxl_reloc_overflow;
      break;
    }
    case complain_overflow_unsigned: {
      uint32_t sum = (a + b) & m;
      // Testing the operands as well as the sum catches an oversized operand whose sum wraps back
      // into range.
      if (((a | b | sum) & signmask) != 0) flag = oxl_reloc_overflow;
      break;
    }
    default: _oxl_abort(__FILE__, __LINE__, __func__);
    }
  }
  relocation = (relocation >> (howto->rightshift < 32 ? howto->rightshift : 31)) << (howto->bitpos < 32 ? howto->bitpos : 31);
  // Bits outside dst_mask survive, such as an opcode. With both masks 0x00ffffff and a shift of 2,
  // adding 0x100 to 0xeb000002 gives 0xeb000042.
  x = (x & ~howto->dst_mask) | (((x & howto->src_mask) + relocation) & howto->dst_mask);
  write_field(abfd, size, x, location);
  return flag;
}

// Zeroes just the dst_mask bits, so the rest of an instruction sharing the field is kept.
void _oxl_clear_contents(const reloc_howto *howto, oxl *abfd, oxl_section *section, uint8_t *location) {
  unsigned int size = oxl_get_reloc_size(howto);
  uint32_t x = read_field(abfd, size, location) & ~howto->dst_mask;
  // A zero pair would end a range list early: leave 1 as a placeholder.
  if (section->name && strcmp(section->name, ".debug_ranges") == 0 && (howto->dst_mask & 1)) x |= 1;
  write_field(abfd, size, x, location);
}

// A null output means a final link that patches data; otherwise the entry is adjusted for
// relocatable output.
oxl_reloc_status_type oxl_perform_relocation(oxl *abfd, oxl_reloc_entry *entry, void *data, oxl_section *input_section,
                                             oxl *output, char **error_message) {
  oxl_symbol *symbol = *entry->sym_ptr_ptr;
  const reloc_howto *howto = entry->howto;
  if (oxl_is_abs_section(symbol->section) && output) {
    entry->address += input_section->output_offset;
    return oxl_reloc_ok;
  }
  oxl_reloc_status_type flag = oxl_reloc_ok;
  // This only records the status: work goes on, and the overflow check below is skipped so that it
  // cannot replace it.
  if (oxl_is_und_section(symbol->section) && !(symbol->flags & SYM_WEAK) && !output) flag = oxl_reloc_undefined;
  if (howto && howto->special_function) {
    // Any status but oxl_reloc_continue means the special function has finished the job.
    oxl_reloc_status_type cont =
        howto->special_function(abfd, entry, symbol, data, input_section, output, error_message);
    if (cont != oxl_reloc_continue) return cont;
  }
  if (!howto) return oxl_reloc_other;
  unsigned int octets = oxl_octets_per_byte(abfd);
  unsigned int fsize = howto->size == 3 ? 0 : howto->size == 4 ? 8 : howto->size == 8 ? 16 :
                       (howto->size == 0 ? 1 : howto->size == 1 || howto->size == -1 ? 2 : 4);
  if (!offset_in_range(abfd, input_section, entry->address, fsize)) return oxl_reloc_outofrange;

  oxl_vma relocation = oxl_is_com_section(symbol->section) ? 0 : symbol->value;
  oxl_section *ss = symbol->section;
  oxl_vma output_base = 0;
  // When the entry itself will carry the result, the output section's address is left out of it.
  if (!(output && !howto->partial_inplace) && ss && ss->output_section) output_base = ss->output_section->vma;
  // Value 0x10, section address 0x8000, output offset 0x100 and addend 4 give 0x8114.
  relocation += output_base + (ss ? ss->output_offset : 0) + entry->addend;
  if (howto->pc_relative) {
    relocation -= (input_section->output_section ? input_section->output_section->vma : 0) +
                  input_section->output_offset;
    // This needs the address within the input section, so it must come before output_offset is
    // added below.
    if (howto->pcrel_offset) relocation -= entry->address;
  }
  if (output) {
    if (!howto->partial_inplace) {
      // The whole result moves into the addend and the section contents stay untouched.
      entry->addend = relocation;
      entry->address += input_section->output_offset;
      return flag;
    }
    entry->address += input_section->output_offset;
    entry->addend = relocation;
  } else {
    // The addend is already part of relocation, so the entry must not carry it further.
    entry->addend = 0;
  }
  if (howto->complain_on_overflow != complain_overflow_dont && flag == oxl_reloc_ok)
    flag = oxl_check_overflow(howto->complain_on_overflow, howto->bitsize, howto->rightshift,
                              oxl_arch_bits_per_address(abfd), relocation);
  relocation = (relocation >> (howto->rightshift < 32 ? howto->rightshift : 31)) << (howto->bitpos < 32 ? howto->bitpos : 31);
  uint8_t *p = static_cast<uint8_t *>(data) + size_t(entry->address) * octets;
  auto apply = [&](unsigned int size, oxl_vma value) {
    uint32_t x = read_field(abfd, size, p);
    x = (x & ~howto->dst_mask) | (((x & howto->src_mask) + value) & howto->dst_mask);
    write_field(abfd, size, x, p);
  };
  switch (howto->size) {
  case 0: apply(1, relocation); break;
  case 1: apply(2, relocation); break;
  case 2: apply(4, relocation); break;
  // Negative codes subtract the shifted value from the field.
  case -1: apply(2, -relocation); break;
  case -2: apply(4, -relocation); break;
  case 3: break;
  case 4: _oxl_abort(__FILE__, __LINE__, __func__);
  default: return oxl_reloc_other;
  }
  return flag;
}
