// Call-frame information: the reader of ".eh_frame" and ".debug_frame"
// and the unwinder over it.
//
// Every field comes through the checked cursor, bounded by its entry (or
// the section): a corrupt entry is a complaint and the entries after it
// are tried again at the next 4- and 8-byte boundaries, never a read past
// the section.
#include "kvt/dwarf/dwarf2-frame.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cstring>
#include <vector>

#include "kvt/arch/regcache.h"
#include "kvt/complaints.h"
#include "kvt/dwarf/dwarf2expr.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/frame/frame-base.h"
#include "kvt/frame/frame-unwind.h"
#include "kvt/frame/frame.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "kvt/value/value.h"
#include "libmerrow/objalloc.h"
#include "oxl/cursor.h"
#include "oxl/oxl.h"

// ---- Records ----

// The pointer encodings of the LSB specification.
enum {
  // An encoding byte has three parts: the low four bits choose the format, the bits under 0x70
  // choose the base that is added, and 0x80 is a flag. For example 0x1b is 0x10 + 0x0b, a signed
  // four-byte value relative to its own position.
  DW_EH_PE_absptr = 0x00,
  DW_EH_PE_uleb128 = 0x01,
  DW_EH_PE_udata2 = 0x02,
  DW_EH_PE_udata4 = 0x03,
  DW_EH_PE_udata8 = 0x04,
  DW_EH_PE_sleb128 = 0x09,
  DW_EH_PE_sdata2 = 0x0a,
  DW_EH_PE_sdata4 = 0x0b,
  DW_EH_PE_sdata8 = 0x0c,
  // As a bit this turns an unsigned format into its signed twin: 0x03 | 0x08 is 0x0b,
  // DW_EH_PE_sdata4. read_encoded_value_1 relies on that for targets whose addresses sign-extend.
  DW_EH_PE_signed = 0x08,
  DW_EH_PE_pcrel = 0x10,
  DW_EH_PE_textrel = 0x20,
  DW_EH_PE_datarel = 0x30,
  DW_EH_PE_funcrel = 0x40,
  DW_EH_PE_aligned = 0x50,
  DW_EH_PE_indirect = 0x80,
};

// The call-frame instructions.
enum {
  // The first three instructions use only the top two bits; the low six bits hold an operand. The
  // others are whole-byte opcodes whose top two bits are clear, so the interpreter tests the top
  // bits first.
  DW_CFA_advance_loc = 0x40,
  DW_CFA_offset = 0x80,
  DW_CFA_restore = 0xc0,
  DW_CFA_nop = 0x00,
  DW_CFA_set_loc = 0x01,
  DW_CFA_advance_loc1 = 0x02,
  DW_CFA_advance_loc2 = 0x03,
  DW_CFA_advance_loc4 = 0x04,
  DW_CFA_offset_extended = 0x05,
  DW_CFA_restore_extended = 0x06,
  DW_CFA_undefined = 0x07,
  DW_CFA_same_value = 0x08,
  DW_CFA_register = 0x09,
  DW_CFA_remember_state = 0x0a,
  DW_CFA_restore_state = 0x0b,
  DW_CFA_def_cfa = 0x0c,
  DW_CFA_def_cfa_register = 0x0d,
  DW_CFA_def_cfa_offset = 0x0e,
  DW_CFA_def_cfa_expression = 0x0f,
  DW_CFA_expression = 0x10,
  DW_CFA_offset_extended_sf = 0x11,
  DW_CFA_def_cfa_sf = 0x12,
  DW_CFA_def_cfa_offset_sf = 0x13,
  DW_CFA_val_offset = 0x14,
  DW_CFA_val_offset_sf = 0x15,
  DW_CFA_val_expression = 0x16,
  DW_CFA_ZUK_window_save = 0x2d,
  DW_CFA_ZUK_args_size = 0x2e,
  DW_CFA_ZUK_negative_offset_extended = 0x2f,
};

// One object file's sections while they are read.
struct cfi_unit {
  struct objfile *objfile;
  kvtarch *arch;
  // Borrowed bytes: the decoded entries keep pointers into this buffer for their instructions, so
  // it has to outlive the tables built from it.
  const kvt_byte *dwarf_frame_buffer;
  size_t dwarf_frame_size;
  // Added to a field's position for pc-relative values. It stays 0 for ".debug_frame".
  CORE_ADDR section_vma;
  const char *section_name;
  // Base of data-relative pointers, the address of ".got"; the text-relative base after it is the
  // address of ".text". Both are 0 when the section is absent.
  CORE_ADDR dbase;
  CORE_ADDR tbase;
  bool big_endian;
  // When set, a pointer in the plain absolute format is read as signed.
  bool sign_extend;
};

// What the FDEs of a group share: alignment factors, pointer encoding and the instructions that
// make the first row. It is allocated on the object file's pool and pointed to by its FDEs.
struct dwarf2_cie {
  // The entry's own offset in its section. It is the key by which FDEs refer to it and the sort
  // key of the CIE table.
  ULONGEST cie_pointer;
  ULONGEST code_alignment_factor;
  LONGEST data_alignment_factor;
  ULONGEST return_address_register;
  const kvt_byte *initial_instructions;
  // One past the entry's last byte, which is also where the initial instructions stop.
  const kvt_byte *end;
  // The full string as read, "armcc" prefix included: the unwinder looks at it again to choose the
  // producer's quirks.
  const char *augmentation;
  kvt_byte encoding;
  // The address size is handed to the expression evaluator, while the pointer size below it
  // decides how wide a plain absolute pointer field is. They can differ in ".eh_frame", where the
  // pointer size comes from the architecture.
  int addr_size;
  int ptr_size;
  // With this set, each FDE of the CIE also carries a length-prefixed block that has to be skipped
  // before its instructions.
  kvt_byte saw_z_augmentation;
  kvt_byte signal_frame;
  kvt_byte version;
  kvt_byte segment_size;
};

// One contiguous range of code and the instructions that give its unwind rows. Addresses are as
// the file has them; lookups add the object file's text offset.
struct dwarf2_fde {
  dwarf2_cie *cie;
  CORE_ADDR initial_location;
  CORE_ADDR address_range;
  const kvt_byte *instructions;
  const kvt_byte *end;
  // Orders duplicates in the table and is passed to the register-number hook.
  kvt_byte eh_frame_p;
};

// Sorted by start address with no two entries sharing a start, which the binary search in
// dwarf2_frame_find_fde depends on. The array is null when the count is 0.
struct dwarf2_fde_table {
  int num_entries;
  dwarf2_fde **entries;
};

