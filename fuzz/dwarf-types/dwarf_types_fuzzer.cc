// Type, structure, name and symbol DIEs of any shape: every unit of the
// mutated sections read in full, each type DIE read, each top-level DIE and
// each function's children made into symbols, their names qualified and
// printed, must give the reader's errors or complaints, never a crash.
// Input: four 16-bit little-endian sizes (".debug_abbrev", ".debug_str",
// ".debug_line", ".debug_types"), those sections, then ".debug_info".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "../kvt/batch_shell.h"
#include "../kvt/dwarf_objfile.h"
#include "kvt/dwarf/dwarf2read-semantic.h"
#include "kvt/exceptions.h"
#include "kvt/lang/c-lang.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/ui-file.h"

namespace {

char scratch[64];

bool is_type_tag(unsigned tag) {
  switch (tag) {
  case DW_TAG_base_type: case DW_TAG_pointer_type: case DW_TAG_reference_type: case DW_TAG_const_type:
  case DW_TAG_volatile_type: case DW_TAG_typedef: case DW_TAG_array_type: case DW_TAG_subrange_type:
  case DW_TAG_structure_type: case DW_TAG_class_type: case DW_TAG_union_type: case DW_TAG_enumeration_type:
  case DW_TAG_subroutine_type: case DW_TAG_ptr_to_member_type: case DW_TAG_set_type: case DW_TAG_string_type:
  case DW_TAG_namespace: case DW_TAG_unspecified_type: case DW_TAG_subprogram:
    return true;
  default:
    return false;
  }
}

void walk_unit(objfile *o, dwarf2_per_cu_data *per_cu) {
  load_full_comp_unit(per_cu, o);
  dwarf2_cu *cu = per_cu->cu;
  if (cu == nullptr || cu->dies == nullptr)
    return;
  buildsym_init();
  // Directives of an earlier input lived on its object file's pool.
  using_directives = nullptr;
  cu->list_in_scope = &file_symbols;
  ui_file *sink = mem_fileopen();
  std::vector<die_info *> todo{cu->dies};
  size_t seen = 0;
  while (!todo.empty() && seen++ < 1024) {
    die_info *die = todo.back();
    todo.pop_back();
    for (die_info *c = die->child; c != nullptr; c = c->sibling)
      todo.push_back(c);
    kvt_catch(nullptr, mask_all, [&] {
      if (is_type_tag(die->tag))
        if (type *t = read_type_die(die, cu))
          c_print_type(t, "", sink, 1, 0);
      dwarf2_physname(nullptr, die, cu);
    });
  }
  for (die_info *die = cu->dies->child; die != nullptr && die->tag != 0; die = die->sibling) {
    kvt_catch(nullptr, mask_all, [&] {
      if (die->tag != DW_TAG_subprogram) {
        process_die(die, cu);
        return;
      }
      symbol *fn = new_symbol(die, read_type_die(die, cu), cu);
      struct context_stack *ctx = push_context(0, 0);
      ctx->name = fn;
      cu->list_in_scope = &local_symbols;
      for (die_info *c = die->child; c != nullptr && c->tag != 0; c = c->sibling)
        if (c->tag == DW_TAG_formal_parameter || c->tag == DW_TAG_variable)
          kvt_catch(nullptr, mask_all, [&] { new_symbol(c, nullptr, cu); });
      struct context_stack *done = pop_context();
      add_free_pendings(local_symbols);
      local_symbols = done->locals;
      cu->list_in_scope = &file_symbols;
    });
  }
  kvt_catch(nullptr, mask_all, [&] { compute_delayed_physnames(cu); });
  context_stack_depth = 0;
  using_directives = nullptr;
  cu->list_in_scope = nullptr;
  really_free_pendings(nullptr);
  ui_file_delete(sink);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    start_batch_shell();
    snprintf(scratch, sizeof scratch, "/tmp/kvt-dwarf-types-fuzz-%d", static_cast<int>(getpid()));
    ready = true;
  }
  with_dwarf_objfile(data, size, scratch, [&](objfile *o) {
    for (int i = 0; i < dwarf2_per_objfile->n_comp_units && i < 8; i++)
      kvt_catch(nullptr, mask_all, [&] { walk_unit(o, dwarf2_per_objfile->all_comp_units[i]); });
  });
  return 0;
}
