// Archive reading: the recogniser, the symbol maps (SVR4 and BSD), the
// long-name table, member headers and the opening of members, each at most
// once, through a cache keyed by header position.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unordered_set>

#include "libmerrow/hashtab.h"
#include "oxl/archive.h"
#include "oxl/cursor.h"
#include "oxl/internal.h"

namespace {

// Bounds how deep thin archives may lead into further archives. Two archives that name each other
// would recurse without end, and same_file cannot see that, as it compares with the archive at
// hand only.
constexpr int NESTING_LIMIT = 16;
int thin_nesting = 0;

// Ties an opened member to the file position of its header. Entries lie on the archive's pool, and
// the hash table holds pointers to them.
struct cache_entry {
  file_ptr ptr;
  oxl *member;
};

// The cast may drop high bits of the position; eq_file_ptr compares it whole, so two positions
// with one hash stay apart.
hashval_t hash_file_ptr(const void *p) { return hashval_t(static_cast<const cache_entry *>(p)->ptr); }
int eq_file_ptr(const void *a, const void *b) {
  return static_cast<const cache_entry *>(a)->ptr == static_cast<const cache_entry *>(b)->ptr;
}
void *calloc_wrapper(size_t a, size_t b) { return oxl_zmalloc2(a, b); }

file_ptr make_even(file_ptr x) { return x + (x % 2); }

// A short read keeps "System call error"; otherwise it becomes the given one.
void short_read(oxl_error_type code) {
  if (oxl_get_error() != oxl_error_system_call) oxl_set_error(code);
}

bool read_exact(oxl *abfd, void *buf, file_ptr n) { return oxl_bread(buf, n, abfd) == n; }

// The bytes the file holds from the current position on: to the end of the
// file or, for an archive that is a member of another, of that member; -1
// when the size cannot be had.
file_ptr bytes_left(oxl *abfd) {
  // The nearer of two ends counts: the size from the member's header, and the file's size less the
  // member's origin. A member at 1000 that claims 800 bytes in a file of 1500 ends at 500, so 400
  // are left at position 100. A file size of 0 is taken as unknown.
  file_ptr pos = oxl_tell(abfd);
  file_ptr end = -1;
  if (abfd->member_data) end = static_cast<const oxl_areltdata_head *>(abfd->member_data)->parsed_size;
  file_ptr size = oxl_get_size(abfd);
  if (size > 0) {
    file_ptr origin = abfd->archive && abfd->member_data ? abfd->origin : 0;
    if (end < 0 || size - origin < end) end = size - origin;
  }
  if (end < 0) return -1;
  return end > pos ? end - pos : 0;
}

// A size read from a header must be checked against the file before a block
// that large is allocated for it: a few-byte file can claim gigabytes.
bool stored_in_file(oxl *abfd, file_ptr size) {
  file_ptr left = bytes_left(abfd);
  // An unknown size passes, which is why readers still check for a short read afterwards.
  if (left < 0 || size <= left) return true;
  oxl_set_error(oxl_error_malformed_archive);
  return false;
}

// A decimal or octal header field; false when it has no digits or overflows.
bool parse_field(const char *field, size_t width, int base, uint64_t *value, bool *overflow) {
  size_t i = 0;
  while (i < width && (field[i] == ' ' || field[i] == '\t')) i++;
  uint64_t v = 0;
  bool any = false;
  *overflow = false;
  // The first character that is no digit ends the number, so trailing blanks do no harm: "644
  // " in base 8 gives 420.
  for (; i < width; i++) {
    int d = field[i] - '0';
    if (d < 0 || d >= base) break;
    any = true;
    // Tested before the multiplication, because a wrapped result would not show it. From then on
    // the value is no longer the number in the field.
    if (v > (UINT64_MAX - uint64_t(d)) / uint64_t(base)) *overflow = true;
    v = v * uint64_t(base) + uint64_t(d);
  }
  *value = v;
  return any;
}

// A decimal number at the start of a NUL-terminated text.
bool parse_decimal(const char *p, size_t max, uint64_t *value, size_t *used) {
  uint64_t v = 0;
  size_t i = 0;
  for (; i < max && p[i] >= '0' && p[i] <= '9'; i++) {
    // The limit lies far above a 32-bit table offset, yet low enough that ten times it plus a
    // digit still fits 64 bits.
    if (v > (uint64_t(UINT32_MAX) * 16)) return false;
    v = v * 10 + uint64_t(p[i] - '0');
  }
  *value = v;
  *used = i;
  return true;
}

// The archive records whose member cache is live.  A failed recognition
// can leave such a record behind as format_data of a file whose format is
// unknown; closing the file must still close the members.
std::unordered_set<const archive_data *> &live_caches() {
  static std::unordered_set<const archive_data *> set;
  return set;
}

// Closes the opened members and deletes the table. The entries themselves are on the archive's
// pool and are not freed here. A null record or one without a cache is left alone.
void forget_cache(archive_data *ad) {
  if (!ad || !ad->cache) return;
  live_caches().erase(ad);
  htab_t cache = ad->cache;
  // The table is detached before the members are closed. Closing one leads to
  // _oxl_archive_close_and_cleanup, which clears the member's slot in its parent's cache and would
  // so change the table that is being walked. Clearing each parent below serves the same end.
  ad->cache = nullptr;
  for (size_t i = 0; i < cache->size; i++) {
    void *e = cache->entries[i];
    if (e == HTAB_EMPTY_ENTRY || e == HTAB_DELETED_ENTRY) continue;
    oxl *member = static_cast<cache_entry *>(e)->member;
    if (arch_elt_data *elt = arch_eltdata(member)) elt->parent = nullptr;
    oxl_close(member);
  }
  htab_delete(cache);
}

// The pointer is looked up, not followed: format_data may be the record of another format, which
// must not be read as an archive_data.
bool is_ours(oxl *abfd) {
  return abfd->format_data && live_caches().count(static_cast<const archive_data *>(abfd->format_data)) != 0;
}

bool same_file(const char *a, oxl *archive) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0) return false;
  if (!archive->filename || stat(archive->filename, &sb) != 0) return false;
  // Device and inode identify the file, so links and different spellings of a path match. A path
  // that cannot be examined counts as different.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The archive's record.  An archive whose first member belongs to another
