// Output ELF files: the file header, a section header for every section,
// the relocation section headers, the section numbers with their links, the
// symbol table with its string table, and the contents of group sections.
// The file layout itself is in elf-layout.cc.
#include <cstring>
#include <new>
#include <vector>

#include "oxl/elf-strtab.h"
#include "oxl/elf-syms.h"
#include "oxl/elf-write.h"
#include "oxl/internal.h"

namespace {

// Prepares an ELF output file up to the point where its parts have their places.
// _oxl_elf_compute_section_file_positions drives the steps: file header, section headers, numbers
// and links, symbol table, group contents, then positions. The order matters, since symbols need
// section numbers, and groups need both those and symbol indices. All steps share the file's ELF
// data. Until assign_section_numbers ends, sh_name holds an index into the section name table;
// afterwards it holds a byte offset. Symbols and groups are built here only when there is no link
// information.
elf_strtab_hash *shstrtab(oxl *abfd) { return elf_tdata(abfd)->section_name_strtab; }

// Stores the string's index, since its offset is settled only when the table is finalized;
// assign_section_numbers makes the change. On failure *out is left alone.
bool add_name(oxl *abfd, const char *name, uint32_t *out) {
  size_t idx = _oxl_elf_strtab_add(shstrtab(abfd), name, false);
  if (idx == elf_strtab_bad_index) return false;
  *out = uint32_t(idx);
  return true;
}

// Shifting a 32-bit value by 32 or more is undefined, so larger powers stop at the top bit: 3
// gives 8, 40 gives 0x80000000.
uint32_t align_of(unsigned int power) { return power < 32 ? uint32_t(1) << power : 0x80000000u; }

bool prep_headers(oxl *abfd) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  elf_file_data *t = elf_tdata(abfd);
  elf_internal_ehdr *h = &t->elf_header;
  // A table that already exists is kept with the names in it.
  if (!t->section_name_strtab) {
    t->section_name_strtab = _oxl_elf_strtab_init();
    if (!t->section_name_strtab) return false;
  }
  h->e_ident[0] = 0x7f;
  h->e_ident[1] = 'E';
  h->e_ident[2] = 'L';
  h->e_ident[3] = 'F';
  h->e_ident[EI_CLASS] = bed->s->elfclass;
  h->e_ident[EI_DATA] = abfd->target->byteorder == OXL_ENDIAN_BIG ? ELFDATA2MSB : ELFDATA2LSB;
  h->e_ident[EI_VERSION] = bed->s->ev_current;
  // The first match decides: a file with both DYNAMIC and EXECUTABLE becomes ET_DYN, and the core
  // format counts only when neither flag is set.
  if (abfd->flags & DYNAMIC) h->e_type = ET_DYN;
  else if (abfd->flags & EXECUTABLE) h->e_type = ET_EXEC;
  else if (abfd->format == oxl_core) h->e_type = ET_CORE;
  else h->e_type = ET_REL;
  // A vector without a machine of its own keeps the machine a copy gave the
  // header, so copying a file of a machine the library does not know keeps
  // its machine number.
  if (oxl_get_arch(abfd) == oxl_arch_unknown) {
    if (bed->elf_machine_code != EM_NONE || abfd->target->flavour != oxl_target_elf_flavour) h->e_machine = EM_NONE;
  } else {
    h->e_machine = uint16_t(bed->elf_machine_code);
  }
  h->e_version = bed->s->ev_current;
  h->e_ehsize = bed->s->sizeof_ehdr;
  h->e_entry = abfd->start_address;
  h->e_shentsize = bed->s->sizeof_shdr;
  // No program headers are planned yet, so values the header may already carry are dropped.
  h->e_phoff = 0;
  h->e_phentsize = 0;
  h->e_phnum = 0;
  return add_name(abfd, ".symtab", &t->symtab_header.sh_name) && add_name(abfd, ".strtab", &t->strtab_header.sh_name) &&
         add_name(abfd, ".shstrtab", &t->shstrtab_header.sh_name);
}

struct fake_sections_arg {
  oxl_link_info *link_info;
  bool failed;
};

