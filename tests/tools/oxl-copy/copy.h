// Copying one open object or core file into another through the object-file
// library's copy operations, as a copying tool does: the output gets the
// input's sections (less those dropped, some perhaps moved), symbols,
// relocations, contents and private data.
#ifndef OXL_COPY_COPY_H
#define OXL_COPY_COPY_H

#include <string>
#include <vector>

#include "oxl/oxl.h"

struct copy_options {
  // Sections not copied; symbols and relocations in them go too.
  std::vector<std::string> remove;
  // Sections given a new address (and load address).
  struct move {
    std::string name;
    oxl_vma address;
  };
  std::vector<move> moves;
};

// IBFD is open for reading with its format checked; OBFD is open for
// writing (to a file or in memory) with no format yet.  Everything the
// output points to lives in its pool, so IBFD must stay open until OBFD is
// closed.  On failure ERROR says why, in the library's words.
bool copy_file(oxl *ibfd, oxl *obfd, const copy_options &options, std::string *error);

// Lets go of an output whose copy or writing failed, without writing it.
void discard_output(oxl *obfd);

#endif
