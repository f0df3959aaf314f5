// INTERIM: see interim-symtab.h.  Weak: the real definition, when its
// module lands, takes the place.
#include "kvt/frame/interim-symtab.h"

#include "kvt/ui-file.h"

#define KVT_INTERIM __attribute__((weak))

KVT_INTERIM void fprintf_symbol_filtered(ui_file *stream, const char *name, enum language, int) {
  fputs_filtered(name, stream);
}
