// The test-only COFF back end: swap routines for a plain little-endian
// layout, the hooks recognition needs, a symbol reader built on the
// normalised table, and a writer for round trips.
#include "tests/unit/oxl/coff_testvec.h"

#include <cstdlib>
#include <cstring>

#include "oxl/coff-internal.h"
#include "oxl/cursor.h"
#include "oxl/internal.h"
#include "oxl/targets.h"

namespace {

// Tests only the innermost derived type, held in bits 4 and 5. With DT_FCN equal to 2, type 0x24
// gives 0x24 & 0x30 = 0x20 and counts as a function, while 0x14 gives 0x10 and does not.
bool is_fcn(uint16_t type) { return (type & 0x30) == (DT_FCN << 4); }
// Tells swap_aux_out what bytes 8 to 15 of an auxiliary entry hold: a line pointer and end index
// when true, four array dimensions when false. Tags and block markers qualify whatever their type.
bool has_fcnary(uint16_t type, int sclass) {
  return is_fcn(type) || sclass == int(C_STRTAG) || sclass == int(C_UNTAG) || sclass == int(C_ENTAG) ||
         sclass == int(C_BLOCK) || sclass == int(C_FCN);
}

void put16(uint8_t *p, uint32_t v) { oxl_putl16(v, p); }
void put32(uint8_t *p, uint32_t v) { oxl_putl32(v, p); }

// ------------------------------------------------------------ swaps

void swap_sym_in(oxl *, const void *ext, coff_internal_syment *in) {
  oxl_cursor c(ext, TEST_SYMESZ);
  memset(in, 0, sizeof *in);
  memcpy(in->n_name, ext, SYMNMLEN);
  // These two reads cover the same eight bytes as the name copied above. A zero first word means
  // that the name lives in the string table at n_offset, and swap_sym_out makes the same test.
  in->n_zeroes = c.u32();
  in->n_offset = c.u32();
  in->n_value = c.u32();
  // The cast keeps the special negative section numbers: stored 0xffff becomes -1 rather than
  // 65535.
  in->n_scnum = int16_t(c.u16());
  in->n_type = c.u16();
  in->n_sclass = c.u8();
  in->n_numaux = c.u8();
}

unsigned int swap_sym_out(oxl *, const coff_internal_syment *in, void *ext) {
  uint8_t *p = static_cast<uint8_t *>(ext);
  if (in->n_zeroes == 0) {
    put32(p, 0);
    put32(p + 4, in->n_offset);
  } else {
    memcpy(p, in->n_name, SYMNMLEN);
  }
  put32(p + 8, in->n_value);
  put16(p + 12, uint16_t(in->n_scnum));
  put16(p + 14, in->n_type);
  p[16] = in->n_sclass;
  p[17] = in->n_numaux;
  return TEST_SYMESZ;
}

// An auxiliary entry carries no tag of its own, so type and sclass must be those of the symbol
// that owns it. They pick the file, section or general reading, and the wrong pair decodes the
// bytes as a different record.
void swap_aux_in(oxl *, const void *ext, int type, int sclass, int, int, coff_internal_auxent *in) {
  oxl_cursor c(ext, TEST_SYMESZ);
  memset(in, 0, sizeof *in);
  if (sclass == int(C_FILE)) {
    memcpy(in->x_file.x_fname, ext, TEST_FILNMLEN);
    in->x_file.x_zeroes = c.u32();
    in->x_file.x_offset = c.u32();
    return;
  }
  if (sclass == int(C_STAT) && type == int(T_NULL)) {
    in->x_scn.x_scnlen.l = c.u32();
    in->x_scn.x_nreloc = c.u16();
    in->x_scn.x_nlinno = c.u16();
    in->x_scn.x_checksum = c.u32();
    in->x_scn.x_associated = c.u16();
    in->x_scn.x_comdat = c.u8();
    return;
  }
  in->x_sym.x_tagndx.l = int32_t(c.u32());
  // Seeks are absolute, so bytes 4 to 7 are read twice, as a function size and as a line and size
  // pair. Bytes 05 00 10 00 give x_fsize 0x100005, x_lnno 5 and x_size 16; the reader has to know
  // which one applies. Bytes 8 to 15 are treated the same way below.
  c.seek(4);
  in->x_sym.x_fsize = c.u32();
  c.seek(4);
  in->x_sym.x_lnsz.x_lnno = c.u16();
  in->x_sym.x_lnsz.x_size = c.u16();
  c.seek(8);
  in->x_sym.x_fcn.x_lnnoptr = c.u32();
  in->x_sym.x_fcn.x_endndx.l = int32_t(c.u32());
  c.seek(8);
  for (uint16_t &d : in->x_sym.x_dimen) d = c.u16();
  in->x_sym.x_tvndx = c.u16();
}

unsigned int swap_aux_out(oxl *, const coff_internal_auxent *in, int type, int sclass, int, int, void *ext) {
  uint8_t *p = static_cast<uint8_t *>(ext);
  // Clearing first matters because some branches leave bytes unwritten. A file name held by offset
  // needs its first four bytes to be zero, and a section record writes nothing past byte 14.
  memset(p, 0, TEST_SYMESZ);
  if (sclass == int(C_FILE)) {
    if (in->x_file.x_fname[0] == 0) put32(p + 4, in->x_file.x_offset);
    else memcpy(p, in->x_file.x_fname, TEST_FILNMLEN);
    return TEST_SYMESZ;
  }
  if (sclass == int(C_STAT) && type == int(T_NULL)) {
    put32(p, uint32_t(in->x_scn.x_scnlen.l));
    put16(p + 4, in->x_scn.x_nreloc);
    put16(p + 6, in->x_scn.x_nlinno);
    put32(p + 8, in->x_scn.x_checksum);
    put16(p + 12, in->x_scn.x_associated);
    p[14] = in->x_scn.x_comdat;
    return TEST_SYMESZ;
  }
  put32(p, uint32_t(in->x_sym.x_tagndx.l));
  // This test is narrower than the has_fcnary one below. A structure tag, for example, is not a
  // function, so it stores a line and size here but still stores an end index at byte 12.
  if (is_fcn(uint16_t(type))) put32(p + 4, in->x_sym.x_fsize);
  else {
    put16(p + 4, in->x_sym.x_lnsz.x_lnno);
    put16(p + 6, in->x_sym.x_lnsz.x_size);
  }
  if (has_fcnary(uint16_t(type), sclass)) {
    put32(p + 8, in->x_sym.x_fcn.x_lnnoptr);
    put32(p + 12, uint32_t(in->x_sym.x_fcn.x_endndx.l));
  } else {
    for (int i = 0; i < 4; i++) put16(p + 8 + 2 * i, in->x_sym.x_dimen[i]);
  }
  put16(p + 16, in->x_sym.x_tvndx);
  return TEST_SYMESZ;
}

// l_addr is passed on as stored. Whether it is an address or a symbol index depends on l_lnno,
// which slurp_line_table checks.
void swap_lineno_in(oxl *, const void *ext, coff_internal_lineno *in) {
  oxl_cursor c(ext, TEST_LINESZ);
  in->l_addr = c.u32();
  in->l_lnno = c.u16();
}

unsigned int swap_lineno_out(oxl *, const coff_internal_lineno *in, void *ext) {
  uint8_t *p = static_cast<uint8_t *>(ext);
  put32(p, in->l_addr);
  put16(p + 4, in->l_lnno);
  return TEST_LINESZ;
}

void swap_reloc_in(oxl *, const void *ext, coff_internal_reloc *in) {
  oxl_cursor c(ext, TEST_RELSZ);
  in->r_vaddr = c.u32();
  in->r_symndx = int32_t(c.u32());
  in->r_type = c.u16();
}

unsigned int swap_reloc_out(oxl *, const coff_internal_reloc *in, void *ext) {
  uint8_t *p = static_cast<uint8_t *>(ext);
  put32(p, in->r_vaddr);
  put32(p + 4, uint32_t(in->r_symndx));
  put16(p + 8, in->r_type);
  return TEST_RELSZ;
}

void swap_filehdr_in(oxl *, const void *ext, coff_internal_filehdr *in) {
  oxl_cursor c(ext, TEST_FILHSZ);
  in->f_magic = c.u16();
  in->f_nscns = c.u16();
  in->f_timdat = c.u32();
  in->f_symptr = c.u32();
  in->f_nsyms = c.u32();
  in->f_opthdr = c.u16();
  in->f_flags = c.u16();
}

unsigned int swap_filehdr_out(oxl *, const coff_internal_filehdr *in, void *ext) {
  uint8_t *p = static_cast<uint8_t *>(ext);
  put16(p, in->f_magic);
  put16(p + 2, in->f_nscns);
  put32(p + 4, in->f_timdat);
  put32(p + 8, in->f_symptr);
  put32(p + 12, in->f_nsyms);
  put16(p + 16, in->f_opthdr);
  put16(p + 18, in->f_flags);
  return TEST_FILHSZ;
}

// The field order has to agree with the optional header that coff_image::build emits, where the
// entry point follows two halfwords and three words, at byte 16.
void swap_aouthdr_in(oxl *, const void *ext, coff_internal_aouthdr *in) {
  oxl_cursor c(ext, TEST_AOUTSZ);
  in->magic = c.u16();
  in->vstamp = c.u16();
  in->tsize = c.u32();
  in->dsize = c.u32();
  in->bsize = c.u32();
  in->entry = c.u32();
  in->text_start = c.u32();
  in->data_start = c.u32();
}

void swap_scnhdr_in(oxl *, const void *ext, coff_internal_scnhdr *in) {
  oxl_cursor c(ext, TEST_SCNHSZ);
  // A name that fills all SCNNMLEN bytes is copied without a terminator, so s_name must not be
  // handled as a C string.
  memcpy(in->s_name, ext, SCNNMLEN);
  c.seek(SCNNMLEN);
  in->s_paddr = c.u32();
  in->s_vaddr = c.u32();
  in->s_size = c.u32();
  in->s_scnptr = c.u32();
  in->s_relptr = c.u32();
  in->s_lnnoptr = c.u32();
  in->s_nreloc = c.u16();
  in->s_nlnno = c.u16();
  in->s_flags = c.u32();
}

unsigned int swap_scnhdr_out(oxl *, const coff_internal_scnhdr *in, void *ext) {
  uint8_t *p = static_cast<uint8_t *>(ext);
  memcpy(p, in->s_name, SCNNMLEN);
  put32(p + 8, in->s_paddr);
  put32(p + 12, in->s_vaddr);
  put32(p + 16, in->s_size);
  put32(p + 20, in->s_scnptr);
  put32(p + 24, in->s_relptr);
  put32(p + 28, in->s_lnnoptr);
  put16(p + 32, in->s_nreloc);
  put16(p + 34, in->s_nlnno);
  put32(p + 36, in->s_flags);
  return TEST_SCNHSZ;
}

// ------------------------------------------------------------ hooks

coff_file_data *new_file_data(oxl *abfd) {
  // The memory belongs to abfd, so no caller frees it. The masks split n_type the way is_fcn
  // expects: 0x24 has base type 0x24 & 0xf = 4 and derived type (0x24 & 0x30) >> 4 = 2, with each
  // further derivation two bits higher.
  coff_file_data *c = static_cast<coff_file_data *>(oxl_zalloc(abfd, sizeof(coff_file_data)));
  if (!c) return nullptr;
  c->local_n_btmask = 0xf;
  c->local_n_btshft = 4;
  c->local_n_tmask = 0x30;
  c->local_n_tshift = 2;
  return c;
}

// Despite the name, true is the answer for a header whose magic number matches, the same number
// that coff_test_write stores.
bool bad_format_hook(oxl *, const coff_internal_filehdr *f) { return f->f_magic == COFF_TEST_MAGIC; }

void *mkobject_hook(oxl *abfd, const coff_internal_filehdr *f, const coff_internal_aouthdr *) {
  coff_file_data *c = new_file_data(abfd);
  if (!c) return nullptr;
  // The symbol reader and slurp_line_table use this position and count from here on. The count
  // includes auxiliary entries, so it is not the number of symbols.
  c->sym_filepos = f->f_symptr;
  c->raw_syment_count = f->f_nsyms;
  return c;
}

bool styp_to_sec_flags(oxl *, const coff_internal_scnhdr *hdr, const char *name, oxl_section *, uint32_t *flags) {
  uint32_t f = 0;
  // The first match wins, so a section marked both text and data becomes code. The name is looked
  // at only when none of the three bits is set, and a section that matches nothing gets flags of
  // 0.
  if (hdr->s_flags & STYP_TEXT) f |= SEC_CODE | SEC_ALLOC | SEC_LOAD | SEC_READONLY;
  else if (hdr->s_flags & STYP_DATA) f |= SEC_DATA | SEC_ALLOC | SEC_LOAD;
  else if (hdr->s_flags & STYP_BSS) f |= SEC_ALLOC;
  else if (strncmp(name, ".debug", 6) == 0) f |= SEC_DEBUGGING;
  *flags = f;
  return true;
}

bool set_arch_mach_hook(oxl *abfd, const coff_internal_filehdr *) {
  return oxl_default_set_arch_mach(abfd, oxl_arch_arm, 0);
}

coff_symbol_classification classify(oxl *, coff_internal_syment *s) {
  switch (s->n_sclass) {
  case C_EXT:
  case C_WEAKEXT:
    // An undefined external with a nonzero value is a common symbol whose value is its size; with
    // value 0 it is a plain reference. slurp_symbol_table applies the same rule.
    if (s->n_scnum == N_UNDEF) return s->n_value ? COFF_SYMBOL_COMMON : COFF_SYMBOL_UNDEFINED;
    return COFF_SYMBOL_GLOBAL;
  default: return COFF_SYMBOL_LOCAL;
  }
}

// Reads the section's line entries and attaches each function's list to
// its symbol.
bool slurp_line_table(oxl *abfd, oxl_section *sec, const unsigned int *convert) {
  // Requires c->symbols and the conversion table to be complete, since function entries are
  // resolved through both.
  coff_file_data *c = coff_data(abfd);
  uint8_t *owned;
  const uint8_t *raw =
      _oxl_coff_file_bytes(abfd, sec->lineno_position, uint64_t(sec->lineno_count) * TEST_LINESZ, &owned);
  if (!raw) return false;
  // The extra zeroed element leaves line_number 0 after the last entry, the same value that opens
  // a function. A forward walk that stops at 0 therefore stays inside the array. The array lives
  // with abfd, unlike the raw bytes, which are released once decoded.
  coff_alent *lines = static_cast<coff_alent *>(oxl_zalloc2(abfd, sec->lineno_count + 1, sizeof(coff_alent)));
  if (!lines) {
    free(owned);
    return false;
  }
  for (unsigned int i = 0; i < sec->lineno_count; i++) {
    coff_internal_lineno l;
    swap_lineno_in(abfd, raw + size_t(i) * TEST_LINESZ, &l);
    lines[i].line_number = l.l_lnno;
    // Line number 0 marks the start of a function, and l_addr is then a raw symbol index. The
    // range test must come first because it keeps the lookup inside convert; ~0u there means that
    // the index landed on an auxiliary entry. A rejected index leaves sym null.
    if (l.l_lnno == 0) {
      // A function's first entry names its symbol; a bad index names none.
      if (l.l_addr < c->raw_syment_count && convert[l.l_addr] != ~0u) {
        coff_symbol *sym = &c->symbols[convert[l.l_addr]];
        lines[i].sym = &sym->symbol;
        sym->lineno = &lines[i];
      }
    } else {
      // Ordinary entries hold an address, stored relative to the section: 0x1010 in a section at
      // 0x1000 becomes offset 0x10.
      lines[i].offset = l.l_addr - sec->vma;
    }
  }
  free(owned);
  sec->lineno_data = lines;
  return true;
}

bool slurp_symbol_table(oxl *abfd) {
  coff_file_data *c = coff_data(abfd);
  // A repeated call keeps the existing symbols, so pointers already handed out stay valid.
  if (c->symbols) return true;
  coff_entry *table = coff_get_normalized_symtab(abfd);
  if (!table) return false;
  unsigned long count = c->raw_syment_count;
  coff_symbol *syms = static_cast<coff_symbol *>(oxl_zalloc2(abfd, oxl_size_type(count + 1), sizeof(coff_symbol)));
  unsigned int *convert = static_cast<unsigned int *>(oxl_alloc2(abfd, oxl_size_type(count + 1), sizeof(unsigned)));
  if (!syms || !convert) return false;
  // Filling with 0xff bytes makes each slot ~0u, the mark for "no symbol here". The loop below
  // overwrites only the slots of primary entries.
  memset(convert, 0xff, (count + 1) * sizeof(unsigned));
  unsigned int n = 0;
  // Steps over auxiliary entries while n counts symbols. If entry 0 has one auxiliary, the next
  // symbol is entry 2, so convert[0] is 0, convert[1] stays ~0u and convert[2] is 1.
  for (unsigned long i = 0; i < count; i += 1 + table[i].syment.n_numaux) {
    coff_entry *src = &table[i];
    coff_symbol *dst = &syms[n];
    convert[i] = n++;
    // Points into the normalised table, which must therefore live as long as the symbols do.
    dst->native = src;
    dst->symbol.owner = abfd;
    dst->symbol.name = src->syment.n_ptr;
    dst->symbol.section = coff_section_from_oxl_index(abfd, src->syment.n_scnum);
    dst->symbol.value = src->syment.n_value;
    oxl_section *sec = dst->symbol.section;
    switch (src->syment.n_sclass) {
    case C_EXT:
    case C_WEAKEXT:
      // Common symbols keep their value, the size, with no address adjustment. An undefined C_EXT
      // with value 0 matches none of these branches and keeps flags of 0.
      if (src->syment.n_scnum == N_UNDEF && src->syment.n_value != 0) {
        dst->symbol.section = oxl_com_section;
        dst->symbol.flags = SYM_GLOBAL;
      } else if (src->syment.n_scnum != N_UNDEF) {
        dst->symbol.flags = src->syment.n_sclass == C_WEAKEXT ? SYM_WEAK : SYM_GLOBAL;
        // Only positive section numbers refer to a real section, so only those values become
        // section-relative. Absolute symbols, numbered below zero, keep their value.
        if (src->syment.n_scnum > 0) dst->symbol.value -= sec->vma;
        if (is_fcn(src->syment.n_type)) dst->symbol.flags |= SYM_FUNCTION;
      } else if (src->syment.n_sclass == C_WEAKEXT) {
        dst->symbol.flags = SYM_WEAK;
      }
      break;
    case C_STAT:
    case C_BLOCK:
    case C_FCN:
      dst->symbol.flags = SYM_LOCAL;
      if (src->syment.n_scnum > 0) dst->symbol.value -= sec->vma;
      // A static symbol with null type and an auxiliary entry describes a section. This is the
      // same class and type pair that makes swap_aux_in read the section form.
      if (src->syment.n_sclass == C_STAT && src->syment.n_type == T_NULL && src->syment.n_numaux)
        dst->symbol.flags |= SYM_SECTION_SYM;
      break;
    case C_FILE: dst->symbol.flags = SYM_DEBUGGING | SYM_FILE; break;
    default: dst->symbol.flags = SYM_DEBUGGING; break;
    }
  }
  // These fields must be set before the line tables are read, because slurp_line_table looks
  // symbols up through c->symbols.
  c->symbols = syms;
  c->conversion_table = convert;
  abfd->symbol_count = n;
  for (oxl_section *s = abfd->sections; s; s = s->next)
    if (s->lineno_count && !s->lineno_data && !slurp_line_table(abfd, s, convert)) return false;
  return true;
}

// The values are positional and must follow the field order of coff_backend_data. Many neighbours
// share a type, so two exchanged sizes would still compile and only show up as misread records.
const coff_backend_data test_backend = {
    TEST_SYMESZ,
    TEST_SYMESZ,
    TEST_LINESZ,
    TEST_RELSZ,
    TEST_FILHSZ,
    TEST_AOUTSZ,
    TEST_SCNHSZ,
    TEST_FILNMLEN,
    true,
    true,
    false,
    2,
    swap_sym_in,
    swap_aux_in,
    swap_lineno_in,
    swap_reloc_in,
    swap_filehdr_in,
    swap_aouthdr_in,
    swap_scnhdr_in,
    swap_sym_out,
    swap_aux_out,
    swap_lineno_out,
    swap_reloc_out,
    swap_filehdr_out,
    swap_scnhdr_out,
    bad_format_hook,
    mkobject_hook,
    styp_to_sec_flags,
    nullptr,
    set_arch_mach_hook,
    slurp_symbol_table,
    nullptr,
    nullptr,
    classify,
    nullptr,
};

void *variant_mkobject_hook(oxl *abfd, const coff_internal_filehdr *f, const coff_internal_aouthdr *a) {
  coff_file_data *c = static_cast<coff_file_data *>(mkobject_hook(abfd, f, a));
  if (c) c->pe = true;
  return c;
}

bool symname_in_debug(oxl *, coff_internal_syment *s) { return s->n_sclass == TEST_C_DEBUGNAME; }

// Starts from a copy of test_backend, so the variant shares its record sizes and swap routines,
// and a change there reaches both back ends.
coff_backend_data variant_backend() {
  coff_backend_data b = test_backend;
  b.long_section_names = false;
  b.long_filenames = false;
  b.force_symnames_in_strings = true;
  b.mkobject_hook = variant_mkobject_hook;
  b.symname_in_debug = symname_in_debug;
  return b;
}

// Must stay below test_backend, since objects in one source file are initialised in order of
// definition. Its address also serves as an identity: mkobject compares against it.
const coff_backend_data test_variant_backend = variant_backend();

bool mkobject(oxl *abfd) {
  abfd->format_data = new_file_data(abfd);
  // This path has no file header and does not go through variant_mkobject_hook, so the pe mark is
  // set here from the back end in use.
  if (abfd->format_data && abfd->target->backend_data == &test_variant_backend) coff_data(abfd)->pe = true;
  return abfd->format_data != nullptr;
}

bool new_section_hook(oxl *abfd, oxl_section *sec) {
  // The COFF data is attached before the generic hook runs, and if the allocation fails the
  // generic hook is not called.
  sec->format_data = oxl_zalloc(abfd, sizeof(coff_section_tdata));
  if (!sec->format_data) return false;
  return _oxl_generic_new_section_hook(abfd, sec);
}

oxl_target make_target(bool variant) {
  oxl_target t{};
  t.name = variant ? "coff-test-variant" : "coff-test-little";
  t.flavour = variant ? oxl_target_xcoff_flavour : oxl_target_coff_flavour;
  t.byteorder = OXL_ENDIAN_LITTLE;
  t.header_byteorder = OXL_ENDIAN_LITTLE;
  t.object_flags = HAS_RELOCS | EXECUTABLE | HAS_LINENO | HAS_DEBUG | HAS_SYMBOLS | HAS_LOCALS | WP_TEXT;
  t.section_flags = SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD | SEC_RELOC | SEC_READONLY | SEC_CODE | SEC_DATA;
  t.ar_pad_char = '/';
  t.ar_max_namelen = 15;
  _oxl_target_set_swaps(&t, false, false);
  // Comes before the assignments below so that the entries this format supports are the ones left
  // in the table.
  _oxl_target_fill_refusing(&t);
  t.check_format[oxl_object] = coff_object_p;
  t.set_format[oxl_object] = mkobject;
  // The image is not assembled through this entry; tests call coff_test_write for that.
  t.write_contents[oxl_object] = oxl_true;
  t.close_and_cleanup = _oxl_coff_close_and_cleanup;
  t.new_section_hook = new_section_hook;
  t.get_section_contents = _oxl_generic_get_section_contents;
  t.set_section_contents = _oxl_generic_set_section_contents;
  t.get_symtab_upper_bound = coff_get_symtab_upper_bound;
  t.canonicalize_symtab = coff_canonicalize_symtab;
  t.make_empty_symbol = coff_make_empty_symbol;
  t.print_symbol = coff_print_symbol;
  t.get_symbol_info = coff_get_symbol_info;
  t.is_local_label_name = _oxl_coff_is_local_label_name;
  t.get_lineno = coff_get_lineno;
  t.find_nearest_line = coff_find_nearest_line;
  t.find_inliner_info = coff_find_inliner_info;
  t.make_debug_symbol = coff_oxl_make_debug_symbol;
  t.read_minisymbols = _oxl_generic_read_minisymbols;
  t.minisymbol_to_symbol = _oxl_generic_minisymbol_to_symbol;
  t.get_reloc_upper_bound = coff_get_reloc_upper_bound;
  t.sizeof_headers = coff_sizeof_headers;
  t.set_arch_mach = oxl_default_set_arch_mach;
  t.backend_data = variant ? &test_variant_backend : &test_backend;
  return t;
}

// ------------------------------------------------------------ opening from memory

struct memory_input {
  std::vector<uint8_t> bytes;
};

// The memory_input passed as the argument becomes the stream that the other callbacks receive.
void *open_input(oxl *, void *arg) { return arg; }

file_ptr read_input(oxl *, void *stream, void *buf, file_ptr nbytes, file_ptr offset) {
  const std::vector<uint8_t> &in = static_cast<memory_input *>(stream)->bytes;
  // Reads at or past the end return 0, and reads that cross it are shortened: with 10 bytes,
  // asking for 4 at offset 8 returns 2.
  if (offset < 0 || size_t(offset) >= in.size()) return 0;
  size_t n = in.size() - size_t(offset);
  if (size_t(nbytes) < n) n = size_t(nbytes);
  memcpy(buf, in.data() + offset, n);
  return file_ptr(n);
}

int close_input(oxl *, void *stream) {
  delete static_cast<memory_input *>(stream);
  return 0;
}

int stat_input(oxl *, void *stream, struct stat *sb) {
  // Size is the only field given a real value; the rest read as zero.
  memset(sb, 0, sizeof *sb);
  sb->st_size = off_t(static_cast<memory_input *>(stream)->bytes.size());
  return 0;
}

} // namespace

