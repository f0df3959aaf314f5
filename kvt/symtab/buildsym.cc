// The symbol-table builder.  Readers report one unit's files, symbols,
// scopes and lines; end_symtab turns them into a blockvector and symtabs on
// the object file's pool.
#include "kvt/symtab/buildsym.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/complaints.h"
#include "kvt/format.h"
#include "kvt/symtab/addrmap.h"
#include "kvt/symtab/bcache.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/symfile.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/filenames.h"
#include "libmerrow/objalloc.h"

// Macro tables belong to the macro module; the builder frees a pending one
// through it when that module is linked in.
void free_macro_table(macro_table *table) __attribute__((weak));

// Subfiles of the unit being read, newest first, so the main file is the last one. Each owns its
// strings and its line vector until end_symtab or really_free_pendings frees them.
subfile *subfiles;
subfile *current_subfile;
char *last_source_file;
CORE_ADDR last_source_start_addr;
// Each list is a chain of fixed-size nodes with the newest at the head. finish_block empties the
// list it is given.
pending *file_symbols;
pending *global_symbols;
pending *local_symbols;
pending *param_symbols;
using_direct *using_directives;
// Spent list nodes kept for reuse; add_symbol_to_list takes from here before it allocates.
pending *free_pendings;
macro_table *pending_macros;
// An array of context_stack_size entries, the first context_stack_depth in use. It is kept from
// one unit to the next.
struct context_stack *context_stack;
int context_stack_depth;
int context_stack_size;
int have_line_numbers;
int within_function;

int processing_xqr_compilation;
int processing_acc_compilation;
int symnum;
type **type_vector;
int type_vector_length;
char *(*next_symbol_text_func)(objfile *objfile);

namespace {

// Nodes live on the object file's pool, so the list is dropped by clearing this head and never
// freed node by node. Inner blocks come before the blocks that enclose them.
pending_block *pending_blocks;

// Block ranges that the blocks' own start and end may not describe.
addrmap *pending_addrmap;
// The map has a pool of its own so that it can go as a whole at the end of the unit.
objalloc *pending_addrmap_obstack;
// Set once a recorded range differs from its block's start and end; without it the map is thrown
// away and lookups use the sorted blocks.
int pending_addrmap_interesting;

struct subfile_stack {
  subfile_stack *next;
  char *name;
};
subfile_stack *subfile_stack_head;

constexpr int INITIAL_CONTEXT_STACK_SIZE = 10;
constexpr int INITIAL_LINE_VECTOR_LENGTH = 1000;

void *pool_alloc(objfile *objfile, size_t size) { return objfile_pool_alloc(objfile, size); }

char *pool_strdup(objfile *objfile, const char *s) {
  size_t n = strlen(s) + 1;
  char *r = static_cast<char *>(pool_alloc(objfile, n));
  memcpy(r, s, n);
  return r;
}

// May be called with no map pending. Both pointers are cleared because buildsym_init and
// start_symtab assert that no map is left over.
void free_pending_addrmap(void) {
  if (pending_addrmap_obstack != nullptr)
    objalloc_free(pending_addrmap_obstack);
  pending_addrmap_obstack = nullptr;
  pending_addrmap = nullptr;
}

const char *function_print_name(symbol *sym) { return SYMBOL_PRINT_NAME(sym); }

} // namespace

// Such a head, taken when a scope opens, is what finish_block expects as OLD_BLOCKS.
pending_block *buildsym_pending_blocks(void) { return pending_blocks; }

// ------------------------------------------------------------ symbol lists

void add_symbol_to_list(symbol *symbol, pending **listhead) {
  // Names that begin with '#' are dropped silently.
  if (symbol->name != nullptr && symbol->name[0] == '#')
    return;
  // Only the head node ever has room, so one test on it decides whether a new node is needed.
  if (*listhead == nullptr || (*listhead)->nsyms == PENDINGSIZE) {
    pending *link;
    if (free_pendings != nullptr) {
      link = free_pendings;
      free_pendings = link->next;
    } else {
      link = static_cast<pending *>(xmalloc(sizeof(pending)));
    }
    link->next = *listhead;
    *listhead = link;
    // A node from the free list still holds its old count.
    link->nsyms = 0;
  }
  (*listhead)->symbol[(*listhead)->nsyms++] = symbol;
}

