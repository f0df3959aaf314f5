// Relocated contents of one section of a relocatable object for debuggers:
// a one-file link whose callbacks accept everything applies the section's
// relocations against the sections' current addresses (the provisional
// ones of a line query).  The sections' output fields are set for the pass
// and put back afterwards.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxl/dwarf2.h"
#include "oxl/internal.h"
#include "oxl/linker.h"
#include "oxl/relocate.h"

namespace {

// The plain (decompressed) contents into OUTBUF or a new heap buffer.
uint8_t *full_contents(oxl *abfd, oxl_section *sec, uint8_t *outbuf, size_t &size) {
  const uint8_t *data;
  uint8_t *owned;
  if (!_oxl_dwarf_section_bytes(abfd, sec, nullptr, &data, &size, &owned)) return nullptr;
  if (!outbuf) {
    // Bytes already on the heap for this call are handed straight to the caller, which saves a
    // copy.
    if (owned) return owned;
    // An empty section still gets one byte, so a null result means failure and not emptiness.
    outbuf = static_cast<uint8_t *>(oxl_malloc(size ? size : 1));
    if (!outbuf) return nullptr;
  } else if (!_oxl_fits_header_size(sec, size)) {
    // The caller's buffer holds the header's size only.
    free(owned);
    oxl_set_error(oxl_error_bad_value);
    return nullptr;
  }
  if (size) memcpy(outbuf, data, size);
  // Reached with OWNED set only when the caller gave a buffer; the temporary bytes have been
  // copied there by now.
  if (owned && owned != outbuf) free(owned);
  return outbuf;
}

// This and the callbacks below report success, so the link carries on past undefined symbols,
// overflows and the like and still yields contents.
bool simple_dummy_warning(oxl_link_info *, const char *, const char *, oxl *, oxl_section *, oxl_vma) {
  return true;
}
bool simple_dummy_undefined_symbol(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma, bool) {
  return true;
}
bool simple_dummy_reloc_overflow(oxl_link_info *, oxl_link_hash_entry *, const char *, const char *, oxl_vma, oxl *,
                                 oxl_section *, oxl_vma) {
  return true;
}
bool simple_dummy_reloc_dangerous(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma) { return true; }
bool simple_dummy_unattached_reloc(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma) { return true; }
bool simple_dummy_multiple_definition(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma, oxl *,
                                      oxl_section *, oxl_vma) {
  return true;
}
bool simple_dummy_common_conflict(oxl_link_info *, const char *, oxl *, oxl_link_hash_type, oxl_vma, oxl *,
                                  oxl_link_hash_type, oxl_vma) {
  return true;
}
bool simple_dummy_add_archive_member(oxl_link_info *, oxl *, const char *, oxl **) { return true; }
bool simple_dummy_add_set_element(oxl_link_info *, oxl_link_hash_entry *, int, oxl *, oxl_section *, oxl_vma) {
  return true;
}
bool simple_dummy_record_constructor(oxl_link_info *, bool, const char *, oxl *, oxl_section *, oxl_vma) {
  return true;
}
bool simple_dummy_notice(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma) { return true; }
void simple_dummy_einfo(const char *, ...) {}

// Filled by position, so the order has to follow the members of oxl_link_callbacks.
const oxl_link_callbacks simple_callbacks = {
    simple_dummy_add_archive_member, simple_dummy_multiple_definition, simple_dummy_common_conflict,
    simple_dummy_add_set_element,    simple_dummy_record_constructor,  simple_dummy_warning,
    simple_dummy_undefined_symbol,   simple_dummy_reloc_overflow,      simple_dummy_reloc_dangerous,
    simple_dummy_unattached_reloc,   simple_dummy_notice,              simple_dummy_einfo};

// One section's output fields, held in list order with no link back to the section.
struct saved_output_info {
  oxl_vma offset;
  oxl_section *section;
};

// Saves every section's output fields; debug sections and sections without
// an output section stand for themselves at offset 0.
void simple_save_output_info(oxl *abfd, std::vector<saved_output_info> &saved) {
  saved.clear();
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    // Recorded before the fields are changed, so a null output section is restored as null.
    saved.push_back({s->output_offset, s->output_section});
    if ((s->flags & SEC_DEBUGGING) || !s->output_section) {
      s->output_offset = 0;
      s->output_section = s;
    }
  }
}

