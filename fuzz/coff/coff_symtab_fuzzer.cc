// COFF symbol tables of any bytes, opened through the test COFF back end
// (first byte odd: as a PE image, whose export table is read) and read as
// the program's symbols; then functions, types, lines and the symbol-table
// check.  Reading must end in symbols, complaints or an error, never a
// crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/utils.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/progspace.h"
#include "kvt/top.h"
#include "tests/unit/oxl/coff_testvec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  static oxl_target pe;
  if (!ready) {
    start_batch_shell();
    pe = coff_test_vec;
    pe.name = "pei-arm-wince-little";
    ready = true;
  }
  if (size < 1)
    return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  oxl *abfd = coff_test_open_object(bytes, "fuzz.o", (data[0] & 1) != 0 ? &pe : &coff_test_vec);
  if (abfd == nullptr)
    return 0;
  // The debugger owns (and frees) the names of the files it keeps.
  abfd->filename = xstrdup("fuzz.o");
  kvt_catch(nullptr, mask_all, [&] { symbol_file_add_from_oxl(abfd, SYMFILE_MAINLINE, nullptr, 0); });
  for (const char *c : {"info functions", "info types", "info variables", "info line *0x1004",
                        "maintenance check-symtabs"}) {
    std::string cmd = c;
    kvt_catch(nullptr, mask_all, [&] { execute_command(cmd.data(), 0); });
  }
  kvt_catch(nullptr, mask_all, [] { free_all_objfiles(); });
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
