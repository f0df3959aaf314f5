// Generic COFF support: reading and normalising the symbol table, symbol
// names, the symbol operations, recognition of a COFF object's sections,
// relocations, nearest-line lookup and symbol printing.  Everything read
// from the file is bounded by the file: counts and offsets that point
// outside it make an error or a safe empty name, never a wild pointer.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxl/coff-internal.h"
#include "oxl/dwarf2.h"
#include "oxl/internal.h"

namespace {

// Accepts a null file or a file without a target and answers false, so callers can test a symbol's
// owner without checking it first. XCOFF counts as COFF here, unlike in
// oxl_coff_get_comdat_section.
bool is_coff_flavour(const oxl *abfd) {
  return abfd && abfd->target &&
         (abfd->target->flavour == oxl_target_coff_flavour || abfd->target->flavour == oxl_target_xcoff_flavour);
}

} // namespace

// Returns COUNT bytes at POS, either as a direct view or as a heap copy. Only the copy is stored
// in *OWNED, and the caller must free it; for a view or a failure *OWNED is null, so callers can
// call free(owned) without asking which case they got.
const uint8_t *_oxl_coff_file_bytes(oxl *abfd, file_ptr pos, uint64_t count, uint8_t **owned) {
  *owned = nullptr;
  if (pos < 0) {
    oxl_set_error(oxl_error_file_truncated);
    return nullptr;
  }
  bool viewed;
  const uint8_t *at = _oxl_view_bytes(abfd, pos, size_t(count), &viewed);
  if (viewed) return at;
  file_ptr fsize = oxl_get_size(abfd);
  // POS is compared with the size before the subtraction, so fsize - pos cannot go negative, and
  // COUNT is compared with what remains instead of adding it to POS, which could overflow. In a
  // 100-byte file at position 90, a count of 10 passes and 11 fails. Testing before the allocation
  // also keeps a corrupt count from asking for a huge block.
  if (fsize <= 0 || pos > fsize || count > uint64_t(fsize - pos)) {
    oxl_set_error(oxl_error_file_truncated);
    return nullptr;
  }
  // A zero count still asks for one byte, because malloc(0) may return null and would look like a
  // failure.
  uint8_t *buf = static_cast<uint8_t *>(oxl_malloc(count ? size_t(count) : 1));
  if (!buf) return nullptr;
  if (!_oxl_read_at(abfd, pos, buf, size_t(count))) {
    free(buf);
    // A failing system call keeps its own error; other read failures are reported as truncation,
    // which _oxl_coff_read_string_table relies on to recognise a file that ends early.
    if (oxl_get_error() != oxl_error_system_call) oxl_set_error(oxl_error_file_truncated);
    return nullptr;
  }
  *owned = buf;
  return buf;
}

namespace {

// The text at OFFSET of the string table.  Offsets below 4 fall on the
// size field (an inconsistency: asserted) and offsets past the table name
// nothing; both give the empty text.  Null when the table cannot be read.
const char *string_at(oxl *abfd, uint32_t offset) {
  if (offset < STRING_SIZE_SIZE) {
    OXL_ASSERT(offset >= STRING_SIZE_SIZE);
    return "";
  }
  const char *strings = _oxl_coff_read_string_table(abfd);
  if (!strings) return nullptr;
  // strings_len includes the size field and the buffer starts with that field, so file offsets
  // index it unchanged. With a length of 12, offsets 4 to 11 name text and 12 gives the empty
  // name.
  if (offset >= coff_data(abfd)->strings_len) return "";
  return strings + offset;
}

// Reads ".debug" once for names kept there.
const char *debug_string_at(oxl *abfd, uint32_t offset) {
  // The section is copied into the file's pool on first use and kept in debug_strings, so returned
  // names stay valid as long as that pool memory does. Offsets count from the first byte of the
  // section, with no size field to step over.
  coff_file_data *c = coff_data(abfd);
  if (!c->debug_strings) {
    oxl_section *sect = oxl_get_section_by_name(abfd, ".debug");
    if (!sect) {
      oxl_set_error(oxl_error_no_debug_section);
      return nullptr;
    }
    uint8_t *owned;
    const uint8_t *bytes = _oxl_coff_file_bytes(abfd, sect->file_position, sect->size, &owned);
    if (!bytes) return nullptr;
    // The size limit guards the + 1 for the terminator, which a name running to the end of the
    // section depends on. A refused size and a failed allocation take the same exit.
    char *copy = sect->size < UINT32_MAX ? static_cast<char *>(oxl_alloc(abfd, sect->size + 1)) : nullptr;
    if (!copy) {
      free(owned);
      return nullptr;
    }
    memcpy(copy, bytes, sect->size);
    copy[sect->size] = 0;
    free(owned);
    c->debug_strings = copy;
    c->debug_strings_len = sect->size;
  }
  if (offset >= c->debug_strings_len) return "";
  return c->debug_strings + offset;
}

bool is_tag_class(unsigned int sclass) { return sclass == C_STRTAG || sclass == C_UNTAG || sclass == C_ENTAG; }

// Turns the tag and end indexes of an auxiliary entry into pointers when
// they name an entry of the table.
void pointerize_aux(oxl *abfd, coff_entry *table, coff_entry *symbol, unsigned int indaux, coff_entry *aux) {
  // Called while the table is still being filled. An end or tag index may name an entry not yet
  // converted, which is fine because only its address is taken. The back end's hook goes first and
  // can claim the entry, in which case nothing here touches it.
  const coff_backend_data *bed = coff_backend_info(abfd);
  unsigned int type = symbol->syment.n_type, sclass = symbol->syment.n_sclass;
  if (bed->pointerize_aux_hook && bed->pointerize_aux_hook(abfd, table, symbol, indaux, aux)) return;
  // Auxiliary entries of an untyped static symbol or a file symbol describe a section or a file
  // name, so they have no tag or end index to convert.
  if ((sclass == C_STAT && type == T_NULL) || sclass == C_FILE) return;
  long count = long(coff_data(abfd)->raw_syment_count);
  coff_ref &end = aux->auxent.x_sym.x_fcn.x_endndx;
  // Index 0 and indexes outside the table stay plain numbers with the fix flag clear. Readers must
  // test the flag before using the pointer, as ref_index does.
  if ((coff_is_function_type(abfd, type) || is_tag_class(sclass) || sclass == C_BLOCK || sclass == C_FCN) &&
      end.l > 0 && end.l < count) {
    end.p = table + end.l;
    aux->fix |= COFF_FIX_END;
  }
  coff_ref &tag = aux->auxent.x_sym.x_tagndx;
  if (tag.l > 0 && tag.l < count) {
    tag.p = table + tag.l;
    aux->fix |= COFF_FIX_TAG;
  }
}

} // namespace

