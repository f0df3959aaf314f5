// INTERIM: the Objective-C method search, which no module of this system
// provides, in the shape of its real interface.
#ifndef KVT_SOURCE_SOURCE_INTERIM_H
#define KVT_SOURCE_SOURCE_INTERIM_H

struct symtab;
struct block;
struct symbol;

namespace source_interim {
// The Objective-C methods and selectors METHOD names: none, as no
// Objective-C support is built.  With SYMS, fills it and returns the text
// after the specification.
char *find_imps(struct symtab *symtab, struct block *block, char *method, struct symbol **syms,
                unsigned int *nsym, unsigned int *ndebug);
} // namespace source_interim

#endif