namespace {

// Without an architecture the answer is little-endian; the caller that reads sections replaces it
// when the object file states its own order.
int register_byte_order(kvtarch *arch) {
  return arch != nullptr ? kvtarch_byte_order(arch) : OXL_ENDIAN_LITTLE;
}

// ---- Pointer encodings ----

// Reads a pointer in ENCODING at POS of the unit's section, within LIMIT;
// false when the encoding is one this reader does not know or the field
// runs past LIMIT.
bool read_encoded_value_1(const cfi_unit *unit, kvt_byte encoding, int ptr_len, size_t pos,
                          size_t limit, size_t *bytes_read, CORE_ADDR func_base,
                          CORE_ADDR *result) {
  // An indirect pointer would need a read from the program's memory, which this reader does not
  // do. The CIE decoder clears the flag first where it needs only the field's length.
  if (encoding & DW_EH_PE_indirect)
    return false;
  CORE_ADDR base;
  size_t start = pos;
  switch (encoding & 0x70) {
  case DW_EH_PE_absptr: base = 0; break;
  case DW_EH_PE_pcrel:
    // Relative to the field itself, so POS must be the section offset of the field and not of the
    // entry. With the section at 0x1000, a field at 0x20 holding -0x10 gives 0x1010.
    base = unit->section_vma + pos;
    break;
  case DW_EH_PE_textrel: base = unit->tbase; break;
  case DW_EH_PE_datarel: base = unit->dbase; break;
  case DW_EH_PE_funcrel: base = func_base; break;
  case DW_EH_PE_aligned:
    base = 0;
    // The padding is counted from the start of the section. With four-byte pointers and POS 6, two
    // bytes are skipped to reach 8, and the byte count returned at the end is 6: two of padding
    // and four of pointer.
    if (ptr_len > 0 && pos % ptr_len != 0)
      pos += ptr_len - pos % ptr_len;
    break;
  default: return false;
  }

  int format = encoding & 0x0f;
  // A plain absolute pointer has no width of its own, so the caller's pointer length supplies it.
  // Lengths other than 2, 4 and 8 are refused.
  if (format == DW_EH_PE_absptr) {
    switch (ptr_len) {
    case 2: format = DW_EH_PE_udata2; break;
    case 4: format = DW_EH_PE_udata4; break;
    case 8: format = DW_EH_PE_udata8; break;
    default: return false;
    }
    if (unit->sign_extend)
      format |= DW_EH_PE_signed;
  }
  // Alignment may have moved POS beyond LIMIT, and the unsigned subtraction in the next statement
  // would then wrap to a huge size.
  if (pos > limit)
    return false;
  oxl_cursor c(unit->dwarf_frame_buffer + pos, limit - pos, unit->big_endian);
  ULONGEST v;
  switch (format) {
  case DW_EH_PE_uleb128: {
    // Within ten bytes, as a 64-bit number needs no more.
    oxl_cursor l = c.sub_clipped(10);
    v = l.uleb();
    if (l.failed())
      return false;
    // The clipped cursor has its own position; carrying it back makes the byte count below include
    // the number's real length.
    c.seek(l.pos());
    break;
  }
  case DW_EH_PE_sleb128: {
    oxl_cursor l = c.sub_clipped(10);
    v = static_cast<ULONGEST>(l.sleb());
    if (l.failed())
      return false;
    c.seek(l.pos());
    break;
  }
  case DW_EH_PE_udata2: v = c.u16(); break;
  case DW_EH_PE_udata4: v = c.u32(); break;
  case DW_EH_PE_udata8: v = c.u64(); break;
  // The narrow signed cast comes first so that a negative value widens with its sign. 0xfffe
  // becomes -2, and adding it to a base of 0x1000 wraps round to 0xffe.
  case DW_EH_PE_sdata2: v = static_cast<ULONGEST>(static_cast<int16_t>(c.u16())); break;
  case DW_EH_PE_sdata4: v = static_cast<ULONGEST>(static_cast<int32_t>(c.u32())); break;
  case DW_EH_PE_sdata8: v = c.u64(); break;
  default: return false;
  }
  if (c.failed())
    return false;
  *bytes_read = pos - start + c.pos();
  *result = static_cast<uint32_t>(base + v);
  return true;
}

// ---- CIE table ----

dwarf2_cie *find_cie(const std::vector<dwarf2_cie *> &cie_table, ULONGEST cie_pointer) {
  // The table must be sorted by section offset. A lower bound may land on a later CIE, hence the
  // equality test after it.
  auto it = std::lower_bound(cie_table.begin(), cie_table.end(), cie_pointer,
                             [](const dwarf2_cie *c, ULONGEST p) { return c->cie_pointer < p; });
  if (it != cie_table.end() && (*it)->cie_pointer == cie_pointer)
    return *it;
  return nullptr;
}

// In offset order, wherever in the section the CIE was found: one placed
// after the FDE that uses it is decoded first.
void add_cie(std::vector<dwarf2_cie *> &cie_table, dwarf2_cie *cie) {
  auto it = std::lower_bound(
      cie_table.begin(), cie_table.end(), cie->cie_pointer,
      [](const dwarf2_cie *c, ULONGEST p) { return c->cie_pointer < p; });
  cie_table.insert(it, cie);
}

// Zeroed storage on the object file's pool. No constructor or destructor runs, so T has to be a
// plain record; nothing here frees it.
template <typename T> T *pool_new(objfile *objfile) {
  T *p = static_cast<T *>(objfile_pool_alloc(objfile, sizeof(T)));
  memset(static_cast<void *>(p), 0, sizeof(T));
  return p;
}

// WANT_CIE is used for the nested decode an FDE makes of its CIE. There a terminator or another
// FDE counts as corrupt, which also keeps the recursion to one level.
enum decode_want { WANT_ANY, WANT_CIE };

const kvt_byte *decode_frame_entry(cfi_unit *unit, const kvt_byte *start, int eh_frame_p,
                                   std::vector<dwarf2_cie *> &cie_table,
                                   std::vector<dwarf2_fde *> &fde_table);

// Decodes the entry at START; the position after it, or null when it is
// corrupt.  With WANT_CIE the entry must be a CIE (an FDE asked for it).
const kvt_byte *decode_frame_entry_1(cfi_unit *unit, const kvt_byte *start, int eh_frame_p,
                                     std::vector<dwarf2_cie *> &cie_table,
                                     std::vector<dwarf2_fde *> &fde_table, decode_want want) {
  const kvt_byte *section = unit->dwarf_frame_buffer;
  const size_t section_size = unit->dwarf_frame_size;
  const size_t offset = start - section;
  // The CIE pointer of a corrupt FDE and the aligned retries both lead here, so the start is
  // checked against the section before a cursor is made.
  if (offset >= section_size)
    return nullptr;
  oxl_cursor c(start, section_size - offset, unit->big_endian);

  ULONGEST length = c.u32();
  bool dwarf64 = false;
  // All ones is an escape: the real length follows as 64 bits, and the entry's pointer field is
  // then 64 bits wide too.
  if (length == 0xffffffff) {
    dwarf64 = true;
    length = c.u64();
  }
  if (c.failed())
    return nullptr;
  // A zero length is a terminator with no body. A sequential pass steps over the length field and
  // carries on with whatever follows.
  if (length == 0)
    return want == WANT_CIE ? nullptr : start + c.pos();
  // Checked in 64 bits before the length is narrowed to size_t or added to a pointer, so an
  // oversized length can't wrap.
  if (length > c.remaining())
    return nullptr;
  // Taken before the sub-cursor is made, because making it moves c past the body. An entry at 0x20
  // with length 0x14 has its body at 0x24 and ends at 0x38.
  const kvt_byte *end = start + c.pos() + length;
  oxl_cursor e = c.sub(static_cast<size_t>(length));
  const size_t entry_base = offset + c.pos() - length; // section offset of e's start

  // The value that marks a CIE in the pointer field: zero in ".eh_frame", all ones of the field's
  // width in ".debug_frame".
  const ULONGEST cie_id = eh_frame_p ? 0 : dwarf64 ? ~ULONGEST(0) : 0xffffffffu;
  // An FDE's pointer in ".eh_frame" counts back from here, the first byte after the length.
  const size_t pointer_pos = entry_base;
  ULONGEST cie_pointer = dwarf64 ? e.u64() : e.u32();
  if (e.failed())
    return nullptr;

  if (cie_pointer == cie_id) {
    const ULONGEST cie_offset = offset;
    // An FDE that came earlier in the section may already have had this CIE decoded. Skipping it
    // keeps one record for each offset, which the FDEs then share.
    if (find_cie(cie_table, cie_offset) != nullptr)
      return end;
    // Built on the stack and copied to the pool only after the last check, so a corrupt CIE leaves
    // nothing in the table.
    dwarf2_cie cie{};
    cie.cie_pointer = cie_offset;
    cie.end = end;
    cie.version = e.u8();
    // A version whose layout is not known is treated as corrupt data, which sends the caller to
    // its aligned retries.
    if (e.failed() || (cie.version != 1 && cie.version != 3 && cie.version != 4))
      return nullptr;
    cie.augmentation = e.c_str();
    if (cie.augmentation == nullptr)
      return nullptr;
    // A separate pointer walks the letters, so that the record keeps the whole string.
    const char *augmentation = cie.augmentation;
    // Producer quirks live in the unwinder; for decoding, "armcc..." is
    // no augmentation.
    if (strncmp(augmentation, "armcc", 5) == 0)
      augmentation = "";
    const int arch_ptr_size = kvtarch_ptr_bit(unit->arch) / TARGET_CHAR_BIT;
    // This old form puts one pointer-sized field between the string and the alignment factors. It
    // is stepped over, and the letters after "eh" are handled as usual.
    if (augmentation[0] == 'e' && augmentation[1] == 'h') {
      e.skip(static_cast<size_t>(arch_ptr_size));
      augmentation += 2;
    }
    if (cie.version == 4) {
      cie.addr_size = e.u8();
      cie.segment_size = e.u8();
    } else {
      cie.addr_size = kvtarch_dwarf2_addr_size(unit->arch);
      cie.segment_size = 0;
    }
    // This width is used for plain absolute fields here and in the FDEs, and for a location set by
    // the CFA program.
    cie.ptr_size = eh_frame_p ? arch_ptr_size : cie.addr_size;
    cie.code_alignment_factor = e.uleb();
    cie.data_alignment_factor = e.sleb();
    // One byte in version 1 and a variable-length number later. Reading the wrong form would shift
    // each field that follows.
    ULONGEST ra = cie.version == 1 ? e.u8() : e.uleb();
    if (e.failed())
      return nullptr;
    // The hook takes an int, so a column too large for one is passed as -1 and its original value
    // is put back afterwards. It then stays a large number instead of being cut down to some
    // small, valid-looking column.
    cie.return_address_register = static_cast<ULONGEST>(dwarf2_frame_adjust_regnum(
        unit->arch, ra > static_cast<ULONGEST>(INT_MAX) ? -1 : static_cast<int>(ra), eh_frame_p));
    if (ra > static_cast<ULONGEST>(INT_MAX))
      cie.return_address_register = ra;
    // Holds unless an 'R' letter below gives another encoding.
    cie.encoding = DW_EH_PE_absptr;

    size_t augmentation_end = 0;
    if (augmentation[0] == 'z') {
      ULONGEST len = e.uleb();
      if (e.failed() || len > e.remaining())
        return nullptr;
      // Where the augmentation data ends, whatever the letters consume. The seek after the loop
      // uses it to reach the instructions even when the loop stops at an unknown letter.
      augmentation_end = e.pos() + static_cast<size_t>(len);
      cie.saw_z_augmentation = 1;
      augmentation++;
    }
    // The letters say, in order, what the augmentation data holds, so each one has to consume
    // exactly its own bytes before the next is looked at.
    for (; *augmentation != '\0'; augmentation++) {
      if (*augmentation == 'L')
        e.skip(1);
      else if (*augmentation == 'R')
        cie.encoding = e.u8();
      else if (*augmentation == 'P') {
        // Only the length of the personality pointer matters here. The indirect flag changes what
        // the pointer means and not its size, and the reader would refuse the field with it set.
        kvt_byte encoding = e.u8() & ~DW_EH_PE_indirect;
        size_t bytes_read;
        CORE_ADDR personality;
        if (e.failed())
          return nullptr;
        if (!read_encoded_value_1(unit, encoding, cie.ptr_size, entry_base + e.pos(),
                                  entry_base + e.size(), &bytes_read, 0, &personality)) {
          complaint(&symfile_complaints, _("Invalid or unsupported encoding"));
          // The length of this entry is known, so decoding goes on after it. The CIE is not
          // recorded.
          return end;
        }
        e.skip(bytes_read);
      } else if (*augmentation == 'S')
        cie.signal_frame = 1;
      else
        break;
    }
    // One test covers the reads of the whole loop, since a cursor that has failed stays failed.
    if (e.failed())
      return nullptr;
    if (cie.saw_z_augmentation)
      e.seek(augmentation_end);
    // c stands at the end of the entry, so taking the length off gives the start of the body, and
    // e's position is counted from there.
    cie.initial_instructions = start + (c.pos() - length) + e.pos();
    dwarf2_cie *copy = pool_new<dwarf2_cie>(unit->objfile);
    *copy = cie;
    add_cie(cie_table, copy);
    return end;
  }

  // An FDE whose pointer leads to another FDE is corrupt.
  if (want == WANT_CIE)
    return nullptr;

  // An FDE.
  if (eh_frame_p) {
    // Relative to the pointer field itself.
    if (cie_pointer > pointer_pos)
      return nullptr;
    // The distance is turned into a section offset: a pointer field at 0x44 that holds 0x2c means
    // the CIE at 0x18. In ".debug_frame" the field is such an offset already.
    cie_pointer = pointer_pos - cie_pointer;
  }
  if (cie_pointer >= section_size)
    return nullptr;
  dwarf2_cie *cie = find_cie(cie_table, cie_pointer);
  if (cie == nullptr) {
    // The CIE may lie further on in the section, so it is decoded now. The result only says
    // whether the entry was well formed, hence the second search for the record itself.
    if (decode_frame_entry_1(unit, section + cie_pointer, eh_frame_p, cie_table, fde_table,
                             WANT_CIE) == nullptr)
      return nullptr;
    cie = find_cie(cie_table, cie_pointer);
    if (cie == nullptr)
      return end; // a CIE whose encoding is unknown: its FDEs go with it
  }

  dwarf2_fde fde{};
  fde.cie = cie;
  fde.end = end;
  fde.eh_frame_p = static_cast<kvt_byte>(eh_frame_p);
  size_t bytes_read;
  CORE_ADDR range;
  if (!read_encoded_value_1(unit, cie->encoding, cie->ptr_size, entry_base + e.pos(),
                            entry_base + e.size(), &bytes_read, 0, &fde.initial_location)) {
    // Tells a field cut off by the end of the entry, which is corrupt data, from an encoding the
    // reader does not know. The first is retried at an aligned offset; the second costs just this
    // FDE.
    if (entry_base + e.pos() + cie->ptr_size > entry_base + e.size())
      return nullptr;
    complaint(&symfile_complaints, _("Invalid or unsupported encoding"));
    return end;
  }
  e.skip(bytes_read);
  // Only the format bits are passed on, so no base is added to the length. With encoding 0x1b the
  // start is pc-relative and the range is read as plain 0x0b.
  if (!read_encoded_value_1(unit, cie->encoding & 0x0f, cie->ptr_size, entry_base + e.pos(),
                            entry_base + e.size(), &bytes_read, 0, &range)) {
    if (entry_base + e.pos() + cie->ptr_size > entry_base + e.size())
      return nullptr;
    complaint(&symfile_complaints, _("Invalid or unsupported encoding"));
    return end;
  }
  e.skip(bytes_read);
  // The range is a length, not an address: keep it as read.
  fde.address_range = range;
  // The block's contents are not used, but its length has to be honoured to find the first
  // instruction.
  if (cie->saw_z_augmentation) {
    ULONGEST len = e.uleb();
    if (e.failed() || len > e.remaining())
      return nullptr;
    e.skip(static_cast<size_t>(len));
  }
  if (e.failed())
    return nullptr;
  fde.instructions = section + entry_base + e.pos();
  // An empty range can match no address, and a record for it could push out a real entry with the
  // same start when duplicates are dropped.
  if (fde.address_range != 0) {
    dwarf2_fde *copy = pool_new<dwarf2_fde>(unit->objfile);
    *copy = fde;
    fde_table.push_back(copy);
  }
  return end;
}

// Never returns null. If no attempt succeeds, the result is the end of the section, and that ends
// the caller's loop.
const kvt_byte *decode_frame_entry(cfi_unit *unit, const kvt_byte *start, int eh_frame_p,
                                   std::vector<dwarf2_cie *> &cie_table,
                                   std::vector<dwarf2_fde *> &fde_table) {
  const kvt_byte *ret =
      decode_frame_entry_1(unit, start, eh_frame_p, cie_table, fde_table, WANT_ANY);
  if (ret != nullptr)
    return ret;

  // Some producers pad entries; try again at the next 4- and then 8-byte
  // boundary.
  const kvt_byte *section = unit->dwarf_frame_buffer;
  const size_t offset = start - section;
  for (size_t align : {size_t(4), size_t(8)}) {
    // An offset that is already a multiple would only repeat the attempt that failed. From 0x1a
    // the retries are at 0x1c and 0x20; from a multiple of 8 there are none.
    if (offset % align == 0)
      continue;
    size_t aligned = offset + (align - offset % align);
    if (aligned >= unit->dwarf_frame_size)
      continue;
    ret = decode_frame_entry_1(unit, section + aligned, eh_frame_p, cie_table, fde_table,
                               WANT_ANY);
    if (ret != nullptr) {
      complaint(&symfile_complaints,
                align == 4 ? _("Corrupt data in %s:%s; align 4 workaround apparently succeeded")
                           : _("Corrupt data in %s:%s; align 8 workaround apparently succeeded"),
                dwarf2loc_objfile_name(unit->objfile), unit->section_name);
      return ret;
    }
  }
  complaint(&symfile_complaints, _("Corrupt data in %s:%s"),
            dwarf2loc_objfile_name(unit->objfile), unit->section_name);
  return section + unit->dwarf_frame_size;
}

// Decodes one section from front to back and appends its FDEs. The CIE index is local because its
// keys are offsets within this section; the CIEs themselves live on, reached through their FDEs.
void decode_section(cfi_unit *unit, int eh_frame_p, std::vector<dwarf2_fde *> &fde_table) {
  std::vector<dwarf2_cie *> cie_table;
  const kvt_byte *p = unit->dwarf_frame_buffer;
  const kvt_byte *end = p + unit->dwarf_frame_size;
  while (p < end) {
    const kvt_byte *next = decode_frame_entry(unit, p, eh_frame_p, cie_table, fde_table);
    // Every entry moves on; a zero step would be a loop.
    p = next > p ? next : end;
  }
}

// Zero stands for a missing file or section, so a pointer relative to it is then taken as
// absolute.
CORE_ADDR section_vma(oxl *abfd, const char *name) {
  if (abfd == nullptr)
    return 0;
  oxl_section *s = oxl_get_section_by_name(abfd, name);
  return s != nullptr ? s->vma : 0;
}

// How far the object file's text was moved from its linked addresses. This one offset is applied
// to the whole FDE table; without a usable text section it is 0.
CORE_ADDR objfile_text_offset(objfile *objfile) {
  if (objfile->section_offsets == nullptr || objfile->sect_index_text < 0 ||
      objfile->sect_index_text >= objfile->num_sections)
    return 0;
  return objfile->section_offsets[objfile->sect_index_text];
}

} // namespace

