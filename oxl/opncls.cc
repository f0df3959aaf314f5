// Open-file records: creation, the openers, closing, the record's pool and
// the saving of its state around a format probe.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "oxl/elf.h"
#include "oxl/internal.h"

// An opener builds a zeroed record with its own pool and section table, finds its target, attaches
// a stream, and deletes the record again if a step fails. Names, descriptors and streams go
// through the shared cache, oxl_openr_iovec through the caller's callbacks, and oxl_make_writable
// through a memory buffer. Later calls dispatch through target and iovec. oxl_close writes pending
// output, closes nested archives, lets the target clean up, closes the stream and frees the
// record, which ends the life of everything oxl_alloc gave out for it.
unsigned int _oxl_id_counter = 0;
// Reserved ids count down from the top of the range, the first being 0 - 1 = 4294967295 with a
// 32-bit int, so they stay apart from the ordinary ids counting up from 0. _oxl_use_reserved_id
// says how many of the next records take one.
unsigned int _oxl_reserved_id_counter = 0;
unsigned int _oxl_use_reserved_id = 0;

oxl *_oxl_new_oxl() {
  oxl *nbfd = static_cast<oxl *>(oxl_zmalloc(sizeof(oxl)));
  if (!nbfd) return nullptr;
  if (_oxl_use_reserved_id) {
    nbfd->id = --_oxl_reserved_id_counter;
    --_oxl_use_reserved_id;
  } else {
    nbfd->id = _oxl_id_counter++;
  }
  nbfd->memory = oxl_pool_create();
  if (!nbfd->memory) {
    oxl_set_error(oxl_error_no_memory);
    free(nbfd);
    return nullptr;
  }
  nbfd->arch_info = &oxl_default_arch_struct;
  nbfd->direction = no_direction;
  nbfd->iovec = nullptr;
  nbfd->where = 0;
  if (!oxl_hash_table_init_n(&nbfd->section_table, oxl_section_hash_newfunc, sizeof(section_hash_entry), 251)) {
    oxl_pool_free(nbfd->memory);
    free(nbfd);
    return nullptr;
  }
  return nbfd;
}

// A member is read through its container's iovec and gets no stream here, but it has a pool, a
// section table and an id of its own. It is always opened for reading, whatever the container's
// direction.
oxl *_oxl_new_oxl_contained_in(oxl *obfd) {
  oxl *nbfd = _oxl_new_oxl();
  if (!nbfd) return nullptr;
  nbfd->target = obfd->target;
  nbfd->iovec = obfd->iovec;
  nbfd->archive = obfd;
  nbfd->direction = read_direction;
  nbfd->bits |= obfd->bits & OXL_TARGET_DEFAULTED;
  return nbfd;
}

// memory is null after _oxl_free_cached_info, which has then freed the table and the pool already.
// The file name is not freed, because openers store the caller's pointer.
void _oxl_delete_oxl(oxl *abfd) {
  if (abfd->memory) {
    oxl_hash_table_free(&abfd->section_table);
    oxl_pool_free(abfd->memory);
  }
  _oxl_release_view(abfd);
  free(abfd);
}

// Drops what was read but keeps the record and its stream. The pointers into the pool are cleared
// with it; from here on oxl_alloc on this record fails with oxl_error_no_memory, and a second call
// does nothing.
bool _oxl_free_cached_info(oxl *abfd) {
  if (abfd->memory) {
    oxl_hash_table_free(&abfd->section_table);
    oxl_pool_free(abfd->memory);
    abfd->sections = nullptr;
    abfd->section_last = nullptr;
    abfd->symbols = nullptr;
    abfd->format_data = nullptr;
    abfd->user_data = nullptr;
    abfd->memory = nullptr;
  }
  return true;
}

namespace {

// A new record with its target vector looked up; none when either fails.
oxl *new_record_for(const char *target) {
  oxl *nbfd = _oxl_new_oxl();
  if (!nbfd) return nullptr;
  if (!oxl_find_target(target, nbfd)) {
    _oxl_delete_oxl(nbfd);
    return nullptr;
  }
  return nbfd;
}

} // namespace