// This callback returns nothing to its caller, so a failure is recorded in the argument and later
// calls return at once. sh_flags is only added to, so bits set in the header beforehand survive.
void elf_fake_sections(oxl *abfd, oxl_section *asect, void *fsarg) {
  fake_sections_arg *arg = static_cast<fake_sections_arg *>(fsarg);
  if (arg->failed) return;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  elf_section_data *esd = elf_section_data_of(asect);
  elf_internal_shdr *this_hdr = &esd->this_hdr;
  if (!add_name(abfd, asect->name, &this_hdr->sh_name)) {
    arg->failed = true;
    return;
  }
  // A section that takes no memory gets address 0 unless its address was set on purpose.
  if ((asect->flags & SEC_ALLOC) || (asect->bits & SEC_BIT_USER_SET_VMA)) this_hdr->sh_addr = asect->vma;
  else this_hdr->sh_addr = 0;
  this_hdr->sh_offset = 0;
  this_hdr->sh_size = asect->size;
  this_hdr->sh_link = 0;
  this_hdr->sh_addralign = align_of(asect->alignment_power);
  this_hdr->section = asect;
  this_hdr->contents = nullptr;

  uint32_t sh_type = (asect->flags & SEC_GROUP) ? SHT_GROUP : oxl_elf_get_default_section_type(asect->flags);
  // A type already in the header wins over the one the flags suggest. The exception is an
  // allocated NOBITS section whose flags now call for PROGBITS: left as NOBITS, its bytes would
  // have no place in the file.
  if (this_hdr->sh_type == SHT_NULL) {
    this_hdr->sh_type = sh_type;
  } else if (this_hdr->sh_type == SHT_NOBITS && sh_type == SHT_PROGBITS && (asect->flags & SEC_ALLOC)) {
    (*_oxl_error_handler)(_("warning: section `%A' type changed to PROGBITS"), asect);
    this_hdr->sh_type = sh_type;
  }

  switch (this_hdr->sh_type) {
  case SHT_HASH: this_hdr->sh_entsize = bed->s->sizeof_hash_entry; break;
  case SHT_DYNSYM: this_hdr->sh_entsize = bed->s->sizeof_sym; break;
  case SHT_DYNAMIC: this_hdr->sh_entsize = bed->s->sizeof_dyn; break;
  case SHT_RELA:
    if (bed->flags & ELF_BED_MAY_USE_RELA) this_hdr->sh_entsize = bed->s->sizeof_rela;
    break;
  case SHT_REL:
    if (bed->flags & ELF_BED_MAY_USE_REL) this_hdr->sh_entsize = bed->s->sizeof_rel;
    break;
  case SHT_ZUK_versym: this_hdr->sh_entsize = 2; break;
  case SHT_ZUK_verdef:
    this_hdr->sh_entsize = 0;
    // For the version sections sh_info is the record count. A zero is filled in from the tables;
    // if both counts are set, they have to agree.
    if (this_hdr->sh_info == 0) this_hdr->sh_info = elf_tdata(abfd)->verdef_count;
    else if (elf_tdata(abfd)->verdef_count != 0 && this_hdr->sh_info != elf_tdata(abfd)->verdef_count)
      oxl_assert(__FILE__, __LINE__);
    break;
  case SHT_ZUK_verneed:
    this_hdr->sh_entsize = 0;
    if (this_hdr->sh_info == 0) this_hdr->sh_info = elf_tdata(abfd)->verref_count;
    else if (elf_tdata(abfd)->verref_count != 0 && this_hdr->sh_info != elf_tdata(abfd)->verref_count)
      oxl_assert(__FILE__, __LINE__);
    break;
  case SHT_GROUP: this_hdr->sh_entsize = 4; break;
  case SHT_ZUK_HASH: this_hdr->sh_entsize = bed->s->arch_size == 64 ? 0 : 4; break;
  default: break;
  }

  if (asect->flags & SEC_ALLOC) this_hdr->sh_flags |= SHF_ALLOC;
  if (!(asect->flags & SEC_READONLY)) this_hdr->sh_flags |= SHF_WRITE;
  if (asect->flags & SEC_CODE) this_hdr->sh_flags |= SHF_EXECINSTR;
  if (asect->flags & SEC_MERGE) {
    this_hdr->sh_flags |= SHF_MERGE;
    // This replaces an entry size the switch may have set, because merging works in units of the
    // section's own entry_size.
    this_hdr->sh_entsize = asect->entry_size;
    if (asect->flags & SEC_STRINGS) this_hdr->sh_flags |= SHF_STRINGS;
  }
  if (!(asect->flags & SEC_GROUP) && esd->group.name) this_hdr->sh_flags |= SHF_GROUP;
  if (asect->flags & SEC_THREAD_LOCAL) {
    this_hdr->sh_flags |= SHF_TLS;
    // An empty thread-local section may still have link orders. Its size is then where the last
    // one ends: offset 8 and size 4 give 12, and the type becomes NOBITS since there are no bytes
    // to store.
    if (asect->size == 0 && !(asect->flags & SEC_HAS_CONTENTS)) {
      oxl_link_order *o = asect->link_orders_tail;
      this_hdr->sh_size = 0;
      if (o) {
        this_hdr->sh_size = o->offset + o->size;
        if (this_hdr->sh_size) this_hdr->sh_type = SHT_NOBITS;
      }
    }
  }
  if ((asect->flags & (SEC_GROUP | SEC_EXCLUDE)) == SEC_EXCLUDE) this_hdr->sh_flags |= SHF_EXCLUDE;

  // The link support will ask for separate REL and RELA headers in
  // relocatable links; every other output gets one header of the section's
  // own kind.
  if (asect->flags & SEC_RELOC) {
    bool rela = (asect->bits & SEC_BIT_USE_RELA) != 0;
    if (!_oxl_elf_init_reloc_shdr(abfd, rela ? &esd->rela : &esd->rel, asect, rela)) {
      arg->failed = true;
      return;
    }
  }

  // The hook may change the type, but a section that was NOBITS and has a size goes back to
  // NOBITS, or its header would promise bytes the file does not hold.
  uint32_t type_before_hook = this_hdr->sh_type;
  if (bed->elf_backend_fake_sections && !bed->elf_backend_fake_sections(abfd, this_hdr, asect)) arg->failed = true;
  if (type_before_hook == SHT_NOBITS && asect->size != 0) this_hdr->sh_type = SHT_NOBITS;
}

// The output section of the section a section's headers name.
unsigned int index_of(oxl *abfd, const char *name) {
  // The answer is 0 for a missing section, and callers then leave their field as it was. It is
  // useful only after the numbers have been given out.
  oxl_section *s = oxl_get_section_by_name(abfd, name);
  return s ? unsigned(elf_section_data_of(s)->this_idx) : 0;
}

// A relocatable file with relocations gets a table even without symbols, because its relocation
// headers link to one. Both callers ask before elf_map_symbols changes symbol_count, so numbering
// and layout agree.
bool need_symtab(oxl *abfd, oxl_link_info *link_info) {
  return abfd->symbol_count > 0 ||
         (!link_info && (abfd->flags & (EXECUTABLE | DYNAMIC | HAS_RELOCS)) == HAS_RELOCS);
}