// vector may still be accepted, as the best of several partial matches; its
// recogniser put the file's earlier record back, so the symbol map and the
// name table are read again, under the vector that was chosen.
archive_data *ardata(oxl *abfd) {
  archive_data *ad = oxl_ardata(abfd);
  // A file that is not an archive, or one being written, has nothing to read; the caller then gets
  // null if there is no record.
  if (ad || abfd->format != oxl_archive || abfd->direction == write_direction) return ad;
  ad = static_cast<archive_data *>(oxl_zalloc(abfd, sizeof(archive_data)));
  if (!ad) return nullptr;
  // The members start right after the 8 bytes of magic, until a map or a name table moves this
  // position on.
  ad->first_file_filepos = 8;
  // The two readers below reach the record through the file, so it must be in place first. If they
  // fail it is taken off again, and a later call starts afresh.
  abfd->format_data = ad;
  if (oxl_seek(abfd, 8, SEEK_SET) != 0 || !abfd->target->slurp_armap(abfd) ||
      !abfd->target->slurp_extended_name_table(abfd)) {
    short_read(oxl_error_malformed_archive);
    abfd->format_data = nullptr;
    oxl_release(abfd, ad);
    return nullptr;
  }
  return ad;
}

} // namespace

// ------------------------------------------------------------ public entries

oxl *oxl_openr_next_archived_file(oxl *archive, oxl *previous) {
  if (archive->format != oxl_archive || archive->direction == write_direction) {
    oxl_set_error(oxl_error_invalid_operation);
    return nullptr;
  }
  return archive->target->openr_next_archived_file(archive, previous);
}

long oxl_get_next_mapent(oxl *abfd, long prev, armap_entry **entry) {
  archive_data *ad = ardata(abfd);
  if (!(abfd->bits & OXL_HAS_ARMAP) || !ad) {
    oxl_set_error(oxl_error_invalid_operation);
    return -1;
  }
  // -1 asks for the first entry, another value for the one after it. Past the last entry the
  // result is -1 with no error set here, unlike the case of an archive without a map.
  prev = prev == -1 ? 0 : prev + 1;
  if (prev < 0 || uint64_t(prev) >= ad->symdef_count) return -1;
  *entry = ad->symdefs + prev;
  return prev;
}

bool oxl_set_archive_head(oxl *output, oxl *new_head) {
  output->first_member = new_head;
  return true;
}

// Closing an archive closes the members it opened; closing a member takes
// it out of its archive's cache.
void _oxl_archive_close_and_cleanup(oxl *abfd) {
  // The check comes first because the file being closed may not be an archive at all. An archive
  // that is itself a member goes through both halves: it closes its own members, then leaves its
  // parent's cache.
  if (is_ours(abfd)) forget_cache(oxl_ardata(abfd));
  arch_elt_data *elt = arch_eltdata(abfd);
  if (elt && elt->parent) {
    archive_data *ad = oxl_ardata(elt->parent);
    if (ad && ad->cache) {
      // Looks up the position stored when the member was entered. The slot is cleared only if it
      // still holds this very file.
      cache_entry key{elt->key, nullptr};
      void **slot = htab_find_slot(ad->cache, &key, NO_INSERT);
      if (slot && static_cast<cache_entry *>(*slot)->member == abfd) htab_clear_slot(ad->cache, slot);
    }
    elt->parent = nullptr;
  }
}

// ------------------------------------------------------------ recognition

