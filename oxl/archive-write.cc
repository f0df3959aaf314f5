// Archive writing: member headers, the long-name table, the symbol map in
// SVR4 or BSD layout and the member contents.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "oxl/archive.h"
#include "oxl/internal.h"

namespace {

// Members start at even offsets in an archive: 83 becomes 84, and 84 stays.
file_ptr make_even(file_ptr x) { return x + (x % 2); }

// A short count from oxl_bwrite is a failure, so callers need not look at counts.
bool write_all(oxl *abfd, const void *p, file_ptr n) { return oxl_bwrite(p, n, abfd) == n; }

const char *base_name(const char *path) {
  const char *s = strrchr(path, '/');
  return s ? s + 1 : path;
}

bool is_thin(oxl *abfd) { return abfd->bits & OXL_THIN_ARCHIVE; }

// The path rewritten relative to the directory of the reference path.
const char *adjust_relative_path(const char *path, const char *ref_path) {
  // The result lives in this one string and holds until the next call. construct_table therefore
  // measures or copies each name before it asks for another.
  static std::string pathbuf;
  const char *pathp = path, *refp = ref_path;
  // Drops the leading directories that both paths share. The last component of either path stays,
  // because the loop ends as soon as one of them has no slash left.
  for (;;) {
    const char *e1 = pathp, *e2 = refp;
    while (*e1 && *e1 != '/') ++e1;
    while (*e2 && *e2 != '/') ++e2;
    if (*e1 == 0 || *e2 == 0 || e1 - pathp != e2 - refp || strncmp(pathp, refp, size_t(e1 - pathp)) != 0) break;
    pathp = e1 + 1;
    refp = e2 + 1;
  }
  size_t up = 0;
  // Each directory left in the reference path costs one step up. For "lib/a/x.o" and the reference
  // "lib/out/t.a", the shared "lib/" goes, "out/" is one step, and the result is "../a/x.o".
  for (const char *p = refp; *p; p++)
    if (*p == '/') up++;
  pathbuf.clear();
  for (size_t i = 0; i < up; i++) pathbuf += "../";
  pathbuf += pathp;
  return pathbuf.c_str();
}

// The name a member gets in a thin archive's table.
const char *thin_name(oxl *, oxl *current) {
  const char *filename = current->filename;
  // A member taken out of an ordinary archive is listed under the name of that archive;
  // construct_table adds its position behind a colon.
  if (current->archive && !is_thin(current->archive)) filename = current->archive->filename;
  return filename ? filename : "";
}

const char *thin_table_name(oxl *abfd, oxl *current) {
  const char *filename = thin_name(abfd, current);
  // Only two relative paths can be compared directory by directory. If either one is absolute, the
  // name goes into the table as it is.
  if (filename[0] != '/' && abfd->filename && abfd->filename[0] != '/')
    filename = adjust_relative_path(filename, abfd->filename);
  return filename;
}

// On the archive's pool: the member's own pool goes when the map gatherer
// frees its cached information.
arch_elt_data *make_header(oxl *archive, const struct stat &status, oxl_size_type size) {
  // The record and its header text form one block, so the text needs no release of its own and
  // lives as long as the record.
  size_t amt = sizeof(arch_elt_data) + ARMAP_HDR_SIZE;
  arch_elt_data *ared = static_cast<arch_elt_data *>(oxl_zalloc(archive, oxl_size_type(amt)));
  if (!ared) return nullptr;
  char *hdr = reinterpret_cast<char *>(ared + 1);
  // Header fields are text padded with blanks, without terminators, so everything starts as a
  // blank and each field is laid over its fixed offset. The name field, bytes 0 to 15, stays blank
  // here for truncate_arname or the long-name table.
  memset(hdr, ' ', ARMAP_HDR_SIZE);
  _oxl_ar_spacepad(hdr + 16, 12, "%-12ld", long(status.st_mtime));
  _oxl_ar_spacepad(hdr + 28, 6, "%ld", long(status.st_uid));
  _oxl_ar_spacepad(hdr + 34, 6, "%ld", long(status.st_gid));
  _oxl_ar_spacepad(hdr + 40, 8, "%-8lo", long(status.st_mode));
  _oxl_ar_spacepad(hdr + 48, 10, "%-10ld", long(size));
  memcpy(hdr + 58, "`\n", 2);
  ared->head.arch_header = hdr;
  ared->head.parsed_size = size;
  return ared;
}

// A header from the file system for a member that has none.
bool fill_header(oxl *archive, oxl *member) {
  struct stat status{};
  oxl_size_type size;
  // A member in memory has no file to ask: its size comes from the stream record, and the current
  // time, the user running the program and mode 0644 fill the rest.
  if (member->flags & IN_MEMORY) {
    size = static_cast<oxl_in_memory *>(member->stream)->size;
    status.st_mtime = time(nullptr);
    status.st_uid = getuid();
    status.st_gid = getgid();
    status.st_mode = 0644;
  } else {
    if (!member->filename || stat(member->filename, &status) != 0) {
      oxl_set_error(oxl_error_system_call);
      return false;
    }
    size = oxl_size_type(status.st_size);
  }
  // Reproducible output must not depend on when or by whom it is written, so all fields but the
  // size become constants. The size stays real, since readers step from member to member by it.
  if (archive->flags & REPRODUCIBLE) {
    status.st_mtime = 0;
    status.st_uid = 0;
    status.st_gid = 0;
    status.st_mode = 0644;
  }
  arch_elt_data *ared = make_header(archive, status, size);
  if (!ared) return false;
  member->member_data = ared;
  // Needs the header text that make_header has just laid out. Under oxl_dont_truncate_arname a
  // name that is too long is left blank here, and construct_table enters a reference later.
  archive->target->truncate_arname(archive, member->filename ? member->filename : "", ared->head.arch_header);
  return true;
}

} // namespace