// Newest symbol first. NAME need not end at LENGTH: "foobar" with length 3 finds "foo", and the
// test for the final null keeps it from finding "foobar" itself.
symbol *find_symbol_in_list(pending *list, const char *name, int length) {
  for (; list != nullptr; list = list->next)
    for (int j = list->nsyms; --j >= 0;) {
      const char *pp = SYMBOL_LINKAGE_NAME(list->symbol[j]);
      if (*pp == *name && strncmp(pp, name, static_cast<size_t>(length)) == 0 &&
          pp[length] == '\0')
        return list->symbol[j];
    }
  return nullptr;
}

// Copies the symbols over and gives each source node back. *SRCLIST is not cleared, so the caller
// must reset it before using that list again.
void merge_symbol_lists(pending **srclist, pending **targetlist) {
  if (srclist == nullptr || *srclist == nullptr)
    return;
  pending *node = *srclist;
  while (node != nullptr) {
    for (int i = 0; i < node->nsyms; i++)
      add_symbol_to_list(node->symbol[i], targetlist);
    // The node is released only after its symbols were added, as add_symbol_to_list may take a
    // node from the free list at once.
    pending *next = node->next;
    node->next = free_pendings;
    free_pendings = node;
    node = next;
  }
}

// Splices the whole chain in front of the free list; the caller must drop its own pointer to it.
void add_free_pendings(pending *list) {
  if (list == nullptr)
    return;
  pending *link = list;
  while (link->next != nullptr)
    link = link->next;
  link->next = free_pendings;
  free_pendings = list;
}

// A bucket number from 0 to 126.
int hashname(const char *name) {
  return static_cast<int>(hash(name, static_cast<int>(strlen(name))) % 127);
}

// Gives the nodes back to the heap, unlike add_free_pendings, which keeps them for reuse.
static void free_pending_list(pending **list) {
  pending *next;
  for (pending *p = *list; p != nullptr; p = next) {
    next = p->next;
    xfree(p);
  }
  *list = nullptr;
}

static void unlink_symtab(objfile *objfile, symtab *s);

// Drops everything a read has pending, whether it ended well or stopped halfway. The unused
// argument gives it the shape of a cleanup callback.
void really_free_pendings(void *) {
  // A read that failed before end_symtab leaves its subfiles, and the
  // symtabs given to some of them have no blocks: none may stay listed.
  for (subfile *sf = subfiles; sf != nullptr;) {
    // Must come before the subfile is freed, since the subfile is what leads to the symtab.
    if (sf->symtab != nullptr && sf->symtab->blockvector == nullptr && sf->symtab->objfile != nullptr)
      unlink_symtab(sf->symtab->objfile, sf->symtab);
    xfree(sf->name);
    xfree(sf->dirname);
    xfree(sf->line_vector);
    xfree(sf->producer);
    xfree(sf->debugformat);
    subfile *next = sf->next;
    xfree(sf);
    sf = next;
  }
  subfiles = nullptr;
  current_subfile = nullptr;
  free_pending_list(&free_pendings);
  free_pending_list(&file_symbols);
  free_pending_list(&global_symbols);
  // A read that failed inside a scope leaves its lists too, and the lists
  // its open scopes had saved.
  for (int i = 0; i < context_stack_depth; i++) {
    free_pending_list(&context_stack[i].locals);
    free_pending_list(&context_stack[i].params);
  }
  context_stack_depth = 0;
  free_pending_list(&local_symbols);
  free_pending_list(&param_symbols);
  // The nodes are pool memory: forget them, do not free them.
  pending_blocks = nullptr;
  // Using directives live on the object file's pool, which a failed read
  // may already have given back.
  using_directives = nullptr;
  // The function is a weak reference and its address is null when the macro module is not linked
  // in.
  if (pending_macros != nullptr && free_macro_table != nullptr)
    free_macro_table(pending_macros);
  pending_macros = nullptr;
  free_pending_addrmap();
}

// Only the head is cleared; nodes and blocks stay on the object file's pool.
void free_pending_blocks(void) { pending_blocks = nullptr; }

// ------------------------------------------------------------ blocks

void record_pending_block(objfile *objfile, block *block, pending_block *opblock) {
  pending_block *pblock = static_cast<pending_block *>(pool_alloc(objfile, sizeof(pending_block)));
  pblock->block = block;
  // With OPBLOCK, the last child found by finish_block, the new block goes behind its children;
  // otherwise it becomes the head. This keeps inner blocks ahead of outer ones, which
  // make_blockvector turns into outer first.
  if (opblock != nullptr) {
    pblock->next = opblock->next;
    opblock->next = pblock;
  } else {
    pblock->next = pending_blocks;
    pending_blocks = pblock;
  }
}

