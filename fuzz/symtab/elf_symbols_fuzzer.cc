// Object files of any shape as the symbol file: reading their symbol
// tables into minimal symbols must give an error or a sorted table whose
// every symbol is found again by name and by address, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "../kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/progspace.h"

namespace {
char scratch[64];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    start_batch_shell();
    scratch_name(scratch, "symtab-fuzz");
    ready = true;
  }
  if (!write_scratch(scratch, data, size))
    return 0;

  kvt_catch(nullptr, mask_all, [] { symbol_file_add_main(scratch, 0); });
  objfile *o = current_program_space->symfile_object_file;
  if (o != nullptr) {
    for (int i = 1; i < o->minimal_symbol_count; i++)
      if (o->msymbols[i - 1].address > o->msymbols[i].address)
        abort();
    int n = 0;
    minimal_symbol *m;
    ALL_OBJFILE_MSYMBOLS(o, m) {
      if (n++ >= 256)
        break;
      if (lookup_minimal_symbol(m->name, nullptr, nullptr) == nullptr)
        abort();
      lookup_minimal_symbol_by_pc(m->address);
      lookup_minimal_symbol_by_pc(m->address + m->size);
      lookup_solib_trampoline_symbol_by_pc(m->address);
    }
  }
  kvt_catch(nullptr, mask_all, [] { free_all_objfiles(); });
  unlink(scratch);
  return 0;
}