const oxl_target coff_test_vec = make_target(false);
const oxl_target coff_test_variant_vec = make_target(true);

oxl *coff_test_open(const std::vector<uint8_t> &bytes, const char *name, const oxl_target *target) {
  // Takes its own copy of the bytes, so the caller's vector may go away. This function owns the
  // copy until the open succeeds; after that close_input deletes it.
  memory_input *in = new memory_input{bytes};
  oxl *abfd = oxl_openr_iovec(name, nullptr, open_input, in, read_input, close_input, stat_input);
  if (!abfd) {
    delete in;
    return nullptr;
  }
  // The open call was given no target name, so the wanted table is installed directly, and
  // clearing the bit marks the target as chosen rather than defaulted.
  abfd->target = target;
  abfd->bits &= ~OXL_TARGET_DEFAULTED;
  return abfd;
}

oxl *coff_test_open_object(const std::vector<uint8_t> &bytes, const char *name, const oxl_target *target) {
  oxl *abfd = coff_test_open(bytes, name, target);
  if (!abfd) return nullptr;
  // Calls the COFF recogniser directly instead of trying a list of targets, which is why the
  // format has to be recorded by hand afterwards. On failure the close also releases the input.
  if (oxl_seek(abfd, 0, SEEK_SET) != 0 || !coff_object_p(abfd)) {
    oxl_close(abfd);
    return nullptr;
  }
  abfd->format = oxl_object;
  return abfd;
}

