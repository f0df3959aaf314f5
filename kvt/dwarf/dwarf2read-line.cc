// DWARF line programs: the header with its directory and file tables, and
// the line-number state machine, whose rows go to a sink (the table builder
// when a unit is read in full).
#include "kvt/dwarf/dwarf2read-internal.h"

#include <climits>
#include <cstring>

#include "kvt/complaints.h"
#include "kvt/symtab/objfiles.h"

void free_line_header(line_header *lh) { delete lh; }

const char *file_entry_dir(const line_header *lh, const file_entry *fe) {
  // An index past the directory table means no directory.
  if (fe->dir_index == 0 || fe->dir_index > lh->include_dirs.size())
    return nullptr;
  return lh->include_dirs[fe->dir_index - 1];
}

// A directory index past what the register holds names no directory
// rather than, truncated, another one.
static unsigned int dir_index_of(uint64_t n) { return n <= UINT_MAX ? unsigned(n) : UINT_MAX; }

line_header *dwarf_decode_line_header(unsigned int offset, oxl *abfd, dwarf2_cu *cu) {
  dwarf2_read_section(dwarf2_per_objfile->objfile, &dwarf2_per_objfile->line);
  const dwarf2_section_info &sec = dwarf2_per_objfile->line;
  if (sec.buffer == nullptr) {
    complaint(&symfile_complaints, _("missing .debug_line section"));
    return nullptr;
  }
  if (uint64_t(offset) + 4 >= sec.size) {
    complaint(&symfile_complaints, _("statement list doesn't fit in .debug_line section"));
    return nullptr;
  }
  oxl_cursor c(sec.buffer, sec.size, abfd_big_endian(abfd));
  c.seek(offset);
  line_header *lh = new line_header{};
  unsigned int bytes_read;
  lh->total_length = read_initial_length(c, &bytes_read);
  kvt_assert(cu->header.initial_length_size == 4 || cu->header.initial_length_size == 8 ||
             cu->header.initial_length_size == 12);
  if (bytes_read != cu->header.initial_length_size)
    complaint(&symfile_complaints, _("intermixed 32-bit and 64-bit DWARF sections"));
  unsigned int offset_size = bytes_read == 4 ? 4 : 8;
  if (!c.ok() || lh->total_length > sec.size - c.pos()) {
    complaint(&symfile_complaints, _("statement list doesn't fit in .debug_line section"));
    delete lh;
    return nullptr;
  }
  lh->statement_program_end = c.pos() + size_t(lh->total_length);
  // The header's own fields stay inside the program's extent.
  oxl_cursor h(sec.buffer, lh->statement_program_end, c.big_endian());
  h.seek(c.pos());
  lh->version = h.u16();
  // Other versions lay the header out otherwise: read as these, they would
  // give wrong files and lines.
  if (h.ok() && (lh->version < 2 || lh->version > 4)) {
    complaint(&symfile_complaints, _("line number info header of unsupported version %u at offset 0x%x in `.debug_line' section"),
              unsigned(lh->version), offset);
    delete lh;
    return nullptr;
  }
  lh->header_length = read_offset_1(h, offset_size);
  lh->minimum_instruction_length = h.u8();
  if (lh->version >= 4) {
    lh->maximum_ops_per_instruction = h.u8();
    if (lh->maximum_ops_per_instruction == 0) {
      lh->maximum_ops_per_instruction = 1;
      complaint(&symfile_complaints, _("invalid maximum_ops_per_instruction in `.debug_line' section"));
    }
  } else
    lh->maximum_ops_per_instruction = 1;
  lh->default_is_stmt = h.u8();
  lh->line_base = int8_t(h.u8());
  lh->line_range = h.u8();
  lh->opcode_base = h.u8();
  lh->standard_opcode_lengths.assign(lh->opcode_base > 0 ? lh->opcode_base : 1, 0);
  lh->standard_opcode_lengths[0] = 1;
  for (unsigned i = 1; i < lh->opcode_base; ++i)
    lh->standard_opcode_lengths[i] = h.u8();
  for (;;) {
    const char *dir = h.c_str();
    if (dir == nullptr || *dir == '\0')
      break;
    lh->include_dirs.push_back(dir);
  }
  for (;;) {
    const char *name = h.c_str();
    if (name == nullptr || *name == '\0')
      break;
    file_entry fe{};
    fe.name = name;
    fe.dir_index = dir_index_of(h.uleb());
    fe.mod_time = unsigned(h.uleb());
    fe.length = unsigned(h.uleb());
    if (!h.ok())
      break;
    lh->file_names.push_back(fe);
  }
  lh->statement_program_start = h.pos();
  if (!h.ok()) {
    lh->statement_program_start = lh->statement_program_end;
    complaint(&symfile_complaints, _("line number info header doesn't fit in `.debug_line' section"));
  }
  return lh;
}

