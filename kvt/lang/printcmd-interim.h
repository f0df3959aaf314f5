// What the print commands use of the symbol queries, formatted output and
// the disassembly driver.
#ifndef KVT_LANG_PRINTCMD_INTERIM_H
#define KVT_LANG_PRINTCMD_INTERIM_H

#include "kvt/arm/disasm.h"
#include "kvt/format.h"

struct kvtarch;
struct ui_file;
struct so_list;

// The symbol queries (symquery.cc) and formatted output (printf.cc).
void sym_info(char *arg, int from_tty);
void address_info(char *exp, int from_tty);
void printf_command(char *arg, int from_tty);
void eval_command(char *arg, int from_tty);

#endif
