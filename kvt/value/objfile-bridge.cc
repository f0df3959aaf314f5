// What types and values need of object files: their pool, architecture,
// type count and per-file data.  The record is the symbol store's.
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
struct objfile_data;
const struct objfile_data *register_objfile_data(void);
void *objfile_data(objfile *o, const struct objfile_data *key);
void set_objfile_data(objfile *o, const struct objfile_data *key, void *data);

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

// Per-object-file data slots, numbered in registration order.
struct objfile_data {
  unsigned index;
};
static unsigned objfile_data_count;

const struct objfile_data *register_objfile_data(void) {
  auto *d = static_cast<struct objfile_data *>(xmalloc(sizeof(struct objfile_data)));
  d->index = objfile_data_count++;
  return d;
}

static void ensure_slots(objfile *o) {
  if (o->num_data >= objfile_data_count)
    return;
  o->data = static_cast<void **>(xrealloc(o->data, objfile_data_count * sizeof(void *)));
  for (unsigned i = o->num_data; i < objfile_data_count; i++)
    o->data[i] = nullptr;
  o->num_data = objfile_data_count;
}

void *objfile_data(objfile *o, const struct objfile_data *key) {
  return key->index < o->num_data ? o->data[key->index] : nullptr;
}

void set_objfile_data(objfile *o, const struct objfile_data *key, void *data) {
  ensure_slots(o);
  o->data[key->index] = data;
}