oxl *coff_test_create(const char *name, const oxl_target *target) {
  oxl *abfd = _oxl_new_oxl();
  if (!abfd) return nullptr;
  abfd->filename = name;
  abfd->target = target;
  abfd->direction = no_direction;
  abfd->format = oxl_object;
  // No file is opened here. coff_test_write expects abfd->stream to be an in-memory buffer, so
  // making the object writable is part of creating it.
  if (!mkobject(abfd) || !oxl_make_writable(abfd)) {
    oxl_close(abfd);
    return nullptr;
  }
  return abfd;
}

// Works in a fixed order: renumber, assign file positions, write symbols and line numbers, write
// contents, then write the headers that describe them. Any failed step it checks gives an empty
// vector.
std::vector<uint8_t> coff_test_write(oxl *abfd, bool renumber_and_mangle) {
  const coff_backend_data *bed = coff_backend_info(abfd);
  int first_undef;
  if (renumber_and_mangle && !coff_renumber_symbols(abfd, &first_undef)) return {};
  // Layout: headers, section contents, line numbers, symbols, strings.
  file_ptr pos = bed->filhsz + file_ptr(abfd->section_count) * bed->scnhsz;
  // With a 20-byte file header and two 40-byte section headers, contents start at 100. Sections of
  // 16 and 8 bytes then sit at 100 and 116, and line numbers begin at 124.
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    s->file_position = pos;
    pos += s->size;
  }
  // Has to run before the next loop, which turns each lineno_count into file space.
  coff_count_linenumbers(abfd);
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    s->lineno_position = s->lineno_write_position = pos;
    pos += file_ptr(s->lineno_count) * bed->linesz;
  }
  coff_data(abfd)->sym_filepos = pos;
  if (renumber_and_mangle) coff_mangle_symbols(abfd);
  if (!coff_write_symbols(abfd) || !coff_write_linenumbers(abfd)) return {};
  // Sections without contents are skipped, although the layout has still reserved their size.
  for (oxl_section *s = abfd->sections; s; s = s->next)
    if (s->contents && !_oxl_generic_set_section_contents(abfd, s, s->contents, 0, s->size)) return {};

  // Built last because the symbol count must be the one left after the symbols were written.
  // Fields not set below stay zero, so the output has no optional header and no relocations.
  std::vector<uint8_t> hdr(bed->filhsz + abfd->section_count * bed->scnhsz);
  coff_internal_filehdr f{};
  f.f_magic = COFF_TEST_MAGIC;
  f.f_nscns = uint16_t(abfd->section_count);
  f.f_symptr = uint32_t(coff_data(abfd)->sym_filepos);
  f.f_nsyms = uint32_t(coff_data(abfd)->raw_syment_count);
  f.f_flags = F_RELFLG;
  swap_filehdr_out(abfd, &f, hdr.data());
  // Tracks where each long section name sits in the string table, counting from its size field.
  // This relies on those names coming first and in section order. After the 4-byte size, an
  // 11-character name is "/4" and the next long one is "/16".
  size_t strx = STRING_SIZE_SIZE;
  unsigned int i = 0;
  for (oxl_section *s = abfd->sections; s; s = s->next, i++) {
    coff_internal_scnhdr h{};
    size_t len = strlen(s->name);
    if (len > SCNNMLEN && bed->long_section_names) {
      std::string ref = "/" + std::to_string(strx);
      memcpy(h.s_name, ref.data(), ref.size());
      strx += len + 1;
    } else {
      // Short names are padded with zeros by the initialiser. Without long-name support a longer
      // name is cut to SCNNMLEN characters.
      memcpy(h.s_name, s->name, len < SCNNMLEN ? len : SCNNMLEN);
    }
    h.s_paddr = s->lma;
    h.s_vaddr = s->vma;
    h.s_size = s->size;
    h.s_scnptr = uint32_t(s->file_position);
    h.s_lnnoptr = s->lineno_count ? uint32_t(s->lineno_position) : 0;
    h.s_nlnno = s->lineno_count;
    // Reverses styp_to_sec_flags for code and data only; other sections get 0, and on reading are
    // judged by name.
    h.s_flags = (s->flags & SEC_CODE) ? STYP_TEXT : (s->flags & SEC_DATA) ? STYP_DATA : 0;
    swap_scnhdr_out(abfd, &h, hdr.data() + bed->filhsz + i * bed->scnhsz);
  }
  if (oxl_seek(abfd, 0, SEEK_SET) != 0 || oxl_bwrite(hdr.data(), file_ptr(hdr.size()), abfd) != file_ptr(hdr.size()))
    return {};
  const oxl_in_memory *bim = static_cast<const oxl_in_memory *>(abfd->stream);
  // Copies the buffer, so the result stays usable after abfd is closed.
  return std::vector<uint8_t>(bim->buffer, bim->buffer + bim->size);
}

