// Comparing two open files as the library reads them: header, program
// headers, attributes, sections (name, flags, addresses, size, alignment,
// ELF type and flags, links, groups, contents), symbols (section symbols
// only by presence, since a written object has one for every section) and
// relocations.  File positions count only for allocated sections of
// executables, whose layout a copy keeps.
#ifndef OXL_COPY_COMPARE_H
#define OXL_COPY_COMPARE_H

#include <string>
#include <vector>

#include "oxl/oxl.h"

// True when nothing differs; else OUT lists the differences.
bool compare_files(oxl *a, oxl *b, std::vector<std::string> *out);

#endif
