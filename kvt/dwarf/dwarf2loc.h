// DWARF location descriptions and location lists: the batons the DWARF
// reader attaches to symbols whose location is an expression or a list of
// address ranges with one expression each, the operations tables that read
// such a symbol's value in a frame, and the pieced values built when an
// object lives in several places at once.
//
// ---- What this module asks of the DWARF reader (dwarf2read) ----
//
// A baton names its compilation unit by the reader's per-unit record,
// `dwarf2_per_cu_data`, which stays opaque here.  The reader defines:
//
//   int dwarf2_per_cu_addr_size (dwarf2_per_cu_data *per_cu);
//       Address size from the unit's header, read again from the section
//       when the unit is not expanded.
//   int dwarf2_per_cu_offset_size (dwarf2_per_cu_data *per_cu);
//       4 or 8 (64-bit DWARF).
//   CORE_ADDR dwarf2_per_cu_text_offset (dwarf2_per_cu_data *per_cu);
//       The text-section offset of the unit's object file; an internal
//       error "sect_index_text not initialized" when the object file has no
//       text section index.
//   objfile *dwarf2_per_cu_objfile (dwarf2_per_cu_data *per_cu);
//       The object file (the owner of a separate debug file when there is
//       one); its architecture is objfile->arch.
//   int dwarf2_per_cu_dwarf_version (dwarf2_per_cu_data *per_cu);
//       The version of the unit's header (2, 3 or 4).
//   dwarf2_locexpr_baton dwarf2_fetch_die_location_block (unsigned int offset,
//                                                         dwarf2_per_cu_data *per_cu);
//       The DW_AT_location block of the DIE at OFFSET in the unit's section
//       (null data, size 0 when the DIE has none), with the unit it lies in;
//       errors "Dwarf Error: Cannot find DIE at 0x%x referenced in module %s"
//       and "Dwarf Error: DIE at 0x%x referenced in module %s is neither
//       DW_FORM_block* nor DW_FORM_exprloc".
//   void dwarf2_get_section_info (objfile *objfile, const char *section_name,
//                                 oxl_section **sectp, const kvt_byte **bufp,
//                                 size_t *sizep);
//       ".eh_frame" or ".debug_frame": loads the section once and hands out
//       its record, contents and size, all zero when absent; any other name
//       is an internal error.  The contents stay loaded as long as the
//       object file (the call-frame tables point into them).
//   extern int dwarf2_always_disassemble;
//       The "maint set dwarf2 always-disassemble" setting.
//
// The reader attaches, for a DW_AT_location (and to a function symbol for
// its DW_AT_frame_base) of block form, a dwarf2_locexpr_baton with
// dwarf2_locexpr_funcs; of location-list form, a dwarf2_loclist_baton with
// dwarf2_loclist_funcs, the baton's base address being the unit's base
// address before relocation.  A variable gets the class LOC_COMPUTED; a
// function keeps LOC_BLOCK and its computed operations describe its frame
// base.  Data pointers point into the loaded section, sizes are the full
// lengths.
//
// dwarf_stack_op_name (loc-describe.h) is defined here, from the table of
// operations in dwarf2-ops.def; the reader uses it rather than a table of
// its own.
#ifndef KVT_DWARF_DWARF2LOC_H
#define KVT_DWARF_DWARF2LOC_H

#include <cstddef>

#include "kvt/defs.h"
#include "kvt/dwarf/dwarf2expr.h"

struct dwarf2_per_cu_data;
struct objfile;
struct oxl_section;
struct frame_record;
struct symbol;
// The symbol's computed-location operations (kvt/symtab/symtab.h).
struct symbol_computed_ops;
struct type;
struct value;
struct ui_file;
struct kvtarch;

// One expression for the symbol's whole scope.
struct dwarf2_locexpr_baton {
  const kvt_byte *data;
  unsigned long size;
  dwarf2_per_cu_data *per_cu;
};

// A location list: ranges of code addresses, each with its expression.
struct dwarf2_loclist_baton {
  // The unit's base address, before relocation.
  CORE_ADDR base_address;
  const kvt_byte *data;
  unsigned long size;
  dwarf2_per_cu_data *per_cu;
};

// ---- The reader's queries (see above) ----

