// Arbitrary bytes as call-frame sections: the first byte chooses the byte
// order and how the rest splits into ".eh_frame" and ".debug_frame".  The
// FDE table is built, then every FDE's CIE and FDE programs run to the
// middle and the end of its range.  Complaints and errors are fine; a
// crash, a hang or a read outside the input is not.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../kvt/batch_shell.h"
#include "fuzz/kvt/arm_arch.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/dwarf/dwarf2-frame.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/ui-out.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static kvtarch *arches[2];
  if (arches[0] == nullptr) {
    start_batch_shell();
    arches[0] = arm_arch(OXL_ENDIAN_LITTLE);
    arches[1] = arm_arch(OXL_ENDIAN_BIG);
  }
  if (size < 2)
    return 0;
  size_t split = data[1] * (size - 2) / 255;
  // Exactly sized copies, so the sanitizer sees any read past their ends.
  std::vector<kvt_byte> eh(data + 2, data + 2 + split), debug(data + 2 + split, data + size);
  // An object file with no file behind it: the sections come from the input.
  objfile *objf = allocate_objfile(nullptr, 0);
  objf->arch = arches[data[0] & 1];
  xfree(objf->name);
  objf->name = xstrdup("fuzz.elf");
  dwarf2_frame_sections sections{};
  sections.eh_frame = eh.data();
  sections.eh_frame_size = (data[0] & 2) != 0 ? eh.size() : 0;
  sections.eh_frame_vma = 0x10000;
  sections.debug_frame = debug.data();
  sections.debug_frame_size = debug.size();
  kvt_catch(uiout, mask_error, [&] { dwarf2_frame_read_sections(objf, sections); });
  int n = 0;
  kvt_catch(uiout, mask_error, [&] { n = dwarf2_frame_fde_count(objf); });
  for (int i = 0; i < n && i < 64; i++) {
    CORE_ADDR start, range;
    int eh_p;
    dwarf2_frame_fde_range(objf, i, &start, &range, &eh_p);
    for (CORE_ADDR pc : {start + range / 2, start + range - 1})
      kvt_catch(uiout, mask_error, [&] { dwarf2_frame_row_columns(objf, i, pc); });
  }
  free_objfile(objf);
  return 0;
}