// Turns an entry pointer back into its index in the normalised table, or -1 when it is not there.
// Entries allocated one by one, as oxl_coff_set_symbol_class does, lie outside the table and give
// -1.
long _oxl_coff_entry_index(oxl *abfd, const coff_entry *e) {
  coff_file_data *c = coff_data(abfd);
  if (!c || !c->raw_syments || !e) return -1;
  // Compare as integers: the entry may belong to another block.
  uintptr_t base = reinterpret_cast<uintptr_t>(c->raw_syments), p = reinterpret_cast<uintptr_t>(e);
  // The remainder test rejects a pointer into the middle of an entry; a pointer exactly three
  // entry sizes past the base gives 3.
  if (p < base || p >= base + c->raw_syment_count * sizeof(coff_entry) || (p - base) % sizeof(coff_entry)) return -1;
  return long((p - base) / sizeof(coff_entry));
}

namespace {

// Reads a reference in either form: FIXED is the result of masking the entry's fix flags with the
// flag that belongs to this field.
long ref_index(oxl *abfd, const coff_ref &r, bool fixed) { return fixed ? _oxl_coff_entry_index(abfd, r.p) : r.l; }

} // namespace

// Fills in the section number and value that the symbol gets in the output. Undefined and common
// symbols, and those with no section, get number 0 and keep their value unadjusted.
void _oxl_coff_value_from_section(oxl *abfd, oxl_symbol *symbol, coff_internal_syment *syment) {
  oxl_section *sec = symbol->section;
  if (!sec || oxl_is_und_section(sec) || oxl_is_com_section(sec)) {
    syment->n_scnum = N_UNDEF;
    syment->n_value = symbol->value;
    return;
  }
  // A section that has not been assigned to an output section stands for itself.
  oxl_section *out = sec->output_section ? sec->output_section : sec;
  syment->n_scnum = int16_t(coff_section_target_index(out));
  // A value of 0x10 in a section placed at 0x200 of an output section at address 0x1000 becomes
  // 0x1210, or 0x210 in a PE file, where the value stays relative to the section.
  syment->n_value = symbol->value + sec->output_offset;
  if (!coff_data(abfd)->pe) syment->n_value += out->vma;
}

// ------------------------------------------------------------ comdat, names, sections

coff_comdat_info *oxl_coff_get_comdat_section(oxl *abfd, oxl_section *sec) {
  // The flavour must be tested before format_data is cast, because in a file of another format
  // that pointer refers to a different record. A COFF section without data has no comdat record
  // either.
  if (abfd->target->flavour == oxl_target_coff_flavour && sec->format_data)
    return static_cast<coff_section_tdata *>(sec->format_data)->comdat;
  return nullptr;
}

// The second character is read only when the first is a dot, so an empty name is not read past its
// terminator. ".L5" is local, ".text" is not.
bool _oxl_coff_is_local_label_name(oxl *, const char *name) { return name[0] == '.' && name[1] == 'L'; }

oxl_section *coff_section_from_oxl_index(oxl *abfd, int section_index) {
  if (section_index == N_ABS || section_index == N_DEBUG) return oxl_abs_section;
  if (section_index == N_UNDEF) return oxl_und_section;
  // Section indexes start at 0 and COFF numbers at 1, so number 3 finds the section with index 2.
  // This walks the list on each call, which adds up when it is called for symbol after symbol.
  for (oxl_section *s = abfd->sections; s; s = s->next)
    if (int(s->index) + 1 == section_index) return s;
  return oxl_und_section;
}

// The round trip is not exact for the special numbers: -2 reads as the absolute section, which
// comes back as -1, and constant sections other than the absolute one come back as 0.
int coff_section_target_index(const oxl_section *sec) {
  if (oxl_is_abs_section(sec)) return N_ABS;
  if (oxl_is_const_section(sec)) return N_UNDEF;
  return int(sec->index) + 1;
}

// The length test comes before the character is read, so an 8-character name that fills its field
// with no terminator is not read beyond it.
char *copy_name(oxl *abfd, const char *name, size_t maxlen) {
  size_t len = 0;
  while (len < maxlen && name[len] != 0) len++;
  char *newname = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(len + 1)));
  if (!newname) return nullptr;
  memcpy(newname, name, len);
  newname[len] = 0;
  return newname;
}

// ------------------------------------------------------------ symbol table reading

bool _oxl_coff_get_external_symbols(oxl *abfd) {
  // Makes the raw table available once and remembers it. With no symbols it succeeds but leaves
  // external_syms null, so callers must let the count, not the pointer, control their reading.
  coff_file_data *c = coff_data(abfd);
  if (c->external_syms) return true;
  if (c->raw_syment_count == 0) return true;
  // The product is formed in 64 bits, so a large count cannot wrap to a small size and pass the
  // bounds check.
  uint64_t size = uint64_t(c->raw_syment_count) * coff_backend_info(abfd)->symesz;
  uint8_t *owned;
  const uint8_t *bytes = _oxl_coff_file_bytes(abfd, c->sym_filepos, size, &owned);
  if (!bytes) return false;
  // external_syms is what readers use; external_syms_owned is non-null only when the bytes are a
  // heap copy that has to be freed.
  c->external_syms = bytes;
  c->external_syms_owned = owned;
  return true;
}