char *file_full_name(int file, line_header *lh, const char *comp_dir) {
  if (file >= 1 && size_t(file) <= lh->file_names.size()) {
    const file_entry *fe = &lh->file_names[size_t(file) - 1];
    if (fe->name[0] == '/')
      return xstrdup(fe->name);
    const char *dir = fe->dir_index == 0 ? comp_dir : file_entry_dir(lh, fe);
    if (dir != nullptr)
      return concat(dir, "/", fe->name, (char *)nullptr);
    return xstrdup(fe->name);
  }
  complaint(&symfile_complaints, _("bad file number in macro information (%d)"), file);
  return xstrprintf("<bad macro file number %d>", file);
}

namespace {

struct line_state {
  line_header *lh;
  line_program_sink *sink;
  CORE_ADDR address = 0;
  unsigned int op_index = 0;
  unsigned int file = 1;
  // Wide enough that no advance a file can hold overflows it; a row whose
  // line is out of range is not recorded.
  int64_t line = 1;
  bool is_stmt = false;
  void *last_subfile = nullptr;
  // The sequence starts at address 0 in a file with nothing loaded there:
  // the linker discarded its code (a second copy of an inline function or
  // of a template's member), so its rows describe no code at all.
  bool discarded = false;

  bool file_valid() const { return file >= 1 && file <= lh->file_names.size(); }

  void advance_line(int64_t delta) {
    // Wraps rather than overflows; a wrapped line is out of range anyway.
    line = int64_t(uint64_t(line) + uint64_t(delta));
  }
  bool line_valid() const { return line >= 0 && line <= INT_MAX; }

  // File numbers past the register's range are invalid, not truncated.
  void set_file(uint64_t n) { file = n <= UINT_MAX ? unsigned(n) : 0; }

  void advance(uint64_t operations) {
    uint64_t adv = op_index + operations;
    unsigned max_ops = lh->maximum_ops_per_instruction;
    address += CORE_ADDR((adv / max_ops) * lh->minimum_instruction_length);
    op_index = unsigned(adv % max_ops);
  }

  void switch_file() {
    file_entry *fe = &lh->file_names[file - 1];
    sink->start_subfile(fe->name, file_entry_dir(lh, fe));
  }

  void emit_row() {
    if (!file_valid()) {
      complaint(&symfile_complaints, _(".debug_line section has line data without a file"));
      return;
    }
    lh->file_names[file - 1].included_p = 1;
    if (!line_valid()) {
      complaint(&symfile_complaints, _(".debug_line section has a line number out of range"));
      return;
    }
    if (sink == nullptr || !is_stmt || discarded)
      return;
    void *current = sink->current_subfile();
    if (current != last_subfile) {
      if (last_subfile != nullptr)
        sink->record_line(last_subfile, 0, address);
      last_subfile = current;
    }
    sink->record_line(current, int(line), address);
  }
};

} // namespace