bool assign_section_numbers(oxl *abfd, oxl_link_info *link_info) {
  elf_file_data *t = elf_tdata(abfd);
  elf_strtab_hash *names = shstrtab(abfd);
  // Counts restart at zero and each header that gets a number adds its name back, so the name of a
  // group dropped below gains no reference from it.
  _oxl_elf_strtab_clear_all_refs(names);
  unsigned int section_number = 1;

  // Group sections go first, so that their members can name them; a group
  // the linker made for itself is not output.
  for (oxl_section *sec = abfd->sections; sec;) {
    oxl_section *next = sec->next;
    if (sec->flags & SEC_GROUP) {
      if (sec->flags & SEC_LINKER_CREATED) {
        // Unlinks the group from both directions of the list, moving the list's head or tail when
        // the group stood at that end.
        if (sec->prev) sec->prev->next = sec->next;
        else abfd->sections = sec->next;
        if (sec->next) sec->next->prev = sec->prev;
        else abfd->section_last = sec->prev;
        abfd->section_count--;
      } else {
        elf_section_data_of(sec)->this_idx = int(section_number++);
      }
    }
    sec = next;
  }
  for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
    elf_section_data *d = elf_section_data_of(sec);
    // Groups were numbered in the loop above. Relocation headers come right after their section:
    // if a section gets 5 and has one REL header, that header gets 6 and the next section 7.
    if (d->this_hdr.sh_type != SHT_GROUP) d->this_idx = int(section_number++);
    _oxl_elf_strtab_addref(names, d->this_hdr.sh_name);
    if (d->rel.hdr) {
      d->rel.idx = int(section_number++);
      _oxl_elf_strtab_addref(names, d->rel.hdr->sh_name);
    } else {
      d->rel.idx = 0;
    }
    if (d->rela.hdr) {
      d->rela.idx = int(section_number++);
      _oxl_elf_strtab_addref(names, d->rela.hdr->sh_name);
    } else {
      d->rela.idx = 0;
    }
  }

  t->shstrtab_index = section_number++;
  _oxl_elf_strtab_addref(names, t->shstrtab_header.sh_name);
  t->elf_header.e_shstrndx = t->shstrtab_index;
  bool symtab = need_symtab(abfd, link_info);
  t->symtab_index = 0;
  t->symtab_shndx_index = 0;
  t->strtab_index = 0;
  if (symtab) {
    t->symtab_index = section_number++;
    _oxl_elf_strtab_addref(names, t->symtab_header.sh_name);
    // Adding the string table could bring the highest number to 0xff00, where ELF's reserved
    // indices begin. With section_number at 0xfeff here, the extended table takes 0xfeff, the
    // strings 0xff00, and the final count is 0xff01, which passes the second test below. At 0xfefe
    // neither test holds, so the two limits belong together.
    if (section_number > 0xfefe) {
      t->symtab_shndx_index = section_number++;
      if (!add_name(abfd, ".symtab_shndx", &t->symtab_shndx_header.sh_name)) return false;
    }
    t->strtab_index = section_number++;
    _oxl_elf_strtab_addref(names, t->strtab_header.sh_name);
  }

  _oxl_elf_strtab_finalize(names);
  t->shstrtab_header.sh_size = uint32_t(_oxl_elf_strtab_size(names));
  // Numbering began at 1, so this count includes the null header: three plain sections and the
  // name table make 5.
  t->section_header_count = section_number;
  t->elf_header.e_shnum = section_number;

  elf_internal_shdr **i_shdrp =
      static_cast<elf_internal_shdr **>(oxl_zalloc2(abfd, section_number, sizeof(elf_internal_shdr *)));
  if (!i_shdrp) return false;
  i_shdrp[0] = static_cast<elf_internal_shdr *>(oxl_zalloc(abfd, sizeof(elf_internal_shdr)));
  if (!i_shdrp[0]) return false;
  t->section_headers = i_shdrp;

  i_shdrp[t->shstrtab_index] = &t->shstrtab_header;
  if (symtab) {
    i_shdrp[t->symtab_index] = &t->symtab_header;
    if (section_number > 0xff00) {
      i_shdrp[t->symtab_shndx_index] = &t->symtab_shndx_header;
      t->symtab_shndx_header.sh_link = t->symtab_index;
    }
    i_shdrp[t->strtab_index] = &t->strtab_header;
    t->symtab_header.sh_link = t->strtab_index;
  }

  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
    elf_section_data *d = elf_section_data_of(sec);
    i_shdrp[d->this_idx] = &d->this_hdr;
    if (d->rel.idx) {
      i_shdrp[d->rel.idx] = d->rel.hdr;
      // sh_link tells which symbol table the relocations use, sh_info which section they apply to.
      d->rel.hdr->sh_link = t->symtab_index;
      d->rel.hdr->sh_info = uint32_t(d->this_idx);
    }
    if (d->rela.idx) {
      i_shdrp[d->rela.idx] = d->rela.hdr;
      d->rela.hdr->sh_link = t->symtab_index;
      d->rela.hdr->sh_info = uint32_t(d->this_idx);
    }

    if (d->this_hdr.sh_flags & SHF_LINK_ORDER) {
      oxl_section *s = d->linked_to;
      if (s) {
        // Links will map discarded sections through their kept stand-ins;
        // a copy only has the output section of the input it names.
        oxl_section *out = s->owner == abfd ? s : s->output_section;
        // A section that is not in this file has no number here, so the link cannot be expressed
        // and the write fails. A section with no linked_to at all only draws a warning.
        if (!out || !out->format_data || out->owner != abfd) {
          (*_oxl_error_handler)(_("%B: sh_link of section `%A' points to removed section `%A' of `%B'"), abfd, sec,
                                s, s->owner);
          oxl_set_error(oxl_error_bad_value);
          return false;
        }
        d->this_hdr.sh_link = uint32_t(elf_section_data_of(out)->this_idx);
      } else {
        oxl_error_handler_type report = bed->link_order_error_handler ? bed->link_order_error_handler
                                                                      : _oxl_error_handler;
        (*report)(_("%B: warning: sh_link not set for section `%A'"), abfd, sec);
      }
    }

    switch (d->this_hdr.sh_type) {
    case SHT_REL:
    case SHT_RELA: {
      // A relocation section kept as an ordinary section (dynamic
      // relocations of an executable).
      unsigned int dynsym = index_of(abfd, ".dynsym");
      if (dynsym) d->this_hdr.sh_link = dynsym;
      // Skips ".rel" or ".rela" to get the name of the section being relocated: ".rela.plt" gives
      // ".plt". If no section has the remaining name, as is usual for ".rela.dyn", sh_info stays
      // as it was.
      size_t skip = d->this_hdr.sh_type == SHT_REL ? 4 : 5;
      if (strlen(sec->name) > skip) {
        unsigned int target = index_of(abfd, sec->name + skip);
        // The header says that sh_info names a section.
        if (target) {
          d->this_hdr.sh_info = target;
          d->this_hdr.sh_flags |= SHF_INFO_LINK;
        }
      }
      break;
    }
    case SHT_STRTAB: {
      size_t len = strlen(sec->name);
      if (len > 8 && strncmp(sec->name, ".stab", 5) == 0 && strcmp(sec->name + len - 3, "str") == 0) {
        std::string stab(sec->name, len - 3);
        oxl_section *s = oxl_get_section_by_name(abfd, stab.c_str());
        if (s) {
          elf_internal_shdr *h = &elf_section_data_of(s)->this_hdr;
          h->sh_link = uint32_t(d->this_idx);
          if (h->sh_entsize == 0) h->sh_entsize = 4 + 2 * (bed->s->arch_size / 8);
        }
      }
      break;
    }
    case SHT_DYNAMIC:
    case SHT_DYNSYM:
    case SHT_ZUK_verneed:
    case SHT_ZUK_verdef: {
      unsigned int dynstr = index_of(abfd, ".dynstr");
      if (dynstr) d->this_hdr.sh_link = dynstr;
      break;
    }
    case SHT_ZUK_LIBLIST: {
      // An allocated list takes its strings from .dynstr, any other from .zuk.libstr.
      unsigned int str = index_of(abfd, (d->this_hdr.sh_flags & SHF_ALLOC) ? ".dynstr" : ".zuk.libstr");
      if (str) d->this_hdr.sh_link = str;
      break;
    }
    case SHT_HASH:
    case SHT_ZUK_HASH:
    case SHT_ZUK_versym: {
      unsigned int dynsym = index_of(abfd, ".dynsym");
      if (dynsym) d->this_hdr.sh_link = dynsym;
      break;
    }
    case SHT_GROUP: d->this_hdr.sh_link = t->symtab_index; break;
    default: break;
    }
  }

  // Turns every sh_name from a table index into an offset. This must happen once per header and
  // after finalizing; a second pass would treat the offset as an index. Numbers without a header
  // share the null one, which is skipped by starting at 1.
  for (unsigned int i = 1; i < section_number; i++) {
    if (!i_shdrp[i]) i_shdrp[i] = i_shdrp[0];
    else i_shdrp[i]->sh_name = uint32_t(_oxl_elf_strtab_offset(names, i_shdrp[i]->sh_name));
  }
  return true;
}

