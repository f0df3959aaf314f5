// The COFF symbol reader: minimal symbols and one full symbol table per
// source file from a COFF object's symbol table, the stabs and DWARF data
// such a file may carry, and a PE image's export table.
#ifndef KVT_COFF_COFFREAD_H
#define KVT_COFF_COFFREAD_H

struct objfile;
struct sym_fns;

void coff_symfile_init(objfile *objfile);
void coff_symfile_read(objfile *objfile, int symfile_flags);
void coff_symfile_finish(objfile *objfile);

// Minimal symbols "DLL!name" and "name" for each export of a PE image.
void read_pe_exported_syms(objfile *objfile);

extern const sym_fns coff_sym_fns;

#endif
