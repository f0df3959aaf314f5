// Sections: the standard sections, creation, lookup by name, walking, and
// reading and writing contents.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

#include "oxl/compress.h"
#include "oxl/internal.h"

// Manages the sections of an object file: makes them, finds them by name, walks them, and moves
// their contents in and out. The creation functions find or add an entry in the file's hash table,
// then pass it to oxl_section_init, which runs the target's hook, numbers the section and links it
// into the file's list. The first successful content write sets OXL_OUTPUT_HAS_BEGUN, after which
// creation and resizing are refused. The last part keeps a view of the file's bytes, filled piece
// by piece on demand, which the pointer-returning readers share. Ids start at 0x10, clear of the 0
// to 3 given to the standard sections.
unsigned int _oxl_section_id = 0x10;

namespace {

// One symbol for each standard section, at the same index.
oxl_symbol std_symbols[4];

// Fills the standard sections during static initialisation, so code that runs in another file's
// static initialisers cannot count on them yet.
struct std_init {
  std_init() {
    // The order fixes the indices: *COM* is 0, *UND* 1, *ABS* 2 and *IND* 3, and standard_index
    // gives back the same numbers.
    static const char *const names[4] = {"*COM*", "*UND*", "*ABS*", "*IND*"};
    for (int i = 0; i < 4; i++) {
      oxl_section &s = _oxl_std_section[i];
      s.name = names[i];
      s.id = unsigned(i);
      s.flags = i == 0 ? SEC_IS_COMMON : 0;
      s.bits = SEC_BIT_STANDARD;
      // A standard section is its own output section, so following output_section from it stays
      // put.
      s.output_section = &s;
      s.symbol = &std_symbols[i];
      // The slot points into the section itself, so a section copied by value would still refer to
      // the original's symbol field.
      s.symbol_slot = &s.symbol;
      std_symbols[i].name = names[i];
      std_symbols[i].flags = SYM_SECTION_SYM;
      std_symbols[i].section = &s;
    }
  }
};

} // namespace

oxl_section _oxl_std_section[4];
// Has to stay below the array: objects in one source file are initialised from top to bottom, and
// this constructor writes into that array.
static std_init std_init_instance;

// Clears the section part of a fresh entry. The null name this leaves is how the creation
// functions tell a new entry from one already in use.
oxl_hash_entry *oxl_section_hash_newfunc(oxl_hash_entry *entry, oxl_hash_table *table, const char *string) {
  auto init = [](section_hash_entry *e) { memset(&e->section, 0, sizeof(oxl_section)); };
  return oxl_extended_hash_newfunc<section_hash_entry>(entry, table, string, oxl_hash_newfunc, init);
}

namespace {

// The casts between the two entry types rely on the root sitting at the start of
// section_hash_entry.
section_hash_entry *section_hash_lookup(oxl_hash_table *table, const char *string, bool create, bool copy) {
  return reinterpret_cast<section_hash_entry *>(oxl_hash_lookup(table, string, create, copy));
}

// Expects the name, and any flags, to be set already, because the target's hook may read them. Id
// and index are also filled in before the hook, but the counters move on only after it succeeds,
// so a refused section uses up no number. With section_count at 2, the new section gets index 2
// and the count becomes 3.
oxl_section *oxl_section_init(oxl *abfd, oxl_section *newsect) {
  newsect->id = _oxl_section_id;
  newsect->index = abfd->section_count;
  newsect->owner = abfd;
  if (!abfd->target->new_section_hook(abfd, newsect)) return nullptr;
  _oxl_section_id++;
  abfd->section_count++;
  newsect->next = nullptr;
  // Appends at the tail, which keeps list order equal to index order.
  newsect->prev = abfd->section_last;
  if (abfd->section_last) abfd->section_last->next = newsect;
  else abfd->sections = newsect;
  abfd->section_last = newsect;
  return newsect;
}

int standard_index(const char *name) {
  for (int i = 0; i < 4; i++)
    if (strcmp(name, _oxl_std_section[i].name) == 0) return i;
  return -1;
}

} // namespace

// Empties the list and the hash buckets together, as a lookup would otherwise still find sections
// no longer in the list. The id counter is not wound back, so later sections get fresh ids.
void oxl_section_list_clear(oxl *abfd) {
  abfd->sections = nullptr;
  abfd->section_last = nullptr;
  abfd->section_count = 0;
  memset(abfd->section_table.table, 0, abfd->section_table.size * sizeof(oxl_hash_entry *));
}

