// Annotation markers for front ends that drive the debugger through its
// terminal: "\n\032\032" name [" " arguments] "\n".
#ifndef KVT_ANNOTATE_H
#define KVT_ANNOTATE_H

#include "kvt/observer.h"

struct type;

#define KVT_ANNOTATE(fn, name, level, output) void annotate_##fn(void);
#include "kvt/annotate.def"
#undef KVT_ANNOTATE

void annotate_signalled(void);
void annotate_signal(void);
void annotate_error_begin(void);
void annotate_error(void);
void annotate_quit(void);
void annotate_breakpoint(int num);
void annotate_catchpoint(int num);
void annotate_watchpoint(int num);
void annotate_stopped(void);
void annotate_exited(int exitstatus);
void annotate_frame_begin(int level, const char *pc_text);
void annotate_source(const char *filename, int line, int character, int mid,
                     const char *pc_text);
void annotate_arg_value(type *type);
void annotate_value_begin(type *type);
void annotate_value_history_begin(int histindex, type *type);
void annotate_field_begin(type *type);
void annotate_array_section_begin(int index, type *elttype);
void annotate_elt_rep(unsigned int repcount);
void annotate_field(int num);
void annotate_frames_invalid(void);
void annotate_ignore_count_change(void);
void breakpoints_changed(void);

// Front-end hooks; nothing in this system sets them.
extern void (*deprecated_annotate_signal_hook)(void);
extern void (*deprecated_annotate_signalled_hook)(void);

#endif
