// Exception-frame sections in a link.  Every read of an input ".eh_frame"
// is bounded by the section: a record that does not parse costs only the
// lookup table, and the section is then copied unedited.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "libmerrow/hashtab.h"
#include "oxl/elf-eh-frame.h"
#include "oxl/internal.h"

namespace {

// Encodings from the DWARF exception-header scheme. The low three bits choose the format, 0x08
// makes it signed, and bits 0x70 say what the value is relative to. The code below masks these
// parts separately, so 0x1b reads as PC-relative, signed, four bytes. DW_EH_PE_omit has both 0x60
// bits set, which gives it no width.
enum : uint8_t {
  DW_EH_PE_absptr = 0x00,
  DW_EH_PE_udata4 = 0x03,
  DW_EH_PE_signed = 0x08,
  DW_EH_PE_pcrel = 0x10,
  DW_EH_PE_textrel = 0x20,
  DW_EH_PE_datarel = 0x30,
  DW_EH_PE_aligned = 0x50,
  DW_EH_PE_omit = 0xff,
};
// The fixed start of .eh_frame_hdr: a version byte, three encoding bytes and a four-byte pointer
// to .eh_frame. The row count and the rows follow when there is a table.
constexpr unsigned int eh_frame_hdr_size = 8;
// The value of the section's edited-kind field that marks sec_info as an eh_section_info. The cast
// in section_info relies on it.
constexpr unsigned int edited_eh_frame = 3;

// The kind sits in the section's bits from bit 7 upwards. The setter clears the whole mask first,
// so an old kind cannot mix with the new one.
unsigned int edited_kind(const oxl_section *s) { return (s->bits & SEC_BIT_EDITED_MASK) >> 7; }
void set_edited_kind(oxl_section *s, unsigned int kind) { s->bits = (s->bits & ~SEC_BIT_EDITED_MASK) | (kind << 7); }

// Null means the section was not parsed for editing. The callers then leave its bytes and offsets
// as they are, so both the kind and sec_info must be set before a section counts as edited.
eh_section_info *section_info(oxl_section *sec) {
  elf_section_data *d = elf_section_data_of(sec);
  return d && edited_kind(sec) == edited_eh_frame ? static_cast<eh_section_info *>(d->sec_info) : nullptr;
}

bool big_endian(const oxl *abfd) { return abfd->target->byteorder == OXL_ENDIAN_BIG; }

// Bytes taken by a pointer in the given encoding, or 0 where there is no fixed size, as for LEB128
// (format 1). The sign bit plays no part: 0x1b & 7 is 3, so the width is 4. Callers treat 0 as a
// value they cannot handle.
unsigned int get_DW_EH_PE_width(unsigned int encoding, unsigned int ptr_size) {
  // Bits 0x60 both set (0x60 and 0x70 applications) have no width.
  if ((encoding & 0x60) == 0x60) return 0;
  switch (encoding & 7) {
  case 0: return ptr_size;
  case 2: return 2;
  case 3: return 4;
  case 4: return 8;
  default: return 0;
  }
}

bool get_DW_EH_PE_signed(unsigned int encoding) { return (encoding & DW_EH_PE_signed) != 0; }

// Turns an absolute encoding into a PC-relative one without changing its width, so a converted
// field still fits its old place. A pointer-sized format becomes an explicit signed one: 0x00 with
// 8-byte pointers gives 0x0c | 0x10 = 0x1c. A sized format such as 0x0b is kept and gives 0x1b.
// The 0x80 (indirect) bit is masked out of the test, so it survives.
uint8_t make_pc_relative(uint8_t encoding, unsigned int ptr_size) {
  if ((encoding & 0x7f) == DW_EH_PE_absptr) switch (ptr_size) {
    case 2: encoding |= 0x0a; break;
    case 4: encoding |= 0x0b; break;
    case 8: encoding |= 0x0c; break;
    default: break;
    }
  return encoding | DW_EH_PE_pcrel;
}

// Signed values of 2 and 4 bytes are widened with their sign, so callers can add and subtract in
// 64 bits with wraparound: the four bytes of 0xfffffffc read as -4. The width must be 2, 4 or 8,
// so callers rule out 0 first.
uint64_t read_value(const oxl *abfd, const uint8_t *p, unsigned int width, bool is_signed) {
  bool big = big_endian(abfd);
  switch (width) {
  case 2: return is_signed ? uint64_t(int64_t(int16_t(oxl_get_bits(p, 16, big)))) : oxl_get_bits(p, 16, big);
  case 4: return is_signed ? uint64_t(int64_t(int32_t(oxl_get_bits(p, 32, big)))) : oxl_get_bits(p, 32, big);
  case 8: return oxl_get_bits(p, 64, big);
  default: oxl_assert(__FILE__, __LINE__); return 0;
  }
}

// Stores the low bytes of the value without a range check. A negative distance held in a uint64_t
// comes out as the right two's-complement field as long as it fits the width.
void write_value(const oxl *abfd, uint8_t *p, uint64_t value, unsigned int width) {
  bool big = big_endian(abfd);
  switch (width) {
  case 2: oxl_put_bits(value, p, 16, big); break;
  case 4: oxl_put_bits(value, p, 32, big); break;
  case 8: oxl_put_bits(value, p, 64, big); break;
  default: oxl_assert(__FILE__, __LINE__); break;
  }
}

// A bounded walk over the bytes of one record.
struct reader {
  // Reading needs p <= end at the start, and the methods keep it so. A failed byte or skip leaves
  // p where it was; a failed LEB128 read has used up the remaining bytes.
  const uint8_t *p, *end;
  bool byte(uint8_t *out) {
    if (p >= end) return false;
    *out = *p++;
    return true;
  }
  bool skip(size_t n) {
    // Compares with the bytes that are left instead of forming p + n, because n may be a huge
    // length read from the input and the pointer sum could overflow.
    if (size_t(end - p) < n) return false;
    p += n;
    return true;
  }
  bool skip_leb128() {
    while (p < end)
      if (!(*p++ & 0x80)) return true;
    return false;
  }
  // A LEB128 number; a signed one takes the sign of its last byte.
  bool leb128(uint64_t *out, bool is_signed) {
    // Seven bits are taken per byte, lowest group first, and bits beyond the 64th are dropped. For
    // a signed number, bit 0x40 of the last byte is the sign: the single byte 0x7c gives 0x7c with
    // the bits from 7 upwards set, which is -4.
    uint64_t v = 0;
    unsigned int shift = 0;
    while (p < end) {
      uint8_t b = *p++;
      if (shift < 64) v |= uint64_t(b & 0x7f) << shift;
      shift += 7;
      if (!(b & 0x80)) {
        if (is_signed && shift < 64 && (b & 0x40)) v |= ~uint64_t(0) << shift;
        *out = v;
        return true;
      }
    }
    return false;
  }
  bool uleb128(uint64_t *out) { return leb128(out, false); }
  bool sleb128(int64_t *out) {
    uint64_t v;
    if (!leb128(&v, true)) return false;
    *out = int64_t(v);
    return true;
  }
};

// Skips one call-frame instruction; false for an unknown opcode or one that
// runs past the end.  *SET_LOC_COUNT counts DW_CFA_set_loc.
bool skip_cfa_op(reader &r, unsigned int encoded_ptr_width) {
  uint8_t op;
  if (!r.byte(&op)) return false;
  // Opcodes with either of the top two bits set carry an operand in their low six bits, so they
  // are matched on the top bits alone. For example, 0x86 is handled as 0x80 and has one LEB128
  // operand after it.
  switch (op & 0xc0 ? op & 0xc0 : op) {
  case 0x00:
  case 0x0a:
  case 0x0b:
  case 0x2d:
  case 0x40:
  case 0xc0: return true;
  case 0x06:
  case 0x07:
  case 0x08:
  case 0x0d:
  case 0x0e:
  case 0x13:
  case 0x2e:
  case 0x80: return r.skip_leb128();
  case 0x05:
  case 0x09:
  case 0x0c:
  case 0x11:
  case 0x12:
  case 0x14:
  case 0x15:
  case 0x2f: return r.skip_leb128() && r.skip_leb128();
  // A DWARF expression is stored as a LEB128 length and that many bytes. In the next group a
  // register number comes before the length.
  case 0x0f: {
    uint64_t len;
    return r.uleb128(&len) && r.skip(len);
  }
  case 0x10:
  case 0x16: {
    uint64_t len;
    return r.skip_leb128() && r.uleb128(&len) && r.skip(len);
  }
  // The operand of DW_CFA_set_loc uses the FDE pointer encoding, so its size comes from the
  // caller. With no known width the instruction cannot be stepped over.
  case 0x01: return encoded_ptr_width != 0 && r.skip(encoded_ptr_width);
  case 0x02: return r.skip(1);
  case 0x03: return r.skip(2);
  case 0x04: return r.skip(4);
  case 0x1d: return r.skip(8);
  default: return false;
  }
}

// Walks the instructions up to END; *LAST_NON_NOP is the end of the last
// instruction that is not DW_CFA_nop.  False for an undecodable one.
bool skip_non_nops(reader &r, unsigned int encoded_ptr_width, const uint8_t **last_non_nop,
                   std::vector<const uint8_t *> *set_locs) {
  *last_non_nop = r.p;
  // Decoding whole instructions keeps a zero byte inside an operand from being taken for a nop.
  // Nops between two real instructions stay, since the later one moves the end past them; the run
  // at the tail is what the caller can cut. With nothing but nops the end stays at the start. The
  // addresses put in set_locs are those of the operands, one past the opcode.
  while (r.p < r.end) {
    if (*r.p == 0) {
      r.p++;
      continue;
    }
    if (*r.p == 0x01 && set_locs) set_locs->push_back(r.p + 1);
    if (!skip_cfa_op(r, encoded_ptr_width)) return false;
    *last_non_nop = r.p;
  }
  return true;
}

// Letters to be added to a CIE's augmentation string. An FDE has no such string, so its count is
// 0. Sizing, offset mapping and writing share this helper and the next, which keeps them in
// agreement on where the bytes go.
unsigned int extra_augmentation_string_bytes(const eh_entry &e) {
  unsigned int n = 0;
  if (e.cie) {
    if (e.add_augmentation_size) n++;
    if (e.add_fde_encoding) n++;
  }
  return n;
}

unsigned int extra_augmentation_data_bytes(const eh_entry &e) {
  unsigned int n = 0;
  if (e.add_augmentation_size) n++;
  if (e.cie && e.add_fde_encoding) n++;
  return n;
}

// Size of a record in the output, where e.size already lacks the trailing nops. The sum is rounded
// up to the alignment, which must be a power of two: a 21-byte CIE that gains an 'R' letter and
// its byte is 23, and takes 24 at alignment 8. A terminator is its 4-byte zero length word and is
// not padded.
uint32_t size_of_output_cie_fde(const eh_entry &e, unsigned int alignment) {
  if (e.removed) return 0;
  if (e.size == 4) return 4;
  uint64_t n = uint64_t(e.size) + extra_augmentation_string_bytes(e) + extra_augmentation_data_bytes(e);
  return uint32_t((n + alignment - 1) & ~uint64_t(alignment - 1));
}

void report_parse_failure(oxl *abfd, oxl_link_info *info, oxl_section *sec) {
  if (info->callbacks && info->callbacks->einfo)
    info->callbacks->einfo(_("%P: error in %B(%A); no .eh_frame_hdr table will be created.\n"), abfd, sec);
}

bool is_shared(const oxl_link_info *info) { return info->shared_output; }

} // namespace

