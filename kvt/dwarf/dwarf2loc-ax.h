// Compiling DWARF location expressions to agent bytecode, for tracepoints
// that collect variables: the tracepoint_var_ref operations of the
// location-expression and location-list tables.
#ifndef KVT_DWARF_DWARF2LOC_AX_H
#define KVT_DWARF_DWARF2LOC_AX_H

#include "kvt/dwarf/dwarf2expr.h"

struct agent_expr;
struct axs_value;
struct dwarf2_per_cu_data;
struct kvtarch;
struct symbol;

// Appends to EXPR the code of the DWARF expression [OP_PTR, OP_END) of
// PER_CU and says in LOC what it leaves: an address, a register or a value.
void compile_dwarf_to_ax(agent_expr *expr, axs_value *loc, kvtarch *arch, unsigned int addr_size,
                         const kvt_byte *op_ptr, const kvt_byte *op_end,
                         dwarf2_per_cu_data *per_cu);

void locexpr_tracepoint_var_ref(symbol *symbol, kvtarch *arch, agent_expr *ax, axs_value *value);
void loclist_tracepoint_var_ref(symbol *symbol, kvtarch *arch, agent_expr *ax, axs_value *value);

#endif
