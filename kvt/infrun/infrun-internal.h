// What the run-control modules share among themselves; the breakpoint
// calls that take a program location go through infrun-bp.cc.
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

// Forks, vforks and execs (infrun-follow.cc).  follow_fork returns 1 when
// the caller may resume the program.
int follow_fork(void);
void follow_exec(ptid_t ptid, char *execd_pathname);
void handle_vfork_child_exec_or_exit(int exec);
int proceed_after_vfork_done(thread_info *thread, void *arg);
// The settings "follow-fork-mode child" and "follow-exec-mode new".
int follow_fork_child_p(void);
int follow_exec_new_p(void);

#endif