// ------------------------------------------------------------ the link's state

eh_frame_hdr_info *_oxl_elf_eh_frame_hdr_info(oxl_link_info *info) {
  // The state is made on first use and kept in the ELF hash table, so the passes of the link share
  // one object. Null comes back for a hash table of another kind or when memory runs out, and
  // callers have to test for it.
  if (!is_elf_hash_table(info->hash)) return nullptr;
  elf_link_hash_table *htab = elf_hash_table(info);
  if (!htab->eh_frame_header_state) htab->eh_frame_header_state = new (std::nothrow) eh_frame_hdr_info;
  return static_cast<eh_frame_hdr_info *>(htab->eh_frame_header_state);
}

void _oxl_elf_eh_frame_hdr_info_free(elf_link_hash_table *htab) {
  delete static_cast<eh_frame_hdr_info *>(htab->eh_frame_header_state);
  // Cleared so that no dangling pointer is left; a later request for the state would make a new
  // one.
  htab->eh_frame_header_state = nullptr;
}

void _oxl_elf_begin_eh_frame_parsing(oxl_link_info *info) {
  // A relocatable link does not merge CIEs. The parser then records no full_cie, and
  // find_merged_cie keeps each CIE it is asked about.
  if (eh_frame_hdr_info *h = _oxl_elf_eh_frame_hdr_info(info)) h->merge_cies = !info->relocatable;
}

void _oxl_elf_end_eh_frame_parsing(oxl_link_info *info) {
  // From here on _oxl_elf_parse_eh_frame returns at once, so sections that have not been parsed by
  // now stay unedited.
  if (eh_frame_hdr_info *h = _oxl_elf_eh_frame_hdr_info(info)) h->parsed = true;
}

unsigned int _oxl_elf_eh_frame_address_size(oxl *abfd, oxl_section *) {
  // Byte 4 of e_ident is the ELF class, and 2 means 64-bit. The result serves both as the width of
  // absolute pointers and as the alignment of output records.
  return abfd->format_data && elf_elfheader(abfd)->e_ident[4] == 2 ? 8 : 4;
}

bool _oxl_elf_can_make_relative(oxl *, oxl_link_info *, oxl_section *) { return true; }

uint8_t _oxl_elf_encode_eh_address(oxl *, oxl_link_info *, oxl_section *osec, oxl_vma offset, oxl_section *loc_sec,
                                   oxl_vma loc_offset, oxl_vma *encoded) {
  *encoded = osec->vma + offset - (loc_sec->output_section->vma + loc_sec->output_offset + loc_offset);
  // Four signed bytes relative to the field itself, 0x1b in all. With the target at 0x2010 and the
  // field at offset 4 of a section placed at 0x2000, the distance stored is 0x2010 - 0x2004 = 0xc.
  return DW_EH_PE_pcrel | DW_EH_PE_signed | DW_EH_PE_udata4;
}

// ------------------------------------------------------------ parsing

