// INTERIM: what downloading and overlays need of symbol re-reading and of
// breakpoints until those modules provide them.
// The definitions in load-interim.cc are weak: the real ones replace them.
#ifndef KVT_LOAD_LOAD_INTERIM_H
#define KVT_LOAD_LOAD_INTERIM_H

void reread_symbols(void);
void breakpoint_re_set(void);
void enable_overlay_breakpoints(void);
void disable_overlay_breakpoints(void);

#endif
