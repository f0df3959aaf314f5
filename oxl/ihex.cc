// Intel hex: data records with extended segment and extended linear
// address records, start-address records and the end record.
#include <cstdio>
#include <cstring>

#include "libmerrow/libmerrow.h"
#include "oxl/internal.h"
#include "oxl/linker.h"
#include "oxl/simple.h"
#include "oxl/targets.h"

namespace {

// Turns hex text into sections and sections back into hex text. A probe looks at the first nine
// characters, then a full scan checks the records and makes sections that remember only where
// their first data record starts. Contents are decoded on the first request and kept in the
// section's format_data. For output, pieces gather in the list held here and are turned into
// records when the object is written, so contents and start address must be set before that. The
// target vector at the end ties these routines to the library.
struct ihex_file_data {
  hex_data_list list;
};

constexpr size_t CHUNK = 16;

void ihex_init() {
  static bool inited = false;
  if (!inited) {
    inited = true;
    hex_init();
  }
}


// Serves both as the set_format entry and as a step of the probe. The zeroed storage leaves the
// list head null, which the writer's loop takes as no data.
bool ihex_mkobject(oxl *abfd) {
  ihex_file_data *t = static_cast<ihex_file_data *>(oxl_zalloc(abfd, sizeof(ihex_file_data)));
  if (!t) return false;
  abfd->format_data = t;
  return true;
}

void bad_byte(oxl *abfd, unsigned int lineno, uint8_t c) {
  (*_oxl_error_handler)(_("%B:%d: unexpected character `%s' in Intel Hex file"), abfd, int(lineno),
                        _oxl_simple_char_text(c).c_str());
  oxl_set_error(oxl_error_bad_value);
}

// Returns false so that a caller can report and fail in one return statement.
bool bad_value(oxl *abfd, const char *format, unsigned int lineno) {
  (*_oxl_error_handler)(format, abfd, lineno);
  oxl_set_error(oxl_error_bad_value);
  return false;
}

// Each pass of the loop takes one line-end character or one whole record. A record is used only
// after its digits and checksum have been checked, which is why ihex_read_section can decode again
// without testing either.
bool ihex_scan(oxl *abfd) {
  const uint8_t *p;
  size_t n;
  if (!_oxl_simple_bytes(abfd, &p, &n)) return false;
  uint64_t segbase = 0, extbase = 0;
  oxl_vma start = 0;
  oxl_section *sec = nullptr;
  unsigned int lineno = 1;
  size_t i = 0;
  while (i < n) {
    uint8_t c = p[i++];
    if (c == '\r') continue;
    if (c == '\n') {
      lineno++;
      continue;
    }
    if (c != ':') {
      bad_byte(abfd, lineno, c);
      return false;
    }
    // The offset of the colon itself, since i has already moved past it; ihex_read_section expects
    // to start at a colon.
    file_ptr pos = file_ptr(i - 1);
    if (n - i < 8) {
      oxl_set_error(oxl_error_file_truncated);
      return false;
    }
    for (size_t k = 0; k < 8; k++)
      if (!hex_p(p[i + k])) {
        bad_byte(abfd, lineno, p[i + k]);
        return false;
      }
    unsigned int len = hex2(p + i);
    unsigned int addr = hex2(p + i + 2) << 8 | hex2(p + i + 4);
    unsigned int type = hex2(p + i + 6);
    i += 8;
    // Two digits for each data byte plus two for the checksum: a 16-byte record has 34 characters
    // left here.
    size_t chars = size_t(len) * 2 + 2;
    if (n - i < chars) {
      oxl_set_error(oxl_error_file_truncated);
      return false;
    }
    for (size_t k = 0; k < chars; k++)
      if (!hex_p(p[i + k])) {
        bad_byte(abfd, lineno, p[i + k]);
        return false;
      }
    const uint8_t *data = p + i;
    i += chars;
    unsigned int chksum = len + (addr & 0xff) + (addr >> 8) + type;
    for (unsigned int k = 0; k < len; k++) chksum += hex2(data + 2 * k);
    // The checksum makes all bytes of a record sum to zero modulo 256. An end record with length
    // 0, address 0 and type 1 sums to 1, so 0xff is expected.
    unsigned int expected = (-chksum) & 0xff;
    unsigned int found = hex2(data + 2 * len);
    if (expected != found) {
      (*_oxl_error_handler)(_("%B:%u: bad checksum in Intel Hex file (expected %u, found %u)"), abfd, lineno,
                            expected, found);
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
    switch (type) {
    case 0: {
      uint64_t full = extbase + segbase + addr;
      if (full + len > 0x100000000ull) {
        // The data would run past the end of the address space.
        oxl_set_error(oxl_error_bad_value);
        return false;
      }
      // Only a record that continues exactly where the last one ended extends the section. Address
      // and start records reset sec, so a section's bytes lie in an unbroken run of data records,
      // as ihex_read_section requires. An empty record never makes a section.
      if (sec && uint64_t(sec->vma) + sec->size == full) {
        sec->size += len;
      } else if (len > 0) {
        sec = _oxl_simple_new_section(abfd, oxl_vma(full), len, pos);
        if (!sec) return false;
      }
      break;
    }
    case 1:
      // The end record's own address serves as the start address only when no earlier record gave
      // a nonzero one. Whatever follows this record is not looked at.
      if (start == 0) start = addr;
      abfd->start_address = start;
      return true;
    case 2:
      if (len != 2) return bad_value(abfd, _("%B:%u: bad extended address record length in Intel Hex file"), lineno);
      // The value counts 16-byte paragraphs: data bytes 12 34 give a base of 0x12340.
      segbase = uint64_t(hex2(data) << 8 | hex2(data + 2)) << 4;
      sec = nullptr;
      break;
    case 3:
      if (len != 4) return bad_value(abfd, _("%B:%u: bad extended start address length in Intel Hex file"), lineno);
      // Segment times 16 plus offset: data bytes 10 00 00 20 add 0x10020.
      start += oxl_vma((hex2(data) << 8 | hex2(data + 2)) << 4) + oxl_vma(hex2(data + 4) << 8 | hex2(data + 6));
      sec = nullptr;
      break;
    case 4:
      if (len != 2)
        return bad_value(abfd, _("%B:%u: bad extended linear address record length in Intel Hex file"), lineno);
      // The value is the upper half of a 32-bit address: data bytes 08 00 give 0x08000000. segbase
      // stays in force and is still added to each data address.
      extbase = uint64_t(hex2(data) << 8 | hex2(data + 2)) << 16;
      sec = nullptr;
      break;
    case 5:
      if (len != 2 && len != 4)
        return bad_value(abfd, _("%B:%u: bad extended linear start address length in Intel Hex file"), lineno);
      if (len == 2) start += oxl_vma((hex2(data) << 8 | hex2(data + 2)) << 16);
      else
        start = oxl_vma(hex2(data)) << 24 | oxl_vma(hex2(data + 2)) << 16 | oxl_vma(hex2(data + 4)) << 8 |
                oxl_vma(hex2(data + 6));
      sec = nullptr;
      break;
    default:
      (*_oxl_error_handler)(_("%B:%u: unrecognized ihex type %u in Intel Hex file"), abfd, lineno, type);
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
    abfd->start_address = start;
  }
  // Reached when the data ends without an end record, which is accepted.
  abfd->start_address = start;
  return true;
}

const oxl_target *ihex_object_p(oxl *abfd) {
  ihex_init();
  uint8_t b[9];
  if (oxl_seek(abfd, 0, SEEK_SET) != 0) return nullptr;
  // A file too short for one record header is simply not this format. A read clamped at the end of
  // an archive member may come back short with no error set, hence the no_error case; other
  // errors, such as a failed system call, stay as they are.
  if (oxl_bread(b, 9, abfd) != 9) {
    if (oxl_get_error() == oxl_error_file_truncated || oxl_get_error() == oxl_error_no_error ||
        oxl_get_error() == oxl_error_wrong_format)
      oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  bool ok = b[0] == ':';
  for (int k = 1; k < 9 && ok; k++) ok = hex_p(b[k]);
  // The two type digits sit at offset 7, after the colon, length and address. The limit of 5
  // matches the types ihex_scan handles.
  if (!ok || hex2(b + 7) > 5) {
    oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  // Kept so that a failed probe hands the record back with its earlier format_data.
  void *hold = abfd->format_data;
  if (!ihex_mkobject(abfd)) {
    abfd->format_data = hold;
    return nullptr;
  }
  void *made = abfd->format_data;
  abfd->start_address = 0;
  if (!ihex_scan(abfd)) {
    oxl_release(abfd, made);
    abfd->format_data = hold;
    return nullptr;
  }
  return abfd->target;
}

// Decodes the run of data records from the section's first one until size bytes are filled. A
// section of size zero succeeds without reading a record.
bool ihex_read_section(oxl *abfd, oxl_section *section, uint8_t *contents) {
  const uint8_t *p;
  size_t n, i;
  if (!_oxl_simple_section_start(abfd, section, &p, &n, &i)) return false;
  oxl_size_type sofar = 0;
  while (sofar < section->size) {
    if (i >= n) break;
    uint8_t c = p[i++];
    if (c == '\r' || c == '\n') continue;
    if (c != ':') oxl_assert(__FILE__, __LINE__);
    if (n - i < 8) {
      oxl_set_error(oxl_error_file_truncated);
      return false;
    }
    unsigned int len = hex2(p + i);
    unsigned int type = hex2(p + i + 6);
    i += 8;
    // The scan starts a new section after any address or start record, so another type inside a
    // section means that the bytes no longer match it.
    if (type != 0) {
      (*_oxl_error_handler)(_("%B: internal error in ihex_read_section"), abfd);
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
    if (n - i < size_t(len) * 2) {
      oxl_set_error(oxl_error_file_truncated);
      return false;
    }
    // Never past the section's end, should the file hold more.
    unsigned int take = len < section->size - sofar ? len : unsigned(section->size - sofar);
    for (unsigned int k = 0; k < take; k++) contents[sofar + k] = uint8_t(hex2(p + i + 2 * k));
    sofar += take;
    i += size_t(len) * 2;
    // The checksum digits are stepped over, having been verified by the scan, and only matter when
    // another record must follow.
    if (sofar < section->size) {
      if (n - i < 2) {
        oxl_set_error(oxl_error_file_truncated);
        return false;
      }
      i += 2;
    }
  }
  // The data ran out before the section was full; sofar cannot exceed the size because take is
  // capped.
  if (sofar != section->size) {
    (*_oxl_error_handler)(_("%B: bad section length in ihex_read_section"), abfd);
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  return true;
}

bool ihex_get_section_contents(oxl *abfd, oxl_section *section, void *location, file_ptr offset,
                               oxl_size_type count) {
  // The first request decodes the whole section and later ones only copy from it. The buffer is
  // stored only after a full decode, so a failed one is tried again on the next call.
  if (!section->format_data) {
    uint8_t *contents = static_cast<uint8_t *>(oxl_zalloc(abfd, section->size ? section->size : 1));
    if (!contents) return false;
    if (!ihex_read_section(abfd, section, contents)) return false;
    section->format_data = contents;
  }
  if (offset < 0 || uint64_t(offset) + count > section->size) {
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  memcpy(location, static_cast<uint8_t *>(section->format_data) + offset, count);
  return true;
}

// Nothing reaches the file here; the pieces wait in the list for ihex_write_object_contents.
bool ihex_set_section_contents(oxl *abfd, oxl_section *section, const void *location, file_ptr offset,
                               oxl_size_type count) {
  return _oxl_hex_collect(abfd, &static_cast<ihex_file_data *>(abfd->format_data)->list, section, location,
                          offset, count);
}

// Only the low 16 bits of addr are written. A type 4 record with data 08 00 sums to 2 + 4 + 8 =
// 0x0e, so its checksum is F2 and the line reads :020000040800F2.
bool write_record(oxl *abfd, unsigned int type, unsigned int addr, const uint8_t *data, size_t len) {
  std::string s = ":";
  unsigned int chksum = unsigned(len) + type + (addr & 0xff) + ((addr >> 8) & 0xff);
  put_hex2(s, unsigned(len));
  put_hex2(s, (addr >> 8) & 0xff);
  put_hex2(s, addr & 0xff);
  put_hex2(s, type);
  for (size_t k = 0; k < len; k++) {
    put_hex2(s, data[k]);
    chksum += data[k];
  }
  put_hex2(s, (-chksum) & 0xff);
  s += "\r\n";
  return _oxl_simple_write(abfd, s);
}

bool ihex_write_object_contents(oxl *abfd) {
  ihex_file_data *t = static_cast<ihex_file_data *>(abfd->format_data);
  uint64_t segbase = 0, extbase = 0;
  for (hex_data_entry *e = t->list.head; e; e = e->next) {
    uint64_t where = e->where;
    const uint8_t *p = e->data;
    uint64_t count = e->size;
    while (count > 0) {
      // The address lies beyond the 64 KiB that the current bases reach. The test looks only
      // upward, so the list must be in ascending address order; a lower address would wrap
      // rec_addr.
      if (where > extbase + segbase + 0xffff) {
        if (where <= 0xfffff) {
          if (extbase != 0) oxl_assert(__FILE__, __LINE__);
          // For 0x12345 the base is 0x10000, written as paragraph 10 00, and the record address
          // becomes 0x2345.
          segbase = where & 0xf0000;
          uint8_t addr[2] = {uint8_t((segbase >> 12) & 0xff), uint8_t((segbase >> 4) & 0xff)};
          if (!write_record(abfd, 2, 0, addr, 2)) return false;
        } else {
          // A reader adds both bases, so the segment base has to be cleared before a linear one
          // takes over.
          if (segbase != 0) {
            uint8_t addr[2] = {0, 0};
            if (!write_record(abfd, 2, 0, addr, 2)) return false;
            segbase = 0;
          }
          extbase = where & 0xffff0000;
          uint8_t addr[2] = {uint8_t((extbase >> 24) & 0xff), uint8_t((extbase >> 16) & 0xff)};
          if (!write_record(abfd, 4, 0, addr, 2)) return false;
        }
      }
      uint64_t rec_addr = where - (extbase + segbase);
      size_t now = count > CHUNK ? CHUNK : size_t(count);
      // A record must not cross the 64 KiB window: at 0xfff8 a chunk of 16 is cut to 8, and the
      // next pass writes a new base.
      if (rec_addr + now > 0xffff) now = size_t(0x10000 - rec_addr);
      if (!write_record(abfd, 0, unsigned(rec_addr), p, now)) return false;
      where += now;
      p += now;
      count -= now;
    }
  }
  oxl_vma start = abfd->start_address;
  // Zero stands for no start address and writes no record.
  if (start != 0) {
    if (start <= 0xfffff) {
      // 0x12345 is split into segment 0x1000 and offset 0x2345, which ihex_scan adds up to the
      // same value.
      uint8_t s[4] = {uint8_t(((start & 0xf0000) >> 12) & 0xff), 0, uint8_t((start >> 8) & 0xff),
                      uint8_t(start & 0xff)};
      if (!write_record(abfd, 3, 0, s, 4)) return false;
    } else {
      uint8_t s[4] = {uint8_t(start >> 24), uint8_t(start >> 16), uint8_t(start >> 8), uint8_t(start)};
      if (!write_record(abfd, 5, 0, s, 4)) return false;
    }
  }
  return write_record(abfd, 1, 0, nullptr, 0);
}

// An unknown architecture is accepted even when the default routine refuses it, as the format has
// no field to hold one.
bool ihex_set_arch_mach(oxl *abfd, int arch, unsigned long mach) {
  if (oxl_default_set_arch_mach(abfd, arch, mach)) return true;
  return arch == oxl_arch_unknown;
}

// The format carries no symbols, so these entries report an empty table or do nothing.
long zero_bound(oxl *) { return 0; }
long zero_symtab(oxl *, oxl_symbol **) { return 0; }
void no_print(oxl *, void *, oxl_symbol *, int) {}
void no_info(oxl *, oxl_symbol *, oxl_syminfo *) {}
bool no_local(oxl *, const char *) { return false; }
long no_minisyms(oxl *, bool, void **, unsigned int *) { return -1; }
oxl_symbol *no_minisym(oxl *, bool, const void *, oxl_symbol *) { return nullptr; }
int sizeof_headers(oxl *, oxl_link_info *) { return 0; }

oxl_target ihex_target() {
  oxl_target t = _oxl_simple_target("ihex", oxl_target_ihex_flavour, 0, 0x103);
  _oxl_target_set_generic_link_ops(&t);
  // The format's own routines go in after both helpers have filled the vector, so that they are
  // the ones that stay.
  t.check_format[oxl_object] = ihex_object_p;
  t.set_format[oxl_object] = ihex_mkobject;
  t.write_contents[oxl_object] = ihex_write_object_contents;
  t.get_section_contents = ihex_get_section_contents;
  t.set_arch_mach = ihex_set_arch_mach;
  t.set_section_contents = ihex_set_section_contents;
  t.sizeof_headers = sizeof_headers;
  t.get_symtab_upper_bound = zero_bound;
  t.canonicalize_symtab = zero_symtab;
  t.print_symbol = no_print;
  t.get_symbol_info = no_info;
  t.is_local_label_name = no_local;
  t.read_minisymbols = no_minisyms;
  t.minisymbol_to_symbol = no_minisym;
  return t;
}

} // namespace

const oxl_target oxl_ihex_vec = ihex_target();