static void dwarf2_frame_build_table(objfile *objfile, std::vector<dwarf2_fde *> &fdes);

// Decodes both sections into one list and builds the table from it. The two passes share the unit,
// so what differs between the sections is set again before each.
void dwarf2_frame_read_sections(objfile *objfile, const dwarf2_frame_sections &sections) {
  cfi_unit unit{};
  unit.objfile = objfile;
  unit.arch = objfile->arch;
  unit.big_endian = register_byte_order(unit.arch) == OXL_ENDIAN_BIG;
  // The file's own byte order wins over the architecture's.
  if (objfile->obfd != nullptr && objfile->obfd->target != nullptr)
    unit.big_endian = objfile->obfd->target->byteorder == OXL_ENDIAN_BIG;
  unit.sign_extend = dwarf2loc_objfile_sign_extends(objfile) != 0;
  std::vector<dwarf2_fde *> fdes;

  // With no architecture nothing can be decoded, but the table is still built below, empty, so
  // that lookups find one.
  if (unit.arch != nullptr) {
    if (sections.eh_frame_size != 0) {
      unit.dwarf_frame_buffer = sections.eh_frame;
      unit.dwarf_frame_size = sections.eh_frame_size;
      unit.section_vma = sections.eh_frame_vma;
      unit.section_name = ".eh_frame";
      unit.dbase = sections.got_vma;
      unit.tbase = sections.text_vma;
      decode_section(&unit, 1, fdes);
    }
    if (sections.debug_frame_size != 0) {
      unit.dwarf_frame_buffer = sections.debug_frame;
      unit.dwarf_frame_size = sections.debug_frame_size;
      unit.section_vma = 0;
      unit.section_name = ".debug_frame";
      decode_section(&unit, 0, fdes);
    }
  }
  dwarf2_frame_build_table(objfile, fdes);
}