bool line_program_may_define_files(const line_header *lh) {
  // An extended opcode is a zero byte, its length and its code: every
  // DW_LNE_define_file shows as that pattern, and operands rarely do.
  const dwarf2_section_info &sec = dwarf2_per_objfile->line;
  const uint8_t *p = sec.buffer + lh->statement_program_start;
  const uint8_t *const end = sec.buffer + lh->statement_program_end;
  while (p < end) {
    const uint8_t *zero = static_cast<const uint8_t *>(memchr(p, 0, size_t(end - p)));
    if (zero == nullptr)
      return false;
    p = zero + 1;
    const uint8_t *q = p;
    while (q < end && (*q & 0x80) != 0)
      q++;
    if (q + 1 < end && q[1] == 3)
      return true;
  }
  return false;
}

// Reads LEB128 at P (below END) into *V; null past the end or past 64 bits.
static const uint8_t *scan_leb_long(const uint8_t *p, const uint8_t *end, uint64_t *v, bool is_signed) {
  uint64_t result = 0;
  unsigned shift = 0;
  uint8_t byte;
  do {
    if (p == end || shift >= 64)
      return nullptr;
    byte = *p++;
    result |= uint64_t(byte & 0x7f) << shift;
    shift += 7;
  } while (byte & 0x80);
  if (is_signed && shift < 64 && (byte & 0x40))
    result |= ~uint64_t(0) << shift;
  *v = result;
  return p;
}

// The one-byte form, by far the most common, inline.
static inline const uint8_t *scan_leb(const uint8_t *p, const uint8_t *end, uint64_t *v, bool is_signed) {
  if (p != end && *p < 0x80) {
    *v = is_signed && (*p & 0x40) ? uint64_t(*p) | ~uint64_t(0x7f) : *p;
    return p + 1;
  }
  return scan_leb_long(p, end, v, is_signed);
}

// LH's program as the scans below see it.
struct line_scan {
  const uint8_t *start, *end;
  uint64_t nfiles;
  unsigned addr_size;
};

// Whether the scans can run LH's program (one operation to an instruction,
// a line range to step by, files to mark and an address size they know),
// and where it is.
static bool start_line_scan(const line_header *lh, const dwarf2_cu *cu, line_scan *scan) {
  const unsigned addr_size = cu->header.addr_size;
  if (lh->maximum_ops_per_instruction != 1 || lh->line_range == 0 || lh->file_names.empty() ||
      (addr_size != 2 && addr_size != 4 && addr_size != 8))
    return false;
  const dwarf2_section_info &sec = dwarf2_per_objfile->line;
  *scan = {sec.buffer + lh->statement_program_start, sec.buffer + lh->statement_program_end,
           lh->file_names.size(), addr_size};
  return true;
}

enum class scanned { next, end_sequence, give_up };

// Steps P over the extended opcode after its zero byte, for the scans
// below: the end of a sequence (which marks FILE of LH, the last file
// marked becoming *MARKED), another opcode they follow (an address, of 0
// only where ZERO_OK, or a discriminator), or anything else.
static scanned scan_extended_op(const uint8_t *&p, const uint8_t *end, unsigned addr_size,
                                bool zero_ok, line_header *lh, uint64_t file, uint64_t *marked) {
  uint64_t v;
  if ((p = scan_leb(p, end, &v, false)) == nullptr || v == 0 || v > uint64_t(end - p))
    return scanned::give_up;
  const uint8_t *ext_end = p + v;
  unsigned ext = *p++;
  if (ext == 1) { // DW_LNE_end_sequence
    if (p != ext_end)
      return scanned::give_up;
    lh->file_names[file - 1].included_p = 1;
    *marked = file;
    return scanned::end_sequence;
  }
  if (ext == 2) { // DW_LNE_set_address
    if (size_t(ext_end - p) != addr_size)
      return scanned::give_up;
    bool zero = true;
    for (unsigned i = 0; i < addr_size && zero; i++)
      zero = p[i] == 0;
    if (zero && !zero_ok)
      return scanned::give_up;
  } else if (ext != 4) // DW_LNE_set_discriminator
    return scanned::give_up;
  p = ext_end;
  return scanned::next;
}