// An fd of -1 means open by name; any other value is wrapped by fdopen and belongs to the stream
// once that succeeds. The filename pointer is stored as it is, so the string must outlive the
// record.
oxl *oxl_fopen(const char *filename, const char *target, const char *mode, int fd) {
  oxl *nbfd = new_record_for(target);
  if (!nbfd) return nullptr;
  if (fd != -1) {
    nbfd->stream = fdopen(fd, mode);
  } else {
    // Close-on-exec: children of the debugger must not inherit the cache.
    std::string m = mode;
    m += 'e';
    nbfd->stream = fopen(filename, m.c_str());
  }
  if (!nbfd->stream) {
    oxl_set_error(oxl_error_system_call);
    _oxl_delete_oxl(nbfd);
    return nullptr;
  }
  nbfd->filename = filename;
  if ((mode[0] == 'r' || mode[0] == 'w' || mode[0] == 'a') && mode[1] == '+')
    nbfd->direction = both_direction;
  else if (mode[0] == 'r')
    nbfd->direction = read_direction;
  else
    nbfd->direction = write_direction;
  if (!oxl_cache_init(nbfd)) {
    _oxl_delete_oxl(nbfd);
    return nullptr;
  }
  nbfd->bits |= OXL_OPENED_ONCE;
  // A file opened over a caller's descriptor is left unmarked, since its name need not lead back
  // to the same file.
  if (fd == -1) nbfd->bits |= OXL_CACHEABLE;
  _oxl_note_opened(nbfd);
  return nbfd;
}

oxl *oxl_openr(const char *filename, const char *target) { return oxl_fopen(filename, target, "r", -1); }

oxl *oxl_fdopenr(const char *filename, const char *target, int fd) {
  int fdflags = fcntl(fd, F_GETFL, 0);
  if (fdflags == -1) {
    // Keeps the errno of fcntl for the caller, whatever oxl_set_error does to it.
    int save = errno;
    oxl_set_error(oxl_error_system_call);
    errno = save;
    return nullptr;
  }
  const char *mode;
  switch (fdflags & O_ACCMODE) {
  case O_RDONLY: mode = "r"; break;
  case O_WRONLY: mode = "r+"; break;
  case O_RDWR: mode = "r+"; break;
  default: _oxl_abort(__FILE__, __LINE__, "oxl_fdopenr");
  }
  return oxl_fopen(filename, target, mode, fd);
}

oxl *oxl_openstreamr(const char *filename, const char *target, void *streamarg) {
  oxl *nbfd = new_record_for(target);
  if (!nbfd) return nullptr;
  nbfd->stream = streamarg;
  nbfd->filename = filename;
  nbfd->direction = read_direction;
  if (!oxl_cache_init(nbfd)) {
    _oxl_delete_oxl(nbfd);
    return nullptr;
  }
  _oxl_note_opened(nbfd);
  return nbfd;
}

// The stream of a record opened by oxl_openr_iovec. It lies in the record's pool and goes with it.
// The position is kept here because pread is handed an explicit offset on each call.
struct oxl_opncls {
  void *stream;
  oxl_read_callback pread;
  oxl_close_callback close;
  oxl_stat_callback stat;
  file_ptr where;
};

