// Interpreters: the console and, later, the machine interface.
#ifndef KVT_INTERPS_H
#define KVT_INTERPS_H

#include "kvt/defs.h"

// Lets other modules register an interpreter as a table of callbacks plus one data pointer, switch
// to it and run commands through it. The type stays incomplete here, so callers go through the
// functions below.
struct interp;

// The result replaces the data given to interp_new and is passed to the other callbacks from then
// on.
typedef void *(interp_init_ftype)(int top_level);
// Zero means failure, here and in suspend, and interp_set then does not complete the switch.
typedef int(interp_resume_ftype)(void *data);
typedef int(interp_suspend_ftype)(void *data);
typedef int(interp_prompt_p_ftype)(void *data);
typedef kvt_exception(interp_exec_ftype)(void *data, const char *command);
typedef void(interp_command_loop_ftype)(void *data);

// Any entry may be null; each caller tests before the call.
struct interp_procs {
  interp_init_ftype *init_proc;
  interp_resume_ftype *resume_proc;
  interp_suspend_ftype *suspend_proc;
  interp_exec_ftype *exec_proc;
  interp_prompt_p_ftype *prompt_proc_p;
  interp_command_loop_ftype *command_loop_proc;
};

interp *interp_new(const char *name, void *data, ui_out *uiout, const interp_procs *procs);
void interp_add(interp *interp);
int interp_set(interp *interp, int top_level);
interp *interp_lookup(const char *name);
ui_out *interp_ui_out(interp *interp);
int current_interp_named_p(const char *name);
kvt_exception interp_exec(interp *interp, const char *command_str);
int interp_quiet_p(interp *interp);
int interp_set_quiet(interp *interp, int quiet);
int interp_exec_p(interp *interp);
const char *interp_name(interp *interp);
int current_interp_display_prompt_p(void);
void current_interp_command_loop(void);
interp *top_level_interpreter(void);
void *top_level_interpreter_data(void);
void clear_interpreter_hooks(void);

extern void (*deprecated_command_loop_hook)(void);
extern char *interpreter_p;

#define INTERP_CONSOLE "console"
#define INTERP_MI1 "mi1"

#endif