// Turns the symbols of *LISTHEAD into a block, makes it the parent of the parentless blocks
// recorded since OLD_BLOCKS, and records it. A null SYMBOL means a block that is no function's
// body. *LISTHEAD is empty afterwards.
block *finish_block(symbol *symbol, pending **listhead, pending_block *old_blocks,
                    CORE_ADDR start, CORE_ADDR end, objfile *objfile) {
  // Used just for the width of addresses in the complaints.
  kvtarch *arch = get_objfile_arch(objfile) != nullptr ? get_objfile_arch(objfile) : target_kvtarch;
  block *blk = allocate_block(objfile->objfile_obstack);
  // A function's symbols go into a linear dictionary because the parameter fields below are
  // numbered in the order it is walked.
  if (symbol != nullptr)
    BLOCK_DICT(blk) = dict_create_linear(objfile->objfile_obstack, *listhead);
  else
    BLOCK_DICT(blk) = dict_create_hashed(objfile->objfile_obstack, *listhead);
  BLOCK_START(blk) = start;
  BLOCK_END(blk) = end;
  BLOCK_SUPERBLOCK(blk) = nullptr;
  BLOCK_NAMESPACE(blk) = nullptr;

  if (symbol != nullptr) {
    BLOCK_FUNCTION(blk) = symbol;
    // Function symbol and block point at each other from here on.
    SYMBOL_BLOCK_VALUE(symbol) = blk;
    type *ftype = SYMBOL_TYPE(symbol);
    if (ftype != nullptr && TYPE_NFIELDS(ftype) <= 0) {
      // A type from the reader without parameter fields gets them from the
      // block's arguments, in order.
      int nparams = 0;
      dict_iterator iter;
      struct symbol *sym;
      ALL_DICT_SYMBOLS(BLOCK_DICT(blk), iter, sym)
      if (SYMBOL_IS_ARGUMENT(sym))
        nparams++;
      // Without arguments the type is left as it was. With them, counting first lets the field
      // array be allocated once at its exact size.
      if (nparams > 0) {
        TYPE_NFIELDS(ftype) = nparams;
        TYPE_FIELDS(ftype) = static_cast<field *>(TYPE_ALLOC(ftype, nparams * sizeof(field)));
        memset(TYPE_FIELDS(ftype), 0, nparams * sizeof(field));
        int iparams = 0;
        ALL_DICT_SYMBOLS(BLOCK_DICT(blk), iter, sym) {
          if (iparams == nparams)
            break;
          if (SYMBOL_IS_ARGUMENT(sym)) {
            TYPE_FIELD_TYPE(ftype, iparams) = SYMBOL_TYPE(sym);
            TYPE_FIELD_ARTIFICIAL(ftype, iparams) = 0;
            iparams++;
          }
        }
      }
    }
  } else {
    BLOCK_FUNCTION(blk) = nullptr;
  }

  // The list's nodes go back for reuse.
  if (*listhead != nullptr) {
    // The dictionary has been built by now, so the nodes are free to be overwritten by the next
    // symbol added.
    pending *last = *listhead;
    while (last->next != nullptr)
      last = last->next;
    last->next = free_pendings;
    free_pendings = *listhead;
    *listhead = nullptr;
  }

  if (BLOCK_END(blk) < BLOCK_START(blk)) {
    if (symbol != nullptr)
      complaint(&symfile_complaints,
                _("block end address less than block start address in %s (patched it)"),
                function_print_name(symbol));
    else
      complaint(&symfile_complaints,
                _("block end address %s less than block start address %s (patched it)"),
                paddress(kvtarch_addr_bit(arch), BLOCK_END(blk)),
                paddress(kvtarch_addr_bit(arch), BLOCK_START(blk)));
    // The block becomes empty rather than inverted; the checks on its children below compare
    // against this corrected end.
    BLOCK_END(blk) = BLOCK_START(blk);
  }

  // Every block finished since the scope opened without a parent is a
  // child of this one; children that are not functions must lie inside.
  pending_block *opblock = nullptr;
  // OLD_BLOCKS is the list head from when the scope opened, so the walk stops before the blocks
  // that belong to outer scopes. Null walks the whole list.
  for (pending_block *pblock = pending_blocks; pblock != nullptr && pblock != old_blocks;
       pblock = pblock->next) {
    // A block that has a parent was claimed by an inner scope and keeps it.
    if (BLOCK_SUPERBLOCK(pblock->block) == nullptr) {
      block *child = pblock->block;
      if (BLOCK_FUNCTION(child) == nullptr &&
          (BLOCK_START(child) < BLOCK_START(blk) || BLOCK_END(child) > BLOCK_END(blk))) {
        if (symbol != nullptr)
          complaint(&symfile_complaints, _("inner block not inside outer block in %s"),
                    function_print_name(symbol));
        else
          complaint(&symfile_complaints, _("inner block (%s-%s) not inside outer block (%s-%s)"),
                    paddress(kvtarch_addr_bit(arch), BLOCK_START(child)),
                    paddress(kvtarch_addr_bit(arch), BLOCK_END(child)),
                    paddress(kvtarch_addr_bit(arch), BLOCK_START(blk)),
                    paddress(kvtarch_addr_bit(arch), BLOCK_END(blk)));
        // Within 0x100-0x200, a child 0x1f0-0x210 is cut to 0x1f0-0x200. A child 0x300-0x320 first
        // gets the end 0x200, below its start, and so ends up as the empty 0x300-0x300.
        if (BLOCK_START(child) < BLOCK_START(blk))
          BLOCK_START(child) = BLOCK_START(blk);
        if (BLOCK_END(child) > BLOCK_END(blk))
          BLOCK_END(child) = BLOCK_END(blk);
        // A child wholly outside would come out inverted: it is empty.
        if (BLOCK_END(child) < BLOCK_START(child))
          BLOCK_END(child) = BLOCK_START(child);
      }
      BLOCK_SUPERBLOCK(child) = blk;
    }
    // Moves on for every block visited, claimed or not, so that the new block is placed behind
    // them all.
    opblock = pblock;
  }

  // The block takes the directives gathered in its scope. They are cleared so that the next
  // finished block does not get them too.
  block_set_using(blk, using_directives, objfile->objfile_obstack);
  using_directives = nullptr;

  record_pending_block(objfile, blk, opblock);
  return blk;
}