int dwarf2_per_cu_addr_size(dwarf2_per_cu_data *per_cu);
int dwarf2_per_cu_offset_size(dwarf2_per_cu_data *per_cu);
CORE_ADDR dwarf2_per_cu_text_offset(dwarf2_per_cu_data *per_cu);
objfile *dwarf2_per_cu_objfile(dwarf2_per_cu_data *per_cu);
int dwarf2_per_cu_dwarf_version(dwarf2_per_cu_data *per_cu);
dwarf2_locexpr_baton dwarf2_fetch_die_location_block(unsigned int offset,
                                                     dwarf2_per_cu_data *per_cu);
void dwarf2_get_section_info(objfile *objfile, const char *section_name, oxl_section **sectp,
                             const kvt_byte **bufp, size_t *sizep);
extern int dwarf2_always_disassemble;

// The object-file fields the location and frame code read, null-safe.
kvtarch *dwarf2loc_objfile_arch(objfile *objfile);
const char *dwarf2loc_objfile_name(objfile *objfile);
int dwarf2loc_objfile_sign_extends(objfile *objfile);

// ---- The operations tables ----

// Where a function's frame base is at a code address.
struct symbol_block_ops {
  void (*find_frame_base_location)(symbol *framefunc, CORE_ADDR pc, const kvt_byte **start,
                                   size_t *length);
};

extern const symbol_computed_ops dwarf2_locexpr_funcs;
extern const symbol_computed_ops dwarf2_loclist_funcs;
// Where a function's frame base is, for a function whose computed
// operations are the locexpr or the loclist table.
extern const symbol_block_ops dwarf2_block_frame_base_locexpr_funcs;
extern const symbol_block_ops dwarf2_block_frame_base_loclist_funcs;

// ---- Evaluation ----

// The value of TYPE that the expression at DATA (SIZE bytes) of PER_CU
// locates in FRAME (null for none).  An empty expression is optimized out.
value *dwarf2_evaluate_loc_desc(type *type, frame_record *frame, const kvt_byte *data,
                                size_t size, dwarf2_per_cu_data *per_cu);

// The expression of the list entry covering PC, and its length; null when
// no entry covers it.
const kvt_byte *find_location_expression(const dwarf2_loclist_baton *baton, size_t *locexpr_length,
                                         CORE_ADDR pc);

// The frame-base expression of FRAMEFUNC at PC; "Could not find the frame
// base for \"%s\"." when it has none.
void dwarf_expr_frame_base_1(symbol *framefunc, CORE_ADDR pc, const kvt_byte **start,
                             size_t *length);

// Copies BIT_COUNT bits from SOURCE at bit SOURCE_OFFSET_BITS to DEST at bit
// DEST_OFFSET_BITS, keeping DEST's other bits.  Bits within a byte count
// from the least significant one, or the most significant one when BITS_BIG_ENDIAN.
void copy_bitwise(kvt_byte *dest, ULONGEST dest_offset_bits, const kvt_byte *source,
                  ULONGEST source_offset_bits, ULONGEST bit_count, int bits_big_endian);

// The architecture of the unit's object file.
kvtarch *dwarf2_per_cu_arch(dwarf2_per_cu_data *per_cu);
// The internal number of a DWARF register, or -1 when ARCH has none for it.
int dwarf2_reg_to_regnum_checked(kvtarch *arch, ULONGEST dwarf_reg);

// The entries of a location list in order, for the lookup and the
// describer: each range relocated by the current base address and the
// text offset.  A list cut short, or an entry whose expression runs past
// the list, is "find_location_expression: Corrupted DWARF expression.".
struct loclist_entry {
  enum { END, BASE, RANGE } kind;
  CORE_ADDR start, end; // BASE: the new base in START
  const kvt_byte *expr;
  size_t length;
};
struct loclist_entry_reader {
  explicit loclist_entry_reader(const dwarf2_loclist_baton *baton);
  // The next entry; false at the end-of-list entry.
  bool next(loclist_entry *e);
  // Whether bytes of the list remain before the next entry.
  size_t remaining() const { return size - pos; }

  const kvt_byte *data;
  size_t size, pos = 0;
  int addr_size, byte_order;
  bool sign_extend;
  CORE_ADDR text_offset, base_address;
};

// The operations of pieced values, for tests and for the value system's
// checks.
extern const lval_funcs pieced_value_funcs;

#endif