void _oxl_ar_spacepad(char *p, size_t n, const char *fmt, long val) {
  // The text goes through a buffer because snprintf ends it with a NUL, which would otherwise land
  // inside the field or in the first byte of the next one.
  char buf[24];
  int len = snprintf(buf, sizeof buf, fmt, val);
  if (len < 0) len = 0;
  if (size_t(len) < n) {
    memcpy(p, buf, size_t(len));
    memset(p + len, ' ', n - size_t(len));
  } else {
    // A text as wide as the field, or wider, fills it with its first n characters and leaves no
    // blank.
    memcpy(p, buf, n);
  }
}

bool _oxl_generic_mkarchive(oxl *abfd) {
  archive_data *ad = static_cast<archive_data *>(oxl_zalloc(abfd, sizeof(archive_data)));
  if (!ad) return false;
  abfd->format_data = ad;
  return true;
}

// ------------------------------------------------------------ long names

namespace {

// Works in two passes: the first sizes the table and corrects short names in their headers, the
// second fills the table and writes the references. Both must pick the same names by the same
// tests, or the second would not fit the block. A thin archive lists its names whatever their
// length; under CLASSIC_FORMAT an ordinary archive cuts long names instead of listing them.
bool construct_table(oxl *abfd, bool trailing_slash, char **tabloc, oxl_size_type *tablen) {
  unsigned int maxname = abfd->target->ar_max_namelen;
  *tablen = 0;
  *tabloc = nullptr;
  if (!abfd->first_member) return true;
  size_t total = 0;
  const char *last = nullptr;
  for (oxl *current = abfd->first_member; current; current = current->next_member) {
    if (is_thin(abfd)) {
      const char *raw = thin_name(abfd, current);
      // Neighbours with the same raw name, such as several members of one container, share an
      // entry. Just the previous name is compared, so equal names further apart are listed again.
      if (last && strcmp(last, raw) == 0) continue;
      last = raw;
      total += strlen(thin_table_name(abfd, current)) + 1 + (trailing_slash ? 1 : 0);
      continue;
    }
    const char *normal = base_name(current->filename ? current->filename : "");
    size_t thislen = strlen(normal);
    char *hdr = arch_eltdata(current)->head.arch_header;
    if (thislen > maxname && !(abfd->flags & CLASSIC_FORMAT)) {
      total += thislen + 1 + (trailing_slash ? 1 : 0);
      continue;
    }
    if (thislen > maxname) thislen = maxname;
    // Comparing the name alone is not enough: "foo" matches the start of a header that says
    // "foobar", and only the missing pad character after the third byte shows the difference.
    if (memcmp(normal, hdr, thislen) != 0 || (thislen < 16 && hdr[thislen] != current->target->ar_pad_char)) {
      memcpy(hdr, normal, thislen);
      if (thislen < maxname || (thislen == maxname && thislen < 16)) hdr[thislen] = abfd->target->ar_pad_char;
    }
  }
  // Nothing to list is a success with a null table and length 0, for which write_archive emits no
  // table member.
  if (total == 0) return true;
  char *table = static_cast<char *>(oxl_zalloc(abfd, oxl_size_type(total)));
  if (!table) return false;
  *tabloc = table;
  *tablen = oxl_size_type(total);
  char *strptr = table;
  long last_off = 0;
  last = nullptr;
  for (oxl *current = abfd->first_member; current; current = current->next_member) {
    const char *name;
    if (is_thin(abfd)) {
      name = thin_name(abfd, current);
    } else {
      name = base_name(current->filename ? current->filename : "");
      if (strlen(name) <= maxname || (abfd->flags & CLASSIC_FORMAT)) continue;
    }
    long off;
    if (is_thin(abfd) && last && strcmp(last, name) == 0) {
      off = last_off;
    } else {
      const char *text = is_thin(abfd) ? thin_table_name(abfd, current) : name;
      size_t n = strlen(text);
      memcpy(strptr, text, n);
      strptr += n;
      if (trailing_slash) *strptr++ = '/';
      *strptr++ = '\n';
      // Steps back from the write position to the start of the name. A first name of 20 characters
      // with a trailing slash leaves strptr at 22, and 22 - 20 - 1 - 1 gives 0; the next entry
      // starts at 22.
      off = long(strptr - table) - long(n) - 1 - (trailing_slash ? 1 : 0);
      last = name;
      last_off = off;
    }
    char *hdr = arch_eltdata(current)->head.arch_header;
    hdr[0] = abfd->target->ar_pad_char;
    char buf[32];
    // An origin above 0 means that the data lie inside another archive. The origin marks the data,
    // while a reader looks members up by header, so the 60 header bytes come off: offset 0 and
    // origin 68 give "0:8".
    if (is_thin(abfd) && current->origin > 0)
      snprintf(buf, sizeof buf, "%ld:%ld", off, long(uint32_t(current->origin) - ARMAP_HDR_SIZE));
    else
      snprintf(buf, sizeof buf, "%ld", off);
    size_t len = strlen(buf);
    if (len > 15) {
      // The reference must fit the name field.
      oxl_set_error(oxl_error_file_too_big);
      return false;
    }
    // The name field holds 16 bytes: the pad character and up to 15 for the reference. Blanks
    // first wipe what an earlier name left there.
    memset(hdr + 1, ' ', 15);
    memcpy(hdr + 1, buf, len);
  }
  return true;
}

} // namespace

