// The bridge between the debugger and the instruction printer: one
// instruction to a stream, or an address range as structured output (a
// plain list, or mixed with the source lines the code came from).  The
// printer is the architecture's print_insn method.
#ifndef KVT_ARM_DISASM_H
#define KVT_ARM_DISASM_H

#include "kvt/format.h"
#include "opcodes/dis-asm.h"

struct kvtarch;
struct ui_file;
struct ui_out;

// Bits of kvt_disassembly's FLAGS.
enum {
  DISASSEMBLY_SOURCE = 1,     // mixed source and assembly
  DISASSEMBLY_RAW_INSN = 2,   // the instruction's bytes too
  DISASSEMBLY_OMIT_FNAME = 4, // <+offset> without the function's name
};

// A printer context whose memory is the target's, whose addresses print
// symbolically and whose text goes to STREAM.
disassemble_info kvt_disassemble_info(kvtarch *arch, ui_file *stream);

// Prints the instruction at MEMADDR to STREAM; its length in bytes.  With
// BRANCH_DELAY_INSNS, the printer's delay-slot count there (0 for ARM).
int kvt_print_insn(kvtarch *arch, CORE_ADDR memaddr, ui_file *stream, int *branch_delay_insns);

// The length of the instruction at MEMADDR (target memory), or of the one
// held in the LEN bytes at BUF as if they were at MEMADDR.
int kvt_insn_length(kvtarch *arch, CORE_ADDR memaddr);
int kvt_buffered_insn_length(kvtarch *arch, const unsigned char *buf, int len, CORE_ADDR memaddr);

// The instructions of [LOW, HIGH) to UIOUT, at most HOW_MANY of them
// (negative: no limit).  FILE_STRING is unused.
void kvt_disassembly(kvtarch *arch, ui_out *uiout, char *file_string, int flags, int how_many,
                     CORE_ADDR low, CORE_ADDR high);

#endif
