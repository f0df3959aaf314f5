// The "disassemble" command: the code of a function or an address range.
#include <cctype>

#include "kvt/arch/kvtarch.h"
#include "kvt/arm/disasm.h"
#include "kvt/defs.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/source/source.h"
#include "kvt/value/value.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

void print_disassembly(kvtarch *arch, const char *name, CORE_ADDR low, CORE_ADDR high,
                       int flags) {
  printf_filtered("Dump of assembler code ");
  if (name != nullptr)
    printf_filtered("for function %s:\n", name);
  else {
    int addr_bit = kvtarch_addr_bit(arch);
    printf_filtered("from %s to %s:\n", paddress(addr_bit, low), paddress(addr_bit, high));
  }
  kvt_disassembly(arch, uiout, nullptr, flags, -1, low, high);
  printf_filtered("End of assembler dump.\n");
  kvt_flush(kvt_stdout);
}

void disassemble_command(char *arg, int) {
  int flags = 0;
  char *p = arg;
  if (p != nullptr && *p == '/') {
    ++p;
    if (*p == '\0')
      error(_("Missing modifier."));
    while (*p != '\0' && !isspace(static_cast<unsigned char>(*p))) {
      switch (*p++) {
      case 'm':
        flags |= DISASSEMBLY_SOURCE;
        break;
      case 'r':
        flags |= DISASSEMBLY_RAW_INSN;
        break;
      default:
        error(_("Invalid disassembly modifier."));
      }
    }
    while (isspace(static_cast<unsigned char>(*p)))
      p++;
  }

  const char *name = nullptr;
  CORE_ADDR low, high;
  kvtarch *arch;
  if (p == nullptr || *p == '\0') {
    // The function around the selected frame's pc.
    frame_record *frame = get_selected_frame(_("No frame selected."));
    arch = get_frame_arch(frame);
    CORE_ADDR pc = get_frame_pc(frame);
    if (find_pc_partial_function(pc, &name, &low, &high) == 0)
      error(_("No function contains program counter for selected frame."));
    low += kvtarch_deprecated_function_start_offset(arch);
    print_disassembly(arch, name, low, high, flags | DISASSEMBLY_OMIT_FNAME);
    return;
  }

  arch = get_current_arch();
  const char *expp = p;
  CORE_ADDR pc = value_as_address(parse_to_comma_and_eval(&expp));
  p = const_cast<char *>(expp);
  if (*p == ',')
    ++p;
  while (isspace(static_cast<unsigned char>(*p)))
    p++;
  if (*p == '\0') {
    if (find_pc_partial_function(pc, &name, &low, &high) == 0)
      error(_("No function contains specified address."));
    low += kvtarch_deprecated_function_start_offset(arch);
    flags |= DISASSEMBLY_OMIT_FNAME;
  } else {
    // A second address, or a length after "+".
    low = pc;
    bool length = *p == '+';
    if (length)
      ++p;
    expp = p;
    high = value_as_address(parse_to_comma_and_eval(&expp));
    if (length)
      high += low;
  }
  print_disassembly(arch, name, low, high, flags);
}
