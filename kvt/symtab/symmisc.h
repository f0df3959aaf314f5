// Maintenance dumps of the symbol store: full and partial symbol tables,
// minimal symbols, object files and memory statistics.
#ifndef KVT_SYMTAB_SYMMISC_H
#define KVT_SYMTAB_SYMMISC_H

void maintenance_print_symbols(char *args, int from_tty);
void maintenance_print_msymbols(char *args, int from_tty);
void maintenance_print_psymbols(char *args, int from_tty);
void maintenance_print_objfiles(char *args, int from_tty);
void maintenance_info_symtabs(char *regexp, int from_tty);
void maintenance_info_psymtabs(char *regexp, int from_tty);
void maintenance_check_symtabs(char *ignore, int from_tty);
void print_objfile_statistics(void);
void print_symbol_bcache_statistics(void);

#endif
