// Address maps: every target address maps to an object (or null).  A mutable
// map is built while reading; its fixed copy is a sorted array kept after.
// Both live on the caller's pool and go with it.
#ifndef KVT_SYMTAB_ADDRMAP_H
#define KVT_SYMTAB_ADDRMAP_H

#include "kvt/defs.h"
#include "kvt/observer.h"

struct objalloc;
struct addrmap;

typedef int (*addrmap_foreach_fn)(void *data, CORE_ADDR start_addr, void *obj);

struct addrmap *addrmap_create_mutable(struct objalloc *obstack);
// Maps to OBJ every address of [START, END_INCLUSIVE] that maps to null.
void addrmap_set_empty(struct addrmap *map, CORE_ADDR start, CORE_ADDR end_inclusive, void *obj);
void *addrmap_find(struct addrmap *map, CORE_ADDR addr);
struct addrmap *addrmap_create_fixed(struct addrmap *original, struct objalloc *obstack);
void addrmap_relocate(struct addrmap *map, CORE_ADDR offset);
int addrmap_foreach(struct addrmap *map, addrmap_foreach_fn fn, void *data);

#endif
