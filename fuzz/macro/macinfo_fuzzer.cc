// ".debug_macinfo" of any shape: reading a unit's list into a macro table,
// then looking up and expanding every macro it defined at the end of every
// file, must give complaints or errors, never a crash or a hang.  Input:
// the section's contents; the list starts at offset 0.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "../kvt/batch_shell.h"
#include "kvt/dwarf/dwarf2read-internal.h"
#include "kvt/exceptions.h"
#include "kvt/macro/macroexp.h"
#include "kvt/macro/macrotab.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "tests/unit/oxl/elf_builder.h"

namespace {

// Filled once on the first call, then overwritten by each input's ELF image and unlinked at the
// end of a full run.
char scratch[64];

// The place a lookup is made from, handed through macro_expand as its untyped baton.
struct lookup_at {
  macro_source_file *file;
  int line;
};

macro_definition *lookup(const char *name, void *baton) {
  lookup_at *at = static_cast<lookup_at *>(baton);
  return macro_lookup_definition(at->file, at->line, name);
}

// Gathers at most 64 names and visits at most 32 files, so one input costs no more than 64 * 32 =
// 2048 expansions.
void expand_all(macro_source_file *root) {
  std::vector<std::string> names;
  macro_for_each(
      root->table,
      [](const char *name, const macro_definition *, void *d) {
        auto *v = static_cast<std::vector<std::string> *>(d);
        if (v->size() < 64)
          v->push_back(name);
      },
      &names);
  std::vector<macro_source_file *> files{root};
  // Breadth first: the vector grows while it is walked, so the loop goes by index, as push_back
  // may invalidate iterators.
  for (size_t i = 0; i < files.size() && i < 32; i++)
    for (macro_source_file *c = files[i]->includes; c != nullptr; c = c->next_included)
      files.push_back(c);
  for (size_t i = 0; i < files.size() && i < 32; i++) {
    lookup_at at{files[i], 1000};
    // The callback does nothing; the walk over the scope is itself what is exercised.
    macro_for_each_in_scope(files[i], 1000, [](const char *, const macro_definition *, void *) {}, nullptr);
    for (const std::string &n : names) {
      // The argument list makes a function-like macro expand too; after an object-like one it is
      // just text that follows.
      std::string text = n + "(1, 2)";
      // A catch for each name, so that an error in one expansion does not skip the rest.
      kvt_catch(nullptr, mask_all, [&] { xfree(macro_expand(text.c_str(), lookup, &at)); });
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    start_batch_shell();
    scratch_name(scratch, "macinfo-fuzz");
    ready = true;
  }
  test_elf e;
  e.type = 2;
  auto add = [&](const char *name, std::vector<uint8_t> bytes) {
    test_section s;
    s.name = name;
    s.data = std::move(bytes);
    e.sections.push_back(s);
  };
  add(".debug_abbrev", {1, 0x11, 0, 0, 0, 0});
  add(".debug_info", {8, 0, 0, 0, 4, 0, 0, 0, 0, 0, 4, 1, 0});
  // Only this section varies with the input; the two above are constant.
  add(".debug_macinfo", std::vector<uint8_t>(data, data + size));
  std::vector<uint8_t> bytes = e.bytes();
  if (!write_scratch(scratch, bytes.data(), bytes.size()))
    return 0;

  objfile *o = nullptr;
  kvt_catch(nullptr, mask_all, [&] { o = allocate_objfile(symfile_oxl_open(scratch), 0); });
  if (o != nullptr) {
    kvt_catch(nullptr, mask_all, [&] {
      // Leaves only the lambda: the object file is still freed below.
      if (!dwarf2_has_info(o))
        return;
      dwarf2_cu *cu = alloc_comp_unit(o);
      line_header lh{};
      lh.include_dirs = {"/inc"};
      lh.file_names = {file_entry{"main.c", 0, 0, 0, 0, nullptr}, file_entry{"inc.h", 1, 0, 0, 0, nullptr},
                       file_entry{"/abs.h", 7, 0, 0, 0, nullptr}};
      pending_macros = nullptr;
      // Caught separately, so that after an error the unit is still freed and the macros read up
      // to then are still expanded.
      kvt_catch(nullptr, mask_all, [&] { dwarf_decode_macros(&lh, 0, "/src", o->obfd, cu); });
      free_one_comp_unit(cu);
      if (pending_macros != nullptr)
        expand_all(macro_main(pending_macros));
      pending_macros = nullptr;
    });
    dwarf2_free_objfile(o);
    free_objfile(o);
  }
  unlink(scratch);
  return 0;
}