const oxl_target *oxl_generic_archive_p(oxl *abfd) {
  char armag[8];
  if (oxl_bread(armag, 8, abfd) != 8) {
    if (oxl_get_error() != oxl_error_system_call) oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  bool thin = memcmp(armag, "!<thin>\n", 8) == 0;
  // Set before the map and the name table are read, as the header reader consults this bit when it
  // checks sizes.
  if (thin) abfd->bits |= OXL_THIN_ARCHIVE;
  else abfd->bits &= ~OXL_THIN_ARCHIVE;
  if (!thin && memcmp(armag, "!<arch>\n", 8) != 0 && memcmp(armag, "!<bout>\n", 8) != 0) return nullptr;

  // A record left by an earlier probe of another vector gives up its members.
  if (is_ours(abfd)) forget_cache(oxl_ardata(abfd));
  // Kept so that a failed probe can put it back and leave the file as the next vector expects it.
  void *tdata_hold = abfd->format_data;
  archive_data *ad = static_cast<archive_data *>(oxl_zalloc(abfd, sizeof(archive_data)));
  if (!ad) {
    abfd->format_data = tdata_hold;
    return nullptr;
  }
  ad->first_file_filepos = 8;
  abfd->format_data = ad;

  // The map has to come first: the name table is looked for at first_file_filepos, which reading
  // the map moves past it.
  if (!abfd->target->slurp_armap(abfd) || !abfd->target->slurp_extended_name_table(abfd)) {
    if (oxl_get_error() != oxl_error_system_call) oxl_set_error(oxl_error_wrong_format);
    forget_cache(ad);
    oxl_release(abfd, ad);
    abfd->format_data = tdata_hold;
    return nullptr;
  }

  // A map suggests that the members are objects, so the first one tells whether this vector fits.
  // If it is an object of another vector, this one withdraws. An archive without members, or whose
  // first member is no object, is still accepted.
  if (abfd->bits & OXL_HAS_ARMAP) {
    oxl *first = oxl_openr_next_archived_file(abfd, nullptr);
    if (first) {
      first->bits &= ~OXL_TARGET_DEFAULTED;
      if (oxl_check_format(first, oxl_object) && first->target != abfd->target) {
        oxl_set_error(oxl_error_wrong_object_format);
        // Closes the first member before its archive record is given up.
        forget_cache(ad);
        abfd->format_data = tdata_hold;
        return nullptr;
      }
    }
  }
  return abfd->target;
}

// ------------------------------------------------------------ symbol maps

namespace {

// The map is read: the first member follows it.
bool install_map(oxl *abfd, armap_entry *set, uint32_t count) {
  archive_data *ad = oxl_ardata(abfd);
  ad->symdefs = set;
  ad->symdef_count = count;
  // Counts on the file standing right behind the map's data. An odd end is rounded up past the
  // filler byte.
  ad->first_file_filepos = make_even(oxl_tell(abfd));
  abfd->bits |= OXL_HAS_ARMAP;
  ad->cache = nullptr;
  return true;
}

bool do_slurp_bsd_armap(oxl *abfd) {
  arch_elt_data *mapdata = static_cast<arch_elt_data *>(abfd->target->read_ar_hdr(abfd));
  if (!mapdata) return false;
  file_ptr parsed_size = mapdata->head.parsed_size;
  oxl_release(abfd, mapdata);
  // The first count word alone takes 4 bytes, so a smaller map cannot be valid.
  if (parsed_size < 4 || parsed_size > 0x7fffffff) {
    oxl_set_error(oxl_error_malformed_archive);
    return false;
  }
  if (!stored_in_file(abfd, parsed_size)) return false;
  // One spare NUL after the data ends every name inside the block.
  uint8_t *raw = static_cast<uint8_t *>(oxl_zalloc(abfd, oxl_size_type(parsed_size + 1)));
  if (!raw) return false;
  if (!read_exact(abfd, raw, parsed_size)) {
    short_read(oxl_error_malformed_archive);
    oxl_release(abfd, raw);
    return false;
  }
  oxl_cursor c(raw, size_t(parsed_size), abfd->target->header_byteorder == OXL_ENDIAN_BIG);
  // The first word counts bytes, and a pair takes 8 of them.
  uint32_t count = c.u32() / 8;
  if (uint64_t(count) * 8 > uint64_t(parsed_size - 4)) {
    oxl_set_error(oxl_error_wrong_format);
    oxl_release(abfd, raw);
    return false;
  }
  // The strings follow both count words and the pairs. In a map of 34 bytes whose first word is
  // 16, there are 2 pairs, the strings start at 8 + 16 = 24, and 10 bytes remain for them. If
  // nothing remains, the size is 0 and the first pair is refused.
  size_t stringbase = 8 + size_t(count) * 8;
  size_t stringsize = stringbase <= size_t(parsed_size) ? size_t(parsed_size) - stringbase : 0;
  // A count of 0 is a valid, empty map with a null array.
  armap_entry *set = count ? static_cast<armap_entry *>(oxl_alloc2(abfd, count, sizeof(armap_entry))) : nullptr;
  if (count && !set) {
    oxl_release(abfd, raw);
    return false;
  }
  for (uint32_t i = 0; i < count; i++) {
    uint32_t stroff = c.u32();
    uint32_t pos = c.u32();
    if (stroff >= stringsize) {
      oxl_set_error(oxl_error_malformed_archive);
      oxl_release(abfd, raw);
      return false;
    }
    // Names point into the raw block, which therefore stays allocated once the map is accepted.
    set[i].name = reinterpret_cast<const char *>(raw + stringbase + stroff);
    set[i].file_offset = pos;
  }
  return install_map(abfd, set, count);
}

bool do_slurp_coff_armap(oxl *abfd) {
  archive_data *ad = oxl_ardata(abfd);
  arch_elt_data *mapdata = static_cast<arch_elt_data *>(abfd->target->read_ar_hdr(abfd));
  if (!mapdata) return false;
  file_ptr parsed_size = mapdata->head.parsed_size;
  oxl_release(abfd, mapdata);

  uint8_t int_buf[4];
  if (!read_exact(abfd, int_buf, 4)) {
    short_read(oxl_error_malformed_archive);
    return false;
  }
  // Numbers in this kind of map are big-endian whatever the target's byte order, unlike those of
  // the BSD map.
  uint32_t nsymz = oxl_getb32(int_buf);
  // The count and positions, then the strings, must fit the member.
  if (nsymz > 357913941u || parsed_size < 4 + 4 * file_ptr(nsymz) || parsed_size > 0x7fffffff) {
    oxl_set_error(oxl_error_malformed_archive);
    return false;
  }
  if (!stored_in_file(abfd, parsed_size - 4)) return false;
  // What the count and the positions leave over is names: 22 bytes with 2 symbols leave 22 - 8 - 4
  // = 10.
  file_ptr stringsize = parsed_size - 4 * file_ptr(nsymz) - 4;
  size_t carsym_size = size_t(nsymz) * sizeof(armap_entry);
  // One block holds the entries, the names behind them and a spare zero byte that ends the last
  // name, so one release drops them together.
  uint8_t *block = static_cast<uint8_t *>(oxl_zalloc(abfd, oxl_size_type(carsym_size + stringsize + 1)));
  if (!block) return false;
  armap_entry *carsyms = reinterpret_cast<armap_entry *>(block);
  char *stringbase = reinterpret_cast<char *>(block + carsym_size);
  uint8_t *raw = nsymz ? static_cast<uint8_t *>(oxl_alloc(abfd, 4 * nsymz)) : nullptr;
  if (nsymz && !raw) {
    oxl_release(abfd, block);
    return false;
  }
  if ((nsymz && !read_exact(abfd, raw, 4 * file_ptr(nsymz))) || !read_exact(abfd, stringbase, stringsize)) {
    short_read(oxl_error_malformed_archive);
    oxl_release(abfd, block);
    return false;
  }
  // No name offsets are stored: the names stand in the order of the positions, and each c_str call
  // takes the next one. The range includes the spare zero byte.
  oxl_cursor names(stringbase, size_t(stringsize) + 1);
  for (uint32_t i = 0; i < nsymz; i++) {
    carsyms[i].file_offset = oxl_getb32(raw + 4 * i);
    carsyms[i].name = names.c_str();
    if (!carsyms[i].name) {
      // The names ran out before the count.
      oxl_set_error(oxl_error_malformed_archive);
      oxl_release(abfd, block);
      return false;
    }
  }
  // The record takes the map only after a name was found for each position, so the failures above
  // leave it without a half-read one.
  ad->symdefs = carsyms;
  ad->symdef_count = nsymz;
  ad->first_file_filepos = make_even(oxl_tell(abfd));
  abfd->bits |= OXL_HAS_ARMAP;
  if (raw) oxl_release(abfd, raw);
  ad->cache = nullptr;

  // A second map of the same kind right after the first is skipped.
  if (oxl_seek(abfd, ad->first_file_filepos, SEEK_SET) != 0) return true;
  // Looking for a second map at the end of the archive sets an error although nothing is wrong, so
  // the earlier error is put back.
  oxl_error_type hold = oxl_get_error();
  arch_elt_data *tmp = static_cast<arch_elt_data *>(abfd->target->read_ar_hdr(abfd));
  if (tmp) {
    // The blank as second character matters: the name table "//" and a long-name reference such as
    // "/22" also start with a slash and must not be skipped.
    if (tmp->head.arch_header[0] == '/' && tmp->head.arch_header[1] == ' ')
      ad->first_file_filepos = make_even(ad->first_file_filepos + ARMAP_HDR_SIZE + tmp->head.parsed_size);
    oxl_release(abfd, tmp);
  } else {
    oxl_set_error(hold);
  }
  return true;
}

// Steps shared by both map readers: read the next name and seek back.
int peek_map_kind(oxl *abfd, char nextname[17]) {
  // Gives 0 at the end of the file, -1 for a part of a name or a failed seek, and 1 with the name
  // read and the position put back. Callers turn 0 into success, so an archive without members is
  // valid.
  file_ptr n = oxl_bread(nextname, 16, abfd);
  if (n == 0) return 0;
  if (n != 16) return -1;
  nextname[16] = 0;
  if (oxl_seek(abfd, -16, SEEK_CUR) != 0) return -1;
  return 1;
}

bool is_bsd_symdef_name(const char *name) {
  return memcmp(name, "__.SYMDEF       ", 16) == 0 || memcmp(name, "__.SYMDEF/      ", 16) == 0;
}

} // namespace

// Chooses the reader by the 16 bytes of the first member's name. Another name belongs to an
// ordinary member: the map bit is cleared, and the file stands at that member's header again.
bool oxl_slurp_armap(oxl *abfd) {
  char nextname[17];
  int k = peek_map_kind(abfd, nextname);
  if (k <= 0) return k == 0;
  if (is_bsd_symdef_name(nextname)) return do_slurp_bsd_armap(abfd);
  if (memcmp(nextname, "/               ", 16) == 0) return do_slurp_coff_armap(abfd);
  // A map in this format is refused, not passed over as if the archive had none.
  if (memcmp(nextname, "/SYM64/         ", 16) == 0) {
    oxl_set_error(oxl_error_wrong_format);
    return false;
  }
  if (memcmp(nextname, "#1/20           ", 16) == 0) {
    // In this form the real name follows the header, so 20 more bytes are needed to tell a map
    // from an ordinary member. The seek back matters because do_slurp_bsd_armap reads the header
    // again itself.
    char hdr[ARMAP_HDR_SIZE + 20];
    if (!read_exact(abfd, hdr, sizeof hdr)) return false;
    if (oxl_seek(abfd, -file_ptr(sizeof hdr), SEEK_CUR) != 0) return false;
    const char *extname = hdr + ARMAP_HDR_SIZE;
    if (memcmp(extname, "__.SYMDEF SORTED", 16) == 0 || memcmp(extname, "__.SYMDEF", 9) == 0)
      return do_slurp_bsd_armap(abfd);
  }
  abfd->bits &= ~OXL_HAS_ARMAP;
  return true;
}

bool oxl_slurp_bsd_armap_f2(oxl *abfd) {
  char nextname[17];
  int k = peek_map_kind(abfd, nextname);
  if (k <= 0) return k == 0;
  if (is_bsd_symdef_name(nextname)) return do_slurp_bsd_armap(abfd);
  // A map named "/" is laid out here in another way than do_slurp_coff_armap expects: a 16-bit
  // count, a 32-bit string size, the strings from offset 6, then pairs of name offset and member
  // position.
  if (memcmp(nextname, "/               ", 16) != 0) {
    abfd->bits &= ~OXL_HAS_ARMAP;
    return true;
  }
  arch_elt_data *mapdata = static_cast<arch_elt_data *>(abfd->target->read_ar_hdr(abfd));
  if (!mapdata) return false;
  file_ptr parsed_size = mapdata->head.parsed_size;
  if (parsed_size < 6 || parsed_size > 0x7fffffff || !stored_in_file(abfd, parsed_size)) {
    oxl_release(abfd, mapdata);
    oxl_set_error(oxl_error_malformed_archive);
    return false;
  }
  uint8_t *raw = static_cast<uint8_t *>(oxl_zalloc(abfd, oxl_size_type(parsed_size + 1)));
  if (!raw) {
    oxl_release(abfd, mapdata);
    return false;
  }
  if (!read_exact(abfd, raw, parsed_size)) {
    short_read(oxl_error_malformed_archive);
    oxl_release(abfd, mapdata);
    return false;
  }
  oxl_cursor c(raw, size_t(parsed_size), abfd->target->header_byteorder == OXL_ENDIAN_BIG);
  uint32_t count = c.u16();
  uint32_t stringsize = c.u32();
  // Pairs and strings are each held against the size of the map separately; whether both fit
  // together shows in the loop through c.ok().
  if (uint64_t(count) * 8 > uint64_t(parsed_size - 2) || uint64_t(stringsize) + 6 > uint64_t(parsed_size)) {
    oxl_set_error(oxl_error_wrong_format);
    oxl_release(abfd, mapdata);
    return false;
  }
  // The pairs follow the strings: 10 bytes of strings put the first pair at offset 16.
  c.seek(6 + size_t(stringsize));
  armap_entry *set = count ? static_cast<armap_entry *>(oxl_alloc2(abfd, count, sizeof(armap_entry))) : nullptr;
  if (count && !set) return false;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t stroff = c.u32();
    uint32_t pos = c.u32();
    if (!c.ok() || stroff >= stringsize) {
      oxl_set_error(oxl_error_malformed_archive);
      return false;
    }
    set[i].name = reinterpret_cast<const char *>(raw + 6 + stroff);
    set[i].file_offset = pos;
  }
  return install_map(abfd, set, count);
}