// Records that BLOCK covers the range. Addresses already mapped keep their block, so inner blocks
// must be recorded before the outer ones. Ranges that match their block are recorded too, because
// a blockvector with a map is searched by the map alone.
void record_block_range(block *block, CORE_ADDR start, CORE_ADDR end_inclusive) {
  // Block ends are exclusive: for a block 0x100-0x200 the range 0x100 to 0x1ff is plain, while
  // 0x100 to 0x13f makes the map worth keeping.
  if (start != BLOCK_START(block) || end_inclusive + 1 != BLOCK_END(block))
    pending_addrmap_interesting = 1;
  if (pending_addrmap == nullptr) {
    pending_addrmap_obstack = objalloc_create();
    if (pending_addrmap_obstack == nullptr)
      xmalloc_failed(OBJALLOC_CHUNK_SIZE);
    pending_addrmap = addrmap_create_mutable(pending_addrmap_obstack);
  }
  addrmap_set_empty(pending_addrmap, start, end_inclusive, block);
}

// Moves the pending blocks into one array on the object file's pool, outermost first, and empties
// the pending list.
static blockvector *make_blockvector(objfile *objfile) {
  int i = 0;
  for (pending_block *next = pending_blocks; next != nullptr; next = next->next)
    i++;
  // The structure has room for one block pointer already, so five blocks need four more.
  size_t size = sizeof(blockvector) + (i > 0 ? i - 1 : 0) * sizeof(block *);
  blockvector *bv = static_cast<blockvector *>(pool_alloc(objfile, size));
  BLOCKVECTOR_NBLOCKS(bv) = i;
  // The list is newest first: fill from the end so that the global block,
  // finished last, lands at index 0.
  for (pending_block *next = pending_blocks; next != nullptr; next = next->next)
    BLOCKVECTOR_BLOCK(bv, --i) = next->block;
  free_pending_blocks();

  // The fixed copy goes on the object file's pool since end_symtab frees the pending map. A null
  // map sends lookups to the binary search.
  if (pending_addrmap != nullptr && pending_addrmap_interesting)
    BLOCKVECTOR_MAP(bv) = addrmap_create_fixed(pending_addrmap, objfile->objfile_obstack);
  else
    BLOCKVECTOR_MAP(bv) = nullptr;

  if (BLOCKVECTOR_NBLOCKS(bv) > 1) {
    // The binary search relies on ascending starts. This step reports a block out of order and
    // moves nothing.
    for (i = 1; i < BLOCKVECTOR_NBLOCKS(bv); i++)
      if (BLOCK_START(BLOCKVECTOR_BLOCK(bv, i - 1)) > BLOCK_START(BLOCKVECTOR_BLOCK(bv, i)))
        complaint(&symfile_complaints, _("block at %s out of order"),
                  hex_string(static_cast<LONGEST>(BLOCK_START(BLOCKVECTOR_BLOCK(bv, i)))));
  }
  return bv;
}