bool _oxl_archive_coff_construct_extended_name_table(oxl *abfd, char **tabloc, oxl_size_type *tablen,
                                                      const char **name) {
  *name = "//";
  return construct_table(abfd, true, tabloc, tablen);
}

bool _oxl_archive_bsd_construct_extended_name_table(oxl *abfd, char **tabloc, oxl_size_type *tablen,
                                                     const char **name) {
  *name = "ARFILENAMES/";
  return construct_table(abfd, false, tabloc, tablen);
}

bool _oxl_archive_bsd44_construct_extended_name_table(oxl *abfd, char **tabloc, oxl_size_type *tablen,
                                                       const char **name) {
  // Builds no table. A name that is too long or contains a blank gets "#1/" and a length in its
  // header, and _oxl_bsd44_write_ar_hdr later puts the name itself between header and data. The
  // table length stays 0, so no table member is written.
  unsigned int maxname = abfd->target->ar_max_namelen;
  *tablen = 0;
  *tabloc = nullptr;
  *name = nullptr;
  for (oxl *current = abfd->first_member; current; current = current->next_member) {
    const char *normal = base_name(current->filename ? current->filename : "");
    size_t len = strlen(normal);
    if (len == 0) continue;
    if (len > maxname || strchr(normal, ' ')) {
      // The stored name takes a multiple of four bytes: 18 characters give 20 and the header text
      // "#1/20". extra_size keeps the 20 for bsd_write_armap, which must count it in member
      // positions.
      size_t padded = (len + 3) & ~size_t(3);
      arch_elt_data *elt = arch_eltdata(current);
      _oxl_ar_spacepad(elt->head.arch_header, maxname, "#1/%lu", long(padded));
      elt->extra_size = uint32_t(padded);
    }
  }
  return true;
}

