// ELF notes: the build id of an object, and the process data of a core
// file (registers per thread as pseudo-sections such as ".reg/42", the
// signal, ids and command), from SHT_NOTE sections and PT_NOTE segments;
// and the writing of notes for core files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oxl/elf-syms.h"
#include "oxl/internal.h"

namespace {

uint32_t get32(oxl *abfd, const char *p) { return abfd->target->getx32(p); }

// 32-bit rounding that saturates, so a size near the top fails the checks.
uint64_t round4(uint32_t size) { return size >= 0xfffffffdu ? 0xffffffffu : (uint64_t(size) + 3) & ~uint64_t(3); }

// The copy belongs to the file's own allocations, so names built in a caller's stack buffer can be
// handed to a section that outlives the call.
char *pool_copy(oxl *abfd, const char *text) {
  size_t len = strlen(text) + 1;
  char *p = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(len)));
  if (p) memcpy(p, text, len);
  return p;
}

// Records only where the bytes lie in the file; no contents are read. The alignment is a power of
// two, so 2 means 4 bytes.
bool make_section(oxl *abfd, const char *name, uint32_t size, uint32_t filepos, unsigned int align_power) {
  oxl_section *sect = oxl_make_section_anyway_with_flags(abfd, name, SEC_HAS_CONTENTS);
  if (!sect) return false;
  sect->size = size;
  sect->file_position = filepos;
  sect->alignment_power = align_power;
  return true;
}

bool note_section(oxl *abfd, const char *name, const elf_internal_note *note, unsigned int align_power) {
  char *copy = pool_copy(abfd, name);
  return copy && make_section(abfd, copy, note->descsz, note->descpos, align_power);
}

// The section NAME/KEY that holds one thread's note; null after an error.
oxl_section *thread_note_section(oxl *abfd, const char *name, long key, size_t size, uint32_t filepos) {
  char buf[100];
  snprintf(buf, sizeof buf, "%s/%ld", name, key);
  char *threaded = pool_copy(abfd, buf);
  if (!threaded) return nullptr;
  oxl_section *sect = oxl_make_section_anyway_with_flags(abfd, threaded, SEC_HAS_CONTENTS);
  if (!sect) return nullptr;
  sect->size = oxl_size_type(size);
  sect->file_position = filepos;
  sect->alignment_power = 2;
  return sect;
}

// Exact match, terminator included: "LINUX" needs a namesz of 6. Compare starts(), which accepts
// any longer name.
bool name_is(const elf_internal_note *note, const char *name) {
  size_t len = strlen(name) + 1;
  return note->namesz == len && memcmp(note->namedata, name, len) == 0;
}

// Does no size checks of its own and relies on the 728-byte minimum tested in grok_generic. The
// largest span is the thread case, 716 bytes from offset 12, which ends exactly at 728.
bool grok_win32pstatus(oxl *abfd, elf_internal_note *note) {
  elf_file_data *t = elf_tdata(abfd);
  char buf[30];
  uint32_t kind = get32(abfd, note->descdata);
  switch (kind) {
  case 1:
    t->core_pid = int(get32(abfd, note->descdata + 8));
    t->core_signal = int(get32(abfd, note->descdata + 12));
    return true;
  case 2: {
    long tid = long(get32(abfd, note->descdata + 8));
    oxl_section *sect = thread_note_section(abfd, ".reg", tid, 716, note->descpos + 12);
    if (!sect) return false;
    if (tid != 0) return elfcore_maybe_make_sect(abfd, ".reg", sect);
    return true;
  }
  case 3: {
    snprintf(buf, sizeof buf, ".module/%08lx", static_cast<unsigned long>(get32(abfd, note->descdata + 4)));
    return note_section(abfd, buf, note, 2);
  }
  default: return true;
  }
}

