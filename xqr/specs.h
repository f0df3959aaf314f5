// The driver's data: named specs, the link spec and the compiler table,
// their built-in values, spec files that change them, and the lookup of
// the compiler-table entry for an input.
#ifndef XQR_SPECS_H
#define XQR_SPECS_H

#include <cstddef>

struct spec_entry {
  const char *name;
  int name_len;
  const char **ptr_spec; // where the current text lives
  bool alloc_p;          // the text was copied by the driver
  bool user_p;
  spec_entry *next;
  const char *own; // the text slot of a spec made later
};

struct compiler_entry {
  const char *suffix;
  const char *spec;
  const char *cpp_spec;
  int combinable;
  int needs_preprocessing;
};

extern spec_entry *specs;
extern const char *link_command_spec;
extern compiler_entry *compilers;
extern int n_compilers;
extern const compiler_entry default_compilers[];
extern const int n_default_compilers;

// A fresh copy of the built-in compiler table.
void init_compilers();
compiler_entry *lookup_compiler(const char *name, size_t length, const char *language);
void set_spec(const char *name, const char *spec, bool user_p);
void init_spec();
void read_specs(const char *filename, bool main_p, bool user_p);
// The named spec's text slot, or null.
const char **lookup_spec(const char *name);
// -dumpspecs: every spec and the link spec, in spec-file form.
void dump_specs();

#endif
