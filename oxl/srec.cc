// Motorola S-records, plain ("srec") and with symbol lines ("symbolsrec").
// Reading makes one section per run of contiguous data records; writing
// sorts the pieces by address and picks S1, S2 or S3 by the highest
// address written.
#include <cstdio>
#include <cstring>

#include "libmerrow/libmerrow.h"
#include "oxl/internal.h"
#include "oxl/linker.h"
#include "oxl/simple.h"
#include "oxl/targets.h"

// Turns S-record text into sections and symbols, and section contents back into S-record text, for
// two target vectors that differ just in their format check and final write. Recognizing a file
// runs one scan that makes the sections, the symbol list and the start address and verifies the
// checksums of data and terminator records. Data bytes are decoded later, on the first request for
// a section's contents, and kept on that section. For output, contents are first gathered into a
// sorted list, and the records are produced in one pass when the file is finished. The state for
// both directions hangs off format_data.
unsigned int Chunk = 16;
bool S3Forced = false;

namespace {

// A symbol as scanned, kept in file order. Conversion to oxl_symbol waits until
// srec_canonicalize_symtab is called.
struct srec_symbol_entry {
  srec_symbol_entry *next;
  const char *name;
  oxl_vma val;
};

struct srec_file_data {
  hex_data_list list;
  // Data record type to write, 1 to 3. It starts at 1 and is raised, not lowered, as contents
  // arrive, so one type covers the whole file.
  int type;
  srec_symbol_entry *symbols;
  srec_symbol_entry *symtail;
  // Built by the first srec_canonicalize_symtab call and reused, so later calls hand out the same
  // symbol pointers.
  oxl_symbol *csymbols;
};

srec_file_data *tdata(oxl *abfd) { return static_cast<srec_file_data *>(abfd->format_data); }

// Runs hex_init once. object_p tests digits before it reaches srec_mkobject, so both call this.
void srec_init() {
  static bool inited = false;
  if (!inited) {
    inited = true;
    hex_init();
  }
}

bool is_hex(uint8_t c) { return hex_p(c); }

bool srec_mkobject(oxl *abfd) {
  srec_init();
  // Zeroed memory matters: an empty list, a null symtail and a null csymbols are what the later
  // code tests for.
  srec_file_data *t = static_cast<srec_file_data *>(oxl_zalloc(abfd, sizeof(srec_file_data)));
  if (!t) return false;
  t->type = 1;
  abfd->format_data = t;
  return true;
}

// Reports the byte and sets the error; returning false is left to the caller.
void bad_byte(oxl *abfd, unsigned int lineno, uint8_t c) {
  (*_oxl_error_handler)(_("%B:%d: Unexpected character `%s' in S-record file\n"), abfd, int(lineno),
                        _oxl_simple_char_text(c).c_str());
  oxl_set_error(oxl_error_bad_value);
}

// Appends at the tail to keep file order. The name is copied because the file's bytes have no zero
// after it. symbol_count grows with the list, and srec_canonicalize_symtab sizes its array by it.
bool new_symbol(oxl *abfd, const uint8_t *name, size_t len, oxl_vma val) {
  srec_symbol_entry *n = static_cast<srec_symbol_entry *>(oxl_alloc(abfd, sizeof(srec_symbol_entry)));
  char *copy = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(len + 1)));
  if (!n || !copy) return false;
  memcpy(copy, name, len);
  copy[len] = 0;
  n->name = copy;
  n->val = val;
  n->next = nullptr;
  srec_file_data *t = tdata(abfd);
  if (t->symtail) t->symtail->next = n;
  else t->symbols = n;
  t->symtail = n;
  abfd->symbol_count++;
  return true;
}

bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }
bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The address width of a data or terminator record type, 0 for others.
unsigned int address_width(uint8_t type) {
  // Data and terminator types pair up by width: S1 with S9, S2 with S8, S3 with S7. Each pair adds
  // up to ten, which internal_write uses to pick the terminator.
  switch (type) {
  case '0': case '1': case '5': case '9': return 2;
  case '2': case '8': return 3;
  case '3': case '7': return 4;
  default: return 0;
  }
}