// With several sections of one name this gives the first one made; the others are reached through
// oxl_get_section_by_name_if.
oxl_section *oxl_get_section_by_name(oxl *abfd, const char *name) {
  section_hash_entry *sh = section_hash_lookup(&abfd->section_table, name, false, false);
  return sh ? &sh->section : nullptr;
}

// Walks on along the hash chain from the first match, offering each section of that name to the
// callback until one is accepted.
oxl_section *oxl_get_section_by_name_if(oxl *abfd, const char *name,
                                        bool (*operation)(oxl *, oxl_section *, void *), void *user_storage) {
  section_hash_entry *sh = section_hash_lookup(&abfd->section_table, name, false, false);
  if (!sh) return nullptr;
  uint32_t hash = sh->root.hash;
  // The chain may also hold other names that fell into the same bucket, so the hash is compared
  // first as a cheap filter and the string decides.
  for (; sh; sh = reinterpret_cast<section_hash_entry *>(sh->root.next))
    if (sh->root.hash == hash && strcmp(sh->root.string, name) == 0 &&
        (*operation)(abfd, &sh->section, user_storage))
      return &sh->section;
  return nullptr;
}

// Tries numbered suffixes until the table has no such name. With ".text", *COUNT at 1 and
// ".text.1" taken, the result is ".text.2" and *COUNT becomes 3, ready for the next call. The
// string is on the heap and passes to the caller.
char *oxl_get_unique_section_name(oxl *abfd, const char *templat, int *count) {
  size_t len = strlen(templat);
  // Eight more bytes cover the dot, six digits and the terminating null, which is why numbers
  // above 999999 abort below.
  char *sname = static_cast<char *>(oxl_malloc(len + 8));
  if (!sname) return nullptr;
  memcpy(sname, templat, len);
  int num = count ? *count : 1;
  do {
    if (num > 999999) _oxl_abort(__FILE__, 953, "oxl_get_unique_section_name");
    sprintf(sname + len, ".%d", num++);
  } while (section_hash_lookup(&abfd->section_table, sname, false, false));
  if (count) *count = num;
  return sname;
}

// Returns the existing section when the name is taken, unlike oxl_make_section_with_flags, which
// gives null. A standard name yields the shared standard section, which is not added to this
// file's list.
oxl_section *oxl_make_section_old_way(oxl *abfd, const char *name) {
  if (abfd->bits & OXL_OUTPUT_HAS_BEGUN) {
    oxl_set_error(oxl_error_invalid_operation);
    return nullptr;
  }
  int std = standard_index(name);
  if (std >= 0) {
    oxl_section *s = &_oxl_std_section[std];
    if (!abfd->target->new_section_hook(abfd, s)) return nullptr;
    return s;
  }
  section_hash_entry *sh = section_hash_lookup(&abfd->section_table, name, true, false);
  if (!sh) return nullptr;
  oxl_section *newsect = &sh->section;
  // A name already set means the lookup found an older section, which must not be initialised or
  // linked a second time.
  if (newsect->name) return newsect;
  // Only the pointer is stored, so the string has to live as long as the section. The same holds
  // for the other creation functions.
  newsect->name = name;
  return oxl_section_init(abfd, newsect);
}

// Makes a new section even if the name is in use. Standard names get no special treatment here and
// become ordinary sections.
oxl_section *oxl_make_section_anyway_with_flags(oxl *abfd, const char *name, uint32_t flags) {
  if (abfd->bits & OXL_OUTPUT_HAS_BEGUN) {
    oxl_set_error(oxl_error_invalid_operation);
    return nullptr;
  }
  section_hash_entry *sh = section_hash_lookup(&abfd->section_table, name, true, false);
  if (!sh) return nullptr;
  oxl_section *newsect = &sh->section;
  if (newsect->name) {
    // A further section of the same name goes right behind the first one in
    // its chain, so lookups by name keep finding the older section.
    section_hash_entry *nsh = reinterpret_cast<section_hash_entry *>(
        oxl_section_hash_newfunc(nullptr, &abfd->section_table, name));
    if (!nsh) return nullptr;
    // This entry did not come from a lookup, so its key fields are taken from the first one; name
    // searches compare both hash and string.
    nsh->root.string = sh->root.string;
    nsh->root.hash = sh->root.hash;
    nsh->root.check = sh->root.check;
    // The rest of the chain is hooked on before the first entry is redirected, or it would be
    // lost. Three sections A, B and C made in turn under one name end up chained as A, C, B, while
    // the file's list keeps A, B, C.
    nsh->root.next = sh->root.next;
    sh->root.next = &nsh->root;
    newsect = &nsh->section;
  }
  // Set before oxl_section_init so that the target's hook sees the flags.
  newsect->flags = flags;
  newsect->name = name;
  return oxl_section_init(abfd, newsect);
}

