// Where a DWARF-located symbol lives, in words, for "info address": a
// phrase for the common shapes of expression and a disassembly of the
// operations for the rest.
#ifndef KVT_DWARF_LOC_DESCRIBE_H
#define KVT_DWARF_LOC_DESCRIBE_H

#include "kvt/defs.h"
#include "kvt/observer.h"
#include "kvt/target/target.h"

struct symbol;
struct objfile;
struct ui_file;

void locexpr_describe_location(symbol *symbol, CORE_ADDR addr, ui_file *stream);
void loclist_describe_location(symbol *symbol, CORE_ADDR addr, ui_file *stream);
void locexpr_describe_location_1(symbol *symbol, CORE_ADDR addr, ui_file *stream,
                                 const kvt_byte *data, size_t size, objfile *objfile,
                                 unsigned int addr_size, int offset_size);

// The name of a DW_OP_ opcode; for one without a name "OP_<unknown>" when
// DEF, else null.
const char *dwarf_stack_op_name(unsigned op, int def);

#endif
