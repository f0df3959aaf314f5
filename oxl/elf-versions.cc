// ELF symbol versions: conversions of the version records and the reading
// of the version definition and version need sections into linked tables.
#include <cstring>

#include "oxl/cursor.h"
#include "oxl/elf-syms.h"
#include "oxl/internal.h"

namespace {
// Converts ELF version records between file bytes and structs, and builds the linked tables of
// version needs and definitions kept in an object's ELF data. The swap functions handle one
// record's file fields in the target's byte order; the two readers follow the record chains and
// look up the names. _oxl_elf_slurp_version_tables reads the needs first, because the highest
// index found there helps decide where a default definition may go. Offsets taken from the file
// are compared with the section size before they are followed.
bool big(const oxl *abfd) { return abfd->target->byteorder == OXL_ENDIAN_BIG; }
} // namespace

// The record is 20 bytes: four halfwords, then three words. The cursor moves on with each read, so
// the statements must stay in file order.
void _oxl_elf_swap_verdef_in(oxl *abfd, const uint8_t *src, elf_internal_verdef *dst) {
  oxl_cursor c(src, 20, big(abfd));
  dst->vd_version = c.u16();
  dst->vd_flags = c.u16();
  dst->vd_ndx = c.u16();
  dst->vd_cnt = c.u16();
  dst->vd_hash = c.u32();
  dst->vd_aux = c.u32();
  dst->vd_next = c.u32();
}

// The halfwords go at 0, 2, 4 and 6 and the words at 8, 12 and 16. This is the layout
// _oxl_elf_swap_verdef_in reads, so the two must change together.
void _oxl_elf_swap_verdef_out(oxl *abfd, const elf_internal_verdef *src, uint8_t *dst) {
  const oxl_target *t = abfd->target;
  t->putx16(src->vd_version, dst);
  t->putx16(src->vd_flags, dst + 2);
  t->putx16(src->vd_ndx, dst + 4);
  t->putx16(src->vd_cnt, dst + 6);
  t->putx32(src->vd_hash, dst + 8);
  t->putx32(src->vd_aux, dst + 12);
  t->putx32(src->vd_next, dst + 16);
}

void _oxl_elf_swap_verdaux_in(oxl *abfd, const uint8_t *src, elf_internal_verdaux *dst) {
  oxl_cursor c(src, 8, big(abfd));
  dst->vda_name = c.u32();
  dst->vda_next = c.u32();
}

void _oxl_elf_swap_verdaux_out(oxl *abfd, const elf_internal_verdaux *src, uint8_t *dst) {
  abfd->target->putx32(src->vda_name, dst);
  abfd->target->putx32(src->vda_next, dst + 4);
}

void _oxl_elf_swap_verneed_in(oxl *abfd, const uint8_t *src, elf_internal_verneed *dst) {
  oxl_cursor c(src, 16, big(abfd));
  dst->vn_version = c.u16();
  dst->vn_cnt = c.u16();
  dst->vn_file = c.u32();
  dst->vn_aux = c.u32();
  dst->vn_next = c.u32();
}

void _oxl_elf_swap_verneed_out(oxl *abfd, const elf_internal_verneed *src, uint8_t *dst) {
  const oxl_target *t = abfd->target;
  t->putx16(src->vn_version, dst);
  t->putx16(src->vn_cnt, dst + 2);
  t->putx32(src->vn_file, dst + 4);
  t->putx32(src->vn_aux, dst + 8);
  t->putx32(src->vn_next, dst + 12);
}

void _oxl_elf_swap_vernaux_in(oxl *abfd, const uint8_t *src, elf_internal_vernaux *dst) {
  oxl_cursor c(src, 16, big(abfd));
  dst->vna_hash = c.u32();
  dst->vna_flags = c.u16();
  dst->vna_other = c.u16();
  dst->vna_name = c.u32();
  dst->vna_next = c.u32();
}