// ------------------------------------------------------------ long names

bool _oxl_slurp_extended_name_table(oxl *abfd) {
  archive_data *ad = oxl_ardata(abfd);
  char nextname[17];
  if (oxl_seek(abfd, ad->first_file_filepos, SEEK_SET) != 0) return false;
  // With fewer than 16 bytes left there is no name table, which is no failure: the archive may
  // have no members.
  if (oxl_bread(nextname, 16, abfd) != 16) return true;
  // Puts the header back, either for read_ar_hdr below or for the reader of the first member.
  if (oxl_seek(abfd, -16, SEEK_CUR) != 0) return false;
  if (memcmp(nextname, "ARFILENAMES/    ", 16) != 0 && memcmp(nextname, "//              ", 16) != 0) {
    ad->extended_names = nullptr;
    ad->extended_names_size = 0;
    return true;
  }
  arch_elt_data *namedata = static_cast<arch_elt_data *>(abfd->target->read_ar_hdr(abfd));
  if (!namedata) return false;
  file_ptr amt = namedata->head.parsed_size;
  // The size is limited to what extended_names_size can hold and to what the file has left, before
  // a block is allocated for it.
  if (amt >= 0xffffffff || amt < 0 || !stored_in_file(abfd, amt)) {
    oxl_release(abfd, namedata);
    oxl_set_error(oxl_error_malformed_archive);
    return false;
  }
  ad->extended_names_size = uint32_t(amt);
  char *names = static_cast<char *>(oxl_zalloc(abfd, oxl_size_type(amt + 1)));
  if (!names) {
    oxl_release(abfd, namedata);
    return false;
  }
  if (!read_exact(abfd, names, amt)) {
    short_read(oxl_error_malformed_archive);
    oxl_release(abfd, namedata);
    ad->extended_names = nullptr;
    ad->extended_names_size = 0;
    return false;
  }
  // Names are ended in place, so the offsets in member headers stay valid. "long_name.o/" and a
  // newline end at the slash, while a name without the slash ends at the newline itself.
  // Backslashes become slashes.
  for (file_ptr i = 0; i < amt; i++) {
    if (names[i] == '\n') {
      if (i > 0 && names[i - 1] == '/') names[i - 1] = 0;
      else names[i] = 0;
    } else if (names[i] == '\\') {
      names[i] = '/';
    }
  }
  // Ends the last name if the table does not close with a newline.
  names[amt] = 0;
  ad->extended_names = names;
  // The table follows the map, so the first member moves on once more.
  ad->first_file_filepos = make_even(oxl_tell(abfd));
  return true;
}