// Without a sink the program is run only for the files its rows name.  This
// marks them as the state machine below would, with no addresses and no
// subfiles, and gives up (false) at anything that machine would complain of
// or treat specially; the machine then runs the program from its start, so
// every complaint and every mark is its own.
static bool scan_line_files(line_header *lh, dwarf2_cu *cu) {
  line_scan scan;
  if (!start_line_scan(lh, cu, &scan))
    return false;
  const uint8_t *p = scan.start, *const end = scan.end;
  const unsigned opcode_base = lh->opcode_base;
  // The line advance of each special opcode.
  int line_step[256] = {};
  for (unsigned op = opcode_base; op < 256; op++)
    line_step[op] = lh->line_base + int((op - opcode_base) % lh->line_range);
  const bool zero_is_code = dwarf2_per_objfile->has_section_at_zero != 0;
  // The file register, valid throughout (a change to an invalid one gives
  // up), and the last file marked (a run of rows in one file marks it once).
  uint64_t file = 1, marked = 0;
  int64_t line = 1;
  uint64_t v;
  while (p < end) {
    file = 1;
    line = 1;
    for (;;) {
      if (p == end)
        return false;
      unsigned op = *p++;
      if (op >= opcode_base) {
        line = int64_t(uint64_t(line) + uint64_t(int64_t(line_step[op])));
      } else if ((op == 5 || op == 2) && p != end && *p < 0x80) {
        // DW_LNS_set_column or DW_LNS_advance_pc with a one-byte operand,
        // between nearly every two rows.
        p++;
        continue;
      } else if (op == 1) { // DW_LNS_copy
      } else {
        if (op == 0) {
          scanned s = scan_extended_op(p, end, scan.addr_size, zero_is_code, lh, file, &marked);
          if (s == scanned::give_up)
            return false;
          if (s == scanned::end_sequence)
            break;
          continue;
        }
        switch (op) {
        case 2: // DW_LNS_advance_pc
        case 5: // DW_LNS_set_column
          if ((p = scan_leb(p, end, &v, false)) == nullptr)
            return false;
          break;
        case 3: // DW_LNS_advance_line
          if ((p = scan_leb(p, end, &v, true)) == nullptr)
            return false;
          line = int64_t(uint64_t(line) + v);
          break;
        case 4: // DW_LNS_set_file
          if ((p = scan_leb(p, end, &v, false)) == nullptr || v < 1 || v > scan.nfiles)
            return false;
          file = v;
          break;
        case 6: // DW_LNS_negate_stmt
        case 7: // DW_LNS_set_basic_block
        case 8: // DW_LNS_const_add_pc
          break;
        case 9: // DW_LNS_fixed_advance_pc
          if (end - p < 2)
            return false;
          p += 2;
          break;
        default:
          for (unsigned i = 0; i < lh->standard_opcode_lengths[op]; i++)
            if ((p = scan_leb(p, end, &v, false)) == nullptr)
              return false;
          break;
        }
        continue;
      }
      // A row: special opcodes and DW_LNS_copy.
      if (uint64_t(line) > uint64_t(INT_MAX))
        return false;
      if (file != marked) {
        lh->file_names[file - 1].included_p = 1;
        marked = file;
      }
    }
  }
  return true;
}

