// Arbitrary DWARF location expressions compiled to agent bytecode with a
// unit of the trace fixture: an error in the
// debugger's words is fine; a crash, a hang or an internal problem is not,
// and what the compiler leaves must pass the bytecode's own analysis.
// Input: one byte of mode (bit 0 trace, bit 1 big-endian bits by a
// big-endian architecture, bits 2-3 address size 4, 2, 8 or 1), the scope's
// offset into the program's code (2 bytes), then the expression; the
// offsets of DW_OP_call2/4 name DIEs of the fixture's first unit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/kvt/arm_arch.h"
#include "fuzz/kvt/batch_shell.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/dwarf/dwarf2loc-ax.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/dwarf/dwarf2read-internal.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "kvt/tracepoint/ax-kvt.h"
#include "kvt/ui-file.h"
#include "oxl/oxl.h"

namespace {

kvtarch *little, *big;
// The fixture's first compilation unit: DW_OP_call2/call4 reach its DIEs
// through the reader.
dwarf2_per_cu_data *unit;

void start(void) {
  static bool started;
  if (started)
    return;
  started = true;
  start_batch_shell();
  std::string cmd = "file " KVT_FIXTURES "/elf/trace-arm4t.elf";
  kvt_catch(nullptr, mask_all, [&] { execute_command(cmd.data(), 0); });
  if (symfile_objfile == nullptr)
    __builtin_trap();
  little = symfile_objfile->arch;
  big = big_endian_arch(little);
  if (!dwarf2_has_info(symfile_objfile))
    __builtin_trap();
  if (dwarf2_per_objfile->all_comp_units == nullptr)
    create_all_comp_units(symfile_objfile);
  if (dwarf2_per_objfile->n_comp_units == 0)
    __builtin_trap();
  unit = dwarf2_per_objfile->all_comp_units[0];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  start();
  if (size < 3 || size > 4096)
    return 0;
  static const unsigned sizes[] = {4, 2, 8, 1};
  int mode = data[0];
  kvtarch *arch = (mode & 2) && big != nullptr ? big : little;
  CORE_ADDR scope = 0x8000 + (data[1] | data[2] << 8);
  const uint8_t *input = data + 3;
  size_t input_size = size - 3;
  agent_expr_up ax(new_agent_expr(arch, scope));
  axs_value value{};
  trace_kludge = mode & 1;
  kvt_exception e = kvt_catch(nullptr, mask_all, [&] {
    compile_dwarf_to_ax(ax.get(), &value, arch, sizes[(mode >> 2) & 3], input,
                        input + input_size, unit);
  });
  if (e.reason >= 0) {
    // As every user ends it: a jump may land just past the last operation.
    ax_simple(ax.get(), aop_end);
    ax_reqs(ax.get());
    // Patched jumps land on instructions; unpatched ones cannot remain.
    if (ax->fault == agent_fault_bad_jump || ax->fault == agent_fault_incomplete ||
        ax->fault == agent_fault_bad_opcode)
      __builtin_trap();
  }
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