// The cast holds only for symbols made by an ELF file. For the rest, and for symbols without an
// owner, null tells callers to use generic values.
elf_symbol *elf_symbol_from(oxl_symbol *sym) {
  oxl *owner = sym->owner;
  if (!owner || owner->target->flavour != oxl_target_elf_flavour || !owner->format_data) return nullptr;
  return reinterpret_cast<elf_symbol *>(sym);
}

// Puts local symbols before global ones, as ELF demands, and adds a section's own symbol where no
// listed symbol stands for it. Counting comes before placing, so both halves can be filled in one
// walk with their original order kept.
bool elf_map_symbols(oxl *abfd, unsigned int *pnum_locals) {
  elf_file_data *t = elf_tdata(abfd);
  unsigned int symcount = abfd->symbol_count;
  oxl_symbol **syms = abfd->symbols;
  unsigned int max_index = 0;
  for (oxl_section *asect = abfd->sections; asect; asect = asect->next)
    if (asect->index > max_index) max_index = asect->index;
  max_index++;
  oxl_symbol **sect_syms = static_cast<oxl_symbol **>(oxl_zalloc2(abfd, max_index, sizeof(oxl_symbol *)));
  if (!sect_syms) return false;
  t->section_symbols = sect_syms;
  t->section_symbol_count = int(max_index);

  // Each symbol is classed once: left out (a section symbol of another
  // file's section that does not stand for an output section), local or
  // global.  Section symbols of output sections that no symbol stands for
  // are classed by section index.
  enum : uint8_t { left_out, local, global };
  std::vector<uint8_t> sym_class, sect_class;
  try {
    sym_class.resize(symcount);
    sect_class.resize(max_index);
  } catch (const std::bad_alloc &) {
    oxl_set_error(oxl_error_no_memory);
    return false;
  }
  unsigned int num_locals = 0, num_globals = 0;
  for (unsigned int idx = 0; idx < symcount; idx++) {
    oxl_symbol *sym = syms[idx];
    if (ignore_section_sym(abfd, sym)) {
      sym_class[idx] = left_out;
      continue;
    }
    // A section symbol with value 0 stands for the whole section, so that section needs no added
    // symbol. One from an input file stands for its output section. If several qualify, the last
    // is recorded, but all stay in the table.
    if ((sym->flags & SYM_SECTION_SYM) && sym->value == 0) {
      oxl_section *sec = sym->section;
      if (sec->owner != abfd) sec = sec->output_section;
      if (sec && sec->owner == abfd && sec->index < max_index) sect_syms[sec->index] = sym;
    }
    bool is_global = sym_is_global(abfd, sym);
    sym_class[idx] = is_global ? global : local;
    if (is_global) num_globals++;
    else num_locals++;
  }
  // This loop has to skip the same sections as the placing loop below, because the new array is
  // sized from these counts.
  for (oxl_section *asect = abfd->sections; asect; asect = asect->next) {
    if (sect_syms[asect->index]) continue;
    bool is_global = sym_is_global(abfd, asect->symbol);
    sect_class[asect->index] = is_global ? global : local;
    if (is_global) num_globals++;
    else num_locals++;
  }

  unsigned int total = num_locals + num_globals;
  oxl_symbol **new_syms = static_cast<oxl_symbol **>(oxl_alloc2(abfd, total + 1, sizeof(oxl_symbol *)));
  if (!new_syms) return false;
  // With 3 locals and 2 globals, the locals fill places 0 to 2 and the globals 3 and 4. udata.i is
  // one higher, 1 to 5, because index 0 of the file's table is the null symbol; group signatures
  // are read from it later.
  unsigned int next_local = 0, next_global = num_locals;
  auto place = [&](oxl_symbol *sym, uint8_t kind) {
    unsigned int i = kind == global ? next_global++ : next_local++;
    new_syms[i] = sym;
    sym->udata.i = i + 1;
  };
  for (unsigned int idx = 0; idx < symcount; idx++)
    if (sym_class[idx] != left_out) place(syms[idx], sym_class[idx]);
  for (oxl_section *asect = abfd->sections; asect; asect = asect->next) {
    if (sect_syms[asect->index]) continue;
    sect_syms[asect->index] = asect->symbol;
    place(asect->symbol, sect_class[asect->index]);
  }
  new_syms[total] = nullptr;
  abfd->symbols = new_syms;
  abfd->symbol_count = total;
  t->local_symbol_count = int(num_locals);
  t->global_symbol_count = int(num_globals);
  *pnum_locals = num_locals;
  return true;
}

