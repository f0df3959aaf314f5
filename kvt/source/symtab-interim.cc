// INTERIM: see symtab-interim.h.
#include "kvt/source/symtab-interim.h"

#include "kvt/arch/kvtarch.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/target/progspace.h"
#include "libmerrow/filenames.h"

// Answers symbol, file and line queries by walking the loaded symtabs directly, with no index or
// cache. Name lookups all end in lookup_block_symbol, tried first on the enclosing blocks and then
// on the file-level blocks. Line lookups end in find_line_common, whose result find_line_symtab
// widens to other symtabs of the same file name before find_line_pc turns it into an address. Each
// definition is weak, so a strong one of the same name wins at link time.
#define KVT_INTERIM __attribute__((weak))

// Full names are compared across every symtab before base names get a turn, so an exact path beats
// an earlier file that merely shares its last part. A name with a directory in it skips the second
// pass.
KVT_INTERIM symtab *lookup_symtab(const char *name) {
  objfile *objfile;
  symtab *s;
  ALL_SYMTABS(objfile, s) {
    if (filename_cmp(name, s->filename) == 0)
      return s;
  }
  if (lbasename(name) == name)
    ALL_SYMTABS(objfile, s) {
      if (filename_cmp(lbasename(s->filename), name) == 0)
        return s;
    }
  return nullptr;
}

// In a function's block an argument match is held back while the search goes on, so a local of the
// same name wins over it. With arguments alone, the last one found is returned.
KVT_INTERIM symbol *lookup_block_symbol(const block *block, const char *name,
                                        domain_enum domain) {
  dict_iterator iter;
  symbol *found_arg = nullptr;
  for (symbol *sym = dict_iter_name_first(BLOCK_DICT(block), name, &iter); sym != nullptr;
       sym = dict_iter_name_next(name, &iter)) {
    if (!symbol_matches_domain(static_cast<enum language>(SYMBOL_LANGUAGE(sym)),
                               static_cast<domain_enum>(SYMBOL_DOMAIN(sym)), domain))
      continue;
    if (BLOCK_FUNCTION(block) == nullptr || !SYMBOL_IS_ARGUMENT(sym))
      return sym;
    found_arg = sym;
  }
  return found_arg;
}

KVT_INTERIM symbol *lookup_symbol_in_language(const char *name, const block *block,
                                              domain_enum domain, enum language,
                                              int *is_a_field_of_this) {
  if (is_a_field_of_this != nullptr)
    *is_a_field_of_this = 0;
  for (const struct block *b = block; b != nullptr; b = BLOCK_SUPERBLOCK(b)) {
    symbol *sym = lookup_block_symbol(b, name, domain);
    if (sym != nullptr)
      return sym;
  }
  objfile *objfile;
  symtab *s;
  // The block index is the outer loop, so a global symbol in a late file beats a static one in an
  // early file.
  for (int i = GLOBAL_BLOCK; i <= STATIC_BLOCK; i++)
    ALL_PRIMARY_SYMTABS(objfile, s) {
      symbol *sym = lookup_block_symbol(BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), i), name, domain);
      if (sym != nullptr)
        return sym;
    }
  return nullptr;
}

KVT_INTERIM symbol *lookup_symbol(const char *name, const block *block, domain_enum domain,
                                  int *is_a_field_of_this) {
  return lookup_symbol_in_language(name, block, domain, language_c, is_a_field_of_this);
}

KVT_INTERIM void skip_prologue_sal(symtab_and_line *sal) {
  if (sal->explicit_pc)
    return;
  obj_section *section = sal->section;
  objfile *objf = section != nullptr ? section->objfile : nullptr;
  if (objf == nullptr && sal->symtab != nullptr)
    objf = sal->symtab->objfile;
  if (objf == nullptr || objf->arch == nullptr)
    return;
  CORE_ADDR pc = kvtarch_skip_prologue(objf->arch, sal->pc);
  symtab_and_line start = find_pc_sect_line(pc, section, 0);
  // A prologue that ends inside a line moves to the next line.
  if (start.line != 0 && start.pc != pc && start.end != 0) {
    pc = start.end;
    start = find_pc_sect_line(pc, section, 0);
  }
  // The address may move forward but not back; a prologue end at or before the given address
  // leaves the sal untouched.
  if (sal->pc >= pc)
    return;
  sal->pc = pc;
  sal->section = section;
  // A line the user gave is kept as typed, although the address has moved past the prologue.
  if (sal->explicit_line)
    return;
  sal->symtab = start.symtab;
  sal->line = start.line;
  sal->end = start.end;
}

