// The machine-interface form of the output builder: results, tuples, lists
// and tables rendered as record text in a buffer that is written whole.
#ifndef KVT_MI_MI_OUT_H
#define KVT_MI_MI_OUT_H

#include <string>
#include <string_view>

#include "kvt/defs.h"

ui_out *mi_out_new(int mi_version);
int mi_version(ui_out *uiout);
// Writes the record text built so far to STREAM in one write and empties
// the buffer; nothing when it is empty.
void mi_out_put(ui_out *uiout, ui_file *stream);
void mi_out_rewind(ui_out *uiout);
// The record text built so far.
std::string_view mi_out_contents(ui_out *uiout);

// Appends TEXT to OUT with the machine interface's escapes: control and
// high bytes, backslash and QUOTE (when not 0) escaped.  Bytes of 128 and
// more are octal while seven-bit strings are on.
void mi_quote_append(std::string &out, std::string_view text, int quote);
// TEXT as a double-quoted string value, quotes included.
std::string mi_quoted(std::string_view text);

#endif
