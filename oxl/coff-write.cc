// Generic COFF support, the writing side: counting and writing line
// numbers, renumbering symbols, turning entry pointers back into indexes,
// and writing the symbol and string tables.
#include <cstring>

#include "oxl/coff-internal.h"
#include "oxl/internal.h"

namespace {

void null_error_handler(const char *, ...) {}

oxl_section *output_of(oxl_section *sec) { return sec->output_section ? sec->output_section : sec; }

// Value and section number of a native symbol from its section.
void fixup_symbol_value(oxl *abfd, coff_symbol *csym, coff_internal_syment *syment) {
  oxl_symbol &sym = csym->symbol;
  if (sym.section && oxl_is_com_section(sym.section)) {
    // A common symbol is undefined with a value.
    syment->n_scnum = N_UNDEF;
    syment->n_value = sym.value;
  } else if (sym.flags & SYM_DEBUGGING) {
    // A pure constant keeps its value.
    syment->n_value = sym.value;
  } else if (oxl_is_und_section(sym.section)) {
    syment->n_scnum = N_UNDEF;
    syment->n_value = 0;
  } else if (sym.section) {
    _oxl_coff_value_from_section(abfd, &sym, syment);
  } else {
    OXL_ASSERT(sym.section);
    syment->n_scnum = N_ABS;
    syment->n_value = sym.value;
  }
}

size_t string_offset(const std::string *strtab) { return strtab->size() + STRING_SIZE_SIZE; }

// Places the symbol's name: inline, in the string table or in the debug
// section; a file symbol's name goes into its first auxiliary entry.
bool fix_symbol_name(oxl *abfd, oxl_symbol *symbol, coff_entry *native, std::string *strtab,
                     oxl_section **debug_string_section, size_t *debug_string_size) {
  const coff_backend_data *bed = coff_backend_info(abfd);
  if (!symbol->name) symbol->name = "strange";
  const char *name = symbol->name;
  size_t name_length = strlen(name);
  coff_internal_syment &s = native->syment;
  if (s.n_sclass == C_FILE && s.n_numaux > 0) {
    memset(s.n_name, 0, SYMNMLEN);
    if (bed->force_symnames_in_strings) {
      s.n_zeroes = 0;
      s.n_offset = uint32_t(string_offset(strtab));
      strtab->append(".file", 6);
    } else {
      memcpy(s.n_name, ".file", 5);
      s.n_zeroes = 1;
    }
    coff_internal_auxent &aux = native[1].auxent;
    unsigned int filnmlen = bed->filnmlen < COFF_FILNMLEN_MAX ? bed->filnmlen : COFF_FILNMLEN_MAX;
    memset(aux.x_file.x_fname, 0, sizeof aux.x_file.x_fname);
    if (bed->long_filenames && name_length > filnmlen) {
      aux.x_file.x_zeroes = 0;
      aux.x_file.x_offset = uint32_t(string_offset(strtab));
      strtab->append(name, name_length + 1);
    } else {
      // Cut to the inline field; the symbol keeps its full name.
      memcpy(aux.x_file.x_fname, name, name_length < filnmlen ? name_length : filnmlen);
      aux.x_file.x_zeroes = 1;
      aux.x_file.x_offset = 0;
    }
    return true;
  }
  if (name_length <= SYMNMLEN && !bed->force_symnames_in_strings) {
    memset(s.n_name, 0, SYMNMLEN);
    memcpy(s.n_name, name, name_length);
    s.n_zeroes = 1;
    s.n_offset = 0;
    return true;
  }
  if (!bed->symname_in_debug || !bed->symname_in_debug(abfd, &s)) {
    s.n_zeroes = 0;
    s.n_offset = uint32_t(string_offset(strtab));
    strtab->append(name, name_length + 1);
    return true;
  }
  // The debug section: the name preceded by its length (with the NUL).
  if (!*debug_string_section) *debug_string_section = oxl_get_section_by_name(abfd, ".debug");
  if (!*debug_string_section) {
    oxl_set_error(oxl_error_no_debug_section);
    return false;
  }
  unsigned int prefix_len = bed->debug_string_prefix_length;
  uint8_t buf[4];
  if (prefix_len == 4) abfd->target->putx32(uint32_t(name_length + 1), buf);
  else abfd->target->putx16(uint32_t(name_length + 1), buf);
  file_ptr filepos = oxl_tell(abfd);
  if (!oxl_set_section_contents(abfd, *debug_string_section, buf, file_ptr(*debug_string_size), prefix_len) ||
      !oxl_set_section_contents(abfd, *debug_string_section, name, file_ptr(*debug_string_size + prefix_len),
                                oxl_size_type(name_length + 1)) ||
      oxl_seek(abfd, filepos, SEEK_SET) != 0)
    return false;
  s.n_zeroes = 0;
  s.n_offset = uint32_t(*debug_string_size + prefix_len);
  *debug_string_size += name_length + 1 + prefix_len;
  return true;
}

bool write_bytes(oxl *abfd, const void *buf, size_t n) { return oxl_bwrite(buf, file_ptr(n), abfd) == file_ptr(n); }

unsigned int weak_class(oxl *abfd) { return coff_data(abfd)->pe ? C_NT_WEAK : C_WEAKEXT; }

// A symbol of another format (or made by the program) gets a fresh entry.
bool write_alien_symbol(oxl *abfd, oxl_symbol *symbol, oxl_vma *written, std::string *strtab,
                        oxl_section **debug_string_section, size_t *debug_string_size) {
  if (symbol->flags & SYM_SECTION_SYM) {
    symbol->name = "";
    return true;
  }
  coff_entry native[2];
  memset(native, 0, sizeof native);
  native[0].is_sym = true;
  _oxl_coff_value_from_section(abfd, symbol, &native[0].syment);
  if (native[0].syment.n_scnum != N_UNDEF) {
    if (coff_symbol *c = coff_symbol_from(abfd, symbol)) native[0].syment.n_flags = uint16_t(c->symbol.owner->flags);
  }
  if (symbol->flags & SYM_LOCAL) native[0].syment.n_sclass = C_STAT;
  else if (symbol->flags & SYM_WEAK) native[0].syment.n_sclass = uint8_t(weak_class(abfd));
  else native[0].syment.n_sclass = C_EXT;
  return coff_write_symbol(abfd, symbol, native, written, strtab, debug_string_section, debug_string_size);
}

bool write_native_symbol(oxl *abfd, coff_symbol *csym, oxl_vma *written, std::string *strtab,
                         oxl_section **debug_string_section, size_t *debug_string_size) {
  oxl_symbol *symbol = &csym->symbol;
  coff_entry *native = csym->native;
  coff_alent *lineno = csym->lineno;
  if (lineno && !csym->done_lineno && symbol->section && symbol->section->owner) {
    // Relocate the line numbers: the head names the symbol's index, the
    // rest become addresses.
    oxl_section *out = output_of(symbol->section);
    unsigned int count = 0;
    lineno[count].offset = *written;
    if (native->syment.n_numaux) native[1].auxent.x_sym.x_fcn.x_lnnoptr = uint32_t(out->lineno_write_position);
    for (count = 1; lineno[count].line_number != 0; count++)
      lineno[count].offset += out->vma + symbol->section->output_offset;
    csym->done_lineno = true;
    if (!oxl_is_const_section(out)) out->lineno_write_position += file_ptr(count) * coff_backend_info(abfd)->linesz;
  }
  return coff_write_symbol(abfd, symbol, native, written, strtab, debug_string_section, debug_string_size);
}

} // namespace