void _oxl_elf_swap_vernaux_out(oxl *abfd, const elf_internal_vernaux *src, uint8_t *dst) {
  const oxl_target *t = abfd->target;
  t->putx32(src->vna_hash, dst);
  t->putx16(src->vna_flags, dst + 4);
  t->putx16(src->vna_other, dst + 6);
  t->putx32(src->vna_name, dst + 8);
  t->putx32(src->vna_next, dst + 12);
}

// The bytes 01 80 read as 0x0180 in a big-endian file and as 0x8001 in a little-endian one.
void _oxl_elf_swap_versym_in(oxl *abfd, const uint8_t *src, elf_internal_versym *dst) {
  dst->vs_vers = uint16_t(big(abfd) ? (src[0] << 8 | src[1]) : (src[1] << 8 | src[0]));
}

void _oxl_elf_swap_versym_out(oxl *abfd, const elf_internal_versym *src, uint8_t *dst) {
  abfd->target->putx16(src->vs_vers, dst);
}

// The dynamic section's DT_SONAME is read by the dynamic-linking support;
// until it records one, the name kept at open (dt_name) answers.
const char *oxl_elf_get_dt_soname(oxl *abfd) {
  // The flavour is tested first because elf_tdata is meaningful only for an ELF file that has its
  // format data attached.
  if (abfd->target->flavour != oxl_target_elf_flavour || !abfd->format_data) return nullptr;
  return elf_tdata(abfd)->dt_name;
}

