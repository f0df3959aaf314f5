// DWARF sections of any shape in an ARM ELF file: building the partial
// symbols, expanding every unit into symbol tables, walking the units,
// reading every unit's DIE tree in full, following its references and
// running its line program must give the reader's errors or complaints,
// never a crash.
// Input: four 16-bit little-endian sizes (".debug_abbrev", ".debug_str",
// ".debug_line", ".debug_types"), those sections, then ".debug_info".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

#include "../kvt/batch_shell.h"
#include "../kvt/dwarf_objfile.h"
#include "kvt/dwarf/dwarf2read-internal.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symtab.h"
#include "kvt/symtab/symfile.h"

namespace {

char scratch[64];

struct counting_sink : line_program_sink {
  size_t rows = 0;
  void start_subfile(const char *, const char *) override {}
  void *current_subfile() override { return this; }
  void record_line(void *, int, CORE_ADDR) override { rows++; }
  void finish_file(file_entry *, void *) override {}
};

void walk_unit(objfile *o, dwarf2_per_cu_data *per_cu) {
  load_full_comp_unit(per_cu, o);
  dwarf2_cu *cu = per_cu->cu;
  if (cu == nullptr || cu->dies == nullptr)
    return;
  // Every reference of every DIE, as expansion follows them.
  std::vector<die_info *> todo{cu->dies};
  size_t seen = 0;
  while (!todo.empty() && seen++ < 4096) {
    die_info *die = todo.back();
    todo.pop_back();
    for (unsigned i = 0; i < die->num_attrs; i++) {
      attribute *a = &die->attrs[i];
      if (is_ref_attr(a) || a->form == DW_FORM_sig8) {
        dwarf2_cu *ref_cu = cu;
        kvt_catch(nullptr, mask_all, [&] { follow_die_ref_or_sig(die, a, &ref_cu); });
      }
    }
    for (die_info *c = die->child; c != nullptr; c = c->sibling)
      todo.push_back(c);
  }
  attribute *stmt = dwarf2_attr_no_follow(cu->dies, DW_AT_stmt_list, cu);
  if (stmt != nullptr) {
    line_header *lh = dwarf_decode_line_header(unsigned(stmt->u.unsnd), o->obfd, cu);
    if (lh != nullptr) {
      counting_sink sink;
      dwarf_decode_lines_1(lh, "/cd", o->obfd, cu, &sink);
      dwarf_decode_lines_1(lh, "/cd", o->obfd, cu, nullptr);
      char *name = file_full_name(1, lh, "/cd");
      xfree(name);
      free_line_header(lh);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    start_batch_shell();
    snprintf(scratch, sizeof scratch, "/tmp/kvt-dwarf-read-fuzz-%d", static_cast<int>(getpid()));
    ready = true;
  }
  with_dwarf_objfile(data, size, scratch, [&](objfile *o) {
    // Expansion of every unit the partial pass offered, then the line
    // tables and blocks it made, as lookups use them.
    int expanded = 0;
    for (partial_symtab *p = o->psymtabs; p != nullptr && expanded < 64; p = p->next, expanded++)
      if (!p->readin)
        kvt_catch(nullptr, mask_all, [&] { psymtab_to_symtab(p); });
    kvt_catch(nullptr, mask_all, [&] {
      for (CORE_ADDR pc = 0x1000; pc < 0x1040; pc += 4) {
        find_pc_line(pc, 0);
        block_for_pc(pc);
      }
    });
    for (int i = 0; i < dwarf2_per_objfile->n_comp_units && i < 64; i++)
      kvt_catch(nullptr, mask_all, [&] { walk_unit(o, dwarf2_per_objfile->all_comp_units[i]); });
    if (dwarf2_per_objfile->signatured_order != nullptr)
      for (signatured_type *t : *dwarf2_per_objfile->signatured_order)
        kvt_catch(nullptr, mask_all, [&] {
          if (t->per_cu.cu == nullptr)
            read_signatured_type(o, t);
        });
  });
  return 0;
}