// ------------------------------------------------------------ member headers

void *_oxl_generic_read_ar_hdr(oxl *abfd) { return _oxl_generic_read_ar_hdr_mag(abfd, nullptr); }

// Leaves the file at the first byte of data, a name stored behind the header already read. mag is
// a second pair of closing bytes to accept besides the usual one; null allows the usual one only.
void *_oxl_generic_read_ar_hdr_mag(oxl *abfd, const char *mag) {
  char hdr[ARMAP_HDR_SIZE];
  file_ptr got = oxl_bread(hdr, ARMAP_HDR_SIZE, abfd);
  if (got != file_ptr(ARMAP_HDR_SIZE)) {
    // Nothing at all is the end of the members; part of a header is a cut
    // file, which must not pass for the end.
    short_read(got > 0 ? oxl_error_file_truncated : oxl_error_no_more_archived_files);
    return nullptr;
  }
  // The closing pair is the sign that the position really was that of a header.
  if (memcmp(hdr + 58, "`\n", 2) != 0 && !(mag && memcmp(hdr + 58, mag, 2) == 0)) {
    oxl_set_error(oxl_error_malformed_archive);
    return nullptr;
  }
  uint64_t size;
  bool overflow;
  parse_field(hdr + 48, 10, 10, &size, &overflow);
  if (overflow || size > uint64_t(INT64_MAX)) {
    oxl_set_error(oxl_error_malformed_archive);
    return nullptr;
  }
  // The data follow the header, except for the ordinary members of a thin
  // archive, whose data lie in files of their own (the map and the name
  // table are checked where they are read).
  if (!(abfd->bits & OXL_THIN_ARCHIVE) && !stored_in_file(abfd, file_ptr(size))) return nullptr;

  archive_data *ad = oxl_ardata(abfd);
  unsigned int maxlen = abfd->target->ar_max_namelen;
  if (maxlen > 16) maxlen = 16;
  const char *filename = nullptr;
  file_ptr nested = 0;
  uint32_t extra = 0;
  size_t name_room = 0;
  bool long_ref = false;
  // Starts a reference into the name table: a slash, or a blank with no slash in the name. It
  // applies only once the table is loaded; the headers of the map and of the table itself are read
  // before that and take the plain form below.
  if (ad && ad->extended_names &&
      (hdr[0] == '/' || (hdr[0] == ' ' && memchr(hdr, '/', maxlen) == nullptr))) {
    long_ref = true;
    char field[16];
    memcpy(field, hdr + 1, 15);
    field[15] = 0;
    uint64_t off;
    size_t used;
    if (!parse_decimal(field, 15, &off, &used) || off >= ad->extended_names_size) {
      oxl_set_error(oxl_error_malformed_archive);
      return nullptr;
    }
    // In a thin archive "/22:8" means that the name at offset 22 is another archive, and that the
    // member's header is at position 8 in it.
    if ((abfd->bits & OXL_THIN_ARCHIVE) && field[used] == ':') {
      uint64_t pos;
      size_t used2;
      // Of the 15 characters copied, the digits and the colon are used up, which leaves 14 - used.
      if (!parse_decimal(field + used + 1, 14 - used, &pos, &used2) || pos > uint64_t(INT32_MAX)) {
        oxl_set_error(oxl_error_malformed_archive);
        return nullptr;
      }
      nested = file_ptr(pos);
    }
    filename = ad->extended_names + off;
  } else if (memcmp(hdr, "#1/", 3) == 0 && hdr[3] >= '0' && hdr[3] <= '9') {
    uint64_t namelen;
    parse_field(hdr + 3, 13, 10, &namelen, &overflow);
    // The stored name lies inside the member's size.
    if (overflow || namelen > size || namelen > 4096) {
      oxl_set_error(oxl_error_malformed_archive);
      return nullptr;
    }
    // The size field covers name and data: "#1/20" with a size of 120 means 20 bytes of name and
    // 100 of data.
    extra = uint32_t(namelen);
    name_room = extra + 1;
  } else {
    name_room = maxlen + 1;
  }

  // Record, header copy and name share one block and go with one release. A name from the table
  // needs no room here; it points into extended_names and depends on the table staying allocated.
  size_t amt = sizeof(arch_elt_data) + ARMAP_HDR_SIZE + name_room;
  arch_elt_data *elt = static_cast<arch_elt_data *>(oxl_zalloc(abfd, oxl_size_type(amt)));
  if (!elt) return nullptr;
  char *copy = reinterpret_cast<char *>(elt + 1);
  memcpy(copy, hdr, ARMAP_HDR_SIZE);
  char *room = copy + ARMAP_HDR_SIZE;
  if (!long_ref && extra) {
    // Takes the name off the stream as well, so the position after it is the start of the data.
    if (oxl_bread(room, extra, abfd) != file_ptr(extra)) {
      short_read(oxl_error_file_truncated);
      oxl_release(abfd, elt);
      return nullptr;
    }
    room[extra] = 0;
    filename = room;
  } else if (!long_ref) {
    // The end is looked for as a NUL, then a slash, then a blank. The slash goes before the blank
    // so that "a b.o/" keeps its blank. With none of them the name fills the whole width.
    const char *e = static_cast<const char *>(memchr(hdr, 0, maxlen));
    if (!e) e = static_cast<const char *>(memchr(hdr, '/', maxlen));
    if (!e) e = static_cast<const char *>(memchr(hdr, ' ', maxlen));
    size_t n = e ? size_t(e - hdr) : maxlen;
    memcpy(room, hdr, n);
    room[n] = 0;
    filename = room;
  }
  elt->head.arch_header = copy;
  // From here on the size means data alone; extra_size keeps the rest for position arithmetic.
  elt->head.parsed_size = file_ptr(size - extra);
  elt->extra_size = extra;
  elt->filename = filename;
  elt->nested_pos = nested;
  return elt;
}

