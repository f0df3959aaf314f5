// Internals of the ABI-v3 demangler shared by the parser, the printer and the
// component-tree interface.  Not for use outside libmerrow.
#ifndef LIBMERROW_CP_DEMANGLE_H
#define LIBMERROW_CP_DEMANGLE_H

#include "libmerrow/demangle.h"

// Hostile names can nest without end (a type of a pointer of a pointer ...)
// or, through substitutions that refer back to whole subtrees, expand to far
// more text than their length.  These bound the recursion of the parser and
// the printer and the text one tree may print; past them the name fails.
enum {
  D_MAX_PARSE_DEPTH = 1024,
  D_MAX_PRINT_DEPTH = 2048,
  D_MAX_PRINT_LENGTH = 1 << 20,
  // A mangled name prints at most D_MAX_PRINT_GROWTH times its length, and
  // never less than D_MIN_PRINT_LENGTH nor more than D_MAX_PRINT_LENGTH.
  D_MAX_PRINT_GROWTH = 256,
  D_MIN_PRINT_LENGTH = 1 << 14
};

struct d_standard_sub_info {
  char code;
  const char *simple_expansion;
  int simple_len;
  const char *full_expansion;
  int full_len;
  const char *set_last_name;
  int set_last_name_len;
};

// The parse state of one demangling.
struct d_info {
  const char *s;    // start of the mangled text
  const char *send; // its end, where a NUL stands
  int options;
  const char *n;    // current position
  struct demangle_component *comps;
  int num_comps;
  struct demangle_component *comp_next; // the next free node at COMPS
  struct demangle_component *comp_end;  // COMPS + NUM_COMPS
  struct demangle_component **subs;
  int next_sub;
  int num_subs;
  struct demangle_component *last_name;
  int depth;     // current recursion depth of the parser
};

extern "C" {
void cplus_demangle_init_info(const char *mangled, int options, size_t len,
                              struct d_info *di);
struct demangle_component *cplus_demangle_mangled_name(struct d_info *di,
                                                       int top_level);
struct demangle_component *cplus_demangle_type(struct d_info *di);
}

#endif
