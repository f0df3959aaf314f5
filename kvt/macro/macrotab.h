// Macro tables: the preprocessor macros of one compilation unit (or the
// user's), with the tree of included source files and, for every
// definition, the range of source positions where it is in force.
#ifndef KVT_MACRO_MACROTAB_H
#define KVT_MACRO_MACROTAB_H

struct objalloc;
struct bcache;
struct macro_table;

// A node of the inclusion tree.
struct macro_source_file {
  macro_table *table;
  const char *filename;
  // The file that includes this one, and the line of the inclusion there;
  // none for the main file.
  macro_source_file *included_by;
  int included_at_line;
  // Files this one includes, sorted by inclusion line, and the next file
  // included by the same parent.
  macro_source_file *includes;
  macro_source_file *next_included;
};

enum macro_kind { macro_object_like = 0, macro_function_like };

struct macro_definition {
  macro_table *table;
  unsigned kind : 1;
  unsigned argc : 31;
  const char *const *argv;
  const char *replacement;
};

// The user's table: "macro define" and friends, at line -1 of its main
// file "<user-defined>".
extern macro_table *macro_user_macros;

// A table on POOL (or the heap when none) whose texts go through BCACHE
// (or the heap when none).
macro_table *new_macro_table(objalloc *pool, bcache *bcache);
// Frees the inclusion tree and the definitions; a heap table's record too.
void free_macro_table(macro_table *table);
macro_source_file *macro_set_main(macro_table *table, const char *filename);
macro_source_file *macro_main(macro_table *table);
void macro_allow_redefinitions(macro_table *table);
macro_source_file *macro_include(macro_source_file *source, int line, const char *included);
macro_source_file *macro_lookup_inclusion(macro_source_file *source, const char *name);
void macro_define_object(macro_source_file *source, int line, const char *name, const char *replacement);
void macro_define_function(macro_source_file *source, int line, const char *name, int argc,
                           const char *const *argv, const char *replacement);
void macro_undef(macro_source_file *source, int line, const char *name);

macro_definition *macro_lookup_definition(macro_source_file *source, int line, const char *name);
macro_source_file *macro_definition_location(macro_source_file *source, int line, const char *name,
                                             int *definition_line);

typedef void (*macro_callback_fn)(const char *name, const macro_definition *definition, void *data);
void macro_for_each(macro_table *table, macro_callback_fn fn, void *data);
void macro_for_each_in_scope(macro_source_file *file, int line, macro_callback_fn fn, void *data);

#endif
