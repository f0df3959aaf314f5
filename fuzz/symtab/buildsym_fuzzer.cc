// Units of any shape through the table builder, as a confused reader might
// report them: the builder must patch what it can and give blockvectors whose
// every block has its enclosing block first, and lookups by address over
// them must answer without crashing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"

namespace {

struct reader {
  const uint8_t *p, *end;
  unsigned byte() { return p < end ? *p++ : 0; }
  CORE_ADDR addr() { return (byte() << 8 | byte()) & 0xfff0; }
};

const char *const files[] = {"a.c", "b.h", "/src/a.c", "dir/", "x.cc", "a.s", "m.f90"};
const char *const names[] = {"f", "g", "x", "#skip", "_Z3fooi", "main", "pkg__proc"};

symbol *new_symbol(objfile *o, reader &r) {
  symbol *s = static_cast<symbol *>(objfile_pool_alloc(o, sizeof(symbol)));
  memset(s, 0, sizeof *s);
  s->language = static_cast<unsigned char>(r.byte() % nr_languages);
  const char *name = names[r.byte() % (sizeof names / sizeof names[0])];
  symbol_set_names(s, name, static_cast<int>(strlen(name)), 1, o);
  SYMBOL_CLASS(s) = r.byte() % 15;
  SYMBOL_DOMAIN(s) = r.byte() % 4;
  SYMBOL_IS_ARGUMENT(s) = r.byte() & 1;
  return s;
}

void build(objfile *o, reader &r) {
  start_symtab(files[r.byte() % 3], (r.byte() & 1) ? "/src" : nullptr, r.addr());
  while (r.p < r.end) {
    switch (r.byte() % 9) {
    case 0:
      start_subfile(files[r.byte() % (sizeof files / sizeof files[0])], nullptr);
      break;
    case 1:
      add_symbol_to_list(new_symbol(o, r), &global_symbols);
      break;
    case 2:
      add_symbol_to_list(new_symbol(o, r), &file_symbols);
      break;
    case 3:
      add_symbol_to_list(new_symbol(o, r), &local_symbols);
      break;
    case 4: {
      struct context_stack *c = push_context(0, r.addr());
      if (r.byte() & 1) {
        c->name = new_symbol(o, r);
        SYMBOL_CLASS(c->name) = LOC_BLOCK;
        SYMBOL_INLINED(c->name) = r.byte() & 1;
      }
      break;
    }
    case 5:
      if (context_stack_depth > 0) {
        struct context_stack *c = pop_context();
        block *b =
            finish_block(c->name, &local_symbols, c->old_blocks, c->start_addr, r.addr(), o);
        local_symbols = c->locals;
        if (r.byte() & 1)
          record_block_range(b, BLOCK_START(b), BLOCK_START(b) + (r.byte() & 0x3f));
      }
      break;
    case 6:
      record_line(current_subfile, static_cast<int>(r.byte()), r.addr());
      break;
    case 7:
      record_line(current_subfile, 0, r.addr());
      break;
    case 8:
      record_producer("xqr 1.0");
      break;
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    start_batch_shell();
    ready = true;
  }
  objfile *o = allocate_objfile(nullptr, 0);
  if (size > 0 && (data[0] & 1))
    o->flags |= OBJF_REORDERED;
  reader r{data, data + size};
  kvt_catch(nullptr, mask_all, [&] {
    buildsym_init();
    build(o, r);
    symtab *s = end_symtab(0x10000, o, 0);
    if (s == nullptr)
      return;
    blockvector *bv = BLOCKVECTOR(s);
    if (BLOCKVECTOR_NBLOCKS(bv) < 2 ||
        BLOCK_SUPERBLOCK(BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK)) != nullptr ||
        BLOCK_SUPERBLOCK(BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK)) != BLOCKVECTOR_BLOCK(bv, 0))
      abort();
    for (int i = 0; i < BLOCKVECTOR_NBLOCKS(bv); i++) {
      block *b = BLOCKVECTOR_BLOCK(bv, i);
      if (BLOCK_END(b) < BLOCK_START(b))
        abort();
      // Enclosing blocks come first (a reordered file's blocks are sorted
      // by address instead).
      if (i > 0 && !(o->flags & OBJF_REORDERED)) {
        int j;
        for (j = 0; j < i; j++)
          if (BLOCKVECTOR_BLOCK(bv, j) == BLOCK_SUPERBLOCK(b))
            break;
        if (j == i)
          abort();
      }
    }
    for (symtab *t = o->symtabs; t != nullptr; t = t->next) {
      linetable *l = LINETABLE(t);
      if (l != nullptr && l->nitems < 0)
        abort();
    }
    for (CORE_ADDR pc = 0; pc < 0x10000; pc += 0x7f1) {
      find_pc_line(pc, 0);
      find_pc_line(pc, 1);
      block *b = nullptr;
      blockvector_for_pc_sect(pc, nullptr, &b, s);
    }
  });
  really_free_pendings(nullptr);
  while (context_stack_depth > 0)
    pop_context();
  free_objfile(o);
  return 0;
}