namespace {

// The parse proper; false on any malformed record.
bool parse_records(oxl *abfd, oxl_link_info *info, oxl_section *sec, elf_reloc_cookie *cookie,
                   eh_frame_hdr_info *hdr_info, const uint8_t *ehbuf, size_t size, eh_section_info *sec_info) {
  unsigned int ptr_size = _oxl_elf_eh_frame_address_size(abfd, sec);
  if (ptr_size == 0) return false;
  bool big = big_endian(abfd);

  // Count the records and CIEs.
  size_t num_entries = 0, num_cies = 0;
  // A first pass over the length words alone, so that the vectors can be sized once. A zero length
  // is counted as an entry and ends the walk. Other records need at least 4 bytes for the
  // identifier, which is zero in a CIE.
  for (size_t at = 0; at < size;) {
    if (size - at < 4) return false;
    uint32_t hdr_length = uint32_t(oxl_get_bits(ehbuf + at, 32, big));
    if (hdr_length == 0xffffffffu) return false;  // the 64-bit format
    if (size - at - 4 < hdr_length) return false;
    num_entries++;
    if (hdr_length == 0) break;
    if (hdr_length < 4) return false;
    if (oxl_get_bits(ehbuf + at + 4, 32, big) == 0) num_cies++;
    at += 4 + size_t(hdr_length);
  }
  // Both vectors get their final size before the main loop. It hands out pointers to their
  // elements (cie_inf, full_cie, the FDE chains), and growing a vector later would leave those
  // dangling.
  sec_info->entries.resize(num_entries);
  sec_info->cies.resize(num_cies);

  // The helpers below move cookie->rel forwards only, so the relocations must be in ascending
  // order of offset. They also have to be asked about places in the order these appear in the
  // section.
  auto reloc_offset = [&](elf_internal_rela *r) { return r->r_offset; };
  // Relocations before a place are passed over.
  auto skip_relocs = [&](size_t pos) {
    while (cookie->rel < cookie->relend && reloc_offset(cookie->rel) < pos) cookie->rel++;
  };
  auto reloc_at = [&](size_t pos) {
    return cookie->rel < cookie->relend && reloc_offset(cookie->rel) == pos ? cookie->rel : nullptr;
  };
  // Only relocations that do nothing may come before a place.
  auto no_relocs_before = [&](size_t pos) {
    // A relocation with r_info 0 has type 0 and symbol 0 and is passed over. Anything else at an
    // unexpected place means the record holds an address this parser does not know about, so the
    // parse fails.
    for (; cookie->rel < cookie->relend && reloc_offset(cookie->rel) < pos; cookie->rel++)
      if (cookie->rel->r_info != 0) return false;
    return true;
  };

  size_t cie_count = 0;
  const uint8_t *buf = ehbuf;
  const uint8_t *const end_of_section = ehbuf + size;
  for (size_t idx = 0; idx < num_entries; idx++) {
    eh_entry *this_inf = &sec_info->entries[idx];
    this_inf->offset = uint32_t(buf - ehbuf);
    skip_relocs(this_inf->offset);
    // Kept as an index so that the garbage-collection and discard passes can set their own cookie
    // to the record's first relocation.
    this_inf->reloc_index = size_t(cookie->rel - cookie->rels);
    if (end_of_section - buf < 4) return false;
    uint32_t hdr_length = uint32_t(oxl_get_bits(buf, 32, big));
    if (size_t(end_of_section - buf - 4) < hdr_length) return false;
    this_inf->size = 4 + hdr_length;
    const uint8_t *start = buf;
    // Taken from the full length in the input. Later code cuts nops from this_inf->size, so the
    // walk has to go on from this pointer and not from the size.
    const uint8_t *last_fde = start + this_inf->size;
    if (hdr_length == 0) {
      // A terminator: the last record, with no relocation.
      if (last_fde != end_of_section) return false;
      if (cookie->rel < cookie->relend && reloc_offset(cookie->rel) < size) return false;
      this_inf->removed = true;
      buf = last_fde;
      break;
    }
    // Starts after the length word and the identifier. The first pass made sure that both fit in
    // the record.
    reader r{start + 8, last_fde};
    uint32_t hdr_id = uint32_t(oxl_get_bits(start + 4, 32, big));
    if (hdr_id == 0) {
      // A CIE.
      this_inf->cie = true;
      eh_cie *cie = &sec_info->cies[cie_count++];
      cie->cie_inf = this_inf;
      cie->length = hdr_length;
      if (!r.byte(&cie->version)) return false;
      if (cie->version != 1 && cie->version != 3 && cie->version != 4) return false;
      // The string must end inside the record and fit the fixed buffer with its NUL; otherwise the
      // strcmp and strlen calls on it later would run past its end.
      size_t aug_len = strnlen(reinterpret_cast<const char *>(r.p), size_t(r.end - r.p));
      if (aug_len == size_t(r.end - r.p) || aug_len >= sizeof cie->augmentation) return false;
      memcpy(cie->augmentation, r.p, aug_len + 1);
      r.p += aug_len + 1;
      bool eh = strcmp(cie->augmentation, "eh") == 0;
      if (eh) {
        // The old "eh" form: a pointer-sized field after the string.
        if (!no_relocs_before(size_t(r.p - ehbuf))) return false;
        if (!r.skip(ptr_size)) return false;
        // Relocations on the pointer-sized field itself are allowed and passed over. Its value is
        // not kept in eh_cie, which is why cie_eq refuses to match "eh" CIEs.
        skip_relocs(size_t(r.p - ehbuf));
      }
      if (cie->version == 4) {
        uint8_t address_size, segment_size;
        if (!r.byte(&address_size) || !r.byte(&segment_size)) return false;
        if (address_size != ptr_size || segment_size != 0) return false;
      }
      if (!r.uleb128(&cie->code_align) || !r.sleb128(&cie->data_align)) return false;
      // Version 1 stores the return-address column in one byte, later versions as LEB128.
      if (cie->version == 1) {
        uint8_t ra;
        if (!r.byte(&ra)) return false;
        cie->ra_column = ra;
      } else if (!r.uleb128(&cie->ra_column)) {
        return false;
      }
      const char *aug = cie->augmentation;
      // DW_EH_PE_omit stands for "no such letter in the string", so an absent field can be told
      // from one written as absolute, which is 0.
      cie->lsda_encoding = DW_EH_PE_omit;
      cie->fde_encoding = DW_EH_PE_omit;
      cie->per_encoding = DW_EH_PE_omit;
      if (!eh) {
        if (*aug == 'z') {
          aug++;
          if (!r.uleb128(&cie->augmentation_size)) return false;
        }
        // The augmentation data follows the order of the letters, so each case has to consume
        // exactly the bytes of its own letter. An unknown letter ends the parse because the size
        // of its data cannot be known.
        for (; *aug; aug++) switch (*aug) {
          case 'L':
            if (!r.byte(&cie->lsda_encoding)) return false;
            if (get_DW_EH_PE_width(cie->lsda_encoding, ptr_size) == 0) return false;
            break;
          case 'R':
            if (!r.byte(&cie->fde_encoding)) return false;
            if (get_DW_EH_PE_width(cie->fde_encoding, ptr_size) == 0) return false;
            break;
          case 'S': break;
          case 'P': {
            if (!r.byte(&cie->per_encoding)) return false;
            unsigned int per_width = get_DW_EH_PE_width(cie->per_encoding, ptr_size);
            if (per_width == 0) return false;
            // An aligned pointer is padded to its own size, counted from the start of the section:
            // at offset 0x15 with width 8 the field begins at 0x18 and three bytes are skipped.
            if ((cie->per_encoding & 0x70) == DW_EH_PE_aligned) {
              size_t at = size_t(r.p - ehbuf);
              size_t aligned = (at + per_width - 1) & ~size_t(per_width - 1);
              if (!r.skip(aligned - at)) return false;
            }
            size_t field = size_t(r.p - ehbuf);
            // The offset is counted from the byte after the identifier and may be at most 0xff.
            // _oxl_elf_eh_frame_section_offset uses it to recognise the relocation of the
            // personality field.
            if (field - (this_inf->offset + 8) > 0xff) return false;
            this_inf->personality_offset = unsigned(field - (this_inf->offset + 8));
            if (!no_relocs_before(field)) return false;
            // The bytes in the file do not say which routine is meant; the relocation's symbol
            // does. Without a relocation, find_merged_cie would have nothing to compare. Several
            // relocations may apply to the same field, and the first one is remembered.
            if (!reloc_at(field)) return false;
            cie->personality_reloc = size_t(cookie->rel - cookie->rels);
            while (cookie->rel < cookie->relend && reloc_offset(cookie->rel) == field) cookie->rel++;
            if (!r.skip(per_width)) return false;
            break;
          }
          default: return false;  // an augmentation not known
          }
      }

      // Conversions to PC-relative forms for shared output.
      if (is_shared(info) && _oxl_elf_can_make_relative(abfd, info, sec)) {
        // An absolute address in shared output would need a run-time relocation, so such pointers
        // are marked for conversion. Nothing is changed here; the write pass rewrites both the
        // encoding byte and the values.
        if ((cie->fde_encoding & 0x70) == DW_EH_PE_absptr) this_inf->make_relative = true;
        else if (cie->fde_encoding == DW_EH_PE_omit && cie->per_encoding != DW_EH_PE_omit &&
                 (cie->per_encoding & 0x70) != DW_EH_PE_aligned) {
          // There is no 'R' byte to change, so one has to be inserted, which makes the CIE longer.
          // An aligned personality rules this out, because bytes put in front of it would upset
          // its padding.
          this_inf->add_fde_encoding = true;
          this_inf->make_relative = true;
          if (cie->augmentation[0] == 0) this_inf->add_augmentation_size = true;
        }
        if ((cie->lsda_encoding & 0x70) == DW_EH_PE_absptr) cie->can_make_lsda_relative = true;
      }
      // An omitted FDE encoding reads as absolute.
      if (cie->fde_encoding == DW_EH_PE_omit) cie->fde_encoding = DW_EH_PE_absptr;

      const uint8_t *insns = r.p;
      size_t insn_len = size_t(last_fde - insns);
      cie->initial_insn_length = uint32_t(insn_len);
      memcpy(cie->initial_instructions, insns, std::min(insn_len, sizeof cie->initial_instructions));
      // The stored copy is then just a prefix, and two CIEs could differ beyond it.
      // find_merged_cie does not merge a CIE with this flag.
      cie->long_instructions = insn_len > sizeof cie->initial_instructions;
      // Points into sec_info->cies and is good until the discard pass clears that vector. Left
      // null, it tells find_merged_cie to keep the CIE unmerged.
      if (hdr_info->merge_cies) this_inf->full_cie = cie;
      // A PC-relative personality value depends on where its field lies, so the write pass must
      // correct it when the CIE moves.
      this_inf->per_encoding_relative = (cie->per_encoding & 0x70) == DW_EH_PE_pcrel;
      if (!no_relocs_before(size_t(last_fde - ehbuf))) return false;

      // The instructions; trailing nops are cut.
      const uint8_t *insns_end;
      reader ir{insns, last_fde};
      if (!skip_non_nops(ir, get_DW_EH_PE_width(cie->fde_encoding, ptr_size), &insns_end, nullptr))
        return false;
      // A second walk over the part that is kept. It steps by whole instructions, so a 0x01 inside
      // an operand is not mistaken for DW_CFA_set_loc.
      for (const uint8_t *q = insns; q < insns_end;) {
        // A CIE may not set the location.
        reader one{q, insns_end};
        if (*q == 0x01) return false;
        if (!skip_cfa_op(one, get_DW_EH_PE_width(cie->fde_encoding, ptr_size))) return false;
        q = one.p;
      }
      uint32_t cut = uint32_t(last_fde - insns_end);
      // The cut is taken from the length used for comparison as well, so CIEs that differ just in
      // padding can match: lengths 20 and 24, the latter with four trailing nops, both become 20.
      this_inf->size -= cut;
      cie->initial_insn_length -= cut;
      cie->length -= cut;
      this_inf->fde_encoding = cie->fde_encoding;
      this_inf->lsda_encoding = cie->lsda_encoding;
    } else {
      // An FDE: its CIE is the one at (its offset + 4 - identifier).
      uint64_t cie_offset = uint64_t(this_inf->offset) + 4;
      if (hdr_id > cie_offset) return false;
      cie_offset -= hdr_id;
      eh_entry *cie_entry = nullptr;
      for (size_t k = 0; k < idx; k++)
        if (sec_info->entries[k].cie && sec_info->entries[k].offset == cie_offset) {
          cie_entry = &sec_info->entries[k];
          break;
        }
      if (!cie_entry) return false;
      eh_cie *cie = nullptr;
      for (eh_cie &c : sec_info->cies)
        if (c.cie_inf == cie_entry) cie = &c;
      if (!cie) return false;
      // For now this is the CIE named in the input. The discard pass may replace it with an equal
      // CIE from another section.
      this_inf->cie_inf = cie_entry;
      this_inf->make_relative = cie_entry->make_relative;
      this_inf->add_augmentation_size = cie_entry->add_augmentation_size;
      this_inf->fde_encoding = cie->fde_encoding;
      this_inf->lsda_encoding = cie->lsda_encoding;

      size_t init_loc = this_inf->offset + 8;
      // The start address is known through its relocation, which leads to the code section the FDE
      // describes. An FDE without one cannot be tied to any code.
      if (!reloc_at(init_loc)) return false;
      oxl_section *rsec = _oxl_elf_gc_mark_rsec(info, sec, _oxl_elf_gc_mark_hook, cookie);
      // None for code of a discarded group.
      if (rsec) {
        if (rsec->owner != abfd || !rsec->format_data) return false;
        elf_section_data *rd = elf_section_data_of(rsec);
        // Added at the head of the code section's chain, which _oxl_elf_gc_mark_fdes walks. The
        // caller's cleanup after a failure depends on this: the newest entries are at the front
        // and can be dropped from there.
        this_inf->next_for_section = static_cast<eh_entry *>(rd->fde_list);
        rd->fde_list = this_inf;
      }
      unsigned int width = get_DW_EH_PE_width(cie->fde_encoding, ptr_size);
      // The start address and the length of the range have the same width, so two 4-byte fields
      // take 8 bytes.
      if (width == 0 || !r.skip(2 * size_t(width))) return false;
      uint64_t aug_size = 0;
      if (cie->augmentation[0] == 'z' && !r.uleb128(&aug_size)) return false;
      if (cie->lsda_encoding != DW_EH_PE_omit) {
        size_t field = size_t(r.p - ehbuf);
        skip_relocs(field);
        // One FDE with a relocated LSDA pointer is enough to convert the CIE's encoding for the
        // FDEs that share it. FDEs without an LSDA hold zero there, which the write pass leaves
        // alone.
        if (cie->can_make_lsda_relative && reloc_at(field)) cie_entry->make_lsda_relative = true;
        if (field - init_loc > 0xff) return false;
        this_inf->lsda_offset = uint32_t(field - init_loc);
        // Without 'z' nothing says where the augmentation data ends.
        if (cie->augmentation[0] != 'z') r.p = last_fde;
      }
      if (!r.skip(aug_size)) return false;

      const uint8_t *insns_end;
      std::vector<const uint8_t *> set_locs;
      reader ir{r.p, last_fde};
      if (!skip_non_nops(ir, width, &insns_end, &set_locs)) return false;
      this_inf->size -= uint32_t(last_fde - insns_end);
      // Operands of DW_CFA_set_loc have to be rewritten when they are, or will become,
      // PC-relative. Absolute ones do not depend on where the record lies and are not recorded.
      // Positions are counted from the start-address field, 8 bytes into the record.
      if (!set_locs.empty() && ((cie->fde_encoding & 0x70) == DW_EH_PE_pcrel || this_inf->make_relative))
        for (const uint8_t *q : set_locs)
          if (q < insns_end) this_inf->set_loc.push_back(uint32_t(q - (ehbuf + init_loc)));
      skip_relocs(size_t(last_fde - ehbuf));
    }
    // Records start out as removed. The discard pass brings back the FDEs whose code survives, and
    // each of these brings back its CIE, so a CIE that no kept FDE uses drops out by itself.
    this_inf->removed = true;
    buf = last_fde;
  }
  return true;
}

} // namespace