// The flags are tried in order and the first match gives the type, but a thread-local section
// overrides them all. The back end has the last word, and only for symbols that carry ELF data.
unsigned int symbol_type(oxl *abfd, oxl_symbol *sym, elf_symbol *type_ptr) {
  uint32_t flags = sym->flags;
  unsigned int type;
  if (flags & SYM_THREAD_LOCAL) type = STT_TLS;
  else if (flags & SYM_INDIRECT_FUNCTION) type = STT_ZUK_IFUNC;
  else if (flags & SYM_FUNCTION) type = STT_FUNC;
  else if (flags & SYM_OBJECT) type = STT_OBJECT;
  else if (flags & SYM_RELC) type = STT_RELC;
  else if (flags & SYM_SRELC) type = STT_SRELC;
  else type = STT_NOTYPE;
  if (sym->section && (sym->section->flags & SEC_THREAD_LOCAL)) type = STT_TLS;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  if (type_ptr && bed->elf_backend_get_symbol_type)
    type = unsigned(reinterpret_cast<elf_get_symbol_type_fn>(bed->elf_backend_get_symbol_type)(
        &type_ptr->internal_elf_sym, int(type)));
  return type;
}

// Writes the symbol table into its header's contents and hands back its
// string table for writing once the table has a place.
bool swap_out_syms(oxl *abfd, oxl_stringtab **sttp, bool relocatable, unsigned int num_locals) {
  // The string table belongs to this function until the end: every later failure frees it, while
  // success hands it to the caller, who must free it.
  elf_file_data *t = elf_tdata(abfd);
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  oxl_stringtab *stt = _oxl_elf_stringtab_init();
  if (!stt) return false;
  unsigned int symcount = abfd->symbol_count;
  oxl_symbol **syms = abfd->symbols;
  elf_internal_shdr *symtab_hdr = &t->symtab_header;
  symtab_hdr->sh_type = SHT_SYMTAB;
  symtab_hdr->sh_entsize = bed->s->sizeof_sym;
  // Computed in 64 bits because sh_size has only 32. Nine 16-byte symbols plus the null symbol
  // make 160 bytes; a table that does not fit is refused.
  uint64_t table_size = uint64_t(bed->s->sizeof_sym) * (uint64_t(symcount) + 1);
  if (table_size > 0xffffffffu) {
    _oxl_stringtab_free(stt);
    oxl_set_error(oxl_error_file_too_big);
    return false;
  }
  symtab_hdr->sh_size = uint32_t(table_size);
  // ELF keeps the index of the first non-local symbol here: 3 locals occupy 1 to 3, which gives 4.
  symtab_hdr->sh_info = num_locals + 1;
  symtab_hdr->sh_addralign = uint32_t(1) << bed->s->log_file_align;
  t->strtab_header.sh_type = SHT_STRTAB;

  uint8_t *outbound_syms = static_cast<uint8_t *>(oxl_alloc2(abfd, symcount + 1, bed->s->sizeof_sym));
  if (!outbound_syms) {
    _oxl_stringtab_free(stt);
    return false;
  }
  symtab_hdr->contents = outbound_syms;
  uint8_t *outbound_shndx = nullptr;
  // The extended table was given a name only if the section count called for it, so the name
  // serves as the sign that it is wanted.
  if (t->symtab_shndx_header.sh_name != 0) {
    outbound_shndx = static_cast<uint8_t *>(oxl_zalloc2(abfd, symcount + 1, 4));
    if (!outbound_shndx) {
      _oxl_stringtab_free(stt);
      return false;
    }
    elf_internal_shdr *h = &t->symtab_shndx_header;
    h->contents = outbound_shndx;
    h->sh_type = SHT_SYMTAB_SHNDX;
    h->sh_size = uint32_t(4 * (uint64_t(symcount) + 1));
    h->sh_addralign = 4;
    h->sh_entsize = 4;
  }

  elf_internal_sym sym{};
  // Entry 0 of an ELF symbol table is all zeros, so symbol idx goes to entry idx + 1 in both
  // tables.
  bed->s->swap_symbol_out(abfd, &sym, outbound_syms, outbound_shndx);
  const bool name_local_sections =
      bed->elf_backend_name_local_section_symbols &&
      reinterpret_cast<bool (*)(oxl *)>(bed->elf_backend_name_local_section_symbols)(abfd);

  for (unsigned int idx = 0; idx < symcount; idx++) {
    oxl_symbol *s = syms[idx];
    uint32_t flags = s->flags;
    elf_symbol *type_ptr = elf_symbol_from(s);
    sym = elf_internal_sym{};
    // Section symbols are known by their section and go out nameless unless the back end asks for
    // names.
    if ((flags & SYM_SECTION_SYM) && !name_local_sections) {
      sym.st_name = 0;
    } else {
      oxl_size_type off = _oxl_stringtab_add(stt, s->name ? s->name : "", true, false);
      if (off == oxl_size_type(-1)) {
        _oxl_stringtab_free(stt);
        return false;
      }
      sym.st_name = off;
    }

    if (!(flags & SYM_SECTION_SYM) && oxl_is_com_section(s->section)) {
      // A common symbol's value is its size; its alignment goes in the
      // value field of the file.
      sym.st_size = s->value;
      // Without a recorded alignment one is derived from the size and held to 16: size 8 gives 8,
      // size 100 gives 16, size 0 gives 0.
      if (!type_ptr || type_ptr->internal_elf_sym.st_value == 0) {
        oxl_vma v = s->value;
        sym.st_value = v >= 16 ? 16 : (v ? oxl_vma(1) << oxl_log2(v) : 0);
      } else {
        sym.st_value = type_ptr->internal_elf_sym.st_value;
      }
      sym.st_shndx = _oxl_elf_section_from_oxl_section(abfd, s->section);
    } else {
      oxl_section *sec = s->section;
      oxl_vma value = s->value;
      // The value is moved from the input section to the output section. Value 0x10 at
      // output_offset 0x20 becomes 0x30 in a relocatable file; elsewhere a vma of 0x8000 is added,
      // giving 0x8030.
      if (sec && sec->output_section) {
        value += sec->output_offset;
        sec = sec->output_section;
      }
      if (!relocatable && sec) value += sec->vma;
      sym.st_value = value;
      sym.st_size = type_ptr ? type_ptr->internal_elf_sym.st_size : 0;
      uint32_t shndx;
      // An absolute symbol may have kept an ELF section index of its own. The SHN_MARK values
      // stand for tables whose numbers changed with this output and are replaced by the new ones;
      // other indices go out unchanged.
      if (sec && oxl_is_abs_section(sec) && type_ptr && type_ptr->internal_elf_sym.st_shndx != 0) {
        shndx = type_ptr->internal_elf_sym.st_shndx;
        switch (shndx) {
        case SHN_MARK_SYMTAB: shndx = t->symtab_index; break;
        case SHN_MARK_DYNSYM: shndx = t->dynsymtab_index; break;
        case SHN_MARK_STRTAB: shndx = t->strtab_index; break;
        case SHN_MARK_SHSTRTAB: shndx = t->shstrtab_index; break;
        case SHN_MARK_SHNDX: shndx = t->symtab_shndx_index; break;
        default: break;
        }
      } else {
        shndx = sec ? _oxl_elf_section_from_oxl_section(abfd, sec) : SHN_BAD;
        // A section without a number here gets a second chance through an output section of the
        // same name. If that fails too, the symbol cannot be placed and the write ends.
        if (shndx == SHN_BAD) {
          oxl_section *sec2 = sec && sec->name ? oxl_get_section_by_name(abfd, sec->name) : nullptr;
          if (sec2) shndx = _oxl_elf_section_from_oxl_section(abfd, sec2);
          if (!sec2 || shndx == SHN_BAD) {
            (*_oxl_error_handler)(_("Unable to find equivalent output section for symbol '%s' from section '%s'"),
                                  s->name ? s->name : "<Local sym>", sec && sec->name ? sec->name : "");
            oxl_set_error(oxl_error_invalid_operation);
            _oxl_stringtab_free(stt);
            return false;
          }
        }
      }
      sym.st_shndx = shndx;
    }

    // The kind of symbol is settled before its binding flags are read: common symbols are always
    // global, undefined ones weak or global. A weak function packs to (2 << 4) | 2 = 0x22.
    unsigned int type = symbol_type(abfd, s, type_ptr);
    if (flags & SYM_SECTION_SYM) {
      sym.st_info = elf_st_info((flags & SYM_GLOBAL) ? STB_GLOBAL : STB_LOCAL, STT_SECTION);
    } else if (oxl_is_com_section(s->section)) {
      sym.st_info = elf_st_info(STB_GLOBAL, type);
    } else if (oxl_is_und_section(s->section)) {
      sym.st_info = elf_st_info((flags & SYM_WEAK) ? STB_WEAK : STB_GLOBAL, type);
    } else if (flags & SYM_FILE) {
      sym.st_info = elf_st_info(STB_LOCAL, STT_FILE);
    } else {
      unsigned int bind = STB_LOCAL;
      // SYM_LOCAL wins over the others, then unique, weak and global; a symbol with none of them
      // stays local.
      if (flags & SYM_LOCAL) bind = STB_LOCAL;
      else if (flags & SYM_UNIQUE) bind = STB_ZUK_UNIQUE;
      else if (flags & SYM_WEAK) bind = STB_WEAK;
      else if (flags & SYM_GLOBAL) bind = STB_GLOBAL;
      sym.st_info = elf_st_info(bind, type);
    }
    sym.st_other = type_ptr ? type_ptr->internal_elf_sym.st_other : 0;

    // Indices the class's symbol form cannot hold go to the extended table.
    if (int32_t(sym.st_shndx) >= 0 && sym.st_shndx >= 0xff00 && !outbound_shndx) {
      oxl_set_error(oxl_error_bad_value);
      _oxl_stringtab_free(stt);
      return false;
    }
    bed->s->swap_symbol_out(abfd, &sym, outbound_syms + size_t(idx + 1) * bed->s->sizeof_sym,
                            outbound_shndx ? outbound_shndx + size_t(idx + 1) * 4 : nullptr);
  }

  elf_internal_shdr *strtab_hdr = &t->strtab_header;
  strtab_hdr->sh_size = _oxl_stringtab_size(stt);
  strtab_hdr->sh_type = SHT_STRTAB;
  strtab_hdr->sh_flags = 0;
  strtab_hdr->sh_addr = 0;
  strtab_hdr->sh_entsize = 0;
  strtab_hdr->sh_link = 0;
  strtab_hdr->sh_info = 0;
  strtab_hdr->sh_addralign = 1;
  *sttp = stt;
  return true;
}

} // namespace

