// Agent expressions: the stack bytecode that a remote stub runs at a
// tracepoint without the debugger's help (conditions, collection, trace
// state variable updates).  The debugger builds, checks and prints it; it
// never runs it.
#ifndef KVT_TRACEPOINT_AX_H
#define KVT_TRACEPOINT_AX_H

#include <array>
#include <memory>

#include "kvt/defs.h"
#include "kvt/format.h"
#include "kvt/observer.h"

struct kvtarch;
struct ui_file;

// The verdict of ax_reqs.
enum agent_fault {
  agent_fault_none = 0,
  agent_fault_bad_opcode,
  agent_fault_incomplete,
  agent_fault_bad_jump,
  agent_fault_height_mismatch,
  agent_fault_dead_code
};

// Any byte is representable: code is read back from outside bytes.
enum agent_op : unsigned char {
#define DEFOP(NAME, VALUE, OPERANDS, SIZE, CONSUMED, PRODUCED) aop_##NAME = VALUE,
#include "kvt/tracepoint/ax.def"
#undef DEFOP
  aop_last
};

// One row of the opcode table; NAME is null for a value that names no
// instruction.
struct aop_map_entry {
  const char *name;
  int op_size;   // operand bytes after the opcode byte
  int data_size; // bits of the datum fetched or pushed, 0 where none
  int consumed;
  int produced;
};

// Indexed by opcode value, 0x00 to aop_last - 1.
extern const std::array<aop_map_entry, aop_last> aop_map;

struct agent_expr {
  unsigned char *code; // owned, grown on demand
  int code_len;
  int code_size;
  kvtarch *arch; // not owned
  CORE_ADDR scope;
  // Set by ax_reqs.
  agent_fault fault;
  int end_height;
  int peak_height;
  int low_height;
  int widest_datum;
  // Registers read: register N is bit N % 8 of byte N / 8; owned.
  int reg_mask_len;
  unsigned char *reg_mask;
};

agent_expr *new_agent_expr(kvtarch *arch, CORE_ADDR scope);
void free_agent_expr(agent_expr *x);
cleanup *make_cleanup_free_agent_expr(agent_expr *x);

struct agent_expr_deleter {
  void operator()(agent_expr *x) const { free_agent_expr(x); }
};
using agent_expr_up = std::unique_ptr<agent_expr, agent_expr_deleter>;

// Emitters: each appends at the end of the code.
void ax_simple(agent_expr *x, enum agent_op op);
void ax_ext(agent_expr *x, int n);
void ax_zero_ext(agent_expr *x, int n);
void ax_trace_quick(agent_expr *x, int n);
// Appends OP (goto or if_goto) with a placeholder target; returns the
// offset of the target field, for ax_label.
int ax_goto(agent_expr *x, enum agent_op op);
void ax_label(agent_expr *x, int patch, int target);
void ax_const_l(agent_expr *x, LONGEST value);
[[noreturn]] void ax_const_d(agent_expr *x, LONGEST value);
void ax_reg(agent_expr *x, int regnum);
void ax_tsv(agent_expr *x, enum agent_op op, int number);
// Records REGNUM as read, without emitting code.
void ax_reg_mask(agent_expr *x, int regnum);

// Analyses the code: fault, heights, widest datum, registers read.
void ax_reqs(agent_expr *x);
// The checks tracepoint collection applies after ax_reqs.
void report_agent_reqs_errors(agent_expr *x);
// The listing of the maintenance commands.
void ax_print(ui_file *f, agent_expr *x);

#endif