bool grok_generic(oxl *abfd, elf_internal_note *note) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  switch (note->type) {
  case 1:
    // The hook's result is dropped, so a status note the back end does not recognize leaves the
    // rest of the notes readable.
    if (bed->elf_backend_grok_prstatus)
      reinterpret_cast<elf_grok_note_fn>(bed->elf_backend_grok_prstatus)(abfd, note);
    return true;
  case 2: return elfcore_make_note_pseudosection(abfd, ".reg2", note);
  case 3:
  case 13:
    if (bed->elf_backend_grok_psinfo) reinterpret_cast<elf_grok_note_fn>(bed->elf_backend_grok_psinfo)(abfd, note);
    return true;
  // The expression comes to 2, a 4-byte alignment.
  case 6: return make_section(abfd, ".auxv", note->descsz, note->descpos, 1 + 32 / 32);
  case 18:
    if (note->descsz >= 728 && note->namesz >= 5 && strncmp(note->namedata, "win32", 5) == 0)
      return grok_win32pstatus(abfd, note);
    return true;
  default: break;
  }
  static const struct {
    uint32_t type;
    const char *section;
  } linux_notes[] = {
      {0x100, ".reg-ppc-vmx"},       {0x102, ".reg-ppc-vsx"},     {0x202, ".reg-xstate"},
      {0x300, ".reg-s390-high-gprs"}, {0x301, ".reg-s390-timer"},  {0x302, ".reg-s390-todcmp"},
      {0x303, ".reg-s390-todpreg"},  {0x304, ".reg-s390-ctrs"},   {0x305, ".reg-s390-prefix"},
      {0x46e62b7f, ".reg-xfp"},
  };
  // The type alone is not enough: the same number under another owner's name is skipped without an
  // error. Apart from ".reg2", these pairs are the ones register_notes writes, so a new register
  // set needs an entry in both tables.
  for (const auto &n : linux_notes)
    if (n.type == note->type) return name_is(note, "LINUX") ? elfcore_make_note_pseudosection(abfd, n.section, note) : true;
  return true;
}

bool grok_netbsd(oxl *abfd, elf_internal_note *note) {
  elf_file_data *t = elf_tdata(abfd);
  const char *at = static_cast<const char *>(memchr(note->namedata, '@', note->namesz));
  // A per-thread note carries its thread id in the name: "NetBSD-CORE@7" sets core_lwpid to 7,
  // which then keys the sections made below. The string is cut at namesz because the name need not
  // be terminated. Without an '@' the previous id stays in force.
  if (at) t->core_lwpid = atoi(std::string(at + 1, note->namedata + note->namesz - (at + 1)).c_str());
  if (note->type == 1) {
    // Covers the furthest read, the 31 command bytes at 0x7c, so a shorter note fails before any
    // field is set.
    if (note->descsz < 0x7c + 31) return false;
    t->core_signal = int(get32(abfd, note->descdata + 0x08));
    t->core_pid = int(get32(abfd, note->descdata + 0x50));
    t->core_command = _oxl_elfcore_strndup(abfd, note->descdata + 0x7c, 31);
    return elfcore_make_note_pseudosection(abfd, ".note.netbsdcore.procinfo", note);
  }
  if (note->type < 32) return true;
  // ARM's register notes are the second pair of the machine-dependent ones.
  switch (note->type) {
  case 33: return elfcore_make_note_pseudosection(abfd, ".reg", note);
  case 35: return elfcore_make_note_pseudosection(abfd, ".reg2", note);
  default: return true;
  }
}

// The register sections are keyed through core_pid while core_lwpid is zero, so the type 10 note
// has to precede them for their names to carry the process id.
bool grok_openbsd(oxl *abfd, elf_internal_note *note) {
  elf_file_data *t = elf_tdata(abfd);
  switch (note->type) {
  case 10:
    if (note->descsz < 0x48 + 31) return false;
    t->core_signal = int(get32(abfd, note->descdata + 0x08));
    t->core_pid = int(get32(abfd, note->descdata + 0x20));
    t->core_command = _oxl_elfcore_strndup(abfd, note->descdata + 0x48, 31);
    return true;
  case 20: return elfcore_make_note_pseudosection(abfd, ".reg", note);
  case 21: return elfcore_make_note_pseudosection(abfd, ".reg2", note);
  case 22: return elfcore_make_note_pseudosection(abfd, ".reg-xfp", note);
  case 11: return make_section(abfd, ".auxv", note->descsz, note->descpos, 2);
  case 23: return make_section(abfd, ".wcookie", note->descsz, note->descpos, 2);
  default: return true;
  }
}

// A register note does not say which thread it belongs to. The status note before it stores the id
// in *tid, and the register notes that follow use it, so the order in the file matters.
bool grok_qnx(oxl *abfd, elf_internal_note *note, long *tid) {
  elf_file_data *t = elf_tdata(abfd);
  switch (note->type) {
  case 7: return elfcore_make_note_pseudosection(abfd, ".qnx_core_info", note);
  case 8: {
    if (note->descsz < 16) return false;
    t->core_pid = int(get32(abfd, note->descdata));
    *tid = long(get32(abfd, note->descdata + 4));
    uint32_t flags = get32(abfd, note->descdata + 8);
    int16_t what = int16_t(abfd->target->getx16(note->descdata + 14));
    // A positive value is taken as the signal, and marks this thread as the current one; flag 0x80
    // below marks it as well. Both are settled before the registers arrive, since those are
    // compared with core_lwpid.
    if (what > 0) {
      t->core_signal = what;
      t->core_lwpid = int(*tid);
    }
    if (flags & 0x80) t->core_lwpid = int(*tid);
    oxl_section *sect = thread_note_section(abfd, ".qnx_core_status", *tid, note->descsz, note->descpos);
    return sect && elfcore_maybe_make_sect(abfd, ".qnx_core_status", sect);
  }
  case 9:
  case 10: {
    const char *base = note->type == 9 ? ".reg" : ".reg2";
    oxl_section *sect = thread_note_section(abfd, base, *tid, note->descsz, note->descpos);
    if (!sect) return false;
    // Just the current thread's registers also get the plain name; other threads are reachable
    // only as ".reg/ID" or ".reg2/ID".
    if (*tid == t->core_lwpid) return elfcore_maybe_make_sect(abfd, base, sect);
    return true;
  }
  default: return true;
  }
}

