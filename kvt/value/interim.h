// INTERIM: what types and values need of later subsystems, each in the shape
// of the real interface, with the least behaviour: object files (their pool,
// architecture and type count), symbol lookup for type names
// and tags, the current language's questions, the C++ ABI, target memory,
// frames and registers.  A test (or, until they exist, the debugger) installs
// what the program would answer through the hooks below.  Everything here
// goes when the owning subsystem lands.
#ifndef KVT_VALUE_INTERIM_H
#define KVT_VALUE_INTERIM_H

#include <cstddef>

#include "kvt/arch/kvtarch.h"
#include "kvt/target/target.h"
#include "kvt/format.h"

struct objalloc;
struct type;
struct value;
struct frame_record;
struct language_defn;
struct block;

// ---- Object files ----

// The object-file record is the symbol store's (kvt/symtab/objfiles.h);
// this interface reaches it without that header, whose section and symbol
// records the frames' interim store still defines in its own shape.
struct objfile;
objalloc *objfile_type_pool(objfile *objfile);
void objfile_count_type(objfile *objfile);
int objfile_type_count(objfile *objfile);
kvtarch *objfile_type_arch(objfile *objfile);
// An anonymous object file for types made without a symbol file.
objfile *interim_objfile_new(kvtarch *arch);
void interim_objfile_free(objfile *objfile);

// Non-zero while symbol tables are being read or expanded.
extern int currently_reading_symtab;

// ---- Symbols ----

// The symbol records, blocks and lookups of the frames' interim symbol
// store.  The transparent type of a name is the current language's answer,
// or a test's through the hook below when one is installed.
#include "kvt/frame/frame-symbols.h"
type *lookup_transparent_type(const char *name);
extern type *(*lookup_transparent_type_hook)(const char *name);

// ---- Languages ----

#include "kvt/lang/language.h"


// ---- Frames ----

#include "kvt/frame/frame.h"

#endif
