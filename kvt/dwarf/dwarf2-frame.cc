// Call-frame information reader and unwinder.
#include "kvt/dwarf/dwarf2-frame.h"

#include "kvt/frame/frame-unwind.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/inline-frame.h"

CORE_ADDR dwarf2_frame_cfa(frame_record *this_frame) {
  while (get_frame_type(this_frame) == INLINE_FRAME)
    this_frame = get_prev_frame(this_frame);
  error(_("can't compute CFA for this frame"));
}
