// The agent bytecode: the growable expression record, the emitters, the
// static analysis and the listing.
#include "kvt/tracepoint/ax.h"

#include <array>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/lang/valprint.h"

namespace {
// Including ax.def with DEFOP defined as an assignment puts each entry at the index equal to its
// opcode value. Values that ax.def does not name keep the zeroed entry from map{}, and
// valid_opcode recognises them by their null name.
constexpr std::array<aop_map_entry, aop_last> make_aop_map() {
  std::array<aop_map_entry, aop_last> map{};
#define DEFOP(NAME, VALUE, OPERANDS, SIZE, CONSUMED, PRODUCED)                 \
  map[VALUE] = {#NAME, OPERANDS, SIZE, CONSUMED, PRODUCED};
#include "kvt/tracepoint/ax.def"
#undef DEFOP
  return map;
}
} // namespace

const std::array<aop_map_entry, aop_last> aop_map = make_aop_map();

// The caller owns the result and releases it with free_agent_expr. xzalloc matters here: code_len
// and the analysis fields are not set below and have to start at zero. The code buffer starts at
// one byte so that doubling in grow_expr has something to double.
agent_expr *new_agent_expr(kvtarch *arch, CORE_ADDR scope) {
  agent_expr *x = static_cast<agent_expr *>(xzalloc(sizeof(agent_expr)));
  x->code_size = 1;
  x->code = static_cast<unsigned char *>(xmalloc(x->code_size));
  x->arch = arch;
  x->scope = scope;
  x->reg_mask_len = 1;
  x->reg_mask = static_cast<unsigned char *>(xzalloc(x->reg_mask_len));
  return x;
}

// Null is accepted. The two buffers are separate blocks, so they go before the record that points
// to them.
void free_agent_expr(agent_expr *x) {
  if (x == nullptr)
    return;
  xfree(x->code);
  xfree(x->reg_mask);
  xfree(x);
}

// Hands ownership to the cleanup chain: once this is called, the caller must not free the
// expression itself or use it after the cleanups have run.
cleanup *make_cleanup_free_agent_expr(agent_expr *x) {
  return make_cleanup([](void *arg) { free_agent_expr(static_cast<agent_expr *>(arg)); }, x);
}

namespace {

// Room for N more bytes: doubling keeps appends amortised constant time.
void grow_expr(agent_expr *x, int n) {
  if (x->code_len + n <= x->code_size)
    return;
  x->code_size *= 2;
  // Doubling alone can fall short for a small buffer. With code_size 1 and code_len 1, eight more
  // bytes need 9 but doubling gives 2, so the size becomes 1 + 8 + 10 = 19.
  if (x->code_size < x->code_len + n)
    x->code_size = x->code_len + n + 10;
  // The block may move, so positions in the code are kept as offsets and not as pointers.
  x->code = static_cast<unsigned char *>(xrealloc(x->code, x->code_size));
}

// Appends the low N bytes of VAL, most significant first.
void append_const(agent_expr *x, LONGEST val, int n) {
  grow_expr(x, n);
  // Filled from the last byte back: 0x1234 with N = 2 stores 0x34 at code_len + 1, then 0x12 at
  // code_len.
  for (int i = n - 1; i >= 0; i--) {
    x->code[x->code_len + i] = static_cast<unsigned char>(val & 0xff);
    val = static_cast<LONGEST>(static_cast<ULONGEST>(val) >> 8);
  }
  x->code_len += n;
}

// The N bytes at OFFSET, big-endian, zero-extended.
LONGEST read_const(const agent_expr *x, int offset, int n) {
  if (offset + n > x->code_len)
    error(_("KVT bug: ax-general (read_const): incomplete constant"));
  ULONGEST accum = 0;
  for (int i = 0; i < n; i++)
    accum = (accum << 8) | x->code[offset + i];
  return static_cast<LONGEST>(accum);
}

void generic_ext(agent_expr *x, enum agent_op op, int n) {
  // The operand is one byte. The check comes before any byte is appended, so an error leaves the
  // code unchanged.
  if (n < 0 || n > 255)
    error(_("KVT bug: ax-general (generic_ext): bit count out of range"));
  grow_expr(x, 2);
  x->code[x->code_len++] = op;
  x->code[x->code_len++] = static_cast<unsigned char>(n);
}

// The range test has to come first, since it guards the index into aop_map.
bool valid_opcode(unsigned op) { return op < aop_last && aop_map[op].name != nullptr; }

} // namespace

void ax_simple(agent_expr *x, enum agent_op op) {
  grow_expr(x, 1);
  x->code[x->code_len++] = op;
}

void ax_ext(agent_expr *x, int n) { generic_ext(x, aop_ext, n); }

void ax_zero_ext(agent_expr *x, int n) { generic_ext(x, aop_zero_ext, n); }

void ax_trace_quick(agent_expr *x, int n) {
  if (n < 0 || n > 255)
    error(_("KVT bug: ax-general (ax_trace_quick): size out of range for trace_quick"));
  grow_expr(x, 2);
  x->code[x->code_len++] = aop_trace_quick;
  x->code[x->code_len++] = static_cast<unsigned char>(n);
}

// Emits the jump with a placeholder operand and returns the operand's offset for ax_label to fill
// in. Emitted at offset 10, the opcode is at 10, the operand at 11 and 12, and the result is 13 -
// 2 = 11.
int ax_goto(agent_expr *x, enum agent_op op) {
  grow_expr(x, 3);
  x->code[x->code_len + 0] = op;
  x->code[x->code_len + 1] = 0xff;
  x->code[x->code_len + 2] = 0xff;
  x->code_len += 3;
  return x->code_len - 2;
}

void ax_label(agent_expr *x, int patch, int target) {
  // 0xffff is refused as a target because it is the placeholder that ax_goto leaves.
  if (target < 0 || target >= 0xffff)
    error(_("KVT bug: ax-general (ax_label): label target out of range"));
  // The patch site comes from ax_goto on this expression.
  kvt_assert(patch >= 0 && patch + 2 <= x->code_len);
  x->code[patch] = static_cast<unsigned char>((target >> 8) & 0xff);
  x->code[patch + 1] = static_cast<unsigned char>(target & 0xff);
}

// Picks the narrowest constant whose signed range holds L. 5 becomes const8; 200 exceeds 127 and
// becomes const16; -3 becomes const8 with byte 0xfd, followed by an 8-bit sign extension.
void ax_const_l(agent_expr *x, LONGEST l) {
  static const enum agent_op ops[] = {aop_const8, aop_const16, aop_const32};
  int size = 64;
  enum agent_op op = aop_const64;
  for (int i = 0, w = 8; i < 3; i++, w *= 2) {
    LONGEST lim = static_cast<LONGEST>(1) << (w - 1);
    if (-lim <= l && l <= lim - 1) {
      size = w;
      op = ops[i];
      break;
    }
  }
  ax_simple(x, op);
  append_const(x, l, size / 8);
  // The operand is zero-extended on the target: sign-extend it again.
  if (size < 64 && l < 0)
    ax_ext(x, size);
}

void ax_const_d(agent_expr *, LONGEST) {
  error(_("KVT bug: ax-general (ax_const_d): floating point not supported yet"));
}

void ax_reg(agent_expr *x, int reg) {
  if (reg < 0 || reg > 0xffff)
    error(_("KVT bug: ax-general (ax_reg): register number out of range"));
  grow_expr(x, 3);
  x->code[x->code_len + 0] = aop_reg;
  x->code[x->code_len + 1] = static_cast<unsigned char>((reg >> 8) & 0xff);
  x->code[x->code_len + 2] = static_cast<unsigned char>(reg & 0xff);
  x->code_len += 3;
}

void ax_tsv(agent_expr *x, enum agent_op op, int num) {
  if (num < 0 || num > 0xffff)
    internal_error(__FILE__, __LINE__,
                   _("ax-general (ax_tsv): variable number is %d, out of range"), num);
  grow_expr(x, 3);
  x->code[x->code_len + 0] = op;
  x->code[x->code_len + 1] = static_cast<unsigned char>((num >> 8) & 0xff);
  x->code[x->code_len + 2] = static_cast<unsigned char>(num & 0xff);
  x->code_len += 3;
}

// One bit per register, eight to a byte: register 10 is bit 2 of byte 1.
void ax_reg_mask(agent_expr *x, int reg) {
  kvt_assert(reg >= 0);
  int byte = reg / 8;
  if (byte >= x->reg_mask_len) {
    int new_len = byte + 1;
    x->reg_mask = static_cast<unsigned char *>(xrealloc(x->reg_mask, new_len));
    // xrealloc leaves the added bytes unset, and a stray bit there would count as a register.
    memset(x->reg_mask + x->reg_mask_len, 0, new_len - x->reg_mask_len);
    x->reg_mask_len = new_len;
  }
  x->reg_mask[byte] |= static_cast<unsigned char>(1 << (reg % 8));
}

// Walks the code once in address order, simulating the stack height from 0 on entry. It returns at
// the first fault, with end_height still 0 and the other figures covering just the part walked.
void ax_reqs(agent_expr *ax) {
  ax->fault = agent_fault_none;
  ax->low_height = ax->peak_height = ax->widest_datum = 0;
  ax->end_height = 0;
  if (ax->code_len == 0)
    return;

  const int len = ax->code_len;
  std::vector<char> targets(len), boundary(len);
  std::vector<int> heights(len);
  int height = 0;
  int pc;
  for (pc = 0; pc < len;) {
    unsigned op = ax->code[pc];
    if (!valid_opcode(op)) {
      ax->fault = agent_fault_bad_opcode;
      return;
    }
    const aop_map_entry &row = aop_map[op];
    if (pc + 1 + row.op_size > len) {
      ax->fault = agent_fault_incomplete;
      return;
    }
    // A jump seen earlier recorded a height for this instruction, and falling into it must give
    // the same one.
    if (targets[pc] && heights[pc] != height) {
      ax->fault = agent_fault_height_mismatch;
      return;
    }
    boundary[pc] = 1;
    heights[pc] = height;

    // Operands are taken off before results are added, so the dip shows: a two-operand instruction
    // at height 1 drives low_height to -1 although it ends at 0.
    height -= row.consumed;
    if (height < ax->low_height)
      ax->low_height = height;
    height += row.produced;
    if (height > ax->peak_height)
      ax->peak_height = height;
    if (row.data_size > ax->widest_datum)
      ax->widest_datum = row.data_size;

    if (op == aop_goto || op == aop_if_goto) {
      int target = static_cast<int>(read_const(ax, pc + 1, 2));
      if (target >= len) {
        ax->fault = agent_fault_bad_jump;
        return;
      }
      // For a backward jump the height at the target is already known from boundary; for a forward
      // one, from an earlier jump to the same place.
      if ((targets[target] || boundary[target]) && heights[target] != height) {
        ax->fault = agent_fault_height_mismatch;
        return;
      }
      targets[target] = 1;
      heights[target] = height;
    }
    // Code after an unconditional jump is reached only by another jump.
    if (op == aop_goto && pc + 3 < len) {
      if (!targets[pc + 3]) {
        ax->fault = agent_fault_dead_code;
        return;
      }
      // Nothing falls through from the goto, so the walk resumes with the height recorded by the
      // jump that leads here.
      height = heights[pc + 3];
    }
    // ax_reg does not touch the mask, so registers the code pushes enter it here.
    if (op == aop_reg)
      ax_reg_mask(ax, static_cast<int>(read_const(ax, pc + 1, 2)));
    pc += 1 + row.op_size;
  }

  // A jump into the middle of an instruction shows only now.
  for (int i = 0; i < len; i++)
    if (targets[i] && !boundary[i]) {
      ax->fault = agent_fault_bad_jump;
      return;
    }
  ax->end_height = height;
}

// Reads what ax_reqs stored, so that must have run on the finished code. A fault or a negative
// height is an internal error; too deep a stack is an ordinary error for the user.
void report_agent_reqs_errors(agent_expr *ax) {
  if (ax->fault != agent_fault_none)
    internal_error(__FILE__, __LINE__, _("expression is malformed"));
  if (ax->low_height < 0)
    internal_error(__FILE__, __LINE__, _("expression has min height < 0"));
  // The agent's stack limit.
  if (ax->peak_height > 20)
    error(_("Expression is too complicated."));
}

void ax_print(ui_file *f, agent_expr *x) {
  int addr_bit = x->arch != nullptr ? kvtarch_addr_bit(x->arch) : 32;
  fprintf_filtered(f, _("Scope: %s\n"), paddress(addr_bit, x->scope));
  fprintf_filtered(f, _("Reg mask:"));
  for (int i = 0; i < x->reg_mask_len; i++)
    fprintf_filtered(f, " %02x", x->reg_mask[i]);
  fprintf_filtered(f, "\n");

  for (int i = 0; i < x->code_len;) {
    unsigned op = x->code[i];
    if (!valid_opcode(op)) {
      fprintf_filtered(f, _("%3d  <bad opcode %02x>\n"), i, op);
      // The length of an unknown instruction cannot be known, so the listing moves on by one byte
      // and tries again.
      i++;
      continue;
    }
    const aop_map_entry &row = aop_map[op];
    if (i + 1 + row.op_size > x->code_len) {
      fprintf_filtered(f, _("%3d  <incomplete opcode %s>\n"), i, row.name);
      break;
    }
    fprintf_filtered(f, "%3d  %s", i, row.name);
    if (row.op_size > 0) {
      fputs_filtered(" ", f);
      print_longest(f, 'd', 0, read_const(x, i + 1, row.op_size));
    }
    fprintf_filtered(f, "\n");
    i += 1 + row.op_size;
  }
}