// Matches by position, so the order of the list must not change between saving and restoring.
// Sections appended in between have no saved entry and are left alone.
void simple_restore_output_info(oxl *abfd, const std::vector<saved_output_info> &saved) {
  size_t i = 0;
  for (oxl_section *s = abfd->sections; s && i < saved.size(); s = s->next, i++) {
    s->output_offset = saved[i].offset;
    s->output_section = saved[i].section;
  }
}

} // namespace

uint8_t *oxl_simple_get_relocated_section_contents(oxl *abfd, oxl_section *sec, uint8_t *outbuf,
                                                   oxl_symbol **symbols) {
  size_t size;
  return _oxl_relocated_section_contents(abfd, sec, outbuf, symbols, &size);
}

uint8_t *_oxl_relocated_section_contents(oxl *abfd, oxl_section *sec, uint8_t *outbuf, oxl_symbol **symbols,
                                         size_t *size_out) {
  size_t size = 0;
  // Relocations are applied only if HAS_RELOCS is set, EXECUTABLE and DYNAMIC are both clear, and
  // the section itself has SEC_RELOC. Anything else gets its plain contents.
  if ((abfd->flags & (HAS_RELOCS | EXECUTABLE | DYNAMIC)) != HAS_RELOCS || !(sec->flags & SEC_RELOC)) {
    uint8_t *p = full_contents(abfd, sec, outbuf, size);
    *size_out = size;
    return p;
  }
  // Done before any state is changed, so this return has nothing to undo.
  if (!_oxl_full_contents_size(abfd, sec, &size)) return nullptr;

  oxl_link_info link_info{};
  link_info.output_oxl = abfd;
  link_info.input_oxls = abfd;
  oxl *saved_next = abfd->link_next;
  // Cuts the file out of any chain it belongs to, making it the link's only input. Both later
  // exits put the old link back.
  abfd->link_next = nullptr;
  link_info.hash = _oxl_generic_link_hash_table_create(abfd);
  link_info.callbacks = &simple_callbacks;
  if (!link_info.hash) {
    abfd->link_next = saved_next;
    return nullptr;
  }

  oxl_link_order link_order{};
  link_order.next = nullptr;
  link_order.type = oxl_indirect_link_order;
  link_order.offset = 0;
  // The link order covers the section from offset 0 to its end, so one call produces the whole of
  // it.
  link_order.size = sec->size;
  link_order.u.indirect.section = sec;

  std::vector<saved_output_info> saved;
  simple_save_output_info(abfd, saved);

  oxl_symbol **own_symbols = nullptr;
  uint8_t *data = nullptr;
  bool ok = true;
  // Without symbols from the caller, the file's own are entered in the link's hash table and read
  // into a temporary array.
  if (!symbols) {
    ok = _oxl_generic_link_add_symbols(abfd, &link_info);
    long storage = ok ? oxl_get_symtab_upper_bound(abfd) : -1;
    if (storage > 0) own_symbols = static_cast<oxl_symbol **>(oxl_malloc(size_t(storage)));
    // A failed earlier step leaves the array null, so this one test covers them all and the symbol
    // table is not read into null.
    if (!own_symbols || oxl_canonicalize_symtab(abfd, own_symbols) < 0) ok = false;
    symbols = own_symbols;
  }
  if (ok) data = oxl_get_relocated_section_contents(abfd, &link_info, &link_order, outbuf, false, symbols);

  // From here on the cleanup runs for failure as well as success; freeing a null array does
  // nothing.
  free(own_symbols);
  simple_restore_output_info(abfd, saved);
  // The entries go with the table: the file's symbols must not point there.
  if (abfd->symbols)
    for (unsigned int i = 0; i < abfd->symbol_count; i++)
      if (abfd->symbols[i]) abfd->symbols[i]->udata.p = nullptr;
  // Freed only after the loop above has cleared the symbols' pointers to its entries.
  _oxl_generic_link_hash_table_free(link_info.hash);
  abfd->link_next = saved_next;
  *size_out = size;
  return data;
}
