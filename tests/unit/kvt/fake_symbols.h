// A test's symbol world made real: sections, minimal symbols, blocks with
// their symbols and a line table, installed in the symbol store as one
// object file, so the frame chain, the stack commands and the value code
// are tested over the real lookups.  Tests fill an interim_symbols table
// and call interim_set_symbols (null uninstalls).
#ifndef TESTS_UNIT_KVT_FAKE_SYMBOLS_H
#define TESTS_UNIT_KVT_FAKE_SYMBOLS_H

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "libmerrow/objalloc.h"
#include "oxl/oxl.h"

struct fake_section {
  CORE_ADDR addr;
  CORE_ADDR endaddr;
};

struct fake_msymbol {
  const char *name; // null ends a table
  CORE_ADDR address;
  unsigned long size;
  fake_section *section;
  enum language language;
};

struct fake_line {
  struct symtab *symtab; // null ends a table
  fake_section *section;
  int line;
  CORE_ADDR pc;
  CORE_ADDR end;
};

struct interim_symbols {
  fake_section *sections = nullptr;   // ended by endaddr 0
  fake_msymbol *msymbols = nullptr;   // ended by a null name
  block **blocks = nullptr;           // every block, ended by null
  fake_line *lines = nullptr;         // ended by a null symtab
  const char *main = "main";
  CORE_ADDR entry = 0;
  int have_entry = 0;
};

namespace fakesym {

struct installed {
  objfile *objf = nullptr;
  std::vector<dictionary *> dicts;
  std::vector<symtab *> symtabs;
  block *global_block = nullptr;
  block *static_block = nullptr;
};
inline installed &state() {
  static installed s;
  return s;
}
// The symbols a test gave each block, turned into its dictionary on install.
inline std::map<block *, symbol **> &block_symbols() {
  static std::map<block *, symbol **> m;
  return m;
}

// A test variable's value is the constant it was made with.
inline value *read_constant(symbol *sym, frame_record *frame) {
  type *t = SYMBOL_TYPE(sym) != nullptr ? SYMBOL_TYPE(sym)
                                        : builtin_type(get_frame_arch(frame))->builtin_int;
  value *val = allocate_value(t);
  store_signed_integer(value_contents_raw(val), TYPE_LENGTH(t), OXL_ENDIAN_LITTLE,
                       SYMBOL_VALUE(sym));
  return val;
}
inline int needs_frame(symbol *) { return 1; }
inline void describe_constant(symbol *sym, CORE_ADDR, ui_file *stream) {
  fprintf_filtered(stream, "the constant %ld", SYMBOL_VALUE(sym));
}
inline const symbol_computed_ops constant_ops = {read_constant, needs_frame, describe_constant,
                                                 nullptr};

} // namespace fakesym

inline symtab make_symtab(const char *filename, const char *fullname,
                          enum language lang = language_c) {
  symtab s{};
  s.filename = filename;
  s.fullname = const_cast<char *>(fullname);
  s.language = lang;
  s.free_code = free_nothing;
  return s;
}

// A symbol of the variable domain; variables (any class but LOC_BLOCK and
// LOC_TYPEDEF) read as VALUE whatever their class says.
inline symbol make_symbol(const char *name, address_class aclass, int is_argument, int line,
                          symtab *file, LONGEST value, type *t = nullptr,
                          enum language lang = language_c) {
  symbol s{};
  s.name = name;
  s.language = lang;
  s.domain = VAR_DOMAIN;
  s.is_argument = is_argument;
  s.line = line;
  s.symtab = file;
  s.type = t;
  if (aclass == LOC_BLOCK || aclass == LOC_TYPEDEF) {
    s.aclass = aclass;
  } else {
    s.aclass = LOC_COMPUTED;
    s.ivalue = value;
    s.ops = &fakesym::constant_ops;
  }
  return s;
}

inline block make_block(CORE_ADDR start, CORE_ADDR end, symbol *function, block *superblock) {
  block b{};
  b.startaddr = start;
  b.endaddr = end;
  b.function = function;
  b.superblock = superblock;
  return b;
}

// SYMS (null-ended) become BLOCK's dictionary when the table is installed.
inline void set_block_symbols(block *b, symbol **syms) { fakesym::block_symbols()[b] = syms; }