oxl_section *oxl_make_section_anyway(oxl *abfd, const char *name) {
  return oxl_make_section_anyway_with_flags(abfd, name, SEC_NO_FLAGS);
}

// The strict form: a standard name or one already in use gives null, with no error set for either
// case.
oxl_section *oxl_make_section_with_flags(oxl *abfd, const char *name, uint32_t flags) {
  if (abfd->bits & OXL_OUTPUT_HAS_BEGUN) {
    oxl_set_error(oxl_error_invalid_operation);
    return nullptr;
  }
  if (standard_index(name) >= 0) return nullptr;
  section_hash_entry *sh = section_hash_lookup(&abfd->section_table, name, true, false);
  if (!sh) return nullptr;
  oxl_section *newsect = &sh->section;
  if (newsect->name) return nullptr;
  newsect->name = name;
  newsect->flags = flags;
  return oxl_section_init(abfd, newsect);
}

oxl_section *oxl_make_section(oxl *abfd, const char *name) {
  return oxl_make_section_with_flags(abfd, name, SEC_NO_FLAGS);
}

// The next pointer is read after the callback returns, so a section appended during the walk is
// visited too. The callback must leave the links intact: a walk that does not match section_count
// aborts.
void oxl_map_over_sections(oxl *abfd, void (*operation)(oxl *, oxl_section *, void *), void *user_storage) {
  unsigned int i = 0;
  for (oxl_section *sect = abfd->sections; sect; i++, sect = sect->next) (*operation)(abfd, sect, user_storage);
  if (i != abfd->section_count) _oxl_abort(__FILE__, 1277, "oxl_map_over_sections");
}

oxl_section *oxl_sections_find_if(oxl *abfd, bool (*operation)(oxl *, oxl_section *, void *), void *obj) {
  for (oxl_section *sect = abfd->sections; sect; sect = sect->next)
    if ((*operation)(abfd, sect, obj)) return sect;
  return nullptr;
}

// Steps back from the section to the hash entry around it, so this works only for sections held in
// the table, not for the standard ones. The entry is then rehashed under the new name, whose
// string must outlive the section.
void oxl_rename_section(oxl *abfd, oxl_section *sec, const char *newname) {
  section_hash_entry *sh = reinterpret_cast<section_hash_entry *>(
      reinterpret_cast<char *>(sec) - offsetof(section_hash_entry, section));
  sh->section.name = newname;
  oxl_hash_rename(&abfd->section_table, newname, &sh->root);
}

bool oxl_set_section_flags(oxl *, oxl_section *section, uint32_t flags) {
  section->flags = flags;
  return true;
}

bool oxl_set_section_size(oxl *abfd, oxl_section *ptr, oxl_size_type val) {
  if (abfd->bits & OXL_OUTPUT_HAS_BEGUN) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  ptr->size = val;
  return true;
}

