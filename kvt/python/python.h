// Python scripting: what the rest of the debugger calls.  Nothing here needs
// the interpreter's headers.
#ifndef KVT_PYTHON_PYTHON_H
#define KVT_PYTHON_PYTHON_H

#include <cstdio>

#include "kvt/format.h"

struct cleanup;
struct command_line;
struct htab;
struct kvtarch;
struct language_defn;
struct objfile;
struct type;
struct ui_file;
struct value;
struct value_print_options;

// Cleared by start-up while it loads the command line's files, so that an
// init file can switch auto-loading off before any script runs.
extern int kvtpy_global_auto_load;

// Set before start-up to leave the interpreter out: programs that feed the
// shell outside input (the fuzz targets) must not run Python code from it.
extern int kvtpy_no_start;

// Non-zero while Python can be used: the interpreter runs, or it starts on
// the first entry (ensure_python_env).  A failed start leaves a debugger
// without Python.
int kvtpy_available(void);

// Starts the interpreter if it is not running; non-zero when it runs.
int kvtpy_start(void);

// Runs the built-in start-up script once the language is set.
void finish_python_initialization(void);

// Every entry from debugger code into Python goes through this; running the
// returned cleanup leaves Python again.  Entries nest.
cleanup *ensure_python_env(kvtarch *arch, const language_defn *language);

// Reports the pending Python error (when "print-stack" is on).
void kvtpy_print_stack(void);

// A python block of a command list.
void eval_python_from_control_command(command_line *cmd);

// "source FILE.py": the stream stays open; its caller closes it.
void source_python_script(FILE *stream, const char *file);
void source_python_script_for_objfile(objfile *objfile, FILE *stream, const char *file);

// Runs the auto-loaded scripts of one object file, or of every object file
// of the current program space.
void load_auto_scripts_for_objfile(objfile *objfile);
void load_auto_scripts_for_objfiles(void);

// Prints the value through a Python pretty-printer and returns 1, or
// returns 0 when none claims it.
int apply_val_pretty_printer(type *t, const unsigned char *valaddr, int embedded_offset,
                             CORE_ADDR address, ui_file *stream, int recurse, value *val,
                             const value_print_options *options, const language_defn *language);

// An object file is about to go: the values Python holds keep copies of its
// types.
void preserve_python_values(objfile *objfile, htab *copied_types);

#endif
