// INTERIM: what downloading needs of symbol re-reading, breakpoint
// re-setting and the overlay tables until those modules provide them.
// The definitions in load-interim.cc are weak: the real ones replace them.
#ifndef KVT_LOAD_LOAD_INTERIM_H
#define KVT_LOAD_LOAD_INTERIM_H

void reread_symbols(void);
void breakpoint_re_set(void);
extern int overlay_cache_invalid;

#endif
