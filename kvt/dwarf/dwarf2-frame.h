// Call-frame information: the reader of an object file's ".debug_frame"
// and ".eh_frame" sections (CIEs and FDEs, one sorted table per object
// file) and the unwinder that runs their CFA programs to find a frame's
// canonical frame address and where its caller's registers are.
#ifndef KVT_DWARF_DWARF2_FRAME_H
#define KVT_DWARF_DWARF2_FRAME_H

#include "kvt/defs.h"
#include "kvt/observer.h"
#include "kvt/target/target.h"
#include "kvt/format.h"

struct kvtarch;
struct objfile;
struct frame_record;
struct frame_base;
struct value;

// The rule of one register, as the CFA program and the architecture's
// init_reg hook set it.
enum dwarf2_frame_reg_rule {
  DWARF2_FRAME_REG_UNSPECIFIED = 0,
  DWARF2_FRAME_REG_UNDEFINED,
  DWARF2_FRAME_REG_SAVED_OFFSET,
  DWARF2_FRAME_REG_SAVED_REG,
  DWARF2_FRAME_REG_SAVED_EXP,
  DWARF2_FRAME_REG_SAME_VALUE,
  DWARF2_FRAME_REG_SAVED_VAL_OFFSET,
  DWARF2_FRAME_REG_SAVED_VAL_EXP,
  DWARF2_FRAME_REG_FN,
  DWARF2_FRAME_REG_RA,
  DWARF2_FRAME_REG_RA_OFFSET,
  DWARF2_FRAME_REG_CFA,
  DWARF2_FRAME_REG_CFA_OFFSET
};

struct dwarf2_frame_state_reg {
  union {
    LONGEST reg;
    LONGEST offset;
    const kvt_byte *exp;
    value *(*fn)(frame_record *this_frame, void **this_cache, int regnum);
  } loc;
  ULONGEST exp_len;
  dwarf2_frame_reg_rule how;
};

// Architecture hooks.
void dwarf2_frame_set_init_reg(kvtarch *arch,
                               void (*init_reg)(kvtarch *, int, dwarf2_frame_state_reg *,
                                                frame_record *));
void dwarf2_frame_set_signal_frame_p(kvtarch *arch,
                                     int (*signal_frame_p)(kvtarch *, frame_record *));
void dwarf2_frame_set_adjust_regnum(kvtarch *arch, int (*adjust_regnum)(kvtarch *, int, int));
int dwarf2_frame_adjust_regnum(kvtarch *arch, int regnum, int eh_frame_p);

// Appends the normal and the signal-frame unwinders to ARCH's list.
void dwarf2_append_unwinders(kvtarch *arch);
const frame_base *dwarf2_frame_base_sniffer(frame_record *this_frame);

// The canonical frame address of a frame the CFI unwinder unwinds; "can't
// compute CFA for this frame" for any other.
CORE_ADDR dwarf2_frame_cfa(frame_record *this_frame);

#endif
