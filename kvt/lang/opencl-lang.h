// OpenCL C: the language record over the C support, the built-in scalar
// and vector types, element-wise operators on vectors and access to
// vector components by name.
#ifndef KVT_LANG_OPENCL_LANG_H
#define KVT_LANG_OPENCL_LANG_H

#include "kvt/value/kvttypes.h"

struct kvtarch;

// The 76 built-in types of ARCH, in their table's order, null-ended.
type **builtin_opencl_type(kvtarch *arch);

// The built-in vector of N elements of the given element kind, or null;
// an N other than 2, 3, 4, 8 or 16 is an error.
type *lookup_opencl_vector_type(kvtarch *arch, enum type_code code, unsigned el_length,
                                int flag_unsigned, int n);

#endif