// Dispatches on the first character of each line or record. sec is the section being extended;
// while it is null, the next data record opens a new one.
bool srec_scan(oxl *abfd) {
  const uint8_t *p;
  size_t n;
  if (!_oxl_simple_bytes(abfd, &p, &n)) return false;
  size_t i = 0;
  unsigned int lineno = 1;
  oxl_section *sec = nullptr;
  auto truncated = [&]() {
    oxl_set_error(oxl_error_file_truncated);
    return false;
  };
  while (i < n) {
    uint8_t c = p[i++];
    // Anything but a record or a line end breaks the run, even if the next address would be
    // contiguous. srec_read_section relies on this, as it steps over line ends alone between
    // records.
    if (c != 'S' && c != '\r' && c != '\n') sec = nullptr;
    switch (c) {
    case '\n': lineno++; break;
    case '\r': break;
    // A line starting with '$', such as "$$ name", is skipped whole, but it must end in a newline.
    case '$': {
      while (i < n && p[i] != '\n') i++;
      if (i >= n) return truncated();
      i++;
      lineno++;
      break;
    }
    // A symbol line holds one or more pairs of name and value. In "  main $1000" the name is
    // "main", the '$' is passed over and the value becomes 0x1000.
    case ' ': {
      for (;;) {
        while (i < n && is_blank(p[i])) i++;
        if (i >= n) return truncated();
        if (p[i] == '\n') {
          i++;
          lineno++;
          break;
        }
        // A following '\n' is left for the outer loop, which counts the line.
        if (p[i] == '\r') {
          i++;
          break;
        }
        size_t name = i;
        while (i < n && !is_space(p[i])) i++;
        if (i >= n) return truncated();
        size_t namelen = i - name;
        while (i < n && is_blank(p[i])) i++;
        if (i >= n) return truncated();
        if (p[i] == '$') {
          i++;
          if (i >= n) return truncated();
        }
        // With no digits the value is 0; with more digits than oxl_vma holds, the high ones are
        // shifted out.
        oxl_vma val = 0;
        while (i < n && is_hex(p[i])) val = (val << 4) | hex_value(p[i++]);
        // A symbol line needs something after its last value, so a file that ends right there
        // counts as truncated.
        if (i >= n) return truncated();
        if (!new_symbol(abfd, p + name, namelen, val)) return false;
        c = p[i];
        // Another pair may follow on the same line; the top of the loop skips the blanks.
        if (is_blank(c)) continue;
        if (c == '\n') {
          i++;
          lineno++;
          break;
        }
        if (c == '\r') {
          i++;
          break;
        }
        bad_byte(abfd, lineno, c);
        return false;
      }
      break;
    }
    case 'S': {
      // The index of the 'S' itself. It becomes the section's file position, from which
      // srec_read_section starts again.
      file_ptr pos = file_ptr(i - 1);
      // The type and two count digits must be there. Since i never exceeds n, the subtraction
      // cannot wrap.
      if (n - i < 3) return truncated();
      uint8_t type = p[i];
      if (!is_hex(p[i + 1])) {
        bad_byte(abfd, lineno, p[i + 1]);
        return false;
      }
      if (!is_hex(p[i + 2])) {
        bad_byte(abfd, lineno, p[i + 2]);
        return false;
      }
      unsigned int bytes = hex2(p + i + 1);
      i += 3;
      // The count is in bytes and each takes two digits: a count of 13 hex is 19 bytes, or 38
      // characters.
      if (n - i < size_t(bytes) * 2) return truncated();
      const uint8_t *data = p + i;
      i += size_t(bytes) * 2;
      unsigned int aw = address_width(type);
      // Header and count records carry no section data. They end the current run, and their
      // checksum is not verified.
      if (type == '0' || type == '5') {
        sec = nullptr;
        break;
      }
      if (aw == 0) break; // not a digit, S4, S6: skipped
      // The count covers the address and the checksum.
      if (bytes < aw + 1) {
        // data[-2] is the first of the two count digits, the field that is too small.
        bad_byte(abfd, lineno, data[-2]);
        return false;
      }
      uint64_t address = 0;
      for (unsigned int k = 0; k < aw; k++) address = address << 8 | hex2(data + 2 * k);
      // The sum covers the count, address and data, and the checksum is the complement of its low
      // byte. For "S10500100102E7" it is 05+00+10+01+02 = 18 hex, and FF-18 = E7.
      unsigned int sum = bytes;
      for (unsigned int k = 0; k + 1 < bytes; k++) sum += hex2(data + 2 * k);
      unsigned int check = hex2(data + 2 * (bytes - 1));
      bool good = ((255 - (sum & 0xff)) & 0xff) == check;
      if (type == '1' || type == '2' || type == '3') {
        unsigned int len = bytes - 1 - aw;
        // Worked out in 64 bits, so data may end exactly at the top of the 32-bit space but not
        // pass it.
        if (address + len > 0x100000000ull) {
          // The data would run past the end of the address space.
          oxl_set_error(oxl_error_bad_value);
          return false;
        }
        // A record extends the section when it starts right at its end: 16 bytes at 0 followed by
        // a record at 0x10 make one section of both. A gap or a step back opens a new one.
        if (sec && uint64_t(sec->vma) + sec->size == address) {
          sec->size += len;
        } else {
          sec = _oxl_simple_new_section(abfd, oxl_vma(address), len, pos);
          if (!sec) return false;
        }
      } else {
        abfd->start_address = oxl_vma(address);
      }
      if (!good) {
        (*_oxl_error_handler)(_("%B:%d: Bad checksum in S-record file\n"), abfd, int(lineno));
        oxl_set_error(oxl_error_bad_value);
        return false;
      }
      // A terminator (S7, S8 or S9) ends the scan, and whatever follows it is not looked at.
      if (type >= '7') return true;
      break;
    }
    default: bad_byte(abfd, lineno, c); return false;
    }
  }
  return true;
}