namespace {

file_ptr opncls_btell(oxl *abfd) { return static_cast<oxl_opncls *>(abfd->stream)->where; }

// Seeking from the end is refused, as the callbacks need not know a size. The other modes just
// move the stored position, without calling back.
int opncls_bseek(oxl *abfd, file_ptr offset, int whence) {
  oxl_opncls *vec = static_cast<oxl_opncls *>(abfd->stream);
  switch (whence) {
  case SEEK_SET: vec->where = offset; break;
  case SEEK_CUR: vec->where += offset; break;
  case SEEK_END: return -1;
  }
  return 0;
}

file_ptr opncls_bread(oxl *abfd, void *buf, file_ptr nbytes) {
  oxl_opncls *vec = static_cast<oxl_opncls *>(abfd->stream);
  file_ptr nread = (vec->pread)(abfd, vec->stream, buf, nbytes, vec->where);
  // A failed read leaves the position alone; a short one moves it by the bytes actually read.
  if (nread < 0) return nread;
  vec->where += nread;
  return nread;
}

file_ptr opncls_bwrite(oxl *, const void *, file_ptr) { return -1; }

bool opncls_bclose(oxl *abfd) {
  oxl_opncls *vec = static_cast<oxl_opncls *>(abfd->stream);
  int status = 0;
  if (vec->close) status = (vec->close)(abfd, vec->stream);
  abfd->stream = nullptr;
  // The callback answers non-zero for success; without one the result is 0.
  return status != 0;
}

int opncls_bflush(oxl *) { return 0; }

int opncls_bstat(oxl *abfd, struct stat *sb) {
  oxl_opncls *vec = static_cast<oxl_opncls *>(abfd->stream);
  memset(sb, 0, sizeof(*sb));
  // Without a stat callback the call succeeds with a zeroed buffer, so the file size reads as 0.
  if (!vec->stat) return 0;
  return (vec->stat)(abfd, vec->stream, sb);
}

void *opncls_bmmap(oxl *, void *, size_t, int, int, file_ptr) { return reinterpret_cast<void *>(-1); }

} // namespace

const oxl_iovec _oxl_opncls_iovec = {opncls_bread, opncls_bwrite, opncls_btell, opncls_bseek,
                                     opncls_bclose, opncls_bflush, opncls_bstat, opncls_bmmap};

// open_p sees a record that has its name, target and direction but no stream or iovec yet, so it
// can't read through it. Once it has returned a stream, a later failure must hand that stream to
// close_p. The record bypasses oxl_cache_init, and closing reaches close_p through the iovec.
oxl *oxl_openr_iovec(const char *filename, const char *target, oxl_open_callback open_p, void *open_closure,
                     oxl_read_callback pread_p, oxl_close_callback close_p, oxl_stat_callback stat_p) {
  oxl *nbfd = new_record_for(target);
  if (!nbfd) return nullptr;
  nbfd->filename = filename;
  nbfd->direction = read_direction;
  void *stream = (*open_p)(nbfd, open_closure);
  if (!stream) {
    _oxl_delete_oxl(nbfd);
    return nullptr;
  }
  oxl_opncls *vec = static_cast<oxl_opncls *>(oxl_zalloc(nbfd, sizeof(oxl_opncls)));
  if (!vec) {
    if (close_p) close_p(nbfd, stream);
    _oxl_delete_oxl(nbfd);
    return nullptr;
  }
  vec->stream = stream;
  vec->pread = pread_p;
  vec->close = close_p;
  vec->stat = stat_p;
  nbfd->iovec = &_oxl_opncls_iovec;
  nbfd->stream = vec;
  return nbfd;
}

oxl *oxl_openw(const char *filename, const char *target) {
  oxl *nbfd = new_record_for(target);
  if (!nbfd) return nullptr;
  nbfd->filename = filename;
  nbfd->direction = write_direction;
  if (!oxl_open_file(nbfd)) {
    oxl_set_error(oxl_error_system_call);
    _oxl_delete_oxl(nbfd);
    return nullptr;
  }
  return nbfd;
}

// Makes a record without a file. It keeps no_direction, which is the state oxl_make_writable asks
// for before it attaches a memory buffer.
oxl *oxl_create(const char *filename, oxl *templ) {
  oxl *nbfd = _oxl_new_oxl();
  if (!nbfd) return nullptr;
  nbfd->filename = filename;
  if (templ) nbfd->target = templ->target;
  else oxl_find_target(nullptr, nbfd);
  nbfd->direction = no_direction;
  oxl_set_format(nbfd, oxl_object);
  return nbfd;
}