// scan_line_files when no complaint can be printed.  A line out of range
// and an address of 0 change no mark, so lines are not tracked and such
// programs need no second run; the opcodes go by a table of what each
// one is followed by.
static bool scan_line_files_quietly(line_header *lh, dwarf2_cu *cu) {
  line_scan scan;
  if (!start_line_scan(lh, cu, &scan))
    return false;
  const uint8_t *p = scan.start, *const end = scan.end;
  enum : uint8_t { ROW, NOTHING, ULEB, SLEB, SET_FILE, FIXED, EXTENDED, OPERANDS };
  uint8_t kind[256];
  for (unsigned op = 0; op < 256; op++) {
    if (op >= lh->opcode_base)
      kind[op] = ROW;
    else
      switch (op) {
      case 0: kind[op] = EXTENDED; break;
      case 1: kind[op] = ROW; break;                  // DW_LNS_copy
      case 2: case 5: kind[op] = ULEB; break;         // advance_pc, set_column
      case 3: kind[op] = SLEB; break;                 // advance_line
      case 4: kind[op] = SET_FILE; break;
      case 6: case 7: case 8: kind[op] = NOTHING; break;
      case 9: kind[op] = FIXED; break;                // fixed_advance_pc
      default: kind[op] = lh->standard_opcode_lengths[op] == 0 ? NOTHING : OPERANDS; break;
      }
  }
  uint64_t file = 1, marked = 0, v;
  while (p < end) {
    file = 1;
    for (;;) {
      if (p == end)
        return false;
      unsigned op = *p++;
      switch (kind[op]) {
      case ROW:
        if (file != marked) {
          lh->file_names[file - 1].included_p = 1;
          marked = file;
        }
        continue;
      case NOTHING:
        continue;
      case ULEB:
        if (p != end && *p < 0x80) {
          p++;
          continue;
        }
        if ((p = scan_leb(p, end, &v, false)) == nullptr)
          return false;
        continue;
      case SLEB:
        if ((p = scan_leb(p, end, &v, true)) == nullptr)
          return false;
        continue;
      case SET_FILE:
        if ((p = scan_leb(p, end, &v, false)) == nullptr || v < 1 || v > scan.nfiles)
          return false;
        file = v;
        continue;
      case FIXED:
        if (end - p < 2)
          return false;
        p += 2;
        continue;
      case OPERANDS:
        for (unsigned i = 0; i < lh->standard_opcode_lengths[op]; i++)
          if ((p = scan_leb(p, end, &v, false)) == nullptr)
            return false;
        continue;
      default:
        break;
      }
      // An extended opcode.
      scanned s = scan_extended_op(p, end, scan.addr_size, true, lh, file, &marked);
      if (s == scanned::give_up)
        return false;
      if (s == scanned::end_sequence)
        break;
    }
  }
  return true;
}