// ------------------------------------------------------------ image builder

namespace {

coff_raw_entry entry_of(const coff_bytes &b) {
  coff_raw_entry e{};
  // Shorter input is padded with zeros and longer input is cut, so an entry is exactly one table
  // slot.
  memcpy(e.bytes, b.b.data(), b.b.size() < TEST_SYMESZ ? b.b.size() : TEST_SYMESZ);
  return e;
}

} // namespace

uint32_t coff_image::add_string(const std::string &s) {
  // Offsets count the size field in front of the strings. The first string gets 4, and if it has
  // 11 characters the next gets 4 + 12 = 16. Equal strings are not merged.
  uint32_t off = uint32_t(strtab.size() + STRING_SIZE_SIZE);
  strtab += s;
  strtab += '\0';
  return off;
}

// numaux is only recorded. The caller must add that many auxiliary entries straight after this
// one, or the reader will step over the wrong slots.
unsigned int coff_image::sym(const std::string &name, uint32_t value, int16_t scnum, uint16_t type, uint8_t sclass,
                             uint8_t numaux) {
  coff_bytes b;
  // A name of exactly SYMNMLEN characters still fits inline, with no terminator. Longer ones get a
  // zero word followed by the string offset.
  if (name.size() > SYMNMLEN) b.u32(0).u32(add_string(name));
  else b.field(name, SYMNMLEN);
  b.u32(value).u16(uint16_t(scnum)).u16(type).u8(sclass).u8(numaux);
  syms.push_back(entry_of(b));
  return unsigned(syms.size() - 1);
}

