// oxl-syms: prints, for each file named, its symbols (value, class letter,
// flag letters, section, ELF type, name), its dynamic symbols with their
// version indices, and each section's relocations (address, type name,
// symbol, addend).  A test tool; not installed.
//
//   oxl-syms [-r] [-m] [-p] FILE...      -r relocations, -m mapping-symbol maps,
//                                        -p the vector's own three symbol styles
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxl/elf-syms.h"
#include "oxl/oxl.h"

namespace {

// Set by main when -p is given and read in print_symbol, so neither of main's symbol loops has to
// pass the option down.
bool vector_styles = false;

// The vector's printer in its three styles: name, more, all.
void print_styles(oxl *abfd, oxl_symbol *sym) {
  for (int how = 0; how < 3; how++) {
    printf("  [");
    abfd->target->print_symbol(abfd, stdout, sym, how);
    printf("]");
  }
  printf("\n");
}

void print_symbol(oxl *abfd, oxl_symbol *sym) {
  // The cast relies on sym being the leading part of a larger elf_symbol, so it holds only for
  // symbols made by an ELF reader. st_info and version are read through it, the rest through the
  // generic pointer.
  const elf_symbol *es = reinterpret_cast<const elf_symbol *>(sym);
  oxl_print_symbol_vandf(abfd, stdout, sym);
  printf(" %c %-10s type=%u", oxl_decode_symclass(sym), sym->section ? sym->section->name : "(none)",
         elf_st_type(es->internal_elf_sym.st_info));
  if (sym->flags & SYM_DYNAMIC) printf(" ver=%u", es->version);
  printf(" %s\n", sym->name);
  if (vector_styles) print_styles(abfd, sym);
}

// Callers must test count before using the vector: it stays -1 when the size bound fails, and
// takes the negative result when the reading itself fails.
std::vector<oxl_symbol *> read_table(oxl *abfd, bool dynamic, long *count) {
  long size = dynamic ? oxl_get_dynamic_symtab_upper_bound(abfd) : oxl_get_symtab_upper_bound(abfd);
  *count = -1;
  if (size < 0) return {};
  // The bound is in bytes, so it is divided into pointer slots and one is added. With 8-byte
  // pointers a bound of 32 gives 5 slots, and a bound of 0 still gives data() a real slot to point
  // at.
  std::vector<oxl_symbol *> syms(size_t(size) / sizeof(oxl_symbol *) + 1);
  *count = dynamic ? oxl_canonicalize_dynamic_symtab(abfd, syms.data()) : oxl_canonicalize_symtab(abfd, syms.data());
  return syms;
}

void print_reloc(oxl_reloc_entry *r) {
  // An unknown type has no howto: say so and go on.
  const char *type = r->howto ? (r->howto->name ? r->howto->name : "(unnamed)") : "(unknown type)";
  oxl_symbol *s = r->sym_ptr_ptr ? *r->sym_ptr_ptr : nullptr;
  // The addend is narrowed to a signed 32-bit number, so 0xfffffffc prints as -4, and the plus
  // flag gives a zero addend as +0.
  printf("  %08x %-20s %s%+d\n", unsigned(r->address), type, s ? s->name : "(none)", int32_t(r->addend));
}

void print_dynamic_relocs(oxl *abfd, oxl_symbol **dsyms) {
  long size = oxl_get_dynamic_reloc_upper_bound(abfd);
  if (size < 0) return;
  std::vector<oxl_reloc_entry *> rels(size_t(size) / sizeof(oxl_reloc_entry *) + 1);
  long n = oxl_canonicalize_dynamic_reloc(abfd, rels.data(), dsyms);
  if (n < 0) {
    printf("dynamic relocations: %s\n", oxl_errmsg(oxl_get_error()));
    return;
  }
  printf("dynamic relocations (%ld):\n", n);
  for (long i = 0; i < n; i++) print_reloc(rels[size_t(i)]);
}

void print_relocs(oxl *abfd, oxl_symbol **syms) {
  for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
    if (!(sec->flags & SEC_RELOC)) continue;
    long size = oxl_get_reloc_upper_bound(abfd, sec);
    // A failure in one section, here or in the reading below, skips only that section, so the
    // later ones are still listed.
    if (size < 0) continue;
    std::vector<oxl_reloc_entry *> rels(size_t(size) / sizeof(oxl_reloc_entry *) + 1);
    long n = oxl_canonicalize_reloc(abfd, sec, rels.data(), syms);
    if (n < 0) {
      printf("relocations of %s: %s\n", sec->name, oxl_errmsg(oxl_get_error()));
      continue;
    }
    printf("relocations of %s (%ld):\n", sec->name, n);
    for (long i = 0; i < n; i++) print_reloc(rels[size_t(i)]);
  }
}