// ------------------------------------------------------------ files

void start_subfile(const char *name, const char *dirname) {
  for (subfile *sf = subfiles; sf != nullptr; sf = sf->next) {
    char *subfile_name = nullptr;
    // An absolute name matches a relative subfile under its directory.
    if (name[0] == '/' && sf->name[0] != '/' && sf->dirname != nullptr)
      subfile_name = concat(sf->dirname, "/", sf->name, static_cast<char *>(nullptr));
    int same = filename_cmp(subfile_name != nullptr ? subfile_name : sf->name, name) == 0;
    xfree(subfile_name);
    if (same) {
      current_subfile = sf;
      return;
    }
  }

  // Zeroed, so the subfile starts without a line vector, symtab, producer or debug format.
  subfile *sf = static_cast<subfile *>(xcalloc(1, sizeof(subfile)));
  // Added in front: the first file started stays last, which is how watch_main_source_file_lossage
  // and end_symtab recognise the main file.
  sf->next = subfiles;
  subfiles = sf;
  current_subfile = sf;
  sf->name = name != nullptr ? xstrdup(name) : nullptr;
  sf->dirname = dirname != nullptr ? xstrdup(dirname) : nullptr;
  sf->language = deduce_language_from_filename(sf->name);
  // A name that tells nothing, such as one without a known suffix, takes the language of the file
  // started before it.
  if (sf->language == language_unknown && sf->next != nullptr)
    sf->language = sf->next->language;

  // A C++ or Fortran file makes the unit's plain C files that language: C
  // headers of such a unit are compiled as it.
  if (sf->name != nullptr) {
    enum language sublang = deduce_language_from_filename(sf->name);
    if (sublang == language_cplus || sublang == language_fortran)
      for (subfile *s = subfiles; s != nullptr; s = s->next)
        if (s->language == language_c)
          s->language = sublang;
  }
  // The same rule in the other direction, for a C file started after a C++ or Fortran one.
  if (sf->language == language_c && sf->next != nullptr &&
      (sf->next->language == language_cplus || sf->next->language == language_fortran))
    sf->language = sf->next->language;
}

// Handles a first name that was really the directory. With "/src/" recorded and NAME "a.c", the
// subfile becomes "a.c" in directory "/src/". Anything else is left alone.
void patch_subfile_names(subfile *sf, const char *name) {
  if (sf != nullptr && sf->dirname == nullptr && sf->name != nullptr &&
      sf->name[0] != '\0' && sf->name[strlen(sf->name) - 1] == '/') {
    // The old name string moves to dirname and so must not be freed here.
    sf->dirname = sf->name;
    sf->name = xstrdup(name);
    xfree(last_source_file);
    last_source_file = xstrdup(name);
    sf->language = deduce_language_from_filename(sf->name);
    if (sf->language == language_unknown && sf->next != nullptr)
      sf->language = sf->next->language;
  }
}

// Remembers the current subfile's name by pointer; the string still belongs to the subfile.
void push_subfile(void) {
  if (current_subfile == nullptr || current_subfile->name == nullptr)
    internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  subfile_stack *tem = static_cast<subfile_stack *>(xmalloc(sizeof(subfile_stack)));
  tem->next = subfile_stack_head;
  subfile_stack_head = tem;
  tem->name = current_subfile->name;
}

// The returned name is owned by its subfile, which frees it at the end of the unit, so the caller
// must not free it. Popping an empty stack is an internal error.
char *pop_subfile(void) {
  subfile_stack *link = subfile_stack_head;
  if (link == nullptr)
    internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  char *name = link->name;
  subfile_stack_head = link->next;
  xfree(link);
  return name;
}

void record_producer(const char *producer) {
  // A null producer keeps the earlier one, whereas record_debugformat clears its string on null.
  if (producer == nullptr || current_subfile == nullptr)
    return;
  xfree(current_subfile->producer);
  current_subfile->producer = xstrdup(producer);
}

void record_debugformat(const char *format) {
  if (current_subfile == nullptr)
    return;
  xfree(current_subfile->debugformat);
  current_subfile->debugformat = format != nullptr ? xstrdup(format) : nullptr;
}

// ------------------------------------------------------------ lines

