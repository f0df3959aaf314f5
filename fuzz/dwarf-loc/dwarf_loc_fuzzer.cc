// Arbitrary bytes as a location list and as a location expression: the
// first byte chooses the address size, the byte order and the text
// offset, the rest is the list; the unit is one the DWARF reader read, of
// that address size and offset size.  The list is searched at a few code
// addresses and described, and the whole input described as one
// expression, always-disassemble on and off.  Any error is fine; a crash,
// a hang or a read outside the input is not.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../kvt/batch_shell.h"
#include "fuzz/kvt/arm_arch.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "tests/unit/dwarf-loc/loc_unit.h"

namespace {

// The unit of each address size (2, 4, 8), byte order and offset size,
// read once.
dwarf2_per_cu_data *unit_of(int addr_size, int big, int dwarf64) {
  static dwarf2_per_cu_data *units[3][2][2];
  int a = addr_size == 2 ? 0 : addr_size == 4 ? 1 : 2;
  dwarf2_per_cu_data *&u = units[a][big][dwarf64];
  if (u == nullptr) {
    loctest::unit_shape shape;
    shape.addr_size = addr_size;
    shape.big_endian = big != 0;
    shape.dwarf64 = dwarf64 != 0;
    u = loctest::read_unit(arm_arch(big ? OXL_ENDIAN_BIG : OXL_ENDIAN_LITTLE), "fuzz.elf", shape).per_cu;
    if (u == nullptr)
      abort();
  }
  return u;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static ui_file *sink;
  if (sink == nullptr) {
    start_batch_shell();
    sink = mem_fileopen();
  }
  if (size < 1)
    return 0;
  static const int sizes[4] = {4, 2, 8, 4};
  dwarf2_per_cu_data *per_cu = unit_of(sizes[data[0] & 3], (data[0] >> 2) & 1, (data[0] >> 4) & 1);
  loctest::set_unit_text_offset(per_cu->objfile, (data[0] & 8) != 0 ? 0x10000 : 0);
  // Exactly sized, so the sanitizer sees any read past its end.
  std::vector<kvt_byte> list(data + 1, data + size);
  dwarf2_loclist_baton loclist{0x8000, list.data(), list.size(), per_cu};
  dwarf2_locexpr_baton locexpr{list.data(), list.size(), per_cu};
  static symbol *sym_p;
  if (sym_p == nullptr) {
    objfile *objf = unit_of(4, 0, 0)->objfile;
    sym_p = static_cast<symbol *>(objfile_pool_alloc(objf, sizeof(symbol)));
    memset(static_cast<void *>(sym_p), 0, sizeof(symbol));
    symbol_set_names(sym_p, "v", 1, 1, objf);
    SYMBOL_CLASS(sym_p) = LOC_COMPUTED;
  }
  symbol &sym = *sym_p;

  for (CORE_ADDR pc : {CORE_ADDR(0), CORE_ADDR(0x8000), CORE_ADDR(0x8010), CORE_ADDR(0x18004)}) {
    kvt_catch(uiout, mask_error, [&] {
      size_t len = 0;
      const kvt_byte *e = find_location_expression(&loclist, &len, pc);
      if (e != nullptr && len > 0)
        (void)*(volatile const kvt_byte *)&e[len - 1];
    });
  }
  SYMBOL_COMPUTED_OPS(&sym) = &dwarf2_loclist_funcs;
  SYMBOL_LOCATION_BATON(&sym) = &loclist;
  kvt_catch(uiout, mask_error, [&] { dwarf2_loclist_funcs.describe_location(&sym, 0x8000, sink); });
  SYMBOL_COMPUTED_OPS(&sym) = &dwarf2_locexpr_funcs;
  SYMBOL_LOCATION_BATON(&sym) = &locexpr;
  for (int always = 0; always < 2; always++) {
    dwarf2_always_disassemble = always;
    kvt_catch(uiout, mask_error,
              [&] { dwarf2_locexpr_funcs.describe_location(&sym, 0x8000, sink); });
  }
  dwarf2_always_disassemble = 0;
  kvt_catch(uiout, mask_error, [&] { dwarf2_locexpr_funcs.read_needs_frame(&sym); });
  ui_file_rewind(sink);
  SYMBOL_COMPUTED_OPS(&sym) = nullptr;
  SYMBOL_LOCATION_BATON(&sym) = nullptr;
  return 0;
}