namespace {

// Closing an executable written by name gives it the execute bits that the
// file-creation mask allows.
void make_executable_if_needed(oxl *abfd, bool ret) {
  if (!ret || abfd->direction != write_direction || !(abfd->flags & (EXECUTABLE | DYNAMIC))) return;
  struct stat buf;
  if (stat(abfd->filename, &buf) == 0 && S_ISREG(buf.st_mode)) {
    // The mask can only be read by setting it, so it is set to 0 and put back at once. A file of
    // mode 0644 under mask 022 becomes 0755; one of mode 0600 under mask 077 becomes 0700.
    mode_t mask = umask(0);
    umask(mask);
    chmod(abfd->filename, (0777 & (buf.st_mode | ((S_IXUSR | S_IXGRP | S_IXOTH) & ~mask))));
  }
}

} // namespace

bool oxl_close(oxl *abfd) {
  if (abfd->direction == write_direction || abfd->direction == both_direction) {
    // A failed write returns before anything is released, so the record still exists afterwards.
    if (!abfd->target->write_contents[abfd->format](abfd)) return false;
  }
  for (oxl *nbfd = abfd->nested_archives; nbfd;) {
    // Read first, because oxl_close frees nbfd.
    oxl *next = nbfd->next_member;
    oxl_close(nbfd);
    nbfd = next;
  }
  abfd->nested_archives = nullptr;
  _oxl_archive_close_and_cleanup(abfd);
  if (!abfd->target->close_and_cleanup(abfd)) return false;
  bool ret = abfd->iovec ? abfd->iovec->bclose(abfd) : true;
  // Comes after bclose, so the stream has been closed, and before the delete, since it still reads
  // the record's name and flags.
  make_executable_if_needed(abfd, ret);
  _oxl_delete_oxl(abfd);
  return ret;
}

bool oxl_close_all_done(oxl *abfd) {
  // Nothing is written, but the format's data goes as in a full close.
  bool ret = abfd->target->close_and_cleanup(abfd);
  // The call stands left of && so that the stream is closed even when the cleanup has failed.
  ret = oxl_cache_close(abfd) && ret;
  make_executable_if_needed(abfd, ret);
  _oxl_delete_oxl(abfd);
  return ret;
}

// ------------------------------------------------------------ memory files

bool oxl_make_writable(oxl *abfd) {
  // Only a record that has no direction yet, such as one from oxl_create, can be turned into a
  // memory file.
  if (abfd->direction != no_direction) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  oxl_in_memory *bim = static_cast<oxl_in_memory *>(oxl_malloc(sizeof(oxl_in_memory)));
  if (!bim) return false;
  abfd->stream = bim;
  bim->size = 0;
  bim->buffer = nullptr;
  abfd->flags |= IN_MEMORY;
  abfd->iovec = &_oxl_memory_iovec;
  abfd->origin = 0;
  abfd->direction = write_direction;
  abfd->where = 0;
  return true;
}

// Turns a written memory file into one to read: the target writes its contents into the buffer and
// drops its format data, then the fields are reset as if the file had just been opened. stream and
// iovec stay, since they lead to the bytes just written.
bool oxl_make_readable(oxl *abfd) {
  if (abfd->direction != write_direction || !(abfd->flags & IN_MEMORY)) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  if (!abfd->target->write_contents[abfd->format](abfd)) return false;
  if (!abfd->target->close_and_cleanup(abfd)) return false;
  abfd->arch_info = &oxl_default_arch_struct;
  abfd->where = 0;
  abfd->format = oxl_unknown;
  abfd->archive = nullptr;
  abfd->origin = 0;
  abfd->section_count = 0;
  abfd->user_data = nullptr;
  abfd->flags = IN_MEMORY;
  abfd->bits &= ~(OXL_CACHEABLE | OXL_OPENED_ONCE | OXL_MTIME_SET | OXL_OUTPUT_HAS_BEGUN);
  abfd->bits |= OXL_TARGET_DEFAULTED;
  abfd->direction = read_direction;
  abfd->sections = nullptr;
  abfd->symbol_count = 0;
  abfd->symbols = nullptr;
  abfd->format_data = nullptr;
  oxl_section_list_clear(abfd);
  // The result is true whether or not the bytes are recognised as an object.
  oxl_check_format(abfd, oxl_object);
  return true;
}

// ------------------------------------------------------------ the pool