void record_line(subfile *sf, int line, CORE_ADDR pc) {
  // Some compilers mark lines they could not number this way.
  if (line == 0xffff)
    return;
  // The first line recorded makes the vector. have_line_numbers then makes end_symtab keep the
  // unit even when it has no symbols or blocks.
  if (sf->line_vector == nullptr) {
    sf->line_vector_length = INITIAL_LINE_VECTOR_LENGTH;
    sf->line_vector = static_cast<linetable *>(
        xmalloc(sizeof(linetable) + sf->line_vector_length * sizeof(linetable_entry)));
    sf->line_vector->nitems = 0;
    have_line_numbers = 1;
  }
  // Grows before the last slot is used: at 999 items of 1000 the vector doubles to 2000.
  if (sf->line_vector->nitems + 1 >= sf->line_vector_length) {
    sf->line_vector_length *= 2;
    sf->line_vector = static_cast<linetable *>(
        xrealloc(sf->line_vector,
                 sizeof(linetable) + sf->line_vector_length * sizeof(linetable_entry)));
  }
  // The end of a sequence drops the lines that got no code before it.
  if (line == 0) {
    while (sf->line_vector->nitems > 0) {
      linetable_entry *e = sf->line_vector->item + sf->line_vector->nitems - 1;
      if (e->pc != pc)
        break;
      sf->line_vector->nitems--;
    }
  }
  linetable_entry *e = sf->line_vector->item + sf->line_vector->nitems++;
  e->line = line;
  e->pc = pc;
}

// ------------------------------------------------------------ units

void buildsym_init(void) {
  // The heads are reset, not freed: lists still in use must have been released by end_symtab or
  // really_free_pendings first.
  free_pendings = nullptr;
  file_symbols = nullptr;
  global_symbols = nullptr;
  pending_blocks = nullptr;
  pending_macros = nullptr;
  kvt_assert(!pending_addrmap);
  pending_addrmap_interesting = 0;
}

void buildsym_new_init(void) { buildsym_init(); }

// Opens a unit whose main file is NAME. The previous unit must have been closed, since its lists,
// contexts and subfiles are forgotten here and a leftover address map fails the assertion.
void start_symtab(const char *name, const char *dirname, CORE_ADDR start_addr) {
  xfree(last_source_file);
  last_source_file = name != nullptr ? xstrdup(name) : nullptr;
  last_source_start_addr = start_addr;
  file_symbols = nullptr;
  global_symbols = nullptr;
  using_directives = nullptr;
  within_function = 0;
  have_line_numbers = 0;
  if (context_stack == nullptr) {
    context_stack_size = INITIAL_CONTEXT_STACK_SIZE;
    context_stack =
        static_cast<struct context_stack *>(xmalloc(context_stack_size * sizeof(struct context_stack)));
  }
  context_stack_depth = 0;
  kvt_assert(!pending_addrmap);
  // Must be emptied before start_subfile, so that NAME becomes the first entry and with it the
  // main file.
  subfiles = nullptr;
  current_subfile = nullptr;
  start_subfile(name, dirname);
}

// Opens a scope: saves the current lists in a new entry and starts empty ones. The caller may set
// the entry's name. The entry lies in an array that can move when it grows, so the pointer holds
// only until the next push.
struct context_stack *push_context(int desc, CORE_ADDR valu) {
  if (context_stack_depth == context_stack_size) {
    // A context pushed before any symtab was started makes the first stack.
    context_stack_size = context_stack_size > 0 ? context_stack_size * 2 : INITIAL_CONTEXT_STACK_SIZE;
    context_stack = static_cast<struct context_stack *>(
        xrealloc(context_stack, context_stack_size * sizeof(struct context_stack)));
  }
  struct context_stack *newobj = &context_stack[context_stack_depth++];
  newobj->depth = desc;
  newobj->locals = local_symbols;
  newobj->params = param_symbols;
  // Blocks recorded after this point are the ones finish_block will give to this scope.
  newobj->old_blocks = pending_blocks;
  newobj->start_addr = valu;
  newobj->end_addr = 0;
  newobj->using_directives = using_directives;
  newobj->name = nullptr;
  local_symbols = nullptr;
  param_symbols = nullptr;
  using_directives = nullptr;
  return newobj;
}

// Gives back the entry without restoring anything: the caller finishes the block and puts the
// saved lists back. The entry stays readable until the next push overwrites it.
struct context_stack *pop_context(void) {
  kvt_assert(context_stack_depth > 0);
  return &context_stack[--context_stack_depth];
}

