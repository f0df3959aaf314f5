// Generic COFF support: the parts that run without a COFF back end.
#include <cstring>

#include "oxl/coff.h"
#include "oxl/internal.h"

coff_comdat_info *oxl_coff_get_comdat_section(oxl *abfd, oxl_section *sec) {
  if (abfd->target->flavour == oxl_target_coff_flavour && sec->format_data)
    return static_cast<coff_section_tdata *>(sec->format_data)->comdat;
  return nullptr;
}

bool _oxl_coff_is_local_label_name(oxl *, const char *name) { return name[0] == '.' && name[1] == 'L'; }

oxl_section *coff_section_from_oxl_index(oxl *abfd, int section_index) {
  if (section_index == -1 || section_index == -2) return oxl_abs_section;
  if (section_index == 0) return oxl_und_section;
  for (oxl_section *s = abfd->sections; s; s = s->next)
    if (int(s->index) + 1 == section_index) return s;
  return oxl_und_section;
}

char *copy_name(oxl *abfd, const char *name, size_t maxlen) {
  size_t len = 0;
  while (len < maxlen && name[len] != 0) len++;
  char *newname = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(len + 1)));
  if (!newname) return nullptr;
  memcpy(newname, name, len);
  newname[len] = 0;
  return newname;
}