namespace {

// Each of the sh_info records heads a chain of auxiliary records. *maxidx is only raised, never
// lowered. A failure clears the table and its count, so a half-read table is never left behind.
bool read_needs(oxl *abfd, unsigned int *maxidx) {
  elf_file_data *t = elf_tdata(abfd);
  elf_internal_shdr *hdr = &t->dynverref_header;
  unsigned int count = hdr->sh_info;
  auto fail = [&]() {
    t->verrefs = nullptr;
    t->verref_count = 0;
    return false;
  };
  if (count && hdr->sh_size < 16) return fail();
  // The count comes from the file, so it is held to what the section could contain before memory
  // is sized by it: 40 bytes hold at most 40 / 16 = 2 records.
  if (count > hdr->sh_size / 16) return fail();
  // Room for at least one record keeps verrefs non-null when the count is 0. The zeroed memory
  // leaves vn_auxptr null for a record without auxiliary entries.
  elf_internal_verneed *refs =
      static_cast<elf_internal_verneed *>(oxl_zalloc2(abfd, count ? count : 1, sizeof(elf_internal_verneed)));
  if (!refs) return fail();
  t->verrefs = refs;
  t->verref_count = count;
  std::unique_ptr<uint8_t[]> hold;
  const uint8_t *contents = _oxl_elf_file_bytes(abfd, hdr->sh_offset, hdr->sh_size, hold);
  if (!contents) return fail();
  // The last offset where a whole 16-byte record still fits: in a 48-byte section a record may
  // start at 32 but not at 33.
  const uint64_t end = hdr->sh_size >= 16 ? hdr->sh_size - 16 : 0;
  uint64_t pos = 0;
  for (unsigned int i = 0; i < count; i++) {
    elf_internal_verneed *n = &refs[i];
    if (pos > end) return fail();
    _oxl_elf_swap_verneed_in(abfd, contents + pos, n);
    n->vn_oxl = abfd;
    n->vn_filename = oxl_elf_string_from_elf_section(abfd, hdr->sh_link, n->vn_file);
    if (!n->vn_filename) return fail();
    if (n->vn_cnt) {
      // Each auxiliary entry takes 16 bytes of the section: more than fit
      // cannot be there.
      if (n->vn_cnt > hdr->sh_size / 16) return fail();
      n->vn_auxptr = static_cast<elf_internal_vernaux *>(oxl_zalloc2(abfd, n->vn_cnt, sizeof(elf_internal_vernaux)));
      if (!n->vn_auxptr) return fail();
    }
    // pos is at most end here, so the subtraction cannot wrap and the sum formed next stays inside
    // the section.
    if (n->vn_aux > end - pos) return fail();
    uint64_t apos = pos + n->vn_aux;
    for (unsigned int j = 0; j < n->vn_cnt; j++) {
      elf_internal_vernaux *a = &n->vn_auxptr[j];
      if (apos > end) return fail();
      _oxl_elf_swap_vernaux_in(abfd, contents + apos, a);
      a->vna_nodename = oxl_elf_string_from_elf_section(abfd, hdr->sh_link, a->vna_name);
      if (!a->vna_nodename) return fail();
      a->vna_nextptr = j + 1 < n->vn_cnt ? a + 1 : nullptr;
      // Only a link that will be followed is checked; the vna_next of the last entry leads
      // nowhere.
      if (j + 1 < n->vn_cnt && a->vna_next > end - apos) return fail();
      apos += a->vna_next;
      // Bit 15 is not part of the index, so 0x8003 counts as 3.
      if ((a->vna_other & 0x7fff) > *maxidx) *maxidx = a->vna_other & 0x7fff;
    }
    n->vn_nextref = i + 1 < count ? n + 1 : nullptr;
    if (i + 1 < count && n->vn_next > end - pos) return fail();
    pos += n->vn_next;
  }
  return true;
}

// The first pass finds the highest index, which sizes the table; the second stores each record by
// its index, not by its place in the file. Failures before the table is attached leave verdefs as
// it was, later ones clear it.
bool read_definitions(oxl *abfd, bool default_imported_symver, unsigned int *freeidx) {
  elf_file_data *t = elf_tdata(abfd);
  elf_internal_shdr *hdr = &t->dynverdef_header;
  auto fail = [&]() {
    t->verdefs = nullptr;
    t->verdef_count = 0;
    return false;
  };
  std::unique_ptr<uint8_t[]> hold;
  const uint8_t *contents = _oxl_elf_file_bytes(abfd, hdr->sh_offset, hdr->sh_size, hold);
  if (!contents) return false;
  unsigned int count = hdr->sh_info;
  if (count && hdr->sh_size < 20) return false;
  if (count > hdr->sh_size / 20) return false;
  const uint64_t end = hdr->sh_size >= 20 ? hdr->sh_size - 20 : 0;
  // Auxiliary records are 8 bytes, so they may start closer to the end than definitions: a 60-byte
  // section gives end 40 and aux_end 52.
  const uint64_t aux_end = hdr->sh_size >= 8 ? hdr->sh_size - 8 : 0;
  // First pass: the largest index, and every link in range.
  unsigned int maxidx = 0;
  uint64_t pos = 0;
  for (unsigned int i = 0; i < count; i++) {
    if (pos > end) return false;
    elf_internal_verdef d;
    _oxl_elf_swap_verdef_in(abfd, contents + pos, &d);
    if ((d.vd_ndx & 0x7fff) > maxidx) maxidx = d.vd_ndx & 0x7fff;
    if (i + 1 < count && d.vd_next > end - pos) return false;
    pos += d.vd_next;
  }
  if (default_imported_symver) {
    // The extra slot lies above the indices of both tables: needs up to 4 and definitions up to 2
    // give 5. The caller gets it through *freeidx and fills it in.
    if (*freeidx > maxidx) maxidx = *freeidx;
    maxidx++;
    *freeidx = maxidx;
  }
  elf_internal_verdef *defs =
      static_cast<elf_internal_verdef *>(oxl_zalloc2(abfd, maxidx ? maxidx : 1, sizeof(elf_internal_verdef)));
  if (!defs) return false;
  t->verdefs = defs;
  t->verdef_count = maxidx;
  pos = 0;
  for (unsigned int i = 0; i < count; i++) {
    elf_internal_verdef d;
    // The first pass has already checked pos and every vd_next that is followed, so this walk need
    // not repeat it.
    _oxl_elf_swap_verdef_in(abfd, contents + pos, &d);
    unsigned int ndx = d.vd_ndx & 0x7fff;
    // Index n lives in defs[n - 1], so index 0 has no slot. When two records share an index, the
    // later one replaces the earlier.
    if (ndx == 0) return fail();
    elf_internal_verdef *slot = &defs[ndx - 1];
    *slot = d;
    slot->vd_oxl = abfd;
    if (slot->vd_cnt) {
      if (slot->vd_cnt > hdr->sh_size / 8) return fail();
      slot->vd_auxptr =
          static_cast<elf_internal_verdaux *>(oxl_zalloc2(abfd, slot->vd_cnt, sizeof(elf_internal_verdaux)));
      if (!slot->vd_auxptr) return fail();
    }
    if (pos > aux_end || slot->vd_aux > aux_end - pos) return fail();
    uint64_t apos = pos + slot->vd_aux;
    for (unsigned int j = 0; j < slot->vd_cnt; j++) {
      elf_internal_verdaux *a = &slot->vd_auxptr[j];
      if (apos > aux_end) return fail();
      _oxl_elf_swap_verdaux_in(abfd, contents + apos, a);
      a->vda_nodename = oxl_elf_string_from_elf_section(abfd, hdr->sh_link, a->vda_name);
      if (!a->vda_nodename) return fail();
      a->vda_nextptr = j + 1 < slot->vd_cnt ? a + 1 : nullptr;
      if (j + 1 < slot->vd_cnt && a->vda_next > aux_end - apos) return fail();
      apos += a->vda_next;
    }
    if (slot->vd_cnt) slot->vd_nodename = slot->vd_auxptr[0].vda_nodename;
    // The chain runs in index order, not file order: index 2 of 3 links to defs[2], which holds
    // index 3. An index no record used is still a zeroed slot.
    slot->vd_nextdef = ndx < maxidx ? &defs[ndx] : nullptr;
    pos += d.vd_next;
  }
  return true;
}

} // namespace

