// ECOFF symbolic information of any bytes, in the packed layout of the test
// swap record, carried by an image of the test ECOFF vector (first byte
// even) or by an ELF ".mdebug" section (odd), read as the program's
// symbols; then functions, types, lines, scopes and the symbol-table check,
// which expand every table.  Reading must end in symbols, complaints or an
// error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../kvt/batch_shell.h"
#include "../kvt/symbols_input.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/progspace.h"
#include "kvt/top.h"
#include "kvt/utils.h"
#include "tests/unit/mdebug/ecoff_testvec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    start_batch_shell();
    ready = true;
  }
  if (size < 1)
    return 0;
  std::vector<uint8_t> symbolic(data + 1, data + size);
  oxl *abfd;
  if ((data[0] & 1) != 0)
    abfd = ecoff_test_open_elf(ecoff_test_elf(symbolic), "fuzz.elf");
  else
    abfd = ecoff_test_open(ecoff_test_image({{".text", 0x1000, 0x100, SEC_ALLOC | SEC_LOAD | SEC_CODE | SEC_HAS_CONTENTS},
                                             {".data", 0x2000, 0x40, SEC_ALLOC | SEC_LOAD | SEC_DATA | SEC_HAS_CONTENTS},
                                             {".bss", 0x3000, 0x40, SEC_ALLOC}},
                                            symbolic),
                           "fuzz.o");
  if (abfd == nullptr)
    return 0;
  return read_symbols_and_run(abfd, {"info functions", "info types", "info variables", "info line *0x1004", "info scope *0x1008",
                                    "maintenance check-symtabs"});
}