// Checks the first four bytes before allocating anything, then scans the file. On failure the
// earlier format_data is put back, so the caller finds the pointer it had before.
const oxl_target *object_p(oxl *abfd, bool symbols) {
  srec_init();
  uint8_t b[4];
  if (oxl_seek(abfd, 0, SEEK_SET) != 0 || oxl_bread(b, 4, abfd) != 4) return nullptr;
  bool ok = symbols ? (b[0] == '$' && b[1] == '$')
                    : (b[0] == 'S' && is_hex(b[1]) && is_hex(b[2]) && is_hex(b[3]));
  if (!ok) {
    oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  void *hold = abfd->format_data;
  if (!srec_mkobject(abfd)) {
    abfd->format_data = hold;
    return nullptr;
  }
  void *made = abfd->format_data;
  if (!srec_scan(abfd)) {
    oxl_release(abfd, made);
    abfd->format_data = hold;
    return nullptr;
  }
  if (abfd->symbol_count > 0) abfd->flags |= HAS_SYMBOLS;
  return abfd->target;
}

const oxl_target *srec_object_p(oxl *abfd) { return object_p(abfd, false); }
const oxl_target *symbolsrec_object_p(oxl *abfd) { return object_p(abfd, true); }

// Reads the run of records of one section, never storing past its size.
bool srec_read_section(oxl *abfd, oxl_section *section, uint8_t *contents) {
  const uint8_t *p;
  size_t n, i;
  if (!_oxl_simple_section_start(abfd, section, &p, &n, &i)) return false;
  oxl_size_type sofar = 0;
  while (i < n && sofar < section->size) {
    uint8_t c = p[i++];
    if (c == '\r' || c == '\n') continue;
    // The scan closes a section at any such character, so meeting one before the section is full
    // means that the two passes disagree.
    if (c != 'S') {
      oxl_assert(__FILE__, __LINE__);
      break;
    }
    if (n - i < 3) {
      oxl_set_error(oxl_error_file_truncated);
      return false;
    }
    uint8_t type = p[i];
    if (!is_hex(p[i + 1]) || !is_hex(p[i + 2])) {
      oxl_assert(__FILE__, __LINE__);
      break;
    }
    unsigned int bytes = hex2(p + i + 1);
    i += 3;
    if (n - i < size_t(bytes) * 2) {
      oxl_set_error(oxl_error_file_truncated);
      return false;
    }
    const uint8_t *data = p + i;
    i += size_t(bytes) * 2;
    if (type != '1' && type != '2' && type != '3') break;
    unsigned int aw = address_width(type);
    if (bytes < aw + 1) break;
    uint64_t address = 0;
    for (unsigned int k = 0; k < aw; k++) address = address << 8 | hex2(data + 2 * k);
    // The record must continue exactly where the previous one stopped, or it belongs to another
    // section.
    if (address != uint64_t(section->vma) + sofar) break;
    unsigned int len = bytes - 1 - aw;
    // Keeps the store inside the caller's buffer, which is section->size bytes long.
    if (len > section->size - sofar) len = section->size - sofar;
    for (unsigned int k = 0; k < len; k++) contents[sofar + k] = uint8_t(hex2(data + 2 * (aw + k)));
    sofar += len;
  }
  // Bytes that were not reached keep the zeros the caller's buffer was allocated with.
  if (sofar != section->size) oxl_assert(__FILE__, __LINE__);
  return true;
}

bool srec_get_section_contents(oxl *abfd, oxl_section *section, void *location, file_ptr offset,
                               oxl_size_type count) {
  if (count == 0) return true;
  // A negative offset is refused first, since the cast to unsigned would make it huge.
  if (offset < 0 || uint64_t(offset) + count > section->size) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  if (!section->format_data) {
    uint8_t *contents = static_cast<uint8_t *>(oxl_zalloc(abfd, section->size ? section->size : 1));
    if (!contents) return false;
    if (!srec_read_section(abfd, section, contents)) return false;
    // Kept only after a full decode, so a failed read is tried again on the next call.
    section->format_data = contents;
  }
  memcpy(location, static_cast<uint8_t *>(section->format_data) + offset, count);
  return true;
}

// Queues the bytes and widens the record type if needed. Nothing is written to the file until
// internal_write runs.
bool srec_set_section_contents(oxl *abfd, oxl_section *section, const void *location, file_ptr offset,
                               oxl_size_type count) {
  srec_file_data *t = tdata(abfd);
  hex_data_entry *made;
  if (!_oxl_hex_collect(abfd, &t->list, section, location, offset, count, &made)) return false;
  if (!made) return true;
  // One past the last address. Data ending at 0xffff gives 0x10000 and still fits S1; one byte
  // more needs S2, and anything past 0x1000000 needs S3.
  uint64_t end = uint64_t(section->lma) + uint64_t(offset) + count;
  if (S3Forced || end > 0x1000000 || end > 0xffffffffull) t->type = 3;
  else if (end > 0x10000 && t->type < 2) t->type = 2;
  return true;
}

// One record: type, count, address of the given width, data, checksum.
bool write_record(oxl *abfd, int type, oxl_vma address, const uint8_t *data, unsigned int len) {
  static const unsigned int widths[10] = {2, 2, 3, 4, 0, 2, 0, 4, 3, 2};
  unsigned int aw = widths[type];
  std::string s = "S";
  s += char('0' + type);
  // The count takes in the address, the data and the checksum byte: 16 data bytes in an S1 record
  // give 16+2+1 = 19, written "13".
  unsigned int count = len + aw + 1;
  unsigned int sum = count;
  put_hex2(s, count);
  // Address bytes go out most significant first, whatever the target's byte order.
  for (int k = int(aw) - 1; k >= 0; k--) {
    unsigned int b = (address >> (8 * k)) & 0xff;
    put_hex2(s, b);
    sum += b;
  }
  for (unsigned int k = 0; k < len; k++) {
    put_hex2(s, data[k]);
    sum += data[k];
  }
  put_hex2(s, 255 - (sum & 0xff));
  s += "\r\n";
  return _oxl_simple_write(abfd, s);
}

// Writes a "$$" line with the file name, one indented line per symbol and a closing "$$" line, the
// shapes srec_scan skips or parses.
bool write_symbols(oxl *abfd) {
  const char *fname = abfd->filename ? abfd->filename : "";
  if (!_oxl_simple_write(abfd, std::string("$$ ") + fname + "\r\n")) return false;
  for (unsigned int i = 0; i < abfd->symbol_count; i++) {
    oxl_symbol *s = abfd->symbols[i];
    if (!s || oxl_is_local_label(abfd, s) || (s->flags & SYM_DEBUGGING)) continue;
    // Symbol values are relative to their section. Adding the output section's lma gives load
    // addresses, the same kind the data records use.
    oxl_vma value = s->value;
    if (s->section) {
      value += s->section->output_offset;
      if (s->section->output_section) value += s->section->output_section->lma;
    }
    char buf[16];
    snprintf(buf, sizeof buf, "%x", unsigned(value));
    if (!_oxl_simple_write(abfd, std::string("  ") + s->name + " $" + buf + "\r\n")) return false;
  }
  return _oxl_simple_write(abfd, "$$ \r\n");
}

// Fixes the order of the output: symbol lines if wanted, the S0 header, the data records, then the
// terminator.
bool internal_write(oxl *abfd, bool symbols) {
  srec_file_data *t = tdata(abfd);
  // The symbols go first because symbolsrec is recognized by "$$" at the very start of the file.
  if (symbols && abfd->symbol_count && abfd->symbols && !write_symbols(abfd)) return false;
  const char *fname = abfd->filename ? abfd->filename : "";
  size_t hlen = strlen(fname);
  if (hlen > 40) hlen = 40;
  if (!write_record(abfd, 0, 0, reinterpret_cast<const uint8_t *>(fname), unsigned(hlen))) return false;
  unsigned int octets = oxl_octets_per_byte(abfd);
  if (octets == 0) octets = 1;
  for (hex_data_entry *e = t->list.head; e; e = e->next) {
    // The one-byte count must hold data, address and checksum. For S3 that leaves 250 data bytes,
    // as 250+4+1 = 255; for S1 it leaves 252.
    unsigned int limit = 253u - unsigned(t->type);
    // The adjusted value is stored back in the shared Chunk and so stays in force for later files.
    // Zero becomes 1, or the loop below would not advance.
    Chunk = Chunk == 0 ? 1 : (Chunk < limit ? Chunk : limit);
    for (oxl_size_type done = 0; done < e->size;) {
      unsigned int len = e->size - done < Chunk ? unsigned(e->size - done) : Chunk;
      if (!write_record(abfd, t->type, (e->where + done) / octets, e->data + done, len)) return false;
      done += len;
    }
  }
  // 10 - type gives S9 after S1, S8 after S2 and S7 after S3, so the start address has the same
  // width as the data addresses.
  return write_record(abfd, 10 - t->type, abfd->start_address, nullptr, 0);
}

bool srec_write_object_contents(oxl *abfd) { return internal_write(abfd, false); }
bool symbolsrec_write_object_contents(oxl *abfd) { return internal_write(abfd, true); }

// One slot more than there are symbols, for the closing null.
long srec_get_symtab_upper_bound(oxl *abfd) { return long((abfd->symbol_count + 1) * sizeof(oxl_symbol *)); }

long srec_canonicalize_symtab(oxl *abfd, oxl_symbol **alocation) {
  srec_file_data *t = tdata(abfd);
  unsigned int count = abfd->symbol_count;
  if (t && !t->csymbols && count) {
    oxl_symbol *c = static_cast<oxl_symbol *>(oxl_alloc2(abfd, count, sizeof(oxl_symbol)));
    if (!c) return -1;
    unsigned int k = 0;
    for (srec_symbol_entry *s = t->symbols; s && k < count; s = s->next, k++) {
      c[k].owner = abfd;
      c[k].name = s->name;
      c[k].value = s->val;
      c[k].flags = SYM_GLOBAL;
      // The format gives a symbol a plain value and no section, so each one is placed in the
      // absolute section.
      c[k].section = oxl_abs_section;
      c[k].udata.p = nullptr;
    }
    t->csymbols = c;
  }
  for (unsigned int k = 0; k < count; k++) alocation[k] = &t->csymbols[k];
  alocation[count] = nullptr;
  return long(count);
}

void srec_print_symbol(oxl *abfd, void *afile, oxl_symbol *symbol, int how) {
  FILE *file = static_cast<FILE *>(afile);
  if (how == 0) {
    fprintf(file, "%s", symbol->name);
    return;
  }
  oxl_print_symbol_vandf(abfd, file, symbol);
  fprintf(file, " %-5s %s", symbol->section ? symbol->section->name : "", symbol->name);
}

void srec_get_symbol_info(oxl *, oxl_symbol *symbol, oxl_syminfo *ret) { oxl_symbol_info(symbol, ret); }
int sizeof_headers(oxl *, oxl_link_info *) { return 0; }

// Builds either vector. Recognition and the final write depend on symbols; the other slots are
// shared.
oxl_target srec_target(const char *name, bool symbols) {
  oxl_target t = _oxl_simple_target(name, oxl_target_srec_flavour, 0x1bf, 0x177);
  _oxl_target_set_generic_link_ops(&t);
  t.check_format[oxl_object] = symbols ? symbolsrec_object_p : srec_object_p;
  t.set_format[oxl_object] = srec_mkobject;
  t.write_contents[oxl_object] = symbols ? symbolsrec_write_object_contents : srec_write_object_contents;
  t.get_section_contents = srec_get_section_contents;
  t.get_symtab_upper_bound = srec_get_symtab_upper_bound;
  t.canonicalize_symtab = srec_canonicalize_symtab;
  t.print_symbol = srec_print_symbol;
  t.get_symbol_info = srec_get_symbol_info;
  t.set_section_contents = srec_set_section_contents;
  t.sizeof_headers = sizeof_headers;
  return t;
}

} // namespace

const oxl_target oxl_srec_vec = srec_target("srec", false);
const oxl_target oxl_symbolsrec_vec = srec_target("symbolsrec", true);
