// INTERIM: what downloading, overlays and library lists need of symbol
// files, breakpoints, source paths and the remote target until those
// modules provide them.
// The definitions in load-interim.cc are weak: the real ones replace them.
#ifndef KVT_LOAD_LOAD_INTERIM_H
#define KVT_LOAD_LOAD_INTERIM_H

void reread_symbols(void);
void breakpoint_re_set(void);
void enable_overlay_breakpoints(void);
void disable_overlay_breakpoints(void);

// Shared-library breakpoints, files of the remote target and
// address lists of object files.
struct oxl;
struct objfile;
struct section_addr_info;
struct target_section;
void disable_breakpoints_in_shlibs(void);
void remove_solib_event_breakpoints(void);
oxl *remote_oxl_open(const char *remote_file);
section_addr_info *build_section_addr_info_from_section_table(const target_section *start,
                                                              const target_section *end);
void free_section_addr_info(section_addr_info *addrs);

#endif