// ------------------------------------------------------------ names in headers

void oxl_bsd_truncate_arname(oxl *abfd, const char *pathname, char *arhdr) {
  const char *filename = base_name(pathname);
  size_t maxlen = abfd->target->ar_max_namelen;
  size_t length = strlen(filename);
  if (length <= maxlen) memcpy(arhdr, filename, length);
  else memcpy(arhdr, filename, maxlen);
  // A name that takes up all of maxlen gets no pad character.
  if (length < maxlen) arhdr[length] = abfd->target->ar_pad_char;
}

void oxl_dont_truncate_arname(oxl *abfd, const char *pathname, char *arhdr) {
  if (abfd->flags & CLASSIC_FORMAT) {
    oxl_bsd_truncate_arname(abfd, pathname, arhdr);
    return;
  }
  const char *filename = base_name(pathname);
  size_t maxlen = abfd->target->ar_max_namelen;
  size_t length = strlen(filename);
  // A longer name leaves the name field untouched; its reference is entered by construct_table,
  // which works from the member's file name and not from this field.
  if (length <= maxlen) {
    memcpy(arhdr, filename, length);
    // With a maxlen of 15, a name of 15 characters still gets its pad character in the sixteenth
    // byte; with 16 there is no room for one.
    if (length < maxlen || (length == maxlen && length < 16)) arhdr[length] = abfd->target->ar_pad_char;
  }
}

void oxl_zuk_truncate_arname(oxl *abfd, const char *pathname, char *arhdr) {
  const char *filename = base_name(pathname);
  size_t maxlen = abfd->target->ar_max_namelen;
  size_t length = strlen(filename);
  if (length > maxlen) {
    memcpy(arhdr, filename, maxlen);
    // Cutting would lose the suffix, so the last two places are given to it: with a maxlen of 15,
    // "verylongfilename.o" becomes "verylongfilen.o".
    if (length >= 2 && filename[length - 2] == '.' && filename[length - 1] == 'o' && maxlen >= 2) {
      arhdr[maxlen - 2] = '.';
      arhdr[maxlen - 1] = 'o';
    }
    length = maxlen;
  } else {
    memcpy(arhdr, filename, length);
  }
  // Serves cut names as well, since length was lowered to maxlen. At 16 the next byte would
  // already belong to the date field.
  if (length < 16) arhdr[length] = abfd->target->ar_pad_char;
}

bool _oxl_generic_write_ar_hdr(oxl *archive, oxl *abfd) {
  return write_all(archive, arch_eltdata(abfd)->head.arch_header, ARMAP_HDR_SIZE);
}

bool _oxl_bsd44_write_ar_hdr(oxl *archive, oxl *abfd) {
  arch_elt_data *elt = arch_eltdata(abfd);
  char *hdr = elt->head.arch_header;
  // This form is set by the bsd44 name builder; other headers go out unchanged at the end.
  if (memcmp(hdr, "#1/", 3) == 0 && hdr[3] >= '0' && hdr[3] <= '9') {
    const char *fullname = base_name(abfd->filename ? abfd->filename : "");
    size_t len = strlen(fullname);
    size_t padded = (len + 3) & ~size_t(3);
    if (padded != elt->extra_size) oxl_assert(__FILE__, __LINE__);
    // The size field has to cover the stored name too: 100 bytes of data and 20 of name give 120,
    // and the reader takes the 20 off again. parsed_size itself stays at 100, as the copy loop in
    // write_archive goes by it.
    _oxl_ar_spacepad(hdr + 48, 10, "%-10ld", long(padded + size_t(elt->head.parsed_size)));
    if (!write_all(archive, hdr, ARMAP_HDR_SIZE) || !write_all(archive, fullname, file_ptr(len))) return false;
    // Zero bytes, three at most, fill the name up to the padded length that the header promises.
    if (len != padded) {
      static const char pad[3] = {0, 0, 0};
      if (!write_all(archive, pad, file_ptr(padded - len))) return false;
    }
    return true;
  }
  return write_all(archive, hdr, ARMAP_HDR_SIZE);
}