uint32_t oxl_elf_get_default_section_type(uint32_t flags) {
  // Memory that is neither loaded nor backed by contents takes no file space.
  if ((flags & SEC_ALLOC) && !(flags & (SEC_LOAD | SEC_HAS_CONTENTS))) return SHT_NOBITS;
  return SHT_PROGBITS;
}

bool sym_is_global(oxl *abfd, oxl_symbol *sym) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  // A back end's own rule replaces the general one entirely. The general rule counts undefined and
  // common symbols as global even without a flag, which matches the binding swap_out_syms gives
  // them.
  if (bed->elf_backend_sym_is_global)
    return reinterpret_cast<bool (*)(oxl *, oxl_symbol *)>(bed->elf_backend_sym_is_global)(abfd, sym);
  return (sym->flags & (SYM_GLOBAL | SYM_WEAK | SYM_UNIQUE)) != 0 || oxl_is_und_section(sym->section) ||
         oxl_is_com_section(sym->section);
}

bool ignore_section_sym(oxl *abfd, oxl_symbol *sym) {
  if (!(sym->flags & SYM_SECTION_SYM)) return false;
  oxl_section *sec = sym->section;
  // A section symbol of another file is kept only if its section starts its output section here.
  // At another offset it would no longer mark a section's start.
  if (!sec || sec->owner == abfd) return false;
  return !sec->output_section || sec->output_section->owner != abfd || sec->output_offset != 0;
}