void *oxl_alloc(oxl *abfd, oxl_size_type size) {
  // Sizes are rounded up to a multiple of 4, so 5 becomes 8. A size of 0 still takes 4 bytes,
  // which lets null stand for failure alone.
  size_t n = size == 0 ? 4 : (size_t(size) + 3) & ~size_t(3);
  void *ret = abfd->memory ? oxl_pool_alloc(abfd->memory, n) : nullptr;
  if (!ret) oxl_set_error(oxl_error_no_memory);
  return ret;
}

void *oxl_zalloc(oxl *abfd, oxl_size_type size) {
  void *res = oxl_alloc(abfd, size);
  if (res) memset(res, 0, size);
  return res;
}

namespace {
// Tells whether nmemb * size exceeds 32 bits. Two factors below 65536 can't, as 65535 * 65535 =
// 4294836225 still fits, so the division is skipped for them. For 70000 * 70000 the limit is
// 4294967295 / 70000 = 61356, which 70000 passes. The test for size 0 guards the division.
bool pool_overflow(oxl_size_type nmemb, oxl_size_type size) {
  const oxl_size_type half = oxl_size_type(1) << 16;
  return (nmemb >= half || size >= half) && size != 0 && nmemb > UINT32_MAX / size;
}
} // namespace

void *oxl_alloc2(oxl *abfd, oxl_size_type nmemb, oxl_size_type size) {
  if (pool_overflow(nmemb, size)) {
    oxl_set_error(oxl_error_no_memory);
    return nullptr;
  }
  return oxl_alloc(abfd, nmemb * size);
}

void *oxl_zalloc2(oxl *abfd, oxl_size_type nmemb, oxl_size_type size) {
  if (pool_overflow(nmemb, size)) {
    oxl_set_error(oxl_error_no_memory);
    return nullptr;
  }
  return oxl_zalloc(abfd, nmemb * size);
}

void oxl_release(oxl *abfd, void *block) { oxl_pool_free_block(abfd->memory, block); }

// ------------------------------------------------------------ probe state

bool oxl_preserve_save(oxl *abfd, oxl_preserve *preserve) {
  // The section table is saved as a plain copy of its struct, and the record gets a fresh one. One
  // call of oxl_preserve_restore or oxl_preserve_finish must follow, since each frees one of the
  // two tables. marker is not set here, so the caller has to give it a value before a restore.
  preserve->format_data = abfd->format_data;
  preserve->arch_info = abfd->arch_info;
  preserve->flags = abfd->flags;
  preserve->sections = abfd->sections;
  preserve->section_last = abfd->section_last;
  preserve->section_count = abfd->section_count;
  preserve->section_table = abfd->section_table;
  if (!oxl_hash_table_init(&abfd->section_table, oxl_section_hash_newfunc, sizeof(section_hash_entry))) {
    abfd->section_table = preserve->section_table;
    return false;
  }
  abfd->format_data = nullptr;
  abfd->arch_info = &oxl_default_arch_struct;
  abfd->flags &= FLAGS_SAVED;
  abfd->sections = nullptr;
  abfd->section_last = nullptr;
  abfd->section_count = 0;
  return true;
}

// The mirror of oxl_preserve_save: the same fields, copied back.
void oxl_preserve_restore(oxl *abfd, oxl_preserve *preserve) {
  // Frees the table filled by the probe; it has to go before the saved one is copied over it.
  oxl_hash_table_free(&abfd->section_table);
  abfd->format_data = preserve->format_data;
  abfd->arch_info = preserve->arch_info;
  abfd->flags = preserve->flags;
  abfd->section_table = preserve->section_table;
  abfd->sections = preserve->sections;
  abfd->section_last = preserve->section_last;
  abfd->section_count = preserve->section_count;
  if (preserve->marker) {
    oxl_release(abfd, preserve->marker);
    preserve->marker = nullptr;
  }
}

// The probe succeeded: the record keeps its new state and the saved table is freed.
void oxl_preserve_finish(oxl *, oxl_preserve *preserve) { oxl_hash_table_free(&preserve->section_table); }

// ------------------------------------------------------------ small accessors