// ------------------------------------------------------------ members

oxl *_oxl_look_for_oxl_in_cache(oxl *arch_oxl, file_ptr filepos) {
  archive_data *ad = oxl_ardata(arch_oxl);
  // Null means that no member was opened at this position yet. No error is set, as the caller goes
  // on to open it.
  if (!ad || !ad->cache) return nullptr;
  cache_entry key{filepos, nullptr};
  cache_entry *e = static_cast<cache_entry *>(htab_find(ad->cache, &key));
  return e ? e->member : nullptr;
}

bool _oxl_add_oxl_to_archive_cache(oxl *arch_oxl, file_ptr filepos, oxl *new_elt) {
  archive_data *ad = ardata(arch_oxl);
  if (!ad) return false;
  // The cache is made with the first member and registered, so that is_ours can recognise the
  // record when the archive is closed.
  if (!ad->cache) {
    ad->cache = htab_create_alloc(16, hash_file_ptr, eq_file_ptr, nullptr, calloc_wrapper, free);
    if (!ad->cache) return false;
    live_caches().insert(ad);
  }
  cache_entry *e = static_cast<cache_entry *>(oxl_zalloc(arch_oxl, sizeof(cache_entry)));
  if (!e) return false;
  e->ptr = filepos;
  e->member = new_elt;
  void **slot = htab_find_slot(ad->cache, e, INSERT);
  if (!slot) {
    oxl_set_error(oxl_error_no_memory);
    return false;
  }
  *slot = e;
  // Parent and key let a closing member find its slot again. They are stored in its header data,
  // so member_data has to be set before this call.
  if (arch_elt_data *elt = arch_eltdata(new_elt)) {
    elt->parent = arch_oxl;
    elt->key = filepos;
  }
  return true;
}

