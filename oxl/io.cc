// The I/O layer over the record's vector, the descriptor cache of disk files
// and the in-memory vector.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "oxl/internal.h"

// ------------------------------------------------------------ the layer

file_ptr oxl_bread(void *ptr, file_ptr size, oxl *abfd) {
  // where counts from the member's first byte, so it compares directly with the member's size: at
  // 90 of 100, a request for 20 becomes 10. At or past the end the result is 0 and no error is set
  // here.
  if (abfd->member_data) {
    // An archive member never reads past its own last byte.
    file_ptr maxbytes = static_cast<const oxl_areltdata_head *>(abfd->member_data)->parsed_size;
    if (abfd->where + size > maxbytes) {
      if (abfd->where >= maxbytes) return 0;
      size = maxbytes - abfd->where;
    }
  }
  // A record without a vector reads nothing. A failed read of -1 must not be added to where.
  file_ptr nread = abfd->iovec ? abfd->iovec->bread(abfd, ptr, size) : 0;
  if (nread != -1) abfd->where += nread;
  return nread;
}

file_ptr oxl_bwrite(const void *ptr, file_ptr size, oxl *abfd) {
  file_ptr nwrote = abfd->iovec ? abfd->iovec->bwrite(abfd, ptr, size) : 0;
  if (nwrote != -1) abfd->where += nwrote;
  // Any count other than the one asked for, including -1 or a missing vector, ends as a system
  // call error with errno set to ENOSPC, replacing what the vector left there.
  if (nwrote != size) {
    errno = ENOSPC;
    oxl_set_error(oxl_error_system_call);
  }
  return nwrote;
}

// Asks the vector for the real position and stores it in where, taken relative to the member's
// origin for an archive member. oxl_seek relies on this to resynchronize after a failure.
file_ptr oxl_tell(oxl *abfd) {
  file_ptr ptr = 0;
  if (abfd->iovec) {
    ptr = abfd->iovec->btell(abfd);
    if (abfd->archive && abfd->member_data) ptr -= abfd->origin;
  }
  abfd->where = ptr;
  return ptr;
}

int oxl_flush(oxl *abfd) { return abfd->iovec ? abfd->iovec->bflush(abfd) : 0; }

int oxl_stat(oxl *abfd, struct stat *statbuf) {
  int result = abfd->iovec ? abfd->iovec->bstat(abfd, statbuf) : -1;
  if (result < 0) oxl_set_error(oxl_error_system_call);
  return result;
}

int oxl_seek(oxl *abfd, file_ptr position, int direction) {
  if (direction != SEEK_SET && direction != SEEK_CUR) oxl_assert(__FILE__, __LINE__);
  if (direction == SEEK_CUR && position == 0) return 0;
  bool is_member = abfd->archive && abfd->member_data;
  // A seek to the current place is skipped, but not for archives and their members: they share one
  // stream, which another record may have moved since.
  if (abfd->format != oxl_archive && !is_member && direction == SEEK_SET && position == abfd->where) return 0;
  file_ptr file_position = position;
  // Only an absolute position needs the origin; a relative move is the same in member and file.
  if (direction == SEEK_SET && is_member) file_position += abfd->origin;
  int result = abfd->iovec ? abfd->iovec->bseek(abfd, file_position, direction) : -1;
  if (result != 0) {
    // Saved first because oxl_tell may change errno. EINVAL, which memory_bseek also sets for a
    // position out of range, is reported as a truncated file.
    int hold_errno = errno;
    oxl_tell(abfd);
    if (hold_errno == EINVAL) {
      oxl_set_error(oxl_error_file_truncated);
    } else {
      oxl_set_error(oxl_error_system_call);
      errno = hold_errno;
    }
  } else {
    // where is updated here for every vector; memory_bseek depends on it, since it does not store
    // the new position on success.
    if (direction == SEEK_SET) abfd->where = position;
    else abfd->where += position;
  }
  return result;
}