bool _oxl_elf_slurp_version_tables(oxl *abfd, bool default_imported_symver) {
  elf_file_data *t = elf_tdata(abfd);
  unsigned int freeidx = 0;
  if (t->dynverref_index != 0 && !read_needs(abfd, &freeidx)) return false;
  if (t->dynverdef_index != 0) {
    if (!read_definitions(abfd, default_imported_symver, &freeidx)) return false;
  } else if (default_imported_symver) {
    // Without a definition section the default takes index 3 or one above the needs, whichever is
    // higher: 0, 1 and 2 give 3, and 5 gives 6. The slots below it stay zeroed.
    freeidx = freeidx < 2 ? 3 : freeidx + 1;
    elf_internal_verdef *defs = static_cast<elf_internal_verdef *>(oxl_zalloc2(abfd, freeidx, sizeof(elf_internal_verdef)));
    if (!defs) return false;
    t->verdefs = defs;
    t->verdef_count = freeidx;
  }
  if (default_imported_symver) {
    elf_internal_verdef *defs = static_cast<elf_internal_verdef *>(t->verdefs);
    // freeidx is higher than every index read, so this is the last slot and no definition from the
    // file is overwritten.
    elf_internal_verdef *d = &defs[freeidx - 1];
    d->vd_version = 1;
    d->vd_flags = 0;
    d->vd_ndx = uint16_t(freeidx);
    d->vd_cnt = 1;
    d->vd_hash = 0;
    d->vd_aux = 0;
    d->vd_next = 0;
    d->vd_oxl = abfd;
    d->vd_nodename = oxl_elf_get_dt_soname(abfd);
    // The default version is named after the object itself, so an object without a recorded name
    // makes the whole call fail.
    if (!d->vd_nodename) return false;
    d->vd_nextdef = nullptr;
    d->vd_auxptr = static_cast<elf_internal_verdaux *>(oxl_zalloc(abfd, sizeof(elf_internal_verdaux)));
    if (!d->vd_auxptr) return false;
    d->vd_auxptr->vda_nodename = d->vd_nodename;
  }
  return true;
}
