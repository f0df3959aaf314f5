// INTERIM: the symbol lookups and line queries of the symbol store that
// the location decoder and the listing use, in the shape of their real
// interfaces and with their plain behaviour, until the store's own land
// (weak: the store's definitions replace them).
#ifndef KVT_SOURCE_SYMTAB_INTERIM_H
#define KVT_SOURCE_SYMTAB_INTERIM_H

#include "kvt/symtab/symtab.h"

struct block;

struct symtab *lookup_symtab(const char *name);
struct symbol *lookup_symbol(const char *name, const struct block *block, domain_enum domain,
                             int *is_a_field_of_this);
struct symbol *lookup_symbol_in_language(const char *name, const struct block *block,
                                         domain_enum domain, enum language lang,
                                         int *is_a_field_of_this);
struct symbol *lookup_block_symbol(const struct block *block, const char *name,
                                   domain_enum domain);
symtab_and_line find_function_start_sal(struct symbol *sym, int funfirstline);
void skip_prologue_sal(symtab_and_line *sal);
struct symtab *find_line_symtab(struct symtab *symtab, int line, int *index, int *exact_match);
int find_line_pc(struct symtab *symtab, int line, CORE_ADDR *pc);
int find_line_pc_range(symtab_and_line sal, CORE_ADDR *startptr, CORE_ADDR *endptr);
const char *main_name(void);

#endif
