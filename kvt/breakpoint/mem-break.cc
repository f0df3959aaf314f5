// Software breakpoints planted in memory: the architecture's breakpoint
// instruction replaces the program's bytes, which are kept to be put back
// and to be shown to memory reads meanwhile.
#include "kvt/arch/kvtarch.h"
#include "kvt/target/target.h"

int default_memory_insert_breakpoint(kvtarch *arch, bp_target_info *bp_tgt) {
  int bplen = 0;
  const kvt_byte *bp = kvtarch_breakpoint_from_pc(arch, &bp_tgt->placed_address, &bplen);
  if (bp == nullptr)
    error(_("Software breakpoints not implemented for this target."));
  // The shadow has room for BREAKPOINT_MAX bytes; a longer instruction is
  // the architecture's fault, not the program's.
  if (bplen <= 0 || bplen > BREAKPOINT_MAX)
    internal_error(__FILE__, __LINE__, _("breakpoint instruction of %d bytes does not fit its shadow"),
                   bplen);
  bp_tgt->placed_size = bp_tgt->shadow_len = bplen;
  int val = target_read_memory(bp_tgt->placed_address, bp_tgt->shadow_contents, bplen);
  if (val == 0)
    val = target_write_hidden_memory(bp_tgt->placed_address, bp, bplen);
  return val;
}

int default_memory_remove_breakpoint(kvtarch *, bp_target_info *bp_tgt) {
  return target_write_hidden_memory(bp_tgt->placed_address, bp_tgt->shadow_contents,
                                    bp_tgt->placed_size);
}