// Each object file's FDE table, built on first use.
static const struct objfile_data *dwarf2_frame_objfile_data;

// Gathers the two sections and the bases their pointers need, then has them decoded. Callers run
// it when the object file has no table yet.
void dwarf2_build_frame_info(objfile *objfile) {
  dwarf2_frame_sections sections{};
  oxl_section *sect = nullptr;
  dwarf2_get_section_info(objfile, ".eh_frame", &sect, &sections.eh_frame,
                          &sections.eh_frame_size);
  if (sections.eh_frame_size != 0) {
    sections.eh_frame_vma = sect != nullptr ? sect->vma : 0;
    sections.got_vma = section_vma(objfile->obfd, ".got");
    sections.text_vma = section_vma(objfile->obfd, ".text");
  }
  dwarf2_get_section_info(objfile, ".debug_frame", &sect, &sections.debug_frame,
                          &sections.debug_frame_size);
  dwarf2_frame_read_sections(objfile, sections);
}

static void dwarf2_frame_build_table(objfile *objfile, std::vector<dwarf2_fde *> &fdes) {
  // Made even when there are no FDEs: a missing table means "not read yet", and the lookup asserts
  // that there is one after reading.
  dwarf2_fde_table *table = pool_new<dwarf2_fde_table>(objfile);
  // By start, a ".debug_frame" entry before an ".eh_frame" one, then in
  // the order read: the duplicate filter keeps the first of each start.
  std::stable_sort(fdes.begin(), fdes.end(), [](const dwarf2_fde *a, const dwarf2_fde *b) {
    if (a->initial_location != b->initial_location)
      return a->initial_location < b->initial_location;
    // The flag is 0 for ".debug_frame" and 1 for ".eh_frame", so the former sorts first and is the
    // one kept.
    return a->eh_frame_p < b->eh_frame_p;
  });
  const dwarf2_fde *first_non_zero = nullptr;
  for (const dwarf2_fde *f : fdes)
    if (f->initial_location != 0) {
      // The list is sorted, so this is also the lowest start that is not zero. With the first real
      // entry at 0x1000, one at zero with range 0x2000 is dropped below, while one with range
      // 0x100 stays.
      first_non_zero = f;
      break;
    }
  std::vector<dwarf2_fde *> kept;
  for (dwarf2_fde *f : fdes) {
    // Entries at zero overlapping real code are leftovers of sections the
    // linker dropped.
    if (f->initial_location == 0 && first_non_zero != nullptr &&
        first_non_zero->initial_location < f->address_range)
      continue;
    // Equal starts are neighbours after the sort, so comparing with the last one kept is enough.
    if (!kept.empty() && kept.back()->initial_location == f->initial_location)
      continue;
    kept.push_back(f);
  }
  table->num_entries = static_cast<int>(kept.size());
  if (!kept.empty()) {
    table->entries = static_cast<dwarf2_fde **>(
        objfile_pool_alloc(objfile, kept.size() * sizeof(dwarf2_fde *)));
    std::copy(kept.begin(), kept.end(), table->entries);
  }
  set_objfile_data(objfile, dwarf2_frame_objfile_data, table);
}

// Finds the FDE that covers *PC across all object files, reading a file's sections the first time
// it is reached. On success *PC is replaced by the run-time start of the FDE, which callers use as
// the first location of the CFA program. On failure *PC and *OUT_OFFSET are left alone.
dwarf2_fde *dwarf2_frame_find_fde(CORE_ADDR *pc, CORE_ADDR *out_offset) {
  struct objfile *objfile;
  ALL_OBJFILES(objfile) {
    dwarf2_fde_table *table =
        static_cast<dwarf2_fde_table *>(objfile_data(objfile, dwarf2_frame_objfile_data));
    if (table == nullptr) {
      dwarf2_build_frame_info(objfile);
      table = static_cast<dwarf2_fde_table *>(objfile_data(objfile, dwarf2_frame_objfile_data));
    }
    kvt_assert(table != nullptr);
    if (table->num_entries == 0)
      continue;
    const CORE_ADDR offset = objfile_text_offset(objfile);
    // A quick way out for addresses below the file's first entry.
    if (*pc < table->entries[0]->initial_location + offset)
      continue;
    // The table holds linked addresses, so the offset is taken off the address once instead of
    // being added to each entry.
    const CORE_ADDR seek_pc = *pc - offset;
    dwarf2_fde **first = table->entries, **last = table->entries + table->num_entries;
    // Gives the first entry that starts after the address; the one before it is the only
    // candidate, being the last that starts at or below it.
    dwarf2_fde **it = std::upper_bound(first, last, seek_pc, [](CORE_ADDR p, const dwarf2_fde *f) {
      return p < f->initial_location;
    });
    if (it == first)
      continue;
    dwarf2_fde *fde = *(it - 1);
    // Subtracting the start avoids a sum that could overflow. With start 0x100 and range 0x40,
    // address 0x13f is inside and 0x140 is not; a miss goes on to the next object file.
    if (seek_pc - fde->initial_location < fde->address_range) {
      *pc = fde->initial_location + offset;
      if (out_offset != nullptr)
        *out_offset = offset;
      return fde;
    }
  }
  return nullptr;
}

int dwarf2_frame_fde_count(objfile *objfile) {
  dwarf2_fde_table *table = static_cast<dwarf2_fde_table *>(objfile_data(objfile, dwarf2_frame_objfile_data));
  if (table == nullptr) {
    dwarf2_build_frame_info(objfile);
    table = static_cast<dwarf2_fde_table *>(objfile_data(objfile, dwarf2_frame_objfile_data));
  }
  return table->num_entries;
}

void dwarf2_frame_fde_range(objfile *objfile, int i, CORE_ADDR *start, CORE_ADDR *range,
                            int *eh_frame_p) {
  dwarf2_fde_table *table = static_cast<dwarf2_fde_table *>(objfile_data(objfile, dwarf2_frame_objfile_data));
  *start = table->entries[i]->initial_location;
  *range = table->entries[i]->address_range;
  *eh_frame_p = table->entries[i]->eh_frame_p;
}

// ---- Per-architecture hooks ----

namespace {

// What an architecture may change. The initial-rule hook always has a value; the other two may be
// null, meaning no signal-frame test and no renumbering.
struct dwarf2_frame_ops {
  void (*init_reg)(kvtarch *, int, dwarf2_frame_state_reg *, frame_record *);
  int (*signal_frame_p)(kvtarch *, frame_record *);
  int (*adjust_regnum)(kvtarch *, int, int);
};

struct kvtarch_data *dwarf2_frame_data;

// The two rules that hold for an ordinary call: the caller's pc is the return address, and its
// stack pointer is the CFA. Other registers are left as they were.
void dwarf2_frame_default_init_reg(kvtarch *arch, int regnum, dwarf2_frame_state_reg *reg,
                                   frame_record *) {
  if (regnum == kvtarch_pc_regnum(arch))
    reg->how = DWARF2_FRAME_REG_RA;
  else if (regnum == kvtarch_sp_regnum(arch))
    reg->how = DWARF2_FRAME_REG_CFA;
}

// Sets each member itself rather than counting on the allocator to clear them.
void *dwarf2_frame_init(objalloc *obstack) {
  auto *ops = static_cast<dwarf2_frame_ops *>(objalloc_alloc(obstack, sizeof(dwarf2_frame_ops)));
  if (ops == nullptr)
    xmalloc_failed(sizeof(dwarf2_frame_ops));
  ops->init_reg = dwarf2_frame_default_init_reg;
  ops->signal_frame_p = nullptr;
  ops->adjust_regnum = nullptr;
  return ops;
}

dwarf2_frame_ops *frame_ops(kvtarch *arch) {
  return static_cast<dwarf2_frame_ops *>(kvtarch_data(arch, dwarf2_frame_data));
}

} // namespace

// Replaces the default hook and does not add to it, so the new function has to give the rules for
// the pc and the stack pointer itself where they are wanted.
void dwarf2_frame_set_init_reg(kvtarch *arch,
                               void (*init_reg)(kvtarch *, int, dwarf2_frame_state_reg *,
                                                frame_record *)) {
  frame_ops(arch)->init_reg = init_reg;
}

void dwarf2_frame_set_signal_frame_p(kvtarch *arch,
                                     int (*signal_frame_p)(kvtarch *, frame_record *)) {
  frame_ops(arch)->signal_frame_p = signal_frame_p;
}

void dwarf2_frame_set_adjust_regnum(kvtarch *arch, int (*adjust_regnum)(kvtarch *, int, int)) {
  frame_ops(arch)->adjust_regnum = adjust_regnum;
}

