// The commands that the print module registers for its neighbours: the
// symbol queries (symquery.cc) and formatted output (printf.cc).
#ifndef KVT_LANG_PRINTCMD_H
#define KVT_LANG_PRINTCMD_H

void sym_info(char *arg, int from_tty);
void address_info(char *exp, int from_tty);
void printf_command(char *arg, int from_tty);
void eval_command(char *arg, int from_tty);

// Inspection, for tests: whether display NUM holds its parsed expression
// (1) or will parse its text again (0); -1 when there is no such display.
int display_expression_parsed(int num);

#endif