void _oxl_elf_parse_eh_frame(oxl *abfd, oxl_link_info *info, oxl_section *sec, elf_reloc_cookie *cookie) {
  eh_frame_hdr_info *hdr_info = _oxl_elf_eh_frame_hdr_info(info);
  // Besides a closed parsing phase, this passes over empty sections, sections already edited in
  // some way and sections whose output is the absolute section, which are discarded.
  if (!hdr_info || hdr_info->parsed || sec->size == 0 || edited_kind(sec) != 0 || !sec->format_data ||
      oxl_is_abs_section(sec->output_section))
    return;
  uint8_t *ehbuf = nullptr;
  if (!oxl_malloc_and_get_section(abfd, sec, &ehbuf)) {
    free(ehbuf);
    report_parse_failure(abfd, info, sec);
    hdr_info->table = false;
    hdr_info->parse_failed = true;
    return;
  }
  // The contents read from the file have the stored size when one is recorded; sec->size may
  // differ from it by then.
  size_t size = sec->stored_size ? sec->stored_size : sec->size;
  // A section that starts with a zero word and has nothing relocating it
  // holds no frames worth editing.
  if (size >= 4 && oxl_get_bits(ehbuf, 32, big_endian(abfd)) == 0 && cookie->rels == cookie->relend) {
    free(ehbuf);
    // This is not a failure: the section is copied as it is, and the lookup table can still be
    // made from the other sections.
    return;
  }
  eh_section_info *sec_info = new (std::nothrow) eh_section_info;
  elf_reloc_cookie saved = *cookie;
  bool ok = sec_info && parse_records(abfd, info, sec, cookie, hdr_info, ehbuf, size, sec_info);
  free(ehbuf);
  // Parsing may fail after FDEs have been chained onto code sections. These chains must be cut
  // before sec_info is deleted, or garbage collection would follow freed entries. Walking this
  // file's sections is enough because parse_records refuses code of another owner. Entries of this
  // section are at the front of a chain, so dropping the leading ones leaves those of other
  // sections in place.
  if (!ok) {
    // The FDEs already chained onto code sections go with the information.
    if (sec_info)
      for (oxl_section *s = abfd->sections; s; s = s->next) {
        elf_section_data *d = elf_section_data_of(s);
        if (!d || !d->fde_list) continue;
        eh_entry *first = static_cast<eh_entry *>(d->fde_list);
        while (first && first >= sec_info->entries.data() &&
               first < sec_info->entries.data() + sec_info->entries.size())
          first = first->next_for_section;
        d->fde_list = first;
      }
    delete sec_info;
    *cookie = saved;
    report_parse_failure(abfd, info, sec);
    hdr_info->table = false;
    // Kept apart from table because _oxl_elf_maybe_strip_eh_frame_hdr sets table anew and consults
    // this flag to do so.
    hdr_info->parse_failed = true;
    return;
  }
  // With merging off no entry points into this vector, so it can go early.
  if (!hdr_info->merge_cies) sec_info->cies.clear();
  hdr_info->sections.emplace_back(sec_info);
  elf_section_data_of(sec)->sec_info = sec_info;
  set_edited_kind(sec, edited_eh_frame);
}

