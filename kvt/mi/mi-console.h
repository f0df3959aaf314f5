// Console streams of the machine interface: text written to them comes out
// as "~", "&", "@" stream records or as "=" notification lines.
#ifndef KVT_MI_MI_CONSOLE_H
#define KVT_MI_MI_CONSOLE_H

#include "kvt/defs.h"

// A stream whose text is held until a newline or a flush and then written
// to RAW as one record: PREFIX, then the text quoted with QUOTE.  With
// QUOTE 0 (the notification channel) the text is written as its writer
// quoted it, only control bytes escaped so that a record stays one line.
ui_file *mi_console_file_new(ui_file *raw, const char *prefix, char quote);



// The stream of all records over the descriptor FD: text is collected and
// written with one system call per flush, so a front end never reads half
// a record.
ui_file *mi_raw_file_new(int fd);
#endif