namespace {

// Members of an archive read through callbacks or from memory share the
// archive's stream: their operations go to the archive's record, and
// closing a member leaves the stream open.
oxl *outer(oxl *member) { return member->archive; }
// If the archive is itself such a member, its own operations forward once more, until the file
// that owns the stream is reached.
file_ptr fwd_bread(oxl *m, void *buf, file_ptr n) { return outer(m)->iovec->bread(outer(m), buf, n); }
file_ptr fwd_bwrite(oxl *m, const void *buf, file_ptr n) { return outer(m)->iovec->bwrite(outer(m), buf, n); }
file_ptr fwd_btell(oxl *m) { return outer(m)->iovec->btell(outer(m)); }
int fwd_bseek(oxl *m, file_ptr pos, int whence) { return outer(m)->iovec->bseek(outer(m), pos, whence); }
bool fwd_bclose(oxl *) { return true; }
int fwd_bflush(oxl *m) { return outer(m)->iovec->bflush(outer(m)); }
int fwd_bstat(oxl *m, struct stat *sb) { return outer(m)->iovec->bstat(outer(m), sb); }
void *fwd_bmmap(oxl *m, void *addr, size_t len, int prot, int flags, file_ptr offset) {
  return outer(m)->iovec->bmmap(outer(m), addr, len, prot, flags, offset);
}
const oxl_iovec member_iovec = {fwd_bread, fwd_bwrite, fwd_btell, fwd_bseek,
                                fwd_bclose, fwd_bflush, fwd_bstat, fwd_bmmap};

} // namespace

oxl *_oxl_create_empty_archive_element_shell(oxl *obfd) {
  oxl *n = _oxl_new_oxl_contained_in(obfd);
  // An archive on the file cache lets the member keep the operations it was created with; for
  // other archives they are replaced by the forwarding ones.
  if (n && obfd->iovec != &_oxl_cache_iovec) n->iovec = &member_iovec;
  return n;
}

const char *_oxl_append_relative_path(oxl *arch, const char *elt_name) {
  const char *arch_name = arch->filename ? arch->filename : "";
  const char *base = strrchr(arch_name, '/');
  // An archive name without a directory gives back elt_name itself, not a copy. Otherwise the
  // result is on the archive's pool: "libs/t.a" and "obj/x.o" give "libs/obj/x.o".
  if (!base) return elt_name;
  size_t prefix_len = size_t(base - arch_name) + 1;
  size_t n = strlen(elt_name);
  char *filename = static_cast<char *>(oxl_alloc(arch, oxl_size_type(prefix_len + n + 1)));
  if (!filename) return nullptr;
  memcpy(filename, arch_name, prefix_len);
  memcpy(filename + prefix_len, elt_name, n + 1);
  return filename;
}

namespace {

oxl *open_thin_member(oxl *archive, arch_elt_data *new_areldata) {
  const char *filename = new_areldata->filename;
  // Member names are relative to the directory of the thin archive, not to the current one.
  if (filename[0] != '/') filename = _oxl_append_relative_path(archive, filename);
  if (!filename) return nullptr;
  // A thin archive that lists itself would be read forever.
  if (same_file(filename, archive) || thin_nesting >= NESTING_LIMIT) {
    oxl_set_error(oxl_error_malformed_archive);
    return nullptr;
  }
  if (new_areldata->nested_pos > 0) {
    oxl *ext_arch = nullptr;
    // A container is opened once and kept in this list, linked through next_member, so that its
    // members share one open file and one cache.
    for (oxl *a = archive->nested_archives; a; a = a->next_member)
      if (a->filename && strcmp(filename, a->filename) == 0) {
        ext_arch = a;
        break;
      }
    if (!ext_arch) {
      ext_arch = oxl_openr(filename, nullptr);
      if (!ext_arch) return nullptr;
      ext_arch->next_member = archive->nested_archives;
      archive->nested_archives = ext_arch;
    }
    if (!oxl_check_format(ext_arch, oxl_archive)) return nullptr;
    // Raised just around the descent and lowered before the result is looked at, so a failure does
    // not leave it too high.
    thin_nesting++;
    oxl *n = _oxl_get_elt_at_filepos(ext_arch, new_areldata->nested_pos);
    thin_nesting--;
    if (!n) return nullptr;
    // Replaces the position inside the container by the one behind this entry's header.
    // oxl_generic_openr_next_archived_file goes on from here and so stays in the thin archive.
    n->header_origin = oxl_tell(archive);
    return n;
  }
  return oxl_openr(filename, nullptr);
}

} // namespace

namespace {

// The members end at FILEPOS, yet the symbol map names a member there or
// further on: the file was cut at a header boundary.
bool map_names_member_from(oxl *archive, file_ptr filepos) {
  const archive_data *ad = oxl_ardata(archive);
  if (!ad || !(archive->bits & OXL_HAS_ARMAP)) return false;
  for (uint32_t i = 0; i < ad->symdef_count; i++)
    if (ad->symdefs[i].file_offset >= filepos) return true;
  return false;
}

} // namespace