// ------------------------------------------------------------ garbage collection

bool _oxl_elf_gc_mark_fdes(oxl_link_info *info, oxl_section *code, oxl_section *eh_frame, elf_gc_mark_hook_fn hook,
                           elf_reloc_cookie *cookie) {
  // A kept code section keeps what its unwind data refers to, such as personality routines and
  // LSDAs. With no parsed information there is no chain to follow, and the call succeeds without
  // marking.
  eh_section_info *sec_info = section_info(eh_frame);
  if (!sec_info || !code->format_data) return true;
  auto mark_relocs_of = [&](const eh_entry *e) {
    // The relocations of a record run from its first index up to the end of its trimmed size.
    cookie->rel = cookie->rels + e->reloc_index;
    for (; cookie->rel < cookie->relend && cookie->rel->r_offset < uint64_t(e->offset) + e->size; cookie->rel++)
      if (!_oxl_elf_gc_mark_reloc(info, eh_frame, hook, cookie)) return false;
    return true;
  };
  for (eh_entry *fde = static_cast<eh_entry *>(elf_section_data_of(code)->fde_list); fde;
       fde = fde->next_for_section) {
    if (!mark_relocs_of(fde)) return false;
    eh_entry *cie = fde->cie_inf;
    if (cie && !cie->gc_mark) {
      // Many FDEs may share a CIE. Setting the mark before the walk means its relocations are
      // followed once.
      cie->gc_mark = true;
      if (!mark_relocs_of(cie)) return false;
    }
  }
  return true;
}

// ------------------------------------------------------------ discarding

namespace {

// The section is the last ".eh_frame" input placed in its output section.
bool last_eh_frame_input(oxl_link_info *info, oxl_section *sec) {
  // Goes through the inputs in link order and keeps the last match, so a terminator in an earlier
  // section is dropped. Left in place, it would end the frame list before the later sections'
  // records.
  oxl_section *last = nullptr;
  for (oxl *f = info->input_oxls; f; f = f->link_next)
    for (oxl_section *s = f->sections; s; s = s->next)
      if (s->output_section == sec->output_section && strcmp(s->name, ".eh_frame") == 0) last = s;
  return last == sec;
}

uint32_t cie_hash(const eh_cie &c) {
  // Hashes the fields one by one, so padding bytes inside eh_cie have no influence. Fields hashed
  // here are also compared in cie_eq; a field added here and not there could keep equal CIEs
  // apart.
  uint32_t h = iterative_hash(&c.length, sizeof c.length, 0);
  h = iterative_hash(&c.version, sizeof c.version, h);
  h = iterative_hash(c.augmentation, strlen(c.augmentation) + 1, h);
  h = iterative_hash(&c.code_align, sizeof c.code_align, h);
  h = iterative_hash(&c.data_align, sizeof c.data_align, h);
  h = iterative_hash(&c.ra_column, sizeof c.ra_column, h);
  h = iterative_hash(&c.augmentation_size, sizeof c.augmentation_size, h);
  h = iterative_hash(&c.personality_h, sizeof c.personality_h, h);
  h = iterative_hash(&c.personality_val, sizeof c.personality_val, h);
  h = iterative_hash(&c.output_sec, sizeof c.output_sec, h);
  h = iterative_hash(&c.per_encoding, sizeof c.per_encoding, h);
  h = iterative_hash(&c.lsda_encoding, sizeof c.lsda_encoding, h);
  h = iterative_hash(&c.fde_encoding, sizeof c.fde_encoding, h);
  h = iterative_hash(&c.initial_insn_length, sizeof c.initial_insn_length, h);
  return iterative_hash(c.initial_instructions, std::min<size_t>(c.initial_insn_length, 50), h);
}

bool cie_eq(const eh_cie &a, const eh_cie &b) {
  // The output section has to match because an FDE refers to its CIE by a distance within one
  // section. The personality is compared by symbol for global routines and by address for local
  // ones. Instructions are compared up to 50 bytes, which is enough since CIEs with long
  // instructions do not get here.
  return a.hash == b.hash && a.length == b.length && a.version == b.version &&
         a.local_personality == b.local_personality && strcmp(a.augmentation, b.augmentation) == 0 &&
         strcmp(a.augmentation, "eh") != 0 && a.code_align == b.code_align && a.data_align == b.data_align &&
         a.ra_column == b.ra_column && a.augmentation_size == b.augmentation_size &&
         a.personality_h == b.personality_h && a.personality_val == b.personality_val &&
         a.output_sec == b.output_sec && a.per_encoding == b.per_encoding && a.lsda_encoding == b.lsda_encoding &&
         a.fde_encoding == b.fde_encoding && a.initial_insn_length == b.initial_insn_length &&
         memcmp(a.initial_instructions, b.initial_instructions, std::min<size_t>(a.initial_insn_length, 50)) == 0;
}

eh_entry *find_merged_cie(oxl *abfd, oxl_link_info *info, oxl_section *sec, eh_frame_hdr_info *hdr_info,
                          elf_reloc_cookie *cookie, eh_entry *cie_inf) {
  // Decides about a CIE when the first kept FDE asks for it; later calls get the same answer from
  // these two lines. The result is the CIE itself or an equal one kept earlier, perhaps from
  // another input section. Where the personality cannot be resolved, the CIE is kept unmerged.
  if (!cie_inf->removed) return cie_inf;
  if (cie_inf->merged) return cie_inf->merged_with;
  eh_cie *cie = cie_inf->full_cie;
  cie_inf->removed = false;
  // The write pass needs the section that holds the CIE to work out its distance from FDEs in
  // other sections.
  cie_inf->kept_sec = sec;
  cie_inf->full_cie = nullptr;
  if (!hdr_info->merge_cies || !cie || cie->long_instructions) return cie_inf;

  if (cie->per_encoding != DW_EH_PE_omit) {
    bool binds_local = true;
    elf_internal_rela *rel = cookie->rels + cie->personality_reloc;
    if (rel >= cookie->relend) return cie_inf;
    // The shift takes the symbol index out of r_info, as its position differs between the ELF
    // classes. A symbol counts as global if its index is past the local ones or its binding, the
    // high half of st_info, is not 0.
    size_t r_symndx = size_t(rel->r_info >> cookie->r_sym_shift);
    if (r_symndx >= cookie->locsymcount ||
        (cookie->locsyms && (cookie->locsyms[r_symndx].st_info >> 4) != 0)) {
      if (!cookie->sym_hashes || r_symndx < cookie->extsymoff) return cie_inf;
      elf_link_hash_entry *h = elf_follow_link(cookie->sym_hashes[r_symndx - cookie->extsymoff]);
      if (!h) return cie_inf;
      cie->personality_h = h;
      binds_local = _oxl_elf_symbol_refs_local_p(h, info, false);
    } else {
      if (!cookie->locsyms) return cie_inf;
      const elf_internal_sym *sym = &cookie->locsyms[r_symndx];
      // Undefined symbols and indices from 0xffffff00 upwards belong to no ordinary section, so no
      // address can be worked out for them and the CIE stays unmerged.
      oxl_section *sym_sec = sym->st_shndx && sym->st_shndx < 0xffffff00u
                                 ? oxl_section_from_elf_index(abfd, sym->st_shndx)
                                 : nullptr;
      if (!sym_sec) return cie_inf;
      // If the symbol's section was dropped in favour of a duplicate, the address is taken from
      // the one that was kept. CIEs from both files can then match.
      if (sym_sec->kept_section) sym_sec = sym_sec->kept_section;
      if (!sym_sec->output_section) return cie_inf;
      cie->local_personality = true;
      cie->personality_val = sym->st_value + sym_sec->output_offset + sym_sec->output_section->vma;
    }
    // An absolute personality pointer can become PC-relative if its symbol is bound within the
    // output. A symbol that may be overridden at run time needs its relocation, so its encoding is
    // left alone.
    if (binds_local && is_shared(info) && (cie->per_encoding & 0x70) == DW_EH_PE_absptr &&
        _oxl_elf_can_make_relative(abfd, info, sec)) {
      cie_inf->make_per_encoding_relative = true;
      cie_inf->per_encoding_relative = true;
    }
  }

  // These fields are part of the key, so they and the personality must be filled in before the
  // hash is computed.
  cie->output_sec = sec->output_section;
  cie->cie_inf = cie_inf;
  cie->hash = cie_hash(*cie);
  auto range = hdr_info->cies.equal_range(cie->hash);
  for (auto it = range.first; it != range.second; ++it)
    if (cie_eq(*it->second, *cie)) {
      eh_entry *kept = it->second->cie_inf;
      cie_inf->removed = true;
      cie_inf->merged = true;
      cie_inf->merged_with = kept;
      // The FDEs of the dropped CIE will now read their flags from the kept one, so a pending LSDA
      // conversion has to be carried over.
      kept->make_lsda_relative |= cie_inf->make_lsda_relative;
      return kept;
    }
  // The table gets its own copy because this section's cies vector is cleared at the end of its
  // discard pass, while later sections still have to find the CIE. If the copy cannot be made,
  // later CIEs just do not merge with this one.
  auto copy = std::unique_ptr<eh_cie>(new (std::nothrow) eh_cie(*cie));
  if (copy) hdr_info->cies.emplace(cie->hash, std::move(copy));
  return cie_inf;
}

} // namespace