oxl_stringtab *_oxl_elf_stringtab_init() {
  oxl_stringtab *ret = _oxl_stringtab_init();
  // The caller gets a table with its first entry in place, or null; a table that could not take it
  // is freed.
  if (ret && _oxl_stringtab_add(ret, "", true, false) == oxl_size_type(-1)) {
    _oxl_stringtab_free(ret);
    return nullptr;
  }
  return ret;
}

void _oxl_elf_set_osabi(oxl *abfd, oxl_link_info *) {
  elf_internal_ehdr *h = elf_elfheader(abfd);
  h->e_ident[EI_OSABI] = uint8_t(get_elf_backend_data(abfd)->elf_osabi);
  // Indirect functions mark the file with 3, but only where the back end left the field at 0.
  if (h->e_ident[EI_OSABI] == 0 && elf_tdata(abfd)->has_indirect_functions) h->e_ident[EI_OSABI] = 3;
}

bool _oxl_elf_init_reloc_shdr(oxl *abfd, elf_reloc_data *reldata, oxl_section *asect, bool use_rela) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  if (reldata->hdr) oxl_assert(__FILE__, __LINE__);
  elf_internal_shdr *rel_hdr = static_cast<elf_internal_shdr *>(oxl_zalloc(abfd, sizeof(elf_internal_shdr)));
  if (!rel_hdr) return false;
  reldata->hdr = rel_hdr;
  // The name lives in a local string that is gone on return, which is why true is passed here and
  // false in add_name. sh_name is still an index, so this must run before assign_section_numbers.
  std::string name = std::string(use_rela ? ".rela" : ".rel") + asect->name;
  size_t idx = _oxl_elf_strtab_add(shstrtab(abfd), name.c_str(), true);
  if (idx == elf_strtab_bad_index) return false;
  rel_hdr->sh_name = uint32_t(idx);
  rel_hdr->sh_type = use_rela ? SHT_RELA : SHT_REL;
  rel_hdr->sh_entsize = use_rela ? bed->s->sizeof_rela : bed->s->sizeof_rel;
  rel_hdr->sh_addralign = uint32_t(1) << bed->s->log_file_align;
  return true;
}

