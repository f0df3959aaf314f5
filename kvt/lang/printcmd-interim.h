// What the print commands use of the symbol queries, formatted output and
// the disassembler.
#ifndef KVT_LANG_PRINTCMD_INTERIM_H
#define KVT_LANG_PRINTCMD_INTERIM_H

#include "kvt/format.h"

struct kvtarch;
struct ui_file;
struct so_list;

// The symbol queries (symquery.cc) and formatted output (printf.cc).
void sym_info(char *arg, int from_tty);
void address_info(char *exp, int from_tty);
void printf_command(char *arg, int from_tty);
void eval_command(char *arg, int from_tty);

// INTERIM (symbols-interim.cc) until the disassembly driver lands: prints
// the instruction at MEMADDR and returns its length.
int kvt_print_insn(kvtarch *arch, CORE_ADDR memaddr, ui_file *stream, int *branch_delay_insns);

#endif
