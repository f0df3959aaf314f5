// INTERIM: what types and values need of later subsystems, each in the shape
// of the real interface, with the least behaviour: object files (their pool,
// architecture, per-file data and type count), symbol lookup for type names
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

struct objfile {
  objalloc *objfile_obstack;
  kvtarch *arch;
  // The count of types allocated for it (symbol statistics).
  int n_types;
  void *data[16];
  unsigned num_data;
};

objfile *interim_objfile_new(kvtarch *arch);
void interim_objfile_free(objfile *objfile);
kvtarch *get_objfile_arch(objfile *objfile);

struct objfile_data;
const struct objfile_data *register_objfile_data(void);
void *objfile_data(objfile *objfile, const struct objfile_data *key);
void set_objfile_data(objfile *objfile, const struct objfile_data *key, void *data);

// Non-zero while symbol tables are being read or expanded.
extern int currently_reading_symtab;

// ---- Symbols ----

enum domain_enum { UNDEF_DOMAIN, VAR_DOMAIN, STRUCT_DOMAIN, LABEL_DOMAIN };
enum address_class { LOC_UNDEF, LOC_TYPEDEF = 8, LOC_BLOCK = 10 };

struct symbol {
  const char *name;
  domain_enum domain;
  address_class aclass;
  struct type *type;
};
#define SYMBOL_TYPE(s) (s)->type
#define SYMBOL_CLASS(s) (s)->aclass

// The symbol a name has in a domain; the hooks answer for the program.
symbol *lookup_symbol(const char *name, const block *block, domain_enum domain,
                      int *is_a_field_of_this);
type *lookup_transparent_type(const char *name);
extern symbol *(*interim_lookup_symbol_hook)(const char *name, domain_enum domain);
extern type *(*interim_lookup_transparent_type_hook)(const char *name);

// ---- Languages ----

type *language_lookup_primitive_type_by_name(const language_defn *la, kvtarch *arch,
                                             const char *name);
// Whether the current language has C-style arrays (arrays decay to
// pointers), and its lower bound of strings.
extern int interim_c_style_arrays;
extern int interim_string_lower_bound;


// ---- Frames ----

#if __has_include("kvt/frame/frame.h")
#include "kvt/frame/frame.h"
#else
struct frame_id {
  CORE_ADDR stack_addr;
  CORE_ADDR code_addr;
  CORE_ADDR special_addr;
  unsigned int stack_addr_p : 1;
  unsigned int code_addr_p : 1;
  unsigned int special_addr_p : 1;
  int inline_depth;
};
extern const frame_id null_frame_id;
#endif

#endif
