// The commands that the print module registers for its neighbours: the
// symbol queries (symquery.cc) and formatted output (printf.cc).
#ifndef KVT_LANG_PRINTCMD_H
#define KVT_LANG_PRINTCMD_H

void sym_info(char *arg, int from_tty);
void address_info(char *exp, int from_tty);
void printf_command(char *arg, int from_tty);
void eval_command(char *arg, int from_tty);

#endif
