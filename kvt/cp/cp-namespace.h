// C++ namespaces: the imports (using directives, using declarations and
// namespace aliases) and scopes that the symbol readers record for blocks,
// and the lookups that follow them.
#ifndef KVT_CP_CP_NAMESPACE_H
#define KVT_CP_CP_NAMESPACE_H

#include "kvt/symtab/block.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "libmerrow/objalloc.h"

// One namespace import attached to a block: a using directive (the whole
// of IMPORT_SRC imported into IMPORT_DEST), a namespace alias (ALIAS
// standing for IMPORT_SRC), or a using declaration (DECLARATION of
// IMPORT_SRC, visible in IMPORT_DEST as ALIAS when given).
struct using_direct {
  const char *import_src;
  const char *import_dest; // "" for the global namespace
  const char *alias;
  const char *declaration;
  struct using_direct *next;
  // Set while a lookup applies this import, so that cycles end.
  int searched;
};

// Recording, for the symbol readers.
void cp_set_block_scope(const struct symbol *symbol, struct block *block, objalloc *obstack,
                        const char *processing_current_prefix, int processing_has_namespace_info);
void cp_add_using_directive(const char *dest, const char *src, const char *alias,
                            const char *declaration, objalloc *obstack);
void cp_scan_for_anonymous_namespaces(const struct symbol *symbol);
int cp_is_anonymous(const char *namespace_name);
// Records the namespace prefixes of NAME as possible namespaces of
// OBJFILE, the last resort of variable lookups.
void cp_check_possible_namespace_symbols(const char *name, struct objfile *objfile);

// Namespace-aware lookups; null when nothing is found.
struct symbol *cp_lookup_symbol_nonlocal(const char *name, struct block *block,
                                         enum domain_enum domain);
struct symbol *cp_lookup_symbol_namespace(const char *scope, const char *name,
                                          struct block *block, enum domain_enum domain);
struct symbol *cp_lookup_symbol_imports(const char *scope, const char *name, struct block *block,
                                        enum domain_enum domain, int declaration_only,
                                        int search_parents);
struct symbol *cp_lookup_symbol_imports_or_template(const char *scope, const char *name,
                                                    struct block *block,
                                                    enum domain_enum domain);

// The type named NESTED_NAME inside class, union or namespace
// PARENT_TYPE, or null.
struct type *cp_lookup_nested_type(struct type *parent_type, const char *nested_name,
                                   struct block *block);
// A complete structure type NAME, also inside the selected block's
// enclosing namespaces; null when there is none.
struct type *cp_lookup_transparent_type(const char *name);

#endif
