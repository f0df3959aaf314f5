// Symbols for the location tests, made through the symbol-table builder
// as a reader makes them.  The frame tests' fake target still brings the
// frames' interim symbol records into the tests that use it, so the real
// records stay behind this small interface: callers hold them only by
// pointer.
#ifndef TESTS_UNIT_DWARF_LOC_LOC_SYMBOLS_H
#define TESTS_UNIT_DWARF_LOC_LOC_SYMBOLS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kvt/dwarf/dwarf2loc.h"

namespace loctest {

// A compilation unit "loc.c" of OBJF holding the function FN over
// [START, END) whose frame base is the expression FRAME_BASE, and the
// variable V of TYPE; PRODUCER names its compiler (null for none).
struct unit {
  symbol *fn;
  symbol *var;
};
unit make_unit(objfile *objf, CORE_ADDR start, CORE_ADDR end, const symbol_computed_ops *fn_ops,
               void *fn_baton, type *var_type, const char *producer = nullptr);
void set_location(symbol *sym, const symbol_computed_ops *ops, void *baton);
void set_type(symbol *sym, type *t);

// A symbol of class ACLASS (an address_class) whose value field is VALUE.
symbol *make_symbol(objfile *objf, const char *name, int aclass, long value, type *t);
// The variable reading of the value system, and its frame question.
value *read_var_value(symbol *sym, frame_record *frame);
int symbol_read_needs_frame(symbol *sym);

// The symbol's operations.
value *read_variable(symbol *sym, frame_record *frame);
int read_needs_frame(symbol *sym);
void describe_location(symbol *sym, CORE_ADDR addr, ui_file *stream);

// A 32-bit-offset unit of VERSION and ADDR_SIZE read by the DWARF reader
// (loc_unit.h), its object file taking ARCH and NAME; a variable DIE per
// entry of LOCATIONS (null: no location), their offsets in DIE_OFFSETS.
struct reader_unit {
  objfile *objf;
  dwarf2_per_cu_data *per_cu;
  std::vector<unsigned> die_offsets;
};
reader_unit read_reader_unit(kvtarch *arch, const char *name, int version, int addr_size,
                             const std::vector<const std::vector<uint8_t> *> &locations);
void set_text_offset(objfile *objf, CORE_ADDR offset);
// An object file with no file behind it.
objfile *bare_objfile(kvtarch *arch, const char *name);

} // namespace loctest

#endif
