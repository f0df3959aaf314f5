// Arbitrary bytes as a DWARF expression over a fake frame: the first bytes
// choose the address size, byte order and frame-base expression, the rest
// is the expression; DIE calls re-enter the input at the DIE offset.  Any
// error is fine; a crash, a hang or a read outside the input is not.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../kvt/batch_shell.h"
#include "fuzz/kvt/arm_arch.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/dwarf/dwarf2expr.h"
#include "kvt/exceptions.h"
#include "kvt/ui-out.h"

namespace {

struct fuzz_frame {
  std::vector<kvt_byte> frame_base;
  std::vector<kvt_byte> expr;
};

CORE_ADDR read_reg(void *, int regnum) {
  if (regnum < 0 || regnum > 300)
    error("Unable to access DWARF register number %d", regnum);
  return 0x10000 + 4 * CORE_ADDR(regnum);
}

// Memory below 0x100 is unreadable; the rest is a pattern of the address.
void read_mem(void *, kvt_byte *buf, CORE_ADDR addr, size_t len) {
  for (size_t i = 0; i < len; i++) {
    CORE_ADDR a = addr + i;
    if (a < 0x100)
      error("Cannot access memory at address 0x%lx", static_cast<unsigned long>(a));
    buf[i] = static_cast<kvt_byte>(a * 131 + (a >> 8));
  }
}

void frame_base(void *baton, const kvt_byte **start, size_t *len) {
  fuzz_frame *f = static_cast<fuzz_frame *>(baton);
  *start = f->frame_base.data();
  *len = f->frame_base.size();
}

CORE_ADDR cfa(void *) { return 0x7ff0; }
CORE_ADDR tls(void *, CORE_ADDR offset) { return 0x30000 + offset; }

void call(dwarf_expr_context *ctx, size_t die) {
  fuzz_frame *f = static_cast<fuzz_frame *>(ctx->baton);
  if (die > f->expr.size())
    error("bad DIE offset 0x%zx", die);
  // Exactly sized copy, so the sanitizer sees any read past its end.
  std::vector<kvt_byte> body(f->expr.begin() + die, f->expr.end());
  dwarf_expr_eval(ctx, body.data(), body.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static kvtarch *arches[2];
  if (arches[0] == nullptr) {
    start_batch_shell();
    arches[0] = arm_arch(OXL_ENDIAN_LITTLE);
    arches[1] = arm_arch(OXL_ENDIAN_BIG);
  }
  if (size < 3)
    return 0;
  static const int sizes[8] = {4, 4, 4, 2, 8, 1, 3, 0};
  fuzz_frame frame;
  size_t fb_len = data[2] & 0x0f;
  if (fb_len > size - 3)
    fb_len = size - 3;
  frame.frame_base.assign(data + 3, data + 3 + fb_len);
  frame.expr.assign(data + 3 + fb_len, data + size);

  dwarf_expr_context *ctx = new_dwarf_expr_context();
  ctx->arch = arches[(data[1] & 1) != 0];
  ctx->addr_size = sizes[data[0] & 7];
  ctx->offset = (data[1] & 2) != 0 ? 0x8000 : 0;
  ctx->baton = &frame;
  ctx->read_reg = read_reg;
  ctx->read_mem = read_mem;
  // Call-frame programs have no frame base, TLS or calls; try both users.
  if ((data[1] & 4) == 0) {
    ctx->get_frame_base_block = frame_base;
    ctx->get_tls_address = tls;
    ctx->dwarf_call = call;
  }
  ctx->get_frame_cfa = cfa;
  ctx->max_steps = 20000;

  kvt_catch(uiout, mask_error, [&] {
    std::vector<kvt_byte> code(frame.expr);
    dwarf_expr_eval(ctx, code.data(), code.size());
    // Read the result the way the location code will.
    for (const dwarf_expr_piece &p : ctx->pieces)
      if (p.location == DWARF_VALUE_LITERAL && p.v.literal.length > 0)
        (void)*(volatile const kvt_byte *)&p.v.literal.data[p.v.literal.length - 1];
    if (ctx->pieces.empty() && ctx->stack_len() > 0) {
      if (ctx->location == DWARF_VALUE_MEMORY)
        dwarf_expr_fetch_address(ctx, 0);
      else
        dwarf_expr_fetch(ctx, 0);
    }
  });
  free_dwarf_expr_context(ctx);
  return 0;
}