void oxl_elf_set_group_contents(oxl *abfd, oxl_section *sec, void *failedptrarg) {
  bool *failedptr = static_cast<bool *>(failedptrarg);
  // Groups the linker made are not output, and after one failure the remaining sections are
  // skipped.
  if (*failedptr || (sec->flags & (SEC_GROUP | SEC_LINKER_CREATED)) != SEC_GROUP) return;
  elf_section_data *d = elf_section_data_of(sec);
  elf_file_data *t = elf_tdata(abfd);
  if (d->this_hdr.sh_info == 0) {
    // The signature symbol a copy gave the group, else the group's own
    // section symbol.
    uint64_t symindx = 0;
    // udata.i was set by elf_map_symbols and 0 means no index, so the symbols must be mapped
    // before any group is filled.
    if (d->group.id && d->group.id->udata.i) symindx = d->group.id->udata.i;
    else if (t->section_symbols && sec->index < unsigned(t->section_symbol_count) && t->section_symbols[sec->index])
      symindx = t->section_symbols[sec->index]->udata.i;
    else oxl_assert(__FILE__, __LINE__);
    d->this_hdr.sh_info = uint32_t(symindx);
  }

  // Contents that already exist mean the member ring holds this file's own sections. Otherwise the
  // ring holds input sections and each is followed to its output section.
  bool gas = true;
  if (!sec->contents) {
    gas = false;
    sec->contents = static_cast<uint8_t *>(oxl_zalloc(abfd, sec->size ? sec->size : 1));
    if (!sec->contents) {
      *failedptr = true;
      return;
    }
  }
  d->this_hdr.contents = sec->contents;
  if (sec->size < 4) {
    oxl_set_error(oxl_error_bad_value);
    *failedptr = true;
    return;
  }
  const oxl_target *tv = abfd->target;
  // The words are filled from the end towards the start. For 12 bytes and two members, the first
  // member's number goes to offset 8, the second's to 4 and the flag word to 0.
  uint8_t *loc = sec->contents + sec->size;
  oxl_section *first = d->next_in_group, *elt = first;
  // The member ring is walked once; a ring that does not close on its
  // first member, or members that do not fill the section exactly, give a
  // bad value rather than a write outside the contents.
  for (unsigned int steps = 0; elt; steps++) {
    // Members without an output section use no word, so a valid ring may be longer than the
    // section has words. The allowance of 4096 covers that and still ends a ring that never
    // closes.
    if (steps > (sec->size / 4) + 4096) {
      oxl_set_error(oxl_error_bad_value);
      *failedptr = true;
      return;
    }
    oxl_section *s = gas ? elt : elt->output_section;
    if (s && !oxl_is_abs_section(s) && s->format_data) {
      // Four bytes for this member and four for the flag word must remain.
      if (loc - sec->contents < 8) {
        oxl_set_error(oxl_error_bad_value);
        *failedptr = true;
        return;
      }
      loc -= 4;
      tv->putx32(uint32_t(elf_section_data_of(s)->this_idx), loc);
    }
    elt = elt->format_data ? elf_section_data_of(elt)->next_in_group : nullptr;
    if (elt == first) break;
  }
  // After the last member exactly the flag word should be left. A section sized for three members
  // but given two ends at offset 4 and is refused.
  loc -= 4;
  if (loc != sec->contents) {
    oxl_set_error(oxl_error_bad_value);
    *failedptr = true;
    return;
  }
  tv->putx32((sec->flags & SEC_LINK_ONCE) ? uint32_t(GRP_COMDAT) : 0u, loc);
}

bool _oxl_elf_compute_section_file_positions(oxl *abfd, oxl_link_info *link_info) {
  // Repeated calls do nothing once the layout is done, so any writer may call this first.
  if (abfd->bits & OXL_OUTPUT_HAS_BEGUN) return true;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  elf_file_data *t = elf_tdata(abfd);
  // This hook sees the file before its headers are filled in, the next one after, so the latter
  // can change what prep_headers wrote.
  if (bed->elf_backend_begin_write_processing) bed->elf_backend_begin_write_processing(abfd, link_info);
  if (!prep_headers(abfd)) return false;
  if (bed->elf_backend_post_process_headers) bed->elf_backend_post_process_headers(abfd, link_info);

  fake_sections_arg fsargs{link_info, false};
  oxl_map_over_sections(abfd, elf_fake_sections, &fsargs);
  if (fsargs.failed) return false;
  if (!assign_section_numbers(abfd, link_info)) return false;

  const bool symtab = need_symtab(abfd, link_info);
  oxl_stringtab *strtab = nullptr;
  // With link information the symbol table is not built here, though its headers still get file
  // positions below.
  if (symtab && !link_info) {
    unsigned int num_locals = 0;
    bool relocatable = (abfd->flags & (EXECUTABLE | DYNAMIC)) == 0;
    // If either step fails there is no string table to free, as swap_out_syms releases its own.
    if (!elf_map_symbols(abfd, &num_locals) || !swap_out_syms(abfd, &strtab, relocatable, num_locals)) return false;
  }
  if (!link_info) {
    bool failed = false;
    oxl_map_over_sections(abfd, oxl_elf_set_group_contents, &failed);
    // From here on strtab is owned by this function, so each early return has to free it.
    if (failed) {
      if (strtab) _oxl_stringtab_free(strtab);
      return false;
    }
  }

  elf_internal_shdr *shstrtab_hdr = &t->shstrtab_header;
  shstrtab_hdr->sh_type = SHT_STRTAB;
  shstrtab_hdr->sh_flags = 0;
  shstrtab_hdr->sh_addr = 0;
  shstrtab_hdr->sh_size = uint32_t(_oxl_elf_strtab_size(shstrtab(abfd)));
  shstrtab_hdr->sh_entsize = 0;
  shstrtab_hdr->sh_link = 0;
  shstrtab_hdr->sh_info = 0;
  shstrtab_hdr->sh_addralign = 1;

  if (!assign_file_positions_except_relocs(abfd, link_info)) {
    if (strtab) _oxl_stringtab_free(strtab);
    return false;
  }
  if (symtab) {
    // The symbol table, its extended indices and its strings follow everything placed so far, each
    // starting where the one before it left off.
    file_ptr off = t->next_file_pos;
    off = _oxl_elf_assign_file_position_for_section(&t->symtab_header, off, true);
    if (t->symtab_shndx_header.sh_size != 0)
      off = _oxl_elf_assign_file_position_for_section(&t->symtab_shndx_header, off, true);
    off = _oxl_elf_assign_file_position_for_section(&t->strtab_header, off, true);
    t->next_file_pos = off;
    if (strtab) {
      // The strings are written now that their offset is known, but only if the end of the file
      // still fits in 32 bits. The table is freed whether or not writing worked.
      bool ok = off <= file_ptr(0xffffffffu) && oxl_seek(abfd, t->strtab_header.sh_offset, SEEK_SET) == 0 &&
                _oxl_stringtab_emit(abfd, strtab);
      if (off > file_ptr(0xffffffffu)) oxl_set_error(oxl_error_bad_value);
      _oxl_stringtab_free(strtab);
      if (!ok) return false;
    }
  }
  // Set only when every step has succeeded; it is what makes later calls return at once.
  abfd->bits |= OXL_OUTPUT_HAS_BEGUN;
  return true;
}