bool oxl_set_start_address(oxl *abfd, oxl_vma vma) {
  abfd->start_address = vma;
  return true;
}

bool oxl_set_file_flags(oxl *abfd, uint32_t flags) {
  if (abfd->format != oxl_object) {
    oxl_set_error(oxl_error_wrong_format);
    return false;
  }
  if (abfd->direction == read_direction || abfd->direction == both_direction) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  abfd->flags = flags;
  if ((flags & abfd->target->object_flags) != flags) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  return true;
}

// The array is stored, not copied, so it must live as long as the section's relocations are in
// use.
void oxl_set_reloc(oxl *, oxl_section *asect, oxl_reloc_entry **location, unsigned int count) {
  asect->output_relocs = location;
  asect->reloc_count = count;
}

long oxl_get_reloc_upper_bound(oxl *abfd, oxl_section *asect) {
  if (abfd->format != oxl_object) {
    oxl_set_error(oxl_error_invalid_operation);
    return -1;
  }
  return abfd->target->get_reloc_upper_bound(abfd, asect);
}

long oxl_canonicalize_reloc(oxl *abfd, oxl_section *asect, oxl_reloc_entry **location, oxl_symbol **symbols) {
  if (abfd->format != oxl_object) {
    oxl_set_error(oxl_error_invalid_operation);
    return -1;
  }
  return abfd->target->canonicalize_reloc(abfd, asect, location, symbols);
}

uint8_t *oxl_get_relocated_section_contents(oxl *abfd, oxl_link_info *link_info, oxl_link_order *link_order,
                                            uint8_t *data, bool relocatable, oxl_symbol **symbols) {
  // An order that copies an input section goes to that section's owner.
  oxl *abfd2 = abfd;
  if (link_order->type == oxl_indirect_link_order && link_order->u.indirect.section->owner)
    abfd2 = link_order->u.indirect.section->owner;
  // Only the vector changes; the function still receives abfd, the file the caller passed.
  return abfd2->target->get_relocated_section_contents(abfd, link_info, link_order, data, relocatable, symbols);
}

namespace {
// elf_tdata reads through format_data, so a record without it is treated like a non-ELF one. The
// gp getters then give 0 and the setters do nothing.
bool is_elf_object(oxl *abfd) {
  return abfd && abfd->format == oxl_object && abfd->target->flavour == oxl_target_elf_flavour &&
         abfd->format_data;
}
} // namespace

unsigned int oxl_get_gp_size(oxl *abfd) { return is_elf_object(abfd) ? elf_tdata(abfd)->gp_size : 0; }

void oxl_set_gp_size(oxl *abfd, unsigned int i) {
  if (is_elf_object(abfd)) elf_tdata(abfd)->gp_size = i;
}

oxl_vma _oxl_get_gp_value(oxl *abfd) { return is_elf_object(abfd) ? elf_tdata(abfd)->gp : 0; }

void _oxl_set_gp_value(oxl *abfd, oxl_vma v) {
  if (!abfd) _oxl_abort(__FILE__, __LINE__, "_oxl_set_gp_value");
  if (is_elf_object(abfd)) elf_tdata(abfd)->gp = v;
}

int oxl_get_arch_size(oxl *abfd) {
  if (abfd->target->flavour == oxl_target_elf_flavour) return get_elf_backend_data(abfd)->s->arch_size;
  return -1;
}

int oxl_get_sign_extend_vma(oxl *abfd) {
  if (abfd->target->flavour == oxl_target_elf_flavour)
    return (get_elf_backend_data(abfd)->flags & ELF_BED_SIGN_EXTEND_VMA) ? 1 : 0;
  oxl_set_error(oxl_error_wrong_format);
  return -1;
}

// Alternative 0 is the main machine code, 1 and 2 the backend's others. A code of 0 marks an
// alternative the backend doesn't have and gives false. Only e_machine in the file header changes;
// arch_info stays.
bool oxl_alt_mach_code(oxl *abfd, int alternative) {
  if (abfd->target->flavour != oxl_target_elf_flavour || !abfd->format_data) return false;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  int code;
  switch (alternative) {
  case 0: code = bed->elf_machine_code; break;
  case 1: code = bed->elf_machine_alt1; break;
  case 2: code = bed->elf_machine_alt2; break;
  default: return false;
  }
  if (code == 0) return false;
  elf_elfheader(abfd)->e_machine = uint16_t(code);
  return true;
}

