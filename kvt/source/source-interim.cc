// INTERIM: see source-interim.h.
#include "kvt/source/source-interim.h"

namespace source_interim {

// Sets both counts to zero and returns METHOD unmoved, whatever symtab or block is given.
char *find_imps(struct symtab *, struct block *, char *method, struct symbol **,
                unsigned int *nsym, unsigned int *ndebug) {
  *nsym = 0;
  *ndebug = 0;
  return method;
}

} // namespace source_interim