bool _oxl_elf_discard_section_eh_frame(oxl *abfd, oxl_link_info *info, oxl_section *sec,
                                       elf_reloc_deleted_fn reloc_symbol_deleted_p, elf_reloc_cookie *cookie) {
  eh_section_info *sec_info = section_info(sec);
  eh_frame_hdr_info *hdr_info = _oxl_elf_eh_frame_hdr_info(info);
  if (!sec_info || !hdr_info) return false;
  unsigned int ptr_size = _oxl_elf_eh_frame_address_size(sec->owner, sec);

  for (eh_entry &ent : sec_info->entries) {
    if (ent.size == 4) {
      // The terminator stays only at the end of the output's frames.
      ent.removed = !last_eh_frame_input(info, sec);
      continue;
    }
    if (ent.cie || !ent.cie_inf) continue;
    cookie->rel = cookie->rels + ent.reloc_index;
    // The relocation on the start address tells whether the code was discarded. If it was, the FDE
    // keeps its removed mark and does not ask for its CIE.
    if (reloc_symbol_deleted_p(ent.offset + 8, cookie)) continue;
    if (is_shared(info) &&
        (((ent.fde_encoding & 0x70) == DW_EH_PE_absptr && !ent.make_relative) ||
         (ent.fde_encoding & 0x70) == DW_EH_PE_aligned)) {
      // Run-time relocations would change what the table sorts by.
      hdr_info->table = false;
      if (info->callbacks && info->callbacks->einfo)
        info->callbacks->einfo(_("%P: fde encoding in %B(%A) prevents .eh_frame_hdr table being created.\n"), abfd,
                               sec);
    }
    ent.removed = false;
    // The header's size and the row array are both based on this count, so an FDE is counted at
    // the moment it is kept.
    hdr_info->fde_count++;
    ent.cie_inf = find_merged_cie(abfd, info, sec, hdr_info, cookie, ent.cie_inf);
  }

  // The entries' full_cie pointers lead into this vector. find_merged_cie has reset those it
  // looked at, and the loop below resets the ones no FDE asked for.
  sec_info->cies.clear();
  for (eh_entry &ent : sec_info->entries)
    if (ent.cie && ent.removed && !ent.merged) ent.full_cie = nullptr;

  uint32_t offset = 0;
  for (eh_entry &ent : sec_info->entries) {
    // Removed records take no space and get the offset of whatever follows: output sizes of 24, 0
    // and 32 give offsets 0, 24 and 24, and a section size of 56.
    ent.new_offset = offset;
    offset += size_of_output_cie_fde(ent, ptr_size);
  }
  // The input size has to be kept before sec->size is replaced. Offset mapping and writing both
  // need to know how many bytes the raw contents hold.
  if (sec->stored_size == 0) sec->stored_size = sec->size;
  sec->size = offset;
  return offset != sec->stored_size;
}

bool _oxl_elf_discard_section_eh_frame_hdr(oxl *output, oxl_link_info *info) {
  eh_frame_hdr_info *hdr_info = _oxl_elf_eh_frame_hdr_info(info);
  if (!hdr_info) return false;
  // The merge table is no longer needed once the sections have been through the discard pass, so
  // this must be called after the last of them.
  hdr_info->cies.clear();
  oxl_section *sec = hdr_info->hdr_sec;
  if (!sec) return false;
  sec->size = eh_frame_hdr_size;
  // Four bytes for the row count and 8 for each row, so three FDEs give 8 + 4 + 24 = 36 bytes.
  if (hdr_info->table) sec->size += 4 + hdr_info->fde_count * 8;
  if (output->format_data) elf_tdata(output)->eh_frame_hdr_section = sec;
  return true;
}

bool _oxl_elf_maybe_strip_eh_frame_hdr(oxl_link_info *info) {
  eh_frame_hdr_info *hdr_info = _oxl_elf_eh_frame_hdr_info(info);
  if (!hdr_info || !hdr_info->hdr_sec) return true;
  if (oxl_is_abs_section(hdr_info->hdr_sec->output_section)) {
    hdr_info->hdr_sec = nullptr;
    return true;
  }
  bool frames = false;
  if (info->make_eh_frame_header)
    for (oxl *f = info->input_oxls; f && !frames; f = f->link_next) {
      oxl_section *o = oxl_get_section_by_name(f, ".eh_frame");
      // A section of 8 bytes or less is too small to count as holding frames.
      frames = o && o->size > 8 && !oxl_is_abs_section(o->output_section);
    }
  if (!frames) {
    hdr_info->hdr_sec->flags |= SEC_EXCLUDE;
    hdr_info->hdr_sec = nullptr;
    return true;
  }
  // To be called before the discard pass, which may clear table for an encoding it cannot use;
  // calling it afterwards would turn the table on again.
  hdr_info->table = !hdr_info->parse_failed;
  return true;
}

// ------------------------------------------------------------ offsets