// Stores the offset as given, so a test can point at a shared string, the middle of one, or a
// place outside the table.
unsigned int coff_image::sym_at_offset(uint32_t offset, uint32_t value, int16_t scnum, uint8_t sclass) {
  coff_bytes b;
  b.u32(0).u32(offset).u32(value).u16(uint16_t(scnum)).u16(0).u8(sclass).u8(0);
  syms.push_back(entry_of(b));
  return unsigned(syms.size() - 1);
}

unsigned int coff_image::aux_file(const std::string &name) {
  coff_bytes b;
  if (name.size() > TEST_FILNMLEN) b.u32(0).u32(add_string(name)).field("", 10);
  else b.field(name, TEST_SYMESZ);
  syms.push_back(entry_of(b));
  return unsigned(syms.size() - 1);
}

unsigned int coff_image::aux_fcn(uint32_t tagndx, uint32_t fsize, uint32_t lnnoptr, uint32_t endndx) {
  coff_bytes b;
  // Matches the function reading in swap_aux_in: size at byte 4, line pointer at 8, end index at
  // 12.
  b.u32(tagndx).u32(fsize).u32(lnnoptr).u32(endndx).u16(0);
  syms.push_back(entry_of(b));
  return unsigned(syms.size() - 1);
}

unsigned int coff_image::aux_lnsz(uint32_t tagndx, uint16_t lnno, uint16_t size, uint32_t endndx) {
  coff_bytes b;
  // The zero word fills the line pointer slot at byte 8, which keeps endndx at byte 12.
  b.u32(tagndx).u16(lnno).u16(size).u32(0).u32(endndx).u16(0);
  syms.push_back(entry_of(b));
  return unsigned(syms.size() - 1);
}

