// What the value operations ask of the language (its array and string
// conventions) and of the scripting layer, which is not built yet.
#ifndef KVT_LANG_VALUES_INTERIM_H
#define KVT_LANG_VALUES_INTERIM_H

#include "kvt/format.h"

struct value;
struct type;
struct symbol;
struct objfile;
struct kvtarch;
struct htab;
struct block;

int current_language_c_style_arrays(void);
int current_language_string_lower_bound(void);

// The values Python holds, preserved when an object file goes.
#include "kvt/python/python.h"


#endif