// ------------------------------------------------------------ line numbers

int coff_count_linenumbers(oxl *abfd) {
  unsigned int limit = abfd->symbol_count;
  int total = 0;
  if (limit == 0) {
    // Counts set by a linker are right as they are.
    for (oxl_section *s = abfd->sections; s; s = s->next) total += int(s->lineno_count);
    return total;
  }
  for (oxl_section *s = abfd->sections; s; s = s->next) OXL_ASSERT(s->lineno_count == 0);
  for (unsigned int i = 0; i < limit; i++) {
    coff_symbol *q = coff_symbol_from(abfd, abfd->symbols[i]);
    if (!q || !q->lineno || !q->symbol.section || !q->symbol.section->owner) continue;
    coff_alent *l = q->lineno;
    oxl_section *sec = output_of(q->symbol.section);
    do {
      if (!oxl_is_const_section(sec)) sec->lineno_count++;
      ++total;
      ++l;
    } while (l->line_number != 0);
  }
  return total;
}

bool coff_write_linenumbers(oxl *abfd) {
  const coff_backend_data *bed = coff_backend_info(abfd);
  std::string buff(bed->linesz, '\0');
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    if (!s->lineno_count) continue;
    if (oxl_seek(abfd, s->lineno_position, SEEK_SET) != 0) return false;
    for (unsigned int i = 0; i < abfd->symbol_count; i++) {
      oxl_symbol *p = abfd->symbols[i];
      if (!p->section || output_of(p->section) != s || !p->owner) continue;
      coff_alent *l = static_cast<coff_alent *>(p->owner->target->get_lineno(p->owner, p));
      if (!l) continue;
      coff_internal_lineno out;
      out.l_lnno = 0;
      out.l_addr = l->offset;
      bed->swap_lineno_out(abfd, &out, buff.data());
      if (!write_bytes(abfd, buff.data(), bed->linesz)) return false;
      for (l++; l->line_number; l++) {
        out.l_lnno = uint16_t(l->line_number);
        out.l_addr = l->offset;
        bed->swap_lineno_out(abfd, &out, buff.data());
        if (!write_bytes(abfd, buff.data(), bed->linesz)) return false;
      }
    }
  }
  return true;
}

