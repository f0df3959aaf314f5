// INTERIM: the parts of the symbol store's neighbours that are not built
// yet, in the shape of their real interfaces and with the
// least behaviour loading and lookups need.  Each goes when its module lands.
#ifndef KVT_SYMTAB_INTERIM_H
#define KVT_SYMTAB_INTERIM_H

#include "kvt/symtab/minsyms.h"

// The current language's number (the language module answers this when it
// lands): C until then.
enum language symtab_interim_current_language(void);
// Types as the language's type printer will show them (the type's name,
// then VARSTRING), and the names of languages, until the language module
// lands.
struct type;
struct ui_file;
void symtab_interim_print_type(struct type *type, const char *varstring, struct ui_file *stream,
                               int show);
const char *symtab_interim_language_name(enum language lang);



#endif