// Loads the string table into a heap buffer once and returns the cached one afterwards. The
// pointer lasts until _oxl_coff_free_symbols drops the table, unless keep_strings is set.
const char *_oxl_coff_read_string_table(oxl *abfd) {
  coff_file_data *c = coff_data(abfd);
  if (c->strings) return c->strings;
  if (c->sym_filepos == 0) {
    oxl_set_error(oxl_error_no_symbols);
    return nullptr;
  }
  // The string table directly follows the symbol table: with symbols at 0x400 and ten entries of
  // 18 bytes, it starts at 0x4b4.
  file_ptr pos = c->sym_filepos + file_ptr(uint64_t(c->raw_syment_count) * coff_backend_info(abfd)->symesz);
  uint8_t *owned;
  uint32_t strsize;
  const uint8_t *head = _oxl_coff_file_bytes(abfd, pos, STRING_SIZE_SIZE, &owned);
  if (!head) {
    // Only truncation means that the table is absent; other errors are passed on to the caller.
    if (oxl_get_error() != oxl_error_file_truncated) return nullptr;
    // The file ends with the symbol table: there is no string table.
    strsize = STRING_SIZE_SIZE;
  } else {
    strsize = abfd->target->h_getx32(head);
    free(owned);
    // Must be cleared after the free: with an empty table the second read is skipped, and the free
    // further down would otherwise release the same block twice.
    owned = nullptr;
  }
  // The stored size counts its own four bytes, so anything smaller contradicts itself. Exactly 4
  // is a valid empty table.
  if (strsize < STRING_SIZE_SIZE) {
    (*_oxl_error_handler)(_("%B: bad string table size %lu"), abfd, static_cast<unsigned long>(strsize));
    oxl_set_error(oxl_error_bad_value);
    return nullptr;
  }
  const uint8_t *rest = nullptr;
  if (strsize > STRING_SIZE_SIZE) {
    rest = _oxl_coff_file_bytes(abfd, pos + STRING_SIZE_SIZE, strsize - STRING_SIZE_SIZE, &owned);
    if (!rest) return nullptr;
  }
  char *strings = static_cast<char *>(oxl_malloc(size_t(strsize) + 1));
  if (!strings) {
    free(owned);
    return nullptr;
  }
  // The size field is written back in the file's byte order, so the buffer has the same layout as
  // the file and offsets apply without adjustment.
  abfd->target->h_putx32(strsize, strings);
  if (rest) memcpy(strings + STRING_SIZE_SIZE, rest, strsize - STRING_SIZE_SIZE);
  free(owned);
  // The byte after the table is part of the allocation but not of strings_len. It ends a last name
  // that lacks its own terminator.
  strings[strsize] = 0;
  c->strings = strings;
  c->strings_len = strsize;
  return strings;
}

// The result may point into BUF, into the string table or at a name set by normalisation, so the
// caller must neither free it nor keep it beyond the life of BUF.
const char *_oxl_coff_internal_syment_name(oxl *abfd, const coff_internal_syment *sym, char *buf) {
  if (sym->n_ptr) return sym->n_ptr;
  // Both words zero means an empty name, not offset 0 of the string table, so that case takes the
  // inline path.
  if (sym->n_zeroes != 0 || sym->n_offset == 0) {
    memcpy(buf, sym->n_name, SYMNMLEN);
    buf[SYMNMLEN] = 0;
    return buf;
  }
  return string_at(abfd, sym->n_offset);
}

// Drops the raw symbols and the string table unless their keep flags are set. For a view the owned
// pointer is null and the free does nothing. Cleared pointers let the readers load the data again
// on demand.
bool _oxl_coff_free_symbols(oxl *abfd) {
  coff_file_data *c = coff_data(abfd);
  if (!c) return true;
  if (c->external_syms && !c->keep_syms) {
    free(c->external_syms_owned);
    c->external_syms = nullptr;
    c->external_syms_owned = nullptr;
  }
  if (c->strings && !c->keep_strings) {
    free(c->strings);
    c->strings = nullptr;
    c->strings_len = 0;
  }
  return true;
}

coff_entry *coff_get_normalized_symtab(oxl *abfd) {
  coff_file_data *c = coff_data(abfd);
  // raw_syments is set only after both passes succeed, so a non-null table is complete, with names
  // and references in place. A failed call leaves it null and a later call starts over.
  if (c->raw_syments) return c->raw_syments;
  const coff_backend_data *bed = coff_backend_info(abfd);
  unsigned long count = c->raw_syment_count;
  if (!_oxl_coff_get_external_symbols(abfd)) return nullptr;
  // The count is bounded by the file's size (the raw table was read).
  coff_entry *table = static_cast<coff_entry *>(oxl_zalloc2(abfd, oxl_size_type(count), sizeof(coff_entry)));
  if (!table) return nullptr;
  // On failure the table goes back to the pool with everything allocated
  // after it (names, and the debug-section copy when read here).
  bool had_debug_strings = c->debug_strings != nullptr;
  auto fail = [&]() -> coff_entry * {
    oxl_release(abfd, table);
    // A debug copy made by this call lies in the pool after the table and has just been released
    // with it, so the pointer must not survive. An earlier copy is still valid and stays.
    if (!had_debug_strings) {
      c->debug_strings = nullptr;
      c->debug_strings_len = 0;
    }
    return nullptr;
  };
  const uint8_t *raw = c->external_syms;
  unsigned long processed = 0;
  // The first pass converts the entries and links their references. Names wait for the second
  // pass, which needs a symbol's auxiliary entries already converted.
  for (unsigned long i = 0; i < count; i++) {
    coff_entry *sym = &table[i];
    bed->swap_sym_in(abfd, raw + i * bed->symesz, &sym->syment);
    sym->is_sym = true;
    unsigned int numaux = sym->syment.n_numaux;
    // i is below count, so the subtraction cannot wrap. With ten entries and i at 8, one auxiliary
    // entry fits and two are refused. Later walks that step by 1 + n_numaux, or read the entry
    // after a symbol, depend on this check.
    if (numaux > count - 1 - i) {
      // The auxiliary entries would run past the table.
      oxl_set_error(oxl_error_bad_value);
      return fail();
    }
    processed++;
    for (unsigned int j = 0; j < numaux; j++) {
      coff_entry *aux = &table[i + 1 + j];
      // Auxiliary entries take up ordinary symbol slots, so the raw offset advances by symesz here
      // too.
      bed->swap_aux_in(abfd, raw + (i + 1 + j) * bed->symesz, sym->syment.n_type, sym->syment.n_sclass, int(j),
                       int(numaux), &aux->auxent);
      aux->is_sym = false;
      pointerize_aux(abfd, table, sym, j, aux);
      processed++;
    }
    // Together with the loop's own increment this lands on the next symbol: one at index 4 with
    // two auxiliary entries is followed by index 7.
    i += numaux;
  }

  for (unsigned long i = 0; i < count; i += 1 + table[i].syment.n_numaux) {
    coff_entry *sym = &table[i];
    coff_internal_syment &s = sym->syment;
    const char *name;
    if (s.n_sclass == C_FILE && s.n_numaux > 0) {
      const coff_internal_auxent &a = table[i + 1].auxent;
      // A zero first word with a nonzero offset marks a file name too long for the inline field,
      // kept in the string table instead.
      if (a.x_file.x_zeroes == 0 && a.x_file.x_offset != 0) name = string_at(abfd, a.x_file.x_offset);
      else if (c->pe && s.n_numaux > 1)
        // The name runs on over the following entries: take it from the
        // raw bytes, not from the converted records.
        name = copy_name(abfd, reinterpret_cast<const char *>(raw + (i + 1) * bed->symesz),
                         size_t(s.n_numaux) * bed->symesz);
      else
        name = copy_name(abfd, a.x_file.x_fname, bed->filnmlen < COFF_FILNMLEN_MAX ? bed->filnmlen : COFF_FILNMLEN_MAX);
    } else if (s.n_zeroes != 0) {
      // An inline name can use all eight characters and has no terminator, so it needs a copy.
      name = copy_name(abfd, s.n_name, SYMNMLEN);
    } else if (s.n_offset == 0) {
      name = "";
    } else if (bed->symname_in_debug && bed->symname_in_debug(abfd, &s)) {
      // The hook has to be asked before the string table is tried, because both kinds of name look
      // the same: a zero first word and an offset, only into different tables.
      name = debug_string_at(abfd, s.n_offset);
    } else {
      name = string_at(abfd, s.n_offset);
    }
    // A name that points outside its table has become the empty text by now. Null means that a
    // table could not be read or memory ran out, and the whole table is given up.
    if (!name) return fail();
    s.n_ptr = name;
  }
  OXL_ASSERT(processed == count);

  c->raw_syments = table;
  // Names point into the string table, so it stays.
  c->keep_strings = true;
  // The raw bytes are no longer needed once each entry is converted and named. This frees them,
  // unless keep_syms is set, while the flag just set holds on to the string table.
  _oxl_coff_free_symbols(abfd);
  return table;
}