oxl_vma _oxl_elf_eh_frame_section_offset(oxl *, oxl_link_info *, oxl_section *sec, oxl_vma offset) {
  // Maps an offset in the input section to its place in the output. Two results are special: -1
  // for a place in a removed record, and -2 for a field that becomes PC-relative and so needs no
  // run-time relocation.
  eh_section_info *sec_info = section_info(sec);
  if (!sec_info) return offset;
  if (offset >= sec->stored_size) return offset - sec->stored_size + sec->size;
  // The record whose span (up to the next record) holds the offset.
  auto &ents = sec_info->entries;
  // Entries are in ascending order of offset. The search finds the first record that starts after
  // the offset, and the one before it is the holder: with records at 0, 0x18 and 0x40, offset 0x20
  // finds 0x40 and steps back to 0x18.
  auto it = std::upper_bound(ents.begin(), ents.end(), offset,
                             [](oxl_vma off, const eh_entry &e) { return off < e.offset; });
  if (it == ents.begin()) {
    oxl_assert(__FILE__, __LINE__);
    return offset;
  }
  const eh_entry &e = *--it;
  if (e.removed) return oxl_vma(-1);
  if (e.cie && e.make_per_encoding_relative && offset == oxl_vma(e.offset) + 8 + e.personality_offset)
    return oxl_vma(-2);
  if (!e.cie && e.make_relative && offset == oxl_vma(e.offset) + 8) return oxl_vma(-2);
  if (!e.cie && e.cie_inf && e.cie_inf->make_lsda_relative && offset == oxl_vma(e.offset) + 8 + e.lsda_offset)
    return oxl_vma(-2);
  if (!e.cie && e.make_relative)
    for (uint32_t pos : e.set_loc)
      if (offset == oxl_vma(e.offset) + 8 + pos) return oxl_vma(-2);
  // Added bytes go in front of the existing augmentation data, so that data moves by them too. For
  // a CIE moved from 0x40 to 0x28 with an 'R' added, offset 0x52 becomes 0x52 + 0x28 - 0x40 + 2 =
  // 0x3c.
  return offset + e.new_offset - e.offset + extra_augmentation_string_bytes(e) + extra_augmentation_data_bytes(e);
}

// ------------------------------------------------------------ writing

bool _oxl_elf_write_section_eh_frame(oxl *output, oxl_link_info *info, oxl_section *sec, uint8_t *contents) {
  eh_section_info *sec_info = section_info(sec);
  if (!sec_info)
    return oxl_set_section_contents(output, sec->output_section, contents, file_ptr(sec->output_offset), sec->size);
  unsigned int ptr_size = _oxl_elf_eh_frame_address_size(sec->owner, sec);
  if (ptr_size == 0) {
    oxl_assert(__FILE__, __LINE__);
    return false;
  }
  eh_frame_hdr_info *hdr_info = _oxl_elf_eh_frame_hdr_info(info);
  // The first edited section to be written sets up the rows, so the FDE count must be final before
  // any writing starts.
  if (hdr_info && hdr_info->table && !hdr_info->array_made) {
    hdr_info->array_made = true;
    hdr_info->array.assign(hdr_info->fde_count, eh_frame_array_ent{0, 0});
  }
  oxl *abfd = sec->owner;
  const oxl_vma raw = sec->stored_size ? sec->stored_size : sec->size;
  // The records are rearranged inside one buffer, so it has to hold the larger of the input and
  // output layouts.
  std::vector<uint8_t> buf(std::max<oxl_vma>(raw, sec->size) + 16, 0);
  memcpy(buf.data(), contents, raw);
  auto &ents = sec_info->entries;

  // Records moving towards the end go first, from the last.
  for (size_t k = ents.size(); k-- > 0;)
    if (!ents[k].removed && ents[k].new_offset > ents[k].offset)
      memmove(&buf[ents[k].new_offset], &buf[ents[k].offset], ents[k].size);
  // The rest move towards the start, so they go from the first. In this order no record is
  // overwritten before it has been moved.
  for (eh_entry &e : ents)
    if (!e.removed && e.new_offset < e.offset) memmove(&buf[e.new_offset], &buf[e.offset], e.size);

  const oxl_vma out_vma = sec->output_section->vma + sec->output_offset;
  for (eh_entry &ent : ents) {
    if (ent.removed || ent.size == 4) continue;
    uint32_t out_size = size_of_output_cie_fde(ent, ptr_size);
    uint8_t *start = &buf[ent.new_offset];
    uint8_t *end = start + ent.size;
    oxl_put_bits(out_size - 4, start, 32, big_endian(abfd));
    // Padding and room for added bytes become zero, which reads as DW_CFA_nop. It may still hold
    // remains of other records, so this has to wait until the moves are done.
    memset(end, 0, out_size - ent.size);

    if (ent.cie) {
      // A set of pending changes: 1 for the FDE encoding, 2 for the LSDA encoding and 4 for the
      // personality value. The bits are cleared as the work is done, and the letter loop stops
      // when none is left.
      unsigned int action = (ent.make_relative ? 1 : 0) | (ent.make_lsda_relative ? 2 : 0) |
                            (ent.per_encoding_relative ? 4 : 0);
      if (!action) continue;
      unsigned int extra_string = extra_augmentation_string_bytes(ent);
      unsigned int extra_data = extra_augmentation_data_bytes(ent);
      reader r{start + 8, start + out_size};
      uint8_t version;
      if (!r.byte(&version)) continue;
      char *aug = reinterpret_cast<char *>(const_cast<uint8_t *>(r.p));
      size_t aug_len = strnlen(aug, size_t(r.end - r.p));
      if (!r.skip(aug_len + 1) || !r.skip_leb128() || !r.skip_leb128()) continue;
      if (version == 1 ? !r.skip(1) : !r.skip_leb128()) continue;
      uint8_t *p = const_cast<uint8_t *>(r.p);
      if (*aug == 'z') {
        // One byte for the augmentation strings handled here.
        *p++ += uint8_t(extra_data);
        aug++;
      }
      if (p > end) continue;
      // The tail moves first, by both amounts, then the part between aug and p by the string bytes
      // alone. With one letter and one data byte added, that leaves a free byte at aug and another
      // at p. In the other order the second block would overwrite the start of the tail.
      memmove(p + extra_string + extra_data, p, size_t(end - p));
      memmove(aug + extra_string, aug, size_t(reinterpret_cast<char *>(p) - aug));
      p += extra_string;
      end += extra_string + extra_data;
      if (ent.add_augmentation_size) {
        *aug++ = 'z';
        *p++ = uint8_t(extra_data - 1);
      }
      // The new letter goes in front of the existing ones, so its data byte comes first too. For
      // 8-byte pointers it is 0x1c.
      if (ent.add_fde_encoding) {
        *aug++ = 'R';
        *p++ = make_pc_relative(DW_EH_PE_absptr, ptr_size);
        action &= ~1u;
      }
      while (action && p < end) switch (*aug++) {
        case 'L':
          if (action & 2) {
            *p = make_pc_relative(*p, ptr_size);
            action &= ~2u;
          }
          p++;
          break;
        case 'P': {
          // The byte is converted before it is read back, so the value below is read with the
          // encoding it will have in the output.
          if (ent.make_per_encoding_relative) *p = make_pc_relative(*p, ptr_size);
          uint8_t per_encoding = *p++;
          unsigned int per_width = get_DW_EH_PE_width(per_encoding, ptr_size);
          if ((per_encoding & 0x70) == DW_EH_PE_aligned)
            p = buf.data() + ((size_t(p - buf.data()) + per_width - 1) & ~size_t(per_width - 1));
          if (per_width == 0 || p + per_width > end) {
            oxl_assert(__FILE__, __LINE__);
            action = 0;
            break;
          }
          if (action & 4) {
            // A pointer that was absolute has the address of its own field subtracted. One that
            // was already PC-relative is corrected by how far the field moved: 0x18 is added for a
            // CIE moved from 0x40 to 0x28, less any bytes inserted before the field.
            uint64_t val = read_value(abfd, p, per_width, get_DW_EH_PE_signed(per_encoding));
            if (ent.make_per_encoding_relative) val -= out_vma + oxl_vma(p - buf.data());
            else val += uint64_t(ent.offset) - ent.new_offset - extra_string - extra_data;
            write_value(abfd, p, val, per_width);
            action &= ~4u;
          }
          p += per_width;
          break;
        }
        case 'R':
          if (action & 1) {
            *p = make_pc_relative(*p, ptr_size);
            action &= ~1u;
          }
          p++;
          break;
        case 'S': break;
        default:
          oxl_assert(__FILE__, __LINE__);
          action = 0;
          break;
        }
      continue;
    }

    // An FDE.
    eh_entry *cie = ent.cie_inf;
    uint8_t *p = start + 4;
    // The CIE may lie in another input section, so both positions are taken within the output
    // section. An FDE at 0x20 in a section at 0x100 and a CIE at 0 in one at 0x40 give 0x124 -
    // 0x40 = 0xe4.
    uint64_t cie_ptr = (uint64_t(ent.new_offset) + sec->output_offset + 4) -
                       (uint64_t(cie->new_offset) + (cie->kept_sec ? cie->kept_sec->output_offset : 0));
    oxl_put_bits(cie_ptr, p, 32, big_endian(abfd));
    // In a relocatable link the addresses are left for the next link's relocations, so just the
    // CIE distance is rewritten.
    if (info->relocatable) continue;
    p += 4;
    unsigned int width = get_DW_EH_PE_width(ent.fde_encoding, ptr_size);
    if (width == 0 || p + 2 * width > end) continue;
    uint64_t value = read_value(abfd, p, width, get_DW_EH_PE_signed(ent.fde_encoding));
    // Two results are built from one field: value is what goes back into the record, and address
    // is the absolute start that the lookup table sorts by.
    uint64_t address = value;
    if (value) {
      switch (ent.fde_encoding & 0x70) {
      case DW_EH_PE_textrel:
        if (hdr_info && hdr_info->array_made) oxl_assert(__FILE__, __LINE__);
        break;
      case DW_EH_PE_datarel: {
        oxl_section *got = oxl_get_section_by_name(output, ".got");
        if (got) address += got->vma;
        else oxl_assert(__FILE__, __LINE__);
        break;
      }
      case DW_EH_PE_pcrel:
        // The field was relocated for its old place. With out_vma 0x1000, a record moved from 0x40
        // to 0x28 and value 0x200, the address is 0x200 + 0x1000 + 0x48 = 0x1248. The new value is
        // 0x218, and from the field's new address 0x1030 it leads to the same 0x1248.
        value += uint64_t(ent.offset) - ent.new_offset;
        address += out_vma + ent.offset + 8;
        break;
      default: break;
      }
      // An absolute value becomes a distance from the field's new place; address keeps the
      // absolute form for the table.
      if (ent.make_relative) value -= out_vma + ent.new_offset + 8;
      write_value(abfd, p, value, width);
    }
    // Rows are added in the order of writing and sorted later. The header writer compares
    // array_count with the FDE count to see whether the table is complete.
    if (hdr_info && hdr_info->array_made && hdr_info->array_count < hdr_info->array.size()) {
      hdr_info->array[hdr_info->array_count].initial_loc = address;
      hdr_info->array[hdr_info->array_count++].fde = out_vma + ent.new_offset;
    }
    if ((ent.lsda_encoding & 0x70) == DW_EH_PE_pcrel || cie->make_lsda_relative) {
      uint8_t *lsda = p + ent.lsda_offset;
      unsigned int lw = get_DW_EH_PE_width(ent.lsda_encoding, ptr_size);
      if (lw && lsda + lw <= end) {
        uint64_t v = read_value(abfd, lsda, lw, get_DW_EH_PE_signed(ent.lsda_encoding));
        // Zero means that the function has no LSDA, so it must stay zero and not become a
        // distance.
        if (v) {
          // ent.lsda_encoding still holds the encoding of the input, which tells a pointer that
          // just moved from one that is being converted from absolute.
          if ((ent.lsda_encoding & 0x70) == DW_EH_PE_pcrel) v += uint64_t(ent.offset) - ent.new_offset;
          else v -= out_vma + ent.new_offset + 8 + ent.lsda_offset;
          write_value(abfd, lsda, v, lw);
        }
      }
    } else if (ent.add_augmentation_size) {
      // A zero augmentation size after the location and range.
      uint8_t *q = p + 2 * width;
      memmove(q + 1, q, size_t(end - q));
      *q = 0;
    }
    if (!ent.set_loc.empty()) {
      // The recorded positions count from the start-address field, and this is where that count
      // begins in the output. Each operand is corrected for the move or converted, by the same
      // rules as the start address.
      uint64_t new_start = uint64_t(ent.new_offset) + 8 + extra_augmentation_data_bytes(ent);
      for (uint32_t pos : ent.set_loc) {
        uint8_t *q = start + 8 + extra_augmentation_data_bytes(ent) + pos;
        if (q + width > start + out_size) continue;
        uint64_t v = read_value(abfd, q, width, get_DW_EH_PE_signed(ent.fde_encoding));
        if (!v) continue;
        if ((ent.fde_encoding & 0x70) == DW_EH_PE_pcrel) v += uint64_t(ent.offset) + 8 - new_start;
        if (ent.make_relative) v -= out_vma + new_start + pos;
        write_value(abfd, q, v, width);
      }
    }
  }

  if (sec->size % ptr_size != 0) _oxl_abort(__FILE__, __LINE__, "_oxl_elf_write_section_eh_frame");
  return oxl_set_section_contents(output, sec->output_section, buf.data(), file_ptr(sec->output_offset), sec->size);
}