// Register numbers may mean different things in the two sections, hence the flag. Without an
// architecture or a hook the number is returned unchanged.
int dwarf2_frame_adjust_regnum(kvtarch *arch, int regnum, int eh_frame_p) {
  if (arch == nullptr)
    return regnum;
  dwarf2_frame_ops *ops = frame_ops(arch);
  if (ops->adjust_regnum == nullptr)
    return regnum;
  return ops->adjust_regnum(arch, regnum, eh_frame_p);
}

// ---- The CFA program ----

namespace {

// CFA_UNSET is what remains when the instructions never define a CFA; the unwinder reports that as
// an error.
enum cfa_how { CFA_UNSET, CFA_REG_OFFSET, CFA_EXP };

// One row of the unwind table: how to find the CFA, and a rule for each DWARF column. The vector
// grows only as far as the columns that are named.
struct reg_info {
  std::vector<dwarf2_frame_state_reg> reg;
  LONGEST cfa_offset = 0;
  // Has two uses: the base register under CFA_REG_OFFSET, and the length of the expression under
  // CFA_EXP.
  ULONGEST cfa_reg = 0;
  cfa_how how = CFA_UNSET;
  const kvt_byte *cfa_exp = nullptr;
};

// The interpreter's state while it runs the CIE's instructions and then the FDE's. The location
// moves forward until it passes the address asked for, and the row then in force is the answer.
struct frame_state {
  reg_info regs;
  CORE_ADDR pc = 0;
  // The row as the CIE's instructions left it, to which the restore instructions go back. It
  // counts only once have_initial is set, between the two runs.
  reg_info initial;
  bool have_initial = false;
  LONGEST data_align = 0;
  ULONGEST code_align = 0;
  ULONGEST retaddr_column = 0;
  // Two producer quirks: the first makes the unsigned CFA offsets factored ones, the second has
  // the offset subtracted from the register instead of added.
  bool armcc_cfa_offsets_sf = false;
  bool armcc_cfa_offsets_reversed = false;
  std::vector<reg_info> remembered;
};

} // namespace

struct dwarf2_cfa_program_state {
  frame_state fs;
};

namespace {

[[noreturn]] void corrupt_cfi() { error(_("Corrupted DWARF expression in call-frame information.")); }

// The rule slot of a DWARF column, or null when the architecture has no
// register for it: rules for such columns are ignored.
dwarf2_frame_state_reg *column(frame_state *fs, kvtarch *arch, ULONGEST col) {
  // This test comes before the resize, so a huge column number from a corrupt file can't make the
  // vector grow to match.
  if (dwarf2_reg_to_regnum_checked(arch, col) == -1)
    return nullptr;
  // Columns skipped over get an empty rule. Growing may move the storage, so a pointer returned
  // earlier must not be kept across another call.
  if (col >= fs->regs.reg.size())
    fs->regs.reg.resize(col + 1, dwarf2_frame_state_reg{});
  return &fs->regs.reg[col];
}

void dwarf2_restore_rule(kvtarch *arch, ULONGEST col, frame_state *fs) {
  dwarf2_frame_state_reg *reg = column(fs, arch, col);
  if (reg == nullptr)
    return;
  // A column beyond the initial row had no rule there, so it becomes unspecified. That is also
  // what happens while the CIE's own instructions run, when there is no initial row yet.
  if (fs->have_initial && col < fs->initial.reg.size())
    *reg = fs->initial.reg[col];
  else
    reg->how = DWARF2_FRAME_REG_UNSPECIFIED;
  if (reg->how == DWARF2_FRAME_REG_UNSPECIFIED) {
    int regnum = dwarf2_reg_to_regnum_checked(arch, col);
    complaint(&symfile_complaints,
              _("incomplete CFI data; DW_CFA_restore unspecified\nregister %s (#%d) at %s"),
              kvtarch_register_name(arch, regnum), regnum,
              paddress(kvtarch_addr_bit(arch), fs->pc));
  }
}

} // namespace