// A main file without lines or symtab whose lines went to an alias of the
// same base name (another spelling of its directory) takes the alias's.
static void watch_main_source_file_lossage(void) {
  if (subfiles == nullptr)
    return;
  subfile *mainsub = subfiles;
  while (mainsub->next != nullptr)
    mainsub = mainsub->next;
  if (mainsub->line_vector != nullptr || mainsub->symtab != nullptr || mainsub->name == nullptr)
    return;
  const char *mainbase = lbasename(mainsub->name);
  int nr_matches = 0;
  subfile *prevsub = nullptr, *mainsub_alias = nullptr, *prev_mainsub_alias = nullptr;
  for (subfile *sf = subfiles; sf != nullptr; sf = sf->next) {
    if (sf != mainsub && sf->name != nullptr && filename_cmp(lbasename(sf->name), mainbase) == 0) {
      ++nr_matches;
      mainsub_alias = sf;
      prev_mainsub_alias = prevsub;
    }
    prevsub = sf;
  }
  // With two or more files of that base name it is unclear whose lines are the main file's, so
  // nothing is moved.
  if (nr_matches != 1)
    return;
  kvt_assert(mainsub_alias != nullptr && mainsub_alias != mainsub);
  // The line vector changes owner here, which is why it is missing from what is freed with the
  // alias below.
  mainsub->line_vector = mainsub_alias->line_vector;
  mainsub->line_vector_length = mainsub_alias->line_vector_length;
  mainsub->symtab = mainsub_alias->symtab;
  if (prev_mainsub_alias == nullptr)
    subfiles = mainsub_alias->next;
  else
    prev_mainsub_alias->next = mainsub_alias->next;
  xfree(mainsub_alias->name);
  xfree(mainsub_alias->dirname);
  xfree(mainsub_alias->producer);
  xfree(mainsub_alias->debugformat);
  xfree(mainsub_alias);
}

// Takes S off the object file's list without freeing it; a symtab that is not listed is ignored.
static void unlink_symtab(objfile *objfile, symtab *s) {
  for (symtab **p = &objfile->symtabs; *p != nullptr; p = &(*p)->next)
    if (*p == s) {
      *p = s->next;
      return;
    }
}

