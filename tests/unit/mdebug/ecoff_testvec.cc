// The test swap record, builder and vectors of ecoff_testvec.h.
#include "tests/unit/mdebug/ecoff_testvec.h"

#include <cstring>

#include "oxl/elf.h"
#include "oxl/simple.h"
#include "tests/unit/oxl/elf_builder.h"
#include "tests/unit/oxl/coff_testvec.h"

namespace {

// Packs symbolic information into bytes and decodes it again, so that a test can state each record
// and hand a reader the result. The builder classes gather per-file records, and build() lays them
// out as a 96-byte header followed by eleven tables. Those bytes travel inside an ECOFF-flavour
// image or the ".mdebug" section of an ELF file. On opening, a target vector recognises the
// container; read_debug_info then fetches the bytes and mdebug_test_parse points an
// ecoff_symbolic_info into them. The swap functions decode single records, so each must mirror the
// order and bit positions that the builder writes.
constexpr size_t SYM_SIZE = 12, EXT_SIZE = 20, FDR_SIZE = 76, PDR_SIZE = 56, RFD_SIZE = 4, HDR_SIZE = 96;
constexpr uint32_t MAGIC = 0x4742444d; // "MDBG"

uint32_t get32(const void *p) { return oxl_getl32(p); }
// Sign-extends, so a stored 0xffffffff comes back as -1 even where long has 64 bits; an external
// symbol of no file depends on this.
int32_t sget32(const void *p) { return static_cast<int32_t>(oxl_getl32(p)); }
// The record at RAW as N signed words, in order.
template <size_t N> void words_in(const void *raw, long (&v)[N]) {
  // N is deduced from the caller's array and thereby fixes how much is read: 19 words are the 76
  // bytes of a file descriptor, 14 words the 56 of a procedure descriptor.
  const uint8_t *p = static_cast<const uint8_t *>(raw);
  for (size_t i = 0; i < N; i++)
    v[i] = sget32(p + 4 * i);
}
void put32(std::vector<uint8_t> &b, uint32_t v) {
  for (int i = 0; i < 4; i++)
    b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_word(std::vector<uint8_t> &b, uint32_t v, bool big) {
  // For 0x01020304 this appends 01 02 03 04 when BIG is set and 04 03 02 01 otherwise.
  for (int i = 0; i < 4; i++)
    b.push_back(static_cast<uint8_t>(v >> (8 * (big ? 3 - i : i))));
}

void swap_sym_in(oxl *, const void *raw, ecoff_symr *s) {
  const uint8_t *p = static_cast<const uint8_t *>(raw);
  s->iss = sget32(p);
  s->value = get32(p + 4);
  // The last word holds st in bits 0-5, sc in 6-10, a reserved bit 11 and index in 12-31. For
  // example 0xfffff046 gives st 6, sc 1 and index 0xfffff.
  uint32_t w = get32(p + 8);
  s->st = w & 0x3f;
  s->sc = (w >> 6) & 0x1f;
  s->reserved = (w >> 11) & 1;
  s->index = w >> 12;
}
void swap_ext_in(oxl *abfd, const void *raw, ecoff_extr *e) {
  const uint8_t *p = static_cast<const uint8_t *>(raw);
  uint32_t flags = get32(p);
  e->jmptbl = flags & 1;
  e->cobol_main = (flags >> 1) & 1;
  e->weakext = (flags >> 2) & 1;
  e->reserved = 0;
  // Four bytes of flags and four of file number come before an ordinary 12-byte symbol, which
  // makes up the 20 bytes.
  e->ifd = sget32(p + 4);
  swap_sym_in(abfd, p + 8, &e->asym);
}
void swap_fdr_in(oxl *, const void *raw, ecoff_fdr *f) {
  long v[19];
  words_in(raw, v);
  // The cast undoes the sign extension of words_in, so an address of 0x80000000 or more does not
  // turn into a huge 64-bit one.
  f->adr = static_cast<uint32_t>(v[0]);
  f->rss = v[1], f->issBase = v[2], f->cbSs = v[3], f->isymBase = v[4], f->csym = v[5];
  f->ilineBase = v[6], f->cline = v[7], f->ioptBase = v[8], f->copt = v[9], f->ipdFirst = v[10];
  f->cpd = v[11], f->iauxBase = v[12], f->caux = v[13], f->rfdBase = v[14], f->crfd = v[15];
  // Word 16 is shared: lang in bits 0-4, three flags in bits 5-7, glevel in bits 8-9. build()
  // writes lang and bit 7 only.
  f->lang = v[16] & 0x1f;
  f->fMerge = (v[16] >> 5) & 1;
  f->fReadin = (v[16] >> 6) & 1;
  f->fBigendian = (v[16] >> 7) & 1;
  f->glevel = (v[16] >> 8) & 3;
  f->cbLineOffset = v[17], f->cbLine = v[18];
}
void swap_pdr_in(oxl *, const void *raw, ecoff_pdr *r) {
  long v[14];
  words_in(raw, v);
  r->adr = static_cast<uint32_t>(v[0]);
  r->isym = v[1], r->iline = v[2], r->regmask = v[3], r->regoffset = v[4], r->iopt = v[5];
  r->fregmask = v[6], r->fregoffset = v[7], r->frameoffset = v[8];
  r->framereg = static_cast<short>(v[9]), r->pcreg = static_cast<short>(v[10]);
  r->lnLow = v[11], r->lnHigh = v[12], r->cbLineOffset = v[13];
}
void swap_rfd_in(oxl *, const void *raw, ecoff_rfdt *r) { *r = sget32(raw); }
// Auxiliary words are the one table whose byte order varies by file; BIGEND has to match the order
// build() used for that file's words.
uint32_t aux_in(int bigend, const void *raw) { return bigend ? oxl_getb32(raw) : oxl_getl32(raw); }
void swap_tir_in(int bigend, const void *raw, ecoff_tir *t) {
  uint32_t w = aux_in(bigend, raw);
  // Same layout as mdebug_file::tir: an int (6) with one pointer qualifier (1) is 0x106, giving bt
  // 6, tq0 1 and the other qualifiers 0.
  t->bt = w & 0x3f;
  t->fBitfield = (w >> 6) & 1;
  t->continued = (w >> 7) & 1;
  t->tq0 = (w >> 8) & 0xf, t->tq1 = (w >> 12) & 0xf, t->tq2 = (w >> 16) & 0xf;
  t->tq3 = (w >> 20) & 0xf, t->tq4 = (w >> 24) & 0xf, t->tq5 = (w >> 28) & 0xf;
}
void swap_rndx_in(int bigend, const void *raw, ecoff_rndxr *r) {
  uint32_t w = aux_in(bigend, raw);
  // 0x5fff splits into rfd 0xfff and index 5.
  r->rfd = w & 0xfff;
  r->index = w >> 12;
}

// The information of an ECOFF image or of an ELF ".mdebug" section, read
// once into the file's memory.
struct test_ecoff_data {
  // As the first member it shares the address of the whole record, which is what format_data
  // points to.
  ecoff_file_data base;
  file_ptr symbolic_pos;
  uint32_t symbolic_size;
};

// With a section, the information is that section's contents. Without one, its place comes from
// the test_ecoff_data that ecoff_test_object_p stored, so the file must have been recognised by
// that function first.
bool read_debug_info(oxl *abfd, oxl_section *section, ecoff_symbolic_info *info) {
  file_ptr pos;
  uint64_t size;
  if (section != nullptr) {
    pos = -1;
    size = section->size;
  } else {
    const test_ecoff_data *d = static_cast<const test_ecoff_data *>(abfd->format_data);
    pos = d->symbolic_pos;
    size = d->symbolic_size;
  }
  // The size comes from the file, so it is bounded before anything is allocated for it.
  if (size > (1u << 30)) {
    oxl_set_error(oxl_error_file_truncated);
    return false;
  }
  // INFO will point into these bytes, so they are allocated on ABFD and not in a local buffer. A
  // size of 0 still asks for one byte; the parser later refuses anything shorter than the header.
  uint8_t *bytes = static_cast<uint8_t *>(oxl_alloc(abfd, size == 0 ? 1 : size));
  if (bytes == nullptr)
    return false;
  if (section != nullptr) {
    if (!oxl_get_section_contents(abfd, section, bytes, 0, size))
      return false;
  } else if (oxl_seek(abfd, pos, SEEK_SET) != 0 ||
             oxl_bread(bytes, static_cast<file_ptr>(size), abfd) != static_cast<file_ptr>(size)) {
    oxl_set_error(oxl_error_file_truncated);
    return false;
  }
  return mdebug_test_parse(bytes, static_cast<size_t>(size), info);
}

} // namespace

// The initialisers are positional: five record sizes, then the decoders, pdr, sym, fdr, rfd and
// ext in the same order as their sizes. Two sizes exchanged would still compile but make readers
// step through a table at the wrong stride.
const ecoff_debug_swap ecoff_test_swap = {
    PDR_SIZE,    SYM_SIZE,    FDR_SIZE,    RFD_SIZE,     EXT_SIZE,     swap_pdr_in, swap_sym_in,
    swap_fdr_in, swap_rfd_in, swap_ext_in, swap_tir_in, swap_rndx_in, read_debug_info,
};

// Copies nothing but the header counts; the table pointers lead into P. A short buffer or wrong
// magic is "wrong format", a negative count or a table outside the buffer "bad value". After a
// failure INFO may hold counts with null tables, so it must not be used.
bool mdebug_test_parse(const uint8_t *p, size_t size, ecoff_symbolic_info *info) {
  memset(info, 0, sizeof *info);
  if (size < HDR_SIZE || get32(p) != MAGIC) {
    oxl_set_error(oxl_error_wrong_format);
    return false;
  }
  long c[12];
  for (int i = 0; i < 12; i++) {
    // Twelve counts follow the magic. One above 0x7fffffff reads as negative and is refused, so
    // the lengths below are computed from non-negative values.
    c[i] = sget32(p + 4 + 4 * i);
    if (c[i] < 0) {
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
  }
  ecoff_hdrr &h = info->symbolic_header;
  h.ilineMax = c[0], h.cbLine = c[1], h.idnMax = c[2], h.ipdMax = c[3], h.isymMax = c[4], h.ioptMax = c[5];
  h.iauxMax = c[6], h.issMax = c[7], h.issExtMax = c[8], h.ifdMax = c[9], h.crfd = c[10], h.iextMax = c[11];
  // Table lengths in bytes, in offset order. ilineMax has no entry because it counts lines, not
  // stored records, hence twelve counts but eleven tables. Multiplying in 64 bits keeps a large
  // count from wrapping to a small length that would pass the check.
  const uint64_t lengths[11] = {
      uint64_t(h.cbLine), uint64_t(h.idnMax) * 8, uint64_t(h.ipdMax) * PDR_SIZE, uint64_t(h.isymMax) * SYM_SIZE,
      uint64_t(h.ioptMax) * 4, uint64_t(h.iauxMax) * 4, uint64_t(h.issMax), uint64_t(h.issExtMax),
      uint64_t(h.ifdMax) * FDR_SIZE, uint64_t(h.crfd) * RFD_SIZE, uint64_t(h.iextMax) * EXT_SIZE};
  const uint8_t *at[11];
  for (int i = 0; i < 11; i++) {
    uint64_t off = get32(p + 52 + 4 * i);
    // Testing the offset first keeps size - off from wrapping. With 100 bytes and offset 96 a
    // length of 4 passes and 5 fails; an empty table may start exactly at the end.
    if (off > size || lengths[i] > size - off) {
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
    at[i] = p + off;
  }
  info->line = at[0];
  info->external_dnr = at[1];
  info->external_pdr = at[2];
  info->external_sym = at[3];
  info->external_opt = at[4];
  info->external_aux = at[5];
  info->ss = reinterpret_cast<const char *>(at[6]);
  info->ssext = reinterpret_cast<const char *>(at[7]);
  info->external_fdr = at[8];
  info->external_rfd = at[9];
  info->external_ext = at[10];
  return true;
}

// ------------------------------------------------------------ the builder

mdebug_file::mdebug_file(const std::string &name) { rss = name.empty() ? 0 : static_cast<int32_t>(str(name)); }

// Offsets count from this file's own strings. ss starts with a single NUL, so offset 0 is the
// empty name; "main.c" added first lands at 1 and the next string at 8. Equal strings are stored
// again, not shared.
uint32_t mdebug_file::str(const std::string &s) {
  if (s.empty())
    return 0;
  uint32_t at = static_cast<uint32_t>(ss.size());
  ss += s;
  ss += '\0';
  return at;
}

unsigned mdebug_file::add(const std::string &name, uint32_t value, unsigned st, unsigned sc, unsigned index) {
  syms.push_back({str(name), value, st, sc, index});
  return static_cast<unsigned>(syms.size() - 1);
}

// The index returned is relative to this file. A type that needs several words is made by
// consecutive calls, as the decoder finds the later words by their position after the first.
unsigned mdebug_file::word(uint32_t v) {
  aux.push_back(v);
  return static_cast<unsigned>(aux.size() - 1);
}

unsigned mdebug_file::tir(unsigned bt, std::vector<unsigned> tq, bool bitfield, bool continued) {
  uint32_t w = (bt & 0x3f) | (bitfield ? 1u << 6 : 0) | (continued ? 1u << 7 : 0);
  // Qualifiers go into four-bit fields from bit 8 upwards; those after the sixth are dropped.
  for (size_t i = 0; i < tq.size() && i < 6; i++)
    w |= (tq[i] & 0xf) << (8 + 4 * i);
  return word(w);
}

unsigned mdebug_file::rndx(unsigned rfd, unsigned index) { return word((rfd & 0xfff) | index << 12); }

void mdebug_file::proc(uint32_t a, int32_t isym, int32_t ln_low, int32_t ln_high, int32_t line_offset,
                       int32_t iline) {
  // Fields not set below stay 0. ISYM is the procedure's index within this file, as returned by
  // add().
  ecoff_pdr p{};
  p.adr = a;
  p.isym = isym;
  p.iline = iline;
  p.lnLow = ln_low;
  p.lnHigh = ln_high;
  p.cbLineOffset = line_offset;
  p.framereg = 13;
  pdrs.push_back(p);
}

void mdebug_info_builder::external(const std::string &name, int32_t ifd, uint32_t value, unsigned st, unsigned sc,
                                   unsigned index) {
  // Taken before the append, so it is where NAME will start. External names share one string table
  // across files, and an empty name gets an entry of its own here.
  uint32_t iss = static_cast<uint32_t>(ssext.size());
  ssext += name;
  ssext += '\0';
  exts.push_back({ifd, iss, value, st, sc, index});
}

// Joins the files' records into shared tables. Each descriptor keeps the base and count of its
// file's share, while indices inside the records stay file-relative. The builder is left
// unchanged, so it can be built again.
std::vector<uint8_t> mdebug_info_builder::build(
    const std::function<void(ecoff_hdrr &, std::vector<ecoff_fdr> &)> &patch) const {
  ecoff_hdrr h{};
  std::vector<ecoff_fdr> fdrs;
  std::vector<uint8_t> line, pdr, sym, aux, rfd, extv;
  std::string ss;
  for (const mdebug_file &f : files) {
    ecoff_fdr d{};
    d.adr = f.adr;
    d.rss = f.rss;
    d.issBase = static_cast<long>(ss.size());
    d.cbSs = static_cast<long>(f.ss.size());
    ss += f.ss;
    // Bases are taken before the file's own records are appended: after a first file of 23
    // symbols, the second one's isymBase is 23.
    d.isymBase = static_cast<long>(sym.size() / SYM_SIZE);
    d.csym = static_cast<long>(f.syms.size());
    for (const mdebug_file::sym &s : f.syms) {
      put32(sym, s.iss);
      put32(sym, s.value);
      put32(sym, (s.st & 0x3f) | (s.sc & 0x1f) << 6 | (s.index & 0xfffff) << 12);
    }
    d.iauxBase = static_cast<long>(aux.size() / 4);
    d.caux = static_cast<long>(f.aux.size());
    for (uint32_t w : f.aux)
      put_word(aux, w, f.bigend);
    // The fourteen words written per procedure must keep the order in which swap_pdr_in picks them
    // out.
    d.ipdFirst = static_cast<long>(pdr.size() / PDR_SIZE);
    d.cpd = static_cast<long>(f.pdrs.size());
    for (const ecoff_pdr &p : f.pdrs)
      for (long v : {static_cast<long>(p.adr), p.isym, p.iline, p.regmask, p.regoffset, p.iopt, p.fregmask,
                     p.fregoffset, p.frameoffset, static_cast<long>(p.framereg), static_cast<long>(p.pcreg),
                     p.lnLow, p.lnHigh, p.cbLineOffset})
        put32(pdr, static_cast<uint32_t>(v));
    d.rfdBase = f.rfds.empty() ? 0 : static_cast<long>(rfd.size() / RFD_SIZE);
    d.crfd = static_cast<long>(f.rfds.size());
    for (int32_t r : f.rfds)
      put32(rfd, static_cast<uint32_t>(r));
    // Start of this file's line bytes in the joined table; the offsets in its procedure
    // descriptors are written unchanged and count from here. After a file of six line bytes the
    // next one starts at 6.
    d.cbLineOffset = static_cast<long>(line.size());
    d.cbLine = static_cast<long>(f.lines.size());
    d.cline = f.cline >= 0 ? f.cline : static_cast<long>(f.lines.size());
    line.insert(line.end(), f.lines.begin(), f.lines.end());
    d.lang = f.lang;
    d.fBigendian = f.bigend;
    fdrs.push_back(d);
  }
  for (const ext &e : exts) {
    // No flags: jmptbl, cobol_main and weakext all read back as 0.
    put32(extv, 0);
    put32(extv, static_cast<uint32_t>(e.ifd));
    put32(extv, e.iss);
    put32(extv, e.value);
    put32(extv, (e.st & 0x3f) | (e.sc & 0x1f) << 6 | (e.index & 0xfffff) << 12);
  }
  h.cbLine = static_cast<long>(line.size());
  h.ilineMax = h.cbLine;
  h.ipdMax = static_cast<long>(pdr.size() / PDR_SIZE);
  h.isymMax = static_cast<long>(sym.size() / SYM_SIZE);
  h.iauxMax = static_cast<long>(aux.size() / 4);
  h.issMax = static_cast<long>(ss.size());
  h.issExtMax = static_cast<long>(ssext.size());
  h.ifdMax = static_cast<long>(fdrs.size());
  h.crfd = static_cast<long>(rfd.size() / RFD_SIZE);
  h.iextMax = static_cast<long>(exts.size());
  // Called once the other tables are packed, so it alters what the header and descriptors claim
  // and not the records themselves. That is how a test makes a count disagree with its table.
  if (patch)
    patch(h, fdrs);

  std::vector<uint8_t> fdr;
  // Packed after the patch so that its changes reach the bytes. lang is joined with the byte-order
  // flag unmasked and therefore must stay below 32.
  for (const ecoff_fdr &d : fdrs)
    for (long v : {static_cast<long>(d.adr), d.rss, d.issBase, d.cbSs, d.isymBase, d.csym, d.ilineBase, d.cline,
                   d.ioptBase, d.copt, d.ipdFirst, d.cpd, d.iauxBase, d.caux, d.rfdBase, d.crfd,
                   static_cast<long>(d.lang | d.fBigendian << 7), d.cbLineOffset, d.cbLine})
      put32(fdr, static_cast<uint32_t>(v));

  std::vector<uint8_t> out;
  put32(out, MAGIC);
  for (long v : {h.ilineMax, h.cbLine, h.idnMax, h.ipdMax, h.isymMax, h.ioptMax, h.iauxMax, h.issMax, h.issExtMax,
                 h.ifdMax, h.crfd, h.iextMax})
    put32(out, static_cast<uint32_t>(v));
  std::vector<uint8_t> ssv(ss.begin(), ss.end()), ssextv(ssext.begin(), ssext.end());
  const std::vector<uint8_t> empty;
  // Same order as lengths and at in mdebug_test_parse. The two empty entries are the dense numbers
  // and optimisation entries, whose counts stay 0; they still need an offset.
  const std::vector<uint8_t> *tables[11] = {&line, &empty, &pdr, &sym, &empty, &aux, &ssv, &ssextv, &fdr, &rfd, &extv};
  // Offsets come from the real table sizes, without padding and regardless of patched counts. With
  // 7 line bytes the line table is at 96 and the following tables start at 103.
  size_t pos = HDR_SIZE;
  for (const std::vector<uint8_t> *t : tables) {
    put32(out, static_cast<uint32_t>(pos));
    pos += t->size();
  }
  for (const std::vector<uint8_t> *t : tables)
    out.insert(out.end(), t->begin(), t->end());
  return out;
}

// ------------------------------------------------------------ the ECOFF vector

namespace {

// Eight characters without a terminating NUL, so it is compared by length with memcmp.
constexpr char IMAGE_MAGIC[8] = {'E', 'C', 'O', 'F', 'F', 'T', 'S', 'T'};

// Reads the image front to back: 12 bytes of magic and section count, 32 bytes per section, then 8
// bytes locating the symbolic information. Each read continues where the last one stopped, so the
// order must match ecoff_test_image.
const oxl_target *ecoff_test_object_p(oxl *abfd) {
  uint8_t head[12];
  if (oxl_seek(abfd, 0, SEEK_SET) != 0 || oxl_bread(head, 12, abfd) != 12 || memcmp(head, IMAGE_MAGIC, 8) != 0) {
    oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  uint32_t nsec = get32(head + 8);
  if (nsec > 64) {
    oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  test_ecoff_data *d = static_cast<test_ecoff_data *>(oxl_zalloc(abfd, sizeof(test_ecoff_data)));
  if (d == nullptr)
    return nullptr;
  abfd->format_data = d;
  for (uint32_t i = 0; i < nsec; i++) {
    uint8_t s[32];
    if (oxl_bread(s, 32, abfd) != 32) {
      oxl_set_error(oxl_error_wrong_format);
      return nullptr;
    }
    // One zeroed byte more than the 16-byte field, so a name that fills it is still terminated.
    char *name = static_cast<char *>(oxl_zalloc(abfd, 17));
    memcpy(name, s, 16);
    oxl_section *sec = oxl_make_section_anyway_with_flags(abfd, name, get32(s + 24));
    if (sec == nullptr)
      return nullptr;
    sec->vma = sec->lma = get32(s + 16);
    sec->size = get32(s + 20);
    sec->file_position = get32(s + 28);
  }
  uint8_t tail[8];
  if (oxl_bread(tail, 8, abfd) != 8) {
    oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  // Only recorded here; whether the range lies within the file shows when read_debug_info reads
  // it.
  d->symbolic_pos = get32(tail);
  d->symbolic_size = get32(tail + 4);
  oxl_default_set_arch_mach(abfd, oxl_arch_arm, 0);
  return abfd->target;
}

// Room for the terminating null entry that no_symtab stores; the count it returns is 0.
long no_symtab_upper_bound(oxl *) { return sizeof(oxl_symbol *); }
long no_symtab(oxl *, oxl_symbol **table) {
  table[0] = nullptr;
  return 0;
}

const ecoff_backend_data test_backend = {ecoff_test_swap};

oxl_target make_ecoff_target() {
  oxl_target t = _oxl_simple_target("ecoff-test-littlearm", oxl_target_ecoff_flavour, 0x1 | 0x10, 0x17f);
  t.check_format[oxl_object] = ecoff_test_object_p;
  t.get_symtab_upper_bound = no_symtab_upper_bound;
  t.canonicalize_symtab = no_symtab;
  t.get_dynamic_symtab_upper_bound = no_symtab_upper_bound;
  t.canonicalize_dynamic_symtab = no_symtab;
  t.backend_data = &test_backend;
  return t;
}

} // namespace

const oxl_target ecoff_test_vec = make_ecoff_target();

std::vector<uint8_t> ecoff_test_image(const std::vector<ecoff_test_section> &sections,
                                      const std::vector<uint8_t> &symbolic) {
  std::vector<uint8_t> out(IMAGE_MAGIC, IMAGE_MAGIC + 8);
  put32(out, static_cast<uint32_t>(sections.size()));
  // The first byte after the headers. Three sections give 12 + 96 + 8 = 116.
  uint32_t pos = static_cast<uint32_t>(12 + 32 * sections.size() + 8);
  std::vector<uint8_t> data;
  for (const ecoff_test_section &s : sections) {
    std::string name = s.name;
    // Pads a short name with NULs and cuts a longer one to the 16-byte field.
    name.resize(16, '\0');
    out.insert(out.end(), name.begin(), name.end());
    put32(out, s.vma);
    put32(out, s.size);
    put32(out, s.flags);
    put32(out, pos);
    // A section without contents records the current position but does not advance it. With .text
    // of 0x100 at 116 and .data of 0x40 at 372, a .bss and the symbolic information both get 436.
    if ((s.flags & SEC_HAS_CONTENTS) != 0) {
      data.resize(data.size() + s.size, 0);
      pos += s.size;
    }
  }
  put32(out, pos);
  put32(out, static_cast<uint32_t>(symbolic.size()));
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), symbolic.begin(), symbolic.end());
  return out;
}

oxl *ecoff_test_open(const std::vector<uint8_t> &bytes, const char *name) {
  oxl *abfd = coff_test_open(bytes, name, &ecoff_test_vec);
  if (abfd == nullptr)
    return nullptr;
  // The vector's check must succeed before the file is handed out, since it creates the sections
  // and format_data. A file that fails is closed here, so the caller gets null and has nothing to
  // release.
  if (!oxl_check_format(abfd, oxl_object)) {
    oxl_close(abfd);
    return nullptr;
  }
  return abfd;
}

// ------------------------------------------------------------ ELF with ".mdebug"

const oxl_target *ecoff_test_elf_vec() {
  static elf_back_end_data backend;
  static oxl_target vec;
  static bool made;
  if (!made) {
    // Both the vector and its back end are copied, so setting the swap record leaves the ordinary
    // ARM vector untouched. The back end is copied before backend_data is redirected to it. Static
    // storage keeps the returned pointer valid after the call.
    vec = oxl_elf32_littlearm_vec;
    backend = *static_cast<const elf_back_end_data *>(vec.backend_data);
    backend.elf_backend_ecoff_debug_swap = &ecoff_test_swap;
    vec.backend_data = &backend;
    made = true;
  }
  return &vec;
}

// The addresses agree with the sections the tests give their ECOFF images, so the same symbolic
// information fits either container.
std::vector<uint8_t> ecoff_test_elf(const std::vector<uint8_t> &symbolic) {
  test_elf e;
  e.type = 2;
  test_section text;
  text.name = ".text";
  text.flags = 0x6; // alloc, exec
  text.addr = 0x1000;
  text.data.assign(0x100, 0);
  text.align = 4;
  test_section data;
  data.name = ".data";
  data.flags = 0x3;
  data.addr = 0x2000;
  data.data.assign(0x40, 0);
  test_section bss;
  bss.name = ".bss";
  // SHT_NOBITS: the section occupies no file space, hence a size and no data.
  bss.type = 8;
  bss.flags = 0x3;
  bss.addr = 0x3000;
  bss.size = 0x40;
  test_section mdebug;
  mdebug.name = ".mdebug";
  mdebug.data = symbolic;
  e.sections = {text, data, bss, mdebug};
  return e.bytes();
}

oxl *ecoff_test_open_elf(const std::vector<uint8_t> &bytes, const char *name) {
  oxl *abfd = coff_test_open(bytes, name, ecoff_test_elf_vec());
  if (abfd == nullptr)
    return nullptr;
  if (!oxl_check_format(abfd, oxl_object)) {
    oxl_close(abfd);
    return nullptr;
  }
  return abfd;
}
