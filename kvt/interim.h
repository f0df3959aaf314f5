// Services of subsystems that join the debugger later: execution control and
// targets, values and expressions, languages, symbol files, frames, the
// architecture, Python and the object-file library.  Each has the shape of
// its real interface and the least behaviour the shell needs until then:
// there is no program, no target above the executable stratum, no frame, no
// object file, and the only language is C.
#ifndef KVT_INTERIM_H
#define KVT_INTERIM_H

#include <cstdint>

#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"

struct ui_file;

// Execution control.
extern int readnow_symbol_files;
extern int epoch_interface;

// Values and expressions.
void free_all_values(void);
long parse_and_eval_long(const char *exp);
void disable_current_display(void);
struct type;
int type_can_dereference(type *t);

// Languages.
void set_language_c(void);
int current_language_changed(void);
const char *default_word_break_characters(void);

// Symbol files (kvt/symtab/symfile.h); sources are kvt/source/source.h.
void symbol_file_add_main(char *args, int from_tty);

// Python scripting.
#include "kvt/python/python.h"

#endif

// More execution-control services used by the top level.
void check_frame_language_change(void);
// The tracepoint module's (kvt/tracepoint/tracepoint.h).
void disconnect_tracing(int from_tty);
extern int baud_rate;
extern int remote_timeout;