void print_maps(oxl *abfd) {
  // This call has to come first, since the loop below only reads the map entries each section
  // already carries.
  oxl_elf32_arm_init_maps(abfd);
  for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
    arm_elf_section_data *d = get_arm_elf_section_data(sec);
    if (!d || d->map_count == 0) continue;
    // Sorts the section's own array in place, so the printed order is the comparator's and not the
    // order in which entries were added.
    qsort(d->map_entries, d->map_count, sizeof(arm_map_entry), elf32_arm_compare_mapping);
    printf("map of %s:", sec->name);
    for (unsigned int i = 0; i < d->map_count; i++)
      printf(" %c@%x", d->map_entries[i].kind, unsigned(d->map_entries[i].address));
    printf("\n");
  }
}

} // namespace

int main(int argc, char **argv) {
  bool relocs = false, maps = false;
  int i = 1;
  // Options end at the first argument without a leading dash. In "-r a.o -m" the last word is
  // therefore taken as a file name, and a lone "-" gets the usage message.
  for (; i < argc && argv[i][0] == '-'; i++) {
    if (strcmp(argv[i], "-r") == 0) relocs = true;
    else if (strcmp(argv[i], "-m") == 0) maps = true;
    else if (strcmp(argv[i], "-p") == 0) vector_styles = true;
    else {
      fprintf(stderr, "usage: oxl-syms [-r] [-m] [-p] FILE...\n");
      return 2;
    }
  }
  int status = 0;
  for (; i < argc; i++) {
    oxl *abfd = oxl_openr(argv[i], nullptr);
    if (!abfd || !oxl_check_format(abfd, oxl_object)) {
      printf("%s: %s\n", argv[i], oxl_errmsg(oxl_get_error()));
      // Closing comes after the message, so the error printed is the one left by the open or the
      // format check. A failed open leaves nothing to close.
      if (abfd) oxl_close(abfd);
      status = 1;
      continue;
    }
    printf("%s:\n", argv[i]);
    long count;
    std::vector<oxl_symbol *> syms = read_table(abfd, false, &count);
    if (count < 0) printf("symbols: %s\n", oxl_errmsg(oxl_get_error()));
    else {
      printf("symbols (%ld):\n", count);
      for (long k = 0; k < count; k++) print_symbol(abfd, syms[size_t(k)]);
    }
    long dcount;
    std::vector<oxl_symbol *> dsyms = read_table(abfd, true, &dcount);
    if (dcount >= 0) {
      printf("dynamic symbols (%ld):\n", dcount);
      for (long k = 0; k < dcount; k++) print_symbol(abfd, dsyms[size_t(k)]);
    }
    // Relocations name their symbols through the table passed in, so they are printed only when
    // that table was read, and while its vector is still alive.
    if (relocs && count >= 0) print_relocs(abfd, syms.data());
    if (relocs && dcount >= 0) print_dynamic_relocs(abfd, dsyms.data());
    if (maps) print_maps(abfd);
    oxl_close(abfd);
  }
  return status;
}