// Closes the unit: finishes a scope left open, builds the static and global blocks and the
// blockvector, and makes a symtab for each subfile. Returns the main file's symtab, or null when
// the unit held nothing worth keeping.
symtab *end_symtab(CORE_ADDR end_addr, objfile *objfile, int section) {
  symtab *symtab = nullptr;
  blockvector *blockvector = nullptr;

  // A scope still open, such as a last function without an end mark, is closed at END_ADDR. Deeper
  // leftovers bring a complaint and get no block.
  if (context_stack_depth > 0) {
    struct context_stack *cstk = pop_context();
    finish_block(cstk->name, &local_symbols, cstk->old_blocks, cstk->start_addr, end_addr,
                 objfile);
    // The lists of the scopes that stay unfinished go back for reuse.
    add_free_pendings(cstk->locals);
    add_free_pendings(cstk->params);
    if (context_stack_depth > 0) {
      complaint(&symfile_complaints, _("Context stack not empty in end_symtab"));
      for (int i = 0; i < context_stack_depth; i++) {
        add_free_pendings(context_stack[i].locals);
        add_free_pendings(context_stack[i].params);
      }
      context_stack_depth = 0;
    }
    add_free_pendings(param_symbols);
    local_symbols = param_symbols = nullptr;
  }

  // Reordered functions leave blocks out of address order.
  if ((objfile->flags & OBJF_REORDERED) && pending_blocks != nullptr) {
    std::vector<pending_block *> v;
    for (pending_block *pb = pending_blocks; pb != nullptr; pb = pb->next)
      v.push_back(pb);
    std::vector<block *> blocks;
    for (pending_block *pb : v)
      blocks.push_back(pb->block);
    // Descending, because make_blockvector fills from the end and so reverses the list. The sort
    // must be stable: an inner block listed before an outer one with the same start has to stay
    // there, or the outer one would come later in the vector.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](block *a, block *b) { return BLOCK_START(a) > BLOCK_START(b); });
    // The nodes keep their places and only the blocks they hold change.
    for (size_t i = 0; i < v.size(); i++)
      v[i]->block = blocks[i];
  }

  if (pending_blocks == nullptr && file_symbols == nullptr && global_symbols == nullptr &&
      have_line_numbers == 0 && pending_macros == nullptr) {
    // Nothing worth keeping.
  } else {
    // The order is fixed. The first call makes the static block parent of every block without one;
    // the second finds just the static block parentless and becomes its parent. They land at
    // indexes 1 and 0, and block_static_block relies on this nesting.
    finish_block(nullptr, &file_symbols, nullptr, last_source_start_addr, end_addr, objfile);
    finish_block(nullptr, &global_symbols, nullptr, last_source_start_addr, end_addr, objfile);
    blockvector = make_blockvector(objfile);
  }

  // Runs while the line vectors can still take entries, before they are copied into the symtabs.
  if (objfile->sf != nullptr && objfile->sf->sym_read_linetable != nullptr)
    objfile->sf->sym_read_linetable();

  // Comes after the reader's hook, because it judges the main file by whether it has lines.
  watch_main_source_file_lossage();

  for (subfile *sf = subfiles; sf != nullptr;) {
    if (blockvector != nullptr) {
      if (sf->line_vector != nullptr && (objfile->flags & OBJF_REORDERED))
        std::stable_sort(sf->line_vector->item, sf->line_vector->item + sf->line_vector->nitems,
                         [](const linetable_entry &a, const linetable_entry &b) {
                           if (a.pc != b.pc)
                             return a.pc < b.pc;
                           return a.line < b.line;
                         });
      if (sf->symtab == nullptr)
        sf->symtab = allocate_symtab(sf->name, objfile);
      symtab = sf->symtab;
      // The symtabs of one unit share a single blockvector and macro table.
      symtab->blockvector = blockvector;
      symtab->macro_table = pending_macros;
      if (sf->line_vector != nullptr) {
        // Copies just the entries in use; the larger growing vector is freed with the subfile
        // below.
        size_t linetablesize =
            sizeof(linetable) + sf->line_vector->nitems * sizeof(linetable_entry);
        symtab->linetable = static_cast<linetable *>(pool_alloc(objfile, linetablesize));
        memcpy(symtab->linetable, sf->line_vector, linetablesize);
      } else {
        symtab->linetable = nullptr;
      }
      symtab->block_line_section = section;
      symtab->dirname = sf->dirname != nullptr ? pool_strdup(objfile, sf->dirname) : nullptr;
      symtab->free_code = free_linetable;
      symtab->free_func = nullptr;
      symtab->language = sf->language;
      if (sf->debugformat != nullptr)
        symtab->debugformat = pool_strdup(objfile, sf->debugformat);
      if (sf->producer != nullptr)
        symtab->producer = pool_strdup(objfile, sf->producer);
      symtab->primary = 0;
    } else if (sf->symtab != nullptr) {
      // A symtab handed out early would stay listed without blocks.
      unlink_symtab(objfile, sf->symtab);
    }
    xfree(sf->name);
    xfree(sf->dirname);
    xfree(sf->line_vector);
    xfree(sf->producer);
    xfree(sf->debugformat);
    subfile *next = sf->next;
    xfree(sf);
    sf = next;
  }
  subfiles = nullptr;

  // The last file of the list (the first started) is the main one.
  if (blockvector == nullptr)
    symtab = nullptr;
  if (symtab != nullptr) {
    // The loop leaves the last subfile's symtab here, and that is the main file's.
    symtab->primary = 1;
    for (int i = 0; i < BLOCKVECTOR_NBLOCKS(blockvector); i++) {
      block *blk = BLOCKVECTOR_BLOCK(blockvector, i);
      // Symbols the reader has already tied to a file keep it; the rest go to the main file.
      if (BLOCK_FUNCTION(blk) != nullptr && SYMBOL_SYMTAB(BLOCK_FUNCTION(blk)) == nullptr)
        SYMBOL_SYMTAB(BLOCK_FUNCTION(blk)) = symtab;
      dict_iterator iter;
      struct symbol *sym;
      ALL_DICT_SYMBOLS(BLOCK_DICT(blk), iter, sym)
      if (SYMBOL_SYMTAB(sym) == nullptr)
        SYMBOL_SYMTAB(sym) = symtab;
    }
  }

  xfree(last_source_file);
  last_source_file = nullptr;
  current_subfile = nullptr;
  // Cleared without freeing, as the symtabs hold the table now. A pending table rules out the
  // empty case above, so there is a blockvector and the table was handed over.
  pending_macros = nullptr;
  // The blockvector has its own fixed copy by now, and the next start_symtab asserts that no map
  // is pending.
  free_pending_addrmap();
  pending_addrmap_interesting = 0;
  return symtab;
}