// ------------------------------------------------------------ symbols

long coff_get_symtab_upper_bound(oxl *abfd) {
  if (!coff_backend_info(abfd)->slurp_symbol_table(abfd)) return -1;
  // The count is read after the slurp routine has run. The extra slot holds the null that
  // coff_canonicalize_symtab stores at the end, so five symbols need room for six pointers.
  return long((abfd->symbol_count + 1) * sizeof(coff_symbol *));
}

long coff_canonicalize_symtab(oxl *abfd, oxl_symbol **location) {
  if (!coff_backend_info(abfd)->slurp_symbol_table(abfd)) return -1;
  coff_symbol *symbase = coff_data(abfd)->symbols;
  // The pointers lead into the file's own symbol array, not to copies. Each one addresses the
  // first member of a coff_symbol, which is why it can be cast back to the whole record.
  for (unsigned int i = 0; i < abfd->symbol_count; i++) location[i] = &symbase[i].symbol;
  location[abfd->symbol_count] = nullptr;
  return long(abfd->symbol_count);
}

oxl_symbol *coff_make_empty_symbol(oxl *abfd) {
  // Zeroed memory leaves native and lineno null, the state that later code reads as having no COFF
  // entry and no line numbers.
  coff_symbol *sym = static_cast<coff_symbol *>(oxl_zalloc(abfd, sizeof(coff_symbol)));
  if (!sym) return nullptr;
  sym->symbol.owner = abfd;
  return &sym->symbol;
}

coff_symbol *coff_symbol_from(oxl *, oxl_symbol *symbol) {
  // The symbol's owner decides, not the file passed in, since a link can hand over symbols from
  // files of other formats. Without this test the cast would treat a foreign symbol as the larger
  // record.
  if (!symbol || !is_coff_flavour(symbol->owner) || !symbol->owner->format_data) return nullptr;
  return reinterpret_cast<coff_symbol *>(symbol);
}

// Casts without a check, so the symbol must be a COFF one; coff_symbol_from is the checked way.
void *coff_get_lineno(oxl *, oxl_symbol *symbol) { return reinterpret_cast<coff_symbol *>(symbol)->lineno; }

void coff_get_symbol_info(oxl *abfd, oxl_symbol *symbol, oxl_syminfo *ret) {
  oxl_symbol_info(symbol, ret);
  coff_entry *native = reinterpret_cast<coff_symbol *>(symbol)->native;
  // When the value refers to another entry, n_value_ptr is the live field, and the index of that
  // entry is reported in place of the address.
  if (native && native->is_sym && (native->fix & COFF_FIX_VALUE))
    ret->value = oxl_vma(_oxl_coff_entry_index(abfd, native->syment.n_value_ptr));
}

bool oxl_coff_get_syment(oxl *abfd, oxl_symbol *symbol, coff_internal_syment *out) {
  coff_symbol *csym = coff_symbol_from(abfd, symbol);
  if (!csym || !csym->native || !csym->native->is_sym) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  *out = csym->native->syment;
  // The caller gets a copy in file form: the reference becomes an index again and the pointer is
  // cleared, so no pointer into the table leaks out through the value.
  if (csym->native->fix & COFF_FIX_VALUE) {
    out->n_value = oxl_vma(_oxl_coff_entry_index(abfd, out->n_value_ptr));
    out->n_value_ptr = nullptr;
  }
  return true;
}

bool oxl_coff_get_auxent(oxl *abfd, oxl_symbol *symbol, int indx, coff_internal_auxent *out) {
  coff_symbol *csym = coff_symbol_from(abfd, symbol);
  // INDX counts from 0 and must be below n_numaux; entry 0 lies directly after the symbol, at
  // native + 1.
  if (!csym || !csym->native || !csym->native->is_sym || indx < 0 || indx >= csym->native->syment.n_numaux) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  coff_entry *ent = csym->native + indx + 1;
  OXL_ASSERT(!ent->is_sym);
  *out = ent->auxent;
  // Converts a reference in the copy back to an index, but only if its flag says that it was made
  // a pointer. Other references already hold their index and pass through unchanged.
  auto unfix = [&](coff_ref &r, unsigned int flag) {
    if (ent->fix & flag) r = {_oxl_coff_entry_index(abfd, r.p), nullptr};
  };
  unfix(out->x_sym.x_tagndx, COFF_FIX_TAG);
  unfix(out->x_sym.x_fcn.x_endndx, COFF_FIX_END);
  unfix(out->x_scn.x_scnlen, COFF_FIX_SCNLEN);
  return true;
}

bool oxl_coff_set_symbol_class(oxl *abfd, oxl_symbol *symbol, unsigned int symbol_class) {
  coff_symbol *csym = coff_symbol_from(abfd, symbol);
  if (!csym) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  // A symbol that has a native entry changes only its class. Otherwise an entry is built from the
  // symbol's section and value, and it is attached only once it is complete.
  if (csym->native) {
    csym->native->syment.n_sclass = uint8_t(symbol_class);
    return true;
  }
  coff_entry *native = static_cast<coff_entry *>(oxl_zalloc(abfd, sizeof(coff_entry)));
  if (!native) return false;
  native->is_sym = true;
  native->syment.n_type = T_NULL;
  native->syment.n_sclass = uint8_t(symbol_class);
  // Sets the section number, which the next step tests to decide whether the entry takes over the
  // flags of the owning file.
  _oxl_coff_value_from_section(abfd, symbol, &native->syment);
  if (native->syment.n_scnum != N_UNDEF) native->syment.n_flags = uint16_t(symbol->owner->flags);
  csym->native = native;
  return true;
}