// ------------------------------------------------------------ symbols

bool coff_renumber_symbols(oxl *abfd, int *first_undef) {
  unsigned int symbol_count = abfd->symbol_count;
  oxl_symbol **old = abfd->symbols;
  oxl_symbol **newsyms = static_cast<oxl_symbol **>(oxl_alloc2(abfd, symbol_count + 1, sizeof(oxl_symbol *)));
  if (!newsyms) return false;
  // Undefined symbols come last; locals and functions first.
  unsigned int n = 0;
  for (unsigned int i = 0; i < symbol_count; i++) {
    oxl_symbol *s = old[i];
    if ((s->flags & SYM_NOT_AT_END) ||
        (!oxl_is_und_section(s->section) && !oxl_is_com_section(s->section) &&
         ((s->flags & SYM_FUNCTION) || !(s->flags & (SYM_GLOBAL | SYM_WEAK)))))
      newsyms[n++] = s;
  }
  for (unsigned int i = 0; i < symbol_count; i++) {
    oxl_symbol *s = old[i];
    if (!(s->flags & SYM_NOT_AT_END) && !oxl_is_und_section(s->section) &&
        (oxl_is_com_section(s->section) || (!(s->flags & SYM_FUNCTION) && (s->flags & (SYM_GLOBAL | SYM_WEAK)))))
      newsyms[n++] = s;
  }
  *first_undef = int(n);
  for (unsigned int i = 0; i < symbol_count; i++) {
    oxl_symbol *s = old[i];
    if (!(s->flags & SYM_NOT_AT_END) && oxl_is_und_section(s->section)) newsyms[n++] = s;
  }
  newsyms[n] = nullptr;
  abfd->symbols = newsyms;

  unsigned int native_index = 0;
  coff_internal_syment *last_file = nullptr;
  for (unsigned int i = 0; i < symbol_count; i++) {
    coff_symbol *csym = coff_symbol_from(abfd, newsyms[i]);
    newsyms[i]->udata.i = i;
    if (csym && csym->native) {
      coff_entry *s = csym->native;
      OXL_ASSERT(s->is_sym);
      if (s->syment.n_sclass == C_FILE) {
        if (last_file) last_file->n_value = native_index;
        last_file = &s->syment;
      } else {
        fixup_symbol_value(abfd, csym, &s->syment);
      }
      for (unsigned int j = 0; j < unsigned(s->syment.n_numaux) + 1; j++) s[j].offset = int(native_index++);
    } else {
      native_index++;
    }
  }
  coff_data(abfd)->conv_table_size = native_index;
  return true;
}

void coff_mangle_symbols(oxl *abfd) {
  const coff_backend_data *bed = coff_backend_info(abfd);
  for (unsigned int i = 0; i < abfd->symbol_count; i++) {
    coff_symbol *csym = coff_symbol_from(abfd, abfd->symbols[i]);
    if (!csym || !csym->native) continue;
    coff_entry *s = csym->native;
    OXL_ASSERT(s->is_sym);
    if (s->fix & COFF_FIX_VALUE) {
      s->syment.n_value = oxl_vma(s->syment.n_value_ptr->offset);
      s->syment.n_value_ptr = nullptr;
      s->fix &= ~COFF_FIX_VALUE;
    }
    if (s->fix & COFF_FIX_LINE) {
      // The value is an index into the section's line numbers; the symbol
      // moves to the debug section.
      s->syment.n_value = oxl_vma(output_of(csym->symbol.section)->lineno_position + s->syment.n_value * bed->linesz);
      csym->symbol.section = coff_section_from_oxl_index(abfd, N_DEBUG);
      OXL_ASSERT(csym->symbol.flags & SYM_DEBUGGING);
      s->fix &= ~COFF_FIX_LINE;
    }
    for (unsigned int j = 0; j < s->syment.n_numaux; j++) {
      coff_entry *a = s + j + 1;
      OXL_ASSERT(!a->is_sym);
      if (a->fix & COFF_FIX_TAG) {
        a->auxent.x_sym.x_tagndx = {a->auxent.x_sym.x_tagndx.p->offset, nullptr};
        a->fix &= ~COFF_FIX_TAG;
      }
      if (a->fix & COFF_FIX_END) {
        a->auxent.x_sym.x_fcn.x_endndx = {a->auxent.x_sym.x_fcn.x_endndx.p->offset, nullptr};
        a->fix &= ~COFF_FIX_END;
      }
      if (a->fix & COFF_FIX_SCNLEN) {
        a->auxent.x_scn.x_scnlen = {a->auxent.x_scn.x_scnlen.p->offset, nullptr};
        a->fix &= ~COFF_FIX_SCNLEN;
      }
    }
  }
}

