// The stab-string reader: numbers, type numbers, type slots and the type
// and symbol grammar of stab strings.
#ifndef KVT_STABS_STABSREAD_H
#define KVT_STABS_STABSREAD_H

#include "kvt/observer.h"

struct objfile;
struct symbol;
struct type;

// A number of a stab string (octal after a leading '0'); *BITS is 0 when it
// fits, -1 for garbage, else the significant bits of an octal overflow.
long read_huge_number(const char **pp, int end, int *bits, int twos_complement_bits);
// N or (F,N); -1 when either number is not plain.
int read_type_number(const char **pp, int *typenums);
struct type **dbx_lookup_type(const int typenums[2], objfile *objfile);
struct type *dbx_alloc_type(const int typenums[2], objfile *objfile);
void add_undefined_type(struct type *type, const int typenums[2]);
struct type *error_type(const char **pp, objfile *objfile);
struct type *read_type(const char **pp, objfile *objfile);
void cleanup_undefined_types(objfile *objfile);

#endif
