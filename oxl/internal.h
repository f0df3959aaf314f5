// Declarations shared by the library's own sources and not offered to its
// users.
#ifndef OXL_INTERNAL_H
#define OXL_INTERNAL_H

#include <libintl.h>

#include "oxl/oxl.h"
#include "oxl/pool.h"

#define _(s) dgettext("oxl", s)
#define N_(s) s

// Version text of the library's assertion and abort reports.
extern const char oxl_version_text[];

// The entry of a file's section table: the hash part, then the section.
struct section_hash_entry {
  oxl_hash_entry root;
  oxl_section section;
};

// How a hash table makes an entry of a type T that extends another: the
// storage comes from TABLE unless a maker of a further extension passes its
// own, BASE makes the part T extends, and INIT sets T's own fields.
template <typename T, typename Init>
oxl_hash_entry *oxl_extended_hash_newfunc(oxl_hash_entry *entry, oxl_hash_table *table, const char *string,
                                          oxl_hash_newfunc_type base, Init init) {
  if (!entry) {
    entry = static_cast<oxl_hash_entry *>(oxl_hash_allocate(table, sizeof(T)));
    if (!entry) return nullptr;
  }
  entry = base(entry, table, string);
  if (entry) init(reinterpret_cast<T *>(entry));
  return entry;
}

// Process-wide counters of record and section ids.
extern unsigned int _oxl_id_counter;
extern unsigned int _oxl_reserved_id_counter;
extern unsigned int _oxl_use_reserved_id;
extern unsigned int _oxl_section_id;

// The heap blocks of the record's demangler entry (wired to the utility
// library's demangler when it is there).
char *_oxl_call_demangler(const char *name, int options);

// Descriptor cache internals.
FILE *_oxl_cache_stream(oxl *, int flags);
void _oxl_cache_forget(oxl *);

// Fills every operation slot of a vector with a routine that refuses with
// "Invalid operation"; back ends then install their own.
void _oxl_target_fill_refusing(oxl_target *);

// The size of a disk file's view (made on first use: see oxl::view), or of
// an in-memory file's buffer, and the origin of an archive member inside
// it; false when the file has neither.
bool _oxl_file_view_size(oxl *, size_t *size, file_ptr *origin);
// COUNT bytes at POS of the file's view, read from the file first where
// they were not yet; VIEWED says whether it has a view.  Null with the
// error set when the bytes pass the view's end ("file truncated") or when
// the file changed since it was opened before they could be read.
const uint8_t *_oxl_view_bytes(oxl *, file_ptr pos, size_t count, bool *viewed);
// Reads count bytes at a file position: from the view when there is one
// (no seek), else by seek and read.  False with the error set.
bool _oxl_read_at(oxl *, file_ptr pos, void *buf, size_t count);

// Releases the view.
void _oxl_release_view(oxl *);
// The descriptor of a disk file opened for reading, opened again when the
// cache had closed it, once it is checked to be the file as first opened;
// -1 with the error set otherwise ("file truncated" for a changed file).
int _oxl_cache_fd_as_opened(oxl *);
// Records what a disk file opened for reading is (once per record).
void _oxl_note_opened(oxl *);

// A well-mixed hash of the LEN bytes at STR, for tables whose hash values
// nobody else sees: numbered names, which the library's string hash folds
// onto few values, spread over it.
uint32_t _oxl_mixed_hash(const char *str, size_t len);
// oxl_hash_insert for a table that only its owner's own lookups search,
// by the full hash and the string: the check hash is not computed.
oxl_hash_entry *_oxl_hash_insert_unchecked(oxl_hash_table *, const char *key, uint32_t hash);
// Gives a table that holds no entry yet the bucket count it would have
// grown to by COUNT insertions, so that filling it does not rehash it step
// by step.
void _oxl_hash_table_reserve(oxl_hash_table *, uint32_t count);

#endif