void dwarf_decode_lines_1(line_header *lh, const char *, oxl *abfd, dwarf2_cu *cu, line_program_sink *sink) {
  if (sink == nullptr &&
      (complaints_shown() ? scan_line_files(lh, cu) : scan_line_files_quietly(lh, cu)))
    return;
  const dwarf2_section_info &sec = dwarf2_per_objfile->line;
  oxl_cursor c(sec.buffer, lh->statement_program_end, abfd_big_endian(abfd));
  c.seek(lh->statement_program_start);
  CORE_ADDR baseaddr = 0;
  objfile *objfile = cu->objfile;
  if (objfile != nullptr && objfile->sect_index_text >= 0 && objfile->section_offsets != nullptr)
    baseaddr = ANOFFSET(objfile->section_offsets, objfile->sect_index_text);
  // A line range of 0 cannot step: the program is mangled.
  if (lh->line_range == 0) {
    complaint(&symfile_complaints, _("mangled .debug_line section"));
    return;
  }
  line_state st;
  st.lh = lh;
  st.sink = sink;
  // The unit's main subfile, which the builder gives its symtab itself.
  void *main_subfile = sink != nullptr ? sink->current_subfile() : nullptr;
  while (!c.at_end()) {
    st.address = 0;
    st.op_index = 0;
    st.file = 1;
    st.line = 1;
    st.is_stmt = lh->default_is_stmt != 0;
    st.discarded = false;
    if (sink != nullptr && !lh->file_names.empty())
      st.switch_file();
    bool end_sequence = false;
    while (!end_sequence) {
      if (c.at_end()) {
        complaint(&symfile_complaints, _(".debug_line section has line program sequence without an end"));
        break;
      }
      unsigned op_code = c.u8();
      if (op_code >= lh->opcode_base) {
        unsigned adjusted = op_code - lh->opcode_base;
        st.advance(adjusted / lh->line_range);
        st.advance_line(lh->line_base + int(adjusted % lh->line_range));
        if (!st.file_valid())
          complaint(&symfile_complaints, _(".debug_line section has line data without a file"));
        else if (st.op_index == 0)
          st.emit_row();
        continue;
      }
      switch (op_code) {
      case 0: {
        uint64_t len = c.uleb();
        size_t end = c.pos() + size_t(len > c.remaining() ? c.remaining() + 1 : len);
        unsigned extended_op = c.u8();
        switch (extended_op) {
        case 1: // DW_LNE_end_sequence
          end_sequence = true;
          break;
        case 2: { // DW_LNE_set_address
          CORE_ADDR raw = read_address(c, cu);
          if (raw == 0 && !dwarf2_per_objfile->has_section_at_zero) {
            if (!st.discarded)
              complaint(&symfile_complaints, _(".debug_line address at offset 0x%lx is 0"),
                        static_cast<unsigned long>(c.pos()));
            st.discarded = true;
          }
          st.address = raw + baseaddr;
          st.op_index = 0;
          break;
        }
        case 3: { // DW_LNE_define_file
          file_entry fe{};
          fe.name = c.c_str();
          fe.dir_index = dir_index_of(c.uleb());
          fe.mod_time = unsigned(c.uleb());
          fe.length = unsigned(c.uleb());
          if (c.ok() && fe.name != nullptr)
            lh->file_names.push_back(fe);
          break;
        }
        case 4: // DW_LNE_set_discriminator
          if (end <= lh->statement_program_end && end >= c.pos())
            c.seek(end);
          else
            c.fail();
          break;
        default:
          complaint(&symfile_complaints, _("mangled .debug_line section"));
          return;
        }
        if (!c.ok() || c.pos() != end) {
          complaint(&symfile_complaints, _("mangled .debug_line section"));
          return;
        }
        break;
      }
      case 1: // DW_LNS_copy
        st.emit_row();
        break;
      case 2: // DW_LNS_advance_pc
        st.advance(c.uleb());
        break;
      case 3: // DW_LNS_advance_line
        st.advance_line(c.sleb());
        break;
      case 4: // DW_LNS_set_file
        st.set_file(c.uleb());
        if (!st.file_valid())
          complaint(&symfile_complaints, _(".debug_line section has line data without a file"));
        else if (sink != nullptr) {
          st.last_subfile = sink->current_subfile();
          st.switch_file();
        }
        break;
      case 5: // DW_LNS_set_column
        c.uleb();
        break;
      case 6: // DW_LNS_negate_stmt
        st.is_stmt = !st.is_stmt;
        break;
      case 7: // DW_LNS_set_basic_block
        break;
      case 8: // DW_LNS_const_add_pc
        st.advance((255u - lh->opcode_base) / lh->line_range);
        break;
      case 9: // DW_LNS_fixed_advance_pc
        st.address += c.u16();
        st.op_index = 0;
        break;
      default:
        for (unsigned i = 0; i < lh->standard_opcode_lengths[op_code]; i++)
          c.uleb();
        break;
      }
      if (!c.ok()) {
        complaint(&symfile_complaints, _(".debug_line section has line program sequence without an end"));
        break;
      }
    }
    // The end of a sequence, or of a program that lacked one.
    if (!st.file_valid())
      complaint(&symfile_complaints, _(".debug_line section has line data without a file"));
    else {
      lh->file_names[st.file - 1].included_p = 1;
      if (sink != nullptr && !st.discarded)
        sink->record_line(sink->current_subfile(), 0, st.address);
    }
    if (!c.ok())
      break;
  }
  if (sink != nullptr)
    for (file_entry &fe : lh->file_names) {
      sink->start_subfile(fe.name, file_entry_dir(lh, &fe));
      sink->finish_file(&fe, main_subfile);
    }
}
