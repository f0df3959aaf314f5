// Printing the ELF data of a file: program headers, the dynamic section,
// symbol versions, and one symbol in the library's three styles.
#include <cstdlib>
#include <cstring>

#include "oxl/elf-syms.h"
#include "oxl/elf-write.h"
#include "oxl/internal.h"

namespace {

struct dtag_name {
  uint32_t tag;
  const char *name;
  bool string;
};

const dtag_name dtag_names[] = {
#define DTAG(tag, name, string) {tag, name, string},
#include "oxl/elf-dtags.def"
#undef DTAG
};

const dtag_name *find_dtag(uint32_t tag) {
  for (const dtag_name &d : dtag_names)
    if (d.tag == tag) return &d;
  return nullptr;
}

void print_vma(oxl *abfd, FILE *f, oxl_vma v) { oxl_fprintf_vma(abfd, f, v); }

void print_program_headers(oxl *abfd, FILE *f) {
  const elf_internal_phdr *p = elf_tdata(abfd)->program_headers;
  unsigned int c = elf_elfheader(abfd)->e_phnum;
  if (!p || c == 0) return;
  fprintf(f, _("\nProgram Header:\n"));
  for (unsigned int i = 0; i < c; i++, p++) {
    const char *pt = get_segment_type(p->p_type);
    char buf[20];
    if (!pt) {
      snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(p->p_type));
      pt = buf;
    }
    fprintf(f, "%8s off    0x", pt);
    print_vma(abfd, f, p->p_offset);
    fprintf(f, " vaddr 0x");
    print_vma(abfd, f, p->p_vaddr);
    fprintf(f, " paddr 0x");
    print_vma(abfd, f, p->p_paddr);
    fprintf(f, " align 2**%u\n", oxl_log2(p->p_align));
    fprintf(f, "         filesz 0x");
    print_vma(abfd, f, p->p_filesz);
    fprintf(f, " memsz 0x");
    print_vma(abfd, f, p->p_memsz);
    fprintf(f, " flags %c%c%c", (p->p_flags & PF_R) ? 'r' : '-', (p->p_flags & PF_W) ? 'w' : '-',
            (p->p_flags & PF_X) ? 'x' : '-');
    if (p->p_flags & ~uint32_t(PF_R | PF_W | PF_X))
      fprintf(f, " %lx", static_cast<unsigned long>(p->p_flags & ~uint32_t(PF_R | PF_W | PF_X)));
    fprintf(f, "\n");
  }
}

bool print_dynamic(oxl *abfd, FILE *f) {
  oxl_section *s = oxl_get_section_by_name(abfd, ".dynamic");
  if (!s) return true;
  fprintf(f, _("\nDynamic Section:\n"));
  uint8_t *dynbuf = nullptr;
  if (!oxl_malloc_and_get_section(abfd, s, &dynbuf)) return false;
  unsigned int elfsec = _oxl_elf_section_from_oxl_section(abfd, s);
  if (elfsec == SHN_BAD) {
    free(dynbuf);
    return false;
  }
  unsigned int shlink = elf_elfsections(abfd)[elfsec]->sh_link;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  size_t extdynsize = bed->s->sizeof_dyn;
  for (size_t pos = 0; pos + extdynsize <= s->size; pos += extdynsize) {
    elf_internal_dyn dyn;
    bed->s->swap_dyn_in(abfd, dynbuf + pos, &dyn);
    if (dyn.d_tag == 0) break;
    const dtag_name *d = find_dtag(uint32_t(dyn.d_tag));
    char ab[20];
    const char *name = d ? d->name : nullptr;
    if (!name) {
      snprintf(ab, sizeof ab, "0x%lx", static_cast<unsigned long>(uint32_t(dyn.d_tag)));
      name = ab;
    }
    fprintf(f, "  %-20s ", name);
    if (d && d->string) {
      const char *string = oxl_elf_string_from_elf_section(abfd, shlink, dyn.d_val);
      if (!string) {
        free(dynbuf);
        return false;
      }
      fprintf(f, "%s", string);
    } else {
      fprintf(f, "0x");
      print_vma(abfd, f, dyn.d_val);
    }
    fprintf(f, "\n");
  }
  free(dynbuf);
  return true;
}