oxl *_oxl_get_elt_at_filepos(oxl *archive, file_ptr filepos) {
  // An archive that is itself a member has its positions moved into the file around it: origin 500
  // and position 8 give 508. The cache and the header reader are then those of the containing
  // archive.
  while (archive->archive && archive->member_data) {
    filepos += archive->origin;
    archive = archive->archive;
  }
  if (!ardata(archive)) return nullptr;
  // Asking for a position again gives the same open member, not a second one.
  if (oxl *n = _oxl_look_for_oxl_in_cache(archive, filepos)) return n;
  if (oxl_seek(archive, filepos, SEEK_SET) != 0) return nullptr;
  arch_elt_data *new_areldata = static_cast<arch_elt_data *>(archive->target->read_ar_hdr(archive));
  if (!new_areldata) {
    // Running out of headers is the normal end of the archive unless the map still names a member
    // from here on.
    if (oxl_get_error() == oxl_error_no_more_archived_files && map_names_member_from(archive, filepos))
      oxl_set_error(oxl_error_file_truncated);
    return nullptr;
  }

  oxl *n_oxl;
  bool thin = archive->bits & OXL_THIN_ARCHIVE;
  if (thin) {
    // A nested member already has its header data and its place in the container's cache, so it is
    // returned without being entered in this one.
    if (new_areldata->nested_pos > 0) {
      oxl *n = open_thin_member(archive, new_areldata);
      if (!n) oxl_release(archive, new_areldata);
      return n;
    }
    n_oxl = open_thin_member(archive, new_areldata);
  } else {
    n_oxl = _oxl_create_empty_archive_element_shell(archive);
  }
  if (!n_oxl) {
    oxl_release(archive, new_areldata);
    return nullptr;
  }
  // The header and a name stored behind it have been read, so this is where the data start, or, in
  // a thin archive, where the next header starts.
  n_oxl->header_origin = oxl_tell(archive);
  if (thin) {
    // A thin member was opened as a file of its own: its data begin at 0, and it keeps the path it
    // was opened by.
    n_oxl->origin = 0;
  } else {
    n_oxl->origin = n_oxl->header_origin;
    n_oxl->filename = new_areldata->filename;
  }
  // Has to precede the cache call, which writes parent and key into this record.
  n_oxl->member_data = new_areldata;
  n_oxl->flags |= archive->flags & (COMPRESS | DECOMPRESS);
  if (!_oxl_add_oxl_to_archive_cache(archive, filepos, n_oxl)) {
    // Detached before closing, so that the close does not work on the record, which is released
    // separately just after.
    n_oxl->member_data = nullptr;
    oxl_close(n_oxl);
    oxl_release(archive, new_areldata);
    return nullptr;
  }
  return n_oxl;
}

oxl *_oxl_generic_get_elt_at_index(oxl *abfd, long index) {
  archive_data *ad = ardata(abfd);
  // The index counts map entries, not members: two symbols of one member lead to the same open
  // file.
  if (!ad || index < 0 || uint64_t(index) >= ad->symdef_count) {
    oxl_set_error(oxl_error_invalid_operation);
    return nullptr;
  }
  return _oxl_get_elt_at_filepos(abfd, ad->symdefs[index].file_offset);
}

oxl *oxl_generic_openr_next_archived_file(oxl *archive, oxl *last_file) {
  file_ptr filestart;
  if (!last_file) {
    archive_data *ad = ardata(archive);
    if (!ad) return nullptr;
    filestart = ad->first_file_filepos;
  } else {
    // Goes from the start of the last member's data over the data to the next even position: 68
    // with a size of 15 gives 83, rounded to 84. Headers in a thin archive follow each other
    // without data, so no size is added.
    filestart = last_file->header_origin;
    if (!(archive->bits & OXL_THIN_ARCHIVE)) filestart += arch_eltdata(last_file)->head.parsed_size;
    // header_origin counts from the start of the containing file, and _oxl_get_elt_at_filepos adds
    // the origin again, so it comes off here.
    if (archive->archive && archive->member_data) filestart -= archive->origin;
    filestart = make_even(filestart);
  }
  return _oxl_get_elt_at_filepos(archive, filestart);
}

int oxl_generic_stat_arch_elt(oxl *abfd, struct stat *buf) {
  arch_elt_data *elt = arch_eltdata(abfd);
  // Works from the header kept in memory, so a file that did not come from an archive has nothing
  // to report.
  if (!elt) {
    oxl_set_error(oxl_error_invalid_operation);
    return -1;
  }
  const char *hdr = elt->head.arch_header;
  uint64_t v;
  bool overflow;
  // The offsets match those in make_header, and the mode is the one octal field. A field without
  // digits gives -1, with the fields before it already stored.
  if (!parse_field(hdr + 16, 12, 10, &v, &overflow)) return -1;
  buf->st_mtime = time_t(v);
  if (!parse_field(hdr + 28, 6, 10, &v, &overflow)) return -1;
  buf->st_uid = uid_t(v);
  if (!parse_field(hdr + 34, 6, 10, &v, &overflow)) return -1;
  buf->st_gid = gid_t(v);
  if (!parse_field(hdr + 40, 8, 8, &v, &overflow)) return -1;
  buf->st_mode = mode_t(v);
  // Taken from the record instead of the size field, which may also count a name stored behind the
  // header.
  buf->st_size = off_t(elt->head.parsed_size);
  return 0;
}

// Installs the SVR4 set. Some entries belong together: bsd_write_armap stores the date and its
// position that _oxl_archive_bsd_update_armap_timestamp works with, so a vector that switches to
// one needs the other. With oxl_true the timestamp loop in write_archive has nothing to rewrite.
void _oxl_target_set_archive_ops(oxl_target *t) {
  t->check_format[oxl_archive] = oxl_generic_archive_p;
  t->set_format[oxl_archive] = _oxl_generic_mkarchive;
  t->write_contents[oxl_archive] = _oxl_write_archive_contents;
  t->slurp_armap = oxl_slurp_armap;
  t->slurp_extended_name_table = _oxl_slurp_extended_name_table;
  t->construct_extended_name_table = _oxl_archive_coff_construct_extended_name_table;
  t->truncate_arname = oxl_dont_truncate_arname;
  t->write_armap = coff_write_armap;
  t->read_ar_hdr = _oxl_generic_read_ar_hdr;
  t->write_ar_hdr = _oxl_generic_write_ar_hdr;
  t->openr_next_archived_file = oxl_generic_openr_next_archived_file;
  t->get_elt_at_index = _oxl_generic_get_elt_at_index;
  t->stat_arch_elt = oxl_generic_stat_arch_elt;
  t->update_armap_timestamp = oxl_true;
}