static void execute_cfa_program(dwarf2_fde *fde, const kvt_byte *insn_ptr, const kvt_byte *insn_end,
                         kvtarch *arch, CORE_ADDR pc, dwarf2_cfa_program_state *state,
                         CORE_ADDR text_offset, bool text_offset_known) {
  // Runs the instructions between INSN_PTR and INSN_END on STATE, up to the row that covers PC. It
  // works on run-time addresses: the state's location and PC include the text offset, and
  // TEXT_OFFSET is added to a location the program sets outright. Malformed operands end it with
  // an error.
  frame_state *fs = &state->fs;
  const int eh_frame_p = fde->eh_frame_p;
  oxl_cursor c(insn_ptr, insn_end > insn_ptr ? insn_end - insn_ptr : 0,
               register_byte_order(arch) == OXL_ENDIAN_BIG);

  auto adjust = [&](ULONGEST reg) -> ULONGEST {
    if (reg > static_cast<ULONGEST>(INT_MAX))
      return reg;
    int r = dwarf2_frame_adjust_regnum(arch, static_cast<int>(reg), eh_frame_p);
    // A negative answer becomes all ones, which has no register, so the rule is ignored later on.
    return r < 0 ? ~ULONGEST(0) : static_cast<ULONGEST>(r);
  };
  auto uleb = [&]() {
    ULONGEST v = c.uleb();
    if (c.failed())
      corrupt_cfi();
    return v;
  };
  auto sleb = [&]() {
    LONGEST v = c.sleb();
    if (c.failed())
      corrupt_cfi();
    return v;
  };
  auto fixed = [&](int n) -> ULONGEST {
    ULONGEST v = c.address(static_cast<unsigned>(n));
    if (c.failed())
      corrupt_cfi();
    return v;
  };
  // Factored offsets wrap as the 64-bit numbers of the format do.
  auto factor = [&](ULONGEST v) -> LONGEST {
    // With a data alignment of -4, an operand of 2 gives -8. The unsigned product wraps to the
    // same bits without signed overflow.
    return static_cast<LONGEST>(v * static_cast<ULONGEST>(fs->data_align));
  };
  auto set = [&](ULONGEST col, dwarf2_frame_reg_rule how, LONGEST value) {
    // The operands were consumed before this call, so a column without a register is dropped and
    // the instruction stream stays in step.
    if (dwarf2_frame_state_reg *r = column(fs, arch, col)) {
      r->how = how;
      r->loc.offset = value;
    }
  };
  // The caller reads the column number as an argument, so the expression's length is the next
  // operand here. The bytes are skipped even when the column is ignored.
  auto set_exp = [&](ULONGEST col, dwarf2_frame_reg_rule how) {
    ULONGEST len = uleb();
    if (len > c.remaining())
      corrupt_cfi();
    const kvt_byte *exp = insn_ptr + c.pos();
    c.skip(static_cast<size_t>(len));
    if (dwarf2_frame_state_reg *r = column(fs, arch, col)) {
      r->how = how;
      r->loc.exp = exp;
      r->exp_len = len;
    }
  };

  // The location is tested before each instruction. Looking for 0x104 from 0x100, an advance by 4
  // still lets the rules after it apply; the next advance, to 0x108, ends the loop and leaves the
  // row for 0x104.
  while (!c.at_end() && fs->pc <= pc) {
    const kvt_byte insn = c.u8();
    if ((insn & 0xc0) == DW_CFA_advance_loc)
      fs->pc += (insn & 0x3f) * fs->code_align;
    else if ((insn & 0xc0) == DW_CFA_offset) {
      // For example 0x86 names column 6, and its factored offset follows as a separate operand.
      ULONGEST reg = adjust(insn & 0x3f);
      LONGEST offset = factor(uleb());
      set(reg, DWARF2_FRAME_REG_SAVED_OFFSET, offset);
    } else if ((insn & 0xc0) == DW_CFA_restore)
      dwarf2_restore_rule(arch, adjust(insn & 0x3f), fs);
    else {
      switch (insn) {
      case DW_CFA_set_loc: {
        if (!text_offset_known)
          internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
        // The field lies in the section the FDE came from; it is read
        // through a unit of its own bytes.
        cfi_unit unit{};
        unit.dwarf_frame_buffer = insn_ptr + c.pos();
        unit.dwarf_frame_size = c.remaining();
        unit.big_endian = c.big_endian();
        unit.section_vma = 0;
        size_t bytes_read;
        CORE_ADDR loc;
        if (!read_encoded_value_1(&unit, fde->cie->encoding & ~DW_EH_PE_pcrel & 0xff,
                                  fde->cie->ptr_size, 0, unit.dwarf_frame_size, &bytes_read,
                                  fde->initial_location, &loc))
          error(_("Invalid or unsupported encoding"));
        c.skip(bytes_read);
        // The encoded location is a linked address, while the state's location is a run-time one.
        fs->pc = loc + text_offset;
        break;
      }
      // Advances are counted in code alignment units: an operand of 3 with a factor of 4 moves 12
      // bytes.
      case DW_CFA_advance_loc1: fs->pc += fixed(1) * fs->code_align; break;
      case DW_CFA_advance_loc2: fs->pc += fixed(2) * fs->code_align; break;
      case DW_CFA_advance_loc4: fs->pc += fixed(4) * fs->code_align; break;
      case DW_CFA_offset_extended: {
        // The column goes into a variable first because the order in which a call's arguments are
        // evaluated is not fixed, and the operands have to be read in stream order.
        ULONGEST reg = adjust(uleb());
        set(reg, DWARF2_FRAME_REG_SAVED_OFFSET, factor(uleb()));
        break;
      }
      case DW_CFA_restore_extended: dwarf2_restore_rule(arch, adjust(uleb()), fs); break;
      case DW_CFA_undefined: set(adjust(uleb()), DWARF2_FRAME_REG_UNDEFINED, 0); break;
      // An explicit rule, unlike an unspecified one: it replaces the architecture's default for
      // the register.
      case DW_CFA_same_value: set(adjust(uleb()), DWARF2_FRAME_REG_SAME_VALUE, 0); break;
      case DW_CFA_register: {
        ULONGEST reg = adjust(uleb());
        ULONGEST reg2 = adjust(uleb());
        set(reg, DWARF2_FRAME_REG_SAVED_REG, static_cast<LONGEST>(reg2));
        break;
      }
      case DW_CFA_remember_state:
        // Real programs nest a few levels; a file's bytes could ask for
        // millions of copies of the row.
        if (fs->remembered.size() >= 1024)
          error(_("bad CFI data; DW_CFA_remember_state nested too deep at %s"),
                paddress(kvtarch_addr_bit(arch), fs->pc));
        // The whole row is saved, the CFA definition included, so a matching restore brings that
        // back as well.
        fs->remembered.push_back(fs->regs);
        break;
      case DW_CFA_restore_state:
        // Without a saved row the current one stays in force and the program goes on.
        if (fs->remembered.empty())
          complaint(&symfile_complaints, _("bad CFI data; mismatched DW_CFA_restore_state at %s"),
                    paddress(kvtarch_addr_bit(arch), fs->pc));
        else {
          fs->regs = std::move(fs->remembered.back());
          fs->remembered.pop_back();
        }
        break;
      case DW_CFA_def_cfa: {
        fs->regs.cfa_reg = uleb();
        ULONGEST offset = uleb();
        fs->regs.cfa_offset = static_cast<LONGEST>(offset);
        if (fs->armcc_cfa_offsets_sf)
          fs->regs.cfa_offset = factor(static_cast<ULONGEST>(fs->regs.cfa_offset));
        fs->regs.how = CFA_REG_OFFSET;
        break;
      }
      // Changes the register and keeps the offset; the instruction after it does the reverse and
      // leaves the kind of the CFA rule alone.
      case DW_CFA_def_cfa_register:
        fs->regs.cfa_reg = adjust(uleb());
        fs->regs.how = CFA_REG_OFFSET;
        break;
      case DW_CFA_def_cfa_offset: {
        fs->regs.cfa_offset = static_cast<LONGEST>(uleb());
        if (fs->armcc_cfa_offsets_sf)
          fs->regs.cfa_offset = factor(static_cast<ULONGEST>(fs->regs.cfa_offset));
        break;
      }
      case DW_CFA_nop: break;
      case DW_CFA_def_cfa_expression: {
        ULONGEST len = uleb();
        if (len > c.remaining())
          corrupt_cfi();
        // The length is kept in the register member, where the unwinder picks it up for CFA_EXP.
        fs->regs.cfa_reg = len;
        fs->regs.cfa_exp = insn_ptr + c.pos();
        c.skip(static_cast<size_t>(len));
        fs->regs.how = CFA_EXP;
        break;
      }
      case DW_CFA_expression: set_exp(adjust(uleb()), DWARF2_FRAME_REG_SAVED_EXP); break;
      case DW_CFA_offset_extended_sf: {
        ULONGEST reg = adjust(uleb());
        set(reg, DWARF2_FRAME_REG_SAVED_OFFSET, factor(static_cast<ULONGEST>(sleb())));
        break;
      }
      // The register's value is the CFA plus the offset itself; nothing is read from memory at
      // that address.
      case DW_CFA_val_offset: {
        ULONGEST reg = uleb();
        set(reg, DWARF2_FRAME_REG_SAVED_VAL_OFFSET,
            factor(uleb()));
        break;
      }
      case DW_CFA_val_offset_sf: {
        ULONGEST reg = uleb();
        set(reg, DWARF2_FRAME_REG_SAVED_VAL_OFFSET, factor(static_cast<ULONGEST>(sleb())));
        break;
      }
      case DW_CFA_val_expression: set_exp(uleb(), DWARF2_FRAME_REG_SAVED_VAL_EXP); break;
      case DW_CFA_def_cfa_sf:
        fs->regs.cfa_reg = adjust(uleb());
        fs->regs.cfa_offset = factor(static_cast<ULONGEST>(sleb()));
        fs->regs.how = CFA_REG_OFFSET;
        break;
      case DW_CFA_def_cfa_offset_sf: fs->regs.cfa_offset = factor(static_cast<ULONGEST>(sleb())); break;
      case DW_CFA_ZUK_window_save: {
        // Register 0's size stands for all of these slots. Columns 8 to 15 are found in 24 to 31,
        // and 16 to 31 lie in memory from the CFA up: with four-byte registers column 17 is at CFA
        // + 4.
        const int size = register_size(arch, 0);
        for (ULONGEST reg = 8; reg < 16; reg++)
          set(reg, DWARF2_FRAME_REG_SAVED_REG, static_cast<LONGEST>(reg + 16));
        for (ULONGEST reg = 16; reg < 32; reg++)
          set(reg, DWARF2_FRAME_REG_SAVED_OFFSET, static_cast<LONGEST>(reg - 16) * size);
        break;
      }
      // The size is not used, but its operand has to be consumed to reach the next instruction.
      case DW_CFA_ZUK_args_size: uleb(); break;
      // The factored offset is negated: operand 2 with a data alignment of -4 gives +8.
      case DW_CFA_ZUK_negative_offset_extended: {
        ULONGEST reg = adjust(uleb());
        set(reg, DWARF2_FRAME_REG_SAVED_OFFSET, -factor(uleb()));
        break;
      }
      // The operand length of an unknown instruction is unknown too, so there is no way to find
      // the next one.
      default: error(_("Unknown CFI encountered."));
      }
    }
  }
  // Saved rows do not carry over from the CIE's instructions to the FDE's, and the nesting limit
  // starts afresh for each run.
  fs->remembered.clear();
}

int dwarf2_frame_row_columns(objfile *objfile, int i, CORE_ADDR pc) {
  dwarf2_fde_table *table = static_cast<dwarf2_fde_table *>(objfile_data(objfile, dwarf2_frame_objfile_data));
  dwarf2_fde *fde = table->entries[i];
  dwarf2_cfa_program_state state;
  frame_state *fs = &state.fs;
  fs->pc = fde->initial_location;
  fs->data_align = fde->cie->data_alignment_factor;
  fs->code_align = fde->cie->code_alignment_factor;
  fs->retaddr_column = fde->cie->return_address_register;
  execute_cfa_program(fde, fde->cie->initial_instructions, fde->cie->end, objfile->arch, pc,
                      &state, 0, true);
  fs->initial = fs->regs;
  fs->have_initial = true;
  execute_cfa_program(fde, fde->instructions, fde->end, objfile->arch, pc, &state, 0, true);
  return static_cast<int>(fs->regs.reg.size());
}

// ---- Expressions ----

