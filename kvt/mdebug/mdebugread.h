// The ECOFF symbolic-information reader: minimal symbols, one partial
// symbol table per file descriptor (stabs-in-ECOFF files included), and
// their expansion into symbols, blocks, types and lines.  Raw records are
// read only through the swap record the caller hands in.
#ifndef KVT_MDEBUG_MDEBUGREAD_H
#define KVT_MDEBUG_MDEBUGREAD_H

struct objfile;
struct oxl_section;
struct ecoff_debug_swap;
struct ecoff_symbolic_info;

// Reads the symbolic information of SECTION (an ELF ".mdebug") and builds
// the partial tables and minimal symbols.
void elfmdebug_build_psymtabs(objfile *objfile, const ecoff_debug_swap *swap, oxl_section *section);
// Builds the partial tables from information already read.
void mdebug_build_psymtabs(objfile *objfile, const ecoff_debug_swap *swap, ecoff_symbolic_info *info);

#endif
