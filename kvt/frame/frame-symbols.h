// The symbol-store, language and printing headers the frame modules and
// their neighbours build on, and the variable printer, which its module
// declares nowhere else.
#ifndef KVT_FRAME_FRAME_SYMBOLS_H
#define KVT_FRAME_FRAME_SYMBOLS_H

#include "kvt/arch/arch-utils.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/cp/cp-support.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/load/overlay.h"
#include "kvt/load/solib.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/value/value.h"

struct ui_file;

void print_variable_and_value(const char *name, symbol *var, frame_record *frame,
                              ui_file *stream, int indent);

#endif