namespace {

// Value of a DWARF register in the frame being unwound, for the evaluator and the CFA rule. The
// baton is that frame. A negative number becomes all ones, which has no register, and ends in the
// error below.
CORE_ADDR read_reg(void *baton, int dwarf_regnum) {
  frame_record *this_frame = static_cast<frame_record *>(baton);
  kvtarch *arch = get_frame_arch(this_frame);
  int regnum =
      dwarf2_reg_to_regnum_checked(arch, dwarf_regnum < 0 ? ~ULONGEST(0) : ULONGEST(dwarf_regnum));
  if (regnum == -1)
    error(_("Unable to access DWARF register number %d"), dwarf_regnum);
  kvt_byte buf[64];
  get_frame_register(this_frame, regnum, buf);
  return static_cast<CORE_ADDR>(unpack_long(register_type(arch, regnum), buf));
}

void read_mem(void *, kvt_byte *buf, CORE_ADDR addr, size_t len) {
  read_memory(addr, buf, static_cast<ssize_t>(len));
}

// The evaluator's remaining hooks are filled with functions that raise an error, so an operation
// that makes no sense in call-frame information is reported instead of calling a null pointer.
void no_get_frame_base(void *, const kvt_byte **, size_t *) {
  error(_("Support for DW_OP_fbreg is unimplemented"));
}
CORE_ADDR no_get_frame_cfa(void *) { error(_("Support for DW_OP_call_frame_cfa is unimplemented")); }
CORE_ADDR no_get_tls_address(void *, CORE_ADDR) {
  error(_("Support for DW_OP_ZUK_push_tls_address is unimplemented"));
}
void no_dwarf_call(dwarf_expr_context *, size_t) {
  error(_("Support for DW_OP_call* is invalid in CFI"));
}

// Evaluates an expression with INITIAL already on its stack: the CFA for a register's rule, 0 for
// the CFA itself. The result is an address, or the contents of the register the expression names.
CORE_ADDR execute_stack_op(const kvt_byte *exp, ULONGEST len, int addr_size, CORE_ADDR offset,
                           frame_record *this_frame, CORE_ADDR initial, int initial_in_stack_memory) {
  dwarf_expr_context *ctx = new_dwarf_expr_context();
  // Frees the context on each way out, the evaluator's errors included.
  std::unique_ptr<dwarf_expr_context, void (*)(dwarf_expr_context *)> hold(ctx,
                                                                          free_dwarf_expr_context);
  ctx->arch = get_frame_arch(this_frame);
  ctx->addr_size = addr_size;
  ctx->offset = offset;
  ctx->baton = this_frame;
  ctx->read_reg = read_reg;
  ctx->read_mem = read_mem;
  ctx->get_frame_base_block = no_get_frame_base;
  ctx->get_frame_cfa = no_get_frame_cfa;
  ctx->get_tls_address = no_get_tls_address;
  ctx->dwarf_call = no_dwarf_call;

  dwarf_expr_push(ctx, initial, initial_in_stack_memory);
  dwarf_expr_eval(ctx, exp, static_cast<size_t>(len));
  if (ctx->location == DWARF_VALUE_MEMORY)
    return dwarf_expr_fetch_address(ctx, 0);
  if (ctx->location == DWARF_VALUE_REGISTER) {
    // The stack holds a register number here, not a value, so the register is read. A number too
    // large for an int becomes -1 and is reported by read_reg.
    ULONGEST reg = dwarf_expr_fetch(ctx, 0);
    return read_reg(this_frame, reg > static_cast<ULONGEST>(INT_MAX) ? -1 : static_cast<int>(reg));
  }
  error(_("Not implemented: computing unwound register using explicit value operator"));
}

// ---- The unwinder ----

struct dwarf2_frame_cache {
  CORE_ADDR cfa;
  // The return address column is marked undefined, so there is no caller and the frame gets no id.
  int undefined_retaddr;
  // The rules of the registers up to the last one whose rule is not
  // unspecified: most of an architecture's registers have none, and a deep
  // stack keeps one cache a frame.
  int num_reg;
  const dwarf2_frame_state_reg *reg;
  // Rule of the return address column, kept apart for registers defined as the return address plus
  // an offset, whose own rule has to keep the offset.
  dwarf2_frame_state_reg retaddr_reg;
  int addr_size;
  CORE_ADDR text_offset;
};

// The location is compared as raw bytes whichever member is in use. A difference in bytes that do
// not matter costs only a second copy of the rules.
bool same_rule(const dwarf2_frame_state_reg &a, const dwarf2_frame_state_reg &b) {
  return a.how == b.how && a.exp_len == b.exp_len && memcmp(&a.loc, &b.loc, sizeof a.loc) == 0;
}

// The first USED of RULES on the frame pool.  The frames of a recursion
// all have the same rules: the last frame's are taken again when they are
// equal, as long as the pool they were made on is the one in use.
const dwarf2_frame_state_reg *shared_rules(const std::vector<dwarf2_frame_state_reg> &rules,
                                           int used) {
  static unsigned long generation;
  static int last_used = -1;
  static const dwarf2_frame_state_reg *last;
  // The generation test comes before the comparison, as LAST points into the pool and may be read
  // only while that pool is still in use.
  if (last != nullptr && generation == frame_obstack_generation() && last_used == used &&
      std::equal(rules.begin(), rules.begin() + used, last, same_rule))
    return last;
  auto *copy = static_cast<dwarf2_frame_state_reg *>(
      frame_obstack_zalloc(sizeof(dwarf2_frame_state_reg) * (used > 0 ? used : 1)));
  std::copy(rules.begin(), rules.begin() + used, copy);
  generation = frame_obstack_generation();
  last_used = used;
  last = copy;
  return copy;
}

// Works out all the rules of a frame once and keeps them for later calls: find the FDE, run the
// CIE's and the FDE's instructions, compute the CFA, then turn DWARF columns into the
// architecture's registers. The cache pointer is stored only at the end, so an error on the way
// leaves it null and the next call starts again.
dwarf2_frame_cache *dwarf2_frame_cache_of(frame_record *this_frame, void **this_cache) {
  if (*this_cache != nullptr)
    return static_cast<dwarf2_frame_cache *>(*this_cache);

  kvtarch *arch = get_frame_arch(this_frame);
  const int num_regs = kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch);
  dwarf2_frame_cache *cache = FRAME_OBSTACK_ZALLOC(dwarf2_frame_cache);
  std::vector<dwarf2_frame_state_reg> rules(num_regs);

  dwarf2_cfa_program_state state;
  frame_state *fs = &state.fs;
  // Starts as the address to look up; dwarf2_frame_find_fde replaces it with the FDE's start, from
  // which the program runs.
  fs->pc = get_frame_address_in_block(this_frame);
  CORE_ADDR text_offset = 0;
  dwarf2_fde *fde = dwarf2_frame_find_fde(&fs->pc, &text_offset);
  // The sniffer accepted this frame because the same lookup succeeded.
  kvt_assert(fde != nullptr);
  fs->data_align = fde->cie->data_alignment_factor;
  fs->code_align = fde->cie->code_alignment_factor;
  fs->retaddr_column = fde->cie->return_address_register;
  cache->addr_size = fde->cie->addr_size;
  cache->text_offset = text_offset;

  // Producer quirks, by the compilation unit at the FDE's start.
  symtab *unit_symtab = find_pc_symtab(fs->pc);
  // Version 1 gets both quirks. Version 3 has offsets reversed unless a '+' follows "armcc" in the
  // augmentation, so "armcc+" gets neither.
  if (unit_symtab != nullptr && producer_is_realview(unit_symtab->producer)) {
    if (fde->cie->version == 1) {
      fs->armcc_cfa_offsets_sf = true;
      fs->armcc_cfa_offsets_reversed = true;
    } else if (fde->cie->version == 3) {
      const char *aug = fde->cie->augmentation;
      bool plus = strncmp(aug, "armcc", 5) == 0 && strchr(aug + 5, '+') != nullptr;
      if (!plus)
        fs->armcc_cfa_offsets_reversed = true;
    }
  }

  const CORE_ADDR frame_pc = get_frame_pc(this_frame);
  execute_cfa_program(fde, fde->cie->initial_instructions, fde->cie->end, arch, frame_pc, &state,
                      text_offset, true);
  // The row is saved between the two runs, because the restore instructions in the FDE refer to
  // what the CIE set up.
  fs->initial = fs->regs;
  fs->have_initial = true;
  execute_cfa_program(fde, fde->instructions, fde->end, arch, frame_pc, &state, text_offset,
                      true);

  switch (fs->regs.how) {
  case CFA_REG_OFFSET:
    // With the register at 0x8000 and an offset of 16 the CFA is 0x8010, or 0x7ff0 when the
    // producer reversed its offsets.
    cache->cfa = read_reg(this_frame, fs->regs.cfa_reg > static_cast<ULONGEST>(INT_MAX)
                                          ? -1
                                          : static_cast<int>(fs->regs.cfa_reg));
    if (fs->armcc_cfa_offsets_reversed)
      cache->cfa -= fs->regs.cfa_offset;
    else
      cache->cfa += fs->regs.cfa_offset;
    break;
  case CFA_EXP:
    // Nothing precedes the CFA, so the expression starts from 0; the register member holds its
    // length.
    cache->cfa = execute_stack_op(fs->regs.cfa_exp, fs->regs.cfa_reg, cache->addr_size,
                                  cache->text_offset, this_frame, 0, 0);
    break;
  default: error(_("Unknown CFA rule."));
  }
  cache->cfa = static_cast<uint32_t>(cache->cfa);

  dwarf2_frame_ops *ops = frame_ops(arch);
  // The architecture's defaults go in first, so that a rule from the row below replaces them and
  // an unspecified column leaves them standing.
  for (int regnum = 0; regnum < num_regs; regnum++)
    ops->init_reg(arch, regnum, &rules[regnum], this_frame);

  bool complained = false;
  for (ULONGEST col = 0; col < fs->regs.reg.size(); col++) {
    int regnum = dwarf2_reg_to_regnum_checked(arch, col);
    if (regnum == -1)
      continue;
    if (fs->regs.reg[col].how == DWARF2_FRAME_REG_UNSPECIFIED) {
      // Only a register with no default either is worth a complaint, and one for each frame is
      // enough.
      if (rules[regnum].how == DWARF2_FRAME_REG_UNSPECIFIED && !complained) {
        complaint(&symfile_complaints,
                  _("incomplete CFI data; unspecified registers (e.g., %s) at %s"),
                  kvtarch_register_name(arch, regnum), paddress(kvtarch_addr_bit(arch), fs->pc));
        complained = true;
      }
    } else
      rules[regnum] = fs->regs.reg[col];
  }