// ------------------------------------------------------------ the archive

namespace {

bool write_archive(oxl *arch, std::vector<oxl *> &made);

} // namespace

// Headers made here live on the archive's pool, which goes at its close:
// the members give them up when the write ends.
bool _oxl_write_archive_contents(oxl *arch) {
  // Collects just the members whose header was made for this write. A member read from an archive
  // arrives with its own header data and keeps it. The list is also worked through after a
  // failure, when write_archive may have stopped halfway.
  std::vector<oxl *> made;
  bool ok = write_archive(arch, made);
  for (oxl *m : made) m->member_data = nullptr;
  return ok;
}

namespace {

// The order of steps matters. Every member needs a header before the name table is built, because
// building it rewrites name fields. The map stores member positions, which depend on the table's
// length, so the table is built before the map although it follows the map in the file.
bool write_archive(oxl *arch, std::vector<oxl *> &made) {
  bool makemap = arch->bits & OXL_HAS_ARMAP;
  bool hasobjects = false;
  for (oxl *current = arch->first_member; current; current = current->next_member) {
    bool ok = true;
    // The contents are read back from the members below, so one that is open for writing is
    // refused.
    if (current->direction == write_direction || current->direction == both_direction) {
      oxl_set_error(oxl_error_invalid_operation);
      ok = false;
    } else if (!current->member_data) {
      ok = fill_header(arch, current);
      if (ok) made.push_back(current);
    }
    // One recognised object is enough to ask for a map, and the search stops there. Without one no
    // map is written, even if the archive asks for it.
    if (ok && makemap && !hasobjects && oxl_check_format(current, oxl_object)) hasobjects = true;
    if (!ok) {
      oxl_set_error(oxl_error_on_input, current, oxl_get_error());
      return false;
    }
  }
  char *etable = nullptr;
  oxl_size_type elength = 0;
  const char *ename = nullptr;
  if (!arch->target->construct_extended_name_table(arch, &etable, &elength, &ename)) return false;
  if (oxl_seek(arch, 0, SEEK_SET) != 0) return false;
  if (!write_all(arch, is_thin(arch) ? "!<thin>\n" : "!<arch>\n", 8)) return false;
  if (makemap && hasobjects && !_oxl_compute_and_write_armap(arch, unsigned(elength))) return false;
  if (elength != 0) {
    char hdr[ARMAP_HDR_SIZE];
    memset(hdr, ' ', sizeof hdr);
    memcpy(hdr, ename, strlen(ename));
    // The declared size includes the filler: a table of 21 bytes is announced as 22, and a newline
    // follows it.
    _oxl_ar_spacepad(hdr + 48, 10, "%-10ld", long(make_even(elength)));
    memcpy(hdr + 58, "`\n", 2);
    if (!write_all(arch, hdr, ARMAP_HDR_SIZE) || !write_all(arch, etable, elength)) return false;
    if ((elength % 2) == 1 && !write_all(arch, "\n", 1)) return false;
  }
  static char buffer[8192];
  for (oxl *current = arch->first_member; current; current = current->next_member) {
    if (!current->target->write_ar_hdr(arch, current)) return false;
    // A thin archive holds headers only; the data stay in the members' own files.
    if (is_thin(arch)) continue;
    file_ptr remaining = arch_eltdata(current)->head.parsed_size;
    if (oxl_seek(current, 0, SEEK_SET) != 0) {
      oxl_set_error(oxl_error_on_input, current, oxl_get_error());
      return false;
    }
    while (remaining) {
      file_ptr amt = remaining < file_ptr(sizeof buffer) ? remaining : file_ptr(sizeof buffer);
      // The header already announces parsed_size bytes, so a member that yields fewer cannot be
      // accepted. It is reported as truncated unless a system call failed.
      if (oxl_bread(buffer, amt, current) != amt) {
        if (oxl_get_error() != oxl_error_system_call) oxl_set_error(oxl_error_file_truncated);
        oxl_set_error(oxl_error_on_input, current, oxl_get_error());
        return false;
      }
      if (!write_all(arch, buffer, amt)) return false;
      remaining -= amt;
    }
    // This newline is not counted in the member's size. Readers round the position up to an even
    // one to get past it.
    if ((arch_eltdata(current)->head.parsed_size % 2) == 1 && !write_all(arch, "\n", 1)) return false;
  }
  if (makemap && hasobjects) {
    // Writing a new date can itself move the file's time, so the check is repeated, up to five
    // calls in all. If the last one still returns false, the archive counts as written all the
    // same.
    int tries = 1;
    while (!arch->target->update_armap_timestamp(arch)) {
      if (tries++ >= 5) break;
      (*_oxl_error_handler)(_("Warning: writing archive was slow: rewriting timestamp\n"));
    }
  }
  return true;
}

} // namespace