oxl_symbol *coff_oxl_make_debug_symbol(oxl *abfd, void *, unsigned long) {
  coff_symbol *sym = static_cast<coff_symbol *>(oxl_zalloc(abfd, sizeof(coff_symbol)));
  if (!sym) return nullptr;
  // Ten zeroed entries leave room for the symbol and nine auxiliary entries right behind it, where
  // oxl_coff_get_auxent and coff_print_symbol expect them.
  sym->native = static_cast<coff_entry *>(oxl_zalloc2(abfd, 10, sizeof(coff_entry)));
  if (!sym->native) return nullptr;
  sym->native->is_sym = true;
  sym->symbol.section = oxl_abs_section;
  sym->symbol.flags = SYM_DEBUGGING;
  sym->symbol.owner = abfd;
  return &sym->symbol;
}

// ------------------------------------------------------------ recognition

namespace {

// Reads COUNT bytes at POS into a vector; false with the error set.
bool read_vector(oxl *abfd, file_ptr pos, size_t count, std::vector<uint8_t> &out) {
  uint8_t *owned;
  const uint8_t *bytes = _oxl_coff_file_bytes(abfd, pos, count, &owned);
  if (!bytes) return false;
  // Copying lets the view or heap block be given up here, so callers have nothing to free.
  out.assign(bytes, bytes + count);
  free(owned);
  return true;
}

bool make_a_section_from_file(oxl *abfd, const coff_internal_scnhdr *hdr) {
  const coff_backend_data *bed = coff_backend_info(abfd);
  char *name = nullptr;
  // A long name is stored as a slash and a decimal offset into the string table: "/123" means the
  // text at offset 123. The eight-byte field leaves at most seven digits, and the buffer adds a
  // terminator for strtol.
  if (bed->long_section_names && hdr->s_name[0] == '/') {
    char buf[SCNNMLEN];
    memcpy(buf, hdr->s_name + 1, SCNNMLEN - 1);
    buf[SCNNMLEN - 1] = 0;
    char *end;
    long strindex = strtol(buf, &end, 10);
    // The whole remainder must be a number. A bare "/" or "/12x" is taken as an ordinary inline
    // name.
    if (end != buf && *end == 0 && strindex >= 0) {
      const char *strings = _oxl_coff_read_string_table(abfd);
      if (!strings) return false;
      // An offset past the table leaves the inline name.
      if (size_t(strindex) < coff_data(abfd)->strings_len && strindex >= long(STRING_SIZE_SIZE)) {
        // The name is copied into the pool because coff_object_p frees the string table when it
        // finishes, while the section lives on.
        name = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(strlen(strings + strindex) + 1)));
        if (!name) return false;
        strcpy(name, strings + strindex);
      }
    }
  }
  if (!name) {
    name = copy_name(abfd, hdr->s_name, SCNNMLEN);
    if (!name) return false;
  }
  oxl_section *sec = oxl_make_section_anyway(abfd, name);
  if (!sec) return false;
  sec->vma = hdr->s_vaddr;
  sec->lma = hdr->s_paddr;
  sec->size = hdr->s_size;
  sec->file_position = hdr->s_scnptr;
  sec->reloc_position = hdr->s_relptr;
  sec->reloc_count = hdr->s_nreloc;
  if (bed->set_alignment_hook) bed->set_alignment_hook(abfd, sec, hdr);
  sec->lineno_position = hdr->s_lnnoptr;
  sec->lineno_count = hdr->s_nlnno;
  sec->user_data = nullptr;
  // The same number that coff_section_target_index gives for this section.
  sec->format_index = int(sec->index) + 1;
  uint32_t flags = 0;
  bool result = true;
  // A refusal by the hook is remembered, not returned at once, so the section's flags are still
  // filled in before the caller abandons the file.
  if (bed->styp_to_sec_flags_hook && !bed->styp_to_sec_flags_hook(abfd, hdr, name, sec, &flags)) result = false;
  sec->flags = flags;
  if (sec->flags & SEC_COFF_SHARED_LIBRARY) sec->lineno_count = 0;
  // The relocation and contents bits come from the header and must be added after the assignment
  // above, which would otherwise wipe them out. A file pointer of 0 means the section has no bytes
  // in the file.
  if (hdr->s_nreloc != 0) sec->flags |= SEC_RELOC;
  if (hdr->s_scnptr != 0) sec->flags |= SEC_HAS_CONTENTS;
  return result;
}

} // namespace

