// oxl-probe: prints, for each file named, what the object-file library
// recognised: format, vector, architecture, file flags, header flags,
// sections and build attributes.  A test tool; not installed.
//
//   oxl-probe [-t TARGET] [--private] FILE...
//
// The ELF header flags are printed always; --private prints the whole of
// the format's private data (program headers, dynamic section, versions)
// before them.
#include <cstdlib>
#include <cstring>

#include "oxl/elf.h"
#include "oxl/oxl.h"

namespace {

const char *program = "oxl-probe";
bool print_private = false;

// The private data of an ELF file: all of it, or only from the header
// flags on.
void print_private_data(oxl *abfd) {
  if (print_private) {
    oxl_print_private_oxl_data(abfd, stdout);
    return;
  }
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  if (!f) return;
  oxl_print_private_oxl_data(abfd, f);
  fclose(f);
  const char *flags = text ? strstr(text, "private flags = ") : nullptr;
  if (flags) fputs(flags, stdout);
  free(text);
}

struct flag_name {
  uint32_t bit;
  const char *name;
};

const flag_name file_flags[] = {
    {HAS_RELOCS, "HAS_RELOCS"}, {EXECUTABLE, "EXECUTABLE"}, {HAS_LINENO, "HAS_LINENO"}, {HAS_DEBUG, "HAS_DEBUG"},
    {HAS_SYMBOLS, "HAS_SYMBOLS"}, {HAS_LOCALS, "HAS_LOCALS"}, {DYNAMIC, "DYNAMIC"}, {WP_TEXT, "WP_TEXT"},
    {DEMAND_PAGED, "DEMAND_PAGED"}, {0, nullptr}};

const flag_name section_flags[] = {
    {SEC_ALLOC, "ALLOC"},         {SEC_LOAD, "LOAD"},           {SEC_RELOC, "RELOC"},
    {SEC_READONLY, "READONLY"},   {SEC_CODE, "CODE"},           {SEC_DATA, "DATA"},
    {SEC_ROM, "ROM"},             {SEC_CONSTRUCTOR, "CONSTRUCTOR"}, {SEC_HAS_CONTENTS, "CONTENTS"},
    {SEC_NEVER_LOAD, "NEVER_LOAD"}, {SEC_THREAD_LOCAL, "THREAD_LOCAL"}, {SEC_IS_COMMON, "IS_COMMON"},
    {SEC_DEBUGGING, "DEBUGGING"}, {SEC_IN_MEMORY, "IN_MEMORY"}, {SEC_EXCLUDE, "EXCLUDE"},
    {SEC_LINK_ONCE, "LINK_ONCE"}, {SEC_MERGE, "MERGE"}, {SEC_STRINGS, "STRINGS"},
    {SEC_GROUP, "GROUP"},         {0, nullptr}};

void print_flags(uint32_t value, const flag_name *names) {
  bool first = true;
  for (const flag_name *f = names; f->name; f++)
    if (value & f->bit) {
      printf("%s%s", first ? "" : ", ", f->name);
      first = false;
    }
}

void print_attributes(oxl *abfd) {
  elf_file_data *t = elf_tdata(abfd);
  static const char *const vendors[2] = {"processor", "zuk"};
  for (int vendor = 0; vendor < 2; vendor++) {
    for (int tag = 4; tag < NUM_KNOWN_OBJ_ATTRIBUTES; tag++) {
      const obj_attribute &a = t->known_attributes[vendor][tag];
      if (!a.type) continue;
      printf("  %s tag %d:", vendors[vendor], tag);
      if (a.type & ATTR_TYPE_FLAG_INT_VAL) printf(" %u", a.i);
      if (a.type & ATTR_TYPE_FLAG_STR_VAL) printf(" \"%s\"", a.s ? a.s : "");
      printf("\n");
    }
    for (obj_attribute_list *l = t->other_attributes[vendor]; l; l = l->next) {
      printf("  %s tag %u:", vendors[vendor], l->tag);
      if (l->attr.type & ATTR_TYPE_FLAG_INT_VAL) printf(" %u", l->attr.i);
      if (l->attr.type & ATTR_TYPE_FLAG_STR_VAL) printf(" \"%s\"", l->attr.s ? l->attr.s : "");
      printf("\n");
    }
  }
}

int probe(const char *name, const char *target) {
  oxl *abfd = oxl_openr(name, target);
  if (!abfd) {
    fprintf(stderr, "%s: %s: %s\n", program, name, oxl_errmsg(oxl_get_error()));
    return 1;
  }
  char **matching = nullptr;
  if (!oxl_check_format_matches(abfd, oxl_object, &matching)) {
    fprintf(stderr, "%s: %s: %s", program, name, oxl_errmsg(oxl_get_error()));
    if (matching) {
      fprintf(stderr, ": matching formats:");
      for (char **m = matching; *m; m++) fprintf(stderr, " %s", *m);
      free(matching);
    }
    fprintf(stderr, "\n");
    oxl_close(abfd);
    return 1;
  }
  printf("%s:\n", name);
  printf("format: %s\n", oxl_format_string(abfd->format));
  printf("vector: %s\n", abfd->target->name);
  printf("architecture: %s\n", oxl_printable_name(abfd));
  printf("file flags: 0x%08x: ", unsigned(abfd->flags));
  print_flags(abfd->flags, file_flags);
  printf("\nstart address: 0x%08lx\n", static_cast<unsigned long>(abfd->start_address));
  if (abfd->target->flavour == oxl_target_elf_flavour) print_private_data(abfd);
  printf("sections: %u\n", abfd->section_count);
  printf("Idx Name                 VMA      LMA      Size     File off Algn  Flags\n");
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    printf("%3u %-20s %08lx %08lx %08lx %08llx 2**%-2u ", s->index, s->name, static_cast<unsigned long>(s->vma),
           static_cast<unsigned long>(s->lma), static_cast<unsigned long>(s->size),
           static_cast<unsigned long long>(s->file_position), s->alignment_power);
    print_flags(s->flags, section_flags);
    switch (s->flags & SEC_LINK_DUPLICATES) {
    case SEC_LINK_DUPLICATES_ONE_ONLY: printf(", ONE_ONLY"); break;
    case SEC_LINK_DUPLICATES_SAME_SIZE: printf(", SAME_SIZE"); break;
    case SEC_LINK_DUPLICATES_SAME_CONTENTS: printf(", SAME_CONTENTS"); break;
    }
    if (abfd->target->flavour == oxl_target_elf_flavour) {
      elf_section_data *d = elf_section_data_of(s);
      if (d->group.name && d->next_in_group) printf(" [group %s]", d->group.name);
      if ((s->flags & SEC_GROUP) && d->next_in_group) printf(" [first member %s]", d->next_in_group->name);
      if (d->linked_to) printf(" [linked to %s]", d->linked_to->name);
      if (s->reloc_count) printf(" [%u relocs]", s->reloc_count);
    }
    printf("\n");
  }
  if (abfd->target->flavour == oxl_target_elf_flavour) {
    printf("attributes:\n");
    print_attributes(abfd);
  }
  oxl_close(abfd);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  oxl_set_error_program_name(program);
  const char *target = nullptr;
  int status = 0;
  int i = 1;
  for (;;) {
    if (i + 1 < argc && strcmp(argv[i], "-t") == 0) {
      target = argv[i + 1];
      i += 2;
    } else if (i < argc && strcmp(argv[i], "--private") == 0) {
      print_private = true;
      i++;
    } else {
      break;
    }
  }
  if (i >= argc) {
    fprintf(stderr, "usage: %s [-t TARGET] [--private] FILE...\n", program);
    return 2;
  }
  for (; i < argc; i++) status |= probe(argv[i], target);
  return status;
}