KVT_INTERIM symtab_and_line find_function_start_sal(symbol *sym, int funfirstline) {
  fixup_symbol_section(sym, nullptr);
  CORE_ADDR start = BLOCK_START(SYMBOL_BLOCK_VALUE(sym));
  symtab_and_line sal = find_pc_sect_line(start, SYMBOL_OBJ_SECTION(sym), 0);
  // The line entry begins before the function, so it belongs to earlier code; a bare address
  // without a line replaces it.
  if (sal.pc < start) {
    init_sal(&sal);
    sal.pspace = current_program_space;
    sal.pc = start;
    sal.section = SYMBOL_OBJ_SECTION(sym);
  }
  if (funfirstline)
    skip_prologue_sal(&sal);
  return sal;
}

static int find_line_common(linetable *l, int lineno, int *exact_match) {
  *exact_match = 0;
  if (l == nullptr || lineno <= 0)
    return -1;
  int best_index = -1, best = 0;
  for (int i = 0; i < l->nitems; i++) {
    linetable_entry *item = &l->item[i];
    if (item->line == lineno) {
      *exact_match = 1;
      return i;
    }
    if (item->line > lineno && (best == 0 || item->line < best)) {
      best = item->line;
      best_index = i;
    }
  }
  return best_index;
}

KVT_INTERIM symtab *find_line_symtab(symtab *s, int line, int *index, int *exact_match) {
  int exact = 0;
  int best_index = find_line_common(LINETABLE(s), line, &exact);
  symtab *best_symtab = best_index >= 0 ? s : nullptr;
  if (!exact) {
    int best = best_index >= 0 ? LINETABLE(s)->item[best_index].line : 0;
    objfile *objfile;
    symtab *s1;
    ALL_SYMTABS(objfile, s1) {
      if (s1 == s || filename_cmp(s->filename, s1->filename) != 0)
        continue;
      int e;
      int ind = find_line_common(LINETABLE(s1), line, &e);
      if (ind < 0)
        continue;
      if (e) {
        best_index = ind;
        best_symtab = s1;
        exact = 1;
        break;
      }
      // Strictly smaller, so on a tie the symtab passed in keeps its place.
      if (best == 0 || LINETABLE(s1)->item[ind].line < best) {
        best = LINETABLE(s1)->item[ind].line;
        best_index = ind;
        best_symtab = s1;
      }
    }
  }
  if (index != nullptr)
    *index = best_index;
  if (exact_match != nullptr)
    *exact_match = exact;
  return best_symtab;
}

KVT_INTERIM int find_line_pc(symtab *s, int line, CORE_ADDR *pc) {
  *pc = 0;
  if (s == nullptr)
    return 0;
  int ind;
  s = find_line_symtab(s, line, &ind, nullptr);
  if (s == nullptr)
    return 0;
  *pc = LINETABLE(s)->item[ind].pc;
  return 1;
}

KVT_INTERIM int find_line_pc_range(symtab_and_line sal, CORE_ADDR *startptr, CORE_ADDR *endptr) {
  CORE_ADDR startaddr = sal.pc;
  if (startaddr == 0 && !find_line_pc(sal.symtab, sal.line, &startaddr))
    return 0;
  // When the address belongs to another line, start and end come out equal: an empty range.
  symtab_and_line found = find_pc_sect_line(startaddr, sal.section, 0);
  *startptr = found.pc;
  *endptr = found.line != sal.line ? found.pc : found.end;
  return 1;
}