// ------------------------------------------------------------ symbol maps

bool _oxl_compute_and_write_armap(oxl *arch, unsigned int elength) {
  // Turns the table's length into the room it takes in the file, header included: 21 + 60 is 81,
  // rounded to 82. A length of 0 stays 0, because then no header is written either.
  if (elength != 0) elength = unsigned(make_even(file_ptr(elength) + ARMAP_HDR_SIZE));
  size_t orl_max = 1024, orl_count = 0;
  oxl_orl *map = static_cast<oxl_orl *>(oxl_malloc2(orl_max, sizeof(oxl_orl)));
  if (!map) return false;
  // A one-byte mark on the archive's pool. The slots and name copies made below get no release of
  // their own; the call on this mark at the end stands for them.
  void *mark = oxl_alloc(arch, 1);
  if (!mark) {
    free(map);
    return false;
  }
  oxl_symbol **syms = nullptr;
  long storage_max = 0;
  long stridx = 0;
  bool ok = true;
  // Leading members of this name would stand beside the new map as a second one. They leave the
  // list itself, so write_archive, which walks the same list afterwards, does not write them.
  while (arch->first_member && arch->first_member->filename &&
         strcmp(arch->first_member->filename, "__.SYMDEF") == 0)
    arch->first_member = arch->first_member->next_member;
  for (oxl *current = arch->first_member; ok && current; current = current->next_member) {
    if (!oxl_check_format(current, oxl_object) || !(current->flags & HAS_SYMBOLS)) continue;
    long storage = current->target->get_symtab_upper_bound(current);
    if (storage < 0) {
      ok = false;
      break;
    }
    if (storage != 0) {
      // The symbol array is reused from member to member and replaced when one needs more. Its old
      // contents are no longer needed, hence free and malloc instead of a realloc.
      if (storage > storage_max) {
        free(syms);
        storage_max = storage;
        syms = static_cast<oxl_symbol **>(oxl_malloc(size_t(storage_max)));
        if (!syms) {
          ok = false;
          break;
        }
      }
      long symcount = current->target->canonicalize_symtab(current, syms);
      if (symcount < 0) {
        ok = false;
        break;
      }
      for (long src = 0; src < symcount; src++) {
        oxl_symbol *sym = syms[src];
        uint32_t flags = sym->flags;
        oxl_section *sec = sym->section;
        // Keeps what can satisfy a reference from another object: global, weak, indirect, unique
        // and common symbols, provided that they are defined.
        if (!(((flags & (SYM_GLOBAL | SYM_WEAK | SYM_INDIRECT | SYM_UNIQUE)) || oxl_is_com_section(sec)) &&
              !oxl_is_und_section(sec)))
          continue;
        if (orl_count == orl_max) {
          orl_max *= 2;
          oxl_orl *n = static_cast<oxl_orl *>(oxl_realloc(map, orl_max * sizeof(oxl_orl)));
          if (!n) {
            ok = false;
            break;
          }
          map = n;
        }
        // Names are copied because free_cached_info below may drop the member's symbols before the
        // map is written.
        size_t namelen = strlen(sym->name);
        char **slot = static_cast<char **>(oxl_alloc(arch, sizeof(char *)));
        char *copy = static_cast<char *>(oxl_alloc(arch, oxl_size_type(namelen + 1)));
        if (!slot || !copy) {
          ok = false;
          break;
        }
        memcpy(copy, sym->name, namelen + 1);
        *slot = copy;
        map[orl_count].name = slot;
        map[orl_count].member = current;
        // Offset of the name in the string area, each name counted with its NUL: "main" and "foo"
        // get 0 and 5, and the total is 9.
        map[orl_count].namidx = int32_t(stridx);
        stridx += long(namelen) + 1;
        ++orl_count;
      }
    }
    if (ok && !current->target->free_cached_info(current)) ok = false;
  }
  // Entries stand in the order of the member list. Both map writers rely on that, as they walk
  // entries and members side by side, once.
  if (ok) ok = arch->target->write_armap(arch, elength, map, unsigned(orl_count), int(stridx));
  free(syms);
  free(map);
  oxl_release(arch, mark);
  return ok;
}