namespace {
elf_back_end_data *emul_bed(const oxl_target *target) {
  // The backend data belongs to the target, not to one file, so a page size set through this
  // pointer holds for every record with that target.
  if (!target || target->flavour != oxl_target_elf_flavour) return nullptr;
  return const_cast<elf_back_end_data *>(static_cast<const elf_back_end_data *>(target->backend_data));
}

// Sets the size in the named target and then along its alternatives, so two vectors that point to
// each other both change. The walk ends at a null link, at a non-ELF vector, or back at the first
// one.
void emul_set(const char *name, unsigned long size, bool max) {
  const oxl_target *first = oxl_find_target(name, nullptr);
  for (const oxl_target *t = first; t;) {
    elf_back_end_data *bed = emul_bed(t);
    if (!bed) break;
    if (max) bed->maxpagesize = size;
    else bed->commonpagesize = size;
    t = t->alternative_target;
    if (t == first) break;
  }
}
} // namespace

unsigned long oxl_emul_get_maxpagesize(const char *name) {
  elf_back_end_data *bed = emul_bed(oxl_find_target(name, nullptr));
  return bed ? bed->maxpagesize : 0;
}

unsigned long oxl_emul_get_commonpagesize(const char *name) {
  elf_back_end_data *bed = emul_bed(oxl_find_target(name, nullptr));
  return bed ? bed->commonpagesize : 0;
}

void oxl_emul_set_maxpagesize(const char *name, unsigned long size) { emul_set(name, size, true); }
void oxl_emul_set_commonpagesize(const char *name, unsigned long size) { emul_set(name, size, false); }

bool oxl_record_phdr(oxl *abfd, unsigned long type, bool flags_valid, uint32_t flags, bool at_valid, oxl_vma at,
                     bool includes_filehdr, bool includes_phdrs, unsigned int count, oxl_section **secs) {
  if (abfd->target->flavour != oxl_target_elf_flavour) return true;
  // The struct already has room for one section pointer. Three sections add two pointers, and a
  // count of 0 or 1 adds none.
  size_t amt = sizeof(elf_segment_map) + (count ? count - 1 : 0) * sizeof(oxl_section *);
  elf_segment_map *m = static_cast<elf_segment_map *>(oxl_zalloc(abfd, oxl_size_type(amt)));
  if (!m) return false;
  m->p_type = uint32_t(type);
  m->p_flags = flags;
  m->p_paddr = at;
  m->p_flags_valid = flags_valid;
  m->p_paddr_valid = at_valid;
  m->includes_filehdr = includes_filehdr;
  m->includes_phdrs = includes_phdrs;
  m->count = count;
  if (count > 0) memcpy(m->sections, secs, count * sizeof(oxl_section *));
  elf_segment_map **pm;
  // Appends at the end, so segments keep the order of the calls.
  for (pm = &elf_tdata(abfd)->segment_map; *pm; pm = &(*pm)->next) {
  }
  *pm = m;
  return true;
}