bool grok_spu(oxl *abfd, elf_internal_note *note) {
  if (note->namesz == 0) return true;
  char *name = static_cast<char *>(oxl_alloc(abfd, note->namesz));
  if (!name) return false;
  memcpy(name, note->namedata, note->namesz);
  // The note's own name becomes the section name. Its last byte is forced to a terminator, as the
  // file may not supply one; the zero-length test above keeps this index from going below 0.
  name[note->namesz - 1] = '\0';
  return make_section(abfd, name, note->descsz, note->descpos, 1);
}

bool starts(const elf_internal_note *note, const char *prefix) {
  size_t n = strlen(prefix);
  return note->namesz >= n && strncmp(note->namedata, prefix, n) == 0;
}

} // namespace

// Walks the notes in buf, which was read from file position offset; that position turns descriptor
// offsets into file positions for the sections. Returns false for a malformed note or a failed
// handler; sections made from earlier notes remain.
bool elf_parse_notes(oxl *abfd, const char *buf, size_t size, file_ptr offset) {
  // Kept outside the loop so that a QNX thread id lasts from one note to the next.
  long qnx_tid = 1;
  size_t p = 0;
  while (p < size) {
    if (size - p < 12) return false;
    elf_internal_note in;
    in.namesz = get32(abfd, buf + p);
    in.descsz = get32(abfd, buf + p + 4);
    in.type = get32(abfd, buf + p + 8);
    uint64_t name_at = p + 12;
    uint64_t left = size - name_at;
    // Name and descriptor are each padded to 4 bytes, so a namesz of 5 takes 8. The saturated
    // rounding and 64-bit sums keep a huge size from wrapping to a small one that would pass.
    if (round4(in.namesz) > left) return false;
    uint64_t desc_at = name_at + round4(in.namesz);
    // An empty descriptor may start right at the end of the buffer; any other must lie wholly
    // inside it.
    if (in.descsz != 0 && (desc_at >= size || uint64_t(in.descsz) > size - desc_at)) return false;
    in.namedata = buf + name_at;
    in.descdata = buf + desc_at;
    in.descpos = uint32_t(offset + file_ptr(desc_at));
    switch (abfd->format) {
    case oxl_object:
      if (in.namesz == 4 && memcmp(in.namedata, "ZUK", 4) == 0 && in.type == 3) {
        elf_file_data *t = elf_tdata(abfd);
        uint8_t *copy = static_cast<uint8_t *>(oxl_alloc(abfd, in.descsz ? in.descsz : 1));
        if (!copy) return false;
        // Copied so that the build id does not depend on buf. If several such notes exist, the
        // last one wins.
        memcpy(copy, in.descdata, in.descsz);
        t->build_id = copy;
        t->build_id_size = in.descsz;
      }
      break;
    case oxl_core: {
      bool ok;
      if (starts(&in, "NetBSD-CORE")) ok = grok_netbsd(abfd, &in);
      else if (starts(&in, "OpenBSD")) ok = grok_openbsd(abfd, &in);
      else if (starts(&in, "QNX")) ok = grok_qnx(abfd, &in, &qnx_tid);
      else if (starts(&in, "SPU/")) ok = grok_spu(abfd, &in);
      else ok = grok_generic(abfd, &in);
      if (!ok) return false;
      break;
    }
    default: return true;
    }
    uint64_t next = desc_at + round4(in.descsz);
    // The padding after the final descriptor may be absent. A 5-byte descriptor ending the buffer
    // puts next 3 bytes past size, which ends the walk successfully.
    if (next > size) break;
    p = size_t(next);
  }
  return true;
}

// Gives a thread's section a second, plain name covering the same file bytes. Once the plain name
// exists later calls change nothing, so the first caller decides which thread it stands for.
bool elfcore_maybe_make_sect(oxl *abfd, const char *name, oxl_section *sect) {
  if (oxl_get_section_by_name(abfd, name)) return true;
  oxl_section *sect2 = oxl_make_section_with_flags(abfd, name, sect->flags);
  if (!sect2) return false;
  sect2->size = sect->size;
  sect2->file_position = sect->file_position;
  sect2->alignment_power = sect->alignment_power;
  return true;
}

