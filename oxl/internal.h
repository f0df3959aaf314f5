// Declarations shared by the library's own sources and not offered to its
// users.
#ifndef OXL_INTERNAL_H
#define OXL_INTERNAL_H

#include <libintl.h>

#include "oxl/oxl.h"
#include "oxl/pool.h"

#define _(s) dgettext("oxl", s)
#define N_(s) s

// Version text of the library's assertion and abort reports.
extern const char oxl_version_text[];

// The entry of a file's section table: the hash part, then the section.
struct section_hash_entry {
  oxl_hash_entry root;
  oxl_section section;
};

// Process-wide counters of record and section ids.
extern unsigned int _oxl_id_counter;
extern unsigned int _oxl_reserved_id_counter;
extern unsigned int _oxl_use_reserved_id;
extern unsigned int _oxl_section_id;

// The heap blocks of the record's demangler entry (wired to the utility
// library's demangler when it is there).
char *_oxl_call_demangler(const char *name, int options);

// Descriptor cache internals.
FILE *_oxl_cache_stream(oxl *, int flags);
void _oxl_cache_forget(oxl *);

// Fills every operation slot of a vector with a routine that refuses with
// "Invalid operation"; back ends then install their own.
void _oxl_target_fill_refusing(oxl_target *);

// Releases the whole-file mapping of oxl_section_view.
void _oxl_release_view(oxl *);

#endif
