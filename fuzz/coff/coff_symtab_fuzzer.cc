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
#include "../kvt/symbols_input.h"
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
  return read_symbols_and_run(abfd, {"info functions", "info types", "info variables", "info line *0x1004",
                                    "maintenance check-symtabs"});
}