// Without the OXL_MTIME_SET bit each call asks the file again, even though the answer is stored.
// Zero also stands for a missing vector or a failed stat.
long oxl_get_mtime(oxl *abfd) {
  if (abfd->bits & OXL_MTIME_SET) return abfd->mtime;
  if (!abfd->iovec) return 0;
  struct stat buf;
  if (abfd->iovec->bstat(abfd, &buf) != 0) return 0;
  abfd->mtime = buf.st_mtime;
  return buf.st_mtime;
}

// Zero may mean an empty file, a missing vector or a failed stat. For a member on the cache vector
// this is the size of the outermost file, whose stream gets the stat.
file_ptr oxl_get_size(oxl *abfd) {
  if (!abfd->iovec) return 0;
  struct stat buf;
  if (abfd->iovec->bstat(abfd, &buf) != 0) return 0;
  return buf.st_size;
}

// ------------------------------------------------------------ file identity

namespace {

// A file replaced under the same name normally differs in inode, and one rewritten in place in
// size or modification time, compared down to the nanosecond.
bool same_file(const oxl_file_identity &id, const struct stat &st) {
  return id.dev == st.st_dev && id.ino == st.st_ino && id.size == st.st_size &&
         id.mtime.tv_sec == st.st_mtim.tv_sec && id.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// The outermost record of a member, whose stream and identity it shares.
oxl *outermost(oxl *abfd) {
  while (abfd->archive && abfd->member_data) abfd = abfd->archive;
  return abfd;
}

// Whether the open stream of FILE is still the file as first opened; a
// changed file is "file truncated": its bytes are no longer the ones read.
bool stream_as_opened(oxl *file) {
  // Files whose identity was not noted, such as pipes or files being written, pass unchecked.
  if (!file->opened_as.known) return true;
  struct stat st;
  if (fstat(fileno(static_cast<FILE *>(file->stream)), &st) != 0) {
    oxl_set_error(oxl_error_system_call);
    return false;
  }
  if (!same_file(file->opened_as, st)) {
    oxl_set_error(oxl_error_file_truncated);
    return false;
  }
  return true;
}

} // namespace

void _oxl_note_opened(oxl *abfd) {
  // The identity is taken once, so reopening a file cannot replace the identity it is checked
  // against.
  if (abfd->opened_as.known || abfd->direction != read_direction || !abfd->stream) return;
  struct stat st;
  if (fstat(fileno(static_cast<FILE *>(abfd->stream)), &st) != 0 || !S_ISREG(st.st_mode)) return;
  abfd->opened_as.known = true;
  abfd->opened_as.dev = st.st_dev;
  abfd->opened_as.ino = st.st_ino;
  abfd->opened_as.size = st.st_size;
  abfd->opened_as.mtime = st.st_mtim;
}

bool oxl_file_unchanged(oxl *abfd, const struct stat *st) {
  oxl *file = outermost(abfd);
  if (file->opened_as.known) return same_file(file->opened_as, *st);
  // With no noted identity only the modification time in whole seconds is left to compare.
  return oxl_get_mtime(abfd) == long(st->st_mtime);
}

void *oxl_mmap(oxl *abfd, void *addr, size_t len, int prot, int flags, file_ptr offset) {
  if (!abfd->iovec) return reinterpret_cast<void *>(-1);
  return abfd->iovec->bmmap(abfd, addr, len, prot, flags, offset);
}

// ------------------------------------------------------------ the cache

namespace {

// The open disk files form a ring. This points to the most recently used one, and its lru_prev is
// the least recently used; null means an empty ring. open_files goes up in oxl_cache_init and down
// in close_one_record.
oxl *oxl_last_cache = nullptr;
int open_files = 0;

// How lookup treats a closed file: give null instead of reopening, reopen without restoring the
// position, or restore it but ignore a failure to do so.
enum { CACHE_NO_REOPEN = 1, CACHE_NO_SEEK = 2, CACHE_NO_SEEK_ERROR = 4 };

void insert(oxl *abfd) {
  if (!oxl_last_cache) {
    abfd->lru_next = abfd;
    abfd->lru_prev = abfd;
  } else {
    // The new record goes between the head and the oldest one: inserting C into the ring A, B
    // gives C, A, B, with B still reached through lru_prev.
    abfd->lru_next = oxl_last_cache;
    abfd->lru_prev = oxl_last_cache->lru_prev;
    abfd->lru_prev->lru_next = abfd;
    abfd->lru_next->lru_prev = abfd;
  }
  oxl_last_cache = abfd;
}

void snip(oxl *abfd) {
  abfd->lru_prev->lru_next = abfd->lru_next;
  abfd->lru_next->lru_prev = abfd->lru_prev;
  if (abfd == oxl_last_cache) {
    // The next record becomes the head. If that is the same record, it was alone and the ring is
    // now empty.
    oxl_last_cache = abfd->lru_next;
    if (abfd == oxl_last_cache) oxl_last_cache = nullptr;
  }
}

bool close_one_record(oxl *abfd) {
  // A stream cannot be used after fclose even when it fails, so the record leaves the ring and the
  // count in either case.
  int ret = fclose(static_cast<FILE *>(abfd->stream));
  if (ret != 0) oxl_set_error(oxl_error_system_call);
  snip(abfd);
  abfd->stream = nullptr;
  --open_files;
  return ret == 0;
}

// Walks from the least recently used record towards the head and closes the first one marked
// OXL_CACHEABLE. Finding none still counts as success, so the number of open files can pass
// OXL_CACHE_MAX.
bool close_one() {
  if (!oxl_last_cache) return true;
  oxl *to_kill = nullptr;
  for (oxl *p = oxl_last_cache->lru_prev; !to_kill; p = p->lru_prev) {
    if (p->bits & OXL_CACHEABLE) {
      to_kill = p;
      break;
    }
    if (p == oxl_last_cache) break;
  }
  if (!to_kill) return true;
  // Keep the position so that a reopen continues where the file was.
  to_kill->where = ftello(static_cast<FILE *>(to_kill->stream));
  return close_one_record(to_kill);
}

} // namespace

int oxl_cache_open_count() { return open_files; }

// Members are served by the stream of their outermost archive. An open stream moves to the head of
// the ring; a closed one is reopened through oxl_open_file, which also inserts and counts it, and
// then put back at its saved position.
FILE *_oxl_cache_stream(oxl *abfd, int flag) {
  if (abfd->flags & IN_MEMORY) _oxl_abort(__FILE__, 198, "oxl_cache_lookup_worker");
  while (abfd->archive && abfd->member_data) abfd = abfd->archive;
  if (abfd->stream) {
    if (abfd != oxl_last_cache) {
      snip(abfd);
      insert(abfd);
    }
    return static_cast<FILE *>(abfd->stream);
  }
  if (flag & CACHE_NO_REOPEN) return nullptr;
  if (!oxl_open_file(abfd)) {
    (*_oxl_error_handler)(_("reopening %B: %s\n"), abfd, oxl_errmsg(oxl_get_error()));
    return nullptr;
  }
  if (!(flag & CACHE_NO_SEEK) && fseeko(static_cast<FILE *>(abfd->stream), abfd->where, SEEK_SET) != 0 &&
      !(flag & CACHE_NO_SEEK_ERROR)) {
    oxl_set_error(oxl_error_system_call);
    (*_oxl_error_handler)(_("reopening %B: %s\n"), abfd, oxl_errmsg(oxl_get_error()));
    return nullptr;
  }
  return static_cast<FILE *>(abfd->stream);
}

namespace {

inline FILE *lookup(oxl *abfd, int flag) {
  if (abfd == oxl_last_cache && abfd->stream) return static_cast<FILE *>(abfd->stream);
  return _oxl_cache_stream(abfd, flag);
}

file_ptr cache_btell(oxl *abfd) {
  FILE *f = lookup(abfd, CACHE_NO_REOPEN);
  // A closed file need not be reopened for this: close_one saved its position in where.
  if (!f) return abfd->where;
  return ftello(f);
}

int cache_bseek(oxl *abfd, file_ptr offset, int whence) {
  // An absolute seek makes restoring the old position pointless, while a relative one starts from
  // it.
  FILE *f = lookup(abfd, whence != SEEK_CUR ? CACHE_NO_SEEK : 0);
  if (!f) return -1;
  return fseeko(f, offset, whence);
}

// Returns -1 for a changed file or a stream error. At the end of the file it returns the bytes it
// got and sets the truncated error as well.
file_ptr cache_bread_1(oxl *abfd, void *buf, file_ptr nbytes) {
  FILE *f = lookup(abfd, 0);
  if (!f) return 0;
  // Bytes of a file changed since it was opened are not the ones the
  // record describes.
  if (!stream_as_opened(outermost(abfd))) return -1;
  file_ptr nread = file_ptr(fread(buf, 1, size_t(nbytes), f));
  if (nread < nbytes) {
    if (ferror(f)) {
      oxl_set_error(oxl_error_system_call);
      return -1;
    }
    oxl_set_error(oxl_error_file_truncated);
  }
  return nread;
}

file_ptr cache_bread(oxl *abfd, void *buf, file_ptr nbytes) {
  file_ptr nread = 0;
  if (nbytes <= 0) return 0;
  // Large reads go in chunks so that one request never asks the stream for
  // more than 8 MiB at once.
  while (nread < nbytes) {
    const file_ptr max_chunk = 0x800000;
    file_ptr chunk = nbytes - nread > max_chunk ? max_chunk : nbytes - nread;
    file_ptr n = cache_bread_1(abfd, static_cast<char *>(buf) + nread, chunk);
    // A failure in the first chunk is passed on as -1, while a later one keeps what was already
    // read. A 20 MiB request goes as 8, 8 and 4; if the second chunk fails, the result is 8 MiB.
    if (nread == 0 || n > 0) nread += n;
    if (n < chunk) break;
  }
  return nread;
}

file_ptr cache_bwrite(oxl *abfd, const void *where, file_ptr nbytes) {
  FILE *f = lookup(abfd, 0);
  if (!f) return 0;
  file_ptr nwrite = file_ptr(fwrite(where, 1, size_t(nbytes), f));
  // A short write without a stream error returns its count, and oxl_bwrite turns the difference
  // into an error.
  if (nwrite < nbytes && ferror(f)) {
    oxl_set_error(oxl_error_system_call);
    return -1;
  }
  return nwrite;
}

bool cache_bclose(oxl *abfd) { return oxl_cache_close(abfd); }

int cache_bflush(oxl *abfd) {
  FILE *f = lookup(abfd, CACHE_NO_REOPEN);
  // A closed stream was already flushed by fclose, so there is nothing to do.
  if (!f) return 0;
  int sts = fflush(f);
  if (sts < 0) oxl_set_error(oxl_error_system_call);
  return sts;
}

int cache_bstat(oxl *abfd, struct stat *sb) {
  // fstat does not depend on the position, so a failed restore is no reason to fail.
  FILE *f = lookup(abfd, CACHE_NO_SEEK_ERROR);
  if (!f) return -1;
  int sts = fstat(fileno(f), sb);
  if (sts < 0) oxl_set_error(oxl_error_system_call);
  return sts;
}

void *cache_bmmap(oxl *abfd, void *addr, size_t len, int prot, int flags, file_ptr offset) {
  if (abfd->flags & IN_MEMORY) _oxl_abort(__FILE__, 406, "cache_bmmap");
  FILE *f = lookup(abfd, CACHE_NO_SEEK_ERROR);
  if (!f) return reinterpret_cast<void *>(-1);
  // The mapping stays valid after the cache closes the descriptor. On failure the result is
  // MAP_FAILED, not null.
  void *ret = mmap(addr, len, prot, flags, fileno(f), offset);
  if (ret == MAP_FAILED) oxl_set_error(oxl_error_system_call);
  return ret;
}

} // namespace

const oxl_iovec _oxl_cache_iovec = {cache_bread, cache_bwrite, cache_btell, cache_bseek,
                                    cache_bclose, cache_bflush, cache_bstat, cache_bmmap};

bool oxl_cache_init(oxl *abfd) {
  if (!abfd->stream) oxl_assert("cache.c", 443);
  // Room is made before the insert, so the new record cannot be the one chosen for closing.
  if (open_files >= OXL_CACHE_MAX && !close_one()) return false;
  abfd->iovec = &_oxl_cache_iovec;
  insert(abfd);
  ++open_files;
  return true;
}

bool oxl_cache_close(oxl *abfd) {
  // A record on another vector or with its stream already closed counts as success, so a repeated
  // close does nothing.
  if (abfd->iovec != &_oxl_cache_iovec || !abfd->stream) return true;
  return close_one_record(abfd);
}

bool oxl_cache_close_all() {
  // Each pass removes the head from the ring even when its fclose fails, so the loop ends; one
  // failure is enough to make the result false.
  bool ret = true;
  while (oxl_last_cache) ret &= close_one_record(oxl_last_cache);
  return ret;
}

void _oxl_cache_forget(oxl *abfd) {
  // Only the ring links change; the stream stays open and open_files keeps its value.
  if (abfd->iovec == &_oxl_cache_iovec && abfd->stream) snip(abfd);
}

// Used for the first opening as well as for reopening after close_one. The OXL_CACHEABLE bit set
// here is what lets close_one pick the file later.
FILE *oxl_open_file(oxl *abfd) {
  abfd->bits |= OXL_CACHEABLE;
  if (open_files >= OXL_CACHE_MAX && !close_one()) return nullptr;
  switch (abfd->direction) {
  case read_direction:
  case no_direction: abfd->stream = fopen(abfd->filename, "re"); break;
  case both_direction:
  case write_direction:
    // A file already written in part must keep its contents, so it is reopened with r+; w+, which
    // empties a file, is the fallback when that fails.
    if (abfd->bits & OXL_OPENED_ONCE) {
      abfd->stream = fopen(abfd->filename, "r+e");
      if (!abfd->stream) abfd->stream = fopen(abfd->filename, "w+e");
    } else {
      // Replace rather than overwrite a file that others may still map.
      struct stat s;
      // Only a nonempty regular file is removed, so a device given as the output stays in place.
      if (stat(abfd->filename, &s) == 0 && s.st_size != 0 && (S_ISREG(s.st_mode) || S_ISLNK(s.st_mode)))
        unlink(abfd->filename);
      abfd->stream = fopen(abfd->filename, "w+e");
      abfd->bits |= OXL_OPENED_ONCE;
    }
    break;
  }
  if (!abfd->stream) {
    oxl_set_error(oxl_error_system_call);
    return nullptr;
  }
  // A file opened again by its name must still be the one first read.
  if (abfd->direction == read_direction && !stream_as_opened(abfd)) {
    // Closed directly because the stream is not yet in the ring or the count, which
    // close_one_record would change.
    fclose(static_cast<FILE *>(abfd->stream));
    abfd->stream = nullptr;
    return nullptr;
  }
  if (!oxl_cache_init(abfd)) return nullptr;
  _oxl_note_opened(abfd);
  return static_cast<FILE *>(abfd->stream);
}

// The descriptor still belongs to the cached stream and is good only until the cache closes it, so
// callers should use it before opening other files and must not close it.
int _oxl_cache_fd_as_opened(oxl *abfd) {
  oxl *file = outermost(abfd);
  if (file->iovec != &_oxl_cache_iovec) {
    oxl_set_error(oxl_error_invalid_operation);
    return -1;
  }
  FILE *f = lookup(file, CACHE_NO_SEEK_ERROR);
  if (!f || !stream_as_opened(file)) return -1;
  return fileno(f);
}

// ------------------------------------------------------------ memory files

namespace {

oxl_in_memory *bim_of(oxl *abfd) { return static_cast<oxl_in_memory *>(abfd->stream); }

// Storage grows in blocks of 128 bytes: a size of 130 takes 256. When growth is refused or fails,
// the old contents are lost too and the size becomes 0.
bool memory_grow(oxl_in_memory *bim, file_ptr newsize) {
  if (newsize > file_ptr(UINT32_MAX)) {
    free(bim->buffer);
    bim->buffer = nullptr;
    bim->size = 0;
    return false;
  }
  size_t oldalloc = (size_t(bim->size) + 127) & ~size_t(127);
  size_t newalloc = (size_t(newsize) + 127) & ~size_t(127);
  if (newalloc > oldalloc || !bim->buffer) {
    uint8_t *nb = static_cast<uint8_t *>(oxl_realloc_or_free(bim->buffer, newalloc ? newalloc : 128));
    bim->buffer = nb;
    if (!nb) {
      bim->size = 0;
      return false;
    }
    // Clearing the spare tail lets a later growth within the same block, say from 100 to 120
    // bytes, just raise the size and still show zeros.
    if (newalloc > size_t(newsize)) memset(nb + newsize, 0, newalloc - newsize);
    if (size_t(newsize) > bim->size) memset(nb + bim->size, 0, newsize - bim->size);
  }
  bim->size = oxl_size_type(newsize);
  return true;
}

file_ptr memory_bread(oxl *abfd, void *ptr, file_ptr size) {
  oxl_in_memory *bim = bim_of(abfd);
  file_ptr get = size;
  // A read past the end returns what is there and sets the truncated error. where itself is moved
  // by oxl_bread.
  if (abfd->where + get > file_ptr(bim->size)) {
    get = abfd->where < file_ptr(bim->size) ? file_ptr(bim->size) - abfd->where : 0;
    oxl_set_error(oxl_error_file_truncated);
  }
  if (get > 0) memcpy(ptr, bim->buffer + abfd->where, size_t(get));
  return get;
}

file_ptr memory_bwrite(oxl *abfd, const void *ptr, file_ptr size) {
  oxl_in_memory *bim = bim_of(abfd);
  // Writing past the end first enlarges the buffer; the 0 returned on failure becomes an error in
  // oxl_bwrite.
  if (abfd->where + size > file_ptr(bim->size) && !memory_grow(bim, abfd->where + size)) return 0;
  memcpy(bim->buffer + abfd->where, ptr, size_t(size));
  return size;
}

file_ptr memory_btell(oxl *abfd) { return abfd->where; }

// Checks the target and, for files open for writing, grows the buffer with zeros up to it. A
// failed seek leaves where at 0 for a negative target, or at the end for a read-only file.
int memory_bseek(oxl *abfd, file_ptr position, int direction) {
  oxl_in_memory *bim = bim_of(abfd);
  file_ptr nwhere = direction == SEEK_SET ? position : abfd->where + position;
  if (nwhere < 0) {
    abfd->where = 0;
    errno = EINVAL;
    return -1;
  }
  if (nwhere > file_ptr(bim->size)) {
    if (abfd->direction == write_direction || abfd->direction == both_direction) {
      if (!memory_grow(bim, nwhere)) {
        errno = EINVAL;
        return -1;
      }
    } else {
      abfd->where = bim->size;
      errno = EINVAL;
      oxl_set_error(oxl_error_file_truncated);
      return -1;
    }
  }
  return 0;
}

bool memory_bclose(oxl *abfd) {
  // For memory files stream holds this heap block instead of a FILE, so both the buffer and the
  // block are freed here.
  oxl_in_memory *bim = bim_of(abfd);
  if (bim) {
    free(bim->buffer);
    free(bim);
  }
  abfd->stream = nullptr;
  return true;
}

int memory_bflush(oxl *) { return 0; }

int memory_bstat(oxl *abfd, struct stat *statbuf) {
  // Everything but the size is reported as zero, the modification time included.
  memset(statbuf, 0, sizeof(*statbuf));
  statbuf->st_size = bim_of(abfd)->size;
  return 0;
}

// The -1 equals MAP_FAILED, so callers test for a refusal in the same way as with disk files.
void *memory_bmmap(oxl *, void *, size_t, int, int, file_ptr) { return reinterpret_cast<void *>(-1); }

} // namespace

const oxl_iovec _oxl_memory_iovec = {memory_bread, memory_bwrite, memory_btell, memory_bseek,
                                     memory_bclose, memory_bflush, memory_bstat, memory_bmmap};
