// Tektronix extended hex.  The file's bytes live in a sparse image of
// 8 KiB chunks by target address; data records fill it, symbol records
// define the sections (name, start, end) and the symbols.
#include <cstdio>
#include <cstring>

#include "oxl/internal.h"
#include "oxl/linker.h"
#include "oxl/simple.h"
#include "oxl/targets.h"

namespace {

// Reading and writing meet in the chunk list kept in the format data. For input, tekhex_object_p
// makes that data, pass_over splits the file into records, and first_phase turns a record into
// bytes, a section range or symbols. Section contents are copied out of or into the chunks by
// address, so a section owns no bytes here. For output, the chunks are filled first;
// tekhex_write_object_contents then emits data, sections and symbols in that order. The character
// tables must be ready before either way, so both call tekhex_init.
constexpr oxl_vma CHUNK_SIZE = 0x2000;
// Works as a mask because the chunk size is a power of two: address 0x12345 splits into chunk
// 0x12000 and offset 0x345.
constexpr oxl_vma CHUNK_MASK = CHUNK_SIZE - 1;

struct tekhex_chunk {
  uint8_t image[CHUNK_SIZE];
  // Nonzero where a byte was stored. The writer uses it to leave out rows that hold nothing.
  uint8_t present[CHUNK_SIZE];
  oxl_vma vma;
  tekhex_chunk *next;
};

// Wraps the public symbol so that symbols read from a file can be chained, newest first.
struct tekhex_symbol_record {
  oxl_symbol symbol;
  tekhex_symbol_record *next;
};

struct tekhex_file_data {
  int type;
  int relocatable;
  tekhex_symbol_record *symbols;
  tekhex_chunk *data;
};

tekhex_file_data *tdata(oxl *abfd) { return static_cast<tekhex_file_data *>(abfd->format_data); }

// The value of a character in a record's checksum; characters outside the format's alphabet count
// 0.
uint8_t sum_block[256];

void tekhex_init() {
  static bool inited = false;
  if (inited) return;
  inited = true;
  hex_init();
  int val = 0;
  // The running value gives '0' to '9' 0 to 9, 'A' to 'Z' 10 to 35, then '$' 36, '%' 37, '.' 38,
  // '_' 39, and 'a' to 'z' 40 to 65. The order of these lines is therefore part of the format.
  for (int i = 0; i < 10; i++) sum_block[i + '0'] = uint8_t(val++);
  for (int i = 'A'; i <= 'Z'; i++) sum_block[i] = uint8_t(val++);
  sum_block[uint8_t('$')] = uint8_t(val++);
  sum_block[uint8_t('%')] = uint8_t(val++);
  sum_block[uint8_t('.')] = uint8_t(val++);
  sum_block[uint8_t('_')] = uint8_t(val++);
  for (int i = 'a'; i <= 'z'; i++) sum_block[i] = uint8_t(val++);
}

bool tekhex_mkobject(oxl *abfd) {
  tekhex_init();
  tekhex_file_data *t = static_cast<tekhex_file_data *>(oxl_zalloc(abfd, sizeof(tekhex_file_data)));
  if (!t) return false;
  t->type = 0;
  t->relocatable = 1;
  abfd->format_data = t;
  return true;
}

// Returns the chunk that covers the address and makes a zeroed one if there is none, even when the
// caller only reads. Null means that memory ran out.
tekhex_chunk *find_chunk(oxl *abfd, oxl_vma vma) {
  tekhex_file_data *t = tdata(abfd);
  vma &= ~CHUNK_MASK;
  tekhex_chunk *d = t->data;
  while (d && d->vma != vma) d = d->next;
  if (!d) {
    d = static_cast<tekhex_chunk *>(oxl_zalloc(abfd, sizeof(tekhex_chunk)));
    if (!d) return nullptr;
    d->next = t->data;
    d->vma = vma;
    t->data = d;
  }
  return d;
}

// A payload reader that never passes the payload's end.
struct payload {
  const uint8_t *p;
  size_t n;
  size_t i = 0;
  // Once false it stays false, so a caller can make several reads in a row and test once at the
  // end.
  bool ok = true;

