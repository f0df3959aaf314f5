// What types and values need of object files: their pool, architecture
// and type count.  The record is the symbol store's.
// (value/interim.h declares these; it cannot be included beside the real
// object-file header while the frames' interim records exist.)
#include "kvt/symtab/objfiles.h"
#include "libmerrow/objalloc.h"

objalloc *objfile_type_pool(objfile *o);
void objfile_count_type(objfile *o);
int objfile_type_count(objfile *o);
kvtarch *objfile_type_arch(objfile *o);
objfile *interim_objfile_new(kvtarch *arch);
void interim_objfile_free(objfile *o);

objalloc *objfile_type_pool(objfile *o) { return o->objfile_obstack; }
void objfile_count_type(objfile *o) { OBJSTAT(o, n_types)++; }
int objfile_type_count(objfile *o) { return OBJSTAT(o, n_types); }
kvtarch *objfile_type_arch(objfile *o) { return get_objfile_arch(o); }

// An anonymous object file of ARCH for types made without a symbol file.
objfile *interim_objfile_new(kvtarch *arch) {
  objfile *o = allocate_objfile(nullptr, 0);
  o->arch = arch;
  return o;
}

void interim_objfile_free(objfile *o) {
  if (o != nullptr)
    free_objfile(o);
}
