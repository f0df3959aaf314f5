// The format-independent COFF layer that a COFF target vector would plug
// into its slots.  No vector of this system is COFF, so only the comdat
// lookup runs (for every section the link code merges).
#ifndef OXL_COFF_H
#define OXL_COFF_H

#include "oxl/oxl.h"

// The comdat record of a COFF section.
struct coff_comdat_info {
  const char *name;
  long symbol;
};

// The COFF data of a section (its format_data in a COFF file).
struct coff_section_tdata {
  coff_comdat_info *comdat;
};

coff_comdat_info *oxl_coff_get_comdat_section(oxl *, oxl_section *);
bool _oxl_coff_is_local_label_name(oxl *, const char *name);
// The section of a COFF section number: absolute for -1 and -2, undefined
// for 0 and for a number no section has; sections are numbered from 1
// in file order.
oxl_section *coff_section_from_oxl_index(oxl *, int section_index);
// A pool copy of a text that need not be terminated, cut at maxlen.
char *copy_name(oxl *, const char *name, size_t maxlen);

#endif
