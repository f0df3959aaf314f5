// Link callbacks for the link fuzz targets: every report is accepted and
// the link goes on, so that every step sees the fuzzed input.
#ifndef FUZZ_OXL_LINK_CALLBACKS_H
#define FUZZ_OXL_LINK_CALLBACKS_H

#include "oxl/linker.h"

namespace fuzz_link {

inline bool yes_member(oxl_link_info *, oxl *, const char *, oxl **) { return true; }
inline bool yes_multiple(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma, oxl *, oxl_section *,
                         oxl_vma) {
  return true;
}
inline bool yes_conflict(oxl_link_info *, const char *, oxl *, oxl_link_hash_type, oxl_vma, oxl *,
                         oxl_link_hash_type, oxl_vma) {
  return true;
}
inline bool yes_set(oxl_link_info *, oxl_link_hash_entry *, int, oxl *, oxl_section *, oxl_vma) { return true; }
inline bool yes_ctor(oxl_link_info *, bool, const char *, oxl *, oxl_section *, oxl_vma) { return true; }
inline bool yes_warning(oxl_link_info *, const char *, const char *, oxl *, oxl_section *, oxl_vma) { return true; }
inline bool yes_undefined(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma, bool) { return true; }
inline bool yes_overflow(oxl_link_info *, oxl_link_hash_entry *, const char *, const char *, oxl_vma, oxl *,
                         oxl_section *, oxl_vma) {
  return true;
}
inline bool yes_dangerous(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma) { return true; }
inline bool yes_unattached(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma) { return true; }
inline bool yes_notice(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma) { return true; }
inline void no_einfo(const char *, ...) {}

inline const oxl_link_callbacks callbacks = {yes_member,    yes_multiple,   yes_conflict,  yes_set,
                                             yes_ctor,      yes_warning,    yes_undefined, yes_overflow,
                                             yes_dangerous, yes_unattached, yes_notice,    no_einfo};

} // namespace fuzz_link

#endif