bool _oxl_elf_write_section_eh_frame_hdr(oxl *output, oxl_link_info *info) {
  eh_frame_hdr_info *hdr_info = _oxl_elf_eh_frame_hdr_info(info);
  oxl_section *sec = hdr_info ? hdr_info->hdr_sec : nullptr;
  // No header section was asked for or it was stripped, so there is nothing to write and the call
  // succeeds. This has to run after the .eh_frame sections are written, since they fill the rows.
  if (!sec) return true;
  oxl_section *eh_frame_sec = oxl_get_section_by_name(output, ".eh_frame");
  if (!eh_frame_sec) return false;
  // If a row is missing, the header is written without a table, since lookups in a partial one
  // would miss functions. The encodings are then marked as omitted.
  bool complete = hdr_info->array_made && hdr_info->array_count == hdr_info->fde_count;
  // Room for what the section was sized for, whatever is filled.
  std::vector<uint8_t> contents(
      std::max<oxl_vma>(sec->size, eh_frame_hdr_size + (complete ? 4 + 8 * hdr_info->fde_count : 0)), 0);
  contents[0] = 1;
  oxl_vma encoded = 0;
  // The pointer to .eh_frame lies at offset 4 of the header and is relative to that place.
  contents[1] = _oxl_elf_encode_eh_address(output, info, eh_frame_sec, 0, sec, 4, &encoded);
  bool big = big_endian(output);
  if (complete) {
    contents[2] = DW_EH_PE_udata4;
    // Table entries are signed four-byte distances from the start of the header section, which is
    // base below.
    contents[3] = DW_EH_PE_datarel | DW_EH_PE_signed | DW_EH_PE_udata4;
  } else {
    contents[2] = DW_EH_PE_omit;
    contents[3] = DW_EH_PE_omit;
  }
  oxl_put_bits(encoded, &contents[4], 32, big);
  if (complete) {
    oxl_put_bits(hdr_info->fde_count, &contents[eh_frame_hdr_size], 32, big);
    std::vector<eh_frame_array_ent> rows(hdr_info->array.begin(), hdr_info->array.begin() + hdr_info->fde_count);
    // The run-time lookup is a binary search, so the rows must be in ascending order of start
    // address. Rows with equal addresses end up in no particular order.
    std::sort(rows.begin(), rows.end(), [](const eh_frame_array_ent &a, const eh_frame_array_ent &b) {
      return a.initial_loc < b.initial_loc;
    });
    oxl_vma base = sec->output_section->vma + sec->output_offset;
    for (size_t i = 0; i < rows.size(); i++) {
      // The rows start after the 8-byte header and the 4-byte count: row 0 has its address at 12
      // and its FDE at 16, row 2 at 28 and 32.
      oxl_put_bits(rows[i].initial_loc - base, &contents[eh_frame_hdr_size + i * 8 + 4], 32, big);
      oxl_put_bits(rows[i].fde - base, &contents[eh_frame_hdr_size + i * 8 + 8], 32, big);
    }
  }
  // Writes the size fixed during the discard pass. If the table was given up after that, the room
  // reserved for it stays zero.
  return oxl_set_section_contents(output, sec->output_section, contents.data(), file_ptr(sec->output_offset),
                                  sec->size);
}
