// The DWARF expression evaluator: a stack machine that runs DWARF 2 to 4
// location expressions.  It knows nothing of frames, memory or symbols;
// every contact with the program goes through the callbacks its user puts
// in the context before evaluating.
#ifndef KVT_DWARF_DWARF2EXPR_H
#define KVT_DWARF_DWARF2EXPR_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kvt/defs.h"
#include "kvt/target/target.h"
#include "kvt/value/value.h"

struct kvtarch;
struct cleanup;

enum dwarf_op {
#define DW_OP(name, code) name = code,
#include "kvt/dwarf/dwarf2-ops.def"
#undef DW_OP
};

// Where the result of an expression lives.
enum dwarf_value_location {
  DWARF_VALUE_MEMORY,        // the top of the stack is its address
  DWARF_VALUE_REGISTER,      // the top of the stack is a DWARF register number
  DWARF_VALUE_STACK,         // the top of the stack is the value itself
  DWARF_VALUE_LITERAL,       // the bytes of DW_OP_implicit_value
  DWARF_VALUE_OPTIMIZED_OUT, // no location at all
};

struct dwarf_stack_value {
  ULONGEST value;
  // The value is an address known to lie in the program's stack (frame
  // base or CFA relative); value fetching takes it as a hint.
  int in_stack_memory;
};

struct dwarf_expr_piece {
  dwarf_value_location location;
  union {
    struct {
      CORE_ADDR addr;
      int in_stack_memory;
    } mem;
    ULONGEST regno;
    ULONGEST value;
    struct {
      const kvt_byte *data;
      ULONGEST length;
    } literal;
  } v;
  ULONGEST size;   // in bits
  ULONGEST offset; // in bits, for DW_OP_bit_piece
};

struct dwarf_expr_context {
  std::vector<dwarf_stack_value> stack;

  kvtarch *arch = nullptr;
  int addr_size = 0;
  // Added to every DW_OP_addr operand: the object file's text offset.
  CORE_ADDR offset = 0;

  void *baton = nullptr;
  CORE_ADDR (*read_reg)(void *baton, int dwarf_regnum) = nullptr;
  void (*read_mem)(void *baton, kvt_byte *buf, CORE_ADDR addr, size_t len) = nullptr;
  void (*get_frame_base_block)(void *baton, const kvt_byte **start, size_t *length) = nullptr;
  CORE_ADDR (*get_frame_cfa)(void *baton) = nullptr;
  CORE_ADDR (*get_tls_address)(void *baton, CORE_ADDR offset) = nullptr;
  // Runs the location expression of the DIE at DIE_OFFSET of the current
  // compilation unit in this same context.
  void (*dwarf_call)(dwarf_expr_context *ctx, size_t die_offset) = nullptr;

  int recursion_depth = 0;
  int max_recursion_depth = 256;
  // Operations one evaluation may execute, nested ones included, so that a
  // backward branch in a file's bytes cannot hang the debugger.
  long steps = 0;
  long max_steps = 1L << 22;

  dwarf_value_location location = DWARF_VALUE_MEMORY;
  ULONGEST len = 0;               // literal length
  const kvt_byte *data = nullptr; // literal bytes, inside the expression
  int initialized = 1;

  std::vector<dwarf_expr_piece> pieces;

  int stack_len() const { return static_cast<int>(stack.size()); }
  int num_pieces() const { return static_cast<int>(pieces.size()); }
};

dwarf_expr_context *new_dwarf_expr_context(void);
void free_dwarf_expr_context(dwarf_expr_context *ctx);
cleanup *make_cleanup_free_dwarf_expr_context(dwarf_expr_context *ctx);

void dwarf_expr_push(dwarf_expr_context *ctx, ULONGEST value, int in_stack_memory);
void dwarf_expr_pop(dwarf_expr_context *ctx);
void dwarf_expr_eval(dwarf_expr_context *ctx, const kvt_byte *addr, size_t len);
ULONGEST dwarf_expr_fetch(dwarf_expr_context *ctx, int n);
CORE_ADDR dwarf_expr_fetch_address(dwarf_expr_context *ctx, int n);
int dwarf_expr_fetch_in_stack_memory(dwarf_expr_context *ctx, int n);

const kvt_byte *read_uleb128(const kvt_byte *buf, const kvt_byte *buf_end, ULONGEST *r);
const kvt_byte *read_sleb128(const kvt_byte *buf, const kvt_byte *buf_end, LONGEST *r);

void dwarf_expr_require_composition(const kvt_byte *op_ptr, const kvt_byte *op_end,
                                    const char *op_name);

#endif
