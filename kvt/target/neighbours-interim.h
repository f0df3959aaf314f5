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

// Breakpoints.
enum inf_context { inf_starting, inf_running, inf_exited, inf_execd };
int remove_breakpoints(void);
int remove_breakpoints_pid(int pid);
void breakpoint_init_inferior(enum inf_context context);
void breakpoint_restore_shadows(unsigned char *buf, ULONGEST memaddr, LONGEST len);
void breakpoint_program_space_exit(program_space *pspace);
// Run control.
void prepare_for_detach(void);
void update_observer_mode(void);
extern void (*deprecated_detach_hook)(void);
int get_traceframe_number(void);
// Shared libraries; the symbol files' functions are those of
// kvt/symtab/objfiles.h and symfile.h.
void free_all_objfiles(void);
const char *symfile_objfile_name(void);
const char *program_space_symfile_name(program_space *pspace);
void symbol_file_command(char *args, int from_tty);
// Expressions.
CORE_ADDR parse_and_eval_address(const char *exp);

#endif
