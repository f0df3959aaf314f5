// What the simple formats share: the base vector, the output piece list,
// input bytes and small text helpers.
#include <cstdio>
#include <cstring>

#include "oxl/archive.h"
#include "oxl/internal.h"
#include "oxl/linker.h"
#include "oxl/simple.h"
#include "oxl/targets.h"

namespace {

// Supplies the common base for simple-format targets and the helpers their readers and writers
// build on. Output pieces are copied into a list sorted by load address, while input is offered as
// one continuous run of bytes. That run comes from the file's view if there is one, otherwise from
// a single copy shared by all files, which the next file read this way replaces.
long minus_one(oxl *) { return -1; }
long minus_one_syms(oxl *, oxl_symbol **) { return -1; }

} // namespace

oxl_target _oxl_simple_target(const char *name, oxl_flavour flavour, uint32_t object_flags,
                              uint32_t section_flags) {
  oxl_target t{};
  t.name = name;
  t.flavour = flavour;
  t.byteorder = OXL_ENDIAN_UNKNOWN;
  t.header_byteorder = OXL_ENDIAN_UNKNOWN;
  t.object_flags = object_flags;
  t.section_flags = section_flags;
  t.symbol_leading_char = 0;
  t.ar_pad_char = ' ';
  t.ar_max_namelen = 16;
  _oxl_target_set_swaps(&t, true, true);
  // Goes before the assignments below, which replace the refusing entries for the operations the
  // simple formats do support.
  _oxl_target_fill_refusing(&t);
  t.set_format[oxl_archive] = _oxl_generic_mkarchive;
  t.write_contents[oxl_archive] = _oxl_write_archive_contents;
  t.stat_arch_elt = oxl_generic_stat_arch_elt;
  t.close_and_cleanup = oxl_true;
  t.free_cached_info = _oxl_free_cached_info;
  t.new_section_hook = _oxl_generic_new_section_hook;
  t.make_empty_symbol = _oxl_generic_make_empty_symbol;
  t.read_minisymbols = _oxl_generic_read_minisymbols;
  t.minisymbol_to_symbol = _oxl_generic_minisymbol_to_symbol;
  t.get_reloc_upper_bound = _oxl_norelocs_get_reloc_upper_bound;
  t.canonicalize_reloc = _oxl_norelocs_canonicalize_reloc;
  t.get_dynamic_symtab_upper_bound = minus_one;
  t.canonicalize_dynamic_symtab = minus_one_syms;
  t.set_arch_mach = _oxl_simple_set_arch_mach;
  t.is_local_label_name = oxl_generic_is_local_label_name;
  t.get_section_contents = _oxl_generic_get_section_contents;
  t.get_relocated_section_contents = oxl_generic_get_relocated_section_contents;
  return t;
}

// Accepts the unknown architecture by choosing the default description; other values go through
// the normal lookup.
bool _oxl_simple_set_arch_mach(oxl *abfd, int arch, unsigned long mach) {
  if (arch == oxl_arch_unknown) {
    abfd->arch_info = &oxl_default_arch_struct;
    return true;
  }
  return oxl_default_set_arch_mach(abfd, arch, mach);
}

// Keeps the list in ascending order of address so that a writer can walk it from the head. MADE
// receives the new entry, or null when nothing was added.
bool _oxl_hex_collect(oxl *abfd, hex_data_list *list, oxl_section *section, const void *data, file_ptr offset,
                      oxl_size_type count, hex_data_entry **made) {
  if (made) *made = nullptr;
  // Both flags are required: a section with SEC_ALLOC alone is skipped, and that counts as
  // success.
  if (count == 0 || (section->flags & (SEC_ALLOC | SEC_LOAD)) != (SEC_ALLOC | SEC_LOAD)) return true;
  hex_data_entry *n = static_cast<hex_data_entry *>(oxl_alloc(abfd, sizeof(hex_data_entry)));
  // The bytes are copied into the file's pool, so the caller may reuse its buffer at once.
  uint8_t *copy = static_cast<uint8_t *>(oxl_alloc(abfd, count));
  if (!n || !copy) return false;
  memcpy(copy, data, count);
  n->data = copy;
  n->where = oxl_vma(section->lma + uint64_t(offset));
  n->size = count;
  // Pieces that arrive in address order are appended without a search; one at the same address as
  // the tail goes behind it.
  if (!list->tail || n->where >= list->tail->where) {
    n->next = nullptr;
    if (list->tail) list->tail->next = n;
    else list->head = n;
    list->tail = n;
  } else {
    // With pieces at 0x100 and 0x200, one at 0x180 passes the first and lands before the second.
    // It lies below the tail's address, so the tail stays as it is.
    hex_data_entry **pp = &list->head;
    while (*pp && (*pp)->where < n->where) pp = &(*pp)->next;
    n->next = *pp;
    *pp = n;
  }
  if (made) *made = n;
  return true;
}