bool _oxl_elfcore_make_pseudosection(oxl *abfd, const char *name, size_t size, uint32_t filepos) {
  elf_file_data *t = elf_tdata(abfd);
  // Falls back to the process id when no thread id is known: with core_lwpid 0 and core_pid 42,
  // ".reg2" becomes ".reg2/42".
  int key = t->core_lwpid ? t->core_lwpid : t->core_pid;
  oxl_section *sect = thread_note_section(abfd, name, key, size, filepos);
  return sect && elfcore_maybe_make_sect(abfd, name, sect);
}

bool elfcore_make_note_pseudosection(oxl *abfd, const char *name, elf_internal_note *note) {
  return _oxl_elfcore_make_pseudosection(abfd, name, note->descsz, note->descpos);
}

// Copies up to the first NUL or max bytes, whichever comes first, and terminates the result.
// Unless a NUL comes earlier, all max bytes at start must be readable, which is why callers check
// descsz first.
char *_oxl_elfcore_strndup(oxl *abfd, const char *start, size_t max) {
  const char *end = static_cast<const char *>(memchr(start, '\0', max));
  size_t len = end ? size_t(end - start) : max;
  char *dups = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(len + 1)));
  if (!dups) return nullptr;
  memcpy(dups, start, len);
  dups[len] = '\0';
  return dups;
}

// Appends one note and returns the buffer, which may have moved, so the caller must use the
// returned pointer from then on. A null buf with *bufsiz 0 starts a new one. If growing fails, the
// result is null, *bufsiz is unchanged and the caller still owns buf.
char *elfcore_write_note(oxl *abfd, char *buf, int *bufsiz, const char *name, int type, const void *input,
                         int size) {
  size_t namesz = name ? strlen(name) + 1 : 0;
  size_t name_padded = (namesz + 3) & ~size_t(3);
  size_t desc_padded = (size_t(size) + 3) & ~size_t(3);
  // Header, padded name, padded data: "CORE" with 10 bytes takes 12 + 8 + 12 = 32. The header
  // stores the unpadded sizes, 5 and 10.
  size_t newspace = 12 + name_padded + desc_padded;
  char *grown = static_cast<char *>(realloc(buf, size_t(*bufsiz) + newspace));
  if (!grown) return nullptr;
  // Must be taken before *bufsiz grows, as the old size is where the new note begins.
  char *dest = grown + *bufsiz;
  *bufsiz += int(newspace);
  const oxl_target *t = abfd->target;
  // The header words follow the file header's byte order.
  t->h_putx32(uint32_t(namesz), dest);
  t->h_putx32(uint32_t(size), dest + 4);
  t->h_putx32(uint32_t(type), dest + 8);
  dest += 12;
  if (name) {
    memcpy(dest, name, namesz);
    memset(dest + namesz, 0, name_padded - namesz);
    dest += name_padded;
  }
  if (size) memcpy(dest, input, size_t(size));
  // Zeroes the padding, since realloc leaves the new bytes uninitialized and they would otherwise
  // end up in the output.
  memset(dest + size, 0, desc_padded - size_t(size));
  return grown;
}

namespace {
struct register_note {
  const char *section;
  const char *name;
  int type;
};
// The owner name is part of a note's identity: ".reg2" goes out under "CORE", the others under
// "LINUX", as grok_generic expects when reading them back.
const register_note register_notes[] = {
    {".reg2", "CORE", 2},
    {".reg-xfp", "LINUX", 0x46e62b7f},
    {".reg-xstate", "LINUX", 0x202},
    {".reg-ppc-vmx", "LINUX", 0x100},
    {".reg-ppc-vsx", "LINUX", 0x102},
    {".reg-s390-high-gprs", "LINUX", 0x300},
    {".reg-s390-timer", "LINUX", 0x301},
    {".reg-s390-todcmp", "LINUX", 0x302},
    {".reg-s390-todpreg", "LINUX", 0x303},
    {".reg-s390-ctrs", "LINUX", 0x304},
    {".reg-s390-prefix", "LINUX", 0x305},
};
} // namespace

char *elfcore_write_register_note(oxl *abfd, char *buf, int *bufsiz, const char *section, const void *data,
                                  int size) {
  for (const register_note &n : register_notes)
    if (strcmp(section, n.section) == 0) return elfcore_write_note(abfd, buf, bufsiz, n.name, n.type, data, size);
  // A section without an entry, ".reg" included, yields null with buf untouched. A failed
  // allocation yields null too, so the caller cannot tell the two apart and keeps ownership of buf
  // either way.
  return nullptr;
}
