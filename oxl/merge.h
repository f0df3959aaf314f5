// Merging of mergeable sections (constants of one size, or strings of
// characters of one size): registering the input sections in pools, the
// merge itself, writing a merged section and mapping input offsets.
#ifndef OXL_MERGE_H
#define OXL_MERGE_H

#include "oxl/linker.h"

// *PSINFO is the caller's list of pools (null to start); *PSECINFO receives
// the section's member record, or null when it is not merged.
bool _oxl_add_merge_section(oxl *, void **psinfo, oxl_section *, void **psecinfo);
bool _oxl_merge_sections(oxl *, oxl_link_info *, void *sinfo, void (*remove_hook)(oxl *, oxl_section *));
bool _oxl_write_merged_section(oxl *output, oxl_section *, void *secinfo);
// The offset in the merged output; *PSEC becomes the section that holds
// the entity.
oxl_vma _oxl_merged_section_offset(oxl *output, oxl_section **psec, void *secinfo, oxl_vma offset);
// Frees the pools' entity tables.
void _oxl_merge_free(void *sinfo);

#endif