bool _oxl_simple_bytes(oxl *abfd, const uint8_t **data, size_t *size) {
  size_t base_size;
  file_ptr origin;
  if (_oxl_file_view_size(abfd, &base_size, &origin)) {
    if (origin < 0 || uint64_t(origin) > base_size) {
      oxl_set_error(oxl_error_file_truncated);
      return false;
    }
    // A member is limited to its own length: a 1000-byte file with origin 100 leaves 900 bytes,
    // and a parsed size of 300 cuts that to 300.
    size_t limit = base_size - size_t(origin);
    if (abfd->member_data) {
      file_ptr member = static_cast<const oxl_areltdata_head *>(abfd->member_data)->parsed_size;
      if (member >= 0 && uint64_t(member) < limit) limit = size_t(member);
    }
    bool viewed;
    const uint8_t *at = _oxl_view_bytes(abfd, 0, limit, &viewed);
    if (!at) return false;
    *data = at;
    *size = limit;
    return true;
  }
  // No mapping: read the whole file once.  The copy of the last file read
  // so is kept (by record id, which is never reused) for the section
  // readers that follow recognition; it lives on the heap because a failed
  // probe cuts the file's pool back.
  static unsigned int last_id = ~0u;
  // The address alone would not do, as a new record can be given the memory of an old one; the id
  // settles it.
  static const oxl *last_file = nullptr;
  static std::string last_copy;
  if (last_file == abfd && last_id == abfd->id) {
    *data = reinterpret_cast<const uint8_t *>(last_copy.data());
    *size = last_copy.size();
    return true;
  }
  std::string all;
  char buf[8192];
  if (oxl_seek(abfd, 0, SEEK_SET) != 0) return false;
  for (;;) {
    file_ptr n = oxl_bread(buf, sizeof buf, abfd);
    if (n < 0) return false;
    if (n == 0) break;
    all.append(buf, size_t(n));
    // A device or pipe without an end is no image.
    if (all.size() > (size_t(1) << 28)) {
      oxl_set_error(oxl_error_file_too_big);
      return false;
    }
  }
  // The shared copy is replaced only after a complete read, so a failed one leaves the previous
  // file's bytes usable.
  last_copy.swap(all);
  last_file = abfd;
  last_id = abfd->id;
  *data = reinterpret_cast<const uint8_t *>(last_copy.data());
  *size = last_copy.size();
  return true;
}

// Gives the whole input and the section's starting offset in it. A start equal to the size is
// accepted and leaves no bytes to read.
bool _oxl_simple_section_start(oxl *abfd, oxl_section *section, const uint8_t **data, size_t *size,
                               size_t *start) {
  if (!_oxl_simple_bytes(abfd, data, size)) return false;
  if (section->file_position < 0 || uint64_t(section->file_position) > *size) {
    oxl_set_error(oxl_error_file_truncated);
    return false;
  }
  *start = size_t(section->file_position);
  return true;
}

bool _oxl_simple_write(oxl *abfd, const std::string &text) {
  return oxl_bwrite(text.data(), file_ptr(text.size()), abfd) == file_ptr(text.size());
}

// Printable ASCII stays as it is and other bytes become three octal digits: 65 gives "A" and 10
// gives "\012".
std::string _oxl_simple_char_text(uint8_t c) {
  char buf[8];
  if (c >= 32 && c <= 126) snprintf(buf, sizeof buf, "%c", c);
  else snprintf(buf, sizeof buf, "\\%03o", unsigned(c));
  return buf;
}

// Names the section after the current count, so the first is ".sec1". If that name is already
// taken, the result is null.
oxl_section *_oxl_simple_new_section(oxl *abfd, oxl_vma vma, oxl_size_type size, file_ptr filepos) {
  char secbuf[24];
  snprintf(secbuf, sizeof secbuf, ".sec%u", abfd->section_count + 1);
  size_t len = strlen(secbuf) + 1;
  // The section keeps this pointer, so the name is moved from the local buffer to the file's pool.
  char *name = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(len)));
  if (!name) return nullptr;
  memcpy(name, secbuf, len);
  oxl_section *sec = oxl_make_section_with_flags(abfd, name, SEC_HAS_CONTENTS | SEC_LOAD | SEC_ALLOC);
  if (!sec) return nullptr;
  sec->vma = vma;
  sec->lma = vma;
  sec->size = size;
  sec->file_position = filepos;
  return sec;
}
