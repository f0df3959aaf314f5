// Source files on the host: the search path and its substitution rules,
// the general path search, and (with the symbol tables) the current source
// position and the listing of source lines.
#ifndef KVT_SOURCE_SOURCE_H
#define KVT_SOURCE_SOURCE_H

#include <string>
#include <vector>

#include "kvt/format.h"

// Option bits of openp.
enum {
  OPF_TRY_CWD_FIRST = 1,  // try the name as given before the path
  OPF_SEARCH_IN_PATH = 2, // search the path even for a name with a "/"
};

// The source search path, entries separated by ":"; "$cdir" and "$cwd"
// stand for the compilation and the current directory.
extern char *source_path;

// Searches PATH (null: ".") for STRING and opens it with MODE.  Returns the
// descriptor, or -1 with errno set; *FILENAME_OPENED (when given) gets a
// new heap string with the full name, or null.
int openp(const char *path, int opts, const char *string, int mode, char **filename_opened);
// The name as found along the source path: 1 and a heap string, else 0.
int source_full_path_of(const char *filename, char **full_pathname);

// Adds the directories of DIRNAME to the front of *WHICH_PATH.
void add_path(const char *dirname, char **which_path, int parse_separators);
void mod_path(const char *dirname, char **which_path);
// The command-line directory option.
void directory_switch(char *dirname, int from_tty);
// Resets the source path to "$cdir:$cwd" and forgets what was found.
void init_source_path(void);
// Drops every cached full name and line table, so files are found anew.
void forget_cached_source_info(void);

// The first substitution rule matching PATH applied: a heap string, or null.
char *rewrite_source_path(const char *path);
// Opens FILENAME of a unit compiled in DIRNAME (or null) read-only through
// the substitution rules and the source path; *FULLNAME is the cached full
// name, replaced by what was found.
int find_and_open_source(const char *filename, const char *dirname, char **fullname);

// The byte offset of the start of each line of a text: element 0 is 0, and
// every newline that is not the text's last byte starts a line.
std::vector<int> source_line_offsets(const char *text, size_t size);

int get_lines_to_list(void);

struct kvtarch;
// "disassemble" and its framed dump of [LOW, HIGH).
void disassemble_command(char *arg, int from_tty);
void print_disassembly(kvtarch *arch, const char *name, CORE_ADDR low, CORE_ADDR high, int flags);
int get_first_line_listed(void);

// ---- The current source position and listing ----
struct symtab;
struct symtab_and_line;

// The file and line the next listing starts from (program space, symtab
// and line; the rest empty), without choosing a default.
symtab_and_line get_current_source_symtab_and_line(void);
// Sets the position from SAL's program space, symtab and line; returns the
// previous one.
symtab_and_line set_current_source_symtab_and_line(const symtab_and_line *sal);
void clear_current_source_symtab_and_line(void);
// Forgets the current position and the last listed file when they belong
// to OBJFILE, which is about to be freed.
void forget_source_of_objfile(struct objfile *objfile);
// Chooses a current source file when there is none.
void set_default_source_symtab_and_line(void);
// Makes S current at line 1, or with null chooses the default file: main's,
// else the last that is not a header.
void select_source_symtab(symtab *s);

// Opens the source of S read-only: a descriptor or -1.
int open_source_file(symtab *s);
// The located full name of S, or null; found anew each time.
char *symtab_to_fullname(symtab *s);
// Builds the line table of S from its open file DESC.
void find_source_lines(symtab *s, int desc);
// Lists lines LINE up to STOPLINE (excluded) of S.
void print_source_lines(symtab *s, int line, int stopline, int noerror);
// The source annotation of a stop at LINE of S.
int identify_source_line(symtab *s, int line, int mid_statement, CORE_ADDR pc);

// "list" and "edit".
void list_command(char *arg, int from_tty);
void edit_command(char *arg, int from_tty);

#endif