bool print_versions(oxl *abfd, FILE *f) {
  elf_file_data *t = elf_tdata(abfd);
  if ((t->dynverdef_index != 0 && !t->verdefs) || (t->dynverref_index != 0 && !t->verrefs))
    if (!_oxl_elf_slurp_version_tables(abfd, false)) return false;
  if (t->dynverdef_index != 0 && t->verdefs) {
    fprintf(f, _("\nVersion definitions:\n"));
    elf_internal_verdef *defs = static_cast<elf_internal_verdef *>(t->verdefs);
    for (elf_internal_verdef *d = defs; d; d = d->vd_nextdef) {
      fprintf(f, "%d 0x%2.2x 0x%8.8lx %s\n", d->vd_ndx, d->vd_flags, static_cast<unsigned long>(d->vd_hash),
              d->vd_nodename ? d->vd_nodename : "<corrupt>");
      if (d->vd_auxptr && d->vd_auxptr->vda_nextptr) {
        fprintf(f, "\t");
        for (elf_internal_verdaux *a = d->vd_auxptr->vda_nextptr; a; a = a->vda_nextptr)
          fprintf(f, " %s", a->vda_nodename ? a->vda_nodename : "<corrupt>");
        fprintf(f, "\n");
      }
    }
  }
  if (t->dynverref_index != 0 && t->verrefs) {
    fprintf(f, _("\nVersion References:\n"));
    elf_internal_verneed *refs = static_cast<elf_internal_verneed *>(t->verrefs);
    for (elf_internal_verneed *n = t->verref_count ? refs : nullptr; n; n = n->vn_nextref) {
      fprintf(f, _("  required from %s:\n"), n->vn_filename ? n->vn_filename : "<corrupt>");
      for (elf_internal_vernaux *a = n->vn_auxptr; a; a = a->vna_nextptr)
        fprintf(f, "    0x%8.8lx 0x%2.2x %2.2d %s\n", static_cast<unsigned long>(a->vna_hash), a->vna_flags,
                a->vna_other, a->vna_nodename ? a->vna_nodename : "<corrupt>");
    }
  }
  return true;
}

const char *version_name(oxl *abfd, const elf_symbol *es) {
  elf_file_data *t = elf_tdata(abfd);
  unsigned int vernum = es->version & 0x7fff;
  if (vernum == 0) return "";
  if (vernum == 1) return "Base";
  if (vernum <= t->verdef_count && t->verdefs) {
    const char *n = static_cast<elf_internal_verdef *>(t->verdefs)[vernum - 1].vd_nodename;
    return n ? n : "";
  }
  const char *found = "";
  elf_internal_verneed *refs = static_cast<elf_internal_verneed *>(t->verrefs);
  for (elf_internal_verneed *n = t->verref_count ? refs : nullptr; n; n = n->vn_nextref)
    for (elf_internal_vernaux *a = n->vn_auxptr; a; a = a->vna_nextptr)
      if (a->vna_other == vernum && a->vna_nodename) found = a->vna_nodename;
  return found;
}

} // namespace

bool _oxl_elf_print_private_oxl_data(oxl *abfd, FILE *f) {
  if (abfd->target->flavour != oxl_target_elf_flavour || !abfd->format_data) return true;
  print_program_headers(abfd, f);
  if (!print_dynamic(abfd, f)) return false;
  return print_versions(abfd, f);
}

void oxl_elf_print_symbol(oxl *abfd, void *filep, oxl_symbol *symbol, int how) {
  FILE *file = static_cast<FILE *>(filep);
  switch (how) {
  case 0: fprintf(file, "%s", symbol->name); break;
  case 1:
    fprintf(file, "elf ");
    oxl_fprintf_vma(abfd, file, symbol->value);
    fprintf(file, " %lx", static_cast<unsigned long>(symbol->flags));
    break;
  case 2: {
    const elf_back_end_data *bed = get_elf_backend_data(abfd);
    const char *name = nullptr;
    if (bed->elf_backend_print_symbol_all)
      name = reinterpret_cast<const char *(*)(oxl *, void *, oxl_symbol *)>(bed->elf_backend_print_symbol_all)(
          abfd, filep, symbol);
    if (!name) {
      name = symbol->name;
      oxl_print_symbol_vandf(abfd, file, symbol);
    }
    fprintf(file, " %s\t", symbol->section ? symbol->section->name : "(*none*)");
    const elf_symbol *es = reinterpret_cast<const elf_symbol *>(symbol);
    oxl_fprintf_vma(abfd, file,
                    oxl_is_com_section(symbol->section) ? es->internal_elf_sym.st_value : es->internal_elf_sym.st_size);
    elf_file_data *t = elf_tdata(abfd);
    if (t->dynversym_index != 0 && (t->dynverdef_index != 0 || t->dynverref_index != 0)) {
      if ((t->dynverdef_index != 0 && !t->verdefs) || (t->dynverref_index != 0 && !t->verrefs))
        _oxl_elf_slurp_version_tables(abfd, false);
      const char *version_string = version_name(abfd, es);
      if (es->version & 0x8000) {
        fprintf(file, " (%s)", version_string);
        for (int i = 10 - int(strlen(version_string)); i > 0; --i) putc(' ', file);
      } else {
        fprintf(file, "  %-11s", version_string);
      }
    }
    switch (es->internal_elf_sym.st_other) {
    case 0: break;
    case 1: fprintf(file, " .internal"); break;
    case 2: fprintf(file, " .hidden"); break;
    case 3: fprintf(file, " .protected"); break;
    default: fprintf(file, " 0x%02x", unsigned(es->internal_elf_sym.st_other)); break;
    }
    fprintf(file, " %s", name);
    break;
  }
  default: break;
  }
}