bool coff_write_armap(oxl *arch, unsigned int elength, oxl_orl *map, unsigned int symbol_count, int stridx) {
  // The map is a count, one position for each symbol and then the names. Two symbols with 9 bytes
  // of names take 12 + 9 = 21 bytes, padded to 22.
  unsigned int ranlibsize = symbol_count * 4 + 4;
  unsigned int mapsize = unsigned(stridx) + ranlibsize;
  bool padit = mapsize & 1;
  if (padit) mapsize++;
  char hdr[ARMAP_HDR_SIZE];
  memset(hdr, ' ', sizeof hdr);
  hdr[0] = '/';
  _oxl_ar_spacepad(hdr + 16, 12, "%ld", (arch->flags & REPRODUCIBLE) ? 0L : long(time(nullptr)));
  _oxl_ar_spacepad(hdr + 28, 6, "%ld", 0);
  _oxl_ar_spacepad(hdr + 34, 6, "%ld", 0);
  _oxl_ar_spacepad(hdr + 40, 8, "%-7lo", 0);
  _oxl_ar_spacepad(hdr + 48, 10, "%-10ld", long(mapsize));
  memcpy(hdr + 58, "`\n", 2);
  if (!write_all(arch, hdr, ARMAP_HDR_SIZE) || !oxl_write_bigendian_4byte_int(arch, symbol_count)) return false;
  // The first member's header follows the magic, the map and the name table, whose own header is
  // already in elength. A map of 22 bytes without a table gives 8 + 60 + 22 = 90.
  file_ptr archive_member_file_ptr = 8 + ARMAP_HDR_SIZE + file_ptr(mapsize) + file_ptr(elength);
  unsigned int count = 0;
  for (oxl *current = arch->first_member; current && count < symbol_count; current = current->next_member) {
    while (count < symbol_count && map[count].member == current) {
      if (!oxl_write_bigendian_4byte_int(arch, unsigned(archive_member_file_ptr))) return false;
      count++;
    }
    // These steps must match what write_archive emits for each member, or the stored positions
    // miss the headers.
    archive_member_file_ptr += ARMAP_HDR_SIZE;
    if (!is_thin(arch)) archive_member_file_ptr += arch_eltdata(current)->head.parsed_size;
    archive_member_file_ptr = make_even(archive_member_file_ptr);
  }
  for (unsigned int i = 0; i < symbol_count; i++) {
    const char *name = *map[i].name;
    if (!write_all(arch, name, file_ptr(strlen(name) + 1))) return false;
  }
  if (padit && !write_all(arch, "", 1)) return false;
  return true;
}

