// Symbols: the generic symbol operations, symbol classes and the
// value-and-flags printout.
#include <cstdlib>
#include <cstring>

#include "oxl/internal.h"

oxl_symbol *_oxl_generic_make_empty_symbol(oxl *abfd) {
  oxl_symbol *new_symbol = static_cast<oxl_symbol *>(oxl_zalloc(abfd, sizeof(oxl_symbol)));
  if (new_symbol) new_symbol->owner = abfd;
  return new_symbol;
}

long _oxl_generic_read_minisymbols(oxl *abfd, bool dynamic, void **minisymsp, unsigned int *sizep) {
  long storage = dynamic ? abfd->target->get_dynamic_symtab_upper_bound(abfd)
                         : abfd->target->get_symtab_upper_bound(abfd);
  if (storage < 0) goto error_return;
  if (storage == 0) return 0;
  {
    oxl_symbol **syms = static_cast<oxl_symbol **>(oxl_malloc(size_t(storage)));
    if (!syms) goto error_return;
    long symcount = dynamic ? abfd->target->canonicalize_dynamic_symtab(abfd, syms)
                            : abfd->target->canonicalize_symtab(abfd, syms);
    if (symcount < 0) {
      free(syms);
      goto error_return;
    }
    *minisymsp = syms;
    *sizep = sizeof(oxl_symbol *);
    return symcount;
  }
error_return:
  oxl_set_error(oxl_error_no_symbols);
  return -1;
}

oxl_symbol *_oxl_generic_minisymbol_to_symbol(oxl *, bool, const void *minisym, oxl_symbol *) {
  return *static_cast<oxl_symbol *const *>(minisym);
}

bool oxl_set_symtab(oxl *abfd, oxl_symbol **location, unsigned int symcount) {
  if (abfd->format != oxl_object || abfd->direction == read_direction || abfd->direction == both_direction) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  abfd->symbols = location;
  abfd->symbol_count = symcount;
  return true;
}

bool oxl_is_local_label(oxl *abfd, oxl_symbol *sym) {
  if (sym->flags & (SYM_GLOBAL | SYM_WEAK | SYM_FILE | SYM_SECTION_SYM)) return false;
  if (!sym->name) return false;
  return abfd->target->is_local_label_name(abfd, sym->name);
}

namespace {

struct section_to_type {
  const char *section;
  char type;
};

// Section-name prefixes and their class letters, tried in order.
const section_to_type stt[] = {
    {".bss", 'b'},    {"code", 't'},   {".data", 'd'},   {"*DEBUG*", 'N'}, {".debug", 'N'},
    {".drectve", 'i'}, {".edata", 'e'}, {".fini", 't'},   {".idata", 'i'},  {".init", 't'},
    {".pdata", 'p'},  {".rdata", 'r'}, {".rodata", 'r'}, {".sbss", 's'},   {".scommon", 'c'},
    {".sdata", 'g'},  {".text", 't'},  {"vars", 'd'},    {"zerovars", 'b'}, {nullptr, 0},
};

char coff_section_type(const char *s) {
  for (const section_to_type *t = stt; t->section; t++)
    if (strncmp(s, t->section, strlen(t->section)) == 0) return t->type;
  return '?';
}

char decode_section_type(const oxl_section *section) {
  if (section->flags & SEC_CODE) return 't';
  if (section->flags & SEC_DATA) {
    if (section->flags & SEC_READONLY) return 'r';
    if (section->flags & SEC_SMALL_DATA) return 'g';
    return 'd';
  }
  if (!(section->flags & SEC_HAS_CONTENTS)) {
    if (section->flags & SEC_SMALL_DATA) return 's';
    return 'b';
  }
  if (section->flags & SEC_DEBUGGING) return 'N';
  if ((section->flags & SEC_HAS_CONTENTS) && (section->flags & SEC_READONLY)) return 'n';
  return '?';
}

} // namespace