const oxl_target *coff_object_p(oxl *abfd) {
  const coff_backend_data *bed = coff_backend_info(abfd);
  std::vector<uint8_t> filehdr;
  if (oxl_seek(abfd, 0, SEEK_SET) != 0) return nullptr;
  filehdr.resize(bed->filhsz);
  if (oxl_bread(filehdr.data(), bed->filhsz, abfd) != file_ptr(bed->filhsz)) {
    // A file too short for the header is simply not this format, so it is reported as such and not
    // as damaged; a system error is kept.
    if (oxl_get_error() != oxl_error_system_call) oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  coff_internal_filehdr internal_f;
  memset(&internal_f, 0, sizeof internal_f);
  bed->swap_filehdr_in(abfd, filehdr.data(), &internal_f);
  // The optional header may be shorter than aoutsz but not longer. This bound is also what makes
  // the resize below a padding step that never cuts anything off.
  if (!bed->bad_format_hook(abfd, &internal_f) || internal_f.f_opthdr > bed->aoutsz) {
    oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  coff_internal_aouthdr internal_a;
  memset(&internal_a, 0, sizeof internal_a);
  if (internal_f.f_opthdr) {
    std::vector<uint8_t> opthdr;
    if (!read_vector(abfd, bed->filhsz, internal_f.f_opthdr, opthdr)) {
      oxl_set_error(oxl_error_wrong_format);
      return nullptr;
    }
    // Missing bytes become zero, so the swap routine can read a full-size header: with aoutsz 28
    // and a stored size of 24, the last four bytes are zero.
    opthdr.resize(bed->aoutsz, 0);
    bed->swap_aouthdr_in(abfd, opthdr.data(), &internal_a);
  }

  oxl_vma ostart = abfd->start_address;
  unsigned int osymcount = abfd->symbol_count;
  oxl_preserve preserve;
  if (!oxl_preserve_save(abfd, &preserve)) return nullptr;
  preserve.marker = nullptr;
  // Everything from here on is undone on failure.
  auto fail = [&]() -> const oxl_target * {
    if (abfd->format_data) {
      _oxl_coff_free_symbols(abfd);
      // The first call leaves a string table marked to be kept, so the flag is cleared and the
      // call repeated. Both must come before the restore, while format_data still leads to these
      // heap blocks.
      coff_data(abfd)->keep_strings = false;
      _oxl_coff_free_symbols(abfd);
    }
    oxl_preserve_restore(abfd, &preserve);
    abfd->start_address = ostart;
    abfd->symbol_count = osymcount;
    return nullptr;
  };
  abfd->flags |= preserve.flags & FLAGS_SAVED;
  // Except for F_EXEC, these header bits say that something was removed, so the tests are
  // inverted. Flags of 0 give HAS_RELOCS, HAS_LINENO and HAS_LOCALS, while all four bits set give
  // only EXECUTABLE and DEMAND_PAGED.
  if (!(internal_f.f_flags & F_RELFLG)) abfd->flags |= HAS_RELOCS;
  if (internal_f.f_flags & F_EXEC) abfd->flags |= EXECUTABLE | DEMAND_PAGED;
  if (!(internal_f.f_flags & F_LNNO)) abfd->flags |= HAS_LINENO;
  if (!(internal_f.f_flags & F_LSYMS)) abfd->flags |= HAS_LOCALS;
  abfd->symbol_count = internal_f.f_nsyms;
  if (internal_f.f_nsyms) abfd->flags |= HAS_SYMBOLS;
  abfd->start_address = internal_f.f_opthdr ? internal_a.entry : 0;

  // The per-file data must exist before the sections are made, because a long section name is read
  // through the string table that hangs off it.
  void *tdata = bed->mkobject_hook(abfd, &internal_f, internal_f.f_opthdr ? &internal_a : nullptr);
  if (!tdata) return fail();
  abfd->format_data = tdata;
  preserve.marker = tdata;

  unsigned int nscns = internal_f.f_nscns;
  std::vector<uint8_t> sections;
  // The section headers start after the optional header's stored size, not after the size this
  // target expects: with 20 and 24 bytes they begin at 44.
  if (!read_vector(abfd, file_ptr(bed->filhsz) + internal_f.f_opthdr, size_t(nscns) * bed->scnhsz, sections))
    return fail();
  for (unsigned int i = 0; i < nscns; i++) {
    coff_internal_scnhdr hdr;
    memset(&hdr, 0, sizeof hdr);
    bed->swap_scnhdr_in(abfd, sections.data() + size_t(i) * bed->scnhsz, &hdr);
    if (!make_a_section_from_file(abfd, &hdr)) return fail();
  }
  if (bed->set_arch_mach_hook && !bed->set_arch_mach_hook(abfd, &internal_f)) return fail();
  // A string table loaded for long section names is dropped here unless marked to be kept; it is
  // read again when symbol names need it.
  _oxl_coff_free_symbols(abfd);
  oxl_preserve_finish(abfd, &preserve);
  return abfd->target;
}

int coff_sizeof_headers(oxl *abfd, oxl_link_info *) {
  // There is no link-information record to say whether the link is
  // relocatable, so the optional header is always counted.
  const coff_backend_data *bed = coff_backend_info(abfd);
  // With sizes of 20, 28 and 40 bytes and three sections the result is 168.
  return int(bed->filhsz + bed->aoutsz + abfd->section_count * bed->scnhsz);
}

long coff_get_reloc_upper_bound(oxl *abfd, oxl_section *sec) {
  if (abfd->format != oxl_object || !(abfd->direction == read_direction || abfd->direction == both_direction)) {
    oxl_set_error(oxl_error_invalid_operation);
    return -1;
  }
  // The relocations must be in the file.
  file_ptr fsize = oxl_get_size(abfd);
  // The 64-bit product is compared with the space left after the relocation position, so a corrupt
  // count is refused before the caller allocates for it.
  uint64_t need = uint64_t(sec->reloc_count) * coff_backend_info(abfd)->relsz;
  if (sec->reloc_count && (fsize <= 0 || sec->reloc_position < 0 || sec->reloc_position > fsize ||
                           need > uint64_t(fsize - sec->reloc_position))) {
    oxl_set_error(oxl_error_file_truncated);
    return -1;
  }
  // One extra pointer leaves room for a null terminator.
  return long((sec->reloc_count + 1) * sizeof(oxl_reloc_entry *));
}

coff_internal_reloc *_oxl_coff_read_internal_relocs(oxl *abfd, oxl_section *sec, bool cache, uint8_t *external_relocs,
                                                    bool require_internal, coff_internal_reloc *internal_relocs) {
  // With no relocations the caller's buffer comes back as it was passed, possibly null, so null is
  // a failure only when reloc_count is nonzero.
  if (sec->reloc_count == 0) return internal_relocs;
  coff_section_tdata *sdata = static_cast<coff_section_tdata *>(sec->format_data);
  if (sdata && sdata->relocs) {
    // Without REQUIRE_INTERNAL the caller gets the cached array itself and must not free it. With
    // it, the caller must supply a buffer for reloc_count records. EXTERNAL_RELOCS is not filled
    // on either of these paths, only when the file is read.
    if (!require_internal) return sdata->relocs;
    memcpy(internal_relocs, sdata->relocs, sec->reloc_count * sizeof(coff_internal_reloc));
    return internal_relocs;
  }
  const coff_backend_data *bed = coff_backend_info(abfd);
  uint64_t amt = uint64_t(sec->reloc_count) * bed->relsz;
  uint8_t *owned;
  const uint8_t *erel = _oxl_coff_file_bytes(abfd, sec->reloc_position, amt, &owned);
  if (!erel) return nullptr;
  if (external_relocs) memcpy(external_relocs, erel, size_t(amt));
  coff_internal_reloc *free_internal = nullptr;
  // An array allocated here belongs to the caller unless it ends up in the cache. Comparing the
  // result with the section's cached pointer tells the two apart.
  if (!internal_relocs) {
    free_internal = static_cast<coff_internal_reloc *>(oxl_malloc2(sec->reloc_count, sizeof(coff_internal_reloc)));
    if (!free_internal) {
      free(owned);
      return nullptr;
    }
    internal_relocs = free_internal;
  }
  for (unsigned int i = 0; i < sec->reloc_count; i++) {
    memset(&internal_relocs[i], 0, sizeof(coff_internal_reloc));
    bed->swap_reloc_in(abfd, erel + size_t(i) * bed->relsz, &internal_relocs[i]);
  }
  free(owned);
  // Only an array allocated here is cached. A buffer passed in still belongs to the caller, and
  // close would free it.
  if (cache && free_internal) {
    if (!sdata) {
      sdata = static_cast<coff_section_tdata *>(oxl_zalloc(abfd, sizeof(coff_section_tdata)));
      if (!sdata) {
        free(free_internal);
        return nullptr;
      }
      sec->format_data = sdata;
    }
    sdata->relocs = free_internal;
  }
  return internal_relocs;
}

bool _oxl_coff_close_and_cleanup(oxl *abfd) {
  // The checks protect the casts below: in a file of another format or kind, format_data refers to
  // something else.
  if (abfd->format != oxl_object || !is_coff_flavour(abfd) || !abfd->format_data) return true;
  coff_file_data *c = coff_data(abfd);
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    coff_section_tdata *sdata = static_cast<coff_section_tdata *>(s->format_data);
    // The section record comes from the pool and needs no free; only the relocation array is on
    // the heap.
    if (sdata && sdata->relocs) {
      free(sdata->relocs);
      sdata->relocs = nullptr;
    }
  }
  if (c->line_info) {
    _oxl_stab_free_state(c->line_info);
    c->line_info = nullptr;
  }
  if (c->dwarf2_find_line_info) {
    _oxl_dwarf2_free_state(c->dwarf2_find_line_info);
    c->dwarf2_find_line_info = nullptr;
  }
  // Both keep flags are cleared so that the string table goes too. Normalised names that point
  // into it are unusable afterwards.
  c->keep_syms = c->keep_strings = false;
  return _oxl_coff_free_symbols(abfd);
}

// ------------------------------------------------------------ nearest line

bool coff_find_nearest_line(oxl *abfd, oxl_section *section, oxl_symbol **symbols, oxl_vma offset,
                            const char **filename_ptr, const char **functionname_ptr, unsigned int *line_ptr) {
  coff_file_data *cof = coff_data(abfd);
  if (cof) {
    bool found = false;
    // A false return is an error and ends the search; not finding the address is reported through
    // FOUND. Stabs are tried first, then DWARF, and COFF's own line numbers only when both have
    // nothing.
    if (!_oxl_stab_section_find_nearest_line(abfd, symbols, section, offset, &found, filename_ptr,
                                             functionname_ptr, line_ptr, &cof->line_info))
      return false;
    if (found) return true;
    if (_oxl_dwarf2_find_nearest_line(abfd, section, symbols, offset, filename_ptr, functionname_ptr, line_ptr, 0,
                                      &cof->dwarf2_find_line_info))
      return true;
  }
  *filename_ptr = nullptr;
  *functionname_ptr = nullptr;
  *line_ptr = 0;
  // The COFF search needs the normalised table and does not build it, so a file whose symbols were
  // not read yet gives false with cleared results.
  if (!is_coff_flavour(abfd) || !cof || !cof->raw_syments) return false;

  coff_entry *table = cof->raw_syments;
  unsigned long count = cof->raw_syment_count;
  unsigned long p = 0;
  while (p < count && table[p].syment.n_sclass != C_FILE) p += 1 + table[p].syment.n_numaux;
  if (p < count) {
    // Among the files whose first symbol in this section lies at or below
    // the address, the closest one.
    oxl_vma addr = offset + section->vma;
    *filename_ptr = table[p].syment.n_ptr;
    oxl_vma maxdiff = ~oxl_vma(0);
    for (;;) {
      unsigned long p2 = p + 1 + table[p].syment.n_numaux;
      for (; p2 < count; p2 += 1 + table[p2].syment.n_numaux) {
        const coff_internal_syment &s2 = table[p2].syment;
        // Section numbers of 0 and below are skipped, because they name no section of the file.
        if (s2.n_scnum > 0 && section == coff_section_from_oxl_index(abfd, s2.n_scnum)) break;
        if (s2.n_sclass == C_FILE) {
          p2 = count;
          break;
        }
      }
      if (p2 >= count) break;
      const coff_internal_syment &s2 = table[p2].syment;
      oxl_vma file_addr = s2.n_value + coff_section_from_oxl_index(abfd, s2.n_scnum)->vma;
      // Of files starting at 0x1000 and 0x1400, an address of 0x1450 first gives a distance of
      // 0x450 and then 0x50, so the second wins. On a tie the later file wins.
      if (addr >= file_addr && addr - file_addr <= maxdiff) {
        *filename_ptr = table[p].syment.n_ptr;
        maxdiff = addr - file_addr;
      }
      // The chain must move forward and stay on file symbols.
      unsigned long next = table[p].syment.n_value;
      if (next >= count || next <= p || !table[next].is_sym || table[next].syment.n_sclass != C_FILE) break;
      p = next;
    }
  }

  coff_section_tdata *sec_data =
      section->owner == abfd ? static_cast<coff_section_tdata *>(section->format_data) : nullptr;
  unsigned int i = 0, line_base = 0;
  bool have_function = false;
  oxl_vma last_value = 0;
  // The entries are scanned forward only, so the saved position helps only a query at or beyond
  // the last offset. A smaller offset starts again at entry 0.
  if (sec_data && sec_data->cached && sec_data->i > 0 && offset >= sec_data->offset) {
    i = sec_data->i;
    *functionname_ptr = sec_data->function;
    line_base = sec_data->line_base;
    have_function = sec_data->have_function;
    last_value = sec_data->function_value;
  }
  coff_alent *lines = static_cast<coff_alent *>(section->lineno_data);
  if (lines) {
    for (; i < section->lineno_count; i++) {
      coff_alent *l = &lines[i];
      if (l->line_number == 0) {
        coff_symbol *coff = reinterpret_cast<coff_symbol *>(l->sym);
        if (!coff) continue;
        // A function that starts beyond the address ends the scan, leaving the results of the
        // entries before it.
        if (coff->symbol.value > offset) break;
        *functionname_ptr = coff->symbol.name;
        last_value = coff->symbol.value;
        have_function = true;
        long at = _oxl_coff_entry_index(abfd, coff->native);
        if (at >= 0) {
          // The function's base line is in the auxiliary entry of the
          // symbol after it (after a debug-section symbol, if one follows).
          unsigned long s = at + 1 + table[at].syment.n_numaux;
          if (s < count && table[s].syment.n_scnum == N_DEBUG) s += 1 + table[s].syment.n_numaux;
          if (s < count && table[s].is_sym && table[s].syment.n_numaux) {
            line_base = table[s + 1].auxent.x_sym.x_lnsz.x_lnno;
            *line_ptr = line_base;
          }
        }
      } else {
        if (l->offset > offset) break;
        *line_ptr = l->line_number + line_base - 1;
      }
    }
    // Past the last entry by more than a little slop: no line information
    // for this address.
    if (i >= section->lineno_count && have_function && offset - last_value > 0x100) {
      *functionname_ptr = nullptr;
      *line_ptr = 0;
    }
  }

  // A failed allocation only costs the cache; the answer already found is still returned.
  if (!sec_data && section->owner == abfd) {
    sec_data = static_cast<coff_section_tdata *>(oxl_zalloc(abfd, sizeof(coff_section_tdata)));
    section->format_data = sec_data;
  }
  if (sec_data) {
    sec_data->cached = true;
    sec_data->offset = offset;
    // Steps back one entry because the line itself is not cached. If the scan stopped at entry 7,
    // the next query starts at 6 and sets the line again from there.
    sec_data->i = i > 0 ? i - 1 : 0;
    sec_data->function = *functionname_ptr;
    sec_data->line_base = line_base;
    sec_data->have_function = have_function;
    sec_data->function_value = last_value;
  }
  return true;
}

bool coff_find_inliner_info(oxl *abfd, const char **file, const char **function, unsigned int *line) {
  coff_file_data *c = coff_data(abfd);
  if (!c) return false;
  // Passes on the DWARF state that coff_find_nearest_line filled, so the answer follows from the
  // last lookup there.
  return _oxl_dwarf2_find_inliner_info(abfd, file, function, line, &c->dwarf2_find_line_info);
}

// ------------------------------------------------------------ printing

void coff_print_symbol(oxl *abfd, void *stream, oxl_symbol *symbol, int how) {
  FILE *file = static_cast<FILE *>(stream);
  coff_symbol *csym = reinterpret_cast<coff_symbol *>(symbol);
  switch (how) {
  case 0: fprintf(file, "%s", symbol->name); break;
  case 1: fprintf(file, "coff %s %s", csym->native ? "n" : "g", csym->lineno ? "l" : " "); break;
  case 2: {
    coff_entry *combined = csym->native;
    if (!combined) {
      oxl_print_symbol_vandf(abfd, file, symbol);
      fprintf(file, " %-5s %s %s %s", symbol->section->name, csym->native ? "n" : "g", csym->lineno ? "l" : " ",
              symbol->name);
      break;
    }
    long at = _oxl_coff_entry_index(abfd, combined);
    // An entry outside the normalised table has no index, so its own offset field is shown
    // instead.
    fprintf(file, "[%3ld]", at >= 0 ? at : long(combined->offset));
    const coff_internal_syment &s = combined->syment;
    oxl_vma val = s.n_value;
    if (combined->fix & COFF_FIX_VALUE) val = oxl_vma(_oxl_coff_entry_index(abfd, s.n_value_ptr));
    fprintf(file, "(sec %2d)(fl 0x%02x)(ty %3x)(scl %3d) (nx %d) 0x", s.n_scnum, s.n_flags, s.n_type, s.n_sclass,
            s.n_numaux);
    oxl_fprintf_vma(abfd, file, val);
    fprintf(file, " %s", symbol->name);
    const coff_backend_data *bed = coff_backend_info(abfd);
    coff_entry *root = coff_data(abfd)->raw_syments;
    for (unsigned int aux = 0; aux < s.n_numaux; aux++) {
      coff_entry *auxp = combined + aux + 1;
      const coff_internal_auxent &a = auxp->auxent;
      long tagndx = ref_index(abfd, a.x_sym.x_tagndx, auxp->fix & COFF_FIX_TAG);
      fprintf(file, "\n");
      // The line break is already out when the hook runs, so a back end prints only the entry's
      // text.
      if (bed->print_aux && bed->print_aux(abfd, file, root, combined, auxp, aux)) continue;
      bool done = true;
      switch (s.n_sclass) {
      case C_FILE: fprintf(file, "File "); break;
      case C_STAT:
        if (s.n_type == T_NULL) {
          fprintf(file, "AUX scnlen 0x%lx nreloc %d nlnno %d",
                  static_cast<unsigned long>(ref_index(abfd, a.x_scn.x_scnlen, auxp->fix & COFF_FIX_SCNLEN)),
                  a.x_scn.x_nreloc, a.x_scn.x_nlinno);
          if (a.x_scn.x_checksum != 0 || a.x_scn.x_associated != 0 || a.x_scn.x_comdat != 0)
            fprintf(file, " checksum 0x%lx assoc %d comdat %d", static_cast<unsigned long>(a.x_scn.x_checksum),
                    a.x_scn.x_associated, a.x_scn.x_comdat);
          break;
        }
        // A static symbol with a type is not a section symbol and goes on to the function or
        // general form below.
        done = false;
        break;
      default: done = false;
      }
      if (done) continue;
      if ((s.n_sclass == C_STAT || s.n_sclass == C_EXT || s.n_sclass == C_AIX_WEAKEXT) &&
          coff_is_function_type(abfd, s.n_type)) {
        long next = ref_index(abfd, a.x_sym.x_fcn.x_endndx, auxp->fix & COFF_FIX_END);
        fprintf(file, "AUX tagndx %ld ttlsiz 0x%lx lnnos %ld next %ld", tagndx,
                static_cast<unsigned long>(a.x_sym.x_fsize), static_cast<long>(a.x_sym.x_fcn.x_lnnoptr), next);
        continue;
      }
      fprintf(file, "AUX lnno %d size 0x%x tagndx %ld", a.x_sym.x_lnsz.x_lnno, a.x_sym.x_lnsz.x_size, tagndx);
      if (auxp->fix & COFF_FIX_END)
        fprintf(file, " endndx %ld", _oxl_coff_entry_index(abfd, a.x_sym.x_fcn.x_endndx.p));
    }
    if (coff_alent *l = csym->lineno) {
      fprintf(file, "\n%s :", l->sym ? l->sym->name : symbol->name);
      for (l++; l->line_number; l++) {
        fprintf(file, "\n%4d : ", l->line_number);
        oxl_fprintf_vma(abfd, file, l->offset + symbol->section->vma);
      }
    }
    break;
  }
  default: break;
  }
}
