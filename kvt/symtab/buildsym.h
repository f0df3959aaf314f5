// The symbol-table builder: every debug-information reader turns one
// compilation unit into blocks, a blockvector and one symtab per source file
// through these operations.  The working state is global: one unit is built
// at a time.
#ifndef KVT_SYMTAB_BUILDSYM_H
#define KVT_SYMTAB_BUILDSYM_H

#include "kvt/symtab/symtab.h"

struct using_direct;
struct macro_table;
struct addrmap;

// Symbols of a pending list node, in the order they were added; the list
// is newest node first.
constexpr int PENDINGSIZE = 100;
struct pending {
  struct pending *next;
  int nsyms;
  struct symbol *symbol[PENDINGSIZE];
};

struct pending_block {
  struct pending_block *next;
  struct block *block;
};

// One source file of the unit being built.
struct subfile {
  struct subfile *next;
  char *name;
  char *dirname;
  struct linetable *line_vector;
  int line_vector_length;
  enum language language;
  char *producer;
  char *debugformat;
  struct symtab *symtab;
};

// An open scope.
struct context_stack {
  struct pending *locals;
  struct pending *params;
  struct using_direct *using_directives;
  struct pending_block *old_blocks;
  struct symbol *name;
  CORE_ADDR start_addr;
  CORE_ADDR end_addr;
  int depth;
};

extern struct subfile *subfiles;
extern struct subfile *current_subfile;
extern char *last_source_file;
extern CORE_ADDR last_source_start_addr;
extern struct pending *file_symbols;
extern struct pending *global_symbols;
extern struct pending *local_symbols;
extern struct pending *param_symbols;
extern struct using_direct *using_directives;
extern struct pending *free_pendings;
extern struct macro_table *pending_macros;
extern struct context_stack *context_stack;
extern int context_stack_depth;
extern int context_stack_size;
extern int have_line_numbers;
extern int within_function;

// State the stabs readers keep here; the builder itself does not use it.
extern int processing_xqr_compilation;
extern int processing_acc_compilation;
extern int symnum;
extern struct type **type_vector;
extern int type_vector_length;
extern char *(*next_symbol_text_func)(struct objfile *objfile);

void buildsym_init(void);
void buildsym_new_init(void);
void start_symtab(const char *name, const char *dirname, CORE_ADDR start_addr);
void start_subfile(const char *name, const char *dirname);
void patch_subfile_names(struct subfile *subfile, const char *name);
void push_subfile(void);
char *pop_subfile(void);
void record_producer(const char *producer);
void record_debugformat(const char *format);

void add_symbol_to_list(struct symbol *symbol, struct pending **listhead);
struct symbol *find_symbol_in_list(struct pending *list, const char *name, int length);
void merge_symbol_lists(struct pending **srclist, struct pending **targetlist);
void add_free_pendings(struct pending *list);
int hashname(const char *name);

struct context_stack *push_context(int desc, CORE_ADDR valu);
struct context_stack *pop_context(void);

void record_line(struct subfile *subfile, int line, CORE_ADDR pc);
void record_block_range(struct block *block, CORE_ADDR start, CORE_ADDR end_inclusive);
struct block *finish_block(struct symbol *symbol, struct pending **listhead,
                           struct pending_block *old_blocks, CORE_ADDR start, CORE_ADDR end,
                           struct objfile *objfile);
void record_pending_block(struct objfile *objfile, struct block *block,
                          struct pending_block *opblock);
void free_pending_blocks(void);
struct symtab *end_symtab(CORE_ADDR end_addr, struct objfile *objfile, int section);
void really_free_pendings(void *dummy);

// The pending-block list head, for readers that record blocks themselves.
struct pending_block *buildsym_pending_blocks(void);

#endif
