// Opens arbitrary bytes as an object file through the callback vector, then
// walks what the library made of them: sections, their contents, groups and
// attributes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/formats/input.h"
#include "oxl/elf.h"
#include "oxl/oxl.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_formats::input in{data, size};
  oxl *abfd = fuzz_formats::open_bytes(&in, nullptr);
  if (!abfd) return 0;
  char **matching = nullptr;
  if (oxl_check_format_matches(abfd, oxl_object, &matching)) {
    unsigned int n = 0;
    std::vector<uint8_t> buf;
    for (oxl_section *s = abfd->sections; s; s = s->next, n++) {
      oxl_size_type len = s->size < 4096 ? s->size : 4096;
      buf.resize(len);
      oxl_get_section_contents(abfd, s, buf.data(), 0, len);
      if (abfd->target->flavour == oxl_target_elf_flavour) {
        elf_section_data *d = elf_section_data_of(s);
        // Walk a group ring; it must come back or end.
        unsigned int steps = 0;
        for (oxl_section *m = d->next_in_group; m && steps <= abfd->section_count; steps++) {
          m = elf_section_data_of(m)->next_in_group;
          if (m == d->next_in_group) break;
        }
      }
    }
    if (n != abfd->section_count) __builtin_trap();
    if (abfd->target->flavour == oxl_target_elf_flavour) {
      oxl_elf_get_obj_attr_int(abfd, OBJ_ATTR_PROC, 28);
      oxl_elf_get_obj_attr_int(abfd, OBJ_ATTR_PROC, 100);
      oxl_size_type asize = oxl_elf_obj_attr_size(abfd);
      std::vector<uint8_t> out(asize);
      if (asize) oxl_elf_set_obj_attr_contents(abfd, out.data(), asize);
    }
  }
  free(matching);
  oxl_close(abfd);
  return 0;
}
