// INTERIM: services of run control, breakpoints, symbol files, shared
// libraries and expressions that the target stack calls, shaped like their
// real interfaces, until those modules land.  With no program running
// there are no breakpoints to remove or restore, no shared libraries and
// no object files beyond what the symbol-file stand-in keeps.
#ifndef KVT_TARGET_NEIGHBOURS_INTERIM_H
#define KVT_TARGET_NEIGHBOURS_INTERIM_H

#include "kvt/format.h"
#include "kvt/frame/inline-frame.h"

struct program_space;
struct frame_info;

// Breakpoints are kvt/breakpoint/breakpoint.h's.
#include "kvt/breakpoint/breakpoint.h"
// Run control.
void prepare_for_detach(void);
void update_observer_mode(void);
extern void (*deprecated_detach_hook)(void);
// Trace frames are the tracepoint module's.
#include "kvt/tracepoint/tracepoint.h"
// Shared libraries; the symbol files' functions are those of
// kvt/symtab/objfiles.h and symfile.h.
void free_all_objfiles(void);
const char *symfile_objfile_name(void);
const char *program_space_symfile_name(program_space *pspace);
void symbol_file_command(char *args, int from_tty);
// Expressions.
CORE_ADDR parse_and_eval_address(const char *exp);

#endif