int oxl_decode_symclass(oxl_symbol *symbol) {
  if (symbol->section && oxl_is_com_section(symbol->section)) return 'C';
  if (oxl_is_und_section(symbol->section)) {
    if (symbol->flags & SYM_WEAK) return (symbol->flags & SYM_OBJECT) ? 'v' : 'w';
    return 'U';
  }
  if (oxl_is_ind_section(symbol->section)) return 'I';
  if (symbol->flags & SYM_INDIRECT_FUNCTION) return 'i';
  if (symbol->flags & SYM_WEAK) return (symbol->flags & SYM_OBJECT) ? 'V' : 'W';
  if (symbol->flags & SYM_UNIQUE) return 'u';
  if (!(symbol->flags & (SYM_GLOBAL | SYM_LOCAL))) return '?';
  char c;
  if (oxl_is_abs_section(symbol->section)) c = 'a';
  else if (symbol->section) {
    c = coff_section_type(symbol->section->name);
    if (c == '?') c = decode_section_type(symbol->section);
  } else
    return '?';
  if (symbol->flags & SYM_GLOBAL) c = char(c - 'a' + 'A');
  return c;
}

bool oxl_is_undefined_symclass(int symclass) { return symclass == 'U' || symclass == 'w' || symclass == 'v'; }

void oxl_symbol_info(oxl_symbol *symbol, oxl_syminfo *ret) {
  ret->type = char(oxl_decode_symclass(symbol));
  if (oxl_is_undefined_symclass(ret->type)) ret->value = 0;
  else ret->value = symbol->value + symbol->section->vma;
  ret->name = symbol->name;
}

void oxl_print_symbol_vandf(oxl *abfd, void *arg, oxl_symbol *symbol) {
  FILE *file = static_cast<FILE *>(arg);
  uint32_t type = symbol->flags;
  if (symbol->section) oxl_fprintf_vma(abfd, file, symbol->value + symbol->section->vma);
  else oxl_fprintf_vma(abfd, file, symbol->value);
  fprintf(file, " %c%c%c%c%c%c%c",
          ((type & SYM_LOCAL) ? ((type & SYM_GLOBAL) ? '!' : 'l')
                              : ((type & SYM_GLOBAL) ? 'g' : ((type & SYM_UNIQUE) ? 'u' : ' '))),
          (type & SYM_WEAK) ? 'w' : ' ', (type & SYM_CONSTRUCTOR) ? 'C' : ' ', (type & SYM_WARNING) ? 'W' : ' ',
          (type & SYM_INDIRECT) ? 'I' : (type & SYM_INDIRECT_FUNCTION) ? 'i' : ' ',
          (type & SYM_DEBUGGING) ? 'd' : (type & SYM_DYNAMIC) ? 'D' : ' ',
          ((type & SYM_FUNCTION) ? 'F' : ((type & SYM_FILE) ? 'f' : ((type & SYM_OBJECT) ? 'O' : ' '))));
}

long oxl_get_symtab_upper_bound(oxl *abfd) { return abfd->target->get_symtab_upper_bound(abfd); }
long oxl_canonicalize_symtab(oxl *abfd, oxl_symbol **location) {
  return abfd->target->canonicalize_symtab(abfd, location);
}
long oxl_get_dynamic_symtab_upper_bound(oxl *abfd) { return abfd->target->get_dynamic_symtab_upper_bound(abfd); }
long oxl_canonicalize_dynamic_symtab(oxl *abfd, oxl_symbol **location) {
  return abfd->target->canonicalize_dynamic_symtab(abfd, location);
}
oxl_symbol *oxl_make_empty_symbol(oxl *abfd) { return abfd->target->make_empty_symbol(abfd); }
bool oxl_is_target_special_symbol(oxl *abfd, oxl_symbol *sym) {
  return abfd->target->is_target_special_symbol(abfd, sym);
}
bool oxl_find_nearest_line(oxl *abfd, oxl_section *sec, oxl_symbol **syms, oxl_vma off, const char **file,
                           const char **func, unsigned int *line) {
  return abfd->target->find_nearest_line(abfd, sec, syms, off, file, func, line);
}
bool oxl_find_inliner_info(oxl *abfd, const char **file, const char **func, unsigned int *line) {
  return abfd->target->find_inliner_info(abfd, file, func, line);
}
const reloc_howto *oxl_reloc_type_lookup(oxl *abfd, int code) { return abfd->target->reloc_type_lookup(abfd, code); }
