// Code a program generates at run time, announced through the JIT
// registration interface: a descriptor at "__jit_debug_descriptor" heads a
// list of object-file images in the program's memory, and the program calls
// "__jit_debug_register_code" after each change.
#ifndef KVT_LOAD_JIT_H
#define KVT_LOAD_JIT_H

struct kvtarch;

// Finds the descriptor, places the event breakpoint and loads the images
// already listed (run control calls the first after the program starts, the
// breakpoint module the second after re-setting breakpoints).
void jit_inferior_created_hook(void);
void jit_breakpoint_re_set(void);

// The event breakpoint was hit: registers or unregisters the descriptor's
// relevant entry.
void jit_event_handler(kvtarch *arch);

#endif