  bool more() const { return ok && i < n; }
  uint8_t ch() {
    if (i >= n) {
      ok = false;
      return 0;
    }
    return p[i++];
  }
  // Reads the one-digit length in front of a number or name. Sixteen does not fit in a hex digit,
  // so 0 stands for it.
  unsigned int count() {
    uint8_t c = ch();
    if (!hex_p(c)) ok = false;
    unsigned int len = hex_value(c);
    return len == 0 ? 16 : len;
  }
  // Reads a length digit and then that many hex digits: "3100" gives 0x100 and takes four
  // characters. Sixteen digits just fill the 64 bits.
  uint64_t number() {
    unsigned int len = count();
    uint64_t value = 0;
    for (unsigned int k = 0; k < len && ok; k++) {
      uint8_t c = ch();
      if (!hex_p(c)) ok = false;
      value = value << 4 | hex_value(c);
    }
    return value;
  }
  const char *name(oxl *abfd) {
    unsigned int len = count();
    // The first test matters too: after a bad length digit the count means nothing.
    if (!ok || n - i < len) {
      ok = false;
      return nullptr;
    }
    // The payload has no terminating zero, so the name is copied with room for one.
    char *s = static_cast<char *>(oxl_alloc(abfd, len + 1));
    if (!s) {
      ok = false;
      return nullptr;
    }
    memcpy(s, p + i, len);
    s[len] = 0;
    i += len;
    return s;
  }
};

bool first_phase(oxl *abfd, uint8_t type, const uint8_t *src, size_t len) {
  payload in{src, len};
  switch (type) {
  case '6': {
    uint64_t addr = in.number();
    if (!in.ok) return false;
    // Only whole pairs of digits are data.
    for (size_t k = in.i; k + 1 < len; k += 2) {
      // Tested for each byte because the address moves on: a record that starts at 0xFFFFFFFF may
      // hold one byte, and a second is refused.
      if (addr > 0xffffffffull) return false;
      if (!hex_p(src[k]) || !hex_p(src[k + 1])) return false;
      tekhex_chunk *d = find_chunk(abfd, oxl_vma(addr));
      if (!d) return false;
      d->image[addr & CHUNK_MASK] = uint8_t(hex2(src + k));
      d->present[addr & CHUNK_MASK] = 1;
      addr++;
    }
    return true;
  }
  case '3': {
    const char *secname = in.name(abfd);
    if (!in.ok) return false;
    oxl_section *section = oxl_get_section_by_name(abfd, secname);
    // "*ABS*" and the other standard names give the shared sections.
    if (!section) section = oxl_make_section_old_way(abfd, secname);
    if (!section) return false;
    // After the section name a record may carry several entries, each led by its own digit: '1'
    // for the section's range, the others for a symbol.
    while (in.more()) {
      uint8_t c = in.ch();
      if (c == '1') {
        uint64_t start = in.number();
        uint64_t end = in.number();
        if (!in.ok || start > 0xffffffffull || end < start || end - start > 0xffffffffull) return false;
        // The shared standard sections are never redefined by a file.
        if (oxl_is_const_section(section)) continue;
        section->vma = section->lma = oxl_vma(start);
        section->size = oxl_size_type(end - start);
        section->flags = SEC_HAS_CONTENTS | SEC_LOAD | SEC_ALLOC;
      } else if (c == '0' || c == '2' || c == '3' || c == '4' || c == '6' || c == '7' || c == '8') {
        tekhex_symbol_record *n = static_cast<tekhex_symbol_record *>(oxl_zalloc(abfd, sizeof(tekhex_symbol_record)));
        if (!n) return false;
        n->symbol.owner = abfd;
        n->symbol.section = section;
        // Digits 0, 2, 3 and 4 are global symbols; 6, 7 and 8 are local ones.
        n->symbol.flags = c < '5' ? SYM_GLOBAL : SYM_LOCAL;
        n->symbol.name = in.name(abfd);
        uint64_t value = in.number();
        if (!in.ok) return false;
        // The file holds absolute addresses, while a symbol's value is relative to its section.
        // This uses the start known at this moment, so the range must come before the symbols, as
        // the writer here arranges.
        n->symbol.value = oxl_vma(value) - section->vma;
        n->next = tdata(abfd)->symbols;
        tdata(abfd)->symbols = n;
        abfd->symbol_count++;
        abfd->flags |= HAS_SYMBOLS;
      } else {
        return false;
      }
    }
    return in.ok;
  }
  // Other record types, among them the closing type 8 record, are accepted without effect.
  default: return true;
  }
}

// Walks the records and skips whatever lies between them, such as line ends. False means a
// malformed or cut-off record, or a failure in first_phase.
bool pass_over(oxl *abfd) {
  const uint8_t *p;
  size_t n;
  if (!_oxl_simple_bytes(abfd, &p, &n)) return false;
  size_t i = 0;
  for (;;) {
    while (i < n && p[i] != '%') i++;
    if (i >= n) return true;
    i++;
    // Five characters follow the '%': two length digits, the type and two checksum digits. The
    // length counts them but not the '%', so in "%0781010" a total of 7 leaves a body of two
    // characters, "10".
    if (n - i < 5) return false;
    const uint8_t *src = p + i;
    // A '%' without a hex length ends the walk as a success, and what was read up to there is
    // kept.
    if (!hex_p(src[0]) || !hex_p(src[1])) return true;
    unsigned int total = hex2(src);
    if (total < 5) return false;
    size_t len = total - 5;
    if (len > 254) return false;
    i += 5;
    if (n - i < len) return false;
    if (!first_phase(abfd, src[2], p + i, len)) return false;
    i += len;
  }
}

const oxl_target *tekhex_object_p(oxl *abfd) {
  tekhex_init();
  uint8_t b[4];
  if (oxl_seek(abfd, 0, SEEK_SET) != 0 || oxl_bread(b, 4, abfd) != 4) return nullptr;
  if (b[0] != '%' || !hex_p(b[1]) || !hex_p(b[2]) || !hex_p(b[3])) {
    oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  // The earlier format data is put back on failure, so that a refused file does not leave the
  // handle pointing at released data.
  void *hold = abfd->format_data;
  if (!tekhex_mkobject(abfd)) {
    abfd->format_data = hold;
    return nullptr;
  }
  void *made = abfd->format_data;
  if (!pass_over(abfd)) {
    oxl_release(abfd, made);
    abfd->format_data = hold;
    oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  return abfd->target;
}

void move_section_contents(oxl *abfd, oxl_section *section, uint8_t *locationp, file_ptr offset,
                           oxl_size_type count, bool get) {
  oxl_vma addr = section->vma + oxl_vma(offset);
  tekhex_chunk *d = nullptr;
  for (oxl_size_type k = 0; k < count; k++, addr++) {
    // The chunk is looked up again only when the address crosses into another one, which spares a
    // list walk for each byte.
    if (!d || d->vma != (addr & ~CHUNK_MASK)) d = find_chunk(abfd, addr);
    if (!d) {
      // No memory for a chunk: reads give 0, writes are lost.
      if (get) locationp[k] = 0;
      continue;
    }
    oxl_vma low = addr & CHUNK_MASK;
    // Absent bytes read as 0, and zero bytes are not stored on writing. A row given nothing but
    // zeros therefore produces no data record.
    if (get) {
      locationp[k] = d->present[low] ? d->image[low] : 0;
    } else if (locationp[k]) {
      d->image[low] = locationp[k];
      d->present[low] = 1;
    }
  }
}

bool tekhex_get_section_contents(oxl *abfd, oxl_section *section, void *location, file_ptr offset,
                                 oxl_size_type count) {
  if (!(section->flags & (SEC_LOAD | SEC_ALLOC))) return false;
  move_section_contents(abfd, section, static_cast<uint8_t *>(location), offset, count, true);
  return true;
}

bool tekhex_set_section_contents(oxl *abfd, oxl_section *section, const void *location, file_ptr offset,
                                 oxl_size_type count) {
  if (!(abfd->bits & OXL_OUTPUT_HAS_BEGUN)) {
    for (oxl_section *s = abfd->sections; s; s = s->next) {
      if (!(s->flags & SEC_LOAD)) continue;
      uint64_t end = uint64_t(s->vma) + s->size;
      for (uint64_t vma = s->vma & ~CHUNK_MASK; vma < end; vma += CHUNK_SIZE - 1)
        if (!find_chunk(abfd, oxl_vma(vma))) return false;
    }
  }
  if (!(section->flags & (SEC_LOAD | SEC_ALLOC))) return false;
  // The cast is harmless because with get false the buffer is only read.
  move_section_contents(abfd, section, static_cast<uint8_t *>(const_cast<void *>(location)), offset, count, false);
  return true;
}

// ------------------------------------------------------------ writing

void put_number(std::string &s, oxl_vma value) {
  char digits[16];
  snprintf(digits, sizeof digits, "%X", unsigned(value));
  size_t len = strlen(digits);
  // The length digit goes first, as payload::number expects: 0x100 becomes "3100" and 0 becomes
  // "10".
  s += "0123456789ABCDEF"[len & 0xf];
  s += digits;
}

// A name needs at least one character, so an empty or null one is written as "$" with length 1.
// Longer names are cut to 16 characters, whose length digit wraps to '0', which the reader takes
// as 16.
void put_name(std::string &s, const char *name) {
  size_t len = name ? strlen(name) : 0;
  if (len == 0) {
    s += "1$";
    return;
  }
  if (len > 16) len = 16;
  s += "0123456789ABCDEF"[len & 0xf];
  s.append(name, len);
}

// Frames a body as one record. A row of 32 bytes at 0x100 has 4 address and 64 data characters, so
// its length is 68 + 5 = 73, written as 49 in hex.
bool out(oxl *abfd, char type, const std::string &body) {
  std::string rec = "%";
  unsigned int total = unsigned(body.size()) + 5;
  put_hex2(rec, total & 0xff);
  rec += type;
  // The sum covers the length digits, the type and the body, but neither the '%' nor the checksum
  // itself.
  unsigned int sum = sum_block[uint8_t(rec[1])] + sum_block[uint8_t(rec[2])] + sum_block[uint8_t(type)];
  for (char c : body) sum += sum_block[uint8_t(c)];
  put_hex2(rec, sum & 0xff);
  rec += body;
  rec += '\n';
  return _oxl_simple_write(abfd, rec);
}

bool tekhex_write_object_contents(oxl *abfd) {
  tekhex_init();
  tekhex_file_data *t = tdata(abfd);
  for (tekhex_chunk *d = t->data; d; d = d->next) {
    for (oxl_vma addr = 0; addr < CHUNK_SIZE; addr += 32) {
      bool any = false;
      for (int k = 0; k < 32; k++) any |= d->present[addr + k] != 0;
      if (!any) continue;
      std::string body;
      put_number(body, d->vma + addr);
      // The whole row is written once any byte in it is present; the absent ones go out as the
      // zeros the chunk was made with.
      for (int k = 0; k < 32; k++) put_hex2(body, d->image[addr + k]);
      if (!out(abfd, '6', body)) return false;
    }
  }
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    std::string body;
    put_name(body, s->name);
    body += '1';
    put_number(body, s->vma);
    put_number(body, s->vma + s->size);
    if (!out(abfd, '3', body)) return false;
  }
  for (unsigned int i = 0; abfd->symbols && i < abfd->symbol_count; i++) {
    oxl_symbol *sym = abfd->symbols[i];
    int letter = oxl_decode_symclass(sym);
    char digit;
    // Upper-case classes get the global digits and lower-case ones the digits four higher,
    // matching the split at '5' in first_phase. Common and undefined symbols have no form here and
    // fail the whole write.
    switch (letter) {
    case 'A': digit = '2'; break;
    case 'T': digit = '3'; break;
    case 'B': case 'D': case 'O': digit = '4'; break;
    case 'a': digit = '6'; break;
    case 't': digit = '7'; break;
    case 'b': case 'd': case 'o': digit = '8'; break;
    case 'C': case 'U': oxl_set_error(oxl_error_wrong_format); return false;
    default: continue; // "?" and classes without a digit
    }
    std::string body;
    put_name(body, sym->section ? sym->section->name : "");
    body += digit;
    put_name(body, sym->name);
    // Turns the value back into an absolute address, the reverse of the subtraction in
    // first_phase.
    put_number(body, sym->value + (sym->section ? sym->section->vma : 0));
    if (!out(abfd, '3', body)) return false;
  }
  // The closing record, with its checksum worked out beforehand: 0 + 7 + 8 + 1 + 0 = 16, which is
  // 10 in hex.
  return _oxl_simple_write(abfd, "%0781010\n");
}

// One entry more than there are symbols, for the null that ends the table.
long tekhex_get_symtab_upper_bound(oxl *abfd) { return long((abfd->symbol_count + 1) * sizeof(oxl_symbol *)); }

long tekhex_canonicalize_symtab(oxl *abfd, oxl_symbol **table) {
  unsigned int c = abfd->symbol_count;
  tekhex_file_data *t = tdata(abfd);
  table[c] = nullptr;
  // The list is newest first, so filling from the back restores the order of the file.
  for (tekhex_symbol_record *p = t ? t->symbols : nullptr; p && c > 0; p = p->next) table[--c] = &p->symbol;
  return long(abfd->symbol_count);
}

// The symbol sits inside a zeroed record that is not put on the file's list.
oxl_symbol *tekhex_make_empty_symbol(oxl *abfd) {
  tekhex_symbol_record *n = static_cast<tekhex_symbol_record *>(oxl_zalloc(abfd, sizeof(tekhex_symbol_record)));
  if (!n) return nullptr;
  n->symbol.owner = abfd;
  return &n->symbol;
}

void tekhex_print_symbol(oxl *abfd, void *afile, oxl_symbol *symbol, int how) {
  FILE *file = static_cast<FILE *>(afile);
  if (how == 0) {
    fprintf(file, "%s", symbol->name);
  } else if (how == 2) {
    oxl_print_symbol_vandf(abfd, file, symbol);
    fprintf(file, " %-5s %s", symbol->section ? symbol->section->name : "", symbol->name);
  }
}

void tekhex_get_symbol_info(oxl *, oxl_symbol *symbol, oxl_syminfo *ret) { oxl_symbol_info(symbol, ret); }
int sizeof_headers(oxl *, oxl_link_info *) { return 0; }

oxl_target tekhex_target() {
  oxl_target t = _oxl_simple_target("tekhex", oxl_target_tekhex_flavour, 0x1bf, 0x177);
  _oxl_target_set_generic_link_ops(&t);
  t.check_format[oxl_object] = tekhex_object_p;
  t.set_format[oxl_object] = tekhex_mkobject;
  t.write_contents[oxl_object] = tekhex_write_object_contents;
  t.get_section_contents = tekhex_get_section_contents;
  t.get_symtab_upper_bound = tekhex_get_symtab_upper_bound;
  t.canonicalize_symtab = tekhex_canonicalize_symtab;
  t.make_empty_symbol = tekhex_make_empty_symbol;
  t.print_symbol = tekhex_print_symbol;
  t.get_symbol_info = tekhex_get_symbol_info;
  t.set_arch_mach = oxl_default_set_arch_mach;
  t.set_section_contents = tekhex_set_section_contents;
  t.sizeof_headers = sizeof_headers;
  return t;
}

} // namespace

// The extern declaration in targets.h gives this const object external linkage; without it the
// name would be local to this file.
const oxl_target oxl_tekhex_vec = tekhex_target();
