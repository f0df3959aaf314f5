// What the run-control modules share among themselves.  The frame chain
// still describes program locations with its stand-in records while the
// breakpoint module takes the symbol store's, and the two cannot meet in
// one unit: run control sees the frame chain's, and the breakpoint calls
// that take a location go through infrun-bp.cc, which sees the store's.
#ifndef KVT_INFRUN_INFRUN_INTERNAL_H
#define KVT_INFRUN_INFRUN_INTERNAL_H

#include "kvt/breakpoint/breakpoint.h"
#include "kvt/frame/frame-symbols.h"
#include "kvt/infrun/infrun.h"

// A momentary breakpoint of TYPE at PC (in SECTION of PSPACE, the current
// program space when null), stopping only in FRAME unless that is null.
breakpoint *set_momentary_breakpoint_at(kvtarch *arch, CORE_ADDR pc, obj_section *section,
                                        program_space *pspace, frame_id frame,
                                        enum bptype type);

// The whole of *ARG decoded by the breakpoint module's decoder: the number
// of places it names and, when it is one, its resolved address in *PC,
// its line in *LINE, and whether it has a source file.
int decode_location(char **arg, CORE_ADDR *pc, int *line, int *has_symtab);

#endif
