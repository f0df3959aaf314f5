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

#include <vector>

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

// The unwinders of normal and of signal-trampoline frames.
struct frame_unwind;
extern const frame_unwind dwarf2_frame_unwind;
extern const frame_unwind dwarf2_signal_frame_unwind;

// Appends the normal and the signal-frame unwinders to ARCH's list.
void dwarf2_append_unwinders(kvtarch *arch);
const frame_base *dwarf2_frame_base_sniffer(frame_record *this_frame);

// The canonical frame address of a frame the CFI unwinder unwinds; "can't
// compute CFA for this frame" for any other.
CORE_ADDR dwarf2_frame_cfa(frame_record *this_frame);

// ---- The reader ----

struct dwarf2_cie;
struct dwarf2_fde;

// Builds the object file's table of FDEs from its ".eh_frame" and
// ".debug_frame" (done on the first lookup that reaches it).
void dwarf2_build_frame_info(objfile *objfile);
// The FDE covering *PC in the current program space's object files; moves
// *PC to the FDE's start and gives the object file's text offset.
dwarf2_fde *dwarf2_frame_find_fde(CORE_ADDR *pc, CORE_ADDR *out_offset);
// The same from sections already in memory (the reader's own entry; tests
// and fuzzing come in here).
struct dwarf2_frame_sections {
  const kvt_byte *eh_frame;
  size_t eh_frame_size;
  CORE_ADDR eh_frame_vma, got_vma, text_vma;
  const kvt_byte *debug_frame;
  size_t debug_frame_size;
};
void dwarf2_frame_read_sections(objfile *objfile, const dwarf2_frame_sections &sections);
// The table's entries, for tests and benchmarks.
int dwarf2_frame_fde_count(objfile *objfile);
void dwarf2_frame_fde_range(objfile *objfile, int i, CORE_ADDR *start, CORE_ADDR *range,
                            int *eh_frame_p);
// Runs entry I's CIE and FDE programs up to PC as the unwinder would; the
// number of register columns of the row.
int dwarf2_frame_row_columns(objfile *objfile, int i, CORE_ADDR pc);

#endif