bool coff_write_symbol(oxl *abfd, oxl_symbol *symbol, coff_entry *native, oxl_vma *written, std::string *strtab,
                       oxl_section **debug_string_section, size_t *debug_string_size) {
  const coff_backend_data *bed = coff_backend_info(abfd);
  OXL_ASSERT(native->is_sym);
  coff_internal_syment &s = native->syment;
  if (s.n_sclass == C_FILE) symbol->flags |= SYM_DEBUGGING;
  if ((symbol->flags & SYM_DEBUGGING) && oxl_is_abs_section(symbol->section)) s.n_scnum = N_DEBUG;
  else if (oxl_is_abs_section(symbol->section)) s.n_scnum = N_ABS;
  else if (!symbol->section || oxl_is_und_section(symbol->section)) s.n_scnum = N_UNDEF;
  else s.n_scnum = int16_t(coff_section_target_index(output_of(symbol->section)));
  if (!fix_symbol_name(abfd, symbol, native, strtab, debug_string_section, debug_string_size)) return false;

  std::string buf(bed->symesz > bed->auxesz ? bed->symesz : bed->auxesz, '\0');
  bed->swap_sym_out(abfd, &s, buf.data());
  if (!write_bytes(abfd, buf.data(), bed->symesz)) return false;
  for (unsigned int j = 0; j < s.n_numaux; j++) {
    OXL_ASSERT(!native[j + 1].is_sym);
    std::fill(buf.begin(), buf.end(), '\0');
    bed->swap_aux_out(abfd, &native[j + 1].auxent, s.n_type, s.n_sclass, int(j), s.n_numaux, buf.data());
    if (!write_bytes(abfd, buf.data(), bed->auxesz)) return false;
  }
  // The index relocations refer to.
  symbol->udata.i = *written;
  *written += 1 + s.n_numaux;
  return true;
}

bool coff_write_symbols(oxl *abfd) {
  const coff_backend_data *bed = coff_backend_info(abfd);
  std::string strtab;
  size_t debug_string_size = 0;
  oxl_section *debug_string_section = nullptr;
  // Long section names come first in the string table, in section order,
  // as the section headers refer to them.
  if (bed->long_section_names)
    for (oxl_section *o = abfd->sections; o; o = o->next) {
      size_t len = strlen(o->name);
      if (len > SCNNMLEN) strtab.append(o->name, len + 1);
    }
  if (oxl_seek(abfd, coff_data(abfd)->sym_filepos, SEEK_SET) != 0) return false;
  oxl_vma written = 0;
  for (unsigned int i = 0; i < abfd->symbol_count; i++) {
    oxl_symbol *symbol = abfd->symbols[i];
    coff_symbol *c_symbol = coff_symbol_from(abfd, symbol);
    bool ok;
    if (!c_symbol || !c_symbol->native) {
      ok = write_alien_symbol(abfd, symbol, &written, &strtab, &debug_string_section, &debug_string_size);
    } else {
      if (bed->classify_symbol) {
        // The classifier may complain about local symbols without a
        // section; only the class matters here.
        oxl_error_handler_type current = oxl_set_error_handler(null_error_handler);
        OXL_ASSERT(c_symbol->native->is_sym);
        coff_symbol_classification sym_class = bed->classify_symbol(abfd, &c_symbol->native->syment);
        oxl_set_error_handler(current);
        uint8_t &n_sclass = c_symbol->native->syment.n_sclass;
        if (symbol->flags & SYM_WEAK) n_sclass = uint8_t(weak_class(abfd));
        else if ((symbol->flags & SYM_LOCAL) && sym_class != COFF_SYMBOL_LOCAL) n_sclass = C_STAT;
        else if ((symbol->flags & SYM_GLOBAL) &&
                 (sym_class != COFF_SYMBOL_GLOBAL || n_sclass == C_NT_WEAK || n_sclass == C_WEAKEXT))
          n_sclass = C_EXT;
      }
      ok = write_native_symbol(abfd, c_symbol, &written, &strtab, &debug_string_section, &debug_string_size);
    }
    if (!ok) return false;
  }
  coff_data(abfd)->raw_syment_count = written;

  uint8_t size[STRING_SIZE_SIZE];
  abfd->target->h_putx32(uint32_t(strtab.size() + STRING_SIZE_SIZE), size);
  if (!write_bytes(abfd, size, sizeof size)) return false;
  if (!strtab.empty() && !write_bytes(abfd, strtab.data(), strtab.size())) return false;
  OXL_ASSERT(debug_string_size == 0 ||
             (debug_string_section &&
              ((debug_string_size + (size_t(1) << debug_string_section->alignment_power) - 1) &
               ~((size_t(1) << debug_string_section->alignment_power) - 1)) == debug_string_section->size));
  return true;
}