bool oxl_set_section_contents(oxl *abfd, oxl_section *section, const void *location, file_ptr offset,
                              oxl_size_type count) {
  if (!(section->flags & SEC_HAS_CONTENTS)) {
    oxl_set_error(oxl_error_no_contents);
    return false;
  }
  // The count is compared with the room left instead of adding it to the offset, which could wrap.
  // With size 100 and offset 90, a count of 20 exceeds the remaining 10 and is refused.
  if (offset < 0 || uint64_t(offset) > section->size || count > section->size - uint64_t(offset)) {
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  if (abfd->direction != write_direction && abfd->direction != both_direction) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  // Keeps the section's in-memory copy in step with what is written; the copy is skipped when the
  // caller passes that very memory.
  if (section->contents && location != section->contents + offset)
    memcpy(section->contents + offset, location, count);
  if (abfd->target->set_section_contents(abfd, section, location, offset, count)) {
    // Set only after the target accepted the data, so a failed first write still leaves the layout
    // open to change.
    abfd->bits |= OXL_OUTPUT_HAS_BEGUN;
    return true;
  }
  return false;
}

bool oxl_get_section_contents(oxl *abfd, oxl_section *section, void *location, file_ptr offset,
                              oxl_size_type count) {
  // Nothing to read: LOCATION may be the null storage of an empty buffer.
  if (count == 0 && offset >= 0 && uint64_t(offset) <= (section->stored_size ? section->stored_size : section->size))
    return true;
  if (section->flags & SEC_CONSTRUCTOR) {
    memset(location, 0, count);
    return true;
  }
  // A nonzero stored_size takes precedence as the limit. With stored_size 40 and size 32, reads up
  // to byte 40 are allowed.
  uint64_t sz = section->stored_size ? section->stored_size : section->size;
  if (offset < 0 || uint64_t(offset) > sz || count > sz - uint64_t(offset)) {
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  // A section without contents reads as zeros, but only within its size, as the range was checked
  // above.
  if (!(section->flags & SEC_HAS_CONTENTS)) {
    memset(location, 0, count);
    return true;
  }
  if (section->flags & SEC_IN_MEMORY) {
    if (!section->contents) {
      // The flag promised bytes that are not there. Dropping it sends later reads to the target
      // instead of failing here again.
      section->flags &= ~SEC_IN_MEMORY;
      oxl_set_error(oxl_error_invalid_operation);
      return false;
    }
    memcpy(location, section->contents + offset, count);
    return true;
  }
  return abfd->target->get_section_contents(abfd, section, location, offset, count);
}

bool oxl_malloc_and_get_section(oxl *abfd, oxl_section *sec, uint8_t **buf) {
  *buf = nullptr;
  return oxl_get_full_section_contents(abfd, sec, buf);
}

bool oxl_is_section_compressed(oxl *abfd, oxl_section *sec) {
  uint8_t header[4];
  if (!(sec->flags & SEC_HAS_CONTENTS) || sec->size < 12) return false;
  uint32_t saved = sec->bits;
  // The compression state is masked out just for this read and put back whether or not the read
  // succeeds.
  sec->bits &= ~SEC_BIT_COMPRESS_MASK;
  bool ok = oxl_get_section_contents(abfd, sec, header, 0, 4);
  sec->bits = saved;
  return ok && memcmp(header, "ZLIB", 4) == 0;
}

// Compressed sections are inflated (once; the section keeps the result).
// The caller owns what lands in an empty slot, so a section's own
// in-memory contents are handed out as a copy.
bool oxl_get_full_section_contents(oxl *abfd, oxl_section *sec, uint8_t **ptr) {
  // An empty section succeeds with a null pointer, even if the caller supplied a buffer, so a
  // caller must keep its own pointer to that buffer.
  oxl_size_type sz = sec->stored_size ? sec->stored_size : sec->size;
  if (sz == 0) {
    *ptr = nullptr;
    return true;
  }
  if (oxl_section_compress_state(sec) != oxl_compress_none) {
    // A supplied buffer is filled directly. Otherwise the section's retained result is fetched
    // into a separate pointer and copied, because the caller will free what it receives.
    if (*ptr) return _oxl_get_full_contents_any_state(abfd, sec, ptr);
    uint8_t *own = nullptr;
    if (!_oxl_get_full_contents_any_state(abfd, sec, &own)) return false;
    uint8_t *copy = static_cast<uint8_t *>(oxl_malloc(sz));
    if (!copy) return false;
    memcpy(copy, own, sz);
    *ptr = copy;
    return true;
  }
  uint8_t *p = *ptr;
  bool allocated = false;
  if (!p) {
    // Refuse sizes the file cannot hold before allocating.
    if ((sec->flags & SEC_HAS_CONTENTS) && !(sec->flags & SEC_IN_MEMORY) && abfd->iovec) {
      file_ptr filesize = oxl_get_size(abfd);
      // With a 1000-byte file and a section at 900, a size of 200 exceeds the remaining 100 and is
      // refused. A file size of zero or less gives nothing to compare with, and the check is
      // skipped.
      if (filesize > 0 && (sec->file_position > filesize || sz > filesize - sec->file_position)) {
        oxl_set_error(oxl_error_file_truncated);
        return false;
      }
    }
    p = static_cast<uint8_t *>(oxl_malloc(sz));
    if (!p) return false;
    // Remembered so that a failed read frees only memory allocated here, not the caller's buffer.
    allocated = true;
  }
  if (!oxl_get_section_contents(abfd, sec, p, 0, sz)) {
    if (allocated) free(p);
    return false;
  }
  *ptr = p;
  return true;
}

// Gives the section a symbol of its own. The symbol takes over the section's name pointer, so the
// name must be set before the hook runs.
bool _oxl_generic_new_section_hook(oxl *abfd, oxl_section *newsect) {
  newsect->symbol = abfd->target->make_empty_symbol(abfd);
  if (!newsect->symbol) return false;
  newsect->symbol->name = newsect->name;
  newsect->symbol->value = 0;
  newsect->symbol->section = newsect;
  newsect->symbol->flags = SYM_SECTION_SYM;
  newsect->symbol_slot = &newsect->symbol;
  return true;
}

// Lends the contents without copying: the pointer belongs to the section or to the file's view and
// must not be freed. Success with null data and size 0 means there is nothing to show.
bool oxl_section_view(oxl *abfd, oxl_section *sec, const uint8_t **data, oxl_size_type *size) {
  *data = nullptr;
  *size = 0;
  oxl_size_type sz = sec->stored_size ? sec->stored_size : sec->size;
  if (!(sec->flags & SEC_HAS_CONTENTS) || sz == 0) return true;
  if (sec->flags & SEC_IN_MEMORY) {
    if (!sec->contents) {
      oxl_set_error(oxl_error_invalid_operation);
      return false;
    }
    *data = sec->contents;
    *size = sz;
    return true;
  }
  // The file's bytes would be the compressed form, not the contents, so no pointer to them is
  // given.
  if ((sec->bits & SEC_BIT_COMPRESS_MASK) != 0) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  bool viewed;
  const uint8_t *at = _oxl_view_bytes(abfd, sec->file_position, size_t(sz), &viewed);
  // Without a view no error has been set yet; when there is one, _oxl_view_bytes has already
  // recorded why the range failed.
  if (!viewed) oxl_set_error(oxl_error_invalid_operation);
  if (!at) return false;
  *data = at;
  *size = sz;
  return true;
}

// ------------------------------------------------------------ the view

// The pieces a disk file's view is read in; the memory of a large one is
// asked for in large pages, so that reading it costs few page faults.
constexpr size_t VIEW_PIECE = size_t(64) << 10;
constexpr size_t VIEW_LARGE_PAGE = size_t(2) << 20;

// A file-sized block of memory with one flag for each 64 KiB piece. Bytes are meaningful only
// where the piece's flag is set.
struct oxl_file_copy {
  uint8_t *bytes;
  size_t size;
  std::vector<bool> read;
};

namespace {

// The outermost record of an archive member, with the member's origin.
oxl *file_of(oxl *abfd, file_ptr *origin) {
  *origin = 0;
  // The origin is taken once from the member and not summed on the way up: it is used as an offset
  // into the outermost file.
  oxl *file = abfd;
  if (abfd->archive && abfd->member_data) {
    *origin = abfd->origin;
    while (file->archive && file->member_data) file = file->archive;
  }
  return file;
}

// The view of a disk file opened for reading, made on first use at the
// size the file had when it was opened; null when it has none.
oxl_file_copy *view_of(oxl *file) {
  if (file->view || file->view_failed) return file->view;
  // Assumed failed until the end, so each early return makes the refusal stick and later calls do
  // not try again.
  file->view_failed = true;
  if (file->iovec != &_oxl_cache_iovec || file->direction != read_direction || !file->opened_as.known ||
      file->opened_as.size <= 0 || uint64_t(file->opened_as.size) > SIZE_MAX / 2)
    return nullptr;
  size_t size = size_t(file->opened_as.size);
  // Memory the size of the file, given by the system as it is first
  // written: untouched parts cost nothing.
  void *m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  uint8_t *bytes = static_cast<uint8_t *>(m);
  if (size >= VIEW_LARGE_PAGE) madvise(bytes, size, MADV_HUGEPAGE);
  // Rounds up to whole pieces: 65536 bytes need one and 65537 need two. The size is known to be
  // positive here, so subtracting one cannot wrap.
  file->view = new oxl_file_copy{bytes, size, std::vector<bool>((size - 1) / VIEW_PIECE + 1)};
  file->view_failed = false;
  return file->view;
}

// Reads the pieces of [START, START + COUNT) not yet read, while the file
// is still as opened; false with the error set.
bool fill_view(oxl *file, oxl_file_copy *v, size_t start, size_t count) {
  // Must come first, as the last-piece sum below would wrap for an empty range at offset 0.
  if (count == 0) return true;
  int fd = -1;
  // For start 70000 and count 70000 the last byte is 139999, so pieces 1 and 2 are needed.
  size_t last = (start + count - 1) / VIEW_PIECE;
  for (size_t p = start / VIEW_PIECE; p <= last; p++) {
    if (v->read[p]) continue;
    // The run of pieces not yet read, in one read.
    size_t end = p + 1;
    while (end <= last && !v->read[end]) end++;
    // A descriptor is fetched once, and only if some piece is missing; ranges already read do not
    // touch the file.
    if (fd < 0 && (fd = _oxl_cache_fd_as_opened(file)) < 0) return false;
    // The final piece is cut at the end of the file, since it may be shorter than 64 KiB.
    size_t at = p * VIEW_PIECE, len = std::min(end * VIEW_PIECE, v->size) - at, done = 0;
    while (done < len) {
      // pread takes its own offset and so leaves the descriptor's file position alone for other
      // readers.
      ssize_t n = pread(fd, v->bytes + at + done, len - done, off_t(at + done));
      if (n < 0 && errno == EINTR) continue;
      // End of file before the run is complete means the file has shrunk since it was opened.
      if (n <= 0) {
        oxl_set_error(n < 0 ? oxl_error_system_call : oxl_error_file_truncated);
        return false;
      }
      done += size_t(n);
    }
    // Flags are set only once the whole run has arrived, so a failed run is read again next time.
    // Stepping back by one afterwards offsets the outer loop's increment.
    for (; p < end; p++) v->read[p] = true;
    p--;
  }
  return true;
}

} // namespace

// Pointers lent from the view become invalid here. The failure mark stays clear, so a later
// request can build a new view.
void _oxl_release_view(oxl *abfd) {
  if (abfd->view) {
    munmap(abfd->view->bytes, abfd->view->size);
    delete abfd->view;
  }
  abfd->view = nullptr;
}

// The size is that of the outermost file even for an archive member, whose start is given by
// ORIGIN. False means there is no view, and callers fall back to ordinary reads.
bool _oxl_file_view_size(oxl *abfd, size_t *size, file_ptr *origin) {
  *size = 0;
  oxl *file = file_of(abfd, origin);
  if (file->flags & IN_MEMORY) {
    oxl_in_memory *bim = static_cast<oxl_in_memory *>(file->stream);
    if (!bim || !bim->buffer) return false;
    *size = bim->size;
    return true;
  }
  oxl_file_copy *v = view_of(file);
  if (!v) return false;
  *size = v->size;
  return true;
}

// VIEWED separates two kinds of null: false means the file has no view, true means it has one but
// the range could not be supplied and the error is set.
const uint8_t *_oxl_view_bytes(oxl *abfd, file_ptr pos, size_t count, bool *viewed) {
  size_t size;
  file_ptr origin;
  *viewed = _oxl_file_view_size(abfd, &size, &origin);
  if (!*viewed) return nullptr;
  file_ptr start = origin + pos;
  // Checked against the whole file, not the member's end; callers that need that limit apply it
  // themselves.
  if (pos < 0 || origin < 0 || uint64_t(start) > size || count > size - uint64_t(start)) {
    oxl_set_error(oxl_error_file_truncated);
    return nullptr;
  }
  oxl *file = file_of(abfd, &origin);
  if (file->flags & IN_MEMORY) return static_cast<oxl_in_memory *>(file->stream)->buffer + start;
  if (!fill_view(file, file->view, size_t(start), count)) return nullptr;
  return file->view->bytes + start;
}

bool _oxl_read_at(oxl *abfd, file_ptr pos, void *buf, size_t count) {
  bool viewed;
  if (const uint8_t *at = _oxl_view_bytes(abfd, pos, count, &viewed)) {
    memcpy(buf, at, count);
    return true;
  }
  // A view that failed for this range already has its error set, so the slower path is used only
  // when there is no view at all.
  if (viewed) return false;
  return oxl_seek(abfd, pos, SEEK_SET) == 0 && oxl_bread(buf, file_ptr(count), abfd) == file_ptr(count);
}