inline void interim_set_symbols(interim_symbols *s, kvtarch *arch = nullptr) {
  fakesym::installed &st = fakesym::state();
  if (st.objf != nullptr) {
    for (dictionary *d : st.dicts)
      dict_free(d);
    // The block records are the test's; their dictionaries are gone.
    if (st.global_block != nullptr) {
      delete st.global_block;
    }
    st.objf->symtabs = nullptr;
    free_objfile(st.objf);
    st = fakesym::installed();
    fakesym::block_symbols().clear();
  }
  if (s == nullptr)
    return;

  objfile *o = allocate_objfile(nullptr, 0);
  o->arch = arch != nullptr ? arch : get_current_arch();
  st.objf = o;
  objalloc *pool = o->objfile_obstack;

  // Sections.  Without any, one section holds every minimal symbol.
  static fake_section spanning[2];
  if (s->sections == nullptr && s->msymbols != nullptr && s->msymbols->name != nullptr) {
    CORE_ADDR lo = ~CORE_ADDR(0), hi = 0;
    for (fake_msymbol *m = s->msymbols; m->name != nullptr; m++) {
      lo = std::min(lo, m->address);
      hi = std::max(hi, m->address + std::max<CORE_ADDR>(m->size, 1));
    }
    spanning[0] = {lo, hi};
    spanning[1] = {0, 0};
    s->sections = spanning;
    for (fake_msymbol *m = s->msymbols; m->name != nullptr; m++)
      if (m->section == nullptr)
        m->section = &spanning[0];
  }
  int nsect = 0;
  for (fake_section *f = s->sections; f != nullptr && f->endaddr != 0; f++)
    nsect++;
  auto *osects = static_cast<oxl_section *>(objalloc_alloc(pool, sizeof(oxl_section) * (nsect + 1)));
  memset(osects, 0, sizeof(oxl_section) * (nsect + 1));
  o->sections = static_cast<obj_section *>(objalloc_alloc(pool, sizeof(obj_section) * (nsect + 1)));
  o->section_offsets = static_cast<CORE_ADDR *>(objalloc_alloc(pool, sizeof(CORE_ADDR) * (nsect + 1)));
  for (int i = 0; i < nsect; i++) {
    static const char *const names[] = {".text", ".data", ".bss", ".rodata", ".s4", ".s5"};
    oxl_section &os = osects[i];
    os.name = names[i < 6 ? i : 5];
    os.index = i;
    os.vma = os.lma = s->sections[i].addr;
    os.size = s->sections[i].endaddr - s->sections[i].addr;
    os.flags = SEC_ALLOC | SEC_LOAD | (i == 0 ? SEC_CODE : SEC_DATA);
    o->sections[i] = obj_section{&os, o, 0};
    o->section_offsets[i] = 0;
  }
  o->sections_end = o->sections + nsect;
  o->num_sections = nsect;
  o->sect_index_text = nsect > 0 ? 0 : -1;
  o->sect_index_data = nsect > 1 ? 1 : -1;
  auto section_of = [&](fake_section *f) -> int {
    return f != nullptr && s->sections != nullptr ? static_cast<int>(f - s->sections) : -1;
  };

  // Minimal symbols.
  init_minimal_symbol_collection();
  for (fake_msymbol *m = s->msymbols; m != nullptr && m->name != nullptr; m++) {
    int idx = section_of(m->section);
    minimal_symbol *ms = prim_record_minimal_symbol_full(
        m->name, static_cast<int>(strlen(m->name)), 1, m->address, idx == 1 ? mst_data : mst_text,
        idx, idx >= 0 ? &osects[idx] : nullptr, o);
    if (ms != nullptr) {
      MSYMBOL_SIZE(ms) = m->size;
      ms->language = static_cast<unsigned char>(m->language);
    }
  }
  install_minimal_symbols(o);

  // Blocks: the first top-level one is the file's static block, under a
  // global block that also holds its symbols (tests define "globals" there).
  std::vector<block *> all;
  for (block **b = s->blocks; b != nullptr && *b != nullptr; b++)
    all.push_back(*b);
  block *stat = nullptr;
  for (block *b : all)
    if (b->superblock == nullptr && stat == nullptr)
      stat = b;
  blockvector *bv = nullptr;
  std::vector<symbol *> added;
  if (stat != nullptr) {
    for (block *b : all)
      if (b != stat && b->superblock == nullptr)
        b->superblock = stat;
    block *global = new block(make_block(stat->startaddr, stat->endaddr, nullptr, nullptr));
    st.global_block = global;
    st.static_block = stat;
    stat->superblock = global;
    std::vector<block *> rest;
    for (block *b : all)
      if (b != stat)
        rest.push_back(b);
    std::stable_sort(rest.begin(), rest.end(), [](block *a, block *b) {
      return a->startaddr != b->startaddr ? a->startaddr < b->startaddr : a->endaddr > b->endaddr;
    });
    size_t n = 2 + rest.size();
    bv = static_cast<blockvector *>(
        objalloc_alloc(pool, sizeof(blockvector) + sizeof(block *) * n));
    bv->nblocks = static_cast<int>(n);
    bv->map = nullptr;
    bv->block[GLOBAL_BLOCK] = global;
    bv->block[STATIC_BLOCK] = stat;
    for (size_t i = 0; i < rest.size(); i++)
      bv->block[FIRST_LOCAL_BLOCK + i] = rest[i];
    for (size_t i = 0; i < n; i++) {
      block *b = bv->block[i];
      dictionary *d = dict_create_linear_expandable();
      auto it = fakesym::block_symbols().find(i == GLOBAL_BLOCK ? stat : b);
      if (it != fakesym::block_symbols().end())
        for (symbol **sym = it->second; *sym != nullptr; sym++) {
          // Variables without a type are ints.
          if (SYMBOL_TYPE(*sym) == nullptr && SYMBOL_CLASS(*sym) != LOC_BLOCK)
            SYMBOL_TYPE(*sym) = builtin_type(o->arch)->builtin_int;
          dict_add_symbol(d, *sym);
          added.push_back(*sym);
        }
      b->dict = d;
      st.dicts.push_back(d);
    }
  }

  // Symbol tables: one per file named by the line table, the first primary.
  std::vector<symtab *> files;
  for (fake_line *l = s->lines; l != nullptr && l->symtab != nullptr; l++)
    if (std::find(files.begin(), files.end(), l->symtab) == files.end())
      files.push_back(l->symtab);
  static symtab unnamed;
  if (files.empty() && bv != nullptr) {
    unnamed = make_symtab("fake.c", "/fake/fake.c");
    files.push_back(&unnamed);
  }
  for (size_t i = 0; i < files.size(); i++) {
    symtab *t = files[i];
    std::vector<fake_line> rows;
    for (fake_line *l = s->lines; l != nullptr && l->symtab != nullptr; l++)
      if (l->symtab == t)
        rows.push_back(*l);
    std::sort(rows.begin(), rows.end(),
              [](const fake_line &a, const fake_line &b) { return a.pc < b.pc; });
    std::vector<linetable_entry> items;
    for (size_t r = 0; r < rows.size(); r++) {
      items.push_back({rows[r].line, rows[r].pc});
      if (r + 1 == rows.size() || rows[r + 1].pc != rows[r].end)
        items.push_back({0, rows[r].end});
    }
    auto *lt = static_cast<linetable *>(objalloc_alloc(
        pool, sizeof(linetable) + sizeof(linetable_entry) * (items.size() + 1)));
    lt->nitems = static_cast<int>(items.size());
    std::copy(items.begin(), items.end(), lt->item);
    t->linetable = lt;
    t->blockvector = bv;
    t->primary = i == 0;
    t->objfile = o;
    t->free_code = free_nothing;
    t->next = o->symtabs;
    o->symtabs = t;
    st.symtabs.push_back(t);
  }

  // Every symbol belongs to a file of the object file.
  for (symbol *sym : added)
    if (SYMBOL_SYMTAB(sym) == nullptr && !files.empty())
      SYMBOL_SYMTAB(sym) = files[0];
  for (block *b : all)
    if (BLOCK_FUNCTION(b) != nullptr && SYMBOL_SYMTAB(BLOCK_FUNCTION(b)) == nullptr &&
        !files.empty())
      SYMBOL_SYMTAB(BLOCK_FUNCTION(b)) = files[0];

  if (s->have_entry) {
    o->ei.entry_point = s->entry;
    o->ei.entry_point_p = 1;
  }
  set_main_name(s->main);
  current_program_space->symfile_object_file = o;
}

#endif