unsigned int coff_image::aux_scn(uint32_t scnlen, uint16_t nreloc, uint16_t nlinno, uint32_t checksum, uint16_t assoc,
                                 uint8_t comdat) {
  coff_bytes b;
  b.u32(scnlen).u16(nreloc).u16(nlinno).u32(checksum).u16(assoc).u8(comdat).u8(0).u16(0);
  syms.push_back(entry_of(b));
  return unsigned(syms.size() - 1);
}

// Works in two passes, first assigning positions and then emitting bytes. Both must visit each
// section's data, relocations and line numbers in the same order, or the header pointers will
// miss. One section with 16 data bytes, two 10-byte relocations and one 6-byte line entry has them
// at 60, 76 and 96, with symbols at 102.
std::vector<uint8_t> coff_image::build() const {
  size_t pos = TEST_FILHSZ + (opthdr ? opthdr_size : 0) + sections.size() * TEST_SCNHSZ;
  struct placed {
    size_t data, rel, lines;
  };
  std::vector<placed> at;
  for (const coff_image_section &s : sections) {
    placed p{};
    // Position 0 stands for "none", so an empty part gets no pointer into the file.
    p.data = s.data.empty() ? 0 : pos;
    pos += s.data.size();
    p.rel = s.relocs.empty() ? 0 : pos;
    pos += s.relocs.size() * TEST_RELSZ;
    p.lines = s.lines.empty() ? 0 : pos;
    pos += s.lines.size() * TEST_LINESZ;
    at.push_back(p);
  }
  size_t symptr = no_symtab ? 0 : pos;
  coff_bytes b;
  b.u16(magic).u16(uint16_t(sections.size())).u32(0).u32(uint32_t(symptr));
  // A negative nsyms means the true count. Any other value goes out as given, so the header can
  // disagree with the entries that follow; the section and string table overrides work the same
  // way and do not move the layout.
  b.u32(nsyms >= 0 ? uint32_t(nsyms) : uint32_t(syms.size()));
  b.u16(opthdr ? opthdr_size : 0).u16(flags);
  if (opthdr) {
    coff_bytes o;
    o.u16(0x10b).u16(0).u32(0).u32(0).u32(0).u32(entry).u32(0).u32(0);
    // Cuts or extends the header to opthdr_size, the amount already counted in pos, so later
    // positions hold for any chosen size.
    o.b.resize(opthdr_size, 0);
    b.raw(o.b.data(), o.b.size());
  }
  for (size_t i = 0; i < sections.size(); i++) {
    const coff_image_section &s = sections[i];
    // A nonzero size replaces the data length, which lets a section declare space without
    // supplying bytes.
    b.field(s.name, SCNNMLEN).u32(s.vaddr).u32(s.vaddr).u32(s.size ? s.size : uint32_t(s.data.size()));
    b.u32(uint32_t(at[i].data)).u32(uint32_t(at[i].rel)).u32(uint32_t(at[i].lines));
    b.u16(s.nreloc >= 0 ? uint32_t(s.nreloc) : uint32_t(s.relocs.size()));
    b.u16(s.nlnno >= 0 ? uint32_t(s.nlnno) : uint32_t(s.lines.size()));
    b.u32(s.flags);
  }
  for (const coff_image_section &s : sections) {
    b.raw(s.data.data(), s.data.size());
    for (const coff_image_section::reloc &r : s.relocs) b.u32(r.vaddr).u32(r.symndx).u16(r.type);
    for (const auto &l : s.lines) b.u32(l.first).u16(l.second);
  }
  if (!no_symtab) {
    for (const coff_raw_entry &e : syms) b.raw(e.bytes, TEST_SYMESZ);
    if (!no_strtab) {
      // The stored length includes its own four bytes, so 12 bytes of strings give 16.
      b.u32(strtab_size >= 0 ? uint32_t(strtab_size) : uint32_t(strtab.size() + STRING_SIZE_SIZE));
      b.raw(strtab.data(), strtab.size());
    }
  }
  return b.b;
}