// Returns a malloc'd string for the caller to free, or null. Leading dots and dollar signs and
// anything from the first @ on are hidden from the demangler and put back around its answer. For
// ._Z3foov@plt it sees _Z3foov; if it answers foo(), the result is .foo()@plt.
char *oxl_demangle(oxl *abfd, const char *name, int options) {
  bool skip_lead = false;
  // Testing *name first keeps an empty name from matching a target whose leading character is 0.
  if (abfd && *name && abfd->target->symbol_leading_char == *name) {
    ++name;
    skip_lead = true;
  }
  const char *pre = name;
  while (*name == '.' || *name == '$') ++name;
  size_t pre_len = name - pre;
  const char *suf = strchr(name, '@');
  char *alloc = nullptr;
  if (suf) {
    alloc = static_cast<char *>(oxl_malloc(suf - name + 1));
    if (!alloc) return nullptr;
    memcpy(alloc, name, suf - name);
    alloc[suf - name] = 0;
    name = alloc;
  }
  char *res = _oxl_call_demangler(name, options);
  // suf still points into the caller's string, not into alloc, so it can be used after this.
  free(alloc);
  if (!res) {
    // A name that lost its leading character comes back without it even when it can't be
    // demangled, so a non-null result doesn't prove that demangling worked.
    if (skip_lead) {
      size_t len = strlen(pre) + 1;
      char *copy = static_cast<char *>(oxl_malloc(len));
      if (!copy) return nullptr;
      memcpy(copy, pre, len);
      return copy;
    }
    return nullptr;
  }
  if (pre_len != 0 || suf) {
    size_t len = strlen(res);
    size_t suf_len = suf ? strlen(suf) : 0;
    // For the example above this is 1 + 5 + 4 + 1 = 11 bytes. If it fails, the demangled text is
    // freed and null returned.
    char *final = static_cast<char *>(oxl_malloc(pre_len + len + suf_len + 1));
    if (final) {
      memcpy(final, pre, pre_len);
      memcpy(final + pre_len, res, len);
      memcpy(final + pre_len + len, suf ? suf : "", suf_len + 1);
    }
    free(res);
    res = final;
  }
  return res;
}

void oxl_fprintf_vma(oxl *, void *stream, oxl_vma value) {
  fprintf(static_cast<FILE *>(stream), "%08lx", static_cast<unsigned long>(value));
}

// A value below 2^32 prints as exactly eight digits, so buf needs nine bytes with the terminator.
void oxl_sprintf_vma(oxl *, char *buf, oxl_vma value) { sprintf(buf, "%08lx", static_cast<unsigned long>(value)); }

// *end receives the first character not read. It equals string, with a result of 0, when there are
// no digits. Base 0 lets a prefix such as 0x choose the base.
oxl_vma oxl_scan_vma(const char *string, const char **end, int base) {
  char *e;
  unsigned long v = strtoul(string, &e, base);
  if (end) *end = e;
  return oxl_vma(v);
}

int oxl_core_file_pid(oxl *abfd) {
  if (abfd->format != oxl_core) {
    oxl_set_error(oxl_error_invalid_operation);
    return 0;
  }
  return abfd->target->core_file_pid(abfd);
}

int oxl_core_file_failing_signal(oxl *abfd) {
  if (abfd->format != oxl_core) {
    oxl_set_error(oxl_error_invalid_operation);
    return 0;
  }
  return abfd->target->core_file_failing_signal(abfd);
}

const char *oxl_core_file_failing_command(oxl *abfd) {
  if (abfd->format != oxl_core) {
    oxl_set_error(oxl_error_invalid_operation);
    return nullptr;
  }
  return abfd->target->core_file_failing_command(abfd);
}

bool core_file_matches_executable_p(oxl *core_oxl, oxl *exec_oxl) {
  if (core_oxl->format != oxl_core || exec_oxl->format != oxl_object) {
    oxl_set_error(oxl_error_wrong_format);
    return false;
  }
  return core_oxl->target->core_file_matches_executable_p(core_oxl, exec_oxl);
}

// Compares only the parts after the last slash, so /usr/bin/app matches build/app. Whatever is
// missing, a record, the command or the file name, counts as a match, so false means that two
// known names differ.
bool generic_core_file_matches_executable_p(oxl *core_oxl, oxl *exec_oxl) {
  if (!exec_oxl || !core_oxl) return true;
  const char *core = oxl_core_file_failing_command(core_oxl);
  const char *exec = exec_oxl->filename;
  if (!core || !exec) return true;
  const char *last_slash = strrchr(core, '/');
  if (last_slash) core = last_slash + 1;
  last_slash = strrchr(exec, '/');
  if (last_slash) exec = last_slash + 1;
  return strcmp(exec, core) == 0;
}

bool oxl_print_private_oxl_data(oxl *abfd, FILE *stream) {
  return abfd->target->print_private_oxl_data(abfd, stream);
}

