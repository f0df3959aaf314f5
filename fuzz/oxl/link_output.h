// What the final-link fuzz targets share: which inputs are small enough to
// link in memory, how the input joins the link and an input section gets
// its output, and how an output is walked when the link finished it or
// else thrown away.
#ifndef FUZZ_OXL_LINK_OUTPUT_H
#define FUZZ_OXL_LINK_OUTPUT_H

#include <cstdint>

#include "fuzz/formats/input.h"
#include "oxl/elflink.h"
#include "oxl/internal.h"
#include "oxl/oxl.h"

namespace fuzz_link {

// Inputs whose output would pass a megabyte in memory are only read.
inline bool small_enough(oxl *abfd) {
  uint64_t total = 0;
  for (oxl_section *s = abfd->sections; s; s = s->next) {
    if (s->alignment_power > 12) return false;
    total += s->size;
  }
  return total < (1u << 20) && abfd->section_count < 256;
}

// An output that was never finished is closed without being written.
inline void discard(oxl *obfd) {
  obfd->target->close_and_cleanup(obfd);
  if (obfd->iovec) obfd->iovec->bclose(obfd);
  _oxl_delete_oxl(obfd);
}

// Makes IBFD the link's one input: its sections kept or dropped as link-once
// groups say, its symbols added.  False where they could not be.
inline bool add_only_input(oxl *ibfd, oxl_link_info &info) {
  info.input_oxls = ibfd;
  ibfd->link_next = nullptr;
  for (oxl_section *s = ibfd->sections; s; s = s->next) ibfd->target->section_already_linked(ibfd, s, &info);
  return oxl_elf_link_add_symbols(ibfd, &info);
}

// An output the link finished (OK) is read back and walked, then closed;
// any other is discarded.
inline void walk_or_discard(oxl *output, bool ok) {
  if (ok && oxl_make_readable(output)) {
    if (oxl_check_format(output, oxl_object)) fuzz_formats::walk_object(output);
    oxl_close(output);
  } else {
    discard(output);
  }
}

// Gives input section S an output section of its own in OUTPUT, linked in
// whole.  Null where S is not linked (not allocated, already placed,
// excluded or a group: those without an output go to the absolute
// section), and OK made false where the output could not be made.
inline oxl_section *place_input(oxl *output, oxl_section *s, bool &ok) {
  if (!(s->flags & SEC_ALLOC) || s->output_section || (s->flags & (SEC_EXCLUDE | SEC_GROUP))) {
    if (!s->output_section) s->output_section = oxl_abs_section;
    return nullptr;
  }
  oxl_section *osec =
      oxl_make_section_anyway_with_flags(output, s->name, s->flags & ~(SEC_RELOC | SEC_LINK_ONCE | SEC_LINK_DUPLICATES));
  oxl_link_order *lo = osec ? oxl_new_link_order(output, osec) : nullptr;
  if (!lo) {
    ok = false;
    return nullptr;
  }
  lo->type = oxl_indirect_link_order;
  lo->u.indirect.section = s;
  s->output_section = osec;
  return osec;
}

} // namespace fuzz_link

#endif
