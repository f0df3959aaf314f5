// INTERIM: the one printing service the frame code uses that has no real
// definition yet: a symbol name written in its language's form
// (fprintf_symbol_filtered, weak in interim-symtab.cc, in the shape of the
// real interface).  With it, the symbol-store, language and printing
// headers the frame modules and their neighbours build on, and the
// variable printer, whose module declares it nowhere else yet.
#ifndef KVT_FRAME_INTERIM_SYMTAB_H
#define KVT_FRAME_INTERIM_SYMTAB_H

#include "kvt/cp/cp-support.h"
#include "kvt/frame/frame.h"
#include "kvt/arch/arch-utils.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/value/value.h"

struct objfile;
struct ui_file;

#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"

#include "kvt/load/overlay.h"
#include "kvt/load/solib.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/symtab/dictionary.h"

void fprintf_symbol_filtered(ui_file *stream, const char *name, enum language lang,
                             int arg_mode);

// The variable printer of the printing commands.
void print_variable_and_value(const char *name, symbol *var, frame_record *frame,
                              ui_file *stream, int indent);

#endif
