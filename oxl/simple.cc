// Relocated contents of one section of a relocatable object for debuggers:
// the section's relocations are applied against the sections' current
// addresses (the provisional ones of a line query), without a link.  The
// sections' output fields are set for the pass and put back afterwards.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxl/dwarf2.h"
#include "oxl/internal.h"
#include "oxl/relocate.h"

namespace {

// The plain (decompressed) contents into OUTBUF or a new heap buffer.
uint8_t *full_contents(oxl *abfd, oxl_section *sec, uint8_t *outbuf, size_t &size) {
  const uint8_t *data;
  uint8_t *owned;
  if (!_oxl_dwarf_section_bytes(abfd, sec, nullptr, &data, &size, &owned)) return nullptr;
  if (!outbuf) {
    if (owned) return owned;
    outbuf = static_cast<uint8_t *>(oxl_malloc(size ? size : 1));
    if (!outbuf) return nullptr;
  }
  if (size) memcpy(outbuf, data, size);
  if (owned && owned != outbuf) free(owned);
  return outbuf;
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
  if ((abfd->flags & (HAS_RELOCS | EXECUTABLE | DYNAMIC)) != HAS_RELOCS || !(sec->flags & SEC_RELOC)) {
    uint8_t *p = full_contents(abfd, sec, outbuf, size);
    *size_out = size;
    return p;
  }

  struct saved {
    oxl_section *sec;
    oxl_vma offset;
    oxl_section *output;
  };
  std::vector<saved> keep;
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    keep.push_back({s, s->output_offset, s->output_section});
    if ((s->flags & SEC_DEBUGGING) || !s->output_section) {
      s->output_offset = 0;
      s->output_section = s;
    }
  }
  auto restore = [&] {
    for (const saved &k : keep) {
      k.sec->output_offset = k.offset;
      k.sec->output_section = k.output;
    }
  };

  oxl_symbol **own_symbols = nullptr;
  if (!symbols) {
    long storage = oxl_get_symtab_upper_bound(abfd);
    if (storage > 0) own_symbols = static_cast<oxl_symbol **>(oxl_malloc(size_t(storage)));
    if (!own_symbols || oxl_canonicalize_symtab(abfd, own_symbols) < 0) {
      free(own_symbols);
      restore();
      return nullptr;
    }
    symbols = own_symbols;
  }

  uint8_t *data = nullptr;
  uint8_t *made = nullptr;
  long reloc_size = oxl_get_reloc_upper_bound(abfd, sec);
  if (reloc_size >= 0) data = made = full_contents(abfd, sec, outbuf, size);
  if (data == outbuf) made = nullptr;
  // Relocation offsets are offsets into the (decompressed) contents.
  oxl_size_type saved_size = sec->size, saved_stored = sec->stored_size;
  sec->size = oxl_size_type(size);
  sec->stored_size = 0;
  if (data && reloc_size > 0) {
    oxl_reloc_entry **relocs = static_cast<oxl_reloc_entry **>(oxl_malloc(size_t(reloc_size)));
    long count = relocs ? oxl_canonicalize_reloc(abfd, sec, relocs, symbols) : -1;
    if (count < 0) {
      free(made);
      data = nullptr;
    } else {
      for (long i = 0; i < count && relocs[i]; i++) {
        oxl_reloc_entry *r = relocs[i];
        oxl_symbol *sym = r->sym_ptr_ptr ? *r->sym_ptr_ptr : nullptr;
        if (!sym || !r->howto) continue;
        oxl_section *ss = sym->section;
        unsigned int edited = ss ? (ss->bits & SEC_BIT_EDITED_MASK) >> 7 : 0;
        if (ss && !oxl_is_abs_section(ss) && ss->output_section == oxl_abs_section && edited != 2 && edited != 4) {
          // The symbol's section was discarded: clear the field.
          unsigned int size = oxl_get_reloc_size(r->howto);
          if (size <= 4 && r->address <= sec->size && size <= sec->size - r->address)
            _oxl_clear_contents(r->howto, abfd, sec, data + r->address * oxl_octets_per_byte(abfd));
          continue;
        }
        // Problems (overflow, undefined symbols) are ignored here: the
        // debugger still gets the contents.
        char *message = nullptr;
        oxl_perform_relocation(abfd, r, data, sec, nullptr, &message);
      }
    }
    free(relocs);
  }
  sec->size = saved_size;
  sec->stored_size = saved_stored;
  free(own_symbols);
  restore();
  *size_out = size;
  return data;
}
