// Internals of the version-3 C++ ABI that its tests reach.
#ifndef KVT_CP_ZUK_V3_ABI_H
#define KVT_CP_ZUK_V3_ABI_H

#include "kvt/observer.h" // CORE_ADDR
#include "kvt/format.h"   // LONGEST

struct kvtarch;
struct type;

// The record a virtual-table pointer points into, and how far into it.
type *zukv3_vtable_type(kvtarch *arch);
int vtable_address_point_offset(kvtarch *arch);
type *vtable_ptrdiff_type(kvtarch *arch);

int zukv3_dynamic_class(type *t);
// The virtual flag; *VALUE is the function address or the byte offset
// into the virtual table, *ADJUSTMENT the "this" adjustment.
int zukv3_decode_method_ptr(kvtarch *arch, const unsigned char *contents, CORE_ADDR *value,
                            LONGEST *adjustment);
// The physical name of the virtual method in slot VOFFSET of the
// subobject at ADJUSTMENT in class DOMAIN, or null.
const char *zukv3_find_method_in(type *domain, CORE_ADDR voffset, LONGEST adjustment);

#endif