  const ULONGEST ra = fs->retaddr_column;
  const bool ra_in_row = ra < fs->regs.reg.size();
  // The return address column can be resolved only now that the row is complete. A register whose
  // rule is "the return address" takes over that column's rule; one with an offset keeps its own,
  // and the column's rule goes to retaddr_reg.
  for (int regnum = 0; regnum < num_regs; regnum++) {
    dwarf2_frame_state_reg &r = rules[regnum];
    if (r.how != DWARF2_FRAME_REG_RA && r.how != DWARF2_FRAME_REG_RA_OFFSET)
      continue;
    dwarf2_frame_state_reg &target = r.how == DWARF2_FRAME_REG_RA ? r : cache->retaddr_reg;
    if (ra_in_row && fs->regs.reg[ra].how != DWARF2_FRAME_REG_UNSPECIFIED &&
        fs->regs.reg[ra].how != DWARF2_FRAME_REG_SAME_VALUE)
      target = fs->regs.reg[ra];
    else {
      // With no rule for the column, or "same value", the return address is still in its register,
      // so the rule points there.
      target.loc.reg = static_cast<LONGEST>(ra);
      target.how = DWARF2_FRAME_REG_SAVED_REG;
    }
  }
  if (ra_in_row && fs->regs.reg[ra].how == DWARF2_FRAME_REG_UNDEFINED)
    cache->undefined_retaddr = 1;

  int used = num_regs;
  // Only the tail can be cut, as the array is indexed by register number.
  // dwarf2_frame_prev_register treats registers beyond it as unspecified.
  while (used > 0 && rules[used - 1].how == DWARF2_FRAME_REG_UNSPECIFIED)
    used--;
  cache->num_reg = used;
  cache->reg = shared_rules(rules, used);
  *this_cache = cache;
  return cache;
}

void dwarf2_frame_this_id(frame_record *this_frame, void **this_cache, frame_id *this_id) {
  dwarf2_frame_cache *cache = dwarf2_frame_cache_of(this_frame, this_cache);
  // *THIS_ID is left as the caller set it, and no id is built for a frame without a return
  // address.
  if (cache->undefined_retaddr)
    return;
  *this_id = frame_id_build(cache->cfa, get_frame_func(this_frame));
}

// Unlike the row builder, which ignores columns without a register, a rule that needs such a
// register to find a value can't be followed, so this is an error.
int mapped_or_error(kvtarch *arch, LONGEST dwarf_reg) {
  int regnum = dwarf2_reg_to_regnum_checked(arch, dwarf_reg < 0 ? ~ULONGEST(0) : ULONGEST(dwarf_reg));
  if (regnum == -1)
    error(_("Unable to access DWARF register number %s"), plongest(dwarf_reg));
  return regnum;
}

// Gives the caller's value of REGNUM by following its rule. The rules differ in whether they yield
// a place in memory, another register, or the value itself.
value *dwarf2_frame_prev_register(frame_record *this_frame, void **this_cache, int regnum) {
  kvtarch *arch = get_frame_arch(this_frame);
  dwarf2_frame_cache *cache = dwarf2_frame_cache_of(this_frame, this_cache);
  static const dwarf2_frame_state_reg unspecified = {};
  const dwarf2_frame_state_reg &r = regnum < cache->num_reg ? cache->reg[regnum] : unspecified;
  switch (r.how) {
  case DWARF2_FRAME_REG_UNDEFINED: return frame_unwind_got_optimized(this_frame, regnum);
  case DWARF2_FRAME_REG_SAVED_OFFSET:
    return frame_unwind_got_memory(this_frame, regnum,
                                   static_cast<uint32_t>(cache->cfa + r.loc.offset));
  case DWARF2_FRAME_REG_SAVED_REG:
    return frame_unwind_got_register(this_frame, regnum, mapped_or_error(arch, r.loc.reg));
  case DWARF2_FRAME_REG_SAVED_EXP: {
    // The expression starts with the CFA on its stack and gives the address where the register was
    // saved. In the value form below, the result is the register's value.
    CORE_ADDR addr = execute_stack_op(r.loc.exp, r.exp_len, cache->addr_size, cache->text_offset,
                                      this_frame, cache->cfa, 1);
    return frame_unwind_got_memory(this_frame, regnum, addr);
  }
  case DWARF2_FRAME_REG_SAVED_VAL_OFFSET:
    return frame_unwind_got_constant(this_frame, regnum,
                                     static_cast<uint32_t>(cache->cfa + r.loc.offset));
  case DWARF2_FRAME_REG_SAVED_VAL_EXP: {
    CORE_ADDR addr = execute_stack_op(r.loc.exp, r.exp_len, cache->addr_size, cache->text_offset,
                                      this_frame, cache->cfa, 1);
    return frame_unwind_got_constant(this_frame, regnum, addr);
  }
  case DWARF2_FRAME_REG_UNSPECIFIED:
  // With no rule, or an explicit "same value", the register is taken to be unchanged by this
  // frame.
  case DWARF2_FRAME_REG_SAME_VALUE: return frame_unwind_got_register(this_frame, regnum, regnum);
  case DWARF2_FRAME_REG_FN: return r.loc.fn(this_frame, this_cache, regnum);
  case DWARF2_FRAME_REG_RA_OFFSET: {
    CORE_ADDR addr = r.loc.offset;
    int ra_regnum = mapped_or_error(arch, cache->retaddr_reg.loc.reg);
    addr += get_frame_register_unsigned(this_frame, ra_regnum);
    return frame_unwind_got_address(this_frame, regnum, static_cast<uint32_t>(addr));
  }
  // The value is the CFA itself and not what memory holds there. By default this is the rule for
  // the stack pointer.
  case DWARF2_FRAME_REG_CFA: return frame_unwind_got_address(this_frame, regnum, cache->cfa);
  case DWARF2_FRAME_REG_CFA_OFFSET:
    return frame_unwind_got_address(this_frame, regnum,
                                     static_cast<uint32_t>(cache->cfa + r.loc.offset));
  default: internal_error(__FILE__, __LINE__, _("Unknown register rule."));
  }
}

// Serves both unwinders, which differ only in their type. A frame with an FDE is a signal frame if
// its CIE says so or the architecture's hook does, and exactly one of the two unwinders accepts
// it.
int dwarf2_frame_sniffer(const frame_unwind *self, frame_record *this_frame, void **) {
  CORE_ADDR block_addr = get_frame_address_in_block(this_frame);
  dwarf2_fde *fde = dwarf2_frame_find_fde(&block_addr, nullptr);
  if (fde == nullptr)
    return 0;
  dwarf2_frame_ops *ops = frame_ops(get_frame_arch(this_frame));
  bool signal = fde->cie->signal_frame ||
                (ops->signal_frame_p != nullptr &&
                 ops->signal_frame_p(get_frame_arch(this_frame), this_frame));
  return signal ? self->type == SIGTRAMP_FRAME : self->type != SIGTRAMP_FRAME;
}

} // namespace

const frame_unwind dwarf2_frame_unwind = {NORMAL_FRAME, dwarf2_frame_this_id,
                                          dwarf2_frame_prev_register, nullptr,
                                          dwarf2_frame_sniffer, nullptr, nullptr};
const frame_unwind dwarf2_signal_frame_unwind = {SIGTRAMP_FRAME, dwarf2_frame_this_id,
                                                 dwarf2_frame_prev_register, nullptr,
                                                 dwarf2_frame_sniffer, nullptr, nullptr};

namespace {

CORE_ADDR dwarf2_frame_base_address(frame_record *this_frame, void **this_cache) {
  return dwarf2_frame_cache_of(this_frame, this_cache)->cfa;
}

// The frame, locals and arguments bases are all the CFA.
const frame_base dwarf2_frame_base = {&dwarf2_frame_unwind, dwarf2_frame_base_address,
                                      dwarf2_frame_base_address, dwarf2_frame_base_address};

} // namespace

// A frame is accepted by at most one of the two, so their order relative to each other does not
// matter.
void dwarf2_append_unwinders(kvtarch *arch) {
  frame_unwind_append_unwinder(arch, &dwarf2_frame_unwind);
  frame_unwind_append_unwinder(arch, &dwarf2_signal_frame_unwind);
}

const frame_base *dwarf2_frame_base_sniffer(frame_record *this_frame) {
  CORE_ADDR block_addr = get_frame_address_in_block(this_frame);
  if (dwarf2_frame_find_fde(&block_addr, nullptr) != nullptr)
    return &dwarf2_frame_base;
  return nullptr;
}

// Inline frames have no CFA of their own, so the walk goes out to the real frame that holds them.
// That frame must belong to the normal DWARF unwinder; another kind is refused.
CORE_ADDR dwarf2_frame_cfa(frame_record *this_frame) {
  while (get_frame_type(this_frame) == INLINE_FRAME)
    this_frame = get_prev_frame(this_frame);
  if (this_frame == nullptr || !frame_unwinder_is(this_frame, &dwarf2_frame_unwind))
    error(_("can't compute CFA for this frame"));
  return get_frame_base(this_frame);
}

// Registers the two keys under which the hooks and the FDE tables are stored. It has to run before
// the rest of this module is used, since the lookups and the hook setters go through them.
void _initialize_dwarf2_frame(void) {
  dwarf2_frame_data = kvtarch_data_register_pre_init(dwarf2_frame_init);
  dwarf2_frame_objfile_data = register_objfile_data();
}