bool bsd_write_armap(oxl *arch, unsigned int elength, oxl_orl *map, unsigned int orl_count, int stridx) {
  // The layout is a byte count of the pairs, the pairs of name offset and member position, a byte
  // count of the strings, and the strings. "main" and "foo" need 16 bytes of pairs, 10 of padded
  // strings and 8 for the two counts: 34.
  int padit = stridx & 1;
  unsigned int ranlibsize = orl_count * 8;
  unsigned int stringsize = unsigned(stridx + padit);
  unsigned int mapsize = ranlibsize + stringsize + 8;
  archive_data *ad = oxl_ardata(arch);
  long uid = 0, gid = 0;
  if (arch->flags & REPRODUCIBLE) {
    ad->armap_timestamp = 0;
  } else {
    struct stat statbuf;
    // Dated 60 seconds ahead, because the members are still to be written and move the file's time
    // on. Linkers may take a map older than its archive for out of date.
    ad->armap_timestamp = oxl_stat(arch, &statbuf) == 0 ? int32_t(statbuf.st_mtime + 60) : int32_t(time(nullptr));
    uid = long(getuid());
    gid = long(getgid());
  }
  // The date field is at offset 16 of the map's header, which follows the 8 bytes of magic. The
  // timestamp update seeks to this place.
  ad->armap_datepos = 8 + 16;
  char hdr[ARMAP_HDR_SIZE];
  memset(hdr, ' ', sizeof hdr);
  memcpy(hdr, "__.SYMDEF", 9);
  _oxl_ar_spacepad(hdr + 16, 12, "%ld", long(ad->armap_timestamp));
  _oxl_ar_spacepad(hdr + 28, 6, "%ld", uid);
  _oxl_ar_spacepad(hdr + 34, 6, "%ld", gid);
  _oxl_ar_spacepad(hdr + 48, 10, "%-10ld", long(mapsize));
  memcpy(hdr + 58, "`\n", 2);
  uint8_t temp[4];
  arch->target->h_putx32(ranlibsize, temp);
  if (!write_all(arch, hdr, ARMAP_HDR_SIZE) || !write_all(arch, temp, 4)) return false;
  file_ptr firstreal = file_ptr(mapsize) + elength + ARMAP_HDR_SIZE + 8;
  oxl *current = arch->first_member;
  for (unsigned int count = 0; count < orl_count; count++) {
    // Moves on only when an entry names another member, so symbols of one member share a position.
    // An entry out of list order runs this loop to the end and fails as an invalid operation.
    while (current && current != map[count].member) {
      arch_elt_data *elt = arch_eltdata(current);
      // A name stored after the header is not part of parsed_size and has to be added.
      firstreal = make_even(firstreal + ARMAP_HDR_SIZE + elt->head.parsed_size + elt->extra_size);
      current = current->next_member;
    }
    if (!current) {
      oxl_set_error(oxl_error_invalid_operation);
      return false;
    }
    uint8_t buf[8];
    arch->target->h_putx32(uint32_t(map[count].namidx), buf);
    arch->target->h_putx32(uint32_t(firstreal), buf + 4);
    if (!write_all(arch, buf, 8)) return false;
  }
  arch->target->h_putx32(stringsize, temp);
  if (!write_all(arch, temp, 4)) return false;
  for (unsigned int count = 0; count < orl_count; count++) {
    const char *name = *map[count].name;
    if (!write_all(arch, name, file_ptr(strlen(name) + 1))) return false;
  }
  if (padit && !write_all(arch, "", 1)) return false;
  return true;
}

// True ends the caller's loop: the date is late enough, or the problem was reported and is not
// worth failing for. False means that a new date was written and the file must be looked at again.
bool _oxl_archive_bsd_update_armap_timestamp(oxl *arch) {
  if (arch->flags & REPRODUCIBLE) return true;
  archive_data *ad = oxl_ardata(arch);
  struct stat archstat;
  // Buffered output has to reach the file first, or the time read next would miss it.
  oxl_flush(arch);
  if (oxl_stat(arch, &archstat) == -1) {
    oxl_perror(_("Reading archive file mod timestamp"));
    return true;
  }
  if (long(archstat.st_mtime) <= long(ad->armap_timestamp)) return true;
  ad->armap_timestamp = int32_t(archstat.st_mtime + 60);
  ad->armap_datepos = 8 + 16;
  char field[12];
  _oxl_ar_spacepad(field, sizeof field, "%ld", long(ad->armap_timestamp));
  if (oxl_seek(arch, ad->armap_datepos, SEEK_SET) != 0 || !write_all(arch, field, sizeof field)) {
    oxl_perror(_("Writing updated armap timestamp"));
    return true;
  }
  return false;
}
